// The character values of a record over tables of its own: skill factors and their
// movement variant, the pools by game mode, gains and carrying capacity, the speed
// factor from the load, the movement values the player actor receives (message 135,
// through the controlled player's share to its published speeds), exhaustion, skill
// level, combat rank and spiritlight with the messages they send.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/worldactor/charsys/charvaluesfixture.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/xpforlevel.h"

namespace {

using charvalues::Get;
using charvalues::Modifier;
using charvalues::Put;

// Tests write the definition rows they need first and call Build afterwards, which gives them the
// record and the player that logs what it is sent. Changing a row later takes a full round: drop
// the record, destroy the database, write the table and build again, as the movement test does for
// setting 154.
class CharValues : public charvalues::Fixture {};

TEST_F(CharValues, SkillFactorOfAModifier) {
    // Each row is a modifier number, a base and a list of target and weight pairs. Going by the
    // expected values, targets such as 11 name a sub-skill, 1002 names skill 2 and 2000 names
    // condition value 0 of the item passed in. A condition target scales the sum instead of adding
    // to it.
    Modifiers({
        {10, 0.25f, {}},
        {11, 5.0f, {}},
        {12, -1.0f, {}},
        {20, 0.1f, {{11, 1.0f}}},
        {21, 0.0f, {{1002, 0.5f}}},                          // skill 2
        {22, 0.0f, {{11, 1.0f}, {0, 5.0f}, {12, 5.0f}}},     // a target below 1 ends the list
        {23, 0.0f, {{99, 1.0f}, {11, 1.0f}}},                // no sub-skill 99: nothing
        {24, 0.0f, {{2000, 1.0f}, {11, 1.0f}}},              // the item's condition 0
    });
    Build();
    // An item of type 1 with one condition value, 0.
    const std::uint8_t bytes[] = {1, 0, 0x02, 1, 0};
    CS_BASEITEMDATA* worn = CS_BASEITEMDATA::CreateFromRecord(&context, bytes, sizeof bytes);
    ASSERT_NE(worn, nullptr);
    // The expected 64 / 255 further down rests on this condition being 0, so the test stops here
    // if the record was read differently.
    ASSERT_EQ(worn->GetCondition(0), 0);
    struct Case {
        const char* name;
        std::int32_t modifier;
        float sub11, skill2, requirement, scale;
        bool withItem;
        float expected;
    };
    // Up to the requirement a part grows in a straight line to 0.7: 37.5 of 75 gives 0.35. Above
    // it, 0.3 x (excess / 32)^0.666 is added, so 107 against 75 gives 0.7 + 0.3 = 1.0. The total
    // is held between 0.001 and 2, but a missing modifier gives a plain 0, below that floor.
    const Case cases[] = {
        {"no such modifier", 99, 75, 0, 75, 1, false, 0.0f},
        {"no parts: the base", 10, 75, 0, 75, 1, false, 0.25f},
        {"the base clamped above", 11, 0, 0, 75, 1, false, 2.0f},
        {"the base clamped below", 12, 0, 0, 75, 1, false, 0.001f},
        {"value at the requirement", 20, 75, 0, 75, 1, false, 0.1f + 0.7f},
        {"half the requirement", 20, 37.5f, 0, 75, 1, false, 0.1f + 0.35f},
        {"32 above the requirement", 20, 107, 0, 75, 1, false, 0.1f + 1.0f},
        {"requirement 0 as 1", 20, 1, 0, 0, 1, false, 0.1f + 0.7f},
        {"negative requirement as 1", 20, 1, 0, -5, 1, false, 0.1f + 0.7f},
        {"negative value as 0", 20, -10, 0, 75, 1, false, 0.1f},
        {"the scale leaves the base", 20, 75, 0, 75, 0.5f, false, 0.1f + 0.35f},
        {"a skill target", 21, 0, 60, 60, 1, false, 0.35f},
        {"list ends at target 0", 22, 75, 0, 75, 1, false, 0.7f},
        {"unknown sub-skill adds nothing", 23, 75, 0, 75, 1, false, 0.7f},
        {"condition without an item", 24, 75, 0, 75, 1, false, 0.7f},
        {"condition 0 of the item", 24, 75, 0, 75, 1, true, 0.7f * 64.0f / 255.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All inputs are set anew for each case, because the record is shared and a value left
        // from the case before would leak into the sum.
        record->subSkills[11].value = c.sub11;
        record->skills[2].value = c.skill2;
        record->skillFactorScale = c.scale;
        EXPECT_NEAR(record->CalcSkillFactor(c.modifier, c.withItem ? worn : nullptr, c.requirement), c.expected, 1e-4f);
    }
    // With the condition term at exactly 1, the result must equal the one without an item, which
    // shows that the term multiplies the skill part.
    worn->SetCondition(0, 191);  // (191 + 64) / 255 = 1
    record->subSkills[11].value = 75;
    record->skillFactorScale = 1;
    EXPECT_NEAR(record->CalcSkillFactor(24, worn, 75), 0.7f, 1e-4f);
    // The item was never put into a gear slot of the record, so the test frees it itself.
    DeleteItemData(worn);
}

TEST_F(CharValues, MovementSkillFactor) {
    // Modifier 20 reads a sub-skill and 21 a skill, because negative values are expected to end
    // differently for the two: the base 0.1 for one, the floor 0.001 over a base of 0 for the
    // other.
    Modifiers({{20, 0.1f, {{11, 1.0f}}}, {21, 0.0f, {{1002, 1.0f}}}, {10, 0.4f, {}}});
    Build();
    struct Case {
        std::int32_t modifier;
        float value;
        float expected;
    };
    // Here r is the value divided by the requirement of 60. For -200 the sum 1 + r is about -2.33,
    // and a fractional power of a negative number is not a number; the case expects the floor of
    // 0.001 instead.
    const Case cases[] = {
        {20, 60, 0.1f + 0.49927f},   // r = 1: (2^0.333 - 1) x 1.923
        {20, 30, 0.1f + 0.27799f},   // r = 0.5
        {20, 120, 0.1f + 0.69434f},  // r = 2: 1.25^0.1 x 1.3 - 0.635
        {20, -30, 0.1f},             // a negative sub-skill counts as 0
        {21, -200, 0.001f},          // a skill far below 0: no contribution, not a number
        {10, 0, 0.4f},
        {99, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        record->subSkills[11].value = c.value;
        // Both inputs get the same value; no modifier in the table reads more than one of them, so
        // the cases need no separate column.
        record->skills[2].value = c.value;
        EXPECT_NEAR(record->CalcMovementSkillFactor(c.modifier, nullptr, 60), c.expected, 1e-4f);
    }
}

// Modifiers 1-3 in the other modes, 5-7 in game mode 3; psi asks 80 outside mode 3, 75 in it.
TEST_F(CharValues, PoolsFollowTheGameMode) {
    // The two sets have different bases, so a pool that read the row of the wrong mode would miss
    // its expected value. Only the psi rows have a part, on sub-skill 41, to make the differing
    // requirement visible.
    Modifiers({{1, 0.5f, {}},
               {2, 0.6f, {}},
               {3, 0.0f, {{41, 1.0f}}},
               {5, 0.25f, {}},
               {6, 0.3f, {}},
               {7, 0.35f, {{41, 1.0f}}}});
    Build();
    struct Case {
        std::int32_t mode;
        float health, psi, stamina;
    };
    // With sub-skill 41 at 80, psi outside mode 3 is exactly at its requirement and gets 0.7 x 400
    // = 280. In mode 3 it is 5 above 75, which gives about 1.137 x 400 = 455.
    const Case cases[] = {
        {0, 0.5f * 1200, 0.7f * 400, 0.6f * 300},
        {2, 0.5f * 1200, 0.7f * 400, 0.6f * 300},
        {3, 0.25f * 1200, (0.35f + 0.3f * std::pow(5.0f / 32.0f, 0.666f) + 0.7f) * 400, 0.3f * 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        context.renderMode = c.mode;
        record->subSkills[41].value = 80;
        // Bonuses above the base stay: 50 health, 20 psi, 10 stamina.
        record->maxHealth = record->baseHealth + 50;
        record->maxPsi = record->basePsi + 20;
        record->maxStamina = record->baseStamina + 10;
        // Far above any pool of these cases, so that the recalculation has to cut both down to the
        // new maximum.
        record->psi = record->stamina = 10000;
        record->RecalcHealthPool();
        record->RecalcPsiPool();
        record->RecalcStaminaPool();
        EXPECT_NEAR(record->baseHealth, c.health, 1e-2f);
        EXPECT_NEAR(record->maxHealth, c.health + 50, 1e-2f);
        EXPECT_NEAR(record->maxPsi, c.psi + 20, 1e-2f);
        EXPECT_NEAR(record->maxStamina, c.stamina + 10, 1e-2f);
        EXPECT_EQ(record->psi, record->maxPsi);  // capped
        EXPECT_EQ(record->stamina, record->maxStamina);
    }
}

TEST_F(CharValues, HealthPoolCapsTheZones) {
    // A base of 0.25 x 1200 gives a pool of 300, and setting the maximum equal to the base below
    // means that no bonus enters the zone limits.
    Modifiers({{1, 0.25f, {}}});
    Build();
    record->maxHealth = record->baseHealth;
    // The three zones cover the three outcomes: the head is below the floor and is raised to 1,
    // the torso is under its limit of 135 and stays, the legs are over theirs and are cut to 60.
    record->healthHead = -5;
    record->healthTorso = 100;
    record->healthLegs = 100;
    record->RecalcHealthPool();  // 300: head 105, torso 135, legs 60
    EXPECT_EQ(record->healthHead, 1.0f);
    EXPECT_EQ(record->healthTorso, 100.0f);
    EXPECT_NEAR(record->healthLegs, 60.0f, 1e-4f);
}

TEST_F(CharValues, SpeedFactorFromTheLoad) {
    Modifiers({{16, 1.0f, {}}});
    Build();
    struct Case {
        float maxLoad, load, expected;
    };
    // The curve starts at three quarters of the capacity and runs over 0.4 x capacity + 1, so for
    // 100 it goes from 75 to 116. The added 1 keeps the divisor above zero when the capacity is 0:
    // a load of 10 then gives 1 - 10 / 1, which is below zero and held at 0.
    const Case cases[] = {
        {100, 0, 1.0f},
        {100, 75, 1.0f},
        {100, 95.5f, 0.25f},  // (1 - 20.5 / 41)^2
        {100, 116, 0.0f},
        {100, 300, 0.0f},  // past the curve's end it stays stopped, not squared back up
        {0, 0, 1.0f},
        {0, 10, 0.0f},  // no capacity and any load: no movement
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.load);
        record->maxLoad = c.maxLoad;
        record->load = c.load;
        record->UpdateSpeedFactor();
        EXPECT_NEAR(record->speedFactor, c.expected, 1e-5f);
        // The record notes the load the factor was worked out for, also when the factor itself
        // comes out unchanged.
        EXPECT_EQ(record->speedFactorLoad, c.load);
    }
}

// Carrying capacity is modifier 18 x 175; without the row a loaded character stands still.
TEST_F(CharValues, WithoutCarryingCapacityTheCharacterCannotMove) {
    for (const bool withRow : {true, false}) {
        SCOPED_TRACE(withRow);
        // The three movement rows are there in both passes, so a speed of zero can only come from
        // the missing capacity row.
        std::vector<Modifier> modifiers{{15, 1.0f, {}}, {16, 1.0f, {}}, {17, 1.0f, {}}};
        if (withRow) modifiers.push_back({18, 0.5f, {}});
        Modifiers(modifiers);
        Build();
        // With the row the capacity is 0.5 x 175 = 87.5 and the curve starts at about 65.6, so a
        // load of 20 does not slow the character at all.
        record->load = 20;
        record->RecalcCharacter();
        EXPECT_NEAR(record->maxLoad, withRow ? 87.5f : 0.0f, 1e-4f);
        const auto sent = player->With(135);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(Get<float>(sent.back().bytes, 4) > 0.0f, withRow);
        EXPECT_EQ(player->AppValue(PlayerApp::ValueMoveSpeed) > 0.0f, withRow);
        // The next pass writes a different modifier table and builds again. The record goes first
        // and the definitions after it.
        record.reset();
        Def::DestroyDatabase();
    }
}

// Acceleration (15, requirement 100), speed (16, 60, x 0.95) and jump (17, 60), cut by
// the legs' damage and the weapon in hand.
TEST_F(CharValues, MovementValuesReachThePlayerActor) {
    // Acceleration and jump have a base and no parts, so their expected values show the legs' cut
    // alone; speed also depends on sub-skill 13.
    Modifiers({{15, 0.8f, {}}, {16, 0.6f, {{13, 1.0f}}}, {17, 0.5f, {}}});
    Settings({{263, 1.0f}});
    Build();
    record->subSkills[13].value = 60;  // speed factor 0.6 + 0.49908
    const float speedFactor = 0.6f + 0.49927f;
    struct Case {
        const char* name;
        float legs, setting154;
        std::int32_t slot, weaponType;
        float l, weapon;
    };
    // The legs' factor falls in a straight line from 1 at 80 or more to 0.85 at 0, so 40 gives
    // 0.925. Setting 154 replaces the 0.85. The weapon's cut applies to speed only, and slot 10
    // stands for no active slot, where the weapon type is ignored. In these cases -1 means that
    // setting 154 has no row.
    const Case cases[] = {
        {"healthy legs", 80, -1, 10, 0, 1.0f, 1.0f},
        {"legs above a third of 20 %", 200, -1, 10, 0, 1.0f, 1.0f},
        {"legs at half", 40, -1, 10, 0, 0.925f, 1.0f},
        {"legs at 0 cost 15 %", 0, -1, 10, 0, 0.85f, 1.0f},
        {"legs at 0 with setting 154", 0, 0.5f, 10, 0, 0.5f, 1.0f},
        {"rifle in hand", 80, -1, 2, 4, 1.0f, 0.95f},
        {"heavy weapon in hand", 80, -1, 2, 7, 1.0f, 0.9f},
        {"no slot active: no weapon cut", 80, -1, 10, 6, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The new record has lost the sub-skill value, which is set again. Setting 154 then stays
        // in force for the cases that follow; they all have legs at 80, where it makes no
        // difference. A case with damaged legs and no setting 154 has to come before this one.
        if (c.setting154 >= 0) {
            record.reset();
            Def::DestroyDatabase();
            Settings({{154, c.setting154}, {263, 1.0f}});
            Build();
            record->subSkills[13].value = 60;
        }
        // Twenty percent of 1200 is 240, and a third of that is the 80 from which leg damage
        // starts to count.
        record->maxHealth = 1200;  // legs count from 80
        record->healthLegs = c.legs;
        record->activeSlot = c.slot;
        record->activeWeaponType = c.weaponType;
        // The load's factor is passed in directly as 1, so the legs and the weapon are the only
        // cuts.
        record->ApplyMovementFactor(1.0f);
        const auto sent = player->With(135);
        ASSERT_FALSE(sent.empty());
        const std::vector<std::uint8_t>& bytes = sent.back().bytes;
        ASSERT_EQ(bytes.size(), 24u);
        // For legs at half: acceleration 0.8 x 0.925 = 0.74, speed 1.09927 x 0.925 x 0.95 = 0.966,
        // jump 0.5 x 0.925 = 0.4625. The 12 bytes after these three floats must be zero.
        EXPECT_NEAR(Get<float>(bytes, 0), 0.8f * c.l, 1e-4f);
        EXPECT_NEAR(Get<float>(bytes, 4), speedFactor * c.l * 0.95f * c.weapon, 1e-4f);
        EXPECT_NEAR(Get<float>(bytes, 8), 0.5f * c.l, 1e-4f);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 12, bytes.end()), std::vector<std::uint8_t>(12, 0));
        // The controlled player publishes them: speed x 100 and jump x 100.
        EXPECT_NEAR(player->AppValue(PlayerApp::ValueMoveSpeed), speedFactor * c.l * 0.95f * c.weapon * 100, 1e-2f);
        EXPECT_NEAR(player->AppValue(PlayerApp::ValueSecondSpeed), 0.5f * c.l * 100, 1e-2f);
    }
}

TEST_F(CharValues, ExhaustionTextOnceUntilTheFactorRises) {
    Modifiers({{16, 1.0f, {}}});
    Build();
    // A factor of 0.005 is still too low to clear the mark, so the text is not repeated there. 0.5
    // clears it, and the next 0 brings the second text.
    const float factors[] = {0.0f, 0.0f, 0.005f, 0.5f, 0.0f};
    const std::size_t textsAfter[] = {1, 1, 1, 1, 2};
    const std::uint8_t exhaustedAfter[] = {1, 1, 1, 0, 1};
    for (std::size_t i = 0; i < std::size(factors); ++i) {
        SCOPED_TRACE(i);
        record->ApplyMovementFactor(factors[i]);
        EXPECT_EQ(player->texts.size(), textsAfter[i]);
        EXPECT_EQ(record->exhausted, exhaustedAfter[i]);
    }
    // The text shown and the number in message 202 are checked separately, because the player
    // receives the number and the words come from looking it up.
    EXPECT_EQ(player->texts.front(), "Too heavy.");
    for (const auto& m : player->With(202)) EXPECT_EQ(Get<std::uint32_t>(m.bytes, 0), 4012u);
}

// On the server the client is told the speed (net message 35) and shown no text itself.
TEST_F(CharValues, TheServerSendsTheSpeedToTheClient) {
    Modifiers({{16, 1.0f, {}}});
    testsupport::RecordingSender sender;
    // The role and the sender are set before Build, so the record is already created as a server's
    // record.
    context.isServer = 1;
    context.isClient = 0;
    context.sessionManager = &sender;
    Build();
    // Whatever was sent while building is dropped, so that the last entry belongs to the call
    // under test.
    sender.sent.clear();
    record->ApplyMovementFactor(0.0f);
    EXPECT_TRUE(player->texts.empty());
    ASSERT_FALSE(sender.sent.empty());
    const std::vector<BYTE>& zero = sender.sent.back().bytes;
    ASSERT_EQ(zero.size(), 6u);
    EXPECT_EQ(zero[3], 37);
    EXPECT_EQ(zero[4], 35);
    EXPECT_EQ(zero[5], 0);
    record->ApplyMovementFactor(0.5f);
    // The last byte is the speed as a whole percentage: 47.5 is cut to 47, not rounded to 48.
    EXPECT_EQ(sender.sent.back().bytes[5], 47);  // 0.5 x 0.95 x 100, truncated
}

TEST_F(CharValues, RecalculationSendsTheArmourTableOnce) {
    Modifiers({{11, 0.9f, {}}});
    Build();
    // The table goes out as three rows of ten 16-bit numbers, 60 bytes, so entry [1][3] is number
    // 13 and [2][9] number 29. Fractions are cut toward zero: 12.9 becomes 12 and -7.6 becomes -7.
    record->armour[0][0] = 12.9f;
    record->armour[1][3] = -7.6f;
    record->armour[2][9] = 1e6f;  // held at the 16-bit range
    // This mark is what makes the recalculation send the table. The call clears it, so the second
    // recalculation below must not send another.
    record->recalcPending = 1;
    record->RecalcCharacter();
    const auto sent = player->With(184);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].bytes.size(), 60u);
    EXPECT_EQ(Get<std::int16_t>(sent[0].bytes, 0), 12);
    EXPECT_EQ(Get<std::int16_t>(sent[0].bytes, 2 * 13), -7);
    EXPECT_EQ(Get<std::int16_t>(sent[0].bytes, 2 * 29), 32767);
    EXPECT_EQ(record->recalcPending, 0);
    EXPECT_EQ(record->recalcNow, 0);
    EXPECT_NEAR(record->staminaGain, 0.9f, 1e-6f);
    // Psi gain depends on the maximum of the pool, so it is compared with the value the record
    // holds after the recalculation.
    EXPECT_NEAR(record->psiGain, (record->maxPsi / 70.0f + 1.0f) * 0.09f, 1e-5f);
    EXPECT_NEAR(record->healthCeiling, 1.2f * record->maxHealth, 1e-3f);
    record->RecalcCharacter();
    EXPECT_EQ(player->With(184).size(), 1u);
}

