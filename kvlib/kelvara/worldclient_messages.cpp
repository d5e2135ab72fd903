// The world client's messages: the pre-handler of the session's messages, character
// information, the ready flags, the session's application state and local messages.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>

#include "base/csection.h"
#include "definitions/definitions.h"
#include "definitions/factiontable.h"
#include "definitions/worlddefs.h"
#include "engine/Engine/angles.h"
#include "fx/worldweathermgr.h"
#include "gamebase/worldmgr.h"
#include "host/commandparser.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/frametick.h"
#include "host/exception.h"
#include "kelvara/client.h"
#include "kelvara/globaldatabase.h"
#include "kelvara/worldclient.h"
#include "net/gamenetmgr.h"
#include "net/scorelist.h"
#include "net/wsappmgr.h"
#include "terminal/icvsterminalsystem.h"
#include "worldactor/player/ctrlactor.h"

namespace {

// Send-info sub-kinds.
constexpr WORD worldclient_messages_NewWorldInfo = 4;
constexpr WORD worldclient_messages_ChangeDenied = 5;
constexpr WORD worldclient_messages_ResourceAdd = 6;
constexpr WORD worldclient_messages_CommandId = 7;
constexpr WORD worldclient_messages_ChangePosition = 10;
constexpr WORD worldclient_messages_ChangeTriggered = 12;
constexpr WORD worldclient_messages_StateFull = 14;
constexpr WORD worldclient_messages_StateChanges = 15;
constexpr WORD worldclient_messages_ResourceRemove = 18;
constexpr WORD worldclient_messages_WorldFlags = 32;

constexpr std::uint32_t worldclient_messages_TerminalMessage = 10202;  // 24 bytes: the message record
// The pre-handler passes the terminal the NETMESSAGE itself with its sizeof as the size, so a
// change to the struct would change what the terminal receives.
static_assert(sizeof(NETMESSAGE) == 24);
// Stands in the second byte of a score message and marks a full table; other values there are the
// kind of a single entry's update.
constexpr BYTE worldclient_messages_ScoreListAll = 255;
constexpr const char* worldclient_messages_TestWorld = ".\\worlds\\theroom.bsp";
constexpr const char* worldclient_messages_TestCharacter = "Tovik";

// Builds the value low byte first, so the bytes 34 12 (hex) give 0x1234 whatever the alignment of
// p. The readers check no length; the caller must have done so.
std::uint16_t worldclient_messages_ReadU16(const BYTE* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Each byte is widened to unsigned before its shift, because a top byte of 128 or more would
// otherwise be shifted into the sign bit of an int.
std::uint32_t worldclient_messages_ReadU32(const BYTE* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::int32_t worldclient_messages_ReadI32(const BYTE* p) {
    return static_cast<std::int32_t>(worldclient_messages_ReadU32(p));
}

// Takes the four bytes as the bit pattern of a float, not as a number to convert: 0x3F800000
// becomes 1.0f.
float worldclient_messages_ReadF32(const BYTE* p) { return std::bit_cast<float>(worldclient_messages_ReadU32(p)); }

// The minimum length of each send-info sub-kind the client reads.
std::int32_t worldclient_messages_SendInfoLength(WORD subKind) {
    // Each length counts the three bytes of head and reaches to the end of the last field read.
    // New world info ends with a u32 at offset 16, hence 20; the trigger ends with one at 37,
    // hence 41. A resource needs its 9 bytes of head and at least one byte of content. The default
    // lets state messages come with an empty payload and lets unknown sub-kinds through to the
    // switch, which drops them.
    switch (subKind) {
        case worldclient_messages_NewWorldInfo: return 20;
        case worldclient_messages_ResourceAdd: return 10;
        case worldclient_messages_CommandId: return 7;
        case worldclient_messages_ChangePosition: return 9;
        case worldclient_messages_ChangeTriggered: return 41;
        case worldclient_messages_ResourceRemove: return 9;
        case worldclient_messages_WorldFlags: return 7;
        default: return 3;
    }
}

// The world lock for one scope.
class worldclient_messages_Locked {
public:
    // The lock is held until the end of the enclosing block and is released on early returns and
    // exceptions too. File and line are those of this constructor, the same for every user of the
    // class.
    explicit worldclient_messages_Locked(CRITICAL_SECTION* lock) : lock(lock) {
        EnterCriticalSection(lock, __FILE__, __LINE__);
    }
    ~worldclient_messages_Locked() { LeaveCriticalSection(lock, __FILE__, __LINE__); }
    // A copy would leave the critical section a second time for a single entry.
    worldclient_messages_Locked(const worldclient_messages_Locked&) = delete;
    worldclient_messages_Locked& operator=(const worldclient_messages_Locked&) = delete;

private:
    CRITICAL_SECTION* lock;
};

// The outpost a world stands for when its influence is asked: both ranges from their
// first id, unlike the zone text's.
std::int32_t worldclient_messages_InfluenceOutpost(std::int32_t worldId) {
    // Worlds 2345 and 4345 both give outpost 2345; ids outside the two ranges are left to the base
    // class's mapping.
    if (worldId >= 2000 && worldId <= 3999) return worldId;
    if (worldId >= 4000 && worldId <= 5999) return worldId - 2000;
    return BASECLIENT::OutpostIdOfWorld(worldId);
}

}  // namespace

// --- the pre-handler

bool WORLDCLIENT::PreprocessNetMessage(BYTE station, NETMESSAGE* message) {
    // The first byte selects the message type, so an empty message has nothing to dispatch on. For
    // the two time messages the result is the handler's own, false on a wrong length; the other
    // types handled here return true even when their content is dropped.
    if (!message || !message->data || message->length < 1) return false;
    const BYTE* data = message->data;
    const std::int32_t length = message->length;
    switch (data[0]) {
        case 1: return HandleTimeMessage(data, length);
        case 3: return HandleSyncReply(data, length);
        case 25: HandleSendInfo(data, length); return true;
        case 33:
            if (terminal) terminal->Receive(worldclient_messages_TerminalMessage, sizeof *message, message);
            return true;
        case 34: OnCharInfo(data, length); return true;
        case 36:
            // The byte after the type goes to the weather as a separate argument, so two bytes are
            // the least; the rest may be empty.
            if (length >= 2 && weather) {
                worldclient_messages_Locked locked(worldLock);
                weather->OnWeatherMessage(data[1], length - 2, data + 2);
            }
            return true;
        case 41: HandleScoreList(data, length); return true;
        case 177: {
            // World updates go to the world at once rather than through the buffer.
            worldclient_messages_Locked locked(worldLock);
            if (context.worldManager) context.worldManager->ProcessNetMessage(message);
            return true;
        }
        default: return BASECLIENT::PreprocessNetMessage(station, message);
    }
}

std::uint32_t WORLDCLIENT::MeasuredRoundTrip(std::uint32_t now, std::uint32_t echo) const {
    // Unsigned subtraction stays right when the millisecond clock wraps: an echo of 0xFFFFFFFB and
    // a now of 5 give 10. Anything above MaxRoundTrip is replaced by the running estimate.
    const std::uint32_t roundTrip = now - echo;
    // An echo from the future wraps to a huge value and is not believed either.
    if (roundTrip > static_cast<std::uint32_t>(MaxRoundTrip)) return static_cast<std::uint32_t>(GetRoundTripEstimate());
    return roundTrip;
}

// Sets all the client's clocks from one time, so that process and render steps start from the same
// instant. worldTime keeps the milliseconds, the render time is in seconds: 90500 becomes 90.5.
void WORLDCLIENT::SetClockNow(std::uint32_t now, std::uint32_t t) {
    lastProcess = lastRender = now;
    worldTime = static_cast<std::int32_t>(t);
    context.time = lastRenderTime = static_cast<float>(t) / 1000.0f;
}

bool WORLDCLIENT::HandleTimeMessage(const BYTE* data, std::int32_t length) {
    // [1][u32 server time of day][u32 echoed clock], the 13-byte form with [u16 year][u16 day].
    if (length != 9 && length != 13) return false;
    const std::uint32_t now = GetTimeMs();
    const std::uint32_t serverTime = worldclient_messages_ReadU32(data + 1);
    const std::uint32_t roundTrip = MeasuredRoundTrip(now, worldclient_messages_ReadU32(data + 5));
    // The measurements form a ring that overwrites its oldest entry. When the echo was not
    // believed, the estimate itself is what gets stored.
    roundTrips[roundTripIndex] = static_cast<std::int32_t>(roundTrip);
    roundTripIndex = (roundTripIndex + 1) % RoundTrips;
    // The server's time is already old by the way back, taken as half the round trip: 50000 with a
    // round trip of 80 gives 50040. The remainder wraps a time that this carries past midnight.
    const std::uint32_t t = (serverTime + roundTrip / 2) % DayUnits;
    // Wide: the sync reply takes the server's time as it is, so the clock may stand anywhere.
    const std::int64_t diff = static_cast<std::int64_t>(t) - worldTime;
    if (diff >= -DriftWindow && diff <= DriftWindow) {
        // Near enough: the process step closes the gap gradually, all but a little slack.
        const auto near = static_cast<std::int32_t>(diff);
        // If the slack were 10, a gap of 25 would leave a drift of 15, a gap of -25 one of -15,
        // and a gap of 8 none.
        drift = near > DriftSlack ? near - DriftSlack : near < -DriftSlack ? near + DriftSlack : 0;
        return true;
    }
    // Too far apart to close gradually: the client's clocks, the calendar and the world all jump
    // to the same time. The date changes with the long form alone, since the short one carries
    // none.
    SetClockNow(now, t);
    calendar.SetTimeOfDay(t);
    if (length == 13) calendar.SetDate(worldclient_messages_ReadU16(data + 9), worldclient_messages_ReadU16(data + 11));
    {
        worldclient_messages_Locked locked(worldLock);
        if (context.worldManager) context.worldManager->SetTime(t);
    }
    // A drift left from an earlier message was measured against the old clock and would pull the
    // new one away from the server's time.
    drift = 0;
    return true;
}

bool WORLDCLIENT::HandleSyncReply(const BYTE* data, std::int32_t length) {
    // [3][u32 server time of day][u32 echoed clock][u16 year][u16 day].
    if (length != 13) return false;
    // Outside the two sync states the reply counts as handled but changes nothing, so a late or
    // repeated one cannot reset the clock of a running session.
    if (sessionState != SessionSync && sessionState != SessionSyncAfterLoad) return true;
    if (player) player->Receive(CtrlMessage::Synced, 0, nullptr);
    const std::uint32_t now = GetTimeMs();
    drift = 0;
    const std::uint32_t serverTime = worldclient_messages_ReadU32(data + 1);
    const std::uint32_t t = serverTime + MeasuredRoundTrip(now, worldclient_messages_ReadU32(data + 5)) / 2;
    SetClockNow(now, t);
    {
        // World time, calendar and session state change under one hold of the lock, so other code
        // that takes it does not find a normal session with the old time.
        worldclient_messages_Locked locked(worldLock);
        if (context.worldManager) context.worldManager->SetTime(t);
        calendar.SetTimeOfDay(t);
        calendar.SetDate(worldclient_messages_ReadU16(data + 9), worldclient_messages_ReadU16(data + 11));
        sessionState = SessionNormal;
    }
    if (context.console) context.console->Printf("Synced :%i", static_cast<int>(t));
    readySynced = readyCharacterSystem = true;
    // The sync alone does not show the world: each flag in SyncAll must be there too. Whichever
    // message sets the last one shows it through UpdateReadyFlags.
    worldNotReady = syncFlags != SyncAll;
    if (player) {
        // The same two bytes that UpdateReadyFlags(true, true) would send; keep the two places
        // alike.
        BYTE ready[2] = {1, static_cast<BYTE>((syncFlags & SyncCharacterSystem) ? 1 : 0)};
        player->Receive(CtrlMessage::CharacterReady, sizeof ready, ready);
    }
    return true;
}

// --- send-info

void WORLDCLIENT::HandleSendInfo(const BYTE* data, std::int32_t length) {
    // [25][u16 sub-kind][payload]
    if (!data || length < 3) {
        LogMessage("@WWORLDCLIENT : Send Info Msg corrupted");
        return;
    }
    const WORD subKind = worldclient_messages_ReadU16(data + 1);
    // This check is what allows the cases below, and the handlers that get no length, to read
    // their fields at fixed offsets.
    if (length < worldclient_messages_SendInfoLength(subKind)) {
        LogMessage("@WWORLDCLIENT : Send Info %u of %i bytes ignored", static_cast<unsigned>(subKind),
                   static_cast<int>(length));
        return;
    }
    switch (subKind) {
        case worldclient_messages_NewWorldInfo: HandleNewWorldInfo(data); break;
        case worldclient_messages_ChangeDenied: HandleChangeDenied(); break;
        case worldclient_messages_ResourceAdd: {
            const std::int32_t size = length - 9;
            // The cache takes the size as a WORD, and the cast would cut a larger one: 65537 bytes
            // would be stored as 1.
            if (size > 0xFFFF) {
                LogMessage("@WWORLDCLIENT : server resource of %i bytes ignored", static_cast<int>(size));
                break;
            }
            serverCache->Add(worldclient_messages_ReadU16(data + 3), worldclient_messages_ReadU32(data + 5), data + 9,
                             static_cast<WORD>(size));
            break;
        }
        case worldclient_messages_CommandId:
            // An id is taken only for a pending change that has not matched one yet, and only
            // while none is awaited, which -1 stands for. An id that came with the new world info
            // is therefore not overwritten here.
            if (change.pending && !change.commandIdMatched && commandIdAwaited == -1) {
                commandIdAwaited = worldclient_messages_ReadI32(data + 3);
                stateClock = GetTimeMs();
                attempts = 0;
            }
            break;
        case worldclient_messages_ChangePosition: {
            kvVector3 at{0, 0, 0};
            UnpackPosition16(worldclient_messages_ReadU16(data + 3), worldclient_messages_ReadU16(data + 5),
                             worldclient_messages_ReadU16(data + 7), &at);
            // The player gets three plain floats, so the unpacked vector is copied out field by
            // field.
            float position[3] = {at.X, at.Y, at.Z};
            if (player) player->Receive(CtrlMessage::MoveTo, sizeof position, position);
            if (context.console) context.console->Printf("WC : Changepos set");
            // Completes what TakeChangeRequest left open for kinds 1 to 3, where it clears this
            // flag. The world can then show, provided the session is normal and the other flags
            // are set.
            syncFlags |= SyncChangePosition;
            UpdateReadyFlags(sessionState == SessionNormal, true);
            break;
        }
        case worldclient_messages_ChangeTriggered: HandleChangeTriggered(data); break;
        case worldclient_messages_StateFull:
        case worldclient_messages_StateChanges: {
            if (!appState) break;
            // The span looks into the message itself and copies nothing. The world does not hear
            // of the new state here; ApplyAppState passes on what changed.
            const std::span<const std::byte> state(reinterpret_cast<const std::byte*>(data + 3),
                                                   static_cast<std::size_t>(length - 3));
            if (subKind == worldclient_messages_StateFull)
                appState->ReadAll(state);
            else
                appState->ReadChanges(state);
            break;
        }
        case worldclient_messages_ResourceRemove:
            serverCache->Remove(worldclient_messages_ReadU16(data + 3), worldclient_messages_ReadU32(data + 5));
            break;
        case worldclient_messages_WorldFlags: HandleWorldFlags(worldclient_messages_ReadU32(data + 3)); break;
        default: break;
    }
}

// The fields are not contiguous: the byte at offset 11, between the port and the entity, is
// skipped.
void WORLDCLIENT::HandleNewWorldInfo(const BYTE* data) {
    // Kept in both cases, so that the change trigger taking it over finds the same values.
    earlyServerAddress = worldclient_messages_ReadU32(data + 3);
    earlyServerPort = worldclient_messages_ReadU32(data + 7);
    earlyTargetEntity = worldclient_messages_ReadU32(data + 12);
    earlyCommandId = worldclient_messages_ReadU32(data + 16);
    earlyInfoPending = true;
    // With no change pending, the values wait in the early fields until HandleChangeTriggered
    // copies them.
    if (!change.pending) return;
    // The port fills the upper 32 bits and the address the lower: address 0x11223344 with port 5
    // gives 0x0000000511223344.
    worldServerAddress = static_cast<std::uint64_t>(earlyServerPort) << 32 | earlyServerAddress;
    if (context.console)
        context.console->Printf("WORLDCLIENT : SRV: %i:%i", static_cast<int>(earlyServerAddress),
                                static_cast<int>(earlyServerPort));
    change.targetEntity = static_cast<std::int32_t>(earlyTargetEntity);
    if (context.console) context.console->Printf("New World entity %i", static_cast<int>(change.targetEntity));
    stateClock = GetTimeMs();
    attempts = 0;
    commandIdAwaited = static_cast<std::int32_t>(earlyCommandId);
    if (context.console) context.console->Printf("New World info received");
}

void WORLDCLIENT::HandleChangeDenied() {
    if (!change.pending) return;
    // A committed change that has no info yet has to be unwound: the session returns to the sync
    // state, the one in which HandleSyncReply accepts a reply, and the awaited id goes back to -1.
    // In the other case dropping the request and showing the world again is enough.
    if (change.committed && !change.infoReceived) {
        if (context.console) context.console->Printf("WORLDCLIENT : World Change denied");
        sessionState = SessionSync;
        change.pending = change.committed = change.commandIdMatched = change.infoReceived = false;
        commandIdAwaited = -1;
        stateClock = GetTimeMs();
        return;  // the world stays hidden until the sync
    }
    change.pending = false;
    worldNotReady = false;
}

void WORLDCLIENT::HandleChangeTriggered(const BYTE* data) {
    if (context.console) context.console->Printf("world change triggered");
    // Two layouts share this sub-kind, told apart by the u16 at offset 27. If it is not zero it
    // holds the kind, and the u32 at 37 is that kind's value; if it is zero, position and angles
    // count and offset 37 holds the target entity.
    if (worldclient_messages_ReadU16(data + 27) != 0) {
        WORLDCLIENTCHANGE request{};
        request.targetWorld = worldclient_messages_ReadI32(data + 33);
        request.kind = data[27];
        request.value = worldclient_messages_ReadU32(data + 37);
        // Leads through Receive into TakeChangeRequest, the same path as a local request, with the
        // same checks on the kind.
        Receive(ChangeMessage, sizeof request, &request);
    } else {
        WORLDCHANGEREQUEST request{};
        // Positions lie at offsets 3, 7 and 11, angles at 15, 19 and 23.
        for (int i = 0; i < 3; ++i) {
            request.position[i] = worldclient_messages_ReadF32(data + 3 + 4 * i);
            request.angles[i] = worldclient_messages_ReadF32(data + 15 + 4 * i);
        }
        request.changeEntity = worldclient_messages_ReadI32(data + 29);
        request.targetWorld = worldclient_messages_ReadI32(data + 33);
        request.targetEntity = worldclient_messages_ReadI32(data + 37);
        // Receive has no case of its own for this message and hands it to the base class.
        Receive(ClientMessage::WorldChangeRequest, sizeof request, &request);
    }
    // The server started it: there is nothing to ask for.
    change.sendRequest = false;
    if (!earlyInfoPending) return;
    worldServerAddress = static_cast<std::uint64_t>(earlyServerPort) << 32 | earlyServerAddress;
    change.targetEntity = static_cast<std::int32_t>(earlyTargetEntity);
    commandIdAwaited = static_cast<std::int32_t>(earlyCommandId);
    stateClock = GetTimeMs();
    attempts = 0;
    // The info is used up; left pending, it would be copied into the next triggered change as
    // well.
    earlyInfoPending = false;
    if (context.console) context.console->Printf("new world info copied");
}

void WORLDCLIENT::HandleWorldFlags(std::uint32_t flags) {
    // Compared before the new value is stored, so that the zone text appears on a real change and
    // not on each repeat.
    const bool changed = context.worldFlags != flags;
    context.worldFlags = flags;
    if (changed) ShowZoneText(true);
    if (InSession() && context.commandParser) {
        // Written twice so that every listener hears of it, even when the value stays.
        const double allowLoot = context.commandParser->GetVariable("ctrl_allowloot");
        context.commandParser->SetVariable("ctrl_allowloot", -1.0);
        context.commandParser->SetVariable("ctrl_allowloot", allowLoot);
    }
}

// --- the score list

void WORLDCLIENT::HandleScoreList(const BYTE* data, std::int32_t length) {
    if (!data || length < 2 || !scoreList) return;
    if (data[1] == worldclient_messages_ScoreListAll) {
        // [41][255][byte count][count x (u32 id, i16 count, i16 score)]
        if (length < 3) return;
        const std::int32_t count = data[2];
        // The whole table is checked before the old one is cleared, so a message cut short leaves
        // the list as it was. Three entries need 3 + 3 * 8 = 27 bytes.
        if (3 + count * 8 > length) {
            LogMessage("@WWORLDCLIENT : score list of %i entries in %i bytes ignored", static_cast<int>(count),
                       static_cast<int>(length));
            return;
        }
        scoreList->Clear();
        for (std::int32_t i = 0; i < count; ++i) {
            const BYTE* entry = data + 3 + 8 * i;
            scoreList->Set(worldclient_messages_ReadU32(entry),
                           static_cast<std::int16_t>(worldclient_messages_ReadU16(entry + 4)),
                           static_cast<std::int16_t>(worldclient_messages_ReadU16(entry + 6)));
        }
        return;
    }
    // [41][byte kind][u32 id]
    if (length < 6) return;
    scoreList->Update(worldclient_messages_ReadU32(data + 2), data[1]);
}

// --- character information

void WORLDCLIENT::OnCharInfo(const BYTE* data, std::int32_t length) {
    if (!data || length < 3) return;
    // Kind 1 carries a record of fixed size that is copied whole later on. Checking here, before
    // the message can be held, means that HandleCharInfoNow needs no check of its own.
    if (data[1] == 1 && length < CharInfoRecordLength) {
        LogMessage("@WWORLDCLIENT : character info of %i bytes ignored", static_cast<int>(length));
        return;
    }
    if (data[1] != 1 && data[1] != 2) return;
    if (!worldCreated) {
        // The next world is not there yet: the frame hands this on once it is.
        if (heldCharInfo.size() >= MaxHeldCharInfo) {
            LogMessage("@WWORLDCLIENT : character info held too long, the oldest dropped");
            heldCharInfo.pop_front();
        }
        // Held as a copy, since the message's bytes are only lent for this call.
        heldCharInfo.emplace_back(data, data + length);
        return;
    }
    HandleHeldCharInfo();  // what came first goes first
    HandleCharInfoNow(data, length);
}

void WORLDCLIENT::HandleHeldCharInfo() {
    if (!worldCreated || heldCharInfo.empty()) return;
    std::deque<std::vector<BYTE>> held;
    // The queue is emptied before the first message is handled. Anything held or asked for again
    // during the loop then works on a fresh queue and does not disturb the iteration.
    held.swap(heldCharInfo);
    for (const std::vector<BYTE>& message : held)
        HandleCharInfoNow(message.data(), static_cast<std::int32_t>(message.size()));
}

void WORLDCLIENT::HandleCharInfoNow(const BYTE* data, std::int32_t length) {
    if (data[1] == 1) {
        {
            worldclient_messages_Locked locked(worldLock);
            // The record is taken once per sync, or again when one is expressly awaited. A repeat
            // skips this block, but the bytes after its record still go to the player below.
            if (!(syncFlags & SyncCharacterInfo) || characterInfoAwaited) {
                characterInfoAwaited = false;
                // The player gets the record without the three bytes of head, so offset 4 in it is
                // offset 7 of the message.
                BYTE record[CharInfoRecordLength - 3];
                std::memcpy(record, data + 3, sizeof record);
                if ((change.kind == 1 || change.kind == 3) && player) {
                    // Kinds 1 and 3 put the player where it stands now.
                    float at[3] = {0, 0, 0};
                    player->Receive(CtrlMessage::GetPosition, sizeof at, at);
                    // Overwrites the twelve bytes of position sent by the server with the player's
                    // own; memcpy is used because the byte array has no float alignment.
                    std::memcpy(record + 4, at, sizeof at);
                }
                if (player) player->Receive(CtrlMessage::CharacterRecord, sizeof record, record);
                syncFlags |= SyncCharacterInfo;
            }
            if (length > CharInfoRecordLength && player) {
                // A pointer and a 16-bit length, padded to 16 bytes on a 64-bit build; the
                // assertion below holds that layout fixed for the receiver. A longer remainder is
                // cut to 65535 bytes.
                struct {
                    const BYTE* data;
                    WORD length;
                } rest{data + CharInfoRecordLength, static_cast<WORD>(std::min(length - CharInfoRecordLength, 0xFFFF))};
                static_assert(sizeof rest == 16);
                player->Receive(CtrlMessage::ServerBlock, sizeof rest, &rest);
            }
        }
        characterInfoReceived = true;
        // Passes the two current values back in: nothing about them changes, but the new sync flag
        // has to be weighed again. It runs after the lock's block has ended.
        UpdateReadyFlags(readySynced, readyCharacterSystem);
        return;
    }
    if (context.console) context.console->Printf("WORLDCLIENT : Char sys info rcv %i", static_cast<int>(length));
    // Without a player the flag below stays unset, so the world does not count as ready on
    // information nobody took.
    if (!player) return;
    {
        worldclient_messages_Locked locked(worldLock);
        syncFlags |= SyncCharacterSystem;
        // Unlike the record of kind 1, this goes to the player whole, head included. The cast is
        // needed as Receive takes a non-const pointer.
        player->Receive(CtrlMessage::CharacterSystem, length, const_cast<BYTE*>(data));
    }
    UpdateReadyFlags(readySynced, readyCharacterSystem);
}

void WORLDCLIENT::UpdateReadyFlags(bool synced, bool characterSystemReady) {
    readySynced = synced;
    readyCharacterSystem = characterSystemReady;
    // Both arguments and the full set of flags are needed: synced and ready but without
    // SyncAppState, the world stays hidden.
    worldNotReady = !(synced && characterSystemReady && syncFlags == SyncAll);
    if (!player) return;
    // The second byte asks for the sync and the character system flag alone, so the player can be
    // told it is ready while the world is still hidden for another flag.
    BYTE ready[2] = {static_cast<BYTE>(characterSystemReady ? 1 : 0),
                     static_cast<BYTE>(synced && (syncFlags & SyncCharacterSystem) ? 1 : 0)};
    player->Receive(CtrlMessage::CharacterReady, sizeof ready, ready);
}

void WORLDCLIENT::HideWorld() {
    // readyCharacterSystem is left alone. Clearing readySynced is enough to keep the world hidden
    // when a later message calls UpdateReadyFlags with the stored values.
    readySynced = false;
    worldNotReady = true;
    if (!player) return;
    BYTE ready[2] = {0, 0};
    player->Receive(CtrlMessage::CharacterReady, sizeof ready, ready);
}

// --- application state

void WORLDCLIENT::ApplyAppState() {
    if (!appState || !appState->HasChanges()) return;
    WORLDMGR* world = context.worldManager;
    // A change in either value sends both, so the world gets a matching pair.
    if (world && (appState->IsValueChanged(1) || appState->IsValueChanged(2))) {
        APPSTATEVALUES values{1, appState->GetValue(1), static_cast<std::int32_t>(appState->GetValue(2))};
        worldclient_messages_Locked locked(worldLock);
        world->ProcessMessage(AppStateChangedMessage, sizeof values, &values);
    }
    if (world && appState->IsBlobChanged(0)) {
        const BYTE* bytes = nullptr;
        WORD size = 0;
        appState->GetBlob(0, &bytes, &size);
        // Values and blob go out under the same message id; the first field tells them apart, 1
        // for the values and 2 for the blob.
        APPSTATEBLOBCHANGE blob{2, bytes, size};
        worldclient_messages_Locked locked(worldLock);
        world->ProcessMessage(AppStateChangedMessage, sizeof blob, &blob);
    }
    // Comes last because the questions above about what has changed must be asked before the
    // changes are committed. It runs without a world too.
    appState->CommitChanges();
}

bool WORLDCLIENT::QueryAppState(void* data, std::uint32_t size) {
    if (!data || size != sizeof(APPSTATEQUERY)) return false;
    APPSTATEQUERY query;
    std::memcpy(&query, data, sizeof query);
    // The query is a local copy, but its block still points to the caller's memory, where the
    // answers are written. Each kind checks for the room it needs before touching it.
    const auto fits = [&query](std::size_t needed) { return query.block && query.size >= needed; };
    switch (query.kind) {
        case QueryGroup: {
            if (!appState || !fits(12)) return false;
            const auto group = static_cast<std::int32_t>(appState->GetValue(1));
            const auto faction = static_cast<BYTE>(appState->GetValue(2));
            auto* block = static_cast<BYTE*>(query.block);
            // The group fills bytes 4 to 7 and the faction byte 8; the rest of the twelve bytes
            // stays as the caller left it.
            std::memcpy(block + 4, &group, sizeof group);
            block[8] = faction;
            return true;
        }
        case QueryFaction:
            if (!appState || !fits(1)) return false;
            *static_cast<BYTE*>(query.block) = static_cast<BYTE>(appState->GetValue(2));
            return true;
        case QueryBlob: {
            if (!appState || !fits(sizeof(APPSTATEBLOB))) return false;
            const BYTE* bytes = nullptr;
            WORD length = 0;
            appState->GetBlob(0, &bytes, &length);
            // The caller gets a pointer and a length, not a copy of the bytes.
            APPSTATEBLOB blob{bytes, length};
            std::memcpy(query.block, &blob, sizeof blob);
            return true;
        }
        case QueryInfluence: {
            if (!appState || !fits(sizeof(APPSTATEINFLUENCES))) return false;
            APPSTATEINFLUENCES influences;
            // The block is input and output: the caller's id, faction and entries so far are read,
            // at most one entry is added and the whole goes back. The answer is true even if
            // nothing was added.
            std::memcpy(&influences, query.block, sizeof influences);
            AddInfluence(&influences);
            std::memcpy(query.block, &influences, sizeof influences);
            return true;
        }
        case QueryScores: {
            if (!scoreList || !fits(sizeof(SCORETABLE))) return false;
            auto* table = static_cast<SCORETABLE*>(query.block);
            // A table without an array gets a capacity of zero, so that CopyOut is told there is
            // no room for entries.
            if (!table->entries) table->capacity = 0;
            scoreList->CopyOut(table);
            return true;
        }
        case QuerySetScore: {
            if (!scoreList || !fits(sizeof(SCOREENTRY))) return false;
            SCOREENTRY entry;
            std::memcpy(&entry, query.block, sizeof entry);
            scoreList->Set(entry.id, entry.count, entry.score);
            return true;
        }
        case QueryUpdateScore: {
            if (!scoreList || !fits(sizeof(APPSTATESCOREUPDATE))) return false;
            APPSTATESCOREUPDATE update;
            std::memcpy(&update, query.block, sizeof update);
            scoreList->Update(static_cast<DWORD>(update.id), update.kind);
            return true;
        }
        case QueryAppStateReady:
            // Sets again the flag that a change of kind 4 clears, which may be the last one the
            // world was waiting for. This query needs no block.
            syncFlags |= SyncAppState;
            UpdateReadyFlags(readySynced, readyCharacterSystem);
            return true;
        default: return false;
    }
}

void WORLDCLIENT::AddInfluence(APPSTATEINFLUENCES* influences) {
    const auto owner = static_cast<std::int32_t>(appState->GetValue(1));
    const auto ownerFaction = static_cast<std::int32_t>(appState->GetValue(2));
    if (owner < 1) return;
    const BYTE* bytes = nullptr;
    WORD size = 0;
    appState->GetBlob(0, &bytes, &size);
    // Bits 2 and 3 of the blob's first byte give the mode 0, 4, 8 or 12: a byte of 0x17 gives 4. A
    // missing or empty blob counts as mode 0.
    const int mode = bytes && size > 0 ? bytes[0] & 0x0C : 0;
    // The rules run from the weakest claim to the strongest, and a later one overwrites an earlier
    // one, so their order matters. Mode 0 gives everybody at least 0.3, mode 4 starts with
    // factions of relation -32 or better, mode 8 with the owner's own faction, and mode 12 leaves
    // the owner alone.
    float weight = mode == 0 ? 0.3f : 0.0f;
    if ((mode == 0 || mode == 4) && influences->faction != 0 &&
        GetFactionRelation(GetFactionTable(), ownerFaction, influences->faction) >= -32)
        weight = 0.5f;
    if (mode != 12 && influences->faction == ownerFaction) weight = 0.7f;
    if (owner == influences->id) weight = 1.0f;
    if (weight <= 0.001f) return;
    const Def::Outpost* outpost = FindOutpostDef(worldclient_messages_InfluenceOutpost(currentWorldId));
    if (!outpost) return;
    constexpr auto capacity = static_cast<std::int32_t>(std::size(APPSTATEINFLUENCES{}.entries));
    // The count comes from the caller's block and is used as an index below, so a negative or full
    // one has to stop here.
    if (influences->count < 0 || influences->count >= capacity) {
        LogMessage("@WWORLDCLIENT : no room for the outpost influence (%i entries)",
                   static_cast<int>(influences->count));
        return;
    }
    APPSTATEINFLUENCE& entry = influences->entries[influences->count++];
    entry.id = static_cast<WORD>(static_cast<std::int32_t>(outpost->Type) + 1);
    // Stored in tenths above 128: 0.3 becomes 131, 0.5 becomes 133, 0.7 becomes 135 and 1.0
    // becomes 138. Rounding keeps a float just below a whole number from losing one in the cast.
    entry.level = static_cast<BYTE>(std::lround(weight * 10.0f + 128.0f));
    entry.pad = 0;
}

// --- local messages

bool WORLDCLIENT::Receive(std::uint32_t id, std::uint32_t size, void* data) {
    // Whatever the local handlers throw ends here as a log line and a false result. The base class
    // is called after the try block, so its exceptions go on to the caller.
    try {
        switch (id) {
            case AppStateQuery: QueryAppState(data, size); return false;
            // Leaves the switch instead of returning, so the base class hears of the changed
            // variable as well.
            case ClientMessage::ConsoleVarChanged:
                if (context.commandParser)
                    globalChatShown = context.commandParser->GetVariable("ctrl_globalchat") > 0.0;
                break;
            case NewInterfaceMessage: {
                // Without data the current controller wants to end: the world client
                // keeps it. A controller that goes with the world hands over to nothing.
                if (size != 8 || !data || !OwnedWorld()) break;
                CTRLACTOR* given = nullptr;
                // The data holds the controller's address, not the controller, hence the size of
                // exactly 8 bytes.
                std::memcpy(&given, data, sizeof given);
                TakeController(given, "WorldClient");
                if (given) {
                    // The controller is sent its own address in the same form, a pointer to a
                    // variable holding it, once TakeController has run.
                    CTRLACTOR* self = given;
                    given->Receive(CtrlMessage::NewInterface, sizeof self, &self);
                }
                return true;
            }
            case CharacterIdMessage:
                if (size < 4 || !data) return false;
                // The caller's buffer receives the answer, which is why at least four bytes are
                // demanded.
                std::memcpy(data, &characterId, 4);
                return true;
            case ChangeMessage: return TakeChangeRequest(data, size);
            case TestWorldsMessage: return RunWorldTest();
            default: break;
        }
    } catch (...) {
        LogMessage("@WWORLDCLIENT : local message %u failed", id);
        return false;
    }
    return BASECLIENT::Receive(id, size, data);
}

bool WORLDCLIENT::TakeChangeRequest(const void* data, std::uint32_t size) {
    if (!data || size != sizeof(WORLDCLIENTCHANGE)) return false;
    const auto* bytes = static_cast<const BYTE*>(data);
    // The fields are read at offsets 0, 4 and 8; the three bytes after the kind are padding.
    const std::int32_t target = worldclient_messages_ReadI32(bytes);
    const BYTE kind = bytes[4];
    const std::uint32_t value = worldclient_messages_ReadU32(bytes + 8);
    if (kind < 1 || kind > 4) return false;
    // Answered with true but left untouched, as new values would mix with the change already
    // running.
    if (change.committed) return true;  // a change is under way
    changeArmed = true;
    change.pending = true;
    change.infoReceived = false;
    change.resetPosition = false;
    change.targetWorld = target;
    // Both flags are set first and then one is cleared, which names what the world must wait for:
    // kind 4 waits for QueryAppStateReady, kinds 1 to 3 for the server's change position message.
    syncFlags |= SyncAppState | SyncChangePosition;
    change.kind = kind;
    change.value = value;
    if (kind == 4) {
        change.resetPosition = true;
        syncFlags &= static_cast<BYTE>(~SyncAppState);
    } else {
        syncFlags &= static_cast<BYTE>(~SyncChangePosition);
    }
    change.overlayKind = 1;
    if (player) player->Receive(CtrlMessage::SetAngles, sizeof change.angles, change.angles);
    change.requestTime = GetTimeMs();
    change.commandIdMatched = false;
    change.sendRequest = true;
    // Hides the world until the cleared flag returns and UpdateReadyFlags finds the set complete,
    // or until HandleChangeDenied calls the change off.
    worldNotReady = true;
    return true;
}

bool WORLDCLIENT::RunWorldTest() {
    if (!context.host) return false;
    // Zero-filled, so the name copied in behind the u16 is terminated by the bytes that follow it.
    std::array<BYTE, CLIENT::SpawnRecordSize> record{};  // u16 0, then the character's name
    std::memcpy(record.data() + 2, worldclient_messages_TestCharacter, std::strlen(worldclient_messages_TestCharacter));
    CLIENTOPTIONS options;
    options.worldFile = worldclient_messages_TestWorld;
    // A client that cannot be made must leave the host's record as this client has it.
    const BYTE wasClient = hostContext->isClient;
    CLIENT* test = nullptr;
    try {
        test = new CLIENT(hostContext, nullptr, record.data(), false, options);
    } catch (const EXCEPTION& e) {
        // The failed constructor may have changed the shared host record, so both the client mark
        // and the world manager are put back. The message still counts as handled, hence true.
        hostContext->isClient = wasClient;
        hostContext->worldManager = context.worldManager;
        LogMessage("@WWORLDCLIENT : the world test client failed : %s", e.GetText());
        return true;
    }
    // The new client is on the host's screen stack before it is told to start the test.
    context.host->PushScreen(test, nullptr);
    test->Receive(CLIENT::TestWorldsMessage, 0, nullptr);
    return true;
}
