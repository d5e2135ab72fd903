// The network messages of an other player. Every read is bounded by the message's size:
// a message shorter than the fields its type, sub-type or mask names is logged and
// dropped whole.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string>

#include "engine/Engine/angles.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "iface/hudchatmsgdata.h"
#include "kelvara/baseclient.h"
#include "net/connectionmgr.h"
#include "worldactor/player/baseappmgr.h"
#include "worldactor/player/lstplayer.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/weapon/weapon.h"

namespace {

// A negative amount as a whole number; -infinity and anything below the range is its minimum.
std::int32_t lstplayer_messages_WholeAmount(float amount) {
    // The negated comparison also catches NaN, which would pass a plain "less than" test and reach
    // lround. Halves round away from zero, so -2.5 becomes -3, and -0.4 becomes 0.
    if (!(amount > -2147483648.0f)) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(std::lround(amount));
}

// Little-endian fields of a received message; Has says whether they lie inside it.
class lstplayer_messages_In {
public:
    // The reader only borrows the bytes, so it must not outlive the message it was built on.
    lstplayer_messages_In(const BYTE* bytes, std::size_t size) : bytes(bytes), size(size) {}
    bool Has(std::size_t end) const { return end <= size; }
    // A read past the end gives 0 instead of touching foreign memory. That is why the log lines
    // can print a field of a message that is too short to hold it.
    BYTE U8(std::size_t at) const { return at < size ? bytes[at] : 0; }
    std::uint16_t U16(std::size_t at) const { return Get<std::uint16_t>(at); }
    std::uint32_t U32(std::size_t at) const { return Get<std::uint32_t>(at); }
    float F32(std::size_t at) const { return Get<float>(at); }
    kvVector3 Vector(std::size_t at) const { return kvVector3{F32(at), F32(at + 4), F32(at + 8)}; }
    const BYTE* At(std::size_t at) const { return bytes + at; }
    std::size_t Size() const { return size; }

private:
    template <typename T>
    T Get(std::size_t at) const {
        // The fields lie unaligned in the message, so the value is copied out rather than read
        // through a cast pointer. A field that is only partly inside the message counts as absent
        // and yields zero.
        T value{};
        if (at + sizeof value <= size) std::memcpy(&value, bytes + at, sizeof value);
        return value;
    }
    const BYTE* bytes;
    std::size_t size;
};

template <typename T>
void lstplayer_messages_Put(void* at, std::size_t offset, T value) {
    // There is no bounds check here: each caller must size its block for the offset plus the
    // value. A pointer at offset 16, for example, needs a block of 24 bytes.
    std::memcpy(static_cast<BYTE*>(at) + offset, &value, sizeof value);
}

float lstplayer_messages_Length(const kvVector3& v) { return std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z); }

// The weapon's packet message 8001.
struct lstplayer_messages_Packet {
    BYTE code;
    std::uint16_t size;
    const BYTE* data;
};
// The receiver gets this struct as a raw block, so its layout matters: the size sits at offset 2
// and, with 8-byte pointers, the data pointer at offset 8.
static_assert(sizeof(lstplayer_messages_Packet) == 16);

// What the control sub-types need beyond the sub-type byte.
std::size_t lstplayer_messages_ControlSize(BYTE subType) {
    // The figures are whole message lengths counted from the type byte, so they include the four
    // header bytes. Sub-type 17 reads a 32-bit field at 4 and another at 8, which ends at 12. A
    // sub-type that starts reading a further field must have its figure raised here, because the
    // handlers rely on this one check.
    switch (subType) {
    case 17:
    case 18: return 12;
    case 22:
    case 24:
    case 25:
    case 29: return 8;
    case 33: return 9;
    case 34: return 13;
    case 44: return 5;
    case 48: return 8;
    case 60: return 5;
    case 80: return 16;
    case 88: return 13;
    default: return subType <= 15 && (subType & 0x1) ? 20 : 4;  // bit 0: the shot's fields
    }
}

}  // namespace

