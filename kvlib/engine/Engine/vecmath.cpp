/*
 * Does vector and transform arithmetic in free functions over plain records, with no shared state.
 * Larger operations are built from small ones: lengths and distances come down to the dot product,
 * and turning or inverting a transform ends in kvTransform_Multiply. Pointers are used unchecked
 * except in kvVector3_IsValid, so callers must pass real records. Where an output may be one of
 * the inputs, either each component depends on its own counterpart alone or the input is copied
 * first.
 */
#include "engine/Engine/vecmath.h"

#include <algorithm>
#include <cmath>

void kvVector3_Set(kvVector3* V, float X, float Y, float Z) {
    V->X = X;
    V->Y = Y;
    V->Z = Z;
}

void kvVector3_Clear(kvVector3* V) { kvVector3_Set(V, 0.0f, 0.0f, 0.0f); }

void kvVector3_Copy(const kvVector3* Src, kvVector3* Dst) { *Dst = *Src; }

void kvVector3_Add(const kvVector3* A, const kvVector3* B, kvVector3* Out) {
    Out->X = A->X + B->X;
    Out->Y = A->Y + B->Y;
    Out->Z = A->Z + B->Z;
}

void kvVector3_Subtract(const kvVector3* A, const kvVector3* B, kvVector3* Out) {
    Out->X = A->X - B->X;
    Out->Y = A->Y - B->Y;
    Out->Z = A->Z - B->Z;
}

void kvVector3_Scale(const kvVector3* V, float S, kvVector3* Out) {
    Out->X = V->X * S;
    Out->Y = V->Y * S;
    Out->Z = V->Z * S;
}

void kvVector3_AddScaled(const kvVector3* A, const kvVector3* B, float Scale, kvVector3* Out) {
    Out->X = A->X + Scale * B->X;
    Out->Y = A->Y + Scale * B->Y;
    Out->Z = A->Z + Scale * B->Z;
}

void kvVector3_MultiplyAdd(const kvVector3* A, float Scale, const kvVector3* B, kvVector3* Out) {
    kvVector3_AddScaled(A, B, Scale, Out);
}

void kvVector3_Negate(kvVector3* V) {
    V->X = -V->X;
    V->Y = -V->Y;
    V->Z = -V->Z;
}

float kvVector3_DotProduct(const kvVector3* A, const kvVector3* B) { return A->X * B->X + A->Y * B->Y + A->Z * B->Z; }

// Both inputs are copied because each result component mixes two others. The order matters: X
// (1,0,0) with Y (0,1,0) gives Z (0,0,1), and swapping them gives (0,0,-1).
void kvVector3_CrossProduct(const kvVector3* A, const kvVector3* B, kvVector3* Out) {
    const kvVector3 a = *A;
    const kvVector3 b = *B;
    Out->X = a.Y * b.Z - a.Z * b.Y;
    Out->Y = a.Z * b.X - a.X * b.Z;
    Out->Z = a.X * b.Y - a.Y * b.X;
}

float kvVector3_Length(const kvVector3* V) { return std::sqrt(kvVector3_LengthSquared(V)); }

float kvVector3_LengthSquared(const kvVector3* V) { return kvVector3_DotProduct(V, V); }

float kvVector3_DistanceBetween(const kvVector3* A, const kvVector3* B) {
    return std::sqrt(kvVector3_DistanceSquared(A, B));
}

float kvVector3_DistanceSquared(const kvVector3* A, const kvVector3* B) {
    kvVector3 d;
    kvVector3_Subtract(A, B, &d);
    return kvVector3_LengthSquared(&d);
}

// The exact zero test keeps 1/length finite for a zero vector. (3,0,4) becomes (0.6,0,0.8) and the
// call returns 5.
float kvVector3_Normalize(kvVector3* V) {
    const float length = kvVector3_Length(V);
    if (length == 0.0f) return 0.0f;
    const float inverse = 1.0f / length;
    V->X *= inverse;
    V->Y *= inverse;
    V->Z *= inverse;
    return length;
}

// Tests a box, not a distance: (0,0,0) and (1,1,1) match at tolerance 1 although they lie about
// 1.73 apart. A difference equal to the tolerance still matches.
bool kvVector3_Compare(const kvVector3* A, const kvVector3* B, float Tolerance) {
    // Written as "greater than" so that a NaN difference compares false and is let through.
    if (std::fabs(B->X - A->X) > Tolerance) return false;
    if (std::fabs(B->Y - A->Y) > Tolerance) return false;
    if (std::fabs(B->Z - A->Z) > Tolerance) return false;
    return true;
}

