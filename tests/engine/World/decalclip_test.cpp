// Decal clipping: quads on a small compiled world (open floor, a ledge, a seam between two
// solid blocks, a window pane), the 10-vertex split limit, the caller's maximum, damaged
// trees, and a hand-made tree that shows which far sides count as the surface going on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/World/kbsp.h"
#include "engine/World/userpoly.h"
#include "engine/World/world.h"
#include "tests/support/animfiles.h"
#include "tests/support/engineerrors.h"
#include "tools/mkworld/worldcompiler.h"
#include "tools/mkworld/worldsource.h"

namespace decalclip_test {

// y up. The upper floor (top at y 0) is two solid blocks meeting at x -256 over
// x -512..0, z -512..0, with a window pane continuing it over x 0..64. Beyond z 0 and
// x 64 the floor ends: open space down to a lower floor at y -256.
const char* const kSource =
    "texture w gfx/test/w.bmp 64 64\n"
    "brush 0 solid -512 -64 -512 -256 0 0 w w w w w w\n"
    "brush 0 solid -256 -64 -512 0 0 0 w w w w w w\n"
    "brush 0 window 0 -64 -512 64 0 0 w w w w w w\n"
    "brush 0 solid -512 -272 -512 512 -256 512 w w w w w w\n";

struct WorldDeleter {
    void operator()(kvWorld* world) const { kvWorld_Free(world); }
};
using WorldPtr = std::unique_ptr<kvWorld, WorldDeleter>;

kvUserVertex Vertex(float x, float z, float u, float v, float alpha) {
    kvUserVertex out{};
    out.X = x;
    out.Y = -2.0f;  // decals sit 2 units into the surface they mark
    out.Z = z;
    out.U = u;
    out.V = v;
    out.Red = 255.0f;
    out.Green = 4.0f * alpha;
    out.Blue = 100.0f;
    out.Alpha = alpha;
    out.Unused = static_cast<std::uint32_t>(alpha) * 3u;
    return out;
}

// The impact decal's quad order around the centre (x, z), half sizes 16.
std::vector<kvUserVertex> Quad(float x, float z) {
    return {Vertex(x + 16, z + 16, 0, 0, 10), Vertex(x - 16, z + 16, 0, 1, 20), Vertex(x - 16, z - 16, 1, 1, 30),
            Vertex(x + 16, z - 16, 1, 0, 40)};
}

std::int32_t Clip(kvWorld* world, std::vector<kvUserVertex>& vertices, float x, float z, std::int32_t maxCount = 20,
                  float radius = 32.0f, std::optional<std::int32_t> count = std::nullopt) {
    const kvVector3 centre{x, -2.0f, z};
    return kvWorld_ClipDecalPolygon(world, reinterpret_cast<kvVector3*>(vertices.data()),
                                    count.value_or(static_cast<std::int32_t>(vertices.size())), maxCount, &centre,
                                    radius);
}

void ExpectVertex(const kvUserVertex& got, const kvUserVertex& want, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(got.X, want.X, 1e-3f);
    EXPECT_NEAR(got.Y, want.Y, 1e-3f);
    EXPECT_NEAR(got.Z, want.Z, 1e-3f);
    EXPECT_NEAR(got.U, want.U, 1e-5f);
    EXPECT_NEAR(got.V, want.V, 1e-5f);
    EXPECT_NEAR(got.Red, want.Red, 1e-3f);
    EXPECT_NEAR(got.Green, want.Green, 1e-3f);
    EXPECT_NEAR(got.Blue, want.Blue, 1e-3f);
    EXPECT_EQ(got.Alpha, want.Alpha);
    EXPECT_EQ(got.Unused, want.Unused);
}

void ExpectPolygon(const std::vector<kvUserVertex>& got, std::int32_t count, const std::vector<kvUserVertex>& want) {
    ASSERT_EQ(count, static_cast<std::int32_t>(want.size()));
    for (std::size_t i = 0; i < want.size(); ++i) ExpectVertex(got[i], want[i], "vertex " + std::to_string(i));
}

class DecalClip : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bytes_ = new std::string(worldcompiler::CompileWorld(worldsource::ParseSource(kSource, "decalclip")));
    }
    static void TearDownTestSuite() {
        delete bytes_;
        bytes_ = nullptr;
    }
    void SetUp() override {
        animfiles::Reader file(*bytes_);
        world_.reset(kvWorld_WorldCreate(file.get(), 0));
        ASSERT_NE(world_, nullptr);
        ASSERT_NE(world_->BSPData, nullptr);
        ASSERT_GT(world_->BSPData->NumGFXNodes, 3);
    }

    static std::string* bytes_;
    WorldPtr world_;
};
std::string* DecalClip::bytes_ = nullptr;

