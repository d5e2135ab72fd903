/*
 * Checks rigid bodies, the joints between them and the system that steps them. Each object keeps
 * two state records: a sub-step sums the forces into the active one, lets the joints add theirs,
 * integrates into the other and then makes that one active. Tests either call
 * kvPhysicsObject_PrepareStep, kvPhysicsSystem_SolveConstraints and kvPhysicsObject_Integrate by
 * hand to see the values between them, or run whole frames through kvPhysicsSystem_Iterate.
 * Locations, sizes and anchors go in as world units and are held in physics units, which are world
 * units times the scale. Scene builds and frees the objects and joints that most system and joint
 * tests share.
 */
#include "engine/Actor/physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/support/engineerrors.h"
#include "tests/support/vecmath_expect.h"

namespace physicstest {

constexpr float kScale = 0.01f;  // the world actors' physics scale

// The defaults describe a body of mass 1 that nothing acts on, so a test names just the fields it
// is about. Designated initialisers must follow the order of declaration, so moving a field breaks
// the calls that name it.
struct BoxDesc {
    kvVector3 location = {0, 0, 0};
    float mass = 1.0f;
    std::int32_t gravity = 0;
    std::int32_t persistent = 0;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    float halfSize = 50.0f;  // world units: one physics unit across at kScale
    float scale = kScale;
};

// The corners lie evenly around zero and the location is passed on its own. The result may be null
// when mass or scale is refused, and the caller has to destroy it.
kvPhysicsObject* MakeBox(const BoxDesc& desc) {
    const kvVector3 min = {-desc.halfSize, -desc.halfSize, -desc.halfSize};
    const kvVector3 max = {desc.halfSize, desc.halfSize, desc.halfSize};
    return kvPhysicsObject_Create(&desc.location, desc.mass, desc.gravity, desc.persistent, desc.linearDamping,
                                  desc.angularDamping, &min, &max, desc.scale);
}

// Owns what a test builds, so every path frees it.
class Scene {
public:
    Scene() : system(kvPhysicsSystem_Create()) {}
    ~Scene() {
        // The system goes first, then the joints that point at objects, then the objects.
        // Destroying the system does not free what was added to it, which is why both lists are
        // walked here. The loops take references because each destroy clears the pointer it is
        // given.
        kvPhysicsSystem_Destroy(&system);
        for (kvPhysicsJoint*& joint : joints) kvPhysicsJoint_Destroy(&joint);
        for (kvPhysicsObject*& object : objects) kvPhysicsObject_Destroy(&object);
    }
    kvPhysicsObject* Add(const BoxDesc& desc, bool toSystem = true) {
        kvPhysicsObject* object = MakeBox(desc);
        EXPECT_NE(object, nullptr);
        // Storing the pointer right after creation hands it to the destructor, whatever the checks
        // below find.
        objects.push_back(object);
        if (toSystem) {
            EXPECT_EQ(kvPhysicsSystem_AddObject(system, object), 1);
        }
        return object;
    }
    // The anchor is in world units and is scaled on creation. Both objects should be in place and
    // turned as wanted before this call, since the joint takes its offsets from where they are. A
    // fixed point passes null for the second object.
    kvPhysicsJoint* Join(std::int32_t kind, kvVector3 anchor, kvPhysicsObject* one, kvPhysicsObject* two,
                         float timeValue = 0.01f) {
        kvPhysicsJoint* joint = kvPhysicsJoint_Create(kind, &anchor, timeValue, one, two, kScale);
        EXPECT_NE(joint, nullptr);
        joints.push_back(joint);
        EXPECT_EQ(kvPhysicsSystem_AddJoint(system, joint), 1);
        return joint;
    }
    // A jointed pair far from everything else, so the system takes five sub-steps.
    void AddSomeJoint() {
        kvPhysicsObject* held = Add({.location = {5000, 0, 0}});
        // The anchor is the box's own location and no gravity acts on the box, so the joint starts
        // without any error to correct.
        Join(kvPhysicsJoint_FixedPoint, {5000, 0, 0}, held, nullptr);
    }

    kvPhysicsSystem* system;
    std::vector<kvPhysicsObject*> objects;
    std::vector<kvPhysicsJoint*> joints;
};

kvVector3 Velocity(const kvPhysicsObject* object) {
    kvVector3 v;
    // The records swap with each sub-step, so the index is asked for at every read; a fixed index
    // would return old values after an odd number of steps.
    kvPhysicsObject_GetLinearVelocity(object, &v, kvPhysicsObject_GetActiveState(object));
    return v;
}

kvVector3 RawLocation(const kvPhysicsObject* object) {
    kvVector3 p;
    kvPhysicsObject_GetRawLocation(object, &p, kvPhysicsObject_GetActiveState(object));
    return p;
}

// (1 - d) taken n times, the way a sub-step takes it.
float Damped(float damping, int times) {
    float v = 1.0f;
    // Repeated multiplication rounds like the steps it is compared with, which a call to pow need
    // not do. A damping of 0.1 leaves 0.9 after one step and about 0.59049 after five.
    for (int i = 0; i < times; ++i) v *= 1.0f - damping;
    return v;
}

TEST(PhysicsObject, BoxInertiaFollowsItsSizeInPhysicsUnits) {
    // 200 world units at scale 0.01: a box 2 × 2 × 2 of mass 12.
    kvPhysicsObject* cube = MakeBox({.mass = 12.0f, .halfSize = 100.0f});
    ASSERT_NE(cube, nullptr);
    Mat3x3 inertia, inverse;
    kvPhysicsObject_GetInertia(cube, &inertia);
    kvPhysicsObject_GetInverseInertia(cube, &inverse);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // A solid box has m / 12 times the sum of the squares of its two other sides on each
            // axis: 12 / 12 × (4 + 4) = 8, and the inverse is 0.125.
            EXPECT_FLOAT_EQ(inertia.M[r][c], r == c ? 8.0f : 0.0f);
            EXPECT_FLOAT_EQ(inverse.M[r][c], r == c ? 0.125f : 0.0f);
        }
    EXPECT_FLOAT_EQ(kvPhysicsObject_GetInverseMass(cube), 1.0f / 12.0f);
    EXPECT_FLOAT_EQ(kvPhysicsObject_GetPhysicsScale(cube), kScale);
    kvPhysicsObject_Destroy(&cube);
    EXPECT_EQ(cube, nullptr);

