// The character's item containers: the gear slots, the inventory, the two trade lists,
// the vault-keeper slots and the world container the player actor serves, with the
// carried load that every put and take keeps.
#include "worldactor/charsys/charcontainers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "definitions/definitions.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldmgr.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charderived.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/baseplayer.h"

namespace {
constexpr std::uint32_t charcontainers_PlayerText = 32;
constexpr std::uint32_t charcontainers_DropToWorld = 141;
constexpr std::uint32_t charcontainers_WorldContainer = 8009;
constexpr std::int32_t charcontainers_TextStorageFull = 41;
constexpr std::uint32_t charcontainers_CharacterMessage = 108;
// Kept 16 bits wide because charcontainers_Mirror copies exactly two bytes of it to the start of
// the message block.
constexpr std::uint16_t charcontainers_Transfer = 165;
constexpr std::uint8_t charcontainers_PartnerList = 2;
constexpr std::uint32_t charcontainers_HudForward = 202;     // {u32 request, i32 size, block at 8}
constexpr std::uint32_t charcontainers_HudContainerItem = 4016;  // {item at 0, u8 window at 8}
constexpr std::uint8_t charcontainers_VaultWindow = 1;

// A missing item weighs nothing, and a stack count below 1 is taken as 1, so an item without a
// count still weighs one unit. A unit weight of 2.5 gives 2.5 for count 0 and 10 for count 4.
double charcontainers_Weight(const CS_BASEITEMDATA* item) {
    if (!item) return 0.0;
    return static_cast<double>(FULLCHARSYSTEM::ItemWeight(item)) * std::max(item->GetStackCount(), 1);
}

// The -1 for a null item or an unknown definition equals none of the types PutGearItem tests for,
// so such an item fails both the implant and the armour rule and is handed back.
std::int32_t charcontainers_ItemTypeOf(const CS_BASEITEMDATA* item) {
    const Def::Item* def = item ? FindItemDef(item->GetType()) : nullptr;
    return def ? static_cast<std::int32_t>(def->Type) : -1;
}

bool charcontainers_IsWorkSlot(std::int32_t slot) {
    return slot >= charsys::WorkSlotFirst && slot <= charsys::WorkSlotLast;
}

// The trade partner's actor, when the server knows one.
BASEWORLDACTOR* charcontainers_Partner(const FULLCHARSYSTEM& record) {
    // The id 1023 stands for no partner here and in PutTradeItem. A client gets null as well, so
    // offers are mirrored on the server alone.
    if (!record.IsServer() || record.tradePartnerId == 1023) return nullptr;
    HOSTCONTEXT* context = record.GetContext();
    WORLDMGR* world = context ? context->worldManager : nullptr;
    return world ? world->GetActor(record.tradePartnerId) : nullptr;
}

// Tells the partner's record of a put (with a copy of the item) or a take at the place.
void charcontainers_Mirror(FULLCHARSYSTEM& record, std::uint16_t position, const std::vector<std::uint8_t>* itemRecord) {
    // The block holds the message kind at 0, the list at 2, the place at 4, the item pointer at 8
    // and room for a returned pointer at 16. A null itemRecord makes it a take, and position is
    // then the list index; on a put it is the packed grid place.
    BASEWORLDACTOR* partner = charcontainers_Partner(record);
    if (!partner) return;
    CS_BASEITEMDATA* copy = nullptr;
    if (itemRecord) {
        // The copy is rebuilt from the serialized bytes so that the two records own separate
        // objects; sharing one pointer would have both sides delete it.
        copy = CS_BASEITEMDATA::CreateFromRecord(record.GetContext(), itemRecord->data(),
                                                 static_cast<std::int32_t>(itemRecord->size()));
        // A put with a null pointer would look exactly like a take at the same place, so nothing
        // is sent without a copy.
        if (!copy) return;
    }
    std::uint8_t block[24] = {};
    std::memcpy(block, &charcontainers_Transfer, 2);
    block[2] = charcontainers_PartnerList;
    std::memcpy(block + 4, &position, 2);
    std::memcpy(block + 8, &copy, sizeof copy);
    partner->ProcessMessage(charcontainers_CharacterMessage, sizeof block, block);
    // The partner's record clears the item it took; one still there was not taken.
    CS_BASEITEMDATA* left = nullptr;
    std::memcpy(&left, block + 8, sizeof left);
    delete left;
    CS_BASEITEMDATA* taken = nullptr;
    std::memcpy(&taken, block + 16, sizeof taken);
    delete taken;  // the partner's mirror of what left this offer
}

// The vault-keeper window shows the item again (the server has no window to refresh).
void charcontainers_RefreshVault(const FULLCHARSYSTEM& record, const CS_BASEITEMDATA* item) {
    BASEPLAYER* owner = record.GetOwner();
    if (record.IsServer() || !owner || !item) return;
    std::uint8_t block[16] = {};
    std::memcpy(block, &item, sizeof item);
    block[8] = charcontainers_VaultWindow;
    std::uint8_t request[16] = {};
    const std::int32_t size = sizeof block;
    // The request carries the address of this local block, so the receiver can use it only while
    // the ProcessMessage call runs.
    const std::uint8_t* at = block;
    std::memcpy(request, &charcontainers_HudContainerItem, 4);
    std::memcpy(request + 4, &size, 4);
    std::memcpy(request + 8, &at, sizeof at);
    owner->ProcessMessage(charcontainers_HudForward, sizeof request, request);
}
}  // namespace

