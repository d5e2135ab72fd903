// Damage that reaches the character through local message 147: the one-shot
// protection, the psi shield, overflow between the zones and healing held at the caps;
// wear of armour and implants with a fixed roll sequence; psi and stamina changes; and
// the experience of being hit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/debugoutput.h"
#include "tests/worldactor/charsys/rulesfixture.h"
#include "worldactor/charsys/chardamage.h"
#include "worldactor/charsys/csrandom.h"

namespace {

using charvalues::Get;
using rulestest::Role;

constexpr char ProtectionLine[] = "FULLCHARSYSTEM: OneShotProtection - Damage will be scaled down by ";

// Each test puts the record into a known state, sends a hit through Hit or calls a change
// directly, and then reads three places: the fields of the record, what the recording player actor
// was told, and what the sender and the command list collected. Fixed roll sequences replace
// chance where wear is involved.
class Damage : public rulestest::Fixture {
protected:
    void SetUp() override {
        rulestest::Fixture::SetUp();
        Make(Role::Server);
        // Recalculated first, so that the messages below keep the maximum set here.
        record->RecalcCharacter();
        record->recalcNow = 0;
        // The caps follow from this value by the shares 0.35, 0.45 and 0.2 for head, torso and
        // legs, so changing it shifts the expected numbers of the damage and healing tests.
        record->maxHealth = 120.0f;  // caps 42, 54 and 24
    }
    // Sets the total along with the parts, because health is the sum of the three zones and a
    // stale total would disagree with them. Nothing is capped here: a test may start with 30 in
    // the legs although their cap is 24.
    void Zones(float head, float torso, float legs) {
        record->healthHead = head;
        record->healthTorso = torso;
        record->healthLegs = legs;
        record->health = head + torso + legs;
    }
    // Local message 147 as the player's share sends it.
    bool Hit(float head, float torso, float legs, std::uint8_t kind, std::uint8_t protection = 0) {
        // Layout of the block: bytes 0 to 3 stay zero, three floats follow at 4, 8 and 12 in the
        // order head, torso, legs, then one kind byte per zone at 16 to 18 and the protection flag
        // at 19.
        std::uint8_t block[20] = {};
        const float values[3] = {head, torso, legs};
        std::memcpy(block + 4, values, sizeof values);
        block[16] = block[17] = block[18] = kind;
        block[19] = protection;
        return record->ReceiveLocalMessage(147, sizeof block, block);
    }
    CS_BASEITEMDATA* Worn(std::uint16_t type, std::uint8_t condition) {
        return Item(type, {condition, 200});
    }
};

// Overflow is worked out for all zones from the values just after the hit and passed on once, so a
// zone can end below zero. Head overflow goes 0.75 to the torso and 0.25 to the legs, torso
// overflow 0.6 to the head and 0.4 to the legs, legs overflow 0.2 to the head and 0.8 to the
// torso. In the case at 80 of 120 the overflows are 12, 24 and 4, so the head ends at -(14.4 +
// 0.8) = -15.2.
TEST_F(Damage, ZonesTakeTheHitByTheRules) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float zones[3];
        float psi;
        std::uint8_t shield;
        float hit[3];
        std::uint8_t kind, protection;
        bool taken;
        float after[3];
        float psiAfter;
        const char* debugLine;  // the factor written, or none
        bool psiSent;
    };
    // With protection the hit is scaled by 0.75 and then by the share of the zone: the head takes
    // 40 x 0.75 x 0.35 = 10.5. The psi shield with 100 psi stops three quarters of the 40 points
    // for 60 psi; with 30 psi it spends all of it and stops only a quarter. Healing costs no psi
    // even with the shield up.
    const Case cases[] = {
        {"one-shot protection at 100 of 120", {35, 45, 20}, 100, 0, {40, 60, 20}, 2, 1, true,
         {35 - 10.5f, 45 - 20.25f, 20 - 3.0f}, 100, "0.750!", false},
        {"no protection at 80 of 120", {28, 36, 16}, 100, 0, {40, 60, 20}, 2, 1, true,
         {-15.2f, -12.2f, -12.6f}, 100, nullptr, false},
        {"no protection without kind bits", {35, 45, 20}, 100, 0, {40, 60, 20}, 0, 1, true,
         {-9.0f, -3.75f, -7.25f}, 100, nullptr, false},
        {"psi shield short of psi", {42, 54, 24}, 30, 1, {10, 20, 10}, 2, 0, true, {34.5f, 39, 16.5f}, 0, nullptr, true},
        {"psi shield with enough psi", {42, 54, 24}, 100, 1, {10, 20, 10}, 2, 0, true, {39.5f, 49, 21.5f}, 40, nullptr,
         true},
        {"head overflow 8", {5, 54, 24}, 100, 0, {13, 0, 0}, 2, 0, true, {0, 48, 22}, 100, nullptr, false},
        {"torso overflow 10", {42, 10, 24}, 100, 0, {0, 20, 0}, 2, 0, true, {36, 0, 20}, 100, nullptr, false},
        {"legs overflow 5", {42, 54, 5}, 100, 0, {0, 0, 10}, 2, 0, true, {41, 50, 0}, 100, nullptr, false},
        {"healing held at the caps", {40, 50, 20}, 100, 1, {-5, -5, -5}, 2, 0, true, {42, 54, 24}, 100, nullptr, false},
        {"NaN refused", {30, 30, 30}, 100, 1, {nan, 5, 5}, 2, 1, false, {30, 30, 30}, 100, nullptr, false},
        {"infinity refused", {30, 30, 30}, 100, 1, {5, -std::numeric_limits<float>::infinity(), 5}, 2, 1, false,
         {30, 30, 30}, 100, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::DebugOutputRecorder debug;
        Zones(c.zones[0], c.zones[1], c.zones[2]);
        record->psi = c.psi;
        record->psiShield = c.shield;
        // The cases share one record and hits add up in this counter, so without the reset a later
        // case could reach the point where wear is rolled.
        record->wearDamage = 0.0f;
        sender.sent.clear();
        player->messages.clear();
        EXPECT_EQ(Hit(c.hit[0], c.hit[1], c.hit[2], c.kind, c.protection), c.taken);
        EXPECT_NEAR(record->healthHead, c.after[0], 1e-4f);
        EXPECT_NEAR(record->healthTorso, c.after[1], 1e-4f);
        EXPECT_NEAR(record->healthLegs, c.after[2], 1e-4f);
        EXPECT_NEAR(record->psi, c.psiAfter, 1e-4f);
        EXPECT_TRUE(std::isfinite(record->health));
        std::vector<std::string> lines;
        for (const std::string& line : debug.Lines())
            if (line.rfind(ProtectionLine, 0) == 0) lines.push_back(line.substr(sizeof ProtectionLine - 1));
        if (c.debugLine) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], c.debugLine);
        } else {
            EXPECT_TRUE(lines.empty());
        }
        const auto psi = Net(chardamage::NetPsi);
        // A psi message is expected only where the shield spent psi. Its body is the new psi as a
        // float followed by four zero bytes.
        ASSERT_EQ(psi.size(), c.psiSent ? 1u : 0u);
        if (c.psiSent) {
            ASSERT_EQ(psi[0].size(), 8u);
            EXPECT_FLOAT_EQ(Get<float>(psi[0], 0), c.psiAfter);
            EXPECT_EQ(Get<std::uint32_t>(psi[0], 4), 0u);
        }
        // The health the player's share shows follows a taken hit (message 183).
        const auto reports = player->With(183);
        if (c.taken) {
            ASSERT_FALSE(reports.empty());
            // The total is the fourth 16-bit value of the report and loses its fraction: the first
            // case leaves 24.5 + 24.75 + 17 = 66.25, reported as 66. The last report counts, since
            // one hit may cause several.
            EXPECT_EQ(Get<std::int16_t>(reports.back().bytes, 6),
                      static_cast<std::int16_t>(c.after[0] + c.after[1] + c.after[2]));
        } else {
            // A refused hit must stop before any zone changes; the finite 5s next to the NaN are
            // not applied either.
            EXPECT_TRUE(reports.empty());
        }
    }
}

