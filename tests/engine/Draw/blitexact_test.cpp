// Bitmaps drawn 1:1 to whole-pixel positions through GFXUTIL come back from the real device
// (headless) texel for texel: no half-pixel offset between texel and pixel centres, no
// filter reaching into the neighbouring rows or columns, no row or column moved by one,
// whatever the texture filter setting and whether or not a world frame set the camera.
// Scaled blits keep the filter they ask for.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Driver/d3d9driver.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/ram.h"
#include "engine/World/worldrender.h"
#include "host/configmanager.h"
#include "tests/support/driverscene.h"
#include "tests/support/linearscreen.h"
#include "tests/support/logfolder.h"

namespace {

constexpr std::uint32_t kLineBackground = 0x101010;

// Single-pixel lines of distinct colours on a dark background: rows first, columns over
// them, so every line is told apart from its neighbours and from the edges.
struct LinePicture {
    int width, height;
    std::vector<int> rows, columns;
    std::uint32_t At(int x, int y) const {
        static const std::uint32_t kRowColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
        static const std::uint32_t kColumnColours[] = {0xFFFF00, 0x00FFFF, 0xFF00FF, 0x808080};
        std::uint32_t c = kLineBackground;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == y) c = kRowColours[i % 4];
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i] == x) c = kColumnColours[i % 4];
        return c;
    }
    kvBitmap* Make() const {
        kvBitmap* picture = kvBitmap_Create(width, height, 1, kvPixelFormat_XRGB32);
        kvBitmap* lock = nullptr;
        if (!picture || !kvBitmap_LockForWrite(picture, &lock, 0, 0)) return picture;
        auto* bits = static_cast<std::uint32_t*>(kvBitmap_GetBits(lock));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) bits[y * lock->Info.Stride + x] = 0xFF000000u | At(x, y);
        kvBitmap_UnLock(lock);
        return picture;
    }
};

// The edges of the picture carry lines too: a shift of one pixel or a blend at the
// border shows there first.
const LinePicture kSquareLines{16, 16, {0, 5, 6, 15}, {0, 9, 15}};
const LinePicture kWideLines{32, 8, {0, 3, 7}, {0, 1, 20, 31}};  // sits in the top of a square texture

int ByteOf(std::uint32_t c, int shift) { return int((c >> shift) & 0xFF); }

class BlitExactTest : public ::testing::Test {
protected:
    void SetUp() override {
        filter_ = *GetConfigManager()->Find("engine.texfil")->GetValueText();
        Start(800, 600);
    }
    void TearDown() override {
        Stop();
        GetConfigManager()->Find("engine.texfil")->SetText(filter_);
    }
    void Start(int width, int height) {
        const std::string error = screen_.Start(width, height);
        ASSERT_TRUE(error.empty()) << error;
    }
    void Stop() {
        for (kvBitmap* b : bitmaps_) {
            screen_.manager->RemoveBitmap(b);
            screen_.manager->DestroyBitmap(b);
        }
        bitmaps_.clear();
        screen_.Stop();
    }
    static void SetFilter(const char* name) {
        GetConfigManager()->Find("engine.texfil")->SetText(name);
        D3D9_ReadSettings();
    }
    kvBitmap* InEngine(kvBitmap* bitmap) {
        EXPECT_NE(bitmap, nullptr);
        if (!bitmap) return nullptr;
        EXPECT_TRUE(kvEngine_AddBitmap(screen_.manager->GetEngine(), bitmap, 2));
        bitmaps_.push_back(bitmap);
        return bitmap;
    }
    bool BeginFrame() {
        screen_.manager->BeginFrame(nullptr, 0);
        return screen_.manager->GetFrameState() == GENMGR_FrameOpen;
    }