bool LSTPLAYER::OnUpdateMessage(NETMESSAGE* message) {
    // Taken before any test, so even an empty or unknown message moves this time forward.
    messageTime = currentTime;
    if (!message || !message->data || message->length < 1) return false;
    const BYTE* bytes = message->data;
    const auto size = static_cast<std::size_t>(message->length);
    bool positionArrived = false;
    switch (bytes[0]) {
    case 17: OnMovementUpdate(bytes, size, &positionArrived); break;
    case 21:
        if (OnControl(bytes, size)) return true;
        break;
    case 22: OnCompactMovement(bytes, size, &positionArrived); break;
    case 27: OnPlayerInfo(bytes, size); break;
    case 35: OnWorldActorMessage(bytes, size); break;
    case 37: OnStateChanges(bytes, size); break;
    case 38: OnKeyMessage(bytes, size); break;
    default: break;
    }
    // This runs after the handler because ShowAgain places the player at its target, which the
    // handler has just set. A type 35 message brings no position, so a player it disables stays
    // hidden.
    if (hiddenUntilPosition && positionArrived && !IsServer()) ShowAgain();
    return false;
}

// [17][u32 actor id][class][26-byte movement record][u16 status A][u16 status B]
void LSTPLAYER::OnMovementUpdate(const BYTE* bytes, std::size_t size, bool* positionArrived) {
    const lstplayer_messages_In in(bytes, size);
    // The length must match exactly, while the other message types accept anything long enough for
    // their fields.
    if (size != MovementUpdateSize) {
        LogMessage("LSTPLAYER : Update Message corrupted Size:%i  %i", static_cast<int>(size),
                   static_cast<int>(in.U8(5)));
        return;
    }
    *positionArrived = true;
    statusA = in.U16(32);
    statusB = in.U16(34);
    // Within seven seconds of a status answer, the new value is compared with the shown one and a
    // gain can pop up. Outside that window the shown value follows silently, so an old difference
    // does not appear later as a gain. With an answer at 100, an update at 105 is compared and one
    // at 108 is just copied.
    if (std::fabs(statusAnswerTime - PlayerClock()) <= StatusAnswerWindow)
        ShowStatusGain(StatusGainThreshold);
    else
        shownStatusA = statusA;

    PLAYERMOVESTATE state;
    if (!PLAYERMOVESTATE::Read(std::span(in.At(6), PLAYERMOVESTATE::Size), &state)) return;
    // Read before SetSeat and the flag below change the state; otherwise the step into a seat
    // could not be told from staying in it.
    const bool wasSeated = (moveFlags & MOVEFLAG_SEATED) != 0;
    kvVector3 at = targetState.position;
    std::uint16_t motion = targetState.controlBits;
    if (state.IsSeated()) {
        if (!IsServer()) SetSeat(state.seatActorId, state.seatIndex);
        moveFlags |= MOVEFLAG_SEATED;
    } else {
        at = state.position;
        // The seated bit shares the input field with the motion bits and must not end up in the
        // target's control bits.
        motion = static_cast<std::uint16_t>(state.input & ~PLAYERMOVESTATE::SeatedInput);
    }
    at.Y += 1.0f;
    if ((moveFlags & MOVEFLAG_SEATED) && !wasSeated && !IsServer()) {
        targetState.moveFlags |= MOVEFLAG_SEATED;
        if (BASEWORLDACTOR* seat = FindActor(state.seatActorId)) {
            SitOnActor(seat, state.seatIndex);
        } else {
            // The seat's actor is not known here, so the flag is withdrawn from both the player
            // and the target. The next seated record then finds the player unseated and tries
            // again.
            ClearFlags(MOVEFLAG_SEATED);
            targetState.moveFlags = static_cast<std::uint16_t>(targetState.moveFlags & ~MOVEFLAG_SEATED);
        }
    }
    SetTarget(at, state.angles, motion);
}

