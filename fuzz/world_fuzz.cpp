// World creation from a world file, with graphics when the first byte's low bit is set:
// every stage runs on what the reader accepted. A world that is made is walked (leaves
// found for the entities' first points and the fogs, every set and patch touched) and
// freed; a world that is not made must leave nothing behind either.
#include <cstddef>
#include <cstdint>

#include "engine/Bitmap/bitmap.h"
#include "engine/World/entity.h"
#include "engine/World/world.h"
#include "fuzz/fuzzsupport.h"
#include "host/vfile.h"

namespace world_fuzz {

volatile float sink = 0;

void Walk(kvWorld* world) {
    const KBSP_Data& data = *world->BSPData;
    FUZZ_CHECK(world->BSP && world->BSP->Leafs.size() == static_cast<std::size_t>(data.NumGFXLeafs));
    for (const WorldLeafRecord& leaf : world->BSP->Leafs)
        FUZZ_CHECK(leaf.Parent >= -1 && leaf.Parent < data.NumGFXNodes);
    for (kvFog* fog = world->Fogs; fog; fog = fog->Next) {
        FUZZ_CHECK(fog->UserData && fog->UserData->World == world);
        FUZZ_CHECK(fog->UserData->Leaf >= -1 && fog->UserData->Leaf < data.NumGFXLeafs);
    }
    for (const WorldPatch& patch : world->Patches) sink = sink + patch.Vertices[3].U + patch.Controls[4].Z;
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

}  // namespace world_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace world_fuzz;
    fuzz::Folder();
    if (size == 0) return 0;
    const std::int32_t bitmaps = kvBitmap_LiveCount();
    kvVFile* file = kvVFile_FromStream(OpenMemoryFile(data + 1, size - 1).release());
    kvWorld* world = kvWorld_WorldCreate(file, data[0] & 1);
    kvVFile_Close(file);
    if (world) Walk(world);
    kvWorld_Free(world);
    WBitmapPool::emptyCache();
    FUZZ_CHECK(kvBitmap_LiveCount() == bitmaps);
    return 0;
}