TEST_F(CharValues, SkillLevelFromTheSkillValues) {
    Build();
    struct Case {
        float value;  // of each of the five skills
        std::uint8_t level;
    };
    // The level is cut to a whole number, so 0.5 gives 0, and it is held at 127, so 200 does not
    // go through.
    const Case cases[] = {{1, 1}, {100, 100}, {200, 127}, {0.5f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        for (std::size_t i = 1; i < record->skills.size(); ++i) record->skills[i].value = c.value;
        // If skill 0 were counted, its 1000 would push the level far above the expected one in the
        // low cases.
        record->skills[0].value = 1000;  // skill 0 has no rules
        player->messages.clear();
        // A notice is due only when the level changes. The level before the call decides what to
        // expect, so the first case holds whatever level the record starts with.
        const std::uint8_t before = record->skillLevel;
        record->UpdateSkillLevel();
        EXPECT_EQ(record->skillLevel, c.level);
        std::size_t levelNotices = 0;
        // Message 8004 also carries other notices, such as spiritlight with a first byte of 3.
        // Only those with first byte 4, three bytes in length and the new level are counted.
        for (const auto& m : player->With(8004))
            if (m.bytes.size() == 3 && m.bytes[0] == 4 && m.bytes[1] == c.level) ++levelNotices;
        EXPECT_EQ(levelNotices > 0, before != c.level);
    }
}

TEST_F(CharValues, SpiritlightFromTheKarmaValue) {
    // The values by faction exist only if the table has rows; the test writes to entry 0, so it
    // needs at least one.
    Write("Factions.csv", {{{"EntryId", "1"}}, {{"EntryId", "2"}}});
    Build();
    ASSERT_FALSE(record->factionValues.empty());
    struct Case {
        float karma;
        std::uint8_t light;
    };
    // The light is 128 plus a thousandth of the karma: -10000 gives 118 and 10000 gives 138. The
    // huge values must be held at 0 and 255 rather than wrap around in the byte.
    const Case cases[] = {{-10000, 118}, {10000, 138}, {0, 128}, {1e12f, 255}, {-1e12f, 0}, {10000, 138}};
    std::uint8_t last = record->spiritlight;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.karma);
        player->messages.clear();
        record->factionValues[0] = c.karma;
        record->UpdateSpiritlight();
        EXPECT_EQ(record->spiritlight, c.light);
        const auto sent = player->With(8004);
        if (c.light == last) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].bytes, (std::vector<std::uint8_t>{3, c.light}));
        }
        last = c.light;
    }
}

