// The mission's records, clock, events, world replies and network record. Its texts
// are basemission_text.cpp.
#include "worldactor/charsys/basemission.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/npcdefs.h"
#include "definitions/textrscmgr.h"
#include "fx/worldgfx.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/gamecalendar.h"
#include "gamebase/worldmgr.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/charrecord.h"
#include "worldactor/charsys/csrandom.h"

namespace {
// These ids and offsets are part of a private layout shared with the receiver of each message.
// Blocks are filled byte by byte through basemission_Put instead of a struct, so an offset changed
// here or below has to change at the receiving end too.
constexpr std::uint32_t basemission_PlayerCharMessage = 108;  // {u16 sub-command, ...} to the character
constexpr std::uint32_t basemission_PlayerHudForward = 202;   // {u32 4012, text at 8}
constexpr std::uint32_t basemission_HudSystemText = 4012;
constexpr std::uint32_t basemission_ActorQuery = 8025;        // {u16 kind, u32 value}
constexpr std::uint16_t basemission_SubReport = 134;
constexpr std::uint16_t basemission_SubMoney = 126;
constexpr std::uint16_t basemission_SubExperience = 137;
constexpr std::int32_t basemission_MoneyReason = 21;
constexpr std::uint8_t basemission_ReportTargetDone = 5;
constexpr std::uint8_t basemission_ReportSucceeded = 7;
constexpr std::uint8_t basemission_ReportFailed = 8;
constexpr std::uint8_t basemission_ReportProgress = 14;
// ChooseCandidate passes over a waiting slot whose request serial is above this number.
constexpr std::int32_t basemission_MaxSerial = 99998;
constexpr std::int32_t basemission_TextGroup = 6;
constexpr std::uint16_t basemission_SoundFailed = 101;
constexpr std::uint16_t basemission_SoundTargetDone = 102;
constexpr std::uint16_t basemission_SoundSucceeded = 103;
constexpr float basemission_SoundRange = 300.0f;

// Copies through memcpy so the offset need not be aligned for T. There is no bounds check: the
// caller compares the message size with offset plus sizeof T first. Bytes are taken in the host's
// own order, unlike basemission_U32, which fixes the order.
template <class T>
T basemission_Get(const void* data, std::int32_t offset) {
    T value{};
    std::memcpy(&value, static_cast<const std::uint8_t*>(data) + offset, sizeof value);
    return value;
}

template <class T>
void basemission_Put(void* data, std::int32_t offset, T value) {
    std::memcpy(static_cast<std::uint8_t*>(data) + offset, &value, sizeof value);
}

// Builds the value byte by byte, lowest first, so a stored record reads the same whatever the
// host's byte order: 01 02 00 00 gives 513. The caller guarantees four bytes from at.
std::uint32_t basemission_U32(std::span<const std::byte> bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

void basemission_PutU32(std::array<std::byte, mission::RecordSize>& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
}
}  // namespace

// A target of one of these types starts with its counter at value2 and is finished when the
// counter reaches zero. WriteUpdate and ReadUpdate also ask this to decide whether a two-byte
// counter follows an entry, so changing the list changes the record layout as well as the rules.
bool mission::IsCountingType(std::int32_t type) {
    return type == 2 || type == 4 || type == 5 || type == 9 || type == 11;
}

// Bytes 9 to 11 are padding and are not read, and anything beyond the last field is ignored. A
// span that is too short gives a default record with no other sign of failure, so callers compare
// the size themselves before they rely on the result.
CS_MISSIONRECORD CS_MISSIONRECORD::FromBytes(std::span<const std::byte> bytes) {
    CS_MISSIONRECORD record;
    if (bytes.size() < mission::RecordSize) return record;
    record.missionId = basemission_U32(bytes, 0);
    record.definitionId = basemission_U32(bytes, 4);
    record.sourceKind = static_cast<std::uint8_t>(bytes[8]);
    record.sourceWorldId = static_cast<std::int32_t>(basemission_U32(bytes, 12));
    record.sourceNpcWorldId = static_cast<std::int32_t>(basemission_U32(bytes, 16));
    record.sourceNpcId = static_cast<std::int32_t>(basemission_U32(bytes, 20));
    record.nameSeed = static_cast<std::int32_t>(basemission_U32(bytes, 24));
    return record;
}

// The array starts zeroed, which keeps the padding at bytes 9 to 11 at zero, so equal records give
// equal bytes. The offsets have to stay in step with FromBytes.
std::array<std::byte, mission::RecordSize> CS_MISSIONRECORD::ToBytes() const {
    std::array<std::byte, mission::RecordSize> bytes{};
    basemission_PutU32(bytes, 0, missionId);
    basemission_PutU32(bytes, 4, definitionId);
    bytes[8] = static_cast<std::byte>(sourceKind);
    basemission_PutU32(bytes, 12, static_cast<std::uint32_t>(sourceWorldId));
    basemission_PutU32(bytes, 16, static_cast<std::uint32_t>(sourceNpcWorldId));
    basemission_PutU32(bytes, 20, static_cast<std::uint32_t>(sourceNpcId));
    basemission_PutU32(bytes, 24, static_cast<std::uint32_t>(nameSeed));
    return bytes;
}

// --- construction

CS_BASEMISSION::CS_BASEMISSION(HOSTCONTEXT* context, CS_MISSIONUPDATE& update) : context(context) {
    // The record has to be read first, because it supplies the definition id that the completion
    // looks up and the slots that it then fills in. The number of bytes consumed goes back to the
    // caller in update.read.
    update.read = ReadUpdate(update.bytes, update.size);
    CompleteFromDefinition();
}

// This is a newly given mission: only its identity and its source come from the record.
// BuildFromDefinition supplies the rest, starts the clock and asks for the first NPC, so the ids
// must be set before it runs.
CS_BASEMISSION::CS_BASEMISSION(HOSTCONTEXT* context, const CS_MISSIONRECORD& record) : context(context) {
    missionId = record.missionId;
    definitionId = record.definitionId;
    sourceKind = record.sourceKind;
    sourceWorldId = record.sourceWorldId;
    sourceNpcWorldId = record.sourceNpcWorldId;
    sourceNpcId = record.sourceNpcId;
    sourceNameSeed = record.nameSeed;
    BuildFromDefinition();
}

CS_BASEMISSION::CS_BASEMISSION(HOSTCONTEXT* context, std::span<const std::byte> record) : context(context) {
    // The exact length selects the form. A RecordSize span is a short identity record and starts
    // the mission afresh, while an EntrySize span is a network record and resumes with its saved
    // state, clock and counters.
    if (record.size() == mission::RecordSize) {
        const CS_MISSIONRECORD read = CS_MISSIONRECORD::FromBytes(record);
        missionId = read.missionId;
        definitionId = read.definitionId;
        sourceKind = read.sourceKind;
        sourceWorldId = read.sourceWorldId;
        sourceNpcWorldId = read.sourceNpcWorldId;
        sourceNpcId = read.sourceNpcId;
        sourceNameSeed = read.nameSeed;
        BuildFromDefinition();
        return;
    }
    if (record.size() == mission::EntrySize) {
        ReadUpdate(reinterpret_cast<const std::uint8_t*>(record.data()), static_cast<std::int32_t>(record.size()));
        CompleteFromDefinition();
        return;
    }
    // Nothing to build from: a mission that has already ended.
    state = mission::Failed;
}

CS_BASEMISSION::~CS_BASEMISSION() = default;

// The object deletes itself when the last reference goes, so no member may be touched after this
// call unless the caller holds another reference.
void CS_BASEMISSION::Release() {
    if (--refCount < 1) delete this;
}

// The result travels as void pointer, so it is converted to COMPONENT first and the caller must
// cast it back to exactly that type. The reference count is not raised.
void* CS_BASEMISSION::QueryInterface(std::uint32_t kind) {
    return kind == 1 ? static_cast<COMPONENT*>(this) : nullptr;
}

// Starts from empty slots. Rows without an NPC id are skipped and the rest are packed together, so
// a slot number is the position among the used rows, not the row number: rows with ids 0, 12 and
// 40 put 12 in slot 0 and 40 in slot 1. Target values and definition flags refer to these packed
// slots.
void CS_BASEMISSION::BuildFromDefinition() {
    const Def::MissionBase* def = FindMissionDef(static_cast<std::int32_t>(definitionId));
    for (auto& npc : npcs) npc.reset();
    for (auto& target : targets) target.reset();
    npcRequestSerial = 0;
    if (def) {
        std::int32_t slot = 0;
        for (const Def::Detail::MissionNpcRow* row : def->Npcs) {
            if (slot >= mission::NpcSlots) break;
            if (!row || row->NpcId == 0) continue;
            auto npc = std::make_unique<CS_MISSIONNPC>();
            npc->npcId = row->NpcId;
            npc->dialogScript = row->DialogScript.c_str();
            npc->dialogState = row->DialogStartState;
            npcs[static_cast<std::size_t>(slot++)] = std::move(npc);
        }
        std::int32_t index = 0;
        for (const Def::Detail::MissionTargetRow* row : def->Targets) {
            if (index >= mission::TargetSlots) break;
            // A null row reads as type 0 and is skipped here, which is what allows row to be
            // dereferenced below.
            const auto type = static_cast<std::int32_t>(row ? row->MissionTargetType : Def::MissionTargetKind{});
            if (type == 0) continue;
            auto target = std::make_unique<CS_MISSIONTARGET>();
            target->type = type;
            target->value1 = row->TargetValue1;
            target->value2 = row->TargetValue2;
            target->value3 = row->TargetValue3;
            // The counter holds what is still to be done, not what has been done: a value2 of 5
            // starts at 5 and counts down.
            if (mission::IsCountingType(type)) target->counter = target->value2;
            targets[static_cast<std::size_t>(index++)] = std::move(target);
        }
        moneyReward = def->MoneyReward;
        expReward = def->ExpReward;
        skillExpReward = def->SkillExpReward;
        descriptionId = def->MissionDescriptionId;
        hoursToComplete = def->HoursToComplete;
        flags = static_cast<std::int32_t>(def->Flags);
        sourceValue = def->SourceValue;
    } else {
        // Building goes on without a definition. The mission then has neither NPCs nor targets, so
        // RequestNextNpc finds nothing to ask for and marks it Placed, and CheckDone can never
        // complete it.
        Log("CS_BASEMISSION : Mission definition %u not found", definitionId);
    }
    // Bit k of the flags marks packed slot k as fixed, so this has to follow the filling of the
    // slots: flags of 5, binary 101, fix slots 0 and 2. A fixed NPC is recognised by its
    // definition id and is never requested from the host.
    for (std::int32_t k = 0; k < mission::NpcSlots; ++k)
        if (npcs[static_cast<std::size_t>(k)] && (flags & (1 << k))) npcs[static_cast<std::size_t>(k)]->fixed = 1;
    // The state is set before any NPC is requested, because RequestNextNpc may move it on to
    // Placed straight away and a later assignment would undo that.
    RestartClock();
    state = mission::Created;
    // With neither role set, the mission answers its own id request. Both ids are the same, so
    // missionId stays as it is, and the reply only sets fromDatabase and starts the NPC requests.
    // If a slot is then still waiting, the call to RequestNextNpc below returns without asking
    // twice.
    if (!IsServer() && !IsClient()) {
        const std::int32_t ids[2] = {static_cast<std::int32_t>(missionId), static_cast<std::int32_t>(missionId)};
        OnWorldReply(mission::ReplyIdChange, sizeof ids, ids);
    }
    RequestNextNpc();
}

// Runs after ReadUpdate and adds what the record does not carry. Dialog states, world ids and
// counters that were read are kept, while ids, scripts, target values and rewards come from the
// definition. Rows are packed exactly as in BuildFromDefinition, since the record names slots by
// number. The state and clock are left alone.
void CS_BASEMISSION::CompleteFromDefinition() {
    const Def::MissionBase* def = FindMissionDef(static_cast<std::int32_t>(definitionId));
    if (def) {
        std::int32_t slot = 0;
        for (const Def::Detail::MissionNpcRow* row : def->Npcs) {
            if (slot >= mission::NpcSlots) break;
            if (!row || row->NpcId == 0) continue;
            auto& npc = npcs[static_cast<std::size_t>(slot++)];
            if (!npc) {
                npc = std::make_unique<CS_MISSIONNPC>();
                npc->dialogState = row->DialogStartState;
                Log("CS_BASEMISSION : NPC not allocated after UpdateFromBuffer");
            }
            npc->npcId = row->NpcId;
            npc->dialogScript = row->DialogScript.c_str();
            // A request serial is not part of the record. Zero means not asked, so a later
            // RequestNextNpc can ask for this slot if it still has no world ids.
            npc->requestSerial = 0;
        }
        std::int32_t index = 0;
        for (const Def::Detail::MissionTargetRow* row : def->Targets) {
            if (index >= mission::TargetSlots) break;
            const auto type = static_cast<std::int32_t>(row ? row->MissionTargetType : Def::MissionTargetKind{});
            if (type == 0) continue;
            auto& target = targets[static_cast<std::size_t>(index++)];
            // Only a target created here gets the full count. One that ReadUpdate made keeps its
            // remaining count: with value2 of 10 and 4 left in the record, it stays at 4. A target
            // without progress is left out of the record and so starts here at 10.
            const bool made = !target;
            if (made) target = std::make_unique<CS_MISSIONTARGET>();
            target->type = type;
            target->value1 = row->TargetValue1;
            target->value2 = row->TargetValue2;
            target->value3 = row->TargetValue3;
            if (made && mission::IsCountingType(type)) target->counter = target->value2;
        }
        moneyReward = def->MoneyReward;
        expReward = def->ExpReward;
        skillExpReward = def->SkillExpReward;
        descriptionId = def->MissionDescriptionId;
        hoursToComplete = def->HoursToComplete;
        flags = static_cast<std::int32_t>(def->Flags);
        sourceValue = def->SourceValue;
    } else {
        Log("CS_BASEMISSION : Mission definition %u not found", definitionId);
    }
    fromDatabase = 1;
    for (std::int32_t k = 0; k < mission::NpcSlots; ++k)
        if (npcs[static_cast<std::size_t>(k)] && (flags & (1 << k))) npcs[static_cast<std::size_t>(k)]->fixed = 1;
}

// --- roles, texts, the player and the host

bool CS_BASEMISSION::IsServer() const { return context && context->isServer; }
bool CS_BASEMISSION::IsClient() const { return context && context->isClient; }
// Only a pure client is refused. A mission without a context, one on a server, one that is server
// and client at once and one with neither role all decide their own events.
bool CS_BASEMISSION::IsAuthority() const { return !context || context->isServer || !context->isClient; }

// The range is checked before the casts, since 65536 would wrap to 0 as a WORD and fetch another
// text. The result may be null, which ShowSystemLine and ShowProgress both accept.
const char* CS_BASEMISSION::Text(std::int32_t id, std::int32_t group) const {
    if (!context || !context->texts || id < 0 || id > 0xFFFF) return nullptr;
    return context->texts->GetText(static_cast<WORD>(id), static_cast<WORD>(group));
}

// The text is cut at 511 characters. The finished line is passed on as an argument to "%s", so a
// percent sign that came in with the data is not read as a format again.
void CS_BASEMISSION::Log(const char* format, ...) const {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (context && context->console)
        context->console->Printf("%s", line);
    else
        LogMessage("%s", line);
}

// The block carries the pointer, not the characters. ShowProgress passes a buffer from its own
// stack, so the text is only good until ProcessMessage returns. Without a player there is nobody
// to show it to and the call does nothing.
void CS_BASEMISSION::ShowSystemLine(const char* text) {
    if (!player || !text) return;
    std::uint8_t notice[16] = {};
    basemission_Put<std::uint32_t>(notice, 0, basemission_HudSystemText);
    basemission_Put<const char*>(notice, 8, text);
    player->ProcessMessage(basemission_PlayerHudForward, sizeof notice, notice);
}

void CS_BASEMISSION::ShowSystemText(std::int32_t id, std::int32_t group) { ShowSystemLine(Text(id, group)); }

void CS_BASEMISSION::PlaySound(std::uint16_t soundId) {
    WORLDMGR* world = context && context->effectsOn ? context->worldManager : nullptr;
    if (!world) return;
    WORLDGFX* sound = CreateSoundFx(context, soundId, 1, 0, nullptr, basemission_SoundRange, 0, 1.0f, 1.0f);
    // The world takes the sound over when it accepts it. When it refuses, the sound is still owned
    // here and has to be deleted.
    if (sound && !world->AddWorldGfx(sound, false)) delete sound;
}

// The block holds the mission id at 4, the kind at 8, the length at 10 and a pointer to the
// payload at 16. The callers pass local variables, so the payload is valid only during the call. A
// length of zero sends a null pointer.
void CS_BASEMISSION::Report(std::uint8_t kind, const void* data, std::uint16_t length) {
    if (!player) return;
    std::uint8_t block[24] = {};
    basemission_Put<std::uint16_t>(block, 0, basemission_SubReport);
    basemission_Put<std::uint32_t>(block, 4, missionId);
    basemission_Put<std::uint8_t>(block, 8, kind);
    basemission_Put<std::uint16_t>(block, 10, length);
    basemission_Put<const void*>(block, 16, length ? data : nullptr);
    player->ProcessMessage(basemission_PlayerCharMessage, sizeof block, block);
}

// There are two layouts. Asking for candidates sends 16 bytes with the mission pointer at 8 and
// ignores second; the other kinds send 24 bytes with second at 8 and the pointer at 16. The
// pointer is converted to CS_MISSION before its bytes are copied, because the receiver gets raw
// bytes and no conversion can happen there.
void CS_BASEMISSION::TellHost(std::uint8_t kind, std::int32_t first, std::int32_t second) {
    if (!context || !context->host) return;
    std::uint8_t block[24] = {};
    block[0] = kind;
    basemission_Put<std::int32_t>(block, 4, first);
    CS_MISSION* self = this;
    if (kind == mission::HostAskCandidates) {
        basemission_Put<CS_MISSION*>(block, 8, self);
        context->host->Receive(mission::HostNpcMessage, 16, block);
        return;
    }
    basemission_Put<std::int32_t>(block, 8, second);
    basemission_Put<CS_MISSION*>(block, 16, self);
    context->host->Receive(mission::HostNpcMessage, sizeof block, block);
}

// --- clock

void CS_BASEMISSION::RestartClock() {
    GAMECALENDAR* calendar = context ? context->calendar : nullptr;
    // Without a calendar the start is zero, and HoursSinceStart also answers 0, so a time limit
    // cannot run out.
    if (!calendar) {
        startDay = startYear = startHour = 0;
        return;
    }
    startYear = calendar->GetYear();
    startDay = static_cast<std::uint16_t>(calendar->GetDayOfYear());
    startHour = calendar->GetHour();
}

std::int32_t CS_BASEMISSION::HoursSinceStart() {
    GAMECALENDAR* calendar = context ? context->calendar : nullptr;
    if (!calendar) return 0;
    const std::int32_t year = calendar->GetYear();
    const std::int32_t day = calendar->GetDayOfYear();
    const std::int32_t hour = calendar->GetHour();
    // Year 0 with day 0 is taken as no date. Going on would give a negative time against a real
    // start, and the branch below would then overwrite that start.
    if (year == 0 && day == 0) return 0;
    // Counted across days and years: a limit of several days runs out, and a mission
    // taken late in the year keeps its clock through New Year.
    const std::int64_t days = (static_cast<std::int64_t>(year) - startYear) * 365 + (day - startDay);
    // Hours may be negative on their own and are evened out by the days. From year 10, day 364,
    // hour 22 to year 11, day 2, hour 3 is 365 - 362 = 3 days, then 72 - 19 = 53 hours.
    const std::int64_t hours = days * 24 + (hour - startHour);
    // A start that lies after the present is logged and replaced by the present, so the mission
    // gets its whole time limit again.
    if (hours < 0) {
        Log("CS_BASEMISSION : Start Date too late: (ActHour %i, Hour %i)", hour, startHour);
        RestartClock();
        return 0;
    }
    return static_cast<std::int32_t>(std::min<std::int64_t>(hours, 0x7FFFFFFF));
}

// --- state

std::int32_t CS_BASEMISSION::Update() {
    // Completion is checked before the clock, so a mission whose last target is done still
    // succeeds when its time has also run out. The result is 2 when this call finds it succeeded
    // and 0 otherwise, failure included.
    if (state == mission::Running) {
        CheckDone();
        if (state == mission::Succeeded) return 2;
        // A negative limit means no limit. The comparison is strict: with a limit of 5 the mission
        // survives while 5 hours have elapsed and fails at 6.
        if (hoursToComplete >= 0) {
            const std::int32_t elapsed = HoursSinceStart();
            if (elapsed > hoursToComplete) {
                GAMECALENDAR* calendar = context ? context->calendar : nullptr;
                Log("CS_BASEMISSION failed for time diff dT:%i ST:%i AT:%i SD:%i AD:%i", elapsed, startHour,
                    calendar ? calendar->GetHour() : 0, startDay, calendar ? calendar->GetDayOfYear() : 0);
                Fail();
            }
        }
        // A mission that has just timed out is left alone, since CheckAlive could call Fail a
        // second time and repeat its text, sound and report.
        if (state != mission::Failed) CheckAlive();
    } else if (state == mission::Placed) {
        CheckAlive();
    }
    return 0;
}

void CS_BASEMISSION::CheckAlive() {
    // First collects the slots that unfinished targets still depend on, with one element more than
    // there are NPC slots for the mission's source. Several targets may name the same slot, and
    // the array makes sure the host hears about it once per pass.
    std::array<bool, mission::NpcSlots + 1> required{};
    for (const auto& target : targets) {
        if (!target || target->done) continue;
        const std::int32_t k = target->value1;
        if (k < 0 || k > mission::SourceSlot) continue;  // names no slot: nothing to keep alive
        if (target->type == 1 || ((target->type == 3 || target->type == 5) && k < mission::NpcSlots))
            required[static_cast<std::size_t>(k)] = true;
    }
    for (std::int32_t k = 0; k < mission::NpcSlots; ++k) {
        if (!required[static_cast<std::size_t>(k)]) continue;
        const CS_MISSIONNPC* npc = npcs[static_cast<std::size_t>(k)].get();
        if (!npc) {
            Log("CS_BASEMISSION failed for npc not alive %i %i", static_cast<int>(definitionId), k);
            Fail();
            return;
        }
        // A fixed NPC has no world ids to send, so only NPCs picked from candidates are named to
        // the host. This repeats on each Update while the target is open.
        if (!npc->fixed) TellHost(mission::HostHoldNpc, npc->npcWorldId, npc->worldId);
    }
    if (required[mission::SourceSlot]) TellHost(mission::HostHoldNpc, sourceNpcWorldId, sourceWorldId);
}

// The first unfinished target ends the check. It may be called as often as wanted, because a
// mission that has ended returns at once.
void CS_BASEMISSION::CheckDone() {
    if (state == mission::Failed || state == mission::Succeeded) return;
    bool any = false;
    for (const auto& target : targets) {
        if (!target) continue;
        any = true;
        if (!target->done) return;
    }
    // A mission without targets has nothing to finish.
    if (any) Succeed();
}

void CS_BASEMISSION::Succeed() {
    // This guard keeps the rewards from being paid again when a finished mission is told once more
    // to succeed, for example through event 7 or message 45.
    if (state == mission::Failed || state == mission::Succeeded) return;
    if (context && context->effectsOn) {
        ShowSystemText(22, basemission_TextGroup);
        PlaySound(basemission_SoundSucceeded);
    }
    if (IsServer()) {
        Report(basemission_ReportSucceeded, nullptr, 0);
        // The rewards are read afresh from the definition at the moment of payment. If the
        // definition cannot be found, the amounts already held by the mission are used.
        if (const Def::MissionBase* def = FindMissionDef(static_cast<std::int32_t>(definitionId))) {
            moneyReward = def->MoneyReward;
            expReward = def->ExpReward;
            skillExpReward = def->SkillExpReward;
        }
        if (player && moneyReward != 0) {
            // The amount sits at 4 and the reason at 16; the zeroed rest of the block goes along
            // as it is.
            std::uint8_t block[40] = {};
            basemission_Put<std::uint16_t>(block, 0, basemission_SubMoney);
            basemission_Put<std::int32_t>(block, 4, moneyReward);
            basemission_Put<std::int32_t>(block, 16, basemission_MoneyReason);
            player->ProcessMessage(basemission_PlayerCharMessage, sizeof block, block);
        }
        if (player && expReward != 0) {
            std::uint8_t block[12] = {};
            basemission_Put<std::uint16_t>(block, 0, basemission_SubExperience);
            basemission_Put<std::int32_t>(block, 4, skillExpReward);
            basemission_Put<std::int32_t>(block, 8, expReward);
            player->ProcessMessage(basemission_PlayerCharMessage, sizeof block, block);
        }
    }
    state = mission::Succeeded;
}

// The player's text and sound depend on effects being on, while the report goes out only on a
// server, so a process with both does both.
void CS_BASEMISSION::Fail() {
    if (context && context->effectsOn) {
        ShowSystemText(21, basemission_TextGroup);
        PlaySound(basemission_SoundFailed);
    }
    if (IsServer()) Report(basemission_ReportFailed, nullptr, 0);
    state = mission::Failed;
}

// Finishes one target whatever its type and counter. An index out of range or an empty slot is
// ignored. The server reports the index, and anyone else shows the text directly.
void CS_BASEMISSION::FinishTarget(std::int32_t index) {
    if (index < 0 || index >= mission::TargetSlots) return;
    CS_MISSIONTARGET* target = targets[static_cast<std::size_t>(index)].get();
    if (!target) return;
    target->touched = 1;
    if (IsServer()) {
        const std::uint8_t which = static_cast<std::uint8_t>(index);
        Report(basemission_ReportTargetDone, &which, 1);
    } else {
        ShowSystemText(20, basemission_TextGroup);
        PlaySound(basemission_SoundTargetDone);
    }
    // Must be set before CheckDone, which would otherwise stop at this very target. That call may
    // end the whole mission, so a loop over the targets has to expect a changed state afterwards.
    target->done = 1;
    CheckDone();
}

void CS_BASEMISSION::ShowProgress(std::int32_t count) {
    // Text 25 serves a remaining count of 1 or less and text 24 the larger ones. Without the text
    // nothing is shown.
    const char* format = Text(count <= 1 ? 25 : 24, basemission_TextGroup);
    if (!format) return;
    char line[400];
    mission::FormatNumber(line, sizeof line, format, count);
    ShowSystemLine(line);
}

// --- events

const CS_MISSIONNPC* CS_BASEMISSION::GetNpc(std::int32_t slot) const {
    if (slot < 0 || slot >= mission::NpcSlots) return nullptr;
    return npcs[static_cast<std::size_t>(slot)].get();
}

const CS_MISSIONTARGET* CS_BASEMISSION::GetTarget(std::int32_t index) const {
    if (index < 0 || index >= mission::TargetSlots) return nullptr;
    return targets[static_cast<std::size_t>(index)].get();
}

bool CS_BASEMISSION::MatchesSlot(std::int32_t slot, std::int32_t npcWorldId, std::int32_t worldId,
                                 std::int32_t npcId) const {
    // The source matches only when sourceKind is 1, and then by its world ids. A fixed NPC is
    // compared by definition id, because RequestNextNpc sets its world ids to -1. Other NPCs need
    // both world ids, so a second NPC of the same definition does not count. Note that npcWorldId
    // comes before worldId here, the reverse of FindParticipant.
    if (slot == mission::SourceSlot)
        return sourceKind == 1 && sourceNpcWorldId == npcWorldId && sourceWorldId == worldId;
    const CS_MISSIONNPC* npc = GetNpc(slot);
    if (!npc) return false;
    if (npc->fixed) return npc->npcId == npcId;
    return npc->npcWorldId == npcWorldId && npc->worldId == worldId;
}

// A positive value names one NPC definition and a negative one a faction: 12 matches NPC 12 only,
// while -7 matches each NPC whose definition has FactionId 7. Zero matches nothing. The negation
// is done in 64 bits because the lowest 32-bit value has no positive counterpart.
bool CS_BASEMISSION::MatchesKind(std::int32_t value, std::int32_t npcId) const {
    if (value >= 1) return npcId == value;
    if (value < 0) {
        const Def::Npc* row = FindNpcDef(npcId);
        return row && row->FactionId == -static_cast<std::int64_t>(value);
    }
    return false;
}

// The question goes to the live actor, so an NPC that the world manager does not know counts as
// not accepted. Any nonzero answer is a yes.
bool CS_BASEMISSION::ActorAccepts(std::int32_t npcWorldId, std::int32_t value) const {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    BASEWORLDACTOR* actor = world ? world->GetActor(static_cast<std::uint32_t>(npcWorldId)) : nullptr;
    if (!actor) return false;
    std::uint8_t query[8] = {};
    basemission_Put<std::uint16_t>(query, 0, 3);
    basemission_Put<std::int32_t>(query, 4, value);
    return actor->ProcessMessage(basemission_ActorQuery, sizeof query, query) != 0;
}

void CS_BASEMISSION::OnKill(void* data, std::int32_t size) {
    // Needs all six values, 24 bytes. A 25th byte, if the sender provides one, is an answer: it is
    // set to 1 once a target matches. One event can advance several targets, so the loop does not
    // stop at the first match.
    if (!IsAuthority() || size < 24) return;
    const auto npcWorldId = basemission_Get<std::int32_t>(data, 0);
    const auto worldId = basemission_Get<std::int32_t>(data, 4);
    const auto npcId = basemission_Get<std::int32_t>(data, 8);
    const auto subject = basemission_Get<std::int32_t>(data, 12);
    const auto amount = basemission_Get<std::int32_t>(data, 16);
    const auto level = basemission_Get<std::int32_t>(data, 20);
    for (std::int32_t i = 0; i < mission::TargetSlots; ++i) {
        CS_MISSIONTARGET* target = targets[static_cast<std::size_t>(i)].get();
        if (!target || target->done) continue;
        bool match = false;
        switch (target->type) {
        case 1: match = MatchesSlot(target->value1, npcWorldId, worldId, npcId); break;
        case 2: match = MatchesKind(target->value1, npcId); break;
        case 4: {
            const Def::NpcFamily* family = FindNpcFamilyDef(target->value1);
            match = family && std::find(family->NpcIds.begin(), family->NpcIds.end(), npcId) != family->NpcIds.end();
            break;
        }
        case 9:
            // The lowest level is stored negated: a value3 of -20 lets level 20 pass and refuses
            // 19. Widening to 64 bits keeps the negation from overflowing.
            match = amount >= 1 && subject == target->value1 &&
                    static_cast<std::int64_t>(level) >= -static_cast<std::int64_t>(target->value3);
            break;
        case 10:
            match = MatchesSlot(target->value1, npcWorldId, worldId, npcId) && ActorAccepts(npcWorldId, target->value2);
            break;
        // For this type value2 is already the starting count, so the actor is asked about value3.
        // Type 10 does not count and asks about value2.
        case 11: match = MatchesKind(target->value1, npcId) && ActorAccepts(npcWorldId, target->value3); break;
        default: break;
        }
        if (!match) continue;
        if (size >= 25) basemission_Put<std::uint8_t>(data, 24, 1);
        // These types name one particular NPC, so a single match finishes them without a counter.
        if (target->type == 1 || target->type == 10) {
            FinishTarget(i);
            continue;
        }
        target->touched = 1;
        // The lower bound stops the decrement from overflowing when a counter is already far below
        // zero.
        if (target->counter > -0x7FFFFFFF) --target->counter;
        if (target->type != 11) ShowProgress(target->counter);
        // A counter going from 3 to 2 sends a progress report; going from 1 to 0 finishes the
        // target instead. One that started at zero or below is finished by its first match. The
        // report block has the layout that event 14 reads: index at 0, a zero byte at 1 and the
        // count at 4.
        if (target->counter > 0) {
            std::uint8_t progress[8] = {};
            progress[0] = static_cast<std::uint8_t>(i);
            basemission_Put<std::int32_t>(progress, 4, target->counter);
            Report(basemission_ReportProgress, progress, sizeof progress);
        } else {
            FinishTarget(i);
        }
        // FinishTarget may have ended the mission, in which case the remaining targets are no
        // longer touched.
        if (state == mission::Failed || state == mission::Succeeded) return;
    }
}

void CS_BASEMISSION::OnItem(const void* data, std::int32_t size) {
    if (!IsAuthority() || size < 12) return;
    const auto itemType = basemission_Get<std::int32_t>(data, 0);
    const auto forMission = basemission_Get<std::uint32_t>(data, 4);
    const auto count = basemission_Get<std::int32_t>(data, 8);
    // An item handed over for another mission does not count here, even when its type fits.
    if (forMission != missionId) return;
    for (std::int32_t i = 0; i < mission::TargetSlots; ++i) {
        CS_MISSIONTARGET* target = targets[static_cast<std::size_t>(i)].get();
        if (!target || target->done || target->value2 != itemType) continue;
        if (target->type == 3) {
            FinishTarget(i);
        } else if (target->type == 5) {
            target->touched = 1;
            // The whole amount is taken off at once: with 10 needed, a delivery of 4 leaves 6 and
            // another of 8 gives -2, which finishes the target. The subtraction runs in 64 bits
            // and is clamped, so an extreme count cannot wrap round.
            target->counter = static_cast<std::int32_t>(
                std::clamp<std::int64_t>(static_cast<std::int64_t>(target->counter) - count, -0x7FFFFFFF, 0x7FFFFFFF));
            if (target->counter <= 0) FinishTarget(i);
        }
    }
    CheckDone();
}

// The slot is compared with value1 of each open target. For type 1 the death is the goal and
// finishes the target. Types 3 and 5 still needed that NPC, so the mission fails. Targets already
// done are not affected.
void CS_BASEMISSION::OnNpcKilled(std::int32_t slot) {
    if (!IsAuthority()) return;
    for (std::int32_t i = 0; i < mission::TargetSlots; ++i) {
        CS_MISSIONTARGET* target = targets[static_cast<std::size_t>(i)].get();
        if (!target || target->done || target->value1 != slot) continue;
        if (target->type == 1) {
            FinishTarget(i);
        } else if (target->type == 3 || target->type == 5) {
            Log("CS_BASEMISSION failed for npc killed %i", static_cast<int>(definitionId));
            Fail();
            return;
        }
    }
}

void CS_BASEMISSION::OnEvent(std::int32_t type, std::int32_t size, void* data) {
    // Several events are questions that write their answer into the same buffer. Nothing is
    // returned, so a refused question leaves the buffer as it was, and the caller has to preset it
    // to tell the two apart.
    if (size < 0) return;
    if (!data && size > 0) return;
    // Gives the byte at an offset, or -1 when the data is too short, so the range checks on slot
    // numbers also refuse short messages.
    auto index = [&](std::int32_t offset) -> std::int32_t {
        return size > offset ? basemission_Get<std::uint8_t>(data, offset) : -1;
    };
    switch (type) {
    case 1: OnKill(data, size); break;
    case 2: OnItem(data, size); break;
    case 3: {
        if (size < 16) return;
        const auto npcWorldId = basemission_Get<std::int32_t>(data, 0);
        const auto worldId = basemission_Get<std::int32_t>(data, 4);
        const auto npcId = basemission_Get<std::int32_t>(data, 8);
        const auto dialog = basemission_Get<std::int32_t>(data, 12);
        // The source is tried first and the first match takes the dialog state, so one event
        // changes one participant at most.
        if (sourceKind == 1 && sourceNpcWorldId == npcWorldId && sourceWorldId == worldId) {
            sourceDialogState = dialog;
            return;
        }
        for (std::int32_t k = 0; k < mission::NpcSlots; ++k)
            if (MatchesSlot(k, npcWorldId, worldId, npcId)) {
                npcs[static_cast<std::size_t>(k)]->dialogState = dialog;
                return;
            }
        break;
    }
    case 4:
        // The player's pointer is at 8, hence the 16 bytes. It is kept without taking ownership,
        // and reports and rewards go nowhere until it is set. It is also stored for a mission that
        // has already ended.
        if (size < 16) return;
        playerValue = basemission_Get<std::int32_t>(data, 0);
        player = basemission_Get<BASEWORLDACTOR*>(data, 8);
        // A mission read back after it ended stays ended.
        if (state != mission::Failed && state != mission::Succeeded) state = mission::Running;
        break;
    case 5: {
        const std::int32_t i = index(0);
        if (i < 0 || i >= mission::TargetSlots) return;  // past the eight slots: refused
        if (targets[static_cast<std::size_t>(i)] && !targets[static_cast<std::size_t>(i)]->done) FinishTarget(i);
        break;
    }
    case 6:
        if (size >= 1) basemission_Put<std::uint8_t>(data, 0, 1);
        break;
    case 7: Succeed(); break;
    case 8: Fail(); break;
    case 9: RestartClock(); break;
    case 10: {
        const std::int32_t i = index(0);
        if (size < 2 || i < 0 || i >= mission::TargetSlots) return;
        const CS_MISSIONTARGET* target = targets[static_cast<std::size_t>(i)].get();
        // The answer goes to byte 1, behind the index. An empty slot answers 0, not finished.
        basemission_Put<std::uint8_t>(data, 1, target ? target->done : 0);
        break;
    }
    case 11: {
        const std::int32_t which = index(0);
        if (size < 20 || which < 0 || which > mission::NpcSlots) return;  // past the source and four slots
        // Index 0 is the source and 1 to 4 are NPC slots 0 to 3. The four answers start at offset
        // 4 and end at 20, which is why 20 bytes are required. An empty slot writes nothing.
        std::int32_t out[4] = {sourceWorldId, sourceNpcWorldId, sourceNpcId, sourceNameSeed};
        if (which > 0) {
            const CS_MISSIONNPC* npc = npcs[static_cast<std::size_t>(which - 1)].get();
            if (!npc) return;
            out[0] = npc->worldId;
            out[1] = npc->npcWorldId;
            out[2] = npc->npcId;
            out[3] = npc->nameSeed;
        }
        for (int f = 0; f < 4; ++f) basemission_Put<std::int32_t>(data, 4 + 4 * f, out[f]);
        break;
    }
    case 12: {
        if (size < 1) return;
        // The answer is how many indices event 11 can be asked for, counting the source. It
        // follows the highest used slot, not the number of NPCs: with slots 0 and 2 in use it is
        // 4, and index 2 is a gap. Without NPCs it is 1.
        std::int32_t last = -1;
        for (std::int32_t k = 0; k < mission::NpcSlots; ++k)
            if (npcs[static_cast<std::size_t>(k)]) last = k;
        basemission_Put<std::uint8_t>(data, 0, static_cast<std::uint8_t>(1 + last + 1));
        break;
    }
    case 13: {
        const std::int32_t i = index(0);
        const std::int32_t which = index(1);
        if (size < 8 || i < 0 || i >= mission::TargetSlots) return;
        const CS_MISSIONTARGET* target = targets[static_cast<std::size_t>(i)].get();
        if (!target) return;
        // Selector 0 gives value1, 1 gives value2, and anything else gives value3.
        const std::int32_t value = which == 0 ? target->value1 : which == 1 ? target->value2 : target->value3;
        basemission_Put<std::int32_t>(data, 4, value);
        break;
    }
    case 14: {
        const std::int32_t i = index(0);
        if (size < 8 || i < 0 || i >= mission::TargetSlots) return;
        CS_MISSIONTARGET* target = targets[static_cast<std::size_t>(i)].get();
        // Takes over a remaining count from outside. A nonzero byte 1 refuses the message, and so
        // does a value 10 or more above the present count: with 5 left, 14 is taken and 15 is not.
        // Lower values are accepted, but reaching zero here does not finish the target.
        if (!target || basemission_Get<std::uint8_t>(data, 1)) return;
        const auto value = basemission_Get<std::int32_t>(data, 4);
        if (static_cast<std::int64_t>(value) >= static_cast<std::int64_t>(target->counter) + 10) return;
        target->counter = value;
        target->touched = 1;
        if (target->type == 2 || target->type == 4 || target->type == 9) ShowProgress(target->counter);
        break;
    }
    default: break;
    }
}

// --- world replies

void CS_BASEMISSION::RequestNextNpc() {
    // Fixed NPCs need no answer from the host. Placement 0 marks them as settled, and the -1 ids
    // keep them from equalling a candidate, whose ids are unsigned 16-bit values.
    for (auto& npc : npcs)
        if (npc && npc->fixed && npc->placement < 0) {
            npc->placement = 0;
            npc->worldId = npc->npcWorldId = -1;
        }
    for (auto& npc : npcs) {
        if (!npc || npc->fixed || npc->HasWorldIds()) continue;
        // One request at a time: a slot already asked for waits for its answer, else a
        // second answer would place its candidates in the next slot.
        if (npc->requestSerial != 0) return;
        // The serial is set before the host is told, so an answer that arrives within that call
        // already finds the slot marked as asked for. The chain goes on from ChooseCandidate,
        // which calls this method again for the next slot.
        npc->requestSerial = ++npcRequestSerial;
        TellHost(mission::HostAskCandidates, npc->npcId, 0);
        return;
    }
    // Reached only when no slot lacks its world ids.
    state = mission::Placed;
}

void CS_BASEMISSION::ChooseCandidate(const void* data, std::int32_t size) {
    if (state == mission::Failed) return;
    // The reply is a 32-bit count followed by pairs of 16-bit ids, npcWorldId first. The count is
    // cut to what really arrived: a reply of 12 bytes that claims 5 holds (12 - 4) / 4 = 2.
    // Replies too short for a count end up in the failure branch below.
    std::int32_t count = size >= 4 ? basemission_Get<std::int32_t>(data, 0) : 0;
    // Only as many candidates as the reply holds.
    count = static_cast<std::int32_t>(std::min<std::int64_t>(count, (static_cast<std::int64_t>(size) - 4) / 4));
    if (count <= 0) {
        // This search is only for the log line: it names the first slot still without an NPC, or
        // NpcSlots when there is none.
        std::int32_t first = mission::NpcSlots;
        for (std::int32_t k = 0; k < mission::NpcSlots; ++k)
            if (npcs[static_cast<std::size_t>(k)] && !npcs[static_cast<std::size_t>(k)]->fixed &&
                !npcs[static_cast<std::size_t>(k)]->HasWorldIds()) {
                first = k;
                break;
            }
        Log("CS_BASEMISSION failed for npc not found. MType: %i, NPC ID: %i", static_cast<int>(definitionId), first);
        Fail();
        return;
    }
    CS_MISSIONNPC* slot = nullptr;
    for (auto& npc : npcs)
        if (npc && !npc->fixed && !npc->HasWorldIds() && npc->requestSerial <= basemission_MaxSerial) {
            slot = npc.get();
            break;
        }
    if (!slot) {
        Log("CS_BASEMISSION No mission NPC found for new NPC");
        return;
    }
    std::vector<std::pair<std::uint16_t, std::uint16_t>> candidates;
    try {
        candidates.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        state = mission::Failed;
        Log("CS_BASEMISSION : Not enough memory for NPC Data");
        return;
    }
    for (std::int32_t c = 0; c < count; ++c)
        candidates[static_cast<std::size_t>(c)] = {basemission_Get<std::uint16_t>(data, 4 + 4 * c),
                                                   basemission_Get<std::uint16_t>(data, 6 + 4 * c)};
    // A source may answer any number: the start is always one of the candidates.
    const auto start = static_cast<std::int32_t>(static_cast<std::uint32_t>(GetCsRandom().Rand()) %
                                                 static_cast<std::uint32_t>(count));
    // Walks round from the random start so that each candidate is tried once: with 4 candidates
    // and start 3 the order is 3, 0, 1, 2. The first pair not yet held by a slot of this mission
    // is taken, which keeps two slots from sharing one NPC.
    for (std::int32_t step = 0; step < count; ++step) {
        const auto& [npcWorldId, worldId] = candidates[static_cast<std::size_t>((start + step) % count)];
        bool used = false;
        for (const auto& npc : npcs)
            if (npc && npc->npcWorldId == npcWorldId && npc->worldId == worldId) used = true;
        if (used) continue;
        // Both ids must be stored before RequestNextNpc runs. It would otherwise stop at this same
        // slot, which is still marked as asked for, and the later slots would never get their
        // turn.
        slot->npcWorldId = npcWorldId;
        slot->worldId = worldId;
        TellHost(mission::HostNpcChosen, npcWorldId, worldId);
        RequestNextNpc();
        return;
    }
    Log("CS_BASEMISSION : No new NPC used for mission %i", count);
}

void CS_BASEMISSION::OnWorldReply(std::int32_t type, std::int32_t size, const void* data) {
    if (size < 0 || (!data && size > 0)) return;
    switch (type) {
    case mission::ReplyCandidates: ChooseCandidate(data, size); break;
    case mission::ReplyPlaced: {
        if (state == mission::Failed || size < 20) return;
        // This reply puts worldId before npcWorldId, while the death reply below has them the
        // other way round, at 8 and 4.
        const auto worldId = basemission_Get<std::int32_t>(data, 0);
        const auto npcWorldId = basemission_Get<std::int32_t>(data, 4);
        // The mission is Placed only when each NPC that is not fixed has both its world ids and a
        // placement of 0 or more. One reply settles one NPC, so the last one to arrive makes the
        // change.
        bool all = true;
        for (auto& npc : npcs) {
            if (!npc) continue;
            if (!npc->fixed && npc->worldId == worldId && npc->npcWorldId == npcWorldId) {
                npc->npcId = basemission_Get<std::int32_t>(data, 8);
                npc->placement = basemission_Get<std::int32_t>(data, 12);
                npc->nameSeed = basemission_Get<std::int32_t>(data, 16);
            }
            if (!npc->fixed && (!npc->HasWorldIds() || npc->placement < 0)) all = false;
        }
        if (all) state = mission::Placed;
        break;
    }
    case mission::ReplyNpcDied: {
        if (state == mission::Failed || size < 13) return;
        // A nonzero byte at 12 means the reply is ignored.
        if (basemission_Get<std::uint8_t>(data, 12) != 0) return;
        const auto npcWorldId = basemission_Get<std::int32_t>(data, 4);
        const auto worldId = basemission_Get<std::int32_t>(data, 8);
        if (sourceKind == 1 && npcWorldId == sourceNpcWorldId && worldId == sourceWorldId)
            OnNpcKilled(mission::SourceSlot);
        break;
    }
    case mission::ReplyIdChange: {
        if (size < 8) return;
        // The payload is the old id and then the new one, and only a matching old id is replaced.
        // BuildFromDefinition sends the same id twice to go through this step without a change.
        if (basemission_Get<std::uint32_t>(data, 0) == missionId) missionId = basemission_Get<std::uint32_t>(data, 4);
        fromDatabase = 1;
        RequestNextNpc();
        break;
    }
    case mission::ReplyNotInDatabase: {
        if (size < 4) return;
        const auto id = basemission_Get<std::uint32_t>(data, 0);
        if (id != missionId) {
            state = mission::Failed;
            Log("CS_BASEMISSION : Mission not found in DB(ID:%i", static_cast<int>(id));
        }
        break;
    }
    default: break;
    }
}

// Tells whether an NPC takes part in this mission and what it should say; an ended mission has no
// participants. The source is tried first and gives sourceValue, while an NPC slot gives its
// dialog script. Here worldId comes before npcWorldId. The pointer in the result does not raise
// the reference count, and out may be null for a plain yes or no.
bool CS_BASEMISSION::FindParticipant(std::int32_t worldId, std::int32_t npcWorldId, std::int32_t npcId,
                                     CS_MISSIONPARTICIPANT* out) {
    if (state == mission::Failed || state == mission::Succeeded) return false;
    CS_MISSIONPARTICIPANT found;
    found.missionId = missionId;
    found.mission = this;
    if (sourceKind == 1 && sourceWorldId == worldId && sourceNpcWorldId == npcWorldId) {
        found.sourceValue = sourceValue;
        found.dialogState = sourceDialogState;
        found.isSource = 1;
    } else {
        std::int32_t k = 0;
        while (k < mission::NpcSlots && !MatchesSlot(k, npcWorldId, worldId, npcId)) ++k;
        // Past this point MatchesSlot has already found an NPC in slot k, so the slot is not
        // empty.
        if (k == mission::NpcSlots) return false;
        found.dialogScript = npcs[static_cast<std::size_t>(k)]->dialogScript;
        found.dialogState = npcs[static_cast<std::size_t>(k)]->dialogState;
    }
    if (out) *out = found;
    return true;
}

bool CS_BASEMISSION::Receive(std::uint32_t id, std::uint32_t size, void* data) {
    // The result is false for handled messages too, so a caller cannot learn from it whether
    // anything was done.
    if (!data) {
        return false;
    }
    switch (id) {
    case 43:
        if (size >= 8) player = basemission_Get<BASEWORLDACTOR*>(data, 0);
        break;
    case 44:
        if (size >= mission::RecordSize) {
            const CS_MISSIONRECORD record = CS_MISSIONRECORD::FromBytes(
                std::span<const std::byte>(static_cast<const std::byte*>(data), size));
            missionId = record.missionId;
            definitionId = record.definitionId;
            sourceKind = record.sourceKind;
            sourceWorldId = record.sourceWorldId;
            sourceNpcWorldId = record.sourceNpcWorldId;
            sourceNpcId = record.sourceNpcId;
            sourceNameSeed = record.nameSeed;
            // The message makes this object a different mission. The old slots have to go first,
            // because CompleteFromDefinition keeps the counters and dialog states of slots it
            // finds filled. No NPC is requested here; clearing the serial only restarts the
            // numbering.
            for (auto& npc : npcs) npc.reset();
            for (auto& target : targets) target.reset();
            CompleteFromDefinition();
            state = mission::Created;
            npcRequestSerial = 0;
        }
        break;
    case 45:
        if (size >= 5 && basemission_Get<std::uint32_t>(data, 0) == missionId) {
            const auto result = basemission_Get<std::uint8_t>(data, 4);
            // The result passes through Succeed or Fail, so the texts and sounds appear as for a
            // local ending, while money and experience are sent only where the mission runs as
            // server.
            if (result == mission::Succeeded) Succeed();
            else if (result == mission::Failed) Fail();
        }
        break;
    default: break;
    }
    return false;
}

// --- network record

std::int32_t CS_BASEMISSION::WriteUpdate(std::uint8_t* buffer, std::int32_t size) {
    // Each group of fields is written only if it fits whole. When room runs out the record simply
    // ends there, and the number of bytes written is returned. ReadUpdate makes the same checks in
    // the same order, so the two have to be changed together.
    if (!buffer || size <= 0) return 0;
    charrecord::Writer out(std::span<std::uint8_t>(buffer, static_cast<std::size_t>(size)));
    auto done = [&] { return static_cast<std::int32_t>(out.Used()); };
    if (!out.Fits(1)) return done();
    out.U8(mission::RecordKind);
    if (!out.Fits(4)) return done();
    out.U32(missionId);
    if (!out.Fits(2)) return done();
    out.U16(static_cast<std::uint16_t>(definitionId));
    if (!out.Fits(1)) return done();
    out.U8(state);
    if (!out.Fits(4)) return done();
    // Hour in bits 0 to 7, day in 8 to 23 and the year's low byte in 24 to 31. Hour 13 of day 200
    // in year 261 gives 0x0500C80D.
    out.U32(static_cast<std::uint32_t>(startHour & 0xFF) | (static_cast<std::uint32_t>(startDay) << 8) |
            (static_cast<std::uint32_t>(startYear & 0xFF) << 24));
    if (!out.Fits(1)) return done();
    out.U8(sourceKind);
    if (sourceKind == 1) {
        if (!out.Fits(16)) return done();
        out.I32(sourceNpcWorldId);
        out.I32(sourceWorldId);
        out.I32(sourceNpcId);
        out.I32(sourceNameSeed);
        if (!out.Fits(2)) return done();
        out.U16(static_cast<std::uint16_t>(sourceDialogState));
        if (!out.Fits(2)) return done();
        out.U16(sourceExtra);
    }
    if (!out.Fits(1)) return done();
    // The count is written as 0 and raised after each finished entry, so a record cut short by a
    // full buffer still states how many entries it really holds.
    const std::size_t countAt = out.Used();
    out.U8(0);
    std::uint8_t written = 0;
    for (std::int32_t k = 0; k < mission::NpcSlots; ++k) {
        const CS_MISSIONNPC* npc = npcs[static_cast<std::size_t>(k)].get();
        if (!npc) continue;
        // One for the slot, four 32-bit values and two 16-bit ones make 21 bytes.
        if (!out.Fits(21)) return done();
        out.U8(static_cast<std::uint8_t>(k));
        out.I32(npc->npcWorldId);
        out.I32(npc->worldId);
        out.I32(npc->worldValue);
        out.I32(npc->nameSeed);
        out.U16(static_cast<std::uint16_t>(npc->dialogState));
        out.I16(static_cast<std::int16_t>(std::clamp(npc->placement, -32768, 32767)));
        out.PatchU8(countAt, ++written);
    }
    // Targets travel only while the mission runs. The reader decides by the state byte it has just
    // read, so both sides agree on whether this part exists.
    if (state != mission::Running) return done();
    if (!out.Fits(1)) return done();
    const std::size_t targetsAt = out.Used();
    out.U8(0);
    std::uint8_t entries = 0;
    // Every slot with progress travels: the reader takes indices up to 7.
    for (std::int32_t i = 0; i < mission::TargetSlots; ++i) {
        const CS_MISSIONTARGET* target = targets[static_cast<std::size_t>(i)].get();
        // Untouched targets are left out, since the reader restores their starting count from the
        // definition.
        if (!target || !(target->done || target->touched)) continue;
        const bool counted = mission::IsCountingType(target->type);
        if (!out.Fits(counted ? 4 : 2)) return done();
        out.U8(static_cast<std::uint8_t>(i));
        out.U8(static_cast<std::uint8_t>(target->type));
        // The field has no sign, so a count below zero is sent as 0, which the reader takes as
        // finished.
        if (counted) out.U16(static_cast<std::uint16_t>(std::clamp(target->counter, 0, 0xFFFF)));
        out.PatchU8(targetsAt, ++entries);
    }
    return done();
}

std::int32_t CS_BASEMISSION::ReadUpdate(const std::uint8_t* record, std::int32_t size) {
    // Returns how many bytes were taken, and 0 for no data or an unknown kind. A record that ends
    // early is no error: fields read so far stay set and the others keep the values they had.
    if (!record || size <= 0) return 0;
    charrecord::Reader in(std::span<const std::uint8_t>(record, static_cast<std::size_t>(size)));
    auto read = [&] { return static_cast<std::int32_t>(in.Offset()); };
    const std::uint8_t kind = in.U8();
    if (kind != mission::RecordKind && kind != mission::RecordKindDated && kind != mission::RecordKindOld) {
        Log("CS_BASEMISSION : Unknown mission record kind %i", kind);
        return 0;
    }
    // The two older kinds store dialog states in one byte instead of two, which also makes their
    // NPC entries 20 bytes long instead of 21.
    const bool oneByteStates = kind != mission::RecordKind;
    if (!in.Has(4)) return read();
    missionId = in.U32();
    if (!in.Has(2)) return read();
    definitionId = in.U16();
    if (!in.Has(1)) return read();
    // A state byte above Succeeded is taken as Succeeded.
    state = std::min<std::uint8_t>(in.U8(), mission::Succeeded);
    if (kind == mission::RecordKindOld) {
        // This kind carries no start date, so the clock begins again at the moment of reading.
        RestartClock();
    } else {
        if (!in.Has(4)) return read();
        const std::uint32_t packed = in.U32();
        startHour = static_cast<std::uint16_t>(packed & 0xFF);
        startDay = static_cast<std::uint16_t>((packed >> 8) & 0xFFFF);
        // The record keeps the year's low byte: the latest year with it, not after now.
        const std::uint16_t now = context && context->calendar ? context->calendar->GetYear() : GAMECALENDAR::FirstYear;
        // With the present year 517, a low byte of 3 gives 512 + 3 = 515. A low byte of 250 gives
        // 762, which lies ahead, so 256 is taken off and the year is 506. For present years below
        // 256 that step can go negative, and the result is then held at 0.
        std::int32_t year = (now & ~0xFF) | static_cast<std::int32_t>(packed >> 24);
        if (year > now) year -= 256;
        startYear = static_cast<std::uint16_t>(std::max(year, 0));
    }
    if (!in.Has(1)) return read();
    sourceKind = in.U8();
    if (sourceKind == 1) {
        if (!in.Has(16)) return read();
        sourceNpcWorldId = in.I32();
        sourceWorldId = in.I32();
        sourceNpcId = in.I32();
        sourceNameSeed = in.I32();
        if (!in.Has(oneByteStates ? 1 : 2)) return read();
        sourceDialogState = oneByteStates ? in.U8() : in.U16();
        if (!in.Has(2)) return read();
        sourceExtra = in.U16();
    }
    if (!in.Has(1)) return read();
    const std::uint8_t npcCount = in.U8();
    const std::size_t npcSize = oneByteStates ? 20 : 21;
    for (std::uint8_t n = 0; n < npcCount; ++n) {
        if (!in.Has(npcSize)) return read();
        // Remembered so that a refused entry is not counted among the bytes taken.
        const std::size_t entryStart = in.Offset();
        const std::uint8_t slot = in.U8();
        if (slot >= mission::NpcSlots) {
            // Past the four slots the rest cannot be trusted: the entry is not taken.
            Log("CS_BASEMISSION : NPC index %i in record", slot);
            return static_cast<std::int32_t>(entryStart);
        }
        auto& npc = npcs[slot];
        if (!npc) npc = std::make_unique<CS_MISSIONNPC>();
        npc->npcWorldId = in.I32();
        npc->worldId = in.I32();
        npc->worldValue = in.I32();
        npc->nameSeed = in.I32();
        npc->dialogState = oneByteStates ? in.U8() : in.U16();
        npc->placement = in.I16();
    }
    if (state != mission::Running) return read();
    if (!in.Has(1)) return read();
    const std::uint8_t targetCount = in.U8();
    for (std::uint8_t t = 0; t < targetCount; ++t) {
        if (!in.Has(2)) return read();
        const std::size_t entryStart = in.Offset();
        const std::uint8_t index = std::min<std::uint8_t>(in.U8(), mission::TargetSlots - 1);
        const std::uint8_t type = in.U8();
        const bool counted = mission::IsCountingType(type);
        // The two header bytes are already read, so the start of the entry is returned and the
        // incomplete entry counts as not taken.
        if (counted && !in.Has(2)) return static_cast<std::int32_t>(entryStart);
        auto& target = targets[index];
        // The type from the record only serves until CompleteFromDefinition puts the definition's
        // type and values in place; the counter and the done mark set here survive that step.
        if (!target) {
            target = std::make_unique<CS_MISSIONTARGET>();
            target->type = type;
        }
        if (counted) {
            // The count is what remains, so 3 leaves the target open with three to go and 0 marks
            // it done.
            target->counter = in.U16();
            target->touched = 1;
            if (target->counter <= 0) target->done = 1;
        } else {
            // A target without a counter has no partial progress to send, so its presence in the
            // record means that it is finished.
            target->done = 1;
        }
    }
    return read();
}
