// Item moves, combines, removals and the mission-tagged takes. The authority side
// (server or offline) queues the command the client mirrors and then changes its own
// record; a client's record changes only through the command list's apply halves.
#include "worldactor/charsys/charmoves.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "definitions/definitions.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/baseplayer.h"

namespace {
// Both are message numbers for the owner's ProcessMessage. 229 carries the 48-byte notice built in
// charmoves_NoteMoved, and 132 carries one 32-bit load for the active weapon slot.
constexpr std::uint32_t charmoves_ItemMoved = 229;
constexpr std::uint32_t charmoves_ActiveLoad = 132;
// These kinds are looked up with FindSpecial. A special record starts with its kind byte, then its
// whole length including these two bytes, then the payload, so a kind's first payload byte is
// entry[2].
constexpr std::uint8_t charmoves_KindWeapon = 1;
constexpr std::uint8_t charmoves_KindMission = 3;
constexpr std::uint8_t charmoves_KindFilterByte = 12;

// Gives -1 for an empty place as well as for an item whose type has no definition, so callers can
// compare the result with a wanted kind without testing for null first.
std::int32_t charmoves_TypeOf(const CS_BASEITEMDATA* item) {
    const Def::Item* def = item ? FindItemDef(item->GetType()) : nullptr;
    return def ? static_cast<std::int32_t>(def->Type) : -1;
}

// The mission id is four bytes at offset 2, so a record shorter than 6 bytes cannot hold one and
// counts as untagged. The id is copied out with memcpy because offset 2 gives no alignment for a
// 32-bit read.
bool charmoves_TaggedWith(const CS_BASEITEMDATA* item, std::uint32_t missionId) {
    const std::uint8_t* entry = item ? item->FindSpecial(charmoves_KindMission) : nullptr;
    if (!entry || entry[1] < 6) return false;
    std::uint32_t id = 0;
    std::memcpy(&id, entry + 2, 4);
    return id == missionId;
}

// A null filter matches on the type alone. Otherwise the filter has the layout of a special
// record, and the item's record of that kind must equal it byte for byte, header included. Kind 12
// is looser: both records need at least 3 bytes and only byte 2 is compared, so a filter {12, 3,
// 7} also fits an item record {12, 5, 7, ...}.
bool charmoves_Matches(const CS_BASEITEMDATA* item, std::uint16_t typeId, const std::uint8_t* filter) {
    if (!item || item->GetType() != typeId) return false;
    if (!filter) return true;
    const std::uint8_t* entry = item->FindSpecial(filter[0]);
    if (!entry) return false;
    if (filter[0] == charmoves_KindFilterByte) return entry[1] >= 3 && filter[1] >= 3 && entry[2] == filter[2];
    return entry[1] == filter[1] && std::memcmp(entry, filter, filter[1]) == 0;
}

// The set-load rule of the record: a load of 0 takes an ammunition item away. Only
// the gear and the inventory carry loads this way.
void charmoves_ApplyItemLoad(FULLCHARSYSTEM& record, std::uint8_t container, std::int32_t index, std::uint8_t value) {
    // Other containers are passed over silently, although a command may already have been queued
    // for them by the caller.
    if (container != charsys::ContGear && container != charsys::ContInventory) return;
    CS_BASEITEMDATA* item = record.ItemAt(container, index);
    if (!item) return;
    if (container == charsys::ContGear) {
        // UpdateLoad needs the item alive, and the slot must be empty before the quick-slot note
        // goes out, so the delete comes last.
        if (value == 0) {
            record.UpdateLoad(item, nullptr, true);
            record.gear[static_cast<std::size_t>(index)] = nullptr;
            record.NoteQuickSlotChange(index);
            delete item;
            return;
        }
        item->SetLoad(value);
        return;
    }
    // A load belongs to a single item, so a stack gives up one piece first. With a stack of 3 and
    // a value of 20, one piece gets load 20 and is handed back as an item of its own, while the
    // other 2 keep their old load. With a value of 0 that one piece is destroyed and 2 remain.
    if (item->GetStackCount() > 1) {
        CS_BASEITEMDATA* one = item->SplitStack(1);
        if (!one) return;
        if (value == 0) {
            record.UpdateLoad(one, nullptr, true);
            delete one;
            return;
        }
        one->SetLoad(value);
        record.UpdateLoad(one, nullptr, false);
        record.HandBackItem(one);
        return;
    }
    if (value == 0) {
        // A count of 0 takes the whole entry. The taken item belongs to the caller, which is why
        // it is deleted here.
        delete record.TakeInventoryItem(index, 0);
        return;
    }
    item->SetLoad(value);
}

// The authority's way to change a load: the queued command and the local change go through the
// same rule, since the client's ApplyItemLoadCommand also ends in charmoves_ApplyItemLoad.
// Splitting a stack or removing an emptied item therefore needs no command of its own. On a pure
// client nothing happens.
void charmoves_SetItemLoad(FULLCHARSYSTEM& record, std::uint8_t container, std::int32_t index, std::uint8_t value) {
    if (record.IsPureClient()) return;
    charmoves::QueueItemLoad(record.GetCommands(), container, static_cast<std::uint16_t>(index), value);
    charmoves_ApplyItemLoad(record, container, index, value);
}

// Takes a place's item out whole without the slot rules (the server already ran them),
// for the client's remove command.
CS_BASEITEMDATA* charmoves_TakeOut(FULLCHARSYSTEM& record, std::uint8_t container, std::int32_t index,
                                   std::int32_t count) {
    // The gear slot is emptied directly instead of through TakeGearItem, which may refuse and
    // leave the item where it is. World containers are not listed, so a remove command for one
    // takes nothing and is reported as failed.
    switch (container) {
    case charsys::ContGear: {
        CS_BASEITEMDATA* item = record.ItemAt(container, index);
        if (!item) return nullptr;
        record.gear[static_cast<std::size_t>(index)] = nullptr;
        record.UpdateLoad(item, nullptr, true);
        record.NoteQuickSlotChange(index);
        return item;
    }
    case charsys::ContInventory:
        return record.TakeInventoryItem(index, count);
    case charsys::ContTrade:
        return record.TakeTradeItem(index);
    case charsys::ContTradePartner:
        return record.TakeTradePartnerItem(index);
    case charsys::ContVaultKeeper:
        return record.TakeVaultKeeperItem(index, count);
    default:
        return nullptr;
    }
}

// The source half of a move; null when nothing is there to take.
CS_BASEITEMDATA* charmoves_TakeForMove(FULLCHARSYSTEM& record, std::uint8_t container, std::int32_t index,
                                       std::int32_t count) {
    // The caller owns what comes back and has to put it somewhere or delete it. A count of 0 means
    // the whole stack; gear and the two trade lists ignore the count and give up the whole item.
    switch (container) {
    case charsys::ContGear: return record.TakeGearItem(index);
    case charsys::ContInventory: return record.TakeInventoryItem(index, count);
    case charsys::ContWorld: return record.TakeWorldContainerItem(index, count);
    case charsys::ContTrade: return record.TakeTradeItem(index);
    case charsys::ContTradePartner: return record.TakeTradePartnerItem(index);
    case charsys::ContVaultKeeper: return record.TakeVaultKeeperItem(index, count);
    default: return nullptr;
    }
}

// The item-moved notice to the player actor.
void charmoves_NoteMoved(FULLCHARSYSTEM& record, const CS_BASEITEMDATA* item, std::uint8_t source,
                         std::int32_t sourceIndex, std::uint8_t target, std::uint16_t position) {
    // The notice holds a source and a target half of 16 bytes each after the item pointer and a
    // number: the actor at 16 and 32, the container at 24 and 40, the index or position at 26 and
    // 42. The receiver reads by offset, so the layout must not shift. It is sent between taking
    // and putting, while the item is in neither container and the pointer is still held by the
    // move.
    BASEPLAYER* actor = record.GetOwner();
    if (!actor) return;
    std::uint8_t notice[48] = {};
    const std::int32_t ten = 10;
    const auto from = static_cast<std::uint16_t>(sourceIndex);
    std::memcpy(notice, &item, sizeof item);
    std::memcpy(notice + 8, &ten, 4);
    std::memcpy(notice + 16, &actor, sizeof actor);
    notice[24] = source;
    std::memcpy(notice + 26, &from, 2);
    std::memcpy(notice + 32, &actor, sizeof actor);
    notice[40] = target;
    std::memcpy(notice + 42, &position, 2);
    actor->ProcessMessage(charmoves_ItemMoved, sizeof notice, notice);
}

// The target half of a move; the target container is known.
void charmoves_PutForMove(FULLCHARSYSTEM& record, std::uint8_t container, std::uint16_t position,
                          CS_BASEITEMDATA* item) {
    // The item is given away here and the caller must not use it afterwards. The default branch
    // stands for the vault keeper, so an unchecked container id would end up there; callers test
    // IsContainerId first.
    switch (container) {
    case charsys::ContGear: record.PutGearItem(position, item); break;
    // An inventory position packs the column in the low byte and the row in the high byte: 0x0203
    // is column 3, row 2. When the inventory cannot place the item it goes to the world, so it is
    // not lost.
    case charsys::ContInventory:
        if (!record.PutInventoryItem(record.inventoryCount, static_cast<std::uint8_t>(position & 0xFF),
                                     static_cast<std::uint8_t>(position >> 8), item, true))
            record.DropItemToWorld(item);
        break;
    case charsys::ContWorld: record.PutWorldContainerItem(position, item); break;
    case charsys::ContTrade: record.PutTradeItem(position, item); break;
    case charsys::ContTradePartner: record.PutTradePartnerItem(position, item); break;
    default: record.PutVaultKeeperItem(position, item); break;
    }
}
}  // namespace

