/*
 * Checks how the engine manager starts, brackets frames, fails and shuts down, on a Direct3D 9
 * layer that records its calls. The base fixture moves the base folder into a log folder of the
 * test's own, resets the settings and swaps the driver's shader texture entry for a recorder. Fake
 * adapters and files must be in place before a manager is constructed, because the stored display,
 * the options, the noise volume and the INI file are read during that start. Results are read from
 * the manager or from what outlasts it, such as the screen size, the configuration and the
 * recorded calls.
 */
#include "engine/Actor/puppet.h"
#include "engine/Engine/genmgr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Bitmap/kvfont.h"
#include "engine/Driver/d3d9driver.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/gfxsettings.h"
#include "host/configfile.h"
#include "host/configmanager.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "host/inifile.h"
#include "platform/gdi/gdi.h"
#include "platform/testing.h"
#include "platform/win32/window.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingdevice.h"
#include "tests/support/testgenmgr.h"

namespace {

using testsupport::FakeAdapter;
using testsupport::ScopedRecordingD3D;

// What the driver was handed for its shader textures.
struct ShaderUpload {
    int calls = 0;
    std::int32_t id = 0;
    std::int32_t count = 0;
    std::vector<std::uint8_t> bytes;  // count bytes plus the padding up to the next 256
};
// Global because the driver entry is a plain function pointer and has no argument that could carry
// a fixture. SetUp clears it before a test.
ShaderUpload g_upload;

// Takes the place of D3D9Driver.LoadShaderTextures and copies what it is handed, so that a test
// can look at it after the caller's buffer is gone. It reads up to the next 256 boundary above
// count, so the caller must supply that padding: 300 bytes give (300 / 256 + 1) * 256 = 512, and
// 256 bytes also give 512, a whole extra block. The 1 it answers lets the driver start go on.
std::int32_t RecordShaderTextures(std::int32_t id, const void* bytes, std::int32_t count) {
    ++g_upload.calls;
    g_upload.id = id;
    g_upload.count = count;
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    g_upload.bytes.assign(b, b + (count / 256 + 1) * 256);
    return 1;
}

const char* const kDisplayName = "(D3D9/0) Recording Test Adapter";

class GenMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The base folder and the driver entry belong to the whole process, so their old values
        // are kept here for TearDown to put back.
        oldBase_ = GetBaseFolder();
        ASSERT_TRUE(SetBaseFolder(logs_.path().string()));
        ResetConfigFile();
        savedShaderWord_ = D3D9Driver.LoadShaderTextures;
        D3D9Driver.LoadShaderTextures = RecordShaderTextures;
        g_upload = {};
        std::memset(&context_, 0, sizeof(context_));
        context_.effectsOn = 1;
        ScreenWidth = ScreenHeight = 0;
        // What a test gets when it stores nothing: no display named and -1 for no size, which
        // makes the driver dialog due.
        Config()->FindOrRegisterString("engine.window.display")->SetText("");
        Config()->FindOrRegisterString("engine.window.width")->SetInt(-1);
        Config()->FindOrRegisterString("engine.window.height")->SetInt(-1);
        Config()->FindOrRegisterString("engine.window.mode")->SetText("borderless-fullscreen");
    }
    void TearDown() override {
        D3D9Driver.LoadShaderTextures = savedShaderWord_;
        D3D9Driver.TriangleHook = nullptr;
        // The driver must let go of its device while the recording layer still exists, so the
        // shutdown comes before fake_ is destroyed.
        D3D9_Shutdown();
        fake_.reset();
        ResetConfigFile();
        SetBaseFolder(oldBase_.string());
    }

    static ConfigManagerImpl* Config() { return GetConfigManager(); }
    // Installs the recording Direct3D layer. A second call destroys the layer of the first and
    // puts a new one in its place, so a reference from an earlier call must not be used any more.
    ScopedRecordingD3D& Fake(std::vector<FakeAdapter> adapters = {testsupport::DefaultFakeAdapter()}) {
        fake_.emplace(std::move(adapters));
        return *fake_;
    }
    // The content is free, since the recorder accepts any bytes, but the file must exist: without
    // it the start throws "Set Driver and Mode failed".
    void WriteNoiseVolume(const std::string& bytes) { testfiles::WriteFile(logs_ / "gfx/shader/noisevolume.dds", bytes); }
    // Writes the settings file as a whole, so settings stored before are lost. The manager looks
    // for a display of exactly this name, upper and lower case included.
    void StoreDisplay(const char* name, int width, int height, const char* mode) {
        testfiles::WriteFile(logs_ / "kelvara.yaml",
                             std::string("engine:\n  window:\n    display: \"") + name + "\"\n    width: " +
                                 std::to_string(width) + "\n    height: " + std::to_string(height) +
                                 "\n    mode: " + mode + "\n");
    }
    // The text of the EXCEPTION the construction throws, or "" when it succeeds.
    std::string ConstructionError(BYTE configureOnly = 0) {
        try {
            BYTE flag = configureOnly;
            // The manager is gone again when this block ends, also on success, so the callers
            // check the globals, the configuration, the context and the recorded calls.
            GENMGR manager(nullptr, &context_, &flag);
        } catch (EXCEPTION& e) {
            return e.GetText();
        }
        return "";
    }

    testfiles::LogFolder logs_;
    std::filesystem::path oldBase_;
    HOSTCONTEXT context_;
    std::optional<ScopedRecordingD3D> fake_;
    std::int32_t (*savedShaderWord_)(std::int32_t, const void*, std::int32_t) = nullptr;
};

