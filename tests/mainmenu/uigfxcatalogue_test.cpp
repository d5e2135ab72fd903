/*
 * Checks CUIGfxCatalogue from three sides: the reference size and scales it takes from the screen
 * globals, the polygons it sends to a recording driver, and the pixels it leaves on a headless
 * device. The recording tests draw an image through the catalogue and again through a direct
 * GFXUTIL call or another image, then compare the two as text. The pixel tests draw a frame and
 * read it back. Both fixtures write the menu pictures into a temporary folder, make the catalogue
 * over an engine manager and destroy it before that manager, so that bitmap counts can be
 * compared. Screen size, alpha scale and the count of live bitmaps are program-wide, which is why
 * the fixtures set or measure them afresh.
 */
#include "mainmenu/uigfxcatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/kvdraw.h"
#include "engine/Engine/bitmaplist.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "host/basehost.h"
#include "host/exception.h"
#include "host/frametick.h"
#include "host/hostcontext.h"
#include "platform/gdi/gdi.h"
#include "tests/support/bmpfile.h"
#include "tests/support/driverscene.h"
#include "tests/support/fake_clock.h"
#include "tests/support/linearscreen.h"
#include "tests/support/logfolder.h"
#include "tests/support/menupictures.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/vfiles.h"

namespace uigfxcatalogue_test {

using testsupport::MenuColour;
using testsupport::ScreenPolygon;

// The number in each sheet's name is its image number in the filled catalogue. Tests that load a
// file by hand are free to put it under another number.
constexpr const char* kSheet2 = ".\\GFX\\MainMenu\\mmbuttons1.bmp";
constexpr const char* kSheet73 = ".\\GFX\\MainMenu\\mmbuttons2.bmp";
constexpr const char* kSheet73Alpha = ".\\GFX\\MainMenu\\mmbuttons2a.bmp";
constexpr const char* kSheet138 = ".\\GFX\\MainMenu\\mmfahndung3.bmp";
constexpr const char* kBackdrop = ".\\GFX\\MainMenu\\MenuBackdrop_800x600.bmp";
// Red, green, blue, alpha, each from 0 to 255 rather than 0 to 1, the same range as the
// catalogue's fill colour.
constexpr float kWhite[4] = {255, 255, 255, 255};

// A host without start-up, for the language folder; its destructor would end the
// process, so it is never deleted.
class LanguageHost : public BASEHOST {
public:
    explicit LanguageHost(const char* language) : BASEHOST(nullptr, nullptr, BareTag{}) {
        // The host owns its copy of the code; the extra byte holds the terminating zero that
        // strcpy writes.
        languageCode = std::make_unique<char[]>(std::strlen(language) + 1);
        std::strcpy(languageCode.get(), language);
    }
};

// Built on the first call and shared by later ones, so repeated calls do not make further hosts.
BASEHOST* GermanHost() {
    static LanguageHost* host = new LanguageHost("de");
    return host;
}

// Runs the call and hands back the text of the EXCEPTION it threw. Other exception types pass
// through and fail the test. The marker for a normal return differs from the expected messages, so
// a call that should throw but does not shows up in the comparison.
std::string Thrown(const std::function<void()>& call) {
    try {
        call();
    } catch (const EXCEPTION& e) {
        return e.GetText();
    }
    return "<nothing thrown>";
}

// ---- reference resolution and scales

TEST(CatalogueReference, ScreenSizePicksTheReferenceAndTheScales) {
    // In these rows the width picks the reference: 1600 and up gives 1600 x 1200, 1279 falls to
    // 1024 x 768, 1023 to 800 x 600, and narrower screens stay there. At 1280 to 1599 the height
    // matters too: 960 selects 1280 x 960, while 800 and 1024 select 1280 x 1024. Each scale is
    // screen size over reference size, so 1920 x 1080 gives 1920 / 1600 = 1.2 and 1080 / 1200 =
    // 0.9.
    struct Case {
        std::int32_t width, height, refWidth, refHeight;
        float scaleX, scaleY;
    } cases[] = {
        {1920, 1080, 1600, 1200, 1.2f, 0.9f},   {1280, 960, 1280, 960, 1.0f, 1.0f},
        {1280, 800, 1280, 1024, 1.0f, 0.78125f}, {1280, 1024, 1280, 1024, 1.0f, 1.0f},
        {1599, 960, 1280, 960, 1599.0f / 1280, 1.0f}, {1600, 1200, 1600, 1200, 1.0f, 1.0f},
        {2560, 1440, 1600, 1200, 1.6f, 1.2f},   {1024, 768, 1024, 768, 1.0f, 1.0f},
        {1279, 960, 1024, 768, 1279.0f / 1024, 1.25f}, {1023, 768, 800, 600, 1023.0f / 800, 1.28f},
        {1000, 700, 800, 600, 1.25f, 700.0f / 600}, {800, 600, 800, 600, 1.0f, 1.0f},
        {640, 480, 800, 600, 0.8f, 0.8f},
    };
    for (const Case& c : cases) {
        // The size must be stored before the catalogue is made, because the static reference and
        // scales checked below are those of this new catalogue. No context is needed for that,
        // hence the null.
        ScreenWidth = c.width;
        ScreenHeight = c.height;
        CUIGfxCatalogue catalogue(nullptr, 4);
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(CUIGfxCatalogue::ReferenceWidth(), c.refWidth) << what;
        EXPECT_EQ(CUIGfxCatalogue::ReferenceHeight(), c.refHeight) << what;
        EXPECT_FLOAT_EQ(CUIGfxCatalogue::ScaleX(), c.scaleX) << what;
        EXPECT_FLOAT_EQ(CUIGfxCatalogue::ScaleY(), c.scaleY) << what;
        EXPECT_EQ(catalogue.GetOriginX(), 0);
        // A new catalogue starts with the image flag on; drawings that should cover instead of add
        // have to switch it off.
        EXPECT_EQ(catalogue.GetImageFlag(), 1);
    }
    // Tests in the same process share these globals, so the last row's size must not stay behind.
    ScreenWidth = ScreenHeight = 0;
}

TEST(CatalogueReference, TheLastCatalogueIsTheProgramWideOneUntilItGoes) {
    HOSTCONTEXT first{}, second{};
    {
        CUIGfxCatalogue a(&first, 1);
        EXPECT_EQ(CUIGfxCatalogue::CurrentContext(), &first);
        {
            CUIGfxCatalogue b(&second, 1);
            EXPECT_EQ(CUIGfxCatalogue::CurrentContext(), &second);
        }
        // Destroying the newer catalogue clears the program-wide context; it does not go back to
        // the older one, although that is still alive.
        EXPECT_EQ(CUIGfxCatalogue::CurrentContext(), nullptr);
    }
    // The fill colour is static, so it can be read here with no catalogue alive.
    const float* fill = CUIGfxCatalogue::GetFillColour();
    EXPECT_EQ((std::vector<float>{fill[0], fill[1], fill[2], fill[3]}), (std::vector<float>{10, 10, 10, 200}));
}

// ---- a catalogue over a recording driver

// A polygon list as text, so that two drawings compare whole and a difference shows.
std::string Describe(const std::vector<ScreenPolygon>& polygons) {
    std::string out;
    // snprintf cuts off at the buffer's size, so the heading and each vertex are formatted
    // separately and joined in the string, which lets a polygon have many vertices.
    char line[200];
    for (const ScreenPolygon& p : polygons) {
        std::snprintf(line, sizeof line, "%s tex %d flags %#x:", p.Textured ? "textured" : "plain", p.Texture,
                      static_cast<unsigned>(p.Flags));
        out += line;
        for (const kvDraw_Vertex& v : p.Vertices) {
            // %g prints six significant digits, so differences smaller than that do not count as a
            // different drawing.
            std::snprintf(line, sizeof line, " (%g,%g,%g uv %g,%g rgba %g,%g,%g,%g)", v.x, v.y, v.z, v.u, v.v, v.r,
                          v.g, v.b, v.a);
            out += line;
        }
        out += "\n";
    }
    // An empty drawing gets a visible marker, which the tests also compare against by name.
    return out.empty() ? "<nothing>" : out;
}

// Fixture for a catalogue whose engine draws into a recording driver. Members are built in the
// order they are declared: the client folder needs the log folder's path and the manager needs the
// driver's address, so those pairs must keep their order.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ok());
        ASSERT_TRUE(manager_.engine().ok());
        ASSERT_TRUE(manager_.OpenFileSystem());
        testsupport::WriteMenuPictures(logs_.path());
        // Empties the program-wide state stack, so that a state found in TearDown was pushed by
        // this test and not by an earlier one.
        while (kvDraw_PopState()) {
        }
        SetScreen(800, 600);
        GFXUTIL_SetAlphaScale(0.0f);
        // The context's host stays null here; tests of the language folder set it themselves.
        context_.engineManager = &manager_;
        // Taken before a catalogue exists. The count covers the whole process, so leaks are judged
        // by the difference and not by zero.
        liveAtStart_ = kvBitmap_LiveCount();
    }
    void TearDown() override {
        // The catalogue has to go before the counts are read, and while the engine manager it
        // gives its bitmaps back to still exists.
        catalogue_.reset();
        EXPECT_EQ(Engine()->Bitmaps->Distinct, 0) << "the engine still holds bitmaps of the catalogue";
        EXPECT_EQ(kvBitmap_LiveCount(), liveAtStart_);
        EXPECT_FALSE(kvDraw_PopState()) << "a draw left a state pushed";
        ScreenWidth = ScreenHeight = 0;
        const RECT none{0, 0, 0, 0};
        GFXUTIL_SetClipRect(&none);
    }

    // Sets the size and resets the clip rectangle with it. Call it before Make, since a catalogue
    // already made is not asked to take its scales again.
    static void SetScreen(std::int32_t width, std::int32_t height) {
        ScreenWidth = width;
        ScreenHeight = height;
        GFXUTIL_ResetClipRect();
    }
    kvEngine* Engine() { return manager_.GetEngine(); }
    CUIGfxCatalogue& Make() {
        // Without this the assignment below would build the new catalogue first and destroy the
        // old one afterwards, and the old destructor would clear the program-wide context the new
        // one had just set.
        catalogue_.reset();
        catalogue_ = std::make_unique<CUIGfxCatalogue>(&context_, testsupport::MenuImageCount);
        return *catalogue_;
    }
    CUIGfxCatalogue& MakeFilled() {
        Make();
        testsupport::FillMenuCatalogue(*catalogue_);
        return *catalogue_;
    }
    // Everything the engine holds goes on the driver, as at the start of the next frame.
    void OnDriver() {
        // Call this after loading: bitmaps added to the engine later are not covered by this pass.
        // The ASSERT leaves just this helper, so the calling test runs on after a failure.
        ASSERT_EQ(BitmapList_AttachAll(Engine()->Bitmaps, &driver_, 1.0f), 1);
        driver_.ClearCalls();
    }
    // What the call drew.
    std::string Drawn(const std::function<void()>& draw) {
        // Forgets earlier calls, so that two drawings in one expression are each described alone.
        driver_.ClearCalls();
        draw();
        return Describe(driver_.ScreenPolygons());
    }
    // The number must lie inside the table, since GetEntry answers null for others and the result
    // is dereferenced here.
    kvBitmap* BitmapOf(std::int32_t n) { return catalogue_->GetEntry(n)->bitmap; }
    bool InEngine(kvBitmap* bitmap) { return BitmapList_Has(Engine()->Bitmaps, bitmap); }

    testfiles::LogFolder logs_;
    testfiles::ClientFolder folder_{logs_.path()};
    testsupport::FakeClock clock_;
    testsupport::RecordingDriver driver_;
    testsupport::TestGenMgr manager_{&driver_};
    HOSTCONTEXT context_{};
    std::unique_ptr<CUIGfxCatalogue> catalogue_;
    std::int32_t liveAtStart_ = 0;
};

