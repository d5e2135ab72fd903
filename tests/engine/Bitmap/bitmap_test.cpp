/*
 * Exercises bitmap records through their whole life: creation and its size limits, locking, pixel
 * access, format conversion, blitting and release. The usual path is to create a bitmap, lock a
 * mip, reach the pixels through kvBitmap_GetBits, unlock and destroy, reading the record's own
 * fields between the steps. Two counters carry most of the checks: LockCount goes up by one for a
 * read lock and down by one for each write-locked mip, while RefCount holds the creator's
 * reference plus those held by locks. Refused calls are checked twice, by the message they log and
 * by counters that must end where they began. Bitmaps have to be unlocked before the final
 * destroy, or the fixture's live-record comparison fails.
 */
#include "engine/Bitmap/bitmap.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap_local.h"
#include "engine/Bitmap/palette.h"
#include "tests/support/engineerrors.h"

namespace {

using testsupport::EngineErrors;

// Compares the number of live records before and after a test, so the check is relative and does
// not need the count to start at zero. A fatal ASSERT leaves the test body early and skips the
// destroys that follow, so a leak reported next to another failure may only be its consequence.
class BitmapTest : public ::testing::Test {
protected:
    void SetUp() override { start_ = kvBitmap_LiveCount(); }
    void TearDown() override { EXPECT_EQ(kvBitmap_LiveCount(), start_) << "bitmap records leaked"; }

private:
    std::int32_t start_ = 0;
};

// The index counts 32-bit pixels, not bytes, and the caller works in the row stride: pixel (1, 1)
// of a bitmap with stride 8 is index 9, byte offset 36. Copying with memcpy avoids any alignment
// or aliasing demand on the buffer.
std::uint32_t Read32(const void* bits, std::size_t index) {
    std::uint32_t value;
    std::memcpy(&value, static_cast<const std::uint8_t*>(bits) + index * 4, 4);
    return value;
}

// Fills mip 0 through a write lock: pixel (x, y) = 1000 * y + x + 1.
void FillPattern32(kvBitmap* bitmap) {
    kvBitmap* lock = nullptr;
    // A fatal assertion in a helper returns from the helper only. The calling test carries on, so
    // a failure here can be followed by further failures in the caller.
    ASSERT_TRUE(kvBitmap_LockForWrite(bitmap, &lock, 0, 0));
    auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    ASSERT_NE(bits, nullptr);
    for (std::int32_t y = 0; y < lock->Info.Height; ++y)
        for (std::int32_t x = 0; x < lock->Info.Width; ++x) {
            // The final + 1 keeps pixel (0, 0) from being 0, so a copied pixel can be told from a
            // zeroed destination. Values stay unique up to a width of 1000: row 0 then ends at
            // 1000 and row 1 starts at 1001.
            const std::uint32_t value = static_cast<std::uint32_t>(1000 * y + x + 1);
            // Stride is counted in pixels, so the byte offset is scaled by 4 only after the row
            // and column are added.
            std::memcpy(bits + (static_cast<std::size_t>(y) * lock->Info.Stride + x) * 4, &value, 4);
        }
    ASSERT_TRUE(kvBitmap_UnLock(lock));
}

TEST_F(BitmapTest, CreateSetsInfoAndMakesPixelsOnFirstWriteLock) {
    // The third argument is the requested driver mip count; 0 comes out as 1 in DriverMipCount.
    kvBitmap* bitmap = kvBitmap_Create(64, 32, 0, kvPixelFormat_XRGB32);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->RefCount, 1);
    EXPECT_EQ(bitmap->DriverMipCount, 1);
    EXPECT_EQ(bitmap->Info.Width, 64);
    EXPECT_EQ(bitmap->Info.Height, 32);
    EXPECT_EQ(bitmap->Info.Stride, 64);
    EXPECT_EQ(bitmap->Info.FirstMip, 0);
    EXPECT_EQ(bitmap->Info.LastMip, 0);
    EXPECT_EQ(bitmap->Info.HasColorKey, 0);
    EXPECT_FLOAT_EQ(bitmap->Gamma, 1.0f);
    EXPECT_FLOAT_EQ(bitmap->PreviousGamma, 1.0f);
    // Creation allocates no pixel memory; a mip's buffer appears when that mip is first locked.
    for (std::uint8_t* mip : bitmap->Mips) EXPECT_EQ(mip, nullptr);

    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForWrite(bitmap, &lock, 0, 0));
    ASSERT_NE(bitmap->Mips[0], nullptr);
    // The allocator may round a request up, so the usable size is a lower-bound check against 64 *
    // 32 * 4 = 8192 bytes. malloc_usable_size is only defined for pointers from the malloc family,
    // so Mips[0] has to be the start of such a block.
    EXPECT_GE(malloc_usable_size(bitmap->Mips[0]), 64u * 32u * 4u);
    EXPECT_EQ(kvBitmap_GetBits(lock), bitmap->Mips[0]);
    EXPECT_EQ(lock->DataOwner, bitmap);
    EXPECT_EQ(lock->LockOwner, bitmap);
    // A write lock is counted downward, which is how it is told from read locks, which count
    // upward.
    EXPECT_EQ(bitmap->LockCount, -1);
    // One reference from creation plus two from the lock, which holds the bitmap as LockOwner and
    // as DataOwner.
    EXPECT_EQ(bitmap->RefCount, 3);
    // The whole buffer is writable (a short buffer would be caught by the heap checkers).
    std::memset(kvBitmap_GetBits(lock), 0x5A, 64 * 32 * 4);
    EXPECT_TRUE(kvBitmap_UnLock(lock));
    EXPECT_EQ(bitmap->LockCount, 0);
    EXPECT_EQ(bitmap->RefCount, 1);
    // True means the last reference was dropped; the caller's pointer is cleared at the same time.
    EXPECT_TRUE(kvBitmap_Destroy(&bitmap));
    EXPECT_EQ(bitmap, nullptr);
}

TEST_F(BitmapTest, CreateKeepsRequestedDriverMipCount) {
    kvBitmap* bitmap = kvBitmap_Create(16, 16, 4, kvPixelFormat_RGB565);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->DriverMipCount, 4);
    EXPECT_TRUE(kvBitmap_Destroy(&bitmap));
}

