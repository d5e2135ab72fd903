// The sample zone "terrain\c_08.tfl" on the real engine manager and device, headless:
// opened as the world manager opens a zone, asked for its heights, drawn from above with
// the sample BSP world set into it, and saved as the world manager saves a zone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Driver/direct3ddevice.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/world.h"
#include "host/exception.h"
#include "host/vfile.h"
#include "platform/d3d9/d3d9.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/buildpaths.h"
#include "tests/support/samplemanager.h"
#include "tests/support/terrainfiles.h"
#include "tools/mkterrain/terrainrecipe.h"

namespace samplezone_test {

using testsupport::Rgb;

constexpr const char* kClass = "Kelvara Sample Zone Test";
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr float kCell = 64.0f;  // world units a cell, as "map.dat" sets it
constexpr float kEyeHeight = 2400.0f;

// A zone archive and the directory inside it, opened as the world manager opens them.
struct OpenZone {
    kvVFile* file = nullptr;
    kvVFile* archive = nullptr;
    OpenZone(const char* name, bool write) {
        file = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, name, nullptr,
                                     write ? VFileOpen::Create : VFileOpen::ReadOnly);
        if (file)
            archive = kvVFile_OpenNewSystem(file, VFileKind::Container, nullptr, nullptr,
                                            (write ? VFileOpen::Create : VFileOpen::ReadOnly) | VFileOpen::Directory);
    }
    ~OpenZone() { Close(); }
    void Close() {
        kvVFile_Close(archive);
        kvVFile_Close(file);
        archive = file = nullptr;
    }
    OpenZone(const OpenZone&) = delete;
    OpenZone& operator=(const OpenZone&) = delete;
};

float WorldX(int column) { return static_cast<float>(column - 32) * kCell; }
float WorldZ(int row) { return static_cast<float>(row - 32) * kCell; }

float Height(kvTerrain* terrain, float x, float z) {
    float point[3] = {x, -1.0f, z};
    kvTerrain_Command(terrain, 16, sizeof point, point);
    return point[1];
}

void ExpectSameTree(const kvTerrain_QuadTree& a, const kvTerrain_QuadTree& b) {
    ASSERT_EQ(a.NumPatches, b.NumPatches);
    ASSERT_EQ(a.Patches.size(), b.Patches.size());
    ASSERT_EQ(a.Nodes.size(), b.Nodes.size());
    for (std::size_t p = 0; p < a.Patches.size(); ++p) {
        SCOPED_TRACE("patch " + std::to_string(p));
        const kvTerrain_Patch& x = a.Patches[p];
        const kvTerrain_Patch& y = b.Patches[p];
        EXPECT_EQ(x.X0, y.X0);
        EXPECT_EQ(x.Z0, y.Z0);
        EXPECT_EQ(x.X1, y.X1);
        EXPECT_EQ(x.Z1, y.Z1);
        EXPECT_EQ(x.Tile, y.Tile);
        EXPECT_EQ(x.Flags, y.Flags);
        for (int level = 0; level < kvTerrain_NumLevels; ++level) {
            EXPECT_EQ(x.Vertices[level], y.Vertices[level]) << "level " << level;
            EXPECT_EQ(x.Indices[level], y.Indices[level]) << "level " << level;
        }
    }
    for (std::size_t n = 0; n < a.Nodes.size(); ++n) {
        SCOPED_TRACE("node " + std::to_string(n));
        for (int c = 0; c < 4; ++c) EXPECT_EQ(a.Nodes[n].Children[c], b.Nodes[n].Children[c]);
        EXPECT_FLOAT_EQ(a.Nodes[n].Mins.Y, b.Nodes[n].Mins.Y);
        EXPECT_FLOAT_EQ(a.Nodes[n].Maxs.Y, b.Nodes[n].Maxs.Y);
        EXPECT_FLOAT_EQ(a.Nodes[n].Split.X, b.Nodes[n].Split.X);
        EXPECT_FLOAT_EQ(a.Nodes[n].Split.Z, b.Nodes[n].Split.Z);
    }
}

class SampleZone : public testsupport::SampleManagerTest {
protected:
    SampleZone() : SampleManagerTest(kClass, kWidth, kHeight, Display::Plain, true) {}

