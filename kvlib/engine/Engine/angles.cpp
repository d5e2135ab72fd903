/*
 * Converts view angles to and from directions, transforms and the small integers used in network
 * messages. Every encoder adds a bias so that the useful range is unsigned, then goes through
 * SaturatingTruncate; the matching decoder takes the bias off again. GetTransformAngles runs
 * DirectionToAngles twice, once for pitch and yaw and once more for roll.
 */
#include "engine/Engine/angles.h"

#include <algorithm>
#include <cmath>

#include "platform/crt/crt.h"

namespace {

constexpr float kAnglePi = 3.1415927f;
constexpr float kAngleHalfPi = 1.5707964f;
constexpr float kAxisThreshold = 0.0001f;

float DegreesToRadians(float Degrees) { return Degrees * kAnglePi / 180.0f; }

// Float to int32 toward zero as the wire forms have always done, but saturated: a NaN or a
// value past the int32 range has no defined conversion, and such values do reach us from
// peers and from physics. The clamp is done in double so every in-range float keeps its
// exact truncation.
std::int32_t SaturatingTruncate(float Value) {
    // std::clamp would let a NaN through, because comparisons with it are false. The upper limit
    // below is exact only as a double; as a float it would round to 2147483648 and overflow the
    // cast.
    if (std::isnan(Value)) return 0;
    const double clamped = std::clamp(static_cast<double>(Value), -2147483648.0, 2147483647.0);
    return static_cast<std::int32_t>(clamped);
}

// Only the low bits that fit the field are kept.
std::uint16_t EncodedCoordinate(float Value) { return static_cast<std::uint16_t>(SaturatingTruncate(Value + 32768.0f)); }

float DecodedCoordinate(std::uint16_t Word) { return static_cast<float>(static_cast<int>(Word) - 32768); }

std::uint8_t EncodedVectorByte(float Component) {
    // 100 gives 131.125, so 131, which decodes to 96; 5000 gives 284, is clamped to 255 and
    // decodes to 4064.
    return static_cast<std::uint8_t>(std::clamp(SaturatingTruncate(Component * 0.03125f + 128.0f), 0, 255));
}

float DecodedVectorByte(std::uint8_t Byte) { return static_cast<float>((static_cast<int>(Byte) - 128) * 32); }

}  // namespace

// A finite yaw is reduced to less than a turn either way, so its word stays within 9728 to 55808
// and cannot wrap: 450 becomes 90 and then 38528. Pitch is not reduced and wraps outside -256 to
// 256; 45 becomes 150, which decodes to 44.
void PackAngles(const kvVector3* Angles, std::uint8_t* Pitch, std::uint16_t* Yaw) {
    *Pitch = static_cast<std::uint8_t>(SaturatingTruncate(Angles->X * 0.5f + 128.0f));
    *Yaw = static_cast<std::uint16_t>(SaturatingTruncate(std::fmod(Angles->Y, 360.0f) * 64.0f + 32768.0f));
}

void UnpackAngles(std::uint8_t Pitch, std::uint16_t Yaw, kvVector3* Angles) {
    kvVector3_Set(Angles, static_cast<float>((static_cast<int>(Pitch) - 128) * 2),
                  static_cast<float>(static_cast<int>(Yaw) - 32768) * 0.015625f, 0.0f);
}

void PackCoordinate16(float Value, std::uint16_t* Out) { *Out = EncodedCoordinate(Value); }

void UnpackCoordinate16(std::uint16_t Word, float* Out) { *Out = DecodedCoordinate(Word); }

void PackPosition16(const kvVector3* Position, std::uint16_t* X, std::uint16_t* Y, std::uint16_t* Z) {
    *X = EncodedCoordinate(Position->X);
    *Y = EncodedCoordinate(Position->Y);
    *Z = EncodedCoordinate(Position->Z);
}

void UnpackPosition16(std::uint16_t X, std::uint16_t Y, std::uint16_t Z, kvVector3* Position) {
    kvVector3_Set(Position, DecodedCoordinate(X), DecodedCoordinate(Y), DecodedCoordinate(Z));
}

void PackVectorBytes(const kvVector3* V, std::uint8_t* X, std::uint8_t* Y, std::uint8_t* Z) {
    *X = EncodedVectorByte(V->X);
    *Y = EncodedVectorByte(V->Y);
    *Z = EncodedVectorByte(V->Z);
}

void UnpackVectorBytes(std::uint8_t X, std::uint8_t Y, std::uint8_t Z, kvVector3* V) {
    kvVector3_Set(V, DecodedVectorByte(X), DecodedVectorByte(Y), DecodedVectorByte(Z));
}

void AnglesToDirection(float Pitch, float Yaw, kvVector3* Direction) {
    const float p = DegreesToRadians(Pitch);
    // The half turn makes yaw 0 look along -Z: sin 180 is 0 and cos 180 is -1, giving (0, 0, -1)
    // at pitch 0.
    const float y = DegreesToRadians(Yaw + 180.0f);
    const float cosPitch = std::cos(p);
    kvVector3_Set(Direction, std::sin(y) * cosPitch, std::sin(p), std::cos(y) * cosPitch);
}

