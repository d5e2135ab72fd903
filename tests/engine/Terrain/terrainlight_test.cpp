// The light tool: its console lines, the rays that only the zone's other models block, the
// smoothing of the mark at the mask's edges, and the tiles darkened in memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/collision.h"
#include "engine/World/kbsp.h"
#include "engine/World/world.h"
#include "platform/testing.h"
#include "tests/engine/World/kbspworld.h"
#include "tests/support/animfiles.h"

namespace terrainlight_test {

constexpr float kCell = 64.0f;
constexpr std::uint16_t kGround = 400;

// A world whose static model is open space and whose model 1 is a slab between two planes
// of constant z, standing across the whole zone: it blocks every sun ray that crosses it.
std::string SlabWorld(float zLow, float zHigh) {
    kbsp_fixture::Parts p = kbsp_fixture::SmallWorld();
    p.planes = {{{1, 0, 0}, 90000.0f, 0}, {{0, 0, 1}, zLow, 2}, {{0, 0, 1}, zHigh, 2}};
    const kvVector3 lo{-20000, -20000, zLow}, hi{20000, 20000, zHigh};
    auto node = [](std::int32_t front, std::int32_t back, std::int32_t plane, kvVector3 a, kvVector3 b) {
        GFX_Node n{};
        n.Children[0] = front;
        n.Children[1] = back;
        n.PlaneNum = plane;
        n.FirstFace = 0;
        n.NumFaces = 0;
        n.Mins = a;
        n.Maxs = b;
        return n;
    };
    // Node 0: the static model, open on both sides of a plane far away. Nodes 1 and 2: the
    // slab, solid between its planes.
    p.nodes = {node(-1, -1, 0, {-20000, -20000, -20000}, {20000, 20000, 20000}), node(2, -1, 1, lo, hi),
               node(-1, -2, 2, lo, hi)};
    GFX_Leaf open{}, solid{};
    open.Cluster = solid.Cluster = -1;
    solid.Contents = 1;
    p.leafs = {open, solid};
    p.leafSides.clear();
    p.models.resize(2);
    p.models[0].RootNode = 0;
    p.models[0].FirstLeaf = 0;
    p.models[0].NumLeafs = 1;
    p.models[0].Mins = {-20000, -20000, -20000};
    p.models[0].Maxs = {20000, 20000, 20000};
    p.models[1] = p.models[0];
    p.models[1].RootNode = 1;
    p.models[1].FirstLeaf = 1;
    p.models[1].NumLeafs = 1;
    p.models[1].Origin = {0, 0, (zLow + zHigh) * 0.5f};
    p.models[1].Mins = lo;
    p.models[1].Maxs = hi;
    p.faces.clear();
    p.leafFaces.clear();
    p.patches.clear();
    p.motions.clear();
    p.entData.clear();
    return kbsp_fixture::Build(p);
}

// A flat zone of one patch with one tile, run through the tool with the console and the
// message box captured.
class LightTool : public ::testing::Test {
protected:
    void TearDown() override {
        platform::testing::SetMessageBoxHandler({});
        if (tile_) kvBitmap_Destroy(&tile_);
        delete t_.QuadTree;
        if (world_) kvWorld_Free(world_);
    }
    void Make(std::int32_t size, const std::string* bsp = nullptr) {
        if (bsp) {
            animfiles::Reader file(*bsp);
            world_ = kvWorld_WorldCreate(file.get(), 0);
            ASSERT_NE(world_, nullptr);
            ASSERT_EQ(World_ModelInit(world_), 1);
        } else {
            world_ = kvWorld_WorldCreate(nullptr, 0);
            ASSERT_NE(world_, nullptr);
        }
        t_.World = world_;
        t_.Graphics = 1;
        t_.CellSizeX = t_.CellSizeZ = kCell;
        t_.Width = t_.Height = size;
        t_.Samples.assign(std::size_t(size) * std::size_t(size + 2), 0);
        std::fill(t_.Samples.begin(), t_.Samples.begin() + std::ptrdiff_t(size) * size, kGround);
        t_.RefCount = 1;
        t_.QuadTree = new kvTerrain_QuadTree{};
        kvTerrain_Patch patch{};
        // One patch laid out as the tree builder does: the grid's outer columns pulled in by one.
        patch.X0 = std::int16_t(-size / 2 + 1);
        patch.Z0 = std::int16_t(-size / 2 + 1);
        patch.X1 = std::int16_t(-size / 2 + 32 == size / 2 ? size / 2 - 1 : -size / 2 + 32);
        patch.Z1 = patch.X1;
        t_.QuadTree->Patches = {patch};
        t_.QuadTree->NumPatches = 1;
        t_.QuadTree->PatchSide = 1;
        tile_ = kvBitmap_Create(kTile, kTile, 1, kvPixelFormat_BGR24);
        ASSERT_NE(tile_, nullptr);
        kvBitmap* lock = nullptr;
        ASSERT_TRUE(kvBitmap_LockForWrite(tile_, &lock, 0, 0));
        auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile; ++x)
                for (int k = 0; k < 3; ++k) bits[(std::size_t(y) * lock->Info.Stride + x) * 3 + k] = Texel(x, y, k);
        ASSERT_TRUE(kvBitmap_UnLock(lock));
        t_.Tiles[0] = tile_;
    }
    static std::uint8_t Texel(int x, int y, int k) { return std::uint8_t(40 + 6 * x + 3 * y + 50 * k); }
    // Runs the tool; the bytes it wrote to standard output.
    std::string Run() {
        platform::testing::SetMessageBoxHandler([this](const std::string& text, const std::string& caption, unsigned) {
            box_.push_back(caption + "|" + text);
            return 1;
        });
        testing::internal::CaptureStdout();
        EXPECT_EQ(kvTerrain_PrecomputeLight(&t_), 1);
        return testing::internal::GetCapturedStdout();
    }
    std::uint8_t Pixel(int x, int y, int k) {
        kvBitmap* lock = nullptr;
        EXPECT_TRUE(kvBitmap_LockForRead(tile_, &lock, 0, 0, kvPixelFormat_BGR24, 0, 0));
        const auto* bits = static_cast<const std::uint8_t*>(kvBitmap_GetBits(lock));
        const std::uint8_t v = bits[(std::size_t(y) * lock->Info.Stride + x) * 3 + k];
        kvBitmap_UnLock(lock);
        return v;
    }

