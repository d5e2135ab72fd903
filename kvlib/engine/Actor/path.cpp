/*
 * Stores one animated transform as two channels of timed keys, rotation and translation, and
 * interpolates them at a given time. Keys come from edits or from text and binary files, and each
 * such change sets a recompute flag. The next sample then rebuilds the time ranges and derived key
 * data and empties the key caches before it interpolates. A channel's kind selects both key layout
 * and interpolator: 0 to 2 are vector kinds, 3 to 5 quaternion kinds. Flags holds the loop and
 * recompute bits and, above them, the count of extra references.
 */
#include "engine/Actor/path.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "engine/Actor/qkframe.h"
#include "engine/Actor/tkarray.h"
#include "engine/Actor/vkframe.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/Engine/ram.h"
#include "engine/Engine/textline.h"
#include "host/vfile.h"

// Helpers live in a named namespace: sources are compiled in unity batches.
namespace kvpath_local {

constexpr const char* kSource = "kvlib/engine/Actor/path";
// In seconds or whatever unit the key times use: times this close count as the same key in a
// lookup, and a loop span shorter than this is not wrapped.
constexpr float kKeyTolerance = 0.00001f;
constexpr std::uint32_t kTextTag = 0x48544150u;  // "PATH" read as a little-endian u32
constexpr std::int32_t kLineSize = 256;
constexpr std::int32_t kShortLineSize = 32;

void Record(int line, const char* message = "") { kvErrorLog_Record(-1, kSource, "RELEASE", line, message, nullptr); }

// Makes the cached interval empty by ending it before it starts: no time satisfies 0 <= t < -1, so
// the next sample has to search. Needed whenever keys change, since the cached indexes may then
// point at other keys or at none.
void EmptyCache(kvPathChannel* channel) {
    channel->CachedIndexA = 0;
    channel->CachedIndexB = 0;
    channel->CachedTimeA = 0.0f;
    channel->CachedTimeB = -1.0f;
}

// Sets Keys to null without freeing it, so this is for fresh channels and not for clearing one in
// use.
void InitChannel(kvPathChannel* channel, std::int32_t kind) {
    channel->Keys = nullptr;
    channel->Kind = kind;
    channel->Start = 0.0f;
    channel->End = 0.0f;
    EmptyCache(channel);
}

// Turns an interpolation code, as given to kvPath_Create or found in a text channel, into a
// channel kind. A code not listed gives -1, for which KeySize is 0, so such a channel can be
// neither sampled nor given a first key.
std::int32_t TranslationKind(std::int32_t code) {
    switch (code) {
        case kvPath_CodeLinear: return kvVKFrame_KindLinear;
        case kvPath_CodeHermite: return kvVKFrame_KindHermite;
        case kvPath_CodeHermiteZero: return kvVKFrame_KindHermiteZero;
        default: return -1;
    }
}

// Quaternion kinds are shifted by 3 to follow the three vector kinds, so one number tells both the
// role and the interpolator. Squad, kind 2 among the quaternion kinds, becomes 5.
std::int32_t RotationKind(std::int32_t code) {
    switch (code) {
        case kvPath_CodeLinear: return 3 + kvQKFrame_KindLinear;
        case kvPath_CodeSlerp: return 3 + kvQKFrame_KindSlerp;
        case kvPath_CodeSquad: return 3 + kvQKFrame_KindSquad;
        default: return -1;
    }
}

// The bytes each channel kind's interpolator reads from a key.
std::int32_t KeySize(std::int32_t kind) {
    // The two Hermite kinds share one key layout, and so do linear and slerp rotations. The 0 for
    // any other kind tells kvPath_SampleChannel that there is nothing to interpolate with.
    switch (kind) {
        case 0: return static_cast<std::int32_t>(sizeof(kvVKLinearKey));
        case 1:
        case 2: return static_cast<std::int32_t>(sizeof(kvVKHermiteKey));
        case 3:
        case 4: return static_cast<std::int32_t>(sizeof(kvQKLinearKey));
        case 5: return static_cast<std::int32_t>(sizeof(kvQKSquadKey));
        default: return 0;
    }
}

// A missing array and an empty one both count as 0, so a result above 0 also proves that Keys can
// be dereferenced.
std::int32_t Count(const kvPathChannel& channel) { return channel.Keys && channel.Keys->count > 0 ? channel.Keys->count : 0; }

bool HoldsIndex(const kvPathChannel& channel, std::int32_t index) { return index >= 0 && index < Count(channel); }

// Takes exactly one channel, and a value with both bits set gives null. Insert, delete and modify
// treat their argument as a mask instead.
const kvPathChannel* Selected(const kvPath* path, std::int32_t channel) {
    if (channel == kvPath_Rotation) return &path->Rotation;
    if (channel == kvPath_Translation) return &path->Translation;
    return nullptr;
}

void FreeKeys(kvPath* path) {
    Ram_FreeAndNull(&path->Rotation.Keys);
    Ram_FreeAndNull(&path->Translation.Keys);
}

// Flags of 0 mean no extra references. The creator's own reference is not counted, so a single
// kvPath_Destroy frees a new path. Both channels start with kind 0, which is a vector kind, so
// SampleRole refuses the rotation channel until a quaternion kind is set.
kvPath* Allocate() {
    auto* path = static_cast<kvPath*>(Ram_AllocClear(sizeof(kvPath)));
    if (!path) return nullptr;
    InitChannel(&path->Rotation, 0);
    InitChannel(&path->Translation, 0);
    path->Flags = 0;
    return path;
}

// Frees at once without looking at the reference count. It is for paths that have not left their
// reader yet, and for kvPath_Destroy once no extra reference remains.
void Free(kvPath* path) {
    FreeKeys(path);
    Ram_Free(path);
}

kvQuat RotationOf(const kvTransform* transform) {
    kvQuat rotation;
    kvQuat_SetNoRotation(&rotation);  // kept when the matrix gives no quaternion
    kvQuat_FromTransform(transform, &rotation);
    // A matrix that is not quite orthonormal still gives a key of unit length.
    kvQuat_Normalize(&rotation);
    return rotation;
}

// --- text -----------------------------------------------------------------------------

bool ReadLine(kvVFile* file, char* buffer, std::int32_t size) { return kvVFile_ReadLine(file, buffer, size) == 1; }

// The keyword begins the line, compared without regard to case over its own length.
bool StartsWith(const char* line, const char* keyword) {
    // A line shorter than the keyword ends the loop at its zero byte, so nothing past it is read.
    // What follows the keyword is left to the caller to parse.
    for (; *keyword; ++line, ++keyword)
        if (std::tolower(static_cast<unsigned char>(*line)) != std::tolower(static_cast<unsigned char>(*keyword)))
            return false;
    return true;
}

// The cursor moves only on success, so calls can be chained: after the keyword in "Rotation 1 4"
// the first call gives 1 and the second 4.
bool ParseInt(const char*& cursor, std::int32_t* out) {
    char* end = nullptr;
    const long value = std::strtol(cursor, &end, 10);
    // An unmoved end means that no digits were found. Where long has 64 bits, the range test stops
    // values that the cast would cut down.
    if (end == cursor || value < INT32_MIN || value > INT32_MAX) return false;
    cursor = end;
    *out = static_cast<std::int32_t>(value);
    return true;
}

// strtof also accepts infinity and NaN, so a caller that needs a finite number must test for it,
// as ReadChannelKeys does for key times.
bool ParseFloat(const char*& cursor, float* out) {
    char* end = nullptr;
    const float value = std::strtof(cursor, &end);
    if (end == cursor) return false;
    cursor = end;
    *out = value;
    return true;
}

// "major.minor" in hexadecimal, as major × 256 + minor.
bool ParseVersion(const char* text, std::uint64_t* version) {
    char* end = nullptr;
    const unsigned long major = std::strtoul(text, &end, 16);
    // Digits are required on both sides of the dot: "0.F0" gives 0 * 256 + 240 = 0xF0, while ".F0"
    // and "0." are refused.
    if (end == text || *end != '.') return false;
    const char* minorText = end + 1;
    const unsigned long minor = std::strtoul(minorText, &end, 16);
    if (end == minorText) return false;
    // With both parts capped at 32 bits the result fits in 64, so a huge number stays a high
    // version and cannot wrap round to a supported one.
    const std::uint64_t limit = 0xFFFFFFFFu;
    *version = (major > limit ? limit : major) * 256u + (minor > limit ? limit : minor);
    return true;
}

// A line that begins with the keyword and holds count integers after it.
bool ReadKeywordInts(kvVFile* file, const char* keyword, std::int32_t* values, int count) {
    char line[kLineSize];
    if (!ReadLine(file, line, kLineSize) || !StartsWith(line, keyword)) return false;
    // Parsing starts right after the keyword, and each number resumes where the last one ended.
    // Values parsed before a missing one stay in the output, so callers must go by the result.
    const char* cursor = line + std::strlen(keyword);
    for (int i = 0; i < count; ++i)
        if (!ParseInt(cursor, &values[i])) return false;
    return true;
}

using TaggedRead = bool (*)(kvVFile*, void*);

// Marks which lines of a text channel have been read, so that a repeat can be refused. With four
// lines and four keywords, no repeat means that each came once.
struct ChannelLines {
    bool interpolation = false, start = false, end = false, keys = false;
};

// Picks the key layout and the value reader from the code, then reads count keys, each a line with
// its time followed by its value. On failure Keys may hold a partly filled array, which
// kvPath_ReadChannel frees.
bool ReadChannelKeys(kvVFile* file, kvPathChannel* channel, bool rotation, std::int32_t code, std::int32_t count) {
    TaggedRead read = nullptr;
    if (rotation) {
        channel->Kind = RotationKind(code);
        if (code == kvPath_CodeLinear) read = kvQKFrame_LinearRead;
        if (code == kvPath_CodeSlerp) read = kvQKFrame_SlerpRead;
        if (code == kvPath_CodeSquad) read = kvQKFrame_SquadRead;
        // Linear and slerp keys use the same array type, and just squad needs its own.
        if (read) channel->Keys = code == kvPath_CodeSquad ? kvQKFrame_CreateSquad() : kvQKFrame_CreateLinear();
    } else {
        channel->Kind = TranslationKind(code);
        if (code == kvPath_CodeLinear) read = kvVKFrame_LinearRead;
        if (code == kvPath_CodeHermite || code == kvPath_CodeHermiteZero) read = kvVKFrame_HermiteRead;
        if (read) channel->Keys = code == kvPath_CodeLinear ? kvVKFrame_CreateLinear() : kvVKFrame_CreateHermite();
    }
    // A code that has no reader for this role leaves read null, and then no array was made either.
    if (!read || !channel->Keys) return false;

    // A count of 0 or less leaves an empty array, which Count treats as no keys.
    for (std::int32_t i = 0; i < count; ++i) {
        char line[kShortLineSize];
        float time = 0.0f;
        const char* cursor = line;
        // NaN has no place in a time order, and an infinite time gives no usable fraction between
        // two keys.
        if (!ReadLine(file, line, kShortLineSize) || !ParseFloat(cursor, &time) || !std::isfinite(time)) return false;
        std::int32_t index = -1;
        // The value goes to the index that the insert reports and not to i, since the key need not
        // land at the end. The element is looked up after the insert because the array may have
        // moved.
        if (!kvTKArray_Insert(&channel->Keys, time, &index)) return false;
        if (!read(file, kvTKArray_Element(channel->Keys, index))) return false;
    }
    return true;
}

bool ReadChannelBody(kvVFile* file, kvPathChannel* channel, bool rotation) {
    char tag[4];
    if (!kvVFile_Read(file, tag, sizeof tag) || std::memcmp(tag, "CHNL", 4) != 0) return false;
    char line[kLineSize];
    std::uint64_t version = 0;
    if (!ReadLine(file, line, kShortLineSize) || !ParseVersion(line, &version)) return false;
    // Until keys are read the channel has no usable kind, and -1 makes sampling refuse it.
    channel->Kind = -1;
    EmptyCache(channel);
    // For a lower version nothing more is read, and the channel stays without keys.
    if (version < 0xF0) return true;

    // Four lines, each keyword once; the interpolation may come before or after the keys,
    // but it must name the kind the keys were read as.
    ChannelLines seen;
    // Keys that come before the InterpolationType line are read as linear, so a type given after
    // them must be linear too.
    std::int32_t code = kvPath_CodeLinear;
    for (int i = 0; i < 4; ++i) {
        if (!ReadLine(file, line, kLineSize)) return false;
        if (StartsWith(line, "InterpolationType")) {
            const char* cursor = line + std::strlen("InterpolationType");
            if (seen.interpolation || !ParseInt(cursor, &code)) return false;
            seen.interpolation = true;
            // The keys already have the layout of channel->Kind, and another kind would make the
            // interpolator misread them.
            if (seen.keys && (rotation ? RotationKind(code) : TranslationKind(code)) != channel->Kind) return false;
        } else if (StartsWith(line, "StartTime")) {
            const char* cursor = line + std::strlen("StartTime");
            if (seen.start || !ParseFloat(cursor, &channel->Start)) return false;
            seen.start = true;
        } else if (StartsWith(line, "EndTime")) {
            const char* cursor = line + std::strlen("EndTime");
            if (seen.end || !ParseFloat(cursor, &channel->End)) return false;
            seen.end = true;
        } else if (StartsWith(line, "KeyList")) {
            const char* cursor = line + std::strlen("KeyList");
            std::int32_t count = 0;
            if (seen.keys || !ParseInt(cursor, &count)) return false;
            seen.keys = true;
            if (!ReadChannelKeys(file, channel, rotation, code, count)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Reads a text path from its version line on. Version 0xF0 has one loop line and then whole
// channel blocks, while 0xF1 and 0xF2 hold key blocks that carry their own loop value.
kvPath* ReadText(kvVFile* file) {
    char line[kLineSize];
    std::uint64_t version = 0;
    if (!ReadLine(file, line, kLineSize) || !ParseVersion(line, &version) || version < 0xF0 || version > 0xF2) {
        Record(__LINE__);
        return nullptr;
    }
    kvPath* path = Allocate();
    if (!path) {
        Record(__LINE__);
        return nullptr;
    }
    bool ok = true;
    if (version == 0xF0) {
        std::int32_t looped = 0, rotation = 0, translation = 0;
        // Each later read depends on ok, so nothing more is taken from the stream after the first
        // failure.
        ok = ReadKeywordInts(file, "Looped", &looped, 1);
        if (ok && looped == 1) path->Flags |= kvPath_FlagLooped;
        ok = ok && ReadKeywordInts(file, "Rotation", &rotation, 1);
        if (ok && rotation != 0) ok = kvPath_ReadChannel(file, &path->Rotation, true);
        ok = ok && ReadKeywordInts(file, "Translation", &translation, 1);
        if (ok && translation != 0) ok = kvPath_ReadChannel(file, &path->Translation, false);
    } else {
        // The newer versions: a presence flag (and in 0xF2 the kind) per channel, then a
        // key text block, whose own kind and looped value win.
        const int fields = version == 0xF2 ? 2 : 1;
        std::int32_t values[2] = {0, 0};
        ok = ReadKeywordInts(file, "Rotation", values, fields);
        if (ok) {
            // This kind lasts only for a channel without a key block, since a block replaces it
            // with its own. In 0xF1 the line holds no kind, and 0 is used.
            path->Rotation.Kind = version == 0xF2 ? values[1] : 0;
            if (values[0] != 0) {
                std::int32_t kind = 0, looped = 0;
                path->Rotation.Keys = kvQKFrame_CreateFromFile(file, &kind, &looped);
                ok = path->Rotation.Keys && kind >= 0 && kind <= 2;
                // The key block numbers quaternion kinds from 0 and the channel from 3, so slerp,
                // 1 in the block, becomes 4.
                if (ok) path->Rotation.Kind = 3 + kind;
                if (looped != 0) path->Flags |= kvPath_FlagLooped;
            }
        }
        values[0] = values[1] = 0;
        ok = ok && ReadKeywordInts(file, "Translation", values, fields);
        if (ok) {
            path->Translation.Kind = version == 0xF2 ? values[1] : 0;
            if (values[0] != 0) {
                std::int32_t kind = 0, looped = 0;
                path->Translation.Keys = kvVKFrame_CreateFromFile(file, &kind, &looped);
                ok = path->Translation.Keys && kind >= 0 && kind <= 2;
                if (ok) path->Translation.Kind = kind;
                // The loop flag belongs to the whole path, so it is set when either block asks for
                // it.
                if (looped != 0) path->Flags |= kvPath_FlagLooped;
            }
        }
    }
    // Every failure in the branches above ends here, and Free also releases the keys that one
    // channel may already have.
    if (!ok) {
        Record(__LINE__);
        Free(path);
        return nullptr;
    }
    // No derived data has been computed yet, and the flag leaves that to the first sample.
    path->Flags |= kvPath_FlagRecompute;
    return path;
}

// --- sampling -------------------------------------------------------------------------

void Interpolate(std::int32_t kind, const void* a, const void* b, float t, void* out) {
    // Nothing is checked here: the caller must have matched the kind to the key size and to the
    // type of out, a vector for kinds 0 to 2 and a quaternion for 3 to 5.
    switch (kind) {
        case 0: kvVKFrame_LinearInterpolate(a, b, t, static_cast<kvVector3*>(out)); break;
        case 1:
        // The two Hermite kinds differ in how kvPath_Recompute prepares their keys, not in how
        // they are interpolated.
        case 2: kvVKFrame_HermiteInterpolate(a, b, t, static_cast<kvVector3*>(out)); break;
        case 3: kvQKFrame_LinearInterpolate(a, b, t, static_cast<kvQuat*>(out)); break;
        case 4: kvQKFrame_SlerpInterpolate(a, b, t, static_cast<kvQuat*>(out)); break;
        case 5: kvQKFrame_SquadInterpolate(a, b, t, static_cast<kvQuat*>(out)); break;
        default: break;
    }
}

// A rotation channel samples quaternion kinds only, a translation channel vector kinds.
bool SampleRole(kvPathChannel* channel, bool looped, float time, void* out, bool rotation) {
    // The kind decides what type is written to out, so a channel with a kind of the other role
    // could write a quaternion over a vector. Kind -1 passes here for a translation, but its key
    // size of 0 makes kvPath_SampleChannel refuse it.
    if (rotation != (channel->Kind >= 3)) return false;
    return kvPath_SampleChannel(channel, looped, time, out);
}

}  // namespace kvpath_local

namespace kvpl = kvpath_local;

// A code that does not suit its channel is not refused here. The kind becomes -1, and the first
// attempt to insert a key into that channel fails.
kvPath* kvPath_Create(std::int32_t TranslationCode, std::int32_t RotationCode, std::int32_t Looped) {
    kvPath* path = kvpl::Allocate();
    if (!path) {
        kvpl::Record(__LINE__, "Failure to allocate memory for path");
        return nullptr;
    }
    path->Translation.Kind = kvpl::TranslationKind(TranslationCode);
    path->Rotation.Kind = kvpl::RotationKind(RotationCode);
    path->Flags = kvPath_FlagRecompute | (Looped == 1 ? kvPath_FlagLooped : 0);
    return path;
}

// The count occupies the part of Flags above the flag bits, so adding one unit leaves those bits
// alone.
void kvPath_CreateRef(kvPath* Path) {
    if (Path) Path->Flags += kvPath_OneReference;
}

void kvPath_Destroy(kvPath** Handle) {
    if (!Handle || !*Handle) return;
    kvPath* path = *Handle;
    // An extra reference is left, so one unit comes off and the path lives on, with the caller's
    // handle unchanged. After one kvPath_CreateRef the first destroy subtracts and the second
    // frees.
    if (path->Flags >= kvPath_OneReference) {
        path->Flags -= kvPath_OneReference;
        return;
    }
    kvpl::Free(path);
    *Handle = nullptr;
}

bool kvPath_InsertKeyframe(kvPath* Path, std::int32_t Channels, float Time, const kvTransform* Transform) {
    if (!Path || !Transform || !std::isfinite(Time)) {
        kvpl::Record(__LINE__);
        return false;
    }
    bool createdRotation = false;
    std::int32_t rotationIndex = -1;
    if (Channels & kvPath_Rotation) {
        kvPathChannel& channel = Path->Rotation;
        // The array is made with the first key, and its layout follows from the kind. A kind
        // outside 3 to 5 gets no array, and the insert fails.
        if (!channel.Keys) {
            if (channel.Kind == 3 || channel.Kind == 4) channel.Keys = kvQKFrame_CreateLinear();
            else if (channel.Kind == 5) channel.Keys = kvQKFrame_CreateSquad();
            if (!channel.Keys) {
                kvpl::Record(__LINE__);
                return false;
            }
            // Remembered so that a failure further on can remove the array as well and leave the
            // channel as it was.
            createdRotation = true;
        }
        const kvQuat rotation = kvpl::RotationOf(Transform);
        if (!kvQKFrame_InsertKeyframe(&channel.Keys, Time, &rotation, &rotationIndex)) {
            if (createdRotation) Ram_FreeAndNull(&channel.Keys);
            kvpl::Record(__LINE__);
            return false;
        }
    }
    // Without the translation bit the work is done here. A mask with neither bit also succeeds and
    // adds no key.
    if (!(Channels & kvPath_Translation)) {
        Path->Flags |= kvPath_FlagRecompute;
        return true;
    }

    kvPathChannel& channel = Path->Translation;
    if (!channel.Keys) {
        if (channel.Kind == 0) channel.Keys = kvVKFrame_CreateLinear();
        else if (channel.Kind == 1 || channel.Kind == 2) channel.Keys = kvVKFrame_CreateHermite();
    }
    if (!channel.Keys || !kvVKFrame_InsertKeyframe(&channel.Keys, Time, &Transform->Translation, nullptr)) {
        // Both channels or neither: the rotation key goes again, and with it an array made for it.
        if (Channels & kvPath_Rotation) {
            // An array made by this call holds nothing but the new key, so it is freed whole. An
            // older array loses just the key at rotationIndex.
            if (createdRotation) Ram_FreeAndNull(&Path->Rotation.Keys);
            else kvTKArray_DeleteElement(&Path->Rotation.Keys, rotationIndex);
        }
        Path->Flags |= kvPath_FlagRecompute;
        kvpl::Record(__LINE__);
        return false;
    }
    Path->Flags |= kvPath_FlagRecompute;
    return true;
}

bool kvPath_DeleteKeyframe(kvPath* Path, std::int32_t Index, std::int32_t Channels) {
    // Both channels are checked before either is changed, so an index that is bad for one leaves
    // both as they were. The same index applies to each channel: 2 removes the third key of both,
    // even where their times differ.
    if (!Path || ((Channels & kvPath_Rotation) && !kvpl::HoldsIndex(Path->Rotation, Index)) ||
        ((Channels & kvPath_Translation) && !kvpl::HoldsIndex(Path->Translation, Index))) {
        kvpl::Record(__LINE__);
        return false;
    }
    if (Channels & kvPath_Rotation) kvTKArray_DeleteElement(&Path->Rotation.Keys, Index);
    if (Channels & kvPath_Translation) kvTKArray_DeleteElement(&Path->Translation.Keys, Index);
    Path->Flags |= kvPath_FlagRecompute;
    return true;
}

// Replaces the value of a key and leaves its time alone. As in kvPath_DeleteKeyframe, one index
// serves both channels and is checked for both first.
bool kvPath_ModifyKeyframe(kvPath* Path, std::int32_t Index, std::int32_t Channels, const kvTransform* Transform) {
    if (!Path || !Transform || ((Channels & kvPath_Rotation) && !kvpl::HoldsIndex(Path->Rotation, Index)) ||
        ((Channels & kvPath_Translation) && !kvpl::HoldsIndex(Path->Translation, Index))) {
        kvpl::Record(__LINE__);
        return false;
    }
    if (Channels & kvPath_Rotation) {
        const kvQuat rotation = kvpl::RotationOf(Transform);
        kvQKFrame_Modify(Path->Rotation.Keys, Index, &rotation);
    }
    if (Channels & kvPath_Translation) kvVKFrame_Modify(Path->Translation.Keys, Index, &Transform->Translation);
    // The times have not moved, but tangents and other derived key data depend on the values.
    Path->Flags |= kvPath_FlagRecompute;
    return true;
}

bool kvPath_GetKeyframe(const kvPath* Path, std::int32_t Index, std::int32_t Channel, float* Time, kvTransform* Out) {
    if (!Path || !Out) return false;
    // Done before the lookup, so a refused index or channel still leaves the identity in Out, and
    // a translation key comes with no rotation.
    kvTransform_SetIdentity(Out);
    const kvPathChannel* channel = kvpl::Selected(Path, Channel);
    if (!channel || !kvpl::HoldsIndex(*channel, Index)) {
        kvpl::Record(__LINE__);
        return false;
    }
    float time = 0.0f;
    if (Channel == kvPath_Rotation) {
        kvQuat rotation;
        kvQKFrame_Query(channel->Keys, Index, &time, &rotation);
        kvQuat_ToTransform(&rotation, Out);
    } else {
        kvVKFrame_Query(channel->Keys, Index, &time, &Out->Translation);
    }
    if (Time) *Time = time;
    return true;
}

std::int32_t kvPath_GetKeyframeCount(const kvPath* Path, std::int32_t Channel) {
    const kvPathChannel* channel = Path ? kvpl::Selected(Path, Channel) : nullptr;
    return channel ? kvpl::Count(*channel) : 0;
}

std::int32_t kvPath_GetKeyframeIndex(const kvPath* Path, std::int32_t Channel, float Time) {
    const kvPathChannel* channel = Path ? kvpl::Selected(Path, Channel) : nullptr;
    if (!channel || kvpl::Count(*channel) == 0) return -1;
    const std::int32_t index = kvTKArray_BinarySearch(channel->Keys, Time);
    if (index < 0) return -1;
    // The search finds the key at or before Time, which may be far off, so the distance is tested.
    // With keys at 1 and 2, a Time of 1.5 finds key 0 but returns -1.
    return std::fabs(Time - kvTKArray_ElementTime(channel->Keys, index)) <= kvpl::kKeyTolerance ? index : -1;
}

bool kvPath_GetTimeExtents(const kvPath* Path, float* Start, float* End) {
    if (!Path) return false;
    bool any = false;
    float start = 0.0f, end = 0.0f;
    for (const kvPathChannel* channel : {&Path->Rotation, &Path->Translation}) {
        const std::int32_t n = kvpl::Count(*channel);
        if (n == 0) continue;
        // Keys are in time order, so the first and last bound the channel. They are read directly
        // because Start and End may be out of date while a recompute is pending.
        const float first = kvTKArray_ElementTime(channel->Keys, 0);
        const float last = kvTKArray_ElementTime(channel->Keys, n - 1);
        // Rotation keys over 0 to 2 and translation keys over 1 to 3 give 0 to 3.
        start = any && start < first ? start : first;
        end = any && end > last ? end : last;
        any = true;
    }
    if (!any) return false;
    if (Start) *Start = start;
    if (End) *End = end;
    return true;
}

// Brings all that depends on the keys up to date: time ranges, caches and derived key data. The
// path sampling functions call it when the flag is set, so a run of edits costs one recompute.
void kvPath_Recompute(kvPath* Path) {
    if (!Path) return;
    Path->Flags &= ~kvPath_FlagRecompute;
    const std::int32_t looped = (Path->Flags & kvPath_FlagLooped) ? 1 : 0;
    for (kvPathChannel* channel : {&Path->Translation, &Path->Rotation}) {
        kvpl::EmptyCache(channel);
        const std::int32_t n = kvpl::Count(*channel);
        // A channel without keys keeps its old range, which does no harm because sampling returns
        // before using it.
        if (n > 0) {
            channel->Start = kvTKArray_ElementTime(channel->Keys, 0);
            channel->End = kvTKArray_ElementTime(channel->Keys, n - 1);
        }
    }
    kvPathChannel& translation = Path->Translation;
    // Kind and array are set separately, so the element size is checked first: the recompute works
    // on whole keys of the kind and would run past smaller elements. Linear keys have nothing
    // derived and are skipped.
    if (translation.Keys && translation.Keys->elementSize >= kvpl::KeySize(translation.Kind)) {
        if (translation.Kind == 1) kvVKFrame_HermiteRecompute(looped, false, translation.Keys);
        if (translation.Kind == 2) kvVKFrame_HermiteRecompute(looped, true, translation.Keys);
    }
    kvPathChannel& rotation = Path->Rotation;
    if (rotation.Keys && rotation.Keys->elementSize >= kvpl::KeySize(rotation.Kind)) {
        if (rotation.Kind == 5) kvQKFrame_SquadRecompute(looped, rotation.Keys);
        if (rotation.Kind == 4) kvQKFrame_SlerpRecompute(rotation.Keys);
    }
}

// Interpolates one channel in three steps: wrap the time into the key range, find the pair of keys
// around it, and blend them. Start, End and the cache must be current, so a caller that bypasses
// kvPath_Sample and kvPath_SampleChannels has to see to the recompute itself.
bool kvPath_SampleChannel(kvPathChannel* Channel, bool Looped, float Time, void* Out) {
    if (!Channel || !Out) return false;
    const std::int32_t n = kvpl::Count(*Channel);
    const std::int32_t keySize = kvpl::KeySize(Channel->Kind);
    // A kind whose keys are larger than the array's would read past its elements.
    if (n == 0 || keySize == 0 || Channel->Keys->elementSize < keySize) return false;

    float t = Time;
    if (Looped) {
        const float s = Channel->Start, e = Channel->End;
        if (e < s + kvpl::kKeyTolerance) {
            if (t < s || t >= e) t = s;  // no span to wrap in
        } else if (t < s) {
            // With a range of 1 to 3, time 0.5 gives fmod(-0.5, 2) + 3 = 2.5.
            t = std::fmod(t - s, e - s) + e;
        } else if (t >= e) {
            // With the same range, time 6.5 gives fmod(5.5, 2) + 1 = 2.5. The end itself maps to
            // the start.
            t = std::fmod(t - s, e - s) + s;
        }
    }

    std::int32_t a = 0, b = 0;
    // Steady playback often stays between the same two keys, so the last pair is tried before a
    // search. The interval excludes its end: a time equal to CachedTimeB belongs to the next pair.
    if (Channel->CachedTimeA <= t && t < Channel->CachedTimeB) {
        a = Channel->CachedIndexA;
        b = Channel->CachedIndexB;
    } else {
        a = kvTKArray_BinarySearch(Channel->Keys, t);
        b = a + 1;
        // A negative result means that t lies before the first key. A looped channel then pairs
        // the last key with the first, any other takes the first two.
        if (a < 0) {
            a = Looped ? n - 1 : 0;
            b = Looped ? 0 : 1;
        }
        // Past the last key, b goes back to the first key when looped. Otherwise it stays on the
        // last, so a equals b and that key is held. With a single key both end up 0.
        if (b >= n) b = Looped ? 0 : n - 1;
        Channel->CachedIndexA = a;
        Channel->CachedIndexB = b;
        // A pair at the end of the range can have equal or descending times. Its interval then
        // matches no time, and the next sample searches again.
        Channel->CachedTimeA = kvTKArray_ElementTime(Channel->Keys, a);
        Channel->CachedTimeB = kvTKArray_ElementTime(Channel->Keys, b);
    }

    const float timeA = kvTKArray_ElementTime(Channel->Keys, a);
    const float timeB = kvTKArray_ElementTime(Channel->Keys, b);
    // A pair made of one key has no span, and the test avoids dividing by zero. Keys at 1 and 3
    // with t at 1.5 give 0.25.
    const float fraction = a == b ? 0.0f : (t - timeA) / (timeB - timeA);
    kvpl::Interpolate(Channel->Kind, kvTKArray_Element(Channel->Keys, a), kvTKArray_Element(Channel->Keys, b), fraction, Out);
    return true;
}

void kvPath_Sample(kvPath* Path, float Time, kvTransform* Out) {
    if (!Path || !Out) return;
    if (Path->Flags & kvPath_FlagRecompute) kvPath_Recompute(Path);
    const bool looped = (Path->Flags & kvPath_FlagLooped) != 0;
    kvQuat rotation;
    if (kvpl::SampleRole(&Path->Rotation, looped, Time, &rotation, true)) kvQuat_ToTransform(&rotation, Out);
    else kvTransform_SetIdentity(Out);
    // Written after the rotation, because setting the identity above resets the translation too.
    if (!kvpl::SampleRole(&Path->Translation, looped, Time, &Out->Translation, false)) kvVector3_Clear(&Out->Translation);
}

void kvPath_SampleChannels(kvPath* Path, float Time, kvQuat* Rotation, kvVector3* Translation) {
    // Both outputs are required: if either is null, neither is written.
    if (!Path || !Rotation || !Translation) return;
    if (Path->Flags & kvPath_FlagRecompute) kvPath_Recompute(Path);
    const bool looped = (Path->Flags & kvPath_FlagLooped) != 0;
    if (!kvpl::SampleRole(&Path->Rotation, looped, Time, Rotation, true)) kvQuat_SetNoRotation(Rotation);
    if (!kvpl::SampleRole(&Path->Translation, looped, Time, Translation, false)) kvVector3_Clear(Translation);
}

bool kvPath_ReadChannel(kvVFile* File, kvPathChannel* Channel, bool Rotation) {
    // A channel that already has keys is refused, since reading would overwrite the pointer and
    // leak the array.
    if (!File || !Channel || Channel->Keys) {
        kvpl::Record(__LINE__);
        return false;
    }
    if (!kvpl::ReadChannelBody(File, Channel, Rotation)) {
        // A failure midway can leave an array with some of its keys, and freeing it leaves the
        // channel with none.
        Ram_FreeAndNull(&Channel->Keys);
        kvpl::Record(__LINE__);
        return false;
    }
    return true;
}

kvPath* kvPath_CreateFromFile(kvVFile* File) {
    unsigned char bytes[4];
    if (!File || !kvVFile_Read(File, bytes, sizeof bytes)) {
        kvpl::Record(__LINE__);
        return nullptr;
    }
    // Joining the bytes by shifts gives the same value whatever the byte order of the machine.
    const std::uint32_t header = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                 std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
    // The upper half identifies a binary path. The lower half varies with flags and kinds, so it
    // is left out of the test and the whole word is passed on.
    if ((header >> 16) == (kvPath_BinaryHeader >> 16)) return kvPath_CreateFromBinaryFile(File, header);
    if (header == kvpl::kTextTag) return kvpl::ReadText(File);
    kvpl::Record(__LINE__);
    return nullptr;
}

kvPath* kvPath_CreateFromBinaryFile(kvVFile* File, std::uint32_t Header) {
    if ((Header >> 16) != (kvPath_BinaryHeader >> 16)) {
        kvpl::Record(__LINE__, "Bad path binary file version");
        return nullptr;
    }
    kvPath* path = kvpl::Allocate();
    if (!path) {
        kvpl::Record(__LINE__, "Failure to allocate memory for path");
        return nullptr;
    }
    // In the low half, bits 0 and 1 tell whether rotation and translation keys follow, bits 2 to 8
    // hold the rotation kind and bits 9 to 15 the translation kind. 0x0213 means both present,
    // rotation kind 4 and translation kind 1. A kind of -1 comes back as 127, which has no key
    // size either.
    path->Rotation.Kind = static_cast<std::int32_t>((Header >> 2) & 0x7F);
    path->Translation.Kind = static_cast<std::int32_t>((Header >> 9) & 0x7F);
    // Translation keys come first in the file although rotation has the lower bit. The order must
    // stay that of kvPath_WriteToBinaryFile.
    if (Header & 2) {
        // Starts at -1 so that the range test fails unless the key reader sets a kind.
        std::int32_t kind = -1, looped = 0;
        path->Translation.Keys = kvVKFrame_CreateFromBinaryFile(File, &kind, &looped);
        if (!path->Translation.Keys || kind < 0 || kind > 2) {
            kvpl::Record(__LINE__, "Failure to read translation keys");
            kvpl::Free(path);
            return nullptr;
        }
        // The kind in the key block replaces the one from the header, so it fits the keys actually
        // read.
        path->Translation.Kind = kind;
        if (looped != 0) path->Flags |= kvPath_FlagLooped;
    }
    if (Header & 1) {
        std::int32_t kind = -1, looped = 0;
        path->Rotation.Keys = kvQKFrame_CreateFromBinaryFile(File, &kind, &looped);
        if (!path->Rotation.Keys || kind < 0 || kind > 2) {
            kvpl::Record(__LINE__, "Failure to read rotation keys");
            kvpl::Free(path);
            return nullptr;
        }
        path->Rotation.Kind = 3 + kind;
        if (looped != 0) path->Flags |= kvPath_FlagLooped;
    }
    path->Flags |= kvPath_FlagRecompute;
    return path;
}

bool kvPath_WriteToBinaryFile(const kvPath* Path, kvVFile* File) {
    if (!Path || !File || !File->file) {
        kvpl::Record(__LINE__, "Failure to write Path Binary File Header");
        return false;
    }
    // A channel whose array is empty is written as absent, just like one without an array.
    const bool rotation = kvpl::Count(Path->Rotation) > 0;
    const bool translation = kvpl::Count(Path->Translation) > 0;
    const std::uint32_t header = kvPath_BinaryHeader | (rotation ? 1u : 0u) | (translation ? 2u : 0u) |
                                 (static_cast<std::uint32_t>(Path->Rotation.Kind) & 0x7F) << 2 |
                                 (static_cast<std::uint32_t>(Path->Translation.Kind) & 0x7F) << 9;
    // Lowest byte first, which is how kvPath_CreateFromFile puts the word together.
    const char bytes[4] = {static_cast<char>(header & 0xFF), static_cast<char>(header >> 8 & 0xFF),
                           static_cast<char>(header >> 16 & 0xFF), static_cast<char>(header >> 24 & 0xFF)};
    if (!File->file->write(bytes, sizeof bytes).good()) {
        kvpl::Record(__LINE__, "Failure to write Path Binary File Header");
        return false;
    }
    // The header has no bit for looping, so each key block carries the flag.
    const std::int32_t looped = (Path->Flags & kvPath_FlagLooped) ? 1 : 0;
    if (translation) {
        const std::int32_t kind = Path->Translation.Kind == 1 || Path->Translation.Kind == 2 ? Path->Translation.Kind : 0;
        if (!kvVKFrame_WriteToBinaryFile(File, Path->Translation.Keys, kind, looped)) {
            kvpl::Record(__LINE__, "Failure to write Path data");
            return false;
        }
    }
    if (rotation) {
        // Takes the shift by 3 off again for the key block: 4 becomes 1, 5 becomes 2, and any
        // other kind is written as 0.
        const std::int32_t kind = Path->Rotation.Kind == 4 ? 1 : Path->Rotation.Kind == 5 ? 2 : 0;
        if (!kvQKFrame_WriteToBinaryFile(File, Path->Rotation.Keys, kind, looped)) {
            kvpl::Record(__LINE__, "Failure to write Path data");
            return false;
        }
    }
    return true;
}
