// The view frustum as planes (built in camera space, moved into world space for
// culling) and the clippers that cut a convex polygon against one plane while carrying
// its vertex attributes. A point p is inside a plane when Normal . p - Distance >= 0.
#pragma once

#include <cstdint>

#include "engine/Bitmap/kvdraw.h"
#include "engine/Engine/vecmath.h"

struct kvCamera;

constexpr int kvFrustum_MaxPlanes = 32;
constexpr std::int32_t kvPlaneType_Side = 6;
constexpr std::int32_t kvPlaneType_Far = 7;
constexpr std::int32_t kvPlaneType_Near = 8;

struct kvFrustumPlane {
    kvVector3 Normal;
    float Distance;
    std::int32_t Type;
};

struct kvFrustum {
    std::int32_t NumPlanes;
    kvFrustumPlane Planes[kvFrustum_MaxPlanes];
    // Per plane, indexes into a box given as (min x, min y, min z, max x, max y, max z):
    // the first three pick the corner furthest along the normal, the last three the opposite one.
    std::int32_t CornerIndexes[kvFrustum_MaxPlanes][6];
    const std::int32_t* PlaneCorners[kvFrustum_MaxPlanes];  // each plane's six, set with them
};

// The attributes the clippers carry per vertex: u, v, red, green, blue, one spare.
struct kvClipAttributes {
    float U, V;
    float R, G, B;
    float Unused;
};

// Near plane, the far plane only while the engine's current fog end is not -1, four sides.
void kvFrustum_SetFromCamera(kvFrustum* Frustum, const kvCamera* Camera);
void kvFrustum_TransformToWorldSpace(const kvFrustum* CameraSpace, const kvCamera* Camera, kvFrustum* Out);
// As above for a camera at the origin: planes through the camera keep distance 0.
void kvFrustum_RotateToWorld(const kvFrustum* CameraSpace, const kvCamera* Camera, kvFrustum* Out);
void kvFrustum_SetCornerIndexes(kvFrustum* Frustum);

// Cut a convex polygon against one plane, keeping the inside; true when at least three
// vertices remain. RGB carries colours only (new vertices get no u, v), UV texture
// coordinates only, UVRGB both; the spare float is never written. The outputs need room
// for InCount + 1 vertices, and nothing is written past that.
bool kvFrustum_ClipToPlaneRGB(const kvFrustumPlane* Plane, const kvVector3* InPositions, kvVector3* OutPositions,
                              const kvClipAttributes* InAttributes, kvClipAttributes* OutAttributes,
                              std::int32_t InCount, std::int32_t* OutCount);
bool kvFrustum_ClipToPlaneUV(const kvFrustumPlane* Plane, const kvVector3* InPositions, kvVector3* OutPositions,
                             const kvClipAttributes* InAttributes, kvClipAttributes* OutAttributes,
                             std::int32_t InCount, std::int32_t* OutCount);
bool kvFrustum_ClipToPlaneUVRGB(const kvFrustumPlane* Plane, const kvVector3* InPositions, kvVector3* OutPositions,
                                const kvClipAttributes* InAttributes, kvClipAttributes* OutAttributes,
                                std::int32_t InCount, std::int32_t* OutCount);

// Camera-space points to the driver's screen vertices (clamped projection); alpha and
// the flag byte are left to the caller.
void kvCamera_TransformVertsUVRGB(const kvVector3* Positions, const kvClipAttributes* Attributes,
                                  kvDraw_Vertex* Out, std::int32_t Count, const kvCamera* Camera);

// Cuts the segment p-q down to its part behind the plane (Normal . x - Distance < 0);
// false (nothing changed) when it lies wholly in front.
bool kvPlane_ClipSegmentBehind(kvVector3* P, kvVector3* Q, const kvVector3* Normal, float Distance);

// A terrain vertex with the normal it accumulates from the faces around it.
struct kvTerrainNormalVertex {
    kvVector3 Position;
    kvVector3 Normal;
};
// Adds the normal of the corner a-vertex-b weighted by its angle; a degenerate corner
// (an edge of no length, or both edges in one line) adds nothing.
void kvVector3_AddAngleWeightedNormal(const kvVector3* A, const kvVector3* B, kvTerrainNormalVertex* Vertex);

// Sorting terrain edges by midpoint: an edge is two 16-bit indexes into the vertex
// array set with the mode before the sort. Modes: 0 x ascending, 1 x descending,
// 2 z ascending, 3 z descending; equal midpoints and any other mode give 0.
struct kvTerrainEdge {
    std::uint16_t A, B;
};
void kvTerrain_SetEdgeSort(const kvVector3* Vertices, std::int32_t Mode);
int kvTerrain_CompareEdgeMidpoints(const void* A, const void* B);
