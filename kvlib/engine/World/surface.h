// What drawing and lighting need of each face of a loaded world: its surface record (the
// lightmap's size and placement, texture offsets, world box, light steps, flags), texture
// coordinates for every face corner, and per-vertex colours in vertex-lighting mode.
#pragma once

#include <cstdint>

#include "engine/Driver/drv_driver.h"
#include "engine/Engine/vecmath.h"

struct kvEngine;
struct kvEngine_Detail;
struct kvWorld;
struct KBSP_Data;
struct WorldBSP;

// One per face, zeroed at set-up. The driver is handed the surface itself as its lightmap
// record, so that record comes first and is the only copy of those fields.
struct WorldSurface {
    D3D9_LightmapRecord Lightmap;  // Width, Height from the face; OriginU, OriginV: the lightmap minimum u, v
    kvVector3 ColumnStep;          // world vector of one lightmap texel along u (16 texture units)
    kvVector3 RowStep;             // the same along v
    kvVector3 Origin;              // world position of texel (0, 0), one unit in front of the plane
    kvVector3 BoxMin, BoxMax;      // of the face's corners
    std::int32_t VisFrame;         // written by the visibility pass
    std::int32_t TexInfo;
    // Fixed point, 1024 per unit: 16 / |u axis|, 16 / |v axis|, 1 / |u axis|, 1 / |v axis|.
    std::int32_t SStep, TStep, SScale, TScale;
    float TexOffsetU, TexOffsetV;  // shift less the whole texture repeats
    std::int32_t StyleCount;       // style bytes before the first 255, at most 4
    std::int32_t DLightFrame;      // render frame in which dynamic lights marked the surface
    std::uint32_t DLightMask;      // light k sets bit k mod 32
    std::uint32_t Flags;           // WorldSurface_*
};
// The dynamic-light routines name the record after what they read of it.
using FaceLightInfo = WorldSurface;

constexpr std::uint32_t WorldSurface_Translucent = 0x1;  // texture info flag 0x10
constexpr std::uint32_t WorldSurface_HasStyles = 0x2;    // at least one light style
constexpr std::uint32_t WorldSurface_HasLightmap = 0x4;  // the face has lightmap extents
constexpr std::uint32_t WorldSurface_InMarkedLeaf = 0x8;  // in a leaf with contents 0x10010

// The largest lightmap a face may have, in texels per side.
constexpr std::int32_t WorldSurface_MaxLightmapSide = 128;

// One per vertex-index entry: texture u, v, then the corner's colour.
struct WorldCorner {
    float U, V;
    float Red, Green, Blue;
    float Unused;
};

// "World Surface Init": surfaces, corners, lightmap vectors and vertex light of the world's
// BSP data; without graphics all stay empty. 0 (with an engine error-log entry) when a face
// cannot be lit.
std::int32_t Surf_WorldInit(kvWorld* World, std::int32_t Graphics);
void Surf_WorldShutdown(kvWorld* World);
// What the surface code works on; each returns 1.
std::int32_t Surf_SetEngine(kvEngine* Engine);
std::int32_t Surf_SetKBSP(WorldBSP* BSP);
std::int32_t Surf_SetWorld(kvWorld* World);
// True when the point lies inside the surface's world box grown by the radius on every side.
bool Surf_InLightRange(const WorldSurface* Surface, const kvVector3* Point, float Radius);

// The steps of Surf_WorldInit, each over the world's BSP data (World->BSPData) and its
// surface and corner arrays, which Surf_WorldInit has sized. Surf_SetupSurfaces fills the
// surface records: 0 (logged) when a face's lightmap cannot be lit from 128 x 128 texels
// inside the light data.
std::int32_t Surf_SetupSurfaces(kvWorld* World);
// The world-space step vectors and origin of every face's lightmap.
void Surf_SetupLightmapVectors(kvWorld* World);
// Corner colours, and in vertex-lighting mode the vertex-light buffer sampled from the
// lightmaps. 0 when that buffer could not be made, which switches the mode off.
std::int32_t Surf_SetupVertexLight(kvWorld* World);
