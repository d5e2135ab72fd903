/*
 * Turns a player's control bits into velocity and answers what the moving box hits. Update shapes
 * the velocity and the box height first, adds gravity and friction next, and starts the movement
 * step last, so the step works with the finished values. A floor hit changes the stance flags and
 * lets the floor's owner carry the player, while an upright static wall is tried as a ledge. The
 * stance flags link the two halves: collisions write them, and Update picks acceleration, jumping
 * and eye height by them.
 */
#include "gamebase/WorldActor/movingplayer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/World/world.h"
#include "host/hostcontext.h"

namespace {

float movingplayer_Dot(const kvVector3& a, const kvVector3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }

void movingplayer_AddScaled(kvVector3* v, const kvVector3& d, float scale) {
    v->X += d.X * scale;
    v->Y += d.Y * scale;
    v->Z += d.Z * scale;
}

}  // namespace

// The origin lies at the bottom centre of the box. With the default eye height of 54 the top is at
// 64, the same 10 above the eye that SetEye keeps.
MOVINGPLAYER::MOVINGPLAYER(HOSTCONTEXT* context, std::uint16_t networkClass) : MOVINGCHAR(context, networkClass) {
    boxMin = kvVector3{-HalfWidth, 0.0f, -HalfWidth};
    boxMax = kvVector3{HalfWidth, eyeHeight + 10.0f, HalfWidth};
}

void MOVINGPLAYER::SetStandingEyeHeight(float height) {
    standingEyeHeight = height;
    SetEye(height);
}

// Yaw 90 gives forward (1, 0, 0) and left (0, 0, -1). Left ignores the pitch, so strafing stays
// level even when forward follows the view.
void MOVINGPLAYER::GetDirections(bool followView, kvVector3* forward, kvVector3* left) const {
    constexpr float toRadians = std::numbers::pi_v<float> / 180.0f;
    const float y = yaw * toRadians;
    const float p = followView ? pitch * toRadians : 0.0f;
    const float cp = std::cos(p);
    if (forward) *forward = kvVector3{std::sin(y) * cp, std::sin(p), std::cos(y) * cp};
    if (left) *left = kvVector3{std::cos(y), 0.0f, -std::sin(y)};
}

void MOVINGPLAYER::Update(float, float dt) {
    const bool flying = (controlBits & MOVECTRL_FLY) != 0;
    kvVector3 forward, left;
    GetDirections((moveFlags & MOVEFLAG_SURFACE2) || flying, &forward, &left);

    // While held, the control bits are ignored and the eye only sinks towards 10; gravity and the
    // movement step below still run.
    if (moveFlags & (MOVEFLAG_HELD | MOVEFLAG_HELDFLOOR)) {
        if (eyeHeight > HeldEyeHeight) SetEye(std::max(HeldEyeHeight, eyeHeight - EyeSpeed * dt));
    } else {
        float a = dt;
        if (context && context->fastMovement && !context->isClient && !context->isServer) a = 3.0f * dt;
        // The first match wins, so SURFACE2 outranks SURFACE1. The mask 0x58 limits the 0.1 to a
        // player who is airborne with neither STANDING nor SURFACE3 set.
        if (moveFlags & MOVEFLAG_SURFACE2)
            a *= 0.2f;
        else if (moveFlags & MOVEFLAG_SURFACE1)
            a *= 0.6f;
        else if ((moveFlags & 0x58) == MOVEFLAG_AIRBORNE)
            a *= 0.1f;
        const bool ahead = (controlBits & (MOVECTRL_FORWARD | MOVECTRL_BACKWARD)) != 0;
        const bool aside = (controlBits & (MOVECTRL_STRAFELEFT | MOVECTRL_STRAFERIGHT)) != 0;
        // Keeps diagonal running near the straight speed: with a = 0.01, 12 forward and 11 aside
        // become about 8.5 and 7.8, together 11.5 instead of 16.3.
        if (ahead && aside) a *= 0.707f;

        const bool walking = (controlBits & MOVECTRL_WALK) != 0;
        if (controlBits & MOVECTRL_FORWARD) movingplayer_AddScaled(&velocity, forward, a * (walking ? 700.0f : 1200.0f));
        if (controlBits & MOVECTRL_BACKWARD) movingplayer_AddScaled(&velocity, forward, a * -640.0f);
        if (controlBits & MOVECTRL_STRAFELEFT) movingplayer_AddScaled(&velocity, left, a * (walking ? 600.0f : 1100.0f));
        if (controlBits & MOVECTRL_STRAFERIGHT)
            movingplayer_AddScaled(&velocity, left, a * (walking ? -600.0f : -1100.0f));

        // The jump is a single impulse, not scaled by dt. SURFACE2 is not among MOVEFLAG_SURFACES,
        // so on its own it gives 128, while standing gives 640.
        if ((controlBits & MOVECTRL_JUMP) && (moveFlags & (MOVEFLAG_SURFACE2 | MOVEFLAG_STANDING))) {
            velocity.Y += (moveFlags & MOVEFLAG_SURFACES) ? 640.0f : 128.0f;
            // Off the ground now: else the next ground probe pulls the jump straight back
            // down, and a held key would jump again from mid-air.
            ClearFlags(MOVEFLAG_STANDING);
        }

        if (!(controlBits & MOVECTRL_CROUCH)) {
            if (standingEyeHeight - eyeHeight > 0.0001f) {
                const float oldEye = eyeHeight, oldTop = boxMax.Y;
                SetEye(std::min(standingEyeHeight, eyeHeight + EyeSpeed * dt));
                // The test needs the box already raised, so a blocked rise has to undo the eye and
                // the box top together; the next update tries again.
                if (InSolid(position)) {
                    eyeHeight = oldEye;
                    boxMax.Y = oldTop;
                }
            }
        } else if (eyeHeight > CrouchEyeHeight) {
            // Shrinking needs no solid test. At dt 0.1 the eye drops by 10, and never below 32
            // here.
            SetEye(std::max(CrouchEyeHeight, eyeHeight - EyeSpeed * dt));
        }
    }

    ApplyGravityAndFriction(dt, flying ? FlyGravity : Gravity);
    UpdateMovement(0.0f, dt, velocity);
}

