// Curved patches: the level by distance, the curve points and the grid they make, the
// quads clipped to the view and handed to the driver, and the patch polygons world
// creation makes and its release lets go of.
#include "engine/World/patch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <limits>
#include <numbers>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/frustum.h"
#include "engine/Engine/ram.h"
#include "engine/World/texturepool.h"
#include "engine/World/world.h"
#include "tests/engine/World/kbspworld.h"
#include "tests/support/animfiles.h"
#include "tests/support/engineerrors.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/vfiles.h"

namespace patch_test {

constexpr float kPi = std::numbers::pi_v<float>;

// The defaults give a black, opaque vertex, so a test that cares just about position can stop
// after z. The closing 0 fills the tenth and last value of the initialiser.
kvUserVertex Vertex(float x, float y, float z, float u = 0, float v = 0, float r = 0, float g = 0, float b = 0,
                    float a = 255) {
    return kvUserVertex{x, y, z, u, v, r, g, b, a, 0};
}

kvVector3 Mid(const kvUserVertex& a, const kvUserVertex& b) {
    return {(a.X + b.X) / 2, (a.Y + b.Y) / 2, (a.Z + b.Z) / 2};
}

// A parallelogram from V0 along A (to V1) and along B (to V3), every control point on the
// straight lines: a flat patch. u runs 0..1 along A, v 0..1 along B, red 0..255 along A.
Patch_Block FlatPatch(const kvVector3& origin, const kvVector3& a, const kvVector3& b, float alpha = 255) {
    // Value-initialised, because Poly and Bitmap are not set in this function; a block meant for
    // drawing still has to go through the fixture's Carry.
    Patch_Block block{};
    // s and t place the point while u and v are stored as given. Red follows u and blue follows v,
    // so a quad whose rows and columns were swapped would show up in its colours as well.
    const auto at = [&](float s, float t, float u, float v) {
        return Vertex(origin.X + s * a.X + t * b.X, origin.Y + s * a.Y + t * b.Y, origin.Z + s * a.Z + t * b.Z, u, v,
                      255 * u, 0, 255 * v, alpha);
    };
    // The corners run round the outline, not row by row: index 2 is the corner opposite V0, and
    // index 3 is back beside V0. A grid row therefore goes from 0 to 1, and the row facing it from
    // 3 to 2.
    block.Corners[0] = at(0, 0, 0, 0);
    block.Corners[1] = at(1, 0, 1, 0);
    block.Corners[2] = at(1, 1, 1, 1);
    block.Corners[3] = at(0, 1, 0, 1);
    const kvUserVertex* v = block.Corners;
    // A control point half-way between its ends makes the curve a straight line at even speed: (1
    // - t)^2 a + 2t(1 - t)(a + b)/2 + t^2 b comes to (1 - t) a + t b. That is why the tests can
    // work out the points of a flat patch with plain linear sums.
    block.Controls[0] = Mid(v[0], v[1]);
    block.Controls[1] = Mid(v[1], v[2]);
    block.Controls[2] = Mid(v[3], v[2]);
    block.Controls[3] = Mid(v[0], v[3]);
    // The middle of the diagonal V0 to V2. In a parallelogram the other diagonal has the same
    // middle, so the centre control point bends neither direction.
    block.Controls[4] = Mid(v[0], v[2]);
    return block;
}

// The curve parameter of grid point k of n.
float Step(int k, int n) { return k == n - 1 ? 1.0f : static_cast<float>(k) / static_cast<float>(n); }

// A band starts at its limit: 50 already belongs to 12 while 49.99 still gets 14. Infinity and NaN
// both have to end at 2, the coarsest grid; NaN fails every ordered comparison, so a lookup that
// tests for "far" instead of "near" could treat it differently.
TEST(PatchLevel, EachDistanceBandHasItsGridSize) {
    const struct {
        float distance;
        int level;
    } cases[] = {
        {0, 14},       {49, 14},     {49.99f, 14}, {50, 12},   {99.9f, 12}, {100, 10}, {199.9f, 10},
        {200, 8},      {399.9f, 8},  {400, 6},     {799.9f, 6}, {800, 5},   {1599.9f, 5}, {1600, 4},
        {1999.9f, 4},  {2000, 3},    {2999.9f, 3}, {3000, 2},  {1e9f, 2},
        {std::numeric_limits<float>::infinity(), 2}, {std::numeric_limits<float>::quiet_NaN(), 2},
    };
    for (const auto& c : cases) EXPECT_EQ(Patch_Level(c.distance), c.level) << c.distance;
}

// At t = 0.25 the weights are 0.5625, 0.375 and 0.0625, so x = 0.375 * 10 + 0.0625 * 20 = 5 and y
// = 0.375 * 20 = 7.5. The control point has no texture coordinates or colours of its own, so those
// run straight from a to b.
TEST(PatchInterpolate, PositionOnTheCurveAttributesStraightAlphaFromTheStart) {
    const kvUserVertex a = Vertex(0, 0, 0, 0.0f, 1.0f, 0, 100, 200, 40);
    // The alpha is far from the 40 of the start vertex on purpose: blending would give 85 at t =
    // 0.25 and 220 at t = 1, and neither could pass for 40.
    const kvUserVertex b = Vertex(20, 0, 4, 2.0f, 3.0f, 200, 0, 100, 220);
    const kvVector3 c{10, 20, 0};
    const struct {
        float t;
        kvVector3 position;  // (1 - t)^2 a + 2t(1 - t) c + t^2 b, worked by hand
    } cases[] = {
        {0.0f, {0, 0, 0}}, {0.25f, {5, 7.5f, 0.25f}}, {0.5f, {10, 10, 1}}, {1.0f, {20, 0, 4}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.t);
        // Filled with -1, which is not an expected value of any field checked below, so a field
        // the call leaves unwritten fails the test.
        kvUserVertex out = Vertex(-1, -1, -1, -1, -1, -1, -1, -1, -1);
        Patch_InterpolateVertex(&a, &c, &b, k.t, &out);
        EXPECT_NEAR(out.X, k.position.X, 1e-5f);
        EXPECT_NEAR(out.Y, k.position.Y, 1e-5f);
        EXPECT_NEAR(out.Z, k.position.Z, 1e-5f);
        EXPECT_NEAR(out.U, 2.0f * k.t, 1e-5f);
        EXPECT_NEAR(out.V, 1.0f + 2.0f * k.t, 1e-5f);
        EXPECT_NEAR(out.Red, 200 * k.t, 1e-4f);
        EXPECT_NEAR(out.Green, 100 - 100 * k.t, 1e-4f);
        EXPECT_NEAR(out.Blue, 200 - 100 * k.t, 1e-4f);
        EXPECT_EQ(out.Alpha, 40.0f) << "even at the far end";
    }
}

// Patch_TessellateRow writes into the same grid that Patch_Tessellate fills and Patch_Grid
// returns, starting at the index it is given. What was there before stays outside the row, so a
// row written too long or at the wrong place would spoil its neighbours.
TEST(PatchGrid, ARowHoldsItsEndsWholeAndInnerPointsAtKOverN) {
    // Fill the grid with something else first, so the row's neighbours can be checked.
    const Patch_Block background = FlatPatch({1000, 1000, 1000}, {1, 0, 0}, {0, 1, 0});
    // 14 x 14 fills 196 points, with x between 1000 and 1001 throughout, so the points next to the
    // row under test hold values the row itself can never produce.
    Patch_Tessellate(&background, 14, 14);
    const kvUserVertex s = Vertex(0, 0, 0, 0, 0, 0, 0, 0, 10);
    const kvUserVertex e = Vertex(10, 0, 0, 1, 2, 50, 60, 70, 90);
    const kvVector3 m{5, 10, 0};
    // The row takes the grid points 20 to 24, which leaves 19 and 25 as the neighbours to look at
    // afterwards.
    constexpr int n = 5, first = 20;
    Patch_TessellateRow(&s, &m, &e, n, first);
    const Patch_GridVertex* grid = Patch_Grid();

    EXPECT_EQ(grid[first].Position.X, 0.0f);
    EXPECT_EQ(grid[first].Alpha, 10.0f);
    const Patch_GridVertex& last = grid[first + n - 1];
    EXPECT_EQ(last.Position.X, 10.0f);
    EXPECT_EQ(last.U, 1.0f);
    EXPECT_EQ(last.Blue, 70.0f);
    EXPECT_EQ(last.Alpha, 90.0f) << "the end point is the end vertex, alpha and all";
    // t = 0.2, 0.4, 0.6: the last step is 2 / n. Curve through (0,0) (5,10) (10,0): x = 10t, y = 20t(1 - t).
    for (int k = 1; k < n - 1; ++k) {
        const float t = static_cast<float>(k) / n;
        const Patch_GridVertex& g = grid[first + k];
        EXPECT_NEAR(g.Position.X, 10 * t, 1e-5f) << k;
        EXPECT_NEAR(g.Position.Y, 20 * t * (1 - t), 1e-5f) << k;
        EXPECT_NEAR(g.U, t, 1e-6f) << k;
        EXPECT_NEAR(g.Green, 60 * t, 1e-4f) << k;
        EXPECT_EQ(g.Alpha, 10.0f) << k;
    }
    // Pins the divisor: 3 / 5 of the way is x = 6, whereas dividing by n - 1 would put this point
    // at 7.5.
    EXPECT_NEAR(grid[first + 3].Position.X, 6.0f, 1e-5f);
    EXPECT_GT(grid[first - 1].Position.X, 999.0f) << "before the row: untouched";
    EXPECT_GT(grid[first + n].Position.X, 999.0f) << "after the row: untouched";
}

TEST(PatchGrid, AFlatPatchStaysOnItsParallelogram) {
    // Tilted, and longer one way than the other, so rows and columns cannot be swapped.
    const kvVector3 origin{3, -2, 7}, a{40, 0, 10}, b{0, 12, -6};
    const Patch_Block block = FlatPatch(origin, a, b);
    // 2 and 14 are the coarsest and finest levels Patch_Level gives. At 2 there are no inner
    // points at all, so the other sizes are what exercises the curve itself.
    for (int n : {2, 3, 5, 14}) {
        SCOPED_TRACE(n);
        Patch_Tessellate(&block, n, n);
        const Patch_GridVertex* grid = Patch_Grid();
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) {
                // The spacing is uneven: for n = 3 the parameters are 0, 1/3 and 1, so the last
                // cell is twice as wide as the first.
                const float s = Step(c, n), t = Step(r, n);
                // Rows are packed n apart, not at a fixed width: at n = 3 the point in row 1,
                // column 2 is index 5. Columns advance along A and rows along B.
                const Patch_GridVertex& g = grid[r * n + c];
                EXPECT_NEAR(g.Position.X, origin.X + s * a.X + t * b.X, 1e-4f) << r << "," << c;
                EXPECT_NEAR(g.Position.Y, origin.Y + s * a.Y + t * b.Y, 1e-4f) << r << "," << c;
                EXPECT_NEAR(g.Position.Z, origin.Z + s * a.Z + t * b.Z, 1e-4f) << r << "," << c;
                EXPECT_NEAR(g.U, s, 1e-5f) << r << "," << c;
                EXPECT_NEAR(g.V, t, 1e-5f) << r << "," << c;
            }
        }
    }
}

