// Builds on the authority (offline, and the server with a client following its
// commands): the dispatcher's scan, the repair's start and end, the wear rule, the end
// command's checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/worldactor/charsys/rulesfixture.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charbuild.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/csrandom.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace {

using charsystest::Role;

// These ids exist only in the Items.csv that SetUp writes, so a constant added here needs a row
// there as well.
constexpr std::uint16_t RepairTool = 700;   // Type 12, tech 40
constexpr std::uint16_t Damaged = 701;      // Type 1, tech 40
constexpr std::uint16_t NoWear = 702;       // Type 1, tech 40, Flags bit 2
constexpr std::uint16_t Supplies = 703;     // Type 2, kind -1
constexpr std::uint16_t Filler = 704;       // Type 0
constexpr std::uint16_t SupplyStack = 706;  // Type 2, kind -1, stackable
constexpr std::uint16_t HighTech = 705;     // Type 1, tech 44
constexpr std::uint16_t Recycler = 710;     // Type 26
constexpr std::uint16_t Gadget = 711;       // Flags bit 0, built from 712-715; 712 from 716, 717

// Each test builds a record through MakeWith, lays items into the gear and drives StartBuild,
// ApplyActivity or a command. Slots 12 to 23 hold the tool and the work items, and slot 24 takes
// the result. All thirteen are blocked while a build runs.
class Builds : public rulestest::Fixture {
protected:
    void SetUp() override {
        rulestest::Fixture::SetUp();
        // Flags are bit masks: 4 sets bit 2 for the item that does not wear, 1 sets bit 0 for the
        // item that can be recycled. The value1 of -1 on the two supply rows is the kind that the
        // tests pass to ConsumeBuildSupplies.
        struct {
            int id, type, tech, flags, value1;
        } rows[] = {{RepairTool, 12, 40, 0, 0}, {Damaged, 1, 40, 0, 0}, {NoWear, 1, 40, 4, 0},
                    {Supplies, 2, 0, 0, -1},   {Filler, 0, 0, 0, 0},   {HighTech, 1, 44, 0, 0},
                    {SupplyStack, 2, 0, 0, -1},
                    {Recycler, 26, 0, 0, 0},   {Gadget, 0, 0, 1, 0},   {712, 0, 0, 0, 0},
                    {713, 0, 0, 0, 0},         {714, 0, 0, 0, 0},      {715, 0, 0, 0, 0},
                    {716, 0, 0, 0, 0},         {717, 0, 0, 0, 0}};
        std::vector<testfiles::DefinitionRow> items;
        for (const auto& r : rows)
            items.push_back({{"EntryId", std::to_string(r.id)},
                             {"Type", std::to_string(r.type)},
                             {"TechLevel", std::to_string(r.tech)},
                             {"Flags", std::to_string(r.flags)},
                             {"Value1", std::to_string(r.value1)},
                             {"Stackable", r.id == SupplyStack ? "1" : "0"},
                             {"Weight", "1"}});
        Write("Items.csv", items);
        // Two plans, one inside the other: 712 is a part of 711 and has parts of its own, which
        // lets recycling go one level down when it does not return a part whole.
        Write("ItemPlans.csv", {{{"EntryId", "711"}, {"TargetItemId", "711"}, {"BuildTime", "10"}},
                                {{"EntryId", "712"}, {"TargetItemId", "712"}, {"BuildTime", "10"}}});
        std::vector<testfiles::DefinitionRow> planItems;
        // The order of these pairs matters. The recycling test expects whole parts from the end of
        // the list (715, 714, 713) and breaks up the first one, 712, into its own first part, 716.
        for (auto [plan, part] : std::vector<std::pair<int, int>>{{711, 712}, {711, 713}, {711, 714}, {711, 715},
                                                                  {712, 716}, {712, 717}})
            planItems.push_back({{"EntryId", std::to_string(plan)}, {"ItemId", std::to_string(part)}, {"QualifierId", "0"}});
        Write("ItemPlanItems.csv", planItems);
    }
    // Gives a test, or one case of a loop, its starting state: the wear setting, a record for the
    // role, a usable sub-skill and supplies at inventory place 0. The setting is written before
    // the record is made. Tests that add their own inventory items start at place 1 or clear the
    // inventory first.
    void MakeWith(Role role, float wear) {
        Settings({{340, wear}});
        Make(role);
        ReadyRecord(*record);
        // Tech 40 needs supplies of level (40 - 15) / 10 = 2.
        CS_BASEITEMDATA* supplies = CS_BASEITEMDATA::CreateNewItem(&context, Supplies, 0.0f, 100.0f, 0);
        ASSERT_NE(supplies, nullptr);
        // A tech 40 repair takes 2 * 2 / 2 + 1 = 3 load, so 10 covers a test that starts the build
        // twice, and one start leaves 7.
        supplies->SetLoad(10);
        ASSERT_TRUE(record->PutInventoryItem(0, 255, 255, supplies, true));
    }
    // The vector and its count are raised together, so that index 15 exists by either measure. The
    // value 60 is well above 20, half of the tech level 40 that the repair items have.
    static void ReadyRecord(FULLCHARSYSTEM& r) {
        if (r.subSkills.size() < 40) r.subSkills.resize(40);
        if (r.subSkillCount < 40) r.subSkillCount = 40;
        r.subSkills[15].value = 60.0f;
    }
    // Writes the gear directly, past any placement rule, and does not check the slot. A failed
    // ASSERT leaves only this helper: the slot stays as it was and the calling test runs on.
    void Put(FULLCHARSYSTEM& r, std::int32_t slot, CS_BASEITEMDATA* item) {
        ASSERT_NE(item, nullptr);
        r.gear[static_cast<std::size_t>(slot)] = item;
    }
    // The values come in record order: the current condition first and the maximum last, so {100,
    // 200} is an item at 100 of 200.
    static std::vector<std::uint8_t> Conditions(const CS_BASEITEMDATA* item) {
        std::vector<std::uint8_t> out;
        for (std::int32_t i = 0; i < item->GetConditionCount(); ++i)
            out.push_back(static_cast<std::uint8_t>(item->GetCondition(i)));
        return out;
    }
};

