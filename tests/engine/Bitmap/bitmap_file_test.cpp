/*
 * Drives the bitmap reader and writer with byte vectors built in the tests and checks what comes
 * out: pixels, header fields, error messages and object counts. Small builders lay out "KvBm", BMP
 * and DDS bytes by hand, Read feeds them to the reader through a memory file, and the fixture's
 * Write collects what the writer emits. Good input is compared with the pattern it was filled with
 * or with the very bytes read. Broken input sits in tables run by parameterized tests, which
 * expect null plus a given message or silence. The fixture compares the number of live bitmaps
 * before and after a test, so a test must destroy what it creates or loads.
 */
#include "engine/Bitmap/bitmap_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_local.h"
#include "engine/Bitmap/palette.h"
#include "engine/Bitmap/pixelformat.h"
#include "host/vfile.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "tests/support/engineerrors.h"
#include "tests/support/memoryfile.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using Bytes = std::vector<u8>;

// Appends the low size bytes of value, lowest first: Put(out, 0x7C1F, 2) adds 0x1F, then 0x7C.
// size must not exceed 4, because a shift by 32 or more is undefined for a 32-bit value.
void Put(Bytes& out, u32 value, int size) {
    for (int i = 0; i < size; ++i) out.push_back(static_cast<u8>(value >> (8 * i)));
}

// Gives null when the reader refuses the bytes; otherwise the caller must destroy the result.
// mipSkip 0 loads at full size, a positive number drops that many levels, and -1 takes the number
// set by kvBitmap_SetLoadDetail.
kvBitmap* Read(const Bytes& bytes, std::int32_t mipSkip = 0) {
    testfiles::MemoryVFile file(bytes);
    return kvBitmap_CreateFromFile(file.handle, mipSkip);
}

// Each test writes in a fresh folder of its own.
class BitmapFileTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The load detail is not tied to a bitmap, so a value left by one test would shrink what a
        // later test reads with mipSkip -1.
        kvBitmap_SetLoadDetail(0);
        // Checked after the test body, so a bitmap still alive here fails the very test that
        // leaked it.
        EXPECT_EQ(kvBitmap_LiveCount(), live_);
    }

    // What the writer puts into a file; written is its answer.
    Bytes Write(kvBitmap* bitmap, bool* written = nullptr) {
        bool ok = false;
        const std::string bytes =
            testfiles::Written([bitmap](kvVFile* file) { return kvBitmap_WriteToFile(bitmap, file); }, &ok);
        // A caller that passes written judges the outcome itself; without it a failed write fails
        // the test here, so the returned bytes need no further check.
        if (written) *written = ok;
        else EXPECT_TRUE(ok);
        return Bytes(bytes.begin(), bytes.end());
    }

    Bytes WritePalette(kvBitmap_Palette* palette, bool expected = true) {
        bool ok = false;
        const std::string bytes =
            testfiles::Written([palette](kvVFile* file) { return kvBitmap_Palette_WriteToFile(palette, file); }, &ok);
        // expected = false turns the check round: the test then fails if the writer accepts the
        // palette.
        EXPECT_EQ(ok, expected);
        return Bytes(bytes.begin(), bytes.end());
    }

    // Taken when the fixture is constructed, before the test body runs. It is a baseline rather
    // than zero, so bitmaps that already exist do not disturb the check.
    std::int32_t live_ = kvBitmap_LiveCount();
    testfiles::TempFolder folder_;
    // Must stay declared after folder_, whose path it needs. Members are destroyed in reverse
    // order, so this one goes before the folder it was built from.
    testfiles::WorkingFolder cwd_{folder_.path()};
    testsupport::EngineErrors errors_;
};

// Reads straight from the mip's memory without a lock, so it neither creates a missing mip nor
// converts a format; Mips[mip] must already be non-null.
u32 PixelAt(kvBitmap* bitmap, std::int32_t mip, std::int32_t x, std::int32_t y) {
    // Stride counts pixels, not bytes, hence the multiplication by the pixel size at the end. With
    // stride 4 and 4 bytes per pixel, (3, 1) lies at byte (1 * 4 + 3) * 4 = 28.
    const kvBitmap_Info info = kvBitmap_MipInfo(bitmap->Info, mip);
    u8* cursor = bitmap->Mips[mip] + (static_cast<std::size_t>(y) * info.Stride + x) *
                                         kvPixelFormat_BytesPerPixel(info.Format);
    return kvPixelFormat_GetPixel(info.Format, cursor);
}

// Writes a distinct pattern into mips first..last through write locks (so they count as written).
void Fill(kvBitmap* bitmap, std::int32_t first, std::int32_t last, u32 (*pattern)(std::int32_t, std::int32_t, std::int32_t)) {
    // Large enough for any range of mips. Zeroed so that unused slots stay null.
    kvBitmap* locks[kvBitmap_MaxMips] = {};
    // ASSERT macros return from the function they stand in, which is why Fill returns void.
    ASSERT_TRUE(kvBitmap_LockForWrite(bitmap, locks, first, last));
    for (std::int32_t m = first; m <= last; ++m) {
        // Locks are stored from slot 0 whatever the first mip is: for mips 1..2, mip 1 is
        // locks[0].
        kvBitmap* lock = locks[m - first];
        auto* bits = static_cast<u8*>(kvBitmap_GetBits(lock));
        const std::int32_t bpp = kvPixelFormat_BytesPerPixel(lock->Info.Format);
        for (std::int32_t y = 0; y < lock->Info.Height; ++y)
            for (std::int32_t x = 0; x < lock->Info.Width; ++x) {
                // Steps by the lock's own stride, which can be larger than its width, so padding
                // at the end of a row is left alone.
                u8* cursor = bits + (static_cast<std::size_t>(y) * lock->Info.Stride + x) * bpp;
                kvPixelFormat_PutPixel(lock->Info.Format, cursor, pattern(m, x, y));
            }
    }
    // Each lock taken above has to be given back, as the writer and later calls work on the bitmap
    // itself.
    for (std::int32_t m = first; m <= last; ++m) ASSERT_TRUE(kvBitmap_UnLock(locks[m - first]));
}

// Stays in 0..15, so it is a valid index into a 16-entry palette. Example: m = 1, x = 3, y = 2
// gives (21 + 6 + 1) % 16 = 12. The mip number is part of the sum, so swapped mips are noticed.
u32 IndexPattern(std::int32_t m, std::int32_t x, std::int32_t y) { return static_cast<u32>((x * 7 + y * 3 + m) % 16); }
// Kept to one byte for the gray format. The far corner of a 256 x 256 bitmap gives 255 + 510 =
// 765, which wraps to 253.
u32 GrayPattern(std::int32_t m, std::int32_t x, std::int32_t y) { return static_cast<u32>((x + 2 * y + 40 * m) & 0xFF); }

// ---- "KvBm" stream ----------------------------------------------------------------------

struct SizeForm {
    // Chosen so that the three parameter sets below each use a different way of storing the size.
    std::int32_t width, height;
    u8 flags;             // the size bits of the header flags
    Bytes sizeBytes;      // as written after the mip byte
};

class StreamRoundTrip : public BitmapFileTest, public ::testing::WithParamInterface<SizeForm> {};

