// What the driver and the host use of the engine's meshes. The actor subsystem's
// own work replaces the insides; this one queues nothing.
#pragma once

#include <cstdint>

struct DRV_THandle;

// The mesh cache file the engine writes whenever models are rendered.
constexpr const char* MeshCacheFile = ".\\models.tmp";

// The driver's triangle hook for skinned meshes: count vertices (3 from the driver,
// above 4 ignored) in the skinned-mesh vertex layout, drawn with texture.
void kvMesh_TriangleHook(std::int32_t vertexCount, const void* vertices, DRV_THandle* texture);
