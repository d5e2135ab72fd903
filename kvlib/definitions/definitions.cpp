/*
 * Holds the one installed definitions database and gives the rest of the program access to it.
 * CreateDatabase and DestroyDatabase change it; the table getters need it installed, while the id
 * lookups and lists accept its absence and return null or nothing. Two derived structures sit
 * beside it: the skill tables, which InitSkillTables fills on request, and the item group lists,
 * which are built on first use and dropped whenever the database changes. Rows are handed out as
 * pointers or references into the database, so they end with it.
 */
#include "definitions/definitions.h"

#include <array>
#include <memory>
#include <utility>

#include "definitions/database.h"
#include "definitions/gameplaysettings.h"

namespace {

// Static itself: a database still installed at exit goes with the program's statics.
std::unique_ptr<Def::Database> g_DefDatabase;
// Both counts are one past an id rather than a number of rows, and stay 0 until InitSkillTables
// first runs.
int g_DefSkillCount = 0;
int g_DefSubSkillCount = 0;

// Sub-skill id -> skill id, for the ids a character record holds.
constexpr std::int32_t definitions_SubSkillSlots = 60;
// Indexed by sub-skill id; 0 means that no skill owns it.
std::array<std::uint8_t, definitions_SubSkillSlots> g_DefSkillOfSubSkill{};

// Item types by group key, built on first use; index 0 and 1024 stay empty.
constexpr std::int32_t definitions_GroupKeys = 2048;
// Trader groups use keys 1 to 1023 and loot groups 1025 to 2047, each loot group stored at its id
// plus 1024. Null means not built yet for the current database.
std::unique_ptr<std::array<std::vector<std::uint16_t>, definitions_GroupKeys>> g_DefItemGroups;

// Dereferences without a test, so callers must know that a database is installed.
const Def::Database& definitions_Installed() { return *g_DefDatabase; }

// The null-tolerant path behind the Find functions: without a database every id gives null, so
// callers need no separate check at start-up or shutdown.
template <class Row>
const Row* definitions_Find(std::int32_t id) {
    return g_DefDatabase ? g_DefDatabase->Get<Row>().Find(id) : nullptr;
}

}  // namespace

