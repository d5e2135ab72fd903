/*
 * Checks how mips are made, kept and dropped, and how colour keys, alpha bitmaps, palettes and
 * format changes act on kvBitmap records. Some tests call UpdateMips_Data directly on Image
 * buffers, without a bitmap record; the others create a kvBitmap, often with Make, change it and
 * read single pixels back with MipPixel. Expected XRGB32 colours mostly come from Xrgb, so they
 * are packed by the same routine as the source pixels. The BitmapMips fixture compares the count
 * of live records before and after a test, so locks must be released and bitmaps destroyed before
 * the body ends. Error texts are looked up through errors_, with Mark() called first where several
 * cases share one test.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_local.h"
#include "engine/Bitmap/palette.h"
#include "engine/Bitmap/pixelformat.h"
#include "tests/support/engineerrors.h"

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;

// Pixels of one mip held in a plain buffer, addressed with the format's own routines.
struct Image {
    // Value-initialised, so the key flag, key and palette start as zero and a test sets just the
    // fields it is about.
    kvBitmap_Info info{};
    std::vector<u8> bytes;

    // Stride counts pixels, not bytes, and 0 asks for tight rows. A 3 x 2 XRGB32 image with stride
    // 4 gets 4 * 2 * 4 = 32 bytes, cleared to zero.
    Image(kvPixelFormat format, std::int32_t width, std::int32_t height, std::int32_t stride = 0) {
        info.Width = width;
        info.Height = height;
        info.Stride = stride ? stride : width;
        info.Format = format;
        bytes.assign(static_cast<std::size_t>(info.Stride) * height * kvPixelFormat_BytesPerPixel(format), 0);
    }
    // Scales (y * Stride + x) by the pixel size and checks no bounds. x may therefore go past
    // Width up to Stride - 1, which the odd-width test uses to write a padding pixel.
    u8* At(std::int32_t x, std::int32_t y) {
        return bytes.data() + (static_cast<std::size_t>(y) * info.Stride + x) * kvPixelFormat_BytesPerPixel(info.Format);
    }
    void Put(std::int32_t x, std::int32_t y, u32 pixel) {
        u8* cursor = At(x, y);
        kvPixelFormat_PutPixel(info.Format, cursor, pixel);
    }
    u32 Get(std::int32_t x, std::int32_t y) {
        u8* cursor = At(x, y);
        return kvPixelFormat_GetPixel(info.Format, cursor);
    }
};

// Composed with alpha 255, so an == on the result also compares the fourth byte. Tests that
// average raw numbers or convert to XRGB32 mask with 0xFFFFFF where that byte is not their
// concern.
u32 Xrgb(int r, int g, int b) { return kvPixelFormat_ComposePixel(kvPixelFormat_XRGB32, r, g, b, 255); }

// Size and stride of the mip come from kvBitmap_MipInfo, since Info describes the base. Mips[mip]
// must be non-null: nothing here checks it.
u32 MipPixel(kvBitmap* bitmap, std::int32_t mip, std::int32_t x, std::int32_t y) {
    const kvBitmap_Info info = kvBitmap_MipInfo(bitmap->Info, mip);
    u8* cursor = bitmap->Mips[mip] + (static_cast<std::size_t>(y) * info.Stride + x) *
                                         kvPixelFormat_BytesPerPixel(info.Format);
    return kvPixelFormat_GetPixel(info.Format, cursor);
}

// Writes straight into the mip's storage, without a lock and without touching MipWritten. A test
// that wants the mip treated as written has to set that flag itself.
void PutMipPixel(kvBitmap* bitmap, std::int32_t mip, std::int32_t x, std::int32_t y, u32 pixel) {
    const kvBitmap_Info info = kvBitmap_MipInfo(bitmap->Info, mip);
    u8* cursor = bitmap->Mips[mip] + (static_cast<std::size_t>(y) * info.Stride + x) *
                                         kvPixelFormat_BytesPerPixel(info.Format);
    kvPixelFormat_PutPixel(info.Format, cursor, pixel);
}

// Every test must give back each bitmap record it made.
class BitmapMips : public ::testing::Test {
protected:
    // TearDown compares against this count instead of zero, so records that were alive before the
    // test do not matter.
    void SetUp() override { live_ = kvBitmap_LiveCount(); }
    // Runs even when an ASSERT left the body early. A count mismatch may then just follow from the
    // earlier failure, because the destroy calls at the end were skipped.
    void TearDown() override { EXPECT_EQ(kvBitmap_LiveCount(), live_); }

    // A bitmap whose mip 0 exists, filled by fill(x, y).
    template <class Fill>
    kvBitmap* Make(kvPixelFormat format, std::int32_t width, std::int32_t height, Fill fill) {
        kvBitmap* bitmap = kvBitmap_Create(width, height, 0, format);
        // ASSERT macros need a function returning void, so the null case is reported here and
        // returned by hand.
        EXPECT_NE(bitmap, nullptr);
        if (!bitmap) return nullptr;
        // kvBitmap_Create makes the record without pixels; this call for mips 0 to 0 provides the
        // buffer that the loop below fills.
        EXPECT_TRUE(MakeSystemMips(bitmap, 0, 0));
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x) PutMipPixel(bitmap, 0, x, y, fill(x, y));
        return bitmap;
    }

    // A fixture member, so a test starts with a new object.
    testsupport::EngineErrors errors_;

private:
    std::int32_t live_ = 0;
};

// ---- UpdateMips_Data ---------------------------------------------------------------------

TEST_F(BitmapMips, FourByThreeUsesTheLastRowTwice) {
    Image src(kvPixelFormat_XRGB32, 4, 3);
    // Red carries the row, green the column, so each average is predictable.
    const int rows[3] = {0, 10, 101};
    // The values make the rounding term visible: 0+1+0+1 is 2, which gives 1 with the added 2 and
    // 0 without it; 20+23+20+23 is 86, which gives 22 instead of 21.
    const int cols[4] = {0, 1, 20, 23};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) src.Put(x, y, Xrgb(rows[y], cols[x], 7));
    // Half of 4 x 3 with the height rounded up, so the second output row has just one source row
    // left to use.
    Image dst(kvPixelFormat_XRGB32, 2, 2);
    ASSERT_TRUE(UpdateMips_Data(&src.info, src.bytes.data(), &dst.info, dst.bytes.data()));
    // (0 + 0 + 10 + 10 + 2) >> 2 = 5; the second row averages row 2 with itself.
    EXPECT_EQ(dst.Get(0, 0), Xrgb(5, 1, 7));   // (0+1+0+1+2)>>2 = 1
    EXPECT_EQ(dst.Get(1, 0), Xrgb(5, 22, 7));  // (20+23+20+23+2)>>2 = 22
    // (4 * 101 + 2) >> 2 = 101. Were the missing row counted as zero, red would be (2 * 101 + 2)
    // >> 2 = 51.
    EXPECT_EQ(dst.Get(0, 1), Xrgb(101, 1, 7));
    EXPECT_EQ(dst.Get(1, 1), Xrgb(101, 22, 7));
}

TEST_F(BitmapMips, OddWidthUsesTheLastColumnTwiceAndNeverReadsPastTheRow) {
    // Width 3 in rows of 4: the padding pixel would spoil the last column if it were read.
    Image src(kvPixelFormat_XRGB32, 3, 2, 4);
    for (int y = 0; y < 2; ++y) {
        src.Put(0, y, Xrgb(10, 10, 10));
        src.Put(1, y, Xrgb(30, 30, 30));
        // Red differs between the rows to show rounding: the sum 242 gives 61 with the added 2 and
        // 60 without it.
        src.Put(2, y, Xrgb(y ? 61 : 60, 100, 200));
        // White padding at x = 3. Read by mistake, it would turn the red of the last output pixel
        // into (60 + 61 + 255 + 255 + 2) >> 2 = 158.
        src.Put(3, y, Xrgb(255, 255, 255));
    }
    Image dst(kvPixelFormat_XRGB32, 2, 1);
    ASSERT_TRUE(UpdateMips_Data(&src.info, src.bytes.data(), &dst.info, dst.bytes.data()));
    // (10 + 30 + 10 + 30 + 2) >> 2 = 20, a full block that needs no repeated column.
    EXPECT_EQ(dst.Get(0, 0), Xrgb(20, 20, 20));
    EXPECT_EQ(dst.Get(1, 0), Xrgb(61, 100, 200));  // (60+60+61+61+2)>>2
}

struct AlphaCase {
    // Becomes the suffix of the test's name, so it has to be unique and made of letters, digits
    // and underscores.
    const char* name;
    kvPixelFormat format;
    int opaque;        // how many of the four pixels are opaque
    u32 expectAlpha;   // the alpha bits of the result
};

// Separate from BitmapMips because a parameterised suite needs its own fixture. Its test makes no
// bitmap record, so the live count check is not missed.
class MipAlpha : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(MipAlpha, OneBitAlphaIsDecidedByThreshold) {
    const AlphaCase& c = GetParam();
    Image src(c.format, 2, 2);
    // Opaque pixels come first, in the order (0,0), (1,0), (0,1), (1,1). All four share one
    // colour, so averaging may change the alpha but must leave the colour as it was.
    for (int i = 0; i < 4; ++i)
        src.Put(i % 2, i / 2, kvPixelFormat_ComposePixel(c.format, 80, 160, 240, i < c.opaque ? 255 : 0));
    Image dst(c.format, 1, 1);
    ASSERT_TRUE(UpdateMips_Data(&src.info, src.bytes.data(), &dst.info, dst.bytes.data()));
    const u32 out = dst.Get(0, 0);
    // HasAlpha serves as the mask of the alpha bits here, not as a plain yes or no. One opaque
    // pixel gives (255 + 2) >> 2 = 64, which is 0x4000 in ARGB4444 and 0x40000000 in ARGB32; two
    // give 128, which is 0x8000 in ARGB4444.
    EXPECT_EQ(out & kvPixelFormat_HasAlpha(c.format), c.expectAlpha);
    std::int32_t r, g, b, a;
    kvPixelFormat_DecomposePixel(c.format, out, r, g, b, a);
    // The expected colour is read back from a source pixel instead of using 80, 160, 240, so
    // whatever the format loses in packing is lost on both sides.
    std::int32_t r0, g0, b0, a0;
    kvPixelFormat_DecomposePixel(c.format, src.Get(0, 0), r0, g0, b0, a0);
    EXPECT_EQ(r, r0);
    EXPECT_EQ(g, g0);
    EXPECT_EQ(b, b0);
}

// In 1555 one opaque pixel of four averages to 64 (kept solid); none leaves 0. 4444 keeps
// its average (64 -> nibble 4), where the 1555 threshold would have made it solid.
INSTANTIATE_TEST_SUITE_P(
    Cases, MipAlpha,
    ::testing::Values(AlphaCase{"ARGB1555_NoneOpaque", kvPixelFormat_ARGB1555, 0, 0},
                      AlphaCase{"ARGB1555_OneOpaqueAverages64", kvPixelFormat_ARGB1555, 1, 0x8000},
                      AlphaCase{"ARGB1555_TwoOpaque", kvPixelFormat_ARGB1555, 2, 0x8000},
                      AlphaCase{"ARGB1555_AllOpaque", kvPixelFormat_ARGB1555, 4, 0x8000},
                      AlphaCase{"ARGB4444_OneOpaqueKeepsAverage", kvPixelFormat_ARGB4444, 1, 0x4000},
                      AlphaCase{"ARGB4444_TwoOpaque", kvPixelFormat_ARGB4444, 2, 0x8000},
                      AlphaCase{"ARGB32_OneOpaque", kvPixelFormat_ARGB32, 1, 0x40000000u}),
    [](const ::testing::TestParamInfo<AlphaCase>& info) { return std::string(info.param.name); });

TEST_F(BitmapMips, OneBitAlphaThresholdSitsAt64) {
    // A 4444 source read into a 1555 destination reaches averages next to the threshold:
    // alphas 0, 0, 0, 238 average to 60 and become clear; 0, 0, 0, 255 average to 64, solid.
    struct Case {
        // A nibble n widens to n * 17, so 14 gives 238 and 15 gives 255. These are the two
        // neighbouring values whose rounded averages, 60 and 64, fall on different sides of the
        // threshold.
        u32 lastAlphaNibble;
        u32 expectAlpha;
    };
    for (const Case& c : {Case{14, 0}, Case{15, 0xF000}}) {
        Image src(kvPixelFormat_ARGB4444, 2, 2);
        // Alpha nibble 0 with a mid grey. The colour is the same in all four pixels, so just the
        // alpha can differ between the cases.
        for (int i = 0; i < 3; ++i) src.Put(i % 2, i / 2, 0x0888);
        src.Put(1, 1, c.lastAlphaNibble << 12 | 0x888);
        // The one-bit destination brings the threshold into play, while the 4444 source supplies
        // alphas finer than 0 and 255.
        Image dst(kvPixelFormat_ARGB1555, 1, 1);
        ASSERT_TRUE(UpdateMips_Data(&src.info, src.bytes.data(), &dst.info, dst.bytes.data()));
        // Composed in the source format: the alpha nibble shows the threshold's choice.
        EXPECT_EQ(dst.Get(0, 0) & 0xF000, c.expectAlpha) << c.lastAlphaNibble;
    }
}

TEST_F(BitmapMips, KeyedBlockTakesTheKeyFromThreeKeyPixels) {
    const u32 key = Xrgb(255, 0, 255);
    const u32 grey = Xrgb(100, 100, 100);
    struct Case {
        int keys;
        // With two keys, red is (255+255+100+100+2)>>2 = 178 and green (0+0+100+100+2)>>2 = 50.
        // With one key they are (255+300+2)>>2 = 139 and (300+2)>>2 = 75. From three keys on the
        // block becomes the exact key, and a lone grey pixel is lost.
        u32 expect;
    };
    // Two keys: the rounded average of all four pixels, key colours included.
    const Case cases[] = {{4, key}, {3, key}, {2, Xrgb(178, 50, 178)}, {1, Xrgb(139, 75, 139)}, {0, grey}};
    for (const Case& c : cases) {
        Image src(kvPixelFormat_XRGB32, 2, 2);
        src.info.HasColorKey = 1;
        src.info.ColorKey = key;
        for (int i = 0; i < 4; ++i) src.Put(i % 2, i / 2, i < c.keys ? key : grey);
        Image dst(kvPixelFormat_XRGB32, 1, 1);
        // The destination carries the same key as the source, as two mips of one bitmap would.
        dst.info.HasColorKey = 1;
        dst.info.ColorKey = key;
        ASSERT_TRUE(UpdateMips_Data(&src.info, src.bytes.data(), &dst.info, dst.bytes.data()));
        EXPECT_EQ(dst.Get(0, 0), c.expect) << c.keys << " key pixels";
    }
}

TEST_F(BitmapMips, KeyedOneBitAlphaKeepsThePlainAverage) {
    // With a key the 1555 threshold does not apply: alpha 64 composes to a clear bit.
    Image src(kvPixelFormat_ARGB1555, 2, 2);
    src.info.HasColorKey = 1;
    // No source pixel equals this key, so the block cannot turn into the key colour; the key
    // matters here just by being set.
    src.info.ColorKey = 0x001F;
    // One opaque red pixel and three clear ones, averaging to alpha 64. The same alphas without a
    // key set the bit in the ARGB1555_OneOpaqueAverages64 case.
    for (int i = 0; i < 4; ++i) src.Put(i % 2, i / 2, i == 0 ? 0xFC00 : 0x7C00);
    Image dst(kvPixelFormat_ARGB1555, 1, 1);
    ASSERT_TRUE(UpdateMips_Data(&src.info, src.bytes.data(), &dst.info, dst.bytes.data()));
    EXPECT_EQ(dst.Get(0, 0), 0x7C00u);
}

TEST_F(BitmapMips, PointSamplesGreyAndLargeSteps) {
    struct Case {
        kvPixelFormat format;
        // step is srcSize / dstSize, the distance between sampled source pixels.
        std::int32_t srcSize, dstSize, step;
    };
    // Gray8 is sampled even at step 2, where XRGB32 would be averaged. Steps 4 and 8 are sampled
    // too, and step 1 amounts to a copy.
    for (const Case& c : {Case{kvPixelFormat_Gray8, 4, 2, 2}, Case{kvPixelFormat_XRGB32, 8, 2, 4},
                          Case{kvPixelFormat_RGB565, 8, 1, 8}, Case{kvPixelFormat_RGB24, 3, 3, 1}}) {
        Image src(c.format, c.srcSize, c.srcSize);
        // Each pixel gets its own non-zero number, so a destination pixel left at zero cannot
        // pass. The largest is 7 * 16 + 7 + 1 = 120, which fits a single byte as well.
        for (int y = 0; y < c.srcSize; ++y)
            for (int x = 0; x < c.srcSize; ++x) src.Put(x, y, static_cast<u32>(y * 16 + x + 1));
        Image dst(c.format, c.dstSize, c.dstSize);
        ASSERT_TRUE(UpdateMips_Data(&src.info, src.bytes.data(), &dst.info, dst.bytes.data())) << c.format;
        // The sample is the top-left pixel of its block. At step 4, output (1,1) takes source
        // (4,4), which holds 4 * 16 + 4 + 1 = 69. An averaged Gray8 block at the origin would give
        // 10 instead of 1.
        for (int y = 0; y < c.dstSize; ++y)
            for (int x = 0; x < c.dstSize; ++x)
                EXPECT_EQ(dst.Get(x, y), static_cast<u32>(c.step * y * 16 + c.step * x + 1))
                    << "format " << c.format << " at " << x << "," << y;
    }
}

TEST_F(BitmapMips, RoundedDownHalfIsOneStep) {
    Image src(kvPixelFormat_XRGB32, 7, 7);
    // Every 2 x 2 block has one colour, so its average is exact and a wrong step shows at once.
    // The largest factor is 3 * 3 + 3 + 1 = 13, giving 0xD0 per channel without a carry into the
    // next one.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) src.Put(x, y, static_cast<u32>(((y / 2) * 3 + (x / 2) + 1) * 0x101010));
    // 7 / 3 is 2 in integer division. Row and column 6 are left over and belong to no output
    // pixel.
    Image dst(kvPixelFormat_XRGB32, 3, 3);
    ASSERT_TRUE(UpdateMips_Data(&src.info, src.bytes.data(), &dst.info, dst.bytes.data()));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(dst.Get(x, y) & 0xFFFFFF, static_cast<u32>((y * 3 + x + 1) * 0x101010)) << x << "," << y;
    // The rounded-up half of an odd size still steps by two as before.
    Image up(kvPixelFormat_XRGB32, 4, 4);
    // 7 / 4 is 1 in integer division, so the step cannot come from that quotient alone. Just the
    // acceptance is checked here, not the pixels.
    ASSERT_TRUE(UpdateMips_Data(&src.info, src.bytes.data(), &up.info, up.bytes.data()));
}

TEST_F(BitmapMips, RefusesAVerticalStepThatDoesNotMatch) {
    Image src(kvPixelFormat_XRGB32, 4, 2);
    Image dst(kvPixelFormat_XRGB32, 1, 2);  // horizontal step 4, but two rows wanted from two
    EXPECT_FALSE(UpdateMips_Data(&src.info, src.bytes.data(), &dst.info, dst.bytes.data()));
    EXPECT_TRUE(errors_.Has("UpdateMips_Data : Vertical mip scaling doesn't match horizontal!"));
}

TEST_F(BitmapMips, RefusesSizesWithoutPixels) {
    Image src(kvPixelFormat_XRGB32, 2, 2);
    Image dst(kvPixelFormat_XRGB32, 1, 1);
    kvBitmap_Info bad = dst.info;
    bad.Width = 0;
    EXPECT_FALSE(UpdateMips_Data(&src.info, src.bytes.data(), &bad, dst.bytes.data()));
    // Restored from dst.info first, so that this call breaks one condition and not also the width.
    bad = dst.info;
    bad.Format = kvPixelFormat_Wavelet;
    EXPECT_FALSE(UpdateMips_Data(&src.info, src.bytes.data(), &bad, dst.bytes.data()));
    EXPECT_FALSE(UpdateMips_Data(&src.info, nullptr, &dst.info, dst.bytes.data()));
}

TEST_F(BitmapMips, PalettizedBlockTakesTheNearestEntry) {
    kvBitmap_Palette* palette = kvBitmap_Palette_Create(kvPixelFormat_XRGB32, 256);
    ASSERT_NE(palette, nullptr);
    palette->HasColorKey = 0;
    // Blue fills the unused entries because it lies far from grey; none of them can then be
    // nearest to the average.
    for (int i = 0; i < 256; ++i) kvBitmap_Palette_SetEntry(palette, i, Xrgb(0, 0, 255));
    kvBitmap_Palette_SetEntry(palette, 3, Xrgb(0, 0, 0));
    kvBitmap_Palette_SetEntry(palette, 7, Xrgb(255, 255, 255));
    kvBitmap_Palette_SetEntry(palette, 9, Xrgb(120, 130, 125));
    Image src(kvPixelFormat_Pal8, 2, 2);
    // Assigned directly, without counting a reference. The single Destroy at the end therefore
    // matches the Create above.
    src.info.Palette = palette;
    src.Put(0, 0, 3);
    src.Put(1, 0, 7);
    src.Put(0, 1, 3);
    src.Put(1, 1, 7);
    // The destination gets no palette of its own; the index is looked up in the source's palette.
    Image dst(kvPixelFormat_Pal8, 1, 1);
    // Two black and two white pixels average to (0 + 255 + 0 + 255 + 2) >> 2 = 128 per channel.
    // Entry 9 is off by 8, 2 and 3, while black and white are off by about 128 in all three.
    ASSERT_TRUE(UpdateMips_Data(&src.info, src.bytes.data(), &dst.info, dst.bytes.data()));
    EXPECT_EQ(dst.Get(0, 0), 9u);  // the mid grey, not either end
    // The palette has to be unlocked again when the call returns, or later locks on it would be
    // refused.
    EXPECT_EQ(palette->LockCount, 0);

    // A palette that is already locked cannot be read.
    u8* bits = nullptr;
    ASSERT_TRUE(kvBitmap_Palette_Lock(palette, &bits, nullptr, nullptr));
    EXPECT_FALSE(UpdateMips_Data(&src.info, src.bytes.data(), &dst.info, dst.bytes.data()));
    // Released before the next case, so that the refusal there is due to the null palette and not
    // to the lock.
    kvBitmap_Palette_UnLock(palette);
    src.info.Palette = nullptr;
    EXPECT_FALSE(UpdateMips_Data(&src.info, src.bytes.data(), &dst.info, dst.bytes.data()));
    kvBitmap_Palette_Destroy(&palette);
}

// ---- Mips on a bitmap --------------------------------------------------------------------

TEST_F(BitmapMips, MakeSystemMipsDownSamplesEachMissingMip) {
    // Red follows x and green follows y, so a mixed-up axis shows. Make has already created mip 0;
    // the call below adds mips 1 and 2.
    kvBitmap* bitmap = Make(kvPixelFormat_XRGB32, 4, 4, [](int x, int y) { return Xrgb(x * 40, y * 40, 0); });
    ASSERT_TRUE(MakeSystemMips(bitmap, 0, 2));
    EXPECT_EQ(bitmap->Info.FirstMip, 0);
    EXPECT_EQ(bitmap->Info.LastMip, 2);
    ASSERT_NE(bitmap->Mips[1], nullptr);
    ASSERT_NE(bitmap->Mips[2], nullptr);
    // Mip 2 of a 4 x 4 bitmap is 1 x 1, and nothing past the requested high end may be created.
    EXPECT_EQ(bitmap->Mips[3], nullptr);
    EXPECT_EQ(MipPixel(bitmap, 1, 1, 0), Xrgb(100, 20, 0));  // (80+120+80+120+2)>>2, (0+0+40+40+2)>>2
    EXPECT_EQ(MipPixel(bitmap, 2, 0, 0), Xrgb(60, 60, 0));   // from mip 1: (20+100+20+100+2)>>2
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapMips, MakeSystemMipsRefusesBadRangesAndBorrowedPixels) {
    kvBitmap* bitmap = Make(kvPixelFormat_XRGB32, 4, 4, [](int, int) { return 0u; });
    struct Range {
        std::int32_t low, high;
    };
    // One negative low end, one high end that is too large, and one range with its ends reversed.
    for (const Range& r : {Range{-1, 0}, Range{0, 8}, Range{2, 1}})
        EXPECT_FALSE(MakeSystemMips(bitmap, r.low, r.high)) << r.low << ".." << r.high;
    EXPECT_EQ(bitmap->Info.LastMip, 0);

    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForReadNative(bitmap, &lock, 0, 0));
    // A lock works on its owner; a record that borrows pixels makes none.
    EXPECT_TRUE(MakeSystemMips(lock, 1, 1));
    // The mip was asked for through the lock but has to appear on the owner, even while the lock
    // is out.
    EXPECT_NE(bitmap->Mips[1], nullptr);
    // A plain copy on the stack that shares the mip pointers with bitmap. It must not be destroyed
    // itself, since the buffers belong to bitmap.
    kvBitmap borrowed = *bitmap;
    borrowed.LockOwner = nullptr;
    // DataOwner marks the copy as borrowing its pixels; with LockOwner cleared it does not pass
    // for a lock, which would have been accepted.
    borrowed.DataOwner = bitmap;
    EXPECT_FALSE(MakeSystemMips(&borrowed, 2, 2));
    EXPECT_FALSE(UpdateMips_System(&borrowed, 1, 2));
    EXPECT_FALSE(UpdateMips(bitmap, 0, 1));  // a read lock is out
    kvBitmap_UnLock(lock);
    // With the lock gone, the refusal is down to the arguments: a mip cannot be made from itself,
    // while 0 to 1 on the next line is accepted.
    EXPECT_FALSE(UpdateMips(bitmap, 1, 1));
    EXPECT_TRUE(UpdateMips(bitmap, 0, 1));
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapMips, MakeSystemMipsRefusesBuffersBeyond31Bits) {
    // 30000 x 30000 x 4 bytes wraps in 32 bits; nothing may be allocated for it. Creation
    // refuses such sizes, so the record is grown afterwards.
    kvBitmap* bitmap = kvBitmap_Create(1, 1, 0, kvPixelFormat_XRGB32);
    ASSERT_NE(bitmap, nullptr);
    // Stride is raised with the width because the buffer size follows from it. The product is
    // 3,600,000,000 bytes, above the limit of 2,147,483,647; held in a signed 32-bit number it
    // would read as -694,967,296.
    bitmap->Info.Width = bitmap->Info.Height = bitmap->Info.Stride = 30000;
    EXPECT_FALSE(MakeSystemMips(bitmap, 0, 0));
    EXPECT_TRUE(errors_.Has("kvBitmap : bitmap size too large"));
    EXPECT_EQ(bitmap->Mips[0], nullptr);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapMips, SetFormatRefusesAWiderPixelThatWouldNotFit) {
    // 40000 x 20000 grey pixels fit in 31 bits, four times as many bytes do not. The buffer
    // is never read before the refusal, so a small stand-in serves as mip 0.
    kvBitmap* bitmap = kvBitmap_Create(40000, 20000, 0, kvPixelFormat_Gray8);
    ASSERT_NE(bitmap, nullptr);
    // Handed over to the bitmap and not freed by the test, which is why it comes from malloc and
    // not from new.
    u8* small = static_cast<u8*>(std::malloc(16));
    bitmap->Mips[0] = small;
    // 800,000,000 grey bytes would become 3,200,000,000. The size has to be tested before any
    // conversion starts, because reading 40000 x 20000 pixels from 16 bytes would run far outside
    // the block.
    EXPECT_FALSE(kvBitmap_SetFormat(bitmap, kvPixelFormat_XRGB32, 0, 0, nullptr));
    EXPECT_TRUE(errors_.Has("kvBitmap : bitmap size too large"));
    // Comparing the pointer shows that the old buffer was neither replaced nor released.
    EXPECT_EQ(bitmap->Mips[0], small);
    EXPECT_EQ(bitmap->Info.Format, kvPixelFormat_Gray8);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapMips, UpdateMipsSystemSkipsMissingSourcesAndRefusesOutsideTheRange) {
    kvBitmap* bitmap = Make(kvPixelFormat_XRGB32, 8, 8, [](int x, int) { return Xrgb(x * 30, 0, 0); });
    // Source 2 is missing: mip 0 is the nearest one with pixels, so mip 3 is point-sampled by 8.
    ASSERT_TRUE(UpdateMips_System(bitmap, 2, 3));
    EXPECT_EQ(bitmap->Info.LastMip, 3);
    // Mip 3 is a single pixel taken from source (0,0), whose red is 0. An average over the row
    // would give 105.
    EXPECT_EQ(MipPixel(bitmap, 3, 0, 0), Xrgb(0, 0, 0));
    EXPECT_FALSE(UpdateMips_System(bitmap, 0, 8));
    bitmap->Info.FirstMip = 1;  // mip 0 lies outside the range held
    EXPECT_FALSE(UpdateMips_System(bitmap, 0, 1));
    // Put back so that the record describes the mips it really holds when it is destroyed.
    bitmap->Info.FirstMip = 0;
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapMips, RegenerateMipsKeepsWrittenMips) {
    kvBitmap* bitmap = Make(kvPixelFormat_XRGB32, 4, 4, [](int, int) { return Xrgb(200, 0, 0); });
    ASSERT_TRUE(MakeSystemMips(bitmap, 0, 2));
    // Mip 1 gets pixels of its own; mip 2 must then follow mip 1, not mip 0.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) PutMipPixel(bitmap, 1, x, y, Xrgb(0, 40, 0));
    // The flag is what protects a mip from regeneration. Without it, the green pixels would be
    // replaced by an average of mip 0.
    bitmap->MipWritten[1] = 1;
    // The base turns blue after mip 1 was written, so blue in mip 2 would show that it was made
    // from the wrong source.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) PutMipPixel(bitmap, 0, x, y, Xrgb(0, 0, 90));
    ASSERT_TRUE(kvBitmap_RegenerateMips(bitmap));
    EXPECT_EQ(MipPixel(bitmap, 1, 0, 0), Xrgb(0, 40, 0));
    EXPECT_EQ(MipPixel(bitmap, 2, 0, 0), Xrgb(0, 40, 0));

    // Clearing the flag gives mip 1 back to regeneration: it is remade from the blue base, and mip
    // 2 follows through it.
    bitmap->MipWritten[1] = 0;
    ASSERT_TRUE(kvBitmap_RegenerateMips(bitmap));
    EXPECT_EQ(MipPixel(bitmap, 1, 1, 1), Xrgb(0, 0, 90));
    EXPECT_EQ(MipPixel(bitmap, 2, 0, 0), Xrgb(0, 0, 90));
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapMips, ClearMipsDropsEverythingAboveTheBase) {
    kvBitmap* bitmap = Make(kvPixelFormat_XRGB32, 8, 8, [](int x, int y) { return Xrgb(x, y, 1); });
    ASSERT_TRUE(MakeSystemMips(bitmap, 0, 3));
    // Set by hand, together with MipWritten below, so that the reset done by ClearMips can be
    // seen.
    bitmap->DriverMipCount = 4;
    bitmap->MipWritten[2] = 1;
    ASSERT_TRUE(kvBitmap_ClearMips(bitmap));
    EXPECT_EQ(bitmap->Info.LastMip, 0);
    EXPECT_EQ(bitmap->DriverMipCount, 1);
    for (int i = 1; i < kvBitmap_MaxMips; ++i) EXPECT_EQ(bitmap->Mips[i], nullptr) << i;
    EXPECT_EQ(bitmap->MipWritten[2], 0);
    // The fill gives each base pixel its own colour, so this also shows that mip 0 was left where
    // it was.
    EXPECT_EQ(MipPixel(bitmap, 0, 7, 5), Xrgb(7, 5, 1));
    // The next lock of a dropped mip makes it again.
    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForReadNative(bitmap, &lock, 1, 1));
    EXPECT_NE(bitmap->Mips[1], nullptr);
    kvBitmap_UnLock(lock);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapMips, MipOperationsRefuseNonOriginalBitmaps) {
    kvBitmap* bitmap = Make(kvPixelFormat_XRGB32, 4, 4, [](int, int) { return 0u; });
    ASSERT_TRUE(MakeSystemMips(bitmap, 0, 2));
    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForReadNative(bitmap, &lock, 0, 0));
    // The owner refuses while a read lock is out, and the lock record refuses as well.
    // MakeSystemMips differs: it accepts a lock and works on its owner.
    EXPECT_FALSE(kvBitmap_ClearMips(bitmap));
    EXPECT_FALSE(kvBitmap_RegenerateMips(bitmap));
    EXPECT_FALSE(kvBitmap_ClearMips(lock));
    // A refused clear must leave the range and the buffers whole, since the lock still points into
    // them.
    EXPECT_EQ(bitmap->Info.LastMip, 2);
    EXPECT_NE(bitmap->Mips[2], nullptr);
    kvBitmap_UnLock(lock);
    kvBitmap_Destroy(&bitmap);
}

// ---- Colour key --------------------------------------------------------------------------

TEST_F(BitmapMips, ColorKeyMustFitThePixelSize) {
    struct Case {
        kvPixelFormat format;
        u32 key;
        bool accepted;
    };
    // The limit follows from the bytes per pixel: 255 for one, 0xFFFF for two, 0xFFFFFF for three,
    // and anything for four. 0x80000000 is included because a signed comparison would take it for
    // a negative number.
    const Case cases[] = {
        {kvPixelFormat_Gray8, 255, true},         {kvPixelFormat_Gray8, 256, false},
        {kvPixelFormat_Pal8, 256, false},         {kvPixelFormat_RGB565, 0xFFFF, true},
        {kvPixelFormat_RGB565, 0x10000, false},   {kvPixelFormat_RGB24, 0xFFFFFF, true},
        {kvPixelFormat_RGB24, 0x1000000, false},  {kvPixelFormat_XRGB32, 0xFFFFFFFF, true},
        {kvPixelFormat_XRGB32, 0x80000000, true},
    };
    for (const Case& c : cases) {
        kvBitmap* bitmap = kvBitmap_Create(4, 4, 0, c.format);
        ASSERT_NE(bitmap, nullptr);
        // Limits Has to the messages of this case. Otherwise the text left by a refused key would
        // fail the next accepted one.
        errors_.Mark();
        EXPECT_EQ(kvBitmap_SetColorKey(bitmap, 1, c.key, 0), c.accepted) << c.format << " key " << c.key;
        EXPECT_EQ(errors_.Has("kvBitmap_SetColorKey : invalid ColorKey pixel!"), !c.accepted);
        EXPECT_EQ(bitmap->Info.HasColorKey, c.accepted ? 1 : 0);
        if (c.accepted) {
            EXPECT_EQ(bitmap->Info.ColorKey, c.key);
        }
        // Turning the key off takes any value.
        EXPECT_TRUE(kvBitmap_SetColorKey(bitmap, 0, 0xFFFFFFFF, 0));
        EXPECT_EQ(bitmap->Info.HasColorKey, 0);
        kvBitmap_Destroy(&bitmap);
    }
}

TEST_F(BitmapMips, ColorKeyWithAlphaIsOnlyAWarning) {
    kvBitmap* bitmap = kvBitmap_Create(4, 4, 0, kvPixelFormat_ARGB1555);
    ASSERT_TRUE(kvBitmap_SetColorKey(bitmap, 1, 0x7C00, 0));
    // The message does not stop the call: it returns true and the key is stored as asked.
    EXPECT_TRUE(errors_.Has("kvBitmap_SetColorKey : non-fatal : Alpha and ColorKey together won't work right"));
    EXPECT_EQ(bitmap->Info.HasColorKey, 1);
    EXPECT_EQ(bitmap->Info.ColorKey, 0x7C00u);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapMips, SmartColorKeyFollowsThePixels) {
    const u32 key = Xrgb(255, 0, 255);
    kvBitmap* without = Make(kvPixelFormat_XRGB32, 3, 3, [](int x, int y) { return Xrgb(x, y, 0); });
    // The last argument asks for a search of the pixels. The fill has blue 0 throughout, so the
    // key is not found and is dropped. The call still returns true; the stored key value becomes
    // 1, not the key passed in.
    ASSERT_TRUE(kvBitmap_SetColorKey(without, 1, key, 1));
    EXPECT_EQ(without->Info.HasColorKey, 0);
    EXPECT_EQ(without->Info.ColorKey, 1u);

    // The key sits in the very last pixel, so the search has to reach the end of the last row.
    kvBitmap* with = Make(kvPixelFormat_RGB565, 3, 3, [](int x, int y) { return x == 2 && y == 2 ? 0x1234u : 0u; });
    ASSERT_TRUE(kvBitmap_SetColorKey(with, 1, 0x1234, 1));
    EXPECT_EQ(with->Info.HasColorKey, 1);
    EXPECT_EQ(with->Info.ColorKey, 0x1234u);

    // Without pixels the smart test has nothing to look at: the key is kept.
    kvBitmap* empty = kvBitmap_Create(3, 3, 0, kvPixelFormat_XRGB32);
    ASSERT_TRUE(kvBitmap_SetColorKey(empty, 1, key, 1));
    EXPECT_EQ(empty->Info.HasColorKey, 1);

    // A compressed bitmap never gets a key.
    empty->CompressedSize = 100;
    ASSERT_TRUE(kvBitmap_SetColorKey(empty, 1, 5, 0));
    EXPECT_EQ(empty->Info.HasColorKey, 0);
    EXPECT_EQ(empty->Info.ColorKey, 5u);
    // No compressed data stands behind this size, so it is reset before the record is destroyed.
    empty->CompressedSize = 0;
    // Destroy receives the address of the loop's copy. The three original variables keep their old
    // values and must not be used afterwards.
    for (kvBitmap* b : {without, with, empty}) kvBitmap_Destroy(&b);
}

TEST_F(BitmapMips, SmartColorKeyLooksOnlyInsideTheRows) {
    // The key sits in the padding of a row: it is no pixel of the image.
    kvBitmap_Info info{};
    info.Width = 2;
    info.Height = 2;
    // Three bytes per row of which two are pixels, so bytes 2 and 5 of the buffer are padding.
    info.Stride = 3;
    info.Format = kvPixelFormat_Gray8;
    kvBitmap* bitmap = kvBitmap_CreateFromInfo(&info);
    ASSERT_TRUE(MakeSystemMips(bitmap, 0, 0));
    for (int i = 0; i < 6; ++i) bitmap->Mips[0][i] = static_cast<u8>(i % 3 == 2 ? 9 : 1);
    ASSERT_TRUE(kvBitmap_SetColorKey(bitmap, 1, 9, 1));
    EXPECT_EQ(bitmap->Info.HasColorKey, 0);
    // Byte 4 is 1 * 3 + 1, that is row 1, column 1: a real pixel, so the same request now keeps
    // the key.
    bitmap->Mips[0][4] = 9;
    ASSERT_TRUE(kvBitmap_SetColorKey(bitmap, 1, 9, 1));
    EXPECT_EQ(bitmap->Info.HasColorKey, 1);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapMips, UsesColorKeyAnswersTrueWhenItCannotTell) {
    kvBitmap* empty = kvBitmap_Create(2, 2, 0, kvPixelFormat_XRGB32);
    EXPECT_FALSE(UsesColorKey(empty));  // no key at all
    empty->Info.HasColorKey = 1;
    // There are no pixels to search. Answering true keeps the key, where a false would let a
    // caller drop one that is needed.
    EXPECT_TRUE(UsesColorKey(empty));
    EXPECT_TRUE(errors_.Has("UsesColorKey : no data!"));

    kvBitmap* rgb = Make(kvPixelFormat_RGB24, 2, 2, [](int, int) { return 0u; });
    rgb->Info.HasColorKey = 1;
    // The key occurs in no pixel, yet the answer is true because 24-bit pixels are not searched.
    rgb->Info.ColorKey = 0xABCDEF;
    EXPECT_TRUE(UsesColorKey(rgb));
    EXPECT_TRUE(errors_.Has("UsesColorKey : no 24bit Smart ColorKey"));
    for (kvBitmap* b : {empty, rgb}) kvBitmap_Destroy(&b);
}

TEST_F(BitmapMips, SettersRefuseABitmapWithAReadLockOut) {
    kvBitmap* bitmap = Make(kvPixelFormat_XRGB32, 4, 4, [](int, int) { return Xrgb(1, 2, 3); });
    kvBitmap* alpha = Make(kvPixelFormat_Gray8, 4, 4, [](int, int) { return 7u; });
    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForReadNative(bitmap, &lock, 0, 0));
    struct Case {
        const char* message;
        // The lambdas in the table capture nothing, which is what lets them convert to a plain
        // function pointer.
        bool (*call)(kvBitmap*, kvBitmap*);
    };
    // ConvertFormat reports the SetFormat text, so two neighbouring cases look for the same
    // message. The Mark() call in the loop keeps the second from passing on the first one's error.
    const Case cases[] = {
        {"SetColorKey : not an original bitmap", [](kvBitmap* b, kvBitmap*) { return kvBitmap_SetColorKey(b, 1, 5, 0); }},
        {"SetFormat : not an original bitmap",
         [](kvBitmap* b, kvBitmap*) { return kvBitmap_SetFormat(b, kvPixelFormat_RGB565, 0, 0, nullptr); }},
        {"SetFormat : not an original bitmap",
         [](kvBitmap* b, kvBitmap*) { return kvBitmap_ConvertFormat(b, kvPixelFormat_RGB565); }},
        {"SetAlpha : not an original bitmap", [](kvBitmap* b, kvBitmap* a) { return kvBitmap_SetAlpha(b, a); }},
    };
    for (const Case& c : cases) {
        errors_.Mark();
        EXPECT_FALSE(c.call(bitmap, alpha)) << c.message;
        EXPECT_TRUE(errors_.Has(c.message)) << c.message;
        // A read lock must not serve as a way round the refusal, although SetPalette does accept
        // one and works on its owner.
        EXPECT_FALSE(c.call(lock, alpha)) << c.message << " (through the lock)";
    }
    EXPECT_EQ(bitmap->Info.Format, kvPixelFormat_XRGB32);
    EXPECT_EQ(bitmap->Info.HasColorKey, 0);
    EXPECT_EQ(bitmap->AlphaBitmap, nullptr);
    // The refused SetAlpha must not have taken a reference, or alpha would stay alive after its
    // Destroy.
    EXPECT_EQ(alpha->RefCount, 1);
    kvBitmap_UnLock(lock);
    for (kvBitmap* b : {bitmap, alpha}) kvBitmap_Destroy(&b);
}

// ---- Alpha and palette -------------------------------------------------------------------

TEST_F(BitmapMips, SetAlphaCountsReferences) {
    kvBitmap* bitmap = kvBitmap_Create(4, 4, 0, kvPixelFormat_XRGB32);
    kvBitmap* first = kvBitmap_Create(4, 4, 0, kvPixelFormat_Gray8);
    kvBitmap* second = kvBitmap_Create(4, 4, 0, kvPixelFormat_Gray8);
    ASSERT_TRUE(kvBitmap_SetAlpha(bitmap, first));
    EXPECT_EQ(bitmap->AlphaBitmap, first);
    // One reference belongs to the test and one to bitmap.
    EXPECT_EQ(first->RefCount, 2);
    ASSERT_TRUE(kvBitmap_SetAlpha(bitmap, first));  // the same one again changes nothing
    EXPECT_EQ(first->RefCount, 2);
    ASSERT_TRUE(kvBitmap_SetAlpha(bitmap, second));
    // Replacing the alpha bitmap has to release the old one as well as count the new one.
    EXPECT_EQ(first->RefCount, 1);
    EXPECT_EQ(second->RefCount, 2);

    // A write lock is worked through to its owner.
    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForWrite(bitmap, &lock, 0, 0));
    // Null detaches the alpha bitmap, whereas SetPalette refuses null.
    ASSERT_TRUE(kvBitmap_SetAlpha(lock, nullptr));
    EXPECT_EQ(bitmap->AlphaBitmap, nullptr);
    kvBitmap_UnLock(lock);  // the lock carried an alpha lock of its own until now
    // Both the bitmap's reference and the hold of the lock are gone, leaving the one the test got
    // from Create.
    EXPECT_EQ(second->RefCount, 1);
    for (kvBitmap* b : {bitmap, first, second}) kvBitmap_Destroy(&b);
}

TEST_F(BitmapMips, SetPaletteCountsReferences) {
    kvBitmap* bitmap = kvBitmap_Create(4, 4, 0, kvPixelFormat_Pal8);
    kvBitmap_Palette* first = kvBitmap_Palette_Create(kvPixelFormat_XRGB32, 256);
    // A palette with 16 entries is accepted for a Pal8 bitmap too.
    kvBitmap_Palette* second = kvBitmap_Palette_Create(kvPixelFormat_XRGB32, 16);
    ASSERT_TRUE(kvBitmap_SetPalette(bitmap, first));
    EXPECT_EQ(bitmap->Info.Palette, first);
    EXPECT_EQ(first->RefCount, 2);
    ASSERT_TRUE(kvBitmap_SetPalette(bitmap, first));
    EXPECT_EQ(first->RefCount, 2);

    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForReadNative(bitmap, &lock, 0, 0));
    ASSERT_TRUE(kvBitmap_SetPalette(lock, second));  // set on the owner
    EXPECT_EQ(bitmap->Info.Palette, second);
    EXPECT_EQ(first->RefCount, 2);  // the lock still holds the one it was made with
    kvBitmap_UnLock(lock);
    EXPECT_EQ(first->RefCount, 1);
    EXPECT_EQ(second->RefCount, 2);
    // A palette can be replaced but not removed this way, and the refusal leaves the current one
    // attached.
    EXPECT_FALSE(kvBitmap_SetPalette(bitmap, nullptr));
    EXPECT_EQ(bitmap->Info.Palette, second);
    kvBitmap_Destroy(&bitmap);
    // Destroying the bitmap drops its palette reference, so the two palette Destroy calls below
    // release the last ones.
    EXPECT_EQ(second->RefCount, 1);
    kvBitmap_Palette_Destroy(&first);
    kvBitmap_Palette_Destroy(&second);
}

// ---- Format changes ----------------------------------------------------------------------

TEST_F(BitmapMips, SetFormatConvertsTheBaseAndRegeneratesTheMips) {
    // Steps of 32 average without rounding on every level: 16, 80, 144, 208 in mip 1, then 48 and
    // 176, then 112. The expected colours therefore do not depend on rounding.
    kvBitmap* bitmap = Make(kvPixelFormat_BGR24, 8, 8, [](int x, int y) {
        return kvPixelFormat_ComposePixel(kvPixelFormat_BGR24, x * 32, y * 32, 77, 255);
    });
    ASSERT_TRUE(MakeSystemMips(bitmap, 0, 3));
    bitmap->DriverMipCount = 4;
    ASSERT_TRUE(kvBitmap_SetFormat(bitmap, kvPixelFormat_XRGB32, 0, 0, nullptr));
    EXPECT_EQ(bitmap->Info.Format, kvPixelFormat_XRGB32);
    EXPECT_EQ(bitmap->Info.FirstMip, 0);
    EXPECT_EQ(bitmap->Info.LastMip, 3);
    // The count set to 4 above falls back to 1, although all four system mips exist again.
    EXPECT_EQ(bitmap->DriverMipCount, 1);
    // Stride counts pixels, so it stays 8 while a pixel grows from three bytes to four.
    EXPECT_EQ(bitmap->Info.Stride, 8);
    for (int i = 0; i <= 3; ++i) ASSERT_NE(bitmap->Mips[i], nullptr) << i;
    EXPECT_EQ(MipPixel(bitmap, 0, 5, 3), Xrgb(160, 96, 77));
    EXPECT_EQ(MipPixel(bitmap, 1, 1, 2), Xrgb(80, 144, 77));  // (64+96+64+96+2)>>2, (128+160+...)>>2
    EXPECT_EQ(MipPixel(bitmap, 3, 0, 0), Xrgb(112, 112, 77));  // the average of everything
    kvBitmap_Destroy(&bitmap);
}

// Indices without a palette have no colours to convert: the old pixels stay, described by
// their own format, with their mips and the separate alpha bitmap, instead of a cleared
// buffer in the new one.
TEST_F(BitmapMips, FailedConversionKeepsTheOldPixelsInTheirFormat) {
    kvBitmap* bitmap = Make(kvPixelFormat_Pal8, 5, 2, [](int x, int y) { return static_cast<u32>(x + 10 * y); });
    bitmap->Info.LastMip = 2;  // mip 1 written by hand (3 x 1), mip 2 not made yet
    bitmap->Mips[1] = static_cast<u8*>(std::malloc(3));
    ASSERT_NE(bitmap->Mips[1], nullptr);
    for (int x = 0; x < 3; ++x) bitmap->Mips[1][x] = static_cast<u8>(40 + x);
    bitmap->MipWritten[0] = 1;
    bitmap->MipWritten[1] = 1;
    // Kept so that the check after the failure can tell the same buffer from a new one with equal
    // contents.
    u8* const mip1 = bitmap->Mips[1];
    bitmap->DriverMipCount = 3;
    kvBitmap* alpha = Make(kvPixelFormat_Gray8, 5, 2, [](int x, int) { return static_cast<u32>(x); });
    ASSERT_TRUE(kvBitmap_SetAlpha(bitmap, alpha));
    // A copy of the bytes, because mip 0 is compared by content afterwards, not by address.
    const std::vector<u8> before(bitmap->Mips[0], bitmap->Mips[0] + 5 * 2);

    EXPECT_FALSE(kvBitmap_SetFormat(bitmap, kvPixelFormat_RGB565, 0, 0, nullptr));
    EXPECT_EQ(bitmap->Info.Format, kvPixelFormat_Pal8);
    EXPECT_EQ(bitmap->Info.Stride, 5);
    // Mip 2 was in the range but had no pixels; the failed call must not shorten the range because
    // of that.
    EXPECT_EQ(bitmap->Info.LastMip, 2);
    EXPECT_EQ(bitmap->DriverMipCount, 3);
    EXPECT_EQ(bitmap->MipWritten[0], 1);
    EXPECT_EQ(bitmap->AlphaBitmap, alpha);
    EXPECT_EQ(alpha->RefCount, 2);
    ASSERT_NE(bitmap->Mips[0], nullptr);
    EXPECT_EQ(std::vector<u8>(bitmap->Mips[0], bitmap->Mips[0] + 5 * 2), before);
    EXPECT_EQ(bitmap->Mips[1], mip1);
    EXPECT_EQ(bitmap->MipWritten[1], 1);
    EXPECT_EQ(std::vector<u8>(mip1, mip1 + 3), (std::vector<u8>{40, 41, 42}));
    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForReadNative(bitmap, &lock, 0, 0));
    // Offset 5 + 3 is row 1, column 3, which the fill set to 3 + 10 * 1 = 13. Reading through a
    // lock shows that the bitmap is still usable after the failure.
    EXPECT_EQ(static_cast<const u8*>(kvBitmap_GetBits(lock))[5 + 3], 13);
    kvBitmap_UnLock(lock);
    for (kvBitmap* b : {bitmap, alpha}) kvBitmap_Destroy(&b);
}

TEST_F(BitmapMips, SetFormatRefusesWaveletsAndInvalidFormats) {
    kvBitmap* bitmap = Make(kvPixelFormat_XRGB32, 2, 2, [](int, int) { return Xrgb(1, 1, 1); });
    EXPECT_FALSE(kvBitmap_SetFormat(bitmap, kvPixelFormat_Wavelet, 0, 0, nullptr));
    EXPECT_TRUE(errors_.Has("Kv 1.0 does not support Wavelet Images"));
    // The three refusals run on one bitmap, so a format or pixel changed by any of them shows in
    // the checks at the end.
    EXPECT_FALSE(kvBitmap_SetFormat(bitmap, 99, 0, 0, nullptr));
    EXPECT_FALSE(kvBitmap_SetFormat(bitmap, kvPixelFormat_Invalid, 0, 0, nullptr));
    EXPECT_EQ(bitmap->Info.Format, kvPixelFormat_XRGB32);
    EXPECT_EQ(MipPixel(bitmap, 0, 1, 1), Xrgb(1, 1, 1));
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapMips, SetFormatWithoutPixelsOnlyStoresTheFormat) {
    kvBitmap* bitmap = kvBitmap_Create(16, 16, 0, kvPixelFormat_BGR24);
    ASSERT_TRUE(kvBitmap_SetFormat(bitmap, kvPixelFormat_RGB565, 1, 0x1F, nullptr));
    EXPECT_EQ(bitmap->Info.Format, kvPixelFormat_RGB565);
    EXPECT_EQ(bitmap->Info.HasColorKey, 1);
    EXPECT_EQ(bitmap->Info.ColorKey, 0x1Fu);
    // No buffer may be made for the new format either: there was nothing to convert. The key is
    // stored exactly as passed.
    EXPECT_EQ(bitmap->Mips[0], nullptr);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapMips, SetFormatSameFormatMovesOldKeyPixelsToTheNewKey) {
    const u32 oldKey = Xrgb(255, 0, 255), newKey = Xrgb(0, 255, 0);
    kvBitmap* bitmap = Make(kvPixelFormat_XRGB32, 2, 1, [&](int x, int) { return x ? oldKey : Xrgb(9, 9, 9); });
    bitmap->Info.HasColorKey = 1;
    bitmap->Info.ColorKey = oldKey;
    // The format stays the same, so the work is the key alone: pixel 1 holds the old key and is
    // rewritten, pixel 0 is an ordinary colour and stays.
    ASSERT_TRUE(kvBitmap_SetFormat(bitmap, kvPixelFormat_XRGB32, 1, newKey, nullptr));
    EXPECT_EQ(bitmap->Info.ColorKey, newKey);
    EXPECT_EQ(MipPixel(bitmap, 0, 1, 0), newKey);
    EXPECT_EQ(MipPixel(bitmap, 0, 0, 0), Xrgb(9, 9, 9));
    // No key asked: only the flag and value are stored, pixels stay.
    ASSERT_TRUE(kvBitmap_SetFormat(bitmap, kvPixelFormat_XRGB32, 0, 123, nullptr));
    EXPECT_EQ(bitmap->Info.HasColorKey, 0);
    EXPECT_EQ(bitmap->Info.ColorKey, 123u);
    EXPECT_EQ(MipPixel(bitmap, 0, 1, 0), newKey);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapMips, SetFormatMovesSeparateAlphaIntoGoodAlphaPixels) {
    // ARGB32 has alpha good enough to take over the separate bitmap, RGB565 has not, so the two
    // targets go through the two branches below.
    for (kvPixelFormat target : {kvPixelFormat_ARGB32, kvPixelFormat_RGB565}) {
        kvBitmap* bitmap = Make(kvPixelFormat_BGR24, 2, 2, [](int, int) {
            return kvPixelFormat_ComposePixel(kvPixelFormat_BGR24, 255, 255, 255, 255);
        });
        kvBitmap* alpha = Make(kvPixelFormat_Gray8, 2, 2, [](int x, int y) { return static_cast<u32>(x * 100 + y); });
        ASSERT_TRUE(kvBitmap_SetAlpha(bitmap, alpha));
        ASSERT_TRUE(kvBitmap_SetFormat(bitmap, target, 0, 0, nullptr)) << target;
        if (kvPixelFormat_HasGoodAlpha(target)) {
            // The values now live in the pixels, so the separate bitmap is detached and its
            // reference released.
            EXPECT_EQ(bitmap->AlphaBitmap, nullptr);
            EXPECT_EQ(alpha->RefCount, 1);
            // The shift leaves the alpha byte: the fill gives 1 * 100 + 0 = 100 here and 0 * 100 +
            // 1 = 1 on the next line.
            EXPECT_EQ(MipPixel(bitmap, 0, 1, 0) >> 24, 100u);
            EXPECT_EQ(MipPixel(bitmap, 0, 0, 1) >> 24, 1u);
        } else {
            EXPECT_EQ(bitmap->AlphaBitmap, alpha);
            EXPECT_EQ(alpha->RefCount, 2);
            EXPECT_EQ(MipPixel(bitmap, 0, 1, 1), 0xFFFFu);
        }
        for (kvBitmap* b : {bitmap, alpha}) kvBitmap_Destroy(&b);
    }
}

TEST_F(BitmapMips, ConvertFormatTranslatesTheKey) {
    struct Case {
        kvPixelFormat from, to;
        u32 key, expect;
    };
    // 0xF81F is full red and blue in 5-6-5 bits, and 0x07E0 is full green, which widens to 255.
    // The grey case expects 200 for a pure blue of 200, so the result is not the mean of the
    // channels.
    const Case cases[] = {
        {kvPixelFormat_XRGB32, kvPixelFormat_RGB565, Xrgb(255, 0, 255), 0xF81F},
        {kvPixelFormat_RGB565, kvPixelFormat_XRGB32, 0x07E0, Xrgb(0, 255, 0)},
        {kvPixelFormat_XRGB32, kvPixelFormat_Gray8, Xrgb(0, 0, 200), 200},
    };
    for (const Case& c : cases) {
        // Column 1 holds the key and column 0 holds zero, so both a key pixel and an ordinary one
        // go through the conversion.
        kvBitmap* bitmap = Make(c.from, 2, 2, [&](int x, int) { return x ? c.key : 0u; });
        bitmap->Info.HasColorKey = 1;
        bitmap->Info.ColorKey = c.key;
        ASSERT_TRUE(kvBitmap_ConvertFormat(bitmap, c.to)) << c.from << " -> " << c.to;
        EXPECT_EQ(bitmap->Info.Format, c.to);
        EXPECT_EQ(bitmap->Info.HasColorKey, 1);
        EXPECT_EQ(bitmap->Info.ColorKey, c.expect);
        EXPECT_EQ(MipPixel(bitmap, 0, 1, 1), c.expect);
        // An ordinary pixel must not land on the translated key, or it would turn transparent.
        EXPECT_NE(MipPixel(bitmap, 0, 0, 0), c.expect);
        kvBitmap_Destroy(&bitmap);
    }
}

TEST_F(BitmapMips, ConvertFormatWithoutKeyKeepsNone) {
    kvBitmap* bitmap = Make(kvPixelFormat_RGB565, 2, 2, [](int, int) { return 0xFFFFu; });
    ASSERT_TRUE(kvBitmap_ConvertFormat(bitmap, kvPixelFormat_XRGB32));
    EXPECT_EQ(bitmap->Info.HasColorKey, 0);
    EXPECT_EQ(MipPixel(bitmap, 0, 1, 1) & 0xFFFFFFu, 0xFFFFFFu);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapMips, SetFormatToPalettizedMakesAPaletteFromThePixels) {
    // Two strongly different colours in two halves, so each has to get a palette entry of its own.
    kvBitmap* bitmap = Make(kvPixelFormat_XRGB32, 4, 4, [](int x, int) { return x < 2 ? Xrgb(250, 0, 0) : Xrgb(0, 0, 250); });
    ASSERT_TRUE(kvBitmap_SetFormat(bitmap, kvPixelFormat_Pal8, 0, 0, nullptr));
    EXPECT_EQ(bitmap->Info.Format, kvPixelFormat_Pal8);
    ASSERT_NE(bitmap->Info.Palette, nullptr);
    EXPECT_EQ(bitmap->Info.Palette->RefCount, 1);  // only the bitmap holds it
    u32 left = 0, right = 0;
    ASSERT_TRUE(kvBitmap_Palette_GetEntry(bitmap->Info.Palette, bitmap->Mips[0][0], &left));
    // Pal8 uses one byte per pixel, so byte 3 of the buffer is the index of pixel (3,0), in the
    // right half.
    ASSERT_TRUE(kvBitmap_Palette_GetEntry(bitmap->Info.Palette, bitmap->Mips[0][3], &right));
    std::int32_t r, g, b, a;
    // Decomposed with the palette's own format, which the test does not prescribe. The limits of
    // 200 and 50 leave room for entries that come near 250 and 0 without matching them exactly.
    kvPixelFormat_DecomposePixel(bitmap->Info.Palette->Format, left, r, g, b, a);
    EXPECT_GT(r, 200);
    EXPECT_LT(b, 50);
    kvPixelFormat_DecomposePixel(bitmap->Info.Palette->Format, right, r, g, b, a);
    EXPECT_LT(r, 50);
    EXPECT_GT(b, 200);
    kvBitmap_Destroy(&bitmap);
}

}  // namespace
