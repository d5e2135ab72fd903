// The interface's actions on the authority side: item use by kind, the key and card
// bindings, equipping, the mission give-up, the holo request, the reload test and the
// game masters' editing actions.
#include "worldactor/charsys/charguiactions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "definitions/definitions.h"
#include "host/basehost.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "platform/win32/kernel.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/charfactions.h"
#include "worldactor/charsys/csmission.h"
#include "worldactor/charsys/csrandom.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/xpforlevel.h"
#include "worldactor/player/baseplayer.h"

namespace {

// Text ids for ShowCharText. Most explain why a use was refused; 80, 400 and 403 are shown when a
// key has been stamped and its request sent.
constexpr std::int32_t charguiactions_TextGameMode = 29;
constexpr std::int32_t charguiactions_TextSympathy = 79;
constexpr std::int32_t charguiactions_TextClanKey = 80;
constexpr std::int32_t charguiactions_TextNoItem = 82;
constexpr std::int32_t charguiactions_TextOtherTarget = 84;
constexpr std::int32_t charguiactions_TextNoTarget = 85;
constexpr std::int32_t charguiactions_TextLimit = 86;
constexpr std::int32_t charguiactions_TextPvp = 88;
constexpr std::int32_t charguiactions_TextCannotUse = 155;
constexpr std::int32_t charguiactions_TextOwnFaction = 157;
constexpr std::int32_t charguiactions_TextFactionMask = 159;
constexpr std::int32_t charguiactions_TextDrugged = 161;
constexpr std::int32_t charguiactions_TextApartmentKey = 400;
constexpr std::int32_t charguiactions_TextNoApartment = 402;
constexpr std::int32_t charguiactions_TextVehicleKey = 403;
constexpr std::int32_t charguiactions_TextNoVehicle = 405;
// The renderMode value in which charguiactions_UseInventoryItem refuses key and card kinds. Drugs
// stay usable there.
constexpr std::int32_t charguiactions_GameModeNoKeys = 2;
// Apartment rows used when the item definition names none, that is when its Value1 is 0.
constexpr std::int32_t charguiactions_DefaultApartmentRow = 500;
constexpr std::int32_t charguiactions_DefaultClanRow = 1;
constexpr std::uint8_t charguiactions_NetSkillLevel = 11;
constexpr std::uint8_t charguiactions_NetReload = 22;
constexpr std::uint32_t charguiactions_MoneyNotice = 2;
constexpr std::int32_t charguiactions_MoneyCardReason = 4;
constexpr std::int32_t charguiactions_QueryTarget = 10;
constexpr std::int32_t charguiactions_QueryLimit = 13;
// Byte offset of the target id inside the 48-byte answer to the position message.
constexpr std::int32_t charguiactions_PositionTargetAt = 20;
// Bound of a stored faction value in either direction. A shown value of 100 just reaches it: (100
// / 0.1) squared is 1000000.
constexpr float charguiactions_ValueLimit = 1000000.0f;

// Copies the bytes out because fields sit at odd offsets, such as an int32 at body + 1, where a
// direct pointer cast would be misaligned. There is no bounds check: for action bodies the length
// column of charguiactions_Table is what keeps the read inside the block.
template <class T>
T charguiactions_Get(const void* data, std::size_t offset) {
    T value{};
    std::memcpy(&value, static_cast<const std::uint8_t*>(data) + offset, sizeof value);
    return value;
}

// The counterpart of charguiactions_Get. The width written is that of T, so the message builders
// name the type wherever a literal or a conversion could change it.
template <class T>
void charguiactions_Put(void* data, std::size_t offset, T value) {
    std::memcpy(static_cast<std::uint8_t*>(data) + offset, &value, sizeof value);
}

void charguiactions_Text(FULLCHARSYSTEM& r, std::int32_t id) { r.ShowCharText(id, 6, nullptr, 0); }

// False when there is no context or host, or when the host does not accept the message. Queries
// get their answer through a pointer inside the block, so the buffer behind it must live until
// this returns.
bool charguiactions_ToWorld(FULLCHARSYSTEM& r, std::uint32_t id, std::uint32_t size, void* block) {
    HOSTCONTEXT* context = r.GetContext();
    return context && context->host && context->host->Receive(id, size, block);
}

// An actor id for the request blocks; 0 stands for a character without an owner.
std::int32_t charguiactions_ActorId(const FULLCHARSYSTEM& r) {
    return r.GetOwner() ? static_cast<std::int32_t>(r.GetOwner()->GetId()) : 0;
}

// An int32 of a property entry {kind, length, payload}; false when the entry is missing
// or too short for it.
bool charguiactions_Property(const CS_BASEITEMDATA* item, std::uint8_t kind, std::size_t at, std::int32_t& value) {
    const std::uint8_t* entry = item ? item->FindSpecial(kind) : nullptr;
    // The length byte counts the two header bytes as well. A value at 2 needs a length of at least
    // 6, and a second one at 6 needs at least 10.
    if (!entry || entry[1] < at + 4) return false;
    value = charguiactions_Get<std::int32_t>(entry, at);
    return true;
}

// Every item the bindings look at: the inventory, then the 60 slots.
template <class F>
bool charguiactions_ForEveryItem(FULLCHARSYSTEM& r, F&& apply) {
    bool any = false;
    // The smaller of the stored count and the real vector size, with a negative count read as 0,
    // so a mismatch between the two cannot index past the end.
    const std::size_t count = std::min(r.inventory.size(), static_cast<std::size_t>(std::max(r.inventoryCount, 0)));
    for (std::size_t i = 0; i < count; ++i)
        if (CS_BASEITEMDATA* item = r.inventory[i].item) any = apply(item) || any;
    for (CS_BASEITEMDATA* item : r.gear)
        if (item) any = apply(item) || any;
    return any;
}

// ---- item use (action 1)

// The key uses: the item leaves the inventory with its command, takes its new property
// and comes back at the end, so the client's copy carries the property too.
CS_BASEITEMDATA* charguiactions_TakeForKey(FULLCHARSYSTEM& r, std::int32_t index) {
    // From here the handler owns the item. Each path that gets one has to end in
    // charguiactions_PutBack, or the item is lost to the character.
    return r.RemoveInventoryItem(index, 0);
}

void charguiactions_PutBack(FULLCHARSYSTEM& r, CS_BASEITEMDATA* item) {
    // Null is accepted, which lets the clan key use one failure path both for a failed removal and
    // for a missing row.
    if (item) r.AddInventoryItem(item, charsys::Unplaced);
}

struct charguiactions_KeyRow {
    const Def::Apartment* row = nullptr;
    std::int32_t entry = 0;
};

// Looks up the named row, or the fallback when named is 0, and picks one of its places at random.
// Without a row the pointer stays null and entry stays 0, so callers test row first.
charguiactions_KeyRow charguiactions_FindKeyRow(std::int32_t named, std::int32_t fallback) {
    charguiactions_KeyRow out;
    out.row = FindApartmentDef(named != 0 ? named : fallback);
    if (out.row) out.entry = charguiactions::PickEntry(out.row->AppPlaceIds, GetCsRandom().Rand());
    return out;
}

// A key has two lives. Without property 2 it is stamped with a fresh key and request 15 goes to
// the world; once it carries the property, a use only sends request 14 with the stored number and
// the item stays where it is.
void charguiactions_UseApartmentKey(FULLCHARSYSTEM& r, std::int32_t index, CS_BASEITEMDATA* item,
                                    const Def::Item& def) {
    if (item->FindSpecial(2)) {
        std::int32_t key = 0;
        // A property too short to hold the number ends the use without a text, and the item is not
        // stamped again.
        if (!charguiactions_Property(item, 2, 2, key)) return;
        std::int32_t request[3] = {14, charguiactions_ActorId(r), key};
        charguiactions_ToWorld(r, charguiactions::MsgWorldRequest, sizeof request, request);
        return;
    }
    CS_BASEITEMDATA* taken = charguiactions_TakeForKey(r, index);
    if (!taken) return;
    // The same number goes into the item and into the request. The request names no inventory
    // index, so this number is what ties the two together.
    const std::uint32_t key = charguiactions::ClockKey();
    std::uint8_t property[6] = {2, 6};
    charguiactions_Put(property, 2, key);
    taken->SetSpecial(2, property);
    const charguiactions_KeyRow found = charguiactions_FindKeyRow(def.Value1, charguiactions_DefaultApartmentRow);
    if (found.row) {
        // The two text pointers sit at 20 and 28 and take 8 bytes each, which makes up the 36
        // bytes. They are addresses in this process, so the block is only meaningful to a receiver
        // here. Bytes 12 to 15 stay zero.
        std::uint8_t request[36] = {};
        charguiactions_Put<std::int32_t>(request, 0, 15);
        charguiactions_Put<std::int32_t>(request, 4, charguiactions_ActorId(r));
        charguiactions_Put<std::uint32_t>(request, 8, key);
        charguiactions_Put<std::int32_t>(request, 16, found.entry);
        charguiactions_Put<const char*>(request, 20, found.row->Name.c_str());
        charguiactions_Put<const char*>(request, 28, "-");
        charguiactions_ToWorld(r, charguiactions::MsgWorldRequest, sizeof request, request);
        charguiactions_Text(r, charguiactions_TextApartmentKey);
    }
    // The item returns even when no row was found; in that case it carries the new key but no
    // request was sent.
    charguiactions_PutBack(r, taken);
}

// An already bound key sends request 18 at once. Otherwise the character must pass the malus,
// sympathy, own-faction and mask tests before the item is touched, so a refusal there leaves the
// inventory unchanged.
void charguiactions_UseClanKey(FULLCHARSYSTEM& r, std::int32_t index, CS_BASEITEMDATA* item, const Def::Item& def) {
    std::int32_t first = 0, second = 0;
    // The sign separates the two states: a number from ClockKey has its top bit set and reads as
    // negative here, so a key stamped but not yet rebound falls through to the tests below.
    if (charguiactions_Property(item, 4, 2, first) && charguiactions_Property(item, 4, 6, second) && first >= 0) {
        std::int32_t request[4] = {18, charguiactions_ActorId(r), first, second};
        charguiactions_ToWorld(r, charguiactions::MsgWorldRequest, sizeof request, request);
        return;
    }
    if (r.malusEnabled) {
        charguiactions_Text(r, charguiactions_TextPvp);
        return;
    }
    const std::int32_t faction = def.Value2;
    // Value2 of the item definition is table data, so it is checked against both the count and the
    // vector before it is used as an index.
    if (faction < 0 || faction >= r.factionValueCount || static_cast<std::size_t>(faction) >= r.factionValues.size())
        return;
    const float stored = r.factionValues[static_cast<std::size_t>(faction)];
    // The cast drops the fraction, so a setting of 50.9 counts as 50.
    const auto s = static_cast<float>(static_cast<std::int32_t>(GetCharSetting(9, 50.0f)));
    // With the setting at 50 the threshold is 50 * 50 / 0.1 = 25000. The negated comparison also
    // refuses a stored value that is not a number.
    if (!(stored >= (s * s) / 0.1f)) {
        charguiactions_Text(r, charguiactions_TextSympathy);
        return;
    }
    if (faction != r.factionId) {
        charguiactions_Text(r, charguiactions_TextOwnFaction);
        return;
    }
    // Setting 28 at 1 keeps the general permission closed and the faction's own bit must be set; a
    // setting that differs from 1 by 0.001 or more opens it for everyone.
    const bool settingOpens = std::fabs(GetCharSetting(28, 1.0f) - 1.0f) >= 0.001f;
    // Faction 3 needs bit 8 in factionFlags. The test for 32 comes first because shifting a 32-bit
    // value that far is undefined.
    const bool maskOpens = r.factionId < 32 && (r.factionFlags & (1u << r.factionId)) != 0;
    if (!settingOpens && !maskOpens) {
        charguiactions_Text(r, charguiactions_TextFactionMask);
        return;
    }
    CS_BASEITEMDATA* taken = charguiactions_TakeForKey(r, index);
    const std::uint32_t key = charguiactions::ClockKey();
    const charguiactions_KeyRow found = charguiactions_FindKeyRow(def.Value1, charguiactions_DefaultClanRow);
    if (taken) {
        std::uint8_t property[10] = {4, 10};
        // Only the first number is filled in. The second, at 6, stays zero from the initializer,
        // and the length 10 already makes room for it.
        charguiactions_Put(property, 2, key);
        taken->SetSpecial(4, property);
    }
    // An item that was taken but found no row goes back with its new key. That key reads as
    // negative, so the next use runs through the tests and stamps it again.
    if (!taken || !found.row) {
        charguiactions_Text(r, charguiactions_TextNoItem);
        charguiactions_PutBack(r, taken);
        return;
    }
    charguiactions_Text(r, charguiactions_TextClanKey);
    // Laid out like the apartment request, with the faction at 20 and the sympathy at 24 inserted,
    // which moves the two pointers to 28 and 36.
    std::uint8_t request[44] = {};
    charguiactions_Put<std::int32_t>(request, 0, 19);
    charguiactions_Put<std::int32_t>(request, 4, charguiactions_ActorId(r));
    charguiactions_Put<std::uint32_t>(request, 8, key);
    charguiactions_Put<std::int32_t>(request, 16, found.entry);
    charguiactions_Put<std::int32_t>(request, 20, faction);
    // Converting a float outside the int32 range is undefined, so the value is held inside it
    // before the cast.
    const float held = std::clamp(stored, -2.0e9f, 2.0e9f);
    charguiactions_Put<std::int32_t>(request, 24, static_cast<std::int32_t>(held));
    charguiactions_Put<const char*>(request, 28, found.row->Name.c_str());
    charguiactions_Put<const char*>(request, 36, "-");
    charguiactions_ToWorld(r, charguiactions::MsgWorldRequest, sizeof request, request);
    charguiactions_PutBack(r, taken);
}

// Pays out the amount in property 6 and destroys the card. A card without a readable amount does
// nothing, and a refused sum leaves both card and money as they were.
void charguiactions_UseMoneyCard(FULLCHARSYSTEM& r, std::int32_t index, CS_BASEITEMDATA* item) {
    std::int32_t amount = 0;
    if (!charguiactions_Property(item, 6, 2, amount)) return;
    // The one money rule: in 64 bits, never below 0 nor past what money holds, held at
    // the cap.
    const std::int64_t next = static_cast<std::int64_t>(r.money) + amount;
    // A sum between the cap and the int32 maximum is not refused: the money stops at the cap, the
    // rest of the amount is gone and the card is still used up.
    if (next < 0 || next > std::numeric_limits<std::int32_t>::max()) {
        LogMessage("@WCHARSYS : money card of %d refused (money %d)", static_cast<int>(amount), static_cast<int>(r.money));
        return;
    }
    std::uint8_t notice[32] = {};
    const std::int32_t fields[4] = {1, amount, r.charId, charguiactions_MoneyCardReason};
    std::memcpy(notice, fields, sizeof fields);
    // The notice goes out before the money changes and carries the card's full amount, even if the
    // cap then cuts the payout.
    r.NotifyObservers(charguiactions_MoneyNotice, sizeof notice, notice);
    r.SetMoney(static_cast<std::int32_t>(std::min<std::int64_t>(next, charsys::MaxMoney)));
    // Sends the money as it stands after SetMoney, not the computed sum.
    if (CS_CMDL* list = r.GetCommands()) list->AddSetMoney(r.money);
    delete r.RemoveInventoryItem(index, 0);
}

// Checks in turn that no weapon lock is held, that the actor has a target, that this target is the
// one the world names, and that the limit is not reached. Each failed check shows its own text and
// keeps the item.
void charguiactions_UseVehicleToken(FULLCHARSYSTEM& r, std::int32_t index, CS_BASEITEMDATA* item,
                                    const Def::Item& def) {
    if (r.weaponLockCount != 0) {
        charguiactions_Text(r, charguiactions_TextDrugged);
        return;
    }
    // One piece of a stack is used.
    const std::int32_t count = item->GetStackCount() > 1 ? 1 : 0;
    // Both answers start zeroed: an unanswered query reads 0.
    std::uint8_t group[12] = {};
    // A query block holds the query id at 0, the address of the answer buffer at 8 and its size at
    // 16. The host writes into these local buffers while the call runs.
    std::uint8_t query[24] = {};
    charguiactions_Put<std::int32_t>(query, 0, charguiactions_QueryTarget);
    charguiactions_Put<void*>(query, 8, group);
    charguiactions_Put<std::uint32_t>(query, 16, sizeof group);
    charguiactions_ToWorld(r, charguiactions::MsgWorldQuery, sizeof query, query);
    std::uint8_t position[48] = {};
    if (BASEPLAYER* owner = r.GetOwner()) owner->ProcessMessage(charguiactions::MsgActorPosition, sizeof position, position);
    const auto target = charguiactions_Get<std::int32_t>(position, charguiactions_PositionTargetAt);
    // Without an owner the position stays zeroed, so the target reads 0 and the use ends here.
    if (target < 1) {
        charguiactions_Text(r, charguiactions_TextNoTarget);
        return;
    }
    // An unanswered group query leaves 0 at offset 4, which cannot equal a target of at least 1,
    // so silence from the world counts as a mismatch.
    if (target != charguiactions_Get<std::int32_t>(group, 4)) {
        charguiactions_Text(r, charguiactions_TextOtherTarget);
        return;
    }
    std::uint8_t limits[8] = {};
    // The block is reused, so it is cleared before the second query is written into it.
    std::memset(query, 0, sizeof query);
    charguiactions_Put<std::int32_t>(query, 0, charguiactions_QueryLimit);
    charguiactions_Put<void*>(query, 8, limits);
    charguiactions_Put<std::uint32_t>(query, 16, sizeof limits);
    charguiactions_ToWorld(r, charguiactions::MsgWorldQuery, sizeof query, query);
    // The first number is compared with the second as its limit: 2 of 3 passes, 3 of 3 does not.
    // An unanswered query compares 0 with 0 and is refused too.
    if (charguiactions_Get<std::int32_t>(limits, 0) >= charguiactions_Get<std::int32_t>(limits, 4)) {
        charguiactions_Text(r, charguiactions_TextLimit);
        return;
    }
    std::uint8_t use[8] = {1};
    charguiactions_Put<std::int32_t>(use, 4, def.Value1);
    BASEPLAYER* owner = r.GetOwner();
    // The item is spent only after the actor accepts the action; a refusal costs nothing and shows
    // no text.
    if (owner && owner->ProcessMessage(charguiactions::MsgActorAction, sizeof use, use))
        delete r.RemoveInventoryItem(index, count);
}

// Works like the apartment key with property 8: a key that carries it sends request 29 with the
// stored number, a fresh one is stamped and sends request 30.
void charguiactions_UseVehicleKey(FULLCHARSYSTEM& r, std::int32_t index, CS_BASEITEMDATA* item, const Def::Item& def) {
    if (item->FindSpecial(8)) {
        std::int32_t key = 0;
        if (!charguiactions_Property(item, 8, 2, key)) return;
        std::int32_t request[3] = {29, charguiactions_ActorId(r), key};
        charguiactions_ToWorld(r, charguiactions::MsgWorldRequest, sizeof request, request);
        return;
    }
    CS_BASEITEMDATA* taken = charguiactions_TakeForKey(r, index);
    if (!taken) return;
    const std::uint32_t key = charguiactions::ClockKey();
    // The number takes bytes 2 to 5. Bytes 6 to 9 are set to 0xFF one field at a time, two single
    // bytes and one 16-bit value, where the other key properties leave theirs zero.
    std::uint8_t property[10] = {8, 10};
    charguiactions_Put(property, 2, key);
    property[6] = 0xFF;
    property[7] = 0xFF;
    charguiactions_Put<std::uint16_t>(property, 8, 0xFFFF);
    taken->SetSpecial(8, property);
    std::uint8_t request[13] = {};
    charguiactions_Put<std::int32_t>(request, 0, 30);
    charguiactions_Put<std::int32_t>(request, 4, charguiactions_ActorId(r));
    charguiactions_Put<std::uint32_t>(request, 8, key);
    // The last field is a single byte right after the key, hence the odd size of 13. A Value1 of 0
    // is sent as 1.
    request[12] = def.Value1 != 0 ? static_cast<std::uint8_t>(def.Value1) : 1;
    charguiactions_ToWorld(r, charguiactions::MsgWorldRequest, sizeof request, request);
    charguiactions_Text(r, charguiactions_TextVehicleKey);
    charguiactions_PutBack(r, taken);
}

// Unlike the other keys, an item that already has its property does nothing on a further use; its
// number is changed later through charguiactions_Inscription.
void charguiactions_UseInscribed(FULLCHARSYSTEM& r, std::int32_t index, CS_BASEITEMDATA* item) {
    if (item->FindSpecial(13)) return;  // inscribed already
    CS_BASEITEMDATA* taken = charguiactions_TakeForKey(r, index);
    if (!taken) return;
    // A random number is added to the clock, so two items used in the same millisecond need not
    // share a key. The top three bits are then forced on: 0x12345678 becomes 0xF2345678. The
    // unsigned sum may wrap without harm.
    const std::uint32_t key =
        (static_cast<std::uint32_t>(GetCsRandom().Rand()) + static_cast<std::uint32_t>(timeGetTime())) | 0xE0000000u;
    std::uint8_t property[6] = {13, 6};
    charguiactions_Put(property, 2, key);
    taken->SetSpecial(13, property);
    std::int32_t request[4] = {34, charguiactions_ActorId(r), static_cast<std::int32_t>(key), 0};
    charguiactions_ToWorld(r, charguiactions::MsgWorldRequest, sizeof request, request);
    charguiactions_PutBack(r, taken);
}

// Finds the entry, asks whether the character may use it, then hands over to the handler of its
// kind. True means that a handler was called, not that the use succeeded: handlers refuse through
// a text or by returning early.
bool charguiactions_UseInventoryItem(FULLCHARSYSTEM& r, const std::uint8_t* body, std::int32_t, charguiactions::SOURCE) {
    const auto index = static_cast<std::int32_t>(charguiactions_Get<std::uint16_t>(body, 1));
    // An index equal to the count is one past the last entry.
    if (index >= r.inventoryCount || static_cast<std::size_t>(index) >= r.inventory.size()) {
        LogMessage("CHARSYS : wrong slot for useinvitem %i", index);
        return false;
    }
    CS_BASEITEMDATA* item = r.inventory[static_cast<std::size_t>(index)].item;
    if (!item) return false;
    if (!r.CanUseItemRecord(item)) {
        charguiactions_Text(r, charguiactions_TextCannotUse);
        return false;
    }
    const Def::Item* def = FindItemDef(item->GetType());
    if (!def) return false;
    const auto kind = static_cast<std::int32_t>(def->Type);
    // The first part is a numeric range, so a kind whose number lies between the apartment key and
    // the vehicle key falls under the mode restriction without being named here.
    const bool keyOrCard = (kind >= charguiactions::UseApartmentKey && kind <= charguiactions::UseVehicleKey) ||
                           kind == charguiactions::UseInscribed;
    HOSTCONTEXT* context = r.GetContext();
    if (keyOrCard && context && context->renderMode == charguiactions_GameModeNoKeys) {
        charguiactions_Text(r, charguiactions_TextGameMode);
        return false;
    }
    switch (kind) {
    case charguiactions::UseDrug: r.UseDrug(charsys::ContInventory, index); return true;
    case charguiactions::UseApartmentKey: charguiactions_UseApartmentKey(r, index, item, *def); return true;
    case charguiactions::UseClanKey: charguiactions_UseClanKey(r, index, item, *def); return true;
    case charguiactions::UseMoneyCard: charguiactions_UseMoneyCard(r, index, item); return true;
    case charguiactions::UseVehicleToken: charguiactions_UseVehicleToken(r, index, item, *def); return true;
    case charguiactions::UseVehicleKey: charguiactions_UseVehicleKey(r, index, item, *def); return true;
    case charguiactions::UseInscribed: charguiactions_UseInscribed(r, index, item); return true;
    default: return false;
    }
}

// ---- bindings (actions 2, 4, 12, 13, 15)

bool charguiactions_Apartment(FULLCHARSYSTEM& r, const std::uint8_t* body, std::int32_t, charguiactions::SOURCE) {
    const auto old = charguiactions_Get<std::int32_t>(body, 1);
    const auto next = charguiactions_Get<std::int32_t>(body, 5);
    if (charguiactions_ForEveryItem(r, [&](CS_BASEITEMDATA* item) { return r.SetItemApartment(item, old, next); }))
        return true;
    charguiactions_Text(r, charguiactions_TextNoApartment);
    return false;
}

bool charguiactions_Clan(FULLCHARSYSTEM& r, const std::uint8_t* body, std::int32_t, charguiactions::SOURCE) {
    const auto old = charguiactions_Get<std::int32_t>(body, 1);
    const auto apartment = charguiactions_Get<std::int32_t>(body, 5);
    // The body carries the apartment before the clan, while SetItemClan takes the clan first;
    // swapping the two would compile without complaint.
    const auto clan = charguiactions_Get<std::int32_t>(body, 9);
    if (charguiactions_ForEveryItem(r, [&](CS_BASEITEMDATA* item) { return r.SetItemClan(item, old, clan, apartment); }))
        return true;
    charguiactions_Text(r, charguiactions_TextNoItem);
    return false;
}

// Changes both the vehicle number and the owner; charguiactions_VehicleOwner is the variant for a
// vehicle number that stays the same.
bool charguiactions_VehicleKey(FULLCHARSYSTEM& r, const std::uint8_t* body, std::int32_t, charguiactions::SOURCE) {
    const auto old = charguiactions_Get<std::int32_t>(body, 1);
    const auto next = charguiactions_Get<std::int32_t>(body, 5);
    const auto newOwner = charguiactions_Get<std::int32_t>(body, 9);
    if (charguiactions_ForEveryItem(r, [&](CS_BASEITEMDATA* item) { return r.SetItemVehicle(item, old, next, newOwner); }))
        return true;
    charguiactions_Text(r, charguiactions_TextNoVehicle);
    return false;
}

bool charguiactions_VehicleOwner(FULLCHARSYSTEM& r, const std::uint8_t* body, std::int32_t, charguiactions::SOURCE) {
    const auto vehicle = charguiactions_Get<std::int32_t>(body, 1);
    const auto newOwner = charguiactions_Get<std::int32_t>(body, 5);
    if (charguiactions_ForEveryItem(r, [&](CS_BASEITEMDATA* item) { return r.SetItemVehicleOwner(item, vehicle, newOwner); }))
        return true;
    charguiactions_Text(r, charguiactions_TextNoVehicle);
    return false;
}

// The inscribed item becomes the next item type, which keeps the inscription.
bool charguiactions_Replace(FULLCHARSYSTEM& r, CS_BASEITEMDATA* item) {
    const std::uint8_t* entry = item->FindSpecial(13);
    if (!entry) return false;
    // Copied before the item is deleted, because entry points into the item's own data. The length
    // byte covers the header too, so the copy can go to SetSpecial as it is.
    std::vector<std::uint8_t> inscription(entry, entry + entry[1]);
    const auto nextType = static_cast<std::uint16_t>(item->GetType() + 1);
    if (!FindItemDef(nextType)) return false;
    CS_BASEITEMDATA* taken = nullptr;
    for (std::int32_t i = 0; i < r.inventoryCount && static_cast<std::size_t>(i) < r.inventory.size(); ++i)
        if (r.inventory[static_cast<std::size_t>(i)].item == item) taken = r.RemoveInventoryItem(i, 0);
    // The slots are searched only if the inventory did not hold the item.
    for (std::int32_t slot = 0; !taken && slot < charsys::GearSlotCount; ++slot)
        if (r.gear[static_cast<std::size_t>(slot)] == item) taken = r.RemoveGearItem(slot);
    if (!taken) return false;  // its place keeps it
    // The new item takes over the first condition value of the old one, or 255 when it has none.
    const float quality = taken->GetConditionCount() > 0 ? static_cast<float>(taken->GetCondition(0)) : 255.0f;
    delete taken;
    CS_BASEITEMDATA* made = CS_BASEITEMDATA::CreateNewItem(r.GetContext(), nextType, 0.0f, quality, 0);
    if (!made) return false;
    made->SetSpecial(13, inscription.data());
    r.AddInventoryItem(made, charsys::Unplaced);
    return true;
}

bool charguiactions_Inscription(FULLCHARSYSTEM& r, const std::uint8_t* body, std::int32_t, charguiactions::SOURCE) {
    const auto old = charguiactions_Get<std::int32_t>(body, 1);
    const auto next = charguiactions_Get<std::int32_t>(body, 5);
    CS_BASEITEMDATA* found = nullptr;
    // Only the first item that accepts the change is taken. The callback returns false throughout
    // because the result travels in found, not in the return value of the walk.
    charguiactions_ForEveryItem(r, [&](CS_BASEITEMDATA* item) {
        if (!found && r.SetItemInscription(item, old, next)) found = item;
        return false;
    });
    if (!found) {
        charguiactions_Text(r, charguiactions_TextNoItem);
        return false;
    }
    // The result is ignored: the new inscription is already stored at this point, so the action
    // counts as done even if the item has no next type.
    charguiactions_Replace(r, found);
    return true;
}

// ---- missions, equipping, removal, holo, reload (actions 5, 7, 8, 9, 10, 14)

bool charguiactions_GiveUpMission(FULLCHARSYSTEM& r, const std::uint8_t* body, std::int32_t, charguiactions::SOURCE) {
    CS_MISSION* mission = r.GetMission(body[1]);
    if (!mission) return false;
    mission->OnEvent(8, 0, nullptr);
    return true;
}

bool charguiactions_EquipFromPointer(FULLCHARSYSTEM& r, const std::uint8_t* body, std::int32_t, charguiactions::SOURCE source) {
    // The body carries a pointer: from the network it would be an address read off the
    // wire, so only a local caller is heard.
    if (source != charguiactions::SOURCE::Local) {
        LogMessage("@WCHARSYS : GUI action 7 from the network refused");
        return false;
    }
    const auto slot = static_cast<std::int32_t>(charguiactions_Get<std::uint16_t>(body, 2));
    if (body[1] != charsys::ContGear || slot >= charsys::GearSlotCount) return false;
    // An occupied slot is emptied into the inventory first. If that move fails the slot is still
    // filled, and the test after it stops the new item from replacing the old one.
    if (r.gear[static_cast<std::size_t>(slot)])
        r.MoveItem(charsys::ContGear, slot, charsys::ContInventory, charsys::Unplaced, 0);
    if (r.gear[static_cast<std::size_t>(slot)]) return false;  // the slot keeps its item; the caller keeps its own
    auto* item = charguiactions_Get<CS_BASEITEMDATA*>(body, 4);
    return item && r.EquipItem(slot, item);
}

bool charguiactions_RemoveAll(FULLCHARSYSTEM& r, const std::uint8_t*, std::int32_t, charguiactions::SOURCE) {
    // Each removal hands the item back: it is deleted here.
    for (std::int32_t i = 0; i < r.inventoryCount && static_cast<std::size_t>(i) < r.inventory.size(); ++i)
        delete r.RemoveInventoryItem(i, 0);
    return true;
}

// Passes the request on to the world and returns true whatever the host answers. Only bytes 1 to 4
// of the body are read.
bool charguiactions_Holo(FULLCHARSYSTEM& r, const std::uint8_t* body, std::int32_t, charguiactions::SOURCE) {
    if (r.logLevel > 2) LogMessage("LSTSRV : use holo");
    std::uint8_t request[12] = {};
    charguiactions_Put<std::int32_t>(request, 0, 4);
    charguiactions_Put<std::int32_t>(request, 4, charguiactions_ActorId(r));
    charguiactions_Put<std::uint16_t>(request, 8, charguiactions_Get<std::uint16_t>(body, 1));
    request[10] = body[4];
    const std::uint8_t high = static_cast<std::uint8_t>(body[3] >> 4);
    // Only the high four bits of byte 3 count: 0x30 sends 3, and 0x0F sends 16 because its high
    // half is 0.
    request[11] = high != 0 ? high : 16;
    charguiactions_ToWorld(r, charguiactions::MsgWorldRequest, sizeof request, request);
    return true;
}

bool charguiactions_Nothing(FULLCHARSYSTEM&, const std::uint8_t*, std::int32_t, charguiactions::SOURCE) { return true; }

bool charguiactions_Reload(FULLCHARSYSTEM& r, const std::uint8_t*, std::int32_t, charguiactions::SOURCE) {
    // The test call of the reload changes nothing; the client asks again with type 22.
    r.SendCharNetMessage(charguiactions_NetReload, nullptr, 0);
    return true;
}

// ---- the game masters' actions (3, 6, 11, 16-19)

bool charguiactions_Skill(FULLCHARSYSTEM& r, const std::uint8_t* body, bool add) {
    const auto id = charguiactions_Get<std::uint32_t>(body, 1);
    const auto amount = charguiactions_Get<std::int32_t>(body, 5);
    if (id >= 1 && id <= 1000) {
        if (id >= static_cast<std::uint32_t>(std::max(r.skillCount, 0)) || id >= r.skills.size()) return false;
        CS_SKILL& skill = r.skills[id];
        // The level is a byte: the sum is held at 0-255 and the thresholds follow it.
        const std::int64_t wanted = add ? static_cast<std::int64_t>(skill.level) + amount : amount;
        const auto level = static_cast<std::int32_t>(std::clamp<std::int64_t>(wanted, 0, 255));
        // The value moves by the change in level and keeps whatever it held beyond that. This has
        // to come before the level is overwritten: from 250, adding 10 gives level 255 and raises
        // the value by 5.
        skill.value += static_cast<float>(level - skill.level);
        skill.level = static_cast<std::uint8_t>(level);
        skill.xp = std::min(XpForLevel(level), MaxStoredXp);
        skill.nextLevelXp = XpForLevelSigned(level + 1);
        std::uint8_t message[7] = {};
        charguiactions_Put<std::uint16_t>(message, 0, static_cast<std::uint16_t>(id));
        message[2] = skill.level;
        charguiactions_Put<std::uint32_t>(message, 3, skill.points);
        r.SendCharNetMessage(charguiactions_NetSkillLevel, message, sizeof message);
    } else if (id > 1000) {
        const std::uint32_t sub = id - 1000;
        if (sub >= static_cast<std::uint32_t>(std::max(r.subSkillCount, 0)) || sub >= r.subSkills.size()) return false;
        // A reference into the vector, read before SetSubSkill changes the entry.
        const CS_SUBSKILL& held = r.subSkills[sub];
        const std::int64_t wanted = add ? static_cast<std::int64_t>(held.points) + amount : amount;
        const auto points = static_cast<std::uint32_t>(std::clamp<std::int64_t>(wanted, 0, 255));
        r.SetSubSkill(static_cast<std::int32_t>(sub), points);
        const std::int32_t main = GetSkillOfSubSkill(static_cast<std::int32_t>(sub));
        // The command also carries the unspent points of the main skill this subskill belongs to,
        // or 0 if it has no valid main skill.
        const std::uint16_t unspent =
            main >= 0 && static_cast<std::size_t>(main) < r.skills.size() ? r.skills[static_cast<std::size_t>(main)].points : 0;
        if (CS_CMDL* list = r.GetCommands())
            list->AddModifySubSkill(static_cast<std::uint16_t>(sub), static_cast<std::uint16_t>(points), unspent);
    } else {
        return false;
    }
    // Reached by both branches, but not by a refused id, which returns earlier.
    r.RecalcCharacter();
    r.UpdateSkillLevel();
    return true;
}

bool charguiactions_AddSkill(FULLCHARSYSTEM& r, const std::uint8_t* body, std::int32_t, charguiactions::SOURCE) {
    return charguiactions_Skill(r, body, true);
}

bool charguiactions_SetSkill(FULLCHARSYSTEM& r, const std::uint8_t* body, std::int32_t, charguiactions::SOURCE) {
    return charguiactions_Skill(r, body, false);
}

// Takes the sympathy as it is shown and stores its scaled square. A shown 50 becomes about 250000
// and a shown -20 about -40000: squaring loses the sign, so it is put back before the clamp.
bool charguiactions_SetSympathy(FULLCHARSYSTEM& r, const std::uint8_t* body, std::int32_t, charguiactions::SOURCE) {
    const auto faction = charguiactions_Get<std::uint32_t>(body, 1);
    const auto shown = charguiactions_Get<std::int32_t>(body, 5);
    if (faction >= static_cast<std::uint32_t>(std::max(r.factionValueCount, 0)) || faction >= r.factionValues.size())
        return false;
    const float v = static_cast<float>(shown);
    const float square = (v / 0.1f) * (v / 0.1f);
    const float stored = std::clamp(v < 0.0f ? -square : square, -charguiactions_ValueLimit, charguiactions_ValueLimit);
    // The reason is filled in before SetFactionValue is called. Its second byte is the low byte of
    // the shown value moved up by 128, so -5 becomes 123 and 50 becomes 178.
    r.factionChangeReason[0] = 6;
    r.factionChangeReason[1] = static_cast<std::uint8_t>(body[5] + 128);
    r.SetFactionValue(static_cast<std::int32_t>(faction), stored);
    if (faction == 0) OutputDebugStringA("FULLCHARSYSTEM::ProcessGUIAction(...) - Positive SL? Fault?\n");
    return true;
}

// Returns the main skill id from the body, or -1 if it is 0 or too high. The id is read unsigned,
// so a negative number turns into a huge one and fails the same test.
std::int32_t charguiactions_MainSkill(const FULLCHARSYSTEM& r, const std::uint8_t* body) {
    const auto id = charguiactions_Get<std::uint32_t>(body, 1);
    if (id == 0 || id >= static_cast<std::uint32_t>(std::max(r.skillCount, 0))) return -1;
    return static_cast<std::int32_t>(id);
}

// Feeds the amount through IncAction; charguiactions_GainValue differs only in calling
// IncActionDirect.
bool charguiactions_GainPoints(FULLCHARSYSTEM& r, const std::uint8_t* body, std::int32_t, charguiactions::SOURCE) {
    const std::int32_t skill = charguiactions_MainSkill(r, body);
    if (skill < 0) return false;
    r.IncAction(skill, static_cast<float>(charguiactions_Get<std::int32_t>(body, 5)));
    return true;
}

bool charguiactions_GainValue(FULLCHARSYSTEM& r, const std::uint8_t* body, std::int32_t, charguiactions::SOURCE) {
    const std::int32_t skill = charguiactions_MainSkill(r, body);
    if (skill < 0) return false;
    r.IncActionDirect(skill, static_cast<float>(charguiactions_Get<std::int32_t>(body, 5)));
    return true;
}

// The amount is unsigned, and 0 is refused before anything is healed.
bool charguiactions_Heal(FULLCHARSYSTEM& r, const std::uint8_t* body, std::int32_t, charguiactions::SOURCE) {
    const auto amount = charguiactions_Get<std::uint32_t>(body, 1);
    if (amount == 0) return false;
    r.HealZones(static_cast<float>(amount));
    return true;
}

bool charguiactions_Percent(FULLCHARSYSTEM& r, const std::uint8_t* body, std::int32_t, charguiactions::SOURCE) {
    const auto amount = charguiactions_Get<std::uint32_t>(body, 1);
    if (amount == 0) return false;
    r.RecoverSkillScale(static_cast<float>(amount));
    return true;
}

// The columns are action number, exact length, game master only, and handler. The length includes
// the action byte, which is why the handlers read from body + 1: 9 is that byte plus two int32. A
// handler that reads further needs its length raised here, and AnyLength fits only handlers that
// leave the body alone.
constexpr charguiactions::ACTION charguiactions_Table[] = {
    {1, 3, false, charguiactions_UseInventoryItem},
    {2, 9, false, charguiactions_Apartment},
    {3, 9, true, charguiactions_AddSkill},
    {4, 13, false, charguiactions_Clan},
    {5, 2, false, charguiactions_GiveUpMission},
    {6, 9, true, charguiactions_SetSkill},
    {7, 12, false, charguiactions_EquipFromPointer},
    {8, charguiactions::AnyLength, false, charguiactions_RemoveAll},
    {9, 21, false, charguiactions_Holo},
    {10, charguiactions::AnyLength, false, charguiactions_Nothing},
    {11, 9, true, charguiactions_SetSympathy},
    {12, 13, false, charguiactions_VehicleKey},
    {13, 9, false, charguiactions_VehicleOwner},
    {14, 1, false, charguiactions_Reload},
    {15, 9, false, charguiactions_Inscription},
    {16, 9, true, charguiactions_GainPoints},
    {17, 9, true, charguiactions_GainValue},
    {18, 5, true, charguiactions_Heal},
    {19, 5, true, charguiactions_Percent},
};

}  // namespace