TEST_F(CatalogueTest, EachKindOfImageDrawsAsTheTwoDServiceWithItsFlags) {
    CUIGfxCatalogue& catalogue = MakeFilled();
    OnDriver();
    GFXUTIL& gfx = *catalogue.GetGfx();
    // Image 47's place on sheet 2: columns 108 to 255 and rows 0 to 9, which makes it 148 by 10
    // pixels.
    const RECT part47{108, 0, 256, 10};
    const RECT fill{0, 0, 40, 20};
    TILEDBITMAP* backdrop = catalogue.GetEntry(1)->tiled.get();
    ASSERT_NE(backdrop, nullptr);

    // The flag words pin what the image flag changes. 42 and 10 differ by 0x20, and so do 0x2003A
    // and 0x2001A, so the flag turns that one bit on for bitmaps, parts and tiles alike. The solid
    // fill expects 10 in both rows. Rows without a reference call must draw nothing.
    struct Case {
        const char* what;
        std::int32_t image;
        std::uint8_t flag;
        std::function<void()> reference;  // null: nothing drawn
    } cases[] = {
        {"own bitmap", 2, 1, [&] { gfx.DrawBitmapFull(BitmapOf(2), 30, 40, 1000, nullptr, 42); }},
        {"own bitmap, flag off", 2, 0, [&] { gfx.DrawBitmapFull(BitmapOf(2), 30, 40, 1000, nullptr, 10); }},
        {"bitmap with alpha", 0, 1, [&] { gfx.DrawBitmapFull(BitmapOf(0), 30, 40, 1000, nullptr, 42); }},
        {"part of a sheet", 47, 1, [&] { gfx.DrawBitmapPart(BitmapOf(2), &part47, 30, 40, 1000, nullptr, 42); }},
        {"part, flag off", 47, 0, [&] { gfx.DrawBitmapPart(BitmapOf(2), &part47, 30, 40, 1000, nullptr, 10); }},
        {"solid fill", testsupport::MenuSolidFillImage, 1,
         [&] { gfx.DrawBitmapPart(nullptr, &fill, 30, 40, 1000, CUIGfxCatalogue::GetFillColour(), 10); }},
        {"solid fill, flag off", testsupport::MenuSolidFillImage, 0,
         [&] { gfx.DrawBitmapPart(nullptr, &fill, 30, 40, 1000, CUIGfxCatalogue::GetFillColour(), 10); }},
        {"backdrop at scale 1", 1, 1,
         [&] { gfx.DrawTiledBitmap(backdrop, 30, 40, 1000, 800, 600, nullptr, 0x2003A, GFXUTIL_AllTiles); }},
        {"backdrop, flag off", 1, 0,
         [&] { gfx.DrawTiledBitmap(backdrop, 30, 40, 1000, 800, 600, nullptr, 0x2001A, GFXUTIL_AllTiles); }},
        {"number -1", -1, 1, nullptr},
        {"a number past the table", testsupport::MenuImageCount, 1, nullptr},
        {"a negative number", -7, 1, nullptr},
        {"an empty entry", 157, 1, nullptr},
    };
    for (const Case& c : cases) {
        catalogue.SetImageFlag(c.flag);
        const std::string got = Drawn([&] { catalogue.DrawImage(c.image, 30, 40); });
        const std::string want = c.reference ? Drawn(c.reference) : "<nothing>";
        EXPECT_EQ(got, want) << c.what;
        // The two sides must differ: a reference exists, or nothing was drawn. This catches a row
        // where the catalogue and the reference both draw nothing and so compare equal.
        EXPECT_NE(c.reference != nullptr, got == "<nothing>") << c.what;
    }
}

