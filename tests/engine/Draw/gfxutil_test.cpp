/*
 * Checks the 2D drawing layer against a recording driver: what a draw call asks for is read back
 * as screen polygons, two triangles to a rectangle, and compared by position, texture coordinates,
 * colour and flags. A bitmap must be on the driver before a textured draw works; the fixture puts
 * it there directly or through the engine's bitmap list, then clears the recorded calls so that a
 * test sees just its own draws. The clip rectangle, alpha scale, screen size and stack of draw
 * states are global, so the base fixture sets them before a test and resets them after it, and
 * compares the count of live bitmaps to catch leaks. Derived fixtures add files on disk, a tiled
 * picture or test parameters.
 */
#include "engine/Bitmap/gfxutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/bitmap_file.h"
#include "engine/Bitmap/kvdraw.h"
#include "engine/Bitmap/kvfont.h"
#include "engine/Bitmap/palette.h"
#include "engine/Engine/bitmaplist.h"
#include "engine/Engine/engine.h"
#include "host/exception.h"
#include "host/vfile.h"
#include "platform/gdi/gdi.h"
#include "tests/support/engineerrors.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/vfiles.h"

namespace {

using testsupport::ScreenPolygon;

// Edges of a drawn rectangle in screen pixels. The comparison is exact, so expected values have to
// be computed with the same float steps as the draw.
struct Box {
    float Left, Top, Right, Bottom;
    bool operator==(const Box&) const = default;
};

// Lets a failed comparison print the edges instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "(" << b.Left << "," << b.Top << ")-(" << b.Right << "," << b.Bottom << ")";
}

// The bounds of the two triangles of one rectangle.
Box BoxOf(const ScreenPolygon& a, const ScreenPolygon& b) {
    // Starts inside out, so the first vertex replaces all four edges.
    Box box{1e9f, 1e9f, -1e9f, -1e9f};
    for (const ScreenPolygon* p : {&a, &b})
        for (const kvDraw_Vertex& v : p->Vertices) {
            box.Left = std::min(box.Left, v.x);
            box.Top = std::min(box.Top, v.y);
            box.Right = std::max(box.Right, v.x);
            box.Bottom = std::max(box.Bottom, v.y);
        }
    return box;
}

// Pairs the polygons as drawn: 0 with 1, 2 with 3. A last polygon without a partner is left out,
// so tests that care about it check the polygon count as well.
std::vector<Box> Boxes(const std::vector<ScreenPolygon>& polygons) {
    std::vector<Box> out;
    for (std::size_t i = 0; i + 1 < polygons.size(); i += 2) out.push_back(BoxOf(polygons[i], polygons[i + 1]));
    return out;
}

// Pixel (x, y) holds y * 1000 + x, so a value read back tells where it came from: 7005 is column 5
// of row 7. This is unique up to a width of 1000. Pixels are written as 32-bit values, so the
// format has to have four bytes per pixel. If the lock fails, the bitmap comes back unfilled, and
// it is null if it could not be created.
kvBitmap* Filled(std::int32_t w, std::int32_t h, kvPixelFormat format = kvPixelFormat_XRGB32) {
    kvBitmap* bitmap = kvBitmap_Create(w, h, 1, format);
    kvBitmap* lock = nullptr;
    if (!bitmap || !kvBitmap_LockForWrite(bitmap, &lock, 0, 0)) return bitmap;
    auto* bits = static_cast<std::uint32_t*>(kvBitmap_GetBits(lock));
    // The stride counts pixels here, not bytes, and may be larger than the width.
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) bits[y * lock->Info.Stride + x] = static_cast<std::uint32_t>(y * 1000 + x);
    kvBitmap_UnLock(lock);
    return bitmap;
}

// Reads one pixel in the bitmap's own format, without conversion: an RGB565 pixel gives a value up
// to 0xFFFF. The bytes are copied into a zeroed value, so the unused upper ones stay zero. A
// failed lock gives a marker that matches no value expected in these tests.
std::uint32_t PixelAt(kvBitmap* bitmap, std::int32_t x, std::int32_t y) {
    kvBitmap* lock = nullptr;
    if (!kvBitmap_LockForReadNative(bitmap, &lock, 0, 0)) return 0xDEADBEEF;
    const auto* bits = static_cast<const std::uint8_t*>(kvBitmap_GetBits(lock));
    const std::int32_t bpp = kvPixelFormat_BytesPerPixel(lock->Info.Format);
    std::uint32_t value = 0;
    std::memcpy(&value, bits + (static_cast<std::size_t>(y) * lock->Info.Stride + x) * bpp, bpp);
    kvBitmap_UnLock(lock);
    return value;
}

// Owns what a test makes: objects handed to Keep live until TearDown, which frees them and then
// checks that no bitmap and no pushed draw state is left over.
class GfxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mgr.engine().ok());
        // Taken after the engine is up, so bitmaps the engine made for itself do not count as
        // leaks.
        liveAtStart = kvBitmap_LiveCount();
        // Empties the stack of draw states, so the check in TearDown speaks about this test and
        // not an earlier one.
        while (kvDraw_PopState()) {
        }
        ScreenWidth = 640;
        ScreenHeight = 480;
        // Has to follow the screen size, because the reset takes the rectangle from it.
        GFXUTIL_ResetClipRect();
        GFXUTIL_SetAlphaScale(0.0f);
    }
    void TearDown() override {
        // Font bitmaps and tiled pictures go first, while the font and the source bitmaps they
        // were made from still exist. The live count is compared after everything has been given
        // back.
        for (FONTBITMAP* f : fontBitmaps) delete f;
        for (TILEDBITMAP* t : tiled) delete t;
        for (kvBitmap* b : bitmaps) kvBitmap_Destroy(&b);
        if (font_) kvFont_Destroy(&font_);
        EXPECT_EQ(kvBitmap_LiveCount(), liveAtStart);
        EXPECT_FALSE(kvDraw_PopState()) << "a draw left a state pushed";
        ScreenWidth = ScreenHeight = 0;
        // The globals outlive the fixture; zeroing them keeps a later test from drawing with this
        // one's screen or clip rectangle by accident.
        const RECT none{0, 0, 0, 0};
        GFXUTIL_SetClipRect(&none);
        GFXUTIL_SetAlphaScale(0.0f);
    }

    // Made on first use, since many tests draw no text, and shared for the rest of the test. The
    // font can own bitmaps too, so a test that counts live bitmaps calls this before it takes its
    // baseline.
    kvFont* Font() {
        if (!font_) {
            font_ = kvFont_Create(mgr.GetEngine(), "Arial", 16, FW_NORMAL, 1);
            EXPECT_NE(font_, nullptr);
            kvFont_AddCharacters(font_, 0, 254);
        }
        return font_;
    }
    // The three Keep overloads hand an object to TearDown and return it, so they can wrap the call
    // that makes it. A kept object must not be deleted by the test as well.
    FONTBITMAP* Keep(FONTBITMAP* f) {
        fontBitmaps.push_back(f);
        return f;
    }
    TILEDBITMAP* Keep(TILEDBITMAP* t) {
        tiled.push_back(t);
        return t;
    }
    kvBitmap* Keep(kvBitmap* b) {
        bitmaps.push_back(b);
        return b;
    }
    // An attached font bitmap with its sheet on the driver, as after the engine's next frame start.
    FONTBITMAP* ReadyFont(std::int32_t size = 16) {
        // AttachToEngine puts the sheet on the engine's bitmap list, and BitmapList_AttachAll then
        // carries that list to the driver. Its 1 means success and is not a count: the two tiles
        // in TiledDrawTest give 1 as well.
        FONTBITMAP* f = Keep(MakeFontBitmap(&gfx, Font(), size, nullptr));
        EXPECT_TRUE(f->AttachToEngine());
        EXPECT_EQ(BitmapList_AttachAll(mgr.GetEngine()->Bitmaps, &driver, 1.0f), 1);
        driver.ClearCalls();
        return f;
    }
    // Attaches straight to the driver without the engine's list. It does not take ownership, so
    // callers wrap the bitmap in Keep first.
    kvBitmap* OnDriver(kvBitmap* b) {
        EXPECT_TRUE(kvBitmap_AttachToDriver(b, &driver, 2));
        driver.ClearCalls();
        return b;
    }
    const std::vector<ScreenPolygon>& Polygons() const { return driver.ScreenPolygons(); }

    // The order of these members matters: the manager holds a pointer to the driver and the
    // drawing object one to the manager, so they are built in this order and destroyed in reverse.
    testsupport::RecordingDriver driver;
    testsupport::TestGenMgr mgr{&driver};
    GFXUTIL gfx{&mgr};
    std::vector<FONTBITMAP*> fontBitmaps;
    std::vector<TILEDBITMAP*> tiled;
    std::vector<kvBitmap*> bitmaps;
    kvFont* font_ = nullptr;
    std::int32_t liveAtStart = 0;
};

