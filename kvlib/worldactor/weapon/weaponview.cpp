// What a weapon draws: its model's place each frame, the first-person bob, and the
// effects after a shot (muzzle flash and smoke, the shot light, ejected shells) and the
// steady particles of rare weapons.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Engine/angles.h"
#include "engine/World/light.h"
#include "fx/fxscriptmgr.h"
#include "fx/worldgfx.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldmgr.h"
#include "host/basefunc.h"
#include "host/configmanager.h"
#include "host/hostcontext.h"
#include "platform/crt/crt.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/weapon/weapon.h"

namespace {

constexpr float weaponview_DegToRad = 3.1415927f / 180.0f;
constexpr float weaponview_Fade = 0.3f;
constexpr float weaponview_TwoPi = 6.2831855f;
constexpr const char* weaponview_Muzzle = "BONE02";
constexpr const char* weaponview_Shell = "BONE03";
constexpr std::uint32_t weaponview_EffectCategory = 7;
constexpr std::uint32_t weaponview_ShellType = 65562;
constexpr std::uint32_t weaponview_OwnerMovement = 12;
constexpr std::uint16_t weaponview_HumanMask = 0x4000;

// One weapon's muzzle flash: how many sprites, how far apart, and two size terms, of which
// sizeBase is the part that does not shrink along the line. The loop that draws them starts at 1,
// so count 7 gives 6 sprites.
struct weaponview_MuzzleRow {
    std::uint16_t baseClass;
    int count;
    float spacing, size, sizeBase;
    bool smoke;
};

constexpr weaponview_MuzzleRow weaponview_MuzzleTable[] = {
    {32001, 7, 0.05f, 0.4f, 0.05f, true},  {32002, 6, 0.03f, 0.6f, 0.2f, true},
    {32003, 7, 0.05f, 0.7f, 0.05f, true},  {32024, 7, 0.05f, 0.7f, 0.05f, true},
    {32007, 9, 0.08f, 1.0f, 0.1f, false},  {32010, 7, 0.08f, 0.3f, 0.3f, false},
    {32025, 7, 0.0f, 0.7f, 0.05f, true},   {32027, 5, 0.05f, 0.4f, 0.05f, true},
    {32033, 6, 0.07f, 0.4f, 0.1f, false},  {32038, 6, 0.07f, 0.25f, 0.3f, false},
};

kvVector3 weaponview_Along(const kvVector3& from, const kvVector3& axis, float by) {
    return {from.X + axis.X * by, from.Y + axis.Y * by, from.Z + axis.Z * by};
}

kvVector3 weaponview_Plus(const kvVector3& a, const kvVector3& b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }

// 1 at the mark, falling to 0 over the fade time either side of it.
float weaponview_Weight(float t, float mark) {
    if (t == mark) return 1.0f;
    // Not clamped: 0.2 seconds from the mark gives 0.33, and beyond 0.3 seconds the result is
    // negative, which callers treat as faded out.
    return 1.0f - std::fabs(t - mark) / weaponview_Fade;
}

// A random step in [low, low + span): the C library's generator, for looks only.
float weaponview_Jitter(int low, int span) { return static_cast<float>(low + crt::rand() % span); }

kvVector3 weaponview_Jittered(const kvVector3& v, int low, int span) {
    return {v.X + weaponview_Jitter(low, span), v.Y + weaponview_Jitter(low, span), v.Z + weaponview_Jitter(low, span)};
}

bool weaponview_ShadowsOn() {
    const ConfigImpl* setting = GetConfigManager()->Find("game.misc.shot-lights-cast-shadows");
    return setting ? *setting->GetValueBool() : true;
}

}  // namespace

// ---- the first-person bob

