// A recorded walk of a second player (tests/data/secondplayer_walk.txt: three seconds
// round the square and a stop, an update every 0.2 s and a full update each second) replayed into
// a client's world manager on a flat floor at 60 frames a second: the world makes the
// player from the first message, and the displayed body follows the sparse updates
// without jumping and ends on the last target. A player that stops comes to rest where
// it stopped rather than coasting on past it.
#include "worldactor/player/lstplayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "tests/support/buildpaths.h"
#include "tests/support/forcesworld.h"
#include "tests/support/playerstream.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/secondplayer.h"
#include "tests/support/vfiles.h"

namespace {

namespace sp = testsupport::secondplayer;
using testsupport::StreamMessage;

constexpr double lstplayer_replay_test_Walking = 3.0;
constexpr double lstplayer_replay_test_Length = 3.4;
constexpr double lstplayer_replay_test_Interval = 0.2;
constexpr std::uint8_t lstplayer_replay_test_Forward = 0x40;

std::string lstplayer_replay_test_Path() { return testfiles::SourceDir() + "/tests/data/secondplayer_walk.txt"; }

// The walk as the peer sends it: compact updates every 0.2 s walking forward, a full
// update each whole second, then standing still where it stopped, updates going on at
// the same rate.
std::vector<StreamMessage> lstplayer_replay_test_Generate() {
    std::vector<StreamMessage> out;
    const int steps = static_cast<int>(std::lround(lstplayer_replay_test_Length / lstplayer_replay_test_Interval));
    for (int i = 0; i <= steps; ++i) {
        const double t = i * lstplayer_replay_test_Interval;
        const sp::WalkPoint p = sp::Walk(sp::kSquareStart, std::min(t, lstplayer_replay_test_Walking));
        const bool last = t > lstplayer_replay_test_Walking - 1e-6;
        const std::uint8_t motion = last ? 0 : lstplayer_replay_test_Forward;
        out.push_back({t, sp::Movement(0x3F, p.at, sp::Place{0, p.yaw, 0}, motion)});
        if (!last && i > 0 && i % 5 == 0) out.push_back({t, sp::MovementUpdate(p.at, p.yaw, motion)});
    }
    return out;
}

float lstplayer_replay_test_Distance(const kvVector3& a, const kvVector3& b) {
    const float x = a.X - b.X, y = a.Y - b.Y, z = a.Z - b.Z;
    return std::sqrt(x * x + y * y + z * z);
}

class LstPlayerReplay : public ::testing::Test {
protected:
    static constexpr CREATORMAKER makers_[] = {MakeWorldActorCreator};
    testsupport::ScopedRegistry registry_{makers_};
    // A floor at y 0, open everywhere the walk goes.
    testsupport::ForcesWorld world_{"texture w gfx/test/w.bmp 64 64\n"
                                    "brush 0 solid -512 -16 -512 1024 0 1024 w w w w w w\n",
                                    true};
};

// The file is the generator's output: a change to either shows here. KELVARA_WRITE_STREAM=1
// writes the file anew.
TEST(LstPlayerReplayStream, TheRecordedWalkIsTheGeneratorsAndReadsBack) {
    const std::string made = testsupport::playerstream::Write(lstplayer_replay_test_Generate());
    if (const char* write = std::getenv("KELVARA_WRITE_STREAM"); write && std::string(write) == "1")
        testfiles::WriteFile(lstplayer_replay_test_Path(),
                             "# A second player walking round its square: \"<seconds> <message in hex>\".\n" + made);
    const std::string text = testfiles::ReadFile(lstplayer_replay_test_Path());
    std::string error;
    const auto stream = testsupport::playerstream::Read(text, &error);
    ASSERT_TRUE(stream) << error;
    EXPECT_EQ(testsupport::playerstream::Write(*stream), made) << "regenerate with KELVARA_WRITE_STREAM=1";
    ASSERT_GE(stream->size(), 10u);
    EXPECT_DOUBLE_EQ(stream->back().time, lstplayer_replay_test_Length);
}

// A time too long for a short print buffer comes back whole.
TEST(LstPlayerReplayStream, HugeTimesComeBackWhole) {
    const std::vector<testsupport::StreamMessage> stream{{1.5, {1}}, {7.7e47, {2, 3}}};
    const auto again = testsupport::playerstream::Read(testsupport::playerstream::Write(stream));
    ASSERT_TRUE(again);
    ASSERT_EQ(again->size(), 2u);
    EXPECT_EQ((*again)[1].time, 7.7e47);
    EXPECT_EQ((*again)[1].bytes, (std::vector<std::uint8_t>{2, 3}));
}

struct BadStream {
    const char* text;
    const char* error;
};

TEST(LstPlayerReplayStream, BadLinesAreRefusedWithTheirNumber) {
    const BadStream cases[] = {
        {"0.0 1607", nullptr},
        {"# only a comment\n\n0.5 16\r\n", nullptr},
        {"0.0", "line 1: no time and bytes"},
        {"0.1 16\n0.0 16", "line 2: the time goes back"},
        {"-1 16", "line 1: a bad time"},
        {"1.2.3 16", "line 1: a bad time"},
        {"1e400 16", "line 1: a bad time"},
        {"0 161", "line 1: an odd or empty byte string"},
        {"0 ", "line 1: an odd or empty byte string"},
        {"0 1g", "line 1: a bad hex digit"},
        {" 0 16", "line 1: no time and bytes"},
    };
    for (const BadStream& c : cases) {
        std::string error;
        const auto stream = testsupport::playerstream::Read(c.text, &error);
        if (!c.error) {
            EXPECT_TRUE(stream) << c.text << ": " << error;
        } else {
            EXPECT_FALSE(stream) << c.text;
            EXPECT_EQ(error, c.error) << c.text;
        }
    }
    std::string tooLong = "0 " + std::string(2 * (testsupport::playerstream::MaxMessage + 1), 'a');
    EXPECT_FALSE(testsupport::playerstream::Read(tooLong));
}

// The body moves at most by the chase (this player's blend runs at 110 units a second,
// under 2 units a frame, for targets within 75) or by the snap onto a target closer than
// 5 (plus the 0.1 lift): 6 units a frame is a generous bound that a jump to the next
// update (20 units on at walking speed) breaks.
TEST_F(LstPlayerReplay, TheReplayedWalkEndsOnTheLastTargetWithoutAJump) {
    const auto stream = testsupport::playerstream::Read(testfiles::ReadFile(lstplayer_replay_test_Path()));
    ASSERT_TRUE(stream);
    constexpr float bound = 6.0f;
    const double fps = 60.0;
    std::uint32_t startMs = 10000;
    world_.world->SetTime(startMs);
    std::size_t next = 0;
    LSTPLAYER* player = nullptr;
    kvVector3 before{};
    float largest = 0.0f, travelled = 0.0f, behind = 0.0f;
    const int frames = static_cast<int>((lstplayer_replay_test_Length + 1.0) * fps);
    for (int frame = 1; frame <= frames; ++frame) {
        const double t = frame / fps;
        for (; next < stream->size() && (*stream)[next].time <= t; ++next) {
            std::vector<std::uint8_t> bytes = (*stream)[next].bytes;
            NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), 3};
            world_.world->ProcessNetMessage(&message);
        }
        world_.world->Frame(startMs + static_cast<std::uint32_t>(std::lround(t * 1000.0)));
        if (!player) {
            player = dynamic_cast<LSTPLAYER*>(world_.world->GetActor(sp::kNumber));
            ASSERT_NE(player, nullptr) << "the first message made the player";
            before = player->GetPosition();
            continue;
        }
        ASSERT_EQ(world_.world->GetActor(sp::kNumber), player);
        const kvVector3 at = player->GetPosition();
        ASSERT_TRUE(std::isfinite(at.X) && std::isfinite(at.Y) && std::isfinite(at.Z)) << "frame " << frame;
        const float step = lstplayer_replay_test_Distance(at, before);
        largest = std::max(largest, step);
        travelled += step;
        EXPECT_LE(step, bound) << "frame " << frame << " at " << t << " s";
        behind = std::max(behind, lstplayer_replay_test_Distance(at, player->GetTargetState().position));
        before = at;
    }
    ASSERT_NE(player, nullptr);
    const sp::WalkPoint last = sp::Walk(sp::kSquareStart, lstplayer_replay_test_Walking);
    const kvVector3 at = player->GetPosition();
    EXPECT_NEAR(at.X, last.at.x, 1.0f);
    EXPECT_NEAR(at.Z, last.at.z, 1.0f);
    EXPECT_NEAR(at.Y, last.at.y + 1.0f, 1.5f) << "on the target, which stands 1 over the floor";
    EXPECT_NEAR(player->GetTargetAngles().Y, last.yaw, 1e-3f);
    // It walked the three legs rather than standing still or taking a short cut.
    EXPECT_GT(travelled, 250.0f);
    EXPECT_LT(behind, 40.0f) << "the body keeps up with its target";
    RecordProperty("largest_step", std::to_string(largest));
}

}  // namespace

