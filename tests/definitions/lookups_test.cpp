// The keyed lookups, the full-table lists, the skill tables and the item group lists
// of the definition layer: first over a small table set of their own, then over the
// installed sample definitions.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace {

using testfiles::DefinitionRows;

class DefinitionLookups : public ::testing::Test {
protected:
    void SetUp() override {
        // The folders are set before the files are written and before a test creates the database,
        // so that the database is read from this test's own folder.
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(logs.path().string()));
        // Gives the tables a test does not mention a file without rows. It has to come first,
        // since Write then replaces single files.
        testfiles::WriteHeaderOnlyDefinitions(logs / "definitions");
    }
    void TearDown() override { Def::DestroyDatabase(); }

    // A row names just the cells a test cares about. The file name goes to DefinitionRows as well,
    // because the remaining required columns depend on the table.
    void Write(const char* file, const std::vector<testfiles::DefinitionRow>& rows) {
        testfiles::WriteFile(logs / "definitions" / file, DefinitionRows(file, rows));
    }
    void Items(const std::vector<testfiles::DefinitionRow>& rows) { Write("Items.csv", rows); }

    testfiles::LogFolder logs;
    testfiles::SavedFolders saved;
};

// Each finder reads its own table: every table gets rows under ids the others lack.
TEST_F(DefinitionLookups, EachFinderAnswersFromItsOwnTable) {
    Write("Factions.csv", {{{"EntryId", "11"}, {"Name", "Eleven"}}});
    Write("ActionModifiers.csv", {{{"EntryId", "12"}, {"Base", "2.5"}}});
    Write("Apartments.csv", {{{"EntryId", "13"}, {"AppPlaceIds", "\"\""}}});
    Write("Armors.csv", {{{"EntryId", "14"}, {"Type", "3"}}});
    Write("CharActions.csv", {{{"EntryId", "15"}, {"Target", "4"}}});
    Write("Drugs.csv", {{{"EntryId", "16"}, {"Duration", "9"}}});
    Write("ItemModifiers.csv", {{{"EntryId", "17"}, {"NamePrefix", "keen"}}});
    Write("ItemPlans.csv", {{{"EntryId", "18"}, {"TargetItemId", "5"}}});
    Write("Implants.csv", {{{"EntryId", "19"}, {"Duration", "7"}}});
    Write("WorldInfo.csv", {{{"EntryId", "20"}}});
    ASSERT_NO_THROW(Def::CreateDatabase());

    struct Case {
        const char* name;
        std::int32_t id;
        // A plain function pointer is enough, since the lambdas capture nothing. They reduce
        // finders with different return types to one yes or no.
        bool (*found)(std::int32_t);
    };
    const Case cases[] = {
        {"faction", 11, [](std::int32_t id) { return FindFactionDef(id) != nullptr; }},
        {"action modifier", 12, [](std::int32_t id) { return FindActionModifierDef(id) != nullptr; }},
        {"apartment", 13, [](std::int32_t id) { return FindApartmentDef(id) != nullptr; }},
        {"armour", 14, [](std::int32_t id) { return FindArmorDef(id) != nullptr; }},
        {"character action", 15, [](std::int32_t id) { return FindCharActionDef(id) != nullptr; }},
        {"drug", 16, [](std::int32_t id) { return FindDrugDef(id) != nullptr; }},
        {"item modifier", 17, [](std::int32_t id) { return FindItemModifierDef(id) != nullptr; }},
        {"item plan", 18, [](std::int32_t id) { return FindItemPlanDef(id) != nullptr; }},
        {"implant", 19, [](std::int32_t id) { return FindImplantDef(id) != nullptr; }},
        {"world", 20, [](std::int32_t id) { return FindWorldInfoDef(id) != nullptr; }},
    };
    for (const Case& c : cases) {
        // Each finder is asked for all ten ids and may find just its own. If the faction finder
        // read the drug table, it would fail twice: no row for 11, and a row for 16.
        for (std::int32_t id = 11; id <= 20; ++id) EXPECT_EQ(c.found(id), id == c.id) << c.name << " id " << id;
        EXPECT_FALSE(c.found(-c.id)) << c.name;
    }
    // The finders above only showed that a row exists. These values show that it is the row that
    // was written.
    EXPECT_EQ(FindFactionDef(11)->Name, "Eleven");
    EXPECT_EQ(FindItemModifierDef(17)->NamePrefix, "keen");
    EXPECT_FLOAT_EQ(FindImplantDef(19)->Duration, 7.0f);
    EXPECT_FLOAT_EQ(FindDrugDef(16)->Duration, 9.0f);

    Def::DestroyDatabase();
    for (const Case& c : cases) EXPECT_FALSE(c.found(c.id)) << c.name << " without a database";
}

