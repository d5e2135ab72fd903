/*
 * Plays a container or trader in the world: it hands its content bytes to a player who opens it
 * and answers the messages that come back, noting them for the test. Items are kept only in
 * serialized form, so SetItems writes a record and ReadItems builds new items from it.
 */
#include "tests/support/testcontainer.h"

#include <cstring>

#include "worldactor/actors/itemcontainer.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/player/baseplayercharsys.h"

namespace testsupport {

TestContainer::TestContainer(HOSTCONTEXT* context, std::uint32_t id, std::uint32_t owner)
    : BASEWORLDACTOR(context), owner(owner) {
    SetId(id);
}

std::int32_t TestContainer::ProcessMessage(std::uint32_t code, std::int32_t size, void* data) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    // A known code with another size or a null block is not handled here but falls through to the
    // base class.
    if (code == Released && size == 4 && data) {
        std::uint32_t id = 0;
        std::memcpy(&id, bytes, 4);
        releasedBy.push_back(id);
        return 1;
    }
    if (code == Contents && size == 24 && data) {
        const std::uint8_t* record = nullptr;
        std::uint16_t length = 0;
        // The block carries a pointer to the record at 8 and its 16-bit length at 16. The bytes
        // are copied below, so the sender's buffer need not outlive the call.
        std::memcpy(&record, bytes + 8, sizeof record);
        std::memcpy(&length, bytes + 16, sizeof length);
        // Counts returns that leave the contents unchanged too, such as a null record or one sent
        // to a trader.
        ++contentsReturned;
        // A trader's goods are its trade list: what a buyer's view of them writes back
        // (an item record) is no trade list, and buying only ever copies a good.
        if (record && kind == 0) contents.assign(record, record + length);
        return 1;
    }
    if (code == OwnerId && size == 20 && data) {
        ++ownerAsked;
        // Only the first 4 of the 20 bytes are written.
        std::memcpy(bytes, &owner, 4);
        return 1;
    }
    return BASEWORLDACTOR::ProcessMessage(code, size, data);
}

void TestContainer::SetItems(std::vector<CS_BASEITEMDATA*> items) {
    std::vector<const CS_BASEITEMDATA*> held(items.begin(), items.end());
    // Working space for the record, cut to the written length afterwards.
    contents.assign(4096, 0);
    const std::int32_t written =
        WriteContainerRecord(held, contents.data(), static_cast<std::int32_t>(contents.size()));
    contents.resize(static_cast<std::size_t>(written));
    // Takes ownership of the items; they must live until the record is written, because held
    // points to the same objects.
    for (CS_BASEITEMDATA* item : items) DeleteItemData(item);
}

bool TestContainer::OpenFor(BASEPLAYERCHARSYS& player) {
    // The length travels as 16 bits, so contents must stay within 65535 bytes.
    return player.UseContainer(this, kind, contents.empty() ? nullptr : contents.data(),
                               static_cast<std::uint16_t>(contents.size()));
}

std::vector<CS_BASEITEMDATA*> TestContainer::ReadItems() const {
    std::vector<CS_BASEITEMDATA*> out;
    if (contents.empty()) return out;
    // The record becomes a temporary holder, from which each content item is created separately,
    // so deleting the holder leaves the returned items usable.
    CS_BASEITEMDATA* holder = CS_BASEITEMDATA::CreateFromRecord(
        GetContext(), contents.data(), static_cast<std::int32_t>(contents.size()));
    if (!holder) return out;
    for (std::int32_t i = 0; i < holder->GetContentCount(); ++i)
        if (CS_BASEITEMDATA* item = holder->CreateContentItem(i)) out.push_back(item);
    DeleteItemData(holder);
    return out;
}

TestTrader::TestTrader(HOSTCONTEXT* context, std::uint32_t id, std::uint32_t owner, const std::vector<Good>& goods,
                       std::uint8_t quality)
    : TestContainer(context, id, owner) {
    kind = 1;
    contents = TradeList(goods, quality);
}

std::vector<std::uint8_t> TestTrader::TradeList(const std::vector<Good>& goods, std::uint8_t quality) {
    // Count (2 bytes), quality (1), then 6 bytes per good: type (2) and price (4). Two goods take
    // 15 bytes, the second with its type at 9 and price at 11.
    std::vector<std::uint8_t> list(3 + goods.size() * 6);
    const auto count = static_cast<std::uint16_t>(goods.size());
    std::memcpy(list.data(), &count, 2);
    list[2] = quality;
    for (std::size_t i = 0; i < goods.size(); ++i) {
        std::memcpy(list.data() + 3 + i * 6, &goods[i].type, 2);
        std::memcpy(list.data() + 5 + i * 6, &goods[i].price, 4);
    }
    return list;
}

}  // namespace testsupport
