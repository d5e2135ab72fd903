/*
 * Flies a fast shot through the world in short traced steps, settles its damage on impact and
 * draws it between updates. Update turns a homing shot, saves the old position and clock, then
 * lets Fly advance both; Fly hands an impact to the virtual OnHit, which picks the damage and
 * passes it to Apply. PreRender interpolates between the saved and the current point, so both must
 * be set before the flight moves on. A shot that ends is only marked finished by Fly; Update then
 * queues its removal.
 */
#include "worldactor/shot/bulletshot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "definitions/texturerscmgr.h"
#include "engine/Engine/angles.h"
#include "engine/World/userpoly.h"
#include "fx/worldgfx.h"
#include "gamebase/worldgrid.h"
#include "gamebase/worldmgr.h"
#include "host/basefunc.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "platform/crt/crt.h"
#include "worldactor/shot/damageinfo.h"

namespace {

constexpr BYTE bulletshot_DirectKind = 2;

kvVector3 bulletshot_Add(const kvVector3& a, const kvVector3& b, float scale) {
    return {a.X + b.X * scale, a.Y + b.Y * scale, a.Z + b.Z * scale};
}

// The definition mass as the integer force base: truncated, within the int range.
std::int32_t bulletshot_Truncate(float value) {
    // NaN is the one value unequal to itself; it gives no force.
    if (!(value == value)) return 0;
    // 2147483520 is the largest float below 2^31. Clamping from there keeps the cast below in
    // range, as converting a float too large for the int is undefined.
    if (value >= 2147483520.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

}  // namespace

// ---- construction ----

SHOTBULLETRECORD BULLETSHOT::Read(std::span<const std::byte> record) {
    // Derived constructors call this while building the argument for their base, so a refused
    // record throws before any part of the shot exists.
    SHOTBULLETRECORD in;
    if (!ReadShotRecord(record, &in))
        throw EXCEPTION("SHOT : corrupt spawn record (%d bytes)", static_cast<int>(record.size()));
    return in;
}

// The saved position and time start equal to the current ones, so a shot drawn before its first
// Update appears at its start point. The base is built first because speed comes from the info row
// it provides.
BULLETSHOT::BULLETSHOT(HOSTCONTEXT* context, std::uint16_t shotId, const SHOTBULLETRECORD& record, float time)
    : SHOT(context, shotId, record.factor, record.damageId, record.weaponId) {
    position = record.start;
    previousPosition = record.start;
    SetClock(time);
    startTime = time;
    previousTime = time;
    drawLimit = time + DrawSpan;
    boxMin = {-1, -1, -1};
    boxMax = {1, 1, 1};
    SetRecordFlags(record.freeShot, record.secondFlag);
    direction = record.direction;
    speed = info->speed;
    range = record.range;
    targetId = record.targetId;
    homing = record.targetId != SHOTBULLETRECORD::NoTarget ? 1 : 0;
    targetHeight = record.targetHeight;
}

BULLETSHOT::~BULLETSHOT() = default;

// ---- flight ----

void BULLETSHOT::UpdateHoming() {
    // The target is looked up by id on each call and no pointer is kept, so an actor removed
    // between updates just ends the homing.
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    BASEWORLDACTOR* target = manager ? manager->GetActor(static_cast<std::uint32_t>(targetId)) : nullptr;
    if (!target) {
        homing = 0;
        return;
    }
    kvVector3 aim = target->GetPosition();
    // Aims above the actor's position by 3 units per step of targetHeight: a height of 10 aims 30
    // units up.
    aim.Y += HeightUnit * static_cast<float>(targetHeight);
    kvVector3 towards{aim.X - position.X, aim.Y - position.Y, aim.Z - position.Z};
    // A negative dot product means the target lies behind the flight. The first step skips the
    // test, so a shot may still turn round to its target right after launch.
    if (!firstStep && kvVector3_DotProduct(&towards, &direction) < 0.0f) {
        homing = 0;
        return;
    }
    const float distance = kvVector3_Normalize(&towards);
    // Standing on the aim point gives no direction: keep the one there is.
    if (distance > 0.0f) direction = towards;
    // Tested after the turn, so the last correction is kept: with 300 of range left and the target
    // 400 away, the shot turns to it once more and then flies straight.
    if (distance > range) homing = 0;
    firstStep = 0;
}

void BULLETSHOT::Fly(float dt) {
    // A row without a speed would never use up its range.
    if (!(speed > 0.0f)) {
        SetFinished();
        return;
    }
    float covered = 0.0f;
    // A dt of 0.5 is flown as 0.2, 0.2 and 0.1. The body runs at least once, so even a dt of zero
    // makes one trace.
    do {
        const float step = std::min(dt - covered, MaxStep);
        SetClock(GetClock() + step);
        covered += step;
        // Only a candidate: position moves there once the trace finds the way clear.
        const kvVector3 end = bulletshot_Add(position, direction, step * speed);
        BASEWORLDACTOR* hit = nullptr;
        kvCollisionInfo collision{};
        const std::uint16_t result = TraceImpact(position, end, &hit, &collision, hitFlags);
        // An absorbed shot ends without OnHit, so it deals no damage and shows no impact.
        if (result & TraceAbsorbed) {
            SetFinished();
            return;
        }
        if (result != 0) {
            // The clock already stands at the end of this sub-step, while position is still at its
            // start; handlers must take the impact point from the collision.
            OnHit(GetClock(), hit, &collision);
            SetFinished();
            return;
        }
        // Charged after the trace, so the sub-step that uses up the range can still hit along its
        // full length. A range of exactly zero allows one more sub-step.
        range -= step * speed;
        if (range < 0.0f) {
            SetFinished();
            return;
        }
        position = end;
        // Nothing is drawn past the draw limit, so nothing lives past it either.
        if (GetClock() > drawLimit) {
            SetFinished();
            return;
        }
    } while (FloatLess(covered, dt) && dt - covered > 0.0f);
}

void BULLETSHOT::Update(float, float dt) {
    if (IsFinished()) {
        QueueRemoval();
        return;
    }
    // Homing runs once per update, before the flight, so the sub-steps of one update share a
    // single direction.
    if (homing) UpdateHoming();
    // Must be saved before Fly moves position and the clock, or DrawPoint would have no span to
    // interpolate over.
    previousPosition = position;
    previousTime = GetClock();
    Fly(dt);
    if (IsFinished()) {
        QueueRemoval();
        return;
    }
    WORLDGRID* grid = context && context->worldManager ? context->worldManager->GetWorldGrid() : nullptr;
    // Relinked only while the shot lives, at the position and clock that Fly left.
    if (grid) grid->LinkActor(GetGridNode(), GetClock(), position);
}

// ---- damage ----

bool BULLETSHOT::IsTarget(const BASEWORLDACTOR* actor) const {
    // 1022 names no target, not the world's own actor of that id.
    return actor && targetId != SHOTBULLETRECORD::NoTarget && actor->GetId() == static_cast<std::uint32_t>(targetId);
}

void BULLETSHOT::Apply(BASEWORLDACTOR* hit, BASEWORLDACTOR* applier, float factor, BYTE noImpact,
                       const kvCollisionInfo& collision) {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    if (!manager) return;
    // A local whose address goes to the manager, so it is valid only during that call.
    DAMAGEINFO damage(context, applier, weaponId, damageId, factor, targetHeight, bulletshot_DirectKind, noImpact);
    manager->ApplyGlobalForce(GetClock(), collision.Impact, nullptr, 1, bulletshot_Truncate(info->mass), 0, hit,
                              &damage);
}

bool BULLETSHOT::OnHit(float, BASEWORLDACTOR* hit, kvCollisionInfo* collision) {
    // With HitArea set and HitInert clear, or with no actor hit, nothing is damaged. The return
    // value is true on every path.
    if ((hitFlags & (HitArea | HitInert)) == HitArea || !hit || !collision) return true;
    BASEWORLDACTOR* shooter = GetShooter();
    if (IsTarget(hit)) {
        // The target takes the full factor whatever the distance, but only while the shooter can
        // still be found.
        if (shooter) Apply(hit, GetApplier(shooter), damageFactor, freeShot, *collision);
        return true;
    }
    const float radius = info->radius;
    if (radius > OtherActorRadius) {
        const kvVector3& at = hit->GetPosition();
        const float d = kvVector3_DistanceBetween(&at, &collision->Impact);
        // Falls off linearly from the impact to the actor's position: radius 50 and distance 10
        // leave 0.8 of the factor, and at 50 or beyond nothing is applied. A lost shooter does not
        // prevent this damage; the applier is then null.
        if (d < radius)
            Apply(hit, shooter ? GetApplier(shooter) : nullptr, damageFactor * (1.0f - d / radius), freeShot,
                  *collision);
        return true;
    }
    // A small-radius shot reports the touch with factor 0 and noImpact set, in the name of the
    // shooter itself and not of GetApplier's result.
    if (shooter) Apply(hit, shooter, 0.0f, 1, *collision);
    return true;
}

// ---- looks ----

kvVector3 BULLETSHOT::DrawPoint(float t) const {
    // With steps at 10.0 and 10.2, a t of 10.15 gives f = 0.75. The span is zero before the first
    // flight, and the test also avoids that division.
    const float span = GetClock() - previousTime;
    if (!(span > 0.0f)) return position;
    // Between the two steps only: a later frame time never draws past the shot.
    const float f = std::clamp((t - previousTime) / span, 0.0f, 1.0f);
    return {previousPosition.X + (position.X - previousPosition.X) * f,
            previousPosition.Y + (position.Y - previousPosition.Y) * f,
            previousPosition.Z + (position.Z - previousPosition.Z) * f};
}

kvUserVertex BULLETSHOT::Vertex(const kvVector3& at, float red, float green, float blue, float alpha) {
    return kvUserVertex{at.X, at.Y, at.Z, 0.0f, 0.0f, red, green, blue, alpha, 0};
}

kvBitmap* BULLETSHOT::PeekTexture(WORD index, WORD bank) const {
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;
    return textures ? static_cast<kvBitmap*>(textures->Peek(index, bank)) : nullptr;
}

bool BULLETSHOT::QueuePoly(const kvUserVertex* vertices, std::int32_t count, kvBitmap* bitmap, std::int32_t kind,
                           float scale) const {
    kvWorld* world = EngineWorld();
    if (!EffectsOn() || !world) return false;
    return kvWorld_QueueUserPoly(world, vertices, count, bitmap, kind, PolyFlags, scale) != 0;
}

void BULLETSHOT::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    const float t = time + step;
    if (!EffectsOn() || !Drawable(t)) return;
    // The light and the tracer use this interpolated point, so they stay together between updates;
    // the band reaches TracerLength ahead of it.
    const kvVector3 at = DrawPoint(t);
    UpdateLight(at);
    const kvUserVertex band[2] = {Vertex(at, 255, 200, 128, 255),
                                  Vertex(bulletshot_Add(at, direction, TracerLength), 255, 200, 128, 255)};
    QueuePoly(band, 2, PeekTexture(7, 4), PolyBand, 1.0f);
}

void BULLETSHOT::Emit(std::uint16_t kind, const kvVector3& at, const kvVector3& v, float red, float green, float blue,
                      float alpha, float size, std::uint32_t life) const {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    if (!EffectsOn() || !manager) return;
    const float colour[4] = {red, green, blue, alpha};
    manager->AddParticles(kind, at, v, colour, size, life, 0.0f);
}

void BULLETSHOT::EmitHemisphere(std::uint16_t kind, int count, const kvVector3& at, const kvVector3& normal, int range,
                                float red, float green, float blue, float alpha, float size,
                                std::uint32_t life) const {
    for (int i = 0; i < count; ++i) {
        // A new vector for each particle, so the burst spreads over the side the normal faces.
        kvVector3 v{0, 0, 0};
        RandomVectorInHemisphere(&normal, &v, range);
        Emit(kind, at, v, red, green, blue, alpha, size, life);
    }
}

void BULLETSHOT::DustPuff(const kvVector3& at) const {
    // Each axis gets a whole number from -25 to 24.
    const kvVector3 v{static_cast<float>(crt::rand() % 50 - 25), static_cast<float>(crt::rand() % 50 - 25),
                      static_cast<float>(crt::rand() % 50 - 25)};
    Emit(7, at, v, 128, 128, 128, 200, 0.1f, 1000);
}

bool BULLETSHOT::Ricochet(const kvVector3& at) const {
    // With effects off the test stops before rand, so no random number is used up.
    if (!EffectsOn() || (crt::rand() & 3) != 0) return false;
    const int r = crt::rand() % 256;
    // r / 512 runs from 0 to just under 0.5, so the last argument lies between 0.75 and 1.25.
    Sound(1, 6, at, 300.0f, 0.9f, 0.75f + static_cast<float>(r) / 512.0f);
    return true;
}

// ---- bullet impact effects ----

bool BULLETSHOT2::OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) {
    // Damage comes first and does not depend on effects being on. A hit on the intended target
    // then returns without any impact effects.
    BULLETSHOT::OnHit(time, hit, collision);
    if (!EffectsOn() || !collision || IsTarget(hit)) return true;
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    const kvVector3& normal = collision->PlaneNormal;
    // The decal is left only where neither the trace nor the collision names an actor, so it is
    // not pinned to something that can move away.
    if (!hit && !collision->Actor && manager)
        manager->AddImpactDecal(PeekTexture(2, 2), 1.5f, 1.5f, collision->Impact, normal, 0,
                                static_cast<float>(crt::rand() % 16), 0, 255.0f);
    // One unit off the surface along its normal, so that the effects do not start inside it.
    const kvVector3 at = bulletshot_Add(collision->Impact, normal, 1.0f);
    Ricochet(at);
    EmitHemisphere(27, 3, at, normal, 1000, 255, 255, 125, 255, 0.5f, 200);
    Emit(14, at, {0, 0, 0}, 255, 240, 200, 255, 0.8f, 1000);
    DustPuff(at);
    return true;
}
