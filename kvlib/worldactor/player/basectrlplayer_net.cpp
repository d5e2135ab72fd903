// The control messages (type 21) and movement updates (type 22) the local player sends
// to the world server, and the world-actor update of the player.
#include "worldactor/player/basectrlplayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "definitions/textrscmgr.h"
#include "gamebase/worldgrid.h"
#include "gamebase/worldmgr.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "platform/crt/crt.h"
#include "platform/win32/kernel.h"
#include "worldactor/player/baseappmgr.h"

namespace {

// Packs the local player's outgoing messages into byte vectors, low byte first, and hands them to
// the session through SendToServer; SendUpdate alone goes through the world manager. The
// single-shot senders build a head, append their fields and send at once. SendState is the timed
// path: it refreshes the grid link, turns the bits pending in sentStateFlags into shot, jump and
// reload messages, and ends in SendMovementUpdate. That method weighs the present position, angles
// and input against the lastSent fields, which WriteMovement and the positioned shot keep up to
// date, so a change to what is written must also change what is recorded.
void basectrlplayer_net_PutU16(std::vector<BYTE>& out, std::uint16_t value) {
    out.push_back(static_cast<BYTE>(value & 0xFF));
    out.push_back(static_cast<BYTE>(value >> 8));
}

// Shifting fixes the byte order whatever the machine's own: 0x01020304 goes out as 04 03 02 01.
void basectrlplayer_net_PutU32(std::vector<BYTE>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<BYTE>(value >> shift));
}

// Sends the float's bit pattern, not a rounded number; memcpy reads the bits without breaking the
// aliasing rules. 1.0 is 0x3F800000 and goes out as 00 00 80 3F.
void basectrlplayer_net_PutF32(std::vector<BYTE>& out, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    basectrlplayer_net_PutU32(out, bits);
}

void basectrlplayer_net_PutVector(std::vector<BYTE>& out, const kvVector3& v) {
    basectrlplayer_net_PutF32(out, v.X);
    basectrlplayer_net_PutF32(out, v.Y);
    basectrlplayer_net_PutF32(out, v.Z);
}

// A byte from a value the sender scales; out of range or not a number stays in the byte.
BYTE basectrlplayer_net_Byte(float value) {
    // Written as a negation so that NaN, which fails every comparison, also ends here; converting
    // it to a byte would be undefined.
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<BYTE>(value);
}

// The turn between two yaws the short way round, in degrees.
float basectrlplayer_net_YawTurn(float from, float to) {
    // From 350 to 10 the difference is 340, which the next line folds to 20. fmod first removes
    // whole turns, so yaws more than 360 apart work too.
    float turn = std::fmod(std::fabs(to - from), 360.0f);
    if (turn > 180.0f) turn = 360.0f - turn;
    return turn;
}

// The position threshold is on whole units.
bool basectrlplayer_net_Beyond(float now, float heard, float threshold) {
    // Truncation drops the fraction before the comparison: with a threshold of 5, a move of 5.9
    // counts as 5 and is not beyond it, while 6.0 is.
    return std::fabs(std::trunc(now - heard)) > threshold;
}

constexpr std::uint16_t basectrlplayer_net_Guaranteed = NETMSGFLAG_GUARANTEED;  // delivery value 4
constexpr std::uint16_t basectrlplayer_net_Plain = NETMSGFLAG_NONE;             // 1
constexpr std::uint16_t basectrlplayer_net_Loose = 0;
constexpr BYTE basectrlplayer_net_Server = GAMENETMGR::AllStations;  // the server on a client, everyone on a host

constexpr std::uint32_t basectrlplayer_net_ChannelNotOpen = 633;  // text of group 3
constexpr std::int32_t basectrlplayer_net_ChannelTextGroup = 3;

constexpr std::uint16_t basectrlplayer_net_MovementBits = 0xD8;  // forward, back, strafe
constexpr BYTE basectrlplayer_net_FlagsResendCheck = 5;
constexpr BYTE basectrlplayer_net_MaskPosition = 0x07;
constexpr BYTE basectrlplayer_net_MaskPitch = 0x08;
constexpr BYTE basectrlplayer_net_MaskYaw = 0x10;
// Pitch and yaw bits together. WriteMovement tests this pair, so either bit alone brings the whole
// angle vector.
constexpr BYTE basectrlplayer_net_MaskAngles = 0x18;
constexpr BYTE basectrlplayer_net_MaskInput = 0x20;
constexpr BYTE basectrlplayer_net_MaskSeat = 0x80;
// Every bit below the seat bit. WriteMovement writes nothing for 0x40, so the fields that follow
// are position, angles and input.
constexpr BYTE basectrlplayer_net_MaskFull = 0x7F;