TEST_F(CatalogueTest, BackdropStretchesByTheScalesAndDropsTheUnscaledFlagOffScaleOne) {
    // Positions and sizes are cut to whole numbers, not rounded: at 1280 x 800, y is 20 * 0.78125
    // = 15.625, giving 15, and the height is 600 * 0.78125 = 468.75, giving 468. At 1000 x 700, x
    // is 10 * 1.25 = 12.5, giving 12. The bit 0x20000 stays in the 1280 x 800 row although the
    // vertical scale is not 1, and goes in the rows where neither scale is 1.
    struct Case {
        std::int32_t width, height;
        std::int32_t x, y, w, h;  // where the catalogue must put the 800 x 600 backdrop drawn at (10, 20)
        std::uint32_t flags;
    } cases[] = {
        {800, 600, 10, 20, 800, 600, 0x2001A},
        {1280, 960, 10, 20, 800, 600, 0x2001A},   // its own reference: scale 1
        {1280, 800, 10, 15, 800, 468, 0x2001A},   // horizontal scale 1, vertical 0.78125
        {1000, 700, 12, 23, 1000, 700, 0x1A},
        {1920, 1080, 12, 18, 960, 540, 0x1A},
    };
    for (const Case& c : cases) {
        SetScreen(c.width, c.height);
        // A new catalogue for each size, made after SetScreen so that it takes the scales of this
        // row.
        CUIGfxCatalogue& catalogue = Make();
        catalogue.LoadTiledImage(1, kBackdrop, 128);
        OnDriver();
        TILEDBITMAP* backdrop = catalogue.GetEntry(1)->tiled.get();
        ASSERT_NE(backdrop, nullptr);
        for (std::uint8_t flag : {0, 1}) {
            catalogue.SetImageFlag(flag);
            // The table holds the word for flag off; the image flag adds 0x20 at whatever scale.
            const std::uint32_t flags = c.flags | (flag ? 0x20u : 0u);
            EXPECT_EQ(Drawn([&] { catalogue.DrawImage(1, 10, 20); }), Drawn([&] {
                          catalogue.GetGfx()->DrawTiledBitmap(backdrop, c.x, c.y, 1000, c.w, c.h, nullptr, flags,
                                                              GFXUTIL_AllTiles);
                      }))
                << c.width << "x" << c.height << " flag " << int(flag);
        }
    }
}

TEST_F(CatalogueTest, AnimationShowsTheFrameOfTheClockAtFifteenHundredthsEach) {
    CUIGfxCatalogue& catalogue = MakeFilled();
    OnDriver();
    // Two whole cycles in steps that fall on and between frame changes.
    for (int step = 0; step < 40; ++step) {
        const std::uint32_t now = GetTimeMs();
        // Image 72 runs through images 66 to 71, so a cycle is 900 ms. At 1000 ms, 1000 / 150 = 6
        // and 6 % 6 = 0, which is image 66 again. The frame follows from the clock alone, not from
        // when the animation was made or first drawn.
        const std::int32_t frame = 66 + static_cast<std::int32_t>(now / 150 % 6);
        EXPECT_EQ(Drawn([&] { catalogue.DrawImage(72, 5, 6); }), Drawn([&] { catalogue.DrawImage(frame, 5, 6); }))
            << "at " << now << " ms";
        // The steps alternate between 38 and 37 ms, so four of them make exactly 150 ms and the
        // draws keep the same places within each frame's time.
        clock_.AdvanceMs(step % 2 ? 37 : 38);
    }
}

TEST_F(CatalogueTest, AnimationKeepsAValidFramePastTwoToTheThirtyFirstMilliseconds) {
    CUIGfxCatalogue& catalogue = MakeFilled();
    OnDriver();
    // Lands on 0x80000000 + 1234 wherever the clock stood before. Read as a signed 32-bit number
    // such a time is negative, and its remainder could give a negative frame index.
    clock_.AdvanceMs(0x80000000u - GetTimeMs() + 1234);
    // Eight steps of one frame each go past the six-frame cycle, so the wrap from image 71 back to
    // 66 is covered as well.
    for (int step = 0; step < 8; ++step) {
        const std::uint32_t now = GetTimeMs();
        ASSERT_GE(now, 0x80000000u);
        const std::int32_t frame = 66 + static_cast<std::int32_t>(now / 150 % 6);
        const std::string got = Drawn([&] { catalogue.DrawImage(72, 5, 6); });
        EXPECT_EQ(got, Drawn([&] { catalogue.DrawImage(frame, 5, 6); })) << "at " << now << " ms";
        // Equal descriptions are not enough, since two invalid frames would both draw nothing.
        EXPECT_NE(got, "<nothing>");
        clock_.AdvanceMs(150);
    }
}

TEST_F(CatalogueTest, FrameTimesBelowOneMillisecondCountAsOne) {
    CUIGfxCatalogue& catalogue = MakeFilled();
    OnDriver();
    // Times are in seconds. 0.0015 becomes 1.5 ms and is cut to 1; 0.0004, zero, negative and
    // not-a-number must be raised to 1 as well. A frame time of 0 ms would otherwise end in a
    // division by zero when the clock is divided by it.
    for (float frameTime : {0.0015f, 0.001f, 0.0004f, 0.0f, -2.0f, std::nanf("")}) {
        catalogue.MakeAnimation(10, frameTime);
        for (std::int32_t frame : {66, 67, 68}) catalogue.AddAnimationFrame(10, frame);
        for (int step = 0; step < 4; ++step) {
            // With three frames of 1 ms the clock's remainder by 3 is the frame index, and four
            // steps go once round and into the next cycle.
            const std::int32_t frame = 66 + static_cast<std::int32_t>(GetTimeMs() % 3);
            EXPECT_EQ(Drawn([&] { catalogue.DrawImage(10, 0, 0); }), Drawn([&] { catalogue.DrawImage(frame, 0, 0); }))
                << "frame time " << frameTime;
            clock_.AdvanceMs(1);
        }
    }
}

