// Skeleton: the terrain object and its commands are being built.
#include "engine/Terrain/terrain.h"

#include <new>

namespace {
kvTerrain_Distances g_terrainDistances{};
}  // namespace

kvTerrain* kvTerrain_Create(kvEngine* Engine, kvWorld* World, std::int32_t Graphics) {
    kvTerrain* terrain = new (std::nothrow) kvTerrain{};
    if (!terrain) return nullptr;
    terrain->Engine = Engine;
    terrain->World = World;
    terrain->Graphics = Graphics;
    terrain->RefCount = 1;
    terrain->WaterLevel = 200.0f;
    return terrain;
}
std::int32_t kvTerrain_Destroy(kvTerrain* Terrain) {
    if (Terrain && --Terrain->RefCount <= 0) delete Terrain;
    return 1;
}
bool kvTerrain_CreateRef(kvTerrain* Terrain) {
    if (!Terrain) return false;
    ++Terrain->RefCount;
    return true;
}
std::int32_t kvTerrain_Command(kvTerrain*, std::int32_t, std::int32_t, void*) { return 1; }
std::int32_t kvTerrain_ForEachEntity(kvTerrain*, const char*, kvTerrain_EntityCallback, void*) { return 1; }
std::int32_t kvTerrain_AddTexture(kvTerrain*, std::int32_t, std::int32_t, kvBitmap*) { return 0; }
kvBitmap* kvTerrain_GetTile(kvTerrain*, std::int32_t) { return nullptr; }

void kvTerrain_SetDistances(float Distance) {
    const float steps[3] = {0.8f * Distance, 0.5f * Distance, Distance};
    for (int i = 0; i < 3; ++i) {
        g_terrainDistances.Step[i] = steps[i];
        g_terrainDistances.Squared[i] = steps[i] * steps[i];
    }
}
const kvTerrain_Distances* kvTerrain_GetDistances() { return &g_terrainDistances; }