TEST(PatchGrid, AtTwoTheGridIsTheFourCorners) {
    Patch_Block block = FlatPatch({0, 0, 0}, {10, 0, 0}, {0, 10, 0});
    block.Controls[4] = {5, 5, 500};  // the centre cannot show in a grid of corners
    Patch_Tessellate(&block, 2, 2);
    const Patch_GridVertex* grid = Patch_Grid();
    // The grid goes row by row and the corners go round the outline, so the second row holds them
    // the other way about: grid[2] is V3 and grid[3] is V2.
    const int corner[4] = {0, 1, 3, 2};  // V0 V1 on row 0, V3 V2 on row 1
    for (int i = 0; i < 4; ++i) {
        // Compared without a tolerance, because at n = 2 both parameters are just 0 and 1, where
        // the ends are taken whole and nothing is interpolated.
        const kvUserVertex& v = block.Corners[corner[i]];
        EXPECT_EQ(grid[i].Position.X, v.X) << i;
        EXPECT_EQ(grid[i].Position.Y, v.Y) << i;
        EXPECT_EQ(grid[i].Position.Z, v.Z) << i;
        EXPECT_EQ(grid[i].U, v.U) << i;
        EXPECT_EQ(grid[i].V, v.V) << i;
    }
}

TEST(PatchGrid, TheCentreControlRaisesOnlyTheInside) {
    Patch_Block block = FlatPatch({0, 0, 0}, {30, 0, 0}, {0, 30, 0});
    // The four edge control points stay at z = 0, so the outer curves remain flat and the height
    // can come from the middle curve alone.
    block.Controls[4].Z = 8;
    Patch_Tessellate(&block, 3, 3);
    const Patch_GridVertex* grid = Patch_Grid();
    // In a 3 x 3 grid, index 4 is the one point that is not on the border.
    for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) EXPECT_NEAR(grid[i].Position.Z, 0.0f, 1e-6f) << "edge point " << i;
    // t = 1/3 both ways: the middle curve is at 2 (1/3)(2/3) 8 = 32/9 there, the point 4/9 of that.
    EXPECT_NEAR(grid[4].Position.Z, 128.0f / 81.0f, 1e-5f);
    // Lifting z leaves x and y alone: a third of the way along 30 is still 10.
    EXPECT_NEAR(grid[4].Position.X, 10.0f, 1e-5f);
    EXPECT_NEAR(grid[4].Position.Y, 10.0f, 1e-5f);
}

