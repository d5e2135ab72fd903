// The message table, the per-frame update, the damage and health reports, respawn
// stations, character lists, the faction and using objects.
#include "worldactor/player/baseplayercharsys.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "definitions/factiontable.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "host/objectlog.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/shot/damageinfo.h"

namespace {

// Blocks are plain records; every access is at an offset the caller has checked
// against the block's size.
template <typename T>
T baseplayercharsys_frame_Get(const void* block, std::size_t offset) {
    // The bytes go through memcpy because a field may sit at an offset that is not aligned for T,
    // such as the 16-bit player number at offset 1 of a control message; reading it through a cast
    // pointer would be undefined there.
    T value;
    std::memcpy(&value, static_cast<const BYTE*>(block) + offset, sizeof value);
    return value;
}

template <typename T>
void baseplayercharsys_frame_Put(void* block, std::size_t offset, T value) {
    // The template argument at the call fixes how many bytes are written.
    // Put<std::uint16_t>(block, 4, 0xFFFF) writes two; left to deduction, the int literal would
    // write four and run over the field at 6.
    std::memcpy(static_cast<BYTE*>(block) + offset, &value, sizeof value);
}

// A block of at least that many bytes came with the message.
bool baseplayercharsys_frame_Fits(const void* data, std::int32_t size, std::int32_t needed) {
    // The comparison is signed, so a negative size fails just like a short one. Longer blocks
    // pass, and the cases that need an exact size compare it themselves.
    return data && size >= needed;
}

std::int16_t baseplayercharsys_frame_NotNegative(std::int16_t value) { return value < 0 ? 0 : value; }

// Control messages of the player: type, the player number (low 10 bits of its id),
// sub-type, then the payload.
constexpr BYTE baseplayercharsys_frame_ControlType = 21;
// Sub-types travel inside the message, in byte 3. The SendByte constants are a separate argument
// to SendToStation and are not part of the bytes.
constexpr BYTE baseplayercharsys_frame_HealthSubType = 48;
constexpr BYTE baseplayercharsys_frame_UseSubType = 23;
constexpr BYTE baseplayercharsys_frame_HealthSendByte = 40;
constexpr BYTE baseplayercharsys_frame_UseSendByte = 60;
// Station number that addresses the server in UseObject; a player's own station is the low 8 bits
// of its id.
constexpr BYTE baseplayercharsys_frame_ServerStation = 255;

// Fills bytes 0 to 3, so the buffer needs at least four and the payload starts at 4. The player
// number keeps 10 bits: id 0x1405 goes out as 5.
void baseplayercharsys_frame_Head(BYTE* bytes, std::uint32_t playerId, BYTE subType) {
    bytes[0] = baseplayercharsys_frame_ControlType;
    baseplayercharsys_frame_Put<std::uint16_t>(bytes, 1, static_cast<std::uint16_t>(playerId & 0x3FF));
    bytes[3] = subType;
}

// Player-actor messages this part asks.
constexpr std::uint32_t baseplayercharsys_frame_MsgDead = 25;
constexpr std::uint32_t baseplayercharsys_frame_MsgRespawnReady = 147;
constexpr std::uint32_t baseplayercharsys_frame_MsgUse = 1002;

// Client-screen messages.
constexpr std::uint32_t baseplayercharsys_frame_ScreenListText = 6011;
constexpr std::uint32_t baseplayercharsys_frame_ScreenWorldChange = 6013;
constexpr std::uint32_t baseplayercharsys_frame_ScreenRequest = 6024;
constexpr std::uint32_t baseplayercharsys_frame_ScreenNotice = 6033;
constexpr std::uint32_t baseplayercharsys_frame_ScreenWorldId = 10105;

// Experience kinds of the posture.
struct baseplayercharsys_frame_Posture {
    // Sent as the kind field of character-system message 10.
    std::uint32_t kind;
    // Update multiplies it by step * 10, so weight 0.8 over a step of 0.05 sends an amount of 0.4.
    float weight;
    float target;  // the aim state the posture settles to
};

// The tests run from strongest to weakest: water, then the seat, then crouching, then the way of
// moving. The walk bit 0x20 is not in the moving mask, so on its own it counts as standing. For
// example 0x28 (walk and 0x08) gives kind 13 with target 1.6, while 0x08 alone gives kind 6 with
// target 2.5.
baseplayercharsys_frame_Posture baseplayercharsys_frame_PostureOf(bool underWater, bool seated,
                                                                  std::uint16_t movement) {
    constexpr std::uint16_t crouch = 0x02, walk = 0x20, moving = 0x08 | 0x10 | 0x40 | 0x80;
    if (underWater) return {55, 1.0f, 0.0f};
    if (seated) return {15, 0.8f, 0.4f};
    const bool moves = (movement & moving) != 0;
    if (movement & crouch) return moves ? baseplayercharsys_frame_Posture{13, 1.0f, 1.4f}
                                        : baseplayercharsys_frame_Posture{15, 0.8f, 0.5f};
    if (!moves) return {14, 1.0f, 0.75f};
    if (movement & walk) return {13, 1.0f, 1.6f};
    return {6, 1.0f, 2.5f};
}

}  // namespace

// ---- the message table