// --- the game settings

struct OptionCase {
    const char* key;
    // Null for an option that is compared as a float instead of by its text.
    const char* defaultText;
    float min, max;
    const char* name;
    const char* description;
};

TEST_F(GenMgrTest, RegistersTheGameOptionsWithTheirDefaultsRangesAndTexts) {
    Fake();
    WriteNoiseVolume("noise");
    ASSERT_EQ(ConstructionError(), "");
    const OptionCase cases[] = {
        {"game.no-splash", "false", 0, 1, "Skip Splash Screen", "Skip the splash screen"},
        {"game.no-extro", "false", 0, 1, "Skip Extro Screen", "Skip the extro screen"},
        {"game.misc.assigned-core", "-1", -1, 64, "Assigned Core", "Configure the core to run on"},
        {"game.misc.log-pings", "false", 0, 1, "Log Pings", "Log pings"},
        {"game.misc.log-damage", "false", 0, 1, "Log damage", "Log damage"},
        {"game.misc.shot-lights-cast-shadows", "true", 0, 1, "Shot Lights Cast Shadows", "Shot lights cast shadows"},
        {"game.misc.show-env-map", "true", 0, 1, "Environment Map", "Environment map"},
        {"game.misc.show-npc-lights", "true", 0, 1, "NPC Lights", "NPC lights"},
        {"game.misc.bigshotlights", "true", 0, 1, "Big shot lights", "Big shot lights"},
        {"game.camera.tpp.responsiveness", nullptr, 1.0f, 10.0f, "Third Person Responsiveness",
         "Configures how responsive the third person camera is"},
    };
    for (const OptionCase& c : cases) {
        Kv::IConfig* option = Config()->Find(c.key);
        ASSERT_NE(option, nullptr) << c.key;
        if (c.defaultText) {
            EXPECT_EQ(*option->GetValueText(), c.defaultText) << c.key;
        } else {
            EXPECT_FLOAT_EQ(*option->GetValueFloat(), 1.0f);
            EXPECT_TRUE(option->IsFloat());
        }
        EXPECT_FLOAT_EQ(option->GetMin(), c.min) << c.key;
        EXPECT_FLOAT_EQ(option->GetMax(), c.max) << c.key;
        EXPECT_EQ(option->GetName(), c.name) << c.key;
        EXPECT_EQ(option->GetDescription(), c.description) << c.key;
    }
    // SetUp filled the context with zeros, so the 1 in showFog was put there by the start;
    // damageLog follows game.misc.log-damage, which is false by default.
    EXPECT_EQ(context_.damageLog, 0);
    EXPECT_EQ(context_.showFog, 1);
}