TEST_F(BitmapTest, CreateRefusesWaveletAndUnknownFormats) {
    struct Case {
        kvPixelFormat format;
        const char* message;
    };
    const Case cases[] = {
        {kvPixelFormat_Wavelet, "Kv 1.0 does not support Wavelet Images"},
        {21, "kvBitmap : invalid pixel format"},
        {-1, "kvBitmap : invalid pixel format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Taken for each case, so a refusal that had already claimed a record and kept it would
        // show up in the comparison below.
        const std::int32_t live = kvBitmap_LiveCount();
        EngineErrors errors;
        EXPECT_EQ(kvBitmap_Create(8, 8, 0, c.format), nullptr);
        EXPECT_TRUE(errors.Has(c.message));
        // Read before the kvBitmap_CreateFromInfo call below, so the single entry belongs to
        // kvBitmap_Create alone.
        EXPECT_EQ(errors.Count(), 1);
        kvBitmap_Info info{};
        info.Width = info.Height = info.Stride = 8;
        info.Format = c.format;
        // Both ways of creating a bitmap must refuse the same formats, even when the sizes in the
        // info are fine.
        EXPECT_EQ(kvBitmap_CreateFromInfo(&info), nullptr);
        EXPECT_EQ(kvBitmap_LiveCount(), live);
    }
}

TEST_F(BitmapTest, CreateRefusesSizesWhoseBufferDoesNotFit) {
    struct Case {
        std::int32_t width, height;
        kvPixelFormat format;
    };
    // The limit is on bytes and must be computed wider than 32 bits: 65536 * 65536 * 4 is 2^34,
    // whose low 32 bits are 0, and 46341 squared is 2147488281 pixels before the 4 bytes each are
    // counted. The last case shows why the signs need their own test: two negative sizes multiply
    // to a positive number.
    const Case cases[] = {
        {65536, 65536, kvPixelFormat_XRGB32},  // wraps to 0 in 32 bits
        {46341, 46341, kvPixelFormat_XRGB32},  // just past 2^31
        {65536, 32768, kvPixelFormat_Gray8},   // exactly 2^31
        {-1, 4, kvPixelFormat_XRGB32},
        {4, -1, kvPixelFormat_XRGB32},
        {-65536, -65536, kvPixelFormat_XRGB32},  // positive product, negative sizes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::int32_t live = kvBitmap_LiveCount();
        EngineErrors errors;
        EXPECT_EQ(kvBitmap_Create(c.width, c.height, 0, c.format), nullptr);
        EXPECT_TRUE(errors.Has("kvBitmap : bitmap size too large"));
        EXPECT_EQ(kvBitmap_LiveCount(), live);
    }
}

// 0x7FFFFFFF * 1 * 1 byte is 2^31 - 1, one byte below the 65536 x 32768 Gray8 case that is
// refused, so the two tests pin the limit from both sides.
TEST_F(BitmapTest, CreateAcceptsTheLargestBufferThatFits) {
    // No pixels are made at creation, so this costs nothing.
    kvBitmap* bitmap = kvBitmap_Create(0x7FFFFFFF, 1, 0, kvPixelFormat_Gray8);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(kvBitmap_Destroy(&bitmap));
}

TEST_F(BitmapTest, CreateFromInfoRaisesStrideAndRefusesWrappingStride) {
    kvBitmap_Info info{};
    info.Width = 10;
    info.Height = 3;
    // Narrower than the width of 10, so rows would overlap; creation lifts it to the width instead
    // of refusing the info.
    info.Stride = 4;
    info.Format = kvPixelFormat_RGB565;
    kvBitmap* bitmap = kvBitmap_CreateFromInfo(&info);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Info.Stride, 10);
    EXPECT_EQ(bitmap->DriverMipCount, 1);
    EXPECT_TRUE(kvBitmap_Destroy(&bitmap));

    // 2^30 pixels of stride x 4 rows x 1 byte = 2^32, which is 0 in 32-bit arithmetic.
    info.Width = 4;
    info.Height = 4;
    info.Stride = 0x40000000;
    info.Format = kvPixelFormat_Gray8;
    EngineErrors errors;
    // Width and height alone need just 16 bytes, so this is refused only if the size is computed
    // from the stride.
    EXPECT_EQ(kvBitmap_CreateFromInfo(&info), nullptr);
    EXPECT_TRUE(errors.Has("kvBitmap : bitmap size too large"));
}

// Follows the palette's count through its holders: 1 for the test, 2 once the bitmap holds it, 3
// while a lock is out, then back down in reverse order. The test keeps its own reference
// throughout, which is what makes it valid to read the count after the bitmap is gone.
TEST_F(BitmapTest, CreateFromInfoTakesAPaletteReference) {
    kvBitmap_Palette* palette = kvBitmap_Palette_Create(kvPixelFormat_XRGB32, 256);
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(palette->RefCount, 1);
    kvBitmap_Info info{};
    info.Width = info.Height = info.Stride = 4;
    info.Format = kvPixelFormat_Pal8;
    info.Palette = palette;
    kvBitmap* bitmap = kvBitmap_CreateFromInfo(&info);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Info.Palette, palette);
    EXPECT_EQ(palette->RefCount, 2);
    EXPECT_EQ(kvBitmap_GetPalette(bitmap), palette);

    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForReadNative(bitmap, &lock, 0, 0));
    EXPECT_EQ(lock->Info.Palette, palette);
    // The lock carries its own palette reference, so the palette stays alive for as long as the
    // lock is out.
    EXPECT_EQ(palette->RefCount, 3);
    EXPECT_TRUE(kvBitmap_UnLock(lock));
    EXPECT_EQ(palette->RefCount, 2);

    EXPECT_TRUE(kvBitmap_Destroy(&bitmap));
    EXPECT_EQ(palette->RefCount, 1);
    EXPECT_TRUE(kvBitmap_Palette_Destroy(&palette));
}

// Needs no bitmap record, only an info, so it runs without the leak-checking fixture.
TEST(BitmapMipBytes, ShiftsStrideAndHeightWithRoundingUp) {
    kvBitmap_Info info{};
    info.Width = 5;
    info.Stride = 7;
    info.Height = 3;
    info.Format = kvPixelFormat_XRGB32;
    struct Case {
        std::int32_t mip;
        std::uint32_t bytes;
    };
    // Each level halves and rounds up, never below 1. Stride 7 gives 4, 2, 1 and height 3 gives 2,
    // 1, 1, so mip 1 takes 4 * 2 * 4 = 32 bytes and mips from 3 on stay at one 4-byte pixel.
    // Rounding down would give 3 * 1 * 4 = 12 bytes at mip 1.
    const Case cases[] = {{0, 7 * 3 * 4}, {1, 4 * 2 * 4}, {2, 2 * 1 * 4}, {3, 4}, {7, 4}};
    for (const Case& c : cases) {
        // Starts at a value that no case expects, so a call that returned true without storing a
        // size would be noticed.
        std::uint32_t bytes = 123;
        EXPECT_TRUE(kvBitmap_MipBytes(info, c.mip, bytes)) << c.mip;
        EXPECT_EQ(bytes, c.bytes) << c.mip;
    }
    // Width and stride are reduced separately: 5 / 4 and 7 / 4 both round up to 2, and 3 / 4
    // rounds up to 1. The result describes that single level, so FirstMip and LastMip both become
    // 2.
    const kvBitmap_Info mip2 = kvBitmap_MipInfo(info, 2);
    EXPECT_EQ(mip2.Width, 2);
    EXPECT_EQ(mip2.Height, 1);
    EXPECT_EQ(mip2.Stride, 2);
    EXPECT_EQ(mip2.FirstMip, 2);
    EXPECT_EQ(mip2.LastMip, 2);
}

