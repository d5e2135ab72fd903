// ImGui through the driver's backend names on a real device and window-layer window
// (headless: the offscreen video driver), read back from the presented frame.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/d3d9enum.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Driver/dx9passes.h"
#include "host/configmanager.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_imgui.h"
#include "platform/win32/window.h"

namespace {

namespace hooks = platform::d3d9::testing;

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr char kClassName[] = "Kelvara ImGui Test";

constexpr D3DCOLOR kClear = 0xFF1030A0u;
constexpr std::uint32_t kPanel = 0xFFF08020u;  // the probe window's background
// The probe window covers x 20..99 and y 10..49: the upper part of the frame only, so
// an image upside down misses every sample below.
constexpr int kPanelX = 20, kPanelY = 10, kPanelW = 80, kPanelH = 40;

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

ImVec4 ColourOf(std::uint32_t argb) {
    return ImVec4(static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                  static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f);
}

// One opaque, undecorated window of the panel colour at the probe rectangle.
void DrawProbeWindow() {
    ImGui::SetNextWindowPos(ImVec2(kPanelX, kPanelY), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(kPanelW, kPanelH), ImGuiCond_Always);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ColourOf(kPanel));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("Probe", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::End();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
}

struct Sample {
    int x, y;
    bool inPanel;
};
// Inside near each corner of the panel, and outside it above, below, left, right and
// at the mirror image of the panel's place.
const Sample kSamples[] = {
    {kPanelX + 2, kPanelY + 2, true},
    {kPanelX + kPanelW - 3, kPanelY + 2, true},
    {kPanelX + 2, kPanelY + kPanelH - 3, true},
    {kPanelX + kPanelW - 3, kPanelY + kPanelH - 3, true},
    {kPanelX + kPanelW / 2, kPanelY - 3, false},
    {kPanelX + kPanelW / 2, kPanelY + kPanelH + 2, false},
    {kPanelX - 3, kPanelY + kPanelH / 2, false},
    {kPanelX + kPanelW + 2, kPanelY + kPanelH / 2, false},
    {kPanelX + kPanelW / 2, kHeight - kPanelY - kPanelH / 2, false},
};

// Checks the presented frame at every sample against the panel and the clear colour.
void ExpectFrame(IDirect3DDevice9* device, bool panelShown, std::uint32_t background) {
    for (const Sample& s : kSamples) {
        std::vector<std::uint32_t> pixel;
        ASSERT_TRUE(hooks::ReadBackBufferPixels(device, s.x, s.y, 1, 1, pixel));
        const std::uint32_t expected = panelShown && s.inPanel ? kPanel : background;
        EXPECT_EQ(Hex(pixel[0]), Hex(expected)) << "at " << s.x << "," << s.y;
    }
}

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = kClassName;
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        window_ = CreateWindowExA(0, kClassName, "ImGui", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr, nullptr,
                                  nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
        UnregisterClassA(kClassName, nullptr);
    }

    HWND window_ = nullptr;
};

// --- the backends on their own

class ImGuiBackendTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
        D3DPRESENT_PARAMETERS params{};
        params.Windowed = TRUE;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.hDeviceWindow = window_;
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device_),
                  D3D_OK);
    }
    void TearDown() override {
        StopImGui();
        if (device_ != nullptr) {
            EXPECT_EQ(device_->Release(), 0u) << "something still holds the device";
        }
        if (d3d_ != nullptr) d3d_->Release();
        WindowFixture::TearDown();
    }

    void StartImGui() {
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::StyleColorsDark();
        ASSERT_TRUE(ImGui_ImplWin32_Init(window_));
        ASSERT_TRUE(ImGui_ImplDX9_Init(device_));
    }
    void StopImGui() {
        if (ImGui::GetCurrentContext() == nullptr) return;
        ImGui_ImplDX9_Shutdown();
        ImGui_ImplWin32_Shutdown();
        ImGui::DestroyContext();
    }

    // A scene cleared to the clear colour, optionally with the probe window over it.
    void Frame(bool withImGui) {
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
        if (withImGui) {
            ImGui_ImplDX9_NewFrame();
            ImGui_ImplWin32_NewFrame();
            ImGui::NewFrame();
            DrawProbeWindow();
            ImGui::EndFrame();
            ImGui::Render();
            ImGui_ImplDX9_RenderDrawData(ImGui::GetDrawData());
        }
        ASSERT_EQ(device_->EndScene(), D3D_OK);
        ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }

    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
};

