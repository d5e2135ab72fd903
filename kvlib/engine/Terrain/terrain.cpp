// Stand-in insides: the terrain work replaces them.
#include "engine/Terrain/terrain.h"

namespace {
kvTerrain_Distances g_distances{};
}  // namespace

kvTerrain_WorldContent* kvTerrain_FindWorldContentAt(kvTerrain*, const kvVector3*) { return nullptr; }
void kvTerrain_SetSkipWorld(kvTerrain*, kvTerrain_WorldContent*) {}
void kvTerrain_SetAttachedWorldCamera(kvTerrain*, kvCamera*, kvTerrain_WorldContent*) {}
kvWorld* kvTerrain_GetWorld(kvTerrain* Terrain, kvTerrain_WorldContent*) { return Terrain ? Terrain->World : nullptr; }
bool kvTerrain_Render(kvTerrain* Terrain, kvCamera* Camera, float, std::int32_t) { return Terrain && Camera; }
bool kvTerrain_RenderVegetation(kvTerrain* Terrain, kvCamera* Camera) { return Terrain && Camera; }

void kvTerrain_ReleaseDriverData(kvTerrain* Terrain) {
    if (Terrain) ++Terrain->DriverDataReleases;
}

void kvTerrain_SetDistances(float Distance) {
    const float steps[3] = {0.8f * Distance, 0.5f * Distance, Distance};
    for (int i = 0; i < 3; ++i) {
        g_distances.Step[i] = steps[i];
        g_distances.Squared[i] = steps[i] * steps[i];
    }
}

const kvTerrain_Distances* kvTerrain_GetDistances() { return &g_distances; }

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
kvWorld* kvTerrain_FindModelWorld(kvTerrain*, const kvWorld_Model*) { return nullptr; }
