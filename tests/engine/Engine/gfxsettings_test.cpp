// The display list, the dialog values and their settings, the window modes, the detail
// file and the engine manager's text and bitmap failures, on the recording device.
#include "engine/Engine/gfxsettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "engine/Bitmap/bitmap_file.h"
#include "engine/Driver/d3d9driver.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "host/configfile.h"
#include "host/configmanager.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "host/inifile.h"
#include "platform/win32/window.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingdevice.h"
#include "tests/support/testengine.h"
#include "tests/support/testgenmgr.h"

// Named: the unity build puts several test files into one unit.
namespace gfxsettings_test {

using testsupport::FakeAdapter;
using testsupport::ScopedRecordingD3D;

// Filled in declaration order: width, height, refresh rate, format. The format is the same for
// every mode, so the modes built here can differ just in size and rate.
D3DDISPLAYMODE Mode(UINT width, UINT height, UINT hz) { return D3DDISPLAYMODE{width, height, hz, D3DFMT_X8R8G8B8}; }

// Starts from the support library's default adapter, so the fields not set here keep values the
// recording device works with. The mode list is taken by value and moved in, so a caller's own
// vector is not changed.
FakeAdapter Adapter(const char* description, std::vector<D3DDISPLAYMODE> modes) {
    FakeAdapter adapter = testsupport::DefaultFakeAdapter();
    adapter.Description = description;
    adapter.Modes = std::move(modes);
    return adapter;
}

// Settings in a fresh folder, with the game options registered as the engine manager does.
class SettingsFixture : public ::testing::Test {
protected:
    // The order matters. The old base folder is read before it is replaced, and Snapshot comes
    // last because Text dereferences each lookup, so the game options must be registered by then.
    // The engine.* keys are not registered here and must already exist when a test starts.
    void SetUp() override {
        oldBase_ = GetBaseFolder();
        ASSERT_TRUE(SetBaseFolder(logs_.path().string()));
        ResetConfigFile();
        ConfigManagerImpl* c = Config();
        c->RegisterBool("game.no-splash", false, "Skip the splash screen", "Skip Splash Screen");
        c->RegisterBool("game.no-extro", false, "Skip the extro screen", "Skip Extro Screen");
        c->RegisterInt("game.misc.assigned-core", -1, 64, -1, "Configure the core to run on", "Assigned Core");
        c->RegisterBool("game.misc.shot-lights-cast-shadows", true, "Shot lights cast shadows",
                        "Shot Lights Cast Shadows");
        c->RegisterBool("game.misc.show-env-map", true, "Environment map", "Environment Map");
        c->RegisterBool("game.misc.show-npc-lights", true, "NPC lights", "NPC Lights");
        c->RegisterBool("game.misc.bigshotlights", true, "Big shot lights", "Big shot lights");
        saved_ = Snapshot();
    }
    // The values go back as text whatever their type, since SetText serves switches and numbers
    // alike. googletest destroys the fixture after TearDown, so the temporary folder still exists
    // while the base folder is moved off it.
    void TearDown() override {
        for (const auto& [key, text] : saved_) Config()->Find(key)->SetText(text);
        ResetConfigFile();
        SetBaseFolder(oldBase_.string());
    }

    static ConfigManagerImpl* Config() { return GetConfigManager(); }
    // Both the lookup and the value pointer are dereferenced, so the key must be registered and
    // have a value. The text comes back as a copy, which a later SetText cannot change.
    static std::string Text(const char* key) { return *Config()->Find(key)->GetValueText(); }
    // The fourteen settings behind the dialog values. Snapshot and TearDown both work from this
    // list, so a test that changes a key missing from it would leave its value behind for later
    // tests. Built once, on the first call.
    static const std::vector<const char*>& Keys() {
        static const std::vector<const char*> keys = {
            "engine.window.display", "engine.window.width", "engine.window.height", "engine.window.mode",
            "engine.texfil", "engine.vsync", "engine.srgb", "game.misc.assigned-core",
            "game.misc.shot-lights-cast-shadows", "game.misc.show-env-map", "game.misc.show-npc-lights",
            "game.misc.bigshotlights", "game.no-splash", "game.no-extro"};
        return keys;
    }
    std::vector<std::pair<std::string, std::string>> Snapshot() {
        std::vector<std::pair<std::string, std::string>> values;
        for (const char* key : Keys()) values.emplace_back(key, Text(key));
        return values;
    }

