/*
 * Holds keyframes of a three-component vector in a time-keyed array and blends between two of
 * them, in a straight line or along a Hermite curve. Both key layouts start with time and value,
 * so insertion, queries and the file code handle either through the linear type. Tangents are
 * derived data: the two whole-track readers fill in times and values and then recompute them, and
 * the writer leaves them out. Inserting or changing a key does not recompute, so the caller runs
 * kvVKFrame_HermiteRecompute before the next Hermite blend.
 */
#include "engine/Actor/vkframe.h"


#include "engine/Actor/keybytes.h"
#include "engine/Actor/keytext.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/Engine/ram.h"
#include "host/vfile.h"

namespace kvvkframe_detail {

constexpr const char* kSource = "kvlib/engine/Actor/vkframe";
// Binary header bit for times stored as a first time and a gap. The text form marks the same
// choice with the flag value 2.
constexpr std::uint32_t kEvenTimes = 0x200;
constexpr float kEvenTolerance = 0.0001f;

void Fail(int line, const char* message) { kvErrorLog_Record(-1, kSource, "RELEASE", line, message, nullptr); }

// Everything but the linear kind gets the Hermite size, so the readers check the kind first.
std::int32_t KeySize(std::int32_t kind) {
    return kind == kvVKFrame_KindLinear ? std::int32_t(sizeof(kvVKLinearKey)) : std::int32_t(sizeof(kvVKHermiteKey));
}

// Both layouts begin with the time and the value.
kvVKLinearKey* Key(kvTKArray* keys, std::int32_t index) {
    return static_cast<kvVKLinearKey*>(kvTKArray_Element(keys, index));
}
const kvVKLinearKey* Key(const kvTKArray* keys, std::int32_t index) {
    return static_cast<const kvVKLinearKey*>(kvTKArray_Element(keys, index));
}

void Recompute(kvTKArray* keys, std::int32_t kind, std::int32_t looped) {
    if (kind == kvVKFrame_KindHermite) kvVKFrame_HermiteRecompute(looped, false, keys);
    if (kind == kvVKFrame_KindHermiteZero) kvVKFrame_HermiteRecompute(looped, true, keys);
}

bool ReadTagged(kvVFile* file, const char* tag, std::int32_t lineSize, float* out, int wanted) {
    if (kvkeytext::ReadTagged(file, tag, lineSize, out, wanted)) return true;
    Fail(__LINE__, "");
    return false;
}

// Tangent scale D·(a / span), kept finite when two neighbours share a time.
void ScaledTangent(const kvVector3* d, float part, float span, kvVector3* out) {
    if (span == 0.0f) {
        kvVector3_Clear(out);
        return;
    }
    kvVector3_Scale(d, part / span, out);
}

}  // namespace kvvkframe_detail

namespace vkd = kvvkframe_detail;

kvTKArray* kvVKFrame_CreateLinear() { return kvTKArray_Create(sizeof(kvVKLinearKey)); }

kvTKArray* kvVKFrame_CreateHermite() { return kvTKArray_Create(sizeof(kvVKHermiteKey)); }

bool kvVKFrame_InsertKeyframe(kvTKArray** Handle, float Time, const kvVector3* Value, std::int32_t* OutIndex) {
    std::int32_t index = -1;
    if (!kvTKArray_Insert(Handle, Time, &index)) {
        if (OutIndex) *OutIndex = index;
        return false;
    }
    if (OutIndex) *OutIndex = index;
    // Read again after the insertion, which may have moved the block.
    kvTKArray* keys = *Handle;
    // Tangents wait for the next recompute; until then they are zero rather than garbage.
    if (keys->elementSize >= std::int32_t(sizeof(kvVKHermiteKey))) {
        auto* key = static_cast<kvVKHermiteKey*>(kvTKArray_Element(keys, index));
        kvVector3_Clear(&key->InTangent);
        kvVector3_Clear(&key->OutTangent);
    }
    vkd::Key(keys, index)->Value = *Value;
    return true;
}

// Leaves time and tangents alone; in a Hermite track the tangents of this key and its neighbours
// still follow the old value until the next recompute.
void kvVKFrame_Modify(kvTKArray* Keys, std::int32_t Index, const kvVector3* Value) { vkd::Key(Keys, Index)->Value = *Value; }

