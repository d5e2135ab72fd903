/*
 * Checks palette building and refinement by feeding small synthetic pixel areas to the code under
 * test and reading back the 256 RGB entries that come out. Built palettes pass through a luma and
 * chroma conversion, so expected colours are usually computed with RoundTrip rather than written
 * as the input colour. Image supplies raw pixels with padded rows, and Result takes over a
 * returned palette, copies its entries out and destroys it at scope end. The refinement tests work
 * on a plain entry array instead and judge it by an independently computed mean error. The last
 * group goes through real bitmaps, where locks and live objects must also balance.
 */
#include "engine/Bitmap/palcreate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "engine/Bitmap/palette.h"
#include "tests/support/engineerrors.h"

namespace {

using Rgb = std::array<std::uint8_t, 3>;
using Entries = std::array<std::uint8_t, 256 * 3>;

// Gives the colour a palette entry is expected to hold for an input colour, since the conversion
// to YUV and back loses a little: (255,0,0) comes back as (254,0,0). Comparing entries with the
// raw input would therefore fail for some colours.
Rgb RoundTrip(int r, int g, int b) {
    std::int32_t y, u, v;
    RGB_to_YUV(r, g, b, y, u, v);
    // The forward conversion yields 32-bit values while the way back works in place on packed byte
    // triples, so the three values are narrowed first. The count of 1 means one triple, not one
    // byte.
    Rgb t{static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(v)};
    YUV_to_RGB(t.data(), 1);
    return t;
}

Rgb EntryAt(const Entries& e, int i) { return {e[i * 3], e[i * 3 + 1], e[i * 3 + 2]}; }

// A pixel area in 24bit RGB, rows Stride pixels apart; the padding is filled with a colour
// that must never show up in a palette.
struct Image {
    // Points at no pixels itself; tests pass info and bytes.data() side by side, so both must
    // describe the same area.
    kvBitmap_Info info{};
    std::vector<std::uint8_t> bytes;
    // The buffer covers stride x height pixels, not width x height, so the columns from width up
    // to stride exist in memory and keep the red fill.
    Image(int width, int height, int stride) {
        info.Width = width;
        info.Height = height;
        info.Stride = stride;
        info.Format = kvPixelFormat_RGB24;
        bytes.assign(static_cast<std::size_t>(stride) * height * 3, 0);
        for (std::size_t i = 0; i < bytes.size(); i += 3) bytes[i] = 255;  // pure red padding
    }
    // Index counts visible pixels row by row and skips the padding. In a 4 wide image with stride
    // 6, index 5 is x 1, y 1, which lands at byte (1 x 6 + 1) x 3 = 21. The index must stay below
    // width x height.
    void Put(int index, int r, int g, int b) {
        const int x = index % info.Width, y = index / info.Width;
        std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * info.Stride + x) * 3];
        p[0] = static_cast<std::uint8_t>(r);
        p[1] = static_cast<std::uint8_t>(g);
        p[2] = static_cast<std::uint8_t>(b);
    }
};

// Takes a palette and reads its 256 entries as R, G, B.
struct Result {
    // Owned by this object from construction on. It may be null, in which case entries stays all
    // zero, so tests assert the pointer before trusting the entries.
    kvBitmap_Palette* palette;
    Entries entries{};
    explicit Result(kvBitmap_Palette* p) : palette(p) {
        if (palette) {
            EXPECT_TRUE(kvBitmap_Palette_GetData(palette, entries.data(), kvPixelFormat_RGB24, 256));
        }
    }
    // Destroying here also covers an ASSERT that leaves the test early.
    ~Result() {
        if (palette) kvBitmap_Palette_Destroy(&palette);
    }
};