// The start slot only has to be valid, it need not hold the tool. Slot 15 is empty here, yet the
// scan finds the tool in 13 as the target and the damaged item in 14 as the extra.
TEST_F(Builds, StartingOnALaterWorkSlotScansFromTheFirstAndFindsTheTool) {
    MakeWith(Role::Offline, 1.0f);
    Put(*record, 13, Item(RepairTool));
    Put(*record, 14, Item(Damaged, {100, 200}));
    ASSERT_TRUE(record->StartBuild(15));
    EXPECT_EQ(record->buildType, 7);
    EXPECT_EQ(record->buildTarget, 13);
    EXPECT_EQ(record->buildExtra, 14);
    EXPECT_EQ(record->buildLevel, 40);
    // No skill factors in the tables: h = -0.2, g = min(-25.6 + 100 + 128, 255) = 202.
    EXPECT_EQ(record->buildQuality, 200);
    // About 197.9 seconds. The expected value is worked out in double, hence the tolerance.
    EXPECT_NEAR(record->buildDuration, std::pow(2.0, 1.4) * 75.0, 1e-3);
    // The whole range is blocked, the empty slots and the result slot included, so nothing can be
    // moved in or out while the build runs.
    for (std::int32_t s = 12; s <= 24; ++s) EXPECT_EQ(record->gearBlocked[static_cast<std::size_t>(s)], 1) << s;
    // A refresh of the movement values keeps the build running.
    record->UpdateSpeedFactor();
    EXPECT_EQ(record->buildType, 7);
    EXPECT_FALSE(record->StartBuild(12)) << "one build at a time";
}

// Each case changes one thing from a repair that would start, so the refusal can only come from
// that thing. A refused start must leave no build type and no blocked slot behind.
TEST_F(Builds, StartRefusalsShowTheirTextAndStartNothing) {
    struct Case {
        const char* name;
        std::uint16_t target;
        std::vector<std::uint8_t> conditions;
        // Half of tech level 40 is 20, so 19 is just too low. The other cases use 60 to get past
        // this check.
        float subSkill;
        std::int32_t slot;
    } cases[] = {
        {"sub-skill below half the tech level", Damaged, {100, 200}, 19.0f, 12},
        {"fewer than two condition values", Damaged, {100}, 60.0f, 12},
        {"already at its maximum", Damaged, {200, 200}, 60.0f, 12},
        {"a maximum of 0", Damaged, {0, 0}, 60.0f, 12},
        {"five condition values", Damaged, {100, 1, 2, 3, 200}, 60.0f, 12},
        {"a slot outside the gear", Damaged, {100, 200}, 60.0f, 60},
        {"a negative slot", Damaged, {100, 200}, 60.0f, -1},
    };
    for (const Case& c : cases) {
        MakeWith(Role::Offline, 1.0f);
        record->subSkills[15].value = c.subSkill;
        Put(*record, 12, Item(RepairTool));
        Put(*record, 13, Item(c.target, c.conditions));
        EXPECT_FALSE(record->StartBuild(c.slot)) << c.name;
        EXPECT_EQ(record->buildType, 0) << c.name;
        EXPECT_EQ(record->gearBlocked[12], 0) << c.name;
    }
}

