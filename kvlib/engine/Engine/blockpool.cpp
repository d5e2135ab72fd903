/*
 * Hands out elements of one size, first from a stack of freed ones, then by moving a cursor
 * through the current block. When that block is used up, kvBlockPool_Grow finds another with room
 * or adds one. Blocks do not move, so element pointers stay good until Reset or Destroy. Freed
 * elements and reset blocks are zeroed, so reused memory comes out cleared.
 */
#include "engine/Engine/blockpool.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/Engine/ram.h"

namespace {

constexpr std::int32_t initialFreeCapacity = 16;

// Null when the block would not fit the 32-bit size field or memory runs out.
kvBlockPool_Block* NewBlock(std::int32_t elementSize, std::uint64_t elements) {
    // Both factors fit 32 bits, so the 64-bit product cannot overflow before it is checked.
    const std::uint64_t bytes = elements * static_cast<std::uint64_t>(elementSize);
    if (bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return nullptr;
    auto* block = static_cast<kvBlockPool_Block*>(Ram_AllocClear(sizeof(kvBlockPool_Block)));
    if (!block) return nullptr;
    block->memory = static_cast<std::uint8_t*>(Ram_AllocClear(static_cast<std::uint32_t>(bytes)));
    if (!block->memory) {
        std::free(block);
        return nullptr;
    }
    block->cursor = block->memory;
    block->size = static_cast<std::int32_t>(bytes);
    block->bytesLeft = block->size;
    return block;
}

void FreeBlocks(kvBlockPool_Block* block) {
    while (block) {
        kvBlockPool_Block* next = block->next;
        std::free(block->memory);
        std::free(block);
        block = next;
    }
}

}  // namespace

kvBlockPool* kvBlockPool_Create(std::int32_t elementSize, std::int32_t firstBlockElements, std::uint32_t growth) {
    if (elementSize < 1 || elementSize > std::numeric_limits<std::int32_t>::max() - 3 || firstBlockElements < 0)
        return nullptr;
    auto* pool = static_cast<kvBlockPool*>(Ram_AllocClear(sizeof(kvBlockPool)));
    if (!pool) return nullptr;
    // Rounds up to a multiple of 4: 10 becomes 12 and 8 stays 8. The limit checked above leaves
    // room for the added 3.
    pool->elementSize = (elementSize + 3) & ~3;
    pool->growth = growth;
    pool->freeCapacity = initialFreeCapacity;
    pool->freeStack = static_cast<void**>(Ram_AllocClear(initialFreeCapacity * sizeof(void*)));
    if (!pool->freeStack) {
        std::free(pool);
        return nullptr;
    }
    pool->firstBlock = NewBlock(pool->elementSize, static_cast<std::uint32_t>(firstBlockElements));
    if (!pool->firstBlock) {
        std::free(pool->freeStack);
        std::free(pool);
        return nullptr;
    }
    pool->currentBlock = pool->firstBlock;
    return pool;
}

void* kvBlockPool_Alloc(kvBlockPool* pool) {
    if (!pool) return nullptr;
    if (pool->freeTop > 0) {
        ++pool->inUse;
        return pool->freeStack[--pool->freeTop];
    }
    if (!pool->currentBlock) return nullptr;
    if (pool->currentBlock->bytesLeft < pool->elementSize) {
        // With growth 0 no block is added, but Grow can still switch to another one that has room.
        if (!kvBlockPool_Grow(pool, pool->growth)) return nullptr;
    }
    kvBlockPool_Block* block = pool->currentBlock;
    void* element = block->cursor;
    block->cursor += pool->elementSize;
    block->bytesLeft -= pool->elementSize;
    ++pool->inUse;
    return element;
}

int kvBlockPool_Free(kvBlockPool* pool, void* element) {
    if (!pool || !element) return 0;
    // The stack grows before anything else changes, so on failure the element still counts as in
    // use and is not cleared. Capacity doubles from 16, in 64 bits so that both limits can be
    // tested without overflow.
    if (pool->freeTop >= pool->freeCapacity) {
        const std::int64_t capacity = static_cast<std::int64_t>(pool->freeCapacity) * 2;
        const std::uint64_t bytes = static_cast<std::uint64_t>(capacity) * sizeof(void*);
        if (capacity > std::numeric_limits<std::int32_t>::max() || bytes > std::numeric_limits<std::uint32_t>::max())
            return 0;
        auto* stack = static_cast<void**>(Ram_Realloc(pool->freeStack, static_cast<std::uint32_t>(bytes)));
        if (!stack) return 0;  // the old stack and capacity stay
        pool->freeStack = stack;
        pool->freeCapacity = static_cast<std::int32_t>(capacity);
    }
    // The element must come from this pool and be freed once: a second entry on the stack would
    // hand the same memory to two callers.
    pool->freeStack[pool->freeTop++] = element;
    --pool->inUse;
    std::memset(element, 0, static_cast<std::size_t>(pool->elementSize));
    return 1;
}

int kvBlockPool_Grow(kvBlockPool* pool, std::uint32_t elements) {
    if (!pool) return 0;
    // A block with exactly one element's room left is passed over.
    for (kvBlockPool_Block* block = pool->firstBlock; block; block = block->next) {
        // After a Reset this is how the other blocks come back into use; elements is ignored when
        // such a block is found.
        if (block->bytesLeft > pool->elementSize) {
            pool->currentBlock = block;
            return 1;
        }
    }
    // A block of no elements could never serve an allocation.
    if (elements == 0) return 0;
    kvBlockPool_Block* block = NewBlock(pool->elementSize, elements);
    if (!block) return 0;
    // Goes in front, so searches and Reset start with the newest block.
    block->next = pool->firstBlock;
    pool->firstBlock = block;
    pool->currentBlock = block;
    return 1;
}

void kvBlockPool_Reset(kvBlockPool* pool) {
    if (!pool) return;
    // The freed elements lie inside blocks that are handed out from the start again, so keeping
    // the stack would give some out twice. Pointers taken before a Reset must no longer be used.
    pool->freeTop = 0;
    pool->inUse = 0;
    pool->currentBlock = pool->firstBlock;
    for (kvBlockPool_Block* block = pool->firstBlock; block; block = block->next) {
        block->cursor = block->memory;
        block->bytesLeft = block->size;
        std::memset(block->memory, 0, static_cast<std::size_t>(block->size));
    }
}

void kvBlockPool_Destroy(kvBlockPool** pool) {
    if (!pool || !*pool) return;
    // Elements die with their blocks, whether freed or not. The pool itself goes last because its
    // fields are still read here.
    FreeBlocks((*pool)->firstBlock);
    std::free((*pool)->freeStack);
    std::free(*pool);
    *pool = nullptr;
}
