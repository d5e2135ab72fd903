// 2D drawing on the real device (headless): rectangles, lines, tiled pictures and bitmap
// text go from GFXUTIL through the draw state and the driver's screen queue into the back
// buffer of a frame the engine manager opens and ends, and read back from it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Bitmap/kvdraw.h"
#include "engine/Bitmap/kvfont.h"
#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "host/configmanager.h"
#include "platform/d3d9/d3d9.h"
#include "platform/gdi/gdi.h"
#include "tests/support/driverscene.h"
#include "tests/support/enginepictures.h"
#include "tests/support/linearscreen.h"
#include "tests/support/logfolder.h"
#include "tests/support/testgenmgr.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

using testsupport::Quadrants;
using testsupport::Rgb;

Rgb Channels(std::uint32_t pixel) { return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)}; }

// A colour as GFXUTIL takes it: r, g, b, a in 0..255.
struct Colour {
    float c[4];
    Rgb rgb() const { return {int(c[0]), int(c[1]), int(c[2])}; }
};

class ScreenFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string error = screen_.Start(kWidth, kHeight);
        ASSERT_TRUE(error.empty()) << error;
    }
    void TearDown() override {
        for (FONTBITMAP* f : fontBitmaps_) delete f;
        for (TILEDBITMAP* t : tiled_) delete t;
        pictures_.Release();
        if (font_) screen_.manager->DestroyFont(fontFile_, &font_);
        screen_.Stop();
    }

    // A bitmap font with its glyphs in the alpha, attached, as the 2D screens make theirs.
    FONTBITMAP* AlphaFont(const char* fontFile, const char* face, int height) {
        fontFile_ = fontFile;
        font_ = screen_.manager->CreateFont(fontFile, face, height, 0);
        EXPECT_NE(font_, nullptr);
        FONTBITMAP* text = MakeFontBitmapWithAlpha(&screen_.gfx, font_, height, nullptr);
        EXPECT_NE(text, nullptr);
        if (text == nullptr) return nullptr;
        fontBitmaps_.push_back(text);
        EXPECT_TRUE(text->AttachToEngine());
        return text;
    }

    kvBitmap* InEngine(kvBitmap* bitmap) { return pictures_.InEngine(bitmap); }
    bool BeginFrame() { return testsupport::BeginScreenFrame(screen_); }

    static std::uint32_t PixelAt(int x, int y) {
        const std::vector<std::uint32_t> pixel = testsupport::ReadFramePixels(x, y, 1, 1);
        EXPECT_EQ(pixel.size(), 1u) << x << "," << y;
        return pixel.empty() ? 0 : pixel[0];
    }
    static void ExpectPixel(int x, int y, Rgb expected, const std::string& what) {
        const Rgb got = Channels(PixelAt(x, y));
        constexpr int kTolerance = 2;
        EXPECT_NEAR(got.r, expected.r, kTolerance) << what << " at " << x << "," << y;
        EXPECT_NEAR(got.g, expected.g, kTolerance) << what << " at " << x << "," << y;
        EXPECT_NEAR(got.b, expected.b, kTolerance) << what << " at " << x << "," << y;
    }
    // Pixels of a rectangle whose three channels are all at least Level.
    static int BrightPixels(int left, int top, int right, int bottom, int level) {
        int bright = 0;
        for (std::uint32_t pixel : testsupport::ReadFramePixels(left, top, right - left, bottom - top)) {
            const Rgb c = Channels(pixel);
            bright += c.r >= level && c.g >= level && c.b >= level;
        }
        return bright;
    }

    testfiles::GameLogFolder logs_;
    testsupport::LinearScreen screen_;
    std::vector<FONTBITMAP*> fontBitmaps_;
    std::vector<TILEDBITMAP*> tiled_;
    testsupport::EnginePictures pictures_{screen_};
    kvFont* font_ = nullptr;
    const char* fontFile_ = nullptr;
};

const Rgb kBlack{0, 0, 0};  // the clear colour without fog