    // Uneven sides: each axis takes the two other sides.
    const kvVector3 min = {0, 0, 0}, max = {100, 200, 300}, at = {0, 0, 0};
    kvPhysicsObject* slab = kvPhysicsObject_Create(&at, 12.0f, 0, 0, 0, 0, &min, &max, kScale);
    ASSERT_NE(slab, nullptr);
    kvPhysicsObject_GetInertia(slab, &inertia);
    EXPECT_FLOAT_EQ(inertia.M[0][0], 4 + 9);
    EXPECT_FLOAT_EQ(inertia.M[1][1], 1 + 9);
    EXPECT_FLOAT_EQ(inertia.M[2][2], 1 + 4);
    kvPhysicsObject_Destroy(&slab);
}

// The start location is kept apart from the transform, so a new object at 100 has an identity
// transform in both records. A reader who wants the place of the object must therefore ask for the
// location, not for the transform's translation.
TEST(PhysicsObject, LocationIsInWorldUnitsAndTheTransformHoldsOnlyTheMovement) {
    kvPhysicsObject* box = MakeBox({.location = {100, 0, 0}});
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(kvPhysicsObject_GetActiveState(box), 0);
    kvVector3 location, raw;
    kvTransform transform, rawTransform, identity;
    kvTransform_SetIdentity(&identity);
    for (std::int32_t state : {0, 1}) {
        kvPhysicsObject_GetLocation(box, &location, state);
        kvPhysicsObject_GetRawLocation(box, &raw, state);
        kvPhysicsObject_GetTransform(box, &transform, state);
        kvPhysicsObject_GetRawTransform(box, &rawTransform, state);
        testsupport::ExpectNear(location, kvVector3{100, 0, 0});
        testsupport::ExpectNear(raw, kvVector3{1, 0, 0});
        testsupport::ExpectNear(transform, identity);
        testsupport::ExpectNear(rawTransform, identity);
        EXPECT_FLOAT_EQ(box->States[state].Orientation.W, 1.0f);
    }
    // A movement of 0.5 physics units reads as 50 world units.
    box->States[0].Transform.Translation = {0, 0.5f, 0};
    kvPhysicsObject_GetLocation(box, &location, 0);
    kvPhysicsObject_GetTransform(box, &transform, 0);
    testsupport::ExpectNear(location, kvVector3{100, 50, 0}, 1e-3f);
    testsupport::ExpectNear(transform.Translation, kvVector3{0, 50, 0}, 1e-3f);
    kvPhysicsObject_Destroy(&box);
}

// Mass is inverted and the scale divides on the way back to world units, so zero, negative and NaN
// values are refused for both, and an infinite mass too. Each refusal returns null and reports one
// error.
TEST(PhysicsObject, RefusesMassesAndScalesThatAreNotPositive) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float mass, scale;
    } cases[] = {{0, kScale}, {-1, kScale}, {nan, kScale}, {inf, kScale}, {1, 0}, {1, -0.01f}, {1, nan}};
    for (const auto& c : cases) {
        testsupport::EngineErrors errors;
        kvPhysicsObject* object = MakeBox({.mass = c.mass, .scale = c.scale});
        EXPECT_EQ(object, nullptr) << "mass " << c.mass << " scale " << c.scale;
        EXPECT_EQ(errors.Count(), 1);
        // The pointer is null when the test passes, and destroying it then does nothing; if an
        // object was made after all, this frees it.
        kvPhysicsObject_Destroy(&object);
    }
}

// With no size the inertia is 0, and its plain inverse would be infinite. The inverse is held at 0
// instead, so a torque has no effect and the orientation stays finite.
TEST(PhysicsObject, APointSizedBoxDoesNotTurnInfinitely) {
    kvPhysicsObject* point = MakeBox({.halfSize = 0});
    ASSERT_NE(point, nullptr);
    Mat3x3 inverse;
    kvPhysicsObject_GetInverseInertia(point, &inverse);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(inverse.M[i][i], 0.0f);
    // The force acts one unit away from the centre, so there is a real torque, (1, 0, 0) × (0, 0,
    // 1) = (0, -1, 0), that the zero inverse has to cancel.
    const kvVector3 force = {0, 0, 1}, arm = {1, 0, 0};
    kvPhysicsObject_PrepareStep(point, 0);
    kvPhysicsObject_ApplyForce(point, &force, &arm, 0, 0);
    ASSERT_EQ(kvPhysicsObject_Integrate(point, 0.01f, 0), 1);
    kvVector3 omega;
    kvPhysicsObject_GetAngularVelocity(point, &omega, 1);
    testsupport::ExpectNear(omega, kvVector3{0, 0, 0});
    EXPECT_TRUE(std::isfinite(point->States[1].Orientation.W));
    kvPhysicsObject_Destroy(&point);
}

