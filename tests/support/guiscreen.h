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
        for (kvBitmap* b : bitmaps_) {
            screen.manager->RemoveBitmap(b);
            screen.manager->DestroyBitmap(b);
        }
        bitmaps_.clear();
        SetIFACEContext(nullptr);
        SetIFACEColorSet(nullptr);
        screen.Stop();
    }

    // Added to the engine; the next frame puts it on the driver. Removed with the screen.
    kvBitmap* InEngine(kvBitmap* bitmap) {
        EXPECT_NE(bitmap, nullptr);
        if (!bitmap) return nullptr;
        EXPECT_TRUE(kvEngine_AddBitmap(screen.manager->GetEngine(), bitmap, 2));
        bitmaps_.push_back(bitmap);
        return bitmap;
    }
    bool BeginFrame() {
        screen.manager->BeginFrame(nullptr, 0);
        return screen.manager->GetFrameState() == GENMGR_FrameOpen;
    }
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
    std::vector<kvBitmap*> bitmaps_;
};

// Four flat quadrants split at (splitX, splitY): top left, top right, bottom left, bottom right.
inline kvBitmap* Quadrants(int width, int height, int splitX, int splitY, const Rgb (&colours)[4]) {
    kvBitmap* picture = kvBitmap_Create(width, height, 1, kvPixelFormat_XRGB32);
    kvBitmap* lock = nullptr;
    if (!picture || !kvBitmap_LockForWrite(picture, &lock, 0, 0)) return picture;
    auto* bits = static_cast<std::uint32_t*>(kvBitmap_GetBits(lock));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb& c = colours[(x < splitX ? 0 : 1) + (y < splitY ? 0 : 2)];
            bits[y * lock->Info.Stride + x] = 0xFF000000u | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
        }
    kvBitmap_UnLock(lock);
    return picture;
}

}  // namespace testsupport
