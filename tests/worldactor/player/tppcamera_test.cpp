// The camera follower in a closed room with a wall standing in it: real box sweeps
// against the compiled world, and the world's own contents query as the judge.
#include "worldactor/player/tppcamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>

#include "engine/World/collision.h"
#include "host/configmanager.h"
#include "tests/support/movingworld.h"
#include "tests/support/vecmath_expect.h"

namespace {

// A room x, z -512..512, floor top at y 0, ceiling underside at y 400, walls 16 thick;
// in it a wall x -40..40, z 100..116, floor to ceiling, its near face at z 100.
const char* tppcamera_test_Source() {
    // Each brush gives its lowest corner, then its highest. The two x walls run the whole length
    // to z -528 and 528 and the two z walls fit between them at x -512 and 512, so the shell is
    // closed without overlapping brushes. Several tests rely on these numbers: with the standing
    // wall's faces at z 100 and 116, the centre of the camera's box can come no nearer than about
    // z 90 in front and z 126 behind.
    return "texture w gfx/test/w.bmp 64 64\n"
           "brush 0 solid -528 -16 -528 528 0 528 w w w w w w\n"
           "brush 0 solid -528 400 -528 528 416 528 w w w w w w\n"
           "brush 0 solid -528 0 -528 -512 400 528 w w w w w w\n"
           "brush 0 solid 512 0 -528 528 400 528 w w w w w w\n"
           "brush 0 solid -512 0 -528 512 400 -512 w w w w w w\n"
           "brush 0 solid -512 0 512 512 400 528 w w w w w w\n"
           "brush 0 solid -40 0 100 40 400 116 w w w w w w\n";
}

// Zero angles give the identity quaternion, so a camera placed with these starts from W 1 and X,
// Y, Z 0.
constexpr kvVector3 tppcamera_test_NoTurn{0.0f, 0.0f, 0.0f};

// Compares two orientations as turns, not as four raw numbers: a negative dot product means the
// two lie on opposite signs, and the expected one is then negated before the components are
// compared.
void tppcamera_test_ExpectQuat(const kvQuat& actual, const kvQuat& expected, float tolerance = 1e-5f) {
    // q and -q are the same turn.
    const float sign = actual.W * expected.W + actual.X * expected.X + actual.Y * expected.Y +
                               actual.Z * expected.Z <
                           0.0f
                           ? -1.0f
                           : 1.0f;
    EXPECT_NEAR(actual.W, sign * expected.W, tolerance);
    EXPECT_NEAR(actual.X, sign * expected.X, tolerance);
    EXPECT_NEAR(actual.Y, sign * expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, sign * expected.Z, tolerance);
}

// Fixture that shares one compiled room across the suite and gives every test a fresh world and
// camera. The responsiveness setting lives in the global config manager and outlasts both, so it
// is put back to its default before and after each test.
class TppCameraTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Compiled once for the suite, since the room never changes; each test loads its own world
        // from these bytes.
        bytes = new std::string(testsupport::MovingWorld::Compile(tppcamera_test_Source()));
    }
    static void TearDownTestSuite() {
        delete bytes;
        // Cleared so that a second run of the suite in the same process does not start with a
        // dangling pointer.
        bytes = nullptr;
    }
    void SetUp() override {
        world = std::make_unique<testsupport::MovingWorld>(*bytes);
        // The camera is given the address of the world's context, so the world has to be created
        // first and must outlive it.
        camera = std::make_unique<TPPCAMERA>(&world->context);
        Setting()->SetFloat(tppcamera::ResponsivenessDefault);
    }
    // Without this a test that ends at responsiveness 10 would pass that value on to tests outside
    // this fixture.
    void TearDown() override { Setting()->SetFloat(tppcamera::ResponsivenessDefault); }

    // Looks the setting up by key on each call and does not check for null; the first test below
    // asserts that it is registered.
    static Kv::IConfig* Setting() { return GetConfigManager()->Find(tppcamera::ResponsivenessKey); }

    // Places the camera at a point: the first update jumps there.
    void PlaceAt(const kvVector3& point, const kvVector3& angles = tppcamera_test_NoTurn) {
        // A new camera starts with its reset pending, which is what makes the update jump whatever
        // the dt and the responsiveness are. Reusing the old camera would only trail towards the
        // point.
        camera = std::make_unique<TPPCAMERA>(&world->context);
        camera->Update(0.0f, 0.1f, point, angles);
    }

    // True when the camera's box at the point overlaps nothing solid.
    bool BoxIsFree(const kvVector3& point) const {
        const kvVector3 mins{-tppcamera::BoxHalfSize, -tppcamera::BoxHalfSize, -tppcamera::BoxHalfSize};
        const kvVector3 maxs{tppcamera::BoxHalfSize, tppcamera::BoxHalfSize, tppcamera::BoxHalfSize};
        kvContentsInfo contents{};
        // A false result means the query found no contents to report and counts as free. Otherwise
        // only the solid bits decide, so other kinds of contents do not make the box blocked.
        if (!kvWorld_GetContents(world->engineWorld(), &point, &mins, &maxs, Collision_TestModels, 0, nullptr,
                                 nullptr, &contents))
            return true;
        return (contents.Contents & Collision_SolidMask) == 0;
    }

    // The engine's own sweep of the camera's box; fails the test when nothing is hit.
    kvCollisionInfo Sweep(const kvVector3& from, const kvVector3& to) const {
        // The same box as in BoxIsFree, so a resting place found by this sweep and the overlap
        // test agree on the camera's size.
        const kvVector3 mins{-tppcamera::BoxHalfSize, -tppcamera::BoxHalfSize, -tppcamera::BoxHalfSize};
        const kvVector3 maxs{tppcamera::BoxHalfSize, tppcamera::BoxHalfSize, tppcamera::BoxHalfSize};
        kvCollisionInfo hit{};
        // EXPECT is used because ASSERT cannot return from a function with a result. After a miss
        // the test goes on with a hit that means nothing, but it is already marked as failed.
        EXPECT_TRUE(kvWorld_Collision(world->engineWorld(), &mins, &maxs, &from, &to, Collision_SolidMask,
                                      Collision_TestModels, 0, nullptr, nullptr, &hit));
        return hit;
    }

    // Owned by the suite: allocated in SetUpTestSuite, freed in TearDownTestSuite and only read in
    // between.
    static inline std::string* bytes = nullptr;
    // Declared before the camera so that it is destroyed after it; the camera holds a pointer into
    // this world's context.
    std::unique_ptr<testsupport::MovingWorld> world;
    std::unique_ptr<TPPCAMERA> camera;
};