// Quick-slot weapons, the armour answer of 187, the health and the sub-skills, weighted
// by the settings of the profession's class.
class CombatRank : public CharValues {
protected:
    // The weapon in slot 0 is usable: a requirement list that always passes (in game
    // mode 3 it must name 2030).
    void Tables(const std::vector<std::pair<int, float>>& settings, bool mode3 = false) {
        testfiles::WriteFile(logs / "definitions" / "ItemRestrictions.csv",
                             mode3 ? "EntryId,Enabled,Target,Value\n500,1,2030,0\n"
                                   : "EntryId,Enabled,Target,Value\n500,1,1100,0\n");
        // Only item 500 may count. The others each fail for one reason and have higher levels (80,
        // 90, 99), so counting one by mistake would change the rank.
        Write("Items.csv", {
                               {{"EntryId", "500"}, {"Type", "1"}, {"Value1", "900"}},
                               {{"EntryId", "501"}, {"Type", "1"}, {"Value1", "901"}},
                               {{"EntryId", "502"}, {"Type", "2"}, {"Value1", "902"}},
                               {{"EntryId", "503"}, {"Type", "1"}, {"Value1", "903"}},
                           });
        Write("Weapons.csv", {
                                 {{"EntryId", "900"}, {"Level", "30"}, {"Type", "0"}},
                                 {{"EntryId", "901"}, {"Level", "80"}, {"Type", "12"}},  // not a combat kind
                                 {{"EntryId", "902"}, {"Level", "90"}, {"Type", "0"}},   // not a weapon item
                                 {{"EntryId", "903"}, {"Level", "99"}, {"Type", "0"}},   // only in the hand
                             });
        // The class of the profession picks the weights, so class 1 makes settings 210 to 212
        // apply.
        Write("Professions.csv", {{{"EntryId", "20"}, {"CharacterClass", "1"}}});
        Settings(settings);
        Build();
        record->charClass = 20;
        // Items are created after Build, once their definitions are loaded, and are placed
        // straight into the gear slots. Slot 10 is the hand and lies outside the quick slots that
        // the rank looks at.
        for (auto [slot, type] : std::vector<std::pair<int, int>>{{0, 500}, {3, 501}, {5, 502}, {10, 503}})
            record->gear[static_cast<std::size_t>(slot)] =
                CS_BASEITEMDATA::CreateNewItem(&context, static_cast<std::uint16_t>(type), 0.0f, 200.0f, 0);
        const float subs[][2] = {{22, 10}, {6, 20}, {23, 30}, {24, 40}, {25, 50}, {26, 60}};  // mean 35
        for (const auto& s : subs) record->subSkills[static_cast<std::size_t>(s[0])].value = s[1];
        record->maxHealth = 600;
    }
    static std::array<std::uint8_t, 60> Resistances() {
        // Zone means 12, 10 (63 / 6) and 3: armour term 25 / 3 = 8.
        std::array<std::uint8_t, 60> block{};
        const std::int16_t zones[3][6] = {{12, 12, 12, 12, 12, 12}, {10, 11, 10, 11, 10, 11}, {3, 3, 3, 3, 3, 3}};
        // Each zone takes 20 bytes, ten 16-bit numbers, and the six kinds start at the second one.
        // The 99s at bytes 0 and 14 sit just before and just after the six of the first zone, so
        // reading one too many on either side raises the mean.
        for (int z = 0; z < 3; ++z)
            for (int k = 0; k < 6; ++k) Put(block.data(), static_cast<std::size_t>(z * 20 + 2 + 2 * k), zones[z][k]);
        block[0] = block[14] = 99;  // outside the six kinds
        return block;
    }
};