TEST_F(ImGuiBackendTest, WindowIsDrawnUprightIntoThePresentedFrame) {
    StartImGui();
    Frame(true);
    EXPECT_EQ(ImGui::GetIO().DisplaySize.x, static_cast<float>(kWidth));
    EXPECT_EQ(ImGui::GetIO().DisplaySize.y, static_cast<float>(kHeight));
    ExpectFrame(device_, true, kClear);
    // The next frame draws again over a fresh clear; the scene's own draws still work
    // after ImGui changed the OpenGL state.
    Frame(true);
    ExpectFrame(device_, true, kClear);
    Frame(false);
    ExpectFrame(device_, false, kClear);
}

TEST_F(ImGuiBackendTest, DeviceObjectsCanBeRemadeAndDrawAgain) {
    StartImGui();
    Frame(true);
    ImGui_ImplDX9_InvalidateDeviceObjects();
    EXPECT_TRUE(ImGui_ImplDX9_CreateDeviceObjects());
    Frame(true);
    ExpectFrame(device_, true, kClear);
    // Invalidated only: the next new frame makes them again.
    ImGui_ImplDX9_InvalidateDeviceObjects();
    Frame(true);
    ExpectFrame(device_, true, kClear);
}

TEST_F(ImGuiBackendTest, ShutdownLetsGoOfTheDeviceAndAllowsASecondStart) {
    StartImGui();
    Frame(true);
    StopImGui();
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    // Nothing of ImGui still holds the device: one AddRef and Release leave the count as it was.
    EXPECT_EQ(device_->AddRef(), 2u);
    EXPECT_EQ(device_->Release(), 1u);

    StartImGui();
    Frame(true);
    ExpectFrame(device_, true, kClear);
}

TEST_F(ImGuiBackendTest, BadSetupIsRefusedAndCallsBeforeSetupDoNothing) {
    // Without a context nothing can be set up.
    EXPECT_FALSE(ImGui_ImplWin32_Init(window_));
    EXPECT_FALSE(ImGui_ImplDX9_Init(device_));

    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    // Before setup the frame calls are no-ops, not crashes.
    ImGui_ImplWin32_NewFrame();
    ImGui_ImplDX9_NewFrame();
    ImGui_ImplDX9_RenderDrawData(nullptr);
    ImGui_ImplDX9_InvalidateDeviceObjects();
    EXPECT_FALSE(ImGui_ImplDX9_CreateDeviceObjects());
    ImGui_ImplDX9_Shutdown();
    ImGui_ImplWin32_Shutdown();
    EXPECT_EQ(ImGui_ImplWin32_WndProcHandler(window_, 0x0200, 0, 0), 0);

    EXPECT_FALSE(ImGui_ImplWin32_Init(nullptr));
    EXPECT_FALSE(ImGui_ImplWin32_Init(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x7777))));
    EXPECT_FALSE(ImGui_ImplDX9_Init(nullptr));
    ASSERT_TRUE(ImGui_ImplWin32_Init(window_));
    ASSERT_TRUE(ImGui_ImplDX9_Init(device_));
    EXPECT_FALSE(ImGui_ImplWin32_Init(window_)) << "set up twice";
    EXPECT_FALSE(ImGui_ImplDX9_Init(device_)) << "set up twice";
    Frame(true);
    ExpectFrame(device_, true, kClear);
}

// Typed text as SDL reports it, taken by the window layer's pump.
void TypeThroughSdl(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, text, sizeof event.text.text - 1);
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

TEST_F(ImGuiBackendTest, WindowEventsReachImGuiUntilShutdown) {
    StartImGui();
    Frame(true);
    TypeThroughSdl("k");
    ImGuiIO& io = ImGui::GetIO();
    ASSERT_EQ(io.InputQueueCharacters.Size, 1);
    EXPECT_EQ(io.InputQueueCharacters[0], ImWchar('k'));

    StopImGui();
    ImGui::CreateContext();  // a context the platform backend was never set up for
    ImGui::GetIO().IniFilename = nullptr;
    TypeThroughSdl("q");
    EXPECT_EQ(ImGui::GetIO().InputQueueCharacters.Size, 0) << "events still forwarded after shutdown";
    ImGui::DestroyContext();
}

