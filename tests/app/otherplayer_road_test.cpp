// An other player as the real client sees it: the installed client started headless
// with "-nethost" against kvpeer (the hand-run servers), whose second player walks one
// lap of its square in front of the start, stops, takes the pistol, fires, says a line
// and leaves. The client traces where it shows that player every frame (the developer
// setting "dev.traceplayers"): the trace goes once round the square inside it without a
// jump between frames, along each side when the client's frames kept the chase's pace,
// and comes to rest on the corner where the walk ended; the client's log has the mirror
// made, the shot replayed with the pistol in hand, the chat line, the removal and the end
// of the fade; and its screenshots, taken by the client's clock, show the body while it
// walks, and the same view without it once it has faded out. Every wait is bounded in
// real time; kvpeer's output and the client's log pace the client's frame hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/winmain.h"
#include "tests/support/installation.h"
#include "tests/support/kvpeerprocess.h"
#include "tests/support/rgbpicture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/secondplayer.h"
#include "tests/support/secondplayerclient.h"

namespace {

namespace fs = std::filesystem;
namespace sp = testsupport::secondplayer;
using testfiles::ReadFile;
using testfiles::WriteFile;

constexpr auto otherplayer_road_test_RunLimit = std::chrono::seconds(300);
// Shots while it walks, 500 ms of the client's clock apart, then a hold until the test
// has seen the fade end, and two shots 300 ms of that clock apart after it. A hold starts
// on the frame after its shot and ends on a frame: on a loaded machine each shot takes
// two frames at least, and the visit's shots must still be over before the peer's next
// visit, ten seconds after the leave, at the slowest frames that still show the lap.
constexpr int otherplayer_road_test_ShotEveryMs = 500;
constexpr int otherplayer_road_test_VisitShots = 8;
constexpr int otherplayer_road_test_StillMs = 300;
constexpr float otherplayer_road_test_ChaseStep = 0.21f;  // the longest step of the mirror's chase

// One traced frame of the other player.
struct otherplayer_road_test_Shown {
    float x = 0, y = 0, z = 0, dt = 0;
};

// The trace lines of player 7 in the log text, in order.
std::vector<otherplayer_road_test_Shown> otherplayer_road_test_Trace(const std::string& log) {
    std::vector<otherplayer_road_test_Shown> out;
    const std::string marker = "LSTPLAYER : " + std::to_string(sp::kNumber) + " shown at ";
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find(marker);
        if (at == std::string::npos) continue;
        otherplayer_road_test_Shown s;
        if (std::sscanf(line.c_str() + at + marker.size(), "%f %f %f after %f", &s.x, &s.y, &s.z, &s.dt) == 4)
            out.push_back(s);
    }
    return out;
}

// A decoded screenshot.
using otherplayer_road_test_Picture = testsupport::RgbPicture;

bool otherplayer_road_test_Load(const fs::path& file, otherplayer_road_test_Picture* out) {
    *out = testsupport::LoadRgb<otherplayer_road_test_Picture>(file);
    return !out->Empty();
}

// Where two pictures of the same size differ clearly (beyond the JPEG's noise).
struct otherplayer_road_test_Difference {
    long pixels = 0;
    int left = 0, right = -1, top = 0, bottom = -1;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

otherplayer_road_test_Difference otherplayer_road_test_Compare(const otherplayer_road_test_Picture& a,
                                                               const otherplayer_road_test_Picture& b,
                                                               bool skipCrosshair = false) {
    otherplayer_road_test_Difference d;
    if (a.width != b.width || a.height != b.height) {
        d.pixels = -1;
        return d;
    }
    d.left = a.width;
    d.top = a.height;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            // The compass in the top left corner: its clock's colon blinks.
            if (x < a.width * 16 / 100 && y < a.height / 4) continue;
            // The contact list and the chat output at the bottom left: the player who leaves
            // leaves the list of players around.
            if (x < a.width / 2 && y > a.height / 2) continue;
            // The pools at the bottom right: the character's record regenerates its psi.
            if (x > a.width * 85 / 100 && y > a.height * 3 / 4) continue;
            // The crosshair at the centre: its brackets and arc follow the aim's spread.
            if (skipCrosshair && std::abs(x - a.width / 2) <= 100 && std::abs(y - a.height / 2) <= 100) continue;
            const std::size_t i = (static_cast<std::size_t>(y) * a.width + x) * 3;
            int distance = 0;
            for (int c = 0; c < 3; ++c) distance += std::abs(a.rgb[i + c] - b.rgb[i + c]);
            if (distance <= 60) continue;
            ++d.pixels;
            d.left = std::min(d.left, x);
            d.right = std::max(d.right, x);
            d.top = std::min(d.top, y);
            d.bottom = std::max(d.bottom, y);
        }
    return d;
}

