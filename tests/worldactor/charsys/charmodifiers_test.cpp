// Modifiers and temporary effects: effects switched on and off, aged, ended, cured and
// cleared; the server's effect hits, also as received online (character message 7);
// the skill effects with gameplay settings 24 and 256; revival and the command action.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/objectlog.h"
#include "tests/support/charcommands.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/recordingsender.h"
#include "tests/worldactor/charsys/charsysfixture.h"
#include "tests/worldactor/charsys/equipfixture.h"
#include "worldactor/charsys/charmodifiers.h"
#include "worldactor/charsys/cs_tempeffect.h"
#include "worldactor/charsys/listcommands.h"
#include "worldactor/charsys/xpforlevel.h"

namespace charmodifierstest {

using Bytes = std::vector<std::uint8_t>;
using charsystest::Role;
// The tests that loop over these call Make for each role, so every pass starts from a new record.
// Results differ by role mainly where one side has authority: the revive test counts both offline
// and server as the authority.
constexpr Role AllRoles[] = {Role::Offline, Role::Client, Role::Server};

const char* Name(Role role) { return role == Role::Server ? "server" : role == Role::Client ? "client" : "offline"; }

// One change to one value. The same triple fills an entry of a temporary effect and an entry of
// the received hit list. The compiler pads the struct for alignment, so it must not be copied
// whole into a message; HitList writes it field by field.
struct ENTRY {
    std::uint8_t operation;
    float value;
    std::uint16_t target;
};

// Adds the value's bytes in the host's order. T decides the width, so callers that pass a plain
// literal name the type: Append<std::uint16_t>(expected, 2) adds two bytes, where a deduced int
// would add four.
template <typename T>
void Append(Bytes& bytes, T value) {
    const auto* at = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), at, at + sizeof value);
}

// The hit list of character message 7: u8 count, a spare byte, then the entries.
Bytes HitList(std::uint8_t count, const std::vector<ENTRY>& entries) {
    // The count is written as given and not taken from entries, so a test can announce more or
    // fewer entries than the body holds. The braces make a vector of two elements.
    Bytes body{count, 0};
    for (const ENTRY& e : entries) {
        // An entry takes seven bytes: one for the operation, four for the value and two for the
        // target. A list of three is therefore 2 + 3 x 7 = 23 bytes long.
        body.push_back(e.operation);
        Append(body, e.value);
        Append(body, e.target);
    }
    return body;
}

// Float multiply and divide are not exact: a factor put on and taken off again gives
// the start value back to within one part in 10^6, not bit for bit.
bool Near(float a, float b) { return std::fabs(a - b) <= 1e-6f * std::max(1.0f, std::fabs(b)); }

// Fixture for the modifier tests. A test writes any tables or settings it needs, calls Make for a
// role, and then drives the record directly or through Receive. It looks at the outcome in the
// record's fields, in the sender's messages, in the player actor's messages or in the commands
// queued for the list.
class Modifiers : public equiptest::Fixture {
protected:
    // Item 600 is the item the tests put into gear and inventory, and 900 is the weapon id the
    // ageing test puts into a quick slot. The rows are written here so that they exist before a
    // test's first Make builds a record.
    void SetUp() override {
        equiptest::Fixture::SetUp();
        Items({{600, 1, 900, 0}});
        Write("Weapons.csv", {{{"EntryId", "900"}, {"Level", "10"}, {"Type", "0"}}});
        testfiles::WriteFile(logs / "definitions" / "ItemRestrictions.csv",
                             "EntryId,Enabled,Target,Value\n600,1,1100,0\n");
    }
    // The record goes first, while the sender it was given still exists. The context must not keep
    // pointers to the sender, a member of this fixture, or to a console that is a local of one
    // test.
    void TearDown() override {
        record.reset();
        context.sessionManager = nullptr;
        context.console = nullptr;
        equiptest::Fixture::TearDown();
    }
    // Replaces the record with a new one for the role, so pointers and references into the old
    // record or its effects are invalid afterwards. Role and sender are in place before
    // BuildRecord runs. Changes a test made to the old record's fields are lost and have to be
    // made again after the call.
    void Make(Role role) {
        record.reset();
        // Each record starts afresh: an offline one would read the last one's dump.
        std::filesystem::remove(FULLCHARSYSTEM::DumpPath());
        charsystest::SetRole(context, role);
        context.sessionManager = &sender;
        BuildRecord();
        // The pools at their start values (this record has no skill tables to derive them).
        record->maxHealth = record->baseHealth = 150.0f;
        record->maxPsi = record->basePsi = 150.0f;
        // The current stamina is set as well as its maximum and base, because the hit tests count
        // from it: a hit of 120 leaves 200 - 120 = 80.
        record->maxStamina = record->baseStamina = record->stamina = 200.0f;
        record->maxFourthPool = record->baseFourthPool = 150.0f;
        // Drops whatever was sent while the record was built, so that Sent counts just what the
        // test itself causes.
        sender.sent.clear();
    }
    // Builds an effect that is not yet on any list. The caller passes it to InsertTempEffect and
    // does not delete it; after DeleteTempEffect, or once it has run out, the pointer must not be
    // followed. The first entry matters beyond its own change, because curing and ending find an
    // effect by its first target and not by its id.
    CS_TEMPEFFECT* Effect(std::uint8_t kind, float length, const std::vector<ENTRY>& entries, std::uint16_t id = 4999,
                          std::int32_t caster = 77, std::int16_t source = 12) {
        auto* effect = new CS_TEMPEFFECT(kind, static_cast<std::int32_t>(entries.size()), length, caster, source);
        for (std::size_t i = 0; i < entries.size(); ++i)
            effect->SetEntry(static_cast<std::int32_t>(i), entries[i].operation, entries[i].value, entries[i].target);
        effect->SetEffectId(id);
        return effect;
    }
    // Every value a modifier can change, in one row.
    std::vector<float> Targets() const {
        // The order is fixed, so two snapshots can be compared index by index as long as the skill
        // counts stay the same. Current pools, skill levels, sub-skill points and drug energy are
        // not in the row; tests that care about those check them separately.
        std::vector<float> out;
        for (const CS_SUBSKILL& s : record->subSkills) out.push_back(s.value);
        for (const CS_SKILL& s : record->skills) out.push_back(s.value);
        for (float v : {record->maxHealth, record->maxPsi, record->maxStamina, record->maxFourthPool}) out.push_back(v);
        for (const auto& zone : record->armour)
            for (float v : zone) out.push_back(v);
        // These four are single bytes. Every byte value fits a float exactly, so widening them
        // loses nothing in the comparison.
        for (std::uint8_t v :
             {record->stat3501Value, record->stat3504Value, record->weaponLockCount, record->malusEnabled})
            out.push_back(v);
        return out;
    }
    // The character messages the record sent of a type, bodies only.
    std::vector<Bytes> Sent(std::uint8_t type) const {
        // A sent message counts when byte 3 is 37 and byte 4 is the type; the body starts at byte
        // 5. The size test comes first because the two bytes are read by index, and a message of
        // exactly five bytes gives an empty body.
        std::vector<Bytes> out;
        for (const testsupport::SentMessage& m : sender.sent)
            if (m.bytes.size() > 4 && m.bytes[3] == 37 && m.bytes[4] == type)
                out.emplace_back(m.bytes.begin() + 5, m.bytes.end());
        return out;
    }
    void Receive(std::uint8_t type, const Bytes& body) {
        // The braces make a vector holding the one byte type; round brackets would make one of
        // that many zero bytes. A received message has just the type in front of its body, not the
        // five bytes that Sent skips.
        Bytes message{type};
        message.insert(message.end(), body.begin(), body.end());
        record->ReceiveNetData(message.data(), static_cast<std::int32_t>(message.size()));
    }
    // The name has to match the one the test opens its log with: Open("Modifiers") writes
    // Modifiers_00.log.
    std::string ObjectLogText() const { return testfiles::ReadFile(logs / "logs" / "Modifiers_00.log"); }

