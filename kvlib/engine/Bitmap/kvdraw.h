// The 2D draw state: one process-wide record of the screen clip region, the driver's
// polygon flags, the driver and the selected texture, with a stack to save it. Every
// 2D triangle is clipped against it and handed to the driver's screen-polygon words.
// Game thread only.
#pragma once

#include <cstdint>

struct kvEngine;
struct kvBitmap;
struct DRV_Driver;
struct DRV_THandle;

// A screen vertex as the driver's screen-polygon words take it; triangles are arrays of three.
struct kvDraw_Vertex {
    float x, y, z;
    float u, v;
    float r, g, b, a;
    std::uint8_t Flags;
};

// One float pair per vertex that rides along with a triangle.
struct kvDraw_Pairs {
    float Pair[3][2];
};

struct kvDraw_State {
    float ClipLeft;  // one less than the left edge given
    float ClipRight, ClipTop, ClipBottom;
    float ClipZ;  // nearer than this is outside
    std::uint32_t PolyFlags;  // driver flags
    DRV_Driver* Driver;
    kvEngine* Engine;
    kvBitmap* Bitmap;  // null: untextured
    DRV_THandle* THandle;
};

// The current state (never null).
kvDraw_State* kvDraw_GetState();
// Sets the whole state; answers the driver flags made from Flags.
// The engine poly flags as the driver's screen-polygon words take them.
std::uint32_t kvDraw_DriverPolyFlags(std::uint32_t Flags);
std::uint32_t kvDraw_SetState(kvEngine* Engine, float Left, float Right, float Top, float Bottom, float Z,
                              std::uint32_t Flags);
bool kvDraw_PushState();
bool kvDraw_PopState();  // false, state unchanged, when nothing was pushed
// False when the bitmap has no texture handle; null selects untextured drawing.
bool kvDraw_SetBitmap(kvBitmap* Bitmap);
// Clips the triangle to the state and draws what is visible. Pairs may be null (zeros).
void kvDraw_Triangle(const kvDraw_Vertex* Vertices, const kvDraw_Pairs* Pairs);
