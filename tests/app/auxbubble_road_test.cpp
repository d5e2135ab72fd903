// A chat bubble in the installed client against kvpeer: the client enters the sample
// world, bubbles are switched on through the chat line ("/set gfx_chatmessages 1"), and
// when the peer's second player ("Wanderer") says its line in front of the start, a
// screenshot shows the line over its head: the bubble's dark box with text in the
// speaker's spiritlight colour, which no shot before the line shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/winmain.h"
#include "tests/support/installation.h"
#include "tests/support/rgbpicture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/secondplayerclient.h"

namespace fs = std::filesystem;

namespace {

constexpr auto auxbubble_road_test_RunLimit = std::chrono::seconds(240);
constexpr int auxbubble_road_test_ShotEvery = 10;  // frames
constexpr int auxbubble_road_test_ShotFrames = 8000;
// BBGoodSL of the sample's ifacecolor.ini: the colour of a speaker whose spiritlight is
// not below 0.
constexpr int kTextR = 90, kTextG = 200, kTextB = 255;

struct auxbubble_road_test_Picture : testsupport::RgbPicture {
    bool Text(int x, int y) const {
        const unsigned char* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
        return std::abs(p[0] - kTextR) <= 45 && std::abs(p[1] - kTextG) <= 45 && std::abs(p[2] - kTextB) <= 45;
    }
};

// The most pixels in the speaker's colour that a shot has and the reference has not, in
// any column band of a bubble's width (its lines wrap at 200 pixels).
long auxbubble_road_test_NewText(const auxbubble_road_test_Picture& shot, const auxbubble_road_test_Picture& reference) {
    if (shot.rgb.empty() || shot.rgb.size() != reference.rgb.size()) return -1;
    std::vector<long> columns(static_cast<std::size_t>(shot.width), 0);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) columns[static_cast<std::size_t>(x)] += shot.Text(x, y) && !reference.Text(x, y);
    long band = 0, most = 0;
    for (int x = 0; x < shot.width; ++x) {
        band += columns[static_cast<std::size_t>(x)];
        if (x >= 220) band -= columns[static_cast<std::size_t>(x - 220)];
        most = std::max(most, band);
    }
    return most;
}

class AuxBubbleRoadTest : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        testsupport::SecondPlayerClient::Prepare(Install(), dir_.path());
    }
    std::vector<fs::path> Shots() const { return testsupport::ShotFiles(Install()); }
};

TEST_F(AuxBubbleRoadTest, TheSecondPlayersLineShowsInABubbleOverIt) {
    std::string shots;
    for (int frame = auxbubble_road_test_ShotEvery; frame <= auxbubble_road_test_ShotFrames;
         frame += auxbubble_road_test_ShotEvery)
        shots += (shots.empty() ? "" : ",") + std::to_string(frame);
    platformtest::ScopedEnv shotFrames(kShotsAtFramesVariable, shots.c_str());
    // Counted from the hooks' file: bubbles on through the chat line, then a step back, so
    // that the second player stands in view, head and all, when it speaks.
    platformtest::ScopedEnv keys(kKeysAtFramesVariable, "120=T,140:/set gfx_chatmessages 1,160=RETURN,180+S,250-S");
    // The second player stays after its line until the shots have caught it: on a busy
    // machine the client draws a frame less often than the peer's own pace would allow.
    const fs::path leave = dir_.path() / "leave-now";
    testsupport::SecondPlayerClient client(dir_.path(), auxbubble_road_test_RunLimit,
                                           {"--second-player-leaves-after", leave.string()});
    const std::string error = client.Start(Install());
    ASSERT_TRUE(error.empty()) << error;
    const bool walking = client.WaitPeer("second player 7 walks its square");
    client.OpenHooks();
    const bool chatted = walking && client.WaitPeer("second player 7 chats");
    // The shots taken while its line is up: a few after the line, then it leaves.
    const std::size_t before = Shots().size();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (chatted && Shots().size() < before + 4 && std::chrono::steady_clock::now() < until && client.InTime())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    testfiles::WriteFile(leave, "");
    const bool left = chatted && client.WaitPeer("second player 7 leaves");
    const std::size_t during = Shots().size();
    EXPECT_EQ(client.Finish(), 0) << client.Peer().Output();
    ASSERT_TRUE(client.Run().started);
    EXPECT_FALSE(client.Run().timedOut);
    EXPECT_EQ(client.Run().exitCode, 0) << client.Run().err;
    ASSERT_TRUE(walking) << client.Peer().Output();
    ASSERT_TRUE(chatted) << client.Peer().Output();
    ASSERT_TRUE(left) << client.Peer().Output();

    const std::vector<fs::path> all = Shots();
    ASSERT_GT(before, 2u) << "shots before the line";
    ASSERT_GT(during, before + 1) << "shots while the line was up";
    // Against the last shot before the line: what the line added.
    const auxbubble_road_test_Picture reference = testsupport::LoadRgb<auxbubble_road_test_Picture>(all[before - 1]);
    const long quiet = auxbubble_road_test_NewText(testsupport::LoadRgb<auxbubble_road_test_Picture>(all[before - 2]), reference);
    long shown = 0;
    for (std::size_t i = before; i < during && i < all.size(); ++i)
        shown = std::max(shown, auxbubble_road_test_NewText(testsupport::LoadRgb<auxbubble_road_test_Picture>(all[i]), reference));
    EXPECT_LT(quiet, 20) << "no new text between two shots before the line";
    EXPECT_GT(shown, 60) << "the line in a bubble";
}

}  // namespace
