// The derived values of a record over small tables of its own, read back from what its
// player actor is told and what goes to the peer: the load factor and movement, the
// item in hand and its handling values, health parts, drug energy, drugs, experience
// rewards and the order of the whole recalculation.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/objectlog.h"
#include "tests/support/debugoutput.h"
#include "tests/support/tempfolder.h"
#include "tests/support/recordingsender.h"
#include "tests/worldactor/charsys/charvaluesfixture.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charderived.h"
#include "worldactor/charsys/cs_tempeffect.h"
#include "worldactor/charsys/xpforlevel.h"

namespace {

using charvalues::Get;

// These are the EntryId values of the items table written in SetUp; a number changed here has to
// change there and in the restriction rows too.
constexpr std::uint16_t Pistol = 101, Rifle = 102, Plain = 103, Heavy = 110;
constexpr std::uint16_t Stim = 180, Medicine = 181, Poison = 182;

// SetUp writes small definition tables, and each test calls Build to make the record from them.
// The tests then set fields or gear, run one update and read the result back from the recording
// player actor or, through Net, from the messages to the peer. Server switches the role; without
// it the record behaves as a client.
class CharDerived : public charvalues::Fixture {
protected:
    void SetUp() override {
        charvalues::Fixture::SetUp();
        Modifiers({
            {1, 0.125f, {}},  // health 150
            {2, 0.5f, {}},    // stamina 150
            {3, 0.25f, {}},
            {15, 1.0f, {}},
            {16, 1.0f, {}},
            {17, 1.0f, {}},
            {18, 0.5f, {}},  // carrying 87.5
            {141, 0.4f, {}},  // handling values 1, 2 and 5 of weapon kind 4
            {142, 0.8f, {}},
            {145, 0.3f, {}},
        });
        // For weapons Value1 points to a row of the weapons table, so the pistol is weapon 1 with
        // kind 4 and the rifle weapon 2 with kind 6. For drugs it points to a row of the drugs
        // table.
        Write("Items.csv", {
                               {{"EntryId", "101"}, {"Type", "1"}, {"Value1", "1"}},
                               {{"EntryId", "102"}, {"Type", "1"}, {"Value1", "2"}},
                               {{"EntryId", "103"}, {"Type", "0"}},
                               {{"EntryId", "110"}, {"Type", "0"}, {"Weight", "50"}},
                               {{"EntryId", "180"}, {"Type", "5"}, {"Value1", "12"}, {"Value2", "1"}},
                               {{"EntryId", "181"}, {"Type", "5"}, {"Value1", "260"}, {"Value2", "1"}},
                               {{"EntryId", "182"}, {"Type", "5"}, {"Value1", "13"}, {"Value2", "1"}},
                           });
        Write("Weapons.csv", {
                                 {{"EntryId", "1"}, {"Level", "5"}, {"Type", "4"}},
                                 {{"EntryId", "2"}, {"Level", "30"}, {"Type", "6"}},
                             });
        // Drug 13 has the type -1, which gives a new effect at each use; the others have type 2.
        testfiles::WriteFile(logs / "definitions" / "Drugs.csv",
                             "EntryId,Enabled,Type,SoundId,Duration\n12,1,2,0,30\n13,1,-1,0,20\n260,1,2,0,10\n");
        // The three rows of drug 12 reach different places: target 5 is a sub-skill, 1002 is main
        // skill 2, and 2005 is applied at once and does not become an entry of the lasting effect.
        testfiles::WriteFile(logs / "definitions" / "DrugModifiers.csv",
                             "EntryId,Enabled,Target,Value\n12,1,5,2\n12,1,1002,4\n12,1,2005,3\n13,1,5,1\n"
                             "260,1,6,1\n");
        testfiles::WriteFile(logs / "definitions" / "ItemRestrictions.csv",
                             "EntryId,Enabled,Target,Value\n101,1,1100,0\n102,1,1100,0\n");
        testfiles::WriteFile(logs / "definitions" / "CharActions.csv",
                             "EntryId,Enabled,Target,Scale\n31,1,2,1\n31,1,99,1\n");
        testfiles::WriteFile(logs / "Language" / "en" / "Text.ini",
                             "MISC\nset 1 \"%s now %i\" ;\nset 77 \"Too tired.\" ;\nset 140 \"Too heavy.\" ;\n");
    }
    void TearDown() override {
        // The sender is a member of this class and is destroyed before the base part, so the
        // context must not keep pointing to it.
        context.sessionManager = nullptr;
        charvalues::Fixture::TearDown();
    }
    void Server() {
        context.isServer = 1;
        context.isClient = 0;
        context.sessionManager = &sender;
    }
    CS_BASEITEMDATA* FromRecord(const std::vector<std::uint8_t>& bytes) {
        return CS_BASEITEMDATA::CreateFromRecord(&context, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }
    // A pistol with 7 rounds, modifications 3 and 1 and active ammunition type 2.
    CS_BASEITEMDATA* LoadedPistol() {
        // The item number goes first with its low byte in front, then a byte telling which
        // sections follow. 0x0A sets bits 1 and 3, the two modifications.
        return FromRecord({Pistol & 0xFF, Pistol >> 8, 0x31, 7, 0x0A, 4, 0, 1, 4, 2, 0});
    }
    // The shortest record that carries charges: the number, the load section flag and the count.
    CS_BASEITEMDATA* Dose(std::uint16_t type, std::uint8_t charges) {
        return FromRecord({static_cast<std::uint8_t>(type & 0xFF), static_cast<std::uint8_t>(type >> 8),
                           itemrecord::SectionLoad, charges});
    }
    // The bodies of the character messages of a type that went to the peer.
    std::vector<std::vector<std::uint8_t>> Net(std::uint8_t type) const {
        std::vector<std::vector<std::uint8_t>> out;
        // Byte 4 of a sent message is its type and the body begins at byte 5; shorter messages are
        // passed over.
        for (const testsupport::SentMessage& sent : sender.sent)
            if (sent.bytes.size() >= 5 && sent.bytes[4] == type) out.emplace_back(sent.bytes.begin() + 5, sent.bytes.end());
        return out;
    }
    std::vector<float> Floats(const charvalues::SENTMESSAGE& m) const {
        // Whole floats only: up to three bytes left at the end would be dropped.
        std::vector<float> out(m.bytes.size() / 4);
        std::memcpy(out.data(), m.bytes.data(), out.size() * 4);
        return out;
    }
    // The speed is the second float of the movement message. The value -1 means that no movement
    // was told, so a missing message cannot pass for a speed of 0.
    float LastSpeed() const {
        const auto moves = player->With(charderived::MsgMovement);
        return moves.empty() ? -1.0f : Get<float>(moves.back().bytes, 4);
    }
    // The pointers are borrowed from the record and are valid only while it keeps the effects.
    std::vector<const CS_TEMPEFFECT*> Bound(std::uint16_t type) const {
        std::vector<const CS_TEMPEFFECT*> out;
        for (const CS_TEMPEFFECT* effect : record->tempEffects)
            if (effect->GetEffectId() == type) out.push_back(effect);
        return out;
    }

    testsupport::RecordingSender sender;
};

// Up to three quarters of the capacity the load costs nothing. Beyond that the factor is (1 -
// excess / (0.4 x capacity + 1)) squared: for 95.5 of 100 the excess of 20.5 over 41 gives 0.25,
// and at 116 it is 0.
TEST_F(CharDerived, TheLoadFactorAtItsEdgesAndTheSpeedItGives) {
    Build();
    struct Case {
        float maxLoad, load, factor;
    };
    const Case cases[] = {
        {100, 75, 1.0f},         // exactly three quarters
        {100, 95.5f, 0.25f},     // (1 - 20.5 / 41)^2
        {100, 75 + 40 + 1, 0.0f},  // the curve's end
        {100, 500, 0.0f},        // and it stays there
        {0, 0, 1.0f},            // no capacity, nothing carried
        {0, 5, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxLoad << " / " << c.load);
        EXPECT_FLOAT_EQ(charderived::LoadFactor(c.load, c.maxLoad), c.factor);
        record->maxLoad = c.maxLoad;
        record->load = c.load;
        player->messages.clear();
        record->UpdateSpeedFactor();
        EXPECT_FLOAT_EQ(record->speedFactor, c.factor);
        // The 0.95 belongs to the movement itself and applies with empty hands too.
        EXPECT_NEAR(LastSpeed(), c.factor * 0.95f, 1e-6f) << "speed = skill value x factor x 0.95";
        EXPECT_EQ(player->With(charderived::MsgHandling).size(), 1u) << "the handling values follow the load";
    }
}

// One item of weight 50 is worn and one is in the inventory, so both places count towards the 100.
TEST_F(CharDerived, RecountingTheLoadMovesOnlyPastThree) {
    Build();
    record->maxLoad = 100;
    record->gear[12] = FromRecord({Heavy & 0xFF, Heavy >> 8, 0});
    record->inventory.push_back({FromRecord({Heavy & 0xFF, Heavy >> 8, 0}), 0, 0});
    player->messages.clear();
    record->RecountLoad();
    EXPECT_FLOAT_EQ(record->load, 100.0f);
    EXPECT_FLOAT_EQ(record->speedFactor, charderived::LoadFactor(100, 100));
    EXPECT_EQ(player->With(charderived::MsgMovement).size(), 1u);
    // Remembers the load the factor was last worked out for. The next recount is compared with it,
    // which is why the second call tells no movement.
    EXPECT_FLOAT_EQ(record->speedFactorLoad, 100.0f);
    player->messages.clear();
    record->RecountLoad();
    EXPECT_TRUE(player->With(charderived::MsgMovement).empty()) << "the same load moves nothing";
}

TEST_F(CharDerived, ASlotTheActorRefusesFallsBackToNoWeaponUnlessItHoldsOne) {
    Build();
    record->gear[3] = FromRecord({Plain & 0xFF, Plain >> 8, 0});
    record->NoteQuickSlotChange(3);
    ASSERT_EQ(record->slotWeaponIds[3], 0);
    // The recorded answer 0 is the refusal of the actor. It applies to the fallback as well, yet
    // the call succeeds and leaves no active slot.
    player->answers[charderived::MsgCanSwitch] = 0;
    player->messages.clear();
    EXPECT_TRUE(record->ActivateQuickSlot(3)) << "a slot without a weapon tries slot 10";
    EXPECT_EQ(record->activeSlot, charsys::NoActiveSlot);
    const auto asked = player->With(charderived::MsgCanSwitch);
    // One question for slot 3 and one for the fallback. The first carries weapon number 0, since
    // the plain item is not a weapon.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(Get<std::int32_t>(asked[0].bytes, 0), 0);
    EXPECT_EQ(asked[0].bytes.size(), 8u);

    record->gear[0] = LoadedPistol();
    record->NoteQuickSlotChange(0);
    ASSERT_EQ(record->slotWeaponIds[0], 1);
    // Set by hand to a slot other than the one tried, so that keeping it can be told from
    // switching.
    record->activeSlot = 4;
    player->messages.clear();
    EXPECT_FALSE(record->ActivateQuickSlot(0)) << "a refused weapon";
    EXPECT_EQ(record->activeSlot, 4) << "the slot before stays";
    // A refused weapon asks once and does not go on to empty hands.
    ASSERT_EQ(player->With(charderived::MsgCanSwitch).size(), 1u);
    EXPECT_EQ(Get<std::int32_t>(player->With(charderived::MsgCanSwitch)[0].bytes, 0), 1);
    EXPECT_TRUE(player->With(charderived::MsgHandling).empty());
}

TEST_F(CharDerived, DrawingThePistolTellsItsAmmunitionModsHandlingAndSpeed) {
    Build();
    Server();
    player->answers[charderived::MsgCanSwitch] = 1;
    record->gear[0] = LoadedPistol();
    ASSERT_EQ(record->gear[0]->GetLoad(), 7);
    ASSERT_EQ(record->gear[0]->GetModBits(), 0x0A);
    record->NoteQuickSlotChange(0);
    struct Case {
        std::uint8_t active;
        float v1, v2, v5;
    };
    const Case cases[] = {
        {0x00, 0.4f, 0.8f, 0.3f},
        {0x08, 0.7f, 1.19f, 0.3f},   // bit 3: 1.25 v + 0.2, the second one capped
        {0x02, 0.4f, 0.8f, 0.62f},   // bit 1: value 5 from value 1
        {0x0A, 0.7f, 1.19f, 1.01f},  // both: value 5 from value 1 as bit 3 left it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.active});
        // The pistol carries both modifications; this field says which of them are switched on.
        record->weaponModsActive = c.active;
        player->messages.clear();
        sender.sent.clear();
        ASSERT_TRUE(record->ActivateQuickSlot(0));
        EXPECT_EQ(record->activeSlot, 0);
        EXPECT_EQ(record->previousActiveSlot, 0);
        EXPECT_EQ(record->activeWeaponType, 4);
        EXPECT_FLOAT_EQ(record->weaponLevel, 5.0f);
        // The division -11 / 2 gives -5 in C++; rounding down would give -6 and move the chance by
        // one.
        EXPECT_EQ(record->wearChance, 55) << "(5 - 16) / 2 truncates toward zero";
        EXPECT_EQ(record->activeAmmoType, 2);
        ASSERT_EQ(player->With(charderived::MsgAmmo).size(), 1u);
        EXPECT_EQ(Get<std::int32_t>(player->With(charderived::MsgAmmo)[0].bytes, 0), 7);
        ASSERT_EQ(player->With(charderived::MsgWeaponMods).size(), 1u);
        EXPECT_EQ(player->With(charderived::MsgWeaponMods)[0].bytes, std::vector<std::uint8_t>{c.active});
        // The first 0.95 is the general movement factor and the second comes from the weapon kind;
        // the load is light enough for a factor of 1.
        EXPECT_NEAR(LastSpeed(), 0.95f * 0.95f, 1e-6f) << "weapon kind 4";

        const auto handling = player->With(charderived::MsgHandling);
        ASSERT_FALSE(handling.empty());
        // Seven floats: six handling values, then the ammunition type, also stored as a float.
        ASSERT_EQ(handling.back().bytes.size(), 28u);
        const std::vector<float> v = Floats(handling.back());
        EXPECT_NEAR(v[1], c.v1, 1e-6f);
        EXPECT_NEAR(v[2], c.v2, 1e-6f);
        EXPECT_FLOAT_EQ(v[3], 0.0f);
        EXPECT_NEAR(v[5], c.v5, 1e-6f);
        EXPECT_FLOAT_EQ(v[6], 2.0f) << "the active ammunition type";
        // The client's copy: 14 bytes, values x 1000 truncated, then the ammunition type.
        const auto told = Net(charderived::NetWeaponValues);
        ASSERT_FALSE(told.empty());
        ASSERT_EQ(told.back().size(), 14u);
        // The expected numbers are worked out from the floats the actor received and multiplied as
        // doubles like the sent ones. Truncation makes this matter: a value held as 0.69999999
        // goes out as 699, not 700.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(Get<std::uint16_t>(told.back(), static_cast<std::size_t>(2 * i)),
                      static_cast<std::uint16_t>(static_cast<double>(v[static_cast<std::size_t>(i)]) * 1000.0))
                << i;
        EXPECT_EQ(Get<std::uint16_t>(told.back(), 12), 2);
    }
}

// The object log keeps what the weapon and the player were told when a weapon is drawn:
// the handling values as sent, and the movement with the kind in hand.
TEST_F(CharDerived, TheObjectLogKeepsTheHandlingAndTheKindOfADrawnWeapon) {
    Build();
    Server();
    auto log = std::make_shared<OBJECTLOG>();
    ASSERT_TRUE(log->Open("Derived"));
    record->SetObjectLog(log);
    player->answers[charderived::MsgCanSwitch] = 1;
    // Empty hands first: what the pistol gives differs from what was last logged.
    record->activeSlot = charsys::NoActiveSlot;
    record->activeWeaponType = 0;
    // Writes the state with empty hands to the log first, which also puts the earlier Kind 0 there
    // that the last check looks for.
    record->ReevaluateWeapon();
    record->ApplyMovementFactor(1.0f);
    record->gear[0] = LoadedPistol();
    record->NoteQuickSlotChange(0);
    // Only what the actor is told from here on is compared with the log.
    player->messages.clear();
    ASSERT_TRUE(record->ActivateQuickSlot(0));
    // Detached before the file is read, so that nothing later in the test adds to it.
    record->SetObjectLog(nullptr);
    const std::string text = testfiles::ReadFile(logs / "logs" / "Derived_00.log");

    const auto told = player->With(charderived::MsgHandling);
    ASSERT_FALSE(told.empty());
    const std::vector<float> v = Floats(told.back());
    char handling[160];
    // The expected line is built from the values the actor really got, at three decimals, so log
    // and message cannot drift apart unnoticed.
    std::snprintf(handling, sizeof handling, "Character System: Handling %0.3f %0.3f %0.3f %0.3f %0.3f %0.3f Ammo %d",
                  double{v[0]}, double{v[1]}, double{v[2]}, double{v[3]}, double{v[4]}, double{v[5]},
                  static_cast<int>(v[6]));
    EXPECT_NE(text.rfind(handling), std::string::npos) << handling << "\n" << text;
    char movement[160];
    std::snprintf(movement, sizeof movement, "Speed %0.3f Jump", double{LastSpeed()});
    const std::size_t kind = text.rfind("Kind 4");
    ASSERT_NE(kind, std::string::npos) << text;
    // The search runs backwards from the last Kind 4, because the speed is written ahead of the
    // kind.
    EXPECT_NE(text.rfind(movement, kind), std::string::npos) << movement << "\n" << text;
    EXPECT_NE(text.find("Kind 0"), std::string::npos) << "the empty hands before: " << text;
}

// A client does not work out the handling values by itself. It sends the message type without a
// body and meanwhile tells the weapon the values it has stored, seven times 0.8 here.
TEST_F(CharDerived, AClientAsksTheServerForTheHandlingValues) {
    Build();
    context.sessionManager = &sender;
    record->gear[0] = LoadedPistol();
    record->NoteQuickSlotChange(0);
    player->answers[charderived::MsgCanSwitch] = 1;
    player->messages.clear();
    ASSERT_TRUE(record->ActivateQuickSlot(0));
    ASSERT_FALSE(Net(charderived::NetWeaponValues).empty());
    EXPECT_TRUE(Net(charderived::NetWeaponValues).back().empty()) << "the question carries no data";
    const auto handling = player->With(charderived::MsgHandling);
    ASSERT_FALSE(handling.empty());
    EXPECT_EQ(Floats(handling.back()), std::vector<float>(7, 0.8f)) << "the stored values until the answer";
}

TEST_F(CharDerived, WeaponKindsSlowTheSpeed) {
    Build();
    struct Case {
        std::int32_t slot, kind;
        float factor;
    };
    // Kinds 4 and 5 cost 5 percent, 6 and 7 cost 10, and 0 and 8 nothing. The last case has kind 6
    // but no active slot, so the kind left over from an earlier weapon must not count.
    const Case cases[] = {{0, 0, 1.0f}, {0, 4, 0.95f}, {0, 5, 0.95f}, {0, 6, 0.9f},
                          {0, 7, 0.9f}, {0, 8, 1.0f}, {charsys::NoActiveSlot, 6, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slot << " kind " << c.kind);
        record->activeSlot = c.slot;
        record->activeWeaponType = c.kind;
        record->ApplyMovementFactor(1.0f);
        EXPECT_NEAR(LastSpeed(), 0.95f * c.factor, 1e-6f);
    }
}

// The parts sum to 180 against a maximum of 150. All three are then set to their shares, 0.35,
// 0.45 and 0.2 of the maximum, so the head rises from 50 to 52.5 although it was below its cap.
TEST_F(CharDerived, HealthPartsAboveTheMaximumTakeItsShares) {
    Build();
    record->maxHealth = 150;
    record->healthHead = 50;
    record->healthTorso = 60;
    record->healthLegs = 70;
    // The value of the legs at the last movement update. It starts equal to the legs, so the drop
    // from 70 to 30 is what brings the new movement message.
    record->movementLegs = 70;
    player->messages.clear();
    record->UpdateHealth();
    EXPECT_FLOAT_EQ(record->health, 150.0f);
    EXPECT_FLOAT_EQ(record->healthHead, 52.5f);
    EXPECT_FLOAT_EQ(record->healthTorso, 67.5f);
    EXPECT_FLOAT_EQ(record->healthLegs, 30.0f);
    const auto reports = player->With(charderived::MsgHealth);
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].bytes.size(), 10u);
    // Head, torso, legs, total and maximum as 16-bit values with the fraction dropped: 52.5 goes
    // out as 52.
    const std::int16_t expected[5] = {52, 67, 30, 150, 150};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Get<std::int16_t>(reports[0].bytes, static_cast<std::size_t>(2 * i)), expected[i]);
    EXPECT_EQ(player->With(charderived::MsgMovement).size(), 1u) << "the legs moved by 40";

    player->messages.clear();
    // Compared with the 30 of the last movement update, not with the original 70. The total does
    // follow: 52.5 + 67.5 + 20 = 140.
    record->healthLegs = 20;  // 10 less: the movement stays
    record->UpdateHealth();
    EXPECT_FLOAT_EQ(record->health, 140.0f);
    EXPECT_TRUE(player->With(charderived::MsgMovement).empty());
}

