/*
 * Casts segments through a small hand-made tree with kvWorld_RayCollision and checks the hit point
 * and the plane that come back. The fixture keeps the planes, nodes and leaves in its own arrays,
 * describes them in a KBSP_Data and hangs that on an otherwise empty world, so a test can give the
 * model another root or take the tree away before it casts. Most casts go through the Ray helper,
 * which fills in the arguments that do not matter here; the filter test makes the full call
 * itself.
 */
#include "engine/World/collision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/World/kbsp.h"
#include "engine/World/world.h"

namespace raycollisiontest {

struct WorldDeleter {
    void operator()(kvWorld* world) const { kvWorld_Free(world); }
};

// Model 0's tree: node 0 is the floor y = 0 (solid leaf 1 below, node 1 above); node 1 is
// a wall x = 100 leaning nowhere (empty leaf 0 for x < 100, solid leaf 2 beyond), and
// node 2, reached only as a root of its own, a slope x + y = 0 with solid below.
class RayCollision : public ::testing::Test {
protected:
    void SetUp() override {
        planes[0] = {{0, 1, 0}, 0.0f, 1};
        planes[1] = {{1, 0, 0}, 100.0f, 0};
        // The square root of one half in x and in y gives a normal of length 1.
        const float k = std::sqrt(0.5f);
        planes[2] = {{k, k, 0}, 0.0f, 3};
        nodes[0] = {};
        nodes[0].Children[0] = 1;
        // A child below zero is a leaf, stored as -leaf - 1: -1 is leaf 0, -2 leaf 1 and -3 leaf
        // 2. Children[0] is the side the normal points to.
        nodes[0].Children[1] = -2;
        nodes[0].PlaneNum = 0;
        nodes[1] = {};
        nodes[1].Children[0] = -3;
        nodes[1].Children[1] = -1;
        nodes[1].PlaneNum = 1;
        nodes[2] = {};
        nodes[2].Children[0] = -1;
        nodes[2].Children[1] = -2;
        nodes[2].PlaneNum = 2;
        leafs[0] = {};
        leafs[1] = {};
        // The two solid leaves have different contents bits, 0x1 and 0x40, and a ray has to stop
        // at either.
        leafs[1].Contents = 0x1;
        leafs[2] = {};
        leafs[2].Contents = 0x40;
        models[0] = {};
        models[0].RootNode = 0;
        bsp = {};
        bsp.GFXNodes = nodes;
        bsp.NumGFXNodes = 3;
        bsp.GFXLeafs = leafs;
        bsp.NumGFXLeafs = 3;
        bsp.GFXPlanes = planes;
        bsp.NumGFXPlanes = 3;
        bsp.GFXModels = models;
        bsp.NumGFXModels = 1;
        world.reset(kvWorld_WorldCreate(nullptr, 0));
        ASSERT_NE(world, nullptr);
        world->BSPData = &bsp;
    }

    // The flags default to 2, which tests the level; both outputs may be null.
    bool Ray(kvVector3 a, kvVector3 b, kvVector3* impact, kvWorld_CollisionPlane* plane, std::int32_t flags = 2) {
        return kvWorld_RayCollision(world.get(), &a, &b, flags, impact, plane, nullptr, nullptr, nullptr, 0, nullptr,
                                    nullptr);
    }

    GFX_Plane planes[3];
    GFX_Node nodes[3];
    GFX_Leaf leafs[3];
    GFX_Model models[1];
    KBSP_Data bsp;
    // Declared last and so destroyed first, while the tree its BSPData points to still exists.
    std::unique_ptr<kvWorld, WorldDeleter> world;
};

TEST_F(RayCollision, ADownwardRayStopsOnTheFloorWithItsPlaneFacingTheStart) {
    kvVector3 impact{};
    kvWorld_CollisionPlane plane{};
    ASSERT_TRUE(Ray({20, 10, 30}, {20, -590, 30}, &impact, &plane));
    EXPECT_FLOAT_EQ(impact.X, 20);
    EXPECT_NEAR(impact.Y, 0, 1e-4);
    EXPECT_FLOAT_EQ(impact.Z, 30);
    EXPECT_FLOAT_EQ(plane.Normal.Y, 1);
    EXPECT_NEAR(plane.Dist, 0, 1e-4);
    EXPECT_EQ(plane.Type, 1);
}

TEST_F(RayCollision, ARayIntoAPlaneFromBehindGetsItNegated) {
    kvVector3 impact{};
    kvWorld_CollisionPlane plane{};
    ASSERT_TRUE(Ray({50, 20, 0}, {150, 20, 0}, &impact, &plane));
    EXPECT_NEAR(impact.X, 100, 1e-4);
    // The start is at x = 50, behind the plane x = 100, so the plane is turned to face it: x = 100
    // is the same plane as -x = -100. The type changes along with it, from 0 to 6.
    EXPECT_FLOAT_EQ(plane.Normal.X, -1);
    EXPECT_NEAR(plane.Dist, -100, 1e-3);
    EXPECT_EQ(plane.Type, 6);
}

TEST_F(RayCollision, MissesStartsInsideAndOtherFlagsGiveNoHit) {
    // Filled with 7 so that a write by a ray that misses can be seen.
    kvVector3 impact{7, 7, 7};
    kvWorld_CollisionPlane plane{};
    EXPECT_FALSE(Ray({20, 10, 0}, {20, 5, 0}, &impact, &plane)) << "stops short of the floor";
    EXPECT_FALSE(Ray({20, -10, 0}, {20, 50, 0}, &impact, &plane)) << "starts in the solid and leaves it";
    EXPECT_FALSE(Ray({20, 10, 0}, {20, -50, 0}, &impact, &plane, 4)) << "actors only: the world has none";
    EXPECT_EQ(impact.X, 7) << "nothing written without a hit";
    EXPECT_TRUE(Ray({20, 10, 0}, {20, -50, 0}, nullptr, nullptr)) << "every out may be null";

    world->BSPData = nullptr;
    EXPECT_FALSE(Ray({20, 10, 0}, {20, -50, 0}, &impact, &plane)) << "a world without a tree";
}

TEST_F(RayCollision, ASlopedFloorGivesItsOwnNormal) {
    models[0].RootNode = 2;
    kvVector3 impact{};
    kvWorld_CollisionPlane plane{};
    // At x = 10 the slope x + y = 0 is met at y = -10.
    ASSERT_TRUE(Ray({10, 10, 0}, {10, -590, 0}, &impact, &plane));
    EXPECT_NEAR(impact.Y, -10, 1e-3);
    EXPECT_NEAR(plane.Normal.X, std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(plane.Normal.Y, std::sqrt(0.5f), 1e-6);
}

TEST_F(RayCollision, AFilterCanRefuseTheLevel) {
    const kvVector3 a{20, 10, 0}, b{20, -50, 0};
    // Returning 0 turns the candidate down. The context comes back as it was passed in, which lets
    // the lambda count its calls without capturing anything.
    auto refuse = [](kvWorld_Model*, kvActor*, void* context) -> std::int32_t {
        ++*static_cast<int*>(context);
        return 0;
    };
    int asked = 0;
    EXPECT_FALSE(kvWorld_RayCollision(world.get(), &a, &b, 2, nullptr, nullptr, nullptr, nullptr, nullptr, 0, refuse,
                                      &asked));
    EXPECT_EQ(asked, 1);
}

}  // namespace raycollisiontest
