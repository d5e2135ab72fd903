/*
 * Builds the world, map, outpost, route and weather row objects from CSV rows. The constructors do
 * no parsing of their own: they pass the reader and the object to ReadColumns, which is guided by
 * the Columns() list of that class. A new class therefore needs its list in worldcolumns.h,
 * included ahead of the constructors, as well as a constructor here.
 */
#include "definitions/worlddefs.h"

#include "definitions/worldcolumns.h"
#include "definitions/defload.h"

namespace Def {

namespace Detail {

MapLegendRow::MapLegendRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
OutpostInfluenceRow::OutpostInfluenceRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
WeatherPartRow::WeatherPartRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }

}  // namespace Detail

Apartment::Apartment(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
AppPlaces::AppPlaces(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
Map::Map(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
MapLegend::MapLegend(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
Outpost::Outpost(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
OutpostInfluence::OutpostInfluence(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
Respawn::Respawn(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
RouteMenu::RouteMenu(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
RouteSubMenu::RouteSubMenu(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
Warzone::Warzone(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
WeatherBase::WeatherBase(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
WeatherPart::WeatherPart(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
WorldInfo::WorldInfo(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
WorldModel::WorldModel(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }

// Applies the first macro to the single tables and the second to the grouped ones, such as those
// built from the row records above.
KV_DEF_WORLD_TABLES(KV_DEF_DEFINE_SINGLE, KV_DEF_DEFINE_GROUPED)

}  // namespace Def
