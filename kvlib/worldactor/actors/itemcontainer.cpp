/*
 * Keeps items in a list of position and item pairs, stacks and swaps them, turns them into a
 * record and back, and prices a trader's goods. The factory at the end picks the class by kind and
 * fills it: a plain container unpacks its record item by item through AddItem, while a trader
 * appends its goods directly so that positions and prices stay in step. An item in the list
 * belongs to the container and is destroyed with it, unless SetItemAt hands it back first. Entries
 * are emptied but not erased, so the list may hold null items and the code that walks it has to
 * allow for them.
 */
#include "worldactor/actors/itemcontainer.h"

#include <algorithm>
#include <memory>
#include <new>
#include <span>

#include "definitions/definitions.h"
#include "definitions/gameplaysettings.h"
#include "definitions/itemdefs.h"
#include "host/errorlog.h"
#include "worldactor/charsys/baseitemdata.h"

namespace {

constexpr std::uint16_t itemcontainer_BuyerOnly = 0xFFFF;
constexpr std::size_t itemcontainer_GoodSize = 6;  // u16 type, i32 price
// Items the trader never buys: those carrying one of these property blocks.
constexpr std::uint8_t itemcontainer_UnsellableKinds[] = {2, 3, 4, 8};
constexpr float itemcontainer_SellShare = 0.2625f;
constexpr float itemcontainer_BuyBase = 1.8f;

}  // namespace

ITEMCON_PLAYER::ITEMCON_PLAYER(HOSTCONTEXT* context, BASEWORLDACTOR* owner) : context(context), owner(owner) {}

// Emptied positions are handed over as null too, so DeleteItemData has to accept null.
ITEMCON_PLAYER::~ITEMCON_PLAYER() {
    for (Entry& entry : entries) DeleteItemData(entry.item);
}

// The returned pointer points into the vector, so it holds only until the next push_back.
ITEMCON_PLAYER::Entry* ITEMCON_PLAYER::FindEntry(std::int32_t position) {
    for (Entry& entry : entries)
        if (entry.position == position) return &entry;
    return nullptr;
}

const ITEMCON_PLAYER::Entry* ITEMCON_PLAYER::FindEntry(std::int32_t position) const {
    for (const Entry& entry : entries)
        if (entry.position == position) return &entry;
    return nullptr;
}

std::int32_t ITEMCON_PLAYER::GetItemCount() const {
    // The size of the list would count emptied positions as well.
    return static_cast<std::int32_t>(
        std::count_if(entries.begin(), entries.end(), [](const Entry& entry) { return entry.item != nullptr; }));
}

CS_BASEITEMDATA* ITEMCON_PLAYER::GetItemAt(std::int32_t position) const {
    const Entry* entry = FindEntry(position);
    return entry ? entry->item : nullptr;
}

CS_BASEITEMDATA* ITEMCON_PLAYER::SetItemAt(std::int32_t position, CS_BASEITEMDATA* item) {
    // AddItem may stack the item and destroy it, so after this path the caller must not use its
    // pointer again. The null returned here says nothing about where the item went.
    if (position < 0 || position >= nextIndex) {
        AddItem(item);
        return nullptr;
    }
    // There is no stacking and no search for the item elsewhere on this path. To move a held item,
    // empty its old position first, or two entries would own the same pointer.
    if (Entry* entry = FindEntry(position)) {
        CS_BASEITEMDATA* previous = entry->item;
        entry->item = item;
        return previous;
    }
    if (item) entries.push_back({position, item});
    return nullptr;
}

CS_BASEITEMDATA* ITEMCON_PLAYER::FindStackable(const CS_BASEITEMDATA* item) const {
    if (!item) return nullptr;
    // The item itself is passed over, so an item already held can be asked about without matching
    // itself. The first match in list order wins.
    for (const Entry& entry : entries)
        if (entry.item && entry.item != item && entry.item->CanMerge(item)) return entry.item;
    return nullptr;
}

