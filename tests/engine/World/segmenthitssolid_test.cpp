#include "engine/World/collision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/World/kbsp.h"
#include "engine/World/world.h"

namespace {

// 1 when the segment reaches a solid leaf, as the light's shadow test asks it.
std::int32_t SegmentHits(const kvVector3* a, const kvVector3* b, std::int32_t node, const kvWorld* world) {
    return Collision_SegmentHitsSolid(a, b, node, world) ? 1 : 0;
}

struct WorldDeleter {
    void operator()(kvWorld* world) const { kvWorld_Free(world); }
};

// Node 0 splits at x = 0: behind is empty leaf 0, in front node 1 splits at y = 10 into
// solid leaf 1 (y >= 10) and leaf 2, whose contents block nothing.
class SegmentHitsSolid : public ::testing::Test {
protected:
    void SetUp() override {
        planes[0] = {{1, 0, 0}, 0.0f, 0};
        planes[1] = {{0, 1, 0}, 10.0f, 1};
        nodes[0] = {};
        nodes[0].Children[0] = 1;
        nodes[0].Children[1] = -1;
        nodes[0].PlaneNum = 0;
        nodes[1] = {};
        nodes[1].Children[0] = -2;
        nodes[1].Children[1] = -3;
        nodes[1].PlaneNum = 1;
        leafs[0] = {};
        leafs[1] = {};
        leafs[1].Contents = 0x1;
        leafs[2] = {};
        leafs[2].Contents = 0x80 | 0x4;
        bsp = {};
        bsp.GFXNodes = nodes;
        bsp.NumGFXNodes = 2;
        bsp.GFXLeafs = leafs;
        bsp.NumGFXLeafs = 3;
        bsp.GFXPlanes = planes;
        bsp.NumGFXPlanes = 2;
        world.reset(kvWorld_WorldCreate(nullptr, 0));
        ASSERT_NE(world, nullptr);
        world->BSPData = &bsp;
    }

    std::int32_t Blocked(kvVector3 a, kvVector3 b, std::int32_t node = 0) {
        return SegmentHits(&a, &b, node, world.get());
    }

