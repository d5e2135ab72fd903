// The frame the driver presents into a window of the window layer, on the real device:
// the gamma word shapes its pixels, and the screenshot word saves it whole. The
// ScreenShotWindowed tests do the same on a real X window.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/realdisplay.h"
#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/direct3ddevice.h"
#include "host/configmanager.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/window.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"

namespace {

constexpr const char* kWindowClass = "kvPresentedFrameTest";

// Where the frame's two patches lie, in frame pixels from the top left.
struct Patch {
    D3DRECT rect;
    std::uint32_t colour;  // XRGB
};

int Channel(std::uint32_t xrgb, int shift) { return static_cast<int>((xrgb >> shift) & 0xFF); }

struct Jpeg {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    std::uint32_t At(int x, int y) const {
        const unsigned char* p = rgb.data() + 3 * (static_cast<std::size_t>(y) * width + x);
        return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    }
};

// JPEG is lossy: flat areas come back within a few levels.
::testing::AssertionResult Near(std::uint32_t actual, std::uint32_t expected, int tolerance) {
    for (int shift : {16, 8, 0}) {
        if (std::abs(Channel(actual, shift) - Channel(expected, shift)) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "%06X, expected %06X", actual & 0xFFFFFF, expected & 0xFFFFFF);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

// The driver started windowed on a real window placed away from the screen's corner, as
// the game's window usually is.
class PresentedFrame : public ::testing::Test {
protected:
    void SetUp() override {
        D3D9_GpuLog();
        D3D9_ReadSettings();
        srgb_ = *GetConfigManager()->Find("engine.srgb")->GetValueText();
        GetConfigManager()->Find("engine.srgb")->SetText("false");  // the fog colour clears as given
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = kWindowClass;
        RegisterClassA(&windowClass);
        window_ = CreateWindowExA(0, kWindowClass, "presented frame", WS_OVERLAPPEDWINDOW, 100, 80, 214, 164, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        ShowWindow(window_, SW_SHOW);
        ASSERT_TRUE(GetClientRect(window_, &client_));
        ASSERT_EQ(DriverHook(&driver_), 1);
        mode_ = DRV_ModeInfo{client_.right, client_.bottom, 60, 0, 0, 0};
        DRV_InitInfo info{};
        info.Mode = &mode_;
        info.Window = window_;
        ASSERT_EQ(driver_->DrvInit(&info), 1);
        started_ = true;
    }
    void TearDown() override {
        if (started_) driver_->Shutdown();
        if (window_ != nullptr) DestroyWindow(window_);
        UnregisterClassA(kWindowClass, nullptr);
        if (!srgb_.empty()) GetConfigManager()->Find("engine.srgb")->SetText(srgb_);
    }

    int FrameWidth() const { return Direct3DDevice_Current()->getBackBuffer()->getWidth(); }
    int FrameHeight() const { return Direct3DDevice_Current()->getBackBuffer()->getHeight(); }

    // A frame of the background colour with a patch in the top left and one in the
    // bottom right corner, drawn and presented through the driver's words.
    std::vector<Patch> DrawFrame(std::uint32_t background) {
        const LONG w = FrameWidth(), h = FrameHeight();
        const std::vector<Patch> patches = {
            {{0, 0, w / 4, h / 4}, 0xE02040u},
            {{w - w / 4, h - h / 4, w, h}, 0x30C070u},
        };
        EXPECT_EQ(driver_->SetFog(1, background, 0.0f, 1.0f), 1);
        EXPECT_TRUE(driver_->BeginScene(0, 0, 0));
        IDirect3DDevice9* device = Direct3DDevice_Current()->device;
        for (const Patch& p : patches)
            EXPECT_EQ(device->Clear(1, &p.rect, D3DCLEAR_TARGET, 0xFF000000u | p.colour, 1.0f, 0), D3D_OK);
        EXPECT_EQ(driver_->EndScene(), 1);
        return patches;
    }

    // A pixel of the last presented frame, XRGB.
    static std::uint32_t Presented(int x, int y) {
        std::vector<std::uint32_t> pixel;
        EXPECT_TRUE(platform::d3d9::testing::ReadBackBufferPixels(Direct3DDevice_Current()->device, x, y, 1, 1, pixel));
        return pixel.size() == 1 ? pixel[0] & 0xFFFFFFu : 0xDEADu;
    }

    // Saves a screenshot through the driver word and reads the file back.
    std::unique_ptr<Jpeg> Shot() {
        testfiles::WorkingFolder inside(folder_.path());
        EXPECT_EQ(driver_->ScreenShot("shot0001.jpg"), 1);
        const std::filesystem::path file = folder_ / "shot0001.jpg";
        int width = 0, height = 0, channels = 0;
        unsigned char* pixels = stbi_load(file.string().c_str(), &width, &height, &channels, 3);
        if (pixels == nullptr) {
            ADD_FAILURE() << "no readable JPEG: " << stbi_failure_reason();
            return nullptr;
        }
        auto jpeg = std::make_unique<Jpeg>();
        jpeg->width = width;
        jpeg->height = height;
        jpeg->rgb.assign(pixels, pixels + std::size_t(width) * height * 3);
        stbi_image_free(pixels);
        return jpeg;
    }

    // The whole frame, at the frame's size, each part where it was drawn.
    void ExpectWholeFrame(const Jpeg& shot, std::uint32_t background, const std::vector<Patch>& patches,
                          std::uint32_t (*seen)(std::uint32_t)) {
        ASSERT_EQ(shot.width, FrameWidth());
        ASSERT_EQ(shot.height, FrameHeight());
        EXPECT_TRUE(Near(shot.At(shot.width / 2, shot.height / 2), seen(background), 8)) << "centre";
        for (const Patch& p : patches) {
            const int x = (p.rect.x1 + p.rect.x2) / 2, y = (p.rect.y1 + p.rect.y2) / 2;
            EXPECT_TRUE(Near(shot.At(x, y), seen(p.colour), 8)) << "patch at " << x << "," << y;
        }
    }

    HWND window_ = nullptr;
    RECT client_{};
    DRV_Driver* driver_ = nullptr;
    DRV_ModeInfo mode_{};
    bool started_ = false;
    std::string srgb_;
    testfiles::GameLogFolder logs_;
    testfiles::TempFolder folder_;
};

// The same on a real window of an X display.
class ScreenShotWindowed : public PresentedFrame {
protected:
    void SetUp() override {
        if (!testsupport::HasRealDisplay()) GTEST_SKIP() << "needs an X display";
        PresentedFrame::SetUp();
    }
};

std::uint32_t AsDrawn(std::uint32_t xrgb) { return xrgb; }
std::uint32_t Inverted(std::uint32_t xrgb) { return ~xrgb & 0xFFFFFFu; }

TEST_F(PresentedFrame, GammaWordShapesThePresentedPixels) {
    // contrast, brightness, and what 0x4080C0 shows as:
    // ((i / 255 - 0.5) * contrast + 0.5 + (brightness - 1)) of full scale, per channel.
    struct Case {
        float contrast, brightness;
        std::uint32_t seen;
    } cases[] = {
        {1.0f, 1.0f, 0x4080C0u},   // even ramp: unchanged
        {1.0f, 1.25f, 0x80C0FFu},  // a quarter brighter, clamped at white
        {2.0f, 1.0f, 0x0080FFu},   // twice the contrast about the middle
        {-1.0f, 1.0f, 0xBF7F3Fu},  // turned over
        {1.0f, 0.75f, 0x004080u},  // a quarter darker, clamped at black
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "contrast " << c.contrast << ", brightness " << c.brightness);
        EXPECT_EQ(driver_->SetGamma(0.0f, c.contrast, c.brightness), 1);
        DrawFrame(0x4080C0u);
        EXPECT_TRUE(Near(Presented(FrameWidth() / 2, FrameHeight() / 2), c.seen, 1));
    }
    // The back buffer itself keeps the scene's colours for the passes that read it.
    IDirect3DDevice9* device = Direct3DDevice_Current()->device;
    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(device->GetSwapChain(0, &chain), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    chain->Release();
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(FrameWidth(), FrameHeight(), D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                  &copy, nullptr),
              D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(back, copy), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::uint32_t drawn = 0;
    std::memcpy(&drawn, static_cast<const std::uint8_t*>(locked.pBits) + (FrameHeight() / 2) * locked.Pitch +
                            (FrameWidth() / 2) * 4,
                4);
    copy->UnlockRect();
    copy->Release();
    back->Release();
    EXPECT_EQ(drawn & 0xFFFFFFu, 0x4080C0u);
}

TEST_F(PresentedFrame, WindowedScreenShotHoldsTheWholeFrame) {
    ASSERT_EQ(FrameWidth(), client_.right);  // windowed: the frame is the client area
    ASSERT_EQ(FrameHeight(), client_.bottom);
    const auto patches = DrawFrame(0x2060A0u);
    const auto shot = Shot();
    ASSERT_NE(shot, nullptr);
    ExpectWholeFrame(*shot, 0x2060A0u, patches, AsDrawn);
}

TEST_F(PresentedFrame, ScreenShotShowsTheGammaRampAsTheUserSeesIt) {
    EXPECT_EQ(driver_->SetGamma(0.0f, -1.0f, 1.0f), 1);
    const auto patches = DrawFrame(0x2060A0u);
    const auto shot = Shot();
    ASSERT_NE(shot, nullptr);
    ExpectWholeFrame(*shot, 0x2060A0u, patches, Inverted);
}

TEST_F(ScreenShotWindowed, HoldsTheWholeFrameOfTheWindow) {
    const auto patches = DrawFrame(0x2060A0u);
    const auto shot = Shot();
    ASSERT_NE(shot, nullptr);
    ExpectWholeFrame(*shot, 0x2060A0u, patches, AsDrawn);
    // A second frame replaces the first in the next shot.
    const auto later = DrawFrame(0xA06020u);
    const auto second = Shot();
    ASSERT_NE(second, nullptr);
    ExpectWholeFrame(*second, 0xA06020u, later, AsDrawn);
}

TEST_F(ScreenShotWindowed, ShowsTheGammaRamp) {
    EXPECT_EQ(driver_->SetGamma(0.0f, -1.0f, 1.0f), 1);
    const auto patches = DrawFrame(0x2060A0u);
    const auto shot = Shot();
    ASSERT_NE(shot, nullptr);
    ExpectWholeFrame(*shot, 0x2060A0u, patches, Inverted);
}

}  // namespace
