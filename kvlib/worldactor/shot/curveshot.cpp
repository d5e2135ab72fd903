/*
 * Flies a shot along a half-sine arc and leaves it to the derived class what happens where it
 * lands. The constructor fixes the start, chord, rate and height; after that Update works out the
 * position from the flight time alone, traces the step to it and calls the virtual OnHit on an
 * impact. The leaves deal their damage through DamageArea before they look at effects, so damage
 * does not depend on effects being on. PreRender draws from lastPoint, the position at the
 * previous drawn frame, and moves it on only after drawing.
 */
#include "worldactor/shot/curveshot.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/World/collision.h"
#include "fx/fxscriptmgr.h"
#include "gamebase/actorobject.h"
#include "gamebase/worldgrid.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "worldactor/shot/bulletshot.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/shotrandom.h"

namespace {

constexpr float curveshot_Pi = std::numbers::pi_v<float>;
constexpr int curveshot_RingCount = 48;
// 48 steps of 7.5 degrees make the full 360, so the count and the step have to change together.
constexpr float curveshot_RingStep = 7.5f * curveshot_Pi / 180.0f;
constexpr float curveshot_RingLift = 0.05f;
constexpr std::int32_t curveshot_RingJitter = 1000;  // thousandths of half a radian
constexpr std::int32_t curveshot_RingRise = 32;      // vertical speed -32..31
constexpr std::int32_t curveshot_TrailSpeed = 32;    // -32..32 per axis
constexpr float curveshot_EffectLift = 20.0f;
constexpr std::uint16_t curveshot_Dust = 7;
constexpr std::uint16_t curveshot_Web = 23;
constexpr std::uint16_t curveshot_SoundKind = 6;

// Mass and radius as the whole numbers the world manager takes; a row's value beyond the
// int range stands at its end, one that is no number at 0.
std::int32_t curveshot_Whole(float value) {
    if (std::isnan(value)) return 0;
    // 2147483520 is the largest float below 2^31. The int maximum itself would round up to 2^31 as
    // a float, and casting that back to int is undefined.
    return static_cast<std::int32_t>(std::clamp(value, -2147483648.0f, 2147483520.0f));
}

kvVector3 curveshot_Add(const kvVector3& a, const kvVector3& b, float scale) {
    return {a.X + b.X * scale, a.Y + b.Y * scale, a.Z + b.Z * scale};
}

float curveshot_Between(std::int32_t lo, std::int32_t hi) {
    return static_cast<float>(SHOTVISUALRANDOM::Get().Between(lo, hi));
}

}  // namespace

// ---- construction ----

CURVESHOT::CURVESHOT(HOSTCONTEXT* context, std::uint16_t shotId, const SHOTBULLETRECORD& record, float time,
                     float arcFactor)
    : SHOT(context, shotId, record.factor, record.damageId, record.weaponId) {
    SetClock(time);
    position = record.start;
    start = record.start;
    lastPoint = record.start;
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    // An id the manager no longer knows gives null, and the shot then flies along the record's
    // direction as if it had no target.
    BASEWORLDACTOR* target = record.targetId != SHOTBULLETRECORD::NoTarget && manager
                                 ? manager->GetActor(static_cast<std::uint32_t>(record.targetId))
                                 : nullptr;
    end = target ? target->GetPosition() : curveshot_Add(start, record.direction, NoTargetReach);
    chord = {end.X - start.X, end.Y - start.Y, end.Z - start.Z};
    // The rate makes the shot cover its chord at the row's speed: with a chord of 500 and a speed
    // of 250 it is pi / 2 radians a second, so the arc's end at pi comes after 2 seconds.
    const float length = kvVector3_Length(&chord);
    // An arc of next to no length would be flown at once: it takes a second instead.
    arcRate = length < ShortChord ? 1.0f : curveshot_Pi / length * info->speed;
    // The peak is half the chord times the leaf's factor: a chord of 500 rises 250 for the boulder
    // (1.0) but 75 for the net (0.3).
    arcHeight = length * 0.5f * arcFactor;
}

CURVESHOT::~CURVESHOT() = default;

// ---- flight ----

kvVector3 CURVESHOT::ArcPoint(float flown) const {
    // Theta runs from 0 at the start to pi at the end, and theta / pi is the share of the chord
    // covered. Past pi the share exceeds 1 and the sine turns negative, so the shot goes on beyond
    // its end and below the chord line.
    const float theta = arcRate * flown;
    kvVector3 at = curveshot_Add(start, chord, theta / curveshot_Pi);
    at.Y += std::sin(theta) * arcHeight;
    return at;
}

