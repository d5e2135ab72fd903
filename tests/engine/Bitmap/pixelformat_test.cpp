#include "engine/Bitmap/pixelformat.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Channels {
    std::int32_t r, g, b, a;
    bool operator==(const Channels&) const = default;
};

void PrintTo(const Channels& c, std::ostream* os) {
    *os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%Xh", v);
    return text;
}

// ---- Compose and decompose, every raw format -------------------------------------------

struct PackCase {
    const char* name;
    kvPixelFormat format;
    Channels in;
    std::uint32_t packed;
    Channels out;  // what decomposing the packed value gives
};

class PixelPacking : public ::testing::TestWithParam<PackCase> {};

TEST_P(PixelPacking, ComposesAndDecomposes) {
    const PackCase& c = GetParam();
    EXPECT_EQ(Hex(kvPixelFormat_ComposePixel(c.format, c.in.r, c.in.g, c.in.b, c.in.a)), Hex(c.packed));
    Channels out{-1, -1, -1, -1};
    kvPixelFormat_DecomposePixel(c.format, c.packed, out.r, out.g, out.b, out.a);
    EXPECT_EQ(out, c.out);
}

INSTANTIATE_TEST_SUITE_P(
    AllRawFormats, PixelPacking,
    ::testing::Values(
        PackCase{"Gray_LargestChannelNoWeighting", kvPixelFormat_Gray8, {10, 200, 30, 0}, 200, {200, 200, 200, 255}},
        PackCase{"Gray_AlphaIgnored", kvPixelFormat_Gray8, {77, 3, 77, 9}, 77, {77, 77, 77, 255}},
        PackCase{"RGB555_LowBitsDropped_Five16To132", kvPixelFormat_RGB555, {255, 128, 7, 99}, 0x7E00,
                 {255, 132, 0, 255}},
        PackCase{"BGR555", kvPixelFormat_BGR555, {255, 128, 7, 0}, 0x021F, {255, 132, 0, 255}},
        PackCase{"RGB565_Six32To130", kvPixelFormat_RGB565, {255, 128, 7, 0}, 0xFC00, {255, 130, 0, 255}},
        PackCase{"RGB565_FullGreen", kvPixelFormat_RGB565, {0, 255, 0, 0}, 0x07E0, {0, 255, 0, 255}},
        PackCase{"BGR565", kvPixelFormat_BGR565, {255, 128, 7, 0}, 0x041F, {255, 130, 0, 255}},
        PackCase{"ARGB4444", kvPixelFormat_ARGB4444, {0x12, 0x34, 0x56, 0xFF}, 0xF135, {0x11, 0x33, 0x55, 0xFF}},
        PackCase{"ARGB4444_NibblesTimes17", kvPixelFormat_ARGB4444, {0x2A, 0x3B, 0x4C, 0x1D}, 0x1234,
                 {0x22, 0x33, 0x44, 0x11}},
        PackCase{"ARGB1555_Alpha127Clear", kvPixelFormat_ARGB1555, {255, 0, 255, 127}, 0x7C1F, {255, 0, 255, 0}},
        PackCase{"ARGB1555_Alpha128Set", kvPixelFormat_ARGB1555, {255, 0, 255, 128}, 0xFC1F, {255, 0, 255, 255}},
        PackCase{"ARGB1555_RedInBits10To14", kvPixelFormat_ARGB1555, {255, 0, 0, 0}, 0x7C00, {255, 0, 0, 0}},
        PackCase{"RGB24", kvPixelFormat_RGB24, {0x11, 0x22, 0x33, 0x44}, 0x112233, {0x11, 0x22, 0x33, 255}},
        PackCase{"BGR24", kvPixelFormat_BGR24, {0x11, 0x22, 0x33, 0x44}, 0x332211, {0x11, 0x22, 0x33, 255}},
        PackCase{"YUV24_StoredLikeRGB24", kvPixelFormat_YUV24, {0x11, 0x22, 0x33, 0x44}, 0x112233,
                 {0x11, 0x22, 0x33, 255}},
        PackCase{"RGBX32", kvPixelFormat_RGBX32, {0x11, 0x22, 0x33, 0x44}, 0x11223300, {0x11, 0x22, 0x33, 255}},
        PackCase{"XRGB32", kvPixelFormat_XRGB32, {0x11, 0x22, 0x33, 0x44}, 0x00112233, {0x11, 0x22, 0x33, 255}},
        PackCase{"BGRX32", kvPixelFormat_BGRX32, {0x11, 0x22, 0x33, 0x44}, 0x33221100, {0x11, 0x22, 0x33, 255}},
        PackCase{"XBGR32", kvPixelFormat_XBGR32, {0x11, 0x22, 0x33, 0x44}, 0x00332211, {0x11, 0x22, 0x33, 255}},
        PackCase{"RGBA32", kvPixelFormat_RGBA32, {0x11, 0x22, 0x33, 0x44}, 0x11223344, {0x11, 0x22, 0x33, 0x44}},
        PackCase{"ARGB32", kvPixelFormat_ARGB32, {0x11, 0x22, 0x33, 0x44}, 0x44112233, {0x11, 0x22, 0x33, 0x44}},
        PackCase{"BGRA32", kvPixelFormat_BGRA32, {0x11, 0x22, 0x33, 0x44}, 0x33221144, {0x11, 0x22, 0x33, 0x44}},
        PackCase{"ABGR32", kvPixelFormat_ABGR32, {0x11, 0x22, 0x33, 0x44}, 0x44332211, {0x11, 0x22, 0x33, 0x44}}),
    [](const ::testing::TestParamInfo<PackCase>& info) { return std::string(info.param.name); });