    static constexpr int kTile = 32;
    kvTerrain t_{};
    kvWorld* world_ = nullptr;
    kvBitmap* tile_ = nullptr;
    std::vector<std::string> box_;
};

TEST_F(LightTool, EveryRowWritesAProgressLineAndEveryTwentiethTheCtrlCNote) {
    Make(8);  // 32 mask rows
    const std::string out = Run();
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
        lines.push_back(out.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 32u);
    const std::string note = " (STRG+C fuer Abbruch; Vorsicht, beendet das Werkzeug)";
    EXPECT_EQ(lines[0], "Line 0 of 32 (0%)" + note);
    EXPECT_EQ(lines[1], "Line 1 of 32 (3%)");
    EXPECT_EQ(lines[19], "Line 19 of 32 (59%)");
    EXPECT_EQ(lines[20], "Line 20 of 32 (62%)" + note);
    EXPECT_EQ(lines[31], "Line 31 of 32 (96%)");
}

TEST_F(LightTool, WithNothingShadowedTilesKeep255Of256AndTheBoxCountsTheRays) {
    for (const int size : {32, 8}) {  // 8: the patch reaches past the mask, which holds its edge
        SCOPED_TRACE(size);
        box_.clear();
        Make(size);
        Run();
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile; ++x)
                for (int k = 0; k < 3; ++k) ASSERT_EQ(Pixel(x, y, k), Texel(x, y, k) * 255 >> 8) << x << "," << y;
        const int rays = 16 * size * size;
        ASSERT_EQ(box_.size(), 1u);
        EXPECT_EQ(box_[0], "Info|Light #1 : 0 (0 valid) out of " + std::to_string(rays) + "\nLight #2 : 0 out of " +
                               std::to_string(rays));
        TearDown();
        t_ = kvTerrain{};
        tile_ = nullptr;
        world_ = nullptr;
    }
}

