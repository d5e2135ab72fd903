#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/crt/crt.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/palette.h"
#include "engine/Bitmap/pixelformat.h"
#include "procedurals/proceng.h"
#include "tests/support/procedural.h"
#include "tests/support/engineerrors.h"

namespace {

const ProcKindTable* Kind() { return Particles_GetProcKindTable(); }

struct Stamp {
    int x = -1, y = -1, value = -1;
};

struct Color {
    int r, g, b, a;
    bool operator==(const Color&) const = default;
};

// Each test owns its bitmap and instance; the destructor checks that nothing leaks.
class ParticlesTest : public testsupport::ProceduralTest {
protected:
    void TearDown() override {
        if (instance_) Kind()->Destroy(instance_);
        if (bitmap_) kvBitmap_Destroy(&bitmap_);
        ProceduralTest::TearDown();
    }

    // A given bitmap of Size x Size (0: let the kind make its own).
    void* Make(const std::string& params, int size = 64) {
        if (size > 0) bitmap_ = kvBitmap_Create(size, size, 1, kvPixelFormat_Pal8);
        kvBitmap* passed = bitmap_;
        instance_ = Kind()->Create(&passed, params.c_str());
        if (!bitmap_ && instance_) {
            // The kind made it; take a reference of our own so TearDown can release both.
            bitmap_ = passed;
            kvBitmap_CreateRef(bitmap_);
        }
        return instance_;
    }

    std::vector<std::uint8_t> Pixels() { return testsupport::Pixels8(bitmap_); }

    void ClearPixels() {
        kvBitmap* lock = nullptr;
        ASSERT_TRUE(kvBitmap_LockForWrite(bitmap_, &lock, 0, 0));
        auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
        for (int y = 0; y < lock->Info.Height; ++y) std::memset(bits + y * lock->Info.Stride, 0, lock->Info.Width);
        kvBitmap_UnLock(lock);
    }

    // Clears the image, runs one frame and answers the number of five-pixel stamps.
    int FrameStamps(float seconds) {
        ClearPixels();
        EXPECT_EQ(Kind()->Animate(instance_, seconds), 1);
        int lit = 0;
        for (std::uint8_t p : Pixels()) lit += p != 0;
        EXPECT_EQ(lit % 5, 0) << "stamps overlap";
        return lit / 5;
    }

    // Clears, animates, and finds the centre of the single stamp.
    Stamp Frame(float seconds) {
        ClearPixels();
        EXPECT_EQ(Kind()->Animate(instance_, seconds), 1);
        const int w = kvBitmap_Width(bitmap_), h = kvBitmap_Height(bitmap_);
        const std::vector<std::uint8_t> px = Pixels();
        Stamp found;
        int centres = 0;
        for (int y = 1; y + 1 < h; ++y)
            for (int x = 1; x + 1 < w; ++x) {
                const std::uint8_t v = px[y * w + x];
                if (v && px[y * w + x - 1] == v && px[y * w + x + 1] == v && px[(y - 1) * w + x] == v &&
                    px[(y + 1) * w + x] == v) {
                    found = {x, y, v};
                    ++centres;
                }
            }
        EXPECT_LE(centres, 1);
        return found;
    }

    Color Entry(int index) {
        std::uint32_t pixel = 0;
        kvBitmap_Palette* palette = kvBitmap_GetPalette(bitmap_);
        EXPECT_NE(palette, nullptr);
        if (!palette) return {};
        EXPECT_EQ(palette->Format, kvPixelFormat_ARGB32);
        EXPECT_TRUE(kvBitmap_Palette_GetEntry(palette, index, &pixel));
        Color c{};
        kvPixelFormat_DecomposePixel(palette->Format, pixel, c.r, c.g, c.b, c.a);
        return c;
    }