bool BASEPLAYERCHARSYS::Receive(std::int32_t id, std::int32_t size, void* data) {
    // A false result does not mean that nothing happened: 107, 136, 5105, 6100, 8024 and 8027 do
    // their work and still return false. Many cases answer by writing into the caller's block, so
    // data is both input and output.
    switch (id) {
    case 48: {
        if (!baseplayercharsys_frame_Fits(data, size, 8)) return false;
        BYTE block[8] = {};
        // The two answer fields start as 0xFFFF. If the character system leaves them alone, the
        // caller reads 65535 in both, since each 16-bit value is widened to 32 bits without sign.
        baseplayercharsys_frame_Put<std::uint16_t>(block, 0, 107);
        baseplayercharsys_frame_Put<std::uint16_t>(block, 4, 0xFFFF);
        baseplayercharsys_frame_Put<std::uint16_t>(block, 6, 0xFFFF);
        CharSystemMessage(107, sizeof block, block);
        baseplayercharsys_frame_Put<std::uint32_t>(data, 0, baseplayercharsys_frame_Get<std::uint16_t>(block, 4));
        baseplayercharsys_frame_Put<std::uint32_t>(data, 4, baseplayercharsys_frame_Get<std::uint16_t>(block, 6));
        return true;
    }
    case 101:
        // The answer block is optional, but a block that is too short ends the case before the
        // impulse below is applied. The aim value handed out is the one from the last Update,
        // without this shot's effect.
        if (data && size > 0) {
            if (size < 8) return false;
            baseplayercharsys_frame_Put<float>(data, 0, aimValue);
            baseplayercharsys_frame_Put<std::uint32_t>(data, 4, targetId);
        }
        shotImpulseSum += shotImpulse;
        // The shot pushes aimState up, for example by 0.2 with an impulse of 2 and a TargetSpeed
        // of 0.4. In lock or spread mode Update then brings it back to the posture's target.
        aimState += shotImpulse * TargetSpeed * 0.25f;
        return true;
    case 107:
        if (!data) return false;
        // The size selects the layout: 8 bytes go to offset 8 of a 16-byte block, 32 bytes are
        // spread over a 40-byte one. Other sizes are ignored.
        if (size == 8) {
            BYTE block[16] = {};
            std::memcpy(block + 8, data, 8);
            CharSystemMessage(132, sizeof block, block);
        } else if (size == 32) {
            // Fields move up by four bytes and the last eight go from 24 to 32. Bytes 0 to 3 and
            // 28 to 31 stay zero from the initializer.
            BYTE block[40] = {};
            std::memcpy(block + 4, data, 12);                                // three u32
            std::memcpy(block + 16, static_cast<const BYTE*>(data) + 12, 4);  // two u16
            std::memcpy(block + 20, static_cast<const BYTE*>(data) + 16, 4);  // u32
            std::memcpy(block + 24, static_cast<const BYTE*>(data) + 20, 4);  // f32
            std::memcpy(block + 32, static_cast<const BYTE*>(data) + 24, 8);
            CharSystemMessage(132, sizeof block, block);
        }
        return false;
    case 109: {
        if (!data || size != 8) return false;
        if (gamemasterRank > 20) baseplayercharsys_frame_Put<std::int16_t>(data, 4, 0);
        const std::int32_t asked = baseplayercharsys_frame_Get<std::int32_t>(data, 0);
        // With a faction set, the relation table answers and the result is capped at 100, so 250
        // becomes 100. Smaller and negative relations pass unchanged.
        if (faction != 0) {
            const FACTIONTABLE* table = GetFactionTable();
            if (!table) return false;
            const std::int16_t relation = GetFactionRelation(table, asked, faction);
            baseplayercharsys_frame_Put<std::int16_t>(data, 4, std::min<std::int16_t>(relation, 100));
            return true;
        }
        // Without a faction the character system answers instead: the asked number goes in at 4,
        // the 16-bit value comes back at 8, and no cap is applied.
        BYTE block[12] = {};
        baseplayercharsys_frame_Put<std::int32_t>(block, 4, asked);
        if (!CharSystemMessage(100, sizeof block, block)) return false;
        std::memcpy(static_cast<BYTE*>(data) + 4, block + 8, 2);
        return true;
    }
    case 110: {
        if (!data || size != 2) return false;
        // Same question as in case 109, with the asked number left at 0.
        BYTE block[12] = {};
        if (!CharSystemMessage(100, sizeof block, block)) return false;
        std::memcpy(data, block + 8, 2);
        return true;
    }
    case 111:
        if (!data || size != 4) return false;
        baseplayercharsys_frame_Put<std::int32_t>(data, 0, faction);
        return true;
    case 123: CharSystemMessage(195, size, data); return true;
    case 124: CharSystemMessage(199, size, data); return true;
    case 125: CharSystemMessage(202, size, data); return true;
    case 132:
        if (!baseplayercharsys_frame_Fits(data, size, 2)) return false;
        // Replaces the count rather than adding to it. Case 259 reads it back and case 260 draws
        // from it.
        ammoCount = baseplayercharsys_frame_Get<std::uint16_t>(data, 0);
        return true;
    case 133: {
        if (!baseplayercharsys_frame_Fits(data, size, 4)) return false;
        const BYTE kind = baseplayercharsys_frame_Get<BYTE>(data, 0);
        const std::int16_t value = baseplayercharsys_frame_Get<std::int16_t>(data, 2);
        // Kinds other than 0 and 2 change nothing, yet the message still counts as handled.
        if (kind == 0) {
            healthFull = value;
            // Each share is cut to a whole number by itself, so the three need not add up to the
            // full value: 101 gives 35, 45 and 20, which is 100. healthFifth is not touched.
            healthHead = static_cast<std::int16_t>(value * 0.35f);
            healthTorso = static_cast<std::int16_t>(value * 0.45f);
            healthLegs = static_cast<std::int16_t>(value * 0.2f);
            if (objectLog)
                objectLog->Write(false,
                                 "Character System: Health update! Full: %0.3f (Head %0.3f - Torso %0.3f - Legs %0.3f)",
                                 static_cast<double>(healthFull), static_cast<double>(healthHead),
                                 static_cast<double>(healthTorso), static_cast<double>(healthLegs));
        } else if (kind == 2) {
            stamina = value;
        }
        return true;
    }
    case 134:
    case 137:
    case 8009: return ReceiveItemMessage(id, size, data);
    case 135:
        // Without a block the stored speeds are applied again, so a sender can ask for a refresh
        // without knowing the values.
        if (data && size > 0) {
            if (size < 12) return false;
            firstSpeed = baseplayercharsys_frame_Get<float>(data, 0);
            movementSpeedValue = baseplayercharsys_frame_Get<float>(data, 4);
            secondSpeed = baseplayercharsys_frame_Get<float>(data, 8);
        }
        // The argument order differs from the block's: the middle field of the block,
        // movementSpeedValue, is passed first.
        SetSpeeds(movementSpeedValue, firstSpeed, secondSpeed);
        return true;
    case 136:
        if (!baseplayercharsys_frame_Fits(data, size, 4)) return false;
        // The answer is -1 when neither mode is active, which a caller can tell from an aim value;
        // otherwise the value is limited to 100.
        baseplayercharsys_frame_Put<float>(data, 0, (lockMode || spreadMode) ? std::min(aimValue, 100.0f) : -1.0f);
        return false;
    case 144:
        // The parameters' block ends with the byte value at 28.
        if (data && size > 0 && size < 29) return false;
        if (data && size > 0)
            SetAimParameters(data, size);
        else
            SetAimParameters(nullptr, 0);
        return true;
    case 183:
    case 186: {
        if (!baseplayercharsys_frame_Fits(data, size, 10)) return false;
        // Both directions share this list, so its order is the message layout: field i lies at
        // offset i * 2, ten bytes in all. Update sends the health values in the same order, and
        // changing one without the other would swap body parts.
        std::int16_t* const values[5] = {&healthHead, &healthTorso, &healthLegs, &healthFull, &healthFifth};
        for (std::size_t i = 0; i < 5; ++i) {
            // 183 stores and 186 reads. Negative values become 0 both ways, because the fields
            // themselves can hold negatives that came in through SetHealthFromServer.
            if (id == 183)
                *values[i] = baseplayercharsys_frame_NotNegative(baseplayercharsys_frame_Get<std::int16_t>(data, i * 2));
            else
                baseplayercharsys_frame_Put<std::int16_t>(data, i * 2, baseplayercharsys_frame_NotNegative(*values[i]));
        }
        return true;
    }
    case 230:
        if (!baseplayercharsys_frame_Fits(data, size, 29)) return false;
        GetAimParameters(data, size);
        return true;
    case 231:
        if (!baseplayercharsys_frame_Fits(data, size, 1)) return false;
        // Switching on scales the aim bounds and the speed, and switching off divides by the same
        // factors. The two must therefore come in pairs: MaxTarget 4 becomes 6 and returns to 4,
        // but two switch-ons in a row give 9.
        if (baseplayercharsys_frame_Get<BYTE>(data, 0)) {
            MaxTarget *= 1.5f;
            MinTarget *= 1.5f;
            TargetSpeed *= 0.1f;
            // The current target is dropped as well, so a lock has to be built anew. Switching off
            // does not bring the old target back.
            aimState = 0.0f;
            targetDistance = 0.0f;
            targetDistanceSquared = 0.0f;
            targetId = charsys_share::NoTarget;
        } else {
            MaxTarget /= 1.5f;
            MinTarget /= 1.5f;
            TargetSpeed /= 0.1f;
        }
        return true;
    case 259:
        if (!baseplayercharsys_frame_Fits(data, size, 2)) return false;
        baseplayercharsys_frame_Put<std::uint16_t>(data, 0, ammoCount);
        LogLine("Ammo %i", static_cast<int>(ammoCount));
        return true;
    case 260: {
        if (!baseplayercharsys_frame_Fits(data, size, 17)) return false;
        // The count lies at 0 and two words for the character follow at 4 and 8. The answer is the
        // rounds left at 12 and the accepted byte at 16, hence the minimum of 17 bytes.
        const std::int32_t count = baseplayercharsys_frame_Get<std::int32_t>(data, 0);
        // A negative count would hand out rounds that were never there.
        if (count > static_cast<std::int32_t>(ammoCount) || count < 0) {
            baseplayercharsys_frame_Put<std::uint32_t>(data, 12, ammoCount);
            baseplayercharsys_frame_Put<BYTE>(data, 16, 0);
            return true;
        }
        // Kept for the refund below: with 30 rounds and a count of 3, ammoCount is 27 while the
        // character decides and returns to 30 on a refusal.
        const std::uint16_t before = ammoCount;
        ammoCount = static_cast<std::uint16_t>(ammoCount - count);
        BYTE block[20] = {};
        baseplayercharsys_frame_Put<std::int32_t>(block, 4, count);
        // The two words change places: the one at 8 stays at 8, the one at 4 goes to 12.
        std::memcpy(block + 8, static_cast<const BYTE*>(data) + 8, 4);
        std::memcpy(block + 12, static_cast<const BYTE*>(data) + 4, 4);
        CharSystemMessage(26, sizeof block, block);
        // A shot the character refuses (no stamina, no psi, no record) costs no round.
        if (!block[16]) ammoCount = before;
        baseplayercharsys_frame_Put<std::uint32_t>(data, 12, ammoCount);
        baseplayercharsys_frame_Put<BYTE>(data, 16, block[16]);
        return true;
    }
    case 292: return CharSystemMessage(27, 0, nullptr);
    case 5103: {
        // The message holds a pointer and a length, not the bytes themselves. The pointer fills
        // offsets 0 to 7 and the length follows at 8, so the layout relies on eight-byte pointers.
        if (!baseplayercharsys_frame_Fits(data, size, 10)) return false;
        const auto* bytes = baseplayercharsys_frame_Get<const BYTE*>(data, 0);
        const std::uint16_t length = baseplayercharsys_frame_Get<std::uint16_t>(data, 8);
        if (bytes && length > 0) {
            // The rank is the first byte pointed to; a longer buffer is accepted and the rest
            // ignored. A null pointer or a length of 0 leaves the rank as it was.
            gamemasterRank = bytes[0];
            // The block carries pointers to the texts, and static storage keeps them valid even
            // after this call returns.
            static const char notice[] = "GM features enabled";
            static const char empty[] = "";
            BYTE block[24] = {};
            block[0] = static_cast<BYTE>(OwnerId() & 0xFF);
            baseplayercharsys_frame_Put<const char*>(block, 8, notice);
            baseplayercharsys_frame_Put<const char*>(block, 16, empty);
            ClientScreenMessage(baseplayercharsys_frame_ScreenNotice, sizeof block, block);
        }
        return true;
    }
    case 5105: {
        if (!baseplayercharsys_frame_Fits(data, size, 4)) return false;
        const std::uint32_t kind = baseplayercharsys_frame_Get<std::uint32_t>(data, 0);
        if (kind == 1 || kind == 2) {
            BYTE block[24] = {};
            // Message 183 repeats its number at 0 and takes a sub-number at 2. Data for it goes by
            // pointer at 8 with a size at 16, as in SetFaction; sub-number 5 is sent without any.
            baseplayercharsys_frame_Put<std::uint16_t>(block, 0, 183);
            baseplayercharsys_frame_Put<std::uint16_t>(block, 2, 5);
            CharSystemMessage(183, sizeof block, block);
        }
        return false;
    }
    case 5106:
        if (!baseplayercharsys_frame_Fits(data, size, 10)) return false;
        // Hands out the address of the field, not a copy. The receiver sees later changes, can
        // write through it, and must not use it once this object is gone.
        baseplayercharsys_frame_Put<BYTE*>(data, 0, &gamemasterRank);
        baseplayercharsys_frame_Put<std::uint16_t>(data, 8, 1);
        return true;
    case 6100:
        // The level is stored here and the message is also passed on, whether or not it brought a
        // level.
        if (data && size >= 1) logLevel = baseplayercharsys_frame_Get<BYTE>(data, 0);
        CharSystemMessage(6100, size, data);
        return false;
    case 8011:
        if (!baseplayercharsys_frame_Fits(data, size, 8)) return false;
        // A first byte other than 1 leaves the value unchanged, but the message is still accepted.
        if (baseplayercharsys_frame_Get<BYTE>(data, 0) == 1)
            synapticImpairment = baseplayercharsys_frame_Get<float>(data, 4);
        return true;
    case 8024:
        if (!baseplayercharsys_frame_Fits(data, size, 17)) return false;
        // The caller puts 1 in the first byte to ask for the aim state; otherwise its block comes
        // back untouched. The answer ends with the byte at 16, so 17 bytes are needed.
        if (baseplayercharsys_frame_Get<BYTE>(data, 0) == 1) {
            baseplayercharsys_frame_Put<std::uint32_t>(data, 4, targetId);
            baseplayercharsys_frame_Put<float>(data, 8, lockValue);
            baseplayercharsys_frame_Put<float>(data, 12, aimValue);
            baseplayercharsys_frame_Put<BYTE>(data, 16, heightBand);
        }
        return false;
    case 8027:
        if (!baseplayercharsys_frame_Fits(data, size, 16)) return false;
        // The ids are not copied: the pointer leads to this object's own array, of which the first
        // teamCount entries count.
        baseplayercharsys_frame_Put<BYTE>(data, 0, teamCount);
        baseplayercharsys_frame_Put<const std::uint32_t*>(data, 8, teamIds);
        return false;
    default: return false;
    }
}