// A persistent force is stored apart from the per-step sums, and each prepare starts those sums
// again from gravity and the stored part. Forces meant for one sub-step must therefore be applied
// after the prepare, or they are lost.
TEST(PhysicsObject, ForcesGatherAtTheirPointAndPersistentOnesOnlyWithTheFlag) {
    kvPhysicsObject* box = MakeBox({.mass = 2.0f, .gravity = 1, .persistent = 1});
    ASSERT_NE(box, nullptr);
    const kvVector3 push = {0, 0, 3}, at = {1, 0, 0}, lift = {0, 10, 0}, centre = {0, 0, 0};
    EXPECT_EQ(kvPhysicsObject_ApplyForce(box, &lift, &at, 1, 0), 1);
    ASSERT_EQ(kvPhysicsObject_PrepareStep(box, 0), 1);
    // Gravity of the mass plus the persistent lift; its torque is at × lift.
    testsupport::ExpectNear(box->States[0].Force, kvVector3{0, 10 - 3.9f * 2, 0});
    testsupport::ExpectNear(box->States[0].Torque, kvVector3{0, 0, 10});
    EXPECT_EQ(kvPhysicsObject_ApplyForce(box, &push, &at, 0, 0), 1);
    // The push adds (1, 0, 0) × (0, 0, 3) = (0, -3, 0) to the torque of the lift. The next push
    // acts at the centre and changes the force alone, bringing Z to 6.
    testsupport::ExpectNear(box->States[0].Torque, kvVector3{0, -3, 10});
    EXPECT_EQ(kvPhysicsObject_ApplyForce(box, &push, &centre, 0, 0), 1);
    testsupport::ExpectNear(box->States[0].Force, kvVector3{0, 10 - 7.8f, 6});

    // A fresh sub-step starts the per-step sums again.
    ASSERT_EQ(kvPhysicsObject_PrepareStep(box, 0), 1);
    // Both pushes are gone and the lift remains, so Y is still 10 - 7.8 = 2.2.
    testsupport::ExpectNear(box->States[0].Force, kvVector3{0, 10 - 7.8f, 0});
    // Force and torque are stored separately and need a clear each.
    kvPhysicsObject_ClearPersistentForce(box, 0);
    kvPhysicsObject_ClearPersistentTorque(box, 0);
    ASSERT_EQ(kvPhysicsObject_PrepareStep(box, 0), 1);
    testsupport::ExpectNear(box->States[0].Force, kvVector3{0, -7.8f, 0});
    testsupport::ExpectNear(box->States[0].Torque, kvVector3{0, 0, 0});

    // Without the flag a persistent force is kept but does not act.
    box->PersistentForces = 0;
    // Gravity is switched off as well, so anything in the sum could just come from the persistent
    // force.
    box->Gravity = 0;
    kvPhysicsObject_ApplyForce(box, &lift, &at, 1, 0);
    ASSERT_EQ(kvPhysicsObject_PrepareStep(box, 0), 1);
    testsupport::ExpectNear(box->States[0].Force, kvVector3{0, 0, 0});
    testsupport::ExpectNear(box->States[0].PersistentForce, lift);
    kvPhysicsObject_Destroy(&box);
}

// Each object has two records, so any other index would reach outside them. The calls must refuse
// it before writing, and the byte comparison with the earlier copy covers every field of the
// object at once.
TEST(PhysicsObject, StatesOtherThanZeroAndOneAreRefused) {
    kvPhysicsObject* box = MakeBox({});
    ASSERT_NE(box, nullptr);
    const kvPhysicsObject before = *box;
    const kvVector3 force = {1, 2, 3};
    for (std::int32_t state : {-1, 2, 7}) {
        EXPECT_EQ(kvPhysicsObject_ApplyForce(box, &force, &force, 0, state), 0);
        EXPECT_EQ(kvPhysicsObject_PrepareStep(box, state), 0);
        EXPECT_EQ(kvPhysicsObject_Integrate(box, 0.01f, state), 0);
        kvPhysicsObject_SetLinearVelocity(box, &force, state);
    }
    EXPECT_EQ(std::memcmp(&before, box, sizeof(before)), 0);
    kvPhysicsObject_Destroy(&box);
}

// Reading record 1 and writing record 0 shows that the target follows from the argument, not from
// a fixed direction.
TEST(PhysicsObject, IntegrateWritesTheOtherStateFromThisOne) {
    kvPhysicsObject* box = MakeBox({.mass = 2.0f});
    ASSERT_NE(box, nullptr);
    kvPhysicsState& from = box->States[1];
    from.LinearVelocity = {1, 0, 0};
    from.Force = {0, 4, 0};  // a = (0, 2, 0)
    from.AngularVelocity = {0, 10, 0};
    box->States[0].Force = {9, 9, 9};  // the written state's sums are left alone
    ASSERT_EQ(kvPhysicsObject_Integrate(box, 0.1f, 1), 1);
    const kvPhysicsState& to = box->States[0];
    testsupport::ExpectNear(to.LinearVelocity, kvVector3{1, 0.2f, 0});
    // The position uses the starting velocity and the acceleration: Y is ½ × 2 × 0.1² = 0.01.
    // Moving by the new velocity of 0.2 would give 0.02.
    testsupport::ExpectNear(to.Transform.Translation, kvVector3{0.1f, 0.01f, 0});
    testsupport::ExpectNear(to.Force, kvVector3{9, 9, 9});
    // One rotation-vector step of 1 radian about Y: the half-angle tangent is 0.5.
    const float half = std::atan(0.5f);
    EXPECT_NEAR(to.Orientation.W, std::cos(half), 1e-6f);
    EXPECT_NEAR(to.Orientation.Y, std::sin(half), 1e-6f);
    kvTransform turned;
    kvTransform_SetRotationY(&turned, 2 * half);
    turned.Translation = to.Transform.Translation;
    testsupport::ExpectNear(to.Transform, turned);
    // The inertia of a cube is equal on all axes, so the spin creates no gyroscopic torque and
    // stays as it was.
    testsupport::ExpectNear(to.AngularVelocity, kvVector3{0, 10, 0});  // a cube spins freely
    kvPhysicsObject_Destroy(&box);
}