namespace Def {

// Replaces the installed database, or installs the first one. Pointers and references taken from
// the old rows are invalid afterwards. The skill tables are not touched here and keep their former
// contents until InitSkillTables runs again.
void CreateDatabase() {
    // Built before anything is swapped: a failed load leaves the installed one as it was.
    std::unique_ptr<Database> previous = std::make_unique<Database>();
    // The base values kept for a restore belong to the rows going away.
    ClearGameplaySettingBaseValues();
    // After the swap, previous owns the old database. The new one is therefore already installed
    // while the old tables are being destroyed.
    std::swap(previous, g_DefDatabase);
    previous.reset();
    // The group lists were taken from the rows going away.
    FreeItemGroupTable();
}

// Does nothing harmful when no database is installed, since each step accepts an empty state.
void DestroyDatabase() {
    // Moving from the pointer leaves it null, so HasDatabase is already false and the Find
    // functions return null before any row is destroyed.
    std::unique_ptr<Database> installed = std::move(g_DefDatabase);
    ClearGameplaySettingBaseValues();
    FreeItemGroupTable();
    // The rows go last, after the state derived from them has been dropped.
    installed.reset();
}

bool HasDatabase() { return g_DefDatabase != nullptr; }

// Requires an installed database; test HasDatabase first where that is not certain. The reference
// must not be kept across CreateDatabase or DestroyDatabase.
const Database& GetDatabase() { return definitions_Installed(); }

// Each getter below picks its table by row class at compile time, so a call costs no search. All
// share the precondition of GetDatabase.
const Table<ActionModifier>& GetActionModifiers() { return definitions_Installed().Get<ActionModifier>(); }
const Table<Ammo>& GetAmmo() { return definitions_Installed().Get<Ammo>(); }
const Table<Apartment>& GetApartments() { return definitions_Installed().Get<Apartment>(); }
const Table<AppPlaces>& GetAppPlaces() { return definitions_Installed().Get<AppPlaces>(); }
const Table<Armor>& GetArmors() { return definitions_Installed().Get<Armor>(); }
const Table<BlueprintPiece>& GetBlueprintPieces() { return definitions_Installed().Get<BlueprintPiece>(); }
const Table<Character>& GetCharacters() { return definitions_Installed().Get<Character>(); }
const Table<CharAction>& GetCharActions() { return definitions_Installed().Get<CharAction>(); }
const Table<CustomAnimString>& GetCustomAnimStrings() { return definitions_Installed().Get<CustomAnimString>(); }
const Table<Damage>& GetDamage() { return definitions_Installed().Get<Damage>(); }
const Table<Drug>& GetDrugs() { return definitions_Installed().Get<Drug>(); }
const Table<Effect>& GetEffects() { return definitions_Installed().Get<Effect>(); }
const Table<EffectIcon>& GetEffectIcons() { return definitions_Installed().Get<EffectIcon>(); }
const Table<Faction>& GetFactions() { return definitions_Installed().Get<Faction>(); }
const Table<FactionStanding>& GetFactionStandings() { return definitions_Installed().Get<FactionStanding>(); }
const Table<GameplaySetting>& GetGameplaySettings() { return definitions_Installed().Get<GameplaySetting>(); }
const Table<Hack>& GetHacks() { return definitions_Installed().Get<Hack>(); }
const Table<Implant>& GetImplants() { return definitions_Installed().Get<Implant>(); }
const Table<Item>& GetItems() { return definitions_Installed().Get<Item>(); }
const Table<ItemRestriction>& GetItemRestrictions() { return definitions_Installed().Get<ItemRestriction>(); }
const Table<ItemContainer>& GetItemContainers() { return definitions_Installed().Get<ItemContainer>(); }
const Table<ItemModifier>& GetItemModifiers() { return definitions_Installed().Get<ItemModifier>(); }
const Table<ItemOverlay>& GetItemOverlays() { return definitions_Installed().Get<ItemOverlay>(); }
const Table<ItemPlan>& GetItemPlans() { return definitions_Installed().Get<ItemPlan>(); }
const Table<Map>& GetMaps() { return definitions_Installed().Get<Map>(); }
const Table<MissionBase>& GetMissionBases() { return definitions_Installed().Get<MissionBase>(); }
const Table<ModelTexture>& GetModelTextures() { return definitions_Installed().Get<ModelTexture>(); }
const Table<Npc>& GetNpcs() { return definitions_Installed().Get<Npc>(); }
const Table<NpcArmor>& GetNpcArmors() { return definitions_Installed().Get<NpcArmor>(); }
const Table<NpcFamily>& GetNpcFamilies() { return definitions_Installed().Get<NpcFamily>(); }
const Table<NpcGroupSpawn>& GetNpcGroupSpawns() { return definitions_Installed().Get<NpcGroupSpawn>(); }
const Table<NpcGroupSpawnChild>& GetNpcGroupSpawnChildren() { return definitions_Installed().Get<NpcGroupSpawnChild>(); }
const Table<Outpost>& GetOutposts() { return definitions_Installed().Get<Outpost>(); }
const Table<OutpostInfluence>& GetOutpostInfluences() { return definitions_Installed().Get<OutpostInfluence>(); }
const Table<Profession>& GetProfessions() { return definitions_Installed().Get<Profession>(); }
const Table<ProfessionSubSkillStats>& GetProfessionSubSkillStats() { return definitions_Installed().Get<ProfessionSubSkillStats>(); }
const Table<Recycle>& GetRecycle() { return definitions_Installed().Get<Recycle>(); }
const Table<Respawn>& GetRespawns() { return definitions_Installed().Get<Respawn>(); }
const Table<RouteMenu>& GetRouteMenus() { return definitions_Installed().Get<RouteMenu>(); }
const Table<RouteSubMenu>& GetRouteSubMenus() { return definitions_Installed().Get<RouteSubMenu>(); }
const Table<Script>& GetScripts() { return definitions_Installed().Get<Script>(); }
const Table<Shot>& GetShots() { return definitions_Installed().Get<Shot>(); }
const Table<Skill>& GetSkills() { return definitions_Installed().Get<Skill>(); }
const Table<SubSkill>& GetSubSkills() { return definitions_Installed().Get<SubSkill>(); }
const Table<Terminal>& GetTerminals() { return definitions_Installed().Get<Terminal>(); }
const Table<Trader>& GetTraders() { return definitions_Installed().Get<Trader>(); }
const Table<TraderItem>& GetTraderItems() { return definitions_Installed().Get<TraderItem>(); }
const Table<Vehicle>& GetVehicles() { return definitions_Installed().Get<Vehicle>(); }
const Table<VehicleArmor>& GetVehicleArmors() { return definitions_Installed().Get<VehicleArmor>(); }
const Table<VehicleFx>& GetVehicleFx() { return definitions_Installed().Get<VehicleFx>(); }
const Table<VehicleSeat>& GetVehicleSeats() { return definitions_Installed().Get<VehicleSeat>(); }
const Table<Warzone>& GetWarzones() { return definitions_Installed().Get<Warzone>(); }
const Table<Weapon>& GetWeapons() { return definitions_Installed().Get<Weapon>(); }
const Table<WeatherBase>& GetWeatherBases() { return definitions_Installed().Get<WeatherBase>(); }
const Table<WeatherPart>& GetWeatherParts() { return definitions_Installed().Get<WeatherPart>(); }
const Table<WorldInfo>& GetWorldInfo() { return definitions_Installed().Get<WorldInfo>(); }
const Table<WorldModel>& GetWorldModels() { return definitions_Installed().Get<WorldModel>(); }

}  // namespace Def