class OtherPlayerRoadTest : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        if (HasFatalFailure()) return;
        testsupport::SecondPlayerClient::Prepare(Install(), dir_.path());
    }
    // Every error log of the run: the mirror's lines and its trace go there at once.
    std::string ErrorLog() const {
        std::string text;
        if (!fs::exists(Logs())) return text;
        for (const auto& entry : fs::directory_iterator(Logs()))
            if (entry.path().filename().string().rfind("error_", 0) == 0) text += ReadFile(entry.path());
        return text;
    }
    std::vector<fs::path> Shots() const {
        std::vector<fs::path> shots;
        const fs::path folder = Install() / "shots";
        if (!fs::exists(folder)) return shots;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".jpg") shots.push_back(entry.path());
        std::sort(shots.begin(), shots.end());
        return shots;
    }
};

std::string otherplayer_road_test_ShotList() {
    std::string list;
    for (int frame = 1; frame <= otherplayer_road_test_VisitShots; ++frame) list += std::to_string(frame) + ",";
    return list + std::to_string(otherplayer_road_test_VisitShots + 1) + "," +
           std::to_string(otherplayer_road_test_VisitShots + 2);
}

std::string otherplayer_road_test_Holds(const fs::path& faded) {
    std::string list;
    for (int frame = 1; frame < otherplayer_road_test_VisitShots; ++frame)
        list += std::to_string(frame) + "?+" + std::to_string(otherplayer_road_test_ShotEveryMs) + ",";
    return list + std::to_string(otherplayer_road_test_VisitShots) + "?" + faded.string() + "," +
           std::to_string(otherplayer_road_test_VisitShots + 1) + "?+" + std::to_string(otherplayer_road_test_StillMs);
}

