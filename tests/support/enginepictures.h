// Pictures a test of 2D drawing on the real device puts in the engine of a LinearScreen:
// added as the menu adds its sheets (the next frame puts them on the driver) and taken
// out and destroyed again by Release, which must run before the screen stops.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/linearscreen.h"

namespace testsupport {

class EnginePictures {
public:
    explicit EnginePictures(LinearScreen& screen) : screen_(screen) {}
    EnginePictures(const EnginePictures&) = delete;
    EnginePictures& operator=(const EnginePictures&) = delete;
    ~EnginePictures() { Release(); }

    kvBitmap* InEngine(kvBitmap* bitmap) {
        EXPECT_NE(bitmap, nullptr);
        if (!bitmap) return nullptr;
        EXPECT_TRUE(kvEngine_AddBitmap(screen_.manager->GetEngine(), bitmap, 2));
        bitmaps_.push_back(bitmap);
        return bitmap;
    }
    void Release() {
        if (bitmaps_.empty() || !screen_.manager) return;
        for (kvBitmap* b : bitmaps_) {
            screen_.manager->RemoveBitmap(b);
            screen_.manager->DestroyBitmap(b);
        }
        bitmaps_.clear();
    }

private:
    LinearScreen& screen_;
    std::vector<kvBitmap*> bitmaps_;
};

// True when the manager opened the frame.
inline bool BeginScreenFrame(LinearScreen& screen) {
    screen.manager->BeginFrame(nullptr, 0);
    return screen.manager->GetFrameState() == GENMGR_FrameOpen;
}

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
