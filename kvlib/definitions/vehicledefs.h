// The vehicle tables: their row classes, each with its column list.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "definitions/rowcolumns.h"

namespace Def {

namespace Detail {

// Row records: the columns of one CSV row of a grouped table but its EntryId.
struct VehicleArmorRow {
    explicit VehicleArmorRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct VehicleFxRow {
    explicit VehicleFxRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};

}  // namespace Detail

// Slot 64, "Vehicles.csv".
struct Vehicle : Detail::Entry {
    explicit Vehicle(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Vehicle::EntryId)};
    }
};

// Slot 65, "VehicleArmors.csv".
struct VehicleArmor : Detail::MultiEntry<Detail::VehicleArmorRow> {
    explicit VehicleArmor(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &VehicleArmor::EntryId)};
    }
};

// Slot 66, "VehicleFx.csv".
struct VehicleFx : Detail::MultiEntry<Detail::VehicleFxRow> {
    explicit VehicleFx(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &VehicleFx::EntryId)};
    }
};

// Slot 67, "VehicleSeats.csv".
struct VehicleSeat : Detail::Entry {
    explicit VehicleSeat(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &VehicleSeat::EntryId)};
    }
};

}  // namespace Def