TEST(PalCreate, RgbToYuv) {
    struct Case {
        int r, g, b, y, u, v;
    };
    // Greys put both chroma values at 127, so white and black differ in y alone. Red and blue
    // reach the ends of the byte range: red takes v down to 0 and blue takes u up to 255.
    for (const Case& c : {Case{255, 255, 255, 255, 127, 127}, Case{0, 0, 0, 0, 127, 127}, Case{255, 0, 0, 76, 84, 0},
                          Case{0, 0, 255, 29, 255, 148}}) {
        std::int32_t y, u, v;
        RGB_to_YUV(c.r, c.g, c.b, y, u, v);
        EXPECT_EQ(y, c.y) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(u, c.u) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(v, c.v) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(PalCreate, YuvRoundTripIsCloseButNotExact) {
    EXPECT_EQ(RoundTrip(255, 0, 0), (Rgb{254, 0, 0}));
    // Every triple is converted, and results are clamped into bytes.
    std::uint8_t t[9] = {0, 0, 255, 255, 255, 0, 255, 0, 255};
    // The second argument counts triples, so 3 converts all nine bytes in place. The inputs are
    // extreme on purpose: the first has y 0 with u 0 and v 255, which pushes red and blue below
    // zero and leaves only green, at 135.
    YUV_to_RGB(t, 3);
    const std::uint8_t expected[9] = {0, 135, 0, 255, 120, 255, 76, 255, 30};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(t[i], expected[i]) << i;
}

TEST(PalCreate, OneColourImageFillsAllEntriesWithThatColour) {
    struct Case {
        int width, height, stride;
    };
    // The 5x3 case has a stride of 9, so four red pixels follow each row; reading them would bring
    // a second colour into the palette. The 1x1 case shows that a single pixel is enough to fill
    // all 256 entries.
    for (const Case& c : {Case{8, 8, 8}, Case{5, 3, 9}, Case{1, 1, 1}}) {
        Image image(c.width, c.height, c.stride);
        for (int i = 0; i < c.width * c.height; ++i) image.Put(i, 30, 160, 90);
        Result result(createPalGood(&image.info, image.bytes.data()));
        ASSERT_NE(result.palette, nullptr);
        EXPECT_EQ(result.palette->Format, kvPixelFormat_RGB24);
        EXPECT_EQ(result.palette->EntryCount, 256);
        const Rgb expected = RoundTrip(30, 160, 90);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(EntryAt(result.entries, i), expected) << c.width << "x" << c.height << " entry " << i;
    }
}

// Each width of pixel is read as its format says; the same colour must come out of each.
TEST(PalCreate, ReadsEveryPixelWidth) {
    const int r = 200, g = 40, b = 120;
    struct Case {
        kvPixelFormat format;
        std::vector<std::uint8_t> pixel;
    };
    const std::uint32_t argb = kvPixelFormat_ComposePixel(kvPixelFormat_ARGB32, r, g, b, 255);
    const std::uint32_t rgb565 = kvPixelFormat_ComposePixel(kvPixelFormat_RGB565, r, g, b, 255);
    // RGB565 drops low bits of each channel, so the expected colour has to start from what the
    // packed pixel decomposes to, not from 200, 40, 120.
    std::int32_t r565, g565, b565, a565;
    kvPixelFormat_DecomposePixel(kvPixelFormat_RGB565, rgb565, r565, g565, b565, a565);
    const Case cases[] = {
        {kvPixelFormat_RGB24, {r, g, b}},
        {kvPixelFormat_BGR24, {b, g, r}},
        {kvPixelFormat_YUV24, {r, g, b}},  // read most significant byte first, no conversion
        {kvPixelFormat_ARGB32,
         {static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 8), static_cast<std::uint8_t>(argb >> 16),
          static_cast<std::uint8_t>(argb >> 24)}},
        {kvPixelFormat_RGB565, {static_cast<std::uint8_t>(rgb565), static_cast<std::uint8_t>(rgb565 >> 8)}},
    };
    // Four copies of one pixel make a 2x2 area without padding. With a single colour present, the
    // first and last entries must both hold it, so a wrong byte order or pixel size shows up in
    // either.
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < 4; ++i) bytes.insert(bytes.end(), c.pixel.begin(), c.pixel.end());
        kvBitmap_Info info{};
        info.Width = info.Height = info.Stride = 2;
        info.Format = c.format;
        Result result(createPalGood(&info, bytes.data()));
        ASSERT_NE(result.palette, nullptr) << c.format;
        const Rgb expected = c.format == kvPixelFormat_RGB565 ? RoundTrip(r565, g565, b565) : RoundTrip(r, g, b);
        EXPECT_EQ(EntryAt(result.entries, 0), expected) << c.format;
        EXPECT_EQ(EntryAt(result.entries, 255), expected) << c.format;
    }
}

