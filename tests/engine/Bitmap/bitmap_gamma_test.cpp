#include "engine/Bitmap/bitmap_gamma.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/pixelformat.h"
#include "tests/support/engineerrors.h"

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;

kvBitmap_Info MakeInfo(kvPixelFormat format, std::int32_t width, std::int32_t height, std::int32_t stride,
                       bool keyed = false, u32 key = 0) {
    kvBitmap_Info info{};
    info.Width = width;
    info.Height = height;
    info.Stride = stride;
    info.Format = format;
    info.HasColorKey = keyed ? 1 : 0;
    info.ColorKey = key;
    return info;
}

u32 Read16(const u8* p) { return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8; }
void Write16(u8* p, u32 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}
u32 Read32(const u8* p) { return Read16(p) | Read16(p + 2) << 16; }
void Write32(u8* p, u32 v) {
    Write16(p, v);
    Write16(p + 2, v >> 16);
}

constexpr u32 Pack565(u32 r, u32 g, u32 b) { return r << 11 | g << 5 | b; }

// ---- the 256-entry tables -------------------------------------------------------------

TEST(GammaTables, GammaTwoBrightensDarkLevels) {
    kvBitmap_Gamma_BuildTables(2.0f);
    const u32* t = kvBitmap_Gamma_Table();
    const u32* inv = kvBitmap_Gamma_InverseTable();
    const u32 start[] = {0, 16, 22, 28, 32};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t[i], start[i]) << "at " << i;
    EXPECT_EQ(t[64], 128u);
    EXPECT_EQ(t[128], 181u);
    EXPECT_EQ(t[255], 255u);
    EXPECT_EQ(inv[0], 0u);
    EXPECT_EQ(inv[1], 1u);
    EXPECT_EQ(inv[16], 2u);  // the first level of input 2 wins over the last of input 1
    EXPECT_EQ(inv[254], 255u);
    EXPECT_EQ(inv[255], 255u);
}

TEST(GammaTables, GammaHalfDarkensAndInverseSkipsAhead) {
    kvBitmap_Gamma_BuildTables(0.5f);
    const u32* t = kvBitmap_Gamma_Table();
    const u32* inv = kvBitmap_Gamma_InverseTable();
    for (int i = 1; i <= 7; ++i) EXPECT_EQ(t[i], 0u) << "at " << i;
    EXPECT_EQ(t[128], 64u);
    EXPECT_EQ(t[255], 255u);
    EXPECT_EQ(inv[0], 0u);
    EXPECT_EQ(inv[1], 21u);
    EXPECT_EQ(inv[255], 255u);
}

TEST(GammaTables, EveryGammaGivesOrderedTablesWithFixedEnds) {
    for (float gamma : {0.3f, 0.5f, 0.8f, 1.3f, 2.0f, 2.2f, 4.0f}) {
        kvBitmap_Gamma_BuildTables(gamma);
        const u32* t = kvBitmap_Gamma_Table();
        const u32* inv = kvBitmap_Gamma_InverseTable();
        EXPECT_EQ(t[0], 0u) << gamma;
        EXPECT_EQ(t[255], 255u) << gamma;
        EXPECT_EQ(inv[0], 0u) << gamma;
        EXPECT_EQ(inv[255], 255u) << gamma;
        for (int i = 1; i < 256; ++i) {
            ASSERT_LE(t[i - 1], t[i]) << "gamma " << gamma << " at " << i;
            ASSERT_LE(inv[i - 1], inv[i]) << "gamma " << gamma << " at " << i;
            ASSERT_LE(t[i], 255u);
            ASSERT_LE(inv[i], 255u);
        }
        // Correcting back never lands below where a level came from.
        for (int i = 1; i < 255; ++i) {
            if (t[i] == 0) continue;
            ASSERT_GE(inv[t[i]], static_cast<u32>(i)) << "gamma " << gamma << " at " << i;
        }
    }
}

TEST(GammaTables, NonsenseGammaStaysInRange) {
    for (float gamma : {0.0f, -1.0f, 1e-30f}) {
        kvBitmap_Gamma_BuildTables(gamma);
        const u32* t = kvBitmap_Gamma_Table();
        const u32* inv = kvBitmap_Gamma_InverseTable();
        for (int i = 0; i < 256; ++i) {
            ASSERT_LE(t[i], 255u) << gamma;
            ASSERT_LE(inv[i], 255u) << gamma;
        }
    }
}

