/*
 * Defines the row constructors, each passing its reader and itself to ReadColumns;
 * vehiclecolumns.h must be included because the deduced types of the Columns() lists are needed
 * here.
 */
#include "definitions/vehicledefs.h"

#include "definitions/vehiclecolumns.h"
#include "definitions/defload.h"

namespace Def {

namespace Detail {

VehicleArmorRow::VehicleArmorRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
VehicleFxRow::VehicleFxRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }

}  // namespace Detail

// The base and the fields already have their defaults when the body runs, so ReadColumns works on
// a fully initialized row.
Vehicle::Vehicle(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
VehicleArmor::VehicleArmor(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
VehicleFx::VehicleFx(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
VehicleSeat::VehicleSeat(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }

KV_DEF_VEHICLE_TABLES(KV_DEF_DEFINE_SINGLE, KV_DEF_DEFINE_GROUPED)

}  // namespace Def
