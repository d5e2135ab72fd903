// The drone's state record (56 bytes), its heading record (12 bytes), the player's health
// and the world's north with any bytes: what the drone HUD lays out of them never faults
// and stays on its gauges and scales, whatever the floats hold.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "iface/ifacedronehud.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DRONEHUDSTATE state;
    DRONEHUDHEADING heading;
    std::uint16_t health[2] = {};
    std::int32_t north = 0;
    std::size_t at = 0;
    const auto take = [&](void* out, std::size_t n) {
        const std::size_t k = size - at < n ? size - at : n;
        std::memcpy(out, data + at, k);
        at += k;
    };
    take(&state, sizeof state);
    take(&heading, sizeof heading);
    take(health, sizeof health);
    take(&north, sizeof north);
    const DRONEHUDLAYOUT layout = IFACEDRONEHUD::Measure(state, heading.heading, health[0], health[1], north);
    for (float f : {layout.energy, layout.supply, layout.health, layout.distance})
        if (!(f >= 0.0f && f <= 1.0f)) __builtin_trap();
    for (std::int32_t rows : {layout.energyRows, layout.supplyRows, layout.healthRows, layout.distanceRows})
        if (rows < 0 || rows > IFACEDRONEHUD::GaugeHeight) __builtin_trap();
    if (layout.firstMark < 0 || layout.firstMark > 140 || layout.secondMark < 0 || layout.secondMark > 140) __builtin_trap();
    if (layout.tapeHeading < 0 || layout.tapeHeading > 359 || layout.tapeShift < -9 || layout.tapeShift > 0) __builtin_trap();
    return 0;
}
