/*
 * Moves a scripted player round a square by turning elapsed time into control bits and a view
 * angle, then letting the world step it. The constructor either hands a finished player to the
 * world or leaves none, and Frame then does nothing. Each Frame sets the input, steps the world
 * and only then copies the resulting pose into the snapshots used for drawing.
 */
#include "tools/showworld/squarewalk.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "definitions/actorrscmgr.h"
#include "gamebase/WorldActor/movingplayer.h"
#include "gamebase/interpqueue.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/player/playerappmgr.h"

namespace {

float squarewalk_Seconds(std::uint32_t ms) { return static_cast<float>(ms / 1000.0); }

// Within (-180, 180], so that the view never winds up.
float squarewalk_WrapYaw(float yaw) {
    // fmod keeps the sign and leaves less than a full turn, so one correction suffices: -270
    // becomes 90, and -180 becomes 180.
    yaw = std::fmod(yaw, 360.0f);
    if (yaw > 180.0f) yaw -= 360.0f;
    if (yaw <= -180.0f) yaw += 360.0f;
    return yaw;
}

}  // namespace

namespace showworld {

WalkRecord SquareWalk::RecordAt(float seconds, float startYaw) {
    const float side = SideSeconds + TurnSeconds;
    // Whole sides finished so far, each counted with its standing turn; negative time counts as
    // the start.
    const float sides = std::floor(std::max(seconds, 0.0f) / side);
    const bool walking = std::max(seconds, 0.0f) - sides * side < SideSeconds;
    // At a corner the view is the next side's already: the body turns to it standing.
    const float turns = std::fmod(sides, 4.0f) + (walking ? 0.0f : 1.0f);
    const std::uint16_t input = walking ? MOVECTRL_WALK | MOVECTRL_FORWARD : MOVECTRL_WALK;
    // Standing after the third side gives sides 2 and turns 3, so a startYaw of 0 yields -270,
    // wrapped to 90.
    return {input, squarewalk_WrapYaw(startYaw - 90.0f * turns)};
}

SquareWalk::SquareWalk(HOSTCONTEXT* context, const kvVector3& corner, float startYaw)
    : context(context), startYaw(startYaw) {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    if (!world || !context->actorManager || !context->actorManager->HasEntry(0, BASEPLAYER::ModelGroup)) return;
    auto made = std::make_unique<BASEPLAYER>(context);
    made->SetId(PlayerId);
    made->SetPosition(corner);
    made->SetLastValidPosition(corner);
    made->SetAppState(std::make_unique<PLAYERAPPMGR>());
    PLAYERAPPEARANCE look;
    look.modelIds = {0, BASEPLAYER::NoId, BASEPLAYER::NoId};
    made->Init(0, 0, look);
    made->SetView(0.0f, startYaw);
    made->SnapSnapshots();
    // A scripted character: this client moves it, always through the world's collision.
    made->SetTypeMask(WATYPE_PLAYER | WATYPE_SCRIPTED);
    made->GetAppState()->SetValue(PlayerApp::ValueMoveSpeed, MoveSpeed);
    // If the world refuses the actor, made still owns it and destroys it on return.
    if (!world->AddActor(made.get())) return;
    player = made.release();
}

void SquareWalk::Frame(std::uint32_t ms) {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    if (!player || !world) return;
    if (!started) {
        started = true;
        // Equal times make dt zero and skip the world step on the first call.
        startMs = lastMs = ms;
        world->SetTime(ms);
    }
    const float seconds = squarewalk_Seconds(ms), previous = squarewalk_Seconds(lastMs);
    const float dt = seconds - previous;
    const WalkRecord record = RecordAt(squarewalk_Seconds(ms - startMs), startYaw);
    player->SetControlBits(record.input);
    player->SetView(0.0f, record.yaw);
    if (ms != lastMs) world->Frame(ms);

    // The snapshot the drawing moves towards is the step's end; the one before, the last.
    INTERPKEY* before = player->GetSnapshot(1);
    INTERPKEY* next = player->GetSnapshot(2);
    // Key 2 must be copied into key 1 before it is overwritten, or both would hold the new pose.
    if (before && next) {
        *before = *next;
        next->time = seconds;
        next->position = player->GetPosition();
        player->GetVelocity(&next->velocity);
        next->angles[0] = player->GetPitch();
        next->angles[1] = player->GetYaw();
        next->a = player->GetEyeHeight();
        next->state = player->GetMotionKind(record.input);
    }
    player->UpdateFade(dt);
    world->SyncVisuals(seconds);
    player->PreRender(previous, dt);
    lastMs = ms;
}

}  // namespace showworld