    void SetUp() override {
        SampleManagerTest::SetUp();
        if (HasFatalFailure()) return;
        recipe_ = terrainrecipe::LoadRecipeFile(std::filesystem::path(testfiles::SourceDir()) / "data/terrain/c_08.txt");
        // The world manager's terrain set-up.
        terrain_ = kvTerrain_Create(Engine(), nullptr, 1);
        ASSERT_NE(terrain_, nullptr);
        kvTerrain_Command(terrain_, 39, 0, nullptr);
        zone_ = std::make_unique<OpenZone>("terrain\\c_08.tfl", false);
        ASSERT_NE(zone_->archive, nullptr) << "WORLDMGR : Terrain c_08.tfl open failed";
        kvTerrain_Command(terrain_, 39, 0, zone_->archive);
        kvTerrain_Command(terrain_, 1, 0, zone_->archive);
        kvTerrain_Command(terrain_, 3, 0, zone_->archive);
    }
    void TearDown() override {
        if (terrain_) {
            kvTerrain_Command(terrain_, 39, 0, nullptr);
            kvTerrain_Destroy(terrain_);
        }
        terrain_ = nullptr;
        zone_.reset();
        if (attached_) manager_->RemoveWorld(attached_);
        attached_ = nullptr;
        SampleManagerTest::TearDown();
    }
    kvEngine* Engine() { return manager_->GetEngine(); }

    std::uint16_t RecipeSample(int column, int row) const {
        return recipe_.samples[static_cast<std::size_t>(row) * 64 + static_cast<std::size_t>(column)];
    }