    GFX_Plane planes[2];
    GFX_Node nodes[2];
    GFX_Leaf leafs[3];
    KBSP_Data bsp;
    std::unique_ptr<kvWorld, WorldDeleter> world;
};

struct SegmentCase {
    const char* what;
    kvVector3 start, end;
    std::int32_t blocked;
};

TEST_F(SegmentHitsSolid, SplitsSegmentsAtNodePlanes) {
    const SegmentCase cases[] = {
        {"in front, below the solid", {5, 0, 0}, {5, 5, 0}, 0},
        {"behind: back child only, though y >= 10", {-5, 20, 0}, {-5, 30, 0}, 0},
        {"crossing x = 0 into the solid", {-5, 20, 0}, {5, 20, 0}, 1},
        {"crossing x = 0 from the solid side", {5, 20, 0}, {-5, 20, 0}, 1},
        {"crossing x = 0 below the solid", {-5, 0, 0}, {5, 5, 0}, 0},
        {"crossing y = 10 into the solid", {5, 0, 0}, {5, 20, 0}, 1},
        {"start on the plane counts as in front", {0, 20, 0}, {5, 20, 0}, 1},
        // Crosses x = 0 at y = 6.3 and ends below y = 10: no clipped part reaches the solid.
        {"diagonal that stays out of the solid", {-10, 0, 0}, {5, 9.5f, 0}, 0},
        {"diagonal reaching the solid past the crossing", {-10, 0, 0}, {10, 20, 0}, 1},
    };
    for (const SegmentCase& c : cases) EXPECT_EQ(Blocked(c.start, c.end), c.blocked) << c.what;
}

TEST_F(SegmentHitsSolid, StartNodeMayBeALeaf) {
    EXPECT_EQ(Blocked({-5, 0, 0}, {-6, 0, 0}, -2), 1);  // leaf 1 whatever the points
    EXPECT_EQ(Blocked({5, 20, 0}, {6, 20, 0}, -1), 0);  // leaf 0 though the points lie in the solid
    EXPECT_EQ(Blocked({5, 20, 0}, {6, 20, 0}, 1), 1);   // an inner node
}

TEST_F(SegmentHitsSolid, OnlyContentsBits0x43Block) {
    const struct {
        std::int32_t contents;
        std::int32_t blocked;
    } cases[] = {{0x1, 1}, {0x2, 1}, {0x40, 1}, {0x43, 1}, {0x41 | 0x80, 1}, {0, 0},
                 {0x4, 0}, {0x8, 0},  {0x10, 0}, {0x20, 0}, {0x80, 0},        {0x400, 0}, {0x10000, 0}};
    for (const auto& c : cases) {
        leafs[2].Contents = c.contents;
        EXPECT_EQ(Blocked({5, 0, 0}, {6, 1, 0}), c.blocked) << std::hex << c.contents;
    }
}

TEST_F(SegmentHitsSolid, GeneralPlaneUsesTheNormal) {
    // x + y = 4.5 with solid in front: a segment ending past the line is blocked.
    const float n = 1.0f / std::sqrt(2.0f);
    planes[0] = {{n, n, 0}, 4.5f * n, 3};
    nodes[0].Children[0] = -2;  // solid
    nodes[0].Children[1] = -1;  // empty
    EXPECT_EQ(Blocked({0, 0, 0}, {2, 2, 7}), 0);
    EXPECT_EQ(Blocked({0, 0, 0}, {2, 3, 7}), 1);
    EXPECT_EQ(Blocked({0, 0, 0}, {4, -1, 0}), 0);
}

TEST_F(SegmentHitsSolid, AxisPlaneTypeReadsOneCoordinate) {
    // Type 1 ignores the stored normal: only y - distance decides the side.
    planes[1].Normal = {1, 0, 0};
    EXPECT_EQ(Blocked({5, 0, 0}, {5, 20, 0}), 1);
    EXPECT_EQ(Blocked({5, 0, 0}, {50, 5, 0}), 0);
}

TEST_F(SegmentHitsSolid, BadIndexesAndMissingDataBlockNothing) {
    EXPECT_EQ(Blocked({5, 20, 0}, {6, 20, 0}, 2), 0);      // node past the array
    EXPECT_EQ(Blocked({5, 20, 0}, {6, 20, 0}, -4), 0);     // leaf past the array
    EXPECT_EQ(Blocked({5, 20, 0}, {6, 20, 0}, INT32_MIN), 0);
    nodes[1].Children[0] = 9;  // child node outside the array
    EXPECT_EQ(Blocked({5, 20, 0}, {6, 20, 0}), 0);
    nodes[1].Children[0] = -2;
    nodes[1].PlaneNum = 2;  // plane outside the array
    EXPECT_EQ(Blocked({5, 20, 0}, {6, 20, 0}), 0);
    nodes[1].PlaneNum = -1;
    EXPECT_EQ(Blocked({5, 20, 0}, {6, 20, 0}), 0);
    nodes[1].PlaneNum = 1;
    EXPECT_EQ(Blocked({5, 20, 0}, {6, 20, 0}), 1);  // the same tree, mended, blocks

    kvVector3 a{5, 20, 0}, b{6, 20, 0};
    EXPECT_EQ(SegmentHits(&a, &b, 0, nullptr), 0);
    world->BSPData = nullptr;
    EXPECT_EQ(SegmentHits(&a, &b, 0, world.get()), 0);
}

TEST_F(SegmentHitsSolid, CycleInTheTreeEnds) {
    nodes[0].Children[0] = 0;
    nodes[0].Children[1] = 0;
    EXPECT_EQ(Blocked({5, 20, 0}, {-5, 20, 0}), 0);
}

TEST(SegmentHitsSolidWorld, TheEmptyWorldIsOneOpenLeafAndBlocksNothing) {
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    ASSERT_NE(world->BSPData, nullptr);
    EXPECT_EQ(world->BSPData->NumGFXLeafs, 1);
    kvVector3 a{0, 0, 0}, b{100, 100, 100};
    EXPECT_EQ(SegmentHits(&a, &b, 0, world), 0);
    kvWorld_Free(world);
}

}  // namespace
