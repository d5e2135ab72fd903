// The bullet shots whose looks are their own: the machine-gun bullet's muzzle flash, the
// arrow's model, the plasma and fusion bolts and the definition-driven custom bullets.
#include <cstring>

#include "definitions/texturerscmgr.h"
#include "engine/Engine/angles.h"
#include "engine/World/collision.h"
#include "engine/World/userpoly.h"
#include "fx/fxscriptmgr.h"
#include "fx/worldgfx.h"
#include "gamebase/actorobject.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "platform/crt/crt.h"
#include "worldactor/shot/bulletshot.h"

namespace {

constexpr std::uint32_t bulletleaves_MunActor = 65562;
constexpr std::uint32_t bulletleaves_RayStar = 65564;
constexpr std::uint32_t bulletleaves_PlasmaExplo = 65568;
constexpr float bulletleaves_CustomHitLift = 10.0f;

// The point scale times b away from a. The scale is a distance only when b has length 1.
kvVector3 bulletleaves_Add(const kvVector3& a, const kvVector3& b, float scale) {
    return {a.X + b.X * scale, a.Y + b.Y * scale, a.Z + b.Z * scale};
}

// A record of the fields in order at their offsets; pointers are 8 bytes.
template <std::size_t N>
struct bulletleaves_Record {
    // Starts zeroed, so gaps and tail bytes that no Put fills are sent as zeros.
    std::byte bytes[N]{};
    template <class T>
    void Put(std::size_t at, const T& value) {
        // Copying raw bytes is only valid for such types; anything else is stopped at compile
        // time. Keeping at plus the size within N is left to the caller.
        static_assert(std::is_trivially_copyable_v<T>);
        std::memcpy(bytes + at, &value, sizeof value);
    }
};

// Spreads the pitch in 256 steps from 0.75 to just under 1.25; a remainder of 128 gives exactly
// 1.0.
float bulletleaves_Pitch() { return 0.75f + static_cast<float>(crt::rand() % 256) / 512.0f; }

}  // namespace

// ---- EMGSHOT ----

EMGSHOT::EMGSHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time)
    : ASSRIFLESHOT(context, 2, BULLETSHOT::Read(record), time) {
    // The shot itself is complete at this point; what follows is only show.
    if (!EffectsOn()) return;
    const kvVector3 start = position;
    Sound(1, 5, start, 400.0f, 1.0f, 1.0f);
    // Seven puffs along the barrel line, fading and shrinking outwards: the first at 4.48 has
    // alpha 255 and size 0.51, the last at 31.36 has alpha 63.75 and size 0.1725.
    for (int i = 1; i <= 7; ++i)
        Emit(17, bulletleaves_Add(start, direction, 4.48f * static_cast<float>(i)), {0, 0, 0}, 255, 200, 100,
             255.0f - static_cast<float>(i - 1) * 31.875f, 0.9f / static_cast<float>(i + 1) + 0.06f, 10);
    const kvVector3 up{0, 1, 0};
    // Three pairs above and below the muzzle along the world's up axis, whatever the direction of
    // the shot. The distances are 3.84, 7.68 and 11.52, with alpha 255, 191.25 and 127.5.
    for (int i = 1; i <= 3; ++i) {
        const float alpha = 255.0f - static_cast<float>(i - 1) * 63.75f;
        const float size = 0.3f / static_cast<float>(i + 1) + 0.06f;
        Emit(17, bulletleaves_Add(start, up, 3.84f * static_cast<float>(i)), {0, 0, 0}, 255, 200, 100, alpha, size,
             10);
        Emit(17, bulletleaves_Add(start, up, -3.84f * static_cast<float>(i)), {0, 0, 0}, 255, 200, 100, alpha, size,
             10);
    }
    // Draws 0.0 to 7.5 in steps of a tenth, anew for each axis. It is subtracted, so direction (0,
    // 0, 1) with draws of 2 gives a smoke velocity of (-2, -2, 8).
    const auto jitter = [] { return static_cast<float>(crt::rand() % 76) / 10.0f; };
    const kvVector3 smoke{direction.X * 10.0f - jitter(), direction.Y * 10.0f - jitter(),
                          direction.Z * 10.0f - jitter()};
    Emit(7, start, smoke, 128, 128, 128, 150, 0.1f, 1000);
}

