/*
 * Turns trigger pulls into shot actors in the world. A SetActionMods message stores the modifiers
 * and derives damage, timing and range from the stats row; those values stay in the weapon and go
 * into every later shot, while the aiming values go to the owner. In each frame the Update of a
 * family decides how many shots are due and rolls for a hit, then PrepareShot and Fire build the
 * shot and spawn it. The families differ in how a pending trigger is spread over time: one shot,
 * one shot with several rolls, a queued burst or a timed stream.
 */
#include "worldactor/weapon/pointweapon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldmgr.h"
#include "host/basefunc.h"
#include "host/hostcontext.h"
#include "worldactor/player/baseplayer.h"

namespace {

constexpr std::uint32_t pointweapon_SpawnLocal = 2;
constexpr std::uint32_t pointweapon_ClientIdMask = 0x3FF;
constexpr float pointweapon_MaxRangeFactor = 1.25f;
constexpr float pointweapon_FusionReach = 0.55f;

struct pointweapon_Kind {
    std::int32_t shotType;
    std::uint32_t typeId;
};
// Shot types with a fixed world actor type; type 3, for example, always spawns actor type 16.
constexpr pointweapon_Kind pointweapon_Kinds[] = {{1, 10}, {2, 18}, {3, 16}, {10, 30}, {11, 526}, {14, 220}};

}  // namespace

// ---- POINTWEAPON

POINTWEAPON::POINTWEAPON(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner)
    : WEAPONGFXMODS(typeId, context, owner) {}

// Custom shots give 0, which SpawnShot refuses, since Fire creates them another way. A type
// missing from the table uses the ammunition's own shotId as the actor type.
std::uint32_t POINTWEAPON::ShotTypeId(std::int32_t shotType, std::uint16_t shotId) {
    if (shotType == CustomShotType) return 0;
    for (const pointweapon_Kind& kind : pointweapon_Kinds)
        if (kind.shotType == shotType) return kind.typeId;
    return shotId;
}

// Never below 1, so it can be used as a divisor and as a loop bound even for a row with no shots.
std::int32_t POINTWEAPON::TimingShotCount() const { return std::max(stats->shotCount, 1); }

// The record begins with the owner's pointer itself, so it is only meaningful inside the process
// that wrote it. A record too short to hold one gives null.
PLAYER* POINTWEAPON::CustomOwner(std::span<const std::byte> record) {
    void* owner = nullptr;
    if (record.size() >= sizeof owner) std::memcpy(&owner, record.data(), sizeof owner);
    return static_cast<PLAYER*>(owner);
}

// The id is a 32-bit integer at bytes 8 to 11, cut to 16 bits. Shorter records fall back to the
// base id.
std::uint16_t POINTWEAPON::CustomTypeId(std::span<const std::byte> record) {
    std::int32_t typeId = SINGLEOBJECTWEAPON::TypeIdBase;
    if (record.size() >= 12) std::memcpy(&typeId, record.data() + 8, sizeof typeId);
    return static_cast<std::uint16_t>(typeId);
}

std::int32_t POINTWEAPON::HandleMessage(std::uint32_t id, std::int32_t size, void* data) {
    if (id != WeaponMessage::SetActionMods) return WEAPONGFXMODS::HandleMessage(id, size, data);
    BYTE slot = 0;
    if (!TakeActionMods(size, data, "\nPOINTWEAPON - Message 'SetActionMods' received ...", &slot)) return 0;
    return ApplyActionMods(slot);
}