TEST_F(TppCameraTest, SettingIsTheRegisteredFloatWithItsRange) {
    Kv::IConfig* setting = Setting();
    ASSERT_NE(setting, nullptr);
    EXPECT_TRUE(setting->IsFloat());
    EXPECT_EQ(setting->GetMin(), 1.0f);
    EXPECT_EQ(setting->GetMax(), 10.0f);
    EXPECT_EQ(setting->GetName(), "Third Person Responsiveness");
    // A value above the range is clamped to the maximum, not refused: 25 becomes 10.
    setting->SetFloat(25.0f);
    EXPECT_EQ(*setting->GetValueFloat(), 10.0f);
}

TEST_F(TppCameraTest, FirstUpdateJumpsToTheTargetAndItsOrientation) {
    EXPECT_TRUE(camera->IsResetPending());
    const kvVector3 target{100.0f, 50.0f, -200.0f};
    const kvVector3 angles{20.0f, 45.0f, 0.0f};
    // The short dt tells a jump from trailing: even at the highest responsiveness, 10, 0.01 s
    // would cover only 0.4 of the way.
    camera->Update(0.0f, 0.01f, target, angles);
    EXPECT_FALSE(camera->IsResetPending());
    testsupport::ExpectNear(camera->GetPosition(), target);
    tppcamera_test_ExpectQuat(camera->GetOrientation(), TPPCAMERA::OrientationFromAngles(angles));
}

