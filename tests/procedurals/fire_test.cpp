/*
 * Runs the Fire and Fire2 kinds on palette bitmaps and checks where heat appears, how parameter
 * texts are read and who holds the bitmap. Where positions matter, a test sets the procedural
 * random state, computes the expected columns with the kind's own formula, then sets the same
 * state again before Animate, so both see the same numbers. Whole pictures are compared through
 * checksums taken after a fixed number of frames from a fixed state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "platform/crt/crt.h"
#include "procedurals/proceng.h"
#include "tests/support/procedural.h"

namespace {

using testsupport::Fnv1a;
using testsupport::Pixels8;

// Differs from FireDefaultText only in its first letter, so a different result comes from the mode
// and not from the palette.
const char* const TurbulentText =
    "T, list, 6, 0,0,0,0   , 32, 0, 0,255   , 255, 128,00,255    , 255,255,0,255    , 255,255,255,255    , "
    "255,255,255,255";
const char* const FireDefaultText =
    "F, list, 6, 0,0,0,0   , 32, 0, 0,255   , 255, 128,00,255    , 255,255,0,255    , 255,255,255,255    , "
    "255,255,255,255";

void Fill(kvBitmap* bitmap, std::uint8_t value) {
    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForWrite(bitmap, &lock, 0, 0));
    // Stride times height is the full byte count only because these bitmaps hold one byte per
    // pixel.
    std::memset(kvBitmap_GetBits(lock), value, static_cast<std::size_t>(lock->Info.Stride * lock->Info.Height));
    kvBitmap_UnLock(lock);
}

class FireTest : public testsupport::ProceduralTest {
protected:
    // Runs a kind for some frames on a new bitmap of the size; 0 when a step failed.
    static std::uint32_t Checksum(const ProcKindTable* kind, const char* text, int frames, int w = 128, int h = 128) {
        // Every run starts from the same state, which makes the checksums of different texts
        // comparable.
        Procedural_SetRandomState(41641);
        kvBitmap* bitmap = kvBitmap_Create(w, h, 1, kvPixelFormat_Pal8);
        void* fire = kind->Create(&bitmap, text);
        EXPECT_NE(fire, nullptr) << text;
        std::uint32_t hash = 0;
        if (fire) {
            bool ok = true;
            // After a failed frame the short circuit skips the remaining ones, and the result
            // becomes 0.
            for (int i = 0; i < frames; ++i) ok = ok && kind->Animate(fire, 0.03f) != 0;
            hash = ok ? Fnv1a(Pixels8(bitmap)) : 0;
            kind->Destroy(fire);
        }
        kvBitmap_Destroy(&bitmap);
        return hash;
    }
};

TEST_F(FireTest, FirstFrameIsClearedExceptTheBlurredHotSpotsAtTheBottom) {
    kvBitmap* bitmap = kvBitmap_Create(128, 128, 1, kvPixelFormat_Pal8);
    void* fire = Fire_GetProcKindTable()->Create(&bitmap, "");
    ASSERT_NE(fire, nullptr);
    Fill(bitmap, 77);  // old contents the first frame must clear

    Procedural_SetRandomState(41641);
    std::vector<int> spots;
    // Must match the kind's own formula and number of draws; the state is set back afterwards so
    // that Animate draws the same twenty positions.
    for (int i = 0; i < 20; ++i) spots.push_back(static_cast<int>(Procedural_NextRandom(128 - 60)) + 30);
    Procedural_SetRandomState(41641);
    ASSERT_EQ(Fire_GetProcKindTable()->Animate(fire, 0.03f), 1);

    const std::vector<std::uint8_t> pixels = Pixels8(bitmap);
    // Counted because a wholly black frame would pass every check inside the loop.
    int hot = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            if (pixels[y * 128 + x] == 0) continue;
            ++hot;
            EXPECT_GE(y, 128 - 4) << "heat far from the bottom at " << x << "," << y;
            bool near = false;
            // The blur may carry heat up to four columns to either side of a spot.
            for (int s : spots) near = near || (x >= s - 4 && x <= s + 4);
            EXPECT_TRUE(near) << "heat away from every hot spot at " << x << "," << y;
        }
    EXPECT_GT(hot, 0);
    for (int s : spots) EXPECT_NE(pixels[127 * 128 + s], 0) << "hot spot " << s;

    Fire_GetProcKindTable()->Destroy(fire);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(FireTest, ShortTextsRunTheDefaultWhichIsSmoothed) {
    const std::uint32_t standard = Checksum(Fire_GetProcKindTable(), FireDefaultText, 6);
    // 0 stands for a failed run, and two failed runs would otherwise compare as equal.
    ASSERT_NE(standard, 0u);
    // The longest of these has nine characters. A leading T or t in such a short text does not
    // switch on the turbulent mode.
    for (const char* text : {"", "T", "t, list", "123456789"})
        EXPECT_EQ(Checksum(Fire_GetProcKindTable(), text, 6), standard) << '"' << text << '"';
    EXPECT_NE(Checksum(Fire_GetProcKindTable(), TurbulentText, 6), standard);
}

TEST_F(FireTest, TurbulentModeLiftsTheFlame) {
    kvBitmap* bitmap = kvBitmap_Create(128, 128, 1, kvPixelFormat_Pal8);
    void* fire = Fire_GetProcKindTable()->Create(&bitmap, TurbulentText);
    ASSERT_NE(fire, nullptr);
    for (int i = 0; i < 30; ++i) ASSERT_EQ(Fire_GetProcKindTable()->Animate(fire, 0.03f), 1);
    int above = 0;
    const std::vector<std::uint8_t> pixels = Pixels8(bitmap);
    // Looks at rows 0 to 99 only, leaving out the bottom 28 rows, where the heat starts.
    for (int i = 0; i < 128 * 100; ++i) above += pixels[i] != 0;
    EXPECT_GT(above, 0) << "no heat rose above the bottom rows";
    Fire_GetProcKindTable()->Destroy(fire);
    kvBitmap_Destroy(&bitmap);
}

TEST_F(FireTest, ChecksumsOfTheFirstFramesArePinned) {
    EXPECT_EQ(Checksum(Fire_GetProcKindTable(), "", 8), 1687263930u);
    EXPECT_EQ(Checksum(Fire_GetProcKindTable(), TurbulentText, 8), 4182420606u);
    EXPECT_EQ(Checksum(Fire2_GetProcKindTable(), "", 8), 2747651134u);
}

TEST_F(FireTest, Fire2DrawsItsSparksInTheFifthRowFromTheBottom) {
    struct Case {
        const char* text;
        int sparks;
    };
    // The second word is the number of sparks, 10 for an empty text. 65539 is 65536 + 3, so 3 is
    // left after the cut.
    const Case cases[] = {
        {"", 10},
        {"F, 3, list, 2, 0,0,0,0, 255,255,255,255", 3},
        {"F, 65539, list, 2, 0,0,0,0, 255,255,255,255", 3},  // the count is cut to 16 bits
        {"F, 0, list, 2, 0,0,0,0, 255,255,255,255", 0},
    };
    for (const Case& c : cases) {
        kvBitmap* bitmap = kvBitmap_Create(128, 64, 1, kvPixelFormat_Pal8);
        void* fire = Fire2_GetProcKindTable()->Create(&bitmap, c.text);
        ASSERT_NE(fire, nullptr) << c.text;

        Procedural_SetRandomState(41641);
        std::set<int> lit;
        for (int i = 0; i < c.sparks; ++i) {
            const int x = static_cast<int>(Procedural_NextRandom(128 - 40)) + 20;
            // A spark lights three pixels. The set merges overlapping sparks, which must not count
            // twice.
            lit.insert({x - 1, x, x + 1});
        }
        // Remembers where the sequence stands after exactly one draw per spark, to compare with
        // where Animate leaves it.
        const std::uint32_t after = Procedural_RandomState();
        Procedural_SetRandomState(41641);
        ASSERT_EQ(Fire2_GetProcKindTable()->Animate(fire, 0.03f), 1);
        EXPECT_EQ(Procedural_RandomState(), after) << c.text << ": one draw per spark";

        // The row below is still dark in the first frame, so a spark pixel keeps 255 / 4 - 2.
        const std::vector<std::uint8_t> pixels = Pixels8(bitmap);
        // Row 59 of 64. The expected 61 comes from integer division: 255 / 4 is 63, less 2.
        const std::uint8_t* row = pixels.data() + (64 - 5) * 128;
        for (int x = 0; x < 128; ++x) EXPECT_EQ(row[x], lit.count(x) ? 61 : 0) << c.text << " x " << x;
        for (int y = 64 - 4; y < 64; ++y)
            for (int x = 0; x < 128; ++x) EXPECT_EQ(pixels[y * 128 + x], 0) << "below the sparks";

        Fire2_GetProcKindTable()->Destroy(fire);
        kvBitmap_Destroy(&bitmap);
    }
}

// Narrow bitmaps give the hot spots, the cooling and the sparks no room: they must still
// animate inside their rows.
TEST_F(FireTest, SmallBitmapsAnimateInsideTheirRows) {
    // Widths 40 and 41, and 60 and 61, lie on either side of the point where the ranges w - 40 for
    // the sparks and w - 60 for the hot spots grow from 0 to 1.
    const int sizes[][2] = {{1, 1}, {2, 2}, {3, 7}, {8, 8}, {32, 32}, {40, 40}, {41, 41},
                            {60, 60}, {61, 61}, {64, 64}, {128, 3}, {5, 128}};
    for (const auto& size : sizes) {
        for (const ProcKindTable* kind : {Fire_GetProcKindTable(), Fire2_GetProcKindTable()}) {
            for (const char* text : {"", TurbulentText}) {
                const int w = size[0], h = size[1];
                kvBitmap* bitmap = kvBitmap_Create(w, h, 1, kvPixelFormat_Pal8);
                void* fire = kind->Create(&bitmap, text);
                ASSERT_NE(fire, nullptr);
                ASSERT_EQ(kind->Animate(fire, 0.03f), 1) << kind->Name << " " << w << "x" << h;
                // The first frame's heat landed in the bitmap, not beside it.
                const int row = kind == Fire_GetProcKindTable() ? h - 1 : (h >= 5 ? h - 5 : 0);
                const std::vector<std::uint8_t> pixels = Pixels8(bitmap);
                int heat = 0;
                for (int x = 0; x < w; ++x) heat += pixels[row * w + x] != 0;
                // Fire2 finds the word list in TurbulentText where its spark count belongs, so no
                // heat is asked of that pair, nor of bitmaps under three columns.
                if (w >= 3 && (kind == Fire_GetProcKindTable() || text[0] == '\0')) {
                    EXPECT_GT(heat, 0) << kind->Name << " " << w << "x" << h;
                }
                for (int i = 0; i < 40; ++i) ASSERT_EQ(kind->Animate(fire, 0.03f), 1);
                kind->Destroy(fire);
                kvBitmap_Destroy(&bitmap);
            }
        }
    }
}

TEST_F(FireTest, CreateOnAGivenBitmapOrANewOne) {
    for (const ProcKindTable* kind : {Fire_GetProcKindTable(), Fire2_GetProcKindTable()}) {
        // Starts in another format on purpose: the kind has to turn this same bitmap into Pal8,
        // keeping its address and size.
        kvBitmap* given = kvBitmap_Create(64, 32, 1, kvPixelFormat_ARGB32);
        kvBitmap* bitmap = given;
        void* fire = kind->Create(&bitmap, "");
        ASSERT_NE(fire, nullptr);
        EXPECT_EQ(bitmap, given);
        EXPECT_EQ(given->RefCount, 2);
        EXPECT_EQ(given->Info.Format, kvPixelFormat_Pal8);
        EXPECT_EQ(given->Info.Width, 64);
        EXPECT_EQ(given->Info.HasColorKey, 1);
        EXPECT_EQ(given->Info.ColorKey, 255u);
        EXPECT_NE(given->Info.Palette, nullptr);
        // Only Fire sets a preferred format; with Fire2 the field stays 0.
        EXPECT_EQ(given->PreferredFormat, kind == Fire_GetProcKindTable() ? kvPixelFormat_ARGB4444 : 0);
        kind->Destroy(fire);
        EXPECT_EQ(given->RefCount, 1);
        kvBitmap_Destroy(&given);

        kvBitmap* made = nullptr;
        fire = kind->Create(&made, "");
        ASSERT_NE(fire, nullptr);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->Info.Width, 128);
        EXPECT_EQ(made->Info.Height, 128);
        EXPECT_EQ(made->Info.Format, kvPixelFormat_Pal8);
        EXPECT_EQ(made->Info.LastMip, made->Info.FirstMip);
        EXPECT_EQ(made->RefCount, 1);  // the instance's own; Destroy frees it
        kind->Destroy(fire);
    }
}

TEST_F(FireTest, APaletteFailureFailsTheCreation) {
    // A list count of 1 is refused, while the same colours with a count of 2 are accepted
    // elsewhere in these tests.
    for (const char* text : {"F, list, 1, 0,0,0,0, 255,255,255,255", "F, 10, list, 1, 0,0,0,0, 255,255,255,255"}) {
        // The fourth character tells the texts apart: l from list for Fire, the 1 of the spark
        // count 10 for Fire2.
        const ProcKindTable* kind = text[3] == 'l' ? Fire_GetProcKindTable() : Fire2_GetProcKindTable();
        kvBitmap* given = kvBitmap_Create(64, 64, 1, kvPixelFormat_Pal8);
        kvBitmap* bitmap = given;
        EXPECT_EQ(kind->Create(&bitmap, text), nullptr) << text;
        // The failed creation must not keep a reference to the bitmap it was given.
        EXPECT_EQ(given->RefCount, 1);
        kvBitmap_Destroy(&given);

        kvBitmap* none = nullptr;
        EXPECT_EQ(kind->Create(&none, text), nullptr);
        EXPECT_EQ(none, nullptr);
    }
}

}  // namespace