// ---- one row per pixel size ------------------------------------------------------------

// Gamma 2.0 levels used below: 0->0, 1->16, 64->128, 128->181, 255->255.
struct PixelCase {
    const char* name;
    kvPixelFormat format;
    std::vector<u8> before, after;
};

void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

class GammaPixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(GammaPixels, ForwardGammaTwo) {
    const PixelCase& c = GetParam();
    kvBitmap_Gamma_BuildTables(2.0f);
    const std::int32_t bpp = kvPixelFormat_BytesPerPixel(c.format);
    const auto count = static_cast<std::int32_t>(c.before.size()) / bpp;
    std::vector<u8> bits = c.before;
    const kvBitmap_Info info = MakeInfo(c.format, count, 1, count);
    ASSERT_TRUE(GammaCorrect_Data(bits.data(), &info, false));
    EXPECT_EQ(bits, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, GammaPixels,
    ::testing::Values(
        PixelCase{"Gray8", kvPixelFormat_Gray8, {0, 1, 64, 128, 255}, {0, 16, 128, 181, 255}},
        PixelCase{"Pal8", kvPixelFormat_Pal8, {1, 64}, {16, 128}},
        PixelCase{"RGB24", kvPixelFormat_RGB24, {64, 128, 1, 0, 255, 64}, {128, 181, 16, 0, 255, 128}},
        PixelCase{"BGR24", kvPixelFormat_BGR24, {1, 128, 64}, {16, 181, 128}},
        // ARGB 0x7F408001 little-endian; alpha 0x7F stays.
        PixelCase{"ARGB32", kvPixelFormat_ARGB32, {0x01, 0x80, 0x40, 0x7F}, {0x10, 0xB5, 0x80, 0x7F}},
        PixelCase{"ABGR32", kvPixelFormat_ABGR32, {0x40, 0x80, 0x01, 0x00}, {0x80, 0xB5, 0x10, 0x00}},
        // The unused byte of an X format is left as it was.
        PixelCase{"XRGB32", kvPixelFormat_XRGB32, {0x01, 0x80, 0x40, 0xAB}, {0x10, 0xB5, 0x80, 0xAB}},
        // 555: channel 8 of 31 widens to 66 -> 130 -> 16; alpha bit kept set and kept clear.
        PixelCase{"ARGB1555", kvPixelFormat_ARGB1555, {0x08, 0xA1, 0x08, 0x21}, {0x10, 0xC2, 0x10, 0x42}}),
    [](const ::testing::TestParamInfo<PixelCase>& p) { return std::string(p.param.name); });

TEST(GammaCorrect, ThreeBytesKeyedReadsMostSignificantFirstAndKeepsKey) {
    kvBitmap_Gamma_BuildTables(2.0f);
    // 24bit RGB stores R first, so the value 0x408001 is bytes 40 80 01.
    std::vector<u8> bits = {0x40, 0x80, 0x01, 0x01, 0x02, 0x03, 0x40, 0x80, 0x01};
    const kvBitmap_Info info = MakeInfo(kvPixelFormat_RGB24, 3, 1, 3, true, 0x010203);
    ASSERT_TRUE(GammaCorrect_Data(bits.data(), &info, false));
    EXPECT_EQ(bits, (std::vector<u8>{0x80, 0xB5, 0x10, 0x01, 0x02, 0x03, 0x80, 0xB5, 0x10}));
}

TEST(GammaCorrect, FourBytesKeyRule) {
    kvBitmap_Gamma_BuildTables(2.0f);
    // 0xFF408001 corrects to 0xFF80B510, here the key, so it lands one off; the key itself stays.
    const u32 key = 0xFF80B510;
    std::vector<u8> bits(12);
    Write32(&bits[0], 0xFF408001);
    Write32(&bits[4], key);
    Write32(&bits[8], 0x00408001);
    const kvBitmap_Info info = MakeInfo(kvPixelFormat_ARGB32, 3, 1, 3, true, key);
    ASSERT_TRUE(GammaCorrect_Data(bits.data(), &info, false));
    EXPECT_EQ(Read32(&bits[0]), key ^ 1u);
    EXPECT_EQ(Read32(&bits[4]), key);
    EXPECT_EQ(Read32(&bits[8]), 0x0080B510u);
}

TEST(GammaCorrect, InverseUsesInverseTable) {
    kvBitmap_Gamma_BuildTables(2.0f);
    std::vector<u8> bits = {0, 1, 16, 128, 254, 255};
    const kvBitmap_Info info = MakeInfo(kvPixelFormat_Gray8, 6, 1, 6);
    ASSERT_TRUE(GammaCorrect_Data(bits.data(), &info, true));
    const u32* inv = kvBitmap_Gamma_InverseTable();
    EXPECT_EQ(bits, (std::vector<u8>{0, 1, 2, static_cast<u8>(inv[128]), 255, 255}));
    EXPECT_LT(inv[128], 128u);
}

TEST(GammaCorrect, OnlyWidthPixelsOfEachRowChange) {
    kvBitmap_Gamma_BuildTables(2.0f);
    // 2 x 3 ARGB pixels, rows 4 pixels apart: the last two of each row are padding.
    const std::int32_t width = 2, height = 3, stride = 4;
    std::vector<u8> bits(stride * height * 4);
    for (std::size_t i = 0; i < bits.size(); i += 4) Write32(&bits[i], 0xFF404040);
    const kvBitmap_Info info = MakeInfo(kvPixelFormat_ARGB32, width, height, stride);
    ASSERT_TRUE(GammaCorrect_Data(bits.data(), &info, false));
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < stride; ++x)
            EXPECT_EQ(Read32(&bits[(y * stride + x) * 4]), x < width ? 0xFF808080u : 0xFF404040u)
                << "x " << x << " y " << y;
}

