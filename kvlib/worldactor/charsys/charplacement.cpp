// Item and money setters the character commands and the peer's messages share.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "definitions/definitions.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/charnet.h"
#include "worldactor/charsys/factionlookups.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/baseplayer.h"

namespace {
constexpr std::int32_t charplacement_TextMoneyGained = 4;
constexpr std::int32_t charplacement_TextMoneyLost = 6;
constexpr std::uint8_t charplacement_NetItemPos = 20;
constexpr std::int32_t charplacement_TextDropped = 412;
}  // namespace

// Only the grid coordinates of an occupied entry change; its index in the list stays the same. The
// position is held against both inventoryCount and the vector's size because the two are stored
// separately. An empty entry is left alone and nothing is sent for it.
void FULLCHARSYSTEM::SetItemPos(std::uint16_t position, std::uint8_t column, std::uint8_t row) {
    if (logLevel > 2 && context && context->console)
        context->console->Printf("CS : set item pos ID:%i X:%i Y:%i", position, column, row);
    if (position >= inventoryCount || position >= inventory.size()) return;
    CS_INVENTRY& entry = inventory[position];
    if (!entry.item) return;
    if (IsPureClient()) {
        // The position travels low byte first: entry 300 goes out as 44 and 1, followed by column
        // and row. The local entry is changed right after, without waiting for an answer.
        const std::uint8_t body[4] = {static_cast<std::uint8_t>(position & 0xFF), static_cast<std::uint8_t>(position >> 8),
                                      column, row};
        SendCharNetMessage(charplacement_NetItemPos, body, sizeof body);
    }
    entry.column = column;
    entry.row = row;
}

// Returns the amount it replaced, so a caller can still tell the difference. The money text
// follows the sign of the change: going from 500 to 200 gives -300 and shows the loss text with
// 300, while an equal amount shows nothing.
std::int32_t FULLCHARSYSTEM::SetMoney(std::int32_t value) {
    // The range every money change keeps; a commanded value outside it is the peer's
    // fault, not a reason to hold an impossible amount.
    if (value < 0 || value > charsys::MaxMoney) {
        LogMessage("@WCharacter System: money %d out of range, clamped", static_cast<int>(value));
        value = std::clamp(value, 0, charsys::MaxMoney);
    }
    const std::int32_t old = money;
    money = value;
    // Widened before subtracting, so no pair of 32-bit amounts can overflow.
    const std::int64_t change = static_cast<std::int64_t>(value) - old;
    if (change > 0) ShowCharText(charplacement_TextMoneyGained, 6, nullptr, static_cast<std::int32_t>(change));
    else if (change < 0) ShowCharText(charplacement_TextMoneyLost, 6, nullptr, static_cast<std::int32_t>(-change));
    return old;
}

// Appends at index inventoryCount. A false result for a non-null item means it has already gone to
// DropItemToWorld, so the caller must not drop it again.
bool FULLCHARSYSTEM::AddInventoryItem(CS_BASEITEMDATA* item, std::uint16_t place) {
    if (!item) return false;
    // The place packs both coordinates: 0x0305 means column 5 from the low byte and row 3 from the
    // high byte.
    const auto column = static_cast<std::uint8_t>(place & 0xFF);
    const auto row = static_cast<std::uint8_t>(place >> 8);
    const std::int32_t index = inventoryCount;
    if (logLevel > 2) LogMessage("set inv ext TargetslotID %i X:%i Y:%i", index, column, row);
    // The room is checked before anything is queued: a command for an item the record
    // then cannot take would leave the client with an item the authority dropped.
    if (index >= charsys::MaxInventoryEntries - 1 ||
        static_cast<std::int32_t>(inventory.size()) >= charsys::MaxInventoryEntries - 1) {
        LogMessage("@WCharacter System: inventory full, item %u dropped", static_cast<unsigned>(item->GetType()));
        DropItemToWorld(item);
        ShowCharText(charplacement_TextDropped, 6, nullptr, 0);
        return false;
    }
    // The command carries the same index and packed place that PutInventoryItem gets below, so
    // both sides file the item under one position.
    if (commands) commands->AddItem(charsys::ContInventory, place, item, index);
    if (PutInventoryItem(index, column, row, item, true)) return true;
    DropItemToWorld(item);
    return false;
}

