// Weapon damage and requirements, condition colours and texts and item tiers over the
// installed sample definitions and texts.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/definitionfiles.h"
#include "tests/support/vfiles.h"
#include "tests/worldactor/charsys/itemqueryfixture.h"
#include "worldactor/charsys/itemlookups.h"

namespace itemlookups_test {

using ItemLookups = itemqueries::InstalledItems;

// One requirement. The defaulted comparison lets whole lists be compared, including the order of
// their entries.
struct Need {
    std::uint32_t target;
    std::uint16_t value;
    bool operator==(const Need&) const = default;
};

// Collects the requirements of a weapon as a list, and on request also the return value, which
// tells an empty answer from a filled one.
std::vector<Need> Requirements(std::int32_t weapon, bool* answered = nullptr) {
    BYTE count = 99;
    std::uint32_t targets[itemlookups::MaxRequirements] = {};
    std::uint16_t values[itemlookups::MaxRequirements] = {};
    const bool ok = GetWeaponRequirements(nullptr, weapon, &count, targets, values);
    if (answered) *answered = ok;
    EXPECT_LE(count, itemlookups::MaxRequirements);
    std::vector<Need> needs;
    // Bounded by the array size as well as by the count, so a count that is too large fails the
    // check above without reading past the arrays.
    for (BYTE i = 0; i < count && i < itemlookups::MaxRequirements; ++i) needs.push_back({targets[i], values[i]});
    return needs;
}

TEST_F(ItemLookups, WeaponRequirementsOfTheSampleWeapons) {
    bool answered = false;
    EXPECT_EQ(Requirements(3, &answered), (std::vector<Need>{{1001, 100}, {1, 115}, {12, 83}}))
        << "level 100, type 1: S(250) = 115, S(125) = 83";
    EXPECT_TRUE(answered);
    EXPECT_TRUE(Requirements(4, &answered).empty()) << "type 12 needs nothing";
    EXPECT_FALSE(answered);
    EXPECT_EQ(Requirements(1, &answered), (std::vector<Need>{{1001, 0}, {1, 0}, {12, 0}})) << "level 0, type 1";
    // The call also answers true for an id without a row, so the return value does not tell
    // whether the weapon exists.
    EXPECT_EQ(Requirements(999, &answered), (std::vector<Need>{{1001, 0}, {1, 0}})) << "missing: type 0 of level 0";
    EXPECT_TRUE(answered);
}

// The table by weapon type and the scaling curve, on weapons of a table of their own.
class WeaponTable : public ::testing::Test {
protected:
    // The order matters: the base folder must be set and the files in place before CreateDatabase
    // reads them. Weapons.csv is written after the header-only files because it replaces one of
    // them.
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(folder.path().string()));
        testfiles::WriteHeaderOnlyDefinitions(folder / "definitions");
        // Type 8 at level 80 gets id 8080, and type -1 at that level gets 99080. Levels stay below
        // 1000, so no two rows share an id.
        std::vector<testfiles::DefinitionRow> rows;
        // Weapon id = type x 1000 + level; type -1 at 99000 + level.
        for (int type : {0, 1, 2, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19, -1})
            for (int level : {0, 20, 40, 60, 80, 150})
                rows.push_back({{"EntryId", std::to_string((type < 0 ? 99 : type) * 1000 + level)},
                                {"Level", std::to_string(level)},
                                {"Type", std::to_string(type)}});
        testfiles::WriteFile(folder / "definitions" / "Weapons.csv", testfiles::DefinitionRows("Weapons.csv", rows));
        ASSERT_NO_THROW(Def::CreateDatabase());
    }
    // Runs before the members are destroyed, so the database goes while the temporary folder still
    // exists.
    void TearDown() override { Def::DestroyDatabase(); }

    testfiles::TempFolder folder;
    // Constructed before SetUp changes the folders. Declared after the temporary folder, it is
    // also destroyed before it.
    testfiles::SavedFolders saved;
};

TEST_F(WeaponTable, TargetsByTypeAndScaledValues) {
    // Level 80: 5L/2 = 200 -> 105; 5L/4 = 100 -> 75; psi int(80 x 7.5 x 0.5) = 300 -> 125.
    struct Case {
        int type;
        std::vector<Need> needs;
    };
    const Case cases[] = {
        {0, {{1001, 80}, {1, 105}}},
        {2, {{1002, 80}, {10, 105}}},
        {7, {{1001, 80}, {2, 105}, {12, 75}}},
        {8, {{1005, 80}, {40, 125}, {42, 75}, {2001, 1}}},
        {9, {{1005, 80}, {41, 125}, {42, 75}, {2001, 1}}},
        {10, {{1005, 80}, {42, 125}, {2001, 1}}},
        {11, {{1002, 80}, {17, 105}, {45, 75}}},
        {13, {}},
        {14, {{1004, 80}, {30, 105}, {2030, 1}}},
        {15, {{1004, 80}, {30, 105}, {12, 75}, {2030, 1}}},
        {16, {{1004, 80}, {12, 105}, {36, 75}}},
        {17, {{1004, 80}, {42, 105}, {36, 75}}},
        {18, {{1003, 80}, {27, 105}}},
        {19, {}},
    };
    for (const Case& c : cases) {
        bool answered = false;
        EXPECT_EQ(Requirements(c.type * 1000 + 80, &answered), c.needs) << "type " << c.type;
        // The return value follows the list: types 13 and 19 have rows in the file but need
        // nothing, and the call answers false.
        EXPECT_EQ(answered, !c.needs.empty()) << "type " << c.type;
    }
    // Starts as true, so the false below must come from the call.
    bool answered = true;
    EXPECT_TRUE(Requirements(99080, &answered).empty()) << "a negative type has no row of the table";
    EXPECT_FALSE(answered);
}

