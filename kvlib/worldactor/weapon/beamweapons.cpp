/*
 * Turns a running stream of shots into damage and effects for the beam guns and the flamethrower.
 * For a beam, Fire aims, casts a ray and applies the damage, leaving the direction and the hit
 * flag behind; UpdateGfx reads both each frame, casts again from the current nozzle and calls the
 * drawing hooks of the concrete gun. A gun therefore differs from the others in its hooks, its
 * table of look values and its rule for what counts as a hit. The flamethrower shares the nozzle
 * and damage-credit helpers but casts no ray: Fire refills a short burning time, and UpdateGfx
 * spends it on trail effects.
 */
#include "worldactor/weapon/beamweapons.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "definitions/definitions.h"
#include "definitions/texturerscmgr.h"
#include "definitions/weapondefs.h"
#include "engine/Actor/actor.h"
#include "engine/Engine/angles.h"
#include "engine/World/collision.h"
#include "engine/World/userpoly.h"
#include "fx/worldgfx.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/shot.h"
#include "worldactor/shot/shotrandom.h"

namespace {

// Actor ids are compared by their low ten bits only, on both sides of the comparison in the ray
// filter.
constexpr std::uint32_t beamweapons_OwnerBits = 0x3FF;
constexpr BYTE beamweapons_DamageKind = 2;
constexpr const char* beamweapons_Bone = "BONE02";
constexpr float beamweapons_ProbeDepth = 3.0f;
constexpr float beamweapons_ProbeHalf = 2.0f;
constexpr std::uint32_t beamweapons_ProbeStop = 0x80000000u;
constexpr float beamweapons_PullBack = 6.0f;
constexpr std::uint16_t beamweapons_BurstKind = 20;
constexpr std::uint16_t beamweapons_GlowKind = 15;
constexpr float beamweapons_BurstSize = 0.6f;
constexpr std::uint32_t beamweapons_BurstLife = 200;
constexpr float beamweapons_TwoPi = 6.2831853f;
constexpr float beamweapons_SpinRate = 12.566371f;  // 4 pi a second
constexpr float beamweapons_RayGunWidthScale = 0.5f;
constexpr WORD beamweapons_LaserHotSpot = 11;
constexpr WORD beamweapons_ColdHotSpot = 8;

// One sink for the whole program, not one per weapon: while it is set, the polygons of all beam
// guns go to it instead of the engine world.
BEAMPOINTWEAPON::POLYSINK beamweapons_Sink = nullptr;
void* beamweapons_SinkUser = nullptr;

kvVector3 beamweapons_Along(const kvVector3& from, const kvVector3& axis, float by) {
    return {from.X + axis.X * by, from.Y + axis.Y * by, from.Z + axis.Z * by};
}

float beamweapons_Distance(const kvVector3& a, const kvVector3& b) {
    const float x = a.X - b.X, y = a.Y - b.Y, z = a.Z - b.Z;
    return std::sqrt(x * x + y * y + z * z);
}

// Casting a float outside the int32 range is undefined in C++, so the ends are clamped first and a
// NaN becomes 0. 2147483520 is the largest float below 2^31; from there on the result is
// 2147483647.
std::int32_t beamweapons_Truncate(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483520.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// One call of the shots' own source, as 0..bound-1.
float beamweapons_Random(std::int32_t bound) { return static_cast<float>(SHOTVISUALRANDOM::Get().Below(bound)); }

// The actor a beam's hit is credited to: the owner's, or whoever it says acts for it.
BASEWORLDACTOR* beamweapons_Applier(HOSTCONTEXT* context, BASEWORLDACTOR* ownerActor) {
    if (!ownerActor) return nullptr;
    BYTE query[8] = {};
    std::memcpy(query, &SHOT::QueryActsFor, sizeof SHOT::QueryActsFor);
    if (!ownerActor->ProcessMessage(SHOT::MsgActsFor, sizeof query, query)) return ownerActor;
    std::int32_t answer = 0;
    std::memcpy(&answer, query + 4, sizeof answer);
    if (answer == 0) return ownerActor;
    return context && context->worldManager ? context->worldManager->GetActor(static_cast<std::uint32_t>(answer))
                                            : nullptr;
}

// The first-person model is tried before the third-person one. When neither has the bone, the
// transform is reset to identity, so effects then start at the world origin rather than at the
// gun.
kvTransform beamweapons_Nozzle(const SINGLEOBJECTWEAPON& weapon) {
    kvTransform bone;
    for (ACTORFULLMOTIONOBJECT* model : {weapon.GetFirstPersonModel(), weapon.GetThirdPersonModel()})
        if (model && model->FindBone(beamweapons_Bone, bone)) return bone;
    kvTransform_SetIdentity(&bone);
    return bone;
}

// The ray skips every engine actor of the owner (its id in the low bits).
struct beamweapons_Skip {
    std::uint32_t owner;
    static std::int32_t Test(kvWorld_Model*, kvActor* actor, void* context) {
        if (!actor || !context) return 1;
        const auto* of = static_cast<const BASEWORLDACTOR*>(kvActor_GetUserData(actor));
        if (!of) return 1;
        const std::uint32_t owner = static_cast<const beamweapons_Skip*>(context)->owner;
        return (of->GetId() & beamweapons_OwnerBits) == owner ? 0 : 1;
    }
};

kvUserVertex beamweapons_Vertex(const kvVector3& at, float u, const float colour[3], float alpha) {
    return kvUserVertex{at.X, at.Y, at.Z, u, 0.0f, colour[0], colour[1], colour[2], alpha, 0};
}

}  // namespace

// ---- BEAMPOINTWEAPON

BEAMPOINTWEAPON::BEAMPOINTWEAPON(HOSTCONTEXT* context, void* owner, std::uint16_t typeId, const kvVector3& hold,
                                 WORD textureA, Rule rule)
    : STREAMPOINTWEAPON(typeId, context, static_cast<PLAYER*>(owner)), rule(rule) {
    // The three textures have fixed roles by slot: 0 is the glow at the impact, 1 the beam and its
    // strands, 2 the sprites at the muzzle. Each key is an index and a bank; only slot 0 differs
    // between guns.
    beamHit = 0;
    holdOffset = hold;
    SetView(true);
    TEXTURERSCMGR* manager = context ? context->textureManager : nullptr;
    if (!manager) return;
    const WORD keys[3][2] = {{textureA, 3}, {4, 4}, {9, 1}};
    for (int i = 0; i < 3; ++i) {
        Texture& texture = textures[i];
        texture.bitmap = static_cast<kvBitmap*>(manager->GetRef(keys[i][0], keys[i][1]));
        // A slot without a bitmap holds no reference, and the destructor skips it by the same
        // test.
        if (!texture.bitmap) continue;
        // A missing index is served by another texture of its bank: that one is released.
        if (!manager->FindByResource(texture.bitmap, &texture.index, &texture.bank)) {
            // If the manager cannot tell where the bitmap came from, the requested key is kept, so
            // that the destructor still has a pair to release.
            texture.index = keys[i][0];
            texture.bank = keys[i][1];
        }
    }
}

// Gives back one reference per loaded slot under the key recorded by the constructor. The context
// and its texture manager are used here, so they must outlive the weapon.
BEAMPOINTWEAPON::~BEAMPOINTWEAPON() {
    TEXTURERSCMGR* manager = context ? context->textureManager : nullptr;
    if (!manager) return;
    for (Texture& texture : textures)
        if (texture.bitmap) manager->ReleaseRef(texture.index, texture.bank);
}

kvTransform BEAMPOINTWEAPON::Nozzle() const { return beamweapons_Nozzle(*this); }

// Passing null as the sink returns drawing to the engine world. The user pointer is handed back
// unchanged with each polygon and must stay valid as long as the sink needs it.
void BEAMPOINTWEAPON::SetPolySink(POLYSINK sink, void* user) {
    beamweapons_Sink = sink;
    beamweapons_SinkUser = user;
}

// Works out the shot's line and stores beamDirection for the drawing. Returns true only if the
// target id names an existing actor; the outputs are filled either way, with the end at maxRange
// from the muzzle.
bool BEAMPOINTWEAPON::Aim(const kvTransform& shot, std::uint32_t target, BYTE targetHeight, kvVector3* muzzle,
                          kvVector3* end, BASEWORLDACTOR** actor) {
    *muzzle = shot.Translation;
    // Cleared before anything can return early, so a shot that misses does not inherit the hit of
    // the one before.
    beamHit = 0;
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    *actor = target != NoTarget && manager ? manager->GetActor(target) : nullptr;
    kvTransform_GetForward(&shot, &beamDirection);
    if (*actor) {
        // The beam bends towards the target at the height the shot names, counted in steps of
        // HeightUnit above the actor's position. If that point coincides with the muzzle there is
        // no direction to take, and the forward axis of the shot stays in use.
        const kvVector3& at = (*actor)->GetPosition();
        kvVector3 towards{at.X - muzzle->X, at.Y + HeightUnit * static_cast<float>(targetHeight) - muzzle->Y,
                          at.Z - muzzle->Z};
        if (kvVector3_Normalize(&towards) > 0.0f) beamDirection = towards;
    } else if (target != NoTarget) {
        // An id was given but its actor is gone, so the stored target is dropped as well.
        shotTarget = static_cast<std::int32_t>(NoTarget);
    }
    *end = beamweapons_Along(*muzzle, beamDirection, maxRange);
    return *actor != nullptr;
}

// Nearest hit between two points, passing through the owner's own actors. Returns false without a
// world, so a true result also proves that the context and its world manager exist.
bool BEAMPOINTWEAPON::Cast(const kvVector3& from, const kvVector3& to, kvCollisionInfo* hit) const {
    kvWorld* world = context && context->worldManager ? context->worldManager->GetEngineWorld() : nullptr;
    if (!world) return false;
    // Without an owner the value is 0x3FF + 1 = 1024, which no id masked to ten bits can equal, so
    // the ray then skips nobody.
    beamweapons_Skip skip{owner ? owner->GetActorId() & beamweapons_OwnerBits : beamweapons_OwnerBits + 1};
    return kvWorld_Collision(world, nullptr, nullptr, &from, &to, RayContents, RayCollide, RayUsers,
                             &beamweapons_Skip::Test, &skip, hit);
}

// Damage part of a shot. It ends without damage when there is no target actor, when the ray meets
// nothing within maxRange, or when the gun's rule rejects what was met. The drawing still works
// from the direction Aim stored.
void BEAMPOINTWEAPON::Fire(float time, float, const kvTransform& shot, std::uint32_t target, BYTE targetHeight,
                           BYTE freeShot, BYTE) {
    kvVector3 muzzle, end;
    BASEWORLDACTOR* actor = nullptr;
    if (!Aim(shot, target, targetHeight, &muzzle, &end, &actor)) return;  // the beam is only drawn
    kvCollisionInfo hit{};
    if (!Cast(muzzle, end, &hit)) return;
    BASEWORLDACTOR* struck = hit.Actor ? static_cast<BASEWORLDACTOR*>(kvActor_GetUserData(hit.Actor)) : nullptr;
    // Under the locked rule the actor found by Aim stays the victim even if the ray struck another
    // actor first.
    if (rule == Rule::Locked) {
        // The lock lets the beam past other actors, never through a wall before the target.
        if (!hit.Actor) {
            const kvVector3 aim{actor->GetPosition().X,
                                actor->GetPosition().Y + HeightUnit * static_cast<float>(targetHeight),
                                actor->GetPosition().Z};
            // With the target 150 units from the muzzle, a wall hit at 100 stops the shot, while
            // one at 160 lies behind the target and lets the damage through.
            if (beamweapons_Distance(muzzle, hit.Impact) < beamweapons_Distance(muzzle, aim)) return;
        }
    } else {
        // Under the strict rule the first thing in the ray's path must be the target itself: a
        // world model, a wall or another actor ends the shot with beamHit still 0.
        if (hit.Model || !hit.Actor || !struck || struck->GetId() != target) return;
        // Set ahead of the row lookup, so a strict hit counts as a hit for the drawing even if the
        // Shots row is missing; otherwise the result of the damage call replaces it.
        beamHit = 1;
        actor = struck;
    }
    const Def::Shot* row = FindShotDef(rule == Rule::Locked ? LockedShotRow : StrictShotRow);
    if (!row) return;
    DAMAGEINFO damage(context, beamweapons_Applier(context, ownerActor), weaponId, damageId, damageFactor, targetHeight,
                      beamweapons_DamageKind, freeShot);
    // The row's Mass, cut to a whole number, is the strength of the push. The flag stays 1 only if
    // the world reports an effect, and UpdateGfx then leaves out the surface bursts. The manager
    // needs no test here because Aim found the actor through it.
    beamHit = context->worldManager->ApplyGlobalForce(time, hit.Impact, nullptr, 1, beamweapons_Truncate(row->Mass), 0,
                                                      actor, &damage) != 0
                  ? 1
                  : 0;
}

// The single way out for all beam polygons. Without a sink and without an engine world the polygon
// is dropped.
void BEAMPOINTWEAPON::Queue(const kvUserVertex* vertices, std::int32_t count, int texture, std::int32_t kind,
                            float scale) const {
    kvBitmap* bitmap = GetTexture(texture);
    if (beamweapons_Sink) {
        beamweapons_Sink(beamweapons_SinkUser, vertices, count, bitmap, kind, PolyFlags, scale);
        return;
    }
    if (kvWorld* world = context && context->worldManager ? context->worldManager->GetEngineWorld() : nullptr)
        kvWorld_QueueUserPoly(world, vertices, count, bitmap, kind, PolyFlags, scale);
}

void BEAMPOINTWEAPON::Sprite(const kvVector3& at, int texture, float alpha, float scale) const {
    const kvUserVertex v = beamweapons_Vertex(at, 0.0f, EffectColour(), alpha);
    Queue(&v, 1, texture, kvUserPoly_Point, scale);
}

// A beam polygon is two vertices, its line's ends, at full alpha; the width travels in the scale
// argument. The u values decide how the texture runs along it, so equal values at both ends hold
// one column of the texture over the whole length.
void BEAMPOINTWEAPON::Band(const kvVector3& from, float fromU, const kvVector3& to, float toU, int texture,
                           float width) const {
    const kvUserVertex line[2] = {beamweapons_Vertex(from, fromU, EffectColour(), 255.0f),
                                  beamweapons_Vertex(to, toU, EffectColour(), 255.0f)};
    Queue(line, 2, texture, kvUserPoly_Beam, width);
}

// Each particle gets its own random direction in the hemisphere around the normal, so the burst
// leaves the surface instead of entering it.
void BEAMPOINTWEAPON::Bursts(const kvVector3& impact, const kvVector3& normal, int count, int range,
                             const float colour[4], float size, std::uint32_t life) const {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    if (!manager) return;
    for (int i = 0; i < count; ++i) {
        kvVector3 way{0, 0, 0};
        RandomVectorInHemisphere(&normal, &way, range);
        manager->AddParticles(beamweapons_BurstKind, impact, way, colour, size, life, 0.0f);
    }
}

// Draws the beam for one frame. The start follows the nozzle bone as it moves, but the direction
// is the one of the last Fire, so the beam turns only when the next shot is aimed.
void BEAMPOINTWEAPON::UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) {
    WEAPONGFXMODS::UpdateGfx(time, dt, viewPosition, viewAngles);
    // Stepped before the test for a running stream, so a look's animation goes on between bursts
    // of fire and does not restart with each one.
    StepLook(dt);
    if (!streamRunning || !EffectsOn()) return;
    kvTransform nozzle = Nozzle();
    const kvVector3 start = nozzle.Translation;
    kvVector3 end = beamweapons_Along(start, beamDirection, maxRange);
    kvCollisionInfo hit{};
    if (Cast(start, end, &hit)) {
        kvVector3 impact = hit.Impact;
        bool marked = true;
        if (!hit.Actor) {
            // An impact inside the sky or a marked volume shows nothing.
            kvWorld* world = context->worldManager->GetEngineWorld();
            // The probe looks behind the surface: on a floor at height 0 with its normal up, the
            // centre lies at -3 and the box of half size 2 spans -5 to -1, clear of the surface
            // itself.
            const kvVector3 probe = beamweapons_Along(hit.Impact, hit.PlaneNormal, -beamweapons_ProbeDepth);
            const kvVector3 low{-beamweapons_ProbeHalf, -beamweapons_ProbeHalf, -beamweapons_ProbeHalf};
            const kvVector3 high{beamweapons_ProbeHalf, beamweapons_ProbeHalf, beamweapons_ProbeHalf};
            kvContentsInfo contents{};
            if (kvWorld_GetContents(world, &probe, &low, &high, Collision_TestModels, 0, nullptr, nullptr,
                                    &contents) &&
                (contents.Contents & beamweapons_ProbeStop))
                marked = false;
        }
        if (marked) {
            // The bursts need the exact impact, so they come before the pull back. A beam that did
            // damage shows the glow alone.
            if (!beamHit) DrawBursts(impact, hit.PlaneNormal);
            // Six units back along the beam keep the glow in front of the surface. The beam's end
            // is taken from this same point, so both meet; an unmarked impact keeps its exact
            // position.
            impact = beamweapons_Along(impact, beamDirection, -beamweapons_PullBack);
            DrawImpactGlow(impact);
        }
        end = impact;
    }
    // The start already holds the position, so the looks receive only the nozzle's rotation to
    // orient their strands.
    nozzle.Translation = {0, 0, 0};
    DrawLook(start, end, nozzle);
}

