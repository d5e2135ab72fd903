/*
 * Launches drones and throws grenades by packing a launch record into bytes and handing it to the
 * world manager as a new actor. For a drone, CanUse first checks that the type can be made and
 * that the space ahead is free, and Use then spawns it under a free id. Grenades go out through
 * the same launch record but have no such check here. Both take their damage factor and range from
 * the SetActionMods message, which also sends fresh aiming data, so that message has to arrive
 * before the launch values reflect the owner's modifiers.
 */
#include "worldactor/weapon/droneitems.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/console.h"
#include "engine/Engine/angles.h"
#include "engine/World/collision.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldactorfactory.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "worldactor/player/baseplayer.h"

namespace {

constexpr std::uint32_t droneitems_SpawnLocal = 0;
constexpr std::uint32_t droneitems_SpawnNetworked = 1;
// Keeps the low ten bits of an actor id, 0 to 1023: an id of 1029 (0x405) becomes 5.
constexpr std::uint32_t droneitems_ClientIdMask = 0x3FF;
constexpr std::int32_t droneitems_Collide = 2;
constexpr std::uint32_t droneitems_Users = 0xFFFFFFFFu;

PLAYER* droneitems_Owner(void* owner) { return static_cast<PLAYER*>(owner); }

// The length is a true distance only if way has unit length; nothing is normalised here.
kvVector3 droneitems_Along(const kvVector3& from, const kvVector3& way, float length) {
    return {from.X + way.X * length, from.Y + way.Y * length, from.Z + way.Z * length};
}

float droneitems_Length(const kvVector3& v) { return std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z); }

// The launch record the drones and grenades share: from the use origin along the
// shot transform's forward.
SHOTRANGELAUNCHRECORD droneitems_Launch(const kvVector3& position, const kvVector3& forward, float speed,
                                        float factor, float reserve, std::int32_t damageId, std::uint16_t weaponId) {
    SHOTRANGELAUNCHRECORD record;
    record.position = position;
    // A copy, because DirectionToAngles takes a pointer it may write through, while the velocity
    // below needs the forward vector unchanged.
    kvVector3 way = forward;
    DirectionToAngles(&way, &record.pitch, &record.yaw);
    record.velocity = {forward.X * speed, forward.Y * speed, forward.Z * speed};
    record.factor = factor;
    record.reserve = reserve;
    // The record's field has 16 bits, so a larger damage id would lose its upper part.
    record.damageId = static_cast<std::uint16_t>(damageId);
    record.weaponId = weaponId;
    return record;
}

kvVector3 droneitems_Forward(const kvTransform& shot) {
    kvVector3 forward;
    kvTransform_GetForward(&shot, &forward);
    return forward;
}

}  // namespace

// The bytes are the plain launch record, filled with zeros up to the fixed size, with the owner at
// offset 56. The owner is written as a raw pointer, which has meaning only inside this process;
// that fits the local spawn flag Use passes.
std::vector<std::byte> WriteDroneSpawnRecord(const DRONESPAWNRECORD& record) {
    std::vector<std::byte> bytes = WriteShotRecord(record.launch, false);
    bytes.resize(DRONESPAWNRECORD::Size, std::byte{0});
    std::memcpy(bytes.data() + 56, &record.owner, sizeof record.owner);
    return bytes;
}

// ---- DRONEITEM

DRONEITEM::DRONEITEM(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner, std::int32_t droneType)
    : USEITEM(typeId, context, owner), droneType(droneType) {
    TakeShotDamageId();
}

// Always returns false so that CanUse can refuse and notify in one statement. The notice goes to
// the owner's actor only when this is not the server; a missing context counts as not the server.
bool DRONEITEM::RefuseLaunch() {
    if (!(context && context->isServer) && ownerActor) {
        BYTE empty[8] = {};
        ownerActor->ProcessMessage(InfoText, sizeof empty, empty);
    }
    return false;
}

