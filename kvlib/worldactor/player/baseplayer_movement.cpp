// Player movement: the control record's input becomes acceleration, the body rises and
// crouches, static actors push, and velocity and position are integrated in short steps
// through the moving object's collision move. A seated player takes the seat's place
// instead. Water and ladders set the movement flags, and the ground's material picks
// the footstep sounds.
#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/Engine/genmgr.h"
#include "engine/World/collision.h"
#include "fx/worldgfx.h"
#include "gamebase/worldgrid.h"
#include "gamebase/worldmgr.h"
#include "host/basefunc.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/vehicle/seatmessages.h"

namespace {

constexpr float baseplayer_movement_Gravity = 1500.0f;
constexpr std::uint16_t baseplayer_movement_Airborne = MOVEFLAG_HELD | MOVEFLAG_AIRBORNE;
constexpr std::uint16_t baseplayer_movement_Grounded = MOVEFLAG_STANDING | MOVEFLAG_HELDFLOOR;
// Actors of these bits are never pushed away from.
constexpr std::uint16_t baseplayer_movement_Unpushing = 0x31;
constexpr int baseplayer_movement_MaxStatic = 10;
constexpr float baseplayer_movement_StaticReach = 150.0f;
constexpr float baseplayer_movement_PushGap = 20.0f;
// Footsteps sound on the ground, in water and on ladders.
constexpr std::uint16_t baseplayer_movement_StepFlags = MOVEFLAG_INWATER | MOVEFLAG_SWIMMING | MOVEFLAG_STANDING |
                                                        MOVEFLAG_LADDER;
// With steps enabled these still count time, not foot contacts.
constexpr std::uint16_t baseplayer_movement_TimedStepFlags = MOVEFLAG_SWIMMING | MOVEFLAG_LADDER;
constexpr float baseplayer_movement_StepIntervals[5] = {1000.0f, 0.35f, 0.3f, 0.4f, 0.5f};
constexpr float baseplayer_movement_StepRadius = 500.0f;
constexpr float baseplayer_movement_WakePeriod = 100.53097f;

void baseplayer_movement_AddScaled(kvVector3* v, const kvVector3& d, float scale) {
    v->X += d.X * scale;
    v->Y += d.Y * scale;
    v->Z += d.Z * scale;
}

// One of count values from 0.
int baseplayer_movement_Random(int count) { return RandomInt() % count; }

}  // namespace

