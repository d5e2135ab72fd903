/*
 * Carries what shots have in common: the definition row, the light, effects and sounds, state
 * messages, and the trace that finds an impact and deals its damage. The constructor copies the
 * row into info, and TraceImpact later takes mass and radius from it. The low ten bits of the
 * shot's id tie it to its shooter, both for the trace filter and for crediting damage. Effects,
 * sounds and lights depend on EffectsOn, while damage does not. A shot ends through QueueRemoval,
 * and its destructor takes the light out of the engine world.
 */
#include "worldactor/shot/shot.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "definitions/definitions.h"
#include "definitions/weapondefs.h"
#include "engine/Actor/actor.h"
#include "engine/World/light.h"
#include "engine/World/world.h"
#include "fx/worldgfx.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldgrid.h"
#include "gamebase/worldmgr.h"
#include "host/configmanager.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "worldactor/shot/damageinfo.h"

namespace {

// The low ten bits of an id name the owner: a shot with id 0x1405 belongs to actor 5.
constexpr std::uint32_t shot_OwnerBits = 0x3FF;
// Depth exceeds half size so the probe box stays behind a flat surface: for a floor at height 10
// it is centred at 7 and spans 5 to 9.
constexpr float shot_ProbeDepth = 3.0f;
constexpr float shot_ProbeHalfSize = 2.0f;
constexpr float shot_HeightUnit = 3.0f;
constexpr BYTE shot_DirectKind = 2;
constexpr BYTE shot_AreaKind = 3;
constexpr std::uint32_t shot_EffectCategory = 7;

// A setting read as a boolean each time; an unregistered one has its registered default.
bool shot_Setting(const char* key, bool fallback) {
    const ConfigImpl* setting = GetConfigManager()->Find(key);
    return setting ? *setting->GetValueBool() : fallback;
}

// A definition value as the integer the world manager takes: truncated toward zero,
// within the int range (not a number: 0).
std::int32_t shot_Truncate(float value) {
    if (!(value == value)) return 0;
    // 2147483520 is the largest float below 2^31. Converting a float outside the integer's range
    // is undefined, so both ends are caught before the cast.
    if (value >= 2147483520.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// The hit height in units of 3 above the actor's origin; it is a byte, so heights above
// 765 units are the highest byte rather than wrapping to a low one.
BYTE shot_HeightByte(float impactY, float actorY) {
    // Impacts level with or below the origin give 0, and so does a height that is not a number. An
    // impact 300 units up gives 100.
    if (!(impactY > actorY)) return 0;
    const float units = (impactY - actorY) / shot_HeightUnit;
    if (!(units < 255.0f)) return 255;
    return static_cast<BYTE>(units);
}

}  // namespace

// ---- the trace filter ----

bool SHOTHITFILTER::Hits(const BASEWORLDACTOR* owner) const {
    // Something without an owner stops the shot. With HitFilterSelf only the shot itself is passed
    // through, so its shooter can be hit; otherwise everything sharing the owner bits is passed
    // through, the shooter and its other shots included.
    if (!owner) return true;
    if (flags & SHOT::HitFilterSelf) return owner != shot;
    return !shot || (owner->GetId() & shot_OwnerBits) != (shot->GetId() & shot_OwnerBits);
}

bool SHOTHITFILTER::Hits(const kvActor* actor) const {
    return Hits(static_cast<const BASEWORLDACTOR*>(kvActor_GetUserData(actor)));
}

// The engine's trace callback, where 1 lets the candidate count as a hit. World models come
// without an actor and so count as hits. The context must be the SHOTHITFILTER given to the trace.
std::int32_t SHOTHITFILTER::Test(kvWorld_Model*, kvActor* actor, void* context) {
    if (!actor || !context) return 1;
    return static_cast<const SHOTHITFILTER*>(context)->Hits(actor) ? 1 : 0;
}

// ---- construction ----

SHOT::SHOT(HOSTCONTEXT* context, std::uint16_t shotId, float damageFactor, std::uint16_t damageId,
           std::uint16_t weaponId)
    : BASEWORLDACTOR(context), weaponId(weaponId), shotId(shotId), damageFactor(damageFactor) {
    SetTypeMask(ShotTypeMask);
    const Def::Shot* row = FindShotDef(static_cast<std::int32_t>(shotId));
    // Thrown before the light is made, because the destructor does not run for an object whose
    // constructor throws.
    if (!row) throw EXCEPTION("SHOT : ShotInfo not found (ShotID=%d)", static_cast<int>(shotId));
    info = std::make_unique<ShotInfo>();
    info->damageId = row->DamageId;
    info->mass = row->Mass;
    info->radius = static_cast<float>(row->Radius);
    info->speed = row->Speed;
    info->hitSoundId = row->HitSoundId;
    info->frameFx = row->FrameFx.c_str();
    info->hitFx = row->HitFx.c_str();
    // A damage id of 0 from the caller means the row's own id.
    this->damageId = damageId != 0 ? damageId : static_cast<std::uint16_t>(row->DamageId);
    hitFlags = static_cast<std::uint32_t>(row->HitFlags);
    definitionColour[0] = static_cast<float>(row->DynamicLightRed);
    definitionColour[1] = static_cast<float>(row->DynamicLightGreen);
    definitionColour[2] = static_cast<float>(row->DynamicLightBlue);
    std::int32_t radius = row->DynamicLightSize;
    // Integer halving: a size of 9 becomes 4, and a size of 1 becomes 0 and so makes no light.
    if (!shot_Setting("game.misc.bigshotlights", true)) radius /= 2;
    if (radius != 0)
        CreateLight(definitionColour[0], definitionColour[1], definitionColour[2], static_cast<float>(radius));
}

SHOT::~SHOT() { RemoveLight(); }

kvWorld* SHOT::EngineWorld() const {
    return context && context->worldManager ? context->worldManager->GetEngineWorld() : nullptr;
}

bool SHOT::EffectsOn() const { return context && context->effectsOn; }

// False only for a pure client; a host that is both server and client has authority, and so has
// one that is neither.
bool SHOT::PlaysAuthority() const { return !context || context->isServer || !context->isClient; }

void SHOT::CameraShake(const kvVector3& at, float radius, float strength) const {
    BASEWORLDACTOR* player = context ? context->controlledActor : nullptr;
    if (!EffectsOn() || !player) return;
    // The receiver reads this as raw bytes, so the order and the size of 20 are part of the
    // message. It lives on the stack and is gone after the call.
    struct {
        kvVector3 point;
        float radius;
        float strength;
    } shake{at, radius, strength};
    static_assert(sizeof shake == 20);
    player->ProcessMessage(MsgCameraShake, sizeof shake, &shake);
}

void SHOT::Sound(std::uint16_t soundId, std::uint16_t kind, const kvVector3& at, float radius, float volume,
                 float pitch) const {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    if (!EffectsOn() || !manager) return;
    WORLDGFX* sound = CreateSoundFx(context, soundId, kind, 1, &at, radius, 0, volume, pitch);
    // The manager owns the sound once it accepts it; a refused one is still ours to delete.
    if (sound && !manager->AddWorldGfx(sound, false)) delete sound;
}

WORLDGFX* SHOT::AddEffect(std::uint32_t typeId, const void* record, std::int32_t size) const {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    if (!EffectsOn() || !manager) return nullptr;
    COMPONENT* made = CreateComponent(GetComponentFactory(), context, shot_EffectCategory, typeId, 0, size,
                                      static_cast<const std::byte*>(record), GetClock());
    auto* effect = dynamic_cast<WORLDGFX*>(made);
    // A world that takes no effects would leave it to nobody.
    if (!effect || !manager->AddWorldGfx(effect, false)) {
        delete made;
        return nullptr;
    }
    return effect;
}

// ---- state updates ----

const BYTE* SHOT::UpdateState(const NETMESSAGE* message, std::int32_t* size) const {
    constexpr BYTE updateType = 17;
    constexpr std::int32_t header = 6;
    // The length is tested before the type byte is read. Other message types are turned away
    // silently; only a truncated update is logged.
    if (!message || !message->data || message->length < 1 || message->data[0] != updateType) return nullptr;
    if (message->length < header + 1) {
        LogMessage("@WWA : Update Message corrupted : Size %i", message->length);
        return nullptr;
    }
    // With authority, only messages carrying our own connection id are accepted, and none without
    // a session manager. A pure client accepts an update from any station.
    if (PlaysAuthority()) {
        GAMENETMGR* sender = context ? context->sessionManager : nullptr;
        if (!sender || message->station != sender->GetConnectionId()) return nullptr;
    }
    // A message of 47 bytes leaves 41 of state. The pointer returned points into the message, so
    // it must not outlive it. On a null answer size is left untouched.
    if (size) *size = message->length - header;
    return message->data + header;
}

void SHOT::SendState(BYTE station, std::uint16_t classId, const BYTE* state, std::int32_t size,
                     std::uint16_t flags) const {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    // A size of 0, which WriteState answers when it lacks room, sends nothing.
    if (size <= 0 || !manager) return;
    if (station != 255) {
        manager->SendActorUpdate(station, classId, id, size, state, flags);
        return;
    }
    // Station 255 means no single receiver: the update goes to the grid areas at the shot's
    // position, or nowhere if there are none.
    WORLDGRID* grid = manager->GetWorldGrid();
    if (!grid) return;
    BYTE areas[WORLDGRID::AreaCount] = {};
    const int count = grid->GetAreasAt(areas, WORLDGRID::AreaCount, position);
    if (count > 0) manager->SendActorUpdateTo(areas, count, classId, id, size, state, flags);
}

// ---- the light ----

bool SHOT::CreateLight(float red, float green, float blue, float radius) {
    // Colour and radius are kept even when no light can be made. A repeated call reuses the
    // existing light and only sets its attributes again.
    lightRadius = radius;
    lightColour[0] = red;
    lightColour[1] = green;
    lightColour[2] = blue;
    lightColour[3] = 255.0f;
    if (!EffectsOn()) return false;
    if (!light) {
        kvWorld* world = EngineWorld();
        if (!world) return false;
        light = kvWorld_AddLight(world);
        if (!light) return false;
        // Remembered so that the light is later removed from the world it was added to.
        lightWorld = world;
    }
    kvWorld_SetLightAttributes(lightWorld, light, &position, lightColour, lightRadius,
                               shot_Setting("game.misc.shot-lights-cast-shadows", true) ? 1 : 0);
    return true;
}

bool SHOT::UpdateLight(const kvVector3& at) {
    // Never creates a light. The point given moves the light alone; the shot's position stays as
    // it is.
    if (!EffectsOn() || !light) return false;
    kvWorld_SetLightAttributes(lightWorld, light, &at, lightColour, lightRadius,
                               shot_Setting("game.misc.shot-lights-cast-shadows", true) ? 1 : 0);
    return true;
}

bool SHOT::RemoveLight() {
    // Effects are not asked about, so a light made while they were on is still removed after they
    // go off. Clearing the pointer makes a second call harmless.
    if (!light) return false;
    kvWorld_RemoveLight(lightWorld, light);
    light = nullptr;
    lightWorld = nullptr;
    return true;
}

// ---- shooter, applier, removal ----

BASEWORLDACTOR* SHOT::GetShooter() const {
    // Looked up by id each time instead of keeping a pointer, which could dangle once the shooter
    // is gone. Callers must expect null.
    if (!context || !context->worldManager) return nullptr;
    return context->worldManager->GetActor(id & shot_OwnerBits);
}

BASEWORLDACTOR* SHOT::GetApplier(BASEWORLDACTOR* shooter) const {
    if (!shooter) return nullptr;
    // {uint16 query, uint16 0, int32 answer}
    BYTE query[8] = {};
    // The query sits in bytes 0 and 1 and the answer in bytes 4 to 7. An unhandled message or an
    // answer of 0 leaves the shooter as applier; any other answer is the id of the actor to
    // credit.
    std::memcpy(query, &QueryActsFor, sizeof QueryActsFor);
    if (!shooter->ProcessMessage(MsgActsFor, sizeof query, query)) return shooter;
    std::int32_t answer = 0;
    std::memcpy(&answer, query + 4, sizeof answer);
    if (answer == 0) return shooter;
    // The manager is not tested here, so the shooter must come from GetShooter, which answers null
    // without one.
    return context->worldManager->GetActor(static_cast<std::uint32_t>(answer));
}

void SHOT::QueueRemoval() {
    // Set even when there is no manager to queue with. removalQueued keeps a second call from
    // queueing the same shot twice.
    finished = 1;
    if (removalQueued || !context || !context->worldManager) return;
    removalQueued = true;
    context->worldManager->QueueRemoveActor(this);
}

// ---- the trace ----

std::uint16_t SHOT::TraceImpact(const kvVector3& start, const kvVector3& end, BASEWORLDACTOR** hitActor,
                                kvCollisionInfo* collision, std::uint32_t flags) {
    kvWorld* world = EngineWorld();
    if (!world || !collision) return 0;
    const SHOTHITFILTER filter(this, flags);
    // The engine fills a local record, so the caller's collision stays untouched when nothing is
    // hit.
    kvCollisionInfo hit{};
    if (!kvWorld_Collision(world, nullptr, nullptr, &start, &end, ContentsMask, CollideFlags, UserFlags,
                           &SHOTHITFILTER::Test, const_cast<SHOTHITFILTER*>(&filter), &hit))
        return 0;
    *collision = hit;

    // A floor-like surface makes even an inert shot live.
    if (collision->PlaneNormal.Y > FloorNormalY) flags &= ~HitInert;

    std::uint16_t result = TraceSurface;
    const kvVector3& normal = collision->PlaneNormal;
    const kvVector3 probe{collision->Impact.X - shot_ProbeDepth * normal.X,
                          collision->Impact.Y - shot_ProbeDepth * normal.Y,
                          collision->Impact.Z - shot_ProbeDepth * normal.Z};
    const kvVector3 probeMin{-shot_ProbeHalfSize, -shot_ProbeHalfSize, -shot_ProbeHalfSize};
    const kvVector3 probeMax{shot_ProbeHalfSize, shot_ProbeHalfSize, shot_ProbeHalfSize};
    kvContentsInfo contents{};
    // Skipped for actors. The signed comparison tests the top bit of the contents. An absorbed
    // impact stays on the surface; any other is moved out along the normal, from height 10 to 11
    // on a floor.
    if (!collision->Actor &&
        kvWorld_GetContents(world, &probe, &probeMin, &probeMax, Collision_TestModels, 0, nullptr, nullptr,
                            &contents) &&
        (static_cast<std::int32_t>(contents.Contents) < 0 || (contents.Contents & AbsorbingContents))) {
        result = TraceAbsorbed;
    } else {
        collision->Impact.X += normal.X;
        collision->Impact.Y += normal.Y;
        collision->Impact.Z += normal.Z;
    }

    const kvVector3 impact = collision->Impact;
    // With HitFromStart the damage is applied from the start of the path, so the height byte is
    // measured from there too. The true impact is put back before OnTouch and the caller see it.
    if (flags & HitFromStart) collision->Impact = start;
    const kvVector3 routed = collision->Impact;

    BASEWORLDACTOR* actor = nullptr;
    bool engineActor = false;
    if (collision->Actor) {
        actor = static_cast<BASEWORLDACTOR*>(kvActor_GetUserData(collision->Actor));
        engineActor = actor != nullptr;
    } else if (collision->Model && !(flags & HitInert) && collision->Model->Index != 0) {
        actor = static_cast<BASEWORLDACTOR*>(collision->Model->UserData);
    }

    WORLDMGR* manager = context ? context->worldManager : nullptr;
    // Direct damage needs HitDirect without HitArea; with both set only the area damage below
    // runs, so the target is not hurt twice. Radius 0 and the actor argument aim it at this one
    // target.
    if (manager && engineActor && !(flags & HitInert) && (flags & (HitArea | HitDirect)) == HitDirect) {
        if (BASEWORLDACTOR* shooter = GetShooter()) {
            DAMAGEINFO damage(context, GetApplier(shooter), weaponId, damageId, damageFactor,
                              shot_HeightByte(routed.Y, actor->GetPosition().Y), shot_DirectKind, 0);
            if (manager->ApplyGlobalForce(GetClock(), routed, nullptr, 1, shot_Truncate(info->mass), 0, actor,
                                          &damage))
                result |= TraceDamaged;
        }
    }
    // Runs for any surface hit, bare walls included. Its outcome is not reported in the result, so
    // TraceDamaged speaks for direct hits alone.
    if (manager && (flags & (HitArea | HitInert)) == HitArea) {
        if (BASEWORLDACTOR* shooter = GetShooter()) {
            DAMAGEINFO damage(context, GetApplier(shooter), weaponId, damageId, damageFactor, 0, shot_AreaKind, 0);
            manager->ApplyGlobalForce(GetClock(), routed, nullptr, 1, shot_Truncate(info->mass),
                                      shot_Truncate(info->radius), &damage);
        }
    }
    collision->Impact = impact;

    if (actor) {
        // Set for an inert shot as well, though that one touches nothing. hitActor is written only
        // when an actor was found, so callers should set it to null beforehand.
        result |= TraceActor;
        if (!(flags & HitInert) && PlaysAuthority()) actor->OnTouch(GetClock(), this, collision);
        if (hitActor) *hitActor = actor;
    }
    return result;
}