// ---- clip rectangle and alpha scale

TEST_F(GfxTest, NullClipRectIsTheWholeScreen) {
    ScreenWidth = 1024;
    ScreenHeight = 768;
    const RECT some{5, 6, 7, 8};
    EXPECT_TRUE(GFXUTIL_SetClipRect(&some));
    RECT* clip = GFXUTIL_GetClipRect();
    EXPECT_EQ(clip->left, 5);
    EXPECT_EQ(clip->top, 6);
    EXPECT_EQ(clip->right, 7);
    EXPECT_EQ(clip->bottom, 8);
    EXPECT_TRUE(GFXUTIL_SetClipRect(nullptr));
    // There is one lasting rectangle behind the pointer, so the values read through clip below are
    // the new ones.
    EXPECT_EQ(GFXUTIL_GetClipRect(), clip);
    EXPECT_EQ(clip->left, 0);
    EXPECT_EQ(clip->top, 0);
    EXPECT_EQ(clip->right, 1024);
    EXPECT_EQ(clip->bottom, 768);
}

TEST_F(GfxTest, DrawsUseTheClipRectAndScreenFlag) {
    const RECT clip{10, 20, 300, 200};
    GFXUTIL_SetClipRect(&clip);
    // Flag 0x1 becomes driver bit 0x8; the added 0x10 stays 0x10.
    ASSERT_TRUE(gfx.DrawBitmap(nullptr, 50, 50, 0.0f, 4, 4, nullptr, 0x1));
    ASSERT_FALSE(Polygons().empty());
    EXPECT_EQ(Polygons()[0].Flags, 0x18u);
    // Outside the clip rectangle nothing reaches the driver.
    driver.ClearCalls();
    // A rectangle clipped away completely still answers true; false is kept for draws that could
    // not be made, as with an unattached bitmap.
    ASSERT_TRUE(gfx.DrawBitmap(nullptr, 400, 300, 0.0f, 4, 4, nullptr, 0));
    EXPECT_TRUE(Polygons().empty());
}

// ---- engine manager

TEST_F(GfxTest, SetPolyRenderStateConvertsInTheDrawStatesOrder) {
    // The call takes left, top, right, bottom, while the draw state takes left, right, top,
    // bottom. Four different numbers make a swapped pair show up.
    EXPECT_TRUE(mgr.SetPolyRenderState(0x10 | 0x2, 3, 4, 500, 400));
    const kvDraw_State* state = kvDraw_GetState();
    EXPECT_FLOAT_EQ(state->ClipLeft, 2.0f);  // the draw state keeps one pixel left of the edge
    EXPECT_FLOAT_EQ(state->ClipRight, 500.0f);
    EXPECT_FLOAT_EQ(state->ClipTop, 4.0f);
    EXPECT_FLOAT_EQ(state->ClipBottom, 400.0f);
    EXPECT_FLOAT_EQ(state->ClipZ, -1.0f);
    // Flag 0x2 turns into driver bit 0x4, while 0x10 passes through unchanged.
    EXPECT_EQ(state->PolyFlags, 0x14u);
    EXPECT_EQ(state->Engine, mgr.GetEngine());
    EXPECT_EQ(state->Driver, &driver);
}

// DestroyBitmap answers true when the last reference goes. The extra reference brings the count to
// 2, so the first call leaves 1 and the bitmap can still be read; the second one frees it.
TEST_F(GfxTest, DestroyBitmapDropsOneReference) {
    kvBitmap* b = kvBitmap_Create(4, 4, 1, kvPixelFormat_XRGB32);
    kvBitmap_CreateRef(b);
    EXPECT_FALSE(mgr.DestroyBitmap(b));
    EXPECT_EQ(b->RefCount, 1);
    EXPECT_TRUE(mgr.DestroyBitmap(b));
    EXPECT_EQ(kvBitmap_LiveCount(), liveAtStart);
}

// Points the search folder and the base folder at a temporary folder before opening the file
// system, so the plain file names in these tests are found there.
class LoadBitmapTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        ASSERT_TRUE(SetSearchFolders({folder.path().string()}));
        ASSERT_TRUE(SetBaseFolder(folder.path().string()));
        ASSERT_TRUE(mgr.OpenFileSystem());
    }
    // Returns void because the ASSERT macros need that; a failed one leaves this helper but not
    // the calling test. The bitmap is destroyed after writing, so the one loaded later is the sole
    // copy in the live count.
    void WriteBitmap(const char* name) {
        kvBitmap* b = Filled(8, 4);
        kvVFile* file = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, name, nullptr, 0);
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(kvBitmap_WriteToFile(b, file));
        kvVFile_Close(file);
        kvBitmap_Destroy(&b);
    }
    // Gives back the text of an EXCEPTION, copied while the exception still exists. With no throw
    // the marker text comes back, so the comparison fails with a readable message. Other exception
    // types pass through to the test framework.
    static std::string ThrownText(std::function<void()> call) {
        try {
            call();
        } catch (const EXCEPTION& e) {
            std::string text = e.GetText();
            return text;
        }
        return "<nothing thrown>";
    }

    testfiles::SavedFolders saved;
    testfiles::TempFolder folder;
};