TEST(BitmapMipBytes, RefusesNegativeAndOversizedBuffers) {
    kvBitmap_Info info{};
    info.Format = kvPixelFormat_ARGB32;
    struct Case {
        std::int32_t stride, height;
    };
    // 32768 * 16384 * 4 is exactly 2^31, the smallest size that is refused. 0x7FFFFFFF squared
    // times 4 comes close to 2^64 and no longer fits a signed 64-bit product, so widening the
    // multiplication is not enough by itself.
    const Case cases[] = {{-2, 4}, {4, -2}, {65536, 65536}, {0x7FFFFFFF, 0x7FFFFFFF}, {32768, 16384}};
    for (const Case& c : cases) {
        info.Stride = c.stride;
        info.Height = c.height;
        EngineErrors errors;
        std::uint32_t bytes = 0;
        EXPECT_FALSE(kvBitmap_MipBytes(info, 0, bytes)) << c.stride << " x " << c.height;
        EXPECT_TRUE(errors.Has("kvBitmap : bitmap size too large"));
        EXPECT_EQ(errors.Count(), 1);
    }
    // The same 2^31-byte size at mip 1 is a quarter and fits.
    info.Stride = 32768;
    info.Height = 16384;
    std::uint32_t bytes = 0;
    EXPECT_TRUE(kvBitmap_MipBytes(info, 1, bytes));
    EXPECT_EQ(bytes, 16384u * 8192u * 4u);
}

// A request for the bitmap's own format and colour key needs no conversion, so the lock points at
// the owner's memory. Mip 2 lies past the bitmap's LastMip of 0 and can still be read-locked; its
// size is 64 / 4 by 32 / 4.
TEST_F(BitmapTest, ReadLockOfMip2SharesTheOwnersBuffer) {
    kvBitmap* bitmap = kvBitmap_Create(64, 32, 0, kvPixelFormat_XRGB32);
    ASSERT_NE(bitmap, nullptr);
    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForRead(bitmap, &lock, 2, 2, kvPixelFormat_XRGB32, 0, 0));
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->Info.Width, 16);
    EXPECT_EQ(lock->Info.Height, 8);
    EXPECT_EQ(lock->Info.Stride, 16);
    EXPECT_EQ(lock->Info.FirstMip, 2);
    EXPECT_EQ(lock->Info.LastMip, 2);
    // The read lock itself caused this buffer to be made, as nothing has written to the bitmap.
    ASSERT_NE(bitmap->Mips[2], nullptr);
    EXPECT_EQ(kvBitmap_GetBits(lock), bitmap->Mips[2]);
    EXPECT_EQ(bitmap->LockCount, 1);
    EXPECT_EQ(bitmap->RefCount, 3);  // LockOwner and DataOwner
    EXPECT_TRUE(kvBitmap_UnLock(lock));
    EXPECT_EQ(bitmap->LockCount, 0);
    EXPECT_EQ(bitmap->RefCount, 1);
    EXPECT_TRUE(kvBitmap_Destroy(&bitmap));
}

TEST_F(BitmapTest, ReadLockWithAnotherKeyConverts) {
    kvBitmap* bitmap = kvBitmap_Create(4, 4, 0, kvPixelFormat_XRGB32);
    ASSERT_NE(bitmap, nullptr);
    FillPattern32(bitmap);
    kvBitmap* lock = nullptr;
    // The format matches the bitmap's, but a colour key is switched on that the bitmap does not
    // have. That difference alone forces a converted copy.
    ASSERT_TRUE(kvBitmap_LockForRead(bitmap, &lock, 0, 0, kvPixelFormat_XRGB32, 1, 0xFFFFFFFFu));
    EXPECT_NE(kvBitmap_GetBits(lock), bitmap->Mips[0]);
    // The converted pixels belong to the lock, so there is no data owner and one reference fewer
    // on the bitmap than with a shared lock.
    EXPECT_EQ(lock->DataOwner, nullptr);
    EXPECT_EQ(lock->Info.HasColorKey, 1);
    EXPECT_EQ(bitmap->RefCount, 2);  // a converted lock holds only LockOwner
    EXPECT_TRUE(kvBitmap_UnLock(lock));
    EXPECT_EQ(bitmap->RefCount, 1);
    EXPECT_TRUE(kvBitmap_Destroy(&bitmap));
}