TEST(PhysicsObject, TorqueTurnsTheBodyThroughItsInertia) {
    // Body space and world space agree at the identity rotation: α = I⁻¹ τ.
    kvPhysicsObject* cube = MakeBox({.mass = 12.0f, .halfSize = 100.0f});  // inertia 8
    ASSERT_NE(cube, nullptr);
    cube->States[0].Torque = {0, 0, 4};
    ASSERT_EQ(kvPhysicsObject_Integrate(cube, 0.5f, 0), 1);
    // The angular acceleration is 4 / 8 = 0.5, and half a second of it gives 0.25.
    testsupport::ExpectNear(cube->States[1].AngularVelocity, kvVector3{0, 0, 0.25f});
    // Turned a quarter about Y, a world torque about X is a body torque about Z.
    const kvVector3 up = {0, 1, 0};
    // The orientation and the transform each hold the rotation, so both have to be set or the
    // record contradicts itself.
    kvQuat_SetFromAxisAngle(&cube->States[0].Orientation, &up, 1.5707964f);
    kvQuat_ToTransform(&cube->States[0].Orientation, &cube->States[0].Transform);
    cube->States[0].Torque = {4, 0, 0};
    ASSERT_EQ(kvPhysicsObject_Integrate(cube, 0.5f, 0), 1);
    // Torque is given in world space but angular velocity is held in body space, so the result
    // appears on Z. Record 0 still has no spin, so this is the effect of one step and not a sum
    // with the step before.
    testsupport::ExpectNear(cube->States[1].AngularVelocity, kvVector3{0, 0, 0.25f});
    kvPhysicsObject_Destroy(&cube);
}

// An empty system accepts a frame and reports success. A second destroy finds a null pointer and
// still returns 1, so cleanup may run twice.
TEST(PhysicsSystem, StartsEmptyAndDestroyClearsThePointer) {
    kvPhysicsSystem* system = kvPhysicsSystem_Create();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->ActiveState, 0);
    EXPECT_EQ(system->Parity, 1);
    EXPECT_EQ(system->RowCount, 0);
    EXPECT_EQ(system->ObjectCount, 0);
    EXPECT_EQ(system->JointCount, 0);
    EXPECT_EQ(kvPhysicsSystem_Iterate(system, 0.02f), 1);  // nothing to step
    EXPECT_EQ(kvPhysicsSystem_Destroy(&system), 1);
    EXPECT_EQ(system, nullptr);
    EXPECT_EQ(kvPhysicsSystem_Destroy(&system), 1);
}

// The mass of 2 cancels out, since gravity is a force proportional to it. The fall is ½ × 3.9 ×
// 0.03² = 0.001755 physics units, which is 0.1755 world units. An infinite frame is capped like a
// long one.
TEST(PhysicsSystem, GravityWithoutJointsTakesOneCappedStep) {
    // One step of 0.03: v = -3.9 × 0.03, the fall ½ a h²; a frame of 0.1 is capped to it.
    for (float frame : {0.03f, 0.1f, 5.0f, std::numeric_limits<float>::infinity()}) {
        Scene scene;
        kvPhysicsObject* box = scene.Add({.location = {0, 200, 0}, .mass = 2.0f, .gravity = 1});
        ASSERT_EQ(kvPhysicsSystem_Iterate(scene.system, frame), 1);
        // One step flips the records once, so the result is in record 1.
        EXPECT_EQ(kvPhysicsObject_GetActiveState(box), 1);
        EXPECT_NEAR(Velocity(box).Y, -0.117f, 1e-6f) << frame;
        EXPECT_NEAR(RawLocation(box).Y, 2.0f - 0.001755f, 1e-6f) << frame;
        kvVector3 world;
        kvPhysicsObject_GetLocation(box, &world, kvPhysicsObject_GetActiveState(box));
        EXPECT_NEAR(world.Y, 200.0f - 0.1755f, 1e-4f) << frame;
    }
}

TEST(PhysicsSystem, AFrameOfPointOneWithJointsIsFiveSubStepsOfPointZeroZeroSix) {
    // A free spin shows the sub-step length: every step turns by 2·atan(ω h / 2), not ω h.
    Scene scene;
    // The joint has nothing to do with the spinner; its presence alone makes the system split the
    // frame.
    scene.AddSomeJoint();
    kvPhysicsObject* spinner = scene.Add({});
    spinner->States[0].AngularVelocity = {0, 10, 0};
    ASSERT_EQ(kvPhysicsSystem_Iterate(scene.system, 0.1f), 1);
    const kvQuat& q = spinner->States[kvPhysicsObject_GetActiveState(spinner)].Orientation;
    const double angle = 2.0 * std::atan2(static_cast<double>(q.Y), static_cast<double>(q.W));
    // Five steps turn by 5 × 2 × atan(0.03), about 0.29991, where ω h would give 0.3. The
    // tolerance of 2e-6 is far below that gap, so the check fixes both the number of steps and
    // their length.
    EXPECT_NEAR(angle, 5 * 2 * std::atan(10 * 0.006 / 2), 2e-6);
    EXPECT_GT(std::fabs(angle - 6 * 2 * std::atan(10 * 0.006 / 2)), 0.05);  // a sixth step
    EXPECT_GT(std::fabs(angle - 5 * 2 * std::atan(10 * 0.02 / 2)), 0.5);    // an uncapped frame

    // Without joints the same frame is one step of 0.03.
    Scene single;
    kvPhysicsObject* alone = single.Add({});
    alone->States[0].AngularVelocity = {0, 10, 0};
    ASSERT_EQ(kvPhysicsSystem_Iterate(single.system, 0.1f), 1);
    const kvQuat& r = alone->States[1].Orientation;
    EXPECT_NEAR(2.0 * std::atan2(static_cast<double>(r.Y), static_cast<double>(r.W)), 2 * std::atan(0.15), 2e-6);
}

