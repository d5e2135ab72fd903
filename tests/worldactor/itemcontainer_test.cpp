// The player's container views: positions, stacking, the record they write back and
// the trader's goods and prices.
#include "worldactor/actors/itemcontainer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/itemrecords.h"
#include "tests/worldactor/itemtestdefs.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/csrandom.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The caller owns the returned item until a container takes it, so tests free the ones they never
// add with DeleteItemData. Creation looks up item rows, so the fixture's database must be loaded
// first.
CS_BASEITEMDATA* itemcontainer_test_New(std::uint16_t type, std::int32_t count = 1) {
    CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateNewItem(nullptr, type, 0.0f, 0.0f, 0);
    if (count > 1) item->SetStackCount(count);  // a single item has no count section
    return item;
}

class ItemContainer : public itemtestdefs::Fixture {
protected:
    // As a fixture member the view outlives TearDown, so it is destroyed after
    // Def::DestroyDatabase has run.
    ITEMCON_PLAYER container{nullptr, nullptr};
};

// Three rifles take 0, 1 and 2. Once 1 is emptied the next rifle goes there, and only when no gap
// is left does one go to 3.
TEST_F(ItemContainer, AddFillsTheFirstEmptyPositionElseOneAfterTheHighest) {
    EXPECT_EQ(container.GetKind(), 0);
    EXPECT_EQ(container.GetItemCount(), 0);
    EXPECT_EQ(container.GetSlotCount(), 0);
    CS_BASEITEMDATA* a = itemcontainer_test_New(itemtestdefs::Rifle);
    CS_BASEITEMDATA* b = itemcontainer_test_New(itemtestdefs::Rifle);
    CS_BASEITEMDATA* c = itemcontainer_test_New(itemtestdefs::Rifle);
    EXPECT_EQ(container.AddItem(a), a);
    EXPECT_EQ(container.AddItem(b), b);
    EXPECT_EQ(container.AddItem(c), c);
    EXPECT_EQ(container.GetItemAt(0), a);
    EXPECT_EQ(container.GetItemAt(2), c);
    EXPECT_EQ(container.GetSlotCount(), 3);

    // The view gives up ownership of an item it hands back, so the unique_ptr has to free it.
    std::unique_ptr<CS_BASEITEMDATA> taken(container.SetItemAt(1, nullptr));
    EXPECT_EQ(taken.get(), b) << "emptying hands the item back";
    EXPECT_EQ(container.GetItemAt(1), nullptr);
    EXPECT_EQ(container.GetItemCount(), 2);
    // The slot count runs to the highest used position and counts gaps, so it stays 3 while the
    // item count drops to 2.
    EXPECT_EQ(container.GetSlotCount(), 3);
    CS_BASEITEMDATA* d = itemcontainer_test_New(itemtestdefs::Rifle);
    container.AddItem(d);
    EXPECT_EQ(container.GetItemAt(1), d) << "the emptied position is filled first";
    CS_BASEITEMDATA* e = itemcontainer_test_New(itemtestdefs::Rifle);
    container.AddItem(e);
    EXPECT_EQ(container.GetItemAt(3), e);
    // The return value is the same as for a fresh add, so the count of 4 on the next line is what
    // proves nothing was added.
    EXPECT_EQ(container.AddItem(e), e) << "an item held already is not added twice";
    EXPECT_EQ(container.GetItemCount(), 4);
    EXPECT_EQ(container.AddItem(nullptr), nullptr);
}

// Positions 40 and -1 lie outside the view, so SetItemAt falls back to adding and returns null
// because nothing was replaced. Only a position inside the view, such as 0 at the end, swaps
// items.
TEST_F(ItemContainer, PutAtAPositionPastTheSizeAdds) {
    CS_BASEITEMDATA* a = itemcontainer_test_New(itemtestdefs::Rifle);
    EXPECT_EQ(container.SetItemAt(40, a), nullptr);
    EXPECT_EQ(container.GetItemAt(0), a) << "added at the first position";
    EXPECT_EQ(container.GetItemAt(40), nullptr);
    CS_BASEITEMDATA* b = itemcontainer_test_New(itemtestdefs::Rifle);
    EXPECT_EQ(container.SetItemAt(-1, b), nullptr);
    EXPECT_EQ(container.GetItemAt(1), b);
    CS_BASEITEMDATA* c = itemcontainer_test_New(itemtestdefs::Rifle);
    std::unique_ptr<CS_BASEITEMDATA> previous(container.SetItemAt(0, c));
    EXPECT_EQ(previous.get(), a) << "replacing hands the old item back";
    EXPECT_EQ(container.GetItemAt(0), c);
    EXPECT_EQ(container.GetItemAt(-1), nullptr);
}

