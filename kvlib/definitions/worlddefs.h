// The world, map, outpost, route and weather tables: their row classes, each with its column list.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "definitions/rowcolumns.h"

namespace Def {

// Enumeration columns, held as the integer the file gives; values are the game's.
enum class WorldInfoFlags : std::int32_t {};
enum class WorldInfoType : std::int32_t {};
enum class WorldModelUseFlags : std::int32_t {};
enum class WorldModelType : std::int32_t {};
enum class OutpostType : std::int32_t {};
enum class RouteMenuTarget : std::int32_t {};
enum class RouteSubMenuDestinationType : std::int32_t {};
enum class WeatherBaseTargetType : std::int32_t {};

namespace Detail {

// Row records: the columns of one CSV row of a grouped table but its EntryId.
struct MapLegendRow {
    explicit MapLegendRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Int>("IconId", &MapLegendRow::IconId),
                          Col<ColumnType::String>("Description", &MapLegendRow::Description)};
    }

    std::int32_t IconId = 0;
    std::string Description;
};
struct OutpostInfluenceRow {
    explicit OutpostInfluenceRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Int>("MapSquareX", &OutpostInfluenceRow::MapSquareX),
                          Col<ColumnType::Int>("MapSquareY", &OutpostInfluenceRow::MapSquareY)};
    }

    std::int32_t MapSquareX = 0;
    std::int32_t MapSquareY = 0;
};
struct WeatherPartRow {
    explicit WeatherPartRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Int>("Id", &WeatherPartRow::Id),
                          Col<ColumnType::Int>("Length", &WeatherPartRow::Length)};
    }

    std::int32_t Id = 0;
    std::int32_t Length = 0;
};

}  // namespace Detail

// Slot 3, "Apartments.csv".
struct Apartment : Detail::Entry {
    explicit Apartment(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Apartment::EntryId),
                          Detail::Col<Detail::ColumnType::String>("Name", &Apartment::Name),
                          Detail::Col<Detail::ColumnType::String>("WorldName", &Apartment::WorldName),
                          Detail::Col<Detail::ColumnType::Int>("FactionId", &Apartment::FactionId),
                          Detail::Col<Detail::ColumnType::IntList>("AppPlaceIds", &Apartment::AppPlaceIds)};
    }

    std::string Name;
    std::string WorldName;
    std::int32_t FactionId = 0;
    std::vector<std::int32_t> AppPlaceIds;
};

// Slot 4, "AppPlaces.csv".
struct AppPlaces : Detail::Entry {
    explicit AppPlaces(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &AppPlaces::EntryId),
                          Detail::Col<Detail::ColumnType::String>("Description", &AppPlaces::Description),
                          Detail::Col<Detail::ColumnType::Int>("ExitWorldId", &AppPlaces::ExitWorldId),
                          Detail::Col<Detail::ColumnType::Int>("ExitWorldEntity", &AppPlaces::ExitWorldEntity),
                          Detail::Col<Detail::ColumnType::Int>("SewerLevelOrFactionId", &AppPlaces::SewerLevelOrFactionId)};
    }

    std::string Description;
    std::int32_t ExitWorldId = 0;
    std::int32_t ExitWorldEntity = 0;
    std::int32_t SewerLevelOrFactionId = 0;
};

// Slot 14, "DBCommands.csv": never read; its table stays empty.