void BASEPLAYER::ApplyControl(const PLAYERCONTROL& control) {
    if (&control != &lastControl) lastControl = control;
    if (moveFlags & MOVEFLAG_SEATED) {
        UpdateSitPos();
        return;
    }

    const float clock = GetMoveClock();
    const float dt = control.endTime - clock;
    const std::uint16_t input = control.input;
    const bool freeFlight = (input & MOVECTRL_FLY) != 0;
    const bool worldKind3 = context && context->renderMode == 3;
    SetView(control.angles.X, control.angles.Y);

    GENMGR::BuildTransform(&transform, &position, &control.angles);
    kvTransform heading;
    const kvVector3 turn{0.0f, control.angles.Y, 0.0f};
    GENMGR::BuildTransform(&heading, nullptr, &turn);
    kvVector3 forward, left;
    kvTransform_GetForward((moveFlags & (MOVEFLAG_SWIMMING | MOVEFLAG_LADDER)) || freeFlight ? &transform : &heading,
                           &forward);
    kvTransform_GetLeft(&heading, &left);

    float d;
    if (moveFlags & MOVEFLAG_LADDER)
        d = 0.15f;
    else if (moveFlags & MOVEFLAG_INWATER)
        d = (80.0f - waterDepth) / 160.0f * 0.1f;
    else if (moveFlags & MOVEFLAG_SWIMMING)
        d = 0.04f;
    else if (moveFlags & MOVEFLAG_STANDING)
        d = 0.1f;
    else
        d = 0.015f;

    kvVector3 acceleration{0, 0, 0};
    if (dead) {
        if (eyeHeight > 10.0f) eyeHeight = std::max(10.0f, eyeHeight - dt * 100.0f);
        boxMax.Y = eyeHeight + 10.0f;
    } else {
        if (context && context->fastMovement && !context->isClient && !context->isServer) d *= 3.0f;
        if ((moveFlags & MOVEFLAG_LADDER) && !(sentStateFlags & PlayerState::Jump)) {
            velocity = kvVector3{0, 0, 0};
            // Looking well up or down climbs straight.
            if (std::sqrt(forward.X * forward.X + forward.Z * forward.Z) < 0.5f) forward.X = forward.Z = 0.0f;
            d *= std::sin(clock * 12.0f) + 1.2f;
        }
        d *= movementSpeed * speedFactor;
        const bool ahead = (input & (MOVECTRL_FORWARD | MOVECTRL_BACKWARD)) != 0;
        const bool aside = (input & (MOVECTRL_STRAFELEFT | MOVECTRL_STRAFERIGHT)) != 0;
        if (ahead && aside) d *= 0.707f;
        if (worldKind3) d *= 0.7f;

        const bool walking = (input & MOVECTRL_WALK) != 0;
        if (walking && (input & MOVECTRL_CROUCH)) d *= 0.5f;
        if (input & MOVECTRL_FORWARD)
            baseplayer_movement_AddScaled(&acceleration, forward, (walking ? 700.0f : 1200.0f) * d);
        else if (input & MOVECTRL_BACKWARD)
            baseplayer_movement_AddScaled(&acceleration, forward, -640.0f * d);
        const float sideways = (walking ? 600.0f : 1100.0f) * d;
        if (input & MOVECTRL_STRAFELEFT) baseplayer_movement_AddScaled(&acceleration, left, sideways);
        if (input & MOVECTRL_STRAFERIGHT) baseplayer_movement_AddScaled(&acceleration, left, -sideways);

        if (!(input & MOVECTRL_CROUCH)) {
            if (standingEyeHeight - eyeHeight > 0.001f) {
                const float height = eyeHeight, top = boxMax.Y;
                SetEye(eyeHeight + (standingEyeHeight - eyeHeight) / 5.0f);
                // No standing up under a low ceiling.
                if (InSolid(position)) {
                    eyeHeight = height;
                    boxMax.Y = top;
                }
            } else {
                boxMax.Y = eyeHeight + 10.0f;
            }
        } else if (eyeHeight > CrouchHeight) {
            SetEye(eyeHeight + (CrouchHeight - eyeHeight) / 5.0f);
        }

        kvVector3 push{0, 0, 0};
        if (FindNearbyStaticActor(position, boxMax.X + baseplayer_movement_PushGap, &push)) {
            // The controlled player does not push what it rides in.
            BASEWORLDACTOR* current = context ? context->controlledActor : nullptr;
            void* ridden = nullptr;
            const bool riding = current && current->ProcessMessage(WAMSG_SEATOBJECT, 8, &ridden) &&
                                ridden == static_cast<void*>(static_cast<BASEWORLDACTOR*>(this));
            if (!riding) baseplayer_movement_AddScaled(&acceleration, push, 1.0f);
        }
    }

    MoveInSteps(freeFlight ? 0.0f : baseplayer_movement_Gravity, dt, acceleration);
}

void BASEPLAYER::UpdateSitPos() {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    BASEWORLDACTOR* seat = world ? world->GetActor(seatActorId) : nullptr;
    SEATPLACERECORD place;
    place.seatIndex = seatIndex;
    if (!seat || !seat->ProcessMessage(WAMSG_SEATPLACE, static_cast<std::int32_t>(sizeof place), &place)) {
        ClearFlags(MOVEFLAG_SEATED);
        LogMessage("@WPLAYER : GetSitPos failed");
        return;
    }
    kvVector3& control = lastControl.angles;
    if (place.flags & SEATPLACE_ABSOLUTEANGLES) {
        seatAngles.X = place.angles.X;
        seatAngles.Y = place.angles.Y;
    } else {
        // The view turned by the difference, the short way round the seat's yaw.
        const float yaw = place.angles.Y + std::remainder(control.Y - place.angles.Y, 360.0f);
        seatAngles.X += control.X - place.angles.X;
        seatAngles.Y += yaw - place.angles.Y;
    }
    position = place.position;
    velocity = place.velocity;
    control = place.angles;
    SetView(place.angles.X, place.angles.Y);
    eyeHeight = 0.8f * standingEyeHeight;
    turnAngles[0] = turnAngles[1] = seatAngles.Y;
}

