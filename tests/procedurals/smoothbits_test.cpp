// The smoothing filter against the per-pixel form it had before its borders were split
// from its interior: randomised bitmaps over a table of shapes, radii, wrap flags and
// ways of laying the source and the destination over each other, several passes each,
// every byte of the buffer compared (padding and what lies outside the bitmap too).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/pixelformat.h"
#include "procedurals/proceng.h"
#include "tests/procedurals/smoothreference.h"

namespace smoothbits {

// ---- cases --------------------------------------------------------------------------

struct Shape {
    std::int32_t w, h, pad;  // pad: stride - width
};

// Below, at and above the 3 x 3 window in each direction, one-pixel lines, odd sizes,
// rows longer than the filter's working span, and the kinds' 256 x 256.
constexpr Shape kShapes[] = {
    {1, 1, 0},    {1, 1, 3},   {2, 1, 0},   {1, 2, 0},   {2, 2, 0},    {2, 2, 5},   {3, 1, 0},  {1, 3, 0},
    {3, 2, 0},    {2, 3, 1},   {3, 3, 0},   {3, 3, 2},   {4, 4, 0},    {4, 3, 7},   {5, 5, 0},  {5, 4, 1},
    {7, 1, 0},    {1, 7, 2},   {7, 2, 0},   {2, 7, 0},   {16, 16, 0},  {17, 5, 3},  {5, 17, 0}, {31, 33, 1},
    {64, 3, 0},   {3, 64, 0},  {100, 9, 28}, {255, 7, 1}, {256, 256, 0}, {513, 4, 0}, {1030, 3, 6}, {2, 600, 0},
};

constexpr std::int32_t kRadii[] = {-1, 0, 1, 2, 3, 4, 9};

// How the destination lies over the source, in rows and bytes: 0/0 is in place, the
// kinds' own uses are in place and one row above (the fire's rise).
struct Layout {
    const char* name;
    bool apart;
    std::int32_t rows, bytes;
};

constexpr Layout kLayouts[] = {
    {"apart", true, 0, 0},       {"in place", false, 0, 0},   {"one row above", false, -1, 0},
    {"one row below", false, 1, 0}, {"two rows above", false, -2, 0}, {"one byte after", false, 0, 1},
    {"one byte before", false, 0, -1}, {"a row and a byte above", false, -1, -1},
};

enum class Fill { Random, Bright, Sparse };

struct Generator {
    std::uint32_t state;
    std::uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    std::uint8_t Byte(Fill fill) {
        const std::uint32_t v = Next();
        switch (fill) {
            case Fill::Random: return static_cast<std::uint8_t>(v >> 24);
            case Fill::Bright: return static_cast<std::uint8_t>(255 - ((v >> 24) & 15));  // sums near their top
            case Fill::Sparse: return (v & 31) == 0 ? static_cast<std::uint8_t>(v >> 24) : 0;
        }
        return 0;
    }
};

kvBitmap_Info Info(const Shape& s) {
    kvBitmap_Info info{};
    info.Width = s.w;
    info.Height = s.h;
    info.Stride = s.w + s.pad;
    info.Format = kvPixelFormat_Pal8;
    return info;
}

// Runs both filters over identical buffers and compares every byte after each pass.
void Compare(const Shape& shape, std::int32_t radius, bool wrap, const Layout& layout, Fill fill, std::uint32_t seed,
             int passes) {
    const kvBitmap_Info info = Info(shape);
    const std::int32_t stride = info.Stride;
    const std::size_t image = static_cast<std::size_t>(stride) * static_cast<std::size_t>(shape.h);
    const std::size_t margin = 2 * static_cast<std::size_t>(stride) + 2;
    const std::size_t srcAt = margin;
    const std::size_t dstAt = layout.apart ? margin + image + margin
                                           : margin + static_cast<std::size_t>(layout.rows * stride + layout.bytes);
    std::vector<std::uint8_t> expected(margin + image + margin + (layout.apart ? image + margin : 0));
    Generator random{seed};
    for (std::uint8_t& b : expected) b = random.Byte(fill);
    std::vector<std::uint8_t> actual = expected;
    for (int pass = 0; pass < passes; ++pass) {
        const bool refOk =
            smoothreference::PerPixelSmooth(&info, expected.data() + srcAt, expected.data() + dstAt, radius, wrap);
        const bool newOk = kvBitmapUtil_SmoothBits(&info, actual.data() + srcAt, actual.data() + dstAt, radius, wrap);
        ASSERT_EQ(newOk, refOk);
        if (actual != expected) {
            std::size_t i = 0;
            while (actual[i] == expected[i]) ++i;
            const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(i) - static_cast<std::ptrdiff_t>(dstAt);
            FAIL() << "pass " << pass << ": first difference at byte " << offset << " from the destination (x "
                   << (offset >= 0 ? offset % stride : -1) << ", y " << (offset >= 0 ? offset / stride : -1)
                   << "): " << int(actual[i]) << " instead of " << int(expected[i]);
        }
    }
}

TEST(SmoothBitsAsBefore, EveryShapeRadiusWrapAndLayout) {
    std::uint32_t seed = 12345;
    for (const Shape& shape : kShapes) {
        for (const Layout& layout : kLayouts) {
            for (bool wrap : {false, true}) {
                for (std::int32_t radius : kRadii) {
                    // The largest shapes take the callers' radii only.
                    if (shape.w * shape.h > 4096 && radius != 1 && radius != 2) continue;
                    SCOPED_TRACE(testing::Message() << shape.w << " x " << shape.h << " stride " << shape.w + shape.pad
                                                    << ", " << layout.name << ", wrap " << wrap << ", radius "
                                                    << radius);
                    for (Fill fill : {Fill::Random, Fill::Bright, Fill::Sparse}) {
                        Compare(shape, radius, wrap, layout, fill, seed += 7919, 3);
                        if (HasFatalFailure()) return;
                    }
                }
            }
        }
    }
}

// The callers' own calls, many passes over the same image: what the smoothing leaves
// feeds its next pass, as it does from frame to frame.
TEST(SmoothBitsAsBefore, CallersPassesOverManyFrames) {
    const struct {
        Shape shape;
        std::int32_t radius;
        bool wrap;
        Layout layout;
    } calls[] = {
        {{256, 256, 0}, 1, false, kLayouts[1]},  // smoke, particles
        {{256, 256, 0}, 1, true, kLayouts[1]},   // water2, electricfx
        {{256, 255, 0}, 2, false, kLayouts[2]},  // fire: the rows below rise by one
        {{128, 127, 0}, 2, false, kLayouts[2]},
        {{256, 256, 0}, 3, true, kLayouts[1]},   // particles with other radii
        {{256, 256, 0}, 0, false, kLayouts[1]},
    };
    std::uint32_t seed = 99;
    for (const auto& call : calls) {
        SCOPED_TRACE(testing::Message() << call.shape.w << " x " << call.shape.h << ", radius " << call.radius
                                        << ", wrap " << call.wrap << ", " << call.layout.name);
        Compare(call.shape, call.radius, call.wrap, call.layout, Fill::Random, seed += 31, 12);
        if (HasFatalFailure()) return;
    }
}

TEST(SmoothBitsAsBefore, RefusesWhatItRefusedBefore) {
    std::vector<std::uint8_t> bytes(64, 9);
    const struct {
        std::int32_t w, h, stride;
    } shapes[] = {{0, 4, 4}, {4, 0, 4}, {-1, 4, 4}, {4, -3, 4}, {5, 4, 4}, {4, 4, 0}};
    for (const auto& s : shapes) {
        kvBitmap_Info info{};
        info.Width = s.w;
        info.Height = s.h;
        info.Stride = s.stride;
        info.Format = kvPixelFormat_Gray8;
        EXPECT_FALSE(kvBitmapUtil_SmoothBits(&info, bytes.data(), bytes.data(), 1, false)) << s.w << " x " << s.h;
        EXPECT_FALSE(kvBitmapUtil_SmoothBits(&info, bytes.data(), bytes.data(), 2, true)) << s.w << " x " << s.h;
    }
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(64, 9));
}

}  // namespace smoothbits