    // The screen rectangle [x - 1, x + w + 1) x [y - 1, y + h + 1) against the source
    // rectangle of the picture at 1:1, with a ring of background around it. Counts the
    // pixels that differ and describes the first few.
    static int Mismatches(const LinePicture& lines, const RECT& source, int x, int y, std::string* what) {
        const int w = source.right - source.left, h = source.bottom - source.top;
        const std::vector<std::uint32_t> got = testsupport::ReadFramePixels(x - 1, y - 1, w + 2, h + 2);
        if (got.size() != std::size_t(w + 2) * std::size_t(h + 2)) {
            *what = "no pixels read";
            return -1;
        }
        int bad = 0;
        for (int j = -1; j <= h; ++j)
            for (int i = -1; i <= w; ++i) {
                const bool inside = i >= 0 && j >= 0 && i < w && j < h;
                const std::uint32_t want = inside ? lines.At(source.left + i, source.top + j) : 0;  // clear colour
                const std::uint32_t have = got[std::size_t(j + 1) * std::size_t(w + 2) + std::size_t(i + 1)] & 0xFFFFFF;
                bool same = true;
                for (int shift : {0, 8, 16}) same = same && std::abs(ByteOf(want, shift) - ByteOf(have, shift)) <= 1;
                if (same) continue;
                if (++bad <= 4) {
                    char line[96];
                    std::snprintf(line, sizeof line, " (%d,%d) want %06x got %06x;", x + i, y + j, want, have);
                    *what += line;
                }
            }
        return bad;
    }

    testfiles::GameLogFolder logs_;
    testsupport::LinearScreen screen_;
    std::vector<kvBitmap*> bitmaps_;
    std::string filter_;
};

// Whole bitmaps and parts cut from them, at even and odd positions, with every filter
// setting: each texel lands on its own pixel and nothing spills over the edges.
TEST_F(BlitExactTest, OneToOneBlitsGiveBackTheTexelsExactly) {
    for (const char* filter : {"point", "trilinear", "anisotropic2", "anisotropic16"}) {
        SCOPED_TRACE(filter);
        SetFilter(filter);
        kvBitmap* square = InEngine(kSquareLines.Make());
        kvBitmap* wide = InEngine(kWideLines.Make());
        ASSERT_TRUE(BeginFrame());  // attaches both
        struct Case {
            const char* what;
            const LinePicture& lines;
            kvBitmap* bitmap;
            RECT source;
            int x, y;
            bool whole;
        } cases[] = {
            {"square, whole", kSquareLines, square, {0, 0, 16, 16}, 100, 100, true},
            {"square, whole, odd position", kSquareLines, square, {0, 0, 16, 16}, 201, 77, true},
            {"square, part across lines", kSquareLines, square, {4, 5, 12, 16}, 303, 151, false},
            {"square, one row", kSquareLines, square, {0, 6, 16, 7}, 401, 99, false},
            {"square, one column", kSquareLines, square, {9, 0, 10, 16}, 451, 99, false},
            {"wide, whole", kWideLines, wide, {0, 0, 32, 8}, 100, 300, true},
            {"wide, part", kWideLines, wide, {19, 2, 32, 8}, 251, 333, false},
        };
        for (const Case& c : cases) {
            if (c.whole)
                ASSERT_TRUE(screen_.gfx.DrawBitmapFull(c.bitmap, c.x, c.y, 1.0f, nullptr, 0)) << c.what;
            else
                ASSERT_TRUE(screen_.gfx.DrawBitmapPart(c.bitmap, &c.source, c.x, c.y, 1.0f, nullptr, 0)) << c.what;
        }
        screen_.manager->EndFrame();
        for (const Case& c : cases) {
            std::string what;
            EXPECT_EQ(Mismatches(c.lines, c.source, c.x, c.y, &what), 0) << c.what << ":" << what;
        }
        Stop();
        Start(800, 600);
    }
}