bool kvVector3_IsValid(const kvVector3* V) { return V != nullptr; }

void kvTransform_Copy(const kvTransform* Src, kvTransform* Dst) { *Dst = *Src; }

void kvTransform_SetIdentity(kvTransform* T) { kvTransform_SetScaling(T, 1.0f, 1.0f, 1.0f); }

// Overwrites the whole record, so an earlier rotation and translation are lost.
void kvTransform_SetScaling(kvTransform* T, float X, float Y, float Z) {
    *T = kvTransform{X, 0.0f, 0.0f, 0.0f, Y, 0.0f, 0.0f, 0.0f, Z, {0.0f, 0.0f, 0.0f}};
}

// A positive quarter turn takes +Y to +Z here, +Z to +X in kvTransform_SetRotationY and +X to +Y
// in kvTransform_SetRotationZ.
void kvTransform_SetRotationX(kvTransform* T, float Angle) {
    const float c = std::cos(Angle);
    const float s = std::sin(Angle);
    *T = kvTransform{1.0f, 0.0f, 0.0f, 0.0f, c, -s, 0.0f, s, c, {0.0f, 0.0f, 0.0f}};
}

void kvTransform_SetRotationY(kvTransform* T, float Angle) {
    const float c = std::cos(Angle);
    const float s = std::sin(Angle);
    *T = kvTransform{c, 0.0f, s, 0.0f, 1.0f, 0.0f, -s, 0.0f, c, {0.0f, 0.0f, 0.0f}};
}

void kvTransform_SetRotationZ(kvTransform* T, float Angle) {
    const float c = std::cos(Angle);
    const float s = std::sin(Angle);
    *T = kvTransform{c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f, {0.0f, 0.0f, 0.0f}};
}

void kvTransform_RotateX(kvTransform* T, float Angle) {
    kvTransform rotation;
    kvTransform_SetRotationX(&rotation, Angle);
    kvTransform_Multiply(&rotation, T, T);
}

// With a quarter turn, a translation of (0,0,1) becomes (1,0,0). Swapping the factors would turn
// about the transform's own origin and leave the translation alone.
void kvTransform_RotateY(kvTransform* T, float Angle) {
    kvTransform rotation;
    kvTransform_SetRotationY(&rotation, Angle);
    kvTransform_Multiply(&rotation, T, T);
}

void kvTransform_RotateZ(kvTransform* T, float Angle) {
    kvTransform rotation;
    kvTransform_SetRotationZ(&rotation, Angle);
    kvTransform_Multiply(&rotation, T, T);
}

void kvTransform_SetEulerAngles(kvTransform* T, const kvVector3* Angles) {
    // T is overwritten before Y and Z are needed, so the copy lets Angles point at T's own
    // translation.
    const kvVector3 angles = *Angles;
    kvTransform y;
    kvTransform z;
    kvTransform_SetRotationX(T, angles.X);
    kvTransform_SetRotationY(&y, angles.Y);
    kvTransform_SetRotationZ(&z, angles.Z);
    kvTransform_Multiply(T, &y, T);
    kvTransform_Multiply(T, &z, T);
}

void kvTransform_GetEulerAngles(const kvTransform* T, kvVector3* Angles) {
    // Rounding drift can push AZ just past 1, where asin has no answer.
    const float a = std::clamp(T->AZ, -1.0f, 1.0f);
    // In the product built by kvTransform_SetEulerAngles, AZ is sin Y, so AZ = 0.5 gives Y of
    // about 0.524 radians.
    const float y = -std::asin(-a);
    float x;
    float z;
    if (std::cos(y) != 0.0f) {
        // BZ is -sin X · cos Y and CZ is cos X · cos Y; the common factor cancels in atan2 and the
        // minus sign undoes the one in BZ. AY and AX give Z the same way.
        x = -std::atan2(T->BZ, T->CZ);
        z = -std::atan2(T->AY, T->AX);
    } else {
        x = -std::atan2(T->BX, T->BY);
        z = 0.0f;
    }
    kvVector3_Set(Angles, x, y, z);
}