TEST_F(CharDerived, TheDrugEnergyIsToldOncePastTwo) {
    Build();
    testsupport::DebugOutputRecorder debug;
    struct Step {
        float energy;
        bool told;
    };
    // Each value is compared with the one last told, and the difference must be more than 2, not
    // equal to it. 2.5 is told, 4.5 lies exactly 2 away and is not, 0 lies 2.5 from the told value
    // and is, and -2 is again exactly 2 away.
    const Step steps[] = {{2.0f, false}, {2.5f, true}, {4.5f, false}, {0.0f, true}, {-2.0f, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.energy);
        player->messages.clear();
        // Actor messages and debug lines are both emptied per step, so each told step must produce
        // exactly one of each.
        debug.Clear();
        record->drugEnergy = s.energy;
        record->UpdateDrugEnergy();
        const auto told = player->With(charderived::MsgDrugEnergy);
        ASSERT_EQ(told.size(), s.told ? 1u : 0u);
        if (!s.told) continue;
        EXPECT_EQ(Get<std::int32_t>(told[0].bytes, 0), 1);
        EXPECT_FLOAT_EQ(Get<float>(told[0].bytes, 4), s.energy);
        ASSERT_EQ(debug.Lines().size(), 1u);
        EXPECT_NE(debug.Lines()[0].find("Energy updated! Current value:"), std::string::npos);
    }
}