TEST(PalCreate, FewColoursAreAllChosenThenRepeated) {
    // Three colours in three different top branches of the tree, two pixels each at least.
    Image image(4, 3, 6);
    const int colours[3][3] = {{255, 255, 255}, {0, 0, 255}, {100, 85, 70}};
    for (int i = 0; i < 12; ++i) image.Put(i, colours[i % 3][0], colours[i % 3][1], colours[i % 3][2]);
    Result result(createPalGood(&image.info, image.bytes.data()));
    ASSERT_NE(result.palette, nullptr);
    std::set<Rgb> expected, seen;
    // Order among the first three entries is left open by comparing sets; the loop below then only
    // requires that the sequence repeats with period 3, so entry 255 equals entry 0.
    for (const auto& c : colours) expected.insert(RoundTrip(c[0], c[1], c[2]));
    for (int i = 0; i < 3; ++i) seen.insert(EntryAt(result.entries, i));
    EXPECT_EQ(seen, expected);  // the first pass takes each distinct colour once
    for (int i = 3; i < 256; ++i) EXPECT_EQ(EntryAt(result.entries, i), EntryAt(result.entries, i % 3)) << i;
}

// Two heavy colours alone in their branches outweigh a group of 4096 close colours (each twice,
// so they survive pruning as leaves and force the reduction); the errors of the two are
// count x distance to the image mean, far above anything inside the group.
TEST(PalCreate, ReductionPutsLargestErrorsFirstAndKeepsOnlyTreeColours) {
    struct Case {
        int whiteCount, blueCount;
        bool whiteFirst;
    };
    // White is written before blue in both cases, yet the expected order flips with the counts:
    // 4096 against 3072 puts white first, 1024 against 6144 puts blue first. That ties the order
    // to the weight of the error rather than to insertion order.
    for (const Case& c : {Case{4096, 3072, true}, Case{1024, 6144, false}}) {
        // 8192 is the group: 16 x 16 x 16 colours, two pixels each. Both cases add up to 15360,
        // which divides by the width of 64 into 240 full rows; a total that is not a multiple of
        // 64 would leave pixels without a row.
        const int total = c.whiteCount + c.blueCount + 8192;
        Image image(64, total / 64, 70);
        int n = 0;
        for (int i = 0; i < c.whiteCount; ++i) image.Put(n++, 255, 255, 255);
        for (int i = 0; i < c.blueCount; ++i) image.Put(n++, 0, 0, 255);
        for (int r = 96; r < 112; ++r)
            for (int g = 80; g < 96; ++g)
                for (int b = 64; b < 80; ++b) {
                    image.Put(n++, r, g, b);
                    image.Put(n++, r, g, b);
                }
        // Guards the setup: fewer pixels would leave red fill in the visible area, and the range
        // check below would then blame the reduction.
        ASSERT_EQ(n, total);
        Result result(createPalGood(&image.info, image.bytes.data()));
        ASSERT_NE(result.palette, nullptr);
        const Rgb white = RoundTrip(255, 255, 255), blue = RoundTrip(0, 0, 255);
        EXPECT_EQ(EntryAt(result.entries, 0), c.whiteFirst ? white : blue);
        EXPECT_EQ(EntryAt(result.entries, 1), c.whiteFirst ? blue : white);
        // The rest are means of the group: inside its colour range, never the padding red.
        std::set<Rgb> rest;
        // Group channels span 96 to 111, 80 to 95 and 64 to 79; the limits leave about six steps
        // on either side for conversion loss. White, blue and the red padding all fall outside
        // them.
        for (int i = 2; i < 256; ++i) {
            const Rgb e = EntryAt(result.entries, i);
            rest.insert(e);
            EXPECT_TRUE(e[0] >= 90 && e[0] <= 118 && e[1] >= 74 && e[1] <= 101 && e[2] >= 58 && e[2] <= 86)
                << "entry " << i << " = " << int(e[0]) << "," << int(e[1]) << "," << int(e[2]);
        }
        EXPECT_GT(rest.size(), 200u);  // reduced to many nodes, not repeats of a few
    }
}

