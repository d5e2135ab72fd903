// Byte-level helpers the animation block readers and writers share: a bounds-checked
// little-endian reader over a block already in memory, the bytes a file has left, and
// little-endian writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

struct kvTKArray;
struct kvVFile;

namespace kvkeybytes {

// Every read past the end fails, leaves the value 0 and keeps the reader failed.
class Reader {
public:
    explicit Reader(std::span<const std::byte> data) : data_(data) {}

    bool U32(std::uint32_t* out) {
        *out = 0;
        if (!ok_ || data_.size() - pos_ < 4) return ok_ = false;
        *out = static_cast<std::uint32_t>(data_[pos_]) | static_cast<std::uint32_t>(data_[pos_ + 1]) << 8 |
               static_cast<std::uint32_t>(data_[pos_ + 2]) << 16 | static_cast<std::uint32_t>(data_[pos_ + 3]) << 24;
        pos_ += 4;
        return true;
    }
    bool I32(std::int32_t* out) {
        std::uint32_t bits = 0;
        const bool read = U32(&bits);
        *out = static_cast<std::int32_t>(bits);
        return read;
    }
    bool F32(float* out) {
        std::uint32_t bits = 0;
        const bool read = U32(&bits);
        std::memcpy(out, &bits, 4);
        return read;
    }
    std::size_t Left() const { return data_.size() - pos_; }
    bool ok() const { return ok_; }

private:
    std::span<const std::byte> data_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

class Writer {
public:
    void U32(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<std::byte>(value >> shift));
    }
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void F32(float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        U32(bits);
    }
    void Bytes(const void* data, std::size_t size) {
        const auto* first = static_cast<const std::byte*>(data);
        bytes_.insert(bytes_.end(), first, first + size);
    }
    const std::vector<std::byte>& bytes() const { return bytes_; }

private:
    std::vector<std::byte> bytes_;
};

// The bytes between the read position and the end; false (Left untouched) when the
// file cannot tell, and then callers rely on the reads themselves failing.
bool BytesLeft(kvVFile* File, std::uint64_t* Left);
// True only when the file can tell and has fewer than Count bytes left.
bool MoreThanLeft(kvVFile* File, std::uint64_t Count);
// One raw write to the file's stream; false when the stream fails.
bool WriteRaw(kvVFile* File, const void* Data, std::size_t Size);
inline bool WriteRaw(kvVFile* File, const Writer& Written) {
    return WriteRaw(File, Written.bytes().data(), Written.bytes().size());
}

// A size-prefixed block: the u32 size, then that many bytes, held on the engine heap.
struct Block {
    enum class Result { Ok, ReadFailed, BadSize };
    Result result = Result::ReadFailed;
    std::byte* data = nullptr;
    std::uint32_t size = 0;

    Block() = default;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block();
    std::span<const std::byte> bytes() const { return {data, size}; }
};
// The size is refused (BadSize) when negative as an i32, or larger than the file has
// left, before anything is allocated; a failed allocation counts as a failed read.
void ReadBlock(kvVFile* File, Block* Out);

// A block of keyframes: after its size a header (kind in bits 16-23, looped in bit 0,
// the rest the kind's own flags) and the key count, then the times and the values.
struct KeyBlock {
    Block block;
    Reader reader{std::span<const std::byte>{}};  // placed after the count
    std::uint32_t header = 0;
    std::uint32_t count = 0;

    std::int32_t kind() const { return static_cast<std::int32_t>((header >> 16) & 0xFF); }
    std::int32_t looped() const { return static_cast<std::int32_t>(header & 1); }
};
// Null when the block read, else what to log: "Bad Blocksize" for a size the file cannot
// hold or a block too short for the header and the count, ReadFailed for a failed read.
const char* ReadKeyBlock(kvVFile* File, KeyBlock* Out, const char* ReadFailed);
// The size, the header and the count that begin a key block.
void BeginKeyBlock(Writer& Out, std::uint32_t Size, std::uint32_t Header, std::int32_t Count);

// Key times as a key block holds them: when Even only the first time and the gap,
// else every time. Reading fills the times of all keys already in Keys.
void ReadTimes(Reader& In, kvTKArray* Keys, bool Even);
void WriteTimes(Writer& Out, const kvTKArray* Keys, bool Even);

// What a key reader answers once its keys are complete: the keys, with their kind and
// looping given to callers that asked.
inline kvTKArray* Answer(kvTKArray* Keys, std::int32_t Kind, std::int32_t Looped, std::int32_t* OutKind,
                         std::int32_t* OutLooped) {
    if (OutKind) *OutKind = Kind;
    if (OutLooped) *OutLooped = Looped;
    return Keys;
}

}  // namespace kvkeybytes
