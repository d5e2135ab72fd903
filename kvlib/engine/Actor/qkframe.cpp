/*
 * Stores, loads, saves and blends rotation keys, held in an array whose elements all start with
 * the same time and rotation; squad elements add a control quaternion. Insert and modify store
 * only raw rotations, so a slerp or squad recompute has to follow before those interpolators are
 * used. The block loaders run that recompute themselves, while the single-key tagged readers leave
 * it to the caller. The binary writer looks at the keys to choose shorter forms for times and
 * rotations, and the reader undoes them from the flags in the header.
 */
#include "engine/Actor/qkframe.h"

#include <cmath>

#include "engine/Actor/keybytes.h"
#include "engine/Actor/keytext.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/Engine/ram.h"
#include "host/vfile.h"

namespace kvqkframe_detail {

constexpr const char* kSource = "kvlib/engine/Actor/qkframe";
// Keys that pass this test are saved as a first time and a gap, so small deviations in their times
// are not kept.
constexpr float kEvenTolerance = 0.0001f;
constexpr float kAxisTolerance = 0.0001f;

void Fail(int line, const char* message) { kvErrorLog_Record(-1, kSource, "RELEASE", line, message, nullptr); }

std::int32_t KeySize(std::int32_t kind) {
    return kind == kvQKFrame_KindSquad ? std::int32_t(sizeof(kvQKSquadKey)) : std::int32_t(sizeof(kvQKLinearKey));
}

// Both layouts begin with the time and the rotation.
kvQKLinearKey* Key(kvTKArray* keys, std::int32_t index) {
    return static_cast<kvQKLinearKey*>(kvTKArray_Element(keys, index));
}
const kvQKLinearKey* Key(const kvTKArray* keys, std::int32_t index) {
    return static_cast<const kvQKLinearKey*>(kvTKArray_Element(keys, index));
}

// Linear keys get no pass at all and keep the signs they were stored with.
void Recompute(kvTKArray* keys, std::int32_t kind, std::int32_t looped) {
    if (kind == kvQKFrame_KindSlerp) kvQKFrame_SlerpRecompute(keys);
    if (kind == kvQKFrame_KindSquad) kvQKFrame_SquadRecompute(looped, keys);
}

float SquaredLength(const kvQuat& q) { return q.W * q.W + q.X * q.X + q.Y * q.Y + q.Z * q.Z; }

// Has to pass before KeySize is asked, since KeySize takes every kind other than squad for the
// short layout.
bool Kind(std::int32_t kind) { return kind >= kvQKFrame_KindLinear && kind <= kvQKFrame_KindSquad; }

bool ReadTagged(kvVFile* file, const char* tag, std::int32_t lineSize, float* out, int wanted) {
    if (kvkeytext::ReadTagged(file, tag, lineSize, out, wanted)) return true;
    Fail(__LINE__, "");
    return false;
}

}  // namespace kvqkframe_detail

namespace qkd = kvqkframe_detail;

kvTKArray* kvQKFrame_CreateLinear() { return kvTKArray_Create(sizeof(kvQKLinearKey)); }

kvTKArray* kvQKFrame_CreateSquad() { return kvTKArray_Create(sizeof(kvQKSquadKey)); }

bool kvQKFrame_InsertKeyframe(kvTKArray** Handle, float Time, const kvQuat* Rotation, std::int32_t* OutIndex) {
    std::int32_t index = -1;
    const bool inserted = kvTKArray_Insert(Handle, Time, &index);
    // Written on failure too, where it stays -1 unless the insert itself set it.
    if (OutIndex) *OutIndex = index;
    if (!inserted) return false;
    // Fetched after the insert, which receives the handle and so can replace the array behind it.
    kvTKArray* keys = *Handle;
    qkd::Key(keys, index)->Rotation = *Rotation;
    // The control waits for the next recompute; until then it is the rotation itself.
    if (keys->elementSize >= std::int32_t(sizeof(kvQKSquadKey)))
        static_cast<kvQKSquadKey*>(kvTKArray_Element(keys, index))->Control = *Rotation;
    return true;
}

// Only the rotation changes. The key's sign relative to its neighbours, and in squad arrays the
// controls of this key and those beside it, are out of date until the next recompute.
void kvQKFrame_Modify(kvTKArray* Keys, std::int32_t Index, const kvQuat* Rotation) {
    qkd::Key(Keys, Index)->Rotation = *Rotation;
}

void kvQKFrame_Query(const kvTKArray* Keys, std::int32_t Index, float* Time, kvQuat* Rotation) {
    const kvQKLinearKey* key = qkd::Key(Keys, Index);
    if (Time) *Time = key->Time;
    if (Rotation) *Rotation = key->Rotation;
}

