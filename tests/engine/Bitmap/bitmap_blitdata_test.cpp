/*
 * Checks how kvBitmap_BlitData copies and converts a rectangle between two pixel buffers that
 * kvBitmap_Info records describe, with colour keys, palettes and separate alpha planes. The first
 * part compares small buffers with results worked out by hand; there the destination is mostly
 * prefilled with kFill, so that a byte written by mistake shows up. The last part runs many format
 * pairs, sizes and keys against reference loops that convert one pixel at a time. The fixture
 * compares the engine's live count before and after each test, so a test has to release what it
 * creates, including a palette that the blit leaves in the destination info.
 */
#include "engine/Bitmap/bitmap_blitdata.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/palette.h"
#include "engine/Bitmap/pixelformat.h"
#include "tests/support/engineerrors.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kFill = 0xEE;  // bytes a blit must leave alone

// The stride is counted in pixels, not bytes, and 0 stands for a stride equal to the width. The
// palette pointer is stored without taking a reference, so the caller keeps the palette alive
// while the info is in use.
kvBitmap_Info Info(kvPixelFormat format, std::int32_t width, std::int32_t height, std::int32_t stride = 0,
                   bool keyed = false, std::uint32_t key = 0, kvBitmap_Palette* palette = nullptr) {
    kvBitmap_Info info{};
    info.Width = width;
    info.Height = height;
    info.Stride = stride ? stride : width;
    info.Format = format;
    info.HasColorKey = keyed ? 1 : 0;
    info.ColorKey = key;
    info.Palette = palette;
    return info;
}

// The size follows the stride and not the width, so the padding after each row is part of the
// buffer and can be checked: stride 6, height 3 and two bytes a pixel give 36 bytes.
Bytes Buffer(const kvBitmap_Info& info) {
    return Bytes(static_cast<std::size_t>(info.Stride) * info.Height * kvPixelFormat_BytesPerPixel(info.Format),
                 kFill);
}

// The index counts pixels, and the low byte comes first.
std::uint16_t Word(const Bytes& b, std::size_t pixel) {
    return static_cast<std::uint16_t>(b[pixel * 2] | b[pixel * 2 + 1] << 8);
}
// Stores each word low byte first, so 0xF81F becomes the bytes 1F F8.
Bytes Words(std::initializer_list<std::uint16_t> words) {
    Bytes out;
    for (std::uint16_t w : words) {
        out.push_back(static_cast<std::uint8_t>(w));
        out.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return out;
}
// 32 bit ARGB pixels as stored: B, G, R, A.
Bytes Argb(std::initializer_list<std::uint32_t> pixels) {
    // For example 0x10FF0000, red with alpha 0x10, is stored as 00 00 FF 10.
    Bytes out;
    for (std::uint32_t p : pixels)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(p >> (8 * i)));
    return out;
}

// Colours are given here as red, green, blue, alpha from the high byte down, unlike the pixels for
// Argb: 0x112233FF is red 0x11, green 0x22, blue 0x33 and opaque. Entries after the listed ones
// all get the colour in rest, so a palette is always filled to 256. The caller destroys it.
kvBitmap_Palette* Palette(kvPixelFormat format, std::initializer_list<std::uint32_t> rgba, std::uint32_t rest) {
    kvBitmap_Palette* pal = kvBitmap_Palette_Create(format, 256);
    // A fatal assertion can't be used in a function that returns a value, so the failure is
    // recorded and null is returned for the caller to check.
    EXPECT_NE(pal, nullptr);
    if (!pal) return nullptr;
    auto set = [&](std::int32_t i, std::uint32_t c) {
        EXPECT_TRUE(kvBitmap_Palette_SetEntryColor(pal, i, c >> 24 & 0xFF, c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF));
    };
    std::int32_t i = 0;
    for (std::uint32_t c : rgba) set(i++, c);
    for (; i < 256; ++i) set(i, rest);
    return pal;
}

// Converts to three bytes an entry, so entry i has its red, green and blue at 3 × i, 3 × i + 1 and
// 3 × i + 2, whatever format the palette itself has.
Bytes Rgb24Entries(kvBitmap_Palette* pal) {
    Bytes out(256 * 3, 0);
    EXPECT_TRUE(kvBitmap_Palette_GetData(pal, out.data(), kvPixelFormat_RGB24, 256));
    return out;
}

// The live count is taken before each test and must be the same after it. A bitmap that a test, or
// the blit under test, leaves behind fails that test.
class BlitData : public ::testing::Test {
protected:
    void SetUp() override { live_ = kvBitmap_LiveCount(); }
    void TearDown() override { EXPECT_EQ(kvBitmap_LiveCount(), live_); }
    testsupport::EngineErrors errors_;
    std::int32_t live_ = 0;
};

// ---- Refusals -----------------------------------------------------------------------------

struct RefusalCase {
    // The name becomes part of the test's name, so it must be unique and made of letters, digits
    // and underscores. Sizes are set against infos of 4 x 3 pixels.
    const char* name;
    kvPixelFormat src, dst;
    std::int32_t sizeX, sizeY;
    const char* message;
};

// Deriving from the fixture as well as the parameter interface gives each parameter case the live
// count check and its own error record.
class BlitDataRefusal : public BlitData, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(BlitDataRefusal, LogsOneEntryAndWritesNothing) {
    const RefusalCase& c = GetParam();
    kvBitmap_Info src = Info(c.src, 4, 3);
    kvBitmap_Info dst = Info(c.dst, 4, 3);
    // Both buffers are a fixed 64 bytes, enough for 4 x 3 pixels of four bytes, so their size
    // doesn't depend on a format that may itself be unknown.
    Bytes s(64, 0x11), d(64, kFill);
    EXPECT_FALSE(kvBitmap_BlitData(&src, s.data(), nullptr, &dst, d.data(), nullptr, c.sizeX, c.sizeY));
    EXPECT_EQ(errors_.Count(), 1);
    EXPECT_TRUE(errors_.Has(c.message)) << (errors_.Since().empty() ? "" : errors_.Since().back());
    EXPECT_EQ(d, Bytes(64, kFill));
    // A refused blit must not leave a palette in the info either, as the caller would not know to
    // release it.
    EXPECT_EQ(dst.Palette, nullptr);
}

