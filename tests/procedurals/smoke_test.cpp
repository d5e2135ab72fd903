/*
 * Checks the smoke effect through its kind table: Create reads the settings from a text, Animate
 * advances one frame, and the outcome is read back from the 8-bit pixels and the palette.
 * Particles take their values from crt::rand, so images are comparable only when the generator is
 * reseeded before Create, which Checksum does. A bitmap passed in is shared between test and
 * instance and must be released by both, while one that Create makes for a null pointer belongs to
 * the instance alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/palette.h"
#include "platform/crt/crt.h"
#include "procedurals/proceng.h"
#include "tests/support/procedural.h"

namespace {

using testsupport::Fnv1a;
using testsupport::Pixels8;

const ProcKindTable* Smoke() { return Smoke_GetProcKindTable(); }

// Alpha comes first here, unlike in kvPixelFormat_DecomposePixel, which delivers it last; the
// braced values in the tests rely on this order.
struct Argb {
    int a, r, g, b;
    bool operator==(const Argb&) const = default;
};

// Must stay in the namespace of Argb, where GoogleTest finds it by argument-dependent lookup when
// printing a mismatch.
std::ostream& operator<<(std::ostream& out, const Argb& c) {
    return out << "{" << c.a << "," << c.r << "," << c.g << "," << c.b << "}";
}

// Decodes the entry by the palette's own format, so expected colours can be written as plain
// channel values.
Argb Entry(kvBitmap* bitmap, int index) {
    std::uint32_t pixel = 0;
    EXPECT_TRUE(kvBitmap_Palette_GetEntry(bitmap->Info.Palette, index, &pixel));
    Argb c{};
    kvPixelFormat_DecomposePixel(bitmap->Info.Palette->Format, pixel, c.r, c.g, c.b, c.a);
    return c;
}

class SmokeTest : public testsupport::ProceduralTest {
protected:
    // The image after some frames on a fresh bitmap, from the start of the runtime's sequence.
    static std::uint32_t Checksum(const char* text, int frames, int w = 128, int h = 128) {
        // Has to come before Create, which already draws random numbers for the first particles.
        crt::srand(1);
        kvBitmap* bitmap = kvBitmap_Create(w, h, 1, kvPixelFormat_Pal8);
        void* smoke = Smoke()->Create(&bitmap, text);
        EXPECT_NE(smoke, nullptr) << text;
        std::uint32_t hash = 0;
        if (smoke) {
            bool ok = true;
            // After a frame fails, the && skips the remaining calls and the hash becomes 0.
            for (int i = 0; i < frames; ++i) ok = ok && Smoke()->Animate(smoke, 0.03f) != 0;
            hash = ok ? Fnv1a(Pixels8(bitmap)) : 0;
            Smoke()->Destroy(smoke);
        }
        kvBitmap_Destroy(&bitmap);
        return hash;
    }
};

TEST_F(SmokeTest, EmptyTextIsSlimeWith128ParticlesFromSixSixtyFour) {
    const std::uint32_t explicitText = Checksum("Smoke_PalSlime 128 6 64 25 4 5 1", 12);
    EXPECT_EQ(Checksum("", 12), explicitText);
    // These two inequalities show that the particle count and the third number do reach the image,
    // which gives the equality above its meaning.
    EXPECT_NE(Checksum("Smoke_PalSlime 127", 12), explicitText);
    EXPECT_NE(Checksum("Smoke_PalSlime 128 6 70", 12), explicitText);

    // Creation respawns every particle once: twelve draws each.
    crt::srand(1);
    for (int i = 0; i < 128 * 12; ++i) crt::rand();
    // The draw after 128 * 12 = 1536 others. One draw more or fewer inside Create would leave the
    // generator at a different place and the comparison below would fail.
    const int next = crt::rand();
    crt::srand(1);
    kvBitmap* bitmap = nullptr;
    void* smoke = Smoke()->Create(&bitmap, "");
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(crt::rand(), next);
    EXPECT_EQ(Entry(bitmap, 15), (Argb{255, 0, 120, 0}));  // Slime's green
    Smoke()->Destroy(smoke);
}

TEST_F(SmokeTest, PaletteRunsThroughTheKeys) {
    // Slime's green grows by 8 per entry up to entry 30: 15 * 8 = 120 and 30 * 8 = 240. Names
    // match regardless of case, as the lower-case and upper-case rows get colours other than
    // Slime's, and an unknown name falls back to Slime.
    struct Case {
        const char* name;
        int index;
        Argb colour;
    };
    // (from + (to - from) * t) * 8, at most 255, with t = (i - from position) / to position.
    const Case cases[] = {
        {"Smoke_PalSlime", 0, {0, 0, 0, 0}},
        {"Smoke_PalSlime", 15, {255, 0, 120, 0}},
        {"Smoke_PalSlime", 30, {255, 0, 240, 0}},
        {"Smoke_PalSlime", 90, {255, 255, 255, 66}},
        {"Smoke_PalSlime", 200, {255, 255, 255, 200}},
        {"smoke_palblue", 15, {240, 20, 20, 120}},
        {"SMOKE_PALFIRE", 15, {255, 160, 0, 0}},
        {"Smoke_PalOrange", 15, {255, 255, 40, 0}},
        {"NoSuchPalette", 15, {255, 0, 120, 0}},
    };
    for (const Case& c : cases) {
        kvBitmap* bitmap = nullptr;
        void* smoke = Smoke()->Create(&bitmap, c.name);
        ASSERT_NE(smoke, nullptr);
        EXPECT_EQ(bitmap->Info.Palette->Format, kvPixelFormat_ARGB32);
        EXPECT_EQ(Entry(bitmap, c.index), c.colour) << c.name << " entry " << c.index;
        Smoke()->Destroy(smoke);
    }
}

TEST_F(SmokeTest, EmitterIsClampedIntoTheBitmap) {
    // The second number is x and the third y, each limited to 0 .. size - 1: -5 becomes 0, 500
    // becomes 127, and 64 becomes 31 in a bitmap 32 high. The last check rules out that y is
    // simply ignored.
    EXPECT_EQ(Checksum("Smoke_PalSlime 128 6 -5", 12), Checksum("Smoke_PalSlime 128 6 0", 12));
    EXPECT_EQ(Checksum("Smoke_PalSlime 128 500 64", 12), Checksum("Smoke_PalSlime 128 127 64", 12));
    EXPECT_EQ(Checksum("Smoke_PalSlime 128 6 64", 12, 64, 32), Checksum("Smoke_PalSlime 128 6 31", 12, 64, 32));
    EXPECT_NE(Checksum("Smoke_PalSlime 128 6 -5", 12), Checksum("Smoke_PalSlime 128 6 10", 12));
}

TEST_F(SmokeTest, ParticleCountAbove1024IsCut) {
    const std::uint32_t most = Checksum("Smoke_PalFire 1024 20 64", 10);
    EXPECT_EQ(Checksum("Smoke_PalFire 5000 20 64", 10), most);
    // Shows that the hash still reacts to the count this close to the limit, so the equality above
    // comes from the cut.
    EXPECT_NE(Checksum("Smoke_PalFire 1000 20 64", 10), most);
}

TEST_F(SmokeTest, SmokeRisesAwayFromTheEmitterAndFades) {
    kvBitmap* bitmap = nullptr;
    void* smoke = Smoke()->Create(&bitmap, "Smoke_PalSlime 128 20 100");
    ASSERT_NE(smoke, nullptr);
    for (int i = 0; i < 15; ++i) ASSERT_EQ(Smoke()->Animate(smoke, 0.03f), 1);
    const std::vector<std::uint8_t> pixels = Pixels8(bitmap);
    int lit = 0, leftOfEmitter = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            // Index 0 is the empty background; in Slime's palette it is fully transparent black.
            if (pixels[y * 128 + x] == 0) continue;
            ++lit;
            leftOfEmitter += x < 5;  // particles start at 10..30 and only move right
        }
    EXPECT_GT(lit, 0);
    EXPECT_EQ(leftOfEmitter, 0);
    Smoke()->Destroy(smoke);
}

// The other checksum tests compare two runs of the same code and miss a change that moves both
// alike; a fixed value catches it. It covers the order of the random draws as well as the drawing.
TEST_F(SmokeTest, ChecksumOfTheFirstFramesIsPinned) { EXPECT_EQ(Checksum("", 20), 3354604700u); }

// Respawns near an edge land outside the bitmap; they must mark nothing there.
TEST_F(SmokeTest, SmallBitmapsAndEdgeEmittersStayInside) {
    // At 1 x 1 the clamp leaves 0 as the only emitter position, so nearly any movement leaves the
    // bitmap. The texts add the largest particle count at two opposite corners.
    const int sizes[][2] = {{1, 1}, {2, 3}, {8, 8}, {32, 32}, {60, 60}, {64, 64}};
    const char* texts[] = {"", "Smoke_PalBlue 1024 0 0", "Smoke_PalBlue 1024 1000 1000", "x 300 3 1 25 0.2 40 5"};
    for (const auto& size : sizes)
        for (const char* text : texts) {
            kvBitmap* bitmap = kvBitmap_Create(size[0], size[1], 1, kvPixelFormat_Pal8);
            void* smoke = Smoke()->Create(&bitmap, text);
            ASSERT_NE(smoke, nullptr) << text;
            for (int i = 0; i < 40; ++i)
                ASSERT_EQ(Smoke()->Animate(smoke, 0.03f), 1) << size[0] << "x" << size[1] << " " << text;
            Smoke()->Destroy(smoke);
            kvBitmap_Destroy(&bitmap);
        }
}

TEST_F(SmokeTest, CreateOnAGivenBitmapOrANewOne) {
    // Starts with a second mip level and a colour key, so the checks below can see Create remove
    // both.
    kvBitmap* given = kvBitmap_Create(64, 32, 2, kvPixelFormat_Pal8);
    kvBitmap_SetColorKey(given, 1, 0, 0);
    kvBitmap* bitmap = given;
    void* smoke = Smoke()->Create(&bitmap, "");
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(bitmap, given);
    EXPECT_EQ(given->RefCount, 2);
    EXPECT_EQ(given->Info.HasColorKey, 0);
    EXPECT_EQ(given->Info.LastMip, given->Info.FirstMip);
    EXPECT_EQ(given->PreferredFormat, kvPixelFormat_ARGB4444);
    Smoke()->Destroy(smoke);
    EXPECT_EQ(given->RefCount, 1);
    kvBitmap_Destroy(&given);

    kvBitmap* made = nullptr;
    smoke = Smoke()->Create(&made, "");
    ASSERT_NE(smoke, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Info.Width, 128);
    EXPECT_EQ(made->Info.Height, 128);
    EXPECT_EQ(made->Info.Format, kvPixelFormat_Pal8);
    // The single reference is the instance's, so the test neither destroys made nor touches it
    // after Destroy.
    EXPECT_EQ(made->RefCount, 1);
    Smoke()->Destroy(smoke);
}

}  // namespace