void BASEWEAPON::GetViewBob(BYTE state, kvVector3* positionOffset, kvVector3* angleOffset, float t) {
    // Blends an idle sway and a movement bob, each weighted by how near t is to its own mark
    // (idlePhase, movePhase). A state that holds pins its mark to t, so its weight is 1; once the
    // state ends the mark stands still and the weight runs out over 0.3 seconds, letting the two
    // overlap.
    kvVector3 pos{0, 0, 0}, ang{0, 0, 0};
    // The timers: the mark each weight fades from.
    if (state == 0) {
        if (moveState == 0) {
            idlePhase = t;
        } else if (!idleReset) {
            // First idle call after moving: the mark goes 0.25 ahead, so the weight starts at
            // about 0.17 and climbs to 1 as t catches up. Within 0.1 of it the idle state is taken
            // as reached.
            idleReset = 1;
            idlePhase = t + 0.25f;
        } else if (std::fabs(t - idlePhase) < 0.1f) {
            moveState = 0;
        } else if (FloatGreater(t, idlePhase)) {
            // The mark is already past, for example because idling resumed before the old sway had
            // faded. Mirroring it to the other side of t keeps the weight unbroken but turns
            // falling into rising: mark 10.0 at t = 10.2 becomes 10.4, with weight 0.33 either
            // way.
            idlePhase = 2.0f * t - idlePhase;
        }
    } else if (state == 1 || state == 2 || state == 5) {
        // State 2 shares the bob of state 5; state 1 has its own, larger one.
        const BYTE target = state == 1 ? 1 : 5;
        if (moveState == target) {
            movePhase = t;
        } else if (moving) {
            if (std::fabs(t - movePhase) < 0.05f) moveState = target;
            else if (FloatGreater(t, movePhase)) movePhase = 2.0f * t - movePhase;
        } else {
            moving = 1;
            movePhase = t + 0.25f;
        }
    } else {
        moveState = state;
    }

    const float e = weaponview_Weight(t, idlePhase);
    if (e > 0.001f) {
        const float f = (1.4f * std::cos(0.25f * t) + 1.4f * std::sin(1.5f * t)) * e;
        ang.Y += f;
        pos.Y += f / 3.0f;
        const float g = (std::sin(0.5f * t) + std::cos(t)) * e;
        ang.X += g;
        pos.X += g / 3.0f;
    } else {
        idleReset = 0;
    }

    const float w = weaponview_Weight(t, movePhase);
    if (w > 0.001f) {
        if (moving) {
            // Y swings at twice the rate of X, giving two dips for each sideways cycle. The
            // constant -0.5 and +0.5 also shift the weapon while it moves.
            const float a = 5.0f * t, b = 10.0f * t;
            const bool walk = moveState == 1;
            ang.Z += -3.0f * std::sin(a) * w;
            pos.X += 0.5f * std::sin(a) * w;
            pos.Y += ((walk ? 0.3f : 0.1f) * std::cos(b) - 0.5f) * w;
            pos.Z += ((walk ? 1.0f : 0.33f) * std::cos(a) + 0.5f) * w;
        }
        // Each call closes 15 percent of the gap to the new pose: a gap of 10 becomes 8.5, then
        // 7.2. The first call just seeds the stored pose. It is skipped during a transition, whose
        // offsets are added later and so do not lag.
        if (!transition) {
            if (!smoothingStarted) {
                smoothingStarted = 1;
                smoothedPosition = pos;
                smoothedAngles = ang;
            } else {
                auto toward = [](kvVector3& from, const kvVector3& to) {
                    from.X += (to.X - from.X) * 0.15f;
                    from.Y += (to.Y - from.Y) * 0.15f;
                    from.Z += (to.Z - from.Z) * 0.15f;
                };
                toward(smoothedPosition, pos);
                toward(smoothedAngles, ang);
                pos = smoothedPosition;
                ang = smoothedAngles;
            }
            smoothingTime = t;
        }
    } else {
        moving = 0;
    }

    if (transition) {
        // The transition is complete after 0.25 seconds, when k reaches 1. Here a is an angle in
        // radians running 0 to 1 for the holster and 1 to 0 for the draw; at 1 the weapon is moved
        // by about -6.9 in Y and 3.7 in Z and tilted by -42 degrees.
        const float k = 4.0f * std::fabs(t - transitionStart);
        // drawn and in transition: the holster; not drawn: the draw.
        const float a = drawn ? std::min(1.0f, k) : std::min(1.0f, std::max(0.0f, 1.0f - k));
        pos.Y -= 15.0f - 15.0f * std::cos(a);
        pos.Z += 8.0f - 8.0f * std::cos(a);
        ang.X -= 50.0f * std::sin(a);
    }

    // Either pointer may be null. Positions are halved, angles are left in degrees.
    if (positionOffset) *positionOffset = {pos.X * 0.5f, pos.Y * 0.5f, pos.Z * 0.5f};
    if (angleOffset) *angleOffset = ang;
}

