/*
 * Checks the pixel format table, the half-float and sRGB conversions, the pixel codecs, the Bitmap
 * class and its PNG and JPEG writers. Pixels travel as Pixel8 (linear bytes), PixelS (sRGB bytes),
 * Pixel16 (premultiplied 16-bit) or PixelF (floats), and the selectors hand out a decoder or
 * encoder per format and kind. Later tests lean on what earlier ones establish: the Bitmap and
 * writer tests build their input and expected values with the codecs and tables. Writer output
 * goes into a file object and is read back with stb_image. Fixtures built on LoggingTest also
 * compare the log records a call leaves, so an extra or absent message fails the test.
 */
#include "engine/Bitmap/kvimage.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/logrecord.h"
#include "host/vfile.h"
#include "host/vfile_dos.h"
#include "tests/support/fake_clock.h"
#include "tests/support/logfolder.h"

namespace fs = std::filesystem;
using namespace Kv;

namespace {

// ---- fixtures ----------------------------------------------------------------

// A writable in-memory file whose bytes the test can read back.
class MemoryFile : public VectorStreamBuf, public VFile {
public:
    // VectorStreamBuf is listed first among the bases, so it is already constructed when VFile
    // receives its pointer; swapping the two bases would break that. The name is set because
    // failed writes are logged with it.
    explicit MemoryFile(std::string name) : VFile(static_cast<VectorStreamBuf*>(this)) { properties.name = name; }
    std::unique_ptr<VFile> Clone() const override { return nullptr; }
    VFileProperties& GetProperties() override { return properties; }
    std::string GetPath() const override { return ""; }
    // The stream buffer holds plain char; the copy turns it into the unsigned bytes that stb_image
    // takes and that compare correctly with values such as 0xFF.
    std::vector<unsigned char> Bytes() const { return {std::vector<char>::begin(), std::vector<char>::end()}; }

private:
    VFileProperties properties;
};

// A stream buffer that refuses every byte, like a full disk.
class RefusingBuf : public std::streambuf {};
// A plain std::streambuf has no put area and its overflow() reports end-of-file, so a write fails
// at its first byte. That drives the writers into their error path without touching a disk.
class RefusingFile : public VFile {
public:
    explicit RefusingFile(std::string name) : VFile(&buffer) { properties.name = name; }
    std::unique_ptr<VFile> Clone() const override { return nullptr; }
    VFileProperties& GetProperties() override { return properties; }
    std::string GetPath() const override { return ""; }

private:
    RefusingBuf buffer;
    VFileProperties properties;
};

// Result of a decode with tightly packed rows, so pixel (x, y) starts at (y * width + x) *
// channels. An empty pixels vector means that decoding failed.
struct Decoded {
    int width = 0, height = 0, channels = 0;
    std::vector<unsigned char> pixels;
};

Decoded DecodeImage(const std::vector<unsigned char>& bytes) {
    Decoded out;
    // The final 0 asks stb_image for the channel count stored in the file. Forcing 4 here would
    // hide whether a writer produced RGB or RGBA.
    unsigned char* data =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &out.width, &out.height, &out.channels, 0);
    if (data) {
        // The pixels are copied out so that stb_image's own buffer can be released at once. The
        // cast comes first so that the product is computed as std::size_t.
        out.pixels.assign(data, data + std::size_t(out.width) * out.height * out.channels);
        stbi_image_free(data);
    }
    return out;
}

// Owned pixel memory for a bitmap made in a test. Padding bytes end each row; the
// width is narrowed to the given one afterwards, as a caller viewing part of a
// locked surface does.
struct TestImage {
    // The Bitmap constructor takes a pitch and derives the width from it, which would count wide
    // padding as pixels. RGBA8 with width 24 and padding 12 has a pitch of 108 and would come out
    // 27 wide, hence the assignment of the real width in the body.
    TestImage(PixelFormat format, int width, int height, int padding = 0, std::uint8_t fill = 0)
        : memory(std::size_t(width * GetPixelFormatInfo(format)->bytesPerPixel + padding) * height, fill),
          bitmap(memory.data(), width * GetPixelFormatInfo(format)->bytesPerPixel + padding, height, format) {
        bitmap.width = width;
    }
    // Must stay declared before bitmap: members are initialised in declaration order, and bitmap
    // takes memory.data(). The bitmap has no deleter, so this vector remains the owner of the
    // pixels.
    std::vector<std::uint8_t> memory;
    Bitmap bitmap;
};

// Records the game log holds so far, each as "<letter> <text>".
class LoggingTest : public ::testing::Test {
protected:
    // Resets the log before reading, then gathers the lines of the files in the log folder.
    // Nothing is removed from the folder, so a second call returns the earlier records again
    // unless the test clears it.
    std::vector<std::string> Records() {
        ResetGameLog();
        std::vector<std::string> records;
        for (const auto& entry : fs::directory_iterator(dir_ / "logs")) {
            std::istringstream in(testfiles::ReadFile(entry.path()));
            // "date time thread letter text": the record starts after the third space.
            for (std::string line; std::getline(in, line);) {
                std::size_t at = 0;
                // Each pass moves to the next space, so after three passes at sits just before the
                // letter. A line with fewer than three spaces gives npos and is kept whole, which
                // makes an odd line show up in the comparison instead of vanishing.
                for (int i = 0; i < 3 && at != std::string::npos; ++i) at = line.find(' ', at + 1);
                records.push_back(at == std::string::npos ? line : line.substr(at + 1));
            }
        }
        return records;
    }

    // Declared before dir_, so the fake clock is constructed before the log folder and destroyed
    // after it.
    testsupport::FakeClock clock_;
    testfiles::GameLogFolder dir_;
};

// Pixel8 keeps red in the lowest byte and alpha in the highest: MakePixel8(255, 0, 0, 128) is
// 0x800000FF. The four helpers spell this out so that expectations do not depend on the codecs
// under test.
std::uint32_t R(Pixel8 p) { return p & 0xFF; }
std::uint32_t G(Pixel8 p) { return (p >> 8) & 0xFF; }
std::uint32_t B(Pixel8 p) { return (p >> 16) & 0xFF; }
std::uint32_t A(Pixel8 p) { return p >> 24; }
// Channel i occupies bits 16 * i to 16 * i + 15, with red at 0 and alpha at 3, the same order as
// in Pixel8.
std::uint32_t Channel16(Pixel16 p, int i) { return static_cast<std::uint32_t>((p >> (16 * i)) & 0xFFFF); }

// Values 3 to 17 are BGRA8 to RGBA32F in the table below. Values 0 to 2 (NONE, R8 and BGR5A1) are
// left out because they have no codecs. A format added at the end needs the upper bound raised to
// be covered.
std::vector<PixelFormat> CodecFormats() {
    std::vector<PixelFormat> formats;
    for (int v = 3; v <= 17; ++v) formats.push_back(static_cast<PixelFormat>(v));
    return formats;
}

// ---- the table ---------------------------------------------------------------