// Either item may be null and then counts as zero. Callers pass recompute as false when a second
// update follows at once, so that the speed is judged on the net load and not on the state between
// the two.
void FULLCHARSYSTEM::UpdateLoad(const CS_BASEITEMDATA* removed, const CS_BASEITEMDATA* added, bool recompute) {
    double next = load;
    next -= charcontainers_Weight(removed);
    next += charcontainers_Weight(added);
    load = static_cast<float>(next);
    if (!recompute) return;
    // The movement factor follows the load only after a drift of more than 3 from the load it was
    // last worked out for. With speedFactorLoad at 10, a load of 12 changes nothing, while 13.5
    // refreshes the factor and becomes the new reference. The negated test also returns when the
    // difference is not a number.
    if (!(std::fabs(speedFactorLoad - load) > 3.0f)) return;
    ApplyMovementFactor(charderived::LoadFactor(load, maxLoad));
    speedFactorLoad = load;
}

// Type 1 answers with the definition's own Value1. Types 3, 4, 5 and 9 share one id per type, for
// instance 32004 for type 4, and 0 means there is nothing to show for the item.
std::int32_t FULLCHARSYSTEM::QuickSlotWeaponId(const CS_BASEITEMDATA* item) {
    const Def::Item* def = item ? FindItemDef(item->GetType()) : nullptr;
    if (!def) return 0;
    const auto type = static_cast<std::int32_t>(def->Type);
    if (type == 1) return def->Value1;
    if (type == 3 || type == 4 || type == 5 || type == 9) return 32000 + type;
    return 0;
}

// The pointer is only lent: the container still owns the item. For the lists both the count and
// the vector size are checked, since they are separate values. The world container has no storage
// in this record and falls to the default.
CS_BASEITEMDATA* FULLCHARSYSTEM::ItemAt(std::uint8_t container, std::int32_t index) const {
    if (index < 0) return nullptr;
    const auto at = static_cast<std::size_t>(index);
    switch (container) {
    case charsys::ContGear:
        return index < charsys::GearSlotCount ? gear[at] : nullptr;
    case charsys::ContInventory:
        return index < inventoryCount && at < inventory.size() ? inventory[at].item : nullptr;
    case charsys::ContTrade:
        return index < tradeCount && at < trade.size() ? trade[at].item : nullptr;
    case charsys::ContTradePartner:
        return index < tradePartnerCount && at < tradePartner.size() ? tradePartner[at].item : nullptr;
    case charsys::ContVaultKeeper:
        return index < charsys::VaultSlotCount ? vault[at] : nullptr;
    default:
        return nullptr;
    }
}

// Ownership ends here on both paths. A nonzero answer from the owner means the item was taken
// over; otherwise it is deleted, so the caller must not touch it afterwards.
void FULLCHARSYSTEM::DropItemToWorld(CS_BASEITEMDATA* item) {
    if (!item) return;
    if (owner && owner->ProcessMessage(charcontainers_DropToWorld, 8, item)) return;
    // Nobody stands in the world to take it: the item would otherwise be leaked.
    LogMessage("@WCharacter System: no world to drop item %u into; it is deleted", static_cast<unsigned>(item->GetType()));
    delete item;
}

// The caller gives the item up for good: it goes unplaced (column and row 255) into the inventory,
// or into the world when the inventory refuses it.
void FULLCHARSYSTEM::HandBackItem(CS_BASEITEMDATA* item) {
    if (!item) return;
    if (PutInventoryItem(inventoryCount, 255, 255, item, true)) return;
    LogMessage("@WCharacter System: inventory full, item %u dropped", static_cast<unsigned>(item->GetType()));
    DropItemToWorld(item);
}

