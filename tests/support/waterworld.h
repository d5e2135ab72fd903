// The water-and-ladder world of the player's movement tests: dry floor at y 0, a shallow
// and a deep pool, a tower with a ladder, a volume that lifts and one that lowers and a
// low shelf, under a high roof. Loaded as a client's world, with effects on or off. Header only.
#pragma once

#include <string>

#include "tests/support/forcesworld.h"

namespace waterworld {

// Standing on the floor, the feet are at y 0 (a little above, where the ground probe
// leaves them).
constexpr float Floor = 0.0f;
// Both pools lie along x within z -128..128 and are filled to the floor's height.
constexpr float PoolZ = 128.0f;
constexpr float Surface = 0.0f;
constexpr float ShallowX0 = 128.0f, ShallowX1 = 320.0f, ShallowFloor = -20.0f;
constexpr float DeepX0 = 320.0f, DeepX1 = 512.0f, DeepFloor = -100.0f;
// The tower (x 800..1100, z -64..64): its west face carries the ladder in front of it, up to
// the tower's top.
constexpr float TowerX0 = 800.0f, TowerX1 = 1100.0f, TowerTop = 200.0f;
constexpr float LadderX0 = 760.0f, LadderZ = 32.0f, LadderTop = 200.0f;
// Volumes x 600..664: one lifts (z 256..320, up to 96), one lowers (z -320..-256, up to 200).
constexpr float ClimbX0 = 600.0f, ClimbX1 = 664.0f;
constexpr float LiftZ0 = 256.0f, LiftZ1 = 320.0f, LiftTop = 96.0f;
constexpr float LowerZ0 = -320.0f, LowerZ1 = -256.0f;
// A shelf whose underside is 50 above the floor: room to crouch, not to stand.
constexpr float ShelfX0 = -500.0f, ShelfX1 = -400.0f, ShelfZ0 = 300.0f, ShelfZ1 = 400.0f, ShelfBottom = 50.0f;
constexpr float Roof = 600.0f;

inline std::string Source() {
    return "texture w gfx/test/w.bmp 64 64\n"
           // Dry floor around the pools, thick enough to wall them in.
           "brush 0 solid -512 -116 -512 128 0 512 w w w w w w\n"
           "brush 0 solid 512 -116 -512 1280 0 512 w w w w w w\n"
           "brush 0 solid 128 -116 128 512 0 512 w w w w w w\n"
           "brush 0 solid 128 -116 -512 512 0 -128 w w w w w w\n"
           // The pools' floors and their water.
           "brush 0 solid 128 -116 -128 320 -20 128 w w w w w w\n"
           "brush 0 water 128 -20 -128 320 0 128 w w w w w w\n"
           "brush 0 solid 320 -116 -128 512 -100 128 w w w w w w\n"
           "brush 0 water 320 -100 -128 512 0 128 w w w w w w\n"
           // The tower and its ladder.
           "brush 0 solid 800 0 -64 1100 200 64 w w w w w w\n"
           "brush 0 ladder 760 0 -32 800 200 32 w w w w w w\n"
           "brush 0 climbup 600 0 256 664 96 320 w w w w w w\n"
           "brush 0 climbdown 600 0 -320 664 200 -256 w w w w w w\n"
           "brush 0 solid -500 50 300 -400 66 400 w w w w w w\n"
           "brush 0 solid -512 600 -512 1280 616 512 w w w w w w\n";
}

class World : public testsupport::ForcesWorld {
public:
    explicit World(bool effects = false) : ForcesWorld(Source(), effects) {}
};

}  // namespace waterworld