// Sends a bitmap that uses the optional parts together, key, palette, alpha and three mips,
// through Write and Read. It checks the header bytes first, so a mistake made alike in writer and
// reader cannot cancel out, then the loaded fields and pixels.
TEST_P(StreamRoundTrip, KeyPaletteAlphaAndMipsComeBackAsWritten) {
    const SizeForm form = GetParam();
    kvBitmap* bitmap = kvBitmap_Create(form.width, form.height, 3, kvPixelFormat_Pal8);
    kvBitmap_Palette* palette = kvBitmap_Palette_Create(kvPixelFormat_XRGB32, 16);
    // The three channels grow at different rates and never carry into each other: the last entry
    // is 0x010203 * 16 = 0x102030. A swapped channel or a shifted entry therefore shows.
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(kvBitmap_Palette_SetEntry(palette, i, 0x010203u * static_cast<u32>(i + 1)));
    ASSERT_TRUE(kvBitmap_SetPalette(bitmap, palette));
    // The test gives up its palette before writing, so the bitmap must be able to carry it alone.
    // The alpha bitmap is treated the same way below.
    kvBitmap_Palette_Destroy(&palette);
    // All three mips go through write locks, so all three are stored in the stream.
    Fill(bitmap, 0, 2, IndexPattern);
    bitmap->Info.HasColorKey = 1;
    bitmap->Info.ColorKey = 5;
    kvBitmap* alpha = kvBitmap_Create(form.width, form.height, 1, kvPixelFormat_Gray8);
    Fill(alpha, 0, 0, GrayPattern);
    ASSERT_TRUE(kvBitmap_SetAlpha(bitmap, alpha));
    kvBitmap_Destroy(&alpha);

    const Bytes out = Write(bitmap);
    // Stops the test here if the output is too short, since the lines below index into it
    // directly.
    ASSERT_GE(out.size(), 8u + form.sizeBytes.size());
    EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "KvBm");
    EXPECT_EQ(out[4], 0x40);
    // For the 100 x 50 form this is 0x20 | 0x08 | 0x04 | 0x02 = 0x2E.
    EXPECT_EQ(out[5], form.flags | 0x08 | 0x04 | 0x02);  // palette, alpha, key
    EXPECT_EQ(out[6], kvPixelFormat_Pal8);
    EXPECT_EQ(out[7], 0x23);  // LastMip 2, three driver mips
    EXPECT_EQ(Bytes(out.begin() + 8, out.begin() + 8 + static_cast<long>(form.sizeBytes.size())), form.sizeBytes);

    kvBitmap* back = Read(out);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Info.Width, form.width);
    EXPECT_EQ(back->Info.Height, form.height);
    EXPECT_EQ(back->Info.Format, kvPixelFormat_Pal8);
    EXPECT_EQ(back->Info.LastMip, 2);
    EXPECT_EQ(back->DriverMipCount, 3);
    EXPECT_EQ(back->Info.HasColorKey, 1);
    EXPECT_EQ(back->Info.ColorKey, 5u);
    ASSERT_NE(back->Info.Palette, nullptr);
    EXPECT_EQ(back->Info.Palette->EntryCount, 16);
    for (int i = 0; i < 16; ++i) {
        u32 entry = 0;
        ASSERT_TRUE(kvBitmap_Palette_GetEntry(back->Info.Palette, i, &entry));
        EXPECT_EQ(entry, 0x010203u * static_cast<u32>(i + 1)) << i;
    }
    for (std::int32_t m = 0; m <= 2; ++m) {
        ASSERT_NE(back->Mips[m], nullptr);
        // A mip loaded from a record counts as written, which is what makes the second Write below
        // store it again.
        EXPECT_EQ(back->MipWritten[m], 1);
        const kvBitmap_Info mip = kvBitmap_MipInfo(back->Info, m);
        for (std::int32_t y = 0; y < mip.Height; ++y)
            for (std::int32_t x = 0; x < mip.Width; ++x)
                ASSERT_EQ(PixelAt(back, m, x, y), IndexPattern(m, x, y)) << m << " " << x << "," << y;
    }
    ASSERT_NE(back->AlphaBitmap, nullptr);
    EXPECT_EQ(back->AlphaBitmap->Info.Format, kvPixelFormat_Gray8);
    // The far corner depends on both width and height, so it would be wrong if rows were read with
    // a wrong length.
    EXPECT_EQ(PixelAt(back->AlphaBitmap, 0, form.width - 1, form.height - 1),
              GrayPattern(0, form.width - 1, form.height - 1));
    // Writing what was read gives the same bytes.
    EXPECT_EQ(Write(back), out);
    kvBitmap_Destroy(&back);
    kvBitmap_Destroy(&bitmap);
}

// The three size forms. Flag 0x01 packs two powers of two into one byte: 0x88 is 2^8 by 2^8. Flag
// 0x20 spends one byte per side, enough for 100 and 50. With neither flag a side takes two bytes,
// low byte first: 300 = 0x012C is stored as 0x2C, 0x01.
INSTANTIATE_TEST_SUITE_P(SizeForms, StreamRoundTrip,
                         ::testing::Values(SizeForm{256, 256, 0x01, {0x88}}, SizeForm{100, 50, 0x20, {100, 50}},
                                           SizeForm{300, 20, 0x00, {0x2C, 0x01, 0x14, 0x00}}));

TEST_F(BitmapFileTest, OnlyWrittenMipsAreStoredAndTheRestAreMadeOnDemand) {
    kvBitmap* bitmap = kvBitmap_Create(8, 4, 4, kvPixelFormat_XRGB32);
    // Left half red, right half blue. A pixel of mip 1 covers a 2 x 2 block of the base, and no
    // such block crosses column 4, so the made mip has pure colours that can be compared exactly.
    Fill(bitmap, 0, 0, [](std::int32_t, std::int32_t x, std::int32_t) { return x < 4 ? 0x00FF0000u : 0x000000FFu; });
    // Claims levels up to 3 although just the base has been written, so the stream announces more
    // mips than it stores.
    bitmap->Info.LastMip = 3;
    const Bytes out = Write(bitmap);
    // Header 9 bytes (one size byte), one record (tag 0 and 8 x 4 x 4 bytes), the end tag.
    ASSERT_EQ(out.size(), 9u + 1 + 128 + 1);
    // High four bits are the last mip, 3, and low four bits the number of driver mips, 4, as
    // passed to Create.
    EXPECT_EQ(out[7], 0x34);
    EXPECT_EQ(out[9], 0x00);
    EXPECT_EQ(out.back(), 0x0F);

    kvBitmap* back = Read(out);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Info.LastMip, 3);
    // Loading does not build the missing level; it stays null until something asks for it.
    EXPECT_EQ(back->Mips[1], nullptr);
    kvBitmap* lock = nullptr;
    // This lock makes mip 1. PixelAt below relies on it, as it would otherwise read through a null
    // pointer.
    ASSERT_TRUE(kvBitmap_LockForRead(back, &lock, 1, 1, kvPixelFormat_XRGB32, 0, 0));
    EXPECT_EQ(lock->Info.Width, 4);
    kvBitmap_UnLock(lock);
    // The top byte of this format carries no colour, so it is masked off before comparing.
    EXPECT_EQ(PixelAt(back, 1, 0, 0) & 0xFFFFFF, 0x00FF0000u);
    EXPECT_EQ(PixelAt(back, 1, 3, 1) & 0xFFFFFF, 0x000000FFu);
    kvBitmap_Destroy(&back);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapFileTest, PaletteRecordsCarryTheCountOnlyBelow256Entries) {
    kvBitmap_Palette* full = kvBitmap_Palette_Create(kvPixelFormat_RGB565, 256);
    const Bytes fullBytes = WritePalette(full);
    // One head byte and 256 entries of 2 bytes. No count is stored, as 256 does not fit a byte;
    // bit 0x20 of the head stands for the full palette instead.
    ASSERT_EQ(fullBytes.size(), 1u + 512);
    EXPECT_EQ(fullBytes[0], kvPixelFormat_RGB565 | 0x20);

    kvBitmap_Palette* small = kvBitmap_Palette_Create(kvPixelFormat_XRGB32, 16);
    for (int i = 0; i < 16; ++i) kvBitmap_Palette_SetEntry(small, i, 0x00112233u + static_cast<u32>(i));
    const Bytes smallBytes = WritePalette(small);
    // Head byte, count byte, then 16 entries of 4 bytes.
    ASSERT_EQ(smallBytes.size(), 2u + 64);
    EXPECT_EQ(smallBytes[0], kvPixelFormat_XRGB32);
    EXPECT_EQ(smallBytes[1], 16);
    // Two leading bytes and 4 bytes of entry 0 put entry 1 at index 6; its value is 0x00112233 +
    // 1, so the low byte is 0x34.
    EXPECT_EQ(smallBytes[6], 0x34);  // entry 1, low byte first

    testfiles::MemoryVFile file(smallBytes);
    kvBitmap_Palette* back = Bitmap_Palette_CreateFromFile(file.handle);
    ASSERT_NE(back, nullptr);
    u32 entry = 0;
    EXPECT_TRUE(kvBitmap_Palette_GetEntry(back, 15, &entry));
    // The last entry, 0x00112233 + 15; reaching it shows that the stored count was used in full.
    EXPECT_EQ(entry, 0x00112242u);

    u8* bits = nullptr;
    ASSERT_TRUE(kvBitmap_Palette_Lock(small, &bits, nullptr, nullptr));
    WritePalette(small, false);  // a locked palette is not written
    kvBitmap_Palette_UnLock(small);
    kvBitmap_Palette_Destroy(&back);
    kvBitmap_Palette_Destroy(&small);
    kvBitmap_Palette_Destroy(&full);
}

