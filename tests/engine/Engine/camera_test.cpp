/*
 * Checks the camera's projection against values worked out separately in double precision, and its
 * transforms against poses written as axes. A field of view and a pixel rectangle fix the camera's
 * angles, scale and centre; a transform then places it in the world, and the projection and
 * direction functions combine the two. Camera space has X to the right, Y up and the view along
 * negative Z, while screen Y grows downward. The fog end and the render view are engine state
 * outside the camera, so the tests that change them put them back.
 */
#include "engine/Engine/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/Engine/engine.h"
#include "engine/Engine/ram.h"
#include "engine/World/worldrender.h"
#include "tests/support/vecmath_expect.h"

// A named namespace: this file shares unity batches with other tests of the folder.
namespace camera_test {

using testsupport::ExpectNear;

// The field of view the engine manager gives its game camera.
constexpr float kGameFov = 1.9194652f;
// The edges run left, right, top, bottom, and both ends belong to the rectangle: 639 - 0 + 1 = 640
// pixels across and 479 - 0 + 1 = 480 down.
constexpr kvRect kScreen640{0, 639, 0, 479};

// Frees the camera however the test ends.
struct Camera {
    explicit Camera(float fov = kGameFov, kvRect view = kScreen640) : camera(kvCamera_Create(fov, &view)) {}
    ~Camera() { Ram_FreeAndNull(&camera); }
    // Copying is off because two holders of one pointer would both free it.
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;
    kvCamera* operator->() const { return camera; }
    kvCamera* get() const { return camera; }
    kvCamera* camera;
};

// Puts the fog end back to "fog off" whatever the test set.
struct FogEnd {
    // The fog end belongs to the engine and not to a camera, so a value left behind would change
    // the far distance of frustum boxes in later tests.
    explicit FogEnd(float end) { kvEngine_SetCurrentFogEnd(end); }
    ~FogEnd() { kvEngine_SetCurrentFogEnd(-1.0f); }
};

// The expected projection of a camera, worked out in double from the field of view and
// the rectangle alone.
struct Expected {
    double horizontal, vertical, tanH, tanV, scale, xCenter, yCenter;
};

// The tangent of half the vertical angle is k = fov * 0.375, and the horizontal one is k times
// width over height. For the game's field of view on 640 by 480, k is about 0.7198, tanH about
// 0.9597 and the scale 320 / 0.9597, about 333.4 pixels per unit of sideways offset at depth 1.
Expected Expect(double fov, kvRect r) {
    // Converting to double first keeps the subtraction out of 32-bit integers, where edges far
    // apart would overflow.
    const double width = double(r.Right) - r.Left + 1;
    const double height = double(r.Bottom) - r.Top + 1;
    const double k = fov * 0.5 * 0.75;
    Expected e{};
    e.horizontal = 2 * std::atan(width / height * k);
    e.vertical = 2 * std::atan(k);
    e.tanH = std::tan(e.horizontal / 2);
    e.tanV = std::tan(e.vertical / 2);
    e.scale = width * 0.5 / e.tanH;
    // Whole coordinates stand for pixel centres, hence the half taken off: 0 + 640 * 0.5 - 0.5 =
    // 319.5, midway between pixels 319 and 320.
    e.xCenter = r.Left + width * 0.5 - 0.5;
    e.yCenter = r.Top + height * 0.5 - 0.5;
    return e;
}

bool Finite(float v) { return std::isfinite(v); }
bool Finite(const kvVector3& v) { return Finite(v.X) && Finite(v.Y) && Finite(v.Z); }

// Compares bytes and not values, so even 0 and -0 count as different. Use it only for transforms
// that were copied or computed by the very same steps; otherwise compare with a tolerance.
void ExpectSame(const kvTransform& actual, const kvTransform& expected) {
    EXPECT_EQ(std::memcmp(&actual, &expected, sizeof actual), 0);
}

// A camera pose given by its axes in world space (right = -left, back = -forward).
struct Pose {
    kvVector3 right, up, back, position;
    kvTransform Transform() const {
        // Each group of three holds one world coordinate of right, up and back, so the axes stand
        // in the columns. Listing an axis as a row would give the inverse rotation.
        return kvTransform{right.X, up.X, back.X, right.Y, up.Y, back.Y, right.Z, up.Z, back.Z, position};
    }
    // The world point at camera-space (x, y, z).
    kvVector3 At(float x, float y, float z) const {
        // Walks from the camera's position along its axes, which is the reverse of what the camera
        // does to a world point. A point ahead needs a negative z, because the third axis points
        // back.
        return {position.X + right.X * x + up.X * y + back.X * z, position.Y + right.Y * x + up.Y * y + back.Y * z,
                position.Z + right.Z * x + up.Z * y + back.Z * z};
    }
};

// Taken against one of a pose's unit axes, this gives the vector's component along that axis,
// which is its camera-space coordinate.
float Dot(const kvVector3& a, const kvVector3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }

// Looking along (0.6, 0, -0.8), moved away from the origin.
const Pose kTurned{{0.8f, 0, 0.6f}, {0, 1, 0}, {-0.6f, 0, 0.8f}, {100, 20, -50}};
// Also pitched: forward (0.48, 0.6, -0.64), up (-0.36, 0.8, 0.48).
const Pose kTilted{{0.8f, 0, 0.6f}, {-0.36f, 0.8f, 0.48f}, {-0.48f, -0.6f, 0.64f}, {-7, 3.5f, 12}};

TEST(Camera, ScreenOf640By480) {
    Camera camera;
    ASSERT_NE(camera.get(), nullptr);
    const Expected e = Expect(kGameFov, kScreen640);
    EXPECT_EQ(camera->Width, 640.0f);
    EXPECT_EQ(camera->Height, 480.0f);
    EXPECT_FLOAT_EQ(camera->Aspect, 640.0f / 480.0f);
    EXPECT_EQ(camera->XCenter, 319.5f);
    EXPECT_EQ(camera->YCenter, 239.5f);
    EXPECT_EQ(camera->Left, 0.0f);
    EXPECT_EQ(camera->Right, 639.0f);
    EXPECT_EQ(camera->Top, 0.0f);
    EXPECT_EQ(camera->Bottom, 479.0f);
    EXPECT_NEAR(camera->HorizontalFov, e.horizontal, 1e-6);
    EXPECT_NEAR(camera->VerticalFov, e.vertical, 1e-6);
    EXPECT_NEAR(camera->TanHalfHorizontal, e.tanH, 1e-5);
    EXPECT_NEAR(camera->TanHalfVertical, e.tanV, 1e-5);
    EXPECT_NEAR(kvCamera_GetProjectionScale(camera.get()), e.scale, 1e-3);
    // Square pixels: the vertical angle gives the same scale over half the height.
    EXPECT_NEAR(kvCamera_GetProjectionScale(camera.get()), 240.0 / e.tanV, 1e-3);
    // The rectangle is wider than it is tall, so the horizontal angle is the larger one.
    EXPECT_EQ(kvCamera_GetMaxFovAngle(camera.get()), camera->HorizontalFov);
    EXPECT_EQ(camera->ZScale, 1.0f);

    float width = 0, height = 0;
    ASSERT_TRUE(kvCamera_GetSize(camera.get(), &width, &height));
    EXPECT_EQ(width, 640.0f);
    EXPECT_EQ(height, 480.0f);

    // Sine and cosine are taken in double precision from the stored float angles.
    float sine = 0, cosine = 0;
    ASSERT_TRUE(kvCamera_GetHorizontalHalfFovSinCos(camera.get(), &sine, &cosine));
    EXPECT_EQ(sine, static_cast<float>(std::sin(double{camera->HorizontalFov} * 0.5)));
    EXPECT_EQ(cosine, static_cast<float>(std::cos(double{camera->HorizontalFov} * 0.5)));
    ASSERT_TRUE(kvCamera_GetVerticalHalfFovSinCos(camera.get(), &sine, &cosine));
    EXPECT_EQ(sine, static_cast<float>(std::sin(double{camera->VerticalFov} * 0.5)));
    EXPECT_EQ(cosine, static_cast<float>(std::cos(double{camera->VerticalFov} * 0.5)));
}

TEST(Camera, AttributesForOtherRectanglesAndAngles) {
    const struct {
        const char* name;
        float fov;
        kvRect view;
    } cases[] = {
        // The engine manager's own rectangle runs to the width and height inclusive.
        {"game screen", kGameFov, {0, 640, 0, 480}},
        {"offset window", 1.2f, {100, 299, 50, 149}},
        {"portrait", 0.9f, {0, 99, 0, 299}},
        {"wide angle", 3.0f, {0, 1919, 0, 1079}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera(c.fov, c.view);
        ASSERT_NE(camera.get(), nullptr);
        const Expected e = Expect(c.fov, c.view);
        EXPECT_NEAR(camera->HorizontalFov, e.horizontal, 1e-6);
        EXPECT_NEAR(camera->VerticalFov, e.vertical, 1e-6);
        // The tolerance is relative because the scale varies widely with the rectangle and the
        // field of view.
        EXPECT_NEAR(camera->ProjectionScale, e.scale, e.scale * 1e-5);
        // The centre follows the rectangle's position: the offset window gives 100 + 200 * 0.5 -
        // 0.5 = 199.5 across and 50 + 100 * 0.5 - 0.5 = 99.5 down.
        EXPECT_FLOAT_EQ(camera->XCenter, static_cast<float>(e.xCenter));
        EXPECT_FLOAT_EQ(camera->YCenter, static_cast<float>(e.yCenter));
        // The portrait case is the one here where the vertical angle wins. Its width over height
        // is 100 / 300, so the horizontal tangent is a third of the vertical one.
        EXPECT_EQ(kvCamera_GetMaxFovAngle(camera.get()), std::fmax(camera->HorizontalFov, camera->VerticalFov));
    }
}

TEST(Camera, NearZeroFieldAnglesAreReplaced) {
    // The vertical angle is about 0.75 fov and the horizontal one fov on a 4:3 screen, so
    // some fields of view put only the vertical angle inside (-0.0001, 0.0001).
    const struct {
        float fov;
        bool horizontalReplaced, verticalReplaced;
    } cases[] = {
        {0.0f, true, true},       {-0.0f, true, true},      {0.00005f, true, true}, {-0.00005f, true, true},
        {0.00012f, false, true},  {-0.00012f, false, true}, {-1.0f, false, false},  {0.0002f, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fov);
        Camera camera(c.fov);
        ASSERT_NE(camera.get(), nullptr);
        const Expected e = Expect(c.fov, kScreen640);
        // Each angle is tested on its own. A field of 0.00012 gives a horizontal angle of 0.00012,
        // which is kept, and a vertical one of 0.00009, which becomes 0.0001. The replacement is
        // positive even for a small negative angle, while larger negative angles keep their sign.
        if (c.horizontalReplaced) EXPECT_EQ(camera->HorizontalFov, 0.0001f);
        else EXPECT_NEAR(camera->HorizontalFov, e.horizontal, std::fabs(e.horizontal) * 1e-6);
        if (c.verticalReplaced) EXPECT_EQ(camera->VerticalFov, 0.0001f);
        else EXPECT_NEAR(camera->VerticalFov, e.vertical, std::fabs(e.vertical) * 1e-6);
        EXPECT_TRUE(Finite(camera->TanHalfHorizontal));
        EXPECT_TRUE(Finite(camera->TanHalfVertical));
        // The projection scale divides by the horizontal tangent, so a zero here would make it
        // infinite and spoil each projected point.
        EXPECT_NE(camera->TanHalfHorizontal, 0.0f);
        EXPECT_NE(camera->TanHalfVertical, 0.0f);
        EXPECT_TRUE(Finite(camera->ProjectionScale));
        // The scale runs into millions for tiny angles: 320 / tan(0.00005) is about 6.4 million,
        // where neighbouring floats are 0.5 apart. A tighter tolerance would fail on rounding
        // alone.
        EXPECT_NEAR(camera->ProjectionScale, 320.0 / std::tan(double{camera->HorizontalFov} / 2), 0.5);

        const kvVector3 point{1, 1, -10};
        kvVector3 screen{};
        ASSERT_TRUE(kvCamera_Project(camera.get(), &point, &screen));
        EXPECT_TRUE(Finite(screen));
    }
}

TEST(Camera, EmptyOrInvertedRectanglesGiveFiniteValues) {
    const struct {
        const char* name;
        kvRect view;
        float width, height;  // as stored: the plain differences
    } cases[] = {
        {"empty", {0, -1, 0, -1}, 0, 0},
        {"no height", {0, 639, 0, -1}, 640, 0},
        {"no width", {0, -1, 0, 479}, 0, 480},
        {"inverted", {10, 5, 20, 3}, -4, -16},
        {"inverted width only", {50, 40, 0, 479}, -9, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera(kGameFov, c.view);
        ASSERT_NE(camera.get(), nullptr);
        // Width and Height keep the raw result even when it is zero or negative: the inverted case
        // gives 5 - 10 + 1 = -4 and 3 - 20 + 1 = -16. Code that reads these fields cannot assume a
        // positive size.
        EXPECT_EQ(camera->Width, c.width);
        EXPECT_EQ(camera->Height, c.height);
        const float derived[] = {camera->Aspect,           camera->HorizontalFov,    camera->VerticalFov,
                                 camera->TanHalfHorizontal, camera->TanHalfVertical,  camera->ProjectionScale,
                                 camera->XCenter,           camera->YCenter,          camera->SinHalfHorizontal,
                                 camera->CosHalfHorizontal, camera->SinHalfVertical,  camera->CosHalfVertical};
        for (float value : derived) EXPECT_TRUE(Finite(value)) << value;

        // A size that is not positive counts as 0.0001 for the centres.
        const float standInX = c.width > 0 ? c.width : 0.0001f;
        const float standInY = c.height > 0 ? c.height : 0.0001f;
        EXPECT_FLOAT_EQ(camera->XCenter, static_cast<float>(c.view.Left) + standInX * 0.5f - 0.5f);
        EXPECT_FLOAT_EQ(camera->YCenter, static_cast<float>(c.view.Top) + standInY * 0.5f - 0.5f);
        EXPECT_FLOAT_EQ(camera->ProjectionScale, standInX * 0.5f / camera->TanHalfHorizontal);

        kvVector3 screen{};
        const kvVector3 point{3, -2, -5};
        ASSERT_TRUE(kvCamera_Project(camera.get(), &point, &screen));
        EXPECT_TRUE(Finite(screen));
        kvVector3 direction{};
        // The direction and the frustum box work backwards from the derived values, so a zero size
        // that reached a division would show up here as infinity or NaN.
        const float length = kvCamera_ScreenPointToDirection(camera.get(), c.view.Left, c.view.Top, &direction);
        EXPECT_TRUE(Finite(length));
        EXPECT_TRUE(Finite(direction));
        kvVector3 min{}, max{};
        ASSERT_TRUE(kvCamera_GetFrustumBounds(camera.get(), &min, &max));
        EXPECT_TRUE(Finite(min));
        EXPECT_TRUE(Finite(max));
    }
}

TEST(Camera, RectanglesAtTheIntegerLimitsDoNotOverflow) {
    Camera camera(kGameFov, {INT32_MIN, INT32_MAX, 0, INT32_MAX});
    ASSERT_NE(camera.get(), nullptr);
    // The width is 2147483647 + 2147483648 + 1 = 2^32, too large for a 32-bit integer. As a power
    // of two it is exact in a float, so plain equality works.
    EXPECT_EQ(camera->Width, 4294967296.0f);
    EXPECT_EQ(camera->Height, 2147483648.0f);
    EXPECT_TRUE(Finite(camera->ProjectionScale));
    kvRect view{};
    ASSERT_TRUE(kvCamera_GetViewRect(camera.get(), &view));
    EXPECT_EQ(view.Left, INT32_MIN);
    // The edge is stored as a float, which rounds 2147483647 up to 2147483648. Reading it back
    // must stop at INT32_MAX to return the original edge.
    EXPECT_EQ(view.Right, INT32_MAX);
    EXPECT_EQ(view.Top, 0);
    EXPECT_EQ(view.Bottom, INT32_MAX);
}

TEST(Camera, SetAttributesResetsTheZScale) {
    Camera camera;
    ASSERT_TRUE(kvCamera_SetZScale(camera.get(), 0.5f));
    const kvVector3 point{0, 0, -8};
    kvVector3 screen{};
    ASSERT_TRUE(kvCamera_Project(camera.get(), &point, &screen));
    // The projected Z is the depth times the Z scale, here 8 * 0.5 = 4.
    EXPECT_FLOAT_EQ(screen.Z, 4.0f);

    const kvRect view{0, 799, 0, 599};
    ASSERT_TRUE(kvCamera_SetAttributes(camera.get(), kGameFov, &view));
    // New attributes put the Z scale back to 1, so a caller that wants another scale has to set it
    // after this call, not before.
    EXPECT_EQ(camera->ZScale, 1.0f);
    EXPECT_EQ(camera->XCenter, 399.5f);
    ASSERT_TRUE(kvCamera_Project(camera.get(), &point, &screen));
    EXPECT_FLOAT_EQ(screen.Z, 8.0f);
}

TEST(Camera, CreateWithoutRectangleKeepsAZeroRecord) {
    // A missing rectangle does not make creation fail. The camera exists, but its projection
    // values stay zero until SetAttributes succeeds.
    kvCamera* camera = kvCamera_Create(kGameFov, nullptr);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->ZScale, 1.0f);
    EXPECT_EQ(camera->Width, 0.0f);
    EXPECT_EQ(camera->ProjectionScale, 0.0f);
    EXPECT_EQ(camera->ModelSpace, 0);
    // A failed SetAttributes leaves the record as it was.
    ASSERT_TRUE(kvCamera_SetZScale(camera, 2.0f));
    EXPECT_FALSE(kvCamera_SetAttributes(camera, kGameFov, nullptr));
    EXPECT_EQ(camera->ZScale, 2.0f);
    Ram_FreeAndNull(&camera);
    EXPECT_EQ(camera, nullptr);
}

TEST(Camera, ProjectsPointsInFrontOnAndBehindThePlane) {
    Camera camera;
    ASSERT_TRUE(kvCamera_SetZScale(camera.get(), 0.5f));
    const float s = camera->ProjectionScale;
    const struct {
        const char* name;
        kvVector3 point;
        float depth;
    } cases[] = {
        {"ahead on the axis", {0, 0, -10}, 10},
        {"ahead off the axis", {2, 3, -10}, 10},
        {"ahead below left", {-4, -1.5f, -2}, 2},
        {"just past the near depth", {1, 1, -0.02f}, 0.02f},
        {"nearer than 0.01", {1, 1, -0.005f}, 0.01f},
        {"on the plane", {1, -1, 0}, 0.01f},
        {"behind", {1, 2, 5}, 0.01f},
        {"far behind", {-3, 0, 1e30f}, 0.01f},
    };
    // Depth is -Z with a floor of 0.01. The floor avoids a division by zero on the camera's plane,
    // and it keeps points behind the camera on their own side, where a negative depth would mirror
    // them through the centre.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvVector3 screen{};
        ASSERT_TRUE(kvCamera_Project(camera.get(), &c.point, &screen));
        ASSERT_TRUE(Finite(screen));
        // For the point (2, 3, -10) and a scale of about 333.4, x is 319.5 + 33.34 * 2, about
        // 386.2, and y is 239.5 - 33.34 * 3, about 139.5. The offset is subtracted for y because
        // up in camera space means a smaller row on the screen.
        const float x = 319.5f + s / c.depth * c.point.X;
        const float y = 239.5f - s / c.depth * c.point.Y;
        // Points at the depth floor land far off the screen: an X of 1 at depth 0.01 is some
        // 33,340 pixels from the centre. The tolerance therefore grows with the value.
        EXPECT_NEAR(screen.X, x, std::fabs(x) * 1e-5f + 1e-3f);
        EXPECT_NEAR(screen.Y, y, std::fabs(y) * 1e-5f + 1e-3f);
        // Z is scaled after the floor is applied, so a point behind the camera reports 0.01 * 0.5
        // = 0.005 and never a negative depth.
        EXPECT_FLOAT_EQ(screen.Z, c.depth * 0.5f);
    }
}

TEST(Camera, ProjectClampedStopsAtEachEdge) {
    // An offset rectangle, so that an edge at 0 cannot pass by accident.
    Camera camera(1.2f, {100, 299, 50, 149});
    const float xc = camera->XCenter, yc = camera->YCenter;
    const struct {
        const char* name;
        kvVector3 point;
        float x, y;  // NaN: not clamped, as Project gives it
    } cases[] = {
        {"inside", {0.1f, -0.1f, -10}, NAN, NAN},
        {"centre", {0, 0, -3}, xc, yc},
        {"past the left", {-1000, 0, -10}, 100, yc},
        {"past the right", {1000, 0, -10}, 299, yc},
        {"past the top", {0, 1000, -10}, xc, 50},
        {"past the bottom", {0, -1000, -10}, xc, 149},
        {"past top and left", {-50, 50, -1}, 100, 50},
        {"past bottom and right", {50, -50, -1}, 299, 149},
        {"behind the camera", {1, 1, 2}, 299, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvVector3 plain{}, clamped{};
        // The plain projection gives the reference for unclamped values. The point (1, 1, 2)
        // behind the camera is taken at depth 0.01, which with a scale of about 111.1 throws it
        // some 11,110 pixels right and up, so clamping leaves it in the top right corner.
        ASSERT_TRUE(kvCamera_Project(camera.get(), &c.point, &plain));
        ASSERT_TRUE(kvCamera_ProjectClamped(camera.get(), &c.point, &clamped));
        EXPECT_FLOAT_EQ(clamped.X, std::isnan(c.x) ? plain.X : c.x);
        EXPECT_FLOAT_EQ(clamped.Y, std::isnan(c.y) ? plain.Y : c.y);
        // Clamping touches only X and Y; the depth passes through unchanged.
        EXPECT_EQ(clamped.Z, plain.Z);
        EXPECT_GE(clamped.X, 100.0f);
        EXPECT_LE(clamped.X, 299.0f);
        EXPECT_GE(clamped.Y, 50.0f);
        EXPECT_LE(clamped.Y, 149.0f);
    }
}

TEST(Camera, SetTransformKeepsTheInverse) {
    Camera camera;
    const kvTransform toWorld = kTilted.Transform();
    ASSERT_TRUE(kvCamera_SetTransform(camera.get(), &toWorld));
    ExpectSame(*kvCamera_GetTransform(camera.get()), toWorld);
    ExpectNear(*kvCamera_GetPosition(camera.get()), kTilted.position, 0);

    kvTransform product;
    // Multiplying the world-to-camera transform by the camera-to-world one must give the identity,
    // which shows that SetTransform refreshed the stored inverse along with the transform.
    kvTransform_Multiply(kvCamera_GetViewTransform(camera.get()), &toWorld, &product);
    kvTransform identity;
    kvTransform_SetIdentity(&identity);
    const float* p = &product.AX;
    const float* i = &identity.AX;
    // Reads each transform as twelve floats in a row starting at AX: nine axis components, then
    // the three of the position.
    for (int n = 0; n < 12; ++n) EXPECT_NEAR(p[n], i[n], 1e-5f) << "element " << n;
}

TEST(Camera, TransformAndProjectForAMovedAndTurnedCamera) {
    for (const Pose* pose : {&kTurned, &kTilted}) {
        SCOPED_TRACE(pose == &kTurned ? "turned" : "tilted");
        Camera camera;
        const kvTransform toWorld = pose->Transform();
        ASSERT_TRUE(kvCamera_SetTransform(camera.get(), &toWorld));
        const float s = camera->ProjectionScale;

        // 10 ahead, 2 to the right and 3 up from the camera.
        const kvVector3 world = pose->At(2, 3, -10);
        kvVector3 local{};
        ASSERT_TRUE(kvCamera_TransformPoint(camera.get(), &world, &local));
        ExpectNear(local, {2, 3, -10}, 1e-4f);
        kvVector3 screen{};
        ASSERT_TRUE(kvCamera_TransformAndProject(camera.get(), &world, &screen));
        // The expected values use only the camera-space offsets, so the pose has to cancel out
        // completely, rotation and position alike.
        EXPECT_NEAR(screen.X, 319.5f + s / 10 * 2, 1e-2f);
        EXPECT_NEAR(screen.Y, 239.5f - s / 10 * 3, 1e-2f);
        EXPECT_NEAR(screen.Z, 10.0f, 1e-4f);

        // The same point behind the camera projects at depth 0.01.
        const kvVector3 behind = pose->At(2, 3, 10);
        ASSERT_TRUE(kvCamera_TransformAndProject(camera.get(), &behind, &screen));
        EXPECT_NEAR(screen.Z, 0.01f, 1e-6f);
        // The wide tolerance comes from the small depth. One unit sideways is s / 0.01, about
        // 33,340 pixels, so a rounding error of 0.0001 in the camera-space X already moves the
        // result by about 3 pixels.
        EXPECT_NEAR(screen.X, 319.5f + s / 0.01f * 2, 20.0f);
    }
}

TEST(Camera, CentrePixelLooksForward) {
    // The engine manager's rectangle puts the centre on a whole pixel (320, 240).
    Camera camera(kGameFov, {0, 640, 0, 480});
    ASSERT_EQ(camera->XCenter, 320.0f);
    ASSERT_EQ(camera->YCenter, 240.0f);
    for (const Pose* pose : {&kTurned, &kTilted}) {
        const kvTransform toWorld = pose->Transform();
        ASSERT_TRUE(kvCamera_SetTransform(camera.get(), &toWorld));
        kvVector3 direction{};
        // The return value is the ray's length before it was normalised. The ray goes one unit
        // ahead plus its sideways offsets, and at the exact centre those are zero, which leaves 1.
        EXPECT_FLOAT_EQ(kvCamera_ScreenPointToDirection(camera.get(), 320, 240, &direction), 1.0f);
        const kvVector3 forward{-pose->back.X, -pose->back.Y, -pose->back.Z};
        ExpectNear(direction, forward, 1e-6f);
    }
}

TEST(Camera, PixelDirectionsProjectBackToTheirPixels) {
    Camera camera;
    const kvTransform toWorld = kTilted.Transform();
    ASSERT_TRUE(kvCamera_SetTransform(camera.get(), &toWorld));
    // The outermost pixel centres lie 319.5 pixels from the middle, while the tangent belongs to
    // the rectangle's outer edge at 320. This gives a of about 0.9582 and b of about 0.7183, so a
    // corner ray is sqrt(1 + a * a + b * b), about 1.560 long.
    const double a = 319.5 / 320 * camera->TanHalfHorizontal;  // corner offsets per unit ahead
    const double b = 239.5 / 240 * camera->TanHalfVertical;
    const std::int32_t pixels[][2] = {{0, 0}, {639, 0}, {639, 479}, {0, 479}, {100, 400}, {319, 239}};
    for (const auto& pixel : pixels) {
        SCOPED_TRACE(testing::Message() << pixel[0] << ", " << pixel[1]);
        kvVector3 direction{};
        const float length = kvCamera_ScreenPointToDirection(camera.get(), pixel[0], pixel[1], &direction);
        EXPECT_NEAR(kvVector3_Length(&direction), 1.0f, 1e-6f);
        // The four corners differ only in the signs of their offsets, so one expected length
        // serves them all.
        const bool corner = (pixel[0] == 0 || pixel[0] == 639) && (pixel[1] == 0 || pixel[1] == 479);
        if (corner) {
            EXPECT_NEAR(length, std::sqrt(1 + a * a + b * b), 1e-5);
        }

        // In camera space the direction points ahead, right for pixels right of the centre.
        const float x = Dot(direction, kTilted.right);
        const float y = Dot(direction, kTilted.up);
        const float z = Dot(direction, kTilted.back);
        EXPECT_LT(z, 0.0f);
        // The centre lies between pixels at 319.5 and 239.5, so no whole pixel has a zero offset
        // and the sign is always defined. Pixel (319, 239) is just left of the centre and above
        // it, giving a negative x and a positive y.
        EXPECT_EQ(x > 0, pixel[0] > 319.5f);
        EXPECT_EQ(y > 0, pixel[1] < 239.5f);

        kvVector3 world;
        kvVector3_AddScaled(&kTilted.position, &direction, 50.0f, &world);
        kvVector3 screen{};
        ASSERT_TRUE(kvCamera_TransformAndProject(camera.get(), &world, &screen));
        EXPECT_NEAR(screen.X, static_cast<float>(pixel[0]), 2e-3f);
        EXPECT_NEAR(screen.Y, static_cast<float>(pixel[1]), 2e-3f);
        // The point is 50 units along the ray, which is not 50 units deep. Only the part of the
        // unit direction that points ahead counts: at a corner, 50 / 1.560 is a depth of about 32.
        EXPECT_NEAR(screen.Z, -50.0f * z, 1e-3f);
    }
}

TEST(Camera, ModelTransformSetAndCleared) {
    Camera camera;
    const kvTransform toWorld = kTurned.Transform();
    ASSERT_TRUE(kvCamera_SetTransform(camera.get(), &toWorld));
    // Copied by value, because the getter returns a pointer and the checks below need the state
    // from before the model was set.
    const kvTransform view = *kvCamera_GetViewTransform(camera.get());
    // Addresses are compared here, not contents: with no model set, the active getters hand out
    // the world transform and position themselves.
    EXPECT_EQ(kvCamera_GetActiveTransform(camera.get()), kvCamera_GetTransform(camera.get()));
    EXPECT_EQ(kvCamera_GetActivePosition(camera.get()), kvCamera_GetPosition(camera.get()));

    const kvTransform model = kTilted.Transform();
    ASSERT_TRUE(kvCamera_SetModelTransform(camera.get(), &model));
    EXPECT_NE(camera->ModelSpace, 0);
    ExpectSame(*kvCamera_GetActiveTransform(camera.get()), model);
    ExpectNear(*kvCamera_GetActivePosition(camera.get()), kTilted.position, 0);
    kvTransform inverse;
    kvTransform_InvertOrthonormal(&model, &inverse);
    // Byte equality holds only while the camera inverts by the same steps as
    // kvTransform_InvertOrthonormal. Another formula with an equal result on paper could differ in
    // the last bits and fail here.
    ExpectSame(camera->ModelInverse, inverse);
    // The world side is untouched.
    ExpectSame(*kvCamera_GetTransform(camera.get()), toWorld);
    ExpectSame(*kvCamera_GetViewTransform(camera.get()), view);
    ExpectNear(*kvCamera_GetPosition(camera.get()), kTurned.position, 0);

    // A null model is a valid request to go back to world space and not a missing argument, so the
    // call succeeds. It switches the active transform without erasing the model's data.
    ASSERT_TRUE(kvCamera_SetModelTransform(camera.get(), nullptr));
    EXPECT_EQ(camera->ModelSpace, 0);
    EXPECT_EQ(kvCamera_GetActiveTransform(camera.get()), kvCamera_GetTransform(camera.get()));
    EXPECT_EQ(kvCamera_GetActivePosition(camera.get()), kvCamera_GetPosition(camera.get()));
    ExpectSame(*kvCamera_GetActiveTransform(camera.get()), toWorld);
    // What was stored for the model stays.
    ExpectSame(camera->ModelTransform, model);
    ExpectSame(camera->ModelInverse, inverse);
    ExpectNear(camera->ModelPosition, kTilted.position, 0);
    ExpectSame(*kvCamera_GetViewTransform(camera.get()), view);
}

TEST(Camera, ViewRectTruncatesTheStoredFloats) {
    Camera camera(kGameFov, {12, 345, -6, 789});
    kvRect view{};
    ASSERT_TRUE(kvCamera_GetViewRect(camera.get(), &view));
    EXPECT_EQ(view.Left, 12);
    EXPECT_EQ(view.Right, 345);
    EXPECT_EQ(view.Top, -6);
    EXPECT_EQ(view.Bottom, 789);

    const struct {
        float stored;
        std::int32_t truncated;
    } cases[] = {
        {10.9f, 10}, {-3.7f, -3}, {0.99f, 0}, {-0.5f, 0}, {16777216.0f, 16777216},
        {2147483648.0f, INT32_MAX}, {1e20f, INT32_MAX}, {-2147483648.0f, INT32_MIN}, {-1e20f, INT32_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Written straight into the fields, because a kvRect carries whole numbers and could not
        // bring fractions or such large values into the camera.
        camera->Left = camera->Right = camera->Top = camera->Bottom = c.stored;
        ASSERT_TRUE(kvCamera_GetViewRect(camera.get(), &view));
        // Conversion cuts toward zero, so -3.7 gives -3 and not -4, and values outside the 32-bit
        // range stop at its limits. A plain cast of such a value is undefined in C++, so the range
        // must be checked before converting.
        EXPECT_EQ(view.Left, c.truncated);
        EXPECT_EQ(view.Right, c.truncated);
        EXPECT_EQ(view.Top, c.truncated);
        EXPECT_EQ(view.Bottom, c.truncated);
    }
}

TEST(Camera, FrustumBoxReachesTheFarDistance) {
    // Looking down -Z, and turned a quarter to look down -X (right is then -Z).
    const Pose ahead{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, -20, 30}};
    const Pose sideways{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {10, -20, 30}};
    const struct {
        float fogEnd;
        float far;
    } fogs[] = {{-1, 100000}, {-0.5f, 100000}, {1000, 1500}, {0, 0}};
    for (const Pose* pose : {&ahead, &sideways}) {
        // A negative fog end selects the far distance 100000; otherwise it is one and a half times
        // the fog end, so 1000 gives 1500. A fog end of 0 gives 0, which shrinks the box to the
        // camera's position.
        for (const auto& fog : fogs) {
            SCOPED_TRACE(testing::Message() << (pose == &ahead ? "ahead" : "sideways") << ", fog end " << fog.fogEnd);
            FogEnd end(fog.fogEnd);
            Camera camera;
            const kvTransform toWorld = pose->Transform();
            ASSERT_TRUE(kvCamera_SetTransform(camera.get(), &toWorld));
            // Corner rays leave at (+-a, +-b, -1) / l in camera space.
            const double a = 319.5 / 320 * camera->TanHalfHorizontal;
            const double b = 239.5 / 240 * camera->TanHalfVertical;
            const double l = std::sqrt(1 + a * a + b * b);
            // The far distance is measured along the corner rays and not straight ahead. With a
            // distance of 1500 and l of about 1.560, the box reaches about 961 deep, 921 to each
            // side and 691 up and down.
            const double across = fog.far * a / l, upDown = fog.far * b / l, depth = fog.far / l;
            const kvVector3& p = pose->position;
            kvVector3 min{}, max{};
            ASSERT_TRUE(kvCamera_GetFrustumBounds(camera.get(), &min, &max));
            // The fixed part of the tolerance is what remains for a fog end of 0, where the
            // relative part vanishes.
            const float tolerance = fog.far * 1e-5f + 1e-4f;
            EXPECT_NEAR(min.Y, p.Y - upDown, tolerance);
            EXPECT_NEAR(max.Y, p.Y + upDown, tolerance);
            if (pose == &ahead) {
                EXPECT_NEAR(min.X, p.X - across, tolerance);
                EXPECT_NEAR(max.X, p.X + across, tolerance);
                EXPECT_NEAR(min.Z, p.Z - depth, tolerance);
                EXPECT_EQ(max.Z, p.Z);  // the camera itself bounds the box behind
            } else {
                // Forward is world -X and right is world -Z in this pose, so the depth appears on
                // X and the sideways reach on Z.
                EXPECT_NEAR(min.X, p.X - depth, tolerance);
                EXPECT_EQ(max.X, p.X);
                EXPECT_NEAR(min.Z, p.Z - across, tolerance);
                EXPECT_NEAR(max.Z, p.Z + across, tolerance);
            }
            // The box's low corner is where one corner ray ends: the far distance away.
            EXPECT_NEAR(kvVector3_DistanceBetween(&min, &p), fog.far, tolerance);
        }
    }
    // Shows that the FogEnd helper restored the engine's value after the last case, which later
    // frustum tests depend on.
    EXPECT_EQ(kvEngine_GetCurrentFogEnd(), -1.0f);
}

TEST(Camera, FrustumBoxOfAnOffsetRectangleUsesItsCorners) {
    // Rays through the stored corners, not through the screen's: an off-centre window's
    // box leans to the side its rectangle lies on.
    Camera camera(1.2f, {100, 299, 50, 149});
    kvTransform identity;
    kvTransform_SetIdentity(&identity);
    // With the identity, camera and world axes agree and the camera sits at the origin, so a
    // corner direction times the far distance is directly a limit of the box.
    ASSERT_TRUE(kvCamera_SetTransform(camera.get(), &identity));
    kvVector3 min{}, max{};
    ASSERT_TRUE(kvCamera_GetFrustumBounds(camera.get(), &min, &max));
    kvVector3 topLeft{}, bottomRight{};
    kvCamera_ScreenPointToDirection(camera.get(), 100, 50, &topLeft);
    kvCamera_ScreenPointToDirection(camera.get(), 299, 149, &bottomRight);
    // The factor 100000 is the far distance for a negative fog end, so this test needs fog to be
    // off when it starts.
    EXPECT_NEAR(min.X, topLeft.X * 100000, 0.5f);
    EXPECT_NEAR(max.X, bottomRight.X * 100000, 0.5f);
    // The top row gives the largest Y because rows count downward while world Y points up.
    EXPECT_NEAR(max.Y, topLeft.Y * 100000, 0.5f);
    EXPECT_NEAR(min.Y, bottomRight.Y * 100000, 0.5f);
    EXPECT_LT(min.X, 0.0f);
    EXPECT_GT(max.X, 0.0f);
}

TEST(Camera, SetRenderViewFillsTheRenderView) {
    kvRenderView* view = World_GetRenderView();
    // The render view is shared, so all of it is copied here and written back at the end of the
    // test.
    const kvRenderView saved = *view;
    std::memset(view, 0xFF, sizeof *view);  // NaN everywhere, so a field left out shows

    Camera camera;
    const kvTransform toWorld = kTilted.Transform();
    ASSERT_TRUE(kvCamera_SetTransform(camera.get(), &toWorld));
    ASSERT_TRUE(kvCamera_SetZScale(camera.get(), 0.5f));
    ASSERT_TRUE(kvCamera_SetRenderView(camera.get()));

    const float s = camera->ProjectionScale;
    // Both scales carry a minus sign, and their inverses keep it: with a scale of about 333.4, the
    // inverse is about -0.0030.
    EXPECT_EQ(view->XScale, -s);
    EXPECT_EQ(view->YScale, -s);
    EXPECT_FLOAT_EQ(view->InvXScale, -1.0f / s);
    EXPECT_FLOAT_EQ(view->InvYScale, -1.0f / s);
    EXPECT_EQ(view->XCenter, 319.5f);
    EXPECT_EQ(view->YCenter, 239.5f);
    ExpectSame(view->WorldToCamera, *kvCamera_GetViewTransform(camera.get()));
    ExpectNear(view->CameraPosition, kTilted.position, 0);
    EXPECT_EQ(view->ZScale, 0.5f);
    // The position turned into camera axes: its components along right, up and back.
    const kvVector3& p = kTilted.position;
    // For the position (-7, 3.5, 12) the components are about 1.6 along right, 11.08 along up and
    // 8.94 along back. They are not negated, unlike the translation inside the world-to-camera
    // transform.
    ExpectNear(view->RotatedPosition, {Dot(p, kTilted.right), Dot(p, kTilted.up), Dot(p, kTilted.back)}, 1e-4f);

    *view = saved;
}

TEST(Camera, MissingArgumentsFail) {
    Camera camera;
    kvCamera* c = camera.get();
    const kvTransform t = kTurned.Transform();
    const kvRect r = kScreen640;
    kvVector3 v{}, out{};
    kvRect rect{};
    float a = 0, b = 0;
    // Failure is reported by the return value alone: false from setters and conversions, null from
    // pointer getters and 0 from those that return a number.
    EXPECT_FALSE(kvCamera_SetAttributes(nullptr, kGameFov, &r));
    EXPECT_FALSE(kvCamera_SetTransform(nullptr, &t));
    EXPECT_FALSE(kvCamera_SetTransform(c, nullptr));
    // Only the missing camera is an error here, since a null model has a meaning of its own.
    EXPECT_FALSE(kvCamera_SetModelTransform(nullptr, &t));
    EXPECT_FALSE(kvCamera_SetZScale(nullptr, 1));
    EXPECT_EQ(kvCamera_GetTransform(nullptr), nullptr);
    EXPECT_EQ(kvCamera_GetViewTransform(nullptr), nullptr);
    EXPECT_EQ(kvCamera_GetPosition(nullptr), nullptr);
    EXPECT_EQ(kvCamera_GetActiveTransform(nullptr), nullptr);
    EXPECT_EQ(kvCamera_GetActivePosition(nullptr), nullptr);
    EXPECT_FALSE(kvCamera_GetViewRect(nullptr, &rect));
    EXPECT_FALSE(kvCamera_GetViewRect(c, nullptr));
    // Both outputs are required; a caller that wants just one of the two sizes must still supply a
    // place for the other.
    EXPECT_FALSE(kvCamera_GetSize(c, &a, nullptr));
    EXPECT_FALSE(kvCamera_GetSize(c, nullptr, &b));
    EXPECT_EQ(kvCamera_GetMaxFovAngle(nullptr), 0.0f);
    EXPECT_EQ(kvCamera_GetProjectionScale(nullptr), 0.0f);
    EXPECT_FALSE(kvCamera_GetHorizontalHalfFovSinCos(c, nullptr, &b));
    EXPECT_FALSE(kvCamera_GetVerticalHalfFovSinCos(nullptr, &a, &b));
    EXPECT_FALSE(kvCamera_TransformPoint(c, nullptr, &out));
    EXPECT_FALSE(kvCamera_Project(c, &v, nullptr));
    EXPECT_FALSE(kvCamera_ProjectClamped(nullptr, &v, &out));
    EXPECT_FALSE(kvCamera_TransformAndProject(nullptr, &v, &out));
    EXPECT_FALSE(kvCamera_TransformAndProject(c, &v, nullptr));
    // Zero cannot be mistaken for a real result, because a ray is one unit ahead plus its offsets
    // and so at least 1 long.
    EXPECT_EQ(kvCamera_ScreenPointToDirection(c, 0, 0, nullptr), 0.0f);
    EXPECT_FALSE(kvCamera_GetFrustumBounds(c, nullptr, &out));
    EXPECT_FALSE(kvCamera_SetRenderView(nullptr));
    // The camera itself came through untouched.
    EXPECT_EQ(c->Width, 640.0f);
    EXPECT_EQ(c->ZScale, 1.0f);
}

}  // namespace camera_test
