// The terrain pass: patches culled against the frustum and drawn back to front as one
// skinned mesh each with their tile and detail texture, uploaded once and again after a
// lost device; water over the low patches; a damaged tree that neither crashes nor draws;
// and on the real device (headless) a zone seen from above showing its tiles and its water.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Driver/d3d9mesh.h"
#include "engine/Driver/d3d9skinned.h"
#include "engine/Driver/drv_driver.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/ram.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/worldrender.h"
#include "tests/support/driverscene.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/testengine.h"

namespace terrainrender_test {

using SampleFn = std::function<std::uint16_t(std::int32_t column, std::int32_t row)>;

// What the recording words saw.
struct Mesh {
    // Numbered from 1 in order of creation, so Id - 1 indexes g.Meshes, even for a mesh that has
    // since been destroyed.
    int Id;
    // The -1 values mean that Alloc never succeeded for this mesh; a failing Alloc returns before
    // it writes them.
    std::int32_t AllocVertices = -1, AllocIndices = -1, Bones = -1, Parts = -1;
    std::vector<SHADER_SkinnedMeshVertex> Vertices;
    std::vector<std::uint16_t> Indices;
    int Uploads = 0;
};
// One call of the render word, with the part and the draw record copied at that moment, because
// the pass may reuse or change its own afterwards. Event is the index of the matching "Render"
// entry in Log::Events, so a test can look at what came just before and after it.
struct Draw {
    int Mesh;
    SkinnedMeshPart Part;
    SkinnedMeshDraw Record;
    std::size_t Event;
};
// Meshes owns every mesh until the next test, while Live holds just those not yet destroyed. Tests
// can therefore count uploads on a mesh the pass has already dropped, and TearDown can check that
// nothing stays live.
struct Log {
    std::vector<std::unique_ptr<Mesh>> Meshes;  // every mesh made, live or not
    std::map<void*, Mesh*> Live;
    std::map<void*, SkinnedMeshPart> Parts;
    std::vector<Draw> Draws;
    std::vector<D3D9_WaterRecord> Water;
    std::vector<std::string> Events;
    int Destroyed = 0;
    bool FailCreate = false, FailAlloc = false;
};
// The driver words are plain function pointers with no place for a context, so what they record
// has to be global. SetUp replaces it with an empty log before each test.
Log g;

// The handle is the address of the Mesh itself. Each Mesh sits in its own allocation, so growing
// the vector does not move it. A failing call is still logged as "Create" but adds no mesh.
void* Create(std::uint32_t) {
    g.Events.push_back("Create");
    if (g.FailCreate) return nullptr;
    g.Meshes.push_back(std::make_unique<Mesh>());
    Mesh* m = g.Meshes.back().get();
    m->Id = int(g.Meshes.size());
    g.Live[m] = m;
    return m;
}
// Only the Live entry goes; the Mesh stays allocated in g.Meshes. Its address can't be given to a
// later mesh, so a second destroy of the same handle is caught by the count.
void Destroy(void* mesh) {
    g.Events.push_back("Destroy");
    EXPECT_EQ(g.Live.count(mesh), 1u) << "a mesh destroyed twice or never made";
    g.Live.erase(mesh);
    ++g.Destroyed;
}
// FailAlloc returns 0 before the mesh is looked up, which plays a driver that can make a mesh but
// not size it. For a handle that is not live, at() throws and the test fails.
std::int32_t Alloc(void* mesh, std::int32_t v, std::int32_t i, std::int32_t cpu, std::int32_t bones, std::int32_t parts) {
    EXPECT_EQ(cpu, 0);
    if (g.FailAlloc) return 0;
    Mesh* m = g.Live.at(mesh);
    m->AllocVertices = v;
    m->AllocIndices = i;
    m->Bones = bones;
    m->Parts = parts;
    return 1;
}
// Copies the vertices, since the caller's array is not kept, and counts the upload. The count of
// uploads is how the tests tell a reused mesh from one filled again each frame.
std::int32_t SetVertices(void* mesh, std::int32_t count, const void* vertices) {
    Mesh* m = g.Live.at(mesh);
    const auto* v = static_cast<const SHADER_SkinnedMeshVertex*>(vertices);
    m->Vertices.assign(v, v + count);
    ++m->Uploads;
    return 1;
}
// Expects one section that covers all the indices with one bone, the layout a rigid patch needs
// when it is drawn through the skinned path.
std::int32_t SetIndices(void* mesh, std::int32_t count, const void* indices, std::int32_t, const void*,
                        std::int32_t sections, const void* section, const void*) {
    Mesh* m = g.Live.at(mesh);
    const auto* i = static_cast<const std::uint16_t*>(indices);
    m->Indices.assign(i, i + count);
    EXPECT_EQ(sections, 1);
    const auto* s = static_cast<const SkinnedMeshSection*>(section);
    EXPECT_EQ(s->indexCount, count);
    EXPECT_EQ(s->boneCount, 1);
    return 1;
}
void SetBones(void* mesh, std::int32_t first, std::int32_t count, const void* bones) {
    EXPECT_EQ(g.Live.count(mesh), 1u);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 1);
    const auto* b = static_cast<const float*>(bones);
    // Entries 0, 5, 10 and 15 of the 16 floats are the diagonal, so this accepts just the identity
    // matrix: the vertices must already be in world space.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(b[k], k % 5 == 0 ? 1.0f : 0.0f);
}
// Keeps the latest part for each mesh. Render reads it back, so SetParts has to come before Render
// for the recorded textures and colour to be the right ones.
void SetParts(void* mesh, std::int32_t, std::int32_t, const void* parts) {
    g.Parts[mesh] = *static_cast<const SkinnedMeshPart*>(parts);
}
std::int32_t Render(void* mesh, const void* draw) {
    // The size of Events is taken before "Render" is pushed, so it is the index that entry is
    // about to get.
    g.Draws.push_back({g.Live.at(mesh)->Id, g.Parts[mesh], *static_cast<const SkinnedMeshDraw*>(draw), g.Events.size()});
    g.Events.push_back("Render");
    return 1;
}
// Written as "PassState pass index value", so a whole call can be compared as one string, such as
// "PassState 2 2 1".
std::int32_t PassState(std::int32_t pass, std::int32_t index, std::int32_t value) {
    g.Events.push_back("PassState " + std::to_string(pass) + " " + std::to_string(index) + " " + std::to_string(value));
    return 1;
}
std::int32_t Water(const void* water) {
    g.Water.push_back(*static_cast<const D3D9_WaterRecord*>(water));
    g.Events.push_back("Water");
    return 1;
}
// The terrain pass is expected to set empty light sets and no others; a set with entries fails
// here, in whatever test it happens.
std::int32_t Lights(const void* lights) {
    const auto* set = static_cast<const D3D9_LightSetRecord*>(lights);
    EXPECT_EQ(set->EntryCount, 0);
    g.Events.push_back("Lights");
    return 1;
}