// ---- laser

LASERRIFLE::LASERRIFLE(HOSTCONTEXT* context, void* owner, std::uint16_t weaponId, const kvVector3& hold,
                       const Look& look)
    : BEAMPOINTWEAPON(context, owner, weaponId, hold, beamweapons_LaserHotSpot, Rule::Locked), look(look) {}

// The rifle's own values go through the shared constructor, which the pistol below also uses with
// a smaller set.
LASERRIFLE::LASERRIFLE(HOSTCONTEXT* context, void* owner, float, std::uint16_t weaponId)
    : LASERRIFLE(context, owner, weaponId, {2, -2, -9}, Look{2, 500, {255, 100, 64, 255}, 5.0f}) {}

LASERPISTOL::LASERPISTOL(HOSTCONTEXT* context, void* owner, float, std::uint16_t weaponId)
    : LASERRIFLE(context, owner, weaponId, {1, -1, -4}, Look{1, 200, {100, 255, 64, 255}, 4.0f}) {}

void LASERRIFLE::DrawBursts(const kvVector3& impact, const kvVector3& normal) {
    Bursts(impact, normal, look.bursts, look.range, look.colour, beamweapons_BurstSize, beamweapons_BurstLife);
}

void LASERRIFLE::DrawImpactGlow(const kvVector3& impact) {
    // The random part is 0 to 9, so the size flickers between 0.1 and 0.4 from frame to frame.
    Sprite(impact, 0, 255.0f, beamweapons_Random(10) / 30.0f + 0.1f);
}

