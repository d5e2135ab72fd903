// The graphics settings dialog on the real path: the engine manager brings it up on the
// OpenGL device (headless: the offscreen window), ImGui draws it through the driver's
// frames, and the controls are worked through ImGui's own mouse and text input.
#include <gtest/gtest.h>
#include <imgui/imgui.h>
#include <imgui/imgui_internal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "engine/Engine/gfxsettings.h"
#include "host/configfile.h"
#include "host/configmanager.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "platform/testing.h"
#include "platform/testing_window.h"
#include "platform/win32/window.h"
#include "tests/support/driverscene.h"
#include "tests/support/logfolder.h"
#include "tests/support/managerwindow.h"
#include "tests/support/realdisplay.h"

// Named: the unity build puts several test files into one unit.
namespace gfxsettings_dialog_test {

constexpr const char* kClass = "Kelvara Settings Dialog Test";
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kMaxFrames = 400;  // a script that stalls ends the dialog with the quit message


LRESULT QuitOnDestroy(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

struct Rect {
    ImVec2 min, max;
    ImVec2 Centre() const { return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2); }
};

// Works the dialog frame by frame: each step runs at the start of a dialog frame and says
// when it is done; mouse and text go in through ImGui's IO at the start of the next frame.
class Pilot {
public:
    using Step = std::function<bool(Pilot&, const DialogConfigValues&)>;

    Pilot() { g_active = this; }
    ~Pilot() {
        g_active = nullptr;
        SetDriverDialogTestHook({});
    }

    void Install() {
        SetDriverDialogTestHook([this](const std::string& control, const DialogConfigValues& values) {
            if (control.empty()) {
                Frame(values);
            } else {
                current_[control] = Rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
            }
        });
    }
    void Add(Step step) { steps_.push_back(std::move(step)); }

    // Controls drawn in the last whole frame.
    bool Shown(const std::string& control) const { return last_.count(control) != 0; }
    const Rect* Find(const std::string& control) const {
        const auto it = last_.find(control);
        return it == last_.end() ? nullptr : &it->second;
    }
    // Where the control stood still over the last two frames (a popup is laid out hidden
    // on its first frame, somewhere else).
    const Rect* FindSettled(const std::string& control) const {
        const Rect* now = Find(control);
        const auto before = before_.find(control);
        if (!now || before == before_.end()) return nullptr;
        const Rect& b = before->second;
        return b.min.x == now->min.x && b.min.y == now->min.y && b.max.x == now->max.x ? now : nullptr;
    }
    bool Finished() const { return next_ == steps_.size(); }
    bool TimedOut() const { return timedOut_; }
    int Frames() const { return frames_; }
    const std::string& Stalled() const { return stalled_; }

