#include "tests/support/itemstore.h"

#include <cstring>

#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "tests/support/testcharsystem.h"
#include "worldactor/player/baseplayercharsys.h"

namespace testsupport {

namespace {

template <class T>
T itemstore_Get(const void* block, std::size_t at) {
    // Copying bytes avoids alignment and aliasing trouble; T alone decides how many bytes are
    // read, so callers check the block size first.
    T value{};
    std::memcpy(&value, static_cast<const std::uint8_t*>(block) + at, sizeof value);
    return value;
}

template <class T>
void itemstore_Put(void* block, std::size_t at, T value) {
    std::memcpy(static_cast<std::uint8_t*>(block) + at, &value, sizeof value);
}

}  // namespace

ItemStore::~ItemStore() {
    // Message 210 can leave one item at two positions, so the set makes sure each pointer is
    // deleted once.
    std::set<CS_BASEITEMDATA*> held;
    for (auto& [place, item] : slots) held.insert(item);
    for (CS_BASEITEMDATA* item : held) DeleteItemData(item);
}

void ItemStore::Install(TESTCHARSYSTEM* cs, BASEPLAYERCHARSYS* share) {
    cs->SetAnswer(129, [this](std::int32_t size, void* data) {
        if (size != 24) return false;
        itemstore_Put(data, 8, Take(2, itemstore_Get<std::uint16_t>(data, 2)));
        return true;
    });
    cs->SetAnswer(128, [this](std::int32_t size, void* data) {
        return size == 24 && Place(2, itemstore_Get<std::uint16_t>(data, 2), itemstore_Get<CS_BASEITEMDATA*>(data, 8));
    });
    cs->SetAnswer(165, [this](std::int32_t size, void* data) {
        if (size != 24) return false;
        const auto sub = itemstore_Get<std::uint8_t>(data, 2);
        // Sub-kind 1 means kind 16, 2 means 17, and any other value falls to kind 3.
        const int kind = sub == 1 ? 16 : (sub == 2 ? 17 : 3);
        const auto position = itemstore_Get<std::uint16_t>(data, 4);
        // An item in the block means put; null means take, answered at offset 16 and still handled
        // when the slot was empty.
        if (auto* item = itemstore_Get<CS_BASEITEMDATA*>(data, 8)) return Place(kind, position, item);
        itemstore_Put(data, 16, Take(kind, position));
        return true;
    });
    cs->SetAnswer(184, [this](std::int32_t size, void* data) {
        if (size != 24) return false;
        const auto position = itemstore_Get<std::uint16_t>(data, 2);
        if (auto* item = itemstore_Get<CS_BASEITEMDATA*>(data, 8)) return Place(18, position, item);
        itemstore_Put(data, 8, Take(18, position));
        return true;
    });
    cs->SetAnswer(186, [this](std::int32_t size, void* data) {
        if (size != 16 || itemstore_Get<std::uint8_t>(data, 2) != 18) return false;
        itemstore_Put(data, 8, At(18, itemstore_Get<std::uint16_t>(data, 4)));
        return true;
    });
    cs->SetAnswer(210, [this](std::int32_t size, void* data) {
        if (size != 24) return false;
        const auto position = itemstore_Get<std::uint16_t>(data, 2);
        // A stuck position reports failure and keeps its content. Otherwise this write skips
        // Place's checks: it replaces what is there without deleting it, and null empties the
        // slot.
        if (stuck.count(position)) return false;
        auto* item = itemstore_Get<CS_BASEITEMDATA*>(data, 8);
        if (item)
            slots[{18, position}] = item;
        else
            slots.erase({18, position});
        return true;
    });
    cs->SetAnswer(166, [share](std::int32_t size, void* data) {
        if (size != 24) return false;
        // Repacks the message for the share: container at 0, item at 8. The position is passed on
        // only for a take, whose result is copied back from offset 16.
        std::uint8_t block[24] = {};
        itemstore_Put(block, 0, itemstore_Get<std::uint16_t>(data, 2));
        auto* item = itemstore_Get<CS_BASEITEMDATA*>(data, 8);
        if (!item) itemstore_Put(block, 2, itemstore_Get<std::uint16_t>(data, 4));
        itemstore_Put(block, 8, item);
        const bool handled = share->Receive(8009, sizeof block, block);
        if (!item) itemstore_Put(data, 16, itemstore_Get<CS_BASEITEMDATA*>(block, 16));
        return handled;
    });
    cs->SetAnswer(138, [this](std::int32_t size, void* data) {
        if (size != 24 || !answersFactor || itemstore_Get<std::uint16_t>(data, 2) != 26) return false;
        itemstore_Put(data, 16, tradeFactor);
        return true;
    });
    cs->SetAnswer(126, [this](std::int32_t size, void* data) {
        if (size != 40 || refuseMoney) return false;
        // The amount is signed, so a negative one lowers the money; no lower bound is applied.
        money += itemstore_Get<std::int32_t>(data, 4);
        return true;
    });
    for (std::int32_t id : {163, 174, 204}) cs->SetAnswer(id, [](std::int32_t, void*) { return true; });
}

CS_BASEITEMDATA* ItemStore::At(int kind, int position) const {
    auto it = slots.find({kind, position});
    return it == slots.end() ? nullptr : it->second;
}

CS_BASEITEMDATA* ItemStore::Take(int kind, int position) {
    CS_BASEITEMDATA* item = At(kind, position);
    // Erasing the slot ends the store's ownership, so the destructor will not delete the item.
    slots.erase({kind, position});
    return item;
}

bool ItemStore::Place(int kind, int position, CS_BASEITEMDATA* item) {
    // On false the item stays the caller's; an occupied slot is never overwritten here.
    if (refusePut.count(kind) || At(kind, position)) return false;
    slots[{kind, position}] = item;
    return true;
}

}  // namespace testsupport
