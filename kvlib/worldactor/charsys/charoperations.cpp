// The character operations of local message 183, one table of kinds with the block
// each reads, and the faction-value, faction-flag and gender rules they share with
// the record, the commands and the other messages.
#include "worldactor/charsys/charoperations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>

#include "definitions/definitions.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/basemission.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/charmoves.h"
#include "worldactor/charsys/csmission.h"
#include "worldactor/charsys/factionlookups.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/baseplayer.h"

namespace charoperations {
namespace {

// Each operation arrives as a MESSAGE that Receive checks for size, looks up by kind in a
// constexpr table and passes to a handler with a raw block pointer. Handlers copy the block into a
// typed view, work on the FULLCHARSYSTEM record, and copy the view back when there is an answer.
// They return true even when they refuse, so false from Receive means a malformed message, and a
// refusal shows only in the block or as an unchanged record. Changes that others must hear of go
// to the owner through charoperations_Tell or to the peer through SendCharNetMessage. The
// FULLCHARSYSTEM methods at the end use the same helpers and constants.
constexpr std::uint32_t charoperations_MsgAppearance = 8004;
constexpr std::uint32_t charoperations_MsgFactionFlags = 8013;
constexpr std::uint32_t charoperations_MsgWoc = 8025;
constexpr std::uint8_t charoperations_AppearanceDuel = 2;
constexpr std::uint8_t charoperations_AppearanceModel = 6;
constexpr std::uint16_t charoperations_WocNotice = 23;
constexpr std::uint8_t charoperations_NetFlagByte = 29;
constexpr std::uint8_t charoperations_NetWoc = 40;
constexpr std::int32_t charoperations_TextDuelOff = 89;
constexpr std::int32_t charoperations_MoneyChange = 126;
constexpr std::int32_t charoperations_MoneyChangeSize = 40;
constexpr std::int32_t charoperations_ReasonWoc = 7;
constexpr std::uint8_t charoperations_FactionActionChange = 4;
constexpr std::int32_t charoperations_GameModeNoDuel = 2;
constexpr std::int32_t charoperations_ReplacedMissionKind = 2;
// Together with the row count this spans definition ids 2000 to 2007, which UpdateGender searches
// in order.
constexpr std::int32_t charoperations_GenderRowFirst = 2000;
constexpr std::int32_t charoperations_GenderRows = 8;

// The copy goes through memcpy because a void pointer promises neither alignment nor a real VIEW
// object at that address. The length is not checked here: Receive has already compared the block
// size with the table row, so a handler must read no view larger than the one its row names.
template <class VIEW>
VIEW charoperations_Read(const void* block) {
    VIEW view{};
    std::memcpy(&view, block, sizeof view);
    return view;
}

// Overwrites the whole view. A handler that fills only some fields must therefore start from
// charoperations_Read, or the caller's other fields are lost.
template <class VIEW>
void charoperations_Write(void* block, const VIEW& view) {
    std::memcpy(block, &view, sizeof view);
}

// Float to integer toward zero, so -2.9 gives -2. Casting a NaN, an infinity or an out-of-range
// float is undefined in C++, which is why those cases are settled before the cast.
std::int32_t charoperations_Trunc(float value) {
    if (!std::isfinite(value)) return 0;
    // 2147483520 is the largest float below 2^31, so this value and everything above it becomes
    // the int32 maximum.
    if (value >= 2147483520.0f) return 2147483647;
    if (value <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<std::int32_t>(value);
}

// Bits are numbered from the lowest bit of byte 0: bit 13 is byte 13 / 8 = 1, position 13 % 8 = 5.
// A bit outside the range reads as clear.
bool charoperations_FlagBit(const FULLCHARSYSTEM& r, std::int32_t bit) {
    if (bit < 0 || bit >= FlagBits) return false;
    return (r.charFlags[static_cast<std::size_t>(bit / 8)] >> (bit % 8)) & 1;
}

// Uses the same numbering as charoperations_FlagBit and ignores a bit outside the range. It
// changes only the record; telling the peer is left to the caller.
void charoperations_PutFlagBit(FULLCHARSYSTEM& r, std::int32_t bit, bool on) {
    if (bit < 0 || bit >= FlagBits) return;
    std::uint8_t& byte = r.charFlags[static_cast<std::size_t>(bit / 8)];
    const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
    byte = static_cast<std::uint8_t>(on ? (byte | mask) : (byte & ~mask));
}

// The flag word has 32 bits: a faction past them has no track.
bool charoperations_FactionDone(const FULLCHARSYSTEM& r, std::int32_t faction) {
    if (faction < 0 || faction >= FactionFlagBits) return false;
    return (r.factionFlags >> faction) & 1u;
}

// A faction the record can become: one of the table's and of the flag word's.
bool charoperations_IsJoinable(const FULLCHARSYSTEM& r, std::int32_t faction) {
    return faction >= 0 && faction < FactionFlagBits && faction < GetFactionCount() && faction < r.factionValueCount &&
           static_cast<std::size_t>(faction) < r.factionValues.size();
}

// Without an owner the message is dropped. The data is usually a local buffer of the caller, so
// the pointer holds only for the length of this call.
void charoperations_Tell(FULLCHARSYSTEM& r, std::uint32_t code, void* data, std::int32_t size) {
    if (BASEPLAYER* owner = r.GetOwner()) owner->ProcessMessage(code, size, data);
}

// Sends the same pair twice: to the owner as {u16 23, u8 skill, u8 level} and to the peer as
// message type 40 with a two-byte body. The values come from the arguments and not from the
// record, so callers can announce a level before storing it or announce skills the record does not
// hold.
void charoperations_TellWoc(FULLCHARSYSTEM& r, std::uint8_t skill, std::uint8_t level) {
    std::uint8_t notice[4] = {};
    std::memcpy(notice, &charoperations_WocNotice, 2);
    notice[2] = skill;
    notice[3] = level;
    charoperations_Tell(r, charoperations_MsgWoc, notice, sizeof notice);
    const std::uint8_t body[2] = {skill, level};
    r.SendCharNetMessage(charoperations_NetWoc, body, sizeof body);
}

// The zone influences are the derived values' to rebuild; this is where the
// operations ask for it.
void charoperations_RebuildZones(FULLCHARSYSTEM& r) { r.RebuildZoneEffects(); }

// ---- the operations, each with its block view

bool charoperations_ForceFaction(FULLCHARSYSTEM& r, void* block) {
    const auto in = charoperations_Read<FACTIONVALUE>(block);
    if (in.faction != 0 && !charoperations_IsJoinable(r, in.faction)) return true;
    r.sympathy = in.value;
    if (in.faction == 0) return true;
    r.sympathyForced = true;
    if (r.malusEnabled) {
        std::uint8_t notice[2] = {charoperations_AppearanceDuel, 0};
        charoperations_Tell(r, charoperations_MsgAppearance, notice, sizeof notice);
        r.ShowCharText(charoperations_TextDuelOff, 6, nullptr, 0);
    }
    r.forcedFaction = in.faction;
    if (in.faction != r.factionId) {
        // Must be set before SendFactionFlags, which reads factionId to build its notice.
        r.factionId = in.faction;
        if (r.recordKind != 0) r.SendFactionFlags();
    }
    return true;
}

bool charoperations_Summary(FULLCHARSYSTEM& r, void* block) {
    // The block is read first so that fields not filled in below go back to the caller as they
    // came.
    auto out = charoperations_Read<SUMMARY>(block);
    out.money = r.money;
    out.skillLevel = r.skillLevel;
    out.spiritlight = r.spiritlight;
    out.forcedValue = 0;
    if (r.sympathyForced && r.factionId < r.factionValueCount && r.factionId < r.factionValues.size())
        out.forcedValue = charoperations_Trunc(r.factionValues[r.factionId]);
    charoperations_Write(block, out);
    return true;
}

bool charoperations_Sympathy(FULLCHARSYSTEM& r, void* block) {
    auto io = charoperations_Read<FACTIONVALUE>(block);
    const std::int32_t count =
        std::min<std::int32_t>(r.factionValueCount, static_cast<std::int32_t>(r.factionValues.size()));
    // A faction past the table answers for the last one, as the kill records do.
    const std::int32_t faction = std::min<std::int32_t>(io.faction, count - 1);
    // A forced value outranks the table, whatever faction was asked for.
    if (r.sympathyForced) io.value = r.sympathy;
    else if (count > 0) io.value = charoperations_Trunc(r.factionValues[static_cast<std::size_t>(faction)]);
    else io.value = 0;
    charoperations_Write(block, io);
    return true;
}

// Adds a mission built from the record bytes and removes the first one met whose definition has
// SourceType 2. With an empty or null record nothing is added and the call only removes. The
// record keeps the new object in its list; on the early return the object is released here because
// nothing else holds it.
bool charoperations_ReplaceMission(FULLCHARSYSTEM& r, void* block) {
    const auto in = charoperations_Read<MISSIONRECORD>(block);
    CS_MISSION* added = nullptr;
    if (in.record && in.length > 0)
        added = new CS_BASEMISSION(r.GetContext(),
                                   std::span(reinterpret_cast<const std::byte*>(in.record), in.length));
    for (std::size_t i = 0; i < r.missions.size(); ++i) {
        CS_MISSION* listed = r.missions[i];
        if (!listed) continue;
        if (added && listed->GetId() == added->GetId()) {
            added->Release();
            return true;
        }
        const Def::MissionBase* def = FindMissionDef(static_cast<std::int32_t>(listed->GetDefinitionId()));
        if (def && static_cast<std::int32_t>(def->SourceType) == charoperations_ReplacedMissionKind) {
            r.missions.erase(r.missions.begin() + static_cast<std::ptrdiff_t>(i));
            // The active pointer is cleared before the release so that it cannot be left pointing
            // at a mission the list has given up.
            if (r.activeMission == listed) r.activeMission = nullptr;
            listed->Release();
            break;
        }
    }
    if (added) r.missions.push_back(added);
    return true;
}

bool charoperations_ZoneEffectsAndDuel(FULLCHARSYSTEM& r, void*) {
    charoperations_RebuildZones(r);
    // The owner's notice carries 0 in mode 2 and 1 in any other mode; a missing context counts as
    // another mode. On the server only the zone rebuild above happens.
    if (r.malusEnabled && !r.IsServer()) {
        const HOSTCONTEXT* context = r.GetContext();
        const bool mode2 = context && context->renderMode == charoperations_GameModeNoDuel;
        std::uint8_t notice[2] = {charoperations_AppearanceDuel, static_cast<std::uint8_t>(mode2 ? 0 : 1)};
        charoperations_Tell(r, charoperations_MsgAppearance, notice, sizeof notice);
    }
    return true;
}

bool charoperations_TestFlag(FULLCHARSYSTEM& r, void* block) {
    auto io = charoperations_Read<FLAGBIT>(block);
    io.value = charoperations_FlagBit(r, io.bit) ? 1 : 0;
    charoperations_Write(block, io);
    return true;
}

// The peer receives the whole byte that holds the bit, as {u16 byte index, u8 byte}. Setting bit
// 13 sends index 1 and the byte with 0x20 added, so it must be read after the bit is written.
bool charoperations_SetFlag(FULLCHARSYSTEM& r, void* block) {
    const auto in = charoperations_Read<FLAGBIT>(block);
    if (in.bit < 0 || in.bit >= FlagBits) return true;
    charoperations_PutFlagBit(r, in.bit, in.value != 0);
    const auto index = static_cast<std::uint16_t>(in.bit / 8);
    std::uint8_t body[3] = {};
    std::memcpy(body, &index, 2);
    body[2] = r.charFlags[index];
    r.SendCharNetMessage(charoperations_NetFlagByte, body, sizeof body);
    return true;
}

bool charoperations_GetModel(FULLCHARSYSTEM& r, void* block) {
    MODEL out{};
    for (std::size_t i = 0; i < 3; ++i) {
        out.parts[i] = r.modelParts[i];
        out.bytes[i] = r.modelBytes[i];
    }
    charoperations_Write(block, out);
    return true;
}

// Tests run from the general to the particular and the first failure gives the code; ready is 1
// only together with code 0. For stage 2 the first two stage bits must be set and the third clear,
// and then the level must reach StageLevels[2].
std::int32_t charoperations_StageCode(FULLCHARSYSTEM& r, std::int32_t faction, std::int32_t stage, std::uint8_t& ready) {
    ready = 0;
    // Past stage 6 there is neither a threshold nor a flag bit to test.
    if (stage >= StageCount) return StageNotOwnFaction;
    if (faction == 0 || faction >= FactionFlagBits || faction != r.factionId) return StageNotOwnFaction;
    if (charoperations_FactionDone(r, faction)) return StageTrackDone;
    if (r.CountMissions() + (r.activeMission ? 1 : 0) != 0) return StageMissionRunning;
    for (std::int32_t bit = StageFirstBit; bit < StageFirstBit + stage; ++bit)
        if (!charoperations_FlagBit(r, bit)) return StageEarlierMissing;
    if (charoperations_FlagBit(r, StageFirstBit + stage)) return StageAlreadyDone;
    // The level is brought up to date just before the comparison, so that a stale value does not
    // decide the result.
    r.UpdateSkillLevel();
    if (r.skillLevel >= StageLevels[stage]) {
        ready = 1;
        return 0;
    }
    return StageLevelTooLow;
}

bool charoperations_CheckRankStage(FULLCHARSYSTEM& r, void* block) {
    auto io = charoperations_Read<STAGECHECK>(block);
    std::uint8_t ready = 0;
    io.code = charoperations_StageCode(r, io.faction, io.stage, ready);
    io.ready = ready;
    charoperations_Write(block, io);
    return true;
}

// Stage bits up to the given stage are set and all later ones cleared, so a lower stage than
// before winds progress back: stage 2 leaves exactly the first three stage bits set. The faction
// flag is then brought into line with the result, and the owner is told only when that step
// changes something.
bool charoperations_CompleteRankStage(FULLCHARSYSTEM& r, void* block) {
    const auto in = charoperations_Read<STAGE>(block);
    // Besides limiting the operation to the record's own faction, the range keeps the shift below
    // valid for the 32-bit word.
    if (in.faction < 1 || in.faction >= FactionFlagBits || in.faction != r.factionId || in.stage > 7) return true;
    for (std::int32_t bit = StageFirstBit; bit < FlagBits; ++bit)
        charoperations_PutFlagBit(r, bit, bit <= StageFirstBit + in.stage);
    const std::uint32_t own = 1u << in.faction;
    // The low six bits of byte 7 being set marks the track as done. The finished track then lives
    // in factionFlags alone and the byte starts again at zero.
    if ((r.charFlags[7] & 0x3F) == 0x3F) {
        r.factionFlags |= own;
        r.charFlags[7] = 0;
    } else if (r.factionFlags & own) {
        r.factionFlags &= ~own;
    } else {
        return true;
    }
    r.SendFactionFlags();
    return true;
}

bool charoperations_SetModel(FULLCHARSYSTEM& r, void* block) {
    const auto in = charoperations_Read<MODEL>(block);
    for (std::size_t i = 0; i < 3; ++i) {
        r.modelParts[i] = in.parts[i];
        r.modelBytes[i] = in.bytes[i];
    }
    return true;
}

bool charoperations_SetCombatRankOverride(FULLCHARSYSTEM& r, void* block) {
    r.forcedCombatRank = charoperations_Read<BYTEVALUE>(block).value;
    r.UpdateCombatRank();
    return true;
}

// Refuses the current faction, one that cannot be joined, and any change while a faction is
// forced.
bool charoperations_ChangeFaction(FULLCHARSYSTEM& r, void* block) {
    const std::uint8_t faction = charoperations_Read<BYTEVALUE>(block).value;
    if (faction == r.factionId || r.sympathyForced || !charoperations_IsJoinable(r, faction)) return true;
    r.factionId = faction;
    // Byte 7 holds the bits that charoperations_CompleteRankStage tests for a finished track, so
    // progress made for the old faction does not count for the new one.
    r.charFlags[7] = 0;
    if (CS_CMDL* commands = r.GetCommands()) commands->AddFractionAction(charoperations_FactionActionChange, faction, 0, 0);
    r.SendFactionFlags();
    return true;
}

bool charoperations_SetModelParts(FULLCHARSYSTEM& r, void* block) {
    const auto in = charoperations_Read<MODELPARTS>(block);
    for (std::size_t i = 0; i < 3; ++i) r.modelParts[i] = in.parts[i];
    // Gender is derived from the first model part, so it has to be worked out again after the
    // parts change.
    r.UpdateGender();
    return true;
}

// An index past the array is ignored without a notice. The new byte is stored first because the
// notice below copies all parts and bytes from the record.
bool charoperations_SetModelByte(FULLCHARSYSTEM& r, void* block) {
    const auto in = charoperations_Read<MODELBYTE>(block);
    if (in.index >= r.modelBytes.size()) return true;
    r.modelBytes[in.index] = in.value;
    // {6, 0, u16 parts 1-3 at 2, bytes 1-3 at 8, zeros}
    std::uint8_t notice[18] = {charoperations_AppearanceModel, 0};
    std::memcpy(notice + 2, r.modelParts.data(), 6);
    std::memcpy(notice + 8, r.modelBytes.data(), 3);
    charoperations_Tell(r, charoperations_MsgAppearance, notice, sizeof notice);
    return true;
}

bool charoperations_GetBoundWorld(FULLCHARSYSTEM& r, void* block) {
    charoperations_Write(block, WORLDID{r.boundWorldId});
    return true;
}

bool charoperations_SetBoundWorld(FULLCHARSYSTEM& r, void* block) {
    r.boundWorldId = charoperations_Read<WORLDID>(block).world;
    return true;
}

bool charoperations_FactionCompleted(FULLCHARSYSTEM& r, void* block) {
    auto io = charoperations_Read<FACTIONFLAG>(block);
    io.done = charoperations_FactionDone(r, io.faction) ? 1 : 0;
    charoperations_Write(block, io);
    return true;
}

// Selector 0 reads the heal accumulator, 1 the regeneration value, and any other selector gives 0.
// The pools are only read, not emptied, and fractions are cut off: 7.9 answers 7.
bool charoperations_PendingPool(FULLCHARSYSTEM& r, void* block) {
    auto io = charoperations_Read<POOLVALUE>(block);
    io.value = io.which == 0 ? charoperations_Trunc(r.healAccumulator)
               : io.which == 1 ? charoperations_Trunc(r.regenValue)
                               : 0;
    charoperations_Write(block, io);
    return true;
}

// A token's place: an inventory index or a quick slot, with the count it gives.
struct charoperations_TOKEN {
    bool quickSlot;
    std::int32_t index;
    std::int32_t count;
};

// Checks permission, money, experience and tokens in that order, and only then charges and raises
// the level by one. A pure client gets WocDone without any change, since the record is not altered
// on that side.
std::uint8_t charoperations_BuyWoc(FULLCHARSYSTEM& r, std::int32_t skill) {
    if (r.IsPureClient()) return WocDone;
    if (skill <= 0 || skill >= r.skillCount || static_cast<std::size_t>(skill) >= r.skills.size()) return WocNotAllowed;
    // Once a skill is chosen only that same skill can be raised further.
    if ((r.wocSkill != 0 && r.wocSkill != skill) || !r.ProfessionAllowsWocKind(skill) || r.wocLevel >= WocLevelLimit)
        return WocNotAllowed;
    if (r.money < WocPrice) return WocNoMoney;
    if (r.skills[static_cast<std::size_t>(skill)].xp < r.WocXpThreshold(-1)) return WocNoExperience;

    // The tokens are counted where they lie and taken only when there are enough:
    // nothing is moved for a purchase that cannot be made.
    const std::int32_t needed = r.wocLevel + 1;
    std::vector<charoperations_TOKEN> found;
    std::int32_t have = 0;
    // Takes from each stack no more than is still missing. With three needed and stacks of 2 and
    // 5, it notes 2 from the first and 1 from the second. A stack count below 1 is treated as one
    // token.
    auto consider = [&](const CS_BASEITEMDATA* item, bool quickSlot, std::int32_t index) {
        if (have >= needed || !item || item->GetType() != WocToken) return;
        const std::int32_t count = std::min(std::max(item->GetStackCount(), 1), needed - have);
        found.push_back({quickSlot, index, count});
        have += count;
    };
    // The inventory is searched before the quick slots, so tokens in quick slots are used only for
    // what the inventory cannot cover.
    for (std::int32_t i = 0; i < r.inventoryCount && static_cast<std::size_t>(i) < r.inventory.size(); ++i)
        consider(r.inventory[static_cast<std::size_t>(i)].item, false, i);
    for (std::int32_t slot = charsys::QuickAccessFirst; slot <= charsys::QuickAccessLast; ++slot)
        consider(r.gear[static_cast<std::size_t>(slot)], true, slot);
    if (have < needed) return WocNoTokens;

    // The money change is a 40-byte block: the u16 message code at 0, the negative price as i32 at
    // 4 and the reason as i32 at 16, with the rest zero.
    std::uint8_t change[charoperations_MoneyChangeSize] = {};
    const std::int32_t amount = -WocPrice;
    std::memcpy(change, &charoperations_MoneyChange, 2);
    std::memcpy(change + 4, &amount, 4);
    std::memcpy(change + 16, &charoperations_ReasonWoc, 4);
    // Payment goes before the tokens are touched, so a refused charge ends the purchase with no
    // token lost.
    if (!r.ReceiveLocalMessage(charoperations_MoneyChange, sizeof change, change)) return WocNoMoney;

    for (const charoperations_TOKEN& token : found) {
        CS_BASEITEMDATA* taken = nullptr;
        if (!token.quickSlot) {
            taken = r.RemoveInventoryItem(token.index, token.count);
        } else {
            CS_BASEITEMDATA* held = r.gear[static_cast<std::size_t>(token.index)];
            const std::int32_t stack = held ? held->GetStackCount() : 0;
            // Only part of the stack is needed, so the rest stays in its slot. The count queued is
            // what remains: 5 held and 2 taken queues 3. It is computed from the stack size read
            // before the split.
            if (held && token.count < stack) {
                charmoves::QueueGroupSize(r.GetCommands(), charsys::ContGear, static_cast<std::uint16_t>(token.index),
                                          static_cast<std::uint16_t>(stack - token.count));
                taken = held->SplitStack(token.count);
                if (taken) r.UpdateLoad(taken, nullptr, true);
            } else {
                taken = r.RemoveGearItem(token.index);
            }
        }
        // Tokens taken out belong to this function and are destroyed here. Deleting null does
        // nothing, so a removal that gave nothing back is harmless.
        delete taken;
    }
    r.wocSkill = static_cast<std::uint8_t>(skill);
    r.wocLevel = static_cast<std::uint8_t>(r.wocLevel + 1);
    // Called after both fields are stored, so the owner and the peer hear the new level and not
    // the old one.
    charoperations_TellWoc(r, r.wocSkill, r.wocLevel);
    return WocDone;
}

bool charoperations_BuyWocRank(FULLCHARSYSTEM& r, void* block) {
    auto io = charoperations_Read<WOCPURCHASE>(block);
    io.result = charoperations_BuyWoc(r, io.skill);
    charoperations_Write(block, io);
    return true;
}

bool charoperations_Nothing(FULLCHARSYSTEM&, void*) { return true; }

bool charoperations_ClearForcedSympathy(FULLCHARSYSTEM& r, void*) {
    r.sympathyForced = false;
    return true;
}

bool charoperations_Profession(FULLCHARSYSTEM& r, void* block) {
    const std::int32_t kind = r.GetProfessionClass();
    // Only the low byte of the class is sent. The kind must fit a byte, so a negative one or one
    // above 254 is reported as 255.
    const PROFESSION out{static_cast<std::uint8_t>(r.charClass & 0xFF),
                         static_cast<std::uint8_t>(kind < 0 || kind > 254 ? 255 : kind)};
    charoperations_Write(block, out);
    return true;
}

bool charoperations_Gender(FULLCHARSYSTEM& r, void* block) {
    // Recomputed on every request, so the answer follows the current model part and override even
    // if they changed since the last update.
    r.UpdateGender();
    charoperations_Write(block, BYTEVALUE{static_cast<std::uint8_t>(r.gender)});
    return true;
}

bool charoperations_ZoneEffects(FULLCHARSYSTEM& r, void*) {
    charoperations_RebuildZones(r);
    return true;
}

// Does nothing when the level is already 0. Otherwise level 0 is announced for each of the skills
// 1 to 5, not just for the one chosen.
bool charoperations_ResetWoc(FULLCHARSYSTEM& r, void*) {
    if (r.IsPureClient() || r.wocLevel == 0) return true;
    for (std::uint8_t skill = 1; skill <= 5; ++skill) charoperations_TellWoc(r, skill, 0);
    r.wocLevel = 0;
    return true;
}

// Sets skill and level directly, without the money, experience and token checks of a purchase, and
// can also lower the level. done goes back as 0 when the values are out of range or the record is
// a pure client.
bool charoperations_SetWoc(FULLCHARSYSTEM& r, void* block) {
    auto io = charoperations_Read<WOCSET>(block);
    io.done = 0;
    // The skill names a main skill of the record (0: none) and the level stays in its range.
    const bool valid = io.skill < r.skillCount && io.level <= WocLevelLimit;
    if (!r.IsPureClient() && valid) {
        charoperations_TellWoc(r, io.skill, io.level);
        r.wocSkill = io.skill;
        r.wocLevel = io.level;
        io.done = 1;
    }
    charoperations_Write(block, io);
    return true;
}

// A row with this size has a handler that ignores its block, so Receive lets a null pointer
// through for it.
constexpr std::uint32_t charoperations_None = 0;

// Each row gives the kind, the smallest block its handler may be given and the handler. The size
// must be that of the view the handler reads or writes, because it is the only length check made.
// A new kind goes at the end, with the array size raised to match.
constexpr std::array<OPERATION, 29> charoperations_Table{{
    {ForceFaction, sizeof(FACTIONVALUE), charoperations_ForceFaction},
    {Summary, sizeof(SUMMARY), charoperations_Summary},
    {Sympathy, sizeof(FACTIONVALUE), charoperations_Sympathy},
    {ReplaceMission, sizeof(MISSIONRECORD), charoperations_ReplaceMission},
    {ZoneEffectsAndDuel, charoperations_None, charoperations_ZoneEffectsAndDuel},
    {TestFlag, sizeof(FLAGBIT), charoperations_TestFlag},
    {SetFlag, sizeof(FLAGBIT), charoperations_SetFlag},
    {GetModel, sizeof(MODEL), charoperations_GetModel},
    {CheckRankStage, sizeof(STAGECHECK), charoperations_CheckRankStage},
    {CompleteRankStage, sizeof(STAGE), charoperations_CompleteRankStage},
    {SetModel, sizeof(MODEL), charoperations_SetModel},
    {SetCombatRankOverride, sizeof(BYTEVALUE), charoperations_SetCombatRankOverride},
    {ChangeFaction, sizeof(BYTEVALUE), charoperations_ChangeFaction},
    {SetModelParts, sizeof(MODELPARTS), charoperations_SetModelParts},
    {SetModelByte, sizeof(MODELBYTE), charoperations_SetModelByte},
    {GetBoundWorld, sizeof(WORLDID), charoperations_GetBoundWorld},
    {SetBoundWorld, sizeof(WORLDID), charoperations_SetBoundWorld},
    {FactionCompleted, sizeof(FACTIONFLAG), charoperations_FactionCompleted},
    {PendingPool, sizeof(POOLVALUE), charoperations_PendingPool},
    {BuyWocRank, sizeof(WOCPURCHASE), charoperations_BuyWocRank},
    {Unused21, charoperations_None, charoperations_Nothing},
    {ClearForcedSympathy, charoperations_None, charoperations_ClearForcedSympathy},
    {Profession, sizeof(PROFESSION), charoperations_Profession},
    {Unused24, charoperations_None, charoperations_Nothing},
    {Gender, sizeof(BYTEVALUE), charoperations_Gender},
    {ZoneEffects, charoperations_None, charoperations_ZoneEffects},
    {GenderAgain, sizeof(BYTEVALUE), charoperations_Gender},
    {ResetWoc, charoperations_None, charoperations_ResetWoc},
    {SetWoc, sizeof(WOCSET), charoperations_SetWoc},
}};

// Find indexes by kind instead of searching, so a row out of place would run the wrong handler.
// Checking at compile time turns such a slip into a build error.
constexpr bool charoperations_TableInOrder() {
    for (std::size_t i = 0; i < charoperations_Table.size(); ++i)
        if (charoperations_Table[i].kind != i + 1) return false;
    return true;
}
static_assert(charoperations_TableInOrder(), "row k - 1 holds kind k");

}  // namespace

// Kinds start at 1: kind 1 is row 0 and kind 29 is row 28, while 0 and 30 give null.
const OPERATION* Find(std::uint16_t kind) {
    if (kind < 1 || kind > charoperations_Table.size()) return nullptr;
    return &charoperations_Table[kind - 1u];
}

// Returns false for a missing message, a message of the wrong size, or a block that is null or too
// short for its operation. A block longer than needed is accepted, and an unknown kind counts as
// handled.
bool Receive(FULLCHARSYSTEM& record, std::int32_t size, void* data) {
    if (!data || size != MessageSize) return false;
    const auto message = charoperations_Read<MESSAGE>(data);
    const OPERATION* operation = Find(message.kind);
    if (!operation) return true;  // the kinds that do nothing
    if (operation->blockSize != charoperations_None && (!message.block || message.blockSize < operation->blockSize))
        return false;
    return operation->handler(record, message.block);
}

}  // namespace charoperations

// ---- faction values, faction flags and gender

void FULLCHARSYSTEM::ApplyFactionValueCommand(std::int32_t faction, float value) {
    if (IsServer()) return;
    if (faction < 0 || faction >= factionValueCount || static_cast<std::size_t>(faction) >= factionValues.size()) return;
    // A NaN or infinity is refused here, since once stored it would spoil every later difference.
    if (!std::isfinite(value)) return;
    const auto at = static_cast<std::size_t>(faction);
    // The root of the absolute value with the sign put back, so values below zero work too: 3600
    // gives 60 and -3600 gives -60.
    auto shown = [](float v) {
        const double root = std::sqrt(std::fabs(static_cast<double>(v)));
        return v < 0.0f ? -root : root;
    };
    const double change = (shown(value) - shown(factionValues[at])) * 0.1;
    const double size = std::fabs(change);
    if (size > 0.75) {
        // Size picks 0, 1 or 2 and a drop adds 5. Rising from 0 to 3600 is a change of 6, so t is
        // 1 and the text is 301; falling from 0 to -3600 gives t = 6 and text 306. Faction 0 uses
        // the same steps from 310 and has no name to fill in.
        const std::int32_t t = (change < 0.0 ? 5 : 0) + (size >= 10.0 ? 2 : size >= 5.0 ? 1 : 0);
        if (faction != 0) ShowCharText(300 + t, 6, GetFactionName(faction), 0);
        else ShowCharText(310 + t, 6, nullptr, 0);
    }
    factionValues[at] = value;
}

// Reads factionId and factionFlags as they stand, so callers must update both first. Outside the
// server it does nothing.
void FULLCHARSYSTEM::SendFactionFlags() {
    if (!IsServer()) return;
    bool allDone = true;
    for (std::int32_t faction = 1; faction <= 15; ++faction) {
        // These three factions do not count toward all done: the last notice byte is 1 once the
        // other twelve from 1 to 15 have their flag set.
        if (faction == 7 || faction == 12 || faction == 13) continue;
        allDone = allDone && ((factionFlags >> faction) & 1u);
    }
    // {i32 -1, u8 255, u8 faction, u8 its track done, u8 all done}
    std::uint8_t notice[8] = {};
    const std::int32_t none = -1;
    std::memcpy(notice, &none, 4);
    notice[4] = 255;
    notice[5] = factionId;
    notice[6] = factionId != 0 && charoperations::charoperations_FactionDone(*this, factionId) ? 1 : 0;
    notice[7] = allDone ? 1 : 0;
    charoperations::charoperations_Tell(*this, charoperations::charoperations_MsgFactionFlags, notice, sizeof notice);
}

// An override of 0 or more decides alone by its parity: even gives 1, odd gives 0. Otherwise the
// first model part is looked up in the model rows, and the first row that lists it decides.
void FULLCHARSYSTEM::UpdateGender() {
    if (genderOverride >= 0) {
        gender = 1u - (static_cast<std::uint32_t>(genderOverride) & 1u);
        return;
    }
    for (std::int32_t k = 0; k < charoperations::charoperations_GenderRows; ++k) {
        const Def::ModelTexture* row = FindModelTextureDef(charoperations::charoperations_GenderRowFirst + k);
        if (!row) continue;
        const auto& models = row->HeadTexturesOrModels;
        if (std::find(models.begin(), models.end(), static_cast<std::int32_t>(modelParts[0])) != models.end()) {
            // Even offsets give 1 and odd ones 0: a model found in row 2003 has k = 3, so gender
            // becomes 0.
            gender = 1u - static_cast<std::uint32_t>(k % 2);
            return;
        }
    }
    // A model that none of the rows lists falls back to 1, the same value as the even rows.
    gender = 1;
}
