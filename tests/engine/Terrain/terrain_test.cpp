// The terrain object: its life with its world, the command entry point and the tile slots.
#include "engine/Terrain/terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_file.h"
#include "engine/Bitmap/palette.h"
#include "engine/Engine/bitmaplist.h"
#include "engine/World/entity.h"
#include "engine/World/world.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/memoryfile.h"
#include "tests/support/testengine.h"

namespace {

using testsupport::TestEngine;

// A terrain on an empty world of its own, registered with a test engine.
class TerrainTest : public ::testing::Test {
protected:
    // A fatal assertion here skips the test body but not TearDown, so a failed create leaves
    // terrain_ null for TearDown to see.
    void SetUp() override {
        ASSERT_TRUE(engine_.ok());
        terrain_ = kvTerrain_Create(engine_.get(), nullptr, 1);
        ASSERT_NE(terrain_, nullptr);
    }
    void TearDown() override {
        // Null means that SetUp failed or that the test destroyed the terrain itself and cleared
        // the pointer.
        if (terrain_) kvTerrain_Destroy(terrain_);
    }

    // A width x height grid with every sample at value, cells of 64 units.
    void Grid(std::int32_t width, std::int32_t height, std::uint16_t value) {
        // The fields are written directly, so no quadtree is built; tests that need one attach it
        // by hand afterwards.
        terrain_->Width = width;
        terrain_->Height = height;
        terrain_->CellSizeX = terrain_->CellSizeZ = 64.0f;
        // Two rows more than the grid are allocated and stay zero, while the fill below stops at
        // width * height. A 64 x 40 grid gets 64 * 42 = 2688 samples, of which the first 2560 hold
        // value.
        terrain_->Samples.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height + 2), 0);
        std::fill(terrain_->Samples.begin(), terrain_->Samples.begin() + width * height, value);
    }
    // Rows lie one after the other, Width samples each. Neither index is checked, so both have to
    // lie inside the grid.
    std::uint16_t At(std::int32_t column, std::int32_t row) const {
        return terrain_->Samples[static_cast<std::size_t>(row * terrain_->Width + column)];
    }
    // The world point of a sample's cell centre.
    float X(std::int32_t column) const { return (static_cast<float>(column - terrain_->Width / 2) + 0.5f) * 64.0f; }
    // Works for indices off the grid too, which the tests use to aim just outside. With 40 rows
    // Z(39) is (39 - 20 + 0.5) * 64 = 1248, still inside the edge at 1280, and Z(40) is 1312, past
    // it.
    float Z(std::int32_t row) const { return (static_cast<float>(row - terrain_->Height / 2) + 0.5f) * 64.0f; }

    // For float data size is the length in bytes, 12 for a point and 4 for one setting; bitmaps
    // and files are sent with 0.
    std::int32_t Command(std::int32_t command, std::int32_t size, void* data) {
        return kvTerrain_Command(terrain_, command, size, data);
    }

    TestEngine engine_;
    kvTerrain* terrain_ = nullptr;
};

TEST_F(TerrainTest, CreationMarksTheWorldAndSetsTheDefaults) {
    // SetUp passed no world, so this one comes from the create call itself.
    kvWorld* world = terrain_->World;
    ASSERT_NE(world, nullptr);
    EXPECT_TRUE(kvWorld_UsesTerrain(world));
    EXPECT_EQ(kvWorld_GetTerrain(world), terrain_);
    EXPECT_EQ(kvWorld_NeedsTerrain(world), 0);
    EXPECT_EQ(terrain_->RefCount, 1);
    EXPECT_FLOAT_EQ(terrain_->WaterLevel, 200.0f);
    EXPECT_FLOAT_EQ(terrain_->Settings[0], 100.0f);
    EXPECT_FLOAT_EQ(terrain_->Settings[1], 0.0f);
    EXPECT_EQ(terrain_->QuadTree, nullptr);
    EXPECT_EQ(terrain_->Width, 0);
    // The sample installation is not mounted here: the terrain works without its models.
    for (kvActor* actor : terrain_->Actors) EXPECT_EQ(actor, nullptr);
    // The engine lists the world once.
    std::int32_t listed = 0;
    // Adding up the counts over all slots catches both a second slot for the same world and one
    // slot counted twice: each would give 2.
    for (const kvEngine_WorldSlot& slot : engine_->Worlds) listed += slot.World == world ? slot.RefCount : 0;
    EXPECT_EQ(listed, 1);
}