TEST_F(TppCameraTest, AnEyeThatIsNoNumberJumpsToTheTarget) {
    PlaceAt({0.0f, 50.0f, -100.0f});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Trailing towards a target that is not a number makes the camera's own X not a number as
    // well, which is the state this test needs.
    camera->Update(0.1f, 0.1f, {nan, 50.0f, -100.0f}, tppcamera_test_NoTurn);
    ASSERT_TRUE(std::isnan(camera->GetPosition().X));
    const kvVector3 target{200.0f, 60.0f, -300.0f};
    const kvVector3 angles{0.0f, 90.0f, 0.0f};
    // Any blend that starts from NaN stays NaN, so the camera could never recover by trailing. It
    // has to jump, and the jump must replace the orientation too.
    camera->Update(0.2f, 0.01f, target, angles);
    testsupport::ExpectNear(camera->GetPosition(), target);
    tppcamera_test_ExpectQuat(camera->GetOrientation(), TPPCAMERA::OrientationFromAngles(angles));
}

TEST_F(TppCameraTest, TrailsByTheResponsivenessFraction) {
    struct Case {
        float dt;
        float responsiveness;
        float fraction;
    };
    // The fraction is 4 * dt * responsiveness, capped at 1. So 0.05 s at 2 gives 0.4, while 0.5 s
    // at 1 would give 2 and becomes 1, which lands on the target without overshooting.
    const Case cases[] = {{0.1f, 1.0f, 0.4f}, {0.05f, 2.0f, 0.4f}, {0.1f, 2.0f, 0.8f}, {0.5f, 1.0f, 1.0f},
                          {0.02f, 10.0f, 0.8f}, {1.0f, 10.0f, 1.0f}};
    // The way from start to target is clear of the standing wall, so the sweep does not shorten
    // the move and the fraction alone sets the result.
    const kvVector3 start{-300.0f, 100.0f, -300.0f};
    const kvVector3 target{-200.0f, 150.0f, -250.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dt " << c.dt << " r " << c.responsiveness);
        Setting()->SetFloat(c.responsiveness);
        PlaceAt(start);
        camera->Update(0.1f, c.dt, target, tppcamera_test_NoTurn);
        testsupport::ExpectNear(camera->GetPosition(),
                                {start.X + (target.X - start.X) * c.fraction, start.Y + (target.Y - start.Y) * c.fraction,
                                 start.Z + (target.Z - start.Z) * c.fraction},
                                1e-3f);
        EXPECT_FALSE(camera->IsResetPending());
    }
}

TEST_F(TppCameraTest, ALiveChangeOfTheSettingAppliesAtTheNextUpdate) {
    PlaceAt({-300.0f, 100.0f, -300.0f});
    camera->Update(0.1f, 0.1f, {-200.0f, 100.0f, -300.0f}, tppcamera_test_NoTurn);
    EXPECT_NEAR(camera->GetPosition().X, -260.0f, 1e-3f);  // 0.4 of 100
    // The camera is not placed again here: the same object has to pick up the new value at its
    // next update.
    Setting()->SetFloat(2.0f);
    camera->Update(0.2f, 0.1f, {-200.0f, 100.0f, -300.0f}, tppcamera_test_NoTurn);
    EXPECT_NEAR(camera->GetPosition().X, -212.0f, 1e-3f);  // 0.8 of the 60 left
}

TEST_F(TppCameraTest, MovingDiagonallyIntoTheWallSlidesAlongItATenthOff) {
    const kvVector3 start{0.0f, 50.0f, 60.0f};
    const kvVector3 target{60.0f, 50.0f, 120.0f};
    // The box meets the near face when its centre is at about z 90, halfway along the move and at
    // x 30, where the wall still stands in front of it. The normal along -z confirms that this
    // face was hit and not the wall's edge.
    const kvCollisionInfo hit = Sweep(start, target);
    ASSERT_NEAR(hit.PlaneNormal.Z, -1.0f, 1e-5f);
    PlaceAt(start);
    // A dt of 1 caps the fraction at 1, so the whole move is asked for and only the wall can
    // shorten it.
    camera->Update(0.1f, 1.0f, target, tppcamera_test_NoTurn);
    const kvVector3 at = camera->GetPosition();
    EXPECT_NEAR(at.X, 60.0f, 1e-3f);  // the part along the wall is kept whole
    EXPECT_NEAR(at.Y, 50.0f, 1e-3f);
    // Impact is the centre of the swept box at contact, not a point on the wall's face, so the gap
    // is subtracted from it directly.
    EXPECT_NEAR(at.Z, hit.Impact.Z - tppcamera::WallGap, 1e-4f);
    EXPECT_LT(at.Z, 90.0f);
    EXPECT_FALSE(camera->IsResetPending());
    EXPECT_TRUE(BoxIsFree(at));
}

