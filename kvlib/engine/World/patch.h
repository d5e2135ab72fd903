// Curved surfaces of a world: biquadratic patches kept as persistent user polygons and
// tessellated by their distance from the camera whenever their leaf is drawn.
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"
#include "engine/World/userpoly.h"

struct kvBitmap;
struct kvCamera;
struct kvFrustum;
struct kvWorld;
struct DRV_Driver;

// Corners V0..V3; C0 between V0 and V1, C1 between V1 and V2, C2 between V3 and V2,
// C3 between V0 and V3, C4 the centre.
struct Patch_Block {
    kvUserVertex Corners[4];
    kvVector3 Controls[5];
    kvBitmap* Bitmap;  // the world pool's, not referenced
    kvUserPoly* Poly;  // the user polygon that carries the block
};

// The finest grid: Patch_MaxLevel x Patch_MaxLevel points, row r at index r x columns.
constexpr std::int32_t Patch_MaxLevel = 14;
constexpr std::int32_t Patch_MinLevel = 2;

struct Patch_GridVertex {
    kvVector3 Position;
    float U, V;
    float Red, Green, Blue, Alpha;
};

// Grid points per side for a patch at Manhattan distance Distance from the camera.
std::int32_t Patch_Level(float Distance);

// A point of the quadratic curve a-c-b at t: position on the curve, u, v and colour
// linear from a to b, alpha that of a.
void Patch_InterpolateVertex(const kvUserVertex* A, const kvVector3* Control, const kvUserVertex* B, float T,
                             kvUserVertex* Out);
// Count grid points from Start to End through Control, from grid index First on. The
// inner points sit at t = k / Count, so the last step is 2 / Count.
void Patch_TessellateRow(const kvUserVertex* Start, const kvVector3* Control, const kvUserVertex* End,
                         std::int32_t Count, std::int32_t First);
// Fills the shared grid with Rows x Columns points (each 2..Patch_MaxLevel, clamped).
void Patch_Tessellate(const Patch_Block* Block, std::int32_t Rows, std::int32_t Columns);
// The shared grid as the last tessellation left it.
const Patch_GridVertex* Patch_Grid();

// Tessellates by distance, clips each quad against every plane of the world-space
// frustum and hands what is left to the driver as textured screen polygons. Always 1.
std::int32_t Patch_Render(DRV_Driver* Driver, Patch_Block* Block, const kvFrustum* WorldFrustum, kvCamera* Camera);

// Frees the blocks of the world's patch polygons, leaving the polygons without data;
// the release calls it before the user polygons go.
void World_FreePatches(kvWorld* World);