TEST(TerrainLife, TheLastOfTwoReferencesReleasesTheWorldReference) {
    TestEngine engine;
    ASSERT_TRUE(engine.ok());
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    // The starting count is read, not assumed, so the checks below measure just what the terrain
    // and the engine add.
    const std::int32_t before = world->RefCount;
    kvTerrain* terrain = kvTerrain_Create(engine.get(), world, 0);
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(world->RefCount, before + 2) << "one for the terrain, one for the engine";
    ASSERT_TRUE(kvTerrain_CreateRef(terrain));

    // Two references exist now, so this destroy takes one away and the terrain pointer stays
    // usable. The call returns 1 here and on the last release alike, so its result does not tell
    // which of the two happened.
    EXPECT_EQ(kvTerrain_Destroy(terrain), 1);
    EXPECT_EQ(world->RefCount, before + 2);
    EXPECT_EQ(kvWorld_GetTerrain(world), terrain);

    EXPECT_EQ(kvTerrain_Destroy(terrain), 1);
    EXPECT_EQ(world->RefCount, before);
    // The world outlives the terrain and no longer asks it.
    EXPECT_FALSE(kvWorld_UsesTerrain(world));
    EXPECT_EQ(kvWorld_GetTerrain(world), nullptr);
    for (const kvEngine_WorldSlot& slot : engine->Worlds) EXPECT_NE(slot.World, world);
    // Drops the reference from kvWorld_WorldCreate, which kept the world readable for the checks
    // above.
    kvWorld_Free(world);
}

// Each row sends a size that does not fit the command, a null pointer, or a number that does
// nothing. The command still returns 1, so a caller cannot learn from the result that its request
// was ignored.
TEST_F(TerrainTest, WrongSizesAndCommandlessNumbersChangeNothing) {
    Grid(64, 64, 400);
    // The point aims at a valid cell, and its height of 1000 would store 4000 instead of 400, so a
    // wrongly accepted write shows in the samples.
    float point[3] = {X(3), 1000.0f, Z(5)};
    float big[4] = {X(3), 1000.0f, Z(5), 0.0f};
    float setting = 7.0f;
    kvBitmap* tile = testsupport::Filled(4, 4, {10, 20, 30});
    ASSERT_NE(tile, nullptr);
    struct Case {
        std::int32_t command, size;
        void* data;
    };
    const Case cases[] = {
        {16, 8, point}, {16, 16, big}, {36, 8, point}, {36, 16, big}, {42, 8, point}, {42, 16, big},
        {4, 8, &setting}, {5, 2, &setting}, {6, 0, &setting}, {0, 4, tile}, {11, 8, tile},
        {7, 15, big}, {8, 47, big}, {9, 239, big}, {13, 12, point}, {17, 12, point}, {37, 12, point},
        {36, 12, nullptr}, {16, 12, nullptr}, {42, 12, nullptr}, {999, 0, nullptr},
    };
    // The copy takes in the two spare rows as well, so a changed value past the grid's end also
    // breaks the comparison.
    const std::vector<std::uint16_t> samples = terrain_->Samples;
    for (const Case& c : cases) {
        SCOPED_TRACE("command " + std::to_string(c.command) + " size " + std::to_string(c.size));
        EXPECT_EQ(Command(c.command, c.size, c.data), 1);
        EXPECT_EQ(terrain_->Samples, samples);
        EXPECT_FLOAT_EQ(point[1], 1000.0f);
        EXPECT_FLOAT_EQ(terrain_->Settings[0], 100.0f);
        EXPECT_FLOAT_EQ(terrain_->Settings[1], 0.0f);
        EXPECT_FLOAT_EQ(terrain_->Settings[2], 0.0f);
        EXPECT_EQ(terrain_->Tiles[0], nullptr);
        EXPECT_EQ(terrain_->Details[0], nullptr);
        EXPECT_EQ(terrain_->WaterLevel, 200.0f);
    }
    kvBitmap_Destroy(&tile);
}

