// The player's own messages as the world server peer reads them from a client: the
// control message (type 21: the head of byte 21, the actor id's low 10 bits and the
// sub-type, then the sub-type's payload) and the movement update (type 22: the same
// head with a mask in place of the sub-type, then each field the mask names: position
// 0x07, angles 0x18, the low byte of the move-input word 0x20, the seat object and
// seat 0x80). A message that is short, or whose size is not what its mask names, is
// junk: the readers answer nothing for it. Beside them, the builders of what the server
// sends down to the player: control sub-types, position corrections, the appearance
// state and its changes, the spawn-information and stat requests. Header only, so the
// fuzz targets read and build with the peer's own code.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

// A spectator's report (type 35): [35][u32 actor id][class], class 3 with the position
// as three 16-bit words after it (12 bytes), class 4 the removal (6 bytes).
struct SpectatorReport {
    std::uint32_t world = 0;
    int join = 0;
    std::uint32_t actor = 0;
    std::uint8_t kind = 0;
    std::size_t size = 0;
    std::optional<std::array<std::uint16_t, 3>> position;  // class 3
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

// What a player's shot says, as the server records it: the weapon and the target the
// client aimed at (0: none), and for the plain shot its hit chance. The plain shot's
// sub-types are the odd ones up to 15 (bit 0 marks the shot's fields), the positioned one
// is 32. Nothing for another control message or a shot cut short.
inline std::optional<std::string> ShotRecord(std::span<const std::uint8_t> in) {
    if (in.size() < kHeadSize || in[0] != kControlType) return std::nullopt;
    const std::uint8_t subType = in[3];
    std::uint16_t weapon = 0;
    std::uint32_t target = 0;
    std::string chance;
    if (subType <= 15 && (subType & 0x1)) {
        // [u16 weapon][u32 target][u8 hit chance][u8 aim][u32 seed][f32 time]
        if (in.size() < kHeadSize + 16) return std::nullopt;
        weapon = U16(in, 4);
        target = U32(in, 6);
        chance = ", hit chance " + std::to_string(in[10]);
    } else if (subType == 32) {
        // [u16 weapon][position][angles][u8 input][u32 seed][u32 target][f32 time]
        if (in.size() < kHeadSize + 39) return std::nullopt;
        weapon = U16(in, 4);
        target = U32(in, 35);
    } else {
        return std::nullopt;
    }
    return "shot of actor " + std::to_string(U16(in, 1)) + " with weapon " + std::to_string(weapon) + " at target " +
           std::to_string(target) + chance;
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

constexpr std::uint8_t kSpectatorType = 35;
constexpr std::uint8_t kSpectatorPosition = 3;
constexpr std::uint8_t kSpectatorRemoval = 4;
constexpr std::size_t kSpectatorPositionSize = 12;
constexpr std::size_t kSpectatorRemovalSize = 6;

// Nothing for another type or a report shorter than its class: a position of exactly 12
// bytes and a removal of exactly 6 are what a client sends; other classes need their head.
inline std::optional<SpectatorReport> ReadSpectatorReport(std::span<const std::uint8_t> in) {
    if (in.size() < kSpectatorRemovalSize || in[0] != kSpectatorType) return std::nullopt;
    SpectatorReport report;
    report.actor = U32(in, 1);
    report.kind = in[5];
    report.size = in.size();
    if (report.kind == kSpectatorPosition) {
        if (in.size() != kSpectatorPositionSize) return std::nullopt;
        report.position = std::array<std::uint16_t, 3>{U16(in, 6), U16(in, 8), U16(in, 10)};
    } else if (report.kind == kSpectatorRemoval && in.size() != kSpectatorRemovalSize) {
        return std::nullopt;
    }
    return report;
}

// --- what the server sends down to the client's player

// The bytes of a payload, little-endian, in the order written. Every write goes through
// Put, which makes the room first and then copies into it.
class Payload {
public:
    Payload& U8(std::uint8_t v) { return Put(&v, 1); }
    Payload& U16(std::uint16_t v) {
        const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
        return Put(b, sizeof b);
    }
    Payload& U32(std::uint32_t v) {
        const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                   static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
        return Put(b, sizeof b);
    }
    Payload& F32(float v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return U32(bits);
    }
    // The characters and, unless told otherwise, their terminator.
    Payload& Text(std::string_view text, bool terminated = true) {
        Put(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        return terminated ? U8(0) : *this;
    }
    Payload& Bytes(std::span<const std::uint8_t> more) { return Put(more.data(), more.size()); }
    Payload& Fill(std::size_t count, std::uint8_t v) {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + count, v);
        return *this;
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    operator std::vector<std::uint8_t>() const { return bytes_; }

private:
    Payload& Put(const std::uint8_t* from, std::size_t count) {
        if (count == 0) return *this;
        const std::size_t at = bytes_.size();
        bytes_.resize(at + count);
        std::copy_n(from, count, bytes_.begin() + static_cast<std::ptrdiff_t>(at));
        return *this;
    }
    std::vector<std::uint8_t> bytes_;
};

constexpr std::uint8_t kAppStateType = 27;
constexpr std::uint8_t kSpawnInfoType = 29;
constexpr std::uint8_t kAppChangesType = 37;
constexpr std::uint8_t kStatRequestType = 50;

// [21][u16 player][sub-type][payload]
inline std::vector<std::uint8_t> Control(std::uint16_t player, std::uint8_t subType,
                                         std::span<const std::uint8_t> payload = {}) {
    return Payload().U8(kControlType).U16(player).U8(subType).Bytes(payload);
}

// [22][u16 player][mask][position]: a correction to that place, or (no position) back
// to where the player last said it was.
inline std::vector<std::uint8_t> Correction(std::uint16_t player, std::optional<std::array<float, 3>> position) {
    Payload out;
    out.U8(kMovementType).U16(player).U8(position ? kMaskPosition : 0);
    if (position) out.F32((*position)[0]).F32((*position)[1]).F32((*position)[2]);
    return out;
}

// [27][u16 player][u32 0xFFFFFFFF][the full state]
inline std::vector<std::uint8_t> AppState(std::uint16_t player, std::span<const std::uint8_t> state) {
    return Payload().U8(kAppStateType).U16(player).U32(0xFFFFFFFFu).Bytes(state);
}

// [37][u16 player][the change list]
inline std::vector<std::uint8_t> AppChanges(std::uint16_t player, std::span<const std::uint8_t> changes) {
    return Payload().U8(kAppChangesType).U16(player).Bytes(changes);
}

// [29][u32 actor id]: the server asks for the player's information.
inline std::vector<std::uint8_t> SpawnInfoRequest(std::uint32_t actor) {
    return Payload().U8(kSpawnInfoType).U32(actor);
}

// [50][u16 player][first index]
inline std::vector<std::uint8_t> StatRequest(std::uint16_t player, std::uint8_t first) {
    return Payload().U8(kStatRequestType).U16(player).U8(first);
}

constexpr std::uint8_t kActorUpdateType = 17;
constexpr std::uint8_t kSpectatorClass = 46;

// [17][u32 actor id][46][three 16-bit position words]: the server's spectator of the
// client, which makes the client's own spectator where the world does not know it.
inline std::vector<std::uint8_t> SpectatorUpdate(std::uint32_t actor, const std::array<std::uint16_t, 3>& position) {
    return Payload().U8(kActorUpdateType).U32(actor).U8(kSpectatorClass).U16(position[0]).U16(position[1]).U16(
        position[2]);
}

constexpr std::uint8_t kDummyClass = 44;
constexpr std::size_t kDummyRecordSize = 40;

// A class-44 update: the wandering player of that name (cut to 39 characters, the record
// zero-filled to its 40 bytes).
inline std::vector<std::uint8_t> DummyUpdate(std::uint32_t actor, const std::string& name) {
    Payload payload;
    payload.U8(kActorUpdateType).U32(actor).U8(kDummyClass);
    std::vector<std::uint8_t> bytes = payload.bytes();
    const std::size_t kept = std::min(name.size(), kDummyRecordSize - 1);
    bytes.insert(bytes.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(kept));
    bytes.resize(bytes.size() + (kDummyRecordSize - kept), 0);
    return bytes;
}

// The first size bytes of a message.
inline std::vector<std::uint8_t> Cut(const std::vector<std::uint8_t>& message, std::size_t size) {
    return std::vector<std::uint8_t>(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(std::min(size, message.size())));
}

// One whole message of each kind the server sends the client's player: the control
// sub-types with fixed fields (those ending in a text end there with its terminator),
// a correction with its position, the appearance state, the spawn-information and stat
// requests. The actors named are an NPC and another player of the world. The tests cut
// them short; the fuzz target starts from them.
inline std::vector<std::vector<std::uint8_t>> PlayerMessageTable(std::uint16_t player, std::uint32_t npc,
                                                                  std::uint32_t other) {
    const auto c = [player](std::uint8_t subType, const Payload& payload) {
        return Control(player, subType, payload.bytes());
    };
    return {
        c(16, Payload().U16(33)),
        c(18, Payload().F32(1.0f).U32(npc)),
        c(22, Payload().U32(other)),
        c(23, Payload().U32(npc)),
        c(24, Payload().U32(npc).U32(1).U32(2).Text("hello")),
        c(26, Payload().U16(1).U8(2).Text("step")),
        c(27, Payload().Text("line")),
        c(29, Payload().U32(npc)),
        c(33, Payload().U32(npc).U8(1)),
        c(34, Payload().U16(0x8010).U16(0x8020).U16(0x8030).U8(128).U16(0x8000)),
        c(38, Payload().U32(npc).U8(0)),
        c(40, Payload().U32(1).U8(2).F32(0.5f)),
        c(42, Payload().U32(npc).U32(1).Text("m").U32(2).Fill(16, 1)),
        c(45, Payload().U32(1).U16(2)),
        c(48, Payload().U16(1).U16(2).U16(3).U16(4).U16(5)),
        c(50, Payload().U8(1).U32(2)),
        c(53, Payload().U32(other)),
        c(54, Payload().U32(other)),
        c(55, Payload().U32(0).U8(1)),
        c(57, Payload().U8(1).U32(2)),
        c(61, Payload().U16(13)),
        c(62, Payload().U32(0).U8(1)),
        c(65, Payload().U32(1)),
        c(67, Payload().U32(1).U8(2).U32(3).U32(4)),
        c(68, Payload().U32(1)),
        c(69, Payload().U32(1)),
        c(75, Payload().U32(100000).U32(2).U8(3).U16(1).U8(5)),
        c(76, Payload().U32(1).U8(2).U8(3).Text("abcde", false)),
        c(77, Payload().U32(1)),
        c(84, Payload().U32(0).U16(0).U8(0)),
        Correction(player, std::array<float, 3>{1, 2, 3}),
        AppState(player, {}),
        StatRequest(player, 0),
    };
}

// The answer to a stat request: [50][u16 player][first index][f32 average][f32 random].
struct StatAnswer {
    std::uint16_t actor = 0;
    std::uint8_t first = 0;
    float average = 0.0f;
};
inline std::optional<StatAnswer> ReadStatAnswer(std::span<const std::uint8_t> in) {
    if (in.size() != 12 || in[0] != kStatRequestType) return std::nullopt;
    StatAnswer answer;
    answer.actor = U16(in, 1);
    answer.first = in[3];
    const std::uint32_t bits = U32(in, 4);
    std::memcpy(&answer.average, &bits, sizeof bits);
    return answer;
}

}  // namespace worldpeermessages

}  // namespace testsupport