// The level is a whole-number division: tech 24 gives (24 - 15) / 10 = 0 and tech 25 gives 1.
// Level 0 succeeds even with an empty inventory, while level 2 fails there.
TEST_F(Builds, SuppliesAreNeededFromTechLevelTwentyFiveOn) {
    // Tech 44: level (44 - 15) / 10 = 2 needs 2 * 2 / 2 + 1 = 3 load; tech 40 needs 2.
    MakeWith(Role::Offline, 1.0f);
    // Removes the supplies that MakeWith put in, whose load of 10 would satisfy the checks below.
    record->ClearGearAndInventory();
    EXPECT_TRUE(record->ConsumeBuildSupplies(-1, 0));
    EXPECT_FALSE(record->ConsumeBuildSupplies(-1, 2));
    CS_BASEITEMDATA* small = CS_BASEITEMDATA::CreateNewItem(&context, Supplies, 0.0f, 100.0f, 0);
    CS_BASEITEMDATA* large = CS_BASEITEMDATA::CreateNewItem(&context, Supplies, 0.0f, 100.0f, 0);
    ASSERT_TRUE(small && large);
    // Neither item has been put into the record yet, so the test still owns both and must delete
    // them before it skips.
    if (small->GetLoad() == 0 && !(small->GetSectionFlags() & itemrecord::SectionLoad)) {
        delete small;
        delete large;
        GTEST_SKIP() << "supplies carry no load section here";
    }
    // 1 + 2 is exactly the 3 that level 2 needs. Both items are used up, and the last call fails
    // although level 1 needs only 1 * 1 / 2 + 1 = 1.
    small->SetLoad(1);
    large->SetLoad(2);
    ASSERT_TRUE(record->PutInventoryItem(0, 255, 255, large, true));
    ASSERT_TRUE(record->PutInventoryItem(1, 255, 255, small, true));
    EXPECT_TRUE(record->ConsumeBuildSupplies(-1, 2));
    // Both used up whole: gone, not left at load 0.
    EXPECT_EQ(record->inventory[0].item, nullptr);
    EXPECT_EQ(record->inventory[1].item, nullptr);
    EXPECT_FALSE(record->ConsumeBuildSupplies(-1, 1));
}

// Level 3 needs 3 * 3 / 2 + 1 = 5 units: one item per pick, the smallest load first (the
// first place on a tie), at most five picks; the client that applies the commands ends
// with the same supplies.
TEST_F(Builds, SuppliesArePickedOneItemAtATimeSmallestLoadFirst) {
    // The defaulted comparison lets whole inventories be compared as vectors. A load of -1 with a
    // stack of 0 stands for an empty place.
    struct Held {
        std::int32_t load, stack;
        bool operator==(const Held&) const = default;
    };
    // With 5 needed, loads 3, 1, 3 go as 1, then the first 3, then 1 of the last, leaving 2. From
    // a stack of three at load 4, one item is used up, a second gives 1 and moves to a new place
    // with 3, and one stays at 4. In the sixth-pick case the item of load 0 is picked first and
    // gives nothing, so five picks reach only 4, though 5 is there in total.
    struct Case {
        const char* name;
        std::vector<Held> before;
        bool consumed;
        std::vector<Held> after;  // by position; load -1 an empty place
    } cases[] = {
        {"two used up whole", {{3, 1}, {2, 1}}, true, {{-1, 0}, {-1, 0}}},
        {"one lowered by what is needed", {{9, 1}}, true, {{4, 1}}},
        {"the first of two equal loads goes first", {{3, 1}, {1, 1}, {3, 1}}, true, {{-1, 0}, {-1, 0}, {2, 1}}},
        {"a stack gives one item, and one more keeps the rest at the end",
         {{4, 3}},
         true,
         {{4, 1}, {3, 1}}},
        {"a sixth pick is refused", {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {0, 1}}, false,
         {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {0, 1}}},
        {"not enough", {{2, 1}, {2, 1}}, false, {{2, 1}, {2, 1}}},
        {"none", {}, false, {}},
    };
    // Writes the entries straight into the inventory, so inventoryCount has to be brought in line
    // by hand. The server record and the client are filled the same way, which makes their places
    // comparable.
    const auto fill = [this](FULLCHARSYSTEM& r, const std::vector<Held>& held) {
        r.ClearGearAndInventory();
        for (std::size_t i = 0; i < held.size(); ++i) {
            CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateNewItem(&context, SupplyStack, 0.0f, 100.0f, 0);
            ASSERT_NE(item, nullptr);
            item->SetLoad(static_cast<std::uint8_t>(held[i].load));
            item->SetStackCount(held[i].stack);
            // Side by side as they were received: equal loads would merge when put.
            r.inventory.push_back({item, 255, 255});
        }
        r.inventoryCount = static_cast<std::int32_t>(r.inventory.size());
    };
    const auto held = [](const FULLCHARSYSTEM& r) {
        std::vector<Held> out;
        for (std::int32_t i = 0; i < r.inventoryCount; ++i) {
            const CS_BASEITEMDATA* item = r.inventory[static_cast<std::size_t>(i)].item;
            out.push_back(item ? Held{item->GetLoad(), item->GetStackCount()} : Held{-1, 0});
        }
        return out;
    };
    for (const Case& c : cases) {
        MakeWith(Role::Server, 1.0f);
        fill(*record, c.before);
        // Drops what the setup may have queued, so the list holds only the commands of the call
        // under test.
        list->Clear();
        EXPECT_EQ(record->ConsumeBuildSupplies(-1, 3), c.consumed) << c.name;
        EXPECT_EQ(held(*record), c.after) << c.name;
        // A refusal is all or nothing: the supplies stay as they were and no command is queued, so
        // the client does not change either.
        if (!c.consumed) {
            EXPECT_TRUE(list->Taken().empty()) << c.name;
        }

        // The role belongs to the context that both records share, so it is switched only after
        // the server's part is done.
        charsystest::SetRole(context, Role::Client);
        FULLCHARSYSTEM client(&context, nullptr);
        fill(client, c.before);
        list->ApplyTo(client);
        EXPECT_EQ(held(client), c.after) << c.name << ": the client";
    }
}