void BASEPLAYER::MoveInSteps(float gravity, float dt, const kvVector3& acceleration) {
    const float n = std::ceil(dt / MaxMoveStep);
    if (!(n >= 0.1f)) return;
    const float step = dt / n;
    const int steps = n < static_cast<float>(INT_MAX / 2) ? static_cast<int>(n) : INT_MAX / 2;
    const bool worldKind3 = context && context->renderMode == 3;
    kvVector3 displacement{0, 0, 0};
    float remaining = dt;
    for (int i = 0; i < steps && remaining > 0.001f; ++i, remaining -= step) {
        // The gain is capped so that a long step cannot overshoot.
        const float f = std::min(1.0f, step * 60.0f);
        baseplayer_movement_AddScaled(&velocity, acceleration, f);
        if (moveFlags & MOVEFLAG_LADDER) {
            velocity.Y = acceleration.Y;
        } else if (moveFlags & MOVEFLAG_CLIMBUP) {
            velocity.Y = gravity / 60.0f * 3.0f;
        } else if (moveFlags & MOVEFLAG_CLIMBDOWN) {
            velocity.Y = -gravity / 60.0f * 3.0f;
        } else {
            const float g = step * gravity;
            // Deep water lifts, shallow lets sink: the swimmer floats with 55 under water.
            if (moveFlags & MOVEFLAG_SWIMMING) velocity.Y += (waterDepth - 55.0f) * g * 0.004f;
            if (moveFlags & baseplayer_movement_Airborne)
                velocity.Y -= g;
            else if (!(moveFlags & baseplayer_movement_Grounded) && (moveFlags & MOVEFLAG_SURFACES))
                velocity.Y -= 0.1f * g;
        }
        baseplayer_movement_AddScaled(&displacement, velocity, step);
        float k;
        if (moveFlags & MOVEFLAG_SURFACES)
            k = worldKind3 ? 0.15f : 0.25f;
        else if (moveFlags & MOVEFLAG_SWIMMING)
            k = 0.15f;
        else
            k = 0.03f;
        const float keep = 1.0f - f * k;
        velocity.X *= keep;
        velocity.Y *= keep;
        velocity.Z *= keep;
    }

    // A mirrored player in the air follows its owner's updates; only the players this
    // client moves, and those on the ground, need the world's collision.
    const bool collides = (GetTypeMask() & (WATYPE_LOCAL | WATYPE_SCRIPTED)) || (moveFlags & MOVEFLAG_SURFACES) ||
                          groundStep != 0;
    if (collides) {
        const kvVector3 mean{displacement.X / dt, displacement.Y / dt, displacement.Z / dt};
        UpdateMovement(0.0f, dt, mean);
    } else {
        baseplayer_movement_AddScaled(&position, displacement, 1.0f);
    }
    UpdateWater(dt);
}

