// The record's answers to the item windows' message-108 questions over the sample: the
// trade lists by index and their grid places, usability of an item and of a type, with
// their refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/worldactor/charsys/charcontainersfixture.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace chargridanswers_test {

using charconttest::Containers;
using charsystest::Role;

constexpr std::uint16_t Ammo = 103, Cell = 122, LaserPistol = 120, Starter = 2300;

// Copies the bytes in, so the offset needs no alignment. The block must already be long enough.
template <class T>
void Put(std::vector<std::uint8_t>& block, std::size_t at, T value) {
    std::memcpy(block.data() + at, &value, sizeof value);
}
// The counterpart of Put, with the same condition on the block's size.
template <class T>
T Get(const std::vector<std::uint8_t>& block, std::size_t at) {
    T value{};
    std::memcpy(&value, block.data() + at, sizeof value);
    return value;
}

// A message-108 block of the size with the sub-command first.
std::vector<std::uint8_t> Block(std::uint16_t sub, std::size_t size) {
    std::vector<std::uint8_t> block(size, 0);
    Put(block, 0, sub);
    return block;
}

// The first two bytes of the block serve as the message code too, so a question and its code
// cannot disagree. Answers are written into the caller's block.
bool Ask(FULLCHARSYSTEM& record, std::vector<std::uint8_t>& block) {
    std::uint16_t sub = 0;
    std::memcpy(&sub, block.data(), sizeof sub);
    return record.ReceiveLocalMessage(sub, static_cast<std::int32_t>(block.size()), block.data());
}

class GridAnswers : public Containers {};

// One set of checks runs over both trade lists, whose codes differ but whose blocks agree: the
// index at 4, the column at 8, the row at 9 and the item pointer at 16. Place 1 * 256 + 2 splits
// into row 1 and column 2, while 0xFFFF gives 255 for both.
TEST_F(GridAnswers, TheTradeListsAnswerByIndexAndKeepTheirGridPlaces) {
    FULLCHARSYSTEM& r = Make(Role::Offline);
    CS_BASEITEMDATA* offered = Item(Ammo, 3);
    CS_BASEITEMDATA* partners = Item(Cell);
    ASSERT_TRUE(r.PutTradeItem(1 * 256 + 2, offered));
    ASSERT_TRUE(r.PutTradePartnerItem(0xFFFF, partners));
    struct Case {
        std::uint16_t count, entry, place;
        CS_BASEITEMDATA* item;
        std::uint8_t column, row;
    };
    for (const Case& c : {Case{57, 54, 55, offered, 2, 1}, Case{61, 58, 59, partners, 255, 255}}) {
        SCOPED_TRACE(c.count);
        auto count = Block(c.count, 8);
        ASSERT_TRUE(Ask(r, count));
        EXPECT_EQ(Get<std::int32_t>(count, 4), 1);
        auto entry = Block(c.entry, 24);
        ASSERT_TRUE(Ask(r, entry));
        EXPECT_EQ(entry[8], c.column);
        EXPECT_EQ(entry[9], c.row);
        EXPECT_EQ(Get<CS_BASEITEMDATA*>(entry, 16), c.item);
        auto place = Block(c.place, 24);
        // The block is zeroed, so the index at 4 is 0, the only entry of the list. Asking for the
        // entry again shows that the new place was stored.
        place[8] = 4;
        place[9] = 6;
        ASSERT_TRUE(Ask(r, place));
        entry = Block(c.entry, 24);
        ASSERT_TRUE(Ask(r, entry));
        EXPECT_EQ(entry[8], 4);
        EXPECT_EQ(entry[9], 6);
        // The list holds one item, so index 1 is the first past its end.
        for (std::int32_t index : {1, -1}) {
            auto outside = Block(c.entry, 24);
            Put(outside, 4, index);
            EXPECT_FALSE(Ask(r, outside)) << "index " << index;
            auto placeOutside = Block(c.place, 24);
            Put(placeOutside, 4, index);
            EXPECT_FALSE(Ask(r, placeOutside));
        }
        auto shortBlock = Block(c.entry, 16);
        EXPECT_FALSE(Ask(r, shortBlock)) << "too short for the item at 16";
    }
    EXPECT_EQ(r.inventory.size(), 0u) << "the inventory is not touched";
}

TEST_F(GridAnswers, UsabilityFollowsTheRecordsOwnRuleForItemsAndTypes) {
    FULLCHARSYSTEM& r = Make(Role::Offline);
    CS_BASEITEMDATA* pistol = Item(LaserPistol);
    CS_BASEITEMDATA* ammo = Item(Ammo);
    CS_BASEITEMDATA* starter = Item(Starter);
    r.inventory.push_back({pistol, 255, 255});
    r.inventory.push_back({ammo, 255, 255});
    r.inventory.push_back({starter, 255, 255});
    // Question 108 carries the item's address at 8, and question 162 carries a bare 16-bit type
    // there. The answer is the return value itself.
    auto usable = [&](const CS_BASEITEMDATA* item) {
        auto block = Block(108, 16);
        Put(block, 8, item);
        return Ask(r, block);
    };
    auto usableType = [&](std::uint16_t type) {
        auto block = Block(162, 16);
        Put(block, 8, type);
        return Ask(r, block);
    };
    EXPECT_TRUE(usable(ammo));
    EXPECT_TRUE(usable(starter));
    EXPECT_TRUE(usableType(Ammo));
    // Each answer is compared with a direct call of the record's own rule, so the test holds
    // whether or not this character may use the pistol.
    for (CS_BASEITEMDATA* item : {pistol, ammo, starter}) {
        EXPECT_EQ(usable(item), r.CanUseItemRecord(item)) << item->GetType();
        EXPECT_EQ(usableType(item->GetType()), r.CanUseItem(item->GetType(), nullptr)) << item->GetType();
    }
    EXPECT_FALSE(usable(nullptr)) << "no item";
    // A locked weapon hand: weapons no longer, ammunition still.
    r.weaponLockCount = 1;
    EXPECT_FALSE(usable(pistol));
    EXPECT_FALSE(usableType(LaserPistol));
    EXPECT_TRUE(usable(ammo));
    // The pointer at 8 needs 16 bytes, so 12 are refused before it is read.
    auto shortBlock = Block(108, 12);
    EXPECT_FALSE(Ask(r, shortBlock));
}

}  // namespace chargridanswers_test