// The counter stands at 150 and the hit adds 5 + 3 + 3, which makes 161 and starts the armour
// wear. A piece with condition values takes two rolls, one for being hit and one for the loss, so
// slot 39 goes from 200 to 194, while slot 40 would lose 7 of its 5 and ends at 0.
TEST_F(Damage, ArmourWearsAt161AndAPieceWornOutGoesToTheInventory) {
    record->gear[39] = Worn(rulestest::Armour, 200);
    record->gear[40] = Worn(rulestest::Armour, 5);
    record->gear[41] = Item(rulestest::Armour, {});  // no condition values: never rolled
    Zones(42, 54, 24);
    record->wearDamage = 150.0f;
    // Slot 39: hit, loss 2 + 4; slot 40: hit, loss 3 + 4.
    CS_SEQUENCERANDOM rolls({0, 2, 0, 3, 1, 1, 1, 1, 1, 1});
    // Declared after the sequence, so that it is destroyed first and never refers to rolls that
    // are gone.
    CS_RANDOMSCOPE scope(rolls);
    ASSERT_TRUE(Hit(5, 3, 3, 0));  // 161, not a multiple of 5
    EXPECT_EQ(record->wearDamage, 0.0f);
    ASSERT_NE(record->gear[39], nullptr);
    EXPECT_EQ(record->gear[39]->GetCondition(0), 194);
    EXPECT_EQ(record->gear[40], nullptr);
    ASSERT_EQ(InventoryItems(), 1);
    EXPECT_EQ(record->inventory.back().item->GetCondition(0), 0);
    EXPECT_NE(record->gear[41], nullptr);
    // Two pieces with two rolls each. A fifth draw would mean that the piece without condition
    // values or an empty slot was rolled for.
    EXPECT_EQ(rolls.Draws(), 4u);
    const auto quality = list->OfType({listcommands::SetItemQuality});
    ASSERT_EQ(quality.size(), 2u);
    // The first byte 2 stands for the worn slots, the second is the slot, and the last is the
    // condition that remains. The worn-out piece is reported under its old slot 40 with 0.
    EXPECT_EQ(quality[0].bytes, (std::vector<std::uint8_t>{2, 39, 0, 0, 194}));
    EXPECT_EQ(quality[1].bytes, (std::vector<std::uint8_t>{2, 40, 0, 0, 0}));
    EXPECT_EQ(TextsSent(), (std::vector<std::uint16_t>{151, 150}));
    // The client's record follows the quality command.
    auto* copy = Worn(rulestest::Armour, 200);
    // The slot holds a bare pointer, so the old piece is freed before the fresh one at 200 takes
    // its place. Starting again from 200 shows that 194 comes from the command.
    delete record->gear[39];
    record->gear[39] = copy;
    EXPECT_TRUE(charcmdtest::ApplyFields(*record, listcommands::SetItemQuality, quality[0].bytes.data(), 5));
    EXPECT_EQ(copy->GetCondition(0), 194);
}