// ---- the frame

void SINGLEOBJECTWEAPON::UpdateGfx(float time, float dt, const kvVector3&, const kvVector3& viewAngles) {
    // Leaving here keeps any pending muzzle, light or shell flags set for a later frame.
    if (!drawn && !transition) return;
    // Poses are computed for the end of the frame, while the light and shell timers below compare
    // against its start.
    const float later = time + dt;
    kvVector3 base = fpsOffset;
    if (context) base = weaponview_Plus(base, {context->debugOffset[0], context->debugOffset[1], context->debugOffset[2]});
    kvTransform model;
    kvTransform_SetIdentity(&model);
    const bool firstPersonModel = !thirdPerson && fpsModel;

    if (context && context->showWeapon) {
        if (!firstPersonModel) {
            // Hides the third-person model until the delay has run out. With 0.1 left and dt at
            // 0.04 that takes three frames, and the model is shown from the fourth, since the
            // frame that ends the delay does not reach the other branch.
            if (attachDelayRunning) {
                if (tpsModel) tpsModel->SetActorsFlag(0);
                attachDelay -= dt;
                if (attachDelay <= 0.0f) {
                    attachDelayRunning = 0;
                    attachDelay = 0.0f;
                }
            } else if (tpsModel) {
                tpsModel->SetActorsFlag(modelsHidden ? 0 : 1);
            }
            handOffset = {0, 0, 0};
            if (!GetOwnerViewTransform(&model, true)) kvTransform_SetIdentity(&model);
        } else {
            fpsModel->SetActorsFlag(modelsHidden ? 0 : 1);
            kvVector3 bobPosition{0, 0, 0}, bobAngles{0, 0, 0};
            GetViewBob(owner ? owner->GetCurrentMotionKind() : 0, &bobPosition, &bobAngles, later);
            kvTransform bob;
            kvTransform_SetIdentity(&bob);
            if (bobAngles.Z != 0.0f) kvTransform_RotateZ(&bob, bobAngles.Z * weaponview_DegToRad);
            kvTransform_RotateX(&bob, bobAngles.X * weaponview_DegToRad);
            kvTransform_RotateY(&bob, bobAngles.Y * weaponview_DegToRad);
            handOffset = weaponview_Plus(base, bobPosition);
            kvTransform view;
            if (!GetOwnerViewTransform(&view, false)) kvTransform_SetIdentity(&view);
            kvTransform_Multiply(&view, &bob, &model);
        }
        modelPosition = model.Translation;
        // The third-person model is posed even in first person, and the rare effect is tied to it:
        // a weapon without one gets none from here.
        if (tpsModel) {
            tpsModel->Animate(model, later);
            if (rareFxId) {
                kvTransform muzzle = model;
                if (!tpsModel->GetBoneTransform(weaponview_Muzzle, muzzle)) muzzle = model;
                PlayRareEffect(dt, muzzle);
            }
        }
        if (fpsModel) fpsModel->Animate(model, later);
    } else if (fpsModel) {
        fpsModel->SetActorsFlag(0);
    } else if (tpsModel) {
        tpsModel->SetActorsFlag(0);
    }

    if (muzzlePending) {
        kvTransform muzzle = model;
        // A missing bone falls back to the model's transform. With no model at all, the owner's
        // view is used with the plain offset, without bob, and identity if that fails too.
        ACTORFULLMOTIONOBJECT* source = fpsModel ? fpsModel.get() : tpsModel.get();
        if (source) {
            if (!source->GetBoneTransform(weaponview_Muzzle, muzzle)) muzzle = model;
        } else {
            handOffset = base;
            if (!GetOwnerViewTransform(&muzzle, false)) kvTransform_SetIdentity(&muzzle);
        }
        PlayMuzzleEffect(later, muzzle);
        muzzlePending = 0;
    }

    const WEAPONSTATS& s = *stats;
    if (lightPending) {
        kvWorld* world = context && context->worldManager ? context->worldManager->GetEngineWorld() : nullptr;
        if (shotLight && shotLightWorld != world) {
            kvWorld_RemoveLight(shotLightWorld, shotLight);
            shotLight = nullptr;
            shotLightWorld = nullptr;
        }
        // A light still burning from the last shot is reused, so quick fire holds one light and
        // not one per shot.
        if (!shotLight && world && EffectsOn()) {
            shotLight = kvWorld_AddLight(world);
            shotLightWorld = shotLight ? world : nullptr;
        }
        if (shotLight) {
            static const float colour[4] = {255.0f, 200.0f, 100.0f, 255.0f};
            kvWorld_SetLightAttributes(shotLightWorld, shotLight, &modelPosition, colour, shotLightRadius,
                                       weaponview_ShadowsOn() ? 1 : 0);
        }
        // Until this passes, the light is moved to the model's position each frame. With a shot at
        // 10.0 and a lighting time of 0.1 it goes out on the first frame later than 10.101.
        if (time > lastShotTime + s.dynamicLightingTime + 0.001f) {
            if (shotLight && shotLightWorld) kvWorld_RemoveLight(shotLightWorld, shotLight);
            shotLight = nullptr;
            shotLightWorld = nullptr;
            lightPending = 0;
        }
    }

    if (shellPending && time > lastShotTime + s.munitionDropTime) {
        if (s.munitionActorId != -1) EjectShells(time, model, viewAngles);
        shellPending = 0;
    }
}