TEST_F(DefinitionLookups, ListsHoldEveryRowInTableOrder) {
    // Written as 30, 4, 12 and expected as 4, 12, 30: a table is ordered by id, whatever the order
    // of its file. The numbers inside an ItemIds cell keep theirs, as 30, 4 below shows.
    Items({{{"EntryId", "30"}}, {{"EntryId", "4"}}, {{"EntryId", "12"}}});
    Write("SubSkills.csv", {{{"EntryId", "2"}}, {{"EntryId", "1"}}});
    Write("Recycle.csv", {{{"EntryId", "9"}, {"ItemIds", "\"{30, 4}\""}}});
    ASSERT_NO_THROW(Def::CreateDatabase());
    std::vector<std::int32_t> ids;
    for (const Def::Item* item : ListAllItemDefs()) ids.push_back(item->EntryId);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{4, 12, 30}));
    ids.clear();
    for (const Def::SubSkill* sub : ListAllSubSkillDefs()) ids.push_back(sub->EntryId);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2}));
    const auto recycle = ListAllRecycleDefs();
    ASSERT_EQ(recycle.size(), 1u);
    EXPECT_EQ(recycle[0]->ItemIds, (std::vector<std::int32_t>{30, 4}));
    EXPECT_EQ(recycle[0], Def::GetRecycle().Find(9)) << "pointers to the rows themselves";

    // The pointers in recycle belong to the database that ends here, so they must not be followed
    // below.
    Def::DestroyDatabase();
    EXPECT_TRUE(ListAllItemDefs().empty());
    EXPECT_TRUE(ListAllSubSkillDefs().empty());
    EXPECT_TRUE(ListAllRecycleDefs().empty());
}

TEST_F(DefinitionLookups, SkillTablesMapOnlyTheIdsACharacterHolds) {
    // Skill 2 claims two usable ids, 5 and 59, and three that must be ignored: 60 is past the last
    // one a character holds, and -3 and 0 are below the first. Skill 300 does not fit in a byte,
    // so its sub skill 7 stays at 0.
    Write("Skills.csv", {{{"EntryId", "2"}, {"SubSkillIds", "\"{5, 59, 60, -3, 0}\""}},
                         {{"EntryId", "7"}, {"SubSkillIds", "\"{6}\""}},
                         {{"EntryId", "300"}, {"SubSkillIds", "\"{7}\""}}});
    Write("SubSkills.csv", {{{"EntryId", "5"}}, {{"EntryId", "41"}}});
    ASSERT_NO_THROW(Def::CreateDatabase());
    // Needs the database, because the map is made from the installed skill rows.
    InitSkillTables(nullptr);
    // The counts are the highest id plus one, not the number of rows: 300 gives 301, and 41 gives
    // 42 below.
    EXPECT_EQ(GetSkillCount(), 301);
    EXPECT_EQ(GetSubSkillCount(), 42);
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {5, 2}, {59, 2}, {6, 7}, {7, 0} /* a skill id no byte holds */, {60, 0}, {0, 0}, {-3, 0}, {-1, 0}, {1000000, 0},
    };
    // Sub skills 59 and 6 have no row in SubSkills.csv and are still mapped, so the map follows
    // the lists of the skills. Ids outside its range answer 0.
    for (const auto& [sub, skill] : cases) EXPECT_EQ(GetSkillOfSubSkill(sub), skill) << sub;

    // Another database: the map is rebuilt from it, nothing of the old one stays.
    Write("Skills.csv", {});
    Write("SubSkills.csv", {});
    ASSERT_NO_THROW(Def::CreateDatabase());
    // The new database does not have to be destroyed into place first, but the skill tables are
    // built again by an explicit call.
    BuildSkillTables(nullptr);
    EXPECT_EQ(GetSkillCount(), 1) << "an empty table counts one";
    EXPECT_EQ(GetSubSkillCount(), 0);
    EXPECT_EQ(GetSkillOfSubSkill(5), 0);
}

TEST_F(DefinitionLookups, GroupListsByTraderAndLootGroup) {
    // Trader groups use their number as the key, and loot groups use 1024 plus theirs. Loot group
    // 1023 is the last that fits, at key 2047. Group 1024 is out of range in either column, so
    // item 41 is listed by trader alone and item 42 by loot alone.
    Items({{{"EntryId", "40"}, {"TraderGroupId", "3"}, {"LootGroupId", "1023"}},
           {{"EntryId", "41"}, {"TraderGroupId", "3"}, {"LootGroupId", "1024"}},
           {{"EntryId", "42"}, {"TraderGroupId", "1024"}, {"LootGroupId", "3"}},
           {{"EntryId", "70000"}, {"TraderGroupId", "3"}}});
    ASSERT_NO_THROW(Def::CreateDatabase());
    auto list = [](std::int32_t key) {
        // Starts at -1, a count no list can have, so a call that left it unset would be noticed.
        std::int32_t count = -1;
        const std::uint16_t* types = GetItemTypesByGroup(nullptr, key, &count);
        EXPECT_EQ(types == nullptr, count == 0) << key;
        return types ? std::vector<std::uint16_t>(types, types + count) : std::vector<std::uint16_t>{};
    };
    EXPECT_EQ(list(3), (std::vector<std::uint16_t>{40, 41})) << "a type beyond 16 bits joins no list";
    EXPECT_EQ(list(1027), (std::vector<std::uint16_t>{42}));
    EXPECT_EQ(list(2047), (std::vector<std::uint16_t>{40}));
    // Key 1024 means loot group 0 and must not return item 42, whose trader group is 1024. Key
    // 2048 is where loot group 1024 would land if it were not refused.
    for (std::int32_t key : {0, 1, 1024, 1025, 2048, 2048 + 1024, -1, -2047}) EXPECT_TRUE(list(key).empty()) << key;

    // The lists are the installed rows': a new database gives new lists.
    Items({{{"EntryId", "50"}, {"TraderGroupId", "3"}}});
    // No call rebuilds the lists here, unlike the skill tables: the next query must notice the new
    // rows by itself.
    ASSERT_NO_THROW(Def::CreateDatabase());
    EXPECT_EQ(list(3), (std::vector<std::uint16_t>{50}));
    Def::DestroyDatabase();
    EXPECT_TRUE(list(3).empty());
    // Called twice, and after the database is gone, to show that freeing an empty table is
    // allowed.
    FreeItemGroupTable();
    FreeItemGroupTable();
}

