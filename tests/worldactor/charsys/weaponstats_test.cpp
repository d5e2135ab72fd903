// Weapon ratings: the damage rating's arithmetic under the default and the hostile
// settings a server may send, and the rating record of a character's weapon by type.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"
#include "tests/worldactor/charsys/charvaluesfixture.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/weaponstats.h"

namespace {

using testfiles::DefinitionRow;
using testfiles::DefinitionRows;

// Runs CalcWeaponRating over a definition set where GameplaySettings.csv is the only table that
// gets rows. SetUp writes header-only tables but creates no database, so a test calls Load before
// it rates anything.
class WeaponRating : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(logs.path().string()));
        testfiles::WriteHeaderOnlyDefinitions(logs / "definitions");
    }
    void TearDown() override { Def::DestroyDatabase(); }

    // Ids without a row here leave the rating on its defaults. The values are text so that a test
    // can write a number such as 1e-30, which std::to_string would turn into 0.000000.
    void Load(const std::vector<std::pair<int, std::string>>& settings = {}) {
        // A test may load several times, so the previous database goes first; the new rows count
        // only once CreateDatabase has read the rewritten file.
        Def::DestroyDatabase();
        std::vector<DefinitionRow> rows;
        for (const auto& [index, value] : settings)
            rows.push_back({{"EntryId", std::to_string(index)}, {"Value", value}});
        testfiles::WriteFile(logs / "definitions" / "GameplaySettings.csv",
                             DefinitionRows("GameplaySettings.csv", rows));
        ASSERT_NO_THROW(Def::CreateDatabase());
    }

    testfiles::LogFolder logs;
    testfiles::SavedFolders saved;
};

// What the damping loop gives when it runs every step.
double weaponstats_test_Damped(double rating, double step) {
    // The first unit of the rating counts in full and only the excess is damped, so a rating of 1
    // or less gives 1. With step 0.2 a rating of 1.5 gives 1 + 0.2/2 + 0.2/3 + 0.1/4 = 1.19167.
    double rest = rating - 1.0, damped = 1.0, n = 1.0;
    while (rest > 0.0) {
        n += 1.0;
        damped += std::min(step, rest) / n;
        // The last, partial step sets the rest to exactly 0, so no rounding residue can start
        // another round.
        rest = rest <= step ? 0.0 : rest - step;
    }
    return damped;
}

TEST(WeaponRatingRounding, TwoSignificantDigits) {
    // Halves go upwards, not away from zero: 1250 becomes 1300 but -1250 becomes -1200. 99.5
    // carries into a third digit and still comes out as 100.
    const std::pair<double, double> cases[] = {
        {1234.0, 1200.0}, {0.0456, 0.046}, {1250.0, 1300.0}, {99.5, 100.0},
        {7.0, 7.0},       {0.0, 0.0},      {-1234.0, -1200.0}, {-1250.0, -1200.0},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        EXPECT_NEAR(RoundToTwoDigits(value), expected, 1e-9);
    }
}

