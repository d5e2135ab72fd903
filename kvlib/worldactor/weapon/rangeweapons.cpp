/*
 * Turns a shot into an actor in the world: Fire picks the actor type from the shot type,
 * LaunchRecord packs the muzzle, angles and damage, and Launch has the world manager spawn it. A
 * pure client stops before the spawn, except that custom shots take their own path ahead of that
 * test. The SetActionMods handler sets the interval and the maximum range that later launches
 * carry. The launcher adds smoke behind the shot, drawn in UpdateGfx from the direction and origin
 * its last shot stored; the remaining classes differ mainly in how they are held.
 */
#include "worldactor/weapon/rangeweapons.h"

#include <vector>

#include "engine/Engine/angles.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "platform/crt/crt.h"
#include "worldactor/player/baseplayer.h"

namespace {

// Networked: the world manager hands out an id with bit 31 set, and a server's new shot
// sends its full update at once.
constexpr std::uint32_t rangeweapons_SpawnNetworked = 1;
// Keeps the low ten bits of the owner's actor id: 0x80000405 becomes 5.
constexpr std::uint32_t rangeweapons_ClientIdMask = 0x3FF;
constexpr float rangeweapons_Tolerance = 0.001f;

struct rangeweapons_Kind {
    std::int32_t shotType;
    std::uint32_t typeId;
};
// The three grenade shot types share one actor type. A shot type missing from this table is never
// launched, because the lookup then yields 0.
constexpr rangeweapons_Kind rangeweapons_Kinds[] = {
    {ONESHOTRANGEWEAPON::RayGunCannonShotType, 219},
    {ONESHOTRANGEWEAPON::RocketShotType, 15},
    {ONESHOTRANGEWEAPON::DummyShotType, 9},
    {ONESHOTRANGEWEAPON::GrenadeShotTypes[0], 34},
    {ONESHOTRANGEWEAPON::GrenadeShotTypes[1], 34},
    {ONESHOTRANGEWEAPON::GrenadeShotTypes[2], 34},
};
constexpr std::uint32_t rangeweapons_Rocket = 15;

// The cast checks nothing: the pointer must have been a PLAYER pointer, or null, before it became
// void.
PLAYER* rangeweapons_Owner(void* owner) { return static_cast<PLAYER*>(owner); }

kvVector3 rangeweapons_Forward(const kvTransform& shot) {
    kvVector3 direction;
    kvTransform_GetForward(&shot, &direction);
    return direction;
}

}  // namespace

// ---- ONESHOTRANGEWEAPON

ONESHOTRANGEWEAPON::ONESHOTRANGEWEAPON(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner)
    : RANGEWEAPON(typeId, context, owner) {}

// 0 stands for no actor type; Fire and Launch both stop on it.
std::uint32_t ONESHOTRANGEWEAPON::RangeShotTypeId(std::int32_t shotType) {
    for (const rangeweapons_Kind& kind : rangeweapons_Kinds)
        if (kind.shotType == shotType) return kind.typeId;
    return 0;
}

// Steps the burst logic directly and drops its result, so this weapon reports true every time.
bool ONESHOTRANGEWEAPON::Update(float time, float dt, const kvVector3& position, const kvVector3& angles) {
    BURSTPOINTWEAPON::Update(time, dt, position, angles);
    return true;
}

// Handles only the modifier message and passes the rest on. When the modifiers are refused it
// returns 0 before anything is adjusted here, and the owner gets no aiming record.
std::int32_t ONESHOTRANGEWEAPON::HandleMessage(std::uint32_t id, std::int32_t size, void* data) {
    if (id != WeaponMessage::SetActionMods) return WEAPONGFXMODS::HandleMessage(id, size, data);
    BYTE slot = 0;
    if (!TakeActionMods(size, data, "\nRANGEWEAPON - Message 'SetActionMods' received ...", &slot)) return 0;
    ProcessAmmoType(slot);
    WEAPONAIMINGRECORD aiming = ModifiedValues(TargetMinimumFloor);
    shotInterval += ExtraShotInterval;
    // Stored as well as reported, because Fire hands this range to each shot it launches.
    rangeMaxRange = ModifiedRange();
    aiming.maxRange = rangeMaxRange;
    aiming.pointFlag = 0;
    aiming.rangeFlag = 1;
    aiming.weaponClass = 2;
    LogAiming(aiming);
    if (owner) owner->ProcessMessage(WeaponOwnerMessage::Aiming, sizeof aiming, &aiming);
    return 1;
}

