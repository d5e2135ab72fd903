// The weapon draw on the main road: the installed client offline, the pistol moved into
// quick slot 0 and drawn with the "Slot 1" key through the client's input, then put away
// with "Slot 0" (the empty hands). Screenshots taken by the client's own clock: before the
// draw, once the draw's half second has run, and once the holstering has; the hand's
// region of the first-person view (below and right of the crosshair, clear of the HUD)
// shows the weapon after the draw, and after the holstering is as it was before the draw.
#include <gtest/gtest.h>

#include <string>

#include "host/winmain.h"
#include "tests/support/installedclient.h"
#include "tests/support/installedclientrun.h"

namespace {

using installedclient::LoadPicture;
using installedclient::Picture;

class WeaponDrawRoadTest : public installedclient::InstalledClientTest {};

TEST_F(WeaponDrawRoadTest, ThePistolDrawnFromItsQuickSlotShowsInTheHandUntilItIsPutAway) {
    // Counted from the world's entry: a shot with empty hands; the pistol (the profession's
    // first start item, inventory entry 0) into quick slot 0; its key held for a few frames;
    // a hold of the client's clock well past the draw (0.5 s), a shot; the empty hands' key
    // (the interface takes a slot key 0.6 s after the last at the earliest: the hold covers
    // it), the same hold past the holstering, a shot.
    installedclient::Options options;
    options.messages = "5@134:" + testsupport::MoveRequestHex(3, 0, 2, 0);
    options.keys = "20+1,24-1,50+0,54-0";
    options.shots = "10,40,80";
    options.environment = {std::string(kHooksWaitAtFramesVariable) + "=26?+1500,56?+1500"};
    auto run = Start(options);
    ASSERT_TRUE(run->WaitForWorld()) << Log("Init.Log");
    run->OpenHooks();
    const bool shot = run->WaitForShots(3);
    const auto& result = run->Finish();
    ASSERT_TRUE(shot) << Log("Init.Log") << Log("error_");
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Log("error_").find("Unknown weapon id: 1 player"), std::string::npos) << Log("error_");

    const auto shots = Shots();
    ASSERT_EQ(shots.size(), 3u);
    const Picture before = LoadPicture(shots[0]), drawn = LoadPicture(shots[1]), holstered = LoadPicture(shots[2]);
    ASSERT_FALSE(before.rgb.empty());
    ASSERT_EQ(drawn.rgb.size(), before.rgb.size());
    ASSERT_EQ(holstered.rgb.size(), before.rgb.size());

    // The hand's region: right of the screen's middle and below the crosshair, left of the
    // belt and above the status block in the bottom-right corner.
    const int left = before.width * 52 / 100, right = before.width * 85 / 100;
    const int top = before.height * 58 / 100, bottom = before.height * 90 / 100;
    const long area = static_cast<long>(right - left) * (bottom - top);
    const long shown = drawn.Differing(before, left, top, right, bottom);
    // The pistol takes a good part of the region (about a seventh at this size).
    EXPECT_GT(shown, area / 10) << "the drawn weapon in the hand: " << shown << " of " << area;
    // Nothing else of the view changed with the draw: above the crosshair the world is as
    // it was.
    EXPECT_LT(drawn.Differing(before, left, 0, right, before.height * 40 / 100), area / 100);
    const long afterHolster = holstered.Differing(before, left, top, right, bottom);
    EXPECT_LT(afterHolster, area / 100) << "put away: the hand's region as before the draw";
}

}  // namespace
