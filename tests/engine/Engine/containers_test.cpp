#include "engine/Engine/containers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "tests/support/engineerrors.h"

namespace {

// Keys are only compared, never followed, so any address will do. Below 0x8000 the
// hash is the key mod 1009 and the bucket slot one more.
const void* Key(std::uintptr_t address) { return reinterpret_cast<const void*>(address); }

constexpr int kHeadSlot = 1010;

// The pools are started for each test and stopped after it.
class Containers : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(List_Start(), 1); }
    void TearDown() override {
        Hash_Destroy(table);
        EXPECT_EQ(List_Stop(), 1);
    }

    void MakeTable() {
        table = Hash_Create();
        ASSERT_NE(table, nullptr);
    }

    // Keys and values in walk order.
    std::vector<std::pair<const void*, std::int32_t>> Walk() const {
        std::vector<std::pair<const void*, std::int32_t>> out;
        for (HashNode* node = Hash_WalkNext(table, nullptr); node; node = Hash_WalkNext(table, node)) {
            const void* key = nullptr;
            std::int32_t value = 0;
            HashNode_GetContents(node, &key, &value);
            out.emplace_back(key, value);
            if (out.size() > 100) break;  // a broken ring must not spin forever
        }
        return out;
    }

    Hash* table = nullptr;
};

TEST_F(Containers, KeysLandInTheBucketSlotOfTheirHash) {
    MakeTable();
    const struct {
        std::uintptr_t key;
        int slot;
    } cases[] = {
        {0x10000, 963},  // (0x10000 ^ 0x2) % 1009 = 962
        {0x20, 33},
        {0, 1},
        {1008, 1009},
        {1009, 1},
        {0x12345678, 643},  // (0x12345678 ^ 0x2468) % 1009 = 642
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        HashNode* node = Hash_Add(table, Key(c.key), 7);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(table->Slots[c.slot], node);
        EXPECT_EQ(node->Bucket, c.slot);
        Hash_Remove(table, node);
        EXPECT_EQ(table->Slots[c.slot], nullptr);
    }
    EXPECT_EQ(table->Slots[0], nullptr);
}

TEST_F(Containers, GetFindsTheValueAndLeavesTheOutputAloneWhenAbsent) {
    MakeTable();
    HashNode* a = Hash_Add(table, Key(0x1234), 11);
    HashNode* b = Hash_Add(table, Key(0x5678), -3);
    std::int32_t value = 0;
    EXPECT_EQ(Hash_Get(table, Key(0x1234), &value), a);
    EXPECT_EQ(value, 11);
    EXPECT_EQ(Hash_Get(table, Key(0x5678), &value), b);
    EXPECT_EQ(value, -3);
    EXPECT_EQ(Hash_Get(table, Key(0x5678), nullptr), b);

    value = 99;
    EXPECT_EQ(Hash_Get(table, Key(0x9999), &value), nullptr);  // empty bucket
    EXPECT_EQ(Hash_Get(table, Key(0x1234 + 1009), &value), nullptr);  // same bucket, other key
    EXPECT_EQ(value, 99);

    HashNode_SetValue(a, 42);
    EXPECT_EQ(Hash_Get(table, Key(0x1234), &value), a);
    EXPECT_EQ(value, 42);
}

TEST_F(Containers, KeysSharingABucketAreAllFound) {
    MakeTable();
    // 5, 1014 and 2023 all hash to 5; 6 is the neighbouring bucket.
    HashNode* n5 = Hash_Add(table, Key(5), 1);
    HashNode* n6 = Hash_Add(table, Key(6), 4);
    HashNode* n1014 = Hash_Add(table, Key(1014), 2);
    HashNode* n2023 = Hash_Add(table, Key(2023), 3);
    EXPECT_EQ(table->Slots[6], n2023);  // the newest is the bucket's first
    EXPECT_EQ(Hash_Get(table, Key(5), nullptr), n5);
    EXPECT_EQ(Hash_Get(table, Key(1014), nullptr), n1014);
    EXPECT_EQ(Hash_Get(table, Key(2023), nullptr), n2023);
    EXPECT_EQ(Hash_Get(table, Key(6), nullptr), n6);

    // Removing from the middle of a bucket keeps the others reachable.
    Hash_Remove(table, n1014);
    EXPECT_EQ(Hash_Get(table, Key(1014), nullptr), nullptr);
    EXPECT_EQ(Hash_Get(table, Key(5), nullptr), n5);
    EXPECT_EQ(Hash_Get(table, Key(2023), nullptr), n2023);
    EXPECT_EQ(table->Slots[6], n2023);
}

