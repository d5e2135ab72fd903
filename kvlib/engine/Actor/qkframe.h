// Quaternion keys (rotations) in a time-keyed array, with linear, slerp or squad interpolation.
#pragma once

#include <cstdint>

#include "engine/Actor/tkarray.h"
#include "engine/Engine/quat.h"

struct kvVFile;

// Quaternion key kinds; a path's rotation channel kind is 3 plus the key kind.
constexpr std::int32_t kvQKFrame_KindLinear = 0;  // 20-byte keys
constexpr std::int32_t kvQKFrame_KindSlerp = 1;   // 20-byte keys
constexpr std::int32_t kvQKFrame_KindSquad = 2;   // 36-byte keys

// Compression flags of the binary block (header bits 8-15 hold them shifted by 8).
constexpr std::uint32_t kvQKFrame_CommonAxis = 1;
constexpr std::uint32_t kvQKFrame_EvenlySpaced = 2;

struct kvQKLinearKey {
    float Time;
    kvQuat Rotation;
};

struct kvQKSquadKey {
    float Time;
    kvQuat Rotation;
    kvQuat Control;
};

kvTKArray* kvQKFrame_CreateLinear();  // linear and slerp keys
kvTKArray* kvQKFrame_CreateSquad();
bool kvQKFrame_InsertKeyframe(kvTKArray** Handle, float Time, const kvQuat* Rotation, std::int32_t* OutIndex);
void kvQKFrame_Modify(kvTKArray* Keys, std::int32_t Index, const kvQuat* Rotation);
void kvQKFrame_Query(const kvTKArray* Keys, std::int32_t Index, float* Time, kvQuat* Rotation);
// Flips rotations so that each key lies on the shorter arc from the one before.
void kvQKFrame_SlerpRecompute(kvTKArray* Keys);
// Sign continuity, then every control quaternion; wraps when Looped is exactly 1 and n >= 3.
void kvQKFrame_SquadRecompute(std::int32_t Looped, kvTKArray* Keys);
// Keys are element addresses; T runs from 0 at A to 1 at B and is not clamped.
void kvQKFrame_LinearInterpolate(const void* KeyA, const void* KeyB, float T, kvQuat* Out);
void kvQKFrame_SlerpInterpolate(const void* KeyA, const void* KeyB, float T, kvQuat* Out);
void kvQKFrame_SquadInterpolate(const void* KeyA, const void* KeyB, float T, kvQuat* Out);
std::uint32_t kvQKFrame_CompressionFlags(const kvTKArray* Keys);
kvTKArray* kvQKFrame_CreateFromBinaryFile(kvVFile* File, std::int32_t* Kind, std::int32_t* Looped);
bool kvQKFrame_WriteToBinaryFile(kvVFile* File, const kvTKArray* Keys, std::int32_t Kind, std::int32_t Looped);
// The "Keys" text block.
kvTKArray* kvQKFrame_CreateFromFile(kvVFile* File, std::int32_t* Kind, std::int32_t* Looped);
// One tagged text key ("QKFL", "QKFS", "QKFQ") into an existing element; its time is already set.
bool kvQKFrame_LinearRead(kvVFile* File, void* Key);
bool kvQKFrame_SlerpRead(kvVFile* File, void* Key);
bool kvQKFrame_SquadRead(kvVFile* File, void* Key);