TEST_F(TppCameraTest, IntoACornerBothWallsStopIt) {
    const kvVector3 start{470.0f, 50.0f, 480.0f};
    const kvVector3 target{530.0f, 50.0f, 520.0f};
    PlaceAt(start);
    // Both room walls stand at 512, so the box's centre is held at about 502 on each axis: some 32
    // of the 60 asked along x and 22 of the 40 along z.
    camera->Update(0.1f, 1.0f, target, tppcamera_test_NoTurn);
    const kvVector3 at = camera->GetPosition();
    // Each wall is measured by its own sweep along one axis through the final position. The other
    // coordinate keeps its gap, so the second wall does not disturb the result.
    const kvCollisionInfo xWall = Sweep({at.X - 20.0f, at.Y, at.Z}, {at.X + 20.0f, at.Y, at.Z});
    const kvCollisionInfo zWall = Sweep({at.X, at.Y, at.Z - 20.0f}, {at.X, at.Y, at.Z + 20.0f});
    EXPECT_NEAR(at.X, xWall.Impact.X - tppcamera::WallGap, 1e-3f);
    EXPECT_NEAR(at.Z, zWall.Impact.Z - tppcamera::WallGap, 1e-3f);
    EXPECT_FALSE(camera->IsResetPending());  // about 50 of the 100 asked
    EXPECT_TRUE(BoxIsFree(at));
}

TEST_F(TppCameraTest, BlockedMotionSetsTheResetAndTheNextUpdateJumps) {
    struct Case {
        kvVector3 start;
        kvVector3 target;
        bool blocked;
    };
    // A reset needs a move of at least 5 that achieves less than a tenth of what was asked. In the
    // first case a tenth of 215 is 21.5, far more than the 4.97 gained; in the second a tenth of
    // 240 is 24, and 30 were gained.
    const Case cases[] = {
        {{0.0f, 50.0f, 85.0f}, {0.0f, 50.0f, 300.0f}, true},  // 4.97 of 215 achieved
        {{0.0f, 50.0f, 60.0f}, {0.0f, 50.0f, 300.0f}, false},  // 30 of 240: more than a tenth
        {{0.0f, 50.0f, 89.0f}, {0.0f, 50.0f, 93.0f}, false},  // under 5 asked never resets
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from z " << c.start.Z << " to z " << c.target.Z);
        PlaceAt(c.start);
        // A quarter turn away from the placed orientation, so a camera that turned and one that
        // did not are easy to tell apart.
        const kvVector3 angles{0.0f, 90.0f, 0.0f};
        camera->Update(0.1f, 1.0f, c.target, angles);
        EXPECT_EQ(camera->IsResetPending(), c.blocked);
        EXPECT_LT(camera->GetPosition().Z, 90.0f);
        EXPECT_TRUE(BoxIsFree(camera->GetPosition()));
        // A blocked move leaves the orientation; a free one turns it all the way (dt 1).
        if (c.blocked)
            tppcamera_test_ExpectQuat(camera->GetOrientation(), {1.0f, 0.0f, 0.0f, 0.0f});
        else
            tppcamera_test_ExpectQuat(camera->GetOrientation(), TPPCAMERA::OrientationFromAngles(angles));
        // The blocked camera must land exactly on z 300, on the far side of the wall, although
        // 0.01 s of trailing would barely move it. The jump is therefore not swept against the
        // world.
        camera->Update(0.2f, 0.01f, c.target, tppcamera_test_NoTurn);
        if (c.blocked) testsupport::ExpectNear(camera->GetPosition(), c.target);
    }
}

