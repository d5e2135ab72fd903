// The scroll bars: the thumb's place and length for a track, what a press, a held
// button and the wheel do to the listener's position, a track without length, the
// texture reference, and the thumb and knob parts drawn on the real device.
#include "iface/ifacescrollbar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "base/paths.h"
#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "gamebase/InputMgr/inputobject.h"
#include "tests/support/bmpfile.h"
#include "tests/support/guiscreen.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/vfiles.h"

namespace ifacescrollbartest {

using testsupport::GuiScreen;
using testsupport::Rgb;

// The HUD hands "MWHEEL UP" and "MWHEEL DOWN" to the object under the cursor as these.
bool Wheel(IFACEOBJECT& object, int code) {
    return code == KeyCode::WheelUp ? object.OnWheelUp(0, 0) : object.OnWheelDown(0, 0);
}

// A scroll model that counts what it was told.
class Model : public IFACESCROLLBARLISTENER {
public:
    // The count goes up and the base class still stores the value, so GetPosition keeps working. A
    // test can thus tell a position set again to the same value from one that was not set.
    void SetPosition(float p) override {
        ++sets;
        IFACESCROLLBARLISTENER::SetPosition(p);
    }
    int sets = 0;
};

RECT Rect(int left, int top, int right, int bottom) { return RECT{left, top, right, bottom}; }

TEST(IfaceScrollBar, TheRectangleFollowsTheOrientationAndTheTrack) {
    // The three numbers mean x, track start and track end for a vertical bar, but track start,
    // track end and y for a horizontal one. The vertical height is 130 - 30 = 100; the horizontal
    // rectangle starts 6 above its y and is 13 longer than its track.
    IFACESCROLLBAR vertical(nullptr, IFACESCROLLBAR::Vertical, 200, 30, 130, nullptr);
    EXPECT_EQ(vertical.GetX(), 200);
    EXPECT_EQ(vertical.GetY(), 30);
    EXPECT_EQ(vertical.GetWidth(), 11);
    EXPECT_EQ(vertical.GetHeight(), 100);
    EXPECT_EQ(vertical.IsVisible(), 1);
    IFACESCROLLBAR horizontal(nullptr, 0, 40, 140, 70, nullptr);
    EXPECT_EQ(horizontal.GetX(), 40);
    EXPECT_EQ(horizontal.GetY(), 64);
    EXPECT_EQ(horizontal.GetWidth(), 113);
    EXPECT_EQ(horizontal.GetHeight(), 13);
    // The same numbers give another rectangle than the constructor did: x goes from 40 to 40 - 12
    // = 28 and the width from 113 to 125, while the right end stays at 153.
    horizontal.SetTrack(40, 140, 70);
    EXPECT_EQ(horizontal.GetX(), 28) << "a new track reaches 12 further left";
    EXPECT_EQ(horizontal.GetWidth(), 125);
    vertical.SetTrack(10, 20, 60);
    EXPECT_EQ(vertical.GetY(), 20);
    EXPECT_EQ(vertical.GetHeight(), 40);
}

TEST(IfaceScrollBar, TheThumbIsTheVisibleShareOfTheTrackButNeverBelowThirteen) {
    // A window at y 50 holds a track from 20 to 120: 100 pixels, 70..170 on screen.
    const RECT windowRect = Rect(10, 50, 300, 400);
    IFACEOBJECT window(nullptr, &windowRect);
    Model model;
    IFACESCROLLBAR bar(&window, IFACESCROLLBAR::Vertical, 5, 20, 120, &model);
    struct Case {
        float fraction, position;
        int start, end;
    } cases[] = {
        {0.01f, 0.0f, 70, 83},     // 1 pixel by share: 13
        {0.01f, 0.5f, 108, 121},   // centred at 70 + 50 - 6
        {0.01f, 1.0f, 157, 170},   // pushed back inside the track
        {0.5f, 0.0f, 70, 120},     // raised to the track start
        {0.5f, 0.5f, 89, 139},
        {0.5f, 1.0f, 120, 170},
        {1.0f, 0.3f, 70, 170},     // all of it
        {0.0f, 0.0f, 70, 83},
    };
    // The length is the fraction of the 100 pixel track, at least 13. The ends are held inside
    // 70..170: with fraction 0.5 and position 1 the 50 pixel thumb starts at 170 - 50 = 120, and
    // with 0.01 at 170 - 13 = 157.
    for (const Case& c : cases) {
        // The fraction is set on the model, not on the bar, so the bar has to fetch it through its
        // listener. UpdateThumb also writes the position back, which the last check reads from the
        // model.
        model.SetVisibleFraction(c.fraction);
        bar.UpdateThumb(c.position);
        EXPECT_EQ(bar.GetThumbStart(), c.start) << c.fraction << " at " << c.position;
        EXPECT_EQ(bar.GetThumbEnd(), c.end) << c.fraction << " at " << c.position;
        EXPECT_FLOAT_EQ(model.GetPosition(), c.position);
    }
}

TEST(IfaceScrollBar, APressJumpsToTheCursorInTheFirstFrameAndFollowsItWhileHeld) {
    // The HUD's order: hover, press, then every held frame the drag move, also off the bar.
    const RECT windowRect = Rect(100, 200, 500, 500);
    IFACEOBJECT window(nullptr, &windowRect);
    // The expected position is the cursor's distance from the track start over the length of 200,
    // held to 0..1. For a quarter down, window top 200 plus track start 10 plus 50 gives 50 / 200
    // = 0.25; a cursor at 900 is past the end and gives 1.
    struct Case {
        const char* what;
        int orientation;
        int x, y;  // the cursor on screen
        float position;
    } cases[] = {
        {"vertical, a quarter down", IFACESCROLLBAR::Vertical, 0, 200 + 10 + 50, 0.25f},
        {"vertical, above the track", IFACESCROLLBAR::Vertical, 0, 100, 0.0f},
        {"vertical, below the track", IFACESCROLLBAR::Vertical, 0, 900, 1.0f},
        {"horizontal, three quarters", 0, 100 + 10 + 150, 0, 0.75f},
        {"horizontal, left of it", 0, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        Model model;
        // No case expects 0.5, so a bar that ignored the press would fail every one of them.
        model.SetPosition(0.5f);
        // Vertical: x 30, track y 10..210; horizontal: track x 10..210, y 40.
        IFACESCROLLBAR bar(&window, c.orientation, c.orientation == 1 ? 30 : 10, c.orientation == 1 ? 10 : 210,
                           c.orientation == 1 ? 210 : 40, &model);
        bar.OnHover(c.x, c.y, 1);
        bar.OnPress(c.x, c.y);
        bar.OnDragMove(c.x, c.y);
        EXPECT_NEAR(model.GetPosition(), c.position, 1e-6) << c.what;
        EXPECT_NEAR(bar.GetPosition(), c.position, 1e-6) << c.what;
    }
}

TEST(IfaceScrollBar, TheWheelMovesTheBarByOneHundredthOfTheTrack) {
    Model model;
    model.SetPosition(0.5f);
    IFACESCROLLBAR bar(nullptr, IFACESCROLLBAR::Vertical, 0, 0, 300, &model);
    struct Step {
        int code;
        float after;
    } steps[] = {{KeyCode::WheelUp, 0.49f}, {KeyCode::WheelUp, 0.48f}, {KeyCode::WheelDown, 0.49f}};
    for (const Step& s : steps) {
        EXPECT_TRUE(Wheel(bar, s.code));
        EXPECT_NEAR(model.GetPosition(), s.after, 1e-5) << s.code;
    }
    // One step up would give 0.005 - 0.01 = -0.005, so the result must be held at 0, hence the
    // exact comparison.
    model.SetPosition(0.005f);
    Wheel(bar, KeyCode::WheelUp);
    EXPECT_EQ(model.GetPosition(), 0.0f) << "held at the start";
}

TEST(IfaceScrollBar, ATrackWithoutLengthKeepsItsPositionAndHasNoThumb) {
    const RECT windowRect = Rect(0, 40, 100, 100);
    IFACEOBJECT window(nullptr, &windowRect);
    // A position is a distance divided by the track length, which is 0 for end 20 and 5 - 20 = -15
    // for end 5. Neither gives a usable position, so the press and the drag must leave the
    // listener alone.
    for (int end : {20, 5}) {  // end = start (sized before its layout), and end before start
        Model model;
        model.SetPosition(0.4f);
        // The setup call above was itself counted, so the counter starts again before the bar is
        // touched.
        model.sets = 0;
        IFACESCROLLBAR bar(&window, IFACESCROLLBAR::Vertical, 0, 20, end, &model);
        bar.OnPress(3, 90);
        bar.OnDragMove(3, 90);
        EXPECT_FLOAT_EQ(model.GetPosition(), 0.4f) << end;
        EXPECT_EQ(model.sets, 0) << end << ": nothing told the listener";
        // The count is read before this call, because UpdateThumb may store the position in the
        // listener; after it the test asks for an unchanged value, not for silence.
        bar.UpdateThumb(bar.GetPosition());
        EXPECT_FLOAT_EQ(model.GetPosition(), 0.4f) << end;
        EXPECT_EQ(bar.GetThumbStart(), bar.GetThumbEnd()) << end;
        EXPECT_TRUE(bar.Draw(0.0f)) << end;

        IFACESCROLLBAR flat(&window, 0, 30, 30, 10, &model);
        flat.OnDragMove(500, 10);
        EXPECT_FLOAT_EQ(model.GetPosition(), 0.4f) << end << ": horizontal";
    }
    Model model;
    IFACESCROLLBAR bar(nullptr, IFACESCROLLBAR::Vertical, 0, 0, 100, &model);
    bar.UpdateThumb(0.7f);
    // Comparisons with NaN are false, so a clamp built on them can let it through. The 0.7 stored
    // before shows whether the NaN got as far as the listener.
    bar.UpdateThumb(std::nanf(""));
    EXPECT_FLOAT_EQ(model.GetPosition(), 0.7f) << "NaN moves nothing";
}

TEST(IfaceScrollBar, TheCacheFollowsTheListenerOnlyPastATolerance) {
    Model model;
    IFACESCROLLBAR bar(nullptr, IFACESCROLLBAR::Vertical, 0, 0, 100, &model);
    model.SetPosition(0.3f);
    EXPECT_FLOAT_EQ(bar.GetPosition(), 0.3f);
    // The model moved by 0.0005, less than the tolerance, so the bar goes on answering 0.3 while
    // the model holds 0.3005. The float comparison is tight enough to tell the two apart.
    model.SetPosition(0.3005f);
    EXPECT_FLOAT_EQ(bar.GetPosition(), 0.3f) << "within 0.001 the cache stays";
    model.SetVisibleFraction(0.25f);
    EXPECT_FLOAT_EQ(bar.GetVisibleFraction(), 0.25f);
    IFACESCROLLBAR alone(nullptr, IFACESCROLLBAR::Vertical, 0, 0, 100, nullptr);
    // Without a listener the bar itself holds both values: 3.0 is cut to 1.0, and OnOwnerOpened
    // must succeed and leave 0.6 alone with no model to ask.
    alone.SetVisibleFraction(3.0f);
    EXPECT_FLOAT_EQ(alone.GetVisibleFraction(), 1.0f);
    alone.UpdateThumb(0.6f);
    EXPECT_FLOAT_EQ(alone.GetPosition(), 0.6f) << "without a listener the cache is the position";
    EXPECT_TRUE(alone.OnOwnerOpened());
    EXPECT_FLOAT_EQ(alone.GetPosition(), 0.6f);
}

// --- the texture reference

class IfaceScrollBarTexture : public ::testing::Test {
protected:
    void SetUp() override {
        SetSearchFolders({});
        SetBaseFolder(logs.path().string());
        context.engineManager = &manager;
        context.effectsOn = 1;
        ASSERT_TRUE(manager.OpenFileSystem());
        std::filesystem::create_directories(logs.path() / "gfx");
        testfiles::WriteFile(logs.path() / "gfx/bar.bmp", testfiles::GreyBmp(256, 64, 128));
        textures = std::make_unique<TEXTURERSCMGR>(&context);
        textures->AddFile(".\\gfx\\bar.bmp", IFACESCROLLBAR::TextureId, IFACESCROLLBAR::TextureGroup);
        context.textureManager = textures.get();
        SetIFACEContext(&context);
    }
    void TearDown() override {
        SetIFACEContext(nullptr);
        context.textureManager = nullptr;
    }

    // Members are destroyed from the last up, so the texture manager goes while the context and
    // the engine manager it was built with still exist. Moving textures above them would break
    // that.
    testfiles::SavedFolders saved;
    testfiles::LogFolder logs;
    testsupport::RecordingDriver driver;
    testsupport::TestGenMgr manager{&driver};
    HOSTCONTEXT context{};
    std::unique_ptr<TEXTURERSCMGR> textures;
};

TEST_F(IfaceScrollBarTexture, EachBarHoldsTheTextureOnceAndGivesItBack) {
    auto refs = [&] {
        const RSCENTRY* entry = textures->FindEntry(IFACESCROLLBAR::TextureId, IFACESCROLLBAR::TextureGroup);
        // -1 stands for an entry that is not found, so the final 0 also shows that the entry
        // outlives the bars.
        return entry ? entry->refCount : -1;
    };
    {
        IFACESCROLLBAR a(nullptr, IFACESCROLLBAR::Vertical, 0, 0, 100, nullptr);
        IFACESCROLLBAR2 b(nullptr, 0, 0, 100, 10, nullptr);
        EXPECT_EQ(refs(), 2);
    }
    EXPECT_EQ(refs(), 0);
}

// --- on the real device

// A bar sheet with the thumb parts in three colours at their rectangles; black elsewhere.
constexpr Rgb kTop{220, 40, 40}, kMiddle{40, 220, 40}, kBottom{40, 40, 220}, kBlack{0, 0, 0};

kvBitmap* BarSheet() {
    kvBitmap* sheet = testsupport::Filled(256, 64, kBlack);
    kvBitmap* lock = nullptr;
    if (!sheet || !kvBitmap_LockForWrite(sheet, &lock, 0, 0)) return sheet;
    auto* bits = static_cast<std::uint32_t*>(kvBitmap_GetBits(lock));
    // The thumb part is 11 by 13 pixels: rows 16 to 19 form the top cap, 20 to 24 the middle and
    // 25 to 28 the bottom cap. The drawing test counts on caps of 4 rows.
    for (int y = 16; y < 29; ++y)
        for (int x = 130; x < 141; ++x) {
            const Rgb& c = y < 20 ? kTop : y < 25 ? kMiddle : kBottom;
            // Stride indexes a 32-bit pointer, so it counts pixels here, not bytes. Alpha is set
            // to full, and kTop, for one, becomes 0xFFDC2828.
            bits[y * lock->Info.Stride + x] = 0xFF000000u | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
        }
    kvBitmap_UnLock(lock);
    return sheet;
}

// As the texture manager would hand the sheet over.
template <class Bar>
struct WithSheet : Bar {
    WithSheet(kvBitmap* sheet, IFACEOBJECT* window, int orientation, int a, int b, int c,
              IFACESCROLLBARLISTENER* listener)
        : Bar(window, orientation, a, b, c, listener) {
        this->bitmap = sheet;
    }
    // This destructor runs before the base's, so the bar finds no bitmap to give back. The sheet
    // is lent by the test and shared by several bars; it did not come from the texture manager.
    ~WithSheet() override { this->bitmap = nullptr; }
};

class IfaceScrollBarDraw : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string error = gui.Start();
        ASSERT_TRUE(error.empty()) << error;
        sheet = gui.InEngine(BarSheet());
        ASSERT_NE(sheet, nullptr);
    }
    void TearDown() override { gui.Stop(); }
    void Frame(IFACEOBJECT& object) {
        // A failed ASSERT leaves Frame only, not the test that called it, which goes on to its
        // pixel checks.
        ASSERT_TRUE(gui.BeginFrame());
        EXPECT_TRUE(object.Draw(0.0f));
        gui.EndFrame();
    }
    // Rows of a column that show the colour.
    static int RowsOf(int x, int top, int bottom, Rgb colour) { return GuiScreen::CountNear(x, top, x + 1, bottom, colour); }

