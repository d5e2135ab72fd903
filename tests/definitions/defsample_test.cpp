// The sample installation's definitions as the installer lays them out: every
// table loads from the generated headers, the rows the main road reads are there,
// and the installed client starts on them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "base/paths.h"
#include "definitions/database.h"
#include "definitions/definitions.h"
#include "definitions/gameplaysettings.h"
#include "definitions/npcdefs.h"
#include "tests/support/installation.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace {

// The sample world "worlds/test.bsp" is world 1.
constexpr std::int32_t kSampleWorld = 1;

class DefinitionsSampleTest : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(Install().string()));
    }
    void TearDown() override { Def::DestroyDatabase(); }

    static std::size_t RowCount() {
        std::size_t rows = 0;
        [&]<std::size_t... Slot>(std::index_sequence<Slot...>) {
            ((rows += Def::GetDatabase().GetTable<Slot>().Size()), ...);
        }(std::make_index_sequence<Def::kSlotCount>{});
        return rows;
    }

private:
    testfiles::SavedFolders saved_;
};

TEST_F(DefinitionsSampleTest, EveryInstalledTableLoadsWithTheRowsTheMainRoadReads) {
    ASSERT_NO_THROW(Def::CreateDatabase());
    ASSERT_TRUE(Def::HasDatabase());
    const Def::WorldInfo* world = Def::GetWorldInfo().Find(kSampleWorld);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->EntryId, kSampleWorld);
    const Def::GameplaySetting* zoneFlags = FindGameplaySettingDef(29);
    ASSERT_NE(zoneFlags, nullptr);
    EXPECT_LT(std::fabs(zoneFlags->Value - 1.0f), 0.001f);
    EXPECT_EQ(Def::GetCharacters().Size(), 1u);
    // The start menu's settings (slot count, faction page shown, start faction) beside it.
    for (std::int32_t id : {5, 255, 327}) EXPECT_NE(FindGameplaySettingDef(id), nullptr) << id;
    // The player's share reads its speed factor, resist rule, movement intervals, team
    // experience windows and the hit experience's base from the same table.
    for (std::int32_t id : {6, 7, 263, 311, 313, 314, 315, 316, 317, 320, 331, 337, 338, 339})
        EXPECT_NE(FindGameplaySettingDef(id), nullptr) << id;
    // The local player's damage factors: its own, other players', any other applier's and
    // the three hit zones'.
    for (std::int32_t id : {50, 52, 266, 268, 269, 270}) EXPECT_NE(FindGameplaySettingDef(id), nullptr) << id;
    // The death drop's first gear slot and the forty profession factors at neutral values.
    for (std::int32_t id : {34, 271, 294, 310}) EXPECT_NE(FindGameplaySettingDef(id), nullptr) << id;
    // The resistances' absorption (local player, characters, vehicles) and wear (characters,
    // vehicles), their defaults written out.
    for (std::int32_t id = 45; id <= 49; ++id) EXPECT_NE(FindGameplaySettingDef(id), nullptr) << id;
    // The builds' experience factor, which rewards nothing while it is missing.
    EXPECT_NE(FindGameplaySettingDef(20), nullptr);
    EXPECT_EQ(Def::GetGameplaySettings().Size(), 97u)
        << "with the six nanite reductions, the scope's zoom, the build factor, the world-model limit and the placement rule's two";
    // The resistance cap of each profession kind, at the player's own default.
    for (std::int32_t id = 157; id <= 161; ++id) {
        ASSERT_NE(FindGameplaySettingDef(id), nullptr) << id;
        EXPECT_FLOAT_EQ(Def::GetGameplaySettingValue(*FindGameplaySettingDef(id)), 0.65f) << id;
    }
    // What being hit trains: one row per damage kind bit.
    for (std::int32_t id = 31; id <= 36; ++id) {
        ASSERT_NE(FindCharActionDef(id), nullptr) << id;
        EXPECT_FALSE(FindCharActionDef(id)->Rows.empty()) << id;
    }
    // Respawn stations of the sample world (entry 1 is never offered) and an outpost.
    EXPECT_EQ(Def::GetRespawns().Size(), 2u);
    ASSERT_NE(Def::GetRespawns().Find(2), nullptr);
    EXPECT_EQ(Def::GetRespawns().Find(2)->WorldId, kSampleWorld);
    EXPECT_EQ(Def::GetOutposts().Size(), 2u);
    EXPECT_NE(FindOutpostDef(2001), nullptr);
    EXPECT_NE(FindOutpostDef(2006), nullptr);
    // The character creation's tables hold rows of their own.
    const std::size_t creation = Def::GetProfessions().Size() + Def::GetDatabase().Get<Def::ProfessionMainSkillStats>().Size() +
                                 Def::GetProfessionSubSkillStats().Size() + Def::GetSkills().Size() +
                                 Def::GetSubSkills().Size() + Def::GetModelTextures().Size() + Def::GetFactions().Size();
    EXPECT_GT(Def::GetProfessions().Size(), 0u);
    EXPECT_GT(Def::GetModelTextures().Size(), 0u);
    EXPECT_EQ(Def::GetWeapons().Size(), 26u) << "a pistol and a rifle with their holster model, the item queries' "
                                                "laser pistol and knife, a carbine taking two kinds of rounds, "
                                                "the fist with its own damage, a crossbow, the laser rifle and "
                                                "flamethrower of the beams, a shotgun, an assault rifle, the "
                                                "rocket launcher, the field projector, hand grenades, a laser "
                                                "mine, a spy drone, an energy injector, the energy bolt and the heal psi "
                                                "powers, the heal again under a quick slot's row, the hack tool, flashlight, scanner and mining tool, and the placement "
                                                "and removal tools";
    EXPECT_EQ(Def::GetItems().Size(), 65u)
        << "the items that carry them, a box, a trader and three goods, the item queries' rows, the carbine, "
           "its two rounds, a heavy start item, the focus stim, the build tools, a plan, the five supplies, "
           "the worn start weapon of the repair road, the fist, the crossbow with its bolts, the laser rifle, "
           "the flamethrower, the shotgun, the assault rifle, the launcher and its rockets, a short stim, a "
           "money card, the field projector, the grenades, the mine, the drone, the injector and the shotgun's shells "
           "and the assault rifle's magazines the character carries, the energy bolt and the heal (twice), the four tools, the two furnishing "
           "tools, the crate the placement tool places, the raw ore of the sample world's deposit, and the laser rifle's cells and the flamethrower's fuel";
    EXPECT_EQ(Def::GetAmmo().Size(), 10u)
        << "with the crossbow's bolts, the shotgun's shells, the assault rifle's rounds, the rockets, the "
           "field projector's charges, the injector's dose, the laser rifle's cells and the flamethrower's fuel";
    // The field projector: a one-shot firearm whose charges name a custom shot, the
    // custom field of Shots row 550 with its frame effect and its own damage.
    ASSERT_NE(FindWeaponDef(550), nullptr);
    EXPECT_EQ(static_cast<int>(FindWeaponDef(550)->BaseComponent), 1);
    ASSERT_EQ(FindWeaponDef(550)->AmmoIds.size(), 1u);
    EXPECT_EQ(FindWeaponDef(550)->AmmoIds[0], 550);
    ASSERT_NE(FindItemDef(550), nullptr);
    EXPECT_EQ(FindItemDef(550)->Value1, 550) << "the item carries weapon 550";
    ASSERT_NE(FindAmmoDef(550), nullptr);
    EXPECT_EQ(static_cast<int>(FindAmmoDef(550)->ShotType), -1);
    EXPECT_EQ(FindAmmoDef(550)->ShotId, 550);
    ASSERT_NE(FindShotDef(550), nullptr);
    EXPECT_EQ(static_cast<int>(FindShotDef(550)->Type), 4);
    EXPECT_EQ(static_cast<int>(FindShotDef(550)->CustomType), 222);
    EXPECT_EQ(FindShotDef(550)->FrameFx, "fieldprojector");
    EXPECT_GT(FindShotDef(550)->Radius, 0) << "a field of some size";
    ASSERT_NE(FindDamageDef(550), nullptr);
    EXPECT_EQ(FindDamageDef(550)->Instants.size(), 1u);
    // The launcher: the launcher class by its base component, loaded with rockets.
    ASSERT_NE(FindWeaponDef(360), nullptr);
    EXPECT_EQ(static_cast<int>(FindWeaponDef(360)->BaseComponent), 4);
    ASSERT_NE(FindAmmoDef(360), nullptr);
    EXPECT_EQ(static_cast<int>(FindAmmoDef(360)->ShotType), 20);
    EXPECT_EQ(FindAmmoDef(360)->DamageId, 360);
    // The beams' ammunition: the laser rifle's cells carry the laser's energy, the
    // flamethrower's fuel the flame's fire, and each weapon lists its own.
    for (const auto& [weapon, ammunition, damageId] :
         {std::array<int, 3>{13, 570, 380}, std::array<int, 3>{14, 571, 381}}) {
        SCOPED_TRACE(weapon);
        ASSERT_NE(FindWeaponDef(weapon), nullptr);
        EXPECT_EQ(FindWeaponDef(weapon)->AmmoIds, std::vector<std::int32_t>{ammunition});
        ASSERT_NE(FindAmmoDef(static_cast<std::uint16_t>(ammunition)), nullptr);
        EXPECT_EQ(FindAmmoDef(static_cast<std::uint16_t>(ammunition))->DamageId, damageId);
    }
    // The carbine's second round is the poison bullet: a pistol bullet carrying row 2's
    // poison over time; rows 1700 and 1750 are the poison and heal effects' ticks; 380 and
    // 381 the laser's energy and the flame's fire, one instant each.
    ASSERT_NE(FindAmmoDef(2), nullptr);
    EXPECT_EQ(FindAmmoDef(2)->DamageId, 2);
    EXPECT_EQ(static_cast<int>(FindAmmoDef(2)->ShotType), 1);
    for (std::int32_t id : {2, 1700, 1750}) ASSERT_NE(FindDamageDef(id), nullptr) << id;
    ASSERT_EQ(FindDamageDef(2)->Dots.size(), 1u);
    EXPECT_TRUE(FindDamageDef(2)->Instants.empty());
    EXPECT_EQ(FindDamageDef(2)->Dots[0]->DotType, 4001) << "the poison effect (1) in the effect ids of the hits";
    EXPECT_EQ(FindDamageDef(2)->Dots[0]->Value, 5.0f);
    EXPECT_EQ(FindDamageDef(2)->Dots[0]->Length, 6.0f);
    EXPECT_EQ(static_cast<int>(FindDamageDef(2)->Dots[0]->Type), 6);
    ASSERT_EQ(FindDamageDef(1700)->Instants.size(), 1u);
    EXPECT_EQ(static_cast<int>(FindDamageDef(1700)->Instants[0]->Type), 6);
    ASSERT_EQ(FindDamageDef(1750)->Instants.size(), 1u);
    EXPECT_LT(FindDamageDef(1750)->Instants[0]->Value, 0.0f) << "a heal";
    const std::size_t damage = Def::GetDamage().Size() + Def::GetDatabase().Get<Def::DamageInstant>().Size() +
                               Def::GetDatabase().Get<Def::DamageDot>().Size();
    EXPECT_EQ(damage, 30u) << "with the fist's own damage and its one energy, the crossbow bolt's, the laser's, the "
                              "flame's, the three blasts, the field's, the hand grenade's with its energy and the "
                              "injector's with its effect, and the psi heal's and bolt's";
    ASSERT_NE(FindDamageDef(401), nullptr);
    ASSERT_EQ(FindDamageDef(401)->Dots.size(), 1u);
    EXPECT_EQ(FindDamageDef(401)->Dots[0]->DotType, 4030) << "the energy injector's effect";
    // The psi powers: the heal (row 60, a negative instant) and the energy bolt (61),
    // made as their classes through their base components.
    ASSERT_NE(FindDamageDef(60), nullptr);
    ASSERT_EQ(FindDamageDef(60)->Instants.size(), 1u);
    EXPECT_LT(FindDamageDef(60)->Instants[0]->Value, 0.0f) << "a heal";
    ASSERT_NE(FindDamageDef(61), nullptr);
    for (std::int32_t id : {32100, 32101}) {
        ASSERT_NE(FindWeaponDef(id), nullptr) << id;
        EXPECT_EQ(static_cast<int>(FindWeaponDef(id)->BaseComponent), id - 32000) << id;
        ASSERT_NE(FindItemDef(id), nullptr) << id;
        EXPECT_EQ(FindItemDef(id)->Value1, id) << id;
    }
    EXPECT_EQ(FindWeaponDef(32101)->AmmoIds, std::vector<std::int32_t>{-60});
    ASSERT_NE(FindWeaponDef(5), nullptr);
    ASSERT_EQ(FindWeaponDef(5)->AmmoIds.size(), 1u);
    EXPECT_EQ(FindWeaponDef(5)->AmmoIds[0], -320) << "the fist carries no ammunition";
    ASSERT_NE(FindDamageDef(320), nullptr);
    EXPECT_EQ(FindDamageDef(320)->Instants.size(), 1u);
    ASSERT_NE(FindItemDef(320), nullptr);
    EXPECT_EQ(FindItemDef(320)->Value1, 5) << "the item carries weapon 5";
    for (std::int32_t id : {380, 381}) {
        ASSERT_NE(FindDamageDef(id), nullptr) << id;
        ASSERT_EQ(FindDamageDef(id)->Instants.size(), 1u) << id;
    }
    // The rocket's and the grenade's blasts.
    for (std::int32_t id : {360, 361}) {
        ASSERT_NE(FindDamageDef(id), nullptr) << id;
        EXPECT_EQ(FindDamageDef(id)->Instants.size(), 1u) << id;
    }
    // The nanite protections' largest reductions, one per guarded kind.
    for (std::int32_t id = 360; id <= 365; ++id) EXPECT_NE(FindGameplaySettingDef(id), nullptr) << id;
    // The laser pistol's animated icon overlay.
    EXPECT_EQ(Def::GetItemOverlays().Size(), 1u);
    EXPECT_NE(Def::GetItemOverlays().Find(120), nullptr);
    for (std::int32_t id : {100, 101, 102, 103, 104, 105, 110}) EXPECT_NE(FindItemDef(id), nullptr) << id;
    // The item queries' weapons, ammunition, armour, materials, tool and implants.
    for (std::int32_t id : {120, 121, 122, 130, 131, 140, 141, 142, 150, 160, 2300, 2301})
        EXPECT_NE(FindItemDef(id), nullptr) << id;
    // Their tables: armour and implant rows, name prefixes, standings (six groups), the
    // blueprint pieces of weapons, the implant's restrictions and the booster's plan.
    const std::size_t itemQueries = 12 + 2 + Def::GetArmors().Size() + Def::GetImplants().Size() +
                                    Def::GetItemModifiers().Size() + Def::GetFactionStandings().Size() +
                                    Def::GetBlueprintPieces().Size() + Def::GetItemRestrictions().Size() +
                                    Def::GetItemPlans().Size() + Def::GetDatabase().Get<Def::ItemPlanItem>().Size();
    EXPECT_EQ(itemQueries, 42u)
        << "with armour of all nine types, a third implant, the tool plan and the quick-slot heal's restriction";
    // What worn items and drugs give: the armour and implant modifiers of every row, two
    // drugs and the overdose row with theirs.
    EXPECT_EQ(Def::GetDatabase().Get<Def::ArmorModifier>().Size(), Def::GetArmors().Size());
    EXPECT_EQ(Def::GetDatabase().Get<Def::ImplantModifier>().Size(), Def::GetImplants().Size());
    ASSERT_NE(FindDrugDef(190), nullptr);
    EXPECT_FALSE(FindDrugDef(190)->Modifiers.empty()) << "the overdose effect";
    const std::size_t equipment = Def::GetDatabase().Get<Def::ArmorModifier>().Size() +
                                  Def::GetDatabase().Get<Def::ImplantModifier>().Size() + Def::GetDrugs().Size() +
                                  Def::GetDatabase().Get<Def::DrugModifier>().Size();
    EXPECT_EQ(equipment, 18u);
    // The chat keywords the HUD turns into emotes.
    EXPECT_EQ(Def::GetCustomAnimStrings().Size(), 2u);
    // The offline character's values and start items: eleven action modifiers with their parts
    // and the handling of the fists, pistols and rifles (five each).
    EXPECT_EQ(Def::GetActionModifiers().Size(), 26u);
    const std::size_t character = Def::GetActionModifiers().Size() +
                                  Def::GetDatabase().Get<Def::ActionModifierPart>().Size() +
                                  Def::GetDatabase().Get<Def::ProfessionStartItem>().Size();
    // The sample mission: its row, NPC and targets, two NPCs and their family.
    EXPECT_EQ(Def::GetMissionBases().Size(), 2u);
    ASSERT_NE(FindMissionDef(1), nullptr);
    EXPECT_EQ(FindMissionDef(1)->Targets.size(), 2u);
    const std::size_t missions = Def::GetMissionBases().Size() + Def::GetDatabase().Get<Def::MissionNpc>().Size() +
                                 Def::GetDatabase().Get<Def::MissionTarget>().Size() + Def::GetNpcs().Size() +
                                 Def::GetDatabase().Get<Def::NpcFamily>().Size();
    // The sample world's map and its one marker.
    ASSERT_NE(FindMapDef(kSampleWorld), nullptr);
    EXPECT_EQ(FindMapDef(kSampleWorld)->Legends.size(), 1u);
    const std::size_t maps = Def::GetMaps().Size() + Def::GetDatabase().Get<Def::MapLegend>().Size();
    EXPECT_EQ(maps, 2u);
    // The sample world and the hall its change point leads to.
    EXPECT_EQ(Def::GetWorldInfo().Size(), 2u);
    // The effect column's own rows (mail, timer, drug, psi field), the focus stim's and
    // three effects of the target panel.
    EXPECT_EQ(Def::GetEffectIcons().Size(), 8u);
    // The vehicles the vehicle windows are shown with: four seats, each with its row, and
    // one of twelve seats.
    ASSERT_NE(FindVehicleDef(1), nullptr);
    ASSERT_EQ(FindVehicleDef(1)->SeatIds.size(), 4u);
    for (std::int32_t seat : FindVehicleDef(1)->SeatIds) EXPECT_NE(Def::GetVehicleSeats().Find(seat), nullptr) << seat;
    const std::size_t vehicles = Def::GetVehicles().Size() + Def::GetVehicleSeats().Size();
    EXPECT_EQ(vehicles, 6u);
    ASSERT_NE(FindVehicleDef(2), nullptr);
    EXPECT_EQ(FindVehicleDef(2)->SeatIds.size(), 12u);
    // The world map's influence rows: one square for each of the two outposts.
    EXPECT_EQ(Def::GetOutpostInfluences().Size(), 2u);
    // The pistol's bullet, no light; the beams' rows 9 and 14 and the flame's 13; the
    // shotgun's pellet, the assault rifle's bullet, the rocket, the grenade, the field and
    // the mine, whose blast is Damage row 450.
    EXPECT_EQ(Def::GetShots().Size(), 10u);
    ASSERT_NE(FindShotDef(10), nullptr);
    EXPECT_EQ(FindShotDef(10)->DamageId, 450);
    ASSERT_NE(FindDamageDef(450), nullptr);
    EXPECT_EQ(FindDamageDef(450)->Instants.size(), 1u);
    for (std::int32_t id : {1, 2, 9, 13, 14}) EXPECT_NE(FindShotDef(id), nullptr) << id;
    ASSERT_NE(FindShotDef(3), nullptr);
    EXPECT_EQ(static_cast<int>(FindShotDef(3)->HitFlags), 0x11);
    EXPECT_EQ(FindShotDef(3)->DamageId, 360);
    ASSERT_NE(FindShotDef(7), nullptr);
    EXPECT_EQ(FindShotDef(7)->DamageId, 361);
    ASSERT_NE(FindShotDef(0), nullptr);
    EXPECT_EQ(FindShotDef(0)->Speed, 6000.0f);
    EXPECT_EQ(FindShotDef(0)->Mass, 10.0f);
    // A bullet deals its damage to its own target and a zero record to anyone else it
    // touches; a direct or area bit in its row would make the trace deliver as well, so
    // the target would take the row twice and a bystander or a missed shot the whole of it.
    for (std::int32_t id : {0, 1, 2}) {
        ASSERT_NE(FindShotDef(id), nullptr) << id;
        EXPECT_EQ(static_cast<int>(FindShotDef(id)->HitFlags) & 0x11, 0) << id;
    }
    EXPECT_EQ(RowCount() - Def::GetOutpostInfluences().Size() - vehicles - creation - Def::GetGameplaySettings().Size() - Def::GetRespawns().Size() -
                  Def::GetOutposts().Size() - itemQueries - Def::GetCustomAnimStrings().Size() - character -
                  Def::GetAmmo().Size() - equipment - missions - Def::GetItemOverlays().Size() -
                  Def::GetDatabase().Get<Def::CharAction>().Size() - maps - Def::GetWorldInfo().Size() -
                  Def::GetEffectIcons().Size() - Def::GetShots().Size() - damage,
              81u)
        << "the other tables stay empty (the weapon and item rows of the fist, the crossbow, the beams, the "
           "shotgun, the assault rifle, the launcher, the field projector, the use items, the three psi powers, the "
           "four tools, the world models of the crate and the ore deposit, and the items of their ammunition counted among "
           "the rest)";
}

TEST_F(DefinitionsSampleTest, TheSampleWorldsRowCarriesItsName) {
    ASSERT_NO_THROW(Def::CreateDatabase());
    const Def::WorldInfo* world = Def::GetWorldInfo().Find(kSampleWorld);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->Name, "test");
}

TEST_F(DefinitionsSampleTest, TheInstalledClientStartsOnTheSample) {
    // The definitions load before the splash pictures would hold the start for seconds.
    testfiles::WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\n");
    const auto run = StartClient();
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(testfiles::ReadFile(Logs() / "Init.Log").find("Host: Shutting down complete!"), std::string::npos);
}

}  // namespace
