/*
 * Gives several kinds of shot their own lights, models, particles and impact effects on top of the
 * flight and damage of BULLETSHOT. Constructors create the lasting pieces only when effects are
 * on, so later code tests each pointer before using it, and the destructors give them up again.
 * The PreRender overrides draw at DrawPoint for time + step and stop once the shot is finished.
 * The OnHit overrides run BULLETSHOT::OnHit first, so damage is dealt even when no effect can be
 * shown.
 */
#include "worldactor/shot/creatureshots.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/Engine/angles.h"
#include "engine/World/light.h"
#include "fx/worldgfx.h"
#include "gamebase/actorobject.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldmgr.h"
#include "host/configmanager.h"
#include "host/hostcontext.h"
#include "worldactor/shot/shotrandom.h"

namespace {

constexpr std::uint32_t creatureshots_EffectCategory = 7;
constexpr float creatureshots_LightColour[4] = {255.0f, 200.0f, 100.0f, 255.0f};

kvVector3 creatureshots_Add(const kvVector3& a, const kvVector3& b, float scale) {
    return {a.X + b.X * scale, a.Y + b.Y * scale, a.Z + b.Z * scale};
}

// lo..hi-1 from the shots' own source, as a float.
float creatureshots_Random(std::int32_t lo, std::int32_t hi) {
    // The looks draw their random numbers from this one shared source, apart from the crt::rand
    // calls inside inherited helpers such as Ricochet.
    return static_cast<float>(SHOTVISUALRANDOM::Get().Between(lo, hi));
}

std::uint32_t creatureshots_Life(std::uint32_t base, std::int32_t spread) {
    // Adds a whole random part below spread: (400, 300) gives a life of 400 to 699.
    return base + static_cast<std::uint32_t>(SHOTVISUALRANDOM::Get().Below(spread));
}

// The point moved by a whole random offset in -half..half-1 on each axis.
kvVector3 creatureshots_Jitter(const kvVector3& at, std::int32_t half) {
    return {at.X + creatureshots_Random(-half, half), at.Y + creatureshots_Random(-half, half),
            at.Z + creatureshots_Random(-half, half)};
}

bool creatureshots_Shadows() {
    // Shadows are on when the setting does not exist. It is looked up on each call, so a changed
    // value reaches a light the next time that light is moved.
    const ConfigImpl* setting = GetConfigManager()->Find("game.misc.shot-lights-cast-shadows");
    return setting ? *setting->GetValueBool() : true;
}

// The model of actor resource index in section 2 at the shot's position; null when it
// cannot be made.
ACTOROBJECT* creatureshots_Model(HOSTCONTEXT* context, BASEWORLDACTOR* owner, WORD index, float scale,
                                 const kvVector3& at, const kvVector3& angles) {
    // The caller owns the returned model and must hand it to creatureshots_Release; one that fails
    // to be created is deleted here.
    auto* made = new ACTOROBJECT(context);
    if (made->Create(index, 2, owner, 0, 0, 0, scale, at, angles)) return made;
    delete made;
    return nullptr;
}

void creatureshots_Release(ACTOROBJECT*& model) {
    // Release has to come before delete, while the object still exists. The pointer is taken by
    // reference so that the owner's member ends up null, and a null model passes through
    // harmlessly.
    if (model) model->Release();
    delete model;
    model = nullptr;
}

}  // namespace

// ---- the shots with a light of their own ----

LITCREATURESHOT::LITCREATURESHOT(HOSTCONTEXT* context, std::uint16_t shotId, std::span<const std::byte> record,
                                 float time)
    : BULLETSHOT(context, shotId, BULLETSHOT::Read(record), time) {
    // With effects off the shot has neither light nor launch sound, and ownLight stays unset for
    // the tests below.
    if (!EffectsOn()) return;
    if (kvWorld* world = EngineWorld()) {
        ownLight = kvWorld_AddLight(world);
        if (ownLight) {
            // The world is remembered with the light, so that moving and removing it address the
            // world it was added to, whatever EngineWorld returns by then.
            ownLightWorld = world;
            // Starts with LightRadius; from the first drawn frame on, MoveOwnLight sets
            // FollowRadius instead.
            kvWorld_SetLightAttributes(world, ownLight, &position, creatureshots_LightColour, LightRadius,
                                       creatureshots_Shadows() ? 1 : 0);
        }
    }
    Sound(LaunchSound, 5, position, 400.0f);
}

