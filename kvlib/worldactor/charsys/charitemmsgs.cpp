// The character's local messages about items: the equipment slots and the item in hand
// (with each shot's ammunition, stamina, psi and wear), the inventory, the trade lists,
// the 40-slot storage, moves and combines, item checks, the developer grants and the
// trade negotiation. Every block is read and written through the view of its layout.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "definitions/definitions.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldmgr.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/charmessages.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/csrandom.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/itemproperty.h"
#include "worldactor/player/baseplayer.h"

namespace charitemmsgs {

// The block layouts. Offsets are the message's; pointers sit at their 8-byte offsets.
struct SLOTITEM {  // 20, 21
    std::uint16_t id;
    std::uint8_t pad0[2];
    std::int32_t slot;
    CS_BASEITEMDATA* item;
    // GetSlot fills this with the slot number again when the slot holds an item and with 0 when it
    // is empty. A 0 here therefore does not tell slot 0 from an empty slot; the item pointer does.
    std::uint8_t slotByte;
    std::uint8_t pad1[7];
};
struct VALUE {  // 24, 25, 53, 57, 61, 156, 155
    std::uint16_t id;
    std::uint8_t pad0[2];
    std::int32_t value;
};
struct WEAPONUSE {  // 26
    std::uint16_t id;
    std::uint8_t pad0[2];
    // A count above zero takes rounds from the weapon's load; zero or less sends the shot on to
    // the wear roll instead.
    std::int32_t rounds;
    float psiCost;
    float staminaCost;
    // Out: starts at 1 and is cleared when a pool cannot pay, so the sender must read this and not
    // the handler's result, which is true either way.
    std::uint8_t allowed;
    std::uint8_t pad1[3];
};
struct ITEMREF {  // 148, 196, 108
    std::uint16_t id;
    std::uint8_t pad0[6];
    CS_BASEITEMDATA* item;
};
struct HANDLING {  // 141
    std::uint16_t id;
    std::uint8_t pad0[6];
    CS_BASEITEMDATA* item;
    // GetWeaponStats fills a buffer of eight floats, of which the first seven come back here.
    float record[7];  // in, without an item: record[0] is the handling kind
};
struct TOOLLEVEL {  // 205
    std::uint16_t id;
    // Out: the tool's tech level, or 0xFFFF when no work slot holds a tool, or 0xFFFE in the
    // station build, where the slots are not looked at.
    std::uint16_t techLevel;
    std::int32_t type;
};
struct INVENTRYENTRY {  // 50, 52, 54, 58
    std::uint16_t id;
    std::uint8_t pad0[2];
    std::int32_t position;
    std::uint8_t x;
    std::uint8_t y;
    std::uint8_t pad1[6];
    CS_BASEITEMDATA* item;
};
struct INVENTRYPLACE {  // 51
    std::uint16_t id;
    std::uint8_t pad0[2];
    std::uint16_t position;
    std::uint8_t pad1[2];
    std::uint8_t x;
    std::uint8_t y;
    std::uint8_t pad2[14];
};
struct FINDTYPE {  // 181
    std::uint16_t id;
    std::uint8_t pad0[2];
    std::int32_t type;
    std::uint8_t found;
    std::uint8_t pad1;
    std::uint16_t index;
    std::uint16_t container;
    std::uint8_t pad2[2];
};
struct SUMMARIES {  // 192
    std::uint16_t id;
    std::uint8_t pad0[2];
    // In: where the first summary goes in output. Out: the position after the last one, counted
    // even for summaries that did not fit.
    std::int32_t offset;
    std::int32_t capacity;
    std::uint8_t pad1[4];
    std::uint8_t* output;
};
struct STORAGE {  // 184
    std::uint16_t id;
    std::uint16_t slot;
    std::uint8_t pad0[4];
    CS_BASEITEMDATA* item;
    // How many to take out of the slot; 0, or a count that reaches the stack, takes it whole. Not
    // read when an item is put in.
    std::uint16_t count;
    std::uint8_t pad1[6];
};
struct CONTAINERSIZE {  // 185
    std::uint16_t id;
    std::uint8_t container;
    std::uint8_t pad0;
    std::uint16_t size;
    std::uint8_t pad1[2];
};
struct STORAGEQUERY {  // 186
    std::uint16_t id;
    std::uint8_t container;
    std::uint8_t pad0;
    std::uint16_t slot;
    std::uint8_t pad1[2];
    CS_BASEITEMDATA* item;
};
struct SLOTREF {  // 128, 129, 210
    std::uint16_t id;
    std::uint16_t slot;
    std::uint8_t pad0[4];
    CS_BASEITEMDATA* item;
};
struct COMBINE {  // 121
    std::uint16_t id;
    std::uint8_t source;
    std::uint8_t pad0;
    std::uint16_t sourceIndex;
    std::uint8_t target;
    std::uint8_t pad1;
    std::uint16_t targetIndex;
    // Set to 1 in every case, also when the source place was refused: it says the request was
    // handled, not that the items combined.
    std::uint8_t done;
    std::uint8_t pad2;
};
struct MOVE {  // 163
    std::uint16_t id;
    std::uint8_t source;
    std::uint8_t pad0;
    std::uint16_t sourceIndex;
    std::uint8_t target;
    std::uint8_t pad1;
    std::uint16_t targetIndex;
    std::uint16_t count;
};
struct PLACETRADE {  // 165
    std::uint16_t id;
    // Values 1 to 3 are carried out; with any other the block comes back with the given item still
    // in it.
    std::uint8_t kind;
    std::uint8_t pad0;
    std::uint16_t index;
    std::uint16_t count;
    CS_BASEITEMDATA* item;
    CS_BASEITEMDATA* taken;
};
struct WORLDCONTAINER {  // 166
    std::uint16_t id;
    std::uint16_t index;
    std::uint16_t count;
    std::uint8_t pad0[2];
    CS_BASEITEMDATA* item;
    CS_BASEITEMDATA* taken;
};
struct TAKEOFTYPE {  // 135
    std::uint16_t id;
    std::uint8_t pad0[2];
    std::int32_t type;
    const std::uint8_t* filter;
    CS_BASEITEMDATA* item;
};
struct TAKEWITHVALUE {  // 136
    std::uint16_t id;
    std::uint8_t pad0[2];
    std::int32_t type;
    std::int32_t value;
    std::uint8_t pad1[4];
    CS_BASEITEMDATA* item;
};
struct DEATHDROP {  // 146
    std::uint16_t id;
    std::uint8_t pad0[6];
    CS_BASEITEMDATA* container;
    std::uint16_t count;
    std::uint8_t pad1[2];
    std::uint16_t kind;
    std::uint8_t pad2[2];
};
struct ITEMTYPE {  // 162, 187
    std::uint16_t id;
    std::uint8_t pad0[6];
    std::uint16_t type;
    std::uint8_t pad1[6];
};
struct PROFESSIONRECORD {  // 213: the record replaces the id from +4
    std::uint16_t id;
    std::uint8_t pad0[2];
    std::int32_t recordId;
    std::uint8_t allowed;
    std::uint8_t pad1[3];
    std::uint32_t threshold;
    std::int32_t level;
};
struct SEED {  // 112
    // Unlike in the other blocks no message id comes first: the seed itself sits at offset 0.
    std::int32_t seed;
};
struct TRADESTATE {  // 157, 158
    std::uint16_t id;
    std::uint8_t kind;
    std::uint8_t pad0;
    std::int32_t value;
};

// The views copy raw bytes between the sender's block and these structs, so every field must sit
// where the sender puts it. A changed field, padding or pointer size stops the build here; with
// 4-byte pointers, for example, SLOTITEM would no longer be 24 bytes long.
static_assert(sizeof(SLOTITEM) == 24 && offsetof(SLOTITEM, slot) == 4 && offsetof(SLOTITEM, item) == 8 &&
              offsetof(SLOTITEM, slotByte) == 16);
static_assert(sizeof(VALUE) == 8 && offsetof(VALUE, value) == 4);
static_assert(sizeof(WEAPONUSE) == 20 && offsetof(WEAPONUSE, rounds) == 4 && offsetof(WEAPONUSE, psiCost) == 8 &&
              offsetof(WEAPONUSE, staminaCost) == 12 && offsetof(WEAPONUSE, allowed) == 16);
static_assert(sizeof(ITEMREF) == 16 && offsetof(ITEMREF, item) == 8);
static_assert(sizeof(HANDLING) == 48 && offsetof(HANDLING, item) == 8 && offsetof(HANDLING, record) == 16);
static_assert(sizeof(TOOLLEVEL) == 8 && offsetof(TOOLLEVEL, techLevel) == 2 && offsetof(TOOLLEVEL, type) == 4);
static_assert(sizeof(INVENTRYENTRY) == 24 && offsetof(INVENTRYENTRY, position) == 4 && offsetof(INVENTRYENTRY, x) == 8 &&
              offsetof(INVENTRYENTRY, y) == 9 && offsetof(INVENTRYENTRY, item) == 16);
static_assert(sizeof(INVENTRYPLACE) == 24 && offsetof(INVENTRYPLACE, position) == 4 && offsetof(INVENTRYPLACE, x) == 8 &&
              offsetof(INVENTRYPLACE, y) == 9);
static_assert(sizeof(FINDTYPE) == 16 && offsetof(FINDTYPE, type) == 4 && offsetof(FINDTYPE, found) == 8 &&
              offsetof(FINDTYPE, index) == 10 && offsetof(FINDTYPE, container) == 12);
static_assert(sizeof(SUMMARIES) == 24 && offsetof(SUMMARIES, offset) == 4 && offsetof(SUMMARIES, capacity) == 8 &&
              offsetof(SUMMARIES, output) == 16);
static_assert(sizeof(STORAGE) == 24 && offsetof(STORAGE, slot) == 2 && offsetof(STORAGE, item) == 8 &&
              offsetof(STORAGE, count) == 16);
static_assert(sizeof(CONTAINERSIZE) == 8 && offsetof(CONTAINERSIZE, container) == 2 && offsetof(CONTAINERSIZE, size) == 4);
static_assert(sizeof(STORAGEQUERY) == 16 && offsetof(STORAGEQUERY, container) == 2 &&
              offsetof(STORAGEQUERY, slot) == 4 && offsetof(STORAGEQUERY, item) == 8);
static_assert(sizeof(SLOTREF) == 16 && offsetof(SLOTREF, slot) == 2 && offsetof(SLOTREF, item) == 8);
static_assert(sizeof(COMBINE) == 12 && offsetof(COMBINE, source) == 2 && offsetof(COMBINE, sourceIndex) == 4 &&
              offsetof(COMBINE, target) == 6 && offsetof(COMBINE, targetIndex) == 8 && offsetof(COMBINE, done) == 10);
static_assert(sizeof(MOVE) == 12 && offsetof(MOVE, count) == 10);
static_assert(sizeof(PLACETRADE) == 24 && offsetof(PLACETRADE, kind) == 2 && offsetof(PLACETRADE, index) == 4 &&
              offsetof(PLACETRADE, count) == 6 && offsetof(PLACETRADE, item) == 8 && offsetof(PLACETRADE, taken) == 16);
static_assert(sizeof(WORLDCONTAINER) == 24 && offsetof(WORLDCONTAINER, index) == 2 &&
              offsetof(WORLDCONTAINER, count) == 4 && offsetof(WORLDCONTAINER, item) == 8 &&
              offsetof(WORLDCONTAINER, taken) == 16);
static_assert(sizeof(TAKEOFTYPE) == 24 && offsetof(TAKEOFTYPE, type) == 4 && offsetof(TAKEOFTYPE, filter) == 8 &&
              offsetof(TAKEOFTYPE, item) == 16);
static_assert(sizeof(TAKEWITHVALUE) == 24 && offsetof(TAKEWITHVALUE, type) == 4 && offsetof(TAKEWITHVALUE, value) == 8 &&
              offsetof(TAKEWITHVALUE, item) == 16);
static_assert(sizeof(DEATHDROP) == 24 && offsetof(DEATHDROP, container) == 8 && offsetof(DEATHDROP, count) == 16 &&
              offsetof(DEATHDROP, kind) == 20);
static_assert(sizeof(ITEMTYPE) == 16 && offsetof(ITEMTYPE, type) == 8);
static_assert(sizeof(PROFESSIONRECORD) == 20 && offsetof(PROFESSIONRECORD, recordId) == 4 &&
              offsetof(PROFESSIONRECORD, allowed) == 8 && offsetof(PROFESSIONRECORD, threshold) == 12 &&
              offsetof(PROFESSIONRECORD, level) == 16);
static_assert(sizeof(SEED) == 4);
static_assert(sizeof(TRADESTATE) == 8 && offsetof(TRADESTATE, kind) == 2 && offsetof(TRADESTATE, value) == 4);

namespace {

// The partner id that stands for no trade: the partner lookup answers null for it without asking
// the world manager.
constexpr std::uint32_t charitemmsgs_NoPartner = 1023;
constexpr std::int32_t charitemmsgs_TextGroup = 6;
constexpr std::int32_t charitemmsgs_TextCannotUse = 155;
// As a slot number this means nothing in hand. Choosing the active slot again, setting an item
// aside and wearing a weapon out all end here.
constexpr std::int32_t charitemmsgs_HandsEmpty = 10;
// As the active slot this pays stamina and psi like a weapon, but neither rounds nor wear, as no
// gear item stands behind it.
constexpr std::int32_t charitemmsgs_BuiltInAction = 11;
constexpr std::uint32_t charitemmsgs_PartnerMessage = 108;
constexpr std::uint16_t charitemmsgs_MoneyQuery = 125;
constexpr std::uint16_t charitemmsgs_TradeState = 157;
constexpr std::uint8_t charitemmsgs_NetCombine = 23;
constexpr std::uint8_t charitemmsgs_NetReloadFailed = 37;
constexpr std::uint8_t charitemmsgs_NetTradeMoney = 17;
constexpr std::uint8_t charitemmsgs_NetTradeMoneyAgain = 18;
// In bytes. An item whose serialised record is longer is still set aside, but the sender gets no
// copy of it.
constexpr std::int32_t charitemmsgs_SetAsideRecordLimit = 100;
// One summary is the three 32-bit words GetGuid fills.
constexpr std::int32_t charitemmsgs_SummaryBytes = 12;
constexpr std::int32_t charitemmsgs_MoneyNotice = 2;
constexpr std::int32_t charitemmsgs_GrantMoney = 2000;
constexpr std::int32_t charitemmsgs_GrantReason = 2;
// The grant of everything ends at the first definition with this id or a higher one; it does not
// skip it and go on.
constexpr std::int32_t charitemmsgs_GrantTypeLimit = 2000;
// An upper bound for the loop that empties the own offer at the start of a trade. It normally ends
// much sooner, when the offer is empty or no longer shrinks.
constexpr std::int32_t charitemmsgs_MoveBackLimit = 10000;
constexpr std::int32_t charitemmsgs_WeaponType = 1;
constexpr std::int32_t charitemmsgs_ToolType = 4;
constexpr std::uint8_t charitemmsgs_StationBuild = 9;

// A copy of the block in its layout, as far as the block reaches, written back at the
// end of the handler: no read or write goes past the sender's bytes.
template <class T>
class charitemmsgs_View {
public:
    // A short block leaves the fields it does not reach at zero: 8 bytes viewed as a SLOTITEM give
    // the slot and a null item. Null data or a size of zero or less gives an all-zero block, and
    // nothing is written back.
    charitemmsgs_View(void* data, std::int32_t size)
        : data(static_cast<std::uint8_t*>(data)),
          bytes(data && size > 0 ? std::min<std::size_t>(static_cast<std::size_t>(size), sizeof(T)) : 0) {
        if (bytes) std::memcpy(&block, this->data, bytes);
    }
    // Runs on every way out of the handler, after its result is worked out, so early returns
    // deliver their answers too. It writes back the whole copied part, inputs included: anything
    // put into the sender's block by another path while the handler runs is overwritten.
    ~charitemmsgs_View() {
        if (bytes) std::memcpy(data, &block, bytes);
    }
    // A second view of the same block would write its own copy back as well, and the one destroyed
    // last would undo the other's answers.
    charitemmsgs_View(const charitemmsgs_View&) = delete;
    charitemmsgs_View& operator=(const charitemmsgs_View&) = delete;
    T* operator->() { return &block; }
    T& operator*() { return block; }

private:
    // The braces zero the block, which is what makes the fields beyond a short message read as 0
    // or null.
    T block{};
    std::uint8_t* data;
    std::size_t bytes;
};

// True only when both the context and its console exist. The trade handlers rely on this: they use
// their console pointer under this test without checking it again.
bool charitemmsgs_Verbose(const FULLCHARSYSTEM& r) { return r.logLevel > 2 && r.GetContext() && r.GetContext()->console; }

// A record without a context counts as cheats off. The id serves only the log line.
bool charitemmsgs_CheatsOn(const FULLCHARSYSTEM& r, std::int32_t id) {
    if (r.GetContext() && r.GetContext()->charCheats) return true;
    LogMessage("@WCharacter System: developer grant %i refused (dev.charcheats is off)", static_cast<int>(id));
    return false;
}

std::int32_t charitemmsgs_ActorId(const FULLCHARSYSTEM& r) {
    return r.owner ? static_cast<std::int32_t>(r.owner->GetActorId()) : 0;
}

// Null for no item as well as for a type without a definition; the callers must be ready for both.
const Def::Item* charitemmsgs_Def(const CS_BASEITEMDATA* item) { return item ? FindItemDef(item->GetType()) : nullptr; }

// An unknown definition gives 0, which is neither the weapon type (1) nor the tool type (4), so a
// type comparison that succeeds also proves the definition is there.
std::int32_t charitemmsgs_TypeOf(const Def::Item* def) { return def ? static_cast<std::int32_t>(def->Type) : 0; }

// The partner's actor, looked up by id at each use; null when there is none or it left.
BASEWORLDACTOR* charitemmsgs_Partner(const FULLCHARSYSTEM& r) {
    if (r.tradePartnerId == charitemmsgs_NoPartner || !r.GetContext() || !r.GetContext()->worldManager) return nullptr;
    return r.GetContext()->worldManager->GetActor(r.tradePartnerId);
}

// Psi, wear and the setting aside of an emptied stack are decided only where this holds; a pure
// client leaves them alone.
bool charitemmsgs_Authority(const FULLCHARSYSTEM& r) { return !r.IsPureClient(); }

// Elsewhere called SetSlotItem: the slot's item with its command; false when the item
// was not taken (a client, or no such slot).
bool charitemmsgs_SetSlotItem(FULLCHARSYSTEM& r, std::int32_t slot, CS_BASEITEMDATA* item) {
    // The item is not taken here, so it stays with the sender.
    if (r.IsPureClient()) return false;
    CS_CMDL* list = r.GetCommands();
    const bool inRange = slot >= 0 && slot < charsys::GearSlotCount;
    CS_BASEITEMDATA* former = inRange ? r.gear[static_cast<std::size_t>(slot)] : nullptr;
    // The command goes out before the comparison below, so setting the item a slot already holds
    // still sends it again. An emptied slot sends a removal only if it held something.
    if (list && inRange) {
        if (item) list->AddNewItem(charsys::ContGear, static_cast<std::uint16_t>(slot), item);
        else if (former) list->AddRemoveItem(charsys::ContGear, static_cast<std::uint16_t>(slot), 0);
    }
    if (!inRange) return false;
    // Must come before the delete: with the same item given again, the slot would keep a pointer
    // to a deleted object. Emptying an empty slot also ends here, with false.
    if (former == item) return item != nullptr;
    // The former item's load is taken off while the object still exists, so this has to stay ahead
    // of the delete.
    r.UpdateLoad(former, item, true);
    // The slot owned the item it held: replaced, it would be lost.
    delete former;
    r.gear[static_cast<std::size_t>(slot)] = item;
    r.NoteQuickSlotChange(slot);
    // Emptying a slot also answers false, though it was carried out; only the placing of an item
    // answers true.
    return item != nullptr;
}

// The item in hand set aside (message 196): false when nothing was.
bool charitemmsgs_SetAside(FULLCHARSYSTEM& r, CS_BASEITEMDATA** copyOut) {
    if (copyOut) *copyOut = nullptr;
    // spareValue is -1 while nothing is set aside and otherwise the slot the item came from. While
    // an item from another slot is aside, a second one is refused.
    if (r.spareValue != -1 && r.spareValue != r.activeSlot) return false;
    // The range is tested before the array is read, because previousActiveSlot may name a place
    // outside the quick slots, or none.
    auto holds = [&r](std::int32_t slot) {
        return slot >= charsys::QuickAccessFirst && slot <= charsys::QuickAccessLast &&
               r.gear[static_cast<std::size_t>(slot)] != nullptr;
    };
    // An active quick slot is the only candidate, and if it is empty nothing is set aside. The
    // previous slot is tried only when the active one is no quick slot, as with empty hands (10).
    std::int32_t slot = -1;
    if (r.activeSlot >= charsys::QuickAccessFirst && r.activeSlot <= charsys::QuickAccessLast) {
        if (holds(r.activeSlot)) slot = r.activeSlot;
    } else if (holds(r.previousActiveSlot)) {
        slot = r.previousActiveSlot;
    }
    if (slot < 0) return false;
    CS_BASEITEMDATA* item = r.gear[static_cast<std::size_t>(slot)];
    if (copyOut) {
        // The copy is a separate object rebuilt from the item's record, so the sender and
        // setAsideItem never share one pointer. Without a usable record copyOut stays null, yet
        // the item is still set aside and the result is true.
        const std::vector<std::uint8_t> bytes = item->Serialize();
        if (!bytes.empty() && static_cast<std::int32_t>(bytes.size()) <= charitemmsgs_SetAsideRecordLimit)
            *copyOut = CS_BASEITEMDATA::CreateFromRecord(r.GetContext(), bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }
    // Ownership goes from the slot to setAsideItem; an item it still held from before is released
    // here.
    r.setAsideItem.reset(item);
    r.ApplyActivateSlotCommand(charitemmsgs_HandsEmpty);
    r.UpdateLoad(item, nullptr, true);
    // Cleared without a delete, as setAsideItem now owns the object. Going through SetSlotItem
    // instead would delete it.
    r.gear[static_cast<std::size_t>(slot)] = nullptr;
    r.NoteQuickSlotChange(slot);
    // Remembers where the item came from and, being no longer -1, makes the next shot of weapon
    // type 13 leave the slots alone.
    r.spareValue = slot;
    return true;
}

void charitemmsgs_ResetTradeState(FULLCHARSYSTEM& r, bool notify) { r.ResetTradeState(notify); }

bool charitemmsgs_Reload(FULLCHARSYSTEM& r, bool carryOut) { return r.ReloadWeapon(carryOut); }

// Whether a source place names something the container can hold: slots below 60,
// storage below 40, the inventory and trade lists below their counts. The world
// container is the player actor's to check.
bool charitemmsgs_PlaceFits(const FULLCHARSYSTEM& r, std::uint8_t container, std::int32_t index) {
    // The index has no lower check because both callers pass an unsigned 16-bit value. Only source
    // places are tested here; the target goes on to MoveItem or HandleCombineRequest as it came. A
    // container not listed is refused.
    switch (container) {
    case charsys::ContGear: return index < charsys::GearSlotCount;
    case charsys::ContInventory: return index < r.inventoryCount;
    case charsys::ContTrade: return index < r.tradeCount;
    case charsys::ContTradePartner: return index < r.tradePartnerCount;
    case charsys::ContVaultKeeper: return index < charsys::VaultSlotCount;
    case charsys::ContWorld: return true;
    default: return false;
    }
}

// --- slots and the item in hand

bool charitemmsgs_GetSlot(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<SLOTITEM> v(data, size);
    if (v->slot < 0 || v->slot >= charsys::GearSlotCount) return false;
    CS_BASEITEMDATA* item = r.gear[static_cast<std::size_t>(v->slot)];
    // A reference only: the slot still owns the item, and the sender must not delete it.
    v->item = item;
    v->slotByte = item ? static_cast<std::uint8_t>(v->slot) : 0;
    return true;
}

// Answers true even when the item was not taken, so a sender that must know who owns it has to
// look at the slot afterwards, as the grant of everything does. An item that stood in the slot
// before is deleted.
bool charitemmsgs_SetSlot(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<SLOTITEM> v(data, size);
    charitemmsgs_SetSlotItem(r, v->slot, v->item);
    return true;
}

bool charitemmsgs_SelectSlot(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<VALUE> v(data, size);
    if (r.IsPureClient()) return false;
    // Negative names no slot; every slot past the hands (255 among them) puts the item away.
    if (v->value < 0) return false;
    // Held at 255 before the slot is narrowed to 16 bits for the command: 70000 would otherwise
    // arrive as slot 4464.
    std::int32_t slot = std::min(v->value, 255);
    // Choosing the slot already in hand puts the item away, so the same key both draws and
    // holsters.
    if (slot == r.activeSlot) slot = charitemmsgs_HandsEmpty;
    // Only an item in a quick slot is tested for use. An empty quick slot can be chosen, and
    // putting the item away is never refused.
    if (slot >= charsys::QuickAccessFirst && slot <= charsys::QuickAccessLast) {
        const CS_BASEITEMDATA* item = r.gear[static_cast<std::size_t>(slot)];
        if (item && !r.CanUseItemRecord(item)) {
            r.ShowCharText(charitemmsgs_TextCannotUse, charitemmsgs_TextGroup, nullptr, 0);
            return false;
        }
    }
    // The command carries the slot after the toggle above, so the client ends with the same slot
    // as this record.
    if (CS_CMDL* list = r.GetCommands()) list->AddActivateSlot(static_cast<std::uint16_t>(slot));
    return r.ActivateSlot(slot);
}

bool charitemmsgs_ActiveSlot(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<VALUE> v(data, size);
    v->value = r.activeSlot;
    return true;
}

// One shot's costs: the pools pay first, then the weapon in hand its rounds or wear.
bool charitemmsgs_WeaponUse(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<WEAPONUSE> v(data, size);
    v->allowed = 1;
    const float staminaCost = v->staminaCost;
    const float psiCost = v->psiCost;
    // A cost from the caller that is no number, or negative, would fill the pools.
    if (!std::isfinite(staminaCost) || !std::isfinite(psiCost) || staminaCost < 0.0f || psiCost < 0.0f ||
        staminaCost > r.stamina || psiCost > r.psi) {
        // Both costs are tested before either is taken, so a refused shot costs nothing: with 10
        // stamina and 1 psi, costs of 4 and 2 leave both pools as they were.
        v->allowed = 0;
        return true;
    }
    r.stamina = std::max(r.stamina - staminaCost, 0.0f);
    // Using up the last stamina refuses the shot everywhere but on the server, though the stamina
    // is spent: 5 stamina and a cost of 5 give 0, allowed on the server and refused on a client.
    // The refusal also skips rounds and wear below.
    if (r.stamina == 0.0f && !r.IsServer()) v->allowed = 0;
    if (psiCost <= r.psi) {
        if (charitemmsgs_Authority(r)) r.ChangePsi(-psiCost);
    } else {
        v->allowed = 0;
    }
    // From here on the item in hand pays. Empty hands, the built-in action and slots outside the
    // gear have none, and the range test must come before the array is read.
    const std::int32_t slot = r.activeSlot;
    if (!v->allowed || slot == charitemmsgs_HandsEmpty || slot == charitemmsgs_BuiltInAction || slot < 0 ||
        slot >= charsys::GearSlotCount)
        return true;
    CS_BASEITEMDATA* item = r.gear[static_cast<std::size_t>(slot)];
    if (!item) return true;
    // Type 13 gives up the whole item instead of rounds or wear, and only while nothing is set
    // aside. Type 11, below, pays neither.
    if (r.activeWeaponType == 13) {
        if (r.spareValue == -1) charitemmsgs_SetAside(r, nullptr);
        return true;
    }
    if (r.activeWeaponType == 11) return true;
    if (v->rounds > 0) {
        const std::int32_t load = item->GetLoad();
        // Held at zero, since SetLoad takes a byte and a negative rest would wrap: load 5 less 3
        // rounds leaves 2, load 2 less 3 rounds leaves 0.
        const std::int32_t left = load > v->rounds ? load - v->rounds : 0;
        item->SetLoad(static_cast<std::uint8_t>(left));
        const Def::Item* def = charitemmsgs_Def(item);
        // A stackable weapon at load 0 has nothing left to hold, so the item goes out of its slot.
        // Other weapons stay in hand with an empty load.
        if (left == 0 && def && def->Stackable && charitemmsgs_Authority(r)) charitemmsgs_SetAside(r, nullptr);
        return true;
    }
    // The test for 0 also guards the modulo below, which would divide by zero. A shot that paid
    // rounds has already returned and causes no wear.
    if (!charitemmsgs_Authority(r) || r.wearChance == 0) return true;
    CS_RANDOM& random = GetCsRandom();
    // One shot in wearChance wears the weapon on average: with a chance of 20, a roll of 40 does
    // and a roll of 41 does not.
    if (random.Rand() % r.wearChance != 0) return true;
    const std::int32_t quality = item->GetCondition(0);
    // An item with at most one condition value, or with its first already at 0, cannot wear any
    // further.
    if (item->GetConditionCount() <= 1 || quality <= 0) return true;
    // The item records carry no wear resistance: every weapon wears alike.
    constexpr std::int32_t resistance = 0;
    // With a resistance of 0 and a remainder of 0 to 3, the loss is 4 to 7 points.
    const std::int32_t roll = std::clamp(random.Rand() % 4 - resistance + 4, 0, 7);
    // The loss never exceeds what is left, so the byte cannot wrap: quality 5 with a loss of 7
    // gives 0.
    const auto worn = static_cast<std::uint8_t>(quality - std::min(roll, quality));
    item->SetCondition(0, worn);
    CS_CMDL* list = r.GetCommands();
    if (r.IsServer() && list) list->AddSetItemQuality(charsys::ContGear, static_cast<std::uint16_t>(slot), 0, worn);
    // A weapon worn down to 0 leaves the hand but stays in its slot; the server queues the same
    // change for the client first.
    if (worn == 0) {
        if (r.IsServer() && list) list->AddActivateSlot(charitemmsgs_HandsEmpty);
        r.ActivateSlot(charitemmsgs_HandsEmpty);
    }
    return true;
}

bool charitemmsgs_ReloadTest(FULLCHARSYSTEM& r, std::int32_t, void*) { return charitemmsgs_Reload(r, false); }

// A failed reload is reported to the other side as well as to the sender; the mere test above
// sends nothing.
bool charitemmsgs_ReloadNow(FULLCHARSYSTEM& r, std::int32_t, void*) {
    if (charitemmsgs_Reload(r, true)) return true;
    r.SendCharNetMessage(charitemmsgs_NetReloadFailed, nullptr, 0);
    return false;
}

bool charitemmsgs_SetAsideMessage(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<ITEMREF> v(data, size);
    // The copy passes to the sender, as nothing here keeps or deletes it. It is null when nothing
    // was set aside, and also when the item's record gave no copy, so the result and not the
    // pointer tells success.
    CS_BASEITEMDATA* copy = nullptr;
    const bool done = charitemmsgs_SetAside(r, &copy);
    v->item = copy;
    return done;
}

bool charitemmsgs_Handling(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<HANDLING> v(data, size);
    // One float longer than the message's record; writing straight into the block would run past
    // its seven.
    float record[8] = {};
    if (!v->item) {
        const float kind = v->record[0];
        // The kind comes as a float, and converting one that is no number or out of range to an
        // integer is undefined, so those ask for kind 0. Otherwise the fraction is dropped: 3.7
        // asks for kind 3.
        const std::int32_t asked = std::isfinite(kind) && std::fabs(kind) < 1e9f ? static_cast<std::int32_t>(kind) : 0;
        r.GetWeaponStats(asked, record, nullptr);
    } else {
        const Def::Item* def = charitemmsgs_Def(v->item);
        // An item that is no weapon leaves the sender's record as it came, and the answer is still
        // true.
        if (charitemmsgs_TypeOf(def) != charitemmsgs_WeaponType) return true;
        const Def::Weapon* weapon = FindWeaponDef(def->Value1);
        // A weapon item whose weapon definition is not found is looked up as kind 0.
        r.GetWeaponStats(weapon ? static_cast<std::int32_t>(weapon->Type) : 0, record, v->item);
    }
    std::copy(record, record + 7, v->record);
    return true;
}

bool charitemmsgs_ToolLevel(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<TOOLLEVEL> v(data, size);
    v->techLevel = 0xFFFF;
    v->type = 0;
    if (r.buildType == charitemmsgs_StationBuild) {
        v->techLevel = 0xFFFE;
        return true;
    }
    for (std::int32_t slot = charsys::WorkSlotFirst; slot <= charsys::WorkSlotLast; ++slot) {
        const CS_BASEITEMDATA* item = r.gear[static_cast<std::size_t>(slot)];
        const Def::Item* def = charitemmsgs_Def(item);
        // Passing this test proves both the item and its definition exist, since a missing one
        // gives type 0; the two reads below depend on it.
        if (charitemmsgs_TypeOf(def) != charitemmsgs_ToolType) continue;
        v->techLevel = static_cast<std::uint16_t>(def->TechLevel);
        v->type = item->GetType();
        // The first tool in slot order answers, even if a later work slot holds one of a higher
        // tech level.
        break;
    }
    return true;
}

// --- inventory and trade lists

bool charitemmsgs_ListEntry(const std::vector<CS_INVENTRY>& list, std::int32_t count, void* data, std::int32_t size) {
    charitemmsgs_View<INVENTRYENTRY> v(data, size);
    // The used count is kept apart from the vector, so both are tested: a count ahead of the
    // vector's size must not lead to a read past its end.
    if (v->position < 0 || v->position >= count || static_cast<std::size_t>(v->position) >= list.size()) return false;
    const CS_INVENTRY& entry = list[static_cast<std::size_t>(v->position)];
    if (!entry.item) return false;
    v->x = entry.column;
    v->y = entry.row;
    // Still owned by the list; the sender may look at it but must not delete it.
    v->item = entry.item;
    return true;
}

bool charitemmsgs_InventoryEntry(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    return charitemmsgs_ListEntry(r.inventory, r.inventoryCount, data, size);
}
bool charitemmsgs_OwnOfferEntry(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    return charitemmsgs_ListEntry(r.trade, r.tradeCount, data, size);
}
bool charitemmsgs_PartnerOfferEntry(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    return charitemmsgs_ListEntry(r.tradePartner, r.tradePartnerCount, data, size);
}

// Answers false whether or not the position was changed, so the sender cannot read success from
// the result.
bool charitemmsgs_InventoryPlace(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<INVENTRYPLACE> v(data, size);
    r.SetItemPos(v->position, v->x, v->y);
    return false;
}

// The result settles ownership: false leaves the item with the sender, true means it was taken.
// GrantToInventory deletes on false, so a new path that returns false must not have kept the item.
bool charitemmsgs_InventoryAdd(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<INVENTRYENTRY> v(data, size);
    // The inventory takes a new position only below 1,023: refused here, the sender
    // still holds the item.
    if (static_cast<std::int32_t>(r.inventory.size()) >= charsys::MaxInventoryEntries - 1 ||
        r.inventoryCount >= charsys::MaxInventoryEntries - 1)
        return false;
    if (!v->item) return true;
    // Taken in every case: what the inventory cannot hold goes to the world.
    r.AddInventoryItem(v->item, charsys::PositionOf(v->x, v->y));
    return true;
}

// Has no test for a full inventory of its own: the item is handed to AddInventoryItem without a
// wanted position, and the sender gives it up.
bool charitemmsgs_InventoryAddUnplaced(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<ITEMREF> v(data, size);
    if (v->item) r.AddInventoryItem(v->item, charsys::Unplaced);
    return true;
}

bool charitemmsgs_InventoryCount(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<VALUE> v(data, size);
    v->value = r.inventoryCount;
    return true;
}
bool charitemmsgs_OwnOfferCount(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<VALUE> v(data, size);
    v->value = r.tradeCount;
    return true;
}
bool charitemmsgs_PartnerOfferCount(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<VALUE> v(data, size);
    v->value = r.tradePartnerCount;
    return true;
}

// Searches the inventory first and then the gear, so a type present in both is reported from the
// inventory. Within each the lowest index wins.
bool charitemmsgs_FindType(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<FINDTYPE> v(data, size);
    v->found = 0;
    const std::int32_t used = std::min<std::int32_t>(r.inventoryCount, static_cast<std::int32_t>(r.inventory.size()));
    for (std::int32_t i = 0; i < used; ++i) {
        const CS_BASEITEMDATA* item = r.inventory[static_cast<std::size_t>(i)].item;
        if (!item || item->GetType() != v->type) continue;
        v->found = 1;
        v->index = static_cast<std::uint16_t>(i);
        v->container = charsys::ContInventory;
        return true;
    }
    for (std::int32_t slot = 0; slot < charsys::GearSlotCount; ++slot) {
        const CS_BASEITEMDATA* item = r.gear[static_cast<std::size_t>(slot)];
        if (!item || item->GetType() != v->type) continue;
        v->found = 1;
        v->index = static_cast<std::uint16_t>(slot);
        v->container = charsys::ContGear;
        return true;
    }
    // Not finding the type is still a handled message: found is 0, and index and container keep
    // whatever the sender had in them.
    return true;
}

bool charitemmsgs_CashIn(FULLCHARSYSTEM& r, std::int32_t, void*) {
    r.CashInItems();
    return true;
}

bool charitemmsgs_Summaries(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<SUMMARIES> v(data, size);
    // A negative offset would write before the caller's buffer.
    if (v->offset < 0) return false;
    // Counted in 64 bits, so that a start near the 32-bit limit cannot overflow while the items
    // are added.
    std::int64_t offset = v->offset;
    auto one = [&](const CS_BASEITEMDATA* item) {
        std::uint32_t words[3] = {};
        // An item without a guid takes no room: the next summary follows directly on the last one.
        if (!item || !item->GetGuid(words)) return;
        // Only whole summaries are written, but the offset moves on regardless. With a capacity of
        // 30 and three items from offset 0, two are written at 0 and 12, the third would end at 36
        // and is left out, and 36 comes back. A null output therefore just measures the room
        // needed.
        if (v->output && v->capacity > 0 && offset + charitemmsgs_SummaryBytes <= v->capacity)
            std::memcpy(v->output + offset, words, charitemmsgs_SummaryBytes);
        offset += charitemmsgs_SummaryBytes;
    };
    // The order of the output is gear, storage, inventory; the trade lists are not part of it.
    for (const CS_BASEITEMDATA* item : r.gear) one(item);
    for (const CS_BASEITEMDATA* item : r.vault) one(item);
    for (const CS_INVENTRY& entry : r.inventory) one(entry.item);
    v->offset = static_cast<std::int32_t>(std::min<std::int64_t>(offset, std::numeric_limits<std::int32_t>::max()));
    return true;
}

// --- storage

bool charitemmsgs_Storage(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<STORAGE> v(data, size);
    CS_CMDL* list = r.GetCommands();
    if (v->item) {
        // The item stays in the block, which tells the sender that it was not taken.
        if (r.IsPureClient()) return true;
        std::int32_t slot = v->slot;
        // A slot that is out of range or already filled is replaced by the first free one: asked
        // for slot 7 while 0, 1 and 7 are filled, the item goes to slot 2. An item already stored
        // is never overwritten.
        if (slot >= charsys::VaultSlotCount || r.vault[static_cast<std::size_t>(slot)]) {
            slot = -1;
            for (std::int32_t s = 0; s < charsys::VaultSlotCount && slot < 0; ++s)
                if (!r.vault[static_cast<std::size_t>(s)]) slot = s;
        }
        CS_BASEITEMDATA* item = v->item;
        // Cleared before the item is placed: from here it belongs to the storage or the inventory,
        // and the sender must find no pointer to it.
        v->item = nullptr;
        // With all 40 slots filled the item goes to the inventory instead, without a wanted
        // position.
        if (slot < 0) {
            r.AddInventoryItem(item, charsys::Unplaced);
            return true;
        }
        if (list) list->AddNewItem(charsys::ContVaultKeeper, static_cast<std::uint16_t>(slot), item);
        r.PutVaultKeeperItem(slot, item);
        return true;
    }
    if (r.IsPureClient() || v->slot >= charsys::VaultSlotCount) {
        v->item = nullptr;
        return true;
    }
    // Looked at before the take, as the command depends on the stack as it stands now.
    const CS_BASEITEMDATA* held = r.vault[v->slot];
    const std::int32_t count = v->count;
    if (held && list) {
        // What the take below hands out whole leaves the client's slot empty as well.
        const std::int32_t stack = held->GetStackCount();
        // From a stack of 10, a count of 3 leaves a group of 7 on the client, while a count of 0,
        // 10 or more empties its slot.
        if (count <= 0 || count >= stack) list->AddRemoveItem(charsys::ContVaultKeeper, v->slot, 0);
        else list->AddSetItemGroupSize(charsys::ContVaultKeeper, v->slot, static_cast<std::uint16_t>(stack - count));
    }
    // What is taken passes to the sender.
    v->item = r.TakeVaultKeeperItem(v->slot, count);
    return true;
}

// Only the storage's size is answered; for any other container the size field comes back as it was
// sent.
bool charitemmsgs_ContainerSize(FULLCHARSYSTEM&, std::int32_t size, void* data) {
    charitemmsgs_View<CONTAINERSIZE> v(data, size);
    if (v->container == charsys::ContVaultKeeper) v->size = charsys::VaultSlotCount;
    return true;
}

bool charitemmsgs_StorageItem(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<STORAGEQUERY> v(data, size);
    if (v->container != charsys::ContVaultKeeper) return true;
    if (v->slot >= charsys::VaultSlotCount) return false;
    // A reference only, unlike the take of message 184: the item stays in its slot.
    v->item = r.vault[v->slot];
    return true;
}

// References only: the storage window rearranges the slots by clearing and setting
// them, so neither a set nor the emptying deletes what a slot held.
bool charitemmsgs_StorageSet(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<SLOTREF> v(data, size);
    // A slot out of range is passed over. As the pointer is merely stored, the sender must see to
    // it that each item ends in exactly one slot.
    if (v->slot < charsys::VaultSlotCount) r.vault[v->slot] = v->item;
    return false;
}

bool charitemmsgs_StorageClear(FULLCHARSYSTEM& r, std::int32_t, void*) {
    r.vault.fill(nullptr);
    return false;
}

bool charitemmsgs_WearEquipment(FULLCHARSYSTEM& r, std::int32_t, void*) {
    // Each range is given as its first slot and one past its last, hence the + 1.
    r.LoseImplants(charsys::ImplantFirst, charsys::ImplantLast + 1);
    r.LoseArmour(charsys::ArmourFirst, charsys::ArmourLast + 1);
    return true;
}

// --- moving and combining

bool charitemmsgs_Combine(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<COMBINE> v(data, size);
    // A client changes nothing itself: it packs both places into six bytes, each index with its
    // low byte first (0x0123 goes out as 23 01), and leaves the work to the receiver.
    if (r.GetContext() && r.GetContext()->isClient) {
        const std::uint8_t request[6] = {v->source,
                                         static_cast<std::uint8_t>(v->sourceIndex & 0xFF),
                                         static_cast<std::uint8_t>(v->sourceIndex >> 8),
                                         v->target,
                                         static_cast<std::uint8_t>(v->targetIndex & 0xFF),
                                         static_cast<std::uint8_t>(v->targetIndex >> 8)};
        r.SendCharNetMessage(charitemmsgs_NetCombine, request, sizeof request);
    } else if (charitemmsgs_PlaceFits(r, v->source, v->sourceIndex)) {
        // Only the source place was tested above; the target is passed on as it came.
        r.HandleCombineRequest(v->source, v->sourceIndex, v->target, v->targetIndex);
    }
    v->done = 1;
    return false;
}

bool charitemmsgs_Move(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<MOVE> v(data, size);
    // A source place that does not exist is dropped without a sign: the answer is false with or
    // without a move.
    if (charitemmsgs_PlaceFits(r, v->source, v->sourceIndex))
        r.MoveItem(v->source, v->sourceIndex, v->target, v->targetIndex, v->count);
    return false;
}

bool charitemmsgs_PlaceTrade(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<PLACETRADE> v(data, size);
    v->taken = nullptr;
    // Has to come before the item is cleared below: with an unknown kind nobody takes it, so it
    // must stay in the block for its sender.
    if (v->kind < 1 || v->kind > 3) return false;
    // The item given is taken in every case (placed, handed back or, on a client,
    // dropped): cleared, so that the sender knows it is no longer its own.
    CS_BASEITEMDATA* given = v->item;
    v->item = nullptr;
    v->taken = r.TransferItem(v->kind, v->index, given, v->count);
    return false;
}

bool charitemmsgs_WorldContainer(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<WORLDCONTAINER> v(data, size);
    CS_BASEITEMDATA* given = v->item;
    v->taken = nullptr;
    // Nothing changes on a client; the given item stays in the block and so with its sender.
    if (r.IsPureClient()) return true;
    CS_CMDL* list = r.GetCommands();
    if (given) {
        v->item = nullptr;  // taken: the sender no longer holds it
        if (list) list->AddNewItem(charsys::ContWorld, v->index, given);
        r.PutWorldContainerItem(v->index, given);
        return true;
    }
    // Without a given item the message is a take, and what is taken passes to the sender.
    if (list) list->AddRemoveItem(charsys::ContWorld, v->index, v->count);
    v->taken = r.TakeWorldContainerItem(v->index, v->count);
    return true;
}

// A false result does not give the item back: the sender has lost it either way and must not touch
// or delete it.
bool charitemmsgs_Equip(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<SLOTREF> v(data, size);
    // Taken even when the slot refuses it (it goes back to the inventory then).
    CS_BASEITEMDATA* item = v->item;
    v->item = nullptr;
    return r.EquipItem(v->slot, item);
}

// The counterpart of Equip: the item leaves its slot and passes to the sender. An empty slot and
// one out of range both give null and false.
bool charitemmsgs_TakeSlot(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<SLOTREF> v(data, size);
    v->item = v->slot < charsys::GearSlotCount ? r.RemoveGearItem(v->slot) : nullptr;
    return v->item != nullptr;
}

bool charitemmsgs_TakeOfType(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<TAKEOFTYPE> v(data, size);
    // Tested before the type is narrowed to 16 bits, where 65537 would otherwise become type 1 and
    // take the wrong item.
    if (v->type < 0 || v->type > 0xFFFF) return false;
    // The pointer goes into the view's copy and reaches the sender when the view is destroyed, so
    // TakeMatchingItem must not keep the address it is given.
    return r.TakeMatchingItem(static_cast<std::uint16_t>(v->type), v->filter, &v->item);
}

bool charitemmsgs_TakeWithValue(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<TAKEWITHVALUE> v(data, size);
    // Cleared first, so that every refusal leaves null and not the sender's old pointer.
    v->item = nullptr;
    if (v->type < 0 || v->type > 0xFFFF) return false;
    // The value is compared as unsigned bits: -1 in the block is passed as 0xFFFFFFFF.
    return r.TakeTaggedItem(static_cast<std::uint16_t>(v->type), static_cast<std::uint32_t>(v->value), &v->item);
}

bool charitemmsgs_DeathDrop(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<DEATHDROP> v(data, size);
    r.DropOnDeath(v->container, v->count, v->kind);
    return true;
}

bool charitemmsgs_CanUseItem(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<ITEMREF> v(data, size);
    // Without an item the answer is false and CanUseItem is not asked.
    return v->item && r.CanUseItem(v->item->GetType(), v->item);
}

bool charitemmsgs_CanUseType(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<ITEMTYPE> v(data, size);
    // Asks by type alone, for an item that need not exist yet.
    return r.CanUseItem(v->type, nullptr);
}

bool charitemmsgs_MeetsWeaponRequirements(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<ITEMTYPE> v(data, size);
    ITEMQUERY_WEAPONREQ query{};
    query.type = v->type;
    // A type without a requirement record asks for nothing, so it counts as met.
    if (!GetItemProperty(r.GetContext(), ITEMPROPERTY_WEAPONREQ, sizeof query, &query)) return true;
    // Held at six, so that a larger count in the record does not lead past six pairs of target and
    // value.
    const std::int32_t count = std::min<std::int32_t>(query.count, 6);
    return r.MeetsRequirements(count, query.targets, query.values, false);
}

bool charitemmsgs_ProfessionRecord(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<PROFESSIONRECORD> v(data, size);
    if (v->recordId == 0) return false;
    for (const FULLCHARSYSTEM::WOCKIND& kind : r.ListWocKinds()) {
        // The first entry with the wanted id answers. If none matches, the result is false and the
        // sender's fields stay as they were.
        if (kind.kind != v->recordId) continue;
        v->allowed = kind.allowed;
        // Clears the bytes after the flag, so that nothing left over from the sender comes back
        // beside it.
        std::memset(v->pad1, 0, sizeof v->pad1);
        v->threshold = kind.threshold;
        v->level = kind.level;
        return true;
    }
    return false;
}

// --- developer grants

// An item through the record's own message 52; deleted when the inventory refuses it.
void charitemmsgs_GrantToInventory(FULLCHARSYSTEM& r, CS_BASEITEMDATA* item) {
    if (!item) return;
    INVENTRYENTRY block{};
    block.id = 52;
    block.x = block.y = 255;
    block.item = item;
    // Takes the same way as any sender of message 52, with its limit on a full inventory. False
    // means the inventory did not take the item, which would be lost without the delete.
    if (!r.ReceiveLocalMessage(52, sizeof block, &block)) delete item;
}

// The condition a new item of the type starts with (item property 1); false without.
bool charitemmsgs_StartCondition(FULLCHARSYSTEM& r, std::int32_t type, std::int32_t& value) {
    ITEMQUERY_MAXLOAD query{type, 0};
    // On failure value is left as it was, so the callers must test the result before using it.
    if (!GetItemProperty(r.GetContext(), ITEMPROPERTY_MAXLOAD, sizeof query, &query)) return false;
    value = query.result;
    return true;
}

// The grant's own generator: reseeding it leaves the C library's sequence alone. A
// source a test installed is used instead, so the grant can be scripted.
class charitemmsgs_GrantRandom {
public:
    std::int32_t Next(std::int32_t seed) {
        // An installed source is reseeded as well, so a scripted one sees the seed of every step.
        if (!IsDefaultCsRandom()) {
            CS_RANDOM& injected = GetCsRandom();
            injected.Seed(static_cast<std::uint32_t>(seed));
            return injected.Rand();
        }
        // Seeded anew for each number, so the result depends on the seed alone and the same seed
        // always grants the same types. Seed 1 gives 48271, which in turn gives 182605794.
        generator.seed(static_cast<std::uint32_t>(seed));
        return static_cast<std::int32_t>(generator() & 0x7FFFFFFF);
    }

private:
    std::minstd_rand generator;
};

bool charitemmsgs_GrantItems(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    // Tested before the view is made, so a refused grant leaves the sender's block untouched.
    if (!charitemmsgs_CheatsOn(r, 112)) return false;
    charitemmsgs_View<SEED> v(data, size);
    std::int32_t seed = v->seed;
    // A positive seed grants up to three items of types 0 to 99; zero or a negative one names a
    // single type, so -150 grants type 150. The answer is false in all cases.
    if (seed > 0) {
        charitemmsgs_GrantRandom random;
        for (int i = 0; i < 3; ++i) {
            // Seed 1 leads to the types 1, 71 and 94: the last two digits of 1, 48271 and
            // 182605794. A type without a definition is passed over but uses up one of the three
            // tries.
            const std::int32_t type = seed % 100;
            if (FindItemDef(type)) {
                std::uint8_t record[4] = {static_cast<std::uint8_t>(type & 0xFF), static_cast<std::uint8_t>(type >> 8),
                                          0x01, 0xFF};
                charitemmsgs_GrantToInventory(r, CS_BASEITEMDATA::CreateFromRecord(r.GetContext(), record, sizeof record));
            }
            seed = random.Next(seed);
            // The own generator never gives zero or less; an installed source can, and ends the
            // grant early.
            if (seed <= 0) break;
        }
        return false;
    }
    // Negated in 64 bits because the lowest 32-bit number has no positive counterpart in 32.
    const std::int64_t type = -static_cast<std::int64_t>(seed);
    std::int32_t condition = 0;
    if (type > 0xFFFF || !FindItemDef(static_cast<std::int32_t>(type)) ||
        !charitemmsgs_StartCondition(r, static_cast<std::int32_t>(type), condition))
        return false;
    charitemmsgs_GrantToInventory(r, CS_BASEITEMDATA::CreateNewItem(r.GetContext(), static_cast<std::uint16_t>(type),
                                                                    static_cast<float>(condition), 255.0f, 0));
    return false;
}

bool charitemmsgs_GrantEverything(FULLCHARSYSTEM& r, std::int32_t, void*) {
    if (!charitemmsgs_CheatsOn(r, 113)) return false;
    // The money rule: in 64 bits, held at the cap; the observers hear what was applied.
    const std::int64_t next = std::min<std::int64_t>(static_cast<std::int64_t>(r.money) + charitemmsgs_GrantMoney,
                                                     charsys::MaxMoney);
    // Only what fits under the cap is reported: 500 below it, the grant of 2000 applies 500. Money
    // already above the cap gives 0, and the record's money is then left as it is.
    const auto applied = static_cast<std::int32_t>(std::max<std::int64_t>(next - r.money, 0));
    // The four numbers fill the first 16 bytes and the rest stays zero.
    std::uint8_t notice[32] = {};
    const std::int32_t fields[4] = {1, applied, charitemmsgs_GrantReason, r.charId};
    std::memcpy(notice, fields, sizeof fields);
    r.NotifyObservers(charitemmsgs_MoneyNotice, sizeof notice, notice);
    r.money = static_cast<std::int32_t>(std::max<std::int64_t>(next, r.money));
    // Queued after the change, as the command carries the new total and not the difference.
    if (r.IsServer() && r.GetCommands()) r.GetCommands()->AddSetMoney(r.money);
    std::int32_t placed = 0;
    for (const Def::Item& def : Def::GetItems()) {
        if (def.EntryId >= charitemmsgs_GrantTypeLimit || def.EntryId < 0) break;
        std::int32_t condition = 0;
        // A type without a start condition ends the whole grant; definitions after it are not
        // reached.
        if (!charitemmsgs_StartCondition(r, def.EntryId, condition)) break;
        CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateNewItem(r.GetContext(), static_cast<std::uint16_t>(def.EntryId),
                                                               static_cast<float>(condition), 100.0f, 0);
        if (!item) continue;
        // The first ten items go to slots 0 to 9, later ones to the inventory. A slot counts as
        // used even when it refused its item.
        if (placed < 10) {
            SLOTITEM block{};
            block.id = 21;
            block.slot = placed++;
            block.item = item;
            r.ReceiveLocalMessage(21, sizeof block, &block);
            // Message 21 answers true either way, so the slot itself shows whether it took the
            // item; if it did not, the item is still owned here.
            if (r.gear[static_cast<std::size_t>(block.slot)] != item) delete item;
            continue;
        }
        charitemmsgs_GrantToInventory(r, item);
    }
    return false;
}

// --- trade

bool charitemmsgs_StartTrade(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<VALUE> v(data, size);
    CONSOLE* console = r.GetContext() ? r.GetContext()->console : nullptr;
    if (charitemmsgs_Verbose(r)) console->Printf("- %d : rcv CharSysMsg SETLSTPLAYERTRADEID", charitemmsgs_ActorId(r));
    // The own offer goes back to the inventory from its last entry, so removing one does not shift
    // those still to come.
    for (std::int32_t n = 0; n < charitemmsgs_MoveBackLimit && r.tradeCount > 0; ++n) {
        const std::int32_t before = r.tradeCount;
        r.MoveItem(charsys::ContTrade, r.tradeCount - 1, charsys::ContInventory, charsys::Unplaced, 0);
        if (r.tradeCount >= before) break;  // a client waits for the server's commands
    }
    for (CS_INVENTRY& entry : r.tradePartner) {
        if (!entry.item) continue;
        // The load is taken off before the delete, while the item can still be read.
        r.UpdateLoad(entry.item, nullptr, false);
        delete entry.item;
    }
    r.tradePartner.clear();
    r.tradePartnerCount = 0;
    // Set only once both lists are emptied, so nothing offered in the last trade reaches the new
    // one. An id of 1023 leaves the character without a partner.
    r.tradePartnerId = static_cast<std::uint32_t>(v->value);
    if (charitemmsgs_Verbose(r))
        console->Printf("Trade: OwnID=%d OtherID=%d", charitemmsgs_ActorId(r), static_cast<int>(v->value));
    charitemmsgs_ResetTradeState(r, true);
    return true;
}

bool charitemmsgs_TradePartner(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<VALUE> v(data, size);
    v->value = static_cast<std::int32_t>(r.tradePartnerId);
    return true;
}

// The partner's actor told a trade state (108 {157, kind, value}).
void charitemmsgs_TellPartner(FULLCHARSYSTEM& r, std::uint8_t kind, std::int32_t value) {
    BASEWORLDACTOR* partner = charitemmsgs_Partner(r);
    // Without a partner, or with one that has left the world, the state is simply not told.
    if (!partner) return;
    TRADESTATE block{charitemmsgs_TradeState, kind, 0, value};
    partner->ProcessMessage(charitemmsgs_PartnerMessage, sizeof block, &block);
}

bool charitemmsgs_TradeStateChange(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<TRADESTATE> v(data, size);
    CONSOLE* console = r.GetContext() ? r.GetContext()->console : nullptr;
    const bool verbose = charitemmsgs_Verbose(r);
    const int self = charitemmsgs_ActorId(r);
    if (verbose) console->Printf("- %d : rcv CharSysMsg SETPLAYERTRADESTATE", self);
    const std::int32_t value = v->value;
    switch (v->kind) {
    case 1:
        // Only the low byte counts: a value of 256 would read as not accepted.
        r.tradeAccepted = static_cast<std::uint8_t>(value & 0xFF);
        if (verbose) console->Printf("%d : TradeAcceptSelf=%d", self, static_cast<int>(r.tradeAccepted));
        break;
    case 2:
        r.tradePartnerAccepted = static_cast<std::uint8_t>(value & 0xFF);
        if (verbose) console->Printf("%d : TradeAcceptOther=%d", self, static_cast<int>(r.tradePartnerAccepted));
        break;
    case 3:
    case 5: {
        if (verbose) console->Printf("%d : TradeMoneySelf=%d", self, static_cast<int>(value));
        r.tradeMoney = value;
        // The offer told on is held between 0 and the money owned: 500 with 300 in hand goes out
        // as 300. The inner max keeps the upper bound from falling below 0, which std::clamp does
        // not allow.
        const std::int32_t offered = std::clamp(value, 0, std::max(r.money, 0));
        v->value = offered;
        // What is one's own here is the other side's for the partner: 3 is told as 4, and 5 as 6.
        // Kinds 5 and 6 do the same work as 3 and 4 but leave the trade state alone at the end.
        const std::uint8_t told = v->kind == 3 ? 4 : 6;
        charitemmsgs_TellPartner(r, told, offered);
        if (!r.IsServer())
            r.SendCharNetMessage(v->kind == 3 ? charitemmsgs_NetTradeMoney : charitemmsgs_NetTradeMoneyAgain, &offered,
                                 sizeof offered);
        if (v->kind == 3) charitemmsgs_ResetTradeState(r, false);
        break;
    }
    case 4:
    case 6: {
        if (verbose) console->Printf("%d : TradeMoneyOther=%d", self, static_cast<int>(value));
        r.tradePartnerMoney = value;
        // The server holds the partner's offer to the partner's own money, asked for anew each
        // time, and sends it to this character's client. Elsewhere the partner's actor is told the
        // matching kind, 4 as 3 and 6 as 5.
        if (r.IsServer()) {
            // Asked of the partner's actor with a zeroed answer: one that does not answer has none.
            std::int32_t partnerMoney = 0;
            if (BASEWORLDACTOR* partner = charitemmsgs_Partner(r)) {
                VALUE ask{charitemmsgs_MoneyQuery, {}, 0};
                partner->ProcessMessage(charitemmsgs_PartnerMessage, sizeof ask, &ask);
                // Stays 0 when there is no partner or no answer, and the clamp below then brings
                // every offer down to 0.
                partnerMoney = ask.value;
            }
            const std::int32_t offered = std::clamp(value, 0, std::max(partnerMoney, 0));
            v->value = offered;
            r.SendCharNetMessage(v->kind == 4 ? charitemmsgs_NetTradeMoney : charitemmsgs_NetTradeMoneyAgain, &offered,
                                 sizeof offered);
        } else {
            charitemmsgs_TellPartner(r, v->kind == 4 ? 3 : 5, value);
        }
        if (v->kind == 4) charitemmsgs_ResetTradeState(r, false);
        break;
    }
    case 254:
        // The trade is completed on the server alone, and only when both sides have accepted;
        // otherwise the request passes without effect.
        if (r.IsServer() && r.tradeAccepted && r.tradePartnerAccepted) r.CompleteTrade();
        break;
    case 255:
        // Any value but 0 becomes 1. Off the server the new flag is also sent on.
        r.statusFlag = value != 0 ? 1 : 0;
        if (!r.IsServer()) r.SendStatusFlag();
        break;
    default: break;
    }
    return true;
}

bool charitemmsgs_TradeStateQuery(FULLCHARSYSTEM& r, std::int32_t size, void* data) {
    charitemmsgs_View<TRADESTATE> v(data, size);
    // The kinds match those of TradeStateChange, but only the stored states can be asked for: 5,
    // 6, 254 and unknown kinds leave the value as sent, still with true.
    switch (v->kind) {
    case 1: v->value = r.tradeAccepted; break;
    case 2: v->value = r.tradePartnerAccepted; break;
    case 3: v->value = r.tradeMoney; break;
    case 4: v->value = r.tradePartnerMoney; break;
    case 255: v->value = r.statusFlag; break;
    default: break;
    }
    return true;
}

using charmessages::ENTRY;
using charmessages::Rule;

constexpr std::int32_t charitemmsgs_Size(std::size_t bytes) { return static_cast<std::int32_t>(bytes); }

// Each row gives the message id, how its size is tested, the size and the handler. Several AtLeast
// sizes end at the last field used and not at the struct's end (FINDTYPE needs 14 of its 16
// bytes); the view then copies only what came. The AnySize handlers never touch their data. A new
// field read by a handler needs its row's size raised, or short blocks will read it as zero.
const ENTRY charitemmsgs_table[] = {
    // slots and the item in hand
    {20, Rule::Exactly, 24, charitemmsgs_GetSlot},
    {21, Rule::Exactly, 24, charitemmsgs_SetSlot},
    {24, Rule::Exactly, 8, charitemmsgs_SelectSlot},
    {25, Rule::Exactly, 8, charitemmsgs_ActiveSlot},
    {26, Rule::Exactly, 20, charitemmsgs_WeaponUse},
    {27, Rule::AnySize, 0, charitemmsgs_ReloadTest},
    {28, Rule::AnySize, 0, charitemmsgs_ReloadNow},
    {196, Rule::AtLeast, charitemmsgs_Size(offsetof(ITEMREF, item) + 8), charitemmsgs_SetAsideMessage},
    {141, Rule::AtLeast, charitemmsgs_Size(offsetof(HANDLING, record) + 7 * 4), charitemmsgs_Handling},
    {205, Rule::AtLeast, charitemmsgs_Size(sizeof(TOOLLEVEL)), charitemmsgs_ToolLevel},
    // inventory and trade lists
    {50, Rule::Exactly, 24, charitemmsgs_InventoryEntry},
    {51, Rule::Exactly, 24, charitemmsgs_InventoryPlace},
    {52, Rule::Exactly, 24, charitemmsgs_InventoryAdd},
    {148, Rule::AtLeast, charitemmsgs_Size(sizeof(ITEMREF)), charitemmsgs_InventoryAddUnplaced},
    {53, Rule::Exactly, 8, charitemmsgs_InventoryCount},
    {54, Rule::Exactly, 24, charitemmsgs_OwnOfferEntry},
    {58, Rule::Exactly, 24, charitemmsgs_PartnerOfferEntry},
    {57, Rule::Exactly, 8, charitemmsgs_OwnOfferCount},
    {61, Rule::Exactly, 8, charitemmsgs_PartnerOfferCount},
    {181, Rule::AtLeast, charitemmsgs_Size(offsetof(FINDTYPE, container) + 2), charitemmsgs_FindType},
    {182, Rule::AnySize, 0, charitemmsgs_CashIn},
    {192, Rule::Exactly, 24, charitemmsgs_Summaries},
    // storage
    {184, Rule::AtLeast, charitemmsgs_Size(offsetof(STORAGE, count) + 2), charitemmsgs_Storage},
    {185, Rule::AtLeast, charitemmsgs_Size(offsetof(CONTAINERSIZE, size) + 2), charitemmsgs_ContainerSize},
    {186, Rule::AtLeast, charitemmsgs_Size(sizeof(STORAGEQUERY)), charitemmsgs_StorageItem},
    {210, Rule::AtLeast, charitemmsgs_Size(sizeof(SLOTREF)), charitemmsgs_StorageSet},
    {211, Rule::AnySize, 0, charitemmsgs_StorageClear},
    {191, Rule::AnySize, 0, charitemmsgs_WearEquipment},
    // moving and combining
    {121, Rule::AtLeast, charitemmsgs_Size(offsetof(COMBINE, done) + 1), charitemmsgs_Combine},
    {163, Rule::AtLeast, charitemmsgs_Size(sizeof(MOVE)), charitemmsgs_Move},
    {165, Rule::AtLeast, charitemmsgs_Size(sizeof(PLACETRADE)), charitemmsgs_PlaceTrade},
    {166, Rule::AtLeast, charitemmsgs_Size(sizeof(WORLDCONTAINER)), charitemmsgs_WorldContainer},
    {128, Rule::AtLeast, charitemmsgs_Size(sizeof(SLOTREF)), charitemmsgs_Equip},
    {129, Rule::AtLeast, charitemmsgs_Size(sizeof(SLOTREF)), charitemmsgs_TakeSlot},
    {135, Rule::AtLeast, charitemmsgs_Size(sizeof(TAKEOFTYPE)), charitemmsgs_TakeOfType},
    {136, Rule::AtLeast, charitemmsgs_Size(sizeof(TAKEWITHVALUE)), charitemmsgs_TakeWithValue},
    {146, Rule::AtLeast, charitemmsgs_Size(offsetof(DEATHDROP, kind) + 2), charitemmsgs_DeathDrop},
    {108, Rule::AtLeast, charitemmsgs_Size(sizeof(ITEMREF)), charitemmsgs_CanUseItem},
    {162, Rule::AtLeast, charitemmsgs_Size(offsetof(ITEMTYPE, type) + 2), charitemmsgs_CanUseType},
    {187, Rule::AtLeast, charitemmsgs_Size(offsetof(ITEMTYPE, type) + 2), charitemmsgs_MeetsWeaponRequirements},
    {213, Rule::AtLeast, charitemmsgs_Size(sizeof(PROFESSIONRECORD)), charitemmsgs_ProfessionRecord},
    {112, Rule::AtLeast, charitemmsgs_Size(sizeof(SEED)), charitemmsgs_GrantItems},
    {113, Rule::AnySize, 0, charitemmsgs_GrantEverything},
    // trade
    {155, Rule::AtLeast, charitemmsgs_Size(sizeof(VALUE)), charitemmsgs_StartTrade},
    {156, Rule::AtLeast, charitemmsgs_Size(sizeof(VALUE)), charitemmsgs_TradePartner},
    {157, Rule::AtLeast, charitemmsgs_Size(sizeof(TRADESTATE)), charitemmsgs_TradeStateChange},
    {158, Rule::AtLeast, charitemmsgs_Size(sizeof(TRADESTATE)), charitemmsgs_TradeStateQuery},
};

}  // namespace
}  // namespace charitemmsgs

namespace charmessages {

// The span points at the constant table above, so it stays valid for the whole run of the program
// and nothing has to be freed.
std::span<const ENTRY> ItemMessages() { return charitemmsgs::charitemmsgs_table; }

}  // namespace charmessages
