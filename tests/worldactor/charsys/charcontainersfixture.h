// A record over the installed sample, owned by a real player actor that keeps what the
// record sends it and takes the items dropped into the world (message 141); the
// record's command list records every command asked for.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "tests/support/charcommands.h"
#include "tests/worldactor/charsys/charsysfixture.h"
#include "tests/worldactor/charsys/charvaluesfixture.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace charconttest {

using charsystest::Role;

class DroppingPlayer : public charvalues::Player {
public:
    using charvalues::Player::Player;
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == 141 && size == 8 && data) {
            auto* item = static_cast<CS_BASEITEMDATA*>(data);
            dropped.push_back(item->GetType());
            droppedCounts.push_back(item->GetStackCount());
            delete item;
            messages.push_back({code, {}});
            return 1;
        }
        if (code == 202 && size == 16 && data) {
            // A HUD request with its block: {u32 request, i32 size, block at 8}; the block
            // lives only during the call.
            std::uint32_t request = 0;
            std::int32_t length = 0;
            const std::uint8_t* block = nullptr;
            std::memcpy(&request, data, 4);
            std::memcpy(&length, static_cast<std::uint8_t*>(data) + 4, 4);
            std::memcpy(&block, static_cast<std::uint8_t*>(data) + 8, sizeof block);
            if (request == 4016 && length >= 9 && block) {
                const CS_BASEITEMDATA* item = nullptr;
                std::memcpy(&item, block, sizeof item);
                containerItems.emplace_back(item, block[8]);
            }
        }
        return charvalues::Player::ProcessMessage(code, size, data);
    }
    std::vector<std::pair<const CS_BASEITEMDATA*, std::uint8_t>> containerItems;  // 4016: item, window
    std::vector<std::uint16_t> dropped;
    std::vector<std::int32_t> droppedCounts;
};

class Containers : public charsystest::SampleRecord {
protected:
    void TearDown() override {
        lists.clear();
        records.clear();
        players.clear();
        charsystest::SampleRecord::TearDown();
    }
    // A record in the role with an owner and a recording list; roles are the context's,
    // so a second record of another role switches the context's flags when it is used.
    FULLCHARSYSTEM& Make(Role role) {
        charsystest::SetRole(context, role);
        players.push_back(std::make_unique<DroppingPlayer>(&context));
        records.push_back(std::make_unique<FULLCHARSYSTEM>(&context, players.back().get()));
        FULLCHARSYSTEM& record = *records.back();
        context.effectsOn = 1;
        record.ClearGearAndInventory();
        lists.push_back(std::make_unique<charcmdtest::COMMANDTAP>(record));
        return record;
    }
    DroppingPlayer& PlayerOf(std::size_t i) { return *players[i]; }
    charcmdtest::COMMANDTAP& ListOf(std::size_t i) { return *lists[i]; }

    CS_BASEITEMDATA* Item(std::uint16_t type, std::int32_t stack = 1) {
        CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateNewItem(&context, type, 0.0f, 100.0f, 0);
        if (item && stack > 1) item->SetStackCount(stack);
        return item;
    }
    std::int32_t InventoryItems(const FULLCHARSYSTEM& record) const {
        std::int32_t n = 0;
        for (const CS_INVENTRY& entry : record.inventory) n += entry.item ? 1 : 0;
        return n;
    }
    const CS_INVENTRY& Last(const FULLCHARSYSTEM& record) const { return record.inventory.back(); }

    std::vector<std::unique_ptr<DroppingPlayer>> players;
    std::vector<std::unique_ptr<FULLCHARSYSTEM>> records;
    std::vector<std::unique_ptr<charcmdtest::COMMANDTAP>> lists;
};

}  // namespace charconttest