void LASERRIFLE::DrawLook(const kvVector3& start, const kvVector3& end, const kvTransform&) {
    // The beam widens with the weapon's level: at level 10 a factor of 5 gives 20 * 5 / 40 = 2.5,
    // and the pistol's factor of 4 gives 2.
    const float width = (static_cast<float>(stats->level) + 10.0f) * look.widthFactor / 40.0f;
    Band(end, 0.0f, start, 0.0f, 1, width);
    Sprite(start, 2, 255.0f, 0.2f);
    Sprite(start, 2, 255.0f, 0.15f);
}

// ---- freezer

FREEZER::FREEZER(HOSTCONTEXT* context, void* owner, std::uint16_t weaponId, const kvVector3& hold, const Look& look,
                 Rule rule)
    : BEAMPOINTWEAPON(context, owner, weaponId, hold, beamweapons_ColdHotSpot, rule), look(look) {}

FREEZER::FREEZER(HOSTCONTEXT* context, void* owner, float, std::uint16_t weaponId)
    : FREEZER(context, owner, weaponId, {2, -2, -9},
              Look{2, 500, 15, 0.15f, 25, 0.25f, 5.12f, 4, 2.0f, 3.0f, 2.0f, 0.25f, 255.0f, 0.125f, 160.0f},
              Rule::Locked) {}