// Refuses in rising order of cost: too soon after the last check, a type that cannot be made, no
// world, a blocked line ahead, then a blocked box where the drone would appear.
bool DRONEITEM::CanUse(float time, const kvVector3& origin, const kvVector3& angles, std::uint32_t) {
    // Too early a repeat is refused silently, without the owner's notice. The absolute difference
    // keeps a clock that was set back by more than the gap from locking the item.
    if (std::fabs(time - lastCheckTime) < CheckGap) return false;
    // Stored before the other checks, so a refused attempt starts the gap as well and the notice
    // cannot repeat on every call.
    lastCheckTime = time;
    // A drone nothing can make would be paid for and then fail to appear.
    if (!MakesWorldActor(static_cast<std::uint16_t>(droneType), static_cast<std::int32_t>(DRONESPAWNRECORD::Size)))
        return RefuseLaunch();
    kvWorld* world = context && context->worldManager ? context->worldManager->GetEngineWorld() : nullptr;
    if (!world) return RefuseLaunch();
    kvVector3 way;
    AnglesToDirection(angles.X, angles.Y, &way);
    const kvVector3 end = droneitems_Along(origin, way, RayReach);
    kvCollisionInfo hit{};
    // Any hit within RayReach refuses the launch, whatever was struck.
    if (kvWorld_Collision(world, nullptr, nullptr, &origin, &end, RayContents, droneitems_Collide, droneitems_Users,
                          nullptr, nullptr, &hit))
        return RefuseLaunch();
    const kvVector3 centre = droneitems_Along(origin, way, LaunchDistance);
    const kvVector3 low{-BoxHalf, -BoxHalf, -BoxHalf}, high{BoxHalf, BoxHalf, BoxHalf};
    kvContentsInfo contents{};
    // The ray has no width, so a box around the launch point is tested too. Finding contents is
    // not enough to refuse; they must include one of the BlockingContents bits.
    if (kvWorld_GetContents(world, &centre, &low, &high, droneitems_Collide, 0, nullptr, nullptr, &contents) &&
        (contents.Contents & BlockingContents))
        return RefuseLaunch();
    return true;
}

// Needs authority and a world manager, else it does nothing. It does not repeat CanUse's checks
// for space, so the caller has to ask CanUse first.
void DRONEITEM::Use(float time, float, const kvTransform& shot, std::uint32_t) {
    if (!HasAuthority() || !context->worldManager) return;
    WORLDMGR* manager = context->worldManager;
    const kvVector3 forward = droneitems_Forward(shot);
    DRONESPAWNRECORD record;
    // The start lies LaunchDistance ahead, the same distance CanUse probes; changing one without
    // the other would test the wrong spot. A speed of 1 makes the velocity just the forward
    // direction, and the reserve field carries the drone's range.
    record.launch = droneitems_Launch(droneitems_Along(shot.Translation, forward, LaunchDistance), forward, 1.0f,
                                      damageFactor, droneRange, stats->builtInDamageId, weaponId);
    record.owner = ownerActor;
    if (context->console) {
        const kvVector3& at = record.launch.position;
        if (ownerActor) {
            const kvVector3& from = ownerActor->GetPosition();
            const kvVector3 delta{at.X - from.X, at.Y - from.Y, at.Z - from.Z};
            context->console->Printf("Drone: Delta = %.2f", static_cast<double>(droneitems_Length(delta)));
        } else {
            // Without an owner there is nothing to measure from, so this prints the start point's
            // distance from the world origin.
            context->console->Printf("Drone: Delta = %.2f (no PlayerWA)", static_cast<double>(droneitems_Length(at)));
        }
    }
    // Searches downwards for an unused id: if FirstId and the one below it are taken, the drone
    // gets FirstId - 2. LastTakenId is the stop mark and is never handed out; reaching it ends the
    // launch with no drone spawned.
    std::uint32_t id = FirstId;
    while (manager->GetActor(id)) {
        if (--id == LastTakenId) {
            if (context->console) context->console->Printf("Drone: No free WAID");
            return;
        }
    }
    const std::vector<std::byte> bytes = WriteDroneSpawnRecord(record);
    manager->SpawnWorldActor(static_cast<std::uint16_t>(droneType), 0, id, time,
                             static_cast<std::int32_t>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()),
                             droneitems_SpawnLocal);
}

std::int32_t DRONEITEM::HandleMessage(std::uint32_t id, std::int32_t size, void* data) {
    if (id != WeaponMessage::SetActionMods) return USEITEM::HandleMessage(id, size, data);
    // A refused message returns 0 before anything below changes, so the earlier damage factor and
    // range stay in force.
    if (!TakeActionMods(size, data, "\nDRONEITEM - Message 'SetActionMods' received ...", true)) return 0;
    const WEAPONSTATS& s = *stats;
    damageFactor = s.damageModifier * dmg;
    ComputeTiming(true);
    // The range factor is capped before it is multiplied, so modifiers cannot lift the range above
    // MaxRangeFactor times the weapon's own.
    droneRange = WeaponRangeToWorld(std::min(rng, MaxRangeFactor) * s.range);
    WEAPONAIMINGRECORD aiming;
    aiming.speedModifier = s.speedModifier;
    aiming.pointFlag = 0;
    aiming.rangeFlag = 0;
    ComputeTargeting(&aiming);
    // Set after ComputeTargeting, as are the two fields below, so these values stand whatever that
    // call writes into the record.
    aiming.maxRange = droneRange;
    aiming.upthrow = 0.0f;
    aiming.weaponClass = AimingUseItem;
    LogAiming(aiming);
    SendAiming(aiming);
    return 1;
}

