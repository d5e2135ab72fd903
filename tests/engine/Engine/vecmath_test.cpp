/*
 * Checks the vector and transform functions against values worked out by hand and against each
 * other. Transforms act on column vectors: each matrix row is multiplied with the point and the
 * translation is added afterwards, so in a product the right operand acts first. Pose supplies
 * rotations with an offset that would expose swapped rows, signs or operand order. Many tests also
 * pass the same object as input and output, which callers may do only as long as a function reads
 * all it needs before writing.
 */
#include "engine/Engine/vecmath.h"
#include "tests/support/vecmath_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using testsupport::ExpectNear;

constexpr float kPi = std::numbers::pi_v<float>;
// For the few scalar checks made directly; ExpectNear has a default tolerance of its own.
constexpr float kEps = 1e-5f;

kvTransform Identity() {
    kvTransform t;
    kvTransform_SetIdentity(&t);
    return t;
}

// A rotation about a tilted axis with an offset, so that no element is trivially 0 or 1.
kvTransform Pose(float x, float y, float z, kvVector3 translation) {
    kvTransform t;
    const kvVector3 angles{x, y, z};
    kvTransform_SetEulerAngles(&t, &angles);
    // Must come after the angles are set, because kvTransform_SetEulerAngles clears the
    // translation.
    t.Translation = translation;
    return t;
}

using Binary = void (*)(const kvVector3*, const kvVector3*, kvVector3*);

// Runs each operation three times: into a separate output, over the first input and over the
// second. The cross product is the sensitive one, since each component needs two components of
// both inputs.
TEST(Vector3, BinaryOperationsAllowTheOutputToBeAnInput) {
    const struct {
        // The last two cases differ only in which operand is scaled in the call; both give a + 2b,
        // so x is 1 + 2 * -4 = -7.
        const char* name;
        Binary op;
        kvVector3 expected;  // for a = (1, 2, 3), b = (-4, 5, 0.5)
    } cases[] = {
        {"add", kvVector3_Add, {-3, 7, 3.5f}},
        {"subtract", kvVector3_Subtract, {5, -3, 2.5f}},
        {"cross", kvVector3_CrossProduct, {2 * 0.5f - 3 * 5, 3 * -4 - 1 * 0.5f, 1 * 5 - 2 * -4}},
        {"add scaled",
         [](const kvVector3* a, const kvVector3* b, kvVector3* out) { kvVector3_AddScaled(a, b, 2.0f, out); },
         {-7, 12, 4}},
        {"multiply add",
         [](const kvVector3* a, const kvVector3* b, kvVector3* out) { kvVector3_MultiplyAdd(a, 2.0f, b, out); },
         {-7, 12, 4}},
    };
    const kvVector3 a{1, 2, 3};
    const kvVector3 b{-4, 5, 0.5f};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with values that no case expects, so a component left unwritten is noticed.
        kvVector3 out{9, 9, 9};
        c.op(&a, &b, &out);
        ExpectNear(out, c.expected);
        kvVector3 first = a;
        c.op(&first, &b, &first);
        ExpectNear(first, c.expected);
        kvVector3 second = b;
        c.op(&a, &second, &second);
        ExpectNear(second, c.expected);
    }
}

TEST(Vector3, ScaleNegateAndSetters) {
    kvVector3 v{1, -2, 3};
    // Scales in place, and the later steps build on the result: (1, -2, 3) becomes (-2, 4, -6),
    // then (2, -4, 6).
    kvVector3_Scale(&v, -2.0f, &v);
    ExpectNear(v, {-2, 4, -6});
    kvVector3_Negate(&v);
    ExpectNear(v, {2, -4, 6});
    kvVector3 copy{};
    kvVector3_Copy(&v, &copy);
    ExpectNear(copy, {2, -4, 6});
    kvVector3_Set(&copy, 7, 8, 9);
    ExpectNear(copy, {7, 8, 9});
    kvVector3_Clear(&copy);
    ExpectNear(copy, {0, 0, 0});
}