    kvBitmap* bitmap_ = nullptr;
    void* instance_ = nullptr;
};

// One particle from one emitter that fires once (interval 100) and does not age
// (interval 100); no spread, no jitter, no smoothing.
std::string OneParticle(const std::string& border, const std::string& forces, const std::string& position,
                        const std::string& velocity, const std::string& drag = "0",
                        const std::string& grid = "steam") {
    return "1 1 " + grid + " 0 1 " + border + " " + forces + " " + position + " " + velocity +
           " 100 0  0 0 0  0 0 0  0  0 0  100 " + drag + " end";
}

TEST_F(ParticlesTest, ShortTextUsesTheDefault) {
    testsupport::EngineErrors errors;
    ASSERT_NE(Make("", 0), nullptr);
    EXPECT_TRUE(errors.Has("Particle Procedural : no params : using default "));
    // It made its own 128 x 128 palettized bitmap with one mip.
    EXPECT_EQ(kvBitmap_Width(bitmap_), 128);
    EXPECT_EQ(kvBitmap_Height(bitmap_), 128);
    EXPECT_EQ(bitmap_->Info.Format, kvPixelFormat_Pal8);
    EXPECT_EQ(bitmap_->Info.LastMip, bitmap_->Info.FirstMip);
    EXPECT_EQ(bitmap_->PreferredFormat, kvPixelFormat_ARGB4444);
    // Steam colours.
    EXPECT_EQ(Entry(255), (Color{255, 255, 255, 255}));
    EXPECT_EQ(Entry(64), (Color{127, 127, 127, 127}));

    // The first particle leaves the middle of the top edge (x 64 +- 0.15 * 128 * spread)
    // and moves down at about 32 pixels a second.
    ASSERT_EQ(Kind()->Animate(instance_, 0.01f), 1);
    std::vector<std::uint8_t> first = Pixels();
    int lowest = 0, left = 128, right = -1;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            if (first[y * 128 + x]) {
                lowest = std::max(lowest, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GE(left, 64 - 24);
    EXPECT_LE(right, 64 + 24);
    EXPECT_LE(lowest, 8);  // the stamp at row 1, spread by the in-place smoothing

    for (int i = 0; i < 100; ++i) Kind()->Animate(instance_, 0.02f);  // two seconds
    std::vector<std::uint8_t> later = Pixels();
    int deepest = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            if (later[y * 128 + x]) deepest = std::max(deepest, y);
    // Drag takes 5 % of the speed each frame, so they stay near the top edge.
    EXPECT_GT(deepest, 10);
    EXPECT_LT(deepest, 40);
}

TEST_F(ParticlesTest, EmptyTextRunsLikeTheDefaultWords) {
    ASSERT_NE(Make("", 0), nullptr);
    kvBitmap* other = nullptr;
    void* explicitDefault = Kind()->Create(&other,
                                           "50, 1, steam, 2, 1, hard, f, f, 0.5, 0, 0.5, 0, 0.25, 0, 0.7, 0, 0, 0, 0, "
                                           "0.15, 0.10, 0, 0.3, 99, 0, 0.02, 0.0005, end");
    ASSERT_NE(explicitDefault, nullptr);
    // The same draws in the same order: run each from the same random state.
    std::vector<std::vector<std::uint8_t>> frames;
    for (int frame = 0; frame < 20; ++frame) {
        const std::uint32_t state = Procedural_RandomState();
        Kind()->Animate(instance_, 0.03f);
        frames.push_back(Pixels());
        Procedural_SetRandomState(state);
        Kind()->Animate(explicitDefault, 0.03f);
    }
    kvBitmap* mine = bitmap_;
    bitmap_ = other;
    EXPECT_EQ(Pixels(), frames.back());
    bitmap_ = mine;
    Kind()->Destroy(explicitDefault);
}

TEST_F(ParticlesTest, TwentyCharactersAreNotTheDefault) {
    testsupport::EngineErrors errors;
    EXPECT_EQ(Make("1 0 steam 0 1 hard f"), nullptr);  // 20 characters, words missing
    EXPECT_FALSE(errors.Has("Particle Procedural : no params : using default "));
    EXPECT_TRUE(errors.Has("Particle Procedural : params insufficient"));
}

TEST_F(ParticlesTest, NamedSchemesFillThePalette) {
    struct Case {
        const char* scheme;
        int entry;
        Color color;
    };
    // fire at t = 0.2: 0.2^0.3 * 255, 0.2^0.7 * 255, 0.2^3 * 128, 0.2^0.8 * 530.
    const Case cases[] = {
        {"fire", 255, {255, 255, 128, 255}},       {"fire", 51, {157, 82, 1, 146}},
        {"FIRE", 0, {0, 0, 0, 0}},                 {"opaquefire", 51, {157, 82, 1, 246}},
        {"opaquefire", 255, {255, 255, 128, 255}}, {"steam", 0, {0, 0, 0, 0}},
        {"Steam", 64, {127, 127, 127, 127}},       {"oil", 0, {255, 255, 0, 0}},
        {"oil", 15 + 15 * 16, {0, 0, 255, 255}},   {"oilslick", 5 + 8 * 16, {170, 170, 85, 193}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + " entry " + std::to_string(c.entry));
        ASSERT_NE(Make(OneParticle("hard", "f f", "0.5 0.5 0.5", "0 0 0", "0", c.scheme)), nullptr);
        EXPECT_EQ(Entry(c.entry), c.color);
        TearDown();
        instance_ = nullptr;
        bitmap_ = nullptr;
    }
}

TEST_F(ParticlesTest, SmallNumberedGridIsStretchedToTheWholePalette) {
    ASSERT_NE(Make(OneParticle("hard", "f f", "0.5 0.5 0.5", "0 0 0", "0", "3 10")), nullptr);
    // 3 x 85: the last row holds entries 252..254 (oil colours), entry 255 stays empty.
    EXPECT_EQ(Entry(252), (Color{255, 255, 0, 255}));
    EXPECT_EQ(Entry(253), (Color{128, 128, 127, 255}));
    EXPECT_EQ(Entry(254), (Color{0, 0, 255, 255}));
    // A new particle sits in the last row: 84 * 3 + column 0.
    EXPECT_EQ(Frame(0.01f).value, 252);
}

TEST_F(ParticlesTest, RefusedCreationsLeaveNothingBehind) {
    struct Case {
        std::string params;
        bool record;  // the params record is written
    };
    const Case cases[] = {
        {OneParticle("sticky", "f f", "0.5 0.5 0.5", "0 0 0"), false},
        {OneParticle("hard", "f f", "0.5 0.5 0.5", "0 0 0", "0", "0 300"), true},   // no columns
        {OneParticle("hard", "f f", "0.5 0.5 0.5", "0 0 0", "0", "-2 300"), true},  // negative columns
        {OneParticle("hard", "f f", "0.5 0.5 0.5", "0 0 0", "0", "256 1"), true},   // one row
        {OneParticle("hard", "f f", "0.5 0.5 0.5", "0 0 0", "0", "300 0"), true},   // 256 x 1 after the stretch
        {"-1 1 steam 0 1 hard f f 0.5 0.5 0.5 0 0 0 100 0 0 0 0 0 0 0 0 0 0 100 0 end", true},
        {"5000000000 1 steam 0 1 hard f f 0.5 0.5 0.5 0 0 0 100 0 0 0 0 0 0 0 0 0 0 100 0 end", true},
        {"10 -3 steam 0 1 hard f f end and more words", true},
        {"10 2000000000 steam 0 1 hard f f end and more words", true},
        // Words missing: the swirl vector, the attractor, an emitter's last word, the final word.
        {"10 1 steam 0 1 hard t 0 0", true},
        {"10 0 steam 0 1 hard f t 1 t 0 1 0 0.5", true},
        {"1 1 steam 0 1 hard f f 0.5 0.5 0.5 0 0 0 100 0 0 0 0 0 0 0 0 0 0 100", true},
        {"1 1 steam 0 1 hard f f 0.5 0.5 0.5 0 0 0 100 0 0 0 0 0 0 0 0 0 0 100 0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        for (int given = 0; given < 2; ++given) {
            testsupport::EngineErrors errors;
            const int live = kvBitmap_LiveCount();
            kvBitmap* bitmap = given ? kvBitmap_Create(32, 32, 1, kvPixelFormat_Pal8) : nullptr;
            kvBitmap* passed = bitmap;
            EXPECT_EQ(Kind()->Create(&passed, c.params.c_str()), nullptr);
            EXPECT_EQ(passed, bitmap);  // a bitmap made for a failed creation is not handed out
            EXPECT_EQ(errors.Has("Particle Procedural : params insufficient"), c.record);
            if (bitmap) {
                EXPECT_EQ(bitmap->RefCount, 1);
                kvBitmap_Destroy(&bitmap);
            }
            EXPECT_EQ(kvBitmap_LiveCount(), live);
        }
    }
}

TEST_F(ParticlesTest, EachMissingWordHasItsOwnLine) {
    const std::string full = "1 1 steam 0 1 hard f f 0.5 0.5 0.5 0 0 0 100 0 0 0 0 0 0 0 0 0 0 100 0 end";
    std::vector<std::string> words;
    for (std::size_t at = 0; at < full.size();) {
        std::size_t end = full.find(' ', at);
        if (end == std::string::npos) end = full.size();
        words.push_back(full.substr(at, end - at));
        at = end + 1;
    }
    std::vector<std::string> records;
    // Texts of 19 characters or fewer take the default, so start from 8 words.
    for (std::size_t n = 8; n < words.size(); ++n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += words[i] + ",";
        testsupport::EngineErrors errors;
        kvBitmap* passed = nullptr;
        ASSERT_EQ(Kind()->Create(&passed, text.c_str()), nullptr) << text;
        ASSERT_EQ(errors.Count(), 1) << text;
        records.push_back(errors.Since()[0]);
    }
    for (std::size_t i = 0; i < records.size(); ++i)
        for (std::size_t j = i + 1; j < records.size(); ++j) EXPECT_NE(records[i], records[j]);
    kvBitmap* passed = nullptr;
    void* made = Kind()->Create(&passed, full.c_str());
    ASSERT_NE(made, nullptr);
    EXPECT_NE(passed, nullptr);
    Kind()->Destroy(made);
}

TEST_F(ParticlesTest, BordersAtBothEdges) {
    struct Case {
        const char* border;
        const char* velocity;  // in widths per second, the particle starts at x 32 of 64
        float first, second;
        int x1, x2;  // drawn x after each frame (drawing holds x in 1..62)
    };
    const Case cases[] = {
        {"bounce", "1 0 0", 0.5f, 0.25f, 62, 47},   // 64 -> 63, turns, 63 - 16
        {"hard", "1 0 0", 0.5f, 0.25f, 62, 62},     // 64 -> 63, keeps pushing
        {"wrap", "1 0 0", 0.5f, 0.25f, 1, 16},      // 64 -> 0, then 16
        {"bounce", "-1 0 0", 0.75f, 0.25f, 1, 16},  // -16 -> 0, turns
        {"HARD", "-1 0 0", 0.75f, 0.25f, 1, 1},
        {"wrap", "-1 0 0", 0.75f, 0.25f, 48, 32},   // -16 -> 48
        {"bounce", "0.25 0 0", 0.5f, 0.5f, 40, 48},  // inside: untouched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.border) + " " + c.velocity);
        ASSERT_NE(Make(OneParticle(c.border, "f f", "0.5 0.5 0.5", c.velocity)), nullptr);
        const Stamp a = Frame(c.first);
        EXPECT_EQ(a.x, c.x1);
        EXPECT_EQ(a.y, 32);
        EXPECT_EQ(Frame(c.second).x, c.x2);
        TearDown();
        instance_ = nullptr;
        bitmap_ = nullptr;
    }
}

TEST_F(ParticlesTest, VerticalBordersUseTheHeight) {
    // 64 wide, bitmap square: a particle falling past the bottom bounces back up.
    ASSERT_NE(Make(OneParticle("bounce", "f f", "0.5 0.5 0.5", "0 1 0")), nullptr);
    EXPECT_EQ(Frame(0.5f).y, 62);
    EXPECT_EQ(Frame(0.25f).y, 47);
}

TEST_F(ParticlesTest, DragSlowsByAtMostFivePercent) {
    struct Case {
        const char* drag;
        int x2, x3;
    };
    // 100 px/s from x 64 of 256, frames of 0.5 s; v·v = 10000.
    const Case cases[] = {
        {"0", 164, 214},
        {"0.0001", 161, 206},      // capped: 100 -> 95 -> 90.25
        {"0.000001", 163, 212},    // 1 %: 100 -> 99 -> 98.0199
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drag);
        ASSERT_NE(Make(OneParticle("hard", "f f", "0.25 0.5 0.5", "0.390625 0 0", c.drag), 256), nullptr);
        EXPECT_EQ(Frame(0.5f).x, 114);  // the first move comes before the drag
        EXPECT_EQ(Frame(0.5f).x, c.x2);
        EXPECT_EQ(Frame(0.5f).x, c.x3);
        TearDown();
        instance_ = nullptr;
        bitmap_ = nullptr;
    }
}

TEST_F(ParticlesTest, SwirlTurnsTheVelocity) {
    // v = (100, 0, 0) px/s, swirl (0, 0, 1): v x s = (0, -100, 0), so after 0.5 s v = (100, -50, 0).
    ASSERT_NE(Make(OneParticle("hard", "t 0 0 1 f", "0.25 0.5 0.5", "0.390625 0 0"), 256), nullptr);
    Stamp a = Frame(0.5f);
    EXPECT_EQ(a.x, 114);
    EXPECT_EQ(a.y, 128);
    Stamp b = Frame(0.5f);
    EXPECT_EQ(b.x, 164);
    EXPECT_EQ(b.y, 103);
}

TEST_F(ParticlesTest, PointAttractorPulls) {
    // Particle at rest at (64, 128, 128), attractor at (192, 128, 128), strength 1.
    ASSERT_NE(Make(OneParticle("hard", "f t 1 f 0.75 0.5 0.5", "0.25 0.5 0.5", "0 0 0"), 256), nullptr);
    EXPECT_EQ(Frame(0.5f).x, 64);   // d = 128: v = 64
    EXPECT_EQ(Frame(0.5f).x, 96);   // d = 96: v = 112
    EXPECT_EQ(Frame(0.5f).x, 152);
}

TEST_F(ParticlesTest, LineAttractorPullsAcrossTheLineOnly) {
    // Vertical line (direction given unnormalised) through (128, 128, 128); the particle
    // at (64, 64, 128) is pulled along x only: d = (64, 0, 0), v = 32 after 0.5 s.
    ASSERT_NE(Make(OneParticle("hard", "f t 1 t 0 5 0 0.5 0.5 0.5", "0.25 0.25 0.5", "0 0 0"), 256), nullptr);
    Stamp a = Frame(0.5f);
    EXPECT_EQ(a.x, 64);
    EXPECT_EQ(a.y, 64);
    Stamp b = Frame(0.5f);
    EXPECT_EQ(b.x, 80);
    EXPECT_EQ(b.y, 64);
}

TEST_F(ParticlesTest, AgeingWalksDownTheRowsAndKills) {
    // Steam (R = 256): 16 rows per step of 0.1 s.
    ASSERT_NE(Make("1 1 steam 0 1 hard f f 0.5 0.5 0.5 0 0 0 0.1 0 0 0 0 0 0 0 0 0 0 1000 0 end"), nullptr);
    float now = 0;
    int last = 255;
    float died = -1;
    for (int i = 0; i < 100 && died < 0; ++i) {
        now += 0.025f;
        const Stamp s = Frame(0.025f);
        if (s.value < 0) {
            died = now;
            break;
        }
        EXPECT_TRUE(s.value == last || s.value == last - 16) << now;
        last = s.value;
        if (i == 39) {  // one second: about ten steps
            EXPECT_GE(s.value, 255 - 16 * 11);
            EXPECT_LE(s.value, 255 - 16 * 9);
        }
    }
    EXPECT_EQ(last, 15);
    EXPECT_GT(died, 1.55f);
    EXPECT_LT(died, 1.75f);
    // The emitter's interval is 1000 s: no new particle.
    EXPECT_EQ(FrameStamps(0.025f), 0);
}

TEST_F(ParticlesTest, FullSystemPausesAndEmitsTheBacklog) {
    // At most two; one emitted per second; each lives 16 frames of 0.3 s (ageing every
    // frame). Position spread keeps the stamps apart.
    ASSERT_NE(Make("2 1 steam 0 1 hard f f 0.5 0.5 0.5 0 0 0 0.01 0 0.4 0.4 0 0 0 0 0 0 0 1 0 end", 256),
              nullptr);
    std::vector<int> counts;
    for (int frame = 1; frame <= 17; ++frame) counts.push_back(FrameStamps(0.3f));
    // Frames 1-3: the first; frame 4: the second; paused until the first dies in frame 16;
    // frame 17: the accumulator (4.1 s) emits at once instead of waiting a second.
    const std::vector<int> expected{1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 2};
    EXPECT_EQ(counts, expected);
}

TEST_F(ParticlesTest, DeadParticleRecordTakesTheLastOne) {
    // Oil 16 x 16 drops one row per step. The first emitter's particle (x 16) ages every
    // frame and dies in frame 16; the second's (from x 32, 1 px per frame) does not age.
    ASSERT_NE(Make("2 2 oil 0 1 hard f f "
                   "0.25 0.5 0.5 0 0 0 0.001 3 0 0 0 0 0 0 0 0 0 100 0 "
                   "0.5 0.25 0.5 0.0625 0 0 100 7 0 0 0 0 0 0 0 0 0 100 0 end"),
              nullptr);
    for (int frame = 1; frame <= 15; ++frame) ASSERT_EQ(FrameStamps(0.25f), 2) << frame;
    // Moved into the dead one's record, it still takes this frame's step.
    const Stamp s = Frame(0.25f);
    EXPECT_EQ(s.value, 15 * 16 + 7);
    EXPECT_EQ(s.x, 48);
    EXPECT_EQ(s.y, 16);
    EXPECT_EQ(Frame(0.25f).x, 49);
}

TEST_F(ParticlesTest, ChecksumOfTheFirstFrames) {
    ASSERT_NE(Make("", 0), nullptr);
    std::uint32_t hash = 2166136261u;
    for (int frame = 0; frame < 30; ++frame) {
        ASSERT_EQ(Kind()->Animate(instance_, 0.05f), 1);
        hash = testsupport::Fnv1a(Pixels(), hash);
    }
    EXPECT_EQ(hash, 235856152u);
}

TEST_F(ParticlesTest, DestroyReleasesTheBitmapReference) {
    bitmap_ = kvBitmap_Create(32, 32, 3, kvPixelFormat_RGB565);
    kvBitmap* passed = bitmap_;
    instance_ = Kind()->Create(&passed, OneParticle("wrap", "f f", "0.5 0.5 0.5", "0 0 0").c_str());
    ASSERT_NE(instance_, nullptr);
    EXPECT_EQ(passed, bitmap_);
    EXPECT_EQ(bitmap_->RefCount, 2);
    // Turned into a single-mip palettized bitmap, filled with 0.
    EXPECT_EQ(bitmap_->Info.Format, kvPixelFormat_Pal8);
    EXPECT_EQ(bitmap_->Info.LastMip, bitmap_->Info.FirstMip);
    EXPECT_EQ(bitmap_->Info.HasColorKey, 0);
    for (std::uint8_t p : Pixels()) ASSERT_EQ(p, 0);
    Kind()->Destroy(instance_);
    instance_ = nullptr;
    EXPECT_EQ(bitmap_->RefCount, 1);
}

}  // namespace