TEST_F(CombatRank, FromWeaponsArmourHealthAndSkills) {
    // Class 1: a = 210, b = 212, c = 211; W1, W2, Wh = 240, 241, 242.
    Tables({{210, 2}, {212, 0.5f}, {211, 1}, {240, 1}, {241, 0.5f}, {242, 2}});
    player->resistances = Resistances();
    record->UpdateCombatRank();
    // 30 x 1 x 2 + 2 x 600 x 0.5 / 1200 + (8 + 35) x 0.5 x 1 = 82
    EXPECT_EQ(record->combatRank, 82);
    const auto sent = player->With(8004);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, (std::vector<std::uint8_t>{4, record->skillLevel, 82}));
    EXPECT_EQ(player->With(187).size(), 1u);

    // Without an armour answer the armour term is 0: 60 + 0.5 + 17.5.
    player->resistances.reset();
    // Earlier notices are cleared, but the rank stays at 82, so the drop to 78 is a real change.
    player->messages.clear();
    record->UpdateCombatRank();
    EXPECT_EQ(record->combatRank, 78);
    // Unchanged: no notice.
    player->messages.clear();
    record->UpdateCombatRank();
    EXPECT_TRUE(player->With(8004).empty());
}

TEST_F(CombatRank, KeptForcedAndInGameModeThree) {
    Tables({{210, 2}, {212, 0.5f}, {211, 1}, {250, 1}, {251, 0.1f}, {252, 0}}, true);
    // The starting rank differs from the result, so a zero answer wrongly taken as keep would show
    // up as 33.
    record->combatRank = 33;
    player->keepRank = 0;  // a zero answer keeps nothing
    context.renderMode = 3;
    player->resistances = Resistances();
    record->UpdateCombatRank();
    // s = (50 + 40) / 2 = 45 and the armour term the same, unasked: 60 + (45 + 45) x 0.1 = 69.
    EXPECT_EQ(record->combatRank, 69);
    EXPECT_TRUE(player->With(187).empty());

    player->keepRank = 1;
    // Sub-skill 25 at 250 would lift the mean to 145 and the rank to 60 + 290 x 0.1 = 89; staying
    // at 69 shows that the nonzero answer stopped the change.
    record->subSkills[25].value = 250;
    record->UpdateCombatRank();
    EXPECT_EQ(record->combatRank, 69);

    // The answer to keep the rank is withdrawn first, so that the forced rank is tested by itself.
    // It replaces the calculated one and is still announced like any other change.
    player->keepRank.reset();
    record->forcedCombatRank = 7;
    player->messages.clear();
    record->UpdateCombatRank();
    EXPECT_EQ(record->combatRank, 7);
    ASSERT_EQ(player->With(8004).size(), 1u);
    EXPECT_EQ(player->With(8004)[0].bytes[2], 7);
}