TEST(Vector3, ProductsLengthsAndDistances) {
    const kvVector3 a{1, 2, 3};
    const kvVector3 b{4, -6, 15};
    EXPECT_FLOAT_EQ(kvVector3_DotProduct(&a, &b), 4 - 12 + 45);
    const kvVector3 v{2, 3, 6};
    EXPECT_FLOAT_EQ(kvVector3_LengthSquared(&v), 49);
    EXPECT_FLOAT_EQ(kvVector3_Length(&v), 7);
    // The difference is (3, -8, 12), so the squares add up to 217; the distance must be the same
    // in both directions.
    EXPECT_FLOAT_EQ(kvVector3_DistanceSquared(&a, &b), 9 + 64 + 144);
    EXPECT_FLOAT_EQ(kvVector3_DistanceBetween(&a, &b), std::sqrt(217.0f));
    EXPECT_FLOAT_EQ(kvVector3_DistanceBetween(&b, &a), std::sqrt(217.0f));

    // The cross product is perpendicular to both and follows the right-hand rule.
    const kvVector3 x{1, 0, 0}, y{0, 1, 0};
    kvVector3 z;
    kvVector3_CrossProduct(&x, &y, &z);
    ExpectNear(z, {0, 0, 1});
    kvVector3 ab;
    // The product is (48, -3, -14). Its dot product with a is 48 - 6 - 42 = 0, and with b it is
    // 192 + 18 - 210 = 0.
    kvVector3_CrossProduct(&a, &b, &ab);
    EXPECT_NEAR(kvVector3_DotProduct(&ab, &a), 0, 1e-3f);
    EXPECT_NEAR(kvVector3_DotProduct(&ab, &b), 0, 1e-3f);
}

// The zero vector is the edge case: it has no direction, so it stays zero and answers 0 instead of
// being divided by its length.
TEST(Vector3, NormalizeReturnsTheOldLength) {
    const struct {
        kvVector3 v;
        float length;
        kvVector3 unit;
    } cases[] = {
        {{0, 0, 0}, 0, {0, 0, 0}},
        {{3, 0, 4}, 5, {0.6f, 0, 0.8f}},
        {{0, -2, 0}, 2, {0, -1, 0}},
        {{-1e-3f, 0, 0}, 1e-3f, {-1, 0, 0}},
        {{1e6f, 1e6f, 0}, 1e6f * std::numbers::sqrt2_v<float>, {std::sqrt(0.5f), std::sqrt(0.5f), 0}},
    };
    for (const auto& c : cases) {
        kvVector3 v = c.v;
        // The tolerance grows with the length: about 1.4 for the longest vector, and none at all
        // for the zero vector.
        EXPECT_NEAR(kvVector3_Normalize(&v), c.length, c.length * 1e-6f);
        ExpectNear(v, c.unit);
    }
}

// The square of 1e-30 is 1e-60, far below the smallest float of about 1.4e-45, so it becomes 0.
// The vector is then handled like the zero vector and must come back bit for bit, not scaled.
TEST(Vector3, NormalizeOfAVectorWhoseLengthUnderflowsLeavesIt) {
    // The squares vanish below the float range: the length is 0 though the components are not.
    for (const kvVector3& start : {kvVector3{1e-30f, 0, 0}, kvVector3{0, -3e-24f, 4e-24f}}) {
        kvVector3 v = start;
        EXPECT_EQ(kvVector3_Normalize(&v), 0.0f);
        EXPECT_EQ(v.X, start.X);
        EXPECT_EQ(v.Y, start.Y);
        EXPECT_EQ(v.Z, start.Z);
    }
}

// The limit itself still counts as equal: a difference of 0.1 passes with a tolerance of 0.1 and
// fails with 0.09. Comparisons with NaN are false, so a NaN difference never exceeds the
// tolerance.
TEST(Vector3, CompareUsesTheToleranceOnEveryComponent) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        kvVector3 a, b;
        float tolerance;
        bool same;
    } cases[] = {
        {{0, 0, 0}, {0.1f, 0, 0}, 0.1f, true},
        {{0, 0, 0}, {0.1f, 0, 0}, 0.09f, false},
        {{0, 0, 0}, {0, -0.2f, 0}, 0.1f, false},
        {{0, 0, 0}, {0, 0, 0.2f}, 0.1f, false},
        {{1, 2, 3}, {1, 2, 3}, 0, true},
        {{nan, 0, 0}, {0, 0, 0}, 0.1f, true},    // a NaN difference does not count
        {{nan, 0, 0}, {0, 0, 5}, 0.1f, false},  // but the others still do
    };
    for (const auto& c : cases) EXPECT_EQ(kvVector3_Compare(&c.a, &c.b, c.tolerance), c.same);
}

