/*
 * Keeps a set of attachable weapon extras in step with an 8-bit mask and draws the ones that show
 * something. A mask message reaches ApplyMask, which makes, enables or disables one object per
 * changed bit; UpdateGfx then runs the base weapon's frame, finds the muzzle bone and hands it to
 * each object whose bit is set. The flashlight and laser pointer cast a ray from the muzzle and
 * queue polygons, while the scope and silencer act by sending messages back through the weapon, so
 * they must go before the weapon's base does.
 */
#include "worldactor/weapon/weapongfxmods.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "definitions/texturerscmgr.h"
#include "engine/Engine/genmgr.h"
#include "engine/World/collision.h"
#include "engine/World/light.h"
#include "engine/World/userpoly.h"
#include "engine/World/world.h"
#include "fx/worldgfx.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldmgr.h"
#include "host/configmanager.h"
#include "host/hostcontext.h"
#include "worldactor/player/baseplayer.h"

namespace {

constexpr std::uint32_t weapongfxmods_RayContents = 67;
constexpr std::int32_t weapongfxmods_RayCollide = 2;
constexpr std::uint32_t weapongfxmods_RayUser = 1;
// The probe box is centred 3 units off the surface and reaches 2 units each way, so against an
// axis-aligned wall its near face stays 1 unit clear and the wall itself is not counted as solid.
constexpr float weapongfxmods_ProbeBack = 3.0f;
constexpr float weapongfxmods_ProbeHalf = 2.0f;  // a 4 x 4 x 4 box
constexpr std::int32_t weapongfxmods_PolyFlags = 33;
constexpr std::uint32_t weapongfxmods_EffectCategory = 7;
constexpr std::uint32_t weapongfxmods_FlashType = 65571;
constexpr float weapongfxmods_GlareReach = 1500.0f;
constexpr const char* weapongfxmods_Bone = "BONE02";

kvWorld* weapongfxmods_World(HOSTCONTEXT* context) {
    return context && context->worldManager ? context->worldManager->GetEngineWorld() : nullptr;
}

bool weapongfxmods_EffectsOn(HOSTCONTEXT* context) { return context && context->effectsOn; }

kvVector3 weapongfxmods_Along(const kvVector3& from, const kvVector3& axis, float by) {
    return {from.X + axis.X * by, from.Y + axis.Y * by, from.Z + axis.Z * by};
}

float weapongfxmods_DistanceSquared(const kvVector3& a, const kvVector3& b) {
    const float x = a.X - b.X, y = a.Y - b.Y, z = a.Z - b.Z;
    return x * x + y * y + z * z;
}

kvUserVertex weapongfxmods_Vertex(const kvVector3& at, float red, float green, float blue, float alpha) {
    return kvUserVertex{at.X, at.Y, at.Z, 0.0f, 0.0f, red, green, blue, alpha, 0};
}

void weapongfxmods_Queue(HOSTCONTEXT* context, const kvUserVertex* vertices, std::int32_t count, kvBitmap* bitmap,
                         std::int32_t kind, float scale) {
    if (kvWorld* world = weapongfxmods_World(context))
        kvWorld_QueueUserPoly(world, vertices, count, bitmap, kind, weapongfxmods_PolyFlags, scale);
}

// Where the ray from start to end stops and what it met. A hit on the world whose point
// just in front of the surface is solid counts as no stop: the ray began inside.
struct weapongfxmods_Ray {
    bool hit = false;      // a surface was met
    bool stopped = false;  // the end is the hit point
    kvVector3 end{0, 0, 0};
    kvVector3 impact{0, 0, 0};  // the hit point, or the end without a hit
    kvVector3 normal{0, 0, 0};
};

// Starts from the answer for a free path, with the full end point and the forward direction as
// normal, and overwrites it as more is learnt. Without a world, or with nothing met, that first
// answer is what the caller gets.
weapongfxmods_Ray weapongfxmods_Cast(HOSTCONTEXT* context, const kvVector3& start, const kvVector3& end,
                                     const kvVector3& forward) {
    weapongfxmods_Ray ray;
    ray.end = end;
    ray.impact = end;
    ray.normal = forward;
    kvWorld* world = weapongfxmods_World(context);
    kvCollisionInfo hit{};
    if (!world || !kvWorld_Collision(world, nullptr, nullptr, &start, &end, weapongfxmods_RayContents,
                                     weapongfxmods_RayCollide, weapongfxmods_RayUser, nullptr, nullptr, &hit))
        return ray;
    ray.hit = true;
    ray.impact = hit.Impact;
    ray.normal = hit.PlaneNormal;
    // A hit on an actor stops the ray without a probe. When the probe finds solid, hit is true and
    // impact and normal describe the surface, but stopped stays false and end stays at full
    // length, so callers must pick the field they mean.
    if (!hit.Actor) {
        const kvVector3 probe = weapongfxmods_Along(hit.Impact, hit.PlaneNormal, weapongfxmods_ProbeBack);
        const kvVector3 low{-weapongfxmods_ProbeHalf, -weapongfxmods_ProbeHalf, -weapongfxmods_ProbeHalf};
        const kvVector3 high{weapongfxmods_ProbeHalf, weapongfxmods_ProbeHalf, weapongfxmods_ProbeHalf};
        kvContentsInfo contents{};
        if (kvWorld_GetContents(world, &probe, &low, &high, Collision_TestModels, 0, nullptr, nullptr, &contents) &&
            (contents.Contents & Collision_SolidMask))
            return ray;
    }
    ray.stopped = true;
    ray.end = hit.Impact;
    return ray;
}

bool weapongfxmods_ShadowsOn() {
    const ConfigImpl* setting = GetConfigManager()->Find("game.misc.shot-lights-cast-shadows");
    return setting ? *setting->GetValueBool() : true;
}

// The camera's distance and the cosine between the muzzle's forward and the way to the
// camera, when the camera is near enough (sum of the axis distances) to see a glare.
bool weapongfxmods_Glare(HOSTCONTEXT* context, const kvVector3& muzzle, const kvVector3& forward, float near,
                         float* distance, float* cosine) {
    GENMGR* engine = context ? context->engineManager : nullptr;
    if (!engine) return false;
    kvTransform camera{};
    engine->GetCameraTransform(&camera);
    const kvVector3 toCamera{camera.Translation.X - muzzle.X, camera.Translation.Y - muzzle.Y,
                             camera.Translation.Z - muzzle.Z};
    // The sum of the axis distances is never shorter than the straight distance, so this cheap
    // test is the stricter one: with near at 1500, a camera 550 away on each axis sums to 1650 and
    // is refused although it is about 953 away.
    if (std::fabs(toCamera.X) + std::fabs(toCamera.Y) + std::fabs(toCamera.Z) >= near) return false;
    *distance = std::sqrt(toCamera.X * toCamera.X + toCamera.Y * toCamera.Y + toCamera.Z * toCamera.Z);
    if (!(*distance > 0.0f)) return false;
    *cosine = (forward.X * toCamera.X + forward.Y * toCamera.Y + forward.Z * toCamera.Z) / *distance;
    return true;
}

// A FLASH effect: {position pointer, colour pointer, f32 life, f32 size}.
void weapongfxmods_Flash(HOSTCONTEXT* context, const kvVector3& at, const float colour[4], float life, float size,
                         float time) {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    if (!manager) return;
    // The record holds pointers, not copies, so the position and colour passed in must outlive the
    // creation call. Two 8-byte pointers and two floats make the 24 bytes asserted below, which
    // ties the layout to a 64-bit build.
    struct {
        const kvVector3* position;
        const float* colour;
        float life;
        float size;
    } record{&at, colour, life, size};
    static_assert(sizeof record == 24);
    COMPONENT* made = CreateComponent(GetComponentFactory(), context, weapongfxmods_EffectCategory, weapongfxmods_FlashType,
                                      0, sizeof record, reinterpret_cast<const std::byte*>(&record), time);
    // The cast gives null for a failed creation as well as for a component of another type. The
    // manager keeps an effect it accepts; otherwise it is deleted here, and deleting null does
    // nothing.
    auto* effect = dynamic_cast<WORLDGFX*>(made);
    if (!effect || !manager->AddWorldGfx(effect, false)) delete made;
}

}  // namespace