TEST(PixelFormatTableTest, EveryRow) {
    using namespace D3DFormat;
    struct Row {
        const char* name;
        std::uint32_t d3d;
        int bytes, alpha, isFloat, srgb;
    };
    // The position of a row is the enum value of its format, so a new format has to be inserted at
    // its own index. Note that NONE has one byte per pixel, not zero, and that the sRGB twins
    // differ from their linear row in the name and the last column.
    const Row expected[PixelFormatCount] = {
        {"NONE", D3DFMT_UNKNOWN, 1, 0, 0, 0},
        {"R8", D3DFMT_A8, 1, 0, 0, 0},
        {"BGR5A1", D3DFMT_A1R5G5B5, 2, 1, 0, 0},
        {"BGRA8", D3DFMT_A8R8G8B8, 4, 1, 0, 0},
        {"BGRA8_SRGB", D3DFMT_A8R8G8B8, 4, 1, 0, 1},
        {"BGRX8", D3DFMT_X8R8G8B8, 4, 0, 0, 0},
        {"BGRX8_SRGB", D3DFMT_X8R8G8B8, 4, 0, 0, 1},
        {"RGBA8", D3DFMT_A8B8G8R8, 4, 1, 0, 0},
        {"RGBA8_SRGB", D3DFMT_A8B8G8R8, 4, 1, 0, 1},
        {"RGB8", D3DFMT_UNKNOWN, 3, 0, 0, 0},
        {"RGB8_SRGB", D3DFMT_UNKNOWN, 3, 0, 0, 1},
        {"RGBA16_PREM", D3DFMT_A16B16G16R16, 8, 1, 0, 0},
        {"R16F", D3DFMT_R16F, 2, 0, 1, 0},
        {"RG16F", D3DFMT_G16R16F, 4, 0, 1, 0},
        {"RGBA16F", D3DFMT_A16B16G16R16F, 8, 1, 1, 0},
        {"R32F", D3DFMT_R32F, 4, 0, 1, 0},
        {"RG32F", D3DFMT_G32R32F, 8, 0, 1, 0},
        {"RGBA32F", D3DFMT_A32B32G32R32F, 16, 1, 1, 0},
    };
    for (int v = 0; v < PixelFormatCount; ++v) {
        SCOPED_TRACE(expected[v].name);
        const PixelFormatInfo* info = GetPixelFormatInfo(static_cast<PixelFormat>(v));
        // ASSERT rather than EXPECT, because the checks after it dereference the pointer.
        ASSERT_NE(info, nullptr);
        // Compares addresses: the lookup hands back the table's own row, so callers may hold the
        // pointer and compare it.
        EXPECT_EQ(info, &PixelFormatTable()[v]);
        EXPECT_EQ(info->value, std::uint32_t(v));
        EXPECT_STREQ(info->name, expected[v].name);
        EXPECT_STREQ(PixelFormatName(static_cast<PixelFormat>(v)), expected[v].name);
        EXPECT_EQ(info->d3dFormat, expected[v].d3d);
        EXPECT_EQ(info->bytesPerPixel, expected[v].bytes);
        EXPECT_EQ(info->hasAlpha, expected[v].alpha);
        EXPECT_EQ(info->isFloat, expected[v].isFloat);
        EXPECT_EQ(info->isSrgb, expected[v].srgb);
    }
    // One below the range, one past the last format and one far outside. The info lookup answers
    // with null, while the name lookup answers with a printable string, so log messages can use it
    // unchecked.
    for (int v : {-1, 18, 1000}) {
        EXPECT_EQ(GetPixelFormatInfo(static_cast<PixelFormat>(v)), nullptr) << v;
        EXPECT_STREQ(PixelFormatName(static_cast<PixelFormat>(v)), "UNKNOWN") << v;
    }
}

TEST(PixelFormatTableTest, FromD3DTakesTheFirstRow) {
    using namespace D3DFormat;
    // Several rows share one D3D code, so the result depends on row order: BGRA8 sits at 3 and its
    // sRGB twin at 4, and the search gives 3. NONE comes back both for D3DFMT_UNKNOWN, which row 0
    // holds, and for codes that no row holds, such as D3DFMT_R5G6B5.
    const std::pair<std::uint32_t, PixelFormat> cases[] = {
        {D3DFMT_A8R8G8B8, PixelFormat::BGRA8},  // never the sRGB twin
        {D3DFMT_X8R8G8B8, PixelFormat::BGRX8},
        {D3DFMT_A8B8G8R8, PixelFormat::RGBA8},
        {D3DFMT_A8, PixelFormat::R8},
        {D3DFMT_A1R5G5B5, PixelFormat::BGR5A1},
        {D3DFMT_A16B16G16R16, PixelFormat::RGBA16_PREM},
        {D3DFMT_G16R16F, PixelFormat::RG16F},
        {D3DFMT_A32B32G32R32F, PixelFormat::RGBA32F},
        {D3DFMT_UNKNOWN, PixelFormat::NONE},  // not RGB8
        {D3DFMT_R5G6B5, PixelFormat::NONE},
        {0xFFFFFFFFu, PixelFormat::NONE},
    };
    for (const auto& [d3d, format] : cases) EXPECT_EQ(PixelFormatFromD3D(d3d), format) << d3d;
}

// ---- half floats ---------------------------------------------------------------

float Bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

TEST(HalfFloatTest, FloatToHalfEdges) {
    const float inf = std::numeric_limits<float>::infinity();
    const float unit = std::ldexp(1.0f, -24);  // smallest subnormal half
    // The step between halves near 65504 is 32, so 65520 lies midway to 65536 and goes to
    // infinity, while 65519.99 still rounds down to 0x7BFF. For NaNs the top ten mantissa bits are
    // kept and the quiet bit 0x200 is set: 0x7FA00000 gives 0x100 | 0x200 = 0x300, thus 0x7F00.
    // Without that bit 0x7F800001 would lose its whole payload and turn into infinity.
    const std::pair<float, std::uint16_t> cases[] = {
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},
        {65519.99f, 0x7BFF},
        {65520.0f, 0x7C00},
        {-65520.0f, 0xFC00},
        {1e10f, 0x7C00},
        {inf, 0x7C00},
        {-inf, 0xFC00},
        {std::ldexp(1.0f, -25), 0x0000},  // halfway to the smallest subnormal: even is zero
        {-std::ldexp(1.0f, -25), 0x8000},
        {std::nextafter(std::ldexp(1.0f, -25), 1.0f), 0x0001},
        {std::ldexp(1.0f, -26), 0x0000},
        {unit, 0x0001},
        {1.5f * unit, 0x0002},  // ties go to even
        {2.5f * unit, 0x0002},
        {1023.5f * unit, 0x0400},  // rounds up into the smallest normal
        {std::ldexp(1.0f, -14), 0x0400},
        {1.0f + std::ldexp(1.0f, -11), 0x3C00},
        {1.0f + 3 * std::ldexp(1.0f, -11), 0x3C02},
        {Bits(0x7FC00000), 0x7E00},  // quiet NaN
        {Bits(0xFFC00000), 0xFE00},
        {Bits(0x7F800001), 0x7E00},  // signalling NaN comes out quiet
        {Bits(0x7FA00000), 0x7F00},  // top payload bits kept
        {Bits(0x7FBFE000), 0x7FFF},
    };
    // The failure message prints the bit pattern, since NaNs and neighbouring floats cannot be
    // told apart in decimal.
    for (const auto& [value, half] : cases) {
        EXPECT_EQ(FloatToHalf(value), half) << std::hex << std::bit_cast<std::uint32_t>(value);
    }
}

TEST(HalfFloatTest, HalfToFloatIsExactForEveryHalf) {
    for (std::uint32_t h = 0; h < 0x10000; ++h) {
        const float f = HalfToFloat(static_cast<std::uint16_t>(h));
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
        // Moves the sign from bit 15 of the half to bit 31 of the float.
        const std::uint32_t sign = (h & 0x8000) << 16;
        const std::uint32_t exponent = (h >> 10) & 0x1F;
        const std::uint32_t mantissa = h & 0x3FF;
        // Compared as bits because a NaN is unequal to itself. The loop then skips the round trip
        // below, which signalling NaNs do not survive: 0x7C01 would come back as the quiet 0x7E01.
        if (exponent == 31) {
            // Infinities and NaNs keep their payload in the top mantissa bits.
            ASSERT_EQ(bits, sign | 0x7F800000u | mantissa << 13) << std::hex << h;
            continue;
        }
        // The expected value is computed in double from the definition of the format. Exponent 0
        // has no implicit leading one, so h = 1 gives 2^-24; otherwise h = 0x3C00 has exponent 15
        // and mantissa 0 and gives 1.0.
        const double magnitude =
            exponent == 0 ? std::ldexp(double(mantissa), -24) : std::ldexp(1.0 + mantissa / 1024.0, int(exponent) - 15);
        ASSERT_EQ(double(f), (h & 0x8000) ? -magnitude : magnitude) << std::hex << h;
        // A separate check, because -0.0 == 0.0 holds and the comparison of values above would
        // accept a lost sign.
        ASSERT_EQ(bits & 0x80000000u, sign) << std::hex << h;  // -0 stays negative
        ASSERT_EQ(FloatToHalf(f), h) << std::hex << h;
    }
}