TEST_F(ScreenFrameTest, RectangleLineAndTextReachTheBackBuffer) {
    FONTBITMAP* text = AlphaFont(nullptr, "Arial", 16);
    ASSERT_NE(text, nullptr);
    const Colour fill{{40, 160, 220, 255}};
    const Colour line{{250, 120, 10, 255}};
    const float white[4] = {255, 255, 255, 255};

    ASSERT_TRUE(BeginFrame());
    ASSERT_TRUE(screen_.gfx.DrawBitmap(nullptr, 100, 100, 1.0f, 200, 50, fill.c, 0));
    ASSERT_TRUE(screen_.gfx.DrawLine(100, 300, 1.0f, 300, 300, 0, 0, line.c, 0));
    text->Begin(0, nullptr);
    text->DrawText("HHHH", 100.0f, 400.0f, 1.0f, white);
    text->End();
    screen_.manager->EndFrame();
    ASSERT_EQ(screen_.manager->GetFrameState(), GENMGR_FrameIdle);

    struct Case {
        const char* what;
        int x, y;
        Rgb expected;
    } cases[] = {
        {"rectangle, top left", 100, 100, fill.rgb()},
        {"rectangle, centre", 200, 125, fill.rgb()},
        {"rectangle, bottom right (the second triangle)", 299, 149, fill.rgb()},
        {"below the rectangle", 200, 151, kBlack},
        {"line, start", 100, 300, line.rgb()},
        {"line, middle", 200, 300, line.rgb()},
        {"line, end", 300, 300, line.rgb()},
        {"above the line", 200, 299, kBlack},
        {"below the line", 200, 301, kBlack},
    };
    for (const Case& c : cases) ExpectPixel(c.x, c.y, c.expected, c.what);

    // Four capital H of 16 pixels: many white pixels inside their cells, none beside them.
    EXPECT_GT(BrightPixels(100, 400, 100 + 4 * 32, 432, 200), 40);
    EXPECT_EQ(BrightPixels(100 + 4 * 32 + 40, 400, 400, 432, 200), 0);
}

// The splash draws its picture with flags that flush the screen queue before every
// triangle, so the last triangle is still queued when the frame ends.
TEST_F(ScreenFrameTest, TiledPictureOfTheSplashKeepsItsLastTriangle) {
    constexpr std::uint32_t kSplashFlags = 0x2001A;
    const Rgb left{200, 40, 40}, right{40, 200, 90};
    kvBitmap* picture = kvBitmap_Create(256, 128, 1, kvPixelFormat_XRGB32);
    ASSERT_NE(picture, nullptr);
    kvBitmap* lock = nullptr;
    ASSERT_TRUE(kvBitmap_LockForWrite(picture, &lock, 0, 0));
    auto* bits = static_cast<std::uint32_t*>(kvBitmap_GetBits(lock));
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x) {
            const Rgb c = x < 128 ? left : right;
            bits[y * lock->Info.Stride + x] = 0xFF000000u | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
        }
    kvBitmap_UnLock(lock);
    TILEDBITMAP* tiled = screen_.gfx.CreateTiledBitmap(picture, 128, 128, kvPixelFormat_RGB24);
    kvBitmap_Destroy(&picture);
    ASSERT_NE(tiled, nullptr);
    tiled_.push_back(tiled);
    ASSERT_EQ(tiled->TileCount, 2);
    ASSERT_TRUE(tiled->AttachToEngine());

    ASSERT_TRUE(BeginFrame());
    ASSERT_TRUE(screen_.gfx.DrawTiledBitmap(tiled, 200, 200, 10.0f, 256, 128, nullptr, kSplashFlags));
    screen_.manager->EndFrame();

    // Each tile is the triangle above its diagonal, then the one below it.
    struct Case {
        const char* what;
        int x, y;
        Rgb expected;
    } cases[] = {
        {"first tile, upper triangle", 200 + 100, 200 + 20, left},
        {"first tile, lower triangle", 200 + 20, 200 + 100, left},
        {"last tile, upper triangle", 328 + 100, 200 + 20, right},
        {"last tile, lower triangle (drawn last)", 328 + 20, 200 + 100, right},
        {"beside the picture", 200 + 256 + 10, 200 + 64, kBlack},
    };
    for (const Case& c : cases) ExpectPixel(c.x, c.y, c.expected, c.what);
}

