/*
 * Moves items between a character record's inventory, gear slots, vault and trade lists, and
 * checks where an item ends up when its target refuses it. Each test puts freshly created items
 * into a record and then reads the record's fields, the player double's drops and the recorded
 * commands. The gear, vault and trade puts take the item over even when they answer false: it
 * turns up in the inventory or is dropped into the world. An item returned by a take belongs to
 * the test, which deletes it. Make appends player, record and list together, so index size() - 1
 * reaches the doubles of the newest record.
 */
#include "worldactor/charsys/charcontainers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/logfolder.h"
#include "tests/worldactor/charsys/charcontainersfixture.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace charcontainers_test {

using charconttest::Containers;
using charconttest::DroppingPlayer;
using charsystest::Role;

// The load checks rely on the weights noted here: one Jacket, one Scrap and one Cell together
// weigh 2 + 1 + 0.1 = 3.1.
constexpr std::uint16_t Ammo = 103;     // stackable, weightless
constexpr std::uint16_t Cell = 122;     // stackable, 0.1 each
constexpr std::uint16_t Jacket = 104;   // 2
constexpr std::uint16_t Scrap = 105;    // 1
constexpr std::uint16_t Vest = 130;     // armour
constexpr std::uint16_t Implant = 2301;

// A quick slot holds a single unit, so of five rounds one stays in slot 3 and the other four
// become an inventory entry of their own.
TEST_F(Containers, AStackIntoAQuickSlotLeavesOneThereAndTheRestUnplaced) {
    FULLCHARSYSTEM& r = Make(Role::Server);
    ASSERT_TRUE(r.PutGearItem(3, Item(Ammo, 5)));
    ASSERT_NE(r.gear[3], nullptr);
    EXPECT_EQ(r.gear[3]->GetStackCount(), 1);
    ASSERT_EQ(r.inventoryCount, 1);
    EXPECT_EQ(Last(r).item->GetStackCount(), 4);
    // 255 for both column and row marks an entry that has no place in the grid yet.
    EXPECT_EQ(Last(r).column, 255);
    EXPECT_EQ(Last(r).row, 255);
}

// The work slots are 12 to 24. A put into a taken or blocked one searches upward from 12, and only
// when none is free does the item go to the inventory.
TEST_F(Containers, ATakenWorkSlotGivesTheLowestFreeOneAndAllTakenHandBack) {
    FULLCHARSYSTEM& r = Make(Role::Server);
    r.gearBlocked[15] = 1;
    r.gearBlocked[12] = 1;
    // Slot 15 is blocked, so the search starts at 12, finds that blocked as well and settles on
    // 13.
    ASSERT_TRUE(r.PutGearItem(15, Item(Scrap)));
    EXPECT_EQ(r.gear[15], nullptr);
    ASSERT_NE(r.gear[13], nullptr);  // 12 is blocked too
    // Fills what is left: 13 work slots less two blocked and one taken makes ten puts, each into a
    // slot that is free, so nothing may spill into the inventory.
    for (std::int32_t s = 12; s <= 24; ++s)
        if (!r.gear[s] && !r.gearBlocked[s]) {
            ASSERT_TRUE(r.PutGearItem(s, Item(Scrap)));
        }
    EXPECT_EQ(r.inventoryCount, 0);
    // The answer is still true with no work slot left, although the item lands in the inventory.
    // The result alone does not tell a caller where the item went.
    EXPECT_TRUE(r.PutGearItem(20, Item(Jacket)));
    ASSERT_EQ(r.inventoryCount, 1);
    EXPECT_EQ(Last(r).item->GetType(), Jacket);
    EXPECT_EQ(Last(r).column, 255);
    EXPECT_EQ(Last(r).row, 255);
    // A blocked work slot keeps its item against a take.
    r.gearBlocked[13] = 1;
    EXPECT_EQ(r.TakeGearItem(13), nullptr);
    EXPECT_NE(r.gear[13], nullptr);
}

