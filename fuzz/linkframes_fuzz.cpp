// The link peer's reader of a connection's stream: whatever arrives, the frames it takes
// lie within the bytes and say what the bytes say, and what it leaves is less than a
// whole frame (or nothing, after a wrong marker).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "tests/support/linkframes.h"

namespace {

void linkframes_Check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace f = testsupport::linkframes;
    const f::Split split = f::Unframe(std::span<const std::uint8_t>(data, size));
    linkframes_Check(split.used <= size);
    std::size_t at = 0;
    for (const auto& message : split.messages) {
        linkframes_Check(at + f::kHeadSize + message.size() <= size);
        linkframes_Check(data[at] == f::kMarker);
        linkframes_Check((data[at + 1] | static_cast<std::size_t>(data[at + 2]) << 8) == message.size());
        linkframes_Check(message.empty() || std::memcmp(message.data(), data + at + f::kHeadSize, message.size()) == 0);
        at += f::kHeadSize + message.size();
    }
    if (split.wrongMarker) {
        linkframes_Check(split.used == size && at < size && data[at] != f::kMarker);
    } else {
        linkframes_Check(split.used == at);
        const std::size_t left = size - at;
        // Left over: a head not yet whole, or a frame whose message has not all come.
        if (left >= f::kHeadSize) {
            const std::size_t length = data[at + 1] | static_cast<std::size_t>(data[at + 2]) << 8;
            linkframes_Check(data[at] == f::kMarker && left - f::kHeadSize < length);
        }
    }
    // Taken again from where it stopped, the rest gives nothing more.
    if (!split.wrongMarker)
        linkframes_Check(f::Unframe(std::span<const std::uint8_t>(data + at, size - at)).messages.empty());
    return 0;
}
