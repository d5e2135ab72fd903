// The one check every drawing benchmark makes before it times anything: the frame it
// presents shows what it counts. A figure over a frame that shows nothing measures the
// clear and the present alone, whatever its counters say.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Driver/direct3ddevice.h"
#include "platform/d3d9/d3d9.h"

namespace benchcheck {

// Pixels of the last presented width x height frame whose colour (alpha aside) is not
// clearRgb; -1 when the frame cannot be read back.
inline int PixelsOffClear(int width, int height, std::uint32_t clearRgb) {
    std::vector<std::uint32_t> frame;
    Direct3DDevice* device = Direct3DDevice_Current();
    if (device == nullptr ||
        !platform::d3d9::testing::ReadBackBufferPixels(device->device, 0, 0, width, height, frame) ||
        frame.size() != std::size_t(width) * std::size_t(height))
        return -1;
    int off = 0;
    for (const std::uint32_t pixel : frame) off += (pixel & 0xFFFFFFu) != (clearRgb & 0xFFFFFFu);
    return off;
}

// True when at least minimum pixels of the last presented frame differ from clearRgb;
// otherwise the benchmark is skipped with what was found.
inline bool FrameShowsDrawing(benchmark::State& state, int width, int height, std::uint32_t clearRgb, int minimum) {
    const int off = PixelsOffClear(width, height, clearRgb);
    if (off >= minimum) return true;
    const std::string why = off < 0 ? std::string("the frame could not be read back")
                                    : "the frame shows too little: " + std::to_string(off) + " of " +
                                          std::to_string(width * height) + " pixels differ from the clear colour, " +
                                          std::to_string(minimum) + " wanted";
    state.SkipWithError(why.c_str());
    return false;
}

}  // namespace benchcheck