// ---- textures

GFXMODTEXTURES::GFXMODTEXTURES(HOSTCONTEXT* context, WORD beamIndex) : context(context), beamIndex(beamIndex) {
    if (TEXTURERSCMGR* textures = context ? context->textureManager : nullptr) {
        beam = static_cast<kvBitmap*>(textures->GetRef(beamIndex, BeamBank));
        glare = static_cast<kvBitmap*>(textures->GetRef(GlareIndex, GlareBank));
    }
}

GFXMODTEXTURES::~GFXMODTEXTURES() {
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;
    if (!textures) return;
    if (beam) textures->ReleaseRef(beamIndex, BeamBank);
    if (glare) textures->ReleaseRef(GlareIndex, GlareBank);
}

// ---- flashlight

FLASHLIGHTMOD::FLASHLIGHTMOD(HOSTCONTEXT* context, WEAPONGFXMODS* weapon)
    : GFXMOD(context, weapon), textures(context, BeamIndex) {}

FLASHLIGHTMOD::~FLASHLIGHTMOD() { FreeLight(); }

void FLASHLIGHTMOD::FreeLight() {
    // The light is removed from the world that made it, not from whichever is current. Clearing
    // both pointers keeps them set or null together and makes a second call do nothing.
    if (light && lightWorld) kvWorld_RemoveLight(lightWorld, light);
    light = nullptr;
    lightWorld = nullptr;
}

