// 3 × 3 matrices for the rigid-body solver: free functions over a value record, results
// written through an output pointer that may be one of the inputs.
#pragma once

#include "engine/Engine/vecmath.h"

// Nine floats, row after row: M[row][column].
struct Mat3x3 {
    float M[3][3];
};

void Mat3x3_SetIdentity(Mat3x3* Out);
void Mat3x3_Copy(const Mat3x3* Src, Mat3x3* Dst);
void Mat3x3_Transpose(const Mat3x3* A, Mat3x3* Out);
void Mat3x3_Add(const Mat3x3* A, const Mat3x3* B, Mat3x3* Out);       // element-wise
void Mat3x3_Subtract(const Mat3x3* A, const Mat3x3* B, Mat3x3* Out);  // element-wise
void Mat3x3_Scale(const Mat3x3* A, float S, Mat3x3* Out);             // S × A
void Mat3x3_Multiply(const Mat3x3* A, const Mat3x3* B, Mat3x3* Out);  // A × B
void Mat3x3_TransformVector(const Mat3x3* A, const kvVector3* V, kvVector3* Out);  // A × V as a column
// The cross-product matrix [V]×, so that [V]× W = V × W.
void Mat3x3_Skew(const kvVector3* V, Mat3x3* Out);