TEST_F(CatalogueTest, AnimationsFollowChainsAndDrawNothingWithoutAFrameToShow) {
    CUIGfxCatalogue& catalogue = MakeFilled();
    OnDriver();
    catalogue.MakeAnimation(10, 1.0f);  // no frames
    catalogue.MakeAnimation(11, 1.0f);
    // A frame may itself be an animation, so drawing has to stop at cycles: here one of a single
    // entry, below one that runs from 12 to 13 and back. Without a limit the lookup would never
    // end.
    catalogue.AddAnimationFrame(11, 11);  // itself
    catalogue.MakeAnimation(12, 1.0f);
    // Entry 13 becomes an animation only after 12 has taken it as a frame; the loop closes with
    // the next two calls.
    catalogue.AddAnimationFrame(12, 13);
    catalogue.MakeAnimation(13, 0.5f);
    catalogue.AddAnimationFrame(13, 12);  // a loop of two
    catalogue.MakeAnimation(14, 1.0f);
    // The frame number is accepted when added, and the drawing has to cope with it.
    catalogue.AddAnimationFrame(14, testsupport::MenuImageCount + 3);  // past the table
    catalogue.MakeAnimation(15, 1.0f);
    catalogue.AddAnimationFrame(15, 72);  // an animation of the animation

    for (std::int32_t image : {10, 11, 12, 13, 14})
        EXPECT_EQ(Drawn([&] { catalogue.DrawImage(image, 0, 0); }), "<nothing>") << image;
    // The outer animation has one frame, so whatever the time it shows what 72 shows at that
    // moment.
    const std::string chained = Drawn([&] { catalogue.DrawImage(15, 0, 0); });
    EXPECT_EQ(chained, Drawn([&] { catalogue.DrawImage(72, 0, 0); }));
    EXPECT_NE(chained, "<nothing>");
}

TEST_F(CatalogueTest, PartsOfSheetsWithoutABitmapDrawNothing) {
    CUIGfxCatalogue& catalogue = MakeFilled();
    OnDriver();
    // A part needs a source that holds a bitmap of its own. Parts are not followed from one to the
    // next as animation frames are, and a tiled source has tiles but no single bitmap. The source
    // number may be wrong when set; it shows when drawing, as nothing drawn.
    catalogue.SetSubImage(10, 47, 0, 0, 5, 5);                            // a part of a part
    catalogue.SetSubImage(11, 1, 0, 0, 5, 5);                             // a part of the tiles
    catalogue.SetSubImage(12, 157, 0, 0, 5, 5);                           // a part of an empty entry
    catalogue.SetSubImage(13, testsupport::MenuImageCount, 0, 0, 5, 5);   // past the table
    catalogue.SetSubImage(14, -9, 0, 0, 5, 5);
    for (std::int32_t image : {10, 11, 12, 13, 14})
        EXPECT_EQ(Drawn([&] { catalogue.DrawImage(image, 0, 0); }), "<nothing>") << image;
}

TEST_F(CatalogueTest, ASecondLoadKeepsTheFirstBitmapAndAnswersNull) {
    CUIGfxCatalogue& catalogue = Make();
    CUIGfxCatalogue::Entry* entry = catalogue.LoadImage(5, kSheet2);
    ASSERT_NE(entry, nullptr);
    kvBitmap* first = entry->bitmap;
    EXPECT_EQ(entry->width, 256);
    EXPECT_EQ(entry->height, 256);

    // A refused load answers null but leaves the entry as it was, so the pointer from the first
    // load can still be used.
    EXPECT_EQ(catalogue.LoadImage(5, kSheet138), nullptr);
    EXPECT_EQ(catalogue.LoadImageWithAlpha(5, kSheet73, kSheet73Alpha), nullptr);
    EXPECT_EQ(entry->bitmap, first);
    EXPECT_EQ(entry->width, 256);
    // One distinct bitmap means that neither refused call left its picture in the engine.
    EXPECT_EQ(Engine()->Bitmaps->Distinct, 1) << "the refused files were loaded after all";

    catalogue.LoadTiledImage(6, kBackdrop, 128);
    TILEDBITMAP* tiles = catalogue.GetEntry(6)->tiled.get();
    ASSERT_NE(tiles, nullptr);
    // This call returns nothing, so the refusal is read from the entry: sheet 2 cut at 64 would
    // have changed the width to 256 and the tile size to 64.
    catalogue.LoadTiledImage(6, kSheet2, 64);
    EXPECT_EQ(catalogue.GetEntry(6)->tiled.get(), tiles);
    EXPECT_EQ(catalogue.GetEntry(6)->width, 800);
    EXPECT_EQ(catalogue.GetEntry(6)->tileSize, 128);
}

TEST_F(CatalogueTest, TheLanguageFolderComesFirstThenThePlainName) {
    // The German copy is only 16 pixels wide against 256 for the plain file, so the width of the
    // loaded bitmap tells which of the two was found.
    testfiles::WriteFile(logs_ / "Language/de/GFX/MainMenu/mmbuttons1.bmp", testfiles::GreyBmp(16, 8, 90));
    struct Case {
        const char* what;
        BASEHOST* host;
        const char* file;
        std::int32_t width;
    } cases[] = {
        {"German copy", GermanHost(), kSheet2, 16},
        {"no German copy", GermanHost(), kSheet138, 96},
        {"no host", nullptr, kSheet2, 256},
    };
    for (const Case& c : cases) {
        // Set before the catalogue is made and its files are loaded, since the host's language
        // code decides the folder tried first.
        context_.host = c.host;
        CUIGfxCatalogue& catalogue = Make();
        CUIGfxCatalogue::Entry* entry = catalogue.LoadImage(3, c.file);
        ASSERT_NE(entry, nullptr) << c.what;
        EXPECT_EQ(entry->width, c.width) << c.what;
        // The alpha is looked up the same way.
        CUIGfxCatalogue::Entry* alpha = catalogue.LoadImageWithAlpha(4, kSheet73, c.file);
        ASSERT_NE(alpha, nullptr) << c.what;
        EXPECT_EQ(kvBitmap_Width(alpha->bitmap->AlphaBitmap), c.width) << c.what;
    }
    context_.host = nullptr;
}

TEST_F(CatalogueTest, BitmapsAreAddedAsMenuBitmapsAndTheAlphaOnlyThroughItsBitmap) {
    CUIGfxCatalogue& catalogue = Make();
    CUIGfxCatalogue::Entry* entry = catalogue.LoadImageWithAlpha(73, kSheet73, kSheet73Alpha);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->width, 256);
    EXPECT_EQ(entry->height, 64);
    EXPECT_EQ(entry->source, 0);
    ASSERT_NE(entry->bitmap->AlphaBitmap, nullptr);
    EXPECT_TRUE(InEngine(entry->bitmap));
    EXPECT_EQ(entry->bitmap->DriverFlags, 2u);
    // The alpha is not listed in the engine; it lives through its colour bitmap. The single
    // reference checked next belongs to that bitmap, so the alpha goes when the bitmap does.
    EXPECT_FALSE(InEngine(entry->bitmap->AlphaBitmap));
    EXPECT_EQ(entry->bitmap->AlphaBitmap->RefCount, 1) << "someone besides its bitmap still holds the alpha";
    EXPECT_EQ(Engine()->Bitmaps->Distinct, 1);
}

