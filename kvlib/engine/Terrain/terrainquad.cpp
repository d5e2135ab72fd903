// Skeleton: the quadtree and the patch meshes are being built.
#include "engine/Terrain/terrain.h"

std::int32_t kvTerrain_PatchCount(std::int32_t Width) {
    std::int32_t side = 1;
    while (side < Width / kvTerrain_PatchCells) side *= 2;
    return side * side;
}
std::int32_t kvTerrain_NodeCount(std::int32_t Patches) {
    std::int32_t n = 0;
    for (std::int32_t term = Patches; term > 0; term /= 4) n += term;
    return n;
}
kvTerrain_QuadTree* kvTerrain_QuadTreeAlloc(kvTerrain*) { return nullptr; }
kvTerrain_QuadTree* kvTerrain_QuadTreeBuild(kvTerrain*) { return nullptr; }
void kvTerrain_BuildPatchMeshes(kvTerrain*, kvTerrain_QuadTree*, std::int32_t) {}
void kvTerrain_QuadTreeDestroy(kvTerrain* Terrain) {
    if (!Terrain || !Terrain->QuadTree) return;
    delete Terrain->QuadTree;
    Terrain->QuadTree = nullptr;
}
void kvTerrain_RemovePatchVertex(kvTerrain_QuadTree*, std::int32_t, std::uint16_t) {}
