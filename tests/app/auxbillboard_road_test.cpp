// The target billboard in the installed client against kvpeer: the peer's second player
// ("Wanderer") walks its lap and stays standing at its first corner, and the pilot turns
// until it stands under the cross-hair. Its walk pushes the pilot a little aside, by how
// much depends on the frames drawn meanwhile, so the pilot turns through a fan of views
// a few degrees apart; the view nearest to the bearing the test computes from where the
// peer last had the pilot and where the client shows the second player must show the
// corner brackets round it at the screen's centre in the name colour (BBGoodSL: a player
// whose spiritlight is not below 0) with the name line above them, neither of which the
// shot before the turn shows, nor a shot turned well away from it. Every step holds the
// client's hooks until the peer or the client's clock is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "host/winmain.h"
#include "tests/support/installation.h"
#include "tests/support/rgbpicture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/secondplayer.h"
#include "tests/support/secondplayerclient.h"

namespace fs = std::filesystem;
namespace sp = testsupport::secondplayer;

namespace {

constexpr auto auxbillboard_road_test_RunLimit = std::chrono::seconds(240);
// BBGoodSL of the sample's ifacecolor.ini.
constexpr int kNameR = 90, kNameG = 200, kNameB = 255;
static_assert(kNameB - kNameR >= 60 && kNameG - kNameR >= 40, "the hue test below takes the name colour");
// The view turns 0.06 degrees a mouse pixel as asked (the 0.71 the scripted mouse moves
// is the cursor's), to the right (towards -x) for a positive move; the pilot starts
// looking along +z.
constexpr double kDegreesPerPixel = 0.06;
// The fan: the first view 36 degrees right of the start, then 7.2 degrees (120 pixels)
// each; the second player's body fills more than 20 degrees of the view at the corner,
// so the view nearest the bearing has it under the cross-hair however the pilot was
// pushed (it ends 55 to 60 degrees away from it, 76.5 unpushed).
constexpr int kFanStart = 600, kFanStep = 120, kFanViews = 7;
// Then well away: 130 degrees from the start.
constexpr int kAwayPixels = 2167;
// The name types in at 0.04 s a byte of the HUD's clock; each view is held longer.
constexpr int kHoldMs = 1500;

struct auxbillboard_road_test_Picture : testsupport::RgbPicture {
    bool Name(int x, int y) const {
        const unsigned char* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
        // By its hue: the JPEG smears the thin lines' colour into the wall's and the
        // brackets' dark inside, but leaves them far bluer than anything in the room.
        return p[2] >= 140 && p[2] - p[0] >= 60 && p[1] - p[0] >= 40 && p[1] >= 110;
    }
};

// The name colour's pixels in the middle of a shot (clear of the HUD's windows at its
// edges) that the reference lacks, and where they lie.
struct auxbillboard_road_test_Found {
    long count = 0;
    int left = 0, right = -1, top = 0, bottom = -1;
    std::vector<unsigned char> mask;
    int width = 0;
    bool At(int x, int y) const { return mask[static_cast<std::size_t>(y) * width + x] != 0; }
};

auxbillboard_road_test_Found auxbillboard_road_test_New(const auxbillboard_road_test_Picture& shot,
                                                        const auxbillboard_road_test_Picture& reference) {
    auxbillboard_road_test_Found f;
    if (shot.rgb.empty() || shot.rgb.size() != reference.rgb.size()) return f;
    f.width = shot.width;
    f.mask.assign(static_cast<std::size_t>(shot.width) * shot.height, 0);
    f.left = shot.width;
    f.top = shot.height;
    for (int y = shot.height / 5; y < shot.height * 4 / 5; ++y)
        for (int x = shot.width / 5; x < shot.width * 4 / 5; ++x)
            if (shot.Name(x, y) && !reference.Name(x, y)) {
                f.mask[static_cast<std::size_t>(y) * shot.width + x] = 1;
                ++f.count;
                f.left = std::min(f.left, x);
                f.right = std::max(f.right, x);
                f.top = std::min(f.top, y);
                f.bottom = std::max(f.bottom, y);
            }
    return f;
}

// Pixels of the mask in a rectangle.
long auxbillboard_road_test_In(const auxbillboard_road_test_Found& f, int x0, int y0, int x1, int y1) {
    long n = 0;
    for (int y = std::max(y0, 0); y < y1 && !f.mask.empty() && y < static_cast<int>(f.mask.size()) / f.width; ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, f.width); ++x) n += f.At(x, y);
    return n;
}

