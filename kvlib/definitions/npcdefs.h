// The NPC, mission, trader, hack and terminal tables: their row classes, each with its column list.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "definitions/rowcolumns.h"

namespace Def {

namespace Detail {

// Row records: the columns of one CSV row of a grouped table but its EntryId.
struct HackTargetRow {
    explicit HackTargetRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct MissionNpcRow {
    explicit MissionNpcRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct MissionTargetRow {
    explicit MissionTargetRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct NpcArmorRow {
    explicit NpcArmorRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct NpcGroupSpawnChildRow {
    explicit NpcGroupSpawnChildRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct TraderItemRow {
    explicit TraderItemRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};

}  // namespace Detail

// Slot 22, "Hacks.csv".
struct Hack : Detail::Entry {
    explicit Hack(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Hack::EntryId)};
    }

    std::vector<const Detail::HackTargetRow*> Targets;
};

// Slot 23, "HackTargets.csv".
struct HackTarget : Detail::MultiEntry<Detail::HackTargetRow> {
    explicit HackTarget(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &HackTarget::EntryId)};
    }
};

// Slot 38, "MissionBases.csv".
struct MissionBase : Detail::Entry {
    explicit MissionBase(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &MissionBase::EntryId)};
    }

    std::vector<const Detail::MissionNpcRow*> Npcs;
    std::vector<const Detail::MissionTargetRow*> Targets;
};

// Slot 39, "MissionNpcs.csv".
struct MissionNpc : Detail::MultiEntry<Detail::MissionNpcRow> {
    explicit MissionNpc(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &MissionNpc::EntryId)};
    }
};

// Slot 40, "MissionTargets.csv".
struct MissionTarget : Detail::MultiEntry<Detail::MissionTargetRow> {
    explicit MissionTarget(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &MissionTarget::EntryId)};
    }
};

// Slot 42, "Npcs.csv".
struct Npc : Detail::Entry {
    explicit Npc(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Npc::EntryId)};
    }
};

// Slot 43, "NpcArmors.csv".
struct NpcArmor : Detail::MultiEntry<Detail::NpcArmorRow> {
    explicit NpcArmor(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &NpcArmor::EntryId)};
    }
};

// Slot 44, "NpcFamilies.csv".
struct NpcFamily : Detail::Entry {
    explicit NpcFamily(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &NpcFamily::EntryId)};
    }
};

// Slot 45, "NpcGroupSpawns.csv".
struct NpcGroupSpawn : Detail::Entry {
    explicit NpcGroupSpawn(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &NpcGroupSpawn::EntryId)};
    }

    std::vector<const Detail::NpcGroupSpawnChildRow*> Children;
};

// Slot 46, "NpcGroupSpawnChildren.csv".
struct NpcGroupSpawnChild : Detail::MultiEntry<Detail::NpcGroupSpawnChildRow> {
    explicit NpcGroupSpawnChild(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &NpcGroupSpawnChild::EntryId)};
    }
};

// Slot 57, "Scripts.csv".
struct Script : Detail::Entry {
    explicit Script(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Script::EntryId)};
    }
};

// Slot 61, "Terminals.csv".
struct Terminal : Detail::Entry {
    explicit Terminal(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Terminal::EntryId)};
    }
};

// Slot 62, "Traders.csv".
struct Trader : Detail::Entry {
    explicit Trader(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Trader::EntryId)};
    }

    std::vector<const Detail::TraderItemRow*> Items;
};

// Slot 63, "TraderItems.csv".
struct TraderItem : Detail::MultiEntry<Detail::TraderItemRow> {
    explicit TraderItem(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &TraderItem::EntryId)};
    }
};

}  // namespace Def