// Slot 36, "Maps.csv".
struct Map : Detail::Entry {
    explicit Map(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Map::EntryId),
                          Detail::Col<Detail::ColumnType::Int>("WorldId", &Map::WorldId),
                          Detail::Col<Detail::ColumnType::Int>("BitmapId", &Map::BitmapId),
                          Detail::Col<Detail::ColumnType::Int>("BitmapRefX", &Map::BitmapRefX),
                          Detail::Col<Detail::ColumnType::Int>("BitmapRefY", &Map::BitmapRefY),
                          Detail::Col<Detail::ColumnType::Float>("WorldRefX", &Map::WorldRefX),
                          Detail::Col<Detail::ColumnType::Float>("WorldRefZ", &Map::WorldRefZ),
                          Detail::Col<Detail::ColumnType::Float>("Scale", &Map::Scale),
                          Detail::Col<Detail::ColumnType::Float>("WorldMapRefX", &Map::WorldMapRefX),
                          Detail::Col<Detail::ColumnType::Float>("WorldMapRefY", &Map::WorldMapRefY)};
    }

    std::int32_t WorldId = 0;
    std::int32_t BitmapId = 0;
    std::int32_t BitmapRefX = 0;
    std::int32_t BitmapRefY = 0;
    float WorldRefX = 0.0f;
    float WorldRefZ = 0.0f;
    float Scale = 0.0f;
    float WorldMapRefX = 0.0f;
    float WorldMapRefY = 0.0f;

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
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Outpost::EntryId),
                          Detail::Col<Detail::ColumnType::String>("Name", &Outpost::Name),
                          Detail::Col<Detail::ColumnType::Int>("DefaultFaction", &Outpost::DefaultFaction),
                          Detail::Col<Detail::ColumnType::Float>("TurnOver", &Outpost::TurnOver),
                          Detail::Col<Detail::ColumnType::Float>("Reward", &Outpost::Reward),
                          Detail::Col<Detail::ColumnType::Int>("SecurityCount", &Outpost::SecurityCount),
                          Detail::Col<Detail::ColumnType::Enum>("Type", &Outpost::Type)};
    }

    std::string Name;
    std::int32_t DefaultFaction = 0;
    float TurnOver = 0.0f;
    float Reward = 0.0f;
    std::int32_t SecurityCount = 0;
    OutpostType Type{};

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
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Respawn::EntryId),
                          Detail::Col<Detail::ColumnType::Int>("WorldId", &Respawn::WorldId),
                          Detail::Col<Detail::ColumnType::Int>("StationId", &Respawn::StationId),
                          Detail::Col<Detail::ColumnType::Int>("HazardLevel", &Respawn::HazardLevel),
                          Detail::Col<Detail::ColumnType::String>("Description", &Respawn::Description),
                          Detail::Col<Detail::ColumnType::Int>("LocationValueX", &Respawn::LocationValueX),
                          Detail::Col<Detail::ColumnType::Int>("LocationValueY", &Respawn::LocationValueY)};
    }

    std::int32_t WorldId = 0;
    std::int32_t StationId = 0;
    std::int32_t HazardLevel = 0;
    std::string Description;
    std::int32_t LocationValueX = 0;
    std::int32_t LocationValueY = 0;
};

// Slot 55, "RouteMenus.csv".
struct RouteMenu : Detail::Entry {
    explicit RouteMenu(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &RouteMenu::EntryId),
                          Detail::Col<Detail::ColumnType::String>("Description", &RouteMenu::Description),
                          Detail::Col<Detail::ColumnType::Int>("IdStart", &RouteMenu::IdStart),
                          Detail::Col<Detail::ColumnType::Int>("IdEnd", &RouteMenu::IdEnd),
                          Detail::Col<Detail::ColumnType::Float>("HorizontalTolerance", &RouteMenu::HorizontalTolerance),
                          Detail::Col<Detail::ColumnType::Float>("VerticalTolerance", &RouteMenu::VerticalTolerance),
                          Detail::Col<Detail::ColumnType::Enum>("Target", &RouteMenu::Target)};
    }

    std::string Description;
    std::int32_t IdStart = 0;
    std::int32_t IdEnd = 0;
    float HorizontalTolerance = 0.0f;
    float VerticalTolerance = 0.0f;
    RouteMenuTarget Target{};
};

