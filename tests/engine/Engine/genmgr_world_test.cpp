// The sample installation's world loaded by the real engine manager on the real device:
// its stages traced from start to end, its start points, its patch and its textures as
// their recipes drew them.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_file.h"
#include "engine/Bitmap/pixelformat.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "engine/World/entity.h"
#include "engine/World/light.h"
#include "engine/World/patch.h"
#include "engine/World/world.h"
#include "host/exception.h"
#include "platform/testing_sound.h"
#include "tests/support/engineerrors.h"
#include "tests/support/installation.h"
#include "tests/support/samplemanager.h"

namespace genmgr_world_test {

// Two tests share one fixture, whose manager_ loads the same map file in both. The first loads it
// outside the engine to compare start point, patch and pool bitmaps with what is expected, removes
// it, then loads it again into the engine and draws one frame. The second loads it straight into
// the engine, switches the door's area connection and compares a floor lightmap before and after a
// light is added. World data is reached through pointers into the loaded world, so each check on
// it comes before the matching RemoveWorld.
constexpr const char* kClass = "Kelvara Sample World Test";

class SampleWorld : public testsupport::SampleManagerTest {
protected:
    SampleWorld() : SampleManagerTest(kClass, 320, 240, Display::Default, true) {}
};

// Compares the headers first, so that the byte comparison covers equal layouts. Two null bitmaps
// count as different, as does a pair where just one has a CompressedSize. Of the pixel data only
// Mips[0] is compared.
bool SamePixels(kvBitmap* a, kvBitmap* b) {
    if (!a || !b || a->Info.Width != b->Info.Width || a->Info.Height != b->Info.Height ||
        a->Info.Format != b->Info.Format || a->Info.Stride != b->Info.Stride || !a->Mips[0] || !b->Mips[0])
        return false;
    // A DDS bitmap keeps its file's bytes as they are until the driver takes them.
    if (a->CompressedSize != 0 || b->CompressedSize != 0)
        return a->CompressedSize == b->CompressedSize && std::memcmp(a->Mips[0], b->Mips[0], a->CompressedSize) == 0;
    // Stride is taken as pixels per row, hence the factor for bytes per pixel: stride 64, height
    // 32 and 2 bytes per pixel give 4096 bytes. Where Stride exceeds Width, the row padding is
    // compared too.
    const std::size_t bytes = static_cast<std::size_t>(a->Info.Stride) * static_cast<std::size_t>(a->Info.Height) *
                              static_cast<std::size_t>(kvPixelFormat_BytesPerPixel(a->Info.Format));
    return std::memcmp(a->Mips[0], b->Mips[0], bytes) == 0;
}

TEST_F(SampleWorld, LoadsThroughTheManagerWithItsTraceStartsPatchAndTextures) {
    ASSERT_TRUE(manager_);
    // Must exist before the load, because the trace entries asked for below are made while the
    // world loads.
    testsupport::EngineErrors errors;
    kvWorld* world = nullptr;
    try {
        // Not put in the engine: attaching to the driver would gamma-correct the pixels.
        world = manager_->LoadWorld(".\\worlds\\test.bsp", 0);
    } catch (const EXCEPTION& e) {
        FAIL() << e.GetText();
    }
    ASSERT_NE(world, nullptr);
    EXPECT_TRUE(errors.Has("World Load Start"));
    EXPECT_TRUE(errors.Has("World Init End"));

    kvEntitySet* starts = kvWorld_GetEntitySet(world, "DeathMatchStart");
    ASSERT_NE(starts, nullptr);
    kvEntity* start = kvEntitySet_GetNextEntity(starts, nullptr);
    ASSERT_NE(start, nullptr);
    const auto* origin = static_cast<const float*>(kvEntity_GetUserData(start));
    ASSERT_NE(origin, nullptr);
    EXPECT_FLOAT_EQ(origin[0], 128);
    EXPECT_FLOAT_EQ(origin[1], 24) << "24 above the floor, y up";
    EXPECT_FLOAT_EQ(origin[2], 128);
    // Starts at -1 so that a result of 0 or more shows the call wrote a leaf index.
    std::int32_t leaf = -1;
    EXPECT_EQ(kvWorld_FindLeaf(world, reinterpret_cast<const kvVector3*>(origin), &leaf), 1);
    EXPECT_GE(leaf, 0);

    // With graphics the patch is read: one patch polygon, its block textured.
    std::vector<const Patch_Block*> patches;
    // Collects one entry per listing, so a patch linked into two leafs would count twice and fail
    // the size check.
    for (const WorldLeafRecord& record : world->BSP->Leafs)
        for (const kvUserPoly* poly = record.UserPolygons; poly; poly = poly->Next)
            if (poly->Type == kvUserPoly_Patch) patches.push_back(static_cast<const Patch_Block*>(poly->Data));
    ASSERT_EQ(patches.size(), 1u) << "with graphics the patch is read";
    ASSERT_NE(patches[0], nullptr);
    EXPECT_NE(patches[0]->Bitmap, nullptr);

    // Every texture of the file is its own picture, none the grey stand-in.
    const KBSP_Data& data = *world->BSPData;
    // An empty table would let the loop below pass without comparing a single texture.
    ASSERT_GT(data.NumGFXMetadata, 0);
    // Pool entry i and metadata record i describe the same texture, so the loop can use one index
    // for both once the counts agree.
    ASSERT_EQ(static_cast<std::int32_t>(world->BitmapPool->Entries.size()), data.NumGFXMetadata);
    for (std::int32_t i = 0; i < data.NumGFXMetadata; ++i) {
        const GFX_Metadata& meta = data.GFXMetadata[i];
        SCOPED_TRACE(std::string(meta.FileName, strnlen(meta.FileName, sizeof meta.FileName)));
        const WBitmapPool_Entry& entry = world->BitmapPool->Entries[static_cast<std::size_t>(i)];
        EXPECT_NE(entry.Name, std::string(WBitmapPool_FallbackName));
        kvBitmap* drawn = kvBitmap_CreateFromFileName(nullptr, meta.FileName, -1);  // as the pool reads it
        ASSERT_NE(drawn, nullptr);
        EXPECT_TRUE(SamePixels(entry.Bitmap, drawn));
        EXPECT_EQ(meta.Width, drawn->Info.Width);
        // The freshly read bitmap is this test's to destroy; entry.Bitmap stays with the world's
        // pool.
        kvBitmap_Destroy(&drawn);
    }
    manager_->RemoveWorld(world);

    // The same world in the engine's render list: a frame draws with it.
    kvWorld* shown = manager_->LoadWorld(".\\worlds\\test.bsp", 1);
    ASSERT_NE(shown, nullptr);
    manager_->BeginFrame(shown, 0);
    manager_->EndFrame();
    manager_->RemoveWorld(shown);
}

// The face of model 0 on the plane y = 0 looking up whose corners surround the point.
std::int32_t FloorFaceUnder(const kvWorld* world, float x, float z) {
    const KBSP_Data& data = *world->BSPData;
    for (std::int32_t f = 0; f < data.NumGFXFaces; ++f) {
        const WorldSurface& surface = world->Surfaces[static_cast<std::size_t>(f)];
        const GFX_Plane& plane = data.GFXPlanes[data.GFXFaces[f].PlaneNum];
        // A face on the back of its plane looks the opposite way, so the sign flips: a normal with
        // Y = -1 and PlaneSide set gives up = 1.
        const float up = data.GFXFaces[f].PlaneSide ? -plane.Normal.Y : plane.Normal.Y;
        // Equal zero heights keep only faces lying flat at y = 0. The x and z test uses the
        // bounding box, edges included, and the first match wins. A lightmap is required because
        // the caller goes on to read it.
        if (up > 0.99f && surface.BoxMax.Y == 0.0f && surface.BoxMin.Y == 0.0f && surface.BoxMin.X <= x &&
            x <= surface.BoxMax.X && surface.BoxMin.Z <= z && z <= surface.BoxMax.Z &&
            (surface.Flags & WorldSurface_HasLightmap))
            return f;
    }
    return -1;
}

// Uses EXPECT because gtest's ASSERT macros cannot return from a function with a result. Callers
// assert that the leaf is not negative.
std::int32_t LeafAt(const kvWorld* world, float x, float y, float z) {
    const kvVector3 point{x, y, z};
    std::int32_t leaf = -1;
    EXPECT_EQ(kvWorld_FindLeaf(world, &point, &leaf), 1);
    return leaf;
}

TEST_F(SampleWorld, TheDoorPartsTheRoomsAndALightByTheFloorReachesTheDriversLightmapWord) {
    ASSERT_TRUE(manager_);
    kvWorld* world = nullptr;
    try {
        world = manager_->LoadWorld(".\\worlds\\test.bsp", 1);
    } catch (const EXCEPTION& e) {
        FAIL() << e.GetText();
    }
    ASSERT_NE(world, nullptr);
    kvEngine* engine = manager_->GetEngine();
    ASSERT_TRUE(kvEngine_Prep(engine));

    // The two start points, one in each room.
    const std::int32_t room1 = LeafAt(world, 128, 24, 128);
    const std::int32_t room2 = LeafAt(world, 128, 24, 400);
    ASSERT_GE(room1, 0);
    ASSERT_GE(room2, 0);
    // An area connection can only part leafs in different areas, so the door steps below rest on
    // this.
    ASSERT_NE(world->BSPData->GFXLeafs[room1].Area, world->BSPData->GFXLeafs[room2].Area);
    EXPECT_EQ(kvWorld_LeafCanSeeLeaf(world, room1, room1), 1);

    // The inner call, given null, yields the first model and the outer one the model after it,
    // which must have index 1.
    kvWorld_Model* door = kvWorld_GetNextModel(world, kvWorld_GetNextModel(world, nullptr));
    ASSERT_NE(door, nullptr);
    ASSERT_EQ(door->Index, 1);
    EXPECT_NE(kvWorld_ModelGetMotion(door), nullptr) << "the door slides by its motion";
    // Closed, open, closed again: the last step shows that opening can be undone.
    const struct {
        std::int32_t state, sees;
    } steps[] = {{0, 0}, {1, 1}, {0, 0}};
    for (const auto& step : steps) {
        EXPECT_EQ(kvWorld_SetModelAreaConnection(world, door, step.state), 1);
        EXPECT_EQ(kvWorld_LeafCanSeeLeaf(world, room1, room2), step.sees) << step.state;
        EXPECT_EQ(kvWorld_LeafCanSeeLeaf(world, room2, room1), step.sees) << step.state;
    }

    // The floor under room 1's start point, lit through the driver's lightmap word.
    const std::int32_t face = FloorFaceUnder(world, 128, 128);
    ASSERT_GE(face, 0);
    WorldSurface& surface = world->Surfaces[static_cast<std::size_t>(face)];
    ASSERT_NE(surface.Lightmap.Handle, nullptr) << "attached: the face has its lightmap handle";
    ASSERT_NE(engine->Driver, nullptr);
    ASSERT_NE(engine->Driver->SetupLightmap, nullptr);
    World_SetRenderEngine(engine);
    World_SetRenderWorld(world);
    World_SetRenderBSP(world->BSPData);
    // Each texel has three bytes, so an 8 by 4 lightmap makes 32 texels and 96 bytes to copy and
    // compare.
    const std::size_t texels = static_cast<std::size_t>(surface.Lightmap.Width * surface.Lightmap.Height);
    std::int32_t changed = -1;
    engine->Driver->SetupLightmap(&surface.Lightmap, &changed);
    ASSERT_NE(surface.Lightmap.Luxels, nullptr);
    // A copy, not a pointer, since the second SetupLightmap call may rewrite or replace Luxels.
    const std::vector<std::uint8_t> before(surface.Lightmap.Luxels, surface.Lightmap.Luxels + texels * 3);

    DynamicLight* light = kvWorld_AddLight(world);
    ASSERT_NE(light, nullptr);
    // Eight units above the floor, at the x and z used to find the face.
    const kvVector3 place{128, 8, 128};
    const float white[4] = {255, 255, 255, 255};
    ASSERT_EQ(kvWorld_SetLightAttributes(world, light, &place, white, 96.0f, 0), 1);
    // No render pass runs in this test, so the mark is set by hand, before Light_SetupFrame.
    world->BSP->Models[0].LastVisibleFrame = world->CurrentFrame;  // as the render pass marks what it saw
    ASSERT_EQ(Light_SetupFrame(world), 1);
    // Reset so that the 1 expected below must come from the second call.
    changed = -1;
    engine->Driver->SetupLightmap(&surface.Lightmap, &changed);
    EXPECT_EQ(changed, 1);
    ASSERT_NE(surface.Lightmap.Luxels, nullptr);
    int raised = 0;
    for (std::size_t i = 0; i < texels * 3; ++i) {
        // Equality is allowed, since a byte may lie beyond the light's reach or already be at 255.
        EXPECT_GE(surface.Lightmap.Luxels[i], before[i]) << i;
        // Counts colour bytes, not texels; without at least one rise an unchanged lightmap would
        // pass.
        raised += surface.Lightmap.Luxels[i] > before[i];
    }
    EXPECT_GT(raised, 0);

    // Cleared before RemoveWorld, so the render settings do not keep pointing at a world that is
    // gone.
    World_SetRenderWorld(nullptr);
    World_SetRenderBSP(nullptr);
    World_SetRenderEngine(nullptr);
    manager_->RemoveWorld(world);
}

}  // namespace genmgr_world_test