// The list mixes slot numbers inside the gear array with ones outside it, such as -1 and 4000.
// Both kinds must end the same way: a false answer and the item in the inventory.
TEST_F(Containers, SlotsWithoutAPutRuleHandTheItemBack) {
    for (std::int32_t slot : {10, 11, 25, 47, 59, 60, -1, 4000}) {
        FULLCHARSYSTEM& r = Make(Role::Server);
        // Read before the put so that the check below measures only what this one item adds.
        const float before = r.load;
        EXPECT_FALSE(r.PutGearItem(slot, Item(Jacket))) << slot;
        ASSERT_EQ(r.inventoryCount, 1) << slot;
        EXPECT_EQ(Last(r).item->GetType(), Jacket) << slot;
        // A handed-back item is still carried, so the Jacket's weight of 2 counts although no slot
        // took it.
        EXPECT_NEAR(r.load, before + 2.0f, 1e-4) << slot;
        // The range check protects the test's own array read; an index such as -1 has no gear
        // entry to look at.
        if (slot >= 0 && slot < charsys::GearSlotCount) {
            EXPECT_EQ(r.gear[slot], nullptr) << slot;
        }
    }
}

// The answer and the item's final place are checked separately because they do not go together:
// the Vest row answers true and yet its item ends in the inventory.
TEST_F(Containers, ImplantAndArmourSlotsRefuseOtherItemsAndHandThemBack) {
    struct Case {
        std::int32_t slot;
        std::uint16_t type;
        bool result;
        std::int32_t workSlotItem;  // where the item ended in the gear, -1 none
    };
    const Case cases[] = {
        {30, Jacket, false, -1},          // not an implant
        {30, Implant, true, 12},          // waits in the first work slot for its build
        {40, Jacket, false, -1},          // not armour
        {40, Vest, true, -1},             // armour, but without its armour row: handed back
    };
    for (const Case& c : cases) {
        FULLCHARSYSTEM& r = Make(Role::Server);
        EXPECT_EQ(r.PutGearItem(c.slot, Item(c.type)), c.result) << c.slot << " " << c.type;
        // No gear slot expected means the item must be the single inventory entry; otherwise the
        // inventory must stay empty, which also shows that the item was not stored twice.
        if (c.workSlotItem < 0) {
            ASSERT_EQ(r.inventoryCount, 1);
            EXPECT_EQ(Last(r).item->GetType(), c.type);
        } else {
            EXPECT_EQ(r.inventoryCount, 0);
            ASSERT_NE(r.gear[c.workSlotItem], nullptr) << c.slot;
            EXPECT_EQ(r.gear[c.workSlotItem]->GetType(), c.type);
        }
    }
}

// Either condition is enough to refuse. Level 30 is the last one accepted and 31 the first
// refused, while a chosen faction refuses even at level 0.
TEST_F(Containers, TheStarterImplantIsRefusedOnceTheFactionIsChosenOrTheLevelReached) {
    struct Case {
        std::uint8_t factionChosen;
        std::uint8_t skillLevel;
        bool taken;
    };
    const Case cases[] = {{0, 30, true}, {1, 0, false}, {0, 31, false}};
    for (const Case& c : cases) {
        FULLCHARSYSTEM& r = Make(Role::Server);
        r.factionChosen = c.factionChosen;
        r.skillLevel = c.skillLevel;
        EXPECT_EQ(r.PutGearItem(26, Item(charsys::OfflineImplantType)), c.taken);
        // An accepted implant waits in work slot 12, the first one, and not in the slot 26 that
        // was asked for.
        EXPECT_EQ(r.gear[12] != nullptr, c.taken);
        EXPECT_EQ(r.inventoryCount, c.taken ? 0 : 1);
    }
}