CS_BASEITEMDATA* ITEMCON_PLAYER::AddItem(CS_BASEITEMDATA* item) {
    if (!item) return nullptr;
    for (const Entry& entry : entries)
        if (entry.item == item) return item;  // held already: adding it twice would free it twice
    // CanMerge only selects the stack; MergeStack can still refuse, and then the item lives on and
    // gets a position of its own below.
    if (CS_BASEITEMDATA* stack = FindStackable(item); stack && stack->MergeStack(item)) {
        DeleteItemData(item);
        return stack;
    }
    Entry* empty = nullptr;
    // The lowest empty position wins, whatever the list order: with 3 and 1 both empty, the item
    // goes to 1.
    for (Entry& entry : entries)
        if (!entry.item && (!empty || entry.position < empty->position)) empty = &entry;
    if (empty) {
        empty->item = item;
        return item;
    }
    // Starting at -1 gives position 0 in an empty list. With 0, 1 and 2 occupied the new position
    // is 3 and the slot count becomes 4.
    std::int32_t highest = -1;
    for (const Entry& entry : entries) highest = std::max(highest, entry.position);
    const std::int32_t position = std::max(highest + 1, 0);
    entries.push_back({position, item});
    nextIndex = std::max(nextIndex, position + 1);
    return item;
}

std::int32_t ITEMCON_PLAYER::WriteRecord(void* buffer, std::int32_t capacity) const {
    // Only the order survives, not the gaps: items at 0, 2 and 5 are written as the first, second
    // and third content.
    std::vector<const Entry*> held;
    for (const Entry& entry : entries)
        if (entry.item) held.push_back(&entry);
    std::sort(held.begin(), held.end(), [](const Entry* a, const Entry* b) { return a->position < b->position; });
    std::vector<const CS_BASEITEMDATA*> items;
    for (const Entry* entry : held) items.push_back(entry->item);
    return WriteContainerRecord(items, buffer, capacity);
}

std::int32_t WriteContainerRecord(std::span<const CS_BASEITEMDATA* const> items, void* out, std::int32_t size) {
    // A record holding nothing but the type, low byte first, is enough to create an empty
    // container item to collect the contents in.
    const std::uint8_t bare[2] = {itemrecord::ContainerType & 0xFF, itemrecord::ContainerType >> 8};
    std::unique_ptr<CS_BASEITEMDATA, void (*)(CS_ITEMDATA*)> holder(
        CS_BASEITEMDATA::CreateFromRecord(nullptr, bare, sizeof bare), DeleteItemData);
    if (!holder) return 0;
    // Null items are skipped, but one item that does not fit gives up the whole record, so a
    // caller never gets a partial one.
    for (const CS_BASEITEMDATA* item : items) {
        if (item && !holder->AddContent(item)) {
            LogMessage("@WITEMCON_PLAYER : item %u does not fit the container record", item->GetType());
            return 0;
        }
    }
    return holder->WriteRecord(out, size);
}

bool ITEMCON_PLAYER::FillFromRecord(const void* record, std::int32_t size) {
    CS_BASEITEMDATA* holder = CS_BASEITEMDATA::CreateFromRecord(context, record, size);
    if (!holder) {
        LogMessage("@WITEMCON_PLAYER : container contents of %d bytes unreadable, the container shows empty", size);
        return false;
    }
    // Content 0 is taken each time, which keeps the order. It is removed even when no item could
    // be made from it, otherwise the loop would never end. AddItem then owns the item, and may
    // stack it onto an earlier one.
    while (holder->GetContentCount() > 0) {
        CS_BASEITEMDATA* item = holder->CreateContentItem(0);
        holder->RemoveContent(0);
        if (item) AddItem(item);
    }
    DeleteItemData(holder);
    return true;
}

float ITEMCON_PLAYER::GetBuyPrice(std::int32_t, float) const { return 0.0f; }

float ITEMCON_PLAYER::GetSellPrice(const CS_BASEITEMDATA*, float) const { return 0.0f; }