TEST_F(TppCameraTest, OrientationTurnsZThenXThenY) {
    constexpr float toRadians = std::numbers::pi_v<float> / 180.0f;
    // The sets with one angle check each axis and its sign. Only the last two, with all three
    // angles set, can tell one order of turns from another.
    const kvVector3 angleSets[] = {{0.0f, 0.0f, 0.0f}, {30.0f, 0.0f, 0.0f},  {0.0f, -60.0f, 0.0f},
                                   {0.0f, 0.0f, 15.0f}, {10.0f, 20.0f, 30.0f}, {-45.0f, 170.0f, -5.0f}};
    for (const kvVector3& a : angleSets) {
        SCOPED_TRACE(testing::Message() << a.X << " " << a.Y << " " << a.Z);
        kvTransform x, y, z, yx, turn;
        kvTransform_SetRotationX(&x, a.X * toRadians);
        kvTransform_SetRotationY(&y, a.Y * toRadians);
        kvTransform_SetRotationZ(&z, a.Z * toRadians);
        // The expected turn is the product Y * X * Z, built from the engine's own matrices so that
        // it does not depend on the camera's quaternion code.
        kvTransform_Multiply(&y, &x, &yx);
        kvTransform_Multiply(&yx, &z, &turn);  // z applies first, y last
        kvQuat expected;
        kvQuat_FromTransform(&turn, &expected);
        tppcamera_test_ExpectQuat(TPPCAMERA::OrientationFromAngles(a), expected);
    }
    tppcamera_test_ExpectQuat(TPPCAMERA::OrientationFromAngles({0.0f, 0.0f, 0.0f}), {1.0f, 0.0f, 0.0f, 0.0f});
}

TEST_F(TppCameraTest, OrientationSlerpsByTheResponsivenessRate) {
    struct Case {
        float dt;
        float responsiveness;
        float rate;
    };
    // The turning rate is 9 * dt * responsiveness, capped at 1, against 4 for the position: 0.02 s
    // at 2 gives 0.36, and 0.2 s at 1 would give 1.8 and becomes 1.
    const Case cases[] = {{0.05f, 1.0f, 0.45f}, {0.02f, 2.0f, 0.36f}, {0.2f, 1.0f, 1.0f}, {0.1f, 5.0f, 1.0f}};
    const kvVector3 from{0.0f, 0.0f, 0.0f};
    const kvVector3 to{20.0f, 120.0f, 0.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dt " << c.dt << " r " << c.responsiveness);
        Setting()->SetFloat(c.responsiveness);
        PlaceAt({-300.0f, 100.0f, -300.0f}, from);
        // The target stays where the camera already is, so only the orientation changes. A move of
        // length 0 does not count as blocked, which would have kept the old orientation.
        camera->Update(0.1f, c.dt, {-300.0f, 100.0f, -300.0f}, to);
        const kvQuat a = TPPCAMERA::OrientationFromAngles(from);
        const kvQuat b = TPPCAMERA::OrientationFromAngles(to);
        kvQuat expected;
        kvQuat_Slerp(&a, &b, c.rate, &expected);
        tppcamera_test_ExpectQuat(camera->GetOrientation(), expected);
    }
}

TEST_F(TppCameraTest, TransformAndDirectionComeFromTheOrientationAndPosition) {
    const kvVector3 target{-150.0f, 80.0f, 250.0f};
    const kvVector3 angles{-10.0f, 135.0f, 5.0f};
    // The first update jumps, so position and orientation are exactly the given ones and no
    // trailing enters the comparison.
    PlaceAt(target, angles);
    kvTransform transform;
    ASSERT_TRUE(camera->GetTransform(&transform));
    kvTransform expected;
    const kvQuat q = TPPCAMERA::OrientationFromAngles(angles);
    kvQuat_ToTransform(&q, &expected);
    expected.Translation = target;
    testsupport::ExpectNear(transform, expected);
    // The direction is checked twice, against the quaternion's forward and against that of the
    // returned transform, so the two ways of asking where the camera looks cannot drift apart.
    testsupport::ExpectNear(camera->GetDirection(), kvQuat_GetForward(&q));
    kvVector3 forward;
    kvTransform_GetForward(&transform, &forward);
    testsupport::ExpectNear(camera->GetDirection(), forward);
}

