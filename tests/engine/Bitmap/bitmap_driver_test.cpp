/*
 * Exercises the code that binds a kvBitmap to a display driver, with RecordingDriver standing in
 * for the driver so that calls, handles and pixels can be inspected. A bitmap holds a system copy
 * in Mips and, while attached, a driver copy behind THandle; DriverDataNewer says that the driver
 * copy has changes the system copy lacks. Most tests fill the system copy, attach, change one side
 * through a lock and then compare both sides. The order matters: pixels are written before
 * attaching, locks are released before the next attach or detach, and call records are cleared
 * just before the step being measured. The gamma tables are shared state, so a test rebuilds them
 * before reading them.
 */
#include "engine/Bitmap/bitmap_driver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap_gamma.h"
#include "engine/Bitmap/bitmap_local.h"
#include "engine/Bitmap/palette.h"
#include "tests/support/engineerrors.h"
#include "tests/support/recordingdriver.h"

namespace {

using testsupport::EngineErrors;
using testsupport::RecordingDriver;
using u32 = std::uint32_t;

constexpr u32 Rgb = 0x00FFFFFFu;  // the X byte of XRGB pixels is not compared

// Gives every test a fresh driver and an error collector, and checks for leaks after the body.
// TearDown runs while driver still exists, so a test has to destroy its bitmaps before it returns.
// Only this driver is watched here; a test that makes a RecordingDriver of its own must check that
// one's handles itself.
class BitmapDriverTest : public ::testing::Test {
protected:
    // The live count is compared with its value at the start, not with zero, so records that
    // outlive the test for other reasons do not matter.
    void SetUp() override { start_ = kvBitmap_LiveCount(); }
    void TearDown() override {
        EXPECT_EQ(kvBitmap_LiveCount(), start_) << "bitmap records leaked";
        EXPECT_EQ(driver.LiveHandles(), 0) << "texture handles leaked";
        EXPECT_FALSE(driver.AnyLocked()) << "a handle level was left locked";
    }

