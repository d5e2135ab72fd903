// The weapon base: the statistics a Weapons row and the gameplay settings give, the draw
// and holster transition under a test's clock, the trigger's refusals and timing
// tolerance, the reload and its sound, the hit roll, the ammunition's damage id, the
// shot's preparation, the messages to the owner and the weapon messages at their sizes.
#include "worldactor/weapon/weapon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/rngmultiplywithcarry.h"
#include "definitions/definitions.h"
#include "host/hostcontext.h"
#include "host/objectlog.h"
#include "scripts/scriptedactors.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingsound.h"
#include "tests/support/weaponowner.h"

namespace {

using testfiles::DefinitionRow;

// The base as the concrete classes use it: built, then put into third person.
class weapon_test_Weapon : public SINGLEOBJECTWEAPON {
public:
    // Takes the full type id, not the row id: Make adds 32000 first, while other tests pass 32001
    // outright for row 1.
    weapon_test_Weapon(HOSTCONTEXT* context, PLAYER* owner, std::uint16_t typeId)
        : SINGLEOBJECTWEAPON(typeId, context, owner) {
        // The view is chosen here, in the derived constructor, so each weapon a test builds is
        // already in third person and has its hand model when the row names one. EnterFirstPerson
        // is then a real change of view.
        SetView(true);
    }
    using SINGLEOBJECTWEAPON::fallbackSpread;
    using SINGLEOBJECTWEAPON::shotInterval;
};

// Tests call Load first and Make second, because a weapon reads its row and the gameplay settings
// from the loaded database. The definitions folder, the host context and the owner are shared by
// all weapons of one test, so tests that count messages clear the owner's list in between.
class WeaponBase : public ::testing::Test {
protected:
    // The database is global to the process, so it is dropped after each test; otherwise the next
    // test would start with this one's rows.
    void TearDown() override { Def::DestroyDatabase(); }

    // The Weapons rows and gameplay settings (index, value) given, every other table empty.
    using Table = std::pair<const char*, std::vector<DefinitionRow>>;
    // May be called repeatedly in one test to swap the tables. A setting left out of the map has
    // no row at all, which is not the same as a setting of 0: several tests rely on that
    // difference to reach the built-in defaults.
    void Load(const std::vector<DefinitionRow>& weapons, const std::map<int, float>& settings = {},
              const std::vector<Table>& more = {}) {
        // Drops the tables of an earlier Load in the same test before new ones are written and
        // read.
        Def::DestroyDatabase();
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(logs_.path().string()));
        // Comes before the specific tables are written: it puts a table with only its header in
        // place for every definition, and the writes below then replace the few that need rows. In
        // the other order the rows would be lost.
        testfiles::WriteHeaderOnlyDefinitions(logs_ / "definitions");
        testfiles::WriteFile(logs_ / "definitions" / "Weapons.csv", testfiles::DefinitionRows("Weapons.csv", weapons));
        std::string text = "EntryId,Enabled,Name,Value\n";
        // Each setting becomes one enabled row; setting 105 at 0.5 is written as
        // 105,1,"s",0.500000.
        for (const auto& [index, value] : settings)
            text += std::to_string(index) + ",1,\"s\"," + std::to_string(value) + "\n";
        testfiles::WriteFile(logs_ / "definitions" / "GameplaySettings.csv", text);
        for (const auto& [file, rows] : more)
            testfiles::WriteFile(logs_ / "definitions" / file, testfiles::DefinitionRows(file, rows));
        // Must come last, since the tables are read from the files written above.
        Def::CreateDatabase();
    }

    // Make(3) builds type id 32003, whose row id is 3. No row needs to exist for the id, and tests
    // use that for weapons without one. A null owner means the fixture's own; a passed owner is
    // not taken over and has to outlive the weapon.
    std::unique_ptr<weapon_test_Weapon> Make(int weaponId, PLAYER* owner = nullptr) {
        return std::make_unique<weapon_test_Weapon>(&context_, owner ? owner : &owner_,
                                                    static_cast<std::uint16_t>(32000 + weaponId));
    }

    // Doubles as the base folder: Load writes the definitions below it, and the object logs that
    // tests open land in its logs folder.
    testfiles::LogFolder logs_;
    HOSTCONTEXT context_{};
    // Declared after context_ because it is built with that address; members are initialised in
    // the order of their declaration.
    testsupport::WeaponOwner owner_{&context_};
};

// EntryId is set last, so the id argument wins over an EntryId among the cells. The map is taken
// by value and can be changed freely here.
DefinitionRow weapon_test_Row(int id, std::map<std::string, std::string> cells = {}) {
    cells["EntryId"] = std::to_string(id);
    return cells;
}

// ---- statistics

TEST_F(WeaponBase, EachWeaponTypeScalesItsDamageByItsOwnSetting) {
    // Settings 60-73 hold 2.0 + their distance from 60 / 10, so each reads back apart.
    std::map<int, float> settings;
    // Setting 60 becomes 2.0, 65 becomes 2.5 and 73 becomes 3.3. None of them is 1.0, so a type
    // that reads no setting is told apart too.
    for (int index = 60; index <= 73; ++index) settings[index] = 2.0f + static_cast<float>(index - 60) / 10.0f;
    std::vector<DefinitionRow> rows;
    for (int type = 0; type <= 16; ++type)
        rows.push_back(weapon_test_Row(type + 1, {{"Type", std::to_string(type)}, {"DamageModifier", "1"}}));
    Load(rows, settings);
    for (int type = 0; type <= 16; ++type) {
        SCOPED_TRACE(type);
        // Types 0 to 11 use settings 60 to 71 in order, but 14 uses 73 and 15 uses 72, crossed
        // over. Types 12, 13 and 16 have no setting, marked by 0 here, and keep the row's
        // modifier. Type 5, for example, reads setting 65 and ends at 2.5.
        const int setting = type <= 11 ? 60 + type : type == 14 ? 73 : type == 15 ? 72 : 0;
        const float expected = setting ? settings[setting] : 1.0f;
        EXPECT_NEAR(Make(type + 1)->GetStats().damageModifier, expected, 1e-5f);
    }
}

TEST_F(WeaponBase, RangesScaleByTheirTypesGroupSetting) {
    const std::map<int, float> settings{{100, 2}, {101, 3}, {102, 4}, {103, 5}, {104, 6}};
    // Indexed by type; 1 means that no setting applies. Types 2 and 3 share setting 100, 4 and 5
    // share 101, 6 and 7 share 102, types 8 to 10 with 14 and 15 share 103, and 11 alone uses 104.
    // A range of 10 for type 11 therefore becomes 60.
    const float expected[] = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5, 6, 1, 1, 5, 5};
    std::vector<DefinitionRow> rows;
    for (int type = 0; type < 16; ++type)
        rows.push_back(weapon_test_Row(type + 1, {{"Type", std::to_string(type)}, {"Range", "10"}}));
    Load(rows, settings);
    for (int type = 0; type < 16; ++type)
        EXPECT_FLOAT_EQ(Make(type + 1)->GetStats().range, 10.0f * expected[type]) << type;
}

