/*
 * Drives character records (FULLCHARSYSTEM) through item moves, swaps, reloads and mission
 * removals, and checks both the record and the commands it queues. Make creates a record in a
 * given role and appends its COMMANDTAP to lists; server calls land in that tap, and its commands
 * are then applied to a client record. Snapshot flattens a record so that the two sides can be
 * compared. The role lives in the context that the records share, so a test with both sides sets
 * it before each side acts. Further tests send a move through a player's message and deliver
 * packets late, twice and out of order.
 */
#include "worldactor/charsys/charmoves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <cstring>
#include <tuple>
#include <vector>

#include "tests/worldactor/charsys/charcontainersfixture.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace charmoves_test {

using charconttest::Containers;
using charconttest::DroppingPlayer;
using charsystest::Role;
using Kind = listcommands::Type;

constexpr std::uint16_t Ammo = 103;  // stackable
constexpr std::uint16_t Jacket = 104;
constexpr std::uint16_t Scrap = 105;
constexpr std::uint16_t Pistol = 101;
constexpr std::uint16_t Light = 170;  // rounds of the carbine's first kind
constexpr std::uint16_t Heavy = 171;  // of its second
constexpr std::uint16_t Carbine = 172;  // magazine of 30
// Rounds given back come as the first item of their kind: for the light kind the clip.
constexpr std::uint16_t FirstOfLightKind = 103;

using Moves = Containers;

// What a record holds, place by place, for comparing two records.
using Place = std::tuple<int, int, int, int, int, int, int>;  // container, index, type, stack, load, column, row
// Empty inventory entries and slots are left out, but each place keeps its index, so an item that
// sits one entry further on one side still shows as a difference. The item's condition, its
// special entries and trailing empty entries are not part of the result; a test that depends on
// those has to compare them itself.
std::vector<Place> Snapshot(const FULLCHARSYSTEM& r) {
    std::vector<Place> out;
    const auto add = [&](int container, int index, const CS_BASEITEMDATA* item, int column, int row) {
        out.emplace_back(container, index, item->GetType(), item->GetStackCount(), item->GetLoad(), column, row);
    };
    for (int i = 0; i < r.inventoryCount; ++i)
        if (const CS_INVENTRY& e = r.inventory[i]; e.item) add(3, i, e.item, e.column, e.row);
    for (int s = 0; s < charsys::GearSlotCount; ++s)
        if (r.gear[s]) add(2, s, r.gear[s], 0, 0);
    // No null check here: every entry below tradeCount has to hold an item, whereas the inventory
    // keeps emptied entries with a null item.
    for (int i = 0; i < r.tradeCount; ++i) add(16, i, r.trade[i].item, r.trade[i].column, r.trade[i].row);
    for (int s = 0; s < charsys::VaultSlotCount; ++s)
        if (r.vault[s]) add(18, s, r.vault[s], 0, 0);
    return out;
}

// The entry starts with its kind, 3, and its whole length, 6: two leading bytes and the four of
// the mission number. The item itself comes back, so the call can be nested in the one that places
// it.
CS_BASEITEMDATA* Tagged(CS_BASEITEMDATA* item, std::uint32_t mission) {
    std::uint8_t entry[6] = {3, 6};
    std::memcpy(entry + 2, &mission, 4);
    item->SetSpecial(3, entry);
    return item;
}