LITCREATURESHOT::~LITCREATURESHOT() {
    // The light belongs to this shot, and nothing else here removes it.
    if (ownLight) kvWorld_RemoveLight(ownLightWorld, ownLight);
}

void LITCREATURESHOT::MoveOwnLight(const kvVector3& at) {
    if (!ownLight) return;
    kvWorld_SetLightAttributes(ownLightWorld, ownLight, &at, creatureshots_LightColour, FollowRadius,
                               creatureshots_Shadows() ? 1 : 0);
}

// ---- crab spit ----

ECRABSHOT::ECRABSHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time)
    : LITCREATURESHOT(context, ShotId, record, time) {
    if (!EffectsOn()) return;
    float pitch = 0.0f, yaw = 0.0f;
    DirectionToAngles(&direction, &pitch, &yaw);
    // PreRender adds the same 90 degrees to the pitch; change both together or the model will jump
    // on its first drawn frame. A null result is allowed, and the shot then flies without a model.
    model = creatureshots_Model(context, this, Model, ModelScale, position, {pitch + 90.0f, yaw, 0.0f});
}

ECRABSHOT::~ECRABSHOT() { creatureshots_Release(model); }

void ECRABSHOT::PreRender(float time, float step) {
    // Calls the actor's version and not BULLETSHOT's, which would add the tracer band to this
    // shot.
    BASEWORLDACTOR::PreRender(time, step);
    const float t = time + step;
    // A finished shot can still be waiting for its removal and must not be drawn in the meantime.
    if (!EffectsOn() || IsFinished() || !Drawable(t)) return;
    const kvVector3 at = DrawPoint(t);
    MoveOwnLight(at);
    if (model) {
        float pitch = 0.0f, yaw = 0.0f;
        DirectionToAngles(&direction, &pitch, &yaw);
        // The roll follows from the shot's age and not from a running sum, so it does not depend
        // on the frame rate. Drawable has ruled out a t before startTime, so the result is from 0
        // to below 360; 370 degrees becomes 10.
        const float roll = std::fmod((t - startTime) * RollPerSecond, 360.0f);
        model->AnimateAt(at, {pitch + 90.0f, yaw, roll}, t);
    }
    // Smoke within 12 units of the shot on each axis, rising at 18 to 22.
    Emit(7, creatureshots_Jitter(at, 12), {0, 20.0f + creatureshots_Random(-2, 3), 0}, 128, 128, 128, 255, 0.2f,
         creatureshots_Life(400, 300));
}

bool ECRABSHOT::OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) {
    BULLETSHOT::OnHit(time, hit, collision);
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    if (!EffectsOn() || !collision || !manager) return true;
    const kvVector3 at = creatureshots_Add(collision->Impact, collision->PlaneNormal, 1.0f);
    for (int i = 0; i < Fragments; ++i) {
        // The sideways parts run from -512 to 511; the added 20 shifts the vertical one to -492 to
        // 531, a slight lift on average.
        const kvVector3 velocity{creatureshots_Random(-512, 512), creatureshots_Random(-512, 512) + 20.0f,
                                 creatureshots_Random(-512, 512)};
        WORLDGFX* fragment = CreateWreckActor(context, 0, &at, &velocity, 90.0f, 0.0f, 0.3f);
        // A fragment the manager refuses is still owned here and must be deleted; an accepted one
        // is left to the manager. The smoke puff below appears in either case.
        if (fragment && !manager->AddWorldGfx(fragment, false)) delete fragment;
        Emit(7, at, {0, 0, 0}, 50, 50, 50, 128, 1.4f, creatureshots_Life(1500, 300));
    }
    Sound(3, 6, at, 700.0f);
    return true;
}

// ---- fire rockets and fire balls ----

