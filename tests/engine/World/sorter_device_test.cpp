// Queued screen triangles drawn by the sorter through the 2D clipper and the real
// device's screen word (headless): their colours reach the frame where they were put.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/driverng.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/ram.h"
#include "engine/World/userpoly.h"
#include "host/configmanager.h"
#include "tests/support/driverscene.h"
#include "tests/support/logfolder.h"
#include "tests/support/testengine.h"

namespace sorter_device_test {

// Queues coloured screen triangles, draws them with the sorter on a real headless device and reads
// the finished frame back to compare pixels. The fixture starts a driver, builds an engine on it
// and then initialises the user polygon queue, and takes these down in the opposite order.
// DrawQueued runs one whole frame, so calling it twice shows both that the triangles arrive and
// that they are gone from the next frame.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::uint32_t kClearColour = 0x203040;

class SorterOnDevice : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        driver_ = plain_.Start(&error);  // colours reach the frame as given
        ASSERT_NE(driver_, nullptr) << error;
        engine_.emplace(driver_);
        ASSERT_TRUE(engine_->ok());
        // The edges of the view are inclusive, hence 639 and 479 for a frame of 640 by 480.
        const kvRect view{0, kWidth - 1, 0, kHeight - 1};
        camera_ = kvCamera_Create(1.6f, &view);
        ASSERT_NE(camera_, nullptr);
        User_EngineInit(engine_->get());
    }
    void TearDown() override {
        // The engine is missing if set-up stopped at an early assertion, since TearDown still runs
        // then. Otherwise the queue is shut down while its engine exists, and the engine goes
        // before the driver it was built on.
        if (engine_) User_EngineShutdown(engine_->get());
        engine_.reset();
        plain_.Stop();
        driver_ = nullptr;
        Ram_FreeAndNull(&camera_);
    }
    // Splits 0xRRGGBB into float components from 0 to 255, so 0xC83C1E gives 200, 60 and 30. The
    // vertex is opaque, and its remaining fields stay zero.
    static kvUserVertex Corner(float x, float y, float z, std::uint32_t rgb) {
        kvUserVertex v{};
        v.X = x;
        v.Y = y;
        v.Z = z;
        v.Red = static_cast<float>((rgb >> 16) & 0xFF);
        v.Green = static_cast<float>((rgb >> 8) & 0xFF);
        v.Blue = static_cast<float>(rgb & 0xFF);
        v.Alpha = 255;
        return v;
    }
    // Draws whatever is queued as one frame and returns its pixels. The checks are EXPECTs because
    // a function that returns a value cannot use gtest's fatal ASSERTs.
    std::vector<std::uint32_t> DrawQueued() {
        EXPECT_EQ(driver_->SetFog(1, kClearColour, 0.0f, 1.0f), 1);  // the scene clears to the fog colour
        EXPECT_TRUE(driver_->BeginScene(0, 0, 0));
        EXPECT_EQ(User_RenderSortedPolys(engine_->get(), driver_, camera_), 1);
        auto* system = static_cast<Kv::DriverNG::System*>(driver_->System);
        EXPECT_NE(system, nullptr);
        // The flush has to happen inside the scene, so that polygons still held in the cache are
        // part of the frame that is read back.
        if (system) system->flushPolyCache();
        EXPECT_EQ(driver_->EndScene(), 1);
        return testsupport::ReadFramePixels(0, 0, kWidth, kHeight);
    }
    // Allows each colour channel to be off by 2 and ignores the top byte: 0xC6 passes for 0xC8,
    // 0xC5 does not.
    static bool Near(std::uint32_t got, std::uint32_t want) {
        for (int shift : {16, 8, 0})
            if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 2) return false;
        return true;
    }

    // Members are destroyed in reverse order, so the log folder, declared first, outlasts the
    // driver and the engine.
    testfiles::GameLogFolder logs_;
    testsupport::PlainColourDriver plain_{kWidth, kHeight};
    DRV_Driver* driver_ = nullptr;
    std::optional<testsupport::TestEngine> engine_;
    kvCamera* camera_ = nullptr;
};

TEST_F(SorterOnDevice, QueuedScreenTrianglesReachTheFrame) {
    constexpr std::uint32_t kLeft = 0xC83C1E, kRight = 0x1EC83C;
    // Both triangles run clockwise on a screen whose Y points down. They do not overlap, so their
    // different depths do not affect the picture.
    const kvUserVertex left[3] = {Corner(40, 40, 5, kLeft), Corner(300, 40, 5, kLeft), Corner(40, 400, 5, kLeft)};
    const kvUserVertex right[3] = {Corner(600, 40, 3, kRight), Corner(600, 400, 3, kRight),
                                   Corner(340, 400, 3, kRight)};
    ASSERT_EQ(kvWorld_QueueUserPoly(nullptr, left, 3, nullptr, kvUserPoly_ScreenTriangle, 0, 1.0f), 1);
    ASSERT_EQ(kvWorld_QueueUserPoly(nullptr, right, 3, nullptr, kvUserPoly_ScreenTriangle, 0, 1.0f), 1);
    const std::vector<std::uint32_t> frame = DrawQueued();
    ASSERT_EQ(frame.size(), std::size_t(kWidth) * kHeight);
    // The frame is stored row by row. Of the points sampled below, (80, 80) and (560, 360) lie
    // well inside a triangle, (320, 60) falls between the two, and (620, 450) is beyond both.
    auto at = [&](int x, int y) { return frame[std::size_t(y) * kWidth + std::size_t(x)] & 0xFFFFFF; };
    EXPECT_TRUE(Near(at(80, 80), kLeft)) << std::hex << at(80, 80);
    EXPECT_TRUE(Near(at(560, 360), kRight)) << std::hex << at(560, 360);
    EXPECT_TRUE(Near(at(320, 60), kClearColour)) << std::hex << at(320, 60);
    EXPECT_TRUE(Near(at(620, 450), kClearColour)) << std::hex << at(620, 450);

    // The queue went with the frame: the next one shows only the clear colour.
    const std::vector<std::uint32_t> next = DrawQueued();
    ASSERT_EQ(next.size(), frame.size());
    EXPECT_TRUE(Near(next[80 * kWidth + 80] & 0xFFFFFF, kClearColour));
}

}  // namespace sorter_device_test