// Damping counts the steps, since five leave 0.9⁵ ≈ 0.590 and six would leave 0.9⁶ ≈ 0.531.
// Gravity measures the total time, since the final speed is 3.9 times the time taken however it is
// divided. Together they show five steps that add up to the capped frame.
TEST(PhysicsSystem, EveryFrameTimeTakesExactlyFiveSubStepsWithJoints) {
    // Summed in floats, fifths of 0.025 (and of 18 of these 300 frame times) fall short and ran
    // a sixth sub-step: damping showed 0.9⁶ and gravity 20 % too much.
    std::vector<float> frames = {0.025f, 0.0053f, 0.0205f, 0.03f, 0.031f, 0.1f};
    for (int i = 1; i <= 300; ++i) frames.push_back(static_cast<float>(i) * 0.0001f);
    for (float frame : frames) {
        Scene scene;
        scene.AddSomeJoint();
        kvPhysicsObject* damped = scene.Add({.location = {-5000, 0, 0}, .linearDamping = 0.1f});
        kvPhysicsObject* falling = scene.Add({.location = {-8000, 0, 0}, .gravity = 1});
        const kvVector3 v = {1, 0, 0};
        // A new object starts with record 0 active, so the velocity has to go there to be used by
        // the first sub-step.
        kvPhysicsObject_SetLinearVelocity(damped, &v, 0);
        ASSERT_EQ(kvPhysicsSystem_Iterate(scene.system, frame), 1);
        const float taken = frame > 0.03f ? 0.03f : frame;
        EXPECT_FLOAT_EQ(Velocity(damped).X, Damped(0.1f, 5)) << frame;
        EXPECT_NEAR(Velocity(falling).Y, -3.9f * taken, 1e-6f) << frame;
        // Five flips: both end on the other record and the parity has turned.
        EXPECT_EQ(scene.system->ActiveState, 1) << frame;
        EXPECT_EQ(scene.system->Parity, 0) << frame;
        EXPECT_EQ(kvPhysicsObject_GetActiveState(damped), 1) << frame;
    }
}

TEST(PhysicsSystem, DampingIsTakenOncePerSubStep) {
    const struct {
        bool joints;
        int steps;
    } cases[] = {{true, 5}, {false, 1}};
    for (const auto& c : cases) {
        Scene scene;
        if (c.joints) scene.AddSomeJoint();
        kvPhysicsObject* box = scene.Add({.location = {-5000, 0, 0}, .linearDamping = 0.1f, .angularDamping = 0.5f});
        const kvVector3 v = {0, 0, 2};
        kvPhysicsObject_SetLinearVelocity(box, &v, 0);
        box->States[0].AngularVelocity = {4, 0, 0};
        ASSERT_EQ(kvPhysicsSystem_Iterate(scene.system, 0.02f), 1);
        EXPECT_FLOAT_EQ(Velocity(box).Z, 2 * Damped(0.1f, c.steps));
        kvVector3 omega;
        kvPhysicsObject_GetAngularVelocity(box, &omega, kvPhysicsObject_GetActiveState(box));
        EXPECT_FLOAT_EQ(omega.X, 4 * Damped(0.5f, c.steps));
    }
}