TEST_F(CharDerived, ADrugOnTheServerMakesItsEffectThenRenewsIt) {
    Build();
    Server();
    record->stamina = 100;
    // Two charges: the first use makes the effect, the second renews it and uses the item up.
    record->gear[4] = Dose(Stim, 2);
    const float sub5 = record->subSkills[5].value, skill2 = record->skills[2].value;
    const float energy = record->drugEnergy;
    // The first argument names the place, 2 for the gear slots and 3 for the inventory, the second
    // the position in it.
    record->UseDrug(2, 4);

    const auto effects = Bound(Stim);
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0]->GetKind(), 2);
    EXPECT_FLOAT_EQ(effects[0]->GetLength(), 30.0f);
    EXPECT_EQ(effects[0]->GetCasterId(), 0);
    ASSERT_EQ(effects[0]->GetEntryCount(), 2) << "the condition modifier is immediate";
    EXPECT_FLOAT_EQ(record->subSkills[5].value, sub5 + 2.0f);
    // The table gives 4 for this skill, and 4 x 0.75 is 3. The energy then rises by the sum of the
    // two lasting values as applied, 2 + 3.
    EXPECT_FLOAT_EQ(record->skills[2].value, skill2 + 3.0f) << "main skills get three quarters";
    EXPECT_FLOAT_EQ(record->drugEnergy, energy + 5.0f);
    ASSERT_EQ(Net(charderived::NetEffect).size(), 1u);
    // Net returns a copy that lives until the end of this statement, so the buffer is valid during
    // the call only. The effect made from it belongs to the test and is deleted below.
    CS_TEMPEFFECT* mirrored = CS_TEMPEFFECT::CreateFromBuffer(Net(charderived::NetEffect)[0].data(),
                                                              static_cast<std::int32_t>(Net(charderived::NetEffect)[0].size()));
    ASSERT_NE(mirrored, nullptr);
    EXPECT_EQ(mirrored->GetEffectId(), Stim);
    EXPECT_EQ(mirrored->GetEntryCount(), 2);
    delete mirrored;
    // [count][2] then (kind, value, id): the immediate modifier and the stamina cost.
    const auto hits = Net(charderived::NetEffectHits);
    ASSERT_EQ(hits.size(), 1u);
    // Two bytes in front and seven per hit: a kind byte, a float and a 16-bit number. The second
    // hit therefore has its float at 10 and its number at 14.
    ASSERT_EQ(hits[0].size(), 2u + 2u * 7u);
    EXPECT_EQ(hits[0][0], 2);
    EXPECT_EQ(hits[0][1], 2);
    EXPECT_EQ(hits[0][2], 2);
    EXPECT_FLOAT_EQ(Get<float>(hits[0], 3), 3.0f);
    EXPECT_EQ(Get<std::uint16_t>(hits[0], 7), 2005);
    // The stamina cost of 20 travels as a hit of its own, under number 2002.
    EXPECT_FLOAT_EQ(Get<float>(hits[0], 10), 20.0f);
    EXPECT_EQ(Get<std::uint16_t>(hits[0], 14), 2002);
    ASSERT_NE(record->gear[4], nullptr);
    EXPECT_EQ(record->gear[4]->GetLoad(), 1);
    EXPECT_TRUE(Net(charderived::NetRenewEffect).empty());

    sender.sent.clear();
    record->UseDrug(2, 4);
    // A second use finds the running effect of the same item and sets its time back to 30, so
    // neither the effect nor its immediate hits are sent again.
    EXPECT_EQ(Bound(Stim).size(), 1u) << "renewed, not a second effect";
    EXPECT_TRUE(Net(charderived::NetEffect).empty());
    EXPECT_TRUE(Net(charderived::NetEffectHits).empty());
    const auto renewed = Net(charderived::NetRenewEffect);
    ASSERT_EQ(renewed.size(), 1u);
    // The kind, the item number and the new length: 1 + 2 + 4 bytes.
    ASSERT_EQ(renewed[0].size(), 7u);
    EXPECT_EQ(renewed[0][0], 2);
    EXPECT_EQ(Get<std::uint16_t>(renewed[0], 1), Stim);
    EXPECT_FLOAT_EQ(Get<float>(renewed[0], 3), 30.0f);
    EXPECT_EQ(record->gear[4], nullptr) << "its last charge used";
    EXPECT_FLOAT_EQ(record->skills[2].value, skill2 + 3.0f) << "counted once";
}