TEST_F(GenMgrTest, StoredValuesReplaceTheDefaultsAndTheDamageLogFollowsTheSetting) {
    Fake();
    WriteNoiseVolume("noise");
    testfiles::WriteFile(logs_ / "kelvara.yaml",
                         std::string("engine:\n  window:\n    display: \"") + kDisplayName +
                             "\"\n    width: 1024\n    height: 768\n"
                             "game:\n  misc:\n    log-damage: true\n    assigned-core: 3\n");
    EXPECT_EQ(ConstructionError(), "");
    EXPECT_EQ(context_.damageLog, 1);
    EXPECT_EQ(*Config()->Find("game.misc.assigned-core")->GetValueInt(), 3);
    Config()->Find("game.misc.log-damage")->SetText("false");
    Config()->Find("game.misc.assigned-core")->SetInt(-1);
}

// --- the display and the driver

TEST_F(GenMgrTest, StartsTheStoredDisplayAtItsStoredSize) {
    ScopedRecordingD3D& fake = Fake();
    // A length that is no multiple of 256, so the padding can be told from the file: 300 bytes and
    // then 212 zeros.
    const std::string noise(300, 'n');
    WriteNoiseVolume(noise);
    StoreDisplay(kDisplayName, 1280, 720, "borderless");
    BYTE flag = 0;
    GENMGR manager(nullptr, &context_, &flag);

    EXPECT_EQ(flag, 0);
    EXPECT_EQ(ScreenWidth, 1280);
    EXPECT_EQ(ScreenHeight, 720);
    kvEngine* engine = manager.GetEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->DriverActive, 1);
    EXPECT_EQ(engine->StatisticsEnabled, 0);
    EXPECT_STREQ(engine->ActiveSubDriver->Name, kDisplayName);
    ASSERT_NE(fake.Device(), nullptr);
    EXPECT_EQ(fake.Device()->PresentParameters().BackBufferWidth, 1280u);
    EXPECT_EQ(fake.Device()->PresentParameters().BackBufferHeight, 720u);
    EXPECT_EQ(manager.GetViewRect()[1], 1280);
    EXPECT_EQ(manager.GetViewRect()[3], 720);

    // The whole noise file, zero-padded to the next multiple of 256 above its length.
    EXPECT_EQ(g_upload.calls, 1);
    EXPECT_EQ(g_upload.id, 255);
    ASSERT_EQ(g_upload.count, 300);
    ASSERT_EQ(g_upload.bytes.size(), 512u);
    EXPECT_EQ(std::string(g_upload.bytes.begin(), g_upload.bytes.begin() + 300), noise);
    for (std::size_t i = 300; i < 512; ++i) ASSERT_EQ(g_upload.bytes[i], 0) << i;
    // With the shader files loaded the engine takes the skinned models' triangles.
    EXPECT_EQ(D3D9Driver.TriangleHook, &kvPuppet_QueueAlphaFaces);

    EXPECT_EQ(testfiles::ReadFile(logs_ / "logs/Init.Log").find("Init Engine . . .\nInit Driver . . .\n") !=
                  std::string::npos,
              true);
}

TEST_F(GenMgrTest, AStoredDisplayWithoutASizeStartsAtItsLargestResolution) {
    FakeAdapter adapter = testsupport::DefaultFakeAdapter();
    // The largest mode stands between two smaller ones, so taking the first or the last entry
    // would fail.
    adapter.Modes = {D3DDISPLAYMODE{1280, 720, 60, D3DFMT_X8R8G8B8}, D3DDISPLAYMODE{1920, 1080, 60, D3DFMT_X8R8G8B8},
                     D3DDISPLAYMODE{1024, 768, 60, D3DFMT_X8R8G8B8}};
    Fake({adapter});
    WriteNoiseVolume("noise");
    StoreDisplay(kDisplayName, -1, -1, "borderless");
    EXPECT_EQ(ConstructionError(), "");
    EXPECT_EQ(ScreenWidth, 1920);
    EXPECT_EQ(ScreenHeight, 1080);
}

