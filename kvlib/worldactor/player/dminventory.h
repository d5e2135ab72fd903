// The offline player's inventory: a fixed number of slots, each holding three numbers
// copied from an item (its type and two of its values), never the item itself.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win32/types.h"

class CS_BASEITEMDATA;

class INVENTORYSLOT {
public:
    virtual ~INVENTORYSLOT() = default;
    virtual std::uint16_t GetItemType() = 0;
    virtual std::uint16_t GetValue(std::uint16_t index) = 0;
    virtual void SetItemType(std::uint16_t type) = 0;
    virtual std::uint16_t SetValue(std::uint16_t index, std::uint16_t value) = 0;
};

class INVENTORY {
public:
    virtual ~INVENTORY() = default;
    virtual INVENTORYSLOT* GetSlot(std::int32_t index) = 0;
    virtual bool SetSlotFromItem(std::int32_t index, const CS_BASEITEMDATA* item) = 0;
    virtual std::int32_t GetSlotCount() = 0;
    virtual std::int32_t GetSelected() = 0;
};

namespace dminventory {
// The value indexes of a slot.
constexpr std::uint16_t Value0 = 0;
constexpr std::uint16_t Value1 = 1;
constexpr std::uint16_t TypeIndex = 2;
}  // namespace dminventory

class DMINVENTORYSLOT : public INVENTORYSLOT {
public:
    std::uint16_t GetItemType() override { return itemType; }
    // Index 0 value 0, 1 value 1, 2 the item type; 0 for an index past them.
    std::uint16_t GetValue(std::uint16_t index) override;
    void SetItemType(std::uint16_t type) override { itemType = type; }
    // Returns the index; an index past the three numbers changes nothing.
    std::uint16_t SetValue(std::uint16_t index, std::uint16_t value) override;

private:
    std::uint16_t value0 = 0;
    std::uint16_t value1 = 0;
    std::uint16_t itemType = 0;
};

class DMINVENTORY : public INVENTORY {
public:
    explicit DMINVENTORY(BYTE slotCount);  // every slot zeroed

    // The slot for 0 <= index < count, else null.
    INVENTORYSLOT* GetSlot(std::int32_t index) override;
    // Copies the item's values 0 and 1 and its type into the slot; false, changing
    // nothing, for an index outside the inventory or no item.
    bool SetSlotFromItem(std::int32_t index, const CS_BASEITEMDATA* item) override;
    std::int32_t GetSlotCount() override { return slotCount; }
    std::int32_t GetSelected() override { return -1; }  // nothing is ever selected

private:
    BYTE slotCount;
    std::unique_ptr<DMINVENTORYSLOT[]> slots;
};