    testsupport::RecordingSender sender;
};

// Counts every position at which part occurs, overlaps included, since the search resumes one
// character later: "aa" is found twice in "aaa". The log phrases searched for here cannot overlap
// themselves.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Inserting an effect applies its entries and deleting it undoes them. The test checks that round
// trip for one entry at a time and then for many entries together.
TEST_F(Modifiers, SwitchingAnEffectOnAndOffLeavesEveryTargetAsBefore) {
    using charmodifiers::OpAdd;
    using charmodifiers::OpMultiply;
    using charmodifiers::OpSubtract;
    // Targets map onto fields by number: 5 is sub-skill 5, 1002 is main skill 2, and 2100 to 2103
    // are the four pool maxima. In the resistances the tens digit is the zone and the last digit
    // the kind, so 2215 is armour[0][5] and 2239 is armour[2][9].
    const std::vector<ENTRY> cases = {
        {OpAdd, 3.5f, 5},          {OpSubtract, 2.25f, 5},    {OpMultiply, 0.37f, 5}, {OpAdd, 4, 1002},
        {OpMultiply, 1.37f, 1002}, {OpSubtract, 1.5f, 1003},  {OpAdd, 25, 2100},      {OpMultiply, 1.37f, 2101},
        {OpSubtract, 12, 2102},    {OpMultiply, 0.61f, 2103}, {OpAdd, 7, 2215},       {OpMultiply, 1.9f, 2215},
        {OpSubtract, 2, 2239},     {OpAdd, 7, 3501},          {OpMultiply, 2, 3501},  {OpMultiply, 1.5f, 3504},
        {OpAdd, 1, 3507},          {OpAdd, 1, 3500},
    };
    for (Role role : AllRoles) {
        SCOPED_TRACE(Name(role));
        Make(role);
        // The start values leave room for a change that can be undone. A factor on 0 would change
        // nothing, and a resistance that went below 0 would be held there and come back too high;
        // armour[2][9] goes from 3 to 1 and back.
        record->subSkills[5].value = 20.5f;
        record->skills[2].value = 7.25f;
        record->skills[3].value = 3.0f;
        record->armour[0][5] = 12.0f;
        record->armour[2][9] = 3.0f;
        record->stat3501Value = 100;
        record->stat3504Value = 50;
        for (const ENTRY& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "op " << int(c.operation) << " value " << c.value << " target " << c.target);
            const std::vector<float> before = Targets();
            CS_TEMPEFFECT* effect = Effect(tempeffect::KindTemporary, 30, {c});
            record->InsertTempEffect(effect);
            // Without this check an entry that did nothing at all would pass the comparison after
            // the delete.
            EXPECT_NE(Targets(), before) << "switched on, it changes its target";
            record->DeleteTempEffect(effect);
            const std::vector<float> after = Targets();
            // Stops the test on a size mismatch, because the loop below indexes both rows with the
            // same i.
            ASSERT_EQ(after.size(), before.size());
            for (std::size_t i = 0; i < after.size(); ++i)
                EXPECT_TRUE(Near(after[i], before[i])) << i << ": " << after[i] << " " << before[i];
        }
        // All of them in one effect: several on one target, adds and factors mixed.
        const std::vector<float> before = Targets();
        // The first 16 cases leave out 3507 and 3500. Entries must come off in reverse order:
        // target 3501 goes 100 + 7 = 107, x 2 = 214, and back through 107 to 100. Undone in the
        // order of application it would give (214 - 7) / 2 = 103.5.
        CS_TEMPEFFECT* effect =
            Effect(tempeffect::KindTemporary, 30, std::vector<ENTRY>(cases.begin(), cases.begin() + 16));
        record->InsertTempEffect(effect);
        record->DeleteTempEffect(effect);
        const std::vector<float> after = Targets();
        for (std::size_t i = 0; i < after.size(); ++i) EXPECT_TRUE(Near(after[i], before[i])) << i;
    }
}

// The zone is the tens digit of the target, so 2200 to 2209 name zone 0, and 2240 and 2299 name
// zones 4 and 9. None of them has a row in the armour table, and using them as an index would go
// outside it.
TEST_F(Modifiers, ResistanceTargetsOutsideZonesOneToThreeChangeNothing) {
    Make(Role::Client);
    const std::vector<float> before = Targets();
    for (std::uint16_t target : {2205, 2200, 2209, 2240, 2299}) {
        record->ApplyModifier(charmodifiers::OpAdd, 5, target, true, 0, 0, 0);
        record->ApplyModifier(charmodifiers::OpMultiply, 2, target, true, 0, 0, 0);
    }
    EXPECT_EQ(Targets(), before);
    // A refused target must not ask for a recalculation either; the valid target 2215 below does.
    EXPECT_EQ(record->recalcPending, 0);
    // Zone 1, kind 5 for comparison; taken below 0 it stays at 0.
    record->ApplyModifier(charmodifiers::OpAdd, 5, 2215, true, 0, 0, 0);
    EXPECT_FLOAT_EQ(record->armour[0][5], 5.0f);
    EXPECT_EQ(record->recalcPending, 1);
    // 5 - 9 would be -4, and the resistance is held at 0. The 4 lost this way are not remembered.
    record->ApplyModifier(charmodifiers::OpSubtract, 9, 2215, true, 0, 0, 0);
    EXPECT_FLOAT_EQ(record->armour[0][5], 0.0f);
}

// A factor is taken off by dividing, so one that is nearly 0 could not be undone. The same test
// has to refuse it in both directions: if it were skipped when put on but divided out when taken
// off, the value would be ruined.
TEST_F(Modifiers, ANearZeroOrNonFiniteFactorIsNeitherAppliedNorTakenOff) {
    Make(Role::Client);
    record->skills[2].value = 8.0f;
    const float factors[] = {0.0f, 5e-7f, -5e-7f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity()};
    for (float factor : factors) {
        // Each factor is tried on and then off. Both calls must leave 8 in place, since the second
        // has nothing to undo.
        record->ApplyModifier(charmodifiers::OpMultiply, factor, 1002, true, 0, 0, 0);
        record->ApplyModifier(charmodifiers::OpMultiply, factor, 1002, false, 0, 0, 0);
        EXPECT_FLOAT_EQ(record->skills[2].value, 8.0f) << factor;
    }
    const std::string log = logs.ErrorLog();
    // 0, 5e-7 and -5e-7 are refused as factors, once on and once off, which makes 3 x 2 = 6 lines.
    // NaN and infinity are caught as values that are not finite and give 2 x 2 = 4 lines of the
    // other wording.
    EXPECT_EQ(Count(log, "multiplying modifier on target 1002 refused"), 6u) << log;
    EXPECT_EQ(Count(log, "modifier on target 1002 refused, value not finite"), 4u) << log;
    // An effect with a factor of 0: on and off, the value stays (no division by zero).
    CS_TEMPEFFECT* effect = Effect(tempeffect::KindTemporary, 10, {{charmodifiers::OpMultiply, 0.0f, 1002}});
    // Inserting and deleting this effect may log refusals of its own. They do not disturb the
    // counts above, because log is a copy taken earlier.
    record->InsertTempEffect(effect);
    record->DeleteTempEffect(effect);
    EXPECT_FLOAT_EQ(record->skills[2].value, 8.0f);
    // A result past the float range is refused too (it could not be taken off again).
    record->ApplyModifier(charmodifiers::OpMultiply, 1e38f, 1002, true, 0, 0, 0);
    // 8 x 1e38 is beyond the largest float, about 3.4e38, so the sum would end as infinity.
    EXPECT_FLOAT_EQ(record->skills[2].value, 8.0f);
    record->ApplyEffectHit(charmodifiers::OpMultiply, 1e38f, 2101);
    EXPECT_FLOAT_EQ(record->basePsi, 150.0f);
    // One line comes from ApplyModifier and one from ApplyEffectHit: both paths refuse a result
    // that is not finite.
    EXPECT_EQ(Count(logs.ErrorLog(), "modifier refused, result not finite"), 2u);
    // 1e-6 itself is a factor.
    record->ApplyModifier(charmodifiers::OpMultiply, 1e-6f, 1002, true, 0, 0, 0);
    EXPECT_FLOAT_EQ(record->skills[2].value, 8e-6f);
}