void SINGLEOBJECTWEAPON::EjectShells(float time, const kvTransform& model, const kvVector3& viewAngles) {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    if (!manager || !EffectsOn()) return;
    const WEAPONSTATS& s = *stats;
    kvVector3 position{0, 0, 0};
    kvTransform bone;
    if (!thirdPerson && fpsModel && fpsModel->GetBoneTransform(weaponview_Shell, bone)) {
        kvVector3 forward, left, up;
        kvTransform_GetForward(&model, &forward);
        kvTransform_GetLeft(&model, &left);
        kvTransform_GetUp(&model, &up);
        position = weaponview_Along(weaponview_Along(weaponview_Along(bone.Translation, forward, 17.5f), left, -5.0f), up,
                                    -10.0f);
    } else if (tpsModel && tpsModel->GetBoneTransform(weaponview_Shell, bone)) {
        position = bone.Translation;
    } else {
        position = modelPosition;
    }

    kvVector3 velocity{0, 0, 0};
    // Passes velocity for the owner to fill; it stays zero without an owner. The throw is added on
    // top, so shells carry the owner's movement along.
    if (owner) owner->ProcessMessage(weaponview_OwnerMovement, sizeof velocity, &velocity);
    const float pitch = viewAngles.X, yaw = viewAngles.Y;
    // An id of -1 is filtered out by the caller, so 0 is the special case: a different throw, and
    // one piece in place of two.
    const bool shell = s.munitionActorId != 0;
    kvVector3 up, side;
    AnglesToDirection(pitch - 90.0f, yaw, &up);
    AnglesToDirection(0.0f, yaw + 90.0f, &side);
    velocity = weaponview_Along(velocity, up, shell ? -200.0f : -340.0f);
    velocity = weaponview_Along(velocity, side, shell ? -220.0f : -160.0f);
    velocity.Y += weaponview_Jitter(-50, 100);
    velocity.Z += weaponview_Jitter(-50, 100);

    // The record points at the caller's position and velocity, so they must hold their values
    // through the call. A component that is not a WORLDGFX, or that the manager turns down, is
    // deleted here.
    auto spawn = [&](const kvVector3& at, const kvVector3& v) {
        struct {
            const kvVector3* position;
            const kvVector3* velocity;
            float pitch;
            float yaw;
            std::int32_t actorId;
            std::int32_t reserved;
        } record{&at, &v, pitch, yaw, s.munitionActorId, 0};
        static_assert(sizeof record == 32);
        COMPONENT* made = CreateComponent(GetComponentFactory(), context, weaponview_EffectCategory,
                                          weaponview_ShellType, 0, sizeof record,
                                          reinterpret_cast<const std::byte*>(&record), time);
        auto* effect = dynamic_cast<WORLDGFX*>(made);
        if (!effect || !manager->AddWorldGfx(effect, false)) delete made;
    };
    spawn(position, velocity);
    if (shell) {
        // Changes the same variables the first spawn used, so it must come after it. The second
        // piece starts 3 higher in Y and has fresh jitter in X and Y on top of the first piece's
        // velocity.
        position.Y += 3.0f;
        velocity.X += weaponview_Jitter(-50, 100);
        velocity.Y += weaponview_Jitter(-50, 100);
        spawn(position, velocity);
    }
}