// A sheet wider than tall sits in the top of a square texture on the driver; drawn whole
// it keeps its own size, and a part cut from it shows that part of the picture.
TEST_F(ScreenFrameTest, SheetWiderThanTallDrawsAtItsOwnSizeAndCutsItsOwnParts) {
    const Rgb tl{200, 40, 40}, tr{40, 200, 40}, bl{40, 40, 200}, br{200, 200, 40};
    kvBitmap* sheet = InEngine(Quadrants(256, 64, 128, 32, {tl, tr, bl, br}));
    ASSERT_NE(sheet, nullptr);
    const RECT lowerRight{128, 32, 192, 64};
    const RECT acrossTheSplit{96, 16, 160, 48};
    const RECT lowerLeft{0, 32, 128, 64};
    const RECT stretched{600, 100, 792, 196};  // 128 x 32 at 1.5 x 3

    ASSERT_TRUE(BeginFrame());  // attaches the sheet
    ASSERT_NE(kvBitmap_GetTHandle(sheet), nullptr);
    ASSERT_TRUE(screen_.gfx.DrawBitmapFull(sheet, 100, 100, 1.0f, nullptr, 0));
    ASSERT_TRUE(screen_.gfx.DrawBitmapPart(sheet, &lowerRight, 400, 100, 1.0f, nullptr, 0));
    ASSERT_TRUE(screen_.gfx.DrawBitmapPart(sheet, &acrossTheSplit, 400, 300, 1.0f, nullptr, 0));
    ASSERT_TRUE(screen_.gfx.DrawBitmapRect(sheet, &lowerLeft, &stretched, 1.0f, nullptr, 0));
    screen_.manager->EndFrame();

    struct Case {
        const char* what;
        int x, y;
        Rgb expected;
    } cases[] = {
        {"whole, top left", 100 + 64, 100 + 16, tl},
        {"whole, top right", 100 + 192, 100 + 16, tr},
        {"whole, bottom left", 100 + 64, 100 + 48, bl},
        {"whole, bottom right", 100 + 192, 100 + 60, br},
        {"whole, below its 64 rows", 100 + 64, 100 + 70, kBlack},
        {"whole, right of its 256 columns", 100 + 260, 100 + 16, kBlack},
        {"part of one quadrant, top", 400 + 32, 100 + 3, br},
        {"part of one quadrant, bottom", 400 + 32, 100 + 28, br},
        {"below that part", 400 + 32, 100 + 35, kBlack},
        {"part across the split, top left", 400 + 16, 300 + 8, tl},
        {"part across the split, top right", 400 + 48, 300 + 8, tr},
        {"part across the split, bottom left", 400 + 16, 300 + 24, bl},
        {"part across the split, bottom right", 400 + 48, 300 + 24, br},
        {"stretched part, top", 696, 100 + 5, bl},
        {"stretched part, bottom", 696, 196 - 5, bl},
        {"below the stretched part", 696, 196 + 4, kBlack},
    };
    for (const Case& c : cases) ExpectPixel(c.x, c.y, c.expected, c.what);
}

// A padded picture stretched to a size fills it with the picture itself; the padding
// scales with it beyond the size asked for.
TEST_F(ScreenFrameTest, PaddedTiledPictureStretchedFillsTheSizeAskedFor) {
    const Rgb tl{200, 40, 40}, tr{40, 200, 40}, bl{40, 40, 200}, br{200, 200, 40};
    struct Case {
        const char* what;
        int screenWidth, screenHeight;
        int pictureWidth, pictureHeight;
        int x, y, width, height;  // where it is drawn
    } cases[] = {
        {"backdrop onto a wider screen", 1000, 750, 800, 600, 0, 0, 1000, 750},
        {"shrunk", 800, 600, 800, 600, 0, 0, 500, 375},
        {"small picture, grown, away from the corner", 800, 600, 300, 200, 50, 40, 600, 400},
    };
    for (const Case& c : cases) {
        for (TILEDBITMAP* t : tiled_) delete t;
        tiled_.clear();
        screen_.Stop();
        const std::string error = screen_.Start(c.screenWidth, c.screenHeight);
        ASSERT_TRUE(error.empty()) << error;
        kvBitmap* picture =
            Quadrants(c.pictureWidth, c.pictureHeight, c.pictureWidth / 2, c.pictureHeight / 2, {tl, tr, bl, br});
        ASSERT_NE(picture, nullptr);
        TILEDBITMAP* tiled = screen_.gfx.CreateTiledBitmap(picture, 128, 128, kvPixelFormat_RGB24);
        kvBitmap_Destroy(&picture);
        ASSERT_NE(tiled, nullptr);
        tiled_.push_back(tiled);
        ASSERT_GT(tiled->PadX, 0) << c.what;
        ASSERT_GT(tiled->PadY, 0) << c.what;
        ASSERT_TRUE(tiled->AttachToEngine());

        ASSERT_TRUE(BeginFrame());
        ASSERT_TRUE(screen_.gfx.DrawTiledBitmap(tiled, c.x, c.y, 10.0f, c.width, c.height, nullptr, 0x1A));
        screen_.manager->EndFrame();

        const int left = c.x, top = c.y, right = c.x + c.width, bottom = c.y + c.height;
        const int midX = c.x + c.width / 2, midY = c.y + c.height / 2;
        struct Spot {
            const char* where;
            int x, y;
            Rgb expected;
        } spots[] = {
            {"first pixel", left + 2, top + 2, tl},
            {"right edge, top", right - 3, top + 2, tr},
            {"bottom edge, left", left + 2, bottom - 3, bl},
            {"bottom right corner", right - 3, bottom - 3, br},
            {"left of the vertical split", midX - 3, top + c.height / 4, tl},
            {"right of the vertical split", midX + 3, top + c.height / 4, tr},
            {"above the horizontal split", left + c.width / 4, midY - 3, tl},
            {"below the horizontal split", left + c.width / 4, midY + 3, bl},
        };
        for (const Spot& s : spots) ExpectPixel(s.x, s.y, s.expected, std::string(c.what) + ", " + s.where);
    }
}