TEST_F(BitmapTest, ConvertedLockShows565PixelsAs8888) {
    // Stride wider than the width: the conversion must follow rows, not the packed size.
    kvBitmap_Info info{};
    info.Width = 3;
    info.Height = 2;
    info.Stride = 5;
    info.Format = kvPixelFormat_RGB565;
    kvBitmap* bitmap = kvBitmap_CreateFromInfo(&info);
    ASSERT_NE(bitmap, nullptr);
    // Pure red, green and blue in the first row; white, black and a middle grey (16, 32, 16 in
    // 5-6-5 units) in the second.
    const std::uint16_t pixels[2][3] = {{0xF800, 0x07E0, 0x001F}, {0xFFFF, 0x0000, 0x8410}};
    kvBitmap* write = nullptr;
    ASSERT_TRUE(kvBitmap_LockForWrite(bitmap, &write, 0, 0));
    auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(write));
    ASSERT_NE(bits, nullptr);
    std::memset(bits, 0xEE, 5 * 2 * 2);  // padding that must not show up
    // A row starts every 5 * 2 = 10 bytes but only 3 * 2 = 6 of them are pixels, which leaves 4
    // bytes of 0xEE filler at the end of each row.
    for (int y = 0; y < 2; ++y) std::memcpy(bits + y * 5 * 2, pixels[y], 3 * 2);
    ASSERT_TRUE(kvBitmap_UnLock(write));

    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForRead(bitmap, &lock, 0, 0, kvPixelFormat_ARGB32, 0, 0));
    EXPECT_EQ(lock->Info.Format, kvPixelFormat_ARGB32);
    EXPECT_EQ(lock->Info.Width, 3);
    // The converted copy is packed to its width and does not inherit the source stride of 5, which
    // is why the loop below indexes with y * 3 + x.
    EXPECT_EQ(lock->Info.Stride, 3);
    EXPECT_EQ(bitmap->LockCount, 1);
    const void* converted = kvBitmap_GetBits(lock);
    ASSERT_NE(converted, nullptr);
    EXPECT_NE(converted, bitmap->Mips[0]);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            std::int32_t r, g, b, a, er, eg, eb, ea;
            kvPixelFormat_DecomposePixel(kvPixelFormat_ARGB32, Read32(converted, y * 3 + x), r, g, b, a);
            kvPixelFormat_DecomposePixel(kvPixelFormat_RGB565, pixels[y][x], er, eg, eb, ea);
            // The tolerances leave the widening method open. A full 5-bit channel becomes 248 by
            // shifting or 255 by repeating bits, a gap of 7; a full 6-bit channel becomes 252 or
            // 255, a gap of 3. Alpha is not compared.
            EXPECT_NEAR(r, er, 8);
            EXPECT_NEAR(g, eg, 4);
            EXPECT_NEAR(b, eb, 8);
        }
    // Pure red has no green or blue, and black stays black.
    EXPECT_EQ(Read32(converted, 0) & 0x0000FFFFu, 0u);
    // Index 4 is 1 * 3 + 1, the black pixel at (1, 1). The mask drops the top byte because the
    // alpha given to an opaque source is not part of this check.
    EXPECT_EQ(Read32(converted, 4) & 0x00FFFFFFu, 0u);
    EXPECT_TRUE(kvBitmap_UnLock(lock));
    EXPECT_EQ(bitmap->LockCount, 0);
    EXPECT_EQ(bitmap->RefCount, 1);
    EXPECT_TRUE(kvBitmap_Destroy(&bitmap));
}

// One writer or several readers may hold a bitmap, not both. A refused call must leave LockCount,
// RefCount and the output pointer as they were, otherwise the later unlock would not bring the
// bitmap back to its idle state.
TEST_F(BitmapTest, LocksExcludeEachOtherAndLeaveCountsAlone) {
    kvBitmap* bitmap = kvBitmap_Create(8, 8, 0, kvPixelFormat_XRGB32);
    ASSERT_NE(bitmap, nullptr);
    kvBitmap* write = nullptr;
    ASSERT_TRUE(kvBitmap_LockForWrite(bitmap, &write, 0, 0));
    {
        EngineErrors errors;
        kvBitmap* other = nullptr;
        EXPECT_FALSE(kvBitmap_LockForWrite(bitmap, &other, 0, 0));
        EXPECT_TRUE(errors.Has("LockForWrite : already locked"));
        EXPECT_FALSE(kvBitmap_LockForWriteFormat(bitmap, &other, 0, 0, kvPixelFormat_XRGB32));
        EXPECT_FALSE(kvBitmap_LockForRead(bitmap, &other, 0, 0, kvPixelFormat_XRGB32, 0, 0));
        EXPECT_TRUE(errors.Has("LockForRead : already locked"));
        EXPECT_FALSE(kvBitmap_LockForReadNative(bitmap, &other, 0, 0));
        // Four refused calls, one entry each: a failed lock logs once and not again at every level
        // it passes through.
        EXPECT_EQ(errors.Count(), 4);
        EXPECT_EQ(other, nullptr);
        EXPECT_EQ(bitmap->LockCount, -1);
        EXPECT_EQ(bitmap->RefCount, 3);
    }
    ASSERT_TRUE(kvBitmap_UnLock(write));

    kvBitmap* reads[2] = {};
    ASSERT_TRUE(kvBitmap_LockForReadNative(bitmap, &reads[0], 0, 0));
    ASSERT_TRUE(kvBitmap_LockForRead(bitmap, &reads[1], 0, 0, kvPixelFormat_XRGB32, 0, 0));
    // Readers add up whichever read function they came from, so the native lock and the one naming
    // the same format count alike.
    EXPECT_EQ(bitmap->LockCount, 2);
    {
        EngineErrors errors;
        kvBitmap* other = nullptr;
        EXPECT_FALSE(kvBitmap_LockForWrite(bitmap, &other, 0, 0));
        EXPECT_TRUE(errors.Has("LockForWrite : already locked"));
        EXPECT_EQ(bitmap->LockCount, 2);
        // One reference from creation and two for each of the two shared read locks.
        EXPECT_EQ(bitmap->RefCount, 5);
    }
    // A lock can never be locked itself.
    {
        EngineErrors errors;
        kvBitmap* nested = nullptr;
        EXPECT_FALSE(kvBitmap_LockForReadNative(reads[0], &nested, 0, 0));
        EXPECT_TRUE(errors.Has("LockForRead : already locked"));
        EXPECT_FALSE(kvBitmap_LockForWrite(reads[0], &nested, 0, 0));
        EXPECT_TRUE(errors.Has("LockForWrite : already locked"));
    }
    // Releases every lock in the array, which is the counterpart of a call that locked a range,
    // but it also takes locks gathered one by one as here.
    EXPECT_TRUE(kvBitmap_UnLockArray(reads, 2));
    EXPECT_EQ(bitmap->LockCount, 0);
    EXPECT_EQ(bitmap->RefCount, 1);
    EXPECT_TRUE(kvBitmap_Destroy(&bitmap));
}

