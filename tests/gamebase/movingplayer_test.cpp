// A player on the movement tests' compiled world: landing, walking and running from
// control bits, ledges (and a row of ledges of each height around the step limits),
// jumps, crouching, flying, landing on a moving model and the saved movement state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Actor/actor.h"
#include "engine/World/cellmap.h"
#include "engine/World/world.h"
#include "gamebase/WorldActor/movingplayer.h"
#include "tests/support/movingworld.h"
#include "tests/support/movingworldtest.h"
#include "tests/support/testactors.h"

namespace {

constexpr float movingplayer_test_Frame = 1.0f / 60.0f;

// The owner of a model: answers the motion query with a fixed motion, or not at all.
class movingplayer_test_Owner : public BASEWORLDACTOR {
public:
    movingplayer_test_Owner() : BASEWORLDACTOR(nullptr) {}
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code != WAMSG_GETMOTION) return BASEWORLDACTOR::ProcessMessage(code, size, data);
        ++queries;
        if (!answers || size < 12 || !data) return 0;
        *static_cast<kvVector3*>(data) = motion;
        return 1;
    }
    kvVector3 motion{100, 0, 0};
    bool answers = true;
    int queries = 0;
};

// A world actor that keeps the pushes it receives.
class movingplayer_test_Pushed : public BASEWORLDACTOR {
public:
    movingplayer_test_Pushed() : BASEWORLDACTOR(nullptr) {}
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code != WAMSG_PUSHED || size != 24 || !data) return BASEWORLDACTOR::ProcessMessage(code, size, data);
        pushes.push_back(*static_cast<MOVINGPLAYER::PUSH*>(data));
        return 1;
    }
    std::vector<MOVINGPLAYER::PUSH> pushes;
};

class MovingPlayerTest : public testsupport::MovingWorldTest {
protected:
    void SetUp() override {
        MovingWorldTest::SetUp();
        player = std::make_unique<MOVINGPLAYER>(&world->context, 22);
    }
    void Place(const kvVector3& p) {
        player->SetPosition(p);
        player->SetLastValidPosition(p);
    }
    // Runs frames with the controls; a surface flag, when given, is set before each one.
    void Run(int frames, std::uint16_t controls, std::uint16_t surface = 0, float dt = movingplayer_test_Frame) {
        player->SetControlBits(controls);
        for (int i = 0; i < frames; ++i) {
            if (surface)
                player->SetMoveFlags(static_cast<std::uint16_t>(surface | (player->GetMoveFlags() & MOVEFLAG_STANDING)));
            player->Update(0, dt);
        }
    }
    // Dropped a little above the floor and left to land.
    void Land(const kvVector3& p) {
        Place(p);
        Run(30, 0);
        ASSERT_TRUE(player->GetMoveFlags() & MOVEFLAG_STANDING);
        player->SetVelocity({0, 0, 0});
    }
    kvVector3 Velocity() const {
        kvVector3 v;
        player->GetVelocity(&v);
        return v;
    }
    const kvVector3& At() const { return player->GetPosition(); }

    std::unique_ptr<MOVINGPLAYER> player;
};

TEST_F(MovingPlayerTest, ADroppedPlayerLandsStanding) {
    Place({0, 100, 0});
    Run(120, 0);
    EXPECT_NEAR(At().Y, 0.0f, 0.2f);
    EXPECT_TRUE(player->GetMoveFlags() & MOVEFLAG_STANDING);
    EXPECT_NEAR(Velocity().Y, 0.0f, 1.0f);
}