TEST_F(LightTool, AWallShadowsTheGroundBehindItFromTheSun) {
    // The sun lies towards +z and up: rays climb 0.9 for every 0.5 in z and end 500 further
    // in z. A slab at z 100 ... 120 shadows the ground from z -400 up to itself.
    const std::string bsp = SlabWorld(100.0f, 120.0f);
    Make(32, &bsp);
    Run();
    // Tile row i reads mask row 4 + 3.75 i, at z = 16 x that - 1024.
    auto z = [](int row) { return 16.0f * (4.0f + 3.75f * float(row)) - 1024.0f; };
    for (int y = 0; y < kTile; ++y) {
        SCOPED_TRACE(z(y));
        for (int x : {0, 7, 16, 31})
            for (int k = 0; k < 3; ++k) {
                const int before = Texel(x, y, k), got = Pixel(x, y, k);
                if (z(y) < -480.0f || z(y) > 200.0f) {
                    EXPECT_EQ(got, before * 255 >> 8);  // lit, well away from the band
                } else if (z(y) > -300.0f && z(y) < 30.0f) {
                    EXPECT_NEAR(got, before * 127 >> 8, 1);  // shadowed, 128 all around
                }
            }
    }
    ASSERT_EQ(box_.size(), 1u);
    int contents = -1, shadows = -1, rays = -1, zero = -1, again = -1;
    ASSERT_EQ(std::sscanf(box_[0].c_str(), "Info|Light #1 : %d (%d valid) out of %d\nLight #2 : %d out of %d", &contents,
                          &shadows, &rays, &zero, &again),
              5);
    EXPECT_EQ(rays, 128 * 128);
    EXPECT_EQ(again, rays);
    EXPECT_EQ(zero, 0);
    // Rows from z -384 to 112 (32 of them), all 128 columns.
    EXPECT_GE(shadows, 31 * 128);
    EXPECT_LE(shadows, 33 * 128);
    EXPECT_EQ(contents, shadows);
}

TEST_F(LightTool, PointsBeyond14000AreNeitherCastNorShadowed) {
    const std::string bsp = SlabWorld(100.0f, 120.0f);
    Make(32, &bsp);
    t_.CellSizeX = t_.CellSizeZ = 1000.0f;  // quarter cells of 250: x and z run from -16000 to 15750
    Run();
    ASSERT_EQ(box_.size(), 1u);
    int contents = -1, shadows = -1, rays = -1;
    ASSERT_EQ(std::sscanf(box_[0].c_str(), "Info|Light #1 : %d (%d valid) out of %d", &contents, &shadows, &rays), 3);
    EXPECT_EQ(rays, 113 * 113);  // columns and rows 8 ... 120
    // The ground at z -250 and 0 lies under the slab's shadow, 113 points a row.
    EXPECT_EQ(shadows, 2 * 113);
    EXPECT_EQ(contents, shadows);
}

TEST_F(LightTool, TheZonesMainGeometryCastsNoShadow) {
    // The same slab as the static model: its hits do not count.
    const std::string bsp = SlabWorld(100.0f, 120.0f);
    Make(32, &bsp);
    world_->BSP->Models[0] = world_->BSP->Models[1];  // model 0 now holds the slab
    world_->BSP->Data.NumGFXModels = 1;
    Run();
    ASSERT_EQ(box_.size(), 1u);
    EXPECT_EQ(box_[0].substr(0, 28), "Info|Light #1 : 0 (0 valid) ");
    for (int k = 0; k < 3; ++k) EXPECT_EQ(Pixel(16, 14, k), Texel(16, 14, k) * 255 >> 8);
}

TEST(LightMaskSmoothing, BlendsEachByteWithFourNeighboursClampedToTheMask) {
    // 4 x 4; only the last column is set. Unclamped, column 0 of a row would read the
    // previous row's last byte, and rows 0 and 1 would read before the mask.
    const std::vector<std::uint8_t> in = {0, 0, 0, 200, 0, 0, 0, 200, 0, 0, 0, 200, 0, 0, 0, 200};
    std::vector<std::uint8_t> out(16, 77);
    kvTerrain_SmoothLightMask(in.data(), out.data(), 4, 4);
    // Column 0 sees only zeros; column 2 has 200 to its right and two rows up-right:
    // (400 / 4 + 0) / 2 = 50; column 3: (200 + 0 + 0 + 200) / 4 = 100, (100 + 200) / 2 = 150.
    const std::vector<std::uint8_t> want = {0, 0, 50, 150, 0, 0, 50, 150, 0, 0, 50, 150, 0, 0, 50, 150};
    EXPECT_EQ(out, want);

    // A uniform mask stays uniform up to every edge and corner.
    std::vector<std::uint8_t> flat(5 * 7, 128), smooth(5 * 7, 0);
    kvTerrain_SmoothLightMask(flat.data(), smooth.data(), 5, 7);
    EXPECT_EQ(smooth, flat);

    // A single byte: its own neighbours.
    const std::uint8_t one = 128;
    std::uint8_t result = 0;
    kvTerrain_SmoothLightMask(&one, &result, 1, 1);
    EXPECT_EQ(result, 128);
    kvTerrain_SmoothLightMask(nullptr, &result, 1, 1);  // nothing to read: nothing written
    EXPECT_EQ(result, 128);
}

}  // namespace terrainlight_test
