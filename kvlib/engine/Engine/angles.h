// View angles in degrees (X pitch, up positive; Y yaw, 0 looks along -Z and 90 along -X;
// Z roll), their conversion to directions and transforms, a few movement helpers, and the
// compact forms angles, positions and small vectors take in network messages.
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"

// Wire forms: every peer decodes with exactly the inverse below. Values go to the next
// integer below before the low bits are kept (-0.5 becomes 32767, 40000 wraps to 7232);
// NaN and values beyond the 32-bit range saturate instead of being undefined.
// Pitch byte in steps of 2 degrees, yaw word in steps of 1/64 degree; roll is not sent.
void PackAngles(const kvVector3* Angles, std::uint8_t* Pitch, std::uint16_t* Yaw);
void UnpackAngles(std::uint8_t Pitch, std::uint16_t Yaw, kvVector3* Angles);  // roll 0
void PackCoordinate16(float Value, std::uint16_t* Out);
void UnpackCoordinate16(std::uint16_t Word, float* Out);
void PackPosition16(const kvVector3* Position, std::uint16_t* X, std::uint16_t* Y, std::uint16_t* Z);
void UnpackPosition16(std::uint16_t X, std::uint16_t Y, std::uint16_t Z, kvVector3* Position);
// Steps of 32, clamped to -4096..4064.
void PackVectorBytes(const kvVector3* V, std::uint8_t* X, std::uint8_t* Y, std::uint8_t* Z);
void UnpackVectorBytes(std::uint8_t X, std::uint8_t Y, std::uint8_t Z, kvVector3* V);

void AnglesToDirection(float Pitch, float Yaw, kvVector3* Direction);
// Direction need not be unit; pitch is +-90 when it is vertical, yaw lies in -90..270.
void DirectionToAngles(const kvVector3* Direction, float* Pitch, float* Yaw);
void GetTransformAngles(const kvTransform* T, float* Pitch, float* Yaw, float* Roll);
// Unit side (left) and up vectors across Direction; returns the up vector's length before
// it was normalised.
float GetPerpendicularAxes(const kvVector3* Direction, kvVector3* Side, kvVector3* Up);
// Integer components in -(Range >> 1) .. Range - 1 - (Range >> 1) drawn from crt::rand, not
// pointing away from Normal; after 20 tries the last draw stays. Range 0 writes nothing.
void RandomVectorInHemisphere(const kvVector3* Normal, kvVector3* Out, int Range);
// Out = V minus Factor times its part along Normal, components within +-0.1 zeroed.
void ClipVectorToPlane(const kvVector3* V, const kvVector3* Normal, kvVector3* Out, float Factor);
// Zeroes in place every component strictly between -Epsilon and Epsilon.
void SnapSmallComponents(kvVector3* V, float Epsilon);