TEST(HalfFloatTest, FloatToHalfRoundsToNearestEvenBetweenEveryPair) {
    // Runs over the finite positive halves; 0x7C00 is infinity. The last step has h = 0x7BFF,
    // where low is 65504, high is 65536 and the middle is 65520, whose even neighbour is 0x7C00.
    for (std::uint32_t h = 0; h < 0x7C00; ++h) {
        const float low = HalfToFloat(static_cast<std::uint16_t>(h));
        // Above the largest finite half the next step is where infinity begins.
        const float high = h == 0x7BFF ? 65536.0f : HalfToFloat(static_cast<std::uint16_t>(h + 1));
        const float middle = (low + high) / 2;  // exact: halves have 11 significant bits
        // Neighbouring halves differ by one as integers, so exactly one of h and h + 1 has a clear
        // lowest bit, and a tie must go to that one.
        const std::uint16_t even = (h & 1) ? static_cast<std::uint16_t>(h + 1) : static_cast<std::uint16_t>(h);
        ASSERT_EQ(FloatToHalf(middle), even) << std::hex << h;
        // One float step to either side of the middle must already decide the rounding. This
        // catches a conversion that drops the low mantissa bits before it looks at them.
        ASSERT_EQ(FloatToHalf(std::nextafter(middle, 0.0f)), h) << std::hex << h;
        ASSERT_EQ(FloatToHalf(std::nextafter(middle, high * 2)), h + 1) << std::hex << h;
        ASSERT_EQ(FloatToHalf(-middle), even | 0x8000) << std::hex << h;
    }
}

// ---- sRGB tables -------------------------------------------------------------

TEST(SrgbTableTest, EndsAndKnownValues) {
    EXPECT_EQ(SrgbToLinear8()[0], 0);
    EXPECT_EQ(SrgbToLinear8()[255], 255);
    // sRGB 128 is about half of the encoded range but only about 0.216 of linear light, and 0.216
    // * 255 is about 55. The reverse table sends linear 128 to 188.
    EXPECT_EQ(SrgbToLinear8()[128], 55);
    EXPECT_EQ(SrgbToLinearF()[0], 0.0f);
    EXPECT_NEAR(SrgbToLinearF()[255], 1.0f, 1e-6f);
    // 10 / 255 is about 0.0392, below the 0.04045 where the curve changes from a straight line to
    // a power, so dividing by 12.92 is the whole formula.
    EXPECT_FLOAT_EQ(SrgbToLinearF()[10], 10.0f / 255.0f / 12.92f);  // the linear segment
    EXPECT_EQ(SrgbToLinear16Prem()[0], 0);
    // The table is scaled so that multiplying by an 8-bit alpha and shifting right by 7 fills 16
    // bits: 32896 * 255 = 8388480, which is exactly 65535 * 128.
    EXPECT_EQ(SrgbToLinear16Prem()[255], 32896);
    EXPECT_EQ(LinearToSrgb8()[0], 0);
    EXPECT_EQ(LinearToSrgb8()[255], 255);
    EXPECT_EQ(LinearToSrgb8()[128], 188);
    EXPECT_EQ(LinearToSrgb16()[0], 0);
    EXPECT_EQ(LinearToSrgb16()[65535], 255);
    EXPECT_EQ(LinearToSrgb16()[1], 0);  // 12.92 / 65535 * 255 is far below half a step
    // The first entry that reaches 1: 13 / 65535 * 12.92 * 255 is about 0.65, which rounds up.
    EXPECT_EQ(LinearToSrgb16()[13], 1);
}

// Equal neighbours are allowed, because the 65536 entries of LinearToSrgb16 share 256 results. An
// ASSERT inside a helper leaves just the helper, so the tables after a failing one are still
// checked.
template <class Table>
void ExpectNonDecreasing(const Table& table, const char* name) {
    for (std::size_t i = 1; i < table.size(); ++i) {
        ASSERT_LE(table[i - 1], table[i]) << name << " at " << i;
    }
}

TEST(SrgbTableTest, TablesNeverDecrease) {
    ExpectNonDecreasing(SrgbToLinear8(), "SrgbToLinear8");
    ExpectNonDecreasing(SrgbToLinearF(), "SrgbToLinearF");
    ExpectNonDecreasing(SrgbToLinear16Prem(), "SrgbToLinear16Prem");
    ExpectNonDecreasing(LinearToSrgb8(), "LinearToSrgb8");
    ExpectNonDecreasing(LinearToSrgb16(), "LinearToSrgb16");
    // Encoding is steeper than 1 near black and flatter near white.
    EXPECT_GT(LinearToSrgb8()[10], 10);
    EXPECT_LT(SrgbToLinear8()[10], 10);
}

// ---- codecs ------------------------------------------------------------------