// A 640 x 480 camera at the origin looking down -Z with a 90-degree view, its world
// frustum without fog, and the recording driver.
class PatchRender : public ::testing::Test {
protected:
    void SetUp() override {
        // The fog end is a setting of the engine, not of the camera, so it is put in place before
        // the frustum is built and does not depend on which test ran earlier.
        kvEngine_SetCurrentFogEnd(-1.0f);
        // The rectangle names the first and last pixel, both included, so 0 to 639 is 640 wide.
        const kvRect view{0, 639, 0, 479};
        camera_ = kvCamera_Create(kPi / 2, &view);
        ASSERT_NE(camera_, nullptr);
        // Starts as all zeros; with the diagonal set to 1 it becomes the identity, and the
        // translation left at zero puts the camera at the origin.
        kvTransform identity{};
        identity.AX = identity.BY = identity.CZ = 1;
        kvCamera_SetTransform(camera_, &identity);
        // The frustum is made in two steps, first in the camera's own space and then moved into
        // the world. The camera's transform must be set before the second step, since that step
        // reads the placement from the camera.
        kvFrustum local;
        kvFrustum_SetFromCamera(&local, camera_);
        kvFrustum_TransformToWorldSpace(&local, camera_, &frustum_);
        DRV_PixelFormat format{kvPixelFormat_XRGB32, DRV_PF_3D};
        // The bitmap needs a real handle from this driver, because the tests compare the handle
        // drawn with against this one.
        bitmap_.THandle = driver_.THandle_Create(16, 16, 1, &format);
        ASSERT_NE(bitmap_.THandle, nullptr);
        // Creating the handle went through the recording driver too, so the record is wiped to let
        // the tests count from zero.
        driver_.ClearCalls();
    }
    void TearDown() override {
        driver_.THandle_Destroy(bitmap_.THandle);
        Ram_FreeAndNull(&camera_);
    }