TEST_F(WeaponBase, MultiShotDamageTheFloorAndTheTargetingFactors) {
    // The expected values follow modifier x (1 + (shots - 1) x setting 105), with a missing
    // setting counting as 1, and then a floor of 0.1. Three shots at 0.5 give 1 + 2 x 0.5 = 2; a
    // modifier of 0.02 with three shots gives 0.06, which the floor lifts to 0.1.
    const struct {
        const char* name;
        std::optional<float> setting105;
        int shotCount;
        float modifier;
        float expected;
    } cases[] = {
        {"three shots, 105 missing: tripled", std::nullopt, 3, 1.0f, 3.0f},
        {"three shots, 105 at 0.5: doubled", 0.5f, 3, 1.0f, 2.0f},
        {"three shots, 105 at 0: unchanged", 0.0f, 3, 1.0f, 1.0f},
        {"one shot: unchanged", std::nullopt, 1, 1.0f, 1.0f},
        {"0.05 is raised to 0.1", std::nullopt, 1, 0.05f, 0.1f},
        {"0.02 three times is still raised", std::nullopt, 3, 0.02f, 0.1f},
        {"a negative modifier is raised too", 0.0f, 1, -2.0f, 0.1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row holds 1 for each of these four statistics, so each reads back as its own
        // setting: 76 for the aiming speed, 77 and 78 for the smallest and largest target, 79 for
        // the recoil.
        std::map<int, float> settings{{76, 2}, {77, 3}, {78, 4}, {79, 5}};
        // No value means no row for 105, the case in which the default applies; a value of 0 is
        // written out and switches the multi-shot bonus off.
        if (c.setting105) settings[105] = *c.setting105;
        // Type 12 has no damage setting of its own, so only the shot count and the floor act on
        // the modifier.
        Load({weapon_test_Row(1, {{"Type", "12"},
                                  {"ShotCount", std::to_string(c.shotCount)},
                                  {"DamageModifier", std::to_string(c.modifier)},
                                  {"AimingSpeed", "1"},
                                  {"MinTarget", "1"},
                                  {"MaxTarget", "1"},
                                  {"Recoil", "1"}})},
             settings);
        const auto weapon = Make(1);
        EXPECT_NEAR(weapon->GetStats().damageModifier, c.expected, 1e-5f);
        EXPECT_FLOAT_EQ(weapon->GetStats().aimingSpeed, 2.0f);
        EXPECT_FLOAT_EQ(weapon->GetStats().minTarget, 3.0f);
        EXPECT_FLOAT_EQ(weapon->GetStats().maxTarget, 4.0f);
        EXPECT_FLOAT_EQ(weapon->GetStats().recoil, 5.0f);
    }
}

TEST_F(WeaponBase, TheRowsFieldsAndTheBuiltInDamageId) {
    Load({weapon_test_Row(1, {{"AmmoIds", "\"-17,4\""},
                              {"ItemId", "501"},
                              {"Level", "7"},
                              {"Name", "Needler"},
                              {"BaseComponent", "3"},
                              {"ShotCount", "2"},
                              {"ShotTime", "0.25"},
                              {"ClipSize", "12"},
                              {"AmmoUse", "2"},
                              {"FpsPos", "\"5,10,-20\""},
                              {"AttachmentPosition", "\"1,2,3\""},
                              {"FxColorRed", "10"},
                              {"FxColorGreen", "20"},
                              {"FxColorBlue", "30"},
                              {"SoundId", "9"},
                              {"ReloadSoundId", "11"},
                              {"RareFxId", "6"},
                              {"FireEffect", "flash"}}),
          weapon_test_Row(2, {{"AmmoIds", "\"5\""}}), weapon_test_Row(3, {{"AmmoIds", "\"0\""}}),
          weapon_test_Row(4, {{"FireEffect", ""}})});
    const auto weapon = Make(1);
    const WEAPONSTATS& s = weapon->GetStats();
    // A negative first id is a damage id with its sign turned: -17 gives 17. The 4 after it does
    // not matter here.
    EXPECT_EQ(s.builtInDamageId, 17);
    EXPECT_EQ(s.itemId, 501u);
    EXPECT_EQ(s.weaponId, 1u);
    EXPECT_EQ(weapon->GetWeaponRowId(), 1);
    EXPECT_EQ(s.level, 7);
    EXPECT_STREQ(s.name, "Needler");
    // A base component other than 0 gives 32000 plus the component, here 32000 + 3.
    EXPECT_EQ(s.baseClassId, 32003);
    EXPECT_EQ(s.clipSize, 12u);
    // The row has no cell for a speed, so this is the value a weapon gets without one.
    EXPECT_FLOAT_EQ(s.speedModifier, 0.8f);
    EXPECT_FLOAT_EQ(weapon->GetFirstPersonOffset().X, 1.0f) << "FpsPos x 0.2";
    EXPECT_FLOAT_EQ(weapon->GetFirstPersonOffset().Z, -4.0f);
    // Unlike FpsPos, the attachment position is taken as written, without the factor 0.2.
    EXPECT_FLOAT_EQ(weapon->GetThirdPersonPosition().Y, 2.0f);
    EXPECT_FLOAT_EQ(s.fxColor[1], 20.0f);
    // The row gives only red, green and blue; the fourth component is full without any cell.
    EXPECT_FLOAT_EQ(s.fxColor[3], 255.0f);
    EXPECT_EQ(s.soundId, 9u);
    EXPECT_EQ(s.reloadSoundId, 11);
    EXPECT_EQ(weapon->GetRareFxId(), 6);
    ASSERT_NE(s.fireEffect, nullptr);
    EXPECT_STREQ(s.fireEffect, "flash");
    EXPECT_EQ(Make(2)->GetStats().builtInDamageId, 0) << "a positive first id is ammunition";
    EXPECT_EQ(Make(3)->GetStats().builtInDamageId, 0);
    EXPECT_EQ(Make(4)->GetStats().builtInDamageId, 0) << "no ids at all";
    EXPECT_EQ(Make(4)->GetStats().fireEffect, nullptr) << "an empty fire effect is none";
    EXPECT_EQ(Make(4)->GetStats().baseClassId, 4) << "base component 0: its own id";
}

TEST_F(WeaponBase, TheHoldTypeGivesTheOffsetTheAttachDelayAndTheThirdPersonAngle) {
    const struct {
        int hold;
        kvVector3 offset;
        float delay;
    } cases[] = {
        {0, {0, 0, 0}, 0.8f},    {1, {8, 0, -10}, 0.6f}, {2, {4, -5, -10}, 0.8f}, {3, {8, 6, -10}, 0.8f},
        {4, {0, 0, 0}, 0.25f},   {5, {4, -5, -10}, 0.8f}, {6, {0, 0, 0}, 0.25f},  {7, {0, 0, 0}, 0.0f},
        {8, {0, 0, 0}, 0.0f},    {9, {0, 0, 0}, 0.0f},    {10, {0, 0, 0}, 0.8f},
    };
    std::vector<DefinitionRow> rows;
    // The row id is the hold type plus one, so hold type 0 sits in row 1. Each row names an
    // attachment model, so there is something to attach.
    for (const auto& c : cases)
        rows.push_back(weapon_test_Row(c.hold + 1, {{"HoldType", std::to_string(c.hold)}, {"AttachmentModelId", "2"}}));
    Load(rows);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hold);
        const auto weapon = Make(c.hold + 1);
        EXPECT_FLOAT_EQ(weapon->GetHoldOffset().X, c.offset.X);
        EXPECT_FLOAT_EQ(weapon->GetHoldOffset().Y, c.offset.Y);
        EXPECT_FLOAT_EQ(weapon->GetHoldOffset().Z, c.offset.Z);
        EXPECT_FLOAT_EQ(SINGLEOBJECTWEAPON::AttachDelayOf(static_cast<BYTE>(c.hold)), c.delay);
        // Hold type 3 is the only one turned, by 90 degrees about X.
        EXPECT_FLOAT_EQ(weapon->GetThirdPersonAngles().X, c.hold == 3 ? 90.0f : 0.0f);
        // Made in third person with a delayed attachment.
        EXPECT_TRUE(weapon->IsThirdPerson());
        // Holds even for hold types 7 to 9, whose delay is 0: the delay counts as running from the
        // moment the view is set, and only a later graphics update can end it.
        EXPECT_TRUE(weapon->AttachDelayRunning());
        EXPECT_FLOAT_EQ(weapon->GetAttachDelay(), c.delay);
    }
}

TEST_F(WeaponBase, TheTintTableEndsAtColourElevenAndLaterIdsHaveNone) {
    // The returned pointer leads to three bytes, red, green and blue. Callers have to check for
    // null first, since id 0 and ids past the table give no colour.
    const BYTE* green = SINGLEOBJECTWEAPON::Tint(1);
    ASSERT_NE(green, nullptr);
    EXPECT_EQ(green[0], 106);
    EXPECT_EQ(green[1], 133);
    EXPECT_EQ(green[2], 38);
    ASSERT_NE(SINGLEOBJECTWEAPON::Tint(10), nullptr);
    EXPECT_EQ(SINGLEOBJECTWEAPON::Tint(10)[2], 178);
    EXPECT_EQ(SINGLEOBJECTWEAPON::Tint(0), nullptr) << "id 0 is untinted";
    for (int id : {12, 13, 255}) EXPECT_EQ(SINGLEOBJECTWEAPON::Tint(static_cast<BYTE>(id)), nullptr) << id;
}

