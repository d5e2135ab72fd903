// What the character loses when it dies, through local messages 191 and 146 on a
// server-role record, every roll from a fixed sequence: worn pieces damaged and
// unequipped, the quick-access drop, the selection of the most valuable items, the
// whole drop with its command, the free implant that stays, and a corpse container
// that refuses an item.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "tests/worldactor/charsys/rulesfixture.h"
#include "worldactor/charsys/chardeath.h"
#include "worldactor/charsys/csrandom.h"

namespace {

using rulestest::Role;

// Works on a server-role record with worn pieces in the gear slots and, where something is to be
// dropped, a corpse container. Tests trigger the loss through Lose or Drop and then compare what
// stayed, what the corpse holds, what fell into the world and which commands the list was asked to
// send.
class Death : public rulestest::Fixture {
protected:
    void SetUp() override {
        rulestest::Fixture::SetUp();
        Make(Role::Server);
    }
    // The test owns the corpse, so it is freed here, before the base takes down its own parts.
    // Tests without a corpse leave it null, which delete accepts.
    void TearDown() override {
        delete corpse;
        rulestest::Fixture::TearDown();
    }
    // Local message 146 as the player's share sends it.
    bool Drop(std::int32_t count, std::uint16_t kind) {
        std::uint8_t block[24] = {};
        // The bytes of the pointer itself are sent, so a test without a corpse sends a null one.
        // In a 64-bit build it fills bytes 8 to 15, and the count follows at 16 and the kind at
        // 20.
        std::memcpy(block + 8, &corpse, sizeof corpse);
        std::memcpy(block + 16, &count, 4);
        std::memcpy(block + 20, &kind, 2);
        return record->ReceiveLocalMessage(146, sizeof block, block);
    }
    void Lose() { record->ReceiveLocalMessage(191, 0, nullptr); }
    void Armour(int first, int count, std::uint8_t condition = 200) {
        for (int slot = first; slot < first + count; ++slot) record->gear[slot] = Item(rulestest::Armour, {condition, 200});
    }
    // The end is exclusive: 39 to 47 covers the eight armour slots.
    int Filled(int first, int end) const {
        int n = 0;
        for (int slot = first; slot < end; ++slot) n += record->gear[slot] ? 1 : 0;
        return n;
    }
    // Appends, since the position given is the current count.
    void Put(std::uint16_t type) { record->PutInventoryItem(record->inventoryCount, 255, 255, Item(type), true); }