struct auxbillboard_road_test_Place {
    double x = 0, z = 0;
    bool known = false;
};

// The last "<prefix>X<sep>Y<sep>Z" of a text.
auxbillboard_road_test_Place auxbillboard_road_test_Last(const std::string& text, const std::string& prefix,
                                                         const char* format) {
    auxbillboard_road_test_Place place;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find(prefix);
        float x = 0, y = 0, z = 0;
        if (at != std::string::npos && std::sscanf(line.c_str() + at + prefix.size(), format, &x, &y, &z) == 3)
            place = {x, z, true};
    }
    return place;
}

class AuxBillboardRoadTest : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        if (HasFatalFailure()) return;
        testsupport::SecondPlayerClient::Prepare(Install(), dir_.path());
    }
    std::vector<fs::path> Shots() const { return testsupport::ShotFiles(Install()); }
    // The client's error logs: its player trace goes there as it is written.
    std::string ErrorLog() const {
        std::string text;
        if (!fs::exists(Logs())) return text;
        for (const auto& entry : fs::directory_iterator(Logs()))
            if (entry.path().filename().string().rfind("error_", 0) == 0) text += testfiles::ReadFile(entry.path());
        return text;
    }
    auxbillboard_road_test_Place Shown() const {
        return auxbillboard_road_test_Last(ErrorLog(), "LSTPLAYER : " + std::to_string(sp::kNumber) + " shown at ",
                                           "%f %f %f");
    }
};

