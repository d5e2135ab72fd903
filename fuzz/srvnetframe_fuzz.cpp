// The bytes a station delivers, read by read, through the station link's frame
// reader. The input is [how] and then records [u16 length][bytes], one per read (at
// most 16000 bytes, as a socket read gives). Bit 0 of how starts the station
// registered, so that every message counts; else it starts the exchange as the
// connecting side. Each read sits in a block of its own size, so a read past it is
// caught. Every message must point into that read or the reassembly buffer; from a
// registered start the messages must be those an independent reading of the whole
// stream finds, up to its first bad frame.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "net/srvnetmgr.h"

namespace {

using Message = std::vector<BYTE>;

// Frames of the whole stream up to the first that is no frame of this link; true
// when the stream holds no such frame.
bool SrvNetFrameReference(const std::vector<BYTE>& stream, std::vector<Message>& messages) {
    std::size_t at = 0;
    while (stream.size() - at >= 3) {
        if (stream[at] != 0xFE) return false;
        const std::size_t length = stream[at + 1] | static_cast<std::size_t>(stream[at + 2]) << 8;
        if (length > static_cast<std::size_t>(SRVSTATION::BufferSize)) return false;
        if (stream.size() - at - 3 < length) return true;
        Message message(stream.begin() + static_cast<std::ptrdiff_t>(at + 3),
                        stream.begin() + static_cast<std::ptrdiff_t>(at + 3 + length));
        if (message.empty() || message[0] != 0x80) messages.push_back(std::move(message));
        at += 3 + length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 0x40000) return 0;
    fuzz::Folder();
    static SRVNETMGR* link = [] {
        auto* made = new SRVNETMGR(nullptr);
        made->Init(0, GetLinkProtocol().c_str(), nullptr, SRVNETMGR::FlagNoListen);
        return made;
    }();
    const bool registered = (data[0] & 1) != 0;
    auto station = std::make_unique<SRVSTATION>(0x12345678u, nullptr, registered ? -1 : 1);
    station->registered = registered;

    std::vector<BYTE> stream;
    std::vector<Message> delivered;
    std::size_t at = 1;
    while (size - at >= 2 && station->state == SRVSTATION::StateActive) {
        std::size_t length = data[at] | static_cast<std::size_t>(data[at + 1]) << 8;
        at += 2;
        if (length > static_cast<std::size_t>(SRVSTATION::BufferSize)) length = SRVSTATION::BufferSize;
        if (length > size - at) length = size - at;
        auto read = std::make_unique<BYTE[]>(length == 0 ? 1 : length);
        if (length > 0) std::memcpy(read.get(), data + at, length);
        stream.insert(stream.end(), data + at, data + at + length);
        at += length;

        SRVNETMGR::TakeBytes(station.get(), read.get(), static_cast<std::uint16_t>(length));
        SRVNETMESSAGE message;
        // Each message uses up at least its header.
        for (std::size_t turn = 0; turn <= length / 3 + 1 && link->NextMessage(station.get(), message); ++turn) {
            FUZZ_CHECK(message.length <= SRVSTATION::BufferSize);
            const BYTE* inRead = read.get();
            const BYTE* inReassembly = station->reassembly.get();
            const bool fromRead = message.data >= inRead && message.data + message.length <= inRead + length;
            const bool fromReassembly = message.data >= inReassembly &&
                                        message.data + message.length <= inReassembly + SRVSTATION::BufferSize;
            FUZZ_CHECK(message.length == 0 || fromRead || fromReassembly);
            FUZZ_CHECK(station->registered);
            delivered.emplace_back(message.data, message.data + message.length);
        }
        FUZZ_CHECK(station->headerCount < 3);
        FUZZ_CHECK(station->partialCount <= station->partialLength);
        FUZZ_CHECK(station->partialLength <= SRVSTATION::BufferSize);
    }

    if (registered) {
        std::vector<Message> expected;
        const bool clean = SrvNetFrameReference(stream, expected);
        if (clean && station->state == SRVSTATION::StateActive) {
            FUZZ_CHECK(delivered == expected);
        } else {
            // Up to the first bad frame the two readings agree.
            for (std::size_t i = 0; i < delivered.size() && i < expected.size(); ++i)
                FUZZ_CHECK(delivered[i] == expected[i]);
        }
    }
    return 0;
}