// Each row breaks one rule on infos of 4 x 3: a width of 5, a height of 4, a negative width, a
// format number outside the known range, a format without pixel access, or a palettized source
// whose palette is null.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlitDataRefusal,
    ::testing::Values(
        RefusalCase{"WidthOneTooMany", kvPixelFormat_RGB565, kvPixelFormat_RGB565, 5, 3,
                    "Bitmap_BlitData : size mismatch"},
        RefusalCase{"HeightOneTooMany", kvPixelFormat_RGB565, kvPixelFormat_ARGB32, 4, 4,
                    "Bitmap_BlitData : size mismatch"},
        RefusalCase{"NegativeWidth", kvPixelFormat_RGB565, kvPixelFormat_RGB565, -1, 1,
                    "Bitmap_BlitData : size mismatch"},
        RefusalCase{"UnknownSourceFormat", 21, kvPixelFormat_RGB565, 2, 2, "Bitmap_BlitData: SrcOps != DstOps"},
        RefusalCase{"NegativeDestinationFormat", kvPixelFormat_RGB565, -3, 2, 2,
                    "Bitmap_BlitData: SrcOps != DstOps"},
        RefusalCase{"Wavelet", kvPixelFormat_Wavelet, kvPixelFormat_RGB565, 2, 2,
                    "Bitmap_BlitData : no wavelets in Kv 1.0"},
        RefusalCase{"NoPixelFormat", kvPixelFormat_Invalid, kvPixelFormat_RGB565, 2, 2,
                    "Bitmap_BlitData : invalid format"},
        RefusalCase{"PalettizedSourceWithoutPalette", kvPixelFormat_Pal8, kvPixelFormat_RGB24, 2, 2,
                    "kvBitmap_BlitData:  Palettized format, with no palette."}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(BlitData, DestinationStrideBelowTheRectangleIsRefused) {
    kvBitmap_Info src = Info(kvPixelFormat_RGB565, 4, 2);
    kvBitmap_Info dst = Info(kvPixelFormat_RGB565, 4, 2, 4);
    dst.Stride = 2;  // rows would overlap and the last one run past the buffer
    // Eight bytes hold two rows at a stride of 2 pixels. Rows of four pixels would cover pixels 0
    // to 3 and 2 to 5, which is 12 bytes.
    Bytes s(16, 0x11), d(8, kFill);
    EXPECT_FALSE(kvBitmap_BlitData(&src, s.data(), nullptr, &dst, d.data(), nullptr, 4, 2));
    EXPECT_TRUE(errors_.Has("Bitmap_BlitData : size mismatch"));
    EXPECT_EQ(d, Bytes(8, kFill));
}

// ---- Same format --------------------------------------------------------------------------

TEST_F(BlitData, SameFormatCopiesRowsAtEachStrideAndNothingElse) {
    // The two strides differ, 4 pixels in the source and 6 in the destination, so a copy that used
    // one of them for both would misplace row 1. The 0x9999 words are source padding and must not
    // turn up in the result.
    kvBitmap_Info src = Info(kvPixelFormat_RGB565, 3, 2, 4);
    kvBitmap_Info dst = Info(kvPixelFormat_RGB565, 5, 3, 6);
    Bytes s = Words({0x1111, 0x2222, 0x3333, 0x9999, 0x4444, 0x5555, 0x6666, 0x9999});
    Bytes d = Buffer(dst);
    ASSERT_TRUE(kvBitmap_BlitData(&src, s.data(), nullptr, &dst, d.data(), nullptr, 3, 2));
    Bytes want = Buffer(dst);
    const Bytes row0 = Words({0x1111, 0x2222, 0x3333}), row1 = Words({0x4444, 0x5555, 0x6666});
    std::copy(row0.begin(), row0.end(), want.begin());
    // Row 1 starts 6 pixels of two bytes into the buffer. The spare columns, the padding and the
    // third row keep kFill.
    std::copy(row1.begin(), row1.end(), want.begin() + 12);
    EXPECT_EQ(d, want);
    EXPECT_EQ(errors_.Count(), 0);
}

TEST_F(BlitData, SameFormatDestinationKeyIsAvoided) {
    kvBitmap_Info src = Info(kvPixelFormat_RGB565, 4, 1);
    kvBitmap_Info dst = Info(kvPixelFormat_RGB565, 4, 1, 0, true, 0x0000);
    Bytes s = Words({0x0000, 0x0001, 0xF81F, 0x0000});
    Bytes d = Buffer(dst);
    ASSERT_TRUE(kvBitmap_BlitData(&src, s.data(), nullptr, &dst, d.data(), nullptr, 4, 1));
    // A pixel that happens to equal the destination key would become transparent, so its lowest
    // bit is flipped: 0x0000 is stored as 0x0001. The pixel that was 0x0001 already stays as it
    // is.
    EXPECT_EQ(d, Words({0x0001, 0x0001, 0xF81F, 0x0001}));
}

TEST_F(BlitData, SameFormatSwapsSourceAndDestinationKeys) {
    kvBitmap_Info src = Info(kvPixelFormat_RGB565, 4, 1, 0, true, 0xF81F);
    kvBitmap_Info dst = Info(kvPixelFormat_RGB565, 4, 1, 0, true, 0x0000);
    Bytes s = Words({0xF81F, 0x0000, 0x1234, 0x0001});
    Bytes d = Buffer(dst);
    ASSERT_TRUE(kvBitmap_BlitData(&src, s.data(), nullptr, &dst, d.data(), nullptr, 4, 1));
    // Source key pixels turn into the destination key. A pixel that equals the destination key
    // takes the source key's value, which is free in the result, instead of having its lowest bit
    // flipped.
    EXPECT_EQ(d, Words({0x0000, 0xF81F, 0x1234, 0x0001}));
}

TEST_F(BlitData, SameFormatWithEqualKeysCopiesKeyPixels) {
    kvBitmap_Info src = Info(kvPixelFormat_RGB565, 2, 1, 0, true, 0x0000);
    kvBitmap_Info dst = Info(kvPixelFormat_RGB565, 2, 1, 0, true, 0x0000);
    Bytes s = Words({0x0000, 0x0042});
    Bytes d = Buffer(dst);
    ASSERT_TRUE(kvBitmap_BlitData(&src, s.data(), nullptr, &dst, d.data(), nullptr, 2, 1));
    // When both keys are the same value, a key pixel means transparent on both sides. It must be
    // copied unchanged and not moved off the key.
    EXPECT_EQ(d, s);
}

TEST_F(BlitData, SameFormatThreeBytePixelsAvoidTheKeyInTheLastByte) {
    kvBitmap_Info src = Info(kvPixelFormat_RGB24, 3, 1);
    kvBitmap_Info dst = Info(kvPixelFormat_RGB24, 3, 1, 0, true, 0x102030);
    Bytes s = {0x10, 0x20, 0x30, 0x10, 0x20, 0x31, 0x30, 0x20, 0x10};
    Bytes d = Buffer(dst);
    ASSERT_TRUE(kvBitmap_BlitData(&src, s.data(), nullptr, &dst, d.data(), nullptr, 3, 1));
    // Three-byte pixels are stored high byte first, so the lowest bit of 0x102030 lies in the
    // third byte and 0x30 becomes 0x31. The last pixel holds the same bytes in reverse and must
    // not be taken for the key.
    EXPECT_EQ(d, (Bytes{0x10, 0x20, 0x31, 0x10, 0x20, 0x31, 0x30, 0x20, 0x10}));
}

// ---- Raw to raw ---------------------------------------------------------------------------

struct RawCase {
    const char* name;
    kvPixelFormat src;
    Bytes in;
    kvPixelFormat dst;
    Bytes out;  // one pixel; bytes of the destination a format does not write stay kFill
};

class BlitDataRaw : public BlitData, public ::testing::WithParamInterface<RawCase> {};

// One pixel a case, with the destination sized by its format, so the comparison covers just the
// bytes of that pixel.
TEST_P(BlitDataRaw, ConvertsKnownPixels) {
    const RawCase& c = GetParam();
    kvBitmap_Info src = Info(c.src, 1, 1);
    kvBitmap_Info dst = Info(c.dst, 1, 1);
    Bytes d = Buffer(dst);
    ASSERT_TRUE(kvBitmap_BlitData(&src, c.in.data(), nullptr, &dst, d.data(), nullptr, 1, 1));
    EXPECT_EQ(d, c.out);
}

// Narrowing drops low bits: red 0x11, green 0x22, blue 0x33 give 2, 8 and 6, which pack to 0x1106,
// stored as 06 11. Gray 0x40 gives 8, 16 and 8, or 0x4208. Widening repeats the bits, so the
// four-bit values A and 5 become 0xAA and 0x55. Gray takes the largest channel, 0x80 out of 0x10,
// 0x80 and 0x40. For one bit of alpha, 0x80 counts as set and 0x00 as clear.
INSTANTIATE_TEST_SUITE_P(
    Pairs, BlitDataRaw,
    ::testing::Values(
        RawCase{"Argb32RedTo565", kvPixelFormat_ARGB32, {0x00, 0x00, 0xFF, 0xFF}, kvPixelFormat_RGB565, {0x00, 0xF8}},
        RawCase{"Xrgb32To565", kvPixelFormat_XRGB32, {0x33, 0x22, 0x11, 0x99}, kvPixelFormat_RGB565, {0x06, 0x11}},
        RawCase{"Rgb565RedToArgb32", kvPixelFormat_RGB565, {0x00, 0xF8}, kvPixelFormat_ARGB32,
                {0x00, 0x00, 0xFF, 0xFF}},
        RawCase{"Rgb565GreenToXrgb32LeavesX", kvPixelFormat_RGB565, {0xE0, 0x07}, kvPixelFormat_XRGB32,
                {0x00, 0xFF, 0x00, kFill}},
        RawCase{"Argb32ToRgba32", kvPixelFormat_ARGB32, {0x33, 0x22, 0x11, 0x80}, kvPixelFormat_RGBA32,
                {0x80, 0x33, 0x22, 0x11}},
        RawCase{"Rgb24ToBgr24", kvPixelFormat_RGB24, {0x12, 0x34, 0x56}, kvPixelFormat_BGR24, {0x56, 0x34, 0x12}},
        RawCase{"Rgb24ToGrayTakesBrightest", kvPixelFormat_RGB24, {0x10, 0x80, 0x40}, kvPixelFormat_Gray8, {0x80}},
        RawCase{"GrayTo565", kvPixelFormat_Gray8, {0x40}, kvPixelFormat_RGB565, {0x08, 0x42}},
        RawCase{"Argb32ClearTo1555", kvPixelFormat_ARGB32, {0x00, 0x00, 0xFF, 0x00}, kvPixelFormat_ARGB1555,
                {0x00, 0x7C}},
        RawCase{"Argb32HalfTo1555", kvPixelFormat_ARGB32, {0x00, 0x00, 0xFF, 0x80}, kvPixelFormat_ARGB1555,
                {0x00, 0xFC}},
        RawCase{"Argb4444ToArgb32", kvPixelFormat_ARGB4444, {0xA5, 0xF0}, kvPixelFormat_ARGB32,
                {0x55, 0xAA, 0x00, 0xFF}},
        RawCase{"Abgr32ToBgra32", kvPixelFormat_ABGR32, {0x11, 0x22, 0x33, 0x44}, kvPixelFormat_BGRA32,
                {0x44, 0x11, 0x22, 0x33}}),
    [](const ::testing::TestParamInfo<RawCase>& info) { return std::string(info.param.name); });

// The common pairs take their own loops; they must give what the format routines give.
TEST_F(BlitData, FastRawPairsMatchTheFormatRoutines) {
    for (kvPixelFormat wide : {kvPixelFormat_ARGB32, kvPixelFormat_XRGB32}) {
        SCOPED_TRACE(wide);
        // An area of 256 x 256 has 65536 pixels, so each 16-bit value occurs exactly once and the
        // widening check is complete.
        kvBitmap_Info narrowInfo = Info(kvPixelFormat_RGB565, 256, 256);
        kvBitmap_Info wideInfo = Info(wide, 256, 256);
        Bytes narrow(256 * 256 * 2);
        for (std::uint32_t v = 0; v < 65536; ++v) {
            narrow[v * 2] = static_cast<std::uint8_t>(v);
            narrow[v * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        Bytes widened = Buffer(wideInfo);
        ASSERT_TRUE(kvBitmap_BlitData(&narrowInfo, narrow.data(), nullptr, &wideInfo, widened.data(), nullptr, 256,
                                      256));
        // Both buffers start as kFill, so the unused byte of XRGB pixels, which neither way
        // writes, compares equal.
        Bytes expected = Buffer(wideInfo);
        std::uint8_t* cursor = expected.data();
        for (std::uint32_t v = 0; v < 65536; ++v) {
            std::int32_t r, g, b, a;
            kvPixelFormat_DecomposePixel(kvPixelFormat_RGB565, v, r, g, b, a);
            // The format routines move the cursor past the pixel they handle, which is why the
            // loop doesn't advance it.
            kvPixelFormat_PutColor(wide, cursor, r, g, b, a);
        }
        ASSERT_EQ(widened, expected);

        Bytes source(256 * 256 * 4);
        std::uint32_t seed = 12345;
        for (std::uint8_t& byte : source) {
            seed = seed * 1103515245u + 12345u;
            // The byte is taken from bits 16 to 23 because the lowest bits of such a generator
            // repeat after a short period. The fixed seed gives the same pixels in each run.
            byte = static_cast<std::uint8_t>(seed >> 16);
        }
        Bytes packed = Buffer(narrowInfo);
        ASSERT_TRUE(kvBitmap_BlitData(&wideInfo, source.data(), nullptr, &narrowInfo, packed.data(), nullptr, 256,
                                      256));
        std::uint8_t* in = source.data();
        for (std::size_t i = 0; i < 65536; ++i) {
            const std::uint32_t p = kvPixelFormat_GetPixel(wide, in);
            ASSERT_EQ(Word(packed, i), kvPixelFormat_ConvertPixel(wide, p, kvPixelFormat_RGB565)) << "pixel " << i;
        }
    }
}

TEST_F(BlitData, AlphaSourceIntoKeyedDestinationCutsAt80) {
    kvBitmap_Info src = Info(kvPixelFormat_ARGB32, 4, 1);
    kvBitmap_Info dst = Info(kvPixelFormat_RGB565, 4, 1, 0, true, 0x0000);
    Bytes s = Argb({0x4FFFFFFF, 0x50FFFFFF, 0x50000000, 0xFF00FF00});
    Bytes d = Buffer(dst);
    ASSERT_TRUE(kvBitmap_BlitData(&src, s.data(), nullptr, &dst, d.data(), nullptr, 4, 1));
    // The cut is at a decimal 80, which is 0x50. Alpha 0x4F gives the key even for white, and 0x50
    // gives white. Black at 0x50 counts as opaque, but it composes to the key 0x0000 and so moves
    // to 0x0001.
    EXPECT_EQ(d, Words({0x0000, 0xFFFF, 0x0001, 0x07E0}));
}

TEST_F(BlitData, RawKeyCombinations) {
    struct Case {
        const char* name;
        bool srcKeyed, dstKeyed;
        Bytes out;  // 32 bit ARGB destination of 565 pixels F81F (the source key), 0000, 001F
    };
    // Without a destination key, a source key pixel becomes a fully clear 0x00000000. Without a
    // source key, 0xF81F is an ordinary colour and widens to opaque magenta. With a destination
    // key, black moves from 0xFF000000 to 0xFF000001 whether or not the source has a key.
    const Case cases[] = {
        // Black composes to the destination key and moves off it; the source key becomes the key.
        {"Both", true, true, Argb({0xFF000000, 0xFF000001, 0xFF0000FF})},
        {"SourceOnly", true, false, Argb({0x00000000, 0xFF000000, 0xFF0000FF})},
        {"DestinationOnly", false, true, Argb({0xFFFF00FF, 0xFF000001, 0xFF0000FF})},
        {"Neither", false, false, Argb({0xFFFF00FF, 0xFF000000, 0xFF0000FF})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvBitmap_Info src = Info(kvPixelFormat_RGB565, 3, 1, 0, c.srcKeyed, 0xF81F);
        kvBitmap_Info dst = Info(kvPixelFormat_ARGB32, 3, 1, 0, c.dstKeyed, 0xFF000000);
        Bytes s = Words({0xF81F, 0x0000, 0x001F});
        Bytes d = Buffer(dst);
        ASSERT_TRUE(kvBitmap_BlitData(&src, s.data(), nullptr, &dst, d.data(), nullptr, 3, 1));
        EXPECT_EQ(d, c.out);
    }
}

// ---- Palettized source --------------------------------------------------------------------

TEST_F(BlitData, PalettizedToRgb24HonoursBothStrides) {
    kvBitmap_Palette* pal = Palette(kvPixelFormat_RGB24, {0x000000FF, 0x112233FF, 0xA0B0C0FF, 0xFFFFFFFF},
                                    0x808080FF);
    ASSERT_NE(pal, nullptr);
    kvBitmap_Info src = Info(kvPixelFormat_Pal8, 3, 2, 4, false, 0, pal);
    kvBitmap_Info dst = Info(kvPixelFormat_RGB24, 4, 3, 5);
    // Index 9 lies in the source padding and would bring in the gray 0x80 of the remaining entries
    // if it were read. Row 1 of the result starts 5 pixels of three bytes in.
    Bytes s = {1, 2, 3, 9, 0, 1, 2, 9};
    Bytes d = Buffer(dst);
    ASSERT_TRUE(kvBitmap_BlitData(&src, s.data(), nullptr, &dst, d.data(), nullptr, 3, 2));
    Bytes want = Buffer(dst);
    const Bytes row0 = {0x11, 0x22, 0x33, 0xA0, 0xB0, 0xC0, 0xFF, 0xFF, 0xFF};
    const Bytes row1 = {0x00, 0x00, 0x00, 0x11, 0x22, 0x33, 0xA0, 0xB0, 0xC0};
    std::copy(row0.begin(), row0.end(), want.begin());
    std::copy(row1.begin(), row1.end(), want.begin() + 5 * 3);
    EXPECT_EQ(d, want);
    kvBitmap_Palette_Destroy(&pal);
}

TEST_F(BlitData, PalettizedIntoKeyedDestination) {
    // Entry 0 is black (the 565 key 0000 by accident), entry 3 the source key, entry 4 nearly clear.
    kvBitmap_Palette* pal = Palette(kvPixelFormat_ARGB32,
                                    {0x000000FF, 0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFF4F, 0xFFFFFF50}, 0);
    ASSERT_NE(pal, nullptr);
    struct Case {
        const char* name;
        bool srcKeyed;
        Bytes out;  // indices 0..5
    };
    // For a palettized source the key is an index, 3, and not a colour. Entry 0 composes to the
    // destination key by accident and moves to 0x0001. Entry 3 turns into the key, or stays blue
    // when the source has no key. Entry 4 has alpha 0x4F, below the cut of 80, and becomes the
    // key, while entry 5 with 0x50 stays white.
    const Case cases[] = {
        {"SourceKeyed", true, Words({0x0001, 0xF800, 0x07E0, 0x0000, 0x0000, 0xFFFF})},
        {"SourceNotKeyed", false, Words({0x0001, 0xF800, 0x07E0, 0x001F, 0x0000, 0xFFFF})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvBitmap_Info src = Info(kvPixelFormat_Pal8, 6, 1, 0, c.srcKeyed, 3, pal);
        kvBitmap_Info dst = Info(kvPixelFormat_RGB565, 6, 1, 0, true, 0x0000);
        Bytes s = {0, 1, 2, 3, 4, 5};
        Bytes d = Buffer(dst);
        ASSERT_TRUE(kvBitmap_BlitData(&src, s.data(), nullptr, &dst, d.data(), nullptr, 6, 1));
        EXPECT_EQ(d, c.out);
    }
    // The source palette itself is left as it was.
    std::uint32_t entry = 0;
    // The clearing of the key entry may happen in a working copy only. Entry 3 must still be
    // opaque blue, or the next blit from this palette would lose that colour.
    ASSERT_TRUE(kvBitmap_Palette_GetEntry(pal, 3, &entry));
    EXPECT_EQ(entry, 0xFF0000FFu);
    kvBitmap_Palette_Destroy(&pal);
}

TEST_F(BlitData, KeyedPalettizedSourceIntoUnkeyedAlphaDestinationIsClear) {
    kvBitmap_Palette* pal = Palette(kvPixelFormat_RGB24, {0x102030FF, 0x405060FF}, 0);
    ASSERT_NE(pal, nullptr);
    kvBitmap_Info src = Info(kvPixelFormat_Pal8, 2, 1, 0, true, 1, pal);
    kvBitmap_Info dst = Info(kvPixelFormat_ARGB32, 2, 1);
    Bytes s = {0, 1};
    Bytes d = Buffer(dst);
    ASSERT_TRUE(kvBitmap_BlitData(&src, s.data(), nullptr, &dst, d.data(), nullptr, 2, 1));
    // The RGB24 palette has no alpha, so its ordinary entries come out opaque. The key index 1
    // becomes all zero, since the destination has no key to stand for transparent.
    EXPECT_EQ(d, Argb({0xFF102030, 0x00000000}));
    kvBitmap_Palette_Destroy(&pal);
}

TEST_F(BlitData, PalettizedToPalettizedNeedsADestinationPalette) {
    kvBitmap_Palette* pal = Palette(kvPixelFormat_RGB24, {0x102030FF}, 0);
    ASSERT_NE(pal, nullptr);
    kvBitmap_Info src = Info(kvPixelFormat_Pal8, 2, 1, 0, false, 0, pal);
    kvBitmap_Info dst = Info(kvPixelFormat_Pal8, 2, 1);
    Bytes s = {0, 1}, d = Buffer(dst);
    // Neither the info nor a destination bitmap offers a palette, so the copied indices would have
    // no colours to go with them. This differs from a raw source, for which the blit builds a
    // palette and leaves it in the info.
    EXPECT_FALSE(kvBitmap_BlitData(&src, s.data(), nullptr, &dst, d.data(), nullptr, 2, 1));
    EXPECT_EQ(errors_.Count(), 1);
    EXPECT_TRUE(errors_.Has("kvBitmap_BlitData:  couldn't alloc new dest palette."));
    EXPECT_EQ(d, Buffer(dst));
    kvBitmap_Palette_Destroy(&pal);
}

TEST_F(BlitData, PalettizedToPalettizedTakesTheSourceColours) {
    kvBitmap_Palette* srcPal = Palette(kvPixelFormat_RGB24, {0x102030FF, 0x405060FF, 0x708090FF}, 0x010203FF);
    kvBitmap_Palette* dstPal = Palette(kvPixelFormat_ARGB32, {}, 0xFFFFFFFF);
    ASSERT_NE(srcPal, nullptr);
    ASSERT_NE(dstPal, nullptr);
    kvBitmap_Info src = Info(kvPixelFormat_Pal8, 3, 1, 0, true, 2, srcPal);
    kvBitmap_Info dst = Info(kvPixelFormat_Pal8, 3, 1, 0, false, 0, dstPal);
    Bytes s = {0, 1, 2}, d = Buffer(dst);
    ASSERT_TRUE(kvBitmap_BlitData(&src, s.data(), nullptr, &dst, d.data(), nullptr, 3, 1));
    // The indices are copied as they are and the colours go into the destination palette in its
    // own format. No nearest colour is searched, so the white entries it held before don't matter.
    EXPECT_EQ(d, s);
    std::uint32_t entry = 0;
    ASSERT_TRUE(kvBitmap_Palette_GetEntry(dstPal, 1, &entry));
    EXPECT_EQ(entry, 0xFF405060u);
    ASSERT_TRUE(kvBitmap_Palette_GetEntry(dstPal, 2, &entry));  // the source key entry turns clear
    EXPECT_EQ(entry, 0x00000000u);
    // Entry 200 isn't used by a pixel. It shows that the whole palette is carried over and not
    // just the indices in the rectangle.
    ASSERT_TRUE(kvBitmap_Palette_GetEntry(dstPal, 200, &entry));
    EXPECT_EQ(entry, 0xFF010203u);
    kvBitmap_Palette_Destroy(&srcPal);
    kvBitmap_Palette_Destroy(&dstPal);
}

// ---- Palettized destination ---------------------------------------------------------------

TEST_F(BlitData, KeyedPalettizedDestinationNeverWritesTheKeyForAColour) {
    // Entry 0 (the key) is black, 1 near black, 2 white, 3 red, the rest blue.
    kvBitmap_Palette* pal = Palette(kvPixelFormat_RGB24, {0x000000FF, 0x080808FF, 0xFFFFFFFF, 0xFF0000FF},
                                    0x0000FFFF);
    ASSERT_NE(pal, nullptr);
    struct Case {
        const char* name;
        kvPixelFormat format;
        Bytes in;
        bool srcKeyed;
        std::uint32_t srcKey;
        bool dstKeyed;
        Bytes out;
    };
    // Black and near black would match entry 0 best, but that index is the key, so they take entry
    // 1. In the alpha row 0x7F gives the key and 0x80 a colour, so the cut lies at half here. In
    // the keyed row the source key 0x07E0 gives index 0. Without a destination key, index 0 is an
    // ordinary entry again and black may use it.
    const Case cases[] = {
        {"AlphaSource", kvPixelFormat_ARGB32, Argb({0xFF000000, 0x7F00FF00, 0x80FFFFFF, 0xFFFF0000, 0xFF080808}),
         false, 0, true, {1, 0, 2, 3, 1}},
        {"KeyedSource", kvPixelFormat_RGB565, Words({0x0000, 0x07E0, 0xFFFF, 0xF800, 0x0000}), true, 0x07E0, true,
         {1, 0, 2, 3, 1}},
        {"PlainSource", kvPixelFormat_RGB24, {0, 0, 0, 2, 2, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 8, 8, 8}, false,
         0, true, {1, 1, 2, 3, 1}},
        {"UnkeyedDestination", kvPixelFormat_ARGB32,
         Argb({0xFF000000, 0x000000FF, 0x80FFFFFF, 0xFFFF0000, 0xFF080808}), false, 0, false, {0, 4, 2, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvBitmap_Info src = Info(c.format, 5, 1, 0, c.srcKeyed, c.srcKey);
        kvBitmap_Info dst = Info(kvPixelFormat_Pal8, 5, 1, 0, c.dstKeyed, 0, pal);
        Bytes d = Buffer(dst);
        ASSERT_TRUE(kvBitmap_BlitData(&src, c.in.data(), nullptr, &dst, d.data(), nullptr, 5, 1));
        if (std::string(c.name) == "UnkeyedDestination") {
            // A clear blue pixel keeps its colour (alpha counts only for keys); any blue entry will do.
            const Bytes entries = Rgb24Entries(pal);
            EXPECT_EQ(entries[d[1] * 3 + 2], 0xFF);
            // Entries 4 to 255 are all blue. Once the colour has been checked, the index is set to
            // 4 so that the whole row can be compared with one expected list.
            d[1] = 4;
        }
        EXPECT_EQ(d, c.out);
    }
    kvBitmap_Palette_Destroy(&pal);
}

TEST_F(BlitData, PalettizedDestinationWithoutPaletteGetsOneBuiltFromTheSource) {
    const std::uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    kvBitmap_Info src = Info(kvPixelFormat_ARGB32, 4, 4);
    Bytes s;
    for (int i = 0; i < 16; ++i) {
        // Each row is shifted by one colour against the row above. With i = 4y + x this is the
        // same index, (4y + x + y) mod 4, that the check below uses, so a result with rows mixed
        // up wouldn't match.
        const Bytes p = Argb({colours[(i + i / 4) % 4]});
        s.insert(s.end(), p.begin(), p.end());
    }
    kvBitmap_Info dst = Info(kvPixelFormat_Pal8, 4, 4, 6);
    Bytes d = Buffer(dst);
    ASSERT_TRUE(kvBitmap_BlitData(&src, s.data(), nullptr, &dst, d.data(), nullptr, 4, 4));
    // The new palette belongs to the caller from here on, which is why the test destroys it
    // through the info.
    ASSERT_NE(dst.Palette, nullptr);
    EXPECT_EQ(dst.Palette->Format, kvPixelFormat_RGB24);
    EXPECT_EQ(dst.Palette->EntryCount, 256);
    const Bytes entries = Rgb24Entries(dst.Palette);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            const std::uint32_t want = colours[(y * 4 + x + y) % 4];
            const std::uint8_t* e = &entries[d[y * 6 + x] * 3];
            // A built palette may merge or round colours, so each channel may be off by up to 8.
            // The four colours differ by 255 in at least one channel, so a wrong entry still
            // fails.
            EXPECT_LE(std::abs(e[0] - static_cast<int>(want >> 16 & 0xFF)), 8);
            EXPECT_LE(std::abs(e[1] - static_cast<int>(want >> 8 & 0xFF)), 8);
            EXPECT_LE(std::abs(e[2] - static_cast<int>(want & 0xFF)), 8);
        }
        EXPECT_EQ(d[y * 6 + 4], kFill);
        EXPECT_EQ(d[y * 6 + 5], kFill);
    }
    kvBitmap_Palette_Destroy(&dst.Palette);
}

TEST_F(BlitData, NewDestinationPaletteCopiesTheDestinationBitmapPalette) {
    kvBitmap* bitmap = kvBitmap_Create(2, 1, 1, kvPixelFormat_Pal8);
    ASSERT_NE(bitmap, nullptr);
    kvBitmap_Palette* pal = Palette(kvPixelFormat_RGB24, {0x000000FF, 0xFF0000FF, 0x00FF00FF}, 0x0000FFFF);
    ASSERT_TRUE(kvBitmap_SetPalette(bitmap, pal));
    kvBitmap_Info src = Info(kvPixelFormat_RGB24, 2, 1);
    Bytes s = {0xFF, 0, 0, 0, 0xF0, 0};
    kvBitmap_Info dst = Info(kvPixelFormat_Pal8, 2, 1);
    Bytes d = Buffer(dst);
    ASSERT_TRUE(kvBitmap_BlitData(&src, s.data(), nullptr, &dst, d.data(), bitmap, 2, 1));
    ASSERT_NE(dst.Palette, nullptr);
    // The info gets a palette of its own with the same colours, not the bitmap's palette itself,
    // so changing or destroying one doesn't touch the other.
    EXPECT_NE(dst.Palette, pal);
    EXPECT_EQ(Rgb24Entries(dst.Palette), Rgb24Entries(pal));
    // Green 0xF0 isn't in the palette. The nearest entry is 2, full green.
    EXPECT_EQ(d, (Bytes{1, 2}));
    kvBitmap_Palette_Destroy(&dst.Palette);
    kvBitmap_Palette_Destroy(&pal);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BlitData, PaletteBuiltFromMostOfTheSourceIsGivenToTheSourceBitmap) {
    struct Case {
        std::int32_t sizeX, sizeY;
        bool given;
    };
    // The source has 16 pixels. A palette built from 16 or 6 of them is handed to the source
    // bitmap, one built from 4 is not, so the limit lies above a quarter and at or below three
    // eighths. A palette drawn from a small corner says little about the rest of the picture.
    for (const Case& c : {Case{4, 4, true}, Case{3, 2, true}, Case{2, 2, false}}) {
        SCOPED_TRACE(testing::Message() << c.sizeX << "x" << c.sizeY);
        kvBitmap* bitmap = kvBitmap_Create(4, 4, 1, kvPixelFormat_RGB24);
        ASSERT_NE(bitmap, nullptr);
        kvBitmap_Info src = Info(kvPixelFormat_RGB24, 4, 4);
        Bytes s(4 * 4 * 3);
        // Steps of 37, wrapped to eight bits, give varied colours for the palette to be built
        // from.
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(i * 37);
        kvBitmap_Info dst = Info(kvPixelFormat_Pal8, 4, 4);
        Bytes d = Buffer(dst);
        ASSERT_TRUE(kvBitmap_BlitData(&src, s.data(), bitmap, &dst, d.data(), nullptr, c.sizeX, c.sizeY));
        EXPECT_NE(dst.Palette, nullptr);
        EXPECT_EQ(kvBitmap_GetPalette(bitmap) != nullptr, c.given);
        kvBitmap_Palette_Destroy(&dst.Palette);
        kvBitmap_Destroy(&bitmap);
    }
}

// ---- Separate alpha -----------------------------------------------------------------------

// A lock record showing an alpha plane, as locks carry them.
struct AlphaLock {
    // The lock points at owner in the same object and its first mip at the storage of bits. An
    // AlphaLock must therefore stay where it was made, and bits may be refilled but not resized.
    kvBitmap owner{};
    kvBitmap lock{};
    Bytes bits;
    AlphaLock(kvPixelFormat format, std::int32_t width, std::int32_t height, std::int32_t stride, Bytes pixels)
        : bits(std::move(pixels)) {
        lock.RefCount = 1;
        lock.Info = Info(format, width, height, stride);
        lock.LockOwner = &owner;
        lock.DataOwner = &owner;
        // The pointer comes from bits and not from the parameter, which was moved from before this
        // body runs.
        lock.Mips[0] = bits.data();
        lock.DriverMipCount = 1;
    }
};

// This bitmap has no pixels of its own; it only hands the alpha plane to the blit, while the
// colours are passed as a plain pointer beside it. The alpha pointer is borrowed, so the plane
// must outlive the carrier.
kvBitmap Carrier(kvBitmap* alpha) {
    kvBitmap b{};
    b.RefCount = 1;
    b.AlphaBitmap = alpha;
    b.DriverMipCount = 1;
    return b;
}

TEST_F(BlitData, SeparateAlphaMustBeGray) {
    AlphaLock alpha(kvPixelFormat_RGB565, 2, 1, 2, Bytes(4, 0xFF));
    for (bool fromSource : {true, false}) {
        SCOPED_TRACE(fromSource ? "from" : "to");
        // Marking starts the error count afresh, so each pass can expect exactly one entry.
        errors_.Mark();
        kvBitmap carrier = Carrier(&alpha.lock);
        kvBitmap_Info src = Info(kvPixelFormat_ARGB32, 2, 1);
        // In the first pass both sides have the same format. The alpha plane must still be
        // examined there, before the blit settles for a plain copy of rows.
        kvBitmap_Info dst = Info(fromSource ? kvPixelFormat_ARGB32 : kvPixelFormat_RGB565, 2, 1);
        Bytes s = Argb({0xFF112233, 0x80445566}), d = Buffer(dst);
        EXPECT_FALSE(kvBitmap_BlitData(&src, s.data(), fromSource ? &carrier : nullptr, &dst, d.data(),
                                       fromSource ? nullptr : &carrier, 2, 1));
        EXPECT_EQ(errors_.Count(), 1);
        EXPECT_TRUE(errors_.Has("Bitmap_BlitData : Alpha must be grayscale"));
        EXPECT_EQ(d, Buffer(dst));
    }
}

TEST_F(BlitData, AlphaBitmapThatIsNoLockIsIgnored) {
    kvBitmap plain{};
    plain.RefCount = 1;
    // As a lock, this 565 plane would be refused for not being gray. Here it has no lock owner and
    // no pixels, so it is passed over and the result is opaque.
    plain.Info = Info(kvPixelFormat_RGB565, 2, 1);
    kvBitmap carrier = Carrier(&plain);
    kvBitmap_Info src = Info(kvPixelFormat_RGB565, 2, 1);
    kvBitmap_Info dst = Info(kvPixelFormat_ARGB32, 2, 1);
    Bytes s = Words({0xF800, 0x001F}), d = Buffer(dst);
    ASSERT_TRUE(kvBitmap_BlitData(&src, s.data(), &carrier, &dst, d.data(), nullptr, 2, 1));
    EXPECT_EQ(d, Argb({0xFFFF0000, 0xFF0000FF}));
}

TEST_F(BlitData, FromSeparateAlphaReadsTheAlphaPlaneFromItsFirstPixel) {
    // Alpha plane 2 x 2 with stride 3; the colour rectangle is a 2 x 2 window.
    AlphaLock alpha(kvPixelFormat_Gray8, 2, 2, 3, {0x10, 0x90, 0x55, 0x7F, 0x80, 0x55});
    kvBitmap carrier = Carrier(&alpha.lock);
    kvBitmap_Info src = Info(kvPixelFormat_RGB565, 2, 2);
    Bytes s = Words({0xF800, 0x07E0, 0x001F, 0x0000});
    {
        SCOPED_TRACE("alpha destination");
        kvBitmap_Info dst = Info(kvPixelFormat_ARGB32, 2, 2);
        Bytes d = Buffer(dst);
        ASSERT_TRUE(kvBitmap_BlitData(&src, s.data(), &carrier, &dst, d.data(), nullptr, 2, 2));
        // The plane's rows are 0x10, 0x90 and 0x7F, 0x80. The 0x55 after each row is padding from
        // its stride of 3 and would show up as a wrong alpha if rows were read without it.
        EXPECT_EQ(d, Argb({0x10FF0000, 0x9000FF00, 0x7F0000FF, 0x80000000}));
    }
    {
        SCOPED_TRACE("keyed destination without alpha");
        kvBitmap_Info dst = Info(kvPixelFormat_RGB565, 2, 2, 0, true, 0x0000);
        Bytes d = Buffer(dst);
        ASSERT_TRUE(kvBitmap_BlitData(&src, s.data(), &carrier, &dst, d.data(), nullptr, 2, 2));
        // With a separate plane the cut lies between 0x7F and 0x80: the blue pixel at 0x7F turns
        // into the key, although 127 is above the 80 used for alpha inside the pixels. Black at
        // 0x80 is kept and moves off the key to 0x0001.
        EXPECT_EQ(d, Words({0x0000, 0x07E0, 0x0000, 0x0001}));
    }
    {
        SCOPED_TRACE("raw source into palettized destination");
        errors_.Mark();
        kvBitmap_Info dst = Info(kvPixelFormat_Pal8, 2, 2, 0, true, 0);
        Bytes d = Buffer(dst);
        // Colours would have to be matched to a palette and cut by the plane at once, which this
        // path refuses. The destination pixels must stay untouched.
        EXPECT_FALSE(kvBitmap_BlitData(&src, s.data(), &carrier, &dst, d.data(), nullptr, 2, 2));
        EXPECT_TRUE(errors_.Has("Bitmap_BlitData : FromSeparateAlpha : doesn't do Palettize!"));
        EXPECT_EQ(d, Buffer(dst));
        kvBitmap_Palette_Destroy(&dst.Palette);
    }
}

TEST_F(BlitData, FromSeparateAlphaWithPalettizedSource) {
    AlphaLock alpha(kvPixelFormat_Gray8, 3, 1, 3, {0x4F, 0x50, 0xFF});
    kvBitmap carrier = Carrier(&alpha.lock);
    kvBitmap_Palette* pal = Palette(kvPixelFormat_RGB24, {0x102030FF, 0x405060FF, 0x708090FF}, 0);
    ASSERT_NE(pal, nullptr);
    kvBitmap_Info src = Info(kvPixelFormat_Pal8, 3, 1, 0, false, 0, pal);
    Bytes s = {0, 1, 2};
    {
        SCOPED_TRACE("alpha destination");
        kvBitmap_Info dst = Info(kvPixelFormat_ARGB32, 3, 1);
        Bytes d = Buffer(dst);
        ASSERT_TRUE(kvBitmap_BlitData(&src, s.data(), &carrier, &dst, d.data(), nullptr, 3, 1));
        // The plane's bytes become the alpha and the palette gives the colour only.
        EXPECT_EQ(d, Argb({0x4F102030, 0x50405060, 0xFF708090}));
    }
    {
        SCOPED_TRACE("keyed palettized destination");
        kvBitmap_Palette* dstPal = Palette(kvPixelFormat_RGB24, {}, 0);
        kvBitmap_Info dst = Info(kvPixelFormat_Pal8, 3, 1, 0, true, 7, dstPal);
        Bytes d = Buffer(dst);
        ASSERT_TRUE(kvBitmap_BlitData(&src, s.data(), &carrier, &dst, d.data(), nullptr, 3, 1));
        // Alpha 0x4F is 79, below the cut of 80, so pixel 0 becomes the key index 7. The other two
        // keep their indices, since between palettized formats the colours travel in the palette.
        EXPECT_EQ(d, (Bytes{7, 1, 2}));
        kvBitmap_Palette_Destroy(&dstPal);
    }
    kvBitmap_Palette_Destroy(&pal);
}

TEST_F(BlitData, ToSeparateAlphaSplitsColourAndAlpha) {
    AlphaLock alpha(kvPixelFormat_Gray8, 3, 1, 4, Bytes(4, kFill));
    kvBitmap carrier = Carrier(&alpha.lock);
    // The source key has alpha 0 and is compared as a whole 32-bit pixel, so just the middle pixel
    // matches it.
    kvBitmap_Info src = Info(kvPixelFormat_ARGB32, 3, 1, 0, true, 0x00FF00FF);
    Bytes s = Argb({0x20FF0000, 0x00FF00FF, 0xC0000000});
    {
        SCOPED_TRACE("unkeyed destination");
        kvBitmap_Info dst = Info(kvPixelFormat_XRGB32, 3, 1);
        Bytes d = Buffer(dst);
        ASSERT_TRUE(kvBitmap_BlitData(&src, s.data(), nullptr, &dst, d.data(), &carrier, 3, 1));
        // The key pixel gives colour zero here and alpha zero in the plane. The unused byte of
        // each XRGB pixel stays kFill, and so does the plane's fourth byte, which is padding.
        EXPECT_EQ(d, (Bytes{0x00, 0x00, 0xFF, kFill, 0x00, 0x00, 0x00, kFill, 0x00, 0x00, 0x00, kFill}));
        EXPECT_EQ(alpha.bits, (Bytes{0x20, 0x00, 0xC0, kFill}));
    }
    {
        SCOPED_TRACE("keyed destination");
        // The plane still holds the result of the first pass, so it is filled again in place. That
        // keeps its storage, which the lock points at.
        std::fill(alpha.bits.begin(), alpha.bits.end(), kFill);
        kvBitmap_Info dst = Info(kvPixelFormat_RGB565, 3, 1, 0, true, 0x0000);
        Bytes d = Buffer(dst);
        ASSERT_TRUE(kvBitmap_BlitData(&src, s.data(), nullptr, &dst, d.data(), &carrier, 3, 1));
        // Red has alpha 0x20 and is still written as a colour, because the plane keeps the alpha
        // and no cut is needed. The source key becomes the destination key, and black moves off it
        // to 0x0001.
        EXPECT_EQ(d, Words({0xF800, 0x0000, 0x0001}));
        EXPECT_EQ(alpha.bits, (Bytes{0x20, 0x00, 0xC0, kFill}));
    }
    {
        SCOPED_TRACE("palettized destination");
        errors_.Mark();
        kvBitmap_Palette* dstPal = Palette(kvPixelFormat_RGB24, {}, 0);
        kvBitmap_Info dst = Info(kvPixelFormat_Pal8, 3, 1, 0, false, 0, dstPal);
        Bytes d = Buffer(dst);
        // The refusal comes even though the destination has a palette, so a missing palette is not
        // the reason.
        EXPECT_FALSE(kvBitmap_BlitData(&src, s.data(), nullptr, &dst, d.data(), &carrier, 3, 1));
        EXPECT_TRUE(errors_.Has("BlitData : doesn't support blit to palettized separates now"));
        EXPECT_EQ(d, Buffer(dst));
        kvBitmap_Palette_Destroy(&dstPal);
    }
}

TEST_F(BlitData, AlphaPlaneSmallerThanTheRectangleIsRefused) {
    // The plane holds a single byte, but the rectangle needs two. Reading alpha for the second
    // pixel would run past its end, so the blit has to compare the sizes first.
    AlphaLock alpha(kvPixelFormat_Gray8, 1, 1, 1, Bytes(1, 0xFF));
    kvBitmap carrier = Carrier(&alpha.lock);
    kvBitmap_Info src = Info(kvPixelFormat_RGB565, 2, 1);
    kvBitmap_Info dst = Info(kvPixelFormat_ARGB32, 2, 1);
    Bytes s = Words({0xF800, 0x001F}), d = Buffer(dst);
    EXPECT_FALSE(kvBitmap_BlitData(&src, s.data(), &carrier, &dst, d.data(), nullptr, 2, 1));
    EXPECT_EQ(errors_.Count(), 1);
    EXPECT_EQ(d, Buffer(dst));
}

// Pixels written into a bitmap through a write lock.
kvBitmap* FilledBitmap(kvPixelFormat format, std::int32_t width, std::int32_t height, const Bytes& pixels) {
    // The pixels are copied into the lock in one run, so they must be laid out with the lock's own
    // row stride and must not be longer than its data. The caller destroys the bitmap, which has
    // been unlocked again by then.
    kvBitmap* bitmap = kvBitmap_Create(width, height, 1, format);
    EXPECT_NE(bitmap, nullptr);
    if (!bitmap) return nullptr;
    kvBitmap* lock = nullptr;
    EXPECT_TRUE(kvBitmap_LockForWrite(bitmap, &lock, 0, 0));
    if (lock) {
        auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
        EXPECT_NE(bits, nullptr);
        if (bits) std::copy(pixels.begin(), pixels.end(), bits);
        EXPECT_TRUE(kvBitmap_UnLock(lock));
    }
    return bitmap;
}

TEST_F(BlitData, ReadLockCarriesItsAlphaPlaneIntoTheBlit) {
    kvBitmap* colour = FilledBitmap(kvPixelFormat_RGB565, 2, 2, Words({0xF800, 0x07E0, 0x001F, 0xFFFF}));
    kvBitmap* alpha = FilledBitmap(kvPixelFormat_Gray8, 2, 2, {0x10, 0x90, 0x7F, 0xFF});
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(alpha, nullptr);
    ASSERT_TRUE(kvBitmap_SetAlpha(colour, alpha));
    // The colour bitmap holds its own reference to the alpha bitmap, so the test can give up its
    // handle before the lock is taken.
    kvBitmap_Destroy(&alpha);
    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForReadNative(colour, &lock, 0, 0));
    ASSERT_NE(lock->AlphaBitmap, nullptr);
    kvBitmap_Info dst = Info(kvPixelFormat_ARGB32, 2, 2);
    Bytes d = Buffer(dst);
    // The lock is passed as the source bitmap, and its AlphaBitmap is where the blit finds the
    // plane. The record built by hand in AlphaLock stands for the same arrangement.
    EXPECT_TRUE(kvBitmap_BlitData(&lock->Info, kvBitmap_GetBits(lock), lock, &dst, d.data(), nullptr, 2, 2));
    EXPECT_EQ(d, Argb({0x10FF0000, 0x9000FF00, 0x7F0000FF, 0xFFFFFFFF}));
    EXPECT_EQ(errors_.Count(), 0);
    // The lock is released before the bitmap that it belongs to is destroyed.
    EXPECT_TRUE(kvBitmap_UnLock(lock));
    kvBitmap_Destroy(&colour);
}

TEST_F(BlitData, PalettizedDestinationBitmapWithoutPaletteGetsOne) {
    // A keyed source into an unkeyed destination: the new palette needs alpha for the clear entry.
    kvBitmap_Palette* srcPal = Palette(kvPixelFormat_RGB24, {0x102030FF, 0x405060FF, 0x708090FF}, 0);
    ASSERT_NE(srcPal, nullptr);
    kvBitmap* bitmap = kvBitmap_Create(3, 1, 1, kvPixelFormat_Pal8);
    ASSERT_NE(bitmap, nullptr);
    kvBitmap_Info src = Info(kvPixelFormat_Pal8, 3, 1, 0, true, 2, srcPal);
    kvBitmap_Info dst = Info(kvPixelFormat_Pal8, 3, 1);
    Bytes s = {0, 1, 2}, d = Buffer(dst);
    // With a destination bitmap at hand, a palettized source can go into an info without a
    // palette: the blit makes one, gives it to the bitmap and leaves it in the info too. Without
    // the bitmap the same blit is refused.
    ASSERT_TRUE(kvBitmap_BlitData(&src, s.data(), nullptr, &dst, d.data(), bitmap, 3, 1));
    EXPECT_EQ(d, s);
    kvBitmap_Palette* made = kvBitmap_GetPalette(bitmap);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(dst.Palette, made);
    // Two references mean two releases: the info's is given back by hand below and the bitmap's
    // goes when the bitmap is destroyed.
    EXPECT_EQ(made->RefCount, 2);  // the bitmap's and the info's
    EXPECT_EQ(made->Format, kvPixelFormat_ARGB32);
    std::uint32_t entry = 0;
    ASSERT_TRUE(kvBitmap_Palette_GetEntry(made, 1, &entry));
    EXPECT_EQ(entry, 0xFF405060u);
    ASSERT_TRUE(kvBitmap_Palette_GetEntry(made, 2, &entry));
    EXPECT_EQ(entry, 0x00000000u);
    kvBitmap_Palette_Destroy(&dst.Palette);
    kvBitmap_Destroy(&bitmap);
    kvBitmap_Palette_Destroy(&srcPal);
}

// ---- Per-pair loops against the pixel-by-pixel conversion ----------------------------------
// The reference loops are the raw and palettized-source conversions as they were before
// the per-pair loops: one format routine per pixel, in pixel order. Every pair, key, size
// and stride must give the same bytes, inside the rectangle and around it.

std::uint32_t ReferenceAvoidKey(std::uint32_t v, std::uint32_t key) { return v == key ? v ^ 1u : v; }

// Words of two and four bytes are stored low byte first, but three-byte pixels high byte first, as
// in the RGB24 tests above: 0x102030 becomes 10 20 30.
void ReferenceWrite(std::uint8_t* p, std::int32_t bytes, std::uint32_t v) {
    switch (bytes) {
        case 1: p[0] = static_cast<std::uint8_t>(v); break;
        case 2:
            p[0] = static_cast<std::uint8_t>(v);
            p[1] = static_cast<std::uint8_t>(v >> 8);
            break;
        case 3:
            p[0] = static_cast<std::uint8_t>(v >> 16);
            p[1] = static_cast<std::uint8_t>(v >> 8);
            p[2] = static_cast<std::uint8_t>(v);
            break;
        default:
            for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
            break;
    }
}

// Strides are in pixels and the loops below step in bytes, so rows are always found through this
// product.
std::size_t RowBytes(const kvBitmap_Info& info) {
    return static_cast<std::size_t>(info.Stride) * kvPixelFormat_BytesPerPixel(info.Format);
}

// Defines the expected bytes for a raw source. The branches are tried in a fixed order, and the
// first that fits decides how transparency is carried over. The Get and Put routines move s and d
// on by one pixel, so each branch must read once and write once, or the rest of the row would
// shift.
void ReferenceRaw(const kvBitmap_Info& si, const std::uint8_t* src, const kvBitmap_Info& di, std::uint8_t* dst,
                  std::int32_t sizeX, std::int32_t sizeY) {
    const kvPixelFormat_Operations& so = *kvPixelFormat_GetOperations(si.Format);
    const kvPixelFormat_Operations& dop = *kvPixelFormat_GetOperations(di.Format);
    const bool srcAlpha = kvPixelFormat_HasAlpha(si.Format) != 0;
    const bool dstAlpha = kvPixelFormat_HasAlpha(di.Format) != 0;
    const bool srcKeyed = si.HasColorKey != 0, dstKeyed = di.HasColorKey != 0;
    const std::uint32_t sk = si.ColorKey, dk = di.ColorKey;
    std::int32_t r = 0, g = 0, b = 0, a = 0;
    for (std::int32_t y = 0; y < sizeY; ++y) {
        std::uint8_t* s = const_cast<std::uint8_t*>(src) + y * RowBytes(si);
        std::uint8_t* d = dst + y * RowBytes(di);
        for (std::int32_t x = 0; x < sizeX; ++x) {
            // Alpha comes before the source key: for an ARGB32 source and a keyed RGB565
            // destination the source key isn't looked at, and only alpha below 80 gives the
            // destination key.
            if (srcAlpha && !dstAlpha && dstKeyed) {
                so.GetColor(s, r, g, b, a);
                dop.PutPixel(d, a >= 80 ? ReferenceAvoidKey(dop.ComposePixel(r, g, b, a), dk) : dk);
            } else if (srcKeyed && dstKeyed) {
                // The key is compared with the stored pixel value, before it is split into
                // channels. The value is kept in v because s has already moved on and the pixel
                // can't be read again.
                const std::uint32_t v = so.GetPixel(s);
                if (v == sk) {
                    dop.PutPixel(d, dk);
                } else {
                    so.DecomposePixel(v, r, g, b, a);
                    dop.PutPixel(d, ReferenceAvoidKey(dop.ComposePixel(r, g, b, a), dk));
                }
            } else if (dstKeyed) {
                so.GetColor(s, r, g, b, a);
                dop.PutPixel(d, ReferenceAvoidKey(dop.ComposePixel(r, g, b, a), dk));
            } else if (srcKeyed) {
                const std::uint32_t v = so.GetPixel(s);
                if (v == sk) {
                    // Without a destination key the best that can be done is a clear pixel. A
                    // format without alpha shows it as black.
                    dop.PutColor(d, 0, 0, 0, 0);
                } else {
                    so.DecomposePixel(v, r, g, b, a);
                    dop.PutColor(d, r, g, b, a);
                }
            } else {
                // With no keys the colour goes through PutColor, which leaves bytes that the
                // format doesn't use as they were.
                so.GetColor(s, r, g, b, a);
                dop.PutColor(d, r, g, b, a);
            }
        }
    }
}

// Defines the expected bytes for a palettized source. All decisions about keys and alpha are made
// once per palette entry in a table of 256 finished pixels, and the loop at the end only looks
// them up.
void ReferenceDePalettize(const kvBitmap_Info& si, const std::uint8_t* src, const kvBitmap_Info& di,
                          std::uint8_t* dst, std::int32_t sizeX, std::int32_t sizeY) {
    // The working palette has the destination's format, so copying into it converts the colours
    // and the source palette is never changed.
    kvBitmap_Palette* work = kvBitmap_Palette_Create(di.Format, 256);
    ASSERT_NE(work, nullptr);
    ASSERT_TRUE(kvBitmap_Palette_Copy(si.Palette, work));
    const std::int32_t sk = static_cast<std::int32_t>(si.ColorKey);
    if (si.HasColorKey) kvBitmap_Palette_SetEntryColor(work, sk, 0, 0, 0, 0);
    std::uint32_t table[256];
    for (std::int32_t i = 0; i < 256; ++i) {
        std::uint32_t v = 0;
        kvBitmap_Palette_GetEntry(work, i, &v);
        table[i] = v;
    }
    // Moving entries off the key has to come before the lines that set an entry to the key on
    // purpose, or those would be moved off it again and come out visible.
    if (di.HasColorKey)
        for (std::uint32_t& v : table) v = ReferenceAvoidKey(v, di.ColorKey);
    // The key is a plain 32-bit number and may lie outside the palette. In that case no index can
    // match it and the table must not be written.
    if (si.HasColorKey && di.HasColorKey && sk >= 0 && sk < 256) table[sk] = di.ColorKey;
    const kvPixelFormat palFormat = si.Palette->Format;
    // Alpha is read from the source palette because the working copy has a format without alpha
    // and no longer holds it.
    if (kvPixelFormat_HasAlpha(palFormat) && !kvPixelFormat_HasAlpha(di.Format) && di.HasColorKey) {
        for (std::int32_t i = 0; i < 256; ++i) {
            bool transparent = si.HasColorKey && i == sk;
            std::uint32_t entry = 0;
            if (!transparent && kvBitmap_Palette_GetEntry(si.Palette, i, &entry)) {
                std::int32_t r, g, b, a;
                kvPixelFormat_DecomposePixel(palFormat, entry, r, g, b, a);
                transparent = a < 80;
            }
            if (transparent) table[i] = di.ColorKey;
        }
    }
    // The table holds finished values, so the working palette can go before the pixels are
    // written.
    kvBitmap_Palette_Destroy(&work);
    const std::int32_t bpp = kvPixelFormat_BytesPerPixel(di.Format);
    for (std::int32_t y = 0; y < sizeY; ++y) {
        const std::uint8_t* s = src + y * RowBytes(si);
        std::uint8_t* d = dst + y * RowBytes(di);
        // A byte can't exceed 255, so each index has a table entry.
        for (std::int32_t x = 0; x < sizeX; ++x, d += bpp) ReferenceWrite(d, bpp, table[s[x]]);
    }
}

struct Shape {
    std::int32_t width, height, srcPad, dstPad;  // pads: stride beyond the width
};

// One pixel, rows shorter than the eight-pixel steps, exact steps, and odd widths with
// wider strides so that every loop ends mid-step.
const Shape kShapes[] = {{1, 1, 0, 0}, {7, 3, 0, 2}, {8, 2, 1, 0}, {17, 5, 3, 5}, {33, 4, 2, 1}, {64, 3, 0, 0}};

// The generator is passed by reference and moves on with each draw. With a fixed seed the whole
// series repeats in each run, but adding a case changes the data of the cases after it.
Bytes RandomBytes(std::mt19937& random, std::size_t count) {
    Bytes out(count);
    for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(random());
    return out;
}

std::uint32_t PixelAt(kvPixelFormat format, const Bytes& bits, std::size_t offset) {
    // The routine wants a writable cursor and moves it. The cursor is a local copy, so neither the
    // buffer nor the caller's offset changes.
    std::uint8_t* cursor = const_cast<std::uint8_t*>(bits.data()) + offset;
    return kvPixelFormat_GetPixel(format, cursor);
}

// Random source pixels, an eighth of them the source key; a destination key that some
// source pixel converts to; a random destination, so that bytes left alone are checked.
struct PairCase {
    kvBitmap_Info src, dst;
    Bytes s, d;
};

PairCase MakePairCase(std::mt19937& random, kvPixelFormat from, kvPixelFormat to, const Shape& shape, bool srcKeyed,
                      bool dstKeyed, kvBitmap_Palette* palette = nullptr) {
    PairCase c;
    c.src = Info(from, shape.width, shape.height, shape.width + shape.srcPad);
    c.dst = Info(to, shape.width, shape.height, shape.width + shape.dstPad);
    c.src.Palette = palette;
    // The random bytes cover the padding too. A loop that runs past the width then writes pixels
    // that differ from what was there.
    c.s = RandomBytes(random, RowBytes(c.src) * shape.height);
    c.d = RandomBytes(random, RowBytes(c.dst) * shape.height);
    const std::int32_t bpp = kvPixelFormat_BytesPerPixel(from);
    const std::size_t pixels = c.s.size() / bpp;
    // The key is copied from a pixel that exists in the buffer, and the copies below make it
    // frequent enough to fall on different places within a step of eight.
    const std::size_t keyAt = random() % pixels;
    for (std::size_t i = 0; i < pixels; ++i)
        if (random() % 8 == 0) std::memcpy(&c.s[i * bpp], &c.s[keyAt * bpp], bpp);
    c.src.HasColorKey = srcKeyed ? 1 : 0;
    // For a palettized source the key is the index byte itself, otherwise the pixel's full value.
    c.src.ColorKey = palette ? c.s[keyAt] : PixelAt(from, c.s, keyAt * bpp);
    c.dst.HasColorKey = dstKeyed ? 1 : 0;
    // For a palettized source this is an index and has to be looked up before it is converted.
    // Taking the destination key from a real pixel brings about the accidental match that the blit
    // must move off the key, which a random 32-bit value would hardly ever do.
    const std::uint32_t some = PixelAt(from, c.s, (random() % pixels) * bpp);
    std::uint32_t entry = some;
    if (palette) kvBitmap_Palette_GetEntry(palette, static_cast<std::int32_t>(some), &entry);
    c.dst.ColorKey = kvPixelFormat_ConvertPixel(palette ? palette->Format : from, entry, to);
    return c;
}

std::string PairName(kvPixelFormat from, kvPixelFormat to, const Shape& shape, bool srcKeyed, bool dstKeyed) {
    return std::string(kvPixelFormat_Description(from)) + " -> " + kvPixelFormat_Description(to) + " " +
           std::to_string(shape.width) + "x" + std::to_string(shape.height) + " pads " +
           std::to_string(shape.srcPad) + "," + std::to_string(shape.dstPad) + (srcKeyed ? " src key" : "") +
           (dstKeyed ? " dst key" : "");
}

TEST_F(BlitData, RawPairsGiveWhatThePixelByPixelConversionGives) {
    // The six formats with loops of their own, and three without as a check on the choice.
    const kvPixelFormat formats[] = {kvPixelFormat_RGB565,   kvPixelFormat_RGB555, kvPixelFormat_ARGB4444,
                                     kvPixelFormat_ARGB1555, kvPixelFormat_ARGB32, kvPixelFormat_XRGB32,
                                     kvPixelFormat_BGR565,   kvPixelFormat_RGB24,  kvPixelFormat_ABGR32};
    // The fixed seed makes a failing pair fail in each run, and the trace names its formats, size,
    // pads and keys.
    std::mt19937 random(7);
    for (kvPixelFormat from : formats)
        for (kvPixelFormat to : formats) {
            // Blits within one format are left out because they follow a rule of their own: they
            // exchange the two keys, as tested above, and ReferenceRaw doesn't do that.
            if (from == to) continue;
            for (const Shape& shape : kShapes)
                for (int keys = 0; keys < 4; ++keys) {
                    // The two low bits of the counter select the keys, so 0 to 3 covers neither,
                    // source only, destination only and both.
                    const bool srcKeyed = keys & 1, dstKeyed = keys & 2;
                    SCOPED_TRACE(PairName(from, to, shape, srcKeyed, dstKeyed));
                    PairCase c = MakePairCase(random, from, to, shape, srcKeyed, dstKeyed);
                    // The expected buffer starts as a copy of the random destination before the
                    // blit. Padding and unused bytes therefore have to survive in both.
                    Bytes want = c.d;
                    ReferenceRaw(c.src, c.s.data(), c.dst, want.data(), shape.width, shape.height);
                    ASSERT_TRUE(kvBitmap_BlitData(&c.src, c.s.data(), nullptr, &c.dst, c.d.data(), nullptr,
                                                  shape.width, shape.height));
                    ASSERT_EQ(c.d, want);
                }
        }
    EXPECT_EQ(errors_.Count(), 0);
}

TEST_F(BlitData, SixteenBitPairsGiveWhatThePixelByPixelConversionGivesForEveryValue) {
    const kvPixelFormat narrow[] = {kvPixelFormat_RGB565, kvPixelFormat_RGB555, kvPixelFormat_ARGB4444,
                                    kvPixelFormat_ARGB1555};
    const kvPixelFormat wide[] = {kvPixelFormat_ARGB32, kvPixelFormat_XRGB32};
    std::mt19937 random(11);
    // Holds each 16-bit value once, in order, so pixel v has the value v and a key always hits
    // exactly one pixel.
    Bytes every(65536 * 2);
    for (std::uint32_t v = 0; v < 65536; ++v) {
        every[v * 2] = static_cast<std::uint8_t>(v);
        every[v * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    const Bytes wideSource = RandomBytes(random, 65536 * 4);
    for (kvPixelFormat n : narrow)
        for (kvPixelFormat w : wide)
            for (int keys = 0; keys < 4; ++keys) {
                const bool srcKeyed = keys & 1, dstKeyed = keys & 2;
                SCOPED_TRACE(std::string(kvPixelFormat_Description(n)) + " / " + kvPixelFormat_Description(w) +
                             (srcKeyed ? " src key" : "") + (dstKeyed ? " dst key" : ""));
                // Widening, from every 16-bit value; the key is white.
                kvBitmap_Info narrowInfo = Info(n, 256, 256, 0, srcKeyed, 0xF81F);
                // The brightest narrow pixel widens to exactly this white, so the keyed passes are
                // sure to meet a colour that has to move off the key.
                kvBitmap_Info wideInfo = Info(w, 256, 256, 0, dstKeyed, kvPixelFormat_ComposePixel(w, 255, 255, 255, 255));
                Bytes widened = RandomBytes(random, 65536 * 4);
                Bytes want = widened;
                ReferenceRaw(narrowInfo, every.data(), wideInfo, want.data(), 256, 256);
                ASSERT_TRUE(kvBitmap_BlitData(&narrowInfo, every.data(), nullptr, &wideInfo, widened.data(), nullptr,
                                              256, 256));
                ASSERT_EQ(widened, want);
                // Narrowing, from random 32-bit pixels (alpha 80 among them); the key is black.
                kvBitmap_Info fromInfo = Info(w, 256, 256, 0, srcKeyed, PixelAt(w, wideSource, 400));
                // The source key is the pixel at byte offset 400 of the random data, which is
                // pixel 100, so it surely occurs. Dark pixels lose their low bits in narrowing and
                // fall on the black key.
                kvBitmap_Info toInfo = Info(n, 256, 256, 0, dstKeyed, kvPixelFormat_ComposePixel(n, 0, 0, 0, 255));
                Bytes narrowed = RandomBytes(random, 65536 * 2);
                Bytes wantNarrow = narrowed;
                ReferenceRaw(fromInfo, wideSource.data(), toInfo, wantNarrow.data(), 256, 256);
                ASSERT_TRUE(kvBitmap_BlitData(&fromInfo, wideSource.data(), nullptr, &toInfo, narrowed.data(),
                                              nullptr, 256, 256));
                ASSERT_EQ(narrowed, wantNarrow);
            }
}

TEST_F(BlitData, PalettizedSourcesGiveWhatThePixelByPixelLookupGives) {
    const kvPixelFormat paletteFormats[] = {kvPixelFormat_RGB24, kvPixelFormat_ARGB32, kvPixelFormat_XRGB32,
                                            kvPixelFormat_RGB565, kvPixelFormat_ARGB4444};
    const kvPixelFormat targets[] = {kvPixelFormat_ARGB32, kvPixelFormat_XRGB32, kvPixelFormat_ABGR32,
                                     kvPixelFormat_RGB565, kvPixelFormat_ARGB1555, kvPixelFormat_RGB24,
                                     kvPixelFormat_Gray8};
    std::mt19937 random(5);
    for (kvPixelFormat palFormat : paletteFormats) {
        kvBitmap_Palette* pal = kvBitmap_Palette_Create(palFormat, 256);
        ASSERT_NE(pal, nullptr);
        // The raw entry value is random, alpha included, so palettes with alpha have entries on
        // both sides of the cut at 80.
        for (std::int32_t i = 0; i < 256; ++i) ASSERT_TRUE(kvBitmap_Palette_SetEntry(pal, i, random()));
        for (kvPixelFormat to : targets)
            for (const Shape& shape : kShapes)
                for (int keys = 0; keys < 4; ++keys) {
                    const bool srcKeyed = keys & 1, dstKeyed = keys & 2;
                    SCOPED_TRACE(std::string("palette ") + kvPixelFormat_Description(palFormat) + ": " +
                                 PairName(kvPixelFormat_Pal8, to, shape, srcKeyed, dstKeyed));
                    // The palette goes along so that the source key is an index and the
                    // destination key a converted palette colour.
                    PairCase c = MakePairCase(random, kvPixelFormat_Pal8, to, shape, srcKeyed, dstKeyed, pal);
                    Bytes want = c.d;
                    ReferenceDePalettize(c.src, c.s.data(), c.dst, want.data(), shape.width, shape.height);
                    ASSERT_TRUE(kvBitmap_BlitData(&c.src, c.s.data(), nullptr, &c.dst, c.d.data(), nullptr,
                                                  shape.width, shape.height));
                    ASSERT_EQ(c.d, want);
                }
        kvBitmap_Palette_Destroy(&pal);
    }
    EXPECT_EQ(errors_.Count(), 0);
}

// Source and destination in one buffer, as a conversion in place makes them: the result
// is what converting pixel after pixel gives, whichever way the two overlap.
TEST_F(BlitData, OverlappingSourceAndDestinationConvertInPixelOrder) {
    // In the first case the source starts at byte 24 and each index grows to four bytes. Pixel 8
    // writes bytes 32 to 35, which hold the indices of pixels 8 to 11, so pixel 9 already reads a
    // changed byte. A loop that fetches eight pixels ahead would see the old bytes and give
    // another result. In the narrowing case with offset 20, pixel 0 overwrites source pixel 5 in
    // the same way.
    struct Case {
        const char* name;
        kvPixelFormat from, to;
        std::size_t srcOffset, dstOffset;  // bytes into the one buffer
        std::int32_t width, height, stride;
    };
    const Case cases[] = {
        {"PalettizedBehindItsWidening", kvPixelFormat_Pal8, kvPixelFormat_ARGB32, 24, 0, 40, 1, 40},
        {"PalettizedInPlace", kvPixelFormat_Pal8, kvPixelFormat_RGB565, 0, 0, 37, 3, 41},
        {"WordsBehindTheirWidening", kvPixelFormat_RGB565, kvPixelFormat_ARGB32, 30, 0, 40, 1, 40},
        {"WordsInPlaceRows", kvPixelFormat_ARGB4444, kvPixelFormat_XRGB32, 0, 0, 19, 3, 21},
        {"NarrowingInPlace", kvPixelFormat_ARGB32, kvPixelFormat_RGB565, 0, 0, 35, 2, 35},
        {"NarrowingAheadOfTheSource", kvPixelFormat_XRGB32, kvPixelFormat_ARGB1555, 0, 20, 35, 1, 35},
        {"SameSizeInPlace", kvPixelFormat_ARGB32, kvPixelFormat_XRGB32, 0, 0, 33, 2, 33},
    };
    std::mt19937 random(3);
    kvBitmap_Palette* pal = kvBitmap_Palette_Create(kvPixelFormat_ARGB32, 256);
    ASSERT_NE(pal, nullptr);
    for (std::int32_t i = 0; i < 256; ++i) ASSERT_TRUE(kvBitmap_Palette_SetEntry(pal, i, random()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvBitmap_Info src = Info(c.from, c.width, c.height, c.stride);
        kvBitmap_Info dst = Info(c.to, c.width, c.height, c.stride);
        if (c.from == kvPixelFormat_Pal8) src.Palette = pal;
        // The buffer reaches to the end of whichever lies further: in the first case 24 + 40 bytes
        // of source against 160 bytes of destination, so 160.
        const std::size_t bytes = std::max(c.srcOffset + RowBytes(src) * c.height, c.dstOffset + RowBytes(dst) * c.height);
        Bytes got = RandomBytes(random, bytes);
        // The reference runs in place on its own copy with the same offsets. It thus meets the
        // same overlap, and its order, one pixel after another, defines the right result.
        Bytes want = got;
        if (c.from == kvPixelFormat_Pal8)
            ReferenceDePalettize(src, want.data() + c.srcOffset, dst, want.data() + c.dstOffset, c.width, c.height);
        else
            ReferenceRaw(src, want.data() + c.srcOffset, dst, want.data() + c.dstOffset, c.width, c.height);
        ASSERT_TRUE(kvBitmap_BlitData(&src, got.data() + c.srcOffset, nullptr, &dst, got.data() + c.dstOffset,
                                      nullptr, c.width, c.height));
        // The whole buffer is compared, including source bytes that the destination doesn't cover
        // and that must be left as they were.
        EXPECT_EQ(got, want);
    }
    kvBitmap_Palette_Destroy(&pal);
}

}  // namespace