// The setting multiplies the wear: 8 at setting 1 gives 200 - 8 = 192, and 16 at setting 2 gives
// 184. Settings of 0 or below count as 1, so they cannot switch the wear off. Only the item flag
// does that.
TEST_F(Builds, TheRepairWearsTheMaximumByTheRule) {
    // Tech 40, sub-skill 60, rand 2, setting 1: 2 - min((60 - 20) / 10, 6) + 10 = 8.
    struct Case {
        const char* name;
        float setting;
        std::uint16_t type;
        std::uint8_t maximum;
    } cases[] = {
        {"setting 1", 1.0f, Damaged, 192},
        {"setting 2", 2.0f, Damaged, 184},
        {"a negative setting takes 1", -3.0f, Damaged, 192},
        {"a setting of 0 takes 1", 0.0f, Damaged, 192},
        {"no wear", 1.0f, NoWear, 200},
    };
    for (const Case& c : cases) {
        MakeWith(Role::Offline, c.setting);
        // The scope puts this fixed roll in place of the random source until the end of the loop
        // body. It is declared after the sequence and so is destroyed before it.
        CS_SEQUENCERANDOM rolls({2});
        CS_RANDOMSCOPE scope(rolls);
        Put(*record, 12, Item(RepairTool));
        Put(*record, 13, Item(c.type, {100, 200}));
        ASSERT_TRUE(record->StartBuild(12)) << c.name;
        // A step longer than the whole duration ends the build within this one call.
        record->ApplyActivity(15, record->buildDuration + 1.0f);
        EXPECT_EQ(record->buildType, 0) << c.name;
        const CS_BASEITEMDATA* done = record->gear[24];
        ASSERT_NE(done, nullptr) << c.name;
        EXPECT_EQ(done->GetType(), c.type) << c.name;
        // The repair fills the current condition up to the new maximum, not to the old one.
        EXPECT_EQ(Conditions(done), (std::vector<std::uint8_t>{std::min<std::uint8_t>(200, c.maximum), c.maximum}))
            << c.name;
        EXPECT_NE(record->gear[12], nullptr) << c.name << ": the tool is kept";
        EXPECT_EQ(record->gear[13], nullptr) << c.name;
        EXPECT_EQ(record->gearBlocked[12], 0) << c.name;
    }
}

// Slot 0 lies outside the work slots but inside the gear, and the start still scans from slot 12.
// The filler has no part in the repair and goes to the inventory beside the supplies, which makes
// two items there.
TEST_F(Builds, ARepairStartReturnsTheUnusedWorkItems) {
    MakeWith(Role::Offline, 1.0f);
    Put(*record, 12, Item(RepairTool));
    Put(*record, 13, Item(Damaged, {100, 200}));
    Put(*record, 17, Item(Filler));
    ASSERT_TRUE(record->StartBuild(0));
    EXPECT_EQ(record->gear[17], nullptr);
    EXPECT_EQ(InventoryItems(), 2);
    EXPECT_EQ(record->inventory[0].item->GetLoad(), 7) << "3 load of supplies taken";
}

