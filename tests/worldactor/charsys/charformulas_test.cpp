// The game formulas over small definition tables of their own: the rate of fire from
// the Weapons rows and the aim switch, and the two malus curves from their settings or
// their defaults.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"
#include "worldactor/charsys/charformulas.h"

namespace {

using testfiles::DefinitionRow;
using testfiles::DefinitionRows;

class CharFormulas : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(logs.path().string()));
        testfiles::WriteHeaderOnlyDefinitions(logs / "definitions");
    }
    void TearDown() override { Def::DestroyDatabase(); }

    void Write(const char* file, const std::vector<DefinitionRow>& rows) {
        testfiles::WriteFile(logs / "definitions" / file, DefinitionRows(file, rows));
    }
    // Settings as (index, value) pairs.
    void Settings(const std::vector<std::pair<int, std::string>>& values) {
        std::vector<DefinitionRow> rows;
        for (const auto& [index, value] : values) rows.push_back({{"EntryId", std::to_string(index)}, {"Value", value}});
        Write("GameplaySettings.csv", rows);
    }
    void Load() { ASSERT_NO_THROW(Def::CreateDatabase()); }

    testfiles::LogFolder logs;
    testfiles::SavedFolders saved;
};

DefinitionRow charformulas_test_Weapon(int id, int type, int shotCount, const char* shotTime, const char* shotGap,
                                       int clipSize, int ammoUse) {
    return {{"EntryId", std::to_string(id)},       {"Type", std::to_string(type)},
            {"ShotCount", std::to_string(shotCount)}, {"ShotTime", shotTime},
            {"ShotGap", shotGap},                  {"ClipSize", std::to_string(clipSize)},
            {"AmmoUse", std::to_string(ammoUse)}};
}

TEST_F(CharFormulas, ShotsPerMinuteFollowTheWeaponRow) {
    Write("Weapons.csv", {
                             charformulas_test_Weapon(1, 1, 1, "0.5", "1", 0, 0),   // no clip: no reload share
                             charformulas_test_Weapon(2, 1, 2, "0.5", "1", 10, 3),  // AmmoUse above ShotCount
                             charformulas_test_Weapon(3, 8, 0, "0.25", "0.5", 0, 0), // psi type, no shot count
                             charformulas_test_Weapon(4, 10, 1, "1", "0", 5, 1),
                             charformulas_test_Weapon(5, 11, 1, "1", "0", 5, 1),
                             // Negative values cancel the cycle: c = -0.05 / 1 + 0.05 = 0.
                             charformulas_test_Weapon(6, 1, 1, "-0.05", "0", 0, 0),
                             // And the reload share cancels it: c = -0.45 + 0.05, r = 2 / 5.
                             charformulas_test_Weapon(7, 1, 1, "-0.45", "0", 5, 1),
                             charformulas_test_Weapon(8, 1, 1, "-2", "0", 0, 0),  // a negative cycle
                         });
    Load();
    struct Case {
        int weapon;
        float skill;
        float expected;
    };
    // No aim switch: a = 0.4 whatever the skill, so (1.4 - a) x ShotGap = ShotGap.
    const Case cases[] = {
        {1, 2.0f, 60.0f / (1.5f + 0.05f)},
        {2, 2.0f, 60.0f / (1.5f / 3 + 0.05f + 2.0f * 3 / 10)},
        {3, 2.0f, 60.0f / (0.75f * 1.2f + 0.05f)},
        {4, 0.0f, 60.0f / (1.2f + 0.05f + 0.4f)},
        {5, 0.0f, 60.0f / (1.0f + 0.05f + 0.4f)},
        {6, 1.0f, 0.0f},
        {7, 1.0f, 0.0f},
        {8, 1.0f, 0.0f},
        {999, 1.0f, 1200.0f},  // no row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon);
        EXPECT_NEAR(CalcShotsPerMinute(c.weapon, c.skill), c.expected, 1e-3f);
    }
}

TEST_F(CharFormulas, TheAimSwitchLetsTheSkillShortenTheGap) {
    Write("Weapons.csv", {charformulas_test_Weapon(1, 1, 1, "0.5", "1", 0, 0)});
    struct Case {
        const char* setting;
        float skill;
        float gap;  // (1.4 - a) x ShotGap
    };
    const Case cases[] = {
        {"1", 0.9f, 1.0f},      // the switch at 1 keeps a = 0.4
        {"1.0005", 0.9f, 1.0f},  // within 0.001 of 1 as well
        {"0", 0.9f, 0.5f},       // off: a = the skill factor
        {"0", 2.0f, 0.0f},       // capped at 1.4
        {"2", 0.4f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " / " + std::to_string(c.skill));
        Settings({{254, c.setting}});
        Load();
        EXPECT_NEAR(CalcShotsPerMinute(1, c.skill), 60.0f / (c.gap + 0.5f + 0.05f), 1e-3f);
        Def::DestroyDatabase();
    }
}

TEST_F(CharFormulas, MalusCurvesWithTheirDefaults) {
    Load();
    struct Case {
        float (*malus)(float, bool);
        const char* name;
        float value;
        bool enabled;
        float expected;
    };
    const Case cases[] = {
        {CalcXpMalus, "xp 1", 1.0f, true, 0.001f},  // equal bounds: a step at 1
        {CalcXpMalus, "xp 0.5", 0.5f, true, 0.0f},
        {CalcXpMalus, "xp 127", 127.0f, true, 0.001f},
        {CalcXpMalus, "xp off", 127.0f, false, 0.0f},
        {CalcMoneyMalus, "money 30.5", 30.5f, true, 0.125f},
        {CalcMoneyMalus, "money 60", 60.0f, true, 0.25f},
        {CalcMoneyMalus, "money 200", 200.0f, true, 0.25f},
        {CalcMoneyMalus, "money 1", 1.0f, true, 0.0f},  // the lower bound itself is free
        {CalcMoneyMalus, "money 0", 0.0f, true, 0.0f},
        {CalcMoneyMalus, "money off", 200.0f, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.malus(c.value, c.enabled), c.expected, 1e-6f);
    }
}

TEST_F(CharFormulas, MalusCurvesReadTheirSettings) {
    // Money: 10 .. 20 up to 0.5; experience: 2 .. 6 up to 0.4.
    Settings({{190, "0.5"}, {191, "10"}, {192, "20"}, {193, "0.4"}, {194, "2"}, {195, "6"}});
    Load();
    EXPECT_NEAR(CalcMoneyMalus(15.0f, true), 0.25f, 1e-6f);
    EXPECT_NEAR(CalcMoneyMalus(20.0f, true), 0.5f, 1e-6f);
    EXPECT_EQ(CalcMoneyMalus(10.0f, true), 0.0f);
    EXPECT_NEAR(CalcXpMalus(3.0f, true), 0.1f, 1e-6f);
    EXPECT_NEAR(CalcXpMalus(6.0f, true), 0.4f, 1e-6f);
    EXPECT_EQ(CalcXpMalus(2.0f, true), 0.0f);
}

}  // namespace
