// Item records for tests, made from bytes the way the server sends them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

class CS_BASEITEMDATA;
struct HOSTCONTEXT;

namespace testsupport {

// A special-data entry: [kind][length counting the two][payload].
std::vector<std::uint8_t> SpecialEntry(std::uint8_t kind, const std::vector<std::uint8_t>& payload);

// An item of the type whose record holds the condition values (at most 8) and, for a
// count above 1, a stack count; the parser gives it its unique id.
CS_BASEITEMDATA* ConditionItem(HOSTCONTEXT* owner, std::uint16_t type, std::initializer_list<std::uint8_t> values,
                               std::int32_t stack = 1);
CS_BASEITEMDATA* ConditionItem(HOSTCONTEXT* owner, std::uint16_t type, const std::vector<std::uint8_t>& values,
                               std::int32_t stack = 1);

}  // namespace testsupport