// [22][u16 player id][mask][position if 0x07][angles if 0x18][motion byte if 0x20][seat if 0x80]
void LSTPLAYER::OnCompactMovement(const BYTE* bytes, std::size_t size, bool* positionArrived) {
    const lstplayer_messages_In in(bytes, size);
    if (size <= 3) return;
    const BYTE mask = in.U8(3);
    // Any one of the three low bits brings the full 12-byte position, and either angle bit brings
    // all three angles. Mask 0x27 needs 4 + 12 + 1 = 17 bytes, and mask 0x9F needs 4 + 12 + 12 + 5
    // = 33. The reads below depend on this sum, so a new field must be added in both places.
    const std::size_t wanted = 4 + ((mask & 0x07) ? 12 : 0) + ((mask & 0x18) ? 12 : 0) + ((mask & 0x20) ? 1 : 0) +
                               ((mask & 0x80) ? 5 : 0);
    if (!in.Has(wanted)) {
        LogMessage("LSTPLAYER : Move Message corrupted Size:%i  Mask:%i", static_cast<int>(size),
                   static_cast<int>(mask));
        return;
    }
    // The fields are packed without gaps in the order of the tests below, so each one present has
    // to move this cursor on, or the next is read from the wrong place.
    std::size_t at = 4;
    // Whatever the mask leaves out keeps the target's present value, so a message with angles
    // alone does not move the target.
    kvVector3 target = targetState.position;
    kvVector3 angles = targetAngles;
    std::uint16_t motion = targetState.controlBits;
    if (mask & 0x07) {
        target = in.Vector(at);
        at += 12;
        target.Y += 1.0f;
        *positionArrived = true;
    }
    if (mask & 0x18) {
        angles = in.Vector(at);
        at += 12;
    }
    if (mask & 0x20) motion = in.U8(at++);
    // A seat counts as a position, so a hidden player can be shown again by a message that carries
    // no coordinates.
    if (mask & 0x80) {
        if (!IsServer()) {
            const std::uint32_t seatId = in.U32(at);
            const BYTE index = in.U8(at + 4);
            const bool wasSeated = (moveFlags & MOVEFLAG_SEATED) != 0;
            SetSeat(seatId, index);
            moveFlags |= MOVEFLAG_SEATED;
            targetState.moveFlags |= MOVEFLAG_SEATED;
            if (!wasSeated) {
                if (BASEWORLDACTOR* seat = FindActor(seatId)) {
                    SitOnActor(seat, index);
                } else {
                    ClearFlags(MOVEFLAG_SEATED);
                    targetState.moveFlags = static_cast<std::uint16_t>(targetState.moveFlags & ~MOVEFLAG_SEATED);
                }
            }
        }
        *positionArrived = true;
    } else if ((moveFlags & MOVEFLAG_SEATED) && !IsServer()) {
        // In this message a missing seat bit means that the player stands, so a seated player gets
        // up here.
        LeaveSeat();
        targetState.moveFlags = static_cast<std::uint16_t>(targetState.moveFlags & ~MOVEFLAG_SEATED);
        slideMode = true;
    }
    ++movementMessages;
    SetTarget(target, angles, motion);
    // The blend starts over from where the player is displayed now, so the distance is measured
    // after SetTarget. A target 3 away in X and 4 in Z gives 5.
    blendProgress = 0.0f;
    blendDistance = lstplayer_messages_Length(kvVector3{targetState.position.X - position.X,
                                                        targetState.position.Y - position.Y,
                                                        targetState.position.Z - position.Z});
}

