// What the character loses when it dies, by the world's rule: worn armour and implants
// damaged and unequipped, a selection of the most valuable items or everything dropped
// into the corpse container. Every roll draws from the injected random source.
#include "worldactor/charsys/chardeath.h"

#include <algorithm>
#include <array>
#include <vector>

#include "definitions/definitions.h"
#include "host/errorlog.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/chardamage.h"
#include "worldactor/charsys/cs_tempeffect.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/csrandom.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/itemproperty.h"

namespace {

// Takes items away from a dead character's record: out of gear and inventory into a corpse
// container, into the bag with damage, or deleted when there is no container. The Lose and Drop
// operations for armour and implants check side and range, then let chardeath_Pick draw random
// slots, so they take a share and not the whole range. DropOnDeath is the combined entry and
// chooses by kind between the quick slots, a draw among the most valuable items, and the broad
// drop. What leaves for a corpse ends in PutIntoCorpse, which settles the item's ownership; the
// record must have let go of the pointer by then.
const Def::Item* chardeath_Def(const CS_BASEITEMDATA* item) { return item ? FindItemDef(item->GetType()) : nullptr; }

// Null counts as not kept, so callers test for an empty slot separately.
bool chardeath_Kept(const CS_BASEITEMDATA* item) { return item && item->GetType() == charsys::OfflineImplantType; }

// The current condition drops by 20 + rand % 10, not below 0.
std::uint8_t chardeath_Damage(CS_BASEITEMDATA* item) {
    // The loss is 20 to 29. With a roll of 7 a condition of 100 becomes 73, and 15 becomes 0; the
    // subtraction is done in signed 32 bits so that it can go below zero before the clamp instead
    // of wrapping in the byte.
    const std::int32_t loss = 20 + GetCsRandom().Rand() % 10;
    const auto condition = static_cast<std::uint8_t>(std::max(item->GetCondition(0) - loss, 0));
    // An item with no condition entries is left untouched, but the roll is still drawn and the
    // computed value still returned.
    if (item->GetConditionCount() > 0) item->SetCondition(0, condition);
    return condition;
}

// The worn slots of the range that hold an item (type 2300 never), then the picked ones.
std::vector<std::int32_t> chardeath_Pick(const FULLCHARSYSTEM& record, std::int32_t first, std::int32_t end) {
    std::vector<std::int32_t> held;
    for (std::int32_t slot = first; slot < end; ++slot) {
        const CS_BASEITEMDATA* item = record.gear[static_cast<std::size_t>(slot)];
        if (item && !chardeath_Kept(item)) held.push_back(slot);
    }
    const auto candidates = static_cast<std::int32_t>(held.size());
    // With no candidates the count is 0 and the loop below is never entered, which is what keeps
    // the modulo by candidates from dividing by zero.
    const std::int32_t count = chardeath::LossCount(candidates);
    std::vector<std::int32_t> picked;
    CS_RANDOM& random = GetCsRandom();
    for (std::int32_t tries = 0; static_cast<std::int32_t>(picked.size()) < count && tries < chardeath::PickTries; ++tries) {
        const std::int32_t slot = held[static_cast<std::size_t>(random.Rand() % candidates)];
        // A slot drawn twice costs a try and adds nothing, so the result holds distinct slots. It
        // may be shorter than the count when the tries run out.
        if (std::find(picked.begin(), picked.end(), slot) == picked.end()) picked.push_back(slot);
    }
    return picked;
}

// Ranges are half-open and must be non-empty and lie wholly inside the permitted block; one that
// sticks out is refused, not trimmed. The picks index gear without a further check and rely on
// this.
bool chardeath_InRange(std::int32_t first, std::int32_t end, std::int32_t low, std::int32_t high) {
    return first >= low && end <= high && first < end;
}

// Worn pieces stay with the character but are damaged and taken off. The new condition is queued
// and the effect removed while the piece is still in its gear slot, because both address it by
// that slot; only then does MoveItem carry it to the inventory.
void chardeath_Lose(FULLCHARSYSTEM& record, std::int32_t first, std::int32_t end, bool implants) {
    for (const std::int32_t slot : chardeath_Pick(record, first, end)) {
        CS_BASEITEMDATA* item = record.gear[static_cast<std::size_t>(slot)];
        // The slots were picked before the first move, so each one is looked at again in case an
        // earlier pass emptied it.
        if (!item) continue;
        const std::uint8_t condition = chardeath_Damage(item);
        if (CS_CMDL* list = record.GetCommands())
            list->AddSetItemQuality(charsys::ContGear, static_cast<std::uint16_t>(slot), 0, condition);
        record.ShowCharText(implants ? chardamage::TextImplantWorn : chardamage::TextArmourWorn, 6, nullptr, 0);
        if (implants)
            record.RemoveImplantEffect(slot);
        else
            record.RemoveArmourEffect(slot);
        record.MoveItem(charsys::ContGear, slot, charsys::ContInventory,
                        static_cast<std::uint16_t>(record.inventoryCount), 0);
    }
}

// Worn pieces leave the character. The delete command, the load and the effect are dealt with
// while the slot still holds the item; the slot is cleared before the item is handed on, since
// both branches below may end with the object deleted.
void chardeath_Drop(FULLCHARSYSTEM& record, std::int32_t first, std::int32_t end, CS_BASEITEMDATA* container,
                    bool implants) {
    for (const std::int32_t slot : chardeath_Pick(record, first, end)) {
        CS_BASEITEMDATA*& place = record.gear[static_cast<std::size_t>(slot)];
        CS_BASEITEMDATA* item = place;
        if (!item) continue;
        if (CS_CMDL* list = record.GetCommands()) list->AddDeleteItem(charsys::ContGear, static_cast<std::uint16_t>(slot));
        record.UpdateLoad(item, nullptr, false);
        if (implants)
            record.RemoveImplantEffect(slot);
        else
            record.RemoveArmourEffect(slot);
        place = nullptr;
        // Damage and its text apply only to a piece that goes into a corpse. Without a container
        // the piece is destroyed and no condition roll is drawn.
        if (container) {
            chardeath_Damage(item);
            record.ShowCharText(implants ? chardamage::TextImplantWorn : chardamage::TextArmourWorn, 6, nullptr, 0);
            record.PutIntoCorpse(container, item);
        } else {
            delete item;
        }
    }
}

// One candidate of the selection drop. The value -1 marks a free place and lies below the smallest
// price, so that even an item worth 0 can claim it; container and index mean something only when
// value is 0 or more.
struct chardeath_Place {
    std::int32_t value = -1;  // empty
    std::uint8_t container = 0;
    std::int32_t index = 0;
};

std::int32_t chardeath_Value(HOSTCONTEXT* context, const CS_BASEITEMDATA* item) {
    ITEMQUERY_PRICE query{item, item->GetType(), 0, 0.0f};
    GetItemProperty(context, ITEMPROPERTY_PRICE, sizeof query, &query);
    // The test is negated so that a NaN price is caught with zero and negative ones. The cap below
    // keeps the conversion in range: 12.7 gives 12 and 90000 gives 65535.
    if (!(query.result > 0.0f)) return 0;
    return static_cast<std::int32_t>(std::min(query.result, 65535.0f));
}

}  // namespace

