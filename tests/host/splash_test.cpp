/*
 * Checks how a picture file is chosen for a screen width, and how splash pictures, the start-up
 * sequence and the closing slide show behave over time, all without a real display. Tests write
 * small bitmaps into a fresh folder, call the host code, and then read back what a recording
 * driver saw: when each frame began, which polygons it held and their alpha. Time comes from a
 * fake clock that moves when code sleeps, when a frame starts and when a test advances it;
 * scripted key, mouse and quit events fire from inside that movement. The driver callbacks reach
 * the current display through a global pointer, so one display exists at a time. Fixtures build on
 * each other, and their teardown checks that no draw state or bitmap is left behind.
 */
#include "host/splash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "engine/Driver/driverng.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/kvdraw.h"
#include "engine/World/world.h"
#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/worldmgr.h"
#include "host/controller.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "platform/testing.h"
#include "platform/testing_keyboard.h"
#include "platform/testing_mouse.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/window.h"
#include "tests/support/bmpfile.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/scoped_env.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/vfiles.h"

namespace pt = platform::testing;
using testfiles::GreyBmp;
using testsupport::ScreenPolygon;

namespace {

// ---- which file a screen width picks ----

const SPLASHFILES kLoader{{"gfx\\loader_640x480.bmp", "gfx\\loader_800x600.bmp", "gfx\\loader_1024x768.bmp",
                           "gfx\\loader_1280x1024.bmp", "gfx\\loader_1600x1200.bmp"}};

struct WidthCase {
    std::int32_t width;
    const char* loader;
    const char* extro;
};

// The widths sit on both sides of each threshold: 799 still belongs to the 640 class and 800 is
// the first of the next. Widths outside the table are clamped, so 320 gets the smallest picture
// and 2560 the largest.
TEST(SplashChoice, FullTablesPickTheWidthClass) {
    const WidthCase cases[] = {
        {320, "gfx\\loader_640x480.bmp", ".\\gfx\\extro_qox_640.bmp"},
        {640, "gfx\\loader_640x480.bmp", ".\\gfx\\extro_qox_640.bmp"},
        {799, "gfx\\loader_640x480.bmp", ".\\gfx\\extro_qox_640.bmp"},
        {800, "gfx\\loader_800x600.bmp", ".\\gfx\\extro_qox_800.bmp"},
        {1023, "gfx\\loader_800x600.bmp", ".\\gfx\\extro_qox_800.bmp"},
        {1024, "gfx\\loader_1024x768.bmp", ".\\gfx\\extro_qox_1024.bmp"},
        {1279, "gfx\\loader_1024x768.bmp", ".\\gfx\\extro_qox_1024.bmp"},
        {1280, "gfx\\loader_1280x1024.bmp", ".\\gfx\\extro_qox_1280.bmp"},
        {1599, "gfx\\loader_1280x1024.bmp", ".\\gfx\\extro_qox_1280.bmp"},
        {1600, "gfx\\loader_1600x1200.bmp", ".\\gfx\\extro_qox_1600.bmp"},
        {2560, "gfx\\loader_1600x1200.bmp", ".\\gfx\\extro_qox_1600.bmp"},
    };
    // The loop reads entry 0 of the slide table, and the slide show tests further down take index
    // 1 to be past the last slide. A second slide in the table would need both adapted.
    ASSERT_EQ(ExtroSlideCount, 1);
    for (const WidthCase& c : cases) {
        EXPECT_STREQ(ChooseSplashFile(c.width, kLoader), c.loader) << c.width;
        EXPECT_STREQ(ChooseSlideFile(c.width, ExtroSlides[0]), c.extro) << c.width;
    }
}

struct PartialCase {
    SPLASHFILES files;
    std::int32_t width;
    const char* splash;  // null: nothing shown
    const char* slide;
};

// Names stand in the order 640, 800, 1024, 1280, 1600. Take c1024 and d1280 alone at width 1600:
// the class has no name and there is no 640 name, so the splash takes the first one given, c1024,
// and not the nearer d1280. The slide chooser answers null there, because it looks upwards and
// nothing wider is left.
TEST(SplashChoice, MissingNamesFallBackDifferentlyForSplashAndSlides) {
    const PartialCase cases[] = {
        // Only the small picture: the splash takes it at any width; a slide only on a small screen.
        {{{"a640", nullptr, nullptr, nullptr, nullptr}}, 640, "a640", "a640"},
        {{{"a640", nullptr, nullptr, nullptr, nullptr}}, 1024, "a640", nullptr},
        {{{"a640", nullptr, nullptr, nullptr, nullptr}}, 1600, "a640", nullptr},
        // No small picture: a small screen takes the next class up in both.
        {{{nullptr, "b800", nullptr, nullptr, nullptr}}, 640, "b800", "b800"},
        {{{nullptr, nullptr, "c1024", nullptr, nullptr}}, 640, "c1024", "c1024"},
        // Too wide for every given name: the splash takes the first of 800/1024/1280 ...
        {{{nullptr, "b800", "c1024", nullptr, nullptr}}, 1600, "b800", nullptr},
        {{{nullptr, nullptr, "c1024", "d1280", nullptr}}, 1600, "c1024", nullptr},
        // ... but with a 640 name it falls back to that one.
        {{{"a640", "b800", nullptr, nullptr, nullptr}}, 1280, "a640", nullptr},
        // A gap in the middle: a slide falls through to the next wider class.
        {{{"a640", "b800", nullptr, "d1280", "e1600"}}, 1024, "d1280", "d1280"},
        {{{"a640", "", nullptr, nullptr, "e1600"}}, 900, "e1600", "e1600"},
        {{{nullptr, nullptr, nullptr, nullptr, nullptr}}, 1024, nullptr, nullptr},
        {{{"", "", "", "", ""}}, 640, nullptr, nullptr},
    };
    for (const PartialCase& c : cases) {
        const char* splash = ChooseSplashFile(c.width, c.files);
        const char* slide = ChooseSlideFile(c.width, c.files);
        // EXPECT_STREQ treats two null pointers as equal and a null as different from any string,
        // so rows that expect nothing shown need no separate check.
        EXPECT_STREQ(splash, c.splash) << "width " << c.width;
        EXPECT_STREQ(slide, c.slide) << "width " << c.width;
    }
}

// ---- pictures on a recorded display ----

// A clock whose time moves only by sleeping and by drawing frames, running the user's
// scripted actions once their time has come.
class UserClock : public pt::Clock {
public:
    // The clock installs itself for its whole lifetime and withdraws in the destructor, so no
    // pointer to a dead object stays behind. A second instance alive at the same time would take
    // the place of the first.
    UserClock() { pt::SetClock(this); }
    ~UserClock() override { pt::SetClock(nullptr); }