TEST_F(LoadBitmapTest, LoadedBitmapIsAddedToTheEngineForTextures) {
    WriteBitmap("pic.kvbm");
    kvBitmap* b = mgr.LoadBitmap("pic.kvbm");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(kvBitmap_Width(b), 8);
    EXPECT_EQ(kvBitmap_Height(b), 4);
    EXPECT_TRUE(BitmapList_Has(mgr.GetEngine()->Bitmaps, b));
    EXPECT_EQ(b->DriverFlags, 1u);
    EXPECT_EQ(mgr.GetEngine()->BitmapsChanged, 1);
    // The bitmap leaves the engine's list before it is destroyed, so the list does not keep a
    // pointer to freed memory. That the destroy answers true shows the caller held the last
    // reference.
    EXPECT_TRUE(kvEngine_RemoveBitmap(mgr.GetEngine(), b));
    EXPECT_TRUE(mgr.DestroyBitmap(b));
}

// A file that is not there, or no name at all, is an ordinary null answer. Throwing is for a file
// that exists but cannot be read as a bitmap.
TEST_F(LoadBitmapTest, MissingFileIsNullWithoutThrowing) {
    EXPECT_EQ(mgr.LoadBitmap("missing.kvbm"), nullptr);
    EXPECT_EQ(mgr.LoadBitmap(nullptr), nullptr);
}

TEST_F(LoadBitmapTest, UnreadableFileThrowsTheNameCutTo99Characters) {
    testfiles::WriteFile(folder / "bad.kvbm", "not a bitmap at all");
    EXPECT_EQ(ThrownText([&] { mgr.LoadBitmap("bad.kvbm"); }), "GENMGR : Load Bitmap Failed:bad.kvbm");

    // The name has 125 characters and the text before it 28, so 153 are cut to 99 and the first 71
    // characters of the name remain.
    const std::string longName = std::string(120, 'x') + ".kvbm";
    testfiles::WriteFile(folder / longName, "junk");
    const std::string text = ThrownText([&] { mgr.LoadBitmap(longName.c_str()); });
    EXPECT_EQ(text.size(), 99u);
    EXPECT_EQ(text, ("GENMGR : Load Bitmap Failed:" + longName).substr(0, 99));
}

TEST_F(LoadBitmapTest, EngineWithoutBitmapListThrowsAddFailed) {
    WriteBitmap("pic.kvbm");
    // Taking the list away makes the add step fail after the file has loaded well. The list is put
    // back for the engine's own clean-up, and the live count in TearDown shows that the loaded
    // bitmap was not left behind.
    BitmapList* list = mgr.GetEngine()->Bitmaps;
    mgr.GetEngine()->Bitmaps = nullptr;
    EXPECT_EQ(ThrownText([&] { mgr.LoadBitmap("pic.kvbm"); }), "GENMGR : Add Bitmap Failed: pic.kvbm");
    mgr.GetEngine()->Bitmaps = list;
}

// ---- rectangles, frames and lines

TEST_F(GfxTest, DrawBitmapGivesTwoTrianglesWithUvAndColour) {
    kvBitmap* b = OnDriver(Keep(Filled(16, 16)));
    const float colour[4] = {10, 20, 30, 40};
    ASSERT_TRUE(gfx.DrawBitmap(b, 100, 50, 0.5f, 30, 20, colour, 0));
    ASSERT_EQ(Polygons().size(), 2u);
    struct Corner {
        float x, y, u, v;
    };
    // The rectangle is split from top right to bottom left. The whole 16 x 16 bitmap is stretched
    // to 30 x 20, so the right edge is 100 + 30 with u = 1 and the bottom edge 50 + 20 with v = 1.
    const Corner expected[2][3] = {{{100, 50, 0, 0}, {130, 50, 1, 0}, {100, 70, 0, 1}},
                                   {{130, 50, 1, 0}, {100, 70, 0, 1}, {130, 70, 1, 1}}};
    for (int t = 0; t < 2; ++t) {
        const ScreenPolygon& p = Polygons()[t];
        EXPECT_TRUE(p.Textured);
        EXPECT_EQ(p.Texture, driver.HandleId(kvBitmap_GetTHandle(b)));
        ASSERT_EQ(p.Vertices.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            const kvDraw_Vertex& v = p.Vertices[i];
            EXPECT_FLOAT_EQ(v.x, expected[t][i].x) << t << "/" << i;
            EXPECT_FLOAT_EQ(v.y, expected[t][i].y) << t << "/" << i;
            EXPECT_FLOAT_EQ(v.u, expected[t][i].u) << t << "/" << i;
            EXPECT_FLOAT_EQ(v.v, expected[t][i].v) << t << "/" << i;
            EXPECT_FLOAT_EQ(v.z, 0.5f);
            EXPECT_EQ((std::vector<float>{v.r, v.g, v.b, v.a}), (std::vector<float>{10, 20, 30, 40}));
            EXPECT_EQ(v.Flags, 0);
        }
    }
}

// Null is a valid bitmap here and means a plain rectangle; a null colour means 255, full white.
// The far edges are position plus size: 1 + 3 and 2 + 4.
TEST_F(GfxTest, NullBitmapDrawsUntexturedWhite) {
    ASSERT_TRUE(gfx.DrawBitmap(nullptr, 1, 2, 0.0f, 3, 4, nullptr, 0));
    ASSERT_EQ(Polygons().size(), 2u);
    EXPECT_FALSE(Polygons()[0].Textured);
    EXPECT_FALSE(Polygons()[1].Textured);
    EXPECT_EQ(Boxes(Polygons())[0], (Box{1, 2, 4, 6}));
    for (const kvDraw_Vertex& v : Polygons()[0].Vertices) EXPECT_EQ(v.a, 255.0f);
}

TEST_F(GfxTest, UnattachedBitmapDrawsNothingAndAnswersFalse) {
    kvBitmap* b = Keep(Filled(16, 16));
    const RECT source{0, 0, 8, 8};
    const RECT dest{0, 0, 8, 8};
    // Sets values that the draws would not choose themselves, so a draw that fails without
    // restoring the caller's state is noticed.
    kvDraw_SetState(nullptr, 1, 2, 3, 4, 0.25f, 0);
    EXPECT_FALSE(gfx.DrawBitmap(b, 0, 0, 0.0f, 8, 8, nullptr, 0));
    EXPECT_FALSE(gfx.DrawBitmapFull(b, 0, 0, 0.0f, nullptr, 0));
    EXPECT_FALSE(gfx.DrawBitmapRect(b, &source, &dest, 0.0f, nullptr, 0));
    EXPECT_FALSE(gfx.DrawBitmapPart(b, &source, 0, 0, 0.0f, nullptr, 0));
    EXPECT_TRUE(Polygons().empty());
    // The caller's draw state is back as it was.
    EXPECT_FLOAT_EQ(kvDraw_GetState()->ClipZ, 0.25f);
    EXPECT_FLOAT_EQ(kvDraw_GetState()->ClipRight, 2.0f);
}

