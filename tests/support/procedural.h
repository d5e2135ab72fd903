// What the procedural-texture tests share: the pixels of mip 0, a checksum of
// them, and a fixture that restarts the random sequences and checks for leaked bitmaps.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "platform/crt/crt.h"
#include "procedurals/proceng.h"

namespace testsupport {

// Mip 0 of a one-byte-per-pixel bitmap, row after row without the stride's padding;
// empty when it cannot be locked.
inline std::vector<std::uint8_t> Pixels8(kvBitmap* bitmap) {
    kvBitmap* lock = nullptr;
    std::vector<std::uint8_t> out;
    if (!kvBitmap_LockForReadNative(bitmap, &lock, 0, 0)) return out;
    const kvBitmap_Info& info = lock->Info;
    const auto* bits = static_cast<const std::uint8_t*>(kvBitmap_GetBits(lock));
    for (std::int32_t y = 0; y < info.Height; ++y)
        out.insert(out.end(), bits + y * info.Stride, bits + y * info.Stride + info.Width);
    kvBitmap_UnLock(lock);
    return out;
}

// 32-bit FNV-1a, continuing from Hash.
inline std::uint32_t Fnv1a(const std::vector<std::uint8_t>& bytes, std::uint32_t hash = 2166136261u) {
    for (std::uint8_t b : bytes) hash = (hash ^ b) * 16777619u;
    return hash;
}

// Both sequences the procedurals draw from, back at their start.
inline void RestartRandomSequences() {
    Procedural_SetRandomState(41641);
    crt::srand(1);
}

class ProceduralTest : public ::testing::Test {
protected:
    void SetUp() override {
        RestartRandomSequences();
        liveBitmaps_ = kvBitmap_LiveCount();
    }
    void TearDown() override { EXPECT_EQ(kvBitmap_LiveCount(), liveBitmaps_) << "a bitmap leaked"; }

private:
    std::int32_t liveBitmaps_ = 0;
};

}  // namespace testsupport