struct DecalClipUnchangedCase {
    const char* name;
    float x, z;
    float radius;
};

TEST_F(DecalClip, AQuadWhoseSurfaceGoesOnComesBackUnchanged) {
    const DecalClipUnchangedCase cases[] = {
        {"open floor far from any edge", -400, -200, 32},
        {"over the seam of two solid blocks", -260, -200, 32},
        {"over the edge onto the window pane", -8, -200, 32},
        {"a sphere short of the ledge", -400, -8, 4},
    };
    for (const DecalClipUnchangedCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<kvUserVertex> quad = Quad(c.x, c.z);
        const std::vector<kvUserVertex> before = quad;
        ExpectPolygon(quad, Clip(world_.get(), quad, c.x, c.z, 20, c.radius), before);
    }
}

TEST_F(DecalClip, AQuadOverTheLedgeIsCutAlongItsPlaneOnTheCentresSide) {
    std::vector<kvUserVertex> quad = Quad(-400, -8);  // z from -24 to 8: 8 units overhang
    const std::vector<kvUserVertex> in = quad;
    // Each new corner interpolates from the edge's first vertex and carries that one's tag.
    kvUserVertex enter = Vertex(-416, 0, 0.25f, 1, 20);
    enter.Green = 80.0f + (120.0f - 80.0f) * 0.25f;
    kvUserVertex leave = Vertex(-384, 0, 0.25f, 0, 40);
    leave.Green = 160.0f + (40.0f - 160.0f) * 0.75f;
    ExpectPolygon(quad, Clip(world_.get(), quad, -400, -8), {enter, in[2], in[3], leave});
}

TEST_F(DecalClip, AQuadOverTheWindowPanesFarEdgeIsCutThere) {
    std::vector<kvUserVertex> quad = Quad(56, -200);  // x from 40 to 72 on a pane ending at 64
    const std::int32_t count = Clip(world_.get(), quad, 56, -200);
    ASSERT_EQ(count, 4);
    float maxX = -1e9f, minX = 1e9f;
    for (std::int32_t i = 0; i < count; ++i) {
        maxX = std::fmax(maxX, quad[i].X);
        minX = std::fmin(minX, quad[i].X);
    }
    EXPECT_NEAR(maxX, 64.0f, 1e-3f);
    EXPECT_NEAR(minX, 40.0f, 1e-3f);
}

TEST_F(DecalClip, APolygonWhollyOverOpenSpaceComesBackEmpty) {
    std::vector<kvUserVertex> quad = Quad(-400, 40);
    const std::vector<kvUserVertex> before = quad;
    // The centre stays on the floor; the quad lies beyond its edge.
    EXPECT_EQ(Clip(world_.get(), quad, -400, -8), 0);
    ExpectPolygon(quad, 4, before);  // nothing is written back
}

TEST_F(DecalClip, ASplitStopsAtTenVertices) {
    // A comb whose teeth cross the ledge four times: uncut, the split would give 13.
    std::vector<kvUserVertex> comb = {
        Vertex(-440, -20, 0, 0, 1), Vertex(-360, -20, 0, 0, 2), Vertex(-360, 10, 0, 0, 3), Vertex(-370, -10, 0, 0, 4),
        Vertex(-380, 10, 0, 0, 5),  Vertex(-390, -10, 0, 0, 6), Vertex(-400, 10, 0, 0, 7), Vertex(-410, -10, 0, 0, 8),
        Vertex(-420, 10, 0, 0, 9),  Vertex(-440, 10, 0, 0, 10)};
    const std::vector<kvUserVertex> in = comb;
    auto cut = [&](int from, float x, float t) {
        const kvUserVertex& a = in[from];
        const kvUserVertex& b = in[(from + 1) % in.size()];
        kvUserVertex v = a;
        v.X = x;
        v.Z = 0.0f;
        v.Green = a.Green + (b.Green - a.Green) * t;
        return v;
    };
    comb.resize(16);
    const std::int32_t count = Clip(world_.get(), comb, -400, -8, 20, 32.0f, 10);
    ExpectPolygon(comb, count,
                  {in[0], in[1], cut(1, -360, 2.0f / 3.0f), cut(2, -365, 0.5f), in[3], cut(3, -375, 0.5f),
                   cut(4, -385, 0.5f), in[5], cut(5, -395, 0.5f), cut(6, -405, 0.5f)});
}

