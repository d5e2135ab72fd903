// The weapon base: the statistics a Weapons row and the gameplay settings give, the draw
// and holster transition under a test's clock, the trigger's refusals, the draw sound,
// the messages to the owner and the weapon messages at their sizes.
#include "worldactor/weapon/weapon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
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
    weapon_test_Weapon(HOSTCONTEXT* context, PLAYER* owner, std::uint16_t typeId)
        : SINGLEOBJECTWEAPON(typeId, context, owner) {
        SetView(true);
    }
    using SINGLEOBJECTWEAPON::shotInterval;
};

class WeaponBase : public ::testing::Test {
protected:
    void TearDown() override { Def::DestroyDatabase(); }

    // The Weapons rows and gameplay settings (index, value) given, every other table empty.
    void Load(const std::vector<DefinitionRow>& weapons, const std::map<int, float>& settings = {}) {
        Def::DestroyDatabase();
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(logs_.path().string()));
        testfiles::WriteHeaderOnlyDefinitions(logs_ / "definitions");
        testfiles::WriteFile(logs_ / "definitions" / "Weapons.csv", testfiles::DefinitionRows("Weapons.csv", weapons));
        std::string text = "EntryId,Enabled,Name,Value\n";
        for (const auto& [index, value] : settings)
            text += std::to_string(index) + ",1,\"s\"," + std::to_string(value) + "\n";
        testfiles::WriteFile(logs_ / "definitions" / "GameplaySettings.csv", text);
        Def::CreateDatabase();
    }

    std::unique_ptr<weapon_test_Weapon> Make(int weaponId, PLAYER* owner = nullptr) {
        return std::make_unique<weapon_test_Weapon>(&context_, owner ? owner : &owner_,
                                                    static_cast<std::uint16_t>(32000 + weaponId));
    }

    testfiles::LogFolder logs_;
    HOSTCONTEXT context_{};
    testsupport::WeaponOwner owner_{&context_};
};

DefinitionRow weapon_test_Row(int id, std::map<std::string, std::string> cells = {}) {
    cells["EntryId"] = std::to_string(id);
    return cells;
}

// ---- statistics

TEST_F(WeaponBase, EachWeaponTypeScalesItsDamageByItsOwnSetting) {
    // Settings 60-73 hold 2.0 + their distance from 60 / 10, so each reads back apart.
    std::map<int, float> settings;
    for (int index = 60; index <= 73; ++index) settings[index] = 2.0f + static_cast<float>(index - 60) / 10.0f;
    std::vector<DefinitionRow> rows;
    for (int type = 0; type <= 16; ++type)
        rows.push_back(weapon_test_Row(type + 1, {{"Type", std::to_string(type)}, {"DamageModifier", "1"}}));
    Load(rows, settings);
    for (int type = 0; type <= 16; ++type) {
        SCOPED_TRACE(type);
        const int setting = type <= 11 ? 60 + type : type == 14 ? 73 : type == 15 ? 72 : 0;
        const float expected = setting ? settings[setting] : 1.0f;
        EXPECT_NEAR(Make(type + 1)->GetStats().damageModifier, expected, 1e-5f);
    }
}

TEST_F(WeaponBase, RangesScaleByTheirTypesGroupSetting) {
    const std::map<int, float> settings{{100, 2}, {101, 3}, {102, 4}, {103, 5}, {104, 6}};
    const float expected[] = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5, 6, 1, 1, 5, 5};
    std::vector<DefinitionRow> rows;
    for (int type = 0; type < 16; ++type)
        rows.push_back(weapon_test_Row(type + 1, {{"Type", std::to_string(type)}, {"Range", "10"}}));
    Load(rows, settings);
    for (int type = 0; type < 16; ++type)
        EXPECT_FLOAT_EQ(Make(type + 1)->GetStats().range, 10.0f * expected[type]) << type;
}