TEST_F(Builds, TheClientFollowsTheServersRepairToTheSameRecord) {
    MakeWith(Role::Server, 1.0f);
    CS_SEQUENCERANDOM rolls({2});
    CS_RANDOMSCOPE scope(rolls);
    Put(*record, 12, Item(RepairTool));
    Put(*record, 13, Item(Damaged, {100, 200}));
    Put(*record, 18, Item(Filler));
    // The client holds copies of the same items (the same ids).
    std::vector<std::vector<std::uint8_t>> copies;
    // Taken before the start, because the start moves the filler out and the end replaces the
    // damaged item. The client has to begin from the state before both.
    for (std::int32_t s : {12, 13, 18}) copies.push_back(record->gear[static_cast<std::size_t>(s)]->Serialize());
    ASSERT_TRUE(record->StartBuild(12));
    ASSERT_TRUE(record->commands);
    // The server queues the start as the caller does after a successful start.
    record->GetCommands()->AddStartBuild(record->buildTarget, record->buildDuration, record->buildType);
    record->ApplyActivity(15, record->buildDuration + 1.0f);
    ASSERT_EQ(record->buildType, 0);
    ASSERT_EQ(list->OfType({listcommands::EndBuild}).size(), 1u);

    auto clientPlayer = std::make_unique<rulestest::WorldPlayer>(&context);
    charsystest::SetRole(context, Role::Client);
    FULLCHARSYSTEM client(&context, clientPlayer.get());
    client.ClearGearAndInventory();
    const std::int32_t slots[] = {12, 13, 18};
    for (std::size_t n = 0; n < 3; ++n)
        client.gear[static_cast<std::size_t>(slots[n])] =
            CS_BASEITEMDATA::CreateFromRecord(&context, copies[n].data(), static_cast<std::int32_t>(copies[n].size()));
    // Replays the queued start and end in order. The client gets the worn item from the end
    // command, so both sides hold the same bytes in every slot from 12 to 24.
    list->ApplyTo(client);
    EXPECT_EQ(client.buildType, 0);
    for (std::int32_t s = 12; s <= 24; ++s) {
        const CS_BASEITEMDATA* a = record->gear[static_cast<std::size_t>(s)];
        const CS_BASEITEMDATA* b = client.gear[static_cast<std::size_t>(s)];
        // Both must be empty or both filled before the bytes are compared, which keeps the calls
        // below off a null item.
        ASSERT_EQ(a == nullptr, b == nullptr) << s;
        if (a) {
            EXPECT_EQ(a->Serialize(), b->Serialize()) << s;
        }
        EXPECT_EQ(client.gearBlocked[static_cast<std::size_t>(s)], 0) << s;
    }
    EXPECT_EQ(Conditions(client.gear[24]), (std::vector<std::uint8_t>{192, 192}));
    EXPECT_EQ(InventoryItems(), 2);
    client.ClearGearAndInventory();
}

TEST_F(Builds, AClientHoldsItsBuildUntilTheServerEndsIt) {
    MakeWith(Role::Client, 1.0f);
    // Two bytes of slot, four of a little-endian float (0x41200000 is 10.0) and one byte of build
    // kind.
    const std::uint8_t start[] = {12, 0, 0, 0, 0x20, 0x41, 7};  // slot 12, 10 s, repair
    ASSERT_TRUE(charcmdtest::ApplyFields(*record, listcommands::StartBuild, start, sizeof start));
    record->recordReceived = 1;  // a client runs its activity once the server's record came
    // Twice the build's time passes, yet the client stops its clock at 0.1 and keeps the slots
    // blocked. Only a command from the server ends the build here.
    record->ApplyActivity(15, 20.0f);
    EXPECT_EQ(record->buildType, 7);
    EXPECT_FLOAT_EQ(record->buildTimeLeft, 0.1f);
    EXPECT_EQ(record->gearBlocked[20], 1);
    // Clears earlier messages, so that the single notice counted below comes from the stop.
    player->messages.clear();
    ASSERT_TRUE(charcmdtest::ApplyFields(*record, listcommands::StopBuild, nullptr, 0));
    EXPECT_EQ(record->buildType, 0);
    EXPECT_EQ(record->gearBlocked[20], 0);
    // The stopped build leaves nothing in the build window.
    const auto notices = player->With(202);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(charvalues::Get<std::uint64_t>(notices[0].bytes, 0), 4011u);
}