namespace chardeath {

// One to three candidates lose exactly one piece without a draw. Four give Rand() % 2 + 1, so one
// or two; thirteen give 13 / 4 = 3 and so one to four.
std::int32_t LossCount(std::int32_t candidates) {
    if (candidates <= 0) return 0;
    const std::int32_t count = candidates < 4 ? 1 : GetCsRandom().Rand() % (candidates / 4 + 1) + 1;
    return candidates < count ? 0 : count;
}

// Flag bit 0x2 excludes an item whatever its type. Type 4 may be taken from the inventory but not
// from gear.
bool IsValuable(std::int32_t type, std::int32_t flags, bool fromGear) {
    if (flags & 0x2) return false;
    switch (type) {
    case 1: case 5: case 9: case 21: case 24: case 25: case 27: return true;
    case 4: return !fromGear;
    default: return false;
    }
}

}  // namespace chardeath

// Takes over the item on every path: deleted without a container, deleted once AddContent reports
// success, or passed to DropItemToWorld when refused. Callers must not touch the pointer
// afterwards.
void FULLCHARSYSTEM::PutIntoCorpse(CS_BASEITEMDATA* container, CS_BASEITEMDATA* item) {
    if (!item) return;
    if (!container || container->AddContent(item)) {
        delete item;  // without a container the rule takes the item away
        return;
    }
    // A container holds entries of 256 bytes and 31,999 bytes in all: what does not fit
    // lies beside the body instead of being lost.
    LogMessage("@WCharacter System: corpse container refused item %u; dropped into the world",
               static_cast<unsigned>(item->GetType()));
    DropItemToWorld(item);
}

