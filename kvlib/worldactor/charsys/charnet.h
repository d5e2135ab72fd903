// Character-system messages: the framing of what the record sends its peer, the info
// texts, and the one table that says, per message type, in which role and at which
// body length a received message is taken and what it does.
#pragma once

#include <cstdint>
#include <span>
#include <string>

class FULLCHARSYSTEM;

namespace charnet {

// [u8 21][u16 player actor id & 0x3FF][u8 37][u8 type][body]
constexpr std::uint8_t ControlMessage = 21;
constexpr std::uint8_t CharMessage = 37;
constexpr std::int32_t HeaderSize = 5;
constexpr std::uint8_t ServerStation = 255;
constexpr std::uint8_t Channel = 255;
// Experience reports come often and each replaces the last: no guarantee.
constexpr std::uint8_t XpChannel = 200;
constexpr std::uint8_t XpType = 25;
constexpr std::uint16_t Guaranteed = 4;
constexpr std::uint8_t TextType = 21;
constexpr std::int32_t TextBodySize = 6;  // [u8 group][u16 text][u8 argument][u16 second]
constexpr std::uint32_t MsgHudText = 202;  // to the player actor: {u64 4012, text pointer}
constexpr std::uint32_t HudShowText = 4012;
constexpr std::uint32_t HudClearBuild = 4011;
constexpr std::uint8_t FirstType = 1;
constexpr std::uint8_t LastType = 41;

// Authority: the server flag is set. Mirrored: it is not (a client, or offline).
enum class Role : std::uint8_t { Any, Authority, Mirrored };
enum class Rule : std::uint8_t { AnyLength, Exactly, AtLeast };

using HANDLER = void (*)(FULLCHARSYSTEM& record, const std::uint8_t* body, std::uint16_t length);

struct ROW {
    std::uint8_t type;
    Role role;
    Rule rule;
    std::uint16_t length;
    HANDLER handler;  // null: the type is known and ignored
};

// Every row; a type may have one row per role.
std::span<const ROW> Rows();
// The row that takes the type in the role, or null.
const ROW* FindRow(std::uint8_t type, bool authority);
bool LengthFits(const ROW& row, std::uint16_t length);

// The text with only "%i" (the number) and "%s" (the word, empty when none) filled in;
// every other conversion is shown as it stands, so a text is never a format.
std::string FillText(const char* text, const char* word, std::int32_t number);

}  // namespace charnet