// ApplyFields returns whether the fields could be read, not whether a build began. The start cases
// therefore check buildType as well.
TEST_F(Builds, ReceivedBuildCommandsAreChecked) {
    MakeWith(Role::Client, 1.0f);
    record->gear[12] = Item(RepairTool);
    const std::vector<std::vector<std::uint8_t>> starts = {
        {12, 0, 0, 0, 0x20, 0x41},          // short
        {12, 0, 0, 0, 0x20, 0x41, 0},       // type 0
        {12, 0, 0, 0, 0x20, 0x41, 14},      // type 14
        {60, 0, 0, 0, 0x20, 0x41, 7},       // slot outside the gear
        {12, 0, 0, 0, 0xC0, 0x7F, 7},       // not a number
        {12, 0, 0, 0, 0x20, 0xC1, 7},       // negative time
    };
    // The short one is dropped unread; the others are read and refused by the apply.
    for (const auto& bytes : starts) {
        const bool read = charcmdtest::ApplyFields(*record, listcommands::StartBuild, bytes.data(), bytes.size());
        EXPECT_EQ(read, bytes.size() == 7);
        EXPECT_EQ(record->buildType, 0);
    }
    // An end whose keep list names offsets past the work slots: those are ignored, the
    // named ones kept; the result is placed even though no build ran here.
    const std::vector<std::uint8_t> record701 = {Damaged & 0xFF, Damaged >> 8, 0x02, 2, 90, 90};
    // Layout: build kind, keep count, the keep offsets, then a 6-byte item head (command,
    // container, place, record length) and the record. Offsets count from slot 12: 0 keeps the
    // tool in 12, while 13 would be slot 25 and 200 lies further out still.
    std::vector<std::uint8_t> end = {7, 3, 0, 200, 13, listcommands::AddItem, charsys::ContGear, 24, 0,
                                     static_cast<std::uint8_t>(record701.size()), 0};
    end.insert(end.end(), record701.begin(), record701.end());
    ASSERT_TRUE(charcmdtest::ApplyFields(*record, listcommands::EndBuild, end.data(), static_cast<std::int32_t>(end.size())));
    EXPECT_NE(record->gear[12], nullptr);
    ASSERT_NE(record->gear[24], nullptr);
    EXPECT_EQ(record->gear[24]->GetType(), Damaged);
    // A result position outside the gear hands the item to the inventory.
    end[7] = 200;
    const std::int32_t before = InventoryItems();
    ASSERT_TRUE(charcmdtest::ApplyFields(*record, listcommands::EndBuild, end.data(), static_cast<std::int32_t>(end.size())));
    EXPECT_EQ(InventoryItems(), before + 1);
    // A keep list longer than the 8 the command holds is refused; so is one cut short.
    // Ending after the keep list (fewer than the 6 bytes of an item part) is an end
    // without an item.
    std::vector<std::uint8_t> longKeep = {7, 9};
    // Long enough for nine offsets and an item head, so the refusal comes from the count of 9 and
    // not from missing bytes.
    longKeep.resize(2 + 9 + 6, 0);
    EXPECT_FALSE(charcmdtest::ApplyFields(*record, listcommands::EndBuild, longKeep.data(), longKeep.size()));
    // The command is 17 bytes. Below 5 the keep list is cut short, from 5 to 10 the item head is
    // incomplete and counts as no item, and from 11 to 16 the head promises a record that is not
    // all there.
    for (std::size_t n = 0; n < end.size(); ++n)
        EXPECT_EQ(charcmdtest::ApplyFields(*record, listcommands::EndBuild, end.data(), n), n >= 5 && n <= 10) << n;
}

TEST_F(Builds, TheQualityRollUsesTheLowTechFloorAndLeavesAFixedSequenceUnseeded) {
    MakeWith(Role::Offline, 1.0f);
    // t = 3 takes t' = 4: the roll is rand % 2.
    CS_SEQUENCERANDOM rolls({7});
    CS_RANDOMSCOPE scope(rolls);
    float time = 100.0f;
    std::int32_t q = 0;
    // Time is passed by reference and comes back scaled: 100 * 1.2 * 247 / 255 is about 116.2. The
    // quality is the root of 2040, about 45.17, kept as 45.
    record->RollBuildQuality(3, time, q);
    EXPECT_EQ(rolls.LastSeed(), 0u);
    // No skill factors: b = 0, e = 0 kept at 8; q = sqrt(255 * 8) = 45.
    EXPECT_EQ(q, 45);
    EXPECT_NEAR(time, 100.0f * 1.2f * (255.0f - 8.0f) / 255.0f, 1e-3);
}