TEST(GammaCorrect, OneByteKeyRule) {
    kvBitmap_Gamma_BuildTables(2.0f);
    // 64 is the key and stays; 1 would become 16, the key, and moves to 17.
    std::vector<u8> bits = {64, 1, 128};
    const kvBitmap_Info keyed = MakeInfo(kvPixelFormat_Gray8, 3, 1, 3, true, 16);
    ASSERT_TRUE(GammaCorrect_Data(bits.data(), &keyed, false));
    EXPECT_EQ(bits, (std::vector<u8>{128, 17, 181}));
    std::vector<u8> more = {16, 1};
    const kvBitmap_Info keyedPair = MakeInfo(kvPixelFormat_Gray8, 2, 1, 2, true, 16);
    ASSERT_TRUE(GammaCorrect_Data(more.data(), &keyedPair, false));
    EXPECT_EQ(more, (std::vector<u8>{16, 17}));
}

// ---- the 16-bit fast paths --------------------------------------------------------------

TEST(GammaCorrect565, ForwardScalesChannelsByMultiplying) {
    kvBitmap_Gamma_BuildTables(2.0f);
    // R 16 -> level 128 -> 181 -> 22; G 32 -> 128 -> 181 -> 45; B 1 -> 8 -> 45 -> 5.
    const u32 expected[] = {0, Pack565(22, 45, 5), 0xFFFF};
    std::vector<u8> bits(6);
    Write16(&bits[0], 0);
    Write16(&bits[2], Pack565(16, 32, 1));
    Write16(&bits[4], 0xFFFF);
    const kvBitmap_Info info = MakeInfo(kvPixelFormat_RGB565, 3, 1, 3);
    ASSERT_TRUE(GammaCorrect_Data(bits.data(), &info, false));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Read16(&bits[i * 2]), expected[i]) << i;
}

TEST(GammaCorrect565, KeyStaysAndPixelCorrectingToKeyMovesByLowestBit) {
    kvBitmap_Gamma_BuildTables(2.0f);
    const u32 source = Pack565(16, 32, 1);
    const u32 key = Pack565(22, 45, 5);  // what source corrects to
    std::vector<u8> bits(6);
    Write16(&bits[0], key);
    Write16(&bits[2], source);
    Write16(&bits[4], Pack565(16, 32, 0));
    const kvBitmap_Info info = MakeInfo(kvPixelFormat_RGB565, 3, 1, 3, true, key);
    ASSERT_TRUE(GammaCorrect_Data(bits.data(), &info, false));
    EXPECT_EQ(Read16(&bits[0]), key);
    EXPECT_EQ(Read16(&bits[2]), key ^ 1u);
    EXPECT_EQ(Read16(&bits[4]), Pack565(22, 45, 0));
}

