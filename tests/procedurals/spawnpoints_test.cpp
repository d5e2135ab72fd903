/*
 * Exercises the spawn point table and its groups: index mapping, growth by doubling, reads outside
 * the stored range, and behaviour when an allocation fails. The global allocation operators are
 * replaced first, so the fixture can compare the live block count before and after each test. Most
 * tests fill the table through Store, which chains resolving, growing, creating groups and
 * appending, then read back through the getters. A test that arms a failure does so immediately
 * before the operation under test and disarms right after, since the counters are shared globals.
 */
#include "procedurals/spawnpoints.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

// The table allocates with nothrow new. These replacements count live
// nothrow blocks (to catch leaks) and can fail the Nth one on request.
namespace {
constexpr int kMaxTracked = 4096;
// A fixed array, because a growing container would call back into the allocation operators defined
// below.
void* g_tracked[kMaxTracked];
int g_live = 0;
int g_nothrowCalls = 0;
int g_failAt = -1;   // index of the nothrow allocation to fail, -1 for none

void* TrackedAlloc(std::size_t n) {
    // The counter advances only while a failure is armed. Just one call fails: with g_failAt 0,
    // the first returns null, the counter becomes 1, and later calls succeed.
    if (g_failAt >= 0 && g_nothrowCalls++ == g_failAt) return nullptr;
    void* p = std::malloc(n ? n : 1);
    if (!p) return nullptr;
    for (auto& slot : g_tracked) {
        if (!slot) { slot = p; ++g_live; break; }
    }
    return p;
}

void TrackedFree(void* p) {
    if (!p) return;
    // Blocks from throwing new were never recorded, so they match no slot here and are released
    // without changing g_live.
    for (auto& slot : g_tracked) {
        if (slot == p) { slot = nullptr; --g_live; break; }
    }
    std::free(p);
}
} // namespace