EFIREROCKETSHOT::EFIREROCKETSHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time)
    : EFIREROCKETSHOT(context, ShotId, record, time) {}

// Takes the shot id as a parameter so that EFIRESHOT can use its own id and still share this
// class's impact.
EFIREROCKETSHOT::EFIREROCKETSHOT(HOSTCONTEXT* context, std::uint16_t shotId, std::span<const std::byte> record,
                                 float time)
    : LITCREATURESHOT(context, shotId, record, time) {}

void EFIREROCKETSHOT::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    const float t = time + step;
    if (!EffectsOn() || IsFinished() || !Drawable(t)) return;
    const kvVector3 at = DrawPoint(t);
    MoveOwnLight(at);
    // Five flame particles per drawn frame, each with its own offset and colour: red 230 to 254,
    // green 50 to 199, blue 0 to 24.
    for (int i = 0; i < 5; ++i)
        Emit(25, creatureshots_Jitter(at, 20), {0, 0, 0}, creatureshots_Random(230, 255),
             creatureshots_Random(50, 200), creatureshots_Random(0, 25), 255, 1.2f, creatureshots_Life(100, 200));
    Emit(7, creatureshots_Jitter(at, 24), {0, 0, 0}, 255, 255, 255, 128, 1.0f, creatureshots_Life(600, 500));
    // A life of 10 is enough for the glow because it is emitted anew at each drawn point, while
    // the smoke above lasts 600 to 1099 and forms the trail.
    Emit(15, at, {0, 0, 0}, 255, 255, 255, 192, 4.0f, 10);
}

bool EFIREROCKETSHOT::OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) {
    BULLETSHOT::OnHit(time, hit, collision);
    if (!EffectsOn() || !collision) return true;
    // A copy of the impact point itself, without the push along the normal that the spit and slime
    // impacts use.
    const kvVector3 at = collision->Impact;
    if (context) context->SpawnDebrisExplosionsAt(at, 150.0f, 2);
    Sound(3, 6, at, 700.0f);
    // One turn of the ring: evenly spaced, the whole ring turned by a random phase.
    const float phase = creatureshots_Random(0, 501) / 1000.0f;
    // 7.5 degrees in radians. A full turn takes 360 / 7.5 = 48 steps, so this angle and
    // RingParticles have to be changed together.
    const float stepAngle = 7.5f * std::numbers::pi_v<float> / 180.0f;
    for (int i = 0; i < RingParticles; ++i) {
        const float angle = static_cast<float>(i) * stepAngle + phase;
        const kvVector3 v{std::cos(angle) * RingSpeed, creatureshots_Random(-32, 32), std::sin(angle) * RingSpeed};
        // Starts each particle 0.05 of its velocity away from the centre, so the ring is already
        // open when it first appears.
        Emit(7, creatureshots_Add(at, v, 0.05f), v, 128, 128, 128, 128, 0.6f, 1000);
    }
    return true;
}

EFIRESHOT::EFIRESHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time)
    : EFIREROCKETSHOT(context, ShotId, record, time) {}

// Only the flight looks differ from the fire rocket; the explosion and ring on impact are
// inherited.
void EFIRESHOT::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    const float t = time + step;
    if (!EffectsOn() || IsFinished() || !Drawable(t)) return;
    const kvVector3 at = DrawPoint(t);
    MoveOwnLight(at);
    for (int i = 0; i < 2; ++i) {
        // The flames climb at 45 to 55 and drift sideways by at most 5.
        const kvVector3 rising{creatureshots_Random(-5, 6), 50.0f + creatureshots_Random(-5, 6),
                               creatureshots_Random(-5, 6)};
        Emit(25, at, rising, 255, 180, 0, 255, 1.2f, creatureshots_Life(100, 200));
    }
    for (int i = 0; i < 2; ++i) Emit(7, at, {0, 0, 0}, 128, 128, 128, 128, 0.8f, creatureshots_Life(400, 400));
    // Two glows at the same point, the smaller inside the larger, so the middle is the brighter
    // part.
    for (const float size : {2.5f, 2.0f}) Emit(15, at, {0, 0, 0}, 255, 200, 100, 255, size, 10);
}