TEST_F(MovingPlayerTest, ControlBitsAccelerateAlongTheView) {
    struct Case {
        const char* what;
        std::uint16_t controls;
        kvVector3 velocity;  // after one standing step of 0.01 s, friction 8 x speed
    };
    const float f = 0.01f * 0.92f;
    const Case cases[] = {
        {"run forward", MOVECTRL_FORWARD, {0, 0, 1200 * f}},
        {"walk forward", MOVECTRL_FORWARD | MOVECTRL_WALK, {0, 0, 700 * f}},
        {"backward", MOVECTRL_BACKWARD, {0, 0, -640 * f}},
        {"walk backward", MOVECTRL_BACKWARD | MOVECTRL_WALK, {0, 0, -640 * f}},
        {"strafe left", MOVECTRL_STRAFELEFT, {1100 * f, 0, 0}},
        {"walk strafe right", MOVECTRL_STRAFERIGHT | MOVECTRL_WALK, {-600 * f, 0, 0}},
        {"forward and left", MOVECTRL_FORWARD | MOVECTRL_STRAFELEFT, {1100 * f * 0.707f, 0, 1200 * f * 0.707f}},
    };
    for (const Case& c : cases) {
        Land({0, 1, 0});
        Run(1, c.controls, 0, 0.01f);
        EXPECT_NEAR(Velocity().X, c.velocity.X, 0.05f) << c.what;
        EXPECT_NEAR(Velocity().Z, c.velocity.Z, 0.05f) << c.what;
    }
    // The fast-movement switch triples the push only on a world that is neither client nor server.
    world->context.fastMovement = 1;
    Land({0, 1, 0});
    Run(1, MOVECTRL_FORWARD, 0, 0.01f);
    EXPECT_NEAR(Velocity().Z, 1200 * f, 0.05f) << "fast movement on a client";
    world->context.isClient = 0;
    Land({0, 1, 0});
    Run(1, MOVECTRL_FORWARD, 0, 0.01f);
    EXPECT_NEAR(Velocity().Z, 3 * 1200 * f, 0.15f) << "fast movement offline";
    world->context.isClient = 1;
    world->context.fastMovement = 0;
    // Yaw 90 turns forward to +x.
    Land({0, 1, 0});
    player->SetView(0, 90);
    Run(1, MOVECTRL_FORWARD, 0, 0.01f);
    EXPECT_NEAR(Velocity().X, 1200 * f, 0.05f);
    EXPECT_NEAR(Velocity().Z, 0.0f, 0.05f);
}

TEST_F(MovingPlayerTest, RunningIntoAWallStopsThePlayer) {
    Land({50, 1, 150});
    Run(90, MOVECTRL_FORWARD);
    EXPECT_NEAR(At().Z, 188.0f, 0.3f);
    EXPECT_NEAR(At().Y, 0.0f, 0.2f);
}

TEST_F(MovingPlayerTest, ALedgeOf25IsSteppedAndOneOf35IsNot) {
    Land({-350, 1, 150});
    Run(90, MOVECTRL_FORWARD);
    EXPECT_GT(At().Z, 220.0f);
    EXPECT_NEAR(At().Y, 25.0f, 0.2f);
    EXPECT_TRUE(player->GetMoveFlags() & MOVEFLAG_STANDING);

    Land({-150, 1, 150});
    Run(90, MOVECTRL_FORWARD);
    EXPECT_NEAR(At().Z, 188.0f, 0.3f);
    EXPECT_NEAR(At().Y, 0.0f, 0.2f);

    // Control bits alone do not raise the step.
    Land({-150, 1, 150});
    Run(90, MOVECTRL_FORWARD | MOVECTRL_CROUCH);
    EXPECT_NEAR(At().Y, 0.0f, 0.2f);
}

TEST_F(MovingPlayerTest, AfterASurfaceFlagTheStepRises60) {
    for (const std::uint16_t surface : {MOVEFLAG_SURFACE1, MOVEFLAG_SURFACE2}) {
        // Three seconds: with 0x02 the player is slow.
        Land({-150, 1, 150});
        Run(180, MOVECTRL_FORWARD, surface);
        EXPECT_GT(At().Z, 200.0f) << surface;
        EXPECT_NEAR(At().Y, 35.0f, 0.5f) << surface;
        // The lower ledge is not: from 60 up the probe looks 31 down, to 29.
        Land({-350, 1, 150});
        Run(180, MOVECTRL_FORWARD, surface);
        EXPECT_NEAR(At().Z, 188.0f, 0.3f) << surface;
        EXPECT_NEAR(At().Y, 0.0f, 0.2f) << surface;
    }
}

