#include "engine/World/worldsound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "engine/World/kbsp.h"
#include "engine/World/userpoly.h"
#include "engine/World/world.h"
#include "tests/engine/Terrain/terraingrid.h"

namespace worldsoundtest {

struct WorldDeleter {
    void operator()(kvWorld* world) const { kvWorld_Free(world); }
};

// Along x: room A (x < 100, cluster 0), a wall 100 <= x < 110 for z < 50 with a gap above
// it, room B (x >= 110 and the gap, cluster 1, seen from A), and room C (x >= 1000,
// cluster 2, which A cannot see). All in one area.
class WorldSound : public ::testing::Test {
protected:
    void SetUp() override {
        planes[0] = {{1, 0, 0}, 1000.0f, 0};
        planes[1] = {{1, 0, 0}, 110.0f, 0};
        planes[2] = {{1, 0, 0}, 100.0f, 0};
        planes[3] = {{0, 0, 1}, 50.0f, 2};
        const std::int32_t children[4][2] = {{-4, 1}, {-3, 2}, {3, -1}, {-3, -2}};
        for (int i = 0; i < 4; ++i) {
            nodes[i] = {};
            nodes[i].Children[0] = children[i][0];
            nodes[i].Children[1] = children[i][1];
            nodes[i].PlaneNum = i;
        }
        const std::int32_t clusterOf[4] = {0, -1, 1, 2};
        for (int i = 0; i < 4; ++i) {
            leafs[i] = {};
            leafs[i].Cluster = clusterOf[i];
            leafs[i].Area = 0;
        }
        leafs[1].Contents = 0x1;
        clusters[0] = {0};
        clusters[1] = {1};
        clusters[2] = {2};
        vis[0] = 0x03;
        vis[1] = 0x03;
        vis[2] = 0x04;
        models[0] = {};
        models[0].RootNode = 0;
        bsp = {};
        bsp.GFXNodes = nodes;
        bsp.NumGFXNodes = 4;
        bsp.GFXLeafs = leafs;
        bsp.NumGFXLeafs = 4;
        bsp.GFXPlanes = planes;
        bsp.NumGFXPlanes = 4;
        bsp.GFXModels = models;
        bsp.NumGFXModels = 1;
        bsp.GFXClusters = clusters;
        bsp.NumGFXClusters = 3;
        bsp.GFXVisData = vis;
        bsp.NumGFXVisData = 3;
        world.reset(kvWorld_WorldCreate(nullptr, 0));
        ASSERT_NE(world, nullptr);
        world->BSPData = &bsp;
        kvTransform_SetIdentity(&listener);
    }

    struct Params {
        float result, volume, pan, frequency;
    };
    Params At(kvVector3 from, kvVector3 sound, float radius, float speed = 0.0f) {
        listener.Translation = from;
        Params p{-7, -7, -7, -7};
        p.result = kvWorld_GetSoundParams(world.get(), &listener, &sound, radius, speed, &p.volume, &p.pan,
                                          &p.frequency);
        return p;
    }

