// The station link's framing as the link peer reads a connection's stream: whole frames
// [0xFE][u16 length][message] are taken off its front; a frame that does not start with
// 0xFE spoils the rest, which is dropped. Header only, so the fuzz target reads with the
// peer's own code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace testsupport::linkframes {

inline constexpr std::uint8_t kMarker = 0xFE;
inline constexpr std::size_t kHeadSize = 3;

struct Split {
    std::vector<std::vector<std::uint8_t>> messages;  // in order
    std::size_t used = 0;  // bytes taken off the front: the frames, or all of it after a wrong marker
    bool wrongMarker = false;
};

inline Split Unframe(std::span<const std::uint8_t> stream) {
    Split split;
    std::size_t at = 0;
    while (stream.size() - at >= kHeadSize) {
        if (stream[at] != kMarker) {
            split.wrongMarker = true;
            at = stream.size();
            break;
        }
        const std::size_t length = stream[at + 1] | static_cast<std::size_t>(stream[at + 2]) << 8;
        if (stream.size() - at - kHeadSize < length) break;
        const auto message = stream.subspan(at + kHeadSize, length);
        split.messages.emplace_back(message.begin(), message.end());
        at += kHeadSize + length;
    }
    split.used = at;
    return split;
}

}  // namespace testsupport::linkframes