// ---- the frame

void BASEPLAYERCHARSYS::Update(float time, float dt, std::uint16_t stateEvents, std::uint16_t movementFlags) {
    // A frame longer than 1.5 seconds counts as 1.5 in what is scaled by step, so a stall does not
    // make aim and experience jump. The health report below compares time itself and is not
    // limited.
    const float step = std::min(dt, 1.5f);
    using charsys_share::ExhaustedFlag;

    auto experience = [this](std::uint32_t kind, float amount) {
        BYTE block[16] = {};
        baseplayercharsys_frame_Put<std::uint32_t>(block, 4, kind);
        baseplayercharsys_frame_Put<float>(block, 12, amount);
        CharSystemMessage(10, sizeof block, block);
    };

    // The flag tested here is the one the previous frame left, because stamina is looked at
    // further down. The added 1.0 is worked off again at 10 per second while a mode is active.
    if ((stateEvents & 0x02) && !(flags & ExhaustedFlag)) {
        experience(5, 1.0f);
        aimState += 1.0f;
    }

    const baseplayercharsys_frame_Posture posture =
        baseplayercharsys_frame_PostureOf(underWater != 0, seated != 0, movementFlags);
    experience(posture.kind, posture.weight * step * 10.0f);

    // Saved before anything changes it, so the two fields hold the lock of the last frame and of
    // this one.
    previousLockValue = lockValue;
    if (!lockMode && !spreadMode) {
        lockValue = 0.0f;
    } else {
        // aimState approaches the target at 10 per second, and min and max stop it from
        // overshooting. With steps of 0.05, going from 0.75 to 2.5 runs 1.25, 1.75, 2.25, 2.5.
        const float move = step * 10.0f;
        if (aimState < posture.target)
            aimState = std::min(aimState + move, posture.target);
        else if (aimState > posture.target)
            aimState = std::max(aimState - move, posture.target);
        // aimState is not limited to 1, so the value can pass MaxTarget: with bounds 2 and 10, a
        // state of 0.75 gives 8 and a state of 2.5 gives 22.
        aimValue = MinTarget + aimState * (MaxTarget - MinTarget);

        if (lockMode) {
            if (targetId != charsys_share::NoTarget && targetDistance < maxRange) {
                // The steadier the aim and the nearer the target, the higher the lock can climb.
                // With aimState 0.75 and relativeDistance 0.4 the goal is 1 - 0.3 + 0.02 = 0.72.
                const float goal = std::clamp(1.0f - aimState * relativeDistance + 0.02f, 0.0f, 1.0f);
                if (goal > lockValue) {
                    // The gain shrinks with distance, from a factor of 1.6 at zero to 0.9 at 350
                    // and beyond, where the min takes over. The next line keeps the lock from
                    // passing the goal.
                    lockValue += (1.6f - std::min(targetDistance / 500.0f, 0.7f)) * goal * TargetSpeed * step;
                    lockValue = std::min(lockValue, goal);
                } else if (lockValue > goal) {
                    // A lock above its goal falls by 4 per second, but not below the goal.
                    lockValue = std::max(lockValue - step * 4.0f, goal);
                }
                // Remember the lock on this target, in its own entry or the last free or stale one.
                std::int32_t slot = -1;
                // The loops do not stop at the first hit, so the highest matching index wins.
                for (std::int32_t i = 0; i < charsys_share::LockMemorySize; ++i)
                    if (lockMemoryIds[i] == targetId) slot = i;
                if (slot < 0)
                    for (std::int32_t i = 0; i < charsys_share::LockMemorySize; ++i)
                        if (lockMemoryIds[i] == 0 || currentTime - lockMemoryTimes[i] > charsys_share::LockMemoryAge)
                            slot = i;
                // If other targets hold all entries and none is stale, slot stays -1 and this lock
                // is not remembered.
                if (slot >= 0) {
                    lockMemoryValues[slot] = lockValue;
                    lockMemoryTimes[slot] = currentTime;
                    lockMemoryIds[slot] = targetId;
                }
            } else {
                // Without a target in range the aim value from above is cut to a fifth.
                // previousLockValue is cleared too, so the drop does not show as a change between
                // the two frames.
                aimValue *= 0.2f;
                lockValue = 0.0f;
                previousLockValue = 0.0f;
            }
        } else {
            // Without aim parameters the range and the bounds are 0: no spread to speak of.
            const float reach = maxRange > 0.0f ? targetDistance / maxRange : 0.0f;
            // Replaces the value computed above with one that grows with distance. With bounds 2
            // and 10, aimState 1.5 and a target at half the range it is 0.5 * 1.0 * 8 + 2 = 6.
            aimValue = reach * (aimState - 0.5f) * (MaxTarget - MinTarget) + MinTarget;
            // The goal is what is left below MaxTarget: 6 of 10 gives 0.4, and a value above
            // MaxTarget is clamped to 0. The test avoids a division by zero.
            const float goal = std::clamp(MaxTarget != 0.0f ? 1.0f - aimValue / MaxTarget : 1.0f, 0.0f, 1.0f);
            if (goal > lockValue)
                lockValue = std::min(lockValue + TargetSpeed * 0.75f * step, goal);
            else if (lockValue > goal)
                lockValue = std::max(lockValue - step * 4.0f, goal);
        }
    }

    // Set after the lock memory was written, so entries are stamped and aged with the time of the
    // previous frame.
    currentTime = time;
    // Two thresholds keep the flag from flickering: it is set below 5 and cleared above 20. In
    // between it stays as it was, so after a drop to 4 a stamina of 15 still counts as exhausted.
    if (stamina < 5)
        flags = static_cast<std::uint16_t>(flags | ExhaustedFlag);
    else if (stamina > 20)
        flags = static_cast<std::uint16_t>(flags & ~ExhaustedFlag);

    const float sinceReport = time - lastHealthReport;
    // A change is reported after 0.2 seconds at the earliest, and without one a report goes out
    // about every 5 seconds.
    if ((healthChanged && sinceReport > 0.2f) || sinceReport > 5.0f) {
        // Damage still waiting in the sums goes to the character system before the health values
        // are copied into the message.
        FlushDamageReport();
        if (charContext && charContext->isServer && charContext->sessionManager) {
            // Four bytes of head and five 16-bit values.
            BYTE bytes[14];
            baseplayercharsys_frame_Head(bytes, OwnerId(), baseplayercharsys_frame_HealthSubType);
            const std::int16_t values[5] = {healthHead, healthTorso, healthLegs, healthFull, healthFifth};
            for (std::size_t i = 0; i < 5; ++i) baseplayercharsys_frame_Put<std::int16_t>(bytes, 4 + i * 2, values[i]);
            // The station is the low 8 bits of the id, while the head carries the low 10 bits.
            const BYTE station = static_cast<BYTE>(OwnerId() & 0xFF);
            NETMESSAGE message{static_cast<std::int32_t>(sizeof bytes), bytes, station};
            charContext->sessionManager->SendToStation(station, &message, baseplayercharsys_frame_HealthSendByte, 0);
        }
        // The timer restarts on clients too, although they send nothing here.
        lastHealthReport = time;
        // Has to come after the flush, which sets the flag itself; cleared earlier, it would stay
        // set and cause a second report 0.2 seconds later.
        healthChanged = 0;
    }

    if (hitExperience > 0.01f) {
        // The clock runs while there is more than 0.01 to spread, and the spreading waits until it
        // has passed 5 seconds.
        hitExperienceSeconds += step;
        if (hitExperienceSeconds > 5.0f) SpreadHitExp();
    }

    reportTimer += step;
    // When the sums are too small the flush returns early and leaves reportPending set, so it is
    // tried again each frame until one of them is large enough.
    if (reportPending && reportTimer > 0.2f) FlushDamageReport();

    // Runs last and gets the limited step, not dt.
    if (charSystem) charSystem->Update(step);
}

