// Vegetation: areas cut into pieces and listed per patch, grass clumps built into one
// buffer and drawn once a frame with alpha fading by distance, actors scattered per block
// the same way every frame, and grass reaching the frame on the real device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/Actor/actor.h"
#include "engine/Actor/pose.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Driver/d3d9mesh.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/ram.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/world.h"
#include "engine/World/worldrender.h"
#include "tests/support/driverscene.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/testactors.h"
#include "tests/support/testengine.h"

namespace terrainveg_test {

// --- A recording of the buffer and light words ---------------------------------------

struct Buffer {
    // Read from the buffer's description; FillBuffer relies on it to know how much to copy, since
    // the fill call carries no size.
    std::uint16_t Vertices = 0;
    std::vector<float> Filled;
    bool Destroyed = false;
};
// Indices keeps the caller's pointer, to tell which of a record's lists was used, and IndexCopy
// keeps the contents, for checks made after the list may have gone. Lights and Texture are the
// state in force at the moment of the draw.
struct Draw {
    void* Buffer;
    const std::uint16_t* Indices;
    std::vector<std::uint16_t> IndexCopy;
    std::int32_t Count;
    std::uint32_t Flags;
    D3D9_LightSetRecord Lights;
    DRV_THandle* Texture;
};
std::vector<std::unique_ptr<Buffer>> g_buffers;
std::vector<Draw> g_draws;
D3D9_LightSetRecord g_lights{};
DRV_THandle* g_texture = nullptr;
// Grass vertices are already in world space, so a drawn record needs an identity matrix set; this
// counts them.
int g_identityMatrices = 0;

// Reads just the first two bytes of the description as the vertex count. The Buffer lives in its
// own allocation, so its address stays good as a handle while the vector grows.
void* CreateBuffer(const void* description, std::int32_t) {
    auto b = std::make_unique<Buffer>();
    std::memcpy(&b->Vertices, description, sizeof b->Vertices);
    g_buffers.push_back(std::move(b));
    return g_buffers.back().get();
}
// Sets a mark and frees nothing: g_buffers keeps the contents, so a test can compare a destroyed
// buffer with the one built after it.
std::int32_t DestroyBuffer(void* buffer) {
    static_cast<Buffer*>(buffer)->Destroyed = true;
    return 1;
}
// Each vertex is 8 floats: position, normal and one pair of texture coordinates. A buffer of 8
// vertices, one clump, therefore copies 64 floats.
std::int32_t FillBuffer(void* buffer, const void* items, std::int32_t kind) {
    EXPECT_EQ(kind, 25);
    auto* b = static_cast<Buffer*>(buffer);
    const auto* f = static_cast<const float*>(items);
    b->Filled.assign(f, f + std::size_t(b->Vertices) * 8);
    return 1;
}
// Remembers the set for the draws that follow. An empty set clears the texture, so a draw cannot
// be credited with that of an earlier one.
std::int32_t SetLights(const void* lights) {
    g_lights = *static_cast<const D3D9_LightSetRecord*>(lights);
    g_texture = g_lights.EntryCount > 0 ? g_lights.Entries[0].Handle : nullptr;
    return 1;
}
std::int32_t SetMatrix(const float* m, std::int32_t which) {
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (which == 1 && std::equal(m, m + 16, identity)) ++g_identityMatrices;
    return 1;
}
// Copies the indices and the current lights now, because both can change before the test looks at
// them.
std::int32_t DrawBuffer(void* buffer, const std::uint16_t* indices, std::int32_t count, std::uint32_t flags) {
    g_draws.push_back({buffer, indices, std::vector<std::uint16_t>(indices, indices + count), count, flags, g_lights,
                       g_texture});
    return 1;
}

// --- A flat grid and its patches, made here so that no tree builder is needed ----------

constexpr float kCell = 64.0f;
// Samples are in quarter units, as in the real grid, so each vertex of the ground lies at height
// 100 unless a test says otherwise.
constexpr std::uint16_t kGround = 400;  // 100 units

// Patches laid out as the tree builder lays them: row-major in patches per row, the outer
// first and last columns and rows pulled in by one.
void MakePatches(kvTerrain* t, kvTerrain_QuadTree* tree) {
    // The side is rounded up to a power of two, as a quad tree needs: 64 / 32 = 2 stays 2, while
    // 96 / 32 = 3 becomes 4, leaving a last column and row of patches without samples.
    std::int32_t side = 1;
    while (side < t->Width / 32) side *= 2;
    tree->PatchSide = side;
    tree->NumPatches = side * side;
    tree->Patches.assign(std::size_t(tree->NumPatches), kvTerrain_Patch{});
    tree->PatchGPU.assign(std::size_t(tree->NumPatches), kvTerrain_PatchGPU{});
    tree->VegetationLists.assign(std::size_t(tree->NumPatches), nullptr);
    for (std::int32_t p = 0; p < tree->NumPatches; ++p) {
        kvTerrain_Patch& patch = tree->Patches[std::size_t(p)];
        const std::int32_t q = p % side, r = p / side;
        // Columns and rows count from the grid's centre. With 64 samples, patch 0 starts at -32
        // and patch 1 at 0.
        std::int32_t x0 = q * 32 - t->Width / 2, z0 = r * 32 - t->Height / 2;
        std::int32_t x1 = x0 + 32, z1 = z0 + 32;
        // Only edges that lie on the border of the grid move in. For 64 samples patch 0 runs from
        // -31 to 0 and patch 1 from 0 to 31, so inner borders still meet without a gap.
        if (x0 == -t->Width / 2) ++x0;
        if (z0 == -t->Height / 2) ++z0;
        if (x1 == t->Width / 2) --x1;
        if (z1 == t->Height / 2) --z1;
        patch.X0 = std::int16_t(x0);
        patch.Z0 = std::int16_t(z0);
        patch.X1 = std::int16_t(x1);
        patch.Z1 = std::int16_t(z1);
        patch.Tile = std::uint16_t(r * side + q);
    }
    // The low corner starts above the high one, so the box holds nothing yet and can only take its
    // extent from the areas added later.
    tree->VegetationBounds = {{1.0e6f, 1.0e6f, 1.0e6f}, {-1.0e6f, -1.0e6f, -1.0e6f}};
    tree->CellSizeX = tree->CellSizeZ = kCell;
    tree->Width = t->Width;
    tree->Height = t->Height;
    tree->Terrain = t;
    tree->Ready = 1;
}

// A terrain with a hand-made tree, which it owns. The engine, world, bitmaps and camera belong to
// the caller and have to outlive it, because destroying the vegetation still reaches the driver.
class Zone {
public:
    Zone(kvEngine* engine, kvWorld* world, std::int32_t width, std::int32_t height) {
        t_.Engine = engine;
        t_.World = world;
        t_.Graphics = 1;
        t_.CellSizeX = t_.CellSizeZ = kCell;
        t_.Width = width;
        t_.Height = height;
        t_.Samples.assign(std::size_t(width) * std::size_t(height + 2), 0);
        // Fills the rows of the grid only; the two extra rows stay at zero.
        std::fill(t_.Samples.begin(), t_.Samples.begin() + std::ptrdiff_t(width) * height, kGround);
        t_.WaterLevel = 0.0f;
        t_.RefCount = 1;
        t_.QuadTree = new kvTerrain_QuadTree{};
        MakePatches(&t_, t_.QuadTree);
    }
    // The vegetation goes before the tree that holds its records and lists. This gives back the
    // vertex buffers and drops the actors of actor areas.
    ~Zone() {
        kvTerrain_VegetationDestroy(&t_, t_.QuadTree);
        delete t_.QuadTree;
    }
    // A copy would hold the same tree pointer, and both would delete it.
    Zone(const Zone&) = delete;
    Zone& operator=(const Zone&) = delete;
    kvTerrain* get() { return &t_; }
    kvTerrain_QuadTree& tree() { return *t_.QuadTree; }
    // The patches whose lists hold the record.
    std::vector<std::int32_t> PatchesOf(std::int32_t record) {
        // Goes through the patches in rising order, so the result can be compared with a sorted
        // list. A record listed twice in one patch would appear twice and fail the comparison.
        std::vector<std::int32_t> out;
        for (std::size_t p = 0; p < tree().VegetationLists.size(); ++p)
            if (const kvTerrain_VegetationList* l = tree().VegetationLists[p])
                for (std::int32_t i = 0; i < l->Count; ++i)
                    if (l->Records[i] == record) out.push_back(std::int32_t(p));
        return out;
    }

private:
    kvTerrain t_{};
};

// The centre of the block whose first column and row (relative to the grid centre) are given.
kvVector3 BlockCentre(kvTerrain*, std::int32_t column, std::int32_t row) {
    // A block is four cells square, so its middle is two cells past its first column and row:
    // column -15 gives (-15 + 2) x 64 = -832.
    return {float(column + 2) * kCell, float(kGround) * 0.25f, float(row + 2) * kCell};
}

// Makes a camera at the eye that looks along forward, which need not have length one. The caller
// owns it and frees it with Ram_FreeAndNull.
kvCamera* LookingAlong(kvVector3 eye, kvVector3 forward) {
    const kvRect view{0, 799, 0, 599};
    kvCamera* camera = kvCamera_Create(1.6f, &view);
    // Columns (AX, BX, CX) and so on: right, up, back.
    const float fl = std::sqrt(forward.X * forward.X + forward.Y * forward.Y + forward.Z * forward.Z);
    const kvVector3 back{-forward.X / fl, -forward.Y / fl, -forward.Z / fl};
    kvVector3 right{back.Z, 0.0f, -back.X};  // world up x back
    const float rl = std::sqrt(right.X * right.X + right.Z * right.Z);
    // Looking straight up or down makes the cross product vanish, and dividing by its length would
    // give no direction at all, so the x axis stands in.
    if (rl < 1e-6f) right = {1, 0, 0};
    else right = {right.X / rl, 0.0f, right.Z / rl};
    // Back x right, which has length one because both of its inputs do and stand at right angles.
    // For forward (0, 0, 1), back is (0, 0, -1), right (-1, 0, 0) and up (0, 1, 0).
    const kvVector3 up{back.Y * right.Z - back.Z * right.Y, back.Z * right.X - back.X * right.Z,
                       back.X * right.Y - back.Y * right.X};
    // The values go in row by row, each row taking one component of all three axes, so the axes
    // end up as columns. Listing one axis after another would turn the view the wrong way.
    kvTransform t{right.X, up.X, back.X, right.Y, up.Y, back.Y, right.Z, up.Z, back.Z, eye};
    kvCamera_SetTransform(camera, &t);
    return camera;
}

class Vegetation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine_.ok());
        driver_.CreateVertexBuffer = CreateBuffer;
        driver_.DestroyVertexBuffer = DestroyBuffer;
        driver_.FillVertexBuffer = FillBuffer;
        driver_.DrawVertexBuffer = DrawBuffer;
        driver_.SetLights = SetLights;
        driver_.SetMatrix = SetMatrix;
        world_ = kvWorld_WorldCreate(nullptr, 0);
        ASSERT_NE(world_, nullptr);
        grass_ = kvBitmap_Create(8, 8, 1, kvPixelFormat_XRGB32);
        ASSERT_NE(grass_, nullptr);
        // The recorded buffers and draws are global and would otherwise carry over from the test
        // before.
        g_buffers.clear();
        g_draws.clear();
        g_identityMatrices = 0;
    }
    // The zone goes first: its records point at the grass bitmap and its terrain at the world, and
    // its buffers are returned through the driver.
    void TearDown() override {
        zone_.reset();
        if (camera_) Ram_FreeAndNull(&camera_);
        kvBitmap_Destroy(&grass_);
        kvWorld_Free(world_);
    }
    // emplace destroys the zone held before, so a test can call this for each of its cases.
    Zone& MakeZone(std::int32_t width = 64, std::int32_t height = 64) {
        zone_.emplace(engine_.get(), world_, width, height);
        return *zone_;
    }
    // Puts the point at the height the terrain itself reports, so zone_ must have been made.
    kvVector3 Ground(float x, float z) { return {x, kvTerrain_GetHeight(zone_->get(), x, z), z}; }
    // Runs only the vegetation pass. The patches it looks at come from VisibleVegetation, which
    // the terrain pass would fill and which the tests here set by hand. The camera stays in
    // camera_ until the next call or TearDown frees it.
    void Pass(kvVector3 eye, kvVector3 forward) {
        if (camera_) Ram_FreeAndNull(&camera_);
        camera_ = LookingAlong(eye, forward);
        kvTerrain_VegetationPass(zone_->get(), camera_);
    }

    testsupport::RecordingDriver driver_;
    testsupport::TestEngine engine_{&driver_};
    kvWorld* world_ = nullptr;
    kvBitmap* grass_ = nullptr;
    kvCamera* camera_ = nullptr;
    // Empty until MakeZone. Being declared last, it would also be destroyed first, ahead of the
    // engine and driver it uses.
    std::optional<Zone> zone_;
};