// --- the driver's hooks in the frame bracket

class DriverImGuiTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        GetConfigManager()->Find("engine.vsync")->SetText("false");
        D3D9_ReadSettings();
        D3D9_DriverState = 0;
        ASSERT_TRUE(D3DObject_Create());
        mode_ = DRV_ModeInfo{kWidth, kHeight, 60, 0, 0, 0};
        ASSERT_TRUE(Direct3DDevice::init(window_, &mode_));
        Kv::DirectX9::bindStaticPasses();
        D3D9_DriverState = 1;
        ASSERT_NE(ImGui::GetCurrentContext(), nullptr);
        ImGui::GetIO().IniFilename = nullptr;
    }
    void TearDown() override {
        D3D9_SetImGuiFrame(false);
        Direct3DDevice_Destroy(Direct3DDevice_Current());
        D3DObject_Release();
        D3D9_DriverState = 0;
        D3D9_SetLastTextureCachePass(0);
        WindowFixture::TearDown();
    }

    // One engine frame; the dialog draws the probe window while the flag is on.
    void Frame() {
        ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
        if (D3D9_ImGuiFrame()) DrawProbeWindow();
        ASSERT_EQ(Direct3DDevice_EndScene(), 1);
    }
    IDirect3DDevice9* Device() { return Direct3DDevice_Current()->device; }

    DRV_ModeInfo mode_{};
};

TEST_F(DriverImGuiTest, FlagOnDrawsTheDialogAndFlagOffDrawsNothingOfIt) {
    constexpr std::uint32_t kBlack = 0xFF000000u;  // the fog colour 0 with alpha forced on
    Frame();
    ExpectFrame(Device(), false, kBlack);
    const int framesBefore = ImGui::GetFrameCount();

    D3D9_SetImGuiFrame(true);
    Frame();
    ExpectFrame(Device(), true, kBlack);
    Frame();
    ExpectFrame(Device(), true, kBlack);
    EXPECT_EQ(ImGui::GetFrameCount(), framesBefore + 2);

    D3D9_SetImGuiFrame(false);
    Frame();
    ExpectFrame(Device(), false, kBlack);
    EXPECT_EQ(ImGui::GetFrameCount(), framesBefore + 2) << "no ImGui frame while the flag is off";
}

TEST_F(DriverImGuiTest, FlagTurnedOverInsideAFrameNeitherBreaksNorLeaksAFrame) {
    // On only after BeginScene: this frame has no ImGui frame to end.
    ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
    D3D9_SetImGuiFrame(true);
    ASSERT_EQ(Direct3DDevice_EndScene(), 1);
    ExpectFrame(Device(), false, 0xFF000000u);

    // Off after BeginScene: the frame begun is still ended and drawn.
    ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
    DrawProbeWindow();
    D3D9_SetImGuiFrame(false);
    ASSERT_EQ(Direct3DDevice_EndScene(), 1);
    ExpectFrame(Device(), true, 0xFF000000u);

    // A scene that never reached EndScene leaves no frame open for the next one.
    D3D9_SetImGuiFrame(true);
    ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
    Direct3DDevice_Current()->device->EndScene();
    Frame();
    ExpectFrame(Device(), true, 0xFF000000u);
}

TEST_F(DriverImGuiTest, ContextLivesWithTheDevice) {
    // A new device replaces the old one and its context; the new one draws at once.
    ASSERT_TRUE(Direct3DDevice::init(window_, &mode_));
    Kv::DirectX9::bindStaticPasses();
    ASSERT_NE(ImGui::GetCurrentContext(), nullptr);
    ImGui::GetIO().IniFilename = nullptr;
    D3D9_SetImGuiFrame(true);
    Frame();
    ExpectFrame(Device(), true, 0xFF000000u);

    IDirect3DDevice9* device = Device();
    device->AddRef();
    Direct3DDevice_Destroy(Direct3DDevice_Current());
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    EXPECT_EQ(device->Release(), 0u) << "ImGui or the driver still holds the device";
}

}  // namespace
