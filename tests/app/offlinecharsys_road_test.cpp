// Damage and a death drop on the main road: the installed client offline, run twice.
// The first run writes the profession's character; in the second the controller hears,
// as from the HUD's windows, a move of the heavy start item into quick slot 2, a hit on
// head and torso (the record's message 147 through message 108), a hit that is not a
// number, and a death drop of kind 1 (146). The character written when the world is left
// carries the hit in its zones and health, the experience it gave, and has lost the
// quick-slot item and nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "tests/support/installedclient.h"

namespace {

namespace fs = std::filesystem;
using installedclient::Dump;

constexpr int offlinecharsys_road_test_Heavy = 173;
constexpr int offlinecharsys_road_test_Implant = 2300;

std::string offlinecharsys_road_test_Move(int from, int index, int to, int position) {
    char hex[21];
    std::snprintf(hex, sizeof hex, "%02x00%02x%02x%02x00%02x%02x0000", from, index & 0xFF, index >> 8, to,
                  position & 0xFF, position >> 8);
    return hex;
}

// Message 108 carrying the record's 147: {u16 147, f32 head, torso, legs, three kind
// bytes, protection}; kind bit 1 on the head and torso (experience through CharActions 31),
// no one-shot protection.
const std::string offlinecharsys_road_test_Hit = "93000000" "00002041" "00002042" "00000000" "020200" "00";
const std::string offlinecharsys_road_test_NanHit = "93000000" "0000c07f" "00000000" "00000000" "020000" "00";
// 146: {u16 146, no corpse container at 8, count 0 at 16, drop kind 1 at 20}.
const std::string offlinecharsys_road_test_Drop = "92000000" "00000000" "0000000000000000" "00000000" "01000000";

std::map<int, int> offlinecharsys_road_test_Types(const Dump& dump) {
    std::map<int, int> types;
    for (const auto& entry : dump.Inventory())
        if (entry.type) types[entry.type] += entry.stack;
    return types;
}

class OfflineCharsysRoadTest : public installedclient::InstalledClientTest {};

TEST_F(OfflineCharsysRoadTest, AHitANanHitAndADeathDropReachTheDumpWrittenAtLeave) {
    {
        installedclient::Options options;
        options.leaveAtFrame = 20;
        auto first = Start(options);
        ASSERT_TRUE(first->WaitForWorld()) << Log("Init.Log");
        first->OpenHooks();
        ASSERT_TRUE(first->WaitForLeave()) << Log("Init.Log");
        ASSERT_EQ(first->Finish().exitCode, 0);
    }
    const Dump before = Dump::Read(Install() / "Chartest.dat");
    int heavy = -1;
    const auto inventory = before.Inventory();
    for (std::size_t i = 0; i < inventory.size(); ++i)
        if (inventory[i].type == offlinecharsys_road_test_Heavy) heavy = static_cast<int>(i);
    ASSERT_GE(heavy, 0) << "the heavy start item";
    ASSERT_TRUE(before.Health() && before.Zone(0) && before.Zone(1) && before.Zone(2) && before.SkillXp(3));
    ASSERT_GE(*before.Zone(0), 10) << "the head takes the hit whole";
    ASSERT_GE(*before.Zone(1), 40);

    installedclient::Options options;
    options.messages = "20@134:" + offlinecharsys_road_test_Move(3, heavy, 2, 2) + ",30@108:" +
                       offlinecharsys_road_test_Hit + ",40@108:" + offlinecharsys_road_test_NanHit + ",50@108:" +
                       offlinecharsys_road_test_Drop;
    options.leaveAtFrame = 80;
    auto second = Start(options);
    ASSERT_TRUE(second->WaitForWorld()) << Log("Init.Log");
    second->OpenHooks();
    ASSERT_TRUE(second->WaitForLeave()) << Log("Init.Log");
    const auto& run = second->Finish();
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string errors = Log("error_");
    EXPECT_EQ(errors.find("no player controller"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Character System: damage nan 0 0 refused (not a number)"), std::string::npos) << errors;

    const Dump after = Dump::Read(Install() / "Chartest.dat");
    ASSERT_TRUE(after.Health() && after.Zone(0) && after.Zone(1) && after.Zone(2) && after.SkillXp(3));
    // The character regenerates over the run's 80 frames, a few points a zone at most; the
    // client runs in real time, so a loaded machine's slower frames give it a little more.
    // The whole health may regain up to the three zones' share.
    auto near = [](int value, int expected) { return value >= expected && value <= expected + 6; };
    auto nearWhole = [](int value, int expected) { return value >= expected && value <= expected + 18; };
    EXPECT_PRED2(near, *after.Zone(0), *before.Zone(0) - 10) << "the head";
    EXPECT_PRED2(near, *after.Zone(1), *before.Zone(1) - 40) << "the torso";
    EXPECT_PRED2(near, *after.Zone(2), *before.Zone(2)) << "the legs";
    EXPECT_PRED2(nearWhole, *after.Health(), *before.Health() - 50) << "the refused hit changed nothing";
    EXPECT_GT(*after.SkillXp(3), *before.SkillXp(3)) << "experience of the hit's kind in skill 3";

    // The drop took the quick slots' items: the heavy item is gone, the rest stays.
    std::map<int, int> kept = offlinecharsys_road_test_Types(before);
    kept.erase(offlinecharsys_road_test_Heavy);
    EXPECT_EQ(offlinecharsys_road_test_Types(after), kept);
    EXPECT_EQ(after.Count(offlinecharsys_road_test_Heavy), 0);
    for (const auto& [slot, type] : after.Gear()) EXPECT_GT(slot, 9) << "quick slot " << slot << " holds " << type;
    int implants = 0;
    for (const auto& [slot, type] : after.Gear()) implants += type == offlinecharsys_road_test_Implant;
    EXPECT_EQ(implants, 1) << "the implant is kept";
}

}  // namespace