// A quaternion and its negative are the same rotation, but blending towards the wrong one takes
// the long way round. Going forward, each key is compared with the already settled one before it,
// and the first key is never changed. With (1,0,0,0) followed by (-1,0,0,0) the sum is zero and
// the difference is (2,0,0,0), so the second key is flipped to (1,0,0,0).
void kvQKFrame_SlerpRecompute(kvTKArray* Keys) {
    for (std::int32_t i = 0; i + 1 < Keys->count; ++i) {
        const kvQuat& q = qkd::Key(Keys, i)->Rotation;
        kvQuat& next = qkd::Key(Keys, i + 1)->Rotation;
        kvQuat s, d;
        kvQuat_Add(&q, &next, &s);
        kvQuat_Subtract(&q, &next, &d);
        // Multiplying a quaternion by itself squares its length, so comparing the products ranks
        // sum and difference just as comparing them directly would.
        kvQuat_Multiply(&s, &s, &s);
        kvQuat_Multiply(&d, &d, &d);
        // Strictly longer only: a key exactly half a turn from the one before would flip on
        // every recompute when ties flipped too, so its arc would reverse with each change.
        if (qkd::SquaredLength(d) > qkd::SquaredLength(s)) kvQuat_Scale(&next, -1.0f, &next);
    }
}

// Each control is the rotation times exp(-(ln(to previous) + ln(to next)) / 4), which bends the
// curve so that it passes smoothly through the key. The sign pass must come first, because the
// logarithms depend on which of the two signs a neighbour has.
void kvQKFrame_SquadRecompute(std::int32_t Looped, kvTKArray* Keys) {
    kvQKFrame_SlerpRecompute(Keys);
    const std::int32_t n = Keys->count;
    auto key = [Keys](std::int32_t i) { return static_cast<kvQKSquadKey*>(kvTKArray_Element(Keys, i)); };
    const bool wrap = Looped == 1 && n >= 3;
    for (std::int32_t i = 0; i < n; ++i) {
        kvQKSquadKey* at = key(i);
        // An end key of an open track lacks one neighbour, so its control is simply its rotation.
        // Arrays of one or two keys consist of such ends only.
        if (!wrap && (i == 0 || i == n - 1)) {
            at->Control = at->Rotation;
            continue;
        }
        // When wrapping, the first and last keys count as the same pose, so the seam skips over
        // the duplicate. With five keys, key 0 and key 4 both use key 3 as previous and key 1 as
        // next.
        const std::int32_t previous = i == 0 ? n - 2 : i - 1;
        const std::int32_t next = i == n - 1 ? 1 : i + 1;
        // The conjugate equals the inverse only for unit quaternions, so the keys are expected to
        // be normalised.
        const kvQuat inverse = {at->Rotation.W, -at->Rotation.X, -at->Rotation.Y, -at->Rotation.Z};
        kvQuat toPrevious, toNext, sum, exponent;
        kvQuat_Multiply(&inverse, &key(previous)->Rotation, &toPrevious);
        kvQuat_Multiply(&inverse, &key(next)->Rotation, &toNext);
        kvQuat_Ln(&toPrevious, &toPrevious);
        kvQuat_Ln(&toNext, &toNext);
        kvQuat_Add(&toPrevious, &toNext, &sum);
        // For keys at 0, 30 and 90 degrees about one axis, the middle key sees -30 and +60; their
        // sum of 30 times -0.25 is -7.5, which puts its control at 22.5 degrees. With equal steps
        // the two logarithms cancel and the control equals the rotation.
        kvQuat_Scale(&sum, -0.25f, &sum);
        kvQuat_Exp(&sum, &exponent);
        kvQuat_Multiply(&at->Rotation, &exponent, &at->Control);
    }
}

// Blends the four components separately and normalises the result, so the turn is not at constant
// speed between the keys. Passing the same element twice returns its rotation unchanged.
void kvQKFrame_LinearInterpolate(const void* KeyA, const void* KeyB, float T, kvQuat* Out) {
    const auto* a = static_cast<const kvQKLinearKey*>(KeyA);
    const auto* b = static_cast<const kvQKLinearKey*>(KeyB);
    if (a == b) {
        *Out = a->Rotation;
        return;
    }
    kvQuat out;
    out.W = a->Rotation.W + (b->Rotation.W - a->Rotation.W) * T;
    out.X = a->Rotation.X + (b->Rotation.X - a->Rotation.X) * T;
    out.Y = a->Rotation.Y + (b->Rotation.Y - a->Rotation.Y) * T;
    out.Z = a->Rotation.Z + (b->Rotation.Z - a->Rotation.Z) * T;
    // Opposite quaternions cancel out halfway: W going from 1 to -1 is 0 at T = 0.5, leaving
    // nothing to normalise. The result is then no rotation.
    if (kvQuat_Normalize(&out) == 0.0f) kvQuat_SetNoRotation(&out);
    *Out = out;
}