// A 4 x 2 "KvBm" stream of format 13 with the given header bytes changed.
Bytes Stream(u8 version = 0x40, u8 flags = 0x20, u8 mips = 0x01, u8 mipTag = 0x00, Bytes sizes = {4, 2}) {
    // The defaults make a good stream: flag 0x20 means one byte per side, mip byte 0x01 means last
    // mip 0 with one driver mip, and tag 0 starts the base. The pixel bytes count up from 0, so
    // pixel (1, 0) is made of 4, 5, 6, 7 and reads as 0x07060504. There are 32 pixel bytes
    // whatever sizes are passed.
    Bytes out = {'K', 'v', 'B', 'm', version, flags, kvPixelFormat_XRGB32, mips};
    out.insert(out.end(), sizes.begin(), sizes.end());
    out.push_back(mipTag);
    for (int i = 0; i < 4 * 2 * 4; ++i) out.push_back(static_cast<u8>(i));
    out.push_back(0x0F);
    return out;
}

// A "KvBm" header of format 13 with the given flags, mip byte and sizes, then Rest.
Bytes Header(u8 flags, u8 mips, const Bytes& sizes, const Bytes& rest) {
    // sizes must have the form that flags announces: one byte for 0x01, two for 0x20, four for
    // neither.
    Bytes out = {'K', 'v', 'B', 'm', 0x40, flags, kvPixelFormat_XRGB32, mips};
    out.insert(out.end(), sizes.begin(), sizes.end());
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// A tag byte, count bytes of pixels 0, 1, 2, ... and Rest.
Bytes Tail(u8 tag, int count, const Bytes& rest) {
    // Calls nest to chain records: Tail(0x00, 32, Tail(0x01, 4, {})) is a base of 32 bytes
    // followed by mip 1 with 4 bytes.
    Bytes out = {tag};
    for (int i = 0; i < count; ++i) out.push_back(static_cast<u8>(i));
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// One stream that the reader must refuse. The name also becomes part of the test's name, so it has
// to be unique in its table and made of letters and digits.
struct BadStream {
    const char* name;
    Bytes bytes;
    const char* message;  // empty: refused without a message
};

// GoogleTest finds this overload by argument type and prints the case name on failure in place of
// the raw bytes.
void PrintTo(const BadStream& c, std::ostream* out) { *out << c.name; }

class StreamRefused : public BitmapFileTest, public ::testing::WithParamInterface<BadStream> {};

TEST_P(StreamRefused, GivesNullWithItsMessage) {
    const BadStream& bad = GetParam();
    // Being refused must also leave no bitmap behind; TearDown checks that for each case.
    EXPECT_EQ(Read(bad.bytes), nullptr);
    // Looks at the first character: a non-empty message must have been reported, while an empty
    // one demands that nothing was reported at all.
    if (*bad.message) EXPECT_TRUE(errors_.Has(bad.message)) << ::testing::PrintToString(errors_.Since());
    else EXPECT_EQ(errors_.Count(), 0) << ::testing::PrintToString(errors_.Since());
}

Bytes WithPalette(u8 head) {
    // Flags 0x28 are one-byte sizes plus a palette. After the 2 x 2 size come the palette's head,
    // a count of 2 and two 4-byte entries. Then follow tag 0, four index pixels and the end tag,
    // so nothing but the head passed in can be the reason for refusal.
    Bytes out = {'K', 'v', 'B', 'm', 0x40, 0x28, kvPixelFormat_Pal8, 0x01, 2, 2, head, 2, 1, 2, 3, 4, 5, 6, 7, 8};
    Put(out, 0, 1);
    Put(out, 0, 4);
    out.push_back(0x0F);
    return out;
}

// Mostly one thing is wrong per case. Mip byte 0x81 claims last mip 8. 0xFF claims 2^15 by 2^15,
// which at 4 bytes a pixel is 2^32 bytes and wraps to 0 in 32 bits. PixelsCutShort needs 64 * 64 *
// 4 = 16384 bytes and has 16. LaterMipCutShort needs 2 * 1 * 4 = 8 bytes for mip 1 and has 4. The
// base mip cases carry at least 32 bytes after the header, so they get past the size check and
// fail for the missing base.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamRefused,
    ::testing::Values(
        BadStream{"Version5", Stream(0x50), "CreateFromFile : incompatible KvBm version"},
        BadStream{"Paeth", Stream(0x40, 0x20, 0x01, 0x20), "Bitmap_CreateFromFile : Paeth Filter not supported in this version!"},
        BadStream{"CompressedPalette", WithPalette(0x40 | kvPixelFormat_XRGB32), "Bitmap_Palette_CreateFromFile : codePal failed!"},
        BadStream{"LastMipAbove7", Stream(0x40, 0x20, 0x81), "CreateFromFile : invalid mip"},
        BadStream{"ZeroWidth", Stream(0x40, 0x20, 0x01, 0x00, {0, 2}), "CreateFromFile : bitmap size bad"},
        BadStream{"ProductWraps", Stream(0x40, 0x00, 0x01, 0x00, {0xFF, 0xFF, 0xFF, 0xFF}), "CreateFromFile : bitmap size bad"},
        BadStream{"PowersTooLarge", Stream(0x40, 0x01, 0x01, 0x00, {0xFF}), "CreateFromFile : bitmap size bad"},
        BadStream{"AlphaMissing", Stream(0x40, 0x24), ""},
        BadStream{"NoEndTag", [] { Bytes b = Stream(); b.pop_back(); return b; }(), ""},
        BadStream{"UnknownTag", Bytes{'X', 'Y', 'Z', 'W', 0, 0, 0, 0}, ""},
        BadStream{"ShortTag", Bytes{'K', 'v'}, ""},
        // Headers that claim more than the stream holds; 0xEE is 16384 x 16384, a gigabyte.
        BadStream{"HugeSizeZeroFilledTag", Header(0x01, 0x01, {0xEE}, {0x10, 0x0F}), "CreateFromFile : bitmap size bad"},
        BadStream{"HugeSizeNoMipAtAll", Header(0x01, 0x01, {0xEE}, {0x0F}), "CreateFromFile : bitmap size bad"},
        BadStream{"PixelsCutShort", Header(0x20, 0x01, {64, 64}, Tail(0x00, 16, {0x0F})), "CreateFromFile : bitmap size bad"},
        BadStream{"LaterMipCutShort", Header(0x20, 0x11, {4, 2}, Tail(0x00, 32, Tail(0x01, 4, {}))), "CreateFromFile : bitmap size bad"},
        BadStream{"AlphaHugeZeroFilledTag",
                  [] {
                      // Flag 0x04 promises an alpha bitmap, which follows the end tag of the main
                      // one as a complete "KvBm" stream of its own.
                      Bytes b = Stream(0x40, 0x24);
                      // Claims 16384 x 16384 but has merely a zero-filled tag and the end tag, so
                      // the size check must apply to the nested stream as well.
                      const Bytes alpha = {'K', 'v', 'B', 'm', 0x40, 0x01, kvPixelFormat_Gray8, 0x01, 0xEE, 0x10, 0x0F};
                      b.insert(b.end(), alpha.begin(), alpha.end());
                      return b;
                  }(),
                  "CreateFromFile : bitmap size bad"},
        // Streams whose bytes would hold the base mip but which do not carry it.
        BadStream{"ZeroFilledTagForTheBase", Header(0x20, 0x01, {4, 2}, Tail(0x10, 32, {0x0F})), "CreateFromFile : base mip missing"},
        BadStream{"EndTagBeforeTheBase", Header(0x20, 0x01, {4, 2}, Tail(0x0F, 32, {})), "CreateFromFile : base mip missing"},
        BadStream{"OnlyMipOneStored", Header(0x20, 0x11, {4, 2}, Tail(0x01, 8, Tail(0x0F, 32, {}))), "CreateFromFile : base mip missing"}),
    [](const auto& info) { return std::string(info.param.name); });

// A mip stored without pixels above the base is a mip of zeros, as the stream says.
TEST_F(BitmapFileTest, ZeroFilledTagAboveTheBaseGivesAMipOfZeros) {
    // In a tag the low bits are the mip number and 0x10 means no pixels follow, so 0x11 is a
    // zero-filled mip 1. The same tag for mip 0 is refused in the table above.
    kvBitmap* bitmap = Read(Header(0x20, 0x11, {4, 2}, Tail(0x00, 32, {0x11, 0x0F})));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(PixelAt(bitmap, 0, 1, 0), 0x07060504u);
    ASSERT_NE(bitmap->Mips[1], nullptr);
    // Counting as written matters: the zeros are the stored content and must not be replaced by a
    // level made from the base.
    EXPECT_EQ(bitmap->MipWritten[1], 1);
    EXPECT_EQ(PixelAt(bitmap, 1, 1, 0), 0u);
    kvBitmap_Destroy(&bitmap);
}

// The same layout as 0x40 loads with version byte 0x41, while 0x50 is refused in the table above.
TEST_F(BitmapFileTest, Version41IsAccepted) {
    kvBitmap* bitmap = Read(Stream(0x41));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(PixelAt(bitmap, 0, 1, 0), 0x07060504u);
    kvBitmap_Destroy(&bitmap);
}

// The stream has a palette, pixels and an alpha bitmap, so the cuts fall inside each of these
// parts and on the borders between them.
TEST_F(BitmapFileTest, EveryTruncationOfAStreamIsRefusedWithoutLeaks) {
    kvBitmap* bitmap = kvBitmap_Create(4, 2, 1, kvPixelFormat_Pal8);
    kvBitmap_Palette* palette = kvBitmap_Palette_Create(kvPixelFormat_XRGB32, 4);
    ASSERT_TRUE(kvBitmap_SetPalette(bitmap, palette));
    kvBitmap_Palette_Destroy(&palette);
    Fill(bitmap, 0, 0, IndexPattern);
    kvBitmap* alpha = kvBitmap_Create(4, 2, 1, kvPixelFormat_Gray8);
    Fill(alpha, 0, 0, GrayPattern);
    ASSERT_TRUE(kvBitmap_SetAlpha(bitmap, alpha));
    kvBitmap_Destroy(&alpha);
    const Bytes whole = Write(bitmap);
    // Has to happen before the loop, which compares the live count with the baseline after each
    // cut.
    kvBitmap_Destroy(&bitmap);
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        EXPECT_EQ(Read(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut))), nullptr) << cut;
        // Checked per cut rather than left to TearDown, so that a failure names the length at
        // which something leaked.
        EXPECT_EQ(kvBitmap_LiveCount(), live_) << cut;
    }
    // The uncut stream must load; otherwise the loop would prove nothing.
    kvBitmap* back = Read(whole);
    ASSERT_NE(back, nullptr);
    kvBitmap_Destroy(&back);
}

