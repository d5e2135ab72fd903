// Skill experience with its level-up loop, sub-skill points bought and set by the
// server's command, the recovery of the skill-factor scale, the WoC kinds and the
// profession factors, on a server-role record whose command list and session record
// what it sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/support/recordingsound.h"
#include "tests/worldactor/charsys/rulesfixture.h"
#include "worldactor/charsys/charexperience.h"
#include "worldactor/charsys/xpforlevel.h"

namespace {

using charvalues::Get;
using rulestest::Role;

// Each test starts from a fresh server-role record with the settings below, so the gain factors
// are known and the numbers in the tests can be worked out by hand.
class Experience : public rulestest::Fixture {
protected:
    void SetUp() override {
        rulestest::Fixture::SetUp();
        // The XP malus of a skill level of 10 or more is a half.
        Settings({{2, 1.0f}, {3, 1.0f}, {193, 0.5f}, {194, 1.0f}, {195, 10.0f}, {293, 0.5f}, {294, 1.75f}});
        Make(Role::Server);
        // The tests index skills 2 and 3 straight into the vector. A fatal failure in SetUp keeps
        // the test body from running, so a record that is too small never reaches that access.
        ASSERT_GE(record->skillCount, 5);
    }
    CS_SKILL& Skill(int i) { return record->skills[static_cast<std::size_t>(i)]; }
    // A skill at the level with its cap, its thresholds as the level gives them.
    void Level(int i, std::uint8_t level, std::uint8_t cap) {
        // Level and cap must be stored before SetSkillThresholds, which derives the thresholds
        // from the skill it is given. Experience and skill points are left as they were, so a
        // second call in one test keeps the experience gained before.
        Skill(i).level = level;
        Skill(i).levelCap = cap;
        Skill(i).value = level;
        FULLCHARSYSTEM::SetSkillThresholds(Skill(i), 1.0f);
    }
};

// The gain is one point past the threshold of level 4, so one call has to run the level loop from
// 1 to 4. Each level brings 5 skill points, hence 15, and the client gets one message rather than
// three.
TEST_F(Experience, AGainOverThreeThresholdsRaisesThreeLevelsAndReportsOnce) {
    Level(2, 1, 50);
    // IncAction cuts a gain to the skill's span, which is only 51 at level 1. The huge span lets
    // the whole gain through.
    Skill(2).xpSpan = 1e9f;
    record->IncAction(2, static_cast<float>(XpForLevel(4) + 1));
    EXPECT_EQ(Skill(2).level, 4);
    EXPECT_EQ(Skill(2).points, 15);
    EXPECT_FLOAT_EQ(Skill(2).value, 4.0f);
    EXPECT_EQ(record->skillIncreaseSum, 3);
    EXPECT_EQ(Skill(2).nextLevelXp, XpForLevelSigned(5));
    // Levelling derives the span anew as a tenth of the distance from level 4 to level 5, so the
    // 1e9 set above does not survive.
    EXPECT_FLOAT_EQ(Skill(2).xpSpan, static_cast<float>(XpForLevel(5) - XpForLevel(4)) * 0.1f);
    const auto reports = Net(charexperience::NetSkillLevel);
    ASSERT_EQ(reports.size(), 1u);
    // The message is packed into seven bytes: the skill in two, the new level in one and the
    // skill's point total in four.
    ASSERT_EQ(reports[0].size(), 7u);
    EXPECT_EQ(Get<std::uint16_t>(reports[0], 0), 2);
    EXPECT_EQ(reports[0][2], 4);
    EXPECT_EQ(Get<std::uint32_t>(reports[0], 3), 15u);
    // The server shows no level-up text of its own.
    EXPECT_TRUE(TextsSent().empty());
}

TEST_F(Experience, AGainPastTheThresholdPlaysTheExperienceSoundWithEffectsOn) {
    testsupport::RecordingSound sound(context);
    Level(2, 1, 50);
    record->IncActionDirect(2, 10.0f);  // below the threshold: nothing more
    EXPECT_TRUE(sound.Sounds().empty());
    record->IncActionDirect(2, 5000.0f);  // levels
    // The sound belongs to the gain and not to the levels it brings, so this list would hold more
    // than one entry if the level loop played it.
    ASSERT_EQ(sound.Sounds().size(), 1u);
    for (const testsupport::RecordedSound& s : sound.Sounds()) {
        EXPECT_EQ(s.id, charexperience::SoundExperience);
        EXPECT_FLOAT_EQ(s.range, 300.0f);
    }
    sound.Clear();
    Level(2, 10, 10);  // at the cap: no gain is played
    record->IncActionDirect(2, 5000.0f);
    context.effectsOn = 0;
    // Back at level 1 under a cap of 50 the gain would be heard again, so the silence comes from
    // the effects flag alone.
    Level(2, 1, 50);
    record->IncActionDirect(2, 5000.0f);
    EXPECT_TRUE(sound.Sounds().empty());
    context.effectsOn = 1;
}

// The cap stops levels, points and the level message, but not the experience itself. 1e7 is exact
// as a float, so the stored value can be compared as a whole number.
TEST_F(Experience, AtTheCapExperienceAccumulatesWithoutALevel) {
    Level(2, 10, 10);
    record->IncActionDirect(2, 1e7f);
    EXPECT_EQ(Skill(2).xp, 10000000u);
    EXPECT_EQ(Skill(2).level, 10);
    EXPECT_EQ(Skill(2).points, 0);
    EXPECT_TRUE(Net(charexperience::NetSkillLevel).empty());
}

TEST_F(Experience, OneGainIsLimitedByTheSpanButNotADirectOne) {
    // With the cap equal to the level no threshold is crossed, so the span stays at 51 for the
    // whole test. Of the first 1000 only 51 arrive; the direct call adds its 1000 in full and
    // gives 1051.
    Level(2, 1, 1);  // capped: experience only
    ASSERT_FLOAT_EQ(Skill(2).xpSpan, 51.0f);
    record->IncAction(2, 1000.0f);
    EXPECT_EQ(Skill(2).xp, 51u);
    record->IncActionDirect(2, 1000.0f);
    EXPECT_EQ(Skill(2).xp, 1051u);
    // The gain factor counts for play, not for the direct form.
    Skill(3).gainFactor = 0.5f;
    // 40 x 0.5 gives 20, then the direct 40 arrives whole and makes 60.
    record->IncAction(3, 40.0f);
    EXPECT_EQ(Skill(3).xp, 20u);
    record->IncActionDirect(3, 40.0f);
    EXPECT_EQ(Skill(3).xp, 60u);
}

TEST_F(Experience, TheXpMalusOfTheSkillLevelTakesItsShare) {
    Level(2, 1, 1);
    // Level 12 falls in the range whose share is a half, so 40 becomes 20. With the malus off the
    // next 40 counts in full, giving 60. Both gains lie under the span of 51, so its limit plays
    // no part.
    record->skillLevel = 12;
    record->malusEnabled = 1;
    record->IncAction(2, 40.0f);
    EXPECT_EQ(Skill(2).xp, 20u);
    record->malusEnabled = 0;
    record->IncAction(2, 40.0f);
    EXPECT_EQ(Skill(2).xp, 60u);
}

TEST_F(Experience, GameMode2APureClientAndBadInputGainNothing) {
    Level(2, 1, 50);
    context.renderMode = 2;
    record->IncAction(2, 40.0f);
    record->IncActionDirect(2, 40.0f);
    EXPECT_EQ(Skill(2).xp, 0u);
    // The mode goes back to 0 first, so the calls that follow are refused for their own bad input
    // and not for the mode.
    context.renderMode = 0;
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        record->IncAction(2, bad);
        record->IncActionDirect(2, bad);
    }
    // Index 0 is refused although the record has an entry there; skillCount is the first index
    // past the end.
    for (int skill : {0, -1, record->skillCount, 1000}) record->IncActionDirect(skill, 40.0f);
    EXPECT_EQ(Skill(2).xp, 0u);
    EXPECT_EQ(Skill(0).xp, 0u);
    // The record was made for the server and is kept. Changing the role in the context is enough
    // to stop all three ways of gaining experience.
    charsystest::SetRole(context, Role::Client);
    record->IncAction(2, 40.0f);
    record->IncActionDirect(2, 40.0f);
    record->IncActionFromCharAction(31, 40.0f, 1.0f);
    EXPECT_EQ(Skill(2).xp, 0u);
}