// Compaction first closes the holes and then applies the limit of 128 items, so the count that
// matters is the one without holes.
TEST_F(Containers, CompactionClosesHolesAndDropsWhatIsBeyondTheKeptItems) {
    struct Case {
        std::int32_t entries;
        std::vector<std::int32_t> holes;
        std::int32_t kept;
        std::size_t dropped;
    };
    // 130 entries with two holes leave exactly 128 and drop nothing. 131 without holes exceed the
    // limit by three, which are dropped. The last two rows stay far below the limit and cover
    // holes at both ends and a list made only of holes.
    const Case cases[] = {{130, {5, 77}, 128, 0}, {131, {}, 128, 3}, {20, {0, 19}, 18, 0}, {3, {0, 1, 2}, 0, 0}};
    for (const Case& c : cases) {
        FULLCHARSYSTEM& r = Make(Role::Offline);
        DroppingPlayer& player = PlayerOf(players.size() - 1);
        std::vector<CS_BASEITEMDATA*> items;
        for (std::int32_t i = 0; i < c.entries; ++i) {
            // Unstackable, so every put is an entry of its own.
            items.push_back(Item(Jacket));
            ASSERT_TRUE(r.PutInventoryItem(i, 1, 1, items.back(), true));
        }
        // Taking a whole item empties its entry but leaves the entry in the list. The later
        // indices therefore still name the intended items; if entries moved up here, taking 0, 1
        // and 2 in turn would miss some.
        for (std::int32_t hole : c.holes) delete r.TakeInventoryItem(hole, 0);
        // Texts may already have arrived while the list was built, so only the difference across
        // the compaction is counted.
        const std::size_t textsBefore = player.texts.size();
        r.CompactInventory();
        EXPECT_EQ(r.inventoryCount, c.kept) << c.entries;
        EXPECT_EQ(InventoryItems(r), c.kept) << c.entries;
        EXPECT_EQ(player.dropped.size(), c.dropped) << c.entries;
        // Dropped items must leave the load too: 128 Jackets at 2 each make 256, whether 130 or
        // 131 were put in.
        EXPECT_NEAR(r.load, 2.0f * c.kept, 1e-3) << c.entries;
        // The player gets one text for the whole compaction, not one per item: three drops still
        // give a single text.
        EXPECT_EQ(player.texts.size() - textsBefore, c.dropped ? 1u : 0u) << c.entries;
        for (std::int32_t i = 0; i < r.inventoryCount; ++i) EXPECT_NE(r.inventory[i].item, nullptr) << i;
    }
}

// The record keeps the load for which it last worked out the speed factor and works it out again
// only when the load has moved far enough from that value.
TEST_F(Containers, TheSpeedFactorFollowsTheLoadPastItsThreshold) {
    FULLCHARSYSTEM& r = Make(Role::Server);
    r.maxLoad = 100.0f;
    struct Case {
        float load;
        float speed;
    };
    // With a capacity of 100 the loads read as percentages: full speed still at 75, about 15
    // percent of it at exactly 100, and a standstill at 116 and 150.
    const Case curve[] = {{75.0f, 1.0f}, {50.0f, 1.0f}, {100.0f, 0.1522f}, {116.0f, 0.0f}, {150.0f, 0.0f}};
    for (const Case& c : curve) {
        r.load = c.load;
        // -1000 is far from each load used here, so the next UpdateLoad has to work out the factor
        // again instead of keeping the one from the previous case.
        r.speedFactorLoad = -1000.0f;
        r.UpdateLoad(nullptr, nullptr, true);
        EXPECT_NEAR(r.speedFactor, c.speed, 1e-3) << c.load;
        EXPECT_EQ(r.speedFactorLoad, c.load);
    }
    // From 100: 2.5 more keeps the factor, 3.5 more changes it.
    struct Step {
        std::int32_t cells;
        bool changes;
    };
    // 25 Cells weigh 2.5 and 35 weigh 3.5, which puts the smallest change that triggers a new
    // factor between the two. The load itself follows in both cases; only the factor lags.
    for (const Step& s : {Step{25, false}, Step{35, true}}) {
        r.load = 100.0f;
        r.speedFactorLoad = -1000.0f;
        r.UpdateLoad(nullptr, nullptr, true);
        const float at100 = r.speedFactor;
        // UpdateLoad merely counts the weight of the item passed second. The Cells are not stored
        // anywhere, so the test deletes them itself.
        CS_BASEITEMDATA* cells = Item(Cell, s.cells);
        r.UpdateLoad(nullptr, cells, true);
        EXPECT_NEAR(r.load, 100.0f + 0.1f * s.cells, 1e-4);
        EXPECT_EQ(r.speedFactor != at100, s.changes) << s.cells;
        delete cells;
    }
    // Without a capacity the character does not move.
    r.maxLoad = 0.0f;
    // Resetting the remembered load matters here as well, since a change of maxLoad alone leaves
    // the load where it was.
    r.speedFactorLoad = -1000.0f;
    r.UpdateLoad(nullptr, nullptr, true);
    EXPECT_EQ(r.speedFactor, 0.0f);
}