namespace charmoves {
// Like the other queue helpers here, this does nothing when the record has no command list, so
// callers can pass the list without testing it.
void QueueMove(CS_CMDL* list, std::uint8_t source, std::uint16_t index, std::uint8_t target, std::uint16_t position,
               std::uint8_t flag) {
    if (list) list->AddMoveItem(source, index, target, position, flag);
}

void QueueMoveCount(CS_CMDL* list, std::uint8_t source, std::uint16_t index, std::uint8_t target,
                    std::uint16_t position, std::uint16_t count, std::uint8_t flag) {
    if (list) list->AddMoveItemCnt(source, index, target, position, count, flag);
}

// The count is signed here but travels as 16 unsigned bits, so the -1 that CombineItems passes for
// a whole swap goes out as 65535.
void QueueSwap(CS_CMDL* list, std::uint8_t source, std::uint16_t index, std::uint8_t target, std::uint16_t position,
               std::int16_t count, std::uint8_t flag) {
    if (list) list->AddSwapItemCnt(source, index, target, position, static_cast<std::uint16_t>(count), flag);
}

void QueueGroupSize(CS_CMDL* list, std::uint8_t container, std::uint16_t index, std::uint16_t count) {
    if (list) list->AddSetItemGroupSize(container, index, count);
}

void QueueItemLoad(CS_CMDL* list, std::uint8_t container, std::uint16_t index, std::uint8_t load) {
    if (list) list->AddSetItemLoad(container, index, load);
}

void QueueActiveAmmo(CS_CMDL* list, std::uint8_t container, std::uint16_t index, std::uint8_t position) {
    if (list) list->AddSetActiveAmmoType(container, index, position);
}
}  // namespace charmoves

