/*
 * Keeps the slots in one zeroed array made by the constructor and never resized. GetSlot holds the
 * one bounds check, and SetSlotFromItem writes through the slot it returns.
 */
#include "worldactor/player/dminventory.h"

#include "worldactor/charsys/baseitemdata.h"

std::uint16_t DMINVENTORYSLOT::GetValue(std::uint16_t index) {
    switch (index) {
        case dminventory::Value0: return value0;
        case dminventory::Value1: return value1;
        case dminventory::TypeIndex: return itemType;
        default: return 0;
    }
}

std::uint16_t DMINVENTORYSLOT::SetValue(std::uint16_t index, std::uint16_t value) {
    switch (index) {
        case dminventory::Value0: value0 = value; break;
        case dminventory::Value1: value1 = value; break;
        case dminventory::TypeIndex: itemType = value; break;
        default: break;
    }
    // The index comes back even when no case matched, so the result does not tell whether a value
    // was stored.
    return index;
}

DMINVENTORY::DMINVENTORY(BYTE slotCount) : slotCount(slotCount), slots(std::make_unique<DMINVENTORYSLOT[]>(slotCount)) {}

INVENTORYSLOT* DMINVENTORY::GetSlot(std::int32_t index) {
    // With 64 slots the last index accepted is 63; -1, the answer of GetSelected, gives null.
    if (index < 0 || index >= slotCount) return nullptr;
    return &slots[static_cast<std::size_t>(index)];
}

bool DMINVENTORY::SetSlotFromItem(std::int32_t index, const CS_BASEITEMDATA* item) {
    INVENTORYSLOT* slot = GetSlot(index);
    if (!slot || !item) return false;
    slot->SetValue(dminventory::Value0, item->GetCondition(0));
    slot->SetValue(dminventory::Value1, item->GetCondition(1));
    slot->SetItemType(item->GetType());
    return true;
}