// On success the caller owns the item and the slot is empty; null means that nothing changed. Each
// slot family has its own refusal rule and its own refresh after the load is lowered.
CS_BASEITEMDATA* FULLCHARSYSTEM::TakeGearItem(std::int32_t slot) {
    if (slot < 0 || slot >= charsys::GearSlotCount) return nullptr;
    const auto at = static_cast<std::size_t>(slot);
    CS_BASEITEMDATA* item = gear[at];
    if (!item) return nullptr;
    if (slot <= charsys::QuickAccessLast || charcontainers_IsWorkSlot(slot)) {
        // Blocking holds back work slots only; the quick access slots 0 to 9 give up their item
        // whatever gearBlocked says.
        if (charcontainers_IsWorkSlot(slot) && gearBlocked[at]) return nullptr;
        gear[at] = nullptr;
        UpdateLoad(item, nullptr, true);
        NoteQuickSlotChange(slot);
        return item;
    }
    if (slot >= charsys::ImplantFirst && slot <= charsys::ImplantLast) {
        // Outside a move command that asks for it, an implant comes out only through the
        // removal build, which the build rules start.
        if (!moveFlag || gearBlocked[at]) return nullptr;
        gear[at] = nullptr;
        UpdateLoad(item, nullptr, true);
        RefreshImplantEffect(slot);
        return item;
    }
    if (slot >= charsys::ArmourFirst && slot <= charsys::ArmourLast) {
        if (gearBlocked[at]) return nullptr;
        gear[at] = nullptr;
        UpdateLoad(item, nullptr, true);
        RefreshArmourEffect(slot);
        // The first and the last armour slot, 39 and 46, are refreshed as a pair: emptying either
        // one works out the other again too.
        if (slot == charsys::ArmourFirst) RefreshArmourEffect(charsys::ArmourLast);
        if (slot == charsys::ArmourLast) RefreshArmourEffect(charsys::ArmourFirst);
        return item;
    }
    return nullptr;  // 10, 11, 25 and 47 on take no moves
}

// The item changes hands whatever the result, so a caller must neither delete nor reuse it after
// the call. True does not prove that it lies in the asked slot: it may have gone to another slot
// or back to the inventory because the place was taken.
bool FULLCHARSYSTEM::PutGearItem(std::int32_t slot, CS_BASEITEMDATA* item) {
    if (!item) return false;
    if (slot < 0 || slot == 10 || slot == 11 || slot == 25 || slot > charsys::ArmourLast) {
        // No move rule puts here; the item goes back rather than nowhere.
        HandBackItem(item);
        return false;
    }
    if (item->GetStackCount() > 1) {
        // One item for the slot; the rest goes back as a new entry.
        if (CS_BASEITEMDATA* rest = item->SplitStack(item->GetStackCount() - 1)) HandBackItem(rest);
    }
    const auto at = static_cast<std::size_t>(slot);
    if (slot <= charsys::QuickAccessLast) {
        if (CS_BASEITEMDATA* former = gear[at]) {
            // The slot lets go of the former item before it is handed back, so that gear and
            // inventory never both hold the same pointer.
            gear[at] = nullptr;
            // No speed refresh yet; the update for the new item below compares the load after both
            // changes.
            UpdateLoad(former, nullptr, false);
            NoteQuickSlotChange(slot);
            HandBackItem(former);
        }
        gear[at] = item;
        NoteQuickSlotChange(slot);
        UpdateLoad(nullptr, item, true);
        return true;
    }
    if (charcontainers_IsWorkSlot(slot)) {
        std::int32_t chosen = slot;
        // An occupied or blocked work slot diverts the item to the lowest usable one. If 15 is
        // asked for but filled, 12 filled and 13 blocked, the item lands in 14.
        if (gear[at] || gearBlocked[at]) {
            chosen = -1;
            for (std::int32_t s = charsys::WorkSlotFirst; s <= charsys::WorkSlotLast; ++s) {
                const auto i = static_cast<std::size_t>(s);
                if (!gear[i] && !gearBlocked[i]) {
                    chosen = s;
                    break;
                }
            }
        }
        if (chosen < 0) {
            // With no work slot left the item goes back, yet the answer is true, as for a move
            // that has been dealt with.
            HandBackItem(item);
            return true;
        }
        gear[static_cast<std::size_t>(chosen)] = item;
        UpdateLoad(nullptr, item, true);
        return true;
    }
    const std::int32_t type = charcontainers_ItemTypeOf(item);
    if (slot >= charsys::ImplantFirst && slot <= charsys::ImplantLast) {
        const bool implant = type == 4 && item->GetConditionCount() > 0;
        // The result tells the kind of refusal: false for something that is no usable implant,
        // true for a proper implant that went back because the slot is filled or a build is
        // already running.
        if (!implant || gear[at] || buildType != 0) {
            HandBackItem(item);
            return implant;
        }
        // This one implant type is refused once a faction is chosen or the skill level reaches 31.
        // When both hold, the text for the faction is the one shown.
        if (item->GetType() == charsys::OfflineImplantType && (factionChosen || skillLevel >= 31)) {
            ShowCharText(factionChosen ? 87 : 33, 6, nullptr, 0);
            HandBackItem(item);
            return false;
        }
        // The implant waits in the first work slot for the implanting build.
        const auto work = static_cast<std::size_t>(charsys::WorkSlotFirst);
        if (CS_BASEITEMDATA* former = gear[work]) {
            gear[work] = nullptr;
            UpdateLoad(former, nullptr, false);
            HandBackItem(former);
        }
        // Success therefore leaves the asked implant slot itself still empty, with the item's
        // weight already counted in the load.
        gear[work] = item;
        UpdateLoad(nullptr, item, true);
        return true;
    }
    // Armour slots.
    const bool armour = type == 9 && item->GetConditionCount() > 0;
    // PutArmour runs last, only for a fitting item and a free slot. When it refuses, the item is
    // still held here and must be handed back; the result again tells only whether the kind was
    // right.
    if (!armour || gear[at] || !PutArmour(slot, item)) {
        HandBackItem(item);
        return armour;
    }
    return true;
}