// ---- ARROWSHOT ----

ARROWSHOT::ARROWSHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time)
    : BULLETSHOT(context, 4, BULLETSHOT::Read(record), time) {
    if (!EffectsOn()) return;
    auto* made = new ACTOROBJECT(context);
    float pitch = 0.0f, yaw = 0.0f;
    DirectionToAngles(&direction, &pitch, &yaw);
    // The shot keeps the model only when Create succeeds. Otherwise it is deleted at once and the
    // pointer stays unset, which the drawing code allows for.
    if (made->Create(Model, ModelSection, static_cast<BASEWORLDACTOR*>(this), 0, 0, 0, ModelScale, position,
                     kvVector3{pitch, yaw, 0.0f}))
        model = made;
    else
        delete made;
}

// Release needs a live object and so comes before the delete. Deleting a null pointer does
// nothing, so that line needs no test.
ARROWSHOT::~ARROWSHOT() {
    if (model) model->Release();
    delete model;
}

void ARROWSHOT::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    const float t = time + step;
    if (!EffectsOn() || !Drawable(t)) return;
    const kvVector3 at = DrawPoint(t);
    // Placed before the model test, so the light follows the arrow even when no model could be
    // made.
    UpdateLight(at);
    if (!model) return;
    float pitch = 0.0f, yaw = 0.0f;
    // Worked out anew for each drawn frame, so the model keeps pointing along the current
    // direction.
    DirectionToAngles(&direction, &pitch, &yaw);
    model->AnimateAt(at, kvVector3{pitch, yaw, 0.0f}, t);
}

// The base class handles the hit first, whatever the display settings. The marks that follow are
// for surfaces and are left out when the thing hit counts as a target.
bool ARROWSHOT::OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) {
    BULLETSHOT::OnHit(time, hit, collision);
    if (!EffectsOn() || !collision || IsTarget(hit)) return true;
    const kvVector3& normal = collision->PlaneNormal;
    // Moved one normal length off the surface, so that the effects do not start inside the wall.
    const kvVector3 at = bulletleaves_Add(collision->Impact, normal, 1.0f);
    Ricochet(at);
    EmitHemisphere(27, 3, at, normal, 1500, 255, 255, 255, 255, 0.2f, 300);
    DustPuff(at);
    // Only a hit without an actor leaves a stuck arrow behind.
    if (!hit) {
        // {point pointer, direction pointer, pitch, yaw, munition id 2}
        float pitch = 0.0f, yaw = 0.0f;
        DirectionToAngles(&direction, &pitch, &yaw);
        // Bytes 28 to 31 stay zero. The first pointer leads to a local variable, so the record is
        // good only until this function returns.
        bulletleaves_Record<32> stuck;
        stuck.Put(0, &at);
        stuck.Put(8, &direction);
        stuck.Put(16, pitch);
        stuck.Put(20, yaw);
        stuck.Put(24, std::int32_t{2});
        AddEffect(bulletleaves_MunActor, stuck.bytes, sizeof stuck.bytes);
    }
    return true;
}

// ---- the plasma bolts ----

ENERGYBOLTSHOT::ENERGYBOLTSHOT(HOSTCONTEXT* context, std::uint16_t shotId, std::span<const std::byte> record,
                               float time, const Looks& looks)
    : BULLETSHOT(context, shotId, BULLETSHOT::Read(record), time), looks(looks) {
    // Each reference taken here is given back in the destructor under the same pair of numbers, so
    // a change to one pair has to be made in both places.
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;
    if (!EffectsOn() || !textures) return;
    held[0] = static_cast<kvBitmap*>(textures->GetRef(7, 4));
    held[1] = static_cast<kvBitmap*>(textures->GetRef(2, 4));
}

