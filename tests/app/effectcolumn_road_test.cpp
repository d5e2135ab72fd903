// The effect column on the main road: the installed client offline, the sample drug
// moved from the inventory to quick slot 4 and used there through the real controller
// (its slot activation, message 170); the column at the right edge shows the drug's row
// with its effect icon, and the dump written at leave holds one dose fewer.
// The mail row is not scripted here: a mail count reaches the HUD only from the world
// server's player-action reply, which the offline world never sends.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/installedclient.h"

namespace {

namespace fs = std::filesystem;
using installedclient::Dump;
using installedclient::LoadPicture;
using installedclient::Picture;

constexpr int effectcolumn_road_test_Stim = 180;

// Message 134: a move of one item between the character's containers.
std::string effectcolumn_road_test_Move(int from, int index, int to, int position) {
    char hex[21];
    std::snprintf(hex, sizeof hex, "%02x00%02x%02x%02x00%02x%02x0000", from, index & 0xFF, index >> 8, to,
                  position & 0xFF, position >> 8);
    return hex;
}

class EffectColumnRoadTest : public installedclient::InstalledClientTest {};

TEST_F(EffectColumnRoadTest, TheDrugUsedFromQuickSlotFourShowsItsRowAndLeavesTwoDoses) {
    // A first run writes the profession's character: where the stim lies, three of it.
    {
        installedclient::Options options;
        options.shots = "10";
        options.leaveAtFrame = 40;
        auto first = Start(options);
        ASSERT_TRUE(first->WaitForWorld()) << Log("Init.Log");
        first->OpenHooks();
        ASSERT_TRUE(first->WaitForLeave()) << Log("Init.Log");
        const auto& run = first->Finish();
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_TRUE(fs::exists(Install() / "Chartest.dat")) << "leaving the world writes the character";
        // The world without the drug's row, kept aside: the engine names shots by the next
        // free number, so a run takes one.
        const auto shots = Shots();
        ASSERT_EQ(shots.size(), 1u);
        fs::rename(shots[0], dir_ / "without.jpg");
    }
    const Dump before = Dump::Read(Install() / "Chartest.dat");
    EXPECT_EQ(before.Count(effectcolumn_road_test_Stim), 3);
    int index = -1;
    const auto inventory = before.Inventory();
    for (std::size_t i = 0; i < inventory.size(); ++i)
        if (inventory[i].type == effectcolumn_road_test_Stim) index = static_cast<int>(i);
    ASSERT_GE(index, 0) << "the stim is a start item";

    // Counted from the world's entry: the move, the use, a shot, the leave. The drug's
    // effect lasts 30 s of the client's clock, so the shot follows the use by a few frames
    // rather than many, at any frame rate.
    installedclient::Options options;
    options.messages = "20@134:" + effectcolumn_road_test_Move(3, index, 2, 4) + ",40@170:04";
    options.shots = "44";
    options.leaveAtFrame = 60;
    auto second = Start(options);
    ASSERT_TRUE(second->WaitForWorld()) << Log("Init.Log");
    second->OpenHooks();
    ASSERT_TRUE(second->WaitForLeave()) << Log("Init.Log");
    const auto& run = second->Finish();
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Log("error_").find("no player controller"), std::string::npos) << Log("error_");

    const auto shots = Shots();
    ASSERT_EQ(shots.size(), 1u) << Log("Init.Log") << Log("error_") << Log("console.log");
    const Picture without = LoadPicture(dir_ / "without.jpg");
    const Picture with = LoadPicture(shots[0]);
    ASSERT_FALSE(without.rgb.empty());
    ASSERT_EQ(without.rgb.size(), with.rgb.size());
    // The column stands at the right edge above the status block: its row's effect icon is
    // the sample's cyan cell.
    const int left = with.width * 6 / 10, top = with.height * 4 / 10, bottom = with.height * 9 / 10;
    auto cyan = [](std::array<int, 3> c) { return c[0] < 110 && c[1] > 170 && c[2] > 170; };
    EXPECT_GT(with.Count(left, top, with.width, bottom, cyan), 200) << "the drug's effect icon";
    EXPECT_LT(without.Count(left, top, without.width, bottom, cyan), 20) << "no row before the use";

    // The dump: the slot's dose used, the two others back in the inventory.
    const Dump after = Dump::Read(Install() / "Chartest.dat");
    EXPECT_EQ(after.Count(effectcolumn_road_test_Stim), 2) << "one of three doses used";
    const auto gear = after.Gear();
    EXPECT_TRUE(gear.count(4) == 0 || gear.at(4) != effectcolumn_road_test_Stim);
}

}  // namespace
