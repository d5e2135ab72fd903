// showframe [--frames N]
//
// Opens the client's window, starts the render driver the way the engine does and
// clears the screen through the default render pass for N frames (120 by default),
// the colour turning slowly. Afterwards the centre pixel of the last presented frame
// must hold the last clear colour: "frame ok R G B" and exit 0, or a message and 1.
// Closing the window ends it early with 0. Headless (KELVARA_HEADLESS=1) the window
// exists but is never seen.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Bitmap/kvimage.h"
#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Driver/driverng.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/kernel.h"
#include "platform/win32/window.h"
#include "tools/viewer/viewer.h"

namespace {

constexpr const char* kUsage = "usage: showframe [--frames N]\n";
constexpr const char* kClassName = "KelvaraShowFrame";
constexpr const char* kTitle = "Kelvara Meridian";
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTolerance = 2;

bool g_closed = false;

LRESULT CALLBACK_ShowFrame(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        g_closed = true;  // the loop shuts the driver down before the window goes
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

struct Rgb {
    int r, g, b;
};

// A slow turn through the hues, about four seconds a round at 60 frames a second.
Rgb ColourOfFrame(int frame) {
    const double phase = frame * (2.0 * 3.14159265358979 / 240.0);
    auto channel = [phase](double offset) {
        return static_cast<int>(std::lround(127.5 + 100.0 * std::sin(phase + offset)));
    };
    return {channel(0.0), channel(2.0944), channel(4.18879)};
}

std::int32_t CollectSubDriver(std::int32_t, const char* name, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(name != nullptr ? name : "");
    return 1;
}

// Parses the arguments; false (with a message) when they are not understood.
bool ParseArguments(int argc, char** argv, int& frames, bool& help) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            help = true;
            return true;
        }
        if (arg != "--frames") {
            std::fprintf(stderr, "showframe: unexpected argument '%s'\n%s", arg.c_str(), kUsage);
            return false;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "showframe: --frames needs a value\n%s", kUsage);
            return false;
        }
        const char* text = argv[++i];
        if (!viewer::ParseFrames("showframe", text, &frames)) return false;
    }
    return true;
}

HWND OpenWindow() {
    return viewer::OpenWindow("showframe", CALLBACK_ShowFrame, kClassName, kTitle, kWidth, kHeight);
}

// DriverHook, the version check, the sub-driver list and DrvInit, as the engine starts
// the driver. Null (with a message) when any step fails.
DRV_Driver* StartDriver(HWND window, DRV_ModeInfo& mode) {
    DRV_Driver* driver = nullptr;
    if (DriverHook(&driver) == 0 || driver == nullptr) {
        std::fprintf(stderr, "showframe: the render driver did not answer its hook\n");
        return nullptr;
    }
    if (driver->VersionMajor != 100 || driver->VersionMinor != 5) {
        std::fprintf(stderr, "showframe: render driver version %d.%d, expected 100.5\n", driver->VersionMajor,
                     driver->VersionMinor);
        return nullptr;
    }
    std::vector<std::string> subDrivers;
    if (driver->EnumSubDrivers(CollectSubDriver, &subDrivers) == 0 || subDrivers.empty()) {
        std::fprintf(stderr, "showframe: the render driver found no adapter\n");
        return nullptr;
    }
    DRV_InitInfo info{};
    std::snprintf(info.AppName, sizeof info.AppName, "%s", kTitle);
    std::snprintf(info.DriverName, sizeof info.DriverName, "%s", subDrivers.front().c_str());
    info.Mode = &mode;
    info.Window = window;
    if (driver->DrvInit(&info) == 0) {
        std::fprintf(stderr, "showframe: the render driver could not start on %s\n", subDrivers.front().c_str());
        return nullptr;
    }
    return driver;
}

// One frame: the scene begins, the default pass clears the default back buffer, the
// scene ends and is presented. False when the driver refused a step.
bool DrawFrame(DRV_Driver& driver, Rgb colour) {
    auto* system = static_cast<Kv::DriverNG::System*>(driver.System);
    Kv::DriverNG::RenderPass* pass = system != nullptr ? system->getRenderPass(0) : nullptr;
    if (pass == nullptr) return false;
    if (!driver.BeginScene(0, 0, 0)) return false;
    // The scene's begin opened the pass; it is begun again with the clear set.
    pass->endScene();
    pass->setClearColor(true, Kv::MakePixel8(static_cast<std::uint32_t>(colour.r),
                                             static_cast<std::uint32_t>(colour.g),
                                             static_cast<std::uint32_t>(colour.b), 255));
    const bool drawn = pass->beginPass();
    pass->endScene();
    return driver.EndScene() != 0 && drawn;
}

bool Near(int a, int b) { return a - b <= kTolerance && b - a <= kTolerance; }

}  // namespace

int main(int argc, char** argv) {
    int frames = 120;
    bool help = false;
    if (!ParseArguments(argc, argv, frames, help)) return 2;
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    HWND window = OpenWindow();
    if (window == nullptr) return 1;
    DRV_ModeInfo mode{kWidth, kHeight, 60, 0, 0, 0};
    DRV_Driver* driver = StartDriver(window, mode);
    if (driver == nullptr) {
        DestroyWindow(window);
        return 1;
    }

    int status = 0;
    Rgb last{};
    int drawnFrames = 0;
    for (int frame = 0; frame < frames && !g_closed; ++frame) {
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) g_closed = true;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (g_closed) break;
        const Rgb colour = ColourOfFrame(frame);
        if (!DrawFrame(*driver, colour)) {
            std::fprintf(stderr, "showframe: frame %d could not be drawn (driver state %d)\n", frame,
                         static_cast<int>(D3D9_DriverState));
            status = 1;
            break;
        }
        last = colour;
        ++drawnFrames;
    }

    if (g_closed) std::printf("window closed after %d frames\n", drawnFrames);
    if (status == 0 && !g_closed) {
        std::vector<std::uint32_t> pixel;
        Direct3DDevice* device = Direct3DDevice_Current();
        if (device == nullptr ||
            !platform::d3d9::testing::ReadBackBufferPixels(device->device, kWidth / 2, kHeight / 2, 1, 1, pixel) ||
            pixel.size() != 1) {
            std::fprintf(stderr, "showframe: the presented frame could not be read back\n");
            status = 1;
        } else {
            const int r = static_cast<int>((pixel[0] >> 16) & 0xFF);
            const int g = static_cast<int>((pixel[0] >> 8) & 0xFF);
            const int b = static_cast<int>(pixel[0] & 0xFF);
            if (Near(r, last.r) && Near(g, last.g) && Near(b, last.b)) {
                std::printf("frame ok %d %d %d\n", r, g, b);
            } else {
                std::fprintf(stderr, "showframe: centre pixel is %d %d %d after %d frames, cleared to %d %d %d\n", r,
                             g, b, drawnFrames, last.r, last.g, last.b);
                status = 1;
            }
        }
    }

    driver->Shutdown();
    DestroyWindow(window);
    UnregisterClassA(kClassName, nullptr);
    return status;
}
