// An edge marker of a team mate in the installed client against kvpeer: the peer's second
// player ("Wanderer") walks its lap and stays standing at its first corner, the pilot
// turns its back on it and invites it through the chat line ("+team Wanderer"); the
// peer, as a server does, accepts and puts it on the pilot's team list, and once the HUD
// has refreshed its contacts a screenshot shows the marker at the screen's edge: the
// name in the player colour over the health bar, 60 of 100 in MediumHealth under the
// bar's dark veil. The shots before, with the same player behind the same view and an
// invitation of a name nobody has already answered with nothing, show none; nor does the
// shot after the pilot leaves the team ("-team"), which the peer answers by taking the
// second player off the list. Every step waits for the peer's log line or holds the
// client's hooks until it is in.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/winmain.h"
#include "tests/support/installation.h"
#include "tests/support/rgbpicture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/secondplayerclient.h"

namespace fs = std::filesystem;

namespace {

constexpr auto teammarker_road_test_RunLimit = std::chrono::seconds(240);
// The label's text (Player, white) and the arrow (Default, white).
constexpr int kBright = 190;
// Counted from the hooks' file, frames of the client: the turn; an invitation of nobody
// typed into the chat line, a hold until the peer has turned it down and then longer
// than the HUD's contact refresh (1.5 s of its clock), and two shots of the view without
// the marker; the second player's invitation, the holds until the peer has put it on
// the team and past the next refresh; then the shots that must show the marker; and the
// leave, held until the peer has answered it and past the next refresh, and a last shot.
// The second player stands at (78, 0, 140), 50 to the left of the pilot at (128, 24, 128)
// who looks along +z: 0.06 degrees a mouse pixel turn the pilot 103.5 degrees away, which
// puts the second player straight behind it.
constexpr const char* kKeys =
    "20~-1725/0,30=T,40:+team Bravo,50=RETURN,90=T,100:+team Wanderer,110=RETURN,180=T,190:-team,200=RETURN";
constexpr const char* kReferenceShots = "70,80";
constexpr const char* kMarkerShots = "150,160,170";
constexpr std::size_t kMarkerShotCount = 3;
constexpr const char* kLeftShot = "230";
constexpr std::size_t kShotCount = 6;

struct teammarker_road_test_Picture : testsupport::RgbPicture {
    const unsigned char* At(int x, int y) const { return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
    // The health bar's fill: MediumHealth of the sample's ifacecolor.ini (240 200 40; 60 %
    // is above 45) in its shaded steps under the bar's black veil: a dark amber, red above
    // green and both well above blue, which neither the room nor the HUD around has.
    bool Fill(int x, int y) const {
        const unsigned char* p = At(x, y);
        return p[0] >= 80 && p[0] <= 180 && p[1] >= 50 && p[1] <= 140 && p[2] <= 70 && p[0] >= p[1] && p[0] - p[2] >= 50;
    }
    bool Bright(int x, int y) const {
        const unsigned char* p = At(x, y);
        return p[0] >= kBright && p[1] >= kBright && p[2] >= kBright;
    }
};

// What a shot shows that the reference does not: the bar's fill pixels, the box round
// them, and the bright pixels (label and arrow) from 30 rows above the fill to 20 below.
struct teammarker_road_test_Marker {
    long fill = 0;
    int left = 0, top = 0, right = -1, bottom = -1;
    long bright = 0;
    int brightLeft = 0, brightRight = -1;
};

teammarker_road_test_Marker teammarker_road_test_Find(const teammarker_road_test_Picture& shot,
                                                      const teammarker_road_test_Picture& reference) {
    teammarker_road_test_Marker m;
    if (shot.rgb.empty() || shot.rgb.size() != reference.rgb.size()) return m;
    m.left = shot.width;
    m.top = shot.height;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.Fill(x, y) && !reference.Fill(x, y)) {
                ++m.fill;
                m.left = std::min(m.left, x);
                m.right = std::max(m.right, x);
                m.top = std::min(m.top, y);
                m.bottom = std::max(m.bottom, y);
            }
    if (m.fill == 0) return m;
    m.brightLeft = shot.width;
    for (int y = std::max(0, m.top - 30); y < std::min(shot.height, m.bottom + 20); ++y)
        for (int x = std::max(0, m.left - 20); x < std::min(shot.width, m.right + 40); ++x)
            if (shot.Bright(x, y) && !reference.Bright(x, y)) {
                ++m.bright;
                m.brightLeft = std::min(m.brightLeft, x);
                m.brightRight = std::max(m.brightRight, x);
            }
    return m;
}

class TeamMarkerRoadTest : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        testsupport::SecondPlayerClient::Prepare(Install(), dir_.path());
    }
    std::vector<fs::path> Shots() const { return testsupport::ShotFiles(Install()); }
};