    std::uint64_t MonotonicNs() override { return ns_; }
    std::int64_t WallClockUnixNs() override { return 1'700'000'000'000'000'000; }
    // Slept time is counted apart from the time itself, which lets a test tell a hold, made of
    // sleeps, from a fade, whose time passes in frames.
    void Sleep(std::uint32_t ms) override {
        slept_ += ms;
        Advance(ms);
    }

    // Counts from the construction of the clock, so scripted times and frame times start at 0
    // although the raw nanosecond clock starts at kStart.
    std::uint32_t NowMs() const { return static_cast<std::uint32_t>((ns_ - kStart) / 1'000'000); }
    void Advance(std::uint32_t ms) {
        // The factor is widened to 64 bits before multiplying: in 32 bits any step from 4295 ms up
        // would overflow, and the slide show tests advance by 5000 ms at once.
        ns_ += std::uint64_t{ms} * 1'000'000;
        // The whole step is added first, then due actions run in the order they were added, not
        // sorted by their time. An action can therefore run late by up to one step, 10 ms while
        // frames are drawn. An action must not call At, since growing the vector would break this
        // loop.
        for (Action& a : script_)
            if (!a.done && NowMs() >= a.atMs) {
                // Marked before it runs, so an action that moves the clock itself, and so enters
                // this loop again, is not started twice.
                a.done = true;
                a.run();
            }
    }
    // At atMs (from the start) the action runs.
    void At(std::uint32_t atMs, std::function<void()> run) { script_.push_back({atMs, std::move(run), false}); }
    std::uint32_t SleptMs() const { return slept_; }

private:
    struct Action {
        std::uint32_t atMs;
        std::function<void()> run;
        bool done;
    };
    static constexpr std::uint64_t kStart = 5'000'000'000;
    std::uint64_t ns_ = kStart;
    std::uint32_t slept_ = 0;
    std::vector<Action> script_;
};

// One frame as the driver saw it.
struct Frame {
    std::uint32_t atMs;  // when it began
    // Index into the driver's running polygon list at the moment the frame began. No end is
    // stored: a frame reaches up to the start of the next one, or to the end of the list for the
    // last.
    std::size_t firstPolygon;
};

class Display;
// The driver's hooks are plain function pointers without an object argument, so the static
// BeginScene finds its Display here. The constructor sets it and the destructor clears it.
Display* g_display = nullptr;

// The driver's object layer as it reports a lost device.
class LostSystem final : public Kv::DriverNG::System {
public:
    std::int32_t getState() const override { return 3; }
    // Each object asked of a lost device comes back null, here and in the create calls below, so
    // drawing code that ignores the state gets nothing to work with.
    Kv::DriverNG::RenderPass* getRenderPass(std::int32_t) override { return nullptr; }
    Kv::DriverNG::BackBuffer* getDefaultBackBuffer() override { return nullptr; }
    void flushPolyCache() override {}
    void createRenderPass(Kv::DriverNG::RenderPass** out) override { *out = nullptr; }
    Kv::DriverNG::Texture* createTexture(std::int32_t, std::int32_t, Kv::PixelFormat, bool) override {
        return nullptr;
    }
    Kv::DriverNG::DepthBuffer* createDepthBuffer(std::int32_t, std::int32_t) override { return nullptr; }
    Kv::DriverNG::RenderQueue* createRenderQueue() override { return nullptr; }
};

// A recording driver whose frames take kFrameMs each, as a display in step with its refresh.
class Display {
public:
    // With 10 ms a frame, a half-second fade takes about 50 frames, and one frame is worth about 5
    // of the 255 alpha steps. The tolerances in the fade tests are built on this.
    static constexpr std::uint32_t kFrameMs = 10;

    explicit Display(UserClock& clock) : clock(clock) {
        g_display = this;
        driver.BeginScene = &BeginScene;
        driver.EndScene = &EndScene;
    }
    ~Display() { g_display = nullptr; }

    // The index must be below frames.size(); it is not checked. If three frames begin at polygons
    // 0, 1 and 2 and the list holds 5, frame 1 covers just polygon 1 and frame 2 covers 2 to 4.
    // The result is a copy and stays valid while more is drawn.
    std::vector<ScreenPolygon> PolygonsOf(std::size_t frame) const {
        const auto& all = driver.ScreenPolygons();
        const std::size_t end = frame + 1 < frames.size() ? frames[frame + 1].firstPolygon : all.size();
        return {all.begin() + static_cast<std::ptrdiff_t>(frames[frame].firstPolygon),
                all.begin() + static_cast<std::ptrdiff_t>(end)};
    }
    // The alpha of the first textured polygon of each frame; -1 for a frame without one.
    std::vector<float> PictureAlphas() const {
        std::vector<float> out;
        for (std::size_t f = 0; f < frames.size(); ++f) {
            // A frame without a picture still gets an entry, so positions in the result match
            // frame numbers. A faded splash reads -1, -1, 0, ... 255, with the two black frames in
            // front.
            float alpha = -1.0f;
            for (const ScreenPolygon& p : PolygonsOf(f))
                if (p.Textured) {
                    alpha = p.Vertices[0].a;
                    break;
                }
            out.push_back(alpha);
        }
        return out;
    }