// The radius is 0.66 of the size given, and only a grass area with a radius above 500 is cut. A
// neighbouring lattice point gets a piece when it lies inside the radius: 500 is within 660, while
// the diagonal at 500 x 1.414 = 707 is not.
TEST_F(Vegetation, LargeGrassAreasBecomePiecesOnA500Lattice) {
    const struct {
        float size;
        bool grass;
        // The centre comes first and then the ring row by row in z. The order matters, since the
        // call returns the index of the first piece and the others follow it.
        std::vector<std::pair<float, float>> offsets;  // of each piece's centre, in order
        float radius;
    } cases[] = {
        // Radius 660: the centre and the four pieces at 500; the diagonals at 707 are too far.
        {1000.0f, true, {{0, 0}, {0, -500}, {-500, 0}, {500, 0}, {0, 500}}, 500.0f},
        {500.0f, true, {{0, 0}}, 330.0f},
        {757.0f, true, {{0, 0}}, 757.0f * 0.66f},  // 499.6: not above 500.1
        // Radius 1320: still one ring, now with its diagonals.
        {2000.0f,
         true,
         {{0, 0}, {-500, -500}, {0, -500}, {500, -500}, {-500, 0}, {500, 0}, {-500, 500}, {0, 500}, {500, 500}},
         500.0f},
        {1000.0f, false, {{0, 0}}, 660.0f},  // actor areas are never cut
    };
    TestActorDef def;
    kvActor* actor = TestActor_Create(def.Def());
    ASSERT_NE(actor, nullptr);
    kvActor_CreateRef(actor);  // the actor case's tree destroys one reference
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Zone& z = MakeZone(128, 128);
        // Away from the origin, so that a lattice tied to the world and not to the area's centre
        // would be found out.
        const kvVector3 centre = Ground(-200.0f, 300.0f);
        const std::int32_t first =
            kvTerrain_AddVegetation(z.get(), &centre, c.size, 40.0f, 10.0f, c.grass ? grass_ : nullptr,
                                    c.grass ? nullptr : actor, nullptr);
        EXPECT_EQ(first, 0);
        ASSERT_EQ(z.tree().Vegetation.size(), c.offsets.size());
        for (std::size_t i = 0; i < c.offsets.size(); ++i) {
            const kvTerrain_Vegetation& v = z.tree().Vegetation[i];
            EXPECT_FLOAT_EQ(v.Centre.X, centre.X + c.offsets[i].first) << i;
            EXPECT_FLOAT_EQ(v.Centre.Z, centre.Z + c.offsets[i].second) << i;
            EXPECT_FLOAT_EQ(v.Centre.Y, kvTerrain_GetHeight(z.get(), v.Centre.X, v.Centre.Z)) << i;
            EXPECT_NEAR(v.Radius, c.radius, 1e-3f) << i;
            EXPECT_FLOAT_EQ(v.RadiusSquared, v.Radius * v.Radius);
            EXPECT_FLOAT_EQ(v.Height, 40.0f);
            EXPECT_EQ(v.Bitmap, c.grass ? grass_ : nullptr);
            // No colour was passed, which has to mean full white and full alpha.
            for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(v.Colour[k], 255.0f);
        }
        // In the actor case this drops the tree's reference to the actor, and the one taken before
        // the loop keeps it alive until the end of the test.
        zone_.reset();
    }
    kvActor_Destroy(&actor);
}

