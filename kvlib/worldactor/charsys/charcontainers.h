// The ids and slot ranges of the character's item containers, and the one-number form
// of a grid place that travels in commands and messages.
#pragma once

#include <cstdint>

namespace charsys {
constexpr std::uint8_t ContGear = 2;
constexpr std::uint8_t ContInventory = 3;
constexpr std::uint8_t ContWorld = 4;
constexpr std::uint8_t ContTrade = 16;
constexpr std::uint8_t ContTradePartner = 17;
constexpr std::uint8_t ContVaultKeeper = 18;

constexpr std::int32_t QuickAccessFirst = 0;
constexpr std::int32_t QuickAccessLast = 9;
constexpr std::int32_t WorkSlotFirst = 12;
constexpr std::int32_t WorkSlotLast = 24;
constexpr std::int32_t ImplantFirst = 26;
constexpr std::int32_t ImplantLast = 38;
constexpr std::int32_t ArmourFirst = 39;
constexpr std::int32_t ArmourLast = 46;

constexpr std::int32_t TradeListEntries = 1024;
constexpr std::int32_t MirroredItemBytes = 1024;  // the room for an item copied to the partner
constexpr std::int32_t InventoryKeptItems = 128;
constexpr std::uint16_t Unplaced = 0xFFFF;  // column 255, row 255

constexpr bool IsContainerId(std::uint8_t id) {
    return id == ContGear || id == ContInventory || id == ContWorld || id == ContTrade || id == ContTradePartner ||
           id == ContVaultKeeper;
}
constexpr std::uint16_t PositionOf(std::uint8_t column, std::uint8_t row) {
    return static_cast<std::uint16_t>(row * 256 + column);
}
}  // namespace charsys