// False only for a world that is client and not server. Without a context it is true, but Launch
// then finds no world manager and returns false.
bool ONESHOTRANGEWEAPON::LaunchesHere() const { return !(context && !context->isServer && context->isClient); }

// Returns false when there is no world manager or no type. A weapon without an owner spawns under
// owner id 0. The serialized bytes last only until the spawn call returns.
bool ONESHOTRANGEWEAPON::Launch(std::uint32_t typeId, float time, const SHOTRANGELAUNCHRECORD& record) {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    if (!manager || typeId == 0) return false;
    const std::vector<std::byte> bytes = WriteShotRecord(record, false);
    const std::uint32_t ownerId = owner ? owner->GetActorId() & rangeweapons_ClientIdMask : 0;
    return manager->SpawnWorldActor(typeId, ownerId, WORLDMGR::NewId, time, static_cast<std::int32_t>(bytes.size()),
                                    reinterpret_cast<const BYTE*>(bytes.data()), rangeweapons_SpawnNetworked);
}

// The shot follows the transform; the target arguments go unused here, and a custom shot takes its
// target from the stored shotTarget and shotFlag instead.
void ONESHOTRANGEWEAPON::Fire(float time, float, const kvTransform& shot, std::uint32_t, BYTE, BYTE freeShot,
                              BYTE secondFlag) {
    const kvVector3 direction = rangeweapons_Forward(shot);
    // The custom kinds decide for themselves where they may be made.
    if (shotType == CustomShotType) {
        CreateCustomShot(shotId, time, shot.Translation, direction, damageId, damageFactor,
                         static_cast<std::uint32_t>(shotTarget), shotFlag, rangeMaxRange);
        return;
    }
    if (!LaunchesHere()) return;
    const std::uint32_t typeId = RangeShotTypeId(shotType);
    if (typeId == 0) return;
    Launch(typeId, time, LaunchRecord(shot.Translation, direction, freeShot, secondFlag, rangeMaxRange));
}

// Stores the direction as pitch and yaw and reduces both flags to 0 or 1. The reserve is the
// maximum range for an ordinary shot and 0 for the launcher's unaimed one.
SHOTRANGELAUNCHRECORD ONESHOTRANGEWEAPON::LaunchRecord(const kvVector3& muzzle, kvVector3 direction, BYTE freeShot,
                                                       BYTE secondFlag, float reserve) const {
    SHOTRANGELAUNCHRECORD record;
    record.freeShot = freeShot ? 1 : 0;
    record.secondFlag = secondFlag ? 1 : 0;
    record.position = muzzle;
    DirectionToAngles(&direction, &record.pitch, &record.yaw);
    record.factor = damageFactor;
    record.reserve = reserve;
    record.damageId = damageId;
    record.weaponId = weaponId;
    return record;
}

// Goes through the virtual Fire with target 0 and height 0, so a class that overrides Fire gets
// its own behaviour here too.
void ONESHOTRANGEWEAPON::FireUnaimed(float time, float dt, const kvTransform& shot, BYTE freeShot, BYTE secondFlag) {
    Fire(time, dt, shot, 0, 0, freeShot, secondFlag);
}

// ---- LAUNCHER

LAUNCHER::LAUNCHER(HOSTCONTEXT* context, void* owner, float, std::uint16_t typeId)
    : ONESHOTRANGEWEAPON(typeId, context, rangeweapons_Owner(owner)) {
    holdOffset = {8, 5, 0};
    tpsAngles.X = 90.0f;
    SetView(true);
}