TEST_F(GfxTest, SourceRectangleMapsToUvOfTheBitmapSize) {
    kvBitmap* b = OnDriver(Keep(Filled(64, 32)));
    // Coordinates are divided by the bitmap's size: 16 / 64 = 0.25 and 48 / 64 = 0.75 across, 8 /
    // 32 = 0.25 and 32 / 32 = 1 down. The drawn size is that of the source part, 32 x 24.
    const RECT source{16, 8, 48, 32};
    ASSERT_TRUE(gfx.DrawBitmapPart(b, &source, 100, 200, 0.0f, nullptr, 0));
    ASSERT_EQ(Polygons().size(), 2u);
    EXPECT_EQ(Boxes(Polygons())[0], (Box{100, 200, 132, 224}));
    // The first vertex of the first triangle and the last of the second are opposite corners, so
    // these two give the whole range of u and v.
    const kvDraw_Vertex& topLeft = Polygons()[0].Vertices[0];
    const kvDraw_Vertex& bottomRight = Polygons()[1].Vertices[2];
    EXPECT_FLOAT_EQ(topLeft.u, 0.25f);
    EXPECT_FLOAT_EQ(topLeft.v, 0.25f);
    EXPECT_FLOAT_EQ(bottomRight.u, 0.75f);
    EXPECT_FLOAT_EQ(bottomRight.v, 1.0f);

    driver.ClearCalls();
    ASSERT_TRUE(gfx.DrawBitmapFull(b, 5, 6, 0.0f, nullptr, 0));
    EXPECT_EQ(Boxes(Polygons())[0], (Box{5, 6, 69, 38}));
}

// The strips come in the order top, left, bottom, right. They lie inside the 10 x 5 area, so the
// bottom one covers 4 to 5 and the right one 9 to 10, and they overlap in the corners.
TEST_F(GfxTest, FrameIsFourOnePixelRectangles) {
    ASSERT_TRUE(gfx.DrawFrame(0, 0, 1.0f, 10, 5, nullptr, 0));
    EXPECT_EQ(Boxes(Polygons()),
              (std::vector<Box>{{0, 0, 10, 1}, {0, 0, 1, 5}, {0, 4, 10, 5}, {9, 0, 10, 5}}));
    for (const ScreenPolygon& p : Polygons()) EXPECT_FALSE(p.Textured);
}

// The ends given to DrawLine, and the centre pixel of each step in the order in which it is drawn.
struct LineCase {
    int x0, y0, x1, y1;
    std::vector<std::pair<int, int>> pixels;
};

class LineTest : public GfxTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineTest, EachStepIsThePixelAndItsTwoFainterSideNeighbours) {
    const LineCase& c = GetParam();
    const float colour[4] = {200, 100, 50, 100};
    // The 77 and 88 leave no trace in the expected result: the rectangles stay one pixel in size.
    ASSERT_TRUE(gfx.DrawLine(c.x0, c.y0, 0.0f, c.x1, c.y1, 77, 88, colour, 0));
    const std::vector<Box> boxes = Boxes(Polygons());
    // A step draws three rectangles: the pixel itself, then its right neighbour, then its left
    // one.
    ASSERT_EQ(boxes.size(), 3 * c.pixels.size());
    for (std::size_t i = 0; i < c.pixels.size(); ++i) {
        const float x = static_cast<float>(c.pixels[i].first), y = static_cast<float>(c.pixels[i].second);
        EXPECT_EQ(boxes[3 * i], (Box{x, y, x + 1, y + 1})) << "step " << i;
        EXPECT_EQ(boxes[3 * i + 1], (Box{x + 1, y, x + 2, y + 1})) << "step " << i;
        EXPECT_EQ(boxes[3 * i + 2], (Box{x - 1, y, x, y + 1})) << "step " << i;
        // Three rectangles make six triangles, so step i starts at polygon 6 * i, with the right
        // neighbour at + 2 and the left one at + 4. The neighbours differ in alpha while the red
        // stays the same.
        EXPECT_FLOAT_EQ(Polygons()[6 * i].Vertices[0].a, 100.0f);
        EXPECT_FLOAT_EQ(Polygons()[6 * i + 2].Vertices[0].a, 55.0f);
        EXPECT_FLOAT_EQ(Polygons()[6 * i + 4].Vertices[0].a, 55.0f);
        EXPECT_FLOAT_EQ(Polygons()[6 * i + 4].Vertices[0].r, 200.0f);
    }
}

// The longer axis advances one pixel per step and the other is rounded: from (0,0) to (10,3), x =
// 2 gives 0.6 and so row 1, while x = 5 gives 1.5 and stays in row 1. The second case swaps the
// ends and expects the same pixels in the same order. The fourth is steep, with x falling as y
// grows. The last one has no length and still draws a single step.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineTest,
    ::testing::Values(
        LineCase{0, 0, 10, 3, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {7, 2}, {8, 2}, {9, 3}, {10, 3}}},
        LineCase{10, 3, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {7, 2}, {8, 2}, {9, 3}, {10, 3}}},
        LineCase{5, 0, 5, 4, {{5, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 4}}},
        LineCase{20, 0, 18, 6, {{20, 0}, {20, 1}, {19, 2}, {19, 3}, {19, 4}, {18, 5}, {18, 6}}},
        LineCase{0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        LineCase{7, 7, 7, 7, {{7, 7}}}));

// ---- tiled pictures

TEST_F(GfxTest, PictureIsPaddedToWholeTiles) {
    // 300 x 200 in tiles of 256 needs two columns and one row, which is 512 x 256, so 212 columns
    // and 56 rows are padding.
    kvBitmap* source = Keep(Filled(300, 200));
    const std::int32_t liveWithSource = kvBitmap_LiveCount();
    TILEDBITMAP* t = Keep(gfx.CreateTiledBitmap(source, 256, 256, kvPixelFormat_XRGB32));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->PadX, 212);
    EXPECT_EQ(t->PadY, 56);
    EXPECT_EQ(t->Columns, 2);
    EXPECT_EQ(t->TileCount, 2);
    EXPECT_FALSE(t->Attached);
    // The slot after the last tile is null.
    EXPECT_EQ(t->Tiles[2], nullptr);
    EXPECT_EQ(kvBitmap_LiveCount(), liveWithSource + 2) << "the padded copy is gone";
    // Each tile holds its part of the picture.
    EXPECT_EQ(PixelAt(t->Tiles[0], 5, 7) & 0xFFFFFF, 7005u);
    // Tile 1 starts at column 256, so its pixel (43,199) is the picture's last one, (299,199),
    // with the value 199 * 1000 + 299. The mask drops the top byte, which carries no colour in
    // this format.
    EXPECT_EQ(PixelAt(t->Tiles[1], 43, 199) & 0xFFFFFF, 199299u);
}