TEST_F(WeaponBase, WithoutARowTheWeaponHasNoModelsAndTheDefaultSpreads) {
    // Both spread settings are present with values other than the defaults, so the weapon without
    // a row shows that it does not read them: it keeps 1 and 10, while row 1, which has no
    // accuracy of its own, takes 3 and 7.
    Load({weapon_test_Row(1, {{"AttachmentModelId", "2"}})}, {{323, 3}, {324, 7}});
    const auto missing = Make(40);
    EXPECT_FALSE(missing->HasRow());
    EXPECT_EQ(missing->GetStats().fpsModelId, -1);
    EXPECT_EQ(missing->GetStats().attachmentModelId, -1);
    EXPECT_EQ(missing->GetThirdPersonModel(), nullptr) << "no model 0 of its section";
    EXPECT_EQ(missing->GetFirstPersonModel(), nullptr);
    EXPECT_EQ(missing->GetAimedSpread(), 1);
    EXPECT_EQ(missing->GetUnaimedSpread(), 10);
    EXPECT_EQ(missing->GetStats().weaponId, 40u);
    // This 2 second default also applies to rows without a model that has a reload motion; the
    // reload tests below count on it for their times.
    EXPECT_FLOAT_EQ(missing->GetReloadLength(), 2.0f);
    EXPECT_FLOAT_EQ(missing->GetShotSoundLevel(), 1.0f);
    missing->EnterFirstPerson();
    EXPECT_EQ(missing->GetFirstPersonModel(), nullptr);
    const auto found = Make(1);
    EXPECT_EQ(found->GetAimedSpread(), 3);
    EXPECT_EQ(found->GetUnaimedSpread(), 7);
    EXPECT_NE(found->GetThirdPersonModel(), nullptr);
}

TEST_F(WeaponBase, DefinitionRangesBecomeWorldUnitsBySetting80) {
    Load({});
    EXPECT_FLOAT_EQ(WeaponRangeToWorld(10.0f), 120.0f) << "12 without the setting";
    Load({}, {{80, 2.5f}});
    EXPECT_FLOAT_EQ(WeaponRangeToWorld(10.0f), 25.0f);
}

// ---- draw and holster

TEST_F(WeaponBase, DrawingTakesHalfASecondAndOnlyThenAPlayerMayShoot) {
    Load({weapon_test_Row(1, {{"AmmoUse", "1"}})});
    const auto weapon = Make(1);
    const kvVector3 at{0, 0, 0}, ahead{0, 0, -1};
    // The draw begins at 10.0, and the last trigger time is set to the same moment, so the wait
    // for the first shot is counted from the draw.
    weapon->Activate(10.0f);
    EXPECT_TRUE(weapon->IsActive());
    EXPECT_FALSE(weapon->IsDrawn());
    EXPECT_TRUE(weapon->InTransition());
    EXPECT_FLOAT_EQ(weapon->GetLastTriggerTime(), 10.0f) << "a full interval after the draw";
    weapon->Update(10.3f, 0.3f, at, at);
    EXPECT_FALSE(weapon->IsReady());
    // The first argument is the time; the last two are the trigger mode and the seed for the
    // weapon's generator.
    EXPECT_FALSE(weapon->Shoot(10.3f, at, ahead, 1022, 0, 1.0f, 0.0f, 8, 5)) << "not yet drawn";
    // 0.49 s after the draw is not yet more than 0.499; the update at 10.5 is, and it is the
    // Update call that turns the weapon ready.
    weapon->Update(10.49f, 0.19f, at, at);
    EXPECT_FALSE(weapon->IsReady());
    weapon->Update(10.5f, 0.01f, at, at);
    EXPECT_TRUE(weapon->IsReady()) << "more than 0.499 s after the draw";
    EXPECT_TRUE(weapon->Shoot(10.5f, at, ahead, 1022, 0, 1.0f, 0.0f, 8, 5));
    EXPECT_TRUE(weapon->ShotPending());

    // Holstering: put away half a second on, and not drawn again.
    weapon->Deactivate(12.0f);
    EXPECT_FALSE(weapon->IsActive());
    // 0.4 s is still inside the half second; the update at 12.6, 0.6 s on, finishes the
    // holstering.
    weapon->Update(12.4f, 0.4f, at, at);
    EXPECT_FALSE(weapon->IsPutAway());
    weapon->Update(12.6f, 0.2f, at, at);
    EXPECT_TRUE(weapon->IsPutAway());
    EXPECT_FALSE(weapon->IsDrawn());
    EXPECT_FALSE(weapon->InTransition());
    EXPECT_FALSE(weapon->Shoot(13.0f, at, ahead, 1022, 0, 1.0f, 0.0f, 8, 5)) << "put away";
    weapon->Activate(14.0f);
    EXPECT_FALSE(weapon->IsActive()) << "a weapon put away ignores Activate";
    // The ignored Activate must leave the transition untouched: the start is still the holstering
    // at 12.0 and not 14.0.
    EXPECT_FLOAT_EQ(weapon->GetTransitionStart(), 12.0f);
}

TEST_F(WeaponBase, AScriptedCharacterShootsWhileTheWeaponIsStillBeingDrawn) {
    Load({weapon_test_Row(1)});
    SCRIPTEDPLAYER npc(&context_, STANDINRECORD{}, 0.0f);
    // The scripted player is handed in as the owner's actor, and that is what makes the weapon
    // treat its owner as an NPC. It is declared before the owner and so outlives it.
    testsupport::WeaponOwner npcOwner(&context_, 9, &npc);
    const auto npcWeapon = Make(1, &npcOwner);
    const auto playerWeapon = Make(1);
    EXPECT_TRUE(npcWeapon->IsOwnerScriptedNpc());
    EXPECT_FALSE(playerWeapon->IsOwnerScriptedNpc());
    const kvVector3 at{0, 0, 0}, ahead{0, 0, -1};
    for (weapon_test_Weapon* w : {npcWeapon.get(), playerWeapon.get()}) w->Activate(1.0f);
    // Only 0.1 s after Activate neither weapon is drawn, so the owner is the one difference
    // between the accepted and the refused shot.
    EXPECT_TRUE(npcWeapon->Shoot(1.1f, at, ahead, 1022, 0, 1.0f, 0.0f, 8, 1));
    EXPECT_FALSE(playerWeapon->Shoot(1.1f, at, ahead, 1022, 0, 1.0f, 0.0f, 8, 1));
    npcWeapon->SetPutAway();
    EXPECT_FALSE(npcWeapon->Shoot(1.2f, at, ahead, 1022, 0, 1.0f, 0.0f, 8, 1)) << "put away refuses an NPC too";
}

TEST_F(WeaponBase, TheTriggerWaitsTheIntervalByMode) {
    Load({weapon_test_Row(1, {{"AmmoUse", "1"}})});
    const kvVector3 at{0, 0, 0}, ahead{0, 0, -1};
    // Times are judged against a trigger at 10.0 with an interval of 0.5. Mode 1 needs the whole
    // interval: 0.3 s is refused, 0.6 s accepted. Mode 16 gets by with far less: 0.05 s is
    // refused, 0.2 s accepted. Modes 2 and 0 are refused even a full second on.
    const struct {
        BYTE mode;
        float time;
        bool accepted;
    } cases[] = {{1, 10.3f, false}, {1, 10.6f, true}, {16, 10.05f, false}, {16, 10.2f, true},
                 {2, 11.0f, false}, {0, 11.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " at " + std::to_string(c.time));
        const auto weapon = Make(1);
        // Set directly, because the row gives no shot time; without it there would be no interval
        // to wait for.
        weapon->shotInterval = 0.5f;
        weapon->Activate(9.0f);
        weapon->Update(9.6f, 0.6f, at, at);
        ASSERT_TRUE(weapon->IsReady());
        ASSERT_TRUE(weapon->Shoot(10.0f, at, ahead, 1022, 0, 1.0f, 0.0f, 8, 1));
        // Cleared after the first shot, so the counts below belong to the second pull alone.
        owner_.messages.clear();
        EXPECT_EQ(weapon->Shoot(c.time, at, ahead, 44, 3, 0.5f, 2.0f, c.mode, 1234), c.accepted);
        // Modes 1 and 16 ask the owner for the ammunition once the time allows.
        const bool asked = (c.mode == 1 || c.mode == 16) && c.accepted;
        EXPECT_EQ(owner_.Count(WeaponOwnerMessage::AmmoCheck), asked ? 1u : 0u);
        EXPECT_EQ(owner_.Count(WeaponOwnerMessage::ShotTaken), asked ? 1u : 0u);
    }
}