TEST_F(MovingPlayerTest, AModelIsNotSteppedOver) {
    // The door is as low as the ledge that is stepped, but it is a model.
    Land({550, 1, 150});
    Run(90, MOVECTRL_FORWARD);
    EXPECT_NEAR(At().Z, 188.0f, 0.3f);
    EXPECT_NEAR(At().Y, 0.0f, 0.2f);
}

TEST_F(MovingPlayerTest, JumpingAdds640StandingAnd128WithOnly0x02) {
    Land({0, 1, 0});
    Run(1, MOVECTRL_JUMP, 0, 0.001f);
    // Off the ground at once: the step's friction is the air's 1.5 x speed.
    EXPECT_NEAR(Velocity().Y, 640.0f * (1 - 1.5f * 0.001f), 0.01f);

    Place({0, 100, 0});
    player->SetVelocity({0, 0, 0});
    player->SetMoveFlags(MOVEFLAG_SURFACE2);
    Run(1, MOVECTRL_JUMP, 0, 0.001f);
    // Less its own friction (4 x speed) and gravity x 0.05 in the same step.
    EXPECT_NEAR(Velocity().Y, 128.0f * (1 - 4 * 0.001f) - 1500 * 0.001f * 0.05f, 0.01f);

    // Airborne without 0x02 or standing: no jump.
    Place({0, 100, 0});
    player->SetVelocity({0, 0, 0});
    player->SetMoveFlags(0);
    Run(1, MOVECTRL_JUMP, 0, 0.001f);
    EXPECT_LT(Velocity().Y, 0.5f);
}

TEST_F(MovingPlayerTest, AJumpLeavesTheGroundAndComesBack) {
    Land({0, 1, 0});
    Run(1, MOVECTRL_JUMP);
    float highest = At().Y;
    int frames = 0;
    player->SetControlBits(0);
    for (; frames < 240; ++frames) {
        player->Update(0, movingplayer_test_Frame);
        highest = std::max(highest, At().Y);
        if (frames > 5 && (player->GetMoveFlags() & MOVEFLAG_STANDING)) break;
    }
    EXPECT_GT(highest, 50.0f);
    EXPECT_LT(frames, 240) << "it lands again";
    EXPECT_NEAR(At().Y, 0.0f, 0.2f);
}

TEST_F(MovingPlayerTest, CrouchingLowersTheEyeAndStandingRaisesItAgain) {
    Land({0, 1, 0});
    EXPECT_FLOAT_EQ(player->GetEyeHeight(), MOVINGPLAYER::DefaultEyeHeight);
    Run(10, MOVECTRL_CROUCH, 0, 0.1f);
    EXPECT_FLOAT_EQ(player->GetEyeHeight(), 32.0f);
    kvVector3* top = nullptr;
    player->GetBounds(nullptr, &top);
    EXPECT_FLOAT_EQ(top->Y, 42.0f);
    Run(1, 0, 0, 0.1f);
    EXPECT_FLOAT_EQ(player->GetEyeHeight(), 42.0f);
    Run(5, 0, 0, 0.1f);
    EXPECT_FLOAT_EQ(player->GetEyeHeight(), MOVINGPLAYER::DefaultEyeHeight);
    EXPECT_FLOAT_EQ(top->Y, MOVINGPLAYER::DefaultEyeHeight + 10.0f);
}