// Such a frame counts as success but must not flip the records, change the parity or apply
// gravity. NaN belongs here because it fails every comparison, so it must not get past the test
// for a positive time.
TEST(PhysicsSystem, FrameTimesOfZeroOrLessStepNothing) {
    for (float frame : {0.0f, -0.02f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        Scene scene;
        scene.AddSomeJoint();
        kvPhysicsObject* box = scene.Add({.location = {-5000, 0, 0}, .gravity = 1});
        EXPECT_EQ(kvPhysicsSystem_Iterate(scene.system, frame), 1);
        EXPECT_EQ(scene.system->ActiveState, 0);
        EXPECT_EQ(scene.system->Parity, 1);
        // A tolerance of zero is right here, as no arithmetic should have touched the values.
        testsupport::ExpectNear(Velocity(box), kvVector3{0, 0, 0}, 0.0f);
        testsupport::ExpectNear(RawLocation(box), kvVector3{-50, 0, 0}, 0.0f);
    }
}

// The stored force has to follow the object from record to record through all five sub-steps and
// be cleared after the last. Cleared after the first, it would give 0.04 instead of 0.2; left in
// place, it would keep adding speed in later frames.
TEST(PhysicsSystem, APersistentForceActsThroughOneIterationOnly) {
    // Mass 1, force 10 for one frame of 0.02: the velocity gains 0.2 whether the frame is one
    // sub-step or five, and nothing more in the frames after.
    for (bool joints : {false, true}) {
        Scene scene;
        if (joints) scene.AddSomeJoint();
        kvPhysicsObject* box = scene.Add({.location = {-5000, 0, 0}, .persistent = 1});
        const kvVector3 push = {10, 0, 0}, centre = {0, 0, 0};
        // The force goes to the active record, the one the next sub-step prepares. After an odd
        // number of steps that is no longer record 0, so the index is asked for each time.
        kvPhysicsObject_ApplyForce(box, &push, &centre, 1, kvPhysicsObject_GetActiveState(box));
        ASSERT_EQ(kvPhysicsSystem_Iterate(scene.system, 0.02f), 1);
        EXPECT_NEAR(Velocity(box).X, 0.2f, 1e-6f) << joints;
        const kvPhysicsState& active = box->States[kvPhysicsObject_GetActiveState(box)];
        testsupport::ExpectNear(active.PersistentForce, kvVector3{0, 0, 0}, 0.0f);
        for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(kvPhysicsSystem_Iterate(scene.system, 0.02f), 1);
        EXPECT_NEAR(Velocity(box).X, 0.2f, 1e-6f) << joints;

        // Applied again every frame it keeps pushing evenly.
        for (int frame = 0; frame < 4; ++frame) {
            kvPhysicsObject_ApplyForce(box, &push, &centre, 1, kvPhysicsObject_GetActiveState(box));
            ASSERT_EQ(kvPhysicsSystem_Iterate(scene.system, 0.02f), 1);
            // The body already moves at 0.2 when this loop starts and gains 0.2 per frame, so
            // frame 0 ends at 0.4.
            EXPECT_NEAR(Velocity(box).X, 0.2f * static_cast<float>(frame + 2), 1e-5f) << joints;
        }
    }
}

// The anchor (200, 50, 0) is (2, 0.5, 0) in physics units, and the objects stand at 1 and 3 on X,
// which gives the offsets (1, 0.5, 0) and (-1, 0.5, 0). A fixed point has no second body, so its
// second offset is the point itself.
TEST(PhysicsJoint, CreationKeepsOffsetsInPhysicsUnits) {
    kvPhysicsObject* one = MakeBox({.location = {100, 0, 0}});
    kvPhysicsObject* two = MakeBox({.location = {300, 0, 0}});
    ASSERT_TRUE(one && two);
    const kvVector3 anchor = {200, 50, 0};
    kvPhysicsJoint* ball = kvPhysicsJoint_Create(kvPhysicsJoint_Ball, &anchor, 0.25f, one, two, kScale);
    kvPhysicsJoint* fixed = kvPhysicsJoint_Create(kvPhysicsJoint_FixedPoint, &anchor, 0.25f, one, two, kScale);
    ASSERT_TRUE(ball && fixed);
    kvVector3 v;
    kvPhysicsJoint_GetAnchorOffset1(ball, &v);
    testsupport::ExpectNear(v, kvVector3{1, 0.5f, 0});
    kvPhysicsJoint_GetAnchorOffset2(ball, &v);
    testsupport::ExpectNear(v, kvVector3{-1, 0.5f, 0});
    kvPhysicsJoint_GetAnchorOffset2(fixed, &v);
    testsupport::ExpectNear(v, kvVector3{2, 0.5f, 0});  // the fixed point itself
    EXPECT_EQ(kvPhysicsJoint_GetObject1(ball), one);
    EXPECT_EQ(kvPhysicsJoint_GetObject2(ball), two);
    // A second object passed for a fixed point is dropped, so later code can take null as the mark
    // of a joint to the world.
    EXPECT_EQ(kvPhysicsJoint_GetObject2(fixed), nullptr);
    // The joint keeps four times the value it is given: 4 × 0.25 = 1.
    EXPECT_FLOAT_EQ(kvPhysicsJoint_GetTimeConstant(ball), 1.0f);
    // World anchors are stored as given, without scaling, so a caller has to pass physics units.
    const kvVector3 moved = {7, 8, 9};
    kvPhysicsJoint_SetWorldAnchor1(ball, &moved);
    kvPhysicsJoint_SetWorldAnchor2(ball, &anchor);
    kvPhysicsJoint_GetWorldAnchor1(ball, &v);
    testsupport::ExpectNear(v, moved);
    kvPhysicsJoint_GetWorldAnchor2(ball, &v);
    testsupport::ExpectNear(v, anchor);
    kvPhysicsJoint_Destroy(&ball);
    kvPhysicsJoint_Destroy(&fixed);
    EXPECT_EQ(ball, nullptr);
    kvPhysicsObject_Destroy(&one);
    kvPhysicsObject_Destroy(&two);
}

// A ball joint needs two different objects, a fixed point needs its first, and the kind must be
// one of these two. The time value must be above zero, since the solver divides by it and by its
// square.
TEST(PhysicsJoint, RefusesJointsItCannotHold) {
    Scene scene;
    kvPhysicsObject* one = scene.Add({});
    kvPhysicsObject* two = scene.Add({.location = {100, 0, 0}});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        std::int32_t kind;
        kvPhysicsObject* one;
        kvPhysicsObject* two;
        float time;
    } cases[] = {
        {kvPhysicsJoint_Ball, one, one, 0.01f},     {kvPhysicsJoint_Ball, one, nullptr, 0.01f},
        {kvPhysicsJoint_Ball, nullptr, two, 0.01f}, {kvPhysicsJoint_FixedPoint, nullptr, two, 0.01f},
        {2, one, two, 0.01f},                        {-1, one, nullptr, 0.01f},
        {kvPhysicsJoint_FixedPoint, one, nullptr, 0}, {kvPhysicsJoint_Ball, one, two, -0.5f},
        {kvPhysicsJoint_Ball, one, two, nan},
    };
    const kvVector3 anchor = {50, 0, 0};
    for (const auto& c : cases) {
        testsupport::EngineErrors errors;
        kvPhysicsJoint* joint = kvPhysicsJoint_Create(c.kind, &anchor, c.time, c.one, c.two, kScale);
        EXPECT_EQ(joint, nullptr) << "kind " << c.kind << " time " << c.time;
        EXPECT_EQ(errors.Count(), 1);
        kvPhysicsJoint_Destroy(&joint);
    }

    // The system refuses them too, and keeps its rows as they were.
    scene.Join(kvPhysicsJoint_Ball, anchor, one, two);
    // These altered copies of a valid joint go round the checks in creation, so the system has to
    // make its own. They live on the stack, and the system must not keep a pointer to them.
    kvPhysicsJoint broken = *scene.joints[0];
    broken.Kind = 3;
    kvPhysicsJoint unheld = *scene.joints[0];
    unheld.Object2 = one;
    float* storage = scene.system->Matrix;
    for (kvPhysicsJoint* joint : {&broken, &unheld, static_cast<kvPhysicsJoint*>(nullptr)}) {
        EXPECT_EQ(kvPhysicsSystem_AddJoint(scene.system, joint), 0);
        EXPECT_EQ(scene.system->JointCount, 1);
        EXPECT_EQ(scene.system->RowCount, 3);
        // An unchanged pointer shows that the joint was refused before the solver's storage was
        // rebuilt.
        EXPECT_EQ(scene.system->Matrix, storage);
    }
    EXPECT_EQ(kvPhysicsSystem_AddObject(scene.system, nullptr), 0);
}

// Each joint takes three rows, one per axis, so the matrix grows from 3 × 3 to 6 × 6 with the
// second joint.
TEST(PhysicsJoint, AddingAJointRebuildsTheSolverForAllJoints) {
    Scene scene;
    kvPhysicsObject* one = scene.Add({});
    kvPhysicsObject* two = scene.Add({.location = {100, 0, 0}});
    scene.Join(kvPhysicsJoint_FixedPoint, {-50, 0, 0}, one, nullptr);
    EXPECT_EQ(scene.system->RowCount, 3);
    scene.Join(kvPhysicsJoint_Ball, {50, 0, 0}, one, two);
    EXPECT_EQ(scene.system->RowCount, 6);
    EXPECT_EQ(scene.system->JointCount, 2);
    ASSERT_NE(scene.system->Matrix, nullptr);
    // The solve fills both diagonal blocks and nothing between them.
    kvPhysicsObject_PrepareStep(one, 0);
    kvPhysicsObject_PrepareStep(two, 0);
    ASSERT_EQ(kvPhysicsSystem_SolveConstraints(scene.system), 1);
    const float* m = scene.system->Matrix;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            if (r / 3 != c / 3) {
                EXPECT_EQ(m[r * 6 + c], 0.0f) << r << "," << c;
            }
    EXPECT_GT(m[0], 0.0f);
    EXPECT_GT(m[3 * 6 + 3], 0.0f);
}

