// Table loading: single tables (one row per enabled CSV row, ids unique) and
// grouped tables (one entry per run of enabled rows with one id, ids never
// decreasing), and the linking of child groups into their parents' rows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "definitions/csvcolumns.h"
#include "definitions/csvexception.h"
#include "definitions/csvreader.h"
#include "definitions/database.h"
#include "definitions/deftable.h"

namespace Def {

namespace Detail {

template <class Row>
concept IsGroup = requires { typename Row::RecordType; } &&
                  std::is_base_of_v<MultiEntry<typename Row::RecordType>, Row>;

// The level setting of the definitions module, "loglevel.definitions".
const std::int32_t* DefinitionsLogLevel();

// The one record a failed load writes, whatever "loglevel.definitions" says:
// the exception's text, " in definition[", the file, "]".
void LogLoadFailure(const CSV::CSVException& error, std::string_view file);

// The row's "Enabled" flag, its cell looked up once per file; a file without
// the column fails through the named getter, with its message.
inline bool ReadEnabled(const CSV::Reader& reader, const std::string_view* cell) {
    bool enabled = false;
    CSV::ReadCell(reader, cell, "Enabled", enabled);
    return enabled;
}

// Every enabled row of the reader's file, sorted by id. A disabled row is
// skipped without reading any other of its cells.
template <class Row>
std::vector<Row> ReadSingleRows(CSV::Reader& reader) {
    std::vector<Row> rows;
    // Room for every row left, so no row moves while the list grows; when all
    // are enabled the list is already the exact size the table takes over.
    rows.reserve(reader.RemainingLines());
    const std::string_view* enabled = reader.FindColumn("Enabled");
    // An id above every earlier one cannot repeat, and such ids come in rising
    // order, so they are found again by binary search; only the ids that came
    // below that top go into the hash set. A sorted file never fills it.
    std::vector<std::int32_t> rising;
    rising.reserve(rows.capacity());
    std::unordered_set<std::int32_t, EntryIdHash> fallen;
    bool sorted = true;
    while (reader.ReadRow()) {
        if (!ReadEnabled(reader, enabled)) continue;
        rows.emplace_back(reader);
        // Checked after the whole row was read, so a bad cell of it is reported first.
        const std::int32_t id = rows.back().EntryId;
        if (rising.empty() || id > rising.back()) {
            rising.push_back(id);
            continue;
        }
        sorted = false;
        if (std::binary_search(rising.begin(), rising.end(), id) || !fallen.insert(id).second)
            throw CSV::CSVException("EntryId [{}] exists more than once, only one occurrence allowed", id);
    }
    if (sorted) return rows;
    // Ids are unique now, so sorting (id, position) keys orders the rows as a
    // stable sort would, and each row moves once.
    std::vector<std::pair<std::int32_t, std::size_t>> order;
    order.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) order.emplace_back(rows[i].EntryId, i);
    std::sort(order.begin(), order.end());
    std::vector<Row> byId;
    byId.reserve(rows.size());
    for (const auto& [id, position] : order) byId.push_back(std::move(rows[position]));
    return byId;
}

// The groups of the reader's file, in id order. Ids start from -1: the first
// enabled row starts a group when its id is -1 or above (a first -1 is kept as
// a group of its own), and one below -1 is out of order. After it an equal id
// joins the current group, a greater one starts the next, a smaller one is an
// error.
template <class Group>
std::vector<Group> ReadGroupedRows(CSV::Reader& reader) {
    constexpr std::int32_t firstLastId = -1;
    std::vector<Group> groups;
    const std::string_view* enabled = reader.FindColumn("Enabled");
    const std::string_view* entryId = reader.FindColumn("EntryId");
    while (reader.ReadRow()) {
        if (!ReadEnabled(reader, enabled)) continue;
        std::int32_t id = 0;
        CSV::ReadCell(reader, entryId, "EntryId", id);
        const std::int32_t lastId = groups.empty() ? firstLastId : groups.back().EntryId;
        if (id < lastId) throw CSV::CSVException("Entries are out of order | row[{}]", reader.GetRow());
        if (groups.empty() || id > lastId) {
            if (!groups.empty()) groups.back().Rows.shrink_to_fit();
            groups.emplace_back(reader);
        }
        groups.back().Rows.emplace_back(reader);
    }
    if (!groups.empty()) groups.back().Rows.shrink_to_fit();
    return groups;
}

}  // namespace Detail