TEST(PalCreate, EmptyAreaGivesAPaletteOfTheRootColour) {
    kvBitmap_Info info{};
    info.Format = kvPixelFormat_RGB24;
    // With width and height 0 there is no pixel to read, so a null pixel pointer is accepted. Only
    // equality of the first and last entries is required, not a particular colour.
    Result result(createPalGood(&info, nullptr));
    ASSERT_NE(result.palette, nullptr);
    EXPECT_EQ(EntryAt(result.entries, 0), EntryAt(result.entries, 255));
}

TEST(PalCreate, RefusedInputsLogAndGiveNull) {
    std::vector<std::uint8_t> bytes(64, 0);
    struct Case {
        kvPixelFormat format;
        int width, height, stride;
        const char* message;
    };
    // The third case multiplies to 2^32 pixels, more than 32 bits can hold. The buffer has just 64
    // bytes, so refusal must come before any pixel is read.
    for (const Case& c : {Case{kvPixelFormat_Pal8, 2, 2, 2, "createPalGood : pixel format cannot be read"},
                          Case{kvPixelFormat_Wavelet, 2, 2, 2, "createPalGood : pixel format cannot be read"},
                          Case{kvPixelFormat_RGB24, 0x10000, 0x10000, 0x10000, "kvBitmap : bitmap size too large"},
                          Case{kvPixelFormat_RGB24, 4, 2, 2, "createPalGood : row wider than stride"}}) {
        // Created anew for each case, so a message logged by an earlier one cannot satisfy the
        // check.
        testsupport::EngineErrors errors;
        kvBitmap_Info info{};
        info.Width = c.width;
        info.Height = c.height;
        info.Stride = c.stride;
        info.Format = c.format;
        EXPECT_EQ(createPalGood(&info, bytes.data()), nullptr) << c.message;
        EXPECT_TRUE(errors.Has(c.message)) << c.message;
    }
    EXPECT_EQ(createPalGood(nullptr, bytes.data()), nullptr);
    EXPECT_EQ(createPalette(nullptr, bytes.data()), nullptr);
}

TEST(PalCreate, CreatePaletteByFormat) {
    std::vector<std::uint8_t> bytes(16, 7);
    kvBitmap_Info info{};
    info.Width = info.Height = info.Stride = 4;

    info.Format = kvPixelFormat_Gray8;
    // The pixels are all 7, yet the result must be the full ramp where entry i is i: for this
    // format the palette does not depend on the pixels.
    Result gray(createPalette(&info, bytes.data()));
    ASSERT_NE(gray.palette, nullptr);
    EXPECT_EQ(gray.palette->Format, kvPixelFormat_Gray8);
    EXPECT_EQ(gray.palette->EntryCount, 256);
    std::array<std::uint8_t, 256> ramp{};
    ASSERT_TRUE(kvBitmap_Palette_GetData(gray.palette, ramp.data(), kvPixelFormat_Gray8, 256));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(ramp[i], i);

    // The palettized format answers its own palette, no new object.
    kvBitmap_Palette* own = kvBitmap_Palette_Create(kvPixelFormat_RGB24, 16);
    ASSERT_NE(own, nullptr);
    info.Format = kvPixelFormat_Pal8;
    info.Palette = own;
    EXPECT_EQ(createPalette(&info, bytes.data()), own);
    // The returned pointer carries no extra reference, so it is not wrapped in a Result; the
    // single destroy below is the matching release for the create above.
    EXPECT_EQ(own->RefCount, 1);
    kvBitmap_Palette_Destroy(&own);

    info.Palette = nullptr;
    info.Format = kvPixelFormat_RGB24;
    std::vector<std::uint8_t> rgb(48, 0);
    Result good(createPalette(&info, rgb.data()));
    ASSERT_NE(good.palette, nullptr);
    EXPECT_EQ(good.palette->Format, kvPixelFormat_RGB24);
    EXPECT_EQ(EntryAt(good.entries, 0), RoundTrip(0, 0, 0));
}