// ---- damage and health

void BASEPLAYERCHARSYS::FlushDamageReport() {
    // Small amounts stay in the sums until together they are worth a report.
    if (!(std::fabs(reportSums[0]) > 1.0f || std::fabs(reportSums[1]) > 1.0f || std::fabs(reportSums[2]) > 1.0f))
        return;
    // Each sum is tested by itself and by size: 0.9 in all three keeps waiting, while -1.5 in one
    // of them sends all three.
    BYTE block[20] = {};
    for (std::size_t i = 0; i < 3; ++i) baseplayercharsys_frame_Put<float>(block, 4 + i * 4, reportSums[i]);
    std::memcpy(block + 16, reportBytes, 4);
    CharSystemMessage(147, sizeof block, block);
    // Makes Update send the new health soon instead of waiting for the 5-second report.
    healthChanged = 1;
    // Cleared after the copy into the block, so the next report starts from nothing and no amount
    // is counted twice.
    reportSums[0] = reportSums[1] = reportSums[2] = 0.0f;
    reportTimer = 0.0f;
    reportPending = 0;
}

void BASEPLAYERCHARSYS::ReportDamage(DAMAGEINFO* damage, BASEWORLDACTOR* applier, float factor, bool onlyKind3502) {
    if (!damage) return;
    // The effect count is limited to the size of the entry table, so a larger count in the damage
    // info does not lead past its end.
    const int count = std::min<int>(damage->EffectCount, DAMAGEINFO::MaxEntries);
    for (int i = 0; i < count; ++i) {
        const DamageEffect* entry = damage->GetEffect(i);
        // Written as a negated comparison so that a strength that is not a number is skipped as
        // well.
        if (!entry || entry->kind > 6 || !(entry->strength > 0.01f)) continue;
        // Despite the parameter's name, the number compared is dotId; kind has already been tested
        // above.
        if (onlyKind3502 && entry->dotId != 3502) continue;
        BYTE block[28] = {};
        baseplayercharsys_frame_Put<std::uint32_t>(block, 4, entry->dotId);
        // The factor can shrink an effect but not remove it: strength 5 with factor 0.001 would be
        // 0.005 and is sent as 0.01.
        baseplayercharsys_frame_Put<float>(block, 8, std::max(entry->strength * factor, 0.01f));
        baseplayercharsys_frame_Put<float>(block, 12, entry->duration);
        // Damage without an applier is sent with id 0.
        baseplayercharsys_frame_Put<std::uint32_t>(block, 16, applier ? applier->GetId() : 0);
        baseplayercharsys_frame_Put<std::uint16_t>(block, 20, damage->WeaponID);
        // The duration goes into the block twice, at 12 and here at 24.
        baseplayercharsys_frame_Put<float>(block, 24, entry->duration);
        CharSystemMessage(160, sizeof block, block);
    }
}