    testfiles::GameLogFolder logs;
    GuiScreen gui;
    kvBitmap* sheet = nullptr;
    const RECT windowRect = Rect(100, 100, 400, 400);
};

TEST_F(IfaceScrollBarDraw, TheThumbIsDrawnFromItsCapsAndStretchedMiddleWhereThePositionPutsIt) {
    IFACEOBJECT window(nullptr, &windowRect);
    Model model;
    WithSheet<IFACESCROLLBAR> bar(sheet, &window, IFACESCROLLBAR::Vertical, 50, 20, 220, &model);  // x 150, y 120..320
    struct Case {
        float fraction, position;
        int top, length;  // on screen
    } cases[] = {
        {0.25f, 0.0f, 120, 50},
        {0.25f, 1.0f, 270, 50},
        {0.25f, 0.5f, 120 + 100 - 25, 50},
        {0.01f, 0.5f, 120 + 100 - 6, 13},  // the shortest thumb
    };
    // On screen the track is 120..320, 200 long. Fraction 0.25 gives 50 pixels, so position 1
    // starts the thumb at 320 - 50 = 270; fraction 0.01 gives 2, raised to 13.
    for (const Case& c : cases) {
        model.SetVisibleFraction(c.fraction);
        model.SetPosition(c.position);
        Frame(bar);
        const GuiScreen::Box box = GuiScreen::BrightBox(100, 100, 400, 400, 10);
        EXPECT_EQ(box.left, 150) << c.fraction << " at " << c.position;
        EXPECT_EQ(box.right, 161) << c.fraction << " at " << c.position;
        EXPECT_NEAR(box.top, c.top, 1) << c.fraction << " at " << c.position;
        EXPECT_NEAR(box.bottom - box.top, c.length, 1) << c.fraction << " at " << c.position;
        EXPECT_NEAR(RowsOf(155, 100, 400, kTop), 4, 1) << "the top cap at its own size";
        EXPECT_NEAR(RowsOf(155, 100, 400, kBottom), 4, 1) << "the bottom cap at its own size";
        // The middle is stretched over the rest (its ends blend into the caps' colours).
        EXPECT_TRUE(GuiScreen::Near(GuiScreen::PixelAt(155, c.top + c.length / 2), kMiddle)) << "the middle";
        EXPECT_EQ(GuiScreen::CountNear(155, c.top + 4, 156, c.top + c.length - 4, kBlack), 0) << "no gap";
        EXPECT_TRUE(GuiScreen::Near(GuiScreen::PixelAt(155, c.top + 1), kTop));
        EXPECT_TRUE(GuiScreen::Near(GuiScreen::PixelAt(155, c.top + c.length - 2), kBottom));
    }
}