    // The block carried by a polygon at its centre with the given user flags.
    void Carry(Patch_Block& block, std::int32_t flags) {
        // The polygon is a fixture member and is reset here, so one test can carry several blocks
        // in turn. Polygon and block then point at each other: the block must stay where it is,
        // and stay alive, until it has been drawn. The vertex is a copy of the centre control
        // point, so moving that point afterwards does not move the polygon.
        poly_ = kvUserPoly{};
        poly_.Vertices[0] = Vertex(block.Controls[4].X, block.Controls[4].Y, block.Controls[4].Z);
        poly_.NumVertices = 1;
        poly_.Data = &block;
        poly_.Type = kvUserPoly_Patch;
        poly_.Flags = flags;
        block.Poly = &poly_;
        block.Bitmap = &bitmap_;
    }

    // Clears the record first, so the result holds the polygons of this one draw. The return value
    // is expected to be 1 even when nothing ends up on the screen.
    std::vector<testsupport::ScreenPolygon> Draw(Patch_Block& block) {
        driver_.ClearCalls();
        EXPECT_EQ(Patch_Render(&driver_, &block, &frustum_, camera_), 1);
        return driver_.ScreenPolygons();
    }

    // Expected positions come from the camera's own projection, so a test checks that the patch
    // agrees with the camera without repeating the projection sums.
    kvVector3 Screen(const kvVector3& world) {
        kvVector3 s;
        EXPECT_TRUE(kvCamera_TransformAndProject(camera_, &world, &s));
        return s;
    }

    testsupport::RecordingDriver driver_;
    kvCamera* camera_ = nullptr;
    kvFrustum frustum_{};
    kvBitmap bitmap_{};
    kvUserPoly poly_{};
};