TEST_F(GenMgrTest, WithoutAMatchingDisplayTheUnseenDialogLaunchesTheFirstDisplayWithoutSaving) {
    Fake();
    WriteNoiseVolume("noise");
    // Differs only in case: no match, so the dialog is due; headless it answers "Cancel & Launch".
    StoreDisplay("(d3d9/0) recording test adapter", 1024, 768, "windowed");
    const std::string stored = testfiles::ReadFile(logs_ / "kelvara.yaml");
    BYTE flag = 0;
    {
        GENMGR manager(nullptr, &context_, &flag);
        EXPECT_STREQ(manager.GetEngine()->ActiveSubDriver->Name, kDisplayName);
    }
    EXPECT_EQ(flag, 0) << "the start goes on";
    // The dialog's choice had no display: the first display at its first resolution (the
    // driver lists the largest first), not the stored 1024 x 768.
    EXPECT_EQ(ScreenWidth, 1920);
    EXPECT_EQ(ScreenHeight, 1080);
    EXPECT_EQ(*Config()->Find("engine.window.display")->GetValueText(), "(d3d9/0) recording test adapter");
    EXPECT_EQ(testfiles::ReadFile(logs_ / "kelvara.yaml"), stored) << "nothing is saved";
    EXPECT_NE(logs_.ErrorLog().find("answering \"Cancel & Launch\""), std::string::npos) << logs_.ErrorLog();
}

TEST_F(GenMgrTest, ConfigureOnlyEndsWithoutStartingTheDriver) {
    ScopedRecordingD3D& fake = Fake();
    StoreDisplay(kDisplayName, 1024, 768, "borderless");
    // A 1 asks for configuration alone. The constructor then returns without a throw, with an
    // engine but no active driver and no file system, and the flag stays 1 to tell the host not to
    // go on.
    BYTE flag = 1;
    {
        GENMGR manager(nullptr, &context_, &flag);
        EXPECT_EQ(manager.GetEngine()->DriverActive, 0);
        EXPECT_EQ(manager.GetFileSystem(), nullptr);
    }
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(fake.State().CountOf("D3D.CreateDevice"), 0u);
    EXPECT_EQ(g_upload.calls, 0);
}

TEST_F(GenMgrTest, ConfigureOnlyWithoutAStoredDisplayEndsAsAfterCancelAndClose) {
    ScopedRecordingD3D& fake = Fake();
    // With no display named the dialog is due, and with no one to see it, it counts as cancelled.
    // For a flag of 1 that means close, where a flag of 0 makes the same case launch the first
    // display.
    BYTE flag = 1;
    {
        GENMGR manager(nullptr, &context_, &flag);
        EXPECT_EQ(manager.GetFileSystem(), nullptr);
    }
    EXPECT_EQ(flag, 1) << "the host must end the program";
    EXPECT_EQ(fake.State().CountOf("D3D.CreateDevice"), 0u);
    EXPECT_FALSE(std::filesystem::exists(logs_ / "kelvara.yaml")) << "a cancelled choice is not saved";
    EXPECT_EQ(*Config()->Find("engine.window.display")->GetValueText(), std::string(""));
}

