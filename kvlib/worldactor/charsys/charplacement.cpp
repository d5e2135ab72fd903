// Item and money setters the character commands and the peer's messages share.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "host/console.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/charnet.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace {
constexpr std::int32_t charplacement_TextMoneyGained = 4;
constexpr std::int32_t charplacement_TextMoneyLost = 6;
constexpr std::uint8_t charplacement_NetItemPos = 20;
constexpr std::int32_t charplacement_TextDropped = 412;
}  // namespace

void FULLCHARSYSTEM::SetItemPos(std::uint16_t position, std::uint8_t column, std::uint8_t row) {
    if (logLevel > 2 && context && context->console)
        context->console->Printf("CS : set item pos ID:%i X:%i Y:%i", position, column, row);
    if (position >= inventoryCount || position >= inventory.size()) return;
    CS_INVENTRY& entry = inventory[position];
    if (!entry.item) return;
    if (IsPureClient()) {
        const std::uint8_t body[4] = {static_cast<std::uint8_t>(position & 0xFF), static_cast<std::uint8_t>(position >> 8),
                                      column, row};
        SendCharNetMessage(charplacement_NetItemPos, body, sizeof body);
    }
    entry.column = column;
    entry.row = row;
}

std::int32_t FULLCHARSYSTEM::SetMoney(std::int32_t value) {
    // The range every money change keeps; a commanded value outside it is the peer's
    // fault, not a reason to hold an impossible amount.
    if (value < 0 || value > charsys::MaxMoney) {
        LogMessage("@WCharacter System: money %d out of range, clamped", static_cast<int>(value));
        value = std::clamp(value, 0, charsys::MaxMoney);
    }
    const std::int32_t old = money;
    money = value;
    const std::int64_t change = static_cast<std::int64_t>(value) - old;
    if (change > 0) ShowCharText(charplacement_TextMoneyGained, 6, nullptr, static_cast<std::int32_t>(change));
    else if (change < 0) ShowCharText(charplacement_TextMoneyLost, 6, nullptr, static_cast<std::int32_t>(-change));
    return old;
}

bool FULLCHARSYSTEM::AddInventoryItem(CS_BASEITEMDATA* item, std::uint16_t place) {
    if (!item) return false;
    const auto column = static_cast<std::uint8_t>(place & 0xFF);
    const auto row = static_cast<std::uint8_t>(place >> 8);
    const std::int32_t index = inventoryCount;
    if (logLevel > 2) LogMessage("set inv ext TargetslotID %i X:%i Y:%i", index, column, row);
    // The room is checked before anything is queued: a command for an item the record
    // then cannot take would leave the client with an item the authority dropped.
    if (index >= charsys::MaxInventoryEntries - 1 ||
        static_cast<std::int32_t>(inventory.size()) >= charsys::MaxInventoryEntries - 1) {
        LogMessage("@WCharacter System: inventory full, item %u dropped", static_cast<unsigned>(item->GetType()));
        DropItemToWorld(item);
        ShowCharText(charplacement_TextDropped, 6, nullptr, 0);
        return false;
    }
    if (commands) commands->AddItem(charsys::ContInventory, place, item, index);
    if (PutInventoryItem(index, column, row, item, true)) return true;
    DropItemToWorld(item);
    return false;
}