TEST_F(PatchRender, TheDistanceDecidesHowManyQuadsAreDrawn) {
    const struct {
        float depth;
        int quads;
    } cases[] = {{49, 13 * 13}, {50, 11 * 11}, {2999, 2 * 2}, {3000, 1}, {20000, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        // 20 x 20 about the line of sight, centred c.depth ahead.
        Patch_Block block = FlatPatch({-10, -10, -c.depth}, {20, 0, 0}, {0, 20, 0});
        Carry(block, 0);
        const std::vector<testsupport::ScreenPolygon> polys = Draw(block);
        ASSERT_EQ(static_cast<int>(polys.size()), c.quads);
        EXPECT_EQ(driver_.CountOf("RenderScreenTexturePoly"), c.quads);
        for (const testsupport::ScreenPolygon& p : polys) {
            EXPECT_TRUE(p.Textured);
            EXPECT_EQ(p.Texture, driver_.HandleId(bitmap_.THandle));
            EXPECT_EQ(p.Vertices.size(), 4u) << "wholly inside: nothing cut";
        }
    }
}

// The block itself lies 3000 ahead, which would mean a single quad. Once the polygon's vertex says
// 20 ahead the level is 14, so 13 x 13 quads show that the distance is read from the polygon and
// not from the block's points.
TEST_F(PatchRender, TheLevelGoesByTheCarryingPolygonsVertex) {
    Patch_Block block = FlatPatch({-10, -10, -3000}, {20, 0, 0}, {0, 20, 0});
    Carry(block, 0);
    poly_.Vertices[0] = Vertex(0, 0, -20);  // said to be near: the finest grid
    EXPECT_EQ(Draw(block).size(), 13u * 13u);
}

TEST_F(PatchRender, AFarPatchIsItsCornerQuadProjected) {
    Patch_Block block = FlatPatch({-100, -50, -4000}, {200, 0, 0}, {0, 100, 0});
    // 0x1C is 0x04, 0x08 and 0x10 together, yet two bits reach the driver: 0x12 is 0x02 and 0x10.
    // The user flags are translated, not passed through.
    Carry(block, 0x1C);
    const std::vector<testsupport::ScreenPolygon> polys = Draw(block);
    ASSERT_EQ(polys.size(), 1u);
    const testsupport::ScreenPolygon& p = polys[0];
    EXPECT_EQ(p.Flags, 0x12u) << "user 0x08 and 0x10 as the driver takes them; opaque";
    ASSERT_EQ(p.Vertices.size(), 4u);
    // The two reorderings cancel out: the grid keeps V3 before V2, and a quad is walked along its
    // first row and back along its second, so the vertices come out as V0, V1, V2, V3 again.
    const int order[4] = {0, 1, 2, 3};  // (r, c), (r, c + 1), (r + 1, c + 1), (r + 1, c) at n = 2
    for (int i = 0; i < 4; ++i) {
        const kvUserVertex& v = block.Corners[order[i]];
        const kvVector3 s = Screen({v.X, v.Y, v.Z});
        EXPECT_NEAR(p.Vertices[i].x, s.X, 1e-3f) << i;
        EXPECT_NEAR(p.Vertices[i].y, s.Y, 1e-3f) << i;
        EXPECT_NEAR(p.Vertices[i].z, s.Z, 1e-3f) << i;
        EXPECT_NEAR(p.Vertices[i].u, v.U, 1e-6f) << i;
        EXPECT_NEAR(p.Vertices[i].v, v.V, 1e-6f) << i;
        EXPECT_NEAR(p.Vertices[i].r, v.Red, 1e-3f) << i;
        EXPECT_NEAR(p.Vertices[i].b, v.Blue, 1e-3f) << i;
    }
    EXPECT_EQ(p.Vertices[0].a, 255.0f);
}

TEST_F(PatchRender, ATranslucentPatchCarriesItsAlphaAndTheBlendFlag) {
    Patch_Block block = FlatPatch({-10, -10, -3000}, {20, 0, 0}, {0, 20, 0}, 128);
    Carry(block, 0);
    const std::vector<testsupport::ScreenPolygon> polys = Draw(block);
    ASSERT_EQ(polys.size(), 1u);
    // The polygon's user flags are 0 here, so the 0x01 can only come from the vertex alpha being
    // below 255. The opaque patch drawn with 0x1C does not get this bit.
    EXPECT_EQ(polys[0].Flags, 0x01u);
    EXPECT_EQ(polys[0].Vertices[0].a, 128.0f);
}

TEST_F(PatchRender, APatchHalfOutsideIsCutAtTheEdgeOfTheView) {
    // 40 ahead the right side of the view is at x = e. Columns 5 apart at n = 12
    // (t = 0, 1/12 .. 10/12, 1), the side half-way between columns 7 and 8.
    const float e = 40 * camera_->TanHalfHorizontal;
    // The patch reaches from e - 37.5 to e + 22.5. Column 7 is then at e - 2.5 and column 8 at e +
    // 2.5, so the eighth quad of a row is the one that gets cut, and columns 8 to 11 bound the
    // three that lie outside.
    Patch_Block block = FlatPatch({e - 37.5f, -10, -40}, {60, 0, 0}, {0, 20, 0});
    Carry(block, 0);
    // The column sums hold for level 12 alone, so this is asserted first. With e near 40 the
    // centre is at about (32.5, 0, -40): the straight distance is about 51.5 and the sum taken
    // here 72.5, both inside the band from 50 to 100.
    ASSERT_EQ(Patch_Level(std::fabs(block.Controls[4].X) + std::fabs(block.Controls[4].Z)), 12);
    const std::vector<testsupport::ScreenPolygon> polys = Draw(block);
    EXPECT_EQ(polys.size(), 11u * 8u) << "per row: seven whole quads, one cut, three outside";
    int cut = 0;
    for (const testsupport::ScreenPolygon& p : polys) {
        bool atEdge = false;
        for (const kvDraw_Vertex& v : p.Vertices) {
            EXPECT_LE(v.x, camera_->Right + 0.5f);
            EXPECT_GE(v.x, camera_->Left - 0.5f);
            // One pixel is enough to tell the cut quads apart: the last uncut column is 2.5 short
            // of the edge, about 20 pixels at this depth.
            if (std::fabs(v.x - camera_->Right) < 1.0f) atEdge = true;
        }
        if (atEdge) ++cut;
    }
    EXPECT_EQ(cut, 11);
}

TEST_F(PatchRender, ACutCornerQuadKeepsItsTextureAndColourAtTheCut) {
    // 4000 ahead, x from -1000 to 5000, the right side of the view between them.
    const float e = 4000 * camera_->TanHalfHorizontal;
    // The patch is flat and faces the camera, so u grows evenly with x. With e near 4000 the cut
    // is at (4000 + 1000) / 6000, about 0.833, and red there is about 212.5.
    const float at = (e + 1000) / 6000;
    Patch_Block block = FlatPatch({-1000, -100, -4000}, {6000, 0, 0}, {0, 200, 0});
    Carry(block, 0);
    const std::vector<testsupport::ScreenPolygon> polys = Draw(block);
    ASSERT_EQ(polys.size(), 1u);
    // Cutting off one side removes two corners and adds two new points, so the quad still has four
    // vertices.
    ASSERT_EQ(polys[0].Vertices.size(), 4u);
    int atEdge = 0;
    for (const kvDraw_Vertex& v : polys[0].Vertices) {
        // Skips the two original corners on the left and leaves the points made by the cut.
        if (std::fabs(v.x - camera_->Right) > 1.0f) continue;
        ++atEdge;
        EXPECT_NEAR(v.u, at, 1e-4f);
        EXPECT_NEAR(v.r, 255.0f * at, 0.05f);
    }
    // One new point on the upper edge and one on the lower.
    EXPECT_EQ(atEdge, 2);
}

TEST_F(PatchRender, APatchOutsideTheViewDrawsNothing) {
    const struct {
        const char* where;
        kvVector3 origin;
    } cases[] = {{"behind", {-10, -10, 40}}, {"left", {-500, -10, -40}}, {"above", {-10, 300, -40}}};
    for (const auto& c : cases) {
        Patch_Block block = FlatPatch(c.origin, {20, 0, 0}, {0, 20, 0});
        Carry(block, 0);
        EXPECT_TRUE(Draw(block).empty()) << c.where;
    }
}

TEST_F(PatchRender, WithoutADriverWordNothingIsCalled) {
    Patch_Block block = FlatPatch({-10, -10, -40}, {20, 0, 0}, {0, 20, 0});
    Carry(block, 0);
    // This block is in full view and would be drawn with the finest grid, so the missing driver
    // function is the one thing that can stop it. Render still returns 1, as it does for a null
    // driver or a null block.
    driver_.RenderScreenTexturePoly = nullptr;
    EXPECT_EQ(Patch_Render(&driver_, &block, &frustum_, camera_), 1);
    EXPECT_EQ(Patch_Render(nullptr, &block, &frustum_, camera_), 1);
    EXPECT_EQ(Patch_Render(&driver_, nullptr, &frustum_, camera_), 1);
}

// The patch polygons of a world, by leaf.
std::vector<std::vector<const kvUserPoly*>> PatchPolys(const kvWorld* world) {
    std::vector<std::vector<const kvUserPoly*>> out;
    for (const WorldLeafRecord& leaf : world->BSP->Leafs) {
        // A list is added for every leaf, empty or not, so the index in the result is the index of
        // the leaf.
        out.emplace_back();
        for (const kvUserPoly* poly = leaf.UserPolygons; poly; poly = poly->Next)
            if (poly->Type == kvUserPoly_Patch) out.back().push_back(poly);
    }
    return out;
}

// A client folder holding only the texture pool's fallback, an 8 x 8 DXT1 texture, so
// that a world made with graphics finds a bitmap for every texture.
class PatchWorld : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(client_.ok());
        // A DDS file is the four magic bytes and a 124-byte header, 128 bytes in all before the
        // pixel data. The string is sized to that first, so the fields can then be written in
        // place by offset.
        std::string dds = "DDS ";
        dds.resize(128, '\0');
        // Writes the value with its lowest byte first, as DDS stores numbers: 0x1007 becomes 07 10
        // 00 00.
        const auto at = [&](std::size_t offset, std::uint32_t value) {
            for (int i = 0; i < 4; ++i) dds[offset + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
        };
        at(4, 124);
        at(8, 0x1007);
        at(12, 8);
        at(16, 8);
        at(80, 0x4);
        std::memcpy(dds.data() + 84, "DXT1", 4);
        // DXT1 packs 4 x 4 pixels into 8 bytes, so an 8 x 8 image is four blocks, or 32 bytes.
        dds.append(32, '\x55');
        const std::filesystem::path path = work_ / WBitmapPool_FallbackFileName();
        // The fallback's name may have folders in it, and opening an output file does not create
        // them.
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a world tries to load it.
        std::ofstream(path, std::ios::binary) << dds;
        // Emptied before the count is taken: a bitmap left in the cache by an earlier test would
        // otherwise be part of the starting number, and its release would throw off the comparison
        // in TearDown.
        WBitmapPool::emptyCache();
        live_ = kvBitmap_LiveCount();
    }
    void TearDown() override {
        // Bitmaps in the cache count as live, so the cache has to go before the count is compared
        // with the one from SetUp.
        WBitmapPool::emptyCache();
        EXPECT_EQ(kvBitmap_LiveCount(), live_);
    }

    // Must stay declared above client_, whose initialiser uses this folder's path.
    testfiles::GameLogFolder work_;
    testfiles::ClientFolder client_{work_.path()};
    std::int32_t live_ = 0;
};