template <class Row>
void Database::LoadTable(CSV::Reader& reader, std::string_view file, Table<Row>& table) {
    try {
        table.Fill(Detail::ReadSingleRows<Row>(reader));
    } catch (const CSV::CSVException& error) {
        Detail::LogLoadFailure(error, file);
        throw;
    }
}

template <class Group>
void Database::LoadGroupedTable(CSV::Reader& reader, std::string_view file, Table<Group>& table) {
    try {
        table.Fill(Detail::ReadGroupedRows<Group>(reader));
    } catch (const CSV::CSVException& error) {
        Detail::LogLoadFailure(error, file);
        throw;
    }
}

template <class Row>
void Database::LoadTable(std::string_view file, Table<Row>& table) {
    try {
        std::vector<Row> rows;
        {
            CSV::Reader reader(DefinitionPath(file));
            rows = Detail::ReadSingleRows<Row>(reader);
        }
        table.Fill(std::move(rows));
    } catch (const CSV::CSVException& error) {
        Detail::LogLoadFailure(error, file);
        throw;
    }
}

template <class Group>
void Database::LoadGroupedTable(std::string_view file, Table<Group>& table) {
    try {
        std::vector<Group> groups;
        {
            CSV::Reader reader(DefinitionPath(file));
            groups = Detail::ReadGroupedRows<Group>(reader);
        }
        table.Fill(std::move(groups));
    } catch (const CSV::CSVException& error) {
        Detail::LogLoadFailure(error, file);
        throw;
    }
}

template <class Parent, class Group>
void Database::LinkChildTable(Table<Parent>& parents, const Table<Group>& children,
                              std::vector<const typename Group::RecordType*> Parent::*list) {
    for (Parent& row : parents.MutableRows()) {
        const Group* group = children.Find(row.EntryId);
        if (group == nullptr) continue;
        auto& links = row.*list;
        links.reserve(links.size() + group->Rows.size());
        for (const auto& record : group->Rows) links.push_back(&record);
    }
}

// The tables of the master list by area, each once as Single(Row) or
// Grouped(Row). The area's source (itemdefs.cpp, ...) compiles their loaders
// together with its row classes' readers; every other unit only calls them,
// so no unit compiles the readers of all tables.
#define KV_DEF_ITEM_TABLES(Single, Grouped) \
    Single(Armor) Grouped(ArmorModifier) Single(BlueprintPiece) Single(Implant) Grouped(ImplantModifier) \
    Single(Item) Grouped(ItemRestriction) Single(ItemContainer) Grouped(ItemContainerChild) \
    Single(ItemGroup) Single(ItemModifier) Grouped(ItemModifierQualifier) Single(ItemOverlay) \
    Single(ItemPlan) Grouped(ItemPlanItem) Single(Recycle)
#define KV_DEF_WEAPON_TABLES(Single, Grouped) \
    Single(ActionModifier) Grouped(ActionModifierPart) Single(Ammo) Single(Damage) Grouped(DamageInstant) \
    Grouped(DamageDot) Single(Drug) Grouped(DrugModifier) Single(Effect) Single(EffectIcon) Single(Shot) \
    Single(Weapon) Single(WeaponFamily)
#define KV_DEF_CHARACTER_TABLES(Single, Grouped) \
    Single(Character) Grouped(CharAction) Single(CustomAnimString) Single(Faction) Grouped(FactionStanding) \
    Single(ModelTexture) Single(Profession) Grouped(ProfessionMainSkillStats) \
    Grouped(ProfessionSubSkillStats) Grouped(ProfessionStartItem) Single(Skill) Single(SubSkill)