// Targets count from 0, so 46 sub-skills use 0 to 45 and 6 main skills use 1000 to 1005. 46 and
// 1006 are the first numbers past the end, where an unchecked index would leave the arrays.
TEST_F(Modifiers, SkillTargetsBeyondTheCharactersSkillsAreIgnored) {
    for (Role role : AllRoles) {
        SCOPED_TRACE(Name(role));
        Make(role);
        ASSERT_EQ(record->skillCount, 6);
        ASSERT_EQ(record->subSkillCount, 46);
        const std::vector<float> before = Targets();
        std::vector<std::uint8_t> levels;
        // Targets holds the values of the skills and not their levels, so the levels are kept
        // apart. A hit can change a level, which a modifier does not do here.
        for (const CS_SKILL& s : record->skills) levels.push_back(s.level);
        for (std::uint16_t target : {46, 99, 1006, 1099}) {
            record->ApplyModifier(charmodifiers::OpAdd, 5, target, true, 0, 0, 0);
            record->ApplyEffectHit(charmodifiers::OpAdd, 5, target);
        }
        // 2346-2350 name no skill effect, 2356 and up no main skill (with setting 24 off).
        for (std::uint16_t target : {2346, 2350, 2356, 2399}) record->ApplyEffectHit(charmodifiers::OpAdd, 5, target);
        EXPECT_EQ(Targets(), before);
        for (std::size_t i = 0; i < levels.size(); ++i) EXPECT_EQ(record->skills[i].level, levels[i]);
        EXPECT_TRUE(Sent(11).empty());
    }
}

