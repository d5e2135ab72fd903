// Vector keys (positions) in a time-keyed array, with linear or hermite interpolation.
#pragma once

#include <cstdint>

#include "engine/Actor/tkarray.h"
#include "engine/Engine/vecmath.h"

struct kvVFile;

// Vector key kinds; a path's vector channel kind is the same number.
constexpr std::int32_t kvVKFrame_KindLinear = 0;       // 16-byte keys
constexpr std::int32_t kvVKFrame_KindHermite = 1;      // 40-byte keys, tangents from the neighbours
constexpr std::int32_t kvVKFrame_KindHermiteZero = 2;  // 40-byte keys, tangents 0

struct kvVKLinearKey {
    float Time;
    kvVector3 Value;
};

struct kvVKHermiteKey {
    float Time;
    kvVector3 Value;
    kvVector3 InTangent;
    kvVector3 OutTangent;
};

kvTKArray* kvVKFrame_CreateLinear();
kvTKArray* kvVKFrame_CreateHermite();
// A hermite key's tangents are left to the next recompute.
bool kvVKFrame_InsertKeyframe(kvTKArray** Handle, float Time, const kvVector3* Value, std::int32_t* OutIndex);
void kvVKFrame_Modify(kvTKArray* Keys, std::int32_t Index, const kvVector3* Value);
void kvVKFrame_Query(const kvTKArray* Keys, std::int32_t Index, float* Time, kvVector3* Value);
// The keys wrap when Looped is exactly 1 and there are at least 3 of them.
void kvVKFrame_HermiteRecompute(std::int32_t Looped, bool ZeroTangents, kvTKArray* Keys);
// Keys are element addresses; T runs from 0 at A to 1 at B and is not clamped.
void kvVKFrame_LinearInterpolate(const void* KeyA, const void* KeyB, float T, kvVector3* Out);
void kvVKFrame_HermiteInterpolate(const void* KeyA, const void* KeyB, float T, kvVector3* Out);
kvTKArray* kvVKFrame_CreateFromBinaryFile(kvVFile* File, std::int32_t* Kind, std::int32_t* Looped);
bool kvVKFrame_WriteToBinaryFile(kvVFile* File, const kvTKArray* Keys, std::int32_t Kind, std::int32_t Looped);
// The "Keys" text block.
kvTKArray* kvVKFrame_CreateFromFile(kvVFile* File, std::int32_t* Kind, std::int32_t* Looped);
// One tagged text key ("VKFL", "VKFH") into an existing element; its time is already set.
bool kvVKFrame_LinearRead(kvVFile* File, void* Key);
bool kvVKFrame_HermiteRead(kvVFile* File, void* Key);