    RecordingDriver driver;
    EngineErrors errors;

private:
    std::int32_t start_ = 0;
};

// The index counts 32-bit pixels, not bytes: index 2 reads bytes 8 to 11. Copying with memcpy
// keeps the read legal for any alignment of the byte buffer.
u32 Read32(const void* bits, std::size_t index) {
    u32 value;
    std::memcpy(&value, static_cast<const std::uint8_t*>(bits) + index * 4, 4);
    return value;
}

void Write32(void* bits, std::size_t index, u32 value) {
    std::memcpy(static_cast<std::uint8_t*>(bits) + index * 4, &value, 4);
}

// Writes mips First..Last of a bitmap through one write lock: pixel = Fn(mip, x, y).
template <typename Fn>
void FillMips(kvBitmap* bitmap, std::int32_t first, std::int32_t last, Fn fn) {
    // The locks are packed from slot 0 whatever the first mip is: for mips 1 to 2, mip 2 is found
    // in locks[1].
    kvBitmap* locks[kvBitmap_MaxMips] = {};
    // A failed ASSERT returns from this helper only, and the calling test goes on. ASSERT needs a
    // void function, which is why the helper returns nothing.
    ASSERT_TRUE(kvBitmap_LockForWrite(bitmap, locks, first, last));
    for (std::int32_t m = first; m <= last; ++m) {
        kvBitmap* lock = locks[m - first];
        void* bits = kvBitmap_GetBits(lock);
        ASSERT_NE(bits, nullptr);
        const std::int32_t bpp = kvPixelFormat_BytesPerPixel(lock->Info.Format);
        for (std::int32_t y = 0; y < lock->Info.Height; ++y)
            for (std::int32_t x = 0; x < lock->Info.Width; ++x) {
                const u32 value = fn(m, x, y);
                // Stride counts pixels, so the row offset is multiplied by the pixel size together
                // with x. With a stride of 8 and 2 bytes per pixel, pixel (4, 1) starts at byte
                // 24.
                auto* p = static_cast<std::uint8_t*>(bits) + (static_cast<std::size_t>(y) * lock->Info.Stride + x) * bpp;
                // The value is stored low byte first and cut to the pixel size, so 0x1234 in a
                // 16-bit format becomes the bytes 34 12 and one callback type serves every format.
                for (std::int32_t i = 0; i < bpp; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
            }
    }
    // One call took all the locks, but each mip is released by itself, and only after every mip
    // has been written.
    for (std::int32_t m = first; m <= last; ++m) ASSERT_TRUE(kvBitmap_UnLock(locks[m - first]));
}

// Gives each pixel of an image up to 16 wide its own value, so a swapped row or column shows up.
// The + 1 keeps pixel (0, 0) from being black; pixel (3, 2) is 36 * 0x010203 = 0x24486C. Beyond 16
// columns values repeat: (16, 0) equals (0, 1).
u32 Pattern(std::int32_t, std::int32_t x, std::int32_t y) { return static_cast<u32>(0x010203 * (y * 16 + x + 1)) & Rgb; }

// Reads the Mips memory directly instead of taking a lock, because a read lock can fetch a newer
// driver copy and would change the very state being checked. It works for 32-bit bitmaps only,
// since Read32 steps by four bytes.
u32 SystemPixel(const kvBitmap* bitmap, std::int32_t mip, std::int32_t x, std::int32_t y) {
    const kvBitmap_Info info = kvBitmap_MipInfo(bitmap->Info, mip);
    return Read32(bitmap->Mips[mip], static_cast<std::size_t>(y) * info.Stride + x) & Rgb;
}

// Only mip 0 is written, so the system copy has one valid mip however many the driver is asked
// for. The caller owns the result and must destroy it; a failed creation comes back as null.
kvBitmap* MakeFilled(std::int32_t size, std::int32_t mips = 0) {
    kvBitmap* bitmap = kvBitmap_Create(size, size, mips, kvPixelFormat_XRGB32);
    if (bitmap) FillMips(bitmap, 0, 0, Pattern);
    return bitmap;
}

// Writes one pixel of mip 0 through a write lock, which on an attached bitmap is the driver copy.
void WritePixel(kvBitmap* bitmap, std::int32_t x, std::int32_t y, u32 value) {
    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForWrite(bitmap, &lock, 0, 0));
    void* bits = kvBitmap_GetBits(lock);
    ASSERT_NE(bits, nullptr);
    // Write32 takes a pixel index, so this needs a lock with 32-bit pixels. The driver copy is
    // XRGB32 in the tests that call this, even where the bitmap itself is 565.
    Write32(bits, static_cast<std::size_t>(y) * lock->Info.Stride + x, value);
    ASSERT_TRUE(kvBitmap_UnLock(lock));
}

// ---- format choice ----------------------------------------------------------------------

struct ChoiceCase {
    const char* what;
    // Plain numbers initialise these fields, so the table can list formats by number.
    kvPixelFormat seek, format;
    // Passed on as zero or one in the same order as the function's parameters: key present, alpha
    // wanted, alpha held in a separate bitmap.
    std::int32_t keyed, wantAlpha, alphaBitmap;
    u32 flags;
    kvPixelFormat chosenFormat;
    // The chosen entry can carry more bits than the request. The keyed decal asks for 1 and gets
    // 0x20001, and the alpha texture asks for 2 and gets 0x40002.
    u32 chosenFlags;
};

TEST(ChooseDriverFormat, PicksFromTheStandardSix) {
    // Rows with the same use differ only in what else is wanted. Under request 2, wanting alpha
    // moves the choice from 13 with 0x2 to 17 with 0x40002; with the compression bit set, the
    // alpha row gets 0x90002 instead.
    const ChoiceCase cases[] = {
        {"unkeyed 24-bit texture", 9, 9, 0, 0, 0, 2, 13, 0x2},
        {"separate alpha bitmap", 9, 9, 0, 1, 1, 2, 17, 0x40002},
        {"32-bit ARGB texture", 17, 17, 0, 1, 0, 2, 17, 0x40002},
        {"compressed without alpha", 13, 13, 0, 0, 0, 0x80002, 13, 0x80002},
        {"compressed with alpha", 17, 17, 0, 1, 0, 0x80002, 17, 0x90002},
        {"keyed 2D decal", 5, 5, 1, 0, 0, 1, 13, 0x20001},
        {"lightmap", 9, 9, 0, 0, 0, 4, 13, 0x4},
    };
    const std::vector<DRV_PixelFormat> formats = RecordingDriver::StandardFormats();
    for (const ChoiceCase& c : cases) {
        // A fresh result for each row keeps one row's answer from passing for the next.
        DRV_PixelFormat chosen{};
        ASSERT_TRUE(kvBitmap_ChooseDriverFormat(c.seek, c.format, c.keyed, c.wantAlpha, c.alphaBitmap, c.flags,
                                                formats.data(), static_cast<std::int32_t>(formats.size()), &chosen))
            << c.what;
        EXPECT_EQ(chosen.PixelFormat, c.chosenFormat) << c.what;
        EXPECT_EQ(chosen.Flags, c.chosenFlags) << c.what;
    }
}

TEST(ChooseDriverFormat, NoUsableEntryIsAnError) {
    EngineErrors errors;
    const std::vector<DRV_PixelFormat> formats = RecordingDriver::StandardFormats();
    // The 99s are marker values. They let the check after the loop prove that a failed search
    // leaves the caller's result untouched.
    DRV_PixelFormat chosen{99, 99};
    // No palette use among the six; an alpha-map request finds none either.
    for (u32 flags : {0x8u, 0x10u, 0x80001u}) {
        errors.Mark();
        EXPECT_FALSE(kvBitmap_ChooseDriverFormat(9, 9, 0, 0, 0, flags, formats.data(),
                                                 static_cast<std::int32_t>(formats.size()), &chosen))
            << flags;
        EXPECT_TRUE(errors.Has("ChooseDriverFormat : no valid formats found!")) << flags;
    }
    EXPECT_EQ(chosen.PixelFormat, 99);
    // The same request succeeds against the full list in the test above, so here the count of zero
    // alone makes it fail.
    EXPECT_FALSE(kvBitmap_ChooseDriverFormat(9, 9, 0, 0, 0, 2, formats.data(), 0, &chosen));
}

// The same two entries are offered three times, and only the key and alpha arguments change. With
// both key and alpha requested, the entry with 0x20000 is still the one chosen.
TEST(ChooseDriverFormat, ColourKeyDecidesBetweenKeyedAndUnkeyedEntries) {
    // The keyed entry comes first on purpose. Equal scores keep the earlier entry, so the unkeyed
    // request can reach the second one only by scoring it higher.
    const DRV_PixelFormat formats[] = {{13, 0x20002}, {13, 0x2}};
    DRV_PixelFormat chosen{};
    ASSERT_TRUE(kvBitmap_ChooseDriverFormat(13, 13, 0, 0, 0, 2, formats, 2, &chosen));
    EXPECT_EQ(chosen.Flags, 0x2u) << "an unkeyed request rewards entries without the key bit";
    ASSERT_TRUE(kvBitmap_ChooseDriverFormat(13, 13, 1, 0, 0, 2, formats, 2, &chosen));
    EXPECT_EQ(chosen.Flags, 0x20002u) << "a keyed request rewards entries with it";
    // A key is not wanted when alpha is: the keyed entry loses again.
    ASSERT_TRUE(kvBitmap_ChooseDriverFormat(13, 13, 1, 1, 0, 2, formats, 2, &chosen));
    EXPECT_EQ(chosen.Flags, 0x20002u) << "with alpha wanted the key bit counts as alpha";
}

TEST(ChooseDriverFormat, KeyedRequestPrefers1555AndTiesKeepTheEarlierEntry) {
    // The 1555 entry comes second and lacks the key bit, yet it must win: for a keyed request the
    // format preference outweighs both the order and the key bit.
    const DRV_PixelFormat withArgb1555[] = {{13, 0x20002}, {kvPixelFormat_ARGB1555, 0x2}};
    DRV_PixelFormat chosen{};
    ASSERT_TRUE(kvBitmap_ChooseDriverFormat(13, 13, 1, 0, 0, 2, withArgb1555, 2, &chosen));
    EXPECT_EQ(chosen.PixelFormat, kvPixelFormat_ARGB1555);

    // Both entries add one use bit to the request: equal scores.
    const DRV_PixelFormat tied[] = {{13, 0x3}, {13, 0x6}};
    // 0x3 is the requested 0x2 plus 0x1, and 0x6 is 0x2 plus 0x4. With one surplus bit each,
    // position decides.
    ASSERT_TRUE(kvBitmap_ChooseDriverFormat(13, 13, 0, 0, 0, 2, tied, 2, &chosen));
    EXPECT_EQ(chosen.Flags, 0x3u);
    // An exact use match beats a superset.
    const DRV_PixelFormat exact[] = {{13, 0x3}, {13, 0x2}};
    // The superset again stands first, so picking 0x2 shows a higher score and not a tie won by
    // order.
    ASSERT_TRUE(kvBitmap_ChooseDriverFormat(13, 13, 0, 0, 0, 2, exact, 2, &chosen));
    EXPECT_EQ(chosen.Flags, 0x2u);
}

TEST(ChooseDriverFormat, RawFormatsScoreByChannelCloseness) {
    // Seeking 565: 555 differs in one green bit, 4444 in several of every channel.
    const DRV_PixelFormat formats[] = {{kvPixelFormat_ARGB4444, 0x2}, {kvPixelFormat_RGB555, 0x2}};
    DRV_PixelFormat chosen{};
    ASSERT_TRUE(kvBitmap_ChooseDriverFormat(kvPixelFormat_RGB565, kvPixelFormat_RGB565, 0, 0, 0, 2, formats, 2,
                                            &chosen));
    // Against 5-6-5 bits per channel, 555 is short by one bit in total while 4444 is short by 1 +
    // 2 + 1 = 4. The closer format is listed second, so order cannot produce this result.
    EXPECT_EQ(chosen.PixelFormat, kvPixelFormat_RGB555);
}

// ---- setters ------------------------------------------------------------------------------

TEST_F(BitmapDriverTest, SetDriverFlagsValidatesTheRequest) {
    struct Case {
        u32 flags;
        bool ok;
        u32 stored;
    };
    // A bare 0x40000 gains the use bit 0x2 and becomes 0x40002, but combined with 0x4 or 0x8 it is
    // refused. The key bit is never stored: 0x20002 shrinks to 0x2, and 0x20000 alone leaves no
    // use and is refused. A refusal stores 0.
    const Case cases[] = {
        {0x40000, true, 0x40002},  {0x40002, true, 0x40002}, {0x40004, false, 0}, {0x40008, false, 0},
        {0x20000, false, 0},       {0x20002, true, 0x2},     {0, false, 0},       {0x1, true, 0x1},
        {0x80002, true, 0x80002},
    };
    kvBitmap* bitmap = kvBitmap_Create(8, 8, 0, kvPixelFormat_XRGB32);
    ASSERT_NE(bitmap, nullptr);
    for (const Case& c : cases) {
        // Starting each row from a non-zero word shows that a refused request clears the flags
        // instead of keeping the earlier ones. It also removes a compression bit left by the row
        // before, which would carry over into the next result.
        bitmap->DriverFlags = 0x2;
        EXPECT_EQ(kvBitmap_SetDriverFlags(bitmap, c.flags), c.ok) << std::hex << c.flags;
        EXPECT_EQ(bitmap->DriverFlags, c.stored) << std::hex << c.flags;
    }
    // A compressed bitmap keeps its compression and alpha bits whatever use is asked.
    bitmap->DriverFlags = 0x90002;
    EXPECT_TRUE(kvBitmap_SetDriverFlags(bitmap, 0x1));
    // The kept bits 0x90000 join the new use 0x1, while the old use 0x2 is dropped.
    EXPECT_EQ(bitmap->DriverFlags, 0x90001u);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapDriverTest, SetGammaValueStopsOnceGammaIsFixed) {
    kvBitmap* bitmap = kvBitmap_Create(8, 8, 0, kvPixelFormat_XRGB32);
    ASSERT_TRUE(kvBitmap_SetGammaValue(bitmap, 1.5f));
    EXPECT_FLOAT_EQ(bitmap->Gamma, 1.5f);
    // Setting the value alone leaves PreviousGamma as it was. It moves in the large-change test
    // below, where the driver pixels are uploaded again with the new gamma.
    EXPECT_FLOAT_EQ(bitmap->PreviousGamma, 1.0f);
    // Detached, the correction only stores the value, and fixes it.
    ASSERT_TRUE(kvBitmap_SetGammaCorrection(bitmap, 2.0f, true));
    EXPECT_FLOAT_EQ(bitmap->Gamma, 2.0f);
    EXPECT_EQ(bitmap->GammaFixed, 1);
    // A fixed gamma makes the call succeed without effect, so a caller cannot learn from the
    // return value whether its gamma was taken.
    EXPECT_TRUE(kvBitmap_SetGammaValue(bitmap, 3.0f));
    EXPECT_FLOAT_EQ(bitmap->Gamma, 2.0f);
    EXPECT_FLOAT_EQ(bitmap->PreviousGamma, 1.0f);
    kvBitmap_Destroy(&bitmap);
}

// ---- attaching ----------------------------------------------------------------------------

TEST_F(BitmapDriverTest, DriverMipCountFollowsRequestLastMipAndWidth) {
    struct Case {
        std::int32_t width, height, driverMips, systemLastMip, expected;
    };
    // The request is a wish that both the width and the written mips can change. 64x64 with a
    // request of 1 gets one level, but 256x256 with a request of 1 and mips 0 to 6 written gets 4.
    // 2x64 gets one level despite its height. Widths 8 and 16 both give 3 for a request of 8, so
    // do not assume one more level per doubling.
    const Case cases[] = {
        {16, 16, 8, 0, 3}, {2, 64, 4, 0, 1}, {256, 256, 1, 6, 4}, {4, 4, 8, 0, 2},
        {6, 6, 3, 0, 2},   {8, 8, 8, 0, 3},  {32, 32, 8, 0, 4},   {64, 64, 1, 0, 1},
        {7, 7, 2, 0, 2},   {13, 9, 3, 0, 3},  // odd sizes: the driver's levels are the rounded-down halves
    };
    for (const Case& c : cases) {
        kvBitmap* bitmap = kvBitmap_Create(c.width, c.height, c.driverMips, kvPixelFormat_XRGB32);
        ASSERT_NE(bitmap, nullptr);
        // Writing a mip is what raises Info.LastMip, so this fill sets up the systemLastMip
        // column; the next check confirms it before the attach depends on it.
        FillMips(bitmap, 0, c.systemLastMip, Pattern);
        ASSERT_EQ(bitmap->Info.LastMip, c.systemLastMip);
        errors.Mark();
        const bool attached = kvBitmap_AttachToDriver(bitmap, &driver, 0);
        // The messages are gathered before the assertion, so a failing row prints the engine's own
        // reasons along with its size.
        std::string log;
        for (const std::string& line : errors.Since()) log += line + "\n";
        ASSERT_TRUE(attached) << c.width << "x" << c.height << "\n" << log;
        EXPECT_EQ(driver.MipCount(bitmap->THandle), c.expected) << c.width << "x" << c.height;
        EXPECT_EQ(bitmap->DriverInfo.FirstMip, 0);
        // LastMip is inclusive: three driver levels are mips 0 to 2.
        EXPECT_EQ(bitmap->DriverInfo.LastMip, c.expected - 1) << c.width << "x" << c.height;
        kvBitmap_Destroy(&bitmap);
    }
}

TEST_F(BitmapDriverTest, AttachUploadsAndFillsTheDriverInfo) {
    kvBitmap* bitmap = MakeFilled(8);
    ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
    DRV_THandle* handle = kvBitmap_GetTHandle(bitmap);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(bitmap->Driver, &driver);
    EXPECT_EQ(driver.FormatOf(handle).PixelFormat, kvPixelFormat_XRGB32);
    EXPECT_EQ(bitmap->DriverFlags, 0x2u) << "the chosen format's flags replace the request";
    EXPECT_EQ(bitmap->DriverInfo.Width, 8);
    EXPECT_EQ(bitmap->DriverInfo.Height, 8);
    EXPECT_EQ(bitmap->DriverInfo.Stride, 8);
    EXPECT_EQ(bitmap->DriverInfo.Format, kvPixelFormat_XRGB32);
    // The driver's own report fills this. A 2D surface further down reports a key although its
    // bitmap has none.
    EXPECT_EQ(bitmap->DriverInfo.HasColorKey, 0);
    EXPECT_EQ(bitmap->DriverDataNewer, 0);
    EXPECT_EQ(bitmap->LockedDriverMip, 0);
    for (std::int32_t y = 0; y < 8; ++y)
        for (std::int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(driver.Pixel(handle, 0, x, y) & Rgb, Pattern(0, x, y)) << x << "," << y;
    const std::vector<std::string> names = driver.CallNames();
    // This must be an ASSERT, because the lines below index into the recorded calls.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "EnumPixelFormats");
    EXPECT_EQ(names[1], "THandle_Create");
    // The 13 and the 2 are the format and flags of the chosen entry, the same pair the format test
    // expects for an unkeyed texture.
    EXPECT_EQ(driver.Calls()[1].Args, (std::vector<std::int64_t>{8, 8, 1, 13, 2}));
    EXPECT_EQ(errors.Count(), 0);
    kvBitmap_Destroy(&bitmap);
    EXPECT_EQ(driver.CountOf("THandle_Destroy"), 1) << "the last reference destroys the handle";
}

TEST_F(BitmapDriverTest, AttachingToTheSameDriverAgainMakesNoNewHandle) {
    kvBitmap* bitmap = MakeFilled(8);
    ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
    DRV_THandle* handle = bitmap->THandle;
    // Clearing the record here makes the emptiness check cover the second attach alone: it must
    // not even enumerate formats again.
    driver.ClearCalls();
    EXPECT_TRUE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
    EXPECT_EQ(bitmap->THandle, handle);
    EXPECT_TRUE(driver.Calls().empty());
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapDriverTest, AttachingToNoDriverDetaches) {
    kvBitmap* bitmap = MakeFilled(8);
    ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
    // This write makes the driver copy the newer one. Without it both copies would be equal and a
    // missing copy back would go unnoticed.
    WritePixel(bitmap, 1, 1, 0x00ABCDEF);
    ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap, nullptr, 0));
    EXPECT_EQ(bitmap->THandle, nullptr);
    EXPECT_EQ(bitmap->Driver, nullptr);
    EXPECT_EQ(driver.LiveHandles(), 0);
    EXPECT_EQ(SystemPixel(bitmap, 0, 1, 1), 0x00ABCDEFu) << "detaching before re-attaching copies back";
    kvBitmap_Destroy(&bitmap);
}