// The authority's entry point for a move. A true result means that an ordinary move command was
// queued and the move was run; it does not tell whether the target took the item. False does not
// prove that nothing moved, because a request that does not match the record can still move the
// item whole.
bool FULLCHARSYSTEM::MoveItem(std::uint8_t sourceContainer, std::int32_t sourceIndex, std::uint8_t targetContainer,
                              std::uint16_t target, std::int32_t count) {
    if (IsPureClient()) return false;
    if (sourceIndex < 0 || sourceIndex > 0xFFFF || count < 0) return false;
    // Checked before anything is taken: an item taken for an unknown target would be
    // put nowhere.
    if (!charsys::IsContainerId(targetContainer)) {
        LogMessage("@WCharacter System: move to unknown container %u refused", static_cast<unsigned>(targetContainer));
        return false;
    }
    const auto index = static_cast<std::uint16_t>(sourceIndex);
    CS_CMDL* list = commands.get();
    bool passes = false;
    // Gear, inventory and trade places are checked against this record before a move command goes
    // out: the item must exist and its stack must cover the count. World and vault keeper sources
    // pass unchecked, and ExecuteMove simply stops if nothing is there.
    switch (sourceContainer) {
    case charsys::ContWorld:
    case charsys::ContVaultKeeper:
        passes = true;
        break;
    case charsys::ContGear:
    case charsys::ContInventory:
    case charsys::ContTrade:
    case charsys::ContTradePartner: {
        const CS_BASEITEMDATA* item = ItemAt(sourceContainer, sourceIndex);
        passes = item && (count == 0 || item->GetStackCount() >= count);
        break;
    }
    // charmoves_TakeForMove has no case for such a source, so ExecuteMove takes nothing and only
    // the remove command has an effect.
    default:
        if (list) list->AddRemoveItem(sourceContainer, index, 0);
        ExecuteMove(sourceContainer, sourceIndex, targetContainer, target, count);
        return false;
    }
    if (!passes) {
        // The client drops its stale entry; what is here moves all the same, whole, and
        // reaches the client as a new item at the target, so that both records agree.
        CS_BASEITEMDATA* item = charmoves_TakeForMove(*this, sourceContainer, sourceIndex, 0);
        if (!item && ItemAt(sourceContainer, sourceIndex)) return false;  // the slot keeps it here, so there too
        if (list) list->AddRemoveItem(sourceContainer, index, 0);
        if (!item) return false;
        charmoves_NoteMoved(*this, item, sourceContainer, sourceIndex, targetContainer, target);
        // The new item is queued before the put, because afterwards the pointer belongs to the
        // target container or the world.
        if (list) list->AddNewItem(targetContainer, target, item);
        charmoves_PutForMove(*this, targetContainer, target, item);
        return false;
    }
    // The command field has 16 bits, so the count is capped at 65535; without the cap 65536 would
    // arrive as 0, which means the whole stack.
    if (count != 0) {
        charmoves::QueueMoveCount(list, sourceContainer, index, targetContainer, target,
                                  static_cast<std::uint16_t>(std::min(count, 0xFFFF)), moveFlag);
    } else {
        charmoves::QueueMove(list, sourceContainer, index, targetContainer, target, moveFlag);
    }
    ExecuteMove(sourceContainer, sourceIndex, targetContainer, target, count);
    return true;
}

// The part that both sides share: MoveItem runs it after queueing, ApplyMoveCommand when a command
// arrives. It queues no move command itself, and a source that yields nothing ends the move before
// any notice is sent.
void FULLCHARSYSTEM::ExecuteMove(std::uint8_t sourceContainer, std::int32_t sourceIndex,
                                 std::uint8_t targetContainer, std::uint16_t target, std::int32_t count) {
    if (!charsys::IsContainerId(targetContainer)) return;  // nothing is taken for nowhere
    CS_BASEITEMDATA* item = charmoves_TakeForMove(*this, sourceContainer, sourceIndex, count);
    if (!item) return;
    charmoves_NoteMoved(*this, item, sourceContainer, sourceIndex, targetContainer, target);
    charmoves_PutForMove(*this, targetContainer, target, item);
}

void FULLCHARSYSTEM::ApplyMoveCommand(std::uint8_t sourceContainer, std::int32_t sourceIndex,
                                      std::uint8_t targetContainer, std::uint16_t target, std::int32_t count,
                                      std::uint8_t flags) {
    if (logLevel > 2) LogMessage("move item TargetslotID %i", static_cast<int>(target));
    // Only bit 0 of the flags counts. It raises moveFlag for the length of this one move, and the
    // former value is put back afterwards so that later moves are not affected. SwapItem does the
    // same.
    if (!(flags & 1)) {
        ExecuteMove(sourceContainer, sourceIndex, targetContainer, target, count);
        return;
    }
    const std::uint8_t saved = moveFlag;
    moveFlag = 1;
    ExecuteMove(sourceContainer, sourceIndex, targetContainer, target, count);
    moveFlag = saved;
}

// The command depends on what is left. Taking 3 from a stack of 10 tells the client a new size of
// 7; a count of 0, or one of 10 and more, tells it to remove the entry. The stack size has to be
// read before the take, which changes it. The caller owns the returned item.
CS_BASEITEMDATA* FULLCHARSYSTEM::RemoveInventoryItem(std::int32_t index, std::int32_t count) {
    const CS_BASEITEMDATA* item = ItemAt(charsys::ContInventory, index);
    if (!item) return nullptr;
    const std::int32_t stack = item->GetStackCount();
    const auto at = static_cast<std::uint16_t>(index);
    if (count > 0 && count < stack)
        charmoves::QueueGroupSize(commands.get(), charsys::ContInventory, at, static_cast<std::uint16_t>(stack - count));
    else if (commands)
        commands->AddRemoveItem(charsys::ContInventory, at, 0);
    return TakeInventoryItem(index, count);
}

CS_BASEITEMDATA* FULLCHARSYSTEM::RemoveGearItem(std::int32_t slot) {
    if (ItemAt(charsys::ContGear, slot) && commands)
        commands->AddRemoveItem(charsys::ContGear, static_cast<std::uint16_t>(slot), 0);
    return TakeGearItem(slot);
}