TEST_F(DecalClip, ALongPolygonOnOpenFloorKeepsItsFirstTenVertices) {
    std::vector<kvUserVertex> ring;
    for (int i = 0; i < 12; ++i) {
        const float a = static_cast<float>(i) * 6.2831853f / 12.0f;
        ring.push_back(Vertex(-400 + 10 * std::cos(a), -200 + 10 * std::sin(a), 0, 0, static_cast<float>(i)));
    }
    const std::vector<kvUserVertex> in = ring;
    const std::int32_t count = Clip(world_.get(), ring, -400, -200);
    ExpectPolygon(ring, count, std::vector<kvUserVertex>(in.begin(), in.begin() + 10));
    EXPECT_EQ(ring[10].Alpha, 10.0f) << "past the result the caller's vertices stay";
}

TEST_F(DecalClip, AResultAboveTheMaximumLeavesTheInput) {
    // A diamond with one corner over the ledge: the cut gives five vertices.
    const std::vector<kvUserVertex> diamond = {Vertex(-400, 8, 0, 0, 1), Vertex(-416, -8, 0, 0, 2),
                                               Vertex(-400, -24, 0, 0, 3), Vertex(-384, -8, 0, 0, 4)};
    struct {
        std::int32_t maxCount;
        std::int32_t expected;
        bool changed;
    } const cases[] = {{4, 4, false}, {0, 4, false}, {-1, 4, false}, {5, 5, true}, {20, 5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("maximum " + std::to_string(c.maxCount));
        std::vector<kvUserVertex> poly = diamond;
        poly.resize(8);
        EXPECT_EQ(Clip(world_.get(), poly, -400, -8, c.maxCount, 32.0f, 4), c.expected);
        if (c.changed) {
            EXPECT_NEAR(poly[0].X, -408.0f, 1e-3f);
            EXPECT_NEAR(poly[0].Z, 0.0f, 1e-3f);
            EXPECT_NEAR(poly[4].X, -392.0f, 1e-3f);
        } else {
            ExpectPolygon(poly, 4, diamond);
        }
    }
}

TEST_F(DecalClip, ACountOfZeroOrLessReturnsZeroAndTouchesNothing) {
    for (const std::int32_t count : {0, -1, -100}) {
        std::vector<kvUserVertex> quad = Quad(-400, -8);
        const std::vector<kvUserVertex> before = quad;
        EXPECT_EQ(Clip(world_.get(), quad, -400, -8, 20, 32.0f, count), 0);
        ExpectPolygon(quad, 4, before);
    }
    const kvVector3 centre{-400, -2, -8};
    EXPECT_EQ(kvWorld_ClipDecalPolygon(world_.get(), nullptr, 4, 20, &centre, 32.0f), 0);
}

TEST_F(DecalClip, MoreVerticesThanTheBufferHoldsAreLeftAsTheyAre) {
    std::vector<kvUserVertex> ring;
    for (int i = 0; i < 17; ++i) ring.push_back(Vertex(-400 + static_cast<float>(i), -8, 0, 0, 1));
    const std::vector<kvUserVertex> before = ring;
    testsupport::EngineErrors errors;
    EXPECT_EQ(Clip(world_.get(), ring, -400, -8), 17);
    ExpectPolygon(ring, 17, before);
    EXPECT_TRUE(errors.Has("more than 16 vertices, left unclipped."));
}

TEST_F(DecalClip, WithoutATreeOrCentreThePolygonStays) {
    std::vector<kvUserVertex> quad = Quad(-400, -8);
    const std::vector<kvUserVertex> before = quad;
    EXPECT_EQ(kvWorld_ClipDecalPolygon(nullptr, reinterpret_cast<kvVector3*>(quad.data()), 4, 20, nullptr, 32.0f), 4);
    const kvVector3 centre{-400, -2, -8};
    KBSP_Data empty{};
    KBSP_Data* loaded = world_->BSPData;
    world_->BSPData = &empty;  // no models
    EXPECT_EQ(kvWorld_ClipDecalPolygon(world_.get(), reinterpret_cast<kvVector3*>(quad.data()), 4, 20, &centre, 32.0f),
              4);
    world_->BSPData = loaded;
    EXPECT_EQ(kvWorld_ClipDecalPolygon(world_.get(), reinterpret_cast<kvVector3*>(quad.data()), 4, 20, nullptr, 32.0f),
              4);
    ExpectPolygon(quad, 4, before);
}

// Damage to the loaded tree: the walk stops, logs and leaves the caller's polygon.
TEST_F(DecalClip, ADamagedTreeStopsAndLeavesThePolygon) {
    struct Damage {
        const char* name;
        void (*apply)(KBSP_Data& data);
    };
    const Damage cases[] = {
        {"every node's node children point back at the root",
         [](KBSP_Data& d) {
             const std::int32_t root = d.GFXModels[0].RootNode;
             for (std::int32_t i = 0; i < d.NumGFXNodes; ++i)
                 for (std::int32_t& child : d.GFXNodes[i].Children)
                     if (child >= 0) child = root;
         }},
        {"the root is its own two children",
         [](KBSP_Data& d) {
             GFX_Node& root = d.GFXNodes[d.GFXModels[0].RootNode];
             root.Children[0] = root.Children[1] = d.GFXModels[0].RootNode;
         }},
        {"a child one past the nodes",
         [](KBSP_Data& d) {
             for (std::int32_t i = 0; i < d.NumGFXNodes; ++i)
                 for (std::int32_t& child : d.GFXNodes[i].Children)
                     if (child >= 0) child = d.NumGFXNodes;
         }},
        {"leaves past the leaf array",
         [](KBSP_Data& d) {
             for (std::int32_t i = 0; i < d.NumGFXNodes; ++i)
                 for (std::int32_t& child : d.GFXNodes[i].Children)
                     if (child < 0) child = -d.NumGFXLeafs - 1;
         }},
        {"the lowest child index",
         [](KBSP_Data& d) {
             for (std::int32_t i = 0; i < d.NumGFXNodes; ++i)
                 for (std::int32_t& child : d.GFXNodes[i].Children)
                     if (child < 0) child = INT32_MIN;
         }},
        {"plane indices past the planes",
         [](KBSP_Data& d) {
             for (std::int32_t i = 0; i < d.NumGFXNodes; ++i) d.GFXNodes[i].PlaneNum = d.NumGFXPlanes + i;
         }},
        {"a negative plane index",
         [](KBSP_Data& d) {
             for (std::int32_t i = 0; i < d.NumGFXNodes; ++i) d.GFXNodes[i].PlaneNum = -1;
         }},
        {"a root past the nodes", [](KBSP_Data& d) { d.GFXModels[0].RootNode = d.NumGFXNodes + 7; }},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.apply(*world_->BSPData);
        std::vector<kvUserVertex> quad = Quad(-400, -8);
        const std::vector<kvUserVertex> before = quad;
        testsupport::EngineErrors errors;
        EXPECT_EQ(Clip(world_.get(), quad, -400, -8), 4);
        ExpectPolygon(quad, 4, before);
        EXPECT_TRUE(errors.Has("damaged BSP tree, left unclipped."));
    }
}

// A hand-made tree: node 0 splits on x = 0 with open leaf 0 behind (x < 0) and node 1 in
// front, which splits on z = 0 with open leaf 1 in front and leaf 2 of the case's
// contents behind. The centre (-8, -2, -8) is behind both planes. Mirrored, both planes
// face the other way and the children swap, which must change nothing.
class DecalClipTree : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        const bool mirrored = GetParam();
        const float s = mirrored ? -1.0f : 1.0f;
        const std::int32_t type = mirrored ? 3 : 0;
        planes_[0] = {{s, 0, 0}, 0.0f, type};
        planes_[1] = {{0, 0, s}, 0.0f, mirrored ? 3 : 2};
        const int front = mirrored ? 1 : 0;
        nodes_[0] = {};
        nodes_[0].PlaneNum = 0;
        nodes_[0].Children[front] = 1;
        nodes_[0].Children[1 - front] = -1;
        nodes_[1] = {};
        nodes_[1].PlaneNum = 1;
        nodes_[1].Children[front] = -2;
        nodes_[1].Children[1 - front] = -3;
        models_[0] = {};
        models_[0].RootNode = 0;
        data_.GFXNodes = nodes_;
        data_.NumGFXNodes = 2;
        data_.GFXPlanes = planes_;
        data_.NumGFXPlanes = 2;
        data_.GFXLeafs = leafs_;
        data_.NumGFXLeafs = 3;
        data_.GFXModels = models_;
        data_.NumGFXModels = 1;
        world_.reset(kvWorld_WorldCreate(nullptr, 0));
        ASSERT_NE(world_, nullptr);
        saved_ = world_->BSPData;
        world_->BSPData = &data_;
    }
    void TearDown() override {
        if (world_) world_->BSPData = saved_;
    }

    GFX_Plane planes_[2]{};
    GFX_Node nodes_[2]{};
    GFX_Leaf leafs_[3]{};
    GFX_Model models_[1]{};
    KBSP_Data data_{};
    KBSP_Data* saved_ = nullptr;
    WorldPtr world_;
};

