// The world, map, outpost, route and weather tables: their row classes.
// The column lists are in worldcolumns.h and the readers in worlddefs.cpp, so code
// that only reads the fields does not compile them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "definitions/deftable.h"
#include "engine/Engine/vecmath.h"

namespace Def {

namespace CSV {
// Declares the row classes that hold the world tables in memory. Plain tables derive from
// Detail::Entry and list their columns as fields; grouped tables derive from Detail::MultiEntry
// over a small row record and add no fields of their own. Each class pairs a constructor that
// takes a CSV::Reader with a static Columns(). Map, Outpost and WeatherBase also carry vectors of
// pointers to the row records of a grouped table, which is how a parent row reaches its details.
class Reader;
}  // namespace CSV

// Enumeration columns, held as the integer the file gives; values are the game's.
enum class WorldInfoFlags : std::int32_t {};
// With a fixed underlying type and no enumerators, such an enum can hold every 32-bit value, so a
// number without a name is kept as read. Being scoped, it needs an explicit cast to become an
// integer again.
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
    explicit MapLegendRow(const CSV::Reader& reader);
    // The return type is deduced, so code can name Columns() but not call it until the definition
    // has been seen by the compiler.
    static constexpr auto Columns();

    // The initialiser applies when the constructor does not set the field itself, so a skipped
    // column reads as 0 and not as garbage.
    std::int32_t IconId = 0;
    std::string Description;
};
struct OutpostInfluenceRow {
    explicit OutpostInfluenceRow(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t MapSquareX = 0;
    std::int32_t MapSquareY = 0;
};
struct WeatherPartRow {
    explicit WeatherPartRow(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t Id = 0;
    std::int32_t Length = 0;
};

}  // namespace Detail

// Slot 3, "Apartments.csv".
struct Apartment : Detail::Entry {
    // Declaring this constructor removes the implicit default one, so a row cannot be made without
    // a reader; explicit also stops a reader from turning into a row by accident.
    explicit Apartment(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::string Name;
    std::string WorldName;
    std::int32_t FactionId = 0;
    // Plain integers, unlike the pointer vectors of Map or Outpost: using one takes a lookup, but
    // a copied row has nothing in it that can dangle.
    std::vector<std::int32_t> AppPlaceIds;
};

// Slot 4, "AppPlaces.csv".
struct AppPlaces : Detail::Entry {
    explicit AppPlaces(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::string Description;
    std::int32_t ExitWorldId = 0;
    std::int32_t ExitWorldEntity = 0;
    std::int32_t SewerLevelOrFactionId = 0;
};

// Slot 14, "DBCommands.csv": never read; its table stays empty.

// Slot 36, "Maps.csv".
struct Map : Detail::Entry {
    explicit Map(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t WorldId = 0;
    std::int32_t BitmapId = 0;
    std::int32_t BitmapRefX = 0;
    std::int32_t BitmapRefY = 0;
    float WorldRefX = 0.0f;
    float WorldRefZ = 0.0f;
    float Scale = 0.0f;
    float WorldMapRefX = 0.0f;
    float WorldMapRefY = 0.0f;

    // Raw pointers, so destroying a Map frees none of the records. They must stay at the same
    // address for as long as anyone follows these pointers.
    std::vector<const Detail::MapLegendRow*> Legends;
};

// Slot 37, "MapLegends.csv".
struct MapLegend : Detail::MultiEntry<Detail::MapLegendRow> {
    explicit MapLegend(const CSV::Reader& reader);
    static constexpr auto Columns();
};

// Slot 47, "Outposts.csv".
struct Outpost : Detail::Entry {
    explicit Outpost(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::string Name;
    std::int32_t DefaultFaction = 0;
    float TurnOver = 0.0f;
    float Reward = 0.0f;
    std::int32_t SecurityCount = 0;
    // The empty braces give the value 0, even though the enum has no enumerator for it.
    OutpostType Type{};

    // Copying an Outpost copies the pointers only, so both copies share the same records; const
    // keeps either from changing them.
    std::vector<const Detail::OutpostInfluenceRow*> Influences;
};

// Slot 48, "OutpostInfluences.csv".
struct OutpostInfluence : Detail::MultiEntry<Detail::OutpostInfluenceRow> {
    explicit OutpostInfluence(const CSV::Reader& reader);
    static constexpr auto Columns();
};

// Slot 54, "Respawns.csv".
struct Respawn : Detail::Entry {
    explicit Respawn(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t WorldId = 0;
    std::int32_t StationId = 0;
    std::int32_t HazardLevel = 0;
    std::string Description;
    std::int32_t LocationValueX = 0;
    std::int32_t LocationValueY = 0;
};

// Slot 55, "RouteMenus.csv".
struct RouteMenu : Detail::Entry {
    explicit RouteMenu(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::string Description;
    std::int32_t IdStart = 0;
    std::int32_t IdEnd = 0;
    float HorizontalTolerance = 0.0f;
    float VerticalTolerance = 0.0f;
    RouteMenuTarget Target{};
};

// Slot 56, "RouteSubMenus.csv".
struct RouteSubMenu : Detail::Entry {
    explicit RouteSubMenu(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::string Description;
    std::int32_t DestinationAuxType = 0;
    RouteSubMenuDestinationType DestinationType{};
};

// Slot 68, "Warzones.csv".
struct Warzone : Detail::Entry {
    explicit Warzone(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::string Name;
    // A plain integer here, not an enum as in Outpost, so the compiler does not stop it from being
    // mixed with other numbers.
    std::int32_t Type = 0;
    float Reward = 0.0f;
    std::int32_t SecurityCount = 0;
};

// Slot 71, "WeatherBases.csv".
struct WeatherBase : Detail::Entry {
    explicit WeatherBase(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t TargetId = 0;
    WeatherBaseTargetType TargetType{};

    // Empty until filled with pointers; as in Map::Legends, the records belong to someone else.
    std::vector<const Detail::WeatherPartRow*> Parts;
};

// Slot 72, "WeatherParts.csv".
struct WeatherPart : Detail::MultiEntry<Detail::WeatherPartRow> {
    explicit WeatherPart(const CSV::Reader& reader);
    static constexpr auto Columns();
};

// Slot 73, "WorldInfo.csv".
struct WorldInfo : Detail::Entry {
    explicit WorldInfo(const CSV::Reader& reader);
    static constexpr auto Columns();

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
    explicit WorldModel(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::string Name;
    std::int32_t Value = 0;
    std::int32_t HackDifficulty = 0;
    std::int32_t HackCounter = 0;
    std::int32_t UseSound = 0;
    WorldModelUseFlags UseFlags{};
    WorldModelType Type{};
};

}  // namespace Def
