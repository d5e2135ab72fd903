// The record's answers to the questions the item windows ask through message 108: the
// trade lists by index, whether the character can use an item or a type, a weapon's
// quality factors, the WoC value of a skill and the vault-keeper storage.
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
    // The list of a trade sub-command, the own offer (54, 55) or the partner's (58, 59),
    // and its entry at an index (null outside it); the counts 57 and 61 are the trade rules'.
    auto entryOf = [this](std::int32_t sub, std::int32_t index) -> CS_INVENTRY* {
        std::vector<CS_INVENTRY>& list = sub <= 55 ? trade : tradePartner;
        const std::int32_t count = sub <= 55 ? tradeCount : tradePartnerCount;
        if (index < 0 || index >= count || index >= static_cast<std::int32_t>(list.size())) return nullptr;
        return &list[static_cast<std::size_t>(index)];
    };
    switch (id) {
    case 54:
    case 58: {  // an entry: column at 8, row at 9, the item at 16
        if (size < 24) return true;
        const CS_INVENTRY* entry = entryOf(id, chargridanswers_Get<std::int32_t>(data, 4));
        if (!entry) return true;
        chargridanswers_Put<std::uint8_t>(data, 8, entry->column);
        chargridanswers_Put<std::uint8_t>(data, 9, entry->row);
        chargridanswers_Put<CS_BASEITEMDATA*>(data, 16, entry->item);
        answer = true;
        return true;
    }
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
    case 108: {  // can the character use this item
        if (size < 16) return true;
        const auto* item = chargridanswers_Get<const CS_BASEITEMDATA*>(data, 8);
        answer = CanUseItemRecord(item);
        return true;
    }
    case 162:  // can the character use items of this type
        if (size < 16) return true;
        answer = CanUseItem(chargridanswers_Get<std::uint16_t>(data, 8), nullptr);
        return true;
    case 141: {  // a weapon's eight quality factors from 16
        if (size < 48) return true;
        auto* item = chargridanswers_Get<CS_BASEITEMDATA*>(data, 8);
        if (!item) return true;
        float factors[8];
        GetWeaponStats(0, factors, item);
        std::memcpy(static_cast<std::uint8_t*>(data) + 16, factors, sizeof factors);
        answer = true;
        return true;
    }
    case 213: {  // the WoC value of a skill, a byte at 16
        if (size < 20) return true;
        const auto skill = chargridanswers_Get<std::int32_t>(data, 4);
        chargridanswers_Put<std::uint8_t>(data, 16, skill > 0 && skill == wocSkill ? wocLevel : 0);
        answer = true;
        return true;
    }
    case 185: {  // the vault-keeper storage's extent: up to its last item, 16 bits at 4
        if (size < 6 || chargridanswers_Get<std::uint8_t>(data, 2) != charsys::ContVaultKeeper) return true;
        std::uint16_t count = 0;
        for (std::size_t slot = 0; slot < vault.size(); ++slot)
            if (vault[slot]) count = static_cast<std::uint16_t>(slot + 1);
        chargridanswers_Put<std::uint16_t>(data, 4, count);
        answer = true;
        return true;
    }
    case 186: {  // the vault-keeper item at a slot, at 8 (none for an empty slot)
        if (size < 16 || chargridanswers_Get<std::uint8_t>(data, 2) != charsys::ContVaultKeeper) return true;
        const auto slot = chargridanswers_Get<std::uint16_t>(data, 4);
        if (slot >= vault.size()) return true;
        chargridanswers_Put<CS_BASEITEMDATA*>(data, 8, vault[slot]);
        answer = true;
        return true;
    }
    case 184:  // the storage keeps no grid places
        return true;
    default:
        return false;
    }
}