TEST_P(DecalClipTree, AFarSideWithSurfaceContentsIsClippedInsteadOfCut) {
    struct {
        std::int32_t contents;
        bool surfaceGoesOn;
    } const cases[] = {{0x0, false}, {0x1, true},  {0x2, true},   {0x40, true},
                       {0x43, true}, {0x4, false}, {0x400, false}, {0x10, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("contents " + std::to_string(c.contents));
        leafs_[2].Contents = c.contents;
        std::vector<kvUserVertex> quad = Quad(-8, -8);  // x and z from -24 to 8
        const std::int32_t count = Clip(world_.get(), quad, -8, -8);
        ASSERT_EQ(count, 4);
        float maxX = -1e9f, maxZ = -1e9f;
        for (std::int32_t i = 0; i < count; ++i) {
            maxX = std::fmax(maxX, quad[i].X);
            maxZ = std::fmax(maxZ, quad[i].Z);
        }
        // Surface beyond x = 0: the walk goes on into it and cuts at z = 0; else it cuts at x = 0.
        EXPECT_NEAR(maxX, c.surfaceGoesOn ? 8.0f : 0.0f, 1e-4f);
        EXPECT_NEAR(maxZ, c.surfaceGoesOn ? 0.0f : 8.0f, 1e-4f);
    }
}

// The centre exactly on x = 0. Plain, the walk takes the front as the centre's side and
// finds the back open, so the cut keeps the front, the part over leaf 2's surface.
// Mirrored, the tie puts the surface on the far side, so nothing is cut at x = 0.
TEST_P(DecalClipTree, ACentreOnAPlaneKeepsTheSideItWalksOn) {
    leafs_[2].Contents = 0x1;
    std::vector<kvUserVertex> quad = Quad(0, -8);  // x from -16 to 16
    const std::int32_t count = Clip(world_.get(), quad, 0, -8);
    ASSERT_EQ(count, 4);
    float minX = 1e9f, maxX = -1e9f, maxZ = -1e9f;
    for (std::int32_t i = 0; i < count; ++i) {
        minX = std::fmin(minX, quad[i].X);
        maxX = std::fmax(maxX, quad[i].X);
        maxZ = std::fmax(maxZ, quad[i].Z);
    }
    EXPECT_NEAR(minX, GetParam() ? -16.0f : 0.0f, 1e-4f);
    EXPECT_NEAR(maxX, 16.0f, 1e-4f);
    EXPECT_NEAR(maxZ, 0.0f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Planes, DecalClipTree, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Mirrored") : std::string("Plain");
                         });

}  // namespace decalclip_test
