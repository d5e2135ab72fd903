// The bytes of the test peers' messages: bounds-checked little-endian reads at fixed
// offsets (a read past the end fails and leaves the out value alone) and a writer that
// appends little-endian fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace testsupport {

// Holds a view and no copy, so the bytes must outlive the reader. Offsets count from the start and
// there is no cursor: reads can come in any order and be repeated.
class PeerReader {
public:
    explicit PeerReader(std::span<const std::byte> data) : data_(data) {}
    explicit PeerReader(const std::vector<BYTE>& bytes) : data_(std::as_bytes(std::span<const BYTE>(bytes))) {}
    std::size_t Size() const { return data_.size(); }
    // The order matters: once at is known not to pass the end, the subtraction cannot wrap,
    // whereas at + count could. With 10 bytes, at 8 and count 4 leave 2, so the read fails; at 10
    // with count 0 passes.
    bool Has(std::size_t at, std::size_t count) const { return at <= data_.size() && data_.size() - at >= count; }
    bool U8(std::size_t at, BYTE& out) const {
        if (!Has(at, 1)) return false;
        out = static_cast<BYTE>(data_[at]);
        return true;
    }
    bool U16(std::size_t at, std::uint16_t& out) const {
        if (!Has(at, 2)) return false;
        out = static_cast<std::uint16_t>(static_cast<unsigned>(data_[at]) | static_cast<unsigned>(data_[at + 1]) << 8);
        return true;
    }
    bool U32(std::size_t at, std::uint32_t& out) const {
        if (!Has(at, 4)) return false;
        // Each byte is widened before its shift, so the top one never lands in a sign bit. Bytes
        // 78 56 34 12 give 0x12345678.
        out = static_cast<std::uint32_t>(data_[at]) | static_cast<std::uint32_t>(data_[at + 1]) << 8 |
              static_cast<std::uint32_t>(data_[at + 2]) << 16 | static_cast<std::uint32_t>(data_[at + 3]) << 24;
        return true;
    }
    bool I32(std::size_t at, std::int32_t& out) const {
        std::uint32_t bits = 0;
        if (!U32(at, bits)) return false;
        out = static_cast<std::int32_t>(bits);
        return true;
    }
    bool F32(std::size_t at, float& out) const {
        std::uint32_t bits = 0;
        if (!U32(at, bits)) return false;
        // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0f.
        std::memcpy(&out, &bits, sizeof out);
        return true;
    }
    bool Bytes(std::size_t at, std::size_t count, std::vector<BYTE>& out) const {
        if (!Has(at, count)) return false;
        // Sized only after the check, so a failed read keeps the old contents; a good one replaces
        // them all.
        out.resize(count);
        for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<BYTE>(data_[at + i]);
        return true;
    }

private:
    std::span<const std::byte> data_;
};

class PeerWriter {
public:
    // Appends return the writer itself, so that a message can be written as one chain of fields.
    PeerWriter& U8(BYTE value) {
        bytes_.push_back(value);
        return *this;
    }
    PeerWriter& U16(std::uint16_t value) {
        bytes_.push_back(static_cast<BYTE>(value & 0xFF));
        bytes_.push_back(static_cast<BYTE>(value >> 8));
        return *this;
    }
    PeerWriter& U32(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<BYTE>(value >> shift & 0xFF));
        return *this;
    }
    PeerWriter& F32(float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return U32(bits);
    }
    // No length is written; the closing zero byte goes in only when asked for.
    PeerWriter& Text(const std::string& text, bool nul = false) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        if (nul) bytes_.push_back(0);
        return *this;
    }
    PeerWriter& Raw(const std::vector<BYTE>& bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // Moves the buffer out, so a second Take returns only what was appended in between.
    std::vector<BYTE> Take() { return std::move(bytes_); }

private:
    std::vector<BYTE> bytes_;
};

}  // namespace testsupport