TEST_F(Vegetation, GrassDensityBecomesClumpsAndColourIsKept) {
    Zone& z = MakeZone();
    const kvVector3 centre = Ground(0.0f, 0.0f);
    const float colour[3] = {10.0f, 200.0f, 30.0f};
    // Radius 100, density 0: (0 + 8) x 100 / 100 x 0.5 = 4 clumps.
    const std::int32_t r = kvTerrain_AddVegetation(z.get(), &centre, 100.0f / 0.66f, 20.0f, 0.0f, grass_, nullptr, colour);
    // Radius 100 is not above the cutting limit, so there is one record and its index is 0.
    ASSERT_EQ(r, 0);
    const kvTerrain_Vegetation& v = z.tree().Vegetation[0];
    EXPECT_NEAR(v.Density, 4.0f, 1e-4f);
    EXPECT_FLOAT_EQ(v.Colour[0], 10.0f);
    EXPECT_FLOAT_EQ(v.Colour[1], 200.0f);
    EXPECT_FLOAT_EQ(v.Colour[2], 30.0f);
    EXPECT_FLOAT_EQ(v.Colour[3], 255.0f);
    // The bitmap is keyed on 255 and gets four mips.
    EXPECT_EQ(grass_->Info.HasColorKey, 1);
    EXPECT_EQ(grass_->Info.ColorKey, 255u);
    EXPECT_EQ(grass_->DriverMipCount, 4);
}

