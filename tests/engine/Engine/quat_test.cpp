/*
 * Checks the quaternion functions against hand-worked values and against the matrix functions of
 * kvTransform, which serve as a second opinion on the same rotation. Small helpers build
 * quaternions and matrices, and ManyRotations supplies a broad sweep for the round-trip and
 * comparison tests. Since q and -q are the same rotation, a test either compares components, where
 * the sign is part of the result, or goes through ExpectSameRotation or a matrix, where it is not.
 * Many tests also pass an input as the output, because the functions have to work in place.
 */
#include "engine/Engine/quat.h"
#include "tests/support/vecmath_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

namespace quattest {

using testsupport::ExpectNear;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kEps = 1e-5f;

// Compares component by component, so q and -q count as different. It joins the overloads for
// vectors and transforms brought in by the using declaration. A tolerance of 0 demands exact
// equality, and a NaN component fails.
void ExpectNear(const kvQuat& actual, const kvQuat& expected, float tolerance = kEps) {
    EXPECT_NEAR(actual.W, expected.W, tolerance);
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

// Equal as rotations: q and -q turn alike.
void ExpectSameRotation(const kvQuat& actual, const kvQuat& expected, float tolerance = kEps) {
    // For unit quaternions the dot product is near 1 when they match and near -1 when one is the
    // negative of the other. Only the sign is used: {-1, 0, 0, 0} against {1, 0, 0, 0} gives -1,
    // so the expected value is flipped before the comparison.
    const float dot = actual.W * expected.W + actual.X * expected.X + actual.Y * expected.Y + actual.Z * expected.Z;
    const float sign = dot < 0 ? -1.0f : 1.0f;
    ExpectNear(actual, {sign * expected.W, sign * expected.X, sign * expected.Y, sign * expected.Z}, tolerance);
}

// The axis is taken by value and normalized here because kvQuat_SetFromAxisAngle uses its length
// as given; a longer axis would give a quaternion that is not of unit length.
kvQuat AxisAngle(kvVector3 axis, float angle) {
    kvVector3_Normalize(&axis);
    kvQuat q;
    kvQuat_SetFromAxisAngle(&q, &axis, angle);
    return q;
}

kvQuat Negated(const kvQuat& q) { return {-q.W, -q.X, -q.Y, -q.Z}; }

kvTransform Matrix(const kvQuat& q) {
    kvTransform t;
    kvQuat_ToTransform(&q, &t);
    return t;
}

// Axes spread over the sphere (both signs of each component) times angles from none to a
// full turn, with the neighbourhood of a half turn where the trace is at its lowest.
std::vector<kvQuat> ManyRotations() {
    std::vector<kvQuat> rotations;
    // Twelve angles for each of 44 axes make 528 rotations. Angles above a half turn give a
    // negative W, for example cos(2.25) = -0.63 for 4.5.
    const float angles[] = {0.0f, 0.001f, 0.3f, 1.0f, 2.0f, 2.9f, 3.1f, kPi - 0.001f, kPi, 3.3f, 4.5f, 6.0f};
    const int count = 40;
    for (int i = 0; i < count; ++i) {
        // A spiral from pole to pole.
        const float z = 1.0f - (2.0f * i + 1.0f) / count;
        // This radius makes the axis a unit vector. z runs from 0.975 to -0.975, so the spiral
        // stops short of the poles and r never reaches 0.
        const float r = std::sqrt(1.0f - z * z);
        const float phi = 2.39996323f * i;
        const kvVector3 axis{r * std::cos(phi), r * std::sin(phi), z};
        for (float angle : angles) rotations.push_back(AxisAngle(axis, angle));
    }
    // The spiral misses the coordinate axes, so they are added here. The last axis leans slightly
    // off Y, which at a half turn leaves a Z component too small for kvQuat_FromTransform to
    // divide by.
    for (kvVector3 axis : {kvVector3{1, 0, 0}, kvVector3{0, 1, 0}, kvVector3{0, 0, 1}, kvVector3{0, 1, -0.04f}})
        for (float angle : angles) rotations.push_back(AxisAngle(axis, angle));
    return rotations;
}

// The rotation matrix of a half turn about the unit axis n: 2·n·nᵀ − I.
kvTransform HalfTurn(kvVector3 n) {
    // The formula holds for a unit axis only. It contains nothing but products of two components,
    // so n and -n give the same matrix and the sign of the axis is lost.
    kvVector3_Normalize(&n);
    return kvTransform{2 * n.X * n.X - 1, 2 * n.X * n.Y,     2 * n.X * n.Z,     2 * n.Y * n.X, 2 * n.Y * n.Y - 1,
                       2 * n.Y * n.Z,     2 * n.Z * n.X,     2 * n.Z * n.Y,     2 * n.Z * n.Z - 1, {0, 0, 0}};
}

kvTransform Diagonal(float ax, float by, float cz) { return kvTransform{ax, 0, 0, 0, by, 0, 0, 0, cz, {0, 0, 0}}; }

TEST(Quat, StoresTheScalarPartFirst) {
    // Sixteen bytes leave no room for padding, so the four floats copied below fall exactly on the
    // members.
    static_assert(sizeof(kvQuat) == 16);
    const float stored[4] = {1, 2, 3, 4};
    kvQuat q;
    std::memcpy(&q, stored, sizeof q);
    EXPECT_EQ(q.W, 1);
    EXPECT_EQ(q.X, 2);
    EXPECT_EQ(q.Y, 3);
    EXPECT_EQ(q.Z, 4);

    kvQuat_SetNoRotation(&q);
    ExpectNear(q, {1, 0, 0, 0}, 0);
    // The copy starts as all zeros, so the W of 1 can only come from kvQuat_Copy.
    kvQuat copy{};
    kvQuat_Copy(&q, &copy);
    ExpectNear(copy, {1, 0, 0, 0}, 0);
}

TEST(Quat, ComponentWiseOperationsAllowTheOutputToBeAnInput) {
    const kvQuat a{1, 2, 3, 4};
    const kvQuat b{-0.5f, 6, 0, -2};
    kvQuat out = a;
    kvQuat_Add(&out, &b, &out);
    ExpectNear(out, {0.5f, 8, 3, 2});
    out = b;
    // The output is the second operand here, which tests the order too: W is 1 - (-0.5) = 1.5.
    kvQuat_Subtract(&a, &out, &out);
    ExpectNear(out, {1.5f, -4, 3, 6});
    out = a;
    kvQuat_Scale(&out, -0.25f, &out);
    ExpectNear(out, {-0.25f, -0.5f, -0.75f, -1});
}

TEST(Quat, MultiplyIsTheHamiltonProduct) {
    // The three imaginary units fix the multiplication table: i times j is k, while j times i is
    // -k, so swapped operands are noticed.
    const kvQuat i{0, 1, 0, 0}, j{0, 0, 1, 0}, k{0, 0, 0, 1};
    const struct {
        kvQuat a, b, product;
    } cases[] = {
        {i, j, k}, {j, k, i}, {k, i, j}, {j, i, Negated(k)}, {i, i, {-1, 0, 0, 0}}, {{2, 0, 0, 0}, i, {0, 2, 0, 0}},
    };
    for (const auto& c : cases) {
        kvQuat out;
        kvQuat_Multiply(&c.a, &c.b, &out);
        ExpectNear(out, c.product);
    }

    // The product's matrix applies b first, as kvTransform_Multiply does.
    const kvQuat a = AxisAngle({1, 2, 3}, 0.7f);
    const kvQuat b = AxisAngle({-2, 0.5f, 1}, 2.4f);
    kvQuat ab;
    kvQuat_Multiply(&a, &b, &ab);
    // Both matrices are built from the factors alone, so the expected value does not depend on
    // kvQuat_Multiply.
    const kvTransform ma = Matrix(a), mb = Matrix(b);
    kvTransform expected;
    kvTransform_Multiply(&ma, &mb, &expected);
    ExpectNear(Matrix(ab), expected);
}

// Each component of a product needs all four components of both inputs. Storing one result before
// the others are computed would spoil them when the output is an input. The reference values
// therefore go to separate objects, and the last case uses one object for all three arguments.
TEST(Quat, MultiplyAllowsTheOutputToBeAnInput) {
    const kvQuat a{0.3f, -0.5f, 0.7f, 0.1f};
    const kvQuat b{-0.6f, 0.2f, 0.4f, -0.9f};
    kvQuat expected;
    kvQuat_Multiply(&a, &b, &expected);

    kvQuat intoA = a;
    kvQuat_Multiply(&intoA, &b, &intoA);
    ExpectNear(intoA, expected);
    kvQuat intoB = b;
    kvQuat_Multiply(&a, &intoB, &intoB);
    ExpectNear(intoB, expected);

    kvQuat square;
    kvQuat_Multiply(&a, &a, &square);
    kvQuat squared = a;
    kvQuat_Multiply(&squared, &squared, &squared);
    ExpectNear(squared, square);
}

// The cases place the cut-off for short quaternions between 5e-6 and 2e-5. Below it the quaternion
// is unchanged and the answer is 0, not the true length. In the fifth case the length is sqrt(1 +
// 4 + 4 + 16) = 5.
TEST(Quat, NormalizeReturnsTheOldLength) {
    const struct {
        kvQuat q;
        float length;
        kvQuat unit;
    } cases[] = {
        {{0, 0, 0, 0}, 0, {0, 0, 0, 0}},
        {{5e-6f, 0, 0, 0}, 0, {5e-6f, 0, 0, 0}},  // too short: left as it is
        {{0, -2e-6f, 4e-6f, 0}, 0, {0, -2e-6f, 4e-6f, 0}},
        {{2e-5f, 0, 0, 0}, 2e-5f, {1, 0, 0, 0}},
        {{1, 2, 2, 4}, 5, {0.2f, 0.4f, 0.4f, 0.8f}},
        {{0, 0, -3, 0}, 3, {0, 0, -1, 0}},
    };
    for (const auto& c : cases) {
        kvQuat q = c.q;
        // The tolerance scales with the length, so an expected length of 0 has to be met exactly.
        EXPECT_NEAR(kvQuat_Normalize(&q), c.length, c.length * 1e-6f);
        ExpectNear(q, c.unit, 1e-6f);
    }
}

TEST(Quat, AxisAngleRoundTrip) {
    const struct {
        kvVector3 axis;
        float angle;
    } cases[] = {
        {{0, 0, 1}, 1.0f},
        {{1, 0, 0}, 0.25f},
        {{0.26726124f, -0.5345225f, 0.8017837f}, 2.5f},
        {{0, -1, 0}, 3.0f},
    };
    for (const auto& c : cases) {
        kvQuat q;
        kvQuat_SetFromAxisAngle(&q, &c.axis, c.angle);
        // The quaternion stores half the angle: a turn by 3.0 has W = cos(1.5).
        EXPECT_NEAR(q.W, std::cos(c.angle / 2), kEps);
        kvVector3 axis;
        float angle = 0;
        ASSERT_TRUE(kvQuat_GetAxisAngle(&q, &axis, &angle));
        ExpectNear(axis, c.axis, 1e-4f);
        EXPECT_NEAR(angle, c.angle, 1e-4f);
    }

    // The axis is used as given.
    const kvVector3 longAxis{0, 0, 2};
    kvQuat q;
    kvQuat_SetFromAxisAngle(&q, &longAxis, kPi);
    // Half of kPi has cosine 0 and sine 1, so the axis length of 2 passes straight into Z.
    ExpectNear(q, {0, 0, 0, 2});
}

TEST(Quat, GetAxisAngleReportsNoRotation) {
    const kvQuat cases[] = {
        {1, 0, 0, 0},
        AxisAngle({0, 1, 0}, 1e-5f),    // below what the angle can resolve
        {1.0000001f, 0, 0, 0},          // drifted past 1: acos has no answer
        {-1.0000001f, 0, 0, 0},
    };
    for (const kvQuat& q : cases) {
        // The sevens make sure that the zeros found afterwards were written by the call and not
        // left over from before.
        kvVector3 axis{7, 7, 7};
        float angle = 7;
        EXPECT_FALSE(kvQuat_GetAxisAngle(&q, &axis, &angle));
        ExpectNear(axis, {0, 0, 0}, 0);
        EXPECT_EQ(angle, 0);
    }
}

TEST(Quat, ToTransformMatchesTheElementaryRotations) {
    using Set = void (*)(kvTransform*, float);
    const struct {
        kvVector3 axis;
        Set set;
    } cases[] = {
        {{1, 0, 0}, kvTransform_SetRotationX},
        {{0, 1, 0}, kvTransform_SetRotationY},
        {{0, 0, 1}, kvTransform_SetRotationZ},
    };
    for (const auto& c : cases) {
        for (float angle : {0.0f, 0.4f, -1.2f, 2.0f, kPi}) {
            kvTransform t;
            t.Translation = {5, 6, 7};
            const kvQuat q = AxisAngle(c.axis, angle);
            kvQuat_ToTransform(&q, &t);
            kvTransform expected;
            c.set(&expected, angle);
            ExpectNear(t, expected);
        }
    }
}

TEST(Quat, FromTransformBranches) {
    const kvQuat untouched{7, 7, 7, 7};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // These Y components complete Z parts of 0.04 and 0.06 to unit axes. For a half turn about
    // such an axis, 1 + CZ - AX - BY is four times the square of Z: 0.0064 with root 0.08, and
    // 0.0144 with root 0.12. The two cases thus lie on either side of the limit for accepting a
    // candidate.
    const float ny4 = std::sqrt(1 - 0.04f * 0.04f);
    const float ny6 = std::sqrt(1 - 0.06f * 0.06f);
    kvTransform rotationZ;
    kvTransform_SetRotationZ(&rotationZ, 0.8f);
    kvTransform tilted;
    const kvVector3 angles{0.4f, -0.9f, 0.3f};
    kvTransform_SetEulerAngles(&tilted, &angles);
    const struct {
        const char* name;
        kvTransform t;
        kvQuat expected;
    } cases[] = {
        {"identity, trace", Diagonal(1, 1, 1), {1, 0, 0, 0}},
        {"turn about Z, trace", rotationZ, {std::cos(0.4f), 0, 0, std::sin(0.4f)}},
        {"half turn about X", Diagonal(1, -1, -1), {0, 1, 0, 0}},
        {"half turn about Y", Diagonal(-1, 1, -1), {0, 0, 1, 0}},
        {"half turn about Z", Diagonal(-1, -1, 1), {0, 0, 0, 1}},
        // Z comes first (CZ > AX) with an s next to 0 and X's square is below 0: both are passed over.
        {"drifted half turn about Y", Diagonal(-1.0000001f, 1.0000001f, -0.9999999f), {0, 0, 1, 0}},
        {"drifted half turn about X", Diagonal(1.0000002f, -1.0000001f, -1.0000001f), {0, 1, 0, 0}},
        // The diagonal is all 0, so the trace is not positive and Y is the first candidate.
        {"third of a turn about (1, 1, 1)", {0, 0, 1, 1, 0, 0, 0, 1, 0, {0, 0, 0}}, {0.5f, 0.5f, 0.5f, 0.5f}},
        // Z comes first (CZ > AX) but its s is 0.08: X (s = 0) is passed over too and Y is taken,
        // which makes Y the positive component.
        {"small Z candidate passed over", HalfTurn({0, ny4, -0.04f}), {0, 0, ny4, -0.04f}},
        // Z comes first and its s of 0.12 is enough, although Y is far larger: Z is positive.
        {"small Z candidate taken", HalfTurn({0, ny6, -0.06f}), {0, 0, -ny6, 0.06f}},
        {"no candidate", Diagonal(nan, nan, nan), untouched},
        {"no candidate, one element", Diagonal(-1, nan, -1), untouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from sevens shows whether the output was written. The NaN cases expect the
        // sevens to survive, as comparisons with NaN are false and no candidate is accepted.
        kvQuat q = untouched;
        kvQuat_FromTransform(&c.t, &q);
        ExpectNear(q, c.expected, 2e-5f);
    }

    // A general rotation comes back as the one that built it.
    kvQuat q;
    kvQuat_FromTransform(&tilted, &q);
    // Comparing matrices leaves the sign of q open, since q and -q produce the same matrix.
    ExpectNear(Matrix(q), tilted);
}

TEST(Quat, TransformRoundTripKeepsTheRotation) {
    for (const kvQuat& q : ManyRotations()) {
        SCOPED_TRACE(testing::Message() << q.W << " " << q.X << " " << q.Y << " " << q.Z);
        const kvTransform t = Matrix(q);
        // If no candidate were accepted for one of these matrices, the sevens would remain and
        // fail the comparison.
        kvQuat back{7, 7, 7, 7};
        kvQuat_FromTransform(&t, &back);
        // A matrix cannot tell q from -q, so the sign need not come back; the matrix comparison
        // that follows needs no such allowance.
        ExpectSameRotation(back, q, 2e-5f);
        ExpectNear(Matrix(back), t, 2e-5f);
    }
}

TEST(Quat, ForwardIsTheTransformsForward) {
    const kvQuat identity{1, 0, 0, 0};
    ExpectNear(kvQuat_GetForward(&identity), {0, 0, -1});
    // A quarter turn about Y carries the forward direction -Z to -X.
    const kvQuat yaw = AxisAngle({0, 1, 0}, kPi / 2);
    ExpectNear(kvQuat_GetForward(&yaw), {-1, 0, 0});

    for (const kvQuat& q : ManyRotations()) {
        const kvTransform t = Matrix(q);
        kvVector3 expected;
        kvTransform_GetForward(&t, &expected);
        ExpectNear(kvQuat_GetForward(&q), expected);
    }
}

TEST(Quat, RotateMatchesTheMatrix) {
    // The last vector has length 13, which magnifies rounding errors; the tolerance below is wider
    // than the default for that reason.
    const kvVector3 vectors[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {3, -4, 12}};
    for (const kvQuat& q : ManyRotations()) {
        const kvTransform t = Matrix(q);
        for (const kvVector3& v : vectors) {
            kvVector3 expected, actual;
            kvTransform_Rotate(&t, &v, &expected);
            kvQuat_Rotate(&q, &v, &actual);
            ExpectNear(actual, expected, 1e-4f);
            kvVector3 inPlace = v;
            kvQuat_Rotate(&q, &inPlace, &inPlace);
            ExpectNear(inPlace, expected, 1e-4f);
        }
    }
    // A quarter turn about Z takes X to Y.
    const kvQuat q = AxisAngle({0, 0, 1}, kPi / 2);
    const kvVector3 x{1, 0, 0};
    kvVector3 out;
    kvQuat_Rotate(&q, &x, &out);
    ExpectNear(out, {0, 1, 0});
}

TEST(Quat, SlerpOfAQuaternionAndItsNegativeStaysPut) {
    const kvQuat q = AxisAngle({1, -2, 0.5f}, 1.3f);
    const kvQuat minus = Negated(q);
    // Once the negative is flipped, both ends are the same point, so no t may move the result, not
    // even one outside 0 to 1.
    for (float t : {-0.5f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.5f}) {
        SCOPED_TRACE(t);
        kvQuat out;
        kvQuat_Slerp(&q, &minus, t, &out);
        ExpectNear(out, q);
    }
}

// The identity and b have a dot product of cos(1) = 0.54, and minusB gives -0.54. In the second
// case the end is flipped, so t = 1 answers b and not the minusB that was passed. With t = 1.5 the
// turn continues to 3.0 instead of being held at 2.0.
TEST(Quat, SlerpTakesTheShorterArc) {
    const kvQuat identity{1, 0, 0, 0};
    const kvQuat b = AxisAngle({0, 0, 1}, 2.0f);
    const kvQuat minusB = Negated(b);
    const struct {
        const char* name;
        kvQuat b;
        float t;
        kvQuat expected;
    } cases[] = {
        {"start", b, 0.0f, identity},
        {"end", b, 1.0f, b},
        {"end, flipped", minusB, 1.0f, b},
        {"halfway", b, 0.5f, AxisAngle({0, 0, 1}, 1.0f)},
        {"halfway, flipped", minusB, 0.5f, AxisAngle({0, 0, 1}, 1.0f)},
        {"past the end", b, 1.5f, AxisAngle({0, 0, 1}, 3.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvQuat out;
        kvQuat_Slerp(&identity, &c.b, c.t, &out);
        ExpectNear(out, c.expected);
    }

    const kvQuat a = AxisAngle({1, 1, 0}, 0.4f);
    // The output takes the place of the first input, then of the second. The dot product of a and
    // b is positive, so no flip changes the sign of the expected ends.
    kvQuat out = a;
    kvQuat_Slerp(&out, &b, 1.0f, &out);
    ExpectNear(out, b);
    out = b;
    kvQuat_Slerp(&a, &out, 0.0f, &out);
    ExpectNear(out, a);
}

// The quaternions are only 1e-4 apart as an arc, so their dot product, 1 - 5e-9, rounds to 1 in a
// float. An arc cosine of that is 0, and dividing by its sine would yield NaN. Both functions have
// to fall back to plain weighting, which at t = 0.5 is the mean.
TEST(Quat, SlerpOfNearlyEqualQuaternionsIsLinear) {
    const kvQuat a = AxisAngle({0, 1, 0}, 0.5f);
    const kvQuat b = AxisAngle({0, 1, 0}, 0.5f + 2e-4f);
    for (auto slerp : {kvQuat_Slerp, kvQuat_SlerpNotShortest}) {
        kvQuat out;
        slerp(&a, &b, 0.5f, &out);
        ExpectNear(out, {(a.W + b.W) / 2, (a.X + b.X) / 2, (a.Y + b.Y) / 2, (a.Z + b.Z) / 2}, 1e-6f);
        EXPECT_FALSE(std::isnan(out.W));
    }
}

TEST(Quat, SlerpNotShortestFollowsTheArcAsGiven) {
    const kvQuat a = AxisAngle({0, 0, 1}, 0.0f);
    const kvQuat b = AxisAngle({0, 0, 1}, 2.0f);
    // The dot product is positive, so the arc as given is already the shorter one and the two
    // functions have to agree.
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
        kvQuat shortest, given;
        kvQuat_Slerp(&a, &b, t, &shortest);
        kvQuat_SlerpNotShortest(&a, &b, t, &given);
        ExpectNear(given, shortest);
    }
    // -b is the same rotation, as a turn by 2 - 2π: halfway is a turn by 1 - π, the long way round.
    const kvQuat minusB = Negated(b);
    kvQuat out;
    kvQuat_SlerpNotShortest(&a, &minusB, 0.5f, &out);
    ExpectNear(out, AxisAngle({0, 0, 1}, 1 - kPi));
    kvQuat_SlerpNotShortest(&a, &minusB, 1.0f, &out);
    // The end is minusB itself, sign included, unlike with kvQuat_Slerp.
    ExpectNear(out, minusB);

    out = a;
    kvQuat_SlerpNotShortest(&out, &b, 0.5f, &out);
    ExpectNear(out, AxisAngle({0, 0, 1}, 1.0f));
}

// Between a quaternion and its negative no arc is singled out, so the function turns towards a
// fixed perpendicular built from a. Consequently t = 1 ends at that perpendicular and not at b.
TEST(Quat, SlerpNotShortestOfOppositesTurnsThroughThePerpendicular) {
    const kvQuat a = AxisAngle({2, -1, 0.5f}, 1.1f);
    // Swapping the components in pairs with alternating signs makes the dot product cancel: WZ -
    // XY + YX - ZW = 0.
    const kvQuat perpendicular{a.Z, -a.Y, a.X, -a.W};
    ASSERT_NEAR(a.W * perpendicular.W + a.X * perpendicular.X + a.Y * perpendicular.Y + a.Z * perpendicular.Z, 0, 1e-7f);
    const float r = std::sqrt(0.5f);
    // Halfway along a quarter arc both ends weigh cos(45°) = sin(45°) = sqrt(0.5).
    const kvQuat halfway{r * (a.W + perpendicular.W), r * (a.X + perpendicular.X), r * (a.Y + perpendicular.Y),
                         r * (a.Z + perpendicular.Z)};

    // Exactly opposite, and opposite but for a rounding-sized turn.
    kvQuat nearlyOpposite;
    // The turn of 1e-3 moves the dot product only from -1 to about -1 + 1.25e-7, which still has
    // to count as opposite.
    const kvQuat tiny = AxisAngle({0, 1, 0}, 1e-3f);
    const kvQuat minusA = Negated(a);
    kvQuat_Multiply(&minusA, &tiny, &nearlyOpposite);
    for (const kvQuat& b : {minusA, nearlyOpposite}) {
        kvQuat out;
        kvQuat_SlerpNotShortest(&a, &b, 0.0f, &out);
        ExpectNear(out, a);
        kvQuat_SlerpNotShortest(&a, &b, 1.0f, &out);
        ExpectNear(out, perpendicular);
        kvQuat_SlerpNotShortest(&a, &b, 0.5f, &out);
        ExpectNear(out, halfway);
        kvQuat inPlace = b;
        kvQuat_SlerpNotShortest(&a, &inPlace, 1.0f, &inPlace);
        ExpectNear(inPlace, perpendicular);
    }
}

TEST(Quat, LnAndExpAtTheirEdges) {
    // theta is half the turn, as it is in W. The logarithm of such a rotation is the unit axis
    // times theta with W = 0, so rotation and pure are each other's expected results below.
    const float theta = 0.9f;
    const kvVector3 n{0, 0.6f, 0.8f};
    const kvQuat rotation{std::cos(theta), n.X * std::sin(theta), n.Y * std::sin(theta), n.Z * std::sin(theta)};
    const kvQuat pure{0, n.X * theta, n.Y * theta, n.Z * theta};
    const struct {
        const char* name;
        kvQuat in;
        kvQuat ln;
    } lnCases[] = {
        {"identity", {1, 0, 0, 0}, {0, 0, 0, 0}},
        {"negated identity", {-1, 0, 0, 0}, {0, 0, 0, 0}},
        {"drifted past 1", {1.0000001f, 0, 0, 0}, {0, 0, 0, 0}},
        {"drifted past -1", {-1.0000001f, 0, 0, 0}, {0, 0, 0, 0}},
        {"tiny angle: vector copied", {1, 3e-5f, 0, -4e-5f}, {0, 3e-5f, 0, -4e-5f}},
        {"rotation", rotation, pure},
        {"negated rotation", Negated(rotation), pure},
    };
    for (const auto& c : lnCases) {
        SCOPED_TRACE(c.name);
        kvQuat out{7, 7, 7, 7};
        kvQuat_Ln(&c.in, &out);
        ExpectNear(out, c.ln, 1e-6f);
        // W has to be exactly 0 and not merely close to it; it starts as 7, so the call has to
        // write it.
        EXPECT_EQ(out.W, 0);
    }

    const struct {
        const char* name;
        kvQuat in;
        kvQuat exp;
    } expCases[] = {
        {"zero", {0, 0, 0, 0}, {1, 0, 0, 0}},
        {"W is ignored", {5, 0, 0, 0}, {1, 0, 0, 0}},
        {"tiny: vector copied", {0, 1e-5f, -2e-5f, 0}, {1, 1e-5f, -2e-5f, 0}},
        {"just past the threshold", {0, 0, 0, 0.001f}, {std::cos(0.001f), 0, 0, std::sin(0.001f)}},
        {"pure", pure, rotation},
    };
    // The tiny case and the one at 0.001 lie on the two sides of the limit below which the vector
    // is copied instead of scaled by a sine.
    for (const auto& c : expCases) {
        SCOPED_TRACE(c.name);
        kvQuat out;
        kvQuat_Exp(&c.in, &out);
        ExpectNear(out, c.exp, 1e-6f);
    }

    // In place, as the control-quaternion code chains them.
    kvQuat q = rotation;
    kvQuat_Ln(&q, &q);
    ExpectNear(q, pure, 1e-6f);
    kvQuat_Exp(&q, &q);
    ExpectNear(q, rotation, 1e-6f);
}

TEST(Quat, ExpUndoesLn) {
    for (const kvQuat& q : ManyRotations()) {
        kvQuat ln, back;
        kvQuat_Ln(&q, &ln);
        kvQuat_Exp(&ln, &back);
        ExpectSameRotation(back, q, 1e-4f);
        // The small negative allowance covers half turns, where W is about 0 and may round to
        // either side.
        EXPECT_GE(back.W, -1e-6f);  // Ln works on the W >= 0 half
    }
}

}  // namespace quattest
