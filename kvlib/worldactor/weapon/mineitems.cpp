/*
 * Implements two kinds of usable item: mines planted on a nearby surface, and injectors that
 * deliver a damage record to the owner or another actor. In both, CanUse stores what it decided in
 * members (the hit point and normal, or the self flag), and Use reads them back, so Use relies on
 * a preceding successful CanUse. Use acts through the world manager, spawning a mine actor or
 * applying a force that carries the damage. The injector's strength, timing and reach are
 * refreshed when its action modifiers arrive by message, and later uses work from those values.
 */
#include "worldactor/weapon/mineitems.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "definitions/definitions.h"
#include "engine/Engine/angles.h"
#include "engine/World/collision.h"
#include "fx/worldgfx.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/mineshots.h"

namespace {

constexpr std::uint32_t mineitems_SpawnNetworked = 1;
constexpr std::uint32_t mineitems_ClientIdMask = 0x3FF;
constexpr std::int32_t mineitems_TraceCollide = 2;
constexpr std::uint32_t mineitems_TraceUsers = 0xFFFFFFFFu;
constexpr float mineitems_DegToRad = 3.1415927f / 180.0f;
constexpr float mineitems_MaxReachFactor = 1.25f;

PLAYER* mineitems_Owner(void* owner) { return static_cast<PLAYER*>(owner); }

float mineitems_Distance(const kvVector3& a, const kvVector3& b) {
    const float x = a.X - b.X, y = a.Y - b.Y, z = a.Z - b.Z;
    return std::sqrt(x * x + y * y + z * z);
}

// The strength the Damage row gives its first effect of the DoT type.
float mineitems_RowStrength(std::uint16_t damageId, std::uint16_t dotType, float fallback) {
    // The first entry whose low 16 bits match ends the search, even when its value is not finite;
    // that case gives the fallback, as do a missing row and a row without a match.
    const Def::Damage* row = FindDamageDef(damageId);
    if (!row) return fallback;
    for (const Def::Detail::DamageDotRow* dot : row->Dots)
        if (dot && (dot->DotType & 0xFFFF) == dotType) return std::isfinite(dot->Value) ? dot->Value : fallback;
    return fallback;
}

}  // namespace

// ---- MINEITEM

MINEITEM::MINEITEM(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner, std::int32_t mineType)
    : USEITEM(typeId, context, owner), mineType(mineType) {
    // With a zero offset the trace in CanUse starts exactly at the origin it is given.
    holdOffset = {0, 0, 0};
    SetView(true);
}

bool MINEITEM::CanUse(float time, const kvVector3& origin, const kvVector3& angles, std::uint32_t) {
    // Only Use records the time, on a server and offline: the one-a-second limit binds an
    // offline world, a mirrored client keeps 0.
    if (!(context && context->isServer) && !(lastPlacementTime < time - PlacementGap)) return false;
    kvWorld* world = context && context->worldManager ? context->worldManager->GetEngineWorld() : nullptr;
    if (!world) return false;
    kvTransform turn;
    kvTransform_SetIdentity(&turn);
    // Pitch is applied before yaw, the same order the injector uses for its shot transform.
    kvTransform_RotateX(&turn, angles.X * mineitems_DegToRad);
    kvTransform_RotateY(&turn, angles.Y * mineitems_DegToRad);
    kvVector3 offset, forward;
    kvTransform_Rotate(&turn, &holdOffset, &offset);
    kvTransform_GetForward(&turn, &forward);
    const kvVector3 start{origin.X + offset.X, origin.Y + offset.Y, origin.Z + offset.Z};
    const kvVector3 end{start.X + forward.X * Reach, start.Y + forward.Y * Reach, start.Z + forward.Z * Reach};
    // A box two units wide is swept rather than a thin ray.
    const kvVector3 low{-1, -1, -1}, high{1, 1, 1};
    kvCollisionInfo hit{};
    // A mine needs a surface within reach.
    if (!kvWorld_Collision(world, &low, &high, &start, &end, TraceContents, mineitems_TraceCollide,
                           mineitems_TraceUsers, nullptr, nullptr, &hit))
        return false;
    // Stored only on a hit, so a refused attempt leaves the previous placement and normal in
    // place.
    placement = hit.Impact;
    surfaceNormal = hit.PlaneNormal;
    return true;
}