// ---- rockets ----

EROCKETSHOT::EROCKETSHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time)
    : BULLETSHOT(context, ShotId, BULLETSHOT::Read(record), time) {
    // The launch velocity, direction times speed. It must be set before the trails are made, since
    // they are given a pointer to it.
    thrust = {direction.X * speed, direction.Y * speed, direction.Z * speed};
    CreateLight(255.0f, 200.0f, 100.0f, 150.0f);
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    if (!EffectsOn() || !manager) return;
    float pitch = 0.0f, yaw = 0.0f;
    DirectionToAngles(&direction, &pitch, &yaw);
    model = creatureshots_Model(context, this, Model, ModelScale, position, {pitch, yaw, 0.0f});
    // {position pointer, thrust pointer, colour pointer}, read while the trail is made
    struct {
        const kvVector3* position;
        const kvVector3* thrust;
        const float* colour;
    } trail{&position, &thrust, trailColour};
    // The struct is passed on as raw bytes with its size, so with 8-byte pointers it must be
    // exactly three of them, 24 bytes, without padding.
    static_assert(sizeof(void*) != 8 || sizeof trail == 24);
    // Taken by reference, so that an accepted effect is stored in the shot's own slot for the
    // destructor to find.
    for (WORLDGFX*& made : trails) {
        COMPONENT* component = CreateComponent(GetComponentFactory(), context, creatureshots_EffectCategory,
                                               TrailEffect, 0, sizeof trail,
                                               reinterpret_cast<const std::byte*>(&trail), GetClock());
        // Gives null both when no component was made and when it is of another type, so the one
        // test below covers both cases.
        auto* effect = dynamic_cast<WORLDGFX*>(component);
        if (!effect || !manager->AddWorldGfx(effect, true)) {
            // Deletes through component and not effect, because effect is null for a component of
            // the wrong type, which would then leak. Deleting null does nothing.
            delete component;
            continue;
        }
        made = effect;
    }
    Sound(LITCREATURESHOT::LaunchSound, 5, position, 400.0f);
}

EROCKETSHOT::~EROCKETSHOT() {
    // The trails are stopped and not deleted, as the manager accepted them; the model is the
    // shot's own and is released here.
    for (WORLDGFX* trail : trails)
        if (trail) trail->Stop();
    creatureshots_Release(model);
}

void EROCKETSHOT::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    const float t = time + step;
    if (!EffectsOn() || IsFinished() || !Drawable(t)) return;
    const kvVector3 at = DrawPoint(t);
    // Moves the light to the drawn point, the same one the model and the glow tail use.
    UpdateLight(at);
    if (model) {
        float pitch = 0.0f, yaw = 0.0f;
        DirectionToAngles(&direction, &pitch, &yaw);
        model->AnimateAt(at, {pitch, yaw, 0.0f}, t);
    }
    // Six glows behind the rocket, fading and shrinking: alpha falls from 215 to 15 and size from
    // 0.65 to about 0.33. A seventh would have a negative alpha.
    for (int c = 1; c <= 6; ++c) {
        const float fc = static_cast<float>(c);
        // Spacing follows the speed: at 1000 the glows sit 5, 10 and so on up to 30 units back.
        Emit(15, creatureshots_Add(at, thrust, -0.005f * fc), {0, 0, 0}, 255, 180, 120, 255.0f - 40.0f * fc,
             0.9f / (fc + 1.0f) + 0.2f, 10);
    }
}

bool EROCKETSHOT::OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) {
    // The damage handler runs before the effects test, so a rocket still hurts what it strikes
    // when nothing is drawn.
    BULLETSHOT::OnHit(time, hit, collision);
    if (!EffectsOn() || !collision) return true;
    if (context) context->SpawnDebrisExplosionsAt(collision->Impact, 180.0f, 2);
    Sound(3, 6, collision->Impact, 700.0f);
    return true;
}

// ---- slime ----

SLIMESHOT::SLIMESHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time)
    : BULLETSHOT2(context, ShotId, BULLETSHOT::Read(record), time) {}