// A bitmap counts as isolated only while no lock on it is open and it is not itself a lock record.
// Attach is tried on both kinds, detach on the locked bitmap.
TEST_F(BitmapDriverTest, AttachRefusesABitmapThatIsNotIsolated) {
    kvBitmap* bitmap = MakeFilled(8);
    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForRead(bitmap, &lock, 0, 0, kvPixelFormat_XRGB32, 0, 0));
    EXPECT_FALSE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
    EXPECT_TRUE(errors.Has("AttachToDriver : not an isolated bitmap"));
    EXPECT_FALSE(kvBitmap_AttachToDriver(lock, &driver, 0));
    EXPECT_FALSE(kvBitmap_DetachDriver(bitmap, true));
    EXPECT_TRUE(errors.Has("DetachDriver : not an isolated bitmap!"));
    ASSERT_TRUE(kvBitmap_UnLock(lock));
    // The refusal comes before any driver resource is made, so there is nothing to roll back.
    EXPECT_EQ(driver.CountOf("THandle_Create"), 0);
    kvBitmap_Destroy(&bitmap);
}

// Each row makes one driver function fail at a later point of the attach, and every failure must
// end in the same state: no handle, no driver, an emptied DriverInfo and an unchanged system copy.
TEST_F(BitmapDriverTest, RefusedDriverWordsLeaveTheBitmapDetached) {
    struct Case {
        const char* word;
        // How many calls succeed before the refusal starts. Attaching asks for THandle_GetInfo
        // more than once: with 0 the driver info cannot be filled, with 1 that step passes and the
        // upload fails.
        int afterCalls;
        // Every layer adds its own message, from the innermost failure outwards. The listed ones
        // must be present; further messages do not fail the test.
        std::vector<const char*> messages;
    };
    const std::vector<Case> cases = {
        {"EnumPixelFormats", 0, {"Bitmap_CreateTHandle : no formats found!"}},
        {"THandle_Create", 0, {"Bitmap_CreateTHandle : Driver->THandle_Create failed"}},
        {"THandle_GetInfo", 0, {"MakeDriverLockInfo : THandle_GetInfo", "AttachToDriver : updateinfo"}},
        {"THandle_GetInfo",
         1,
         {"Update_SystemToDriver : MakeInfo", "Update_SystemToDriver : Locking and Blitting error",
          "AttachToDriver : Update_SystemToDriver"}},
        {"THandle_Lock",
         0,
         {"Update_SystemToDriver : THandle_Lock", "Update_SystemToDriver : Locking and Blitting error",
          "AttachToDriver : Update_SystemToDriver"}},
        {"THandle_UnLock", 0, {"Update_SystemToDriver : THandle_UnLock", "AttachToDriver : Update_SystemToDriver"}},
    };
    for (const Case& c : cases) {
        // Each row needs its own driver, so that one row's refusal does not reach the next. It is
        // declared before the bitmap is made and outlives it, because the bitmap is destroyed
        // inside the loop body.
        RecordingDriver refusing;
        refusing.Refuse(c.word, c.afterCalls);
        kvBitmap* bitmap = MakeFilled(8);
        errors.Mark();
        EXPECT_FALSE(kvBitmap_AttachToDriver(bitmap, &refusing, 0)) << c.word;
        for (const char* message : c.messages) EXPECT_TRUE(errors.Has(message)) << c.word << ": " << message;
        EXPECT_EQ(bitmap->THandle, nullptr) << c.word;
        EXPECT_EQ(bitmap->Driver, nullptr) << c.word;
        EXPECT_EQ(bitmap->DriverInfo.Width, 0) << c.word;
        // TearDown looks only at the fixture's driver, so leaked handles of this one have to be
        // caught here.
        EXPECT_EQ(refusing.LiveHandles(), 0) << c.word;
        EXPECT_EQ(SystemPixel(bitmap, 0, 3, 2), Pattern(0, 3, 2)) << c.word;
        kvBitmap_Destroy(&bitmap);
    }
}