// The half-pixel shift belongs to the target's size: other screens than the first, and a
// frame whose world set the camera (which also sets the screen pass), shift by exactly
// half of their own pixel, never twice.
TEST_F(BlitExactTest, ExactOnOtherScreenSizesAndAfterAWorldCamera) {
    struct Case {
        const char* what;
        int width, height;
        bool camera;
    } cases[] = {
        {"1024 x 768", 1024, 768, false},
        {"640 x 480", 640, 480, false},
        {"800 x 600 with a world camera set", 800, 600, true},
        {"1024 x 768 with a world camera set", 1024, 768, true},
    };
    const RECT whole{0, 0, 16, 16};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stop();
        Start(c.width, c.height);
        kvBitmap* square = InEngine(kSquareLines.Make());
        ASSERT_TRUE(BeginFrame());
        kvCamera* camera = nullptr;
        if (c.camera) {
            const kvRect view{0, c.width, 0, c.height};
            camera = kvCamera_Create(1.2f, &view);
            ASSERT_NE(camera, nullptr);
            World_SetDriverCamera(screen_.driver, camera, 1);
        }
        ASSERT_TRUE(screen_.gfx.DrawBitmapFull(square, c.width - 16, c.height - 16, 1.0f, nullptr, 0));
        ASSERT_TRUE(screen_.gfx.DrawBitmapFull(square, 33, 21, 1.0f, nullptr, 0));
        screen_.manager->EndFrame();
        if (camera) Ram_FreeAndNull(&camera);
        std::string what;
        // The corner blit has no ring of background on the right and below: read it alone.
        const std::vector<std::uint32_t> corner = testsupport::ReadFramePixels(c.width - 16, c.height - 16, 16, 16);
        ASSERT_EQ(corner.size(), 256u);
        int bad = 0;
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i) bad += (corner[std::size_t(j * 16 + i)] & 0xFFFFFF) != kSquareLines.At(i, j);
        EXPECT_EQ(bad, 0) << "in the bottom right corner";
        EXPECT_EQ(Mismatches(kSquareLines, whole, 33, 21, &what), 0) << what;
    }
}

// Scaled blits keep their filter: a line grown to twice its size blends into its
// neighbours with linear filtering and stays a hard block with point filtering.
TEST_F(BlitExactTest, ScaledBlitsKeepTheirFilter) {
    const LinePicture one{8, 8, {4}, {}};  // a red row on the background
    const RECT source{0, 0, 8, 8};
    const RECT doubled{100, 100, 116, 116};
    struct Case {
        const char* filter;
        bool blended;
    } cases[] = {{"point", false}, {"trilinear", true}, {"anisotropic4", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        Stop();
        SetFilter(c.filter);
        Start(800, 600);
        kvBitmap* bitmap = InEngine(one.Make());
        ASSERT_TRUE(BeginFrame());
        ASSERT_TRUE(screen_.gfx.DrawBitmapRect(bitmap, &source, &doubled, 1.0f, nullptr, 0));
        screen_.manager->EndFrame();
        // Row 4 covers screen rows 108 and 109; the rows beside them are half a texel away.
        const std::vector<std::uint32_t> column = testsupport::ReadFramePixels(104, 106, 1, 6);
        ASSERT_EQ(column.size(), 6u);
        const int red[6] = {ByteOf(column[0], 16), ByteOf(column[1], 16), ByteOf(column[2], 16),
                            ByteOf(column[3], 16), ByteOf(column[4], 16), ByteOf(column[5], 16)};
        // Linear filtering samples a quarter and three quarters of a texel from the line's
        // centre: 0x10 + (0xFF - 0x10) / 4 and 0x10 + 3 (0xFF - 0x10) / 4.
        if (c.blended) {
            EXPECT_EQ(red[0], 0x10);
            EXPECT_NEAR(red[1], 0x4C, 2);
            EXPECT_NEAR(red[2], 0xC3, 2);
            EXPECT_NEAR(red[3], 0xC3, 2);
            EXPECT_NEAR(red[4], 0x4C, 2);
            EXPECT_EQ(red[5], 0x10);
        } else {
            EXPECT_EQ(red[1], 0x10);
            EXPECT_EQ(red[2], 0xFF);
            EXPECT_EQ(red[3], 0xFF);
            EXPECT_EQ(red[4], 0x10);
        }
    }
}

}  // namespace