TEST(PhysicsJoint, AFixedPointAtARestingBoxNeedsNoForce) {
    // Gravity is no part of the joint error: at rest on its own position λ is 0 in the first sub-step.
    Scene scene;
    kvPhysicsObject* box = scene.Add({.location = {30, 40, 50}, .mass = 2.0f, .gravity = 1});
    kvPhysicsJoint* joint = scene.Join(kvPhysicsJoint_FixedPoint, {30, 40, 50}, box, nullptr);
    kvVector3 offset;
    kvPhysicsJoint_GetAnchorOffset1(joint, &offset);
    testsupport::ExpectNear(offset, kvVector3{0, 0, 0}, 0.0f);
    // Running the parts of a sub-step by hand leaves the force in record 0, where it can be
    // compared before anything moves. Gravity alone remains, -3.9 × 2 = -7.8.
    ASSERT_EQ(kvPhysicsObject_PrepareStep(box, 0), 1);
    ASSERT_EQ(kvPhysicsSystem_SolveConstraints(scene.system), 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(scene.system->Solution[i], 0.0f);
    testsupport::ExpectNear(box->States[0].Force, kvVector3{0, -7.8f, 0}, 0.0f);
    testsupport::ExpectNear(box->States[0].Torque, kvVector3{0, 0, 0}, 0.0f);
    kvVector3 anchor;
    kvPhysicsJoint_GetWorldAnchor1(joint, &anchor);
    testsupport::ExpectNear(anchor, kvVector3{0.3f, 0.4f, 0.5f});
}

TEST(PhysicsJoint, AFixedPointPullsBackAgainstPositionAndVelocityErrors) {
    // At the centre the block is E / m, so λ = -m (2/T Δv + Δx / T²), T = 4 × 0.01.
    Scene scene;
    kvPhysicsObject* box = scene.Add({.mass = 2.0f});
    scene.Join(kvPhysicsJoint_FixedPoint, {0, 0, 0}, box, nullptr, 0.01f);
    // Each axis tests another mix: X has a velocity error, Z a position error and Y both.
    box->States[0].Transform.Translation = {0, -0.1f, 0.02f};
    box->States[0].LinearVelocity = {0.5f, -1, 0};
    ASSERT_EQ(kvPhysicsObject_PrepareStep(box, 0), 1);
    ASSERT_EQ(kvPhysicsSystem_SolveConstraints(scene.system), 1);
    const float t = 0.04f;
    // With T = 0.04, 2/T is 50 and 1/T² is 625. That gives X = -2 × 25 = -50, Y = -2 × (-50 -
    // 62.5) = 225 and Z = -2 × 12.5 = -25, each against its error.
    const kvVector3 expected = {-2 * (2 / t * 0.5f), -2 * (2 / t * -1 + -0.1f / (t * t)), -2 * (0.02f / (t * t))};
    testsupport::ExpectNear(box->States[0].Force, expected, 1e-3f);
    testsupport::ExpectNear(box->States[0].Torque, kvVector3{0, 0, 0});
}

TEST(PhysicsJoint, ABallJointPushesItsTwoObjectsEquallyAndOppositely) {
    Scene scene;
    kvPhysicsObject* one = scene.Add({.mass = 1.0f});
    kvPhysicsObject* two = scene.Add({.location = {100, 0, 0}, .mass = 3.0f});
    kvPhysicsJoint* joint = scene.Join(kvPhysicsJoint_Ball, {50, 0, 0}, one, two);
    two->States[0].Transform.Translation = {0.1f, 0.05f, 0};  // pulled apart
    // The spin moves the first object's end of the joint while its centre rests, so the solver has
    // a velocity error to handle besides the gap.
    one->States[0].AngularVelocity = {0, 0, 2};
    for (kvPhysicsObject* object : {one, two}) ASSERT_EQ(kvPhysicsObject_PrepareStep(object, 0), 1);
    ASSERT_EQ(kvPhysicsSystem_SolveConstraints(scene.system), 1);
    const kvVector3 f1 = one->States[0].Force, f2 = two->States[0].Force;
    EXPECT_GT(kvVector3_Length(&f1), 1.0f);
    kvVector3 sum;
    kvVector3_Add(&f1, &f2, &sum);
    // Equal and opposite forces keep the joint from adding momentum to the pair, even though the
    // masses differ.
    testsupport::ExpectNear(sum, kvVector3{0, 0, 0}, 1e-3f);
    // Each force acts at its object's end of the joint.
    kvVector3 a1, a2, arm1 = {0.5f, 0, 0}, arm2 = {-0.5f, 0, 0};
    kvPhysicsJoint_GetWorldAnchor1(joint, &a1);
    kvPhysicsJoint_GetWorldAnchor2(joint, &a2);
    testsupport::ExpectNear(a1, kvVector3{0.5f, 0, 0});
    // The second end is the object's start at 1, plus its movement of 0.1, minus its arm of 0.5; Y
    // is the movement of 0.05 alone.
    testsupport::ExpectNear(a2, kvVector3{0.6f, 0.05f, 0});
    kvVector3 t1, t2;
    kvVector3_CrossProduct(&arm1, &f1, &t1);
    kvVector3_CrossProduct(&arm2, &f2, &t2);
    testsupport::ExpectNear(one->States[0].Torque, t1, 1e-3f);
    testsupport::ExpectNear(two->States[0].Torque, t2, 1e-3f);
    // Pulled apart, each is drawn toward the other.
    EXPECT_GT(f1.X, 0.0f);
    EXPECT_LT(f2.X, 0.0f);
}

TEST(PhysicsJoint, AJointOnATurnedObjectHoldsItWhereItIs) {
    // The offset is kept in body space, so a joint made after the box has turned has no error.
    Scene scene;
    kvPhysicsObject* box = scene.Add({});
    const kvVector3 axis = {0, 1, 0};
    // Both records get the same turn, so the box has one orientation whichever record is read when
    // the joint is made.
    for (kvPhysicsState& state : box->States) {
        kvQuat_SetFromAxisAngle(&state.Orientation, &axis, 1.5707964f);
        kvQuat_ToTransform(&state.Orientation, &state.Transform);
    }
    kvPhysicsJoint* joint = scene.Join(kvPhysicsJoint_FixedPoint, {50, 0, 0}, box, nullptr);
    ASSERT_EQ(kvPhysicsObject_PrepareStep(box, 0), 1);
    ASSERT_EQ(kvPhysicsSystem_SolveConstraints(scene.system), 1);
    kvVector3 anchor;
    kvPhysicsJoint_GetWorldAnchor1(joint, &anchor);
    testsupport::ExpectNear(anchor, kvVector3{0.5f, 0, 0});
    testsupport::ExpectNear(box->States[0].Force, kvVector3{0, 0, 0}, 1e-4f);
}

TEST(PhysicsJoint, ASingularBlockFailsTheIterationAndMovesNothing) {
    // Mass 10⁶ held at its centre: the block is 10⁻⁶ E, below the smallest pivot.
    Scene scene;
    kvPhysicsObject* heavy = scene.Add({.mass = 1.0e6f, .gravity = 1});
    // The arm is zero, so rotation adds nothing to the block and each diagonal entry is the
    // inverse mass, 1 / 10⁶.
    scene.Join(kvPhysicsJoint_FixedPoint, {0, 0, 0}, heavy, nullptr);
    heavy->States[0].Transform.Translation = {0, -0.1f, 0};
    testsupport::EngineErrors errors;
    // The solve comes before the integration, so its failure can end the sub-step while records,
    // parity and active index are still as they were. The body is displaced beforehand, so a step
    // taken anyway would show.
    EXPECT_EQ(kvPhysicsSystem_Iterate(scene.system, 0.02f), 0);
    EXPECT_TRUE(errors.Has("Singular physics joint"));
    EXPECT_EQ(scene.system->ActiveState, 0);
    EXPECT_EQ(scene.system->Parity, 1);
    EXPECT_EQ(kvPhysicsObject_GetActiveState(heavy), 0);
    testsupport::ExpectNear(heavy->States[0].Transform.Translation, kvVector3{0, -0.1f, 0}, 0.0f);
    testsupport::ExpectNear(heavy->States[1].Transform.Translation, kvVector3{0, 0, 0}, 0.0f);
    // The failure leaves nothing behind that would let a second try succeed: the same block is
    // refused again.
    EXPECT_EQ(kvPhysicsSystem_SolveConstraints(scene.system), 0);
}

TEST(PhysicsJoint, AChainHungFromAFixedPointFallsSwingsAndComesToRest) {
    // Three boxes held end to end, let go lying flat to one side of the fixed point.
    Scene scene;
    constexpr int kBoxes = 3;
    kvPhysicsObject* boxes[kBoxes];
    for (int i = 0; i < kBoxes; ++i)
        boxes[i] = scene.Add({.location = {50.0f + 100.0f * i, 0, 0}, .gravity = 1, .linearDamping = 0.002f,
                              .angularDamping = 0.002f});
    scene.Join(kvPhysicsJoint_FixedPoint, {0, 0, 0}, boxes[0], nullptr);
    for (int i = 1; i < kBoxes; ++i) scene.Join(kvPhysicsJoint_Ball, {100.0f * i, 0, 0}, boxes[i - 1], boxes[i]);

    float leftmost = 1e9f;
    // This is two minutes at 60 frames a second, long enough for the swing to die out.
    for (int frame = 0; frame < 60 * 120; ++frame) {
        ASSERT_EQ(kvPhysicsSystem_Iterate(scene.system, 1.0f / 60.0f), 1) << frame;
        // The lowest X is tracked during the run, because the state at the end would look the same
        // if the chain had merely sunk into place.
        leftmost = std::fmin(leftmost, RawLocation(boxes[kBoxes - 1]).X);
    }
    EXPECT_LT(leftmost, -0.5f);  // it swung through, past the fixed point
    for (int i = 0; i < kBoxes; ++i) {
        const kvVector3 at = RawLocation(boxes[i]);
        const kvVector3 v = Velocity(boxes[i]);
        EXPECT_LT(kvVector3_Length(&v), 0.01f) << i;
        EXPECT_NEAR(at.X, 0.0f, 0.02f) << i;
        // Hanging straight down, the centres lie half a unit below the point and then one unit
        // apart: -0.5, -1.5 and -2.5.
        EXPECT_NEAR(at.Y, -0.5f - i, 0.1f) << i;
        EXPECT_TRUE(std::isfinite(at.X) && std::isfinite(at.Y) && std::isfinite(at.Z));
    }
    for (kvPhysicsJoint* joint : scene.joints) {
        kvVector3 a1, a2;
        kvPhysicsJoint_GetWorldAnchor1(joint, &a1);
        kvPhysicsJoint_GetWorldAnchor2(joint, &a2);
        // A fixed point has no second object whose end could move, so the distance is measured to
        // the stored point itself.
        if (joint->Kind == kvPhysicsJoint_FixedPoint) a2 = joint->AnchorOffset2;
        // The joints are held by corrective forces and may give a little, so the ends have to
        // agree within 0.05 physics units, or 5 world units, and not exactly.
        EXPECT_LT(kvVector3_DistanceBetween(&a1, &a2), 0.05f);
    }
}

}  // namespace physicstest