    // While lost, frames do not start and the device says why.
    void Lose(bool lost) {
        lost_ = lost;
        // The flag and the driver's system object change together: the flag makes BeginScene
        // refuse, and the object tells the code that asks why. Clearing both lets frames start
        // again with the same driver.
        driver.System = lost ? static_cast<Kv::DriverNG::System*>(&lostSystem_) : nullptr;
    }

    UserClock& clock;
    testsupport::RecordingDriver driver;
    std::vector<Frame> frames;
    int refused = 0;  // frames that could not start

private:
    static bool BeginScene(std::int32_t, std::int32_t, std::int32_t) {
        if (g_display->lost_) {
            ++g_display->refused;
            // A refused frame costs as much time as a drawn one, so a caller that keeps retrying
            // still moves the clock and scripted actions still come due.
            g_display->clock.Advance(kFrameMs);
            return false;
        }
        // Recorded before the clock moves, so atMs is the start of the frame. An action that comes
        // due during the frame runs after this entry exists, but before the caller draws anything
        // into it.
        g_display->frames.push_back({g_display->clock.NowMs(), g_display->driver.ScreenPolygons().size()});
        g_display->clock.Advance(kFrameMs);
        return true;
    }
    static std::int32_t EndScene() { return 1; }
    bool lost_ = false;
    LostSystem lostSystem_;
};

// A made-up handle that merely has to be non-null; no window with this value is created.
HWND FakeWindow() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x2000)); }

// A fresh folder holding the pictures (and the logs), a recorded display of 640 x 480, the
// mouse and the keyboard, and a context that reaches them.
class PictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: the search and base folders point at the fresh folder before the file
        // system is opened, and the bitmap count is taken once the engine is up, so engine bitmaps
        // are not mistaken for leaks of the test.
        ASSERT_TRUE(SetSearchFolders({logs.path().string()}));
        ASSERT_TRUE(SetBaseFolder(logs.path().string()));
        ASSERT_TRUE(mgr.engine().ok());
        ASSERT_TRUE(mgr.OpenFileSystem());
        liveAtStart = kvBitmap_LiveCount();
        // Empties the stack of draw states first, so the check in TearDown speaks of this test
        // alone and not of something pushed earlier.
        while (kvDraw_PopState()) {
        }
        ScreenWidth = 640;
        ScreenHeight = 480;
        // Comes after the screen size is set, because the clip rectangle is taken from it. A test
        // that changes the size and checks clipping has to call this again.
        GFXUTIL_ResetClipRect();
        pt::ResetMouseDevice();
        pt::UseFakeCursor(true);
        pt::SetMouseButton(0, false);
        pt::ResetKeyboard();
        ResetKeyTables();
        mouse = std::make_unique<DINPUTMOUSE>(nullptr, FakeWindow());
        context = HOSTCONTEXT{};
        context.engineManager = &mgr;
        context.mouseController = mouse.get();
    }
    void TearDown() override {
        mouse.reset();
        pt::ResetKeyboard();
        pt::UseFakeCursor(false);
        pt::ResetMouseDevice();
        ResetKeyTables();
        // A pop that succeeds here means some draw pushed a state without taking it back. The
        // bitmap count below does the same for pictures and their tiles.
        EXPECT_FALSE(kvDraw_PopState()) << "a draw left a state pushed";
        EXPECT_EQ(kvBitmap_LiveCount(), liveAtStart) << "a picture was left alive";
        ScreenWidth = ScreenHeight = 0;
    }
    // Takes the name as the host code spells it and turns it into a path in the test folder:
    // backslashes become slashes and a leading "./" goes, so .\gfx\extro_qox_640.bmp is written as
    // gfx/extro_qox_640.bmp.
    void Picture(const char* name, int w, int h, std::uint8_t level = 200) {
        std::string path = name;
        std::replace(path.begin(), path.end(), '\\', '/');
        if (path.rfind("./", 0) == 0) path = path.substr(2);
        testfiles::WriteFile(logs / path, GreyBmp(w, h, level));
    }
    // Gives the same name for all five width classes, so the screen width plays no part in the
    // choice. The last argument, false, keeps the black frames in front.
    bool Show(const char* name, bool stretch, bool fadeIn, bool wait, std::uint32_t waitMs = 2000) {
        return context.ShowSplash(name, name, name, name, name, stretch, fadeIn, wait, waitMs, false);
    }
    std::string InitLog() const { return testfiles::ReadFile(logs / "logs" / "Init.Log"); }

    // The order of these members matters, as they are destroyed from the bottom up: the manager
    // goes before the display whose driver it points to, the display before the clock it refers
    // to, and the saved folders go last.
    testfiles::SavedFolders savedFolders;
    testfiles::LogFolder logs;
    UserClock clock;
    Display display{clock};
    testsupport::TestGenMgr mgr{&display.driver};
    std::unique_ptr<DINPUTMOUSE> mouse;
    HOSTCONTEXT context{};
    std::int32_t liveAtStart = 0;
};

struct Bounds {
    float left, top, right, bottom;
};
// Joins all polygons of one kind, since a picture is drawn as several tiles. If none matches, the
// box stays inside out, with left at 1e9 and right at -1e9, and the position checks fail instead
// of passing by accident.
Bounds BoundsOf(const std::vector<ScreenPolygon>& polygons, bool textured) {
    Bounds b{1e9f, 1e9f, -1e9f, -1e9f};
    for (const ScreenPolygon& p : polygons)
        if (p.Textured == textured)
            for (const kvDraw_Vertex& v : p.Vertices) {
                b.left = std::min(b.left, v.x);
                b.top = std::min(b.top, v.y);
                b.right = std::max(b.right, v.x);
                b.bottom = std::max(b.bottom, v.y);
            }
    return b;
}

// ---- STARTSPLASH and ShowSplash ----