TEST_F(MovingPlayerTest, UnderALowRoofTheCrouchedPlayerStaysLow) {
    Land({0, 1, 0});
    Run(10, MOVECTRL_CROUCH, 0, 0.1f);
    // Crawled under the roof (its underside at 50: the standing box reaches 64).
    Place({750, 0.2f, 0});
    Run(10, 0, 0, 0.1f);
    EXPECT_FLOAT_EQ(player->GetEyeHeight(), 32.0f);
    EXPECT_NEAR(At().Y, 0.0f, 0.3f);
    // Out in the open again it stands up.
    Place({600, 0.2f, 0});
    Run(10, 0, 0, 0.1f);
    EXPECT_FLOAT_EQ(player->GetEyeHeight(), MOVINGPLAYER::DefaultEyeHeight);
}

TEST_F(MovingPlayerTest, FlyingFollowsTheViewWithLightGravity) {
    Place({0, 60, 0});
    player->SetView(90, 0);  // straight up
    Run(30, MOVECTRL_FLY | MOVECTRL_FORWARD);
    EXPECT_GT(At().Y, 60.0f);
    EXPECT_NEAR(At().Z, 0.0f, 0.5f);
}

TEST_F(MovingPlayerTest, AMovingModelCarriesThePlayerInTheStepItLandsOnIt) {
    movingplayer_test_Owner owner;
    kvWorld_Model* platform = world->Model(1);
    ASSERT_NE(platform, nullptr);
    kvWorld_ModelSetUserData(platform, &owner);

    Place({250, 20, 300});
    Run(60, 0);
    EXPECT_NEAR(At().Y, 8.0f, 0.3f) << "on the platform";
    // One step's motion at 100 units per second, from the floor hit of the landing.
    EXPECT_NEAR(At().X, 250.0f + 100.0f * movingplayer_test_Frame, 0.01f);
    EXPECT_NEAR(At().Z, 300.0f, 0.01f);
    EXPECT_EQ(owner.queries, 1);
    EXPECT_TRUE(player->GetMoveFlags() & MOVEFLAG_STANDING);

    // An owner without motion leaves the player where it landed.
    owner.answers = false;
    owner.queries = 0;
    player->SetMoveFlags(0);  // off the ground, so that it lands again
    Place({250, 20, 300});
    Run(60, 0);
    EXPECT_NEAR(At().X, 250.0f, 0.01f);
    EXPECT_EQ(owner.queries, 1);
    kvWorld_ModelSetUserData(platform, nullptr);
}

TEST_F(MovingPlayerTest, APlayerStandingOnAMovingModelIsNotCarriedByTheGroundProbe) {
    movingplayer_test_Owner owner;
    kvWorld_Model* platform = world->Model(1);
    ASSERT_NE(platform, nullptr);
    Place({250, 20, 300});
    Run(60, 0);
    ASSERT_TRUE(player->GetMoveFlags() & MOVEFLAG_STANDING);
    ASSERT_NEAR(At().Y, 8.0f, 0.3f);
    const kvVector3 stood = At();

    // The model reports a motion from now on: the ground probe finds the model under the
    // standing player every step, but only a floor hit asks it.
    kvWorld_ModelSetUserData(platform, &owner);
    Run(60, 0);
    EXPECT_EQ(owner.queries, 0);
    EXPECT_NEAR(At().X, stood.X, 0.01f);
    EXPECT_NEAR(At().Y, stood.Y, 0.05f);
    EXPECT_NEAR(At().Z, stood.Z, 0.01f);
    EXPECT_TRUE(player->GetMoveFlags() & MOVEFLAG_STANDING);
    EXPECT_EQ(player->GetTouched().count, 0);
    kvWorld_ModelSetUserData(platform, nullptr);
}