TEST_F(WeaponBase, MultiShotDamageTheFloorAndTheTargetingFactors) {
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
        std::map<int, float> settings{{76, 2}, {77, 3}, {78, 4}, {79, 5}};
        if (c.setting105) settings[105] = *c.setting105;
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
    EXPECT_EQ(s.builtInDamageId, 17);
    EXPECT_EQ(s.itemId, 501u);
    EXPECT_EQ(s.weaponId, 1u);
    EXPECT_EQ(weapon->GetWeaponRowId(), 1);
    EXPECT_EQ(s.level, 7);
    EXPECT_STREQ(s.name, "Needler");
    EXPECT_EQ(s.baseClassId, 32003);
    EXPECT_EQ(s.clipSize, 12u);
    EXPECT_FLOAT_EQ(s.speedModifier, 0.8f);
    EXPECT_FLOAT_EQ(weapon->GetFirstPersonOffset().X, 1.0f) << "FpsPos x 0.2";
    EXPECT_FLOAT_EQ(weapon->GetFirstPersonOffset().Z, -4.0f);
    EXPECT_FLOAT_EQ(weapon->GetThirdPersonPosition().Y, 2.0f);
    EXPECT_FLOAT_EQ(s.fxColor[1], 20.0f);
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
        EXPECT_FLOAT_EQ(weapon->GetThirdPersonAngles().X, c.hold == 3 ? 90.0f : 0.0f);
        // Made in third person with a delayed attachment.
        EXPECT_TRUE(weapon->IsThirdPerson());
        EXPECT_TRUE(weapon->AttachDelayRunning());
        EXPECT_FLOAT_EQ(weapon->GetAttachDelay(), c.delay);
    }
}

TEST_F(WeaponBase, TheTintTableEndsAtColourElevenAndLaterIdsHaveNone) {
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
    weapon->Activate(10.0f);
    EXPECT_TRUE(weapon->IsActive());
    EXPECT_FALSE(weapon->IsDrawn());
    EXPECT_TRUE(weapon->InTransition());
    EXPECT_FLOAT_EQ(weapon->GetLastTriggerTime(), 10.0f) << "a full interval after the draw";
    weapon->Update(10.3f, 0.3f, at, at);
    EXPECT_FALSE(weapon->IsReady());
    EXPECT_FALSE(weapon->Shoot(10.3f, at, ahead, 1022, 0, 1.0f, 0.0f, 8, 5)) << "not yet drawn";
    weapon->Update(10.49f, 0.19f, at, at);
    EXPECT_FALSE(weapon->IsReady());
    weapon->Update(10.5f, 0.01f, at, at);
    EXPECT_TRUE(weapon->IsReady()) << "more than 0.499 s after the draw";
    EXPECT_TRUE(weapon->Shoot(10.5f, at, ahead, 1022, 0, 1.0f, 0.0f, 8, 5));
    EXPECT_TRUE(weapon->ShotPending());

    // Holstering: put away half a second on, and not drawn again.
    weapon->Deactivate(12.0f);
    EXPECT_FALSE(weapon->IsActive());
    weapon->Update(12.4f, 0.4f, at, at);
    EXPECT_FALSE(weapon->IsPutAway());
    weapon->Update(12.6f, 0.2f, at, at);
    EXPECT_TRUE(weapon->IsPutAway());
    EXPECT_FALSE(weapon->IsDrawn());
    EXPECT_FALSE(weapon->InTransition());
    EXPECT_FALSE(weapon->Shoot(13.0f, at, ahead, 1022, 0, 1.0f, 0.0f, 8, 5)) << "put away";
    weapon->Activate(14.0f);
    EXPECT_FALSE(weapon->IsActive()) << "a weapon put away ignores Activate";
    EXPECT_FLOAT_EQ(weapon->GetTransitionStart(), 12.0f);
}