TEST_F(Experience, TheHighestLevelsUseTheClampedThresholds) {
    // From level 129 the plain threshold is past the 32-bit range.
    Level(2, 200, 255);
    // The stored experience stops at MaxStoredXp instead of wrapping. The cap is 255, so it is the
    // clamped threshold and not the cap that holds the skill at 200.
    record->IncActionDirect(2, 2e9f);
    EXPECT_EQ(Skill(2).xp, MaxStoredXp);
    EXPECT_EQ(Skill(2).level, 200);
    EXPECT_EQ(Skill(2).nextLevelXp, std::numeric_limits<std::int32_t>::max());
    EXPECT_TRUE(std::isfinite(Skill(2).xpSpan));
    // A low level with experience far ahead stops after ten levels.
    Level(3, 1, 255);
    // One call raises at most ten levels, here from 1 to 11, and pays 10 x 5 = 50 points however
    // much experience is stored.
    record->IncActionDirect(3, 1.9e9f);
    EXPECT_EQ(Skill(3).level, 11);
    EXPECT_EQ(Skill(3).points, 50);
}

TEST_F(Experience, ACharActionRowTrainsEachOfItsSkillsByItsWeight) {
    Level(2, 1, 1);
    Level(3, 1, 1);
    // Both results stay under the level 1 span of 51, so the weights show unclipped.
    record->IncActionFromCharAction(31, 10.0f, 2.0f);  // 20 x 1 and 20 x 0.5
    EXPECT_EQ(Skill(2).xp, 20u);
    EXPECT_EQ(Skill(3).xp, 10u);
    record->IncActionFromCharAction(99, 10.0f, 2.0f);  // no row
    EXPECT_EQ(Skill(2).xp, 20u);
}