// A count of 0 or less, or one that reaches the stack size, takes the whole entry. From a stack of
// 10, count 3 returns a new item of 3 and leaves 7 in place.
CS_BASEITEMDATA* FULLCHARSYSTEM::TakeInventoryItem(std::int32_t index, std::int32_t count) {
    if (index < 0 || index >= inventoryCount || static_cast<std::size_t>(index) >= inventory.size()) return nullptr;
    CS_INVENTRY& entry = inventory[static_cast<std::size_t>(index)];
    if (!entry.item) return nullptr;
    CS_BASEITEMDATA* taken = nullptr;
    if (count > 0 && count < entry.item->GetStackCount()) {
        taken = entry.item->SplitStack(count);
        if (!taken) return nullptr;
    } else {
        taken = entry.item;
        // The entry stays as a hole instead of being erased, so the indexes of the other entries
        // stay valid until CompactInventory closes the gaps.
        entry.item = nullptr;
        entry.column = entry.row = 255;
    }
    // The weight is worked out from the returned piece with its own count, so one call serves both
    // a split and a whole take.
    UpdateLoad(taken, nullptr, true);
    return taken;
}

namespace {
CS_BASEITEMDATA* charcontainers_TakeFromList(FULLCHARSYSTEM& record, std::vector<CS_INVENTRY>& list,
                                             std::int32_t& count, std::int32_t index) {
    if (index < 0 || index >= count || static_cast<std::size_t>(index) >= list.size()) return nullptr;
    CS_BASEITEMDATA* item = list[static_cast<std::size_t>(index)].item;
    if (!item) return nullptr;
    record.UpdateLoad(item, nullptr, true);
    // The last entry closes the gap.
    const auto last = static_cast<std::size_t>(count - 1);
    // This reorders the list: with four entries, taking index 1 moves entry 3 to index 1. An index
    // kept from before a take may therefore name another item. Taking the last entry copies it
    // onto itself and then clears it.
    list[static_cast<std::size_t>(index)] = list[last];
    list[last] = CS_INVENTRY{};
    --count;
    list.resize(static_cast<std::size_t>(count));
    // A change to either offer withdraws both acceptances, so that no one stays bound to a trade
    // whose contents have changed.
    record.tradeAccepted = record.tradePartnerAccepted = 0;
    return item;
}

bool charcontainers_PutIntoList(FULLCHARSYSTEM& record, std::vector<CS_INVENTRY>& list, std::int32_t& count,
                                std::uint16_t position, CS_BASEITEMDATA* item) {
    if (!item) return false;
    // A full list hands the item back and answers false, so a false result never leaves the item
    // with the caller, except for null, where there is none.
    if (count >= charsys::TradeListEntries) {
        record.HandBackItem(item);
        return false;
    }
    list.resize(static_cast<std::size_t>(count) + 1);
    CS_INVENTRY& entry = list[static_cast<std::size_t>(count)];
    entry.item = item;
    // This undoes PositionOf: position 773 (3 * 256 + 5) gives column 5 and row 3.
    entry.column = static_cast<std::uint8_t>(position & 0xFF);
    entry.row = static_cast<std::uint8_t>(position >> 8);
    ++count;
    record.UpdateLoad(nullptr, item, true);
    record.tradeAccepted = record.tradePartnerAccepted = 0;
    return true;
}
}  // namespace

