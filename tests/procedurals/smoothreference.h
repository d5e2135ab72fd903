// The smoothing filter in the per-pixel form it had before its borders were split from
// its interior: the reference the equivalence test and the benchmark compare it with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/pixelformat.h"

namespace smoothreference {

// Mirrors a coordinate one step outside back over the edge: -1 becomes 1 and size becomes size -
// 2. The last two tests serve tiny sizes and must follow the mirroring: with size 1, -1 goes to 1,
// then -1, then 0.
inline std::int32_t Inward(std::int32_t v, std::int32_t size) {
    if (v < 0) v = 1;
    if (v >= size) v = size - 2;
    if (v < 0) v = 0;
    if (v >= size) v = size - 1;
    return v;
}

// One addition or subtraction is enough because callers pass coordinates at most one step outside;
// with size 1 both neighbours are the pixel itself.
inline std::int32_t Torus(std::int32_t v, std::int32_t size) {
    if (v < 0) return v + size;
    if (v >= size) return v - size;
    return v;
}

// Every pixel tests for the borders and reads its neighbours from Src right before it
// is written, so smoothing in place sees the pixels already smoothed.
inline bool PerPixelSmooth(const kvBitmap_Info* Info, const std::uint8_t* Src, std::uint8_t* Dst,
                           std::int32_t Radius, bool Wrap) {
    if (!Info || !Src || !Dst) return false;
    if (kvPixelFormat_BytesPerPixel(Info->Format) != 1) return false;
    const std::int32_t width = Info->Width;
    const std::int32_t height = Info->Height;
    const std::int32_t stride = Info->Stride;
    if (width <= 0 || height <= 0 || stride < width) return false;
    if (Radius > 3) Radius = 3;
    // Only radius 1 uses four neighbours; 0, negative values and 2 upwards all use eight.
    const bool eight = Radius != 1;
    auto at = [Src, stride](std::int32_t x, std::int32_t y) -> std::int32_t {
        // Widening before the multiplication avoids 32-bit overflow, but requires x and y to be
        // non-negative, which Torus and Inward ensure.
        return Src[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x)];
    };
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = Dst + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        for (std::int32_t x = 0; x < width; ++x) {
            std::int32_t value;
            if (Wrap) {
                const std::int32_t l = Torus(x - 1, width), r = Torus(x + 1, width);
                const std::int32_t u = Torus(y - 1, height), d = Torus(y + 1, height);
                std::int32_t sum = at(l, y) + at(r, y) + at(x, u) + at(x, d);
                if (eight) {
                    sum += at(l, u) + at(r, u) + at(l, d) + at(r, d);
                    // The centre pixel is not part of the sum. Eight bytes give at most 2040, and
                    // 2040 >> 3 = 255 still fits the byte written below.
                    value = sum >> 3;
                } else {
                    value = sum >> 2;
                }
            } else {
                const bool first = x == 0 && y == 0;
                const bool last = x == width - 1 && y == height - 1;
                const bool border = x == 0 || y == 0 || x == width - 1 || y == height - 1;
                const std::int32_t l = Inward(x - 1, width), r = Inward(x + 1, width);
                const std::int32_t u = Inward(y - 1, height), d = Inward(y + 1, height);
                // Tested before last, so a 1 x 1 bitmap lands here, where both neighbours are the
                // pixel itself and its value stays.
                if (first) {
                    value = (at(r, y) + at(x, d)) >> 1;
                } else if (last) {
                    value = (at(l, y) + at(x, u)) >> 1;
                } else if (border) {
                    // Borders use four neighbours even when eight is set. At x = 0, l and r are
                    // both 1 in bitmaps at least two wide, so that neighbour counts twice.
                    value = (at(l, y) + at(r, y) + at(x, u) + at(x, d)) >> 2;
                } else if (eight) {
                    value = (at(l, y) + at(r, y) + at(x, u) + at(x, d) + at(l, u) + at(r, u) + at(l, d) + at(r, d)) >> 3;
                } else {
                    value = (at(l, y) + at(r, y) + at(x, u) + at(x, d)) >> 2;
                }
            }
            row[x] = static_cast<std::uint8_t>(value);
        }
    }
    return true;
}

}  // namespace smoothreference
