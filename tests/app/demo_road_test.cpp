// The offline player's demo as the installed client makes and plays it, headless with
// "-offline" at the fixed frame rate of movie mode: a walk with a turn of the mouse is
// recorded to Demo1.dem in the program's folder, and playing that file back, with no
// key of the player's own, carries the player through the same places to the same end.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/winmain.h"
#include "tests/support/installation.h"
#include "tests/support/quitanswer.h"
#include "tests/support/scoped_env.h"
#include "tests/support/tempfolder.h"

namespace {

constexpr std::uint16_t demo_road_test_Forward = 0x40;

struct demo_road_test_Place {
    float x = 0, y = 0, z = 0, pitch = 0, yaw = 0;
};

std::optional<demo_road_test_Place> demo_road_test_LeftAt(const std::string& log) {
    const std::string head = "CTRL Player left at ";
    const std::size_t at = log.rfind(head);
    if (at == std::string::npos) return std::nullopt;
    demo_road_test_Place place;
    if (std::sscanf(log.c_str() + at + head.size(), "%f %f %f, pitch %f, yaw %f", &place.x, &place.y, &place.z,
                    &place.pitch, &place.yaw) != 5)
        return std::nullopt;
    return place;
}

// The trace lines "CTRL Player demo frame N, T s: x y z", by frame.
struct demo_road_test_Trace {
    std::string time;
    float x = 0, y = 0, z = 0;
};

std::map<unsigned, demo_road_test_Trace> demo_road_test_Traces(const std::string& log) {
    std::map<unsigned, demo_road_test_Trace> traces;
    const std::string head = "CTRL Player demo frame ";
    for (std::size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
        unsigned frame = 0;
        char time[32] = {};
        demo_road_test_Trace trace;
        if (std::sscanf(log.c_str() + at + head.size(), "%u, %31s s: %f %f %f", &frame, time, &trace.x, &trace.y,
                        &trace.z) == 5) {
            trace.time = time;
            traces[frame] = trace;
        }
    }
    return traces;
}

std::uint32_t demo_road_test_U32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

std::uint16_t demo_road_test_U16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

struct demo_road_test_Move {
    std::uint16_t type = 0, id = 0, state = 0;
    float time = 0, amount = 0, pitch = 0, yaw = 0;
};

class DemoRoadTest : public testfiles::InstallationTest {
protected:
    // One run of the installed client with these developer settings and keys; its Init.Log.
    // Steps of 4 ms: Escape waits for the real clock to pass the render clock less a
    // second, and a movie clock that runs ahead of the real one would never let it.
    std::string Run(const std::string& dev, const std::string& keys) {
        testfiles::WriteFile(Install() / "kelvara.yaml",
                             "game:\n  no-splash: true\ndev:\n  movie: true\n  moviefps: 250\n" + dev);
        platformtest::ScopedEnv keysAt(kKeysAtFramesVariable, keys.c_str());
        const auto run = testfiles::StartInstalledClient(Install(), dir_ / "elsewhere", {"-offline"},
                                                         std::chrono::seconds(120));
        EXPECT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return testfiles::ReadFile(Logs() / "Init.Log");
    }

    std::vector<demo_road_test_Move> Moves(const std::string& bytes) {
        std::vector<demo_road_test_Move> moves;
        for (std::size_t at = 10; at + 28 <= bytes.size(); at += 28) {
            demo_road_test_Move move;
            move.type = demo_road_test_U16(bytes, at);
            move.id = demo_road_test_U16(bytes, at + 2);
            move.time = std::bit_cast<float>(demo_road_test_U32(bytes, at + 4));
            move.amount = std::bit_cast<float>(demo_road_test_U32(bytes, at + 8));
            move.pitch = std::bit_cast<float>(demo_road_test_U32(bytes, at + 12));
            move.yaw = std::bit_cast<float>(demo_road_test_U32(bytes, at + 16));
            move.state = demo_road_test_U16(bytes, at + 24);
            moves.push_back(move);
        }
        return moves;
    }

