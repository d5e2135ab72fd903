/*
 * Drives the block pool through its public functions and then reads the pool's own fields to
 * confirm what happened inside. An allocation takes the top of the free stack if there is one,
 * otherwise the next element of the current block, and needs a grow once that block is full. Freed
 * elements go on the stack; a reset empties the stack and rewinds to the head block. Each test
 * builds its own pool, so no state passes between tests.
 */
#include "engine/Engine/blockpool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Owns a pool for the length of a test.
struct Pool {
    explicit Pool(kvBlockPool* created) : pool(created) {}
    // Also runs when a failed ASSERT leaves the test early. A pool that was never created arrives
    // here as null, which the destroy call ignores.
    ~Pool() { kvBlockPool_Destroy(&pool); }
    kvBlockPool* operator->() const { return pool; }
    kvBlockPool* pool;
};

int BlockCount(const kvBlockPool* pool) {
    int n = 0;
    for (const kvBlockPool_Block* b = pool->firstBlock; b; b = b->next) ++n;
    return n;
}

// The end address is excluded, since it lies one past the block's last byte.
bool InBlock(const kvBlockPool_Block* block, const void* element) {
    auto* p = static_cast<const std::uint8_t*>(element);
    return p >= block->memory && p < block->memory + block->size;
}

bool IsZero(const void* element, int size) {
    auto* p = static_cast<const std::uint8_t*>(element);
    for (int i = 0; i < size; ++i)
        if (p[i] != 0) return false;
    return true;
}

TEST(BlockPool, RoundsTheElementSizeUpToFour) {
    const struct {
        int requested;
        int expected;
    } cases[] = {{1, 4}, {4, 4}, {5, 8}, {10, 12}, {12, 12}, {13, 16}};
    for (const auto& c : cases) {
        Pool pool(kvBlockPool_Create(c.requested, 2, 2));
        ASSERT_NE(pool.pool, nullptr) << c.requested;
        EXPECT_EQ(pool->elementSize, c.expected) << c.requested;
        // The block is sized from the rounded element: two elements of 5 requested bytes take 2 *
        // 8 = 16 bytes, not 10.
        EXPECT_EQ(pool->firstBlock->size, 2 * c.expected) << c.requested;
    }
}

TEST(BlockPool, RefusesBadSizes) {
    EXPECT_EQ(kvBlockPool_Create(0, 4, 4), nullptr);
    EXPECT_EQ(kvBlockPool_Create(-8, 4, 4), nullptr);
    // A negative count is refused, while a count of zero is accepted and gives an empty first
    // block, as a later test shows.
    EXPECT_EQ(kvBlockPool_Create(8, -1, 4), nullptr);
    EXPECT_EQ(kvBlockPool_Create(1 << 20, 1 << 20, 4), nullptr);  // block past 32-bit sizes
}

TEST(BlockPool, ThirdAllocationAddsABlockOfGrowthElements) {
    Pool pool(kvBlockPool_Create(12, 2, 3));
    ASSERT_NE(pool.pool, nullptr);
    kvBlockPool_Block* first = pool->firstBlock;

    auto* a = static_cast<std::uint8_t*>(kvBlockPool_Alloc(pool.pool));
    auto* b = static_cast<std::uint8_t*>(kvBlockPool_Alloc(pool.pool));
    ASSERT_NE(a, nullptr);
    // Elements are handed out back to back in address order, with nothing stored between them.
    EXPECT_EQ(b, a + 12);
    EXPECT_EQ(BlockCount(pool.pool), 1);

    void* c = kvBlockPool_Alloc(pool.pool);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(BlockCount(pool.pool), 2);
    EXPECT_NE(pool->firstBlock, first);  // new blocks go to the head
    EXPECT_EQ(pool->firstBlock->next, first);
    // The growth count sizes the new block, not the initial count: 3 * 12 = 36 bytes against 2 *
    // 12 = 24 in the first.
    EXPECT_EQ(pool->firstBlock->size, 36);
    EXPECT_TRUE(InBlock(pool->firstBlock, c));
    EXPECT_EQ(pool->inUse, 3);
    for (void* e : {static_cast<void*>(a), static_cast<void*>(b), c}) EXPECT_TRUE(IsZero(e, 12));
}

TEST(BlockPool, FreedElementComesBackZeroed) {
    Pool pool(kvBlockPool_Create(12, 2, 3));
    ASSERT_NE(pool.pool, nullptr);
    void* a = kvBlockPool_Alloc(pool.pool);
    void* b = kvBlockPool_Alloc(pool.pool);
    // Does not fit beside a and b, so it opens a second block with room for two more. After the
    // frees, the stack must still be preferred over that room.
    void* c = kvBlockPool_Alloc(pool.pool);
    std::memset(a, 0xEE, 12);
    std::memset(b, 0xEE, 12);

    EXPECT_EQ(kvBlockPool_Free(pool.pool, a), 1);
    EXPECT_EQ(kvBlockPool_Free(pool.pool, b), 1);
    EXPECT_EQ(pool->inUse, 1);
    // The most recently freed first.
    EXPECT_EQ(kvBlockPool_Alloc(pool.pool), b);
    // The bytes held 0xEE when the element was freed, so zeros here show that the pool cleared
    // them before handing the element out again.
    EXPECT_TRUE(IsZero(b, 12));
    EXPECT_EQ(kvBlockPool_Alloc(pool.pool), a);
    EXPECT_TRUE(IsZero(a, 12));
    EXPECT_EQ(pool->inUse, 3);
    EXPECT_EQ(BlockCount(pool.pool), 2);  // reuse made no new block
    (void)c;
}