// DroneType is looked up in the scope of the class being built, which is how one macro body gives
// each drone its own actor type.
#define KV_DRONE_CONSTRUCTOR(NAME)                                                           \
    NAME::NAME(HOSTCONTEXT* context, void* owner, float, std::uint16_t typeId)               \
        : DRONEITEM(typeId, context, droneitems_Owner(owner), DroneType) {                    \
        holdOffset = {0, 0, 0};                                                              \
        SetView(true);                                                                       \
    }

KV_DRONE_CONSTRUCTOR(SPYDRONE)
KV_DRONE_CONSTRUCTOR(LASERDRONEITEM)
KV_DRONE_CONSTRUCTOR(KAMIKAZEDRONE)
KV_DRONE_CONSTRUCTOR(GATLINGDRONE)
KV_DRONE_CONSTRUCTOR(DOUBLELASERDRONE)
KV_DRONE_CONSTRUCTOR(MINIROCKETDRONE)

#undef KV_DRONE_CONSTRUCTOR

CUSTOMDRONEWEAPON::CUSTOMDRONEWEAPON(HOSTCONTEXT* context, std::span<const std::byte> record, float)
    : DRONEITEM(CustomTypeId(record), context, CustomOwner(record), DroneType) {
    // Clears the ammo, psi and stamina costs. This has to follow the base constructor, which could
    // otherwise put other values in their place.
    stats->ammoUse = 0;
    stats->psiUse = 0.0f;
    stats->staminaUse = 0.0f;
}

// ---- HANDGRENADES

HANDGRENADES::HANDGRENADES(HOSTCONTEXT* context, void* owner, float, std::uint16_t typeId)
    : THROWITEM(typeId, context, droneitems_Owner(owner)) {
    holdOffset = {16, -8, 0};
    delay = FuseDelay;
    SetView(true);
}

// The grenade starts at the shot transform itself, not some way ahead as a drone does, and leaves
// at ThrowSpeed. No free id is searched for: WORLDMGR::NewId is passed instead, together with the
// networked flag.
void HANDGRENADES::Use(float time, float, const kvTransform& shot, std::uint32_t) {
    if (!HasAuthority() || !context->worldManager) return;
    const SHOTRANGELAUNCHRECORD record = droneitems_Launch(shot.Translation, droneitems_Forward(shot), ThrowSpeed,
                                                           damageFactor, RecordReserve, stats->builtInDamageId,
                                                           weaponId);
    const std::vector<std::byte> bytes = WriteShotRecord(record, false);
    // A grenade without an owner is spawned under owner id 0.
    const std::uint32_t ownerId = owner ? owner->GetActorId() & droneitems_ClientIdMask : 0;
    context->worldManager->SpawnWorldActor(grenadeType, ownerId, WORLDMGR::NewId, time,
                                           static_cast<std::int32_t>(bytes.size()),
                                           reinterpret_cast<const BYTE*>(bytes.data()), droneitems_SpawnNetworked);
}

std::int32_t HANDGRENADES::HandleMessage(std::uint32_t id, std::int32_t size, void* data) {
    if (id != WeaponMessage::SetActionMods) return USEITEM::HandleMessage(id, size, data);
    if (!TakeActionMods(size, data, "\nTHROWITEM - Message 'SetActionMods' received ...", false)) return 0;
    const WEAPONSTATS& s = *stats;
    damageFactor = s.damageModifier * dmg;
    ComputeTiming(false);
    // Unlike the drones' range this one has no cap. It is used for aiming only; the launch record
    // carries RecordReserve in its place.
    throwRange = WeaponRangeToWorld(rng * s.range);
    WEAPONAIMINGRECORD aiming;
    aiming.speedModifier = s.speedModifier;
    aiming.pointFlag = 0;
    aiming.rangeFlag = 1;
    ComputeTargeting(&aiming);
    aiming.maxRange = throwRange;
    // Better handling lowers the upthrow down to a floor: hnd 0.5 gives 1.1 x recoil, 1.0 gives
    // 0.6 x recoil, and from 1.2 on it stays at 0.4 x recoil.
    aiming.upthrow = std::max(1.6f - hnd, 0.4f) * s.recoil;
    aiming.weaponClass = AimingThrown;
    LogAiming(aiming);
    SendAiming(aiming);
    return 1;
}