// Three ways for a start to fail, told apart by their texts. Each block calls Fake() again, so it
// begins with a fresh layer and not with the faults set before.
TEST_F(GenMgrTest, StartFailuresThrowTheirTexts) {
    {
        FakeAdapter noModes = testsupport::DefaultFakeAdapter();
        noModes.Modes.clear();
        Fake({noModes});
        EXPECT_EQ(ConstructionError(), "No Valid Driver");
    }
    {
        Fake().SetCreateFails(true);
        EXPECT_EQ(ConstructionError(), "No Driver System available");
    }
    {
        // No noise volume: the driver start cannot complete.
        ScopedRecordingD3D& fake = Fake();
        StoreDisplay(kDisplayName, 1024, 768, "borderless");
        EXPECT_EQ(ConstructionError(), "Set Driver and Mode failed");
        EXPECT_EQ(fake.State().LiveTotal(), 0);  // the failed start released the device's resources
    }
}

// A window of the window layer for the dialog to be drawn in.
class DialogWindow {
public:
    DialogWindow() {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "Kelvara GenMgr Dialog";
        RegisterClassA(&windowClass);
        window_ = CreateWindowExA(0, "Kelvara GenMgr Dialog", "dialog", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                                  nullptr, nullptr);
    }
    // The window goes first, because Windows does not unregister a class that still has windows.
    ~DialogWindow() {
        if (window_) DestroyWindow(window_);
        UnregisterClassA("Kelvara GenMgr Dialog", nullptr);
    }
    HWND get() const { return window_; }

private:
    HWND window_ = nullptr;
};

TEST_F(GenMgrTest, TheDialogsDriverStartFailingThrowsAndHidesTheCursorAgain) {
    ScopedRecordingD3D& fake = Fake();
    // The dialog is due because no display is stored, and it needs a device to be drawn with.
    // Creating that device fails, so the exception has to come from the dialog's own driver start.
    fake.State().FailAlways("D3D.CreateDevice", D3DERR_NOTAVAILABLE);
    DialogWindow window;
    ASSERT_NE(window.get(), nullptr);
    SetDriverDialogTestHook([](const std::string&, const DialogConfigValues&) {});  // shown even headless
    const int cursor = platform::testing::CursorCounter();
    std::string text;
    try {
        BYTE flag = 0;
        GENMGR manager(window.get(), &context_, &flag);
    } catch (const EXCEPTION& e) {
        text = e.GetText();
    }
    // The hook is global and would make later tests show their dialogs, so it is removed before
    // the checks. The exception is caught above so that this line is still reached.
    SetDriverDialogTestHook({});
    EXPECT_EQ(text, "Couldn't do driver init for config dialog");
    EXPECT_EQ(platform::testing::CursorCounter(), cursor);
}

TEST_F(GenMgrTest, ADriverWithoutImGuiFramesAnswersTheDialogAsUnseen) {
    // The recording device is no device of the window layer's ImGui renderer: no dialog
    // frame ever opens.
    Fake();
    WriteNoiseVolume("noise");
    DialogWindow window;
    ASSERT_NE(window.get(), nullptr);
    int frames = 0;
    SetDriverDialogTestHook([&frames](const std::string&, const DialogConfigValues&) { ++frames; });
    // Started for configuration alone, so the unseen answer is "Cancel & Close"; with 0 it would
    // be "Cancel & Launch".
    BYTE flag = 1;
    try {
        GENMGR manager(window.get(), &context_, &flag);
    } catch (const EXCEPTION& e) {
        ADD_FAILURE() << e.GetText();
    }
    SetDriverDialogTestHook({});
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(flag, 1) << "answered \"Cancel & Close\"";
    EXPECT_NE(logs_.ErrorLog().find("answering \"Cancel & Close\""), std::string::npos) << logs_.ErrorLog();
}