namespace {

// A player walks along the square's first leg (+x) at the walking gait, an update every
// 0.2 s, and stops short of the corner; the server then says where it stopped once, or
// goes on saying it, or says nothing more at all.
struct lstplayer_replay_test_StopCase {
    const char* what;
    int stopMessages;  // after the walk: 0 none, else one every 0.2 s
    float restWithin;  // of the place where it stopped, along the walk
    float pastAtMost;  // how far the body ever comes past that place
};

class LstPlayerStop : public LstPlayerReplay, public ::testing::WithParamInterface<lstplayer_replay_test_StopCase> {};

TEST_P(LstPlayerStop, AStoppedPlayerComesToRestWhereItStoppedWithoutCoastingOn) {
    const lstplayer_replay_test_StopCase& c = GetParam();
    constexpr double fps = 60.0, interval = 0.2, walked = 0.8, stopped = 0.9;
    // Without a stop message the last update is the place it was last known at.
    const sp::WalkPoint stop = sp::Walk(sp::kSquareStart, c.stopMessages ? stopped : walked);
    std::uint32_t startMs = 10000;
    world_.world->SetTime(startMs);
    LSTPLAYER* player = nullptr;
    int sent = 0, stops = 0;
    float past = -1e9f;
    kvVector3 before{};
    float largest = 0.0f;
    for (int frame = 1; frame <= static_cast<int>(4.0 * fps); ++frame) {
        const double t = frame / fps;
        if (t + 1e-9 >= sent * interval) {
            const double at = sent * interval;
            ++sent;
            std::vector<std::uint8_t> bytes;
            if (at <= walked + 1e-9) {
                const sp::WalkPoint p = sp::Walk(sp::kSquareStart, at);
                bytes = sp::Movement(0x3F, p.at, {0, p.yaw, 0}, sp::kWalkingMotion);
            } else if (stops < c.stopMessages) {
                ++stops;
                bytes = sp::Movement(0x3F, stop.at, {0, stop.yaw, 0}, 0);
            }
            if (!bytes.empty()) {
                NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), 3};
                world_.world->ProcessNetMessage(&message);
            }
        }
        world_.world->Frame(startMs + static_cast<std::uint32_t>(std::lround(t * 1000.0)));
        if (!player) player = dynamic_cast<LSTPLAYER*>(world_.world->GetActor(sp::kNumber));
        ASSERT_NE(player, nullptr);
        const kvVector3 at = player->GetPosition();
        if (frame > 1) largest = std::max(largest, lstplayer_replay_test_Distance(at, before));
        before = at;
        if (t > walked) past = std::max(past, at.X - stop.at.x);
    }
    const kvVector3 at = player->GetPosition();
    EXPECT_LE(past, c.pastAtMost) << c.what;
    EXPECT_NEAR(at.X, stop.at.x, c.restWithin) << c.what;
    EXPECT_NEAR(at.Z, stop.at.z, 0.5f) << c.what;
    EXPECT_EQ(player->GetControlBits() & LSTPLAYER::WalkMotionBits, 0) << c.what << ": it stands";
    EXPECT_LE(largest, 6.0f) << c.what << ": the blend stays smooth";
}

// With a place to stop at, the body rests on it (a player that coasted on with its walk's
// speed came to rest 7 units past it). Without one it stands where the target ran on to
// in the 0.2 s before the updates counted as stopped (30 units here), and no further (it
// coasted 7 more).
INSTANTIATE_TEST_SUITE_P(Stops, LstPlayerStop,
                         ::testing::Values(lstplayer_replay_test_StopCase{"one stop message", 1, 1.0f, 1.5f},
                                           lstplayer_replay_test_StopCase{"stop messages go on", 10, 1.0f, 1.5f},
                                           lstplayer_replay_test_StopCase{"the updates just end", 0, 32.0f, 32.0f}));

}  // namespace