constexpr std::uint16_t basectrlplayer_net_ServerClass = 3;
constexpr std::uint16_t basectrlplayer_net_ClientClass = 2;

}  // namespace

// --- the envelope

std::vector<BYTE> BASECTRLPLAYER::ControlHead(BYTE subType) const {
    // Four bytes: type, two for the id, sub type. Only the low ten bits of the id travel, so ids
    // 1024 apart would look the same in this head.
    std::vector<BYTE> bytes{ControlType};
    basectrlplayer_net_PutU16(bytes, static_cast<std::uint16_t>(GetId() & 0x3FF));
    bytes.push_back(subType);
    return bytes;
}

bool BASECTRLPLAYER::SendToServer(std::vector<BYTE>& bytes, BYTE sendByte, std::uint16_t delivery, BYTE station) {
    GAMENETMGR* session = context ? context->sessionManager : nullptr;
    if (!session || bytes.empty()) return false;
    // The message only points into the caller's vector, which therefore has to stay alive and
    // unchanged until SendToStation returns.
    NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), station};
    return session->SendToStation(station, &message, sendByte, delivery);
}

// True only for a pure client. A host that also plays, and an offline game, both get false and
// take the other branch in SendState.
bool BASECTRLPLAYER::IsClientRole() const { return context && context->isClient && !context->isServer; }

// --- actions and chat

bool BASECTRLPLAYER::SendAction(BYTE subType, const void* data, std::uint16_t length, BYTE sendByte,
                                const char* what) {
    // The limit itself is already refused; the longest payload is MaxActionLength - 1 bytes.
    if (length >= MaxActionLength) {
        // Built here from the caller's fields: too long means a fault on this side, so the
        // line goes out whatever the log level.
        LogMessage("@EBASECTRLPLAYER : %s action data too big %i", what, static_cast<int>(length));
        return false;
    }
    // A null pointer is accepted only with length 0, in which case the message is the bare head.
    if (length > 0 && !data) {
        LogMessage("@EBASECTRLPLAYER : %s action of %i bytes without data", what, static_cast<int>(length));
        return false;
    }
    std::vector<BYTE> bytes = ControlHead(subType);
    const auto* payload = static_cast<const BYTE*>(data);
    if (length > 0) bytes.insert(bytes.end(), payload, payload + length);
    return SendToServer(bytes, sendByte, basectrlplayer_net_Guaranteed);
}

// The result of SendAction is dropped here, so a refused action shows up in the log and nowhere
// else.
void BASECTRLPLAYER::SendAppAction(const void* data, std::uint16_t length) {
    SendAction(AppActionSubType, data, length, 40, "app");
}

void BASECTRLPLAYER::SendPlayerAction(const void* data, std::uint16_t length) {
    SendAction(PlayerActionSubType, data, length, 40, "app");
}

void BASECTRLPLAYER::SendGamemasterAction(const void* data, std::uint16_t length) {
    SendAction(GamemasterActionSubType, data, length, 255, "Gamemaster");
}