    testfiles::LogFolder logs_;
    // The base folder in force before the test, kept so that TearDown can put it back.
    std::filesystem::path oldBase_;
    // Key and text as they stood after registration. It stays empty when SetUp stops early, and
    // TearDown then has no values to restore.
    std::vector<std::pair<std::string, std::string>> saved_;
};

// Two hand-made displays, so that pointers into them can be checked.
std::vector<Display> TwoDisplays() {
    // A DialogConfigValues keeps pointers into this list, so a test must hold the returned vector
    // unchanged for as long as it uses the record. The two displays share no size, which lets a
    // test ask for a size that belongs to the other one.
    std::vector<Display> displays(2);
    displays[0].Name = "(D3D9/0) First";
    displays[0].Index = 0;
    displays[0].Resolutions = {{1920, 1080, "1920x1080"}, {1280, 720, "1280x720"}};
    displays[1].Name = "(D3D9/1) Second";
    displays[1].Index = 1;
    displays[1].Resolutions = {{1024, 768, "1024x768"}, {800, 600, "800x600"}};
    return displays;
}

// --- the display list

struct SubDriverCase {
    const char* name;
    std::vector<std::pair<int, int>> modes;  // one per refresh rate, as the driver lists them
};

// Fills the driver table of a test engine by hand, so the list rules can be checked without a
// device or a real mode query.
class DisplayListTest : public ::testing::Test {
protected:
    // Overwrites the engine's driver table from the start, so a test may call it more than once.
    // The displays returned point into that table: a second call changes what an earlier result's
    // Driver points at. The cases must fit the SubDrivers table.
    std::vector<Display> Build(const std::vector<SubDriverCase>& drivers, bool effectsOn) {
        kvEngine* e = engine_.get();
        e->SubDriverCount = static_cast<std::int32_t>(drivers.size());
        for (std::size_t i = 0; i < drivers.size(); ++i) {
            kvEngine_SubDriver& entry = e->SubDrivers[i];
            entry.Id = static_cast<std::int32_t>(i);
            // Cuts a name that is too long for the field and still ends it with a zero.
            std::snprintf(entry.Name, sizeof entry.Name, "%s", drivers[i].name);
            entry.Driver = nullptr;  // the list never calls the driver
            // Without this, a second Build in the same test would add its modes to those of the
            // first.
            entry.Modes.clear();
            // The fields after the size are the same for each mode, so a repeated pair gives two
            // identical entries. It stands for one size offered at two refresh rates.
            for (auto [w, h] : drivers[i].modes) entry.Modes.push_back(DRV_ModeInfo{w, h, 60, 1, 0, 0});
        }
        return BuildDisplayList(e, effectsOn);
    }
    // Copies the labels into a plain list, so that one comparison covers their number, order and
    // text.
    static std::vector<std::string> Labels(const Display& display) {
        std::vector<std::string> labels;
        for (const DisplayResolution& r : display.Resolutions) labels.push_back(r.Label);
        return labels;
    }

    testsupport::TestEngine engine_;
};

// Just neighbouring modes are merged. The five modes form the runs 800x600 twice, 640x480 twice
// and 800x600 once, which gives three entries; the last one stays although its size was listed
// before. The driver's order is kept.
TEST_F(DisplayListTest, OneEntryPerRunOfEqualSizes) {
    // 800 x 600 at 60 and at 75 Hz, then 640 x 480, then 800 x 600 again after another size.
    const std::vector<Display> displays =
        Build({{"(D3D9/0) Monitor", {{800, 600}, {800, 600}, {640, 480}, {640, 480}, {800, 600}}}}, true);
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].Name, "(D3D9/0) Monitor");
    EXPECT_EQ(displays[0].Index, 0);
    // The display refers to the engine's own table slot, not to a copy of it.
    EXPECT_EQ(displays[0].Driver, &engine_->SubDrivers[0]);
    EXPECT_EQ(Labels(displays[0]), (std::vector<std::string>{"800x600", "640x480", "800x600"}));
    EXPECT_EQ(displays[0].Resolutions[1].Width, 640);
    EXPECT_EQ(displays[0].Resolutions[1].Height, 480);
}

