/*
 * Checks the 3x3 matrix functions against results worked out by hand on two small matrices. The
 * functions write through their last pointer, and transpose, multiply and vector transform are
 * also run with that output aliasing an input, so an implementation that overwrites elements it
 * still has to read fails here. The skew matrix is checked twice: through the transform against
 * the separate cross product, and element by element.
 */
#include "engine/Actor/mat3x3.h"

#include <gtest/gtest.h>

#include "tests/support/vecmath_expect.h"

namespace mat3x3test {

constexpr Mat3x3 kA = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}};
constexpr Mat3x3 kB = {{{2, 0, -1}, {1, 3, 0}, {0, -2, 4}}};

void ExpectMatrix(const Mat3x3& actual, const Mat3x3& expected) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(actual.M[r][c], expected.M[r][c]) << "row " << r << " column " << c;
}

TEST(Mat3x3, IdentityAndCopy) {
    // Starts from a filled matrix, so an element that SetIdentity left unwritten would show.
    Mat3x3 m = kA;
    Mat3x3_SetIdentity(&m);
    ExpectMatrix(m, Mat3x3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
    Mat3x3_Copy(&kB, &m);
    ExpectMatrix(m, kB);
}

TEST(Mat3x3, TransposeSwapsRowsAndColumnsEvenInPlace) {
    const Mat3x3 expected = {{{1, 4, 7}, {2, 5, 8}, {3, 6, 10}}};
    Mat3x3 out;
    Mat3x3_Transpose(&kA, &out);
    ExpectMatrix(out, expected);
    Mat3x3 inPlace = kA;
    Mat3x3_Transpose(&inPlace, &inPlace);
    ExpectMatrix(inPlace, expected);
}

TEST(Mat3x3, ElementWiseOperations) {
    Mat3x3 sum, difference, scaled;
    Mat3x3_Add(&kA, &kB, &sum);
    Mat3x3_Subtract(&kA, &kB, &difference);
    Mat3x3_Scale(&kA, -0.5f, &scaled);
    ExpectMatrix(sum, Mat3x3{{{3, 2, 2}, {5, 8, 6}, {7, 6, 14}}});
    ExpectMatrix(difference, Mat3x3{{{-1, 2, 4}, {3, 2, 6}, {7, 10, 6}}});
    ExpectMatrix(scaled, Mat3x3{{{-0.5f, -1, -1.5f}, {-2, -2.5f, -3}, {-3.5f, -4, -5}}});
}

TEST(Mat3x3, MultiplyIsRowsTimesColumnsAndMayWriteAnInput) {
    // A × B, worked by hand; B × A differs, so an operand swap shows.
    const Mat3x3 expected = {{{4, 0, 11}, {13, 3, 20}, {22, 4, 33}}};
    // First row: 1×2 + 2×1 + 3×0 = 4, then 1×0 + 2×3 + 3×-2 = 0, then 1×-1 + 2×0 + 3×4 = 11.
    Mat3x3 out;
    Mat3x3_Multiply(&kA, &kB, &out);
    ExpectMatrix(out, expected);
    Mat3x3 a = kA;
    Mat3x3_Multiply(&a, &kB, &a);
    ExpectMatrix(a, expected);
    Mat3x3 b = kB;
    Mat3x3_Multiply(&kA, &b, &b);
    ExpectMatrix(b, expected);
}

TEST(Mat3x3, TransformVectorTakesTheVectorAsAColumn) {
    // Row 0 gives 1×1 + 2×-1 + 3×2 = 5; with v taken as a row the first component would be 1 - 4 +
    // 14 = 11.
    const kvVector3 v = {1, -1, 2};
    kvVector3 out;
    Mat3x3_TransformVector(&kA, &v, &out);
    testsupport::ExpectNear(out, kvVector3{5, 11, 19});
    kvVector3 inPlace = v;
    Mat3x3_TransformVector(&kA, &inPlace, &inPlace);
    testsupport::ExpectNear(inPlace, kvVector3{5, 11, 19});
}

TEST(Mat3x3, SkewTimesAVectorIsTheCrossProduct) {
    const struct {
        kvVector3 v, w;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}},
        {{0, 0, 2}, {3, 0, 0}},
        {{1, 2, 3}, {-4, 5, -6}},
        {{0.5f, -0.25f, 8}, {0.5f, -0.25f, 8}},  // parallel: zero
    };
    for (const auto& c : cases) {
        Mat3x3 skew;
        Mat3x3_Skew(&c.v, &skew);
        kvVector3 product, cross;
        Mat3x3_TransformVector(&skew, &c.w, &product);
        kvVector3_CrossProduct(&c.v, &c.w, &cross);
        testsupport::ExpectNear(product, cross);
    }
    // Pins the signs: row 0 times w is -3 times w's second component plus 2 times its third.
    Mat3x3 skew;
    const kvVector3 v = {1, 2, 3};
    Mat3x3_Skew(&v, &skew);
    ExpectMatrix(skew, Mat3x3{{{0, -3, 2}, {3, 0, -1}, {-2, 1, 0}}});
}

}  // namespace mat3x3test