void BASECTRLPLAYER::SendChatLine(const char* text) {
    if (!text) return;
    if (!hud) {
        // The chat input belongs to the HUD: a line without one has nowhere to come from.
        LogMessage("@EBASECTRLPLAYER : chat line without a HUD not sent");
        return;
    }
    // Cuts the text at MaxChatLength and never reads past that, even if no terminator is found.
    // The terminator is not counted in n and is appended separately at the end.
    const std::size_t n = strnlen(text, MaxChatLength);
    // {u32 channel kind, u32 parameter}: the HUD fills in its active channel.
    std::uint32_t channel[2] = {1, 0};
    // The channel starts as kind 1, so a HUD that accepts the message without changing the array
    // gets the plain chat form.
    const bool open = hud->HandleMessage(HudChatChannel, sizeof channel, channel);
    const std::uint32_t kind = channel[0];
    if (!open) {
        // Only kind 5 tells the player why the line went nowhere; on the other kinds it is dropped
        // silently.
        if (kind == 5) {
            const char* line = context && context->texts
                                   ? context->texts->GetText(basectrlplayer_net_ChannelNotOpen,
                                                             basectrlplayer_net_ChannelTextGroup)
                                   : nullptr;
            if (line) hud->HandleMessage(BASEIFACE::MsgShowText, 0, const_cast<char*>(line));
        }
        return;
    }
    std::vector<BYTE> bytes;
    switch (kind) {
    case 1:
        bytes = ControlHead(ChatSubType);
        break;
    case 0: case 2: case 3: case 128: case 253: case 254: case 255:
    case 4: case 5:
        bytes = ControlHead(ChannelChatSubType);
        bytes.push_back(static_cast<BYTE>(kind));
        // The parameter field is present for every kind in this group so that the text starts at a
        // fixed place. Kind 4 with parameter 7 gives 04, then 07 00 00 00, then the text; kind 2
        // gives 02 and four zero bytes.
        basectrlplayer_net_PutU32(bytes, kind == 4 || kind == 5 ? channel[1] : 0);
        break;
    default:
        LogMessage("@WBASECTRLPLAYER : chat line on channel %u not sent", kind);
        return;
    }
    bytes.insert(bytes.end(), text, text + n);
    bytes.push_back(0);
    SendToServer(bytes, 30, basectrlplayer_net_Guaranteed);
}

// --- the per-frame code's messages

void BASECTRLPLAYER::SendDeathMessage() {
    std::vector<BYTE> bytes = ControlHead(DeathSubType);
    basectrlplayer_net_PutU32(bytes, 0);  // no killer: the player died by itself
    bytes.push_back(0);
    SendToServer(bytes, 120, basectrlplayer_net_Guaranteed);
}

void BASECTRLPLAYER::SendLeaveSeat() {
    std::vector<BYTE> bytes = ControlHead(LeaveSeatSubType);
    SendToServer(bytes, 40, basectrlplayer_net_Guaranteed);
}

// --- answers and requests

void BASECTRLPLAYER::SendValueAnswer(BYTE subType, std::uint32_t value) {
    std::vector<BYTE> bytes = ControlHead(subType);
    basectrlplayer_net_PutU32(bytes, value);
    SendToServer(bytes, 40, basectrlplayer_net_Guaranteed);
}

void BASECTRLPLAYER::SendListAnswer(std::uint32_t value, std::span<const std::uint32_t> values) {
    // The count travels in one byte: 256 values would be announced as 0 while 1024 bytes of them
    // followed.
    if (values.size() > 255) {
        LogMessage("@EBASECTRLPLAYER : answer list of %zu values not sent", values.size());
        return;
    }
    std::vector<BYTE> bytes = ControlHead(ListAnswerSubType);
    basectrlplayer_net_PutU32(bytes, value);
    bytes.push_back(static_cast<BYTE>(values.size()));
    for (const std::uint32_t v : values) basectrlplayer_net_PutU32(bytes, v);
    SendToServer(bytes, 40, basectrlplayer_net_Guaranteed);
}

void BASECTRLPLAYER::SendAppearanceState(BYTE station) {
    BASEAPPMGR* state = GetAppState();
    if (!state) return;
    std::vector<std::byte> all;
    state->WriteAll(all);
    std::vector<BYTE> bytes{AppearanceStateType};
    // Type, id and the value after it make seven bytes, the number tested below. A field added to
    // this head must raise that number as well, or an empty state would be sent.
    basectrlplayer_net_PutU16(bytes, static_cast<std::uint16_t>(GetId() & 0x3FF));
    basectrlplayer_net_PutU32(bytes, 0xFFFFFFFFu);
    for (const std::byte b : all) bytes.push_back(static_cast<BYTE>(b));
    // The head alone says nothing.
    if (bytes.size() <= 7) return;
    SendToServer(bytes, 50, basectrlplayer_net_Guaranteed, station);
}