// Even a vector made of NaN is valid here, so the answer says nothing about the numbers; only a
// null pointer is refused.
TEST(Vector3, IsValidOnlyChecksPresence) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const kvVector3 v{nan, nan, nan};
    EXPECT_TRUE(kvVector3_IsValid(&v));
    EXPECT_FALSE(kvVector3_IsValid(nullptr));
}

TEST(Transform, ElementaryRotationsTurnTheAxes) {
    using Set = void (*)(kvTransform*, float);
    // The directions follow the right-hand rule: a positive quarter turn about x takes y to z,
    // about y takes z to x, and about z takes x to y.
    const struct {
        const char* name;
        Set set;
        kvVector3 in, out;  // for a quarter turn
    } cases[] = {
        {"x", kvTransform_SetRotationX, {0, 1, 0}, {0, 0, 1}},
        {"y", kvTransform_SetRotationY, {0, 0, 1}, {1, 0, 0}},
        {"z", kvTransform_SetRotationZ, {1, 0, 0}, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvTransform t;
        // Filled beforehand to show that the rotation setters also reset the translation.
        t.Translation = {5, 5, 5};
        c.set(&t, kPi / 2);
        ExpectNear(t.Translation, {0, 0, 0});
        kvVector3 out;
        kvTransform_Rotate(&t, &c.in, &out);
        ExpectNear(out, c.out);
    }
}

TEST(Transform, SettersClearWhatWasThere) {
    // No element is 0 and only the first is 1, so an element that a setter forgets keeps a
    // telltale value. The tolerance of 0 below makes the comparisons exact.
    const kvTransform filled{1, 2, 3, 4, 5, 6, 7, 8, 9, {10, 11, 12}};
    kvTransform t = filled;
    kvTransform_SetIdentity(&t);
    ExpectNear(t, {1, 0, 0, 0, 1, 0, 0, 0, 1, {0, 0, 0}}, 0);
    t = filled;
    kvTransform_SetScaling(&t, 2, 3, 4);
    ExpectNear(t, {2, 0, 0, 0, 3, 0, 0, 0, 4, {0, 0, 0}}, 0);
    t = filled;
    // These are the axes of the identity: left is -x and forward is -z, so both enter the matrix
    // with their sign reversed.
    const kvVector3 left{-1, 0, 0}, up{0, 1, 0}, forward{0, 0, -1};
    kvTransform_SetFromAxes(&t, &left, &up, &forward);
    ExpectNear(t, Identity(), 0);
}

TEST(Transform, IdentityScalingAndPointMapping) {
    const kvVector3 p{1, -2, 3};
    kvTransform t = Identity();
    kvVector3 out;
    kvTransform_TransformPoint(&t, &p, &out);
    ExpectNear(out, p);

    // Starts from the identity's zero translation, so the point is only scaled: (1 * 2, -2 * 3, 3
    // * 4).
    kvTransform_SetScaling(&t, 2, 3, 4);
    kvTransform_TransformPoint(&t, &p, &out);
    ExpectNear(out, {2, -6, 12});

    // Rotate ignores the translation, TransformPoint adds it; both may write over the input.
    t = Pose(0.3f, -0.4f, 1.1f, {10, 20, 30});
    kvVector3 rotated = p;
    kvTransform_Rotate(&t, &rotated, &rotated);
    kvVector3 moved = p;
    kvTransform_TransformPoint(&t, &moved, &moved);
    ExpectNear(moved, {rotated.X + 10, rotated.Y + 20, rotated.Z + 30});
    // Written out by hand to fix the layout: the A row yields x and the C row yields z. With rows
    // and columns exchanged, this pose would give other numbers.
    EXPECT_NEAR(t.AX * p.X + t.AY * p.Y + t.AZ * p.Z, rotated.X, kEps);
    EXPECT_NEAR(t.CX * p.X + t.CY * p.Y + t.CZ * p.Z, rotated.Z, kEps);
}

// The product must act like b followed by a. This is checked on points first, and the product then
// serves as the reference for the calls that overwrite an operand.
TEST(Transform, MultiplyAppliesTheRightOperandFirstAndAllowsAliasing) {
    const kvTransform a = Pose(0.2f, 0.7f, -0.5f, {1, 2, 3});
    const kvTransform b = Pose(-1.0f, 0.3f, 2.0f, {-4, 5, 6});
    kvTransform product;
    kvTransform_Multiply(&a, &b, &product);

    // The origin isolates the translation part of the product; the other points bring in the
    // rotation as well.
    for (const kvVector3& p : {kvVector3{0, 0, 0}, kvVector3{1, -2, 3}, kvVector3{-7, 0.5f, 2}}) {
        kvVector3 viaB, expected, actual;
        kvTransform_TransformPoint(&b, &p, &viaB);
        kvTransform_TransformPoint(&a, &viaB, &expected);
        kvTransform_TransformPoint(&product, &p, &actual);
        ExpectNear(actual, expected, 1e-4f);
    }

    kvTransform intoA = a;
    kvTransform_Multiply(&intoA, &b, &intoA);
    ExpectNear(intoA, product);
    kvTransform intoB = b;
    kvTransform_Multiply(&a, &intoB, &intoB);
    ExpectNear(intoB, product);
    // The hardest case of overlap: both operands and the output are the same object.
    kvTransform squared = a;
    kvTransform_Multiply(&squared, &squared, &squared);
    kvTransform expectedSquare;
    kvTransform_Multiply(&a, &a, &expectedSquare);
    ExpectNear(squared, expectedSquare);
}

// The pose is a pure rotation with an offset, the kind of transform this inverse is meant for; no
// scaled matrix is tried here.
TEST(Transform, InvertOrthonormalUndoesTheTransform) {
    const kvTransform t = Pose(0.9f, -0.6f, 2.5f, {3, -8, 12});
    kvTransform inverse;
    kvTransform_InvertOrthonormal(&t, &inverse);
    kvTransform product;
    // The inverse is multiplied from both sides, since a wrong translation could cancel in one
    // order only.
    kvTransform_Multiply(&inverse, &t, &product);
    ExpectNear(product, Identity());
    kvTransform_Multiply(&t, &inverse, &product);
    ExpectNear(product, Identity());

    kvTransform inPlace = t;
    kvTransform_InvertOrthonormal(&inPlace, &inPlace);
    ExpectNear(inPlace, inverse);

    const kvVector3 p{4, 5, -6};
    kvVector3 there, back;
    kvTransform_TransformPoint(&t, &p, &there);
    kvTransform_InverseTransformPoint(&t, &there, &back);
    ExpectNear(back, p, 1e-4f);
    kvTransform_InverseTransformPoint(&t, &there, &there);
    ExpectNear(there, p, 1e-4f);
    // The in-place call above has overwritten there with the original point, so it must be
    // computed again before the inverse matrix is tried on it.
    kvTransform_TransformPoint(&t, &p, &there);
    kvTransform_TransformPoint(&inverse, &there, &back);
    ExpectNear(back, p, 1e-4f);
}

TEST(Transform, RotatingTurnsTheTranslationAboutTheParentOrigin) {
    const float angle = 0.6f;
    kvTransform t = Identity();
    t.Translation = {10, 0, 0};
    kvTransform_RotateY(&t, angle);
    // With an angle of 0.6 the offset moves from (10, 0, 0) to about (8.25, 0, -5.65): turning
    // changes the position too, not just the orientation.
    ExpectNear(t.Translation, {10 * std::cos(angle), 0, -10 * std::sin(angle)});
    kvTransform rotation;
    kvTransform_SetRotationY(&rotation, angle);
    // The offset was checked on its own above; copying it leaves the nine matrix elements to be
    // compared with a plain rotation.
    rotation.Translation = t.Translation;
    ExpectNear(t, rotation);

    // Each Rotate* puts its rotation in front of what is there.
    using Rotate = void (*)(kvTransform*, float);
    using Set = void (*)(kvTransform*, float);
    const struct {
        Rotate rotate;
        Set set;
    } cases[] = {
        {kvTransform_RotateX, kvTransform_SetRotationX},
        {kvTransform_RotateY, kvTransform_SetRotationY},
        {kvTransform_RotateZ, kvTransform_SetRotationZ},
    };
    const kvTransform start = Pose(0.4f, 1.0f, -0.2f, {1, 2, 3});
    for (const auto& c : cases) {
        kvTransform turned = start;
        c.rotate(&turned, 0.8f);
        kvTransform r, expected;
        c.set(&r, 0.8f);
        // The new rotation is the left operand, so it acts last, in the parent's axes, and turns
        // the existing translation with the rest.
        kvTransform_Multiply(&r, &start, &expected);
        ExpectNear(turned, expected);
    }
}

TEST(Transform, EulerAnglesApplyZThenYThenX) {
    const kvVector3 angles{0.3f, -0.8f, 1.4f};
    kvTransform t;
    // Set beforehand to show that the angles replace the whole transform, including the offset.
    t.Translation = {1, 1, 1};
    kvTransform_SetEulerAngles(&t, &angles);
    ExpectNear(t.Translation, {0, 0, 0});
    kvTransform x, y, z;
    kvTransform_SetRotationX(&x, angles.X);
    kvTransform_SetRotationY(&y, angles.Y);
    kvTransform_SetRotationZ(&z, angles.Z);
    const kvVector3 p{1, 2, 3};
    kvVector3 expected, actual;
    // Applies the three turns one at a time, z first; as a product this is X * Y * Z. Another
    // order would give a different point for these angles.
    kvTransform_Rotate(&z, &p, &expected);
    kvTransform_Rotate(&y, &expected, &expected);
    kvTransform_Rotate(&x, &expected, &expected);
    kvTransform_Rotate(&t, &p, &actual);
    ExpectNear(actual, expected);
}

TEST(Transform, EulerAnglesComeBackFromTheMatrix) {
    // Different angles can describe the same rotation. These keep y within a quarter turn and x
    // and z within a half turn, so each set has to come back as it went in.
    const kvVector3 cases[] = {
        {0, 0, 0},
        {0.3f, -0.8f, 1.4f},
        {-2.9f, 1.5f, 3.0f},
        {3.1f, -1.55f, -3.1f},
        {1.0f, 0.0f, -2.0f},
    };
    for (const kvVector3& angles : cases) {
        kvTransform t;
        kvTransform_SetEulerAngles(&t, &angles);
        kvVector3 back;
        kvTransform_GetEulerAngles(&t, &back);
        // Looser than the default because y comes close to a quarter turn: the cosine of 1.55 is
        // only about 0.02, so the elements that carry x and z are small and rounding weighs more.
        ExpectNear(back, angles, 2e-3f);
    }
}

// Rounding can push an element that holds a sine slightly beyond 1, where the arc sine is NaN.
// Such values, and even a gross 1.5, must act like the limit and give a y angle of a quarter turn.
TEST(Transform, EulerAnglesOfADriftedMatrixAreNumbers) {
    for (float drift : {1.0000001f, -1.0000001f, 1.5f}) {
        // The other elements are zeroed, so the matrix is a quarter turn about y apart from the
        // drifted element.
        kvTransform t{};
        t.AZ = drift;
        t.BX = 1;
        t.CY = 1;
        kvVector3 angles;
        kvTransform_GetEulerAngles(&t, &angles);
        EXPECT_FALSE(std::isnan(angles.X));
        EXPECT_FALSE(std::isnan(angles.Y));
        EXPECT_FALSE(std::isnan(angles.Z));
        // Compares the size only, because the negative drift gives the opposite angle.
        EXPECT_NEAR(std::fabs(angles.Y), kPi / 2, 1e-6f);
    }
}

TEST(Transform, AxesRoundTrip) {
    kvTransform t = Identity();
    kvVector3 left, up, forward;
    kvTransform_GetLeft(&t, &left);
    kvTransform_GetUp(&t, &up);
    kvTransform_GetForward(&t, &forward);
    ExpectNear(left, {-1, 0, 0});
    ExpectNear(up, {0, 1, 0});
    ExpectNear(forward, {0, 0, -1});

    const kvTransform pose = Pose(0.5f, -0.3f, 2.0f, {7, 8, 9});
    kvTransform_GetLeft(&pose, &left);
    kvTransform_GetUp(&pose, &up);
    kvTransform_GetForward(&pose, &forward);
    kvTransform rebuilt;
    kvTransform_SetFromAxes(&rebuilt, &left, &up, &forward);
    kvTransform expected = pose;
    // The three axes carry no position, so the rebuilt transform has a zero translation and the
    // expected one must have it as well.
    expected.Translation = {0, 0, 0};
    ExpectNear(rebuilt, expected);

    kvTransform copy;
    kvTransform_Copy(&pose, &copy);
    // Unlike the rebuild from axes, a copy keeps the translation and must match exactly.
    ExpectNear(copy, pose, 0);
}

}  // namespace