void MINEITEM::Use(float time, float, const kvTransform&, std::uint32_t) {
    if (!context || !context->worldManager) return;
    // A pure client stops here; the mine is spawned by the server, or locally in an offline world.
    if (context->isClient && !context->isServer) return;
    // Repeats the time limit of CanUse for the offline case; a server is not held to it here.
    if (!context->isServer && !(time - PlacementGap > lastPlacementTime)) return;
    MINESPAWNRECORD record;
    record.position = placement;
    // DirectionToAngles takes a pointer to mutable data, so it gets a copy and the stored normal
    // stays as traced. It is handed only X and Y to fill, hence the roll set separately below.
    kvVector3 normal = surfaceNormal;
    DirectionToAngles(&normal, &record.orientation.X, &record.orientation.Y);
    record.orientation.Z = 0.0f;
    // The mine takes the Dmg the owner sent, not the weapon's damage factor.
    record.factor = receivedDmg;
    record.reserved = RecordReserve;
    record.weaponId = weaponId;
    const std::vector<std::byte> bytes = WriteMineRecord(record);
    // Only the low ten bits of the actor id are passed on, so 1029 becomes 5; without an owner the
    // id is 0.
    const std::uint32_t ownerId = owner ? owner->GetActorId() & mineitems_ClientIdMask : 0;
    context->worldManager->SpawnWorldActor(static_cast<std::uint16_t>(mineType), ownerId, WORLDMGR::NewId, time,
                                           static_cast<std::int32_t>(bytes.size()),
                                           reinterpret_cast<const BYTE*>(bytes.data()), mineitems_SpawnNetworked);
    lastPlacementTime = time;
}

// The creation time is ignored. MineType is the actor type that Use later spawns.
LASERMINES::LASERMINES(HOSTCONTEXT* context, void* owner, float, std::uint16_t typeId)
    : MINEITEM(typeId, context, mineitems_Owner(owner), MineType) {}

MOVEMENTMINES::MOVEMENTMINES(HOSTCONTEXT* context, void* owner, float, std::uint16_t typeId)
    : MINEITEM(typeId, context, mineitems_Owner(owner), MineType) {}

TIMEMINES::TIMEMINES(HOSTCONTEXT* context, void* owner, float, std::uint16_t typeId)
    : MINEITEM(typeId, context, mineitems_Owner(owner), MineType) {}

// ---- INJECTORTOOL

INJECTORTOOL::INJECTORTOOL(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner, bool selfOnly)
    : USEITEM(typeId, context, owner), selfOnly(selfOnly ? 1 : 0) {
    holdOffset = {0, 0, 0};
    SetView(true);
}

float INJECTORTOOL::GetReach() const {
    // The range modifier is capped before it scales the row's range: 1.5 counts as 1.25, while 0.8
    // stays 0.8. The row must be loaded, since stats is read unchecked.
    return WeaponRangeToWorld(std::min(rng, mineitems_MaxReachFactor) * stats->range);
}

bool INJECTORTOOL::CanUse(float time, const kvVector3& origin, const kvVector3&, std::uint32_t target) {
    // With an interval of 0.5 and a last trigger at 10.0, time 10.25 is refused and 10.5 accepted.
    // The absolute difference keeps a clock that was set far back from blocking the item.
    if (shotInterval > std::fabs(time - lastTriggerTime)) return false;
    // A self-only injector takes this branch whatever the target, so it needs no reach check; the
    // others fall back to the owner when nothing is aimed at.
    if (selfOnly || target == 0 || target == NoTarget) {
        onSelf = 1;
        return true;
    }
    BASEWORLDACTOR* actor = context && context->worldManager ? context->worldManager->GetActor(target) : nullptr;
    // A vanished target or one at or beyond the reach is refused, and onSelf then keeps its
    // earlier value.
    if (!actor || !(mineitems_Distance(actor->GetPosition(), origin) < GetReach())) return false;
    onSelf = 0;
    return true;
}