void BASECTRLPLAYER::SendActorRequest(BYTE station, std::uint32_t actorId) {
    std::vector<BYTE> bytes{ActorRequestType};
    // The actor id goes out in full 32 bits, and unlike the control head nothing here names the
    // requesting player.
    basectrlplayer_net_PutU32(bytes, actorId);
    SendToServer(bytes, 20, basectrlplayer_net_Guaranteed, station);
}

void BASECTRLPLAYER::SendStatAnswer(BYTE firstIndex, float average) {
    std::vector<BYTE> bytes{StatAnswerType};
    basectrlplayer_net_PutU16(bytes, static_cast<std::uint16_t>(GetId() & 0x3FF));
    bytes.push_back(firstIndex);
    basectrlplayer_net_PutF32(bytes, average);
    basectrlplayer_net_PutF32(bytes, static_cast<float>(crt::rand()));
    SendToServer(bytes, 150, basectrlplayer_net_Loose);
}

// --- the sender

void BASECTRLPLAYER::SendState(float time) {
    // The grid keeps the player where searches find it, in every role.
    const auto clock = static_cast<std::int32_t>(timeGetTime());
    // Widening before the subtraction keeps it from overflowing when the 32-bit clock wraps to
    // negative; the absolute value then makes the wrapped difference count as a long time, so the
    // refresh runs instead of stalling.
    if (std::abs(static_cast<std::int64_t>(clock) - lastGridRefresh) > setting313) {
        if (WORLDMGR* world = context ? context->worldManager : nullptr)
            if (WORLDGRID* grid = world->GetWorldGrid()) grid->LinkActor(GetGridNode(), time, GetPosition());
        // Stamped even when there was no world or grid, so the next attempt waits the full
        // interval.
        lastGridRefresh = clock;
    }
    if (!IsClientRole()) {
        // Offline no server carries out the reload the record accepted: the record loads
        // the weapon itself, or an empty weapon never fires again.
        const bool offline = context && !context->isClient && !context->isServer;
        // Must come before the flags are cleared, since the pending reload is known only from
        // them.
        if (offline && (sentStateFlags & PlayerState::Reload)) CharSystemMessage(localcs::ReloadNow, 0, nullptr);
        sentStateFlags = 0;
        return;
    }

    // Shots and jumps.
    if (sentStateFlags & (PlayerState::Shot | PlayerState::Jump)) {
        BYTE events = 0;
        // With lockMode 1 the shot goes out by target id in this message. In any other mode the
        // bit is left set and the positioned shot further down picks it up.
        if ((sentStateFlags & PlayerState::Shot) && lockMode == 1) {
            events |= PlayerState::Shot;
            sentStateFlags = static_cast<std::uint16_t>(sentStateFlags & ~PlayerState::Shot);
        }
        if (sentStateFlags & PlayerState::Jump) {
            events |= PlayerState::Jump;
            sentStateFlags = static_cast<std::uint16_t>(sentStateFlags & ~PlayerState::Jump);
        }
        // The event bits themselves serve as the sub type, which is how a shot and a jump of the
        // same call share one message.
        std::vector<BYTE> bytes = ControlHead(events);
        if (events & PlayerState::Shot) {
            basectrlplayer_net_PutU16(bytes, GetWeaponId());
            basectrlplayer_net_PutU32(bytes, targetId);
            // Scaled to hundredths and capped: 0.5 is sent as 50, while 3.0 would be 300 and is
            // sent as 255.
            bytes.push_back(basectrlplayer_net_Byte(aimValue * 100.0f));
            bytes.push_back(aimByte);
            basectrlplayer_net_PutU32(bytes, shotSeed);
            basectrlplayer_net_PutF32(bytes, time);
        }
        SendToServer(bytes, 255, basectrlplayer_net_Guaranteed);
    }
    if (sentStateFlags & PlayerState::Reload) {
        std::vector<BYTE> bytes = ControlHead(ReloadSubType);
        SendToServer(bytes, 128, basectrlplayer_net_Plain);
        // Cleared whatever SendToServer returned, so a failed send is not repeated on the next
        // call.
        sentStateFlags = static_cast<std::uint16_t>(sentStateFlags & ~PlayerState::Reload);
    }
    if (sentStateFlags & PlayerState::Shot) {
        // A shot the server aims itself: where the shooter stood and looked.
        std::vector<BYTE> bytes = ControlHead(PositionedShotSubType);
        const kvVector3 angles{GetPitch(), GetYaw(), 0.0f};
        basectrlplayer_net_PutU16(bytes, GetWeaponId());
        basectrlplayer_net_PutVector(bytes, GetPosition());
        basectrlplayer_net_PutVector(bytes, angles);
        bytes.push_back(static_cast<BYTE>(GetControlBits() & 0xFF));
        basectrlplayer_net_PutU32(bytes, shotSeed);
        basectrlplayer_net_PutU32(bytes, targetId);
        basectrlplayer_net_PutF32(bytes, time);
        SendToServer(bytes, 255, basectrlplayer_net_Guaranteed);
        // This message already carried position, angles and input, so they are recorded as sent.
        // Without that, the movement update at the end of this call would measure against older
        // values and could repeat them.
        lastSentPosition = GetPosition();
        lastSentAngles = angles;
        // Keeps all the bits although only the low byte was sent; the later comparison is made on
        // the full value.
        lastSentInput = GetControlBits();
        // Puts off the next full update by a whole interval, but leaves lastMovementUpdateTime
        // alone, so a partial update may still follow.
        lastFullUpdateTime = time;
        ++movementUpdatesSent;
        sentStateFlags = static_cast<std::uint16_t>(sentStateFlags & ~PlayerState::Shot);
    }
    SendMovementUpdate(time);
}