TEST_F(Containers, ADuplicateKeyHidesTheOlderNodeUntilRemoved) {
    MakeTable();
    Hash_Add(table, Key(0x4000), 1);
    Hash_Add(table, Key(0x4000), 2);
    std::int32_t value = 0;
    HashNode* newer = Hash_Get(table, Key(0x4000), &value);
    ASSERT_NE(newer, nullptr);
    EXPECT_EQ(value, 2);
    Hash_Remove(table, newer);
    HashNode* older = Hash_Get(table, Key(0x4000), &value);
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(value, 1);
    Hash_Remove(table, older);
    EXPECT_EQ(Hash_Get(table, Key(0x4000), &value), nullptr);
    EXPECT_TRUE(Walk().empty());
}

TEST_F(Containers, RemovingMovesOrEmptiesTheBucketSlot) {
    MakeTable();
    // Neighbouring buckets on both sides, so that a slot that wrongly moves shows.
    Hash_Add(table, Key(9), 0);
    Hash_Add(table, Key(11), 0);
    HashNode* older = Hash_Add(table, Key(10), 1);
    HashNode* newer = Hash_Add(table, Key(10 + 1009), 2);
    ASSERT_EQ(table->Slots[11], newer);

    Hash_Remove(table, newer);
    EXPECT_EQ(table->Slots[11], older);
    Hash_Remove(table, older);
    EXPECT_EQ(table->Slots[11], nullptr);
    EXPECT_NE(table->Slots[10], nullptr);
    EXPECT_NE(table->Slots[12], nullptr);

    // Removing a later node of a bucket leaves its first node in the slot.
    HashNode* first = Hash_Add(table, Key(10), 3);
    HashNode* later = Hash_Add(table, Key(10 + 1009), 4);
    Hash_Remove(table, first);
    EXPECT_EQ(table->Slots[11], later);
    EXPECT_EQ((std::vector<std::pair<const void*, std::int32_t>>{{Key(9), 0}, {Key(10 + 1009), 4}, {Key(11), 0}}),
              Walk());
}

TEST_F(Containers, WalkGoesInBucketOrderNewestFirstWithinABucket) {
    MakeTable();
    EXPECT_EQ(Hash_WalkNext(table, nullptr), nullptr);

    Hash_Add(table, Key(4), 5);  // slot 5
    Hash_Add(table, Key(2), 3);  // slot 3
    EXPECT_EQ((std::vector<std::pair<const void*, std::int32_t>>{{Key(2), 3}, {Key(4), 5}}), Walk());

    Hash_Add(table, Key(1008), 1009);    // the last bucket
    Hash_Add(table, Key(0), 1);          // the first bucket
    Hash_Add(table, Key(3), 4);          // between the two above
    Hash_Add(table, Key(2 + 1009), 33);  // joins slot 3 in front
    EXPECT_EQ((std::vector<std::pair<const void*, std::int32_t>>{
                  {Key(0), 1}, {Key(2 + 1009), 33}, {Key(2), 3}, {Key(3), 4}, {Key(4), 5}, {Key(1008), 1009}}),
              Walk());
}

TEST_F(Containers, TheSentinelsCannotBeRemoved) {
    MakeTable();
    HashNode* head = table->Slots[kHeadSlot];
    Hash_Add(table, Key(1), 1);
    Hash_Remove(table, head);
    Hash_Remove(table, head->Prev);
    Hash_Remove(table, nullptr);
    Hash_Remove(nullptr, head);
    EXPECT_EQ(table->Slots[kHeadSlot], head);
    EXPECT_EQ((std::vector<std::pair<const void*, std::int32_t>>{{Key(1), 1}}), Walk());
}

TEST_F(Containers, NullArgumentsAreHarmless) {
    Hash_Destroy(nullptr);
    EXPECT_EQ(Hash_Add(nullptr, Key(1), 1), nullptr);
    EXPECT_EQ(Hash_Get(nullptr, Key(1), nullptr), nullptr);
    EXPECT_EQ(Hash_WalkNext(nullptr, nullptr), nullptr);
    HashNode_GetContents(nullptr, nullptr, nullptr);
    HashNode_SetValue(nullptr, 1);
    PtrStack_Destroy(nullptr);
    PtrStack_Push(nullptr, this);
    EXPECT_EQ(PtrStack_Pop(nullptr), nullptr);
    EXPECT_EQ(PtrStack_Peek(nullptr), nullptr);
}