TEST_F(TeamMarkerRoadTest, ATeamMateBehindThePlayerGetsAMarkerAtTheEdgeWithItsNameAndHealth) {
    const fs::path refused = dir_ / "refused";
    const fs::path joined = dir_ / "joined";
    const fs::path left = dir_ / "left";
    const std::string shots = std::string(kReferenceShots) + "," + kMarkerShots + "," + kLeftShot;
    platformtest::ScopedEnv shotFrames(kShotsAtFramesVariable, shots.c_str());
    platformtest::ScopedEnv keys(kKeysAtFramesVariable, kKeys);
    const std::string holds = "60?" + refused.string() + ",61?+2000,130?" + joined.string() + ",131?+3000,210?" +
                              left.string() + ",211?+3000";
    platformtest::ScopedEnv wait(kHooksWaitAtFramesVariable, holds.c_str());
    testsupport::SecondPlayerClient client(dir_.path(), teammarker_road_test_RunLimit, {"--second-player-stays"});
    const std::string error = client.Start(Install());
    ASSERT_TRUE(error.empty()) << error;
    // The hooks open once the client's world has asked about the second player and it
    // stands where it stays.
    const bool walking = client.WaitPeer("second player 7 walks its square");
    const bool seen = walking && client.WaitPeer("information request for player 7, answered");
    const bool stopped = seen && client.WaitPeer("second player 7 stops");
    client.OpenHooks();
    const bool turnedDown = stopped && client.WaitPeer("for nobody on line");
    if (turnedDown) testfiles::WriteFile(refused, "");
    const bool joinedTeam = turnedDown && client.WaitPeer("second player 7 joins the team");
    if (joinedTeam) testfiles::WriteFile(joined, "");
    const bool leftTeam = joinedTeam && client.WaitPeer("second player 7 leaves the team");
    if (leftTeam) testfiles::WriteFile(left, "");
    bool shot = false;
    while (leftTeam && !shot && !client.Ended() && client.InTime()) {
        shot = Shots().size() >= kShotCount;
        if (!shot) client.Peer().WaitOutput("\x01never", 100);
    }
    EXPECT_EQ(client.Finish(), 0) << client.Peer().Output();
    ASSERT_TRUE(client.Run().started);
    EXPECT_FALSE(client.Run().timedOut);
    EXPECT_EQ(client.Run().exitCode, 0) << client.Run().err;
    ASSERT_TRUE(walking) << client.Peer().Output();
    ASSERT_TRUE(seen) << client.Peer().Output();
    ASSERT_TRUE(stopped) << client.Peer().Output();
    ASSERT_TRUE(turnedDown) << client.Peer().Output();
    ASSERT_TRUE(joinedTeam) << client.Peer().Output();
    ASSERT_TRUE(leftTeam) << client.Peer().Output();
    ASSERT_TRUE(shot) << Shots().size() << " shots";
    const std::string& out = client.Peer().Output();
    EXPECT_EQ(out.find("second player 7 leaves\n"), std::string::npos) << "it stays";
    EXPECT_EQ(out.find("for nobody on the team"), std::string::npos) << out;
    EXPECT_EQ(out.find("for nobody on line"), out.rfind("for nobody on line")) << "one turned down\n" << out;

    const std::vector<fs::path> all = Shots();
    ASSERT_EQ(all.size(), kShotCount);
    const teammarker_road_test_Picture reference = testsupport::LoadRgb<teammarker_road_test_Picture>(all[0]);
    ASSERT_FALSE(reference.rgb.empty());
    const teammarker_road_test_Marker quiet = teammarker_road_test_Find(testsupport::LoadRgb<teammarker_road_test_Picture>(all[1]), reference);
    EXPECT_LT(quiet.fill, 10) << "no marker before the second player's invitation";
    std::size_t shown = 0;
    for (std::size_t i = 2; i < 2 + kMarkerShotCount; ++i) {
        const teammarker_road_test_Marker m = teammarker_road_test_Find(testsupport::LoadRgb<teammarker_road_test_Picture>(all[i]), reference);
        SCOPED_TRACE(all[i].filename().string());
        EXPECT_GE(m.fill, 60) << "the bar's fill";
        if (m.fill < 60) continue;
        ++shown;
        // A bar at most 10 rows high, along the bottom edge or by a side edge.
        EXPECT_LE(m.bottom - m.top, 12);
        const bool bottom = m.top > 2 * reference.height / 3;
        const bool side = m.left < 140 || m.right > reference.width - 200;
        EXPECT_TRUE(bottom || side) << m.left << "," << m.top << " - " << m.right << "," << m.bottom;
        // The name, its box and the arrow in white by the bar: more than a few letters'
        // width. The box is as wide as the bar, whose fill stops at 60 %.
        EXPECT_GT(m.bright, 40);
        const int box = m.brightRight - m.brightLeft + 1;
        EXPECT_GT(box, 30);
        const double filled = static_cast<double>(m.right - m.left + 1) / box;
        EXPECT_GT(filled, 0.4) << m.left << "-" << m.right << " of " << m.brightLeft << "-" << m.brightRight;
        EXPECT_LT(filled, 0.8) << m.left << "-" << m.right << " of " << m.brightLeft << "-" << m.brightRight;
    }
    EXPECT_EQ(shown, kMarkerShotCount) << "a marker in every shot after the team answer";
    const teammarker_road_test_Marker gone = teammarker_road_test_Find(testsupport::LoadRgb<teammarker_road_test_Picture>(all.back()), reference);
    EXPECT_LT(gone.fill, 10) << "no marker once the pilot left the team";
}

}  // namespace