void kvQKFrame_SlerpInterpolate(const void* KeyA, const void* KeyB, float T, kvQuat* Out) {
    const auto* a = static_cast<const kvQKLinearKey*>(KeyA);
    const auto* b = static_cast<const kvQKLinearKey*>(KeyB);
    if (a == b) {
        *Out = a->Rotation;
        return;
    }
    // This slerp does not choose the shorter arc itself; it relies on kvQKFrame_SlerpRecompute
    // having aligned the signs.
    kvQuat_SlerpNotShortest(&a->Rotation, &b->Rotation, T, Out);
}

// Slerps between the rotations and between the controls with the same T, then blends the first
// result towards the second.
void kvQKFrame_SquadInterpolate(const void* KeyA, const void* KeyB, float T, kvQuat* Out) {
    const auto* a = static_cast<const kvQKSquadKey*>(KeyA);
    const auto* b = static_cast<const kvQKSquadKey*>(KeyB);
    if (a == b) {
        *Out = a->Rotation;
        return;
    }
    kvQuat r;
    kvQuat_SlerpNotShortest(&a->Rotation, &b->Rotation, T, &r);
    // A control whose W is not a number counts as absent, and the segment falls back to the plain
    // slerp.
    if (std::isnan(a->Control.W) || std::isnan(b->Control.W)) {
        *Out = r;
        return;
    }
    kvQuat c;
    kvQuat_SlerpNotShortest(&a->Control, &b->Control, T, &c);
    // The weight is 0 at T = 0 and T = 1 and peaks at 0.5 when T = 0.5, so the curve meets both
    // keys exactly and the controls only pull in between.
    kvQuat_SlerpNotShortest(&r, &c, 2.0f * T * (1.0f - T), Out);
}

std::uint32_t kvQKFrame_CompressionFlags(const kvTKArray* Keys) {
    std::uint32_t flags = 0;
    const std::int32_t n = Keys->count;
    // Two keys would gain nothing, as first time and gap take the same 8 bytes as two times; from
    // three keys on the short form is smaller.
    if (n >= 3 && kvTKArray_IsEvenlySpaced(Keys, qkd::kEvenTolerance)) flags |= kvQKFrame_EvenlySpaced;
    if (n >= 4) {
        kvVector3 first;
        float angle = 0.0f;
        // Every axis is compared with that of the first key, not of its neighbour, so small drifts
        // cannot add up. A single key that yields no axis keeps the whole array in full
        // quaternions.
        bool common = kvQuat_GetAxisAngle(&qkd::Key(Keys, 0)->Rotation, &first, &angle);
        for (std::int32_t i = 1; common && i < n; ++i) {
            kvVector3 axis;
            common = kvQuat_GetAxisAngle(&qkd::Key(Keys, i)->Rotation, &axis, &angle) &&
                     kvVector3_Compare(&axis, &first, qkd::kAxisTolerance);
        }
        if (common) flags |= kvQKFrame_CommonAxis;
    }
    return flags;
}