// The vault has 40 slots. A put merges into a matching stack first, then looks for a free slot,
// and falls back to the inventory when there is none, answering true in all three cases.
TEST_F(Containers, TheVaultKeeperMergesStacksAndSendsThe41stItemToTheInventory) {
    for (Role role : {Role::Server, Role::Offline}) {
        FULLCHARSYSTEM& r = Make(role);
        charcmdtest::COMMANDTAP& list = ListOf(lists.size() - 1);
        DroppingPlayer& player = PlayerOf(players.size() - 1);
        ASSERT_TRUE(r.PutVaultKeeperItem(7, Item(Ammo, 3)));
        EXPECT_NE(r.vault[7], nullptr);
        ASSERT_TRUE(r.PutVaultKeeperItem(7, Item(Ammo, 2)));  // merges
        EXPECT_EQ(r.vault[7]->GetStackCount(), 5);
        // The ammo stack and these 39 Jackets fill all 40 slots. Each Jacket asks for slot 7,
        // which is taken, so each has to be moved to another free slot.
        for (std::int32_t i = 0; i < 39; ++i) ASSERT_TRUE(r.PutVaultKeeperItem(7, Item(Jacket)));
        for (CS_BASEITEMDATA* slot : r.vault) ASSERT_NE(slot, nullptr);
        EXPECT_EQ(r.inventoryCount, 0);
        ASSERT_TRUE(r.PutVaultKeeperItem(0, Item(Scrap)));
        ASSERT_EQ(r.inventoryCount, 1);
        EXPECT_EQ(Last(r).item->GetType(), Scrap);
        EXPECT_EQ(Last(r).column, 255);
        const auto adds = list.OfType({listcommands::AddItem, listcommands::AddItemAt});
        // Only the server queues: the client mirrors what it sends.
        ASSERT_EQ(adds.size(), role == Role::Server ? 1u : 0u);
        if (!adds.empty()) {
            // The first byte of an add command names the container, which shows that the queued
            // command is about the overflow item and not about a vault slot.
            EXPECT_EQ(adds[0].bytes[0], charsys::ContInventory);
        }
        // The overflow text goes to this side's player, not from the server.
        const auto texts = player.With(32);
        if (role == Role::Server) {
            EXPECT_TRUE(texts.empty());
        } else {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(charvalues::Get<std::int32_t>(texts[0].bytes, 0), 0);
            EXPECT_EQ(charvalues::Get<std::int32_t>(texts[0].bytes, 4), 41);
        }
    }
}

// Away from the server the vault-keeper window is shown each stored, merged or split item
// again: HUD request 4016 for window 1, through the player actor.
TEST_F(Containers, TheVaultKeeperWindowIsToldOfEveryItemThatChanged) {
    for (Role role : {Role::Offline, Role::Client, Role::Server}) {
        SCOPED_TRACE(static_cast<int>(role));
        FULLCHARSYSTEM& r = Make(role);
        const DroppingPlayer& player = PlayerOf(players.size() - 1);
        ASSERT_TRUE(r.PutVaultKeeperItem(7, Item(Ammo, 3)));
        // Remembered before the merge, so that the comparison at the end proves that the first
        // stack's record survives and the second stack is absorbed into it.
        const CS_BASEITEMDATA* stored = r.vault[7];
        // Slot 2 is free, yet merging comes before the requested slot: the two rounds join the
        // three in slot 7 and make five.
        ASSERT_TRUE(r.PutVaultKeeperItem(2, Item(Ammo, 2)));  // merges into 7
        EXPECT_EQ(r.vault[2], nullptr);
        // A count of 1 splits the stack: the part is a separate item for the caller, and the
        // stored record stays in slot 7 with four.
        CS_BASEITEMDATA* part = r.TakeVaultKeeperItem(7, 1);
        ASSERT_NE(part, nullptr);
        delete part;
        delete r.TakeVaultKeeperItem(7, 0);  // all of it: nothing is left to show
        if (role == Role::Server) {
            EXPECT_TRUE(player.containerItems.empty());
            continue;
        }
        // The stored record each time: put, merged into, split from.
        using Shown = std::pair<const CS_BASEITEMDATA*, std::uint8_t>;
        // The stored item has been taken and deleted by now, so these pointers are only compared
        // and must not be followed.
        EXPECT_EQ(player.containerItems, (std::vector<Shown>{{stored, 1}, {stored, 1}, {stored, 1}}));
        EXPECT_TRUE(player.texts.empty()) << "no text is read from the request";
    }
}