TEST_F(IfaceScrollBarDraw, NothingIsDrawnWhenEverythingIsVisibleOrTheTrackHasNoLength) {
    IFACEOBJECT window(nullptr, &windowRect);
    Model model;
    model.SetVisibleFraction(1.0f);
    WithSheet<IFACESCROLLBAR> bar(sheet, &window, IFACESCROLLBAR::Vertical, 50, 20, 220, &model);
    Frame(bar);
    // -1 as the left edge means that no bright pixel was found. The search covers the whole
    // screen, so a thumb drawn in the wrong place would be caught too.
    EXPECT_EQ(GuiScreen::BrightBox(0, 0, 800, 600, 10).left, -1) << "fraction 1: nothing to scroll";
    model.SetVisibleFraction(0.3f);
    WithSheet<IFACESCROLLBAR> flat(sheet, &window, IFACESCROLLBAR::Vertical, 50, 20, 20, &model);
    Frame(flat);
    EXPECT_EQ(GuiScreen::BrightBox(0, 0, 800, 600, 10).left, -1) << "no track: no thumb";
    bar.SetVisible(0);
    model.SetVisibleFraction(0.3f);
    Frame(bar);
    EXPECT_EQ(GuiScreen::BrightBox(0, 0, 800, 600, 10).left, -1) << "hidden";
}

