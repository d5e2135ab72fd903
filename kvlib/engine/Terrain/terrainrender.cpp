// Skeleton: the terrain pass and the water are being built.
#include "engine/Terrain/terrain.h"

#include "engine/Engine/engine.h"

bool kvTerrain_Render(kvTerrain* Terrain, kvCamera* Camera, float, std::int32_t) { return Terrain && Camera; }
bool kvTerrain_RenderVegetation(kvTerrain* Terrain, kvCamera* Camera) { return Terrain && Camera; }

void kvTerrain_ReleaseDriverData(kvTerrain* Terrain) {
    if (!Terrain || !Terrain->QuadTree) return;
    kvTerrain_QuadTree& tree = *Terrain->QuadTree;
    DRV_Driver* driver = Terrain->Engine ? Terrain->Engine->Driver : nullptr;
    for (kvTerrain_PatchGPU& gpu : tree.PatchGPU) {
        if (gpu.Mesh && driver && driver->SkinnedMesh_Destroy) driver->SkinnedMesh_Destroy(gpu.Mesh);
        gpu.Mesh = nullptr;
        gpu.Uploaded = 0;
    }
    for (kvTerrain_Patch& patch : tree.Patches) {
        patch.Byte104 = 255;
        patch.Byte105 = patch.Byte106 = 0;
        patch.Word108 = 0;
        patch.Word112 = 0;
    }
    kvTerrain_VegetationReleaseDriverData(Terrain, &tree);
}
