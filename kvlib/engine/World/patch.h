// Curved surfaces of a world: biquadratic patches kept as persistent user polygons and
// tessellated by their distance from the camera whenever their leaf is drawn.
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"
#include "engine/World/userpoly.h"

struct kvBitmap;
struct kvCamera;
struct kvFrustum;
struct DRV_Driver;

// Corners V0..V3; C0 between V0 and V1, C1 between V1 and V2, C2 between V3 and V2,
// C3 between V0 and V3, C4 the centre.
struct Patch_Block {
    kvUserVertex Corners[4];
    kvVector3 Controls[5];
    kvBitmap* Bitmap;  // the world pool's, not referenced
    kvUserPoly* Poly;  // the user polygon that carries the block
};

// Grid points per side for a patch at Manhattan distance Distance from the camera.
std::int32_t Patch_Level(float Distance);
std::int32_t Patch_Render(DRV_Driver* Driver, Patch_Block* Block, const kvFrustum* WorldFrustum, kvCamera* Camera);