TEST(CodecTest, ByteOrderOfTheEightBitFormats) {
    // Four different bytes, so any swapped channel shows. In BGRA8 the red value is the third
    // byte, 30; in RGBA8 it is the first, 10.
    const std::uint8_t memory[4] = {10, 20, 30, 40};
    struct Case {
        PixelFormat format;
        Pixel8 decoded;
    };
    const Case cases[] = {
        {PixelFormat::BGRA8, MakePixel8(30, 20, 10, 40)},      {PixelFormat::BGRX8, MakePixel8(30, 20, 10, 255)},
        {PixelFormat::RGBA8, MakePixel8(10, 20, 30, 40)},      {PixelFormat::RGB8, MakePixel8(10, 20, 30, 255)},
        {PixelFormat::BGRA8_SRGB, MakePixel8(30, 20, 10, 40)}, {PixelFormat::BGRX8_SRGB, MakePixel8(30, 20, 10, 255)},
        {PixelFormat::RGBA8_SRGB, MakePixel8(10, 20, 30, 40)}, {PixelFormat::RGB8_SRGB, MakePixel8(10, 20, 30, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PixelFormatName(c.format));
        const bool srgb = GetPixelFormatInfo(c.format)->isSrgb;
        // sRGB formats give their bytes as PixelS; linear ones as Pixel8.
        const Pixel8 read = srgb ? GetPixelSDecoder(c.format)(memory) : GetPixel8Decoder(c.format)(memory);
        EXPECT_EQ(read, c.decoded);

        // One byte longer than the widest pixel here and filled with a marker absent from the
        // input, so both a skipped byte and a write past the pixel can be seen.
        std::uint8_t written[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        if (srgb) {
            GetPixelSEncoder(c.format)(c.decoded, written);
        } else {
            GetPixel8Encoder(c.format)(c.decoded, written);
        }
        const int bytes = GetPixelFormatInfo(c.format)->bytesPerPixel;
        const bool alpha = GetPixelFormatInfo(c.format)->hasAlpha;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(written[i], memory[i]) << i;
        // The unused byte of X formats and anything past the pixel stay as they were.
        EXPECT_EQ(written[3], alpha ? memory[3] : 0xEE);
        if (bytes == 3) {
            EXPECT_EQ(written[3], 0xEE);
        }
        EXPECT_EQ(written[4], 0xEE);
    }
}

TEST(CodecTest, EncodersTouchOnlyTheirPixel) {
    const PixelF white{1.0f, 1.0f, 1.0f, 1.0f};
    for (PixelFormat format : CodecFormats()) {
        SCOPED_TRACE(PixelFormatName(format));
        const int bytes = GetPixelFormatInfo(format)->bytesPerPixel;
        // One pass per pixel kind, with fresh memory each time, so that a stray write by one
        // encoder cannot be blamed on the next.
        for (int kind = 0; kind < 4; ++kind) {
            // Four guard bytes before the pixel and four after it. The pixel starts at offset 4,
            // and the two loops below check the ranges 0 to 3 and 4 + bytes to bytes + 7.
            std::vector<std::uint8_t> memory(bytes + 8, 0x5A);
            std::uint8_t* pixel = memory.data() + 4;
            switch (kind) {
                case 0:
                    GetPixel8Encoder(format)(0xFFFFFFFFu, pixel);
                    break;
                case 1:
                    GetPixelSEncoder(format)(0xFFFFFFFFu, pixel);
                    break;
                case 2:
                    // All 64 bits set means every channel and the alpha are 65535, which is opaque
                    // white in premultiplied form as well.
                    GetPixel16Encoder(format)(~Pixel16{0}, pixel);
                    break;
                case 3:
                    GetPixelFEncoder(format)(&white, pixel);
                    break;
            }
            for (int i = 0; i < 4; ++i) EXPECT_EQ(memory[i], 0x5A) << "kind " << kind << " before";
            for (int i = 4 + bytes; i < bytes + 8; ++i) EXPECT_EQ(memory[i], 0x5A) << "kind " << kind << " after";
            // Every kind of white reads back as opaque white (in the channels the format has).
            const Pixel8 back = GetPixel8Decoder(format)(pixel);
            // Red and alpha are checked because each format in the list yields both. Green and
            // blue come back as 0 from the one- and two-channel float formats.
            EXPECT_EQ(R(back), 255u) << "kind " << kind;
            EXPECT_EQ(A(back), 255u) << "kind " << kind;
        }
    }
}

// Pixel8 values survive every linear format; alpha comes back 255 where there is none.
TEST(CodecTest, Pixel8RoundTripsThroughNonSrgbFormats) {
    const Pixel8 samples[] = {MakePixel8(0, 0, 0, 255), MakePixel8(255, 255, 255, 255), MakePixel8(1, 128, 254, 255),
                              MakePixel8(17, 99, 200, 255)};
    for (PixelFormat format : CodecFormats()) {
        const PixelFormatInfo& info = *GetPixelFormatInfo(format);
        // sRGB formats are left out because the trip through the 8-bit tables loses values: near
        // white the encoding is flatter than 1, so neighbouring linear bytes share one sRGB byte.
        if (info.isSrgb) continue;
        SCOPED_TRACE(info.name);
        for (Pixel8 sample : samples) {
            std::uint8_t pixel[16] = {};
            GetPixel8Encoder(format)(sample, pixel);
            // The numbers tested below are the enum values of the float formats with few channels:
            // 12 and 15 are R16F and R32F, 13 and 16 are RG16F and RG32F. The channels they lack
            // read as 0.
            const Pixel8 back = GetPixel8Decoder(format)(pixel);
            // R-only and RG float formats keep only those channels.
            const int channels = info.value == 12 || info.value == 15   ? 1
                                 : info.value == 13 || info.value == 16 ? 2
                                                                        : 3;
            EXPECT_EQ(R(back), R(sample));
            EXPECT_EQ(G(back), channels >= 2 ? G(sample) : 0u);
            EXPECT_EQ(B(back), channels >= 3 ? B(sample) : 0u);
            EXPECT_EQ(A(back), 255u);
        }
        // Translucent values survive the formats that store alpha, colour included.
        if (info.hasAlpha) {
            // The sample with alpha 1 is the hardest for RGBA16_PREM. Colour 255 is stored as 255
            // * 1 * 257 / 255 = 257, so a colour step is still worth slightly more than one 16-bit
            // unit, and dividing by the alpha recovers the byte.
            for (Pixel8 sample :
                 {MakePixel8(200, 100, 50, 128), MakePixel8(255, 0, 255, 1), MakePixel8(9, 8, 7, 254)}) {
                std::uint8_t pixel[16] = {};
                GetPixel8Encoder(format)(sample, pixel);
                EXPECT_EQ(GetPixel8Decoder(format)(pixel), sample) << std::hex << sample;
            }
        }
    }
}

TEST(CodecTest, PixelSRoundTripsThroughSrgbFormats) {
    for (PixelFormat format :
         {PixelFormat::BGRA8_SRGB, PixelFormat::RGBA8_SRGB, PixelFormat::BGRX8_SRGB, PixelFormat::RGB8_SRGB}) {
        SCOPED_TRACE(PixelFormatName(format));
        const bool alpha = GetPixelFormatInfo(format)->hasAlpha;
        // 255 is a multiple of 5, so both ends of the range are among the samples.
        for (std::uint32_t v = 0; v < 256; v += 5) {
            // Alpha is fixed at 255 for the formats that store none, as their decoders report 255
            // and the comparison of whole pixels would fail otherwise.
            const PixelS sample = MakePixel8(v, 255 - v, v / 2, alpha ? v : 255);
            std::uint8_t pixel[4] = {};
            GetPixelSEncoder(format)(sample, pixel);
            ASSERT_EQ(GetPixelSDecoder(format)(pixel), sample);
            // Pixel8 goes through the tables both ways.
            const Pixel8 linear = GetPixel8Decoder(format)(pixel);
            ASSERT_EQ(R(linear), SrgbToLinear8()[R(sample)]);
            ASSERT_EQ(G(linear), SrgbToLinear8()[G(sample)]);
            ASSERT_EQ(A(linear), A(sample));
            GetPixel8Encoder(format)(linear, pixel);
            // Finds the red byte, which is at index 2 in the BGR orders and 0 in the RGB ones. It
            // is compared with the table and not with the sample, because several dark sRGB bytes
            // decode to the same linear byte and the original cannot be recovered.
            ASSERT_EQ(pixel[format == PixelFormat::BGRA8_SRGB || format == PixelFormat::BGRX8_SRGB ? 2 : 0],
                      LinearToSrgb8()[R(linear)]);
        }
    }
}

TEST(CodecTest, LinearAndSrgbKindsMeetThroughTheTables) {
    // A linear format read as PixelS encodes, an sRGB one read as Pixel8 decodes.
    const std::uint8_t bytes[4] = {128, 10, 255, 77};
    // Kind and storage differ here, so the tables are applied during the read. 255 maps to itself,
    // and the alpha of 77 passes through without any table.
    const PixelS asSrgb = GetPixelSDecoder(PixelFormat::RGBA8)(bytes);
    EXPECT_EQ(asSrgb, MakePixel8(LinearToSrgb8()[128], LinearToSrgb8()[10], 255, 77));
    std::uint8_t out[4] = {};
    GetPixelSEncoder(PixelFormat::RGBA8)(MakePixel8(128, 10, 255, 77), out);
    EXPECT_EQ(out[0], SrgbToLinear8()[128]);
    EXPECT_EQ(out[1], SrgbToLinear8()[10]);
    EXPECT_EQ(out[3], 77);

    PixelF f{};
    GetPixelFDecoder(PixelFormat::RGBA8_SRGB)(&f, bytes);
    EXPECT_EQ(f.r, SrgbToLinearF()[128]);
    EXPECT_EQ(f.b, SrgbToLinearF()[255]);
    EXPECT_FLOAT_EQ(f.a, 77 / 255.0f);  // alpha stays linear
}

TEST(CodecTest, PixelFRoundTripsThroughFloatFormats) {
    const PixelF sample{0.25f, -3.5f, 1000.0f, 0.75f};  // exact in halves too; out of range stays
    struct Case {
        PixelFormat format;
        PixelF expected;
    };
    const Case cases[] = {
        {PixelFormat::R16F, {0.25f, 0.0f, 0.0f, 1.0f}},
        {PixelFormat::RG16F, {0.25f, -3.5f, 0.0f, 1.0f}},
        {PixelFormat::RGBA16F, sample},
        {PixelFormat::R32F, {0.25f, 0.0f, 0.0f, 1.0f}},
        {PixelFormat::RG32F, {0.25f, -3.5f, 0.0f, 1.0f}},
        {PixelFormat::RGBA32F, sample},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PixelFormatName(c.format));
        std::uint8_t pixel[16] = {};
        GetPixelFEncoder(c.format)(&sample, pixel);
        // Filled with 9 so that a channel the decoder forgets to write is noticed. Channels absent
        // from the format must be set to 0, and an absent alpha to 1.
        PixelF back{9, 9, 9, 9};
        // The decoder returns its output pointer, which allows a call to be used inside an
        // expression.
        EXPECT_EQ(GetPixelFDecoder(c.format)(&back, pixel), &back);
        EXPECT_EQ(back.r, c.expected.r);
        EXPECT_EQ(back.g, c.expected.g);
        EXPECT_EQ(back.b, c.expected.b);
        EXPECT_EQ(back.a, c.expected.a);
    }
    // Stored little-endian: 1.0 as a half is 00 3C, as a float 00 00 80 3F.
    std::uint8_t half[2] = {}, single[4] = {};
    const PixelF one{1.0f, 0, 0, 1};
    GetPixelFEncoder(PixelFormat::R16F)(&one, half);
    GetPixelFEncoder(PixelFormat::R32F)(&one, single);
    EXPECT_EQ(half[0], 0x00);
    EXPECT_EQ(half[1], 0x3C);
    EXPECT_EQ(single[2], 0x80);
    EXPECT_EQ(single[3], 0x3F);
}

TEST(CodecTest, FloatToEightBitRoundsAndSaturates) {
    const std::uint8_t r16f[2] = {0x00, 0x3C};  // 1.0
    EXPECT_EQ(GetPixel8Decoder(PixelFormat::R16F)(r16f), MakePixel8(255, 0, 0, 255));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        PixelF in;
        std::uint8_t out[4];
    };
    // Values are clamped, scaled by 255 and rounded to nearest: 0.5 gives 127.5 and becomes 128,
    // 254.6 becomes 255, and 2.0 and -1.0 stop at the ends. NaN has to come out as 0.
    const Case cases[] = {
        {{2.0f, 0.5f, -1.0f, 1.0f}, {255, 128, 0, 255}},
        {{nan, 0.0f, 1.0f / 255.0f, 0.5f}, {0, 0, 1, 128}},
        {{0.499f / 255, 1.499f / 255, 254.6f / 255, -0.0f}, {0, 1, 255, 0}},
    };
    for (const Case& c : cases) {
        std::uint8_t pixel[4] = {1, 1, 1, 1};
        GetPixelFEncoder(PixelFormat::RGBA8)(&c.in, pixel);
        // Copied into vectors of int so that the contents are compared, not the array addresses,
        // and a failure prints numbers instead of characters.
        EXPECT_EQ(std::vector<int>(pixel, pixel + 4), std::vector<int>(c.out, c.out + 4));
    }
}

