// The team as kvpeer's world server keeps it for the client's player. The client invites
// by name (control sub-type 64, the name zero-terminated from offset 4, at most 127
// characters); the second player accepts at once, as an invited player would, and the
// server tells the client's player that it is on player list 0, the team (control
// sub-type 50: the list byte at 4, the player's 32-bit id at 5). An invitation of any
// other name is answered with nothing: nobody of that name is on line. A removal from the
// team (control sub-type 70: a 32-bit id at 4, then a zero-terminated name, empty when
// the id says who) ends a team of two whoever it names, the client leaving or sending
// the second player off: the server takes the second player off the client's list
// (control sub-type 57, as 50). Header only, so the fuzz target reads with kvpeer's own
// code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/worldpeermessages.h"

namespace kvpeer {

constexpr std::uint8_t kInviteSubType = 64;
constexpr std::uint8_t kListAddedSubType = 50;
constexpr std::uint8_t kRemoveSubType = 70;
constexpr std::uint8_t kListRemovedSubType = 57;
constexpr std::size_t kRemoveNameAt = 8;
constexpr std::uint8_t kTeamList = 0;
constexpr std::size_t kInviteNameAt = 4;
constexpr std::size_t kMaxInvitedName = 127;  // the client cuts longer names to this

// The zero-terminated name of a control message of that sub-type from `at`; nothing for
// another message, and for a name not terminated within the message or longer than a
// client sends.
inline std::optional<std::string> ReadControlName(std::span<const std::uint8_t> message, std::uint8_t subType,
                                                  std::size_t at) {
    const auto control = testsupport::worldpeermessages::ReadControl(message);
    if (!control || control->subType != subType || message.size() <= at) return std::nullopt;
    const std::span<const std::uint8_t> rest = message.subspan(at);
    std::size_t length = 0;
    while (length < rest.size() && rest[length] != 0) ++length;
    if (length == rest.size() || length > kMaxInvitedName) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(rest.data()), length);
}

// The name of a team invitation; nothing for another message, and for an invitation whose
// name is empty, not terminated within the message or longer than a client sends.
inline std::optional<std::string> ReadTeamInvitation(std::span<const std::uint8_t> message) {
    std::optional<std::string> name = ReadControlName(message, kInviteSubType, kInviteNameAt);
    if (name && name->empty()) return std::nullopt;
    return name;
}

// A removal from the team: the id it names and the name (empty when the id says who).
struct TeamRemoval {
    std::uint32_t id = 0;
    std::string name;
};
inline std::optional<TeamRemoval> ReadTeamRemoval(std::span<const std::uint8_t> message) {
    std::optional<std::string> name = ReadControlName(message, kRemoveSubType, kRemoveNameAt);
    if (!name) return std::nullopt;
    return TeamRemoval{testsupport::worldpeermessages::U32(message, kInviteNameAt), std::move(*name)};
}

// [21][u16 player][50][u8 list][u32 id]: the server put `id` on the player's list.
inline std::vector<std::uint8_t> ListAdded(std::uint16_t player, std::uint8_t list, std::uint32_t id) {
    namespace wpm = testsupport::worldpeermessages;
    return wpm::Control(player, kListAddedSubType, wpm::Payload().U8(list).U32(id).bytes());
}

// [21][u16 player][57][u8 list][u32 id]: the server took `id` off the player's list.
inline std::vector<std::uint8_t> ListRemoved(std::uint16_t player, std::uint8_t list, std::uint32_t id) {
    namespace wpm = testsupport::worldpeermessages;
    return wpm::Control(player, kListRemovedSubType, wpm::Payload().U8(list).U32(id).bytes());
}

// What the server answers a removal from the team while the second player is on it: the
// second player taken off the list of the player that sent it; else nothing.
inline std::optional<std::vector<std::uint8_t>> AnswerRemoval(std::span<const std::uint8_t> message, bool onTeam,
                                                              std::uint32_t secondPlayerId) {
    if (!onTeam || !ReadTeamRemoval(message)) return std::nullopt;
    return ListRemoved(testsupport::worldpeermessages::U16(message, 1), kTeamList, secondPlayerId);
}

// What the server answers one message of the client's player: the team answer when it
// invites the second player (its name and id), else nothing.
inline std::optional<std::vector<std::uint8_t>> AnswerInvitation(std::span<const std::uint8_t> message,
                                                                 std::string_view secondPlayerName,
                                                                 std::uint32_t secondPlayerId) {
    const std::optional<std::string> name = ReadTeamInvitation(message);
    if (!name || *name != secondPlayerName) return std::nullopt;
    return ListAdded(testsupport::worldpeermessages::U16(message, 1), kTeamList, secondPlayerId);
}

}  // namespace kvpeer