kvTKArray* kvQKFrame_CreateFromBinaryFile(kvVFile* File, std::int32_t* Kind, std::int32_t* Looped) {
    kvkeybytes::KeyBlock block;
    if (const char* error = kvkeybytes::ReadKeyBlock(File, &block, "Failure to read binary QKFrame header")) {
        qkd::Fail(__LINE__, error);
        return nullptr;
    }
    kvkeybytes::Reader& reader = block.reader;
    const std::uint32_t count = block.count;
    const std::int32_t kind = block.kind();
    const std::int32_t looped = block.looped();
    if (!qkd::Kind(kind)) {
        qkd::Fail(__LINE__, "Bad InterpolationType");
        return nullptr;
    }
    // Bit 0 of the header is the loop flag, bits 8 to 15 are the compression flags, and the kind
    // starts at bit 16.
    const std::uint32_t compression = (block.header >> 8) & 0xFF;
    const bool even = (compression & kvQKFrame_EvenlySpaced) != 0;
    const bool axis = (compression & kvQKFrame_CommonAxis) != 0;
    // The count comes from the file: the block must hold every key it announces.
    const std::uint64_t needed = (even ? 8u : 4ull * count) + (axis ? 12ull + 4ull * count : 16ull * count);
    // Counts above 0x7FFFFFFF would turn negative in the casts below. The needed size is summed in
    // 64 bits so that it cannot wrap: ten keys take 40 + 160 = 200 bytes in full, or 8 + 52 = 60
    // with both short forms.
    if (count > 0x7FFFFFFFu || needed > reader.Left()) {
        qkd::Fail(__LINE__, "Bad Blocksize");
        return nullptr;
    }
    kvTKArray* keys = kvTKArray_CreateEmpty(qkd::KeySize(kind), static_cast<std::int32_t>(count));
    if (!keys) {
        qkd::Fail(__LINE__, "Failed to allocate tkarray");
        return nullptr;
    }
    const auto n = static_cast<std::int32_t>(count);
    // All times precede all rotations, in the writer's order. The reads from here on go unchecked
    // because the length test above already covers them.
    kvkeybytes::ReadTimes(reader, keys, even);
    if (axis) {
        kvVector3 direction;
        reader.F32(&direction.X);
        reader.F32(&direction.Y);
        reader.F32(&direction.Z);
        for (std::int32_t i = 0; i < n; ++i) {
            float angle = 0.0f;
            reader.F32(&angle);
            kvQuat_SetFromAxisAngle(&qkd::Key(keys, i)->Rotation, &direction, angle);
        }
    } else {
        for (std::int32_t i = 0; i < n; ++i) {
            kvQuat& q = qkd::Key(keys, i)->Rotation;
            reader.F32(&q.W);
            reader.F32(&q.X);
            reader.F32(&q.Y);
            reader.F32(&q.Z);
        }
    }
    // The block holds no controls, so squad keys get theirs here.
    qkd::Recompute(keys, kind, looped);
    return kvkeybytes::Answer(keys, kind, looped, Kind, Looped);
}

// Saves times and rotations only. A squad key's control is not stored; the reader computes it
// again, so a control set by hand does not survive the round trip.
bool kvQKFrame_WriteToBinaryFile(kvVFile* File, const kvTKArray* Keys, std::int32_t Kind, std::int32_t Looped) {
    // A kind the reader would refuse, or keys too short for a rotation, would not read back.
    if (!Keys || Keys->elementSize < std::int32_t(sizeof(kvQKLinearKey)) || !qkd::Kind(Kind)) {
        qkd::Fail(__LINE__, "");
        return false;
    }
    const std::int32_t n = Keys->count;
    const std::uint32_t compression = kvQKFrame_CompressionFlags(Keys);
    const bool even = (compression & kvQKFrame_EvenlySpaced) != 0;
    const bool axis = (compression & kvQKFrame_CommonAxis) != 0;
    // Eight bytes come on top of the key data: ten keys give 8 + 40 + 160 = 208 in full, or 16 +
    // 52 = 68 with both short forms.
    const std::uint64_t size = (even ? 16ull : 8ull + 4ull * n) + (axis ? 12ull + 4ull * n : 16ull * n);
    if (size > 0x7FFFFFFFu) {
        qkd::Fail(__LINE__, "");
        return false;
    }
    // The block is built in memory and handed over in one write, so the refusals above leave the
    // file untouched.
    kvkeybytes::Writer writer;
    // A looped, evenly spaced squad track without a common axis gets the header 1 + 0x200 +
    // 0x20000 = 0x20201.
    kvkeybytes::BeginKeyBlock(writer, static_cast<std::uint32_t>(size),
                              (Looped ? 1u : 0u) | compression << 8 | static_cast<std::uint32_t>(Kind) << 16, n);
    kvkeybytes::WriteTimes(writer, Keys, even);
    if (axis) {
        kvVector3 direction;
        float angle = 0.0f;
        // The first key's axis stands for all of them; the flag guarantees that the others match
        // it within the tolerance.
        kvQuat_GetAxisAngle(&qkd::Key(Keys, 0)->Rotation, &direction, &angle);
        kvVector3_Normalize(&direction);
        writer.F32(direction.X);
        writer.F32(direction.Y);
        writer.F32(direction.Z);
        for (std::int32_t i = 0; i < n; ++i) {
            kvVector3 unused;
            kvQuat_GetAxisAngle(&qkd::Key(Keys, i)->Rotation, &unused, &angle);
            writer.F32(angle);
        }
    } else {
        for (std::int32_t i = 0; i < n; ++i) {
            const kvQuat& q = qkd::Key(Keys, i)->Rotation;
            writer.F32(q.W);
            writer.F32(q.X);
            writer.F32(q.Y);
            writer.F32(q.Z);
        }
    }
    if (!kvkeybytes::WriteRaw(File, writer)) {
        qkd::Fail(__LINE__, "");
        return false;
    }
    return true;
}