// With an item this fills the slot, and with null it clears the slot and returns the worn item to
// the inventory. The item passes to this method in either outcome, so the caller must not delete
// it, even after a false result. Clearing an empty slot gives false.
bool FULLCHARSYSTEM::EquipItem(std::int32_t slot, CS_BASEITEMDATA* item) {
    if (slot < 0 || slot >= charsys::GearSlotCount) {
        // No slot: the item goes back to the inventory here and on the client.
        if (item && commands) commands->AddNewItem(charsys::ContInventory, charsys::Unplaced, item);
        HandBackItem(item);
        return false;
    }
    const auto at = static_cast<std::uint16_t>(slot);
    if (item) {
        if (commands) commands->AddNewItem(charsys::ContGear, at, item);
        return PutGearItem(slot, item);
    }
    CS_BASEITEMDATA* former = gear[static_cast<std::size_t>(slot)];
    if (!former) return false;
    // The client's remove deletes its copy; the item handed back here reaches it as a
    // new inventory item.
    if (commands) {
        commands->AddRemoveItem(charsys::ContGear, at, 0);
        commands->AddNewItem(charsys::ContInventory, charsys::Unplaced, former);
    }
    // The slot is emptied before the item is handed back, so the item is never held by two places
    // at once.
    gear[static_cast<std::size_t>(slot)] = nullptr;
    UpdateLoad(former, nullptr, false);
    NoteQuickSlotChange(slot);
    HandBackItem(former);
    return true;
}

// One method for both directions: with an item it stores, without one it takes. List code 1 is the
// trade list, 2 the partner's list and 3 the inventory. An item handed in is consumed on each
// path, whether stored, handed back, dropped or deleted, and the result is then null, so null says
// nothing about success. Only a take returns an item, which the caller then owns.
CS_BASEITEMDATA* FULLCHARSYSTEM::TransferItem(std::int32_t listCode, std::uint16_t indexOrPosition,
                                              CS_BASEITEMDATA* item, std::int32_t count) {
    if (IsPureClient()) {
        // The server owns the move and its commands bring the result; a local copy
        // handed in here would only put this record out of step with the server's.
        if (item) {
            LogMessage("@WCharacter System: transfer of item %u on a client refused", static_cast<unsigned>(item->GetType()));
            delete item;
        }
        return nullptr;
    }
    if (listCode == 1 || listCode == 2) {
        const std::uint8_t container = listCode == 1 ? charsys::ContTrade : charsys::ContTradePartner;
        if (item) {
            const std::int32_t used = listCode == 1 ? tradeCount : tradePartnerCount;
            // A full list is caught before the command is queued, so the client hears of no trade
            // entry that does not exist here.
            if (used >= charsys::TradeListEntries) {
                HandBackItem(item);
                return nullptr;
            }
            if (commands) commands->AddNewItem(container, indexOrPosition, item);
            if (listCode == 1) PutTradeItem(indexOrPosition, item);
            else PutTradePartnerItem(indexOrPosition, item);
            return nullptr;
        }
        if (!ItemAt(container, indexOrPosition)) return nullptr;
        if (commands) commands->AddRemoveItem(container, indexOrPosition, 0);
        return listCode == 1 ? TakeTradeItem(indexOrPosition) : TakeTradePartnerItem(indexOrPosition);
    }
    if (listCode != 3) {
        HandBackItem(item);
        return nullptr;
    }
    if (item) {
        const auto column = static_cast<std::uint8_t>(indexOrPosition & 0xFF);
        const auto row = static_cast<std::uint8_t>(indexOrPosition >> 8);
        if (logLevel > 2) LogMessage("move TargetslotID %i X:%i Y:%i", indexOrPosition, column, row);
        // The limit is tested before the command is queued, one entry short of the maximum. An
        // item that does not fit goes to the world and the client gets no inventory entry for it.
        if (static_cast<std::int32_t>(inventory.size()) >= charsys::MaxInventoryEntries - 1) {
            DropItemToWorld(item);
            return nullptr;
        }
        if (commands) commands->AddItem(charsys::ContInventory, indexOrPosition, item, inventoryCount);
        if (!PutInventoryItem(inventoryCount, column, row, item, true)) DropItemToWorld(item);
        return nullptr;
    }
    return RemoveInventoryItem(indexOrPosition, count);
}

void FULLCHARSYSTEM::SwapItem(std::uint8_t sourceContainer, std::int32_t sourceIndex, std::uint8_t targetContainer,
                              std::int32_t targetIndex, std::int32_t count, std::uint8_t flags) {
    if (logLevel > 2) LogMessage("swap item TargetslotID %i", static_cast<int>(targetIndex));
    if (!(flags & 1)) {
        SwapGearItems(sourceContainer, sourceIndex, targetContainer, targetIndex, count);
        return;
    }
    const std::uint8_t saved = moveFlag;
    moveFlag = 1;
    SwapGearItems(sourceContainer, sourceIndex, targetContainer, targetIndex, count);
    moveFlag = saved;
}

// Both items are taken before either is put, so each place is free when the other item arrives. An
// empty source ends the swap with nothing changed, and an empty target turns it into a plain move.
// A negative count becomes 0, meaning whole stacks.
void FULLCHARSYSTEM::SwapGearItems(std::uint8_t sourceContainer, std::int32_t sourceIndex,
                                   std::uint8_t targetContainer, std::int32_t targetIndex, std::int32_t count) {
    // An unknown target would take the source item nowhere.
    if (!charsys::IsContainerId(sourceContainer) || !charsys::IsContainerId(targetContainer)) return;
    if (count < 0) count = 0;
    CS_BASEITEMDATA* source = charmoves_TakeForMove(*this, sourceContainer, sourceIndex, count);
    if (!source) return;
    CS_BASEITEMDATA* target = charmoves_TakeForMove(*this, targetContainer, targetIndex, count);
    if (target)
        charmoves_PutForMove(*this, sourceContainer, static_cast<std::uint16_t>(sourceIndex), target);
    charmoves_PutForMove(*this, targetContainer, static_cast<std::uint16_t>(targetIndex), source);
}