// The price is the tier before the purchase: 49 points cost 1, 74 cost 2, 75 and 99 cost 3, and
// 100 costs 5. Buying the point that reaches 50, 75 or 100 still costs the old tier and then
// stores the new one.
TEST_F(Experience, ASubSkillPointCostsItsTier) {
    const int sub = 11;  // a sub-skill of skill 2
    ASSERT_LT(sub, record->subSkillCount);
    ASSERT_EQ(GetSkillOfSubSkill(sub), 2);
    struct Case {
        std::uint32_t points;
        std::uint16_t cost;
        std::uint8_t tierAfter;
    };
    for (const Case c : {Case{74, 2, 3}, Case{75, 3, 3}, Case{99, 3, 5}, Case{100, 5, 5}, Case{49, 1, 2}}) {
        SCOPED_TRACE(c.points);
        record->SetSubSkill(sub, c.points);
        // The value is the bought points plus a bonus. A purchase must add 1 to it and not rebuild
        // it from the points, or the 6 would be lost.
        record->subSkills[sub].value = static_cast<float>(c.points) + 6.0f;  // a bonus of 6
        Skill(2).points = 10;
        EXPECT_TRUE(record->RaiseSubSkill(sub));
        EXPECT_EQ(Skill(2).points, 10 - c.cost);
        EXPECT_EQ(record->subSkills[sub].points, c.points + 1);
        EXPECT_FLOAT_EQ(record->subSkills[sub].value, static_cast<float>(c.points) + 7.0f);
        EXPECT_EQ(record->subSkills[sub].tier, c.tierAfter);
    }
    // Too few points: nothing changes.
    record->SetSubSkill(sub, 100);
    // At 100 points the price is 5, so 4 is the largest balance that must be refused.
    Skill(2).points = 4;
    EXPECT_FALSE(record->RaiseSubSkill(sub));
    EXPECT_EQ(Skill(2).points, 4);
    EXPECT_EQ(record->subSkills[sub].points, 100u);
}

TEST_F(Experience, ASubSkillIndexOutsideTheRecordIsRefused) {
    const std::vector<CS_SUBSKILL> before = record->subSkills;
    // Every skill can pay, so a refusal can only come from the index, and a charge to a wrong
    // skill would show in the last loop.
    for (CS_SKILL& skill : record->skills) skill.points = 100;
    for (int index : {0, -1, 60, record->subSkillCount, record->subSkillCount + 5, 0x7FFF}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(record->RaiseSubSkill(index));
        EXPECT_FALSE(record->ApplySubSkillCommand(index, 40, 7));
    }
    ASSERT_EQ(record->subSkills.size(), before.size());
    // All entries are compared, since a bad index could also write to a neighbour.
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(record->subSkills[i].points, before[i].points) << i;
    for (const CS_SKILL& skill : record->skills) EXPECT_EQ(skill.points, 100);
}

