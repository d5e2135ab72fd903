// The one check every drawing benchmark makes before it times anything: the frame it
// presents shows what it counts. A figure over a frame that shows nothing measures the
// clear and the present alone, whatever its counters say.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/Driver/direct3ddevice.h"
#include "platform/d3d9/d3d9.h"

namespace benchcheck {

// The last presented width x height frame; empty when it cannot be read back.
inline std::vector<std::uint32_t> ReadFrame(int width, int height) {
    std::vector<std::uint32_t> frame;
    Direct3DDevice* device = Direct3DDevice_Current();
    if (device == nullptr ||
        !platform::d3d9::testing::ReadBackBufferPixels(device->device, 0, 0, width, height, frame) ||
        frame.size() != std::size_t(width) * std::size_t(height))
        frame.clear();
    return frame;
}

// Reads one pixel of the last presented frame back: the rasteriser finishes the frame
// before this returns, so a frame timed up to here pays for its drawing.
inline bool ReadOnePixel() {
    std::vector<std::uint32_t> pixel;
    Direct3DDevice* device = Direct3DDevice_Current();
    return device != nullptr && platform::d3d9::testing::ReadBackBufferPixels(device->device, 0, 0, 1, 1, pixel);
}

// How many colours (alpha aside) the last presented width x height frame shows and on
// how many pixels its commonest lies; pixels 0 when it cannot be read back.
struct ColourSpread {
    std::size_t colours = 0;
    int commonest = 0;
    std::size_t pixels = 0;
};
inline ColourSpread SpreadOfFrame(int width, int height) {
    ColourSpread spread;
    const std::vector<std::uint32_t> frame = ReadFrame(width, height);
    if (frame.empty()) return spread;
    std::map<std::uint32_t, int> counts;
    for (const std::uint32_t pixel : frame) ++counts[pixel & 0xFFFFFFu];
    for (const auto& [colour, count] : counts) spread.commonest = std::max(spread.commonest, count);
    spread.colours = counts.size();
    spread.pixels = frame.size();
    return spread;
}

// Pixels of the last presented width x height frame whose colour (alpha aside) is not
// clearRgb; -1 when the frame cannot be read back.
inline int PixelsOffClear(int width, int height, std::uint32_t clearRgb) {
    const std::vector<std::uint32_t> frame = ReadFrame(width, height);
    if (frame.empty()) return -1;
    int off = 0;
    for (const std::uint32_t pixel : frame) off += (pixel & 0xFFFFFFu) != (clearRgb & 0xFFFFFFu);
    return off;
}

// Pixels where two frames of one size differ by more than tolerance in a colour channel
// (alpha aside); -1 when either is empty or their sizes differ.
inline int PixelsDiffering(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int tolerance) {
    if (a.empty() || a.size() != b.size()) return -1;
    int differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        bool differs = false;
        for (int shift = 0; shift < 24; shift += 8) {
            const int x = int((a[i] >> shift) & 0xFFu), y = int((b[i] >> shift) & 0xFFu);
            differs = differs || std::abs(x - y) > tolerance;
        }
        differing += differs;
    }
    return differing;
}

// True when found, a count of pixels out of total (-1 when no frame was read back), is
// at least minimum; otherwise the benchmark is skipped with what was found. The count is
// reported as the counter checked_pixels either way.
inline bool Enough(benchmark::State& state, int found, int minimum, int total, const std::string& what) {
    state.counters["checked_pixels"] = found;
    if (found >= minimum) return true;
    const std::string why = found < 0 ? std::string("the frame could not be read back")
                                      : "the frame shows too little: " + std::to_string(found) + " of " +
                                            std::to_string(total) + " pixels " + what + ", " +
                                            std::to_string(minimum) + " wanted";
    state.SkipWithError(why.c_str());
    return false;
}

// True when at least minimum pixels of the last presented frame differ from clearRgb;
// otherwise the benchmark is skipped with what was found.
inline bool FrameShowsDrawing(benchmark::State& state, int width, int height, std::uint32_t clearRgb, int minimum) {
    const int off = PixelsOffClear(width, height, clearRgb);
    if (off >= minimum) return true;
    return Enough(state, off, minimum, width * height, "differ from the clear colour");
}

}  // namespace benchcheck