TEST_F(Moves, PartOfAStackMovesWithItsCountAndTooManyMoveTheWholeStack) {
    struct Case {
        std::int32_t count;
        std::vector<Kind> queued;
        std::int32_t left;   // in the source, 0 gone
        std::int32_t moved;  // in the trade offer
    };
    // Starting from a stack of 10: a count of 3 splits it into 7 and 3, and a count of 10 uses the
    // same command but leaves nothing behind. A count of 12 exceeds the stack, so the whole stack
    // goes as a remove followed by an add. Zero asks for the whole stack with a plain move.
    const Case cases[] = {{3, {Kind::MoveItemCnt}, 7, 3},
                          {12, {Kind::RemoveItem, Kind::AddItem}, 0, 10},
                          {0, {Kind::MoveItem}, 0, 10},
                          {10, {Kind::MoveItemCnt}, 0, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        FULLCHARSYSTEM& r = Make(Role::Server);
        // Taken before the client is made, because Make appends a list for each record and
        // lists.back() would then be the client's.
        charcmdtest::COMMANDTAP& list = *lists.back();
        FULLCHARSYSTEM& client = Make(Role::Client);
        ASSERT_TRUE(r.PutInventoryItem(0, 1, 1, Item(Ammo, 10), true));
        ASSERT_TRUE(client.PutInventoryItem(0, 1, 1, Item(Ammo, 10), true));
        // Making the client left the shared context in the client role, in which MoveItem would
        // queue and move nothing.
        charsystest::SetRole(context, Role::Server);
        r.MoveItem(charsys::ContInventory, 0, charsys::ContTrade, charsys::PositionOf(4, 2), c.count);
        std::vector<Kind> kinds;
        for (const charcmdtest::ENTRY& command : list.asked) kinds.push_back(static_cast<Kind>(command.kind));
        EXPECT_EQ(kinds, c.queued);
        // An emptied entry stays in the inventory with a null item, so index 0 can still be read
        // after the whole stack has gone.
        const CS_BASEITEMDATA* source = r.inventory[0].item;
        EXPECT_EQ(source ? source->GetStackCount() : 0, c.left);
        ASSERT_EQ(r.tradeCount, 1);
        EXPECT_EQ(r.trade[0].item->GetStackCount(), c.moved);
        EXPECT_EQ(r.trade[0].column, 4);
        EXPECT_EQ(r.trade[0].row, 2);
        if (kinds.front() == Kind::MoveItemCnt) {
            // Source container 3 with index 0 in two bytes, low byte first, then target container
            // 16 with column 4 and row 2, then the count.
            EXPECT_EQ(list.asked[0].bytes,
                      (std::vector<std::uint8_t>{3, 0, 0, 16, 4, 2, static_cast<std::uint8_t>(c.count), 0, 0}));
        }
        // The client that applies the commands holds what the server holds: a stack too
        // small for the count is dropped there and comes back whole at the target.
        charsystest::SetRole(context, Role::Client);
        // ApplyTo returns how many commands took effect, so equality means the client refused none
        // of them.
        EXPECT_EQ(list.ApplyTo(client), list.asked.size());
        EXPECT_EQ(Snapshot(client), Snapshot(r));
        EXPECT_NEAR(client.load, r.load, 1e-4);
    }
}

TEST_F(Moves, AnItemItsSlotKeepsIsNotDroppedOnTheClient) {
    // An implant comes out only through a move command that asks for it: the server keeps
    // it, and the client is not told to drop it.
    FULLCHARSYSTEM& r = Make(Role::Server);
    r.gear[charsys::ImplantFirst] = Item(Jacket);
    // Asking for two of a single jacket is the case that queues a remove and an add for an
    // ordinary place. Here the slot's refusal has to come before anything is queued, or the client
    // would lose an item the server still has.
    EXPECT_FALSE(r.MoveItem(charsys::ContGear, charsys::ImplantFirst, charsys::ContInventory, charsys::Unplaced, 2));
    EXPECT_TRUE(lists[0]->asked.empty());
    EXPECT_NE(r.gear[charsys::ImplantFirst], nullptr);
    EXPECT_EQ(r.inventoryCount, 0);
    // Nothing there at all: the client drops whatever it holds in that place.
    EXPECT_FALSE(r.MoveItem(charsys::ContInventory, 4, charsys::ContGear, 3, 2));
    // The call returns false and still queues a command: the result tells whether something moved
    // on the server, not whether the client was told something.
    ASSERT_EQ(lists[0]->asked.size(), 1u);
    EXPECT_EQ(lists[0]->asked[0].kind, Kind::RemoveItem);
    EXPECT_EQ(r.gear[3], nullptr);
}

TEST_F(Moves, AVaultKeeperSourceIsQueuedWithoutLooking) {
    FULLCHARSYSTEM& r = Make(Role::Server);
    // The record has nothing to show for this source, so the move is queued as asked and the
    // inventory stays empty. A caller can't read from the record whether an item was there.
    r.MoveItem(charsys::ContVaultKeeper, 3, charsys::ContInventory, charsys::Unplaced, 0);
    ASSERT_EQ(lists[0]->asked.size(), 1u);
    EXPECT_EQ(lists[0]->asked[0].kind, Kind::MoveItem);
    EXPECT_EQ(r.inventoryCount, 0);
    // An unknown source: the client drops its entry, nothing moves here.
    r.MoveItem(9, 0, charsys::ContInventory, charsys::Unplaced, 0);
    ASSERT_EQ(lists[0]->asked.size(), 2u);
    EXPECT_EQ(lists[0]->asked[1].kind, Kind::RemoveItem);
    EXPECT_EQ(r.inventoryCount, 0);
}

TEST_F(Moves, AMoveToAnUnknownContainerIsRefusedWithTheItemInPlace) {
    // The target has to be checked before the item leaves its source; taken first, it would have
    // no place to go. The unchanged load shows that no removal was booked either.
    for (std::uint8_t target : {0, 1, 5, 15, 19, 255}) {
        FULLCHARSYSTEM& r = Make(Role::Server);
        ASSERT_TRUE(r.PutInventoryItem(0, 1, 1, Item(Jacket), true));
        const float load = r.load;
        EXPECT_FALSE(r.MoveItem(charsys::ContInventory, 0, target, 0, 0)) << int(target);
        EXPECT_TRUE(lists.back()->asked.empty()) << int(target);
        ASSERT_NE(r.inventory[0].item, nullptr) << int(target);
        EXPECT_EQ(r.load, load);
        // The same move arriving as a command takes nothing either.
        const std::uint8_t bytes[] = {3, 0, 0, target, 0, 0, 0};
        // This path bypasses MoveItem and its checks, so applying a command needs its own refusal
        // of an unknown target.
        charcmdtest::ApplyFields(r, Kind::MoveItem, bytes, sizeof bytes);
        EXPECT_NE(r.inventory[0].item, nullptr) << int(target);
    }
}

TEST_F(Moves, GearOntoGearIsOneSwapAndInventoryOntoGearDoesNothing) {
    FULLCHARSYSTEM& r = Make(Role::Server);
    charcmdtest::COMMANDTAP& list = *lists[0];
    // The Put calls fill a record without queueing a command, which is why the list is still empty
    // after three of them and the first CombineItems.
    ASSERT_TRUE(r.PutGearItem(2, Item(Jacket)));
    ASSERT_TRUE(r.PutGearItem(5, Item(Scrap)));
    ASSERT_TRUE(r.PutInventoryItem(0, 0, 0, Item(Scrap), true));
    // The same pair of containers reloads a weapon when rounds are dropped on it. Scrap on a
    // jacket has no such meaning, so both stay and nothing is queued.
    r.CombineItems(charsys::ContInventory, 0, charsys::ContGear, 2);
    EXPECT_TRUE(list.asked.empty());
    EXPECT_NE(r.inventory[0].item, nullptr);
    r.CombineItems(charsys::ContGear, 2, charsys::ContGear, 5);
    ASSERT_EQ(list.asked.size(), 1u);
    EXPECT_EQ(list.asked[0].kind, Kind::SwapItemCnt);
    // A single command names both slots, 2 and 5, so the client exchanges them in one step and
    // never needs a free place in between.
    EXPECT_EQ(list.asked[0].bytes, (std::vector<std::uint8_t>{2, 2, 0, 2, 5, 0, 0xFF, 0xFF, 0}));
    EXPECT_EQ(r.gear[2]->GetType(), Scrap);
    EXPECT_EQ(r.gear[5]->GetType(), Jacket);
    // Implant and armour slots are never a party.
    r.CombineItems(charsys::ContGear, 2, charsys::ContGear, 30);
    EXPECT_EQ(list.asked.size(), 1u);
}

TEST_F(Moves, ReloadingFillsSwitchesKindsOrRestatesAFullWeapon) {
    struct Case {
        std::uint16_t rounds;
        std::int32_t roundsLoad;
        std::int32_t weaponLoad;
        std::uint8_t loadedKind;  // position in the weapon's list, 255 none
        std::int32_t weaponAfter;
        std::int32_t roundsAfter;  // -1 gone
        bool returnsOld;
    };
    // In the first row the weapon holds 25 of 30, so 5 rounds leave the 40 and 35 remain. In the
    // third, the 12 light rounds make room for all 20 heavy ones, whose item is used up. In the
    // last, 10 rounds go into an empty weapon, which ends below its magazine size.
    const Case cases[] = {
        {Light, 40, 25, 0, 30, 35, false},   // same kind: fills to the magazine
        {Light, 40, 30, 0, 30, 40, false},   // full: only restated
        {Heavy, 20, 12, 0, 20, -1, true},    // other kind: the old rounds come back
        {Light, 10, 0, 255, 10, -1, false},  // first load of an empty weapon
    };
    for (const Case& c : cases) {
        FULLCHARSYSTEM& r = Make(Role::Server);
        charcmdtest::COMMANDTAP& list = *lists.back();
        CS_BASEITEMDATA* weapon = CS_BASEITEMDATA::CreateNewItem(&context, Carbine, c.weaponLoad, 100.0f, 0);
        ASSERT_NE(weapon, nullptr);
        // Entry 1 is four bytes long and its third byte is the position of the loaded kind. Only
        // that byte is changed; the last one is carried over from the entry the item was created
        // with.
        const std::uint8_t* entry = weapon->FindSpecial(1);
        ASSERT_NE(entry, nullptr);
        std::uint8_t loaded[4] = {1, 4, c.loadedKind, entry[3]};
        weapon->SetSpecial(1, loaded);
        ASSERT_TRUE(r.PutGearItem(4, weapon));
        ASSERT_TRUE(r.PutInventoryItem(0, 0, 0, CS_BASEITEMDATA::CreateNewItem(&context, c.rounds, c.roundsLoad, 100.0f, 0),
                                       true));
        r.CombineItems(charsys::ContInventory, 0, charsys::ContGear, 4);
        EXPECT_EQ(r.gear[4]->GetLoad(), c.weaponAfter) << c.rounds << " " << c.weaponLoad;
        const CS_BASEITEMDATA* rounds = r.inventory[0].item;
        EXPECT_EQ(rounds ? rounds->GetLoad() : -1, c.roundsAfter) << c.rounds << " " << c.weaponLoad;
        bool returned = false;
        // The whole inventory is searched because the test does not fix where the old rounds land.
        // They are recognised by type 103 and by the load the weapon had, 12.
        for (const CS_INVENTRY& e : r.inventory)
            if (e.item && e.item->GetType() == FirstOfLightKind && e.item->GetLoad() == c.weaponLoad &&
                c.rounds == Heavy)
                returned = true;
        EXPECT_EQ(returned, c.returnsOld);
        // No round moves when the weapon is already full, yet one load command still goes out,
        // which sets the client right should its number differ.
        if (c.weaponLoad == 30) {
            ASSERT_EQ(list.asked.size(), 1u);
            EXPECT_EQ(list.asked[0].kind, Kind::SetItemLoad);
        }
        if (c.rounds == Heavy) {
            // Heavy is the second kind in the weapon's list, hence position 1. The client needs
            // this command besides the load, since a load alone doesn't say which kind is in the
            // weapon.
            EXPECT_EQ(r.gear[4]->FindSpecial(1)[2], 1);
            EXPECT_EQ(list.OfType({listcommands::SetActiveAmmoType}).size(), 1u);
        }
    }
}

TEST_F(Moves, ATwoItemToolFillsTheFirstTwoWorkSlotsUnlessABuildRuns) {
    for (std::uint8_t building : {0, 1}) {
        FULLCHARSYSTEM& r = Make(Role::Offline);
        DroppingPlayer& player = *players.back();
        ASSERT_TRUE(r.PutGearItem(12, Item(Jacket)));
        ASSERT_TRUE(r.PutInventoryItem(0, 0, 0, Item(150), true));  // repair kit
        ASSERT_TRUE(r.PutInventoryItem(1, 1, 0, Item(Scrap), true));
        r.buildType = building;
        // Counted here because the setup may already have sent texts; only the one caused by the
        // refused combination matters.
        const std::size_t textsBefore = player.texts.size();
        r.CombineItems(charsys::ContInventory, 0, charsys::ContInventory, 1);
        if (building) {
            EXPECT_EQ(player.texts.size(), textsBefore + 1);
            EXPECT_EQ(r.gear[12]->GetType(), Jacket);
            continue;
        }
        ASSERT_NE(r.gear[12], nullptr);
        ASSERT_NE(r.gear[13], nullptr);
        EXPECT_EQ(r.gear[12]->GetType(), 150);
        EXPECT_EQ(r.gear[13]->GetType(), Scrap);
        // Two items left the inventory for slots 12 and 13, and the jacket that occupied slot 12
        // entered it: 2 - 2 + 1 = 1.
        EXPECT_EQ(InventoryItems(r), 1);  // the jacket came back
    }
}



TEST_F(Moves, TakeMatchingItemGoesOnAfterTheItemItReturned) {
    FULLCHARSYSTEM& r = Make(Role::Offline);
    ASSERT_TRUE(r.PutInventoryItem(0, 0, 0, Item(Scrap), true));
    ASSERT_TRUE(r.PutInventoryItem(1, 1, 0, Item(Jacket), true));
    ASSERT_TRUE(r.PutInventoryItem(2, 2, 0, Item(Scrap), true));
    ASSERT_TRUE(r.PutGearItem(1, Item(Scrap)));
    // The search runs through the inventory in index order and then the gear, passing over the
    // jacket at index 1.
    const CS_BASEITEMDATA* expected[] = {r.inventory[0].item, r.inventory[2].item, r.gear[1]};
    CS_BASEITEMDATA* found = nullptr;
    for (const CS_BASEITEMDATA* next : expected) {
        // The last argument is read as well as written: null starts at the beginning, and the item
        // from the previous call makes the search continue behind it. Resetting it inside the loop
        // would return the first scrap each time.
        ASSERT_TRUE(r.TakeMatchingItem(Scrap, nullptr, &found));
        EXPECT_EQ(found, next);
    }
    EXPECT_FALSE(r.TakeMatchingItem(Scrap, nullptr, &found));
    EXPECT_EQ(InventoryItems(r), 3);  // offline finds, the server takes
}

TEST_F(Moves, MissionItemsAreDeletedOrTakenByTheirTag) {
    FULLCHARSYSTEM& r = Make(Role::Server);
    charcmdtest::COMMANDTAP& list = *lists[0];
    ASSERT_TRUE(r.PutInventoryItem(0, 0, 0, Tagged(Item(Jacket), 77), true));
    ASSERT_TRUE(r.PutInventoryItem(1, 1, 0, Tagged(Item(Jacket), 78), true));
    ASSERT_TRUE(r.PutInventoryItem(2, 2, 0, Item(Jacket), true));
    ASSERT_TRUE(r.PutGearItem(14, Tagged(Item(Scrap), 77)));
    ASSERT_TRUE(r.PutGearItem(3, Tagged(Item(Scrap), 78)));
    r.DeleteMissionItems(77);
    EXPECT_EQ(r.inventory[0].item, nullptr);
    EXPECT_EQ(r.gear[14], nullptr);
    // The two places use different commands: the tagged inventory item goes by a remove command,
    // the gear item in slot 14 by DeleteItem.
    EXPECT_EQ(list.OfType({listcommands::RemoveItem, listcommands::RemoveItemCnt}).size(), 1u);
    EXPECT_EQ(list.OfType({listcommands::DeleteItem}).size(), 1u);
    // Two jackets of 2 and one scrap of 1 remain, 2 + 2 + 1 = 5; worn gear counts towards the load
    // like the inventory.
    EXPECT_NEAR(r.load, 5.0f, 1e-4);
    CS_BASEITEMDATA* taken = nullptr;
    ASSERT_TRUE(r.TakeTaggedItem(Jacket, 78, &taken));
    ASSERT_NE(taken, nullptr);
    // An item taken from the inventory passes to the caller, who has to delete it before the next
    // call overwrites the pointer.
    delete taken;
    EXPECT_EQ(r.inventory[1].item, nullptr);
    ASSERT_TRUE(r.TakeTaggedItem(Scrap, 78, &taken));
    EXPECT_EQ(taken, nullptr);  // a gear item is deleted
    EXPECT_EQ(r.gear[3], nullptr);
    // The remaining jacket has no tag, so a matching type alone is not enough.
    EXPECT_FALSE(r.TakeTaggedItem(Jacket, 78, &taken));
    EXPECT_NE(r.inventory[2].item, nullptr);
}

TEST_F(Moves, AClientQueuesNothingAndMovesNothing) {
    FULLCHARSYSTEM& r = Make(Role::Client);
    ASSERT_TRUE(r.PutInventoryItem(0, 0, 0, Item(Jacket), true));
    ASSERT_TRUE(r.PutGearItem(2, Item(Scrap)));
    r.MoveItem(charsys::ContInventory, 0, charsys::ContGear, 4, 0);
    r.CombineItems(charsys::ContGear, 2, charsys::ContGear, 5);
    r.HandleCombineRequest(charsys::ContGear, 2, charsys::ContInventory, 0);
    r.DeleteMissionItems(0);
    // The result is null with an item and without one, so a client caller can't tell from it
    // whether anything was placed. The count below stays at 1.
    EXPECT_EQ(r.TransferItem(3, 0, Item(Scrap), 0), nullptr);
    EXPECT_EQ(r.TransferItem(3, 0, nullptr, 0), nullptr);
    EXPECT_EQ(r.inventoryCount, 1);
    EXPECT_TRUE(lists[0]->asked.empty());
    EXPECT_NE(r.inventory[0].item, nullptr);
    EXPECT_NE(r.gear[2], nullptr);
    EXPECT_EQ(r.gear[4], nullptr);
}

TEST_F(Moves, TheRecordedCommandsGiveTheClientTheAuthorityRecord) {
    FULLCHARSYSTEM& server = Make(Role::Server);
    charcmdtest::COMMANDTAP& list = *lists[0];
    FULLCHARSYSTEM& client = Make(Role::Client);
    charsystest::SetRole(context, Role::Server);
    // The order matters from here on: later calls name entries and slots that earlier ones filled
    // or emptied, and the client has to arrive at the same indices by applying the commands one
    // after the other.
    server.TransferItem(3, charsys::PositionOf(2, 3), Item(Ammo, 10), 0);
    server.TransferItem(3, charsys::PositionOf(0, 0), Item(Jacket), 0);
    server.EquipItem(5, Item(Pistol));
    server.EquipItem(7, Item(Ammo, 4));
    server.MoveItem(charsys::ContInventory, 0, charsys::ContTrade, charsys::PositionOf(4, 4), 3);
    server.MoveItem(charsys::ContInventory, 1, charsys::ContGear, 2, 0);
    server.CombineItems(charsys::ContGear, 2, charsys::ContGear, 5);
    // After the swap, slot 5 holds what the move before it had put into slot 2.
    server.MoveItem(charsys::ContGear, 5, charsys::ContInventory, charsys::Unplaced, 0);
    server.TransferItem(1, charsys::PositionOf(1, 1), Item(Scrap), 0);
    server.MoveItem(charsys::ContTrade, 0, charsys::ContInventory, charsys::PositionOf(6, 6), 0);
    // The removed part belongs to the caller, so it is deleted here; the record and the client
    // only have to agree on what is left.
    delete server.RemoveInventoryItem(0, 2);
    server.MoveItem(charsys::ContInventory, 0, charsys::ContVaultKeeper, 3, 0);
    server.MoveItem(charsys::ContVaultKeeper, 3, charsys::ContGear, 8, 1);
    server.MoveItem(charsys::ContInventory, 2, charsys::ContGear, 10, 0);
    server.MoveItem(charsys::ContInventory, 3, charsys::ContGear, 47, 0);
    delete server.RemoveGearItem(2);
    server.TransferItem(3, charsys::PositionOf(5, 5), Tagged(Item(Jacket), 31), 0);
    server.TransferItem(3, charsys::PositionOf(5, 6), Tagged(Item(Scrap), 32), 0);
    server.EquipItem(6, Tagged(Item(Scrap), 31));
    server.EquipItem(14, Tagged(Item(Jacket), 32));
    server.DeleteMissionItems(31);
    CS_BASEITEMDATA* taken = nullptr;
    ASSERT_TRUE(server.TakeTaggedItem(Scrap, 32, &taken));
    delete taken;
    // No delete follows, unlike the call before: this item comes from gear slot 14, where the
    // record deletes it itself and hands back null.
    ASSERT_TRUE(server.TakeTaggedItem(Jacket, 32, &taken));
    ASSERT_GE(list.asked.size(), 15u);

    charsystest::SetRole(context, Role::Client);
    EXPECT_EQ(list.ApplyTo(client), list.asked.size()) << "every command applied";
    EXPECT_EQ(Snapshot(client), Snapshot(server));
    EXPECT_FALSE(Snapshot(server).empty());
    EXPECT_NEAR(client.load, server.load, 1e-4);
    // Applying commands must not queue new ones, or the client would answer the server with its
    // own copies.
    EXPECT_TRUE(lists[1]->asked.empty());
}

// Reloading from a stack: the server splits one round item off (without a command) and
// sets the loads; the client, told only the loads, splits the same way.
TEST_F(Moves, AReloadFromAStackGivesTheClientTheServerRecord) {
    for (std::uint16_t rounds : {Light, Heavy}) {
        SCOPED_TRACE(rounds);
        FULLCHARSYSTEM& server = Make(Role::Server);
        charcmdtest::COMMANDTAP& list = *lists.back();
        FULLCHARSYSTEM& client = Make(Role::Client);
        // Both records are filled by hand with the same items, since the Put calls send nothing
        // that could bring the client to the same start.
        for (FULLCHARSYSTEM* r : {&server, &client}) {
            CS_BASEITEMDATA* weapon = CS_BASEITEMDATA::CreateNewItem(&context, Carbine, 12, 100.0f, 0);
            ASSERT_NE(weapon, nullptr);
            const std::uint8_t* entry = weapon->FindSpecial(1);
            ASSERT_NE(entry, nullptr);
            std::uint8_t loaded[4] = {1, 4, 0, entry[3]};
            weapon->SetSpecial(1, loaded);
            ASSERT_TRUE(r->PutGearItem(4, weapon));
            CS_BASEITEMDATA* stack = CS_BASEITEMDATA::CreateNewItem(&context, rounds, 25, 100.0f, 0);
            ASSERT_NE(stack, nullptr);
            // Three items of 25 rounds each. With 12 in the magazine the light kind has room for
            // 18, so the item split off keeps 7 and two untouched ones remain stacked; the heavy
            // kind replaces the 12 with its 25.
            stack->SetStackCount(3);
            ASSERT_TRUE(r->PutInventoryItem(0, 0, 0, stack, true));
        }
        charsystest::SetRole(context, Role::Server);
        server.CombineItems(charsys::ContInventory, 0, charsys::ContGear, 4);
        ASSERT_FALSE(list.asked.empty());
        charsystest::SetRole(context, Role::Client);
        list.ApplyTo(client);
        EXPECT_EQ(Snapshot(client), Snapshot(server));
        EXPECT_NEAR(client.load, server.load, 1e-4);
        ASSERT_NE(client.gear[4], nullptr);
        // Compared separately because Snapshot holds the weapon's load but not the kind of rounds
        // in it.
        EXPECT_EQ(client.gear[4]->FindSpecial(1)[2], server.gear[4]->FindSpecial(1)[2]);
    }
}

// A tool dropped from a stack: one goes to the work slot, the rest stays as a new entry,
// and the client's record places it where the server's does.
TEST_F(Moves, ATwoItemToolFromAStackGivesTheClientTheServerRecord) {
    FULLCHARSYSTEM& server = Make(Role::Server);
    charcmdtest::COMMANDTAP& list = *lists.back();
    FULLCHARSYSTEM& client = Make(Role::Client);
    for (FULLCHARSYSTEM* r : {&server, &client}) {
        ASSERT_TRUE(r->PutInventoryItem(0, 0, 0, Item(150, 3), true));
        ASSERT_TRUE(r->PutInventoryItem(1, 1, 0, Item(Scrap), true));
    }
    charsystest::SetRole(context, Role::Server);
    server.CombineItems(charsys::ContInventory, 0, charsys::ContInventory, 1);
    ASSERT_NE(server.gear[12], nullptr);
    // Of the three kits one is at work, so the other two have to turn up at the same index and
    // cell on both sides for the snapshots to match.
    EXPECT_EQ(server.gear[12]->GetStackCount(), 1);
    charsystest::SetRole(context, Role::Client);
    list.ApplyTo(client);
    EXPECT_EQ(Snapshot(client), Snapshot(server));
    EXPECT_NEAR(client.load, server.load, 1e-4);
}

TEST_F(Moves, CommandsWithHostilePlacesTakeAndPutNothing) {
    FULLCHARSYSTEM& r = Make(Role::Client);
    ASSERT_TRUE(r.PutInventoryItem(0, 0, 0, Item(Jacket), true));
    // The record holds a single jacket at inventory index 0. Some commands point past it, some end
    // too early, and some name it correctly but ask for what must not happen, such as DeleteItem
    // on an inventory entry or a group size of 0.
    const std::vector<std::pair<Kind, std::vector<std::uint8_t>>> commands = {
        {Kind::RemoveItem, {2, 0xFF, 0xFF, 0, 0}},
        {Kind::RemoveItem, {3, 5, 0, 0, 0}},
        {Kind::RemoveItem, {18, 40, 0, 0, 0}},
        {Kind::RemoveItem, {3}},
        {Kind::DeleteItem, {2, 60, 0}},
        {Kind::DeleteItem, {3, 0, 0}},
        {Kind::MoveItem, {3, 9, 0, 2, 4, 0, 0}},
        {Kind::MoveItemCnt, {3, 0, 0, 2}},
        {Kind::SwapItemCnt, {2, 0xFF, 0xFF, 2, 0, 0, 0xFF, 0xFF, 0}},
        {Kind::SetItemGroupSize, {3, 0, 0, 0, 0}},
        {Kind::SetItemLoad, {2, 100, 0, 0}},
        {Kind::SetActiveAmmoType, {3, 0, 0, 1}},
        {Kind::AddItem, {7, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 104, 0, 0}},
        {Kind::AddItem, {3, 0, 0, 0, 0, 0, 0, 0xFF, 0x7F, 104}},
    };
    for (const auto& [kind, bytes] : commands) {
        // All commands run against the same record, so a change made by one of them would also
        // fail the checks of those that follow. The kind and size in the message identify the
        // first culprit.
        charcmdtest::ApplyFields(r, kind, bytes.data(), static_cast<std::int32_t>(bytes.size()));
        ASSERT_NE(r.inventory[0].item, nullptr) << static_cast<int>(kind) << " " << bytes.size();
        EXPECT_EQ(r.inventory[0].item->GetType(), Jacket);
        EXPECT_NEAR(r.load, 2.0f, 1e-4) << static_cast<int>(kind) << " " << bytes.size();
        for (CS_BASEITEMDATA* slot : r.gear) EXPECT_EQ(slot, nullptr);
    }
    EXPECT_EQ(r.inventoryCount, 1);
    // A null pointer with a length of 40 has to be caught before the first byte is read.
    EXPECT_FALSE(charcmdtest::ApplyFields(r, Kind::AddItem, nullptr, 40));
    // Cut short, every kind is refused.
    for (Kind kind : {Kind::AddItem, Kind::RemoveItem, Kind::MoveItem, Kind::MoveItemCnt, Kind::SwapItemCnt,
                      Kind::SetItemGroupSize, Kind::SetItemLoad, Kind::SetActiveAmmoType}) {
        const std::uint8_t two[] = {3, 0};
        EXPECT_FALSE(charcmdtest::ApplyFields(r, kind, two, sizeof two)) << static_cast<int>(kind);
    }
    const std::uint8_t one[] = {3};
    EXPECT_FALSE(charcmdtest::ApplyFields(r, Kind::ActivateSlot, one, sizeof one));
}

}  // namespace charmoves_test

