/*
 * Runs the ElectricFx kind on palette bitmaps and compares its bytes with a second, independent
 * drawing of the same bolts. Model splits each path into kinked segments, records their intensity,
 * then adds them to an image and smooths it. Both sides take their kinks from the one crt::rand()
 * sequence, so a test restarts it before the model draws, and the model must draw in the kind's
 * order. The remaining tests look at palette entries, error records and reference counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/palette.h"
#include "platform/crt/crt.h"
#include "procedurals/proceng.h"
#include "tests/support/procedural.h"
#include "tests/support/engineerrors.h"

namespace {

using testsupport::Fnv1a;
using testsupport::Pixels8;

const ProcKindTable* Kind() { return ElectricFx_GetProcKindTable(); }

struct Rgba {
    std::int32_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

// Splits the entry through the palette's own format, so tests compare channels whatever that
// format is. Without a palette the expectation fails and all channels come back 0.
Rgba Entry(kvBitmap* bitmap, int index) {
    kvBitmap_Palette* palette = kvBitmap_GetPalette(bitmap);
    std::uint32_t pixel = 0;
    EXPECT_TRUE(palette && kvBitmap_Palette_GetEntry(palette, index, &pixel));
    Rgba c{};
    if (palette) kvPixelFormat_DecomposePixel(palette->Format, pixel, c.r, c.g, c.b, c.a);
    return c;
}

// Sum of the pixels in the box [x0, x1] x [y0, y1] of a width-w image.
int BoxSum(const std::vector<std::uint8_t>& px, int w, int x0, int x1, int y0, int y1) {
    int sum = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) sum += px[y * w + x];
    return sum;
}

// An independent walk of the drawing rules, used to check the kind's first frames
// exactly: the intensity of each line segment and the add-and-lower pass.
struct Model {
    int w, h;
    // 0 where no bolt passed. Kept apart from the image because Draw compares neighbours by bolt
    // intensity, not by what earlier frames left behind.
    std::vector<std::uint8_t> intensity;

    Model(int w_, int h_) : w(w_), h(h_), intensity(w_ * h_, 0) {}

    // Walks the longer axis pixel by pixel and moves the other one whenever err reaches steps. The
    // end point is left out, so equal end points draw nothing.
    void Line(int x0, int y0, int x1, int y1, std::uint8_t v) {
        const int dx = x1 - x0, dy = y1 - y0;
        const int steps = std::max(std::abs(dx), std::abs(dy));
        const int minor = std::min(std::abs(dx), std::abs(dy));
        int err = steps / 2, x = x0, y = y0;
        for (int s = 0; s < steps; ++s) {
            // The double modulo also brings negative coordinates inside: with w = 64, x = -3
            // becomes 61. The value is overwritten, not added, so crossing segments are no
            // brighter.
            intensity[((y % h + h) % h) * w + ((x % w + w) % w)] = v;
            int& major = std::abs(dx) >= std::abs(dy) ? x : y;
            int& other = std::abs(dx) >= std::abs(dy) ? y : x;
            major += (std::abs(dx) >= std::abs(dy) ? dx : dy) < 0 ? -1 : 1;
            err += minor;
            if (err >= steps) {
                err -= steps;
                other += (std::abs(dx) >= std::abs(dy) ? dy : dx) < 0 ? -1 : 1;
            }
        }
    }
    // Each pass halves depth, recurses into the first half and goes on with the second. A depth
    // that is a power of two therefore gives 2 * depth segments, 16 for depth 8, and depth 0 gives
    // a single straight line.
    void Bolt(int sx, int sy, int ex, int ey, std::uint8_t v, int depth) {
        while (depth > 0) {
            // Two draws per kink, x before y; another order would bend the bolt differently from
            // the same seed. The kink lies -7 to +8 pixels from the midpoint.
            const int mx = ((sx + ex) >> 1) - (crt::rand() & 15) + 8;
            const int my = ((sy + ey) >> 1) - (crt::rand() & 15) + 8;
            depth /= 2;
            Bolt(sx, sy, mx, my, v, depth);
            sx = mx;
            sy = my;
        }
        Line(sx, sy, ex, ey, v);
    }
    void Draw(std::vector<std::uint8_t>& image) const {
        static const int lower[5] = {3, 7, 10, 15, 7};
        // The bound keeps i + 5 inside the image. Neighbours are counted along the array, so at
        // the end of a row they are the first pixels of the next one.
        for (int i = 0; i <= w * h - 6; ++i) {
            const int v = intensity[i];
            if (!v) continue;
            image[i] = static_cast<std::uint8_t>(std::min(255, image[i] + v));
            // Only neighbours with a weaker bolt intensity are lowered, and before their own turn
            // to be added. Behind a pixel of 54, empty neighbours holding 60 drop to 57, 53, 50,
            // 45 and 53.
            for (int k = 1; k <= 5; ++k)
                if (intensity[i + k] < v) image[i + k] = static_cast<std::uint8_t>(std::max(0, image[i + k] - lower[k - 1]));
        }
        kvBitmap_Info info{};
        info.Width = w;
        info.Height = h;
        info.Stride = w;
        info.Format = kvPixelFormat_Pal8;
        EXPECT_TRUE(kvBitmapUtil_SmoothBits(&info, image.data(), image.data(), 1, true));
        EXPECT_TRUE(kvBitmapUtil_SmoothBits(&info, image.data(), image.data(), 1, true));
    }
};

class ElectricFxTest : public testsupport::ProceduralTest {
protected:
    // The instance goes first, while its bitmap still exists. A bitmap made by the kind is freed
    // with the instance, so only one from UseBitmap is released here.
    void TearDown() override {
        if (instance_) Kind()->Destroy(instance_);
        if (ownBitmap_) kvBitmap_Destroy(&bitmap_);
        ProceduralTest::TearDown();
    }
    void* Create(const char* params) {
        instance_ = Kind()->Create(&bitmap_, params);
        return instance_;
    }
    void UseBitmap(int w, int h) {
        bitmap_ = kvBitmap_Create(w, h, 1, kvPixelFormat_Pal8);
        ownBitmap_ = true;
    }

    kvBitmap* bitmap_ = nullptr;  // given by the test, or made by Create and owned by the instance
    bool ownBitmap_ = false;
    void* instance_ = nullptr;
    testsupport::EngineErrors errors_;
};

TEST_F(ElectricFxTest, EmptyTextMakesSlimeSpinOnOwnBitmap) {
    ASSERT_NE(Create(""), nullptr);
    ASSERT_NE(bitmap_, nullptr);
    EXPECT_EQ(bitmap_->Info.Width, 128);
    EXPECT_EQ(bitmap_->Info.Height, 128);
    EXPECT_EQ(bitmap_->Info.Format, kvPixelFormat_Pal8);
    EXPECT_EQ(bitmap_->Info.HasColorKey, 1);
    EXPECT_EQ(bitmap_->Info.ColorKey, 255u);
    EXPECT_EQ(bitmap_->Info.LastMip, 0);
    EXPECT_EQ(bitmap_->PreferredFormat, kvPixelFormat_ARGB4444);
    EXPECT_EQ(errors_.Count(), 0);

    // Slime keys: 0 black, 30 (a70 r0 g30 b0), 180 (a255 r255 g255 b25), times 8, capped.
    EXPECT_EQ(Entry(bitmap_, 0), (Rgba{0, 0, 0, 0}));
    // One thirtieth of the way to key 30: alpha 70 / 30 = 2.33, times 8 is 18.67, cut to 18.
    EXPECT_EQ(Entry(bitmap_, 1), (Rgba{0, 8, 0, 18}));
    EXPECT_EQ(Entry(bitmap_, 15), (Rgba{0, 120, 0, 255}));
    EXPECT_EQ(Entry(bitmap_, 30), (Rgba{0, 240, 0, 255}));
    // Blue fits a step of 25 / 180 per entry after key 30: 70 steps give 9.72, times 8 is 77.
    EXPECT_EQ(Entry(bitmap_, 100), (Rgba{255, 255, 77, 255}));
    EXPECT_EQ(Entry(bitmap_, 180), (Rgba{255, 255, 166, 255}));
    // Past the last key its colour holds: blue 25 * 8 = 200.
    EXPECT_EQ(Entry(bitmap_, 200), (Rgba{255, 255, 200, 255}));

    // Same frame as the spin spelled out: arms of 63 from (63, 63) at phase 0.
    crt::srand(1);
    Model model(128, 128);
    for (int k = 0; k < 3; ++k) {
        // The casts cut towards zero: for k = 1 the products are about 31.5 and -54.56, cut to 31
        // and -54, which puts the end at (32, 117).
        const float a = static_cast<float>(k) / 3.0f * 6.28318f;
        model.Bolt(63, 63, 63 - static_cast<int>(std::cos(a) * -63.0f), 63 - static_cast<int>(std::sin(a) * -63.0f),
                   74, 8);
    }
    std::vector<std::uint8_t> expected(128 * 128, 0);
    model.Draw(expected);
    EXPECT_EQ(Pixels8(bitmap_), expected);
    // The arms reach their ends, (126, 63), (32, 117) and (32, 9); the far corner stays dark.
    const std::vector<std::uint8_t> px = Pixels8(bitmap_);
    EXPECT_GT(BoxSum(px, 128, 110, 127, 50, 76), 0);
    EXPECT_GT(BoxSum(px, 128, 20, 45, 100, 127), 0);
    EXPECT_GT(BoxSum(px, 128, 20, 45, 0, 20), 0);
    EXPECT_EQ(BoxSum(px, 128, 100, 127, 100, 127), 0);
}

TEST_F(ElectricFxTest, PaletteNamesAreMatchedIgnoringCase) {
    struct Case {
        const char* params;
        Rgba entry30;
    };
    // An unknown name is no error: its entry 30 is the one the slime palette gives.
    const Case cases[] = {
        {"fx_palblue", {40, 40, 240, 255}},
        {"FX_PALFIRE", {255, 0, 0, 255}},
        {"Fx_PalOrange", {255, 80, 0, 255}},
        {"NoSuchPalette", {0, 240, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        kvBitmap* bitmap = nullptr;
        void* fx = Kind()->Create(&bitmap, c.params);
        ASSERT_NE(fx, nullptr);
        EXPECT_EQ(Entry(bitmap, 30), c.entry30);
        // A palette name alone makes no effect: nothing is drawn.
        const std::vector<std::uint8_t> px = Pixels8(bitmap);
        EXPECT_EQ(BoxSum(px, 128, 0, 127, 0, 127), 0);
        Kind()->Destroy(fx);
    }
}

TEST_F(ElectricFxTest, LineFollowsTheBoltAndLineRules) {
    // The rules themselves on a small case: x major, error term from steps / 2, end left out.
    Model line(8, 8);
    // err starts at 2 and runs 4, 6, 3, 5; y steps at 6 and at 5, after the second and the fourth
    // pixel.
    line.Line(0, 0, 5, 2, 9);
    std::vector<int> lit;
    for (int i = 0; i < 64; ++i)
        if (line.intensity[i]) lit.push_back(i);
    EXPECT_EQ(lit, (std::vector<int>{0 * 8 + 0, 0 * 8 + 1, 1 * 8 + 2, 1 * 8 + 3, 2 * 8 + 4}));

    UseBitmap(64, 64);
    ASSERT_NE(Create("Fx_PalFire, Fx_Line, 5, 10, 50, 30"), nullptr);
    // Create has already drawn the first frame, so the sequence must go back to its start before
    // the model repeats it.
    crt::srand(1);
    Model model(64, 64);
    model.Bolt(5, 10, 50, 30, 54, 16);
    std::vector<std::uint8_t> expected(64 * 64, 0);
    model.Draw(expected);
    EXPECT_EQ(Pixels8(bitmap_), expected);

    // The second frame adds onto the old image and lowers the pixels after each bolt pixel.
    ASSERT_EQ(Kind()->Animate(instance_, 0.05f), 1);
    // The model took as many numbers as Create did, 62 for 31 kinks, so Animate went on from the
    // right place. Now both frames are replayed from the start.
    crt::srand(1);
    std::vector<std::uint8_t> twoFrames(64 * 64, 0);
    for (int frame = 0; frame < 2; ++frame) {
        model.intensity.assign(64 * 64, 0);
        model.Bolt(5, 10, 50, 30, 54, 16);
        model.Draw(twoFrames);
    }
    EXPECT_EQ(Pixels8(bitmap_), twoFrames);
}

TEST_F(ElectricFxTest, BoltPastRightEdgeReappearsAtLeft) {
    UseBitmap(64, 64);
    // Blanks alone separate the words here, and are accepted like commas.
    ASSERT_NE(Create("Fx_PalSlime Fx_Line 40 32 90 32"), nullptr);
    const std::vector<std::uint8_t> px = Pixels8(bitmap_);
    // 64..90 wraps to 0..26 on the rows around 32.
    EXPECT_GT(BoxSum(px, 64, 0, 20, 16, 48), 0);
    EXPECT_EQ(BoxSum(px, 64, 0, 63, 0, 8), 0);
}

TEST_F(ElectricFxTest, SidesThatAreNotPowersOfTwoWrapByModulo) {
    UseBitmap(96, 64);
    ASSERT_NE(Create("Fx_PalSlime, Fx_Line, 130, 32, 150, 32"), nullptr);
    const std::vector<std::uint8_t> px = Pixels8(bitmap_);
    // 130..150 is 34..54 modulo 96; masking with 95 would have put it at 2..22.
    EXPECT_GT(BoxSum(px, 96, 38, 50, 16, 48), 0);
    EXPECT_EQ(BoxSum(px, 96, 80, 95, 0, 63), 0);
    EXPECT_EQ(BoxSum(px, 96, 0, 8, 0, 63), 0);
    EXPECT_EQ(Kind()->Animate(instance_, 0.1f), 1);
}

TEST_F(ElectricFxTest, LineSpinIsAcceptedAndDrawsNothing) {
    ASSERT_NE(Create("Fx_PalSlime, fx_linespin, 10, 10, FX_LINESPIN, 70, 70"), nullptr);
    EXPECT_EQ(errors_.Count(), 0);
    const std::vector<std::uint8_t> zero(128 * 128, 0);
    EXPECT_EQ(Pixels8(bitmap_), zero);
    EXPECT_EQ(Kind()->Animate(instance_, 0.1f), 1);
    EXPECT_EQ(Pixels8(bitmap_), zero);
    // 41 is the first number after seed 1.
    EXPECT_EQ(crt::rand(), 41);  // no kinks were drawn: the sequence is untouched
}

TEST_F(ElectricFxTest, BadTextsFailWithTheirRecordAndKeepTheBitmap) {
    struct Case {
        const char* params;
        const char* message;
        const char* context;
    };
    const Case cases[] = {
        {"Fx_PalSlime, Fx_Line, 1, 2, 3", "ElectricFx_Create:  ElectricFx_FxParseData failed.", ""},
        {"Fx_PalSlime, Fx_Spark", "ElectricFx_Create:  ElectricFx_FxParseData failed.", ""},
        {"Fx_PalSlime, Fx_Spark, 3, 4, Fx_Bogus, 1, 2", "ElectricFx_Create:  Invalid FxType:", "Fx_Bogus"},
        {"Fx_PalSlime, 12, 14", "ElectricFx_Create:  Invalid FxType:", "12"},
    };
    UseBitmap(64, 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        testsupport::EngineErrors errors;
        // Create gets a copy of the pointer, so a changed slot would show against bitmap_.
        kvBitmap* given = bitmap_;
        EXPECT_EQ(Kind()->Create(&given, c.params), nullptr);
        EXPECT_EQ(given, bitmap_);
        EXPECT_EQ(bitmap_->RefCount, 1);
        ASSERT_EQ(errors.Count(), 1);
        EXPECT_TRUE(errors.Has(c.message)) << errors.Since()[0];
        const kvErrorLog& ring = kvErrorLog_Get();
        // count runs on past the capacity, so the newest record is found by modulo: with 10
        // records in a ring of 8 it sits in slot 1.
        EXPECT_STREQ(ring.entries[(ring.count - 1) % ring.capacity].context, c.context);
    }
    // A failure with no bitmap given leaves none behind.
    kvBitmap* none = nullptr;
    EXPECT_EQ(Kind()->Create(&none, "Fx_PalSlime, Fx_Line, 1"), nullptr);
    EXPECT_EQ(none, nullptr);
}

TEST_F(ElectricFxTest, WordsAfterThe128thEffectAreIgnored) {
    std::string text = "Fx_PalSlime";
    for (int i = 0; i < 128; ++i) text += ", Fx_LineSpin, 1, 1";
    // Would fail if read: an unknown type and a short line.
    text += ", Fx_Nonsense, Fx_Line, 5";
    ASSERT_NE(Create(text.c_str()), nullptr);
    EXPECT_EQ(errors_.Count(), 0);

    // The 128th effect itself is still read.
    std::string shortText = "Fx_PalSlime";
    for (int i = 0; i < 127; ++i) shortText += ", Fx_LineSpin, 1, 1";
    shortText += ", Fx_Line, 5";
    // The fixture still holds the first instance, so this creation uses its own slot.
    kvBitmap* bitmap = nullptr;
    EXPECT_EQ(Kind()->Create(&bitmap, shortText.c_str()), nullptr);
    EXPECT_TRUE(errors_.Has("ElectricFx_Create:  ElectricFx_FxParseData failed."));
}

TEST_F(ElectricFxTest, GivenBitmapIsSetUpAndItsReferenceReleased) {
    kvBitmap* given = kvBitmap_Create(32, 32, 3, kvPixelFormat_Pal8);
    ASSERT_NE(given, nullptr);
    kvBitmap* slot = given;
    void* fx = Kind()->Create(&slot, "Fx_PalBlue, Fx_Spark, 16, 16");
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(slot, given);
    // One reference is the test's, the other the instance's; Destroy may give back only its own.
    EXPECT_EQ(given->RefCount, 2);
    EXPECT_EQ(given->Info.LastMip, 0);
    EXPECT_EQ(given->Info.HasColorKey, 1);
    EXPECT_EQ(given->Info.ColorKey, 255u);
    EXPECT_EQ(Kind()->Animate(fx, 0.1f), 1);
    Kind()->Destroy(fx);
    EXPECT_EQ(given->RefCount, 1);
    kvBitmap_Destroy(&given);
}

TEST_F(ElectricFxTest, FirstFramesChecksumForFixedSeed) {
    ASSERT_NE(Create("Fx_PalOrange, Fx_EnergySpin, 63, 63, Fx_Spark, 20, 100, Fx_Line, 0, 0, 127, 127"), nullptr);
    // Frames build on the previous image, so the checksum of the last one also depends on those
    // before it.
    for (int frame = 0; frame < 8; ++frame) ASSERT_EQ(Kind()->Animate(instance_, 0.1f), 1);
    EXPECT_EQ(Fnv1a(Pixels8(bitmap_)), 2677181855u);
}

}  // namespace