// Unlike the plain freezer, the cannon and the pistol use the strict rule: whatever stands before
// the target takes the beam, and no damage is done.
FREEZERCANNON::FREEZERCANNON(HOSTCONTEXT* context, void* owner, float, std::uint16_t weaponId)
    : FREEZER(context, owner, weaponId, {2, -2, -29},
              Look{3, 600, 15, 0.15f, 25, 0.25f, 7.68f, 4, 2.0f, 4.0f, 1.5f, 0.2f, 128.0f, 0.1f, 160.0f},
              Rule::Strict) {}

FREEZERPISTOL::FREEZERPISTOL(HOSTCONTEXT* context, void* owner, float, std::uint16_t weaponId)
    : FREEZER(context, owner, weaponId, {2, -2, -29},
              Look{2, 500, 10, 0.1f, 20, 0.2f, 1.28f, 3, 1.0f, 1.0f, 1.5f, 0.15f, 128.0f, 0.075f, 160.0f},
              Rule::Strict) {}

void FREEZER::DrawBursts(const kvVector3& impact, const kvVector3& normal) {
    // The colour is copied because particles take four values, while only the first three of the
    // effect colour are used here.
    const float colour[4] = {EffectColour()[0], EffectColour()[1], EffectColour()[2], 255.0f};
    Bursts(impact, normal, look.bursts, look.range, colour, beamweapons_BurstSize, beamweapons_BurstLife);
}

