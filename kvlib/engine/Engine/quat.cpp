/*
 * Implements the engine's quaternion arithmetic, conversions to and from matrices, and
 * interpolation. The functions keep no state and build on each other: rotation is two products,
 * and both slerps blend their ends with weights that depend on the angle between them. Inputs are
 * copied or fully read before the result is stored, which lets an output overwrite an input.
 */
#include "engine/Engine/quat.h"

#include <algorithm>
#include <cmath>

namespace {

// Gives the squared length when both arguments are the same, and the cosine of the angle between
// them when both have unit length.
float Dot(const kvQuat& a, const kvQuat& b) { return a.W * b.W + a.X * b.X + a.Y * b.Y + a.Z * b.Z; }

kvQuat Weighted(const kvQuat& a, float ka, const kvQuat& b, float kb) {
    return kvQuat{ka * a.W + kb * b.W, ka * a.X + kb * b.X, ka * a.Y + kb * b.Y, ka * a.Z + kb * b.Z};
}

}  // namespace

void kvQuat_SetNoRotation(kvQuat* Q) { *Q = kvQuat{1.0f, 0.0f, 0.0f, 0.0f}; }

void kvQuat_Copy(const kvQuat* Src, kvQuat* Dst) { *Dst = *Src; }

void kvQuat_Add(const kvQuat* A, const kvQuat* B, kvQuat* Out) {
    *Out = kvQuat{A->W + B->W, A->X + B->X, A->Y + B->Y, A->Z + B->Z};
}

void kvQuat_Subtract(const kvQuat* A, const kvQuat* B, kvQuat* Out) {
    *Out = kvQuat{A->W - B->W, A->X - B->X, A->Y - B->Y, A->Z - B->Z};
}

void kvQuat_Scale(const kvQuat* Q, float S, kvQuat* Out) { *Out = kvQuat{S * Q->W, S * Q->X, S * Q->Y, S * Q->Z}; }

// The order matters: with kvQuat_Rotate, the product of A and B turns a vector by B first and then
// by A.
void kvQuat_Multiply(const kvQuat* A, const kvQuat* B, kvQuat* Out) {
    // Copies first, so that Out may be either input.
    const kvQuat a = *A;
    const kvQuat b = *B;
    Out->W = a.W * b.W - a.X * b.X - a.Y * b.Y - a.Z * b.Z;
    Out->X = a.W * b.X + a.X * b.W + a.Y * b.Z - a.Z * b.Y;
    Out->Y = a.W * b.Y - a.X * b.Z + a.Y * b.W + a.Z * b.X;
    Out->Z = a.W * b.Z + a.X * b.Y - a.Y * b.X + a.Z * b.W;
}

float kvQuat_Normalize(kvQuat* Q) {
    const float length = std::sqrt(Dot(*Q, *Q));
    if (length > -0.00001f && length < 0.00001f) return 0.0f;
    kvQuat_Scale(Q, 1.0f / length, Q);
    return length;
}

void kvQuat_SetFromAxisAngle(kvQuat* Q, const kvVector3* Axis, float Angle) {
    const float half = Angle / 2.0f;
    const float s = std::sin(half);
    *Q = kvQuat{std::cos(half), Axis->X * s, Axis->Y * s, Axis->Z * s};
}

bool kvQuat_GetAxisAngle(const kvQuat* Q, kvVector3* Axis, float* Angle) {
    const kvQuat q = *Q;
    // W is the cosine of half the turn, so theta is the half angle and is doubled for the caller.
    // With W = 0, theta is π/2 and the reported angle is π.
    const float theta = std::acos(q.W);
    // Written as "not greater" so that the NaN of |W| > 1 also counts as no rotation.
    if (!(theta > 0.00001f)) {
        kvVector3_Clear(Axis);
        *Angle = 0.0f;
        return false;
    }
    // The vector part of a unit quaternion has length sin theta, so this division leaves a unit
    // axis.
    const float inverse = 1.0f / std::sin(theta);
    kvVector3_Set(Axis, q.X * inverse, q.Y * inverse, q.Z * inverse);
    *Angle = 2.0f * theta;
    return true;
}

