// Trade completion: when both sides accepted, the server moves the money and each side's
// offered items into the other side's inventory, after checking that both can take them;
// then the trade state is cleared on every side. Also the money change and the local
// messages that reach the experience, damage, death and trade rules.
#include "worldactor/charsys/chartrade.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldmgr.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/chardamage.h"
#include "worldactor/charsys/chardeath.h"
#include "worldactor/charsys/chartransfermsgs.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/baseplayer.h"

namespace {

// Copies bytes instead of casting the pointer, so the offset needs no alignment for T. Nothing
// here knows the block's size: the caller keeps offset plus sizeof(T) inside it.
template <class T>
T chartrade_Get(const void* data, std::int32_t offset) {
    T value{};
    std::memcpy(&value, static_cast<const std::uint8_t*>(data) + offset, sizeof value);
    return value;
}

// The width written is that of T. Call sites name T where a literal or a wider variable would
// otherwise decide how many bytes of the block are overwritten.
template <class T>
void chartrade_Put(void* data, std::int32_t offset, T value) {
    std::memcpy(static_cast<std::uint8_t*>(data) + offset, &value, sizeof value);
}

// A 108 message to the partner's actor with the sub-code first; false when it did not answer.
bool chartrade_Ask(BASEWORLDACTOR* partner, std::uint8_t* block, std::int32_t size, std::uint16_t sub) {
    chartrade_Put<std::uint16_t>(block, 0, sub);
    return partner->ProcessMessage(chartrade::MsgCharacter, size, block) != 0;
}

// The partner's 32-bit answer at 4 of an 8-byte question, or false.
bool chartrade_AskValue(BASEWORLDACTOR* partner, std::uint16_t sub, std::int32_t& value) {
    std::uint8_t block[8] = {};
    if (!chartrade_Ask(partner, block, sizeof block, sub)) return false;
    value = chartrade_Get<std::int32_t>(block, 4);
    return true;
}

// Tells the owning player of one item's move in a 48-byte block; a record without an owner tells
// nobody. The item goes along as a pointer, so it must still be alive when this is called.
void chartrade_Announce(FULLCHARSYSTEM& record, CS_BASEITEMDATA* item, BASEWORLDACTOR* from, std::uint16_t fromIndex,
                        BASEWORLDACTOR* to, std::uint16_t toPosition, std::uint8_t toContainer) {
    BASEPLAYER* owner = record.GetOwner();
    if (!owner) return;
    std::uint8_t notice[48] = {};
    chartrade_Put(notice, 0, item);
    chartrade_Put<std::int32_t>(notice, 8, 10);
    chartrade_Put(notice, 16, from);
    notice[24] = charsys::ContTrade;
    chartrade_Put(notice, 26, fromIndex);
    chartrade_Put(notice, 32, to);
    notice[40] = toContainer;
    chartrade_Put(notice, 42, toPosition);
    owner->ProcessMessage(chartrade::MsgItemMoved, sizeof notice, notice);
}

// Takes 64 bits so that the caller's sum can go past the 32-bit limits and be tested here, not
// wrapped beforehand. 2147483647 passes; 2147483648 and -1 do not.
bool chartrade_InMoneyRange(std::int64_t value) { return value >= 0 && value <= std::numeric_limits<std::int32_t>::max(); }

}  // namespace

// Fills in the reason alone: the namespace function sets gain, amount and character id itself from
// what it really applied. False means the loss would have gone below zero and nothing changed.
bool FULLCHARSYSTEM::ChangeMoney(std::int32_t amount, std::int32_t reason) {
    chartransfermsgs::MONEYNOTICE notice{};
    notice.reason = static_cast<std::uint32_t>(reason);
    return chartransfermsgs::ChangeMoney(*this, amount, notice);
}

