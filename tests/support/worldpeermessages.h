// The player's own messages as the world server peer reads them from a client: the
// control message (type 21: the head of byte 21, the actor id's low 10 bits and the
// sub-type, then the sub-type's payload) and the movement update (type 22: the same
// head with a mask in place of the sub-type, then each field the mask names: position
// 0x07, angles 0x18, the low byte of the move-input word 0x20, the seat object and
// seat 0x80). A message that is short, or whose size is not what its mask names, is
// junk: the readers answer nothing for it. Header only, so the fuzz target reads with
// the peer's own readers.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace testsupport {

struct WorldControl {
    std::uint32_t world = 0;  // the world the server had the client in
    int join = 0;
    std::uint16_t actor = 0;  // as sent: the low 10 bits of the player's id
    std::uint8_t subType = 0;
    std::vector<std::uint8_t> bytes;  // the whole message, head included
};

struct WorldMovement {
    std::uint32_t world = 0;
    int join = 0;
    std::uint16_t actor = 0;
    std::uint8_t mask = 0;
    std::size_t size = 0;
    std::optional<std::array<float, 3>> position;
    std::optional<std::array<float, 3>> angles;
    std::optional<std::uint8_t> input;                          // the move-input word's low byte
    std::optional<std::pair<std::uint32_t, std::uint8_t>> seat;  // the seat object's id and the seat
};

namespace worldpeermessages {

constexpr std::uint8_t kControlType = 21;
constexpr std::uint8_t kMovementType = 22;
constexpr std::size_t kHeadSize = 4;

constexpr std::uint8_t kMaskPosition = 0x07;
constexpr std::uint8_t kMaskAngles = 0x18;
constexpr std::uint8_t kMaskInput = 0x20;
constexpr std::uint8_t kMaskSeat = 0x80;

// The size of a movement update of that mask.
constexpr std::size_t MovementSize(std::uint8_t mask) {
    return kHeadSize + ((mask & kMaskPosition) ? 12 : 0) + ((mask & kMaskAngles) ? 12 : 0) +
           ((mask & kMaskInput) ? 1 : 0) + ((mask & kMaskSeat) ? 5 : 0);
}

inline std::uint16_t U16(std::span<const std::uint8_t> in, std::size_t at) {
    return static_cast<std::uint16_t>(in[at] | in[at + 1] << 8);
}

inline std::uint32_t U32(std::span<const std::uint8_t> in, std::size_t at) {
    return static_cast<std::uint32_t>(in[at]) | static_cast<std::uint32_t>(in[at + 1]) << 8 |
           static_cast<std::uint32_t>(in[at + 2]) << 16 | static_cast<std::uint32_t>(in[at + 3]) << 24;
}

inline std::array<float, 3> Floats(std::span<const std::uint8_t> in, std::size_t at) {
    std::array<float, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::uint32_t bits = U32(in, at + 4 * i);
        std::memcpy(&out[i], &bits, sizeof bits);
    }
    return out;
}

// Nothing for another type or a message shorter than its head.
inline std::optional<WorldControl> ReadControl(std::span<const std::uint8_t> in) {
    if (in.size() < kHeadSize || in[0] != kControlType) return std::nullopt;
    WorldControl control;
    control.actor = U16(in, 1);
    control.subType = in[3];
    control.bytes.assign(in.begin(), in.end());
    return control;
}

// Nothing for another type, a short message or one whose size is not its mask's.
inline std::optional<WorldMovement> ReadMovement(std::span<const std::uint8_t> in) {
    if (in.size() < kHeadSize || in[0] != kMovementType) return std::nullopt;
    WorldMovement movement;
    movement.actor = U16(in, 1);
    movement.mask = in[3];
    movement.size = in.size();
    if (in.size() != MovementSize(movement.mask)) return std::nullopt;
    std::size_t at = kHeadSize;
    if (movement.mask & kMaskPosition) {
        movement.position = Floats(in, at);
        at += 12;
    }
    if (movement.mask & kMaskAngles) {
        movement.angles = Floats(in, at);
        at += 12;
    }
    if (movement.mask & kMaskInput) movement.input = in[at++];
    if (movement.mask & kMaskSeat) {
        movement.seat = std::make_pair(U32(in, at), in[at + 4]);
        at += 5;
    }
    return movement;
}

}  // namespace worldpeermessages

}  // namespace testsupport