TEST(PalCreate, BuildsWithAndWithoutStartedPool) {
    Image image(8, 8, 8);
    for (int i = 0; i < 64; ++i) image.Put(i, i * 4, 255 - i * 4, 128);
    Entries first{};
    for (int started = 0; started < 2; ++started) {
        if (started) PaletteCreate_Start();
        for (int round = 0; round < 2; ++round) {
            Result result(createPalGood(&image.info, image.bytes.data()));
            ASSERT_NE(result.palette, nullptr);
            // The very first build, made before any start call, is the reference. The three later
            // ones must match it entry for entry, which would fail if nodes left over from an
            // earlier build leaked into the next.
            if (started == 0 && round == 0) first = result.entries;
            EXPECT_EQ(result.entries, first);  // each build starts from an empty pool
        }
        if (started) PaletteCreate_Stop();
    }
    PaletteCreate_Stop();  // unbalanced: ignored
}

// Mean squared distance of every pixel to its truly nearest entry among the first Count.
double MeanError(const Image& image, const Entries& e, int count) {
    double sum = 0;
    int pixels = 0;
    for (int y = 0; y < image.info.Height; ++y)
        for (int x = 0; x < image.info.Width; ++x) {
            const std::uint8_t* p = &image.bytes[(static_cast<std::size_t>(y) * image.info.Stride + x) * 3];
            // Above any possible distance, the largest being 3 x 255 x 255 = 195075, so the first
            // entry always replaces it. Count must be at least 1, or this start value would enter
            // the sum.
            int best = 1 << 30;
            for (int i = 0; i < count; ++i) {
                const int dr = p[0] - e[i * 3], dg = p[1] - e[i * 3 + 1], db = p[2] - e[i * 3 + 2];
                best = std::min(best, dr * dr + dg * dg + db * db);
            }
            sum += best;
            ++pixels;
        }
    return sum / pixels;
}

// Two clusters of colours with entries placed off their centres.
Image Clusters() {
    // Odd pixels scatter around (60,50,70) and even ones around (200,190,180). Jitter runs from -4
    // to 4 and moves two channels in opposite directions.
    Image image(32, 32, 32);
    for (int i = 0; i < 32 * 32; ++i) {
        const int jitter = (i * 7) % 9 - 4;
        if (i % 2)
            image.Put(i, 60 + jitter, 50 - jitter, 70);
        else
            image.Put(i, 200, 190 + jitter, 180 - jitter);
    }
    return image;
}

// Entry 0 is nearest to the dark cluster and entry 1 to the light one, at squared distances of
// about 5000 and 7700 from the centres. Blue and red are farther from both, so entries 2 and 3 win
// no pixels at the start.
Entries OffCentre() {
    Entries e{};
    const std::uint8_t start[4][3] = {{20, 20, 20}, {240, 240, 240}, {0, 0, 255}, {255, 0, 0}};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) e[i * 3 + c] = start[i][c];
    return e;
}

