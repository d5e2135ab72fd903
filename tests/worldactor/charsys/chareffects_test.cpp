// Temporary effects by the replacement and stacking rules, weapon mods, the quick-slot
// actions, received add-item commands and the object log.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/objectlog.h"
#include "tests/support/debugoutput.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/charcommands.h"
#include "tests/support/recordingsender.h"
#include "tests/support/recordingsound.h"
#include "tests/worldactor/charsys/equipfixture.h"
#include "worldactor/charsys/chareffects.h"

namespace {

// Applies temporary effects, quick-slot actions and item commands to a character record built by
// the shared fixture, then checks the record's own state and what its fake player, sender, console
// and sound received. Each effect test casts by number through ApplyTempEffect and reads the
// outcome back from the record's effect list. Cases that need a fresh start call BuildRecord
// again, while others deliberately carry state from one step to the next. Fakes that live on a
// test's stack are hung on the shared context, so the session manager and console pointers are
// cleared before the test ends.
constexpr char RefusedPrefix[] = "CHARSYSTEM::ApplyTempEffect() - Effect (Strength: ";

// Fixture holding the small data tables the effects draw on. A cast number splits into a base and
// an index: 4003 asks the effect player about index 3, and 5012 uses Drugs row 12.
class Effects : public equiptest::Fixture {
protected:
    void SetUp() override {
        equiptest::Fixture::SetUp();
        // The third number ties an item to its data row: 600 leads to Weapons row 900, which the
        // quick-slot tests expect the player to be asked for, and 640 leads to Drugs row 12.
        Items({
            {600, 1, 900, 0},  // a weapon
            {630, 3, 0, 0},    // a health item
            {640, 5, 12, 0},   // a drug: Drugs row 12
        });
        Write("Weapons.csv", {{{"EntryId", "900"}, {"Level", "10"}, {"Type", "0"}}});
        testfiles::WriteFile(logs / "definitions" / "ItemRestrictions.csv", "EntryId,Enabled,Target,Value\n600,1,1100,0\n");
        // Rows 12 and 13 share Type 40 on purpose, so a second drug meets an active one of its own
        // group. Row 190 is the one the overdose takes its values from, and its Duration of 15
        // becomes the overdose's length.
        testfiles::WriteFile(logs / "definitions" / "Drugs.csv",
                             "EntryId,Enabled,Type,SoundId,Duration\n12,1,40,0,30\n13,1,40,0,30\n190,1,-7,0,15\n");
        // Targets below 1000 reach the sub skills by index, and 1002 reaches main skill 2. Row 190
        // has five modifiers, one more than an overdose carries, so that the cut to four shows.
        Grouped("DrugModifiers.csv", {{12, {{5, 2.0f}, {1002, 1.0f}}},
                                      {13, {{6, 4.0f}}},
                                      {190, {{5, -20.0f}, {6, 10.0f}, {7, 1}, {8, 1}, {9, 1}}}});
        BuildRecord();
        self = static_cast<std::int32_t>(player->GetActorId());
        // An id different from the owner's is what matters here, since the rules treat a cast by
        // the character itself differently from one by someone else.
        other = self + 17;
    }
    // Kind-5 effects listed with the id.
    std::vector<const CS_TEMPEFFECT*> Active(std::uint16_t id) const {
        std::vector<const CS_TEMPEFFECT*> out;
        // The kind is checked as well as the id, because effects of other kinds are kept in the
        // same list: an overdose has kind 1, and a drug used from a quick slot takes its kind from
        // its row.
        for (const CS_TEMPEFFECT* effect : WithId(id))
            if (effect->GetKind() == tempeffect::KindTemporary) out.push_back(effect);
        return out;
    }
    std::int32_t self = 0;
    std::int32_t other = 0;
};

TEST_F(Effects, AStrongerCastReplacesAndAWeakerIsRefusedWithADebugLine) {
    testsupport::DebugOutputRecorder debug;
    // One existing effect and one newcomer of the same number. The owner's strength counts 2.8333
    // times and another caster's counts once, so the stronger number alone does not decide.
    struct Case {
        const char* name;
        bool oldByOwner;
        float oldStrength, oldLength;
        bool newByOwner;
        float newStrength;
        bool replaced;
    };
    const Case cases[] = {
        // 30 x 1 against 90 x 2.8333 = 255.
        {"weaker, by another", true, 90, 20, false, 30, false},
        // 100 x 2.8333 = 283.3 against 90.
        {"the owner's over another's", false, 90, 20, true, 100, true},
        {"equal weights, stronger", false, 50, 20, false, 51, true},
        {"equal weights, equal", false, 50, 20, false, 50, false},
        {"old one about to end", true, 90, 1.5f, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for each case, so that the list starts empty and the strength requests
        // counted below belong to this case alone.
        BuildRecord();
        debug.Clear();
        record->ApplyTempEffect(4003, c.oldStrength, c.oldLength, c.oldByOwner ? self : other, 3);
        ASSERT_EQ(Active(4003).size(), 1u);
        // The strength of the running effect is asked of the effect player, not only read from the
        // list, so the fake must be given the same value as the first cast. Index 3 stands for
        // effect 4003.
        effectPlayer->strengths[3] = c.oldStrength;
        record->ApplyTempEffect(4003, c.newStrength, 10, c.newByOwner ? self : other, 4);
        const auto listed = Active(4003);
        ASSERT_EQ(listed.size(), 1u);
        // Only one request is expected from two casts: the first finds no active 4003 to compare
        // with, so it asks nothing.
        EXPECT_EQ(effectPlayer->asked, (std::vector<std::int32_t>{3}));
        if (c.replaced) {
            EXPECT_FLOAT_EQ(listed[0]->GetStrength(), c.newStrength);
            EXPECT_EQ(listed[0]->GetSourceId(), 4);
            EXPECT_TRUE(debug.Lines().empty());
        } else {
            EXPECT_FLOAT_EQ(listed[0]->GetStrength(), c.oldStrength);
            EXPECT_EQ(listed[0]->GetSourceId(), 3);
            char line[256];
            // The line quotes the refused strength and its length of 10 first, then the existing
            // strength and length, all to three decimals. For the first case that is 30.000 and
            // 10.000 against 90.000 and 20.000.
            std::snprintf(line, sizeof line,
                          "%s%0.3f, Length: 10.000) is not better than the existing one (Strength: %0.3f, Length: "
                          "%0.3f)! New effect ignored.\n",
                          RefusedPrefix, static_cast<double>(c.newStrength), static_cast<double>(c.oldStrength),
                          static_cast<double>(c.oldLength));
            ASSERT_EQ(debug.Lines().size(), 1u);
            // The recorder may hand the line over with or without its final newline, so one is
            // added when absent before the comparison.
            EXPECT_EQ(debug.Lines()[0] + (debug.Lines()[0].back() == '\n' ? "" : "\n"), line);
        }
    }
}

TEST_F(Effects, StackingOverAHundredWarnsAndOverdoses) {
    const float sub5 = record->subSkills[5].value;
    // 70 alone stays under a hundred, so this first cast is listed without a word and leaves sub
    // skill 5 alone. That makes the later drop of 26 attributable to the overdose.
    record->ApplyTempEffect(4030, 70, 10, self, 0);
    ASSERT_EQ(Active(4030).size(), 1u);
    EXPECT_FLOAT_EQ(record->subSkills.size() > 5 ? record->subSkills[5].value : 0, sub5);
    effectPlayer->strengths[30] = 70;
    // 70 + 60 = 130 passes both limits: above 100 the player is warned, and from the 125 mark an
    // overdose is added on top of the stacked effect.
    record->ApplyTempEffect(4030, 60, 5, self, 0);
    EXPECT_EQ(player->texts, (std::vector<std::string>{"Take care."}));
    // The overdose: Drugs row 190, kind 1, id 7, its first four modifiers x 130 / 100.
    const auto overdose = WithId(7);
    ASSERT_EQ(overdose.size(), 1u);
    EXPECT_EQ(overdose[0]->GetKind(), tempeffect::KindOverdose);
    EXPECT_FLOAT_EQ(overdose[0]->GetLength(), 15.0f);
    // Entry values are scaled by the summed strength: -20 x 1.3 = -26 is stored as a subtraction
    // of 26, and 10 x 1.3 = 13 stays an addition. The row's fifth modifier is left out.
    ASSERT_EQ(overdose[0]->GetEntryCount(), 4);
    EXPECT_EQ(overdose[0]->Entries()[0].target, 5);
    EXPECT_EQ(overdose[0]->Entries()[0].operation, tempeffect::OpSubtract);
    EXPECT_FLOAT_EQ(overdose[0]->Entries()[0].value, 26.0f);
    EXPECT_FLOAT_EQ(overdose[0]->Entries()[1].value, 13.0f);
    EXPECT_FLOAT_EQ(record->subSkills[5].value, sub5 - 26.0f);
    EXPECT_FLOAT_EQ(record->drugEnergy, 20.0f);
    // Recalculating keeps the stats and the drug energy as they are.
    record->RecalculateEffects();
    EXPECT_FLOAT_EQ(record->subSkills[5].value, sub5 - 26.0f);
    EXPECT_FLOAT_EQ(record->drugEnergy, 20.0f);
    // The two strengths add up; the longer length stays.
    const auto stacked = Active(4030);
    ASSERT_EQ(stacked.size(), 1u);
    EXPECT_FLOAT_EQ(stacked[0]->GetStrength(), 130.0f);
    EXPECT_FLOAT_EQ(stacked[0]->GetLength(), 10.0f);

    // Another caster cannot push it past a hundred.
    player->texts.clear();
    // The caster decides here: the same effect number from someone else changes neither the
    // strength nor the overdose count, and gives no warning.
    record->ApplyTempEffect(4030, 10, 5, other, 0);
    EXPECT_TRUE(player->texts.empty());
    EXPECT_FLOAT_EQ(Active(4030)[0]->GetStrength(), 130.0f);
    EXPECT_EQ(WithId(7).size(), 1u);
}

TEST_F(Effects, StackingUnderAHundredOrWithoutAnActiveOne) {
    // 4031-4036 are made at once beside a weak 4030.
    record->ApplyTempEffect(4030, 20, 10, self, 0);
    // 4030 is already active at 20, yet both casts of 4032 are listed side by side, neither merged
    // with the other nor replacing it.
    record->ApplyTempEffect(4032, 30, 10, self, 0);
    record->ApplyTempEffect(4032, 30, 10, self, 0);
    EXPECT_EQ(Active(4032).size(), 2u);
    // Under 125 together: a warning but no overdose.
    effectPlayer->strengths[30] = 20;
    // 20 + 90 = 110 lies between the two limits, so the warning comes, the strengths are added,
    // and no effect with id 7 appears.
    record->ApplyTempEffect(4030, 90, 10, self, 0);
    EXPECT_EQ(player->texts, (std::vector<std::string>{"Take care."}));
    EXPECT_TRUE(WithId(7).empty());
    EXPECT_FLOAT_EQ(Active(4030)[0]->GetStrength(), 110.0f);
}

TEST_F(Effects, TheSilentEffectIsTakenBackOnceAndNeverListed) {
    const float before = record->subSkills[5].value;
    // The constructor takes kind, entry count, length, caster and source. The pointer is handed to
    // InsertTempEffect and must not be used here afterwards, since the effect does not stay in the
    // list.
    auto* effect = new CS_TEMPEFFECT(tempeffect::KindTemporary, 1, 10, self, 0);
    effect->SetEntry(0, tempeffect::OpAdd, 3, 5);
    effect->SetEffectId(chareffects::SilentEffect);
    record->InsertTempEffect(effect);
    EXPECT_TRUE(record->tempEffects.empty());
    // The entry adds 3, but the record ends 3 below where it began: the effect is reversed without
    // having been applied first.
    EXPECT_FLOAT_EQ(record->subSkills[5].value, before - 3.0f);
    // Cast the ordinary way, the same.
    record->ApplyTempEffect(chareffects::SilentEffect, 4, 10, self, 0);
    EXPECT_TRUE(record->tempEffects.empty());
}

TEST_F(Effects, GroupsThatDoNotGoTogether) {
    // A pair cast in the given order. The order matters to the message: 4037 followed by 4004
    // answers with group 195, while 4004 followed by 4037 answers with group 190.
    struct Case {
        std::int32_t present, cast;
        const char* text;  // null: both listed
    };
    const Case cases[] = {
        {4037, 4004, "Group 195."}, {4037, 4008, "Group 195."}, {4031, 4003, "Group 196."},
        {4036, 4021, "Group 196."}, {4004, 4037, "Group 190."}, {4008, 4037, "Group 190."},
        {4003, 4033, "Group 191."}, {4013, 4036, "Group 191."}, {4004, 4003, nullptr},
        {4037, 4031, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.present) + " then " + std::to_string(c.cast));
        BuildRecord();
        record->ApplyTempEffect(c.present, 10, 10, self, 0);
        record->ApplyTempEffect(c.cast, 10, 10, self, 0);
        if (c.text) {
            EXPECT_EQ(player->texts, (std::vector<std::string>{c.text}));
            // One effect left means the second cast was turned away with its message; nothing is
            // replaced by it or added beside it.
            EXPECT_EQ(record->tempEffects.size(), 1u);
        } else {
            EXPECT_TRUE(player->texts.empty());
            EXPECT_EQ(record->tempEffects.size(), 2u);
        }
    }
}

TEST_F(Effects, TheListStaysSortedByIdThenLength) {
    // Cast out of order on purpose. The 4019 of length 10 comes after the one of length 30 but
    // must be listed before it, which shows that length settles equal ids.
    record->ApplyTempEffect(4019, 1, 30, self, 0);
    record->ApplyTempEffect(4001, 1, 20, self, 0);
    record->ApplyTempEffect(4019, 1, 10, self, 0);
    record->ApplyTempEffect(4007, 1, 5, self, 0);
    std::vector<std::pair<int, float>> order;
    for (const CS_TEMPEFFECT* e : record->tempEffects) order.emplace_back(e->GetEffectId(), e->GetLength());
    EXPECT_EQ(order, (std::vector<std::pair<int, float>>{{4001, 20}, {4007, 5}, {4019, 10}, {4019, 30}}));
}

TEST_F(Effects, DrugsAndTheOwnCastOfAnIgnoredKind) {
    const float skill2 = record->skills[2].value;
    // The strength passed is 0 because a drug's effect comes from its modifier rows. The listed
    // effect carries the row's Type, 40, as its id, not 5012.
    record->ApplyTempEffect(5012, 0, 30, self, 0);
    const auto drug = Active(40);
    ASSERT_EQ(drug.size(), 1u);
    EXPECT_EQ(drug[0]->GetEntryCount(), 2);
    // Modifier 1002 with value 1 raises main skill 2 by the full 1.0 when cast this way; a drug
    // item used from a quick slot gives only 0.75.
    EXPECT_FLOAT_EQ(record->skills[2].value, skill2 + 1.0f);
    // Another drug of the same group while one is active: ignored, unasked.
    record->ApplyTempEffect(5013, 0, 30, self, 0);
    EXPECT_EQ(Active(40).size(), 1u);
    EXPECT_TRUE(effectPlayer->asked.empty());
    // No row: nothing.
    record->ApplyTempEffect(5099, 0, 30, self, 0);
    EXPECT_EQ(record->tempEffects.size(), 1u);
    // 4002 and 4010 cast on oneself do nothing.
    record->ApplyTempEffect(4002, 5, 5, self, 0);
    record->ApplyTempEffect(4010, 5, 5, self, 0);
    EXPECT_EQ(record->tempEffects.size(), 1u);
    // 4010 by another adds to the old strength.
    record->ApplyTempEffect(4010, 5, 5, other, 0);
    effectPlayer->strengths[10] = 5;
    // 5 + 7 = 12, where the first part is the strength the effect player reports for index 10. The
    // length becomes 9, the longer of 5 and 9.
    record->ApplyTempEffect(4010, 7, 9, other, 0);
    ASSERT_EQ(Active(4010).size(), 1u);
    EXPECT_FLOAT_EQ(Active(4010)[0]->GetStrength(), 12.0f);
    EXPECT_FLOAT_EQ(Active(4010)[0]->GetLength(), 9.0f);
}

TEST_F(Effects, TheServerSendsTheNewEffectToTheClient) {
    testsupport::RecordingSender sender;
    context.sessionManager = &sender;
    context.isServer = 1;
    record->ApplyTempEffect(4001, 12.5f, 20, other, 9);
    ASSERT_EQ(sender.sent.size(), 1u);
    const std::vector<BYTE>& bytes = sender.sent[0].bytes;
    // [21][actor][37][6][count 1][kind 5][u16 20 s][u16 4001][entry: 1, 12.5f, 4001][caster][source][length]
    ASSERT_EQ(bytes.size(), 5u + 6u + 7u + 10u);
    EXPECT_EQ(bytes[4], 6);
    EXPECT_EQ(bytes[5], 1);
    EXPECT_EQ(bytes[6], 5);
    // Two-byte values travel low byte first, and the length in the header is in whole seconds; the
    // exact float follows at the end of the tail.
    EXPECT_EQ(bytes[7] | bytes[8] << 8, 20);
    EXPECT_EQ(bytes[9] | bytes[10] << 8, 4001);
    float value = 0;
    std::memcpy(&value, bytes.data() + 12, 4);
    EXPECT_FLOAT_EQ(value, 12.5f);
    EXPECT_EQ(Active(4001).size(), 1u);
    context.sessionManager = nullptr;
}

TEST_F(Effects, WeaponModsToggleOnlyWhenAvailable) {
    context.isServer = 1;
    // Mod 0 starts out active without being available, a state the first toggle has to clear up.
    record->weaponModsAvailable = 0b0010;
    record->weaponModsActive = 0b0011;
    // told -1: the player is told nothing.
    testsupport::RecordingSound sound(context);
    struct Played {
        std::int32_t mod;
        std::uint8_t active;
        int told;
        std::vector<std::uint16_t> sounds;
    };
    // The cases share one record and run in order, each starting from the mask the previous one
    // left. Mod 0 is dropped from the active mask silently because it is unavailable; mod 1 then
    // goes off with sound 2 and on again with sound 1. Indexes 9 and -4 change nothing.
    const Played cases[] = {{0, 0b0010, -1, {}},
                            {1, 0b0000, 0, {2}},
                            {1, 0b0010, 2, {1}},
                            {9, 0b0010, -1, {}},
                            {-4, 0b0010, -1, {}}};
    for (const Played& c : cases) {
        SCOPED_TRACE(c.mod);
        player->messages.clear();
        sound.Clear();
        record->ToggleWeaponMod(c.mod);
        EXPECT_EQ(record->weaponModsActive, c.active);
        EXPECT_EQ(sound.Ids(), c.sounds);
        const auto told = player->With(1007);
        if (c.told < 0) {
            EXPECT_TRUE(told.empty());
        } else {
            ASSERT_EQ(told.size(), 1u);
            // The single byte of message 1007 equals the active mask after the toggle: 0 when mod
            // 1 goes off, 2 when it comes back.
            EXPECT_EQ(told[0].bytes, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.told)}));
        }
    }
}