namespace {
constexpr std::uint8_t charplacement_MoneyRecord = 6;
constexpr std::uint32_t charplacement_MoneyNotice = 2;
constexpr std::int32_t charplacement_CashInReason = 4;

// Copied bytewise because fields inside a property record start at offset 2 and need not be
// aligned for a 32-bit read.
std::int32_t charplacement_I32(const std::uint8_t* entry, std::int32_t at) {
    std::int32_t value = 0;
    std::memcpy(&value, entry + at, sizeof value);
    return value;
}
}  // namespace

// Pays the amount in the item's money record into the character's money but leaves the item itself
// in place: CashInItems takes it out and deletes it when this returns true. An item without the
// record changes nothing.
bool FULLCHARSYSTEM::CashInItem(CS_BASEITEMDATA* item) {
    const std::uint8_t* entry = item ? item->FindSpecial(charplacement_MoneyRecord) : nullptr;
    if (!entry) return false;
    const std::int32_t amount = charplacement_I32(entry, 2);
    // One money rule: in 64 bits, never below 0, every gain held at the cap.
    const std::int64_t next = static_cast<std::int64_t>(money) + amount;
    // Refused before anyone is notified. This also keeps the negation below in range: an amount of
    // -2147483648 added to any 32-bit money gives at most -1, so it never gets that far.
    if (next < 0 || next > std::numeric_limits<std::int32_t>::max()) return false;
    std::uint8_t notice[32] = {};
    // Direction, size of the change, character and reason fill the first 16 bytes and the rest
    // stays zero. An amount of -250 is sent as 0 and 250.
    const std::int32_t fields[4] = {amount >= 0 ? 1 : 0, amount < 0 ? -amount : amount, charId, charplacement_CashInReason};
    std::memcpy(notice, fields, sizeof fields);
    NotifyObservers(charplacement_MoneyNotice, sizeof notice, notice);
    // A sum between the cap and the 32-bit limit is still paid, but the surplus is lost; the
    // notice has carried the full amount.
    money = static_cast<std::int32_t>(std::min<std::int64_t>(next, charsys::MaxMoney));
    return true;
}

bool FULLCHARSYSTEM::CashInItems() {
    // The authority's to decide: its commands take the items out on the client.
    if (IsPureClient()) return false;
    bool any = false;
    for (std::size_t i = 0; i < inventory.size(); ++i) {
        if (!CashInItem(inventory[i].item)) continue;
        delete TakeContainerItem(charsys::ContInventory, static_cast<std::int32_t>(i));
        any = true;
    }
    for (std::int32_t slot = 0; slot < charsys::GearSlotCount; ++slot) {
        // Taken out whole, whatever the slot's move rules: a card that stayed would be
        // paid again.
        if (!CashInItem(gear[static_cast<std::size_t>(slot)])) continue;
        delete TakeContainerItem(charsys::ContGear, slot);
        any = true;
    }
    // One command with the final sum covers every item paid in this pass.
    if (any && commands) commands->AddSetMoney(money);
    return any;
}

namespace {
// The item's property record copied for an edit; false when it is missing or its
// first id is not the one expected.
bool charplacement_Record(const CS_BASEITEMDATA* item, std::uint8_t kind, std::int32_t first,
                          std::vector<std::uint8_t>& copy, std::uint8_t need = 10) {
    const std::uint8_t* entry = item ? item->FindSpecial(kind) : nullptr;
    // The second byte is taken as the record's whole length, head included. Ten bytes cover the
    // two ids at offsets 2 and 6; a caller that touches only the first passes 6.
    if (!entry || entry[1] < need || charplacement_I32(entry, 2) != first) return false;
    copy.assign(entry, entry + entry[1]);
    return true;
}
void charplacement_PutI32(std::vector<std::uint8_t>& copy, std::int32_t at, std::int32_t value) {
    std::memcpy(copy.data() + at, &value, sizeof value);
}
}  // namespace

