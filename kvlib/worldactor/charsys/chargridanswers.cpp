// The grid places the item windows give the entries of the two trade lists (through
// message 108).
#include <cstdint>
#include <cstring>

#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace {

template <class T>
T chargridanswers_Get(const void* data, std::int32_t offset) {
    T value{};
    std::memcpy(&value, static_cast<const std::uint8_t*>(data) + offset, sizeof value);
    return value;
}

template <class T>
void chargridanswers_Put(void* data, std::int32_t offset, T value) {
    std::memcpy(static_cast<std::uint8_t*>(data) + offset, &value, sizeof value);
}

}  // namespace

bool FULLCHARSYSTEM::ReceiveGridMessage(std::int32_t id, std::int32_t size, void* data, bool& answer) {
    answer = false;
    // The list of a sub-command, the own offer (55) or the partner's (59), and its entry
    // at an index (null outside it).
    auto entryOf = [this](std::int32_t sub, std::int32_t index) -> CS_INVENTRY* {
        std::vector<CS_INVENTRY>& list = sub <= 55 ? trade : tradePartner;
        const std::int32_t count = sub <= 55 ? tradeCount : tradePartnerCount;
        if (index < 0 || index >= count || index >= static_cast<std::int32_t>(list.size())) return nullptr;
        return &list[static_cast<std::size_t>(index)];
    };
    switch (id) {
    case 55:
    case 59: {  // an entry's grid position: column at 8, row at 9
        if (size < 24) return true;
        CS_INVENTRY* entry = entryOf(id, chargridanswers_Get<std::int32_t>(data, 4));
        if (!entry) return true;
        entry->column = chargridanswers_Get<std::uint8_t>(data, 8);
        entry->row = chargridanswers_Get<std::uint8_t>(data, 9);
        answer = true;
        return true;
    }
    default:
        return false;
    }
}