// A terrain with a grid and a recording driver; the tiles are bitmaps with made-up handles.
class TerrainPass : public ::testing::Test {
protected:
    void SetUp() override {
        g = Log{};
        ASSERT_TRUE(engine_.ok());
        driver_.SkinnedMesh_Create = Create;
        driver_.SkinnedMesh_Destroy = Destroy;
        driver_.SkinnedMesh_Alloc = Alloc;
        driver_.SkinnedMesh_SetVertices = SetVertices;
        driver_.SkinnedMesh_SetIndices = SetIndices;
        driver_.SkinnedMesh_SetBones = SetBones;
        driver_.SkinnedMesh_SetParts = SetParts;
        driver_.SkinnedMesh_Render = Render;
        driver_.SetPassState = PassState;
        driver_.RenderWater = Water;
        driver_.SetLights = Lights;
        // Each tile gets a distinct handle, 16 apart from 0x1000, so PatchOf can turn a handle
        // back into a tile number: 0x1050 gives 0x50 / 16 = 5. The recording words store these
        // values and never follow them.
        for (int i = 0; i < kvTerrain_NumTiles; ++i) {
            tiles_[i].THandle = reinterpret_cast<DRV_THandle*>(std::uintptr_t(0x1000 + i * 16));
        }
        detail_.THandle = reinterpret_cast<DRV_THandle*>(std::uintptr_t(0x9990));
        // The edges are inclusive, so 0 to 799 and 0 to 599 give a view of 800 x 600.
        const kvRect view{0, 799, 0, 599};
        camera_ = kvCamera_Create(std::numbers::pi_v<float> / 2, &view);
        ASSERT_NE(camera_, nullptr);
    }
    // The tree goes first, while the driver and engine members still exist, because destroying it
    // hands the meshes back through the Destroy word. Only then can Live be expected to be empty.
    // The test that destroys its tree itself runs the destroy a second time here.
    void TearDown() override {
        if (terrain_) kvTerrain_QuadTreeDestroy(terrain_.get());
        EXPECT_TRUE(g.Live.empty()) << "every mesh made is destroyed with the tree";
        Ram_FreeAndNull(&camera_);
    }

    // Fills the terrain by hand and builds the real tree from it. Samples are in quarter units, so
    // 1200 is a height of 300, and sample() gets columns and rows counted from the grid's corner.
    // The build comes last because it works from the size, water level and samples set before it.
    void MakeTerrain(std::int32_t width, std::int32_t height, const SampleFn& sample) {
        terrain_ = std::make_unique<kvTerrain>();
        kvTerrain& t = *terrain_;
        t.Engine = engine_.get();
        t.Width = width;
        t.Height = height;
        t.CellSizeX = t.CellSizeZ = 30.0f;
        t.WaterLevel = 200.0f;
        t.Graphics = 1;
        // Two rows more than the height are allocated and left at zero; the loop below fills just
        // the rows of the grid.
        t.Samples.assign(std::size_t(width) * std::size_t(height + 2), 0);
        for (std::int32_t r = 0; r < height; ++r)
            for (std::int32_t c = 0; c < width; ++c) t.Samples[std::size_t(r * width + c)] = sample(c, r);
        for (int i = 0; i < kvTerrain_NumTiles; ++i) t.Tiles[i] = &tiles_[i];
        t.QuadTree = kvTerrain_QuadTreeBuild(&t);
        ASSERT_NE(t.QuadTree, nullptr);
    }
    // The camera at the point looking straight down, screen up towards -z.
    void LookDown(kvVector3 at) {
        // Forward is the cross product of left and up: (-1, 0, 0) x (0, 0, -1) = (0, -1, 0).
        // Changing one axis alone would mirror the view or leave it skewed.
        const kvVector3 left{-1, 0, 0}, up{0, 0, -1}, forward{0, -1, 0};
        kvTransform t;
        kvTransform_SetFromAxes(&t, &left, &up, &forward);
        t.Translation = at;
        kvCamera_SetTransform(camera_, &t);
    }
    void LookUp(kvVector3 at) {
        // Up turns round together with forward, to (0, 0, 1), so that left x up still gives
        // forward, here (0, 1, 0).
        const kvVector3 left{-1, 0, 0}, up{0, 0, 1}, forward{0, 1, 0};
        kvTransform t;
        kvTransform_SetFromAxes(&t, &left, &up, &forward);
        t.Translation = at;
        kvCamera_SetTransform(camera_, &t);
    }
    // Cuts the angle given at creation from pi / 2 to 0.3 radians, about 17 degrees, and keeps the
    // same view rectangle. It holds for the rest of the test.
    void Narrow() {
        const kvRect view{0, 799, 0, 599};
        ASSERT_TRUE(kvCamera_SetAttributes(camera_, 0.3f, &view));
    }
    // Runs both passes in the order of a real frame. The terrain pass fills the water list and the
    // vegetation pass draws and empties it, so a test that wants to see the list in between must
    // call them itself.
    void Frame(float seconds = 1.0f) {
        ASSERT_TRUE(kvTerrain_Render(terrain_.get(), camera_, seconds, 0));
        ASSERT_TRUE(kvTerrain_RenderVegetation(terrain_.get(), camera_));
    }
    // The patch a mesh was drawn for, from its tile handle.
    static int PatchOf(const Draw& d) { return int((reinterpret_cast<std::uintptr_t>(d.Part.firstTexture) - 0x1000) / 16); }
    // Follows terrain_->QuadTree without a check, so it may be used only after MakeTerrain and
    // before the tree is destroyed.
    kvTerrain_QuadTree& Tree() { return *terrain_->QuadTree; }

