// The offline character of the installed sample (profession 20): the values its skills
// give through the sample's action modifiers, as the player actor receives them on the
// record's first message, and what becomes of them without the carrying-capacity row.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "host/hostcontext.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"
#include "tests/worldactor/charsys/charvaluesfixture.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace {

using charvalues::Get;

class SampleCharacter : public testfiles::InstalledSampleSuite<> {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(Install().string()));
    }
    void TearDown() override {
        record.reset();
        player.reset();
        Def::DestroyDatabase();
    }
    static std::filesystem::path Install() { return installation->path() / "install"; }

    // The offline record of a fresh start (no dump kept), asked one question so that it
    // recalculates as it does on the first question of the game.
    void Start() {
        ASSERT_NO_THROW(Def::CreateDatabase());
        InitSkillTables(&context);
        player = std::make_unique<charvalues::Player>(&context);
        record = std::make_unique<FULLCHARSYSTEM>(&context, player.get());
        std::uint8_t ask[8] = {25, 0};
        record->ReceiveLocalMessage(25, sizeof ask, ask);
    }

    testfiles::TempFolder work;
    testfiles::WorkingFolder inWork{work.path()};
    testfiles::SavedFolders saved;
    HOSTCONTEXT context{};  // neither server nor client
    std::unique_ptr<charvalues::Player> player;
    std::unique_ptr<FULLCHARSYSTEM> record;
};

TEST_F(SampleCharacter, SkillsGivePoolsCapacityAndMovementOnTheLoadCurve) {
    Start();
    ASSERT_EQ(record->charClass, 20u);
    EXPECT_EQ(record->recalcNow, 0);
    struct Case {
        const char* name;
        float value, unit;
    };
    const Case cases[] = {
        {"health", record->baseHealth, 1200}, {"psi", record->basePsi, 400},    {"stamina", record->baseStamina, 300},
        {"carrying", record->maxLoad, 175},   {"stamina gain", record->staminaGain, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_GT(c.value / c.unit, 0.9f);
        EXPECT_LT(c.value / c.unit, 1.1f);
    }
    // The heavy start item puts the character past three quarters of what it carries: it
    // moves at the curve's factor of its near-one values.
    const float max = record->maxLoad;
    ASSERT_GT(record->load, 0.75f * max);
    const float rest = 1.0f - (record->load - 0.75f * max) / (0.4f * max + 1.0f);
    const float factor = rest * rest;
    EXPECT_NEAR(record->speedFactor, factor, 1e-5f);
    EXPECT_LT(factor, 0.9f);
    const auto sent = player->With(135);
    ASSERT_FALSE(sent.empty());
    for (std::size_t at : {0u, 4u, 8u}) {
        SCOPED_TRACE(at);
        EXPECT_GT(Get<float>(sent.back().bytes, at), 0.9f * factor);
        EXPECT_LT(Get<float>(sent.back().bytes, at), 1.1f * factor);
    }
    EXPECT_NEAR(player->AppValue(PlayerApp::ValueMoveSpeed), Get<float>(sent.back().bytes, 4) * 100, 1e-3f);
}

// A new character carries what its dump will count when read back (the worn implant
// among it), so the speed it walks at does not change between the first run and the next.
TEST_F(SampleCharacter, ANewCharacterCarriesWhatItsDumpCounts) {
    Start();
    ASSERT_NE(record->gear[charsys::ImplantSlot], nullptr);
    const float fresh = record->load;
    record->RecountLoad();
    EXPECT_FLOAT_EQ(record->load, fresh);
}

// The start items hold every sample weapon with its ammunition, and all of it together
// leaves the character walking: the load factor stays clear of the overload notice.
TEST_F(SampleCharacter, TheStartItemsCarryTheSampleWeaponsWithoutOverloadingTheCharacter) {
    Start();
    const auto count = [&](std::uint16_t type) {
        int found = 0;
        for (const CS_INVENTRY& entry : record->inventory)
            if (entry.item && entry.item->GetType() == type) ++found;
        return found;
    };
    struct Carried {
        const char* name;
        std::uint16_t weapon, ammunition;  // 0: none needed
    };
    const Carried carried[] = {{"pistol", 101, 103},   {"fist", 320, 0},          {"crossbow", 340, 341},
                               {"launcher", 360, 361}, {"laser rifle", 380, 570}, {"flamethrower", 381, 571},
                               {"shotgun", 300, 500},  {"assault rifle", 301, 501}};
    for (const Carried& c : carried) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(count(c.weapon), 1);
        if (!c.ammunition) continue;
        EXPECT_EQ(count(c.ammunition), 1) << "one stack";
        const Def::Item* rounds = FindItemDef(c.ammunition);
        const Def::Item* weaponItem = FindItemDef(c.weapon);
        ASSERT_NE(rounds, nullptr);
        ASSERT_NE(weaponItem, nullptr);
        const Def::Weapon* weapon = FindWeaponDef(weaponItem->Value1);
        ASSERT_NE(weapon, nullptr);
        // The weapon lists the ammunition and allows it, so that a reload finds the rounds.
        ASSERT_FALSE(weapon->AmmoIds.empty());
        EXPECT_EQ(weapon->AmmoIds[0], rounds->Value1);
        EXPECT_EQ(weapon->AmmoIndex & 1, 1);
        EXPECT_GT(rounds->Value2, 0) << "rounds in a stack";
    }
    EXPECT_GT(record->speedFactor, 0.25f) << "slowed by the heavy item, but walking";
    EXPECT_LT(record->load, record->maxLoad);
    EXPECT_EQ(record->exhausted, 0) << "no overload notice";
}

// Without row 18 the capacity is 0, the start items outweigh it and the character stands.
TEST_F(SampleCharacter, WithoutTheCarryingRowTheCharacterCannotMove) {
    const std::filesystem::path table = Install() / "definitions" / "ActionModifiers.csv";
    const std::string kept = testfiles::ReadFile(table);
    std::string without;
    for (std::size_t at = 0; at < kept.size();) {
        const std::size_t end = std::min(kept.find('\n', at), kept.size());
        const std::string line = kept.substr(at, end - at);
        if (line.rfind("18,", 0) != 0) without += line + "\n";
        at = end + 1;
    }
    ASSERT_NE(without.size(), kept.size());
    testfiles::WriteFile(table, without);
    Start();
    testfiles::WriteFile(table, kept);
    EXPECT_EQ(record->maxLoad, 0.0f);
    EXPECT_EQ(record->speedFactor, 0.0f);
    const auto sent = player->With(135);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(Get<float>(sent.back().bytes, 0), 0.0f);
    EXPECT_EQ(Get<float>(sent.back().bytes, 4), 0.0f);
    EXPECT_EQ(Get<float>(sent.back().bytes, 8), 0.0f);
}

}  // namespace