TEST_F(PictureTest, FadesInOverHalfASecondCentredThenHoldsForTheWaitTime) {
    Picture("gfx\\pic.bmp", 200, 100);
    ASSERT_TRUE(Show("gfx\\pic.bmp", false, true, true, 2000));

    // Frames 2 and 3 are read by index below, and the fade is cut out from the third entry on, so
    // a shorter recording has to stop the test here.
    ASSERT_GE(display.frames.size(), 4u);
    // Two black frames over the whole screen first.
    for (std::size_t f = 0; f < 2; ++f) {
        const auto polygons = display.PolygonsOf(f);
        ASSERT_FALSE(polygons.empty());
        const Bounds b = BoundsOf(polygons, false);
        EXPECT_EQ(b.left, 0.0f);
        EXPECT_EQ(b.top, 0.0f);
        EXPECT_EQ(b.right, 640.0f);
        EXPECT_EQ(b.bottom, 480.0f);
        EXPECT_EQ(polygons[0].Vertices[0].r, 0.0f);
        EXPECT_EQ(polygons[0].Vertices[0].a, 255.0f);
    }
    // The picture at its own size in the middle, from alpha 0 up to 255, rising with the time.
    const auto alphas = display.PictureAlphas();
    const std::vector<float> fade(alphas.begin() + 2, alphas.end());
    EXPECT_EQ(fade.front(), 0.0f);
    EXPECT_EQ(fade.back(), 255.0f);
    EXPECT_TRUE(std::is_sorted(fade.begin(), fade.end()));
    // One frame at alpha 0 comes first, then multiples of six. Together with the time limits
    // below, which allow 50 to 56 frames of 10 ms, this leaves 55 frames: 1 + 54, or 18 steps of
    // three.
    EXPECT_EQ((fade.size() - 1) % 6, 0u) << "the fade ends after an even number of three-frame steps";
    const std::uint32_t fadeStart = display.frames[2].atMs;
    for (std::size_t f = 3; f < display.frames.size(); ++f) {
        const std::uint32_t elapsed = display.frames[f].atMs - display.frames[3].atMs;
        // One frame is worth 10 * 255 / 500, about 5, so a tolerance of 6 allows the alpha to be
        // one frame off but not two. The expected value is capped because the last frames lie
        // beyond 500 ms.
        EXPECT_NEAR(alphas[f], std::min(255.0f, static_cast<float>(elapsed * 255 / 500)), 6.0f) << "frame " << f;
    }
    const Bounds b = BoundsOf(display.PolygonsOf(2), true);
    // Centred on 640 x 480: (640 - 200) / 2 = 220 from the left and (480 - 100) / 2 = 190 from the
    // top.
    EXPECT_NEAR(b.left, 220.0f, 0.01f);
    EXPECT_NEAR(b.top, 190.0f, 0.01f);
    EXPECT_NEAR(b.right, 420.0f, 0.01f) << "the padding to whole tiles is clipped away";
    EXPECT_NEAR(b.bottom, 290.0f, 0.01f);
    // The last frame lasts kFrameMs beyond its recorded start, so the hold is measured from its
    // end.
    const std::uint32_t fadeEnd = display.frames.back().atMs + Display::kFrameMs;
    EXPECT_GE(fadeEnd - fadeStart, 500u);
    EXPECT_LT(fadeEnd - fadeStart, 500u + 7 * Display::kFrameMs);
    // The hold: the wait time after the fade, in 1 ms sleeps, no frame drawn.
    EXPECT_GE(clock.NowMs() - fadeEnd, 2000u);
    EXPECT_LE(clock.NowMs() - fadeEnd, 2002u);
    EXPECT_GE(clock.SleptMs(), 2000u);
}

TEST_F(PictureTest, WithoutFadeOrWaitTheLoaderIsStretchedInOneFrame) {
    ScreenWidth = 1024;
    ScreenHeight = 768;
    GFXUTIL_ResetClipRect();
    // The picture is deliberately smaller than its name says: 300 x 200 can cover 1024 x 768 only
    // by being stretched.
    Picture("gfx\\loader_1024x768.bmp", 300, 200);
    ASSERT_TRUE(ShowLoaderSplash(&context));
    ASSERT_EQ(display.frames.size(), 3u) << "two black frames and the picture";
    EXPECT_EQ(display.PictureAlphas()[2], 255.0f);
    const Bounds b = BoundsOf(display.PolygonsOf(2), true);
    EXPECT_NEAR(b.left, 0.0f, 0.01f);
    EXPECT_NEAR(b.top, 0.0f, 0.01f);
    // Right and bottom have just a lower bound, because the padding to whole tiles may reach past
    // the screen edge.
    EXPECT_GE(b.right, 1024.0f);
    EXPECT_GE(b.bottom, 768.0f);
    EXPECT_EQ(clock.SleptMs(), 0u);
    const RECT* clip = GFXUTIL_GetClipRect();
    EXPECT_EQ(clip->right, 1024) << "the clip is the whole screen again";
    EXPECT_EQ(clip->bottom, 768);
}

TEST_F(PictureTest, NoBlankSkipsTheBlackFrames) {
    Picture("gfx\\pic.bmp", 64, 64);
    ASSERT_TRUE(context.ShowSplash("gfx\\pic.bmp", nullptr, nullptr, nullptr, nullptr, false, false, false, 0, true));
    ASSERT_EQ(display.frames.size(), 1u);
    EXPECT_EQ(display.PictureAlphas()[0], 255.0f);
}

TEST_F(PictureTest, NoNameAtAllShowsNothing) {
    // Having nothing to show counts as success and takes no time, so a caller that stops on false
    // goes on.
    EXPECT_TRUE(context.ShowSplash(nullptr, nullptr, nullptr, nullptr, nullptr, false, true, true, 2000, false));
    EXPECT_TRUE(display.frames.empty());
    EXPECT_EQ(clock.NowMs(), 0u);
}

TEST_F(PictureTest, ClickDuringTheHoldSkipsItAndWaitsForTheRelease) {
    Picture("gfx\\pic.bmp", 64, 64);
    // The black frames and the fade are over after roughly 570 ms, so 1000 lies within the hold,
    // which would otherwise last until about 2570. Waiting for the release keeps one click from
    // also skipping whatever picture follows.
    clock.At(1000, [] { pt::SetMouseButton(0, true); });
    clock.At(1300, [] { pt::SetMouseButton(0, false); });
    EXPECT_TRUE(Show("gfx\\pic.bmp", false, true, true, 2000));
    EXPECT_GE(clock.NowMs(), 1300u) << "returned while the button was still down";
    EXPECT_LT(clock.NowMs(), 1320u);
}