// Tile index is row * Columns + column. Tile 3 starts at (32,32) in the picture, hence 32032;
// pixel (1,2) of tile 4, which starts at (0,64), is (1,66), hence 66001.
TEST_F(GfxTest, ExactPictureNeedsNoPadAndTilesGoRowByRow) {
    kvBitmap* source = Keep(Filled(64, 96));
    TILEDBITMAP* t = Keep(gfx.CreateTiledBitmap(source, 32, 32, kvPixelFormat_XRGB32));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->PadX, 0);
    EXPECT_EQ(t->PadY, 0);
    EXPECT_EQ(t->Columns, 2);
    EXPECT_EQ(t->TileCount, 6);
    EXPECT_EQ(PixelAt(t->Tiles[3], 0, 0) & 0xFFFFFF, 32032u);  // row 1, column 1
    EXPECT_EQ(PixelAt(t->Tiles[4], 1, 2) & 0xFFFFFF, 66001u);  // row 2, column 0
}

// Palette entry n is the grey with n in red, green and blue, tested at 200. The entry is taken
// apart in the palette's own format, which need not be that of the tile.
TEST_F(GfxTest, PalettizedTilesGetAGreyRamp) {
    kvBitmap* source = Keep(Filled(20, 10));
    TILEDBITMAP* t = Keep(gfx.CreateTiledBitmap(source, 16, 16, kvPixelFormat_Pal8));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->TileCount, 2);
    for (int i = 0; i < 2; ++i) {
        kvBitmap_Palette* palette = kvBitmap_GetPalette(t->Tiles[i]);
        ASSERT_NE(palette, nullptr);
        std::uint32_t entry = 0;
        ASSERT_TRUE(kvBitmap_Palette_GetEntry(palette, 200, &entry));
        std::int32_t r, g, b, a;
        kvPixelFormat_DecomposePixel(palette->Format, entry, r, g, b, a);
        EXPECT_EQ(r, 200);
        EXPECT_EQ(g, 200);
        EXPECT_EQ(b, 200);
    }
}

// The request comes to 33 * 32 = 1056 tiles, and the making stops at 1024 without failing. Tile
// 1023 is row 31, column 0, because 31 * 33 = 1023, so it holds 31000.
TEST_F(GfxTest, AtMost1024TilesAreMade) {
    kvBitmap* source = Keep(Filled(33, 32));
    TILEDBITMAP* t = Keep(gfx.CreateTiledBitmap(source, 1, 1, kvPixelFormat_XRGB32));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Columns, 33);
    EXPECT_EQ(t->TileCount, 1024);
    EXPECT_EQ(PixelAt(t->Tiles[1023], 0, 0) & 0xFFFFFF, 31000u + 1023 % 33);
}

// A missing source and a tile width of zero each give null and one logged error. The error counter
// is made after the source bitmap, so it counts these two calls alone.
TEST_F(GfxTest, BadTileRequestsAreRefusedAndLogged) {
    kvBitmap* source = Keep(Filled(8, 8));
    testsupport::EngineErrors errors;
    EXPECT_EQ(gfx.CreateTiledBitmap(nullptr, 4, 4, kvPixelFormat_XRGB32), nullptr);
    EXPECT_EQ(gfx.CreateTiledBitmap(source, 0, 4, kvPixelFormat_XRGB32), nullptr);
    EXPECT_EQ(errors.Count(), 2);
}

// Holds a 300 x 200 picture cut into two tiles of 256 x 256 and put on the driver.
class TiledDrawTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        // The largest draw in these tests reaches a little past 768 across and 640 down, which the
        // base fixture's 640 x 480 would clip. The clip rectangle was set for that smaller screen,
        // so it has to be reset too.
        ScreenWidth = 1024;
        ScreenHeight = 768;
        GFXUTIL_ResetClipRect();
        picture = Keep(gfx.CreateTiledBitmap(Keep(Filled(300, 200)), 256, 256, kvPixelFormat_XRGB32));
        ASSERT_NE(picture, nullptr);
        ASSERT_TRUE(picture->AttachToEngine());
        ASSERT_EQ(BitmapList_AttachAll(mgr.GetEngine()->Bitmaps, &driver, 1.0f), 1);
        driver.ClearCalls();
    }
    TILEDBITMAP* picture = nullptr;
};

TEST_F(TiledDrawTest, AllTilesSpanThePictureWithSeamExcess) {
    ASSERT_TRUE(gfx.DrawTiledBitmap(picture, 10, 20, 0.0f, 300, 200, nullptr, 0));
    ASSERT_EQ(Polygons().size(), 4u);
    // Tiles are drawn 1/256 of a pixel larger than their size, and the next one starts at the
    // enlarged edge, so there is no gap between them. These sums are exact in a float, so the
    // boxes can be compared for equality.
    const float d = 256.0f + 1.0f / 256.0f;
    EXPECT_EQ(Boxes(Polygons()), (std::vector<Box>{{10, 20, 10 + d, 20 + d}, {10 + d, 20, 10 + 2 * d, 20 + d}}));
    EXPECT_EQ(Polygons()[0].Texture, driver.HandleId(kvBitmap_GetTHandle(picture->Tiles[0])));
    EXPECT_EQ(Polygons()[2].Texture, driver.HandleId(kvBitmap_GetTHandle(picture->Tiles[1])));
    // (top-left, top-right, bottom-right) and (top-left, bottom-right, bottom-left).
    const float uv[2][3][2] = {{{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}, {0, 1}}};
    // Tiles are split along the other diagonal than the rectangles of DrawBitmap, with top left
    // and bottom right shared by both triangles.
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(Polygons()[t].Vertices[i].u, uv[t][i][0]);
            EXPECT_FLOAT_EQ(Polygons()[t].Vertices[i].v, uv[t][i][1]);
        }
}