// The descriptive masks and shifts are read by other modules; they must tell the truth
// about what the routines build.
TEST(PixelFormatTable, MasksAndShiftsDescribeComposedPixels) {
    const std::array<Channels, 4> colours{{{255, 255, 255, 255}, {0x12, 0x34, 0x56, 0x78}, {0xA5, 0x5A, 0xC3, 0x81},
                                           {1, 128, 254, 127}}};
    for (kvPixelFormat f = kvPixelFormat_RGB555; f <= kvPixelFormat_ABGR32; ++f) {
        const kvPixelFormat_Operations* ops = kvPixelFormat_GetOperations(f);
        ASSERT_NE(ops, nullptr);
        auto place = [](std::uint32_t v, std::int32_t shift) { return shift >= 0 ? v >> shift : v << -shift; };
        for (const Channels& c : colours) {
            const std::uint32_t p = ops->ComposePixel(c.r, c.g, c.b, c.a);
            const std::uint32_t masks[] = {ops->RMask, ops->GMask, ops->BMask, ops->AMask};
            const std::int32_t shifts[] = {ops->RShift, ops->GShift, ops->BShift, ops->AShift};
            const std::int32_t values[] = {c.r, c.g, c.b, c.a};
            std::uint32_t covered = 0;
            for (int i = 0; i < 4; ++i) {
                covered |= masks[i];
                if (masks[i] == 0) continue;
                EXPECT_EQ(place(p & masks[i], shifts[i]), static_cast<std::uint32_t>(values[i]) & place(masks[i], shifts[i]))
                    << ops->Description << " channel " << i << " of " << Hex(p);
            }
            EXPECT_EQ(p & ~covered, 0u) << ops->Description << " sets bits outside its masks";
        }
    }
}

TEST(PixelFormatDecompose, XFormatsIgnoreTheXByte) {
    const struct {
        kvPixelFormat format;
        std::uint32_t pixel;
    } cases[] = {{kvPixelFormat_RGBX32, 0x112233AB},
                 {kvPixelFormat_XRGB32, 0xAB112233},
                 {kvPixelFormat_BGRX32, 0x332211AB},
                 {kvPixelFormat_XBGR32, 0xAB332211}};
    for (const auto& c : cases) {
        Channels out{};
        kvPixelFormat_DecomposePixel(c.format, c.pixel, out.r, out.g, out.b, out.a);
        EXPECT_EQ(out, (Channels{0x11, 0x22, 0x33, 255})) << kvPixelFormat_Description(c.format);
    }
}

// ---- The table's rows -------------------------------------------------------------------

struct RowCase {
    kvPixelFormat format;
    const char* description;
    std::int32_t bytes;
    bool palette;
    bool alpha;
    bool goodAlpha;
    bool raw;
    bool pixelRoutines;  // GetPixel/PutPixel
};