// A cure shortens the remaining time to a cap and does not lengthen it. The modifier's value is
// the number of effects to treat, and the effects are picked by their first target.
TEST_F(Modifiers, CuringCapsAsManyEffectsAsCountedByTheTable) {
    struct Case {
        const char* name;
        std::uint16_t cured;  // the modifier target that cures
        std::int32_t count;
        std::uint16_t first;  // the first target of both effects
        float expected[2];    // their remaining times after, -1 deleted
    };
    // Most cure targets lie 200 above the target they cure, so 4210 treats effects that begin with
    // 4010; 4214 is different and treats drug effects that begin with 3507. With caps of 15 and a
    // count of 1, the effect with 20 left drops to 15 and the one with 30 stays.
    const Case cases[] = {
        {"4010 once: only the first capped at 15", 4210, 1, 4010, {15, 30}},
        {"4010 twice", 4210, 2, 4010, {15, 15}},
        {"4001 capped at 5", 4201, 1, 4001, {5, 30}},
        {"4006 capped at 5", 4206, 2, 4006, {5, 5}},
        {"4005 is left alone", 4205, 2, 4005, {20, 30}},
        {"4214 lowers drug effects to 15", 4214, 1, 3507, {15, 30}},
        {"4230 removes them all, whatever the count", 4230, 1, 4030, {-1, -1}},
        {"count 0 does nothing", 4210, 0, 4010, {20, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(Role::Client);
        // The id 4500 matches none of the targets in the table, so an effect found here was found
        // by its first target.
        CS_TEMPEFFECT* a = Effect(tempeffect::KindTemporary, 20, {{charmodifiers::OpAdd, 1, c.first}}, 4500);
        CS_TEMPEFFECT* b = Effect(tempeffect::KindTemporary, 30, {{charmodifiers::OpAdd, 1, c.first}}, 4500);
        record->InsertTempEffect(b);
        record->InsertTempEffect(a);
        // The cases with a count of 1 depend on this order, as they expect a to be treated and b
        // to be left alone.
        ASSERT_EQ(record->tempEffects.front(), a);
        // Cured through its modifier, as a cure effect or drug would.
        record->ApplyModifier(charmodifiers::OpAdd, static_cast<float>(c.count), c.cured, true, 0, 0, 0);
        // Taking a cure modifier off does nothing.
        record->ApplyModifier(charmodifiers::OpAdd, 5, c.cured, false, 0, 0, 0);
        // In the 4230 case both effects have been deleted by now. The pointers are therefore just
        // compared with the list, and followed after the effect has been found there.
        const CS_TEMPEFFECT* both[2] = {a, b};
        for (int i = 0; i < 2; ++i) {
            const bool listed =
                std::find(record->tempEffects.begin(), record->tempEffects.end(), both[i]) != record->tempEffects.end();
            if (c.expected[i] < 0) {
                EXPECT_FALSE(listed) << i;
            } else {
                ASSERT_TRUE(listed) << i;
                EXPECT_FLOAT_EQ(both[i]->GetLength(), c.expected[i]) << i;
            }
        }
    }
}

// Curing 4030 deletes that effect at once but merely sets the companion's remaining time to 0. The
// companion stays on the list, with its modifiers on, until the next ageing; 4036 is no companion
// and keeps its 20.
TEST_F(Modifiers, CuringTheStackingEffectEndsItsCompanions) {
    Make(Role::Client);
    CS_TEMPEFFECT* stacking = Effect(tempeffect::KindTemporary, 20, {{charmodifiers::OpAdd, 1, 4030}}, 4030);
    CS_TEMPEFFECT* companion = Effect(tempeffect::KindTemporary, 20, {{charmodifiers::OpAdd, 1, 4033}}, 4033);
    CS_TEMPEFFECT* other = Effect(tempeffect::KindTemporary, 20, {{charmodifiers::OpAdd, 1, 4036}}, 4036);
    record->InsertTempEffect(stacking);
    record->InsertTempEffect(companion);
    record->InsertTempEffect(other);
    // The direct call names the first target itself, 4030, where a cure modifier would use 4230.
    record->CureEffects(4030, 1);
    ASSERT_EQ(record->tempEffects.size(), 2u);
    EXPECT_FLOAT_EQ(companion->GetLength(), 0.0f);
    EXPECT_FLOAT_EQ(other->GetLength(), 20.0f);
    record->AgeEffects(0.5f);
    ASSERT_EQ(record->tempEffects.size(), 1u);
    // From here on companion points to a deleted effect and must not be read.
    EXPECT_EQ(record->tempEffects.front(), other);
}

// Ending an effect sets its time to 0, and the removal happens in AgeEffects. Between the two its
// modifiers still count, so code that ends an effect must not expect the values to fall at once.
TEST_F(Modifiers, EndedEffectsRunOutAtTheNextAgeingAndTakeTheirModifiersWithThem) {
    Make(Role::Server);
    const float start = record->subSkills[5].value;
    // Named by their first target (a display, 4005); the second raises sub-skill 5.
    CS_TEMPEFFECT* a =
        Effect(tempeffect::KindTemporary, 20, {{charmodifiers::OpAdd, 1, 4005}, {charmodifiers::OpAdd, 4, 5}}, 4500);
    CS_TEMPEFFECT* b =
        Effect(tempeffect::KindTemporary, 30, {{charmodifiers::OpAdd, 1, 4005}, {charmodifiers::OpAdd, 4, 5}}, 4500);
    CS_TEMPEFFECT* implant = Effect(tempeffect::KindImplant, 0, {{charmodifiers::OpAdd, 1, 5}}, 26);
    record->InsertTempEffect(a);
    record->InsertTempEffect(b);
    record->InsertTempEffect(implant);
    // The two temporary effects add 4 each and the implant adds 1.
    EXPECT_FLOAT_EQ(record->subSkills[5].value, start + 9.0f);
    // 4105 ends one effect of target 4005; 4114 ends drug effects (target 3507), none here.
    record->ApplyModifier(charmodifiers::OpAdd, 1, 4105, true, 0, 0, 0);
    record->ApplyModifier(charmodifiers::OpAdd, 1, 4114, true, 0, 0, 0);
    // Target 4105 with a value of 1 ends one effect whose first target is 4005. Both qualify, and
    // the one ended is a, with 20 left; b is untouched.
    EXPECT_FLOAT_EQ(a->GetLength(), 0.0f);
    EXPECT_FLOAT_EQ(b->GetLength(), 30.0f);
    record->AgeEffects(0.25f);
    ASSERT_EQ(record->tempEffects.size(), 2u);
    // The ageing takes 0.25 from b, 30 - 0.25, and removes a with its 4, which leaves 4 + 1 = 5
    // above the start.
    EXPECT_FLOAT_EQ(b->GetLength(), 29.75f);
    EXPECT_FLOAT_EQ(record->subSkills[5].value, start + 5.0f);
    // 100 is more than b has left, so b goes. The implant's length is 0 as well, as a's was when
    // it was removed: the kind, not the length alone, decides whether an effect can run out.
    record->AgeEffects(100.0f);
    ASSERT_EQ(record->tempEffects.size(), 1u) << "the implant's effect never runs out";
    EXPECT_EQ(record->tempEffects.front(), implant);
    EXPECT_FLOAT_EQ(record->subSkills[5].value, start + 1.0f);
    // A time that is not a number ages nothing.
    record->AgeEffects(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(record->tempEffects.size(), 1u);
    EXPECT_NE(logs.ErrorLog().find("effect ageing refused"), std::string::npos);
}

// Ageing also checks whether the active weapon may still be used. The server and the offline game
// put it away themselves; the server also queues a command, and the client leaves its slot as it
// is.
TEST_F(Modifiers, AgeingPutsAwayAWeaponThatCanNoLongerBeUsed) {
    struct Case {
        Role role;
        bool drugged;  // a drug effect (3507) keeps weapons out of use
        bool putAway;
        bool queued;
    };
    const Case cases[] = {
        {Role::Server, true, true, true},
        {Role::Offline, true, true, false},
        {Role::Client, true, false, false},
        {Role::Server, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Name(c.role) << (c.drugged ? " drugged" : ""));
        Make(c.role);
        record->dead = 0;  // a dead character's slots stay as they are
        // Item 600 lies in gear index 3, which is also the active slot, and the weapon id in
        // slotWeaponIds agrees with the item's table row. In the case without a drug the weapon
        // stays in use with this same set-up.
        record->gear[3] = Item(600);
        if (c.drugged)
            record->InsertTempEffect(Effect(tempeffect::KindTemporary, 30, {{charmodifiers::OpAdd, 1, 3507}}));
        record->slotWeaponIds[3] = 900;
        record->activeSlot = 3;
        charcmdtest::COMMANDTAP tap(*record);
        // Whatever was queued or shown during the set-up is dropped, so the counts below come from
        // AgeEffects alone.
        tap.Clear();
        effectPlayer->changes.clear();
        record->AgeEffects(0.1f);
        EXPECT_EQ(record->activeSlot, c.putAway ? charsys::NoActiveSlot : 3);
        // Putting the weapon away shows up as exactly one change, to weapon 0.
        EXPECT_EQ(effectPlayer->changes, c.putAway ? std::vector<std::uint16_t>{0} : std::vector<std::uint16_t>{});
        const auto slots = tap.OfType({listcommands::ActivateSlot});
        ASSERT_EQ(slots.size(), c.queued ? 1u : 0u);
        if (c.queued) {
            // The queued command carries the slot as a 16-bit number at offset 0, and it is the
            // same value the server has set in its own record.
            EXPECT_EQ(slots[0].U16(0), charsys::NoActiveSlot);
        }
    }
}

TEST_F(Modifiers, ClearingSwitchesOffAndDeletesAllButTheWornItemsEffects) {
    Make(Role::Client);
    const float start = record->skills[2].value;
    // Six kinds, each adding 1 to main skill 2. The kinds that count as permanent must survive, so
    // half of the 6 added points remain.
    for (std::uint8_t kind : {1, 2, 4, 5, 6, 7})
        record->InsertTempEffect(
            Effect(kind, 10, {{charmodifiers::OpAdd, 1, 1002}}, static_cast<std::uint16_t>(4400 + kind)));
    EXPECT_FLOAT_EQ(record->skills[2].value, start + 6.0f);
    record->ClearTemporaryEffects();
    ASSERT_EQ(record->tempEffects.size(), 3u);
    for (const CS_TEMPEFFECT* effect : record->tempEffects) EXPECT_TRUE(tempeffect::IsPermanent(effect->GetKind()));
    // The deleted effects have to be switched off and not just dropped from the list; otherwise
    // the skill would stay at 6 above the start.
    EXPECT_FLOAT_EQ(record->skills[2].value, start + 3.0f);
}

// Taking a drug effect off costs twice what putting it on gave. Kind 1 gives 20 and takes 40, kind
// 2 gives 5 and takes 10: 50 + 20 + 5 = 75, then 75 - 40 - 10 = 25.
TEST_F(Modifiers, DrugEffectsMoveTheDrugValueOnAndOff) {
    Make(Role::Client);
    record->drugEnergy = 50.0f;
    CS_TEMPEFFECT* drug = Effect(1, 10, {});
    CS_TEMPEFFECT* light = Effect(2, 10, {});
    record->InsertTempEffect(drug);
    record->InsertTempEffect(light);
    EXPECT_FLOAT_EQ(record->drugEnergy, 75.0f);
    record->DeleteTempEffect(drug);
    record->DeleteTempEffect(light);
    EXPECT_FLOAT_EQ(record->drugEnergy, 25.0f);
}

// The player actor is told the drug energy as it moves (message 8011 {1, energy}), but a
// recalculation, which switches every effect off and on again, tells it nothing new.
TEST_F(Modifiers, TheDrugEnergyIsPushedWhenAnEffectMovesItButNotByARecalculation) {
    Make(Role::Client);
    // The energy and the last value told to the actor start out equal, so the first push is caused
    // by the effect.
    record->drugEnergy = 0.0f;
    record->lastDrugEnergy = 0.0f;
    // Each call returns the energies pushed since the call before, as it clears the actor's
    // messages after reading them. The float lies at offset 4 of the message.
    auto pushed = [this] {
        std::vector<float> values;
        for (const auto& m : player->With(8011)) values.push_back(charvalues::Get<float>(m.bytes, 4));
        player->messages.clear();
        return values;
    };
    player->messages.clear();
    CS_TEMPEFFECT* drug = Effect(1, 10, {{charmodifiers::OpAdd, 1, 3507}});
    record->InsertTempEffect(drug);
    EXPECT_EQ(pushed(), std::vector<float>{20.0f});
    // Off and on again would pass through 20 - 40 = -20 and end at 0 if the energy simply moved
    // along. It has to be 20 afterwards, with neither step pushed.
    record->RecalculateEffects();
    EXPECT_FLOAT_EQ(record->drugEnergy, 20.0f);
    EXPECT_TRUE(pushed().empty()) << "no passing values";
    record->DeleteTempEffect(drug);
    // 20 - 40 = -20: the energy is allowed to fall below 0.
    EXPECT_EQ(pushed(), std::vector<float>{-20.0f});
}

// One effect with four entries, each of which reaches the actor in its own way: 4010 and 3507
// through message 47, 10005 through 8019 and 3500 through 8004.
TEST_F(Modifiers, ThePlayerActorIsShownEffectsDrugsActionsAndTheSwitch) {
    Make(Role::Client);
    CS_TEMPEFFECT* effect = Effect(tempeffect::KindTemporary, 12.5f,
                                   {{charmodifiers::OpAdd, 40, 4010},
                                    {charmodifiers::OpAdd, 2, 3507},
                                    {charmodifiers::OpAdd, 1.5f, 10005},
                                    {charmodifiers::OpAdd, 1, 3500}},
                                   4010, 77, 12);
    record->InsertTempEffect(effect);
    const auto shown = player->With(47);
    ASSERT_EQ(shown.size(), 2u);
    using charvalues::Get;
    // Message 47 holds the caster at 0, the source at 4, the display number at 8, the value at 12
    // and two times at 16 and 20. Target 4010 becomes display 10, and the first time is the length
    // with its sign turned.
    EXPECT_EQ(Get<std::int32_t>(shown[0].bytes, 0), 77);
    EXPECT_EQ(Get<std::uint16_t>(shown[0].bytes, 4), 12);
    EXPECT_EQ(Get<std::int32_t>(shown[0].bytes, 8), 10);
    EXPECT_FLOAT_EQ(Get<float>(shown[0].bytes, 12), 40.0f);
    EXPECT_FLOAT_EQ(Get<float>(shown[0].bytes, 16), -12.5f);
    EXPECT_FLOAT_EQ(Get<float>(shown[0].bytes, 20), 12.5f);
    // The drug target 3507 is shown as display 14 and carries -0.1 in both time fields, not the
    // effect's 12.5.
    EXPECT_EQ(Get<std::int32_t>(shown[1].bytes, 8), 14);
    EXPECT_FLOAT_EQ(Get<float>(shown[1].bytes, 12), 2.0f);
    EXPECT_FLOAT_EQ(Get<float>(shown[1].bytes, 16), -0.1f);
    EXPECT_FLOAT_EQ(Get<float>(shown[1].bytes, 20), -0.1f);
    // The lock counts entries and not their values: this entry has the value 2 and adds 1. Code
    // that tests the lock has to compare it with 0.
    EXPECT_EQ(record->weaponLockCount, 1);
    const auto actions = player->With(8019);
    ASSERT_EQ(actions.size(), 1u);
    ASSERT_EQ(actions[0].bytes.size(), 16u);
    EXPECT_EQ(actions[0].bytes[0], 7);
    // The action number is the target less 10000, so 10005 is action 5. The value and the source
    // follow at 8 and 12.
    EXPECT_EQ(Get<std::int32_t>(actions[0].bytes, 4), 5);
    EXPECT_FLOAT_EQ(Get<float>(actions[0].bytes, 8), 1.5f);
    EXPECT_EQ(Get<std::uint16_t>(actions[0].bytes, 12), 12);
    auto states = player->With(8004);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].bytes, (Bytes{2, 1}));
    player->messages.clear();
    record->DeleteTempEffect(effect);
    const auto hidden = player->With(47);
    ASSERT_EQ(hidden.size(), 2u);
    // Taken off last first.
    EXPECT_EQ(Get<std::int32_t>(hidden[0].bytes, 8), 14);
    EXPECT_FLOAT_EQ(Get<float>(hidden[0].bytes, 12), -2.0f);
    EXPECT_EQ(Get<std::int32_t>(hidden[1].bytes, 8), 10);
    EXPECT_FLOAT_EQ(Get<float>(hidden[1].bytes, 12), -40.0f);
    EXPECT_EQ(record->weaponLockCount, 0);
    EXPECT_TRUE(player->With(8019).empty()) << "an action is not taken back";
    states = player->With(8004);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].bytes, (Bytes{2, 0}));
}