CS_BASEITEMDATA* FULLCHARSYSTEM::TakeTradeItem(std::int32_t index) {
    CS_BASEITEMDATA* item = charcontainers_TakeFromList(*this, trade, tradeCount, index);
    // The partner is told only after the local take has worked, and gets the index as it was
    // before the last entry closed the gap.
    if (item) charcontainers_Mirror(*this, static_cast<std::uint16_t>(index), nullptr);
    return item;
}

// This list is the copy of the other side's offer, so changes to it are not mirrored back; only
// the character's own offer sends messages.
CS_BASEITEMDATA* FULLCHARSYSTEM::TakeTradePartnerItem(std::int32_t index) {
    return charcontainers_TakeFromList(*this, tradePartner, tradePartnerCount, index);
}

bool FULLCHARSYSTEM::PutTradeItem(std::uint16_t position, CS_BASEITEMDATA* item) {
    if (!item) return false;
    std::vector<std::uint8_t> itemRecord;
    const bool mirrored = IsServer() && tradePartnerId != 1023;
    if (mirrored) {
        // The partner's copy has room for 1024 bytes; an item that does not fit is not
        // offered at all rather than offered to one side only.
        itemRecord = item->Serialize();
        if (static_cast<std::int32_t>(itemRecord.size()) > charsys::MirroredItemBytes) {
            LogMessage("@WCharacter System: trade item %u too large to offer (%zu bytes)",
                       static_cast<unsigned>(item->GetType()), itemRecord.size());
            HandBackItem(item);
            return false;
        }
    }
    // On failure the item has already been handed back and must not be touched again.
    if (!charcontainers_PutIntoList(*this, trade, tradeCount, position, item)) return false;
    if (mirrored) charcontainers_Mirror(*this, position, &itemRecord);
    return true;
}

bool FULLCHARSYSTEM::PutTradePartnerItem(std::uint16_t position, CS_BASEITEMDATA* item) {
    return charcontainers_PutIntoList(*this, tradePartner, tradePartnerCount, position, item);
}

// Vault takes and puts leave the carried load alone, because what lies in the vault is not
// carried.
CS_BASEITEMDATA* FULLCHARSYSTEM::TakeVaultKeeperItem(std::int32_t slot, std::int32_t count) {
    if (slot < 0 || slot >= charsys::VaultSlotCount) return nullptr;
    // A reference to the slot itself, so that clearing place below empties the vault entry and not
    // a local copy.
    CS_BASEITEMDATA*& place = vault[static_cast<std::size_t>(slot)];
    if (!place) return nullptr;
    if (count > 0 && count < place->GetStackCount()) {
        CS_BASEITEMDATA* part = place->SplitStack(count);
        // Only a split needs the refresh, as the remaining stack stays in its slot with a smaller
        // count.
        if (part) charcontainers_RefreshVault(*this, place);
        return part;
    }
    CS_BASEITEMDATA* item = place;
    place = nullptr;
    return item;
}