    // Declared before engine_, which takes its address: members are built in this order and
    // destroyed in reverse, so the driver outlives the engine.
    testsupport::RecordingDriver driver_;
    testsupport::TestEngine engine_{&driver_};
    std::unique_ptr<kvTerrain> terrain_;
    kvBitmap tiles_[kvTerrain_NumTiles]{};
    kvBitmap detail_{};
    kvCamera* camera_ = nullptr;
};

// Flat ground 100 units above the water level of 200, so tests that use it get no water and no
// holes.
std::uint16_t Ground(std::int32_t, std::int32_t) { return 1200; }  // 300 units

// 128 samples a side make 4 x 4 patches of 32 cells. The grid reaches 64 x 30 = 1920 units from
// the centre, and from 4700 above the ground the wide view holds all of it.
TEST_F(TerrainPass, EveryPatchInViewIsDrawnOnceWithItsTileAndUploadedOnce) {
    MakeTerrain(128, 128, Ground);
    LookDown({0, 5000, 0});
    Frame();
    ASSERT_EQ(g.Draws.size(), 16u);
    std::vector<int> patches;
    for (const Draw& d : g.Draws) {
        patches.push_back(PatchOf(d));
        EXPECT_EQ(d.Record.flags, 16u) << "no detail bitmap";
        EXPECT_EQ(d.Part.secondTexture, nullptr);
        EXPECT_EQ(d.Part.colour[0], 1.0f);
        EXPECT_EQ(d.Part.colour[3], 1.0f);
        EXPECT_FLOAT_EQ(d.Record.ambient[0], 0.5f) << "no world: half light";
        // Each draw sits between the pass state on and off.
        ASSERT_GE(d.Event, 1u);
        EXPECT_EQ(g.Events[d.Event - 1], "PassState 2 2 1");
        EXPECT_EQ(g.Events[d.Event + 1], "PassState 2 2 0");
    }
    // The draws arrive back to front, so the numbers are sorted before they are compared with 0 to
    // 15. That comparison shows both that no patch is missing and that none is drawn twice.
    std::sort(patches.begin(), patches.end());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(patches[std::size_t(i)], i);
    EXPECT_EQ(g.Meshes.size(), 16u);
    for (const auto& m : g.Meshes) {
        EXPECT_EQ(m->Uploads, 1);
        EXPECT_EQ(m->Bones, 1);
        EXPECT_EQ(m->Parts, 1);
    }
    EXPECT_EQ(g.Events.back(), "Lights") << "the pass ends with an empty light set";
    // A patch counts as seen when its frame number equals the tree's. The marks need no clearing,
    // since the tree's number moves on with each pass.
    for (const kvTerrain_PatchGPU& gpu : Tree().PatchGPU) EXPECT_EQ(gpu.Frame, Tree().Frame);

    // The next frame draws the same meshes without uploading again.
    g.Draws.clear();
    Frame();
    EXPECT_EQ(g.Draws.size(), 16u);
    // Still 16 meshes with one upload each: the second frame has to find the meshes kept in
    // PatchGPU and go straight to drawing.
    EXPECT_EQ(g.Meshes.size(), 16u);
    for (const auto& m : g.Meshes) EXPECT_EQ(m->Uploads, 1);
    // The counter starts at 0 and goes up once for each terrain pass.
    EXPECT_EQ(Tree().Frame, 2);
}