// Slot 56, "RouteSubMenus.csv".
struct RouteSubMenu : Detail::Entry {
    explicit RouteSubMenu(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &RouteSubMenu::EntryId),
                          Detail::Col<Detail::ColumnType::String>("Description", &RouteSubMenu::Description),
                          Detail::Col<Detail::ColumnType::Int>("DestinationAuxType", &RouteSubMenu::DestinationAuxType),
                          Detail::Col<Detail::ColumnType::Enum>("DestinationType", &RouteSubMenu::DestinationType)};
    }

    std::string Description;
    std::int32_t DestinationAuxType = 0;
    RouteSubMenuDestinationType DestinationType{};
};

// Slot 68, "Warzones.csv".
struct Warzone : Detail::Entry {
    explicit Warzone(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Warzone::EntryId),
                          Detail::Col<Detail::ColumnType::String>("Name", &Warzone::Name),
                          Detail::Col<Detail::ColumnType::Int>("Type", &Warzone::Type),
                          Detail::Col<Detail::ColumnType::Float>("Reward", &Warzone::Reward),
                          Detail::Col<Detail::ColumnType::Int>("SecurityCount", &Warzone::SecurityCount)};
    }

    std::string Name;
    std::int32_t Type = 0;
    float Reward = 0.0f;
    std::int32_t SecurityCount = 0;
};

// Slot 71, "WeatherBases.csv".
struct WeatherBase : Detail::Entry {
    explicit WeatherBase(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &WeatherBase::EntryId),
                          Detail::Col<Detail::ColumnType::Int>("TargetId", &WeatherBase::TargetId),
                          Detail::Col<Detail::ColumnType::Enum>("TargetType", &WeatherBase::TargetType)};
    }

    std::int32_t TargetId = 0;
    WeatherBaseTargetType TargetType{};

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
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &WorldInfo::EntryId),
                          Detail::Col<Detail::ColumnType::String>("Name", &WorldInfo::Name),
                          Detail::Col<Detail::ColumnType::String>("DatPathOverride", &WorldInfo::DatPathOverride),
                          Detail::Col<Detail::ColumnType::Int>("MusicSet", &WorldInfo::MusicSet),
                          Detail::Col<Detail::ColumnType::Int>("SkyActorIndex", &WorldInfo::SkyActorIndex),
                          Detail::Col<Detail::ColumnType::Int>("SkyActorSection", &WorldInfo::SkyActorSection),
                          Detail::Col<Detail::ColumnType::Vec3>("SkyStartRotation", &WorldInfo::SkyStartRotation),
                          Detail::Col<Detail::ColumnType::Enum>("Flags", &WorldInfo::Flags),
                          Detail::Col<Detail::ColumnType::Enum>("Type", &WorldInfo::Type)};
    }

    std::string Name;
    std::string DatPathOverride;
    std::int32_t MusicSet = 0;
    std::int32_t SkyActorIndex = 0;
    std::int32_t SkyActorSection = 0;
    kvVector3 SkyStartRotation{};
    WorldInfoFlags Flags{};
    WorldInfoType Type{};
};

// Slot 74, "WorldModels.csv".
struct WorldModel : Detail::Entry {
    explicit WorldModel(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &WorldModel::EntryId),
                          Detail::Col<Detail::ColumnType::String>("Name", &WorldModel::Name),
                          Detail::Col<Detail::ColumnType::Int>("Value", &WorldModel::Value),
                          Detail::Col<Detail::ColumnType::Int>("HackDifficulty", &WorldModel::HackDifficulty),
                          Detail::Col<Detail::ColumnType::Int>("HackCounter", &WorldModel::HackCounter),
                          Detail::Col<Detail::ColumnType::Int>("UseSound", &WorldModel::UseSound),
                          Detail::Col<Detail::ColumnType::Enum>("UseFlags", &WorldModel::UseFlags),
                          Detail::Col<Detail::ColumnType::Enum>("Type", &WorldModel::Type)};
    }

    std::string Name;
    std::int32_t Value = 0;
    std::int32_t HackDifficulty = 0;
    std::int32_t HackCounter = 0;
    std::int32_t UseSound = 0;
    WorldModelUseFlags UseFlags{};
    WorldModelType Type{};
};

}  // namespace Def