TEST_F(Containers, DestroyHandsEveryNodeBackToThePool) {
    MakeTable();
    Hash_Add(table, Key(1), 1);
    Hash_Add(table, Key(500), 2);
    Hash_Add(table, Key(1), 3);
    std::set<const void*> before;
    for (HashNode* node = table->Slots[kHeadSlot]; before.insert(node).second; node = node->Next) {
    }
    ASSERT_EQ(before.size(), 5u);  // two sentinels and three entries
    Hash_Destroy(table);

    // The freed nodes are the next ones handed out.
    table = Hash_Create();
    ASSERT_NE(table, nullptr);
    std::set<const void*> after{table->Slots[kHeadSlot], table->Slots[kHeadSlot]->Prev};
    for (int i = 0; i < 3; ++i) after.insert(Hash_Add(table, Key(7), i));
    EXPECT_EQ(before, after);
}

TEST_F(Containers, StackIsLastInFirstOut) {
    PtrStack* stack = PtrStack_Create();
    ASSERT_NE(stack, nullptr);
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(PtrStack_Pop(stack), nullptr);
    EXPECT_EQ(PtrStack_Peek(stack), nullptr);
    PtrStack_Push(stack, &a);
    PtrStack_Push(stack, &b);
    PtrStack_Push(stack, nullptr);  // a null element is stored like any other
    PtrStack_Push(stack, &c);
    EXPECT_EQ(PtrStack_Peek(stack), &c);
    EXPECT_EQ(PtrStack_Peek(stack), &c);
    EXPECT_EQ(PtrStack_Pop(stack), &c);
    EXPECT_EQ(PtrStack_Pop(stack), nullptr);
    EXPECT_EQ(PtrStack_Peek(stack), &b);
    EXPECT_EQ(PtrStack_Pop(stack), &b);
    EXPECT_EQ(PtrStack_Pop(stack), &a);
    EXPECT_EQ(PtrStack_Pop(stack), nullptr);
    EXPECT_EQ(PtrStack_Peek(stack), nullptr);
    PtrStack_Destroy(stack);
}

TEST_F(Containers, StackDestroyHandsBackTheHeadAndRemainingNodes) {
    PtrStack* stack = PtrStack_Create();
    ASSERT_NE(stack, nullptr);
    int a = 0;
    PtrStack_Push(stack, &a);
    PtrStack_Push(stack, &a);
    const std::set<const void*> before{stack, stack->Next, stack->Next->Next};
    PtrStack_Destroy(stack);  // the elements themselves are not touched

    stack = PtrStack_Create();
    ASSERT_NE(stack, nullptr);
    PtrStack_Push(stack, &a);
    PtrStack_Push(stack, &a);
    const std::set<const void*> after{stack, stack->Next, stack->Next->Next};
    EXPECT_EQ(before, after);
    PtrStack_Destroy(stack);
}

// The pools outlive every start but the last; these tests run with no other user.
TEST(ContainerPools, OnlyTheLastStopDestroysThePools) {
    testsupport::EngineErrors errors;
    ASSERT_EQ(List_Start(), 1);
    Hash* table = Hash_Create();
    ASSERT_NE(table, nullptr);
    HashNode* freed = Hash_Add(table, Key(1), 1);
    Hash_Remove(table, freed);

    // A second start keeps the same pools: the freed node comes back.
    ASSERT_EQ(List_Start(), 1);
    EXPECT_EQ(Hash_Add(table, Key(2), 2), freed);
    EXPECT_EQ(List_Stop(), 1);

    // Still one user: the table keeps working.
    std::int32_t value = 0;
    EXPECT_NE(Hash_Get(table, Key(2), &value), nullptr);
    EXPECT_EQ(value, 2);
    PtrStack* stack = PtrStack_Create();
    ASSERT_NE(stack, nullptr);
    PtrStack_Destroy(stack);
    Hash_Destroy(table);
    EXPECT_EQ(errors.Count(), 0);

    EXPECT_EQ(List_Stop(), 1);
    EXPECT_EQ(Hash_Create(), nullptr);
    EXPECT_EQ(PtrStack_Create(), nullptr);
    EXPECT_TRUE(errors.Has("Hash_Create: node pools not started"));
    EXPECT_TRUE(errors.Has("PtrStack_Create: node pools not started"));
}

TEST(ContainerPools, AnUnmatchedStopDoesNotUnbalanceTheCount) {
    EXPECT_EQ(List_Stop(), 1);
    ASSERT_EQ(List_Start(), 1);
    Hash* table = Hash_Create();
    EXPECT_NE(table, nullptr);
    Hash_Destroy(table);
    EXPECT_EQ(List_Stop(), 1);
    EXPECT_EQ(Hash_Create(), nullptr);
}

}  // namespace