TEST_F(GenMgrTest, ADialogThatCannotBeginAFrameAnswersAsUnseen) {
    ScopedRecordingD3D& fake = Fake();
    // Failing for good, not once, is what would trap a dialog that keeps trying to begin a frame.
    // The call count of 1 shows that it gives up at the first refusal.
    fake.State().FailAlways("BeginScene", D3DERR_INVALIDCALL);
    DialogWindow window;
    ASSERT_NE(window.get(), nullptr);
    SetDriverDialogTestHook([](const std::string&, const DialogConfigValues&) {});
    BYTE flag = 1;
    try {
        GENMGR manager(window.get(), &context_, &flag);
    } catch (const EXCEPTION& e) {
        ADD_FAILURE() << e.GetText();
    }
    SetDriverDialogTestHook({});
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(fake.State().CountOf("BeginScene"), 1u) << "one try, no endless loop";
    EXPECT_NE(logs_.ErrorLog().find("cannot begin a frame"), std::string::npos) << logs_.ErrorLog();
}

TEST_F(GenMgrTest, DestructionShutsTheDriverDown) {
    ScopedRecordingD3D& fake = Fake();
    WriteNoiseVolume("noise");
    StoreDisplay(kDisplayName, 1024, 768, "borderless");
    {
        BYTE flag = 0;
        GENMGR manager(nullptr, &context_, &flag);
        ASSERT_NE(fake.Device(), nullptr);
        // Proves that there was something to release; without it the zero after the block would
        // say little.
        EXPECT_GT(fake.State().LiveTotal(), 0);
    }
    EXPECT_EQ(D3D9_DriverState, 0);
    EXPECT_EQ(fake.State().LiveTotal(), 0);
}

// --- the product INI file

TEST_F(GenMgrTest, KeepsOnlyTheHandOverKeysWithValues) {
    Fake();
    WriteNoiseVolume("noise");
    // Three keys with values stay. NETBASEIP goes because its value is empty, and LANGUAGE goes
    // although it has one, because it is no hand-over key.
    testfiles::WriteFile(logs_ / "KELVARA.INI",
                         "NETSESSIONIP = \"10.1.2.3\"\nNETBASEIP = \"\"\nWORLDFILE1 = \"worlds\\a.kbsp\"\n"
                         "LANGUAGE = \"de\"\nSTARTTIME = \"1234\"\n");
    EXPECT_EQ(ConstructionError(), "");
    EXPECT_EQ(GetIniValue("NETSESSIONIP"), "10.1.2.3");
    EXPECT_EQ(GetIniValue("WORLDFILE1"), "worlds\\a.kbsp");
    EXPECT_EQ(GetIniValue("STARTTIME"), "1234");
    EXPECT_EQ(GetIniValue("LANGUAGE"), "");
    // GetIniValue answers with an empty text for a key that was dropped, so the file itself has to
    // show that the entries are really gone.
    const std::string text = testfiles::ReadFile(logs_ / "KELVARA.INI");
    EXPECT_EQ(text.find("LANGUAGE"), std::string::npos) << text;
    EXPECT_EQ(text.find("NETBASEIP"), std::string::npos) << text;
}

// --- the frame bracket

class GenMgrFrameTest : public GenMgrTest {
protected:
    void SetUp() override {
        GenMgrTest::SetUp();
        // Without effects there is no default font, so no bitmap waits to be attached.
        context_.effectsOn = 0;
        Fake();
        WriteNoiseVolume("noise");
        StoreDisplay(kDisplayName, 1024, 768, "borderless");
        BYTE flag = 0;
        // Built last: the start depends on effectsOn, the noise volume and the stored display, so
        // changes after this line come too late.
        manager_.emplace(nullptr, &context_, &flag);
    }
    void TearDown() override {
        // The manager still uses the driver and the recording layer, which the base TearDown takes
        // away.
        manager_.reset();
        GenMgrTest::TearDown();
    }
    testsupport::RecordingDevice& Device() { return *fake_->Device(); }
    std::size_t Count(const char* call) { return fake_->State().CountOf(call); }

    std::optional<GENMGR> manager_;
};