// Joining depends on the sum: 100 + 20 fits in one stack, while 120 + 130 = 250 does not, and the
// newcomer gets a position of its own.
TEST_F(ItemContainer, StackableItemsJoinAStack) {
    CS_BASEITEMDATA* stack = itemcontainer_test_New(itemtestdefs::Ammo, 100);
    container.AddItem(stack);
    container.AddItem(itemcontainer_test_New(itemtestdefs::Rifle));
    CS_BASEITEMDATA* more = itemcontainer_test_New(itemtestdefs::Ammo, 20);
    EXPECT_TRUE(container.HasStackable(more));
    EXPECT_EQ(container.FindStackable(more), stack);
    // AddItem may return another item than the one passed in. After a join the count lives in the
    // returned stack, and the test neither uses nor frees the item it passed.
    EXPECT_EQ(container.AddItem(more), stack) << "the stack that took it";
    EXPECT_EQ(stack->GetStackCount(), 120);
    EXPECT_EQ(container.GetItemCount(), 2);
    CS_BASEITEMDATA* tooMany = itemcontainer_test_New(itemtestdefs::Ammo, 130);
    EXPECT_FALSE(container.HasStackable(tooMany));
    EXPECT_EQ(container.AddItem(tooMany), tooMany);
    EXPECT_EQ(container.GetItemAt(2), tooMany);
    // A rifle already lies at position 1, yet no match is found, because the Rifle row is not
    // stackable. This one is never added and must be freed by hand.
    CS_BASEITEMDATA* rifle = itemcontainer_test_New(itemtestdefs::Rifle);
    EXPECT_EQ(container.FindStackable(rifle), nullptr);
    EXPECT_EQ(container.FindStackable(nullptr), nullptr);
    DeleteItemData(rifle);
}

// Shuffles the items first, so that order of arrival and order of position differ, then checks
// that a record read into a second view writes the same bytes again.
TEST_F(ItemContainer, ContentsWriteBackAsOneRecordAndReadIntoANewView) {
    for (int i = 0; i < 33; ++i) container.AddItem(itemcontainer_test_New(itemtestdefs::Rifle));
    std::unique_ptr<CS_BASEITEMDATA> gap(container.SetItemAt(5, nullptr));
    // release() passes the rifle from 5 to the view; without it both would own the item. The count
    // stays 32, position 5 stays empty, and the ammunition added next brings it to 33 by filling
    // 5.
    std::unique_ptr<CS_BASEITEMDATA> seventh(container.SetItemAt(7, gap.release()));
    ASSERT_NE(seventh, nullptr);  // the view writes by position, not by when items came
    container.AddItem(itemcontainer_test_New(itemtestdefs::Ammo, 17));
    ASSERT_EQ(container.GetItemCount(), 33);

    Bytes buffer(10000);
    const std::int32_t written = container.WriteRecord(buffer.data(), static_cast<std::int32_t>(buffer.size()));
    ASSERT_GT(written, 0);
    EXPECT_EQ(buffer[0] | (buffer[1] << 8), itemrecord::ContainerType);
    // One byte short gives 0, not a partial record. The copy below is read from this same buffer,
    // so the refused write must leave the record in it readable.
    EXPECT_EQ(container.WriteRecord(buffer.data(), written - 1), 0) << "too small a buffer";

    std::unique_ptr<ITEMCON_PLAYER> copy(CreatePlayerItemContainer(nullptr, nullptr, 0, buffer.data(), written));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetKind(), 0);
    ASSERT_EQ(copy->GetItemCount(), 33);
    EXPECT_EQ(copy->GetItemAt(5)->GetType(), itemtestdefs::Ammo);
    EXPECT_EQ(copy->GetItemAt(7)->GetType(), itemtestdefs::Rifle);
    EXPECT_EQ(copy->GetItemAt(5)->GetStackCount(), 17) << "the ammunition took the emptied place";
    Bytes again(10000);
    EXPECT_EQ(copy->WriteRecord(again.data(), 10000), written);
    // Both buffers are larger than the record, so just the written part is compared.
    EXPECT_EQ(Bytes(again.begin(), again.begin() + written), Bytes(buffer.begin(), buffer.begin() + written));
}