TEST_F(CatalogueTest, TiledImageKeepsOnlyItsTilesInTheEngine) {
    CUIGfxCatalogue& catalogue = Make();
    catalogue.LoadTiledImage(1, kBackdrop, 128);
    const CUIGfxCatalogue::Entry* entry = catalogue.GetEntry(1);
    ASSERT_NE(entry->tiled, nullptr);
    EXPECT_EQ(entry->width, 800);
    EXPECT_EQ(entry->height, 600);
    EXPECT_EQ(entry->tileSize, 128);
    EXPECT_EQ(entry->bitmap, nullptr);
    // Partial tiles at the right and bottom edges count: 800 / 128 = 6.25 needs 7 columns and 600
    // / 128 = 4.69 needs 5 rows.
    EXPECT_EQ(entry->tiled->TileCount, 7 * 5);
    EXPECT_EQ(entry->tiled->TileWidth, 128);
    EXPECT_TRUE(entry->tiled->Attached);
    for (int i = 0; i < entry->tiled->TileCount; ++i) EXPECT_TRUE(InEngine(entry->tiled->Tiles[i])) << "tile " << i;
    // 35 tiles and nothing else; the whole picture they were cut from would make it 36.
    EXPECT_EQ(Engine()->Bitmaps->Distinct, 35) << "the source picture stayed in the engine";
}

TEST_F(CatalogueTest, LoadFailuresThrowTheTextWithTheFileNameAndKeepNothing) {
    // This file opens but cannot be read as a bitmap, which separates the "Load Bitmap Failed"
    // text from the "File Open failed" one.
    testfiles::WriteFile(logs_ / "GFX/MainMenu/broken.bmp", "not a picture at all");
    const char* missing = ".\\GFX\\MainMenu\\missing.bmp";
    const char* broken = ".\\GFX\\MainMenu\\broken.bmp";
    // Each row names a call and the exact text it must throw. The row with an alpha file lacks the
    // colour file, so it fails before the alpha matters; the next test has the colour file and
    // lacks the alpha.
    struct Case {
        const char* what;
        std::function<void(CUIGfxCatalogue&)> call;
        std::string text;
        bool noBitmapList;
    } cases[] = {
        {"missing", [&](CUIGfxCatalogue& c) { c.LoadImage(2, missing); },
         std::string("Bitmap File Open failed: ") + missing, false},
        {"unreadable", [&](CUIGfxCatalogue& c) { c.LoadImage(2, broken); },
         std::string("GENMGR : Load Bitmap Failed:") + broken, false},
        {"engine without a bitmap list", [&](CUIGfxCatalogue& c) { c.LoadImage(2, kSheet2); },
         std::string("GENMGR : Add Bitmap Failed: ") + kSheet2, true},
        {"missing alpha", [&](CUIGfxCatalogue& c) { c.LoadImageWithAlpha(2, missing, kSheet73Alpha); },
         std::string("Bitmap File Open failed: ") + missing, false},
        {"missing tiles", [&](CUIGfxCatalogue& c) { c.LoadTiledImage(1, missing, 128); },
         std::string("Bitmap File Open failed: ") + missing, false},
        {"unreadable tiles", [&](CUIGfxCatalogue& c) { c.LoadTiledImage(1, broken, 128); },
         std::string("GENMGR : Load Bitmap Failed:") + broken, false},
    };
    for (const Case& c : cases) {
        CUIGfxCatalogue& catalogue = Make();
        BitmapList* list = Engine()->Bitmaps;
        // Taking the list away makes the add step fail after the file was read without trouble. It
        // must be put back before the count below and before the next catalogue replaces this one.
        if (c.noBitmapList) Engine()->Bitmaps = nullptr;
        EXPECT_EQ(Thrown([&] { c.call(catalogue); }), c.text) << c.what;
        Engine()->Bitmaps = list;
        // Both entries are looked at after each row, so a failed load can leave neither a bitmap
        // nor tiles behind.
        EXPECT_EQ(catalogue.GetEntry(2)->bitmap, nullptr) << c.what;
        EXPECT_EQ(catalogue.GetEntry(1)->tiled, nullptr) << c.what;
        EXPECT_EQ(Engine()->Bitmaps->Distinct, 0) << c.what;
    }
}

TEST_F(CatalogueTest, AMissingAlphaLeavesTheColourBitmapToTheCatalogue) {
    CUIGfxCatalogue& catalogue = Make();
    const char* missing = ".\\GFX\\MainMenu\\mmbuttons2_nothere.bmp";
    EXPECT_EQ(Thrown([&] { catalogue.LoadImageWithAlpha(73, kSheet73, missing); }),
              std::string("Bitmap File Open failed: ") + missing);
    // The colour bitmap is stored in the entry before the alpha is loaded, so it outlives the
    // exception. The entry is then filled without an alpha.
    ASSERT_NE(catalogue.GetEntry(73)->bitmap, nullptr);
    EXPECT_EQ(catalogue.GetEntry(73)->bitmap->AlphaBitmap, nullptr);
    // TearDown checks that the destructor gives it back.
}

TEST_F(CatalogueTest, FontsAreNumberedInOrderAndNullPastTheEnd) {
    CUIGfxCatalogue& catalogue = Make();
    // AddFont answers the font's number, counting from 0, and GetFont takes the same number.
    EXPECT_EQ(catalogue.AddFont(".\\Fonts\\KVLOGI18.ttf", "kvloginreg", 9, kWhite), 0);
    EXPECT_EQ(catalogue.AddFont(".\\Fonts\\arial.ttf", "arial", 10, kWhite), 1);
    for (std::int32_t n : {0, 1}) {
        FONTBITMAP* font = catalogue.GetFont(n);
        ASSERT_NE(font, nullptr) << n;
        EXPECT_TRUE(font->Attached) << n;
        EXPECT_TRUE(InEngine(font->Sheet)) << n;
        // Glyph shapes sit in the sheet's alpha, so a sheet without one could not show letters.
        EXPECT_NE(font->Sheet->AlphaBitmap, nullptr) << "font " << n << " has no glyph alpha";
    }
    EXPECT_EQ(catalogue.GetFont(0)->FontSize, 9);
    EXPECT_EQ(catalogue.GetFont(1)->FontSize, 10);
    EXPECT_EQ(catalogue.GetFont(2), nullptr);
    EXPECT_EQ(catalogue.GetFont(-1), nullptr);
    EXPECT_EQ(catalogue.GetFontCount(), 2);
}

