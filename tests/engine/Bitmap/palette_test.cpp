#include "engine/Bitmap/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/engineerrors.h"

namespace {

constexpr const char* kInvalidFormat = "kvBitmap_Palette_Create : Invalid format for a palette!";
constexpr const char* kTooMany = "kvBitmap_Palette_Create : too many entries";

// Owns one palette reference for a test; a lock left by the test is released first.
class Owned {
public:
    explicit Owned(kvBitmap_Palette* palette) : p_(palette) {}
    ~Owned() {
        if (!p_) return;
        if (p_->LockCount) kvBitmap_Palette_UnLock(p_);
        kvBitmap_Palette_Destroy(&p_);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    kvBitmap_Palette* get() const { return p_; }
    kvBitmap_Palette* operator->() const { return p_; }
    kvBitmap_Palette** address() { return &p_; }

private:
    kvBitmap_Palette* p_;
};

void MarkKeyed(kvBitmap_Palette* palette, std::int32_t keyIndex, std::uint32_t key) {
    palette->HasColorKey = 1;
    palette->KeyIndex = keyIndex;
    palette->ColorKey = key;
}

// Raw entry writes that bypass every key rule.
void Fill(kvBitmap_Palette* palette, const std::vector<std::uint32_t>& pixels) {
    ASSERT_LE(pixels.size(), static_cast<std::size_t>(palette->EntryCount));
    std::uint8_t* cursor = palette->Entries;
    for (std::uint32_t p : pixels) kvPixelFormat_PutPixel(palette->Format, cursor, p);
}

std::vector<std::uint32_t> Entries(kvBitmap_Palette* palette) {
    std::vector<std::uint32_t> out;
    std::uint8_t* cursor = palette->Entries;
    for (std::int32_t i = 0; i < palette->EntryCount; ++i) out.push_back(kvPixelFormat_GetPixel(palette->Format, cursor));
    return out;
}

std::vector<std::uint8_t> Pack(kvPixelFormat format, const std::vector<std::uint32_t>& pixels) {
    std::vector<std::uint8_t> bytes(pixels.size() * kvPixelFormat_BytesPerPixel(format));
    std::uint8_t* cursor = bytes.data();
    for (std::uint32_t p : pixels) kvPixelFormat_PutPixel(format, cursor, p);
    return bytes;
}

std::vector<std::uint32_t> Unpack(kvPixelFormat format, std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint32_t> out;
    std::uint8_t* cursor = bytes.data();
    const std::size_t n = bytes.size() / kvPixelFormat_BytesPerPixel(format);
    for (std::size_t i = 0; i < n; ++i) out.push_back(kvPixelFormat_GetPixel(format, cursor));
    return out;
}

std::vector<std::uint32_t> Ramp(std::int32_t count, std::uint32_t base) {
    std::vector<std::uint32_t> out;
    for (std::int32_t i = 0; i < count; ++i) out.push_back(base + static_cast<std::uint32_t>(i) * 0x010101u);
    return out;
}

// ---- Creation ---------------------------------------------------------------------------

struct BadCreate {
    kvPixelFormat format;
    std::int32_t count;
    const char* message;
};

void PrintTo(const BadCreate& c, std::ostream* os) { *os << "format " << c.format << ", " << c.count << " entries"; }

class PaletteCreateRefused : public ::testing::TestWithParam<BadCreate> {};

TEST_P(PaletteCreateRefused, AnswersNullWithTheMessage) {
    const BadCreate& c = GetParam();
    testsupport::EngineErrors errors;
    EXPECT_EQ(kvBitmap_Palette_Create(c.format, c.count), nullptr);
    EXPECT_EQ(errors.Count(), 1);
    EXPECT_TRUE(errors.Has(c.message)) << (errors.Since().empty() ? "" : errors.Since().back());
}

INSTANTIATE_TEST_SUITE_P(Cases, PaletteCreateRefused,
                         ::testing::Values(BadCreate{kvPixelFormat_Pal8, 256, kInvalidFormat},  // no red mask
                                           BadCreate{kvPixelFormat_Invalid, 16, kInvalidFormat},
                                           BadCreate{kvPixelFormat_Wavelet, 16, kInvalidFormat},
                                           BadCreate{kvPixelFormat_Count, 16, kInvalidFormat},
                                           BadCreate{-1, 16, kInvalidFormat},
                                           BadCreate{kvPixelFormat_RGB555, 0, kInvalidFormat},
                                           BadCreate{kvPixelFormat_RGB555, -5, kInvalidFormat},
                                           // 4 and 3 bytes a pixel: just past 31 bits, and a 32-bit wrap
                                           BadCreate{kvPixelFormat_ARGB32, 0x20000000, kTooMany},
                                           BadCreate{kvPixelFormat_RGB24, 0x55555556, kTooMany},
                                           BadCreate{kvPixelFormat_ARGB32, 0x7FFFFFFF, kTooMany}));

TEST(PaletteCreate, EveryColourFormatMakesAnUnkeyedMemoryPalette) {
    for (kvPixelFormat f = kvPixelFormat_Gray8; f <= kvPixelFormat_ABGR32; ++f) {
        // A freed block full of bytes, which the allocator is likely to hand out next.
        void* used = std::malloc(256 * kvPixelFormat_BytesPerPixel(f));
        std::memset(used, 0xAB, 256 * kvPixelFormat_BytesPerPixel(f));
        std::free(used);
        testsupport::EngineErrors errors;
        Owned p(kvBitmap_Palette_Create(f, 256));
        ASSERT_NE(p.get(), nullptr) << "format " << f;
        EXPECT_EQ(errors.Count(), 0);
        EXPECT_EQ(p->RefCount, 1);
        EXPECT_EQ(p->LockCount, 0);
        EXPECT_EQ(p->Format, f);
        EXPECT_EQ(p->EntryCount, 256);
        EXPECT_EQ(p->HasColorKey, 0);
        EXPECT_EQ(p->KeyIndex, 0);
        EXPECT_EQ(p->ColorKey, 0u);
        EXPECT_NE(p->Entries, nullptr);
        EXPECT_EQ(p->Driver, nullptr);
        EXPECT_EQ(p->THandle, nullptr);
        // A new palette is all black: nothing of an earlier block shows through.
        const std::int32_t bytes = 256 * kvPixelFormat_BytesPerPixel(f);
        EXPECT_EQ(std::count(p->Entries, p->Entries + bytes, 0), bytes) << "format " << f;
        // The whole buffer is writable: the last entry round-trips.
        ASSERT_TRUE(kvBitmap_Palette_SetEntry(p.get(), 255, 0x12));
        std::uint32_t back = 0;
        ASSERT_TRUE(kvBitmap_Palette_GetEntry(p.get(), 255, &back));
        EXPECT_EQ(back, 0x12u);
    }
}

TEST(PaletteCreate, DriverPaletteWithoutADriverIsRefused) {
    testsupport::EngineErrors errors;
    EXPECT_EQ(Palette_CreateFromDriver(nullptr, kvPixelFormat_XRGB32, 256), nullptr);
    EXPECT_TRUE(errors.Has("Palette_CreateFromDriver : CreateTHandle"));
    errors.Mark();
    EXPECT_EQ(Palette_CreateFromDriver(nullptr, kvPixelFormat_Pal8, 256), nullptr);
    EXPECT_TRUE(errors.Has(kInvalidFormat));
}

// ---- References and destruction -----------------------------------------------------------

TEST(PaletteDestroy, LockedPaletteIsKeptWithItsPointer) {
    kvBitmap_Palette* p = kvBitmap_Palette_Create(kvPixelFormat_RGB565, 16);
    ASSERT_NE(p, nullptr);
    kvBitmap_Palette* held = p;
    std::uint8_t* bits = nullptr;
    ASSERT_TRUE(kvBitmap_Palette_Lock(p, &bits, nullptr, nullptr));
    EXPECT_FALSE(kvBitmap_Palette_Destroy(&p));
    EXPECT_EQ(p, held);
    EXPECT_EQ(p->RefCount, 1);
    ASSERT_TRUE(kvBitmap_Palette_UnLock(p));
    EXPECT_TRUE(kvBitmap_Palette_Destroy(&p));
    EXPECT_EQ(p, nullptr);
}

TEST(PaletteDestroy, EachReferenceIsDroppedSeparately) {
    kvBitmap_Palette* first = kvBitmap_Palette_Create(kvPixelFormat_XRGB32, 4);
    ASSERT_NE(first, nullptr);
    ++first->RefCount;  // a second holder
    kvBitmap_Palette* second = first;
    EXPECT_TRUE(kvBitmap_Palette_Destroy(&first));
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second->RefCount, 1);
    // Still alive for the other holder.
    EXPECT_TRUE(kvBitmap_Palette_SetEntry(second, 3, 0xABCDEF));
    std::uint32_t pixel = 0;
    EXPECT_TRUE(kvBitmap_Palette_GetEntry(second, 3, &pixel));
    EXPECT_EQ(pixel, 0xABCDEFu);
    EXPECT_TRUE(kvBitmap_Palette_Destroy(&second));
    EXPECT_EQ(second, nullptr);
}

TEST(PaletteDestroy, NothingToDestroyAnswersFalse) {
    kvBitmap_Palette* none = nullptr;
    EXPECT_FALSE(kvBitmap_Palette_Destroy(&none));
    EXPECT_FALSE(kvBitmap_Palette_Destroy(nullptr));
}

// ---- Locks and the key invariant ---------------------------------------------------------

TEST(PaletteLock, ReportsEntriesAndDoesNotNest) {
    Owned p(kvBitmap_Palette_Create(kvPixelFormat_RGB565, 32));
    ASSERT_NE(p.get(), nullptr);
    EXPECT_FALSE(kvBitmap_Palette_UnLock(p.get()));  // not locked
    std::uint8_t* bits = nullptr;
    kvPixelFormat format = 0;
    std::int32_t count = 0;
    ASSERT_TRUE(kvBitmap_Palette_Lock(p.get(), &bits, &format, &count));
    EXPECT_EQ(bits, p->Entries);
    EXPECT_EQ(format, kvPixelFormat_RGB565);
    EXPECT_EQ(count, 32);
    std::uint8_t* again = nullptr;
    EXPECT_FALSE(kvBitmap_Palette_Lock(p.get(), &again, nullptr, nullptr));
    EXPECT_EQ(again, nullptr);
    EXPECT_TRUE(kvBitmap_Palette_UnLock(p.get()));
    EXPECT_FALSE(kvBitmap_Palette_UnLock(p.get()));
}

struct InvariantCase {
    const char* name;
    bool keyed;
    std::int32_t keyIndex;
    std::vector<std::uint32_t> before, after;
};

void PrintTo(const InvariantCase& c, std::ostream* os) { *os << c.name; }

class PaletteUnlockInvariant : public ::testing::TestWithParam<InvariantCase> {};

TEST_P(PaletteUnlockInvariant, FinalUnlockPutsTheKeyInItsPlaceOnly) {
    const InvariantCase& c = GetParam();
    constexpr std::uint32_t kKey = 0x1234;
    Owned p(kvBitmap_Palette_Create(kvPixelFormat_RGB565, static_cast<std::int32_t>(c.before.size())));
    ASSERT_NE(p.get(), nullptr);
    if (c.keyed) MarkKeyed(p.get(), c.keyIndex, kKey);
    std::uint8_t* bits = nullptr;
    ASSERT_TRUE(kvBitmap_Palette_Lock(p.get(), &bits, nullptr, nullptr));
    Fill(p.get(), c.before);
    ASSERT_TRUE(kvBitmap_Palette_UnLock(p.get()));
    EXPECT_EQ(Entries(p.get()), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PaletteUnlockInvariant,
    ::testing::Values(
        InvariantCase{"KeyedMovesStraysOffTheKey", true, 2, {0x1234, 7, 0, 0x1234, 0x1235}, {0x1235, 7, 0x1234, 0x1235, 0x1235}},
        InvariantCase{"KeyAtLastEntry", true, 3, {0x1234, 1, 2, 3}, {0x1235, 1, 2, 0x1234}},
        InvariantCase{"KeyIndexPastTheEntries", true, 4, {0x1234, 1, 2, 3}, {0x1234, 1, 2, 3}},
        InvariantCase{"NegativeKeyIndex", true, -1, {0x1234, 1, 2, 3}, {0x1234, 1, 2, 3}},
        InvariantCase{"Unkeyed", false, 0, {0x1234, 1, 0x1234, 3}, {0x1234, 1, 0x1234, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Single entries -------------------------------------------------------------------------

TEST(PaletteEntry, KeyedBlackMovesOffTheKeyAndUnlockRestoresTheKeyEntry) {
    Owned p(kvBitmap_Palette_Create(kvPixelFormat_RGB555, 16));
    ASSERT_NE(p.get(), nullptr);
    Fill(p.get(), std::vector<std::uint32_t>(16, 0x7FFF));
    MarkKeyed(p.get(), 0, 0);
    ASSERT_TRUE(kvBitmap_Palette_SetEntryColor(p.get(), 5, 0, 0, 0, 255));
    std::uint32_t pixel = 99;
    ASSERT_TRUE(kvBitmap_Palette_GetEntry(p.get(), 5, &pixel));
    EXPECT_EQ(pixel, 1u);
    std::uint8_t* bits = nullptr;
    ASSERT_TRUE(kvBitmap_Palette_Lock(p.get(), &bits, nullptr, nullptr));
    ASSERT_TRUE(kvBitmap_Palette_UnLock(p.get()));
    ASSERT_TRUE(kvBitmap_Palette_GetEntry(p.get(), 0, &pixel));
    EXPECT_EQ(pixel, 0u);
    ASSERT_TRUE(kvBitmap_Palette_GetEntry(p.get(), 5, &pixel));
    EXPECT_EQ(pixel, 1u);
}

TEST(PaletteEntry, WritesAtTheKeyIndexAreIgnoredAndOutOfRangeRefused) {
    Owned p(kvBitmap_Palette_Create(kvPixelFormat_XRGB32, 8));
    ASSERT_NE(p.get(), nullptr);
    Fill(p.get(), Ramp(8, 0x100));
    MarkKeyed(p.get(), 3, 0x00FF00FF);
    const std::vector<std::uint32_t> before = Entries(p.get());
    EXPECT_TRUE(kvBitmap_Palette_SetEntry(p.get(), 3, 0x00ABCDEF));
    EXPECT_FALSE(kvBitmap_Palette_SetEntry(p.get(), 8, 0x00ABCDEF));
    EXPECT_FALSE(kvBitmap_Palette_SetEntry(p.get(), -1, 0x00ABCDEF));
    EXPECT_EQ(Entries(p.get()), before);
    std::uint32_t pixel = 0x55;
    EXPECT_FALSE(kvBitmap_Palette_GetEntry(p.get(), 8, &pixel));
    EXPECT_FALSE(kvBitmap_Palette_GetEntry(p.get(), -1, &pixel));
    EXPECT_EQ(pixel, 0x55u);
    EXPECT_TRUE(kvBitmap_Palette_SetEntry(p.get(), 7, 0x00ABCDEF));
    ASSERT_TRUE(kvBitmap_Palette_GetEntry(p.get(), 7, &pixel));
    EXPECT_EQ(pixel, 0x00ABCDEFu);
}

struct ColorCase {
    const char* name;
    kvPixelFormat format;
    bool keyed;
    std::uint32_t key;
    std::int32_t index;
    std::int32_t r, g, b, a;
    bool result;
    bool changes;          // false: entry keeps its old value
    std::uint32_t stored;  // when it changes
};

void PrintTo(const ColorCase& c, std::ostream* os) { *os << c.name; }

class PaletteSetEntryColor : public ::testing::TestWithParam<ColorCase> {};

TEST_P(PaletteSetEntryColor, StoresByTheKeyRules) {
    const ColorCase& c = GetParam();
    constexpr std::int32_t kKeyIndex = 1;
    Owned p(kvBitmap_Palette_Create(c.format, 4));
    ASSERT_NE(p.get(), nullptr);
    Fill(p.get(), {0x0F0F, 0x0E0E, 0x0D0D, 0x0C0C});
    if (c.keyed) MarkKeyed(p.get(), kKeyIndex, c.key);
    std::uint32_t old = 0;
    ASSERT_TRUE(kvBitmap_Palette_GetEntry(p.get(), c.index, &old));
    EXPECT_EQ(kvBitmap_Palette_SetEntryColor(p.get(), c.index, c.r, c.g, c.b, c.a), c.result);
    std::uint32_t now = 0;
    ASSERT_TRUE(kvBitmap_Palette_GetEntry(p.get(), c.index, &now));
    EXPECT_EQ(now, c.changes ? c.stored : old);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PaletteSetEntryColor,
    ::testing::Values(
        // Faint colours become the key where the format cannot hold alpha.
        ColorCase{"FaintOnKeyedXrgbStoresKey", kvPixelFormat_XRGB32, true, 0x00FF00FF, 2, 10, 20, 30, 40, true, true, 0x00FF00FF},
        ColorCase{"FaintOnKeyedArgbStoresColour", kvPixelFormat_ARGB32, true, 0, 2, 10, 20, 30, 40, true, true, 0x280A141E},
        ColorCase{"FaintOnUnkeyedXrgbStoresColour", kvPixelFormat_XRGB32, false, 0, 2, 10, 20, 30, 40, true, true, 0x000A141E},
        ColorCase{"AlphaJustBelowLimit", kvPixelFormat_RGB555, true, 0x7C00, 2, 0, 0, 255, 79, true, true, 0x7C00},
        ColorCase{"AlphaAtLimitIsOpaque", kvPixelFormat_RGB555, true, 0x7C00, 2, 0, 0, 255, 80, true, true, 0x001F},
        ColorCase{"FaintAtKeyIndexIgnored", kvPixelFormat_XRGB32, true, 0x00FF00FF, 1, 10, 20, 30, 40, true, false, 0},
        ColorCase{"OpaqueAtKeyIndexRefused", kvPixelFormat_XRGB32, true, 0x00FF00FF, 1, 10, 20, 30, 255, false, false, 0},
        ColorCase{"ColourEqualToKeyFlipped", kvPixelFormat_XRGB32, true, 0x000A141E, 2, 10, 20, 30, 255, true, true, 0x000A141F},
        ColorCase{"AlphaColourEqualToKeyFlipped", kvPixelFormat_ARGB32, true, 0xFF0A141E, 2, 10, 20, 30, 255, true, true, 0xFF0A141F},
        ColorCase{"UnkeyedStoresKeyLikeColour", kvPixelFormat_XRGB32, false, 0, 1, 0, 0, 0, 255, true, true, 0},
        ColorCase{"ChannelsOutOfRangeClamped", kvPixelFormat_XRGB32, false, 0, 2, 300, -4, 256, 255, true, true, 0x00FF00FF}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Entry conversion -------------------------------------------------------------------

struct KeySpec {
    bool keyed;
    std::int32_t index;
    std::uint32_t key;
};

struct ConvertCase {
    const char* name;
    kvPixelFormat srcFormat;
    KeySpec srcKey;
    kvPixelFormat dstFormat;
    KeySpec dstKey;
    std::vector<std::uint32_t> in, out;
};

void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.name; }

class PaletteConvertEntries : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(PaletteConvertEntries, AppliesBothKeys) {
    const ConvertCase& c = GetParam();
    // Only the key fields of the palettes are read.
    kvBitmap_Palette src{};
    src.HasColorKey = c.srcKey.keyed;
    src.KeyIndex = c.srcKey.index;
    src.ColorKey = c.srcKey.key;
    kvBitmap_Palette dst{};
    dst.HasColorKey = c.dstKey.keyed;
    dst.KeyIndex = c.dstKey.index;
    dst.ColorKey = c.dstKey.key;
    const std::vector<std::uint8_t> in = Pack(c.srcFormat, c.in);
    // One spare entry past the count must stay untouched.
    std::vector<std::uint32_t> guard(c.in.size() + 1, 0xA5A5A5A5u & ((kvPixelFormat_BytesPerPixel(c.dstFormat) == 4) ? ~0u : 0xFFFFu));
    std::vector<std::uint8_t> out = Pack(c.dstFormat, guard);
    ASSERT_TRUE(Palette_ConvertEntries(c.srcFormat, in.data(), &src, c.dstFormat, out.data(), &dst,
                                       static_cast<std::int32_t>(c.in.size())));
    std::vector<std::uint32_t> expected = c.out;
    expected.push_back(guard.back());
    EXPECT_EQ(Unpack(c.dstFormat, out), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PaletteConvertEntries,
    ::testing::Values(
        // Alpha into no alpha: source-keyed, faint and the destination key index give the key.
        ConvertCase{"AlphaToOpaque", kvPixelFormat_ARGB32, {true, 1, 0xFFCCDDEE}, kvPixelFormat_XRGB32, {true, 3, 0},
                    {0xFF102030, 0xFF405060, 0x7F708090, 0xFFA0B0C0, 0xFF000000, 0x80010203, 0xFFCCDDEE},
                    {0x00102030, 0, 0, 0, 1, 0x00010203, 0}},
        ConvertCase{"AlphaToOpaqueUnkeyedDestination", kvPixelFormat_ARGB32, {true, 1, 0xFFCCDDEE}, kvPixelFormat_XRGB32, {false, 0, 0},
                    {0xFF102030, 0xFF405060, 0x7F708090, 0xFF000000},
                    {0x00102030, 0x00405060, 0x00708090, 0}},
        // No alpha into alpha: source-keyed entries become fully transparent.
        ConvertCase{"OpaqueToAlpha", kvPixelFormat_XRGB32, {true, 0, 0x00123456}, kvPixelFormat_ARGB32, {true, 2, 0xFF102030},
                    {0x00AABBCC, 0x00123456, 0x00FFFFFF, 0x00102030, 0x00405060},
                    {0x00AABBCC, 0x00123456, 0xFF102030, 0xFF102031, 0xFF405060}},
        // Same alpha on both sides: source-keyed entries take the destination key (0 without one).
        ConvertCase{"OpaqueToOpaqueKeyed", kvPixelFormat_RGB565, {true, 1, 0xF800}, kvPixelFormat_XRGB32, {true, 0, 0x00FF00FF},
                    {0x07E0, 0x001F, 0xF800, 0xFFFF, 0xF81F},
                    {0x00FF00FF, 0x00FF00FF, 0x00FF00FF, 0x00FFFFFF, 0x00FF00FE}},
        ConvertCase{"OpaqueToOpaqueUnkeyed", kvPixelFormat_RGB565, {true, 1, 0xF800}, kvPixelFormat_XRGB32, {false, 0, 0x00FF00FF},
                    {0x07E0, 0x001F, 0xF800, 0xFFFF, 0xF81F},
                    {0x0000FF00, 0, 0, 0x00FFFFFF, 0x00FF00FF}},
        ConvertCase{"AlphaToAlpha", kvPixelFormat_ARGB32, {false, 0, 0}, kvPixelFormat_ABGR32, {true, 1, 0},
                    {0x80102030, 0xFFFFFFFF, 0x00000000},
                    {0x80302010, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PaletteConvertEntriesRefused, FormatsWithoutPixelRoutinesOrNoBytes) {
    std::uint8_t in[16] = {};
    std::uint8_t out[16] = {};
    EXPECT_FALSE(Palette_ConvertEntries(kvPixelFormat_Pal8, in, nullptr, kvPixelFormat_XRGB32, out, nullptr, 2));
    EXPECT_FALSE(Palette_ConvertEntries(kvPixelFormat_XRGB32, in, nullptr, kvPixelFormat_Wavelet, out, nullptr, 2));
    EXPECT_FALSE(Palette_ConvertEntries(kvPixelFormat_XRGB32, in, nullptr, 77, out, nullptr, 2));
    EXPECT_FALSE(Palette_ConvertEntries(kvPixelFormat_XRGB32, nullptr, nullptr, kvPixelFormat_XRGB32, out, nullptr, 2));
    EXPECT_TRUE(Palette_ConvertEntries(kvPixelFormat_XRGB32, in, nullptr, kvPixelFormat_XRGB32, out, nullptr, 0));
}

// ---- Whole-palette operations -----------------------------------------------------------

TEST(PaletteCopy, NeedsRoomInTheDestination) {
    Owned big(kvBitmap_Palette_Create(kvPixelFormat_XRGB32, 256));
    Owned small(kvBitmap_Palette_Create(kvPixelFormat_RGB565, 16));
    ASSERT_NE(big.get(), nullptr);
    ASSERT_NE(small.get(), nullptr);
    Fill(big.get(), Ramp(256, 0));
    Fill(small.get(), std::vector<std::uint32_t>(16, 0x1111));
    EXPECT_FALSE(kvBitmap_Palette_Copy(big.get(), small.get()));
    EXPECT_EQ(Entries(small.get()), std::vector<std::uint32_t>(16, 0x1111));
    EXPECT_EQ(big->LockCount, 0);
    EXPECT_EQ(small->LockCount, 0);

    // The other way converts the 16 entries and leaves the rest alone.
    Fill(small.get(), {0xF800, 0x07E0, 0x001F, 0xFFFF});
    ASSERT_TRUE(kvBitmap_Palette_Copy(small.get(), big.get()));
    const std::vector<std::uint32_t> entries = Entries(big.get());
    EXPECT_EQ(entries[0], 0x00FF0000u);
    EXPECT_EQ(entries[1], 0x0000FF00u);
    EXPECT_EQ(entries[2], 0x000000FFu);
    EXPECT_EQ(entries[3], 0x00FFFFFFu);
    std::uint32_t converted1111 = kvPixelFormat_ConvertPixel(kvPixelFormat_RGB565, 0x1111, kvPixelFormat_XRGB32);
    for (int i = 4; i < 16; ++i) EXPECT_EQ(entries[i], converted1111) << i;
    const std::vector<std::uint32_t> ramp = Ramp(256, 0);
    for (int i = 16; i < 256; ++i) EXPECT_EQ(entries[i], ramp[i]) << i;
    EXPECT_TRUE(kvBitmap_Palette_Copy(big.get(), big.get()));
}

TEST(PaletteCopy, LockedPalettesRefuseAndNothingStaysLocked) {
    Owned a(kvBitmap_Palette_Create(kvPixelFormat_XRGB32, 8));
    Owned b(kvBitmap_Palette_Create(kvPixelFormat_XRGB32, 8));
    ASSERT_NE(a.get(), nullptr);
    ASSERT_NE(b.get(), nullptr);
    Fill(a.get(), Ramp(8, 0x10));
    Fill(b.get(), Ramp(8, 0x20));
    std::uint8_t* bits = nullptr;
    ASSERT_TRUE(kvBitmap_Palette_Lock(b.get(), &bits, nullptr, nullptr));
    EXPECT_FALSE(kvBitmap_Palette_Copy(a.get(), b.get()));
    EXPECT_EQ(a->LockCount, 0);  // the source lock was given back
    ASSERT_TRUE(kvBitmap_Palette_UnLock(b.get()));
    ASSERT_TRUE(kvBitmap_Palette_Lock(a.get(), &bits, nullptr, nullptr));
    EXPECT_FALSE(kvBitmap_Palette_Copy(a.get(), b.get()));
    EXPECT_EQ(b->LockCount, 0);
    ASSERT_TRUE(kvBitmap_Palette_UnLock(a.get()));
    EXPECT_EQ(Entries(b.get()), Ramp(8, 0x20));
}

TEST(PaletteCopy, AlphaIntoKeyedOpaqueTurnsFaintEntriesIntoTheKey) {
    Owned src(kvBitmap_Palette_Create(kvPixelFormat_ARGB32, 6));
    Owned dst(kvBitmap_Palette_Create(kvPixelFormat_RGB555, 6));
    ASSERT_NE(src.get(), nullptr);
    ASSERT_NE(dst.get(), nullptr);
    Fill(src.get(), {0xFFFFFFFF, 0x7FFFFFFF, 0x00FF0000, 0x80FF0000, 0xFF000000, 0x10000000});
    MarkKeyed(dst.get(), 0, 0);
    ASSERT_TRUE(kvBitmap_Palette_Copy(src.get(), dst.get()));
    // Faint entries became the key, then the final unlock left the key at its index only.
    EXPECT_EQ(Entries(dst.get()), (std::vector<std::uint32_t>{0, 1, 1, 0x7C00, 1, 1}));
}

TEST(PaletteData, SetAndGetConvertAtMostTheEntries) {
    Owned p(kvBitmap_Palette_Create(kvPixelFormat_XRGB32, 3));
    ASSERT_NE(p.get(), nullptr);
    const std::vector<std::uint32_t> rgb = {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF};
    const std::vector<std::uint8_t> buffer = Pack(kvPixelFormat_RGB24, rgb);
    ASSERT_TRUE(kvBitmap_Palette_SetData(p.get(), buffer.data(), kvPixelFormat_RGB24, 5));
    EXPECT_EQ(Entries(p.get()), (std::vector<std::uint32_t>{0x112233, 0x445566, 0x778899}));
    EXPECT_EQ(p->LockCount, 0);

    std::vector<std::uint8_t> out = Pack(kvPixelFormat_ARGB32, {7, 7, 7, 7});
    ASSERT_TRUE(kvBitmap_Palette_GetData(p.get(), out.data(), kvPixelFormat_ARGB32, 4));
    EXPECT_EQ(Unpack(kvPixelFormat_ARGB32, out), (std::vector<std::uint32_t>{0xFF112233, 0xFF445566, 0xFF778899, 7}));
    ASSERT_TRUE(kvBitmap_Palette_GetData(p.get(), out.data(), kvPixelFormat_ARGB32, 1));
    EXPECT_EQ(p->LockCount, 0);
}

TEST(PaletteData, KeysApplyOnTheirSide) {
    Owned p(kvBitmap_Palette_Create(kvPixelFormat_XRGB32, 4));
    ASSERT_NE(p.get(), nullptr);
    MarkKeyed(p.get(), 2, 0x00FF00FF);
    // Into the palette: the key index holds the key, a colour equal to it is moved off,
    // and the faint entry 1 (key first, then moved off by the final unlock) is no key.
    const std::vector<std::uint8_t> in =
        Pack(kvPixelFormat_ARGB32, {0xFF00FF00, 0x20123456, 0xFF010101, 0xFFFF00FF});
    ASSERT_TRUE(kvBitmap_Palette_SetData(p.get(), in.data(), kvPixelFormat_ARGB32, 4));
    EXPECT_EQ(Entries(p.get()), (std::vector<std::uint32_t>{0x0000FF00, 0x00FF00FE, 0x00FF00FF, 0x00FF00FE}));
    // Out of it: the key entry becomes transparent in an alpha buffer.
    std::vector<std::uint8_t> out(4 * 4);
    ASSERT_TRUE(kvBitmap_Palette_GetData(p.get(), out.data(), kvPixelFormat_ARGB32, 4));
    EXPECT_EQ(Unpack(kvPixelFormat_ARGB32, out),
              (std::vector<std::uint32_t>{0xFF00FF00, 0xFFFF00FE, 0x00FF00FF, 0xFFFF00FE}));
}

TEST(PaletteData, LockedPaletteRefuses) {
    Owned p(kvBitmap_Palette_Create(kvPixelFormat_XRGB32, 2));
    ASSERT_NE(p.get(), nullptr);
    Fill(p.get(), {1, 2});
    std::uint8_t* bits = nullptr;
    ASSERT_TRUE(kvBitmap_Palette_Lock(p.get(), &bits, nullptr, nullptr));
    std::uint32_t buffer[2] = {9, 9};
    EXPECT_FALSE(kvBitmap_Palette_SetData(p.get(), buffer, kvPixelFormat_XRGB32, 2));
    EXPECT_FALSE(kvBitmap_Palette_GetData(p.get(), buffer, kvPixelFormat_XRGB32, 2));
    EXPECT_EQ(buffer[0], 9u);
    ASSERT_TRUE(kvBitmap_Palette_UnLock(p.get()));
    EXPECT_EQ(Entries(p.get()), (std::vector<std::uint32_t>{1, 2}));
}

TEST(PaletteSetFormat, ConvertsEntriesAndKeepsTheKeyValue) {
    Owned p(kvBitmap_Palette_Create(kvPixelFormat_RGB565, 4));
    ASSERT_NE(p.get(), nullptr);
    Fill(p.get(), {0xF800, 0x07E0, 0x001F, 0x0000});
    MarkKeyed(p.get(), 3, 0x0000);
    const std::uint8_t* oldEntries = p->Entries;
    ASSERT_TRUE(kvBitmap_Palette_SetFormat(p.get(), kvPixelFormat_RGB565));  // unchanged
    EXPECT_EQ(p->Entries, oldEntries);
    ASSERT_TRUE(kvBitmap_Palette_SetFormat(p.get(), kvPixelFormat_ARGB32));
    EXPECT_EQ(p->Format, kvPixelFormat_ARGB32);
    EXPECT_EQ(p->EntryCount, 4);
    EXPECT_EQ(Entries(p.get()), (std::vector<std::uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000}));
    EXPECT_EQ(p->HasColorKey, 1);
    EXPECT_EQ(p->ColorKey, 0u);
    EXPECT_EQ(p->KeyIndex, 3);
}

TEST(PaletteSetFormat, RefusalLeavesThePaletteAsItWas) {
    Owned p(kvBitmap_Palette_Create(kvPixelFormat_RGB565, 4));
    ASSERT_NE(p.get(), nullptr);
    Fill(p.get(), {0xF800, 0x07E0, 0x001F, 0x1234});
    const std::uint8_t* oldEntries = p->Entries;
    for (kvPixelFormat bad : {kvPixelFormat_Invalid, kvPixelFormat_Pal8, kvPixelFormat_Wavelet, 99, -3}) {
        EXPECT_FALSE(kvBitmap_Palette_SetFormat(p.get(), bad)) << bad;
        EXPECT_EQ(p->Format, kvPixelFormat_RGB565);
        EXPECT_EQ(p->Entries, oldEntries);
        EXPECT_EQ(Entries(p.get()), (std::vector<std::uint32_t>{0xF800, 0x07E0, 0x001F, 0x1234}));
    }
    // A locked buffer is not swapped under its holder.
    std::uint8_t* bits = nullptr;
    ASSERT_TRUE(kvBitmap_Palette_Lock(p.get(), &bits, nullptr, nullptr));
    EXPECT_FALSE(kvBitmap_Palette_SetFormat(p.get(), kvPixelFormat_XRGB32));
    EXPECT_EQ(p->Entries, bits);
    EXPECT_EQ(p->Format, kvPixelFormat_RGB565);
    ASSERT_TRUE(kvBitmap_Palette_UnLock(p.get()));
}

TEST(PaletteInfo, DescribesTheEntriesAsOneRow) {
    Owned p(kvBitmap_Palette_Create(kvPixelFormat_RGB555, 200));
    ASSERT_NE(p.get(), nullptr);
    MarkKeyed(p.get(), 7, 0x1F);
    kvBitmap_Info info;
    std::memset(&info, 0xCD, sizeof info);
    ASSERT_TRUE(kvBitmap_Palette_GetInfo(p.get(), &info));
    EXPECT_EQ(info.Width, 200);
    EXPECT_EQ(info.Stride, 200);
    EXPECT_EQ(info.Height, 1);
    EXPECT_EQ(info.Format, kvPixelFormat_RGB555);
    EXPECT_EQ(info.FirstMip, 0);
    EXPECT_EQ(info.LastMip, 0);
    EXPECT_EQ(info.HasColorKey, 1);
    EXPECT_EQ(info.ColorKey, 0x1Fu);
    EXPECT_EQ(info.Palette, nullptr);
    EXPECT_FALSE(kvBitmap_Palette_GetInfo(nullptr, &info));
    EXPECT_FALSE(kvBitmap_Palette_GetInfo(p.get(), nullptr));
}

}  // namespace