TEST_F(CharDerived, DrugsThatAreRefusedOrAlwaysNew) {
    Build();
    context.isClient = 0;  // the authority of an offline world
    // Too little stamina: nothing.
    record->stamina = 10;
    record->gear[4] = Dose(Stim, 1);
    player->texts.clear();
    record->UseDrug(2, 4);
    EXPECT_TRUE(Bound(Stim).empty());
    EXPECT_EQ(record->gear[4]->GetLoad(), 1);
    EXPECT_EQ(player->texts, std::vector<std::string>{"Too tired."});
    // No charge: nothing.
    record->stamina = 100;
    record->gear[4]->SetLoad(0);
    record->UseDrug(2, 4);
    EXPECT_TRUE(Bound(Stim).empty());
    // Medicine needs no stamina.
    record->stamina = 0;
    record->gear[5] = Dose(Medicine, 1);
    record->UseDrug(2, 5);
    EXPECT_EQ(Bound(Medicine).size(), 1u);
    // The item is removed together with its last charge.
    EXPECT_EQ(record->gear[5], nullptr);
    // A negative kind is never renewed: two uses, two effects of kind 1.
    record->stamina = 100;
    record->inventory.push_back({Dose(Poison, 2), 0, 0});
    // The vector is filled directly here, so the separate count has to be set to match.
    record->inventoryCount = 1;
    record->UseDrug(3, 0);
    record->UseDrug(3, 0);
    const auto poison = Bound(Poison);
    ASSERT_EQ(poison.size(), 2u);
    EXPECT_EQ(poison[0]->GetKind(), 1);
    EXPECT_EQ(poison[1]->GetKind(), 1);
    // A client leaves the use to the server.
    context.isClient = 1;
    record->gear[6] = Dose(Stim, 1);
    record->UseDrug(2, 6);
    EXPECT_TRUE(Bound(Stim).empty());
    ASSERT_NE(record->gear[6], nullptr);
    EXPECT_EQ(record->gear[6]->GetLoad(), 1);
    // Places that hold nothing.
    record->UseDrug(2, 60);
    record->UseDrug(3, 5);
    record->UseDrug(7, 0);
}