TEST_F(BitmapTest, InvalidMipRangesAreRefused) {
    kvBitmap_Info info{};
    info.Width = info.Height = info.Stride = 16;
    info.Format = kvPixelFormat_XRGB32;
    // Starting at mip 1 makes mip 0 invalid for this bitmap, although it would be the usual choice
    // elsewhere.
    info.FirstMip = 1;
    info.LastMip = 1;
    kvBitmap* bitmap = kvBitmap_CreateFromInfo(&info);
    ASSERT_NE(bitmap, nullptr);
    struct Case {
        std::int32_t first, last;
    };
    // In turn: a range that begins below FirstMip, one that reaches too high, one that is reversed
    // and one that is negative. Passing LastMip is no error in itself, as write locks may extend
    // it, but 8 is refused.
    const Case cases[] = {{0, 1}, {1, 8}, {3, 2}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
        // Ten slots are more than the widest range, 1..8, could fill.
        kvBitmap* locks[10] = {};
        EngineErrors errors;
        EXPECT_FALSE(kvBitmap_LockForRead(bitmap, locks, c.first, c.last, kvPixelFormat_XRGB32, 0, 0));
        EXPECT_TRUE(errors.Has("LockForRead : invalid mip"));
        EXPECT_FALSE(kvBitmap_LockForWrite(bitmap, locks, c.first, c.last));
        EXPECT_TRUE(errors.Has("LockForWrite : System : invalid mip"));
        EXPECT_FALSE(kvBitmap_LockForWriteFormat(bitmap, locks, c.first, c.last, kvPixelFormat_XRGB32));
        EXPECT_TRUE(errors.Has("LockForWrite : invalid System mip"));
        // The range is checked before anything lasting happens, so no part of it stays locked, not
        // even the valid mip 1 in 0..1.
        EXPECT_EQ(bitmap->LockCount, 0);
        EXPECT_EQ(bitmap->RefCount, 1);
    }
    EXPECT_TRUE(kvBitmap_Destroy(&bitmap));
}

TEST_F(BitmapTest, WriteFormatMustBeTheSystemFormat) {
    kvBitmap* bitmap = kvBitmap_Create(8, 8, 0, kvPixelFormat_XRGB32);
    ASSERT_NE(bitmap, nullptr);
    EngineErrors errors;
    kvBitmap* lock = nullptr;
    // Format 0 is the unbound driver format and must not count as it.
    for (kvPixelFormat format : {kvPixelFormat_RGB565, kvPixelFormat_Invalid}) {
        EXPECT_FALSE(kvBitmap_LockForWriteFormat(bitmap, &lock, 0, 0, format));
        EXPECT_TRUE(errors.Has("LockForWriteFormat : must be System or Driver Format !"));
    }
    // Naming the bitmap's own format is the accepted case, and it hands out the owner's buffer
    // without a copy.
    ASSERT_TRUE(kvBitmap_LockForWriteFormat(bitmap, &lock, 0, 0, kvPixelFormat_XRGB32));
    EXPECT_EQ(kvBitmap_GetBits(lock), bitmap->Mips[0]);
    EXPECT_TRUE(kvBitmap_UnLock(lock));
    EXPECT_TRUE(kvBitmap_Destroy(&bitmap));
}

// The bitmap starts with mip 0 only. Write-locking 0..2 raises LastMip to 2, makes the two new
// buffers and returns one lock per level, in mip order.
TEST_F(BitmapTest, WriteLockBeyondLastMipMakesTheMips) {
    kvBitmap* bitmap = kvBitmap_Create(16, 8, 0, kvPixelFormat_XRGB32);
    ASSERT_NE(bitmap, nullptr);
    kvBitmap* locks[3] = {};
    ASSERT_TRUE(kvBitmap_LockForWrite(bitmap, locks, 0, 2));
    EXPECT_EQ(bitmap->Info.LastMip, 2);
    // Minus one for each of the three mips, so the bitmap is free again only when all three locks
    // have been released.
    EXPECT_EQ(bitmap->LockCount, -3);
    const std::int32_t widths[] = {16, 8, 4}, heights[] = {8, 4, 2};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(locks[i], nullptr);
        EXPECT_EQ(locks[i]->Info.FirstMip, i);
        EXPECT_EQ(locks[i]->Info.Width, widths[i]);
        EXPECT_EQ(locks[i]->Info.Height, heights[i]);
        EXPECT_EQ(kvBitmap_GetBits(locks[i]), bitmap->Mips[i]);
    }
    EXPECT_TRUE(kvBitmap_UnLockArray(locks, 3));
    // kvBitmap_UnLockArray clears the entries it releases, so the array holds no stale lock
    // pointers.
    for (kvBitmap* lock : locks) EXPECT_EQ(lock, nullptr);
    EXPECT_EQ(bitmap->LockCount, 0);
    EXPECT_EQ(bitmap->RefCount, 1);
    EXPECT_TRUE(kvBitmap_Destroy(&bitmap));
}

// kvBitmap_UnLock is the release that records a change, while kvBitmap_UnLockArray gives a write
// lock back without setting MipWritten. Code that relies on that mark must therefore choose the
// release with care.
TEST_F(BitmapTest, WriteBackMarksTheMipWrittenButUnLockArrayDoesNot) {
    struct Case {
        bool writeBack;
        std::int32_t mip;
    };
    const Case cases[] = {{true, 0}, {false, 0}, {true, 1}, {false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.writeBack ? "UnLock" : "UnLockArray") + " mip " + std::to_string(c.mip));
        kvBitmap* bitmap = kvBitmap_Create(8, 8, 0, kvPixelFormat_XRGB32);
        ASSERT_NE(bitmap, nullptr);
        kvBitmap* lock = nullptr;
        ASSERT_TRUE(kvBitmap_LockForWrite(bitmap, &lock, c.mip, c.mip));
        if (c.writeBack)
            EXPECT_TRUE(kvBitmap_UnLock(lock));
        else
            EXPECT_TRUE(kvBitmap_UnLockArray(&lock, 1));
        // Looks at every level, so a mark set at the wrong index fails too. With mip 1 and
        // kvBitmap_UnLock only MipWritten[1] may be 1, which shows that the mark follows the mip
        // of the owner that was locked.
        for (std::int32_t m = 0; m < kvBitmap_MaxMips; ++m)
            EXPECT_EQ(bitmap->MipWritten[m], c.writeBack && m == c.mip ? 1 : 0) << m;
        EXPECT_EQ(bitmap->LockCount, 0);
        EXPECT_TRUE(kvBitmap_Destroy(&bitmap));
    }
}