// The installed sample definitions the character system reads.
class InstalledDefinitionLookups : public testfiles::InstalledSampleSuite<> {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder((installation->path() / "install").string()));
        // A failed load ends SetUp here, so the skill tables are not built without a database.
        ASSERT_NO_THROW(Def::CreateDatabase());
        InitSkillTables(nullptr);
    }
    void TearDown() override { Def::DestroyDatabase(); }

    testfiles::SavedFolders saved;
};

TEST_F(InstalledDefinitionLookups, SkillOfSubSkill) {
    // The highest skill id is 5 and the highest sub skill id 45, each plus one.
    EXPECT_EQ(GetSkillCount(), 6);
    EXPECT_EQ(GetSubSkillCount(), 46);
    // Sub skill 25 lies within the counted range but belongs to no skill, so it answers 0 just
    // like the ids outside the range.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 0}, {1, 1}, {15, 2}, {24, 3}, {25, 0},
                                                           {35, 4}, {45, 5}, {60, 0}, {-1, 0}};
    for (const auto& [sub, skill] : cases) EXPECT_EQ(GetSkillOfSubSkill(sub), skill) << sub;
}

TEST_F(InstalledDefinitionLookups, TraderAndLootGroups) {
    std::int32_t count = 0;
    const std::uint16_t* types = GetItemTypesByGroup(nullptr, 3, &count);
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(std::vector<std::uint16_t>(types, types + count), (std::vector<std::uint16_t>{120, 121, 122}));
    types = GetItemTypesByGroup(nullptr, 5, &count);
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(std::vector<std::uint16_t>(types, types + count), (std::vector<std::uint16_t>{130, 131, 140, 150}));
    // The sum is the key of loot group 7. The plain key 7 further down asks for trader group 7,
    // which has no items.
    types = GetItemTypesByGroup(nullptr, 1024 + 7, &count);
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(std::vector<std::uint16_t>(types, types + count), (std::vector<std::uint16_t>{120, 122, 140, 141}));
    EXPECT_EQ(GetItemTypesByGroup(nullptr, 7, &count), nullptr);
    // The count still held 4 from the query before, so the call must write the 0 itself.
    EXPECT_EQ(count, 0);
}

TEST_F(InstalledDefinitionLookups, TheSampleRowsOfTheItemQueries) {
    ASSERT_NE(FindArmorDef(1), nullptr);
    EXPECT_EQ(static_cast<std::int32_t>(FindArmorDef(1)->Type), 2);
    ASSERT_NE(FindImplantDef(2), nullptr);
    EXPECT_FLOAT_EQ(FindImplantDef(2)->Duration, 60.0f);
    ASSERT_NE(FindItemModifierDef(2), nullptr);
    EXPECT_EQ(FindItemModifierDef(2)->NamePrefix, "silenced");
    ASSERT_NE(FindItemPlanDef(2301), nullptr);
    // The size shows that the child records were linked, since a plan loaded alone would have an
    // empty list.
    EXPECT_EQ(FindItemPlanDef(2301)->Items.size(), 2u);
    ASSERT_NE(FindItemDef(2300), nullptr);
    EXPECT_EQ(FindItemDef(2300)->Restrictions.size(), 2u);
    ASSERT_NE(FindFactionDef(5), nullptr);
    EXPECT_EQ(FindFactionDef(5)->Name, "Outcasts");
    ASSERT_NE(FindWeaponDef(3), nullptr);
    // Weapon 3 points to item 120, and that item's Value1 points back to weapon 3, so the two rows
    // must be changed together.
    EXPECT_EQ(FindWeaponDef(3)->ItemId, 120);
    EXPECT_EQ(FindItemDef(120)->Value1, 3) << "the laser pistol's item names its weapon";
    EXPECT_EQ(ListAllItemDefs().size(), Def::GetItems().Size());
}

}  // namespace
