// Item loss on death: the slot ranges, the valuable kinds of the selection drop and the
// damage a lost piece takes. The operations are FULLCHARSYSTEM's (fullcharsystem.h, the
// death block).
#pragma once

#include <cstdint>

namespace chardeath {
constexpr std::int32_t ArmourRangeFirst = 39;
constexpr std::int32_t ArmourRangeEnd = 47;
constexpr std::int32_t ImplantRangeFirst = 26;
constexpr std::int32_t ImplantRangeEnd = 39;
constexpr std::int32_t QuickRangeEnd = 10;
constexpr std::int32_t WorkRangeFirst = 12;
constexpr std::int32_t WorkRangeEnd = 25;
constexpr std::int32_t SelectionPlaces = 10;
constexpr std::int32_t SelectionTries = 100;
constexpr std::int32_t PickTries = 1000;  // a generator that repeats itself ends the picks
constexpr std::int32_t DropQuickItems = 1;
constexpr std::int32_t DropSelection = 4;
constexpr std::uint8_t CommandActionDrop = 2;
constexpr std::int32_t DropRequestSize = 24;  // local message 146: container at 8, count at 16, kind at 20

// The loss count for a random selection among the candidates (drawn from the injected
// source when there are four or more); 0 when there are fewer candidates than that.
std::int32_t LossCount(std::int32_t candidates);
// Whether an item of the definition's Type and Flags may be taken by the selection drop.
bool IsValuable(std::int32_t type, std::int32_t flags, bool fromGear);
}  // namespace chardeath