TEST_F(PatchWorld, EachRecordBecomesAPatchPolygonInTheLeafOfItsCentre) {
    // Leaf 0 holds x >= 0, leaf 1 x < 0.
    kbsp_fixture::Parts parts = kbsp_fixture::SmallWorld();
    GFX_Patch right{};
    right.Corners[0] = {2, 0, 0};
    right.Corners[1] = {10, 0, 0};
    right.Corners[2] = {10, 8, 0};
    right.Corners[3] = {2, 8, 0};
    right.Controls[0] = {6, 0, 0};
    right.Controls[4] = {6, 4, 3};
    // Red is 0, 10, 20 and 30 for corners 0 to 3, so the 30 expected of corner 3 further down
    // proves the colours keep their order.
    for (int k = 0; k < 4; ++k) right.Colors[k] = {10.0f * k, 20, 30};
    right.Vecs[0] = {1, 0, 0};
    right.Vecs[1] = {0, 1, 0};
    right.Controls[3] = {2, 4, 0};
    // The shift is added to u as it stands, not divided by the texture's width: corner 0 is
    // expected to end up at exactly 0.75.
    right.Shift[0] = 0.75f;
    right.Scale[0] = right.Scale[1] = 1.0f;
    right.Flags = 0x21;
    right.Texture = 0;  // rock, 128 wide
    // Apart from its flags, only the centre control point differs; the corners stay at x = 2 to
    // 10. The left patch therefore lands in leaf 1 by its centre alone, even though its corners
    // are on leaf 0's side.
    GFX_Patch left = right;
    left.Controls[4] = {-6, 4, 3};
    left.Flags = 0x100;
    parts.patches = {right, left};
    parts.entData.clear();
    const std::string bytes = kbsp_fixture::Build(parts);
    animfiles::Reader file(bytes);
    testsupport::EngineErrors errors;
    kvWorld* world = kvWorld_WorldCreate(file.get(), 1);
    ASSERT_NE(world, nullptr) << testing::PrintToString(errors.Since());
    EXPECT_EQ(world->BSPData->GFXPatchData, nullptr) << "the chunk goes once its patches are made";
    EXPECT_EQ(world->NumUserPolys, 2);

    const std::vector<std::vector<const kvUserPoly*>> polys = PatchPolys(world);
    ASSERT_EQ(polys.size(), 2u);
    // Read back from the loaded world instead of taken as 128, because loading the texture can
    // change the width that the coordinates are divided by.
    const float width = static_cast<float>(world->BSPData->GFXMetadata[0].Width);
    ASSERT_GT(width, 0.0f);
    const struct {
        int leaf;
        float centreX;
        std::int32_t flags;
    } expected[] = {{0, 6, 0x2D}, {1, -6, 0x10C}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.leaf);
        ASSERT_EQ(polys[e.leaf].size(), 1u);
        const kvUserPoly* poly = polys[e.leaf][0];
        EXPECT_EQ(poly->NumVertices, 1);
        EXPECT_EQ(poly->Vertices[0].X, e.centreX);
        EXPECT_EQ(poly->Vertices[0].Z, 3.0f);
        EXPECT_EQ(poly->Flags, e.flags);
        EXPECT_EQ(poly->World, world);
        const auto* block = static_cast<const Patch_Block*>(poly->Data);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->Poly, poly);
        // The same pointer as the pool's entry: the patch uses the shared bitmap and does not make
        // one of its own.
        EXPECT_EQ(block->Bitmap, WBitmapPool::getBitmap(world->BitmapPool, 0));
        EXPECT_NE(block->Bitmap, nullptr);
        EXPECT_EQ(block->Controls[4].X, e.centreX);
        EXPECT_EQ(block->Corners[2].X, 10.0f);
        EXPECT_EQ(block->Corners[3].Red, 30.0f);
        EXPECT_EQ(block->Corners[1].Alpha, 255.0f);
        // Corner 1 takes its coordinates from control point 0, 4 along u from corner 0, and
        // corner 3 from control point 3, 4 along v; over the texture's width as the pool left it.
        EXPECT_FLOAT_EQ(block->Corners[0].U, 0.75f);
        EXPECT_FLOAT_EQ(block->Corners[1].U, 0.75f - 4.0f / width);
        EXPECT_FLOAT_EQ(block->Corners[3].V, -4.0f / width);
        EXPECT_FLOAT_EQ(block->Corners[3].U, 0.75f);
    }

    // Release lets go of the blocks before the polygons; the fuzz build's leak check
    // watches that nothing stays.
    World_FreePatches(world);
    // The polygons themselves are still in the leaf lists at this point; what has gone is their
    // block, and Data is null so that nothing can follow it.
    for (const auto& leaf : PatchPolys(world))
        for (const kvUserPoly* poly : leaf) EXPECT_EQ(poly->Data, nullptr);
    kvWorld_Free(world);
}

TEST_F(PatchWorld, FreeingPatchesLeavesOtherPolygonsData) {
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    // A local variable as Data: if World_FreePatches went by Data alone and not by the polygon's
    // type, it would try to free memory on the stack.
    int owned = 0;
    const kvUserVertex corner[3] = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)};
    kvUserPoly* plain = kvWorld_AddUserPoly(world, corner, 3, &owned, kvUserPoly_Textured, 0, 1.0f);
    ASSERT_NE(plain, nullptr);
    // Allocated with new and never deleted here, because the block passes to the polygon and
    // World_FreePatches releases it.
    auto* block = new Patch_Block{};
    kvUserPoly* patch = kvWorld_AddUserPoly(world, corner, 1, block, kvUserPoly_Patch, 0xC, 1.0f);
    ASSERT_NE(patch, nullptr);
    block->Poly = patch;
    World_FreePatches(world);
    EXPECT_EQ(patch->Data, nullptr);
    EXPECT_EQ(plain->Data, &owned);
    World_FreePatches(world);  // twice is harmless: nothing is left to free
    kvWorld_Free(world);
}

}  // namespace patch_test