TEST_F(Effects, APureClientAsksTheServerToToggle) {
    testsupport::RecordingSender sender;
    context.sessionManager = &sender;
    record->weaponModsAvailable = 0b0001;
    // The client sends the mod's index as the only payload byte and leaves its own mask and player
    // untouched, even though the mod is available.
    record->ToggleWeaponMod(0);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].bytes[3], 37);
    EXPECT_EQ(sender.sent[0].bytes[4], chareffects::NetSubTypeWeaponMod);
    EXPECT_EQ(std::vector<BYTE>(sender.sent[0].bytes.begin() + 5, sender.sent[0].bytes.end()), std::vector<BYTE>{0});
    EXPECT_EQ(record->weaponModsActive, 0);
    EXPECT_TRUE(player->With(1007).empty());
    context.sessionManager = nullptr;
}

TEST_F(Effects, ActivatingQuickSlots) {
    // One activation on a fresh record, with the weapon changes asked of the player and the texts
    // shown. A locked weapon and the empty hands both refuse under a lock, but only the empty
    // hands explain it, and only off the server.
    struct Case {
        const char* name;
        std::int32_t slot;
        std::uint8_t lock;
        int mode;
        bool server;
        bool result;
        std::vector<std::uint16_t> changes;
        std::vector<std::string> texts;
    };
    // The player is asked for the slot's weapon: 5 for the empty hands, none past them.
    const Case cases[] = {
        {"empty hands", 11, 0, 0, false, true, {5}, {}},
        {"empty hands, weapon held", 11, 1, 0, false, false, {}, {"Weapon held."}},
        {"empty hands, weapon held, server", 11, 1, 0, true, false, {}, {}},
        {"empty hands in mode 3", 11, 0, 3, false, false, {}, {}},
        {"past the hands", 12, 0, 0, false, true, {0}, {}},
        {"far past", 4000, 0, 0, false, true, {0}, {}},
        {"negative", -1, 0, 0, false, false, {}, {}},
        {"very negative", -2147483647 - 1, 0, 0, false, false, {}, {}},
        {"a weapon", 2, 0, 0, false, true, {900}, {}},
        {"a locked weapon", 2, 1, 0, false, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildRecord();
        record->gear[2] = Item(600);
        // The slot's weapon id is kept apart from the item in the gear, so the test sets both to
        // make slot 2 a usable weapon.
        record->slotWeaponIds[2] = 900;
        record->weaponLockCount = c.lock;
        context.renderMode = c.mode;
        context.isServer = c.server ? 1 : 0;
        EXPECT_EQ(record->ActivateSlot(c.slot), c.result);
        EXPECT_EQ(effectPlayer->changes, c.changes);
        EXPECT_EQ(player->texts, c.texts);
    }
    // Mode and server flag live in the context, not in the record, so they are put back by hand
    // for the checks below.
    context.renderMode = 0;
    context.isServer = 0;
    // The player is busy: no change; dead: true without asking.
    BuildRecord();
    record->gear[2] = Item(600);
    record->slotWeaponIds[2] = 900;
    effectPlayer->busy = 1;
    EXPECT_FALSE(record->ActivateSlot(2));
    EXPECT_TRUE(effectPlayer->changes.empty());
    effectPlayer->busy = 0;
    // Unlike the busy case, the player is asked for the change here and answers no, so the request
    // is recorded although the activation fails.
    effectPlayer->changeAnswer = 0;
    EXPECT_FALSE(record->ActivateSlot(2)) << "the weapon change refused";
    record->dead = 1;
    EXPECT_TRUE(record->ActivateSlot(2));
    // The one recorded change is the refused one; neither the busy attempt nor the dead one
    // reached the player.
    EXPECT_EQ(effectPlayer->changes.size(), 1u);
}

TEST_F(Effects, TheConsoleHearsOfSlotsAndModsAtAHighLogLevel) {
    testfiles::RecordingConsole console;
    context.console = &console;
    context.isServer = 1;
    // Drawing the weapon makes its modifications available.
    const std::uint8_t modded[] = {600 & 0xFF, 600 >> 8, itemrecord::SectionModBits, 0b0100};
    record->gear[2] = CS_BASEITEMDATA::CreateFromRecord(&context, modded, sizeof modded);
    record->slotWeaponIds[2] = 900;
    record->ApplyActivateSlotCommand(2);
    // At the starting log level this toggle prints nothing but still switches the mod on, so the
    // first logged toggle reports a deactivation.
    record->ToggleWeaponMod(2);
    EXPECT_EQ(console.lines, (std::vector<std::string>{"Activate slot 2"}));
    console.lines.clear();
    record->logLevel = 3;
    record->ApplyActivateSlotCommand(2);
    record->ToggleWeaponMod(2);
    record->ToggleWeaponMod(2);
    record->ApplyActivateSlotCommand(-7);  // named, refused
    // The quiet toggle above switched it on; these switch it off and on again.
    EXPECT_EQ(console.lines, (std::vector<std::string>{"Activate slot 2", "SRV activate slot: 2",
                                                       "Weapon Mod deactivated 2", "WM 4, AM 0",
                                                       "Weapon Mod activated 2", "WM 4, AM 4",
                                                       "Activate slot -7"}));
    context.console = nullptr;
}

TEST_F(Effects, AHealthItemHealsAndIsUsedUpADrugTakesEffect) {
    context.isServer = 1;  // the authority heals
    auto tap = std::make_unique<charcmdtest::COMMANDTAP>(*record);
    auto* commands = tap.get();
    record->maxHealth = 300;
    record->healthHead = record->healthTorso = record->healthLegs = 10;
    // The item's load is the amount healed: 30 is added in full to each of the three body parts,
    // taking each from 10 to 40, and is not shared out among them.
    const std::uint8_t loaded[] = {630 & 0xFF, 630 >> 8, itemrecord::SectionLoad, 30};
    CS_BASEITEMDATA* kit = CS_BASEITEMDATA::CreateFromRecord(&context, loaded, sizeof loaded);
    ASSERT_EQ(kit->GetLoad(), 30);
    record->gear[3] = kit;
    record->slotWeaponIds[3] = chareffects::HealthItemId;
    // False even though the item was used: the result tells whether a weapon was activated, so
    // callers cannot read it as a failure to heal.
    EXPECT_FALSE(record->ActivateSlot(3));
    EXPECT_EQ(record->gear[3], nullptr);
    EXPECT_FLOAT_EQ(record->healthHead, 40.0f);
    EXPECT_FLOAT_EQ(record->healthTorso, 40.0f);
    EXPECT_FLOAT_EQ(record->healthLegs, 40.0f);
    // Removal may be announced by either of the two command types, but exactly one command must go
    // out for the one item used up.
    EXPECT_EQ(commands->OfType({listcommands::RemoveItem, listcommands::RemoveItemCnt}).size(), 1u);

    const float skill2 = record->skills[2].value;
    const std::uint8_t dose[] = {640 & 0xFF, 640 >> 8, itemrecord::SectionLoad, 1};  // one charge
    record->gear[4] = CS_BASEITEMDATA::CreateFromRecord(&context, dose, sizeof dose);
    record->stamina = 100.0f;     // a drug needs 20
    record->slotWeaponIds[4] = chareffects::DrugItemId;
    EXPECT_FALSE(record->ActivateSlot(4));
    EXPECT_EQ(record->gear[4], nullptr) << "its one charge used";
    // The drug's kind is its row's Type; the effect is bound to the item type, and main
    // skills get three quarters of the row's value.
    const auto drug = WithId(640);
    ASSERT_EQ(drug.size(), 1u);
    EXPECT_EQ(drug[0]->GetKind(), 40);
    EXPECT_FLOAT_EQ(drug[0]->GetLength(), 30.0f);
    EXPECT_FLOAT_EQ(record->skills[2].value, skill2 + 0.75f);
}

TEST_F(Effects, AddItemCommandsReachTheirContainerAndAnUnknownOneLeaksNothing) {
    // The raw item pointer is passed to the command and not kept by the test; a known container
    // ends up holding the item.
    EXPECT_TRUE(record->ApplyAddItemCommand(chareffects::ContainerGear, 5, Item(600), -1));
    ASSERT_NE(record->gear[5], nullptr);
    // An inventory position packs the row above the low byte, which holds the column: 2 * 256 + 4
    // = 516 gives row 2, column 4.
    EXPECT_TRUE(record->ApplyAddItemCommand(chareffects::ContainerInventory, 2 * 256 + 4, Item(630), 0));
    ASSERT_EQ(record->inventory.size(), 1u);
    EXPECT_EQ(record->inventory[0].column, 4);
    EXPECT_EQ(record->inventory[0].row, 2);
    EXPECT_TRUE(record->ApplyAddItemCommand(chareffects::ContainerVault, 7, Item(630), 0));
    EXPECT_NE(record->vault[7], nullptr);
    EXPECT_TRUE(record->ApplyAddItemCommand(chareffects::ContainerTrade, 1, Item(630), 0));
    EXPECT_EQ(record->tradeCount, 1);
    EXPECT_TRUE(record->ApplyAddItemCommand(chareffects::ContainerTradePartner, 1, Item(630), 0));
    EXPECT_EQ(record->tradePartnerCount, 1);

    // An occupied quick slot takes the new item and hands the one it held back to the
    // inventory.
    EXPECT_TRUE(record->ApplyAddItemCommand(chareffects::ContainerGear, 5, Item(640), -1));
    ASSERT_NE(record->gear[5], nullptr);
    EXPECT_EQ(record->gear[5]->GetType(), 640);
    ASSERT_EQ(record->inventory.size(), 2u);
    // The displaced weapon is appended after the item already there, so the inventory grows to two
    // entries and nothing is lost.
    EXPECT_EQ(record->inventory[1].item->GetType(), 600);

    // Values around and between the known containers, including a negative one. A refused item is
    // deleted by the command itself, so the caller must not use or free it after a false result.
    for (std::int32_t container : {0, 1, 5, 15, 19, 255, -3}) {
        SCOPED_TRACE(container);
        EXPECT_FALSE(record->ApplyAddItemCommand(container, 0, Item(630), 0));
    }
    EXPECT_NE(logs.ErrorLog().find("ApplyAddItemCommand: unknown container 255, item 630 deleted"), std::string::npos);
    EXPECT_EQ(record->inventory.size(), 2u);
    // A command with no item at all.
    EXPECT_FALSE(record->ApplyAddItemCommand(77, 0, nullptr, 0));
}

TEST_F(Effects, TheObjectLogStartsWithTheRecordsSummary) {
    record->charId = 42;
    record->charClass = 20;
    record->gender = 1;
    record->factionId = 3;
    record->sympathy = -5;
    record->wocSkill = 2;
    record->wocLevel = 7;
    record->load = 12.5f;
    record->maxLoad = 100;
    auto log = std::make_shared<OBJECTLOG>();
    ASSERT_TRUE(log->Open("Effects"));
    record->SetObjectLog(log);
    EXPECT_EQ(record->GetObjectLog(), log);
    // The file is read while the log is still open, so the summary has to be on disk by the time
    // SetObjectLog returns.
    const std::string text = testfiles::ReadFile(logs / "logs" / "Effects_00.log");
    const char* lines[] = {"Character System: ObjectLog successfully activated!",
                           "CharID: 42\tClass: 20\tGender: 1",
                           "Skill: 0\tCombatSkill: 0\tMidSkill: 0",
                           "FactionID: 3\tSympathy: -5",
                           "WoC-Skill: 2\nWoC-Level: 7",
                           "Load: 12.500/100.000"};
    std::size_t at = 0;
    for (const char* line : lines) {
        // Each search starts where the previous match ended, so the lines must appear in this
        // order as well as be present.
        const std::size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << text;
        at = found + std::strlen(line);
    }
    // Unset again: nothing written, nothing kept.
    record->SetObjectLog(nullptr);
    EXPECT_EQ(record->GetObjectLog(), nullptr);
}

// Needs no character record: an effect is built directly with three entries, a length of 12.75,
// caster -9 and source 77, then checked for stored values and for its byte form.
TEST(TempEffectRecord, EntriesSignsAndTheWrittenFormWithinItsRoom) {
    CS_TEMPEFFECT effect(tempeffect::KindTemporary, 3, 12.75f, -9, 77);
    ASSERT_EQ(effect.GetEntryCount(), 3);
    struct Case {
        std::uint8_t operation;
        float value;
        std::uint8_t storedOperation;
        float storedValue;
    };
    // Adding a negative becomes subtracting a positive, and the reverse: {1, -2.5} is stored as
    // {2, 2.5} and {2, -4} as {1, 4}. Operation 5 has no such counterpart here, so its -3 keeps
    // its sign.
    const Case cases[] = {{1, 2.5f, 1, 2.5f}, {1, -2.5f, 2, 2.5f}, {2, -4, 1, 4}, {5, -3, 5, -3}};
    for (const Case& c : cases) {
        effect.SetEntry(1, c.operation, c.value, 1002);
        std::uint8_t operation = 0;
        float value = 0;
        std::uint16_t target = 0;
        ASSERT_TRUE(effect.GetEntry(1, &operation, &value, &target));
        EXPECT_EQ(operation, c.storedOperation) << c.value;
        EXPECT_FLOAT_EQ(value, c.storedValue);
        EXPECT_EQ(target, 1002);
    }
    // Outside the entries: ignored, nothing read.
    effect.SetEntry(3, 1, 9, 9);
    effect.SetEntry(-1, 1, 9, 9);
    std::uint8_t untouched = 42;
    EXPECT_FALSE(effect.GetEntry(3, &untouched, nullptr, nullptr));
    EXPECT_EQ(untouched, 42);

    effect.SetEffectId(4012);
    struct Room {
        std::int32_t size;
        std::int32_t written;
        std::uint8_t count;
    };
    // Header 6, entries 7 each; then caster (4), source (2) and the starting length (4)
    // when every entry fit and all ten bytes do.
    const Room rooms[] = {{0, 0, 0}, {5, 0, 0}, {6, 6, 0}, {12, 6, 0}, {13, 13, 1}, {26, 20, 2},
                          {27, 27, 3}, {36, 27, 3}, {37, 37, 3}, {64, 37, 3}};
    for (const Room& r : rooms) {
        // Eight spare bytes beyond the stated room, all preset to 0xEE, reveal a write past either
        // the returned size or the room itself.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(r.size) + 8, 0xEE);
        EXPECT_EQ(effect.Write(bytes.data(), r.size), r.written) << r.size;
        for (std::size_t i = static_cast<std::size_t>(r.written); i < bytes.size(); ++i)
            ASSERT_EQ(bytes[i], 0xEE) << "written past " << r.written << " in a room of " << r.size;
        if (r.written == 0) continue;
        // The count byte gives the entries actually written, not the three the effect holds, so a
        // reader of a shortened record does not run past its end.
        EXPECT_EQ(bytes[0], r.count);
        EXPECT_EQ(bytes[1], tempeffect::KindTemporary);
        // The header cuts the length to whole seconds, 12.75 to 12, while the tail keeps the full
        // float.
        EXPECT_EQ(bytes[2] | bytes[3] << 8, 12);
        EXPECT_EQ(bytes[4] | bytes[5] << 8, 4012);
        if (r.written == 37) {
            std::int32_t caster = 0;
            std::int16_t source = 0;
            float started = 0;
            std::memcpy(&caster, bytes.data() + 27, 4);
            std::memcpy(&source, bytes.data() + 31, 2);
            std::memcpy(&started, bytes.data() + 33, 4);
            EXPECT_EQ(caster, -9);
            EXPECT_EQ(source, 77);
            EXPECT_FLOAT_EQ(started, 12.75f);
        }
    }
    EXPECT_EQ(effect.Write(nullptr, 64), 0);
    // Worn items' records are bound to their slot; counts are held to a byte.
    CS_TEMPEFFECT worn(tempeffect::KindArmour, 300, 1000, 0, 0);
    EXPECT_EQ(worn.GetEntryCount(), 255);
    worn.SetEffectId(41);
    std::uint8_t head[6] = {};
    EXPECT_EQ(worn.Write(head, sizeof head), 6);
    EXPECT_EQ(head[4], 41);
    EXPECT_EQ(CS_TEMPEFFECT(5, -4, -1.0f, 0, 0).GetEntryCount(), 0);
}

}  // namespace
