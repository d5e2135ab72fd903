// The movement tests' world, y up, as world-compiler source: a floor with its top at
// y 0 over x, z -512..1024, and along +z, each starting at z 200:
//   x -400..-300  a ledge 25 high (to z 400)
//   x -200..-100  a ledge 35 high (to z 400)
//   x  -40..140   a wall 200 high (z 200..216)
//   x  200..400   model 1, a platform 8 high (to z 400)
//   x  500..600   model 2, a door 25 high (z 200..216)
// and a low roof over x 700..800, z -100..100, its underside at y 50.
#pragma once

#include <string>

namespace movingtestworld {

inline const char* Source() {
    return "texture w gfx/test/w.bmp 64 64\n"
           "model 1 300 0 300\n"
           "model 2 550 0 208\n"
           "brush 0 solid -512 -16 -512 1024 0 1024 w w w w w w\n"
           "brush 0 solid -400 0 200 -300 25 400 w w w w w w\n"
           "brush 0 solid -200 0 200 -100 35 400 w w w w w w\n"
           "brush 0 solid -40 0 200 140 200 216 w w w w w w\n"
           "brush 1 solid 200 0 200 400 8 400 w w w w w w\n"
           "brush 2 solid 500 0 200 600 25 216 w w w w w w\n"
           "brush 0 solid 700 50 -100 800 60 100 w w w w w w\n";
}

}  // namespace movingtestworld
