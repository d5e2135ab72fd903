// Paths: the animation track of one moving thing, a rotation channel of quaternion keys
// and a translation channel of vector keys, each with its own interpolation, sampled at
// any time. Read from three text versions ("PATH") and one binary form, written in the
// binary form. Failures are logged in the engine error ring and answered with false or null.
#pragma once

#include <cstdint>

#include "engine/Engine/quat.h"
#include "engine/Engine/vecmath.h"

struct kvTKArray;
struct kvVFile;

// Channel selectors: one channel is 1 or 2; several are these bits or'ed.
constexpr std::int32_t kvPath_Rotation = 1;
constexpr std::int32_t kvPath_Translation = 2;

// Flags: bit 0 recompute needed, bit 1 looped, bits 2-31 the extra references times 4.
constexpr std::uint32_t kvPath_FlagRecompute = 1;
constexpr std::uint32_t kvPath_FlagLooped = 2;
constexpr std::uint32_t kvPath_OneReference = 4;

// Interpolation codes callers and the text channel format use.
constexpr std::int32_t kvPath_CodeLinear = 0;       // both channels
constexpr std::int32_t kvPath_CodeHermite = 1;      // translation
constexpr std::int32_t kvPath_CodeSlerp = 2;        // rotation
constexpr std::int32_t kvPath_CodeSquad = 3;        // rotation
constexpr std::int32_t kvPath_CodeHermiteZero = 7;  // translation

// Binary header: bits 16 and 28 always, the low 16 bits describe the channels.
constexpr std::uint32_t kvPath_BinaryHeader = 0x10010000u;

struct kvPathChannel {
    kvTKArray* Keys;     // null while the channel has none
    std::int32_t Kind;   // 0-2 vector kinds, 3-5 quaternion kinds; anything else interpolates nothing
    float Start, End;    // looping span, the first and last key time after a recompute
    std::int32_t CachedIndexA, CachedIndexB;
    float CachedTimeA, CachedTimeB;  // (0, -1) is the empty cache
};

struct kvPath {
    kvPathChannel Rotation;
    kvPathChannel Translation;
    std::uint32_t Flags;
};

// A path without keys, to be recomputed, held once. Codes outside the table leave the
// channel without a kind, so nothing can be inserted into it. Null on allocation failure.
kvPath* kvPath_Create(std::int32_t TranslationCode, std::int32_t RotationCode, std::int32_t Looped);
void kvPath_CreateRef(kvPath* Path);
// Drops one reference; the last frees the path with its keys and clears the handle.
void kvPath_Destroy(kvPath** Handle);

// Keys: Channels is a bit set for insert, delete and modify, a single selector otherwise.
// An index the selected channels do not hold fails the call and changes nothing.
bool kvPath_InsertKeyframe(kvPath* Path, std::int32_t Channels, float Time, const kvTransform* Transform);
bool kvPath_DeleteKeyframe(kvPath* Path, std::int32_t Index, std::int32_t Channels);
bool kvPath_ModifyKeyframe(kvPath* Path, std::int32_t Index, std::int32_t Channels, const kvTransform* Transform);
// The key's time, and its rotation (translation 0) or translation (rotation identity).
bool kvPath_GetKeyframe(const kvPath* Path, std::int32_t Index, std::int32_t Channel, float* Time, kvTransform* Out);
std::int32_t kvPath_GetKeyframeCount(const kvPath* Path, std::int32_t Channel);
// The key at Time or up to 0.00001 before it; -1 when there is none.
std::int32_t kvPath_GetKeyframeIndex(const kvPath* Path, std::int32_t Channel, float Time);
// The earliest and latest key time over both channels; false when neither has keys.
bool kvPath_GetTimeExtents(const kvPath* Path, float* Start, float* End);

// Spans, tangents, slerp signs and control quaternions after a change; the samplers call it.
void kvPath_Recompute(kvPath* Path);
// Out is a kvVector3 for a translation channel, a kvQuat for a rotation channel; false,
// with Out untouched, when the channel has no keys or its kind does not fit its keys.
bool kvPath_SampleChannel(kvPathChannel* Channel, bool Looped, float Time, void* Out);
// A channel without keys gives the identity rotation and translation (0, 0, 0).
void kvPath_Sample(kvPath* Path, float Time, kvTransform* Out);
void kvPath_SampleChannels(kvPath* Path, float Time, kvQuat* Rotation, kvVector3* Translation);

// Any form, told apart by the first four bytes; null on any failure.
kvPath* kvPath_CreateFromFile(kvVFile* File);
// The rest of a binary path whose header has been read.
kvPath* kvPath_CreateFromBinaryFile(kvVFile* File, std::uint32_t Header);
// A "CHNL" block of the oldest text version into a channel without keys (the rotation
// channel when Rotation); on failure the channel is left without keys.
bool kvPath_ReadChannel(kvVFile* File, kvPathChannel* Channel, bool Rotation);
bool kvPath_WriteToBinaryFile(const kvPath* Path, kvVFile* File);