// Dropping one item on another has four outcomes, tried in this order: ammunition loads a weapon,
// a type 12 or 16 source starts a build, a gear item dropped on the inventory moves there, and two
// gear items swap. Only gear and inventory places take part.
void FULLCHARSYSTEM::CombineItems(std::uint8_t sourceContainer, std::int32_t sourceIndex,
                                  std::uint8_t targetContainer, std::int32_t targetIndex) {
    // Worn implants and armour cannot be combined, nor can anything on the work slots while a
    // build is running. Null from here ends the whole request.
    const auto party = [this](std::uint8_t container, std::int32_t index) -> CS_BASEITEMDATA* {
        if (container == charsys::ContGear) {
            if (index >= charsys::ImplantFirst && index <= charsys::ArmourLast) return nullptr;
            if (buildType != 0 && index >= charsys::WorkSlotFirst && index <= charsys::WorkSlotLast) return nullptr;
            return ItemAt(container, index);
        }
        if (container == charsys::ContInventory) return ItemAt(container, index);
        return nullptr;
    };
    CS_BASEITEMDATA* source = party(sourceContainer, sourceIndex);
    CS_BASEITEMDATA* target = party(targetContainer, targetIndex);
    if (!source || !target || source == target) return;
    // Leaves a single item in the place and moves the remainder to a new inventory entry: a stack
    // of 5 becomes 1 in place and 4 elsewhere. The pointer passed in stays valid and now stands
    // for the single item. Only when the inventory refuses the rest does it leave the character,
    // and then its load comes off before it is dropped.
    const auto splitToOne = [this](CS_BASEITEMDATA* item, std::uint8_t container, std::int32_t index) {
        if (item->GetStackCount() <= 1) return;
        // The rest stays with the character, so the load does not change.
        CS_BASEITEMDATA* rest = item->SplitStack(item->GetStackCount() - 1);
        if (!rest) return;
        // The client splits the same way: one stays in the place, the rest is a new entry.
        charmoves::QueueGroupSize(commands.get(), container, static_cast<std::uint16_t>(index), 1);
        if (commands) commands->AddItem(charsys::ContInventory, charsys::Unplaced, rest, inventoryCount);
        if (!PutInventoryItem(inventoryCount, 255, 255, rest, false)) {
            UpdateLoad(rest, nullptr, false);
            DropItemToWorld(rest);
        }
    };
    splitToOne(source, sourceContainer, sourceIndex);
    const Def::Item* sourceDef = FindItemDef(source->GetType());
    const Def::Item* targetDef = FindItemDef(target->GetType());
    if (!sourceDef || !targetDef) return;
    const auto sourceType = static_cast<std::int32_t>(sourceDef->Type);
    const auto targetType = static_cast<std::int32_t>(targetDef->Type);
    if (sourceType == 2 && targetType == 1) {
        const Def::Weapon* weapon = FindWeaponDef(targetDef->Value1);
        if (!weapon) return;
        // At most 8 kinds count because the weapon's record keeps the usable ones as bits of a
        // single byte.
        const auto listed = std::min<std::size_t>(weapon->AmmoIds.size(), 8);
        std::size_t i = 0;
        while (i < listed && weapon->AmmoIds[i] != sourceDef->Value1) ++i;
        if (i >= listed) return;
        // The weapon record is {kind, 4, active ammunition index, mask of usable kinds}.
        // Ammunition at index 2 of the weapon's list needs bit 0x04 in the mask, otherwise nothing
        // is loaded.
        const std::uint8_t* entry = target->FindSpecial(charmoves_KindWeapon);
        if (!entry || entry[1] != 4 || !(entry[3] & (1u << i))) return;
        splitToOne(target, targetContainer, targetIndex);
        const std::int32_t m = source->GetLoad();
        std::int32_t o = target->GetLoad();
        const std::int32_t c = entry[2];
        // A load is stored in one byte, so the clip size is held to 0-255 before it is used as a
        // limit.
        const std::int32_t clip = std::clamp(weapon->ClipSize, 0, 255);
        const auto at = static_cast<std::uint16_t>(targetIndex);
        // Same ammunition as already loaded, so the rounds add up. If the clip is full nothing
        // changes here, but the current load is sent again so that the client shows this record's
        // value.
        if (static_cast<std::int32_t>(i) == c) {
            if (o >= clip) {
                charmoves::QueueItemLoad(commands.get(), targetContainer, at, static_cast<std::uint8_t>(o));
                return;
            }
        } else {
            // An index of 255, or one beyond the listed kinds, names no loaded ammunition, and an
            // empty weapon has nothing to give back.
            if (o != 0 && c != 255 && c < static_cast<std::int32_t>(listed)) {
                // The loaded rounds come back as an item of their own kind.
                const std::int32_t oldKind = weapon->AmmoIds[static_cast<std::size_t>(c)];
                std::uint16_t ammoType = 0;
                // The weapon stores only the index of its ammunition, so the item type has to be
                // searched for: the lowest item id of type 2 whose Value1 is that ammunition. The
                // new item receives the old rounds as its load.
                for (std::int32_t id = 1; id <= 0xFFFF && !ammoType; ++id) {
                    const Def::Item* def = FindItemDef(id);
                    if (def && static_cast<std::int32_t>(def->Type) == 2 && def->Value1 == oldKind)
                        ammoType = static_cast<std::uint16_t>(id);
                }
                if (ammoType) {
                    CS_BASEITEMDATA* returned =
                        CS_BASEITEMDATA::CreateNewItem(context, ammoType, static_cast<float>(o), 64.0f, 0);
                    if (returned) {
                        AddInventoryItem(returned, charsys::Unplaced);
                    }
                }
            }
            // The four bytes are copied before SetSpecial, because the entry pointer refers to the
            // record being replaced. Kind, length and mask stay as they were; only the active
            // index changes. The load then counts as 0, since the former rounds are of another
            // kind and must not be added to the new ones.
            std::uint8_t changed[4] = {entry[0], entry[1], static_cast<std::uint8_t>(i), entry[3]};
            target->SetSpecial(charmoves_KindWeapon, changed);
            charmoves::QueueActiveAmmo(commands.get(), targetContainer, at, static_cast<std::uint8_t>(i));
            o = 0;
        }
        // With 30 rounds in the source, 10 in the weapon and a clip of 32, the weapon ends at 32
        // and the source keeps 8. With 10 and 5 the weapon gets 15 and the source 0, which removes
        // the ammunition item.
        std::int32_t ammoLeft = 0;
        std::int32_t weaponLoad = m + o;
        if (m + o > clip) {
            ammoLeft = m + o - clip;
            weaponLoad = clip;
        }
        // The weapon is set first. Setting the source to 0 can take an entry out of the inventory,
        // which may shift the index of a weapon lying there.
        charmoves_SetItemLoad(*this, targetContainer, targetIndex, static_cast<std::uint8_t>(weaponLoad));
        charmoves_SetItemLoad(*this, sourceContainer, sourceIndex, static_cast<std::uint8_t>(ammoLeft));
        // Tells the actor on this side about the new load. A client's actor gets the same message
        // from ApplyItemLoadCommand.
        if (targetContainer == charsys::ContGear && targetIndex == activeSlot && owner) {
            std::int32_t loadNow = weaponLoad;
            owner->ProcessMessage(charmoves_ActiveLoad, sizeof loadNow, &loadNow);
        }
        return;
    }
    // A new build is refused with a text while another is running. On a pure client the moves
    // below are refused and no build starts, so only the authority gets anywhere in this branch.
    if (sourceType == 12 || sourceType == 16) {
        if (buildType != 0) {
            ShowCharText(26, 6, nullptr, 0);
            return;
        }
        // The build starts on the first work slot once both are there.
        MoveItem(charsys::ContGear, charsys::WorkSlotFirst, charsys::ContInventory, charsys::Unplaced, 0);
        MoveItem(charsys::ContGear, charsys::WorkSlotFirst + 1, charsys::ContInventory, charsys::Unplaced, 0);
        // The first move may have shifted an inventory source; find both again.
        std::int32_t s = sourceIndex, t = targetIndex;
        if (sourceContainer == charsys::ContInventory) {
            for (std::int32_t i = 0; i < inventoryCount; ++i)
                if (inventory[static_cast<std::size_t>(i)].item == source) s = i;
        }
        if (targetContainer == charsys::ContInventory) {
            for (std::int32_t i = 0; i < inventoryCount; ++i)
                if (inventory[static_cast<std::size_t>(i)].item == target) t = i;
        }
        MoveItem(sourceContainer, s, charsys::ContGear, charsys::WorkSlotFirst, 1);
        MoveItem(targetContainer, t, charsys::ContGear, charsys::WorkSlotFirst + 1, 1);
        if (!IsPureClient()) StartBuildAndTell(charsys::WorkSlotFirst);
        return;
    }
    // What is left is neither loading nor building. Since only gear and inventory got this far,
    // both places are gear slots once these two tests are behind, and the swap below deals with
    // slots alone.
    if (sourceContainer == charsys::ContInventory) return;
    if (targetContainer == charsys::ContInventory) {
        MoveItem(sourceContainer, sourceIndex, charsys::ContInventory, static_cast<std::uint16_t>(targetIndex), 0);
        return;
    }
    if (IsPureClient()) return;
    charmoves::QueueSwap(commands.get(), sourceContainer, static_cast<std::uint16_t>(sourceIndex), targetContainer,
                         static_cast<std::uint16_t>(targetIndex), -1, moveFlag);
    SwapGearItems(sourceContainer, sourceIndex, targetContainer, targetIndex, -1);
}

