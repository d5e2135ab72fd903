#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/palette.h"
#include "platform/crt/crt.h"
#include "procedurals/proceng.h"
#include "tests/support/engineerrors.h"

namespace {

constexpr const char* kWater2Palette = "list, 2, 0,0,0,0, 255,255,255,255";

void RestartSequences() {
    Procedural_SetRandomState(41641);
    crt::srand(1);
}

// A 565 bitmap whose pixel (x, y) is Pixel(x, y).
kvBitmap* Make565(std::int32_t w, std::int32_t h, const std::function<std::uint16_t(int, int)>& Pixel) {
    kvBitmap* bitmap = kvBitmap_Create(w, h, 1, kvPixelFormat_RGB565);
    if (!bitmap) return nullptr;
    kvBitmap* lock = nullptr;
    EXPECT_TRUE(kvBitmap_LockForWrite(bitmap, &lock, 0, 0));
    auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(bits + static_cast<std::size_t>(y) * lock->Info.Stride * 2);
        for (int x = 0; x < w; ++x) row[x] = Pixel(x, y);
    }
    kvBitmap_UnLock(lock);
    return bitmap;
}

std::uint16_t Rgb565(int r, int g6, int b) { return static_cast<std::uint16_t>((r << 11) | (g6 << 5) | b); }

// Mip 0 as rows of width values (16-bit for 565, 8-bit for palettized).
std::vector<std::uint32_t> ReadPixels(kvBitmap* bitmap) {
    kvBitmap* lock = nullptr;
    std::vector<std::uint32_t> out;
    if (!kvBitmap_LockForReadNative(bitmap, &lock, 0, 0)) return out;
    const kvBitmap_Info& info = lock->Info;
    const int bytes = kvPixelFormat_BytesPerPixel(info.Format);
    const auto* bits = static_cast<const std::uint8_t*>(kvBitmap_GetBits(lock));
    for (int y = 0; y < info.Height; ++y)
        for (int x = 0; x < info.Width; ++x) {
            const std::uint8_t* p = bits + (static_cast<std::size_t>(y) * info.Stride + x) * bytes;
            out.push_back(bytes == 2 ? static_cast<std::uint32_t>(p[0] | (p[1] << 8)) : p[0]);
        }
    kvBitmap_UnLock(lock);
    return out;
}

std::uint32_t Fnv1a(const std::vector<std::uint32_t>& pixels) {
    std::uint32_t hash = 2166136261u;
    for (std::uint32_t v : pixels) {
        hash = (hash ^ (v & 0xFF)) * 16777619u;
        hash = (hash ^ ((v >> 8) & 0xFF)) * 16777619u;
    }
    return hash;
}

// The shade row of level 127 maps each 5-bit channel k to trunc(k * 16 / 14).
constexpr std::uint8_t kRow15[32] = {0,  1,  2,  3,  4,  5,  6,  8,  9,  10, 11, 12, 13, 14, 16, 17,
                                     18, 19, 20, 21, 22, 24, 25, 26, 27, 28, 29, 30, 31, 31, 31, 31};

std::uint16_t ThroughRow15(std::uint16_t p) {
    return static_cast<std::uint16_t>((kRow15[(p >> 11) & 31] << 11) | (kRow15[(p >> 6) & 31] << 6) |
                                      kRow15[p & 31]);
}

class WaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        RestartSequences();
        live_ = kvBitmap_LiveCount();
    }
    void TearDown() override { EXPECT_EQ(kvBitmap_LiveCount(), live_) << "a bitmap was leaked"; }
    std::int32_t live_ = 0;
};

// ---- "Water" --------------------------------------------------------------------------------

TEST_F(WaterTest, WaterNeedsAGivenBitmap) {
    testsupport::EngineErrors errors;
    kvBitmap* none = nullptr;
    EXPECT_EQ(Water_GetProcKindTable()->Create(&none, ""), nullptr);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(Water_GetProcKindTable()->Create(nullptr, ""), nullptr);
    EXPECT_GE(errors.Count(), 1);
}