// Tests the held pointers and not EffectsOn, so that what was taken is given back even if the
// effects setting has changed since.
ENERGYBOLTSHOT::~ENERGYBOLTSHOT() {
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;
    if (!textures) return;
    if (held[0]) textures->ReleaseRef(7, 4);
    if (held[1]) textures->ReleaseRef(2, 4);
}

void ENERGYBOLTSHOT::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    const float t = time + step;
    if (!EffectsOn() || !Drawable(t)) return;
    const kvVector3 at = DrawPoint(t);
    UpdateLight(at);
    // The streak runs from the draw point forward to this point, and the glows below are counted
    // back from it.
    const kvVector3 ahead = bulletleaves_Add(at, direction, TracerLength);
    const kvUserVertex band[2] = {Vertex(at, 0, 128, 255, 128), Vertex(ahead, 0, 128, 255, 128)};
    QueuePoly(band, 2, held[0], PolyBand, 7.0f);
    // With glowCount 4 the glows sit 12.8 to 51.2 behind the tip, with alpha 255, 212.5, 170 and
    // 127.5. Alpha reaches 0 at the seventh, so that is the highest useful count.
    for (int i = 1; i <= looks.glowCount; ++i)
        Emit(17, bulletleaves_Add(ahead, direction, -12.8f * static_cast<float>(i)), {0, 0, 0}, 32, 128, 32,
             255.0f - static_cast<float>(i - 1) * 255.0f / 6.0f, 0.5f / static_cast<float>(i + 1) + 0.05f, 10);
}

// Unlike the arrow, this does not test for a target, so the burst also shows on actors.
bool ENERGYBOLTSHOT::OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) {
    BULLETSHOT::OnHit(time, hit, collision);
    if (!EffectsOn() || !collision) return true;
    const kvVector3& normal = collision->PlaneNormal;
    const kvVector3 at = bulletleaves_Add(collision->Impact, normal, 1.0f);
    // The shake is centred on the exact impact, while the visible effects use the lifted point.
    CameraShake(collision->Impact, looks.shakeRadius, looks.shakeStrength);
    Ricochet(at);
    EmitHemisphere(20, looks.burstCount, at, normal, 500, 255, 255, 255, 255, 1.0f, 350);
    AddEffect(bulletleaves_PlasmaExplo, &at, sizeof at);
    return true;
}

PLASMASHOT::PLASMASHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time)
    : ENERGYBOLTSHOT(context, 6, record, time, Looks{4, 200.0f, 2.0f, 10}) {}

// The same bolt as PLASMASHOT under its own shot id, with each look value reduced.
PLASMAPISTOLSHOT::PLASMAPISTOLSHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time)
    : ENERGYBOLTSHOT(context, 27, record, time, Looks{2, 160.0f, 1.6f, 6}) {}

// ---- the fusion bolts ----

FUSIONRIFLESHOT::FUSIONRIFLESHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time)
    : FUSIONRIFLESHOT(context, 30, record, time, 1.0f) {}

// The one constructor that does the work for both fusion weapons. The scale sets the size of the
// star, the sprite and the impact burst: 1.0 for the rifle, 0.5 for the pistol.
FUSIONRIFLESHOT::FUSIONRIFLESHOT(HOSTCONTEXT* context, std::uint16_t shotId, std::span<const std::byte> record,
                                 float time, float scale)
    : BULLETSHOT(context, shotId, BULLETSHOT::Read(record), time), scale(scale) {
    if (!EffectsOn()) return;
    // {position pointer, colour pointer, int32 size, float32 size, 0}
    bulletleaves_Record<32> star;
    star.Put(0, &position);
    // The cast makes the stored value an address. Passing an array itself would make Put copy its
    // floats into the record.
    star.Put(8, static_cast<const float*>(colour));
    // Scale 1.0 gives sizes 8 and 80, scale 0.5 gives 4 and 40.
    star.Put(16, static_cast<std::int32_t>(scale * 8.0f));
    star.Put(20, scale * 80.0f);
    glow = AddEffect(bulletleaves_RayStar, star.bytes, sizeof star.bytes);
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;
    if (textures) sprite = static_cast<kvBitmap*>(textures->GetRef(2, 3));
}

