// Skeleton: the terrain queries are being built; each answers "nothing".
#include "engine/Terrain/terrain.h"

float kvTerrain_GetHeight(const kvTerrain*, float, float) { return 0.0f; }
float kvTerrain_GetSampleHeight(const kvTerrain*, float, float) { return 1.0f; }
std::int32_t kvTerrain_GetLeafAtPoint(const kvTerrain*, const kvVector3*) { return -1; }
std::int32_t kvTerrain_IsLeafVisible(const kvTerrain*, std::int32_t) { return 0; }
std::int32_t kvTerrain_Collision(kvTerrain*, const kvVector3*, const kvVector3*, const kvVector3*, const kvVector3*,
                                 std::uint32_t, std::int32_t, kvVector3*, kvWorld_CollisionPlane*, kvWorld_Model**,
                                 kvActor**, void**, std::uint32_t, kvWorld_CollisionFilter, void*) {
    return 0;
}
std::int32_t kvTerrain_GetContents(kvTerrain*, const kvVector3*, const kvVector3*, const kvVector3*, std::int32_t,
                                   std::uint32_t, kvWorld_CollisionFilter, void*, kvContentsInfo* Out) {
    if (Out) *Out = kvContentsInfo{};
    return 0;
}
std::int32_t kvTerrain_RayHitsHeightField(kvTerrain*, const RayTest_Query*, RayTest_Result*) { return 0; }
bool kvTerrain_RayHitsContent(kvTerrain*, const RayTest_Query*, RayTest_Result*) { return false; }
void kvTerrain_GetAmbientColour(float Colour[4], const kvWorld*) {
    Colour[0] = Colour[1] = Colour[2] = 0.5f;
    Colour[3] = 1.0f;
}