TEST(PalOptimize, LowersTheMeanErrorAndFillsUnusedEntries) {
    const Image image = Clusters();
    Entries e = OffCentre();
    const double before = MeanError(image, e, 4);
    // The last two arguments are the number of entries in use and the sample limit; 0 as the limit
    // still lets the entries move. The array must have room for all 256 entries, because those
    // beyond the first 4 are written too.
    palOptimize(&image.info, image.bytes.data(), e.data(), 4, 0);
    const double after = MeanError(image, e, 4);
    EXPECT_LT(after, before / 4);
    EXPECT_NEAR(e[0], 60, 6);  // moved onto the dark cluster
    EXPECT_NEAR(e[3], 200, 6);  // and the light one
    for (int i = 4; i < 256; ++i) EXPECT_EQ(EntryAt(e, i), (Rgb{255, 0, 0})) << i;  // copies of entry 3
}

TEST(PalOptimize, KeepsAPaletteThatIsAlreadyExact) {
    Image image(4, 4, 4);
    for (int i = 0; i < 16; ++i) image.Put(i, i % 2 ? 10 : 250, 100, i % 2 ? 30 : 200);
    Entries e{};
    e[0] = 10, e[1] = 100, e[2] = 30;
    e[3] = 250, e[4] = 100, e[5] = 200;
    const Entries exact = e;
    // Each pixel already equals one of the two entries, so moving an entry to the mean of its
    // pixels must change nothing. Only the first 2 entries are compared, as the unused ones get
    // filled.
    palOptimize(&image.info, image.bytes.data(), e.data(), 2, 0);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(EntryAt(e, i), EntryAt(exact, i));
    EXPECT_EQ(MeanError(image, e, 2), 0.0);
}

TEST(PalOptimize, SampleLimitEndsAfterTheFirstPass) {
    const Image image = Clusters();
    Entries e = OffCentre();
    const Entries start = e;
    // The first pass samples one pixel of 1024 (step 1009 from pixel 0, then 1009): two samples.
    palOptimize(&image.info, image.bytes.data(), e.data(), 4, 2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(EntryAt(e, i), EntryAt(start, i)) << i;
    // Starts from the same four entries, since the call above left them alone. One more allowed
    // sample lets the work go on past the first pass, and entry 0 moves. Pixel 1009 is odd and so
    // belongs to the dark cluster that entry 0 serves.
    palOptimize(&image.info, image.bytes.data(), e.data(), 4, 3);
    EXPECT_NE(EntryAt(e, 0), EntryAt(start, 0));
}

TEST(PalOptimize, AreaWithoutPixelsOrBadCountLeavesEntries) {
    Image image = Clusters();
    Entries e = OffCentre();
    const Entries start = e;
    kvBitmap_Info empty = image.info;
    // Only the height changes, so the stride and pixel pointer remain valid and the missing pixels
    // are the sole reason to leave the entries as they are.
    empty.Height = 0;
    palOptimize(&empty, image.bytes.data(), e.data(), 4, 0);
    EXPECT_EQ(e, start);

    testsupport::EngineErrors errors;
    // The counts sit just below the usable range, well below it, and one above the 256 entries.
    // Each must log once, hence the total of 3.
    for (int count : {0, -3, 257}) palOptimize(&image.info, image.bytes.data(), e.data(), count, 0);
    EXPECT_EQ(e, start);
    EXPECT_EQ(errors.Count(), 3);
    EXPECT_TRUE(errors.Has("palOptimize : entry count out of range"));
}

// The bitmap entry point, through a real bitmap and its read lock.
class PalCreateFromBitmap : public ::testing::Test {
protected:
    // The count is compared with its value before the test rather than with zero, so bitmaps alive
    // for other reasons do not matter. Each test has to destroy its bitmaps before its body ends.
    void SetUp() override { live_ = kvBitmap_LiveCount(); }
    void TearDown() override { EXPECT_EQ(kvBitmap_LiveCount(), live_); }
    std::int32_t live_ = 0;
};

// Pixels are written in the bitmap's own format; the palette code reads them back as RGB.
kvBitmap* MakeBitmap(kvPixelFormat format, const std::vector<Rgb>& pixels, int width) {
    const int height = static_cast<int>(pixels.size()) / width;
    kvBitmap* bitmap = kvBitmap_Create(width, height, 1, format);
    if (!bitmap) return nullptr;
    kvBitmap* lock = nullptr;
    if (!kvBitmap_LockForWrite(bitmap, &lock, 0, 0)) {
        kvBitmap_Destroy(&bitmap);
        return nullptr;
    }
    // Layout and bits are taken from the lock handle, and rows are stepped by its stride, which
    // need not equal the width.
    kvBitmap_Info info{};
    kvBitmap_GetInfo(lock, &info, nullptr);
    auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    const int bpp = kvPixelFormat_BytesPerPixel(format);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        std::uint8_t* p = bits + ((i / width) * info.Stride + i % width) * bpp;
        kvPixelFormat_PutColor(format, p, pixels[i][0], pixels[i][1], pixels[i][2], 255);
    }
    // Must come before the bitmap is handed out: the tests expect a lock count of 0 after building
    // a palette from it.
    kvBitmap_UnLock(lock);
    return bitmap;
}

