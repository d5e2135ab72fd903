// The team as kvpeer's world server keeps it for the client's player. The client invites
// by name (control sub-type 64, the name zero-terminated from offset 4, at most 127
// characters); the second player accepts at once, as an invited player would, and the
// server tells the client's player that it is on player list 0, the team (control
// sub-type 50: the list byte at 4, the player's 32-bit id at 5). An invitation of any
// other name is answered with nothing: nobody of that name is on line. Header only, so
// the fuzz target reads with kvpeer's own code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/worldpeermessages.h"

namespace kvpeer {

constexpr std::uint8_t kInviteSubType = 64;
constexpr std::uint8_t kListAddedSubType = 50;
constexpr std::uint8_t kTeamList = 0;
constexpr std::size_t kInviteNameAt = 4;
constexpr std::size_t kMaxInvitedName = 127;  // the client cuts longer names to this

// The name of a team invitation; nothing for another message, and for an invitation whose
// name is empty, not terminated within the message or longer than a client sends.
inline std::optional<std::string> ReadTeamInvitation(std::span<const std::uint8_t> message) {
    const auto control = testsupport::worldpeermessages::ReadControl(message);
    if (!control || control->subType != kInviteSubType || message.size() <= kInviteNameAt) return std::nullopt;
    const std::span<const std::uint8_t> rest = message.subspan(kInviteNameAt);
    std::size_t length = 0;
    while (length < rest.size() && rest[length] != 0) ++length;
    if (length == rest.size() || length == 0 || length > kMaxInvitedName) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(rest.data()), length);
}

// [21][u16 player][50][u8 list][u32 id]: the server put `id` on the player's list.
inline std::vector<std::uint8_t> ListAdded(std::uint16_t player, std::uint8_t list, std::uint32_t id) {
    namespace wpm = testsupport::worldpeermessages;
    return wpm::Control(player, kListAddedSubType, wpm::Payload().U8(list).U32(id).bytes());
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