TEST(BlockPool, FreeStackGrowsPastSixteen) {
    // All forty elements fit in the first block, so the free stack is the only thing that has to
    // grow.
    Pool pool(kvBlockPool_Create(8, 40, 8));
    ASSERT_NE(pool.pool, nullptr);
    std::vector<void*> elements;
    for (int i = 0; i < 40; ++i) elements.push_back(kvBlockPool_Alloc(pool.pool));
    for (void* e : elements) ASSERT_EQ(kvBlockPool_Free(pool.pool, e), 1);
    EXPECT_EQ(pool->freeTop, 40);
    EXPECT_EQ(pool->freeCapacity, 64);
    EXPECT_EQ(pool->inUse, 0);
    // Elements return in the reverse order of their frees, which also shows that the stored
    // pointers survived each enlargement of the stack.
    for (int i = 39; i >= 0; --i) EXPECT_EQ(kvBlockPool_Alloc(pool.pool), elements[i]);
}

TEST(BlockPool, GrowReusesAnOlderBlockWithRoom) {
    Pool pool(kvBlockPool_Create(4, 2, 4));
    ASSERT_NE(pool.pool, nullptr);
    kvBlockPool_Block* older = pool->firstBlock;
    for (int i = 0; i < 3; ++i) kvBlockPool_Alloc(pool.pool);  // the third adds a block at the head
    ASSERT_EQ(BlockCount(pool.pool), 2);

    kvBlockPool_Reset(pool.pool);
    // The reset keeps both blocks and starts again at the head, so the four-element growth block
    // fills before the two-element original is looked at.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(InBlock(pool->firstBlock, kvBlockPool_Alloc(pool.pool)));
    // The head is full; the older block has two elements' room and is taken.
    void* e = kvBlockPool_Alloc(pool.pool);
    EXPECT_TRUE(InBlock(older, e));
    EXPECT_EQ(pool->currentBlock, older);
    EXPECT_EQ(BlockCount(pool.pool), 2);
}

TEST(BlockPool, ResetWithOneElementBlocksAddsABlockOnTheSecondAllocation) {
    Pool pool(kvBlockPool_Create(8, 1, 1));
    ASSERT_NE(pool.pool, nullptr);
    void* a = kvBlockPool_Alloc(pool.pool);
    void* b = kvBlockPool_Alloc(pool.pool);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(BlockCount(pool.pool), 2);
    std::memset(a, 0x33, 8);
    std::memset(b, 0x33, 8);
    // Puts a on the free stack before the reset. If the stack survived, the next allocation would
    // return a and not b.
    ASSERT_EQ(kvBlockPool_Free(pool.pool, a), 1);

    kvBlockPool_Reset(pool.pool);
    EXPECT_EQ(pool->inUse, 0);
    EXPECT_EQ(pool->freeTop, 0);
    EXPECT_EQ(pool->currentBlock, pool->firstBlock);
    EXPECT_TRUE(IsZero(b, 8));

    void* first = kvBlockPool_Alloc(pool.pool);
    EXPECT_EQ(first, b);  // the head block, rewound
    EXPECT_EQ(BlockCount(pool.pool), 2);
    // The other block has exactly one element's room, which the grow passes over.
    void* second = kvBlockPool_Alloc(pool.pool);
    ASSERT_NE(second, nullptr);
    // An older block is reused only with more than one element's room: two were enough in the
    // previous test, one is not enough here.
    EXPECT_EQ(BlockCount(pool.pool), 3);
    EXPECT_TRUE(InBlock(pool->firstBlock, second));
    EXPECT_EQ(pool->inUse, 2);
}

TEST(BlockPool, NoGrowthMeansNoMoreElements) {
    Pool pool(kvBlockPool_Create(4, 1, 0));
    ASSERT_NE(pool.pool, nullptr);
    EXPECT_NE(kvBlockPool_Alloc(pool.pool), nullptr);
    EXPECT_EQ(kvBlockPool_Alloc(pool.pool), nullptr);
    // The failed allocation must not be counted as an element in use.
    EXPECT_EQ(pool->inUse, 1);
}

TEST(BlockPool, EmptyFirstBlockGrowsOnTheFirstAllocation) {
    Pool pool(kvBlockPool_Create(4, 0, 2));
    ASSERT_NE(pool.pool, nullptr);
    void* e = kvBlockPool_Alloc(pool.pool);
    ASSERT_NE(e, nullptr);
    // The empty first block stays in the list, so there are two blocks although only one can hold
    // elements.
    EXPECT_EQ(BlockCount(pool.pool), 2);
    EXPECT_TRUE(InBlock(pool->firstBlock, e));
}

TEST(BlockPool, DestroyClearsThePointerAndIgnoresNull) {
    kvBlockPool* pool = kvBlockPool_Create(16, 4, 4);
    ASSERT_NE(pool, nullptr);
    kvBlockPool_Alloc(pool);
    kvBlockPool_Destroy(&pool);
    EXPECT_EQ(pool, nullptr);
    // The pointer is null by now, so this passes the address of a null pool; the next call passes
    // no address at all.
    kvBlockPool_Destroy(&pool);
    kvBlockPool_Destroy(nullptr);
}

TEST(BlockPool, NullPoolIsRefused) {
    int dummy = 0;
    EXPECT_EQ(kvBlockPool_Alloc(nullptr), nullptr);
    EXPECT_EQ(kvBlockPool_Free(nullptr, &dummy), 0);
    EXPECT_EQ(kvBlockPool_Grow(nullptr, 4), 0);
    kvBlockPool_Reset(nullptr);
}

}  // namespace