void BASECTRLPLAYER::SendMovementUpdate(float time) {
    // Everything below reads tuning without another check.
    if (!tuning || !StandsWhereServerHasIt()) return;
    // A clock that went back (a new world's, the next day's) would hold every update off
    // until it caught up again: what is due is due now.
    if (time < lastFullUpdateTime || time < lastMovementUpdateTime || time < lastAngleCheckTime) {
        // The extra 1 is needed because the test below is strictly greater. If the clock falls
        // back to 5 with an interval of 2, this gives 2, and 5 - 2 = 3 exceeds 2, so a full update
        // goes out at once.
        lastFullUpdateTime = time - tuning->fullUpdateInterval - 1.0f;
        // The larger of the two intervals makes both the movement and the angle check due.
        lastMovementUpdateTime = lastAngleCheckTime = time - std::max(setting316, setting317);
    }
    const bool seated = (GetMoveFlags() & MOVEFLAG_SEATED) != 0;
    bool full = time - lastFullUpdateTime > tuning->fullUpdateInterval;
    std::uint16_t delivery = basectrlplayer_net_Plain;
    BYTE mask = 0;
    if (!full) {
        // A seated player stops here, so it sends nothing but the timed full update, which then
        // takes its seat form.
        if (time - lastMovementUpdateTime < setting316 || seated) return;
        bool mayBeFull = true;
        const std::uint16_t input = GetControlBits();
        // Unchanged input still counts as moving while the last sent flags hold a movement bit, so
        // a steady run keeps sending its position.
        if (input != lastSentInput || (lastSentInput & basectrlplayer_net_MovementBits)) {
            // Moving: where it is with the flags; starting: the flags alone.
            mask = (lastSentInput & basectrlplayer_net_MovementBits)
                       ? static_cast<BYTE>(basectrlplayer_net_MaskInput | basectrlplayer_net_MaskPosition)
                       : basectrlplayer_net_MaskInput;
            unchangedUpdates = 1;
        } else {
            // Standing still: the flags again a few checks after the change, in case that
            // update was lost, then once per round of the counter.
            if (unchangedUpdates < tuning->flagsResends || unchangedUpdates == basectrlplayer_net_FlagsResendCheck) {
                mask = basectrlplayer_net_MaskInput;
            } else {
                delivery = basectrlplayer_net_Loose;
                // Keeps a player who merely looks around while standing from triggering full
                // updates; the turn goes out as a partial one with loose delivery.
                mayBeFull = false;
            }
            ++unchangedUpdates;
        }
        const kvVector3& at = GetPosition();
        const float threshold = tuning->positionThreshold;
        // One axis over the threshold is enough, and then all three coordinates are sent.
        if (basectrlplayer_net_Beyond(at.X, lastSentPosition.X, threshold) ||
            basectrlplayer_net_Beyond(at.Y, lastSentPosition.Y, threshold) ||
            basectrlplayer_net_Beyond(at.Z, lastSentPosition.Z, threshold))
            mask |= basectrlplayer_net_MaskPosition;
        if (time - lastAngleCheckTime >= setting317) {
            const bool yawBeyond =
                basectrlplayer_net_YawTurn(lastSentAngles.Y, GetYaw()) - 2.0f > tuning->angleThreshold;
            const bool pitchBeyond = std::fabs(GetPitch() - lastSentAngles.X) - 1.0f > tuning->angleThreshold;
            if (yawBeyond) mask |= basectrlplayer_net_MaskYaw;
            if (pitchBeyond) mask |= basectrlplayer_net_MaskPitch;
            // Stamped whether or not a turn was found, so the angles are compared at most once per
            // setting317.
            lastAngleCheckTime = time;
            if (yawBeyond && pitchBeyond && mayBeFull) full = true;
        }
        if (!full) {
            // Returns without touching lastMovementUpdateTime, so the next call checks again right
            // away instead of waiting out setting316.
            if (mask == 0) return;
            std::vector<BYTE> bytes{MovementType};
            basectrlplayer_net_PutU16(bytes, static_cast<std::uint16_t>(GetId() & 0x3FF));
            // Input rides along with every partial update: a position-only mask of 0x07 goes out
            // as 0x27. The mask byte has to match what WriteMovement is given, as it is what tells
            // which fields follow.
            const BYTE sent = static_cast<BYTE>(mask | basectrlplayer_net_MaskInput);
            bytes.push_back(sent);
            WriteMovement(sent, bytes);
            SendToServer(bytes, 200, delivery);
            lastMovementUpdateTime = time;
            return;
        }
    }
    // The seated form holds the seat actor and index alone, 9 bytes with the head. The full form
    // has two vectors and the input byte, 29 bytes in all.
    const BYTE sent = seated ? basectrlplayer_net_MaskSeat : basectrlplayer_net_MaskFull;
    std::vector<BYTE> bytes{MovementType};
    basectrlplayer_net_PutU16(bytes, static_cast<std::uint16_t>(GetId() & 0x3FF));
    bytes.push_back(sent);
    WriteMovement(sent, bytes);
    SendToServer(bytes, 200, basectrlplayer_net_Plain);
    // A full update also restarts the partial timer, as it has just covered everything a partial
    // one could say.
    lastFullUpdateTime = lastMovementUpdateTime = time;
}

