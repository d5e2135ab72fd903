// The steering layers one by one: the follow layer's route handling over scripted
// layers below it, the avoid layer's detour, the turn layer, and the move layer in an
// empty world and against the sample world's floor and door.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/World/world.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/pathfinder.h"
#include "gamebase/pathgraph.h"
#include "gamebase/worldmgr.h"
#include "tests/support/pathworld.h"
#include "tests/support/steeringtest.h"

namespace {

// A layer whose results come from a script (the last one repeats) and which records
// the targets it was given.
class pathfinder_test_Scripted : public PATHFINDER {
public:
    explicit pathfinder_test_Scripted(std::vector<int> results) : PATHFINDER(nullptr), results(std::move(results)) {}
    int Step(float, float, kvVector3*, kvVector3*, kvVector3*, const kvVector3* target, std::uint32_t*) override {
        targets.push_back(*target);
        const int result = results.empty() ? PF_UNDERWAY : results[std::min(calls, results.size() - 1)];
        ++calls;
        return result;
    }
    std::vector<int> results;
    std::vector<kvVector3> targets;
    std::size_t calls = 0;
};

class pathfinder_test_Door : public BASEWORLDACTOR {
public:
    pathfinder_test_Door() : BASEWORLDACTOR(nullptr) {}
    bool OnTouch(float time, BASEWORLDACTOR* other, void*) override {
        touches.push_back(time);
        toucher = other;
        return true;
    }
    std::vector<float> touches;
    BASEWORLDACTOR* toucher = nullptr;
};

void pathfinder_test_ExpectPoint(const kvVector3& got, const kvVector3& want) {
    EXPECT_NEAR(got.X, want.X, 1e-3);
    EXPECT_NEAR(got.Y, want.Y, 1e-3);
    EXPECT_NEAR(got.Z, want.Z, 1e-3);
}

const kvVector3 pathfinder_test_BoxMin{-15, 0, -15};
const kvVector3 pathfinder_test_BoxMax{15, 60, 15};

class PathFinderTest : public pathworld::SteeringTest {
protected:
    PathFinderTest() { target = {300, 0, 0}; }
    void SetUp() override {
        ASSERT_TRUE(world.ok());
        ASSERT_NE(world.LoadEmpty(), nullptr);
    }
    HOSTCONTEXT* Context() { return &world.context; }
    PATHGRAPH* Ground() { return world.world->GetPathGraph(WORLDMGR::GroundGraph); }

    // A follow layer over an avoid layer whose turn layer always faces and whose move
    // layer reports the results given.
    PF_FOLLOWPATH* Follow(std::vector<int> moveResults) {
        move = new pathfinder_test_Scripted(std::move(moveResults));
        auto* avoid = new PF_ACTORAVOID(Context(), &character, new pathfinder_test_Scripted({PF_ARRIVED}), move,
                                        {-15, 30, -15}, {15, 80, 15});
        return new PF_FOLLOWPATH(Context(), avoid, WORLDMGR::GroundGraph);
    }
    int Step(PATHFINDER& layer) { return StepAt(layer, 0.0f, 0.05f); }

    pathfinder_test_Scripted* move = nullptr;  // owned by the stack
};

// --- following --------------------------------------------------------------------------

TEST_F(PathFinderTest, WithoutARouteTheCharacterHeadsStraightForTheTargetAndSearchesAgain) {
    std::unique_ptr<PF_FOLLOWPATH> follow(Follow({PF_UNDERWAY}));
    EXPECT_EQ(Step(*follow), PF_UNDERWAY);
    EXPECT_FALSE(follow->IsStarted());
    EXPECT_EQ(follow->GetRoute(), nullptr);
    pathfinder_test_ExpectPoint(move->targets.back(), target);
    EXPECT_FLOAT_EQ(position.Y, 0.0f);  // raised for the search only

    // A graph appears: the next step's search finds it.
    PATHNODE* a = Ground()->AddNode({10, 20, 0});
    a->AddEdge(Ground()->AddNode({290, 20, 0}), 0);
    EXPECT_EQ(Step(*follow), PF_UNDERWAY);
    EXPECT_TRUE(follow->IsStarted());
    ASSERT_NE(follow->GetRoute(), nullptr);
    pathfinder_test_ExpectPoint(move->targets.back(), {10, 20, 0});
}

TEST_F(PathFinderTest, AStuckReportBacksUpOneWayPointOnceThenGoesOn) {
    PATHNODE* a = Ground()->AddNode({10, 20, 0});
    PATHNODE* b = Ground()->AddNode({100, 20, 0});
    PATHNODE* c = Ground()->AddNode({200, 20, 0});
    a->AddEdge(b, 0);
    b->AddEdge(c, 0);
    // At a; stuck on the way to b; stuck again while backing up; then at b, at c, at the target.
    std::unique_ptr<PF_FOLLOWPATH> follow(
        Follow({PF_ARRIVED, PF_STUCK, PF_STUCK, PF_ARRIVED, PF_ARRIVED, PF_ARRIVED, PF_ARRIVED}));
    const int expected[] = {PF_UNDERWAY, PF_UNDERWAY, PF_UNDERWAY, PF_UNDERWAY, PF_UNDERWAY, PF_ARRIVED, PF_ARRIVED};
    const bool backing[] = {false, true, false, false, false, false, false};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Step(*follow), expected[i]);
        EXPECT_EQ(follow->IsBackingUp(), backing[i]);
    }
    const std::vector<kvVector3> want = {{10, 20, 0},  {100, 20, 0}, {10, 20, 0}, {100, 20, 0},
                                         {200, 20, 0}, target,       target};
    ASSERT_EQ(move->targets.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        pathfinder_test_ExpectPoint(move->targets[i], want[i]);
    }
}