    platformtest::ScopedEnv closeAfterFrames_{kCloseAfterFramesVariable, "800"};
    // Forward held from frame 200 to 450, the mouse turning the view on the way; then
    // standing, so that the recording ends at rest; Escape and the quit question's yes
    // leave the world.
    const std::string kWalk = "200+W,210~60/0,220~60/0,230~60/0,240~0/40,450-W," + testsupport::QuitThroughYes(520);
};

TEST_F(DemoRoadTest, AWalkRecordedIsWalkedAgainWhenPlayed) {
    const std::string recorded = Run("  demorecord: true\n", kWalk);
    ASSERT_NE(recorded.find("Client: Demo recording\n"), std::string::npos) << recorded;
    ASSERT_NE(recorded.find("Client: Demo recorded, "), std::string::npos) << recorded;

    // In the program's folder, where the client works, not where it was started from.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "elsewhere/Demo1.dem"));
    ASSERT_TRUE(std::filesystem::exists(Install() / "Demo1.dem"));
    EXPECT_FALSE(std::filesystem::exists(Install() / "Demo1.dem.part"));
    const std::string file = testfiles::ReadFile(Install() / "Demo1.dem");
    ASSERT_GE(file.size(), 10u);
    EXPECT_EQ(demo_road_test_U16(file, 0), 8u) << "header length";
    EXPECT_EQ(demo_road_test_U16(file, 2), 1u) << "version";
    const std::uint32_t count = demo_road_test_U32(file, 6);
    // One move event a frame: no weapon changed, so nothing but moves.
    ASSERT_EQ(file.size(), 10u + count * 28u);
    EXPECT_NE(recorded.find("Client: Demo recorded, " + std::to_string(count) + " events\n"), std::string::npos);
    const std::vector<demo_road_test_Move> moves = Moves(file);
    ASSERT_GT(moves.size(), 450u) << "the frames of the walk and the standing after it";
    EXPECT_NEAR(moves.front().time, 0.0f, 1e-4f) << "times from the first frame";
    int forward = 0;
    const float firstYaw = moves.front().yaw, lastYaw = moves.back().yaw;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        EXPECT_EQ(moves[i].type, 2u) << i;
        EXPECT_EQ(moves[i].id, 0u) << i;
        // Movie mode's 250 frames a second, the step recorded as the amount.
        EXPECT_NEAR(moves[i].amount, 0.004f, 1e-5f) << i;
        if (i > 0) {
            EXPECT_NEAR(moves[i].time - moves[i - 1].time, 0.004f, 1e-4f) << i;
        }
        if (moves[i].state & demo_road_test_Forward) ++forward;
    }
    // Held for 250 host frames; the world's frames follow the host's one to one.
    EXPECT_NEAR(forward, 250, 3);
    EXPECT_EQ(moves.back().state & demo_road_test_Forward, 0) << "it ends at rest";
    EXPECT_GT(std::fabs(lastYaw - firstYaw), 5.0f) << "the mouse's turn is in the file";
    const std::optional<demo_road_test_Place> walkedTo = demo_road_test_LeftAt(recorded);
    ASSERT_TRUE(walkedTo) << recorded;
    const std::map<unsigned, demo_road_test_Trace> walked = demo_road_test_Traces(recorded);
    ASSERT_GE(walked.size(), 15u) << recorded;
    const demo_road_test_Trace& first = walked.begin()->second;
    EXPECT_GT(std::hypot(walkedTo->x - first.x, walkedTo->z - first.z), 50.0f) << "it walked";

    // Played back: with no key of the player's own, and with the player's own keys and
    // mouse at work, which must not move it too.
    const std::string playbackKeys[] = {testsupport::QuitThroughYes(520),
                                        "210+W,220~-80/30,260+D,300-W,350-D," + testsupport::QuitThroughYes(520)};
    for (const std::string& keys : playbackKeys) {
        SCOPED_TRACE(keys);
        const std::string played = Run("  demoplay: true\n", keys);
        ASSERT_NE(played.find("Client: Demo playing, " + std::to_string(count) + " events\n"), std::string::npos)
            << played;
        EXPECT_NE(played.find("Client: Demo played\n"), std::string::npos);
        EXPECT_EQ(testfiles::ReadFile(Install() / "Demo1.dem"), file) << "playing leaves the file as it was";
        const std::optional<demo_road_test_Place> playedTo = demo_road_test_LeftAt(played);
        ASSERT_TRUE(playedTo) << played;
        const std::map<unsigned, demo_road_test_Trace> replayed = demo_road_test_Traces(played);

        // Both runs step the same fixed frames through the same control records from the
        // same start, so the places agree but for float rounding; the tolerance is a few
        // hundredths of a unit against the hundred units the walk covers.
        constexpr float Near = 0.05f;
        int compared = 0;
        for (const auto& [frame, at] : walked) {
            const auto again = replayed.find(frame);
            if (again == replayed.end()) continue;  // the runs may end a few frames apart
            ++compared;
            EXPECT_EQ(again->second.time, at.time) << "frame " << frame;
            EXPECT_NEAR(again->second.x, at.x, Near) << "frame " << frame;
            EXPECT_NEAR(again->second.y, at.y, Near) << "frame " << frame;
            EXPECT_NEAR(again->second.z, at.z, Near) << "frame " << frame;
        }
        EXPECT_GE(compared, 15) << played;
        EXPECT_NEAR(playedTo->x, walkedTo->x, Near);
        EXPECT_NEAR(playedTo->y, walkedTo->y, Near);
        EXPECT_NEAR(playedTo->z, walkedTo->z, Near);
        EXPECT_NEAR(playedTo->pitch, walkedTo->pitch, Near);
        EXPECT_NEAR(playedTo->yaw, walkedTo->yaw, Near);
    }
}

}  // namespace
