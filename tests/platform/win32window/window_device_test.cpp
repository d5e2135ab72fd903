// A Direct3D device made on a window of the window layer renders into that window
// (headless: the offscreen video driver).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/realdisplay.h"
#include "platform/d3d9/d3d9.h"
#include "platform/testing_window.h"
#include "platform/win32/window.h"

namespace {

namespace hooks = platform::d3d9::testing;

class WindowDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "Kelvara Device Test";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        // A popup has no frame: the client is the whole 160 x 120.
        window = CreateWindowExA(0, "Kelvara Device Test", "Device", WS_POPUP, 0, 0, 160, 120, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
    }
    void TearDown() override {
        if (device != nullptr) device->Release();
        if (d3d != nullptr) d3d->Release();
        if (window != nullptr && IsWindow(window)) DestroyWindow(window);
        UnregisterClassA("Kelvara Device Test", nullptr);
    }

    HRESULT MakeDevice(HWND on, D3DPRESENT_PARAMETERS& params) {
        params.Windowed = TRUE;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.hDeviceWindow = on;
        return d3d->CreateDevice(0, D3DDEVTYPE_HAL, on, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device);
    }

    // Clears the back buffer, presents, and answers the centre pixel of the shown frame.
    std::uint32_t PresentCleared(D3DCOLOR colour, UINT width, UINT height) {
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0), D3D_OK);
        EXPECT_EQ(device->EndScene(), D3D_OK);
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        std::vector<std::uint32_t> pixel;
        EXPECT_TRUE(hooks::ReadBackBufferPixels(device, static_cast<int>(width / 2), static_cast<int>(height / 2), 1,
                                                1, pixel));
        return pixel.size() == 1 ? pixel[0] : 0u;
    }

    void ExpectWindowShowsTheFrameThroughTheGammaRamp();

    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

TEST_F(WindowDeviceTest, PresentsIntoTheWindowAtItsClientSize) {
    D3DPRESENT_PARAMETERS params{};  // no size: the window's client size
    ASSERT_EQ(MakeDevice(window, params), D3D_OK);
    EXPECT_EQ(params.BackBufferWidth, 160u);
    EXPECT_EQ(params.BackBufferHeight, 120u);
    EXPECT_EQ(PresentCleared(0xFF2080C0u, 160, 120), 0xFF2080C0u);
    EXPECT_EQ(PresentCleared(0xFFC04010u, 160, 120), 0xFFC04010u);  // the second frame, not a stale one
    // The whole frame reaches the window's size: the far corner is inside it.
    std::vector<std::uint32_t> corner;
    EXPECT_TRUE(hooks::ReadBackBufferPixels(device, 159, 119, 1, 1, corner));
    EXPECT_FALSE(hooks::ReadBackBufferPixels(device, 160, 0, 1, 1, corner));
}

TEST_F(WindowDeviceTest, MinimisingTheWindowLosesTheDevice) {
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = 64;
    params.BackBufferHeight = 48;
    ASSERT_EQ(MakeDevice(window, params), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

    platform::testing::InjectMinimise(window, true);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Reset(&params), D3DERR_DEVICELOST);

    platform::testing::InjectMinimise(window, false);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(PresentCleared(0xFF00FF00u, 64, 48), 0xFF00FF00u);
    // Reset leaves the client's window at the size the client gave it.
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 160);
    EXPECT_EQ(client.bottom, 120);
}

// The device borrows the window: releasing it leaves the window, and a new device
// on the same window renders again.
TEST_F(WindowDeviceTest, ReleasingTheDeviceKeepsTheWindow) {
    D3DPRESENT_PARAMETERS params{};
    ASSERT_EQ(MakeDevice(window, params), D3D_OK);
    EXPECT_EQ(PresentCleared(0xFF102030u, 160, 120), 0xFF102030u);
    device->Release();
    device = nullptr;
    EXPECT_TRUE(IsWindow(window));

    D3DPRESENT_PARAMETERS again{};
    ASSERT_EQ(MakeDevice(window, again), D3D_OK);
    EXPECT_EQ(PresentCleared(0xFF405060u, 160, 120), 0xFF405060u);
}

// A handle the window layer does not know gets a window of the device's own.
TEST_F(WindowDeviceTest, UnknownHandleStillGivesAWorkingDevice) {
    D3DPRESENT_PARAMETERS params{};
    ASSERT_EQ(MakeDevice(reinterpret_cast<HWND>(std::uintptr_t{0x55}), params), D3D_OK);
    EXPECT_EQ(params.BackBufferWidth, 640u);
    EXPECT_EQ(params.BackBufferHeight, 480u);
    EXPECT_EQ(PresentCleared(0xFF808000u, 640, 480), 0xFF808000u);
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// The window shows the presented frame as the gamma ramp makes it, the right way up,
// stretched over the client area when the back buffer is smaller.
void WindowDeviceTest::ExpectWindowShowsTheFrameThroughTheGammaRamp() {
    struct Case {
        UINT width, height;  // the back buffer's; the client is 160 x 120
    } cases[] = {{160, 120}, {80, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        D3DPRESENT_PARAMETERS params{};
        params.BackBufferWidth = c.width;
        params.BackBufferHeight = c.height;
        ASSERT_EQ(MakeDevice(window, params), D3D_OK);
        D3DGAMMARAMP inverted{};
        for (int i = 0; i < 256; ++i) {
            const auto level = static_cast<WORD>((255 - i) * 257);
            inverted.red[i] = inverted.green[i] = inverted.blue[i] = level;
        }
        device->SetGammaRamp(0, D3DSGR_CALIBRATE, &inverted);
        const LONG w = static_cast<LONG>(c.width), h = static_cast<LONG>(c.height);
        const D3DRECT topLeft{0, 0, w / 2, h / 2};
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF2060A0u, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->Clear(1, &topLeft, D3DCLEAR_TARGET, 0xFFE02040u, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

        // Quarter points of the client: the top-left patch, and the background elsewhere.
        const struct {
            int x, y;
            std::uint32_t seen;
        } points[] = {{40, 30, 0xFF1FDFBFu}, {120, 30, 0xFFDF9F5Fu}, {40, 90, 0xFFDF9F5Fu}, {120, 90, 0xFFDF9F5Fu}};
        for (const auto& p : points) {
            std::vector<std::uint32_t> shown;
            ASSERT_TRUE(hooks::ReadWindowPixels(device, p.x, p.y, 1, 1, shown));
            EXPECT_EQ(Hex(shown[0] | 0xFF000000u), Hex(p.seen)) << "window pixel " << p.x << "," << p.y;
        }
        device->Release();
        device = nullptr;
    }
}

TEST_F(WindowDeviceTest, WindowShowsTheFrameThroughTheGammaRamp) { ExpectWindowShowsTheFrameThroughTheGammaRamp(); }

// The same on a real window of an X display.
class WindowDeviceWindowed : public WindowDeviceTest {
protected:
    void SetUp() override {
        if (!testsupport::HasRealDisplay()) GTEST_SKIP() << "needs an X display";
        WindowDeviceTest::SetUp();
        ShowWindow(window, SW_SHOW);  // mapped on the display, as the game's window is
    }
};

TEST_F(WindowDeviceWindowed, WindowShowsTheFrameThroughTheGammaRamp) { ExpectWindowShowsTheFrameThroughTheGammaRamp(); }

}  // namespace