// The heights form a tilted plane, so each vertex has a height of its own while the normal is the
// same everywhere. A swap of columns and rows would show, because the slopes differ: 4 quarter
// units a column, 8 a row.
TEST_F(TerrainPass, TheUploadedMeshIsLevelZeroWithHeightsTextureCoordinatesAndUpwardNormals) {
    MakeTerrain(128, 128, [](std::int32_t c, std::int32_t r) -> std::uint16_t { return std::uint16_t(800 + 4 * c + 8 * r); });
    terrain_->Details[0] = &detail_;
    LookDown({0, 8000, 0});
    Frame();
    ASSERT_FALSE(g.Draws.empty());
    for (const Draw& d : g.Draws) {
        EXPECT_EQ(d.Record.flags, 16u | 1024u) << "detail slot 0 holds a bitmap";
        EXPECT_EQ(d.Part.secondTexture, detail_.THandle);
    }
    // Follows one draw back to its source: the tile handle gives the patch in the tree, and the
    // mesh number less one gives the recorded mesh.
    const Draw& d = g.Draws.front();
    const kvTerrain_Patch& p = Tree().Patches[std::size_t(PatchOf(d))];
    const Mesh& m = *g.Meshes[std::size_t(d.Mesh - 1)];
    ASSERT_EQ(m.Vertices.size(), p.Vertices[0].size());
    ASSERT_EQ(m.Indices.size(), p.Indices[0].size());
    EXPECT_EQ(m.AllocVertices, p.VertexCount[0]);
    EXPECT_EQ(m.AllocIndices, p.IndexCount[0]);
    for (std::size_t i = 0; i < m.Vertices.size(); ++i) {
        const SHADER_SkinnedMeshVertex& v = m.Vertices[i];
        // A stored vertex is one 16-bit id, with the column in the low byte and the row in the
        // high byte: 0x0305 is column 5, row 3. Both count from the patch's first column and row.
        const int column = p.Vertices[0][i] & 0xFF, row = p.Vertices[0][i] >> 8;
        const int x = p.X0 + column, z = p.Z0 + row;
        EXPECT_EQ(v.x, float(x) * 30.0f);
        EXPECT_EQ(v.z, float(z) * 30.0f);
        // x and z count from the grid's centre, so 64 is added to get back to the sample. At x = z
        // = -63 that is column 1, row 1: (800 + 4 + 8) x 0.25 = 203.
        EXPECT_EQ(v.y, float(800 + 4 * (x + 64) + 8 * (z + 64)) * 0.25f);
        EXPECT_EQ(v.colour, 0xFFFFFFFFu);
        // 0.03125 is 1 / 32, so the tile texture runs from 0 to 1 once across a patch of 32 cells.
        // The coordinate uses the column within the patch, not the one in the grid.
        EXPECT_FLOAT_EQ(v.u0, float(column) * 0.03125f);
        EXPECT_FLOAT_EQ(v.v0, float(row) * 0.03125f);
        EXPECT_EQ(v.u1, 0.0f);
        // A plane rising 1 per cell in x and 2 in z: one normal everywhere.
        const float len = std::sqrt(1.0f / 900 + 4.0f / 900 + 1.0f);
        // One cell is 30 units, so the slopes are 1/30 and 2/30 and the normal is (-1/30, 1,
        // -2/30) over its length of 1.00277: about (-0.0332, 0.9972, -0.0665).
        EXPECT_NEAR(v.nx, -1.0f / 30 / len, 1e-4);
        EXPECT_NEAR(v.ny, 1.0f / len, 1e-4);
        EXPECT_NEAR(v.nz, -2.0f / 30 / len, 1e-4);
    }
    // Triples reversed: the stored apex, second, first go over as first, second, apex.
    for (std::size_t t = 0; t + 3 <= m.Indices.size(); t += 3) {
        EXPECT_EQ(m.Indices[t], p.Indices[0][t + 2]);
        EXPECT_EQ(m.Indices[t + 1], p.Indices[0][t + 1]);
        EXPECT_EQ(m.Indices[t + 2], p.Indices[0][t]);
    }
}

// Being marked as seen and being drawn are two separate results, and the three views here take
// them apart: seen but not drawn, neither, and both for just some of the patches.
TEST_F(TerrainPass, PatchesOutsideTheViewAreNeitherDrawnNorMarkedSeen) {
    MakeTerrain(128, 128, Ground);
    // Looking up, the culling box reaches the sky: the patches are seen for their content
    // but not drawn, as their ground lies below.
    LookUp({0, 5000, 0});
    Frame();
    EXPECT_TRUE(g.Draws.empty());
    for (const kvTerrain_PatchGPU& gpu : Tree().PatchGPU) EXPECT_EQ(gpu.Frame, Tree().Frame);
    // Below the ground looking down: nothing at all.
    LookDown({0, -1000, 0});
    Frame();
    EXPECT_TRUE(g.Draws.empty());
    // The marks still hold the number of the earlier frame, which the tree's counter has now
    // passed. That is all it takes to make a patch unseen.
    for (const kvTerrain_PatchGPU& gpu : Tree().PatchGPU) EXPECT_NE(gpu.Frame, Tree().Frame);
    for (const kvTerrain_Node& n : Tree().Nodes) EXPECT_EQ(n.Drawn, 0);
    // Low over one corner with a narrow view: a few patches only, the rest left unseen.
    Narrow();
    // The eye stands over patch 0, which covers -1920 to -960 in x and z. Patch 15 begins at +960
    // on both axes, well outside the narrow view.
    LookDown({-1500, 1200, -1500});
    Frame();
    ASSERT_FALSE(g.Draws.empty());
    EXPECT_LT(g.Draws.size(), 16u);
    for (const Draw& d : g.Draws) EXPECT_EQ(Tree().PatchGPU[std::size_t(PatchOf(d))].Frame, Tree().Frame);
    EXPECT_NE(Tree().PatchGPU[15].Frame, Tree().Frame) << "the far corner";
}

// 256 samples make 8 patches a row, numbered row by row, so patch 63 is the corner at high x and
// high z and patch 0 the one below the camera.
TEST_F(TerrainPass, PatchesAreDrawnBackToFront) {
    MakeTerrain(256, 256, Ground);  // 8 x 8 patches
    // Above one corner, looking at the whole grid from far up.
    LookDown({-3000, 30000, -3000});
    Frame();
    ASSERT_EQ(g.Draws.size(), 64u);
    const kvVector3 eye{-3000, 0, -3000};
    auto distance = [&](int patch) {
        const kvTerrain_Patch& p = Tree().Patches[std::size_t(patch)];
        // The centre of a patch is 16 cells in from its first column and row. For patch 63, X0 is
        // 96 and the centre is (96 + 16) x 30 = 3360, which is 6360 from the eye on each axis.
        const float x = (p.X0 + 16) * 30.0f - eye.X, z = (p.Z0 + 16) * 30.0f - eye.Z;
        return std::sqrt(x * x + z * z);
    };
    EXPECT_EQ(PatchOf(g.Draws.front()), 63) << "the far corner first";
    EXPECT_EQ(PatchOf(g.Draws.back()), 0) << "the near corner last";
    // The quadrants come in order: the far one before the two beside, the near one last.
    EXPECT_GT(distance(PatchOf(g.Draws[0])), distance(PatchOf(g.Draws[63])));
    // The number modulo 8 is the patch's column. The first 16 draws must come from columns 4 to 7,
    // the far half in x, and the last 16 from columns 0 to 3.
    for (int i = 0; i < 16; ++i) EXPECT_GE(PatchOf(g.Draws[std::size_t(i)]) % 8, 4);
    for (int i = 48; i < 64; ++i) EXPECT_LT(PatchOf(g.Draws[std::size_t(i)]) % 8, 4);
}