TEST_F(BitmapFileTest, AnAlphaBitmapOfAnotherSizeIsRefused) {
    Bytes bytes = Stream(0x40, 0x24);
    // A well-formed 2 x 2 gray stream, refused because the main bitmap is 4 x 2.
    const Bytes alpha = {'K', 'v', 'B', 'm', 0x40, 0x20, kvPixelFormat_Gray8, 0x01, 2, 2, 0, 1, 2, 3, 4, 0x0F};
    bytes.insert(bytes.end(), alpha.begin(), alpha.end());
    EXPECT_EQ(Read(bytes), nullptr);
    EXPECT_TRUE(errors_.Has("CreateFromFile : bitmap size bad"));
}

TEST_F(BitmapFileTest, PGBMIsReadAndNeverMakesABitmap) {
    Bytes bytes = {'P', 'G', 'B', 'M'};
    // Seven 4-byte words after the 4-byte tag make 32 bytes. The 0xAA after them must stay unread,
    // which the file position below shows.
    for (int i = 0; i < 7; ++i) Put(bytes, 0x01010101u * static_cast<u32>(i), 4);
    bytes.push_back(0xAA);
    testfiles::MemoryVFile file(bytes);
    EXPECT_EQ(kvBitmap_CreateFromFile(file.handle, 0), nullptr);
    EXPECT_EQ(file.handle->file->tellg(), std::streampos(32));
    // Null is the normal result for this tag and is not reported as an error.
    EXPECT_EQ(errors_.Count(), 0);
}

// ---- Mip skip --------------------------------------------------------------------------

u32 MipColor(std::int32_t m, std::int32_t, std::int32_t) {
    // One plain colour per stored mip tells which one ended up at a given level after a skip. m
    // must be 0..2, the bounds of the table.
    const u32 colors[] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    return colors[m];
}

// Stored are 256 red, 128 green and 64 blue. Skipping one level makes green the base and blue mip
// 1, while the last mip number stays 2, so a 32 x 32 level has to come from somewhere: it is made
// from blue.
TEST_F(BitmapFileTest, MipSkipHalvesAndShiftsTheMipsDown) {
    kvBitmap* bitmap = kvBitmap_Create(256, 256, 3, kvPixelFormat_XRGB32);
    Fill(bitmap, 0, 2, MipColor);
    const Bytes out = Write(bitmap);
    kvBitmap_Destroy(&bitmap);

    for (const bool engineDefault : {false, true}) {
        SCOPED_TRACE(engineDefault ? "detail" : "explicit");
        // In the explicit pass the detail is 0, so the reduction can come from the argument alone;
        // in the other pass the argument is -1 and the detail of 1 supplies it.
        kvBitmap_SetLoadDetail(engineDefault ? 1 : 0);
        kvBitmap* back = Read(out, engineDefault ? -1 : 1);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Info.Width, 128);
        EXPECT_EQ(back->Info.Height, 128);
        EXPECT_EQ(back->Info.Stride, 128);
        EXPECT_EQ(back->Info.LastMip, 2);
        EXPECT_EQ(PixelAt(back, 0, 127, 127) & 0xFFFFFF, 0x0000FF00u);
        EXPECT_EQ(PixelAt(back, 1, 63, 63) & 0xFFFFFF, 0x000000FFu);
        ASSERT_NE(back->Mips[2], nullptr);
        // No fourth level was stored, so blue here means this one was derived from the 64 x 64
        // level.
        EXPECT_EQ(PixelAt(back, 2, 31, 31) & 0xFFFFFF, 0x000000FFu);
        kvBitmap_Destroy(&back);
    }
    kvBitmap_SetLoadDetail(0);
    // The counterpart: -1 with a detail of 0 reduces nothing.
    kvBitmap* unreduced = Read(out, -1);
    ASSERT_NE(unreduced, nullptr);
    EXPECT_EQ(unreduced->Info.Width, 256);
    kvBitmap_Destroy(&unreduced);
}

TEST_F(BitmapFileTest, MipSkipOfAnOddSizeKeepsOnePixelAndAWholeStride) {
    kvBitmap* bitmap = kvBitmap_Create(5, 3, 1, kvPixelFormat_XRGB32);
    Fill(bitmap, 0, 0, MipColor);
    const Bytes out = Write(bitmap);
    kvBitmap_Destroy(&bitmap);
    // 5 >> 3 and 3 >> 3 are both 0, so the sides have to be held at 1. Just the base is stored, so
    // the smaller levels must be made from it.
    kvBitmap* back = Read(out, 3);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Info.Width, 1);
    EXPECT_EQ(back->Info.Height, 1);
    // The stride does not shrink along with the width to 1; it stays a multiple of four pixels.
    EXPECT_EQ(back->Info.Stride, 4);
    kvBitmap_Destroy(&back);
}

// ---- BMP -------------------------------------------------------------------------------

struct BmpShape {
    // A negative height marks a file whose first row is the top one, as BMP defines it.
    std::int32_t width, height;
    std::uint16_t bits;
    u32 compression = 0;
    // Above 40 the header is padded with filler bytes up to this size; below 40 the field changes
    // but 40 bytes are still written.
    u32 headerSize = 40;
    u32 colorsUsed = 0;
    std::int64_t offsetDelta = 0;  // added to the true pixel offset
};