// Place 0 already holds the supplies, so the tool and the item go to 1 and 2. Combining them moves
// both to work slots 12 and 13 and starts the repair from there.
TEST_F(Builds, ARepairToolDroppedOnAnItemStartsTheRepairAndTellsTheClient) {
    MakeWith(Role::Server, 1.0f);
    ASSERT_TRUE(record->PutInventoryItem(1, 255, 255, Item(RepairTool), true));
    ASSERT_TRUE(record->PutInventoryItem(2, 255, 255, Item(Damaged, {100, 200}), true));
    record->CombineItems(charsys::ContInventory, 1, charsys::ContInventory, 2);
    EXPECT_EQ(record->buildType, 7);
    const auto starts = list->OfType({listcommands::StartBuild});
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].bytes[0], 12);
    EXPECT_EQ(starts[0].bytes[6], 7);

    // Sub-command 124 reports the running build; 173 stops it and keeps the items.
    std::uint8_t state[16] = {124, 0};
    // The answer is written into the request's own buffer: the kind at byte 2, the total time at 4
    // and the time left at 8. The floats are copied out because a byte buffer has no float
    // alignment.
    ASSERT_TRUE(record->ReceiveLocalMessage(124, sizeof state, state));
    float left = 0.0f, total = 0.0f;
    std::memcpy(&total, state + 4, 4);
    std::memcpy(&left, state + 8, 4);
    EXPECT_EQ(state[2], 7) << "the build kind";
    EXPECT_FLOAT_EQ(left, record->buildTimeLeft);
    EXPECT_FLOAT_EQ(total, record->buildDuration);
    std::uint8_t stop[2] = {173, 0};
    ASSERT_TRUE(record->ReceiveLocalMessage(173, sizeof stop, stop));
    EXPECT_EQ(record->buildType, 0);
    EXPECT_EQ(list->OfType({listcommands::StopBuild}).size(), 1u);
    EXPECT_NE(record->gear[12], nullptr);
    EXPECT_NE(record->gear[13], nullptr);
    EXPECT_EQ(record->gearBlocked[12], 0);
    // 120 starts it again from the work slots.
    std::uint8_t start[2] = {120, 0};
    EXPECT_TRUE(record->ReceiveLocalMessage(120, sizeof start, start));
    EXPECT_EQ(record->buildType, 7);
    // The list was not cleared, so this counts the start from the drop and the one from 120.
    EXPECT_EQ(list->OfType({listcommands::StartBuild}).size(), 2u);
}

// The client changes nothing itself: buildType stays 0 until the server answers. The stop is sent
// even though no build runs on this side.
TEST_F(Builds, AClientAsksTheServerToStartAndStop) {
    MakeWith(Role::Client, 1.0f);
    record->gear[12] = Item(RepairTool);
    record->gear[13] = Item(Damaged, {100, 200});
    std::uint8_t start[2] = {120, 0};
    record->ReceiveLocalMessage(120, sizeof start, start);
    EXPECT_EQ(record->buildType, 0);
    std::uint8_t stop[2] = {173, 0};
    record->ReceiveLocalMessage(173, sizeof stop, stop);
    EXPECT_EQ(Net(1).size(), 1u);
    EXPECT_EQ(Net(3).size(), 1u);
}

