// A world file's change-point data and a client's network figures with any bytes: the
// first byte picks the own world, the rest is read as a change point and as the figures.
// A point read carries finite-or-not floats and whatever integers; deciding whether it
// warns and formatting the figures never faults, and the texts stay within their lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "iface/auxstatus.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::int32_t ownWorld = 900 + static_cast<std::int32_t>(data[0]);
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data + 1), size - 1);
    AUXWORLDCHANGEZONE zone;
    if (ReadWorldChangeZone(bytes, &zone)) {
        const bool counts = WorldChangeZoneCounts(ownWorld, zone);
        if (counts && WorldWithoutChangeWarning(ownWorld)) __builtin_trap();
        if (counts && zone.entry == -1) __builtin_trap();
    } else if (bytes.size() >= 36) {
        __builtin_trap();
    }
    AUXNETSTATS stats;
    if (ReadAuxNetStats(bytes, &stats)) {
        const std::string second = FormatStatusSecondLine(stats);
        if (second.empty() || second.size() > 191) __builtin_trap();
    } else if (bytes.size() >= AUXNETSTATS::Size) {
        __builtin_trap();
    }
    std::uint32_t flags = 0;
    std::memcpy(&flags, data, std::min<std::size_t>(size, 4));
    if (FormatWorldFlags(flags).size() > 10 || FormatGmFlags(flags).size() > 4) __builtin_trap();
    return 0;
}
