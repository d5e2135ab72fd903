// Trade completion between two characters on the server, the money change it uses, and
// the local messages of the experience, damage, death and trade rules. The operations
// are FULLCHARSYSTEM's (fullcharsystem.h, the trade block).
#pragma once

#include <cstdint>

namespace chartrade {
constexpr std::uint32_t MsgCharacter = 108;  // to the partner's actor: u16 sub-code first
constexpr std::uint16_t SubAddItem = 52;     // 24 bytes: index at 4, column/row at 8, item at 16
constexpr std::uint16_t SubInventoryCount = 53;
constexpr std::uint16_t SubOfferCount = 57;
constexpr std::uint16_t SubPartnerOfferCount = 61;
constexpr std::uint16_t SubMoney = 125;
constexpr std::uint16_t SubMoneyChange = 126;  // 40 bytes: amount at 4, reason at 16
constexpr std::uint16_t SubTransfer = 165;     // kind at 2, index at 4, item out at 16
constexpr std::uint8_t TransferOwnOffer = 1;
constexpr std::uint32_t MsgItemMoved = 229;
constexpr std::int32_t ReasonTrade = 6;
constexpr std::uint8_t NetTradeEnd = 18;
constexpr std::uint32_t NoPartner = 1023;
}  // namespace chartrade