void BASEPLAYERCHARSYS::SetHealthFromServer(std::int16_t head, std::int16_t torso, std::int16_t legs,
                                            std::int16_t full, std::int16_t fifth) {
    // The server holds the authoritative values, so they are not overwritten there. Without a
    // context the values are taken.
    if (charContext && charContext->isServer) return;
    healthHead = head;
    healthTorso = torso;
    healthLegs = legs;
    healthFull = full;
    healthFifth = fifth;
    BYTE block[20];
    // Message 194 wants another order than the parameters: fifth and full first, then head, torso
    // and legs, as floats.
    const float values[5] = {static_cast<float>(fifth), static_cast<float>(full), static_cast<float>(head),
                             static_cast<float>(torso), static_cast<float>(legs)};
    std::memcpy(block, values, sizeof block);
    CharSystemMessage(194, sizeof block, block);
}

// ---- respawn stations

bool BASEPLAYERCHARSYS::AddRespawnStation(std::int32_t worldId, std::uint16_t stationId) {
    // Two pairs stand for "no station": -1 with 0xFFFF, and 0 with 0. World 0 with station 5 is a
    // real entry.
    const bool none = (worldId == -1 && stationId == 0xFFFF) || (worldId == 0 && stationId == 0);
    if (!none) {
        // A packed block of three 16-bit fields. The world id is cut to its low 16 bits, so 70000
        // would arrive as 4464.
        BYTE block[6];
        baseplayercharsys_frame_Put<std::uint16_t>(block, 0, 143);
        baseplayercharsys_frame_Put<std::uint16_t>(block, 2, stationId);
        baseplayercharsys_frame_Put<std::uint16_t>(block, 4, static_cast<std::uint16_t>(worldId));
        CharSystemMessage(143, sizeof block, block);
        LogLine("Respawn Station send");
        return true;
    }

    // No station given: send the player back to the world where it last respawned.
    if (!ownerPlayer) return false;
    // The four bytes are just room for an answer; the return value alone decides.
    BYTE ready[4] = {};
    if (!ownerPlayer->ProcessMessage(baseplayercharsys_frame_MsgRespawnReady, sizeof ready, ready)) return false;

    BYTE answer[16] = {};
    // The screen writes its answer through the pointer at 8, whose room is given at 16. The buffer
    // is a local, so the pointer holds for this call and no longer.
    BYTE request[24] = {};
    baseplayercharsys_frame_Put<std::uint32_t>(request, 0, 21);
    baseplayercharsys_frame_Put<BYTE*>(request, 8, answer);
    baseplayercharsys_frame_Put<std::uint32_t>(request, 16, sizeof answer);
    if (!ClientScreenMessage(baseplayercharsys_frame_ScreenRequest, sizeof request, request)) return false;
    // Without the lowest bit of byte 12 the player is not sent back.
    if (!(answer[12] & 1)) return false;

    std::int32_t currentWorld = 0;
    if (!ClientScreenMessage(baseplayercharsys_frame_ScreenWorldId, sizeof currentWorld, &currentWorld) ||
        currentWorld <= 0)
        return false;

    // The character system fills this local through the pointer in the action block. It starts at
    // -1, which differs from the current world, known to be positive by now.
    std::int32_t storedWorld = -1;
    BYTE action[24] = {};
    baseplayercharsys_frame_Put<std::uint16_t>(action, 0, 183);
    baseplayercharsys_frame_Put<std::uint16_t>(action, 2, 16);
    baseplayercharsys_frame_Put<std::int32_t*>(action, 8, &storedWorld);
    baseplayercharsys_frame_Put<std::uint32_t>(action, 16, sizeof storedWorld);
    if (!CharSystemMessage(183, sizeof action, action)) return false;

    // If the player is already in the stored world, no change is requested.
    if (storedWorld != currentWorld) {
        BYTE change[12];
        baseplayercharsys_frame_Put<std::uint32_t>(change, 0, 2);
        baseplayercharsys_frame_Put<std::uint32_t>(change, 4, OwnerId());
        baseplayercharsys_frame_Put<std::uint32_t>(change, 8, 2);
        ClientScreenMessage(baseplayercharsys_frame_ScreenWorldChange, sizeof change, change);
    }
    // True is kept for a station that was sent; the way back to a world returns false even when
    // the change was requested.
    return false;
}