TEST_F(WaterTest, WaterRefusesSidesThatAreNotPowersOfTwo) {
    struct Case {
        int w, h;
        bool accepted;
    };
    const Case cases[] = {{48, 64, false}, {64, 48, false}, {12, 16, false}, {100, 100, false},
                          {64, 64, true},  {16, 128, true}, {1, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        kvBitmap* bitmap = Make565(c.w, c.h, [](int, int) { return Rgb565(3, 5, 7); });
        ASSERT_NE(bitmap, nullptr);
        void* water = Water_GetProcKindTable()->Create(&bitmap, "");
        EXPECT_EQ(water != nullptr, c.accepted);
        EXPECT_EQ(bitmap->RefCount, c.accepted ? 2 : 1);
        if (water) Water_GetProcKindTable()->Destroy(water);
        EXPECT_EQ(bitmap->RefCount, 1);
        kvBitmap_Destroy(&bitmap);
    }
}

TEST_F(WaterTest, FlatFieldDrawsTheStartingImageThroughShadeRowOf127) {
    auto pixel = [](int x, int y) { return Rgb565(x + y, (x * 2 + y) & 63, 31 - x); };
    kvBitmap* bitmap = Make565(16, 16, pixel);
    void* water = Water_GetProcKindTable()->Create(&bitmap, "");
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(bitmap->Info.Format, kvPixelFormat_RGB565);
    ASSERT_EQ(Water_GetProcKindTable()->Animate(water, 0.0f), 1);
    const std::vector<std::uint32_t> out = ReadPixels(bitmap);
    ASSERT_EQ(out.size(), 256u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(out[y * 16 + x], ThroughRow15(pixel(x, y))) << x << "," << y;
    // Spot checks of the mapping itself: 7 -> 8, 14 -> 16, 28 -> 31; green loses its low bit.
    EXPECT_EQ(ThroughRow15(Rgb565(7, 29, 14)), Rgb565(8, 32, 16));
    Water_GetProcKindTable()->Destroy(water);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(WaterTest, StonesFallOnlyAfterMoreThanPointEightSeconds) {
    const std::uint16_t colour = Rgb565(10, 20, 12);
    kvBitmap* bitmap = Make565(64, 64, [&](int, int) { return colour; });
    void* water = Water_GetProcKindTable()->Create(&bitmap, "");
    ASSERT_NE(water, nullptr);
    const ProcKindTable* kind = Water_GetProcKindTable();
    auto flat = [&] {
        for (std::uint32_t v : ReadPixels(bitmap))
            if (v != ThroughRow15(colour)) return false;
        return true;
    };
    ASSERT_EQ(kind->Animate(water, 0.8f), 1);  // exactly 0.8: not yet
    EXPECT_TRUE(flat());
    ASSERT_EQ(kind->Animate(water, 0.0f), 1);
    EXPECT_TRUE(flat());
    ASSERT_EQ(kind->Animate(water, 0.01f), 1);
    EXPECT_FALSE(flat());

    // Two stones took four numbers of the runtime sequence (x and y each).
    crt::srand(1);
    for (int i = 0; i < 4; ++i) crt::rand();
    const int fifth = crt::rand();
    RestartSequences();
    kvBitmap* again = Make565(64, 64, [&](int, int) { return colour; });
    void* second = kind->Create(&again, "");
    ASSERT_NE(second, nullptr);
    kind->Animate(second, 0.9f);
    EXPECT_EQ(crt::rand(), fifth);
    kind->Destroy(second);
    kvBitmap_Destroy(&again);

    kind->Destroy(water);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(WaterTest, FirstStonesRefractAndShadeByHand) {
    // From srand(1) the runtime gives 41, 18467, 6334, 26500: on 32 x 32 the stones cover
    // x 21..28, y 9..16 and x 14..21, y 20..27. After one wave step a cell with n stone
    // neighbours holds n * 255 / 2 less its sixteenth: 120 (n = 1), 359 (3), 479 (4).
    crt::srand(1);
    ASSERT_EQ(crt::rand(), 41);
    ASSERT_EQ(crt::rand(), 18467);
    ASSERT_EQ(crt::rand(), 6334);
    ASSERT_EQ(crt::rand(), 26500);
    crt::srand(1);
    auto pixel = [](int x, int y) { return Rgb565(x, y * 2, 0); };  // red = x, green's top 5 bits = y
    kvBitmap* bitmap = Make565(32, 32, pixel);
    void* water = Water_GetProcKindTable()->Create(&bitmap, "");
    ASSERT_NE(water, nullptr);
    ASSERT_EQ(Water_GetProcKindTable()->Animate(water, 0.9f), 1);
    const std::vector<std::uint32_t> out = ReadPixels(bitmap);
    auto at = [&](int x, int y) { return out[y * 32 + x]; };
    // Flat water far from the stones.
    EXPECT_EQ(at(2, 2), ThroughRow15(pixel(2, 2)));
    // Left of the first stone: dx = 120 - 359 shifts the source 15 columns left.
    EXPECT_EQ(at(20, 12), ThroughRow15(pixel(5, 12)));
    // Its right edge: dx = 359 - 120 shifts 14 columns right, wrapping past the side.
    EXPECT_EQ(at(28, 12), ThroughRow15(pixel(10, 12)));
    // Left of the second stone: the source column 13 - 15 wraps to 30.
    EXPECT_EQ(at(13, 22), ThroughRow15(pixel(30, 22)));
    // Above the first stone dy = 120 - 359 clamps the shade to 255: row 31 is black.
    EXPECT_EQ(at(24, 8), 0u);
    // Inside above its bottom edge dy = 479 - 359: the darkest row, 24 and 22 saturate at 31,
    // from the source 7 rows down.
    EXPECT_EQ(at(24, 15), static_cast<std::uint32_t>((31 << 11) | (31 << 6)));
    Water_GetProcKindTable()->Destroy(water);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(WaterTest, SteepWavesUseTheDarkestShadeRow) {
    // With one colour everywhere the refraction cannot matter, so each pixel shows its
    // shade row alone: row 0 maps 14 to 30 (31 / 14 in single precision), never to 31.
    kvBitmap* bitmap = Make565(32, 32, [](int, int) { return Rgb565(14, 28, 14); });
    void* water = Water_GetProcKindTable()->Create(&bitmap, "");
    ASSERT_NE(water, nullptr);
    std::set<std::uint32_t> reds;
    for (int frame = 0; frame < 6; ++frame) {
        ASSERT_EQ(Water_GetProcKindTable()->Animate(water, 0.5f), 1);
        for (std::uint32_t v : ReadPixels(bitmap)) reds.insert(v >> 11);
    }
    EXPECT_TRUE(reds.count(30)) << "no pixel reached the darkest row";
    EXPECT_FALSE(reds.count(31));
    EXPECT_TRUE(reds.count(0)) << "no pixel reached the brightest row";
    Water_GetProcKindTable()->Destroy(water);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(WaterTest, SmallFieldsKeepTheirStonesInside) {
    const int sides[][2] = {{8, 8}, {4, 4}, {2, 2}, {1, 1}, {8, 64}, {64, 8}, {16, 16}};
    for (const auto& side : sides) {
        SCOPED_TRACE(std::to_string(side[0]) + " x " + std::to_string(side[1]));
        RestartSequences();
        const std::uint16_t colour = Rgb565(9, 9, 9);
        kvBitmap* bitmap = Make565(side[0], side[1], [&](int, int) { return colour; });
        void* water = Water_GetProcKindTable()->Create(&bitmap, "");
        ASSERT_NE(water, nullptr);
        bool changed = false;
        for (int frame = 0; frame < 4; ++frame) {
            ASSERT_EQ(Water_GetProcKindTable()->Animate(water, 1.0f), 1);
            for (std::uint32_t v : ReadPixels(bitmap)) changed |= v != ThroughRow15(colour);
        }
        // A 1 x 1 field has no room for a stone; the others get waves.
        EXPECT_EQ(changed, side[0] * side[1] > 1);
        Water_GetProcKindTable()->Destroy(water);
        kvBitmap_Destroy(&bitmap);
    }
}

TEST_F(WaterTest, WaterChecksumOfTheFirstFrames) {
    kvBitmap* bitmap = Make565(32, 32, [](int x, int y) { return Rgb565(x, (x ^ y) & 63, y); });
    void* water = Water_GetProcKindTable()->Create(&bitmap, "");
    ASSERT_NE(water, nullptr);
    for (int frame = 0; frame < 6; ++frame) ASSERT_EQ(Water_GetProcKindTable()->Animate(water, 0.5f), 1);
    EXPECT_EQ(Fnv1a(ReadPixels(bitmap)), 1332276276u);
    Water_GetProcKindTable()->Destroy(water);
    kvBitmap_Destroy(&bitmap);
}

// ---- "Water2" -------------------------------------------------------------------------------

// Animating with 0.07 per call makes one step at every call after the first.
void Steps(const ProcKindTable* kind, void* instance, int count) {
    for (int i = 0; i < count; ++i) ASSERT_EQ(kind->Animate(instance, 0.07f), 1);
}

TEST_F(WaterTest, Water2DefaultTextMakesNoDropsAndLeavesAZeroPalette) {
    testsupport::EngineErrors errors;
    kvBitmap* bitmap = nullptr;
    void* water = Water2_GetProcKindTable()->Create(&bitmap, "short");
    ASSERT_NE(water, nullptr);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Info.Width, 128);
    EXPECT_EQ(bitmap->Info.Height, 128);
    EXPECT_EQ(bitmap->Info.Format, kvPixelFormat_Pal8);
    EXPECT_EQ(bitmap->Info.HasColorKey, 1);
    EXPECT_EQ(bitmap->Info.ColorKey, 255u);
    EXPECT_TRUE(errors.Has("ProcEng_MakePalette : no palette type!"));
    kvBitmap_Palette* palette = kvBitmap_GetPalette(bitmap);
    ASSERT_NE(palette, nullptr);
    int nonZero = 0;
    for (int i = 0; i < 256; ++i) {
        std::uint32_t entry = 1;
        EXPECT_TRUE(kvBitmap_Palette_GetEntry(palette, i, &entry));
        nonZero += entry != 0;
    }
    EXPECT_EQ(nonZero, 0) << "the palette must stay as made, all zero";
    const std::uint32_t state = Procedural_RandomState();
    Steps(Water2_GetProcKindTable(), water, 4);
    EXPECT_EQ(Procedural_RandomState(), state) << "drops were made";
    for (std::uint32_t v : ReadPixels(bitmap)) ASSERT_EQ(v, 64u);  // the first step's fill, smoothed
    Water2_GetProcKindTable()->Destroy(water);  // frees the bitmap it made
}

TEST_F(WaterTest, SteppedKindsKeepTheirBacklog) {
    const std::string text = std::string("1, ") + kWater2Palette;
    const std::string fallText = std::string("1, 3, ") + kWater2Palette;
    for (const ProcKindTable* kind : {Water2_GetProcKindTable(), WaterFall_GetProcKindTable()}) {
        SCOPED_TRACE(kind->Name);
        const char* params = kind == Water2_GetProcKindTable() ? text.c_str() : fallText.c_str();
        // t = 0.05 per call: the time test comes before the time grows.
        kvBitmap* bitmap = nullptr;
        void* instance = kind->Create(&bitmap, params);
        ASSERT_NE(instance, nullptr);
        std::vector<bool> stepped;
        for (int call = 0; call < 5; ++call) {
            const std::uint32_t before = Procedural_RandomState();
            ASSERT_EQ(kind->Animate(instance, 0.05f), 1);
            stepped.push_back(Procedural_RandomState() != before);
        }
        // Then every call steps: the backlog grows by 0.01 s per call and never holds two steps.
        EXPECT_EQ(stepped, (std::vector<bool>{false, false, true, true, true}));
        kind->Destroy(instance);

        // One long frame, then calls without time: one step per call until the backlog is gone.
        bitmap = nullptr;
        instance = kind->Create(&bitmap, params);
        ASSERT_NE(instance, nullptr);
        std::uint32_t before = Procedural_RandomState();
        ASSERT_EQ(kind->Animate(instance, 1.0f), 1);
        EXPECT_EQ(Procedural_RandomState(), before);
        int steps = 0;
        for (int call = 0; call < 30; ++call) {
            before = Procedural_RandomState();
            ASSERT_EQ(kind->Animate(instance, 0.0f), 1);
            if (Procedural_RandomState() == before) break;
            ++steps;
        }
        EXPECT_EQ(steps, 16);  // 1 s holds sixteen full 0.06 s steps past the first test
        before = Procedural_RandomState();
        ASSERT_EQ(kind->Animate(instance, 0.0f), 1);
        EXPECT_EQ(Procedural_RandomState(), before);
        kind->Destroy(instance);
    }
}

TEST_F(WaterTest, Water2SineLookupCountsNegativeAnglesBackFromTheEnd) {
    // Find a state whose first drop lands at (0, 8): there e = pi / 4 and the cosines of 0
    // look up index -256, which must read S[768] = -1. The drop is then 249, and the pixel
    // above it, smoothed before the drop is, becomes (3 x 64 + 249) >> 2 = 110.
    std::uint32_t state = 1;
    for (;; ++state) {
        Procedural_SetRandomState(state);
        const std::uint32_t x = Procedural_NextRandom(64);
        const std::uint32_t y = Procedural_NextRandom(64);
        if (x == 0 && y == 8) break;
        ASSERT_LT(state, 1000000u);
    }
    kvBitmap* bitmap = kvBitmap_Create(64, 64, 1, kvPixelFormat_Pal8);
    ASSERT_NE(bitmap, nullptr);
    const std::string text = std::string("1, ") + kWater2Palette;
    void* water = Water2_GetProcKindTable()->Create(&bitmap, text.c_str());
    ASSERT_NE(water, nullptr);
    Procedural_SetRandomState(state);
    Steps(Water2_GetProcKindTable(), water, 2);
    const std::vector<std::uint32_t> out = ReadPixels(bitmap);
    EXPECT_EQ(out[7 * 64 + 0], 110u);
    Water2_GetProcKindTable()->Destroy(water);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(WaterTest, Water2PaletteFailureFailsTheCreation) {
    kvBitmap* bitmap = kvBitmap_Create(32, 32, 1, kvPixelFormat_Pal8);
    ASSERT_NE(bitmap, nullptr);
    kvBitmap* given = bitmap;
    const struct {
        const ProcKindTable* kind;
        const char* text;
    } cases[] = {{Water2_GetProcKindTable(), "5, list, 3, 0,0,0,0"},
                 {WaterFall_GetProcKindTable(), "5, 5, list, 3, 0,0,0,0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind->Name);
        testsupport::EngineErrors errors;
        EXPECT_EQ(c.kind->Create(&bitmap, c.text), nullptr);
        EXPECT_TRUE(errors.Has("ProcEng_CreatePalette : params insufficient"));
        EXPECT_EQ(bitmap, given);
        EXPECT_EQ(bitmap->RefCount, 1);
    }
    kvBitmap_Destroy(&bitmap);
}

TEST_F(WaterTest, Water2ChecksumOfTheFirstFrames) {
    kvBitmap* bitmap = kvBitmap_Create(64, 64, 1, kvPixelFormat_Pal8);
    const std::string text = std::string("40, ") + kWater2Palette;
    void* water = Water2_GetProcKindTable()->Create(&bitmap, text.c_str());
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(bitmap->RefCount, 2);
    Steps(Water2_GetProcKindTable(), water, 11);
    EXPECT_EQ(Fnv1a(ReadPixels(bitmap)), 3933260638u);
    Water2_GetProcKindTable()->Destroy(water);
    EXPECT_EQ(bitmap->RefCount, 1);
    kvBitmap_Destroy(&bitmap);
}

// ---- "WaterFall" ----------------------------------------------------------------------------

// Random numbers the first step takes with no drops: one per column.
int FirstStepDraws(const char* params) {
    kvBitmap* bitmap = nullptr;
    void* fall = WaterFall_GetProcKindTable()->Create(&bitmap, params);
    if (!fall) return -1;
    const std::uint32_t start = Procedural_RandomState();
    Steps(WaterFall_GetProcKindTable(), fall, 2);
    const std::uint32_t end = Procedural_RandomState();
    WaterFall_GetProcKindTable()->Destroy(fall);
    Procedural_SetRandomState(start);
    for (int n = 0; n <= 100; ++n) {
        if (Procedural_RandomState() == end) return n;
        Procedural_NextRandom(2);
    }
    return -2;
}

TEST_F(WaterTest, WaterFallDefaultTextHasTenColumnsAndTheListPalette) {
    testsupport::EngineErrors errors;
    EXPECT_EQ(FirstStepDraws(""), 10);
    EXPECT_FALSE(errors.Has("ProcEng_MakePalette : no palette type!"));

    kvBitmap* bitmap = nullptr;
    void* fall = WaterFall_GetProcKindTable()->Create(&bitmap, nullptr);
    ASSERT_NE(fall, nullptr);
    std::uint32_t first = 1, last = 0;
    ASSERT_TRUE(kvBitmap_Palette_GetEntry(kvBitmap_GetPalette(bitmap), 0, &first));
    ASSERT_TRUE(kvBitmap_Palette_GetEntry(kvBitmap_GetPalette(bitmap), 255, &last));
    EXPECT_EQ(first, 0u);
    EXPECT_NE(last, 0u);
    Steps(WaterFall_GetProcKindTable(), fall, 3);
    for (std::uint32_t v : ReadPixels(bitmap)) ASSERT_EQ(v, 0u);  // cleared, and no drops
    WaterFall_GetProcKindTable()->Destroy(fall);
}

TEST_F(WaterTest, WaterFallColumnCountOutsideOneToFiftyBecomesFifteen) {
    const struct {
        const char* count;
        int columns;
    } cases[] = {{"60", 15}, {"0", 15}, {"51", 15}, {"-1", 15}, {"50", 50}, {"1", 1}, {"65546", 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const std::string text = std::string("0, ") + c.count + ", " + kWater2Palette;
        EXPECT_EQ(FirstStepDraws(text.c_str()), c.columns);
    }
}

// Columns of pixels that hold something.
std::set<int> LitColumns(kvBitmap* bitmap) {
    std::set<int> columns;
    const std::vector<std::uint32_t> out = ReadPixels(bitmap);
    const int w = bitmap->Info.Width;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i]) columns.insert(static_cast<int>(i % w));
    return columns;
}

TEST_F(WaterTest, WaterFallKeepsColumnsBeyondAByteOnWideBitmaps) {
    kvBitmap* bitmap = kvBitmap_Create(300, 32, 1, kvPixelFormat_Pal8);
    const std::string text = std::string("200, 50, ") + kWater2Palette;
    void* fall = WaterFall_GetProcKindTable()->Create(&bitmap, text.c_str());
    ASSERT_NE(fall, nullptr);
    Steps(WaterFall_GetProcKindTable(), fall, 3);
    const std::set<int> columns = LitColumns(bitmap);
    ASSERT_FALSE(columns.empty());
    EXPECT_GT(*columns.rbegin(), 270);     // the last columns sit near 294
    EXPECT_LE(*columns.rbegin(), 297);     // the flow writes no further than W - 3
    WaterFall_GetProcKindTable()->Destroy(fall);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(WaterTest, WaterFallDropsStayInsideSmallBitmaps) {
    const int sides[][2] = {{1, 1}, {3, 3}, {4, 9}, {8, 8}, {12, 6}, {13, 20}};
    for (const auto& side : sides) {
        SCOPED_TRACE(std::to_string(side[0]) + " x " + std::to_string(side[1]));
        RestartSequences();
        // A wider bitmap with a guard band around the one the kind draws into would need
        // sub-bitmaps; instead the drawn bitmap is checked to hold drops and to be intact.
        kvBitmap* bitmap = kvBitmap_Create(side[0], side[1], 1, kvPixelFormat_Pal8);
        ASSERT_NE(bitmap, nullptr);
        const std::string text = std::string("20, 4, ") + kWater2Palette;
        void* fall = WaterFall_GetProcKindTable()->Create(&bitmap, text.c_str());
        ASSERT_NE(fall, nullptr);
        Steps(WaterFall_GetProcKindTable(), fall, 4);
        const std::vector<std::uint32_t> out = ReadPixels(bitmap);
        ASSERT_EQ(out.size(), static_cast<std::size_t>(side[0] * side[1]));
        bool lit = false;
        for (std::uint32_t v : out) lit |= v != 0;
        EXPECT_EQ(lit, side[1] > 1);  // drops start one row down: a single row never sees one
        WaterFall_GetProcKindTable()->Destroy(fall);
        kvBitmap_Destroy(&bitmap);
    }
}

TEST_F(WaterTest, WaterFallDropShapeAndOneRowOfFlow) {
    // Nine rows: every drop starts at y0 = 0, rows 1 and 2 keep it as drawn, and the flow
    // (bottom first) rebuilds rows 3 and 4 from the rows above them.
    kvBitmap* bitmap = kvBitmap_Create(32, 9, 1, kvPixelFormat_Pal8);
    const std::string text = std::string("1, 1, ") + kWater2Palette;
    void* fall = WaterFall_GetProcKindTable()->Create(&bitmap, text.c_str());
    ASSERT_NE(fall, nullptr);
    RestartSequences();
    Procedural_NextRandom(6);  // the column: -3 + R(6), clamped to 6
    Procedural_NextRandom(1);  // which column
    const int x = 6 + static_cast<int>(Procedural_NextRandom(5)) - 2;
    RestartSequences();
    Steps(WaterFall_GetProcKindTable(), fall, 2);
    const std::vector<std::uint32_t> out = ReadPixels(bitmap);
    auto at = [&](int px, int py) { return out[py * 32 + px]; };
    for (int px = 0; px < 32; ++px) {
        SCOPED_TRACE(px);
        const int d = px - x;
        EXPECT_EQ(at(px, 0), 0u);
        EXPECT_EQ(at(px, 1), d == 0 ? 254u : 0u);
        EXPECT_EQ(at(px, 2), d == 0 ? 254u : 0u);
        EXPECT_EQ(at(px, 3), d == 0 ? 127u : (d == 1 || d == -1 ? 63u : 0u));
        EXPECT_EQ(at(px, 4), d == 0 ? 254u : (d == 1 || d == -1 ? 127u : (d == 2 || d == -2 ? 63u : 0u)));
    }
    WaterFall_GetProcKindTable()->Destroy(fall);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(WaterTest, WaterFallChecksumOfTheFirstFrames) {
    kvBitmap* bitmap = kvBitmap_Create(64, 64, 1, kvPixelFormat_Pal8);
    const std::string text = std::string("5, 8, ") + kWater2Palette;
    void* fall = WaterFall_GetProcKindTable()->Create(&bitmap, text.c_str());
    ASSERT_NE(fall, nullptr);
    EXPECT_EQ(bitmap->RefCount, 2);
    Steps(WaterFall_GetProcKindTable(), fall, 21);
    EXPECT_EQ(Fnv1a(ReadPixels(bitmap)), 3697962140u);
    WaterFall_GetProcKindTable()->Destroy(fall);
    EXPECT_EQ(bitmap->RefCount, 1);
    kvBitmap_Destroy(&bitmap);
}

}  // namespace