// The lookups from here on go by row id through definitions_Find and may return null, so the
// result must be tested. A returned row belongs to the database and must not be freed or kept past
// its replacement.
const Def::Item* FindItemDef(std::int32_t id) { return definitions_Find<Def::Item>(id); }
const Def::Npc* FindNpcDef(std::int32_t id) { return definitions_Find<Def::Npc>(id); }
const Def::Character* FindCharacterDef(std::int32_t id) { return definitions_Find<Def::Character>(id); }
const Def::Weapon* FindWeaponDef(std::int32_t id) { return definitions_Find<Def::Weapon>(id); }
const Def::Vehicle* FindVehicleDef(std::int32_t id) { return definitions_Find<Def::Vehicle>(id); }
const Def::ModelTexture* FindModelTextureDef(std::int32_t id) { return definitions_Find<Def::ModelTexture>(id); }
const Def::Profession* FindProfessionDef(std::int32_t id) { return definitions_Find<Def::Profession>(id); }
const Def::Skill* FindSkillDef(std::int32_t id) { return definitions_Find<Def::Skill>(id); }
const Def::MissionBase* FindMissionDef(std::int32_t id) { return definitions_Find<Def::MissionBase>(id); }
const Def::NpcFamily* FindNpcFamilyDef(std::int32_t id) { return definitions_Find<Def::NpcFamily>(id); }
const Def::NpcGroupSpawn* FindNpcGroupSpawnDef(std::int32_t id) { return definitions_Find<Def::NpcGroupSpawn>(id); }
// Returns a single table entry for the id, not an array, despite the plural in its name.
const Def::NpcGroupSpawnChild* FindNpcGroupSpawnChildren(std::int32_t id) {
    return definitions_Find<Def::NpcGroupSpawnChild>(id);
}
const Def::ItemContainer* FindItemContainerDef(std::int32_t id) { return definitions_Find<Def::ItemContainer>(id); }
// The setting's index serves as the row id in its table.
const Def::GameplaySetting* FindGameplaySettingDef(std::int32_t index) {
    return definitions_Find<Def::GameplaySetting>(index);
}