TEST(CodecTest, Pixel16Rules) {
    // 8-bit straight to 16-bit premultiplied and back.
    struct Case {
        std::uint32_t c, a, c16, a16;
    };
    // The premultiplied colour is c * a * 257 / 255 rounded, and the alpha is a * 257. For {255,
    // 128} this is 128 * 257 = 32896 in both; for {1, 2} the colour is 2.02, stored as 2, and the
    // alpha is 514. Going back, 2 * 255 / 514 is about 0.99 and rounds to 1.
    const Case cases[] = {
        {255, 128, 32896, 32896}, {255, 255, 65535, 65535}, {0, 0, 0, 0},
        {255, 1, 257, 257},       {100, 255, 25700, 65535}, {1, 2, 2, 514},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.c << "," << c.a);
        const std::uint8_t bgra[4] = {0, 0, std::uint8_t(c.c), std::uint8_t(c.a)};
        const Pixel16 p = GetPixel16Decoder(PixelFormat::BGRA8)(bgra);
        EXPECT_EQ(p, MakePixel16(c.c16, 0, 0, c.a16));
        std::uint8_t back[4] = {9, 9, 9, 9};
        GetPixel16Encoder(PixelFormat::BGRA8)(p, back);
        EXPECT_EQ(std::vector<int>(back, back + 4), std::vector<int>(bgra, bgra + 4));
    }
    // 16-bit to 8-bit rounds both the colour and the alpha to nearest.
    struct Down {
        std::uint32_t c16, a16, c, a;
    };
    // Cases close to a rounding limit. 193 / 386 * 255 is 127.5 and goes up to 128, while alpha
    // 386 / 257 is 1.502 and becomes 2. With full alpha, 128 scales to 0.498 and 129 to 0.502,
    // which fall on different sides of a half. 32767 / 257 is 127.498 and stays 127.
    const Down down[] = {{193, 386, 128, 2}, {128, 65535, 0, 255}, {129, 65535, 1, 255}, {32767, 32767, 255, 127}};
    for (const Down& d : down) {
        std::uint8_t rgba[4] = {};
        GetPixel16Encoder(PixelFormat::RGBA8)(MakePixel16(d.c16, 0, 0, d.a16), rgba);
        EXPECT_EQ(rgba[0], d.c) << d.c16 << "," << d.a16;
        EXPECT_EQ(rgba[3], d.a) << d.c16 << "," << d.a16;
    }
    // Without alpha: c * 257, A16 = 65535.
    const std::uint8_t rgb[3] = {1, 2, 3};
    EXPECT_EQ(GetPixel16Decoder(PixelFormat::RGB8)(rgb), MakePixel16(257, 514, 771, 65535));

    // A16 = 0 is transparent black whatever the colour channels hold.
    for (PixelFormat format : {PixelFormat::RGBA8, PixelFormat::RGBA8_SRGB}) {
        // Starts as 7 so that the zeros must have been written. Zero alpha needs its own path in
        // the encoder, because undoing the premultiplication divides by alpha.
        std::uint8_t pixel[4] = {7, 7, 7, 7};
        GetPixel16Encoder(format)(MakePixel16(65535, 1234, 1, 0), pixel);
        EXPECT_EQ(std::vector<int>(pixel, pixel + 4), std::vector<int>(4, 0)) << PixelFormatName(format);
    }
    // Colour above alpha is not premultiplied; it saturates instead of wrapping.
    std::uint8_t pixel[4] = {};
    // Dividing by the alpha gives 65535 * 255 / 257 = 65025, far above a byte. Cut to its low
    // eight bits this would be 1, a nearly black pixel in place of a bright one.
    GetPixel16Encoder(PixelFormat::RGBA8)(MakePixel16(65535, 0, 0, 257), pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[3], 1);

    // PixelF <-> Pixel16 through "RGBA16_PREM".
    const PixelF half{1.0f, 0.5f, 2.0f, 0.5f};
    std::uint8_t prem[8] = {};
    GetPixelFEncoder(PixelFormat::RGBA16_PREM)(&half, prem);
    const Pixel16 stored = GetPixel16Decoder(PixelFormat::RGBA16_PREM)(prem);
    EXPECT_EQ(Channel16(stored, 0), 32768u);
    EXPECT_EQ(Channel16(stored, 1), 16384u);
    EXPECT_EQ(Channel16(stored, 2), 65535u);  // saturated
    EXPECT_EQ(Channel16(stored, 3), 32768u);
    EXPECT_EQ(prem[6], 0x00);  // alpha 0x8000, little-endian
    EXPECT_EQ(prem[7], 0x80);
    PixelF f{};
    GetPixelFDecoder(PixelFormat::RGBA16_PREM)(&f, prem);
    EXPECT_FLOAT_EQ(f.r, 1.0f);
    EXPECT_FLOAT_EQ(f.g, 0.5f);
    // Alpha 0.5 was rounded up to 32768, so it reads back slightly above 0.5. Red and green still
    // come back as 1.0 and 0.5, because they are divided by the stored alpha and not by the
    // original one.
    EXPECT_FLOAT_EQ(f.a, 32768.0f / 65535.0f);
    // Red is full while alpha is 0. The decoder must give 0 here, where a plain division would
    // produce infinity.
    const std::uint8_t clear[8] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    GetPixelFDecoder(PixelFormat::RGBA16_PREM)(&f, clear);
    EXPECT_EQ(f.r, 0.0f);
    EXPECT_EQ(f.a, 0.0f);

    // Its Pixel16 codecs copy the eight bytes.
    const Pixel16 raw = 0x0123456789ABCDEFull;
    GetPixel16Encoder(PixelFormat::RGBA16_PREM)(raw, prem);
    EXPECT_EQ(prem[0], 0xEF);
    EXPECT_EQ(prem[7], 0x01);
    EXPECT_EQ(GetPixel16Decoder(PixelFormat::RGBA16_PREM)(prem), raw);
}

TEST(CodecTest, SrgbThroughPixel16) {
    // Opaque sRGB white and mid grey: the 16-bit value is linear and premultiplied.
    const std::uint8_t white[4] = {255, 255, 255, 255};
    EXPECT_EQ(GetPixel16Decoder(PixelFormat::RGBA8_SRGB)(white), MakePixel16(65535, 65535, 65535, 65535));
    const std::uint8_t grey[3] = {128, 128, 128};
    const Pixel16 p = GetPixel16Decoder(PixelFormat::RGB8_SRGB)(grey);
    // The table entry times the alpha of 255, plus 64, shifted right by 7. The 64 is half of the
    // divisor 128 and makes the shift round to nearest.
    EXPECT_EQ(Channel16(p, 0), (SrgbToLinear16Prem()[128] * 255u + 64) >> 7);
    // And back: the sRGB encoder un-premultiplies and uses the 65536-entry table.
    std::uint8_t out[3] = {};
    GetPixel16Encoder(PixelFormat::RGB8_SRGB)(p, out);
    EXPECT_EQ(out[0], 128);
    std::uint8_t prem[8] = {};
    // Goes from sRGB bytes to 16-bit linear and back. The finer 16-bit steps let 128 return
    // unchanged, which a trip through 8-bit linear values does not promise for dark bytes.
    GetPixelSEncoder(PixelFormat::RGBA16_PREM)(MakePixel8(128, 128, 128, 255), prem);
    EXPECT_EQ(GetPixelSDecoder(PixelFormat::RGBA16_PREM)(prem), MakePixel8(128, 128, 128, 255));
}

// ---- selectors -------------------------------------------------------------

class SelectorTest : public LoggingTest {};