// Works as compare and replace: the id at offset 2 must equal old, otherwise the item is unchanged
// and the result is false. The edit is made on a copy and handed back whole through SetSpecial.
bool FULLCHARSYSTEM::SetItemApartment(CS_BASEITEMDATA* item, std::int32_t old, std::int32_t next) {
    std::vector<std::uint8_t> copy;
    if (!charplacement_Record(item, 2, old, copy)) return false;
    charplacement_PutI32(copy, 2, next);
    item->SetSpecial(2, copy.data());
    if (logLevel > 2) LogMessage("New Appartement ID set: %i", next);
    ShowCharText(401, 6, nullptr, 0);
    return true;
}

bool FULLCHARSYSTEM::SetItemInscription(CS_BASEITEMDATA* item, std::int32_t old, std::int32_t next) {
    std::vector<std::uint8_t> copy;
    if (!charplacement_Record(item, 13, old, copy, 6)) return false;
    charplacement_PutI32(copy, 2, next);
    item->SetSpecial(13, copy.data());
    if (logLevel > 2) LogMessage("New Inscription ID set: %i", next);
    if (owner) {
        std::int32_t notice[2] = {8, next};
        owner->ProcessMessage(8019, sizeof notice, notice);
    }
    return true;
}

// The vehicle id serves only as the match and stays as it is; the owner at offset 6 is what
// changes. SetItemVehicle replaces both.
bool FULLCHARSYSTEM::SetItemVehicleOwner(CS_BASEITEMDATA* item, std::int32_t vehicle, std::int32_t newOwner) {
    std::vector<std::uint8_t> copy;
    if (!charplacement_Record(item, 8, vehicle, copy)) return false;
    charplacement_PutI32(copy, 6, newOwner);
    item->SetSpecial(8, copy.data());
    if (logLevel > 2) LogMessage("Upd Vehicle Owner ID: %i, owner %i", vehicle, newOwner);
    ShowCharText(404, 6, nullptr, 0);
    return true;
}

bool FULLCHARSYSTEM::SetItemVehicle(CS_BASEITEMDATA* item, std::int32_t old, std::int32_t next, std::int32_t newOwner) {
    std::vector<std::uint8_t> copy;
    if (!charplacement_Record(item, 8, old, copy)) return false;
    charplacement_PutI32(copy, 2, next);
    charplacement_PutI32(copy, 6, newOwner);
    item->SetSpecial(8, copy.data());
    if (logLevel > 2) LogMessage("New Vehicle ID set: %i, owner %i", next, newOwner);
    ShowCharText(404, 6, nullptr, 0);
    return true;
}

bool FULLCHARSYSTEM::SetItemClan(CS_BASEITEMDATA* item, std::int32_t old, std::int32_t clan, std::int32_t apartment) {
    std::vector<std::uint8_t> copy;
    if (!charplacement_Record(item, 4, old, copy)) return false;
    charplacement_PutI32(copy, 2, clan);
    charplacement_PutI32(copy, 6, apartment);
    item->SetSpecial(4, copy.data());
    if (logLevel > 2) LogMessage("New Clan ID set: %i App ID: %i", clan, apartment);
    ShowCharText(81, 6, nullptr, 0);
    // The clan's faction item makes its faction the character's, with the standing the
    // character has with it.
    const Def::Item* def = FindItemDef(item->GetType());
    const std::int32_t faction = def ? def->Value2 : 0;
    // Faction 0 is never taken, and the index must fit the faction count, the loaded values and
    // the single byte of factionId. If a test fails, the new clan ids stay set, the faction is
    // unchanged and the result is still true.
    if (faction > 0 && faction < GetFactionCount() && static_cast<std::size_t>(faction) < factionValues.size() &&
        faction <= 0xFF) {
        factionId = static_cast<std::uint8_t>(faction);
        const float stored = factionValues[static_cast<std::size_t>(faction)];
        // Held inside the 32-bit range before the cast, which is undefined for a float beyond it.
        // The fraction is cut: 1234.7 becomes 1234.
        sympathy = std::isfinite(stored) ? static_cast<std::int32_t>(std::clamp(stored, -2.0e9f, 2.0e9f)) : 0;
    }
    return true;
}
