// The vehicle's status record with any bytes, on a vehicle of any seat count: the status
// window reads no more entries than the record holds, its own count or the vehicle's seats.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "iface/ifacevehiclewindows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte is the vehicle's seat count (signed: a broken definition may say less than 0).
    const std::int32_t vehicleSeats = static_cast<std::int8_t>(data[0]);
    const auto record = std::as_bytes(std::span(data + 1, size - 1));
    VEHICLESTATUS status;
    const bool read = ReadVehicleStatus(record, vehicleSeats, &status);
    if (read != (record.size() >= VEHICLESTATUS::Size)) __builtin_trap();
    if (!read) return 0;
    if (status.seats < 0 || status.seats > VEHICLESTATUS::MaxSeats || status.seats > std::max(vehicleSeats, 0))
        __builtin_trap();
    return 0;
}