void FULLCHARSYSTEM::CompleteTrade() {
    // Guards against re-entry: the messages sent below run other code while the trade is half
    // moved, and a second completion starting from there would move things twice. Each return
    // after the flag is set clears it again.
    if (tradeBusy) return;
    tradeBusy = 1;
    // Money and items move on the server alone. Elsewhere the function goes straight to dropping
    // the mirrored offer and resetting the state.
    if (IsServer()) {
        WORLDMGR* world = context ? context->worldManager : nullptr;
        BASEWORLDACTOR* partner =
            world && tradePartnerId != chartrade::NoPartner ? world->GetActor(tradePartnerId) : nullptr;
        // Leaves before the cleanup at the end, so offers, money and accept flags stay as they
        // are; only the busy flag is taken back.
        if (!partner) {
            LogMessage("@WCharacter System: trade partner %u is gone; the trade stays", static_cast<unsigned>(tradePartnerId));
            tradeBusy = 0;
            return;
        }
        // The && chain stops at the first unanswered question and leaves the later values at 0.
        // These zeros are not real figures, which is why the missing answer is tested before any
        // of them is used.
        std::int32_t partnerMoney = 0;
        std::int32_t partnerItems = 0;
        std::int32_t partnerOffer = 0;
        const bool answered = chartrade_AskValue(partner, chartrade::SubMoney, partnerMoney) &&
                              chartrade_AskValue(partner, chartrade::SubInventoryCount, partnerItems) &&
                              chartrade_AskValue(partner, chartrade::SubOfferCount, partnerOffer);
        // Offers count by magnitude, so a stored -300 is an offer of 300. Widening first matters
        // because the magnitude of the smallest 32-bit value does not fit in 32 bits.
        const std::int64_t ownOffer = std::llabs(static_cast<std::int64_t>(tradeMoney));
        const std::int64_t otherOffer = std::llabs(static_cast<std::int64_t>(tradePartnerMoney));
        // One net transfer replaces two payments. With 500 offered here and 200 by the partner, d
        // is -300: this record loses 300 and the partner gets 300.
        const std::int64_t d = otherOffer - ownOffer;
        // Checked before anything changes: a side short of money or of room, or money
        // that would leave its range, ends the completion with both sides as they were.
        const char* refusal = nullptr;
        // The first reason that applies wins. Each side must cover its full offer, not just the
        // net difference, and must have room for the other's whole offer while staying at or below
        // MaxInventoryEntries - 1.
        if (!answered)
            refusal = "the partner does not answer";
        else if (money < ownOffer || partnerMoney < otherOffer)
            refusal = "short of money";
        else if (!chartrade_InMoneyRange(money + d) || !chartrade_InMoneyRange(partnerMoney - d))
            refusal = "money out of range";
        else if (partnerItems < 0 || partnerOffer < 0 ||
                 static_cast<std::int64_t>(partnerItems) + tradeCount > charsys::MaxInventoryEntries - 1 ||
                 static_cast<std::int64_t>(inventory.size()) + partnerOffer > charsys::MaxInventoryEntries - 1)
            refusal = "an inventory is full";
        if (refusal) {
            LogMessage("@WCharacter System: trade with %u not completed: %s", static_cast<unsigned>(tradePartnerId),
                       refusal);
            tradeBusy = 0;
            return;
        }

        // The loss cannot be refused here: money covers ownOffer and otherOffer is not negative,
        // so money + d stays at 0 or above.
        ChangeMoney(static_cast<std::int32_t>(d), chartrade::ReasonTrade);
        // The partner's handler for 126 reads the reason only from a block of exactly 40 bytes; a
        // shorter block would change the money with reason 0. The sign is turned round because the
        // partner gains what this side loses.
        std::uint8_t change[40] = {};
        chartrade_Put<std::int32_t>(change, 4, static_cast<std::int32_t>(-d));
        chartrade_Put<std::int32_t>(change, 16, chartrade::ReasonTrade);
        chartrade_Ask(partner, change, sizeof change, chartrade::SubMoneyChange);

        BASEWORLDACTOR* self = owner;
        // Runs from the last entry down, so taking one out cannot shift the entries still to be
        // visited.
        for (std::int32_t i = tradeCount - 1; i >= 0; --i) {
            if (!ItemAt(charsys::ContTrade, i)) continue;
            // Queued while the index still names this entry; TakeTradeItem then takes the item out
            // of the offer.
            if (commands) commands->AddRemoveItem(charsys::ContTrade, static_cast<std::uint16_t>(i), 0);
            CS_BASEITEMDATA* item = TakeTradeItem(i);
            if (!item) continue;
            // Asked again for each item, since every item the partner accepts lengthens its
            // inventory and moves the next free index.
            std::int32_t index = 0;
            chartrade_AskValue(partner, chartrade::SubInventoryCount, index);
            chartrade_Announce(*this, item, self, static_cast<std::uint16_t>(i), partner,
                               static_cast<std::uint16_t>(index), charsys::ContInventory);
            std::uint8_t give[24] = {};
            chartrade_Put<std::int32_t>(give, 4, index);
            chartrade_Put<std::uint16_t>(give, 8, charsys::Unplaced);
            chartrade_Put(give, 16, item);
            // The item has already left the offer, so without an answer nobody would hold it;
            // handing it back keeps it with this character.
            if (!chartrade_Ask(partner, give, sizeof give, chartrade::SubAddItem)) {
                LogMessage("@WCharacter System: trade partner refused item %u; it stays here",
                           static_cast<unsigned>(item->GetType()));
                HandBackItem(item);
            }
        }

        // Stays 0 when the partner does not answer, and then the loop below does not run.
        std::int32_t offered = 0;
        chartrade_AskValue(partner, chartrade::SubOfferCount, offered);
        for (std::int32_t i = offered - 1; i >= 0; --i) {
            // The block starts as zeros, so the item pointer at 16 is null unless the partner
            // fills it in. An unanswered request therefore ends in the skip below and not in a
            // stray pointer.
            std::uint8_t take[24] = {};
            take[2] = chartrade::TransferOwnOffer;
            chartrade_Put<std::uint16_t>(take, 4, static_cast<std::uint16_t>(i));
            chartrade_Ask(partner, take, sizeof take, chartrade::SubTransfer);
            CS_BASEITEMDATA* item = chartrade_Get<CS_BASEITEMDATA*>(take, 16);
            if (!item) continue;
            chartrade_Announce(*this, item, partner, static_cast<std::uint16_t>(i), self, charsys::Unplaced,
                               charsys::ContInventory);
            AddInventoryItem(item, charsys::Unplaced);
        }
    }

    // From here on every side runs the same cleanup. The entries of tradePartner are this record's
    // own objects and are deleted here; UpdateLoad gets the item first, since it must not see a
    // freed pointer.
    for (std::int32_t i = static_cast<std::int32_t>(tradePartner.size()) - 1; i >= 0; --i) {
        CS_BASEITEMDATA* item = tradePartner[static_cast<std::size_t>(i)].item;
        if (!item) continue;
        UpdateLoad(item, nullptr, false);
        delete item;
    }
    tradePartner.clear();
    tradePartnerCount = 0;
    tradeAccepted = 0;
    tradePartnerAccepted = 0;
    tradeMoney = 0;
    tradePartnerMoney = 0;
    // The end of the trade goes through the net entry as if it had been received. tradeBusy is
    // still set at this point, so a completion reached from there returns at once.
    const std::uint8_t end[5] = {chartrade::NetTradeEnd, 0, 0, 0, 0};
    ReceiveNetData(end, sizeof end);
    tradeBusy = 0;
}

// First is the index of a condition value and second its new value. Containers other than gear and
// inventory are refused before anything is looked up.
bool FULLCHARSYSTEM::ApplyItemQualityCommand(std::uint8_t container, std::uint16_t position, std::uint8_t first,
                                             std::uint8_t second) {
    if (logLevel > 2) LogMessage("Set qual %i", static_cast<int>(second));
    if (container != charsys::ContGear && container != charsys::ContInventory) return false;
    if (container == charsys::ContGear && position == activeSlot) ShowCharText(54, 6, nullptr, 0);
    CS_BASEITEMDATA* item = ItemAt(container, position);
    // The index must lie below the item's own count: with three conditions, 0 to 2 are accepted
    // and 3 is refused.
    if (!item || first >= item->GetConditionCount()) return false;
    item->SetCondition(first, second);
    return true;
}