// World containers and the trade lists know no combining, so a request that touches one of them
// becomes a whole-stack move. Anything else goes to CombineItems, which ignores the vault keeper
// because it accepts only gear and inventory.
void FULLCHARSYSTEM::HandleCombineRequest(std::uint8_t sourceContainer, std::int32_t sourceIndex,
                                          std::uint8_t targetContainer, std::int32_t targetIndex) {
    if (IsPureClient()) return;
    const auto moves = [](std::uint8_t c) {
        return c == charsys::ContWorld || c == charsys::ContTrade || c == charsys::ContTradePartner;
    };
    if (moves(sourceContainer) || moves(targetContainer)) {
        MoveItem(sourceContainer, sourceIndex, targetContainer, static_cast<std::uint16_t>(targetIndex & 0xFFFF), 0);
        return;
    }
    CombineItems(sourceContainer, sourceIndex, targetContainer, targetIndex);
}

// Changes only this record and queues no command. The slot is emptied before the implant or armour
// effects are refreshed, so that the refresh finds the item gone, and the item is deleted last
// because UpdateLoad still reads it.
void FULLCHARSYSTEM::DeleteGearItem(std::uint8_t container, std::int32_t slot) {
    if (container != charsys::ContGear) return;
    CS_BASEITEMDATA* item = ItemAt(container, slot);
    if (!item) return;
    UpdateLoad(item, nullptr, false);
    gear[static_cast<std::size_t>(slot)] = nullptr;
    if (slot >= charsys::ImplantFirst && slot <= charsys::ImplantLast) RefreshImplantEffect(slot);
    if (slot >= charsys::ArmourFirst && slot <= charsys::ArmourLast) RefreshArmourEffect(slot);
    NoteQuickSlotChange(slot);
    delete item;
}