TEST_F(CombatRank, WithoutWeightsAtLeastOne) {
    // With no settings each weight is 0 and so is the sum, whatever the weapon and skills are; the
    // rank is then raised to its minimum of 1.
    Tables({});
    record->UpdateCombatRank();
    EXPECT_EQ(record->combatRank, 1);
    // No profession row: the weights are 1, the settings of the mode still count (missing: 0).
    record->charClass = 77;
    record->UpdateCombatRank();
    EXPECT_EQ(record->combatRank, 1);
}

TEST_F(CharValues, MaxAllSkills) {
    Modifiers({{16, 1.0f, {}}});
    Build();
    // Points already held must survive: the 100 from the new level are added to these 5, which
    // gives 105.
    record->skills[2].points = 5;
    record->MaxAllSkills();
    EXPECT_EQ(record->skills[0].level, 1);  // skill 0 has no rules
    EXPECT_EQ(record->skills[2].level, 100);
    EXPECT_EQ(record->skills[2].value, 100.0f);
    EXPECT_EQ(record->skills[2].points, 105);
    // Experience is set to match the new level, so level and experience agree after the jump.
    EXPECT_EQ(record->skills[2].xp, XpForLevel(100));
    EXPECT_EQ(record->subSkills[13].tier, 5);
    EXPECT_EQ(record->subSkills[13].points, 100u);
    EXPECT_FALSE(player->With(135).empty());  // the speed factor and movement were refreshed
}

}  // namespace
