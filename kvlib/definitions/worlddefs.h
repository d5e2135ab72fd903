// The world, map, outpost, route and weather tables: their row classes, each with its column list.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "definitions/rowcolumns.h"

namespace Def {

namespace Detail {

// Row records: the columns of one CSV row of a grouped table but its EntryId.
struct MapLegendRow {
    explicit MapLegendRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct OutpostInfluenceRow {
    explicit OutpostInfluenceRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct WeatherPartRow {
    explicit WeatherPartRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};

}  // namespace Detail

// Slot 3, "Apartments.csv".
struct Apartment : Detail::Entry {
    explicit Apartment(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Apartment::EntryId)};
    }
};

// Slot 4, "AppPlaces.csv".
struct AppPlaces : Detail::Entry {
    explicit AppPlaces(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &AppPlaces::EntryId)};
    }
};

// Slot 14, "DBCommands.csv": never read; its table stays empty.

// Slot 36, "Maps.csv".
struct Map : Detail::Entry {
    explicit Map(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Map::EntryId)};
    }

    std::vector<const Detail::MapLegendRow*> Legends;
};

// Slot 37, "MapLegends.csv".
struct MapLegend : Detail::MultiEntry<Detail::MapLegendRow> {
    explicit MapLegend(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &MapLegend::EntryId)};
    }
};

// Slot 47, "Outposts.csv".
struct Outpost : Detail::Entry {
    explicit Outpost(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Outpost::EntryId)};
    }

    std::vector<const Detail::OutpostInfluenceRow*> Influences;
};

// Slot 48, "OutpostInfluences.csv".
struct OutpostInfluence : Detail::MultiEntry<Detail::OutpostInfluenceRow> {
    explicit OutpostInfluence(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &OutpostInfluence::EntryId)};
    }
};

// Slot 54, "Respawns.csv".
struct Respawn : Detail::Entry {
    explicit Respawn(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Respawn::EntryId)};
    }
};

// Slot 55, "RouteMenus.csv".
struct RouteMenu : Detail::Entry {
    explicit RouteMenu(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &RouteMenu::EntryId)};
    }
};

// Slot 56, "RouteSubMenus.csv".
struct RouteSubMenu : Detail::Entry {
    explicit RouteSubMenu(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &RouteSubMenu::EntryId)};
    }
};

// Slot 68, "Warzones.csv".
struct Warzone : Detail::Entry {
    explicit Warzone(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Warzone::EntryId)};
    }
};

// Slot 71, "WeatherBases.csv".
struct WeatherBase : Detail::Entry {
    explicit WeatherBase(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &WeatherBase::EntryId)};
    }

    std::vector<const Detail::WeatherPartRow*> Parts;
};

// Slot 72, "WeatherParts.csv".
struct WeatherPart : Detail::MultiEntry<Detail::WeatherPartRow> {
    explicit WeatherPart(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &WeatherPart::EntryId)};
    }
};

// Slot 73, "WorldInfo.csv".
struct WorldInfo : Detail::Entry {
    explicit WorldInfo(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &WorldInfo::EntryId)};
    }
};

// Slot 74, "WorldModels.csv".
struct WorldModel : Detail::Entry {
    explicit WorldModel(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &WorldModel::EntryId)};
    }
};

}  // namespace Def
