// What the procedural-texture tests share: a fixture that restarts the random
// sequences and checks for leaked bitmaps (pixel readers in bitmappixels.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/Bitmap/bitmap.h"
#include "platform/crt/crt.h"
#include "procedurals/proceng.h"
#include "tests/support/bitmappixels.h"

namespace testsupport {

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