// The engine manager would make a stand-in font of a file that is not there; the menu
// stops instead, naming the file, and neither the font layer nor the engine gets a font.
TEST_F(CatalogueTest, AFontFileThatDoesNotOpenThrowsItsNameAndMakesNoFont) {
    const char* cases[] = {
        ".\\Fonts\\nothere.ttf",
        ".\\Fonts",        // a folder, not a file
        ".\\Fonts\\",
        "",
        ".\\NoFolder\\arial.ttf",
    };
    for (const char* file : cases) {
        CUIGfxCatalogue& catalogue = Make();
        // The count belongs to the whole process and may already include fonts of other tests, so
        // it is compared with its value before the call.
        const int registered = platform::gdi::testing::RegisteredFontFileCount();
        // The rows write to one log. Remembering its length lets the search below see just this
        // row's lines.
        const std::size_t logged = logs_.ErrorLog().size();
        EXPECT_EQ(Thrown([&] { catalogue.AddFont(file, "kvloginreg", 9, kWhite); }),
                  std::string("ICVS : CreateFont failed: ") + file)
            << file;
        EXPECT_EQ(catalogue.GetFontCount(), 0) << file;
        EXPECT_EQ(catalogue.GetFont(0), nullptr) << file;
        EXPECT_EQ(Engine()->Bitmaps->Distinct, 0) << file;
        EXPECT_EQ(platform::gdi::testing::RegisteredFontFileCount(), registered) << file;
        const std::string log = logs_.ErrorLog().substr(logged);
        // The absence of this text shows that the file was refused before a font was attempted,
        // and not replaced after a failed attempt.
        EXPECT_EQ(log.find("Font Load Failed"), std::string::npos) << "the font was made after all: " << log;
        EXPECT_NE(log.find(std::string("CreateFont failed: ") + file), std::string::npos) << log;
    }
}

// The font files are found as the font layer finds them: the name's case does not matter.
TEST_F(CatalogueTest, AFontFileNamedInAnotherCaseIsTheMenusFont) {
    CUIGfxCatalogue& catalogue = Make();
    const std::size_t logged = logs_.ErrorLog().size();
    EXPECT_EQ(catalogue.AddFont(".\\fonts\\ARIAL.TTF", "arial", 10, kWhite), 0);
    EXPECT_NE(catalogue.GetFont(0), nullptr);
    EXPECT_EQ(logs_.ErrorLog().find("Font Load Failed", logged), std::string::npos) << logs_.ErrorLog();
}

TEST_F(CatalogueTest, WithoutAnEngineManagerFontsAndBitmapsFailWithTheirTexts) {
    // A context whose engine manager is null. The fixture's own catalogue is not made in this
    // test, so this is the only one alive.
    HOSTCONTEXT bare{};
    CUIGfxCatalogue catalogue(&bare, 4);
    EXPECT_EQ(Thrown([&] { catalogue.AddFont(".\\Fonts\\arial.ttf", "arial", 10, kWhite); }),
              "ICVS : CreateFont failed: .\\Fonts\\arial.ttf");
    // With no manager there is nothing to open the file through, so an existing file gives the
    // same text as a missing one.
    EXPECT_EQ(Thrown([&] { catalogue.LoadImage(1, kSheet2); }), std::string("Bitmap File Open failed: ") + kSheet2);
    EXPECT_EQ(Thrown([&] { catalogue.LoadTiledImage(2, kBackdrop, 128); }),
              std::string("Bitmap File Open failed: ") + kBackdrop);
    // Entry 1 is still empty after the failed load, so this draws nothing and must not need the
    // manager.
    catalogue.DrawImage(1, 0, 0);
    EXPECT_EQ(catalogue.GetFontCount(), 0);
}

TEST_F(CatalogueTest, NumbersOutsideTheTableChangeNothingAndAreLogged) {
    CUIGfxCatalogue& catalogue = Make();
    // The count is 159, as the log text below shows, so valid numbers run from 0 to 158 and this
    // is the first one outside.
    const std::int32_t past = testsupport::MenuImageCount;
    EXPECT_EQ(catalogue.LoadImage(past, kSheet2), nullptr);
    EXPECT_EQ(catalogue.LoadImage(-1, kSheet2), nullptr);
    EXPECT_EQ(catalogue.LoadImageWithAlpha(past, kSheet73, kSheet73Alpha), nullptr);
    catalogue.LoadTiledImage(past, kBackdrop, 128);
    catalogue.SetSubImage(past, 2, 0, 0, 1, 1);
    EXPECT_EQ(catalogue.MakeAnimation(past, 0.1f), nullptr);
    catalogue.AddAnimationFrame(past, 3);
    // Entry 7 exists but has no frame list. Adding a frame must not create one; it is logged and
    // dropped.
    catalogue.AddAnimationFrame(7, 3);  // not an animation
    EXPECT_EQ(catalogue.GetEntry(past), nullptr);
    EXPECT_EQ(catalogue.GetEntry(7)->frames, nullptr);
    EXPECT_EQ(Engine()->Bitmaps->Distinct, 0);
    const std::string log = logs_.ErrorLog();
    EXPECT_NE(log.find("no image 159 for .\\GFX\\MainMenu\\mmbuttons1.bmp"), std::string::npos) << log;
    EXPECT_NE(log.find("no image -1"), std::string::npos) << log;
    EXPECT_NE(log.find("image 7 is no animation for frame 3"), std::string::npos) << log;
}

TEST_F(CatalogueTest, TheDestructorGivesEveryBitmapAndFontBack) {
    MakeFilled();
    OnDriver();
    // 35 is the number of tiles the backdrop has when cut at 128, so a higher count means that
    // other bitmaps are loaded too.
    EXPECT_GT(Engine()->Bitmaps->Distinct, 35);
    const int handles = driver_.LiveHandles();
    EXPECT_GT(handles, 0);
    // Done here and not left to TearDown, so that the driver's handles can be checked while the
    // driver is still there. TearDown's own reset then finds nothing to do.
    catalogue_.reset();
    EXPECT_EQ(Engine()->Bitmaps->Distinct, 0);
    EXPECT_EQ(kvBitmap_LiveCount(), liveAtStart_);
    EXPECT_EQ(driver_.LiveHandles(), 0) << "textures of the catalogue stayed on the driver";
}

// ---- the real device (headless): pixels read back

struct Rgb {
    // Whole ints, so sums and differences of channels cannot wrap round as bytes would.
    int r, g, b;
};

Rgb Of(MenuColour c) { return {c.r, c.g, c.b}; }

// Colour c at alpha a (0..255) over the ground.
Rgb Blend(const float* c, Rgb ground) {
    // For the fill colour, alpha 200 gives 200 / 255 = 0.784. A channel of 10 over a ground of 100
    // becomes 7.84 + 21.57 = 29.41, rounded to 29.
    const float a = c[3] / 255.0f;
    auto mix = [&](float top, int under) { return static_cast<int>(std::lround(top * a + under * (1.0f - a))); };
    return {mix(c[0], ground.r), mix(c[1], ground.g), mix(c[2], ground.b)};
}