// Size 500 gives a radius of 330, or 5.2 cells. In the first case x = 3000 is cell 46.9; counted
// from the grid's edge at -48 the area spans cells 89.7 to 100, which is patch columns 2 and 3. In
// z it stays in row 1, so with four patches a row it belongs to 1 x 4 + 2 = 6 and to 7.
TEST_F(Vegetation, PatchListsCountInPatchesPerRowAndStopAtTheLastPatch) {
    const struct {
        std::int32_t width;
        float x, z, size;
        std::vector<std::int32_t> patches;
    } cases[] = {
        // 96 wide: four patches a row in the tree, the last one past the grid's samples.
        {96, 3000.0f, 0.0f, 500.0f, {6, 7}},
        {96, 3500.0f, 0.0f, 500.0f, {7}},       // beyond the +x edge: only what exists
        {64, 2000.0f, 0.0f, 500.0f, {1, 3}},    // 64 wide: two a row
        {64, 0.0f, 0.0f, 500.0f, {0, 1, 2, 3}}, // straddles all four
        {64, -9000.0f, -9000.0f, 500.0f, {}},   // wholly outside the grid: listed nowhere
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        Zone& z = MakeZone(c.width, c.width);
        const kvVector3 centre{c.x, 100.0f, c.z};
        // The area outside the grid still gets a record and the index 0; it is just not entered in
        // a patch list, so the pass never comes across it.
        ASSERT_EQ(kvTerrain_AddVegetation(z.get(), &centre, c.size, 20.0f, 0.0f, grass_, nullptr, nullptr), 0);
        EXPECT_EQ(z.PatchesOf(0), c.patches);
        zone_.reset();
    }
}

// All 40 areas share one spot in patch 0, so a single list has to grow. The check of each entry
// shows that growing keeps the old ones and their order.
TEST_F(Vegetation, ListsGrowPastTheirFirstCapacity) {
    Zone& z = MakeZone();
    const kvVector3 centre = Ground(-1000.0f, -1000.0f);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(kvTerrain_AddVegetation(z.get(), &centre, 100.0f, 20.0f, 0.0f, grass_, nullptr, nullptr), i);
    const kvTerrain_VegetationList* l = z.tree().VegetationLists[0];
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->Count, 40);
    EXPECT_GE(l->Capacity, 40);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(l->Records[i], i);
}

TEST_F(Vegetation, NothingWithoutATreeOrCentre) {
    Zone& z = MakeZone();
    const kvVector3 centre{0, 0, 0};
    EXPECT_EQ(kvTerrain_AddVegetation(z.get(), nullptr, 100.0f, 20.0f, 0.0f, grass_, nullptr, nullptr), -1);
    // The tree is taken off for one call and then put back, because the zone's destructor needs
    // it.
    kvTerrain_QuadTree* tree = z.get()->QuadTree;
    z.get()->QuadTree = nullptr;
    EXPECT_EQ(kvTerrain_AddVegetation(z.get(), &centre, 100.0f, 20.0f, 0.0f, grass_, nullptr, nullptr), -1);
    z.get()->QuadTree = tree;
    EXPECT_EQ(kvTerrain_AddVegetation(nullptr, &centre, 100.0f, 20.0f, 0.0f, grass_, nullptr, nullptr), -1);
}

// Values that are not finite are refused with -1 before a record is made. A huge but finite size
// is accepted, and the number of pieces is limited by the grid and not by the size.
TEST_F(Vegetation, ValuesThatAreNotNumbersPlaceNothingAndHugeAreasStayBounded) {
    Zone& z = MakeZone();
    const float nan = std::nanf(""), inf = INFINITY;
    const kvVector3 good{0, 100, 0}, bad{nan, 100, 0};
    EXPECT_EQ(kvTerrain_AddVegetation(z.get(), &bad, 100.0f, 20.0f, 0.0f, grass_, nullptr, nullptr), -1);
    EXPECT_EQ(kvTerrain_AddVegetation(z.get(), &good, inf, 20.0f, 0.0f, grass_, nullptr, nullptr), -1);
    EXPECT_EQ(kvTerrain_AddVegetation(z.get(), &good, 100.0f, nan, 0.0f, grass_, nullptr, nullptr), -1);
    EXPECT_EQ(kvTerrain_AddVegetation(z.get(), &good, 100.0f, 20.0f, inf, grass_, nullptr, nullptr), -1);
    EXPECT_TRUE(z.tree().Vegetation.empty());
    // An area far larger than the zone: the lattice stops a little past the grid's 4096 units.
    ASSERT_EQ(kvTerrain_AddVegetation(z.get(), &good, 1.0e9f, 20.0f, 0.0f, grass_, nullptr, nullptr), 0);
    // 81 is 9 x 9 pieces, which reach 2000 units either way and about cover a grid of 64 x 64 =
    // 4096 units. 21 x 21 allows ten rings around the centre.
    EXPECT_GT(z.tree().Vegetation.size(), 81u);
    EXPECT_LE(z.tree().Vegetation.size(), 21u * 21u);
    // Its pieces' clumps stay within what 16-bit counts can hold.
    kvTerrain_Vegetation& v = z.tree().Vegetation[0];
    // Written into the record directly, so that the limit is tested where the buffer is built and
    // not where the area is added.
    v.Density = 1.0e7f;
    z.tree().VisibleVegetation = {0};
    camera_ = LookingAlong({v.Centre.X, v.Centre.Y, v.Centre.Z - 100.0f}, {0, 0, 1});
    kvTerrain_VegetationPass(z.get(), camera_);
    ASSERT_FALSE(g_buffers.empty());
    // A clump has 12 indices, and 65535 / 12 gives 5461 whole clumps: 65532 indices and 43688
    // vertices. One clump more would need 65544 indices, past what 16 bits can hold.
    EXPECT_EQ(g_buffers[0]->Vertices, 5461 * 8);
    EXPECT_EQ(v.IndexCount, 5461 * 12);
}