TEST_F(BitmapDriverTest, DriverWithoutWordsCannotBind) {
    kvBitmap* bitmap = MakeFilled(8);
    // A driver function that is missing altogether takes the same path as one that refuses, down
    // to the same message.
    driver.THandle_Lock = nullptr;
    EXPECT_FALSE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
    EXPECT_TRUE(errors.Has("Update_SystemToDriver : THandle_Lock"));
    EXPECT_EQ(bitmap->THandle, nullptr);
    // THandle_Lock is still null, but enumeration comes earlier in the attach, so its message is
    // the one expected now.
    driver.EnumPixelFormats = nullptr;
    EXPECT_FALSE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
    EXPECT_TRUE(errors.Has("Bitmap_CreateTHandle : no formats found!"));

    // The wrappers check their arguments before calling through the driver: a null driver and a
    // null handle each give false.
    EXPECT_FALSE(DRV_THandle_Lock(nullptr, nullptr, 0, nullptr));
    EXPECT_FALSE(DRV_THandle_GetInfo(&driver, nullptr, 0, nullptr));
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapDriverTest, StoredRequestIsUsedWhenAttachingWithoutFlags) {
    // Flags of 0 at the attach mean that the request stored by kvBitmap_SetDriverFlags counts. The
    // bitmap itself has no colour key; the key bit and HasColorKey come from the chosen surface
    // format.
    kvBitmap* bitmap = MakeFilled(16, 1);
    ASSERT_TRUE(kvBitmap_SetDriverFlags(bitmap, DRV_PF_2D));
    ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
    EXPECT_EQ(driver.FormatOf(bitmap->THandle).Flags, 0x20001u);
    EXPECT_EQ(driver.MipCount(bitmap->THandle), 1) << "a 2D surface has one level";
    EXPECT_EQ(bitmap->DriverInfo.HasColorKey, 1) << "the surface reports its colour key";
    kvBitmap_Destroy(&bitmap);
}

// The bitmap wants four levels but a 2D surface has one. The upload has to go by the levels the
// handle really has; asking for a missing level would leave an error behind.
TEST_F(BitmapDriverTest, SurfaceWithMipsAskedKeepsTheOneLevelItHas) {
    kvBitmap* bitmap = kvBitmap_Create(16, 16, 4, kvPixelFormat_XRGB32);
    FillMips(bitmap, 0, 0, Pattern);
    ASSERT_TRUE(kvBitmap_SetDriverFlags(bitmap, DRV_PF_2D));
    errors.Mark();
    ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
    EXPECT_EQ(errors.Count(), 0);
    EXPECT_EQ(driver.MipCount(bitmap->THandle), 1);
    EXPECT_EQ(bitmap->DriverInfo.LastMip, 0);
    EXPECT_EQ(driver.Pixel(bitmap->THandle, 0, 3, 2) & Rgb, Pattern(0, 3, 2) & Rgb);
    kvBitmap_Destroy(&bitmap);
}

// A driver whose texture has no good alpha but takes a separate alpha-map handle.
struct SeparateAlpha {
    // Offers one texture entry flagged DRV_PF_ALPHA and one Gray8 entry for alpha maps, so the
    // alpha values have to go into a second handle. It must run before the attach, which reads the
    // format list.
    explicit SeparateAlpha(RecordingDriver& driver) {
        driver.Formats = {{kvPixelFormat_XRGB32, DRV_PF_3D | DRV_PF_ALPHA}, {kvPixelFormat_Gray8, DRV_PF_ALPHAMAP}};
        driver.OfferPaletteAndAlphaWords();
        bitmap = MakeFilled(8);
        alpha = kvBitmap_Create(8, 8, 0, kvPixelFormat_Gray8);
        // The largest value is 7 * 30 = 210, which still fits the one byte of a Gray8 pixel.
        FillMips(alpha, 0, 0, [](std::int32_t, std::int32_t x, std::int32_t) { return static_cast<u32>(x * 30); });
        kvBitmap_SetAlpha(bitmap, alpha);
    }
    // The bitmap and its alpha bitmap are released separately, as both were created here. As a
    // local of the test body this runs before TearDown counts records, also when an ASSERT leaves
    // the test early.
    ~SeparateAlpha() {
        kvBitmap_Destroy(&bitmap);
        kvBitmap_Destroy(&alpha);
    }
    kvBitmap* bitmap = nullptr;
    kvBitmap* alpha = nullptr;
};