// [21][u16 player id][sub-type][payload]; true only when sub-type 25 ends a use.
bool LSTPLAYER::OnControl(const BYTE* bytes, std::size_t size) {
    const lstplayer_messages_In in(bytes, size);
    if (size < 4) return false;
    const BYTE subType = in.U8(3);
    if (debugLevel > 2) LogToSink("action %i", static_cast<int>(subType));
    if (!in.Has(lstplayer_messages_ControlSize(subType))) {
        LogMessage("LSTPLAYER : Action Message corrupted Size:%i  %i", static_cast<int>(size),
                   static_cast<int>(subType));
        return false;
    }
    if (subType <= 15) {
        // A dead player neither shoots nor jumps, even if such a message arrives after the death.
        if (IsDead()) return false;
        // The state changes taken before this message hold for it: behind a slow frame the
        // weapon change comes in the same receive as the shot made with the new weapon.
        if ((subType & 0x1) && appState && appState->HasChanges()) {
            // Skipping this would leave the old weapon id for the comparison below, and the first
            // shot after a weapon change would be dropped.
            ApplyAppearance();
            appState->CommitChanges();
        }
        // The shot's fields follow only when bit 0 is set.
        if ((subType & 0x1) && in.U16(4) == weaponId) {
            const BYTE hitChance = in.U8(10);
            if (debugLevel > 2) LogToSink("LST : HitPob %i", static_cast<int>(hitChance));
            WEAPON* weapon = GetWeapon();
            Trace("fires weapon %u%s", static_cast<unsigned>(weaponId), weapon ? "" : " without one in hand");
            if (weapon) {
                WEAPONSHOT shot;
                shot.time = in.F32(16);
                // The shot leaves from the displayed position, which may trail the target, so it
                // starts where the player is seen.
                shot.origin = kvVector3{position.X, position.Y + eyeHeight, position.Z};
                // The weapon takes the view's angles (pitch, yaw in degrees), not a vector.
                shot.direction = kvVector3{pitch, yaw, 0.0f};
                shot.target = in.U32(6);
                shot.flag = in.U8(11);
                // The message gives a percentage: 75 becomes 0.75.
                shot.aimQuality = static_cast<float>(hitChance) / 100.0f;
                // This is drawn locally from 20 to 59 and is not in the message, so clients need
                // not agree on it, unlike the seed.
                shot.spread = static_cast<float>(std::rand() % 40 + 20);
                shot.mode = 8;
                shot.seed = in.U32(12);
                weapon->Shoot(shot);
                stateFlags |= PlayerState::Shot;
            }
        }
        if (subType & 0x2) {
            stateFlags |= PlayerState::Jump;
            sentStateFlags |= PlayerState::Jump;
        }
        return false;
    }
    switch (subType) {
    case 17:
    case 18:
        // The actor id is the second field, at 8; the first, at 4, is passed on in the block. An
        // actor that is not found drops the event.
        if (BASEWORLDACTOR* item = FindActor(in.U32(8))) {
            BYTE block[24] = {};
            lstplayer_messages_Put<std::uint32_t>(block, 4, 1);
            lstplayer_messages_Put<std::uint32_t>(block, 8, in.U32(4));
            lstplayer_messages_Put(block, 16, item);
            ProcessMessage(105, sizeof block, block);
        }
        break;
    case 19:
        stateFlags |= 0x4;
        sentStateFlags |= 0x4;
        if (IsDead()) {
            ProcessMessage(104, 0, nullptr);
            position.Y = OutOfWorldHeight;
            // The snapshots are moved as well, so none of them still holds the place where the
            // player died.
            for (int which = 0; which < 3; ++which)
                if (INTERPKEY* key = GetSnapshot(which)) key->position = position;
        }
        break;
    case 21:
        stateFlags |= PlayerState::Reload;
        sentStateFlags |= PlayerState::Reload;
        break;
    case 22:
        // A repeated death message has no effect on a player who is already dead.
        if (IsDead() || IsServer()) break;
        if (BASEWORLDACTOR* killer = FindActor(in.U32(4))) {
            // This lives on the stack and is valid only during the call to Die. A killer who is
            // not found still leads to a death, just without damage details.
            DAMAGEINFO killed(context ? context->time : 0.0f, killer, 1.0f, DAMAGEINFO::TypeDirect);
            Die(&killed);
        } else {
            Die(nullptr);
        }
        break;
    case 24: {
        // The use is recorded even when the actor is not found, so that sub-type 25 can still end
        // it.
        usingActor = true;
        usedActorId = in.U32(4);
        if (BASEWORLDACTOR* used = FindActor(usedActorId)) {
            BYTE block[16] = {};
            lstplayer_messages_Put<float>(block, 0, currentTime);
            // The pointer is converted before its bytes are stored. BASEPLAYER is a virtual base,
            // so its address can differ from this, and a receiver reading raw bytes cannot correct
            // that.
            BASEPLAYER* self = this;
            lstplayer_messages_Put(block, 8, self);
            used->ProcessMessage(1002, sizeof block, block);
        }
        break;
    }
    case 25:
        // An end without a running use is ignored and returns false. Otherwise the use ends and
        // true is returned even if the actor is not found.
        if (!usingActor) break;
        usedActorId = in.U32(4);
        if (BASEWORLDACTOR* used = FindActor(usedActorId)) used->ProcessMessage(113, 0, nullptr);
        usingActor = false;
        return true;
    case 27:
        if (!IsServer() && context && context->owner) {
            // The text runs to its terminator or to the end of the message.
            const char* from = reinterpret_cast<const char*>(in.At(4));
            // The copy supplies the terminator that the message may lack. The chat line below
            // points into it, so it has to live until Receive returns.
            const std::string text(from, strnlen(from, size - 4));
            Trace("chat line of %zu characters", text.size());
            const BYTE* name = nullptr;
            WORD nameSize = 0;
            if (appState) appState->GetBlob(PlayerApp::BlobName, &name, &nameSize);
            HUDCHATMSGDATA line;
            line.SpeakerId = static_cast<std::int32_t>(playerKey);
            line.Channel = 1;
            line.CustomChannel = 0;
            line.Name = nameSize > 0 ? reinterpret_cast<const char*>(name) : nullptr;
            line.Text = text.c_str();
            line.Unused = 0;
            line.ActorId = static_cast<std::int32_t>(id);
            static_cast<LOCALRECEIVER*>(static_cast<BASECLIENT*>(context->owner))->Receive(4008, sizeof line, &line);
        }
        break;
    case 29:
        if (BASEWORLDACTOR* actor = FindActor(in.U32(4))) actor->ProcessMessage(5, 0, nullptr);
        break;
    case 33:
        if (BASEWORLDACTOR* actor = FindActor(in.U32(4))) {
            BYTE block[8] = {};
            lstplayer_messages_Put<std::uint32_t>(block, 0, id);
            block[4] = in.U8(8);
            actor->ProcessMessage(36, sizeof block, block);
        }
        break;
    case 34: {
        if (!(moveFlags & MOVEFLAG_SEATED)) break;
        BASEWORLDACTOR* seat = FindActor(seatActorId);
        if (!seat) break;
        BYTE block[32] = {};
        // The seat is told before LeaveSeat, while seatActorId and seatIndex still describe the
        // place being left.
        lstplayer_messages_Put<std::uint32_t>(block, 0, id);
        block[4] = seatIndex;
        seat->ProcessMessage(146, sizeof block, block);
        LeaveSeat();
        // Each coordinate is an unsigned 16-bit number shifted by 32768, giving whole units from
        // -32768 to 32767: 33000 stands for 232.
        position = kvVector3{static_cast<float>(in.U16(4)) - 32768.0f, static_cast<float>(in.U16(6)) - 32768.0f,
                             static_cast<float>(in.U16(8)) - 32768.0f};
        lastValidPosition = position;
        // The target is set to the same place, so the smoothing has no distance left that would
        // pull the player back towards the seat.
        targetState.position = position;
        // The first angle comes in steps of 2 degrees, the second in steps of 1/64: 138 gives 20
        // degrees, and 33408 gives 10.
        SetView((static_cast<float>(in.U8(10)) - 128.0f) * 2.0f, (static_cast<float>(in.U16(11)) - 32768.0f) / 64.0f);
        break;
    }
    case 44:
        if (WEAPON* weapon = GetWeapon()) {
            // The data pointer leads into the received message, so the weapon may use it only
            // during this call. A message of exactly 5 bytes gives a packet of size 0.
            lstplayer_messages_Packet packet{in.U8(4), static_cast<std::uint16_t>(size - 5), in.At(5)};
            weapon->HandleMessage(WeaponMessage::Packet, WeaponMessage::PacketSize, &packet);
        }
        break;
    case 48:
        statusA = in.U16(4);
        statusB = in.U16(6);
        // Opens the window in which OnMovementUpdate compares later values for gains.
        statusAnswerTime = PlayerClock();
        ShowStatusGain(StatusGainThreshold);
        break;
    case 60:
        if (in.U8(4) == 1) {
            // The time is set only when no fade state was active; a fade already under way keeps
            // its own time.
            const BYTE before = fadeState;
            fadeState |= PlayerFade::Sparks;
            if (before == 0) fadeTime = 1000.0f;
        }
        break;
    case 80:
        if (!EffectsOn()) break;
        // Only a negative amount is shown: -12.6 appears as -13, while zero, positive amounts and
        // NaN show nothing.
        statusA = static_cast<std::int32_t>(in.U32(12));
        // The HUD takes a whole 32-bit amount: rounded, held inside the range.
        if (const float amount = in.F32(4); amount < 0.0f)
            ShowFloatingNumber(lstplayer_messages_WholeAmount(amount), in.U8(8) != 0, in.U8(9) != 0, in.U8(11));
        break;
    case 88: {
        statusA = in.U16(4);
        statusB = in.U16(6);
        statusRecord.statusA = statusA;
        statusRecord.statusB = statusB;
        statusRecord.statusC = in.U8(8);
        // At most the area's 16 entries, and of the stated length only what arrived.
        const std::size_t count = std::min<std::size_t>(in.U8(9), MaxStatusEntries);
        // Count and length are stated separately and need not agree. With 3 entries and 40 bytes,
        // the first two are whole and the third gets 8 bytes, so its item id and kind are real
        // while its source and duration read as 0.
        const std::size_t length = std::min<std::size_t>(in.U8(11), size - 13);
        // The zeroed area is what makes entries beyond the received bytes read as zero instead of
        // leftover stack contents.
        BYTE area[MaxStatusEntries * LSTSTATUSENTRY::Size] = {};
        std::memcpy(area, in.At(13), std::min(length, sizeof area));
        // The new list replaces the old one entirely, and a count of 0 empties it.
        statusRecord.entries.assign(count, LSTSTATUSENTRY{});
        for (std::size_t i = 0; i < count; ++i)
            std::memcpy(statusRecord.entries[i].bytes.data(), area + i * LSTSTATUSENTRY::Size, LSTSTATUSENTRY::Size);
        statusAnswerTime = PlayerClock();
        ShowStatusGain(StatusGainThreshold);
        break;
    }
    default:
        break;
    }
    return false;
}