// The first driver has a mode but no name, the second a name but no modes, and both are dropped.
// The third sits in slot 2 of the driver table yet gets index 0, so Index must not be used as a
// driver number.
TEST_F(DisplayListTest, UnnamedAndModelessDriversAreNoDisplays) {
    const std::vector<Display> displays =
        Build({{"", {{1024, 768}}}, {"(D3D9/1) Empty", {}}, {"(D3D9/2) Monitor", {{1280, 720}}}}, true);
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].Name, "(D3D9/2) Monitor");
    EXPECT_EQ(displays[0].Index, 0) << "the index is the place in the list";
    EXPECT_TRUE(HasAnyResolution(displays));
    EXPECT_FALSE(HasAnyResolution({}));
    // When no driver qualifies, the result is an empty list, not an error.
    EXPECT_TRUE(Build({{"", {{1024, 768}}}}, true).empty());
}

// The name test looks for the text anywhere: "(x) SRVDRV 2" is dropped with the text in its
// middle, while "SRVDR", one letter short, stays. With effects off nothing is skipped, so the
// third driver gets index 2.
TEST_F(DisplayListTest, ServerDriversAreLeftOutOnlyWhileEffectsAreOn) {
    const std::vector<SubDriverCase> drivers = {
        {"SRVDRV", {{1024, 768}}}, {"(x) SRVDRV 2", {{1024, 768}}}, {"SRVDR", {{1024, 768}}}};
    std::vector<Display> displays = Build(drivers, true);
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].Name, "SRVDR");
    displays = Build(drivers, false);
    ASSERT_EQ(displays.size(), 3u);
    EXPECT_EQ(displays[2].Index, 2);
}

// The driver's own mode list through the engine: the recording adapter's modes, largest first.
TEST(DisplayListDriverTest, TheRecordingAdapterGivesOneDisplayOfItsSizes) {
    // One size comes at two rates, and the largest size comes last. Three modes go in, two entries
    // come out, and 1920x1080 has moved to the front.
    FakeAdapter adapter = Adapter("Monitor", {Mode(1280, 720, 60), Mode(1280, 720, 75), Mode(1920, 1080, 60)});
    // Held in an optional so that the recording layer can be removed at a chosen point, after the
    // driver has shut down, and not at the end of the scope.
    std::optional<ScopedRecordingD3D> fake;
    fake.emplace(std::vector<FakeAdapter>{adapter});
    kvEngine* engine = kvEngine_Create(nullptr, "KELVARA", ".\\", kvEngine_Version);
    ASSERT_NE(engine, nullptr);
    const std::vector<Display> displays = BuildDisplayList(engine, true);
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].Name, "(D3D9/0) Monitor");
    ASSERT_EQ(displays[0].Resolutions.size(), 2u);
    EXPECT_EQ(displays[0].Resolutions[0].Label, "1920x1080");
    EXPECT_EQ(displays[0].Resolutions[1].Label, "1280x720");
    // The displays point into the engine, so the checks on them come before this call. The driver
    // is then shut down while the recording layer is still in place.
    kvEngine_Free(engine);
    D3D9_Shutdown();
    fake.reset();
}

// --- loading and saving the dialog values