// With the eye exactly on the split neither side is farther, so the order depends on how the tie
// is broken. This pins it: the low side goes first, which keeps the order the same from frame to
// frame.
TEST_F(TerrainPass, ACameraOnASplitPointCountsTheLowChildrenAsFar) {
    MakeTerrain(128, 128, Ground);
    LookDown({0, 30000, 0});  // on the root's split in x and z
    Frame();
    ASSERT_EQ(g.Draws.size(), 16u);
    // The (low, low) quarter first, its farthest patch from its split (-960, -960) first;
    // the (high, high) quarter last, its patch nearest the camera last.
    EXPECT_EQ(PatchOf(g.Draws.front()), 0);
    // The first quarter holds patches 0, 1, 4 and 5: columns and rows 0 and 1 of the 4 x 4 grid.
    for (int i = 0; i < 4; ++i) {
        const int p = PatchOf(g.Draws[std::size_t(i)]);
        EXPECT_TRUE(p % 4 < 2 && p / 4 < 2) << p;
    }
    for (int i = 12; i < 16; ++i) {
        const int p = PatchOf(g.Draws[std::size_t(i)]);
        EXPECT_TRUE(p % 4 >= 2 && p / 4 >= 2) << p;
    }
    // Patch 10 is column 2, row 2, and touches the centre where the camera stands. The split of
    // its quarter lies at 960, above the eye at 0, so there the low side is the near one and is
    // drawn last.
    EXPECT_EQ(PatchOf(g.Draws.back()), 10);
}

TEST_F(TerrainPass, LowPatchesGetWaterAfterTheVegetationAndTheListEmpties) {
    // Patch 5 (column 1, row 1) holds a basin at 100 below the water at 200.
    MakeTerrain(128, 128, [](std::int32_t c, std::int32_t r) -> std::uint16_t {
        return c >= 40 && c < 56 && r >= 40 && r < 56 ? 400 : 1200;
    });
    ASSERT_NE(Tree().Patches[5].Flags & kvTerrain_PatchUnderWater, 0);
    // Off the centre by different amounts in x and z, so that a swapped axis or a lost sign would
    // change the values checked below.
    LookDown({100, 5000, -50});
    // Only the terrain pass runs here, so the water list can be read before the vegetation pass
    // uses it up.
    ASSERT_TRUE(kvTerrain_Render(terrain_.get(), camera_, 135.25f, 0));
    EXPECT_TRUE(g.Water.empty()) << "water waits for the vegetation pass";
    ASSERT_EQ(Tree().WaterList.size(), 1u);
    EXPECT_EQ(Tree().WaterList[0], 5);
    ASSERT_TRUE(kvTerrain_RenderVegetation(terrain_.get(), camera_));
    ASSERT_EQ(g.Water.size(), 1u);
    const D3D9_WaterRecord& w = g.Water[0];
    const kvTerrain_Patch& p = Tree().Patches[5];
    // Patch 5 begins at column and row -32, so its centre is (-32 + 16) x 30 = -480 on both axes.
    // The three offsets from it to the camera come to 580, 4800 and 430.
    EXPECT_FLOAT_EQ(w.p0, 100.0f - float(p.X0 + 16) * 30.0f);
    EXPECT_FLOAT_EQ(w.p1, 5000.0f - 200.0f);
    EXPECT_FLOAT_EQ(w.p2, -50.0f - float(p.Z0 + 16) * 30.0f);
    // One patch side: 32 cells x 30 units.
    EXPECT_EQ(w.s0, 960.0f);
    EXPECT_EQ(w.s1, 960.0f);
    EXPECT_EQ(w.r, 100.0f);
    EXPECT_EQ(w.g, 100.0f);
    EXPECT_EQ(w.b, 140.0f);
    EXPECT_EQ(w.a, 130.0f);
    // The pass ran at 135.25 seconds; less two whole minutes that leaves 15.25.
    EXPECT_FLOAT_EQ(w.k, 15.25f) << "seconds within the minute";
    EXPECT_FLOAT_EQ(w.t1, 0.36f);
    EXPECT_FLOAT_EQ(w.t0, 0.48f);
    EXPECT_TRUE(Tree().WaterList.empty());
    // Water drawn again needs another terrain pass.
    g.Water.clear();
    ASSERT_TRUE(kvTerrain_RenderVegetation(terrain_.get(), camera_));
    EXPECT_TRUE(g.Water.empty());
}

