// The world-change warning on the main road: the installed client offline walks with W
// in the sample world, whose change point 7 (to world 2, entry 1) is within the warning's
// reach everywhere; the check finds it ("WCHANGE warning: 7->2/1" in logs/console.log),
// and once the ten seconds after entering are over the warning's text stands under the
// screen's centre.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "host/winmain.h"
#include "tests/support/installedclient.h"

namespace {

namespace fs = std::filesystem;
using installedclient::LoadPicture;
using installedclient::Picture;

class OfflineChangeRoadTest : public installedclient::InstalledClientTest {};

// A shot's time on the file system's clock.
std::chrono::system_clock::time_point offlinechange_road_test_Written(const fs::path& file) {
    return std::chrono::file_clock::to_sys(fs::last_write_time(file));
}

TEST_F(OfflineChangeRoadTest, WalkingInTheSampleWorldWarnsOfChangePointSevenUnderTheCentre) {
    installedclient::Options options;
    // From the check's first warning: a walk and a rest of a second each by the client's
    // clock, a shot while the warning is still held back after entering, then a hold past
    // the ten seconds by the same clock and a shot. Counted in frames the walk would last
    // as long as a loaded machine's frames, and the first shot come after the hold.
    options.keys = "1+W,2-W";
    options.shots = "3,4";
    options.environment.push_back(std::string(kHooksWaitAtFramesVariable) + "=1?+1000,2?+1000,3?+11000");
    auto run = Start(options);
    ASSERT_TRUE(run->WaitForWorld()) << Log("Init.Log");
    ASSERT_TRUE(run->WaitForLog("console.log", "WCHANGE warning: 7->2/1")) << Log("console.log");
    // The check first runs on the HUD's first frame in the world, where the hold starts.
    const auto entered = std::chrono::system_clock::now();
    run->OpenHooks();
    ASSERT_TRUE(run->WaitForShots(2, std::chrono::seconds(100))) << Shots().size() << " shots";
    const auto& result = run->Finish();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;

    const auto shots = Shots();
    ASSERT_EQ(shots.size(), 2u);
    // The test saw the warning's line a little after the hold began.
    ASSERT_LT(offlinechange_road_test_Written(shots[0]), entered + std::chrono::seconds(9))
        << "the first shot falls in the hold";
    const fs::path late = shots[1];
    const Picture early = LoadPicture(shots[0]);
    const Picture warned = LoadPicture(late);
    ASSERT_FALSE(early.rgb.empty());
    ASSERT_EQ(early.rgb.size(), warned.rgb.size());
    // The view stands still after the walk: under the centre only the warning's line
    // changed, above it nothing.
    const int w = early.width, h = early.height;
    const long under = warned.Differing(early, w * 3 / 10, h / 2 + h / 100, w * 7 / 10, h / 2 + h * 6 / 100);
    const long above = warned.Differing(early, w * 3 / 10, h / 2 - h * 8 / 100, w * 7 / 10, h / 2 - h * 3 / 100);
    EXPECT_GT(under, 150) << "the warning's text under the centre (" << above << " above)";
    EXPECT_LT(above, under / 4) << "the world itself stood still";
    EXPECT_NE(Log("console.log").find("WCHANGE warning: 7->2/1"), std::string::npos);
}

}  // namespace