// One grass area on one block of patch 0, seen from straight along +z.
class GrassPass : public Vegetation {
protected:
    kvVector3 block_{};
    // Places an area at the centre of the block at column and row -15, which is x = z = -832 in
    // patch 0, and leaves that point in block_ for placing the camera. The radius is divided by
    // 0.66 because the call takes a size and multiplies by that factor. A zone made beforehand is
    // kept.
    std::int32_t AddOnBlock(float density = 200.0f, float radius = 10.0f, float height = 30.0f) {
        if (!zone_) MakeZone();
        block_ = BlockCentre(zone_->get(), -15, -15);
        return kvTerrain_AddVegetation(zone_->get(), &block_, radius / 0.66f, height, density, grass_, nullptr, nullptr);
    }
    // Does the part of the terrain pass that lists the patches near the camera. Without it the
    // vegetation pass has nothing to go through.
    void Show(std::vector<std::int32_t> patches = {0}) { zone_->tree().VisibleVegetation = std::move(patches); }
};

// The alpha is 255 up to 600 units and then falls in a straight line to 0 over the next 700. At
// 950 it is (1 - 350 / 700) x 255 = 127.5, and at 1299 about 0.36, which is still drawn.
TEST_F(GrassPass, AlphaFadesBetween600And1300) {
    const struct {
        float distance;
        bool drawn;
        float alpha;
    } cases[] = {{100.0f, true, 255.0f}, {600.0f, true, 255.0f}, {950.0f, true, 127.5f},
                 {1299.0f, true, (1.0f - 699.0f / 700.0f) * 255.0f}, {1301.0f, false, 0.0f}};
    ASSERT_EQ(AddOnBlock(), 0);
    Show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        g_draws.clear();
        // The eye is level with the block's centre and straight behind it, so the distance in the
        // table is the whole distance.
        Pass({block_.X, block_.Y, block_.Z - c.distance}, {0, 0, 1});
        ASSERT_EQ(g_draws.size(), c.drawn ? 1u : 0u);
        if (!c.drawn) continue;
        const Draw& d = g_draws[0];
        EXPECT_NEAR(d.Lights.A[3], c.alpha, 1e-3f);
        EXPECT_EQ(d.Flags, 9u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(d.Lights.A[i], 255.0f);
            // The world's light level 255, halved twice.
            EXPECT_FLOAT_EQ(d.Lights.B[i], float(world_->LightLevel) * 0.25f);
        }
        EXPECT_FLOAT_EQ(d.Lights.B[3], 255.0f);
        EXPECT_EQ(d.Lights.EntryCount, 1);
    }
    // Four of the five cases draw, and each draw needs the identity matrix set for it.
    EXPECT_GE(g_identityMatrices, 4);
    EXPECT_EQ(g_buffers.size(), 1u);  // built once, on the first draw
}

// Density 10 and radius 100 give (10 + 8) x 100 / 100 x 0.5 = 9 clumps: 72 vertices, 576 floats
// and 108 indices.
TEST_F(GrassPass, ClumpsAreCrossedQuadsOnTheGroundInsideTheArea) {
    ASSERT_EQ(AddOnBlock(10.0f, 100.0f, 30.0f), 0);
    Show();
    Pass({block_.X, block_.Y, block_.Z - 300.0f}, {0, 0, 1});
    ASSERT_EQ(g_buffers.size(), 1u);
    const kvTerrain_Vegetation& v = zone_->tree().Vegetation[0];
    const std::int32_t clumps = std::int32_t(v.Density);
    ASSERT_GT(clumps, 0);
    const Buffer& b = *g_buffers[0];
    ASSERT_EQ(b.Vertices, clumps * 8);
    ASSERT_EQ(b.Filled.size(), std::size_t(clumps) * 64);
    EXPECT_EQ(v.IndexCount, clumps * 12);
    // The corners go bottom, bottom, top, top. u runs to 2, so the texture is repeated twice
    // across a quad, and v is 1 at the ground.
    const float uv[4][2] = {{0, 1}, {2, 1}, {2, 0}, {0, 0}};
    for (std::int32_t k = 0; k < clumps; ++k) {
        // A clump takes 64 floats: two quads of four corners of eight floats. The second quad
        // therefore starts at q[32].
        const float* q = b.Filled.data() + std::size_t(k) * 64;
        // Both quads cross at the clump's point, which lies inside the area's square.
        const float cx = (q[0] + q[8]) * 0.5f, cz = (q[2] + q[10]) * 0.5f;
        EXPECT_NEAR((q[32] + q[40]) * 0.5f, cx, 1e-3f);
        EXPECT_NEAR((q[34] + q[42]) * 0.5f, cz, 1e-3f);
        EXPECT_GE(cx, v.Centre.X - v.Radius - 1e-3f);
        EXPECT_LE(cx, v.Centre.X + v.Radius);
        EXPECT_GE(cz, v.Centre.Z - v.Radius - 1e-3f);
        EXPECT_LE(cz, v.Centre.Z + v.Radius);
        for (int quad = 0; quad < 2; ++quad)
            for (int corner = 0; corner < 4; ++corner) {
                const float* p = q + (quad * 4 + corner) * 8;
                // The blades start 8 units below the ground, so no gap opens under a quad on a
                // slope. Here the bottoms are at 92 and the tops between 122 and 137.
                const float ground = kvTerrain_GetHeight(zone_->get(), p[0], p[2]) - 8.0f;
                if (corner < 2) {
                    EXPECT_FLOAT_EQ(p[1], ground);
                } else {
                    EXPECT_GE(p[1], ground + 30.0f);  // blade height plus a jitter of 0 ... 15
                    EXPECT_LE(p[1], ground + 45.0f);
                }
                // The normal points straight up whichever way the quad faces, so both quads of a
                // clump take the same light.
                EXPECT_FLOAT_EQ(p[3], 0.0f);
                EXPECT_FLOAT_EQ(p[4], 1.0f);
                EXPECT_FLOAT_EQ(p[5], 0.0f);
                EXPECT_FLOAT_EQ(p[6], uv[corner][0]);
                EXPECT_FLOAT_EQ(p[7], uv[corner][1]);
            }
        // Tops stand straight above the bottoms; half-widths 24 x (0.95 ... 1.85).
        for (int quad = 0; quad < 2; ++quad) {
            // Corner 2 stands above corner 1 and corner 3 above corner 0, so p[16] is compared
            // with p[8] and p[24] with p[0].
            const float* p = q + quad * 32;
            EXPECT_FLOAT_EQ(p[16], p[8]);
            EXPECT_FLOAT_EQ(p[24], p[0]);
            // Half the distance between the two bottom corners, measured on the ground: between
            // 22.8 and 44.4 units.
            const float w = std::hypot(p[8] - p[0], p[10] - p[2]) * 0.5f;
            EXPECT_GE(w, 24.0f * 0.95f - 1e-3f);
            EXPECT_LE(w, 24.0f * 1.85f + 1e-3f);
        }
    }
}