TEST_F(Experience, TheServersSubSkillCommandKeepsTheValuesBonus) {
    const int sub = 11;
    record->SetSubSkill(sub, 10);
    // A value of 16 over 10 points carries a bonus of 6, which moves along to 40 + 6 = 46. The
    // command's last number replaces the skill's points and is not added to them.
    record->subSkills[sub].value = 16.0f;
    EXPECT_TRUE(record->ApplySubSkillCommand(sub, 40, 7));
    EXPECT_EQ(record->subSkills[sub].points, 40u);
    EXPECT_FLOAT_EQ(record->subSkills[sub].value, 46.0f);
    EXPECT_EQ(record->subSkills[sub].tier, 1);
    EXPECT_EQ(Skill(2).points, 7);
    // The same through the command as a client applies it; a short one is refused.
    record->GetCommands()->AddModifySubSkill(sub, 80, 3);
    ASSERT_EQ(list->asked.size(), 1u);
    // The entry the record queued is applied to the same record, which checks that the written and
    // the read field layouts agree: 80 + 6 = 86.
    EXPECT_TRUE(charcmdtest::ApplyEntry(*record, list->asked[0]));
    EXPECT_EQ(record->subSkills[sub].points, 80u);
    EXPECT_FLOAT_EQ(record->subSkills[sub].value, 86.0f);
    EXPECT_EQ(record->subSkills[sub].tier, 3);
    EXPECT_EQ(Skill(2).points, 3);
    // The bytes start like a valid command for 90 points but end too early. The entry still holds
    // 80 afterwards, so nothing is written from a short command.
    const std::uint8_t cut[4] = {11, 0, 90, 0};
    EXPECT_FALSE(charcmdtest::ApplyFields(*record, listcommands::ModifySubSkill, cut, sizeof cut));
    EXPECT_EQ(record->subSkills[sub].points, 80u);
}