void BASEPLAYER::UpdateWater(float) {
    kvWorld* world = GetEngineWorld();
    std::uint32_t here = 0;
    if (world) {
        kvContentsInfo info{};
        kvVector3 minimum = boxMin, maximum = boxMax;
        if (kvWorld_GetContents(world, &position, &minimum, &maximum, Collision_TestModels, SweepUserFlags, nullptr,
                                nullptr, &info))
            here = info.Contents;
    }

    waterDepth = 0.0f;
    const std::uint32_t climbing = (here >> CONTENTS_CLIMBSHIFT) & 3;
    if (climbing == (CONTENTS_LADDER >> CONTENTS_CLIMBSHIFT)) {
        SetMoveFlags(MOVEFLAG_LADDER);
    } else if (here & CONTENTS_WATER) {
        moveFlags |= MOVEFLAG_INWATER;
        const kvVector3 top{position.X, position.Y + eyeHeight, position.Z};
        kvCollisionInfo hit{};
        // From the head down: where the body leaves the water, if it does.
        if (kvWorld_Collision(world, nullptr, nullptr, &top, &position, CONTENTS_WATER, Collision_TestModels,
                              SweepUserFlags, nullptr, nullptr, &hit)) {
            waterDepth = std::min(hit.Impact.Y - position.Y, eyeHeight);
            WORLDMGR* manager = context ? context->worldManager : nullptr;
            if (manager && EffectsOn() && !dead) {
                if (baseplayer_movement_Random(2) == 0) {
                    const kvVector3 at{position.X + static_cast<float>(baseplayer_movement_Random(16) - 8),
                                       hit.Impact.Y,
                                       position.Z + static_cast<float>(baseplayer_movement_Random(16) - 8)};
                    const kvVector3 up{0.0f, static_cast<float>(12 + baseplayer_movement_Random(12)), 0.0f};
                    const float splash[4] = {220, 230, 240, 100};
                    manager->AddParticles(6, at, up, splash, static_cast<float>(5 + baseplayer_movement_Random(5)),
                                          900, 0.0f);
                }
                if ((moveFlags & MOVEFLAG_INWATER) && (moveFlags & MOVEFLAG_STANDING) &&
                    std::fabs(velocity.X) + std::fabs(velocity.Z) > 10.0f) {
                    const float phase = std::fmod(GetMoveClock(), baseplayer_movement_WakePeriod) * 16.0f;
                    const int count = static_cast<int>(std::sin(phase) * 20.0f - 5.0f);
                    const float wake[4] = {255, 128, 100, 250};
                    for (int i = 0; count > 1 && i < count / 2; ++i) {
                        const kvVector3 at{position.X + static_cast<float>(baseplayer_movement_Random(25) - 12),
                                           hit.Impact.Y,
                                           position.Z + static_cast<float>(baseplayer_movement_Random(25) - 12)};
                        const kvVector3 spray{static_cast<float>(baseplayer_movement_Random(32) - 16),
                                              static_cast<float>(120 + baseplayer_movement_Random(50)),
                                              static_cast<float>(baseplayer_movement_Random(32) - 16)};
                        manager->AddParticles(27, at, spray, wake, 1.0f, 500, 0.0f);
                    }
                }
            }
        } else {
            waterDepth = eyeHeight;
        }
        if (waterDepth > SwimDepth) SetMoveFlags(MOVEFLAG_SWIMMING);
    }

    ClearFlags(MOVEFLAG_CLIMBUP | MOVEFLAG_CLIMBDOWN);
    // Climbing is for dry ground only.
    if (!(here & CONTENTS_WATER)) {
        if (climbing == (CONTENTS_CLIMBDOWN >> CONTENTS_CLIMBSHIFT))
            SetMoveFlags(MOVEFLAG_CLIMBDOWN);
        else if (climbing == (CONTENTS_CLIMBUP >> CONTENTS_CLIMBSHIFT))
            SetMoveFlags(MOVEFLAG_CLIMBUP);
    }
}

bool BASEPLAYER::FindNearbyStaticActor(const kvVector3& at, float radius, kvVector3* push) {
    if (!push) return false;
    *push = kvVector3{0, 0, 0};
    WORLDGRID* grid = context && context->worldManager ? context->worldManager->GetWorldGrid() : nullptr;
    if (!grid) return false;
    WORLDGRIDWA* found[baseplayer_movement_MaxStatic];
    const int count = grid->FindActors(at, WATYPE_STATIC, radius + baseplayer_movement_StaticReach, found,
                                       baseplayer_movement_MaxStatic);
    bool pushed = false;
    for (int i = 0; i < count; ++i) {
        auto* actor = dynamic_cast<BASEWORLDACTOR*>(found[i]->owner);
        if (!actor || actor == this || (actor->GetTypeMask() & baseplayer_movement_Unpushing)) continue;
        kvVector3 *low = nullptr, *high = nullptr;
        actor->GetBounds(&low, &high);
        if (!low || !high) continue;
        const float a = ((high->Z - low->Z) + (high->X - low->X)) * 0.25f;
        const kvVector3& there = actor->GetPosition();
        const kvVector3 v{at.X - there.X, at.Y - there.Y, at.Z - there.Z};
        const float b = std::fabs(v.X) + std::fabs(v.Y) + std::fabs(v.Z);
        if (radius + a > b) {
            baseplayer_movement_AddScaled(push, v, (1.0f - b / (radius + a)) * 3.0f);
            pushed = true;
        }
    }
    push->Y = 0.0f;
    return pushed;
}

