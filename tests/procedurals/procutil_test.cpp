/*
 * Checks exact results of the helpers for random numbers, smoothing, solid fills, alpha from gray
 * and palettes built from text. The random and smoothing tests work on plain values and buffers,
 * while the bitmap and palette tests share a fixture that compares the count of live bitmaps
 * around each test. Palette texts are read through the caller's pointer, which moves past the
 * values used on success and stays put on failure. The random state is shared across calls, so its
 * test sets the state first and puts the same value back at the end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/palette.h"
#include "engine/Bitmap/pixelformat.h"
#include "procedurals/proceng.h"
#include "tests/support/engineerrors.h"

namespace {

TEST(ProceduralRandom, FollowsTheSharedSequence) {
    Procedural_SetRandomState(41641);
    EXPECT_EQ(Procedural_NextRandom(10), 2u);  // (41641 * 65539 + 3) >> 16 = 41642, mod 10
    // The state keeps the whole sum, 41641 * 65539 + 3, which still fits into 32 bits. Only its
    // upper 16 bits go into the number drawn.
    EXPECT_EQ(Procedural_RandomState(), 2729109502u);
    // Here the product wraps at 32 bits: the new state is 3489576957, its upper half is 53246, and
    // mod 1000 that gives 246.
    EXPECT_EQ(Procedural_NextRandom(1000), 246u);
    // The limit itself is excluded, so a limit of 1 leaves 0 as the only result.
    EXPECT_EQ(Procedural_NextRandom(1), 0u);
    Procedural_SetRandomState(41641);
    EXPECT_EQ(Procedural_NextRandom(10), 2u) << "the state restarts";
    // Leaves the starting state behind for whatever draws next in this process, instead of one
    // that depends on the draws above.
    Procedural_SetRandomState(41641);
}

// --- smoothing -------------------------------------------------------------------

kvBitmap_Info GrayInfo(std::int32_t w, std::int32_t h, std::int32_t stride) {
    kvBitmap_Info info{};
    info.Width = w;
    info.Height = h;
    info.Stride = stride;
    info.Format = kvPixelFormat_Gray8;
    return info;
}

TEST(SmoothBits, InteriorMeansOfFourOrEightNeighbours) {
    // 4 x 4 with a single bright interior pixel at (1, 1); the rest 0. Stride 6 leaves
    // two padding bytes per row that must stay untouched.
    const kvBitmap_Info info = GrayInfo(4, 4, 6);
    // A pixel lies at y * 6 + x. The 77 marks bytes that were not written: a 0 in the result was
    // computed, and a 77 in the padding was left alone.
    std::vector<std::uint8_t> src(6 * 4, 0), dst(6 * 4, 77);
    src[1 * 6 + 1] = 200;
    // An interior pixel has all its neighbours inside the image, so wrapping must make no
    // difference to it.
    for (bool wrap : {false, true}) {
        SCOPED_TRACE(wrap);
        ASSERT_TRUE(kvBitmapUtil_SmoothBits(&info, src.data(), dst.data(), 1, wrap));
        EXPECT_EQ(dst[1 * 6 + 2], 50);  // right neighbour: 200 / 4
        EXPECT_EQ(dst[2 * 6 + 2], 0);   // diagonal: not a sample with radius 1
        EXPECT_EQ(dst[1 * 6 + 1], 0);   // the pixel itself is not included
        EXPECT_EQ(dst[4], 77);          // padding
        ASSERT_TRUE(kvBitmapUtil_SmoothBits(&info, src.data(), dst.data(), 2, wrap));
        EXPECT_EQ(dst[2 * 6 + 2], 25);  // diagonal: 200 / 8
        // With radius 2 a direct neighbour weighs the same as a diagonal one, 200 / 8.
        EXPECT_EQ(dst[1 * 6 + 2], 25);
        ASSERT_TRUE(kvBitmapUtil_SmoothBits(&info, src.data(), dst.data(), 9, wrap));  // counts as 3
        EXPECT_EQ(dst[2 * 6 + 2], 25);
    }
}

TEST(SmoothBits, WrapReachesAcrossTheEdges) {
    const kvBitmap_Info info = GrayInfo(4, 3, 4);
    std::vector<std::uint8_t> src(12, 0), dst(12, 0);
    // 160 divides evenly by both 4 and 8, so the shares of 40 and 20 involve no rounding.
    src[2 * 4 + 3] = 160;  // last pixel
    ASSERT_TRUE(kvBitmapUtil_SmoothBits(&info, src.data(), dst.data(), 1, true));
    EXPECT_EQ(dst[2 * 4 + 0], 40);  // its right neighbour is the row's first pixel
    EXPECT_EQ(dst[0 * 4 + 3], 40);  // the row below the last is the first
    ASSERT_TRUE(kvBitmapUtil_SmoothBits(&info, src.data(), dst.data(), 2, true));
    EXPECT_EQ(dst[0], 20);  // corner to corner over both edges
    // The buffer still holds the wrapped results, so a 0 in these two places was written by this
    // run.
    ASSERT_TRUE(kvBitmapUtil_SmoothBits(&info, src.data(), dst.data(), 1, false));
    EXPECT_EQ(dst[2 * 4 + 0], 0);  // no wrap: nothing crosses
    EXPECT_EQ(dst[0 * 4 + 3], 0);
}

// A uniform image keeps its value only when every pixel's sample count matches its
// shift: four for the border, two for the first and last pixel.
TEST(SmoothBits, BorderCountsMatchTheirShifts) {
    for (int radius : {1, 2}) {
        for (bool wrap : {false, true}) {
            // The label packs both settings into one number: 21 is radius 2 with wrap.
            SCOPED_TRACE(radius * 10 + wrap);
            const kvBitmap_Info info = GrayInfo(5, 4, 5);
            // Four samples of 100 give 400 >> 2 = 100. A pixel that summed three but still shifted
            // by 2 would come out as 75, so a wrong count at a border shows at once.
            std::vector<std::uint8_t> src(20, 100), dst(20, 0);
            ASSERT_TRUE(kvBitmapUtil_SmoothBits(&info, src.data(), dst.data(), radius, wrap));
            for (int i = 0; i < 20; ++i) EXPECT_EQ(dst[i], 100) << i;
        }
    }
}

TEST(SmoothBits, InPlaceSeesSmoothedPixels) {
    const kvBitmap_Info info = GrayInfo(3, 3, 3);
    std::vector<std::uint8_t> copy(9, 0);
    copy[0] = 200;
    // Both runs start from the same pixels, once with a separate target and once writing over the
    // source.
    std::vector<std::uint8_t> buffer = copy, apart(9, 0);
    ASSERT_TRUE(kvBitmapUtil_SmoothBits(&info, copy.data(), apart.data(), 1, false));
    // Source and target may be the same buffer, but the result then depends on the order of the
    // pixels. Pixel 0 becomes (0 + 0) / 2 = 0 first, so the 200 is gone before pixel 1 is
    // computed.
    ASSERT_TRUE(kvBitmapUtil_SmoothBits(&info, buffer.data(), buffer.data(), 1, false));
    EXPECT_EQ(apart[1], 50);   // (200 + 0 + 0 + 0) / 4
    EXPECT_EQ(buffer[0], 0);   // the first pixel takes its two neighbours
    EXPECT_EQ(buffer[1], 0);   // ... and pixel 1 already sees the new pixel 0
    EXPECT_NE(buffer, apart);
}

TEST(SmoothBits, RefusesOtherFormats) {
    std::vector<std::uint8_t> bytes(64, 0);
    kvBitmap_Info info = GrayInfo(4, 4, 4);
    for (kvPixelFormat format : {kvPixelFormat_RGB565, kvPixelFormat_RGB24, kvPixelFormat_ARGB32}) {
        info.Format = format;
        testsupport::EngineErrors errors;
        EXPECT_FALSE(kvBitmapUtil_SmoothBits(&info, bytes.data(), bytes.data(), 1, false));
        EXPECT_TRUE(errors.Has("kvBitmapUtil_SmoothBits : only implemented for 1-byte data"));
    }
    // The invalid format is refused without a record, unlike the wider formats above.
    info.Format = kvPixelFormat_Invalid;
    // A fresh mark, so the records of the loop do not count here.
    testsupport::EngineErrors errors;
    EXPECT_FALSE(kvBitmapUtil_SmoothBits(&info, bytes.data(), bytes.data(), 1, false));
    EXPECT_EQ(errors.Count(), 0);
    // Back to a format of one byte per pixel, so that the null pointers are what is left to
    // refuse.
    info.Format = kvPixelFormat_Pal8;
    EXPECT_FALSE(kvBitmapUtil_SmoothBits(nullptr, bytes.data(), bytes.data(), 1, false));
    EXPECT_FALSE(kvBitmapUtil_SmoothBits(&info, nullptr, bytes.data(), 1, false));
}

// --- bitmaps ---------------------------------------------------------------------

class BitmapUtilTest : public ::testing::Test {
protected:
    void SetUp() override { live = kvBitmap_LiveCount(); }
    void TearDown() override { EXPECT_EQ(kvBitmap_LiveCount(), live) << "a bitmap was leaked"; }

    // Every pixel of mip 0 as raw bytes, rows packed.
    static std::vector<std::uint8_t> Pixels(kvBitmap* bitmap) {
        // Size, stride and format are read from the locked bitmap, since the bits belong to that
        // one. If the lock fails the result is empty and cannot match a filled expectation.
        kvBitmap* lock = nullptr;
        std::vector<std::uint8_t> out;
        if (!kvBitmap_LockForReadNative(bitmap, &lock, 0, 0)) return out;
        const std::int32_t bpp = kvPixelFormat_BytesPerPixel(lock->Info.Format);
        // The stride is in pixels, so offsets are multiplied by the pixel size at the end. With
        // width 3, stride 4 and 2 bytes per pixel, row 1 covers bytes 8 to 13 and the padding
        // pixel is left out.
        const auto* bits = static_cast<const std::uint8_t*>(kvBitmap_GetBits(lock));
        for (std::int32_t y = 0; y < lock->Info.Height; ++y)
            out.insert(out.end(), bits + y * lock->Info.Stride * bpp, bits + (y * lock->Info.Stride + lock->Info.Width) * bpp);
        kvBitmap_UnLockArray(&lock, 1);
        return out;
    }
    // Entry i of the bitmap's palette as r, g, b, a.
    static std::vector<std::int32_t> Entry(kvBitmap* bitmap, std::int32_t i) {
        std::uint32_t pixel = 0;
        kvBitmap_Palette* palette = bitmap->Info.Palette;
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_TRUE(kvBitmap_Palette_GetEntry(palette, i, &pixel));
        // Decoded with the palette's own format, so tests can compare plain channel values
        // whatever the entry layout is.
        std::int32_t r = 0, g = 0, b = 0, a = 0;
        kvPixelFormat_DecomposePixel(palette->Format, pixel, r, g, b, a);
        return {r, g, b, a};
    }

    std::int32_t live = 0;
};

TEST_F(BitmapUtilTest, FillSolidWritesThePixelOfEachFormat) {
    // The pixel is given as bytes in memory order, so the cases fix the byte order along with the
    // value. For RGB565, red 10 >> 3 = 1, green 20 >> 2 = 5 and blue 255 >> 3 = 31 pack to 0x0800
    // + 0x00A0 + 0x001F = 0x08BF.
    struct Case {
        kvPixelFormat format;
        std::vector<std::uint8_t> pixel;
    } cases[] = {
        {kvPixelFormat_Pal8, {100}},                      // (10 + 20 + 270) / 3
        {kvPixelFormat_Gray8, {100}},
        {kvPixelFormat_RGB565, {0xBF, 0x08}},             // 0x08BF, low byte first
        {kvPixelFormat_RGB24, {10, 20, 255}},             // high byte (red) first
        {kvPixelFormat_ARGB32, {255, 20, 10, 40}},        // little-endian 0x280A14FF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kvPixelFormat_Description(c.format));
        kvBitmap* bitmap = kvBitmap_Create(3, 2, 2, c.format);
        ASSERT_NE(bitmap, nullptr);
        std::vector<std::uint8_t> want;
        // The gray formats get a blue of 270 to show that the channels are summed before any limit
        // applies: 300 / 3 = 100, where a blue cut to 255 would give 95. The comparison relies on
        // Pal8 and Gray8 coming before the other formats in the enum.
        ASSERT_TRUE(kvBitmapUtil_FillSolid(bitmap, 10, 20, c.format <= kvPixelFormat_Gray8 ? 270 : 255, 40));
        // One copy for each of the 3 * 2 pixels of mip 0; the second mip level is not compared.
        for (int i = 0; i < 6; ++i) want.insert(want.end(), c.pixel.begin(), c.pixel.end());
        EXPECT_EQ(Pixels(bitmap), want);
        kvBitmap_Destroy(&bitmap);
    }
}

TEST_F(BitmapUtilTest, FillSolidRefusesFormatsWithoutPixels) {
    EXPECT_FALSE(kvBitmapUtil_FillSolid(nullptr, 1, 2, 3, 4));
}

TEST_F(BitmapUtilTest, AlphaFromGrayWithPalette) {
    kvBitmap* bitmap = kvBitmap_Create(4, 4, 1, kvPixelFormat_Pal8);
    kvBitmap_Palette* palette = kvBitmap_Palette_Create(kvPixelFormat_XRGB32, 256);
    ASSERT_NE(palette, nullptr);
    // Red and green always add up to 255, so the expected alpha depends on blue alone. For i = 100
    // it is (255 + 50 + 2) / 3 = 102; the added 2 rounds the mean up.
    for (int i = 0; i < 256; ++i) kvBitmap_Palette_SetEntryColor(palette, i, i, 255 - i, i / 2, 255);
    ASSERT_TRUE(kvBitmap_SetPalette(bitmap, palette));
    // Given up before the conversion, so the bitmap must keep its palette without help from this
    // pointer.
    kvBitmap_Palette_Destroy(&palette);

    ASSERT_TRUE(kvBitmapUtil_AlphaFromGray(bitmap));
    // The palette began as XRGB32, which has no alpha to store, so its format has to change as
    // well.
    EXPECT_EQ(bitmap->Info.Palette->Format, kvPixelFormat_ARGB32);
    for (int i : {0, 1, 100, 255}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Entry(bitmap, i), (std::vector<std::int32_t>{i, 255 - i, i / 2, (255 + i / 2 + 2) / 3}));
    }
    // With a palette the alpha lives in the entries, and no separate bitmap is made.
    EXPECT_EQ(bitmap->AlphaBitmap, nullptr);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapUtilTest, AlphaFromGrayWithoutPaletteSetsAGrayAlphaBitmap) {
    kvBitmap* bitmap = kvBitmap_Create(4, 2, 1, kvPixelFormat_RGB24);
    ASSERT_TRUE(kvBitmapUtil_FillSolid(bitmap, 255, 255, 255, 255));
    ASSERT_TRUE(kvBitmapUtil_AlphaFromGray(bitmap));
    ASSERT_NE(bitmap->AlphaBitmap, nullptr);
    EXPECT_EQ(bitmap->AlphaBitmap->Info.Format, kvPixelFormat_Gray8);
    // A count of 1 also means that the function kept no reference of its own, so destroying the
    // owner frees the alpha bitmap too.
    EXPECT_EQ(bitmap->AlphaBitmap->RefCount, 1);  // held by the bitmap only
    EXPECT_EQ(kvBitmap_Width(bitmap->AlphaBitmap), 4);
    kvBitmap_Destroy(&bitmap);
}

// --- palettes --------------------------------------------------------------------

TEST_F(BitmapUtilTest, ListOfTwoRunsFromBlackToWhite) {
    kvBitmap* bitmap = kvBitmap_Create(8, 8, 1, kvPixelFormat_Pal8);
    // The count is followed by r, g, b, a for each key. Commas and blanks both separate, and the
    // type word is matched in any case.
    const char* text = "LIST, 2, 0,0,0,0, 255,255,255,255, 7 rest";
    const char* params = text;
    ASSERT_TRUE(ProcEng_CreatePalette(bitmap, &params));
    // The separators after the last value are skipped too, so the next reader starts directly at
    // its own text.
    EXPECT_STREQ(params, "7 rest");
    ASSERT_NE(bitmap->Info.Palette, nullptr);
    EXPECT_EQ(bitmap->Info.Palette->Format, kvPixelFormat_ARGB32);
    EXPECT_EQ(bitmap->Info.Palette->EntryCount, 256);
    for (int i = 0; i < 256; ++i) {
        // Two keys make one run over all 256 entries, divided by 256 and not 255. Entry 255 is
        // therefore 255 * 255 / 256 = 254, and full white is not reached.
        const std::int32_t v = 255 * i / 256;
        ASSERT_EQ(Entry(bitmap, i), (std::vector<std::int32_t>{v, v, v, v})) << i;
    }
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapUtilTest, ListKeysAreReachedAtEachStep) {
    kvBitmap* bitmap = kvBitmap_Create(8, 8, 1, kvPixelFormat_Pal8);
    // Three keys make two runs of 128 entries each. Entry 64 is halfway through the first: 200 *
    // 64 / 128 = 100 for red and 255 * 64 / 128 = 127 for alpha.
    const char* params = "list 3 0 0 0 0 200 100 0 255 300 100 50 255";
    ASSERT_TRUE(ProcEng_CreatePalette(bitmap, &params));
    EXPECT_STREQ(params, "");
    EXPECT_EQ(Entry(bitmap, 64), (std::vector<std::int32_t>{100, 50, 0, 127}));
    EXPECT_EQ(Entry(bitmap, 128), (std::vector<std::int32_t>{200, 100, 0, 255}));  // second key starts here
    // The key value 300 is kept as it is and only the blended result is limited. Cutting the key
    // to 255 first would give 200 + 55 * 127 / 128, which is 254.
    EXPECT_EQ(Entry(bitmap, 255)[0], 255);  // 200 + 100 * 127 / 128, limited to 255
    EXPECT_EQ(Entry(bitmap, 255)[3], 255);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapUtilTest, NullTextAndZeroCountUseBuiltInLists) {
    kvBitmap* bitmap = kvBitmap_Create(8, 8, 1, kvPixelFormat_Pal8);
    // A null text pointer is allowed and picks a built-in list. A count of 0 picks a different
    // one, as the two values at entry 128 show.
    ASSERT_TRUE(ProcEng_CreatePalette(bitmap, nullptr));
    EXPECT_EQ(Entry(bitmap, 128), (std::vector<std::int32_t>{20, 100, 0, 200}));
    EXPECT_EQ(Entry(bitmap, 0), (std::vector<std::int32_t>{0, 0, 0, 0}));

    const char* params = "list, 0, 9, 9";
    ASSERT_TRUE(ProcEng_CreatePalette(bitmap, &params));
    // Only the type word and the count were used; the numbers after them are left for the next
    // reader.
    EXPECT_STREQ(params, "9, 9");
    EXPECT_EQ(Entry(bitmap, 128), (std::vector<std::int32_t>{200, 50, 0, 100}));
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapUtilTest, PowDefaultsToSquareRoot) {
    kvBitmap* bitmap = kvBitmap_Create(8, 8, 1, kvPixelFormat_Pal8);
    // Four amplitudes without exponents, which then default to 0.5. Entry 64 is 255 * (64 / 256) ^
    // 0.5 = 127.5, cut to 127.
    const char* params = "Pow 255 255 255 255";
    ASSERT_TRUE(ProcEng_CreatePalette(bitmap, &params));
    EXPECT_EQ(Entry(bitmap, 64), (std::vector<std::int32_t>{127, 127, 127, 127}));
    EXPECT_STREQ(params, "");
    // With exponents, entry 128 has the base 0.5: red is 255 * 0.5 = 127, green is 100 * 0.25 =
    // 25, and alpha with exponent 0 stays at the full 255.
    params = "pow 255 100 255 255 1 2 1 0";
    ASSERT_TRUE(ProcEng_CreatePalette(bitmap, &params));
    EXPECT_EQ(Entry(bitmap, 128), (std::vector<std::int32_t>{127, 25, 127, 255}));
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapUtilTest, TrigFollowsTheCosine) {
    kvBitmap* bitmap = kvBitmap_Create(8, 8, 1, kvPixelFormat_Pal8);
    // Amplitudes, frequencies, phases; red: a plain cosine, green: half a turn later.
    const char* params = "trig 127 127 0 100  1 1 0 0  0 0.5 0 0 tail";
    ASSERT_TRUE(ProcEng_CreatePalette(bitmap, &params));
    EXPECT_STREQ(params, "tail");
    // Each channel is its amplitude times 1 + cosine, with frequency and phase counted in turns.
    // Red starts at 127 * 2 = 254, and green, half a turn on, at 0. Alpha has frequency 0 and so
    // stays at 100 * 2 = 200.
    EXPECT_EQ(Entry(bitmap, 0), (std::vector<std::int32_t>{254, 0, 0, 200}));
    EXPECT_EQ(Entry(bitmap, 128), (std::vector<std::int32_t>{0, 254, 0, 200}));
    EXPECT_EQ(Entry(bitmap, 64)[0], 127);  // a quarter turn: cos 0
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapUtilTest, BadPaletteTexts) {
    kvBitmap* bitmap = kvBitmap_Create(8, 8, 1, kvPixelFormat_Pal8);
    // A list needs two keys to span a run, so counts of 1 and below 0 are refused, and without a
    // record. Exponents for pow come as four or not at all, and trig needs all twelve values, one
    // more than its text here has. An unknown type word is recorded but still succeeds.
    struct Case {
        const char* text;
        bool ok;
        const char* message;  // null: no record
    } cases[] = {
        {"list 1 0 0 0 0", false, nullptr},
        {"list -3", false, nullptr},
        {"list", false, "ProcEng_CreatePalette : params insufficient"},
        {"list 3 0 0 0 0 9 9 9 9 1 1", false, "ProcEng_CreatePalette : params insufficient"},
        {"pow 1 2 3", false, "ProcEng_CreatePalette : params insufficient"},
        {"pow 255 255 255 255 1 1", false, "ProcEng_CreatePalette : params insufficient"},
        {"trig 1 1 1 1 1 1 1 1 1 1 1", false, "ProcEng_CreatePalette : params insufficient"},
        {"10, list, 2", true, "ProcEng_MakePalette : no palette type!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testsupport::EngineErrors errors;
        const char* params = c.text;
        EXPECT_EQ(ProcEng_CreatePalette(bitmap, &params), c.ok);
        if (c.message) {
            EXPECT_TRUE(errors.Has(c.message));
        } else {
            EXPECT_EQ(errors.Count(), 0);
        }
        if (!c.ok) {
            // Compares the addresses and not the characters, so the pointer must not have moved at
            // all.
            EXPECT_EQ(params, c.text) << "the text stays where it was on failure";
        }
    }
    // An unknown type leaves a zero palette and moves past the type word only.
    const char* params = "10, list, 2";
    ASSERT_TRUE(ProcEng_CreatePalette(bitmap, &params));
    EXPECT_STREQ(params, "list, 2");
    EXPECT_EQ(Entry(bitmap, 200), (std::vector<std::int32_t>{0, 0, 0, 0}));
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapUtilTest, MissingValuesHaveTheirOwnLines) {
    kvBitmap* bitmap = kvBitmap_Create(8, 8, 1, kvPixelFormat_Pal8);
    std::vector<std::string> texts;
    // The texts have none, one, two and three of the four amplitudes, so each one stops at a
    // different missing value.
    for (const char* text : {"pow", "pow 1", "pow 1 1", "pow 1 1 1"}) {
        testsupport::EngineErrors errors;
        const char* params = text;
        EXPECT_FALSE(ProcEng_CreatePalette(bitmap, &params));
        // Fatal because the next statement takes the last record, and back() on an empty vector is
        // undefined.
        ASSERT_EQ(errors.Count(), 1) << text;
        texts.push_back(errors.Since().back());
    }
    // Each record is compared with the one before it, so neighbouring missing values must not
    // share a text.
    for (std::size_t i = 1; i < texts.size(); ++i) EXPECT_NE(texts[i], texts[i - 1]);
    kvBitmap_Destroy(&bitmap);
}

}  // namespace
