// Rotation quaternions: free functions over value records, results written through an output
// pointer that may be one of the inputs. Rotations are expected to be of unit length; only
// kvQuat_Normalize rescales.
#pragma once

#include "engine/Engine/vecmath.h"

// Scalar part first: a turn by angle θ about the unit axis n is (cos θ/2, n·sin θ/2).
struct kvQuat {
    float W, X, Y, Z;
};

void kvQuat_SetNoRotation(kvQuat* Q);
void kvQuat_Copy(const kvQuat* Src, kvQuat* Dst);
void kvQuat_Add(const kvQuat* A, const kvQuat* B, kvQuat* Out);
void kvQuat_Subtract(const kvQuat* A, const kvQuat* B, kvQuat* Out);
void kvQuat_Scale(const kvQuat* Q, float S, kvQuat* Out);
void kvQuat_Multiply(const kvQuat* A, const kvQuat* B, kvQuat* Out);  // Hamilton product A ⊗ B
// Scales Q to unit length and returns its old length; below 0.00001 Q stays and 0 is returned.
float kvQuat_Normalize(kvQuat* Q);
void kvQuat_SetFromAxisAngle(kvQuat* Q, const kvVector3* Axis, float Angle);  // Axis is not normalised
// The axis and the full angle; false, with axis and angle 0, when Q turns by (next to) nothing.
bool kvQuat_GetAxisAngle(const kvQuat* Q, kvVector3* Axis, float* Angle);
void kvQuat_Rotate(const kvQuat* Q, const kvVector3* V, kvVector3* Out);  // vector part of Q ⊗ (0, V) ⊗ Q*
kvVector3 kvQuat_GetForward(const kvQuat* Q);  // as kvTransform_GetForward of kvQuat_ToTransform
void kvQuat_ToTransform(const kvQuat* Q, kvTransform* T);  // translation 0
// Q is left unchanged when T's rotation gives no usable quaternion (a matrix of NaNs).
void kvQuat_FromTransform(const kvTransform* T, kvQuat* Q);
void kvQuat_Exp(const kvQuat* Q, kvQuat* Out);  // Q is taken as pure: its W is ignored
void kvQuat_Ln(const kvQuat* Q, kvQuat* Out);   // Q and -Q give the same pure result
// Along the shorter arc (B is flipped when A·B < 0); T is not clamped, nothing is normalised.
void kvQuat_Slerp(const kvQuat* A, const kvQuat* B, float T, kvQuat* Out);
// Along the arc from A to B as given; for B = -A it turns through a quaternion perpendicular to A.
void kvQuat_SlerpNotShortest(const kvQuat* A, const kvQuat* B, float T, kvQuat* Out);