// The command numbers do not follow the slot order: 4 goes to Settings[0], 6 to Settings[1] and 5
// to Settings[2].
TEST_F(TerrainTest, FloatSettingsGoToTheirSlotsAndTheNumberIsSixteenBits) {
    float first = 1.5f, second = 2.5f, third = 3.5f;
    Command(4, 4, &first);
    Command(6, 4, &second);
    // 5 + 0x10000 is 65541; its low sixteen bits are 5, so it acts as command 5.
    Command(5 + 0x10000, 4, &third);
    EXPECT_FLOAT_EQ(terrain_->Settings[0], 1.5f);
    EXPECT_FLOAT_EQ(terrain_->Settings[1], 2.5f);
    EXPECT_FLOAT_EQ(terrain_->Settings[2], 3.5f);
}

// Heights are stored in quarter units, cut to a whole number and held within 1 to 16384: 100.3 * 4
// = 401.2 gives 401, and 5000 * 4 = 20000 gives 16384. The lower limit is 1 because a sample of 0
// is a hole, so a height of 0 must not punch one.
TEST_F(TerrainTest, SetHeightClampsToTheStoredRange) {
    Grid(64, 64, 400);
    struct Case {
        float y;
        std::uint16_t sample;
    };
    // -8192.25 * 4 is -32769, which cut to sixteen bits would become 32767 and end at the top
    // limit, so the clamp has to come before the narrowing. -1e30 fits no integer type and NaN
    // fails every ordered comparison, yet both have to give 1.
    const Case cases[] = {
        {5000.0f, 16384}, {4096.0f, 16384}, {-3.0f, 1},   {0.1f, 1},       {0.0f, 1},
        {100.3f, 401},    {0.25f, 1},       {-8192.25f, 1}, {-1e30f, 1},   {std::numeric_limits<float>::quiet_NaN(), 1},
        {1.0f, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        float point[3] = {X(10), c.y, Z(20)};
        Command(36, 12, point);
        EXPECT_EQ(At(10, 20), c.sample);
    }
    // The neighbours keep their 400: one command changes one sample.
    EXPECT_EQ(At(11, 20), 400);
    EXPECT_EQ(At(10, 21), 400);
}

TEST_F(TerrainTest, SetHeightFindsTheCellFromTheGridCentre) {
    Grid(64, 32, 400);
    // Column 0 starts at -32 cells, the centre sample is column 32 at x = 0.
    struct Case {
        float x, z;
        std::int32_t column, row;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 32, 16}, {-0.5f, -0.5f, 31, 15}, {-2048.0f, -1024.0f, 0, 0}, {2047.0f, 1023.0f, 63, 31},
    };
    for (const Case& c : cases) {
        float point[3] = {c.x, 10.0f, c.z};
        Command(36, 12, point);
        // A height of 10 stores 40. Each case hits a cell of its own, so the 40 cannot be left
        // from an earlier one.
        EXPECT_EQ(At(c.column, c.row), 40) << c.x << ", " << c.z;
    }
    const std::vector<std::uint16_t> samples = terrain_->Samples;
    // Each value is tried as x and as z; the grid ends at 1024 along z, so all of them lie outside
    // there too. With x = -2048.5 the column is -1, and 16 * 64 - 1 = 1023 is still a valid index,
    // in the row before: checking the final index alone would let it through.
    for (const float x : {-2048.5f, 2048.0f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN()}) {
        float point[3] = {x, 10.0f, 0.0f};
        Command(36, 12, point);
        float across[3] = {0.0f, 10.0f, x};
        Command(36, 12, across);
        EXPECT_EQ(terrain_->Samples, samples) << x;
    }
}

// Width and height differ so that a row tested against 64 instead of 40 would let row 40 pass.
TEST_F(TerrainTest, HoleOnTheLastRowOfAWideGridIsAcceptedAndTheRowBelowIgnored) {
    Grid(64, 40, 400);
    float last[3] = {X(5), 0.0f, Z(39)};
    Command(42, 12, last);
    // A hole is a sample of 0, a value that setting a height does not store.
    EXPECT_EQ(At(5, 39), 0);
    const std::vector<std::uint16_t> samples = terrain_->Samples;
    float below[3] = {X(5), 0.0f, Z(40)};
    Command(42, 12, below);
    EXPECT_EQ(terrain_->Samples, samples) << "the two rows past the grid stay zero and untouched";
    // Column -1 of row 3 has the index 3 * 64 - 1 = 191, which is column 63 of row 2 and holds
    // 400; a wrapped write would turn it to 0.
    float left[3] = {X(-1), 0.0f, Z(3)};
    Command(42, 12, left);
    EXPECT_EQ(terrain_->Samples, samples);
}