TEST_F(PictureTest, EscapeDuringTheHoldAnswersFalseOnceReleased) {
    Picture("gfx\\pic.bmp", 64, 64);
    clock.At(900, [] { pt::SetKeyDown(VK_ESCAPE, true); });
    clock.At(1500, [] { pt::SetKeyDown(VK_ESCAPE, false); });
    EXPECT_FALSE(Show("gfx\\pic.bmp", false, true, true, 2000));
    EXPECT_GE(clock.NowMs(), 1500u);
    EXPECT_LT(clock.NowMs(), 1520u);
}

TEST_F(PictureTest, EscapeDuringTheFadeEndsItAtOnceWithoutHolding) {
    Picture("gfx\\pic.bmp", 64, 64);
    // The key is never released in this test, so the call has to return without waiting for that,
    // unlike Escape during the hold.
    clock.At(100, [] { pt::SetKeyDown(VK_ESCAPE, true); });
    EXPECT_FALSE(Show("gfx\\pic.bmp", false, true, true, 2000));
    EXPECT_LT(clock.NowMs(), 200u);
    EXPECT_EQ(clock.SleptMs(), 0u);
    const auto alphas = display.PictureAlphas();
    EXPECT_LT(alphas.back(), 255.0f) << "the fade was cut short";
}

TEST_F(PictureTest, ClickHeldDuringTheFadeSkipsFadeAndHold) {
    Picture("gfx\\pic.bmp", 64, 64);
    clock.At(100, [] { pt::SetMouseButton(0, true); });
    clock.At(400, [] { pt::SetMouseButton(0, false); });
    // A click answers true where Escape answers false. The release at 400 is still awaited, but
    // the 2000 ms hold is dropped.
    EXPECT_TRUE(Show("gfx\\pic.bmp", false, true, true, 2000));
    EXPECT_LT(display.frames.back().atMs, 200u) << "the fade ended at the click";
    EXPECT_LT(display.PictureAlphas().back(), 255.0f);
    EXPECT_GE(clock.NowMs(), 400u);
    EXPECT_LT(clock.NowMs(), 420u);
}

TEST_F(PictureTest, MissingPictureThrowsItsNameAndDrawsNothing) {
    // A start value no exception would carry, so a run that throws nothing fails with a readable
    // text. That no frame was drawn shows that the file is looked up before the screen is blanked.
    std::string text = "<nothing thrown>";
    try {
        Show("gfx\\missing.bmp", false, true, true);
    } catch (const EXCEPTION& e) {
        text = e.GetText();
    }
    EXPECT_EQ(text, "STARTSPLASH : Unable to find splash screen :gfx\\missing.bmp");
    EXPECT_TRUE(display.frames.empty());
}

TEST_F(PictureTest, UnreadablePictureThrowsTheLoadersTextByValue) {
    testfiles::WriteFile(logs / "gfx/broken.bmp", "BM not really a picture");
    std::string text = "<nothing thrown>";
    try {
        // The file exists, so the search succeeds and the failure comes from the loader. As the
        // constructor throws, no destructor of the splash runs; the bitmap count in TearDown shows
        // whether anything stayed allocated.
        STARTSPLASH splash(&context, "gfx\\broken.bmp");
    } catch (const EXCEPTION& e) {
        text = e.GetText();
    }
    EXPECT_EQ(text, "GENMGR : Load Bitmap Failed:gfx\\broken.bmp");
}

TEST_F(PictureTest, SplashTakesItsSizeAndGivesBackItsTiles) {
    Picture("gfx\\pic.bmp", 300, 130);
    {
        STARTSPLASH splash(&context, "gfx\\pic.bmp");
        EXPECT_EQ(splash.width, 300);
        EXPECT_EQ(splash.height, 130);
        ASSERT_TRUE(splash.picture);
        EXPECT_TRUE(splash.picture->Attached);
        EXPECT_EQ(splash.picture->TileWidth, 128);
        // 300 pixels need three tiles of 128 and 130 pixels need two rows, which makes the 6 tiles
        // below.
        EXPECT_EQ(splash.picture->Columns, 3);
        EXPECT_EQ(splash.picture->TileCount, 6);
        EXPECT_EQ(kvBitmap_LiveCount(), liveAtStart + 6) << "only the tiles stay, the loaded picture went";
    }
    EXPECT_EQ(kvBitmap_LiveCount(), liveAtStart);
}

TEST_F(PictureTest, LostDisplayAnswersFalseWithoutDrawingOrHolding) {
    Picture("gfx\\pic.bmp", 64, 64);
    display.Lose(true);
    EXPECT_FALSE(Show("gfx\\pic.bmp", false, true, true, 2000));
    EXPECT_GE(display.refused, 1);
    EXPECT_TRUE(display.frames.empty());
    EXPECT_EQ(clock.SleptMs(), 0u);
    display.Lose(false);
    // Uses the same manager and driver as the refused call, so a lost display must not leave the
    // manager stuck in a half-started frame.
    EXPECT_TRUE(Show("gfx\\pic.bmp", false, false, false)) << "the manager starts frames again afterwards";
    EXPECT_FALSE(display.frames.empty());
}

// ---- the splash sequence ----

// The three start-up pictures get different sizes, so the centred position tells which one a frame shows.
class SequenceTest : public PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        // Widths of 200, 100 and 64 on a 640 screen give left edges of 220, 270 and 288. The
        // sequence tests know the pictures by these numbers.
        Picture("gfx\\publisher.bmp", 200, 100);
        Picture("gfx\\brindlow_640x480.bmp", 100, 50);
        Picture("gfx\\vornaskel_640x480.bmp", 64, 64);
    }
    // The left edge of every picture shown, in order, once per picture.
    std::vector<float> PicturesShown() const {
        std::vector<float> lefts;
        for (std::size_t f = 0; f < display.frames.size(); ++f) {
            const auto polygons = display.PolygonsOf(f);
            // Black frames are passed over and do not end a run. Two neighbouring pictures of
            // equal width would melt into one entry, which is why the widths must differ.
            if (std::none_of(polygons.begin(), polygons.end(), [](const ScreenPolygon& p) { return p.Textured; }))
                continue;
            const float left = BoundsOf(polygons, true).left;
            if (lefts.empty() || lefts.back() != left) lefts.push_back(left);
        }
        return lefts;
    }
};