// The rules apply in a fixed order. Mode 2 switches off even with the world flag set; the flag
// 0x800 comes next and beats both the setting and the modifier; a setting 1 other than 1 keeps the
// switch off; without any of these the switch follows the modifier.
TEST_F(Modifiers, ThePvpSwitchFollowsTheModeTheSettingAndTheWorldFlag) {
    struct Case {
        const char* name;
        int mode;
        std::uint32_t flags;
        float setting;  // < 0: no row
        bool apply;
        std::uint8_t on;
    };
    // The value 1.0005 shows that setting 1 is compared with a small tolerance and not for exact
    // equality.
    const Case cases[] = {
        {"on", 0, 0, -1, true, 1},
        {"off", 0, 0, -1, false, 0},
        {"setting 1 at 1", 0, 0, 1.0005f, true, 1},
        {"setting 1 elsewhere", 0, 0, 0.5f, true, 0},
        {"mode 2", 2, 0x800, -1, true, 0},
        {"world flag", 0, 0x800, 0.5f, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are written in both branches, because a row left from the case before would
        // otherwise decide this one.
        if (c.setting >= 0)
            Settings({{1, c.setting}});
        else
            Settings({});
        context.renderMode = c.mode;
        context.worldFlags = c.flags;
        Make(Role::Client);
        record->ApplyModifier(charmodifiers::OpAdd, 1, 3500, c.apply, 0, 0, 0);
        EXPECT_EQ(record->malusEnabled, c.on);
        const auto states = player->With(8004);
        // The actor is told once in every case, also when the switch ends up off.
        ASSERT_EQ(states.size(), 1u);
        EXPECT_EQ(states[0].bytes, (Bytes{2, c.on}));
    }
    context.renderMode = 0;
    context.worldFlags = 0;
}

// A hit has no off direction. It changes a level, a pool or a base value for good, where a
// modifier moves a value that can be moved back.
TEST_F(Modifiers, AnEffectHitChangesItsTargetOnce) {
    using charmodifiers::OpAdd;
    using charmodifiers::OpMultiply;
    using charmodifiers::OpSubtract;
    struct Case {
        const char* name;
        ENTRY hit;
        // Picks the one field a case is about, so that a single table can cover levels, values,
        // pools and pending amounts.
        std::function<float(const FULLCHARSYSTEM&)> read;
        float expected;
    };
    // A change of level carries the value along and keeps the bonus between them: sub-skill 12
    // goes from 10 to 17 and its value from 12.5 to 19.5. Gains in health and psi wait in a
    // pending field, capped at the room left: 100 + 300 with a maximum of 150 leaves 50 pending.
    // Taking 500 from a base stamina of 200 moves the base by 200, so the maximum falls by 200
    // too, to 0.
    const Case cases[] = {
        {"sub-skill level", {OpAdd, 7, 12}, [](const FULLCHARSYSTEM& r) { return float(r.subSkills[12].points); }, 17},
        {"sub-skill keeps its bonus",
         {OpAdd, 7, 12},
         [](const FULLCHARSYSTEM& r) { return r.subSkills[12].value; },
         19.5f},
        {"sub-skill level held at 255",
         {OpMultiply, 100, 12},
         [](const FULLCHARSYSTEM& r) { return float(r.subSkills[12].points); },
         255},
        {"sub-skill level held at 0",
         {OpSubtract, 50, 12},
         [](const FULLCHARSYSTEM& r) { return float(r.subSkills[12].points); },
         0},
        {"main skill level",
         {OpMultiply, 3, 1002},
         [](const FULLCHARSYSTEM& r) { return float(r.skills[2].level); },
         12},
        {"main skill value follows",
         {OpMultiply, 3, 1002},
         [](const FULLCHARSYSTEM& r) { return r.skills[2].value; },
         12.5f},
        {"health down as damage on the zones",
         {OpSubtract, 30, 2000},
         [](const FULLCHARSYSTEM& r) { return r.healthHead; },
         5},
        {"health up goes to the pending heal",
         {OpAdd, 30, 2000},
         [](const FULLCHARSYSTEM& r) { return r.healAccumulator; },
         30},
        {"health up at most to the maximum",
         {OpAdd, 300, 2000},
         [](const FULLCHARSYSTEM& r) { return r.healAccumulator; },
         50},
        {"psi down", {OpSubtract, 40, 2001}, [](const FULLCHARSYSTEM& r) { return r.psi; }, 60},
        {"psi up is pending", {OpAdd, 20, 2001}, [](const FULLCHARSYSTEM& r) { return r.psiAuxValue; }, 20},
        {"psi pending at most to the maximum",
         {OpMultiply, 5, 2001},
         [](const FULLCHARSYSTEM& r) { return r.psiAuxValue; },
         50},
        {"stamina set", {OpSubtract, 150, 2002}, [](const FULLCHARSYSTEM& r) { return r.stamina; }, 50},
        {"stamina held at 0", {OpSubtract, 250, 2002}, [](const FULLCHARSYSTEM& r) { return r.stamina; }, 0},
        {"fourth pool held at its maximum",
         {OpAdd, 1, 2003},
         [](const FULLCHARSYSTEM& r) { return r.fourthPool; },
         150},
        {"base psi up, maximum with it", {OpAdd, 10, 2101}, [](const FULLCHARSYSTEM& r) { return r.maxPsi; }, 160},
        {"base stamina held at 0", {OpSubtract, 500, 2102}, [](const FULLCHARSYSTEM& r) { return r.baseStamina; }, 0},
        {"maximum moved by what the base moved",
         {OpSubtract, 500, 2102},
         [](const FULLCHARSYSTEM& r) { return r.maxStamina; },
         0},
        {"operation 4 is none", {4, 30, 2000}, [](const FULLCHARSYSTEM& r) { return r.health; }, 100},
        {"not finite",
         {OpAdd, std::numeric_limits<float>::infinity(), 2000},
         [](const FULLCHARSYSTEM& r) { return r.health; },
         100},
        {"ignored 2050", {OpAdd, 30, 2050}, [](const FULLCHARSYSTEM& r) { return r.health; }, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(Role::Server);
        // The set-up is repeated for each case, since Make builds a new record. The three zones
        // add up to the health, 35 + 45 + 20 = 100, so a loss of 30 on the head leaves 35 - 30 = 5
        // there.
        record->subSkills[12].points = 10;
        record->subSkills[12].value = 12.5f;
        record->skills[2].level = 4;
        record->skills[2].value = 4.5f;
        record->health = 100;
        record->healthHead = 35;
        record->healthTorso = 45;
        record->healthLegs = 20;
        record->maxHealth = 150;
        record->psi = 100;
        record->maxPsi = 150;
        record->psiAuxValue = 0;
        record->healAccumulator = 0;
        record->ApplyEffectHit(c.hit.operation, c.hit.value, c.hit.target);
        EXPECT_FLOAT_EQ(c.read(*record), c.expected);
    }
}

// Three outcomes exist for a target that is not handled: an unknown one logs a line, an ignored
// one is silent, and neither changes the record.
TEST_F(Modifiers, AnUnknownHitTargetWritesOneObjectLogLine) {
    Make(Role::Client);
    // The test keeps its own share of the log. Taking the log away from the record below therefore
    // does not destroy it, and the file can still be read.
    auto log = std::make_shared<OBJECTLOG>();
    ASSERT_TRUE(log->Open("Modifiers"));
    record->SetObjectLog(log);
    const std::vector<float> before = Targets();
    // Targets holds the maximum health and not the current one, so this is compared on its own.
    const float health = record->health;
    record->ApplyEffectHit(charmodifiers::OpAdd, 5, 2300);
    record->ApplyEffectHit(charmodifiers::OpAdd, 5, 4000);
    // Ignored ranges write nothing.
    for (std::uint16_t target : {2004, 2099, 2104, 2299, 3000, 3499})
        record->ApplyEffectHit(charmodifiers::OpAdd, 5, target);
    const std::string text = ObjectLogText();
    EXPECT_EQ(Count(text, "Character System: Unknown effect target (2300)"), 1u) << text;
    EXPECT_EQ(Count(text, "Character System: Unknown effect target (4000)"), 1u) << text;
    EXPECT_EQ(Count(text, "Unknown effect target"), 2u) << text;
    EXPECT_EQ(Targets(), before);
    EXPECT_FLOAT_EQ(record->health, health);
    // Without a log, nothing to write to and nothing else happens.
    record->SetObjectLog(nullptr);
    record->ApplyEffectHit(charmodifiers::OpAdd, 5, 2300);
    // Still the two lines from before, so the hit without a log wrote nowhere.
    EXPECT_EQ(Count(ObjectLogText(), "Unknown effect target"), 2u);
}

TEST_F(Modifiers, StaminaHitsTellThePlayerActor) {
    Make(Role::Client);
    record->ApplyEffectHit(charmodifiers::OpSubtract, 120, 2002);
    record->ApplyEffectHit(charmodifiers::OpAdd, 40, 2003);
    const auto pools = player->With(133);
    ASSERT_EQ(pools.size(), 2u);
    // Message 133 holds the pool number and the new amount, each as 16 bits with the low byte
    // first. Stamina is 200 - 120 = 80; the fourth pool would pass its maximum and is held at 150.
    EXPECT_EQ(pools[0].bytes, (Bytes{2, 0, 80, 0}));
    EXPECT_EQ(pools[1].bytes, (Bytes{3, 0, 150, 0}));
}

// The skill effects of the server: a sub-skill's last levels go back into points at an
// experience cost (2301-2345), a main skill rises (2351-2355 with setting 24 at 1).
TEST_F(Modifiers, SkillEffectLossTableWithSettings24And256) {
    // The table gives experience relative to this threshold, so it stays right if the level curve
    // changes, apart from the loss of 1035.
    const std::uint32_t level10 = XpForLevel(10);
    struct Case {
        const char* name;
        float setting24, setting256;
        std::uint16_t target;
        float value;
        std::uint32_t subLevel;  // sub-skill 11 (main skill 2) before
        std::uint8_t mainLevel;  // main skill 2 before
        std::uint32_t xp;        // its experience before
        // after:
        std::uint32_t subAfter;
        std::uint8_t mainAfter;
        std::uint16_t pointsAfter;
        std::uint32_t xpAfter;
        bool sent;
        float percentAfter;
    };
    // Main skill 2 at level 10: the loss is int((1.09^10 x 15 + 1000) x value) = 1035.
    const Case cases[] = {
        {"levels 52 to 50 cost 2, 2 and 1", 0, 0, 2311, 1, 52, 10, level10 + 5000, 49, 10, 5, level10 + 3965, true,
         100},
        {"a level above 100 costs 5", 0, 0, 2311, 1, 101, 10, level10 + 5000, 100, 10, 5, level10 + 3965, true, 100},
        {"the main skill drops a level, its 5 points go", 0, 0, 2311, 1, 52, 10, level10 + 100, 49, 9, 0,
         level10 + 100 - 1035, true, 100},
        {"no deeper than one level", 0, 0, 2311, 100, 52, 10, level10 + 100, 49, 9, 0, XpForLevel(9) + 1, true, 100},
        {"fewer than 5 points to give: nothing", 0, 0, 2311, 1, 3, 10, level10 + 5000, 3, 10, 0, level10 + 5000, false,
         100},
        {"main skill at level 0: nothing", 0, 0, 2311, 1, 52, 0, 0, 52, 0, 0, 0, false, 100},
        {"setting 256 lowers the percentage", 0, 1, 2311, 1, 52, 10, level10 + 5000, 49, 10, 5, level10 + 3965, true,
         100 * 0.625f - 5 + 0.015f},
        {"setting 256 elsewhere does not", 0, 0.5f, 2311, 1, 52, 10, level10 + 5000, 49, 10, 5, level10 + 3965, true,
         100},
        {"setting 24 raises main skill 2", 1, 0, 2352, 1, 52, 10, level10 + 5000, 52, 11, 5, level10 + 5000, true, 100},
        {"setting 24 leaves the sub-skills to the loss", 1, 0, 2311, 1, 52, 10, level10 + 5000, 49, 10, 5,
         level10 + 3965, true, 100},
        {"without setting 24, 2352 does nothing", 0, 0, 2352, 1, 52, 10, level10 + 5000, 52, 10, 0, level10 + 5000,
         false, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings({{24, c.setting24}, {256, c.setting256}});
        Make(Role::Server);
        // The reference points into the current record and is good until the next Make.
        CS_SKILL& skill = record->skills[2];
        skill.level = c.mainLevel;
        // The cap lies above every level in the table, so it does not hinder the rise from 10 to
        // 11.
        skill.levelCap = 20;
        skill.value = c.mainLevel + 0.5f;
        skill.xp = c.xp;
        skill.points = 0;
        record->subSkills[11].points = c.subLevel;
        record->subSkills[11].value = c.subLevel + 2.0f;
        charcmdtest::COMMANDTAP tap(*record);
        // Cleared after the fields are set, so that the counts below belong to the one hit.
        tap.Clear();
        sender.sent.clear();
        record->ApplyEffectHit(charmodifiers::OpAdd, c.value, c.target);
        EXPECT_EQ(record->subSkills[11].points, c.subAfter);
        EXPECT_FLOAT_EQ(record->subSkills[11].value, c.subAfter + 2.0f) << "the bonus stays";
        EXPECT_EQ(skill.level, c.mainAfter);
        EXPECT_EQ(skill.points, c.pointsAfter);
        EXPECT_EQ(skill.xp, c.xpAfter);
        EXPECT_FLOAT_EQ(record->skillScalePercent, c.percentAfter);
        const auto levels = Sent(11);
        ASSERT_EQ(levels.size(), c.sent ? 1u : 0u);
        // Targets up to 2345 take sub-skill levels back, and the higher ones in the table raise a
        // main skill. Message 25 and the sub-skill command belong to the loss; message 11 goes out
        // for both.
        const bool loss = c.target <= 2345;
        EXPECT_EQ(Sent(25).size(), c.sent && loss ? 1u : 0u);
        EXPECT_EQ(Sent(31).size(), c.sent && c.setting256 == 1 ? 1u : 0u);
        const auto subCommands = tap.OfType({listcommands::ModifySubSkill});
        ASSERT_EQ(subCommands.size(), c.sent && loss ? 1u : 0u);
        // A case that sends nothing has been checked in full by now, and levels[0] below would not
        // exist for it.
        if (!c.sent) continue;
        // The body of message 11 is the main skill as 16 bits, its level as one byte and its free
        // points as 32 bits, seven bytes together. In the queued command the same points take 16
        // bits.
        Bytes expected;
        Append<std::uint16_t>(expected, 2);
        expected.push_back(c.mainAfter);
        Append<std::uint32_t>(expected, c.pointsAfter);
        EXPECT_EQ(levels[0], expected);
        if (!loss) continue;
        EXPECT_EQ(subCommands[0].U16(0), 11);
        EXPECT_EQ(subCommands[0].U16(2), c.subAfter);
        EXPECT_EQ(subCommands[0].U16(4), c.pointsAfter);
        // After a lost level the threshold to regain is that of level 10. With 100 above it
        // before, the experience is 935 below it afterwards, so xpSpan is 93.5.
        if (c.mainAfter < c.mainLevel) {
            EXPECT_EQ(skill.nextLevelXp, static_cast<std::int32_t>(level10));
            EXPECT_FLOAT_EQ(skill.value, c.mainAfter + 0.5f);
            EXPECT_FLOAT_EQ(skill.xpSpan, static_cast<float>(level10 - skill.xp) * 0.1f);
        }
        // Setting 256 at 1 also puts a loss of 10 into the pending heal, next to lowering the
        // percentage.
        if (c.setting256 == 1) {
            EXPECT_FLOAT_EQ(record->healAccumulator, -10.0f);
        }
    }
}

// Setting 24 is on and the skills hold enough levels and experience, so the same hits would act on
// a server. On the client nothing may change or be sent.
TEST_F(Modifiers, SkillEffectsAreTheAuthoritys) {
    Settings({{24, 1}});
    Make(Role::Client);
    record->subSkills[11].points = 52;
    record->skills[2].level = 10;
    record->skills[2].xp = XpForLevel(10) + 5000;
    record->ApplyEffectHit(charmodifiers::OpAdd, 1, 2311);
    record->ApplyEffectHit(charmodifiers::OpAdd, 1, 2352);
    EXPECT_EQ(record->subSkills[11].points, 52u);
    EXPECT_EQ(record->skills[2].level, 10);
    EXPECT_EQ(record->skills[2].xp, XpForLevel(10) + 5000);
    EXPECT_TRUE(sender.sent.empty());
}

// Hits from the network end in the same changes as ApplyEffectHit, but the body comes from
// outside: both its count and its length limit what is read.
TEST_F(Modifiers, AHitReceivedOnlineChangesItsTarget) {
    Make(Role::Client);
    record->stamina = 180;
    record->psi = 100;
    // Two whole entries and the start of a third: the whole ones act.
    Bytes body = HitList(3, {{charmodifiers::OpSubtract, 30, 2002},
                             {charmodifiers::OpSubtract, 25, 2001},
                             {charmodifiers::OpAdd, 5, 2002}});
    // 23 bytes become 20, so the third entry has 4 of its 7 bytes. Had it acted, stamina would be
    // 155 and not 150.
    body.resize(body.size() - 3);
    Receive(7, body);
    EXPECT_FLOAT_EQ(record->stamina, 150.0f);
    EXPECT_FLOAT_EQ(record->psi, 75.0f);
    EXPECT_FALSE(record->notBuiltTold[7]);
    // The count bounds the entries read.
    Receive(7, HitList(1, {{charmodifiers::OpSubtract, 10, 2002}, {charmodifiers::OpSubtract, 10, 2002}}));
    // The body holds two entries and announces one, so 10 is taken once: 150 - 10 = 140.
    EXPECT_FLOAT_EQ(record->stamina, 140.0f);
    // Too short for the row, or a hit on a skill past the record's: nothing.
    Receive(7, {1, 0});
    // Target 1050 would be main skill 50 of a record that has 6, so it must be dropped before it
    // is used as an index.
    Receive(7, HitList(1, {{charmodifiers::OpAdd, 9, 1050}}));
    EXPECT_FLOAT_EQ(record->stamina, 140.0f);
    // The server's own hits are not taken from its client.
    Make(Role::Server);
    // Make has put stamina back to 200, so the start value is set again.
    record->stamina = 180;
    Receive(7, HitList(1, {{charmodifiers::OpSubtract, 30, 2002}}));
    EXPECT_FLOAT_EQ(record->stamina, 180.0f);
}

// Revival through modifier 3502 runs on every role, but each does its own share: the inventory is
// compacted on the authority, and the server alone queues the commands that make the client
// follow.
TEST_F(Modifiers, ReviveBringsADeadCharacterBackWithItsAppearance) {
    for (Role role : AllRoles) {
        SCOPED_TRACE(Name(role));
        Make(role);
        record->modelParts = {2001, 302, 403};
        record->modelBytes = {1, 2, 3};
        record->dead = 1;
        record->activeSlot = 3;
        record->skillScalePercent = 40.0f;
        // Two empty places stand before the item, so compacting is visible as a count of 1 in
        // place of 3.
        record->inventory.resize(3);
        record->inventory[2].item = Item(600);
        record->inventoryCount = 3;
        record->InsertTempEffect(Effect(tempeffect::KindTemporary, 10, {{charmodifiers::OpAdd, 2, 1002}}));
        // Kind 7 outlives the clear; a zone effect (6) would go with the zone rebuild.
        record->InsertTempEffect(Effect(7, 0, {{charmodifiers::OpAdd, 1, 1003}}, 26));
        charcmdtest::COMMANDTAP tap(*record);
        tap.Clear();
        player->messages.clear();
        sender.sent.clear();
        record->ApplyModifier(charmodifiers::OpAdd, 1, 3502, true, 0, 0, 0);
        EXPECT_EQ(record->dead, 0);
        EXPECT_EQ(record->revived, 0);
        EXPECT_EQ(record->activeSlot, charsys::NoActiveSlot);
        EXPECT_FLOAT_EQ(record->drugEnergy, 0.0f);
        ASSERT_EQ(record->tempEffects.size(), 1u);
        EXPECT_EQ(record->tempEffects.front()->GetKind(), 7);
        EXPECT_FLOAT_EQ(record->skillScalePercent, 40.0f) << "the percentage is kept";
        const auto states = player->With(8004);
        ASSERT_FALSE(states.empty());
        // The three model parts are written low byte first, 2001 as D1 07, 302 as 2E 01 and 403 as
        // 93 01, followed by the three model bytes and zeros.
        EXPECT_EQ(states[0].bytes, (Bytes{6, 0, 0xD1, 0x07, 0x2E, 0x01, 0x93, 0x01, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(player->With(104).size(), 1u);
        const bool authority = role != Role::Client;
        // The compacted inventory on the authority only.
        EXPECT_EQ(record->inventoryCount, authority ? 1 : 3);
        std::vector<std::uint8_t> actions;
        for (const charcmdtest::ENTRY& entry : tap.OfType({listcommands::CommandAction}))
            actions.push_back(entry.U8(0));
        // Action 1 revives and action 2 compacts, as the command action test shows from the
        // client's side. The order counts: the client comes back to life before its inventory is
        // packed.
        EXPECT_EQ(actions, role == Role::Server ? (std::vector<std::uint8_t>{1, 2}) : std::vector<std::uint8_t>{});
        // The kept percentage goes out again (from the server to its client).
        if (role == Role::Server) {
            EXPECT_EQ(Sent(31).size(), 1u);
        }
        // Dead again with a kept revive effect on the list: switched on again by a
        // recalculation, it does not revive (it would clear the list being walked).
        record->InsertTempEffect(Effect(7, 0, {{charmodifiers::OpAdd, 1, 3502}}, 27));
        // The character is marked dead after the insertion. Inserted while it is alive, the effect
        // revives nothing and simply stays on the list for the recalculation to meet.
        record->dead = 1;
        record->RecalculateEffects();
        // If the recalculation had revived the character, the clear would have removed effects
        // during the walk; the unchanged list of two shows that it did not.
        EXPECT_EQ(record->dead, 1);
        EXPECT_EQ(record->tempEffects.size(), 2u);
        record->dead = 0;
        // Alive, a revive does nothing.
        player->messages.clear();
        record->ApplyModifier(charmodifiers::OpAdd, 1, 3502, true, 0, 0, 0);
        EXPECT_TRUE(player->messages.empty());
    }
}

TEST_F(Modifiers, TheCommandActionRevivesOrCompactsOnTheClient) {
    testfiles::RecordingConsole console;
    // The console is a local of this test, so the context's pointer to it is good until the test
    // body ends.
    context.console = &console;
    Make(Role::Client);
    record->dead = 1;
    record->inventory.resize(2);
    record->inventory[1].item = Item(600);
    record->inventoryCount = 2;
    const std::uint8_t revive = 1;
    ASSERT_TRUE(charcmdtest::ApplyFields(*record, listcommands::CommandAction, &revive, 1));
    EXPECT_EQ(record->dead, 0);
    EXPECT_EQ(player->With(104).size(), 1u);
    // Action 1 leaves the inventory alone on the client, which waits for the separate action 2.
    EXPECT_EQ(record->inventoryCount, 2);
    const std::uint8_t compact = 2;
    ASSERT_TRUE(charcmdtest::ApplyFields(*record, listcommands::CommandAction, &compact, 1));
    EXPECT_EQ(record->inventoryCount, 1);
    EXPECT_NE(std::find(console.lines.begin(), console.lines.end(), " CS : OPTIMIZE INVENTORY Triggered"),
              console.lines.end());
    // Other actions do nothing.
    const std::uint8_t other = 3;
    player->messages.clear();
    // An unknown action is still accepted as a command, so the call returns true and simply has no
    // effect.
    ASSERT_TRUE(charcmdtest::ApplyFields(*record, listcommands::CommandAction, &other, 1));
    EXPECT_TRUE(player->messages.empty());
}

TEST_F(Modifiers, AppearanceModifiers) {
    // The lists contain commas, so each cell carries its own quotes; without them {11, 12} would
    // be split into two columns.
    Write("ModelTextures.csv", {{{"EntryId", "7"},
                                 {"HeadTexturesOrModels", "\"{11, 12}\""},
                                 {"TorsoTexturesOrModels", "\"{21}\""},
                                 {"LegTexturesOrModels", "\"{31}\""}}});
    Make(Role::Client);
    record->modelParts = {5, 6, 7};
    record->modelBytes = {8, 9, 10};
    // The modifier's value is the EntryId of the row to show. The record's own parts are not
    // overwritten, which is why taking it off can show them again.
    record->ApplyModifier(charmodifiers::OpAdd, 7, 3503, true, 0, 0, 0);
    record->ApplyModifier(charmodifiers::OpAdd, 7, 3503, false, 0, 0, 0);
    record->ApplyModifier(charmodifiers::OpAdd, 99, 3503, true, 0, 0, 0);
    const auto states = player->With(8004);
    ASSERT_EQ(states.size(), 3u);
    // From each list the first number is shown, 11 and not 12 for the head, and the model bytes
    // are sent as 0 in place of the character's own.
    EXPECT_EQ(states[0].bytes, (Bytes{6, 0, 11, 0, 21, 0, 31, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const Bytes own{6, 0, 5, 0, 6, 0, 7, 0, 8, 9, 10, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(states[1].bytes, own) << "taken off: the character's own";
    EXPECT_EQ(states[2].bytes, own) << "no such row: the character's own";
}

TEST(ModifierTables, RangesDoNotOverlapAndNameTheirEnds) {
    // The loops below start at 1 and would pass without a single check on an empty table.
    for (auto rows : {charmodifiers::ModifierTargets().size(), charmodifiers::HitTargets().size()}) EXPECT_GT(rows, 0u);
    const auto modifiers = charmodifiers::ModifierTargets();
    // The strict comparison asks for ascending order and no shared number: a range has to start
    // above the end of the one before it.
    for (std::size_t i = 1; i < modifiers.size(); ++i) EXPECT_GT(modifiers[i].first, modifiers[i - 1].last);
    const auto hits = charmodifiers::HitTargets();
    for (std::size_t i = 1; i < hits.size(); ++i) EXPECT_GT(hits[i].first, hits[i - 1].last);
    using charmodifiers::HIT;
    using charmodifiers::MOD;
    // The two tables treat gaps differently. An unlisted modifier target is ignored, while an
    // unlisted hit target is unknown and leads to a log line; 0 shows both.
    EXPECT_EQ(charmodifiers::FindModifierTarget(0), MOD::Ignored);
    EXPECT_EQ(charmodifiers::FindModifierTarget(3505), MOD::Ignored);
    EXPECT_EQ(charmodifiers::FindModifierTarget(3504), MOD::CharByte);
    EXPECT_EQ(charmodifiers::FindModifierTarget(19999), MOD::ActorAction);
    EXPECT_EQ(charmodifiers::FindModifierTarget(20000), MOD::Ignored);
    EXPECT_EQ(charmodifiers::FindHitTarget(0), HIT::Unknown);
    EXPECT_EQ(charmodifiers::FindHitTarget(2300), HIT::Unknown);
    // The range reaches to 2399 although no skill belongs to 2356 and above, so those targets do
    // nothing without being logged as unknown.
    EXPECT_EQ(charmodifiers::FindHitTarget(2399), HIT::SkillEffect);
    EXPECT_EQ(charmodifiers::FindHitTarget(3499), HIT::Ignored);
    EXPECT_EQ(charmodifiers::FindHitTarget(3500), HIT::Unknown);
}

}  // namespace charmodifierstest