// One step of the flight. The time flown is advanced only after the move, so the first call traces
// from the start to the start. An impact marks the shot finished but leaves it in place until the
// next call queues its removal.
void CURVESHOT::Update(float, float dt) {
    if (IsFinished()) {
        QueueRemoval();
        return;
    }
    // A row without a speed gives no rate: such an arc would never end.
    if (!(arcRate > 0.0f) || !std::isfinite(arcRate)) {
        QueueRemoval();
        return;
    }
    // The point for the time flown so far: the shot trails its arc by one frame.
    const kvVector3 next = ArcPoint(elapsed);
    BASEWORLDACTOR* hit = nullptr;
    kvCollisionInfo collision{};
    // The trace begins where the last one ended, so the traced pieces join up and nothing between
    // two frames is skipped.
    const std::uint16_t result = TraceImpact(position, next, &hit, &collision, 0);
    // A trace flagged as absorbed is no impact: OnHit is not called and the shot flies on. The
    // answer of OnHit is not used here.
    if (result != 0 && !(result & TraceAbsorbed)) {
        OnHit(GetClock(), hit, &collision);
        SetFinished();
    }
    position = next;
    elapsed += dt;
    // The extra quarter lets the shot find ground behind or below its target. With a chord of 500
    // and a factor of 1 it ends 125 beyond the end point and about 177 below the chord line.
    if (arcRate * elapsed > EndParameter) {
        QueueRemoval();
        return;
    }
    // The grid is told of the new position after the move; a shot whose removal was just queued is
    // not linked again.
    WORLDGRID* grid = context && context->worldManager ? context->worldManager->GetWorldGrid() : nullptr;
    if (grid) grid->LinkActor(GetGridNode(), GetClock(), position);
}

bool CURVESHOT::OnHit(float, BASEWORLDACTOR*, kvCollisionInfo*) { return false; }

// ---- impact ----

void CURVESHOT::DamageArea(const kvVector3& at) {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    if (!manager) return;
    // Whoever the trace touched, the blast alone decides who takes damage.
    DAMAGEINFO damage(context, GetShooter(), weaponId, damageId, damageFactor, 0, DamageKind, 0);
    manager->ApplyGlobalForce(GetClock(), at, nullptr, 1, curveshot_Whole(info->mass),
                              curveshot_Whole(info->radius), &damage);
}

void CURVESHOT::Particle(std::uint16_t kind, const kvVector3& at, const kvVector3& velocity, const float colour[4],
                         float size, std::uint32_t life) const {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    if (EffectsOn() && manager) manager->AddParticles(kind, at, velocity, colour, size, life, 0.0f);
}

void CURVESHOT::Ring(std::uint16_t kind, const kvVector3& at, float speed, const float colour[4], float size,
                     std::uint32_t life) const {
    // Leaving early also spares the random draws, which Particle's own check would come too late
    // to prevent.
    if (!EffectsOn()) return;
    for (int i = 0; i < curveshot_RingCount; ++i) {
        // The jitter adds 0 to 0.5 radian, up to about 28.6 degrees, so a particle can land past
        // its neighbours' steps and the ring looks uneven.
        const float angle = static_cast<float>(i) * curveshot_RingStep +
                            curveshot_Between(0, curveshot_RingJitter) / (2.0f * curveshot_RingJitter);
        const kvVector3 v{std::cos(angle) * speed, curveshot_Between(-curveshot_RingRise, curveshot_RingRise),
                          std::sin(angle) * speed};
        // Starting 0.05 of the velocity away opens the ring at once: 25 units out at speed 500, 5
        // units at speed 100.
        Particle(kind, curveshot_Add(at, v, curveshot_RingLift), v, colour, size, life);
    }
}

void CURVESHOT::Trail(std::uint16_t kind, int count, float lift, const float colour[4], float size,
                      std::uint32_t life) const {
    if (!EffectsOn()) return;
    for (int i = 0; i < count; ++i) {
        // The upper bound is exclusive, so the + 1 makes the range reach 32 and keeps the drift
        // even in both directions.
        const kvVector3 v{curveshot_Between(-curveshot_TrailSpeed, curveshot_TrailSpeed + 1),
                          curveshot_Between(-curveshot_TrailSpeed, curveshot_TrailSpeed + 1),
                          curveshot_Between(-curveshot_TrailSpeed, curveshot_TrailSpeed + 1)};
        Particle(kind, curveshot_Add(lastPoint, v, lift), v, colour, size, life);
    }
}

// ---- the boulder ----

BOULDERSHOT::BOULDERSHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record, float time)
    : CURVESHOT(context, FixedShotId, BULLETSHOT::Read(record), time, ArcFactor) {
    // Drawn before the effects check, so GetSpin has a starting pitch and yaw even where no model
    // is made.
    spin = {curveshot_Between(0, 360), curveshot_Between(0, 360), 0.0f};
    if (!EffectsOn()) return;
    // The model is kept only if Create succeeds; otherwise the pointer stays null, which the
    // destructor and PreRender allow for.
    auto* made = new ACTOROBJECT(context);
    if (made->Create(Model, ModelSection, static_cast<BASEWORLDACTOR*>(this), 0, 0, 0, ModelScale, position, spin))
        model = made;
    else
        delete made;
}