kvTKArray* kvQKFrame_CreateFromFile(kvVFile* File, std::int32_t* Kind, std::int32_t* Looped) {
    kvkeytext::KeysLine head;
    if (!kvkeytext::ReadKeysLine(File, &head)) {
        qkd::Fail(__LINE__, "");
        return nullptr;
    }
    const std::int32_t count = head.count;
    const std::int32_t kind = head.kind;
    const std::int32_t flags = head.flags;
    const std::int32_t looped = head.looped;
    // Apart from the spacing bit the flags name the rotation form; any other form would
    // leave the keys undefined, so it is refused.
    const std::int32_t form = flags & ~2;
    // The flags that pass are 0 to 3: 1 means angles about a shared axis, and 2 adds even spacing.
    // The count is held against what is left in the file before anything is allocated for it.
    if (count < 0 || !qkd::Kind(kind) || flags >= 256 || (form != 0 && form != 1) ||
        kvkeybytes::MoreThanLeft(File, static_cast<std::uint64_t>(count))) {
        qkd::Fail(__LINE__, "");
        return nullptr;
    }
    const bool even = (flags & 2) != 0;
    const bool axis = form == 1;
    float spacing[2] = {0.0f, 0.0f};  // first time, gap
    if (even && !kvkeytext::ReadFloatLine(File, spacing, 2)) {
        qkd::Fail(__LINE__, "");
        return nullptr;
    }
    kvVector3 direction = {0.0f, 0.0f, 0.0f};
    if (axis) {
        float v[3];
        if (!kvkeytext::ReadFloatLine(File, v, 3)) {
            qkd::Fail(__LINE__, "");
            return nullptr;
        }
        kvVector3_Set(&direction, v[0], v[1], v[2]);
    }
    kvTKArray* keys = kvTKArray_CreateEmpty(qkd::KeySize(kind), count);
    if (!keys) {
        qkd::Fail(__LINE__, "");
        return nullptr;
    }
    // A line holds five numbers for time and quaternion, four for a quaternion alone, two for time
    // and angle, or one for an angle alone.
    const int wanted = (even ? 0 : 1) + (axis ? 1 : 4);
    for (std::int32_t i = 0; i < count; ++i) {
        float numbers[5];
        if (!kvkeytext::ReadFloatLine(File, numbers, wanted)) {
            Ram_FreeAndNull(&keys);
            qkd::Fail(__LINE__, "");
            return nullptr;
        }
        kvQKLinearKey* key = qkd::Key(keys, i);
        const float* value = even ? numbers : numbers + 1;
        // Multiplying by the index, rather than adding the gap repeatedly, keeps rounding errors
        // from piling up. With first time 2 and gap 0.5, key 3 lands at 3.5.
        key->Time = even ? static_cast<float>(i) * spacing[1] + spacing[0] : numbers[0];
        if (axis)
            kvQuat_SetFromAxisAngle(&key->Rotation, &direction, value[0]);
        else
            key->Rotation = {value[0], value[1], value[2], value[3]};
    }
    // The loop filled in only times and rotations; signs and squad controls are settled here.
    qkd::Recompute(keys, kind, looped);
    return kvkeybytes::Answer(keys, kind, looped, Kind, Looped);
}

// Numbers come in the order W, X, Y, Z. On failure the key keeps its old rotation.
bool kvQKFrame_LinearRead(kvVFile* File, void* Key) {
    float v[4];
    if (!qkd::ReadTagged(File, "QKFL", 64, v, 4)) return false;
    static_cast<kvQKLinearKey*>(Key)->Rotation = {v[0], v[1], v[2], v[3]};
    return true;
}

bool kvQKFrame_SlerpRead(kvVFile* File, void* Key) {
    float v[4];
    if (!qkd::ReadTagged(File, "QKFS", 64, v, 4)) return false;
    static_cast<kvQKLinearKey*>(Key)->Rotation = {v[0], v[1], v[2], v[3]};
    return true;
}

// Unlike the block loaders, this takes the control from the file, after the rotation. A later
// squad recompute replaces it.
bool kvQKFrame_SquadRead(kvVFile* File, void* Key) {
    float v[8];
    if (!qkd::ReadTagged(File, "QKFQ", 128, v, 8)) return false;
    auto* key = static_cast<kvQKSquadKey*>(Key);
    key->Rotation = {v[0], v[1], v[2], v[3]};
    key->Control = {v[4], v[5], v[6], v[7]};
    return true;
}