TEST_F(WeaponBase, OnlyAPureClientTakesAShotAcceptedElsewhereUnchecked) {
    Load({weapon_test_Row(1, {{"AmmoUse", "1"}})});
    const kvVector3 at{0, 0, 0}, ahead{0, 0, -1};
    // A shot in mode 8 goes unchecked only where the client flag is set and the server flag is
    // not; a listen server has both and still checks.
    const struct {
        const char* name;
        BYTE server, client;
        bool checked;
    } worlds[] = {{"pure client", 0, 1, false}, {"server", 1, 0, true}, {"listen server", 1, 1, true},
                  {"offline", 0, 0, true}};
    for (const auto& w : worlds) {
        SCOPED_TRACE(w.name);
        // Set before the weapon is made, so it lives in this kind of world from the start.
        context_.isServer = w.server;
        context_.isClient = w.client;
        const auto weapon = Make(1);
        weapon->shotInterval = 0.5f;
        weapon->Activate(9.0f);
        weapon->Update(9.6f, 0.6f, at, at);
        // The first shot is in mode 1, which asks the owner for ammunition in every kind of world,
        // so the owner has to allow it here.
        owner_.permit = true;
        ASSERT_TRUE(weapon->Shoot(10.0f, at, ahead, 1022, 0, 1.0f, 0.0f, 1, 1));
        owner_.messages.clear();
        // With the owner refusing as well, an accepted shot at 10.05 can only mean that neither
        // the time nor the ammunition was looked at.
        owner_.permit = false;
        // Too soon even for the allowance, and no ammunition.
        EXPECT_EQ(weapon->Shoot(10.05f, at, ahead, 1022, 0, 1.0f, 0.0f, 8, 2), !w.checked);
        owner_.permit = true;
        EXPECT_EQ(owner_.Count(WeaponOwnerMessage::AmmoCheck), 0u) << "too soon: not asked";
        // In the checked worlds the refused pull did not move the last trigger, so this one comes
        // 0.2 s after 10.0. It is soon enough for mode 8 although the interval is 0.5, and now the
        // owner is asked exactly once.
        EXPECT_TRUE(weapon->Shoot(10.2f, at, ahead, 1022, 0, 1.0f, 0.0f, 8, 3)) << "within the allowance";
        EXPECT_EQ(owner_.Count(WeaponOwnerMessage::AmmoCheck), w.checked ? 1u : 0u);
    }
}

TEST_F(WeaponBase, AnAcceptedShotReseedsTheGeneratorWithItsSeed) {
    Load({weapon_test_Row(1)});
    const kvVector3 at{0, 0, 0}, ahead{0, 0, -1};
    const auto a = Make(1), b = Make(1);
    RNGMultiplyWithCarry reference;
    reference.Seed(777);
    // The first number after seeding. Both weapons must give this same number after their shot, so
    // Shoot has to seed the generator and must not draw from it afterwards.
    const std::uint32_t expected = reference.Next();
    a->GetGenerator()->Next();  // a different history before the shot
    for (weapon_test_Weapon* w : {a.get(), b.get()}) {
        w->Activate(0.0f);
        w->Update(1.0f, 1.0f, at, at);
        ASSERT_TRUE(w->Shoot(1.0f, at, ahead, 1022, 0, 1.0f, 0.0f, 8, 777));
    }
    EXPECT_EQ(a->GetGenerator()->Next(), expected);
    EXPECT_EQ(b->GetGenerator()->Next(), expected);
}

// ---- the owner: ammunition, reload, sound

TEST_F(WeaponBase, TheAmmunitionCheckAsksTheOwnerAndAShortClipReloads) {
    Load({weapon_test_Row(1, {{"AmmoUse", "1"}, {"StaminaUse", "0.5"}, {"PsiUse", "2"}})});
    const auto weapon = Make(1);
    owner_.permit = true;
    EXPECT_TRUE(weapon->CheckAmmo(1.0f));
    ASSERT_EQ(owner_.Count(WeaponOwnerMessage::AmmoCheck), 1u);
    const testsupport::OwnerMessage& check = owner_.messages.front();
    // Checked before the copy below: the message carries the whole check structure, and its bytes
    // are copied out of the owner's record rather than read in place.
    ASSERT_EQ(check.data.size(), 20u);
    WEAPONAMMOCHECK sent;
    std::memcpy(&sent, check.data.data(), sizeof sent);
    EXPECT_EQ(sent.ammoUse, 1);
    EXPECT_FLOAT_EQ(sent.staminaUse, 0.5f);
    EXPECT_FLOAT_EQ(sent.psiUse, 2.0f);
    // ShotTaken follows only when the owner has allowed the shot; the refused check below sends
    // none.
    EXPECT_EQ(owner_.Count(WeaponOwnerMessage::ShotTaken), 1u);
    EXPECT_FALSE(weapon->IsReloading());

    // Empty and refused: the reload is asked for at once.
    owner_.messages.clear();
    owner_.permit = false;
    owner_.ammoLeft = 0;
    // One call does both: it refuses the shot and, as no rounds are left, starts the reload with
    // the same time, 2.0, which the owner receives as the data of its request.
    EXPECT_FALSE(weapon->CheckAmmo(2.0f));
    EXPECT_EQ(owner_.Count(WeaponOwnerMessage::ShotTaken), 0u);
    ASSERT_EQ(owner_.Count(WeaponOwnerMessage::ReloadRequest), 1u);
    float asked = 0.0f;
    std::memcpy(&asked, owner_.messages.back().data.data(), sizeof asked);
    EXPECT_FLOAT_EQ(asked, 2.0f);
    EXPECT_TRUE(weapon->IsReloading());

    // A refused reload leaves the weapon idle (not on a pure client).
    const auto other = Make(1);
    // Reload returns the owner's answer, but on a pure client the weapon goes into its reload
    // despite a refusal. A false result therefore does not mean that the weapon is idle.
    owner_.acceptsReload = false;
    EXPECT_FALSE(other->Reload(3.0f));
    EXPECT_FALSE(other->IsReloading());
    context_.isClient = 1;
    EXPECT_FALSE(other->Reload(3.0f));
    EXPECT_TRUE(other->IsReloading()) << "a pure client shows the reload until the server answers";
}

TEST_F(WeaponBase, AFinishedReloadTellsTheOwnersActor) {
    Load({weapon_test_Row(1)});
    const kvVector3 at{0, 0, 0};
    for (BYTE server : {0, 1}) {
        SCOPED_TRACE(server ? "server world" : "offline world");
        context_.isServer = server;
        const auto weapon = Make(1);
        // The owner's actor is shared by both rounds of the loop, so the code from the offline
        // round has to go first.
        owner_.OwnActor()->codes.clear();
        ASSERT_TRUE(weapon->Reload(3.0f));
        // Started at 3.0 with the default length of 2 s: 1.99 s is too early, and the update at
        // 5.0 sends code 288. The weapon then stays in its finishing state for a while, still
        // counted as reloading.
        weapon->Update(4.99f, 0.1f, at, at);
        EXPECT_TRUE(owner_.OwnActor()->codes.empty());
        weapon->Update(5.0f, 0.01f, at, at);
        ASSERT_EQ(owner_.OwnActor()->codes.size(), 1u);
        EXPECT_EQ(owner_.OwnActor()->codes[0], 288u);
        // The finishing delay is 0.1 s in a server world and 0.75 s elsewhere, counted from 5.0.
        // An update 0.01 s before that end must still find the weapon reloading, which is more
        // than the 0.001 s tolerance could bridge.
        const float idle = server ? 5.1f : 5.75f;
        weapon->Update(idle - 0.01f, 0.01f, at, at);
        EXPECT_TRUE(weapon->IsReloading());
        weapon->Update(idle, 0.01f, at, at);
        EXPECT_FALSE(weapon->IsReloading());
    }
}