// Removes each item tagged with the mission, from the inventory and from all gear slots, and tells
// the client about each one. Stacks go whole.
void FULLCHARSYSTEM::DeleteMissionItems(std::uint32_t missionId) {
    if (IsPureClient()) return;
    for (std::int32_t i = 0; i < inventoryCount && static_cast<std::size_t>(i) < inventory.size(); ++i) {
        CS_INVENTRY& entry = inventory[static_cast<std::size_t>(i)];
        if (!charmoves_TaggedWith(entry.item, missionId)) continue;
        if (commands) commands->AddRemoveItem(charsys::ContInventory, static_cast<std::uint16_t>(i), 0);
        UpdateLoad(entry.item, nullptr, true);
        delete entry.item;
        // The entry is blanked rather than erased, so the following entries keep their indices
        // while the loop runs. Code that walks the inventory has to expect entries without an
        // item.
        entry = CS_INVENTRY{};
    }
    for (std::int32_t slot = 0; slot < charsys::GearSlotCount; ++slot) {
        CS_BASEITEMDATA*& item = gear[static_cast<std::size_t>(slot)];
        if (!charmoves_TaggedWith(item, missionId)) continue;
        if (commands) commands->AddDeleteItem(charsys::ContGear, static_cast<std::uint16_t>(slot));
        UpdateLoad(item, nullptr, true);
        delete item;
        item = nullptr;
        gearBlocked[static_cast<std::size_t>(slot)] = 0;
        NoteQuickSlotChange(slot);
        // What is no longer worn gives nothing (the client's delete takes it back too).
        if (slot >= charsys::ImplantFirst && slot <= charsys::ImplantLast) RefreshImplantEffect(slot);
        if (slot >= charsys::ArmourFirst && slot <= charsys::ArmourLast) RefreshArmourEffect(slot);
    }
}

// Takes the first item of this type with this mission tag, looking through the inventory before
// the gear. A pure client only looks: the item stays in its record, which still owns it. On the
// authority an inventory item passes to the caller, or is deleted when no out pointer is given.
bool FULLCHARSYSTEM::TakeTaggedItem(std::uint16_t typeId, std::uint32_t missionId, CS_BASEITEMDATA** out) {
    if (out) *out = nullptr;
    const auto fits = [&](const CS_BASEITEMDATA* item) {
        return item && item->GetType() == typeId && charmoves_TaggedWith(item, missionId);
    };
    for (std::int32_t i = 0; i < inventoryCount && static_cast<std::size_t>(i) < inventory.size(); ++i) {
        CS_INVENTRY& entry = inventory[static_cast<std::size_t>(i)];
        if (!fits(entry.item)) continue;
        if (IsPureClient()) {
            if (out) *out = entry.item;
            return true;
        }
        if (commands) commands->AddRemoveItem(charsys::ContInventory, static_cast<std::uint16_t>(i), 0);
        UpdateLoad(entry.item, nullptr, true);
        CS_BASEITEMDATA* item = entry.item;
        entry = CS_INVENTRY{};
        if (out) *out = item;
        else delete item;
        return true;
    }
    for (std::int32_t slot = 0; slot <= charsys::WorkSlotLast; ++slot) {
        if (slot == 10 || slot == 11) continue;
        CS_BASEITEMDATA*& item = gear[static_cast<std::size_t>(slot)];
        if (!fits(item)) continue;
        if (IsPureClient()) {
            if (out) *out = item;
            return true;
        }
        if (commands) commands->AddDeleteItem(charsys::ContGear, static_cast<std::uint16_t>(slot));
        UpdateLoad(item, nullptr, true);
        // A gear item is destroyed and not handed out, so on the authority a true result can come
        // with a null out. Callers must go by the return value.
        delete item;
        item = nullptr;
        gearBlocked[static_cast<std::size_t>(slot)] = 0;
        NoteQuickSlotChange(slot);
        return true;
    }
    return false;
}

// On entry *item may hold an earlier find, and the search goes on behind it, so repeated calls can
// walk through the matches. A pointer that is no longer in the record starts the search from the
// beginning. A filter shorter than its own two header bytes is refused.
bool FULLCHARSYSTEM::TakeMatchingItem(std::uint16_t typeId, const std::uint8_t* filter, CS_BASEITEMDATA** item) {
    if (filter && filter[1] < 2) return false;
    // One search space: the inventory entries, then the quick-access slots.
    const std::int32_t entries = std::min<std::int32_t>(inventoryCount, static_cast<std::int32_t>(inventory.size()));
    // Places below the entry count are inventory entries and the rest are gear slots from 0 up.
    // With 10 entries, place 9 is the last entry and place 12 is gear slot 2.
    const std::int32_t total = entries + charsys::QuickAccessLast + 1;
    const auto at = [&](std::int32_t place) -> CS_BASEITEMDATA* {
        return place < entries ? inventory[static_cast<std::size_t>(place)].item
                               : gear[static_cast<std::size_t>(place - entries)];
    };
    std::int32_t start = 0;
    if (item && *item) {
        for (std::int32_t place = 0; place < total; ++place)
            if (at(place) == *item) {
                start = place + 1;
                break;
            }
    }
    for (std::int32_t place = start; place < total; ++place) {
        CS_BASEITEMDATA* found = at(place);
        if (!charmoves_Matches(found, typeId, filter)) continue;
        // Only a dedicated server really takes the match, one piece of an inventory stack or the
        // whole gear item, and the caller then owns it. Elsewhere the pointer still belongs to the
        // record and must not be deleted.
        const bool dedicated = context && context->isServer && !context->isClient;
        if (dedicated) {
            found = place < entries ? RemoveInventoryItem(place, 1) : RemoveGearItem(place - entries);
        }
        if (item) *item = found;
        return true;
    }
    return false;
}

// Moves one piece of the first inventory item of this type to the first free work slot. Here 0
// means that nothing was found, both during the search and as the result, and both the item and a
// free slot must be there before anything moves.
std::int32_t FULLCHARSYSTEM::FetchItemToWorkSlot(std::uint16_t typeId) {
    std::int32_t entry = -1;
    for (std::int32_t i = 0; i < inventoryCount && entry < 0; ++i) {
        const CS_BASEITEMDATA* item = inventory[static_cast<std::size_t>(i)].item;
        if (item && item->GetType() == typeId) entry = i;
    }
    std::int32_t slot = 0;
    for (std::int32_t s = charsys::WorkSlotFirst; s <= charsys::WorkSlotLast && !slot; ++s)
        if (!gear[static_cast<std::size_t>(s)]) slot = s;
    if (entry < 0 || !slot) return 0;
    MoveItem(charsys::ContInventory, entry, charsys::ContGear, static_cast<std::uint16_t>(slot), 1);
    return slot;
}