TEST_F(IfaceScrollBarDraw, TheHorizontalKnobsSitWhereThePositionPutsThem) {
    gui.colors.Default = IFACECOLOR{{255.0f, 255.0f, 255.0f, 255.0f}};
    IFACEOBJECT window(nullptr, &windowRect);
    Model model;
    // Track x 40..240, y 100 in the window: 140..340 and 200 on screen.
    WithSheet<IFACESCROLLBAR> bar(sheet, &window, 0, 40, 240, 100, &model);
    WithSheet<IFACESCROLLBAR2> slider(sheet, &window, 0, 40, 240, 100, &model);
    for (float position : {0.0f, 0.5f, 1.0f}) {
        model.SetPosition(position);
        // At 0.5 this is 140 + 100 = 240: the bar's knob then covers 227 to 238 and the slider's
        // 237 to 244.
        const int along = 140 + int(200 * position);
        // The background would be bright too and widen the box, so it is off while the knob is
        // measured.
        bar.SetTrackBackground(0);
        Frame(bar);
        GuiScreen::Box box = GuiScreen::BrightBox(100, 100, 400, 400, 10);
        EXPECT_EQ(box.left, along - 13) << position;
        EXPECT_EQ(box.right, along - 2) << position << ": 11 wide";
        EXPECT_EQ(box.top, 194) << position;
        EXPECT_EQ(box.bottom, 207) << position << ": 13 high";
        Frame(slider);
        box = GuiScreen::BrightBox(100, 100, 400, 400, 10);
        EXPECT_EQ(box.left, along - 3) << position;
        EXPECT_EQ(box.right, along + 4) << position << ": 7 wide";
        EXPECT_EQ(box.top, 197) << position;
        EXPECT_EQ(box.bottom, 204) << position << ": 7 high";
    }
    // The track background: the default colour at 0.4 inside the bar's rectangle.
    gui.colors.Default = IFACECOLOR{{200.0f, 100.0f, 50.0f, 255.0f}};
    bar.SetTrackBackground(1);
    model.SetPosition(0.0f);
    Frame(bar);
    // 200, 100 and 50 times 0.4 give 80, 40 and 20. At position 0 the knob ends at x 138, so the
    // pixel at 250 shows the background alone.
    EXPECT_TRUE(GuiScreen::Near(GuiScreen::PixelAt(250, 200), {80, 40, 20})) << GuiScreen::PixelAt(250, 200);
}

}  // namespace ifacescrollbartest