TEST(GammaCorrect565, FollowsTheCurrentGamma) {
    const kvBitmap_Info info = MakeInfo(kvPixelFormat_RGB565, 1, 1, 1);
    u8 bits[2];
    kvBitmap_Gamma_BuildTables(2.0f);
    Write16(bits, Pack565(16, 32, 16));
    ASSERT_TRUE(GammaCorrect_Data_565(bits, &info));
    EXPECT_EQ(Read16(bits), Pack565(22, 45, 22));
    // A new gamma must not reuse the 16-bit table built for the old one: 128 -> 64.
    kvBitmap_Gamma_BuildTables(0.5f);
    Write16(bits, Pack565(16, 32, 16));
    ASSERT_TRUE(GammaCorrect_Data_565(bits, &info));
    EXPECT_EQ(Read16(bits), Pack565(8, 16, 8));
}

TEST(GammaCorrect565, InverseTakesTheGenericPath) {
    kvBitmap_Gamma_BuildTables(2.0f);
    const u32* inv = kvBitmap_Gamma_InverseTable();
    const u32 pixel = Pack565(16, 32, 1);
    u8 bits[2];
    Write16(bits, pixel);
    const kvBitmap_Info info = MakeInfo(kvPixelFormat_RGB565, 1, 1, 1);
    ASSERT_TRUE(GammaCorrect_Data(bits, &info, true));
    // Channels widen by replication: 16 -> 132, 32 -> 130, 1 -> 8.
    const u32 expected = (inv[132] >> 3) << 11 | (inv[130] >> 2) << 5 | (inv[8] >> 3);
    EXPECT_EQ(Read16(bits), expected);
    EXPECT_NE(expected, pixel);
}

TEST(GammaCorrect4444, AlphaNibbleNeverChanges) {
    kvBitmap_Gamma_BuildTables(2.0f);
    // Nibble 4 -> level 64 -> 128 -> 8; nibble 8 -> 128 -> 181 -> 11; 0 stays.
    std::vector<u8> bits(4);
    Write16(&bits[0], 0x3480);
    Write16(&bits[2], 0xF000);
    const kvBitmap_Info info = MakeInfo(kvPixelFormat_ARGB4444, 2, 1, 2);
    ASSERT_TRUE(GammaCorrect_Data(bits.data(), &info, false));
    EXPECT_EQ(Read16(&bits[0]), 0x38B0u);
    EXPECT_EQ(Read16(&bits[2]), 0xF000u);
    // Gamma 0.5: nibble 8 -> 128 -> 64 -> 4, alpha 3 kept.
    kvBitmap_Gamma_BuildTables(0.5f);
    Write16(&bits[0], 0x3088);
    ASSERT_TRUE(GammaCorrect_Data_4444(bits.data(), &info));
    EXPECT_EQ(Read16(&bits[0]), 0x3044u);
}

TEST(GammaCorrect, AlphaSurvivesEveryAlphaFormat) {
    kvBitmap_Gamma_BuildTables(2.2f);
    for (kvPixelFormat format : {kvPixelFormat_ARGB4444, kvPixelFormat_ARGB1555, kvPixelFormat_RGBA32,
                                 kvPixelFormat_ARGB32, kvPixelFormat_BGRA32, kvPixelFormat_ABGR32}) {
        for (bool invert : {false, true}) {
            const std::int32_t bpp = kvPixelFormat_BytesPerPixel(format);
            const u32 alphaMask = kvPixelFormat_HasAlpha(format);
            std::vector<u8> bits(16 * bpp);
            std::vector<u32> before(16);
            for (int i = 0; i < 16; ++i) {
                before[i] = static_cast<u32>(i * 0x9E3779B1u) & (bpp == 2 ? 0xFFFFu : 0xFFFFFFFFu);
                if (bpp == 2) Write16(&bits[i * 2], before[i]);
                else Write32(&bits[i * 4], before[i]);
            }
            const kvBitmap_Info info = MakeInfo(format, 16, 1, 16);
            ASSERT_TRUE(GammaCorrect_Data(bits.data(), &info, invert));
            for (int i = 0; i < 16; ++i) {
                const u32 after = bpp == 2 ? Read16(&bits[i * 2]) : Read32(&bits[i * 4]);
                EXPECT_EQ(after & alphaMask, before[i] & alphaMask)
                    << kvPixelFormat_Description(format) << (invert ? " inverse" : "") << " pixel " << i;
            }
        }
    }
}

// ---- refusals ---------------------------------------------------------------------------

struct BadCase {
    const char* name;
    kvBitmap_Info info;
    bool nullBits;
};