// Searches by definition type instead of item id. An item of that kind already on a work slot is
// used where it lies, so repeated calls do not fetch a second one. Empty places yield -1 and match
// no real kind.
std::int32_t FULLCHARSYSTEM::FetchKindToWorkSlot(std::int32_t kind) {
    for (std::int32_t s = charsys::WorkSlotFirst; s <= charsys::WorkSlotLast; ++s)
        if (charmoves_TypeOf(gear[static_cast<std::size_t>(s)]) == kind) return s;
    std::int32_t entry = -1;
    for (std::int32_t i = 0; i < inventoryCount && entry < 0; ++i)
        if (charmoves_TypeOf(inventory[static_cast<std::size_t>(i)].item) == kind) entry = i;
    std::int32_t slot = 0;
    for (std::int32_t s = charsys::WorkSlotFirst; s <= charsys::WorkSlotLast && !slot; ++s)
        if (!gear[static_cast<std::size_t>(s)]) slot = s;
    if (entry < 0 || !slot) return 0;
    MoveItem(charsys::ContInventory, entry, charsys::ContGear, static_cast<std::uint16_t>(slot), 1);
    return slot;
}

// keep has one byte for each of the 13 work slots, counted from the first: a nonzero keep[2]
// leaves the third slot alone. A null keep clears them all.
void FULLCHARSYSTEM::ReturnWorkSlotItems(const std::uint8_t keep[13]) {
    for (std::int32_t i = 0; i < 13; ++i) {
        if (keep && keep[i]) continue;
        const std::int32_t slot = charsys::WorkSlotFirst + i;
        if (gear[static_cast<std::size_t>(slot)])
            MoveItem(charsys::ContGear, slot, charsys::ContInventory, charsys::Unplaced, 0);
    }
}

// The client's half of a remove: its copy is destroyed. If the item lives on elsewhere, the
// authority has to send it again as a new item, as EquipItem does. False means that the place was
// empty or the container cannot be removed from.
bool FULLCHARSYSTEM::ApplyRemoveItemCommand(std::uint8_t container, std::uint16_t position, std::uint16_t count) {
    CS_BASEITEMDATA* item = charmoves_TakeOut(*this, container, position, count);
    delete item;
    return item != nullptr;
}

bool FULLCHARSYSTEM::ApplyGroupSizeCommand(std::uint8_t container, std::uint16_t position, std::uint16_t size) {
    CONSOLE* sink = context ? context->console : nullptr;
    if (container == charsys::ContGear) {
        if (sink) sink->Printf("Item Slot GroupSize set.");
        LogMessage("Item Slot GroupSize set.");
    } else if (container == charsys::ContInventory || container == charsys::ContVaultKeeper) {
        if (sink) sink->Printf("Set size %i %i", static_cast<int>(position), static_cast<int>(size));
    } else {
        return false;
    }
    CS_BASEITEMDATA* item = ItemAt(container, position);
    // A size of 0 is refused, since taking an item away is the remove command's task.
    if (!item || size == 0) return false;
    // The authority splits quick-slot stacks too (rank tokens) and tells the size, so
    // the slot follows; stored items weigh nothing on the character.
    const bool carried = container != charsys::ContVaultKeeper;
    // The item comes off the load with its old size and goes back on with the new one. Changing
    // the size first would take off a different amount than was once added.
    if (carried) UpdateLoad(item, nullptr, false);
    item->SetStackCount(size);
    if (carried) UpdateLoad(nullptr, item, true);
    return true;
}

void FULLCHARSYSTEM::ApplyItemLoad(std::uint8_t container, std::int32_t index, std::uint8_t load) {
    charmoves_ApplyItemLoad(*this, container, index, load);
}

void FULLCHARSYSTEM::ApplyItemLoadCommand(std::uint8_t container, std::uint16_t position, std::uint8_t load) {
    // The actor is told before the load is applied, because the comparison needs the old value and
    // an unchanged load should send nothing. A load of 0 is left out here; it takes the item out
    // of the slot instead.
    if (container == charsys::ContGear && load != 0 && position == activeSlot) {
        const CS_BASEITEMDATA* item = ItemAt(container, position);
        if (item && item->GetLoad() != load && owner) {
            std::int32_t shown = load;
            owner->ProcessMessage(charmoves_ActiveLoad, sizeof shown, &shown);
        }
    }
    charmoves_ApplyItemLoad(*this, container, position, load);
}

bool FULLCHARSYSTEM::ApplyActiveAmmoCommand(std::uint8_t container, std::uint16_t position, std::uint8_t ammoType) {
    if (logLevel > 2) LogMessage("Set ammo type %i", static_cast<int>(ammoType));
    if (container != charsys::ContGear && container != charsys::ContInventory) return false;
    CS_BASEITEMDATA* item = ItemAt(container, position);
    if (!item) return false;
    // Rewrites only the active ammunition index and keeps the mask of usable kinds. An item
    // without a 4-byte weapon record is left as it is and the command reports false.
    const auto setRecord = [item, ammoType]() {
        const std::uint8_t* entry = item->FindSpecial(charmoves_KindWeapon);
        if (!entry || entry[1] != 4) return false;
        const std::uint8_t changed[4] = {entry[0], entry[1], ammoType, entry[3]};
        item->SetSpecial(charmoves_KindWeapon, changed);
        return true;
    };
    // The active slot also has its ammunition kept in activeAmmoType. Both that field and the
    // item's record are set before ReevaluateWeapon, so that it works with the new kind. The
    // closing setRecord writes the same value again and supplies the result.
    if (container == charsys::ContGear && position == activeSlot && ammoType != activeAmmoType) {
        activeAmmoType = ammoType;
        setRecord();
        ReevaluateWeapon();
    }
    return setRecord();
}