void kvQuat_Rotate(const kvQuat* Q, const kvVector3* V, kvVector3* Out) {
    const kvQuat q = *Q;
    const kvQuat v{0.0f, V->X, V->Y, V->Z};
    // The conjugate is the inverse only at unit length; any other length scales the rotated vector
    // by its square.
    const kvQuat conjugate{q.W, -q.X, -q.Y, -q.Z};
    kvQuat p;
    kvQuat_Multiply(&q, &v, &p);
    // p is input and output at once, which works because kvQuat_Multiply copies both inputs before
    // it writes.
    kvQuat_Multiply(&p, &conjugate, &p);
    kvVector3_Set(Out, p.X, p.Y, p.Z);
}

kvVector3 kvQuat_GetForward(const kvQuat* Q) {
    const kvQuat& q = *Q;
    // These are AZ, BZ and CZ of kvQuat_ToTransform with their signs turned, so no rotation gives
    // (0, 0, -1).
    return kvVector3{-2.0f * (q.X * q.Z + q.W * q.Y), 2.0f * (q.W * q.X - q.Y * q.Z),
                     -(1.0f - 2.0f * (q.X * q.X + q.Y * q.Y))};
}

void kvQuat_ToTransform(const kvQuat* Q, kvTransform* T) {
    const kvQuat q = *Q;
    const float x2 = 2.0f * q.X;
    const float y2 = 2.0f * q.Y;
    const float z2 = 2.0f * q.Z;
    T->AX = 1.0f - y2 * q.Y - z2 * q.Z;
    T->AY = x2 * q.Y - z2 * q.W;
    T->AZ = y2 * q.W + x2 * q.Z;
    T->BX = z2 * q.W + x2 * q.Y;
    T->BY = 1.0f - x2 * q.X - z2 * q.Z;
    T->BZ = y2 * q.Z - x2 * q.W;
    T->CX = x2 * q.Z - y2 * q.W;
    T->CY = y2 * q.Z + x2 * q.W;
    T->CZ = 1.0f - x2 * q.X - y2 * q.Y;
    kvVector3_Clear(&T->Translation);
}

void kvQuat_FromTransform(const kvTransform* T, kvQuat* Q) {
    const kvTransform& m = *T;
    const float trace = m.AX + m.BY + m.CZ;
    // For a rotation matrix the trace is 4W² - 1, so a positive one means |W| is above 0.5 and can
    // be divided by. No rotation has trace 3, giving s = 2 and W = 1.
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f);
        const float f = 0.5f / s;
        *Q = kvQuat{s / 2.0f, (m.CY - m.BZ) * f, (m.AZ - m.CX) * f, (m.BX - m.AY) * f};
        return;
    }

    enum Axis { kX, kY, kZ };
    // The first candidate checks CZ against AX on both sides; each start has its own order.
    Axis first;
    if (m.AX > m.BY)
        first = m.CZ > m.AX ? kZ : kX;
    else
        first = m.CZ > m.AX ? kZ : kY;
    // Each row starts with its own index and then lists the two fallbacks. A half turn about Y has
    // AX = -1, BY = 1, CZ = -1: it starts at kY, where square is 4, s is 2 and Y becomes 1.
    static constexpr Axis kOrder[3][3] = {{kX, kZ, kY}, {kY, kZ, kX}, {kZ, kX, kY}};

    const double ax = m.AX, by = m.BY, cz = m.CZ;
    for (const Axis axis : kOrder[first]) {
        double square;
        switch (axis) {
            case kX: square = ax - (by + cz) + 1.0; break;
            case kY: square = by - (ax + cz) + 1.0; break;
            default: square = cz - (ax + by) + 1.0; break;
        }
        // s is twice the size of the chosen component, so the limit below asks for more than 0.05.
        const float s = static_cast<float>(std::sqrt(square));
        // A small s would blow the other components up; a NaN one is never taken.
        if (!(s > 0.1f)) continue;
        const float f = 0.5f / s;
        switch (axis) {
            case kX: *Q = kvQuat{(m.CY - m.BZ) * f, s / 2.0f, (m.BX + m.AY) * f, (m.CX + m.AZ) * f}; break;
            case kY: *Q = kvQuat{(m.AZ - m.CX) * f, (m.BX + m.AY) * f, s / 2.0f, (m.CY + m.BZ) * f}; break;
            default: *Q = kvQuat{(m.BX - m.AY) * f, (m.CX + m.AZ) * f, (m.CY + m.BZ) * f, s / 2.0f}; break;
        }
        return;
    }
}