// Checks the order by looking for the expected steps as a subsequence of all messages, so messages
// in between are allowed. Round 0 also tells the changed drug energy, round 1 repeats the work
// without it, and round 2 runs with a dead character.
TEST_F(CharDerived, TheRecalculationTellsTheActorInItsOrder) {
    Build();
    Server();
    player->answers[charderived::MsgCanSwitch] = 1;
    player->answers[charderived::MsgState] = 0;  // not busy: the slot may be drawn
    record->gear[0] = LoadedPistol();
    record->activeSlot = 0;
    record->wocSkill = 2;
    record->wocLevel = 3;
    auto* drug = new CS_TEMPEFFECT(2, 1, 30.0f, 0, 0);
    // Entry 0 adds 3 to main skill 2. The skill must come out as its level plus 3 after each
    // round, so the recalculation starts from the level and does not add to the previous result.
    drug->SetEntry(0, 1, 3.0f, 1002);
    drug->SetEffectId(Stim);
    record->InsertTempEffect(drug);
    // Moved since the actor was last told (the insertion told it), so the recalculation tells it.
    record->drugEnergy += 10.0f;
    const float energy = record->drugEnergy;
    ASSERT_GT(std::fabs(energy - record->lastDrugEnergy), 2.0f);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // A dead character is told so and keeps its hands as they are.
        record->dead = round == 2 ? 1 : 0;
        player->messages.clear();
        record->RecalculateEffects();
        EXPECT_FLOAT_EQ(record->skills[2].value, static_cast<float>(record->skills[2].level) + 3.0f) << "counted once";
        EXPECT_FLOAT_EQ(record->drugEnergy, energy);
        EXPECT_EQ(record->slotWeaponIds[0], 1);
        EXPECT_EQ(record->activeSlot, 0);
        // The steps' messages as a subsequence of all the player was told.
        struct Mark {
            std::uint32_t code;
            std::vector<std::uint8_t> head;  // its first bytes, when they tell steps apart
        };
        std::vector<Mark> marks = {{8004, {4}}, {1013, {}}, {8025, {23, 0, 2, 3}}, {135, {}},
                                   {133, {0, 0}}, {133, {1, 0}}, {133, {2, 0}}, {133, {3, 0}},
                                   {183, {}}, {100, {1, 0, 0, 0}}, {122, {}}};
        // Place 9 is the question whether the weapon may be drawn. A dead character gets the
        // message about its death there instead.
        if (record->dead) marks[9] = Mark{8008, {}};
        // The drug energy goes in just ahead of that question. Both changes use place 9, but they
        // belong to different rounds and cannot disturb each other.
        if (round == 0) marks.insert(marks.begin() + 9, Mark{8011, {1, 0, 0, 0}});
        std::size_t at = 0;
        for (const charvalues::SENTMESSAGE& m : player->messages) {
            // Leaves the loop before the next access would run past the end of the marks.
            if (at == marks.size()) break;
            const Mark& want = marks[at];
            // A message that does not fit is skipped without moving on. Taking the earliest fit
            // for each mark is enough to find the sequence if it exists, and if not, the index
            // names the first missing step.
            if (m.code != want.code || m.bytes.size() < want.head.size()) continue;
            if (!std::equal(want.head.begin(), want.head.end(), m.bytes.begin())) continue;
            ++at;
        }
        EXPECT_EQ(at, marks.size()) << "step " << at << " (message " << (at < marks.size() ? marks[at].code : 0)
                                    << ") missing or out of order";
        if (round > 0) {
            EXPECT_TRUE(player->With(charderived::MsgDrugEnergy).empty()) << "told once";
        }
        EXPECT_EQ(player->With(charderived::MsgDead).size(), record->dead ? 1u : 0u);
        // The question is asked exactly when the character is alive, even though the slot stays
        // active in all three rounds.
        EXPECT_EQ(player->With(charderived::MsgCanSwitch).empty(), record->dead != 0);
        const auto cap = player->With(charderived::MsgResistanceCap);
        ASSERT_EQ(cap.size(), 1u);
        EXPECT_FLOAT_EQ(Get<float>(cap[0].bytes, 0), 0.65f) << "no profession row";
    }
}