TEST_F(SelectorTest, FormatsWithoutCodecsGetStandBysAndOneRecordEach) {
    for (PixelFormat format : {PixelFormat::NONE, PixelFormat::R8, PixelFormat::BGR5A1}) {
        const std::string name = PixelFormatName(format);
        std::uint8_t pixel[16];
        std::memset(pixel, 0x77, sizeof pixel);
        // A format without a codec still gets a callable function, never null. Its decoders ignore
        // the 0x77 bytes and return zero, and its encoders leave the memory as it is, so callers
        // need no check before the call.
        EXPECT_EQ(GetPixel8Decoder(format)(pixel), 0u);
        EXPECT_EQ(GetPixelSDecoder(format)(pixel), 0u);
        EXPECT_EQ(GetPixel16Decoder(format)(pixel), 0u);
        // Starts at 1 in each channel so that the zero sum below proves the stand-by decoder
        // clears its output instead of leaving it alone.
        PixelF f{1, 1, 1, 1};
        GetPixelFDecoder(format)(&f, pixel);
        EXPECT_EQ(f.r + f.g + f.b + f.a, 0.0f);
        GetPixel8Encoder(format)(0xFFFFFFFF, pixel);
        GetPixelSEncoder(format)(0xFFFFFFFF, pixel);
        GetPixel16Encoder(format)(~Pixel16{0}, pixel);
        GetPixelFEncoder(format)(&f, pixel);
        for (std::uint8_t b : pixel) EXPECT_EQ(b, 0x77);
        // The records follow the order of the eight selector calls above, so reordering those
        // calls means reordering this list.
        const std::vector<std::string> expected = {
            "P there is no Pixel8 decoder for " + name,  "P there is no PixelS decoder for " + name,
            "P there is no Pixel16 decoder for " + name, "P there is no PixelF decoder for " + name,
            "P there is no Pixel8 encoder for " + name,  "P there is no PixelS encoder for " + name,
            "P there is no Pixel16 encoder for " + name, "P there is no PixelF encoder for " + name,
        };
        EXPECT_EQ(Records(), expected);
        // Empties the log between formats, as the next Records() call would otherwise return these
        // lines too. The folder is created again because the directory iterator throws when it is
        // missing.
        fs::remove_all(dir_ / "logs");
        fs::create_directory(dir_ / "logs");
    }
    // The returned function is not called, so the record comes from the selection itself. An enum
    // value outside the table is named UNKNOWN.
    GetPixel8Decoder(static_cast<PixelFormat>(99));
    EXPECT_EQ(Records(), std::vector<std::string>{"P there is no Pixel8 decoder for UNKNOWN"});
}

TEST_F(SelectorTest, FormatsWithCodecsLogNothing) {
    for (PixelFormat format : CodecFormats()) {
        GetPixel8Decoder(format);
        GetPixelFEncoder(format);
    }
    EXPECT_TRUE(Records().empty());
}

// ---- Kv::Bitmap --------------------------------------------------------------

TEST(BitmapTest, WidthComesFromPitch) {
    std::uint8_t memory[64] = {};
    const std::pair<PixelFormat, std::int32_t> cases[] = {
        {PixelFormat::RGB8, 10}, {PixelFormat::RGBA32F, 40}, {PixelFormat::R8, 7}, {PixelFormat::BGRA8, 3}};
    // The pitch divided by the bytes per pixel, rounded down: 10 / 3 = 3, 40 / 16 = 2, 7 / 1 = 7
    // and 3 / 4 = 0. Leftover bytes count as padding, and a pitch shorter than one pixel gives an
    // empty bitmap.
    const std::int32_t widths[] = {3, 2, 7, 0};
    for (int i = 0; i < 4; ++i) {
        Bitmap bitmap(memory, cases[i].second, 2, cases[i].first);
        EXPECT_EQ(bitmap.GetWidth(), widths[i]) << PixelFormatName(cases[i].first);
        EXPECT_EQ(bitmap.GetHeight(), 2);
        EXPECT_EQ(bitmap.Query(), 0);
    }
}

// The deleter in the next test captures nothing, so it records its calls in this global. The test
// clears it first, which keeps repeated runs independent.
std::vector<std::uint8_t*> g_freed;

TEST(BitmapTest, DeleterGetsThePixelsOnceAndTheDefaultKeepsThem) {
    g_freed.clear();
    std::uint8_t memory[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    {
        Bitmap borrowed(memory, 8, 1, PixelFormat::RGBA8);
        // Starts at memory + 4 so that the recorded pointer must be the one given to this bitmap,
        // not the start of the array.
        std::unique_ptr<Image> owned = std::make_unique<Bitmap>(memory + 4, 4, 1, PixelFormat::RGBA8,
                                                                [](std::uint8_t* p) { g_freed.push_back(p); });
        owned.reset();  // through the base class
        EXPECT_EQ(g_freed, std::vector<std::uint8_t*>{memory + 4});
    }
    // Checked after the scope ends, when borrowed is gone as well: it was made without a deleter,
    // so its destruction adds no entry.
    EXPECT_EQ(g_freed.size(), 1u);
    EXPECT_EQ(memory[0], 1);
}

TEST(BitmapTest, ReadsAddressRowsByPitchAndRefuseOutsidePixels) {
    // Two rows of 2 BGRA8 pixels with 4 padding bytes each.
    std::uint8_t memory[24] = {0, 0, 255, 128, 1, 2,  3,  4,  0xAA, 0xAA, 0xAA, 0xAA,
                               5, 6, 7,   8,   9, 10, 11, 12, 0xAA, 0xAA, 0xAA, 0xAA};
    Bitmap bitmap(memory, 12, 2, PixelFormat::BGRA8);
    ASSERT_EQ(bitmap.GetWidth(), 3);  // padding counts as a column: pitch decides
    // Row 1 starts at byte 12, one pitch in, and column 1 adds 4, which leads to bytes 9, 10, 11,
    // 12. In BGRA order that is red 11, green 10, blue 9 and alpha 12.
    EXPECT_EQ(bitmap.ReadPixel8(1, 1), MakePixel8(11, 10, 9, 12));
    EXPECT_EQ(bitmap.ReadPixel16(0, 0), MakePixel16(32896, 0, 0, 32896));
    EXPECT_EQ(bitmap.ReadPixelS(0, 1), MakePixel8(LinearToSrgb8()[7], LinearToSrgb8()[6], LinearToSrgb8()[5], 8));
    EXPECT_FLOAT_EQ(bitmap.ReadPixelF(0, 0).a, 128 / 255.0f);
    // The first column and row past the end, 3 and 2, and -1 on both axes. Such reads give zero
    // instead of touching memory next to the pixels.
    for (auto [x, y] : {std::pair{-1, 0}, std::pair{3, 0}, std::pair{0, 2}, std::pair{0, -1}}) {
        EXPECT_EQ(bitmap.ReadPixel8(x, y), 0u);
        EXPECT_EQ(bitmap.ReadPixel16(x, y), 0u);
        EXPECT_EQ(bitmap.ReadPixelF(x, y).a, 0.0f);
    }
    // The pixel pointer is null although pitch and height look valid. Both this bitmap and the one
    // with a negative pitch must report themselves unusable and still answer reads with 0.
    Bitmap empty(nullptr, 8, 4, PixelFormat::RGBA8);
    EXPECT_FALSE(empty.IsUsable());
    EXPECT_EQ(empty.ReadPixel8(0, 0), 0u);
    Bitmap negative(memory, -4, 1, PixelFormat::RGBA8);
    EXPECT_FALSE(negative.IsUsable());
    EXPECT_EQ(negative.ReadPixel8(0, 0), 0u);
}

class BitmapCopyTest : public LoggingTest {};

TEST_F(BitmapCopyTest, SameFormatCopiesRowsAndLeavesPadding) {
    TestImage src(PixelFormat::RGB8, 3, 3, 2);
    // Numbers the 33 source bytes by their offset, so a copy from the wrong row or column cannot
    // match by chance.
    for (std::size_t i = 0; i < src.memory.size(); ++i) src.memory[i] = std::uint8_t(i);
    TestImage dst(PixelFormat::RGB8, 4, 4, 1, 0xEE);
    // The arguments are the destination corner, the source, the source corner, then width and
    // height. Columns 1 and 2 of source rows 0 and 1 land in columns 1 and 2 of destination rows 2
    // and 3, which is why the check below reads the source at (x, y - 2).
    ASSERT_TRUE(dst.bitmap.copy(1, 2, src.bitmap, 1, 0, 2, 2));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool inside = x >= 1 && x < 3 && y >= 2;
            const Pixel8 expected = inside ? src.bitmap.ReadPixel8(x, y - 2) : MakePixel8(0xEE, 0xEE, 0xEE, 255);
            EXPECT_EQ(dst.bitmap.ReadPixel8(x, y), expected) << x << "," << y;
        }
        // The pitch is 4 * 3 + 1 = 13, so byte 12 of each row is padding. A copy that moved whole
        // rows by pitch would overwrite it.
        EXPECT_EQ(dst.memory[std::size_t(y) * 13 + 12], 0xEE) << "padding of row " << y;
    }
    EXPECT_TRUE(Records().empty());
}