// A tree of one patch per grid of up to 63 columns, its level-0 mesh two triangles over
// the patch's corner cells, with room for content in its one node.
struct OnePatchTree {
    // Makes just enough of a tree for the hole command to edit a mesh, without running the real
    // build. This object keeps no pointer: the tree is allocated with new, and from then on the
    // terrain's QuadTree is the handle to it.
    explicit OnePatchTree(kvTerrain* terrain) {
        auto* tree = new kvTerrain_QuadTree{};
        tree->Terrain = terrain;
        tree->NumPatches = 1;
        tree->PatchSide = 1;
        // Patches, PatchGPU and VegetationLists run in parallel, one entry per patch, so they are
        // sized together with NumPatches.
        tree->Patches.resize(1);
        tree->PatchGPU.resize(1);
        tree->NumNodes = 1;
        tree->Nodes.resize(1);
        // A negative first child marks a leaf; the entity walk test marks its four leaves with -1
        // to -4.
        tree->Nodes[0].Children[0] = -1;
        tree->VegetationLists.assign(1, nullptr);
        // A vertex packs its column in the low byte and its row in the high byte: 0x0120 is column
        // 32, row 1.
        kvTerrain_Patch& patch = tree->Patches[0];
        // (0,0) (1,0) (0,1) and (32,0) (32,1) (31,0)
        patch.Vertices[0] = {0x0000, 0x0001, 0x0100, 0x0020, 0x0120, 0x001F};
        // The two triangles share no vertex, so a hole at a corner of one leaves the other alone.
        patch.Indices[0] = {0, 1, 2, 3, 4, 5};
        patch.VertexCount[0] = 6;
        patch.IndexCount[0] = 6;
        terrain->QuadTree = tree;
    }
};

TEST_F(TerrainTest, HolesAtTheRightEdgeStayInsideTheTree) {
    // 40 columns make one patch per row: a hole in column 35 lies in no second patch.
    Grid(40, 40, 400);
    // A patch is 32 cells wide, so column 35 gives patch column 35 / 32 = 1, while PatchSide is 1:
    // used unchecked, it would index past the single patch.
    OnePatchTree tree(terrain_);
    float edge[3] = {X(35), 0.0f, Z(3)};
    Command(42, 12, edge);
    EXPECT_EQ(At(35, 3), 0);
    ASSERT_EQ(terrain_->QuadTree->Patches.size(), 1u);
    float far[3] = {X(39), 0.0f, Z(39)};
    Command(42, 12, far);
    EXPECT_EQ(At(39, 39), 0);
}

TEST_F(TerrainTest, AHoleDropsTheTrianglesOfItsVertex) {
    Grid(40, 40, 400);
    OnePatchTree tree(terrain_);
    kvTerrain_Patch& patch = terrain_->QuadTree->Patches[0];
    // Column 32 is where patch 0 ends and a next patch would begin. It has to be treated as the
    // last column of patch 0, although 32 / 32 gives 1.
    float corner[3] = {X(32), 0.0f, Z(1)};  // vertex (32, 1) of patch 0
    Command(42, 12, corner);
    // Vertex (32, 1) is index 4, so the triangle 3, 4, 5 goes and 0, 1, 2 stays. The assert comes
    // first because IndexCount tells how many entries of Indices still count.
    ASSERT_EQ(patch.IndexCount[0], 3);
    EXPECT_EQ(std::vector<std::uint16_t>(patch.Indices[0].begin(), patch.Indices[0].begin() + 3),
              (std::vector<std::uint16_t>{0, 1, 2}));
    EXPECT_EQ(patch.VertexCount[0], 6) << "the vertex list stays";
}

