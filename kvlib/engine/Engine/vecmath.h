// Vectors and rigid transforms: small leaf operations over value records, results written
// through an output pointer. Where noted, the output may be one of the inputs.
#pragma once

struct kvVector3 {
    float X, Y, Z;
};

// Rows A, B, C of the rotation, then the translation: p maps to R·p + T. Column 0 is the
// negated left vector, column 1 up, column 2 the negated forward vector. Angles in radians.
struct kvTransform {
    float AX, AY, AZ;
    float BX, BY, BZ;
    float CX, CY, CZ;
    kvVector3 Translation;
};

void kvVector3_Set(kvVector3* V, float X, float Y, float Z);
void kvVector3_Clear(kvVector3* V);
void kvVector3_Copy(const kvVector3* Src, kvVector3* Dst);
void kvVector3_Add(const kvVector3* A, const kvVector3* B, kvVector3* Out);       // Out may be an input
void kvVector3_Subtract(const kvVector3* A, const kvVector3* B, kvVector3* Out);  // Out may be an input
void kvVector3_Scale(const kvVector3* V, float S, kvVector3* Out);                // Out may be V
// Out = A + Scale·B; Out may be an input.
void kvVector3_AddScaled(const kvVector3* A, const kvVector3* B, float Scale, kvVector3* Out);
void kvVector3_MultiplyAdd(const kvVector3* A, float Scale, const kvVector3* B, kvVector3* Out);
void kvVector3_Negate(kvVector3* V);
float kvVector3_DotProduct(const kvVector3* A, const kvVector3* B);
void kvVector3_CrossProduct(const kvVector3* A, const kvVector3* B, kvVector3* Out);  // Out may be an input
float kvVector3_Length(const kvVector3* V);
float kvVector3_LengthSquared(const kvVector3* V);
float kvVector3_DistanceBetween(const kvVector3* A, const kvVector3* B);
float kvVector3_DistanceSquared(const kvVector3* A, const kvVector3* B);
// Scales V to unit length and returns its old length; a zero vector stays and gives 0.
float kvVector3_Normalize(kvVector3* V);
// True unless some component differs by more than Tolerance (a NaN difference does not count).
bool kvVector3_Compare(const kvVector3* A, const kvVector3* B, float Tolerance);
// Only checks that the vector is there, not its values.
bool kvVector3_IsValid(const kvVector3* V);

void kvTransform_Copy(const kvTransform* Src, kvTransform* Dst);
void kvTransform_SetIdentity(kvTransform* T);
void kvTransform_SetScaling(kvTransform* T, float X, float Y, float Z);
void kvTransform_SetRotationX(kvTransform* T, float Angle);
void kvTransform_SetRotationY(kvTransform* T, float Angle);
void kvTransform_SetRotationZ(kvTransform* T, float Angle);
// T = Rotation × T: the translation turns about the parent's origin too.
void kvTransform_RotateX(kvTransform* T, float Angle);
void kvTransform_RotateY(kvTransform* T, float Angle);
void kvTransform_RotateZ(kvTransform* T, float Angle);
// T = RotationX(X) × RotationY(Y) × RotationZ(Z), zero translation.
void kvTransform_SetEulerAngles(kvTransform* T, const kvVector3* Angles);
// The inverse of kvTransform_SetEulerAngles for an orthonormal rotation.
void kvTransform_GetEulerAngles(const kvTransform* T, kvVector3* Angles);
void kvTransform_SetFromAxes(kvTransform* T, const kvVector3* Left, const kvVector3* Up, const kvVector3* Forward);
void kvTransform_GetLeft(const kvTransform* T, kvVector3* Out);
void kvTransform_GetUp(const kvTransform* T, kvVector3* Out);
void kvTransform_GetForward(const kvTransform* T, kvVector3* Out);
// Out = A × B (B applies first); Out may be either input.
void kvTransform_Multiply(const kvTransform* A, const kvTransform* B, kvTransform* Out);
// Transposed rotation, translation -Rᵀ·T; Out may be T.
void kvTransform_InvertOrthonormal(const kvTransform* T, kvTransform* Out);
void kvTransform_Rotate(const kvTransform* T, const kvVector3* V, kvVector3* Out);          // R·V; Out may be V
void kvTransform_TransformPoint(const kvTransform* T, const kvVector3* V, kvVector3* Out);  // R·V + T; Out may be V
// Rᵀ·(V - T); Out may be V.
void kvTransform_InverseTransformPoint(const kvTransform* T, const kvVector3* V, kvVector3* Out);