TEST_F(BitmapCopyTest, TranscodesThroughTheDestinationsKind) {
    TestImage src(PixelFormat::BGRA8, 2, 2);
    const Pixel8 colours[4] = {MakePixel8(255, 0, 0, 128), MakePixel8(0, 255, 0, 255), MakePixel8(10, 20, 30, 0),
                               MakePixel8(128, 64, 200, 255)};
    for (int i = 0; i < 4; ++i) GetPixel8Encoder(PixelFormat::BGRA8)(colours[i], src.memory.data() + 4 * i);

    // Premultiplied 16-bit goes through Pixel16.
    TestImage prem(PixelFormat::RGBA16_PREM, 2, 2);
    ASSERT_TRUE(prem.bitmap.copy(0, 0, src.bitmap, 0, 0, 2, 2));
    EXPECT_EQ(prem.bitmap.ReadPixel16(0, 0), MakePixel16(32896, 0, 0, 32896));
    EXPECT_EQ(prem.bitmap.ReadPixel16(0, 1), 0u);  // alpha 0 premultiplies to nothing
    EXPECT_EQ(prem.bitmap.ReadPixel8(1, 1), colours[3]);

    // sRGB destinations go through PixelS: the linear bytes are encoded once.
    TestImage srgb(PixelFormat::RGBA8_SRGB, 2, 2);
    ASSERT_TRUE(srgb.bitmap.copy(0, 0, src.bitmap, 0, 0, 2, 2));
    EXPECT_EQ(srgb.bitmap.ReadPixelS(1, 1),
              MakePixel8(LinearToSrgb8()[128], LinearToSrgb8()[64], LinearToSrgb8()[200], 255));

    // Floats take a sub-rectangle into the middle; the rest stays.
    TestImage floats(PixelFormat::RGBA32F, 3, 3);
    // Takes source column 1, rows 0 and 1, which are colours[1] and colours[3], into column 1,
    // rows 1 and 2. The target was zero-filled, so an alpha of 0 marks the pixels that the copy
    // did not reach.
    ASSERT_TRUE(floats.bitmap.copy(1, 1, src.bitmap, 1, 0, 1, 2));
    EXPECT_FLOAT_EQ(floats.bitmap.ReadPixelF(1, 1).g, 1.0f);
    EXPECT_FLOAT_EQ(floats.bitmap.ReadPixelF(1, 2).b, 200 / 255.0f);
    EXPECT_EQ(floats.bitmap.ReadPixelF(0, 1).a, 0.0f);
    EXPECT_EQ(floats.bitmap.ReadPixelF(2, 2).a, 0.0f);
    EXPECT_EQ(floats.bitmap.ReadPixelF(1, 0).a, 0.0f);

    // And back into a 3-byte format.
    TestImage rgb(PixelFormat::RGB8, 1, 2);
    ASSERT_TRUE(rgb.bitmap.copy(0, 0, floats.bitmap, 1, 1, 1, 2));
    EXPECT_EQ(rgb.bitmap.ReadPixel8(0, 1), MakePixel8(128, 64, 200, 255));
    EXPECT_TRUE(Records().empty());
}

TEST_F(BitmapCopyTest, DestinationWithoutEncodersFails) {
    TestImage src(PixelFormat::RGBA32F, 2, 2);
    TestImage dst(PixelFormat::R8, 2, 2, 0, 0x33);
    // A destination without encoders is refused before any pixel changes, leaving its four bytes
    // at 0x33. The single record also shows that copy reports this itself and does not go through
    // the stand-by encoder.
    EXPECT_FALSE(dst.bitmap.copy(0, 0, src.bitmap, 0, 0, 2, 2));
    EXPECT_EQ(Records(), std::vector<std::string>{"P Bitmap::copy no transcoding for R8"});
    EXPECT_EQ(std::count(dst.memory.begin(), dst.memory.end(), 0x33), 4);
}

TEST_F(BitmapCopyTest, SourceWithoutDecodersGivesTransparentBlack) {
    TestImage src(PixelFormat::R8, 2, 2, 0, 0xFF);
    TestImage dst(PixelFormat::RGBA8, 2, 2, 0, 0x44);
    // Unlike a missing encoder, a missing decoder does not make the copy fail: the stand-by
    // supplies zeros and all 16 bytes are overwritten. One record for four pixels means the
    // decoder is selected once per copy.
    EXPECT_TRUE(dst.bitmap.copy(0, 0, src.bitmap, 0, 0, 2, 2));
    EXPECT_EQ(std::count(dst.memory.begin(), dst.memory.end(), 0), 16);
    EXPECT_EQ(Records(), std::vector<std::string>{"P there is no Pixel8 decoder for R8"});
}

TEST_F(BitmapCopyTest, RectangleOutsideEitherBitmapIsRefused) {
    TestImage src(PixelFormat::RGBA8, 4, 4, 0, 0x11);
    TestImage dst(PixelFormat::BGRA8, 4, 4, 0, 0x22);
    // Same format as the source, so the bounds are checked both for the row copy and for the
    // transcoding path taken by dst.
    TestImage same(PixelFormat::RGBA8, 4, 4, 0, 0x22);
    struct Case {
        int dx, dy, sx, sy, w, h;
    };
    // Rectangles are refused whole, not clipped: the first needs source columns 1 to 4 of a width
    // of 4, the second destination rows 3 and 4. In the last, 2 + 0x7FFFFFFF exceeds the range of
    // int, so a bounds test that simply adds the two would overflow.
    const Case cases[] = {{0, 0, 1, 0, 4, 1},  {0, 3, 0, 0, 1, 2},  {-1, 0, 0, 0, 1, 1},
                          {0, 0, 0, -1, 1, 1}, {0, 0, 0, 0, -1, 1}, {2, 2, 0, 0, 0x7FFFFFFF, 1}};
    for (const Case& c : cases) {
        EXPECT_FALSE(dst.bitmap.copy(c.dx, c.dy, src.bitmap, c.sx, c.sy, c.w, c.h));
        EXPECT_FALSE(same.bitmap.copy(c.dx, c.dy, src.bitmap, c.sx, c.sy, c.w, c.h));
    }
    EXPECT_EQ(std::count(dst.memory.begin(), dst.memory.end(), 0x22), 64);
    EXPECT_EQ(std::count(same.memory.begin(), same.memory.end(), 0x22), 64);
    // Six rectangles tried on two destinations, one record for each refusal.
    EXPECT_EQ(Records().size(), 12u);
    // The full rectangle and an empty one are fine.
    EXPECT_TRUE(dst.bitmap.copy(0, 0, src.bitmap, 0, 0, 4, 4));
    // A corner equal to the width and height is allowed when the rectangle is empty, because 4 + 0
    // does not pass the edge.
    EXPECT_TRUE(dst.bitmap.copy(4, 4, src.bitmap, 4, 4, 0, 0));
}

// ---- writers -----------------------------------------------------------------

class WriterTest : public LoggingTest {
protected:
    // A w x h image in format filled with a pattern through its Pixel8 encoder.
    static std::unique_ptr<TestImage> Pattern(PixelFormat format, int w, int h, int padding = 0) {
        // The fill of 0xCC remains in the padding, since the loop below writes pixels alone. A
        // writer that took padding for pixels would produce wrong colours.
        auto image = std::make_unique<TestImage>(format, w, h, padding, 0xCC);
        const int bytes = GetPixelFormatInfo(format)->bytesPerPixel;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Red rises from 0 to 255 across the width and green down the height; for w = 5
                // the reds are 0, 63, 127, 191 and 255. std::max keeps a one-pixel side from
                // dividing by zero. Alpha falls by 9 per column and is still 48 at x = 23, the
                // last column of the widest image used here, so premultiplied formats keep their
                // colour.
                const Pixel8 value = MakePixel8(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1),
                                                (x * 7 + y * 5) % 256, 255 - x * 9);
                GetPixel8Encoder(format)(value, image->memory.data() + y * image->bitmap.pitch + x * bytes);
            }
        }
        return image;
    }
};

