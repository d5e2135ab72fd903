/*
 * Pins down the slot store of DMINVENTORY: its index bounds, the values a slot holds and what
 * SetSlotFromItem copies out of an item record. Items come from testsupport::ConditionItem inside
 * a unique_ptr that gives them back through DeleteItemData, so the tests pass on only the raw
 * pointer. Each test builds its own inventory or slot, so no state passes between them.
 */
#include "worldactor/player/dminventory.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/itemrecords.h"
#include "worldactor/charsys/baseitemdata.h"

namespace {

struct dminventory_test_ItemDeleter {
    void operator()(CS_BASEITEMDATA* item) const { DeleteItemData(item); }
};
using dminventory_test_Item = std::unique_ptr<CS_BASEITEMDATA, dminventory_test_ItemDeleter>;

dminventory_test_Item dminventory_test_MakeItem(std::uint16_t type, std::vector<std::uint8_t> values) {
    return dminventory_test_Item(testsupport::ConditionItem(nullptr, type, values));
}

// Value 2 is the item type under another index, so it is compared with type. On a null slot the
// ASSERT leaves only this helper; the calling test runs on.
void dminventory_test_ExpectSlot(INVENTORYSLOT* slot, std::uint16_t type, std::uint16_t v0, std::uint16_t v1) {
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->GetItemType(), type);
    EXPECT_EQ(slot->GetValue(0), v0);
    EXPECT_EQ(slot->GetValue(1), v1);
    EXPECT_EQ(slot->GetValue(2), type);
}

TEST(DmInventory, ANewInventoryIsAllZero) {
    DMINVENTORY inventory(64);
    EXPECT_EQ(inventory.GetSlotCount(), 64);
    EXPECT_EQ(inventory.GetSelected(), -1);
    for (int i = 0; i < 64; ++i) {
        SCOPED_TRACE(i);
        dminventory_test_ExpectSlot(inventory.GetSlot(i), 0, 0, 0);
    }
}

TEST(DmInventory, SlotIndexEdges) {
    DMINVENTORY inventory(64);
    struct Case {
        int index;
        bool present;
    };
    // 255 would fit a byte but is still past the last slot, 63. The smallest int is written as a
    // subtraction because 2147483648 does not fit an int.
    const Case cases[] = {{-1, false}, {0, true}, {63, true}, {64, false}, {255, false}, {-2147483647 - 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(inventory.GetSlot(c.index) != nullptr, c.present);
    }
    EXPECT_NE(inventory.GetSlot(0), inventory.GetSlot(63));
    DMINVENTORY empty(0);
    EXPECT_EQ(empty.GetSlotCount(), 0);
    EXPECT_EQ(empty.GetSlot(0), nullptr);
}

TEST(DmInventory, SlotValueIndexesPastTheTypeAreOutOfRange) {
    DMINVENTORYSLOT slot;
    EXPECT_EQ(slot.SetValue(0, 11), 0);
    EXPECT_EQ(slot.SetValue(1, 22), 1);
    // Index 2 writes the item type, which is why the slot reads as type 33 below.
    EXPECT_EQ(slot.SetValue(2, 33), 2);
    for (std::uint16_t index : {3, 4, 0xFFFF}) {
        SCOPED_TRACE(index);
        // A refused index comes back just as an accepted one does, so the return value does not
        // tell a caller whether anything was stored.
        EXPECT_EQ(slot.SetValue(index, 99), index);
        EXPECT_EQ(slot.GetValue(index), 0);
    }
    dminventory_test_ExpectSlot(&slot, 33, 11, 22);
    slot.SetItemType(44);
    EXPECT_EQ(slot.GetValue(2), 44);
}

TEST(DmInventory, SetSlotFromItemCopiesTypeAndValues) {
    DMINVENTORY inventory(64);
    const dminventory_test_Item rifle = dminventory_test_MakeItem(123, {200, 150, 90});
    EXPECT_TRUE(inventory.SetSlotFromItem(63, rifle.get()));
    dminventory_test_ExpectSlot(inventory.GetSlot(63), 123, 200, 150);
    dminventory_test_ExpectSlot(inventory.GetSlot(62), 0, 0, 0);

    // An item without values reads 100 for both, as its record answers.
    const dminventory_test_Item plain = dminventory_test_MakeItem(7, {});
    EXPECT_TRUE(inventory.SetSlotFromItem(0, plain.get()));
    dminventory_test_ExpectSlot(inventory.GetSlot(0), 7, 100, 100);
    const dminventory_test_Item one = dminventory_test_MakeItem(8, {42});
    EXPECT_TRUE(inventory.SetSlotFromItem(0, one.get()));
    dminventory_test_ExpectSlot(inventory.GetSlot(0), 8, 42, 100);
}

TEST(DmInventory, SetSlotFromItemRefusesOutsideIndexesAndNoItem) {
    DMINVENTORY inventory(64);
    const dminventory_test_Item item = dminventory_test_MakeItem(5, {1, 2});
    for (int index : {-1, 64, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(inventory.SetSlotFromItem(index, item.get()));
    }
    // A null item is refused even at a valid index, and the loop afterwards shows that no refused
    // call wrote to a slot.
    EXPECT_FALSE(inventory.SetSlotFromItem(3, nullptr));
    for (int i = 0; i < 64; ++i) dminventory_test_ExpectSlot(inventory.GetSlot(i), 0, 0, 0);
}

}  // namespace