void FLASHLIGHTMOD::SetEnabled(bool on) {
    enabled = on ? 1 : 0;
    if (!on) {
        FreeLight();
        return;
    }
    if (light) return;
    if (kvWorld* world = weapongfxmods_World(context)) {
        light = kvWorld_AddLight(world);
        lightWorld = light ? world : nullptr;
    }
}

void FLASHLIGHTMOD::Update(float time, float dt, const kvVector3&, const kvVector3&, const kvTransform& muzzle) {
    if (!enabled) return;
    const float reach = Reach * rangeFactor;
    kvVector3 left, forward;
    kvTransform_GetLeft(&muzzle, &left);
    kvTransform_GetForward(&muzzle, &forward);
    const kvVector3 start = weapongfxmods_Along(muzzle.Translation, left, -0.6f);
    const weapongfxmods_Ray ray = weapongfxmods_Cast(context, start, weapongfxmods_Along(start, forward, reach), forward);
    // d falls with the square of the distance: a stop at 500 of 1000 gives 1 - 0.25 = 0.75, and
    // one at full reach gives 0. A ray that did not stop keeps 1, close to the value for a surface
    // very near the muzzle.
    float d = 1.0f;
    if (ray.stopped) {
        const float gone = weapongfxmods_DistanceSquared(ray.end, start);
        d = gone > 0.0f && reach > 0.0f ? 1.0f - gone / (reach * reach) : 0.0f;
    }

    if (weapongfxmods_EffectsOn(context)) {
        // A world change takes the light with the old world: make it anew in this one.
        kvWorld* world = weapongfxmods_World(context);
        if (light && lightWorld != world) FreeLight();
        if (!light && world) {
            light = kvWorld_AddLight(world);
            lightWorld = light ? world : nullptr;
        }
        if (light) {
            // The light's radius, before rangeFactor. At d = 0.75 it is 75 + 150 = 225. Above
            // 0.99, which is closer than a tenth of the reach, the other formula shrinks it
            // quickly, from about 275 at the threshold to 25 at d = 1, so a near wall gets a small
            // spot. A ray that did not stop also ends up with 25.
            const float e = (d > 0.99f ? ((1.0f - d) * 100.0f + 0.1f) * 250.0f : d * 100.0f + 150.0f) * rangeFactor;
            // Backs the light off the surface by a third of its radius along the beam and another
            // third along the normal: 75 units each for 225. With nothing met the normal is
            // forward itself, so the two steps cancel and the light sits at the ray's end.
            kvVector3 at = weapongfxmods_Along(ray.end, forward, -e / 3.0f);
            at = weapongfxmods_Along(at, ray.normal, e / 3.0f);
            const float colour[4] = {255.0f, 255.0f, 200.0f, 255.0f};
            kvWorld_SetLightAttributes(lightWorld, light, &at, colour, e, weapongfxmods_ShadowsOn() ? 1 : 0);
        }
        const kvUserVertex beam[2] = {
            weapongfxmods_Vertex(weapongfxmods_Along(start, forward, -1.5f), 255.0f, 255.0f, 230.0f, 80.0f),
            weapongfxmods_Vertex(weapongfxmods_Along(start, forward, 80.0f), 255.0f, 255.0f, 230.0f, 80.0f)};
        weapongfxmods_Queue(context, beam, 2, textures.Beam(), kvUserPoly_Beam, 12.0f);
    }

    float distance = 0.0f, c = 0.0f;
    // c above 0.5 means the camera is within 60 degrees of the beam's direction. Requiring
    // distance below reach also guarantees that reach is positive before the division by it.
    if (weapongfxmods_Glare(context, muzzle.Translation, forward, weapongfxmods_GlareReach * rangeFactor, &distance,
                            &c) &&
        distance < reach && c > 0.5f) {
        const float fade = std::min(1.0f, (reach - distance) / reach);
        const kvVector3 at = weapongfxmods_Along(muzzle.Translation, forward, 5.0f);
        const kvUserVertex glare = weapongfxmods_Vertex(at, 255.0f, 255.0f, 255.0f, fade * c * 255.0f);
        weapongfxmods_Queue(context, &glare, 1, textures.Glare(), kvUserPoly_Point, (c - 0.5f) * 1.8f);
        if (c > 0.96f) {
            static const float white[4] = {255.0f, 255.0f, 255.0f, 255.0f};
            // Within about 16 degrees a flash is added. It lives half a frame time and a fresh one
            // is made on each update while the angle holds. Straight on at a quarter of the reach,
            // fade is 0.75 and the size 0.04 * 1280 * 0.75 = 38.4.
            weapongfxmods_Flash(context, at, white, dt * 0.5f, (c - 0.96f) * 128.0f * 10.0f * fade, time + dt);
        }
    }
}