const Def::WorldInfo* FindWorldInfoDef(std::int32_t id) { return definitions_Find<Def::WorldInfo>(id); }
// Searches by world rather than by row id. If several rows name the same world, the first in table
// order is returned.
const Def::Map* FindMapDef(std::int32_t worldId) {
    // GetMaps needs an installed database, so its absence has to be caught here.
    if (!Def::HasDatabase()) return nullptr;
    // Maps rows are keyed by their own id; the world is a column, and the table is small.
    for (const Def::Map& row : Def::GetMaps())
        if (row.WorldId == worldId) return &row;
    return nullptr;
}
const Def::Outpost* FindOutpostDef(std::int32_t id) { return definitions_Find<Def::Outpost>(id); }
const Def::Faction* FindFactionDef(std::int32_t id) { return definitions_Find<Def::Faction>(id); }
const Def::ActionModifier* FindActionModifierDef(std::int32_t id) { return definitions_Find<Def::ActionModifier>(id); }
const Def::Apartment* FindApartmentDef(std::int32_t id) { return definitions_Find<Def::Apartment>(id); }
const Def::Armor* FindArmorDef(std::int32_t id) { return definitions_Find<Def::Armor>(id); }
const Def::CharAction* FindCharActionDef(std::int32_t id) { return definitions_Find<Def::CharAction>(id); }
const Def::Drug* FindDrugDef(std::int32_t id) { return definitions_Find<Def::Drug>(id); }
const Def::ItemModifier* FindItemModifierDef(std::int32_t id) { return definitions_Find<Def::ItemModifier>(id); }
const Def::ItemPlan* FindItemPlanDef(std::int32_t id) { return definitions_Find<Def::ItemPlan>(id); }
const Def::Implant* FindImplantDef(std::int32_t id) { return definitions_Find<Def::Implant>(id); }
const Def::Ammo* FindAmmoDef(std::int32_t id) { return definitions_Find<Def::Ammo>(id); }
const Def::Damage* FindDamageDef(std::int32_t id) { return definitions_Find<Def::Damage>(id); }
const Def::SubSkill* FindSubSkillDef(std::int32_t id) { return definitions_Find<Def::SubSkill>(id); }
const Def::Shot* FindShotDef(std::int32_t id) { return definitions_Find<Def::Shot>(id); }

namespace {

// Collects pointers to all rows of a table in table order. The vector belongs to the caller, the
// rows to the database; without a database the vector is empty.
template <class Row>
std::vector<const Row*> definitions_ListAll() {
    std::vector<const Row*> rows;
    if (!g_DefDatabase) return rows;
    const auto& table = g_DefDatabase->Get<Row>();
    rows.reserve(table.Size());
    for (const Row& row : table) rows.push_back(&row);
    return rows;
}

}  // namespace

std::vector<const Def::Item*> ListAllItemDefs() { return definitions_ListAll<Def::Item>(); }
std::vector<const Def::SubSkill*> ListAllSubSkillDefs() { return definitions_ListAll<Def::SubSkill>(); }
std::vector<const Def::Recycle*> ListAllRecycleDefs() { return definitions_ListAll<Def::Recycle>(); }

// Gives the same kind of result as the lists above: one pointer per skill row in table order, or
// an empty vector without a database.
std::vector<const Def::Skill*> GetAllSkillDefs() {
    std::vector<const Def::Skill*> skills;
    if (!g_DefDatabase) return skills;
    const auto& table = g_DefDatabase->Get<Def::Skill>();
    skills.reserve(table.Size());
    for (const Def::Skill& skill : table) skills.push_back(&skill);
    return skills;
}

// Derives the skill counts and the sub-skill map from the installed database. Run it after each
// CreateDatabase, since nothing here calls it on its own. It may be repeated, because it begins by
// resetting all three values.
void InitSkillTables(HOSTCONTEXT*) {
    g_DefSkillOfSubSkill.fill(0);
    // These are the results when there is no database or the tables are empty: a skill count of 1,
    // which covers only id 0, and a sub-skill count of 0.
    g_DefSkillCount = 1;
    g_DefSubSkillCount = 0;
    if (!g_DefDatabase) return;
    const auto& skills = g_DefDatabase->Get<Def::Skill>();
    // The count comes from the last row's id so that it can bound a loop over ids: a last EntryId
    // of 14 gives 15, even if ids in between are missing. This relies on the last row having the
    // highest id.
    if (!skills.Empty()) g_DefSkillCount = skills.Rows().back().EntryId + 1;
    const auto& subSkills = g_DefDatabase->Get<Def::SubSkill>();
    if (!subSkills.Empty()) g_DefSubSkillCount = subSkills.Rows().back().EntryId + 1;
    for (const Def::Skill& skill : skills) {
        // The map holds a byte per sub-skill: skill ids above 255 cannot own one.
        if (skill.EntryId <= 0 || skill.EntryId > 255) continue;
        // Sub-skill ids outside 1 to 59 are skipped because the map has no place for them. If
        // skill 7 lists 12, 13 and 60, entries 12 and 13 become 7 and 60 is ignored. When two
        // skills list the same sub-skill, the later row wins.
        for (std::int32_t sub : skill.SubSkillIds)
            if (sub > 0 && sub < definitions_SubSkillSlots)
                g_DefSkillOfSubSkill[static_cast<std::size_t>(sub)] = static_cast<std::uint8_t>(skill.EntryId);
    }
}

