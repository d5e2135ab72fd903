// An other player's per-frame movement in the client's world manager on the movement
// tests' world (a floor at y 0 with a wall across +z): the snap close to the target and
// the blend beyond it, slide mode for far targets and the slide's jump to very far ones,
// a player held by the wall that slides round or through it, landing, jumping, the view
// easing the short way round, the walk bits from how it moved and from stale updates,
// the long-frame cap, death and respawn, seats and worlds without effects.
#include "worldactor/player/lstplayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "tests/support/forcesworld.h"
#include "tests/support/movingtestworld.h"
#include "worldactor/player/baseappmgr.h"
#include "worldactor/player/playerappmgr.h"

namespace {

constexpr std::uint32_t lstplayer_smooth_test_Id = 7;
// Yaw 0 looks along -z; yaw -90 along +x.
constexpr std::uint16_t lstplayer_smooth_test_Standing = MOVEFLAG_STANDING;

class lstplayer_smooth_test_World : public testsupport::ForcesWorld {
public:
    explicit lstplayer_smooth_test_World(bool effects = true) : ForcesWorld(movingtestworld::Source(), effects) {}
};

// The mirror with the state that the movement messages would set.
class lstplayer_smooth_test_Player : public LSTPLAYER {
public:
    explicit lstplayer_smooth_test_Player(HOSTCONTEXT* context)
        : BASEPLAYER(context, LSTPLAYER::NetworkClass),
          LSTPLAYER(context, lstplayer_smooth_test_Id, STANDINRECORD{}, 0.0f, 1) {
        if (!GetAppState()) SetAppState(std::make_unique<PLAYERAPPMGR>());
        if (!GetSnapshot(0)) Init(3, 0, PLAYERAPPEARANCE{});
        movementSpeed = 0.5f;
        hiddenUntilPosition = false;
    }

    using LSTPLAYER::ClassifyMotion;