void BASEPLAYERCHARSYS::MoveRespawnEntry(std::int16_t index, std::int32_t direction) {
    // The sign of the direction picks the message: negative 189, positive 190, zero 203. The
    // number is also repeated inside the block.
    const std::uint16_t id = direction < 0 ? 189 : (direction > 0 ? 190 : 203);
    BYTE block[4];
    baseplayercharsys_frame_Put<std::uint16_t>(block, 0, id);
    baseplayercharsys_frame_Put<std::int16_t>(block, 2, index);
    CharSystemMessage(id, sizeof block, block);
}

// ---- character lists

namespace {
// The request holds the list byte at 0 and the character at 4. Clearing the block first keeps byte
// 3 defined. The request must be non-null and at least eight bytes, which the callers can check
// only for null.
void baseplayercharsys_frame_ListBlock(BYTE out[8], std::uint16_t id, const void* request) {
    std::memset(out, 0, 8);
    baseplayercharsys_frame_Put<std::uint16_t>(out, 0, id);
    out[2] = baseplayercharsys_frame_Get<BYTE>(request, 0);
    std::memcpy(out + 4, static_cast<const BYTE*>(request) + 4, 4);
}
}  // namespace

void BASEPLAYERCHARSYS::AddCharToList(const void* block) {
    if (!block) return;
    const BYTE list = baseplayercharsys_frame_Get<BYTE>(block, 0);
    const std::int32_t character = baseplayercharsys_frame_Get<std::int32_t>(block, 4);
    // Negative numbers name no character and are dropped before the log line.
    if (character < 0) return;
    LogLine("Add Char %d to List %d", character, static_cast<int>(list));
    BYTE out[8];
    baseplayercharsys_frame_ListBlock(out, 150, block);
    CharSystemMessage(150, sizeof out, out);
}

