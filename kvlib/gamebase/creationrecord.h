// A creation record as the object factories read it: little-endian fields at fixed
// offsets of a byte block, pointers in 8-byte slots. A field that does not lie wholly
// inside the block reads as 0 (null), so a short or missing record never reads past
// its end; callers check Has or the size first where a missing field matters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "engine/Engine/vecmath.h"

class CREATIONRECORD {
public:
    // A null block or a negative size is an empty record.
    CREATIONRECORD(const std::byte* data, std::int32_t size)
        : bytes(data && size > 0 ? std::span<const std::byte>(data, static_cast<std::size_t>(size))
                                 : std::span<const std::byte>()) {}

    std::span<const std::byte> Bytes() const { return bytes; }
    const std::byte* Data() const { return bytes.data(); }
    std::size_t Size() const { return bytes.size(); }
    bool Has(std::size_t offset, std::size_t width) const {
        return offset <= bytes.size() && bytes.size() - offset >= width;
    }

    std::uint8_t U8(std::size_t at) const { return static_cast<std::uint8_t>(Le(at, 1)); }
    std::uint16_t U16(std::size_t at) const { return static_cast<std::uint16_t>(Le(at, 2)); }
    std::uint32_t U32(std::size_t at) const { return static_cast<std::uint32_t>(Le(at, 4)); }
    std::int32_t I32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }
    std::uint64_t U64(std::size_t at) const { return Le(at, 8); }
    float F32(std::size_t at) const {
        const std::uint32_t bits = U32(at);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    kvVector3 Vector(std::size_t at) const { return kvVector3{F32(at), F32(at + 4), F32(at + 8)}; }
    // The pointer held in the 8-byte slot at the offset.
    const void* Pointer(std::size_t at) const {
        return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(U64(at)));
    }

private:
    std::uint64_t Le(std::size_t at, std::size_t width) const {
        if (!Has(at, width)) return 0;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) value |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
        return value;
    }

    std::span<const std::byte> bytes;
};

// Writes the low width bytes of v at the offset, when they lie wholly inside.
inline void CreationRecordPut(std::span<std::byte> bytes, std::size_t at, std::uint64_t v, std::size_t width) {
    if (at > bytes.size() || bytes.size() - at < width) return;
    for (std::size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<std::byte>((v >> (8 * i)) & 0xFF);
}

// Builds a creation record of N bytes the way CREATIONRECORD reads it.
template <std::size_t N>
class CREATIONRECORDWRITER {
public:
    void U8(std::size_t at, std::uint8_t v) { Put(at, v, 1); }
    void U16(std::size_t at, std::uint16_t v) { Put(at, v, 2); }
    void U32(std::size_t at, std::uint32_t v) { Put(at, v, 4); }
    void I32(std::size_t at, std::int32_t v) { Put(at, static_cast<std::uint32_t>(v), 4); }
    void U64(std::size_t at, std::uint64_t v) { Put(at, v, 8); }
    void F32(std::size_t at, float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        Put(at, bits, 4);
    }
    void Pointer(std::size_t at, const void* p) { Put(at, reinterpret_cast<std::uintptr_t>(p), 8); }

    const std::byte* data() const { return bytes; }
    static constexpr std::int32_t size() { return static_cast<std::int32_t>(N); }

private:
    void Put(std::size_t at, std::uint64_t v, std::size_t width) { CreationRecordPut(bytes, at, v, width); }
    std::byte bytes[N]{};
};