TEST_F(SettingsFixture, LoadReadsAllFourteenValues) {
    const std::vector<Display> displays = TwoDisplays();
    Config()->Find("engine.window.display")->SetText("(D3D9/1) Second");
    Config()->Find("engine.window.width")->SetInt(800);
    Config()->Find("engine.window.height")->SetInt(600);
    Config()->Find("engine.window.mode")->SetText("windowed");
    Config()->Find("engine.texfil")->SetText("anisotropic8");
    Config()->Find("engine.vsync")->SetText("false");
    Config()->Find("engine.srgb")->SetText("true");
    Config()->Find("game.misc.assigned-core")->SetInt(5);
    Config()->Find("game.misc.shot-lights-cast-shadows")->SetText("false");
    Config()->Find("game.misc.show-env-map")->SetText("true");
    Config()->Find("game.misc.show-npc-lights")->SetText("false");
    Config()->Find("game.misc.bigshotlights")->SetText("true");
    Config()->Find("game.no-splash")->SetText("true");
    Config()->Find("game.no-extro")->SetText("false");

    const DialogConfigValues v(Config(), &displays);
    // Compared by address: the record must point into the caller's list, not hold a copy. 800x600
    // is the second size of the second display, hence index 1 in both places.
    EXPECT_EQ(v.SelectedDisplay, &displays[1]);
    EXPECT_EQ(v.SelectedResolution, &displays[1].Resolutions[1]);
    EXPECT_EQ(v.Width, 800);
    EXPECT_EQ(v.Height, 600);
    EXPECT_EQ(v.WindowMode, "windowed");
    EXPECT_EQ(v.TextureFilter, "anisotropic8");
    EXPECT_EQ(v.VSync, 0);
    EXPECT_EQ(v.SRGB, 1);
    EXPECT_EQ(v.AssignedCore, 5);
    EXPECT_EQ(v.ShotLightsCastShadows, 0);
    EXPECT_EQ(v.ShowEnvMap, 1);
    EXPECT_EQ(v.ShowNpcLights, 0);
    EXPECT_EQ(v.BigShotLights, 1);
    EXPECT_EQ(v.NoSplash, 1);
    EXPECT_EQ(v.NoExtro, 0);
    // The order counts as well as the content, because Save falls back to the first choice when a
    // text is unknown.
    EXPECT_EQ(v.WindowModeChoices, (std::vector<std::string>{"borderless-fullscreen", "borderless", "windowed"}));
    EXPECT_EQ(v.TextureFilterChoices.size(), 6u);
    EXPECT_EQ(v.TextureFilterChoices.front(), "point");
}

struct MatchCase {
    const char* name;
    int width, height;
    int display;     // -1: none
    int resolution;  // -1: none
};

// The display is found by name first, and the size is then looked up in that display alone. So
// 1024x768 with the first display's name selects the display but no resolution, and 1281 is not
// rounded to the near 1280.
TEST_F(SettingsFixture, TheStoredDisplayAndSizeMatchOnlyExactly) {
    const std::vector<Display> displays = TwoDisplays();
    const MatchCase cases[] = {
        {"(D3D9/0) First", 1280, 720, 0, 1},
        {"(D3D9/0) First", 1281, 720, 0, -1},
        {"(D3D9/0) First", 1024, 768, 0, -1},  // a size of the other display
        {"(d3d9/0) first", 1280, 720, -1, -1},  // case differs: the dialog is due
        {"(D3D9/0) First ", 1280, 720, -1, -1},
        {"", 1280, 720, -1, -1},
    };
    for (const MatchCase& c : cases) {
        Config()->Find("engine.window.display")->SetText(c.name);
        Config()->Find("engine.window.width")->SetInt(c.width);
        Config()->Find("engine.window.height")->SetInt(c.height);
        const DialogConfigValues v(Config(), &displays);
        EXPECT_EQ(v.SelectedDisplay, c.display < 0 ? nullptr : &displays[static_cast<std::size_t>(c.display)])
            << c.name << " " << c.width;
        const Display* d = v.SelectedDisplay;
        // EXPECT does not stop the test, so this line also runs when the display was wrongly not
        // found. The check of d keeps it from reading through a null pointer then.
        EXPECT_EQ(v.SelectedResolution,
                  c.resolution < 0 || !d ? nullptr : &d->Resolutions[static_cast<std::size_t>(c.resolution)])
            << c.name << " " << c.width;
    }
}