BOULDERSHOT::~BOULDERSHOT() {
    // The model is released before it is deleted; without effects there is none, and deleting null
    // does nothing.
    if (model) model->Release();
    delete model;
}

bool BOULDERSHOT::OnHit(float, BASEWORLDACTOR*, kvCollisionInfo* collision) {
    if (!collision) return true;
    const kvVector3 impact = collision->Impact;
    DamageArea(impact);
    if (!EffectsOn()) return true;
    CameraShake(impact, 600.0f, 11.0f);
    kvVector3 point = impact;
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    kvVector3 lifted = impact;
    // Only a hit on something other than an actor lifts the debris and sound off the surface, by
    // up to 20 units along its normal. The dust ring stays at the impact itself.
    if (!collision->Actor && manager && manager->TraceLine(impact, collision->PlaneNormal, curveshot_EffectLift, &lifted))
        point = lifted;
    if (context) context->SpawnDebrisExplosionsAt(point, 250.0f, 4);
    Sound(3, curveshot_SoundKind, point, 700.0f);
    const float dust[4] = {0, 0, 0, 128};
    Ring(curveshot_Dust, impact, 500.0f, dust, 0.6f, 1000);
    return true;
}

void BOULDERSHOT::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    const float dust[4] = {64, 64, 64, 255};
    // Has to come before lastPoint is moved on, or the dust would start at the boulder's new
    // position instead of behind it.
    Trail(curveshot_Dust, 2, 0.05f, dust, 0.4f, 500);
    spin.X += SpinRate * step;
    spin.Y -= SpinRate * step;
    if (model && EffectsOn()) model->AnimateAt(position, spin, time + step);
    lastPoint = position;
}

// ---- the spider's net ----

SPIDERNETSHOT::SPIDERNETSHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record, float time)
    : CURVESHOT(context, FixedShotId, BULLETSHOT::Read(record), time, ArcFactor) {}

bool SPIDERNETSHOT::OnHit(float, BASEWORLDACTOR*, kvCollisionInfo* collision) {
    if (!collision) return true;
    // No effects check follows, because Ring makes its own.
    DamageArea(collision->Impact);
    const float web[4] = {255, 255, 255, 255};
    Ring(curveshot_Web, collision->Impact, 100.0f, web, 1.0f, 500);
    return true;
}

void SPIDERNETSHOT::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    const float web[4] = {255, 255, 255, 255};
    Trail(curveshot_Web, 3, 0.0f, web, 0.6f, 500);
    lastPoint = position;
}

// ---- the custom curve shot ----

CUSTOMCURVESHOT::CUSTOMCURVESHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record, float time)
    : CUSTOMCURVESHOT(context, BULLETSHOT::Read(record), time) {}

CUSTOMCURVESHOT::CUSTOMCURVESHOT(HOSTCONTEXT* context, const SHOTBULLETRECORD& record, float time)
    : CURVESHOT(context, record.shotId, record, time, ArcFactor) {
    FXSCRIPTMGR* scripts = context ? context->effectScripts : nullptr;
    if (!EffectsOn() || !scripts) return;
    frameEffect = scripts->CreateEffect(info->frameFx);
    hitEffect = scripts->CreateEffect(info->hitFx);
}

CUSTOMCURVESHOT::~CUSTOMCURVESHOT() {
    // The effect handles go back to the manager that made them, so it has to outlive the shot;
    // without one nothing is freed.
    FXSCRIPTMGR* scripts = context ? context->effectScripts : nullptr;
    if (!scripts) return;
    scripts->FreeEffect(frameEffect);
    scripts->FreeEffect(hitEffect);
}

bool CUSTOMCURVESHOT::OnHit(float, BASEWORLDACTOR*, kvCollisionInfo* collision) {
    if (!collision) return true;
    const kvVector3 impact = collision->Impact;
    DamageArea(impact);
    if (!EffectsOn()) return true;
    // A sound id of 0 or less is silent. The last argument varies per hit from 0.75 to just under
    // 1.25.
    if (info->hitSoundId > 0)
        Sound(static_cast<std::uint16_t>(info->hitSoundId), curveshot_SoundKind, impact, 300.0f, 0.9f,
              0.75f + curveshot_Between(0, 256) / 512.0f);
    FXSCRIPTMGR* scripts = context ? context->effectScripts : nullptr;
    if (scripts && hitEffect) scripts->TriggerEffect(hitEffect, 0.0f, 1.0f, impact, impact, collision->PlaneNormal);
    return true;
}

void CUSTOMCURVESHOT::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    FXSCRIPTMGR* scripts = context ? context->effectScripts : nullptr;
    // The first number is the time within the current second, 0 up to 1. The direction passed is
    // the whole chord, not the momentary heading on the arc.
    if (EffectsOn() && scripts && frameEffect)
        scripts->TriggerEffect(frameEffect, std::fmod(time, 1.0f), step, lastPoint, position, chord);
    lastPoint = position;
}
