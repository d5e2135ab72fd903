// Skeleton: every function answers as if nothing were there; replaced by the real work.
#include "engine/Actor/body.h"


kvBody* kvBody_Create() { return nullptr; }
kvBody* kvBody_CreateFromFile(kvVFile*, std::int32_t, const kvMeshCacheKey*) { return nullptr; }
void kvBody_Destroy(kvBody*) { }
std::int32_t kvBody_GetBoneCount(const kvBody*) { return 0; }
void kvBody_GetBone(const kvBody*, std::int32_t, const char**, kvTransform*, std::int32_t*) { }
bool kvBody_GetBoneByName(const kvBody*, const char*, std::int32_t*, kvTransform*, std::int32_t*) { return false; }
bool kvBody_GetBoundingBox(const kvBody*, std::int32_t, kvVector3*, kvVector3*) { return false; }
std::int32_t kvBody_GetMaterialCount(const kvBody*) { return 0; }
bool kvBody_GetMaterial(const kvBody*, std::int32_t, const char**, kvBitmap**, float*, float*, float*) { return false; }
std::int32_t kvBody_GetLodCount(const kvBody*) { return 0; }
void kvBody_ReleaseMeshes(kvBody*) { }