TEST_F(MovingPlayerTest, ARiddenPlayerPushesTheActorInItsWayAndStopsAtIt) {
    movingplayer_test_Owner owner;
    kvWorld_Model* platform = world->Model(1);
    ASSERT_NE(platform, nullptr);
    kvWorld_ModelSetUserData(platform, &owner);
    // An engine actor standing on the platform just ahead of the player along +x.
    TestActorDef definition;
    kvActor* blocker = TestActor_Create(definition.Def());
    ASSERT_NE(blocker, nullptr);
    movingplayer_test_Pushed pushed;
    kvActor_SetUserData(blocker, &pushed);
    blocker->ExtBox = {{300, 8, 280}, {320, 60, 320}};
    blocker->ExtBoxBone = -1;
    ASSERT_EQ(kvWorld_AddActor(world->engineWorld(), blocker, 8, 1), 1);
    const kvVector3 centre{310, 34, 300};
    EnterCriticalSection(&world->engineWorld()->Lock);
    kvActor_UpdateCellMapPosition(blocker, &centre);
    LeaveCriticalSection(&world->engineWorld()->Lock);

    // Landing 1 unit short of it; the landing step's carry is 1.67.
    const float start = 300.0f - MOVINGPLAYER::HalfWidth - 1.0f;
    Place({start, 20, 300});
    Run(60, 0);
    EXPECT_LE(At().X, 300.0f - MOVINGPLAYER::HalfWidth + 0.01f) << "stopped at the actor";
    EXPECT_GT(At().X, start + 0.5f);
    ASSERT_EQ(pushed.pushes.size(), 1u);
    EXPECT_EQ(pushed.pushes.back().pusher, player.get());
    EXPECT_NEAR(pushed.pushes.back().vector.X, 100.0f * movingplayer_test_Frame, 1e-4f);
    EXPECT_EQ(pushed.pushes.back().vector.Y, 0.0f);

    kvWorld_RemoveActor(world->engineWorld(), blocker);
    kvActor_Destroy(&blocker);
    kvWorld_ModelSetUserData(platform, nullptr);
}

TEST_F(MovingPlayerTest, TheMoveStateRoundTrips) {
    MOVESTATE state;
    state.position = {1, 2, 3};
    state.velocity = {4, 5, 6};
    state.pitch = 7;
    state.yaw = 8;
    state.playerValue = 9;
    state.lastValidPosition = {10, 11, 12};
    state.moveFlags = 0x0110;
    state.contents = 0x40000;
    state.eyeHeight = 40;
    state.controlBits = MOVECTRL_FORWARD;
    state.touchedCount = 7;  // more than the list holds
    player->SetMoveState(state);
    MOVESTATE out;
    player->GetMoveState(&out);
    EXPECT_EQ(out.position.Y, 2.0f);
    EXPECT_EQ(out.velocity.Z, 6.0f);
    EXPECT_EQ(out.pitch, 7.0f);
    EXPECT_EQ(out.yaw, 8.0f);
    EXPECT_EQ(out.playerValue, 9.0f);
    EXPECT_EQ(out.lastValidPosition.X, 10.0f);
    EXPECT_EQ(out.moveFlags, 0x0110);
    EXPECT_EQ(out.contents, 0x40000u);
    EXPECT_EQ(out.eyeHeight, 40.0f);
    EXPECT_EQ(out.controlBits, MOVECTRL_FORWARD);
    EXPECT_EQ(out.touchedCount, TOUCHLIST::Capacity);
    kvVector3* top = nullptr;
    player->GetBounds(nullptr, &top);
    EXPECT_FLOAT_EQ(top->Y, 50.0f);
}

// A floor with its top at y 0 and a row of ledges along +z from z 200 to 1000, one for
// each height of movingplayer_test_LedgeHeights, 100 wide at x -1000, -800, ...
constexpr float movingplayer_test_LedgeHeights[] = {5, 25, 28, 29, 30, 31, 35, 59, 61};

float movingplayer_test_LedgeX(float height) {
    float x = -1000.0f;
    for (const float h : movingplayer_test_LedgeHeights) {
        if (h == height) return x + 50.0f;
        x += 200.0f;
    }
    ADD_FAILURE() << "no ledge of " << height;
    return 0.0f;
}