// Fixture for pictures that really reach a screen. SetUp only prepares files; each test calls
// Start with its size, and may do so several times. Stop takes everything down in reverse order.
class CatalogueScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ok());
        testsupport::WriteMenuPictures(logs_.path());
        GFXUTIL_SetAlphaScale(0.0f);
    }
    void TearDown() override { Stop(); }

    // The screen, the engine manager reading the test's folder and a filled catalogue.
    void Start(int width, int height) {
        // Ends a screen left from an earlier Start in the same test, so that its leak checks run
        // before the count below is taken again.
        Stop();
        const std::string error = screen_.Start(width, height);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_TRUE(screen_.manager->OpenFileSystem());
        // The manager belongs to the screen and is not there until Start, so the context is
        // pointed at it each time.
        context_.engineManager = &*screen_.manager;
        liveAtStart_ = kvBitmap_LiveCount();
        // Made after the screen has started, so that its scales are those of the size asked for.
        catalogue_ = std::make_unique<CUIGfxCatalogue>(&context_, testsupport::MenuImageCount);
        testsupport::FillMenuCatalogue(*catalogue_);
    }
    void Stop() {
        // No manager means that nothing is running. This makes Stop harmless before the first
        // Start and when called twice.
        if (!screen_.manager) return;
        // The catalogue goes first, while the engine can still take its bitmaps back and be asked
        // for its count; after the screen stops there is no manager to ask.
        catalogue_.reset();
        EXPECT_EQ(screen_.manager->GetEngine()->Bitmaps->Distinct, 0);
        EXPECT_EQ(kvBitmap_LiveCount(), liveAtStart_);
        screen_.Stop();
    }
    void Frame(const std::function<void()>& draw) {
        screen_.manager->BeginFrame(nullptr, 0);
        // If the frame did not open, the helper leaves without drawing or ending it.
        ASSERT_EQ(screen_.manager->GetFrameState(), GENMGR_FrameOpen);
        draw();
        screen_.manager->EndFrame();
    }
    static Rgb PixelAt(int x, int y) {
        const std::vector<std::uint32_t> pixel = testsupport::ReadFramePixels(x, y, 1, 1);
        // EXPECT is used because gtest's ASSERT cannot leave a function that returns a value. An
        // empty read goes on as black instead of indexing past the end.
        EXPECT_EQ(pixel.size(), 1u) << x << "," << y;
        const std::uint32_t p = pixel.empty() ? 0 : pixel[0];
        // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x00FF8040 gives 255, 128,
        // 64.
        return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
    }
    static void ExpectPixel(int x, int y, Rgb want, const std::string& what) {
        const Rgb got = PixelAt(x, y);
        // Up to three steps of 255 per channel may be lost to rounding on the way through blending
        // and read-back; the test colours have to differ by more than that to be told apart.
        constexpr int kTolerance = 3;
        EXPECT_NEAR(got.r, want.r, kTolerance) << what << " at " << x << "," << y;
        EXPECT_NEAR(got.g, want.g, kTolerance) << what << " at " << x << "," << y;
        EXPECT_NEAR(got.b, want.b, kTolerance) << what << " at " << x << "," << y;
    }

    testfiles::LogFolder logs_;
    testfiles::ClientFolder folder_{logs_.path()};
    testsupport::FakeClock clock_;
    testsupport::LinearScreen screen_;
    HOSTCONTEXT context_{};
    std::unique_ptr<CUIGfxCatalogue> catalogue_;
    std::int32_t liveAtStart_ = 0;
};

// With the image flag off the pictures cover what is below them as their alpha says.
TEST_F(CatalogueScreenTest, ImagesPartsAlphaAndFillReachTheScreen) {
    Start(800, 600);
    CUIGfxCatalogue& c = *catalogue_;
    // Must come before the drawing, since a new catalogue starts with the flag on and would add
    // the colours to the backdrop.
    c.SetImageFlag(0);
    Frame([&] {
        c.DrawImage(1, 0, 0);  // the backdrop under everything
        c.DrawImage(2, 20, 20);
        c.DrawImage(21, 300, 20);
        c.DrawImage(47, 300, 60);
        c.DrawImage(46, 300, 80);
        c.DrawImage(80, 300, 100);
        c.DrawImage(139, 300, 140);
        c.DrawImage(0, 500, 50);
        c.DrawImage(73, 500, 150);
        c.DrawImage(138, 650, 300);
        c.DrawImage(testsupport::MenuSolidFillImage, 100, 400);
        c.DrawImage(-1, 700, 500);
    });
    // The backdrop's four colours meet at (400, 300), so what is expected beside a picture depends
    // on the quarter it lies in.
    const Rgb topLeft = Of(testsupport::MenuBackdropTopLeft), topRight = Of(testsupport::MenuBackdropTopRight);
    const Rgb bottomLeft = Of(testsupport::MenuBackdropBottomLeft);
    const Rgb filled = Blend(CUIGfxCatalogue::GetFillColour(), bottomLeft);
    // Positions are written as the picture's corner plus an offset inside it. Image 47 is 148
    // wide, so 300 + 152 is just beyond it, and x = 452 is already in the backdrop's right half.
    // The same colour is checked on the sheet: column 150 of sheet 2 is column 150 - 108 = 42 of
    // image 47.
    struct Case {
        const char* what;
        int x, y;
        Rgb want;
    } cases[] = {
        {"backdrop, top left", 5, 300 - 5, topLeft},
        {"backdrop, top right", 795, 5, topRight},
        {"backdrop, bottom left", 5, 595, bottomLeft},
        {"backdrop, bottom right (where -1 was drawn)", 705, 505, Of(testsupport::MenuBackdropBottomRight)},
        {"sheet 2, its ground", 20 + 50, 20 + 50, Of(testsupport::MenuSheet2Ground)},
        {"sheet 2, power bar back", 20 + 150, 20 + 5, Of(testsupport::MenuPowerBarBack)},
        {"sheet 2, power bar front", 20 + 150, 20 + 18, Of(testsupport::MenuPowerBarFront)},
        {"sheet 2, image 21's place", 20 + 4, 20 + 230, Of(testsupport::MenuImage21)},
        {"image 21", 300 + 4, 20 + 8, Of(testsupport::MenuImage21)},
        {"right of image 21", 300 + 12, 20 + 8, topLeft},
        {"image 47", 300 + 140, 60 + 5, Of(testsupport::MenuPowerBarBack)},
        {"right of image 47", 300 + 152, 60 + 5, topRight},
        {"below image 47", 300 + 70, 60 + 12, topLeft},
        {"image 46", 300 + 70, 80 + 5, Of(testsupport::MenuPowerBarFront)},
        {"image 80", 300 + 30, 100 + 5, Of(testsupport::MenuImage80)},
        {"image 139", 300 + 90, 140 + 78, Of(testsupport::MenuImage139)},
        {"right of image 139", 300 + 99, 140 + 40, topLeft},
        {"cursor, opaque half", 500 + 5, 50 + 10, Of(testsupport::MenuCursor)},
        {"cursor, clear half", 500 + 25, 50 + 10, topRight},
        {"sheet 73, opaque top", 500 + 10, 150 + 20, Of(testsupport::MenuSheet73Ground)},
        {"sheet 73, image 83's place", 500 + 240, 150 + 7, Of(testsupport::MenuImage83)},
        {"sheet 73, clear bottom", 500 + 10, 150 + 48, topRight},
        {"below sheet 73", 500 + 10, 150 + 70, topRight},
        {"sheet 138, image 139's place", 650 + 48, 300 + 40, Of(testsupport::MenuImage139)},
        {"sheet 138, its ground below 139", 650 + 48, 300 + 120, Of(testsupport::MenuSheet138Ground)},
        {"right of sheet 138", 650 + 100, 300 + 40, Of(testsupport::MenuBackdropBottomRight)},
        {"below sheet 138", 650 + 48, 300 + 132, Of(testsupport::MenuBackdropBottomRight)},
        {"solid fill", 100 + 20, 400 + 10, filled},
        {"solid fill, last pixel", 100 + 39, 400 + 19, filled},
        {"right of the fill", 100 + 41, 400 + 10, bottomLeft},
        {"below the fill", 100 + 20, 400 + 21, bottomLeft},
    };
    for (const Case& k : cases) ExpectPixel(k.x, k.y, k.want, k.what);
}