void kvVKFrame_Query(const kvTKArray* Keys, std::int32_t Index, float* Time, kvVector3* Value) {
    const kvVKLinearKey* key = vkd::Key(Keys, Index);
    if (Time) *Time = key->Time;
    if (Value) *Value = key->Value;
}

void kvVKFrame_HermiteRecompute(std::int32_t Looped, bool ZeroTangents, kvTKArray* Keys) {
    const std::int32_t n = Keys->count;
    auto key = [Keys](std::int32_t i) { return static_cast<kvVKHermiteKey*>(kvTKArray_Element(Keys, i)); };
    if (ZeroTangents) {
        for (std::int32_t i = 0; i < n; ++i) {
            kvVector3_Clear(&key(i)->InTangent);
            kvVector3_Clear(&key(i)->OutTangent);
        }
        return;
    }
    if (n == 0) return;
    // A looped track is treated as ending on its first key again, so the neighbour across the seam
    // is one key further in: n - 2 before the first, 1 after the last. With fewer than three keys
    // the ends stay open.
    const bool wrap = Looped == 1 && n >= 3;
    for (std::int32_t i = 0; i < n; ++i) {
        kvVKHermiteKey* at = key(i);
        std::int32_t previous = i - 1;
        float previousTime = 0.0f;
        if (i == 0) {
            previous = wrap ? n - 2 : 0;
            // The neighbour's time is carried across the seam by its own gap. Times 0, 1, 3, 4 put
            // key 2 at 0 - (4 - 3) = -1 as seen from key 0.
            previousTime = wrap ? key(0)->Time - (key(n - 1)->Time - key(n - 2)->Time) : key(0)->Time;
        } else {
            previousTime = key(previous)->Time;
        }
        std::int32_t next = i + 1;
        float nextTime = 0.0f;
        if (i == n - 1) {
            next = wrap ? 1 : n - 1;
            nextTime = wrap ? key(n - 1)->Time + (key(1)->Time - key(0)->Time) : key(n - 1)->Time;
        } else {
            nextTime = key(next)->Time;
        }
        kvVector3 d;
        // An open end has a neighbour on one side, so both tangents are the plain difference to
        // it. A single key is its own neighbour here and gets zero.
        if (!wrap && i == 0) {
            kvVector3_Subtract(&key(next)->Value, &at->Value, &d);
            at->InTangent = at->OutTangent = d;
        } else if (!wrap && i == n - 1) {
            kvVector3_Subtract(&at->Value, &key(previous)->Value, &d);
            at->InTangent = at->OutTangent = d;
        } else {
            kvVector3_Subtract(&key(next)->Value, &key(previous)->Value, &d);
            const float span = nextTime - previousTime;
            // Each side takes the share of d that its segment has of the time span, because the
            // blend runs T from 0 to 1 over a segment whatever its length. For times 0, 1, 4 the
            // middle key gets d / 4 coming in and 3d / 4 going out.
            vkd::ScaledTangent(&d, at->Time - previousTime, span, &at->InTangent);
            vkd::ScaledTangent(&d, nextTime - at->Time, span, &at->OutTangent);
        }
    }
}

void kvVKFrame_LinearInterpolate(const void* KeyA, const void* KeyB, float T, kvVector3* Out) {
    const auto* a = static_cast<const kvVKLinearKey*>(KeyA);
    const auto* b = static_cast<const kvVKLinearKey*>(KeyB);
    if (a == b) {
        *Out = a->Value;
        return;
    }
    Out->X = a->Value.X + (b->Value.X - a->Value.X) * T;
    Out->Y = a->Value.Y + (b->Value.Y - a->Value.Y) * T;
    Out->Z = a->Value.Z + (b->Value.Z - a->Value.Z) * T;
}