// ---- laser pointer

LASERPOINTERMOD::LASERPOINTERMOD(HOSTCONTEXT* context, WEAPONGFXMODS* weapon)
    : GFXMOD(context, weapon), textures(context, BeamIndex) {}

void LASERPOINTERMOD::Update(float time, float dt, const kvVector3&, const kvVector3&, const kvTransform& muzzle) {
    if (!enabled) return;
    kvVector3 up, forward;
    kvTransform_GetUp(&muzzle, &up);
    kvTransform_GetForward(&muzzle, &forward);
    const kvVector3 start = weapongfxmods_Along(muzzle.Translation, up, -0.5f);
    const weapongfxmods_Ray ray = weapongfxmods_Cast(context, start, weapongfxmods_Along(start, forward, Reach), forward);
    if (ray.stopped) {
        // The dot is pulled 6 units back toward the muzzle so that it lies in front of the
        // surface. Unlike the beam it does not depend on the effects setting.
        const kvUserVertex dot = weapongfxmods_Vertex(weapongfxmods_Along(ray.impact, forward, -6.0f), 200.0f, 40.0f,
                                                      40.0f, 128.0f);
        weapongfxmods_Queue(context, &dot, 1, textures.Glare(), kvUserPoly_Point, 0.1f);
    }
    if (weapongfxmods_EffectsOn(context)) {
        // The beam ends where the ray met anything.
        const kvUserVertex beam[2] = {weapongfxmods_Vertex(start, 200.0f, 40.0f, 40.0f, 255.0f),
                                      weapongfxmods_Vertex(ray.impact, 200.0f, 40.0f, 40.0f, 255.0f)};
        weapongfxmods_Queue(context, beam, 2, textures.Beam(), kvUserPoly_Beam, 0.5f);
    }

    float distance = 0.0f, c = 0.0f;
    if (weapongfxmods_Glare(context, muzzle.Translation, forward, weapongfxmods_GlareReach, &distance, &c) &&
        distance < Reach && c > 0.9f) {
        const float fade = std::min(1.0f, (Reach - distance) / Reach);
        const kvVector3 at = weapongfxmods_Along(start, forward, 5.0f);
        const kvUserVertex glare = weapongfxmods_Vertex(at, 255.0f, 80.0f, 80.0f, fade * c * 255.0f);
        weapongfxmods_Queue(context, &glare, 1, textures.Glare(), kvUserPoly_Point, (c - 0.9f) * 6.5f);
        if (c > 0.996f) {
            static const float red[4] = {255.0f, 20.0f, 20.0f, 255.0f};
            weapongfxmods_Flash(context, at, red, dt * 0.5f, (c - 0.996f) * 255.0f * 1200.0f * fade, time + dt);
        }
    }
}

// ---- scope

SCOPEMOD::~SCOPEMOD() {
    if (active) SendFieldOfView(savedFieldOfView);
}

void SCOPEMOD::SendFieldOfView(float value) {
    float block[2] = {value, 0.0f};
    weapon->HandleMessage(WeaponMessage::FieldOfView, sizeof block, block);
}