TEST_F(CharDerived, ARewardStopsAtTheThresholdAndTheCapIn64Bits) {
    Build();
    context.isClient = 0;
    CS_SKILL& s = record->skills[2];
    // Derives the thresholds anew from level and cap, so experience and span have to be set after
    // this call, not before.
    auto reset = [&s](std::uint8_t level, std::uint8_t cap) {
        s.level = level;
        s.levelCap = cap;
        FULLCHARSYSTEM::SetSkillThresholds(s, 1.0f);
        s.gainFactor = 1.0f;
    };
    // Near the cap with no level to go: the sum would pass 32 bits' signed range.
    reset(5, 5);
    // A span this large keeps the limit on a single gain out of the way, so that only the upper
    // end for stored experience holds the sum.
    s.xpSpan = 2.0e9f;
    s.xp = MaxStoredXp - 100;
    record->GrantSkillReward(31, 1000.0f, 1000.0f);
    EXPECT_EQ(s.xp, MaxStoredXp);
    EXPECT_EQ(s.level, 5);
    record->GrantSkillReward(31, 1.0e6f, 1.0e6f);
    EXPECT_EQ(s.xp, MaxStoredXp);
    // Reaching the threshold with room under the cap: the experience stops at it.
    reset(5, 10);
    s.xp = static_cast<std::uint32_t>(s.nextLevelXp) - 10;
    s.xpSpan = 1000.0f;
    record->GrantSkillReward(31, 10.0f, 10.0f);
    // The gain is cut exactly at the start of level 6, although only 10 points were missing and
    // more was granted.
    EXPECT_EQ(s.xp, XpForLevel(6));
    // The step limits one gain, the mode flag slows it by a quarter.
    reset(5, 10);
    s.xp = XpForLevel(5);
    s.xpSpan = 40.0f;
    record->malusEnabled = 1;
    // The flag takes effect only after this update, which turns it into the factor 0.75.
    record->UpdateSpeedFactor();
    ASSERT_FLOAT_EQ(record->actionSpeedFactor, 0.75f);
    record->GrantSkillReward(31, 10.0f, 10.0f);
    // The limit comes first and the factor second: 40 x 0.75 = 30. The other way round the reduced
    // gain could still fill the whole 40.
    EXPECT_EQ(s.xp, XpForLevel(5) + 30);
    // Not a number: nothing.
    record->GrantSkillReward(31, std::nanf(""), 1.0f);
    // The reward is dropped before the conversion to whole points, and the count stays where the
    // previous grant left it.
    EXPECT_EQ(s.xp, XpForLevel(5) + 30);
    // A client leaves experience to the server.
    context.isClient = 1;
    record->GrantSkillReward(31, 10.0f, 10.0f);
    EXPECT_EQ(s.xp, XpForLevel(5) + 30);
}