void FREEZER::DrawImpactGlow(const kvVector3& impact) {
    // Two glows of different size and strength flicker independently. A mod of 15 with a base of
    // 0.15 gives sizes from 0.15 to 14 / 10 + 0.15 = 1.55.
    Sprite(impact, 0, 255.0f, beamweapons_Random(look.sprite1Mod) / 10.0f + look.sprite1Base);
    Sprite(impact, 0, 128.0f, beamweapons_Random(look.sprite2Mod) / 10.0f + look.sprite2Base);
}

// Draws one straight beam and around it several jagged strands, which are rolled anew each frame
// and so crackle.
void FREEZER::DrawLook(const kvVector3& start, const kvVector3& end, const kvTransform& r) {
    Band(end, 0.0f, start, 1.0f, 1, look.beamWidth);
    kvVector3 d{end.X - start.X, end.Y - start.Y, end.Z - start.Z};
    const float length = kvVector3_Normalize(&d);
    const float step = length / static_cast<float>(StrandSegments);
    // The random turns add up over every strand and segment.
    kvTransform turned = r;
    for (int i = 0; i < look.strands; ++i) {
        // Each further strand strays farther from the axis than the one before by strandFactor.
        const float k = look.strandFactor * static_cast<float>(i) + look.strandOffset;
        kvVector3 previous = start, p = start;
        for (int j = 0; j < StrandSegments; ++j) {
            kvTransform turn;
            // A random turn about the beam in thousandths of a full circle, 0 to 999.
            kvTransform_SetRotationZ(&turn, beamweapons_Random(1000) * beamweapons_TwoPi / 1000.0f);
            kvTransform_Multiply(&turned, &turn, &turned);
            // p walks along the axis and only its copy is displaced, so the offsets do not add up
            // and the strand stays around the beam.
            p = beamweapons_Along(p, d, step);
            kvVector3 vertex = p;
            // The last vertex is left on the axis, so every strand closes at the beam's end.
            if (j < StrandSegments - 1) {
                kvVector3 left, up;
                kvTransform_GetLeft(&turned, &left);
                kvTransform_GetUp(&turned, &up);
                vertex = beamweapons_Along(beamweapons_Along(p, left, k), up, k);
            }
            Band(vertex, 1.0f, previous, 1.0f, 1, look.segmentWidth);
            previous = vertex;
        }
    }
    Sprite(start, 2, look.muzzle1Alpha, look.muzzle1Scale);
    Sprite(start, 2, look.muzzle2Alpha, look.muzzle2Scale);
}