    CS_BASEITEMDATA* corpse = nullptr;
};

// The pick counts from slot 39, so 1 means slot 40. The damage is 20 plus the second roll, here
// 24, which takes the piece from 200 to 176 before it moves to the inventory.
TEST_F(Death, ThreeWornPiecesLoseExactlyOne) {
    Armour(39, 3);
    CS_SEQUENCERANDOM rolls({1, 4});  // the pick (slot 40), its damage 24
    CS_RANDOMSCOPE scope(rolls);
    Lose();
    EXPECT_EQ(rolls.Draws(), 2u);
    EXPECT_EQ(Filled(39, 47), 2);
    EXPECT_EQ(record->gear[40], nullptr);
    ASSERT_EQ(InventoryItems(), 1);
    EXPECT_EQ(record->inventory.back().item->GetCondition(0), 176);
    const auto quality = list->OfType({listcommands::SetItemQuality});
    ASSERT_EQ(quality.size(), 1u);
    EXPECT_EQ(quality[0].bytes, (std::vector<std::uint8_t>{2, 40, 0, 0, 176}));
    EXPECT_EQ(TextsSent(), std::vector<std::uint16_t>{150});
}

// The first roll plus one is the number of pieces lost. With 2 the picks are 0, 0, 1 and 2, of
// which the repeated 0 is drawn again, and the three 5s are the damage rolls.
TEST_F(Death, EightWornPiecesLoseOneToThree) {
    for (int first : {0, 1, 2}) {
        SCOPED_TRACE(first);
        // The rounds share one record, so worn pieces and inventory are emptied first; otherwise
        // the counts of one round would carry over into the next.
        for (int slot = 39; slot < 47; ++slot) {
            delete record->gear[slot];
            record->gear[slot] = nullptr;
        }
        for (CS_INVENTRY& entry : record->inventory) delete entry.item;
        record->inventory.clear();
        // The count is kept beside the vector and has to be reset together with it.
        record->inventoryCount = 0;
        Armour(39, 8);
        // The count roll, then picks (a repeat is drawn again), then the damage rolls.
        CS_SEQUENCERANDOM rolls({first, 0, 0, 1, 2, 5, 5, 5});
        CS_RANDOMSCOPE scope(rolls);
        Lose();
        EXPECT_EQ(Filled(39, 47), 8 - (first + 1));
        EXPECT_EQ(InventoryItems(), first + 1);
    }
}

// The damage is again 20 plus the roll: 3 leaves 25 - 23 = 2 and 4 leaves 1. A roll of 5 reaches
// exactly 0, and 9 would go below it but is held at 0.
TEST_F(Death, APieceAtCondition25EndsAt5LessTheRollOrAt0) {
    for (int roll : {3, 4, 5, 9}) {
        SCOPED_TRACE(roll);
        delete record->gear[39];
        record->gear[39] = Item(rulestest::Armour, {25, 200});
        for (CS_INVENTRY& entry : record->inventory) delete entry.item;
        record->inventory.clear();
        record->inventoryCount = 0;
        CS_SEQUENCERANDOM rolls({0, roll});
        CS_RANDOMSCOPE scope(rolls);
        Lose();
        ASSERT_EQ(InventoryItems(), 1);
        EXPECT_EQ(record->inventory.back().item->GetCondition(0), roll < 5 ? 5 - roll : 0);
    }
}

// Only two items qualify although three are asked for, so the drawing ends when both are taken,
// after four rolls with two of them wasted. The corpse lists them in the order they were picked.
TEST_F(Death, TheSelectionTakesTheMostValuableItemsUpToTheCount) {
    corpse = Container();
    record->gear[3] = Item(rulestest::Weapon);   // valuable
    record->gear[4] = Item(rulestest::Flagged);  // flag bit 1: kept
    record->gear[5] = Item(rulestest::Plain);    // not a valuable kind
    Put(rulestest::Drug);                        // valuable in the inventory
    Put(rulestest::Plain);
    // Places 5 and 7 are empty: wasted tries.
    CS_SEQUENCERANDOM rolls({5, 0, 7, 1});
    CS_RANDOMSCOPE scope(rolls);
    EXPECT_TRUE(Drop(3, chardeath::DropSelection));
    EXPECT_EQ(rolls.Draws(), 4u);
    ASSERT_EQ(corpse->GetContentCount(), 2);
    EXPECT_EQ(corpse->GetContentType(0), rulestest::Weapon);
    EXPECT_EQ(corpse->GetContentType(1), rulestest::Drug);
    EXPECT_EQ(record->gear[3], nullptr);
    EXPECT_NE(record->gear[4], nullptr);
    EXPECT_NE(record->gear[5], nullptr);
    EXPECT_EQ(InventoryItems(), 1);
    const auto removed = list->OfType({listcommands::RemoveItem, listcommands::RemoveItemCnt});
    ASSERT_EQ(removed.size(), 2u);
    // The first byte tells where the item was: 2 for a worn slot, here slot 3, and 3 for the
    // inventory, here position 0.
    EXPECT_EQ(removed[0].bytes, (std::vector<std::uint8_t>{2, 3, 0}));
    EXPECT_EQ(removed[1].bytes, (std::vector<std::uint8_t>{3, 0, 0}));
}

// One free implant is worn in slot 26 and another lies in the inventory. After each rule both
// places must still have one and the corpse must hold none. The ordinary implant in slot 27 is
// there so that the rules find something they may take.
TEST_F(Death, TheFreeImplantStaysThroughEveryRule) {
    const std::pair<const char*, std::function<void()>> rules[] = {
        {"lose worn pieces", [this] { Lose(); }},
        {"quick access", [this] { Drop(1, chardeath::DropQuickItems); }},
        {"selection", [this] { Drop(5, chardeath::DropSelection); }},
        {"everything", [this] { Drop(1, 0); }},
    };
    for (const auto& [name, rule] : rules) {
        SCOPED_TRACE(name);
        // A fresh corpse for each rule; the inventory is not cleared and gains one more free
        // implant per round.
        delete corpse;
        corpse = Container();
        delete record->gear[26];
        record->gear[26] = Item(rulestest::FreeImplant, {100, 100});
        delete record->gear[27];
        record->gear[27] = Item(rulestest::Implant, {100, 100});
        Put(rulestest::FreeImplant);
        CS_SEQUENCERANDOM rolls({0, 0, 1, 2, 3});
        CS_RANDOMSCOPE scope(rolls);
        rule();
        ASSERT_NE(record->gear[26], nullptr);
        EXPECT_EQ(record->gear[26]->GetType(), rulestest::FreeImplant);
        bool inInventory = false;
        for (const CS_INVENTRY& entry : record->inventory)
            inInventory |= entry.item && entry.item->GetType() == rulestest::FreeImplant;
        EXPECT_TRUE(inInventory);
        for (int i = 0; i < corpse->GetContentCount(); ++i) EXPECT_NE(corpse->GetContentType(i), rulestest::FreeImplant);
    }
}

// Only slots 0 to 9 are emptied. The work slot 12, the armour and the inventory stay, even though
// the inventory holds the same kinds of item.
TEST_F(Death, TheQuickAccessDropLeavesTheInventoryAndOtherSlots) {
    corpse = Container();
    record->gear[0] = Item(rulestest::Weapon);
    record->gear[9] = Item(rulestest::Drug);
    record->gear[12] = Item(rulestest::Plain);  // a work slot
    Armour(39, 1);
    Put(rulestest::Weapon);
    Put(rulestest::Drug);
    // Brings the stored load up to date before it is remembered, so that the difference of 2 comes
    // from the two dropped items alone.
    record->RecountLoad();
    const float load = record->load;
    EXPECT_TRUE(Drop(1, chardeath::DropQuickItems));
    EXPECT_EQ(corpse->GetContentCount(), 2);
    EXPECT_EQ(Filled(0, 10), 0);
    EXPECT_NE(record->gear[12], nullptr);
    EXPECT_NE(record->gear[39], nullptr);
    EXPECT_EQ(InventoryItems(), 2);
    EXPECT_FLOAT_EQ(record->load, load - 2.0f);
    EXPECT_TRUE(list->asked.empty());  // no command per item
}

TEST_F(Death, EverythingGoesWithTheCommandActionAndACompactInventory) {
    corpse = Container();
    record->gear[0] = Item(rulestest::Weapon);
    record->gear[13] = Item(rulestest::Plain);
    record->gear[26] = Item(rulestest::FreeImplant, {100, 100});
    record->gear[27] = Item(rulestest::Implant, {100, 100});
    Armour(39, 2);
    Put(rulestest::Drug);
    Put(rulestest::FreeImplant);
    Put(rulestest::Plain);
    // The running build action gets values other than zero, so that its reset by the drop can be
    // seen.
    record->buildType = 3;
    record->buildTimeLeft = 4.0f;
    record->buildDuration = 9.0f;
    CS_SEQUENCERANDOM rolls({0, 1, 2, 3});
    CS_RANDOMSCOPE scope(rolls);
    EXPECT_TRUE(Drop(1, 7));
    // Quick access 1, the implant 1, one armour piece (two worn: one lost), the work slot
    // 1, the inventory 2.
    EXPECT_EQ(corpse->GetContentCount(), 6);
    // Quick access and the work slots share this range and are emptied entirely, unlike the
    // implant and armour slots that follow.
    EXPECT_EQ(Filled(0, 26), 0);
    EXPECT_EQ(Filled(26, 39), 1);
    EXPECT_EQ(Filled(39, 47), 1);
    EXPECT_EQ(record->buildType, 0);
    EXPECT_EQ(record->buildTimeLeft, 0.0f);
    EXPECT_EQ(record->buildDuration, 0.0f);
    // The free implant lay between two dropped items, at position 1, and must move to 0 so that no
    // gap remains.
    ASSERT_EQ(record->inventoryCount, 1);  // compacted
    EXPECT_EQ(record->inventory[0].item->GetType(), rulestest::FreeImplant);
    const auto actions = list->OfType({listcommands::CommandAction});
    // One command covers the emptied places as a whole, while the implant and the armour piece,
    // taken from ranges that keep something, are deleted one by one.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].bytes, std::vector<std::uint8_t>{2});
    EXPECT_EQ(list->OfType({listcommands::DeleteItem}).size(), 2u);  // the implant and the armour piece
}

TEST_F(Death, ADroppedItemTheCorpseRefusesGoesIntoTheWorld) {
    corpse = Container();
    // Special data of 400 bytes: more than a content entry holds.
    CS_BASEITEMDATA* big = Item(rulestest::Weapon);
    // An entry begins with its own number and its length, followed by filler. One byte holds the
    // length, so two entries of 200 are used to pass the 256 bytes checked below.
    std::vector<std::uint8_t> entry(200, 7);
    entry[0] = 40;
    entry[1] = 200;
    ASSERT_TRUE(big->SetSpecial(40, entry.data()));
    entry[0] = 41;
    ASSERT_TRUE(big->SetSpecial(41, entry.data()));
    ASSERT_GT(big->Serialize().size(), 256u);
    record->gear[1] = big;
    record->gear[2] = Item(rulestest::Drug);
    // The refusal must not end the drop: the drug in the next slot still reaches the corpse, and
    // the refused weapon leaves its slot and appears once in the world.
    EXPECT_TRUE(Drop(1, chardeath::DropQuickItems));
    ASSERT_EQ(corpse->GetContentCount(), 1);
    EXPECT_EQ(corpse->GetContentType(0), rulestest::Drug);
    EXPECT_EQ(world->dropped, std::vector<std::uint16_t>{rulestest::Weapon});
    EXPECT_EQ(record->gear[1], nullptr);
}

// A range that starts too early, runs past its end or is reversed is turned down as a whole, not
// cut to the valid part: the three pieces lie inside the first two ranges and stay.
TEST_F(Death, NothingIsLostOnAPureClientOrOutsideTheRanges) {
    Armour(39, 3);
    record->LoseArmour(30, 47);
    record->LoseArmour(39, 48);
    record->LoseImplants(26, 40);
    record->DropArmour(47, 39, nullptr);
    EXPECT_EQ(Filled(39, 47), 3);
    // From here on the record has the client role, and the loss messages change nothing that is
    // worn.
    charsystest::SetRole(context, Role::Client);
    Lose();
    Drop(1, chardeath::DropQuickItems);  // answered true; a client drops nothing itself
    EXPECT_EQ(Filled(39, 47), 3);
}

}  // namespace