TEST_F(TiledDrawTest, SizeScalesTilesAndOneIndexDrawsOneTileAtTheOrigin) {
    // Half the size: the 300 x 200 picture (not its padding) becomes 150 x 100, so the
    // tiles, padding and all, are drawn at half their size.
    ASSERT_TRUE(gfx.DrawTiledBitmap(picture, 0, 0, 0.0f, 150, 100, nullptr, 0));
    // The 1/256 is added after scaling, so it does not shrink with the tile: 128 + 1/256 in both
    // directions.
    const float dx = 256.0f * 0.5f + 1.0f / 256.0f;
    const float dy = 256.0f * 0.5f + 1.0f / 256.0f;
    EXPECT_EQ(Boxes(Polygons())[1], (Box{dx, 0, 2 * dx, dy}));
    // Stretched unevenly, 300 x 200 to 450 x 500: the picture's right edge at 450, its bottom at 500.
    driver.ClearCalls();
    ASSERT_TRUE(gfx.DrawTiledBitmap(picture, 0, 0, 0.0f, 450, 500, nullptr, 0));
    const float sx = 450.0f / 300.0f, sy = 500.0f / 200.0f;
    EXPECT_FLOAT_EQ(Boxes(Polygons())[1].Right, 2 * (256.0f * sx + 1.0f / 256.0f));
    EXPECT_FLOAT_EQ(Boxes(Polygons())[1].Bottom, 256.0f * sy + 1.0f / 256.0f);
    // Of the second tile 44 columns belong to the picture, 300 - 256. At scale 1.5 that is 384 +
    // 66 = 450, plus the small excess of the first tile.
    EXPECT_NEAR((256.0f * sx + 1.0f / 256.0f) + 44.0f * sx, 450.0f, 0.01f) << "the picture ends at the width";

    driver.ClearCalls();
    // With a tile index the size given is that of the picture part in this tile. Tile 1 holds 44 x
    // 200 picture pixels, so 44 x 200 means a scale of 1, and the tile is drawn at its full 256 at
    // the given position instead of one column further on.
    ASSERT_TRUE(gfx.DrawTiledBitmap(picture, 40, 50, 0.0f, 44, 200, nullptr, 0, 1));
    ASSERT_EQ(Polygons().size(), 2u);
    EXPECT_EQ(Polygons()[0].Texture, driver.HandleId(kvBitmap_GetTHandle(picture->Tiles[1])));
    const float d = 256.0f + 1.0f / 256.0f;
    EXPECT_EQ(Boxes(Polygons())[0], (Box{40, 50, 40 + d, 50 + d}));

    driver.ClearCalls();
    // Index 2 is one past the last tile, so the draw is refused.
    EXPECT_FALSE(gfx.DrawTiledBitmap(picture, 0, 0, 0.0f, 10, 10, nullptr, 0, 2));
    EXPECT_TRUE(Polygons().empty());
}

// The alpha scale, whether a colour is passed, and the expected red, green, blue and alpha of the
// upper and lower corners.
struct FadeCase {
    float scale;
    bool coloured;
    float top[4], bottom[4];
};

class TiledFadeTest : public TiledDrawTest, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(TiledFadeTest, AlphaScaleFadesTheBottomCorners) {
    const FadeCase& c = GetParam();
    GFXUTIL_SetAlphaScale(c.scale);
    const float colour[4] = {100, 150, 200, 80};
    ASSERT_TRUE(gfx.DrawTiledBitmap(picture, 0, 0, 0.0f, 300, 200, c.coloured ? colour : nullptr, 0));
    ASSERT_EQ(Polygons().size(), 4u);
    // First triangle: top-left, top-right, bottom-right.
    const kvDraw_Vertex* v = Polygons()[0].Vertices.data();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ((std::vector<float>{v[i].r, v[i].g, v[i].b, v[i].a}),
                  (std::vector<float>(c.top, c.top + 4)));
    EXPECT_EQ((std::vector<float>{v[2].r, v[2].g, v[2].b, v[2].a}), (std::vector<float>(c.bottom, c.bottom + 4)));
}

// With a colour, the lower corners get alpha * (1 - scale), with the scale held between 0 and 1:
// 80 * 0.75 = 60 at 0.25, 0 at 1.5, and the full 80 at -2. Without a colour, the scale darkens
// instead: 255 * 0.5 = 127.5 in red, green and blue at the upper and lower corners alike, while
// alpha stays 255.
INSTANTIATE_TEST_SUITE_P(
    Fades, TiledFadeTest,
    ::testing::Values(FadeCase{1.5f, true, {100, 150, 200, 80}, {100, 150, 200, 0}},
                      FadeCase{0.25f, true, {100, 150, 200, 80}, {100, 150, 200, 60}},
                      FadeCase{-2.0f, true, {100, 150, 200, 80}, {100, 150, 200, 80}},
                      FadeCase{0.0f, false, {255, 255, 255, 255}, {255, 255, 255, 255}},
                      FadeCase{0.5f, false, {127.5f, 127.5f, 127.5f, 255}, {127.5f, 127.5f, 127.5f, 255}}));

TEST_F(TiledDrawTest, DetachAndReleaseTakeTheTilesOffTheEngine) {
    BitmapList* list = mgr.GetEngine()->Bitmaps;
    EXPECT_TRUE(BitmapList_Has(list, picture->Tiles[0]));
    EXPECT_TRUE(BitmapList_Has(list, picture->Tiles[1]));
    EXPECT_TRUE(picture->DetachFromEngine());
    EXPECT_FALSE(picture->Attached);
    EXPECT_FALSE(BitmapList_Has(list, picture->Tiles[0]));
    ASSERT_TRUE(picture->AttachToEngine());
    EXPECT_TRUE(BitmapList_Has(list, picture->Tiles[1]));
    // Release clears the slots, so the address is kept beforehand. Afterwards it serves only to
    // search the list and must not be followed.
    kvBitmap* tile = picture->Tiles[1];
    // Works on a picture that is still attached and takes it off the engine itself. TearDown
    // deletes the emptied picture later, which has to be harmless.
    picture->Release();
    EXPECT_FALSE(BitmapList_Has(list, tile));
    EXPECT_EQ(picture->TileCount, 0);
    EXPECT_EQ(picture->Tiles[0], nullptr);
    EXPECT_EQ(picture->Tiles[1], nullptr);
}

// ---- bitmap fonts

struct CellCase {
    std::int32_t fontSize, cell;
};

class CellSizeTest : public GfxTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(CellSizeTest, SheetIsSixteenCellsEachWay) {
    const CellCase& c = GetParam();
    FONTBITMAP* f = Keep(MakeFontBitmap(&gfx, Font(), c.fontSize, nullptr));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->CellSize, c.cell);
    EXPECT_EQ(f->SheetWidth, 16 * c.cell);
    EXPECT_EQ(f->SheetHeight, 16 * c.cell);
    EXPECT_EQ(f->FontSize, c.fontSize);
    EXPECT_EQ(kvBitmap_Width(f->Sheet), 16 * c.cell);
    EXPECT_EQ(kvBitmap_Height(f->Sheet), 16 * c.cell);
    EXPECT_EQ(f->Sheet->Info.Format, kvPixelFormat_RGB565);
    EXPECT_FALSE(f->Attached);
    EXPECT_EQ(f->Font, Font());
    EXPECT_TRUE(f->Name.empty());
}