TEST_F(TerrainPass, TheWaterListHoldsAt512Patches) {
    // 768 / 32 = 24 patches a row is not a power of two, so the tree rounds up to 32 a row and
    // holds 32 x 32 = 1024. Only 24 x 24 = 576 of them have ground.
    MakeTerrain(768, 768, [](std::int32_t, std::int32_t) -> std::uint16_t { return 400; });  // all at 100
    ASSERT_EQ(Tree().NumPatches, 1024);
    LookDown({0, 40000, 0});
    ASSERT_TRUE(kvTerrain_Render(terrain_.get(), camera_, 1.0f, 0));
    EXPECT_EQ(g.Draws.size(), 576u) << "24 x 24 patches of ground";
    // All 576 patches lie under the water, but the list stops at 512, so 64 of them are drawn
    // without water in this frame.
    EXPECT_EQ(Tree().WaterList.size(), 512u);
    ASSERT_TRUE(kvTerrain_RenderVegetation(terrain_.get(), camera_));
    EXPECT_EQ(g.Water.size(), 512u);
}

TEST_F(TerrainPass, PatchesWithVegetationNearTheCameraAreListedForTheVegetationPass) {
    MakeTerrain(128, 128, Ground);
    std::int32_t records[1] = {0};
    kvTerrain_VegetationList near{1, 1, records}, far{1, 1, records}, empty{0, 1, records};
    Tree().VegetationLists[0] = &near;
    Tree().VegetationLists[15] = &far;
    // Patch 1 is within reach, its centre 1020 units from the camera in x against a limit of 1880.
    // It is left out because its list is empty, not because of its distance.
    Tree().VegetationLists[1] = &empty;
    LookDown({-1500, 5000, -1500});
    Frame();
    EXPECT_EQ(g.Draws.size(), 16u);
    // Patch 0's centre is 75 from the camera in x and z; patch 15's 2925, past 16 x 30 + 1400.
    ASSERT_EQ(Tree().VisibleVegetation.size(), 1u);
    EXPECT_EQ(Tree().VisibleVegetation[0], 0);
    // The three lists and their records live on this test's stack. The tree must let go of them
    // before TearDown destroys it, or it would treat them as its own.
    for (auto*& list : Tree().VegetationLists) list = nullptr;
}

// A sample of 0 is a hole. Patch 3 takes in columns and rows from 32 up, all of them 0, so it has
// no triangle left to upload.
TEST_F(TerrainPass, AnAllHolePatchMakesNoMesh) {
    MakeTerrain(64, 64, [](std::int32_t c, std::int32_t r) -> std::uint16_t { return c >= 32 && r >= 32 ? 0 : 1200; });
    LookDown({0, 5000, 0});
    Frame();
    EXPECT_EQ(g.Draws.size(), 3u);
    EXPECT_EQ(g.Meshes.size(), 3u);
    for (const Draw& d : g.Draws) EXPECT_NE(PatchOf(d), 3);
    EXPECT_EQ(Tree().PatchGPU[3].Mesh, nullptr);
}

TEST_F(TerrainPass, ALostDeviceDropsTheMeshesAndTheNextFrameUploadsAgain) {
    MakeTerrain(64, 64, Ground);
    LookDown({0, 5000, 0});
    Frame();
    ASSERT_EQ(g.Meshes.size(), 4u);
    // Values other than the ones a release writes, so the checks below can tell that it resets
    // them to 0 and 255.
    Tree().Patches[1].Word112 = 7;
    Tree().Patches[1].Byte104 = 3;
    kvTerrain_ReleaseDriverData(terrain_.get());
    EXPECT_EQ(g.Destroyed, 4);
    EXPECT_TRUE(g.Live.empty());
    for (const kvTerrain_PatchGPU& gpu : Tree().PatchGPU) {
        EXPECT_EQ(gpu.Mesh, nullptr);
        EXPECT_EQ(gpu.Uploaded, 0);
    }
    EXPECT_EQ(Tree().Patches[1].Word112, 0);
    EXPECT_EQ(Tree().Patches[1].Byte104, 255);
    kvTerrain_ReleaseDriverData(terrain_.get());  // twice is harmless
    EXPECT_EQ(g.Destroyed, 4);
    // The recorded draws of the first frame are dropped; the recorded meshes are kept, so the next
    // count is 4 old plus 4 new.
    g.Draws.clear();
    Frame();
    EXPECT_EQ(g.Draws.size(), 4u);
    EXPECT_EQ(g.Meshes.size(), 8u);
    for (std::size_t i = 4; i < 8; ++i) EXPECT_EQ(g.Meshes[i]->Uploads, 1);
}

// The two failures are tried one after the other on the same tree, and the last frame has no
// failure. It shows that a failed patch is tried again later and is not written off.
TEST_F(TerrainPass, ADriverThatCannotMakeOrSizeAMeshDrawsNothing) {
    MakeTerrain(64, 64, Ground);
    LookDown({0, 5000, 0});
    g.FailCreate = true;
    Frame();
    EXPECT_TRUE(g.Draws.empty());
    g.FailCreate = false;
    g.FailAlloc = true;
    Frame();
    EXPECT_TRUE(g.Draws.empty());
    // Each of the 4 patches got a mesh from Create and then failed in Alloc, so 4 handles had to
    // be given back; keeping them would leak one per patch in each frame.
    EXPECT_EQ(g.Destroyed, 4) << "a mesh that could not be sized is destroyed";
    for (const kvTerrain_PatchGPU& gpu : Tree().PatchGPU) EXPECT_EQ(gpu.Mesh, nullptr);
    g.FailAlloc = false;
    Frame();
    EXPECT_EQ(g.Draws.size(), 4u);
}