TEST_F(CharDerived, AChangedActiveSlotIsDrawnAgain) {
    Build();
    player->answers[charderived::MsgCanSwitch] = 1;
    record->gear[0] = LoadedPistol();
    record->NoteQuickSlotChange(0);
    ASSERT_TRUE(record->ActivateQuickSlot(0));
    player->messages.clear();
    // The slot is reported as changed while it holds the same weapon: the appearance is told again
    // but the weapon is not drawn a second time.
    record->NoteQuickSlotChange(0);
    EXPECT_TRUE(player->With(charderived::MsgCanSwitch).empty()) << "the same weapon";
    ASSERT_EQ(player->With(charderived::MsgAppearance).size(), 1u);
    EXPECT_EQ(player->With(charderived::MsgAppearance)[0].bytes, std::vector<std::uint8_t>{9});

    // The slot owns its item, so the pistol is deleted before the rifle is put in. The record
    // learns of the exchange only through the call below.
    delete record->gear[0];
    record->gear[0] = FromRecord({Rifle & 0xFF, Rifle >> 8, 0});
    player->messages.clear();
    record->NoteQuickSlotChange(0);
    ASSERT_EQ(player->With(charderived::MsgCanSwitch).size(), 1u);
    // The question now carries weapon number 2, and the new kind 6 lowers the speed factor from
    // 0.95 to 0.9.
    EXPECT_EQ(Get<std::int32_t>(player->With(charderived::MsgCanSwitch)[0].bytes, 0), 2);
    EXPECT_EQ(record->activeWeaponType, 6);
    EXPECT_NEAR(LastSpeed(), 0.95f * 0.9f, 1e-6f);
}