void kvVKFrame_HermiteInterpolate(const void* KeyA, const void* KeyB, float T, kvVector3* Out) {
    const auto* a = static_cast<const kvVKHermiteKey*>(KeyA);
    const auto* b = static_cast<const kvVKHermiteKey*>(KeyB);
    // One key passed twice must give its plain value, since its tangents could otherwise bend the
    // result away from it.
    if (a == b) {
        *Out = a->Value;
        return;
    }
    const float t2 = T * T;
    const float t3 = t2 * T;
    // h rises from 0 to 1 with zero slope at both ends. At T = 0.5 the weights are 0.5 for both
    // values, 0.125 for A's outgoing tangent and -0.125 for B's incoming one; at T = 0 and T = 1
    // the tangents drop out and the key value remains.
    const float h = 3.0f * t2 - 2.0f * t3;
    // Collected in a local, so Out may point at a value inside either key.
    kvVector3 out;
    kvVector3_Scale(&a->Value, 1.0f - h, &out);
    kvVector3_AddScaled(&out, &b->Value, h, &out);
    kvVector3_AddScaled(&out, &a->OutTangent, t3 - 2.0f * t2 + T, &out);
    kvVector3_AddScaled(&out, &b->InTangent, t3 - t2, &out);
    *Out = out;
}

kvTKArray* kvVKFrame_CreateFromBinaryFile(kvVFile* File, std::int32_t* Kind, std::int32_t* Looped) {
    kvkeybytes::KeyBlock block;
    if (const char* error = kvkeybytes::ReadKeyBlock(File, &block, "Failure to read binary VKFrame header")) {
        vkd::Fail(__LINE__, error);
        return nullptr;
    }
    kvkeybytes::Reader& reader = block.reader;
    const std::uint32_t header = block.header;
    const std::uint32_t count = block.count;
    const std::int32_t kind = block.kind();
    const std::int32_t looped = block.looped();
    if (kind != kvVKFrame_KindLinear && kind != kvVKFrame_KindHermite && kind != kvVKFrame_KindHermiteZero) {
        vkd::Fail(__LINE__, "Bad InterpolationType");
        return nullptr;
    }
    // The count comes from the file: the block must hold every key it announces.
    const bool even = (header & vkd::kEvenTimes) != 0;
    // Times take 8 bytes in all or 4 per key, values 12 per key: ten keys need 128 or 160 bytes.
    // The 64-bit sum cannot wrap for a 32-bit count.
    const std::uint64_t needed = (even ? 8u : 4ull * count) + 12ull * count;
    if (count > 0x7FFFFFFFu || needed > reader.Left()) {
        vkd::Fail(__LINE__, "Bad Blocksize");
        return nullptr;
    }
    kvTKArray* keys = kvTKArray_CreateEmpty(vkd::KeySize(kind), static_cast<std::int32_t>(count));
    if (!keys) {
        vkd::Fail(__LINE__, "Failed to allocate tkarray");
        return nullptr;
    }
    const auto n = static_cast<std::int32_t>(count);
    kvkeybytes::ReadTimes(reader, keys, even);
    // The values follow all the times in one run. The size was checked above, so the single reads
    // are not tested.
    for (std::int32_t i = 0; i < n; ++i) {
        kvVector3& value = vkd::Key(keys, i)->Value;
        reader.F32(&value.X);
        reader.F32(&value.Y);
        reader.F32(&value.Z);
    }
    vkd::Recompute(keys, kind, looped);
    return kvkeybytes::Answer(keys, kind, looped, Kind, Looped);
}

bool kvVKFrame_WriteToBinaryFile(kvVFile* File, const kvTKArray* Keys, std::int32_t Kind, std::int32_t Looped) {
    // A kind the reader would refuse, or keys too short for a value, would not read back.
    if (!Keys || Keys->elementSize < std::int32_t(sizeof(kvVKLinearKey)) || Kind < 0 || Kind > 2) {
        vkd::Fail(__LINE__, "");
        return false;
    }
    const std::int32_t n = Keys->count;
    // The spacing test also passes for fewer than three keys, so those are excluded here and keep
    // explicit times.
    const bool even = n > 2 && kvTKArray_IsEvenlySpaced(Keys, vkd::kEvenTolerance);
    const std::uint64_t size = even ? 16ull + 12ull * n : 8ull + 16ull * n;
    if (size > 0x7FFFFFFFu) {
        vkd::Fail(__LINE__, "");
        return false;
    }
    kvkeybytes::Writer writer;
    // Bit 0 is the loop flag, any nonzero Looped becoming 1, and the kind starts at bit 16. A
    // looped, evenly spaced track of kind 1 gives 0x10201.
    kvkeybytes::BeginKeyBlock(writer, static_cast<std::uint32_t>(size),
                              (Looped ? 1u : 0u) | (even ? vkd::kEvenTimes : 0u) | static_cast<std::uint32_t>(Kind) << 16,
                              n);
    kvkeybytes::WriteTimes(writer, Keys, even);
    for (std::int32_t i = 0; i < n; ++i) {
        const kvVector3& value = vkd::Key(Keys, i)->Value;
        writer.F32(value.X);
        writer.F32(value.Y);
        writer.F32(value.Z);
    }
    if (!kvkeybytes::WriteRaw(File, writer)) {
        vkd::Fail(__LINE__, "");
        return false;
    }
    return true;
}