// With room the empty record takes 3 bytes, the two-byte type 100 and a zero. Two bytes of room
// still hold the type alone, and one byte holds nothing, so 0 comes back.
TEST_F(ItemContainer, AnEmptyViewWritesAnEmptyContainerRecord) {
    Bytes buffer(16);
    EXPECT_EQ(container.WriteRecord(buffer.data(), 16), 3);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), (Bytes{100, 0, 0}));
    EXPECT_EQ(container.WriteRecord(buffer.data(), 2), 2) << "an empty container is a bare type";
    EXPECT_EQ(container.WriteRecord(buffer.data(), 1), 0);
    container.AddItem(itemcontainer_test_New(itemtestdefs::Ammo));
    EXPECT_EQ(container.WriteRecord(buffer.data(), 2), 0) << "a full one is not cut to its type";
}

// For kind 0 a bad record still yields a view, so callers get an empty container and not null.
// Null is kept for kinds the function does not make, here 2 and 255, with or without data.
TEST_F(ItemContainer, AnUnreadableRecordGivesAnEmptyViewAndALogLine) {
    const Bytes bad{100, 0, 0x08, 9, 0, 3};
    std::unique_ptr<ITEMCON_PLAYER> view(
        CreatePlayerItemContainer(nullptr, nullptr, 0, bad.data(), static_cast<std::int32_t>(bad.size())));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetItemCount(), 0);
    EXPECT_NE(logs.ErrorLog().find("contents size wrong"), std::string::npos) << logs.ErrorLog();
    // One byte cannot even hold the two-byte type, and a direct call reports that by returning
    // false.
    EXPECT_FALSE(container.FillFromRecord(bad.data(), 1));
    std::unique_ptr<ITEMCON_PLAYER> none(CreatePlayerItemContainer(nullptr, nullptr, 0, nullptr, 0));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetItemCount(), 0);
    EXPECT_EQ(CreatePlayerItemContainer(nullptr, nullptr, 2, bad.data(), 6), nullptr);
    EXPECT_EQ(CreatePlayerItemContainer(nullptr, nullptr, 255, nullptr, 0), nullptr);
}

// The rifle's row has a base price of 1000, so the zeros come from the kind of view and not from a
// missing price.
TEST_F(ItemContainer, AContainerViewHasNoPrices) {
    container.AddItem(itemcontainer_test_New(itemtestdefs::Rifle));
    EXPECT_EQ(container.GetBuyPrice(0, 1.0f), 0.0f);
    EXPECT_EQ(container.GetSellPrice(container.GetItemAt(0), 1.0f), 0.0f);
}

// Builds a list as the trader view reads it: a 16-bit count, one quality byte, then six bytes for
// each good, a 16-bit type and a 32-bit price. Two goods make 3 + 2 * 6 = 15 bytes.
Bytes itemcontainer_test_TradeList(std::uint8_t quality, const std::vector<std::pair<std::uint16_t, std::int32_t>>& goods) {
    Bytes list{static_cast<std::uint8_t>(goods.size()), static_cast<std::uint8_t>(goods.size() >> 8), quality};
    for (const auto& [type, price] : goods) {
        list.push_back(static_cast<std::uint8_t>(type));
        list.push_back(static_cast<std::uint8_t>(type >> 8));
        // Low byte first: 1200 is 0x04B0 and goes out as B0 04 00 00. The cast to unsigned keeps
        // the sign bit out of the shifts.
        for (int b = 0; b < 4; ++b) list.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(price) >> (8 * b)));
    }
    return list;
}