// The cell is the smallest power of two greater than the font size, starting at 1. A size that is
// itself a power of two therefore goes up to the next one, 64 to 128, and zero or negative sizes
// give 1.
INSTANTIATE_TEST_SUITE_P(Sizes, CellSizeTest,
                         ::testing::Values(CellCase{0, 1}, CellCase{1, 2}, CellCase{3, 4}, CellCase{16, 32},
                                           CellCase{31, 32}, CellCase{63, 64}, CellCase{64, 128},
                                           CellCase{100, 128}, CellCase{128, 256}, CellCase{200, 256},
                                           CellCase{-4, 1}));

TEST_F(GfxTest, GlyphsLandInTheirOwnCells) {
    FONTBITMAP* f = Keep(MakeFontBitmap(&gfx, Font(), 16, nullptr));
    // Counts the pixels that are not black in a character's cell. The low four bits of the code
    // are the column and the rest the row, so 'A' (65) is column 1, row 4. Size 16 gives cells of
    // 32 pixels.
    auto inkIn = [&](int c) {
        int ink = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) ink += PixelAt(f->Sheet, (c & 15) * 32 + x, (c >> 4) * 32 + y) != 0;
        return ink;
    };
    EXPECT_GT(inkIn('A'), 20);
    EXPECT_GT(inkIn('g'), 20);
    EXPECT_EQ(inkIn(' '), 0);
    // Characters below 32 are never drawn.
    EXPECT_EQ(inkIn(1), 0);
    EXPECT_EQ(inkIn(31), 0);
    // A glyph drawn in white reads back white.
    std::uint32_t brightest = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) brightest = std::max(brightest, PixelAt(f->Sheet, 32 + x, 128 + y));
    // All bits set is white in RGB565. The loop above covers the cell of 'A', which starts at
    // (32,128).
    EXPECT_EQ(brightest, 0xFFFFu);
}

TEST_F(GfxTest, CharacterAComesFromColumnOneRowFour) {
    FONTBITMAP* f = ReadyFont();
    f->Begin(0, nullptr);
    f->DrawText("A", 5, 7, 0.5f, nullptr);
    f->End();
    ASSERT_EQ(Polygons().size(), 2u);
    const float t = 1.0f / 16.0f;
    struct Corner {
        float x, y, u, v;
    };
    // The sheet has 16 cells each way, so a cell is 1/16 of the texture. The whole 32 pixel cell
    // is drawn, not just the glyph, which puts the far edges at 5 + 32 and 7 + 32.
    const Corner expected[2][3] = {{{5, 7, t, 4 * t}, {37, 7, 2 * t, 4 * t}, {5, 39, t, 5 * t}},
                                   {{37, 7, 2 * t, 4 * t}, {5, 39, t, 5 * t}, {37, 39, 2 * t, 5 * t}}};
    for (int p = 0; p < 2; ++p) {
        EXPECT_TRUE(Polygons()[p].Textured);
        EXPECT_EQ(Polygons()[p].Texture, driver.HandleId(kvBitmap_GetTHandle(f->Sheet)));
        EXPECT_EQ(Polygons()[p].Flags, 0x10u);
        for (int i = 0; i < 3; ++i) {
            const kvDraw_Vertex& v = Polygons()[p].Vertices[i];
            EXPECT_FLOAT_EQ(v.x, expected[p][i].x);
            EXPECT_FLOAT_EQ(v.y, expected[p][i].y);
            EXPECT_FLOAT_EQ(v.u, expected[p][i].u);
            EXPECT_FLOAT_EQ(v.v, expected[p][i].v);
            EXPECT_FLOAT_EQ(v.z, 0.5f);
            EXPECT_FLOAT_EQ(v.a, 255.0f);
        }
    }
}

struct ScaleCase {
    float sx, sy;
};

class TextScaleTest : public GfxTest, public ::testing::WithParamInterface<ScaleCase> {};

// The next character starts after the font's width for the first one, times the horizontal scale
// and not rounded. The quad itself is the cell size rounded down: 32 * 0.7 = 22.4 gives 22. Quads
// may overlap, since a cell is wider than its glyph.
TEST_P(TextScaleTest, NextCharacterMovesByTheFontWidth) {
    const ScaleCase& c = GetParam();
    FONTBITMAP* f = ReadyFont();
    const float widthA = static_cast<float>(kvFont_GetStringPixelWidth(Font(), "a"));
    // With a width of zero both quads would share one position and the test would say nothing
    // about the advance.
    ASSERT_GT(widthA, 0.0f);
    f->Begin(0, nullptr);
    f->DrawTextScaled("ab", 10, 20, 0.0f, c.sx, c.sy, nullptr);
    f->End();
    const std::vector<Box> quads = Boxes(Polygons());
    ASSERT_EQ(quads.size(), 2u);
    const float w = std::floor(32 * c.sx), h = std::floor(32 * c.sy);
    EXPECT_EQ(quads[0], (Box{10, 20, 10 + w, 20 + h}));
    EXPECT_EQ(quads[1], (Box{10 + widthA * c.sx, 20, 10 + widthA * c.sx + w, 20 + h}));
}

INSTANTIATE_TEST_SUITE_P(Scales, TextScaleTest,
                         ::testing::Values(ScaleCase{1.0f, 1.0f}, ScaleCase{2.0f, 0.5f}, ScaleCase{0.7f, 1.3f}));

TEST_F(GfxTest, EmptyOrNullTextDrawsNothing) {
    FONTBITMAP* f = ReadyFont();
    f->Begin(0, nullptr);
    f->DrawText("", 0, 0, 0, nullptr);
    f->DrawText(nullptr, 0, 0, 0, nullptr);
    f->End();
    EXPECT_TRUE(Polygons().empty());
}

// The check comes before the draw state is pushed, so a failed Begin must not be followed by End.
TEST_F(GfxTest, BeginOnAnUnattachedFontThrows) {
    FONTBITMAP* f = Keep(MakeFontBitmap(&gfx, Font(), 16, nullptr));
    std::string text = "<nothing thrown>";
    try {
        f->Begin(0, nullptr);
    } catch (const EXCEPTION& e) {
        text = e.GetText();
    }
    EXPECT_EQ(text, "FONTBITMAP : not attached to engine");
    EXPECT_FALSE(kvDraw_PopState()) << "nothing was pushed";
}

