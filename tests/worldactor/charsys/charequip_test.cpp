// Which items the character may use, where armour goes, the modifiers worn implants and
// armour give and take back, and the re-check that drops or renews them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/charcommands.h"
#include "tests/support/recordingsound.h"
#include "tests/support/vfiles.h"
#include "tests/worldactor/charsys/equipfixture.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/charequip.h"

namespace {

// Each test starts from the same small set of tables, written in SetUp before BuildRecord creates
// the record. A test that needs other rows or settings writes them before its own BuildRecord
// call.
class Equip : public equiptest::Fixture {
protected:
    // The rows are linked by number. The third column of an item names its row in the table for
    // its kind: 600 points to weapon row 900, and 611 points to armour row 2, which has type 8 and
    // takes modifier group 2. Changing one number here means following it through the other tables
    // and the expected values below.
    void Tables() {
        Items({
            {600, 1, 900, 0},   // a weapon needing skill 3 at 40
            {601, 4, 1, 0},     // an implant
            {610, 9, 1, 0},     // armour type 3
            {611, 9, 2, 0},     // armour type 8
            {612, 9, 3, 0},     // armour type 9
            {613, 9, 99, 0},    // armour without a row
            {620, 5, 0, 0},     // no requirement list
            {621, 5, 0, 0},     // a list naming 2030
            {2300, 4, 1, 0},    // the free implant
            {2310, 5, 0, 0},    // a list it never checks
        });
        Write("Weapons.csv", {{{"EntryId", "900"}, {"Level", "10"}, {"Type", "0"}}});
        // A target of 1000 plus n asks for skill n, so 600 needs skills[3] at 40. 2300 and 2310
        // ask for 250 of the same skill, which no test grants, so they can pass only when their
        // list is not consulted. 621 has two rows, and both must hold.
        testfiles::WriteFile(logs / "definitions" / "ItemRestrictions.csv",
                             "EntryId,Enabled,Target,Value\n600,1,1003,40\n621,1,2030,0\n621,1,1100,9\n"
                             "2300,1,1003,250\n2310,1,1003,250\n");
        Typed("Implants.csv", {{1, 1}});
        // Group 1 mixes a skill (1002), two sub-skills (5 and 6) and a resistance (2205). The
        // fractions 0.4 and -0.2 are there to reach the rule that lifts small modifiers to a whole
        // 1 or -1.
        Grouped("ImplantModifiers.csv", {{1, {{1002, 2.0f}, {5, 0.4f}, {2205, 3.0f}, {6, -0.2f}}}});
        Typed("Armors.csv", {{1, 3}, {2, 8}, {3, 9}});
        // Each group also holds entries its armour type must ignore: type 3 skips the skill entry
        // 1002, and type 9 skips the resistance 2205. An effect with too many entries therefore
        // shows a broken type filter.
        Grouped("ArmorModifiers.csv", {{1, {{2205, 0.4f}, {1002, 5.0f}}},
                                       {2, {{5, 2.0f}, {1002, 4.0f}, {2203, 2.0f}, {3503, 0.2f}}},
                                       {3, {{3503, 0.3f}, {2205, 5.0f}}}});
        Write("Professions.csv", {{{"EntryId", "20"}, {"CharacterClass", "1"}}});
    }
    void SetUp() override {
        equiptest::Fixture::SetUp();
        Tables();
    }
};

TEST_F(Equip, RequirementsDecideWhetherAnItemIsUsable) {
    BuildRecord();
    // The cases write skills[3] directly, so the record needs at least four skills before the loop
    // may run.
    ASSERT_GE(record->skills.size(), 4u);
    struct Case {
        const char* name;
        std::function<void(FULLCHARSYSTEM&, HOSTCONTEXT&)> setup;
        std::uint16_t type;
        std::vector<std::uint8_t> conditions;  // empty: no condition values
        bool withItem;
        bool usable;
    };
    // The inner lambda captures the value by copy because it outlives the call that made it; it is
    // stored in the case table and run later.
    auto skill3 = [](float value) {
        return [value](FULLCHARSYSTEM& r, HOSTCONTEXT&) { r.skills[3].value = value; };
    };
    auto lock = [](std::uint8_t count) {
        return [count](FULLCHARSYSTEM& r, HOSTCONTEXT&) {
            r.skills[3].value = 50;
            r.weaponLockCount = count;
        };
    };
    auto mode3 = [](FULLCHARSYSTEM&, HOSTCONTEXT& c) { c.renderMode = 3; };
    // The order of the checks shows in pairs of cases. The free implant 2300 passes with its list
    // unmet and without condition values, yet fails once its condition is 0, so the exemption does
    // not cover broken items. Mode 3 turns the default round: an item without a list is usable
    // outside it and refused inside it, unless its list names 2030.
    const Case cases[] = {
        {"weapon locked", lock(1), 600, {200, 200}, true, false},
        {"weapon lock released", lock(0), 600, {200, 200}, true, true},
        {"skill 39.95 meets 40", skill3(39.95f), 600, {200, 200}, true, true},
        {"skill 39.85 misses 40", skill3(39.85f), 600, {200, 200}, true, false},
        {"by type alone, skill met", skill3(40.0f), 600, {}, false, true},
        {"broken item", skill3(50.0f), 600, {0, 200}, true, false},
        {"implant without condition values", {}, 601, {}, true, false},
        {"implant with condition values", {}, 601, {100, 100}, true, true},
        {"free implant without condition values, its list unmet", {}, 2300, {}, true, true},
        {"free implant broken", {}, 2300, {0, 0}, true, false},
        {"no list outside mode 3", {}, 620, {}, true, true},
        {"no list in mode 3", mode3, 620, {}, true, false},
        {"free implant in mode 3", mode3, 2300, {}, true, true},
        {"weapon in mode 3 without 2030", [](FULLCHARSYSTEM& r, HOSTCONTEXT& c) {
             c.renderMode = 3;
             r.skills[3].value = 50;
         }, 600, {200}, true, false},
        {"list naming 2030 in mode 3", mode3, 621, {}, true, true},
        {"list naming 2030 outside mode 3", {}, 621, {}, true, false},
        {"list never checked", {}, 2310, {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These three fields are the ones the setups change, so resetting them keeps one case from
        // leaking into the next. The skill falls back to 1, well below the 40 that weapon 600
        // needs.
        context.renderMode = 0;
        record->weaponLockCount = 0;
        record->skills[3].value = 1;
        // Several cases carry no setup, and calling an empty std::function throws, hence the test
        // before the call.
        if (c.setup) c.setup(*record, context);
        // A null item asks about the type alone, where no condition can be judged. The unique_ptr
        // frees the item, since CanUseItem only looks at it.
        std::unique_ptr<CS_BASEITEMDATA> item(c.withItem ? Item(c.type, c.conditions) : nullptr);
        EXPECT_EQ(record->CanUseItem(c.type, item.get()), c.usable);
    }
}

TEST_F(Equip, EachRequirementIdAgainstTheRecord) {
    // Class 2 replaces the fixture's class 1 so that the 2004 cases can tell a real match from a
    // mismatch: value 2 passes and value 1 fails for charClass 20.
    Write("Professions.csv", {{{"EntryId", "20"}, {"CharacterClass", "2"}}});
    BuildRecord();
    struct Case {
        std::uint32_t id;
        std::uint16_t value;
        std::function<void(FULLCHARSYSTEM&)> setup;
        bool passes;
    };
    // Most ids come as a pair on both sides of their limit. Sub-skills count after scaling, so 15
    // with a scale of 2 meets 30. For 2003 the limit of 20 lies between 79.4 and 79.5, which fits
    // rounding first: 79.5 gives 80 and leaves 20 of 100, while 79.4 gives 79 and leaves 21. For
    // 2012 the skill must match before the level counts, so level 9 in skill 3 does not help.
    const Case cases[] = {
        {5, 30, [](FULLCHARSYSTEM& r) { r.subSkills[5].value = 30; }, true},
        {5, 30, [](FULLCHARSYSTEM& r) { r.subSkills[5].value = 29.8f; }, false},
        {5, 30, [](FULLCHARSYSTEM& r) { r.subSkills[5].value = 15, r.skillFactorScale = 2; }, true},
        {999, 250, {}, true},  // no such sub-skill
        {1099, 250, {}, true},  // no such skill
        {1500, 9, {}, true},
        {2000, 1, [](FULLCHARSYSTEM& r) { r.malusEnabled = 1; }, true},
        {2000, 1, [](FULLCHARSYSTEM& r) { r.malusEnabled = 0; }, false},
        {2000, 0, [](FULLCHARSYSTEM& r) { r.malusEnabled = 0; }, true},
        {2000, 0, [](FULLCHARSYSTEM& r) { r.malusEnabled = 1; }, false},
        {2001, 40, [](FULLCHARSYSTEM& r) { r.stat3501Value = 40; }, true},
        {2001, 40, [](FULLCHARSYSTEM& r) { r.stat3501Value = 39; }, false},
        {2002, 3, [](FULLCHARSYSTEM& r) { r.factionId = 3; }, true},
        {2002, 3, [](FULLCHARSYSTEM& r) { r.factionId = 4; }, false},
        {2003, 20, [](FULLCHARSYSTEM& r) { r.skillScalePercent = 79.5f; }, true},
        {2003, 20, [](FULLCHARSYSTEM& r) { r.skillScalePercent = 79.4f; }, false},
        {2004, 2, [](FULLCHARSYSTEM& r) { r.charClass = 20; }, true},
        {2004, 1, [](FULLCHARSYSTEM& r) { r.charClass = 20; }, false},
        {2004, 0, [](FULLCHARSYSTEM& r) { r.charClass = 77; }, true},  // no profession
        {2004, 2, [](FULLCHARSYSTEM& r) { r.charClass = 77; }, false},
        {2012, 5, [](FULLCHARSYSTEM& r) { r.wocSkill = 2, r.wocLevel = 5; }, true},
        {2012, 5, [](FULLCHARSYSTEM& r) { r.wocSkill = 3, r.wocLevel = 9; }, false},
        {2012, 5, [](FULLCHARSYSTEM& r) { r.wocSkill = 2, r.wocLevel = 4; }, false},
        {2020, 0, [](FULLCHARSYSTEM& r) { r.requirement2020Value = 0.02f; }, true},
        {2020, 0, [](FULLCHARSYSTEM& r) { r.requirement2020Value = 0.01f; }, false},
        {2030, 0, {}, false},  // outside mode 3
        {2999, 9, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.value));
        // A fresh record for every case, because the setups touch many different fields and
        // nothing here puts them back.
        BuildRecord();
        if (c.setup) c.setup(*record);
        // The addresses of the single id and value serve as arrays of length one.
        EXPECT_EQ(record->MeetsRequirements(1, &c.id, &c.value, false), c.passes);
    }
    // The first failure ends the list, whatever follows.
    const std::uint32_t ids[] = {1500, 2030, 1500};
    const std::uint16_t values[] = {0, 0, 0};
    // 1500 passes on its own in the table above, so the refusal has to come from 2030 in the
    // middle.
    EXPECT_FALSE(record->MeetsRequirements(3, ids, values, true));
    // A missing id array with a count above zero is refused instead of being read.
    EXPECT_FALSE(record->MeetsRequirements(2, nullptr, values, true));
}

TEST_F(Equip, ArmourFindsTheSlotOfItsType) {
    BuildRecord();
    // Type 8 dropped anywhere on the armour slots goes to 39 and refreshes 46 beside it.
    record->gear[46] = Item(612);
    ASSERT_TRUE(Owned(tempeffect::KindArmour, 46).empty());
    // 612 was put into the array by hand and so has no effect yet. That makes the effect found on
    // slot 46 below proof that putting on type 8 refreshed the neighbour, not a leftover.
    ASSERT_TRUE(record->PutArmour(44, Item(611)));
    ASSERT_NE(record->gear[39], nullptr);
    EXPECT_EQ(record->gear[44], nullptr);
    EXPECT_EQ(Owned(tempeffect::KindArmour, 39).size(), 1u);
    EXPECT_EQ(Owned(tempeffect::KindArmour, 46).size(), 1u);
    // Two items are worn, but only 611 went through PutArmour, and the load is expected to be 1.
    EXPECT_FLOAT_EQ(record->load, 1.0f);
    player->texts.clear();

    // Type 9 goes to 46; taken now.
    CS_BASEITEMDATA* special = Item(612);
    // A refused item still belongs to the caller, so each failed call here is followed by a
    // delete. After a successful call the gear slot holds the item and the test must not free it.
    EXPECT_FALSE(record->PutArmour(40, special));
    EXPECT_EQ(player->texts, (std::vector<std::string>{"Slot taken."}));
    delete special;

    // Type 3 into its own slot 42; a broken one is refused with the other text.
    player->texts.clear();
    CS_BASEITEMDATA* broken = Item(610, {0, 0});
    EXPECT_FALSE(record->PutArmour(42, broken));
    EXPECT_EQ(record->gear[42], nullptr);
    EXPECT_EQ(player->texts, (std::vector<std::string>{"Not usable."}));
    delete broken;

    // Not an armour slot, not armour, no armour row: refused without a word.
    player->texts.clear();
    // The armour slots run from 39 to 46, so 38 and 47 test both edges. The last two pairs use a
    // valid slot, which leaves the item itself as the reason for the refusal.
    for (auto [slot, type] : std::vector<std::pair<int, std::uint16_t>>{{38, 610}, {47, 610}, {-1, 610}, {40, 601}, {40, 613}}) {
        CS_BASEITEMDATA* item = Item(type);
        EXPECT_FALSE(record->PutArmour(slot, item)) << slot << " " << type;
        delete item;
    }
    EXPECT_FALSE(record->PutArmour(40, nullptr));
    EXPECT_TRUE(player->texts.empty());
}

TEST_F(Equip, PuttingArmourOnSoundsInTheWorldButNotForTheSpecialSlot) {
    BuildRecord();
    testsupport::RecordingSound sound(context);
    ASSERT_TRUE(record->PutArmour(40, Item(611)));
    ASSERT_TRUE(record->PutArmour(40, Item(612)));  // type 9: slot 46, silent
    // Slot 46 already holds 612, yet this succeeds: the given slot only has to be an armour slot,
    // and the taken check applies to slot 42, where type 3 ends up.
    ASSERT_TRUE(record->PutArmour(46, Item(610)));  // type 3: slot 42
    ASSERT_EQ(sound.Sounds().size(), 2u);
    for (const testsupport::RecordedSound& s : sound.Sounds()) {
        EXPECT_EQ(s.id, charequip::SoundEquip);
        EXPECT_FLOAT_EQ(s.range, 300.0f);
    }
    // Effects off: nothing.
    context.effectsOn = 0;
    sound.Clear();
    // Slot 42 has to be emptied first. Otherwise the next call would be refused as taken, and the
    // silence would say nothing about effectsOn. The pointer is cleared because delete leaves it
    // dangling.
    delete record->gear[42];
    record->gear[42] = nullptr;
    ASSERT_TRUE(record->PutArmour(42, Item(610)));
    EXPECT_TRUE(sound.Sounds().empty());
}

TEST_F(Equip, ArmourModifiersByTypeAndTheirStats) {
    BuildRecord();
    // Profession 20 has character class 1 in the tables, which selects the factor p for
    // resistances.
    record->charClass = 20;
    const float before = record->skills[2].value;
    ASSERT_TRUE(record->PutArmour(42, Item(610)));
    // Type 3: only the resistance, in the second zone; 0.4 x p is forced to 1.
    auto effects = Owned(tempeffect::KindArmour, 42);
    ASSERT_EQ(effects.size(), 1u);
    ASSERT_EQ(effects[0]->GetEntryCount(), 1);
    // The table says 2205, and the zone goes into the tens digit: 2215, 2225 and 2235 stand for
    // zones 0, 1 and 2. So 2225 is resistance 5 of the second zone and lands in armour[1][5].
    EXPECT_EQ(effects[0]->Entries()[0].target, 2225);
    EXPECT_FLOAT_EQ(effects[0]->Entries()[0].value, 1.0f);
    EXPECT_FLOAT_EQ(record->armour[1][5], 1.0f);
    EXPECT_EQ(record->recalcPending, 1);
    EXPECT_FLOAT_EQ(record->skills[2].value, before);

    // Type 8: sub-skill x b, skill x a (0.75), a resistance in all three zones, the rest as is.
    ASSERT_TRUE(record->PutArmour(39, Item(611)));
    effects = Owned(tempeffect::KindArmour, 39);
    ASSERT_EQ(effects.size(), 1u);
    std::vector<std::pair<int, float>> got;
    for (const CS_TEMPEFFECTENTRY& e : effects[0]->Entries()) got.emplace_back(e.target, e.value);
    // Traced from group 2: sub-skill 5 stays 2, skill 1002 becomes 4 x 0.75 = 3, resistance 2203
    // is split into 2213, 2223 and 2233 with 2 each, and 3503 is lifted from 0.2 to 1.
    EXPECT_EQ(got, (std::vector<std::pair<int, float>>{{5, 2}, {1002, 3}, {2213, 2}, {2223, 2}, {2233, 2}, {3503, 1}}));
    EXPECT_FLOAT_EQ(record->skills[2].value, before + 3.0f);
    // Three zones with 2 each make 6, so the sum catches a zone that was left out or counted
    // twice.
    EXPECT_FLOAT_EQ(record->armour[0][3] + record->armour[1][3] + record->armour[2][3], 6.0f);

    // Type 9: only the special stat, at least 1.
    record->RemoveArmourEffect(39);
    EXPECT_FLOAT_EQ(record->skills[2].value, before);
    EXPECT_FLOAT_EQ(record->armour[0][3] + record->armour[1][3] + record->armour[2][3], 0.0f);
    delete record->gear[39];
    record->gear[39] = nullptr;
    // Slot 45 is passed but the effect is looked up on 46, since type 9 has its own slot. Its
    // group also lists 2205 with 5, which must not appear among the entries.
    ASSERT_TRUE(record->PutArmour(45, Item(612)));
    effects = Owned(tempeffect::KindArmour, 46);
    ASSERT_EQ(effects.size(), 1u);
    ASSERT_EQ(effects[0]->GetEntryCount(), 1);
    EXPECT_EQ(effects[0]->Entries()[0].target, 3503);
    EXPECT_FLOAT_EQ(effects[0]->Entries()[0].value, 1.0f);
}

TEST_F(Equip, TheProfessionFactorScalesResistances) {
    // The factors 3 and 7 lift 0.4 to 1.2 and 2.8. Both lie above the minimum of 1, so the minimum
    // cannot hide a wrong factor as it would with a small one.
    Settings({{83, 3.0f}, {82, 7.0f}});
    BuildRecord();
    record->charClass = 20;  // class 1: setting 83
    ASSERT_TRUE(record->PutArmour(42, Item(610)));
    EXPECT_FLOAT_EQ(Owned(tempeffect::KindArmour, 42)[0]->Entries()[0].value, 1.2f);
    record->charClass = 0;  // no profession: setting 82
    // Changing the profession does not touch an effect already built, so it has to be refreshed.
    // The refresh must take back the old 1.2 before adding 2.8; otherwise armour[1][5] would read
    // 4.0.
    record->RefreshArmourEffect(42);
    ASSERT_EQ(Owned(tempeffect::KindArmour, 42).size(), 1u);
    EXPECT_FLOAT_EQ(Owned(tempeffect::KindArmour, 42)[0]->Entries()[0].value, 2.8f);
    EXPECT_FLOAT_EQ(record->armour[1][5], 2.8f);
}

TEST_F(Equip, ImplantModifiersAreScaledAndTakenBackWhole) {
    BuildRecord();
    // The values are noted before the implant is worn, because the test ends by checking that
    // removal returns to exactly these numbers.
    const float skill = record->skills[2].value;
    const float sub5 = record->subSkills[5].value;
    const float sub6 = record->subSkills[6].value;
    record->gear[27] = Item(601);
    record->RefreshImplantEffect(27);
    record->RefreshImplantEffect(27);  // again: still one record, counted once
    auto effects = Owned(tempeffect::KindImplant, 27);
    ASSERT_EQ(effects.size(), 1u);
    std::vector<std::pair<int, float>> got;
    // A negative modifier is stored as a positive amount with the subtract operation, so the sign
    // is put back for the comparison. The -0.2 of sub-skill 6 is held as 1 with OpSubtract and
    // reads as -1 here.
    for (const CS_TEMPEFFECTENTRY& e : effects[0]->Entries())
        got.emplace_back(e.target, e.operation == tempeffect::OpSubtract ? -e.value : e.value);
    // (1002, 2) x 0.75 = 1.5; 0.4 forced to 1 and -0.2 to -1; the resistance untouched.
    EXPECT_EQ(got, (std::vector<std::pair<int, float>>{{1002, 1.5f}, {5, 1}, {2205, 3}, {6, -1}}));
    EXPECT_FLOAT_EQ(record->skills[2].value, skill + 1.5f);
    EXPECT_FLOAT_EQ(record->subSkills[5].value, sub5 + 1.0f);
    EXPECT_FLOAT_EQ(record->subSkills[6].value, sub6 - 1.0f);

    record->RemoveImplantEffect(27);
    EXPECT_TRUE(record->tempEffects.empty());
    EXPECT_FLOAT_EQ(record->skills[2].value, skill);
    EXPECT_FLOAT_EQ(record->subSkills[5].value, sub5);
    EXPECT_FLOAT_EQ(record->subSkills[6].value, sub6);

    // Outside the implant slots, or not an implant: no effect.
    record->gear[40] = Item(601);
    record->RefreshImplantEffect(40);
    record->gear[28] = Item(610);
    record->RefreshImplantEffect(28);
    record->RefreshImplantEffect(-3);
    record->RefreshImplantEffect(99);
    EXPECT_TRUE(record->tempEffects.empty());
}

TEST_F(Equip, TheRecheckDropsRenewsAndBuilds) {
    BuildRecord();
    const float skill = record->skills[2].value;
    // Worn without an effect: the re-check builds it.
    record->gear[26] = Item(601);
    record->RecheckImplants();
    ASSERT_EQ(Owned(tempeffect::KindImplant, 26).size(), 1u);
    EXPECT_FLOAT_EQ(record->skills[2].value, skill + 1.5f);

    // Broken now: its effect goes.
    record->gear[26]->SetCondition(0, 0);
    record->RecheckImplants();
    EXPECT_TRUE(Owned(tempeffect::KindImplant, 26).empty());
    EXPECT_FLOAT_EQ(record->skills[2].value, skill);
    ASSERT_NE(record->gear[26], nullptr) << "the item stays";

    // Worn with an effect but without condition values: a fresh item keeps the effect.
    delete record->gear[26];
    record->gear[26] = Item(601, {});
    // An implant without condition values counts as unusable, but the refresh still gives it an
    // effect. That effect has to exist before the re-check, because it is what sets this case
    // apart from a plain unusable implant.
    record->RefreshImplantEffect(26);
    const CS_BASEITEMDATA* old = record->gear[26];
    record->RecheckImplants();
    ASSERT_NE(record->gear[26], nullptr);
    EXPECT_NE(record->gear[26], old);
    EXPECT_EQ(record->gear[26]->GetType(), 601);
    ASSERT_GE(record->gear[26]->GetConditionCount(), 2);
    EXPECT_EQ(record->gear[26]->GetCondition(0), 255);
    EXPECT_EQ(record->gear[26]->GetCondition(1), 255);
    EXPECT_EQ(Owned(tempeffect::KindImplant, 26).size(), 1u);
    // Still a single 1.5 above the start, so renewing the item did not add its modifiers a second
    // time.
    EXPECT_FLOAT_EQ(record->skills[2].value, skill + 1.5f);

    // Armour the same way: broken armour loses its effect in the value update.
    ASSERT_TRUE(record->PutArmour(42, Item(610)));
    ASSERT_FLOAT_EQ(record->armour[1][5], 1.0f);
    record->gear[42]->SetCondition(0, 0);
    // Armour is re-checked from RecalcCharacter, whereas the implants above had their own call.
    record->RecalcCharacter();
    EXPECT_TRUE(Owned(tempeffect::KindArmour, 42).empty());
    EXPECT_FLOAT_EQ(record->armour[1][5], 0.0f);
}

TEST_F(Equip, TheCombatRankCountsOnlyUsableWeapons) {
    Settings({{210, 1}, {212, 0}, {211, 0}, {240, 1}, {241, 0}, {242, 0}});
    BuildRecord();
    record->charClass = 20;
    record->gear[0] = Item(600);
    // Skill 50 clears the 40 that weapon 600 asks for. Without it the weapon would not count in
    // the first rank either, and the comparison at the end would have nothing to show.
    record->skills[3].value = 50;
    record->UpdateCombatRank();
    const int usable = record->combatRank;
    EXPECT_EQ(usable, 10);  // weapon level 10 x a
    // The lock is the only change between the two updates, so a lower rank can come only from the
    // weapon dropping out.
    record->weaponLockCount = 1;
    record->UpdateCombatRank();
    EXPECT_LT(record->combatRank, usable);
}

TEST_F(Equip, RecalculatingCountsEveryEffectOnce) {
    BuildRecord();
    // The start is taken from the level and not from the value, since recalculating is expected to
    // rebuild the value as level plus effects.
    const float skill = static_cast<float>(record->skills[2].level);
    record->gear[26] = Item(601);
    record->RefreshImplantEffect(26);
    ASSERT_TRUE(record->PutArmour(39, Item(611)));
    // Repeating the call shows that it starts afresh each time. Every pass must end at 1.5 from
    // the implant plus 3 from the armour; a pass that added to the previous result would drift
    // upwards.
    for (int i = 0; i < 3; ++i) record->RecalculateEffects();
    EXPECT_FLOAT_EQ(record->skills[2].value, skill + 1.5f + 3.0f);
    EXPECT_EQ(record->tempEffects.size(), 2u);
    EXPECT_EQ(record->recalcNow, 0) << "the derived values are computed with it";

    // Worn items changed under it (a record read): their effects follow what is worn.
    delete record->gear[39];
    record->gear[39] = nullptr;
    // The armour is deleted and the second implant placed without telling the effect list, so the
    // list is out of date in both directions. Afterwards the 3 from slot 39 is gone and the equal
    // implants in 26 and 30 add up to 1.5 + 1.5.
    record->gear[30] = Item(601);
    record->RecalculateEffects();
    EXPECT_TRUE(Owned(tempeffect::KindArmour, 39).empty());
    EXPECT_EQ(Owned(tempeffect::KindImplant, 30).size(), 1u);
    EXPECT_FLOAT_EQ(record->skills[2].value, skill + 1.5f + 1.5f);
}

// What a record wears and holds, and what that gives it, for comparing two records.
struct EquipState {
    std::vector<std::pair<int, int>> gear;  // slot, type
    std::vector<int> inventory;             // types in order
    std::vector<std::tuple<int, int, int, std::size_t>> effects;  // kind, slot, id, entries
    std::vector<float> skills;
    std::vector<float> armour;
    int activeSlot = 0;
};

EquipState StateOf(const FULLCHARSYSTEM& r) {
    EquipState state;
    // Empty slots are left out, and the slot number is kept with each type so that the same item
    // in another slot still counts as a difference.
    for (int s = 0; s < charsys::GearSlotCount; ++s)
        if (r.gear[s]) state.gear.emplace_back(s, r.gear[s]->GetType());
    for (const CS_INVENTRY& e : r.inventory)
        if (e.item) state.inventory.push_back(e.item->GetType());
    // Effects are taken in list order, so two records match only if they also gained their effects
    // in the same order.
    for (const CS_TEMPEFFECT* e : r.tempEffects)
        state.effects.emplace_back(e->GetKind(), e->GetEffectId(), e->GetEffectId(), e->Entries().size());
    for (const CS_SKILL& skill : r.skills) state.skills.push_back(skill.value);
    // The zones are laid end to end in a single vector, which lets one comparison cover every
    // resistance.
    for (const auto& zone : r.armour) state.armour.insert(state.armour.end(), std::begin(zone), std::end(zone));
    state.activeSlot = r.activeSlot;
    return state;
}

// The server equips armour, an implant and a weapon, activates the weapon's slot and takes
// things off again; a client that applies the recorded commands wears the same things with
// the same effects and holds the same slot active.
TEST_F(Equip, TheRecordedEquipmentCommandsGiveTheClientTheServerRecord) {
    BuildRecord();
    // The client record is given a raw pointer to this player, so the player is declared first and
    // is destroyed last.
    auto clientPlayer = std::make_unique<equiptest::EffectPlayer>(&context);
    auto client = std::make_unique<FULLCHARSYSTEM>(&context, clientPlayer.get());
    // Both records need the skill before any command runs. The expected skills must match at the
    // end, and the weapon's requirement has to be met on either side.
    record->skills[3].value = client->skills[3].value = 50;  // the weapon's requirement
    context.isServer = 1;
    // The tap has to be in place before the first change, since the client learns of the server's
    // equipment only through the commands collected here.
    auto list = std::make_unique<charcmdtest::COMMANDTAP>(*record);
    EXPECT_TRUE(record->EquipItem(40, Item(611)));  // type 8: to slot 39
    EXPECT_TRUE(record->EquipItem(27, Item(2300)));  // waits in the first work slot
    EXPECT_TRUE(record->EquipItem(3, Item(600)));
    record->GetCommands()->AddActivateSlot(3);
    EXPECT_TRUE(record->ActivateSlot(3));
    // Taking off 611 also takes back its effect, which is why only the armour in 42 and 46 is left
    // in the list further down.
    EXPECT_TRUE(record->MoveItem(charsys::ContGear, 39, charsys::ContInventory, charsys::Unplaced, 0));
    EXPECT_TRUE(record->EquipItem(42, Item(610)));
    EXPECT_TRUE(record->EquipItem(40, Item(612)));  // type 9: to slot 46
    EXPECT_TRUE(record->EquipItem(5, Item(620)));
    EXPECT_TRUE(record->EquipItem(5, nullptr));  // off again, back to the inventory
    // The call returns false but the weapon is not lost: it ends up last in the inventory. Unlike
    // after a refused PutArmour, the caller must not delete it.
    EXPECT_FALSE(record->EquipItem(60, Item(600)));  // no such slot: to the inventory
    const EquipState server = StateOf(*record);
    ASSERT_EQ(server.activeSlot, 3);
    ASSERT_EQ(server.effects.size(), 2u);  // the armour in 42 and 46
    ASSERT_EQ(server.inventory, (std::vector<int>{611, 620, 600}));

    // Both records share one context, so the roles are switched here, after the server state has
    // been copied and before any command reaches the client.
    context.isServer = 0;
    context.isClient = 1;
    // Matching counts rule out a command that was refused on the client without showing up in the
    // final state.
    EXPECT_EQ(list->ApplyTo(*client), list->asked.size()) << "every command applied";
    const EquipState mirrored = StateOf(*client);
    EXPECT_EQ(mirrored.gear, server.gear);
    EXPECT_EQ(mirrored.inventory, server.inventory);
    EXPECT_EQ(mirrored.effects, server.effects);
    EXPECT_EQ(mirrored.skills, server.skills);
    EXPECT_EQ(mirrored.armour, server.armour);
    EXPECT_EQ(mirrored.activeSlot, server.activeSlot);
    // The load is compared with a tolerance, unlike the other values, because it is a float sum.
    EXPECT_NEAR(client->load, record->load, 1e-4);
    // Both flags are off again before the records are destroyed.
    context.isClient = 0;
}

// Worn armour of a mission that ends is deleted, and what it gave goes with it, on the
// server as on the client that applies the delete.
TEST_F(Equip, DeletedMissionArmourTakesItsEffectAlong) {
    BuildRecord();
    auto clientPlayer = std::make_unique<equiptest::EffectPlayer>(&context);
    auto client = std::make_unique<FULLCHARSYSTEM>(&context, clientPlayer.get());
    // Builds an item marked as belonging to a mission. The caller hands it straight to EquipItem,
    // so nothing is freed here.
    const auto tagged = [this](std::uint16_t type) {
        CS_BASEITEMDATA* item = Item(type);
        std::uint8_t entry[6] = {3, 6, 44, 0, 0, 0};  // mission 44
        item->SetSpecial(3, entry);
        return item;
    };
    context.isServer = 1;
    auto list = std::make_unique<charcmdtest::COMMANDTAP>(*record);
    ASSERT_TRUE(record->EquipItem(39, Item(611)));
    // Taken after 611 is on, so it already includes that armour's 3 points. Finding the same
    // number after the delete shows that the untagged armour kept its modifiers.
    const float skill = record->skills[2].value;
    ASSERT_TRUE(record->EquipItem(42, tagged(610)));
    ASSERT_FLOAT_EQ(record->armour[1][5], 1.0f);
    record->DeleteMissionItems(44);
    EXPECT_EQ(record->gear[42], nullptr);
    EXPECT_TRUE(Owned(tempeffect::KindArmour, 42).empty());
    // Type 3 armour was the only source of this resistance, as 611 gives resistance 3 and not 5,
    // so it has to return to 0.
    EXPECT_FLOAT_EQ(record->armour[1][5], 0.0f);
    EXPECT_FLOAT_EQ(record->skills[2].value, skill);
    EXPECT_EQ(Owned(tempeffect::KindArmour, 39).size(), 1u) << "the untagged armour stays";
    context.isServer = 0;
    context.isClient = 1;
    EXPECT_EQ(list->ApplyTo(*client), list->asked.size());
    const EquipState server = StateOf(*record), mirrored = StateOf(*client);
    EXPECT_EQ(mirrored.gear, server.gear);
    EXPECT_EQ(mirrored.effects, server.effects);
    EXPECT_EQ(mirrored.skills, server.skills);
    EXPECT_EQ(mirrored.armour, server.armour);
    context.isClient = 0;
}

// The offline character of the installed sample wears the starter implant in slot 26;
// its modifiers show in the values once the record has recalculated.
class SampleImplant : public testfiles::InstalledSampleSuite<> {
protected:
    // A fatal failure in SetUp keeps the test body from running, but TearDown still runs;
    // resetting the empty pointers there does no harm.
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder((installation->path() / "install").string()));
    }
    void TearDown() override {
        // The record goes before the player it points to, and both go before the database is
        // destroyed.
        record.reset();
        player.reset();
        Def::DestroyDatabase();
    }
    testfiles::TempFolder work;
    // Members are built in declaration order and this one needs the path of the folder above it,
    // so the two must not change places.
    testfiles::WorkingFolder inWork{work.path()};
    testfiles::SavedFolders saved;
    HOSTCONTEXT context{};  // neither server nor client
    std::unique_ptr<charvalues::Player> player;
    std::unique_ptr<FULLCHARSYSTEM> record;
};