void SCOPEMOD::SetEnabled(bool on) {
    // The guard protects the saved value: a second enable could otherwise read the zoomed 0.75
    // back and store it as the view to return to. For the same reason the current value is read
    // before the zoom is sent.
    if (on && !active) {
        GENMGR* engine = context ? context->engineManager : nullptr;
        savedFieldOfView = engine ? engine->GetFov() : 0.0f;
        SendFieldOfView(ZoomedFieldOfView);
        active = 1;
    } else if (!on && active) {
        SendFieldOfView(savedFieldOfView);
        active = 0;
    }
}

// ---- silencer

SILENCERMOD::~SILENCERMOD() {
    if (active) SendLevel(1.0f);
}

void SILENCERMOD::SendLevel(float level) { weapon->HandleMessage(WeaponMessage::ShotSoundLevel, sizeof level, &level); }

void SILENCERMOD::SetEnabled(bool on) {
    if (on && !active) {
        SendLevel(SilencedLevel);
        active = 1;
    } else if (!on && active) {
        SendLevel(1.0f);
        active = 0;
    }
}

// ---- the weapon

WEAPONGFXMODS::WEAPONGFXMODS(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner)
    : SINGLEOBJECTWEAPON(typeId, context, owner) {}

WEAPONGFXMODS::~WEAPONGFXMODS() {
    // The scope and silencer talk to this weapon as they go: before its base is gone.
    for (auto& slot : slots) slot.reset();
}

std::unique_ptr<GFXMOD> WEAPONGFXMODS::Make(int slot, HOSTCONTEXT* context, WEAPONGFXMODS* weapon) {
    switch (slot) {
    case Flashlight: return std::make_unique<FLASHLIGHTMOD>(context, weapon);
    case Scope: return std::make_unique<SCOPEMOD>(context, weapon);
    case Silencer: return std::make_unique<SILENCERMOD>(context, weapon);
    case LaserPointer: return std::make_unique<LASERPOINTERMOD>(context, weapon);
    default: return nullptr;
    }
}

void WEAPONGFXMODS::ApplyMask(BYTE next) {
    if (EffectsOn()) {
        // Example with the objects already in step: going from mask 3 to 6 disables slot 0, skips
        // slot 1 as unchanged and makes slot 2. A cleared bit disables the object but keeps it in
        // its slot for the next time.
        for (int i = 0; i < SlotCount; ++i) {
            const bool on = (next >> i) & 1;
            const bool was = (mask >> i) & 1;
            auto& slot = slots[static_cast<std::size_t>(i)];
            // Until the objects have followed a mask, every set bit counts as a change.
            if (realised && on == was) continue;
            if (slot) {
                slot->SetEnabled(on);
            } else if (on && i < MadeSlots) {
                slot = Make(i, context, this);
                if (slot) slot->SetEnabled(true);
            }
        }
        realised = 1;
    }
    mask = next;
}

std::int32_t WEAPONGFXMODS::HandleMessage(std::uint32_t id, std::int32_t size, void* data) {
    switch (id) {
    case WeaponMessage::FieldOfView:
        // The scope's field of view request ends up here and goes on to the player; without an
        // owner it is dropped and 0 returned.
        return owner ? owner->ProcessMessage(id, size, data) : 0;
    case WeaponMessage::Modifications:
        if (size != 1 || !data) return 0;
        ApplyMask(*static_cast<const BYTE*>(data));
        return 1;
    default:
        return SINGLEOBJECTWEAPON::HandleMessage(id, size, data);
    }
}

void WEAPONGFXMODS::UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) {
    // The base goes first because it places and animates the models whose muzzle bone is read
    // below.
    SINGLEOBJECTWEAPON::UpdateGfx(time, dt, viewPosition, viewAngles);
    const bool shown = !GetFirstPersonModel() || (context && context->showWeapon);
    if (!shown) return;
    bool fetched = false;
    kvTransform muzzle{};
    for (int i = 0; i < SlotCount; ++i) {
        GFXMOD* slot = slots[static_cast<std::size_t>(i)].get();
        if (!slot || !((mask >> i) & 1)) continue;
        // The bone is looked up at most once a frame and not at all when no modification is in
        // use. Failing to find it ends the loop, since each later slot would need the same
        // transform.
        if (!fetched) {
            ACTORFULLMOTIONOBJECT* model = GetFirstPersonModel() ? GetFirstPersonModel() : GetThirdPersonModel();
            // Where the muzzle is in the world: the bone's attachment is the model's own space.
            if (!model || !model->FindBone(weapongfxmods_Bone, muzzle)) return;
            fetched = true;
        }
        slot->Update(time, dt, viewPosition, viewAngles, muzzle);
    }
}
