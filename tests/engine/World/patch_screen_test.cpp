// A curved patch drawn through the real driver (headless) and read back from the frame:
// its 13 x 13 quads together cover the patch's outline with its vertex colours spread
// across it, and a patch the view cuts shows only its part inside.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/driverng.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/frustum.h"
#include "engine/Engine/ram.h"
#include "engine/World/patch.h"
#include "host/configmanager.h"
#include "tests/support/driverscene.h"

namespace patch_screen_test {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::uint32_t kClearColour = 0x203040;

class PatchScreen : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        driver_ = plain_.Start(&error);  // colours reach the frame as given
        ASSERT_NE(driver_, nullptr) << error;

        const kvRect view{0, kWidth - 1, 0, kHeight - 1};
        camera_ = kvCamera_Create(std::numbers::pi_v<float> / 2, &view);
        ASSERT_NE(camera_, nullptr);
        kvTransform identity{};
        identity.AX = identity.BY = identity.CZ = 1;
        kvCamera_SetTransform(camera_, &identity);
        kvFrustum local;
        kvFrustum_SetFromCamera(&local, camera_);
        kvFrustum_TransformToWorldSpace(&local, camera_, &frustum_);

        // A white texture, so that the pixels are the vertex colours.
        DRV_PixelFormat format{kvPixelFormat_XRGB32, DRV_PF_3D};
        texture_ = driver_->THandle_Create(16, 16, 1, &format);
        ASSERT_NE(texture_, nullptr);
        DRV_THandleInfo info{};
        void* bits = nullptr;
        ASSERT_NE(driver_->THandle_GetInfo(texture_, 0, &info), 0);
        ASSERT_NE(driver_->THandle_Lock(texture_, 0, &bits), 0);
        const int stride = info.Stride > 0 ? info.Stride : 16;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) static_cast<std::uint32_t*>(bits)[y * stride + x] = 0xFFFFFFFFu;
        driver_->THandle_UnLock(texture_, 0);
        bitmap_.THandle = texture_;
    }
    void TearDown() override {
        if (driver_ && texture_) driver_->THandle_Destroy(texture_);
        plain_.Stop();
        driver_ = nullptr;
        Ram_FreeAndNull(&camera_);
    }

    // A flat square patch facing the camera, Depth ahead, from (X0, Y0) to (X1, Y1) in
    // world units; red runs 0..255 left to right, blue 0..255 bottom to top.
    Patch_Block Square(float x0, float y0, float x1, float y1, float depth) {
        Patch_Block block{};
        const auto corner = [&](float x, float y, float s, float t) {
            return kvUserVertex{x, y, -depth, s, t, 255 * s, 0, 255 * t, 255, 0};
        };
        block.Corners[0] = corner(x0, y0, 0, 0);
        block.Corners[1] = corner(x1, y0, 1, 0);
        block.Corners[2] = corner(x1, y1, 1, 1);
        block.Corners[3] = corner(x0, y1, 0, 1);
        const float mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
        block.Controls[0] = {mx, y0, -depth};
        block.Controls[1] = {x1, my, -depth};
        block.Controls[2] = {mx, y1, -depth};
        block.Controls[3] = {x0, my, -depth};
        block.Controls[4] = {mx, my, -depth};
        block.Bitmap = &bitmap_;
        poly_ = kvUserPoly{};
        poly_.Vertices[0] = {mx, my, -depth, 0, 0, 0, 0, 0, 255, 0};
        poly_.NumVertices = 1;
        poly_.Type = kvUserPoly_Patch;
        poly_.Data = &block;
        block.Poly = &poly_;
        return block;
    }

    std::vector<std::uint32_t> Draw(Patch_Block& block) {
        EXPECT_EQ(driver_->SetFog(1, kClearColour, 0.0f, 1.0f), 1);  // the scene clears to the fog colour
        EXPECT_TRUE(driver_->BeginScene(0, 0, 0));
        block.Poly = &poly_;
        poly_.Data = &block;
        EXPECT_EQ(Patch_Render(driver_, &block, &frustum_, camera_), 1);
        auto* system = static_cast<Kv::DriverNG::System*>(driver_->System);
        EXPECT_NE(system, nullptr);
        if (system) system->flushPolyCache();
        EXPECT_EQ(driver_->EndScene(), 1);
        return testsupport::ReadFramePixels(0, 0, kWidth, kHeight);
    }

    // The screen point of a world point on the patch plane.
    std::pair<float, float> Screen(float x, float y, float depth) const {
        const kvVector3 p{x, y, -depth};
        kvVector3 s;
        kvCamera_TransformAndProject(camera_, &p, &s);
        return {s.X, s.Y};
    }

    static bool Near(std::uint32_t got, std::uint32_t want, int tolerance) {
        for (int shift : {16, 8, 0})
            if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance) return false;
        return true;
    }

    // Samples the frame: well inside the square the colour its position gives, well
    // outside the clear colour. Answers how many samples were inside.
    int ExpectSquare(const std::vector<std::uint32_t>& frame, float x0, float y0, float x1, float y1, float depth) {
        EXPECT_EQ(frame.size(), std::size_t(kWidth) * kHeight);
        if (frame.size() != std::size_t(kWidth) * kHeight) return 0;
        const auto [left, bottom] = Screen(x0, y0, depth);
        const auto [right, top] = Screen(x1, y1, depth);
        int inside = 0, outside = 0, wrong = 0;
        for (int py = 3; py < kHeight; py += 8) {
            for (int px = 3; px < kWidth; px += 8) {
                const float x = px + 0.5f, y = py + 0.5f;
                const bool in = x > left + 2 && x < right - 2 && y > top + 2 && y < bottom - 2;
                const bool out = x < left - 2 || x > right + 2 || y < top - 2 || y > bottom + 2;
                if (!in && !out) continue;
                std::uint32_t want = kClearColour;
                if (in) {
                    const float s = (x - left) / (right - left), t = (bottom - y) / (bottom - top);
                    want = std::uint32_t(std::lround(255 * s)) << 16 | std::uint32_t(std::lround(255 * t));
                }
                (in ? inside : outside) += 1;
                const std::uint32_t got = frame[std::size_t(py) * kWidth + px] & 0xFFFFFF;
                if (!Near(got, want, 6) && ++wrong <= 10)
                    ADD_FAILURE() << "pixel " << px << "," << py << " is " << std::hex << got << ", expected " << want;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(outside, 100);
        return inside;
    }

    testsupport::PlainColourDriver plain_{kWidth, kHeight};
    DRV_Driver* driver_ = nullptr;
    kvCamera* camera_ = nullptr;
    kvFrustum frustum_{};
    DRV_THandle* texture_ = nullptr;
    kvBitmap bitmap_{};
    kvUserPoly poly_{};
};

TEST_F(PatchScreen, ANearPatchCoversItsSquareWithItsColoursSpreadAcrossIt) {
    // 40 ahead, so the finest grid; the quads must meet without gaps.
    Patch_Block block = Square(-20, -15, 20, 15, 40);
    const std::vector<std::uint32_t> frame = Draw(block);
    EXPECT_GT(ExpectSquare(frame, -20, -15, 20, 15, 40), 300);
}

TEST_F(PatchScreen, APatchTheViewCutsShowsItsPartInside) {
    // Wider than the view to the right: the cut quads end at the frame's edge.
    const float e = 40 * camera_->TanHalfHorizontal;
    Patch_Block block = Square(0, -10, 2 * e, 10, 40);
    const std::vector<std::uint32_t> frame = Draw(block);
    ASSERT_EQ(frame.size(), std::size_t(kWidth) * kHeight);
    const auto [left, bottom] = Screen(0, -10, 40);
    const auto [right, top] = Screen(2 * e, 10, 40);
    // The last pixels inside the frame are the patch about half-way across, where it was cut.
    const int py = int((top + bottom) / 2), px = kWidth - 3;
    const float s = (px + 0.5f - left) / (right - left);
    ASSERT_GT(s, 0.45f);
    ASSERT_LT(s, 0.5f);
    const std::uint32_t edge = frame[std::size_t(py) * kWidth + px] & 0xFFFFFF;
    EXPECT_NEAR(int(edge >> 16), 255 * s, 6) << std::hex << edge;
    EXPECT_NEAR(int(edge & 0xFF), 127, 6) << std::hex << edge;
    const std::uint32_t before = frame[std::size_t(py) * kWidth + int(left) - 4] & 0xFFFFFF;
    EXPECT_TRUE(Near(before, kClearColour, 2)) << std::hex << before;
}

}  // namespace patch_screen_test