TEST_F(SequenceTest, ShowsTheThreePicturesInOrderEachHeld) {
    EXPECT_TRUE(ShowSplashSequence(&context));
    EXPECT_EQ(PicturesShown(), (std::vector<float>{220.0f, 270.0f, 288.0f}));
    EXPECT_GE(clock.SleptMs(), 3 * 2000u);
}

TEST_F(SequenceTest, EscapeOnTheFirstPictureStopsTheWholeSequence) {
    clock.At(1000, [] { pt::SetKeyDown(VK_ESCAPE, true); });
    clock.At(1100, [] { pt::SetKeyDown(VK_ESCAPE, false); });
    EXPECT_FALSE(ShowSplashSequence(&context));
    EXPECT_EQ(PicturesShown(), (std::vector<float>{220.0f}));
}

TEST_F(SequenceTest, ClickOnlySkipsTheCurrentPicture) {
    clock.At(1000, [] { pt::SetMouseButton(0, true); });
    clock.At(1100, [] { pt::SetMouseButton(0, false); });
    EXPECT_TRUE(ShowSplashSequence(&context));
    EXPECT_EQ(PicturesShown(), (std::vector<float>{220.0f, 270.0f, 288.0f}));
    // The first hold ends with the release at 1100 after about 530 ms instead of 2000, while the
    // other two run in full.
    EXPECT_LT(clock.SleptMs(), 3 * 2000u);
}

TEST_F(SequenceTest, MissingPictureFailsTheSequenceWithItsName) {
    std::filesystem::remove(logs / "gfx/brindlow_640x480.bmp");
    std::string text = "<nothing thrown>";
    try {
        ShowSplashSequence(&context);
    } catch (const EXCEPTION& e) {
        text = e.GetText();
    }
    EXPECT_EQ(text, "STARTSPLASH : Unable to find splash screen :gfx\\brindlow_640x480.bmp");
    // The first picture was shown before the error, so each file is opened when its turn comes and
    // not all of them up front.
    EXPECT_EQ(PicturesShown(), (std::vector<float>{220.0f}));
}

// ---- the start-up pictures saved for a test ----

// Each screenshot the driver was asked for: the frames drawn by then, the picture's alpha in
// the last one and the clock.
struct SplashShot {
    std::size_t frames;
    float alpha;
    std::uint32_t atMs;
};
// The screenshot hook is a plain function pointer too, so its lambda can capture nothing and finds
// the list through this pointer. It is set for the length of one test.
std::vector<SplashShot>* g_splashShots = nullptr;

class SplashShots : public SequenceTest {
protected:
    void SetUp() override {
        SequenceTest::SetUp();
        g_splashShots = &shots;
        // Writes no file: it notes the state at the moment of the request and reports success. The
        // frame count is the length of the alpha list, which has one entry per frame.
        display.driver.ScreenShot = [](const char*) -> std::int32_t {
            const std::vector<float> alphas = g_display->PictureAlphas();
            g_splashShots->push_back({alphas.size(), alphas.empty() ? -1.0f : alphas.back(), g_display->clock.NowMs()});
            return 1;
        };
    }
    void TearDown() override {
        g_splashShots = nullptr;
        SequenceTest::TearDown();
    }
    std::vector<SplashShot> shots;
};

TEST_F(SplashShots, EachHeldPictureIsSavedOnceFadedInAndBeforeItsHold) {
    platformtest::ScopedEnv wanted{kSplashShotsVariable, "1"};
    Picture("gfx\\loader_640x480.bmp", 64, 64);
    ASSERT_TRUE(ShowSplashSequence(&context));
    ASSERT_TRUE(ShowLoaderSplash(&context));
    ASSERT_EQ(shots.size(), 3u) << "one for each start-up picture, none for the loader";
    for (std::size_t i = 0; i < shots.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shots[i].alpha, 255.0f) << "the picture whole, not part of its fade";
        // Taken right after the picture's last frame: the hold of 2000 ms comes after it.
        const std::uint32_t lastFrame = display.frames[shots[i].frames - 1].atMs;
        // The shot counts frames, so the last one has index frames - 1. Equality with the end of
        // that frame proves that not a single millisecond of the hold had passed.
        EXPECT_EQ(shots[i].atMs, lastFrame + Display::kFrameMs);
        if (i > 0) {
            EXPECT_GE(shots[i].atMs - shots[i - 1].atMs, 2000u);
        }
    }
    EXPECT_LT(shots[2].frames, display.frames.size()) << "the loader's frames came after the last one";
}

TEST_F(SplashShots, NoneWithoutTheSettingOrWhenThePictureIsLeft) {
    struct Case {
        const char* value;  // null: unset
        bool escape;        // Escape during the first fade
    };
    // Only the last case has the setting on, and there Escape is already down when the sequence
    // starts, so the first fade is cut short and no picture is ever held. The clock and the frame
    // list run on across the cases; the shots are cleared for each.
    for (const Case& c : {Case{nullptr, false}, Case{"", false}, Case{"0", false}, Case{"1", true}}) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        shots.clear();
        platformtest::ScopedEnv setting{kSplashShotsVariable, c.value};
        if (c.escape) pt::SetKeyDown(VK_ESCAPE, true);
        const bool shown = ShowSplashSequence(&context);
        pt::SetKeyDown(VK_ESCAPE, false);
        EXPECT_EQ(shown, !c.escape);
        EXPECT_TRUE(shots.empty()) << shots.size() << " screenshots";
    }
}

