#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/palette.h"
#include "procedurals/proceng.h"

namespace {

using HeightFn = std::function<std::uint8_t(int x, int y)>;

kvBitmap* MakeHeights(int w, int h, const HeightFn& height) {
    kvBitmap* bitmap = kvBitmap_Create(w, h, 1, kvPixelFormat_Gray8);
    kvBitmap* lock = nullptr;
    EXPECT_TRUE(kvBitmap_LockForWrite(bitmap, &lock, 0, 0));
    auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bits[y * lock->Info.Stride + x] = height(x, y);
    EXPECT_TRUE(kvBitmap_UnLock(lock));
    return bitmap;
}

std::vector<std::uint32_t> ReadPixels(kvBitmap* bitmap, kvPixelFormat format) {
    kvBitmap* lock = nullptr;
    std::vector<std::uint32_t> out;
    if (!kvBitmap_LockForRead(bitmap, &lock, 0, 0, format, 0, 0)) return out;
    std::uint8_t* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    for (int y = 0; y < lock->Info.Height; ++y) {
        std::uint8_t* cursor = bits + static_cast<std::size_t>(y) * lock->Info.Stride * kvPixelFormat_BytesPerPixel(format);
        for (int x = 0; x < lock->Info.Width; ++x) out.push_back(kvPixelFormat_GetPixel(format, cursor));
    }
    kvBitmap_UnLockArray(&lock, 1);
    return out;
}

std::int32_t EntryGray(kvBitmap* bitmap, int index) {
    std::uint32_t pixel = 0;
    EXPECT_TRUE(kvBitmap_Palette_GetEntry(kvBitmap_GetPalette(bitmap), index, &pixel));
    std::int32_t r, g, b, a;
    kvPixelFormat_DecomposePixel(kvBitmap_GetPalette(bitmap)->Format, pixel, r, g, b, a);
    EXPECT_EQ(r, g);
    EXPECT_EQ(g, b);
    EXPECT_EQ(a, 255);
    return r;
}

const ProcKindTable* Kind() { return BumpMap_GetProcKindTable(); }

TEST(BumpMap, NeedsAGivenBitmap) {
    const std::int32_t live = kvBitmap_LiveCount();
    kvBitmap* none = nullptr;
    EXPECT_EQ(Kind()->Create(&none, ""), nullptr);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(kvBitmap_LiveCount(), live);
}

TEST(BumpMap, FlatImageIsAllZeroAndTakesEntryZeroEveryFrame) {
    const std::int32_t live = kvBitmap_LiveCount();
    kvBitmap* bitmap = MakeHeights(16, 12, [](int, int) { return std::uint8_t{128}; });
    void* instance = Kind()->Create(&bitmap, "whatever text");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(bitmap->Info.Format, kvPixelFormat_Pal8);
    EXPECT_EQ(bitmap->Info.HasColorKey, 1);
    EXPECT_EQ(bitmap->Info.ColorKey, 255u);
    EXPECT_EQ(bitmap->PreferredFormat, kvPixelFormat_Pal8);
    for (std::uint32_t index : ReadPixels(bitmap, kvPixelFormat_Pal8)) ASSERT_EQ(index, 0u);

    std::int32_t previous = -1;
    for (int frame = 0; frame < 4; ++frame) {
        ASSERT_EQ(Kind()->Animate(instance, 0.1f), 1);
        std::uint32_t entry0 = 0;
        ASSERT_TRUE(kvBitmap_Palette_GetEntry(kvBitmap_GetPalette(bitmap), 0, &entry0));
        const std::uint32_t expected =
            kvPixelFormat_ConvertPixel(kvBitmap_GetPalette(bitmap)->Format, entry0, kvPixelFormat_ARGB32);
        for (std::uint32_t pixel : ReadPixels(bitmap, kvPixelFormat_ARGB32)) ASSERT_EQ(pixel, expected) << frame;
        previous = EntryGray(bitmap, 0);
        EXPECT_GT(previous, 150);  // the light stays high above: a flat surface is lit
    }
    Kind()->Destroy(instance);
    EXPECT_EQ(bitmap->RefCount, 1);  // the instance held no reference
    kvBitmap_Destroy(&bitmap);
    EXPECT_EQ(kvBitmap_LiveCount(), live);
}

// Heights of slopes with their normal index (elevation << 4 | azimuth), worked out by
// hand from the two slopes e and f of each 2 x 2 cell.
struct SlopeCase {
    const char* name;
    HeightFn height;
    std::uint32_t index;
};

TEST(BumpMap, SlopesGiveHandComputedNormalIndices) {
    const SlopeCase cases[] = {
        // e = -10, f = -5: theta 1.4816 -> 15; phi = 2pi - acos(-0.8944) = 3.6052 -> 9
        {"rising in x, less in y", [](int x, int y) { return std::uint8_t(10 * x + 5 * y); }, 0xF9},
        // e = -5, f = -10: phi = pi - asin(-0.8944) = 4.2487 -> 10
        {"rising in y, less in x", [](int x, int y) { return std::uint8_t(5 * x + 10 * y); }, 0xFA},
        // e = 10, f = 5 (the +1 rounds up): phi = acos(0.8944) = 0.4636 -> 1
        {"falling in x, less in y", [](int x, int y) { return std::uint8_t(150 - 10 * x - 5 * y); }, 0xF1},
    };
    for (const SlopeCase& c : cases) {
        SCOPED_TRACE(c.name);
        kvBitmap* bitmap = MakeHeights(8, 6, c.height);
        void* instance = Kind()->Create(&bitmap, "");
        ASSERT_NE(instance, nullptr);
        // A plane has one normal everywhere; the last column and row repeat their neighbours.
        const std::vector<std::uint32_t> pixels = ReadPixels(bitmap, kvPixelFormat_Pal8);
        ASSERT_EQ(pixels.size(), 48u);
        for (std::uint32_t index : pixels) ASSERT_EQ(index, c.index);
        Kind()->Destroy(instance);
        kvBitmap_Destroy(&bitmap);
    }
}

TEST(BumpMap, EdgesRepeatTheirNeighbours) {
    // One bump in the middle of a flat 5 x 4 image.
    kvBitmap* bitmap = MakeHeights(5, 4, [](int x, int y) { return std::uint8_t(x == 2 && y == 1 ? 60 : 0); });
    void* instance = Kind()->Create(&bitmap, "");
    ASSERT_NE(instance, nullptr);
    const std::vector<std::uint32_t> p = ReadPixels(bitmap, kvPixelFormat_Pal8);
    ASSERT_EQ(p.size(), 20u);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(p[y * 5 + 4], p[y * 5 + 3]) << y;
    for (int x = 0; x < 5; ++x) EXPECT_EQ(p[3 * 5 + x], p[2 * 5 + x]) << x;
    EXPECT_EQ(p[0], 0u);              // far from the bump: flat
    EXPECT_NE(p[1 * 5 + 2], 0u);      // the cells touching it are tilted
    EXPECT_NE(p[1 * 5 + 1], p[1 * 5 + 2]);
    Kind()->Destroy(instance);
    kvBitmap_Destroy(&bitmap);
}

TEST(BumpMap, LightCirclesWithTheFrameCounter) {
    kvBitmap* bitmap = MakeHeights(4, 4, [](int, int) { return std::uint8_t{0}; });
    void* instance = Kind()->Create(&bitmap, "");
    ASSERT_NE(instance, nullptr);

    // Frame 0: light at (100, 0, 100). Entry 0 points almost straight up; 0x80 leans
    // towards +x, 0x84 towards +y, 0x88 towards -x (away from the light: clamped to 0).
    ASSERT_EQ(Kind()->Animate(instance, 5.0f), 1);
    EXPECT_NEAR(EntryGray(bitmap, 0x00), 185, 1);
    EXPECT_NEAR(EntryGray(bitmap, 0x80), 247, 1);
    EXPECT_NEAR(EntryGray(bitmap, 0x84), 93, 1);
    EXPECT_EQ(EntryGray(bitmap, 0x88), 0);
    EXPECT_EQ(EntryGray(bitmap, 0xF8), 0);

    // Thirty frames later (counter 31, elapsed time ignored) the light stands over +y.
    for (int i = 0; i < 30; ++i) ASSERT_EQ(Kind()->Animate(instance, 0.0f), 1);
    ASSERT_EQ(Kind()->Animate(instance, 0.0f), 1);
    EXPECT_NEAR(EntryGray(bitmap, 0x00), 178, 1);
    EXPECT_NEAR(EntryGray(bitmap, 0x80), 146, 1);
    EXPECT_NEAR(EntryGray(bitmap, 0x84), 246, 1);
    EXPECT_NEAR(EntryGray(bitmap, 0x88), 90, 1);

    Kind()->Destroy(instance);
    kvBitmap_Destroy(&bitmap);
}

}  // namespace
