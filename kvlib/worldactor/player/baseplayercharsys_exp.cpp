// Aim parameters and target tracking, damage factors, hit experience and its sharing,
// reward money and the penalties of death.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/gameplaysettings.h"
#include "definitions/weapondefs.h"
#include "definitions/worlddefs.h"
#include "engine/Engine/vecmath.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldmgr.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "host/objectlog.h"
#include "platform/win32/kernel.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/player/baseplayercharsys.h"
#include "worldactor/vehicle/seatmessages.h"

namespace {

// Copies byte by byte because message blocks hold values at unaligned offsets, such as a 4-byte
// number at offset 2. The type T decides how many bytes are written, so callers name it explicitly
// where a bare literal would have the wrong width. The block must reach to at least the offset
// plus the size of T.
template <class T>
void baseplayercharsys_exp_Put(void* block, std::size_t at, T value) {
    std::memcpy(static_cast<std::uint8_t*>(block) + at, &value, sizeof value);
}

// Counterpart of the Put helper with the same rule on block length. T must match the width that
// was written at that offset, since nothing in the block records it.
template <class T>
T baseplayercharsys_exp_Get(const void* block, std::size_t at) {
    T value{};
    std::memcpy(&value, static_cast<const std::uint8_t*>(block) + at, sizeof value);
    return value;
}

// The aim block of messages 144 and 230 reaches up to the byte at 28.
constexpr std::int32_t baseplayercharsys_exp_AimBlockSize = 29;

// World-actor messages.
constexpr std::uint32_t baseplayercharsys_exp_MsgSizeFactor = 31;
constexpr std::uint32_t baseplayercharsys_exp_MsgRelay = 108;  // a block for the actor's character system
constexpr std::uint32_t baseplayercharsys_exp_MsgCharacterId = 147;
constexpr std::uint32_t baseplayercharsys_exp_MsgVehicle = 148;  // 8 bytes: the vehicle out
constexpr std::uint32_t baseplayercharsys_exp_MsgSeatOccupant = 226;
constexpr std::uint32_t baseplayercharsys_exp_MsgVehicleId = 224;  // 4 bytes: the vehicle's id out
constexpr std::uint32_t baseplayercharsys_exp_MsgLevel = 8025;
constexpr std::uint32_t baseplayercharsys_exp_MsgDriver = 8026;  // 8 bytes: the driver out

// Client-screen messages.
constexpr std::uint32_t baseplayercharsys_exp_ScreenActor = 6002;
constexpr std::uint32_t baseplayercharsys_exp_ScreenWorldId = 10105;

// Upper limit for the experience of a single receiver, not for the sum that is handed out.
constexpr float baseplayercharsys_exp_ShareCap = 500000.0f;
// Compared with the sum of the three axis distances, so it is tighter on diagonals: a member 1200
// away in X and 900 in Z counts as 2100 and is out of reach, although the straight line is 1500.
constexpr float baseplayercharsys_exp_TeamReach = 2000.0f;
constexpr std::uint32_t baseplayercharsys_exp_SpawnNewId = 1023;
constexpr std::uint32_t baseplayercharsys_exp_WorldItem = 37;
constexpr std::uint32_t baseplayercharsys_exp_WorldContainer = 45;
constexpr std::uint16_t baseplayercharsys_exp_BeltType = 98;
constexpr std::uint16_t baseplayercharsys_exp_MoneyItem = 1496;
constexpr std::uint16_t baseplayercharsys_exp_TrophyItem = 1495;

// The level answer of the player actor (sub-code 1 or 2 at 0, the level byte at 2). The
// actor takes the query at 8 bytes only.
BYTE baseplayercharsys_exp_AskLevel(BASEWORLDACTOR* actor, std::uint16_t kind, bool* answered = nullptr) {
    std::uint8_t block[8] = {};
    baseplayercharsys_exp_Put(block, 0, kind);
    const bool ok = actor && actor->ProcessMessage(baseplayercharsys_exp_MsgLevel, sizeof block, block);
    if (answered) *answered = ok;
    // A missing actor and a refused query both give level 0. A caller that must tell them from a
    // real level 0 passes the answered flag.
    return ok ? block[2] : 0;
}

// The vehicle an actor drives: it names one (224) and that one names the actor as its driver (8026).
BASEWORLDACTOR* baseplayercharsys_exp_DrivenVehicle(HOSTCONTEXT* context, BASEWORLDACTOR* actor) {
    if (!actor || !context || !context->worldManager) return nullptr;
    std::uint32_t vehicleId = 0;
    if (!actor->ProcessMessage(baseplayercharsys_exp_MsgVehicleId, sizeof vehicleId, &vehicleId)) return nullptr;
    BASEWORLDACTOR* vehicle = context->worldManager->GetActor(vehicleId);
    if (!vehicle) return nullptr;
    BASEWORLDACTOR* driver = nullptr;
    if (!vehicle->ProcessMessage(baseplayercharsys_exp_MsgDriver, sizeof driver, &driver)) return nullptr;
    // Both sides have to agree. If the vehicle names somebody else as its driver, the result is
    // null and the caller falls back on the actor's own position.
    return driver == actor ? vehicle : nullptr;
}

// Sum of the absolute axis differences, which needs no square root but is never shorter than the
// straight line.
float baseplayercharsys_exp_Reach(const kvVector3& a, const kvVector3& b) {
    return std::fabs(a.X - b.X) + std::fabs(a.Y - b.Y) + std::fabs(a.Z - b.Z);
}

// What the level of a team member may differ from the own level by.
std::int32_t baseplayercharsys_exp_LevelWindow(BYTE own, std::int32_t high, std::int32_t middle, std::int32_t low) {
    // An own level of 45 picks the middle value. The caller rejects a difference equal to the
    // window, so a window of 20 admits at most 19 levels.
    return own >= 60 ? high : own >= 30 ? middle : low;
}

// A share of x among the player and n others: an equal part plus 15 percent of the whole.
float baseplayercharsys_exp_Share(std::int32_t x, std::int32_t n) {
    // The division is done in integers before the 15 percent is added: x = 1000 with n = 2 gives
    // 333 + 150 = 483 for each of the three, which together is more than the 1000 earned. n must
    // not be negative, and a negative x ends as 0.
    const float share = std::max(0.0f, static_cast<float>(x / (n + 1)) + static_cast<float>(x) * 0.15f);
    return std::min(share, baseplayercharsys_exp_ShareCap);
}

// Converting a float that does not fit an int is undefined in C++, so the ends are clamped first.
// The literal 2147483647.0f rounds up to 2147483648, which is why the upper test uses
// greater-or-equal.
std::int32_t baseplayercharsys_exp_Int(float value) {
    // Only NaN differs from itself.
    if (!(value == value)) return 0;
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

}  // namespace

// ---- aim parameters and the target

void BASEPLAYERCHARSYS::SetAimParameters(const void* block, std::int32_t size) {
    // A null or short block leaves all parameters as they are, but the target is still dropped
    // below. A call without a block therefore works as a plain reset of the target.
    if (block && size >= baseplayercharsys_exp_AimBlockSize) {
        lockMode = baseplayercharsys_exp_Get<BYTE>(block, 4);
        spreadMode = baseplayercharsys_exp_Get<BYTE>(block, 5);
        MinTarget = baseplayercharsys_exp_Get<float>(block, 8);
        MaxTarget = baseplayercharsys_exp_Get<float>(block, 12);
        TargetSpeed = baseplayercharsys_exp_Get<float>(block, 16);
        maxRange = baseplayercharsys_exp_Get<float>(block, 20);
        shotImpulse = baseplayercharsys_exp_Get<float>(block, 24);
        aimByte = baseplayercharsys_exp_Get<BYTE>(block, 28);
        // The square is kept beside the range and must be renewed whenever maxRange changes;
        // DropOnDeath clears both together for the same reason.
        maxRangeSquared = maxRange * maxRange;
        if (objectLog)
            objectLog->Write(true, "Character System: MinTarget %0.3f, MaxTarget %0.3f, TargetSpeed %0.3f",
                             static_cast<double>(MinTarget), static_cast<double>(MaxTarget),
                             static_cast<double>(TargetSpeed));
    }
    targetId = charsys_share::NoTarget;
    aimState = 0.0f;
    targetDistance = 0.0f;
    targetDistanceSquared = 0.0f;
    // With spread on and lock off, lockValue is left alone here and in SetTarget, so it survives a
    // change of target. In the other modes it starts again from zero.
    if (!(spreadMode && !lockMode)) lockValue = 0.0f;
}

// Writes the same offsets that SetAimParameters reads, so a block filled here can be passed back
// to it. Bytes 0 to 3, 6 and 7 are not touched and keep what the caller put there.
void BASEPLAYERCHARSYS::GetAimParameters(void* block, std::int32_t size) const {
    if (!block || size < baseplayercharsys_exp_AimBlockSize) return;
    baseplayercharsys_exp_Put(block, 4, lockMode);
    baseplayercharsys_exp_Put(block, 5, spreadMode);
    baseplayercharsys_exp_Put(block, 8, MinTarget);
    baseplayercharsys_exp_Put(block, 12, MaxTarget);
    baseplayercharsys_exp_Put(block, 16, TargetSpeed);
    baseplayercharsys_exp_Put(block, 20, maxRange);
    baseplayercharsys_exp_Put(block, 24, shotImpulse);
    baseplayercharsys_exp_Put(block, 28, aimByte);
}

// Takes a new target or refreshes the current one. The lock is only recalculated when the id
// changes, while distance, size and height are renewed on every successful call, so it can be
// called repeatedly on one target without losing the lock.
void BASEPLAYERCHARSYS::SetTarget(BASEWORLDACTOR* target, const kvVector3& eye, const kvVector3& aimPoint) {
    const bool spreadOnly = spreadMode && !lockMode;
    float sizeFactor = 0.0f;
    std::uint8_t answer[8] = {};
    // An actor that does not answer the size query cannot be a target and is handled like no
    // target at all.
    if (!target || !target->ProcessMessage(baseplayercharsys_exp_MsgSizeFactor, sizeof answer, answer)) {
        targetId = charsys_share::NoTarget;
        targetDistance = 0.0f;
        targetDistanceSquared = 0.0f;
        if (!spreadOnly) lockValue = 0.0f;
        return;
    }
    sizeFactor = baseplayercharsys_exp_Get<float>(answer, 0);
    const std::uint32_t id = target->GetId();
    if (id != targetId) {
        if (!spreadOnly) {
            float lock = 0.0f;
            // Looks for a lock remembered from an earlier aim at the same actor, so that switching
            // away briefly does not cost all of it. Only the first entry with this id is
            // considered.
            for (std::int32_t i = 0; i < charsys_share::LockMemorySize; ++i) {
                if (lockMemoryIds[i] != id) continue;
                const float age = currentTime - lockMemoryTimes[i];
                if (age < charsys_share::LockMemoryAge) {
                    // The remembered lock fades with age: a value of 80 at age 2 gives 80 / (2 *
                    // 0.5 + 1) = 40, and at age 0 it comes back whole.
                    lock = lockMemoryValues[i] / (age * 0.5f + 1.0f);
                } else {
                    // Clearing the id retires the outdated entry, and the lock stays at 0.
                    lockMemoryIds[i] = 0;
                }
                break;
            }
            lockValue = lock;
            // Both values start equal, so the switch of target does not itself appear as a change
            // of the lock.
            previousLockValue = lock;
        }
    }
    // Held in range on every call: the relative distance divides by it.
    if (!(sizeFactor >= 20.0f)) sizeFactor = 20.0f;
    // The negated comparison above also turns a NaN answer into 20, which a plain less-than test
    // would let through.
    if (sizeFactor > 300.0f) sizeFactor = 300.0f;
    targetSizeFactor = sizeFactor;

    targetId = id;
    targetIdCopy = id;
    const kvVector3 toAim{aimPoint.X - eye.X, aimPoint.Y - eye.Y, aimPoint.Z - eye.Z};
    targetDistance = kvVector3_Length(&toAim);
    targetDistanceSquared = kvVector3_LengthSquared(&toAim);
    // A size factor of 100 is neutral. At distance 500 with a range of 1000, a factor of 200 gives
    // 0.5 / 2 = 0.25, so a large target counts as nearer and a small one as farther away.
    relativeDistance = (targetDistance / maxRange) / (sizeFactor / 100.0f);

    // Height of the aim point over the target's position in steps of 3 units, squeezed into a
    // byte. A point 60 units above gives 20, one below the position gives 0, and everything from
    // 765 units up gives 255.
    const float above = std::max(0.0f, aimPoint.Y - target->GetPosition().Y) / 3.0f;
    heightBand = static_cast<BYTE>(std::min(above, 255.0f));
    targetSetTime = currentTime;
    lockAtTargetSet = lockValue;
}

// ---- damage factors

float BASEPLAYERCHARSYS::GetPsiDamageFactor() {
    // Without a character system the skill counts as 0 and the factor becomes 1.0, the full
    // damage.
    const float skill = charSystem ? charSystem->CalcSkillFactor(47, nullptr, 75.0f) : 0.0f;
    // A skill factor of 0.5 gives 0.85. The floor of 0.7 is reached at a skill factor of 1, and
    // more skill brings nothing further.
    return std::max(0.7f, 1.0f - skill * 0.3f);
}

float BASEPLAYERCHARSYS::GetSkillResistFactor(std::uint16_t damageType) {
    float f = 1.0f;
    // Damage types 0 to 6 map to skill actions 40 to 46. Render mode 3 replaces the actions for
    // types 4 and 5 by 48 and 49 and uses the lower base of 60. In each case the skill result is
    // multiplied by the profession factor of the original damage type.
    if (damageType <= 6) {
        std::int32_t action = 40 + damageType;
        float base = 75.0f;
        if (charContext && charContext->renderMode == 3 && (damageType == 4 || damageType == 5)) {
            action = damageType == 4 ? 48 : 49;
            base = 60.0f;
        }
        f = charSystem
                ? charSystem->CalcSkillFactor(action, nullptr, base) * charSystem->GetProfessionFactor(damageType)
                : 0.0f;
    } else if (damageType == 9) {
        // Type 9 is not resisted and passes with factor 1.0 under either formula. The remaining
        // types above 6 keep f at 1, which gives 0 under the first formula and 0.48 under the
        // second.
        f = 0.0f;
    }
    const float setting = GPS::Entry311.Get(0.0f);
    // The setting is a float used as a switch, so it is compared with a small tolerance. When it
    // is on, resistance counts in full; when it is off, only 52 percent of it counts and at least
    // 30 percent of the damage remains.
    if (std::fabs(setting - 1.0f) < 0.001f) return 1.0f - f;
    return std::max(0.3f, 1.0f - f * 0.52f);
}

// ---- hit experience

void BASEPLAYERCHARSYS::AddHitExperience(std::uint16_t weaponId, std::uint16_t targetLevel, float damage) {
    // Starts from the current type, so repeated hits with the same weapon skip the definition
    // lookup and reuse baseExperience.
    std::uint16_t type = weaponType;
    if (weaponId != lastWeaponId) {
        const Def::Weapon* weapon = FindWeaponDef(weaponId);
        type = weapon ? static_cast<std::uint16_t>(weapon->Type) : 0;
        // With settings of 2 for Entry7 and 10 for Entry6, a weapon of level 50 gives (50 * 2 +
        // 10) * 0.1 = 11 per point of damage. An unknown weapon gives type 0 and base 0, so its
        // hits add nothing.
        baseExperience =
            weapon ? (static_cast<float>(weapon->Level) * GPS::Entry7.Get(0.0f) + GPS::Entry6.Get(0.0f)) * 0.1f : 0.0f;
        lastWeaponId = weaponId;
    }
    // What was earned with the old weapon goes to its skill.
    if (type != weaponType && hitExperience > 0.0f) SpreadHitExp();
    // Assigned only after the spreading, because SpreadHitExp books the sum under weaponType. The
    // other order would credit the old experience to the new weapon's type.
    weaponType = type;

    // Written as a negation so that NaN is dropped as well and cannot poison the running sum. The
    // weapon change above has already taken effect, even for a hit without damage.
    if (!(damage >= 0.01f)) return;
    // The factor is kept until a target of another level is hit. For an own level of 60, a target
    // of 54 gives 1 - 6 / 15 = 0.6, one of 45 falls to the floor of 0.2, an equal one gives 1.0,
    // and one of 64 reaches the cap of 1.2. Levels above 32000 earn nothing.
    if (targetLevel != lastTargetLevel) {
        const float own = ownLevel;
        const float level = targetLevel;
        if (targetLevel > 32000)
            levelFactor = 0.0f;
        else if (level < own)
            levelFactor = std::max(0.2f, 1.0f - (own - level) / 15.0f);
        else
            levelFactor = std::min(1.2f, (level - own) / 20.0f + 1.0f);
        lastTargetLevel = targetLevel;
    }
    hitExperience += levelFactor * baseExperience * damage;
}

// Returns the other occupants that have an actor here, while counted also includes those whose
// actor was not found. The two can differ: the callers divide by counted but can only send to the
// returned actors.
std::vector<BASEWORLDACTOR*> BASEPLAYERCHARSYS::VehicleOccupants(std::int32_t* counted) {
    std::vector<BASEWORLDACTOR*> found;
    *counted = 0;
    if (!seated || !ownerPlayer) return found;
    BASEWORLDACTOR* vehicle = nullptr;
    if (!ownerPlayer->ProcessMessage(baseplayercharsys_exp_MsgVehicle, sizeof vehicle, &vehicle) || !vehicle)
        return found;
    SEATCOUNTRECORD count;
    if (!vehicle->ProcessMessage(WAMSG_SEATCOUNT, sizeof count, &count)) return found;
    const std::uint32_t self = OwnerId();
    for (std::uint32_t seat = 0; seat < count.count; ++seat) {
        std::uint8_t block[20] = {};
        // The seat number goes in at byte 0. The answer holds the occupant's id at 4 and, at 16, a
        // byte that must be nonzero for the seat to count.
        block[0] = static_cast<std::uint8_t>(seat);
        if (!vehicle->ProcessMessage(baseplayercharsys_exp_MsgSeatOccupant, sizeof block, block)) continue;
        const auto occupant = baseplayercharsys_exp_Get<std::uint32_t>(block, 4);
        if (!block[16] || occupant == self) continue;
        ++*counted;
        BASEWORLDACTOR* actor =
            charContext && charContext->worldManager ? charContext->worldManager->GetActor(occupant) : nullptr;
        if (actor) found.push_back(actor);
    }
    return found;
}

// Collects the team members who take part in a share: they must have an actor, be near enough and
// answer with a level close to the own one. The three arguments are the level windows for an own
// level of 60 and up, 30 to 59, and below 30.
std::vector<BASEWORLDACTOR*> BASEPLAYERCHARSYS::TeamMembersInReach(std::int32_t high, std::int32_t middle,
                                                                   std::int32_t low) {
    std::vector<BASEWORLDACTOR*> members;
    if (!teamCount || !teamIds || !ownerPlayer) return members;
    // The setting picks which of the two levels is compared. The own level and those of the
    // members are asked with the same kind, so like is compared with like.
    const std::uint16_t kind = GPS::Entry331.Get(0.0f) != 0.0f ? 1 : 2;
    // Asked through the share's own slot, which the controller passes on to the player actor.
    std::uint8_t ask[8] = {};
    baseplayercharsys_exp_Put(ask, 0, kind);
    // An unanswered query counts as level 0, which selects the low window.
    const BYTE own = Receive(static_cast<std::int32_t>(baseplayercharsys_exp_MsgLevel), sizeof ask, ask) ? ask[2] : 0;
    const std::int32_t window = baseplayercharsys_exp_LevelWindow(own, high, middle, low);

    kvVector3 reference = ownerPlayer->GetPosition();
    if (BASEWORLDACTOR* vehicle = baseplayercharsys_exp_DrivenVehicle(charContext, ownerPlayer))
        reference = vehicle->GetPosition();
    for (BYTE i = 0; i < teamCount; ++i) {
        std::uint8_t block[16] = {};
        // The member's id goes in at 0 and the actor pointer comes back at 8. It stays null from
        // the initialisation if nothing is filled in, and the member is then skipped.
        baseplayercharsys_exp_Put(block, 0, teamIds[i]);
        ClientScreenMessage(baseplayercharsys_exp_ScreenActor, sizeof block, block);
        auto* member = baseplayercharsys_exp_Get<BASEWORLDACTOR*>(block, 8);
        if (!member) continue;
        bool near = baseplayercharsys_exp_Reach(member->GetPosition(), reference) <= baseplayercharsys_exp_TeamReach;
        // A member out of reach gets a second chance with the position of the vehicle he drives,
        // just as the reference point above is taken from the player's own vehicle.
        if (!near) {
            BASEWORLDACTOR* vehicle = baseplayercharsys_exp_DrivenVehicle(charContext, member);
            near = vehicle &&
                   baseplayercharsys_exp_Reach(vehicle->GetPosition(), reference) <= baseplayercharsys_exp_TeamReach;
        }
        if (!near) continue;
        bool answered = false;
        const BYTE level = baseplayercharsys_exp_AskLevel(member, kind, &answered);
        // With an own level of 45 and a window of 20, levels 26 to 64 are accepted. A member who
        // does not answer is left out instead of being taken for level 0.
        if (!answered || std::abs(static_cast<std::int32_t>(level) - own) >= window) continue;
        members.push_back(member);
    }
    return members;
}

// Settles the collected hit experience: it is shared with the vehicle's occupants or otherwise
// with the team, the own part is booked under weaponType, and the counters are cleared. The return
// value is 0 on every path.
std::int32_t BASEPLAYERCHARSYS::SpreadHitExp() {
    // The fraction is cut off here and not carried over, since the sum is set to zero at the end.
    std::int32_t x = baseplayercharsys_exp_Int(hitExperience);
    bool sharedInVehicle = false;

    std::int32_t others = 0;
    const std::vector<BASEWORLDACTOR*> occupants = VehicleOccupants(&others);
    // Other occupants take precedence over the team. Even if none of them has an actor to send to,
    // the sum is divided by their count and the team gets nothing.
    if (others >= 1) {
        const float share = baseplayercharsys_exp_Share(x, others);
        std::uint8_t relay[16] = {};
        baseplayercharsys_exp_Put<std::uint16_t>(relay, 0, 10);
        baseplayercharsys_exp_Put<std::uint32_t>(relay, 4, 56);
        baseplayercharsys_exp_Put(relay, 12, share);
        for (BASEWORLDACTOR* occupant : occupants) {
            // Each receiver gets a fresh copy, because ProcessMessage is handed a writable block
            // and could change it for the next one.
            std::uint8_t copy[16];
            std::memcpy(copy, relay, sizeof copy);
            occupant->ProcessMessage(baseplayercharsys_exp_MsgRelay, sizeof copy, copy);
        }
        char line[96];
        std::snprintf(line, sizeof line, "BASEPLAYERCHARSYS::SpreadHitExp() - Vehicle - XP %i\n",
                      baseplayercharsys_exp_Int(share));
        for (std::int32_t i = 0; i < others; ++i) OutputDebugStringA(line);
        // From here x is the player's own part, cut to a whole number, while the occupants were
        // sent the share with its fraction.
        x = baseplayercharsys_exp_Int(share);
        sharedInVehicle = true;
    }

    if (!sharedInVehicle) {
        const std::vector<BASEWORLDACTOR*> members = TeamMembersInReach(35, 20, 10);
        if (!members.empty()) {
            // With x = 900 and two members, each of the three receives 300 + 135 = 435.
            const float share = baseplayercharsys_exp_Share(x, static_cast<std::int32_t>(members.size()));
            for (BASEWORLDACTOR* member : members) {
                std::uint8_t relay[16] = {};
                baseplayercharsys_exp_Put<std::uint16_t>(relay, 0, 10);
                baseplayercharsys_exp_Put<std::uint32_t>(relay, 4, 56);
                baseplayercharsys_exp_Put(relay, 12, share);
                member->ProcessMessage(baseplayercharsys_exp_MsgRelay, sizeof relay, relay);
            }
            x = baseplayercharsys_exp_Int(share);
        }
    }

    // The own part goes straight to the own character system with the same sub-code 10 that the
    // others receive through the relay message. It is sent even when x is 0.
    std::uint8_t book[16] = {};
    baseplayercharsys_exp_Put<std::uint32_t>(book, 4, 1);
    baseplayercharsys_exp_Put<std::uint32_t>(book, 8, weaponType);
    baseplayercharsys_exp_Put(book, 12, static_cast<float>(x));
    CharSystemMessage(10, sizeof book, book);
    hitExperience = 0.0f;
    hitExperienceSeconds = 0.0f;
    return 0;
}

// ---- money

std::int32_t BASEPLAYERCHARSYS::AddRewardMoney(float amount, BYTE sourceLevel, BYTE playerLevel, std::int32_t reason) {
    // A source below the player's level pays less: level 10 against 20 gives 1 - 10 / 25 = 0.6. A
    // difference of exactly 25 gives 0 and still runs on, and from 26 the method returns at once.
    // A source of equal or higher level pays in full.
    float d = 1.0f;
    if (sourceLevel < playerLevel) {
        d = 1.0f - static_cast<float>(playerLevel - sourceLevel) / 25.0f;
        if (d < 0.0f) return 0;
    }
    // With a money malus of 0.1, a level factor of 0.6 and an amount of 1000, this is 0.9 * 0.6 *
    // 1000 = 540.
    std::int32_t money =
        baseplayercharsys_exp_Int((1.0f - CalcMoneyMalus(static_cast<float>(playerLevel), malus != 0)) * d * amount);

    // Captures money by reference, so the block carries the value at the time of sending. The
    // divisions below must therefore come before sendOwn and sendShare.
    auto block = [&](std::uint8_t(&out)[40]) {
        std::memset(out, 0, sizeof out);
        baseplayercharsys_exp_Put<std::uint16_t>(out, 0, 126);
        baseplayercharsys_exp_Put(out, 4, money);
        baseplayercharsys_exp_Put<std::uint32_t>(out, 16, 24);
        baseplayercharsys_exp_Put(out, 28, reason);
    };
    auto sendOwn = [&] {
        std::uint8_t out[40];
        block(out);
        CharSystemMessage(126, sizeof out, out);
    };
    auto sendShare = [&](BASEWORLDACTOR* to) {
        std::uint8_t out[40];
        block(out);
        to->ProcessMessage(baseplayercharsys_exp_MsgRelay, sizeof out, out);
    };

    std::int32_t others = 0;
    const std::vector<BASEWORLDACTOR*> occupants = VehicleOccupants(&others);
    if (others >= 1) {
        // Unlike experience, money is split without a bonus, and the remainder is lost: 100 with
        // two others gives 33 each. Occupants without an actor still count in the divisor.
        money /= others + 1;
        if (money > 0) {
            sendOwn();
            for (BASEWORLDACTOR* occupant : occupants) sendShare(occupant);
            char line[96];
            std::snprintf(line, sizeof line, "BASEPLAYERCHARSYS::AddRewardMoney() - Vehicle - Money %i\n", money);
            OutputDebugStringA(line);
        }
        return money;
    }

    // A player in a team is handled completely here. With no member in reach he keeps the whole
    // amount, and an amount of 0 or less sends no message.
    if (teamCount && teamIds) {
        const std::vector<BASEWORLDACTOR*> members = TeamMembersInReach(
            baseplayercharsys_exp_Int(GPS::Entry337.Get(35.0f)), baseplayercharsys_exp_Int(GPS::Entry338.Get(20.0f)),
            baseplayercharsys_exp_Int(GPS::Entry339.Get(10.0f)));
        if (!members.empty()) money /= static_cast<std::int32_t>(members.size()) + 1;
        if (money > 0) {
            sendOwn();
            for (BASEWORLDACTOR* member : members) sendShare(member);
        }
        return money;
    }

    // Alone, the amount is sent without a test, so a message with 0 is possible here, unlike in
    // the two branches above.
    sendOwn();
    return money;
}

// Takes money on the server outside render mode 2, and sends the closing message 142 in every
// case, also on a client or without a context.
void BASEPLAYERCHARSYS::OnDeathMoneyLoss() {
    if (charContext && charContext->isServer && charContext->renderMode != 2) {
        CharSystemMessage(191, 0, nullptr);
        std::uint8_t read[8] = {};
        baseplayercharsys_exp_Put<std::uint16_t>(read, 0, 125);
        const std::int32_t money =
            CharSystemMessage(125, sizeof read, read) ? baseplayercharsys_exp_Get<std::int32_t>(read, 4) : 0;
        const std::int32_t level = baseplayercharsys_exp_AskLevel(ownerPlayer, 1);
        // The loss is 100 per level but never more than the player has, and it is negative because
        // message 126 adds the amount. At level 30, 5000 in hand loses 3000 and 1200 loses all
        // 1200. An unanswered level counts as 0 and costs nothing.
        const std::int32_t loss = money > 0 ? -std::min(money, level * 100) : 0;
        if (loss != 0) {
            std::uint8_t change[40] = {};
            baseplayercharsys_exp_Put<std::uint16_t>(change, 0, 126);
            baseplayercharsys_exp_Put(change, 4, loss);
            baseplayercharsys_exp_Put<std::uint32_t>(change, 16, 23);
            CharSystemMessage(126, sizeof change, change);
        }
    }
    std::uint8_t done[4] = {};
    baseplayercharsys_exp_Put<std::uint16_t>(done, 0, 142);
    done[2] = 1;
    CharSystemMessage(142, sizeof done, done);
}

// ---- drop on death

bool BASEPLAYERCHARSYS::SpawnWorldItem(CS_BASEITEMDATA* item, const kvVector3& position) {
    // Takes over the item in every case: on success the world actor has it, on failure it is
    // deleted here. A caller must not use the pointer afterwards, whatever the result.
    if (!item) return false;
    // Drawn one after another: the order of the three draws is part of the throw.
    const float vx = static_cast<float>(std::rand() % 200 - 100);
    // Always upward, from 100 to 199, while the two sideways speeds lie between -100 and 99.
    const float vy = static_cast<float>(std::rand() % 100 + 100);
    const float vz = static_cast<float>(std::rand() % 200 - 100);
    BYTE record[32] = {};
    const float values[6] = {position.X, position.Y + 1.0f, position.Z, vx, vy, vz};
    std::memcpy(record, values, sizeof values);
    // The record carries the pointer itself, not the item's contents, so the item has to outlive
    // this call when the spawn succeeds.
    baseplayercharsys_exp_Put(record, 24, item);
    WORLDMGR* world = charContext ? charContext->worldManager : nullptr;
    if (world &&
        world->SpawnWorldActor(baseplayercharsys_exp_WorldItem, OwnerId() & 1023, baseplayercharsys_exp_SpawnNewId,
                               charContext->time / 1000.0f, sizeof record, record, 0))
        return true;
    // Not taken: nothing else holds the item any more.
    LogMessage("BASEPLAYERCHARSYS : dropped item %u could not be placed in the world", item->GetType());
    // The type is logged before this line because the item must not be read once it is deleted.
    DeleteItemData(item);
    return false;
}

std::int32_t BASEPLAYERCHARSYS::AskCharacterId() {
    std::int32_t id = 0;
    // Resets the id on a refusal, in case the handler wrote something before it failed. Without an
    // owner the result is 0 too.
    if (ownerPlayer && !ownerPlayer->ProcessMessage(baseplayercharsys_exp_MsgCharacterId, sizeof id, &id)) id = 0;
    return id;
}

// Clears the aim state, then drops belongings according to a setting and adds a trophy for the
// killer. Render mode 2 skips all drops, but the aim reset and the final message 161 happen in
// every case.
void BASEPLAYERCHARSYS::DropOnDeath(const kvVector3& position, std::int32_t killerId) {
    aimByte = 0;
    lockMode = 0;
    spreadMode = 0;
    aimValue = 0.0f;
    aimState = 0.0f;
    maxRange = 0.0f;
    maxRangeSquared = 0.0f;
    const std::int32_t worldKind = charContext ? charContext->renderMode : 0;
    // True for everything but a pure client, and false without a context, so the checks that build
    // on it may use charContext directly.
    const bool authority = charContext && (!charContext->isClient || charContext->isServer);

    if (worldKind != 2) {
        const std::int32_t mode = baseplayercharsys_exp_Int(GPS::Entry8.Get(0.0f));
        // The number of items to drop, adjusted below. Only mode 0 uses it; modes 1 and 2 drop one
        // item whatever n says.
        std::int32_t n = baseplayercharsys_exp_Int(GPS::Entry26.Get(1.0f));
        const float e = GPS::Entry35.Get(1.0f);
        const bool zoneRuleOff = std::fabs(GPS::Entry25.Get(0.0f) - 1.0f) < 0.001f;
        std::int32_t lockPercent = 68;

        // A player with a malus loses no items in any of the modes. The trophy further down does
        // not depend on this.
        if (!malus) {
            std::uint8_t ask[12] = {};
            baseplayercharsys_exp_Put<std::uint16_t>(ask, 0, 100);
            baseplayercharsys_exp_Put<std::int32_t>(ask, 4, 0);
            const std::int32_t value =
                CharSystemMessage(100, sizeof ask, ask) ? baseplayercharsys_exp_Get<std::int16_t>(ask, 8) : 0;
            if (value < -32) {
                // Low values drop more and are locked less. A value of -64 adds (64 - 32) * 0.0625
                // = 2, plus 5, so n = 1 becomes 8 and the lock falls from 68 to 12. The addition
                // ends at 10 from a value of -112 down, and the lock is 0 from -76 down.
                n += std::min(static_cast<std::int32_t>(static_cast<float>(-value - 32) * 0.0625f), 5) + 5;
                lockPercent = std::max(value + 76, 0);
            } else if (value > 16) {
                // High values raise the lock by 1 for every 4 points: 48 gives 68 + 32 / 4 = 76,
                // and the cap of 90 is reached at 104.
                lockPercent = std::min(68 + (value - 16) / 4, 90);
            }

            if (!zoneRuleOff) {
                std::int32_t worldId = 0;
                ClientScreenMessage(baseplayercharsys_exp_ScreenWorldId, sizeof worldId, &worldId);
                // Folds this range of world ids onto the one 2000 lower before the lookups, so
                // 4100 is looked up as 2100.
                if (worldId >= 4001 && worldId <= 5999) worldId -= 2000;
                if (FindOutpostDef(worldId)) n -= 1;
                if (worldKind == 0) {
                    const Def::WorldInfo* info = FindWorldInfoDef(worldId);
                    if (info && static_cast<std::int32_t>(info->Type) == 5) n = 0;
                }
            }

            // Mode 1 drops one randomly chosen item from slots 0 to 9. The filled slots are
            // collected first, so that the draw cannot hit an empty one.
            if (mode == 1) {
                std::int32_t filled[10];
                std::int32_t count = 0;
                for (std::int32_t slot = 0; slot < 10; ++slot) {
                    std::uint8_t query[24] = {};
                    baseplayercharsys_exp_Put<std::uint16_t>(query, 0, 20);
                    query[4] = static_cast<std::uint8_t>(slot);
                    if (CharSystemMessage(20, sizeof query, query) &&
                        baseplayercharsys_exp_Get<CS_BASEITEMDATA*>(query, 8))
                        filled[count++] = slot;
                }
                // The count must be above 0 before the draw, since a remainder by zero is
                // undefined.
                if (count > 0 && worldKind != 3) {
                    const std::int32_t slot = filled[std::rand() % count];
                    std::uint8_t take[24] = {};
                    baseplayercharsys_exp_Put<std::uint16_t>(take, 0, 129);
                    take[2] = static_cast<std::uint8_t>(slot);
                    // Message 129 hands out the item pointer at 8, and SpawnWorldItem takes it
                    // over from there, including its deletion if it cannot be placed.
                    if (CharSystemMessage(129, sizeof take, take))
                        SpawnWorldItem(baseplayercharsys_exp_Get<CS_BASEITEMDATA*>(take, 8), position);
                }
            } else if (mode == 2) {
                CharSystemMessage(182, 0, nullptr);
                std::uint8_t read[8] = {};
                baseplayercharsys_exp_Put<std::uint16_t>(read, 0, 125);
                const std::int32_t money =
                    CharSystemMessage(125, sizeof read, read) ? baseplayercharsys_exp_Get<std::int32_t>(read, 4) : 0;
                // With at least 2 in hand, half is never zero. The division rounds down in the
                // victim's favour: of 101, 50 are dropped and 51 stay.
                if (money > 1) {
                    std::uint8_t change[8] = {};
                    baseplayercharsys_exp_Put<std::uint16_t>(change, 0, 126);
                    baseplayercharsys_exp_Put<std::int32_t>(change, 4, -(money / 2));
                    // The money is taken off first, and the item is only created if that
                    // succeeded, so a refused change cannot put the same money into the world a
                    // second time.
                    if (CharSystemMessage(126, sizeof change, change)) {
                        CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateNewItem(
                            charContext, baseplayercharsys_exp_MoneyItem, 0.0f, 255.0f, 0);
                        if (item) {
                            // Ten packed bytes: a 2-byte word, the amount at 2 and the character
                            // id at 6. The amount must be the same half that was deducted above.
                            std::uint8_t property[10];
                            baseplayercharsys_exp_Put<std::uint16_t>(property, 0, 0x0A06);
                            baseplayercharsys_exp_Put<std::int32_t>(property, 2, money / 2);
                            baseplayercharsys_exp_Put<std::int32_t>(property, 6, AskCharacterId());
                            item->SetSpecial(6, property);
                            SpawnWorldItem(item, position);
                        }
                    }
                }
            } else if (mode == 0 && n > 0 && worldKind != 3) {
                // Mode 0 gathers the dropped items in one belt, created only with authority.
                // Message 146 is sent either way, with a null belt on a pure client.
                CS_BASEITEMDATA* belt = authority ? CS_BASEITEMDATA::CreateNewItem(
                                                        charContext, baseplayercharsys_exp_BeltType, 0.0f, 0.0f, 0)
                                                  : nullptr;
                std::uint8_t fill[24] = {};
                baseplayercharsys_exp_Put<std::uint16_t>(fill, 0, 146);
                baseplayercharsys_exp_Put(fill, 8, belt);
                baseplayercharsys_exp_Put<std::int32_t>(fill, 16, n);
                baseplayercharsys_exp_Put<std::uint16_t>(fill, 20, 4);
                CharSystemMessage(146, sizeof fill, fill);
                // An empty belt is not placed in the world and is released below.
                if (belt && belt->GetContentCount() > 0) {
                    const float vx = static_cast<float>(std::rand() % 64 - 32);
                    const float vz = static_cast<float>(std::rand() % 64 - 32);
                    // The lock percentage is scaled by the setting in Entry35, so 68 with a factor
                    // of 1 stays 68. Byte 44 of the record tells whether the result is above 0,
                    // and byte 45 holds the value itself.
                    const std::int32_t loot = baseplayercharsys_exp_Int(static_cast<float>(lockPercent) * e);
                    BYTE record[48] = {};
                    const float values[6] = {position.X, position.Y + 10.0f, position.Z, vx, 200.0f, vz};
                    std::memcpy(record, values, sizeof values);
                    baseplayercharsys_exp_Put(record, 24, belt);
                    baseplayercharsys_exp_Put<std::uint32_t>(record, 40, OwnerId());
                    record[44] = loot > 0 ? 1 : 0;
                    record[45] = static_cast<BYTE>(loot);
                    baseplayercharsys_exp_Put<std::uint16_t>(record, 46, 30);
                    WORLDMGR* world = charContext ? charContext->worldManager : nullptr;
                    if (world && world->SpawnWorldActor(baseplayercharsys_exp_WorldContainer, OwnerId() & 1023,
                                                        baseplayercharsys_exp_SpawnNewId, charContext->time / 1000.0f,
                                                        sizeof record, record, 0)) {
                        belt = nullptr;  // the container holds it now
                    } else {
                        LogMessage("BASEPLAYERCHARSYS : the death belt could not be placed in the world");
                    }
                }
                // Reached with the belt still set if it stayed empty or the world refused it.
                // After a successful spawn the pointer was cleared above, which keeps the
                // container's belt from being deleted here.
                DeleteItemData(belt);
            }
        }

        // The trophy of a kill by a human player.
        BASEWORLDACTOR* killer = authority && charContext->worldManager
                                     ? charContext->worldManager->GetActor(static_cast<std::uint32_t>(killerId))
                                     : nullptr;
        // The killer must exist and have type bit 0x40 set. Being outside the block on malus, the
        // trophy is created even when nothing else was dropped.
        if (killer && (killer->GetTypeMask() & 0x40)) {
            if (CS_BASEITEMDATA* item =
                    CS_BASEITEMDATA::CreateNewItem(charContext, baseplayercharsys_exp_TrophyItem, 0.0f, 0.0f, 0)) {
                // Nine packed bytes: a 2-byte word, the victim's character id at 2, then faction
                // and the two level answers, kind 2 before kind 1. An unanswered level is stored
                // as 0.
                std::uint8_t property[9];
                baseplayercharsys_exp_Put<std::uint16_t>(property, 0, 0x090B);
                baseplayercharsys_exp_Put<std::int32_t>(property, 2, AskCharacterId());
                property[6] = faction;
                property[7] = baseplayercharsys_exp_AskLevel(ownerPlayer, 2);
                property[8] = baseplayercharsys_exp_AskLevel(ownerPlayer, 1);
                item->SetSpecial(11, property);
                SpawnWorldItem(item, position);
            }
        }
    }
    // Sent last on every path, after the drops have been taken out of the character system.
    CharSystemMessage(161, 0, nullptr);
}