void BASEPLAYERCHARSYS::RemoveCharFromList(const void* block) {
    if (!block) return;
    const BYTE list = baseplayercharsys_frame_Get<BYTE>(block, 0);
    const std::int32_t character = baseplayercharsys_frame_Get<std::int32_t>(block, 4);
    LogLine("Remove Char %d from List %d", character, static_cast<int>(list));
    BYTE out[8];
    baseplayercharsys_frame_ListBlock(out, 151, block);
    CharSystemMessage(151, sizeof out, out);
}

namespace {
// The screen's text message: the player, a mask bit for the list or group, the text.
// An index whose bit falls outside the mask word names no list; it is not sent.
bool baseplayercharsys_frame_TextBlock(BYTE out[24], std::uint32_t playerId, const void* request, std::int32_t base) {
    // List texts use base 16 and group texts base 24, so indices run to 15 and to 7. List index 3
    // sets bit 19, the mask 0x80000.
    const std::int32_t index = baseplayercharsys_frame_Get<std::int32_t>(request, 0);
    if (index < 0 || index + base > 31) {
        LogMessage("@WBASEPLAYERCHARSYS : list text for index %d refused", index);
        return false;
    }
    std::memset(out, 0, 24);
    baseplayercharsys_frame_Put<std::uint32_t>(out, 0, playerId);
    baseplayercharsys_frame_Put<std::uint32_t>(out, 4, 1u << (index + base));
    baseplayercharsys_frame_Put<std::int32_t>(out, 8, -1);
    // Copies the pointer to the text, not its characters, so the text must stay alive while the
    // screen handles the message.
    std::memcpy(out + 16, static_cast<const BYTE*>(request) + 8, 8);
    return true;
}
}  // namespace

