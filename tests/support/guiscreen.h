// Interface drawing on the real device (headless): the linear screen under an engine
// manager, a host context whose engine manager it is, published to the toolkit with a
// colour set of the test's own, and the helpers to put pictures in the engine and read
// the presented frame back. Everything it published is taken back when it stops.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/kvdraw.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "host/hostcontext.h"
#include "iface/ifacecolorset.h"
#include "iface/ifaceobject.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/driverscene.h"
#include "tests/support/enginepictures.h"
#include "tests/support/linearscreen.h"

namespace testsupport {

class GuiScreen {
public:
    static constexpr int Width = 800;
    static constexpr int Height = 600;

    GuiScreen() = default;
    GuiScreen(const GuiScreen&) = delete;
    GuiScreen& operator=(const GuiScreen&) = delete;
    ~GuiScreen() { Stop(); }

    // Empty when the screen is up, what failed otherwise. Every colour of the set starts
    // opaque white.
    std::string Start() {
        std::string error = screen.Start(Width, Height);
        if (!error.empty()) return error;
        context = HOSTCONTEXT{};
        context.engineManager = &*screen.manager;
        colors = IFACECOLORSET{};
        SetIFACEContext(&context);
        SetIFACEColorSet(&colors);
        return {};
    }
    // Whatever the test made on the engine that is not in Keep's list must be gone first.
    void Stop() {
        if (!screen.manager) return;
        pictures_.Release();
        SetIFACEContext(nullptr);
        SetIFACEColorSet(nullptr);
        screen.Stop();
    }

    // Added to the engine; the next frame puts it on the driver. Removed with the screen.
    kvBitmap* InEngine(kvBitmap* bitmap) { return pictures_.InEngine(bitmap); }
    bool BeginFrame() { return BeginScreenFrame(screen); }
    void EndFrame() { screen.manager->EndFrame(); }

    static Rgb PixelAt(int x, int y) {
        const std::vector<std::uint32_t> pixel = ReadFramePixels(x, y, 1, 1);
        if (pixel.size() != 1) return {-1, -1, -1};
        const std::uint32_t p = pixel[0];
        return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
    }
    // Within two steps on each channel.
    static bool Near(Rgb got, Rgb want) {
        auto close = [](int a, int b) { return a - b <= 2 && b - a <= 2; };
        return close(got.r, want.r) && close(got.g, want.g) && close(got.b, want.b);
    }
    // Pixels of [left, right) x [top, bottom) near the colour.
    static int CountNear(int left, int top, int right, int bottom, Rgb want) {
        int count = 0;
        for (std::uint32_t p : ReadFramePixels(left, top, right - left, bottom - top))
            count += Near({int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)}, want);
        return count;
    }
    // The bounding box of the pixels brighter than level on some channel; all -1 when none.
    struct Box {
        int left = -1, top = -1, right = -1, bottom = -1;
    };
    static Box BrightBox(int left, int top, int right, int bottom, int level) {
        Box box;
        const std::vector<std::uint32_t> pixels = ReadFramePixels(left, top, right - left, bottom - top);
        const int w = right - left;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const std::uint32_t p = pixels[i];
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (r <= level && g <= level && b <= level) continue;
            const int x = left + int(i) % w, y = top + int(i) / w;
            if (box.left < 0 || x < box.left) box.left = x;
            if (box.top < 0 || y < box.top) box.top = y;
            if (x + 1 > box.right) box.right = x + 1;
            if (y + 1 > box.bottom) box.bottom = y + 1;
        }
        return box;
    }

    LinearScreen screen;
    HOSTCONTEXT context{};
    IFACECOLORSET colors;

private:
    EnginePictures pictures_{screen};
};

}  // namespace testsupport