#define KV_DEF_NPC_TABLES(Single, Grouped) \
    Single(Hack) Grouped(HackTarget) Single(MissionBase) Grouped(MissionNpc) Grouped(MissionTarget) \
    Single(Npc) Grouped(NpcArmor) Single(NpcFamily) Single(NpcGroupSpawn) Grouped(NpcGroupSpawnChild) \
    Single(Script) Single(Terminal) Single(Trader) Grouped(TraderItem)
#define KV_DEF_WORLD_TABLES(Single, Grouped) \
    Single(Apartment) Single(AppPlaces) Single(Map) Grouped(MapLegend) Single(Outpost) \
    Grouped(OutpostInfluence) Single(Respawn) Single(RouteMenu) Single(RouteSubMenu) Single(Warzone) \
    Single(WeatherBase) Grouped(WeatherPart) Single(WorldInfo) Single(WorldModel)
#define KV_DEF_VEHICLE_TABLES(Single, Grouped) \
    Single(Vehicle) Grouped(VehicleArmor) Grouped(VehicleFx) Single(VehicleSeat)
#define KV_DEF_GAMEPLAYSETTING_TABLES(Single, Grouped) \
    Single(GameplaySetting)
#define KV_DEF_ALL_TABLES(Single, Grouped)                                                        \
    KV_DEF_ITEM_TABLES(Single, Grouped) KV_DEF_WEAPON_TABLES(Single, Grouped)                       \
    KV_DEF_CHARACTER_TABLES(Single, Grouped) KV_DEF_NPC_TABLES(Single, Grouped)                     \
    KV_DEF_WORLD_TABLES(Single, Grouped) KV_DEF_VEHICLE_TABLES(Single, Grouped)                     \
    KV_DEF_GAMEPLAYSETTING_TABLES(Single, Grouped)

#define KV_DEF_SINGLE_LOADERS(prefix, Row)                                                        \
    prefix template void Database::LoadTable<Row>(std::string_view, Table<Row>&);                 \
    prefix template void Database::LoadTable<Row>(CSV::Reader&, std::string_view, Table<Row>&);
#define KV_DEF_GROUPED_LOADERS(prefix, Group)                                                     \
    prefix template void Database::LoadGroupedTable<Group>(std::string_view, Table<Group>&);      \
    prefix template void Database::LoadGroupedTable<Group>(CSV::Reader&, std::string_view, Table<Group>&);
#define KV_DEF_DECLARE_SINGLE(Row) KV_DEF_SINGLE_LOADERS(extern, Row)
#define KV_DEF_DECLARE_GROUPED(Group) KV_DEF_GROUPED_LOADERS(extern, Group)
#define KV_DEF_DEFINE_SINGLE(Row) KV_DEF_SINGLE_LOADERS(, Row)
#define KV_DEF_DEFINE_GROUPED(Group) KV_DEF_GROUPED_LOADERS(, Group)

KV_DEF_ALL_TABLES(KV_DEF_DECLARE_SINGLE, KV_DEF_DECLARE_GROUPED)

template <std::size_t Slot>
void Database::LoadSlot() {
    using Entry = std::tuple_element_t<Slot, std::remove_cv_t<decltype(kMasterList)>>;
    using Row = typename Entry::RowType;
    const std::string_view file = std::get<Slot>(kMasterList).file;
    if constexpr (Entry::kind == TableKind::Single) {
        static_assert(!Detail::IsGroup<Row>, "a single slot holds plain rows");
        LoadTable(file, std::get<Slot>(tables));
    } else if constexpr (Entry::kind == TableKind::Grouped) {
        static_assert(Detail::IsGroup<Row>, "a grouped slot holds group entries");
        LoadGroupedTable(file, std::get<Slot>(tables));
    }
    // A slot never read keeps its empty table; its file is not even opened.
}

template <std::size_t Slot>
void Database::LinkSlot() {
    using Entry = std::tuple_element_t<Slot, std::remove_cv_t<decltype(kMasterList)>>;
    using Parent = typename Entry::ParentType;
    if constexpr (!std::is_same_v<Parent, NoParent>) {
        static_assert(Entry::kind == TableKind::Grouped, "only grouped tables link into a parent");
        LinkChildTable(std::get<Parent::parentSlot>(tables), std::get<Slot>(tables), Parent::list);
    }
}

}  // namespace Def