void BASEPLAYERCHARSYS::SendListText(const void* block) {
    if (!block || !charContext || !charContext->isServer) return;
    // A request without a text is dropped before any block is built.
    if (!baseplayercharsys_frame_Get<const char*>(block, 8)) return;
    BYTE out[24];
    if (baseplayercharsys_frame_TextBlock(out, OwnerId(), block, 16))
        ClientScreenMessage(baseplayercharsys_frame_ScreenListText, sizeof out, out);
}

void BASEPLAYERCHARSYS::SendGroupText(const void* block) {
    if (!block || !charContext || !charContext->isServer) return;
    BYTE out[24];
    if (baseplayercharsys_frame_TextBlock(out, OwnerId(), block, 24))
        ClientScreenMessage(baseplayercharsys_frame_ScreenListText, sizeof out, out);
}

// ---- faction and using objects

void BASEPLAYERCHARSYS::SetFaction(BYTE newFaction, std::int32_t value) {
    // Stored before the character system is told, so a faction or relation asked while message 183
    // is handled already uses the new one.
    faction = newFaction;
    // The faction lies at 0 and the value at 4. The block travels by pointer and is valid during
    // the call.
    BYTE data[8] = {};
    data[0] = newFaction;
    baseplayercharsys_frame_Put<std::int32_t>(data, 4, value);
    BYTE action[24] = {};
    baseplayercharsys_frame_Put<std::uint16_t>(action, 0, 183);
    baseplayercharsys_frame_Put<std::uint16_t>(action, 2, 1);
    baseplayercharsys_frame_Put<BYTE*>(action, 8, data);
    baseplayercharsys_frame_Put<std::uint32_t>(action, 16, sizeof data);
    CharSystemMessage(183, sizeof action, action);
}

void BASEPLAYERCHARSYS::UseObject(float value, BASEWORLDACTOR* target, bool direct) {
    if (!ownerPlayer || !target) return;
    BYTE dead = 0;
    // A player that does not answer the question counts as alive.
    if (ownerPlayer->ProcessMessage(baseplayercharsys_frame_MsgDead, sizeof dead, &dead) && dead) return;
    // A pure client asks the server to carry out the use. A host that is client and server at once
    // goes on below, and direct skips the network altogether.
    if (charContext && charContext->isClient && !charContext->isServer && !direct) {
        GAMENETMGR* sender = charContext->sessionManager;
        if (!sender) return;
        BYTE bytes[8];
        baseplayercharsys_frame_Head(bytes, OwnerId(), baseplayercharsys_frame_UseSubType);
        // Just the target's id is sent; the value parameter does not reach the server this way.
        baseplayercharsys_frame_Put<std::uint32_t>(bytes, 4, target->GetId());
        NETMESSAGE message{static_cast<std::int32_t>(sizeof bytes), bytes, baseplayercharsys_frame_ServerStation};
        sender->SendToStation(baseplayercharsys_frame_ServerStation, &message, baseplayercharsys_frame_UseSendByte,
                              NETMSGFLAG_GUARANTEED);
        return;
    }
    BYTE block[16] = {};
    baseplayercharsys_frame_Put<float>(block, 0, value);
    // The cast comes before the pointer is stored as raw bytes, because the receiver reads it back
    // as a BASEWORLDACTOR pointer and a base class may lie at another address than the full
    // object.
    baseplayercharsys_frame_Put<BASEWORLDACTOR*>(block, 8, static_cast<BASEWORLDACTOR*>(ownerPlayer));
    target->ProcessMessage(baseplayercharsys_frame_MsgUse, sizeof block, block);
}

// ---- ray filter

std::int32_t IsOtherPlayer(HOSTCONTEXT*, BASEWORLDACTOR* candidate, const std::uint16_t* shooterId) {
    // The result is 1 for an actor the ray may hit and 0 for the shooter. Ids are compared by
    // their low 10 bits, so 0x405 and 0x005 count as the same player. A missing argument excludes
    // nobody.
    if (!candidate || !shooterId) return 1;
    return (candidate->GetId() & 0x3FF) == (*shooterId & 0x3FFu) ? 0 : 1;
}