    // Displayed and target state at one place, standing still.
    void Place(const kvVector3& at, std::uint16_t flags = lstplayer_smooth_test_Standing) {
        position = lastValidPosition = at;
        velocity = kvVector3{0, 0, 0};
        moveFlags = flags;
        controlBits = 0;
        GetMoveState(&targetState);
        lastMoveDirection = kvVector3{0, 0, 0};
        blendProgress = 1.0f;
        slideMode = verticalGap = false;
        for (int i = 0; i < 3; ++i)
            if (INTERPKEY* key = GetSnapshot(i)) key->position = at;
    }
    // As a compact movement message leaves the target: the new place, motion flags and
    // the blend started afresh over the distance.
    void Aim(const kvVector3& at, std::uint16_t motion = 0, std::uint16_t targetFlags = lstplayer_smooth_test_Standing) {
        targetState.position = targetState.lastValidPosition = at;
        targetState.velocity = kvVector3{0, 0, 0};
        targetState.moveFlags = targetFlags;
        targetState.controlBits = motion;
        motionFlagsCopy = motion;
        lastUpdateTime = currentTime;
        blendProgress = 0.0f;
        const kvVector3 d{at.X - position.X, at.Y - position.Y, at.Z - position.Z};
        blendDistance = std::sqrt(d.X * d.X + d.Y * d.Y + d.Z * d.Z);
    }
    void Turn(float newPitch, float newYaw, const kvVector3& target) {
        pitch = newPitch;
        yaw = newYaw;
        targetAngles = target;
        targetState.pitch = target.X;
        targetState.yaw = target.Y;
        anglesPending = true;
    }
    void SetSlide(bool on) { slideMode = on; }
    void SetSprite(bool drawn) { impostorDrawn = drawn; }
    void SetMotionFlags(std::uint16_t bits) { controlBits = bits; }
    void SetLastUpdate(float time) { lastUpdateTime = time; }
    void SetClock(float seconds) { SetMoveClock(seconds); }
    float Clock() const { return GetMoveClock(); }
    void SetDisplayedVelocity(const kvVector3& v) { velocity = v; }
    void AddStateFlags(std::uint16_t bits) {
        stateFlags |= bits;
        sentStateFlags |= bits;
    }
    std::uint16_t SentStateFlags() const { return sentStateFlags; }
    void ClearStateFlags() { stateFlags = sentStateFlags = 0; }
    MOVESTATE& Target() { return targetState; }
};

// A player of the world's table (which deletes it).
lstplayer_smooth_test_Player* lstplayer_smooth_test_Add(lstplayer_smooth_test_World& world, const kvVector3& at) {
    auto* player = new lstplayer_smooth_test_Player(&world.context);
    if (!world.world->AddActor(player)) {
        delete player;
        return nullptr;
    }
    player->Place(at);
    return player;
}

float lstplayer_smooth_test_Distance(const kvVector3& a, const kvVector3& b) {
    const float x = a.X - b.X, y = a.Y - b.Y, z = a.Z - b.Z;
    return std::sqrt(x * x + y * y + z * z);
}

kvVector3 lstplayer_smooth_test_Velocity(const BASEPLAYER& player) {
    kvVector3 v{0, 0, 0};
    player.GetVelocity(&v);
    return v;
}

// --- the blend's snap

struct SnapCase {
    float distance;
    float height;  // of both; 150 is in the air, where no ground probe lowers the lift
    float dt;
    bool snaps;
};

// Closer than 5 the player is put on the target at once, lifted clear of the floor, and
// stands still; from 5 on it runs there at the blend's speed.
TEST(LstPlayerBlend, SnapsToATargetCloserThanFiveAndBlendsFromFive) {
    const SnapCase cases[] = {
        {4.9f, 0.0f, 0.02f, true},
        {5.0f, 0.0f, 0.02f, false},
        {4.9f, 150.0f, 0.02f, true},
        {5.0f, 150.0f, 0.02f, false},
    };
    for (const SnapCase& c : cases) {
        SCOPED_TRACE("distance " + std::to_string(c.distance) + " height " + std::to_string(c.height));
        lstplayer_smooth_test_World world;
        lstplayer_smooth_test_Player* player = lstplayer_smooth_test_Add(world, kvVector3{-300, c.height, -300});
        ASSERT_NE(player, nullptr);
        // In the air the target hovers, exactly at its distance.
        player->Aim(kvVector3{-300.0f + c.distance, c.height, -300}, 0,
                    c.height > 0.0f ? 0 : lstplayer_smooth_test_Standing);
        player->Update(10.0f, c.dt);
        const kvVector3 target = player->GetTargetState().position;
        const kvVector3 at = player->GetPosition();
        const kvVector3 v = lstplayer_smooth_test_Velocity(*player);
        if (c.snaps) {
            EXPECT_NEAR(at.X, target.X, 1e-4f);
            EXPECT_NEAR(at.Z, target.Z, 1e-4f);
            EXPECT_EQ(v.X, 0.0f);
            EXPECT_EQ(v.Z, 0.0f);
            if (c.height > 0.0f) {
                EXPECT_GE(at.Y, target.Y + 0.099f) << "lifted by 0.1";
                EXPECT_LE(at.Y, target.Y + 0.12f);
            }
            EXPECT_FALSE(player->InSlideMode());
        } else {
            // 0.5 x 400 x 0.55 units a second.
            EXPECT_NEAR(v.X, 110.0f, 0.5f);
            EXPECT_NEAR(at.X, -300.0f + 110.0f * c.dt, 0.05f);
            EXPECT_GT(target.X - at.X, 2.0f) << "still on its way";
            EXPECT_FALSE(player->InSlideMode()) << "close targets are never slid to";
        }
    }
}

// --- slide mode

struct FarCase {
    bool sliding;  // before the frame
    float distance;
    bool slidingAfter;
    bool snaps;
};

// A target beyond 350 turns slide mode on; the slide jumps to one beyond 1000 and leaves
// slide mode, and runs towards nearer ones.
TEST(LstPlayerSlide, FarTargetsTurnSlideModeOnAndVeryFarOnesAreJumpedTo) {
    const FarCase cases[] = {
        {false, 349.0f, false, false},
        {false, 351.0f, true, false},
        {true, 999.0f, true, false},
        {true, 1001.0f, false, true},
    };
    for (const FarCase& c : cases) {
        SCOPED_TRACE((c.sliding ? "sliding, " : "blending, ") + std::to_string(c.distance));
        lstplayer_smooth_test_World world;
        const kvVector3 start{-480, 0, -480};
        lstplayer_smooth_test_Player* player = lstplayer_smooth_test_Add(world, start);
        ASSERT_NE(player, nullptr);
        player->SetSlide(c.sliding);
        player->Aim(kvVector3{-480.0f + c.distance, 0, -480});
        player->Update(10.0f, 0.1f);
        const kvVector3 target = player->GetTargetState().position;
        const kvVector3 at = player->GetPosition();
        EXPECT_EQ(player->InSlideMode(), c.slidingAfter);
        if (c.snaps) {
            EXPECT_NEAR(at.X, target.X, 1e-3f);
            EXPECT_NEAR(at.Z, target.Z, 1e-3f);
            EXPECT_NEAR(at.Y, target.Y + 0.1f, 1e-3f);
            EXPECT_NEAR(player->GetFallPeak(), at.Y, 1e-3f) << "a jump is no fall";
            EXPECT_EQ(player->GetMoveFlags(), MOVEFLAG_SURFACES);
        } else {
            EXPECT_GT(at.X, start.X + 10.0f) << "on its way";
            EXPECT_LT(at.X, target.X - 100.0f);
            EXPECT_NEAR(at.Z, start.Z, 1e-3f);
        }
    }
}

// The blend runs into the wall and stops there: slide mode comes on with the lift, and
// the slide takes the player round or through the wall to its target, where it stands.
TEST(LstPlayerSlide, APlayerHeldByAWallReachesItsTargetBehindIt) {
    lstplayer_smooth_test_World world;
    lstplayer_smooth_test_Player* player = lstplayer_smooth_test_Add(world, kvVector3{50, 0, 100});
    ASSERT_NE(player, nullptr);
    const kvVector3 target{50, 0, 300};
    player->Aim(target);
    std::uint32_t ms = 10000;
    world.world->SetTime(ms);
    bool slid = false, blockedBeforeWall = false, lifted = false;
    int frames = 0;
    for (; frames < 400; ++frames) {
        player->SetLastUpdate(static_cast<float>(ms) / 1000.0f);  // the messages keep coming
        const kvVector3 before = player->GetPosition();
        const bool wasSliding = player->InSlideMode();
        world.world->Frame(ms += 50);
        const kvVector3 at = player->GetPosition();
        ASSERT_TRUE(std::isfinite(at.X) && std::isfinite(at.Y) && std::isfinite(at.Z)) << "frame " << frames;
        if (!wasSliding && player->InSlideMode() && !slid) {
            slid = true;
            blockedBeforeWall = at.Z < 200.0f;
            lifted = at.Y > before.Y + 0.05f;
        }
        if (lstplayer_smooth_test_Distance(at, player->GetTargetState().position) < 1.0f && !player->InSlideMode())
            break;
    }
    EXPECT_TRUE(slid) << "slide mode came on";
    EXPECT_TRUE(blockedBeforeWall) << "when the wall held it";
    EXPECT_TRUE(lifted) << "with the lift";
    ASSERT_LT(frames, 400) << "it got there";
    EXPECT_NEAR(player->GetPosition().X, target.X, 1.0f);
    EXPECT_NEAR(player->GetPosition().Z, target.Z, 1.0f);
    EXPECT_GT(player->GetPosition().Z, 216.0f) << "behind the wall";

    // Standing at its target it stays there.
    for (int i = 0; i < 10; ++i) {
        player->SetLastUpdate(static_cast<float>(ms) / 1000.0f);
        world.world->Frame(ms += 50);
    }
    EXPECT_NEAR(player->GetPosition().X, target.X, 1.0f);
    EXPECT_NEAR(player->GetPosition().Z, target.Z, 1.0f);
    EXPECT_FALSE(player->InSlideMode());
}

// A slide that meets the wall late in its step stops at the wall's face, keeps nothing
// of its speed into it and goes on along it for the rest of the step.
TEST(LstPlayerSlide, ASlideIntoAWallStopsAtItsFaceAndRunsAlongIt) {
    lstplayer_smooth_test_World world;
    lstplayer_smooth_test_Player* player = lstplayer_smooth_test_Add(world, kvVector3{0, 20, 180});
    ASSERT_NE(player, nullptr);
    player->SetSlide(true);
    // 170 away: 0.5 x 400 x 0.85 x (170^2 / 120000 + 1) = 210.9 a second, 21 in the frame,
    // of which the wall 20 units ahead takes all but 1.
    player->Aim(kvVector3{0, 20, 350}, 0, 0);  // hovering: no fall, no ground probe
    player->SetLastUpdate(10.0f);
    player->Update(10.0f, 0.1f);
    const kvVector3 at = player->GetPosition();
    EXPECT_GE(at.Z, 199.0f);
    EXPECT_LE(at.Z, 200.01f) << "not through the wall";
    EXPECT_NEAR(lstplayer_smooth_test_Velocity(*player).Z, 0.0f, 1e-3f);
    EXPECT_LT(at.X, 0.0f) << "along the wall";
    EXPECT_GT(at.X, -1.0f) << "for what was left of the step";
    EXPECT_NEAR(at.Y, 20.0f, 1e-3f);
    EXPECT_TRUE(player->InSlideMode());
}

// A slide that the wall holds at its face is pushed on through it, lifted.
TEST(LstPlayerSlide, ASlideHeldAtAWallIsPushedThroughIt) {
    lstplayer_smooth_test_World world;
    lstplayer_smooth_test_Player* player = lstplayer_smooth_test_Add(world, kvVector3{50, 20, 199.9f});
    ASSERT_NE(player, nullptr);
    player->SetSlide(true);
    player->Aim(kvVector3{50, 20, 260}, 0, 0);
    player->SetLastUpdate(10.0f);
    player->Update(10.0f, 0.05f);
    // At the blend's 110 a second for the frame.
    EXPECT_NEAR(player->GetPosition().Z, 200.0f + 110.0f * 0.05f, 0.2f);
    EXPECT_NEAR(player->GetPosition().Y, 20.1f, 1e-3f);
    EXPECT_NEAR(lstplayer_smooth_test_Velocity(*player).Z, 110.0f, 0.5f);
}

// --- landing and jumping

struct LandingCase {
    const char* name;
    float height;
    std::uint16_t gait;  // 0x20 walks at half the speed
    float dt;
    bool landed;
};

// A player that comes down on the ground fast enough lands (both state words); a slow
// step down does not.
TEST(LstPlayerBlend, ComingDownFastOnTheGroundIsALanding) {
    const LandingCase cases[] = {
        {"a drop of 20", 20.0f, 0, 0.1f, true},
        {"a drop of 8", 8.0f, 0, 0.1f, true},
        {"a walk down 5.5", 5.5f, MOVECTRL_WALK, 0.05f, false},
    };
    for (const LandingCase& c : cases) {
        SCOPED_TRACE(c.name);
        lstplayer_smooth_test_World world;
        lstplayer_smooth_test_Player* player =
            lstplayer_smooth_test_Add(world, kvVector3{-300, c.height, -300});
        ASSERT_NE(player, nullptr);
        player->Place(kvVector3{-300, c.height, -300}, MOVEFLAG_AIRBORNE);
        player->Aim(kvVector3{-300, 0, -300}, c.gait);
        player->ClearStateFlags();
        player->Update(10.0f, c.dt);
        EXPECT_TRUE(player->GetMoveFlags() & MOVEFLAG_STANDING) << "on the floor";
        EXPECT_NEAR(player->GetPosition().Y, 0.0f, 0.5f);
        EXPECT_EQ((player->GetStateFlags() & PlayerState::Landed) != 0, c.landed);
        EXPECT_EQ((player->SentStateFlags() & PlayerState::Landed) != 0, c.landed);
    }
}

// A jump starts the target and the displayed player upwards from the ground only; the
// request is used up either way.
TEST(LstPlayerUpdate, AJumpLiftsTheTargetFromTheGroundOnly) {
    for (const bool onGround : {true, false}) {
        SCOPED_TRACE(onGround ? "on the ground" : "in the air");
        lstplayer_smooth_test_World world;
        lstplayer_smooth_test_Player* player = lstplayer_smooth_test_Add(world, kvVector3{-300, 0, -300});
        ASSERT_NE(player, nullptr);
        player->Place(kvVector3{-300, onGround ? 0.0f : 150.0f, -300},
                      onGround ? lstplayer_smooth_test_Standing : MOVEFLAG_AIRBORNE);
        player->Aim(player->GetPosition(), 0, player->GetMoveFlags());
        player->AddStateFlags(PlayerState::Jump);
        player->Update(10.0f, 0.02f);
        EXPECT_EQ(player->SentStateFlags() & PlayerState::Jump, 0);
        const MOVESTATE& target = player->GetTargetState();
        if (onGround) {
            // 620 up, less 0.02 s of gravity.
            EXPECT_GT(target.velocity.Y, 550.0f);
            EXPECT_LT(target.velocity.Y, 620.0f);
            EXPECT_GT(target.position.Y, 10.0f);
            EXPECT_TRUE(target.moveFlags & MOVEFLAG_AIRBORNE);
        } else {
            EXPECT_LT(target.velocity.Y, 0.0f) << "still falling";
        }
    }
}

// --- the view

// From yaw 10 to 350 the view turns down through 0, never through 180; the pitch eases
// alongside, and both settle.
TEST(LstPlayerAngles, TheYawTurnsTheShortWayRoundThroughZero) {
    lstplayer_smooth_test_World world;
    lstplayer_smooth_test_Player* player = lstplayer_smooth_test_Add(world, kvVector3{-300, 0, -300});
    ASSERT_NE(player, nullptr);
    player->Turn(0.0f, 10.0f, kvVector3{20.0f, 350.0f, 0.0f});
    float time = 10.0f;
    player->SetLastUpdate(time);
    player->Update(time, 0.05f);
    EXPECT_FLOAT_EQ(player->GetTargetAngles().Y, -10.0f) << "kept within 180 of the yaw";
    // k = min(0.8, 4 dt) = 0.2.
    EXPECT_NEAR(player->GetYaw(), 6.0f, 1e-4f);
    EXPECT_NEAR(player->GetPitch(), 4.0f, 1e-4f);

    std::vector<float> yaws{player->GetYaw()};
    int frames = 0;
    while (player->AnglesPending() && frames++ < 100) {
        time += 0.05f;
        player->SetLastUpdate(time);
        player->Update(time, 0.05f);
        yaws.push_back(player->GetYaw());
    }
    ASSERT_FALSE(player->AnglesPending()) << "settled";
    bool wrapped = false;
    for (std::size_t i = 0; i < yaws.size(); ++i) {
        const float y = yaws[i];
        EXPECT_TRUE((y >= 0.0f && y <= 10.0f) || (y >= 349.0f && y <= 360.0f)) << "frame " << i << ": " << y;
        if (i > 0 && yaws[i - 1] < 10.0f && y > 349.0f) wrapped = true;
    }
    EXPECT_TRUE(wrapped) << "through 0";
    EXPECT_NEAR(player->GetYaw(), 350.0f, 1.0f);
    EXPECT_NEAR(player->GetPitch(), 20.0f, 1.0f);
}

// Target angles that are no numbers leave the view as it is, and the next good ones
// are eased to as ever.
TEST(LstPlayerAngles, AnglesThatAreNoNumbersAreNotTaken) {
    lstplayer_smooth_test_World world;
    lstplayer_smooth_test_Player* player = lstplayer_smooth_test_Add(world, kvVector3{-300, 0, -300});
    ASSERT_NE(player, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    player->Turn(5.0f, 10.0f, kvVector3{nan, nan, 0.0f});
    player->SetLastUpdate(10.0f);
    player->Update(10.0f, 0.05f);
    EXPECT_FLOAT_EQ(player->GetYaw(), 10.0f);
    EXPECT_FLOAT_EQ(player->GetPitch(), 5.0f);

    player->Turn(player->GetPitch(), player->GetYaw(), kvVector3{5.0f, 60.0f, 0.0f});
    player->SetLastUpdate(10.05f);
    player->Update(10.05f, 0.05f);
    EXPECT_NEAR(player->GetYaw(), 20.0f, 1e-4f);
}

// --- the walk bits

struct ClassifyCase {
    const char* name;
    float yaw;
    kvVector3 step;  // in 0.1 s
    std::uint16_t before;
    std::uint16_t expected;
};

// Fast forward runs, slow forward walks, backward steps back; a clear sideways part
// strafes and, when it is most of the motion, is all of it. Other bits stay.
TEST(LstPlayerMotion, TheWalkBitsFollowTheForwardAndSideSpeed) {
    const ClassifyCase cases[] = {
        {"fast ahead", 0.0f, {0, 0, -20}, 0, MOVECTRL_FORWARD},
        {"slow ahead", 0.0f, {0, 0, -10}, 0, MOVECTRL_FORWARD | MOVECTRL_WALK},
        {"creeping ahead", 0.0f, {0, 0, -0.2f}, 0, 0},
        {"backwards", 0.0f, {0, 0, 1}, 0, MOVECTRL_BACKWARD},
        {"right", 0.0f, {3, 0, 0}, 0, MOVECTRL_STRAFERIGHT},
        {"left", 0.0f, {-3, 0, 0}, 0, MOVECTRL_STRAFELEFT},
        {"slow ahead and right", 0.0f, {3, 0, -10}, 0, MOVECTRL_FORWARD | MOVECTRL_WALK | MOVECTRL_STRAFERIGHT},
        {"fast ahead, a little right", 0.0f, {1, 0, -20}, 0, MOVECTRL_FORWARD},
        {"right, a little ahead", 0.0f, {10, 0, -0.5f}, 0, MOVECTRL_STRAFERIGHT},
        {"facing +x, ahead", -90.0f, {20, 0, 0}, 0, MOVECTRL_FORWARD},
        {"facing +x, right", -90.0f, {0, 0, 3}, 0, MOVECTRL_STRAFERIGHT},
        {"standing, bits go", 0.0f, {0, 0, 0}, 0xF8, 0},
        {"standing, crouch and dead stay", 0.0f, {0, 0, 0}, 0xFE, 0x06},
    };
    lstplayer_smooth_test_World world;
    lstplayer_smooth_test_Player* player = lstplayer_smooth_test_Add(world, kvVector3{-300, 0, -300});
    ASSERT_NE(player, nullptr);
    for (const ClassifyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const kvVector3 from{-300, 0, -300};
        player->Place(kvVector3{from.X + c.step.X, from.Y + c.step.Y, from.Z + c.step.Z});
        player->SetView(0.0f, c.yaw);
        player->SetMotionFlags(c.before);
        player->ClassifyMotion(from, 0.1f);
        EXPECT_EQ(player->GetControlBits(), c.expected);
    }
}

// A blending player running at its target ahead shows the run; one off to its right side
// the sidestep, in the snapshot the drawing goes to.
TEST(LstPlayerMotion, ABlendingPlayerShowsTheMotionOfItsWay) {
    struct Way {
        const char* name;
        kvVector3 target;
        std::uint16_t bits;
        BYTE kind;
    };
    const Way ways[] = {
        {"ahead", {-300, 0, -500}, MOVECTRL_FORWARD, 1},
        {"to the right", {-100, 0, -300}, MOVECTRL_STRAFERIGHT, 1},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        lstplayer_smooth_test_World world;
        lstplayer_smooth_test_Player* player = lstplayer_smooth_test_Add(world, kvVector3{-300, 0, -300});
        ASSERT_NE(player, nullptr);
        player->SetView(0.0f, 0.0f);
        player->Aim(way.target);
        player->Update(10.0f, 0.05f);
        EXPECT_EQ(player->GetControlBits() & 0xF8, way.bits);
        ASSERT_NE(player->GetSnapshot(2), nullptr);
        EXPECT_EQ(player->GetSnapshot(2)->state, way.kind);
        EXPECT_FLOAT_EQ(player->GetSnapshot(2)->time, 10.05f);
        EXPECT_EQ(player->GetSnapshot(2)->value, player->GetMoveFlags());
        EXPECT_NEAR(player->GetSnapshot(2)->position.X, player->GetPosition().X, 1e-4f);
    }
}

struct StaleCase {
    bool server;
    float silence;  // seconds since the last movement message
    bool walks;
};

// A player whose messages stop stops walking: after 0.2 s on a client, 0.5 s on a server.
TEST(LstPlayerUpdate, StaleUpdatesClearTheTargetsWalkBits) {
    const StaleCase cases[] = {
        {false, 0.19f, true},
        {false, 0.21f, false},
        {true, 0.45f, true},
        {true, 0.55f, false},
    };
    for (const StaleCase& c : cases) {
        SCOPED_TRACE((c.server ? "server, " : "client, ") + std::to_string(c.silence));
        lstplayer_smooth_test_World world(!c.server);
        if (c.server) {
            world.context.isServer = 1;
            world.context.isClient = 0;
        }
        lstplayer_smooth_test_Player* player = lstplayer_smooth_test_Add(world, kvVector3{-300, 0, -300});
        ASSERT_NE(player, nullptr);
        player->Aim(kvVector3{-300, 0, -300}, MOVECTRL_FORWARD | MOVECTRL_CROUCH);
        player->SetLastUpdate(10.0f);
        player->Update(10.0f + c.silence, 0.02f);
        const std::uint16_t bits = player->GetTargetState().controlBits;
        EXPECT_EQ((bits & MOVECTRL_FORWARD) != 0, c.walks);
        EXPECT_TRUE(bits & MOVECTRL_CROUCH) << "only the walk bits go";
    }
}

// --- long frames

// A frame of 0.5 s runs the target and the clock as one of 0.21 s; a player drawn as a
// sprite skips the target and takes the slide, at the whole frame.
TEST(LstPlayerUpdate, ALongFrameCountsAsAFifthOfASecondUnlessDrawnAsASprite) {
    for (const bool sprite : {false, true}) {
        SCOPED_TRACE(sprite ? "a sprite" : "drawn in full");
        lstplayer_smooth_test_World world;
        lstplayer_smooth_test_Player* player = lstplayer_smooth_test_Add(world, kvVector3{-300, 150, -300});
        ASSERT_NE(player, nullptr);
        player->Place(kvVector3{-300, 150, -300}, MOVEFLAG_AIRBORNE);
        player->Aim(kvVector3{-200, 150, -300}, 0, MOVEFLAG_AIRBORNE);
        player->SetSprite(sprite);
        player->SetClock(10.0f);
        player->SetLastUpdate(10.0f);
        player->Update(10.0f, 0.5f);
        const float dt = sprite ? 0.5f : 0.21f;
        EXPECT_NEAR(player->Clock(), 10.0f + dt, 1e-4f);
        ASSERT_NE(player->GetSnapshot(2), nullptr);
        EXPECT_NEAR(player->GetSnapshot(2)->time, 10.0f + dt, 1e-4f);
        const MOVESTATE& target = player->GetTargetState();
        if (sprite) {
            EXPECT_EQ(target.velocity.Y, 0.0f) << "the target was not run";
            // The slide moves level and stands the player on its way.
            EXPECT_EQ(lstplayer_smooth_test_Velocity(*player).Y, 0.0f);
            EXPECT_EQ(player->GetMoveFlags(), MOVEFLAG_SURFACES);
        } else {
            // Free fall for 0.21 s in five steps, each damped by the air (a gain of 1).
            float v = 0.0f;
            for (int i = 0; i < 5; ++i) v = (v - 1500.0f * 0.042f) * (1.0f - 0.03f);
            EXPECT_NEAR(target.velocity.Y, v, 1.0f);
        }
    }
}

// --- a run

// A player followed along a circle by updates every 0.1 s over frames of uneven length
// keeps close behind its target, and stands on its last one when the updates stop.
TEST(LstPlayerRun, APlayerFollowsItsUpdatesRoundACircleAndStopsOnTheLast) {
    lstplayer_smooth_test_World world;
    const kvVector3 centre{-150, 0, -200};
    constexpr float radius = 200.0f, speed = 100.0f;  // units a second along the circle
    auto onCircle = [&](float seconds) {
        const float a = seconds * speed / radius;
        return kvVector3{centre.X + radius * std::cos(a), 0.0f, centre.Z + radius * std::sin(a)};
    };
    lstplayer_smooth_test_Player* player = lstplayer_smooth_test_Add(world, onCircle(0.0f));
    ASSERT_NE(player, nullptr);
    std::uint32_t ms = 10000;
    world.world->SetTime(ms);
    const std::uint32_t frameMs[] = {10, 16, 33, 60, 20, 45, 17};
    float worst = 0.0f, nextUpdate = 0.0f, elapsed = 0.0f;
    kvVector3 last{};
    for (int frame = 0; elapsed < 12.0f; ++frame) {
        if (elapsed >= nextUpdate) {
            last = onCircle(elapsed);
            player->Aim(last);
            player->SetLastUpdate(static_cast<float>(ms) / 1000.0f);
            nextUpdate += 0.1f;
        }
        const std::uint32_t step = frameMs[frame % 7];
        world.world->Frame(ms += step);
        elapsed += static_cast<float>(step) / 1000.0f;
        const kvVector3 at = player->GetPosition();
        ASSERT_TRUE(std::isfinite(at.X) && std::isfinite(at.Y) && std::isfinite(at.Z)) << "frame " << frame;
        if (elapsed > 1.0f) worst = std::max(worst, lstplayer_smooth_test_Distance(at, last));
    }
    EXPECT_LT(worst, 25.0f) << "close behind";

    for (int frame = 0; frame < 100; ++frame) world.world->Frame(ms += 20);
    EXPECT_NEAR(player->GetPosition().X, last.X, 0.5f);
    EXPECT_NEAR(player->GetPosition().Z, last.Z, 0.5f);
    EXPECT_NEAR(player->GetPosition().Y, 0.0f, 0.5f);
    EXPECT_EQ(player->GetControlBits() & 0xF8, 0) << "and stands";
}

// --- life, seats and worlds without effects

// The replicated state's changes are taken at the next frame, once.
TEST(LstPlayerUpdate, AppearanceChangesAreAppliedInTheNextFrame) {
    lstplayer_smooth_test_World world;
    lstplayer_smooth_test_Player* player = lstplayer_smooth_test_Add(world, kvVector3{-300, 0, -300});
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->GetAppState(), nullptr);
    player->GetAppState()->CommitChanges();
    player->GetAppState()->SetValue(PlayerApp::ValueMoveSpeed, 80.0f);
    player->SetLastUpdate(10.0f);
    player->Update(10.0f, 0.02f);
    EXPECT_FLOAT_EQ(player->GetMovementSpeed(), 0.8f);
    EXPECT_FALSE(player->GetAppState()->HasChanges());
}

// The fade runs down with the frames on a client; a server shows no fades.
TEST(LstPlayerUpdate, TheFadeRunsDownOnClientsOnly) {
    for (const bool server : {false, true}) {
        SCOPED_TRACE(server ? "server" : "client");
        lstplayer_smooth_test_World world(!server);
        if (server) {
            world.context.isServer = 1;
            world.context.isClient = 0;
        }
        lstplayer_smooth_test_Player* player = lstplayer_smooth_test_Add(world, kvVector3{-300, 0, -300});
        ASSERT_NE(player, nullptr);
        player->StartFade(PlayerFade::Out, 1.0f);
        float time = 10.0f;
        for (int frame = 0; frame < 5; ++frame, time += 0.1f) {
            player->SetLastUpdate(time);
            player->Update(time, 0.1f);
        }
        EXPECT_NEAR(player->GetFadeTime(), server ? 1.0f : 0.5f, 1e-4f);
        for (int frame = 0; frame < 6; ++frame, time += 0.1f) {
            player->SetLastUpdate(time);
            player->Update(time, 0.1f);
        }
        EXPECT_EQ(player->GetFadeState(), server ? PlayerFade::Out : 0);
    }
}


// Motion flag 0x4 kills the mirror; its clearing brings it back at its place.
TEST(LstPlayerUpdate, TheDeadBitKillsAndItsClearingRespawns) {
    lstplayer_smooth_test_World world;
    lstplayer_smooth_test_Player* player = lstplayer_smooth_test_Add(world, kvVector3{-300, 0, -300});
    ASSERT_NE(player, nullptr);
    player->Aim(player->GetPosition(), 0x04);
    player->SetMotionFlags(0x04);
    player->SetLastUpdate(10.0f);
    player->Update(10.0f, 0.02f);
    EXPECT_TRUE(player->IsDead());

    player->Aim(player->GetPosition(), 0);
    player->SetMotionFlags(0);
    player->SetLastUpdate(10.02f);
    player->Update(10.02f, 0.02f);
    EXPECT_FALSE(player->IsDead());
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(player->GetSnapshot(i), nullptr);
        EXPECT_NEAR(player->GetSnapshot(i)->position.X, player->GetPosition().X, 1e-3f);
        EXPECT_NEAR(player->GetSnapshot(i)->position.Z, player->GetPosition().Z, 1e-3f);
    }
}