TEST_F(GenMgrFrameTest, BracketsOneSceneAndIgnoresCallsOutOfTurn) {
    GENMGR& m = *manager_;
    m.EndFrame();  // no frame open: nothing happens
    EXPECT_EQ(Count("EndScene"), 0u);

    m.BeginFrame(nullptr, 0);
    EXPECT_EQ(m.GetFrameState(), GENMGR_FrameOpen);
    EXPECT_FALSE(m.CanBeginFrame());
    m.BeginFrame(nullptr, 16);  // second begin without an end: ignored
    // Still 1: the ignored begin must not reach the device, since Direct3D 9 fails a BeginScene
    // inside an open scene.
    EXPECT_EQ(Count("BeginScene"), 1u);
    m.EndFrame();
    EXPECT_EQ(m.GetFrameState(), GENMGR_FrameIdle);
    EXPECT_EQ(Count("EndScene"), 1u);
    EXPECT_EQ(Count("Present"), 1u);
    m.EndFrame();
    EXPECT_EQ(Count("EndScene"), 1u);
}

// Screen polygons wait in the driver's queue; the frame's end draws them before the scene
// ends, which would drop them.
TEST_F(GenMgrFrameTest, EndFrameDrawsTheQueuedScreenPolygonsBeforeTheSceneEnds) {
    GENMGR& m = *manager_;
    m.BeginFrame(nullptr, 0);
    m.FillViewRect(0x204060FF);
    EXPECT_EQ(Count("DrawIndexedPrimitive"), 0u);  // still queued
    m.EndFrame();
    std::vector<std::string> order;
    // Calls are recorded in the order they were made, so picking out two names shows the draws
    // relative to the scene's end; counts alone could not.
    for (const auto& call : fake_->State().Calls())
        if (call.Name == "DrawIndexedPrimitive" || call.Name == "EndScene") order.push_back(call.Name);
    // The fill, then the post-process quad that brings the scene onto the back buffer.
    EXPECT_EQ(order, (std::vector<std::string>{"DrawIndexedPrimitive", "DrawIndexedPrimitive", "EndScene"}));

    // A frame without 2D draws the post-process quad alone.
    fake_->State().ClearCalls();
    m.BeginFrame(nullptr, 16);
    m.EndFrame();
    EXPECT_EQ(Count("DrawIndexedPrimitive"), 1u);
    EXPECT_EQ(Count("EndScene"), 1u);
}

TEST_F(GenMgrFrameTest, ALostDeviceMarksTheFrameLostUntilAFrameStartsAgain) {
    GENMGR& m = *manager_;
    Device().MakeLost();
    m.BeginFrame(nullptr, 0);  // no throw
    EXPECT_TRUE(m.IsDeviceLost());
    // A lost device does not count as an open frame, so the caller may go on calling BeginFrame;
    // that is how the manager finds out when the device is back.
    EXPECT_TRUE(m.CanBeginFrame());
    m.EndFrame();  // no frame open
    EXPECT_EQ(Count("EndScene"), 0u);

    m.BeginFrame(nullptr, 16);  // still lost: tried again
    EXPECT_TRUE(m.IsDeviceLost());

    // Direct3D 9 gives this answer when a lost device can be reset. The next BeginFrame recovers
    // it and opens a frame in the same call.
    Device().SetCooperativeLevel(D3DERR_DEVICENOTRESET);
    m.BeginFrame(nullptr, 32);
    EXPECT_FALSE(m.IsDeviceLost());
    EXPECT_EQ(m.GetFrameState(), GENMGR_FrameOpen);
    m.EndFrame();
    EXPECT_EQ(m.GetFrameState(), GENMGR_FrameIdle);
}

// A window minimised during a frame loses the device at the present: the frame is
// skipped, not failed, so the screen that drew it stays.
TEST_F(GenMgrFrameTest, ADeviceLostAtThePresentSkipsTheFrameWithoutAThrow) {
    GENMGR& m = *manager_;
    m.BeginFrame(nullptr, 0);
    Device().MakeLost();
    EXPECT_NO_THROW(m.EndFrame());
    EXPECT_EQ(m.GetFrameState(), GENMGR_FrameIdle);
    EXPECT_EQ(Count("Present"), 1u);

    m.BeginFrame(nullptr, 16);
    EXPECT_TRUE(m.IsDeviceLost());
    Device().SetCooperativeLevel(D3DERR_DEVICENOTRESET);
    m.BeginFrame(nullptr, 32);
    EXPECT_EQ(m.GetFrameState(), GENMGR_FrameOpen);
    EXPECT_NO_THROW(m.EndFrame());
    // One present from the frame that was lost and one from the frame after the recovery; the
    // begin in between never got that far.
    EXPECT_EQ(Count("Present"), 2u);
}