// A missing engine or tree leaves nothing to draw but is not an error: both passes return true and
// the time is still stored. A null terrain or camera is refused with false.
TEST_F(TerrainPass, WithoutADriverOrQuadTreeThePassStillEnds) {
    MakeTerrain(64, 64, Ground);
    LookDown({0, 5000, 0});
    terrain_->Engine = nullptr;
    Frame(3.5f);
    EXPECT_TRUE(g.Draws.empty());
    EXPECT_EQ(terrain_->LastRenderTime, 3.5f);
    terrain_->Engine = engine_.get();
    kvTerrain_QuadTreeDestroy(terrain_.get());
    Frame(4.0f);
    EXPECT_EQ(terrain_->LastRenderTime, 4.0f);
    EXPECT_FALSE(kvTerrain_Render(nullptr, camera_, 0, 0));
    EXPECT_FALSE(kvTerrain_Render(terrain_.get(), nullptr, 0, 0));
}

// A tree from a damaged file: children pointing back or outside, a leaf's patch outside the
// list, vertex ids past 32 and indices past the vertex list. Nothing is read outside and
// the bad patches are not drawn.
TEST_F(TerrainPass, ADamagedTreeIsWalkedSafelyAndItsBadPatchesAreNotDrawn) {
    MakeTerrain(128, 128, Ground);
    kvTerrain_QuadTree& tree = Tree();
    LookDown({0, 5000, 0});
    // Nodes are numbered depth first: 0 is the root, 1 the (low, low) quarter, 2 to 5 its leaves
    // and 6 the next quarter. A child that points back to the root would make a plain recursive
    // walk go round for ever.
    tree.Nodes[1].Children[3] = 0;         // one leaf of the (low, low) quarter: back to the root
    // A negative first child makes a node a leaf and names its patch as -1 less the value. Here
    // that is patch 500 of 16, so the whole quarter with its four patches drops out.
    tree.Nodes[6].Children[0] = -1 - 500;  // the (high x, low z) quarter: a leaf with no such patch
    // An id of 40 means column 40, row 0, while a patch ends at 32.
    tree.Patches[15].Vertices[0][0] = 40;  // column 40
    tree.Patches[14].Indices[0][4] = 9999;
    Frame();
    for (const Draw& d : g.Draws) {
        EXPECT_NE(PatchOf(d), 15);
        EXPECT_NE(PatchOf(d), 14);
    }
    // 16 less one leaf, one quarter of 4 and the two bad patches.
    EXPECT_EQ(g.Draws.size(), 9u);
}

// The first frame marks all the nodes. The second sees only a corner, so a mark left over from
// before would bring the sum up to the full number of nodes.
TEST_F(TerrainPass, TheDrawnFlagsStartClearEveryFrame) {
    MakeTerrain(128, 128, Ground);
    LookDown({0, 5000, 0});
    Frame();
    for (const kvTerrain_Node& n : Tree().Nodes) EXPECT_EQ(n.Drawn, 1);
    Narrow();
    LookDown({-1500, 1200, -1500});
    Frame();
    int drawn = 0;
    for (const kvTerrain_Node& n : Tree().Nodes) drawn += n.Drawn;
    EXPECT_GT(drawn, 0);
    EXPECT_LT(drawn, int(Tree().Nodes.size())) << "nodes out of view this frame are not marked";
    EXPECT_EQ(Tree().Nodes[0].Drawn, 1);
}

// --- On the real device (headless) ---------------------------------------------------

// A 64 x 64 zone of four tiles of one colour each seen from straight above, with a basin
// under the water in the (high x, high z) patch.
class TerrainOnDevice : public ::testing::Test {
protected:
    static constexpr int kWidth = 800, kHeight = 600;
    static constexpr std::uint32_t kColours[4] = {0xC03020, 0x30B040, 0x3050C0, 0xC0B030};
    // Given to SetFog as the fog colour, which is also the colour the scene is cleared to, so it
    // marks pixels where nothing was drawn.
    static constexpr std::uint32_t kClear = 0x102030;