// A write lock can gain a palette while it is out. kvBitmap_UnLock moves it to the owner, and
// kvBitmap_UnLockArray leaves the owner without one.
TEST_F(BitmapTest, PaletteOfAWriteLockGoesToTheOwnerOnWriteBackOnly) {
    for (const bool writeBack : {true, false}) {
        SCOPED_TRACE(writeBack ? "UnLock" : "UnLockArray");
        kvBitmap* bitmap = kvBitmap_Create(4, 4, 0, kvPixelFormat_Pal8);
        ASSERT_NE(bitmap, nullptr);
        kvBitmap* lock = nullptr;
        ASSERT_TRUE(kvBitmap_LockForWrite(bitmap, &lock, 0, 0));
        // As a conversion into the lock leaves a palette it made.
        kvBitmap_Palette* palette = kvBitmap_Palette_Create(kvPixelFormat_XRGB32, 256);
        ASSERT_NE(palette, nullptr);
        // The creation reference is handed to the lock here, so the test does not destroy the
        // palette itself. Its count is read only in the write-back case, where the owner still
        // holds it.
        lock->Info.Palette = palette;
        if (writeBack)
            EXPECT_TRUE(kvBitmap_UnLock(lock));
        else
            EXPECT_TRUE(kvBitmap_UnLockArray(&lock, 1));
        if (writeBack) {
            EXPECT_EQ(bitmap->Info.Palette, palette);
            EXPECT_EQ(palette->RefCount, 1);  // the lock's reference went with the lock
        } else {
            EXPECT_EQ(bitmap->Info.Palette, nullptr);
        }
        EXPECT_TRUE(kvBitmap_Destroy(&bitmap));
    }
}

// kvBitmap_UnLock writes back only for write locks; after a read lock the mip must not look
// changed.
TEST_F(BitmapTest, ReadLockReleaseDoesNotMarkTheMip) {
    kvBitmap* bitmap = kvBitmap_Create(8, 8, 0, kvPixelFormat_XRGB32);
    ASSERT_NE(bitmap, nullptr);
    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForReadNative(bitmap, &lock, 0, 0));
    EXPECT_TRUE(kvBitmap_UnLock(lock));
    EXPECT_EQ(bitmap->MipWritten[0], 0);
    EXPECT_TRUE(kvBitmap_Destroy(&bitmap));
}

// A lock is a kvBitmap too, so kvBitmap_Destroy accepts it. The effect must match kvBitmap_UnLock:
// LockCount returns from -1 to 0 and both references the lock held on its owner are dropped.
TEST_F(BitmapTest, DestroyOnALockUnlocksIt) {
    kvBitmap* bitmap = kvBitmap_Create(8, 8, 0, kvPixelFormat_XRGB32);
    ASSERT_NE(bitmap, nullptr);
    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForWrite(bitmap, &lock, 0, 0));
    EXPECT_TRUE(kvBitmap_Destroy(&lock));
    EXPECT_EQ(lock, nullptr);
    EXPECT_EQ(bitmap->LockCount, 0);
    EXPECT_EQ(bitmap->RefCount, 1);
    EXPECT_EQ(bitmap->MipWritten[0], 1);  // with write-back
    EXPECT_NE(bitmap->Mips[0], nullptr);  // the lock's release keeps the owner's pixels
    EXPECT_TRUE(kvBitmap_Destroy(&bitmap));
}

TEST_F(BitmapTest, DestroyWithTwoReferencesKeepsThePixels) {
    kvBitmap* bitmap = kvBitmap_Create(8, 8, 0, kvPixelFormat_XRGB32);
    ASSERT_NE(bitmap, nullptr);
    FillPattern32(bitmap);
    const std::int32_t live = kvBitmap_LiveCount();
    kvBitmap_CreateRef(bitmap);
    EXPECT_EQ(bitmap->RefCount, 2);
    // Destroying through a copy keeps the original variable usable for the checks below, whatever
    // happens to the pointer passed in.
    kvBitmap* first = bitmap;
    // False here is not an error: a reference was dropped but the record lives on, and the pointer
    // is left alone because it is still valid.
    EXPECT_FALSE(kvBitmap_Destroy(&first));
    EXPECT_EQ(first, bitmap);
    EXPECT_EQ(bitmap->RefCount, 1);
    ASSERT_NE(bitmap->Mips[0], nullptr);
    EXPECT_EQ(Read32(bitmap->Mips[0], 9), 1002u);  // pixel (1, 1)
    EXPECT_EQ(kvBitmap_LiveCount(), live);
    EXPECT_TRUE(kvBitmap_Destroy(&bitmap));
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_EQ(kvBitmap_LiveCount(), live - 1);
}

// A separate alpha bitmap is locked together with its main bitmap and released with it. It gets a
// read lock even when the main bitmap is locked for writing, so alpha->LockCount is 1 and not -1.
TEST_F(BitmapTest, AlphaBitmapIsReadLockedWithTheLock) {
    kvBitmap* bitmap = kvBitmap_Create(8, 8, 0, kvPixelFormat_RGB565);
    kvBitmap* alpha = kvBitmap_Create(8, 8, 0, kvPixelFormat_Gray8);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(alpha, nullptr);
    bitmap->AlphaBitmap = alpha;  // the bitmap's reference is the one made at creation

    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForWrite(bitmap, &lock, 0, 0));
    ASSERT_NE(lock->AlphaBitmap, nullptr);
    EXPECT_EQ(lock->AlphaBitmap->LockOwner, alpha);
    EXPECT_EQ(lock->AlphaBitmap->Info.Format, kvPixelFormat_Gray8);
    EXPECT_EQ(alpha->LockCount, 1);
    EXPECT_TRUE(kvBitmap_UnLock(lock));
    EXPECT_EQ(alpha->LockCount, 0);
    EXPECT_EQ(alpha->RefCount, 1);

    // A format with good alpha carries no alpha lock.
    kvBitmap* converted = nullptr;
    ASSERT_TRUE(kvBitmap_LockForRead(bitmap, &converted, 0, 0, kvPixelFormat_ARGB32, 0, 0));
    EXPECT_EQ(converted->AlphaBitmap, nullptr);
    EXPECT_TRUE(kvBitmap_UnLock(converted));
    EXPECT_EQ(alpha->LockCount, 0);

    // A write-locked alpha bitmap cannot be read-locked, so neither can the bitmap's mip.
    kvBitmap* alphaWrite = nullptr;
    ASSERT_TRUE(kvBitmap_LockForWrite(alpha, &alphaWrite, 0, 0));
    EngineErrors errors;
    EXPECT_FALSE(kvBitmap_LockForReadNative(bitmap, &lock, 0, 0));
    EXPECT_TRUE(errors.Has("CreateLockFromMipSystem : LockForRead failed"));
    EXPECT_TRUE(errors.Has("LockForRead : CreateLockFromMip failed"));
    // The alpha lock is a late step in building the main lock. When it fails, what was already
    // taken on the main bitmap has to be undone, or the bitmap would stay locked with no lock to
    // release.
    EXPECT_EQ(bitmap->LockCount, 0);
    EXPECT_EQ(bitmap->RefCount, 1);
    // Has to come before the bitmap is destroyed, since that also gives up the last reference on
    // the alpha bitmap.
    EXPECT_TRUE(kvBitmap_UnLock(alphaWrite));

    EXPECT_TRUE(kvBitmap_Destroy(&bitmap));  // releases the alpha bitmap too
}

