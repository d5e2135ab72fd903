// A player walked by a script of control records, with the owner's share of each frame
// that the controllers and mirrors do for the players they drive: after the frame step,
// the snapshot the drawing interpolates towards becomes the player's place, view, eye
// height and motion kind at that time, and the one it replaces the snapshot before it.
// Header only, so that the benchmarks use it as the tests do.
#pragma once

#include <cstdint>
#include <memory>

#include "worldactor/player/baseplayer.h"
#include "worldactor/player/playerappmgr.h"

namespace walkingplayer {

// A locally controlled player of the sample's model 0 standing at the point, faded in,
// its snapshots there (an app-state manager given when it has none).
inline void StandLocalFigure(BASEPLAYER& player, std::uint32_t id, const kvVector3& at) {
    player.SetId(id);
    player.SetPosition(at);
    player.SetLastValidPosition(at);
    if (!player.GetAppState()) player.SetAppState(std::make_unique<PLAYERAPPMGR>());
    PLAYERAPPEARANCE look;
    look.modelIds = {0, BASEPLAYER::NoId, BASEPLAYER::NoId};
    look.attachments = {0, 0, 0, 0};
    player.Init(0, 0, look);
    player.SetTypeMask(WATYPE_PLAYER | WATYPE_LOCAL);
    player.UpdateFade(BASEPLAYER::FadeInTime + 0.1f);
    player.SnapSnapshots();
}

// One control record held for a while: the move-input word and the view.
struct ControlLine {
    float seconds;
    std::uint16_t input;
    float pitch, yaw;
};

// The record the player's next frame steps by.
inline void Steer(BASEPLAYER& player, const ControlLine& line) {
    player.SetControlBits(line.input);
    player.SetView(line.pitch, line.yaw);
}

// After the frame step that ended at time (seconds, as the world manager counts them).
inline void TakeSnapshot(BASEPLAYER& player, float time) {
    INTERPKEY* previous = player.GetSnapshot(1);
    INTERPKEY* next = player.GetSnapshot(2);
    if (!previous || !next) return;
    *previous = *next;
    next->time = time;
    next->position = player.GetPosition();
    player.GetVelocity(&next->velocity);
    next->angles[0] = player.GetPitch();
    next->angles[1] = player.GetYaw();
    next->a = player.GetEyeHeight();
    next->state = player.GetMotionKind(player.GetControlBits());
}

}  // namespace walkingplayer