TEST_F(BitmapDriverTest, SeparateAlphaBitmapGetsAnAlphaHandleOfItsOwn) {
    SeparateAlpha setup(driver);
    ASSERT_TRUE(kvBitmap_AttachToDriver(setup.bitmap, &driver, 0));
    EXPECT_EQ(driver.FormatOf(setup.bitmap->THandle).Flags, DRV_PF_3D | DRV_PF_ALPHA);
    ASSERT_NE(setup.alpha->THandle, nullptr);
    EXPECT_EQ(setup.alpha->Driver, &driver);
    EXPECT_EQ(driver.FormatOf(setup.alpha->THandle).PixelFormat, kvPixelFormat_Gray8);
    EXPECT_EQ(driver.AlphaOf(setup.bitmap->THandle), setup.alpha->THandle);
    EXPECT_EQ(setup.bitmap->AlphaBitmap, setup.alpha) << "the alpha bitmap is put back after the upload";
    const std::uint8_t* alphaPixels = driver.Pixels(setup.alpha->THandle, 0);
    ASSERT_NE(alphaPixels, nullptr);
    // Pixel (3, 0) of the ramp is 3 * 30 = 90, and a Gray8 pixel is one byte, so the index is the
    // column.
    EXPECT_EQ(alphaPixels[3], 90) << "the alpha values went to the alpha handle";
    EXPECT_EQ(driver.Pixel(setup.bitmap->THandle, 0, 3, 0) & Rgb, Pattern(0, 3, 0));

    // A second upload finds the alpha handle in place.
    driver.ClearCalls();
    ASSERT_TRUE(Update_SystemToDriver(setup.bitmap));
    EXPECT_EQ(driver.CountOf("THandle_SetAlpha"), 0);
    // One handle for the colours and one for the alpha; a repeated upload must not add a third.
    EXPECT_EQ(driver.LiveHandles(), 2);

    ASSERT_TRUE(kvBitmap_DetachDriver(setup.bitmap, true));
    EXPECT_EQ(setup.alpha->THandle, nullptr) << "detaching takes the alpha bitmap along";
    EXPECT_EQ(driver.LiveHandles(), 0);
}

TEST_F(BitmapDriverTest, RefusedAlphaHandleDetachesBoth) {
    SeparateAlpha setup(driver);
    // The refusal hits in the middle of the upload, when the bitmap already has its handle. The
    // rollback has to clear the alpha bitmap as well as the bitmap that was being attached.
    driver.Refuse("THandle_SetAlpha");
    EXPECT_FALSE(kvBitmap_AttachToDriver(setup.bitmap, &driver, 0));
    EXPECT_TRUE(errors.Has("AttachToDriver : THandle_SetAlpha"));
    EXPECT_TRUE(errors.Has("AttachToDriver : Update_SystemToDriver"));
    EXPECT_EQ(setup.bitmap->THandle, nullptr);
    EXPECT_EQ(setup.alpha->THandle, nullptr);
    EXPECT_EQ(driver.LiveHandles(), 0);
}

// ---- driver copy and system copy ----------------------------------------------------------

TEST_F(BitmapDriverTest, WriteLockWritesTheDriverCopyUntilItIsFetched) {
    // Follows one pixel through both copies: a write lock changes the driver copy, unlocking marks
    // it as newer, and Update_DriverToSystem brings it over and clears the mark.
    kvBitmap* bitmap = MakeFilled(8);
    ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
    DRV_THandle* handle = bitmap->THandle;

    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForWrite(bitmap, &lock, 0, 0));
    EXPECT_EQ(lock->THandle, handle);
    void* bits = kvBitmap_GetBits(lock);
    EXPECT_EQ(bits, driver.Pixels(handle, 0)) << "a write lock of a bound bitmap shows the driver pixels";
    // Index 2 * 8 + 5 = 21 is pixel (5, 2) at a stride of 8.
    Write32(bits, 2 * 8 + 5, 0x00123456);
    ASSERT_TRUE(kvBitmap_UnLock(lock));

    EXPECT_EQ(bitmap->DriverDataNewer, 1);
    EXPECT_EQ(driver.Pixel(handle, 0, 5, 2) & Rgb, 0x00123456u);
    EXPECT_EQ(SystemPixel(bitmap, 0, 5, 2), Pattern(0, 5, 2)) << "the system copy is fetched only on demand";

    ASSERT_TRUE(Update_DriverToSystem(bitmap));
    EXPECT_EQ(bitmap->DriverDataNewer, 0);
    EXPECT_EQ(SystemPixel(bitmap, 0, 5, 2), 0x00123456u);
    // The neighbour shows that the fetch brought back the uploaded image and not just the changed
    // pixel.
    EXPECT_EQ(SystemPixel(bitmap, 0, 4, 2), Pattern(0, 4, 2));

    // Nothing newer: no driver work at all.
    driver.ClearCalls();
    EXPECT_TRUE(Update_DriverToSystem(bitmap));
    EXPECT_TRUE(driver.Calls().empty());
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapDriverTest, SystemFormatReadLockFetchesANewerDriverCopy) {
    kvBitmap* bitmap = kvBitmap_Create(8, 8, 0, kvPixelFormat_RGB565);
    FillMips(bitmap, 0, 0, [](std::int32_t, std::int32_t, std::int32_t) { return 0u; });
    ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
    // The test rests on the two copies having different formats. Then a 565 lock cannot be served
    // from the driver's pixels and needs a fetch with conversion.
    ASSERT_EQ(bitmap->DriverInfo.Format, kvPixelFormat_XRGB32);
    WritePixel(bitmap, 0, 0, 0x00FF0000);  // red in the driver's 32-bit copy
    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForRead(bitmap, &lock, 0, 0, kvPixelFormat_RGB565, 0, 0));
    const auto* bits = static_cast<const std::uint8_t*>(kvBitmap_GetBits(lock));
    ASSERT_NE(bits, nullptr);
    // Two bytes, low one first, make the 16-bit pixel. Full red keeps its top five bits, 31 << 11
    // = 0xF800.
    EXPECT_EQ(bits[0] | bits[1] << 8, 0xF800) << "red converted back to 565";
    ASSERT_TRUE(kvBitmap_UnLock(lock));
    EXPECT_EQ(bitmap->DriverDataNewer, 0);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapDriverTest, SystemFormatWriteLockUploadsOnUnlock) {
    kvBitmap* bitmap = kvBitmap_Create(8, 8, 0, kvPixelFormat_RGB565);
    FillMips(bitmap, 0, 0, [](std::int32_t, std::int32_t, std::int32_t) { return 0u; });
    ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
    kvBitmap* lock = nullptr;
    // Naming the system copy's format selects that copy, where a plain kvBitmap_LockForWrite on an
    // attached bitmap would hand out driver pixels.
    ASSERT_TRUE(kvBitmap_LockForWriteFormat(bitmap, &lock, 0, 0, kvPixelFormat_RGB565));
    EXPECT_EQ(lock->THandle, nullptr) << "the system copy is written";
    auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    ASSERT_NE(bits, nullptr);
    bits[2 * 4] = 0x1F;  // pixel (4, 0): blue
    bits[2 * 4 + 1] = 0x00;
    // The unlock carries the change to the driver, so both copies agree afterwards and
    // DriverDataNewer stays 0. Blue 31 of 31 widens to 0xFF on the way.
    ASSERT_TRUE(kvBitmap_UnLock(lock));
    EXPECT_EQ(driver.Pixel(bitmap->THandle, 0, 4, 0) & Rgb, 0x0000FFu);
    EXPECT_EQ(bitmap->DriverDataNewer, 0);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapDriverTest, UpdateChecksItsBitmap) {
    kvBitmap* bitmap = MakeFilled(8);
    EXPECT_FALSE(Update_SystemToDriver(bitmap));
    EXPECT_TRUE(errors.Has("Update_SystemToDriver : no driver data"));
    EXPECT_FALSE(Update_DriverToSystem(bitmap));
    EXPECT_TRUE(errors.Has("Update_DriverToSystem : no driver data"));
    ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
    kvBitmap* lock = nullptr;
    // An open lock bars both directions. The upload is tried on the locked bitmap and the download
    // on the lock record, and both are refused as not original.
    ASSERT_TRUE(kvBitmap_LockForRead(bitmap, &lock, 0, 0, kvPixelFormat_XRGB32, 0, 0));
    EXPECT_FALSE(Update_SystemToDriver(bitmap));
    EXPECT_TRUE(errors.Has("Update_SystemToDriver : not an original bitmap"));
    EXPECT_FALSE(Update_DriverToSystem(lock));
    EXPECT_TRUE(errors.Has("Update_DriverToSystem : not an original bitmap"));
    ASSERT_TRUE(kvBitmap_UnLock(lock));
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapDriverTest, DetachCopiesBackWhenAskedOrWhenShared) {
    struct Case {
        std::int32_t refCount;
        bool keepData;
        bool copiedBack;
    };
    // A shared bitmap copies back even when the caller declines, since the other holder would lose
    // the driver's changes. A sole owner that declines does lose them: pixel (6, 7) reads as the
    // old pattern again.
    const Case cases[] = {{1, true, true}, {1, false, false}, {2, false, true}};
    for (const Case& c : cases) {
        kvBitmap* bitmap = MakeFilled(8);
        ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
        WritePixel(bitmap, 6, 7, 0x00C0FFEE);
        // Counting starts at 1 because creation already gave the first reference.
        for (std::int32_t i = 1; i < c.refCount; ++i) kvBitmap_CreateRef(bitmap);
        EXPECT_TRUE(kvBitmap_DetachDriver(bitmap, c.keepData));
        EXPECT_EQ(bitmap->THandle, nullptr);
        EXPECT_EQ(bitmap->Driver, nullptr);
        EXPECT_EQ(bitmap->DriverDataNewer, 0);
        EXPECT_EQ(bitmap->DriverInfo.Width, 0);
        EXPECT_EQ(driver.LiveHandles(), 0);
        EXPECT_EQ(SystemPixel(bitmap, 0, 6, 7), c.copiedBack ? 0x00C0FFEEu : Pattern(0, 6, 7))
            << "refs " << c.refCount << " keep " << c.keepData;
        EXPECT_EQ(bitmap->DriverFlags, 0x2u) << "flags stay for the next attach";
        // Each call drops one reference, so the pointer has to stay usable until the last pass.
        // The leak check in TearDown would catch a missed one.
        for (std::int32_t i = 0; i < c.refCount; ++i) kvBitmap_Destroy(&bitmap);
    }
}