// ---- ray gun

RAYGUN::RAYGUN(HOSTCONTEXT* context, void* owner, std::uint16_t weaponId, float widthScale)
    : BEAMPOINTWEAPON(context, owner, weaponId, {2, -2, -9}, beamweapons_ColdHotSpot, Rule::Locked),
      beamWidth((static_cast<float>(stats->level) + 10.0f) * widthScale / 50.0f) {}

RAYGUN::RAYGUN(HOSTCONTEXT* context, void* owner, float, std::uint16_t weaponId)
    : RAYGUN(context, owner, weaponId, beamweapons_RayGunWidthScale) {}

RAYGUNPISTOL::RAYGUNPISTOL(HOSTCONTEXT* context, void* owner, float, std::uint16_t weaponId)
    : RAYGUN(context, owner, weaponId, beamweapons_RayGunWidthScale) {}

// Strands come with level, because beamWidth is computed from it at construction. With a width
// scale of 0.5, level 10 gives 0.2 * 4 = 0.8 and so none, level 15 gives 0.25 * 4 = 1, and level
// 40 gives 2.
int RAYGUN::StrandCount() const {
    const float strands = beamWidth * 4.0f;
    return strands >= 1.0f ? static_cast<int>(strands) : 0;
}

void RAYGUN::StepLook(float dt) {
    // The angle only matters modulo a turn; kept small so it stays exact.
    spinPhase = std::fmod(spinPhase + dt * beamweapons_SpinRate, beamweapons_TwoPi);
}