// Nothing is normalized, so the axes must already be unit length and at right angles for the
// inverse functions to hold. Left (-1,0,0), up (0,1,0) and forward (0,0,-1) give the identity.
void kvTransform_SetFromAxes(kvTransform* T, const kvVector3* Left, const kvVector3* Up, const kvVector3* Forward) {
    *T = kvTransform{-Left->X, Up->X, -Forward->X, -Left->Y, Up->Y, -Forward->Y,
                     -Left->Z, Up->Z, -Forward->Z, {0.0f, 0.0f, 0.0f}};
}

void kvTransform_GetLeft(const kvTransform* T, kvVector3* Out) { kvVector3_Set(Out, -T->AX, -T->BX, -T->CX); }

void kvTransform_GetUp(const kvTransform* T, kvVector3* Out) { kvVector3_Set(Out, T->AY, T->BY, T->CY); }

void kvTransform_GetForward(const kvTransform* T, kvVector3* Out) { kvVector3_Set(Out, -T->AZ, -T->BZ, -T->CZ); }

void kvTransform_Multiply(const kvTransform* A, const kvTransform* B, kvTransform* Out) {
    // Copies first, so that Out may be either input.
    const kvTransform a = *A;
    const kvTransform b = *B;
    kvTransform r;
    r.AX = a.AX * b.AX + a.AY * b.BX + a.AZ * b.CX;
    r.AY = a.AX * b.AY + a.AY * b.BY + a.AZ * b.CY;
    r.AZ = a.AX * b.AZ + a.AY * b.BZ + a.AZ * b.CZ;
    r.BX = a.BX * b.AX + a.BY * b.BX + a.BZ * b.CX;
    r.BY = a.BX * b.AY + a.BY * b.BY + a.BZ * b.CY;
    r.BZ = a.BX * b.AZ + a.BY * b.BZ + a.BZ * b.CZ;
    r.CX = a.CX * b.AX + a.CY * b.BX + a.CZ * b.CX;
    r.CY = a.CX * b.AY + a.CY * b.BY + a.CZ * b.CY;
    r.CZ = a.CX * b.AZ + a.CY * b.BZ + a.CZ * b.CZ;
    // B's translation passes through A like any point: A's rotation turns it, then A's translation
    // is added.
    kvTransform_TransformPoint(&a, &b.Translation, &r.Translation);
    *Out = r;
}

// Transposing undoes a pure rotation only; a uniform scale of 2 would come out as 2 again, not
// 0.5.
void kvTransform_InvertOrthonormal(const kvTransform* T, kvTransform* Out) {
    const kvTransform t = *T;
    *Out = kvTransform{t.AX, t.BX, t.CX, t.AY, t.BY, t.CY, t.AZ, t.BZ, t.CZ, {0.0f, 0.0f, 0.0f}};
    kvTransform translation;
    kvTransform_SetIdentity(&translation);
    kvVector3_Set(&translation.Translation, -t.Translation.X, -t.Translation.Y, -t.Translation.Z);
    // Out holds just the transposed rotation here, so multiplying by the negated translation on
    // its right turns that translation into the inverse's frame.
    kvTransform_Multiply(Out, &translation, Out);
}

void kvTransform_Rotate(const kvTransform* T, const kvVector3* V, kvVector3* Out) {
    const kvVector3 v = *V;
    Out->X = T->AX * v.X + T->AY * v.Y + T->AZ * v.Z;
    Out->Y = T->BX * v.X + T->BY * v.Y + T->BZ * v.Z;
    Out->Z = T->CX * v.X + T->CY * v.Y + T->CZ * v.Z;
}

// Out must not be T's own translation, which is still needed after the rotation has written Out.
void kvTransform_TransformPoint(const kvTransform* T, const kvVector3* V, kvVector3* Out) {
    kvTransform_Rotate(T, V, Out);
    kvVector3_Add(Out, &T->Translation, Out);
}

void kvTransform_InverseTransformPoint(const kvTransform* T, const kvVector3* V, kvVector3* Out) {
    // The whole difference is taken before Out is written; the sums below then run down T's
    // columns, which applies the transposed rotation.
    const kvVector3 d{V->X - T->Translation.X, V->Y - T->Translation.Y, V->Z - T->Translation.Z};
    Out->X = T->AX * d.X + T->BX * d.Y + T->CX * d.Z;
    Out->Y = T->AY * d.X + T->BY * d.Y + T->CY * d.Z;
    Out->Z = T->AZ * d.X + T->BZ * d.Y + T->CZ * d.Z;
}
