// The world demo's player: one BASEPLAYER of player model 0 in the world manager's table,
// driven by a scripted control record that walks a square: a side forward, a quarter
// turn to the right standing at the corner, and again. The walk is the player's owner: it
// takes the snapshots its drawing follows and fades it in, as the client's controllers
// and mirrors do for the players they drive.
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"

class BASEPLAYER;
struct HOSTCONTEXT;

namespace showworld {

// What the control record holds at a time of the walk.
struct WalkRecord {
    std::uint16_t input;  // the move-input word
    float yaw;            // degrees in (-180, 180]; 0 looks along -z, -90 along +x
};

class SquareWalk {
public:
    static constexpr float SideSeconds = 1.1f;  // walking one side
    static constexpr float TurnSeconds = 0.8f;  // standing at a corner while the body turns
    // The app-state speed (x 100): a calm walk, about what the walk's stride covers.
    static constexpr float MoveSpeed = 20.0f;
    static constexpr std::uint32_t PlayerId = 1;
    // The square in the sample world's room 1 (x 30..90, z 130..190): beside the camera's
    // path (x 128), clear of the floor's dome, walked first along +z, then away from the path.
    static constexpr kvVector3 Corner{90.0f, 1.0f, 130.0f};
    static constexpr float StartYaw = 180.0f;

    // The record at seconds since the walk began, starting along startYaw.
    static WalkRecord RecordAt(float seconds, float startYaw);

    // Places the player standing at the corner, looking along startYaw, in the context's
    // world manager, which owns it from then on. Without a world manager or an actor
    // manager that has player model 0 nothing is placed (IsPlaced is false).
    SquareWalk(HOSTCONTEXT* context, const kvVector3& corner, float startYaw);
    SquareWalk(const SquareWalk&) = delete;
    SquareWalk& operator=(const SquareWalk&) = delete;

    bool IsPlaced() const { return player != nullptr; }
    // Null when nothing was placed; the world manager's, valid while it holds the player.
    BASEPLAYER* GetPlayer() const { return player; }

    // The world's frame ending at ms (world time, rising from the first call, which
    // starts the walk): the record steers the player, the world manager steps its
    // actors, the snapshot and the fade follow, and the player prepares its drawing for
    // the camera that is set on the engine manager.
    void Frame(std::uint32_t ms);

private:
    HOSTCONTEXT* context;
    BASEPLAYER* player = nullptr;
    float startYaw;
    bool started = false;
    std::uint32_t startMs = 0, lastMs = 0;
};

}  // namespace showworld