namespace charmoves_road_test {

using charsystest::Role;

// The offline character of the sample, made by its player actor: a move request (message
// 134) reaches the record through the player's share and moves the heavy start item into
// a quick slot and back; the load stays the character's, and the dump holds where the
// item ended.
class Road : public charsystest::SampleRecord {};

TEST_F(Road, AMoveRequestOfThePlayerMovesTheItemThroughTheRecord) {
    constexpr std::uint16_t Generator = 173;
    charsystest::SetRole(context, Role::Offline);
    context.effectsOn = 1;
    auto player = std::make_unique<charvalues::Player>(&context);
    player->CreateCharSystem(player.get());
    FULLCHARSYSTEM* record = player->GetCharSystem();
    ASSERT_NE(record, nullptr);
    record->RecalcCharacter();
    std::int32_t at = -1;
    // The search doesn't stop at a match, so with several such items the last one is used.
    for (std::int32_t i = 0; i < record->inventoryCount; ++i)
        if (record->inventory[i].item && record->inventory[i].item->GetType() == Generator) at = i;
    ASSERT_GE(at, 0) << "the heavy start item";
    const float load = record->load;
    EXPECT_GE(load, 30.0f);
    // The message has ten bytes: the source container at 0, its position at 2, the target
    // container at 4 and its position at 6, both positions two bytes wide. The remaining bytes
    // stay zero.
    const auto request = [&](std::uint8_t from, std::uint16_t position, std::uint8_t to, std::uint16_t target) {
        std::uint8_t bytes[10] = {from, 0, 0, 0, to, 0, 0, 0, 0, 0};
        std::memcpy(bytes + 2, &position, 2);
        std::memcpy(bytes + 6, &target, 2);
        return player->ProcessMessage(134, sizeof bytes, bytes);
    };
    request(charsys::ContInventory, static_cast<std::uint16_t>(at), charsys::ContGear, 4);
    ASSERT_NE(record->gear[4], nullptr);
    EXPECT_EQ(record->gear[4]->GetType(), Generator);
    EXPECT_EQ(record->inventory[at].item, nullptr);
    // Moving from the inventory to a slot takes the weight off and adds it again, so the sum may
    // differ by rounding only.
    EXPECT_NEAR(record->load, load, 1e-3);
    // The speed factor is the curve's at this load.
    const float max = record->maxLoad;
    // Up to three quarters of the maximum load the factor stays 1. Above that it falls as a
    // square: with a maximum of 100 and a load of 95.5, the excess 20.5 over 41 leaves 0.5, which
    // gives 0.25.
    float curve = 1.0f;
    if (record->load > 0.75f * max) {
        // The added 1 keeps the divisor above zero for a maximum of 0. The lower bound of 0
        // matters because squaring a negative rest would let the factor rise again under a very
        // heavy load.
        const float rest = std::max(0.0f, 1.0f - (record->load - 0.75f * max) / (0.4f * max + 1.0f));
        curve = rest * rest;
    }
    EXPECT_NEAR(record->speedFactor, curve, 1e-4);
    request(charsys::ContGear, 4, charsys::ContInventory, charsys::PositionOf(3, 1));
    EXPECT_EQ(record->gear[4], nullptr);
    // The returned item is the last entry of the inventory, so its old index no longer serves to
    // find it.
    const CS_INVENTRY& back = record->inventory.back();
    ASSERT_NE(back.item, nullptr);
    EXPECT_EQ(back.item->GetType(), Generator);
    EXPECT_EQ(back.column, 3);
    EXPECT_EQ(back.row, 1);
    EXPECT_NEAR(record->load, load, 1e-3);
    // The order is essential: the new record below reads the dump, which is complete only once the
    // player and its record are destroyed.
    player.reset();  // the record writes the dump as it goes
    auto again = std::make_unique<FULLCHARSYSTEM>(&context, nullptr);
    bool found = false;
    for (const CS_INVENTRY& e : again->inventory)
        if (e.item && e.item->GetType() == Generator && e.column == 3 && e.row == 1) found = true;
    EXPECT_TRUE(found) << "the dump holds the item where it ended";
}

}  // namespace charmoves_road_test