    void Click(const std::string& control) {
        auto phase = std::make_shared<int>(0);
        Add([control, phase](Pilot& p, const DialogConfigValues&) {
            switch (*phase) {
                case 0: {
                    const Rect* rect = p.FindSettled(control);
                    if (!rect) return p.Waiting("click " + control);
                    p.mouse_ = rect->Centre();
                    p.down_ = false;
                    *phase = 1;
                    return false;
                }
                case 1:
                    p.down_ = true;
                    *phase = 2;
                    return false;
                default:
                    p.down_ = false;
                    return true;
            }
        });
    }
    // A click on the window's empty corner: whatever field was being edited lets go.
    void ClickEmpty() {
        auto phase = std::make_shared<int>(0);
        Add([phase](Pilot& p, const DialogConfigValues&) {
            p.mouse_ = ImVec2(3, 3);
            p.down_ = *phase == 1;
            return ++*phase > 2;
        });
    }
    // Clicks the field, which selects its text as it becomes active, and types over it. The
    // field is let go first: clicking a field already being edited only moves the cursor,
    // and a second click soon after the first would count as a double click, so the text
    // typed would depend on how fast the frames come.
    void Type(const std::string& control, const std::string& text) {
        ClickEmpty();
        Click(control);
        Add([text](Pilot& p, const DialogConfigValues&) {
            p.chars_ = text;
            return true;
        });
        Wait(2);
    }
    void Wait(int frames) {
        auto left = std::make_shared<int>(frames);
        Add([left](Pilot&, const DialogConfigValues&) { return --*left <= 0; });
    }
    void Check(std::function<void(Pilot&, const DialogConfigValues&)> check) {
        Add([check](Pilot& p, const DialogConfigValues& v) {
            check(p, v);
            return true;
        });
    }
    void Close(HWND window) {
        Add([window](Pilot&, const DialogConfigValues&) {
            platform::testing::InjectCloseRequest(window);
            return true;
        });
    }
    // A control the script waits for; after a while it gives up.
    bool Waiting(const std::string& what) {
        if (++waited_ > 30) {
            stalled_ = what;
            Quit();
        }
        return false;
    }

private:
    void Frame(const DialogConfigValues& values) {
        ++frames_;
        before_ = std::move(last_);
        last_ = std::move(current_);
        current_.clear();
        Hook();
        if (frames_ > kMaxFrames) Quit();
        if (timedOut_ || Finished()) return;
        if (steps_[next_](*this, values)) {
            ++next_;
            waited_ = 0;
        }
    }
    void Quit() {
        if (timedOut_) return;
        timedOut_ = true;
        PostQuitMessage(0);
    }
    // The driver makes a new ImGui context with each device.
    static void Hook() {
        ImGuiContext* context = ImGui::GetCurrentContext();
        for (const ImGuiContextHook& hook : context->Hooks)
            if (hook.Callback == &Pilot::BeforeNewFrame) return;
        ImGuiContextHook hook;
        hook.Type = ImGuiContextHookType_NewFramePre;
        hook.Callback = &Pilot::BeforeNewFrame;
        ImGui::AddContextHook(context, &hook);
    }
    // After the window layer's backend has read its own mouse state: ours wins.
    static void BeforeNewFrame(ImGuiContext*, ImGuiContextHook*) {
        Pilot* p = g_active;
        if (!p) return;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = p->mouse_;
        io.MouseDown[0] = p->down_;
        for (char c : p->chars_) io.AddInputCharacter(static_cast<unsigned int>(c));
        p->chars_.clear();
    }

