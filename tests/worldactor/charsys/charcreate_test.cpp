/*
 * Checks how CreateCharFromTable turns a profession's definition rows into money, skills,
 * sub-skills and start items. Each test passes its rows to Install, which writes small CSV tables
 * into a temporary folder, loads them as the shared definition database and only then builds the
 * record, so the record must not be touched earlier. The role flags in the context decide whether
 * the added items are also queued as commands.
 */
#include "worldactor/charsys/charcreate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "host/hostcontext.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/charcommands.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/xpforlevel.h"

namespace {

using testfiles::DefinitionRows;

// Skills 1-3, sub-skills 1-5, profession 7 with the rows a test gives, and two items:
// 103 a stackable clip (load 30) and 104 a plain item.
class CreateFromTable : public ::testing::Test {
protected:
    // The tests run as a client unless they change the flags, and a client queues no commands.
    CreateFromTable() { context.isClient = 1; }
    void Install(const std::vector<testfiles::DefinitionRow>& mainRows,
                 const std::vector<testfiles::DefinitionRow>& subRows,
                 const std::vector<testfiles::DefinitionRow>& itemRows) {
        Def::DestroyDatabase();
        const auto folder = folder_.path() / "definitions";
        // Written first, because the calls below then replace the tables that need rows.
        testfiles::WriteHeaderOnlyDefinitions(folder);
        // Groups the sub-skills: 1 and 2 belong to skill 1, 3 and 4 to skill 2, and 5 to skill 3.
        // The quotes inside the values keep a list with a comma in one CSV field.
        testfiles::WriteFile(folder / "Skills.csv",
                             DefinitionRows("Skills.csv", {{{"EntryId", "1"}, {"SubSkillIds", "\"{1, 2}\""}},
                                                           {{"EntryId", "2"}, {"SubSkillIds", "\"{3, 4}\""}},
                                                           {{"EntryId", "3"}, {"SubSkillIds", "\"{5}\""}}}));
        std::vector<testfiles::DefinitionRow> subs;
        for (int i = 1; i <= 5; ++i) subs.push_back({{"EntryId", std::to_string(i)}});
        testfiles::WriteFile(folder / "SubSkills.csv", DefinitionRows("SubSkills.csv", subs));
        testfiles::WriteFile(folder / "Professions.csv",
                             DefinitionRows("Professions.csv", {{{"EntryId", "7"}, {"StartMoney", "1234"}}}));
        // Puts profession 7 into each row, so the tests name only the columns they care about. The
        // rows are taken by value, which leaves the caller's lists unchanged.
        auto withEntry = [](std::vector<testfiles::DefinitionRow> rows) {
            for (auto& row : rows) row["EntryId"] = "7";
            return rows;
        };
        testfiles::WriteFile(folder / "ProfessionMainSkillStats.csv",
                             DefinitionRows("ProfessionMainSkillStats.csv", withEntry(mainRows)));
        testfiles::WriteFile(folder / "ProfessionSubSkillStats.csv",
                             DefinitionRows("ProfessionSubSkillStats.csv", withEntry(subRows)));
        testfiles::WriteFile(folder / "ProfessionStartItems.csv",
                             DefinitionRows("ProfessionStartItems.csv", withEntry(itemRows)));
        testfiles::WriteFile(folder / "Items.csv",
                             DefinitionRows("Items.csv", {{{"EntryId", "103"}, {"Type", "2"}, {"Stackable", "1"},
                                                           {"Value2", "30"}, {"Weight", "1"}},
                                                          {{"EntryId", "104"}, {"Weight", "2"}}}));
        ASSERT_TRUE(SetBaseFolder(folder_.path().string()));
        ASSERT_NO_THROW(Def::CreateDatabase());
        // The skill tables are set up after the database has been created, and the record is built
        // last, when both are in place.
        InitSkillTables(nullptr);
        ASSERT_NE(FindProfessionDef(7), nullptr);
        // Three skills give a count of 4, because index 0 is counted as well. The tests use this
        // for their first id past the end.
        ASSERT_EQ(GetSkillCount(), 4);
        record = std::make_unique<FULLCHARSYSTEM>(&context, nullptr);
    }
    // The record goes before the database, so the definitions still exist while it is being
    // destroyed.
    void TearDown() override {
        record.reset();
        Def::DestroyDatabase();
    }