TEST_F(ItemContainer, TraderGoodsAndPrices) {
    CS_SEQUENCERANDOM rolls({0});  // the goods' qualities exactly as listed
    // The scope refers to rolls, which is declared first and so is destroyed after it.
    CS_RANDOMSCOPE fixed(rolls);
    const Bytes list = itemcontainer_test_TradeList(128, {{itemtestdefs::Ammo, 50}, {itemtestdefs::Rifle, 1200}});
    std::unique_ptr<ITEMCON_PLAYER> view(
        CreatePlayerItemContainer(nullptr, nullptr, 1, list.data(), static_cast<std::int32_t>(list.size())));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetKind(), 1);
    ASSERT_EQ(view->GetItemCount(), 2);
    EXPECT_EQ(view->GetItemAt(1)->GetType(), itemtestdefs::Rifle);
    ASSERT_EQ(view->GetItemAt(1)->GetConditionCount(), 3);
    EXPECT_EQ(view->GetItemAt(1)->GetCondition(1), 128) << "the list's quality";
    // Buying starts from the list's price, and the factor falls as the second argument rises: 1200
    // * 0.8 = 960 at 1.0, but 50 * 1.3 = 65 at 0.5.
    EXPECT_FLOAT_EQ(view->GetBuyPrice(1, 1.0f), 1200.0f * 0.8f);
    EXPECT_FLOAT_EQ(view->GetBuyPrice(0, 0.5f), 50.0f * 1.3f);
    EXPECT_EQ(view->GetBuyPrice(2, 1.0f), 0.0f);
    EXPECT_EQ(view->GetBuyPrice(-1, 1.0f), 0.0f);

    CS_BASEITEMDATA* rifle = itemcontainer_test_New(itemtestdefs::Rifle);
    // Selling starts from the row's base price of 1000, not the listed 1200: 1000 * 0.2625 * 0.8 =
    // 210.
    EXPECT_FLOAT_EQ(view->GetSellPrice(rifle, 0.8f), 1000.0f * 0.2625f * 0.8f);
    const std::uint8_t mark = 1;
    // An entry of one of these special kinds is enough to make an otherwise sellable rifle worth
    // 0.
    for (std::uint8_t kind : {2, 3, 4, 8}) {
        CS_BASEITEMDATA* marked = itemcontainer_test_New(itemtestdefs::Rifle);
        marked->SetSpecial(kind, testsupport::SpecialEntry(kind, {mark}).data());
        EXPECT_EQ(view->GetSellPrice(marked, 1.0f), 0.0f) << int(kind);
        DeleteItemData(marked);
    }
    CS_BASEITEMDATA* unknown = itemcontainer_test_New(itemtestdefs::Unknown);
    EXPECT_EQ(view->GetSellPrice(unknown, 1.0f), 0.0f);
    EXPECT_EQ(view->GetSellPrice(nullptr, 1.0f), 0.0f);
    DeleteItemData(rifle);
    DeleteItemData(unknown);
}

// A count of 0xFFFF marks a trader who only buys, and no goods follow it, but the third head byte
// must still be there.
TEST_F(ItemContainer, TradeListsThatDoNotReadGiveNoGoods) {
    const Bytes buyer{0xFF, 0xFF};
    ITEMTRADE_PLAYER buyerOnly(nullptr, nullptr);
    EXPECT_FALSE(buyerOnly.FillFromTradeList(buyer.data(), 2)) << "shorter than its head";
    const Bytes buyerHead{0xFF, 0xFF, 0};
    EXPECT_TRUE(buyerOnly.FillFromTradeList(buyerHead.data(), 3));
    EXPECT_TRUE(buyerOnly.IsBuyerOnly());
    EXPECT_EQ(buyerOnly.GetItemCount(), 0);

    Bytes list = itemcontainer_test_TradeList(1, {{itemtestdefs::Ammo, 5}, {itemtestdefs::Rifle, 7}});
    // Of the 15 bytes, 14 lose the end of the last price and 4 stop inside the first type. The
    // first good is whole in the 14, yet none is kept.
    for (std::size_t cut : {list.size() - 1, std::size_t{4}}) {
        ITEMTRADE_PLAYER trader(nullptr, nullptr);
        EXPECT_FALSE(trader.FillFromTradeList(list.data(), static_cast<std::int32_t>(cut))) << cut;
        EXPECT_EQ(trader.GetItemCount(), 0);
    }
    // 200 goods would need 3 + 200 * 6 = 1203 bytes, so the count is checked against the size
    // passed in.
    list[0] = 200;  // claims more goods than it carries
    ITEMTRADE_PLAYER trader(nullptr, nullptr);
    EXPECT_FALSE(trader.FillFromTradeList(list.data(), static_cast<std::int32_t>(list.size())));
    EXPECT_NE(logs.ErrorLog().find("trade list of"), std::string::npos);
}

}  // namespace