TEST_F(GfxTest, BeginTakesItsClipAndEndRestoresTheState) {
    FONTBITMAP* f = ReadyFont();
    kvDraw_SetState(nullptr, 0, 9, 0, 9, 0.75f, 0);
    const RECT clip{10, 20, 110, 220};
    f->Begin(0x2, &clip);
    const kvDraw_State* state = kvDraw_GetState();
    // One pixel left of the clip edge at 10, as with SetPolyRenderState.
    EXPECT_FLOAT_EQ(state->ClipLeft, 9.0f);
    EXPECT_FLOAT_EQ(state->ClipRight, 110.0f);
    EXPECT_FLOAT_EQ(state->ClipTop, 20.0f);
    EXPECT_FLOAT_EQ(state->ClipBottom, 220.0f);
    EXPECT_EQ(state->PolyFlags, 0x14u);
    EXPECT_EQ(state->Bitmap, f->Sheet);
    // The font bitmap keeps the caller's flags as given; the converted 0x14 is found only in the
    // draw state.
    EXPECT_EQ(f->DrawFlags, 0x2u);
    f->End();
    // End brings back the state set before Begin, including its lack of a bitmap.
    EXPECT_FLOAT_EQ(kvDraw_GetState()->ClipZ, 0.75f);
    EXPECT_EQ(kvDraw_GetState()->Bitmap, nullptr);

    // Without a clip the global rectangle is used.
    f->Begin(0, nullptr);
    EXPECT_FLOAT_EQ(kvDraw_GetState()->ClipRight, 640.0f);
    EXPECT_FLOAT_EQ(kvDraw_GetState()->ClipBottom, 480.0f);
    f->End();
}

TEST_F(GfxTest, SetColorUnpacksArgbAndBeginResetsToWhite) {
    FONTBITMAP* f = ReadyFont();
    f->Begin(0, nullptr);
    // The packed order is alpha, red, green, blue: 0x80 = 128, 0xFF = 255, 0x40 = 64, 0x20 = 32.
    // The vertex holds alpha last.
    f->SetColor(0x80FF4020u);
    f->DrawText("x", 0, 0, 0, nullptr);
    const float given[4] = {1, 2, 3, 4};
    // A colour passed to DrawText is used in place of the one from SetColor.
    f->DrawText("x", 0, 0, 0, given);
    f->End();
    ASSERT_EQ(Polygons().size(), 4u);
    const kvDraw_Vertex& set = Polygons()[0].Vertices[0];
    EXPECT_EQ((std::vector<float>{set.r, set.g, set.b, set.a}), (std::vector<float>{255, 64, 32, 128}));
    const kvDraw_Vertex& passed = Polygons()[2].Vertices[0];
    EXPECT_EQ((std::vector<float>{passed.r, passed.g, passed.b, passed.a}), (std::vector<float>{1, 2, 3, 4}));
    f->Begin(0, nullptr);
    // A colour from SetColor lasts until the next Begin, so it has to be set again after that.
    EXPECT_EQ((std::vector<float>(f->Color, f->Color + 4)), (std::vector<float>{255, 255, 255, 255}));
    f->End();
}

// Measuring text needs no attached sheet. The width of the whole string is scaled and then cut to
// an integer once, so a width of 9 at 1.5 gives 13; adding up single scaled characters could come
// out smaller.
TEST_F(GfxTest, WidthsAreTheFontsScaledAndTruncated) {
    FONTBITMAP* f = Keep(MakeFontBitmap(&gfx, Font(), 16, nullptr));
    const std::int32_t a = kvFont_GetStringPixelWidth(Font(), "a");
    const std::int32_t text = kvFont_GetStringPixelWidth(Font(), "Hello");
    EXPECT_EQ(f->GetCharWidth('a', 1.0f), a);
    EXPECT_EQ(f->GetCharWidth('a', 1.5f), static_cast<std::int32_t>(a * 1.5f));
    EXPECT_EQ(f->GetTextWidth("Hello", 0.7f), static_cast<std::int32_t>(text * 0.7f));
    EXPECT_EQ(f->GetTextWidth(nullptr, 1.0f), 0);
}

TEST_F(GfxTest, ReleaseRemovesTheSheetFromTheEngineAndDestroysIt) {
    // Makes the font first, so its own bitmaps are part of the baseline and the final count speaks
    // about the sheet alone.
    Font();
    const std::int32_t liveWithFont = kvBitmap_LiveCount();
    FONTBITMAP* f = ReadyFont();
    kvBitmap* sheet = f->Sheet;
    BitmapList* list = mgr.GetEngine()->Bitmaps;
    EXPECT_TRUE(BitmapList_Has(list, sheet));
    EXPECT_TRUE(f->AttachToEngine()) << "a second attach is harmless";
    f->Release();
    EXPECT_FALSE(BitmapList_Has(list, sheet));
    EXPECT_EQ(f->Sheet, nullptr);
    EXPECT_FALSE(f->Attached);
    EXPECT_EQ(kvBitmap_LiveCount(), liveWithFont);
}

// Two bitmaps are left in the end: a white colour sheet, and a second sheet with the glyphs that
// hangs on it as its alpha. The colour sheet owns the second one, so releasing the font bitmap has
// to free both.
TEST_F(GfxTest, AlphaFontIsWhiteWithTheGlyphsInItsAlpha) {
    Font();
    const std::int32_t liveWithFont = kvBitmap_LiveCount();
    FONTBITMAP* f = Keep(MakeFontBitmapWithAlpha(&gfx, Font(), 16, nullptr));
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->Sheet->AlphaBitmap, nullptr);
    EXPECT_EQ(f->Sheet->AlphaBitmap->RefCount, 1) << "the second font bitmap let go of its sheet";
    EXPECT_EQ(kvBitmap_LiveCount(), liveWithFont + 2);
    EXPECT_EQ(f->Sheet->Info.Format, kvPixelFormat_RGB565);
    // Takes samples spread over the 512 x 512 sheet and reads one of the two bytes of each RGB565
    // pixel. The uneven steps make the samples fall at different places within the cells.
    for (int y = 0; y < 512; y += 37)
        for (int x = 0; x < 512; x += 29) ASSERT_EQ(f->Sheet->Mips[0][(y * 512 + x) * 2], 0xFF);
    // The glyph shape is in the alpha bitmap: 'A' has ink there, the space none.
    kvBitmap* alpha = f->Sheet->AlphaBitmap;
    int inkA = 0, inkSpace = 0;
    // 'A' is at (32,128) and the space, code 32, in column 0 of row 2, at (0,64).
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            inkA += PixelAt(alpha, 32 + x, 128 + y) != 0;
            inkSpace += PixelAt(alpha, x, 64 + y) != 0;
        }
    EXPECT_GT(inkA, 20);
    EXPECT_EQ(inkSpace, 0);
}

// A missing font gives null and one logged error, where Begin on an unattached font bitmap throws.
TEST_F(GfxTest, NoFontIsRefusedAndLogged) {
    testsupport::EngineErrors errors;
    EXPECT_EQ(MakeFontBitmap(&gfx, nullptr, 16, nullptr), nullptr);
    EXPECT_EQ(errors.Count(), 1);
}

}  // namespace