void MOVINGPLAYER::Carry(const MOVEHIT& hit) {
    BASEWORLDACTOR* owner = OwnerOf(hit.model, hit.actor);
    if (!owner || owner == this || touched.Contains(owner)) return;
    kvVector3 motion{0, 0, 0};
    if (owner->ProcessMessage(WAMSG_GETMOTION, static_cast<std::int32_t>(sizeof motion), &motion) != 0) {
        // Removes the part of the motion along the floor normal: on a flat floor (100, 50, 0)
        // becomes (100, 0, 0), and a step of 0.02 pushes 2 units along x.
        const float along = movingplayer_Dot(motion, hit.normal);
        movingplayer_AddScaled(&motion, hit.normal, -along);
        const kvVector3 push{motion.X * stepTime, motion.Y * stepTime, motion.Z * stepTime};
        const kvVector3 end{position.X + push.X, position.Y + push.Y, position.Z + push.Z};
        MOVEHIT blocker;
        // The actor in the way hears of the push before the second sweep decides how far the
        // player gets, so one that moves on the message can make room. The vector sent is this
        // step's displacement, not a speed.
        if (Sweep(position, end, Collision_TestActors, true, &blocker)) {
            if (BASEWORLDACTOR* pushed = OwnerOf(nullptr, blocker.actor)) {
                PUSH record{this, push};
                pushed->ProcessMessage(WAMSG_PUSHED, 24, &record);
            }
        }
        MOVEHIT stop;
        position = Sweep(position, end, SweepFlags, true, &stop) ? stop.impact : end;
    }
    // Recorded even when the owner reports no motion, so it is asked once per list.
    touched.Add(owner);
}

// Probes up, over and down, and changes nothing until all three succeed; a 0 leaves the hit to an
// ordinary slide.
std::int32_t MOVINGPLAYER::StepUp(const MOVEHIT& hit) {
    const float rise = (previousMoveFlags & (MOVEFLAG_SURFACE1 | MOVEFLAG_SURFACE2)) ? SurfaceStepRise : StepRise;
    const kvVector3 up{position.X, position.Y + rise, position.Z};
    if (Sweep(position, up, 7, false, nullptr)) return 0;
    // The normal faces the player, so subtracting it moves the box half a unit in over the ledge.
    const kvVector3 over{up.X - hit.normal.X * 0.5f, up.Y, up.Z - hit.normal.Z * 0.5f};
    if (Sweep(up, over, 7, false, nullptr)) return 0;
    // The same depth from either rise: after a rise of 60 only a ledge 29 or more high
    // is found.
    const kvVector3 down{over.X, over.Y - StepDownDepth, over.Z};
    MOVEHIT ground;
    if (!Sweep(over, down, 7, false, &ground)) return 0;
    // The mask keeps HELD and drops AIRBORNE and the surface bits: 0x08 becomes 0x10.
    moveFlags = static_cast<std::uint16_t>((moveFlags & 0xFF94) | MOVEFLAG_STANDING);
    position = ground.impact;
    lastValidPosition = ground.impact;
    return 2;
}

std::int32_t MOVINGPLAYER::OnCollision(const MOVEHIT& hit) {
    // A normal above 0.8 means a slope of less than about 37 degrees. A held player trades HELD
    // for HELDFLOOR, 0x0C becoming 0x20, which keeps Update in its held branch.
    if (hit.normal.Y > 0.8f) {
        if (moveFlags & MOVEFLAG_HELD)
            moveFlags = static_cast<std::uint16_t>((moveFlags & 0xFFA0) | MOVEFLAG_HELDFLOOR);
        else if (moveFlags & MOVEFLAG_AIRBORNE)
            moveFlags = static_cast<std::uint16_t>((moveFlags & 0xFF94) | MOVEFLAG_STANDING);
        Carry(hit);
        return 0;
    }
    const bool staticWorld = !hit.actor && (!hit.model || hit.model->Index == 0);
    if (staticWorld && std::fabs(hit.normal.Y) < 0.001f) return StepUp(hit);
    return 0;
}

void MOVINGPLAYER::SetMoveState(const MOVESTATE& state) {
    MOVINGCHAR::SetMoveState(state);
    pitch = state.pitch;
    yaw = state.yaw;
    playerValue = state.playerValue;
    // Through SetEye, so the box top follows: a saved eye of 32 gives a top of 42. The standing
    // eye height is not part of the state.
    SetEye(state.eyeHeight);
    controlBits = state.controlBits;
}

void MOVINGPLAYER::GetMoveState(MOVESTATE* out) const {
    if (!out) return;
    MOVINGCHAR::GetMoveState(out);
    out->pitch = pitch;
    out->yaw = yaw;
    out->playerValue = playerValue;
    out->eyeHeight = eyeHeight;
    out->controlBits = controlBits;
}