FUSIONRIFLESHOT::~FUSIONRIFLESHOT() {
    // The glow was given the address of this shot's position, so it is stopped before that member
    // goes away.
    if (glow) glow->Stop();
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;
    if (sprite && textures) textures->ReleaseRef(2, 3);
}

void FUSIONRIFLESHOT::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    const float t = time + step;
    if (!EffectsOn() || !Drawable(t)) return;
    UpdateLight(position);
    const kvUserVertex dot = Vertex(position, 255, 200, 100, 255);
    QueuePoly(&dot, 1, sprite, PolySprite, scale);
    // Moves the glow along with the sprite; without this call in each drawn frame it would depend
    // on the address it was given at the start.
    if (glow) glow->SetPosition(&position);
}

bool FUSIONRIFLESHOT::OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) {
    BULLETSHOT::OnHit(time, hit, collision);
    if (!EffectsOn() || !collision) return true;
    const kvVector3& normal = collision->PlaneNormal;
    const kvVector3 at = bulletleaves_Add(collision->Impact, normal, 1.0f);
    CameraShake(collision->Impact, 200.0f, 2.0f);
    Ricochet(at);
    EmitHemisphere(20, 10, at, normal, 500, 255, 255, 255, 255, scale, 350);
    // {point pointer, colour pointer}
    bulletleaves_Record<24> burst;
    // Two pointers fill the first 16 bytes and the last 8 stay zero. As with the arrow's record,
    // the point is a local variable.
    burst.Put(0, &at);
    burst.Put(8, static_cast<const float*>(colour));
    AddEffect(bulletleaves_PlasmaExplo, burst.bytes, sizeof burst.bytes);
    return true;
}

FUSIONPISTOLSHOT::FUSIONPISTOLSHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time)
    : FUSIONRIFLESHOT(context, 31, record, time, 0.5f) {}

// ---- the custom bullets ----

CUSTOMBULLETSHOT::CUSTOMBULLETSHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time, bool frame)
    : BULLETSHOT(context, BULLETSHOT::Read(record).shotId, BULLETSHOT::Read(record), time) {
    // The shot id is taken from the record, since one class serves many defined bullets.
    FXSCRIPTMGR* scripts = context ? context->effectScripts : nullptr;
    if (!EffectsOn() || !scripts) return;
    // A bullet that is not drawn in flight passes false and gets only the hit effect.
    if (frame) frameEffect = scripts->CreateEffect(info->frameFx);
    hitEffect = scripts->CreateEffect(info->hitFx);
}

// The effects are freed through the manager that made them; the constructor creates none without
// one.
CUSTOMBULLETSHOT::~CUSTOMBULLETSHOT() {
    FXSCRIPTMGR* scripts = context ? context->effectScripts : nullptr;
    if (!scripts) return;
    scripts->FreeEffect(frameEffect);
    scripts->FreeEffect(hitEffect);
}

bool CUSTOMBULLETSHOT::OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) {
    BULLETSHOT::OnHit(time, hit, collision);
    if (!EffectsOn() || !collision) return true;
    const kvVector3& normal = collision->PlaneNormal;
    // A sound id of 0 or less stands for no sound. The pitch varies from hit to hit.
    if (info->hitSoundId > 0)
        Sound(static_cast<std::uint16_t>(info->hitSoundId), 6, collision->Impact, 300.0f, 0.9f, bulletleaves_Pitch());
    FXSCRIPTMGR* scripts = context ? context->effectScripts : nullptr;
    if (scripts && hitEffect) {
        // Lifted ten normal lengths. The same point is given as start and end, so the effect sits
        // at one place and is not stretched along a path.
        const kvVector3 at = bulletleaves_Add(collision->Impact, normal, bulletleaves_CustomHitLift);
        scripts->TriggerEffect(hitEffect, 0.0f, 1.0f, at, at, normal);
    }
    return true;
}

