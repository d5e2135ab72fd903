// The world client's outpost list (3-byte records of any ids and status bytes) and
// influence squares of any columns and rows: the ownership grid only ever holds owner
// values or city classes, and every edge piece lies in the overlay's sixteen.
#include <cstddef>
#include <cstdint>
#include <span>

#include "iface/ifaceworldmapwindow.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool cities = data[0] & 1;
    const std::size_t squares = size > 1 ? (data[1] & 0x3F) : 0;
    std::size_t at = 2;
    IFACEWORLDMAPWINDOW::Influence influence{};
    for (std::size_t i = 0; i < squares && at + 4 <= size; ++i, at += 4) {
        const auto outpost = static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
        // Signed, so negative squares come up.
        IFACEWORLDMAPWINDOW::AddInfluence(influence, outpost, static_cast<std::int8_t>(data[at + 2]),
                                          static_cast<std::int8_t>(data[at + 3]));
    }
    const std::span<const std::uint8_t> records(data + (at < size ? at : size), at < size ? size - at : 0);
    const IFACEWORLDMAPWINDOW::Grid grid = IFACEWORLDMAPWINDOW::ComputeOwnership(records, influence, cities);
    for (std::int32_t r = 0; r < IFACEWORLDMAPWINDOW::Rows; ++r)
        for (std::int32_t c = 0; c < IFACEWORLDMAPWINDOW::Columns; ++c) {
            if (grid[r][c] > (cities ? 2 : 15)) __builtin_trap();
            if (IFACEWORLDMAPWINDOW::EdgeBits(grid, c, r) > 15) __builtin_trap();
        }
    return 0;
}