TEST_F(BitmapDriverTest, OnlyTheFirstMipIsUploadedWhenTheOthersAreDownSampled) {
    kvBitmap* bitmap = kvBitmap_Create(16, 16, 3, kvPixelFormat_XRGB32);
    // Uniform 2x2 blocks: every down-sampled pixel equals its block.
    FillMips(bitmap, 0, 0, [](std::int32_t, std::int32_t x, std::int32_t y) {
        // The four pixels of a block are equal, so averaging them or picking any one gives the
        // same result, and the test does not depend on the filter. Pixels (2, 0) and (3, 1) both
        // hold 0x000810 * 2 = 0x001020, which is pixel (1, 0) of mip 1.
        return static_cast<u32>(0x000810 * ((y / 2) * 8 + (x / 2) + 1)) & Rgb;
    });
    ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
    DRV_THandle* handle = bitmap->THandle;
    ASSERT_EQ(driver.MipCount(handle), 3);
    for (std::int32_t y = 0; y < 8; ++y)
        for (std::int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(driver.Pixel(handle, 1, x, y) & Rgb, static_cast<u32>(0x000810 * (y * 8 + x + 1)) & Rgb)
                << x << "," << y;
    EXPECT_EQ(bitmap->Info.LastMip, 0) << "the system copy gained no mips";
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapDriverTest, WrittenMipsAreAllUploadedAsTheyAre) {
    kvBitmap* bitmap = kvBitmap_Create(16, 16, 2, kvPixelFormat_XRGB32);
    FillMips(bitmap, 0, 1, [](std::int32_t m, std::int32_t x, std::int32_t y) {
        // Mip 1 is given values that cannot come from shrinking mip 0, so a down-sampled upload
        // would be noticed. Its pixel (3, 2) is 0xAA0000 + 35 = 0xAA0023.
        return m == 0 ? Pattern(0, x, y) : static_cast<u32>(0x00AA0000 + y * 16 + x);
    });
    ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
    for (std::int32_t y = 0; y < 8; ++y)
        for (std::int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(driver.Pixel(bitmap->THandle, 1, x, y) & Rgb, static_cast<u32>(0x00AA0000 + y * 16 + x));
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapDriverTest, CompressedBitmapHandsItsFileImageToTheDriver) {
    kvBitmap* bitmap = MakeFilled(8);
    // The bytes stand for a file image and are placed in mip 0's storage, which has 8 * 8 * 4 =
    // 256 bytes. They wrap at 256: byte 40 is 280 - 256 = 24.
    for (std::uint32_t i = 0; i < 100; ++i) bitmap->Mips[0][i] = static_cast<std::uint8_t>(i * 7);
    // The upload uses this as the length of the image in Mips[0]; the driver must receive exactly
    // that many bytes.
    bitmap->CompressedSize = 100;
    ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap, &driver, 0x80002));
    ASSERT_NE(bitmap->THandle, nullptr);
    EXPECT_EQ(driver.FormatOf(bitmap->THandle).Flags, 0x80002u);
    // This refers to the driver's own record for the handle, so it is compared before the bitmap,
    // and with it the handle, is destroyed.
    const std::vector<std::uint8_t>& loaded = driver.Loaded(bitmap->THandle);
    ASSERT_EQ(loaded.size(), 100u);
    EXPECT_EQ(std::memcmp(loaded.data(), bitmap->Mips[0], 100), 0);
    EXPECT_EQ(driver.CountOf("THandle_Lock"), 0) << "a file image is not converted";
    kvBitmap_Destroy(&bitmap);

    bitmap = MakeFilled(8);
    bitmap->CompressedSize = 64;
    driver.Refuse("THandle_LoadFromMemory");
    EXPECT_FALSE(kvBitmap_AttachToDriver(bitmap, &driver, 0x80002));
    EXPECT_TRUE(errors.Has("Update_SystemToDriver_Compressed"));
    EXPECT_TRUE(errors.Has("AttachToDriver : Update_SystemToDriver"));
    EXPECT_EQ(bitmap->THandle, nullptr);
    kvBitmap_Destroy(&bitmap);
}

// ---- gamma ----------------------------------------------------------------------------------