// The offer list has no holes: a take fills the gap with the last entry, so indices held from
// before a take may name another item afterwards.
TEST_F(Containers, ATakeFromTheOwnOfferMovesTheLastEntryAndClearsTheAccepts) {
    FULLCHARSYSTEM& r = Make(Role::Server);
    const std::uint16_t types[] = {Jacket, Scrap, Cell};
    for (std::int32_t i = 0; i < 3; ++i) ASSERT_TRUE(r.PutTradeItem(charsys::PositionOf(i, 2), Item(types[i])));
    EXPECT_NEAR(r.load, 3.1f, 1e-4);
    // Both accepts are set by hand so that the take has something to clear. A changed offer must
    // not stay accepted by either side.
    r.tradeAccepted = r.tradePartnerAccepted = 1;
    CS_BASEITEMDATA* taken = r.TakeTradeItem(0);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->GetType(), Jacket);
    delete taken;
    ASSERT_EQ(r.tradeCount, 2);
    // The Cell moves from index 2 to index 0 but keeps its own grid place, column 2 and row 2,
    // because index and position are independent.
    EXPECT_EQ(r.trade[0].item->GetType(), Cell);
    EXPECT_EQ(r.trade[0].column, 2);
    EXPECT_EQ(r.trade[0].row, 2);
    EXPECT_EQ(r.tradeAccepted, 0);
    EXPECT_EQ(r.tradePartnerAccepted, 0);
    // The offer counts towards the load until it is taken: 3.1 less the Jacket's 2 leaves 1.1.
    EXPECT_NEAR(r.load, 1.1f, 1e-4);
    // Two entries are left, so 2 is the first index past the end, although it was valid before the
    // take above.
    for (std::int32_t bad : {2, 3, -1, 70000}) EXPECT_EQ(r.TakeTradeItem(bad), nullptr) << bad;
    EXPECT_EQ(r.tradeCount, 2);
}

// All puts name position 0 and still become separate entries, so the limit is the number of
// entries and not the places in the grid.
TEST_F(Containers, AFullTradeListHandsThePutBack) {
    FULLCHARSYSTEM& r = Make(Role::Server);
    for (std::int32_t i = 0; i < charsys::TradeListEntries; ++i) ASSERT_TRUE(r.PutTradePartnerItem(0, Item(Scrap)));
    EXPECT_FALSE(r.PutTradePartnerItem(0, Item(Jacket)));
    EXPECT_EQ(r.tradePartnerCount, charsys::TradeListEntries);
    // The refused item goes to this record's own inventory even though the put was meant for the
    // partner's list.
    ASSERT_EQ(r.inventoryCount, 1);
    EXPECT_EQ(Last(r).item->GetType(), Jacket);
}