TEST_F(TppCameraTest, NeverEndsInsideAWallOverALongRandomWalk) {
    // A fixed seed repeats the same walk on each run with the same standard library, so a failing
    // step number can be reproduced.
    std::mt19937 random(69);
    std::uniform_real_distribution<float> step(-60.0f, 60.0f);
    // Together with the height range this keeps a random point's box inside the room's shell; only
    // the standing wall can still overlap it.
    std::uniform_real_distribution<float> anywhere(-500.0f, 500.0f);
    std::uniform_real_distribution<float> height(12.0f, 388.0f);
    std::uniform_real_distribution<float> frame(0.005f, 0.12f);
    std::uniform_int_distribution<int> dice(0, 49);
    std::uniform_real_distribution<float> response(1.0f, 10.0f);

    kvVector3 target{0.0f, 50.0f, 0.0f};
    PlaceAt(target);
    int resets = 0;
    int slides = 0;
    float time = 0.0f;
    for (int i = 0; i < 4000; ++i) {
        // Eight values over the 4000 steps, so the walk covers both slow trailing and frames that
        // ask for the whole way.
        if (i % 500 == 0) Setting()->SetFloat(response(random));
        kvVector3 next = target;
        if (dice(random) == 0) {
            next = {anywhere(random), height(random), anywhere(random)};  // a jump, often behind the wall
        } else {
            next.X += step(random);
            next.Y = std::clamp(next.Y + step(random) * 0.25f, 12.0f, 388.0f);
            next.Z += step(random);
        }
        // A target inside a wall is dropped and the last free one kept. A reset jumps straight to
        // the target without a sweep, so a solid target would put the camera into the wall by
        // itself.
        if (BoxIsFree(next)) target = next;
        const kvVector3 before = camera->GetPosition();
        const float dt = frame(random);
        time += dt;
        camera->Update(time, dt, target, {step(random), step(random) * 3.0f, 0.0f});
        const kvVector3 at = camera->GetPosition();
        ASSERT_TRUE(BoxIsFree(at)) << "step " << i << " at " << at.X << " " << at.Y << " " << at.Z << " from "
                                   << before.X << " " << before.Y << " " << before.Z;
        // The squared length has to stay 1: the orientation is blended from its own last value in
        // frame after frame, and a small error could otherwise build up.
        const float q = camera->GetOrientation().W * camera->GetOrientation().W +
                        camera->GetOrientation().X * camera->GetOrientation().X +
                        camera->GetOrientation().Y * camera->GetOrientation().Y +
                        camera->GetOrientation().Z * camera->GetOrientation().Z;
        ASSERT_NEAR(q, 1.0f, 1e-3f) << "step " << i;
        if (camera->IsResetPending()) ++resets;
        // Counts the frames in which the box rests against the standing wall: z 90 is 10 in front
        // of its near face, z 126 is 10 behind its far one.
        if (std::fabs(at.Z - 90.0f) < 0.2f || std::fabs(at.Z - 126.0f) < 0.2f) ++slides;
    }
    // The walk does reach the wall and does get stuck behind it now and then.
    EXPECT_GT(resets, 0);
    EXPECT_GT(slides, 0);
}

TEST(TppCameraNoWorld, FollowsFreelyWithoutAWorld) {
    // An empty context gives the camera no world to sweep against, so the move has to go through
    // unshortened.
    HOSTCONTEXT context{};
    TPPCAMERA camera(&context);
    camera.Update(0.0f, 0.1f, {0.0f, 0.0f, 0.0f}, tppcamera_test_NoTurn);
    // This test runs outside the fixture, so it sets the responsiveness itself. The placing update
    // above jumps and does not depend on it; the next one covers 4 * 0.1 * 1 = 0.4 of 100.
    GetConfigManager()->Find(tppcamera::ResponsivenessKey)->SetFloat(1.0f);
    camera.Update(0.1f, 0.1f, {100.0f, 0.0f, 0.0f}, tppcamera_test_NoTurn);
    EXPECT_NEAR(camera.GetPosition().X, 40.0f, 1e-4f);
}

}  // namespace