std::string movingplayer_test_LedgeSource() {
    std::string source = "texture w gfx/test/w.bmp 64 64\n"
                         "brush 0 solid -1100 -16 -200 900 0 1200 w w w w w w\n";
    float x = -1000.0f;
    for (const float h : movingplayer_test_LedgeHeights) {
        source += "brush 0 solid " + std::to_string(static_cast<int>(x)) + " 0 200 " +
                  std::to_string(static_cast<int>(x + 100)) + " " + std::to_string(static_cast<int>(h)) +
                  " 1000 w w w w w w\n";
        x += 200.0f;
    }
    return source;
}

class MovingPlayerLedgeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bytes = new std::string(testsupport::MovingWorld::Compile(movingplayer_test_LedgeSource()));
    }
    static void TearDownTestSuite() {
        delete bytes;
        bytes = nullptr;
    }
    void SetUp() override {
        world = std::make_unique<testsupport::MovingWorld>(*bytes);
        player = std::make_unique<MOVINGPLAYER>(&world->context, 22);
    }
    // Lands 18 units in front of the ledge and runs at it for two seconds (enough with
    // the slow 0x02 too), the surface flag (when given) set before each step as the
    // contents would.
    void RunAt(float height, std::uint16_t surface) {
        const kvVector3 p{movingplayer_test_LedgeX(height), 1, 170};
        player->SetPosition(p);
        player->SetLastValidPosition(p);
        player->SetVelocity({0, 0, 0});
        player->SetMoveFlags(0);
        player->SetControlBits(0);
        for (int i = 0; i < 30; ++i) player->Update(0, movingplayer_test_Frame);
        ASSERT_TRUE(player->GetMoveFlags() & MOVEFLAG_STANDING);
        player->SetVelocity({0, 0, 0});
        player->SetControlBits(MOVECTRL_FORWARD);
        for (int i = 0; i < 120; ++i) {
            if (surface)
                player->SetMoveFlags(static_cast<std::uint16_t>(surface | (player->GetMoveFlags() & MOVEFLAG_STANDING)));
            player->Update(0, movingplayer_test_Frame);
        }
    }

    static inline std::string* bytes = nullptr;
    std::unique_ptr<testsupport::MovingWorld> world;
    std::unique_ptr<MOVINGPLAYER> player;
};

TEST_F(MovingPlayerLedgeTest, ALedgeIsSteppedWhenTheRiseClearsItAndTheProbe31DownFindsIt) {
    struct Case {
        float height;
        std::uint16_t surface;  // 0: rise 30; 0x01 or 0x02: rise 60
        bool stepped;
    };
    const Case cases[] = {
        // Rise 30, then down to -1: every ledge below the rise.
        {5, 0, true},
        {25, 0, true},
        {29, 0, true},
        {31, 0, false},
        {35, 0, false},
        // Rise 60, then down to 29 only: a ledge below 29 is not found.
        {5, MOVEFLAG_SURFACE1, false},
        {25, MOVEFLAG_SURFACE1, false},
        {28, MOVEFLAG_SURFACE1, false},
        {30, MOVEFLAG_SURFACE1, true},
        {35, MOVEFLAG_SURFACE1, true},
        {59, MOVEFLAG_SURFACE1, true},
        {61, MOVEFLAG_SURFACE1, false},
        {28, MOVEFLAG_SURFACE2, false},
        {30, MOVEFLAG_SURFACE2, true},
        {59, MOVEFLAG_SURFACE2, true},
        {61, MOVEFLAG_SURFACE2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ledge " << c.height << " surface " << c.surface);
        RunAt(c.height, c.surface);
        const kvVector3& at = player->GetPosition();
        if (c.stepped) {
            EXPECT_GT(at.Z, 200.0f);
            EXPECT_NEAR(at.Y, c.height, 0.5f);
            EXPECT_TRUE(player->GetMoveFlags() & MOVEFLAG_STANDING);
        } else {
            EXPECT_NEAR(at.Z, 200.0f - MOVINGPLAYER::HalfWidth, 0.3f) << "held at the ledge's face";
            EXPECT_NEAR(at.Y, 0.0f, 0.2f);
        }
    }
}

}  // namespace
