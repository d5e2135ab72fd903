#include "kelvara/clientnetbuffer.h"

#include <cstring>

#include "host/errorlog.h"

namespace {

constexpr std::int64_t LengthSize = 4;

std::int32_t ReadI32(const BYTE* at) {
    const std::uint32_t value = static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
                                (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
    return static_cast<std::int32_t>(value);
}

void WriteI32(BYTE* at, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    at[0] = static_cast<BYTE>(bits);
    at[1] = static_cast<BYTE>(bits >> 8);
    at[2] = static_cast<BYTE>(bits >> 16);
    at[3] = static_cast<BYTE>(bits >> 24);
}

}  // namespace

ClientNetBuffer::ClientNetBuffer() : bytes(std::make_unique<BYTE[]>(Size)) {}

ClientNetBuffer::Append ClientNetBuffer::Put(BYTE station, const BYTE* data, std::int32_t length) {
    if (data == nullptr || length < 1 || length > MaxMessage) return Append::Refused;
    const std::int64_t n = length;
    std::int64_t w = writePos;
    const std::int64_t r = readPos;
    if (w + n + Overhead > Size) {
        // Only the space in front of the reader is free at the start of the ring.
        if (w < r || n + Overhead >= r) return Append::NoRoom;
        WriteI32(&bytes[0], 0);
        WriteI32(&bytes[w], WrapMarker);
        w = 0;
    } else if (w < r && w + n + Overhead >= r) {
        return Append::NoRoom;
    }
    bytes[w + LengthSize] = station;
    std::memcpy(&bytes[w + HeaderSize], data, static_cast<std::size_t>(n));
    WriteI32(&bytes[w + HeaderSize + n], 0);
    // The length goes last: until then the reader sees the 0 that closed the ring.
    WriteI32(&bytes[w], length);
    writePos = static_cast<std::int32_t>(w + HeaderSize + n);
    return Append::Stored;
}

bool ClientNetBuffer::Take(CLIENTNETRECORD* out) {
    bool wrapped = false;
    for (;;) {
        const std::int64_t r = readPos;
        if (r < 0 || r + LengthSize > Size) return Corrupt();
        const std::int32_t length = ReadI32(&bytes[r]);
        if (length == 0) return false;
        if (length == WrapMarker) {
            if (wrapped) return Corrupt();
            wrapped = true;
            readPos = 0;
            continue;
        }
        if (length < 0) return Corrupt();
        const std::int64_t n = length;
        // Every record the writer puts down leaves room for the closing 0 behind it,
        // and one at or behind the writer ends at its position.
        if (r + n + Overhead > Size) return Corrupt();
        if (r <= writePos && r + HeaderSize + n > writePos) return Corrupt();
        out->length = length;
        out->station = bytes[r + LengthSize];
        out->data = &bytes[r + HeaderSize];
        readPos = static_cast<std::int32_t>(r + HeaderSize + n);
        return true;
    }
}

void ClientNetBuffer::Clear() {
    readPos = 0;
    writePos = 0;
    WriteI32(&bytes[0], 0);
}

bool ClientNetBuffer::Corrupt() {
    LogMessage("@WCLIENT : Error parsing ClientNetBuffer");
    readPos = writePos;
    return false;
}