bool INJECTORTOOL::PrepareShot(kvTransform* shot, const kvVector3& origin, kvVector3* angles, bool) {
    // The motion depends on onSelf, so CanUse has to have run for this shot.
    if (fpsModel) fpsModel->SwitchMotionsByName(0, onSelf ? "SHOOT2" : "SHOOT1", lastShotTime, true);
    AnnounceShot(origin);
    float pitch = angles ? angles->X : 0.0f;
    float yaw = angles ? angles->Y : 0.0f;
    ApplySpread(fallbackSpread, &pitch, &yaw);
    // The spread angles go back to the caller so that they agree with the transform built below.
    // Null angles count as zero pitch and yaw.
    if (angles) {
        angles->X = pitch;
        angles->Y = yaw;
    }
    if (shot) {
        kvTransform_SetIdentity(shot);
        kvTransform_RotateX(shot, pitch * mineitems_DegToRad);
        kvTransform_RotateY(shot, yaw * mineitems_DegToRad);
        kvVector3 offset;
        kvTransform_Rotate(shot, &holdOffset, &offset);
        kvVector3_Add(&origin, &offset, &shot->Translation);
    }
    return true;
}

void INJECTORTOOL::Use(float time, float, const kvTransform&, std::uint32_t target) {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    if (!manager) return;
    DAMAGEINFO damage(context, ownerActor, weaponId, damageId, damageFactor, InjectionHeight, DAMAGEINFO::TypeDirect,
                      0);
    // That effect keeps its row's strength whatever the injector's; with a factor that is
    // not positive it is taken from the row rather than divided by the factor.
    for (int i = 0; i < damage.EffectCount && i < DAMAGEINFO::MaxEntries; ++i) {
        DamageEffect* effect = damage.GetEffect(i);
        if (!effect || effect->dotId != UnscaledDot) continue;
        // Dividing cancels the injector's factor: with factor 2, a strength of 20 returns to 10.
        // The loop stops after the first such effect.
        if (damageFactor > 0.0f)
            effect->strength /= damageFactor;
        else
            effect->strength = mineitems_RowStrength(damageId, UnscaledDot, effect->strength);
        break;
    }
    // The target is looked up again, because it may have gone since CanUse accepted it; then
    // nothing is applied.
    BASEWORLDACTOR* actor = onSelf ? ownerActor : manager->GetActor(target);
    if (!actor) return;
    const kvVector3 point = actor->GetPosition();
    manager->ApplyGlobalForce(time, point, nullptr, 1, stats->isAggressive ? AggressivePush : 0, 0, actor, &damage);
}

std::int32_t INJECTORTOOL::HandleMessage(std::uint32_t id, std::int32_t size, void* data) {
    if (id != WeaponMessage::SetActionMods) return USEITEM::HandleMessage(id, size, data);
    if (!TakeActionMods(size, data, "\nINJECTORTOOL - Message 'SetActionMods' received ...", true)) return 0;
    BYTE slot = 0;
    // The slot is an optional seventh float at offset 24, so it needs 28 bytes; shorter messages
    // load slot 0.
    if (size >= 28) {
        float value = 0.0f;
        std::memcpy(&value, static_cast<const BYTE*>(data) + 24, sizeof value);
        // Only a slot number that fits one; anything else loads the first.
        if (std::isfinite(value) && value >= 0.0f && value < 256.0f) slot = static_cast<BYTE>(value);
    }
    ProcessAmmoType(slot);
    // Use divides this same factor back out for the unscaled effect.
    damageFactor = stats->damageModifier * dmg;
    ComputeTiming(false);
    WEAPONAIMINGRECORD aiming;
    aiming.speedModifier = stats->speedModifier;
    aiming.pointFlag = 0;
    aiming.rangeFlag = 0;
    // The owner is told the same reach that CanUse enforces.
    aiming.maxRange = GetReach();
    aiming.weaponClass = AimingInjector;
    if (log) {
        Log("Strength: \t%0.3f", static_cast<double>(damageFactor));
        Log("ShotDuration: \t%0.3f", static_cast<double>(shotInterval));
        Log("Range: \t\t%0.3f", static_cast<double>(aiming.maxRange));
    }
    SendAiming(aiming);
    return 1;
}

ENERGYINJECTOR::ENERGYINJECTOR(HOSTCONTEXT* context, void* owner, float, std::uint16_t typeId)
    : INJECTORTOOL(typeId, context, mineitems_Owner(owner), true) {}

PROTECTIONINJECTOR::PROTECTIONINJECTOR(HOSTCONTEXT* context, void* owner, float, std::uint16_t typeId)
    : INJECTORTOOL(typeId, context, mineitems_Owner(owner), true) {}

// Passing false lets this injector reach another actor, unlike the two above.
PURGATIONINJECTOR::PURGATIONINJECTOR(HOSTCONTEXT* context, void* owner, float, std::uint16_t typeId)
    : INJECTORTOOL(typeId, context, mineitems_Owner(owner), false) {}