// Blended grass has to be drawn from far to near. The larger of the x and z parts of the view
// direction picks the axis and its sign the order: looking towards +x the far clumps have the
// large x, so list 1 runs downwards. The four lists are sorted once, and none is sorted for a
// frame.
TEST_F(GrassPass, TheForwardDirectionPicksAPresortedList) {
    ASSERT_EQ(AddOnBlock(40.0f, 100.0f), 0);
    Show();
    const struct {
        kvVector3 forward;
        int list;
        int axis;
        bool rising;
    } cases[] = {{{1, 0, 0.2f}, 1, 0, false}, {{-1, 0, 0.2f}, 0, 0, true},
                 {{0.2f, 0, 1}, 3, 2, false}, {{0.2f, 0, -1}, 2, 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        g_draws.clear();
        Pass({block_.X - c.forward.X * 200, block_.Y, block_.Z - c.forward.Z * 200}, c.forward);
        ASSERT_EQ(g_draws.size(), 1u);
        const kvTerrain_Vegetation& v = zone_->tree().Vegetation[0];
        // Compares addresses: the draw must use the record's own list and not a copy made for the
        // frame.
        EXPECT_EQ(g_draws[0].Indices, v.IndexLists[c.list].data());
        EXPECT_EQ(g_draws[0].Count, v.IndexCount);
        // Clump by clump along the axis, by the midpoint of each clump's first two vertices.
        const Buffer& b = *g_buffers[0];
        float previous = c.rising ? -1e9f : 1e9f;
        std::set<std::uint16_t> firsts;
        for (std::int32_t i = 0; i < g_draws[0].Count; i += 12) {
            // Each clump takes 12 indices in a row, and the first of them is the clump's first
            // vertex, which is enough to identify it.
            const std::uint16_t first = g_draws[0].IndexCopy[std::size_t(i)];
            firsts.insert(first);
            // Vertices first and first + 1 are the bottom corners of the first quad, and their
            // midpoint is the clump's own point on the axis.
            const float key = (b.Filled[first * 8u + c.axis] + b.Filled[(first + 1u) * 8u + c.axis]) * 0.5f;
            if (c.rising) EXPECT_GE(key, previous);
            else EXPECT_LE(key, previous);
            previous = key;
        }
        EXPECT_EQ(firsts.size(), std::size_t(v.IndexCount / 12));  // every clump once
    }
}

TEST_F(GrassPass, EachGrassRecordIsDrawnOncePerFrame) {
    MakeZone();
    // Two areas covering the whole patch, so that every block qualifies for both.
    const kvVector3 c = Ground(-1024.0f, -1024.0f);
    // One call makes several records: the radius of 1500 x 0.66 = 990 is above the cutting limit,
    // so the pieces overlap on the same blocks.
    ASSERT_EQ(kvTerrain_AddVegetation(zone_->get(), &c, 1500.0f, 20.0f, 1.0f, grass_, nullptr, nullptr), 0);
    const std::size_t records = zone_->tree().Vegetation.size();
    ASSERT_GE(records, 1u);
    Show({0});
    for (int frame = 0; frame < 3; ++frame) {
        g_draws.clear();
        Pass({c.X, c.Y + 50.0f, c.Z - 100.0f}, {0, 0, 1});
        std::set<void*> buffers;
        // Each record has a buffer of its own, so two draws with the same buffer would mean that
        // one record was drawn for two blocks. Blended twice, its grass would look denser than it
        // should.
        for (const Draw& d : g_draws) buffers.insert(d.Buffer);
        EXPECT_EQ(buffers.size(), g_draws.size()) << frame;  // no record twice
        EXPECT_GE(g_draws.size(), 2u);
    }
}

// With a radius of 0.5 there is no whole unit to scatter over, so the spread has to fall back to
// zero. The density is high so that clumps remain at all: (4000 + 8) x 0.5 / 100 x 0.5 = 10.
TEST_F(GrassPass, ARadiusBelowOnePutsTheClumpsAtTheCentre) {
    ASSERT_EQ(AddOnBlock(4000.0f, 0.5f), 0);
    Show();
    Pass({block_.X, block_.Y, block_.Z - 200.0f}, {0, 0, 1});
    ASSERT_EQ(g_buffers.size(), 1u);
    const Buffer& b = *g_buffers[0];
    const kvTerrain_Vegetation& v = zone_->tree().Vegetation[0];
    ASSERT_GT(b.Vertices, 0);
    for (std::size_t k = 0; k < b.Vertices / 8u; ++k) {
        const float* q = b.Filled.data() + k * 64;
        EXPECT_NEAR((q[0] + q[8]) * 0.5f, v.Centre.X, 1e-3f);
        EXPECT_NEAR((q[2] + q[10]) * 0.5f, v.Centre.Z, 1e-3f);
    }
    EXPECT_EQ(g_draws.size(), 1u);
}

// A blade height of 0 would give quads with no useful area. The record exists and its patch is
// listed, but neither a buffer nor a draw may come of it.
TEST_F(GrassPass, FlatOrHeightlessGrassAndEmptyAreasDrawNothing) {
    MakeZone();
    const kvVector3 c = BlockCentre(zone_->get(), -15, -15);
    kvTerrain_AddVegetation(zone_->get(), &c, 100.0f, 0.0f, 10.0f, grass_, nullptr, nullptr);  // no blade height
    Show();
    Pass({c.X, c.Y, c.Z - 200.0f}, {0, 0, 1});
    EXPECT_TRUE(g_draws.empty());
    EXPECT_TRUE(g_buffers.empty());
}

// The clumps' places are not stored outside the buffer, so they have to come out the same when it
// is built again; otherwise the grass would jump after each lost device. The fills are compared
// float for float.
TEST_F(GrassPass, ALostDeviceDropsTheBufferAndTheNextDrawBuildsTheSameClumps) {
    ASSERT_EQ(AddOnBlock(10.0f, 100.0f), 0);
    Show();
    Pass({block_.X, block_.Y, block_.Z - 300.0f}, {0, 0, 1});
    ASSERT_EQ(g_buffers.size(), 1u);
    // A copy, since the second pass adds to g_buffers.
    const std::vector<float> first = g_buffers[0]->Filled;
    kvTerrain_VegetationReleaseDriverData(zone_->get(), &zone_->tree());
    EXPECT_TRUE(g_buffers[0]->Destroyed);
    EXPECT_EQ(zone_->tree().Vegetation[0].VertexBuffer, nullptr);
    Pass({block_.X, block_.Y, block_.Z - 300.0f}, {0, 0, 1});
    ASSERT_EQ(g_buffers.size(), 2u);
    EXPECT_EQ(g_buffers[1]->Filled, first);
    EXPECT_FALSE(g_buffers[1]->Destroyed);
    zone_.reset();  // destroying the records lets go of the buffer
    EXPECT_TRUE(g_buffers[1]->Destroyed);
}

// Actor areas: one actor per area, each area on a block of its own, density 8.
class ActorPass : public Vegetation {
protected:
    // Three rows of eight blocks, all within patch 0, so one entry in VisibleVegetation covers
    // them.
    static constexpr int kAreas = 24;
    void SetUp() override {
        Vegetation::SetUp();
        MakeZone();
        for (int i = 0; i < kAreas; ++i) {
            // The area takes over the one reference made here. actors_ holds plain pointers, which
            // are good only while the zone lives.
            kvActor* a = TestActor_Create(def_.Def());
            ASSERT_NE(a, nullptr);
            ASSERT_NE(a->Pose, nullptr);
            actors_.push_back(a);
            // Blocks of patch 0, four cells apart.
            const kvVector3 c = BlockCentre(zone_->get(), -31 + 4 * (i % 8), -31 + 4 * (i / 8));
            // Actor areas are never cut, so record i belongs to actor i and to block i, which the
            // tests count on.
            ASSERT_EQ(kvTerrain_AddVegetation(zone_->get(), &c, 20.0f, 1.5f, 8.0f, nullptr, a, nullptr), i);
        }
        Show();
    }
    void TearDown() override {
        // Done here so that the actors go before the rest of the fixture; the reset in the base
        // class then finds nothing left to do.
        zone_.reset();  // destroys each area's actor
        Vegetation::TearDown();
    }
    void Show() { zone_->tree().VisibleVegetation = {0}; }
    // The root each actor was posed at, or nothing for an actor left out.
    std::vector<std::optional<kvVector3>> Frame() {
        // Each actor is first posed at a place no area can give. One still there after the pass
        // was not drawn, which is how the missing ones are told apart without a recording of actor
        // draws. The value -1e7 is exact in a float, so it can be compared with ==.
        const kvTransform sentinel{1, 0, 0, 0, 1, 0, 0, 0, 1, {-1e7f, -1e7f, -1e7f}};
        for (kvActor* a : actors_) kvActor_ClearPose(a, &sentinel);
        Pass({-1000.0f, 300.0f, -1900.0f}, {0, 0, 1});
        std::vector<std::optional<kvVector3>> out;
        for (kvActor* a : actors_) {
            const kvVector3 p = a->Pose->Root.MotionTranslation;
            out.push_back(p.X == -1e7f ? std::nullopt : std::optional<kvVector3>(p));
        }
        return out;
    }
    TestActorDef def_;
    std::vector<kvActor*> actors_;
};

// The scatter looks random but must depend on the block alone. If it also depended on the frame or
// on what was drawn before, plants would flicker or move while the camera stands still.
TEST_F(ActorPass, TheSameBlocksShowTheSameActorsEveryFrame) {
    const auto first = Frame();
    int drawn = 0;
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (!first[i]) continue;
        ++drawn;
        // Within the block's four cells and 24 units around them, on the ground.
        const kvVector3 block = BlockCentre(zone_->get(), -31 + 4 * int(i % 8), -31 + 4 * int(i / 8));
        // Two cells of 64 units and 24 more: at most 152 units from the block's centre on either
        // axis.
        EXPECT_GE(first[i]->X, block.X - 2 * kCell - 24.0f);
        EXPECT_LE(first[i]->X, block.X + 2 * kCell + 24.0f);
        EXPECT_GE(first[i]->Z, block.Z - 2 * kCell - 24.0f);
        EXPECT_LE(first[i]->Z, block.Z + 2 * kCell + 24.0f);
        EXPECT_FLOAT_EQ(first[i]->Y, float(kGround) * 0.25f);
    }
    // Density 8 against a draw of 0 ... 14: some blocks show their actor, others do not.
    EXPECT_GT(drawn, 0);
    EXPECT_LT(drawn, kAreas);
    for (int frame = 0; frame < 3; ++frame) {
        const auto again = Frame();
        for (std::size_t i = 0; i < first.size(); ++i) {
            // Both the choice of showing an actor and its place have to repeat, so an actor that
            // appears or vanishes fails before its position is looked at.
            ASSERT_EQ(again[i].has_value(), first[i].has_value()) << i;
            if (!first[i]) continue;
            EXPECT_FLOAT_EQ(again[i]->X, first[i]->X);
            EXPECT_FLOAT_EQ(again[i]->Z, first[i]->Z);
        }
    }
}

