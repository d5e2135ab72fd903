/*
 * Drives the procedural kind behind SetFormat_GetProcKindTable, which converts the bitmap it is
 * handed to the pixel format whose number is given as text. The conversion has happened by the
 * time Create returns, so the tests inspect the bitmap straight away and expect Animate only to
 * report success. A created instance holds its own reference to the bitmap, and a test releases
 * that through Destroy before giving up its own. The fixture compares the number of live bitmaps
 * before and after, so a reference left behind on either side fails the test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/palette.h"
#include "procedurals/proceng.h"
#include "tests/support/engineerrors.h"

namespace {

const ProcKindTable* Kind() { return SetFormat_GetProcKindTable(); }

struct Rgb {
    std::int32_t r, g, b;
};

// A 3 x 1 palettized bitmap showing entries 0, 1, 2 of an opaque palette without alpha.
kvBitmap* MakePalBitmap(const Rgb (&colours)[3]) {
    kvBitmap* bitmap = kvBitmap_Create(3, 1, 1, kvPixelFormat_Pal8);
    kvBitmap_Palette* palette = kvBitmap_Palette_Create(kvPixelFormat_XRGB32, 256);
    // ASSERT macros need a void function, so a failure is only recorded here and the return below
    // keeps null pointers out of the rest; the callers assert on the result again.
    EXPECT_TRUE(bitmap && palette);
    if (!bitmap || !palette) return bitmap;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(kvBitmap_Palette_SetEntryColor(palette, i, colours[i].r, colours[i].g, colours[i].b, 255));
    EXPECT_TRUE(kvBitmap_SetPalette(bitmap, palette));
    // Gives up the local handle only: the bitmap still has its palette entries, which the
    // conversion reads later.
    kvBitmap_Palette_Destroy(&palette);
    kvBitmap* lock = nullptr;
    EXPECT_TRUE(kvBitmap_LockForWrite(bitmap, &lock, 0, 0));
    auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    // The bytes are palette indices, so pixel i shows colours[i]. With a single row the stride
    // plays no part.
    for (int i = 0; i < 3; ++i) bits[i] = static_cast<std::uint8_t>(i);
    kvBitmap_UnLock(lock);
    return bitmap;
}

// Reads the first row as raw values in the bitmap's current format, ready to compare with
// kvPixelFormat_ComposePixel. The loop never moves the cursor itself; kvPixelFormat_GetPixel steps
// it on. A failed lock gives an empty vector, which matches no expected row.
std::vector<std::uint32_t> Pixels(kvBitmap* bitmap) {
    kvBitmap* lock = nullptr;
    EXPECT_TRUE(kvBitmap_LockForReadNative(bitmap, &lock, 0, 0));
    if (!lock) return {};
    auto* cursor = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    std::vector<std::uint32_t> out;
    for (int i = 0; i < lock->Info.Width; ++i) out.push_back(kvPixelFormat_GetPixel(lock->Info.Format, cursor));
    kvBitmap_UnLock(lock);
    return out;
}

class SetFormatTest : public ::testing::Test {
protected:
    void SetUp() override { live_ = kvBitmap_LiveCount(); }
    // Runs before the fixture's members are destroyed, so a test body must have released its
    // bitmaps by its end. An ASSERT that leaves the body early can therefore add a second failure
    // here.
    void TearDown() override { EXPECT_EQ(kvBitmap_LiveCount(), live_); }

    std::int32_t live_ = 0;
    testsupport::EngineErrors errors_;
};

// Brightness gives 182 / 3 = 60, 767 / 3 = 255 and 2 / 3 = 0 in integer division: a middle value
// and both ends of the alpha range.
const Rgb kColours[3] = {{30, 60, 90}, {255, 255, 255}, {0, 0, 0}};

TEST_F(SetFormatTest, AlphaFromBrightnessThenConvertsTo4444) {
    for (const char* params : {"7", ""}) {
        SCOPED_TRACE(params);
        kvBitmap* bitmap = MakePalBitmap(kColours);
        ASSERT_NE(bitmap, nullptr);
        // Create gets the address of a copy, so a replaced pointer would show up as slot differing
        // from bitmap.
        kvBitmap* slot = bitmap;
        void* fx = Kind()->Create(&slot, params);
        ASSERT_NE(fx, nullptr);
        EXPECT_EQ(slot, bitmap);
        // One reference is the test's and one the instance's; Destroy must bring the count back to
        // 1.
        EXPECT_EQ(bitmap->RefCount, 2);
        EXPECT_EQ(bitmap->Info.Format, kvPixelFormat_ARGB4444);
        // Alpha = (r + g + b + 2) / 3 of each palette entry, not the palette's opaque 255.
        const std::vector<std::uint32_t> expected = {
            kvPixelFormat_ComposePixel(kvPixelFormat_ARGB4444, 30, 60, 90, 60),
            kvPixelFormat_ComposePixel(kvPixelFormat_ARGB4444, 255, 255, 255, 255),
            kvPixelFormat_ComposePixel(kvPixelFormat_ARGB4444, 0, 0, 0, 0),
        };
        EXPECT_EQ(Pixels(bitmap), expected);
        EXPECT_EQ(errors_.Count(), 0);

        // Later frames do nothing and succeed.
        EXPECT_EQ(Kind()->Animate(fx, 0.1f), 1);
        EXPECT_EQ(bitmap->Info.Format, kvPixelFormat_ARGB4444);
        Kind()->Destroy(fx);
        EXPECT_EQ(bitmap->RefCount, 1);
        kvBitmap_Destroy(&bitmap);
    }
}

TEST_F(SetFormatTest, ExistingAlphaIsKept) {
    kvBitmap* bitmap = kvBitmap_Create(1, 1, 1, kvPixelFormat_ARGB32);
    ASSERT_NE(bitmap, nullptr);
    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForWrite(bitmap, &lock, 0, 0));
    auto* cursor = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    // Brightness would give (10 + 20 + 30 + 2) / 3 = 20, far enough from 200 to differ even in
    // four bits of alpha.
    kvPixelFormat_PutColor(kvPixelFormat_ARGB32, cursor, 10, 20, 30, 200);
    kvBitmap_UnLock(lock);

    void* fx = Kind()->Create(&bitmap, "7");
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(Pixels(bitmap), (std::vector<std::uint32_t>{
                                  kvPixelFormat_ComposePixel(kvPixelFormat_ARGB4444, 10, 20, 30, 200)}));
    EXPECT_EQ(bitmap->AlphaBitmap, nullptr);
    Kind()->Destroy(fx);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(SetFormatTest, FormatWithoutAlphaTakesNoAlphaStep) {
    kvBitmap* bitmap = MakePalBitmap(kColours);
    ASSERT_NE(bitmap, nullptr);
    void* fx = Kind()->Create(&bitmap, "5");
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(bitmap->Info.Format, kvPixelFormat_RGB565);
    // RGB565 has no alpha bits, so the 255 handed to ComposePixel leaves no trace in the value.
    EXPECT_EQ(Pixels(bitmap), (std::vector<std::uint32_t>{
                                  kvPixelFormat_ComposePixel(kvPixelFormat_RGB565, 30, 60, 90, 255),
                                  kvPixelFormat_ComposePixel(kvPixelFormat_RGB565, 255, 255, 255, 255),
                                  kvPixelFormat_ComposePixel(kvPixelFormat_RGB565, 0, 0, 0, 255)}));
    EXPECT_EQ(bitmap->AlphaBitmap, nullptr);
    Kind()->Destroy(fx);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(SetFormatTest, RefusesMissingBitmapAndInvalidNumbers) {
    kvBitmap* none = nullptr;
    EXPECT_EQ(Kind()->Create(&none, "7"), nullptr);
    EXPECT_EQ(none, nullptr);

    kvBitmap* bitmap = MakePalBitmap(kColours);
    ASSERT_NE(bitmap, nullptr);
    // A refusal takes no reference and leaves the format alone, so one bitmap serves all three
    // texts and there is no instance to destroy.
    for (const char* params : {"21", "-1", "99999"}) {
        SCOPED_TRACE(params);
        EXPECT_EQ(Kind()->Create(&bitmap, params), nullptr);
        EXPECT_EQ(bitmap->RefCount, 1);
        EXPECT_EQ(bitmap->Info.Format, kvPixelFormat_Pal8);
    }
    kvBitmap_Destroy(&bitmap);
}

TEST_F(SetFormatTest, FailedConversionIsRecordedAndInstanceKept) {
    // 0 and a non-number pass the range check but name no pixel format.
    for (const char* params : {"0", "abc"}) {
        SCOPED_TRACE(params);
        kvBitmap* bitmap = MakePalBitmap(kColours);
        ASSERT_NE(bitmap, nullptr);
        // Lives for one pass of the loop, so a message from the first text cannot stand in for one
        // missing from the second.
        testsupport::EngineErrors errors;
        void* fx = Kind()->Create(&bitmap, params);
        ASSERT_NE(fx, nullptr);
        EXPECT_TRUE(errors.Has("Setformat failed!"));
        EXPECT_NE(errors.Since().back().find("kvlib/procedurals/setformat"), std::string::npos);
        EXPECT_EQ(bitmap->Info.Format, kvPixelFormat_Pal8);
        // A failed conversion still yields an instance with its own reference, so it needs Destroy
        // like a successful one.
        EXPECT_EQ(bitmap->RefCount, 2);
        EXPECT_EQ(Kind()->Animate(fx, 0.0f), 1);
        Kind()->Destroy(fx);
        EXPECT_EQ(bitmap->RefCount, 1);
        kvBitmap_Destroy(&bitmap);
    }
}

}  // namespace