TEST(GammaCorrect, RefusesBadInputWithALogEntry) {
    const BadCase cases[] = {
        {"null bits", MakeInfo(kvPixelFormat_Gray8, 1, 1, 1), true},
        {"invalid format", MakeInfo(99, 1, 1, 1), false},
        {"no pixel format", MakeInfo(kvPixelFormat_Invalid, 1, 1, 1), false},
        {"wavelet", MakeInfo(kvPixelFormat_Wavelet, 1, 1, 1), false},
        {"negative width", MakeInfo(kvPixelFormat_Gray8, -1, 1, 1), false},
        {"negative height", MakeInfo(kvPixelFormat_Gray8, 1, -1, 1), false},
        {"stride below width", MakeInfo(kvPixelFormat_Gray8, 4, 1, 2), false},
        {"565 too large", MakeInfo(kvPixelFormat_RGB565, 0x10000, 0x10000, 0x10000), false},
        {"32 bit too large", MakeInfo(kvPixelFormat_ARGB32, 0x8000, 0x8000, 0x8000), false},
    };
    kvBitmap_Gamma_BuildTables(2.0f);
    for (const BadCase& c : cases) {
        for (bool invert : {false, true}) {
            u8 bits[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            const testsupport::EngineErrors errors;
            EXPECT_FALSE(GammaCorrect_Data(c.nullBits ? nullptr : bits, &c.info, invert)) << c.name;
            EXPECT_GE(errors.Count(), 1) << c.name;
            EXPECT_EQ(bits[0], 1) << c.name;
        }
    }
    const testsupport::EngineErrors errors;
    u8 bits[2] = {};
    EXPECT_FALSE(GammaCorrect_Data(bits, nullptr, false));
    EXPECT_EQ(errors.Count(), 1);
}

TEST(GammaCorrect, OversizedAreaNamesTheSizeBound) {
    const testsupport::EngineErrors errors;
    const kvBitmap_Info info = MakeInfo(kvPixelFormat_Gray8, 0x7FFFFFFF, 2, 0x7FFFFFFF);
    u8 bits[1] = {};
    EXPECT_FALSE(GammaCorrect_Data(bits, &info, true));
    EXPECT_TRUE(errors.Has("kvBitmap : bitmap size too large"));
}

TEST(GammaCorrect, EmptyAreaSucceeds) {
    kvBitmap_Gamma_BuildTables(2.0f);
    u8 bits[1] = {7};
    const kvBitmap_Info info = MakeInfo(kvPixelFormat_ARGB32, 0, 0, 0);
    EXPECT_TRUE(GammaCorrect_Data(bits, &info, false));
    EXPECT_EQ(bits[0], 7);
}

TEST(GammaCorrect16, FastPathsRefuseOtherPixelSizes) {
    kvBitmap_Gamma_BuildTables(2.0f);
    u8 bits[4] = {1, 2, 3, 4};
    const kvBitmap_Info info = MakeInfo(kvPixelFormat_ARGB32, 1, 1, 1);
    const testsupport::EngineErrors errors;
    EXPECT_FALSE(GammaCorrect_Data_565(bits, &info));
    EXPECT_FALSE(GammaCorrect_Data_4444(bits, &info));
    EXPECT_EQ(errors.Count(), 2);
    EXPECT_EQ(bits[0], 1);
}

// ---- whole bitmaps ----------------------------------------------------------------------

class GammaApply : public ::testing::Test {
protected:
    void SetUp() override { live_ = kvBitmap_LiveCount(); }
    void TearDown() override { EXPECT_EQ(kvBitmap_LiveCount(), live_); }

    // A 4 x 4 ARGB bitmap filled with one grey, written through a lock as any client would.
    static kvBitmap* MakeGrey() {
        kvBitmap* bitmap = kvBitmap_Create(4, 4, 1, kvPixelFormat_ARGB32);
        if (!bitmap) return nullptr;
        kvBitmap* lock = nullptr;
        if (!kvBitmap_LockForWrite(bitmap, &lock, 0, 0)) {
            kvBitmap_Destroy(&bitmap);
            return nullptr;
        }
        kvBitmap_Info info{};
        kvBitmap_GetInfo(lock, &info, nullptr);
        auto* bits = static_cast<u8*>(kvBitmap_GetBits(lock));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) Write32(bits + (y * info.Stride + x) * 4, 0xFF404040);
        kvBitmap_UnLock(lock);
        return bitmap;
    }
    static bool Untouched(kvBitmap* bitmap) {
        kvBitmap* lock = nullptr;
        if (!kvBitmap_LockForReadNative(bitmap, &lock, 0, 0)) return false;
        kvBitmap_Info info{};
        kvBitmap_GetInfo(lock, &info, nullptr);
        const auto* bits = static_cast<const u8*>(kvBitmap_GetBits(lock));
        bool same = info.Width == 4 && info.Height == 4;
        for (int y = 0; y < 4 && same; ++y)
            for (int x = 0; x < 4; ++x) same = same && Read32(bits + (y * info.Stride + x) * 4) == 0xFF404040;
        kvBitmap_UnLock(lock);
        return same;
    }

    std::int32_t live_ = 0;
};