// Expects a new trader: positions count from 0 and prices are appended, so a second list would no
// longer match the positions.
bool ITEMTRADE_PLAYER::FillFromTradeList(const void* record, std::int32_t size) {
    const auto refuse = [size](const char* why) {
        LogMessage("@WITEMTRADE_PLAYER : trade list of %d bytes refused (%s)", size, why);
        return false;
    };
    if (!record || size < 3) return refuse("shorter than its head");
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(record), static_cast<std::size_t>(size));
    const std::uint16_t count = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    // This has to come before the length check, which would otherwise take the marker for 65535
    // goods.
    if (count == itemcontainer_BuyerOnly) {
        buyerOnly = true;  // the list ends at its count
        return true;
    }
    // Two goods need exactly 3 + 6 × 2 = 15 bytes. The loop below relies on this check to stay
    // inside the record.
    if (bytes.size() != 3 + itemcontainer_GoodSize * count) return refuse("its length does not match its goods");
    qualityByte = bytes[2];
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* good = bytes.data() + 3 + itemcontainer_GoodSize * i;
        const std::uint16_t type = static_cast<std::uint16_t>(good[0] | (good[1] << 8));
        // The bytes are joined unsigned, so the top one can reach the sign bit: 10 27 00 00 in hex
        // gives 10000.
        const std::int32_t price = static_cast<std::int32_t>(static_cast<std::uint32_t>(good[2]) |
                                                             (static_cast<std::uint32_t>(good[3]) << 8) |
                                                             (static_cast<std::uint32_t>(good[4]) << 16) |
                                                             (static_cast<std::uint32_t>(good[5]) << 24));
        CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateNewItem(context, type, 0.0f, qualityByte, 0);
        if (!item) return refuse("no memory");
        const std::int32_t position = static_cast<std::int32_t>(i);
        entries.push_back({position, item});  // goods never stack: each keeps its own price
        nextIndex = position + 1;
        prices.push_back(price);
    }
    return true;
}

float ITEMTRADE_PLAYER::GetBuyPrice(std::int32_t position, float tradeFactor) const {
    // AddItem can open a position beyond the listed goods, and such an item has no price. With
    // three goods, position 3 gives 0.
    if (!GetItemAt(position) || position < 0 || static_cast<std::size_t>(position) >= prices.size()) return 0.0f;
    // A higher trade factor makes buying cheaper: a list price of 200 at factor 0.5 gives 200 ×
    // 1.3 = 260 before the multiplier.
    return static_cast<float>(prices[static_cast<std::size_t>(position)]) * (itemcontainer_BuyBase - tradeFactor) *
           GPS::Entry21.Get(1.0f);
}

float ITEMTRADE_PLAYER::GetSellPrice(const CS_BASEITEMDATA* item, float tradeFactor) const {
    if (!item) return 0.0f;
    for (std::uint8_t kind : itemcontainer_UnsellableKinds)
        if (item->FindSpecial(kind)) return 0.0f;
    const Def::Item* row = FindItemDef(item->GetType());
    if (!row) return 0.0f;
    // Here a higher factor pays the player more: a base price of 200 at factor 0.5 gives 200 ×
    // 0.2625 × 0.5 = 26.25 before the multiplier.
    return static_cast<float>(row->BasePrice) * itemcontainer_SellShare * tradeFactor * GPS::Entry22.Get(1.0f);
}

// The caller owns the result and can delete it through the base pointer, as the destructor is
// virtual. Null also comes back when memory runs out. A null record or a size of 0 gives an empty
// container without a log line.
ITEMCON_PLAYER* CreatePlayerItemContainer(HOSTCONTEXT* context, BASEWORLDACTOR* owner, std::uint8_t kind,
                                          const void* record, std::int32_t size) {
    if (kind == 0) {
        auto* container = new (std::nothrow) ITEMCON_PLAYER(context, owner);
        if (container && record && size > 0) container->FillFromRecord(record, size);
        return container;
    }
    if (kind == 1) {
        auto* trader = new (std::nothrow) ITEMTRADE_PLAYER(context, owner);
        if (trader && record && size > 0) trader->FillFromTradeList(record, size);
        return trader;
    }
    return nullptr;
}