TEST_F(WriterTest, PngHoldsTheExactPixelsOfEveryFormat) {
    for (PixelFormat format : CodecFormats()) {
        SCOPED_TRACE(PixelFormatName(format));
        const PixelFormatInfo& info = *GetPixelFormatInfo(format);
        // Six bytes of padding make a BGRA8 row 26 bytes long, room for a sixth pixel, so the
        // writer has to go by the bitmap's width and not by its pitch.
        const auto image = Pattern(format, 5, 3, 6);  // padded rows: the stride is honoured
        MemoryFile file("shot.png");
        image->bitmap.WritePng(file);
        const Decoded png = DecodeImage(file.Bytes());
        ASSERT_EQ(png.width, 5);
        ASSERT_EQ(png.height, 3);
        // Formats without alpha must produce a three-channel file, and that includes the one- and
        // two-channel floats, whose absent colours are written as 0.
        ASSERT_EQ(png.channels, info.hasAlpha ? 4 : 3);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                // sRGB formats keep their encoded bytes; the others go through Pixel8.
                const Pixel8 want = info.isSrgb ? image->bitmap.ReadPixelS(x, y) : image->bitmap.ReadPixel8(x, y);
                const unsigned char* got = &png.pixels[(std::size_t(y) * 5 + x) * png.channels];
                ASSERT_EQ(got[0], R(want)) << x << "," << y;
                ASSERT_EQ(got[1], G(want)) << x << "," << y;
                ASSERT_EQ(got[2], B(want)) << x << "," << y;
                if (info.hasAlpha) {
                    ASSERT_EQ(got[3], A(want)) << x << "," << y;
                }
            }
        }
    }
    EXPECT_TRUE(Records().empty());
}

TEST_F(WriterTest, PngOfHalfFloatsIsMadeThroughPixel8) {
    TestImage image(PixelFormat::RGBA16F, 2, 1);
    const PixelF pixels[2] = {{2.0f, 0.5f, -1.0f, 1.0f}, {0.25f, 0.75f, 1.0f, 0.5f}};
    GetPixelFEncoder(PixelFormat::RGBA16F)(&pixels[0], image.memory.data());
    GetPixelFEncoder(PixelFormat::RGBA16F)(&pixels[1], image.memory.data() + 8);
    MemoryFile file("half.png");
    image.bitmap.WritePng(file);
    const Decoded png = DecodeImage(file.Bytes());
    ASSERT_EQ(png.channels, 4);
    // The first pixel shows clamping at both ends and 127.5 rounding to 128. In the second, 0.25 *
    // 255 = 63.75 becomes 64 and 0.75 * 255 = 191.25 becomes 191.
    EXPECT_EQ(png.pixels, (std::vector<unsigned char>{255, 128, 0, 255, 64, 191, 255, 128}));
}

// Average absolute difference per colour channel, in 8-bit steps. Alpha is ignored, as JPEG has
// none. The picture must not be empty, because the sum is divided by its area; the caller asserts
// the decoded size first.
double MeanError(const Decoded& jpeg, const Bitmap& bitmap) {
    double total = 0;
    for (int y = 0; y < jpeg.height; ++y) {
        for (int x = 0; x < jpeg.width; ++x) {
            // sRGB formats are written as their encoded bytes.
            const Pixel8 want =
                GetPixelFormatInfo(bitmap.format)->isSrgb ? bitmap.ReadPixelS(x, y) : bitmap.ReadPixel8(x, y);
            const unsigned char* got = &jpeg.pixels[(std::size_t(y) * jpeg.width + x) * jpeg.channels];
            total +=
                std::abs(got[0] - int(R(want))) + std::abs(got[1] - int(G(want))) + std::abs(got[2] - int(B(want)));
        }
    }
    return total / (3.0 * jpeg.width * jpeg.height);
}

TEST_F(WriterTest, JpegDecodesCloseToTheImage) {
    struct Case {
        PixelFormat format;
        int padding;
    };
    // Tight RGBA8 and RGB8 go straight in; padded rows and other orders go through RGB8.
    const Case cases[] = {{PixelFormat::RGBA8, 0},     {PixelFormat::RGB8, 0},        {PixelFormat::RGBA8, 12},
                          {PixelFormat::RGB8, 5},      {PixelFormat::BGRA8, 0},       {PixelFormat::BGRX8, 4},
                          {PixelFormat::RGBA32F, 0},   {PixelFormat::RGBA16_PREM, 0}, {PixelFormat::BGRA8_SRGB, 0},
                          {PixelFormat::RGBA8_SRGB, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << PixelFormatName(c.format) << " padding " << c.padding);
        const auto image = Pattern(c.format, 24, 16, c.padding);
        // A smooth opaque picture, stored as it will be written: sRGB formats take
        // the values as encoded bytes, and premultiplied ones keep their colour exactly.
        const bool srgb = GetPixelFormatInfo(c.format)->isSrgb;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 24; ++x) {
                // Makes the pattern opaque by setting the alpha byte. The pixel is read and
                // written back in place, so each position has to be finished before the next one
                // is read.
                const Pixel8 p = image->bitmap.ReadPixel8(x, y) | 0xFF000000u;
                std::uint8_t* at =
                    image->memory.data() + y * image->bitmap.pitch + x * GetPixelFormatInfo(c.format)->bytesPerPixel;
                if (srgb) {
                    GetPixelSEncoder(c.format)(p, at);
                } else {
                    GetPixel8Encoder(c.format)(p, at);
                }
            }
        }
        MemoryFile file("shot.jpg");
        image->bitmap.WriteJpeg(file);
        const std::vector<unsigned char> bytes = file.Bytes();
        // Stops the test before bytes is indexed if the writer produced nothing. The two bytes
        // checked next are the marker that begins a JPEG stream.
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8);
        const Decoded jpeg = DecodeImage(bytes);
        ASSERT_EQ(jpeg.width, 24);
        ASSERT_EQ(jpeg.height, 16);
        ASSERT_EQ(jpeg.channels, 3);
        // JPEG is lossy, so closeness is tested and not equality. Swapped channels or a wrong
        // stride would shift this pattern by far more than 4 steps on average.
        EXPECT_LT(MeanError(jpeg, image->bitmap), 4.0);
    }
    EXPECT_TRUE(Records().empty());
}

TEST_F(WriterTest, WritesThroughTheDiskFileLayer) {
    const auto image = Pattern(PixelFormat::BGRA8, 4, 4);
    {
        // The inner scope destroys the file object before the file is read back, so that bytes
        // still buffered in it have reached the disk.
        std::unique_ptr<VFileDos> file = OpenDiskFileAt("shot.png", VFileAccess::Write, dir_ / "shot.png");
        ASSERT_NE(file, nullptr);
        image->bitmap.WritePng(*file);
    }
    const std::string text = testfiles::ReadFile(dir_ / "shot.png");
    const Decoded png = DecodeImage(std::vector<unsigned char>(text.begin(), text.end()));
    ASSERT_EQ(png.width, 4);
    EXPECT_EQ(png.pixels[0], R(image->bitmap.ReadPixel8(0, 0)));
    EXPECT_TRUE(Records().empty());
}

TEST_F(WriterTest, RefusedBytesAndEmptyImagesAreLogged) {
    const auto image = Pattern(PixelFormat::RGBA8, 4, 4);
    RefusingFile full("full.png");
    image->bitmap.WritePng(full);
    image->bitmap.WriteJpeg(full);
    const auto padded = Pattern(PixelFormat::BGRA8, 4, 4, 3);  // the temporary path too
    padded->bitmap.WriteJpeg(full);
    padded->bitmap.WritePng(full);

    std::uint8_t none[4] = {};
    // A pitch of 0 gives a width of 0 even though the pixel pointer is valid. Both writers must
    // then leave the output untouched and log the same failure as for a refused write.
    Bitmap empty(none, 0, 4, PixelFormat::RGBA8);
    MemoryFile out("empty.png");
    empty.WritePng(out);
    empty.WriteJpeg(out);
    EXPECT_TRUE(out.Bytes().empty());
    // Four calls on the refusing file and two on the empty image give six records, so a failed
    // write is reported once per call however many bytes were refused.
    EXPECT_EQ(Records(), (std::vector<std::string>{"E failed writing to full.png", "E failed writing to full.png",
                                                   "E failed writing to full.png", "E failed writing to full.png",
                                                   "E failed writing to empty.png", "E failed writing to empty.png"}));
}

}  // namespace