TEST_F(WeaponBase, AServerWorldAndAClientWorldInOneProcessEachKeepTheirOwnFinishingDelay) {
    Load({weapon_test_Row(1)});
    HOSTCONTEXT server{}, client{};
    server.isServer = 1;
    client.isClient = 1;
    // Each owner belongs to its own context, as does each weapon below, so the delay has to be
    // read from the weapon's context.
    testsupport::WeaponOwner onServer(&server), onClient(&client);
    // The client's weapon reloads first, so a delay fixed once would be the client's.
    weapon_test_Weapon clientWeapon(&client, &onClient, 32001), serverWeapon(&server, &onServer, 32001);
    const kvVector3 at{0, 0, 0};
    ASSERT_TRUE(clientWeapon.Reload(1.0f));
    clientWeapon.Update(3.0f, 0.1f, at, at);
    ASSERT_TRUE(serverWeapon.Reload(1.0f));
    serverWeapon.Update(3.0f, 0.1f, at, at);
    // Both reloads ended at 3.0, so this is 0.1 s into the finishing state for both: enough for
    // the server's weapon, far short of the client's 0.75 s.
    for (weapon_test_Weapon* w : {&clientWeapon, &serverWeapon}) w->Update(3.1f, 0.1f, at, at);
    EXPECT_FALSE(serverWeapon.IsReloading()) << "0.1 s in a server world";
    EXPECT_TRUE(clientWeapon.IsReloading());
    clientWeapon.Update(3.75f, 0.65f, at, at);
    EXPECT_FALSE(clientWeapon.IsReloading()) << "0.75 s elsewhere";
}

TEST_F(WeaponBase, TheDrawSoundPlaysOnlyForTheLocalPlayer) {
    Load({weapon_test_Row(1)});
    testsupport::RecordingSound sounds(context_);
    testsupport::WeaponOwner stranger(&context_, 12);
    const auto local = Make(1);
    const auto other = Make(1, &stranger);
    // Local is decided by the controlled actor of the context: only the weapon whose owner has
    // that actor plays the draw sound.
    context_.controlledActor = owner_.Actor();

    other->Activate(1.0f);
    other->Deactivate(2.0f);
    EXPECT_TRUE(sounds.Sounds().empty()) << "another player's weapon is silent";

    local->Activate(1.0f);
    ASSERT_EQ(sounds.Sounds().size(), 1u);
    EXPECT_EQ(sounds.Sounds()[0].id, 4);
    EXPECT_EQ(sounds.Sounds()[0].group, 5);
    EXPECT_EQ(sounds.Sounds()[0].positional, 0) << "at the listener";
    EXPECT_FLOAT_EQ(sounds.Sounds()[0].range, 200.0f);
    EXPECT_EQ(sounds.SoundsInWorld(), 1) << "the world took it";
    local->Deactivate(2.0f);
    EXPECT_EQ(sounds.Ids(), (std::vector<std::uint16_t>{4, 4})) << "holstering sounds too";

    context_.effectsOn = 0;
    local->Deactivate(3.0f);
    EXPECT_EQ(sounds.Sounds().size(), 2u) << "no sound without effects";
}

// ---- weapon messages

TEST_F(WeaponBase, WeaponMessagesAreHandledOnlyAtTheirSizes) {
    Load({weapon_test_Row(3)});
    const auto weapon = Make(3);
    BYTE buffer[8];
    // Fills the buffer with 0xAB before each query, so an answer can be told from bytes left
    // alone. Size 2 gives the id, size 4 gives 0xFFFF in the low half, and size 1 writes nothing.
    // All three return 0, so the return value does not tell whether an answer was written.
    const auto id = [&](std::int32_t size) {
        std::memset(buffer, 0xAB, sizeof buffer);
        const std::int32_t handled = weapon->HandleMessage(WeaponMessage::WeaponIdQuery, size, buffer);
        std::uint16_t answer = 0;
        std::memcpy(&answer, buffer, 2);
        return std::pair{handled, answer};
    };
    EXPECT_EQ(id(2), (std::pair<std::int32_t, std::uint16_t>{0, 3})) << "the weapon id, answered false";
    EXPECT_EQ(id(4), (std::pair<std::int32_t, std::uint16_t>{0, 0xFFFF}));
    EXPECT_EQ(id(1), (std::pair<std::int32_t, std::uint16_t>{0, 0xABAB})) << "too small: untouched";

    const float level = 0.5f;
    EXPECT_EQ(weapon->HandleMessage(WeaponMessage::ShotSoundLevel, 4, const_cast<float*>(&level)), 1);
    EXPECT_FLOAT_EQ(weapon->GetShotSoundLevel(), 0.5f);
    const double wide = 0.25;
    // The size is the only type check a message has: eight bytes are refused instead of being read
    // as a float.
    EXPECT_EQ(weapon->HandleMessage(WeaponMessage::ShotSoundLevel, 8, const_cast<double*>(&wide)), 0);
    EXPECT_FLOAT_EQ(weapon->GetShotSoundLevel(), 0.5f) << "another size changes nothing";

    // Starts at 7, so the 0 read back must have been written by the weapon.
    BYTE reloading = 7;
    EXPECT_EQ(weapon->HandleMessage(WeaponMessage::Reloading, 1, &reloading), 1);
    EXPECT_EQ(reloading, 0);
    EXPECT_EQ(weapon->HandleMessage(WeaponMessage::ReloadDone, 0, nullptr), 1);
    EXPECT_EQ(weapon->HandleMessage(WeaponMessage::ReloadDone, 4, buffer), 0);
    BYTE hide = 0;
    // The byte is the wish to show: 0 hides the models. The message of size 2 after it is refused
    // and leaves them hidden.
    EXPECT_EQ(weapon->HandleMessage(WeaponMessage::ShowModels, 1, &hide), 1);
    EXPECT_TRUE(weapon->ModelsHidden());
    EXPECT_EQ(weapon->HandleMessage(WeaponMessage::ShowModels, 2, buffer), 0);
    EXPECT_TRUE(weapon->ModelsHidden());

    const float at = 6.0f;
    EXPECT_EQ(weapon->HandleMessage(WeaponMessage::Message1009, 2, buffer), 0);
    EXPECT_FALSE(weapon->IsReloading());
    EXPECT_EQ(weapon->HandleMessage(WeaponMessage::Message1009, 4, const_cast<float*>(&at)), 1);
    EXPECT_TRUE(weapon->IsReloading()) << "a reload started elsewhere";
    // RebuildModels and DropModels return 0 like an unknown message, yet both do their work; the
    // state has to be read back to see it.
    EXPECT_EQ(weapon->HandleMessage(WeaponMessage::RebuildModels, 0, nullptr), 0);
    EXPECT_FALSE(weapon->IsReloading()) << "the rebuild resets the reload";
    EXPECT_TRUE(weapon->ModelsCreated());
    EXPECT_EQ(weapon->HandleMessage(WeaponMessage::DropModels, 0, nullptr), 0);
    EXPECT_FALSE(weapon->ModelsCreated());
    EXPECT_EQ(weapon->HandleMessage(9999, 0, nullptr), 0);
}

TEST_F(WeaponBase, AnActivatedWeaponWritesItsStatusToTheLogItWasGiven) {
    Load({weapon_test_Row(2, {{"Name", "Pistol"}, {"Level", "3"}, {"Type", "1"}, {"ShotCount", "1"},
                              {"AmmoUse", "1"}})});
    auto log = std::make_shared<OBJECTLOG>();
    // Needs the Load above it, which sets the base folder the log file is written under.
    ASSERT_TRUE(log->Open("weapon"));
    const auto weapon = Make(2);
    weapon->SetLog(log);
    weapon->Activate(1.0f);
    weapon->SetLog(nullptr);
    weapon->Deactivate(2.0f);
    weapon->Activate(3.0f);
    // Read while the log object is still open, so the lines have to be in the file by now.
    const std::string text = testfiles::ReadFile(logs_ / "logs" / "weapon_00.log");
    EXPECT_NE(text.find("SINGLEOBJECTWEAPON: Weapon was activated!"), std::string::npos) << text;
    EXPECT_NE(text.find("Status of Pistol (WeaponID 2, WeaponLevel 3, Type 1)"), std::string::npos) << text;
    EXPECT_NE(text.find("Usage of Ammo 1, Stamina 0.000, PSI 0.000"), std::string::npos);
    EXPECT_NE(text.find("ShotValues: Count 1, Time 0.000, Duration 0.000"), std::string::npos);
    // The first and the last place of the text being the same means that it occurs once; the check
    // above for the whole line rules out that it is missing altogether.
    EXPECT_EQ(text.find("activated!"), text.rfind("activated!")) << "nothing once the log is taken away";
}