// Here the same 11 points lift the counter from 154 to 165, a multiple of 5, and implants wear
// instead of armour. The free implant in slot 26 takes no rolls: the first pair of the sequence
// falls on slot 27, which loses 3 and ends at 97, and the next pair takes slot 28 from 2 to 0.
TEST_F(Damage, ImplantsWearAt165AndTheFreeImplantNever) {
    record->gear[26] = Worn(rulestest::FreeImplant, 100);
    record->gear[27] = Worn(rulestest::Implant, 100);
    record->gear[28] = Worn(rulestest::Implant, 2);
    Zones(42, 54, 24);
    record->wearDamage = 154.0f;
    // Slot 27: hit, loss 1 + 2; slot 28: hit, loss 0 + 2.
    CS_SEQUENCERANDOM rolls({0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    CS_RANDOMSCOPE scope(rolls);
    ASSERT_TRUE(Hit(5, 3, 3, 0));  // 165
    ASSERT_NE(record->gear[26], nullptr);
    EXPECT_EQ(record->gear[26]->GetCondition(0), 100);
    ASSERT_NE(record->gear[27], nullptr);
    EXPECT_EQ(record->gear[27]->GetCondition(0), 97);
    EXPECT_EQ(record->gear[28], nullptr);  // worn out, in the inventory
    ASSERT_EQ(InventoryItems(), 1);
    EXPECT_EQ(record->inventory.back().item->GetType(), rulestest::Implant);
    EXPECT_EQ(TextsSent(), (std::vector<std::uint16_t>{153, 152}));
    EXPECT_EQ(record->moveFlag, 0);
}

TEST_F(Damage, BeingHitTrainsTheSkillsOfTheFirstKindsAction) {
    // With the cap at 1 no level can rise, so the checks below see plain experience sums.
    for (CS_SKILL& skill : record->skills) skill.levelCap = 1;  // experience only
    Zones(42, 54, 24);
    ASSERT_TRUE(Hit(10, 10, 0, 0x2 | 0x4));  // bit 2 first: action 31, strength (20 x 0.25)^2
    EXPECT_EQ(record->skills[2].xp, 25u);
    // Half of the 25 points, with the fraction of 12.5 dropped. Skill 4 stays at zero because the
    // second kind bit is not looked at once the first has chosen an action.
    EXPECT_EQ(record->skills[3].xp, 12u);
    EXPECT_EQ(record->skills[4].xp, 0u);
    ASSERT_TRUE(Hit(10, 10, 0, 0x4));  // action 32
    EXPECT_EQ(record->skills[4].xp, 25u);
    ASSERT_TRUE(Hit(10, 10, 0, 0x1));  // no action
    ASSERT_TRUE(Hit(-10, -10, 0, 0x2));  // healing trains nothing
    EXPECT_EQ(record->skills[2].xp, 25u);
    EXPECT_EQ(record->skills[4].xp, 25u);
}

// Two losses of 3 are held back and the third sends the current value, 91, and clears the counter.
// Filling up to the maximum sends nothing, but running out is reported at once.
TEST_F(Damage, PsiIsReportedOnceTheChangesAddUpOrItRunsOut) {
    record->psi = 100.0f;
    record->maxPsi = 150.0f;
    record->ChangePsi(-3.0f);
    record->ChangePsi(-3.0f);
    EXPECT_TRUE(Net(chardamage::NetPsi).empty());
    record->ChangePsi(-3.0f);
    ASSERT_EQ(Net(chardamage::NetPsi).size(), 1u);
    EXPECT_FLOAT_EQ(Get<float>(Net(chardamage::NetPsi)[0], 0), 91.0f);
    EXPECT_EQ(record->psiReportCounter, 0);
    // Given a value first, so that its reset on reaching the maximum can be seen.
    record->psiAuxValue = 5.0f;
    record->ChangePsi(1000.0f);
    EXPECT_FLOAT_EQ(record->psi, 150.0f);
    EXPECT_EQ(record->psiAuxValue, 0.0f);
    EXPECT_EQ(Net(chardamage::NetPsi).size(), 1u);
    record->ChangePsi(-500.0f);
    EXPECT_EQ(record->psi, 0.0f);
    EXPECT_EQ(Net(chardamage::NetPsi).size(), 2u);
    // A value that is not a number must leave psi as it was; once stored it would spread through
    // all later sums.
    record->ChangePsi(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(record->psi, 0.0f);
}

TEST_F(Damage, StaminaDrainsAndGainsWithMessage133) {
    record->stamina = 200.0f;
    record->maxStamina = 200.0f;
    record->staminaGain = 1.0f;
    record->speedFactor = 1.0f;
    // The drain takes 15 with both factors at 1. The gain further down is scaled by staminaGain,
    // so 10 x 0.5 adds 5, and the 50 after it is cut at the maximum of 200.
    record->DrainStamina(10.0f);  // (1.5 - 1 + 1) x 10
    EXPECT_FLOAT_EQ(record->stamina, 185.0f);
    record->staminaGain = 0.5f;
    record->GainStamina(10.0f);
    EXPECT_FLOAT_EQ(record->stamina, 190.0f);
    record->GainStamina(100.0f);
    EXPECT_FLOAT_EQ(record->stamina, 200.0f);
    record->DrainStamina(1000.0f);
    EXPECT_FLOAT_EQ(record->stamina, 0.0f);
    const auto sent = player->With(chardamage::MsgPoolValue);
    // Four changes make four messages, including those that ended at a limit. Byte 0 names the
    // pool and the value is a 16-bit number at offset 2.
    ASSERT_EQ(sent.size(), 4u);
    const std::int16_t values[4] = {185, 190, 200, 0};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sent[i].bytes[0], chardamage::PoolStamina);
        EXPECT_EQ(Get<std::int16_t>(sent[i].bytes, 2), values[i]);
    }
}

TEST_F(Damage, HealingFillsTheZonesUpToTheirCaps) {
    Zones(30, 30, 10);
    player->messages.clear();
    record->healAccumulator = 0.0f;
    // The amount goes to each zone in full and is not divided among them: 1 point lifts the total
    // from 70 to 73.
    record->HealZones(1.0f);  // below the report threshold
    EXPECT_FLOAT_EQ(record->health, 73.0f);
    EXPECT_TRUE(player->With(183).empty());
    record->HealZones(20.0f);
    // 31 + 20 is cut to 42 for the head and 11 + 20 to 24 for the legs, while the torso reaches 51
    // and stays below its 54. What a full zone cannot take is not passed on.
    EXPECT_FLOAT_EQ(record->healthHead, 42.0f);
    EXPECT_FLOAT_EQ(record->healthTorso, 51.0f);
    EXPECT_FLOAT_EQ(record->healthLegs, 24.0f);
    EXPECT_EQ(player->With(183).size(), 1u);
    EXPECT_EQ(record->healAccumulator, 0.0f);
    record->regenValue = 3.0f;
    record->HealZones(50.0f);
    EXPECT_FLOAT_EQ(record->health, 120.0f);
    // Regeneration is cleared once all three zones are full.
    EXPECT_EQ(record->regenValue, 0.0f);
}

}  // namespace