TEST_F(PathFinderTest, StuckAtTheFirstWayPointBacksUpToTheStart) {
    Ground()->AddNode({10, 20, 0})->AddEdge(Ground()->AddNode({290, 20, 0}), 0);
    position = {5, 0, 3};
    std::unique_ptr<PF_FOLLOWPATH> follow(Follow({PF_STUCK, PF_UNDERWAY}));
    Step(*follow);
    EXPECT_TRUE(follow->IsBackingUp());
    position = {50, 0, 50};
    Step(*follow);
    pathfinder_test_ExpectPoint(move->targets.back(), {5, 0, 3});  // the recorded start
}

// --- avoiding ---------------------------------------------------------------------------

TEST_F(PathFinderTest, AnActorInTheWaySendsTheCharacterSidewaysUntilTheWayIsClear) {
    auto* turn = new pathfinder_test_Scripted({PF_ARRIVED});
    auto* moveLayer = new pathfinder_test_Scripted({PF_UNDERWAY});
    PF_ACTORAVOID avoid(Context(), &character, turn, moveLayer, {-15, 30, -15}, {15, 80, 15});
    velocity = {0, 0, 70};
    target = {0, 0, 500};
    flags = PF_FLAG_ACTORBLOCKED;
    EXPECT_EQ(Step(avoid), PF_UNDERWAY);
    EXPECT_TRUE(avoid.IsAvoiding());
    pathfinder_test_ExpectPoint(avoid.GetAim(), {-6000, 0, 0});
    pathfinder_test_ExpectPoint(moveLayer->targets.back(), target);  // the move layer keeps the real target
    // Nothing beside the character in an empty world: the obstacle counts as passed.
    flags = 0;
    Step(avoid);
    EXPECT_FALSE(avoid.IsAvoiding());
    pathfinder_test_ExpectPoint(avoid.GetAim(), target);
}

TEST_F(PathFinderTest, AvoidReportsStuckOnlyWhileFacing) {
    struct Case {
        int turn, move, want;
    } cases[] = {{PF_ARRIVED, PF_STUCK, PF_STUCK},
                 {PF_UNDERWAY, PF_STUCK, PF_UNDERWAY},
                 {PF_UNDERWAY, PF_ARRIVED, PF_ARRIVED},
                 {PF_ARRIVED, PF_UNDERWAY, PF_UNDERWAY}};
    for (const Case& c : cases) {
        PF_ACTORAVOID avoid(Context(), &character, new pathfinder_test_Scripted({c.turn}),
                            new pathfinder_test_Scripted({c.move}), {-15, 30, -15}, {15, 80, 15});
        EXPECT_EQ(Step(avoid), c.want) << c.turn << " " << c.move;
    }
}

// --- turning ----------------------------------------------------------------------------

TEST_F(PathFinderTest, TheTurnLayerTurnsAtItsRateAndRunsAtFullSpeedOnceFacing) {
    PF_TURNTO_CHAR turn(Context(), 70, 20, 100);
    // Yaw 0 looks along -z, 90 along -x; the target along -x needs a quarter turn.
    target = {-100, 0, 0};
    EXPECT_EQ(turn.Step(0, 0.1f, &position, &orientation, &velocity, &target, &flags), PF_UNDERWAY);
    EXPECT_NEAR(orientation.Y, 40.0f, 1e-3);  // 0.1 x 20 x 20
    EXPECT_NEAR(orientation.Z, 100.0f / 12.0f, 1e-3);
    EXPECT_FLOAT_EQ(turn.GetCurrentSpeed(), 17.5f);
    EXPECT_NEAR(std::sqrt(velocity.X * velocity.X + velocity.Z * velocity.Z), 17.5f, 1e-3);
    // 80 after the next turn step: within a step of the aim, which it then takes.
    EXPECT_EQ(turn.Step(0, 0.1f, &position, &orientation, &velocity, &target, &flags), PF_ARRIVED);
    EXPECT_NEAR(orientation.Y, 90.0f, 1e-3);
    EXPECT_FLOAT_EQ(turn.GetCurrentSpeed(), 70.0f);
    EXPECT_NEAR(velocity.X, -70.0f, 1e-2);
    EXPECT_NEAR(velocity.Z, 0.0f, 1e-2);
    const float roll = orientation.Z;
    EXPECT_EQ(turn.Step(0, 0.1f, &position, &orientation, &velocity, &target, &flags), PF_ARRIVED);
    EXPECT_NEAR(orientation.Z, roll * 7.0f / 8.0f, 1e-3);
}