// Array 0 is the tiles, and slot -1 asks for the first empty one. With slot 5 taken, -1 still
// gives slot 0: the search starts at the front, not after the last entry.
TEST_F(TerrainTest, TexturesFillTheFirstEmptySlotAndReplaceWithRelease) {
    kvBitmap* a = testsupport::Filled(4, 4, {255, 0, 0});
    kvBitmap* b = testsupport::Filled(4, 4, {0, 255, 0});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(kvTerrain_AddTexture(terrain_, 0, 5, a), 1);
    EXPECT_EQ(kvTerrain_AddTexture(terrain_, 0, -1, b), 1);
    EXPECT_EQ(terrain_->Tiles[5], a);
    EXPECT_EQ(terrain_->Tiles[0], b);
    EXPECT_TRUE(BitmapList_Has(engine_->Bitmaps, a));
    EXPECT_EQ(a->DriverFlags, 2u);

    // Replacing slot 5 takes a out of the engine's list.
    EXPECT_EQ(kvTerrain_AddTexture(terrain_, 0, 5, b), 1);
    // a has left the list but is alive, as the test holds its own reference and passes it to the
    // refused calls below.
    EXPECT_FALSE(BitmapList_Has(engine_->Bitmaps, a));
    EXPECT_TRUE(BitmapList_Has(engine_->Bitmaps, b));
    // The same bitmap again in its own slot survives.
    EXPECT_EQ(kvTerrain_AddTexture(terrain_, 0, 5, b), 1);
    EXPECT_EQ(terrain_->Tiles[5], b);
    EXPECT_GT(b->RefCount, 0);

    // Refused with 0: an array number of 2, slot 256 in array 0, slot 6 in array 1, a negative
    // slot other than -1, and a null bitmap.
    EXPECT_EQ(kvTerrain_AddTexture(terrain_, 2, -1, a), 0);
    EXPECT_EQ(kvTerrain_AddTexture(terrain_, 0, 256, a), 0);
    EXPECT_EQ(kvTerrain_AddTexture(terrain_, 1, 6, a), 0);
    EXPECT_EQ(kvTerrain_AddTexture(terrain_, 0, -2, a), 0);
    EXPECT_EQ(kvTerrain_AddTexture(terrain_, 0, 1, nullptr), 0);
    kvBitmap_Destroy(&a);
    kvBitmap_Destroy(&b);
}

TEST_F(TerrainTest, FullSlotsTakeNothingMore) {
    kvBitmap* bitmap = testsupport::Filled(2, 2, {1, 2, 3});
    kvBitmap* extra = testsupport::Filled(2, 2, {4, 5, 6});
    ASSERT_TRUE(bitmap && extra);
    // Command 0 adds to the tiles and 11 to the details, each in an empty slot, with the bitmap
    // itself as data. The same bitmap may fill every slot.
    for (std::int32_t i = 0; i < kvTerrain_NumTiles; ++i) Command(0, 0, bitmap);
    for (std::int32_t i = 0; i < kvTerrain_NumDetails; ++i) Command(11, 0, bitmap);
    // Shows that the arrays are full; with a gap left, the extra bitmap would rightly be taken.
    for (kvBitmap* tile : terrain_->Tiles) ASSERT_EQ(tile, bitmap);
    for (kvBitmap* detail : terrain_->Details) ASSERT_EQ(detail, bitmap);
    Command(0, 0, extra);
    Command(11, 0, extra);
    for (kvBitmap* tile : terrain_->Tiles) EXPECT_EQ(tile, bitmap);
    for (kvBitmap* detail : terrain_->Details) EXPECT_EQ(detail, bitmap);
    // The refusal leaves no trace: extra is not entered in the engine's list either.
    EXPECT_FALSE(BitmapList_Has(engine_->Bitmaps, extra));
    kvBitmap_Destroy(&bitmap);
    kvBitmap_Destroy(&extra);
}

TEST_F(TerrainTest, ReadingInfoReleasesTheTilesItForgets) {
    // Taken before a tile exists, so live + 3 below counts the tiles alone.
    const std::int32_t live = kvBitmap_LiveCount();
    for (std::int32_t i = 0; i < 3; ++i) {
        kvBitmap* tile = testsupport::Filled(2, 2, {1, 2, 3});
        ASSERT_EQ(kvTerrain_AddTexture(terrain_, 0, -1, tile), 1);
        // After this the test holds nothing, so the tile can be freed only when both its slot and
        // the engine's list let go.
        kvBitmap_Destroy(&tile);
    }
    // A borrowed pointer for the list check; it dangles once the loop below has released the
    // tiles.
    kvBitmap* kept = terrain_->Tiles[1];
    EXPECT_TRUE(BitmapList_Has(engine_->Bitmaps, kept));
    EXPECT_EQ(kvBitmap_LiveCount(), live + 3);

    // Command 33 finds three tiles to release; command 1 then runs on slots that are already
    // empty.
    for (const std::int32_t command : {33, 1}) {
        SCOPED_TRACE(command);
        Command(command, 0, nullptr);
        for (kvBitmap* tile : terrain_->Tiles) EXPECT_EQ(tile, nullptr);
        EXPECT_EQ(kvBitmap_LiveCount(), live) << "the tiles are freed, not left in the engine's list";
    }
}