// Each path answers true, even for null, and takes the item over. It tries to merge, then the
// asked slot, then the lowest free slot, and at last the inventory.
bool FULLCHARSYSTEM::PutVaultKeeperItem(std::int32_t slot, CS_BASEITEMDATA* item) {
    if (!item) return true;
    for (CS_BASEITEMDATA* stored : vault) {
        if (stored && stored->CanMerge(item) && stored->MergeStack(item)) {
            // The stored stack has absorbed the count, so the merged item must go or it would
            // exist twice. Merging looks through the whole vault and ignores the asked slot.
            delete item;
            charcontainers_RefreshVault(*this, stored);
            return true;
        }
    }
    std::int32_t chosen = slot >= 0 && slot < charsys::VaultSlotCount ? slot : -1;
    // An index out of range is treated like a filled slot: the search starts again from 0.
    if (chosen < 0 || vault[static_cast<std::size_t>(chosen)]) {
        chosen = -1;
        for (std::int32_t s = 0; s < charsys::VaultSlotCount; ++s) {
            if (!vault[static_cast<std::size_t>(s)]) {
                chosen = s;
                break;
            }
        }
    }
    if (chosen >= 0) {
        vault[static_cast<std::size_t>(chosen)] = item;
        charcontainers_RefreshVault(*this, item);
        return true;
    }
    if (!IsServer() && owner) {
        std::int32_t text[2] = {0, charcontainers_TextStorageFull};
        owner->ProcessMessage(charcontainers_PlayerText, sizeof text, text);
    }
    if (IsPureClient()) {
        // The server's own add command brings the item to this inventory.
        delete item;
        return true;
    }
    AddInventoryItem(item, charsys::Unplaced);
    return true;
}

CS_BASEITEMDATA* FULLCHARSYSTEM::TakeWorldContainerItem(std::int32_t index, std::int32_t count) {
    if (!owner || index < 0 || index > 0xFFFF) return nullptr;
    std::uint8_t message[24] = {};
    const auto at = static_cast<std::uint16_t>(index);
    // The value 0xFFFF asks for the whole stack. Counts of 0 or less and counts above 65534 become
    // it, so 70000 takes everything instead of wrapping round to 4464.
    const std::uint16_t many = count <= 0 || count > 0xFFFE ? 0xFFFF : static_cast<std::uint16_t>(count);
    std::memcpy(message, &at, 2);
    std::memcpy(message + 2, &many, 2);
    owner->ProcessMessage(charcontainers_WorldContainer, sizeof message, message);
    CS_BASEITEMDATA* taken = nullptr;
    // The message starts zeroed, so an owner that fills in nothing yields null. The pointer at 8
    // stays zero on a take and is set on a put.
    std::memcpy(&taken, message + 16, sizeof taken);
    return taken;
}

bool FULLCHARSYSTEM::PutWorldContainerItem(std::int32_t index, CS_BASEITEMDATA* item) {
    if (!item) return false;
    // The index travels as 16 bits; a larger one would be cut to some other place, so the item is
    // handed back instead.
    if (!owner || index < 0 || index > 0xFFFF) {
        HandBackItem(item);
        return false;
    }
    std::uint8_t message[24] = {};
    const auto at = static_cast<std::uint16_t>(index);
    const std::uint16_t whole = 0xFFFF;
    std::memcpy(message, &at, 2);
    std::memcpy(message + 2, &whole, 2);
    std::memcpy(message + 8, &item, sizeof item);
    owner->ProcessMessage(charcontainers_WorldContainer, sizeof message, message);
    return true;
}

// Holes are filled from the end, which does not keep the order. From A, hole, B, hole, the last
// hole is trimmed, B moves to index 1 and two entries remain. Indexes taken before the call are no
// longer valid.
void FULLCHARSYSTEM::CompactInventory() {
    std::int32_t used = std::min<std::int32_t>(inventoryCount, static_cast<std::int32_t>(inventory.size()));
    for (std::int32_t i = 0; i < used; ++i) {
        if (inventory[static_cast<std::size_t>(i)].item) continue;
        while (used > i && !inventory[static_cast<std::size_t>(used - 1)].item) --used;
        // If everything from the hole on was empty, used has shrunk to i and there is nothing to
        // move.
        if (used > i + 1) {
            inventory[static_cast<std::size_t>(i)] = inventory[static_cast<std::size_t>(used - 1)];
            inventory[static_cast<std::size_t>(used - 1)] = CS_INVENTRY{};
            --used;
        }
    }
    inventory.resize(static_cast<std::size_t>(used));
    inventoryCount = used;
    if (inventoryCount <= charsys::InventoryKeptItems) return;
    // The surplus is removed from the end down, so a removal cannot shift an entry still to be
    // visited. Of 130 items, indexes 129 and 128 go to the world and 0 to 127 stay.
    for (std::int32_t i = inventoryCount - 1; i >= charsys::InventoryKeptItems; --i) {
        CS_BASEITEMDATA* item = RemoveInventoryItem(i, 0);
        if (item) DropItemToWorld(item);
    }
    inventory.resize(static_cast<std::size_t>(charsys::InventoryKeptItems));
    inventoryCount = charsys::InventoryKeptItems;
    ShowCharText(411, 6, nullptr, 0);
}