namespace charguiactions {

std::span<const ACTION> Actions() { return charguiactions_Table; }

// Returns a pointer into the constant table, so it stays valid; null means the action number is
// unknown.
const ACTION* Find(std::uint8_t action) {
    for (const ACTION& row : charguiactions_Table)
        if (row.action == action) return &row;
    return nullptr;
}

// The set top bit makes the number negative as an int32, which charguiactions_UseClanKey relies
// on. Two calls within the same millisecond return the same key.
std::uint32_t ClockKey() { return static_cast<std::uint32_t>(timeGetTime()) | 0x80000000u; }

// Maps a random number onto the list by remainder: 7 with three entries picks index 1. The cast to
// unsigned keeps a negative random number from producing a negative index, and an empty list gives
// 0.
std::int32_t PickEntry(std::span<const std::int32_t> list, std::int32_t random) {
    if (list.empty()) return 0;
    const auto at = static_cast<std::size_t>(static_cast<std::uint32_t>(random) % list.size());
    return list[at];
}

}  // namespace charguiactions

// The single entry to the table. It checks the block, the action number, the length and the
// privilege in that order, and only then calls the handler, which can therefore read its fields
// without testing the length again.
bool FULLCHARSYSTEM::ProcessGUIAction(std::uint8_t kind, std::int32_t length, const std::uint8_t* block,
                                      bool privileged, charguiactions::SOURCE source) {
    if (!block || length < 1) return false;
    const charguiactions::ACTION* row = charguiactions::Find(kind);
    if (!row) {
        LogMessage("CHARSYS : GUI action %i unknown", static_cast<int>(kind));
        return false;
    }
    if (row->length != charguiactions::AnyLength && length != row->length) {
        if (logLevel > 2) LogMessage("CHARSYS : GUI action %i with %i bytes refused", static_cast<int>(kind), length);
        return false;
    }
    if (row->privileged && !privileged) {
        LogMessage("@WCHARSYS : GUI action %i is not allowed here", static_cast<int>(kind));
        return false;
    }
    // The authority decides every action; a client's own record only mirrors it.
    if (IsPureClient()) return false;
    // Source is passed on for handlers that must tell a local call from a network one, as
    // charguiactions_EquipFromPointer does.
    return row->handler(*this, block, length, source);
}