TEST_F(BitmapDriverTest, GammaIsAppliedOnUploadAndRemovedOnDownload) {
    kvBitmap* bitmap = kvBitmap_Create(8, 8, 0, kvPixelFormat_XRGB32);
    FillMips(bitmap, 0, 0, [](std::int32_t, std::int32_t, std::int32_t) { return 0x00404040u; });
    ASSERT_TRUE(kvBitmap_SetGammaValue(bitmap, 2.0f));
    ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
    // The table getters take no gamma, so they return whatever was built last. Building here ties
    // the expected value to 2.0 whatever the upload left in the tables.
    kvBitmap_Gamma_BuildTables(2.0f);
    const u32 up = kvBitmap_Gamma_Table()[0x40];
    // If the table mapped 0x40 to itself, the comparison below would pass even without any
    // correction.
    ASSERT_NE(up, 0x40u);
    // Multiplying by 0x010101 repeats the byte in all three colour channels: 0x40 becomes
    // 0x404040.
    EXPECT_EQ(driver.Pixel(bitmap->THandle, 0, 3, 3) & Rgb, up * 0x010101u);
    EXPECT_EQ(SystemPixel(bitmap, 0, 3, 3), 0x00404040u) << "the system copy stays uncorrected";

    // A driver lock writes values that count as already corrected, so the download has to put 0xC0
    // through the inverse table.
    WritePixel(bitmap, 0, 0, 0x00C0C0C0);
    ASSERT_TRUE(Update_DriverToSystem(bitmap));
    kvBitmap_Gamma_BuildTables(2.0f);
    const u32* table = kvBitmap_Gamma_Table();
    const u32* inverse = kvBitmap_Gamma_InverseTable();
    EXPECT_EQ(SystemPixel(bitmap, 0, 0, 0), inverse[0xC0] * 0x010101u);
    // Untouched pixels come back through the inverse table too, and gamma goes back on the driver.
    const u32 back = inverse[up];
    // The trip through both byte tables may round, so the expected value is inverse[up] and not a
    // plain 0x40.
    EXPECT_EQ(SystemPixel(bitmap, 0, 3, 3), back * 0x010101u);
    EXPECT_EQ(driver.Pixel(bitmap->THandle, 0, 3, 3) & Rgb, table[back] * 0x010101u);
    EXPECT_EQ(bitmap->DriverDataNewer, 0);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapDriverTest, SmallGammaChangeOnlyFixesTheGamma) {
    kvBitmap* bitmap = kvBitmap_Create(8, 8, 0, kvPixelFormat_XRGB32);
    FillMips(bitmap, 0, 0, [](std::int32_t, std::int32_t, std::int32_t) { return 0x00404040u; });
    ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
    driver.ClearCalls();
    // A step from 1.0 to 1.05 is too small to act on: the new value is not even stored. The gamma
    // is fixed all the same, so the later request for 2.0 is ignored too. The next test shows that
    // 1.3 is large enough.
    ASSERT_TRUE(kvBitmap_SetGammaCorrection(bitmap, 1.05f, true));
    EXPECT_FLOAT_EQ(bitmap->Gamma, 1.0f);
    EXPECT_EQ(bitmap->GammaFixed, 1);
    EXPECT_TRUE(driver.Calls().empty());
    ASSERT_TRUE(kvBitmap_SetGammaValue(bitmap, 2.0f));
    EXPECT_FLOAT_EQ(bitmap->Gamma, 1.0f);
    EXPECT_EQ(driver.Pixel(bitmap->THandle, 0, 0, 0) & Rgb, 0x00404040u);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapDriverTest, LargeGammaChangeUploadsAgainWithTheNewGamma) {
    kvBitmap* bitmap = kvBitmap_Create(8, 8, 0, kvPixelFormat_XRGB32);
    FillMips(bitmap, 0, 0, [](std::int32_t, std::int32_t, std::int32_t) { return 0x00404040u; });
    ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
    WritePixel(bitmap, 1, 0, 0x00202020);  // a driver write survives the re-upload
    // The newer driver pixels have to be fetched under the old gamma before the new one is
    // applied. In the other order the 0x20 written above would be lost or corrected by the wrong
    // table.
    ASSERT_TRUE(kvBitmap_SetGammaCorrection(bitmap, 1.3f, true));
    EXPECT_FLOAT_EQ(bitmap->Gamma, 1.3f);
    EXPECT_FLOAT_EQ(bitmap->PreviousGamma, 1.3f);
    EXPECT_EQ(bitmap->GammaFixed, 1);
    kvBitmap_Gamma_BuildTables(1.3f);
    const u32* table = kvBitmap_Gamma_Table();
    EXPECT_EQ(driver.Pixel(bitmap->THandle, 0, 0, 0) & Rgb, table[0x40] * 0x010101u);
    EXPECT_EQ(driver.Pixel(bitmap->THandle, 0, 1, 0) & Rgb, table[0x20] * 0x010101u);
    // The system copy holds the plain value, and only the driver copy has table[0x20].
    EXPECT_EQ(SystemPixel(bitmap, 0, 1, 0), 0x00202020u);
    ASSERT_TRUE(kvBitmap_SetGammaValue(bitmap, 2.0f));
    EXPECT_FLOAT_EQ(bitmap->Gamma, 1.3f);
    kvBitmap_Destroy(&bitmap);
}

// ---- re-attaching setters -----------------------------------------------------------------

TEST_F(BitmapDriverTest, NewMipCountReattachesKeepingTheDriverPixels) {
    kvBitmap* bitmap = MakeFilled(64, 1);
    ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
    // This pixel exists only in the driver copy, so it reaches the new handle only if the old one
    // is copied back before it is dropped.
    WritePixel(bitmap, 9, 9, 0x00BADA55);
    driver.ClearCalls();
    ASSERT_TRUE(kvBitmap_SetMipCount(bitmap, 1));
    EXPECT_EQ(driver.CountOf("THandle_Create"), 0) << "the same count changes nothing";
    ASSERT_TRUE(kvBitmap_SetMipCount(bitmap, 3));
    EXPECT_EQ(bitmap->DriverMipCount, 3);
    ASSERT_NE(bitmap->THandle, nullptr);
    EXPECT_EQ(driver.MipCount(bitmap->THandle), 3);
    EXPECT_EQ(driver.Pixel(bitmap->THandle, 0, 9, 9) & Rgb, 0x00BADA55u);
    EXPECT_EQ(driver.LiveHandles(), 1);
    // A count of zero is refused, although zero is accepted when a bitmap is created.
    EXPECT_FALSE(kvBitmap_SetMipCount(bitmap, 0));
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapDriverTest, PreferredFormatWithAlphaReattachesInAnAlphaFormat) {
    kvBitmap* bitmap = kvBitmap_Create(16, 16, 0, kvPixelFormat_RGB565);
    FillMips(bitmap, 0, 0, [](std::int32_t, std::int32_t, std::int32_t) { return 0x1234u; });
    ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
    EXPECT_EQ(driver.FormatOf(bitmap->THandle).Flags, 0x2u);
    // The 565 pixels have no alpha of their own; the preferred format alone makes the search want
    // alpha and replaces the handle.
    ASSERT_TRUE(kvBitmap_SetPrefferedFormat(bitmap, kvPixelFormat_ARGB32));
    EXPECT_EQ(bitmap->PreferredFormat, kvPixelFormat_ARGB32);
    ASSERT_NE(bitmap->THandle, nullptr);
    EXPECT_EQ(driver.FormatOf(bitmap->THandle).PixelFormat, kvPixelFormat_ARGB32);
    EXPECT_EQ(driver.FormatOf(bitmap->THandle).Flags, 0x40002u);
    EXPECT_EQ(driver.LiveHandles(), 1);

    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForRead(bitmap, &lock, 0, 0, kvPixelFormat_RGB565, 0, 0));
    EXPECT_FALSE(kvBitmap_SetPrefferedFormat(bitmap, kvPixelFormat_XRGB32));
    EXPECT_TRUE(errors.Has("SetPrefferedFormat : not an original bitmap"));
    ASSERT_TRUE(kvBitmap_UnLock(lock));
    // The refusal above came from the open lock and left nothing behind: after the unlock the call
    // succeeds again.
    EXPECT_TRUE(kvBitmap_SetPrefferedFormat(bitmap, kvPixelFormat_ARGB32));
    kvBitmap_Destroy(&bitmap);
}