// ---- a window closed while a picture is held ----

// The quit request waiting in the queue, taken: its code, or -1 when none waits.
int TakeQuit() {
    MSG message{};
    // Other messages in front of the quit are removed and dropped. At most one quit is taken per
    // call, so a second call shows whether it was posted twice.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
    return -1;
}

struct QuitCase {
    const char* name;
    bool sequence;  // the whole start-up sequence, else one held picture
};

class QuitDuringSplash : public SequenceTest, public ::testing::WithParamInterface<QuitCase> {};

// The hold has to notice the quit while pumping messages and post it again with its code, or the
// main loop would never see it. Without the quit the first hold would last until about 2570 ms.
// Taking it here also leaves the queue empty for later tests.
TEST_P(QuitDuringSplash, StopsHoldingAndLeavesTheQuitForTheMainLoop) {
    clock.At(900, [] { PostQuitMessage(7); });  // in the first picture's hold
    const bool shown = GetParam().sequence ? ShowSplashSequence(&context)
                                           : Show("gfx\\publisher.bmp", false, true, true, 2000);
    EXPECT_FALSE(shown);
    EXPECT_LT(clock.NowMs(), 920u) << "held on after the window closed";
    EXPECT_EQ(PicturesShown(), (std::vector<float>{220.0f}));
    EXPECT_EQ(TakeQuit(), 7);
    EXPECT_EQ(TakeQuit(), -1) << "the quit was put back more than once";
}

INSTANTIATE_TEST_SUITE_P(Cases, QuitDuringSplash,
                         ::testing::Values(QuitCase{"OnePicture", false}, QuitCase{"Sequence", true}),
                         [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

TEST(DispatchWaitingMessages, EmptyQueueAnswersTrue) {
    EXPECT_TRUE(DispatchWaitingMessages());
    EXPECT_EQ(TakeQuit(), -1);
}

// ---- SLIDEEXTRO ----

class ExtroTest : public PictureTest {
protected:
    void TearDown() override {
        // The slide show goes first, while the context it was built on is still alive. It has to
        // take its world manager out of the context and free its tiles before the base class
        // counts the bitmaps.
        extro.reset();
        EXPECT_EQ(context.worldManager, nullptr);
        PictureTest::TearDown();
    }
    // A key typed since the last input read, as the input manager's poll leaves it.
    static void Type(int code) { GetInputState().events[static_cast<std::size_t>(code)] = 1; }
    // One update, answering whether the screen stays, with the alphas of the textured
    // polygons of its frame by texture.
    bool Step(std::uint32_t ms) {
        // Time passes before the update, and a drawn frame adds 10 ms more, which the tolerances
        // allow for. After Step(0) and Step(1000) the fade can be 1010 ms along: 255 * 1010 / 2000
        // = 128.8 against the expected 127.5.
        clock.Advance(ms);
        const std::size_t before = display.frames.size();
        const bool stays = extro->Update(nullptr);
        // Cleared on every step, so it stays empty when no frame was drawn. Neighbouring polygons
        // with the same texture give one entry; with one-tile pictures that means one entry per
        // slide, in drawing order.
        drawn.clear();
        if (display.frames.size() > before)
            for (const ScreenPolygon& p : display.PolygonsOf(display.frames.size() - 1))
                if (p.Textured && (drawn.empty() || drawn.back().first != p.Texture))
                    drawn.emplace_back(p.Texture, p.Vertices[0].a);
        return stays;
    }
    std::unique_ptr<SLIDEEXTRO> extro;
    std::vector<std::pair<int, float>> drawn;  // texture, alpha
};

TEST_F(ExtroTest, FadesTheSlideInPagesOnAKeyAndEndsAfterFadingToBlack) {
    ScreenWidth = 799;
    Picture(".\\gfx\\extro_qox_640.bmp", 64, 64);  // one tile: one texture per slide
    extro = std::make_unique<SLIDEEXTRO>(&context, ExtroSlides, ExtroSlideCount);
    ASSERT_TRUE(extro->slidesLoaded);
    ASSERT_NE(context.worldManager, nullptr);

    ASSERT_TRUE(Step(0));
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NEAR(drawn[0].second, 0.0f, 1.0f);
    ASSERT_TRUE(Step(1000));
    EXPECT_NEAR(drawn[0].second, 255.0f * 0.5f, 3.0f) << "a two-second fade";
    // A key during the fade does not page on.
    Type('A');
    // The answer is 129 whether or not the key turns the page, so current is what tells the two
    // apart.
    EXPECT_EQ(extro->OnInput(), 129);
    EXPECT_EQ(extro->current, 0);
    ASSERT_TRUE(Step(1100));
    EXPECT_FALSE(extro->fading);
    EXPECT_NEAR(drawn[0].second, 255.0f, 0.01f);
    ASSERT_TRUE(Step(5000));
    EXPECT_NEAR(drawn[0].second, 255.0f, 0.01f) << "shown until a key";

    Type(VK_SPACE);
    EXPECT_EQ(extro->OnInput(), 129);
    // With a table of one slide, index 1 is past the end. The old slide then fades out with
    // nothing above it: 500 of 2000 ms leave three quarters of its alpha, and the update answers
    // false once the two seconds are over.
    EXPECT_EQ(extro->current, 1);
    EXPECT_TRUE(extro->fading);
    const int slide = drawn[0].first;
    ASSERT_TRUE(Step(500));
    ASSERT_EQ(drawn.size(), 1u) << "past the last slide only the fading one is drawn";
    EXPECT_EQ(drawn[0].first, slide);
    EXPECT_NEAR(drawn[0].second, 255.0f * 0.75f, 3.0f);
    ASSERT_TRUE(Step(1000));
    EXPECT_FALSE(Step(600)) << "the fade to black is over";
    EXPECT_TRUE(drawn.empty() || drawn[0].second < 0.01f);
    Type(VK_SPACE);
    extro->OnInput();
    EXPECT_EQ(extro->current, 1) << "never past the end of the table";
}

TEST_F(ExtroTest, SlidesAreShownOverAnEmptyWorldInBlackFog) {
    ScreenWidth = 799;
    Picture(".\\gfx\\extro_qox_640.bmp", 64, 64);
    extro = std::make_unique<SLIDEEXTRO>(&context, ExtroSlides, ExtroSlideCount);
    ASSERT_NE(context.worldManager, nullptr);
    kvWorld* world = context.worldManager->GetEngineWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->NumActors, 0);
    EXPECT_EQ(world->FogEnabled, 1);
    EXPECT_EQ(world->FogColour, 0u);
    EXPECT_FLOAT_EQ(world->FogStart, 100.0f) << "asked for 0: fog starts no nearer than 100";
    EXPECT_FLOAT_EQ(world->FogEnd, 2500.0f);
}

TEST_F(ExtroTest, CrossFadeDrawsTheOldSlideUnderTheNew) {
    Picture("gfx\\one.bmp", 64, 64, 50);
    Picture("gfx\\two.bmp", 64, 64, 150);
    const SPLASHFILES slides[2] = {{{"gfx\\one.bmp", nullptr, nullptr, nullptr, nullptr}},
                                   {{"gfx\\two.bmp", nullptr, nullptr, nullptr, nullptr}}};
    extro = std::make_unique<SLIDEEXTRO>(&context, slides, 2);
    ASSERT_TRUE(extro->slidesLoaded);
    ASSERT_TRUE(Step(0));
    ASSERT_TRUE(Step(2500));
    const int first = drawn.at(0).first;
    Type('X');
    extro->OnInput();
    // This step lets the new fade begin at the current time, so the next one lands halfway through
    // it.
    ASSERT_TRUE(Step(0));
    ASSERT_TRUE(Step(1000));
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].first, first) << "the old slide first";
    EXPECT_NE(drawn[1].first, first);
    EXPECT_NEAR(drawn[0].second, 127.5f, 3.0f);
    EXPECT_NEAR(drawn[1].second, 127.5f, 3.0f);
    // Much tighter than the two checks above: both alphas must come from the same progress value,
    // whatever the exact time of the frame.
    EXPECT_NEAR(drawn[0].second + drawn[1].second, 255.0f, 0.01f);
    ASSERT_TRUE(Step(1500));
    EXPECT_FALSE(extro->fading);
    // The step that ends the fade may still draw both slides, so the check for a single one needs
    // another frame.
    ASSERT_TRUE(Step(10));
    ASSERT_EQ(drawn.size(), 1u) << "after the fade only the new slide";
    EXPECT_NE(drawn[0].first, first);
    EXPECT_NEAR(drawn[0].second, 255.0f, 0.01f);
}