TEST_F(ActorPass, ActorsFadeOutBeyond1400) {
    const kvTransform sentinel{1, 0, 0, 0, 1, 0, 0, 0, 1, {-1e7f, -1e7f, -1e7f}};
    for (kvActor* a : actors_) kvActor_ClearPose(a, &sentinel);
    // The nearest row of blocks has its centre at z = -29 x 64 = -1856, so even that is more than
    // 7000 units from the eye.
    Pass({-1000.0f, 300.0f, -9000.0f}, {0, 0, 1});  // every block farther than 1400
    // Still at the sentinel, so the pass did not even pose the actor, let alone draw it.
    for (kvActor* a : actors_) EXPECT_EQ(a->Pose->Root.MotionTranslation.X, -1e7f);
}

// --- On the real device --------------------------------------------------------------

TEST(GrassOnDevice, AClumpShowsTheGrassColourWhereItStands) {
    testsupport::PlainColourDriver plain(800, 600);
    std::string error;
    DRV_Driver* driver = plain.Start(&error);
    ASSERT_NE(driver, nullptr) << error;
    {
        // This scope ends before plain.Stop, so the engine and all that was made through it are
        // gone while the driver is still running.
        testsupport::TestEngine engine(driver);
        ASSERT_TRUE(engine.ok());
        kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
        ASSERT_NE(world, nullptr);
        kvBitmap* grass = kvBitmap_Create(8, 8, 1, kvPixelFormat_XRGB32);
        ASSERT_NE(grass, nullptr);
        kvBitmap* lock = nullptr;
        // The pixels are written through the bitmap that the lock returns, using its own stride,
        // and the unlock has to come before the bitmap goes to the driver.
        ASSERT_TRUE(kvBitmap_LockForWrite(grass, &lock, 0, 0));
        auto* bits = static_cast<std::uint32_t*>(kvBitmap_GetBits(lock));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) bits[y * lock->Info.Stride + x] = 0x0010F020u;  // green
        ASSERT_TRUE(kvBitmap_UnLock(lock));
        {
            // A scope of its own, so the zone lets go of its records before the bitmap and the
            // world they point to are freed.
            Zone zone(engine.get(), world, 64, 64);
            const kvVector3 centre{128.0f, float(kGround) * 0.25f, 128.0f};
            // A radius of 60 and a density of 400 give (400 + 8) x 60 / 100 x 0.5 = 122 clumps,
            // close enough together to fill their part of the picture.
            ASSERT_EQ(kvTerrain_AddVegetation(zone.get(), &centre, 60.0f / 0.66f, 80.0f, 400.0f, grass, nullptr, nullptr), 0);
            // Adding the area sets the bitmap's colour key and its number of mips, so the bitmap
            // goes to the driver after that and not before.
            ASSERT_TRUE(kvBitmap_AttachToDriver(grass, driver, 0));
            // The area at (128, 128) lies at column and row 2 from the centre, in the high half of
            // both, which is patch 3 of the 2 x 2.
            zone.tree().VisibleVegetation = {3};
            // From the south, a little above the blades, looking at the area's middle.
            kvCamera* camera = LookingAlong({128.0f, 160.0f, 128.0f + 400.0f}, {0.0f, -0.05f, -1.0f});
            ASSERT_NE(camera, nullptr);
            const std::uint32_t clear = 0x00202020;
            driver->SetFog(1, clear, 1.0e5f, 2.0e5f);  // the scene clears to this colour; no fog
            ASSERT_TRUE(driver->BeginScene(0, 0, 0));
            World_SetDriverCamera(driver, camera, 0);
            kvTerrain_VegetationPass(zone.get(), camera);
            ASSERT_EQ(driver->EndScene(), 1);
            const std::vector<std::uint32_t> pixels = testsupport::ReadFramePixels(0, 0, 800, 600);
            ASSERT_EQ(pixels.size(), 800u * 600u);
            // The clumps stand in the lower middle of the frame, below the camera's height and
            // within the area's width; the upper part keeps the clear colour.
            int inside = 0, outside = 0;
            for (int y = 0; y < 600; ++y)
                for (int x = 0; x < 800; ++x) {
                    const std::uint32_t p = pixels[std::size_t(y) * 800 + std::size_t(x)];
                    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
                    // Judged by how green a pixel is and not by an exact colour, because light and
                    // blending change the brightness. The clear colour has 32 in all three
                    // channels and fails the test.
                    if (!(g > 60 && g > 2 * r && g > 2 * b)) continue;
                    if (x >= 150 && x < 650 && y >= 150) ++inside;
                    else ++outside;
                }
            EXPECT_GT(inside, 5000) << "grass pixels";
            // Not one green pixel may lie outside the expected region, so clumps that are
            // misplaced or far too tall fail here even when the count inside is high enough.
            EXPECT_EQ(outside, 0);
            // The sixth pixel of the top row, far above the grass, must hold the clear colour
            // exactly.
            const std::uint32_t corner = pixels[5];
            EXPECT_EQ(corner & 0xFFFFFFu, clear) << std::hex << corner;
            // LookingAlong hands over the camera, and outside the fixture no TearDown frees it.
            Ram_FreeAndNull(&camera);
        }
        kvBitmap_Destroy(&grass);
        kvWorld_Free(world);
    }
    plain.Stop();
}

}  // namespace terrainveg_test
