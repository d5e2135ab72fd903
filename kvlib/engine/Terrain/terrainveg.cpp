// Skeleton: vegetation is being built.
#include "engine/Terrain/terrain.h"

std::int32_t kvTerrain_AddVegetation(kvTerrain*, const kvVector3*, float, float, float, kvBitmap*, kvActor*,
                                     const float*) {
    return -1;
}
void kvTerrain_VegetationPass(kvTerrain*, kvCamera*) {}
void kvTerrain_VegetationDestroy(kvTerrain*, kvTerrain_QuadTree*) {}
void kvTerrain_VegetationReleaseDriverData(kvTerrain*, kvTerrain_QuadTree*) {}
