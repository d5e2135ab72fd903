// The game definitions: the database built from the "definitions\" tables, its
// table accessors and its lookups by id. Accessors and lookups are for while a
// database is installed (between the host's resource start-up and its shutdown).
#pragma once

#include <cstdint>
#include <vector>

#include "definitions/deftable.h"
#include "definitions/rows.h"

struct HOSTCONTEXT;

namespace Def {

class Database;

// Builds a new database and installs it; the one installed before is destroyed
// after. A failed load throws CSV::CSVException and leaves the old one installed.
void CreateDatabase();
// Uninstalls and destroys the installed database; nothing when there is none.
void DestroyDatabase();
bool HasDatabase();
// The installed database; only while one is.
const Database& GetDatabase();

// The whole loaded table of each file that code outside the database reads.
const Table<ActionModifier>& GetActionModifiers();
const Table<Ammo>& GetAmmo();
const Table<Apartment>& GetApartments();
const Table<AppPlaces>& GetAppPlaces();
const Table<Armor>& GetArmors();
const Table<BlueprintPiece>& GetBlueprintPieces();
const Table<Character>& GetCharacters();
const Table<CharAction>& GetCharActions();
const Table<CustomAnimString>& GetCustomAnimStrings();
const Table<Damage>& GetDamage();
const Table<Drug>& GetDrugs();
const Table<Effect>& GetEffects();
const Table<EffectIcon>& GetEffectIcons();
const Table<Faction>& GetFactions();
const Table<FactionStanding>& GetFactionStandings();
const Table<GameplaySetting>& GetGameplaySettings();
const Table<Hack>& GetHacks();
const Table<Implant>& GetImplants();
const Table<Item>& GetItems();
const Table<ItemRestriction>& GetItemRestrictions();
const Table<ItemContainer>& GetItemContainers();
const Table<ItemModifier>& GetItemModifiers();
const Table<ItemOverlay>& GetItemOverlays();
const Table<ItemPlan>& GetItemPlans();
const Table<Map>& GetMaps();
const Table<MissionBase>& GetMissionBases();
const Table<ModelTexture>& GetModelTextures();
const Table<Npc>& GetNpcs();
const Table<NpcArmor>& GetNpcArmors();
const Table<NpcFamily>& GetNpcFamilies();
const Table<NpcGroupSpawn>& GetNpcGroupSpawns();
const Table<NpcGroupSpawnChild>& GetNpcGroupSpawnChildren();
const Table<Outpost>& GetOutposts();
const Table<OutpostInfluence>& GetOutpostInfluences();
const Table<Profession>& GetProfessions();
const Table<ProfessionSubSkillStats>& GetProfessionSubSkillStats();
const Table<Recycle>& GetRecycle();
const Table<Respawn>& GetRespawns();
const Table<RouteMenu>& GetRouteMenus();
const Table<RouteSubMenu>& GetRouteSubMenus();
const Table<Script>& GetScripts();
const Table<Shot>& GetShots();
const Table<Skill>& GetSkills();
const Table<SubSkill>& GetSubSkills();
const Table<Terminal>& GetTerminals();
const Table<Trader>& GetTraders();
const Table<TraderItem>& GetTraderItems();
const Table<Vehicle>& GetVehicles();
const Table<VehicleArmor>& GetVehicleArmors();
const Table<VehicleFx>& GetVehicleFx();
const Table<VehicleSeat>& GetVehicleSeats();
const Table<Warzone>& GetWarzones();
const Table<Weapon>& GetWeapons();
const Table<WeatherBase>& GetWeatherBases();
const Table<WeatherPart>& GetWeatherParts();
const Table<WorldInfo>& GetWorldInfo();
const Table<WorldModel>& GetWorldModels();

}  // namespace Def

// The row (or group entry) with that id, or null when the table has none or no
// database is installed.
const Def::Item* FindItemDef(std::int32_t id);
const Def::Npc* FindNpcDef(std::int32_t id);
const Def::Character* FindCharacterDef(std::int32_t id);
const Def::Weapon* FindWeaponDef(std::int32_t id);
const Def::Vehicle* FindVehicleDef(std::int32_t id);
const Def::ModelTexture* FindModelTextureDef(std::int32_t id);
const Def::Profession* FindProfessionDef(std::int32_t id);
const Def::Skill* FindSkillDef(std::int32_t id);
const Def::MissionBase* FindMissionDef(std::int32_t id);
const Def::NpcFamily* FindNpcFamilyDef(std::int32_t id);
const Def::NpcGroupSpawn* FindNpcGroupSpawnDef(std::int32_t id);
const Def::NpcGroupSpawnChild* FindNpcGroupSpawnChildren(std::int32_t id);
const Def::ItemContainer* FindItemContainerDef(std::int32_t id);
const Def::GameplaySetting* FindGameplaySettingDef(std::int32_t index);
const Def::WorldInfo* FindWorldInfoDef(std::int32_t id);
// The first Maps row (in id order) whose WorldId is that world, or null.
const Def::Map* FindMapDef(std::int32_t worldId);
const Def::Outpost* FindOutpostDef(std::int32_t id);
const Def::Faction* FindFactionDef(std::int32_t id);
const Def::ActionModifier* FindActionModifierDef(std::int32_t id);
const Def::Apartment* FindApartmentDef(std::int32_t id);
const Def::Armor* FindArmorDef(std::int32_t id);
const Def::CharAction* FindCharActionDef(std::int32_t id);
const Def::Drug* FindDrugDef(std::int32_t id);
const Def::ItemModifier* FindItemModifierDef(std::int32_t id);
const Def::ItemPlan* FindItemPlanDef(std::int32_t id);
const Def::Implant* FindImplantDef(std::int32_t id);
const Def::Ammo* FindAmmoDef(std::int32_t id);
const Def::Damage* FindDamageDef(std::int32_t id);
const Def::SubSkill* FindSubSkillDef(std::int32_t id);
const Def::Shot* FindShotDef(std::int32_t id);
// Every row of the table in table (ascending id) order; empty without a database.
std::vector<const Def::Item*> ListAllItemDefs();
std::vector<const Def::SubSkill*> ListAllSubSkillDefs();
std::vector<const Def::Recycle*> ListAllRecycleDefs();
// Every Skills row in ascending id order, with no spare capacity.
std::vector<const Def::Skill*> GetAllSkillDefs();

// The skill and sub-skill counts every character record uses and the sub-skill to
// skill map; once when the host has loaded its resources (after CreateDatabase).
void InitSkillTables(HOSTCONTEXT* context);
void BuildSkillTables(HOSTCONTEXT* context);  // the host's name for InitSkillTables
// The last Skills id + 1 (1 for an empty table), the last SubSkills id + 1 (0 without rows).
int GetSkillCount();
int GetSubSkillCount();
// The id of the skill whose SubSkillIds list the sub-skill; 0 for ids outside 1-59
// (negative ones included) and for a sub-skill no skill lists.
std::int32_t GetSkillOfSubSkill(std::int32_t subSkill);

// The item types of a group: keys 1-1023 are Items TraderGroupId values, keys
// 1025-2047 LootGroupId + 1024. Null with a count of 0 for a key without a list.
// Built from the installed Items on the first call; kept until FreeItemGroupTable (at
// host shutdown) or until another database is installed or the database destroyed.
const std::uint16_t* GetItemTypesByGroup(HOSTCONTEXT* context, std::int32_t key, std::int32_t* count);
void FreeItemGroupTable();