// Takes direction and origin from one transform, so the two match. The flag stays set from the
// first shot on; after that the time since the last shot limits the smoke.
void LAUNCHER::SetBackBlast(const kvTransform& shot) {
    backBlastDirection = rangeweapons_Forward(shot);
    backBlastOrigin = {shot.Translation.X + backBlastDirection.X * BackBlastDistance,
                       shot.Translation.Y + backBlastDirection.Y * BackBlastDistance,
                       shot.Translation.Z + backBlastDirection.Z * BackBlastDistance};
    backBlastSet = true;
}

void LAUNCHER::Fire(float time, float dt, const kvTransform& shot, std::uint32_t target, BYTE targetHeight,
                    BYTE freeShot, BYTE secondFlag) {
    // Every machine draws the smoke, the authority alone launches.
    SetBackBlast(shot);
    ONESHOTRANGEWEAPON::Fire(time, dt, shot, target, targetHeight, freeShot, secondFlag);
}

// Launches the rocket type whatever the shot type is, with both flags and the reserve at 0.
// SetBackBlast must come first, since the record uses the direction it stores.
void LAUNCHER::FireUnaimed(float time, float, const kvTransform& shot, BYTE, BYTE) {
    SetBackBlast(shot);
    if (!LaunchesHere()) return;
    Launch(rangeweapons_Rocket, time, LaunchRecord(shot.Translation, backBlastDirection, 0, 0, 0.0f));
}

void LAUNCHER::UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    // Smoke needs a stored shot and ends shortly before SmokeTime has passed. The random bit lets
    // through about half of the frames, so the amount of smoke depends on the frame rate.
    if (backBlastSet && EffectsOn() && manager && time < lastShotTime + SmokeTime - rangeweapons_Tolerance &&
        (crt::rand() & 1)) {
        const float since = time - lastShotTime;
        // Negative push drives the smoke against the shot direction, and it weakens with time:
        // -156 at the moment of the shot, -120 after 0.3 seconds.
        const float push = (1.3f - since) * -120.0f;
        kvVector3 velocity{backBlastDirection.X * push, backBlastDirection.Y * push, backBlastDirection.Z * push};
        // Each axis gets its own whole-number scatter from -25 to 24, so the puffs spread instead
        // of forming a line.
        velocity.X += static_cast<float>(crt::rand() % 50 - 25);
        velocity.Y += static_cast<float>(crt::rand() % 50 - 25);
        velocity.Z += static_cast<float>(crt::rand() % 50 - 25);
        static constexpr float colour[4] = {255.0f, 255.0f, 255.0f, 200.0f};
        manager->AddParticles(SmokeKind, backBlastOrigin, velocity, colour, time + 0.3f - lastShotTime, 1000, 0.0f);
    }
    WEAPONGFXMODS::UpdateGfx(time, dt, viewPosition, viewAngles);
}

// ---- the other fixed classes

FUSION::FUSION(HOSTCONTEXT* context, void* owner, float, std::uint16_t typeId)
    : ONESHOTRANGEWEAPON(typeId, context, rangeweapons_Owner(owner)) {
    SetView(true);
}

GRENADETHROWER::GRENADETHROWER(HOSTCONTEXT* context, void* owner, float, std::uint16_t typeId)
    : ONESHOTRANGEWEAPON(typeId, context, rangeweapons_Owner(owner)) {
    holdOffset = {16, -8, 0};
    SetView(true);
}

RAYGUNCANNON::RAYGUNCANNON(HOSTCONTEXT* context, void* owner, float, std::uint16_t typeId)
    : ONESHOTRANGEWEAPON(typeId, context, rangeweapons_Owner(owner)) {
    holdOffset = {5, 1, 0};
    tpsAngles.X = 90.0f;
    SetView(true);
}

// Type and owner both come out of the record while the base is being constructed, so the two
// helpers cannot rely on any member of this object.
CUSTOMONESHOTRANGEWEAPON::CUSTOMONESHOTRANGEWEAPON(HOSTCONTEXT* context, std::span<const std::byte> record, float)
    : ONESHOTRANGEWEAPON(CustomTypeId(record), context, CustomOwner(record)) {
    SetView(true);
}