// ---- the muzzle

void SINGLEOBJECTWEAPON::PlayMuzzleEffect(float, const kvTransform& muzzle) {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    const WEAPONSTATS& s = *stats;
    kvVector3 forward;
    kvTransform_GetForward(&muzzle, &forward);
    // A scripted effect replaces the built-in flash entirely: the method returns even without a
    // script manager, and EffectsOn is not asked on this path.
    if (s.fireEffect) {
        if (FXSCRIPTMGR* scripts = context ? context->effectScripts : nullptr)
            scripts->PlayEffectOnce(s.fireEffect, muzzle.Translation, forward);
        return;
    }
    if (!manager || !EffectsOn()) return;
    const weaponview_MuzzleRow* row = nullptr;
    for (const weaponview_MuzzleRow& r : weaponview_MuzzleTable)
        if (r.baseClass == s.baseClassId) row = &r;
    if (!row) return;
    const float rare = rareFxId ? 2.0f : 1.0f;
    const int count = row->count * static_cast<int>(rare);
    const float spacing = row->spacing * rare, size = row->size * rare, sizeBase = row->sizeBase * rare;
    const float view = thirdPerson ? 1.0f : 0.4f;
    const kvVector3 still{0, 0, 0};
    // Class 32001 in third person, not rare: six sprites 3.2 units apart, from 3.2 to 19.2 ahead.
    // Alpha goes from 255 to 73 by integer division and size from 0.25 to about 0.11. First person
    // scales distance and size by 0.4.
    for (int g = 1; g < count; ++g) {
        const kvVector3 at = weaponview_Along(muzzle.Translation, forward, static_cast<float>(g) * 64.0f * spacing * view);
        const float colour[4] = {s.fxColor[0], s.fxColor[1], s.fxColor[2],
                                 255.0f - static_cast<float>((g - 1) * 255 / count)};
        manager->AddParticles(17, at, still, colour, (size / static_cast<float>(g + 1) + sizeBase) * view, 10, 0.0f);
    }
    if (row->smoke) {
        kvVector3 v{forward.X * 10.0f, forward.Y * 10.0f, forward.Z * 10.0f};
        // Each axis loses 0 to 7.5 in half steps, so the smoke drifts off the line of fire and
        // toward the negative side of the axes.
        v.Y -= 0.5f * static_cast<float>(crt::rand() & 15);
        v.X -= 0.5f * static_cast<float>(crt::rand() & 15);
        v.Z -= 0.5f * static_cast<float>(crt::rand() & 15);
        static const float grey[4] = {128.0f, 128.0f, 128.0f, 150.0f};
        manager->AddParticles(7, muzzle.Translation, v, grey, 0.1f, 1000, 0.0f);
    }
}

// ---- rare weapons

