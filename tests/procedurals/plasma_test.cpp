/*
 * Drives the plasma kind through its table of Create, Animate and Destroy, then judges the result
 * from the bitmap's pixels, palette entries and reference count. Tests that create an instance
 * call Restart first, because the random state is shared by the whole process and would otherwise
 * depend on which tests ran before. Ownership follows the bitmap argument: given a null pointer,
 * the instance holds the sole reference to the bitmap it makes; given a bitmap, the test keeps its
 * own reference and must release it after Destroy. Comparing the live bitmap count before and
 * after catches leaks on both paths. One further test reads the lookup tables directly, without an
 * instance.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/palette.h"
#include "platform/crt/crt.h"
#include "procedurals/plasma.h"
#include "procedurals/proceng.h"
#include "tests/support/engineerrors.h"

namespace {

const ProcKindTable* Kind() { return Plasma_GetProcKindTable(); }

// Resets both generators, the engine's own and the C runtime's. The fixed-seed test depends on the
// runtime sequence starting over just before Create, so no other draw may come in between.
void Restart() {
    Procedural_SetRandomState(41641);
    crt::srand(1);
}

// Returns the pixels row by row without padding, so (x, y) is at y * width + x. A failed lock
// gives an empty vector, which is why callers that index the result check its size first.
std::vector<std::uint8_t> Pixels(kvBitmap* bitmap) {
    kvBitmap* lock = nullptr;
    std::vector<std::uint8_t> out;
    if (!kvBitmap_LockForRead(bitmap, &lock, 0, 0, kvPixelFormat_Pal8, bitmap->Info.HasColorKey, bitmap->Info.ColorKey))
        return out;
    const auto* bits = static_cast<const std::uint8_t*>(kvBitmap_GetBits(lock));
    // Rows are Stride bytes apart, which may be more than Width, so the copy goes row by row.
    for (int y = 0; y < lock->Info.Height; ++y)
        for (int x = 0; x < lock->Info.Width; ++x) out.push_back(bits[y * lock->Info.Stride + x]);
    kvBitmap_UnLockArray(&lock, 1);
    return out;
}

// Returns the packed entries in the palette's own format: good for comparing two moments, while
// Channels is needed to judge a single colour.
std::vector<std::uint32_t> Entries(kvBitmap* bitmap) {
    std::vector<std::uint32_t> out(256);
    for (int i = 0; i < 256; ++i) EXPECT_TRUE(kvBitmap_Palette_GetEntry(kvBitmap_GetPalette(bitmap), i, &out[i]));
    return out;
}

// Answers through references because ASSERT_TRUE can be used only in a function returning void.
void Channels(kvBitmap* bitmap, int index, std::int32_t& r, std::int32_t& g, std::int32_t& b, std::int32_t& a) {
    std::uint32_t pixel = 0;
    ASSERT_TRUE(kvBitmap_Palette_GetEntry(kvBitmap_GetPalette(bitmap), index, &pixel));
    kvPixelFormat_DecomposePixel(kvBitmap_GetPalette(bitmap)->Format, pixel, r, g, b, a);
}

// A 128 x 128 palettized image with a gray palette and the given pixels.
kvBitmap* MakeImage(std::uint8_t (*pixel)(int x, int y)) {
    // The caller owns the returned bitmap and must destroy it. The pixel function is a plain
    // function pointer, so a lambda passed here cannot capture anything.
    kvBitmap* bitmap = kvBitmap_Create(128, 128, 1, kvPixelFormat_Pal8);
    kvBitmap_Palette* palette = kvBitmap_Palette_Create(kvPixelFormat_ARGB32, 256);
    for (int i = 0; i < 256; ++i) kvBitmap_Palette_SetEntryColor(palette, i, i, i, i, 255);
    EXPECT_TRUE(kvBitmap_SetPalette(bitmap, palette));
    // Gives up the local hold on the palette; from here on it is reached through the bitmap.
    kvBitmap_Palette_Destroy(&palette);
    kvBitmap* lock = nullptr;
    EXPECT_TRUE(kvBitmap_LockForWrite(bitmap, &lock, 0, 0));
    auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) bits[y * lock->Info.Stride + x] = pixel(x, y);
    EXPECT_TRUE(kvBitmap_UnLock(lock));
    return bitmap;
}

// Passing an earlier result as the hash chains several buffers into one value, as if their bytes
// had been joined in that order.
std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes, std::uint64_t hash = 14695981039346656037ull) {
    for (std::uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
    return hash;
}

TEST(Plasma, TablesFollowTheirFormulasAtHandComputedPoints) {
    const std::uint8_t* t1 = Plasma_Table1();
    const std::uint8_t* t2 = Plasma_Table2();
    const std::int8_t* t4 = Plasma_Table4();
    struct Point {
        int row, col, t1, t2;
    };
    // r = sqrt(150^2 + 16) = 150.053 at (0, 0) and (64, 64); r = 4 where u and v vanish;
    // r = sqrt(11266) = 106.141 at row 32 (T1 = 511 modulo 256).
    const Point points[] = {{0, 0, 218, 119}, {64, 0, 0, 90}, {64, 64, 218, 119}, {32, 0, 255, 3}, {0, 100, 100, 42}};
    for (const Point& p : points) {
        // Both tables are laid out with 256 columns to a row, so row 64, column 0 is element
        // 16384.
        EXPECT_EQ(t1[p.row * 256 + p.col], p.t1) << p.row << "," << p.col;
        EXPECT_EQ(t2[p.row * 256 + p.col], p.t2) << p.row << "," << p.col;
    }
    // Truncation towards zero: sin(pi/4) * 16 = 11.31 on both sides.
    EXPECT_EQ(t4[0], 0);
    EXPECT_EQ(t4[32], 11);
    EXPECT_EQ(t4[64], 16);
    // A full turn is 256 entries, so 160 is 225 degrees: -11.31 becomes -11, where rounding down
    // would give -12.
    EXPECT_EQ(t4[160], -11);
    EXPECT_EQ(t4[192], -16);
}

TEST(Plasma, RefusesBitmapsOtherThan128Square) {
    Restart();
    const std::int32_t live = kvBitmap_LiveCount();
    // The second size has the right width and is refused for its height, with the same message
    // about width.
    for (auto [w, h] : {std::pair{256, 256}, std::pair{128, 64}}) {
        kvBitmap* bitmap = kvBitmap_Create(w, h, 1, kvPixelFormat_Pal8);
        testsupport::EngineErrors errors;
        EXPECT_EQ(Kind()->Create(&bitmap, ""), nullptr) << w << "x" << h;
        EXPECT_TRUE(errors.Has("Plasm_Create : target Bitmap width not in supported ranged"));
        // rfind with position 0 tests for a prefix: the latest record must begin with the plasma
        // source path.
        EXPECT_TRUE(errors.Since().back().rfind("kvlib/procedurals/plasma", 0) == 0) << errors.Since().back();
        // A refused Create must leave the caller's reference as the only one, or the Destroy below
        // would not free the bitmap.
        EXPECT_EQ(bitmap->RefCount, 1);
        kvBitmap_Destroy(&bitmap);
    }
    EXPECT_EQ(kvBitmap_LiveCount(), live);
}

TEST(Plasma, EmptyTextMakesItsBitmapCyclesThePaletteAndDraws) {
    Restart();
    const std::int32_t live = kvBitmap_LiveCount();
    kvBitmap* bitmap = nullptr;
    void* instance = Kind()->Create(&bitmap, "");
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(kvBitmap_Width(bitmap), 128);
    EXPECT_EQ(kvBitmap_Height(bitmap), 128);
    EXPECT_EQ(bitmap->Info.Format, kvPixelFormat_Pal8);
    ASSERT_NE(kvBitmap_GetPalette(bitmap), nullptr);
    EXPECT_EQ(bitmap->PreferredFormat, 0);

    std::vector<std::uint32_t> palette = Entries(bitmap);
    std::vector<std::uint8_t> image;
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(Kind()->Animate(instance, 0.05f), 1);
        const std::vector<std::uint32_t> next = Entries(bitmap);
        // The first round compares with the palette left by Create, so even the first frame has to
        // change it.
        EXPECT_NE(next, palette) << "frame " << frame;
        palette = next;
        std::int32_t r, g, b, a;
        Channels(bitmap, 17, r, g, b, a);
        EXPECT_EQ(a, 255);
        EXPECT_LE(std::max({r, g, b}), 254);  // (cos + 1) * 127 never reaches 255

        const std::vector<std::uint8_t> pixels = Pixels(bitmap);
        ASSERT_EQ(pixels.size(), 128u * 128u);
        EXPECT_GT(std::set<std::uint8_t>(pixels.begin(), pixels.end()).size(), 100u);
        // The stored image is still empty in the first round; from the second on this compares two
        // drawn frames.
        EXPECT_NE(pixels, image) << "frame " << frame;
        image = pixels;
    }
    EXPECT_EQ(bitmap->Gamma, 1.0f);
    // Frees the bitmap too, so everything read from it has to come before this line.
    Kind()->Destroy(instance);
    EXPECT_EQ(kvBitmap_LiveCount(), live);  // the instance held the bitmap's only reference
}

TEST(Plasma, ShortTextCountsAsNoText) {
    // Nine characters or fewer are not read: the palette still cycles.
    Restart();
    kvBitmap* bitmap = nullptr;
    // Seven characters. In a longer text a third word of T selects ARGB4444, so a preferred format
    // of 0 shows that the words were not read.
    void* instance = Kind()->Create(&bitmap, "0 0 T 1");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(bitmap->PreferredFormat, 0);
    const std::vector<std::uint32_t> before = Entries(bitmap);
    ASSERT_EQ(Kind()->Animate(instance, 0.05f), 1);
    EXPECT_NE(Entries(bitmap), before);
    Kind()->Destroy(instance);
}

TEST(Plasma, PaletteListModeKeepsItsPaletteAndReadsThePreferredFormatWord) {
    struct Case {
        const char* params;
        kvPixelFormat preferred;
    };
    // The first two texts differ in separators and in T against true, yet must give the same
    // result; the third has 0 in that place and leaves the format at 0.
    const Case cases[] = {
        {"1.0 0.5 T 0 list, 2, 0,0,0,255, 255,255,255,255", kvPixelFormat_ARGB4444},
        {"1.0,0.5,true,0,list,2,0,0,0,255,255,255,255,255", kvPixelFormat_ARGB4444},
        {"2 1 0 0 list 2 0 0 0 255 255 255 255 255", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        Restart();
        const std::int32_t live = kvBitmap_LiveCount();
        kvBitmap* bitmap = kvBitmap_Create(128, 128, 1, kvPixelFormat_Pal8);
        void* instance = Kind()->Create(&bitmap, c.params);
        ASSERT_NE(instance, nullptr);
        // One reference belongs to the test and one to the instance.
        EXPECT_EQ(bitmap->RefCount, 2);
        EXPECT_EQ(bitmap->PreferredFormat, c.preferred);
        // Black to white: entry i = trunc(255 i / 256).
        std::int32_t r, g, b, a;
        // 255 * 128 / 256 = 127.5, truncated to 127.
        Channels(bitmap, 128, r, g, b, a);
        EXPECT_EQ(r, 127);
        EXPECT_EQ(b, 127);
        const std::vector<std::uint32_t> palette = Entries(bitmap);
        std::vector<std::uint8_t> first;
        for (int frame = 0; frame < 3; ++frame) {
            ASSERT_EQ(Kind()->Animate(instance, 0.05f), 1);
            // The reference image is taken after the first Animate, so the later comparison is
            // between two drawn frames and not with the undrawn bitmap.
            if (frame == 0) first = Pixels(bitmap);
        }
        EXPECT_EQ(Entries(bitmap), palette);  // no palette animation with a text
        EXPECT_NE(Pixels(bitmap), first);     // the colour offset moves with palette speed
        Kind()->Destroy(instance);
        EXPECT_EQ(bitmap->RefCount, 1);
        kvBitmap_Destroy(&bitmap);
        EXPECT_EQ(kvBitmap_LiveCount(), live);
    }
}

TEST(Plasma, PaletteFailureReleasesTheBitmap) {
    Restart();
    kvBitmap* bitmap = kvBitmap_Create(128, 128, 1, kvPixelFormat_Pal8);
    testsupport::EngineErrors errors;
    // The list announces three colours of four numbers each, but one follows. Creation thus fails
    // in the palette step, after the size has been accepted.
    EXPECT_EQ(Kind()->Create(&bitmap, "1.0 1.0 0 0 list, 3, 0,0,0,0"), nullptr);
    EXPECT_TRUE(errors.Has("ProcEng_CreatePalette : params insufficient"));
    EXPECT_EQ(bitmap->RefCount, 1);
    kvBitmap_Destroy(&bitmap);
}

TEST(Plasma, ColourKeyIndexIsNeverProduced) {
    // Below 201 the key's neighbour takes its place; from 201 on values wrap below the key.
    for (std::uint32_t key : {0u, 77u, 200u, 201u, 250u}) {
        SCOPED_TRACE(key);
        Restart();
        kvBitmap* bitmap = nullptr;
        void* instance = Kind()->Create(&bitmap, "");
        ASSERT_NE(instance, nullptr);
        // The key is set after Create, so drawing has to take it from the bitmap when a frame is
        // made.
        ASSERT_TRUE(kvBitmap_SetColorKey(bitmap, 1, key, 0));
        std::set<std::uint8_t> seen;
        for (int frame = 0; frame < 8; ++frame) {
            ASSERT_EQ(Kind()->Animate(instance, 0.05f), 1);
            const std::vector<std::uint8_t> pixels = Pixels(bitmap);
            // Values are pooled over eight frames, which gives the replacement value checked below
            // more chances to turn up.
            seen.insert(pixels.begin(), pixels.end());
        }
        EXPECT_EQ(seen.count(static_cast<std::uint8_t>(key)), 0u);
        if (key < 201) {
            // Flipping the lowest bit gives the neighbour: 0 becomes 1, 77 becomes 76, 200 becomes
            // 201.
            EXPECT_EQ(seen.count(static_cast<std::uint8_t>(key ^ 1u)), 1u);
        } else {
            EXPECT_LT(*seen.rbegin(), key);
            // The range must be used right up to the key: for 250 the largest value seen is 249.
            EXPECT_EQ(*seen.rbegin(), key - 1);
        }
        Kind()->Destroy(instance);
    }
}

TEST(Plasma, DistortionRipplesACopyAlongEachRow) {
    Restart();
    const std::int32_t live = kvBitmap_LiveCount();
    // Each pixel names its row and column, so the source of every output pixel is known.
    kvBitmap* bitmap = MakeImage([](int x, int y) { return std::uint8_t(((y & 1) << 7) | x); });
    void* instance = Kind()->Create(&bitmap, "1.5 1.0 0 1");
    ASSERT_NE(instance, nullptr);
    bool moved = false;
    for (int frame = 0; frame < 4; ++frame) {
        ASSERT_EQ(Kind()->Animate(instance, 0.05f), 1);
        const std::vector<std::uint8_t> pixels = Pixels(bitmap);
        ASSERT_EQ(pixels.size(), 128u * 128u);
        for (int y = 0; y < 128; ++y) {
            for (int x = 0; x < 128; ++x) {
                const std::uint8_t v = pixels[y * 128 + x];
                ASSERT_EQ(v >> 7, y & 1) << "row " << y << " column " << x << " frame " << frame;
                // Taken from the starting image, never more than 16 columns away (wrapping).
                int d = (v & 127) - x;
                // Takes the shorter way round the row: column 2 showing source column 120 gives
                // 118, which becomes -10.
                if (d > 64) d -= 128;
                if (d < -64) d += 128;
                // The limit holds in later frames because each starts from the unchanged copy;
                // rippling the previous output again would let the shifts add up.
                ASSERT_LE(std::abs(d), 16) << "row " << y << " column " << x << " frame " << frame;
                if (d != 0) moved = true;
            }
        }
    }
    // Without this, a plain copy with no ripple would pass the checks above.
    EXPECT_TRUE(moved);
    Kind()->Destroy(instance);
    EXPECT_EQ(bitmap->RefCount, 1);
    kvBitmap_Destroy(&bitmap);
    EXPECT_EQ(kvBitmap_LiveCount(), live);  // the copy went with the instance
}

// Pins the exact output of five frames. A change in the number or order of random draws, in the
// frame time or in rounding can alter the hash.
TEST(Plasma, FirstFramesForAFixedSeed) {
    Restart();
    kvBitmap* bitmap = nullptr;
    void* instance = Kind()->Create(&bitmap, "");
    ASSERT_NE(instance, nullptr);
    std::uint64_t hash = 14695981039346656037ull;
    for (int frame = 0; frame < 5; ++frame) {
        ASSERT_EQ(Kind()->Animate(instance, 0.04f), 1);
        if (frame == 0) {
            // srand(1) gives 41, 18467, 6334 first: phases a = b = 5/6 pi, c = 4/6 pi.
            std::int32_t r, g, b, a;
            Channels(bitmap, 0, r, g, b, a);
            // The first frame shows the starting phases: (cos(5/6 pi) + 1) * 127 = 17.01 gives 17
            // for red and green, and (cos(4/6 pi) + 1) * 127 = 63.5 gives 63 for blue.
            EXPECT_EQ(r, 17);
            EXPECT_EQ(g, 17);
            EXPECT_EQ(b, 63);
        }
        hash = Fnv1a(Pixels(bitmap), hash);
        std::vector<std::uint8_t> palette;
        // Splits entries by shifting, lowest byte first, so the hash does not depend on the
        // machine's byte order: 0x11223344 adds 44, 33, 22, 11.
        for (std::uint32_t e : Entries(bitmap))
            for (int s = 0; s < 32; s += 8) palette.push_back(static_cast<std::uint8_t>(e >> s));
        hash = Fnv1a(palette, hash);
    }
    EXPECT_EQ(hash, 2025641379266517333ull);
    Kind()->Destroy(instance);
}

}  // namespace