// [27][u16 player id][u32 player key][the whole replicated state]
void LSTPLAYER::OnPlayerInfo(const BYTE* bytes, std::size_t size) {
    const lstplayer_messages_In in(bytes, size);
    if (size < 7) {
        LogMessage("CTRLPLAYER : Request Info Message corrupted");
        return;
    }
    const int playerId = in.U16(1);
    LogToSink("playerinfo received for %i", playerId);
    // Chat lines use this key as their speaker id, so it is 0 in them until the first player info
    // arrives.
    playerKey = in.U32(3);
    // A message of exactly 7 bytes is accepted and hands over an empty state.
    if (appState) appState->ReadAll(std::as_bytes(std::span(in.At(7), size - 7)));
    if (debugLevel > 2) LogToSink("playerinfo received for %i", playerId);
}

// [37][u16 player id][the changes]
void LSTPLAYER::OnStateChanges(const BYTE* bytes, std::size_t size) {
    const lstplayer_messages_In in(bytes, size);
    if (size < 3) {
        LogMessage("CTRLPLAYER : Request Info Message corrupted");
        return;
    }
    if (debugLevel > 2) LogToSink("playerchangeinfo send for %i", static_cast<int>(in.U16(1)));
    // The changes are only read in here. Before a shot, OnControl applies and commits those still
    // pending.
    if (appState) appState->ReadChanges(std::as_bytes(std::span(in.At(3), size - 3)));
}

// [35][u32 actor id][class]...
void LSTPLAYER::OnWorldActorMessage(const BYTE* bytes, std::size_t size) {
    const lstplayer_messages_In in(bytes, size);
    // Only class 6 is acted on; any other class is dropped without a log line.
    if (!in.Has(6) || in.U8(5) != 6) return;
    if (debugLevel > 2) LogToSink("LST : disable msg");
    Disable();
}

// [38][u32 actor id][u32 key]
void LSTPLAYER::OnKeyMessage(const BYTE* bytes, std::size_t size) {
    const lstplayer_messages_In in(bytes, size);
    if (!in.Has(9)) return;
    const std::uint32_t actorId = in.U32(1);
    BASEWORLDACTOR* actor = FindActor(actorId);
    // The player itself is the fallback when the lookup fails for its own id.
    if (!actor && actorId == id) actor = this;
    if (!actor) return;
    // ProcessMessage takes a pointer it may write through, so it gets a copy and not the constant
    // message bytes.
    BYTE key[4];
    std::memcpy(key, in.At(5), sizeof key);
    actor->ProcessMessage(191, sizeof key, key);
}