CUSTOMDIRECTSHOT::CUSTOMDIRECTSHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time)
    : CUSTOMBULLETSHOT(context, record, time, false) {}

// This shot does not fly: its first update either strikes the homing target or does nothing, and
// removal is queued in both cases.
void CUSTOMDIRECTSHOT::Update(float, float) {
    if (IsFinished()) {
        QueueRemoval();
        return;
    }
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    BASEWORLDACTOR* target =
        homing && manager ? manager->GetActor(static_cast<std::uint32_t>(targetId)) : nullptr;
    if (target) {
        // A made-up collision is needed because OnHit shows nothing without one. It faces straight
        // up and lies 5 above the target's position, so a target at height 20 is struck at 25.
        kvCollisionInfo collision{};
        collision.Impact = target->GetPosition();
        collision.Impact.Y += 5.0f;
        collision.PlaneNormal = {0, 1, 0};
        OnHit(GetClock(), target, &collision);
    }
    QueueRemoval();
}

// The last drawn point starts at the shot's own position, so the first stretch of the trail begins
// there.
CUSTOMRAYSHOT::CUSTOMRAYSHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time)
    : CUSTOMBULLETSHOT(context, record, time, true), lastDrawn(position) {}

void CUSTOMRAYSHOT::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    FXSCRIPTMGR* scripts = context ? context->effectScripts : nullptr;
    if (!EffectsOn() || !Drawable(time + step)) return;
    // Draws the stretch flown since the last drawn frame. The effect's time wraps each second: at
    // 12.75 it gets 0.75.
    if (scripts && frameEffect)
        scripts->TriggerEffect(frameEffect, std::fmod(time, 1.0f), step, lastDrawn, position, direction);
    UpdateLight(position);
    // Reached only when the frame was drawn, so after skipped frames the next stretch covers the
    // gap.
    lastDrawn = position;
}

CUSTOMLINESHOT::CUSTOMLINESHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time)
    : CUSTOMBULLETSHOT(context, record, time, true) {
    // Without effects the line is never drawn; the shot must fly all the same.
    if (!EffectsOn()) drawn = true;
}

// Holds the shot at its start until PreRender has drawn the line, which needs the starting
// position. A finished shot is let through so that the base class can still deal with it.
void CUSTOMLINESHOT::Update(float time, float dt) {
    if (!drawn && !IsFinished()) return;
    BULLETSHOT::Update(time, dt);
}

void CUSTOMLINESHOT::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    if (drawn || !EffectsOn()) return;
    // Set before the work below, so the shot is released to fly even when there is no world or
    // script manager to draw with.
    drawn = true;
    // Brings the direction up to date first, as the end of the line is computed from it.
    if (homing) UpdateHoming();
    float length = range;
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    if (homing && manager) {
        if (BASEWORLDACTOR* target = manager->GetActor(static_cast<std::uint32_t>(targetId))) {
            kvVector3 aim = target->GetPosition();
            // Aims above the target's position by its height in units, so the length matches the
            // raised point and replaces the full range.
            aim.Y += HeightUnit * static_cast<float>(targetHeight);
            length = kvVector3_DistanceBetween(&position, &aim);
        }
    }
    kvVector3 end = bulletleaves_Add(position, direction, length);
    // The line is cut at the first thing in its way: with a length of 1000 and a wall at 300 it
    // ends at the wall. Without a world it keeps its full length.
    if (kvWorld* world = EngineWorld()) {
        const SHOTHITFILTER filter(this, 0);
        kvCollisionInfo hit{};
        if (kvWorld_Collision(world, nullptr, nullptr, &position, &end, 0x43, CollideFlags, UserFlags,
                              &SHOTHITFILTER::Test, const_cast<SHOTHITFILTER*>(&filter), &hit))
            end = hit.Impact;
    }
    FXSCRIPTMGR* scripts = context ? context->effectScripts : nullptr;
    if (scripts && frameEffect) scripts->TriggerEffect(frameEffect, 0.0f, 1.0f, position, end, direction);
    ++linesDrawn;
}