// Every form of new comes from malloc, since every form of delete goes to free.
void* operator new(std::size_t n) {
    // Untracked on purpose: strings, vectors and the test framework allocate through here and
    // would otherwise disturb the live count and the failure index.
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return TrackedAlloc(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return TrackedAlloc(n); }
void operator delete(void* p) noexcept { TrackedFree(p); }
void operator delete[](void* p) noexcept { TrackedFree(p); }
void operator delete(void* p, std::size_t) noexcept { TrackedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { TrackedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { TrackedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { TrackedFree(p); }

namespace {

class SpawnPointTableTest : public ::testing::Test {
protected:
    void SetUp() override { baseline_ = g_live; Disarm(); }
    void TearDown() override {
        // The test body's locals are already destroyed at this point, so a table declared in the
        // test must have released its blocks.
        Disarm();
        EXPECT_EQ(g_live, baseline_) << "blocks left allocated";
    }
    // nth counts from zero, starting at this call; earlier allocations don't matter.
    static void FailAllocation(int nth) { g_nothrowCalls = 0; g_failAt = nth; }
    static void Disarm() { g_failAt = -1; g_nothrowCalls = 0; }
    int baseline_ = 0;
};

// What the world manager's store does with the table's operations.
bool Store(SpawnPointTable& t, int32_t group, SpawnPoint p) {
    int32_t g = SpawnPointTable::ResolveGroup(group);
    if (g < 0 || !t.Grow(g)) return false;
    // Fills every slot up to g, so storing into group 2 of an empty table leaves count at 3. The
    // count rises even when Create returns null, which keeps the loop finite and leaves a null
    // slot behind.
    while (t.count <= g) {
        t.groups[t.count] = SpawnPointGroup::Create();
        ++t.count;
    }
    SpawnPointGroup* grp = t.groups[g];
    // Grow takes the index that must fit, not a size, so passing the current count makes room for
    // exactly one more point.
    if (!grp || !grp->Grow(grp->count)) return false;
    grp->points[grp->count++] = p;
    return true;
}

const int32_t kBadGroups[] = {0, 3, 4, 31, 32, -1, -2, 100, INT32_MIN, INT32_MAX};

TEST_F(SpawnPointTableTest, FreshTableHasFourNullSlotsAndNoPoints) {
    SpawnPointTable t;
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.capacity, 4);
    ASSERT_NE(t.groups, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t.groups[i], nullptr) << i;
    for (int32_t g : kBadGroups) {
        EXPECT_EQ(t.GetGroup(g), nullptr) << g;
        EXPECT_EQ(t.GetPointCount(g), 0) << g;
        EXPECT_EQ(t.GetPoint(g, 0), nullptr) << g;
    }
}

TEST_F(SpawnPointTableTest, ConstructionFailureLeavesEmptyTableThatGrowsFromFour) {
    // The table itself is on the stack, so allocation 0 is its slot array.
    FailAllocation(0);
    SpawnPointTable t;
    Disarm();
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.capacity, 0);
    EXPECT_EQ(t.groups, nullptr);
    EXPECT_EQ(t.GetPointCount(0), 0);
    EXPECT_EQ(t.GetPoint(-1, 0), nullptr);

    ASSERT_TRUE(Store(t, 2, {1, 2, 3}));
    EXPECT_EQ(t.capacity, 4);
    EXPECT_EQ(t.count, 3);
    EXPECT_EQ(t.GetPointCount(2), 1);
}

TEST_F(SpawnPointTableTest, ResolveGroupMapsMinusOneAndRejectsBelow) {
    struct Case { int32_t in, out; };
    const Case cases[] = {{-1, 32}, {-2, -1}, {INT32_MIN, -1}, {0, 0}, {32, 32}, {7, 7}};
    for (const Case& c : cases) EXPECT_EQ(SpawnPointTable::ResolveGroup(c.in), c.out) << c.in;
}

TEST_F(SpawnPointTableTest, GrowDoublesUntilPastIndexAndKeepsSlots) {
    struct Case { int32_t index; int32_t capacity; };
    // An index must be below the capacity. Index 3 fits in 4 slots, 4 needs 8, and 32 passes
    // through 8, 16 and 32 before stopping at 64.
    const Case cases[] = {{0, 4}, {3, 4}, {4, 8}, {7, 8}, {8, 16}, {32, 64}, {63, 64}, {64, 128}};
    for (const Case& c : cases) {
        SpawnPointTable t;
        SpawnPointGroup* marker = SpawnPointGroup::Create();
        t.groups[0] = marker;
        // With count at 1 the destructor owns the marker and frees it; otherwise TearDown would
        // report its blocks.
        t.count = 1;
        ASSERT_TRUE(t.Grow(c.index)) << c.index;
        EXPECT_EQ(t.capacity, c.capacity) << c.index;
        EXPECT_EQ(t.groups[0], marker);
        for (int32_t i = 1; i < t.capacity; ++i) ASSERT_EQ(t.groups[i], nullptr) << c.index << "/" << i;
    }
}

TEST_F(SpawnPointTableTest, GrowRefusesNegativeAndOverflowingIndexes) {
    // Doubling from 4 reaches 1 << 30, which is still not above index 1 << 30, and the next
    // doubling no longer fits in int32_t.
    for (int32_t index : {-1, INT32_MIN, INT32_MAX, int32_t{1} << 30}) {
        SpawnPointTable t;
        EXPECT_FALSE(t.Grow(index)) << index;
        EXPECT_EQ(t.capacity, 4);
        EXPECT_NE(t.groups, nullptr);
    }
    SpawnPointGroup* g = SpawnPointGroup::Create();
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(g->Grow(-1));
    EXPECT_FALSE(g->Grow(INT32_MAX));
    EXPECT_EQ(g->capacity, 8);
    SpawnPointGroup::Destroy(g);
}

TEST_F(SpawnPointTableTest, FailedGrowLeavesTableUnchanged) {
    SpawnPointTable t;
    ASSERT_TRUE(Store(t, 1, {5, 6, 7}));
    SpawnPointGroup** before = t.groups;
    FailAllocation(0);
    // Index 10 needs 16 slots, so this call must allocate and hits the armed failure.
    EXPECT_FALSE(t.Grow(10));
    Disarm();
    EXPECT_EQ(t.groups, before);
    EXPECT_EQ(t.capacity, 4);
    EXPECT_EQ(t.GetPoint(1, 0)->y, 6.0f);
}

TEST_F(SpawnPointTableTest, FirstStoreIntoMinusOneCreatesGroupsUpTo32WithOneReallocation) {
    SpawnPointTable t;
    // Taken after construction, so the initial slot array is already counted and its replacement
    // adds nothing to the difference.
    int before = g_live;
    ASSERT_TRUE(Store(t, -1, {1.5f, 2.5f, 3.5f}));
    EXPECT_EQ(t.count, 33);
    EXPECT_EQ(t.capacity, 64);
    // One pointer array replaced the old one, plus 33 groups of two blocks each.
    EXPECT_EQ(g_live - before, 33 * 2);
    for (int32_t i = 0; i < 33; ++i) {
        ASSERT_NE(t.groups[i], nullptr) << i;
        EXPECT_EQ(t.groups[i]->capacity, 8) << i;
        EXPECT_EQ(t.groups[i]->count, i == 32 ? 1 : 0) << i;
    }
    for (int32_t i = 33; i < 64; ++i) EXPECT_EQ(t.groups[i], nullptr) << i;
    EXPECT_EQ(t.GetPointCount(-1), 1);
    EXPECT_EQ(t.GetPointCount(32), 1);
    EXPECT_EQ(t.GetPointCount(0), 0);
    // Slot 33 exists within the capacity of 64 but lies at count, so it reads as empty.
    EXPECT_EQ(t.GetPointCount(33), 0);
    const SpawnPoint* p = t.GetPoint(-1, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->x, 1.5f);
    EXPECT_EQ(p->y, 2.5f);
    EXPECT_EQ(p->z, 3.5f);
    EXPECT_EQ(t.GetPoint(32, 1), nullptr);
    EXPECT_EQ(t.GetPoint(32, -1), nullptr);
    EXPECT_EQ(t.GetPoint(-2, 0), nullptr);
}

TEST_F(SpawnPointTableTest, GroupPointsGrowFromEightAndKeepOrder) {
    SpawnPointTable t;
    const int n = 17;
    // The ninth and seventeenth stores find the array full and trigger the two growths, which must
    // carry the earlier points over.
    for (int i = 0; i < n; ++i) ASSERT_TRUE(Store(t, 0, {float(i), float(i * 2), float(i * 3)}));
    ASSERT_NE(t.GetGroup(0), nullptr);
    EXPECT_EQ(t.GetGroup(0)->capacity, 32);   // 8 -> 16 -> 32
    EXPECT_EQ(t.GetPointCount(0), n);
    for (int i = 0; i < n; ++i) {
        const SpawnPoint* p = t.GetPoint(0, i);
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(p->x, float(i));
        EXPECT_EQ(p->z, float(i * 3));
    }
    EXPECT_EQ(t.GetPoint(0, n), nullptr);
}

TEST_F(SpawnPointTableTest, NullSlotFromFailedGroupAllocationReadsAsEmpty) {
    SpawnPointTable t;
    // Index 1 fits the initial four slots, so Grow allocates nothing and Create makes the first
    // counted call.
    FailAllocation(0);   // group 0's record; group 1 is created after it
    EXPECT_TRUE(Store(t, 1, {1, 1, 1}));
    Disarm();
    EXPECT_EQ(t.count, 2);
    EXPECT_EQ(t.groups[0], nullptr);
    EXPECT_EQ(t.GetGroup(0), nullptr);
    EXPECT_EQ(t.GetPointCount(0), 0);
    EXPECT_EQ(t.GetPoint(0, 0), nullptr);
    // Group 1 keeps taking points; destruction skips the null slot.
    EXPECT_TRUE(Store(t, 1, {4, 5, 6}));
    EXPECT_EQ(t.GetPointCount(1), 2);
    EXPECT_EQ(t.GetPoint(1, 1)->z, 6.0f);
}

TEST_F(SpawnPointTableTest, GroupCreateReleasesRecordWhenPointArrayFails) {
    // Create's caller receives only null and could not free the record, so Create has to release
    // it itself.
    FailAllocation(1);   // record succeeds, point array fails
    EXPECT_EQ(SpawnPointGroup::Create(), nullptr);
    Disarm();
    // TearDown checks nothing is left behind.
}

TEST_F(SpawnPointTableTest, DestructionReleasesEveryGroupAndArray) {
    int before = g_live;
    {
        auto* t = new (std::nothrow) SpawnPointTable;
        ASSERT_NE(t, nullptr);
        // -1 creates groups 0 to 32, the repeated 5 collects 20 points and so outgrows its first
        // array, 40 extends the count to 41, and -7 is refused.
        for (int32_t g : {-1, 0, 5, 5, 40, -7})
            for (int i = 0; i < 10; ++i) Store(*t, g, {1, 2, 3});
        // The table object is itself a nothrow block, hence the extra 1: more than that must be
        // live.
        EXPECT_GT(g_live, before + 1);
        delete t;
    }
    EXPECT_EQ(g_live, before);
}

} // namespace