// A seated player is where its target is, however far, without sliding.
TEST(LstPlayerUpdate, ASeatedPlayerIsAtItsTarget) {
    lstplayer_smooth_test_World world;
    lstplayer_smooth_test_Player* player = lstplayer_smooth_test_Add(world, kvVector3{-300, 0, -300});
    ASSERT_NE(player, nullptr);
    player->Place(kvVector3{-300, 0, -300}, MOVEFLAG_SEATED | lstplayer_smooth_test_Standing);
    player->Aim(kvVector3{300, 40, -300}, 0, lstplayer_smooth_test_Standing);
    player->SetLastUpdate(10.0f);
    player->Update(10.0f, 0.02f);
    EXPECT_NEAR(player->GetPosition().X, player->GetTargetState().position.X, 1e-4f);
    EXPECT_NEAR(player->GetPosition().Y, player->GetTargetState().position.Y, 1e-4f);
    EXPECT_FALSE(player->InSlideMode());
}

// Where effects are off the player is put at the target with its angles at once.
TEST(LstPlayerUpdate, WithoutEffectsThePlayerIsPutAtItsTarget) {
    lstplayer_smooth_test_World world(false);
    lstplayer_smooth_test_Player* player = lstplayer_smooth_test_Add(world, kvVector3{-300, 0, -300});
    ASSERT_NE(player, nullptr);
    player->Aim(kvVector3{100, 0, -300});
    player->Turn(0.0f, 10.0f, kvVector3{15.0f, 200.0f, 0.0f});
    player->SetLastUpdate(10.0f);
    player->Update(10.0f, 0.02f);
    const kvVector3 target = player->GetTargetState().position;
    EXPECT_NEAR(player->GetPosition().X, target.X, 1e-4f);
    EXPECT_NEAR(player->GetPosition().Z, target.Z, 1e-4f);
    EXPECT_FLOAT_EQ(player->GetYaw(), 200.0f);
    EXPECT_FLOAT_EQ(player->GetPitch(), 15.0f);
    ASSERT_NE(player->GetSnapshot(2), nullptr);
    EXPECT_NEAR(player->GetSnapshot(2)->position.X, target.X, 1e-4f);
    EXPECT_FLOAT_EQ(player->GetSnapshot(2)->angles[1], 200.0f);
}

}  // namespace