// The image flag on adds the pictures to what is below them; the solid fill ignores it.
TEST_F(CatalogueScreenTest, ImageFlagAddsThePicturesButNotTheFill) {
    Start(800, 600);
    CUIGfxCatalogue& c = *catalogue_;
    Frame([&] {
        // The backdrop goes down with the flag off, so its colours are known exactly before the
        // flag is switched for the pictures on top.
        c.SetImageFlag(0);
        c.DrawImage(1, 0, 0);
        c.SetImageFlag(1);
        c.DrawImage(21, 300, 20);
        c.DrawImage(0, 500, 50);
        c.DrawImage(testsupport::MenuSolidFillImage, 100, 400);
    });
    // Adding stops at 255 per channel: 200 + 100 gives 255, not 300.
    auto add = [](MenuColour a, MenuColour b) {
        return Rgb{std::min(255, a.r + b.r), std::min(255, a.g + b.g), std::min(255, a.b + b.b)};
    };
    ExpectPixel(300 + 4, 20 + 8, add(testsupport::MenuImage21, testsupport::MenuBackdropTopLeft), "image 21");
    ExpectPixel(500 + 5, 50 + 10, add(testsupport::MenuCursor, testsupport::MenuBackdropTopRight),
                "cursor, opaque half");
    // Where the alpha is clear nothing is added, so the backdrop shows unchanged even with the
    // flag on.
    ExpectPixel(500 + 25, 50 + 10, Of(testsupport::MenuBackdropTopRight), "cursor, clear half");
    ExpectPixel(100 + 20, 400 + 10,
                Blend(CUIGfxCatalogue::GetFillColour(), Of(testsupport::MenuBackdropBottomLeft)), "solid fill");
}
// Where exactly the tiles meet when stretched is the tiled drawing's business (the
// recording tests pin the size the catalogue asks for); here the quadrants must land
// in the quarters of that size and reach its edges, and nothing beyond it.
TEST_F(CatalogueScreenTest, BackdropStretchesFromItsReferenceToTheScreen) {
    // The drawn size is the 800 x 600 picture times the scales, which need not fill the screen:
    // 800 * 1.2 = 960 and 600 * 0.9 = 540 on a screen of 1920 x 1080.
    struct Case {
        int width, height;
        int drawnWidth, drawnHeight;
    } cases[] = {
        {800, 600, 800, 600},
        {1000, 700, 1000, 700},   // reference 800 x 600: scales 1.25 and 7/6
        {1920, 1080, 960, 540},   // reference 1600 x 1200: scales 1.2 and 0.9
    };
    for (const Case& c : cases) {
        Start(c.width, c.height);
        Frame([&] { catalogue_->DrawImage(1, 0, 0); });
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height) + ": ";
        const int w = c.drawnWidth, h = c.drawnHeight;
        // The middles of the quarters are far from the seams; for 960 x 540 the first one is (240,
        // 135).
        ExpectPixel(w / 4, h / 4, Of(testsupport::MenuBackdropTopLeft), size + "top left");
        ExpectPixel(3 * w / 4, h / 4, Of(testsupport::MenuBackdropTopRight), size + "top right");
        ExpectPixel(w / 4, 3 * h / 4, Of(testsupport::MenuBackdropBottomLeft), size + "bottom left");
        ExpectPixel(3 * w / 4, 3 * h / 4, Of(testsupport::MenuBackdropBottomRight), size + "bottom right");
        // Three pixels inside the edge, so filtering at the very border does not decide the
        // result.
        ExpectPixel(w - 3, h / 4, Of(testsupport::MenuBackdropTopRight), size + "right edge");
        ExpectPixel(w / 4, h - 3, Of(testsupport::MenuBackdropBottomLeft), size + "bottom edge");
        ExpectPixel(w - 3, h - 3, Of(testsupport::MenuBackdropBottomRight), size + "bottom right corner");
        // Only the 1920 x 1080 row leaves room to the right of the picture. There the screen must
        // still be black, as nothing else is drawn in this frame.
        if (w + 10 < c.width) ExpectPixel(w + 10, h / 2, Rgb{0, 0, 0}, size + "right of it");
    }
    // At its own size the picture lies pixel for pixel.
    Start(800, 600);
    Frame([&] { catalogue_->DrawImage(1, 0, 0); });
    ExpectPixel(1, 1, Of(testsupport::MenuBackdropTopLeft), "first pixel");
    // The split lies between columns 399 and 400 and rows 299 and 300. The four samples sit just
    // around it and would show a picture shifted by two pixels.
    ExpectPixel(398, 298, Of(testsupport::MenuBackdropTopLeft), "top left of the split");
    ExpectPixel(401, 298, Of(testsupport::MenuBackdropTopRight), "top right of the split");
    ExpectPixel(398, 301, Of(testsupport::MenuBackdropBottomLeft), "bottom left of the split");
    ExpectPixel(401, 301, Of(testsupport::MenuBackdropBottomRight), "bottom right of the split");
    ExpectPixel(798, 598, Of(testsupport::MenuBackdropBottomRight), "last pixel");
}

TEST_F(CatalogueScreenTest, AnimationShowsTheFrameOfTheClock) {
    Start(800, 600);
    for (int step = 0; step < 3; ++step) {
        const std::uint32_t now = GetTimeMs();
        // The index into the six frame colours; image number and colour move together, 66 with
        // index 0 up to 71 with index 5. The fake clock stands still until it is advanced, so the
        // frame drawn belongs to this reading.
        const int k = static_cast<int>(now / 150 % 6);
        Frame([&] { catalogue_->DrawImage(72, 200, 200); });
        ExpectPixel(200 + 15, 200 + 10, Of(testsupport::MenuFrames[k]), "frame " + std::to_string(66 + k));
        clock_.AdvanceMs(150);
    }
}

TEST_F(CatalogueScreenTest, CatalogueFontsDrawTheirGlyphs) {
    Start(800, 600);
    FONTBITMAP* font = catalogue_->GetFont(1);
    ASSERT_NE(font, nullptr);
    Frame([&] {
        // Text has to be drawn between Begin and End, and the whole of it inside an open frame.
        font->Begin(2, nullptr);
        font->DrawTextScaled("HHHH", 100.0f, 100.0f, 1000.0f, 1.0f, 1.0f, kWhite);
        font->End();
    });
    int bright = 0;
    for (std::uint32_t p : testsupport::ReadFramePixels(100, 100, 60, 20))
        bright += ((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) > 150 && (p & 0xFF) > 150;
    EXPECT_GT(bright, 10);
    int beside = 0;
    // The text starts at column 100 and four letters do not reach column 300, so this block must
    // be black throughout. The mask drops the top byte, which is not part of the colour.
    for (std::uint32_t p : testsupport::ReadFramePixels(300, 100, 60, 20)) beside += (p & 0xFFFFFF) != 0;
    EXPECT_EQ(beside, 0);
}

}  // namespace uigfxcatalogue_test