TEST_F(GenMgrFrameTest, OtherFailuresThrowAndLeaveTheManagerIdle) {
    GENMGR& m = *manager_;
    // A failure that is no lost device must be thrown. It happens once, so the BeginFrame further
    // down works without any repair.
    fake_->State().FailOnce("BeginScene", D3DERR_INVALIDCALL);
    try {
        m.BeginFrame(nullptr, 0);
        ADD_FAILURE() << "no throw";
    } catch (EXCEPTION& e) {
        EXPECT_STREQ(e.GetText(), "Begin Frame Failed");
    }
    EXPECT_EQ(m.GetFrameState(), GENMGR_FrameIdle);

    m.BeginFrame(nullptr, 0);
    // Set after the frame is open, so the failure meets EndFrame. Manager and engine must both
    // come out idle, or the next BeginFrame would be ignored as a second begin.
    fake_->State().FailOnce("EndScene", D3DERR_INVALIDCALL);
    try {
        m.EndFrame();
        ADD_FAILURE() << "no throw";
    } catch (EXCEPTION& e) {
        EXPECT_STREQ(e.GetText(), "End Frame Failed");
    }
    EXPECT_EQ(m.GetFrameState(), GENMGR_FrameIdle);
    EXPECT_EQ(m.GetEngine()->InFrame, 0);  // the engine is idle too
    EXPECT_FALSE(m.IsDeviceLost());
}

// --- fonts

TEST(GenMgrFontTest, PrivateFontFileIsRegisteredForTheFontAndRemovedWithIt) {
    testfiles::LogFolder logs;
    const std::filesystem::path source = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    if (!std::filesystem::exists(source)) GTEST_SKIP() << "no font file to copy";
    std::filesystem::copy_file(source, logs / "private.ttf");
    testsupport::TestGenMgr manager;
    ASSERT_TRUE(manager.engine().ok());
    const int before = platform::gdi::testing::RegisteredFontFileCount();

    kvFont* font = manager.CreateFont("private.ttf", "DejaVu Serif", 16, 0);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(platform::gdi::testing::RegisteredFontFileCount(), before + 1);
    EXPECT_EQ(font->Height, 16);
    EXPECT_NE(font->Glyphs[static_cast<unsigned char>('A')].Sheet, nullptr);  // characters were added

    // DestroyFont takes the address of the pointer and sets it to null, so that no stale font is
    // left; the file name tells it which registration to undo.
    EXPECT_TRUE(manager.DestroyFont("private.ttf", &font));
    EXPECT_EQ(font, nullptr);
    EXPECT_EQ(platform::gdi::testing::RegisteredFontFileCount(), before);
}

TEST(GenMgrFontTest, AMissingFontFileIsLoggedAndTheFontStillMade) {
    testfiles::LogFolder logs;
    testsupport::TestGenMgr manager;
    // The missing file costs a line in the error log, not the font: the face name is enough to
    // make one.
    kvFont* font = manager.CreateFont("missing.ttf", "Arial", 12, 0);
    ASSERT_NE(font, nullptr);
    EXPECT_NE(logs.ErrorLog().find("GENMGR : Font Load Failed (missing.ttf, Arial, 12), LastError="),
              std::string::npos)
        << logs.ErrorLog();
    // No file was registered, so there is no name to hand over.
    EXPECT_TRUE(manager.DestroyFont(nullptr, &font));
    EXPECT_EQ(font, nullptr);
}

}  // namespace
