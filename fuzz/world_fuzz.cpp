// World creation from a world file, with graphics when the first byte's low bit is set:
// every stage runs on what the reader accepted. A world that is made is walked (leaves
// found for the entities' first points and the fogs, every set and patch touched, the
// actors' grid bounded), run (doors opened, leaves compared, an actor placed, a light
// added and every face's lightmap built and sampled) and freed; a world that is not made
// must leave nothing behind either.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/Actor/actor.h"
#include "engine/Actor/body.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/World/cellmap.h"
#include "engine/World/entity.h"
#include "engine/World/patch.h"
#include "engine/World/world.h"
#include "fuzz/fuzzsupport.h"
#include "host/vfile.h"

namespace world_fuzz {

volatile float sink = 0;

void Walk(kvWorld* world) {
    const KBSP_Data& data = *world->BSPData;
    FUZZ_CHECK(world->BSP && world->BSP->Leafs.size() == static_cast<std::size_t>(data.NumGFXLeafs));
    // Whatever box the file gives, the actors' grid stays small.
    FUZZ_CHECK(world->ActorCells &&
               std::int64_t{world->ActorCells->CellsX} * world->ActorCells->CellsZ <= CellMap_MaxWorldCells);
    for (const WorldLeafRecord& leaf : world->BSP->Leafs)
        FUZZ_CHECK(leaf.Parent >= -1 && leaf.Parent < data.NumGFXNodes);
    for (kvFog* fog = world->Fogs; fog; fog = fog->Next) {
        FUZZ_CHECK(fog->UserData && fog->UserData->World == world);
        FUZZ_CHECK(fog->UserData->Leaf >= -1 && fog->UserData->Leaf < data.NumGFXLeafs);
    }
    for (const WorldLeafRecord& leaf : world->BSP->Leafs)
        for (const kvUserPoly* poly = leaf.UserPolygons; poly; poly = poly->Next)
            if (const auto* patch = poly->Type == kvUserPoly_Patch ? static_cast<const Patch_Block*>(poly->Data) : nullptr)
                sink = sink + patch->Corners[3].U + patch->Controls[4].Z;
    if (kvEntitySet* all = kvWorld_GetEntitySet(world, nullptr)) {
        for (kvEntity* e = kvEntitySet_GetNextEntity(all, nullptr); e; e = kvEntitySet_GetNextEntity(all, e)) {
            const kvEntity_Type* type = kvEntity_GetType(e);
            if (!type || type->DataLength < 12) continue;
            const auto* point = static_cast<const kvVector3*>(kvEntity_GetUserData(e));
            std::int32_t leaf = -1;
            kvWorld_FindLeaf(world, point, &leaf);
            FUZZ_CHECK(leaf >= -1 && leaf < data.NumGFXLeafs);
        }
    }
}

// What game code and the render pass do with a loaded world, on whatever it holds.
void Run(kvWorld* world) {
    const KBSP_Data& data = *world->BSPData;
    for (kvWorld_Model* model = kvWorld_GetNextModel(world, nullptr); model;
         model = kvWorld_GetNextModel(world, model)) {
        kvTransform turned;
        kvTransform_SetIdentity(&turned);
        kvTransform_RotateZ(&turned, 0.5f);
        kvWorld_SetModelTransform(model, &turned);
        FUZZ_CHECK(kvWorld_SetModelAreaConnection(world, model, 1) == 1);
        model->LastVisibleFrame = world->CurrentFrame;
    }
    const std::int32_t leaves = std::min(data.NumGFXLeafs, 16);
    for (std::int32_t a = -1; a <= leaves; ++a)
        for (std::int32_t b = -1; b <= leaves; ++b) {
            const std::int32_t sees = kvWorld_LeafCanSeeLeaf(world, a, b);
            FUZZ_CHECK(sees == 0 || sees == 1);
        }

    // A body of no bones read without materials: an actor that never gets a puppet.
    kvBody body{};
    body.LevelCount = 1;
    kvActor_Def def{};
    def.Body = &body;
    kvActor* actor = kvActor_Create(&def);
    if (actor && kvWorld_AddActor(world, actor, 0, 0)) {
        const kvVector3 at = data.NumGFXVerts > 0 ? data.GFXVerts[0] : kvVector3{0, 0, 0};
        CellMap_PlaceActor(world->ActorCells, actor, &at);
        CellMap_Query query;
        CellMap_BeginQuery(&query, world->ActorCells, &data.Mins, &data.Maxs);
        for (std::int32_t i = CellMap_NextActor(&query), n = 0; i >= 0 && n < 4; i = CellMap_NextActor(&query), ++n)
            FUZZ_CHECK(i < world->NumActors);
        // Out again before the definition on this stack goes.
        kvWorld_RemoveActor(world, actor);
    }
    kvActor_Destroy(&actor);

    World_SetRenderWorld(world);
    World_SetRenderBSP(world->BSPData);
    if (DynamicLight* light = kvWorld_AddLight(world)) {
        const kvVector3 at = data.NumGFXVerts > 0 ? data.GFXVerts[0] : kvVector3{0, 0, 0};
        const float colour[4] = {255, 200, 100, 255};
        kvWorld_SetLightAttributes(world, light, &at, colour, 300.0f, 1);
    }
    kvWorld_SetLightStyle(world, 1, "az");
    FUZZ_CHECK(Light_SetupFrame(world) == 1);
    for (WorldSurface& surface : world->Surfaces) {
        std::int32_t changed = -1;
        Light_SetupLightmap(&surface, &changed);
        const std::size_t bytes = static_cast<std::size_t>(std::max(surface.Lightmap.Width, std::int16_t{0})) *
                                  static_cast<std::size_t>(std::max(surface.Lightmap.Height, std::int16_t{0})) * 3;
        if (surface.Lightmap.Luxels && bytes > 0)
            sink = sink + surface.Lightmap.Luxels[0] + surface.Lightmap.Luxels[bytes - 1];
        float colour[3], style0[3], style1[3];
        Light_SampleLightmap(&surface, &surface.BoxMin, colour);
        Light_SampleLightmapStyles(&surface, &surface.BoxMax, style0, style1);
    }
    World_SetRenderWorld(nullptr);
    World_SetRenderBSP(nullptr);
}

// The texture pool's fallback, an 8 x 8 DXT1 texture: without it no world with graphics
// gets past its texture pool, and its surfaces and patches would go unexercised.
void PutFallbackTexture() {
    static const bool written = [] {
        std::string dds = "DDS ";
        dds.resize(128, '\0');
        const auto at = [&](std::size_t offset, std::uint32_t value) {
            for (int i = 0; i < 4; ++i) dds[offset + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
        };
        at(4, 124);
        at(8, 0x1007);
        at(12, 8);
        at(16, 8);
        at(80, 0x4);
        dds.replace(84, 4, "DXT1");
        dds.append(32, '\x55');
        fuzz::WriteFile(WBitmapPool_FallbackFileName(), dds);
        return true;
    }();
    (void)written;
}

}  // namespace world_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace world_fuzz;
    fuzz::Folder();
    PutFallbackTexture();
    if (size == 0) return 0;
    const std::int32_t bitmaps = kvBitmap_LiveCount();
    kvVFile* file = kvVFile_FromStream(OpenMemoryFile(data + 1, size - 1).release());
    kvWorld* world = kvWorld_WorldCreate(file, data[0] & 1);
    kvVFile_Close(file);
    if (world) {
        Walk(world);
        Run(world);
    }
    kvWorld_Free(world);
    WBitmapPool::emptyCache();
    FUZZ_CHECK(kvBitmap_LiveCount() == bitmaps);
    return 0;
}
