// The world, map, outpost, route and weather tables: the column list of each row class.
#pragma once

#include <tuple>

#include "definitions/worlddefs.h"
#include "definitions/rowcolumns.h"

namespace Def {

namespace Detail {

// Holds the data columns of one legend row; MapLegend lists the key. The tuple deduces its element
// types from the Col results, so an Int and a String entry can stand side by side without a common
// type.
constexpr auto MapLegendRow::Columns() {
    return std::tuple{Col<ColumnType::Int>("IconId", &MapLegendRow::IconId),
                      Col<ColumnType::String>("Description", &MapLegendRow::Description)};
}
// One row holds a single X and Y pair, so a group that covers three squares takes three rows with
// the same EntryId.
constexpr auto OutpostInfluenceRow::Columns() {
    return std::tuple{Col<ColumnType::Int>("MapSquareX", &OutpostInfluenceRow::MapSquareX),
                      Col<ColumnType::Int>("MapSquareY", &OutpostInfluenceRow::MapSquareY)};
}
// Id is a data column of the row and not the group key, which is WeatherPart::EntryId. Length is
// an Int here, while DamageDotRow::Length in the weapon tables is a Float, so the two are not
// interchangeable in shared code.
constexpr auto WeatherPartRow::Columns() {
    return std::tuple{Col<ColumnType::Int>("Id", &WeatherPartRow::Id),
                      Col<ColumnType::Int>("Length", &WeatherPartRow::Length)};
}

}  // namespace Detail

// AppPlaceIds is an IntList, so a single row can carry several ids, and the table needs no
// separate row record for them.
constexpr auto Apartment::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Apartment::EntryId),
                      Detail::Col<Detail::ColumnType::String>("Name", &Apartment::Name),
                      Detail::Col<Detail::ColumnType::String>("WorldName", &Apartment::WorldName),
                      Detail::Col<Detail::ColumnType::Int>("FactionId", &Apartment::FactionId),
                      Detail::Col<Detail::ColumnType::IntList>("AppPlaceIds", &Apartment::AppPlaceIds)};
}
// SewerLevelOrFactionId is one number with two possible meanings. The list loads it the same way
// in both cases and does not record which one applies, so the code that uses the row has to know.
constexpr auto AppPlaces::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &AppPlaces::EntryId),
                      Detail::Col<Detail::ColumnType::String>("Description", &AppPlaces::Description),
                      Detail::Col<Detail::ColumnType::Int>("ExitWorldId", &AppPlaces::ExitWorldId),
                      Detail::Col<Detail::ColumnType::Int>("ExitWorldEntity", &AppPlaces::ExitWorldEntity),
                      Detail::Col<Detail::ColumnType::Int>("SewerLevelOrFactionId", &AppPlaces::SewerLevelOrFactionId)};
}
// The bitmap reference is a pair of Ints and the world reference a pair of Floats. The world pair
// is X and Z, whereas WorldMapRefX and WorldMapRefY are X and Y, so do not pair the fields by
// position alone when using them.
constexpr auto Map::Columns() {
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
// IconId and Description are read through MapLegendRow, so a column added for legend rows goes in
// that list.
constexpr auto MapLegend::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &MapLegend::EntryId)};
}
// Type is an Enum here but an Int in Warzone, so code that handles both classes cannot treat the
// two fields alike. Reward and SecurityCount have the same kinds in both.
constexpr auto Outpost::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Outpost::EntryId),
                      Detail::Col<Detail::ColumnType::String>("Name", &Outpost::Name),
                      Detail::Col<Detail::ColumnType::Int>("DefaultFaction", &Outpost::DefaultFaction),
                      Detail::Col<Detail::ColumnType::Float>("TurnOver", &Outpost::TurnOver),
                      Detail::Col<Detail::ColumnType::Float>("Reward", &Outpost::Reward),
                      Detail::Col<Detail::ColumnType::Int>("SecurityCount", &Outpost::SecurityCount),
                      Detail::Col<Detail::ColumnType::Enum>("Type", &Outpost::Type)};
}
// The square coordinates are listed by OutpostInfluenceRow; here the key identifies the group they
// belong to.
constexpr auto OutpostInfluence::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &OutpostInfluence::EntryId)};
}
// EntryId, WorldId and StationId are three separate Ints. The key identifies the respawn row
// itself and does not stand in for either of the others, even where the numbers happen to match.
// The compiler cannot tell them apart, so check the field name when passing one on.
constexpr auto Respawn::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Respawn::EntryId),
                      Detail::Col<Detail::ColumnType::Int>("WorldId", &Respawn::WorldId),
                      Detail::Col<Detail::ColumnType::Int>("StationId", &Respawn::StationId),
                      Detail::Col<Detail::ColumnType::Int>("HazardLevel", &Respawn::HazardLevel),
                      Detail::Col<Detail::ColumnType::String>("Description", &Respawn::Description),
                      Detail::Col<Detail::ColumnType::Int>("LocationValueX", &Respawn::LocationValueX),
                      Detail::Col<Detail::ColumnType::Int>("LocationValueY", &Respawn::LocationValueY)};
}
// IdStart and IdEnd are loaded as two independent numbers. The list neither orders them nor says
// whether the end belongs to the range, so a loop over them depends on what its own code assumes.
constexpr auto RouteMenu::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &RouteMenu::EntryId),
                      Detail::Col<Detail::ColumnType::String>("Description", &RouteMenu::Description),
                      Detail::Col<Detail::ColumnType::Int>("IdStart", &RouteMenu::IdStart),
                      Detail::Col<Detail::ColumnType::Int>("IdEnd", &RouteMenu::IdEnd),
                      Detail::Col<Detail::ColumnType::Float>("HorizontalTolerance", &RouteMenu::HorizontalTolerance),
                      Detail::Col<Detail::ColumnType::Float>("VerticalTolerance", &RouteMenu::VerticalTolerance),
                      Detail::Col<Detail::ColumnType::Enum>("Target", &RouteMenu::Target)};
}
// DestinationType is an Enum and DestinationAuxType a plain Int, despite the similar names.
// Swapping their field pointers would pair each kind with the wrong field.
constexpr auto RouteSubMenu::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &RouteSubMenu::EntryId),
                      Detail::Col<Detail::ColumnType::String>("Description", &RouteSubMenu::Description),
                      Detail::Col<Detail::ColumnType::Int>("DestinationAuxType", &RouteSubMenu::DestinationAuxType),
                      Detail::Col<Detail::ColumnType::Enum>("DestinationType", &RouteSubMenu::DestinationType)};
}
// Shares several column names with Outpost, but the lists are separate: a column added to one
// class does not reach the other.
constexpr auto Warzone::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Warzone::EntryId),
                      Detail::Col<Detail::ColumnType::String>("Name", &Warzone::Name),
                      Detail::Col<Detail::ColumnType::Int>("Type", &Warzone::Type),
                      Detail::Col<Detail::ColumnType::Float>("Reward", &Warzone::Reward),
                      Detail::Col<Detail::ColumnType::Int>("SecurityCount", &Warzone::SecurityCount)};
}
// TargetId is a bare number, so keep it together with TargetType when passing a target on; the id
// alone does not show what kind of target it names.
constexpr auto WeatherBase::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &WeatherBase::EntryId),
                      Detail::Col<Detail::ColumnType::Int>("TargetId", &WeatherBase::TargetId),
                      Detail::Col<Detail::ColumnType::Enum>("TargetType", &WeatherBase::TargetType)};
}
// The key repeats on the rows of one group, so it does not identify a single part. Id and Length
// of each part come from WeatherPartRow.
constexpr auto WeatherPart::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &WeatherPart::EntryId)};
}
// SkyStartRotation is the one Vec3 entry among the world tables, so a single entry fills a whole
// vector field. Flags is listed as Enum, like Type, so the kind does not tell a set of bits from a
// plain choice; the code that reads the field has to.
constexpr auto WorldInfo::Columns() {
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
// UseSound is an Int and not a Bool, so a value such as 250 is a number to keep, not a yes or no.
// UseFlags and Type are both Enums, and HackDifficulty and HackCounter are independent Ints.
constexpr auto WorldModel::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &WorldModel::EntryId),
                      Detail::Col<Detail::ColumnType::String>("Name", &WorldModel::Name),
                      Detail::Col<Detail::ColumnType::Int>("Value", &WorldModel::Value),
                      Detail::Col<Detail::ColumnType::Int>("HackDifficulty", &WorldModel::HackDifficulty),
                      Detail::Col<Detail::ColumnType::Int>("HackCounter", &WorldModel::HackCounter),
                      Detail::Col<Detail::ColumnType::Int>("UseSound", &WorldModel::UseSound),
                      Detail::Col<Detail::ColumnType::Enum>("UseFlags", &WorldModel::UseFlags),
                      Detail::Col<Detail::ColumnType::Enum>("Type", &WorldModel::Type)};
}

}  // namespace Def