// Returns false before touching any modifier if the block is missing or too short. Subsequent
// values are stored in mods, and *slot is always written on success.
bool POINTWEAPON::TakeActionMods(std::int32_t size, const void* data, const char* title, BYTE* slot) {
    if (!data || size < WeaponMessage::ActionModsSize) return false;
    // Zero-filled, so that a block shorter than 28 bytes reads as 0 in its absent fields. Longer
    // blocks are cut to 28.
    float block[7] = {0, 0, 0, 0, 0, 0, 0};
    std::memcpy(block, data, static_cast<std::size_t>(std::min<std::int32_t>(size, sizeof block)));
    // Stored as Dmg, Aim, Trg, Frq, Hnd, Rng; the block has Hnd before Rng too.
    for (int i = 0; i < 6; ++i) mods[i] = std::isfinite(block[i]) ? block[i] : 0.0f;
    *slot = 0;
    // The range is tested before the cast because converting a float that does not fit is
    // undefined. 3.7 becomes slot 3; -1, 256 or NaN become slot 0.
    if (size >= 28 && std::isfinite(block[6]) && block[6] >= 0.0f && block[6] < 256.0f)
        *slot = static_cast<BYTE>(block[6]);
    if (log) {
        Log("%s", title);
        Log("Mod Dmg: %0.3f\nMod Aim: %0.3f\nMod Trg: %0.3f\nMod Frq: %0.3f\nMod Hnd: %0.3f\nMod Rng: %0.3f\nMod Amo: %0.3f",
            static_cast<double>(mods[0]), static_cast<double>(mods[1]), static_cast<double>(mods[2]),
            static_cast<double>(mods[3]), static_cast<double>(mods[4]), static_cast<double>(mods[5]),
            static_cast<double>(block[6]));
    }
    return true;
}

// Writes the damage factor and timings into the weapon but only returns the aiming values. The
// returned maxRange is left for the caller to fill.
WEAPONAIMINGRECORD POINTWEAPON::ModifiedValues(float minimumFloor) {
    const WEAPONSTATS& s = *stats;
    const float dmg = mods[0], aim = mods[1], trg = mods[2], frq = mods[3], hnd = mods[4];
    damageFactor = s.damageModifier * dmg;
    // A row with no shots counts as one: the times stay numbers.
    const auto count = static_cast<float>(TimingShotCount());
    timePerShot = s.shotTime / count;
    shotGap = std::max(0.0f, s.shotGap / count * (1.4f - frq));
    // With shotTime 0.6, shotGap 0.3, 3 shots and frq 1, each shot takes 0.2 and its gap is 0.1 *
    // 0.4 = 0.04, so the interval is 0.24 * 3 = 0.72. From frq 1.4 on the gap is 0.
    shotInterval = (shotGap + timePerShot) * count;

    WEAPONAIMINGRECORD aiming;
    aiming.speedModifier = SpeedModifier;
    const float steady = std::min(aim, 1.5f);
    // The zero test avoids a division by zero. With aimingSpeed 2 and aim 1 the result is 1 - 0.4
    // + 0.2 = 0.8; values above 1 are cut to 1.
    aiming.targetSpeed = steady != 0.0f ? std::min(1.0f, 1.0f - (s.aimingSpeed / steady) * 0.25f * 0.8f + 0.2f) : 1.0f;
    // The floor keeps a high modifier from shrinking the value to nothing or below: with trg 1.5
    // and a floor of 0.8 the factor is 0.8, not 0.5.
    aiming.targetMinimum = std::max(2.0f - trg, minimumFloor) * s.minTarget;
    aiming.targetMaximum = std::max(1.6f - trg, 0.4f) * s.maxTarget;
    aiming.upthrow = std::max(1.6f - hnd, 0.4f) * s.recoil;
    return aiming;
}

float POINTWEAPON::ModifiedRange() const {
    const float rng = mods[5];
    // The bonus is capped at 1.25: a modifier of 1.5 on a range of 40 counts as 50 before the
    // conversion. There is no lower limit, so a modifier of 0 gives range 0.
    return WeaponRangeToWorld((rng < pointweapon_MaxRangeFactor ? rng : pointweapon_MaxRangeFactor) * stats->range);
}