TEST_F(WeaponTable, TheScalingCurveAtItsBends) {
    // Second entry of type 0 is S(5L / 2): L 20 -> 50 (flat), 40 -> S(100) = 75,
    // 60 -> S(150) = 91, 150 -> S(375) = 140; the third of type 1 is S(5L / 4).
    const std::pair<int, std::uint16_t> second[] = {{0, 0}, {20, 50}, {40, 75}, {60, 91}, {150, 140}};
    for (const auto& [level, value] : second) {
        // For type 0 the id is 0 x 1000 + level, so the level itself is the weapon id.
        const auto needs = Requirements(level, nullptr);
        // Stops the test before an entry is read that a shorter list would not have.
        ASSERT_EQ(needs.size(), 2u) << level;
        EXPECT_EQ(needs[1].value, value) << level;
    }
    // 40 -> S(50) = 50, 60 -> S(75) = 62, 150 -> S(187) = 102.
    const std::pair<int, std::uint16_t> third[] = {{40, 50}, {60, 62}, {150, 102}};
    for (const auto& [level, value] : third) {
        // Type 1 weapons start at id 1000. The division is a whole-number one: 5 x 150 / 4 = 187.5
        // is looked up as 187.
        const auto needs = Requirements(1000 + level, nullptr);
        ASSERT_EQ(needs.size(), 3u) << level;
        EXPECT_EQ(needs[2].value, value) << level;
    }
}

TEST_F(ItemLookups, WeaponDamageScalesWithTheItemsGrade) {
    EXPECT_FLOAT_EQ(GetWeaponDamage(3), 1.5f) << "the laser pistol's item has no grade";
    EXPECT_FLOAT_EQ(GetWeaponDamage(4), 0.8f);
    EXPECT_FLOAT_EQ(GetWeaponDamage(999), 0.0f);
    EXPECT_EQ(GetItemDefTier(160), 2);
    EXPECT_EQ(GetItemDefTier(2301), 1);
    EXPECT_EQ(GetItemDefTier(120), 0);
    // A missing item has tier 0, just like item 120 which exists, so 0 does not tell the two
    // apart.
    EXPECT_EQ(GetItemDefTier(999), 0);
}

TEST_F(ItemLookups, ConditionColours) {
    using Rgba = std::array<float, 4>;
    const std::pair<std::int32_t, Rgba> cases[] = {
        {0, {96, 96, 96, 255}},      {24, {96, 96, 96, 255}},    {25, {144, 144, 144, 255}},
        {100, {255, 255, 255, 255}}, {175, {44, 251, 0, 255}},   {250, {250, 175, 60, 255}},
        {255, {250, 175, 60, 255}},  {1000, {250, 175, 60, 255}}, {-30, {96, 96, 96, 255}},
    };
    // Each colour covers 25 values: 24 / 25 = 0 gives the first, 25 / 25 = 1 the second, 175 / 25
    // = 7 the eighth. Values below 0 keep the first colour, and 255 and 1000 share the one of 250.
    for (const auto& [value, rgba] : cases) {
        Rgba color{};
        EXPECT_EQ(GetItemConditionColor(color.data(), value, 120, &context), color.data());
        EXPECT_EQ(color, rgba) << value;
    }
    Rgba color{};
    // Item 160 has tier 2, so its grade decides the colour; by value alone 10 would give the dark
    // grey of the first step, as the next call shows.
    GetItemConditionColor(color.data(), 10, 160, &context);
    EXPECT_EQ(color, (Rgba{240, 30, 40, 255})) << "a graded type";
    GetItemConditionColor(color.data(), 10, 160, nullptr);
    EXPECT_EQ(color, (Rgba{96, 96, 96, 255})) << "no grade check without a context";
    GetItemConditionColorF(color.data(), 100);
    EXPECT_EQ(color, (Rgba{105, 115, 250, 255})) << "twice the value: 200 / 25 = 8";
    // Twice 13 is 26, and 26 / 25 = 1 gives the second colour, where 13 undoubled would still give
    // the first.
    GetItemConditionColorF(color.data(), 13);
    EXPECT_EQ(color, (Rgba{144, 144, 144, 255}));
}

TEST_F(ItemLookups, ConditionTexts) {
    const std::pair<std::int32_t, WORD> cases[] = {{0, 1019}, {-5, 1019}, {1, 1020}, {25, 1020}, {26, 1021},
                                                   {128, 1025}, {254, 1029}, {255, 1030}};
    // Zero and below share text 1019. From 1 to 255 the expected indexes fit 1020 + value x 10 /
    // 255 cut to a whole number: 25 adds 0, 26 adds 1, 254 adds 9, and only 255 adds 10.
    for (const auto& [value, index] : cases)
        EXPECT_STREQ(GetItemConditionText(value, 120, &context), Text(index, 6)) << value;
    EXPECT_STREQ(GetItemConditionText(256, 160, &context), "Epic") << "3249 + grade 2";
    // Item 2301 has grade 1, so its text is 3249 + 1 = 3250.
    EXPECT_STREQ(GetItemConditionText(300, 2301, &context), "Rare");
    // Without a context there is no text at all, although 100 lies well inside the normal range.
    EXPECT_EQ(GetItemConditionText(100, 120, nullptr), nullptr);
}

}  // namespace itemlookups_test