void SLIMESHOT::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    const float t = time + step;
    if (!EffectsOn() || IsFinished() || !Drawable(t)) return;
    const kvVector3 at = DrawPoint(t);
    // Each particle picks one of these lives at random, so some vanish almost at once and others
    // linger as a thinning trail.
    static constexpr std::uint32_t lives[3] = {20, 220, 420};
    for (int i = 0; i < FrameParticles; ++i) {
        // Drifting on with up to a fifth of the flight's speed.
        const float along = creatureshots_Random(0, 20) / 100.0f * speed;
        // A random drift of -32 to 32 on each axis plus the share along the flight; at a speed of
        // 1000 that share is 0 to 190.
        const kvVector3 v = creatureshots_Add(
            {creatureshots_Random(-32, 33), creatureshots_Random(-32, 33), creatureshots_Random(-32, 33)}, direction,
            along);
        Emit(10, at, v, 32, 128, 32, 64, 0.5f, lives[SHOTVISUALRANDOM::Get().Below(3)]);
    }
}

bool SLIMESHOT::OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) {
    // Names BULLETSHOT and not the direct base BULLETSHOT2, whose version would add the bullet
    // hole, sparks and dust. The ricochet is therefore called separately below.
    BULLETSHOT::OnHit(time, hit, collision);
    if (!EffectsOn() || !collision) return true;
    const kvVector3 at = creatureshots_Add(collision->Impact, collision->PlaneNormal, 1.0f);
    Ricochet(at);
    for (int i = 0; i < SplashParticles; ++i) {
        // The vertical part is 0 to 127, so the splash goes upwards whichever way the surface
        // faces.
        const kvVector3 v{creatureshots_Random(-64, 64), creatureshots_Random(0, 128), creatureshots_Random(-64, 64)};
        Emit(5, at, v, 32, 128, 32, 128, 0.2f, 1000);
    }
    return true;
}

// ---- spikes ----

SPIKESHOT::SPIKESHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time)
    : BULLETSHOT2(context, ShotId, BULLETSHOT::Read(record), time), trailPoint(position) {}

void SPIKESHOT::Line(const kvVector3& from, const kvVector3& to) const {
    kvVector3 along{to.X - from.X, to.Y - from.Y, to.Z - from.Z};
    // Normalising leaves a unit vector in along and returns the distance. A length of 50 gives
    // ceil(50 / 20) = 3 puffs, at 0, 20 and 40 units.
    const float length = kvVector3_Normalize(&along);
    // No line can be drawn between equal points, and the test written this way rejects NaN too.
    // Together with the cap of 1.0e6 on the length, it keeps the conversion to int within range.
    if (!(length > 0.0f) || !std::isfinite(length)) return;
    // Every 20 units from the start; a long line shows only its first stretch.
    const int count = std::min(LineParticles, static_cast<int>(std::ceil(std::min(length, 1.0e6f) / LineSpacing)));
    for (int i = 0; i < count; ++i)
        Emit(7, creatureshots_Jitter(creatureshots_Add(from, along, LineSpacing * static_cast<float>(i)), 3),
             {0, 0, 0}, 0, 0, 0, 128, 0.05f, creatureshots_Life(400, 300));
}

void SPIKESHOT::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    const float t = time + step;
    if (!EffectsOn() || IsFinished() || !Drawable(t)) return;
    const kvVector3 to = DrawPoint(t);
    Line(trailPoint, to);
    // The next stretch begins where this one ended, so the trail has no gaps between frames,
    // whatever the frame rate.
    trailPoint = to;
}

bool SPIKESHOT::OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) {
    // Skips BULLETSHOT2's handler on purpose of looks: the spike shows only its trail and leaves
    // no hole or sparks.
    BULLETSHOT::OnHit(time, hit, collision);
    if (!EffectsOn() || !collision) return true;
    // The last drawn point lies short of the impact and a finished shot is not drawn again, so the
    // rest of the trail has to be laid here.
    Line(trailPoint, collision->Impact);
    trailPoint = collision->Impact;
    return true;
}