void SINGLEOBJECTWEAPON::PlayRareEffect(float dt, const kvTransform& muzzle) {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    if (!manager || !EffectsOn() || !rareFxId) return;
    const WEAPONSTATS& s = *stats;
    // Ids 11 to 19 share particle patterns 21 to 29 and add the helix below; ids 21 to 29 have
    // particles alone; ids 1 to 10 map to 11 to 20, which match no pattern, and so show just the
    // helix.
    const int pattern = rareFxId < 20 ? rareFxId + 10 : rareFxId;
    kvVector3 forward, up, left;
    kvTransform_GetForward(&muzzle, &forward);
    kvTransform_GetUp(&muzzle, &up);
    kvTransform_GetLeft(&muzzle, &left);
    const kvVector3& at = muzzle.Translation;
    const float colour[4] = {s.fxColor[0], s.fxColor[1], s.fxColor[2], 255.0f};
    auto ahead = [&](float speed) { return kvVector3{forward.X * speed, forward.Y * speed, forward.Z * speed}; };
    auto varied = [](int base, int span) { return static_cast<std::uint32_t>(base + crt::rand() % span); };
    const kvVector3 still{0, 0, 0};

    if (pattern >= 21 && pattern <= 29) {
        rareTimer -= dt;
        if (rareTimer <= 0.0f) {
            switch (pattern) {
            case 21:
                rareTimer = 0.2f;
                manager->AddParticles(23, at, weaponview_Jittered(ahead(80.0f), -8, 16), colour, 0.2f, 10, 0.0f);
                break;
            case 22: {
                // Either 0.5 or 1.5 seconds. Two sprites with separate jitter follow: a solid one
                // and a larger one at half alpha.
                rareTimer = 0.5f + static_cast<float>(crt::rand() & 1);
                manager->AddParticles(15, weaponview_Jittered(at, -4, 8), still, colour, 0.15f, 10, 0.0f);
                const float faint[4] = {colour[0], colour[1], colour[2], 128.0f};
                manager->AddParticles(15, weaponview_Jittered(at, -4, 8), still, faint, 0.3f, 10, 0.0f);
                break;
            }
            case 23:
                rareTimer = 0.05f + 0.02f * static_cast<float>(crt::rand() % 8);
                manager->AddParticles(13, at, weaponview_Jittered(ahead(30.0f), -4, 8), colour, 0.1f, varied(250, 150),
                                      0.0f);
                break;
            case 24:
                rareTimer = 0.05f + 0.02f * static_cast<float>(crt::rand() % 8);
                manager->AddParticles(16, weaponview_Jittered(at, -2, 4), still, colour, 0.1f, varied(150, 400), 0.0f);
                break;
            case 25:
            case 26:
                rareTimer = 0.15f;
                manager->AddParticles(20, at, weaponview_Jittered(ahead(pattern == 25 ? 100.0f : 200.0f), -8, 16), colour,
                                      pattern == 25 ? 0.6f : 0.9f, varied(50, 150), 0.0f);
                break;
            case 27: {
                rareTimer = 0.15f;
                const kvVector3 place{at.X + (static_cast<float>(crt::rand() % 7) - 3.0f) * 0.1f,
                                      at.Y + (static_cast<float>(crt::rand() % 7) - 3.0f) * 0.1f,
                                      at.Z + (static_cast<float>(crt::rand() % 7) - 3.0f) * 0.1f};
                manager->AddParticles(20, place, weaponview_Jittered(ahead(50.0f), -8, 16), colour, 0.4f,
                                      varied(50, 150), 0.0f);
                break;
            }
            case 28:
                rareTimer = 0.05f + 0.02f * static_cast<float>(crt::rand() % 8);
                manager->AddParticles(7, weaponview_Jittered(at, -2, 4), still, colour, 0.07f, varied(300, 300), 0.0f);
                break;
            default:  // 29
                rareTimer = 0.05f + 0.05f * static_cast<float>(crt::rand() % 8);
                manager->AddParticles(11, at, weaponview_Jittered(ahead(30.0f), -4, 8), colour, 0.1f, varied(200, 150),
                                      0.0f);
                break;
            }
        }
    }

    rarePhase += dt;
    // The angle below uses 16 times this phase, so wrapping at a full turn takes off 16 whole
    // turns and the helix does not jump.
    if (rarePhase >= weaponview_TwoPi || rarePhase < 0.0f) rarePhase = std::fmod(std::fabs(rarePhase), weaponview_TwoPi);
    if (rareFxId >= 20) return;
    // The helix, with the weapon light going along.
    const bool human = ownerActor && (ownerActor->GetTypeMask() & weaponview_HumanMask);
    float size = 0.2f;
    // Fifteen points 0.4 radians apart span 5.6 radians, a little short of a full circle of radius
    // 6 around the muzzle. Size shrinks by a quarter each time, from 0.2 to about 0.004, which
    // makes a tapering tail.
    for (int k = 0; k < 15; ++k) {
        const float alpha = 16.0f * rarePhase + 0.4f * static_cast<float>(k);
        const kvVector3 place =
            weaponview_Along(weaponview_Along(at, up, 6.0f * std::sin(alpha)), left, 6.0f * std::cos(alpha));
        manager->AddParticles(15, place, still, colour, size, 10, 0.0f);
        SetWeaponLight(place, human ? 30.0f : 50.0f, colour);
        size *= 0.75f;
    }
}