int BASEPLAYER::GetGroundMaterial(const kvVector3& at) {
    if (moveFlags & MOVEFLAG_SWIMMING) return 5;
    if (moveFlags & MOVEFLAG_INWATER) return 4;
    if (moveFlags & MOVEFLAG_LADDER) return 6;
    WORLDMGR* world = context ? context->worldManager : nullptr;
    kvWorld* engineWorld = world ? world->GetEngineWorld() : nullptr;
    std::uint32_t ground = 0;
    if (engineWorld) {
        const kvVector3 below{at.X, at.Y - 3.0f, at.Z};
        kvVector3 minimum{-1.0f, -1.0f, -1.0f}, maximum{1.0f, 1.0f, 1.0f};
        kvContentsInfo info{};
        if (kvWorld_GetContents(engineWorld, &below, &minimum, &maximum, Collision_TestModels, SweepUserFlags, nullptr,
                                nullptr, &info))
            ground = info.Contents;
    }
    // The world's material table, which its sound overrides may change.
    return world ? world->GetContentSoundOverride(ground) : 0;
}

void BASEPLAYER::PlayFootsteps(float time, std::uint16_t input) {
    if ((context && context->renderMode == 3) || !(moveFlags & baseplayer_movement_StepFlags)) return;
    const bool moving = (input & (MOVECTRL_FORWARD | MOVECTRL_STRAFELEFT | MOVECTRL_STRAFERIGHT)) != 0;
    int gait = 0;
    int offset = 0;  // the running sounds follow the walking ones
    if (input & MOVECTRL_BACKWARD) {
        gait = 2;
        offset = 4;
    } else if (moving && !(input & MOVECTRL_WALK)) {
        gait = 1;
        offset = 4;
    } else if (moving) {
        gait = 4;
    } else {
        gait = stepFlag ? 3 : 0;  // 3: the step that ends a walk
    }
    const float interval = baseplayer_movement_StepIntervals[gait];
    const float since = time - lastStepTime;
    float volume = 0.95f;
    if (stepsEnabled && !(moveFlags & baseplayer_movement_TimedStepFlags)) {
        // The feet say when: only a step they started sounds.
        if (!stepPending || !(since > interval * 0.5f)) return;
    } else {
        const float wait = (moveFlags & MOVEFLAG_SWIMMING) ? interval * 2.0f : interval;
        if (!(since > wait)) return;
        // The first and the last step of a walk are softer, and only one time in two.
        if (!stepFlag || gait == 3) {
            stepFlag = !stepFlag;
            if (baseplayer_movement_Random(2) != 0) return;
            volume = 0.87f;
        }
    }

    BYTE variant = 0;
    if (lastStepVariant <= 1)
        variant = baseplayer_movement_Random(2) == 0 ? static_cast<BYTE>(1 - lastStepVariant)
                                                     : static_cast<BYTE>(2 + baseplayer_movement_Random(2));
    lastStepVariant = variant;

    WORLDMGR* world = context ? context->worldManager : nullptr;
    if (world) {
        const int id = FootstepSound + 9 * GetGroundMaterial(position) + variant + offset;
        WORLDGFX* sound = CreateSoundFx(context, static_cast<std::uint16_t>(id), 1, 1, &position,
                                        baseplayer_movement_StepRadius, 0, volume, 1.0f);
        if (sound && !world->AddWorldGfx(sound, false)) delete sound;
    }
    lastStepTime = time;
    stepPending = false;
}