TEST(PixelFormatTable, EveryRow) {
    const RowCase rows[] = {
        {0, "invalid", 0, false, false, false, false, false},
        {1, "8bit pal", 1, true, false, false, false, true},
        {2, "8bit gray", 1, false, false, false, true, true},
        {3, "555 RGB", 2, false, false, false, true, true},
        {4, "555 BGR", 2, false, false, false, true, true},
        {5, "565 RGB", 2, false, false, false, true, true},
        {6, "565 BGR", 2, false, false, false, true, true},
        {7, "4444 ARGB", 2, false, true, true, true, true},
        {8, "1555 ARGB", 2, false, true, false, true, true},
        {9, "24bit RGB", 3, false, false, false, true, true},
        {10, "24bit BGR", 3, false, false, false, true, true},
        {11, "24bit YUV", 3, false, false, false, true, true},
        {12, "32 bit RGBX", 4, false, false, false, true, true},
        {13, "32 bit XRGB", 4, false, false, false, true, true},
        {14, "32 bit BGRX", 4, false, false, false, true, true},
        {15, "32 bit XBGR", 4, false, false, false, true, true},
        {16, "32 bit RGBA", 4, false, true, true, true, true},
        {17, "32 bit ARGB", 4, false, true, true, true, true},
        {18, "32 bit BGRA", 4, false, true, true, true, true},
        {19, "32 bit ABGR", 4, false, true, true, true, true},
        {20, "wavelet", 0, false, false, false, false, false},
    };
    static_assert(std::size(rows) == kvPixelFormat_Count);
    for (const RowCase& row : rows) {
        SCOPED_TRACE(row.description);
        ASSERT_TRUE(kvPixelFormat_IsValid(row.format));
        const kvPixelFormat_Operations* ops = kvPixelFormat_GetOperations(row.format);
        ASSERT_NE(ops, nullptr);
        EXPECT_STREQ(kvPixelFormat_Description(row.format), row.description);
        EXPECT_EQ(kvPixelFormat_BytesPerPixel(row.format), row.bytes);
        EXPECT_EQ(kvPixelFormat_HasPalette(row.format), row.palette);
        EXPECT_EQ(kvPixelFormat_HasAlpha(row.format) != 0, row.alpha);
        EXPECT_EQ(kvPixelFormat_HasGoodAlpha(row.format), row.goodAlpha);
        EXPECT_EQ(kvPixelFormat_IsRaw(row.format), row.raw);
        // Raw rows have all four colour routines; the others have none.
        EXPECT_EQ(ops->DecomposePixel != nullptr, row.raw);
        EXPECT_EQ(ops->GetColor != nullptr, row.raw);
        EXPECT_EQ(ops->PutColor != nullptr, row.raw);
        EXPECT_EQ(ops->GetPixel != nullptr, row.pixelRoutines);
        EXPECT_EQ(ops->PutPixel != nullptr, row.pixelRoutines);
    }
}