TEST_F(SettingsFixture, SaveWritesAllFourteenValuesAndTheFile) {
    const std::vector<Display> displays = TwoDisplays();
    DialogConfigValues v(Config(), &displays);
    v.SelectedDisplay = &displays[0];
    // 1921 is in neither display's list. It reaches the settings all the same, which shows that
    // Save writes Width and Height and not the size of SelectedResolution.
    v.Width = 1921;
    v.Height = 1080;
    v.WindowMode = "borderless";
    v.TextureFilter = "trilinear";
    v.VSync = 0;
    v.SRGB = 0;
    v.AssignedCore = 7;
    v.ShotLightsCastShadows = 0;
    v.ShowEnvMap = 0;
    v.ShowNpcLights = 1;
    v.BigShotLights = 0;
    v.NoSplash = 1;
    v.NoExtro = 1;
    v.Save();

    const std::vector<std::pair<const char*, const char*>> expected = {
        {"engine.window.display", "(D3D9/0) First"},
        {"engine.window.width", "1921"},
        {"engine.window.height", "1080"},
        {"engine.window.mode", "borderless"},
        {"engine.texfil", "trilinear"},
        {"engine.vsync", "false"},
        {"engine.srgb", "false"},
        {"game.misc.assigned-core", "7"},
        {"game.misc.shot-lights-cast-shadows", "false"},
        {"game.misc.show-env-map", "false"},
        {"game.misc.show-npc-lights", "true"},
        {"game.misc.bigshotlights", "false"},
        {"game.no-splash", "true"},
        {"game.no-extro", "true"},
    };
    for (const auto& [key, text] : expected) EXPECT_EQ(Text(key), text) << key;

    // The file holds them: a fresh load gives the same record back.
    const std::string file = testfiles::ReadFile(logs_ / "kelvara.yaml");
    EXPECT_NE(file.find("(D3D9/0) First"), std::string::npos) << file;
    EXPECT_NE(file.find("1921"), std::string::npos) << file;
    // Overwriting the settings first means that the values checked below have to come from the
    // saved file, not from what Save left in memory.
    for (const char* key : Keys()) Config()->Find(key)->SetText("");
    ResetConfigFile();
    LoadConfigFile();
    const DialogConfigValues back(Config(), &displays);
    EXPECT_EQ(back.SelectedDisplay, &displays[0]);
    // The size 1921x1080 was stored and read back, but it matches no entry of the display, so no
    // resolution is selected.
    EXPECT_EQ(back.SelectedResolution, nullptr);
    EXPECT_EQ(back.Width, 1921);
    EXPECT_EQ(back.WindowMode, "borderless");
    EXPECT_EQ(back.TextureFilter, "trilinear");
    EXPECT_EQ(back.AssignedCore, 7);
    EXPECT_EQ(back.NoSplash, 1);
    EXPECT_EQ(back.ShowNpcLights, 1);
    EXPECT_EQ(back.ShowEnvMap, 0);
}

// Save does not refuse a text outside the choices; it replaces it. "Windowed" differs from a valid
// choice just in its capital letter and still becomes "borderless-fullscreen", the first window
// mode.
TEST_F(SettingsFixture, UnknownChoiceTextsAreSavedAsTheFirstChoice) {
    const std::vector<Display> displays = TwoDisplays();
    DialogConfigValues v(Config(), &displays);
    v.SelectedDisplay = nullptr;  // saved as an empty name
    v.WindowMode = "Windowed";    // the choices are compared exactly
    v.TextureFilter = "anisotropic32";
    v.Save();
    EXPECT_EQ(Text("engine.window.mode"), "borderless-fullscreen");
    EXPECT_EQ(Text("engine.texfil"), "point");
    EXPECT_EQ(Text("engine.window.display"), "");
}

// --- window modes

class WindowModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = kClass;
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        // Created hidden, with a place and size that differ from those the tests ask for, so a
        // call that did nothing could not pass the position checks.
        window_ = CreateWindowExA(0, kClass, "modes", WS_CAPTION | WS_SYSMENU, 30, 40, 300, 200, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        screenWidth_ = GetSystemMetrics(SM_CXSCREEN);
        screenHeight_ = GetSystemMetrics(SM_CYSCREEN);
    }
    // The window goes first, because Windows does not unregister a class that still has windows.
    // TearDown also runs after a failed SetUp, when window_ may be null.
    void TearDown() override {
        if (window_ && IsWindow(window_)) DestroyWindow(window_);
        UnregisterClassA(kClass, nullptr);
    }
    static constexpr const char* kClass = "Kelvara Window Mode Test";
    HWND window_ = nullptr;
    int screenWidth_ = 0, screenHeight_ = 0;
};

