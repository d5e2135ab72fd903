// What the content-record files share: the bounded input over a record's data, the
// record writer, the creation records handed on, and the calls into the world.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gamebase/basedatobject.h"

class WORLDMGR;
class WORLDGFX;

// Never reads or skips more than the record's remaining bytes, and lowers the count by
// what the stream actually gave. The stream's end-of-file and fail states are cleared
// when the input goes.
class basedatobject_Input {
public:
    explicit basedatobject_Input(EOInfoReader& reader);
    ~basedatobject_Input();
    basedatobject_Input(const basedatobject_Input&) = delete;
    basedatobject_Input& operator=(const basedatobject_Input&) = delete;

    // Up to count bytes into out; the number read.
    std::size_t Take(std::byte* out, std::size_t count);
    void Skip(std::int64_t count);
    // Exactly length bytes when the record and the stream hold them, else what they hold.
    std::string Name(std::uint32_t length);
    std::int64_t Remaining() const { return reader.remaining; }
    void SkipRest() { Skip(reader.remaining); }

private:
    EOInfoReader& reader;
};

// A fixed block of Data::Size bytes: at most that many are read over the defaults.
template <class Data>
void basedatobject_ReadBlock(basedatobject_Input& in, Data& data) {
    std::array<std::byte, Data::Size> bytes{};
    const std::size_t got = in.Take(bytes.data(), bytes.size());
    DecodeDatBlock(std::span<const std::byte>(bytes.data(), got), data);
}

// A block that begins with its own u16 size S: min(S, N) bytes of it are read and what
// lies beyond N is skipped.
template <class Data>
void basedatobject_ReadSelfSized(basedatobject_Input& in, Data& data) {
    std::array<std::byte, Data::Size> bytes = EncodeDatBlock(data);
    std::size_t got = in.Take(bytes.data(), 2);
    if (got == 2) {
        const std::size_t size = std::to_integer<std::size_t>(bytes[0]) | std::to_integer<std::size_t>(bytes[1]) << 8;
        if (size > 2) got += in.Take(bytes.data() + 2, (size < Data::Size ? size : Data::Size) - 2);
        if (size > Data::Size) in.Skip(static_cast<std::int64_t>(size - Data::Size));
    }
    DecodeDatBlock(std::span<const std::byte>(bytes.data(), got), data);
}

// A name as written: without trailing zero characters and no longer than its length
// field can tell.
std::string basedatobject_WrittenName(const std::string& name, std::size_t limit);

// The record's bytes after the header; Write appends them with the header.
class basedatobject_Output {
public:
    template <class Data>
    void Block(const Data& data) {
        const auto bytes = EncodeDatBlock(data);
        Raw(bytes.data(), bytes.size());
    }
    void U16(std::uint16_t v);
    void F32(float v);
    void Text(const std::string& text) { Raw(text.data(), text.size()); }
    void Raw(const void* data, std::size_t size);
    std::size_t Size() const { return bytes.size(); }
    // u32 12, {magic, type id, size}, the data; false when the file does not take it all.
    bool WriteRecord(FILE* file, std::uint32_t typeId) const;

private:
    std::vector<std::byte> bytes;
};

// A creation record laid out little-endian, pointers in 8-byte slots.
template <std::size_t N>
class basedatobject_Record {
public:
    static constexpr std::int32_t Size = static_cast<std::int32_t>(N);
    void U8(std::size_t at, std::uint8_t v) { Put(at, v, 1); }
    void U16(std::size_t at, std::uint16_t v) { Put(at, v, 2); }
    void U32(std::size_t at, std::uint32_t v) { Put(at, v, 4); }
    void F32(std::size_t at, float v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        Put(at, bits, 4);
    }
    void Vector(std::size_t at, const kvVector3& v) {
        F32(at, v.X);
        F32(at + 4, v.Y);
        F32(at + 8, v.Z);
    }
    void Pointer(std::size_t at, const void* p) { Put(at, reinterpret_cast<std::uintptr_t>(p), 8); }
    void Raw(std::size_t at, const void* data, std::size_t size) {
        if (at <= N && size <= N - at) std::memcpy(bytes + at, data, size);
    }
    const std::byte* data() const { return bytes; }

private:
    void Put(std::size_t at, std::uint64_t v, std::size_t width) {
        for (std::size_t i = 0; i < width && at + i < N; ++i) bytes[at + i] = static_cast<std::byte>(v >> (8 * i));
    }
    std::byte bytes[N]{};
};

// The context's world manager, or null.
WORLDMGR* basedatobject_World(HOSTCONTEXT* context);
bool basedatobject_EffectsOn(HOSTCONTEXT* context);
// SpawnWorldActor(type, client 0, id, time 0, the record, flags 0).
bool basedatobject_Spawn(HOSTCONTEXT* context, std::uint32_t typeId, std::uint32_t id, std::int32_t size,
                         const std::byte* record);
// The effect the registry makes for (7, type id) from the record, handed to the world's
// effect list; freed when the world does not take it.
bool basedatobject_AddEffect(HOSTCONTEXT* context, std::uint32_t typeId, std::int32_t size, const std::byte* record);
bool basedatobject_AddEffect(HOSTCONTEXT* context, WORLDGFX* effect);
// The contents of the box of half size 1 around the point, with the given contents mode;
// false when there is no engine world or nothing is there.
struct kvContentsInfo;
bool basedatobject_ContentsAt(HOSTCONTEXT* context, const kvVector3& point, std::int32_t mode, kvContentsInfo* out);