TEST(PixelFormatTable, OnlyTwentyOneFormatsExist) {
    for (kvPixelFormat f : {21, 22, -1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(kvPixelFormat_GetOperations(f), nullptr) << f;
        EXPECT_FALSE(kvPixelFormat_IsValid(f)) << f;
    }
}

// Palette building accepts a format only when its red mask is set: every raw format has
// one, the others none.
TEST(PixelFormatTable, RawFormatsHaveARedMask) {
    for (kvPixelFormat f = 0; f < kvPixelFormat_Count; ++f)
        EXPECT_EQ(kvPixelFormat_GetOperations(f)->RMask != 0, kvPixelFormat_IsRaw(f)) << kvPixelFormat_Description(f);
}

// ---- Memory order --------------------------------------------------------------------------

constexpr std::uint8_t kUntouched = 0xEE;

struct ColourCase {
    const char* name;
    kvPixelFormat format;
    Channels put;
    std::vector<std::uint8_t> bytes;  // memory after PutColor over a buffer of kUntouched
    Channels got;                     // what GetColor reads back
};

class PixelColourMemory : public ::testing::TestWithParam<ColourCase> {};

TEST_P(PixelColourMemory, PutColorAndGetColorUseTheStorageOrder) {
    const ColourCase& c = GetParam();
    const kvPixelFormat_Operations* ops = kvPixelFormat_GetOperations(c.format);
    const std::size_t size = static_cast<std::size_t>(ops->BytesPerPixel);
    ASSERT_EQ(c.bytes.size(), size);

    std::vector<std::uint8_t> memory(size + 1, kUntouched);
    std::uint8_t* cursor = memory.data();
    kvPixelFormat_PutColor(c.format, cursor, c.put.r, c.put.g, c.put.b, c.put.a);
    EXPECT_EQ(cursor, memory.data() + size);
    EXPECT_EQ(std::vector<std::uint8_t>(memory.begin(), memory.begin() + size), c.bytes);
    EXPECT_EQ(memory[size], kUntouched);

    Channels got{-1, -1, -1, -1};
    cursor = memory.data();
    ops->GetColor(cursor, got.r, got.g, got.b, got.a);
    EXPECT_EQ(cursor, memory.data() + size);
    EXPECT_EQ(got, c.got);

    // The packed value read from the same memory splits into the same channels.
    cursor = memory.data();
    const std::uint32_t packed = kvPixelFormat_GetPixel(c.format, cursor);
    EXPECT_EQ(cursor, memory.data() + size);
    Channels split{-1, -1, -1, -1};
    kvPixelFormat_DecomposePixel(c.format, packed, split.r, split.g, split.b, split.a);
    EXPECT_EQ(split, c.got);
}

INSTANTIATE_TEST_SUITE_P(
    AllRawFormats, PixelColourMemory,
    ::testing::Values(
        ColourCase{"Gray", kvPixelFormat_Gray8, {10, 200, 30, 0}, {200}, {200, 200, 200, 255}},
        ColourCase{"RGB555", kvPixelFormat_RGB555, {255, 128, 7, 0}, {0x00, 0x7E}, {255, 132, 0, 255}},
        ColourCase{"BGR555", kvPixelFormat_BGR555, {255, 128, 7, 0}, {0x1F, 0x02}, {255, 132, 0, 255}},
        ColourCase{"RGB565", kvPixelFormat_RGB565, {255, 128, 7, 0}, {0x00, 0xFC}, {255, 130, 0, 255}},
        ColourCase{"BGR565", kvPixelFormat_BGR565, {255, 128, 7, 0}, {0x1F, 0x04}, {255, 130, 0, 255}},
        ColourCase{"ARGB4444", kvPixelFormat_ARGB4444, {0x12, 0x34, 0x56, 0xFF}, {0x35, 0xF1},
                   {0x11, 0x33, 0x55, 0xFF}},
        ColourCase{"ARGB1555", kvPixelFormat_ARGB1555, {255, 0, 255, 128}, {0x1F, 0xFC}, {255, 0, 255, 255}},
        ColourCase{"RGB24", kvPixelFormat_RGB24, {1, 2, 3, 4}, {1, 2, 3}, {1, 2, 3, 255}},
        ColourCase{"BGR24", kvPixelFormat_BGR24, {1, 2, 3, 4}, {3, 2, 1}, {1, 2, 3, 255}},
        ColourCase{"YUV24", kvPixelFormat_YUV24, {1, 2, 3, 4}, {1, 2, 3}, {1, 2, 3, 255}},
        ColourCase{"RGBX32_XByteNotWritten", kvPixelFormat_RGBX32, {1, 2, 3, 4}, {kUntouched, 3, 2, 1},
                   {1, 2, 3, 255}},
        ColourCase{"XRGB32_XByteNotWritten", kvPixelFormat_XRGB32, {1, 2, 3, 4}, {3, 2, 1, kUntouched},
                   {1, 2, 3, 255}},
        ColourCase{"BGRX32_XByteNotWritten", kvPixelFormat_BGRX32, {1, 2, 3, 4}, {kUntouched, 1, 2, 3},
                   {1, 2, 3, 255}},
        ColourCase{"XBGR32_XByteNotWritten", kvPixelFormat_XBGR32, {1, 2, 3, 4}, {1, 2, 3, kUntouched},
                   {1, 2, 3, 255}},
        ColourCase{"RGBA32", kvPixelFormat_RGBA32, {1, 2, 3, 4}, {4, 3, 2, 1}, {1, 2, 3, 4}},
        ColourCase{"ARGB32", kvPixelFormat_ARGB32, {1, 2, 3, 4}, {3, 2, 1, 4}, {1, 2, 3, 4}},
        ColourCase{"BGRA32", kvPixelFormat_BGRA32, {1, 2, 3, 4}, {4, 1, 2, 3}, {1, 2, 3, 4}},
        ColourCase{"ABGR32", kvPixelFormat_ABGR32, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}}),
    [](const ::testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

TEST(PixelMemory, PutPixelAndGetPixelBySize) {
    const struct {
        kvPixelFormat format;
        std::uint32_t pixel;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {kvPixelFormat_Pal8, 0xAB, {0xAB}},
        {kvPixelFormat_Gray8, 0x5C, {0x5C}},
        {kvPixelFormat_RGB565, 0x1234, {0x34, 0x12}},
        {kvPixelFormat_ARGB1555, 0xFC1F, {0x1F, 0xFC}},
        {kvPixelFormat_RGB24, 0x112233, {0x11, 0x22, 0x33}},  // most significant byte first
        {kvPixelFormat_BGR24, 0x112233, {0x11, 0x22, 0x33}},
        {kvPixelFormat_ARGB32, 0x11223344, {0x44, 0x33, 0x22, 0x11}},
        {kvPixelFormat_XBGR32, 0x11223344, {0x44, 0x33, 0x22, 0x11}},  // the whole word, X byte included
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kvPixelFormat_Description(c.format));
        std::vector<std::uint8_t> memory(c.bytes.size() + 1, kUntouched);
        std::uint8_t* cursor = memory.data();
        kvPixelFormat_PutPixel(c.format, cursor, c.pixel);
        EXPECT_EQ(cursor, memory.data() + c.bytes.size());
        EXPECT_EQ(std::vector<std::uint8_t>(memory.begin(), memory.end() - 1), c.bytes);
        EXPECT_EQ(memory.back(), kUntouched);

        cursor = memory.data();
        EXPECT_EQ(Hex(kvPixelFormat_GetPixel(c.format, cursor)), Hex(c.pixel));
        EXPECT_EQ(cursor, memory.data() + c.bytes.size());
    }
}

// Conversion loops walk a row of pixels with one cursor.
TEST(PixelMemory, CursorWalksARowOfPixels) {
    const kvPixelFormat_Operations* ops = kvPixelFormat_GetOperations(kvPixelFormat_RGB24);
    std::uint8_t row[9] = {};
    std::uint8_t* cursor = row;
    for (int i = 0; i < 3; ++i) ops->PutColor(cursor, 10 * i, 10 * i + 1, 10 * i + 2, 0);
    EXPECT_EQ(cursor, row + 9);
    cursor = row;
    for (int i = 0; i < 3; ++i) {
        Channels c{};
        ops->GetColor(cursor, c.r, c.g, c.b, c.a);
        EXPECT_EQ(c, (Channels{10 * i, 10 * i + 1, 10 * i + 2, 255})) << i;
    }
}

// ---- Conversion -----------------------------------------------------------------------------

TEST(PixelConvert, DecomposesInTheSourceAndComposesInTheTarget) {
    const struct {
        kvPixelFormat from;
        std::uint32_t pixel;
        kvPixelFormat to;
        std::uint32_t expected;
    } cases[] = {
        {kvPixelFormat_RGB565, 0xF800, kvPixelFormat_ARGB32, 0xFFFF0000},
        {kvPixelFormat_ARGB32, 0x80FF00FF, kvPixelFormat_ARGB1555, 0xFC1F},
        {kvPixelFormat_ARGB32, 0x7FFF00FF, kvPixelFormat_ARGB1555, 0x7C1F},
        {kvPixelFormat_RGB555, 0x7FFF, kvPixelFormat_Gray8, 0xFF},
        {kvPixelFormat_Gray8, 0x40, kvPixelFormat_BGRA32, 0x404040FF},
        {kvPixelFormat_RGB24, 0x112233, kvPixelFormat_BGR24, 0x332211},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(kvPixelFormat_ConvertPixel(c.from, c.pixel, c.to)), Hex(c.expected))
            << kvPixelFormat_Description(c.from) << " -> " << kvPixelFormat_Description(c.to);
}

}  // namespace