// The percent rises by 0.015 for each unit of time: 100 units give 1.5 and 140 give 2.1. A report
// is due when either the percent or the scale has moved far enough since the last report, or when
// the recovery completes.
TEST_F(Experience, TheScaleRecoversAndIsReportedBySteps) {
    struct Case {
        const char* name;
        float percent, lastScale, lastPercent, time;
        bool reported, completed;
        float percentAfter;
    };
    const Case cases[] = {
        {"small step", 50.0f, 0.5f, 50.0f, 100.0f, false, false, 51.5f},
        {"percent moved by more than 2", 50.0f, 0.5f, 50.0f, 140.0f, true, false, 52.1f},
        {"scale moved by more than 0.09", 50.0f, 0.405f, 50.0f, 10.0f, true, false, 50.15f},
        {"completion", 99.5f, 0.995f, 99.5f, 100.0f, true, true, 100.0f},
        {"already whole", 100.0f, 1.0f, 100.0f, 100.0f, false, false, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record->skillScalePercent = c.percent;
        record->lastReportedScale = c.lastScale;
        record->lastReportedPercent = c.lastPercent;
        sender.sent.clear();
        record->RecoverSkillScale(c.time);
        EXPECT_NEAR(record->skillScalePercent, c.percentAfter, 1e-3f);
        // The scale follows the percent on every step, whether or not a report is sent.
        EXPECT_NEAR(record->skillFactorScale, c.percentAfter / 100.0f, 1e-5f);
        const auto percents = Net(charexperience::NetScalePercent);
        ASSERT_EQ(percents.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_NEAR(Get<float>(percents[0], 0), c.percentAfter, 1e-3f);
            EXPECT_NEAR(record->lastReportedPercent, c.percentAfter, 1e-3f);
        }
        const auto done = Net(charexperience::NetScaleRecovered);
        // Only the step that reaches 100 sends this. 99.5 + 1.5 is held at 100 and reported
        // although it moved by just 0.5, while a scale that is already whole stays silent.
        ASSERT_EQ(done.size(), c.completed ? 1u : 0u);
        if (c.completed) {
            EXPECT_EQ(done[0], std::vector<std::uint8_t>{1});
        }
    }
}

TEST_F(Experience, ProfessionFactorsComeFromTheSettingsOfTheClass) {
    // The index into the factors is ten per class plus the argument. Class 2 with 3 gives 23,
    // which reads setting 294; 20 gives 40 and -25 gives -5, and both fall back to 1.0.
    record->charClass = 20;  // class 2
    EXPECT_EQ(record->GetProfessionClass(), 2);
    EXPECT_FLOAT_EQ(record->GetProfessionFactor(3), 1.75f);  // setting 294
    EXPECT_FLOAT_EQ(record->GetProfessionFactor(2), 0.5f);   // setting 293
    EXPECT_FLOAT_EQ(record->GetProfessionFactor(4), 1.0f);   // setting 295 is missing
    EXPECT_FLOAT_EQ(record->GetProfessionFactor(20), 1.0f);  // index 40
    EXPECT_FLOAT_EQ(record->GetProfessionFactor(-25), 1.0f);
    // Asked through the base type, the call must still reach the factors of the full record.
    CHARSYSTEM& asBase = *record;
    EXPECT_FLOAT_EQ(asBase.GetProfessionFactor(3), 1.75f);
    record->charClass = 99;  // no profession
    EXPECT_EQ(record->GetProfessionClass(), -1);
    for (int index : {0, 3, 13, 23}) EXPECT_FLOAT_EQ(record->GetProfessionFactor(index), 1.0f) << index;
}

TEST_F(Experience, WocThresholdsAddTheTableToTheLevel100Threshold) {
    // The power is taken in single precision, and the exact comparisons below depend on it: a
    // double result could differ in the low digits.
    const std::uint32_t base = static_cast<std::uint32_t>(std::pow(1.18f, 50.0f) * 40000.0f + 400.0f);
    EXPECT_EQ(record->WocXpThreshold(0), base);
    EXPECT_EQ(record->WocXpThreshold(1), base + 100000000u);
    EXPECT_EQ(record->WocXpThreshold(2), base + 250000000u);
    // From level 8 the threshold leaves the signed range; past 10 the table is whole.
    EXPECT_GT(record->WocXpThreshold(8), static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()));
    // The sum is about 3.4 billion, which fits only an unsigned 32-bit value. A signed step on the
    // way would break it. Levels past 10 use the last table entry.
    EXPECT_EQ(record->WocXpThreshold(10), base + 3250000000u);
    EXPECT_EQ(record->WocXpThreshold(200), record->WocXpThreshold(10));
    record->wocLevel = 2;
    // -1 asks for the level after the record's own, here 2 + 1 = 3.
    EXPECT_EQ(record->WocXpThreshold(-1), record->WocXpThreshold(3));
}

TEST_F(Experience, TheWocKindsFollowTheProfessionClass) {
    struct Case {
        std::uint32_t profession;
        std::vector<int> allowed;
    };
    const Case cases[] = {{10, {1, 2, 4}}, {11, {2, 4}}, {12, {1, 3}}, {13, {4, 5}}, {99, {}}};
    // Only kind 3 is held, at level 1, so the other kinds have to list level 0.
    record->wocSkill = 3;
    record->wocLevel = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profession);
        record->charClass = c.profession;
        const auto kinds = record->ListWocKinds();
        static_assert(sizeof kinds[0] == 16);
        for (int kind = 1; kind <= 5; ++kind) {
            // The list is in kind order from 1, so kind k sits in slot k - 1.
            const auto& entry = kinds[static_cast<std::size_t>(kind - 1)];
            const bool want = std::find(c.allowed.begin(), c.allowed.end(), kind) != c.allowed.end();
            EXPECT_EQ(entry.kind, kind);
            EXPECT_EQ(entry.allowed != 0, want) << kind;
            EXPECT_EQ(record->ProfessionAllowsWocKind(kind), want) << kind;
            EXPECT_EQ(entry.threshold, record->WocXpThreshold(2));
            // Level and threshold do not depend on permission: kind 3 shows level 1 even for
            // profession 10, which does not allow it.
            EXPECT_EQ(entry.level, kind == 3 ? 1 : 0);
        }
    }
}

}  // namespace