void FULLCHARSYSTEM::LoseArmour(std::int32_t first, std::int32_t end) {
    if (IsPureClient() || !chardeath_InRange(first, end, chardeath::ArmourRangeFirst, chardeath::ArmourRangeEnd)) return;
    chardeath_Lose(*this, first, end, false);
}

void FULLCHARSYSTEM::LoseImplants(std::int32_t first, std::int32_t end) {
    if (IsPureClient() || !chardeath_InRange(first, end, chardeath::ImplantRangeFirst, chardeath::ImplantRangeEnd))
        return;
    // The previous value is put back, not 0, so a caller that had already set the flag keeps it.
    // An early return added between these lines would leave it raised.
    const std::uint8_t saved = moveFlag;
    moveFlag = 1;
    chardeath_Lose(*this, first, end, true);
    moveFlag = saved;
}

// A null container is allowed and means that the picked pieces are destroyed.
void FULLCHARSYSTEM::DropArmour(std::int32_t first, std::int32_t end, CS_BASEITEMDATA* container) {
    if (IsPureClient() || !chardeath_InRange(first, end, chardeath::ArmourRangeFirst, chardeath::ArmourRangeEnd)) return;
    chardeath_Drop(*this, first, end, container, false);
}

void FULLCHARSYSTEM::DropImplants(std::int32_t first, std::int32_t end, CS_BASEITEMDATA* container) {
    if (IsPureClient() || !chardeath_InRange(first, end, chardeath::ImplantRangeFirst, chardeath::ImplantRangeEnd))
        return;
    chardeath_Drop(*this, first, end, container, true);
}

// Unlike the armour and implant drops this takes each item in the range without a draw, does no
// damage and trims the bounds instead of refusing them.
void FULLCHARSYSTEM::DropGearRange(std::int32_t first, std::int32_t end, CS_BASEITEMDATA* container) {
    first = std::max(first, 0);
    end = std::min(end, charsys::GearSlotCount);
    for (std::int32_t slot = first; slot < end; ++slot) {
        CS_BASEITEMDATA*& place = gear[static_cast<std::size_t>(slot)];
        CS_BASEITEMDATA* item = place;
        if (!item || chardeath_Kept(item)) continue;
        UpdateLoad(item, nullptr, false);
        place = nullptr;
        // Must follow the clearing of the slot: the call derives the slot's weapon id from what
        // gear holds now and may activate the slot again.
        NoteQuickSlotChange(slot);
        if (container)
            PutIntoCorpse(container, item);
        else
            delete item;
    }
}