    GFX_Plane planes[4];
    GFX_Node nodes[4];
    GFX_Leaf leafs[4];
    GFX_Cluster clusters[3];
    std::uint8_t vis[3];
    GFX_Model models[1];
    KBSP_Data bsp;
    std::unique_ptr<kvWorld, WorldDeleter> world;
    kvTransform listener;
};

TEST_F(WorldSound, VolumeFallsATenthPerRadiusPastTheFirstAndIsGonePastTen) {
    struct Case {
        float distance, volume;
    } cases[] = {{0, 1}, {5, 1}, {10, 1}, {20, 0.9f}, {50, 0.6f}, {100, 0.1f}, {100.5f, 0}, {400, 0}};
    for (const Case& c : cases) {
        const Params p = At({50, 0, 0}, {50, 0, c.distance}, 10.0f);
        EXPECT_NEAR(p.volume, c.volume, 1e-5f) << "distance " << c.distance;
        EXPECT_FLOAT_EQ(p.result, 1.0f);
    }
}

TEST_F(WorldSound, AWallBetweenMakesTheSoundHalfAsFarAgain) {
    // 4r through the wall is heard as 6r; the same 4r over it as it is.
    EXPECT_NEAR(At({95, 0, 0}, {135, 0, 0}, 10.0f).volume, 0.5f, 1e-5f);
    EXPECT_NEAR(At({95, 0, 60}, {135, 0, 60}, 10.0f).volume, 0.7f, 1e-5f);
    // Pushed past ten radii by the wall.
    EXPECT_NEAR(At({95, 0, 0}, {135, 0, 0}, 4.5f).volume, 0.0f, 1e-6f);
}

TEST_F(WorldSound, ALeafTheListenerCannotSeeIsSilentAtAnyDistance) {
    const Params p = At({95, 0, 0}, {1005, 0, 0}, 10000.0f);
    EXPECT_EQ(p.volume, 0.0f);
    EXPECT_FLOAT_EQ(p.result, 1.0f);
    EXPECT_NEAR(p.pan, 0.1f, 1e-6f);  // still placed
    // Heard the other way round once C's row sees A.
    vis[2] = 0x05;
    EXPECT_EQ(At({1005, 0, 0}, {95, 0, 0}, 10000.0f).volume, 1.0f);
}

TEST_F(WorldSound, AClosedAreaConnectionSilencesTheSound) {
    leafs[2].Area = 1;
    EXPECT_EQ(At({50, 0, 60}, {150, 0, 60}, 100.0f).volume, 0.0f);
    world->BSP->AreaConnections[0 * kvWorld_MaxAreas + 1] = 1;
    EXPECT_EQ(At({50, 0, 60}, {150, 0, 60}, 100.0f).volume, 1.0f);
}

TEST_F(WorldSound, PanFollowsTheDirectionInListenerSpace) {
    kvTransform_SetRotationY(&listener, std::numbers::pi_v<float> / 2.0f);
    const kvVector3 axes[3] = {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}};
    kvVector3 right, ahead, left;
    kvTransform_Rotate(&listener, &axes[0], &right);
    kvTransform_Rotate(&listener, &axes[1], &ahead);
    kvTransform_Rotate(&listener, &axes[2], &left);
    const kvVector3 l{50, 0, 200};
    auto along = [&](const kvVector3& d, float k) { return kvVector3{l.X + d.X * k, l.Y + d.Y * k, l.Z + d.Z * k}; };
    EXPECT_NEAR(At(l, along(ahead, 30), 100).pan, 0.0f, 1e-6f);
    EXPECT_NEAR(At(l, along(right, 30), 100).pan, 0.1f, 1e-6f);
    EXPECT_NEAR(At(l, along(left, 30), 100).pan, -0.1f, 1e-6f);
    const kvVector3 diagonal{right.X + ahead.X, 0, right.Z + ahead.Z};
    EXPECT_NEAR(At(l, along(diagonal, 20), 100).pan, 0.0707107f, 1e-6f);
    // The listener's turn does not change the distance.
    EXPECT_NEAR(At(l, along(right, 30), 10).volume, 0.8f, 1e-5f);
}

TEST_F(WorldSound, TheFrequencyFactorFollowsTheSpeed) {
    struct Case {
        float speed, factor;
    } cases[] = {{0, 1.0f}, {2, 1.00604f}, {331, 2.0f}, {-331, 0.0f}};
    for (const Case& c : cases) {
        const Params p = At({50, 0, 0}, {50, 0, 20}, 10.0f, c.speed);
        EXPECT_NEAR(p.result, c.factor, 1e-5f) << c.speed;
        EXPECT_EQ(p.frequency, p.result) << c.speed;
    }
}

TEST_F(WorldSound, OutsideTheLeavesNothingIsWritten) {
    bsp.NumGFXModels = 0;  // no tree: no point lies in a leaf
    const Params p = At({50, 0, 0}, {50, 0, 20}, 10.0f, 2.0f);
    EXPECT_EQ(p.result, 0.0f);
    EXPECT_EQ(p.volume, -7.0f);
    EXPECT_EQ(p.pan, -7.0f);
    EXPECT_EQ(p.frequency, -7.0f);
}

