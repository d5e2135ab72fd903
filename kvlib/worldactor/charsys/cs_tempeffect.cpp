/*
 * Holds one timed effect and converts it to and from a little-endian buffer. An effect is built
 * from arguments and filled through SetEntry, or made by CreateFromBuffer, which constructs it
 * from the header and leaves the rest to ReadFromBuffer. Write produces the layout ReadFromBuffer
 * expects, and both treat bytes after the entries as a tail only when the entry list is complete.
 * Tick lowers the time left, which travels as whole seconds, so a trip through the buffer drops
 * the fraction.
 */
#include "worldactor/charsys/cs_tempeffect.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "host/exception.h"
#include "platform/win32/kernel.h"

namespace {

constexpr const char* cs_tempeffect_NoMemory = "CS_TEMPEFFECT : Not enough memory for effectdata";

// Stored byte by byte, so the machine's byte order and the address's alignment do not matter:
// 0x1234 becomes 34 12.
void cs_tempeffect_PutU16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void cs_tempeffect_PutU32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void cs_tempeffect_PutF32(std::uint8_t* at, float value) {
    std::uint32_t bits = 0;
    // Copies the bit pattern, where a cast would convert the number: 1.0 gives 0x3F800000, stored
    // as 00 00 80 3F.
    std::memcpy(&bits, &value, sizeof bits);
    cs_tempeffect_PutU32(at, bits);
}

std::uint16_t cs_tempeffect_U16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

std::uint32_t cs_tempeffect_U32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

float cs_tempeffect_F32(const std::uint8_t* at) {
    const std::uint32_t bits = cs_tempeffect_U32(at);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The buffer holds whole seconds in 16 bits: anything outside (or not a number) is
// held to the range rather than wrapped.
std::uint16_t cs_tempeffect_WholeSeconds(float seconds) {
    // The negated test also sends a value that is not a number to 0. Both bounds come before the
    // cast, because converting a float outside the target's range is undefined. In between the
    // fraction is cut, 12.9 to 12.
    if (!(seconds > 0.0f)) return 0;
    if (seconds >= 65535.0f) return 65535;
    return static_cast<std::uint16_t>(seconds);
}

// The count must not be negative, as the cast would make it enormous. The constructor clamps it,
// and ReadFromBuffer takes it from a single byte.
std::vector<CS_TEMPEFFECTENTRY> cs_tempeffect_Zeroed(std::int32_t count) {
    try {
        return std::vector<CS_TEMPEFFECTENTRY>(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        throw EXCEPTION(cs_tempeffect_NoMemory);
    }
}

}  // namespace

CS_TEMPEFFECT::CS_TEMPEFFECT(std::uint8_t kind, std::int32_t entryCount, float length, std::int32_t casterId,
                             std::int16_t sourceId)
    : length(length),
      initialLength(length > 0.0f ? length : 0.0f),
      kind(kind),
      sourceId(sourceId),
      casterId(casterId) {
    // Held to 0 to 255 because Write stores the count in one byte.
    if (entryCount < 0) entryCount = 0;
    if (entryCount > tempeffect::MaxEntries) entryCount = tempeffect::MaxEntries;
    entries = cs_tempeffect_Zeroed(entryCount);
}

CS_TEMPEFFECT* CS_TEMPEFFECT::CreateFromBuffer(const void* buffer, std::int32_t size) {
    if (!buffer || size < tempeffect::HeaderBytes) return nullptr;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    // The header's duration becomes the initial duration as well, and remains so without a tail,
    // since ReadFromBuffer changes initialLength only when it finds one.
    auto* effect = new CS_TEMPEFFECT(in[1], in[0], static_cast<float>(cs_tempeffect_U16(in + 2)), 0, 0);
    effect->ReadFromBuffer(buffer, size);
    return effect;
}

std::int32_t CS_TEMPEFFECT::ReadFromBuffer(const void* buffer, std::int32_t size) {
    // The target sits in the header's last two bytes: a shorter buffer has none.
    if (!buffer || size < tempeffect::HeaderBytes) return 0;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    kind = in[1];
    length = static_cast<float>(cs_tempeffect_U16(in + 2));
    target = cs_tempeffect_U16(in + 4);

    // Zeroed and cut to what the buffer carries, so that no entry the buffer lacks is
    // ever switched on.
    const std::int32_t count = in[0];
    // Filled apart from the member, so the old entries survive if the allocation throws.
    std::vector<CS_TEMPEFFECTENTRY> read = cs_tempeffect_Zeroed(count);
    std::int32_t at = tempeffect::HeaderBytes;
    std::int32_t n = 0;
    // A 22-byte buffer that claims 3 entries has 16 bytes after its header: two entries are read,
    // 2 bytes are left over and the result is 20.
    while (n < count && size - at >= tempeffect::EntryBytes) {
        CS_TEMPEFFECTENTRY& entry = read[static_cast<std::size_t>(n)];
        entry.operation = in[at];
        const float value = cs_tempeffect_F32(in + at + 1);
        // A value that is not a number would poison the stat it reaches.
        entry.value = std::isfinite(value) ? value : 0.0f;
        entry.target = cs_tempeffect_U16(in + at + 5);
        at += tempeffect::EntryBytes;
        ++n;
    }
    read.resize(static_cast<std::size_t>(n));
    entries = std::move(read);
    if (n < count) return at;  // cut short: what follows is not a tail

    const std::int32_t left = size - at;
    // The ids take 6 bytes and the initial duration 4 more. With 8 left the ids are read and the
    // initial duration becomes 32; with 4 left nothing is consumed and the applier becomes 1023.
    if (left >= tempeffect::IdTailBytes) {
        casterId = static_cast<std::int32_t>(cs_tempeffect_U32(in + at));
        sourceId = static_cast<std::int16_t>(cs_tempeffect_U16(in + at + 4));
        at += tempeffect::IdTailBytes;
        if (size - at >= 4) {
            const float initial = cs_tempeffect_F32(in + at);
            initialLength = std::isfinite(initial) ? initial : tempeffect::UnknownInitialSeconds;
            at += 4;
        } else {
            initialLength = tempeffect::UnknownInitialSeconds;
        }
    } else {
        // No tail (a few stray bytes are no tail either).
        sourceId = 0;
        casterId = tempeffect::NoApplier;
    }

    char line[256];
    // The weapon id is signed in memory but logged unsigned, so -1 shows as 65535.
    std::snprintf(line, sizeof line,
                  "CS_TEMPEFFECT: Getting effect from buffer! ApplierID %d, WeaponID %d, Target %d, Duration %0.3f, "
                  "Initial Duration %0.3f \n",
                  static_cast<int>(casterId), static_cast<int>(static_cast<std::uint16_t>(sourceId)),
                  static_cast<int>(target), static_cast<double>(length), static_cast<double>(initialLength));
    OutputDebugStringA(line);
    return at;
}

std::int32_t CS_TEMPEFFECT::Write(void* buffer, std::int32_t size) const {
    if (!buffer || size < tempeffect::HeaderBytes) return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    // The division drops a partial entry: 22 bytes leave room for (22 - 6) / 7 = 2.
    const std::int32_t room = (size - tempeffect::HeaderBytes) / tempeffect::EntryBytes;
    const std::int32_t count = GetEntryCount() < room ? GetEntryCount() : room;
    // The count says what the buffer holds, so a reader never takes later bytes for
    // entries.
    out[0] = static_cast<std::uint8_t>(count);
    out[1] = kind;
    cs_tempeffect_PutU16(out + 2, cs_tempeffect_WholeSeconds(length));
    cs_tempeffect_PutU16(out + 4, target);
    std::int32_t at = tempeffect::HeaderBytes;
    for (std::int32_t i = 0; i < count; ++i) {
        const CS_TEMPEFFECTENTRY& entry = entries[static_cast<std::size_t>(i)];
        out[at] = entry.operation;
        cs_tempeffect_PutF32(out + at + 1, entry.value);
        cs_tempeffect_PutU16(out + at + 5, entry.target);
        at += tempeffect::EntryBytes;
    }
    // After a cut list a tail would be read as entries.
    if (count == GetEntryCount() && (casterId != 0 || sourceId != 0) && size - at >= tempeffect::TailBytes) {
        cs_tempeffect_PutU32(out + at, static_cast<std::uint32_t>(casterId));
        cs_tempeffect_PutU16(out + at + 4, static_cast<std::uint16_t>(sourceId));
        cs_tempeffect_PutF32(out + at + 6, initialLength);
        at += tempeffect::TailBytes;
    }

    char line[256];
    std::snprintf(line, sizeof line,
                  "CS_TEMPEFFECT: Writing effect to buffer! ApplierID %d, WeaponID %d, Target %d, Duration %0.3f\n",
                  static_cast<int>(casterId), static_cast<int>(static_cast<std::uint16_t>(sourceId)),
                  static_cast<int>(target), static_cast<double>(length));
    OutputDebugStringA(line);
    return at;
}

bool CS_TEMPEFFECT::Tick(float seconds) {
    // Permanent kinds return before the subtraction, so their length stays put. For others exactly
    // 0 still counts as running: 1.0 less 1.0 returns true, and the next positive step returns
    // false.
    if (tempeffect::IsPermanent(kind)) return true;
    length -= seconds;
    return length >= 0.0f;
}

void CS_TEMPEFFECT::SetEntry(std::int32_t index, std::uint8_t operation, float value, std::uint16_t target) {
    if (index < 0 || index >= GetEntryCount()) return;
    // Adding -5 is stored as subtracting 5. Operations not named here keep a negative value as
    // given.
    if (value < 0.0f) {
        if (operation == tempeffect::OpAdd || operation == tempeffect::OpSubtract) {
            operation = operation == tempeffect::OpAdd ? tempeffect::OpSubtract : tempeffect::OpAdd;
            value = -value;
        } else if (operation == 3) {
            operation = tempeffect::OpAdd;
            value = 0.0f;
        }
    }
    CS_TEMPEFFECTENTRY& entry = entries[static_cast<std::size_t>(index)];
    entry.operation = operation;
    entry.value = value;
    entry.target = target;
    // Runs after the sign change, so adding -5 gives a strength of 5. A strength that is no longer
    // 0 is not replaced by later calls.
    if (index == 0 && strength == 0.0f) strength = value;
}

bool CS_TEMPEFFECT::GetEntry(std::int32_t index, std::uint8_t* operation, float* value, std::uint16_t* target) const {
    if (index < 0 || index >= GetEntryCount()) return false;
    const CS_TEMPEFFECTENTRY& entry = entries[static_cast<std::size_t>(index)];
    if (operation) *operation = entry.operation;
    if (value) *value = entry.value;
    if (target) *target = entry.target;
    return true;
}