// Appends the fields in a fixed order (position, angles, input, seat) and records each as sent
// while writing it. Call it only for a message that is then sent, otherwise later comparisons run
// against values that never left.
void BASECTRLPLAYER::WriteMovement(BYTE mask, std::vector<BYTE>& message) {
    if (mask & basectrlplayer_net_MaskPosition) {
        basectrlplayer_net_PutVector(message, GetPosition());
        lastSentPosition = GetPosition();
        ++movementUpdatesSent;
    }
    // Either angle bit writes and records both angles, so a yaw-only update also resets the base
    // for pitch.
    if (mask & basectrlplayer_net_MaskAngles) {
        const kvVector3 angles{GetPitch(), GetYaw(), 0.0f};
        basectrlplayer_net_PutVector(message, angles);
        lastSentAngles = angles;
    }
    if (mask & basectrlplayer_net_MaskInput) {
        message.push_back(static_cast<BYTE>(GetControlBits() & 0xFF));
        lastSentInput = GetControlBits();
    }
    if (mask & basectrlplayer_net_MaskSeat) {
        basectrlplayer_net_PutU32(message, GetSeatActorId());
        message.push_back(GetSeatIndex());
    }
}

bool BASECTRLPLAYER::SendUpdate(BYTE station) {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    // True is returned with or without a world, so the result does not tell whether an update was
    // sent. Past this line context cannot be null, because world was read from it.
    if (!world) return true;
    PLAYERMOVESTATE state;
    GetMoveState(&state);
    BYTE record[PLAYERMOVESTATE::Size];
    state.Write(record);
    // The record is a local buffer of fixed size, filled afresh from the current move state; the
    // lastSent fields play no part here and are not changed.
    world->SendActorUpdate(station, context->isServer ? basectrlplayer_net_ServerClass : basectrlplayer_net_ClientClass,
                           GetId(), static_cast<std::int32_t>(sizeof record), record, basectrlplayer_net_Plain);
    return true;
}