// These bursts have a fixed colour of their own, whereas the glow below follows the effect colour.
void RAYGUN::DrawBursts(const kvVector3& impact, const kvVector3& normal) {
    static constexpr float colour[4] = {50, 50, 200, 255};
    Bursts(impact, normal, 2, 1000, colour, beamWidth * 0.6f, 150);
}

// Uses one motionless particle where the other beam guns draw sprites, so it needs the world
// manager and goes past the polygon sink.
void RAYGUN::DrawImpactGlow(const kvVector3& impact) {
    if (!context || !context->worldManager) return;
    const float colour[4] = {EffectColour()[0], EffectColour()[1], EffectColour()[2], 255.0f};
    context->worldManager->AddParticles(beamweapons_GlowKind, impact, {0, 0, 0}, colour, beamWidth * 0.4f, 100, 0.0f);
}

// Draws no straight beam: the whole look is made of spirals around the axis, so a gun with zero
// strands shows just its muzzle sprites and the impact effects.
void RAYGUN::DrawLook(const kvVector3& start, const kvVector3& end, const kvTransform& r) {
    kvVector3 d{end.X - start.X, end.Y - start.Y, end.Z - start.Z};
    const float length = kvVector3_Normalize(&d);
    // Only whole segments are drawn, so a strand may stop short of the beam's end by less than one
    // segment. With n at 0 the inner loop does not run, and the division by n is not reached.
    const int n = static_cast<int>(length / SegmentLength);
    const int strands = StrandCount();
    constexpr float degree = beamweapons_TwoPi / 360.0f;
    for (int i = 0; i < strands; ++i) {
        kvVector3 previous = start, p = start;
        for (int j = 0; j < n; ++j) {
            // Each segment turns 30 degrees further, a full circle in twelve, and strands start 90
            // degrees apart. The shared phase spins them all over time.
            float angle = static_cast<float>(j) * 30.0f * degree + static_cast<float>(i) * 90.0f * degree + spinPhase;
            if (i % 2 == 0) angle = -angle;  // neighbouring strands turn opposite ways
            kvTransform turn, turned;
            kvTransform_SetRotationY(&turn, angle);
            // Built from r afresh for each segment, since the angle is already the total;
            // accumulating as the freezer does would count the earlier turns twice.
            kvTransform_Multiply(&r, &turn, &turned);
            p = beamweapons_Along(p, d, SegmentLength);
            const float share = static_cast<float>(j) / static_cast<float>(n);
            kvVector3 vertex = p;
            if (j < n - 1) {
                // The spiral opens towards the far end, and outer strands are wider: at the muzzle
                // strand 0 is offset by 0.3 * 2 = 0.6 and strand 1 by 0.3 * 7 = 2.1.
                const float k = (share + 0.3f) * (5.0f * static_cast<float>(i) + 2.0f);
                kvVector3 left, up;
                kvTransform_GetLeft(&turned, &left);
                kvTransform_GetUp(&turned, &up);
                vertex = beamweapons_Along(beamweapons_Along(p, left, k), up, k);
            }
            // The width grows along the strand from 4 times beamWidth to just under 5 times.
            Band(vertex, 1.0f, previous, 1.0f, 1, (share + 4.0f) * beamWidth);
            previous = vertex;
        }
    }
    Sprite(start, 2, 255.0f, beamWidth * 0.15f);
    Sprite(start, 2, 255.0f, beamWidth * 0.1f);
}

// ---- flamethrower