// A width and height of -1 stand for the smaller of the two bitmaps: 32 of 64 columns and 4 of 8
// rows. The strides differ, so a copy that ignored rows would put wrong values from row 1 on.
TEST_F(BitmapTest, BlitWithNegativeWidthCopiesTheCommonSize) {
    kvBitmap* src = kvBitmap_Create(64, 8, 0, kvPixelFormat_XRGB32);
    kvBitmap* dst = kvBitmap_Create(32, 4, 0, kvPixelFormat_XRGB32);
    ASSERT_NE(src, nullptr);
    ASSERT_NE(dst, nullptr);
    FillPattern32(src);
    {
        kvBitmap* lock = nullptr;
        ASSERT_TRUE(kvBitmap_LockForWrite(dst, &lock, 0, 0));
        // New pixels have no promised content, so the destination is cleared first. The pattern
        // has no zero in it, so any pixel left uncopied stands out.
        std::memset(kvBitmap_GetBits(lock), 0, 32 * 4 * 4);
        ASSERT_TRUE(kvBitmap_UnLock(lock));
    }
    EXPECT_TRUE(kvBitmap_BlitMipRect(src, 0, 0, 0, dst, 0, 0, 0, -1, -1));
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 32; ++x) ASSERT_EQ(Read32(dst->Mips[0], y * 32 + x), 1000 * y + x + 1);
    // The blit takes its own locks on plain bitmaps and must return both of them.
    EXPECT_EQ(src->LockCount, 0);
    EXPECT_EQ(dst->LockCount, 0);
    EXPECT_EQ(src->RefCount, 1);
    EXPECT_EQ(dst->RefCount, 1);
    EXPECT_EQ(dst->MipWritten[0], 1);
    EXPECT_TRUE(kvBitmap_Destroy(&src));
    EXPECT_TRUE(kvBitmap_Destroy(&dst));
}

TEST_F(BitmapTest, BlitRectPlacesTheRectangle) {
    kvBitmap* src = kvBitmap_Create(8, 8, 0, kvPixelFormat_XRGB32);
    kvBitmap* dst = kvBitmap_Create(8, 8, 0, kvPixelFormat_XRGB32);
    ASSERT_NE(src, nullptr);
    ASSERT_NE(dst, nullptr);
    FillPattern32(src);
    {
        kvBitmap* lock = nullptr;
        ASSERT_TRUE(kvBitmap_LockForWrite(dst, &lock, 0, 0));
        std::memset(kvBitmap_GetBits(lock), 0, 8 * 8 * 4);
        ASSERT_TRUE(kvBitmap_UnLock(lock));
    }
    // Source (2, 3) .. (4, 4) to destination (5, 6).
    EXPECT_TRUE(kvBitmap_BlitRect(src, 2, 3, dst, 5, 6, 3, 2));
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 8; ++x) {
            // Two comparisons are enough because the 3 x 2 rectangle at (5, 6) ends exactly at the
            // right and bottom edges, covering x 5..7 and y 6..7.
            const bool inside = x >= 5 && y >= 6;
            // Shifts back by 3 in both directions to find the source pixel: destination (5, 6)
            // expects source (2, 3), which is 3003. The subtraction is unsigned and runs only
            // inside the rectangle, where it cannot go below zero.
            const std::uint32_t expected = inside ? 1000 * (y - 3) + (x - 3) + 1 : 0;
            ASSERT_EQ(Read32(dst->Mips[0], y * 8 + x), expected) << x << "," << y;
        }
    EXPECT_TRUE(kvBitmap_Destroy(&src));
    EXPECT_TRUE(kvBitmap_Destroy(&dst));
}

TEST_F(BitmapTest, BlitRefusesRectanglesThatDoNotFit) {
    kvBitmap* src = kvBitmap_Create(64, 8, 0, kvPixelFormat_XRGB32);
    kvBitmap* dst = kvBitmap_Create(32, 4, 0, kvPixelFormat_XRGB32);
    ASSERT_NE(src, nullptr);
    ASSERT_NE(dst, nullptr);
    FillPattern32(src);
    struct Case {
        std::int32_t srcX, srcY, dstX, dstY, width, height;
    };
    // Offsets and sizes are checked against both bitmaps, for example 60 + 5 = 65 against a source
    // width of 64. In the last case 0x7FFFFFFF + 2 would turn negative in 32 bits and pass a plain
    // comparison with the width.
    const Case cases[] = {
        {0, 0, 0, 0, 33, 4},           // one column too wide for the destination
        {0, 0, 0, 0, 32, 5},           // one row too high
        {0, 0, 1, 0, 32, -1},          // the common width no longer fits at x 1
        {60, 0, 0, 0, 5, 1},           // past the source's right edge
        {0, 0, -1, 0, 2, 2},           // negative offsets point before the buffer
        {-4, 0, 0, 0, 2, 2},
        {0, 0, 0x7FFFFFFF, 0, 2, 2},   // a sum that wraps in 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dstX) + " w " + std::to_string(c.width));
        EngineErrors errors;
        EXPECT_FALSE(kvBitmap_BlitMipRect(src, 0, c.srcX, c.srcY, dst, 0, c.dstX, c.dstY, c.width, c.height));
        EXPECT_TRUE(errors.Has("BlitMipRect : dimensions bad"));
        // Whatever the blit had locked by the time it refused must be given back on both sides.
        EXPECT_EQ(src->LockCount, 0);
        EXPECT_EQ(dst->LockCount, 0);
        EXPECT_EQ(src->RefCount, 1);
        EXPECT_EQ(dst->RefCount, 1);
    }
    EXPECT_TRUE(kvBitmap_Destroy(&src));
    EXPECT_TRUE(kvBitmap_Destroy(&dst));
}