void POINTWEAPON::LogAiming(const WEAPONAIMINGRECORD& aiming) const {
    LogAimingValues(damageFactor, shotInterval, aiming.targetSpeed, aiming.targetMinimum, aiming.targetMaximum,
                    aiming.upthrow, aiming.maxRange, aiming.speedModifier);
}

std::int32_t POINTWEAPON::ApplyActionMods(BYTE ammoSlot) { return SendAiming(ComputeActionMods(ammoSlot)); }

// Taken by value because the owner receives a writable pointer to it. Without an owner the result
// is 0.
std::int32_t POINTWEAPON::SendAiming(WEAPONAIMINGRECORD aiming) {
    return owner ? owner->ProcessMessage(WeaponOwnerMessage::Aiming, sizeof aiming, &aiming) : 0;
}

WEAPONAIMINGRECORD POINTWEAPON::ComputeActionMods(BYTE ammoSlot) {
    ProcessAmmoType(ammoSlot);
    WEAPONAIMINGRECORD aiming = ModifiedValues(0.8f);
    // Kept in the weapon for the shots and copied to the record for the owner, so both work with
    // the same range.
    maxRange = ModifiedRange();
    aiming.maxRange = maxRange;
    LogAiming(aiming);
    return aiming;
}

// Damage factor and range are those of the last ComputeActionMods, so a change of modifiers
// affects only shots fired after it.
SHOTBULLETRECORD POINTWEAPON::UsualRecord(const kvTransform& shot, std::uint32_t target, BYTE targetHeight,
                                          BYTE freeShot, BYTE secondFlag) const {
    SHOTBULLETRECORD record;
    record.freeShot = freeShot ? 1 : 0;
    record.secondFlag = secondFlag ? 1 : 0;
    record.start = shot.Translation;
    kvTransform_GetForward(&shot, &record.direction);
    record.targetId = static_cast<std::int32_t>(target);
    record.targetHeight = targetHeight;
    record.factor = damageFactor;
    record.range = maxRange;
    record.damageId = damageId;
    record.weaponId = weaponId;
    return record;
}

// Returns false without a world manager or for type 0. A weapon without an owner spawns under
// owner id 0.
bool POINTWEAPON::SpawnShot(std::uint32_t typeId, float time, const SHOTBULLETRECORD& record) {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    if (!manager || typeId == 0) return false;
    const std::vector<std::byte> bytes = WriteShotRecord(record, false);
    const std::uint32_t ownerId = owner ? owner->GetActorId() & pointweapon_ClientIdMask : 0;
    return manager->SpawnWorldActor(typeId, ownerId, WORLDMGR::NewId, time, static_cast<std::int32_t>(bytes.size()),
                                    reinterpret_cast<const BYTE*>(bytes.data()), pointweapon_SpawnLocal);
}

void POINTWEAPON::Fire(float time, float, const kvTransform& shot, std::uint32_t target, BYTE targetHeight,
                       BYTE freeShot, BYTE secondFlag) {
    kvVector3 direction;
    kvTransform_GetForward(&shot, &direction);
    // Custom shots leave here, before the record and the fusion scaling, and carry the plain
    // damage factor.
    if (shotType == CustomShotType) {
        CreateCustomShot(shotId, time, shot.Translation, direction, damageId, damageFactor, target, targetHeight,
                         maxRange);
        Log("POINTWEAPON::Fire() - CustomShot created (ShotID: %i)", static_cast<int>(shotId));
        return;
    }
    SHOTBULLETRECORD record = UsualRecord(shot, target, targetHeight, freeShot, secondFlag);
    Log("POINTWEAPON::Fire() - Usual shot created (ShotType: %i)", static_cast<int>(shotType));
    if (shotType == FusionShotType && target != NoTarget && context && context->worldManager) {
        // Weak at the muzzle, full from 55 % of the range on.
        if (BASEWORLDACTOR* actor = context->worldManager->GetActor(target)) {
            const kvVector3 at = actor->GetPosition();
            const float dx = at.X - shot.Translation.X, dy = at.Y - shot.Translation.Y, dz = at.Z - shot.Translation.Z;
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            const float reach = maxRange * pointweapon_FusionReach;
            const float near = reach > 0.0f ? std::min(d / reach, 1.0f) : 1.0f;
            // With maxRange 1000 the reach is 550: a target at distance 0 gets factor 0.5, at 275
            // gets 0.875, and from 550 on 1.25. A reach of 0 counts as full distance, which avoids
            // the division.
            record.factor *= near * 0.75f + 0.5f;
        }
    }
    SpawnShot(ShotTypeId(shotType, shotId), time, record);
}