TEST_F(PalCreateFromBitmap, BuildsFromMipZeroReadAsRgb) {
    std::vector<Rgb> pixels(16 * 8);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 2 ? Rgb{250, 20, 20} : Rgb{20, 20, 250};
    for (kvPixelFormat format : {kvPixelFormat_RGB24, kvPixelFormat_XRGB32}) {
        kvBitmap* bitmap = MakeBitmap(format, pixels, 16);
        ASSERT_NE(bitmap, nullptr);
        for (bool optimize : {false, true}) {
            Result result(createPaletteFromBitmap(bitmap, optimize));
            ASSERT_NE(result.palette, nullptr);
            EXPECT_EQ(result.palette->Format, kvPixelFormat_RGB24);
            std::set<Rgb> seen;
            for (int i = 0; i < 256; ++i) seen.insert(EntryAt(result.entries, i));
            // Unrefined entries carry the conversion loss, so the other branch expects exactly the
            // two round-trip colours. After refinement only the presence of the exact colours is
            // required, since entries that win no pixel can keep their earlier value.
            if (optimize) {
                // The entries that win the pixels are refined onto the exact colours.
                EXPECT_TRUE(seen.count(Rgb{250, 20, 20})) << format;
                EXPECT_TRUE(seen.count(Rgb{20, 20, 250})) << format;
            } else {
                EXPECT_EQ(seen, (std::set<Rgb>{RoundTrip(250, 20, 20), RoundTrip(20, 20, 250)})) << format;
            }
            EXPECT_EQ(bitmap->LockCount, 0);  // the lock was released
        }
        kvBitmap_Destroy(&bitmap);
    }
}

TEST_F(PalCreateFromBitmap, GrayBitmapIsQuantisedAsRgbAndNullBitmapGivesNull) {
    std::vector<Rgb> pixels(4 * 4, Rgb{90, 90, 90});
    kvBitmap* bitmap = MakeBitmap(kvPixelFormat_Gray8, pixels, 4);
    ASSERT_NE(bitmap, nullptr);
    // Read as 24bit RGB, so it is quantised, not a ramp.
    Result result(createPaletteFromBitmap(bitmap, false));
    ASSERT_NE(result.palette, nullptr);
    EXPECT_EQ(result.palette->Format, kvPixelFormat_RGB24);
    // The result still holds its palette here and destroys it at scope end, so the palette has to
    // be independent of the bitmap it was built from.
    kvBitmap_Destroy(&bitmap);
    EXPECT_EQ(createPaletteFromBitmap(nullptr, true), nullptr);
}

}  // namespace