// The count matters only for the selection; a kind other than the two named ones means the broad
// drop. False is returned only on a pure client, so true does not say that something was taken.
bool FULLCHARSYSTEM::DropOnDeath(CS_BASEITEMDATA* container, std::int32_t count, std::int32_t kind) {
    if (IsPureClient()) return false;
    if (kind == chardeath::DropQuickItems) {
        DropGearRange(0, chardeath::QuickRangeEnd, container);
    } else if (kind == chardeath::DropSelection) {
        std::array<chardeath_Place, chardeath::SelectionPlaces> places{};
        std::int32_t counted = 0;
        const auto consider = [&](std::uint8_t where, std::int32_t index, const CS_BASEITEMDATA* item) {
            const Def::Item* def = chardeath_Def(item);
            if (!def || chardeath_Kept(item)) return;
            if (!chardeath::IsValuable(static_cast<std::int32_t>(def->Type), static_cast<std::int32_t>(def->Flags),
                                       where == charsys::ContGear))
                return;
            const std::int32_t value = chardeath_Value(context, item);
            // Keeps the ten highest values by replacing the lowest. Free places hold -1 and so are
            // filled first; on a tie the earlier item stays. If the lowest is 120, an item worth
            // 120 is passed over and one worth 121 replaces it.
            auto least = std::min_element(places.begin(), places.end(),
                                          [](const chardeath_Place& a, const chardeath_Place& b) { return a.value < b.value; });
            if (value <= least->value) return;
            *least = chardeath_Place{value, where, index};
            ++counted;
        };
        // When fewer than two items are to be taken, the first gear slots are spared, as many as
        // the setting says. At its default of 1 the search starts at slot 1; for a count of 2 or
        // more it starts at slot 0.
        const std::int32_t start = count < 2 ? static_cast<std::int32_t>(std::clamp(GetCharSetting(34, 1.0f), 0.0f, 60.0f)) : 0;
        for (std::int32_t slot = start; slot < charsys::GearSlotCount; ++slot)
            if (const CS_BASEITEMDATA* item = gear[static_cast<std::size_t>(slot)]) consider(charsys::ContGear, slot, item);
        for (std::int32_t index = 0; index < static_cast<std::int32_t>(inventory.size()); ++index)
            if (const CS_BASEITEMDATA* item = inventory[static_cast<std::size_t>(index)].item)
                consider(charsys::ContInventory, index, item);
        // Replacements are counted too, so counted can pass ten; the minimum with the places gives
        // the number really filled. Fourteen entries and a count of 3 leave 3 to take.
        std::int32_t left = std::min({count, counted, chardeath::SelectionPlaces});
        CS_RANDOM& random = GetCsRandom();
        // Draws run over all ten places, so a free one costs a try, and the tries may end before
        // the full number is taken.
        for (std::int32_t tries = 0; tries < chardeath::SelectionTries && left > 0; ++tries) {
            chardeath_Place& place = places[static_cast<std::size_t>(random.Rand() % chardeath::SelectionPlaces)];
            if (place.value < 0) continue;
            CS_BASEITEMDATA* item = nullptr;
            if (place.container == charsys::ContGear) {
                item = TakeGearItem(place.index);
                if (item && commands) commands->AddRemoveItem(charsys::ContGear, static_cast<std::uint16_t>(place.index), 0);
            } else {
                item = RemoveInventoryItem(place.index, 1);
            }
            // Freed before the item is tested, so a slot that would not give up its item is not
            // tried again.
            place = chardeath_Place{};
            if (!item) continue;  // the slot keeps it (a blocked or fixed slot)
            PutIntoCorpse(container, item);
            --left;
        }
    } else {
        // Quick and work slots are emptied apart from kept items, while implants and armour lose
        // only the number LossCount draws. Slots 10, 11 and 25 lie between the ranges and are not
        // touched.
        DropGearRange(0, chardeath::QuickRangeEnd, container);
        DropImplants(chardeath::ImplantRangeFirst, chardeath::ImplantRangeEnd, container);
        DropArmour(chardeath::ArmourRangeFirst, chardeath::ArmourRangeEnd, container);
        DropGearRange(chardeath::WorkRangeFirst, chardeath::WorkRangeEnd, container);
        // The work slots have just been emptied, so the build state goes with them. A buildType
        // left set would also keep the movement factor at three quarters.
        buildType = 0;
        buildDuration = 0.0f;
        buildTimeLeft = 0.0f;
        buildTarget = 0;
        for (CS_INVENTRY& entry : inventory) {
            CS_BASEITEMDATA* item = entry.item;
            if (!item || chardeath_Kept(item)) continue;
            UpdateLoad(item, nullptr, false);
            // The entry is emptied but stays in the vector, because removing it here would upset
            // the running loop; CompactInventory comes after it.
            entry.item = nullptr;
            entry.column = entry.row = 255;
            PutIntoCorpse(container, item);
        }
        if (IsServer()) {
            if (commands) commands->AddCommandAction(chardeath::CommandActionDrop);
            CompactInventory();
        }
    }
    // Adds the load up afresh from what is left, whatever the single UpdateLoad calls made of it,
    // and adjusts movement if the change is large enough.
    RecountLoad();
    return true;
}