bool POINTWEAPON::RollAim() {
    // The roll is made only with a target.
    return static_cast<std::uint32_t>(shotTarget) != NoTarget && RollHitChance(aimQuality);
}

void POINTWEAPON::FireOne(float time, float dt, const kvVector3& origin, const kvVector3& angles, bool aiming) {
    kvTransform shot{};
    // PrepareShot may change the angles, so it works on a copy and the caller's stay as they are
    // for the next shot.
    kvVector3 aimed = angles;
    PrepareShot(&shot, origin, &aimed, aiming);
    // On a miss the target id is withheld and the shot is marked free.
    Fire(time, dt, shot, aiming ? static_cast<std::uint32_t>(shotTarget) : NoTarget, shotFlag, aiming ? 0 : 1, 0);
}

// ---- the families

bool ONESHOTPOINTWEAPON::Update(float time, float dt, const kvVector3& position, const kvVector3& angles) {
    SINGLEOBJECTWEAPON::Update(time, dt, position, angles);
    updating = 1;
    if (shotPending) {
        // Uses the origin and direction stored with the trigger, not this frame's position and
        // angles as the burst and stream families do.
        FireOne(time, dt, shotOrigin, shotDirection, RollAim());
        lastShotTime = time;
        shotPending = 0;
    }
    updating = 0;
    return true;
}

bool MULTIPLESHOTPOINTWEAPON::Update(float time, float dt, const kvVector3& position, const kvVector3& angles) {
    SINGLEOBJECTWEAPON::Update(time, dt, position, angles);
    updating = 1;
    if (shotPending) {
        // Every roll is made, target or not: they advance the generator alike everywhere.
        bool hit = false;
        // Stops at the first success: a hit on the second of five rolls uses two rolls. A shot
        // count of 0 makes none and therefore misses.
        for (std::int32_t i = 0; i < stats->shotCount && !hit; ++i) hit = RollHitChance(aimQuality);
        const bool aiming = hit && static_cast<std::uint32_t>(shotTarget) != NoTarget;
        kvTransform shot{};
        kvVector3 aimed = shotDirection;
        PrepareShot(&shot, shotOrigin, &aimed, aiming);
        // One shot stands for all the rolls. Unlike FireOne it passes the target id on a miss too,
        // and only the free flag tells the two apart.
        Fire(time, dt, shot, static_cast<std::uint32_t>(shotTarget), shotFlag, aiming ? 0 : 1, 0);
        lastShotTime = time;
        shotPending = 0;
    }
    updating = 0;
    return true;
}

BURSTPOINTWEAPON::BURSTPOINTWEAPON(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner)
    : POINTWEAPON(typeId, context, owner), shotsPerTrigger(stats->shotCount) {}

