// User polygons that game code adds to a world (beams, sprites, particles, decals, curved
// patches), queued for one frame or kept in the BSP leaf that holds their centre, and the
// fast sorter that draws the queued ones with the translucent world faces, back to front.
#pragma once

#include <cstdint>

#include "engine/Bitmap/kvrect.h"

struct kvBitmap;
struct kvCamera;
struct kvEngine;
struct kvFrustum;
struct kvWorld;
struct DRV_Driver;
struct WorldLeafRecord;
struct WorldSurface;

// 40 bytes: position, texture coordinates, colour in 0..255.
struct kvUserVertex {
    float X, Y, Z;
    float U, V;
    float Red, Green, Blue, Alpha;
    std::uint32_t Unused;
};
static_assert(sizeof(kvUserVertex) == 40);

enum kvUserPolyType : std::int32_t {
    kvUserPoly_Textured = 0,
    kvUserPoly_Gouraud = 1,
    kvUserPoly_Point = 2,           // a camera-facing sprite of one vertex
    kvUserPoly_Patch = 3,           // persistent only; its data is a patch block
    kvUserPoly_Beam = 4,            // two vertices, the ends
    kvUserPoly_ScreenTriangle = 5,  // vertices in screen coordinates; queued only
};

// A persistent polygon, linked into the leaf that holds its centre.
struct kvUserPoly {
    kvWorld* World;
    kvUserVertex Vertices[4];
    WorldLeafRecord* Leaf;
    std::int32_t NumVertices;
    void* Data;  // the bitmap, or the patch block for a patch
    std::int32_t Type;
    std::int32_t Flags;  // user flags
    float Scale;
    kvUserPoly* Prev;
    kvUserPoly* Next;
};

constexpr std::int32_t MAX_FAST_SORT_POLY_VERTS = 81920;

// 1 queued; 0 when the queue is full (the polygon is dropped and the overflow reported).
std::int32_t kvWorld_QueueUserPoly(kvWorld* World, const kvUserVertex* Vertices, std::int32_t Count,
                                   kvBitmap* Bitmap, std::int32_t Type, std::int32_t Flags, float Scale);
// Null (logged) for a world without a BSP tree, more than four vertices or no memory.
kvUserPoly* kvWorld_AddUserPoly(kvWorld* World, const kvUserVertex* Vertices, std::int32_t Count, void* Data,
                                std::int32_t Type, std::int32_t Flags, float Scale);
void kvWorld_SetUserPolyVertex(kvUserPoly* Poly, std::int32_t Index, const kvUserVertex* Vertex);
void kvWorld_RemoveUserPoly(kvWorld* World, kvUserPoly* Poly);

std::int32_t User_WorldInit(kvWorld* World);
void User_WorldShutdown(kvWorld* World);
// Frees a whole leaf list (world release).
void User_FreeLeafPolys(kvWorld* World, kvUserPoly* Head);
// The engine's sort queue; 1, or 0 when it cannot be made.
std::int32_t User_EngineInit(kvEngine* Engine);
void User_EngineShutdown(kvEngine* Engine);

// The frame's engine and camera for the persistent polygons; Frustum is in camera space.
std::int32_t User_SetupWorld(kvEngine* Engine, kvWorld* World, kvCamera* Camera, const kvFrustum* Frustum);
std::int32_t User_RenderLeafPolys(kvUserPoly* Head);
void User_RenderPolyInContext(kvEngine* Engine, kvWorld* World, kvCamera* Camera, const kvFrustum* WorldFrustum,
                              kvUserPoly* Poly);
// A translucent world face: 32-byte camera-space driver vertices. 0 when the queue is full.
std::int32_t User_QueueWorldFace(kvWorld* World, const void* Vertices, std::int32_t Count, kvBitmap* Bitmap,
                                 WorldSurface* Lightmap, std::int32_t Flags);
// Draws the queued polygons back to front and empties the queue; 0, with nothing drawn,
// for an unknown polygon type.
std::int32_t User_RenderSortedPolys(kvEngine* Engine, DRV_Driver* Driver, kvCamera* Camera);
// The user flags as the driver takes them.
std::uint32_t User_DriverFlags(std::int32_t Flags);

// Colour: r, g, b, a in 0..255. Drawn just inside the fog end (the unfogged far distance
// without fog), blended unless the alpha is 255.
void kvEngine_FillRect(kvEngine* Engine, const kvRect* Rect, const float* Colour);
