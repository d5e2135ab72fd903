// The per-frame movement of an other player. The server's updates come only now and
// then: a target state runs ahead of the newest one by the player's own movement step,
// the displayed player chases it (blending its velocity, or sliding along walls when it
// is far, stuck or drawn as a sprite), its view eases towards the target's and its walk
// bits follow how it actually moved, so that its motions match.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/Engine/vecmath.h"
#include "engine/World/collision.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/worldgrid.h"
#include "gamebase/worldmgr.h"
#include "host/console.h"
#include "host/hostcontext.h"
#include "worldactor/player/baseappmgr.h"
#include "worldactor/player/lstplayer.h"
#include "worldactor/weapon/weapon.h"

namespace {

// Movement flags: on the ground, what a blend drives, what keeps the fall peak, climbing.
constexpr std::uint16_t lstplayer_smooth_Ground = MOVEFLAG_SURFACES;  // 0x71
// These are the ground bits 0x71 plus 0x0A. With none of them set, BlendToTarget does not steer:
// it leaves the horizontal velocity as it was and watches the height gap instead.
constexpr std::uint16_t lstplayer_smooth_Driven = 0x7B;
constexpr std::uint16_t lstplayer_smooth_PeakKeeping = 0x671;
constexpr std::uint16_t lstplayer_smooth_Climbing = MOVEFLAG_CLIMBUP | MOVEFLAG_CLIMBDOWN;
constexpr std::uint16_t lstplayer_smooth_JumpCleared = 0x73;
// Motion flags: the walk bits, dead, and the slow gaits (walk, crouch).
constexpr std::uint16_t lstplayer_smooth_WalkBits = 0x00F8;
constexpr std::uint16_t lstplayer_smooth_DeadBit = 0x0004;
constexpr std::uint16_t lstplayer_smooth_SlowGait = MOVECTRL_WALK | MOVECTRL_CROUCH;

constexpr float lstplayer_smooth_StaleClient = 0.2f;  // seconds without an update
constexpr float lstplayer_smooth_StaleServer = 0.5f;
constexpr float lstplayer_smooth_MaxStep = 0.21f;
constexpr float lstplayer_smooth_MaxSimulated = 0.3f;
constexpr float lstplayer_smooth_JumpSpeed = 620.0f;
constexpr float lstplayer_smooth_SnapBelow = 5.0f;
constexpr float lstplayer_smooth_SlideBeyond = 350.0f;
constexpr float lstplayer_smooth_JumpBeyond = 1000.0f;
constexpr float lstplayer_smooth_FarBeyond = 75.0f;
constexpr float lstplayer_smooth_NearBeyond = 25.0f;
constexpr float lstplayer_smooth_Lift = 0.1f;  // a snapped body clears the floor
constexpr float lstplayer_smooth_Gravity = 1500.0f;
constexpr float lstplayer_smooth_PushGap = 30.0f;
// A plane whose normal has a Y below this, so steeper than about 45 degrees, is a wall to slide
// along. SlideToTarget moves on through flatter ones.
constexpr float lstplayer_smooth_WallNormal = 0.7f;
constexpr float lstplayer_smooth_NormalLimit = 20000.0f;
constexpr std::uint32_t lstplayer_smooth_RayMask = 0x43;
constexpr std::int32_t lstplayer_smooth_RayFlags = 6;
constexpr std::uint32_t lstplayer_smooth_RayUserFlags = 1;

kvVector3 lstplayer_smooth_Sub(const kvVector3& a, const kvVector3& b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
kvVector3 lstplayer_smooth_Scaled(const kvVector3& v, float k) { return {v.X * k, v.Y * k, v.Z * k}; }
float lstplayer_smooth_Dot(const kvVector3& a, const kvVector3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
void lstplayer_smooth_AddScaled(kvVector3* v, const kvVector3& d, float k) {
    v->X += d.X * k;
    v->Y += d.Y * k;
    v->Z += d.Z * k;
}
// A zero vector stays zero.
kvVector3 lstplayer_smooth_Unit(kvVector3 v) {
    kvVector3_Normalize(&v);
    return v;
}

// The ray passes the player's own engine actors by.
std::int32_t lstplayer_smooth_Filter(kvWorld_Model* model, kvActor* actor, void* self) {
    // 0 skips the hit and 1 keeps it; without a self nothing is skipped. The match is by plain
    // address, which is why SlideRay casts to BASEWORLDACTOR first: the address of another base
    // could differ.
    return self && MOVINGOBJECT::OwnerOf(model, actor) == self ? 0 : 1;
}

}  // namespace

// ---- the frame

void LSTPLAYER::Update(float time, float dt) {
    if (hiddenUntilPosition) return;
    const bool server = context && context->isServer;

    // The request is used up even in the air, so a jump asked for while falling is dropped and
    // does not fire on landing. The target gets the full 620, the displayed body just a share
    // scaled by dt.
    if (sentStateFlags & PlayerState::Jump) {
        if (moveFlags & lstplayer_smooth_Ground) {
            targetState.moveFlags =
                static_cast<std::uint16_t>((targetState.moveFlags & ~lstplayer_smooth_JumpCleared) | MOVEFLAG_AIRBORNE);
            targetState.velocity.Y += lstplayer_smooth_JumpSpeed;
            velocity.Y += dt * lstplayer_smooth_JumpSpeed * jumpFactor;
            ResetMoveState();
        }
        sentStateFlags = static_cast<std::uint16_t>(sentStateFlags & ~PlayerState::Jump);
    }

    // A player whose updates stop no longer walks, nor coasts on with its walk's speed.
    if (std::fabs(time - lastUpdateTime) > (server ? lstplayer_smooth_StaleServer : lstplayer_smooth_StaleClient) &&
        (targetState.controlBits & lstplayer_smooth_WalkBits)) {
        targetState.controlBits = static_cast<std::uint16_t>(targetState.controlBits & ~lstplayer_smooth_WalkBits);
        // An airborne target keeps its horizontal speed, so a jump in progress still follows its
        // arc when updates stop.
        if (targetState.moveFlags & lstplayer_smooth_Ground) targetState.velocity.X = targetState.velocity.Z = 0.0f;
    }

    // The changes are applied before the commit, because the commit ends their being reported by
    // HasChanges.
    if (appState && appState->HasChanges()) {
        ApplyAppearance();
        appState->CommitChanges();
    }

    if (!impostorDrawn || server) {
        // The cap holds for the rest of the frame as well: movers, clocks and weapon all get the
        // shortened dt, so a hitch of 1 s advances this player by 0.21 s.
        dt = std::min(dt, lstplayer_smooth_MaxStep);
        SimulateTarget(time, dt);
    }

    if (!server) {
        // The control bit is the wish and IsDead the present state; acting just when they differ
        // makes Die and Respawn run once per change.
        if (controlBits & lstplayer_smooth_DeadBit) {
            if (!IsDead()) Die(nullptr);
        } else if (IsDead()) {
            Respawn();
            // The snapshots still hold places from before the respawn; moving them here keeps a
            // blend between them from starting there.
            for (auto& snapshot : snapshots)
                if (snapshot) snapshot->position = position;
        }
    }

    INTERPKEY* current = snapshots[0].get();
    INTERPKEY* previous = snapshots[1].get();
    INTERPKEY* next = snapshots[2].get();
    if (EffectsOn()) {
        if (modelDirty) UpdateModel();
        if (moveFlags & MOVEFLAG_SEATED) {
            position = targetState.position;
        } else {
            // ClassifyMotion needs the place before the mover ran, since it derives the walk bits
            // from the distance really covered.
            const kvVector3 before = position;
            if (slideMode || impostorDrawn)
                SlideToTarget(time, dt);
            else
                BlendToTarget(time, dt);
            EaseAngles(dt);
            ClassifyMotion(before, dt);
        }
        if (current && previous && next) {
            *previous = *current;
            // The copy above also took over the links of the current key, which belong to that key
            // and not to this one.
            previous->previous = previous->next = nullptr;
            next->time = time + dt;
            next->velocity = velocity;
            next->position = position;
            next->angles[0] = pitch;
            next->angles[1] = yaw;
            next->a = eyeHeight;
            next->state = GetMotionKind(controlBits);
            next->value = moveFlags;
        }
        if (usingActor && userMotion.empty()) ProcessMessage(120, 0, nullptr);
    } else {
        // Without effects nothing is smoothed: position and view are the target's own, and the
        // walk bits are not reclassified.
        position = targetState.position;
        pitch = targetState.pitch;
        yaw = targetState.yaw;
        if (next) {
            next->position = position;
            next->angles[0] = pitch;
            next->angles[1] = yaw;
        }
    }

    SetMoveClock(GetMoveClock() + dt);
    currentTime = time + dt;

    if (HasWeapon() && !IsDead()) {
        const kvVector3 eye{position.X, position.Y + eyeHeight, position.Z};
        // The weapon aims by the target's angles, not by the eased view, which can lag behind them
        // for several frames.
        const kvVector3 angles{targetState.pitch, targetState.yaw, 0.0f};
        if (WEAPON* weapon = GetWeapon()) {
            const bool stepped = weapon->Update(time, dt, eye, angles);
            // Retired weapons are deleted after the weapon's own update has returned, and before
            // the early exit, so that a false result does not leave them behind.
            DeleteRetiredWeapons();
            if (!stepped) return;
        }
    }

    if (!server) UpdateFade(dt);
    if (!hiddenUntilPosition)
        Trace("shown at %.2f %.2f %.2f after %.4f s", static_cast<double>(position.X), static_cast<double>(position.Y),
              static_cast<double>(position.Z), static_cast<double>(dt));
}

void LSTPLAYER::EaseAngles(float dt) {
    if (!anglesPending) return;
    // Angles that are no numbers would stay in the view for good.
    if (!std::isfinite(targetAngles.X) || !std::isfinite(targetAngles.Y)) {
        anglesPending = false;
        return;
    }
    // The share of the remaining angle covered in this frame: 0.2 at dt 0.05, and at most 0.8, so
    // a long frame cannot swing past the target.
    const float k = std::min(0.8f, 4.0f * dt);
    // The short way round: the target is kept within 180 of the current yaw.
    if (std::isfinite(yaw)) targetAngles.Y = yaw + std::remainder(targetAngles.Y - yaw, 360.0f);
    yaw += (targetAngles.Y - yaw) * k;
    // A step is at most 0.8 of 180 degrees, so one turn is enough to bring a yaw that was within 0
    // to 360 back into it. The target may then be a turn away until the next call shifts it.
    if (yaw > 360.0f)
        yaw -= 360.0f;
    else if (yaw < 0.0f)
        yaw += 360.0f;
    pitch += (targetAngles.X - pitch) * k;
    // Easing ends within one degree on both axes; the small rest is left as it is until new angles
    // are pending.
    if (std::fabs(targetAngles.Y - yaw) <= 1.0f && std::fabs(targetAngles.X - pitch) <= 1.0f) anglesPending = false;
}

void LSTPLAYER::ClassifyMotion(const kvVector3& from, float dt) {
    const kvVector3 d = lstplayer_smooth_Sub(position, from);
    const float a = yaw * std::numbers::pi_v<float> / 180.0f;
    // The displacement is turned into the view's own axes. Walking ahead gives a negative forward:
    // at yaw 0, going from Z 100 to Z 90 yields -10.
    float forward = std::cos(a) * d.Z + std::sin(a) * d.X;
    float side = std::cos(a) * d.X - std::sin(a) * d.Z;
    // From here the values are units per second, which the limits below expect. A tiny dt is not
    // divided by, as it would blow up the smallest shift.
    if (dt > 0.001f) {
        forward /= dt;
        side /= dt;
    }
    // The walk bits are rebuilt from nothing, while the others, such as the dead bit 0x0004, carry
    // over. A forward of -200 gives a run, -60 a walk, and -2 counts as standing.
    std::uint16_t bits = static_cast<std::uint16_t>(controlBits & ~lstplayer_smooth_WalkBits);
    if (forward < -120.0f)
        bits |= MOVECTRL_FORWARD;
    else if (forward < -3.0f)
        bits |= MOVECTRL_FORWARD | MOVECTRL_WALK;
    else if (forward > 2.0f)
        bits |= MOVECTRL_BACKWARD;
    // Sideways motion counts once it exceeds a quarter of the forward motion: side 30 with forward
    // -200 is plain running, side 100 makes it a diagonal.
    if (std::fabs(side) > std::fabs(forward) * 0.25f) {
        if (side > 20.0f)
            bits |= MOVECTRL_STRAFERIGHT;
        else if (side < -20.0f)
            bits |= MOVECTRL_STRAFELEFT;
        // Nearly pure sideways motion drops the forward and backward bits: side 100 with forward
        // -20 passes, as 25 is more than 20.
        if (std::fabs(side) * 0.25f > std::fabs(forward))
            bits &= static_cast<std::uint16_t>(~(MOVECTRL_WALK | MOVECTRL_FORWARD | MOVECTRL_BACKWARD));
    }
    controlBits = bits;
}

// ---- the target

void LSTPLAYER::SimulateTarget(float time, float dt) {
    MOVESTATE shown;
    GetMoveState(&shown);
    // The movement code works on the player's own fields, so the target state is loaded into them,
    // stepped, and stored back. Between here and the restore below, position, velocity and flags
    // are the target's, not the displayed ones.
    SetMoveState(targetState);
    currentTime = time;

    if ((moveFlags & lstplayer_smooth_PeakKeeping) || velocity.Y > 0.0f) fallPeak = position.Y;
    if (dt < lstplayer_smooth_MaxSimulated) {
        // The movement step runs from the move clock to the record's end.
        SetMoveClock(time);
        PLAYERCONTROL control;
        // Clock and end time are set together so that the step lasts exactly dt; a clock left from
        // an earlier frame would stretch it.
        control.endTime = time + dt;
        control.angles = kvVector3{pitch, yaw, 0.0f};
        control.input = controlBits;
        ApplyControl(control);
    }
    GetMoveState(&targetState);

    if (body) {
        // The box follows the posture: with an eye height of 50 its top is at 70, and a dead
        // player's is at 5.
        const float top = IsDead() ? 5.0f : eyeHeight + 20.0f;
        body->SetBoundingBoxBone(kvExtBox{boxMin, kvVector3{boxMax.X, top, boxMax.Z}}, nullptr);
    }
    // With effects on, the displayed state comes back for the movers to advance. Otherwise the
    // simulated state stays in place and the engine actor is moved to it. The grid link below uses
    // whichever position results.
    if (EffectsOn())
        SetMoveState(shown);
    else
        SyncActorPosition();
    if (context && context->worldManager)
        if (WORLDGRID* grid = context->worldManager->GetWorldGrid()) grid->LinkActor(GetGridNode(), time, position);
}

// ---- the movers

namespace {

// How fast the displayed player chases its target: walking and crouching players at
// half speed, slow players slower, distant ones faster.
float lstplayer_smooth_Speed(float movementSpeed, std::uint16_t motionFlags, float dist, bool slide) {
    // The floor of 0.3 keeps a player with no speed value moving. A runner at 1.0 and 150 units
    // away gets 400 x 1.375 = 550; a walker gets half of that.
    float s = std::max(0.3f, movementSpeed) * ((motionFlags & lstplayer_smooth_SlowGait) ? 200.0f : 400.0f);
    if (movementSpeed > 0.6f) {
        if (dist > lstplayer_smooth_FarBeyond) s *= dist * dist / 60000.0f + 1.0f;
        return s;
    }
    // For slow players the blend is damped more than the slide: at 0.5 the base of 200 becomes 110
    // when blending and 170 when sliding. At 0.45 or less the slide keeps the full base.
    if (!slide)
        s *= 0.55f;
    else if (movementSpeed > 0.45f)
        s *= 0.85f;
    if (dist > lstplayer_smooth_FarBeyond) s *= dist * dist / 120000.0f + 1.0f;
    return s;
}

}  // namespace

void LSTPLAYER::BlendToTarget(float, float dt) {
    kvVector3 o = position;
    const kvVector3& target = targetState.position;
    kvVector3 dir = lstplayer_smooth_Sub(target, position);
    const float dist = kvVector3_Normalize(&dir);
    // This takes effect in the next frame; the present one still blends, and reaching the target
    // below clears it again.
    if (dist > lstplayer_smooth_SlideBeyond) slideMode = true;

    bool moved = false;
    if (dist < lstplayer_smooth_SnapBelow) {
        position = target;
        position.Y += lstplayer_smooth_Lift;
        // The start is moved along with the snap, so the jump is not taken for a direction of
        // travel at the end.
        o = position;
        lastValidPosition = position;
        velocity = kvVector3{0, 0, 0};
        moveFlags = lstplayer_smooth_Ground;
        verticalGap = false;
    } else if (moveFlags & lstplayer_smooth_Driven) {
        const float s = lstplayer_smooth_Speed(movementSpeed, motionFlagsCopy, dist, false);
        // Progress from the old heading to the new one. With speed 400, dt 0.02 and a blend
        // distance of 80 each frame adds 0.2, so the turn takes five frames. Without a distance it
        // is complete at once.
        blendProgress = blendDistance > 0.0f ? blendProgress + 2.0f * dt * s / blendDistance : 1.0f;
        kvVector3 heading = dir;
        if (blendProgress < 1.0f) {
            heading = lstplayer_smooth_Scaled(lastMoveDirection, 1.0f - blendProgress);
            lstplayer_smooth_AddScaled(&heading, dir, blendProgress);
            // A mix of two directions is shorter than one and would slow the player, hence the
            // rescaling. Exactly opposite directions at 0.5 cancel out, and the player stands
            // still for that frame.
            heading = lstplayer_smooth_Unit(heading);
        }
        velocity = lstplayer_smooth_Scaled(heading, s);
        moved = true;
    }

    // The vertical speed by how the player stands; the third surface keeps it.
    const float vy = velocity.Y;
    // The first match wins, so a climbing bit overrides the surfaces after it. Climbing sets the
    // speed outright, 90 up or down at dt 0.02, while the other cases add to what was there.
    if (moveFlags & MOVEFLAG_SURFACE3) {
    } else if (moveFlags & MOVEFLAG_CLIMBUP)
        velocity.Y = dt * lstplayer_smooth_Gravity * 3.0f;
    else if (moveFlags & MOVEFLAG_CLIMBDOWN)
        velocity.Y = -dt * lstplayer_smooth_Gravity * 3.0f;
    else if (moveFlags & MOVEFLAG_SURFACE1)
        velocity.Y = vy - dt * lstplayer_smooth_Gravity * 0.5f;
    else if (moveFlags & MOVEFLAG_SURFACE2)
        velocity.Y = vy + dt * lstplayer_smooth_Gravity * 0.04f;
    else if ((moveFlags & MOVEFLAG_AIRBORNE) || IsDead())
        velocity.Y = vy - dt * lstplayer_smooth_Gravity;

    if ((moveFlags & lstplayer_smooth_PeakKeeping) || velocity.Y > 0.0f) fallPeak = position.Y;

    // Taken before the push from nearby actors is added, so UpdateMovement receives the player's
    // own intended velocity separately from the pushed one.
    const kvVector3 move = velocity;
    if (!IsDead() && !(moveFlags & MOVEFLAG_SEATED)) {
        kvVector3 push{0, 0, 0};
        if (FindNearbyStaticActor(position, boxMax.X + lstplayer_smooth_PushGap, &push))
            lstplayer_smooth_AddScaled(&velocity, push, 1.0f);
    }
    if ((moveFlags & lstplayer_smooth_Ground) || groundStep != 0) UpdateMovement(0.0f, dt, move);
    UpdateWater(dt);
    SyncActorPosition();

    // A landing is a fall of more than 5 units per frame, by the speed before this frame's
    // gravity, that the movement step has stopped. At dt 0.02 that means faster than 250 down.
    if ((moveFlags & lstplayer_smooth_Ground) && dt * vy < -5.0f && velocity.Y >= 0.0f) {
        stateFlags |= PlayerState::Landed;
        sentStateFlags |= PlayerState::Landed;
    }

    const float across = std::fabs(position.X - o.X) + std::fabs(position.Z - o.Z);
    if (moved) {
        // Held back by something: the slide finds a way round.
        if (across < lstplayer_smooth_SnapBelow && dist > lstplayer_smooth_NearBeyond) {
            slideMode = true;
            position.Y += lstplayer_smooth_Lift;
        } else {
            verticalGap = false;
        }
    } else if (std::fabs(target.Y - position.Y) > lstplayer_smooth_NearBeyond) {
        slideMode = verticalGap = true;
    } else {
        verticalGap = false;
    }

    // The direction dates from before the move, so a negative product means the target was passed:
    // 10 units away and a step of 12 gives -2. Without this the player would swing to and fro
    // around it.
    if (lstplayer_smooth_Dot(lstplayer_smooth_Sub(target, position), dir) < 0.0f) {
        position = target;
        position.Y += lstplayer_smooth_Lift;
        o = lastValidPosition = position;
        slideMode = verticalGap = false;
    }
    lastMoveDirection = lstplayer_smooth_Unit(lstplayer_smooth_Sub(position, o));
}

bool LSTPLAYER::SlideRay(const kvVector3& dest, float* dt, kvCollisionInfo* hit) {
    kvWorld* world = GetEngineWorld();
    // No world means no hit, so the caller takes the path as free.
    if (!world) return false;
    *hit = kvCollisionInfo{};
    kvVector3 from = position, to = dest;
    if (!kvWorld_Collision(world, nullptr, nullptr, &from, &to, lstplayer_smooth_RayMask, lstplayer_smooth_RayFlags,
                           lstplayer_smooth_RayUserFlags, &lstplayer_smooth_Filter,
                           static_cast<BASEWORLDACTOR*>(this), hit))
        return false;
    // Signed distances of both ends from the plane give the share of the path before the hit. With
    // 6 and -2 it is 0.75, and the caller's dt shrinks to the quarter still to be spent. A path
    // parallel to the plane gives no finite share and leaves dt alone.
    const float a = lstplayer_smooth_Dot(position, hit->PlaneNormal) - hit->PlaneDist;
    const float b = lstplayer_smooth_Dot(dest, hit->PlaneNormal) - hit->PlaneDist;
    const float r = a / (a - b);
    if (r > 0.0f && r <= 1.0f) {
        *dt *= 1.0f - r;
    } else if ((r > 1.0f || r < -0.001f) && GetDebugLevel() > 1 && context && context->console) {
        context->console->Printf("Collision Ratio %f", static_cast<double>(r));
    }
    return true;
}

namespace {

// The part of the velocity into the wall, which the slide takes away; an absurd one
// goes with its normal.
void lstplayer_smooth_RemoveInto(kvVector3* velocity, kvVector3 normal) {
    float v = lstplayer_smooth_Dot(normal, *velocity);
    if (v < -lstplayer_smooth_NormalLimit || v > lstplayer_smooth_NormalLimit) {
        normal = kvVector3{0, 0, 0};
        v = 0.0f;
    }
    // Velocity (300, 0, 100) against normal (-1, 0, 0) gives v = -300 and leaves (0, 0, 100). With
    // the normal zeroed above, the velocity stays unchanged.
    lstplayer_smooth_AddScaled(velocity, normal, -v);
}

}  // namespace

void LSTPLAYER::SlideToTarget(float, float dt) {
    kvVector3 o = position;
    const kvVector3& target = targetState.position;
    kvVector3 dir = lstplayer_smooth_Sub(target, position);
    const float dist = kvVector3_Normalize(&dir);

    if (dist > lstplayer_smooth_JumpBeyond || dist < lstplayer_smooth_SnapBelow) {
        position = target;
        position.Y += lstplayer_smooth_Lift;
        o = lastValidPosition = position;
        velocity = kvVector3{0, 0, 0};
        // After a long jump the peak restarts at the new height, so the old one is not carried
        // over to a different place.
        if (dist > lstplayer_smooth_JumpBeyond) fallPeak = position.Y;
        moveFlags = lstplayer_smooth_Ground;
        slideMode = verticalGap = false;
    } else {
        const float s = lstplayer_smooth_Speed(movementSpeed, motionFlagsCopy, dist, true);
        blendProgress = blendDistance > 0.0f ? blendProgress + 2.0f * dt * s / blendDistance : 1.0f;
        velocity = lstplayer_smooth_Scaled(dir, s);
        kvVector3 dest = position;
        lstplayer_smooth_AddScaled(&dest, velocity, dt);

        kvCollisionInfo hit;
        if (!SlideRay(dest, &dt, &hit)) {
            position = dest;
        } else if (std::fabs(hit.PlaneNormal.Y) < lstplayer_smooth_WallNormal) {
            const kvVector3 n = hit.PlaneNormal;
            const kvVector3 flat = lstplayer_smooth_Unit(kvVector3{n.X, 0.0f, n.Z});
            // The horizontal normal turned by a quarter: (1, 0, 0) gives (0, 0, -1), a direction
            // that runs level along the wall.
            const kvVector3 along{flat.Z, 0.0f, -flat.X};
            position = hit.Impact;
            if (std::fabs(n.Y) > 0.1f) position.Y += lstplayer_smooth_Lift;
            lstplayer_smooth_RemoveInto(&velocity, n);
            // Here dt is just the time left after the hit: 0.0125 s at speed 400 gives a sidestep
            // of 2.5 units.
            const float step = dt * 0.5f * s;
            dest = position;
            lstplayer_smooth_AddScaled(&dest, along, step);
            lstplayer_smooth_AddScaled(&velocity, along, step);
            if (!SlideRay(dest, &dt, &hit)) {
                position = dest;
            } else {
                // A second wall, as in a corner, ends the move at its surface; there is no third
                // try within the frame.
                position = hit.Impact;
                lstplayer_smooth_RemoveInto(&velocity, hit.PlaneNormal);
            }
        } else {
            position = dest;
        }

        // UpdateMovement does not run in this mode, so the flags are guessed from the vertical
        // speed.
        if (std::fabs(velocity.Y) > 40.0f)
            moveFlags = (moveFlags & (lstplayer_smooth_Climbing)) ? lstplayer_smooth_Ground : MOVEFLAG_AIRBORNE;
        else
            moveFlags = lstplayer_smooth_Ground;
    }

    // Stuck: pushed straight on, through whatever holds it.
    const float across = std::fabs(position.X - o.X) + std::fabs(position.Z - o.Z);
    // Progress is measured against 200 units per second over the dt that the rays left: 10 units
    // at 0.05 s. No ray is cast for this push, so a player cannot stay caught behind a wall.
    if (across < dt * 5.0f * 40.0f && dist > lstplayer_smooth_NearBeyond) {
        const float s = lstplayer_smooth_Speed(movementSpeed, motionFlagsCopy, dist, false);
        kvVector3 heading = dir;
        if (blendProgress < 1.0f) {
            heading = lstplayer_smooth_Scaled(lastMoveDirection, 1.0f - blendProgress);
            lstplayer_smooth_AddScaled(&heading, dir, blendProgress);
            heading = lstplayer_smooth_Unit(heading);
        }
        velocity = lstplayer_smooth_Scaled(heading, s);
        lstplayer_smooth_AddScaled(&position, velocity, dt);
        position.Y += lstplayer_smooth_Lift;
    }

    if (lstplayer_smooth_Dot(lstplayer_smooth_Sub(target, position), dir) < 0.0f) {
        position = target;
        position.Y += lstplayer_smooth_Lift;
        o = position;
        slideMode = verticalGap = false;
    }
    lastValidPosition = position;
    // The next frame's heading blend starts from this direction. After a snap it is zero, and the
    // blend then follows the target direction alone.
    lastMoveDirection = lstplayer_smooth_Unit(lstplayer_smooth_Sub(position, o));
}