// A device reset re-creates the screen queue's buffers; the first frame after it shows its
// 2D like the one before the loss.
TEST_F(ScreenFrameTest, AfterADeviceResetTheNextFramesRectangleShows) {
    const Colour before{{250, 30, 30, 255}};
    const Colour after{{30, 250, 120, 255}};
    IDirect3DDevice9* device = Direct3DDevice_Current()->device;

    ASSERT_TRUE(BeginFrame());
    ASSERT_TRUE(screen_.gfx.DrawBitmap(nullptr, 100, 100, 1.0f, 200, 50, before.c, 0));
    screen_.manager->EndFrame();
    ExpectPixel(200, 125, before.rgb(), "rectangle before the loss");

    platform::d3d9::testing::MakeDeviceLost(device);
    screen_.manager->BeginFrame(nullptr, 16);
    EXPECT_TRUE(screen_.manager->IsDeviceLost());  // no frame while lost
    platform::d3d9::testing::MakeDeviceResettable(device);
    ASSERT_TRUE(BeginFrame());  // begins with the reset
    ASSERT_TRUE(screen_.gfx.DrawBitmap(nullptr, 100, 100, 1.0f, 200, 50, after.c, 0));
    screen_.manager->EndFrame();
    ExpectPixel(200, 125, after.rgb(), "rectangle after the reset");
    ExpectPixel(200, 200, kBlack, "below it");
}

// The model pre-cache's screen, drawn as the host draws it every model: an outline, the
// bar of the models done so far and the text above, at depth 0.
TEST_F(ScreenFrameTest, PrecacheProgressBarAndTextAppearInTheFrame) {
    FONTBITMAP* text = AlphaFont(".\\fonts\\kvlogi18.ttf", "KVLOGINREG", 9);
    ASSERT_NE(text, nullptr);
    const std::int32_t left = (ScreenWidth - 400) / 2;  // 200
    const std::int32_t top = ScreenHeight / 2;          // 300
    const float white[4] = {255.0f, 255.0f, 255.0f, 255.0f};
    const int done = 3, count = 4;

    ASSERT_TRUE(BeginFrame());
    ASSERT_TRUE(screen_.gfx.DrawFrame(left - 2, top - 2, 0.0f, 404, 14, white, 0));
    ASSERT_TRUE(screen_.gfx.DrawBitmap(nullptr, left, top, 0.0f, done * 400 / count, 10, white, 0));
    text->Begin(0, nullptr);
    text->DrawText("Precaching 3D models, please wait ...", static_cast<float>(left - 2),
                   static_cast<float>(top - 16), 0.0f, white);
    text->End();
    screen_.manager->EndFrame();

    const Rgb full{255, 255, 255};
    struct Case {
        const char* what;
        int x, y;
        Rgb expected;
    } cases[] = {
        {"outline, top", 300, top - 2, full},
        {"outline, left", left - 2, top + 5, full},
        {"outline, right", left + 401, top + 5, full},
        {"outline, bottom", 300, top + 11, full},
        {"inside the outline, above the bar", 300, top - 1, kBlack},
        {"bar, start", left, top, full},
        {"bar, last column done", left + 299, top + 9, full},
        {"after the bar", left + 300, top + 5, kBlack},
    };
    for (const Case& c : cases) ExpectPixel(c.x, c.y, c.expected, c.what);

    // The text's line, above the outline.
    EXPECT_GT(BrightPixels(left - 2, top - 16, left + 400, top - 3, 128), 30);
}

}  // namespace
