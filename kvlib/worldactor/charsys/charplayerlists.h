// The character's player lists: 0 the team, 1 the direct-chat partner, 2 buddies,
// 3 ignored players (player ids, no duplicates), and the read-only list 4 of custom
// channels, counted from the texts that name them. The interface reads them through
// sub-commands 149 and 167; the controller and the server's answers change them through
// 150 (add) and 151 (remove). The operations are FULLCHARSYSTEM's (fullcharsystem.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace charplayerlists {
constexpr std::uint16_t SubEntry = 149;   // 24 bytes: list u8 at 2, index u8 at 3; id u32 out at 8
constexpr std::uint16_t SubAdd = 150;     // 8 bytes: list u8 at 2, id i32 at 4
constexpr std::uint16_t SubRemove = 151;  // 8 bytes: list u8 at 2, id i32 at 4
constexpr std::uint16_t SubCount = 167;   // 4 bytes: list u8 at 2; count u8 out at 3
constexpr std::uint8_t TeamList = 0;
constexpr std::uint8_t ChannelList = 4;  // read only
constexpr std::size_t TeamCapacity = 8;
constexpr std::size_t ListCapacity = 64;
constexpr std::uint8_t MaxChannels = 32;
constexpr std::uint16_t ChannelTextBase = 600;
constexpr std::uint16_t ChannelTextGroup = 3;
}  // namespace charplayerlists