TEST_F(TerrainTest, DestroyingReleasesEveryTextureFromTheEngineList) {
    const std::int32_t live = kvBitmap_LiveCount();
    kvBitmap* tile = testsupport::Filled(2, 2, {1, 2, 3});
    kvBitmap* detail = testsupport::Filled(2, 2, {1, 2, 3});
    Command(0, 0, tile);
    Command(11, 0, detail);
    // The test lets go first; otherwise its own references would keep both bitmaps alive and the
    // count would end two too high.
    kvBitmap_Destroy(&tile);
    kvBitmap_Destroy(&detail);
    kvTerrain_Destroy(terrain_);
    // Cleared so that TearDown does not destroy the terrain a second time.
    terrain_ = nullptr;
    EXPECT_EQ(kvBitmap_LiveCount(), live);
    EXPECT_EQ(engine_->Bitmaps->Distinct, 0);
}

TEST(TerrainTiles, ATerrainWithoutGraphicsHasNoTiles) {
    kvTerrain* terrain = kvTerrain_Create(nullptr, nullptr, 0);
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(kvTerrain_GetTile(terrain, 0), nullptr);
    EXPECT_EQ(kvTerrain_LoadTile(terrain, 0), 0);
    // A bitmap still goes into its slot, and lives there without an engine list.
    kvBitmap* tile = testsupport::Filled(2, 2, {9, 9, 9});
    EXPECT_EQ(kvTerrain_AddTexture(terrain, 0, 3, tile), 1);
    // The slot holds a reference of its own, so the bitmap outlives this release and its width can
    // still be read.
    kvBitmap_Destroy(&tile);
    ASSERT_NE(terrain->Tiles[3], nullptr);
    EXPECT_EQ(kvBitmap_Width(terrain->Tiles[3]), 2);
    // The slot is filled, yet the look-up gives null, because there is no engine.
    EXPECT_EQ(kvTerrain_GetTile(terrain, 3), nullptr);
    kvTerrain_Destroy(terrain);
}

TEST_F(TerrainTest, ExportWritesHeightsAndHolesAsGreyBitmaps) {
    Grid(3, 2, 0);
    // Twelve samples: 3 * 2 for the grid and 3 * 2 for the two spare rows. The first is a hole,
    // and the last three of the grid test the top of the range.
    terrain_->Samples = {0, 64, 6400, 0x3FFF, 0x4000, 16384, 0, 0, 0, 0, 0, 0};
    auto* heights = new testfiles::VectorFile;
    auto* holes = new testfiles::VectorFile;
    kvVFile* files[2] = {kvVFile_FromStream(heights), kvVFile_FromStream(holes)};
    // The data is an array of two files, heights first and holes second. Both stay open until the
    // pictures are checked, because the loop reads the buffers through the raw stream pointers.
    Command(41, 0, files);
    std::vector<std::vector<std::uint8_t>> pictures;
    for (testfiles::VectorFile* written : {heights, holes}) {
        // VFileMemory points into this string, so the string has to outlive the open file.
        const std::string bytes(written->buffer.begin(), written->buffer.end());
        VFileMemory memory{bytes.data(), bytes.size()};
        kvVFile* in = kvVFile_OpenNewSystem(nullptr, VFileKind::Memory, "", &memory, VFileOpen::ReadOnly);
        kvBitmap* bitmap = kvBitmap_CreateFromFile(in, 0);
        kvVFile_Close(in);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(kvBitmap_Width(bitmap), 3);
        EXPECT_EQ(kvBitmap_Height(bitmap), 2);
        pictures.push_back(testsupport::Pixels8(bitmap));
        kvBitmap_Destroy(&bitmap);
    }
    // A height byte is the sample divided by 64, capped at 255: 6400 gives 100 and 16383 gives
    // 255, while 16384 / 64 = 256 would wrap to 0 in a byte without the cap. The holes picture has
    // 255 where the sample is 0, and 0 elsewhere.
    EXPECT_EQ(pictures[0], (std::vector<std::uint8_t>{0, 1, 100, 255, 255, 255}));
    EXPECT_EQ(pictures[1], (std::vector<std::uint8_t>{255, 0, 0, 0, 0, 0}));
    kvVFile_Close(files[0]);
    kvVFile_Close(files[1]);

    // Either output may be missing.
    auto* only = new testfiles::VectorFile;
    kvVFile* second[2] = {nullptr, kvVFile_FromStream(only)};
    Command(41, 0, second);
    EXPECT_FALSE(only->buffer.begin() == only->buffer.end());
    kvVFile_Close(second[1]);
}