// Rows in file order; each row is padded to 4 bytes here.
Bytes MakeBmp(const BmpShape& shape, const std::vector<Bytes>& rows, const Bytes& table = {}) {
    // The info header is built first because the pixel offset, which comes before it in the file,
    // depends on its length.
    Bytes header;
    Put(header, shape.headerSize, 4);
    Put(header, static_cast<u32>(shape.width), 4);
    Put(header, static_cast<u32>(shape.height), 4);
    Put(header, 1, 2);
    Put(header, shape.bits, 2);
    Put(header, shape.compression, 4);
    Put(header, 0, 4);
    Put(header, 2835, 4);
    Put(header, 2835, 4);
    Put(header, shape.colorsUsed, 4);
    Put(header, 0, 4);
    while (header.size() < shape.headerSize) header.push_back(0xEE);
    // 14 bytes of file header plus info header and table: 14 + 40 + 64 = 118 for 16 colours.
    // offsetDelta changes the field alone, so a test that wants a real gap must insert the bytes
    // itself.
    const std::int64_t offset = 14 + static_cast<std::int64_t>(header.size()) + static_cast<std::int64_t>(table.size()) + shape.offsetDelta;
    Bytes out = {'B', 'M'};
    // File size and reserved fields are left at 0; the good files load all the same.
    Put(out, 0, 4);
    Put(out, 0, 4);
    Put(out, static_cast<u32>(offset), 4);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), table.begin(), table.end());
    // Taken by value, so the padding goes to a copy and the caller's row stays as it is. A row of
    // 9 bytes becomes 12.
    for (Bytes row : rows) {
        while (row.size() % 4) row.push_back(0xCC);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

TEST_F(BitmapFileTest, Bmp24BottomUpRowsWithPaddingLandInOrder) {
    // 3 x 2: file row 0 is the bottom row; each row is 9 bytes padded to 12.
    const Bytes bottom = {1, 2, 3, 4, 5, 6, 7, 8, 9}, top = {10, 11, 12, 13, 14, 15, 16, 17, 18};
    // The same picture is stored both ways, so both passes must give identical pixels.
    for (const bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        const BmpShape shape{3, topDown ? -2 : 2, 24};
        kvBitmap* bitmap = Read(topDown ? MakeBmp(shape, {top, bottom}) : MakeBmp(shape, {bottom, top}));
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->Info.Format, kvPixelFormat_BGR24);
        EXPECT_EQ(bitmap->Info.Width, 3);
        EXPECT_EQ(bitmap->Info.Height, 2);
        // Three pixels rounded up to four. This is the bitmap's own row length in pixels and has
        // nothing to do with the file's padding to 4 bytes.
        EXPECT_EQ(bitmap->Info.Stride, 4);
        EXPECT_EQ(bitmap->MipWritten[0], 1);
        std::int32_t r = 0, g = 0, b = 0, a = 0;
        // The file stores blue, green, red. The top row starts 10, 11, 12, so red is 12 and blue
        // 10.
        kvPixelFormat_DecomposePixel(kvPixelFormat_BGR24, PixelAt(bitmap, 0, 0, 0), r, g, b, a);
        EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{12, 11, 10}));
        // Last pixel of the bottom row, bytes 7, 8, 9. Wrongly handled row padding would show up
        // here.
        kvPixelFormat_DecomposePixel(kvPixelFormat_BGR24, PixelAt(bitmap, 0, 2, 1), r, g, b, a);
        EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{9, 8, 7}));
        kvBitmap_Destroy(&bitmap);
    }
}

TEST_F(BitmapFileTest, Bmp8ReadsItsColourTableAsAPalette) {
    Bytes table;
    for (u32 i = 0; i < 16; ++i) Put(table, 0x00102030u + i, 4);
    BmpShape shape{5, 2, 8};
    shape.colorsUsed = 16;
    shape.headerSize = 44;        // four extra header bytes are skipped
    shape.offsetDelta = 3;        // and so is a gap before the pixels
    // No rows are passed, so the bytes end right after the colour table and the gap can be
    // appended before the pixels.
    Bytes bytes = MakeBmp(shape, {}, table);
    bytes.insert(bytes.end(), {0, 0, 0});
    // Rows of 5 indices padded to 8 bytes; were the filler 0xCC read as pixels, the checks at x =
    // 4 in both rows would miss.
    const Bytes rows = {0, 1, 2, 3, 4, 0xCC, 0xCC, 0xCC, 15, 14, 13, 12, 11, 0xCC, 0xCC, 0xCC};
    bytes.insert(bytes.end(), rows.begin(), rows.end());
    kvBitmap* bitmap = Read(bytes);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Info.Format, kvPixelFormat_Pal8);
    ASSERT_NE(bitmap->Info.Palette, nullptr);
    EXPECT_EQ(bitmap->Info.Palette->Format, kvPixelFormat_XRGB32);
    EXPECT_EQ(bitmap->Info.Palette->EntryCount, 16);
    u32 entry = 0;
    EXPECT_TRUE(kvBitmap_Palette_GetEntry(bitmap->Info.Palette, 9, &entry));
    EXPECT_EQ(entry, 0x00102039u);
    EXPECT_EQ(PixelAt(bitmap, 0, 4, 0), 11u);  // the last file row is the top row
    EXPECT_EQ(PixelAt(bitmap, 0, 4, 1), 4u);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(BitmapFileTest, Bmp32And16KeepTheirPixelWords) {
    // Low byte first, 0x66, 0x55, 0x44, 0x00 is the word 0x00445566. The height of -1 is a single
    // top-down row.
    kvBitmap* wide = Read(MakeBmp({2, -1, 32}, {{0x33, 0x22, 0x11, 0x00, 0x66, 0x55, 0x44, 0x00}}));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->Info.Format, kvPixelFormat_XRGB32);
    EXPECT_EQ(PixelAt(wide, 0, 1, 0), 0x00445566u);
    // 0x1F, 0x7C is the word 0x7C1F. The 2-byte row is padded to 4 in the file.
    kvBitmap* narrow = Read(MakeBmp({1, 1, 16}, {{0x1F, 0x7C}}));
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(narrow->Info.Format, kvPixelFormat_RGB555);
    EXPECT_EQ(PixelAt(narrow, 0, 0, 0), 0x7C1Fu);
    kvBitmap_Destroy(&wide);
    kvBitmap_Destroy(&narrow);
}

struct BadBmp {
    const char* name;
    BmpShape shape;
    const char* message;
    u32 headerSizeField = 0;  // non-zero: written over the header size after the header was made
};

void PrintTo(const BadBmp& c, std::ostream* out) { *out << c.name; }

class BmpRefused : public BitmapFileTest, public ::testing::WithParamInterface<BadBmp> {};