// ---- firing

// Drawn at 9.0 and ready, with the last trigger at 10.0.
void weapon_test_Ready(weapon_test_Weapon& weapon, float interval) {
    const kvVector3 at{0, 0, 0}, ahead{0, 0, -1};
    // Replaces the row's interval; the tests below judge later pulls against this value and the
    // trigger at 10.0.
    weapon.shotInterval = interval;
    weapon.Activate(9.0f);
    weapon.Update(9.6f, 0.6f, at, at);
    // A failed assertion here leaves only this helper and not the test, so callers wrap the call
    // in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(weapon.IsReady());
    ASSERT_TRUE(weapon.Shoot(10.0f, at, ahead, 1022, 0, 1.0f, 0.0f, 8, 1));
}

TEST_F(WeaponBase, TheTriggerIntervalIsJudgedWithTheTimingTolerance) {
    // More than t since s is |now - s| > t - 0.001 for every weapon timing, so a pull a
    // whole interval on (10.5) is a shot, as is the draw's end at 0.5 s.
    Load({weapon_test_Row(1, {{"AmmoUse", "1"}})});
    const kvVector3 at{0, 0, 0}, ahead{0, 0, -1};
    // With an interval of 0.5 the limit is 0.499: 10.4985 falls short and 10.4995 passes. For mode
    // 16 the limit lies between 0.0885 and 0.0895, which fits 0.09 less the same 0.001.
    const struct {
        BYTE mode;
        float time;
        bool accepted;
    } cases[] = {{1, 10.4985f, false}, {1, 10.4995f, true},  {1, 10.5f, true},    {1, 10.5005f, true},
                 {16, 10.0885f, false}, {16, 10.0895f, true}, {16, 10.0905f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " at " + std::to_string(c.time));
        const auto weapon = Make(1);
        ASSERT_NO_FATAL_FAILURE(weapon_test_Ready(*weapon, 0.5f));
        EXPECT_EQ(weapon->Shoot(c.time, at, ahead, 1022, 0, 1.0f, 0.0f, c.mode, 2), c.accepted);
        // Only an accepted pull moves the last trigger. If a refused one did too, a held trigger
        // would keep pushing the next shot away.
        EXPECT_FLOAT_EQ(weapon->GetLastTriggerTime(), c.accepted ? c.time : 10.0f);
    }
}

TEST_F(WeaponBase, AReloadingWeaponRefusesTheTriggerUntilItIsIdle) {
    Load({weapon_test_Row(1, {{"AmmoUse", "1"}})});
    const kvVector3 at{0, 0, 0}, ahead{0, 0, -1};
    const auto weapon = Make(1);
    ASSERT_NO_FATAL_FAILURE(weapon_test_Ready(*weapon, 0.5f));
    ASSERT_TRUE(weapon->Reload(11.0f));
    // The last shot was 1.5 s ago, three intervals, so it is the reload that refuses.
    EXPECT_FALSE(weapon->CanFireNow(11.5f));
    EXPECT_FALSE(weapon->Shoot(11.5f, at, ahead, 1022, 0, 1.0f, 0.0f, 1, 2));
    EXPECT_FALSE(weapon->Shoot(11.5f, at, ahead, 1022, 0, 1.0f, 0.0f, 16, 2));
    // 2.01 s after the start the reload itself is over and the finishing state begins; with no
    // server flag set it lasts 0.75 s, so the update at 13.77 ends it.
    weapon->Update(13.01f, 0.1f, at, at);
    EXPECT_TRUE(weapon->ReloadFinishing());
    EXPECT_FALSE(weapon->Shoot(13.1f, at, ahead, 1022, 0, 1.0f, 0.0f, 1, 2)) << "still finishing";
    weapon->Update(13.77f, 0.1f, at, at);
    EXPECT_FALSE(weapon->IsReloading());
    EXPECT_TRUE(weapon->CanFireNow(13.8f));
    EXPECT_TRUE(weapon->Shoot(13.8f, at, ahead, 1022, 0, 1.0f, 0.0f, 1, 2));
}

TEST_F(WeaponBase, TheLastRoundMarksAnAutomaticReloadThatRunsAnIntervalAfterTheShot) {
    Load({weapon_test_Row(1, {{"AmmoUse", "1"}})});
    const kvVector3 at{0, 0, 0}, ahead{0, 0, -1};
    const auto weapon = Make(1);
    ASSERT_NO_FATAL_FAILURE(weapon_test_Ready(*weapon, 0.5f));
    // The owner allows the shot but reports no rounds left afterwards. That pairing marks the
    // automatic reload; a refusal with no rounds would start the reload at once.
    owner_.ammoLeft = 0;  // the owner paid the last round
    owner_.permit = true;
    owner_.messages.clear();
    ASSERT_TRUE(weapon->Shoot(11.0f, at, ahead, 1022, 0, 1.0f, 0.0f, 1, 2));
    EXPECT_TRUE(weapon->AutoReloadPending());
    EXPECT_EQ(owner_.Count(WeaponOwnerMessage::ReloadRequest), 0u) << "not while the shot is taken";
    // 0.4 s after the shot at 11.0 is short of the interval of 0.5; the update at 11.5 reaches it
    // and makes the request.
    weapon->Update(11.4f, 0.4f, at, at);
    EXPECT_FALSE(weapon->IsReloading());
    weapon->Update(11.5f, 0.1f, at, at);
    EXPECT_TRUE(weapon->IsReloading()) << "an interval after the last shot";
    EXPECT_FALSE(weapon->AutoReloadPending());
    ASSERT_EQ(owner_.Count(WeaponOwnerMessage::ReloadRequest), 1u);

    // Refused by the owner: the automatic reload is dropped, not asked for every frame.
    const auto refused = Make(1);
    ASSERT_NO_FATAL_FAILURE(weapon_test_Ready(*refused, 0.5f));
    ASSERT_TRUE(refused->Shoot(11.0f, at, ahead, 1022, 0, 1.0f, 0.0f, 1, 2));
    // Switched off only after the shot, and the messages are cleared with it, so the single
    // request counted below is the one made by the updates.
    owner_.acceptsReload = false;
    owner_.messages.clear();
    // The first update, at 11.5, asks and is refused. The later ones must not ask again, so the
    // pending mark has to be cleared whatever the owner answers.
    for (float t = 11.5f; t < 13.0f; t += 0.1f) refused->Update(t, 0.1f, at, at);
    EXPECT_EQ(owner_.Count(WeaponOwnerMessage::ReloadRequest), 1u);
    EXPECT_FALSE(refused->IsReloading());
}