void kvQuat_Exp(const kvQuat* Q, kvQuat* Out) {
    const kvQuat q = *Q;
    const float theta = std::sqrt(q.X * q.X + q.Y * q.Y + q.Z * q.Z);
    // sin(theta) / theta tends to 1 as theta shrinks, so the constant avoids 0 / 0 without a
    // visible jump.
    const float k = theta > 0.0001f ? std::sin(theta) / theta : 1.0f;
    *Out = kvQuat{std::cos(theta), k * q.X, k * q.Y, k * q.Z};
}

void kvQuat_Ln(const kvQuat* Q, kvQuat* Out) {
    kvQuat q = *Q;
    // With W not negative, theta stays within a quarter turn, so sin(theta) nears 0 only at the
    // small end, which the next test covers.
    if (q.W < 0.0f) kvQuat_Scale(&q, -1.0f, &q);
    // Products of unit quaternions drift W just past 1, where acos has no answer.
    const float theta = std::acos(std::min(q.W, 1.0f));
    const float k = theta < 0.0001f ? 1.0f : theta / std::sin(theta);
    *Out = kvQuat{0.0f, k * q.X, k * q.Y, k * q.Z};
}

void kvQuat_Slerp(const kvQuat* A, const kvQuat* B, float T, kvQuat* Out) {
    const kvQuat a = *A;
    kvQuat b = *B;
    float cosOmega = Dot(a, b);
    if (cosOmega < 0.0f) {
        kvQuat_Scale(&b, -1.0f, &b);
        cosOmega = -cosOmega;
    }
    float ka = 1.0f - T;
    float kb = T;
    // Close quaternions keep the linear weights: sin Ω would be next to 0.
    if (1.0f - cosOmega > 0.00001f) {
        // At right angles with T = 0.5, both weights are sin(π/4) = 0.707, which keeps unit length
        // where the linear 0.5 would not. A cosine that drifted above 1 fails the test above and
        // never reaches acos.
        const float omega = std::acos(cosOmega);
        const float sinOmega = std::sin(omega);
        ka = std::sin((1.0f - T) * omega) / sinOmega;
        kb = std::sin(T * omega) / sinOmega;
    }
    *Out = Weighted(a, ka, b, kb);
}

void kvQuat_SlerpNotShortest(const kvQuat* A, const kvQuat* B, float T, kvQuat* Out) {
    const kvQuat a = *A;
    const kvQuat b = *B;
    const float cosOmega = Dot(a, b);
    float ka = 1.0f - T;
    float kb = T;
    // The sine is near 0 at both ends of the range. Near +1 the linear weights are good enough,
    // but near -1 they would cancel out, so that case is handled separately below.
    if (cosOmega + 1.0f > 0.00001f) {
        if (1.0f - cosOmega > 0.00001f) {
            const float omega = std::acos(cosOmega);
            const float sinOmega = std::sin(omega);
            if (!(sinOmega < 0.00001f)) {
                ka = std::sin((1.0f - T) * omega) / sinOmega;
                kb = std::sin(T * omega) / sinOmega;
            }
        }
        *Out = Weighted(a, ka, b, kb);
        return;
    }
    // Opposite ends give no plane to turn in: go through a quaternion perpendicular to A.
    const kvQuat perpendicular{a.Z, -a.Y, a.X, -a.W};
    // The helper has A's length and a dot product of 0 with it (W·Z - X·Y + Y·X - Z·W), so the
    // angle is 90° and its sine, 1, needs no division.
    const float halfPi = 1.5707964f;
    ka = std::sin((1.0f - T) * halfPi);
    kb = std::sin(T * halfPi);
    *Out = Weighted(a, ka, perpendicular, kb);
}