// A blit accepts plain bitmaps, which it locks itself, as well as locks the caller already holds.
// A lock stands for a single level, so only mip 0 can be named on it.
TEST_F(BitmapTest, BlitFromALockMustUseMipZero) {
    kvBitmap* src = kvBitmap_Create(8, 8, 0, kvPixelFormat_XRGB32);
    kvBitmap* dst = kvBitmap_Create(8, 8, 0, kvPixelFormat_XRGB32);
    ASSERT_NE(src, nullptr);
    ASSERT_NE(dst, nullptr);
    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForReadNative(src, &lock, 0, 0));
    EngineErrors errors;
    EXPECT_FALSE(kvBitmap_BlitMipRect(lock, 1, 0, 0, dst, 0, 0, 0, -1, -1));
    EXPECT_TRUE(errors.Has("BlitMipRect : Src is a lock and mip != 0"));
    // A write-locked destination cannot be blitted to.
    kvBitmap* dstLock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForWrite(dst, &dstLock, 0, 0));
    EXPECT_FALSE(kvBitmap_BlitBitmap(src, dst));
    EXPECT_TRUE(errors.Has("BlitMipRect : LockForWrite"));
    EXPECT_EQ(src->LockCount, 1);  // only the caller's lock is left
    // The caller's locks are used as they are and stay out.
    EXPECT_TRUE(kvBitmap_BlitBitmap(lock, dstLock));
    EXPECT_EQ(src->LockCount, 1);
    EXPECT_EQ(dst->LockCount, -1);
    EXPECT_TRUE(kvBitmap_UnLock(dstLock));
    EXPECT_TRUE(kvBitmap_UnLock(lock));
    EXPECT_TRUE(kvBitmap_Destroy(&src));
    EXPECT_TRUE(kvBitmap_Destroy(&dst));
}

TEST_F(BitmapTest, BadLocksAreReported) {
    kvBitmap* bitmap = kvBitmap_Create(4, 4, 0, kvPixelFormat_XRGB32);
    ASSERT_NE(bitmap, nullptr);
    struct Case {
        const char* message;
        // A plain function pointer gives calls with different return types one shape: true for
        // success, false for refusal. The lambdas capture nothing, which is what lets them convert
        // to it.
        bool (*call)(kvBitmap*);
        bool nullArgument;
    };
    const Case cases[] = {
        {"GetBits : bad bmp", [](kvBitmap* b) { return kvBitmap_GetBits(b) != nullptr; }, true},
        {"GetBits : not a lock", [](kvBitmap* b) { return kvBitmap_GetBits(b) != nullptr; }, false},
        {"UnLock : bad bmp", [](kvBitmap* b) { return kvBitmap_UnLock(b); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EngineErrors errors;
        EXPECT_FALSE(c.call(c.nullArgument ? nullptr : bitmap));
        EXPECT_TRUE(errors.Has(c.message));
        EXPECT_EQ(errors.Count(), 1);
    }
    // Entries name the module and the build tag before the line.
    {
        EngineErrors errors;
        kvBitmap_GetBits(nullptr);
        ASSERT_EQ(errors.Since().size(), 1u);
        // Searching with rfind from position 0 can only match at the very start, so this is a
        // prefix test, and the line number that follows in the entry is left open.
        EXPECT_EQ(errors.Since()[0].rfind("kvlib/engine/Bitmap/bitmap RELEASE ", 0), 0u) << errors.Since()[0];
    }
    // Unlocking a bitmap that is no lock must not touch its counts.
    EngineErrors errors;
    EXPECT_FALSE(kvBitmap_UnLock(bitmap));
    // The creator's reference has to survive the refused unlock, because the destroy below depends
    // on it.
    EXPECT_EQ(bitmap->RefCount, 1);
    EXPECT_EQ(bitmap->LockCount, 0);
    // An empty slot makes kvBitmap_UnLockArray report failure, and kvBitmap_Destroy does the same
    // for a pointer that is already null.
    kvBitmap* none[1] = {nullptr};
    EXPECT_FALSE(kvBitmap_UnLockArray(none, 1));
    EXPECT_TRUE(kvBitmap_Destroy(&bitmap));
    kvBitmap* null = nullptr;
    EXPECT_FALSE(kvBitmap_Destroy(&null));
}

TEST_F(BitmapTest, GetInfoWidthHeightAndIsOriginal) {
    kvBitmap* bitmap = kvBitmap_Create(12, 5, 0, kvPixelFormat_RGB565);
    ASSERT_NE(bitmap, nullptr);
    kvBitmap_Info info{}, system{};
    EXPECT_TRUE(kvBitmap_GetInfo(bitmap, &info, &system));
    EXPECT_EQ(info.Width, 12);
    EXPECT_EQ(system.Height, 5);
    EXPECT_EQ(info.Format, kvPixelFormat_RGB565);
    // The second output is optional and may be null.
    EXPECT_TRUE(kvBitmap_GetInfo(bitmap, &info, nullptr));
    EXPECT_EQ(kvBitmap_Width(bitmap), 12);
    EXPECT_EQ(kvBitmap_Height(bitmap), 5);
    // The simple getters accept null and answer with an empty value, 0 or a null palette.
    EXPECT_EQ(kvBitmap_Width(nullptr), 0);
    EXPECT_EQ(kvBitmap_GetPalette(nullptr), nullptr);
    EXPECT_TRUE(kvBitmap_IsOriginal(bitmap));
    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForReadNative(bitmap, &lock, 0, 0));
    // One read lock is enough to make the bitmap count as not original, and the lock itself never
    // does; releasing the lock restores the state.
    EXPECT_FALSE(kvBitmap_IsOriginal(bitmap));
    EXPECT_FALSE(kvBitmap_IsOriginal(lock));
    EXPECT_TRUE(kvBitmap_UnLock(lock));
    EXPECT_TRUE(kvBitmap_IsOriginal(bitmap));
    EXPECT_TRUE(kvBitmap_Destroy(&bitmap));
}

TEST_F(BitmapTest, PoolGrowsPastOneBlockAndEmptiesAgain) {
    std::vector<kvBitmap*> bitmaps;
    // The bitmaps are never locked, so no pixel buffers are made and the loop exercises record
    // allocation alone.
    for (int i = 0; i < 250; ++i) {
        kvBitmap* bitmap = kvBitmap_Create(1, 1, 0, kvPixelFormat_Gray8);
        ASSERT_NE(bitmap, nullptr);
        bitmaps.push_back(bitmap);
    }
    // Records handed out are distinct and each starts clean.
    for (std::size_t i = 1; i < bitmaps.size(); ++i) ASSERT_NE(bitmaps[i], bitmaps[i - 1]);
    // Iterating by reference lets kvBitmap_Destroy clear the vector's own entries.
    for (kvBitmap*& bitmap : bitmaps) ASSERT_TRUE(kvBitmap_Destroy(&bitmap));
    // This record may be one that was just released, so fields left over from its earlier use must
    // not show through.
    kvBitmap* again = kvBitmap_Create(2, 2, 0, kvPixelFormat_Gray8);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->LockCount, 0);
    EXPECT_EQ(again->AlphaBitmap, nullptr);
    EXPECT_TRUE(kvBitmap_Destroy(&again));
}

}  // namespace