TEST_F(SampleImplant, TheOfflineCharactersImplantGivesItsModifiers) {
    ASSERT_NO_THROW(Def::CreateDatabase());
    // The steps build on each other: the database first, then the skill tables, then the player
    // and the record that is given that player.
    InitSkillTables(&context);
    player = std::make_unique<charvalues::Player>(&context);
    record = std::make_unique<FULLCHARSYSTEM>(&context, player.get());
    std::uint8_t ask[8] = {25, 0};
    // The record itself handles the message before the call returns, so the implant slot can be
    // checked on the next line.
    record->ReceiveLocalMessage(25, sizeof ask, ask);
    ASSERT_NE(record->gear[charsys::ImplantSlot], nullptr);
    EXPECT_EQ(record->gear[charsys::ImplantSlot]->GetType(), charsys::OfflineImplantType);
    std::vector<const CS_TEMPEFFECT*> owned;
    // The same selection by kind and slot that Owned makes in the other tests, written out because
    // this suite has a different base class.
    for (const CS_TEMPEFFECT* effect : record->tempEffects)
        if (effect->GetKind() == tempeffect::KindImplant && effect->GetEffectId() == charsys::ImplantSlot)
            owned.push_back(effect);
    ASSERT_EQ(owned.size(), 1u);
    // Implants row 1: (1002, 2) x 0.75 and (33, 3) x 1.
    std::vector<std::pair<int, float>> got;
    for (const CS_TEMPEFFECTENTRY& e : owned[0]->Entries()) got.emplace_back(e.target, e.value);
    EXPECT_EQ(got, (std::vector<std::pair<int, float>>{{1002, 1.5f}, {33, 3.0f}}));
    // The installed character's skill level isn't fixed in this test, so the expected value is
    // built from the level the record holds plus the implant's 1.5.
    EXPECT_FLOAT_EQ(record->skills[2].value, static_cast<float>(record->skills[2].level) + 1.5f);
}

}  // namespace
