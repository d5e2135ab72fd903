// User polygons that game code adds to a world, and the sorter that draws them with the
// translucent faces. A stand-in: the user-polygon work replaces the insides.
#pragma once

#include <cstdint>

struct kvEngine;
struct kvCamera;
struct DRV_Driver;

// The engine's sort queue; 1, or 0 when it cannot be made.
std::int32_t User_EngineInit(kvEngine* Engine);
void User_EngineShutdown(kvEngine* Engine);
// Draws the queued polygons back to front; 0 for an unknown polygon type.
std::int32_t User_RenderSortedPolys(kvEngine* Engine, DRV_Driver* Driver, kvCamera* Camera);