FLAMETHROWER::FLAMETHROWER(HOSTCONTEXT* context, void* owner, float, std::uint16_t weaponId)
    : STREAMPOINTWEAPON(weaponId, context, static_cast<PLAYER*>(owner)) {
    beamHit = 0;
    holdOffset = {2, -2, -9};
    SetView(true);
    // Without the row flameSpeed keeps the value it had before, and both the trail and the effect
    // go on using that.
    if (const Def::Shot* row = FindShotDef(FlameShotRow)) flameSpeed = row->Speed;
}

kvTransform FLAMETHROWER::Nozzle() const { return beamweapons_Nozzle(*this); }

// Keeps the flame burning for another FlameTime whether or not there is a target, then damages the
// target actor if it is nearer than maxRange. Distance alone decides here, not the flame's
// direction.
void FLAMETHROWER::Fire(float time, float, const kvTransform& shot, std::uint32_t target, BYTE targetHeight,
                        BYTE freeShot, BYTE) {
    flameTimeLeft = FlameTime;
    kvTransform_GetForward(&shot, &flameDirection);
    const kvVector3 muzzle = shot.Translation;
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    BASEWORLDACTOR* actor = target != NoTarget && manager ? manager->GetActor(target) : nullptr;
    // Written as a negated comparison so that a distance that is not a number counts as out of
    // range too. A target at exactly maxRange is also out.
    if (!actor || !(beamweapons_Distance(actor->GetPosition(), muzzle) < maxRange)) {
        if (target != NoTarget) shotTarget = static_cast<std::int32_t>(NoTarget);
        return;
    }
    DAMAGEINFO damage(context, beamweapons_Applier(context, ownerActor), weaponId, damageId, damageFactor, targetHeight,
                      beamweapons_DamageKind, freeShot);
    // The force acts at a point HitReach ahead of the muzzle, not at the actor's position, and has
    // no strength of its own; the harm is in the damage record.
    manager->ApplyGlobalForce(time, beamweapons_Along(muzzle, flameDirection, HitReach), &flameDirection, 1, 0, 0,
                              actor, &damage);
}

void FLAMETHROWER::UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) {
    WEAPONGFXMODS::UpdateGfx(time, dt, viewPosition, viewAngles);
    // Once the burning time has run out, the next puff is marked as the first of a new flame, so
    // its trail does not stretch back to where the old flame ended.
    if (!(flameTimeLeft > 0.0f)) {
        restart = 1;
        return;
    }
    flameTimeLeft -= dt;
    const kvTransform nozzle = Nozzle();
    const kvVector3 start = nozzle.Translation;
    kvVector3 direction;
    // The puff follows the nozzle bone as it points now, while the damage uses the direction of
    // the shot.
    kvTransform_GetForward(&nozzle, &direction);
    const float elapsed = time - lastEmissionTime;
    // Limits the puffs by time rather than by frame, so a higher frame rate does not make a denser
    // flame.
    if (!(elapsed > EmissionGap)) return;
    // The new puff's trail reaches back to where the last one has flown by now.
    kvVector3 previous = restart ? beamweapons_Along(start, direction, RestartReach)
                                 : beamweapons_Along(lastEmissionPoint, lastEmissionDirection, elapsed * flameSpeed);
    restart = 0;
    // The state of the last puff is stored even when effects are off, so switching them on
    // mid-flame continues from a recent point.
    lastEmissionPoint = start;
    lastEmissionDirection = direction;
    lastPreviousPoint = previous;
    lastEmissionTime = time;
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    if (!EffectsOn() || !manager) return;
    // The creation block is three pointers and four 4-byte values, 24 + 16 = 40 bytes on a 64-bit
    // build. The pointers lead to locals of this call, so the effect must not keep them beyond it.
    struct {
        const kvVector3* start;
        const kvVector3* previous;
        const kvVector3* direction;
        std::int32_t kind;
        float speed;
        float first;
        float second;
    } block{&start, &previous, &direction, 1, flameSpeed, 1.5f, 4.0f};
    static_assert(sizeof block == 40);
    COMPONENT* made = CreateComponent(GetComponentFactory(), context, TrailCategory, TrailType, 0, sizeof block,
                                      reinterpret_cast<const std::byte*>(&block), time);
    auto* effect = dynamic_cast<WORLDGFX*>(made);
    // An effect the manager accepts is left to it; one that it refuses, or a component of another
    // type, is deleted here. Deleting null when nothing was created does nothing.
    if (!effect || !manager->AddWorldGfx(effect, false)) delete made;
}