TEST_F(OtherPlayerRoadTest, TheSecondPlayerAppearsWalksItsSquareSmoothlyFiresChatsAndFadesOut) {
    const std::string shots = otherplayer_road_test_ShotList();
    platformtest::ScopedEnv shotFrames(kShotsAtFramesVariable, shots.c_str());
    const fs::path fadedFile = dir_ / "faded";
    const std::string holds = otherplayer_road_test_Holds(fadedFile);
    platformtest::ScopedEnv shotHolds(kHooksWaitAtFramesVariable, holds.c_str());
    testsupport::SecondPlayerClient client(dir_.path(), otherplayer_road_test_RunLimit);
    const std::string error = client.Start(Install());
    ASSERT_TRUE(error.empty()) << error;
    testsupport::KvPeerProcess& peer = client.Peer();
    // The screenshots count from the walk's start.
    const bool walking = client.WaitPeer("second player 7 walks its square");
    client.OpenHooks();
    const bool left = walking && client.WaitPeer("second player 7 leaves");
    // The fade runs in the client's frames: its end is in the error log at once.
    const std::string hidden = "LSTPLAYER : other player 7 hidden";
    bool faded = false;
    while (left && !faded && !client.Ended() && client.InTime()) {
        peer.WaitOutput("\x01never", 100);
        faded = ErrorLog().find(hidden) != std::string::npos;
    }
    // The two shots after the fade.
    const std::size_t allShots = otherplayer_road_test_VisitShots + 2;
    if (faded) WriteFile(fadedFile, "");
    bool shotsTaken = false;
    while (faded && !shotsTaken && !client.Ended() && client.InTime()) {
        peer.WaitOutput("\x01never", 100);
        shotsTaken = Shots().size() >= allShots;
    }
    const int peerExit = client.Finish();
    const testfiles::ChildResult& run = client.Run();
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(peerExit, 0) << peer.Output();
    const std::string log = ErrorLog();
    ASSERT_TRUE(walking) << peer.Output();
    ASSERT_TRUE(left) << peer.Output();
    ASSERT_TRUE(faded) << log;
    ASSERT_TRUE(shotsTaken) << Shots().size() << " shots";

    // The peer's script, in order.
    std::size_t at = 0;
    for (const char* line : {"information request for player 7, answered", "second player 7 stops",
                             "second player 7 takes weapon 1", "second player 7 fires", "second player 7 chats",
                             "second player 7 leaves"}) {
        const std::size_t found = peer.Output().find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << peer.Output();
        at = found;
    }

    // The mirror's life in the client's log, in order: made, the shot replayed with the
    // pistol in hand, the line said (its length only), removed, faded out and hidden.
    at = 0;
    for (const char* line : {"LSTPLAYER : other player 7 created", "LSTPLAYER : 7 fires weapon 1\n",
                             "LSTPLAYER : 7 chat line of 15 characters", "LSTPLAYER : other player 7 removed, fading out",
                             "LSTPLAYER : other player 7 hidden"}) {
        const std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log.substr(0, 6000);
        at = found;
    }
    EXPECT_EQ(log.find("Evening"), std::string::npos) << "a chat line's text is never logged";
    EXPECT_EQ(log.find("Action Message corrupted"), std::string::npos);

    // Where it was shown. Between frames it moves by its chase: the snap onto a target
    // closer than 5 (and the 0.1 lift) and at most 300 units a second beyond it (the walk
    // is 100); a jump to the next update, 20 units on, breaks that at any frame rate
    // above 16 a second. The chase steps at most 0.21 s a frame, which is the time logged.
    // The first visit's: the peer comes back ten seconds after the leave, and on a loaded
    // machine that can be before the fade is over; the next walk starts from the corner
    // the removed player came to rest on.
    auto trace = otherplayer_road_test_Trace(log.substr(0, log.find(hidden)));
    ASSERT_FALSE(trace.empty()) << log.substr(0, 6000);
    const sp::Place start = sp::kSquareStart;
    const auto onCorner = [&](const otherplayer_road_test_Shown& s) {
        return std::hypot(s.x - start.x, s.z - start.z) < 1.0f;
    };
    const std::size_t removedAt =
        otherplayer_road_test_Trace(log.substr(0, log.find("LSTPLAYER : other player 7 removed, fading out"))).size();
    bool rested = false;
    for (std::size_t i = removedAt; i < trace.size(); ++i) {
        if (rested && !onCorner(trace[i])) {
            trace.resize(i);
            break;
        }
        rested = rested || onCorner(trace[i]);
    }
    float largest = 0.0f, worstSlack = 1e9f;
    float minX = trace.front().x, maxX = minX, minZ = trace.front().z, maxZ = minZ;
    // The lap's frames: from its first move to its arrival back on the corner.
    std::size_t lapFrames = 0, longFrames = 0;
    bool moved = false, back = false;
    for (std::size_t i = 1; i < trace.size(); ++i) {
        const auto& a = trace[i - 1];
        const auto& b = trace[i];
        ASSERT_TRUE(std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.z)) << i;
        const float step = std::hypot(b.x - a.x, b.z - a.z);
        const float bound = 5.2f + 300.0f * std::min(b.dt, otherplayer_road_test_ChaseStep);
        largest = std::max(largest, step);
        worstSlack = std::min(worstSlack, bound - step);
        EXPECT_LE(step, bound) << "frame " << i << " of " << trace.size() << ": from " << a.x << "," << a.z << " to "
                               << b.x << "," << b.z << " after " << b.dt << " s";
        minX = std::min(minX, b.x);
        maxX = std::max(maxX, b.x);
        minZ = std::min(minZ, b.z);
        maxZ = std::max(maxZ, b.z);
        const bool atCorner = std::hypot(b.x - start.x, b.z - start.z) < 1.0f;
        moved = moved || !atCorner;
        if (moved && !back) {
            ++lapFrames;
            longFrames += b.dt >= otherplayer_road_test_ChaseStep - 0.0005f;
            back = atCorner;
        }
    }
    // Enough frames to see its way, at any frame rate the client keeps on a loaded machine.
    ASSERT_GE(lapFrames, 6u) << log.substr(0, 6000);
    ASSERT_TRUE(back) << "it never came back to the corner where the walk stopped";
    // Once round the square's middle in the walk's sense (+x, +z, -x, -z), from its first
    // corner back to it, inside the square and never past the corner it stops on (the
    // walk's last leg runs along -z into it): the chase cuts a corner by as much as it
    // lags, but it never turns back nor leaves the square.
    // A mirror made late (its information answered under load) first shows further on.
    const float centreX = start.x + sp::kSide / 2, centreZ = start.z + sp::kSide / 2;
    const auto bearing = [&](float x, float z) { return std::atan2(z - centreZ, x - centreX); };
    float winding = 0.0f;
    for (std::size_t i = 1; i < trace.size(); ++i)
        winding += std::remainder(bearing(trace[i].x, trace[i].z) - bearing(trace[i - 1].x, trace[i - 1].z),
                                  2.0f * std::numbers::pi_v<float>);
    const float ahead = std::remainder(bearing(trace.front().x, trace.front().z) - bearing(start.x, start.z),
                                       2.0f * std::numbers::pi_v<float>);
    EXPECT_GT(ahead, -0.05f) << "it first showed behind the walk's start";
    const auto lap = [&] {
        std::ostringstream text;
        text << lapFrames << " frames, " << longFrames << " long, reach " << minX << "-" << maxX << ", " << minZ << "-"
             << maxZ << ":";
        for (const auto& s : trace) text << " " << s.x << "," << s.z << "/" << s.dt;
        return text.str();
    };
    if (longFrames == 0) {
        EXPECT_NEAR((winding + ahead) * 180.0f / std::numbers::pi_v<float>, 360.0f, 2.0f)
            << "it did not go once round; " << lap();
        EXPECT_GT(winding * 180.0f / std::numbers::pi_v<float>, 180.0f) << "it showed too little of the lap";
    } else {
        // Frames longer than the chase's step leave it behind the walk by what they lost,
        // and it runs straight at the newer places: on a loaded machine its lap may cut
        // across the square's middle, a thin loop. It still encloses ground in the walk's
        // sense (+x, +z, -x, -z: a positive area), where a lap round the wrong way or out
        // and back on itself encloses none.
        double area = 0.0;
        for (std::size_t i = 0; i < trace.size(); ++i) {
            const auto& a = trace[i];
            const auto& b = trace[(i + 1) % trace.size()];
            area += (static_cast<double>(a.x) * b.z - static_cast<double>(b.x) * a.z) / 2.0;
        }
        EXPECT_GT(area, 0.01 * sp::kSide * sp::kSide) << "it did not go round in the walk's sense; " << lap();
    }
    EXPECT_GT(minX, start.x - 3.0f);
    EXPECT_LT(maxX, start.x + sp::kSide + 5.0f);
    EXPECT_GT(minZ, start.z - 3.0f) << "it ran on past the corner where the walk stopped";
    EXPECT_LT(maxZ, start.z + sp::kSide + 5.0f);
    EXPECT_NEAR(minX, start.x, 3.0f);
    // Along each side, its corners cut a little by the blend. A frame longer than the
    // chase's step loses the chase time the walk does not lose: after one the chase lags
    // the walk by what the test cannot see, and cuts the far corners by that much; such a
    // lap is held to its way round alone.
    if (longFrames == 0) {
        EXPECT_NEAR(maxX, start.x + sp::kSide, 5.0f);
        EXPECT_NEAR(maxZ, start.z + sp::kSide, 5.0f);
    }
    // At rest where the walk ended, until it went.
    const auto& rest = trace.back();
    EXPECT_NEAR(rest.x, start.x, 1.0f);
    EXPECT_NEAR(rest.z, start.z, 1.0f);
    EXPECT_NEAR(rest.y, start.y, 1.5f);
    RecordProperty("largest_step", std::to_string(largest));
    RecordProperty("least_slack", std::to_string(worstSlack));
    RecordProperty("lap_frames", std::to_string(lapFrames));
    RecordProperty("long_frames", std::to_string(longFrames));
    RecordProperty("far_reach", std::to_string(maxX) + " " + std::to_string(maxZ));

    // The screenshots: the last two come after the fade, the same view without the body. While it walked, a shot
    // differs from that view in a region of a body's size, not in the whole view.
    const auto files = Shots();
    ASSERT_EQ(files.size(), allShots);
    otherplayer_road_test_Picture without, before;
    ASSERT_TRUE(otherplayer_road_test_Load(files.back(), &without)) << files.back();
    ASSERT_TRUE(otherplayer_road_test_Load(files[files.size() - 2], &before));
    const auto still = otherplayer_road_test_Compare(without, before, true);
    EXPECT_EQ(still.pixels, 0) << "after the fade nothing moves; changed: (" << still.left << ", " << still.top
                               << ")-(" << still.right << ", " << still.bottom << ")";
    long lit = 0;
    for (std::size_t i = 0; i + 2 < without.rgb.size(); i += 3)
        lit += without.rgb[i] + without.rgb[i + 1] + without.rgb[i + 2] > 60;
    EXPECT_GT(lit, static_cast<long>(without.rgb.size() / 3 / 2)) << "the room fills the view";
    otherplayer_road_test_Difference best;
    fs::path bestFile;
    for (const fs::path& file : files) {
        otherplayer_road_test_Picture picture;
        if (!otherplayer_road_test_Load(file, &picture)) continue;
        const auto d = otherplayer_road_test_Compare(picture, without);
        // A body: more than a few hundred pixels, within a part of the view.
        if (d.pixels > best.pixels && d.Width() < without.width / 2 && d.Height() < without.height * 3 / 4) {
            best = d;
            bestFile = file;
        }
    }
    EXPECT_GT(best.pixels, 2000) << "no shot shows the body";
    RecordProperty("body_shot", bestFile.filename().string());
    RecordProperty("body_pixels", std::to_string(best.pixels));
}

}  // namespace
