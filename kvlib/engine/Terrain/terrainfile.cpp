// Skeleton: the zone files are being built.
#include "engine/Terrain/terrain.h"

void kvTerrain_LoadMap(kvTerrain*, kvVFile*) {}
void kvTerrain_LoadInfo(kvTerrain*, kvVFile*) {}
void kvTerrain_SaveMap(kvTerrain*, kvVFile*) {}
void kvTerrain_SaveTiles(kvTerrain*, kvVFile*) {}
std::int32_t kvTerrain_LoadTile(kvTerrain*, std::int32_t) { return 0; }
void kvTerrain_QuadTreeLoad(kvTerrain* Terrain, kvVFile*) {
    if (Terrain && !Terrain->QuadTree) Terrain->QuadTree = kvTerrain_QuadTreeBuild(Terrain);
}
void kvTerrain_QuadTreeSave(kvTerrain*, kvVFile*, bool) {}
