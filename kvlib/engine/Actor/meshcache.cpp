// Skeleton: every function answers as if nothing were there; replaced by the real work.
#include "engine/Actor/meshcache.h"


std::string kvMeshCache_LevelName(const kvBody*, std::int32_t) { return {}; }
bool kvMeshCache_GetMesh(kvBody*, std::int32_t, kvEngine*, void*, std::int32_t*, const std::uint16_t**) { return false; }
bool kvMeshCache_HasLevel(const kvBody*, std::int32_t) { return false; }
bool kvMeshCache_ReadLevel(kvBody*, std::int32_t, kvEngine*, void*, std::int32_t*, const std::uint16_t**) { return false; }
bool kvMeshCache_BuildLevel(kvBody*, std::int32_t, kvEngine*, void*, std::int32_t*, const std::uint16_t**) { return false; }
void kvMeshCache_Compact() { }
bool kvMeshCache_IsOpen() { return false; }
void kvMeshCache_Free() { }