void DirectionToAngles(const kvVector3* Direction, float* Pitch, float* Yaw) {
    const kvVector3 d = *Direction;
    const float h = std::sqrt(d.X * d.X + d.Z * d.Z);
    float pitch;
    // Avoids dividing by nearly zero. A zero vector also lands here and gives pitch -90 and,
    // further down, yaw 90.
    if (h < kAxisThreshold)
        pitch = d.Y > 0.0f ? 90.0f : -90.0f;
    else
        pitch = std::atan(d.Y / h) * 90.0f / kAngleHalfPi;

    float yaw;
    if (d.Z > -kAxisThreshold && d.Z < kAxisThreshold) {
        yaw = d.X > 0.0f ? -90.0f : 90.0f;
    } else {
        // atan covers only the half facing -Z, so the other half gets 180 added: (-1, 0, -1) gives
        // 45, while (-1, 0, 1) gives -45 and then 135.
        yaw = std::atan(d.X / -d.Z) * -180.0f / kAnglePi;
        if (d.Z > 0.0f) yaw += 180.0f;
    }
    *Pitch = pitch;
    *Yaw = yaw;
}

void GetTransformAngles(const kvTransform* T, float* Pitch, float* Yaw, float* Roll) {
    kvVector3 forward;
    kvTransform_GetForward(T, &forward);
    float pitch, yaw;
    DirectionToAngles(&forward, &pitch, &yaw);

    // Turn yaw and pitch back out; what is left is the roll about the forward axis.
    kvTransform rotation = *T;
    kvVector3_Clear(&rotation.Translation);
    kvTransform_RotateY(&rotation, DegreesToRadians(-yaw));
    kvTransform_RotateX(&rotation, DegreesToRadians(-pitch));

    const kvVector3 negX{-1.0f, 0.0f, 0.0f};
    kvVector3 left;
    kvTransform_Rotate(&rotation, &negX, &left);
    float o, t;
    // o is the height angle of the turned left vector and t tells which side it points to. (-1, 0,
    // 0) gives o 0 and t 90, so roll 0; (1, 0, 0) gives t -90, which means upside down and roll
    // 180.
    DirectionToAngles(&left, &o, &t);

    *Pitch = pitch;
    *Yaw = yaw;
    *Roll = (t >= 0.0f && t <= 180.0f) ? -o : o + 180.0f;
}

float GetPerpendicularAxes(const kvVector3* Direction, kvVector3* Side, kvVector3* Up) {
    const kvVector3 d = *Direction;
    kvVector3 side;
    // Near the vertical, X and Z are too small to build a side from, so a fixed one is used.
    if (std::fabs(d.X) + std::fabs(d.Z) < 0.01f) {
        kvVector3_Set(&side, 0.0f, 0.0f, -1.0f);
    } else {
        kvVector3_Set(&side, d.Z, 0.0f, -d.X);
        kvVector3_Normalize(&side);
    }
    kvVector3 up;
    kvVector3_CrossProduct(&d, &side, &up);
    const float length = kvVector3_Normalize(&up);
    *Side = side;
    *Up = up;
    return length;
}

void RandomVectorInHemisphere(const kvVector3* Normal, kvVector3* Out, int Range) {
    // Also keeps the modulo below from dividing by zero. With Range 10, half is 5 and each
    // component lies in -5 to 4.
    if (Range == 0) return;
    const kvVector3 n = *Normal;
    const int half = Range >> 1;
    kvVector3 v{};
    for (int attempt = 0; attempt < 20; ++attempt) {
        // One statement each, so the components take the sequence in X, Y, Z order.
        v.X = static_cast<float>(crt::rand() % Range - half);
        v.Y = static_cast<float>(crt::rand() % Range - half);
        v.Z = static_cast<float>(crt::rand() % Range - half);
        if (!(kvVector3_DotProduct(&v, &n) < 0.0f)) break;
    }
    *Out = v;
}

void ClipVectorToPlane(const kvVector3* V, const kvVector3* Normal, kvVector3* Out, float Factor) {
    const kvVector3 v = *V;
    const kvVector3 n = *Normal;
    // With V (3, -4, 0), Normal (0, 1, 0) and Factor 1, s is -4 and the result (3, 0, 0), a slide
    // along the plane; Factor 2 gives (3, 4, 0), a bounce.
    const float s = kvVector3_DotProduct(&v, &n) * Factor;
    kvVector3 out;
    kvVector3_AddScaled(&v, &n, -s, &out);
    SnapSmallComponents(&out, 0.1f);
    *Out = out;
}

void SnapSmallComponents(kvVector3* V, float Epsilon) {
    for (float* c : {&V->X, &V->Y, &V->Z})
        if (*c > -Epsilon && *c < Epsilon) *c = 0.0f;
}