kvTKArray* kvVKFrame_CreateFromFile(kvVFile* File, std::int32_t* Kind, std::int32_t* Looped) {
    kvkeytext::KeysLine head;
    if (!kvkeytext::ReadKeysLine(File, &head)) {
        vkd::Fail(__LINE__, "");
        return nullptr;
    }
    const std::int32_t count = head.count;
    const std::int32_t kind = head.kind;
    const std::int32_t looped = head.looped;
    // Every key takes a line of its own, so a count beyond the bytes left cannot be met.
    if (count < 0 || kind < 0 || kind > 2 || kvkeybytes::MoreThanLeft(File, static_cast<std::uint64_t>(count))) {
        vkd::Fail(__LINE__, "");
        return nullptr;
    }
    const bool even = (head.flags & 2) != 0;
    float spacing[2] = {0.0f, 0.0f};  // first time, gap
    if (even && !kvkeytext::ReadFloatLine(File, spacing, 2)) {
        vkd::Fail(__LINE__, "");
        return nullptr;
    }
    kvTKArray* keys = kvTKArray_CreateEmpty(vkd::KeySize(kind), count);
    if (!keys) {
        vkd::Fail(__LINE__, "");
        return nullptr;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        float numbers[4];
        // With even spacing the line leaves the time out, so three numbers are read and the value
        // starts at the first; otherwise the time comes first.
        const int wanted = even ? 3 : 4;
        if (!kvkeytext::ReadFloatLine(File, numbers, wanted)) {
            Ram_FreeAndNull(&keys);
            vkd::Fail(__LINE__, "");
            return nullptr;
        }
        kvVKLinearKey* key = vkd::Key(keys, i);
        const float* value = even ? numbers : numbers + 1;
        // Multiplying by the index, not adding up the gap, keeps rounding errors from piling up. A
        // first time of 0.5 and a gap of 0.25 put key 4 at 1.5.
        key->Time = even ? static_cast<float>(i) * spacing[1] + spacing[0] : numbers[0];
        kvVector3_Set(&key->Value, value[0], value[1], value[2]);
    }
    vkd::Recompute(keys, kind, looped);
    return kvkeybytes::Answer(keys, kind, looped, Kind, Looped);
}

// Fills in the value alone; the time stays as it was, and a failed read leaves the key untouched.
bool kvVKFrame_LinearRead(kvVFile* File, void* Key) {
    float v[3];
    if (!vkd::ReadTagged(File, "VKFL", 64, v, 3)) return false;
    kvVector3_Set(&static_cast<kvVKLinearKey*>(Key)->Value, v[0], v[1], v[2]);
    return true;
}

// Nine numbers in the order value, incoming tangent, outgoing tangent. These tangents come from
// the file, and a later recompute would replace them.
bool kvVKFrame_HermiteRead(kvVFile* File, void* Key) {
    float v[9];
    if (!vkd::ReadTagged(File, "VKFH", 128, v, 9)) return false;
    auto* key = static_cast<kvVKHermiteKey*>(Key);
    kvVector3_Set(&key->Value, v[0], v[1], v[2]);
    kvVector3_Set(&key->InTangent, v[3], v[4], v[5]);
    kvVector3_Set(&key->OutTangent, v[6], v[7], v[8]);
    return true;
}