// A second name for InitSkillTables, with the same effect.
void BuildSkillTables(HOSTCONTEXT* context) { InitSkillTables(context); }

// One past the last skill id, as set by the latest InitSkillTables; 0 before the first.
int GetSkillCount() { return g_DefSkillCount; }

// One past the last sub-skill id. It may exceed the size of the owner map, so an id below this
// count can still have no known owner.
int GetSubSkillCount() { return g_DefSubSkillCount; }

// Returns the owning skill's id, or 0 when no skill lists the sub-skill or InitSkillTables has not
// filled the map.
std::int32_t GetSkillOfSubSkill(std::int32_t subSkill) {
    // Ids come from data and the server: anything outside the map owns no skill.
    if (subSkill <= 0 || subSkill >= definitions_SubSkillSlots) return 0;
    return g_DefSkillOfSubSkill[static_cast<std::size_t>(subSkill)];
}

// Returns the item type ids of one group and stores their number in count, which may be null. Keys
// 1 to 1023 name trader groups, and a loot group is asked for by its id plus 1024, so loot group 5
// is key 1029. The array is borrowed: it stays valid until FreeItemGroupTable, which changing the
// database also calls.
const std::uint16_t* GetItemTypesByGroup(HOSTCONTEXT*, std::int32_t key, std::int32_t* count) {
    // Set before any early return, so a null result always comes with a count of 0.
    if (count) *count = 0;
    if (key <= 0 || key >= definitions_GroupKeys || !g_DefDatabase) return nullptr;
    // The first valid request scans all items once and fills the lists of every group; later
    // requests only index the array.
    if (!g_DefItemGroups) {
        // Filled through a local pointer and published at the end, so an exception during the
        // build leaves the global null and the next call starts afresh.
        auto groups = std::make_unique<std::array<std::vector<std::uint16_t>, definitions_GroupKeys>>();
        for (const Def::Item& item : g_DefDatabase->Get<Def::Item>()) {
            // The lists hold 16-bit type ids, as item records do.
            if (item.EntryId < 0 || item.EntryId > 0xFFFF) continue;
            const auto type = static_cast<std::uint16_t>(item.EntryId);
            // An item may belong to a trader group and a loot group at once and then appears in
            // both lists. An id outside 1 to 1023 adds it to neither, which keeps the two key
            // ranges from overlapping.
            if (item.TraderGroupId >= 1 && item.TraderGroupId <= 1023)
                (*groups)[static_cast<std::size_t>(item.TraderGroupId)].push_back(type);
            if (item.LootGroupId >= 1 && item.LootGroupId <= 1023)
                (*groups)[static_cast<std::size_t>(item.LootGroupId + 1024)].push_back(type);
        }
        g_DefItemGroups = std::move(groups);
    }
    const std::vector<std::uint16_t>& list = (*g_DefItemGroups)[static_cast<std::size_t>(key)];
    // A group without items looks the same to the caller as an invalid key: null and a count of 0.
    // Key 1024 also ends here, as no item is ever stored under it.
    if (list.empty()) return nullptr;
    if (count) *count = static_cast<std::int32_t>(list.size());
    return list.data();
}

// Invalidates the arrays returned by GetItemTypesByGroup; the next call rebuilds them from
// whatever database is then installed. Calling it with nothing built has no effect.
void FreeItemGroupTable() { g_DefItemGroups.reset(); }