TEST_P(BmpRefused, GivesNullWithItsMessage) {
    const BadBmp& bad = GetParam();
    // Two rows of 4 bytes, whatever the shape claims. 1 x 2 at 32 bits fits exactly, so such cases
    // fail for their own reason and not for missing pixels.
    Bytes bytes = MakeBmp(bad.shape, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    // Patched in at byte 14, where the info header starts. Passing this value as headerSize would
    // make MakeBmp really pad the header to that length.
    if (bad.headerSizeField)
        for (int i = 0; i < 4; ++i) bytes[14 + static_cast<std::size_t>(i)] = static_cast<u8>(bad.headerSizeField >> (8 * i));
    EXPECT_EQ(Read(bytes), nullptr);
    if (*bad.message) EXPECT_TRUE(errors_.Has(bad.message)) << ::testing::PrintToString(errors_.Since());
    else EXPECT_EQ(errors_.Count(), 0) << ::testing::PrintToString(errors_.Since());
}

// The height INT_MIN has no positive counterpart in 32 bits. 0x10000 * 0x10000 is 2^32 and wraps
// to 0. Three rows of 4 bytes need 12 and 8 are there. 300 colours are more than an 8-bit index
// can reach. FourBits is refused without a message, unlike the others.
INSTANTIATE_TEST_SUITE_P(
    Cases, BmpRefused,
    ::testing::Values(BadBmp{"Rle", {1, 2, 8, 1}, "CreateFromFile : only BI_RGB BMP compression supported"},
                      BadBmp{"ShortInfoHeader", {1, 2, 32, 0, 12}, "CreateFromFile : bmih size bad"},
                      BadBmp{"OffsetInsideHeader", {1, 2, 32, 0, 40, 0, -1}, "CreateFromFile : bPad bad"},
                      BadBmp{"FourBits", {1, 2, 4}, ""},
                      BadBmp{"HeightIntMin", {1, INT_MIN, 32}, "CreateFromFile : bitmap size bad"},
                      BadBmp{"ProductWraps", {0x10000, 0x10000, 32}, "CreateFromFile : bitmap size bad"},
                      BadBmp{"TooManyColours", {1, 2, 8, 0, 40, 300}, "CreateFromFile : bitmap size bad"},
                      // Sizes the file's 8 bytes of rows cannot hold.
                      BadBmp{"RowsMissing", {1, 3, 32}, "CreateFromFile : bitmap size bad"},
                      BadBmp{"ClaimsAGigabyte", {16384, 16384, 32}, "CreateFromFile : bitmap size bad"},
                      BadBmp{"OneRowWiderThanTheFile", {0x10000000, 1, 24}, "CreateFromFile : bitmap size bad"},
                      BadBmp{"TopDownTallerThanTheFile", {1, -0x1000000, 32}, "CreateFromFile : bitmap size bad"},
                      BadBmp{"HeaderLongerThanTheFile", {1, 2, 32}, "CreateFromFile : bmih size bad", 0x7FFFFFF0u}),
    [](const auto& info) { return std::string(info.param.name); });

// Header and a 16-entry colour table, no rows: 118 bytes that claim 32768 x 32768 pixels.
TEST_F(BitmapFileTest, A118ByteBmpClaimingAGigabyteIsRefusedBeforeItsBuffer) {
    Bytes table;
    for (u32 i = 0; i < 16; ++i) Put(table, i * 0x111111u, 4);
    BmpShape shape{32768, 32768, 8};
    shape.colorsUsed = 16;
    const Bytes bytes = MakeBmp(shape, {}, table);
    // 14 + 40 + 16 * 4 = 118. The claimed picture takes 32768 * 32768 = 2^30 bytes at one byte a
    // pixel.
    ASSERT_EQ(bytes.size(), 118u);
    EXPECT_EQ(Read(bytes), nullptr);
    EXPECT_TRUE(errors_.Has("CreateFromFile : bitmap size bad")) << ::testing::PrintToString(errors_.Since());
}

// ---- DDS -------------------------------------------------------------------------------

struct DdsShape {
    // Height comes before width, as in the file header, so {0x21007, 64, 32, ...} is 32 wide and
    // 64 high.
    u32 flags, height, width, mipCount, pixelFlags;
    // Must hold at least four characters, since MakeDds copies exactly four; cases without a code
    // pass four spaces.
    const char* fourCC;
    std::size_t extra = 16;  // bytes of texture data after the header
    u32 bitCount = 32;       // of rows of RGB pixels
};

Bytes MakeDds(const DdsShape& shape) {
    Bytes out = {'D', 'D', 'S', ' '};
    // The 4-byte magic and a 124-byte header. Fields not set below stay zero.
    out.resize(128, 0);
    auto at = [&](std::size_t offset, u32 value) {
        for (int i = 0; i < 4; ++i) out[offset + static_cast<std::size_t>(i)] = static_cast<u8>(value >> (8 * i));
    };
    at(4, 124);
    at(8, shape.flags);
    at(12, shape.height);
    at(16, shape.width);
    at(28, shape.mipCount);
    at(80, shape.pixelFlags);
    std::memcpy(out.data() + 84, shape.fourCC, 4);
    at(88, shape.bitCount);
    // Steps of 5 modulo 256 do not repeat within 256 bytes, so shifted or swapped data shows in a
    // comparison.
    for (std::size_t i = 0; i < shape.extra; ++i) out.push_back(static_cast<u8>(i * 5));
    return out;
}

struct DdsCase {
    const char* name;
    DdsShape shape;
    // Pixel format expected in the loaded bitmap.
    kvPixelFormat format;  // 0: refused
    u32 driverFlags;
    std::int32_t lastMip;
};

void PrintTo(const DdsCase& c, std::ostream* out) { *out << c.name; }

class DdsRead : public BitmapFileTest, public ::testing::WithParamInterface<DdsCase> {};

TEST_P(DdsRead, FormatFromTheFlagsAndTheFileKept) {
    const DdsCase& c = GetParam();
    const Bytes bytes = MakeDds(c.shape);
    // The skip of 2 must have no effect: the size checks below expect the full width and height.
    kvBitmap* bitmap = Read(bytes, 2);  // never reduced
    if (c.format == kvPixelFormat_Invalid) {
        EXPECT_EQ(bitmap, nullptr);
        return;
    }
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Info.Format, c.format);
    EXPECT_EQ(bitmap->DriverFlags, c.driverFlags);
    EXPECT_EQ(bitmap->Info.Width, static_cast<std::int32_t>(c.shape.width));
    EXPECT_EQ(bitmap->Info.Height, static_cast<std::int32_t>(c.shape.height));
    // Rounds up to a multiple of four: a width of 5 gives 8, a width of 3 gives 4.
    EXPECT_EQ(bitmap->Info.Stride, (static_cast<std::int32_t>(c.shape.width) + 3) & ~3);
    EXPECT_EQ(bitmap->Info.LastMip, c.lastMip);
    EXPECT_EQ(bitmap->Info.HasColorKey, 0);
    ASSERT_EQ(bitmap->CompressedSize, bytes.size());
    // Mips[0] holds the whole file including its 128-byte header, not decoded pixels, so
    // CompressedSize is the file's length.
    EXPECT_EQ(Bytes(bitmap->Mips[0], bitmap->Mips[0] + bitmap->CompressedSize), bytes);
    // A kept DDS file is written back byte for byte, not as a "KvBm" stream.
    EXPECT_EQ(Write(bitmap), bytes);
    kvBitmap_Destroy(&bitmap);
}