TEST_F(WeaponBase, TheReloadSoundPlaysAtTheListenerInFirstPersonAndAtTheOwnerElsewhere) {
    Load({weapon_test_Row(1, {{"ReloadSoundId", "2"}, {"FpsModelId", "1"}})});
    testsupport::RecordingSound sounds(context_);
    const kvVector3 at{0, 0, 0};
    const auto third = Make(1);
    ASSERT_TRUE(third->Reload(1.0f));
    const auto first = Make(1);
    first->EnterFirstPerson();
    // Guards the case: the row names a first-person model, and without it this weapon would not
    // stand for the first-person view.
    ASSERT_NE(first->GetFirstPersonModel(), nullptr);
    ASSERT_TRUE(first->Reload(1.0f));
    ASSERT_EQ(sounds.Sounds().size(), 2u);
    for (const testsupport::RecordedSound& sound : sounds.Sounds()) {
        EXPECT_EQ(sound.id, 2);
        EXPECT_EQ(sound.group, 5);
        EXPECT_FLOAT_EQ(sound.range, 200.0f);
    }
    EXPECT_EQ(sounds.Sounds()[0].positional, 1) << "third person: at the owner";
    EXPECT_EQ(sounds.Sounds()[1].positional, 0) << "first person: at the listener";
    EXPECT_EQ(sounds.SoundsInWorld(), 2);
    EXPECT_FALSE(first->Reload(1.5f)) << "already reloading";

    // Refused: silent. A reload started elsewhere: heard from farther, once.
    sounds.Clear();
    const auto other = Make(1);
    owner_.acceptsReload = false;
    EXPECT_FALSE(other->Reload(1.0f));
    EXPECT_TRUE(sounds.Sounds().empty());
    float when = 2.0f;
    EXPECT_EQ(other->HandleMessage(WeaponMessage::Message1009, 4, &when), 1);
    // The repeated message is still answered with 1, but the weapon is already reloading, so no
    // second sound is played. The owner refuses reloads here, and the message takes effect all the
    // same: it does not depend on the owner's consent.
    EXPECT_EQ(other->HandleMessage(WeaponMessage::Message1009, 4, &when), 1);
    ASSERT_EQ(sounds.Sounds().size(), 1u);
    EXPECT_FLOAT_EQ(sounds.Sounds()[0].range, 400.0f);
    EXPECT_TRUE(other->IsReloading());
    other->Update(4.01f, 0.1f, at, at);
    EXPECT_TRUE(other->ReloadFinishing()) << "2 s after the start it was told";
}

// The percent roll of a generator seeded with the seed: |n mod 100| + 1, signed.
std::int32_t weapon_test_Roll(std::uint32_t seed) {
    RNGMultiplyWithCarry reference;
    reference.Seed(seed);
    const auto n = static_cast<std::int32_t>(reference.Next());
    // The remainder is signed, from -99 to 99, so the result runs from 1 to 100; -250 gives -50
    // and then 51. Taking the remainder before the absolute value also keeps the lowest 32-bit
    // number from overflowing.
    return std::abs(n % 100) + 1;
}

TEST_F(WeaponBase, AHitChanceIsRolledOnTheSeededGeneratorWithinItsBounds) {
    // Row 1 has no bounds and falls back to 15 and 95. Row 2 gives 30 and 60.7, and the upper one
    // is cut to 60.
    Load({weapon_test_Row(1), weapon_test_Row(2, {{"MinimalHitChance", "30"}, {"MaximalHitChance", "60.7"}})});
    const auto defaults = Make(1), bounded = Make(2), twin = Make(2);
    const struct {
        weapon_test_Weapon* weapon;
        std::int32_t chance;
        // The bounds act on ordinary chances: 3 becomes 15 and 100 becomes 95. Two inputs pass
        // them by: -1 never hits, and 120, being above 100, always does. A chance of 0 is ordinary
        // and is raised to the lower bound.
        std::int32_t effective;  // the chance the roll is held against; -1 never, 101 always
    } cases[] = {
        {defaults.get(), 120, 101}, {defaults.get(), -1, -1},  {defaults.get(), 50, 50}, {defaults.get(), 100, 95},
        {defaults.get(), 3, 15},    {bounded.get(), 80, 60},   {bounded.get(), 10, 30},  {bounded.get(), 45, 45},
        {bounded.get(), 0, 30},
    };
    std::set<bool> outcomes;
    for (const auto& c : cases) {
        for (std::uint32_t seed = 1; seed <= 64; ++seed) {
            SCOPED_TRACE(std::to_string(c.chance) + " seed " + std::to_string(seed));
            // Seeded before each roll, so the result depends on the seed alone and can be compared
            // with the helper's roll.
            c.weapon->GetGenerator()->Seed(seed);
            const bool hit = c.weapon->RollHitChance(c.chance);
            // The chance must be strictly greater than the roll: 15 hits on rolls 1 to 14, 101
            // beats even a roll of 100, and -1 beats none.
            EXPECT_EQ(hit, c.effective > weapon_test_Roll(seed));
            outcomes.insert(hit);
        }
    }
    // Guards the loop itself: if every seed gave the same outcome, the comparison above would
    // prove little.
    EXPECT_EQ(outcomes.size(), 2u) << "the seeds give hits and misses";
    // The same seed gives the same roll on two weapons, whatever each drew before.
    bounded->GetGenerator()->Next();
    for (weapon_test_Weapon* w : {bounded.get(), twin.get()}) w->GetGenerator()->Seed(4242);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(bounded->RollHitChance(45), twin->RollHitChance(45));
}

