/*
 * Checks how a dynamic light is added to a face's integer light buffer, with and without shadow
 * tracing, and how a light's float colour becomes the integer colour used there. LightTest builds
 * a BSP of one plane and one texture info and selects it through free functions, so a test mainly
 * sizes the buffer, places the light and adds it. TracedLightTest puts a second BSP behind a
 * world, and its solid half casts the shadows. The selected pointers refer to fixture members or
 * the fixture's world, so teardown clears them. The LightAttributes tests use no fixture and call
 * the attribute setter directly.
 */
#include "engine/World/light.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/World/kbsp.h"
#include "engine/World/world.h"
#include "engine/Engine/kverrorlog.h"
#include "tests/support/engineerrors.h"

namespace {

// Doubles as the start value of the texels, so sums begin here and not at zero. It leaves about
// 631 million before a 32-bit overflow, far above the largest sum added to it, 1000 * 512.
constexpr std::int32_t Guard = 0x5A5A5A5A;

// One face on the plane z = 0, texture axes x and y of length 1, texel spacing 16 both in
// texture units and in world units; lightmap column 0 / row 0 at s = t = 0.
class LightTest : public ::testing::Test {
protected:
    void SetUp() override {
        plane = {{0, 0, 1}, 0.0f, 2};
        tex = {};
        tex.Vecs[0] = {1, 0, 0};
        tex.Vecs[1] = {0, 1, 0};
        bsp = {};
        // The counts of 1 make index 0 the only valid plane and texture info, which the bad-index
        // test relies on.
        bsp.GFXPlanes = &plane;
        bsp.NumGFXPlanes = 1;
        bsp.GFXTexInfo = &tex;
        bsp.NumGFXTexInfo = 1;
        face = {};
        face.PlaneNum = 0;
        face.TexInfo = 0;
        info = {};
        // Texel steps and scales carry 10 fractional bits: one texel is 16 * 1024, which shifts
        // back down to 16 texture units.
        info.SStep = 16 * 1024;
        info.TStep = 16 * 1024;
        info.SScale = 1024;
        info.TScale = 1024;
        info.ColumnStep = {16, 0, 0};
        info.RowStep = {0, 16, 0};
        info.Origin = {0, 0, 1};
        SetSize(1, 1);
        light = {};
        light.Active = 1;
        // The three channels differ so that a swapped or repeated channel would show up in the
        // sums.
        light.IntColour[0] = 256;
        light.IntColour[1] = 512;
        light.IntColour[2] = 128;
        Light_SetKBSP(&bsp);
        Light_SetWorld(nullptr);
    }
    // Each test runs on a new fixture object, so a BSP pointer left selected here would dangle in
    // the next test.
    void TearDown() override {
        Light_SetKBSP(nullptr);
        Light_SetWorld(nullptr);
    }

    // The buffer is exactly width x height texels plus a guard texel that must stay untouched.
    void SetSize(int width, int height) {
        info.Lightmap.Width = static_cast<std::int16_t>(width);
        info.Lightmap.Height = static_cast<std::int16_t>(height);
        buffer.assign(static_cast<size_t>(width * height * 3 + 3), Guard);
    }
    void Place(float x, float y, float z, float radius) {
        light.Pos = {x, y, z};
        light.Radius = radius;
    }
    int Add() { return Light_AddDynamicLight(buffer.data(), &light, &face, &info); }
    int AddTraced() { return Light_AddDynamicLightTraced(buffer.data(), &light, &face, &info); }
    // Weight the texel received, given the guard start value and the light's red 256.
    std::int32_t Weight(int i, int j) const {
        const size_t at = static_cast<size_t>((i * info.Lightmap.Width + j) * 3);
        return (buffer[at] - Guard) / light.IntColour[0];
    }
    // Includes the guard texel, so it also catches writes past the end.
    bool Untouched() const {
        for (std::int32_t v : buffer)
            if (v != Guard) return false;
        return true;
    }
    bool GuardIntact() const {
        const size_t n = buffer.size();
        return buffer[n - 1] == Guard && buffer[n - 2] == Guard && buffer[n - 3] == Guard;
    }