// Worked sizes. Dxt5, 32 x 64: 8 * 16 blocks of 16 bytes = 2048, then 512, 128, 32, and 16 for
// each of 2 x 4 and 1 x 2, so six levels and last mip 5. A 5 x 5 DXT1 takes 2 * 2 blocks of 8 =
// 32. Rgb claims 20 levels: the base is 3 * 2 * 4 = 24 bytes, each further one is 1 x 1 with 4
// bytes, and the last mip is held at 7. NoPixelFormat lacks flag 0x1000, so its valid code is not
// used.
INSTANTIATE_TEST_SUITE_P(
    Cases, DdsRead,
    // Data sizes: 4 x 4 blocks of 16 bytes (8 for DXT1) per level, levels halved down to
    // one block; RGB rows of bit count / 8 bytes a pixel, levels down to 1 x 1.
    ::testing::Values(DdsCase{"Dxt5", {0x21007, 64, 32, 6, 0x4, "DXT5", 2048 + 512 + 128 + 32 + 16 + 16}, 17, 0x90002, 5},
                      DdsCase{"Dxt1", {0x1007, 16, 8, 0, 0x4, "DXT1", 64}, 13, 0x80002, 0},
                      DdsCase{"Dxt1OddSizeRoundsUpToBlocks", {0x1007, 5, 5, 0, 0x4, "DXT1", 32}, 13, 0x80002, 0},
                      DdsCase{"Dxt3", {0x1007, 4, 4, 0, 0x4, "DXT3"}, 17, 0x90002, 0},
                      DdsCase{"RgbAlpha", {0x1007, 2, 2, 0, 0x41, "    "}, 17, 0x90002, 0},
                      DdsCase{"Rgb24", {0x1007, 2, 2, 0, 0x40, "    ", 12, 24}, 13, 0x80002, 0},
                      DdsCase{"Rgb", {0x21007, 2, 3, 20, 0x40, "    ", 24 + 7 * 4}, 13, 0x80002, 7},
                      DdsCase{"UnknownCode", {0x1007, 4, 4, 0, 0x4, "ATI2"}, 0, 0, 0},
                      DdsCase{"NoPixelFormat", {0x0007, 4, 4, 0, 0x4, "DXT1"}, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BitmapFileTest, DdsOfImpossibleSizeOrCutShortIsRefused) {
    EXPECT_EQ(Read(MakeDds({0x1007, 0x10000, 0x10000, 0, 0x4, "DXT1"})), nullptr);
    EXPECT_TRUE(errors_.Has("CreateFromFile : bitmap size bad"));
    // This width is negative when taken as a signed 32-bit number.
    EXPECT_EQ(Read(MakeDds({0x1007, 0x80000000u, 4, 0, 0x4, "DXT1"})), nullptr);
    // Starts the error count afresh; the refusals above have reported messages that would spoil
    // the zero expected below.
    errors_.Mark();
    const Bytes whole = MakeDds({0x1007, 4, 4, 0, 0x4, "DXT1"});
    // 100 bytes end inside the 128-byte header, which is refused silently, unlike a size that the
    // data cannot hold.
    EXPECT_EQ(Read(Bytes(whole.begin(), whole.begin() + 100)), nullptr);
    EXPECT_EQ(errors_.Count(), 0);
}

struct BadDds {
    const char* name;
    DdsShape shape;
};

void PrintTo(const BadDds& c, std::ostream* out) { *out << c.name; }

class DdsRefused : public BitmapFileTest, public ::testing::WithParamInterface<BadDds> {};

TEST_P(DdsRefused, GivesNullWithTheSizeMessage) {
    EXPECT_EQ(Read(MakeDds(GetParam().shape)), nullptr);
    EXPECT_TRUE(errors_.Has("CreateFromFile : bitmap size bad")) << ::testing::PrintToString(errors_.Since());
}

// Dxt1MipsMissing has exactly the base, 16 * 16 * 8 = 2048 bytes, but claims seven levels. 16 x 16
// in DXT5 needs 256 bytes and has 255. 5 x 5 needs four blocks, 32 bytes, and has one. The RGB
// rows need 4 * 4 * 4 = 64 and have 63. With a bit count of 0 no row size can be worked out.
INSTANTIATE_TEST_SUITE_P(
    Cases, DdsRefused,
    ::testing::Values(BadDds{"Dxt1MipsMissing", {0x21007, 64, 64, 7, 0x4, "DXT1", 2048}},
                      BadDds{"Dxt5OneByteShort", {0x1007, 16, 16, 0, 0x4, "DXT5", 255}},
                      BadDds{"Dxt1ClaimsAGigapixel", {0x1007, 16384, 16384, 0, 0x4, "DXT1", 16}},
                      BadDds{"OddSizeCountedInWholeBlocks", {0x1007, 5, 5, 0, 0x4, "DXT1", 8}},
                      BadDds{"RgbRowsShort", {0x1007, 4, 4, 0, 0x40, "    ", 63}},
                      BadDds{"RgbWithoutBitCount", {0x1007, 2, 2, 0, 0x40, "    ", 16, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// 32 wide, 64 high, six levels of DXT5 blocks.
const DdsShape kDxt5{0x21007, 64, 32, 6, 0x4, "DXT5", 2048 + 512 + 128 + 32 + 16 + 16};
// 8 wide, 16 high, one level: 2 * 4 blocks of 8 bytes = 64.
const DdsShape kDxt1{0x1007, 16, 8, 0, 0x4, "DXT1", 64};

// The kept file bytes are far fewer than width x height pixels: no lock may show them as pixels.
TEST_F(BitmapFileTest, DdsBitmapRefusesPixelLocksAndMips) {
    kvBitmap* bitmap = Read(MakeDds(kDxt5));
    ASSERT_NE(bitmap, nullptr);
    // The file has 128 + 2752 = 2880 bytes, while 32 * 64 pixels of 4 bytes would span 8192. A
    // pixel lock would reach far past the end.
    ASSERT_NE(bitmap->CompressedSize, 0u);
    errors_.Mark();
    kvBitmap* locks[2] = {};
    EXPECT_FALSE(kvBitmap_LockForReadNative(bitmap, locks, 0, 0));
    EXPECT_FALSE(kvBitmap_LockForRead(bitmap, locks, 0, 0, kvPixelFormat_RGB565, 0, 0));
    EXPECT_FALSE(kvBitmap_LockForWrite(bitmap, locks, 0, 1));
    EXPECT_TRUE(errors_.Has("CreateLockFromMipSystem : compressed bitmap has no pixels"));
    EXPECT_EQ(locks[0], nullptr);
    // A refused lock must leave no trace: no lock counted, no extra reference and no mip created,
    // or the bitmap could not be released properly.
    EXPECT_EQ(bitmap->LockCount, 0);
    EXPECT_EQ(bitmap->RefCount, 1);
    EXPECT_EQ(bitmap->Mips[1], nullptr);
    kvBitmap_Destroy(&bitmap);
}

// Attached, the texture's levels hold DXT blocks: a lock in the driver's format would
// describe width x height x 4 bytes over them.
TEST_F(BitmapFileTest, AttachedDdsTextureRefusesPixelLocks) {
    for (const DdsShape& shape : {kDxt1, kDxt5}) {
        SCOPED_TRACE(shape.fourCC);
        testsupport::RecordingDriver driver;
        const Bytes bytes = MakeDds(shape);
        kvBitmap* bitmap = Read(bytes);
        ASSERT_NE(bitmap, nullptr);
        ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
        DRV_THandle* handle = bitmap->THandle;
        ASSERT_NE(handle, nullptr);
        EXPECT_NE(driver.FormatOf(handle).Flags & DRV_PF_COMPRESSED, 0u);
        EXPECT_EQ(driver.Loaded(handle), bytes);
        // Same size as the texture, so the blits below cannot fail for differing dimensions.
        kvBitmap* plain = kvBitmap_Create(static_cast<std::int32_t>(shape.width), static_cast<std::int32_t>(shape.height),
                                          1, kvPixelFormat_XRGB32);
        Fill(plain, 0, 0, MipColor);
        // Drops the calls made while attaching, so that the count of driver locks below covers the
        // refused attempts alone.
        driver.ClearCalls();
        errors_.Mark();

        kvBitmap* locks[2] = {};
        EXPECT_FALSE(kvBitmap_LockForRead(bitmap, locks, 0, 0, bitmap->DriverInfo.Format, 0, 0));
        EXPECT_FALSE(kvBitmap_LockForReadNative(bitmap, locks, 0, 0));
        EXPECT_FALSE(kvBitmap_LockForWrite(bitmap, locks, 0, 0));
        EXPECT_FALSE(kvBitmap_LockForWriteFormat(bitmap, locks, 0, 0, bitmap->DriverInfo.Format));
        // Tried in both directions, since a blit needs pixels of its target as well as of its
        // source.
        EXPECT_FALSE(kvBitmap_BlitBitmap(bitmap, plain));
        EXPECT_FALSE(kvBitmap_BlitBitmap(plain, bitmap));
        EXPECT_TRUE(errors_.Has("CreateLockFromMipOnDriver : compressed texture has no pixels"))
            << ::testing::PrintToString(errors_.Since());
        EXPECT_EQ(locks[0], nullptr);
        // The refusal comes before the driver is asked for a lock.
        EXPECT_EQ(driver.CountOf("THandle_Lock"), 0);
        EXPECT_EQ(bitmap->LockCount, 0);
        EXPECT_EQ(bitmap->RefCount, 1);
        // A refused write must not mark the driver's copy as the newer one, as nothing was written
        // to it.
        EXPECT_EQ(bitmap->DriverDataNewer, 0);
        EXPECT_EQ(driver.Loaded(handle), bytes);
        EXPECT_EQ(PixelAt(plain, 0, 0, 0) & 0xFFFFFF, MipColor(0, 0, 0));
        EXPECT_EQ(Write(bitmap), bytes);
        kvBitmap_Destroy(&plain);
        kvBitmap_Destroy(&bitmap);
        EXPECT_EQ(driver.LiveHandles(), 0);
    }
}

// A format change has no pixels to convert in a kept texture file; the bitmap stays as read,
// bytes, format and info, and so does its texture when attached.
TEST_F(BitmapFileTest, RefusedFormatChangeLeavesADdsBitmapAsRead) {
    // Covers pixels that grow, keep their size and shrink, a palette target and a colour key. The
    // last keeps the XRGB32 format this file loads with, so it shows that a key alone is also
    // refused.
    const std::vector<std::pair<const char*, std::function<bool(kvBitmap*)>>> changes = {
        {"wider pixels", [](kvBitmap* b) { return kvBitmap_SetFormat(b, kvPixelFormat_BGR24, 0, 0, nullptr); }},
        {"same pixel size", [](kvBitmap* b) { return kvBitmap_ConvertFormat(b, kvPixelFormat_ARGB32); }},
        {"narrower pixels", [](kvBitmap* b) { return kvBitmap_ConvertFormat(b, kvPixelFormat_RGB565); }},
        {"palettized", [](kvBitmap* b) { return kvBitmap_ConvertFormat(b, kvPixelFormat_Pal8); }},
        {"a key on the same format", [](kvBitmap* b) { return kvBitmap_SetFormat(b, kvPixelFormat_XRGB32, 1, 5, nullptr); }},
    };
    const Bytes bytes = MakeDds(kDxt1);
    for (const bool attached : {false, true}) {
        for (const auto& [name, change] : changes) {
            SCOPED_TRACE(std::string(name) + (attached ? ", attached" : ""));
            testsupport::RecordingDriver driver;
            kvBitmap* bitmap = Read(bytes);
            ASSERT_NE(bitmap, nullptr);
            if (attached) {
                ASSERT_TRUE(kvBitmap_AttachToDriver(bitmap, &driver, 0));
            }
            DRV_THandle* handle = bitmap->THandle;
            // A copy taken before the attempt, so the whole struct can be compared afterwards
            // instead of a list of fields.
            const kvBitmap_Info before = bitmap->Info;
            const u32 flags = bitmap->DriverFlags;
            const std::int32_t driverMips = bitmap->DriverMipCount;
            errors_.Mark();
            // After this the driver's record must stay empty, which also rules out a texture that
            // is freed and created again.
            driver.ClearCalls();

            EXPECT_FALSE(change(bitmap));
            EXPECT_TRUE(errors_.Has("SetFormat : compressed bitmap has no pixels"))
                << ::testing::PrintToString(errors_.Since());
            ASSERT_EQ(bitmap->CompressedSize, bytes.size());
            ASSERT_NE(bitmap->Mips[0], nullptr);
            EXPECT_EQ(Bytes(bitmap->Mips[0], bitmap->Mips[0] + bitmap->CompressedSize), bytes);
            EXPECT_EQ(std::memcmp(&bitmap->Info, &before, sizeof before), 0);
            EXPECT_EQ(bitmap->DriverFlags, flags);
            EXPECT_EQ(bitmap->DriverMipCount, driverMips);
            EXPECT_EQ(bitmap->Info.Palette, nullptr);
            EXPECT_EQ(bitmap->THandle, handle);
            EXPECT_EQ(driver.CallNames(), std::vector<std::string>{}) << "the texture is left alone";
            if (attached) {
                EXPECT_EQ(driver.Loaded(handle), bytes);
            }
            EXPECT_EQ(Write(bitmap), bytes);
            kvBitmap_Destroy(&bitmap);
        }
    }
    // Asking for what it already is changes nothing and is no failure.
    kvBitmap* bitmap = Read(bytes);
    ASSERT_NE(bitmap, nullptr);
    // No key or palette is asked for here, in contrast to the refused change to the same format in
    // the table.
    EXPECT_TRUE(kvBitmap_ConvertFormat(bitmap, kvPixelFormat_XRGB32));
    EXPECT_EQ(Bytes(bitmap->Mips[0], bitmap->Mips[0] + bitmap->CompressedSize), bytes);
    kvBitmap_Destroy(&bitmap);
}

// ---- By name ---------------------------------------------------------------------------

TEST_F(BitmapFileTest, ByNameReadsADiskFileAndClosesIt) {
    kvBitmap* bitmap = kvBitmap_Create(4, 2, 1, kvPixelFormat_XRGB32);
    Fill(bitmap, 0, 0, MipColor);
    const Bytes out = Write(bitmap);
    kvBitmap_Destroy(&bitmap);
    // Plain names are found in the client's search folders.
    testfiles::SavedFolders saved;
    ASSERT_TRUE(SetSearchFolders({folder_.path().string()}));
    testfiles::WriteFile(folder_ / "out.kvbm", std::string(out.begin(), out.end()));
    // Without a folder handle the name is looked up in the search folders set above.
    kvBitmap* back = kvBitmap_CreateFromFileName(nullptr, "out.kvbm", 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(PixelAt(back, 0, 3, 1), 0x00FF0000u);
    kvBitmap_Destroy(&back);
    EXPECT_EQ(kvBitmap_CreateFromFileName(nullptr, "missing.kvbm", 0), nullptr);

    kvVFile* folder = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "", nullptr,
                                           VFileOpen::ReadOnly | VFileOpen::Directory);
    ASSERT_NE(folder, nullptr);
    back = kvBitmap_CreateFromFileName(folder, "out.kvbm", 0);
    EXPECT_NE(back, nullptr);
    kvBitmap_Destroy(&back);
    // Passing the folder to the reader does not hand it over; the test still closes it.
    kvVFile_Close(folder);
}

// Sizes are measured on the file the reader is given: a disk file, not only memory.
TEST_F(BitmapFileTest, EachFormatFromADiskFileLoadsWholeAndIsRefusedCut) {
    kvBitmap* source = kvBitmap_Create(4, 2, 1, kvPixelFormat_XRGB32);
    Fill(source, 0, 0, MipColor);
    const Bytes stream = Write(source);
    kvBitmap_Destroy(&source);
    // Top-down, so the first row listed is row 0 of the bitmap.
    const Bytes bmp = MakeBmp({2, -2, 32}, {{0x33, 0x22, 0x11, 0, 0x66, 0x55, 0x44, 0}, {1, 2, 3, 0, 4, 5, 6, 0}});
    const Bytes dds = MakeDds(kDxt5);
    testfiles::SavedFolders saved;
    ASSERT_TRUE(SetSearchFolders({folder_.path().string()}));
    // Writes the bytes under the given name, then loads them by that name through the search
    // folder. Gives null when the load is refused; otherwise the caller destroys the bitmap.
    auto load = [&](const char* name, const Bytes& bytes) {
        testfiles::WriteFile(folder_ / name, std::string(bytes.begin(), bytes.end()));
        return kvBitmap_CreateFromFileName(nullptr, name, 0);
    };

    kvBitmap* bitmap = load("whole.kvbm", stream);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(PixelAt(bitmap, 0, 3, 1), 0x00FF0000u);
    kvBitmap_Destroy(&bitmap);
    bitmap = load("whole.bmp", bmp);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(PixelAt(bitmap, 0, 1, 0), 0x00445566u);
    // Bytes 1, 2, 3, 0 read low byte first.
    EXPECT_EQ(PixelAt(bitmap, 0, 0, 1), 0x00030201u);
    kvBitmap_Destroy(&bitmap);
    bitmap = load("whole.dds", dds);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(Bytes(bitmap->Mips[0], bitmap->Mips[0] + bitmap->CompressedSize), dds);
    kvBitmap_Destroy(&bitmap);

    // The last ten bytes lie inside the pixels of each.
    for (const auto& [name, bytes] : {std::pair{"cut.kvbm", stream}, std::pair{"cut.bmp", bmp}, std::pair{"cut.dds", dds}}) {
        SCOPED_TRACE(name);
        // Needed per file, so that a message from the previous cut cannot satisfy the check.
        errors_.Mark();
        // The "KvBm" stream ends in 32 pixel bytes and an end tag, the BMP in 16 bytes of rows and
        // the DDS in a 16-byte level, so ten bytes less leaves the headers whole and the pixels
        // short.
        EXPECT_EQ(load(name, Bytes(bytes.begin(), bytes.end() - 10)), nullptr);
        EXPECT_TRUE(errors_.Has("CreateFromFile : bitmap size bad")) << ::testing::PrintToString(errors_.Since());
    }
}

}  // namespace