TEST_F(WorldSound, OutsMayBeLeftOutAndNullArgumentsGiveNothing) {
    const kvVector3 sound{50, 0, 20};
    EXPECT_NEAR(kvWorld_GetSoundParams(world.get(), &listener, &sound, 10, 2, nullptr, nullptr, nullptr), 1.00604f,
                1e-5f);
    float volume = -7;
    EXPECT_EQ(kvWorld_GetSoundParams(nullptr, &listener, &sound, 10, 2, &volume, nullptr, nullptr), 0.0f);
    EXPECT_EQ(kvWorld_GetSoundParams(world.get(), nullptr, &sound, 10, 2, &volume, nullptr, nullptr), 0.0f);
    EXPECT_EQ(kvWorld_GetSoundParams(world.get(), &listener, nullptr, 10, 2, &volume, nullptr, nullptr), 0.0f);
    EXPECT_EQ(volume, -7.0f);
    // No radius: silent away from the listener, full at it, never a NaN.
    EXPECT_EQ(At({50, 0, 0}, {50, 0, 20}, 0.0f).volume, 0.0f);
    EXPECT_EQ(At({50, 0, 0}, {50, 0, 0}, 0.0f).volume, 1.0f);
}

// A terrain world of 128 x 128 cells of 64 units over its empty tree: its leaves are the
// terrain's patches, 32 cells square and four to a row along z, and off the terrain there
// is none.
class TerrainWorldSound : public ::testing::Test {
protected:
    terraingrid::Grid grid{128, 128, 64.0f, [](std::int32_t, std::int32_t) { return 100.0f; }, true};
};

TEST_F(TerrainWorldSound, LeavesAreTheTerrainsPatches) {
    ASSERT_EQ(grid.tree().NumPatches, 16);
    const struct {
        float x, z;
        std::int32_t leaf;
    } cases[] = {{-4000, -4000, 0}, {-100, -100, 5}, {100, -100, 6}, {-100, 100, 9},
                 {4000, 4000, 15},  {5000, 0, -1},   {0, -4097, -1}};
    for (const auto& c : cases) {
        const kvVector3 p{c.x, 150, c.z};
        std::int32_t leaf = -2;
        EXPECT_EQ(kvWorld_FindLeaf(grid.world(), &p, &leaf), 1);
        EXPECT_EQ(leaf, c.leaf) << c.x << ", " << c.z;
    }
    // A terrain world whose terrain has gone has no leaves, not the tree's leaf 0.
    grid.world()->Terrain = nullptr;
    const kvVector3 origin{0, 150, 0};
    std::int32_t leaf = -2;
    kvWorld_FindLeaf(grid.world(), &origin, &leaf);
    EXPECT_EQ(leaf, -1);
    grid.world()->Terrain = grid.terrain();
}

TEST_F(TerrainWorldSound, OnTheTerrainASoundIsHeardAndOffItNothingIsWritten) {
    kvTransform listener;
    kvTransform_SetIdentity(&listener);
    const auto at = [&](kvVector3 from, kvVector3 sound) {
        listener.Translation = from;
        float out[3] = {-7, -7, -7};
        const float result = kvWorld_GetSoundParams(grid.world(), &listener, &sound, 500, 2, &out[0], &out[1], &out[2]);
        return std::vector<float>{result, out[0], out[1], out[2]};
    };
    const float f = 2.0f / 331.0f + 1.0f;
    // Across two patches, 200 units apart, straight ahead along +z.
    EXPECT_EQ(at({-100, 150, -100}, {-100, 150, 100}), (std::vector<float>{f, 1, 0, f}));
    const std::vector<float> untouched{0, -7, -7, -7};
    EXPECT_EQ(at({-100, 150, -100}, {5000, 150, 0}), untouched) << "the sound off the terrain";
    EXPECT_EQ(at({5000, 150, 0}, {-100, 150, -100}), untouched) << "the listener off the terrain";
}

TEST_F(TerrainWorldSound, PersistentPolygonsStayInTheLeafOfTheWorldsOwnTree) {
    // The render pass draws them by the leaves of the world's tree; the terrain's patch
    // numbers are no index into those.
    kvUserVertex v{};
    v.X = 100;
    v.Z = 100;
    kvUserPoly* poly = kvWorld_AddUserPoly(grid.world(), &v, 1, nullptr, kvUserPoly_Point, 0, 1.0f);
    ASSERT_NE(poly, nullptr);
    ASSERT_EQ(grid.world()->BSP->Leafs.size(), 1u);
    EXPECT_EQ(grid.world()->BSP->Leafs[0].UserPolygons, poly);
    kvWorld_RemoveUserPoly(grid.world(), poly);
    EXPECT_EQ(grid.world()->BSP->Leafs[0].UserPolygons, nullptr);
}

}  // namespace worldsoundtest