TEST_F(WeaponRating, DamageRatingWithTheDefaults) {
    Load();
    struct Case {
        const char* name;
        float s, u;
        std::int32_t level;
        float modifier, condition, quality;
        float expected;
    };
    // The undamped rating is (s / 5 + u) / (level x 2.6), so s 100 and u 19 make 39 / 26 = 1.5,
    // which damping brings to 1.19167. Quality applies after the floor: 0.25 x 0.9 is expected
    // below 0.25. The modifier only decides whether level 0 rates at all; 1.5 does not scale the 2
    // / 2.6.
    const Case cases[] = {
        {"no level, no modifier", 100, 100, 0, 0, 1, 1, 0.0f},
        {"no skill: the floor", 0, 0, 10, 0, 1, 0.5f, 0.25f * 0.9f},
        // 1234 -> 1200: 1200 / (1000 x 2.6), not 1234 / 2600.
        {"rounded to two digits", 0, 1234, 1000, 0, 1, 1, 1200.0f / 2600.0f},
        {"skill counts a fifth", 100, 19, 10, 0, 1, 1, 1.19167f},
        {"damped above 1", 0, 39, 10, 0, 1, 1, 1.19167f},
        {"level 0 with a modifier counts as 1", 0, 2, 0, 1.5f, 1, 1, 2.0f / 2.6f},
        {"poor quality takes a fifth off", 0, 13, 10, 0, 1, 0, 0.5f * 0.8f},
        {"the condition counts only with the switch", 0, 13, 10, 0, 0.1f, 1, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(CalcWeaponRating(c.s, c.u, c.level, c.modifier, c.condition, c.quality), c.expected, 1e-4f);
    }
}

TEST_F(WeaponRating, TheSwitchAppliesFactorAndCondition) {
    Load({{329, "1"}, {330, "2"}});
    // 13 / 26 = 0.5, times the factor 2 from setting 330 and the condition 0.25, gives 0.25.
    EXPECT_NEAR(CalcWeaponRating(0, 13, 10, 0, 0.25f, 1), 0.5f * 2 * 0.25f, 1e-5f);
    // A value of 0.5 in setting 329 leaves the switch off, so neither the factor nor the condition
    // is applied.
    Load({{329, "0.5"}, {330, "2"}});
    EXPECT_NEAR(CalcWeaponRating(0, 13, 10, 0, 0.25f, 1), 0.5f, 1e-5f);
}

// A step of 0 or less never ended the damping, a divisor of 0 made the rating
// infinite: both take the defaults, so the rating is the default one.
TEST_F(WeaponRating, HostileSettingsFallBackToTheDefaults) {
    const std::vector<std::pair<int, std::string>> cases[] = {
        {{328, "0"}}, {{328, "-0.2"}}, {{331, "0"}}, {{331, "-3"}}, {{328, "0"}, {331, "0"}},
    };
    for (const auto& settings : cases) {
        SCOPED_TRACE(settings.front().first);
        Load(settings);
        // The inputs rate 1.5 before damping, so both settings matter here: 331 as the divisor and
        // 328 as the step. An input rating below 1 would never reach the step.
        EXPECT_NEAR(CalcWeaponRating(0, 39, 10, 0, 1, 1), 1.19167f, 1e-4f);
    }
}

// A tiny step still ends, and the steps past the loop's bound add what the full loop would.
TEST_F(WeaponRating, ATinyStepEndsWithTheFullLoopsValue) {
    Load({{328, "0.0001"}});
    // 39 / 2.6 = 15: 140,000 steps of 0.0001.
    const float rating = CalcWeaponRating(0, 39, 1, 0, 1, 1);
    // The step is widened from the float 0.0001f, not written as a double, so both sides add the
    // same step. The result is about 1.00114: a smaller step spreads the excess over larger
    // divisors and damps harder.
    EXPECT_NEAR(rating, weaponstats_test_Damped(15.0, static_cast<double>(0.0001f)), 1e-5);
    Load({{328, "1e-30"}});
    // Subtracting 1e-30 from 14 leaves a double unchanged, so the reference loop would never end
    // for this step. Only a finite result is asked for.
    EXPECT_TRUE(std::isfinite(CalcWeaponRating(0, 39, 1, 0, 1, 1)));
}

TEST_F(WeaponRating, OutOfRangeInputsStayFinite) {
    Load();
    EXPECT_TRUE(std::isfinite(CalcWeaponRating(1e30f, 1e30f, 1, 0, 1, 1)));
    // The exact comparison holds because quality 1 takes nothing off the floor.
    EXPECT_EQ(CalcWeaponRating(-1e30f, 0, 1, 0, 1, 1), 0.25f);
    EXPECT_EQ(CalcWeaponRating(50, 50, -10, 0, 1, 1), 0.25f);  // a negative level rates as the floor
}

// The rating record of a character with modifiers 101-105, 111-115 and the special
// factors 240-255, over weapons of the types asked.
class WeaponStats : public charvalues::Fixture {
protected:
    void Tables(const std::vector<std::pair<int, float>>& settings = {}) {
        std::vector<charvalues::Modifier> modifiers;
        // Modifiers 101 to 105 become the constants 0.1 to 0.5, which a weapon type rated without
        // an item returns as values 1 to 5.
        for (int i = 0; i < 5; ++i) modifiers.push_back({101 + i, 0.1f * static_cast<float>(i + 1), {}});
        // Sub-skill 11 against the weapon's level, the item's second condition value.
        modifiers.push_back({111, 0.0f, {{11, 1.0f}}});
        modifiers.push_back({112, 0.0f, {{2001, 1.0f}, {11, 1.0f}}});
        // The gaps are deliberate cases: 240 gives 0.8, 243 gives 0.86, 250 gives 1.0, 253 gives
        // 1.06 and 255 gives 1.1, while the ids between them have no row.
        for (int id : {240, 243, 250, 253, 255}) modifiers.push_back({id, static_cast<float>(id - 200) / 50.0f, {}});
        Modifiers(modifiers);
        // Value1 of an item names its row in Weapons.csv, so item 601 is rated by weapon 951 with
        // level 40 and type 1.
        Write("Items.csv", {
                               {{"EntryId", "600"}, {"Type", "1"}, {"Value1", "950"}, {"Value2", "7"}, {"Value3", "9"}},
                               {{"EntryId", "601"}, {"Type", "1"}, {"Value1", "951"}},
                               {{"EntryId", "616"}, {"Type", "1"}, {"Value1", "966"}},
                               {{"EntryId", "617"}, {"Type", "1"}, {"Value1", "967"}},
                               {{"EntryId", "618"}, {"Type", "1"}, {"Value1", "968"}},
                           });
        Write("Weapons.csv", {
                                 {{"EntryId", "950"}, {"Level", "20"}, {"Type", "13"}},
                                 {{"EntryId", "951"}, {"Level", "40"}, {"Type", "1"}, {"DamageModifier", "1"}},
                                 {{"EntryId", "966"}, {"Level", "40"}, {"Type", "16"}},
                                 {{"EntryId", "967"}, {"Level", "40"}, {"Type", "17"}},
                                 {{"EntryId", "968"}, {"Level", "40"}, {"Type", "18"}},
                             });
        Settings(settings);
        Build();
    }
    // An item of the type with two condition values.
    CS_BASEITEMDATA* Item(std::uint16_t type, std::uint8_t condition, std::uint8_t quality) {
        // The record is the type with its low byte first, the flags byte, the number of condition
        // values and then the two values.
        const std::uint8_t bytes[] = {static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(type >> 8), 0x02, 2,
                                      condition, quality};
        // The fixture keeps ownership and the caller borrows the pointer until TearDown. Growth of
        // the vector moves the owners, not the items, so earlier pointers stay valid.
        items.emplace_back(CS_BASEITEMDATA::CreateFromRecord(&context, bytes, sizeof bytes), DeleteItemData);
        return items.back().get();
    }
    std::vector<float> Stats(std::int32_t type, CS_BASEITEMDATA* item, std::int32_t* count) {
        // The array starts uninitialised and all eight values are copied out, so GetWeaponStats
        // has to write every one, with WeaponStatsUnset where a type has no value.
        float values[8];
        *count = record->GetWeaponStats(type, values, item);
        return std::vector<float>(values, values + 8);
    }
    void TearDown() override {
        // The items were created with the fixture's context. As members they would otherwise
        // outlive the base TearDown.
        items.clear();
        charvalues::Fixture::TearDown();
    }

    std::vector<std::unique_ptr<CS_BASEITEMDATA, void (*)(CS_ITEMDATA*)>> items;
};

void weaponstats_test_Expect(const std::vector<float>& got, const std::vector<float>& expected) {
    // A size mismatch returns here, before the loop could index past the shorter vector.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-4f) << "value " << i;
}

TEST_F(WeaponStats, TypesWithoutRatingAndTheSpecialTypes) {
    Tables();
    const float u = WeaponStatsUnset;
    struct Case {
        const char* name;
        std::int32_t type;
        std::uint16_t item;  // 0: none
        std::int32_t count;
        std::vector<float> values;
    };
    // An item's weapon type overrides the type asked for: 99 with item 600 is rated as type 13.
    // For types 16 to 18 a factor without a modifier row counts as 1, so type 16 takes 0.8 and
    // 0.86 from rows 240 and 243 and the rest stay at 1.
    const std::vector<Case> cases = {
        {"type 12", 12, 0, 0, {u, u, u, u, u, u, u, u}},
        {"type 10", 10, 0, 0, {u, u, u, u, u, u, u, u}},
        {"an unknown type", 40, 0, 0, {u, u, u, u, u, u, u, u}},
        {"type 13 without an item", 13, 0, 6, {0, 0, 0, u, u, u, u, u}},
        {"type 13: the item's values", 99, 600, 6, {7, 9, 1, u, u, u, u, u}},
        {"type 16", 0, 616, 6, {0.8f, 1, 1, 0.86f, u, 1, u, u}},
        {"type 17", 0, 617, 6, {1.0f, 1, 1, 1.06f, 1, 1.1f, u, u}},
        {"type 18", 0, 618, 6, {1, 1, 1, 1, 1, 1, u, u}},
        {"type 0 without an item", 0, 0, 6, {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, u, u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t count = -1;
        std::vector<float> got = Stats(c.type, c.item ? Item(c.item, 255, 255) : nullptr, &count);
        EXPECT_EQ(count, c.count);
        if (c.type == 0 && !c.item) {
            // Level 70 and no skill: the rating's floor.
            EXPECT_NEAR(got[0], 0.25f, 1e-5f);
            // The rating has been checked on its own, so it is cleared to match the 0 that stands
            // in the table row.
            got[0] = 0;
        }
        weaponstats_test_Expect(got, c.values);
    }
}

// With the aim switch every type's value 3 is 0.4, a type without a rating too.
TEST_F(WeaponStats, TheAimRuleReplacesValueThree) {
    // This 254 is a gameplay setting, not one of the modifier ids.
    Tables({{254, 1.0f}});
    const float u = WeaponStatsUnset;
    std::int32_t count = -1;
    weaponstats_test_Expect(Stats(12, nullptr, &count), {u, u, u, 0.4f, u, u, u, u});
    EXPECT_EQ(count, 0);
    EXPECT_NEAR(Stats(0, nullptr, &count)[3], 0.4f, 1e-6f);
    // Without the switch, type 17 has 1.06 here from modifier 253, so the rule also overrides a
    // special factor.
    EXPECT_NEAR(Stats(0, Item(617, 255, 255), &count)[3], 0.4f, 1e-6f);
}

// The factors take the item and the weapon's level as the requirement; the damage
// rating the governing skill and sub-skill (skill 1, sub-skill 1 for type 1), whole.
TEST_F(WeaponStats, AWeaponItemIsRatedByItsWeapon) {
    Tables();
    record->subSkills[11].value = 40;  // the weapon's level: 0.7
    record->skills[1].value = 50.9f;   // 50
    record->subSkills[1].value = 30.9f;  // 30: g = 40, 40 / (40 x 2.6)
    std::int32_t count = -1;
    // The type 5 asked for has no effect, since weapon 951 is of type 1 and that picks skill 1 and
    // sub-skill 1.
    const std::vector<float> got = Stats(5, Item(601, 255, 191), &count);
    EXPECT_EQ(count, 6);
    // Quality 191 / 255 lacks about a quarter, and a fifth of that comes off: 0.38462 x 0.9498 is
    // about 0.3653.
    EXPECT_NEAR(got[0], 40.0f / 104.0f * (1 - (1 - 191.0f / 255.0f) / 5), 1e-5f);
    EXPECT_NEAR(got[1], 0.7f, 1e-5f);
    // 191 + 64 is exactly 255, so this quality still gives the whole 0.7.
    EXPECT_NEAR(got[2], 0.7f * (191.0f + 64.0f) / 255.0f, 1e-5f);
    EXPECT_EQ(got[3], 0.0f);  // no modifier 113
}

TEST_F(WeaponStats, TheConditionCountsWithTheSwitch) {
    Tables({{329, 1.0f}, {330, 2.0f}});
    record->skills[1].value = 0;
    record->subSkills[1].value = 39;  // 39 / (40 x 2.6) = 0.375
    std::int32_t count = -1;
    // Condition 255 is capped at 214; 10 is held at the floor 0.1.
    EXPECT_NEAR(Stats(0, Item(601, 255, 255), &count)[0], 0.375f * 2 * 214.0f / 255.0f, 1e-5f);
    // 10 / 255 is about 0.039, below the floor, so the result is 0.375 x 2 x 0.1 = 0.075.
    EXPECT_NEAR(Stats(0, Item(601, 10, 255), &count)[0], 0.375f * 2 * 0.1f, 1e-5f);
}

}  // namespace
