// Weapon ratings: the damage rating's arithmetic under the default and the hostile
// settings a server may send.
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
#include "worldactor/charsys/weaponstats.h"

namespace {

using testfiles::DefinitionRow;
using testfiles::DefinitionRows;

class WeaponRating : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(logs.path().string()));
        testfiles::WriteHeaderOnlyDefinitions(logs / "definitions");
    }
    void TearDown() override { Def::DestroyDatabase(); }

    void Load(const std::vector<std::pair<int, std::string>>& settings = {}) {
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
    double rest = rating - 1.0, damped = 1.0, n = 1.0;
    while (rest > 0.0) {
        n += 1.0;
        damped += std::min(step, rest) / n;
        rest = rest <= step ? 0.0 : rest - step;
    }
    return damped;
}

TEST(WeaponRatingRounding, TwoSignificantDigits) {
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
    EXPECT_NEAR(CalcWeaponRating(0, 13, 10, 0, 0.25f, 1), 0.5f * 2 * 0.25f, 1e-5f);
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
        EXPECT_NEAR(CalcWeaponRating(0, 39, 10, 0, 1, 1), 1.19167f, 1e-4f);
    }
}

// A tiny step still ends, and the steps past the loop's bound add what the full loop would.
TEST_F(WeaponRating, ATinyStepEndsWithTheFullLoopsValue) {
    Load({{328, "0.0001"}});
    // 39 / 2.6 = 15: 140,000 steps of 0.0001.
    const float rating = CalcWeaponRating(0, 39, 1, 0, 1, 1);
    EXPECT_NEAR(rating, weaponstats_test_Damped(15.0, static_cast<double>(0.0001f)), 1e-5);
    Load({{328, "1e-30"}});
    EXPECT_TRUE(std::isfinite(CalcWeaponRating(0, 39, 1, 0, 1, 1)));
}

TEST_F(WeaponRating, OutOfRangeInputsStayFinite) {
    Load();
    EXPECT_TRUE(std::isfinite(CalcWeaponRating(1e30f, 1e30f, 1, 0, 1, 1)));
    EXPECT_EQ(CalcWeaponRating(-1e30f, 0, 1, 0, 1, 1), 0.25f);
    EXPECT_EQ(CalcWeaponRating(50, 50, -10, 0, 1, 1), 0.25f);  // a negative level rates as the floor
}

}  // namespace
