/*
 * Plain 3 × 3 matrix arithmetic on caller-owned records, with no shared state. Functions whose
 * result elements depend on other input elements copy their inputs first; the element-wise ones
 * write straight into the output.
 */
#include "engine/Actor/mat3x3.h"

void Mat3x3_SetIdentity(Mat3x3* Out) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) Out->M[r][c] = r == c ? 1.0f : 0.0f;
}

void Mat3x3_Copy(const Mat3x3* Src, Mat3x3* Dst) { *Dst = *Src; }

void Mat3x3_Transpose(const Mat3x3* A, Mat3x3* Out) {
    // Without the copy, M[1][0] would be read back from an M[0][1] that was already replaced, and
    // the matrix would come out symmetric.
    const Mat3x3 in = *A;  // Out may be A
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) Out->M[r][c] = in.M[c][r];
}

void Mat3x3_Add(const Mat3x3* A, const Mat3x3* B, Mat3x3* Out) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) Out->M[r][c] = A->M[r][c] + B->M[r][c];
}

void Mat3x3_Subtract(const Mat3x3* A, const Mat3x3* B, Mat3x3* Out) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) Out->M[r][c] = A->M[r][c] - B->M[r][c];
}

void Mat3x3_Scale(const Mat3x3* A, float S, Mat3x3* Out) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) Out->M[r][c] = S * A->M[r][c];
}

void Mat3x3_Multiply(const Mat3x3* A, const Mat3x3* B, Mat3x3* Out) {
    // Each input row and column is used for three results, so writing in place would feed new
    // values into later sums.
    const Mat3x3 a = *A;  // Out may be either input
    const Mat3x3 b = *B;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) Out->M[r][c] = a.M[r][0] * b.M[0][c] + a.M[r][1] * b.M[1][c] + a.M[r][2] * b.M[2][c];
}

void Mat3x3_TransformVector(const Mat3x3* A, const kvVector3* V, kvVector3* Out) {
    // Only the vector is copied; Out must not overlap the matrix.
    const kvVector3 v = *V;  // Out may be V
    Out->X = A->M[0][0] * v.X + A->M[0][1] * v.Y + A->M[0][2] * v.Z;
    Out->Y = A->M[1][0] * v.X + A->M[1][1] * v.Y + A->M[1][2] * v.Z;
    Out->Z = A->M[2][0] * v.X + A->M[2][1] * v.Y + A->M[2][2] * v.Z;
}

// With V = (0, 0, 1) and W = (1, 0, 0), only M[1][0] = 1 contributes and the product is (0, 1, 0),
// which is V × W.
void Mat3x3_Skew(const kvVector3* V, Mat3x3* Out) {
    const kvVector3 v = *V;
    Out->M[0][0] = 0.0f;
    Out->M[0][1] = -v.Z;
    Out->M[0][2] = v.Y;
    Out->M[1][0] = v.Z;
    Out->M[1][1] = 0.0f;
    Out->M[1][2] = -v.X;
    Out->M[2][0] = -v.Y;
    Out->M[2][1] = v.X;
    Out->M[2][2] = 0.0f;
}