    void SetUp() override {
        std::string error;
        driver_ = plain_.Start(&error);
        ASSERT_NE(driver_, nullptr) << error;
        // engine_ is optional because its driver exists only after Start has succeeded.
        engine_.emplace(driver_);
        ASSERT_TRUE(engine_->ok());
        for (int i = 0; i < 4; ++i) {
            DRV_PixelFormat format{kvPixelFormat_XRGB32, DRV_PF_3D};
            handles_[i] = driver_->THandle_Create(16, 16, 1, &format);
            ASSERT_NE(handles_[i], nullptr);
            DRV_THandleInfo info{};
            void* bits = nullptr;
            ASSERT_NE(driver_->THandle_GetInfo(handles_[i], 0, &info), 0);
            ASSERT_NE(driver_->THandle_Lock(handles_[i], 0, &bits), 0);
            // The stride is counted in pixels here, as it indexes 32-bit values. A row may be
            // longer than the 16 pixels written; if none is reported, the width is used.
            const int stride = info.Stride > 0 ? info.Stride : 16;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) static_cast<std::uint32_t*>(bits)[y * stride + x] = 0xFF000000u | kColours[i];
            driver_->THandle_UnLock(handles_[i], 0);
            tiles_[i].THandle = handles_[i];
        }
        terrain_ = std::make_unique<kvTerrain>();
        kvTerrain& t = *terrain_;
        t.Engine = engine_->get();
        t.Width = t.Height = 64;
        t.CellSizeX = t.CellSizeZ = 30.0f;
        t.WaterLevel = 200.0f;
        t.Graphics = 1;
        // 64 rows and the same two extra rows as in the other fixture: 64 x (64 + 2).
        t.Samples.assign(64 * 66, 0);
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c) t.Samples[std::size_t(r * 64 + c)] = Basin(c - 32, r - 32) ? 400 : 1200;
        for (int i = 0; i < 4; ++i) t.Tiles[i] = &tiles_[i];
        t.QuadTree = kvTerrain_QuadTreeBuild(&t);
        ASSERT_NE(t.QuadTree, nullptr);

        const kvRect view{0, kWidth - 1, 0, kHeight - 1};
        camera_ = kvCamera_Create(std::numbers::pi_v<float> / 2, &view);
        ASSERT_NE(camera_, nullptr);
        // The same straight-down axes as LookDown. From 2200 the ground at 300 is 1900 away, so
        // the grid, 960 units to each side, leaves a margin of clear colour in the picture.
        const kvVector3 left{-1, 0, 0}, up{0, 0, -1}, forward{0, -1, 0};
        kvTransform eye;
        kvTransform_SetFromAxes(&eye, &left, &up, &forward);
        eye.Translation = {0, 2200, 0};
        kvCamera_SetTransform(camera_, &eye);
    }
    void TearDown() override {
        // Takes things down in the reverse of their making: the tree returns its meshes while the
        // driver is running, then the tile handles go, then the engine, and the driver stops last.
        // The checks on the pointers let it run after a SetUp that failed part way.
        if (terrain_) kvTerrain_QuadTreeDestroy(terrain_.get());
        terrain_.reset();
        for (DRV_THandle*& h : handles_)
            if (h && driver_) driver_->THandle_Destroy(h);
        Ram_FreeAndNull(&camera_);
        engine_.reset();
        plain_.Stop();
    }
    // Columns and rows count from the grid's centre, so this is a square of 16 x 16 cells inside
    // patch 3, with some dry ground left around it.
    static bool Basin(int x, int z) { return x >= 8 && x < 24 && z >= 8 && z < 24; }

    std::vector<std::uint32_t> DrawFrame() {
        // The fog starts at 100000, far beyond anything in view, so the call sets the clear colour
        // without tinting the ground.
        EXPECT_EQ(driver_->SetFog(1, kClear, 100000.0f, 200000.0f), 1);
        EXPECT_TRUE(driver_->BeginScene(0, 0, 0));
        World_SetDriverCamera(driver_, camera_, 0);
        EXPECT_TRUE(kvTerrain_Render(terrain_.get(), camera_, 1.0f, 0));
        EXPECT_TRUE(kvTerrain_RenderVegetation(terrain_.get(), camera_));
        EXPECT_EQ(driver_->EndScene(), 1);
        return testsupport::ReadFramePixels(0, 0, kWidth, kHeight);
    }
    // The pixel where a ground point (columns and rows from the centre) shows.
    std::uint32_t At(const std::vector<std::uint32_t>& frame, float x, float z, float y = 300.0f) {
        // The height matters for where a point lands on the screen: a column and row at the
        // basin's floor project elsewhere than the same ones at ground level.
        const kvVector3 world{x * 30.0f, y, z * 30.0f};
        kvVector3 screen{};
        kvCamera_TransformAndProject(camera_, &world, &screen);
        const int px = int(screen.X), py = int(screen.Y);
        EXPECT_TRUE(px >= 0 && px < kWidth && py >= 0 && py < kHeight) << px << ", " << py;
        // EXPECT_TRUE reports but does not stop, so this keeps a point outside the picture from
        // reading past the frame.
        if (px < 0 || px >= kWidth || py < 0 || py >= kHeight) return 0;
        return frame[std::size_t(py) * kWidth + std::size_t(px)] & 0xFFFFFF;
    }
    // Compares red, green and blue one by one, so the differences do not add up. With a tolerance
    // of 6, 0xC6 passes for 0xC0 and 0xC7 does not.
    static bool Near(std::uint32_t got, std::uint32_t want, int tolerance = 6) {
        for (int shift : {16, 8, 0})
            if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance) return false;
        return true;
    }

    testsupport::PlainColourDriver plain_{kWidth, kHeight};
    DRV_Driver* driver_ = nullptr;
    std::optional<testsupport::TestEngine> engine_;
    DRV_THandle* handles_[4] = {};
    kvBitmap tiles_[4]{};
    std::unique_ptr<kvTerrain> terrain_;
    kvCamera* camera_ = nullptr;
};

TEST_F(TerrainOnDevice, TheZoneFromAboveShowsItsTileColoursAndWaterOverTheBasin) {
    const std::vector<std::uint32_t> frame = DrawFrame();
    ASSERT_EQ(frame.size(), std::size_t(kWidth) * kHeight);
    // Patch p's tile: (low x, low z) 0, (high x, low z) 1, (low x, high z) 2, (high x, high z) 3.
    const struct {
        float x, z;
        int tile;
    } ground[] = {{-16, -16, 0}, {-25, -5, 0}, {16, -16, 1}, {5, -25, 1}, {-16, 16, 2}, {-5, 25, 2}, {28, 28, 3},
                  {4, 28, 3}};
    // The points for tile 3 lie in the same patch as the basin but outside columns 8 to 23. The
    // water there is at 200 and the ground at 300, so the tile has to show.
    for (const auto& c : ground) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
        const std::uint32_t got = At(frame, c.x, c.z);
        EXPECT_TRUE(Near(got, kColours[c.tile])) << std::hex << got;
    }
    // The basin lies under the water: neither its tile's colour nor the clear colour.
    for (float p : {12.0f, 16.0f, 20.0f}) {
        // Aimed at the basin's floor, at height 100. On the way to column 12 the line of sight
        // passes the height of the rim, 300, at about column 10.9, inside the basin, so the rim
        // does not hide the point.
        const std::uint32_t got = At(frame, p, p, 100.0f);
        EXPECT_FALSE(Near(got, kColours[3], 12)) << std::hex << got;
        EXPECT_FALSE(Near(got, kClear, 12)) << std::hex << got;
    }
    // Outside the grid the frame keeps the clear colour.
    EXPECT_TRUE(Near(At(frame, 40, 0), kClear)) << std::hex << At(frame, 40, 0);
}

}  // namespace terrainrender_test
