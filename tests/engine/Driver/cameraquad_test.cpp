// A world quad seen through a moved and turned camera, clipped against the camera's
// frustum, projected into screen vertices and drawn with the driver's screen-polygon
// word on the real device (headless). The pixels read back are checked against rays cast
// through them at the quad, which knows nothing of the clipper.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/Bitmap/kvdraw.h"
#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/driverng.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/frustum.h"
#include "engine/Engine/ram.h"
#include "host/configmanager.h"
#include "tests/support/driverscene.h"
#include "tests/support/logfolder.h"

namespace {

static_assert(sizeof(kvDraw_Vertex) == 40, "the screen word reads ten floats a vertex");

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::uint32_t kClearColour = 0x203040;
constexpr float kQuadColour[3] = {200, 60, 30};
constexpr std::uint32_t kQuadPixel = 0xC83C1E;
constexpr int kRoom = 4 + kvFrustum_MaxPlanes;

kvVector3 Sum(std::initializer_list<std::pair<kvVector3, float>> terms) {
    kvVector3 out{0, 0, 0};
    for (const auto& [v, s] : terms) kvVector3_AddScaled(&out, &v, s, &out);
    return out;
}

float Dot(const kvVector3& a, const kvVector3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }

kvVector3 Minus(const kvVector3& a, const kvVector3& b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }

kvVector3 Cross(const kvVector3& a, const kvVector3& b) {
    kvVector3 out;
    kvVector3_CrossProduct(&a, &b, &out);
    return out;
}

// The screen polygon as the driver draws it: its vertices' x and y in pixel-edge units.
struct Outline {
    std::vector<std::pair<float, float>> points;

    // Inside or on every edge, whichever way the polygon winds.
    bool Contains(float x, float y) const {
        int positive = 0, negative = 0;
        const std::size_t n = points.size();
        for (std::size_t i = 0; i < n; ++i) {
            const auto [ax, ay] = points[i];
            const auto [bx, by] = points[(i + 1) % n];
            const float side = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
            positive += side > 0;
            negative += side < 0;
        }
        return n >= 3 && (positive == 0 || negative == 0);
    }
};

class CameraQuad : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        driver_ = plain_.Start(&error);  // colours reach the frame as given
        ASSERT_NE(driver_, nullptr) << error;

        const kvRect view{0, kWidth - 1, 0, kHeight - 1};
        camera_ = kvCamera_Create(1.6f, &view);
        ASSERT_NE(camera_, nullptr);
        kvTransform t;
        const kvVector3 angles{-0.2f, 0.6f, 0.0f};  // looking a little down, turned off the axes
        kvTransform_SetEulerAngles(&t, &angles);
        t.Translation = {30.0f, 3.0f, -20.0f};
        kvCamera_SetTransform(camera_, &t);
        kvTransform_GetForward(&t, &forward_);
        kvTransform_GetLeft(&t, &left_);
        kvTransform_GetUp(&t, &up_);
        position_ = t.Translation;
    }
    void TearDown() override {
        plain_.Stop();
        driver_ = nullptr;
        Ram_FreeAndNull(&camera_);
    }

    // Clips the world quad through every plane of the camera's frustum, draws what is left
    // as a fan of triangles and presents the frame. The outline is what was drawn.
    Outline DrawQuad(const kvVector3 (&world)[4], std::int32_t* clippedCount) {
        kvFrustum frustum;
        kvFrustum_SetFromCamera(&frustum, camera_);
        kvVector3 positions[2][kRoom];
        kvClipAttributes attributes[2][kRoom];
        for (int i = 0; i < 4; ++i) {
            kvCamera_TransformPoint(camera_, &world[i], &positions[0][i]);
            attributes[0][i] = {0, 0, kQuadColour[0], kQuadColour[1], kQuadColour[2], 0};
        }
        std::int32_t count = 4;
        int from = 0;
        for (int p = 0; p < frustum.NumPlanes && count > 0; ++p, from ^= 1) {
            kvFrustum_ClipToPlaneUVRGB(&frustum.Planes[p], positions[from], positions[from ^ 1], attributes[from],
                                       attributes[from ^ 1], count, &count);
        }
        *clippedCount = count;

        kvDraw_Vertex screen[kRoom];
        kvCamera_TransformVertsUVRGB(positions[from], attributes[from], screen, count, camera_);
        Outline outline;
        for (int i = 0; i < count; ++i) {
            screen[i].a = 255;  // the screen word takes alpha as a byte; it always blends
            screen[i].Flags = 0;
            outline.points.emplace_back(screen[i].x, screen[i].y);
        }

        EXPECT_EQ(driver_->SetFog(1, kClearColour, 0.0f, 1.0f), 1);  // the scene clears to the fog colour
        EXPECT_TRUE(driver_->BeginScene(0, 0, 0));
        for (int i = 1; i + 1 < count; ++i) {
            const kvDraw_Vertex triangle[3] = {screen[0], screen[i], screen[i + 1]};
            EXPECT_EQ(driver_->RenderScreenPoly(triangle, nullptr, 3, 0), 1);
        }
        auto* system = static_cast<Kv::DriverNG::System*>(driver_->System);
        EXPECT_NE(system, nullptr);
        if (system) system->flushPolyCache();
        EXPECT_EQ(driver_->EndScene(), 1);
        return outline;
    }

    // Whether the ray through a point of the screen (pixel-edge units, as the driver
    // places vertices) meets the quad in front of the camera, short of the far plane.
    bool RayHits(const kvVector3 (&world)[4], float x, float y, float farDepth) const {
        kvVector3 c[4];
        for (int i = 0; i < 4; ++i) kvCamera_TransformPoint(camera_, &world[i], &c[i]);
        const float scale = kvCamera_GetProjectionScale(camera_);
        const kvVector3 direction{(x - camera_->XCenter) / scale, (camera_->YCenter - y) / scale, -1.0f};
        const kvVector3 normal = Cross(Minus(c[1], c[0]), Minus(c[3], c[0]));
        const float along = Dot(normal, direction);
        if (along == 0) return false;
        const float t = Dot(normal, c[0]) / along;
        if (!(t > 0) || (farDepth > 0 && t > farDepth)) return false;
        const kvVector3 hit{direction.X * t, direction.Y * t, direction.Z * t};
        for (int i = 0; i < 4; ++i) {
            const kvVector3 edge = Minus(c[(i + 1) % 4], c[i]);
            if (Dot(Cross(edge, Minus(hit, c[i])), normal) < 0) return false;
        }
        return true;
    }

    // Samples the frame on a grid. A sample whose whole 7 x 7 neighbourhood is hit by the
    // rays must show the quad, one whose neighbourhood misses must show the clear colour;
    // the outline that was drawn must agree with the rays on both.
    void ExpectFrameShowsQuad(const kvVector3 (&world)[4], const Outline& outline, float farDepth) {
        const std::vector<std::uint32_t> frame = testsupport::ReadFramePixels(0, 0, kWidth, kHeight);
        ASSERT_EQ(frame.size(), std::size_t(kWidth) * kHeight);
        int inside = 0, outside = 0, wrong = 0;
        for (int py = 2; py < kHeight; py += 6) {
            for (int px = 2; px < kWidth; px += 6) {
                const float x = px + 0.5f, y = py + 0.5f;  // the pixel's centre
                int hits = 0;
                for (float dy : {-3.0f, 0.0f, 3.0f})
                    for (float dx : {-3.0f, 0.0f, 3.0f}) hits += RayHits(world, x + dx, y + dy, farDepth);
                if (hits != 0 && hits != 9) continue;
                const bool hit = hits == 9;
                (hit ? inside : outside) += 1;
                EXPECT_EQ(outline.Contains(x, y), hit) << "outline at " << px << "," << py;
                const std::uint32_t got = frame[std::size_t(py) * kWidth + px] & 0xFFFFFF;
                const std::uint32_t want = hit ? kQuadPixel : kClearColour;
                bool near = true;
                for (int shift : {16, 8, 0})
                    near = near && std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) <= 2;
                if (!near && ++wrong <= 10)
                    ADD_FAILURE() << "pixel " << px << "," << py << " is " << std::hex << got << ", expected "
                                  << want;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(inside, 300);
        EXPECT_GT(outside, 300);
    }

    testfiles::GameLogFolder logs_;
    testsupport::PlainColourDriver plain_{kWidth, kHeight};
    DRV_Driver* driver_ = nullptr;
    kvCamera* camera_ = nullptr;
    kvVector3 forward_{}, left_{}, up_{}, position_{};
};