TEST_F(Containers, AFullInventoryDropsAHandedBackItemIntoTheWorld) {
    FULLCHARSYSTEM& r = Make(Role::Server);
    DroppingPlayer& player = PlayerOf(0);
    // One less than MaxInventoryEntries is the most the list accepts; the next put is refused.
    for (std::int32_t i = 0; i < charsys::MaxInventoryEntries - 1; ++i)
        ASSERT_TRUE(r.PutInventoryItem(i, 0, 0, Item(Scrap), false));
    // A refused PutInventoryItem leaves the item with the caller, unlike the gear put below, which
    // takes it over in any case. That is why the test deletes this one.
    CS_BASEITEMDATA* one = Item(Jacket);
    EXPECT_FALSE(r.PutInventoryItem(r.inventoryCount, 255, 255, one, true));
    delete one;
    // Slot 10 takes no item, so the Jacket is handed back, finds the inventory full and goes to
    // the player as a drop.
    EXPECT_FALSE(r.PutGearItem(10, Item(Jacket)));
    EXPECT_EQ(r.inventoryCount, charsys::MaxInventoryEntries - 1);
    // The player double notes type and count and then deletes the item, so the type is compared
    // and not the pointer.
    ASSERT_EQ(player.dropped.size(), 1u);
    EXPECT_EQ(player.dropped[0], Jacket);
    EXPECT_EQ(player.With(141).size(), 1u);
}

TEST_F(Containers, WithoutAPlayerActorADroppedItemIsDeletedWithALogLine) {
    testfiles::LogFolder logs;
    charsystest::SetRole(context, Role::Server);
    // Built by hand because Make would give the record an owner, and this test needs one without a
    // player actor to pass the drop to.
    FULLCHARSYSTEM r(&context, nullptr);
    r.ClearGearAndInventory();
    for (std::int32_t i = 0; i < charsys::MaxInventoryEntries - 1; ++i)
        ASSERT_TRUE(r.PutInventoryItem(i, 0, 0, Item(Scrap), false));
    EXPECT_FALSE(r.PutGearItem(10, Item(Jacket)));  // handed back, the inventory full, no world
    r.DropItemToWorld(Item(Ammo, 4));
    // A null item is accepted and does nothing to the inventory.
    r.DropItemToWorld(nullptr);
    EXPECT_EQ(r.inventoryCount, charsys::MaxInventoryEntries - 1);
    const std::string log = logs.ErrorLog();
    // One line is expected for each way into the drop: 104 is the Jacket that came back from the
    // gear put, 103 the Ammo dropped directly.
    EXPECT_NE(log.find("no world to drop item 104 into; it is deleted"), std::string::npos) << log;
    EXPECT_NE(log.find("no world to drop item 103 into; it is deleted"), std::string::npos) << log;
}

// The put answers true although nothing stays in the inventory: the stack is split and both halves
// are dropped into the world.
TEST_F(Containers, AnOverloadDropsThePutInTwoHalves) {
    FULLCHARSYSTEM& r = Make(Role::Server);
    DroppingPlayer& player = PlayerOf(0);
    r.maxLoad = 10.0f;
    // The load is set by hand with no items behind it. 30 Cells weigh 3, so the put would raise it
    // to 212 against a capacity of 10; after the drop it must be back at 209.
    r.load = 209.0f;
    ASSERT_TRUE(r.PutInventoryItem(0, 255, 255, Item(Cell, 30), true));
    EXPECT_EQ(InventoryItems(r), 0);
    EXPECT_NEAR(r.load, 209.0f, 1e-3);
    ASSERT_EQ(player.droppedCounts.size(), 2u);
    // 30 splits into 15 and 15. Checking the sum as well shows that no Cell is lost or doubled by
    // the split.
    EXPECT_EQ(player.droppedCounts[0] + player.droppedCounts[1], 30);
    EXPECT_EQ(player.droppedCounts[0], 15);
}