TEST_F(ExtroTest, LostDisplayKeepsTheScreenAndHoldsTheFade) {
    Picture(".\\gfx\\extro_qox_640.bmp", 64, 64);
    extro = std::make_unique<SLIDEEXTRO>(&context, ExtroSlides, ExtroSlideCount);
    ASSERT_TRUE(Step(0));
    ASSERT_TRUE(Step(500));
    display.Lose(true);
    const std::size_t framesBefore = display.frames.size();
    // The two lost steps add up to 6000 ms, three times the length of the fade. If that time
    // counted, the fade would be over on return; instead 500 ms before and 500 ms after give half
    // the alpha.
    EXPECT_TRUE(Step(3000)) << "a lost display keeps the screen";
    EXPECT_TRUE(Step(3000));
    EXPECT_EQ(display.frames.size(), framesBefore);
    EXPECT_TRUE(extro->fading);
    display.Lose(false);
    ASSERT_TRUE(Step(500));
    EXPECT_NEAR(drawn.at(0).second, 255.0f * 0.5f, 3.0f) << "the fade goes on where it stopped";
}

TEST_F(ExtroTest, MissingSlideEndsTheScreenAtOnceWithoutDrawing) {
    ScreenWidth = 1024;
    Picture(".\\gfx\\extro_qox_640.bmp", 64, 64);  // the wrong class only
    extro = std::make_unique<SLIDEEXTRO>(&context, ExtroSlides, ExtroSlideCount);
    // A missing slide throws nothing here, unlike a missing splash: the constructor finishes with
    // slidesLoaded false, and the first update ends the screen.
    EXPECT_FALSE(extro->slidesLoaded);
    EXPECT_FALSE(Step(10));
    EXPECT_TRUE(display.frames.empty());
}

TEST_F(ExtroTest, UnreadableSlideEndsTheScreenToo) {
    testfiles::WriteFile(logs / "gfx/extro_qox_640.bmp", "BM broken");
    extro = std::make_unique<SLIDEEXTRO>(&context, ExtroSlides, ExtroSlideCount);
    EXPECT_FALSE(extro->slidesLoaded);
    EXPECT_FALSE(Step(10));
    EXPECT_NE(InitLog().find("GENMGR : Load Bitmap Failed:.\\gfx\\extro_qox_640.bmp"), std::string::npos);
}

TEST_F(ExtroTest, LogsItsLifeAndTakesItsWorldAlong) {
    Picture(".\\gfx\\extro_qox_640.bmp", 64, 64);
    extro = std::make_unique<SLIDEEXTRO>(&context, ExtroSlides, ExtroSlideCount);
    EXPECT_NE(context.worldManager, nullptr);
    const auto begins = InitLog().find("Extro: Initialization of SlideExtro . . .\n");
    ASSERT_NE(begins, std::string::npos);
    // Searching from the position of the first line also checks the order of the two messages.
    EXPECT_NE(InitLog().find("Extro: Initialization completed!", begins), std::string::npos);
    extro.reset();
    EXPECT_EQ(context.worldManager, nullptr);
    // The log is read again because the shutdown lines are written while the slide show is being
    // destroyed.
    const std::string log = InitLog();
    const auto starts = log.find("Extro: SlideExtro shutdown starts . . .\n");
    ASSERT_NE(starts, std::string::npos);
    EXPECT_NE(log.find("Extro: SlideExtro exits!\n", starts), std::string::npos);
}

}  // namespace