    testfiles::TempFolder folder_;
    testfiles::SavedFolders saved;
    // Declared before the record, which keeps its address: members are destroyed in reverse order,
    // so the context outlives the record.
    HOSTCONTEXT context{};
    std::unique_ptr<FULLCHARSYSTEM> record;
};

TEST(CreationRules, DefinitionValuesAreBytesAndGrowthGivesTheGainFactor) {
    struct Case {
        std::int32_t value, clamped;
    };
    // 255 passes unchanged and 256 is the first value cut, so the result fits a byte on both
    // sides.
    for (Case c : {Case{-5, 0}, Case{0, 0}, Case{255, 255}, Case{256, 255}, Case{300, 255}, Case{77, 77}})
        EXPECT_EQ(ClampDefinitionByte(c.value), c.clamped) << c.value;
    struct Growth {
        std::int32_t grow;
        float factor;
    };
    // A positive growth gives 8 divided by it, so 4 gives 2. Zero and negative values cannot be
    // used as a divisor and give a fixed 16.
    for (Growth g : {Growth{0, 16.0f}, Growth{-3, 16.0f}, Growth{1, 8.0f}, Growth{4, 2.0f}, Growth{255, 8.0f / 255.0f}})
        EXPECT_FLOAT_EQ(GainFactorForGrowth(g.grow), g.factor) << g.grow;
}

TEST_F(CreateFromTable, MainSkillRowsSetLevelCapGrowthAndThresholds) {
    // The rows cover both ends of the clamp: 300 and 400 become 255, and a Max of -4 becomes 0.
    Install({{{"Id", "1"}, {"DefaultValue", "300"}, {"Max", "400"}, {"Grow", "0"}},
             {{"Id", "2"}, {"DefaultValue", "10"}, {"Max", "-4"}, {"Grow", "4"}},
             {{"Id", "0"}, {"DefaultValue", "50"}},    // no rules for skill 0
             {{"Id", "4"}, {"DefaultValue", "50"}}},   // past the skill count
            {}, {});
    EXPECT_EQ(record->CreateCharFromTable(7, 0), 1234);
    EXPECT_EQ(record->money, 1234);
    const CS_SKILL& clamped = record->skills[1];
    EXPECT_EQ(clamped.level, 255);
    EXPECT_EQ(clamped.levelCap, 255);
    EXPECT_EQ(clamped.growth, 0);
    EXPECT_FLOAT_EQ(clamped.gainFactor, 16.0f);
    EXPECT_EQ(clamped.xp, 1999999999u) << "XpForLevel(255) held at the stored limit";
    // Level 255 is the highest a byte holds, so the next threshold is the largest 32-bit value,
    // above the stored limit of 1999999999.
    EXPECT_EQ(clamped.nextLevelXp, std::numeric_limits<std::int32_t>::max());
    const CS_SKILL& two = record->skills[2];
    // The cap of 0 does not pull the starting level down: level 10 stays although it lies above
    // the cap.
    EXPECT_EQ(two.level, 10);
    EXPECT_EQ(two.levelCap, 0);
    EXPECT_FLOAT_EQ(two.gainFactor, 2.0f);
    EXPECT_EQ(two.xp, 9551u);
    EXPECT_EQ(two.nextLevelXp, static_cast<std::int32_t>(XpForLevel(11)));
    // The span is a tenth of the distance from the current 9551 points to the threshold of level
    // 11.
    EXPECT_NEAR(two.xpSpan, (XpForLevel(11) - 9551.0f) * 0.1f, 0.01f);
    EXPECT_EQ(record->skills[0].level, 1) << "skill 0 untouched";
    EXPECT_EQ(record->skills[3].level, 1);
}

// Ids above 1000 name a skill and set its level; smaller ones name a sub-skill and set its points.
// The two treat large values differently: a skill level keeps the low byte, so 261 - 256 = 5,
// while sub-skill points are clamped, so 999 becomes 255.
TEST_F(CreateFromTable, SubSkillRowsSetPointsOrASkillsLevel) {
    Install({}, {{{"Id", "1002"}, {"DefaultValue", "261"}},   // skill 2, the low byte: 5
                 {{"Id", "3"}, {"DefaultValue", "60"}},
                 {{"Id", "4"}, {"DefaultValue", "999"}},     // clamped to 255
                 {{"Id", "1004"}, {"DefaultValue", "9"}},    // past skill count + 999: no skill, no sub-skill
                 {{"Id", "9"}, {"DefaultValue", "9"}}},      // past the sub-skill count
            {});
    record->CreateCharFromTable(7, 0);
    EXPECT_EQ(record->skills[2].level, 5);
    EXPECT_EQ(record->subSkills[3].points, 60u);
    EXPECT_FLOAT_EQ(record->subSkills[3].value, 60.0f);
    // The tier is worked out from the points during creation: 60 points give tier 2 and 255 give
    // tier 5.
    EXPECT_EQ(record->subSkills[3].tier, 2);
    EXPECT_EQ(record->subSkills[4].points, 255u);
    EXPECT_EQ(record->subSkills[4].tier, 5);
    // 1004 would be skill 4, one past the last, so its 9 must not end up in skill 3.
    EXPECT_EQ(record->skills[3].level, 1);
}

TEST_F(CreateFromTable, AMissingProfessionChangesNothing) {
    Install({{{"Id", "1"}, {"DefaultValue", "9"}}}, {}, {});
    // 77 differs from the start money of 1234, so the answer below can only be the money the
    // record already had.
    record->money = 77;
    EXPECT_EQ(record->CreateCharFromTable(8, 3), 77);
    EXPECT_EQ(record->money, 77);
    EXPECT_EQ(record->skills[1].level, 1);
    EXPECT_TRUE(record->inventory.empty());
}

TEST_F(CreateFromTable, StartItemsArriveThroughTheAddMessageWithTheirStackCounts) {
    Install({}, {},
            {{{"ItemId", "103"}, {"ItemCount", "12"}, {"ItemQuality", "90"}},
             {{"ItemId", "104"}, {"ItemCount", "1"}},
             {{"ItemId", "555"}, {"ItemCount", "1"}},   // no definition: skipped
             {{"ItemId", "0"}, {"ItemCount", "1"}}});
    record->CreateCharFromTable(7, 0);
    // Four rows give two entries: the unknown 555 and the id 0 leave no empty entry behind.
    ASSERT_EQ(record->inventory.size(), 2u);
    ASSERT_NE(record->inventory[0].item, nullptr);
    EXPECT_EQ(record->inventory[0].item->GetType(), 103);
    EXPECT_EQ(record->inventory[0].item->GetStackCount(), 12);
    EXPECT_EQ(record->inventory[0].item->GetLoad(), 30) << "the load property query 1 answers";
    EXPECT_EQ(record->inventory[0].column, 255) << "not placed";
    EXPECT_EQ(record->inventory[1].item->GetType(), 104);
    // The whole stack counts: 12 clips at 1 each and one item at 2 make 14.
    EXPECT_FLOAT_EQ(record->load, 12.0f * 1.0f + 2.0f);
    EXPECT_EQ(record->GetCommands()->Count(), 0u) << "a client queues nothing";
}

TEST_F(CreateFromTable, OnTheServerEveryStartItemIsQueued) {
    // The flags are changed before Install, so the record is built and filled in the server role.
    context.isClient = 0;
    context.isServer = 1;
    Install({}, {}, {{{"ItemId", "103"}, {"ItemCount", "3"}}, {{"ItemId", "104"}, {"ItemCount", "1"}}});
    record->CreateCharFromTable(7, 0);
    // The tap is attached after creation and still finds both adds, because they wait in the
    // record's own command list.
    charcmdtest::COMMANDTAP tap(*record);
    const auto& queued = tap.Taken();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].type, listcommands::AddItemAt) << "with the inventory index";
    EXPECT_EQ(queued[0].id, 1);
    EXPECT_EQ(queued[1].id, 2);
    // Makes sure that the command is long enough before its bytes are read by index.
    ASSERT_GE(queued[0].bytes.size(), 5u);
    EXPECT_EQ(queued[0].bytes[0], 3) << "the inventory";
    // 0xFF for column and row is the same 255 as in the inventory entry: the item has no place
    // yet.
    EXPECT_EQ(queued[0].bytes[1], 0xFF);
    EXPECT_EQ(queued[0].bytes[2], 0xFF);
    // container, position, n, the record, then the entry index: 0, then 1.
    EXPECT_EQ(queued[0].U16(queued[0].bytes.size() - 2), 0);
    EXPECT_EQ(queued[1].U16(queued[1].bytes.size() - 2), 1);
}

}  // namespace