TEST_F(WeaponBase, AScriptedCharacterShootsWhileTheWeaponIsStillBeingDrawn) {
    Load({weapon_test_Row(1)});
    SCRIPTEDPLAYER npc(&context_, STANDINRECORD{}, 0.0f);
    testsupport::WeaponOwner npcOwner(&context_, 9, &npc);
    const auto npcWeapon = Make(1, &npcOwner);
    const auto playerWeapon = Make(1);
    EXPECT_TRUE(npcWeapon->IsOwnerScriptedNpc());
    EXPECT_FALSE(playerWeapon->IsOwnerScriptedNpc());
    const kvVector3 at{0, 0, 0}, ahead{0, 0, -1};
    for (weapon_test_Weapon* w : {npcWeapon.get(), playerWeapon.get()}) w->Activate(1.0f);
    EXPECT_TRUE(npcWeapon->Shoot(1.1f, at, ahead, 1022, 0, 1.0f, 0.0f, 8, 1));
    EXPECT_FALSE(playerWeapon->Shoot(1.1f, at, ahead, 1022, 0, 1.0f, 0.0f, 8, 1));
    npcWeapon->SetPutAway();
    EXPECT_FALSE(npcWeapon->Shoot(1.2f, at, ahead, 1022, 0, 1.0f, 0.0f, 8, 1)) << "put away refuses an NPC too";
}