// The skill value moves by the difference between the levels, so bonuses already contained in it
// survive. In the second round the level is already 7 and the value stays the same.
TEST_F(CharDerived, ALevelIsShownWithoutTheServerRole) {
    Build();
    for (const bool server : {false, true}) {
        SCOPED_TRACE(server);
        context.isServer = server ? 1 : 0;
        context.isClient = 0;
        player->texts.clear();
        const float value = record->skills[2].value;
        const std::uint8_t level = record->skills[2].level;
        record->SetSkillLevel(2, 7, 3);
        EXPECT_EQ(record->skills[2].level, 7);
        EXPECT_EQ(record->skills[2].points, 3);
        EXPECT_FLOAT_EQ(record->skills[2].value, value + 7.0f - level);
        if (server) {
            // With the server role the change is stored just the same, but no text is shown.
            EXPECT_TRUE(player->texts.empty());
        } else {
            ASSERT_EQ(player->texts.size(), 1u);
            EXPECT_NE(player->texts[0].find(" now 7"), std::string::npos) << player->texts[0];
        }
    }
    record->SetSkillLevel(record->skillCount, 7, 3);  // past the skills: nothing
}

TEST_F(CharDerived, ZoneEffectsGoWhenNobodyReportsAZone) {
    Build();
    // A length of 1000 rules out that the effect simply ran out; it goes because the rebuild finds
    // no zone that supports it.
    auto* zone = new CS_TEMPEFFECT(charderived::KindZone, 1, 1000.0f, 0, 0);
    zone->SetEntry(0, 1, 2.0f, 1002);
    zone->SetEffectId(3);
    record->InsertTempEffect(zone);
    const float raised = record->skills[2].value;
    player->messages.clear();
    record->RebuildZoneEffects();
    EXPECT_TRUE(record->tempEffects.empty());
    EXPECT_FLOAT_EQ(record->skills[2].value, raised - 2.0f) << "its entries taken off";
    const auto asked = player->With(charderived::MsgPosition);
    // The rebuild asks the actor once for its position. The recorded block of 48 bytes is all
    // zero, so an actor that does not answer leaves no leftover values to be read.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].bytes, std::vector<std::uint8_t>(48, 0)) << "zeroed first";
}

TEST_F(CharDerived, TheServerAnswersAClientsQuestionForTheHandlingValues) {
    Build();
    Server();
    player->answers[charderived::MsgCanSwitch] = 1;
    record->gear[0] = LoadedPistol();
    record->NoteQuickSlotChange(0);
    ASSERT_TRUE(record->ActivateQuickSlot(0));
    // Drawing the weapon has already sent these values once, so they are cleared and the single
    // message found below is the answer.
    sender.sent.clear();
    // The question is the type byte alone. The same type with a body of 14 bytes is the answer.
    const std::uint8_t question[1] = {charderived::NetWeaponValues};
    record->ReceiveNetData(question, sizeof question);
    EXPECT_TRUE(record->weaponValuesReceived);
    const auto told = Net(charderived::NetWeaponValues);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].size(), 14u);
    EXPECT_EQ(Get<std::uint16_t>(told[0], 12), 2);
}

}  // namespace