TEST_F(Containers, TakesOutsideTheContainersGiveNothing) {
    FULLCHARSYSTEM& r = Make(Role::Server);
    ASSERT_TRUE(r.PutInventoryItem(0, 1, 1, Item(Ammo, 10), true));
    struct Case {
        std::int32_t index;
        std::int32_t count;
        std::int32_t expect;  // stack taken, 0 none
    };
    // The rows share one stack of 10 and depend on their order: taking 3 leaves 7, a count of 0
    // takes all 7, and the last row finds the entry empty.
    const Case cases[] = {{1, 0, 0}, {-1, 0, 0}, {5000, 0, 0}, {0, 3, 3}, {0, 0, 7}, {0, 0, 0}};
    for (const Case& c : cases) {
        CS_BASEITEMDATA* item = r.TakeInventoryItem(c.index, c.count);
        EXPECT_EQ(item ? item->GetStackCount() : 0, c.expect) << c.index << " " << c.count;
        delete item;
    }
    for (std::int32_t slot : {-1, 10, 25, 47, 60, 9999}) EXPECT_EQ(r.TakeGearItem(slot), nullptr) << slot;
    // Vault slots run from 0 to 39, so 40 is the first one past the end.
    for (std::int32_t slot : {-1, 40, 41}) EXPECT_EQ(r.TakeVaultKeeperItem(slot, 0), nullptr) << slot;
}

// An offer is copied to the trade partner within a fixed number of bytes. An item whose serialized
// form is longer is refused while a partner is named.
TEST_F(Containers, AnOfferTooLargeForThePartnersCopyIsRefused) {
    FULLCHARSYSTEM& r = Make(Role::Server);
    r.tradePartnerId = 5;
    CS_BASEITEMDATA* crate = Item(100);
    ASSERT_NE(crate, nullptr);
    // Each Jacket inside makes the serialized crate longer, so the loop stops at the first size
    // above the limit. A Jacket that the crate refuses ends the test instead of looping on.
    while (crate->Serialize().size() <= static_cast<std::size_t>(charsys::MirroredItemBytes)) {
        CS_BASEITEMDATA* part = Item(Jacket);
        ASSERT_TRUE(crate->AddContent(part));
        delete part;
    }
    EXPECT_FALSE(r.PutTradeItem(0, crate));
    EXPECT_EQ(r.tradeCount, 0);
    ASSERT_EQ(r.inventoryCount, 1);
    // The very same object comes back with its contents, not a rebuilt one.
    EXPECT_EQ(Last(r).item, crate);
    // Without a partner nothing is mirrored, so the size does not matter; a small item
    // goes in with a partner named.
    CS_BASEITEMDATA* again = r.TakeInventoryItem(0, 0);
    // 1023 means that there is no partner, so the crate refused a moment ago is now accepted.
    r.tradePartnerId = 1023;
    EXPECT_TRUE(r.PutTradeItem(0, again));
    r.tradePartnerId = 5;
    EXPECT_TRUE(r.PutTradeItem(0, Item(Jacket)));
    EXPECT_EQ(r.tradeCount, 2);
}

