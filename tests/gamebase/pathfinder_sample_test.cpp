// The steering stack on the sample world: the air graph built from the world's
// "AirPathPoint" entities is handed to the world's ground graph through its stream form,
// as a description file would carry it, and the four layers walk a character of the
// test's own along it across room 1 to a target.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/pathfinder.h"
#include "gamebase/pathgraph.h"
#include "gamebase/pathlist.h"
#include "gamebase/worldmgr.h"
#include "tests/support/steeringtest.h"

namespace {

float pathfinder_sample_test_Flat(const kvVector3& a, const kvVector3& b) {
    return std::fabs(a.X - b.X) + std::fabs(a.Z - b.Z);
}

using PathFinderSampleWorld = pathworld::SampleSteeringTest;

std::vector<int> pathfinder_sample_test_Links(const PATHGRAPH& graph, int from) {
    std::vector<const PATHNODE*> nodes;
    for (const PATHNODE* node = graph.FirstNode(); node; node = node->Next()) nodes.push_back(node);
    std::vector<int> out;
    for (const PATHEDGE* edge = nodes[from]->FirstEdge(); edge; edge = edge->Next())
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i] == edge->target) out.push_back(static_cast<int>(i));
    return out;
}

// Corners 0..3 of room 1 at (40, 40), (216, 40), (216, 216), (40, 216); 4 and 5 in room 2
// at z 320 and 480. The graph's rays test the static world only, so the doorway links
// the rooms where a line passes through it; the walls part them elsewhere.
TEST_F(PathFinderSampleWorld, TheAirGraphLinksWhatSeesEachOtherPastTheWalls) {
    PATHGRAPH air(&world.context, "AirPathPoint");
    ASSERT_EQ(air.GetNodeCount(), 6u);
    EXPECT_EQ(pathfinder_sample_test_Links(air, 0), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(pathfinder_sample_test_Links(air, 1), (std::vector<int>{0, 2, 3, 4}));
    EXPECT_EQ(pathfinder_sample_test_Links(air, 2), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(pathfinder_sample_test_Links(air, 3), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(pathfinder_sample_test_Links(air, 5), (std::vector<int>{4}));
    EXPECT_FLOAT_EQ(air.FirstNode()->FirstEdge()->weight, 176.0f * 176.0f);
}

TEST_F(PathFinderSampleWorld, TheFourLayersWalkACharacterAlongTheGraphToItsTarget) {
    // The entity graph reaches the world's ground graph through the stream form.
    PATHGRAPH air(&world.context, "AirPathPoint");
    std::stringstream stream;
    PATHGRAPHSTREAM record{&stream, 2, 0};
    ASSERT_TRUE(air.ProcessMessage(PATHGRAPH::WriteStream, sizeof record, &record));
    PATHGRAPH* ground = world.world->GetPathGraph(WORLDMGR::GroundGraph);
    ASSERT_NE(ground, nullptr);
    ASSERT_TRUE(ground->ProcessMessage(PATHGRAPH::ReadStream, sizeof record, &record));
    ASSERT_EQ(ground->GetNodeCount(), 6u);

    HOSTCONTEXT* context = &world.context;
    PF_FOLLOWPATH stack(context,
                        new PF_ACTORAVOID(context, &character, new PF_TURNTO_CHAR(context, 70, 20, 100),
                                          new PF_MOVE_CHAR(context, &character, {-15, 0, -15}, {15, 60, 15}, 40),
                                          {-15, 30, -15}, {15, 80, 15}),
                        WORLDMGR::GroundGraph);

    position = {40, 0.5f, 100};
    target = {200, 0, 200};
    // Read from a stream every weight is 0: the route runs from the corner nearest the
    // start, (40, 40), behind the character, straight to the corner nearest the target.
    const kvVector3 corner{40, 0, 40};
    float nearestCorner = 1e9f;
    int status = PF_UNDERWAY;
    int steps = 0;
    constexpr float dt = 0.05f;
    for (; steps < 2000 && status != PF_ARRIVED; ++steps) {
        status = Step(stack, dt);
        nearestCorner = std::min(nearestCorner, pathfinder_sample_test_Flat(position, corner));
        ASSERT_NE(status, PF_STUCK) << "step " << steps;
        // The walls of room 1 hold the character in.
        ASSERT_GT(position.X, 0.0f);
        ASSERT_LT(position.X, 256.0f);
        ASSERT_GT(position.Z, 0.0f);
        ASSERT_LT(position.Z, 256.0f);
    }
    EXPECT_EQ(status, PF_ARRIVED) << "after " << steps << " steps at " << position.X << " " << position.Y << " "
                                  << position.Z;
    ASSERT_NE(stack.GetRoute(), nullptr);
    EXPECT_EQ(stack.GetRoute()->GetCount(), 2u);
    EXPECT_LT(nearestCorner, 40.0f);
    EXPECT_LT(pathfinder_sample_test_Flat(position, target), 40.0f);
    EXPECT_NEAR(position.Y, 0.0f, 1.0f);  // on the floor
    EXPECT_TRUE(flags & PF_FLAG_GROUND);
}

}  // namespace