namespace charmoves_test {

// A run of the server's own item rules in an order the seed draws, its packets handed to
// the client as a lossy network with resends would: some late, some twice, some lost and
// sent again later. The client's record ends as the server's, each command applied once.
TEST_F(Moves, TheClientEndsWithTheServersRecordWhateverTheOrderOfItsPackets) {
    const std::uint16_t kinds[] = {Ammo, Jacket, Scrap, Pistol, Light};
    const std::uint8_t containers[] = {charsys::ContInventory, charsys::ContGear, charsys::ContTrade,
                                       charsys::ContVaultKeeper};
    for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(seed);
        std::mt19937 draw(seed);
        const auto pick = [&](int n) { return static_cast<int>(draw() % static_cast<std::uint32_t>(n)); };
        FULLCHARSYSTEM& server = Make(Role::Server);
        charcmdtest::COMMANDTAP& tap = *lists.back();
        FULLCHARSYSTEM& client = Make(Role::Client);
        std::vector<std::vector<std::uint8_t>> late;  // lost or held back, sent again later
        // Kept across deliveries, so each packet has its fate drawn exactly once, however often
        // deliver is called.
        std::size_t sent = 0;
        const auto deliver = [&](bool flush) {
            charsystest::SetRole(context, Role::Client);
            tap.Taken();
            std::vector<std::vector<std::uint8_t>> now;
            for (; sent < tap.packets.size(); ++sent) {
                const std::vector<std::uint8_t>& body = tap.packets[sent];
                // Of ten values, 0 and 1 hold the packet back, 2 to 8 deliver it once, and 9
                // delivers it twice.
                const int fate = pick(10);
                if (fate < 2) late.push_back(body);  // lost: the resend comes later
                else now.push_back(body);
                if (fate == 9) now.push_back(body);  // twice
            }
            // A flush skips the draw. The loop above has already run, so packets lost in this very
            // delivery go out with the older ones and none stays behind.
            if (flush || pick(3) == 0) {
                now.insert(now.end(), late.begin(), late.end());
                late.clear();
            }
            // The client gets them in random order, so it has to hold a command back until those
            // before it have arrived.
            std::shuffle(now.begin(), now.end(), draw);
            for (const std::vector<std::uint8_t>& body : now)
                client.GetCommands()->Receive(body.data(), static_cast<std::uint16_t>(body.size()));
            charsystest::SetRole(context, Role::Server);
        };
        charsystest::SetRole(context, Role::Server);
        for (int step = 0; step < 80; ++step) {
            const std::uint8_t from = containers[pick(4)];
            const std::uint8_t to = containers[pick(4)];
            switch (pick(5)) {
            case 0:
            case 1:
                server.TransferItem(3, charsys::PositionOf(pick(8), pick(6)), Item(kinds[pick(5)], 1 + pick(12)), 0);
                break;
            case 2: {
                // The meaning of a target depends on its container: a cell with column 0 to 7 and
                // row 0 to 5 for the inventory and the trade offer, a slot number for gear and the
                // vault keeper.
                const std::uint16_t target =
                    to == charsys::ContInventory || to == charsys::ContTrade
                        ? static_cast<std::uint16_t>(charsys::PositionOf(pick(8), pick(6)))
                        : static_cast<std::uint16_t>(pick(to == charsys::ContGear ? 16 : 8));
                // The source index is drawn blindly and often names an empty place, which is
                // wanted: such moves queue commands too. One move in three carries a count of 1 to
                // 5, the others ask for the whole stack.
                server.MoveItem(from, pick(6), to, target, pick(3) == 0 ? 1 + pick(5) : 0);
                break;
            }
            case 3:
                server.EquipItem(pick(16), Item(kinds[pick(5)]));  // a refused item is handed back
                break;
            default:
                // The drawn entry may be empty; deleting a null result does nothing.
                delete server.RemoveInventoryItem(pick(6), pick(2) == 0 ? 1 : 0);
                break;
            }
            if (pick(4) == 0) deliver(false);
        }
        // Without this last flush the client could still lack a packet, and all commands behind it
        // would wait.
        deliver(true);
        EXPECT_GT(tap.history.size(), 40u) << "the run made commands";
        EXPECT_GT(Snapshot(server).size(), 3u);
        EXPECT_EQ(Snapshot(client), Snapshot(server));
        EXPECT_NEAR(client.load, server.load, 1e-3);
        // Equal records could also come about by chance. The same sequence number and an empty
        // queue show that the client has gone through every command and none is still waiting for
        // an earlier one.
        EXPECT_EQ(client.GetCommands()->Sequence(), server.GetCommands()->Sequence());
        EXPECT_EQ(client.GetCommands()->Count(), 0u) << "nothing waits";
    }
}

}  // namespace charmoves_test