TEST_F(Containers, TheShareReachesTheTradeListsAndTheInventoryThroughMessage165) {
    FULLCHARSYSTEM& r = Make(Role::Server);
    charcmdtest::COMMANDTAP& list = *lists[0];
    // Builds the block of message 165: the list in byte 2 (1 is the own offer, 3 the inventory),
    // the position at 4, the count at 6, the item pointer at 8 and the answered pointer at 16.
    // With an item it is a put; with null it is a take, where the position holds the entry index
    // and a count of 0 takes the whole stack. The values are copied bytewise because the block is
    // a plain byte array.
    const auto transfer = [&r](std::uint8_t which, std::uint16_t position, CS_BASEITEMDATA* item, std::uint16_t count) {
        std::uint8_t block[24] = {};
        block[2] = which;
        std::memcpy(block + 4, &position, 2);
        std::memcpy(block + 6, &count, 2);
        std::memcpy(block + 8, &item, sizeof item);
        const bool answered = r.ReceiveLocalMessage(165, sizeof block, block);
        CS_BASEITEMDATA* taken = nullptr;
        std::memcpy(&taken, block + 16, sizeof taken);
        return std::make_pair(answered, taken);
    };
    // The message answers false whatever it did; the lists tell what happened.
    EXPECT_FALSE(transfer(1, charsys::PositionOf(1, 2), Item(Jacket), 0).first);
    EXPECT_FALSE(transfer(3, charsys::PositionOf(5, 6), Item(Ammo, 8), 0).first);
    ASSERT_EQ(r.tradeCount, 1);
    ASSERT_EQ(r.inventoryCount, 1);
    EXPECT_EQ(r.inventory[0].column, 5);
    EXPECT_EQ(r.inventory[0].row, 6);
    // Index 0 names the ammo entry although it lies at column 5, row 6. Three of the eight rounds
    // are taken and five remain.
    auto [answered, taken] = transfer(3, 0, nullptr, 3);
    EXPECT_FALSE(answered);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->GetStackCount(), 3);
    delete taken;
    EXPECT_EQ(r.inventory[0].item->GetStackCount(), 5);
    auto [answeredTrade, fromOffer] = transfer(1, 0, nullptr, 0);
    ASSERT_NE(fromOffer, nullptr);
    delete fromOffer;
    EXPECT_EQ(r.tradeCount, 0);
    using namespace listcommands;
    // One row for each step above, in order: two puts, a partial take that only changes the stack
    // size, and a full take that removes the entry. Rows with two types accept the command with or
    // without an index.
    const std::vector<std::vector<std::uint8_t>> kinds = {
        {AddItem, AddItemAt}, {AddItem, AddItemAt}, {SetItemGroupSize}, {RemoveItem, RemoveItemCnt}};
    const auto& queued = list.Taken();
    ASSERT_EQ(queued.size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i)
        EXPECT_NE(std::find(kinds[i].begin(), kinds[i].end(), queued[i].type), kinds[i].end()) << i;
    // The answer is false for valid lists too, so these calls show only that an unknown list gives
    // no true answer.
    for (std::uint8_t bad : {0, 4, 255}) EXPECT_FALSE(transfer(bad, 0, nullptr, 0).first);
    std::uint8_t small[8] = {};
    // Eight bytes end before the item pointer at 8 and the answer at 16, so the block is too short
    // to be used.
    EXPECT_FALSE(r.ReceiveLocalMessage(165, sizeof small, small));
    EXPECT_FALSE(r.ReceiveLocalMessage(163, sizeof small, small));
}

}  // namespace charcontainers_test

namespace charcontainers_grid_test {

using charconttest::Containers;
using charsystest::Role;

// The suite name is also used in the namespace above. GoogleTest allows this because both names
// mean the same fixture class.
TEST_F(Containers, TheInventoryGridReadsAnEntryAndStoresItsNewPosition) {
    FULLCHARSYSTEM& r = Make(Role::Server);
    CS_BASEITEMDATA* item = Item(105, 1);
    ASSERT_TRUE(r.PutInventoryItem(0, 4, 2, item, false));
    // Message 50 reads one entry. The index is a 32-bit value at byte 4, zero here, and the answer
    // is written into the same block: column at 8, row at 9 and the item pointer at 16.
    alignas(8) std::uint8_t ask[24] = {50};
    ASSERT_TRUE(r.ReceiveLocalMessage(50, sizeof ask, ask));
    EXPECT_EQ(ask[8], 4);
    EXPECT_EQ(ask[9], 2);
    CS_BASEITEMDATA* answered = nullptr;
    std::memcpy(&answered, ask + 16, sizeof answered);
    // The pointer is only lent: the item stays in the inventory, so it is not deleted here.
    EXPECT_EQ(answered, item);

    // Message 51 uses the same layout in the other direction: the index at 4 is again zero, and
    // bytes 8 and 9 carry the new column and row.
    alignas(8) std::uint8_t move[24] = {51};
    move[8] = 7;
    move[9] = 3;
    EXPECT_FALSE(r.ReceiveLocalMessage(51, sizeof move, move)) << "the place is stored; the answer is false";
    EXPECT_EQ(r.inventory[0].column, 7);
    EXPECT_EQ(r.inventory[0].row, 3);

    // Out of range or too short: no answer.
    const std::int32_t past = 1;
    std::memcpy(ask + 4, &past, sizeof past);
    EXPECT_FALSE(r.ReceiveLocalMessage(50, sizeof ask, ask));
    // A size of 8 ends just before the column at byte 8, so the new place is not part of the
    // message.
    EXPECT_FALSE(r.ReceiveLocalMessage(51, 8, move));
}

}  // namespace charcontainers_grid_test