TEST_F(GammaApply, NeutralOrTinyGammaDoesNothing) {
    kvBitmap* bitmap = MakeGrey();
    ASSERT_NE(bitmap, nullptr);
    for (float gamma : {1.0f, 1.05f, 0.95f, 0.1f, 0.05f, 0.0f, -2.0f}) {
        bitmap->Gamma = gamma;
        const testsupport::EngineErrors errors;
        EXPECT_TRUE(kvBitmap_Gamma_Apply(bitmap, false)) << gamma;
        EXPECT_TRUE(kvBitmap_Gamma_Apply(bitmap, true)) << gamma;
        EXPECT_EQ(errors.Count(), 0) << gamma;
        EXPECT_TRUE(Untouched(bitmap)) << gamma;
    }
    EXPECT_TRUE(kvBitmap_Destroy(&bitmap));
}

TEST_F(GammaApply, UnboundBitmapSucceedsUntouched) {
    kvBitmap* bitmap = MakeGrey();
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->THandle, nullptr);
    bitmap->Gamma = 2.0f;
    const testsupport::EngineErrors errors;
    EXPECT_TRUE(kvBitmap_Gamma_Apply(bitmap, false));
    EXPECT_TRUE(kvBitmap_Gamma_Apply(bitmap, true));
    EXPECT_EQ(errors.Count(), 0);
    EXPECT_TRUE(Untouched(bitmap));
    EXPECT_TRUE(kvBitmap_Destroy(&bitmap));
}

TEST_F(GammaApply, LockedBitmapRefuses) {
    kvBitmap* bitmap = MakeGrey();
    ASSERT_NE(bitmap, nullptr);
    bitmap->Gamma = 2.0f;
    kvBitmap* locks[1] = {};
    ASSERT_TRUE(kvBitmap_LockForWrite(bitmap, locks, 0, 0));
    ASSERT_NE(locks[0], nullptr);
    locks[0]->Gamma = 2.0f;
    const testsupport::EngineErrors errors;
    EXPECT_FALSE(kvBitmap_Gamma_Apply(bitmap, false));
    // A lock is worked through its owner, which has a lock out.
    EXPECT_FALSE(kvBitmap_Gamma_Apply(locks[0], true));
    EXPECT_EQ(errors.Count(), 2);
    EXPECT_TRUE(kvBitmap_UnLock(locks[0]));
    EXPECT_TRUE(Untouched(bitmap));
    EXPECT_TRUE(kvBitmap_Gamma_Apply(bitmap, false));  // free again once the lock is back
    EXPECT_TRUE(kvBitmap_Destroy(&bitmap));
}

TEST_F(GammaApply, BorrowedPixelsRefuse) {
    kvBitmap* owner = MakeGrey();
    kvBitmap* bitmap = MakeGrey();
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(bitmap, nullptr);
    bitmap->Gamma = 2.0f;
    bitmap->DataOwner = owner;
    const testsupport::EngineErrors errors;
    EXPECT_FALSE(kvBitmap_Gamma_Apply(bitmap, false));
    EXPECT_EQ(errors.Count(), 1);
    bitmap->DataOwner = nullptr;  // it owns its pixels after all, so it frees them
    EXPECT_TRUE(Untouched(bitmap));
    EXPECT_TRUE(kvBitmap_Destroy(&bitmap));
    EXPECT_TRUE(kvBitmap_Destroy(&owner));
}

TEST(GammaApplyArgs, NullBitmapFails) {
    const testsupport::EngineErrors errors;
    EXPECT_FALSE(kvBitmap_Gamma_Apply(nullptr, false));
    EXPECT_EQ(errors.Count(), 1);
}

}  // namespace
