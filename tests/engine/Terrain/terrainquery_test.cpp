// Ground heights, the patch under a point, rays and boxes against the height field and the
// water, contents of a placed box, light rays, and the attached worlds answering through the
// terrain world's own queries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/Terrain/terrain.h"
#include "engine/World/collision.h"
#include "engine/World/world.h"
#include "tests/engine/Terrain/terraingrid.h"
#include "tests/engine/World/collisionworld.h"

namespace terrainquery_test {

using terraingrid::Grid;

// Several literals further down rest on this size: the 2048-unit patches, the slope normal of
// about 0.155 and the 6.4e7-unit ray limit. Changing it means working those numbers out again.
constexpr float kCell = 64.0f;

// --- Heights ------------------------------------------------------------------------

// An 8 x 8 grid whose cell (3, 3) is not flat (corners 100, 200, 300, 100) and whose sample
// (6, 1) is a hole; elsewhere the height is 10 + column + 2 x row.
float Bumpy(std::int32_t c, std::int32_t r) {
    // The two diagonals of this cell disagree (100 and 100 against 200 and 300), so a height read
    // inside it shows which way the cell is split and which triangle was used.
    if (c == 3 && r == 3) return 100.0f;
    if (c == 4 && r == 3) return 200.0f;
    if (c == 3 && r == 4) return 300.0f;
    if (c == 4 && r == 4) return 100.0f;
    // A sample of 0 marks a hole, which is why the formula below starts at 10: no ordinary sample
    // can be mistaken for one.
    if (c == 6 && r == 1) return 0.0f;
    return 10.0f + static_cast<float>(c) + 2.0f * static_cast<float>(r);
}

TEST(TerrainHeight, BilinearOnBothTrianglesZeroAtTheLowEdgesAndHolesAndTheSampleAtTheLastCorner) {
    Grid g(8, 8, kCell, Bumpy, false);
    struct Case {
        const char* what;
        float column, row;
        float expected;
    };
    // With u and v the fractions along x and z, the cell splits along its (0,0)-(1,1) diagonal.
    // Above it, u = 0.25 and v = 0.75 give 100 + 0.75 x (300 - 100) + 0.25 x (100 - 300) = 200.
    // Below it, u = 0.75 and v = 0.25 give 100 + 0.75 x (200 - 100) + 0.25 x (100 - 200) = 150.
    // The centre gives 100, where blending all four corners would give 175.
    const Case cases[] = {
        {"above the diagonal (v > u)", 3.25f, 3.75f, 200.0f},
        {"below the diagonal", 3.75f, 3.25f, 150.0f},
        {"on the diagonal", 3.5f, 3.5f, 100.0f},
        {"a corner", 3.0f, 3.0f, 100.0f},
        {"column 0", 0.5f, 2.5f, 0.0f},
        {"row 0", 2.5f, 0.5f, 0.0f},
        {"a cell with a hole corner", 5.5f, 1.5f, 0.0f},
        {"the cell beside it shares the hole", 6.5f, 0.5f + 1.0f, 0.0f},
        {"the last column, along z", 7.0f, 2.5f, 10.0f + 7.0f + 5.0f},
        {"the last row, along x", 2.5f, 7.0f, 10.0f + 2.5f + 14.0f},
        {"the last corner is its sample", 7.5f, 7.5f, 10.0f + 7.0f + 14.0f},
        {"past the grid", 8.5f, 2.0f, 0.0f},
        {"before the grid", -0.5f, 2.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(kvTerrain_GetHeight(g.terrain(), g.X(c.column), g.Z(c.row)), c.expected, 1e-3f) << c.what;
    // NaN fails every ordered comparison and 1e30 does not fit an integer column, so both must be
    // turned away before a cell index is made from them.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(kvTerrain_GetHeight(g.terrain(), nan, 0.0f), 0.0f);
    EXPECT_EQ(kvTerrain_GetHeight(g.terrain(), 1e30f, 0.0f), 0.0f);
}

TEST(TerrainHeight, TheSampleHeightIsTheCellsFirstSampleAndOneOutside) {
    Grid g(8, 8, kCell, Bumpy, false);
    // Column 3.9 and row 4.1 belong to cell (3, 4), whose first sample is 300. Rounding to the
    // nearest sample would pick (4, 4) and give 100.
    EXPECT_FLOAT_EQ(kvTerrain_GetSampleHeight(g.terrain(), g.X(3.9f), g.Z(4.1f)), 300.0f);
    EXPECT_FLOAT_EQ(kvTerrain_GetSampleHeight(g.terrain(), g.X(6.5f), g.Z(1.5f)), 0.0f);
    EXPECT_FLOAT_EQ(kvTerrain_GetSampleHeight(g.terrain(), g.X(0.0f), g.Z(0.0f)), 10.0f);
    // Column 8 is already outside, since the 8 samples are numbered 0 to 7. Outside answers 1,
    // which keeps it apart from the 0 of a hole.
    EXPECT_FLOAT_EQ(kvTerrain_GetSampleHeight(g.terrain(), g.X(8.0f), g.Z(0.0f)), 1.0f);
    // Slightly below zero must count as outside. Cutting -0.1 towards zero would wrongly land in
    // column 0 and answer 10.
    EXPECT_FLOAT_EQ(kvTerrain_GetSampleHeight(g.terrain(), g.X(-0.1f), g.Z(0.0f)), 1.0f);
}

TEST(TerrainHeight, AGridThatWasNeverLoadedAnswersOutside) {
    kvTerrain empty{};
    EXPECT_EQ(kvTerrain_GetHeight(&empty, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(kvTerrain_GetSampleHeight(&empty, 0.0f, 0.0f), 1.0f);
    // Samples shorter than the grid claims read as holes, never past the end.
    empty.Width = empty.Height = 4;
    empty.CellSizeX = empty.CellSizeZ = kCell;
    // A 4 x 4 grid needs 16 samples and only 3 are stored, so a check against Width and Height
    // alone is not enough. The stored value 400 would show up if a height were made from these
    // samples.
    empty.Samples.assign(3, 400);
    EXPECT_EQ(kvTerrain_GetHeight(&empty, 0.0f, 0.0f), 0.0f);
}

// --- Height-field collision ----------------------------------------------------------

struct RayHit {
    bool hit = false;
    kvVector3 impact{};
    kvWorld_CollisionPlane plane{};
};

// The defaults ask for solid ground with a plain ray. Null mins and maxs mean a ray without
// extent; passing both sweeps a box.
RayHit Cast(kvTerrain* t, kvVector3 from, kvVector3 to, std::uint32_t mask = 0x43, std::int32_t flags = 2,
            const kvVector3* mins = nullptr, const kvVector3* maxs = nullptr) {
    RayHit out;
    // A marker that is only compared, not followed. A hit on the height field belongs to no model,
    // so the call has to replace the marker with null.
    kvWorld_Model* model = reinterpret_cast<kvWorld_Model*>(1);
    out.hit = kvTerrain_Collision(t, mins, maxs, &from, &to, mask, flags, &out.impact, &out.plane, &model, nullptr,
                                  nullptr, 0, nullptr, nullptr) != 0;
    if (out.hit) {
        // An EXPECT is needed here because the fatal ASSERT macros return without a value and so
        // do not compile in a function that returns a RayHit.
        EXPECT_EQ(model, nullptr);
    }
    return out;
}

TEST(TerrainCollision, AVerticalRayMeetsFlatGroundHalfAUnitAboveIt) {
    Grid g(16, 16, kCell, [](std::int32_t, std::int32_t) { return 100.0f; }, false);
    // The fractions 0.3 and 0.6 keep the ray off the grid lines and off the cell's diagonal, so
    // exactly one triangle can be hit.
    const RayHit r = Cast(g.terrain(), {g.X(5.3f), 300, g.Z(6.6f)}, {g.X(5.3f), 0, g.Z(6.6f)});
    ASSERT_TRUE(r.hit);
    EXPECT_NEAR(r.impact.X, g.X(5.3f), 1e-3f);
    EXPECT_NEAR(r.impact.Y, 100.5f, 1e-3f);
    EXPECT_NEAR(r.impact.Z, g.Z(6.6f), 1e-3f);
    EXPECT_NEAR(r.plane.Normal.Y, 1.0f, 1e-5f);
    // The plane lies on the ground itself, at 100; only the reported impact is lifted to 100.5.
    EXPECT_NEAR(r.plane.Dist, 100.0f, 1e-3f);
    EXPECT_EQ(r.plane.Type, 6);
    // The same ray ending above the ground, or skipped with flag 0x10, meets nothing.
    EXPECT_FALSE(Cast(g.terrain(), {g.X(5.3f), 300, g.Z(6.6f)}, {g.X(5.3f), 101, g.Z(6.6f)}).hit);
    // 0x12 is the usual flag 2 together with 0x10, so the skip bit is the only difference from the
    // ray that hit.
    EXPECT_FALSE(Cast(g.terrain(), {g.X(5.3f), 300, g.Z(6.6f)}, {g.X(5.3f), 0, g.Z(6.6f)}, 0x43, 0x12).hit);
}

TEST(TerrainCollision, ALevelRayStopsWhereASlopeRisesToItInEitherDirection) {
    // Rising with x, then the mirror image: the second ray runs towards falling x, where each
    // piece starts on a grid line of the cell below it.
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored);
        Grid g(16, 16, kCell, [mirrored](std::int32_t c, std::int32_t) {
            return 10.0f + 10.0f * static_cast<float>(mirrored ? 15 - c : c);
        }, false);
        const float from = mirrored ? 13.2f : 1.8f, to = mirrored ? 1.8f : 13.2f;
        // Heights are 10 + 10 x column, so 55 is reached at column 4.5. In the mirror image the
        // column is counted from 15, which gives 10.5.
        const float meets = mirrored ? 15.0f - 4.5f : 4.5f;  // ground 55 there
        const RayHit r = Cast(g.terrain(), {g.X(from), 55, g.Z(7.5f)}, {g.X(to), 55, g.Z(7.5f)});
        ASSERT_TRUE(r.hit);
        EXPECT_NEAR(r.impact.X, g.X(meets), 0.5f);
        // The ray runs level at 55, yet the impact is half a unit above it: the lift is applied to
        // the ground height, so the impact need not lie on the ray.
        EXPECT_NEAR(r.impact.Y, 55.5f, 1e-3f);
        EXPECT_NEAR(r.impact.Z, g.Z(7.5f), 1e-3f);
        EXPECT_EQ(r.plane.Type, 6);
        EXPECT_GT(r.plane.Normal.Y, 0.9f);
        // The ground climbs 10 units per 64-unit cell, so the normal's x is 10 / sqrt(10² + 64²),
        // about 0.154, and it leans away from the rise.
        EXPECT_NEAR(r.plane.Normal.X, mirrored ? 0.155f : -0.155f, 0.01f);
    }
}

TEST(TerrainCollision, ADiagonalRayAcrossCellsAndACellWithAHoleCornerLetsARayThrough) {
    // Sample (8, 8) is a corner of the cells (7, 7), (8, 7), (7, 8) and (8, 8). One missing corner
    // opens the whole cell, both triangles included.
    Grid g(16, 16, kCell, [](std::int32_t c, std::int32_t r) { return c == 8 && r == 8 ? 0.0f : 100.0f; }, false);
    // Through all four cells around the hole: nothing.
    for (kvVector3 at : {kvVector3{7.5f, 0, 7.5f}, {8.5f, 0, 7.5f}, {7.5f, 0, 8.5f}, {8.5f, 0, 8.5f}})
        EXPECT_FALSE(Cast(g.terrain(), {g.X(at.X), 300, g.Z(at.Z)}, {g.X(at.X), 0, g.Z(at.Z)}).hit);
    // A long slanted ray across many cells meets the ground where it reaches 100.
    const RayHit r = Cast(g.terrain(), {g.X(2.2f), 300, g.Z(1.1f)}, {g.X(6.2f), -100, g.Z(5.1f)});
    // The ray falls 400 units and is at 100 after half of its length, which is column 4.2 and row
    // 3.1. It moves 256 units along x and z on the way, so half a unit of height shifts the point
    // by only 0.32, within the tolerance.
    ASSERT_TRUE(r.hit);
    EXPECT_NEAR(r.impact.X, g.X(4.2f), 1.0f);
    EXPECT_NEAR(r.impact.Z, g.Z(3.1f), 1.0f);
}

TEST(TerrainCollision, TheWaterPlaneTakesOverWhenTheGroundIsBelowItOrMissing) {
    struct Case {
        const char* what;
        float ground;
        float startY, endY;
        std::uint32_t mask;
        bool hit;
        float impactY;
        std::int32_t type;
    };
    // Bit 0x20000 of the mask asks for water. The nearer surface along the ray wins, and water
    // counts only when the ray starts above its level and ends below it. A plane of type 6 is
    // ground and type 0 is water; unlike the ground, the water impact is not lifted by half a
    // unit.
    const Case cases[] = {
        {"ground above the water is kept", 100, 300, 0, 0x20043, true, 100.5f, 6},
        {"ground under the water gives the water", 20, 300, 0, 0x20043, true, 50.0f, 0},
        {"without the water bit the ground", 20, 300, 0, 0x43, true, 20.5f, 6},
        {"a hole under the water gives the water", 0, 300, 0, 0x20043, true, 50.0f, 0},
        {"starting under the water, the ground", 20, 40, 0, 0x20043, true, 20.5f, 6},
        {"ending above the water, nothing", 20, 300, 60, 0x20043, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid g(16, 16, kCell, [&c](std::int32_t, std::int32_t) { return c.ground; }, false);
        g.terrain()->WaterLevel = 50.0f;
        const RayHit r = Cast(g.terrain(), {g.X(4.5f), c.startY, g.Z(4.5f)}, {g.X(5.5f), c.endY, g.Z(4.5f)}, c.mask);
        ASSERT_EQ(r.hit, c.hit);
        // After a miss there is no impact or plane to compare.
        if (!c.hit) continue;
        EXPECT_NEAR(r.impact.Y, c.impactY, 1e-3f);
        EXPECT_EQ(r.plane.Type, c.type);
        if (c.type == 0) {
            EXPECT_FLOAT_EQ(r.plane.Dist, 50.0f);
            // Where the ray itself crosses the water level.
            const float t = (c.startY - 50.0f) / (c.startY - c.endY);
            // The ray spans exactly one column, so the fraction can be added to the column
            // directly. From 300 to 0 with water at 50 it is 250 / 300, which is column 5.333.
            EXPECT_NEAR(r.impact.X, g.X(4.5f + t), 1e-2f);
        }
    }
}

TEST(TerrainCollision, ABoxMeetsTheGroundWithItsBottom) {
    Grid g(16, 16, kCell, [](std::int32_t, std::int32_t) { return 100.0f; }, false);
    // The box reaches 30 below its origin. An end at 131 leaves the bottom at 101, clear of the
    // ground; an end at 129 puts it at 99, which is a hit.
    const kvVector3 mins{-5, -30, -5}, maxs{5, 30, 5};
    // The origin stops 30 above the ground; the impact is the bottom's.
    EXPECT_FALSE(Cast(g.terrain(), {g.X(4.5f), 300, g.Z(4.5f)}, {g.X(4.5f), 131, g.Z(4.5f)}, 0x43, 2, &mins, &maxs).hit);
    const RayHit r = Cast(g.terrain(), {g.X(4.5f), 300, g.Z(4.5f)}, {g.X(4.5f), 129, g.Z(4.5f)}, 0x43, 2, &mins, &maxs);
    ASSERT_TRUE(r.hit);
    EXPECT_NEAR(r.impact.Y, 100.5f, 1e-3f);
}

// --- Contents -------------------------------------------------------------------------

TEST(TerrainContents, ABoxTenBelowTheGroundIsSolidThreeBelowIsNotAndUnderWaterAddsWater) {
    struct Case {
        const char* what;
        float ground, bottom, water;
        std::uint32_t contents;
    };
    // 0x1 is solid and 0x1e0000 the water bits, and the two add up. The last two rows lie below
    // the water level of 50 and still give nothing: neither a box far beneath the ground nor one
    // over a hole is reported as water.
    const Case cases[] = {
        {"10 below the ground", 100, 90, 50, 0x1},
        {"3 below the ground", 100, 97, 50, 0x0},
        {"10 below, under the water", 100, 90, 95, 0x1e0001},
        {"above the ground, under the water", 100, 120, 150, 0x1e0000},
        {"far below the ground", 100, -200, 50, 0x0},
        {"over a hole", 0, -10, 50, 0x0},
    };
    // The box starts at its own origin in y, so the position's height is the height of its bottom.
    const kvVector3 mins{-2, 0, -2}, maxs{2, 50, 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid g(16, 16, kCell, [&c](std::int32_t, std::int32_t) { return c.ground; }, false);
        g.terrain()->WaterLevel = c.water;
        const kvVector3 at{g.X(5.5f), c.bottom, g.Z(5.5f)};
        // Filled with junk so that a zero afterwards can only have been written by the call. This
        // matters most for the rows that find nothing, where Contents must still be cleared.
        kvContentsInfo out{reinterpret_cast<void*>(1), nullptr, nullptr, 0xFFu};
        const std::int32_t found = kvTerrain_GetContents(g.terrain(), &at, &mins, &maxs, 0x43, ~0u, nullptr, nullptr, &out);
        EXPECT_EQ(out.Contents, c.contents);
        EXPECT_EQ(found, c.contents ? 1 : 0);
        EXPECT_EQ(out.Reserved, nullptr);
        // The world's query asks its terrain (collide flags 1: neither models nor actors).
        kvContentsInfo world{};
        EXPECT_EQ(kvWorld_GetContents(g.world(), &at, &mins, &maxs, 1, ~0u, nullptr, nullptr, &world), c.contents != 0);
        EXPECT_EQ(world.Contents, c.contents);
    }
}

// --- Leaves -------------------------------------------------------------------------

TEST(TerrainLeaves, APointFindsItsPatchAndThePatchIsVisibleOnlyInTheLatestPass) {
    Grid g(128, 128, kCell, [](std::int32_t, std::int32_t) { return 100.0f; }, true);
    ASSERT_EQ(g.tree().NumPatches, 16);
    struct Case {
        float x, z;
        std::int32_t patch;
    };
    // Patches of 32 cells (2048 units), four to a row, rows along z.
    const Case cases[] = {{-4000, -4000, 0}, {-100, -100, 5}, {100, -100, 6}, {-100, 100, 9},
                          {4000, 4000, 15},  {0, 0, 10},      {5000, 0, -1},  {0, -4097, -1}};
    for (const Case& c : cases) {
        const kvVector3 p{c.x, 0, c.z};
        EXPECT_EQ(kvTerrain_GetLeafAtPoint(g.terrain(), &p), c.patch) << c.x << ", " << c.z;
    }
    // A patch counts as visible when its own frame number equals the tree's. Patch 6 was last
    // marked in pass 6, so in pass 7 it is stale.
    g.tree().Frame = 7;
    g.tree().PatchGPU[5].Frame = 7;
    g.tree().PatchGPU[6].Frame = 6;
    EXPECT_EQ(kvTerrain_IsLeafVisible(g.terrain(), 5), 1);
    EXPECT_EQ(kvTerrain_IsLeafVisible(g.terrain(), 6), 0);
    EXPECT_EQ(kvTerrain_IsLeafVisible(g.terrain(), -1), 0);
    // There are 16 patches numbered 0 to 15, so 16 is the first index past the end. It answers not
    // visible, as does the -1 that stands for no patch.
    EXPECT_EQ(kvTerrain_IsLeafVisible(g.terrain(), 16), 0);
    EXPECT_TRUE(kvWorld_IsLeafVisible(g.world(), 5));
    EXPECT_FALSE(kvWorld_IsLeafVisible(g.world(), 6));
    // Without a tree there are no leaves.
    kvTerrain bare{};
    const kvVector3 origin{0, 0, 0};
    EXPECT_EQ(kvTerrain_GetLeafAtPoint(&bare, &origin), -1);
    EXPECT_EQ(kvTerrain_IsLeafVisible(&bare, 0), 0);
}

TEST(TerrainLeaves, ABrokenChildIndexEndsTheDescentInsteadOfReadingPastTheNodes) {
    Grid g(128, 128, kCell, [](std::int32_t, std::int32_t) { return 100.0f; }, true);
    // The point used here finds patch 5 in an intact tree of the same size, so the -1 expected
    // below comes from the broken index alone.
    g.node(0).Children[0] = 9999;
    const kvVector3 p{-100, 0, -100};
    EXPECT_EQ(kvTerrain_GetLeafAtPoint(g.terrain(), &p), -1);
}

// --- Light rays -------------------------------------------------------------------------

TEST(TerrainLightRay, ARayThroughTheGroundHitsWhereItCrossesAndOneLeavingTheGridDoesNot) {
    Grid g(16, 16, kCell, [](std::int32_t, std::int32_t) { return 100.0f; }, false);
    struct Case {
        const char* what;
        kvVector3 from, to;
        std::uint32_t flags;
        bool hit;
    };
    // The ray that leaves the grid would come down to 100 after two thirds of its way, at x =
    // 1333, but the grid is only 1024 units wide.
    const Case cases[] = {
        {"down through the ground", {-100, 300, 0}, {100, 0, 0}, 2, true},
        {"the field skipped", {-100, 300, 0}, {100, 0, 0}, 0x12, false},
        {"above the ground", {-100, 300, 0}, {100, 150, 0}, 2, false},
        {"leaving the grid first", {0, 300, 0}, {2000, 0, 0}, 2, false},
        {"straight down", {30, 300, 30}, {30, 0, 30}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RayTest_Query q{g.world(), c.from, c.to, c.flags};
        RayTest_Result r;
        // The result has to be prepared with the ray's end before each test. On a miss Hit is
        // still expected to be 0.
        RayTest_InitResult(&r, &c.to);
        EXPECT_EQ(kvTerrain_RayHitsHeightField(g.terrain(), &q, &r) != 0, c.hit);
        if (!c.hit) {
            EXPECT_EQ(r.Hit, 0);
            continue;
        }
        // The first row falls 200 of its 300 units before reaching the ground, so t is 0.667 and x
        // is 33.3. Light rays report the crossing itself, without the half-unit lift of the
        // collision query.
        const float t = (c.from.Y - 100.0f) / (c.from.Y - c.to.Y);
        EXPECT_NEAR(r.Point.X, c.from.X + (c.to.X - c.from.X) * t, 0.05f);
        EXPECT_NEAR(r.Point.Y, 100.0f, 0.05f);
        EXPECT_NEAR(r.Fraction, t, 1e-3f);
        EXPECT_EQ(r.World, g.world());
        // Ground hits name the terrain's own world and no node.
        EXPECT_EQ(r.Node, -1);
        EXPECT_EQ(r.Hit, 1);
        // The world's light-ray test asks the terrain.
        RayTest_Result w;
        RayTest_InitResult(&w, &c.to);
        EXPECT_TRUE(RayTest_World(&q, &w));
        EXPECT_NEAR(w.Point.Y, 100.0f, 0.05f);
    }
}

// The step count is bounded before it is made an integer: rays of astronomical, infinite or
// undefined extent give no hit, and a steep ray is hit or not by the million-step limit.
TEST(TerrainLightRay, RaysOfHugeInfiniteOrUndefinedExtentAnswerByTheStepLimit) {
    Grid g(16, 16, kCell, [](std::int32_t, std::int32_t) { return 100.0f; }, false);
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kMax = std::numeric_limits<float>::max();
    struct Case {
        const char* what;
        kvVector3 from, to;
        bool hit;
    };
    // The span between the two ends of the float range overflows to infinity, and NaN passes
    // through every calculation, so the limit has to reject these values as well as merely large
    // ones. 6.41e7 / 64 is about 1,001,600 steps and 6.39e7 / 64 about 998,400, one on each side
    // of the million.
    const Case cases[] = {
        {"target 1e30 away", {0, 300, 0}, {1e30f, 0, 0}, false},
        {"from one end of the floats to the other", {-kMax, kMax, -kMax}, {kMax, -kMax, kMax}, false},
        {"straight down from 1e30", {30, 1e30f, 30}, {30, 0, 30}, false},
        {"straight down from the largest float", {30, kMax, 30}, {30, -kMax, 30}, false},
        {"target at infinity", {0, 300, 0}, {kInf, 0, 0}, false},
        {"start at infinity", {-kInf, 300, 0}, {0, 0, 0}, false},
        {"straight down from infinity", {30, kInf, 30}, {30, 0, 30}, false},
        {"target not a number", {0, 300, 0}, {kNaN, 0, 0}, false},
        {"start not a number", {0, kNaN, 0}, {30, 0, 30}, false},
        // 64-unit cells: a million steps reach 6.4e7 units down.
        {"straight down, just past the limit", {30, 6.41e7f, 30}, {30, 0, 30}, false},
        {"straight down, just inside the limit", {30, 6.39e7f, 30}, {30, 0, 30}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RayTest_Query q{g.world(), c.from, c.to, 2};
        RayTest_Result r;
        RayTest_InitResult(&r, &c.to);
        EXPECT_EQ(kvTerrain_RayHitsHeightField(g.terrain(), &q, &r) != 0, c.hit);
        EXPECT_EQ(r.Hit, c.hit ? 1 : 0);
        if (c.hit) {
            // Near 6.39e7 neighbouring floats are 4 units apart, so a height carrying the rounding
            // of the ray's start would miss this tolerance.
            EXPECT_NEAR(r.Point.Y, 100.0f, 0.05f);
        }
    }
}

TEST(TerrainLightRay, TheAmbientColourIsHalfTheWorldsLightLevel) {
    Grid g(16, 16, kCell, [](std::int32_t, std::int32_t) { return 100.0f; }, false);
    // Left unset on purpose of the check: all four values, alpha included, have to come from the
    // call.
    float colour[4];
    for (std::int32_t level : {255, 51, -20}) {
        g.world()->LightLevel = level;
        kvTerrain_GetAmbientColour(colour, g.world());
        // The cast comes before the division because 51 / 255 is 0 in integers. Level 51 gives 0.2
        // x 0.5 = 0.1, and negative levels are clamped to black.
        const float expected = level < 0 ? 0.0f : static_cast<float>(level) / 255.0f * 0.5f;
        EXPECT_FLOAT_EQ(colour[0], expected);
        EXPECT_FLOAT_EQ(colour[1], expected);
        EXPECT_FLOAT_EQ(colour[2], expected);
        EXPECT_FLOAT_EQ(colour[3], 1.0f);
    }
}

// --- Attached worlds --------------------------------------------------------------------

// The collision world (a solid wall 100 <= x <= 120 in its own space) set into a flat
// terrain, turned by a quarter about y when asked.
class AttachedWorldQueries : public ::testing::TestWithParam<bool> {
protected:
    AttachedWorldQueries() : grid_(128, 128, kCell, [](std::int32_t, std::int32_t) { return 100.0f; }, true) {
        content_.World = inner_.get();
        content_.Position = {1500, 0, 1500};
        // The zeroed transform would collapse every point onto the origin, so it is made an
        // identity before the optional turn.
        kvTransform_SetIdentity(&content_.Transform);
        if (GetParam()) kvTransform_SetRotationY(&content_.Transform, 1.5707964f);
        // Fatal assertions cannot be used in a constructor, hence EXPECT; the tests still run if
        // adding the world fails.
        EXPECT_EQ(kvTerrain_AddWorldContent(grid_.terrain(), &content_), 1);
    }
    // A point of the attached world's space in the terrain world.
    kvVector3 Out(kvVector3 p) const {
        // Turns about the attached world's origin first and shifts afterwards; the other order
        // would swing the placement around the terrain's origin. Unturned, {100, 300, 0} becomes
        // {1600, 300, 1500}. Because expected points go through here too, the tests hold for both
        // placements.
        kvVector3 q;
        kvTransform_TransformPoint(&content_.Transform, &p, &q);
        return {q.X + content_.Position.X, q.Y + content_.Position.Y, q.Z + content_.Position.Z};
    }

    // Members are destroyed in reverse order, so the terrain outlives the attached world, whose
    // Terrain pointer refers to it.
    Grid grid_;
    collisionworld::World inner_;
    kvTerrain_WorldContent content_{};
};

TEST_P(AttachedWorldQueries, ARayAndABoxThroughTheTerrainWorldMeetTheWallOfTheAttachedWorld) {
    // From beyond the door (50 ... 60, a slab with no bounds in y and z of its own).
    const kvVector3 from = Out({70, 300, 0}), to = Out({160, 300, 0});
    const kvVector3 wall = Out({100, 300, 0});
    kvCollisionInfo info{};
    ASSERT_TRUE(kvWorld_Collision(grid_.world(), nullptr, nullptr, &from, &to, 0x43, 2, 0, nullptr, nullptr, &info));
    // The rays run at height 300, well above the ground at 100, so the wall is the only thing in
    // their way. The tolerance covers a half-unit stand-off in whichever direction the wall faces.
    EXPECT_NEAR(info.Impact.X, wall.X, 0.6f);
    EXPECT_NEAR(info.Impact.Y, wall.Y, 0.6f);
    EXPECT_NEAR(info.Impact.Z, wall.Z, 0.6f);
    EXPECT_EQ(info.Model, inner_.Model(0));
    // The plane faces the start and passes through the wall in the terrain world.
    const kvVector3 towards{from.X - wall.X, from.Y - wall.Y, from.Z - wall.Z};
    EXPECT_GT(kvVector3_DotProduct(&info.PlaneNormal, &towards), 0.0f);
    // Both the turn and the shift must reach the plane's distance. In the straight placement the
    // normal is {-1, 0, 0} and the distance about -1600, while in the attached world's own space
    // it would be -100.
    EXPECT_NEAR(kvVector3_DotProduct(&info.PlaneNormal, &wall), info.PlaneDist, 1.0f);

    const kvVector3 mins{-4, -4, -4}, maxs{4, 4, 4};
    kvCollisionInfo box{};
    ASSERT_TRUE(kvWorld_Collision(grid_.world(), &mins, &maxs, &from, &to, 0x43, 2, 0, nullptr, nullptr, &box));
    // The box reaches 4 units ahead of its origin, so the origin stops at 96 when its face meets
    // the wall at 100. Here the impact is the origin's place, not that of the touching face.
    const kvVector3 stop = Out({96, 300, 0});
    EXPECT_NEAR(box.Impact.X, stop.X, 1.0f);
    EXPECT_NEAR(box.Impact.Z, stop.Z, 1.0f);

    // Flag 0x20 leaves the attached worlds out; without a solid bit they are not asked.
    EXPECT_FALSE(kvWorld_Collision(grid_.world(), nullptr, nullptr, &from, &to, 0x43, 0x22, 0, nullptr, nullptr, &info));
    // 0x20000 is the water bit alone, with none of the solid bits in 0x43.
    EXPECT_FALSE(kvWorld_Collision(grid_.world(), nullptr, nullptr, &from, &to, 0x20000, 2, 0, nullptr, nullptr, &info));
    // The ground is still there below the attached world's box.
    const kvVector3 high = Out({80, 300, 0}), low = Out({80, 0, 0});
    ASSERT_TRUE(kvWorld_Collision(grid_.world(), nullptr, nullptr, &high, &low, 0x43, 2, 0, nullptr, nullptr, &info));
    EXPECT_NEAR(info.Impact.Y, 100.5f, 0.01f);
}

TEST_P(AttachedWorldQueries, ABoxInsideTheWallHasItsContentsAndModel) {
    const kvVector3 mins{-1, -1, -1}, maxs{1, 1, 1};
    // Both boxes are 2 units wide: one lies fully inside the wall from 100 to 120, the other in
    // the gap between the door's end at 60 and the wall.
    const kvVector3 inWall = Out({110, 300, 0}), beside = Out({80, 300, 0});
    kvContentsInfo out{};
    ASSERT_TRUE(kvWorld_GetContents(grid_.world(), &inWall, &mins, &maxs, 6, ~0u, nullptr, nullptr, &out));
    // Only the bits of 0x43 are compared, so further content bits on the wall do not matter.
    EXPECT_EQ(out.Contents & 0x43u, 0x1u);
    EXPECT_EQ(out.Model, inner_.Model(0));
    kvContentsInfo open{};
    EXPECT_FALSE(kvWorld_GetContents(grid_.world(), &beside, &mins, &maxs, 6, ~0u, nullptr, nullptr, &open));
    EXPECT_EQ(open.Contents, 0u);
}

TEST_P(AttachedWorldQueries, ALightRayThroughTheWallHitsInTheAttachedWorld) {
    const kvVector3 from = Out({70, 300, 0}), to = Out({160, 300, 0});
    const RayTest_Query q{grid_.world(), from, to, 2};
    RayTest_Result r;
    RayTest_InitResult(&r, &to);
    ASSERT_TRUE(kvTerrain_RayHitsContent(grid_.terrain(), &q, &r));
    // The hit names the attached world, although the query was made in the terrain world; the
    // point is nevertheless given in terrain coordinates.
    EXPECT_EQ(r.World, inner_.get());
    const kvVector3 wall = Out({100, 300, 0});
    EXPECT_NEAR(r.Point.X, wall.X, 0.6f);
    EXPECT_NEAR(r.Point.Z, wall.Z, 0.6f);
    // The placement's own transform is left as it was.
    EXPECT_FLOAT_EQ(inner_.Model(0)->Transform.Translation.X, 0.0f);
    // Flag 0x20 skips the attached worlds.
    RayTest_Result skipped;
    RayTest_InitResult(&skipped, &to);
    const RayTest_Query without{grid_.world(), from, to, 0x22};
    EXPECT_FALSE(kvTerrain_RayHitsContent(grid_.terrain(), &without, &skipped));
    // A ray that passes beside the attached world's box meets nothing.
    const kvVector3 farFrom = Out({70, 300, 3000}), farTo = Out({160, 300, 3000});
    const RayTest_Query away{grid_.world(), farFrom, farTo, 2};
    RayTest_Result none;
    RayTest_InitResult(&none, &farTo);
    EXPECT_FALSE(kvTerrain_RayHitsContent(grid_.terrain(), &away, &none));
}

TEST_P(AttachedWorldQueries, TheAttachedWorldsOwnQueriesStayInItsOwnSpace) {
    // The attached world has the terrain as its terrain object but is no terrain world: its
    // own queries do not go back to the terrain.
    EXPECT_EQ(inner_.get()->Terrain, grid_.terrain());
    // The Terrain pointer alone does not make a terrain world. This flag is what tells the two
    // apart.
    EXPECT_EQ(inner_.get()->UsesTerrain, 0);
    // These points are not passed through Out, because the queries below go straight to the
    // attached world.
    const kvVector3 from{70, 0, 0}, to{160, 0, 0};
    kvCollisionInfo info{};
    ASSERT_TRUE(kvWorld_Collision(inner_.get(), nullptr, nullptr, &from, &to, 0x43, 2, 0, nullptr, nullptr, &info));
    const kvVector3 mins{-1, -1, -1}, maxs{1, 1, 1};
    const kvVector3 open{80, 0, 0};
    kvContentsInfo out{};
    EXPECT_FALSE(kvWorld_GetContents(inner_.get(), &open, &mins, &maxs, 6, ~0u, nullptr, nullptr, &out));
}

// Runs each test above twice, once as it stands and once turned by a quarter, with the placement
// in the test's name.
INSTANTIATE_TEST_SUITE_P(Placements, AttachedWorldQueries, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Turned" : "Straight"; });

}  // namespace terrainquery_test