TEST_F(PathFinderTest, TheTurnLayerTakesTheShortWayRound) {
    PF_TURNTO_CHAR turn(Context(), 70, 20, 100);
    orientation.Y = 10;
    target = {100, 0, 0};  // yaw 270: 100 degrees the other way round
    turn.Step(0, 0.1f, &position, &orientation, &velocity, &target, &flags);
    EXPECT_NEAR(orientation.Y, 330.0f, 1e-3);  // 10 - 40, wrapped
    EXPECT_LT(orientation.Z, 0.0f);
}

// --- moving -----------------------------------------------------------------------------

TEST_F(PathFinderTest, ATimeStepBelowAMillisecondDoesNothing) {
    PF_MOVE_CHAR moveLayer(Context(), &character, pathfinder_test_BoxMin, pathfinder_test_BoxMax, 40);
    position = {1, 2, 3};
    velocity = {10, 0, 0};
    flags = PF_FLAG_GROUND;
    EXPECT_EQ(moveLayer.Step(0, 0.0009f, &position, &orientation, &velocity, &target, &flags), PF_UNDERWAY);
    pathfinder_test_ExpectPoint(position, {1, 2, 3});
    pathfinder_test_ExpectPoint(velocity, {10, 0, 0});
    EXPECT_EQ(flags, PF_FLAG_GROUND);
    // A real step moves and falls (no floor in an empty world).
    EXPECT_EQ(moveLayer.Step(0, 0.1f, &position, &orientation, &velocity, &target, &flags), PF_UNDERWAY);
    EXPECT_NEAR(position.X, 2.0f, 1e-3);
    EXPECT_LT(position.Y, 2.0f);
    EXPECT_EQ(flags, PF_FLAG_AIRBORNE);
}

class PathFinderSampleTest : public pathworld::SampleSteeringTest {
protected:
    PathFinderSampleTest() {
        position = {128, 0.5f, 128};
        target = {128, 0, 128};
    }
};

TEST_F(PathFinderSampleTest, ATargetHighAboveACharacterOnTheFloorCannotBeReached) {
    struct Case {
        float height;
        int want;
    } cases[] = {{200, PF_STUCK}, {155, PF_UNDERWAY}, {60, PF_ARRIVED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        PF_MOVE_CHAR moveLayer(&world.context, &character, pathfinder_test_BoxMin, pathfinder_test_BoxMax, 40);
        position = {128, 0.5f, 128};
        velocity = {0, 0, 0};
        flags = 0;
        target = {128, c.height, 128};
        // Walking slowly: a character that stands still on the floor is stuck there.
        velocity = {10, 0, 0};
        Step(moveLayer, 0.1f);  // lands on the floor
        EXPECT_NEAR(position.Y, 0.0f, 0.1f);
        EXPECT_TRUE(flags & PF_FLAG_GROUND);
        velocity = {10, 0, 0};
        EXPECT_EQ(Step(moveLayer, 0.1f), c.want);
    }
}

TEST_F(PathFinderSampleTest, TouchingTheDoorWaitsOneSecond) {
    kvWorld_Model* model = kvWorld_GetNextModel(world.world->GetEngineWorld(), nullptr);  // model 0
    model = kvWorld_GetNextModel(world.world->GetEngineWorld(), model);                   // the door
    ASSERT_NE(model, nullptr);
    pathfinder_test_Door door;
    kvWorld_ModelSetUserData(model, &door);
    PF_MOVE_CHAR moveLayer(&world.context, &character, pathfinder_test_BoxMin, pathfinder_test_BoxMax, 40);
    position = {128, 0.5f, 225};
    target = {128, 0, 400};
    int steps = 0;
    while (door.touches.empty() && steps++ < 40) {
        velocity = {0, 0, 70};  // toward the door, along +z
        Step(moveLayer, 0.1f);
    }
    ASSERT_EQ(door.touches.size(), 1u);
    EXPECT_NEAR(door.touches[0], time + 0.1f, 1e-4);
    EXPECT_EQ(door.toucher, &character);
    EXPECT_FLOAT_EQ(moveLayer.GetWaitTime(), 1.0f);
    const kvVector3 stopped = position;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        velocity = {0, 0, 70};
        EXPECT_EQ(Step(moveLayer, 0.25f), PF_UNDERWAY);
        pathfinder_test_ExpectPoint(velocity, {0, 0, 0});
        pathfinder_test_ExpectPoint(position, stopped);
    }
    EXPECT_LE(moveLayer.GetWaitTime(), 0.0f);
    velocity = {0, 0, -70};  // away from the door again: it moves
    Step(moveLayer, 0.1f);
    EXPECT_LT(position.Z, stopped.Z);
    kvWorld_ModelSetUserData(model, nullptr);
}

}  // namespace
