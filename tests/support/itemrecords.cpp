/*
 * Builds item bytes by hand, low byte first, and has CreateFromRecord parse them, so an item's
 * fields come from a record rather than from setters.
 */
#include "tests/support/itemrecords.h"

#include <algorithm>

#include "worldactor/charsys/baseitemdata.h"

namespace testsupport {

std::vector<std::uint8_t> SpecialEntry(std::uint8_t kind, const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> entry(payload.size() + 2);
    entry[0] = kind;
    // The length counts the kind and length bytes too: a 3-byte payload gives 5. It must fit one
    // byte, so a payload has at most 253.
    entry[1] = static_cast<std::uint8_t>(payload.size() + 2);
    std::copy(payload.begin(), payload.end(), entry.begin() + 2);
    return entry;
}

CS_BASEITEMDATA* ConditionItem(HOSTCONTEXT* owner, std::uint16_t type, const std::vector<std::uint8_t>& values,
                               std::int32_t stack) {
    // Byte 2 collects the section flags; condition bytes go before the stack count. Type 0x0102,
    // values {5, 6}, stack 3: 02 01 flags 02 05 06 03 00 00 00.
    std::vector<std::uint8_t> record{static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(type >> 8), 0};
    if (!values.empty()) {
        record[2] |= itemrecord::SectionCondition;
        record.push_back(static_cast<std::uint8_t>(values.size()));
        record.insert(record.end(), values.begin(), values.end());
    }
    if (stack > 1) {
        record[2] |= itemrecord::SectionStack;
        for (int i = 0; i < 4; ++i) record.push_back(static_cast<std::uint8_t>(stack >> (8 * i)));
    }
    return CS_BASEITEMDATA::CreateFromRecord(owner, record.data(), static_cast<std::int32_t>(record.size()));
}

CS_BASEITEMDATA* ConditionItem(HOSTCONTEXT* owner, std::uint16_t type, std::initializer_list<std::uint8_t> values,
                               std::int32_t stack) {
    return ConditionItem(owner, type, std::vector<std::uint8_t>(values), stack);
}

}  // namespace testsupport