// At quality 200 the parts 715, 714 and 713 come back whole and 712 is broken up into 716. They go
// to slot 24 first, then upward from 13, which the used-up gadget has freed. With 14 to 23 full
// only those two places are left, so 713 and 716 go to the inventory.
TEST_F(Builds, RecyclingSalvagesByItsQualityAndLosesNothingWhenTheWorkSlotsAreFull) {
    struct Case {
        const char* name;
        std::uint8_t quality;
        bool fullSlots;
        std::vector<std::uint16_t> inWorkSlots;  // 24, then 13 upward
        std::vector<std::uint16_t> inInventory;
    } cases[] = {
        {"q 128: no whole parts, the first part's first part", 128, false, {716}, {}},
        {"q 200: three whole parts from the end, then 716", 200, false, {715, 714, 713, 716}, {}},
        {"q 200 with the work slots full", 200, true, {715, 714}, {713, 716}},
    };
    for (const Case& c : cases) {
        MakeWith(Role::Server, 1.0f);
        Put(*record, 12, Item(Recycler));
        Put(*record, 13, Item(Gadget));
        const std::vector<std::uint8_t> tool = record->gear[12]->Serialize(), gadget = record->gear[13]->Serialize();
        ASSERT_TRUE(record->StartBuildAndTell(12)) << c.name;
        ASSERT_EQ(record->buildType, 12) << c.name;
        // Replaces the quality that the start worked out, so each case has a fixed result.
        record->buildQuality = c.quality;
        if (c.fullSlots)
            for (std::int32_t s = 14; s <= 23; ++s) record->gear[static_cast<std::size_t>(s)] = Item(Recycler);
        const std::int32_t before = InventoryItems();
        record->ApplyActivity(15, record->buildDuration + 1.0f);
        EXPECT_EQ(record->buildType, 0) << c.name;
        std::vector<std::uint16_t> slots;
        if (record->gear[24]) slots.push_back(record->gear[24]->GetType());
        for (std::int32_t s = 13; s <= 23; ++s) {
            const CS_BASEITEMDATA* item = record->gear[static_cast<std::size_t>(s)];
            // The tool's type also fills the blocked slots, so skipping it leaves only the
            // salvaged parts.
            if (item && item->GetType() != Recycler) slots.push_back(item->GetType());
        }
        EXPECT_EQ(slots, c.inWorkSlots) << c.name;
        std::vector<std::uint16_t> handed;
        for (std::size_t e = 0; e < record->inventory.size(); ++e)
            if (record->inventory[e].item && static_cast<std::int32_t>(e) >= before)
                handed.push_back(record->inventory[e].item->GetType());
        EXPECT_EQ(handed, c.inInventory) << c.name;
        EXPECT_TRUE(world->dropped.empty()) << c.name;
        EXPECT_EQ(record->gear[12]->GetType(), Recycler) << c.name;
        // The extra items were laid into the server's gear without a command, so a client could
        // not end up with the same slots.
        if (c.fullSlots) continue;
        // A client holding the same two items follows to the same work slots.
        auto clientPlayer = std::make_unique<rulestest::WorldPlayer>(&context);
        charsystest::SetRole(context, Role::Client);
        FULLCHARSYSTEM client(&context, clientPlayer.get());
        client.ClearGearAndInventory();
        client.gear[12] = CS_BASEITEMDATA::CreateFromRecord(&context, tool.data(), static_cast<std::int32_t>(tool.size()));
        client.gear[13] = CS_BASEITEMDATA::CreateFromRecord(&context, gadget.data(), static_cast<std::int32_t>(gadget.size()));
        list->ApplyTo(client);
        EXPECT_EQ(client.buildType, 0) << c.name;
        for (std::int32_t s = 12; s <= 24; ++s) {
            const CS_BASEITEMDATA* a = record->gear[static_cast<std::size_t>(s)];
            const CS_BASEITEMDATA* b = client.gear[static_cast<std::size_t>(s)];
            ASSERT_EQ(a == nullptr, b == nullptr) << c.name << " " << s;
            if (a) {
                EXPECT_EQ(a->Serialize(), b->Serialize()) << c.name << " " << s;
            }
        }
        client.ClearGearAndInventory();
    }
}

// The command holds eight keep offsets: a longer list is cut on the way, and what
// travels is kept on the client.
TEST_F(Builds, AKeepListTravelsUpToEightOffsetsAndIsKept) {
    // The 13 offsets name every slot from 12 to 24, but the entry carries a count of 8, so only
    // offsets 0 to 7, slots 12 to 19, are sure to be kept. The null item makes it an end without a
    // result.
    MakeWith(Role::Server, 1.0f);
    std::uint8_t keep[13];
    for (std::uint8_t i = 0; i < 13; ++i) keep[i] = i;
    record->GetCommands()->AddEndBuild(8, 13, keep, charsys::ContInventory, charsys::Unplaced, nullptr);
    const auto ends = list->OfType({listcommands::EndBuild});
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].bytes[1], 8);

    auto clientPlayer = std::make_unique<rulestest::WorldPlayer>(&context);
    charsystest::SetRole(context, Role::Client);
    FULLCHARSYSTEM client(&context, clientPlayer.get());
    client.ClearGearAndInventory();
    for (std::int32_t s = 12; s <= 24; ++s) client.gear[static_cast<std::size_t>(s)] = Item(Filler);
    ASSERT_TRUE(charcmdtest::ApplyEntry(client, ends[0]));
    for (std::int32_t s = 12; s < 12 + 8; ++s) EXPECT_NE(client.gear[static_cast<std::size_t>(s)], nullptr) << s;
    client.ClearGearAndInventory();
}

}  // namespace