TEST_F(TerrainTest, GreyGridTakesTheBytesOfAPalettizedBitmap) {
    kvBitmap* bitmap = kvBitmap_Create(5, 3, 1, kvPixelFormat_Pal8);
    // The test puts no colours into the palette: it expects the pixel indices themselves, not the
    // colours they select.
    kvBitmap_Palette* palette = kvBitmap_Palette_Create(kvPixelFormat_XRGB32, 256);
    ASSERT_TRUE(kvBitmap_SetPalette(bitmap, palette));
    kvBitmap_Palette_Destroy(&palette);
    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForWrite(bitmap, &lock, 0, 0));
    auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    // Rows are Stride bytes apart, which may be more than the five pixels. No two pixels have the
    // same value, so a shifted read shows: the last one is 250 - 20 - 4 = 226.
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 5; ++x) bits[y * lock->Info.Stride + x] = static_cast<std::uint8_t>(250 - 10 * y - x);
    kvBitmap_UnLock(lock);
    const std::string bytes = testfiles::Written([&](kvVFile* file) { return kvBitmap_WriteToFile(bitmap, file); });
    kvBitmap_Destroy(&bitmap);

    // Counted after the source bitmap is gone, so a bitmap left over from the command would raise
    // it.
    const std::int32_t live = kvBitmap_LiveCount();
    VFileMemory memory{bytes.data(), bytes.size()};
    kvVFile* file = kvVFile_OpenNewSystem(nullptr, VFileKind::Memory, "", &memory, VFileOpen::ReadOnly);
    Command(2, 0, file);
    kvVFile_Close(file);
    // A reference, not a copy, so the checks after the second command read the current grid.
    const kvTerrain_GreyGrid& grid = terrain_->GreyGrid;
    EXPECT_EQ(grid.Width, 5);
    EXPECT_EQ(grid.Height, 3);
    EXPECT_FLOAT_EQ(grid.CellSizeX, 30.0f);
    EXPECT_FLOAT_EQ(grid.CellSizeZ, 30.0f);
    ASSERT_EQ(grid.Samples.size(), 15u);
    EXPECT_EQ(grid.Samples[0], 250);
    EXPECT_EQ(grid.Samples[14], 226);
    EXPECT_EQ(kvBitmap_LiveCount(), live) << "the bitmap is released";
    EXPECT_EQ(terrain_->Width, 0) << "the height grid is another thing";

    // A file that holds no bitmap leaves the grey grid as it was.
    const std::string junk = "not a bitmap";
    VFileMemory bad{junk.data(), junk.size()};
    kvVFile* other = kvVFile_OpenNewSystem(nullptr, VFileKind::Memory, "", &bad, VFileOpen::ReadOnly);
    Command(2, 0, other);
    kvVFile_Close(other);
    EXPECT_EQ(grid.Width, 5);
    EXPECT_EQ(grid.Samples[14], 226);
}

// The entity block of a world: a typed class "WorldChange" with a name, then entities.
std::string EntityBlock(const std::vector<std::string>& names) {
    // The layout is a count of entities, then for each a count of pairs followed by its key and
    // value strings. Numbers are 32 bits, low byte first, written byte by byte so that the host's
    // byte order does not matter.
    std::string out;
    auto le32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    };
    // The length counts the closing zero: "own" is written as 4, then three letters and a zero
    // byte.
    auto text = [&](const std::string& s) {
        le32(static_cast<std::uint32_t>(s.size() + 1));
        out += s;
        out.push_back('\0');
    };
    // pairs is a flat list of keys and values in turn, so its length must be even: six strings are
    // three pairs.
    auto entity = [&](const std::vector<std::string>& pairs) {
        le32(static_cast<std::uint32_t>(pairs.size() / 2));
        for (const std::string& s : pairs) text(s);
    };
    // One more than the names, because the type definition counts as an entity too.
    le32(static_cast<std::uint32_t>(names.size() + 1));
    entity({"classname", "%typedef%", "%typename%", "WorldChange", "name", "string"});
    for (const std::string& name : names) entity({"classname", "WorldChange", "name", name});
    return out;
}