    // The sample BSP world, set into the zone over flat ground of the third patch.
    void AttachSampleWorld() {
        try {
            attached_ = manager_->LoadWorld(".\\worlds\\test.bsp", 1);
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
        ASSERT_NE(attached_, nullptr);
        content_ = kvTerrain_WorldContent{};
        content_.World = attached_;
        content_.Position = {WorldX(8), RecipeSample(8, 52) * 0.25f, WorldZ(52)};
        content_.Transform.AX = content_.Transform.BY = content_.Transform.CZ = 1.0f;
        kvTerrain_Command(terrain_, 9, sizeof content_, &content_);
    }

    // Two frames looking straight down on the point from above; the centre pixel.
    Rgb LookDownOn(float x, float z) {
        const kvTransform camera = testsupport::Looking({x, kEyeHeight, z}, {0.0f, -1.0f, 0.0f});
        manager_->SetCameraTransform(&camera);
        try {
            for (int frame = 0; frame < 2; ++frame) {
                manager_->BeginFrame(terrain_->World, static_cast<std::uint32_t>(frame) * 16);
                manager_->EndFrame();
            }
        } catch (const EXCEPTION& e) {
            ADD_FAILURE() << "frame: " << e.GetText();
            return {-1, -1, -1};
        }
        Direct3DDevice* device = Direct3DDevice_Current();
        std::vector<std::uint32_t> pixel;
        const int w = device ? device->getBackBuffer()->getWidth() : 0;
        const int h = device ? device->getBackBuffer()->getHeight() : 0;
        if (!device || !platform::d3d9::testing::ReadBackBufferPixels(device->device, w / 2, h / 2, 1, 1, pixel) ||
            pixel.size() != 1) {
            ADD_FAILURE() << "no read-back";
            return {-1, -1, -1};
        }
        return {int((pixel[0] >> 16) & 0xFF), int((pixel[0] >> 8) & 0xFF), int(pixel[0] & 0xFF)};
    }

    terrainwriter::Zone recipe_;
    kvTerrain* terrain_ = nullptr;
    std::unique_ptr<OpenZone> zone_;
    kvWorld* attached_ = nullptr;
    kvTerrain_WorldContent content_{};
};

TEST_F(SampleZone, OpensWithTheRecipesGridWaterAndTree) {
    EXPECT_EQ(terrain_->Width, 64);
    EXPECT_EQ(terrain_->Height, 64);
    EXPECT_FLOAT_EQ(terrain_->CellSizeX, kCell);
    EXPECT_FLOAT_EQ(terrain_->WaterLevel, 200.0f);
    ASSERT_GE(terrain_->Samples.size(), 64u * 64u);
    EXPECT_TRUE(std::equal(recipe_.samples.begin(), recipe_.samples.end(), terrain_->Samples.begin()));
    ASSERT_NE(terrain_->QuadTree, nullptr);
    EXPECT_EQ(terrain_->QuadTree->ReadFromFile, 1) << "the tree comes from the archive's qtree.dat";
    EXPECT_EQ(terrain_->QuadTree->NumPatches, 4);
    EXPECT_EQ(terrain_->QuadTree->Nodes.size(), 5u);
}

TEST_F(SampleZone, AnswersHeightsWithTheRecipes) {
    int checked = 0;
    for (int row = 1; row < 63; ++row)
        for (int column = 1; column < 63; ++column) {
            // Next to a hole the ground is not the sample's.
            bool nearHole = false;
            for (int dz = -1; dz <= 1; ++dz)
                for (int dx = -1; dx <= 1; ++dx) nearHole = nearHole || RecipeSample(column + dx, row + dz) == 0;
            if (nearHole) continue;
            const float expected = RecipeSample(column, row) * 0.25f;
            ASSERT_NEAR(Height(terrain_, WorldX(column), WorldZ(row)), expected, 0.01f)
                << "column " << column << ", row " << row;
            ++checked;
        }
    EXPECT_GT(checked, 3000);
    // Half-way between two samples of a slope the ground lies between them.
    const float a = RecipeSample(20, 14) * 0.25f, b = RecipeSample(21, 14) * 0.25f;
    const float between = Height(terrain_, (WorldX(20) + WorldX(21)) / 2, WorldZ(14));
    EXPECT_GE(between, std::min(a, b) - 0.01f);
    EXPECT_LE(between, std::max(a, b) + 0.01f);
    EXPECT_LT(Height(terrain_, WorldX(48), WorldZ(48)), terrain_->WaterLevel) << "the basin";
}

TEST_F(SampleZone, DrawsTileColoursAndWaterOverTheBasin) {
    AttachSampleWorld();
    if (HasFatalFailure()) return;
    const float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const kvVector3 down{0.0f, -1.0f, 0.0f};
    kvWorld_SetDirectionalLight(terrain_->World, &down, colour);

    // Flat ground of each patch, away from the hills, holes and the basin.
    const Rgb green = LookDownOn(WorldX(28), WorldZ(4));   // tile 0
    const Rgb red = LookDownOn(WorldX(36), WorldZ(4));     // tile 1
    const Rgb yellow = LookDownOn(WorldX(4), WorldZ(36));  // tile 2, the BMP
    const Rgb grey = LookDownOn(WorldX(60), WorldZ(36));   // tile 3
    const Rgb basin = LookDownOn(WorldX(48), WorldZ(48));  // tile 3 under the water
    SCOPED_TRACE(::testing::Message() << "green " << green << ", red " << red << ", yellow " << yellow << ", grey "
                                      << grey << ", basin " << basin);
    EXPECT_GT(green.g, green.r + 30);
    EXPECT_GT(green.g, green.b + 30);
    EXPECT_GT(red.r, red.g + 30);
    EXPECT_GT(red.r, red.b + 30);
    EXPECT_GT(yellow.r, yellow.b + 30);
    EXPECT_GT(yellow.g, yellow.b + 30);
    EXPECT_NEAR(grey.r, grey.g, 8);
    EXPECT_NEAR(grey.b, grey.g, 8);
    EXPECT_GT(grey.g, 40) << "lit ground";
    // The water's colour leans to blue over the grey tile and darkens it.
    EXPECT_GT(basin.b, basin.r + 8);
    EXPECT_LT(basin.r, grey.r);

    // The attached world is found where it was set.
    const kvVector3 inside{content_.Position.X + 100.0f, content_.Position.Y + 40.0f, content_.Position.Z + 100.0f};
    EXPECT_EQ(kvTerrain_FindWorldContentAt(terrain_, &inside), &content_);
}

// The zone closed as the world manager closes it, with the attached world still loaded:
// the world is on its own again and its model queries no longer go to the terrain.
TEST_F(SampleZone, ClosedItLeavesTheAttachedWorldOnItsOwn) {
    AttachSampleWorld();
    if (HasFatalFailure()) return;
    ASSERT_EQ(kvWorld_GetTerrain(attached_), terrain_);
    kvTerrain_Command(terrain_, 39, 0, nullptr);
    kvTerrain_Destroy(terrain_);
    terrain_ = nullptr;
    EXPECT_EQ(kvWorld_GetTerrain(attached_), nullptr);
    EXPECT_EQ(kvWorld_NeedsTerrain(attached_), 0);
    // A model that does not move leaves the box where it is: the world's own answer. One
    // asked of a terrain that does not know the model would write nothing.
    kvWorld_Model* model = kvWorld_GetNextModel(attached_, nullptr);
    ASSERT_NE(model, nullptr);
    const kvVector3 lo{-16, -16, -16}, hi{16, 16, 16}, at{10, 20, 30};
    kvVector3 out{-7, -7, -7};
    kvWorld_CheckModelMove(attached_, model, &model->Transform, &lo, &hi, &at, &out);
    EXPECT_FLOAT_EQ(out.X, 10.0f);
    EXPECT_FLOAT_EQ(out.Z, 30.0f);
}

// The world manager's own order: its attached worlds go first, then the terrain.
TEST_F(SampleZone, ClosedAfterTheAttachedWorldWentItReadsNothingOfIt) {
    AttachSampleWorld();
    if (HasFatalFailure()) return;
    manager_->RemoveWorld(attached_);
    attached_ = nullptr;
    content_ = kvTerrain_WorldContent{};
    kvTerrain_Command(terrain_, 39, 0, nullptr);
    kvTerrain_Destroy(terrain_);
    terrain_ = nullptr;
}

TEST_F(SampleZone, SavesToFilesThatLoadTheSame) {
    AttachSampleWorld();
    if (HasFatalFailure()) return;
    // The world manager's save: every tile loaded, the zone archive written afresh, then
    // the height archive with "map.dat" alone.
    kvTerrain_Command(terrain_, 40, 0, nullptr);
    {
        OpenZone saved("terrain\\saved.tfl", true);
        ASSERT_NE(saved.archive, nullptr);
        kvTerrain_Command(terrain_, 34, 0, saved.archive);
        kvTerrain_Command(terrain_, 38, 0, saved.archive);
        kvTerrain_Command(terrain_, 35, 0, saved.archive);
    }
    {
        OpenZone height("terrain\\savedHeight.dat", true);
        ASSERT_NE(height.archive, nullptr);
        kvTerrain_Command(terrain_, 35, 8, height.archive);
    }
    EXPECT_EQ(terrain_->QuadTree->ReadFromFile, 1) << "command 38 leaves the mark as it was";

    const std::map<std::string, std::string> files = terrainfiles::ReadArchive(Install() / "terrain/saved.tfl");
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"0000.jpg", "0001.jpg", "0002.jpg", "0003.jpg", "info.dat", "map.dat",
                                               "qtree.dat"}))
        << "the BMP tile is saved as a JPEG like the others";
    const std::map<std::string, std::string> original = terrainfiles::ReadArchive(Install() / "terrain/c_08.tfl");
    EXPECT_EQ(files.at("map.dat"), original.at("map.dat"));
    EXPECT_EQ(files.at("info.dat"), original.at("info.dat"));
    const std::map<std::string, std::string> heights = terrainfiles::ReadArchive(Install() / "terrain/savedHeight.dat");
    ASSERT_EQ(heights.size(), 1u);
    EXPECT_EQ(heights.at("map.dat"), original.at("map.dat"));

    kvTerrain* again = kvTerrain_Create(Engine(), nullptr, 1);
    ASSERT_NE(again, nullptr);
    {
        OpenZone reopened("terrain\\saved.tfl", false);
        ASSERT_NE(reopened.archive, nullptr);
        kvTerrain_Command(again, 39, 0, reopened.archive);
        kvTerrain_Command(again, 1, 0, reopened.archive);
        kvTerrain_Command(again, 3, 0, reopened.archive);
        EXPECT_EQ(again->Samples, terrain_->Samples);
        EXPECT_FLOAT_EQ(again->WaterLevel, terrain_->WaterLevel);
        ASSERT_NE(again->QuadTree, nullptr);
        EXPECT_EQ(again->QuadTree->ReadFromFile, 1);
        ExpectSameTree(*terrain_->QuadTree, *again->QuadTree);
        EXPECT_FLOAT_EQ(Height(again, WorldX(14), WorldZ(14)), Height(terrain_, WorldX(14), WorldZ(14)));
        // The saved tiles are the same colours, within what JPEG keeps.
        kvBitmap* tile = kvTerrain_GetTile(again, 2);
        ASSERT_NE(tile, nullptr);
        const std::vector<Rgb> pixels = testsupport::RgbPixels(tile);
        ASSERT_FALSE(pixels.empty());
        const Rgb saved = pixels[0];
        EXPECT_NEAR(saved.r, 0xc8, 6);
        EXPECT_NEAR(saved.g, 0xb4, 6);
        EXPECT_NEAR(saved.b, 0x28, 6);
        kvTerrain_Command(again, 39, 0, nullptr);
    }
    kvTerrain_Destroy(again);
}

}  // namespace samplezone_test