TEST_F(WindowModeTest, ThePlainWindowKeepsItsFrameAndIsClippedToTheScreen) {
    // The expected numbers below hold for a 1024x768 screen, so the test is skipped on others.
    if (screenWidth_ != 1024 || screenHeight_ != 768) GTEST_SKIP() << "screen is " << screenWidth_ << "x" << screenHeight_;
    const LONG_PTR style = GetWindowLongPtrA(window_, GWL_STYLE);
    // The width 1280 exceeds the screen's 1024 and is cut to it; the height 720 is below 768 and
    // stays.
    ApplyWindowMode(window_, "windowed", 1280, 720);
    RECT client{}, outer{};
    ASSERT_TRUE(GetClientRect(window_, &client));
    ASSERT_TRUE(GetWindowRect(window_, &outer));
    EXPECT_EQ(client.right, 1024);
    EXPECT_EQ(client.bottom, 720);
    // The client area's corner sits at 100, 100: the frame lies around it.
    RECT frame{100, 100, 100 + 1024, 100 + 720};
    // Grows the wanted client rectangle by the frame that this style has, giving the outer
    // rectangle Windows should report. FALSE stands for no menu.
    AdjustWindowRectEx(&frame, static_cast<DWORD>(style), FALSE, 0);
    EXPECT_EQ(outer.left, frame.left);
    EXPECT_EQ(outer.top, frame.top);
    EXPECT_EQ(outer.right, frame.right);
    EXPECT_EQ(outer.bottom, frame.bottom);
    EXPECT_LT(outer.top, 100) << "a caption bar above the client area";
    // Visibility is masked out on both sides: the window was created hidden, and the call may show
    // it.
    EXPECT_EQ(GetWindowLongPtrA(window_, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_VISIBLE),
              style & ~static_cast<LONG_PTR>(WS_VISIBLE));
}

// One window goes through both modes in turn, so the second starts from the popup the first left.
// Maximizing is tolerated in the style, and the size is checked just for "borderless", where
// 640x480 must be taken as given.
TEST_F(WindowModeTest, BorderlessModesArePopupsAtTheScreenCorner) {
    for (const char* mode : {"borderless", "borderless-fullscreen"}) {
        ApplyWindowMode(window_, mode, 640, 480);
        RECT outer{}, client{};
        ASSERT_TRUE(GetWindowRect(window_, &outer));
        ASSERT_TRUE(GetClientRect(window_, &client));
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(window_, GWL_STYLE)) & ~WS_VISIBLE & ~WS_MAXIMIZE, WS_POPUP)
            << mode;
        EXPECT_EQ(outer.left, 0) << mode;
        EXPECT_EQ(outer.top, 0) << mode;
        if (std::strcmp(mode, "borderless") == 0) {
            EXPECT_EQ(outer.right, 640);
            EXPECT_EQ(outer.bottom, 480);
            // A popup has no frame, so the client area is as wide as the window itself.
            EXPECT_EQ(client.right, 640);
        }
    }
}

TEST_F(WindowModeTest, AnUnknownModeLeavesTheStylesAndNothingHappensWithoutAWindow) {
    const LONG_PTR style = GetWindowLongPtrA(window_, GWL_STYLE);
    // "fullscreen" is not one of the three window mode choices.
    ApplyWindowMode(window_, "fullscreen", 640, 480);
    EXPECT_EQ(GetWindowLongPtrA(window_, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_VISIBLE),
              style & ~static_cast<LONG_PTR>(WS_VISIBLE));
    ApplyWindowMode(nullptr, "windowed", 640, 480);  // must not fail
}

// --- the product INI file

TEST_F(SettingsFixture, TheProductIniKeepsOnlyTheFourHandOverKeys) {
    CleanProductIni();
    const auto first = logs_ / "KELVARA.INI";
    // With no file to start from, cleaning may leave none or create an empty one; both pass.
    EXPECT_TRUE(!std::filesystem::exists(first) || testfiles::ReadFile(first).empty()) << "nothing to keep";

    // Six keys, of which four are to survive. WORLDFILE1 and WORLDFILE2 differ just in the last
    // digit, so the names must be compared whole.
    testfiles::WriteFile(logs_ / "KELVARA.INI",
                         "STARTTIME = \"99\"\nVOLUME = \"3\"\nNETSESSIONIP = \"10.0.0.1\"\n"
                         "NETBASEIP = \"10.0.0.2\"\nWORLDFILE1 = \"w.kbsp\"\nWORLDFILE2 = \"x.kbsp\"\n");
    CleanProductIni();
    EXPECT_EQ(GetIniValue("NETSESSIONIP"), "10.0.0.1");
    EXPECT_EQ(GetIniValue("NETBASEIP"), "10.0.0.2");
    EXPECT_EQ(GetIniValue("WORLDFILE1"), "w.kbsp");
    EXPECT_EQ(GetIniValue("STARTTIME"), "99");
    const std::string text = testfiles::ReadFile(logs_ / "KELVARA.INI");
    EXPECT_EQ(text.find("VOLUME"), std::string::npos) << text;
    EXPECT_EQ(text.find("WORLDFILE2"), std::string::npos) << text;

    testfiles::WriteFile(logs_ / "KELVARA.INI", "VOLUME = \"3\"\n");
    CleanProductIni();
    EXPECT_EQ(testfiles::ReadFile(logs_ / "KELVARA.INI"), "") << "emptied, with nothing written back";
}