// Collects what Visit is given. Positions are kept as pointers so that the test can compare
// addresses, and the default stopAfter lies far above the few entities here.
struct Walk {
    std::vector<std::string> names;
    std::vector<const kvVector3*> positions;
    std::size_t stopAfter = 1000;
};

// Returning 0 ends the walk. The name is stored before the count is compared, so stopAfter = 2
// records two names.
std::int32_t Visit(kvEntity* entity, void* user, const kvVector3* position, const kvTransform*) {
    auto* walk = static_cast<Walk*>(user);
    const char* name = kvEntity_GetValue(entity, "name");
    walk->names.push_back(name ? name : "?");
    walk->positions.push_back(position);
    return walk->names.size() >= walk->stopAfter ? 0 : 1;
}

TEST_F(TerrainTest, EntityWalkGoesThroughTheWorldThenPlacedWorldsInTreeOrder) {
    const std::string own = EntityBlock({"own"});
    ASSERT_TRUE(kvWorld_EntityInit(terrain_->World, own.data(), own.size(), nullptr));

    // Root and four leaves; children are visited in the order 0, 2, 1, 3.
    auto* tree = new kvTerrain_QuadTree{};
    tree->NumPatches = 4;
    tree->PatchSide = 2;
    tree->Patches.resize(4);
    tree->PatchGPU.resize(4);
    tree->VegetationLists.assign(4, nullptr);
    tree->NumNodes = 5;
    tree->Nodes.resize(5);
    tree->Nodes[0].Children[0] = 1;
    tree->Nodes[0].Children[1] = 2;
    tree->Nodes[0].Children[2] = 3;
    tree->Nodes[0].Children[3] = 4;
    for (std::int32_t i = 1; i <= 4; ++i) tree->Nodes[static_cast<std::size_t>(i)].Children[0] = -i;
    terrain_->QuadTree = tree;

    // Listed by node number. Visiting children 0, 2, 1, 3 means nodes 1, 3, 2, 4, so "high-low"
    // comes before "low-high" in the expected names.
    const char* nodeNames[5] = {"root", "low-low", "low-high", "high-low", "high-high"};
    std::vector<kvWorld*> worlds;
    // Both vectors get their full size first: items point into contents and nodes into items, so
    // growing either would leave stale pointers.
    std::vector<kvTerrain_WorldContent> contents(5);
    std::vector<kvTerrain_ContentItem> items(5);
    for (std::size_t i = 0; i < 5; ++i) {
        kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
        ASSERT_NE(world, nullptr);
        const std::string block = EntityBlock({nodeNames[i]});
        ASSERT_TRUE(kvWorld_EntityInit(world, block.data(), block.size(), nullptr));
        worlds.push_back(world);
        contents[i].World = world;
        contents[i].Position = {static_cast<float>(i), 0.0f, 0.0f};
        items[i] = {kvTerrain_ContentWorld, &contents[i], nullptr, nullptr};
        tree->Nodes[i].Content = &items[i];
    }

    Walk walk;
    EXPECT_EQ(kvTerrain_ForEachEntity(terrain_, "WorldChange", &Visit, &walk), 1);
    EXPECT_EQ(walk.names, (std::vector<std::string>{"own", "root", "low-low", "high-low", "low-high", "high-high"}));
    ASSERT_EQ(walk.positions.size(), 6u);
    // The terrain's own world has no placement, so its entities come with a null position. Those
    // of a placed world come with the address inside its record; the fourth visit is node 3, hence
    // contents[3].
    EXPECT_EQ(walk.positions[0], nullptr);
    EXPECT_EQ(walk.positions[3], &contents[3].Position);

    Walk stopped;
    stopped.stopAfter = 2;
    // The class name is matched without regard to case.
    kvTerrain_ForEachEntity(terrain_, "worldchange", &Visit, &stopped);
    EXPECT_EQ(stopped.names, (std::vector<std::string>{"own", "root"}));

    Walk none;
    kvTerrain_ForEachEntity(terrain_, "Nothing", &Visit, &none);
    EXPECT_TRUE(none.names.empty());

    // The items live in this test's vectors, which are gone when TearDown destroys the terrain, so
    // the nodes have to let go of them here.
    for (kvTerrain_Node& node : tree->Nodes) node.Content = nullptr;
    for (kvWorld* world : worlds) kvWorld_Free(world);
}

}  // namespace