// ---- driver locks and palettes -----------------------------------------------------------------

TEST_F(BitmapDriverTest, DriverLockDescribesItsMip) {
    kvBitmap* bitmap = MakeFilled(32, 3);
    ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
    // Mip 2 of a 32-pixel bitmap is 32 >> 2 = 8 pixels wide and high, and the lock describes that
    // level, not the whole bitmap.
    kvBitmap* lock = CreateLockFromMipOnDriver(bitmap, 2, 1);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->DataOwner, bitmap);
    EXPECT_EQ(lock->LockedDriverMip, 2);
    EXPECT_EQ(lock->Info.Width, 8);
    EXPECT_EQ(lock->Info.Height, 8);
    EXPECT_EQ(lock->Info.Stride, 8);
    EXPECT_EQ(lock->Info.FirstMip, 2);
    EXPECT_EQ(lock->Info.LastMip, 2);
    EXPECT_EQ(kvBitmap_GetBits(lock), driver.Pixels(bitmap->THandle, 2));
    ASSERT_TRUE(kvBitmap_UnLock(lock));
    EXPECT_EQ(bitmap->LockCount, 0);
    // Three levels are numbered 0 to 2, so 3 is the first one outside.
    EXPECT_EQ(CreateLockFromMipOnDriver(bitmap, 3, 1), nullptr) << "outside the driver range";

    driver.Refuse("THandle_GetInfo");
    EXPECT_EQ(CreateLockFromMipOnDriver(bitmap, 0, 1), nullptr);
    EXPECT_TRUE(errors.Has("CreateLockFromMipOnDriver : UpdateInfo failed"));
    // A lock that fails halfway must give back the lock count and the reference it took on its
    // owner. Otherwise the bitmap could never be detached or freed again.
    EXPECT_EQ(bitmap->LockCount, 0);
    EXPECT_EQ(bitmap->RefCount, 1);
    driver.Allow("THandle_GetInfo");
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapDriverTest, AllocPalMakesASystemPaletteOnce) {
    kvBitmap* bitmap = kvBitmap_Create(8, 8, 0, kvPixelFormat_Pal8);
    // The key is set before the palette is made, because AllocPal copies it into the palette,
    // where the colour key becomes the key index.
    bitmap->Info.HasColorKey = 1;
    bitmap->Info.ColorKey = 5;
    ASSERT_TRUE(AllocPal(bitmap, kvPixelFormat_Pal8, nullptr));
    kvBitmap_Palette* palette = bitmap->Info.Palette;
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->Format, kvPixelFormat_XRGB32) << "a format that is not raw gives 32-bit entries";
    EXPECT_EQ(palette->EntryCount, 256);
    EXPECT_EQ(palette->HasColorKey, 1);
    EXPECT_EQ(palette->KeyIndex, 5);
    // A bitmap that already has a palette keeps it. The call succeeds and ignores the different
    // format.
    ASSERT_TRUE(AllocPal(bitmap, kvPixelFormat_RGB565, nullptr));
    EXPECT_EQ(bitmap->Info.Palette, palette);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapDriverTest, AllocPalGivesTheHandleADriverPalette) {
    driver.Formats.push_back({kvPixelFormat_Pal8, 0x2});
    // Flag 0x8 marks an entry usable for palettes, which the standard list lacks. A driver palette
    // is a handle of its own and goes through the same format search, so the entry must be present
    // before AllocPal is called.
    driver.Formats.push_back({kvPixelFormat_XRGB32, 0x8});
    driver.OfferPaletteAndAlphaWords();
    kvBitmap* bitmap = MakeFilled(8);
    ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
    ASSERT_TRUE(AllocPal(bitmap, kvPixelFormat_XRGB32, &driver));
    kvBitmap_Palette* palette = bitmap->DriverInfo.Palette;
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->Driver, &driver);
    EXPECT_EQ(driver.PaletteOf(bitmap->THandle), palette->THandle);
    EXPECT_EQ(driver.FormatOf(palette->THandle).Flags, 0x8u);
    ASSERT_NE(bitmap->Info.Palette, nullptr) << "the system side gets a copy";
    // The two sides must not share one palette object, since the driver's one is tied to a handle
    // that goes away on detach.
    EXPECT_NE(bitmap->Info.Palette, palette);

    kvBitmap* other = MakeFilled(8);
    ASSERT_TRUE(kvBitmap_AttachToDriver(other, &driver, 0));
    // Refusing only after the attach lets the palette handle be created first, so the failure
    // leaves one handle to clean up. The count taken next includes the handles of both bitmaps and
    // the first palette.
    driver.Refuse("THandle_SetPalette");
    const int live = driver.LiveHandles();
    EXPECT_FALSE(AllocPal(other, kvPixelFormat_XRGB32, &driver));
    EXPECT_TRUE(errors.Has("AllocPal : THandle_SetPalette"));
    EXPECT_EQ(other->DriverInfo.Palette, nullptr);
    EXPECT_EQ(driver.LiveHandles(), live) << "the refused palette's handle is destroyed";
    kvBitmap_Destroy(&other);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapDriverTest, PalettizedDriverCopyKeepsItsPaletteOnTheDriver) {
    driver.Formats.push_back({kvPixelFormat_Pal8, 0x2});
    driver.Formats.push_back({kvPixelFormat_XRGB32, 0x8});
    driver.OfferPaletteAndAlphaWords();
    kvBitmap* bitmap = kvBitmap_Create(8, 8, 0, kvPixelFormat_Pal8);
    kvBitmap_Palette* palette = kvBitmap_Palette_Create(kvPixelFormat_XRGB32, 256);
    ASSERT_TRUE(kvBitmap_Palette_SetEntry(palette, 3, 0x00102030));
    ASSERT_TRUE(kvBitmap_SetPalette(bitmap, palette));
    // The bitmap holds its own claim on the palette after kvBitmap_SetPalette, so the local one
    // can be dropped before the palette is used.
    kvBitmap_Palette_Destroy(&palette);
    FillMips(bitmap, 0, 0, [](std::int32_t, std::int32_t x, std::int32_t) { return static_cast<u32>(x); });

    ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
    EXPECT_EQ(driver.FormatOf(bitmap->THandle).PixelFormat, kvPixelFormat_Pal8);
    kvBitmap_Palette* driverPalette = bitmap->DriverInfo.Palette;
    ASSERT_NE(driverPalette, nullptr);
    EXPECT_EQ(driver.PaletteOf(bitmap->THandle), driverPalette->THandle);
    u32 entry = 0;
    ASSERT_TRUE(kvBitmap_Palette_GetEntry(driverPalette, 3, &entry));
    EXPECT_EQ(entry & Rgb, 0x00102030u);
    // Column 5 was filled with index 5. Looking indices up as colours during the upload would
    // change this byte.
    EXPECT_EQ(driver.Pixels(bitmap->THandle, 0)[5], 5) << "indices are uploaded as they are";

    // Detaching drops the driver's palette, but the system side must still be able to resolve
    // index 3 to the same colour.
    ASSERT_TRUE(kvBitmap_DetachDriver(bitmap, true));
    EXPECT_EQ(bitmap->DriverInfo.Palette, nullptr);
    ASSERT_NE(bitmap->Info.Palette, nullptr);
    ASSERT_TRUE(kvBitmap_Palette_GetEntry(bitmap->Info.Palette, 3, &entry));
    EXPECT_EQ(entry & Rgb, 0x00102030u);
    kvBitmap_Destroy(&bitmap);
}

}  // namespace