// --- the detail file

struct DetailCase {
    const char* name;
    const char* file;  // null: no file
    // The expected ObjectTextureDetail and BitmapLoadDetail, in that order. The file texts name
    // MiscTextureDetail first, and that is the one behind the bitmap value.
    std::uint8_t object, bitmap;
};

TEST_F(SettingsFixture, DetailFileGivesTheTwoTextureDetailsInThirds) {
    const DetailCase cases[] = {
        {"no file", nullptr, 0, 0},
        {"empty", "", 0, 0},
        {"half", "[STATIC]\nMiscTextureDetail=0.5\nObjectTextureDetail=0.7\n", 2, 1},
        {"full", "[STATIC]\nMiscTextureDetail=1\nObjectTextureDetail=1.00\n", 3, 3},
        {"wrong section", "[DYNAMIC]\nMiscTextureDetail=1\n[MISC]\nObjectTextureDetail=1\n", 0, 0},
        {"no number", "[STATIC]\nMiscTextureDetail=high\n", 0, 0},
        {"negative", "[STATIC]\nMiscTextureDetail=-1\n", 0, 0},
        {"past a byte", "[STATIC]\nMiscTextureDetail=1e300\nObjectTextureDetail=nan\n", 0, 255},
    };
    for (const DetailCase& c : cases) {
        // Clears the file of the previous row; remove does not fail when there is none. The "no
        // file" row depends on this.
        std::filesystem::remove(logs_ / "ini/detail.ini");
        if (c.file) testfiles::WriteFile(logs_ / "ini/detail.ini", c.file);
        // Works without a context or a manager. The relative path is resolved against the base
        // folder that the fixture has set.
        const kvEngine_Detail d = ReadDetailSettings(nullptr, nullptr, ".\\ini\\detail.ini");
        EXPECT_EQ(d.ObjectTextureDetail, c.object) << c.name;
        EXPECT_EQ(d.BitmapLoadDetail, c.bitmap) << c.name;
        // From here on the values are the same for every row, so they do not depend on the file.
        EXPECT_EQ(d.WorldDetail, 0) << c.name;
        EXPECT_EQ(d.Stored[0], 1) << c.name;
        EXPECT_EQ(d.Stored[1], 32) << c.name;
        EXPECT_EQ(d.TextureScaleShift, 0) << c.name;
        EXPECT_EQ(d.Reserved, 0) << c.name;
    }
}

// The ramp goes to the device whatever the file says: contrast 1.2, brightness 1.0.
std::int32_t AcceptShaderTextures(std::int32_t, const void*, std::int32_t) { return 1; }