bool BURSTPOINTWEAPON::Update(float time, float dt, const kvVector3& position, const kvVector3& angles) {
    SINGLEOBJECTWEAPON::Update(time, dt, position, angles);
    updating = 1;
    if (shotPending) {
        // Adds to what is left, so a trigger pulled during a burst lengthens it instead of
        // restarting it.
        shotsPending += shotsPerTrigger;
        burstRunning = 1;
        shotPending = 0;
        lastShotTime = time - 10.0f;  // the first shot goes at once
    }
    // t and left walk through the frame in steps of one shot. With 0.1 per shot and a frame of
    // 0.25, a fresh burst fires at offsets 0, 0.1 and 0.2.
    float t = time, left = dt;
    if (burstRunning) {
        // A zero time per shot would never use up the frame: the loop is bounded.
        for (std::int32_t steps = 0; shotsPending > 0 && steps <= TimingShotCount(); ++steps) {
            if (left <= 0.0f) break;
            // The 0.001 absorbs rounding, which could otherwise delay a shot that is due exactly
            // now.
            if (std::fabs(t - lastShotTime) > timePerShot - 0.001f) {
                FireOne(t, left, position, angles, RollAim());
                lastShotTime = t;
                --shotsPending;
                aimQuality = std::max(aimQuality, 1);
            }
            t += timePerShot;
            left -= timePerShot;
        }
        // After the last shot the burst stays marked as running for the gaps of all its shots
        // together: 3 shots with a gap of 0.04 give 0.12.
        if (shotsPending == 0 &&
            std::fabs(t - lastShotTime) > static_cast<float>(shotsPerTrigger) * shotGap - 0.001f)
            burstRunning = 0;
    }
    updating = 0;
    return true;
}

STREAMPOINTWEAPON::STREAMPOINTWEAPON(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner)
    : POINTWEAPON(typeId, context, owner),
      tickInterval(stats->shotTime / static_cast<float>(std::max(stats->shotCount, 1))) {}

bool STREAMPOINTWEAPON::Update(float time, float dt, const kvVector3& position, const kvVector3& angles) {
    SINGLEOBJECTWEAPON::Update(time, dt, position, angles);
    updating = 1;
    if (shotPending) {
        // Takes over the modified time per shot; the constructor's value comes from the unmodified
        // stats and serves only until the first trigger.
        tickInterval = timePerShot;
        streamRunning = 1;
        // Sets the count rather than adding to it, so a new trigger restarts the stream and drops
        // ticks still open.
        ticksPending = stats->shotCount;
        shotPending = 0;
        // Dated back slightly more than one tick, so the first shot passes the test below in this
        // same frame.
        lastShotTime = time - tickInterval * 1.01f;
    }
    float t = time, left = dt;
    // The step limit ends the loop even when the tick interval is 0 and left never shrinks.
    for (std::int32_t steps = 0; streamRunning && ticksPending > 0 && left > 0.0f && steps <= TimingShotCount();
         ++steps) {
        if (std::fabs(t - lastShotTime) > tickInterval - 0.001f) {
            FireOne(t, left, position, angles, RollAim());
            --ticksPending;
            lastShotTime = t;
        }
        t += tickInterval;
        left -= tickInterval;
    }
    // The stream stays marked as running for one more tick after its last shot.
    if (ticksPending <= 0 && std::fabs(time - lastShotTime) > tickInterval - 0.001f) streamRunning = 0;
    updating = 0;
    return true;
}

// ---- the custom kinds

CUSTOMSINGLEPOINTWEAPON::CUSTOMSINGLEPOINTWEAPON(HOSTCONTEXT* context, std::span<const std::byte> record, float)
    : ONESHOTPOINTWEAPON(CustomTypeId(record), context, CustomOwner(record)) {
    // The record is read only while the base is being built; the weapon keeps no reference to its
    // bytes.
    SetView(true);
}

CUSTOMBURSTPOINTWEAPON::CUSTOMBURSTPOINTWEAPON(HOSTCONTEXT* context, std::span<const std::byte> record, float)
    : BURSTPOINTWEAPON(CustomTypeId(record), context, CustomOwner(record)) {
    SetView(true);
}

CUSTOMSTREAMPOINTWEAPON::CUSTOMSTREAMPOINTWEAPON(HOSTCONTEXT* context, std::span<const std::byte> record, float)
    : STREAMPOINTWEAPON(CustomTypeId(record), context, CustomOwner(record)) {
    SetView(true);
}