TEST_F(WeaponBase, TheLoadedAmmunitionGivesTheDamageIdAndTheShotKind) {
    // Nine ids for slots 0 to 8. 65540 is 65536 + 4, so its low 16 bits name row 4. Slot 8 holds a
    // valid id, but the weapon has only the slots 0 to 7 and treats it as empty.
    Load({weapon_test_Row(1, {{"AmmoIds", "\"3,0,99,65540,3,3,3,3,3\""}})}, {},
         {{"Ammo.csv",
           {{{"EntryId", "3"}, {"DamageId", "12"}, {"ShotType", "2"}, {"ShotId", "40"}},
            {{"EntryId", "4"}, {"DamageId", "13"}, {"ShotType", "5"}, {"ShotId", "41"}}}}});
    const struct {
        const char* name;
        BYTE slot;
        std::uint16_t damage;
        std::int32_t type;
        std::uint16_t shot;  // after slot 0 set 12, 2 and 40
    } cases[] = {
        {"slot 255: no ammunition, nothing changes", 255, 12, 2, 40},
        {"id 0: cleared, the shot id stays", 1, 0, 0, 40},
        {"no Ammo row: cleared, the shot id stays", 2, 0, 0, 40},
        {"the low 16 bits of the id", 3, 13, 5, 41},
        {"slot 8 is past the slots", 8, 0, 0, 40},
        {"past the list", 200, 0, 0, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto weapon = Make(1);
        // Slot 0 fills in all three values first, so a slot that clears them can be told from one
        // that changes nothing.
        weapon->ProcessAmmoType(0);
        ASSERT_EQ(weapon->GetDamageId(), 12);
        ASSERT_EQ(weapon->GetShotType(), 2);
        ASSERT_EQ(weapon->GetShotId(), 40);
        // Only slot 255 keeps the damage id and the shot kind. Other slots without usable
        // ammunition set both to 0 but leave the shot id at 40, so that id means nothing unless
        // the damage id or shot kind is set.
        weapon->ProcessAmmoType(c.slot);
        EXPECT_EQ(weapon->GetDamageId(), c.damage);
        EXPECT_EQ(weapon->GetShotType(), c.type);
        EXPECT_EQ(weapon->GetShotId(), c.shot);
    }
    const auto missing = Make(50);
    missing->ProcessAmmoType(0);
    EXPECT_EQ(missing->GetDamageId(), 0) << "no Weapons row";

    auto log = std::make_shared<OBJECTLOG>();
    ASSERT_TRUE(log->Open("ammo"));
    const auto logged = Make(1);
    logged->SetLog(log);
    logged->ProcessAmmoType(3);
    // A lookup that ends without a row writes no line, which is why the text is checked below for
    // the absence of a zero damage id.
    logged->ProcessAmmoType(2);  // no row: ends before the line
    logged->SetLog(nullptr);
    const std::string text = testfiles::ReadFile(logs_ / "logs" / "ammo_00.log");
    EXPECT_NE(text.find("SINGLEOBJECTWEAPON::ProcessAmmoType(...) - DamageID 13, ShotType 5"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("DamageID 0"), std::string::npos) << text;
}

TEST_F(WeaponBase, AShotIsPreparedWithItsSpreadItsSoundAndTheHoldOffset) {
    const std::vector<DefinitionRow> rows{
        weapon_test_Row(1, {{"HoldType", "1"}, {"SoundId", "9"}}),
        weapon_test_Row(2, {{"Accuracy", "8"}, {"OnTargetAccuracy", "0.5"}, {"UseDynamicLights", "1"}}),
        weapon_test_Row(3, {{"Type", "11"}, {"SoundId", "9"}})};
    // The expected movement is the square root of twice the spread: 10 gives 4.47, 18 gives 6 and
    // 8 gives 4. A spread of 1 or less moves nothing. The row's accuracy comes first, then setting
    // 324, or 323 when aiming, and the fallback only if that leaves 0.
    const struct {
        const char* name;
        std::map<int, float> settings;
        int row;
        bool aiming;
        float fallback;
        float moved;  // the angles move this far (degrees)
    } cases[] = {
        {"accuracy 0, 324 missing: spread 10", {}, 1, false, 0, std::sqrt(20.0f)},
        {"aiming, 323 missing: spread 1 moves nothing", {}, 1, true, 0, 0},
        {"324 at 0: the fallback spread", {{324, 0}}, 1, false, 18, 6},
        {"324 at 0, no fallback", {{324, 0}}, 1, false, 0, 0},
        {"the row's accuracy", {}, 2, false, 0, 4},
        {"the row's on-target accuracy at or below 1", {}, 2, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load(rows, c.settings);
        const auto weapon = Make(c.row);
        weapon->fallbackSpread = c.fallback;
        // Repeated because the generator moves on with each shot; the length of the movement must
        // stay the same on every draw.
        for (int draw = 0; draw < 8; ++draw) {
            // PrepareShot changes these angles in place, so they start away from 0 and the
            // movement is taken as a difference. The changed angles, not these, turn the muzzle
            // offset below.
            kvVector3 angles{10, 20, 0};
            kvTransform shot;
            ASSERT_TRUE(weapon->PrepareShot(&shot, {1, 2, 3}, &angles, c.aiming));
            EXPECT_NEAR(std::hypot(angles.X - 10, angles.Y - 20), c.moved, 1e-4f);
            // The translation is the origin plus the hold offset turned with the shot.
            kvTransform turned;
            kvTransform_SetIdentity(&turned);
            // X before Y, in degrees turned to radians. The two rotations do not commute, so the
            // other order would give another muzzle position for row 1, the one with a hold
            // offset.
            kvTransform_RotateX(&turned, angles.X * 3.1415927f / 180.0f);
            kvTransform_RotateY(&turned, angles.Y * 3.1415927f / 180.0f);
            kvVector3 offset;
            kvTransform_Rotate(&turned, &weapon->GetHoldOffset(), &offset);
            EXPECT_NEAR(shot.Translation.X, 1 + offset.X, 1e-4f);
            EXPECT_NEAR(shot.Translation.Y, 2 + offset.Y, 1e-4f);
            EXPECT_NEAR(shot.Translation.Z, 3 + offset.Z, 1e-4f);
        }
        EXPECT_TRUE(weapon->ShellPending());
        EXPECT_TRUE(weapon->MuzzlePending());
        // Row 2 is the only one with dynamic lights; it gets a light of radius 150, the others
        // none.
        EXPECT_EQ(weapon->LightPending(), c.row == 2);
        EXPECT_FLOAT_EQ(weapon->GetShotLightRadius(), c.row == 2 ? 150.0f : 0.0f);
    }
    // Hold type 1 puts the muzzle 8 to the side and 10 ahead of an unturned shot.
    Load(rows, {{324, 1}});
    const auto straight = Make(1);
    kvVector3 level{0, 0, 0};
    kvTransform shot;
    straight->PrepareShot(&shot, {0, 0, 0}, &level, false);
    EXPECT_FLOAT_EQ(shot.Translation.X, 8.0f);
    EXPECT_FLOAT_EQ(shot.Translation.Z, -10.0f);
    // The owner has gathered messages from all the cases above, so the count is only a lower bound
    // and the newest message is the one read.
    ASSERT_GE(owner_.Count(WeaponOwnerMessage::ShotMade), 1u);
    const testsupport::OwnerMessage& made = owner_.messages.back();
    ASSERT_EQ(made.data.size(), 8u);
    // Both variables start at values other than those expected, so the checks pass only if the
    // message's bytes were copied over them.
    float zero = 1;
    std::int32_t none = 0;
    std::memcpy(&zero, made.data.data(), 4);
    std::memcpy(&none, made.data.data() + 4, 4);
    EXPECT_EQ(zero, 0.0f);
    EXPECT_EQ(none, -1);
}

TEST_F(WeaponBase, TheShotSoundIsTheRowsOrTheQuietOneAndNoneForTypeEleven) {
    Load({weapon_test_Row(1, {{"SoundId", "9"}}), weapon_test_Row(3, {{"Type", "11"}, {"SoundId", "9"}})});
    testsupport::RecordingSound sounds(context_);
    testsupport::WeaponOwner stranger(&context_, 12);
    context_.controlledActor = owner_.Actor();
    const auto local = Make(1), other = Make(1, &stranger), beam = Make(3);
    kvVector3 angles{0, 0, 0};
    kvTransform shot;
    local->PrepareShot(&shot, {0, 0, 0}, &angles, false);
    other->PrepareShot(&shot, {0, 0, 0}, &angles, false);
    beam->PrepareShot(&shot, {0, 0, 0}, &angles, false);
    // At a level of 0.97 the shot plays the quiet sound 100 instead of the row's 9; at 0.98 it
    // plays 9 again, so the limit lies between the two.
    float quiet = 0.97f;
    local->HandleMessage(WeaponMessage::ShotSoundLevel, 4, &quiet);
    local->PrepareShot(&shot, {0, 0, 0}, &angles, false);
    quiet = 0.98f;
    local->HandleMessage(WeaponMessage::ShotSoundLevel, 4, &quiet);
    local->PrepareShot(&shot, {0, 0, 0}, &angles, false);
    // Five shots but four sounds: the type 11 weapon has a sound id in its row and still adds
    // nothing, so the 100 follows directly after the two 9s.
    EXPECT_EQ(sounds.Ids(), (std::vector<std::uint16_t>{9, 9, 100, 9}));
    ASSERT_EQ(sounds.Sounds().size(), 4u);
    EXPECT_EQ(sounds.Sounds()[0].positional, 0) << "the local player hears it at the listener";
    EXPECT_EQ(sounds.Sounds()[1].positional, 1) << "another's at the muzzle";
    EXPECT_FLOAT_EQ(sounds.Sounds()[1].range, 600.0f);
    EXPECT_EQ(sounds.Sounds()[1].group, 5);
    context_.effectsOn = 0;
    local->PrepareShot(&shot, {0, 0, 0}, &angles, false);
    EXPECT_EQ(sounds.Sounds().size(), 4u) << "no sound without effects";
}

TEST_F(WeaponBase, ATimeThatIsNotANumberStartsNoReloadAndNoShot) {
    Load({weapon_test_Row(1, {{"AmmoUse", "1"}})});
    const kvVector3 at{0, 0, 0}, ahead{0, 0, -1};
    context_.isClient = 1;  // a pure client takes mode 8 unchecked
    // A fresh weapon for each value. Infinities are refused like NaN, so the check has to be for a
    // finite time and not merely for NaN.
    for (const float bad : {std::nanf(""), INFINITY, -INFINITY}) {
        SCOPED_TRACE(bad);
        const auto weapon = Make(1);
        ASSERT_NO_FATAL_FAILURE(weapon_test_Ready(*weapon, 0.5f));
        float time = bad;
        EXPECT_EQ(weapon->HandleMessage(WeaponMessage::ReloadRequest, 4, &time), 0);
        EXPECT_EQ(weapon->HandleMessage(WeaponMessage::Message1009, 4, &time), 0);
        EXPECT_FALSE(weapon->IsReloading());
        // This world skips the interval and ammunition checks for mode 8, so the refusal must come
        // from the time itself.
        EXPECT_FALSE(weapon->Shoot(bad, at, ahead, 1022, 0, 1.0f, 0.0f, 8, 3));
        // Had NaN been stored here, the time since the last trigger would be NaN as well and every
        // later comparison with the interval false, so the weapon could not fire in mode 1 again.
        EXPECT_FLOAT_EQ(weapon->GetLastTriggerTime(), 10.0f);
        EXPECT_TRUE(weapon->Shoot(11.0f, at, ahead, 1022, 0, 1.0f, 0.0f, 1, 3)) << "the trigger still works";
    }
}

}  // namespace