TEST_F(AuxBillboardRoadTest, TheSecondPlayerUnderTheCrossHairGetsBracketsAndItsNameLine) {
    // Counted from the hooks' file: held until the client shows the second player at its
    // corner, a shot of the start view; each view of the fan held past the name's typing
    // and shot; the turn away and its shot.
    const fs::path standing = dir_ / "standing";
    std::string keys, shots = "10", holds = "2?" + standing.string() + ",5?+300";
    for (int i = 0; i < kFanViews; ++i) {
        const int frame = 20 + 20 * i;
        keys += (keys.empty() ? "" : ",") + std::to_string(frame) + "~" + std::to_string(i == 0 ? kFanStart : kFanStep) + "/0";
        holds += "," + std::to_string(frame + 2) + "?+" + std::to_string(kHoldMs);
        shots += "," + std::to_string(frame + 10);
    }
    const int fanEnd = kFanStart + (kFanViews - 1) * kFanStep;
    const int awayFrame = 20 + 20 * kFanViews;
    keys += "," + std::to_string(awayFrame) + "~" + std::to_string(kAwayPixels - fanEnd) + "/0";
    holds += "," + std::to_string(awayFrame + 2) + "?+500";
    shots += "," + std::to_string(awayFrame + 10);
    const std::size_t shotCount = 2 + kFanViews;
    platformtest::ScopedEnv shotFrames(kShotsAtFramesVariable, shots.c_str());
    platformtest::ScopedEnv keyFrames(kKeysAtFramesVariable, keys.c_str());
    platformtest::ScopedEnv wait(kHooksWaitAtFramesVariable, holds.c_str());
    testsupport::SecondPlayerClient client(dir_.path(), auxbillboard_road_test_RunLimit, {"--second-player-stays"});
    const std::string error = client.Start(Install());
    ASSERT_TRUE(error.empty()) << error;
    const bool stopped = client.WaitPeer("second player 7 stops");
    client.OpenHooks();
    // The client has it standing once its trace puts it on the corner.
    bool shown = false;
    while (stopped && !shown && !client.Ended() && client.InTime()) {
        const auxbillboard_road_test_Place at = Shown();
        shown = at.known && std::hypot(at.x - sp::kSquareStart.x, at.z - sp::kSquareStart.z) < 1.0;
        if (!shown) client.Peer().WaitOutput("\x01never", 100);
    }
    if (shown) testfiles::WriteFile(standing, "");
    bool shot = false;
    while (shown && !shot && !client.Ended() && client.InTime()) {
        shot = Shots().size() >= shotCount;
        if (!shot) client.Peer().WaitOutput("\x01never", 100);
    }
    EXPECT_EQ(client.Finish(), 0) << client.Peer().Output();
    ASSERT_TRUE(client.Run().started);
    EXPECT_FALSE(client.Run().timedOut);
    EXPECT_EQ(client.Run().exitCode, 0) << client.Run().err;
    ASSERT_TRUE(stopped) << client.Peer().Output();
    ASSERT_TRUE(shown) << "the client never showed the second player at its corner";
    ASSERT_TRUE(shot) << Shots().size() << " shots";
    EXPECT_EQ(client.Peer().Output().find("second player 7 leaves"), std::string::npos) << "it stays";

    // The bearing of the second player from where the peer last had the pilot (which
    // stands still while it turns), as degrees of the turn to the right.
    const auxbillboard_road_test_Place pilot =
        auxbillboard_road_test_Last(client.Peer().Output(), "of actor 3 at ", "%f,%f,%f");
    const auxbillboard_road_test_Place other = Shown();
    ASSERT_TRUE(pilot.known) << client.Peer().Output();
    const double bearing = std::atan2(pilot.x - other.x, other.z - pilot.z) * 180.0 / std::numbers::pi;
    int nearest = 0;
    for (int i = 1; i < kFanViews; ++i)
        if (std::fabs((kFanStart + i * kFanStep) * kDegreesPerPixel - bearing) <
            std::fabs((kFanStart + nearest * kFanStep) * kDegreesPerPixel - bearing))
            nearest = i;
    const double off = (kFanStart + nearest * kFanStep) * kDegreesPerPixel - bearing;
    SCOPED_TRACE(testing::Message() << "pilot at " << pilot.x << "," << pilot.z << ", bearing " << bearing
                                    << ", view " << nearest << " " << off << " degrees off");
    ASSERT_LE(std::fabs(off), kFanStep * kDegreesPerPixel / 2 + 0.01) << "the fan covers the bearing";

    const std::vector<fs::path> all = Shots();
    ASSERT_EQ(all.size(), shotCount);
    const auxbillboard_road_test_Picture reference = testsupport::LoadRgb<auxbillboard_road_test_Picture>(all[0]);
    ASSERT_FALSE(reference.rgb.empty());
    const auxbillboard_road_test_Picture targeted = testsupport::LoadRgb<auxbillboard_road_test_Picture>(all[1 + nearest]);
    const auxbillboard_road_test_Found f = auxbillboard_road_test_New(targeted, reference);
    SCOPED_TRACE(testing::Message() << all[1 + nearest].filename().string() << ": " << f.count << " new pixels in "
                                    << f.left << "," << f.top << " - " << f.right << "," << f.bottom);
    const int centreX = targeted.width / 2, centreY = targeted.height / 2;
    ASSERT_GT(f.count, 100) << "brackets and name";
    // The box round the screen's centre: its left brackets left of it, its right ones right.
    EXPECT_LT(f.left, centreX - 20);
    EXPECT_GT(f.right, centreX + 20);
    // Its top is the head's, which the level view's centre passes a little above, the more
    // the nearer the pilot stands: pushed away by the walk, the name line above the box
    // starts above the centre; left where it started (slow frames let the walk pass it by),
    // some 50 units off, a few pixels below it.
    EXPECT_LT(f.top, centreY + targeted.height / 24);
    EXPECT_LT(f.right - f.left, targeted.width / 2) << "one actor's box";
    // The brackets' upright arms down both sides, a few pixels wide, 10 or more high.
    EXPECT_GE(auxbillboard_road_test_In(f, f.left, f.top, f.left + 4, targeted.height), 20) << "left arms";
    EXPECT_GE(auxbillboard_road_test_In(f, f.right - 3, f.top, f.right + 1, targeted.height), 20) << "right arms";
    // The right bracket's top is the box's; the name line stands above it, from the box's
    // left edge, and the name colour is nowhere between the arms below the box's top.
    int boxTop = targeted.height;
    for (int y = f.top; y <= f.bottom && boxTop == targeted.height; ++y)
        if (auxbillboard_road_test_In(f, f.right - 3, y, f.right + 1, y + 1) > 0) boxTop = y;
    const long name = auxbillboard_road_test_In(f, f.left, f.top, f.left + 120, boxTop - 1);
    EXPECT_GT(name, 40) << "the name's letters above the box (its top at " << boxTop << ")";
    int nameLeft = targeted.width;
    for (int y = f.top; y < boxTop - 1; ++y)
        for (int x = f.left; x < f.left + 120; ++x)
            if (f.At(x, y)) nameLeft = std::min(nameLeft, x);
    EXPECT_LE(nameLeft - f.left, 4) << "the name starts at the box's left edge";
    // The letters' cores in the name colour itself: the mean of the quarter nearest to it
    // (the JPEG blends the thin strokes' edges with the wall).
    std::vector<std::array<int, 3>> letters;
    for (int y = f.top; y < boxTop - 1; ++y)
        for (int x = f.left; x < f.left + 120; ++x)
            if (f.At(x, y)) {
                const unsigned char* p = targeted.rgb.data() + (static_cast<std::size_t>(y) * targeted.width + x) * 3;
                letters.push_back({p[0], p[1], p[2]});
            }
    std::sort(letters.begin(), letters.end(), [](const auto& a, const auto& b) {
        const auto distance = [](const std::array<int, 3>& c) {
            return std::abs(c[0] - kNameR) + std::abs(c[1] - kNameG) + std::abs(c[2] - kNameB);
        };
        return distance(a) < distance(b);
    });
    double mean[3] = {0, 0, 0};
    const std::size_t core = std::max<std::size_t>(letters.size() / 4, 1);
    for (std::size_t i = 0; i < core && i < letters.size(); ++i)
        for (int c = 0; c < 3; ++c) mean[c] += letters[i][c] / static_cast<double>(core);
    EXPECT_NEAR(mean[0], kNameR, 40);
    EXPECT_NEAR(mean[1], kNameG, 40);
    EXPECT_NEAR(mean[2], kNameB, 40);
    EXPECT_GT(boxTop - f.top, 6) << "the name line's height";
    // Between the top brackets (at most 32 pixels wide) and below them, none.
    EXPECT_LT(auxbillboard_road_test_In(f, f.left + 34, boxTop, f.right - 33, targeted.height), 10)
        << "inside the box only the brackets";

    // The shot before the turn and the one turned away show none of it.
    const auxbillboard_road_test_Found away = auxbillboard_road_test_New(testsupport::LoadRgb<auxbillboard_road_test_Picture>(all.back()), reference);
    EXPECT_LT(away.count, 10) << "no billboard once the pilot turned away";
    long before = 0;
    for (int y = reference.height / 5; y < reference.height * 4 / 5; ++y)
        for (int x = reference.width / 5; x < reference.width * 4 / 5; ++x) before += reference.Name(x, y);
    EXPECT_LT(before, 10) << "no name colour before the second player was targeted";
}

}  // namespace