    GFX_Plane plane;
    GFX_TexInfo tex;
    KBSP_Data bsp;
    GFX_Face face;
    FaceLightInfo info;
    DynamicLight light;
    // Three values per texel, row by row: texel (i, j) starts at (i * width + j) * 3.
    std::vector<std::int32_t> buffer;
};

TEST_F(LightTest, WeightFallsOffLinearlyAndAddsTheIntegerColour) {
    SetSize(4, 1);
    Place(0, 0, 0, 33.0f);  // on the plane: R = 33; texel j at octagonal distance 16 j
    EXPECT_EQ(Add(), 1);
    // Weight is reach minus distance: 33 - 0, 33 - 16, 33 - 32. The last would be 33 - 48 = -15,
    // and the expected 0 shows that a texel out of reach is not darkened.
    const std::int32_t weights[] = {33, 17, 1, 0};
    for (int j = 0; j < 4; ++j) {
        const size_t at = static_cast<size_t>(j * 3);
        EXPECT_EQ(buffer[at] - Guard, weights[j] * 256) << j;
        EXPECT_EQ(buffer[at + 1] - Guard, weights[j] * 512) << j;
        EXPECT_EQ(buffer[at + 2] - Guard, weights[j] * 128) << j;
    }
    EXPECT_TRUE(GuardIntact());
}

TEST_F(LightTest, PlaneDistanceShrinksTheReach) {
    SetSize(4, 1);
    const struct {
        float z, radius;
        std::int32_t w0, w2;  // weights of texels 0 and 2 (distance 0 and 32)
    } cases[] = {
        {0, 32.0f, 32, 0},     // distance exactly R: nothing
        {0, 33.0f, 33, 1},     // R - 1: weight 1
        {-5, 38.0f, 33, 1},    // behind the plane counts by its absolute distance
        {1.5f, 34.9f, 33, 1},  // reach 33.4 truncates to 33
    };
    for (const auto& c : cases) {
        SetSize(4, 1);
        Place(0, 0, c.z, c.radius);
        EXPECT_EQ(Add(), 1) << c.z << " " << c.radius;
        EXPECT_EQ(Weight(0, 0), c.w0) << c.z << " " << c.radius;
        EXPECT_EQ(Weight(0, 2), c.w2) << c.z << " " << c.radius;
    }
}

TEST_F(LightTest, LightAtOrBeyondItsReachLeavesTheBuffer) {
    // The light sits over the middle texel, at distance 0, so even the smallest weight would show.
    // Radius 10.5 at height 10 leaves a reach of 0.5, which truncates to 0 and counts as no reach.
    const struct {
        float z, radius;
    } cases[] = {{10, 10}, {-10, 10}, {20, 10}, {-20, 10}, {10, 10.5f}, {0, 0}, {0, -5}};
    for (const auto& c : cases) {
        SetSize(3, 3);
        Place(16, 16, c.z, c.radius);
        EXPECT_EQ(Add(), 0) << c.z << " " << c.radius;
        EXPECT_EQ(AddTraced(), 0) << c.z << " " << c.radius;
        EXPECT_TRUE(Untouched()) << c.z << " " << c.radius;
    }
}

TEST_F(LightTest, EmptyLightmapTouchesNothing) {
    const std::pair<int, int> sizes[] = {{0, 0}, {3, 0}, {0, 3}, {-1, 2}, {2, -1}};
    for (auto [w, h] : sizes) {
        info.Lightmap.Width = static_cast<std::int16_t>(w);
        info.Lightmap.Height = static_cast<std::int16_t>(h);
        // Sized by hand because SetSize cannot take the negative dimensions; nine values are there
        // to catch a stray write.
        buffer.assign(9, Guard);
        Place(0, 0, 0, 100.0f);
        EXPECT_EQ(Add(), 0) << w << "x" << h;
        EXPECT_EQ(AddTraced(), 0) << w << "x" << h;
        EXPECT_TRUE(Untouched()) << w << "x" << h;
    }
}

TEST_F(LightTest, GridAroundTheProjection) {
    SetSize(3, 3);
    Place(16, 16, 0, 40.0f);
    // The return value is a yes or no, not a texel count: nine texels are lit and the answer is
    // still 1.
    EXPECT_EQ(Add(), 1);
    // Centre 0, edges 16, corners 16 + 8.
    const std::int32_t expected[3][3] = {{16, 24, 16}, {24, 40, 24}, {16, 24, 16}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(Weight(i, j), expected[i][j]) << i << "," << j;
    EXPECT_TRUE(GuardIntact());
}

TEST_F(LightTest, RowsAndColumnsFollowMinST) {
    SetSize(2, 2);
    info.Lightmap.OriginU = 32;  // column 0 sits at s = 32, row 0 at t = -16
    info.Lightmap.OriginV = -16;
    Place(48, 0, 0, 20.0f);  // projects onto texel (1, 1)
    EXPECT_EQ(Add(), 1);
    EXPECT_EQ(Weight(1, 1), 20);
    EXPECT_EQ(Weight(1, 0), 4);
    EXPECT_EQ(Weight(0, 1), 4);
    // The distance is 16 + 8 = 24 against a reach of 20, so the weight stops at 0 instead of
    // becoming -4.
    EXPECT_EQ(Weight(0, 0), 0);
}

TEST_F(LightTest, AxisDistanceShiftsBeforeTheAbsoluteValue) {
    // Scale 1: the fixed-point value is sL - min s itself; t gives 0, so D = B; R = 2.
    info.SScale = 1;
    // The right shift rounds down, so the two sides differ. With minS = 1 the value -1 shifts to
    // -1, distance 1, weight 1; with minS = -1 the value 1 shifts to 0, weight 2. With minS =
    // 1025, -1025 shifts to -2 and the weight is 0.
    const struct {
        std::int32_t minS;
        std::int32_t weight;
    } cases[] = {{0, 2},     {-1, 2},    {-1023, 2}, {1, 1},  // -1 -> 1
                 {1024, 1},  {1025, 0},  {-1024, 1}, {2048, 0}};
    for (const auto& c : cases) {
        SetSize(1, 1);
        info.Lightmap.OriginU = c.minS;
        Place(0, 0, 0, 2.0f);
        Add();
        EXPECT_EQ(Weight(0, 0), c.weight) << "fixed value " << -c.minS;
    }
}

TEST_F(LightTest, OctagonalDistance) {
    // Distance is the larger offset plus half the smaller, halved with a shift. Offsets (3, 10)
    // give 10 + (3 >> 1) = 11, so radius 12 leaves weight 1 and radius 11 leaves nothing.
    const struct {
        int ds, dt;  // texture-unit offsets of the light from texel (0, 0)
        float radius;
        std::int32_t weight;
    } cases[] = {
        {10, 10, 16, 1}, {10, 10, 15, 0},    // A = B = 10 -> 15
        {3, 10, 12, 1},  {3, 10, 11, 0},     // A = 10, B = 3 -> 11
        {10, 3, 12, 1},  {-10, -3, 12, 1},   // either axis, either side
        {0, 7, 8, 1},    {1, 1, 2, 1},       // 1 + (1 >> 1) = 1
    };
    for (const auto& c : cases) {
        SetSize(1, 1);
        Place(static_cast<float>(c.ds), static_cast<float>(c.dt), 0, c.radius);
        Add();
        EXPECT_EQ(Weight(0, 0), c.weight) << c.ds << "," << c.dt << " r " << c.radius;
    }
}

TEST_F(LightTest, LightTextureCoordinatesTruncateTowardZero) {
    SetSize(1, 1);
    // Rounding down would put the light at distance 1 and give weight 1.
    Place(-0.9f, 0, 0, 2.0f);  // sL = 0, not -1
    Add();
    EXPECT_EQ(Weight(0, 0), 2);
}

TEST_F(LightTest, SeveralLightsAddUpWithoutClamping) {
    SetSize(2, 1);
    // Starts the texels at 1000 to show that existing light is added to, not replaced. Weight()
    // assumes the guard start value, so the sums are compared directly.
    std::fill(buffer.begin(), buffer.end() - 3, 1000);
    Place(0, 0, 0, 1000.0f);
    ASSERT_EQ(Add(), 1);
    light.IntColour[0] = 300;
    Place(16, 0, 0, 1000.0f);
    ASSERT_EQ(Add(), 1);
    EXPECT_EQ(buffer[0], 1000 + 1000 * 256 + 984 * 300);
    EXPECT_EQ(buffer[3], 1000 + 984 * 256 + 1000 * 300);
    EXPECT_TRUE(GuardIntact());
}

TEST_F(LightTest, BadFaceIndexesOrNoBspAnswerZero) {
    SetSize(2, 2);
    Place(0, 0, 0, 100.0f);
    // Index 1 is one past the end of the single-entry arrays; the negative and huge values test
    // the other bounds.
    const std::pair<std::int32_t, std::int32_t> faces[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {INT32_MAX, 0}};
    for (auto [planeNum, texInfo] : faces) {
        face.PlaneNum = planeNum;
        face.TexInfo = texInfo;
        EXPECT_EQ(Add(), 0) << planeNum << " " << texInfo;
        EXPECT_EQ(AddTraced(), 0) << planeNum << " " << texInfo;
    }
    face.PlaneNum = 0;
    face.TexInfo = 0;
    Light_SetKBSP(nullptr);
    EXPECT_EQ(Add(), 0);
    EXPECT_EQ(AddTraced(), 0);
    // With no BSP selected the call answers 0 even for a null buffer.
    EXPECT_EQ(Light_AddDynamicLight(nullptr, &light, &face, &info), 0);
    EXPECT_TRUE(Untouched());
    EXPECT_EQ(Light_SetKBSP(&bsp), 1);
    EXPECT_EQ(Add(), 1);  // the same face lights once the data is back
}

// Traced: a world whose BSP makes part of the face solid.
class TracedLightTest : public LightTest {
protected:
    void SetUp() override {
        // Must come first: the base setup selects a null world, which would undo the
        // Light_SetWorld below.
        LightTest::SetUp();
        worldPlane = {{1, 0, 0}, 40.0f, 0};  // x = 40: in front empty, behind solid
        node = {};
        // A negative child is a leaf, stored as -(leaf + 1): -1 is leaf 0, the empty one, and -2
        // is leaf 1, the solid one.
        node.Children[0] = -1;
        node.Children[1] = -2;
        node.PlaneNum = 0;
        leafs[0] = {};
        leafs[1] = {};
        leafs[1].Contents = 0x1;
        worldBsp = {};
        worldBsp.GFXNodes = &node;
        worldBsp.NumGFXNodes = 1;
        worldBsp.GFXLeafs = leafs;
        worldBsp.NumGFXLeafs = 2;
        worldBsp.GFXPlanes = &worldPlane;
        worldBsp.NumGFXPlanes = 1;
        world = kvWorld_WorldCreate(nullptr, 0);
        ASSERT_NE(world, nullptr);
        world->BSPData = &worldBsp;
        EXPECT_EQ(Light_SetWorld(world), 1);
    }
    void TearDown() override {
        // The world is deselected before it is freed, so the light code never holds a freed
        // pointer.
        LightTest::TearDown();
        kvWorld_Free(world);
    }
    std::set<std::pair<int, int>> Lit() const {
        std::set<std::pair<int, int>> out;
        for (int i = 0; i < info.Lightmap.Height; ++i)
            for (int j = 0; j < info.Lightmap.Width; ++j)
                if (Weight(i, j) != 0) out.insert({i, j});
        return out;
    }

    // worldBsp points at this plane and at node, so a test can change the solid region after setup
    // by assigning to them.
    GFX_Plane worldPlane;
    GFX_Node node;
    GFX_Leaf leafs[2];
    KBSP_Data worldBsp;
    kvWorld* world = nullptr;
};

TEST_F(TracedLightTest, ShadowFollowsTexelPositionsOverSkippedTexels) {
    // Texel (i, j) lies at world (16 j, 16 i, 1); the light sits over texel (4, 4) with
    // R = 40. In reach: (4,4) (4,3) (3,4) (3,3) (4,2) (2,4); x < 40 (columns 0..2) is solid.
    // Row 4 starts with two texels out of reach: its column 3 is lit only when the
    // position advanced over them.
    SetSize(5, 5);
    // Height 1 above the face takes 1 off the radius, leaving 40. Texels (3, 2) and (2, 3) are at
    // distance 32 + 8 = 40, exactly the reach, and so get nothing. Column 3 lies at x = 48, in the
    // empty half; a position that missed the two skipped texels would put it at x = 16, in the
    // solid.
    Place(64, 64, 1, 41.0f);
    EXPECT_EQ(AddTraced(), 1);
    const std::set<std::pair<int, int>> expected{{4, 4}, {4, 3}, {3, 4}, {3, 3}, {2, 4}};
    EXPECT_EQ(Lit(), expected);
    EXPECT_EQ(Weight(4, 4), 40);
    EXPECT_EQ(Weight(4, 3), 24);
    EXPECT_EQ(Weight(2, 4), 8);
    EXPECT_TRUE(GuardIntact());

    // Without shadows the solid column 2 gets its light too.
    SetSize(5, 5);
    EXPECT_EQ(Add(), 1);
    EXPECT_EQ(Weight(4, 2), 8);
}

TEST_F(TracedLightTest, RowStepMovesTheShadowAcrossRows) {
    // Solid where x + y >= 72 (world units); texel (i, j) at (16 j, 16 i): shadowed when
    // i + j >= 5, lit otherwise (every texel is in reach).
    worldPlane = {{1, 1, 0}, 72.0f, 3};
    // Swapped against the setup, so the front side of the plane is now the solid one.
    node.Children[0] = -2;
    node.Children[1] = -1;
    SetSize(4, 4);
    Place(0, 0, 1, 1000.0f);
    EXPECT_EQ(AddTraced(), 1);
    std::set<std::pair<int, int>> expected;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (i + j < 5) expected.insert({i, j});
    EXPECT_EQ(Lit(), expected);
}

TEST_F(TracedLightTest, AllBlockedGivesZeroAndLeavesTheBuffer) {
    SetSize(3, 3);
    Place(0, 0, 1, 1000.0f);  // light inside the solid: every segment is blocked
    // The reach is 999, so the 0 comes from the blocked segments and not from the distance.
    EXPECT_EQ(AddTraced(), 0);
    EXPECT_TRUE(Untouched());
}

TEST_F(TracedLightTest, WithoutWorldOrBspTracedEqualsPlain) {
    SetSize(5, 5);
    Place(64, 64, 1, 41.0f);
    Add();
    // A copy, because SetSize refills the buffer before each traced run.
    const std::vector<std::int32_t> plain = buffer;
    for (int step = 0; step < 2; ++step) {
        if (step == 0) Light_SetWorld(nullptr);
        if (step == 1) {
            Light_SetWorld(world);
            world->BSPData = nullptr;
        }
        SetSize(5, 5);
        EXPECT_EQ(AddTraced(), 1) << step;
        EXPECT_EQ(buffer, plain) << step;
    }
}

TEST(LightAttributes, StoresTheLightAndItsIntegerColour) {
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    DynamicLight* added = kvWorld_AddLight(world);
    ASSERT_NE(added, nullptr);
    DynamicLight& light = *added;
    const kvVector3 pos{1, -2, 3.5f};
    const float colour[4] = {195.0f, 100.0f, 255.0f, 128.0f};
    EXPECT_EQ(kvWorld_SetLightAttributes(world, &light, &pos, colour, 250.0f, 1), 1);
    EXPECT_EQ(light.Active, 1);
    EXPECT_EQ(light.Pos.X, 1.0f);
    EXPECT_EQ(light.Pos.Y, -2.0f);
    EXPECT_EQ(light.Pos.Z, 3.5f);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(light.Colour[c], colour[c]);
    EXPECT_EQ(light.Radius, 250.0f);
    EXPECT_EQ(light.CastShadow, 1);
    // The factor is 256 / 195, so 195 must give exactly 256, not 255 through rounding error.
    EXPECT_EQ(light.IntColour[0], 256);
    EXPECT_EQ(light.IntColour[1], 131);  // 131.28
    EXPECT_EQ(light.IntColour[2], 334);  // 334.77
    EXPECT_EQ(world->Lights->NumActive, 1);
    kvWorld_Free(world);
}

TEST(LightAttributes, IntegerColourTruncatesTowardZero) {
    // The negative cases tell truncation from rounding down: -1 scales to about -1.31 and must
    // give -1, not -2; -0.5 must give 0, not -1.
    const struct {
        float component;
        std::int32_t value;
    } cases[] = {{0, 0}, {0.5f, 0}, {0.77f, 1}, {1, 1}, {97.5f, 128}, {390, 512}, {-1, -1}, {-0.5f, 0}, {-195, -256}};
    DynamicLight light{};
    const kvVector3 pos{0, 0, 0};
    for (const auto& c : cases) {
        const float colour[4] = {c.component, c.component, c.component, 0};
        // A null world is accepted, and the light is still filled in.
        ASSERT_EQ(kvWorld_SetLightAttributes(nullptr, &light, &pos, colour, 1.0f, 0), 1);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(light.IntColour[k], c.value) << c.component;
    }
}

TEST(LightAttributes, NullArgumentsFailWithARecord) {
    DynamicLight light{};
    const kvVector3 pos{0, 0, 0};
    const float colour[4] = {1, 1, 1, 1};
    testsupport::EngineErrors errors;
    EXPECT_EQ(kvWorld_SetLightAttributes(nullptr, nullptr, &pos, colour, 1.0f, 0), 0);
    EXPECT_EQ(kvWorld_SetLightAttributes(nullptr, &light, nullptr, colour, 1.0f, 0), 0);
    EXPECT_EQ(kvWorld_SetLightAttributes(nullptr, &light, &pos, nullptr, 1.0f, 0), 0);
    // One record for each null light, position or colour. The world is null in all three calls and
    // adds no record of its own.
    EXPECT_EQ(errors.Count(), 3);
    // The second and third calls passed a valid light with radius 1, so a radius still at 0 shows
    // they failed before storing it.
    EXPECT_EQ(light.Radius, 0.0f);
}

}  // namespace