TEST_F(WeaponBase, TheTriggerWaitsTheIntervalByMode) {
    Load({weapon_test_Row(1, {{"AmmoUse", "1"}})});
    const kvVector3 at{0, 0, 0}, ahead{0, 0, -1};
    const struct {
        BYTE mode;
        float time;
        bool accepted;
    } cases[] = {{1, 10.3f, false}, {1, 10.6f, true}, {16, 10.05f, false}, {16, 10.2f, true},
                 {2, 11.0f, false}, {0, 11.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " at " + std::to_string(c.time));
        const auto weapon = Make(1);
        weapon->shotInterval = 0.5f;
        weapon->Activate(9.0f);
        weapon->Update(9.6f, 0.6f, at, at);
        ASSERT_TRUE(weapon->IsReady());
        ASSERT_TRUE(weapon->Shoot(10.0f, at, ahead, 1022, 0, 1.0f, 0.0f, 8, 1));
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
    const struct {
        const char* name;
        BYTE server, client;
        bool checked;
    } worlds[] = {{"pure client", 0, 1, false}, {"server", 1, 0, true}, {"listen server", 1, 1, true},
                  {"offline", 0, 0, true}};
    for (const auto& w : worlds) {
        SCOPED_TRACE(w.name);
        context_.isServer = w.server;
        context_.isClient = w.client;
        const auto weapon = Make(1);
        weapon->shotInterval = 0.5f;
        weapon->Activate(9.0f);
        weapon->Update(9.6f, 0.6f, at, at);
        owner_.permit = true;
        ASSERT_TRUE(weapon->Shoot(10.0f, at, ahead, 1022, 0, 1.0f, 0.0f, 1, 1));
        owner_.messages.clear();
        owner_.permit = false;
        // Too soon even for the allowance, and no ammunition.
        EXPECT_EQ(weapon->Shoot(10.05f, at, ahead, 1022, 0, 1.0f, 0.0f, 8, 2), !w.checked);
        owner_.permit = true;
        EXPECT_EQ(owner_.Count(WeaponOwnerMessage::AmmoCheck), 0u) << "too soon: not asked";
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
    ASSERT_EQ(check.data.size(), 20u);
    WEAPONAMMOCHECK sent;
    std::memcpy(&sent, check.data.data(), sizeof sent);
    EXPECT_EQ(sent.ammoUse, 1);
    EXPECT_FLOAT_EQ(sent.staminaUse, 0.5f);
    EXPECT_FLOAT_EQ(sent.psiUse, 2.0f);
    EXPECT_EQ(owner_.Count(WeaponOwnerMessage::ShotTaken), 1u);
    EXPECT_FALSE(weapon->IsReloading());

    // Empty and refused: the reload is asked for at once.
    owner_.messages.clear();
    owner_.permit = false;
    owner_.ammoLeft = 0;
    EXPECT_FALSE(weapon->CheckAmmo(2.0f));
    EXPECT_EQ(owner_.Count(WeaponOwnerMessage::ShotTaken), 0u);
    ASSERT_EQ(owner_.Count(WeaponOwnerMessage::ReloadRequest), 1u);
    float asked = 0.0f;
    std::memcpy(&asked, owner_.messages.back().data.data(), sizeof asked);
    EXPECT_FLOAT_EQ(asked, 2.0f);
    EXPECT_TRUE(weapon->IsReloading());

    // A refused reload leaves the weapon idle (not on a pure client).
    const auto other = Make(1);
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
        owner_.OwnActor()->codes.clear();
        ASSERT_TRUE(weapon->Reload(3.0f));
        weapon->Update(4.99f, 0.1f, at, at);
        EXPECT_TRUE(owner_.OwnActor()->codes.empty());
        weapon->Update(5.0f, 0.01f, at, at);
        ASSERT_EQ(owner_.OwnActor()->codes.size(), 1u);
        EXPECT_EQ(owner_.OwnActor()->codes[0], 288u);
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
    testsupport::WeaponOwner onServer(&server), onClient(&client);
    // The client's weapon reloads first, so a delay fixed once would be the client's.
    weapon_test_Weapon clientWeapon(&client, &onClient, 32001), serverWeapon(&server, &onServer, 32001);
    const kvVector3 at{0, 0, 0};
    ASSERT_TRUE(clientWeapon.Reload(1.0f));
    clientWeapon.Update(3.0f, 0.1f, at, at);
    ASSERT_TRUE(serverWeapon.Reload(1.0f));
    serverWeapon.Update(3.0f, 0.1f, at, at);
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
    EXPECT_EQ(weapon->HandleMessage(WeaponMessage::ShotSoundLevel, 8, const_cast<double*>(&wide)), 0);
    EXPECT_FLOAT_EQ(weapon->GetShotSoundLevel(), 0.5f) << "another size changes nothing";

    BYTE reloading = 7;
    EXPECT_EQ(weapon->HandleMessage(WeaponMessage::Reloading, 1, &reloading), 1);
    EXPECT_EQ(reloading, 0);
    EXPECT_EQ(weapon->HandleMessage(WeaponMessage::ReloadDone, 0, nullptr), 1);
    EXPECT_EQ(weapon->HandleMessage(WeaponMessage::ReloadDone, 4, buffer), 0);
    BYTE hide = 0;
    EXPECT_EQ(weapon->HandleMessage(WeaponMessage::ShowModels, 1, &hide), 1);
    EXPECT_TRUE(weapon->ModelsHidden());
    EXPECT_EQ(weapon->HandleMessage(WeaponMessage::ShowModels, 2, buffer), 0);
    EXPECT_TRUE(weapon->ModelsHidden());

    const float at = 6.0f;
    EXPECT_EQ(weapon->HandleMessage(WeaponMessage::Message1009, 2, buffer), 0);
    EXPECT_FALSE(weapon->IsReloading());
    EXPECT_EQ(weapon->HandleMessage(WeaponMessage::Message1009, 4, const_cast<float*>(&at)), 1);
    EXPECT_TRUE(weapon->IsReloading()) << "a reload started elsewhere";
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
    ASSERT_TRUE(log->Open("weapon"));
    const auto weapon = Make(2);
    weapon->SetLog(log);
    weapon->Activate(1.0f);
    weapon->SetLog(nullptr);
    weapon->Deactivate(2.0f);
    weapon->Activate(3.0f);
    const std::string text = testfiles::ReadFile(logs_ / "logs" / "weapon_00.log");
    EXPECT_NE(text.find("SINGLEOBJECTWEAPON: Weapon was activated!"), std::string::npos) << text;
    EXPECT_NE(text.find("Status of Pistol (WeaponID 2, WeaponLevel 3, Type 1)"), std::string::npos) << text;
    EXPECT_NE(text.find("Usage of Ammo 1, Stamina 0.000, PSI 0.000"), std::string::npos);
    EXPECT_NE(text.find("ShotValues: Count 1, Time 0.000, Duration 0.000"), std::string::npos);
    EXPECT_EQ(text.find("activated!"), text.rfind("activated!")) << "nothing once the log is taken away";
}

}  // namespace