    static inline Pilot* g_active = nullptr;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    int frames_ = 0;
    int waited_ = 0;
    bool timedOut_ = false;
    std::string stalled_;
    std::map<std::string, Rect> current_, last_, before_;
    ImVec2 mouse_{-1.0f, -1.0f};
    bool down_ = false;
    std::string chars_;
};

class DriverDialogTest : public testsupport::ManagerWindowTest {
protected:
    DriverDialogTest() : ManagerWindowTest(kClass, kWidth, kHeight, QuitOnDestroy) {}
    void SetUp() override {
        ManagerWindowTest::SetUp();
        if (HasFatalFailure()) return;
        ScreenWidth = ScreenHeight = 0;
        Config()->FindOrRegisterString("engine.window.display")->SetText("");
        Config()->FindOrRegisterString("engine.window.width")->SetInt(-1);
        Config()->FindOrRegisterString("engine.window.height")->SetInt(-1);
        Config()->FindOrRegisterString("engine.window.mode")->SetText("borderless-fullscreen");
        if (Kv::IConfig* noSplash = Config()->Find("game.no-splash")) noSplash->SetText("false");
        cursorBefore_ = platform::testing::CursorCounter();
        // The first display's name, as the engine manager will list it.
        kvEngine* engine = kvEngine_Create(nullptr, "KELVARA", ".\\", kvEngine_Version);
        ASSERT_NE(engine, nullptr);
        const std::vector<Display> displays = BuildDisplayList(engine, false);
        ASSERT_FALSE(displays.empty());
        firstName_ = displays[0].Name;
        for (const DisplayResolution& r : displays[0].Resolutions) labels_.push_back(r.Label);
        kvEngine_Free(engine);
    }
    void TearDown() override {
        pilot_.reset();
        manager_.reset();
        Config()->FindOrRegisterString("engine.window.display")->SetText("");
        if (Kv::IConfig* noSplash = Config()->Find("game.no-splash")) noSplash->SetText("false");
        ManagerWindowTest::TearDown();
        // Drop a quit message a closed window left behind.
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    static ConfigManagerImpl* Config() { return GetConfigManager(); }
    static std::string Text(const char* key) { return *Config()->Find(key)->GetValueText(); }
    void StoreDisplay(const std::string& name, int width, int height, const char* mode) {
        testfiles::WriteFile(logs_ / "kelvara.yaml", "engine:\n  window:\n    display: \"" + name +
                                                         "\"\n    width: " + std::to_string(width) +
                                                         "\n    height: " + std::to_string(height) +
                                                         "\n    mode: " + mode + "\n");
    }
    std::string Yaml() const {
        const auto path = logs_ / "kelvara.yaml";
        return std::filesystem::exists(path) ? testfiles::ReadFile(path) : std::string();
    }
    Pilot& NewPilot() {
        pilot_ = std::make_unique<Pilot>();
        pilot_->Install();
        return *pilot_;
    }
    void ChooseFirstDisplay(Pilot& p) {
        p.Click("##driver-combo");
        p.Click("##driver-combo/" + firstName_);
    }
    // Runs the engine manager's start; the text of what it threw, or "".
    std::string Start(BYTE* flag) {
        try {
            manager_.emplace(window_, &context_, flag);
        } catch (const EXCEPTION& e) {
            return e.GetText();
        }
        return "";
    }
    void ExpectScriptRan() {
        ASSERT_TRUE(pilot_);
        EXPECT_TRUE(pilot_->Finished()) << "stalled at: " << pilot_->Stalled();
        EXPECT_FALSE(pilot_->TimedOut()) << "stalled at: " << pilot_->Stalled();
        EXPECT_EQ(platform::testing::CursorCounter(), cursorBefore_) << "the cursor is hidden again";
        EXPECT_FALSE(std::filesystem::exists(logs_ / "imgui.ini"));
        EXPECT_FALSE(D3D9_ImGuiFrame()) << "the game's scenes draw no ImGui frame";
    }

    int cursorBefore_ = 0;
    std::string firstName_;
    std::vector<std::string> labels_;
    std::unique_ptr<Pilot> pilot_;
    std::optional<GENMGR> manager_;
};

TEST_F(DriverDialogTest, DrawsTheDialogAndAChosenDisplayTakesItsFirstResolutionBorderlessFullscreen) {
    StoreDisplay("no such display", 1024, 768, "windowed");
    Pilot& p = NewPilot();
    p.Wait(3);
    p.Check([](Pilot& pilot, const DialogConfigValues& v) {
        EXPECT_GE(platform::testing::CursorCounter(), 0) << "the cursor shows during the dialog";
        EXPECT_EQ(v.SelectedDisplay, nullptr);
        EXPECT_EQ(v.WindowMode, "windowed");
        for (const char* control : {"##driver-combo", "##anisotropy-combo", "Cancel & Launch", "Cancel & Close",
                                    "Shot Lights Cast Shadows", "Big Shot Lights", "Show Environment Map",
                                    "Dynamic NPC Lights", "No Splash", "No Extro"})
            EXPECT_TRUE(pilot.Shown(control)) << control;
        // Without a display: neither its controls nor the Save buttons.
        for (const char* control : {"##mode-combo", "##res-combo", "##width", "##height", "Save & Launch",
                                    "Save & Close"})
            EXPECT_FALSE(pilot.Shown(control)) << control;
        // The last presented frame shows the buttons where ImGui placed them: inside the
        // button's padding, the button colour (a blue) over the dark window.
        const Rect* button = pilot.Find("Cancel & Close");
        ASSERT_NE(button, nullptr);
        EXPECT_GT(button->max.y, kHeight / 2.0f) << "the buttons sit at the bottom";
        const int x = static_cast<int>(button->min.x) + 2, y = static_cast<int>(button->Centre().y);
        const std::vector<std::uint32_t> inButton = testsupport::ReadFramePixels(x, y, 1, 1);
        const std::vector<std::uint32_t> background = testsupport::ReadFramePixels(kWidth - 5, kHeight / 2, 1, 1);
        ASSERT_EQ(inButton.size(), 1u);
        ASSERT_EQ(background.size(), 1u);
        const auto channel = [](std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
        EXPECT_GT(channel(inButton[0], 0), channel(inButton[0], 16) + 30) << std::hex << inButton[0];
        EXPECT_LT(channel(background[0], 0), 40) << std::hex << background[0];
        EXPECT_NE(inButton[0], background[0]);
    });
    ChooseFirstDisplay(p);
    p.Wait(1);
    p.Check([this](Pilot& pilot, const DialogConfigValues& v) {
        ASSERT_NE(v.SelectedDisplay, nullptr);
        EXPECT_EQ(v.SelectedDisplay->Name, firstName_);
        EXPECT_EQ(v.SelectedResolution, &v.SelectedDisplay->Resolutions.front());
        EXPECT_EQ(v.Width, v.SelectedDisplay->Resolutions.front().Width);
        EXPECT_EQ(v.Height, v.SelectedDisplay->Resolutions.front().Height);
        EXPECT_EQ(v.WindowMode, "borderless-fullscreen") << "even after windowed";
        for (const char* control : {"##mode-combo", "##res-combo", "##width", "##height", "Save & Launch",
                                    "Save & Close"})
            EXPECT_TRUE(pilot.Shown(control)) << control;
    });
    p.Click("Save & Close");

    BYTE flag = 0;
    ASSERT_EQ(Start(&flag), "");
    ExpectScriptRan();
    EXPECT_EQ(flag, 1) << "the host ends the program";
    EXPECT_EQ(manager_->GetFileSystem(), nullptr);
    EXPECT_EQ(Text("engine.window.display"), firstName_);
    EXPECT_EQ(Text("engine.window.mode"), "borderless-fullscreen");
    const std::string saved = Yaml();
    EXPECT_NE(saved.find(firstName_), std::string::npos) << saved;
    EXPECT_NE(saved.find("borderless-fullscreen"), std::string::npos) << saved;
}

TEST_F(DriverDialogTest, TypedSizesSelectTheirResolutionAndTheSaveButtonsNeedBoth) {
    if (std::find(labels_.begin(), labels_.end(), "1920x1080") == labels_.end())
        GTEST_SKIP() << "the display lists no 1920x1080 mode";
    Pilot& p = NewPilot();
    ChooseFirstDisplay(p);
    p.Type("##width", "1921");
    p.Check([](Pilot& pilot, const DialogConfigValues& v) {
        EXPECT_EQ(v.Width, 1921);
        EXPECT_EQ(v.SelectedResolution, nullptr) << "no 1921 wide entry";
        EXPECT_TRUE(pilot.Shown("Save & Launch"));
    });
    p.Type("##width", "1920");
    p.Type("##height", "1080");
    p.Check([](Pilot& pilot, const DialogConfigValues& v) {
        ASSERT_NE(v.SelectedResolution, nullptr);
        EXPECT_EQ(v.SelectedResolution->Label, "1920x1080");
        EXPECT_TRUE(pilot.Shown("Save & Close"));
    });
    p.Type("##height", "0");
    p.Check([](Pilot& pilot, const DialogConfigValues& v) {
        EXPECT_EQ(v.Height, 0);
        EXPECT_EQ(v.SelectedResolution, nullptr);
        EXPECT_FALSE(pilot.Shown("Save & Launch"));
        EXPECT_FALSE(pilot.Shown("Save & Close"));
        EXPECT_TRUE(pilot.Shown("Cancel & Launch"));
    });
    p.Type("##height", "1080");
    p.Click("No Splash");
    p.Wait(1);
    p.Check([](Pilot&, const DialogConfigValues& v) { EXPECT_EQ(v.NoSplash, 1); });
    p.Click("Save & Launch");

    BYTE flag = 0;
    ASSERT_EQ(Start(&flag), "");
    ExpectScriptRan();
    EXPECT_EQ(flag, 0) << "the start goes on";
    ASSERT_NE(manager_->GetFileSystem(), nullptr);
    EXPECT_EQ(manager_->GetEngine()->DriverActive, 1);
    EXPECT_EQ(ScreenWidth, 1920);
    EXPECT_EQ(ScreenHeight, 1080);
    EXPECT_EQ(Text("engine.window.display"), firstName_);
    EXPECT_EQ(Text("engine.window.width"), "1920");
    EXPECT_EQ(Text("engine.window.height"), "1080");
    EXPECT_EQ(Text("game.no-splash"), "true");
    const std::string saved = Yaml();
    EXPECT_NE(saved.find("1920"), std::string::npos) << saved;
    EXPECT_NE(saved.find("no-splash: true"), std::string::npos) << saved;
}

// What each way out of a "-sysconfig" dialog saves and whether the start goes on. The
// script ticks "No Splash" first, so a save shows in the settings.
struct ResultCase {
    const char* name;
    const char* button;  // null: the window is closed
    BYTE flag;
    bool saved;
};

TEST_F(DriverDialogTest, EachWayOutSavesReloadsOrEndsAsItSays) {
    const ResultCase cases[] = {
        {"save and launch", "Save & Launch", 0, true},
        {"save and close", "Save & Close", 1, true},
        {"cancel and launch", "Cancel & Launch", 0, false},
        {"cancel and close", "Cancel & Close", 1, false},
        {"window closed", nullptr, 1, false},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        StoreDisplay(firstName_, 1024, 768, "windowed");
        const std::string stored = Yaml();
        if (Kv::IConfig* noSplash = Config()->Find("game.no-splash")) noSplash->SetText("false");
        Pilot& p = NewPilot();
        p.Click("No Splash");
        p.Wait(1);
        p.Check([](Pilot&, const DialogConfigValues& v) { EXPECT_EQ(v.NoSplash, 1); });
        if (c.button) {
            p.Click(c.button);
        } else {
            p.Close(window_);
            p.Wait(kMaxFrames);  // the quit message ends the dialog first
        }
        BYTE flag = 1;
        ASSERT_EQ(Start(&flag), "");
        EXPECT_TRUE(pilot_->TimedOut() == false) << "stalled at: " << pilot_->Stalled();
        EXPECT_EQ(platform::testing::CursorCounter(), cursorBefore_);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(Text("game.no-splash"), c.saved ? "true" : "false") << "saved, or reloaded from the settings";
        if (c.saved) {
            EXPECT_NE(Yaml().find("no-splash: true"), std::string::npos) << Yaml();
        } else {
            EXPECT_EQ(Yaml(), stored) << "nothing is written";
        }
        EXPECT_EQ(Text("engine.window.display"), firstName_);
        // The launches run on the stored display, windowed at the window's client size.
        EXPECT_EQ(manager_->GetFileSystem() != nullptr, c.flag == 0);
        if (c.flag == 0) {
            RECT client{};
            ASSERT_TRUE(GetClientRect(window_, &client));
            EXPECT_EQ(ScreenWidth, client.right);
            EXPECT_EQ(ScreenHeight, client.bottom);
        }
        manager_.reset();
        pilot_.reset();
        if (!IsWindow(window_)) {
            MSG message{};
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            }
            window_ = NewWindow();
            ASSERT_NE(window_, nullptr);
        }
    }
}

TEST_F(DriverDialogTest, ClosingTheWindowWithoutAStoredDisplayEndsTheStartQuietly) {
    Pilot& p = NewPilot();
    p.Wait(2);
    p.Close(window_);
    p.Wait(kMaxFrames);
    BYTE flag = 0;
    EXPECT_EQ(Start(&flag), "") << "no failed start into a closed window";
    EXPECT_FALSE(pilot_->TimedOut());
    EXPECT_EQ(flag, 1) << "ends as \"Cancel & Close\" does";
    EXPECT_EQ(Yaml(), "");
}

TEST_F(DriverDialogTest, CancelAndLaunchWithoutAStoredDisplayRunsTheDialogsChoiceUnsaved) {
    Pilot& p = NewPilot();
    ChooseFirstDisplay(p);
    p.Type("##width", "1280");
    p.Type("##height", "720");
    p.Click("Cancel & Launch");
    BYTE flag = 0;
    ASSERT_EQ(Start(&flag), "");
    ExpectScriptRan();
    EXPECT_EQ(flag, 0);
    ASSERT_NE(manager_->GetFileSystem(), nullptr);
    EXPECT_STREQ(manager_->GetEngine()->ActiveSubDriver->Name, firstName_.c_str());
    EXPECT_EQ(ScreenWidth, 1280);
    EXPECT_EQ(ScreenHeight, 720);
    EXPECT_EQ(Text("engine.window.display"), "") << "the settings keep what they held";
    EXPECT_EQ(Yaml(), "") << "nothing is saved";
}

// The device's own mouse, as the platform takes it from SDL's events: without a pointer
// (the offscreen video) the position comes from the motion events, so a click lands on
// the button; the shown hook sees every presented frame with its engine.
TEST_F(DriverDialogTest, TheDeviceMouseClicksAButtonAndTheShownHookSeesEachFrame) {
    std::map<std::string, Rect> places;
    SetDriverDialogTestHook([&](const std::string& control, const DialogConfigValues&) {
        if (!control.empty()) places[control] = Rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    });
    int frames = 0;
    bool engineSeen = true;
    SetDriverDialogShownHook([&](kvEngine* engine) {
        engineSeen = engineSeen && engine != nullptr;
        ++frames;
        const auto button = places.find("Cancel & Close");
        if (button == places.end()) return;
        const ImVec2 at = button->second.Centre();
        const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
        // A move, a press and a release on three frames, again after a while (bounded).
        const int phase = frames % 20;
        if (phase == 3) platform::testing::PushDeviceMouse(window_, x, y, -1, false);
        if (phase == 4) platform::testing::PushDeviceMouse(window_, x, y, 0, true);
        if (phase == 5) platform::testing::PushDeviceMouse(window_, x, y, 0, false);
        if (frames > kMaxFrames) PostQuitMessage(0);
    });
    BYTE flag = 0;
    const std::string failure = Start(&flag);
    SetDriverDialogTestHook({});
    SetDriverDialogShownHook({});
    ASSERT_EQ(failure, "");
    EXPECT_TRUE(engineSeen);
    EXPECT_LT(frames, 30) << "the first click closes the dialog";
    EXPECT_EQ(flag, 1) << "\"Cancel & Close\" ends the start";
    EXPECT_EQ(Yaml(), "") << "nothing is saved";
}

// On a real X display the dialog is shown without any test hook; the script still works
// it through ImGui's input, over the pointer the display reports.
class DriverDialogWindowed : public DriverDialogTest {
protected:
    void SetUp() override {
        if (!testsupport::HasRealDisplay()) GTEST_SKIP() << "needs a real display";
        DriverDialogTest::SetUp();
        ready_ = true;
    }
    void TearDown() override {
        if (ready_) DriverDialogTest::TearDown();
    }
    bool ready_ = false;
};

TEST_F(DriverDialogWindowed, ShownWhereADisplayExistsAndSavesTheChosenDisplay) {
    EXPECT_TRUE(DriverDialogIsShown()) << "no hook is needed to show it";
    Pilot& p = NewPilot();
    ChooseFirstDisplay(p);
    p.Click("Save & Close");
    BYTE flag = 0;
    ASSERT_EQ(Start(&flag), "");
    ExpectScriptRan();
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(Text("engine.window.display"), firstName_);
    EXPECT_NE(Yaml().find(firstName_), std::string::npos) << Yaml();
}

}  // namespace gfxsettings_dialog_test