// A tilted rectangle 20 units ahead, well inside the view: every plane keeps it whole.
TEST_F(CameraQuad, QuadInsideTheViewIsDrawnWhole) {
    kvVector3 across = Sum({{left_, 1.0f}, {forward_, 0.4f}});
    kvVector3_Normalize(&across);
    const kvVector3 centre = Sum({{position_, 1}, {forward_, 20}});
    const kvVector3 world[4] = {
        Sum({{centre, 1}, {across, 5}, {up_, 3}}),
        Sum({{centre, 1}, {across, -5}, {up_, 3}}),
        Sum({{centre, 1}, {across, -5}, {up_, -3}}),
        Sum({{centre, 1}, {across, 5}, {up_, -3}}),
    };
    std::int32_t count = 0;
    const Outline outline = DrawQuad(world, &count);
    ASSERT_EQ(count, 4);
    for (int i = 0; i < 4; ++i) {
        kvVector3 screen;
        kvCamera_TransformAndProject(camera_, &world[i], &screen);
        EXPECT_NEAR(outline.points[i].first, screen.X, 1e-3f) << i;
        EXPECT_NEAR(outline.points[i].second, screen.Y, 1e-3f) << i;
    }
    ExpectFrameShowsQuad(world, outline, 0);
}

// A floor under the camera that starts behind it, runs past both sides of the view and
// ends beyond the fog: the near, far and side planes all cut it.
TEST_F(CameraQuad, FloorPartlyBehindAndBesideTheViewIsClippedToIt) {
    kvEngine_SetCurrentFogEnd(40.0f);
    kvVector3 ahead{forward_.X, 0, forward_.Z};
    kvVector3_Normalize(&ahead);
    const kvVector3 side{-ahead.Z, 0, ahead.X};
    const kvVector3 below{position_.X, 0, position_.Z};
    const kvVector3 world[4] = {
        Sum({{below, 1}, {ahead, -10}, {side, -30}}),
        Sum({{below, 1}, {ahead, -10}, {side, 30}}),
        Sum({{below, 1}, {ahead, 60}, {side, 30}}),
        Sum({{below, 1}, {ahead, 60}, {side, -30}}),
    };
    kvVector3 behind;
    kvCamera_TransformPoint(camera_, &world[0], &behind);
    ASSERT_GT(behind.Z, 0) << "the first corner lies behind the camera";

    std::int32_t count = 0;
    const Outline outline = DrawQuad(world, &count);
    ASSERT_GE(count, 3);
    for (const auto& [x, y] : outline.points) {
        EXPECT_GE(x, 0);
        EXPECT_LE(x, kWidth - 1);
        EXPECT_GE(y, 0);
        EXPECT_LE(y, kHeight - 1);
    }
    ExpectFrameShowsQuad(world, outline, 40.0f);
}

}  // namespace