TEST_F(SettingsFixture, ReadingTheDetailFileSetsTheFixedGammaRamp) {
    std::optional<ScopedRecordingD3D> fake;
    fake.emplace();
    const auto savedWord = D3D9Driver.LoadShaderTextures;
    // The noise file written below holds a single word and is no real texture, so loading it is
    // replaced by a stub that reports success. The driver table is global, which is why the old
    // entry is saved and put back at the end.
    D3D9Driver.LoadShaderTextures = AcceptShaderTextures;
    testfiles::WriteFile(logs_ / "gfx/shader/noisevolume.dds", "noise");
    testfiles::WriteFile(logs_ / "ini/detail.ini",
                         "[STATIC]\nMiscTextureDetail=0.5\n[MISC]\nBrightness=0.2\nContrast=3.0\n");
    // The display name must equal the recording adapter's listed name to the letter, since the
    // stored display is matched exactly.
    testfiles::WriteFile(logs_ / "kelvara.yaml",
                         "engine:\n  window:\n    display: \"(D3D9/0) Recording Test Adapter\"\n"
                         "    width: 1024\n    height: 768\n    mode: borderless\n");
    HOSTCONTEXT context;
    std::memset(&context, 0, sizeof(context));
    {
        // The inner scope destroys the manager before the driver is shut down and the recording
        // layer removed.
        BYTE flag = 0;
        GENMGR manager(nullptr, &context, &flag);
        ASSERT_NE(fake->Device(), nullptr);
        // The start hands the file's record to the engine.
        EXPECT_EQ(manager.GetEngine()->Detail.BitmapLoadDetail, 1);
        EXPECT_EQ(manager.GetEngine()->Detail.Stored[1], 32);
        kvBitmap_SetLoadDetail(0);
        // Copies the 256 red entries, so a later SetGamma cannot change a ramp already taken. The
        // result is empty when the device has no ramp yet.
        auto ramp = [&] {
            const D3DGAMMARAMP* r = fake->Device()->GammaRamp();
            return r ? std::vector<WORD>(r->red, r->red + 256) : std::vector<WORD>{};
        };
        ASSERT_NE(D3D9Driver.SetGamma, nullptr);
        // The expected ramp is made by the driver itself from the fixed values, so the test needs
        // no table of its own.
        D3D9Driver.SetGamma(1.0f, 1.2f, 1.0f);
        const std::vector<WORD> expected = ramp();
        // Also leaves a different ramp on the device. The last comparison can then pass just when
        // ReadDetailSettings sets the ramp again.
        D3D9Driver.SetGamma(1.0f, 1.0f, 1.0f);
        const std::vector<WORD> plain = ramp();
        ASSERT_FALSE(expected.empty());
        // If the contrast made no difference to the ramp, the comparison after the read would
        // prove nothing.
        ASSERT_NE(expected, plain) << "the contrast shows in the ramp";

        // The file asks for brightness 0.2 and contrast 3.0; the ramp must still be the one for
        // 1.0 and 1.2.
        ReadDetailSettings(&context, &manager, ".\\ini\\detail.ini");
        EXPECT_EQ(ramp(), expected);
    }
    D3D9Driver.LoadShaderTextures = savedWord;
    D3D9Driver.TriangleHook = nullptr;
    D3D9_Shutdown();
    fake.reset();
}

// --- the engine manager's own services on a test engine

TEST(GenMgrTextTest, PrintTextQueuesItsTextAsItStands) {
    testsupport::TestGenMgr manager;
    // The format is applied once: %s takes "50% %s %n", %d takes 7 and %% becomes one percent
    // sign. The percent signs that came in with the argument must stay as text; a second
    // formatting pass would look for arguments that do not exist.
    manager.PrintText(5, 6, "%s has %d%%", "50% %s %n", 7);
    kvEngine* engine = manager.GetEngine();
    // Stops the test here if nothing was queued, before the first line is read.
    ASSERT_EQ(engine->TextLineCount, 1);
    EXPECT_STREQ(engine->TextLines[0].Text, "50% %s %n has 7%");
    EXPECT_EQ(engine->TextLines[0].X, 5);
    EXPECT_EQ(engine->TextLines[0].Y, 6);
}

TEST(GenMgrBitmapTest, RemovingABitmapTheEngineCannotTakeThrowsByValue) {
    testsupport::TestGenMgr manager;
    kvEngine* engine = manager.GetEngine();
    // Kept so that the engine has its list again before the manager is destroyed.
    BitmapList* bitmaps = engine->Bitmaps;
    engine->Bitmaps = nullptr;  // no list: the removal fails
    // Stays in place if nothing is thrown, so the failure message tells a missing exception from a
    // wrong text.
    std::string text = "<nothing thrown>";
    // The handler takes the class by reference, so an exception thrown as a pointer would not be
    // caught here.
    try {
        manager.RemoveBitmap(nullptr);
    } catch (const EXCEPTION& e) {
        text = e.GetText();
    }
    engine->Bitmaps = bitmaps;
    EXPECT_EQ(text, "GENMGR : Remove Bitmap Failed");
}

}  // namespace gfxsettings_test
