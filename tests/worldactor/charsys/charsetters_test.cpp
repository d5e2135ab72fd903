// The item-state commands a client applies (ammunition type, group size, load,
// quality, swap), each taken from its wire form through the client's command list.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/recordingsender.h"
#include "tests/worldactor/charsys/charcontainersfixture.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace charsetters_test {

using charconttest::Containers;
using charsystest::Role;
using Kind = listcommands::Type;

// Each test puts items into a fresh character record, applies an item-state command and checks the
// item, the carried load or what the player was told. Most commands go in as raw field bytes
// through ApplyFields, while the quality command is called directly on a record in the server
// role. The table tests make a new record for each row, so no row sees what an earlier one left.
// Place hands an item to the record, and the tests keep the raw pointer to compare it or to read
// it while the item exists.
constexpr std::uint16_t Jacket = 104;
constexpr std::uint16_t Scrap = 105;
constexpr std::uint16_t Heavy = 171;    // stackable rounds, weight 0.1
constexpr std::uint16_t Carbine = 172;  // weight 3, with an ammunition record

constexpr std::uint8_t Gear = charsys::ContGear;
constexpr std::uint8_t Inventory = charsys::ContInventory;
constexpr std::uint8_t Trade = charsys::ContTrade;
constexpr std::uint8_t Vault = charsys::ContVaultKeeper;

class Setters : public Containers {
protected:
    // A client whose active slot is 4.
    FULLCHARSYSTEM& Client() {
        FULLCHARSYSTEM& r = Make(Role::Client);
        r.activeSlot = 4;
        r.activeAmmoType = 0;
        // Drops whatever the last player received while the record was made, so that a later count
        // of messages 132 leaves it out. The newest player is taken as the record's own, so this
        // has to follow Make directly.
        PlayerOf(players.size() - 1).messages.clear();
        return r;
    }
    // Puts the item at the place as the record keeps it there (a gear slot holds a
    // stack only when told so).
    void Place(FULLCHARSYSTEM& r, std::uint8_t container, std::int32_t index, CS_BASEITEMDATA* item) {
        // A failed assertion ends this helper but not the calling test, and gtest's fatal
        // assertions need the void return type.
        ASSERT_NE(item, nullptr);
        switch (container) {
        case Gear:
            // Writing the slot directly bypasses the put calls, so a stack of 10 can stand in a
            // quick slot. The weight then has to be added by a separate call.
            r.gear[static_cast<std::size_t>(index)] = item;
            r.UpdateLoad(nullptr, item, false);
            break;
        case Inventory: ASSERT_TRUE(r.PutInventoryItem(index, 0, 0, item, true)); break;
        // The index is not used here, so the commands name place 0 for the trade offer whatever
        // the caller passed.
        case Trade: ASSERT_TRUE(r.PutTradeItem(0, item)); break;
        default: ASSERT_TRUE(r.PutVaultKeeperItem(index, item)); break;
        }
    }
    // Makes a carbine whose special record 1 names the given ammunition type in byte 2. Byte 3 is
    // carried over from the record the new item already has, or is 3 without one, and is copied
    // before SetSpecial replaces it. A null result is caught by the assertion in Place.
    CS_BASEITEMDATA* Loaded(std::uint8_t load, std::uint8_t kind = 0) {
        CS_BASEITEMDATA* weapon = CS_BASEITEMDATA::CreateNewItem(&context, Carbine, load, 100.0f, 0);
        if (!weapon) return nullptr;
        const std::uint8_t* entry = weapon->FindSpecial(1);
        const std::uint8_t record[4] = {1, 4, kind, static_cast<std::uint8_t>(entry ? entry[3] : 3)};
        weapon->SetSpecial(1, record);
        return weapon;
    }
    // A place takes three bytes, the container and then the index with its low byte first: index 3
    // gives 3, 0 and index 300 would give 44, 1.
    static std::vector<std::uint8_t> Place16(std::uint8_t container, std::uint16_t index) {
        return {container, static_cast<std::uint8_t>(index & 0xFF), static_cast<std::uint8_t>(index >> 8)};
    }
};

TEST_F(Setters, TheAmmunitionTypeChangesInGearAndInventoryAndTheActiveSlotFollows) {
    struct Case {
        const char* name;
        std::uint8_t container;
        std::int32_t index;
        std::uint8_t type;
        // Byte 2 of the weapon's special record 1. Loaded starts it at 0, so a 1 means that the
        // command reached the item.
        std::uint8_t recordAfter;
        std::uint16_t activeAfter;
    } cases[] = {
        {"the active slot, a new type", Gear, 4, 1, 1, 1},
        {"the active slot, its own type", Gear, 4, 0, 0, 0},
        {"another slot", Gear, 5, 1, 1, 0},
        {"the inventory", Inventory, 0, 1, 1, 0},
        {"the vault keeper", Vault, 0, 1, 0, 0},
        {"the trade offer", Trade, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        FULLCHARSYSTEM& r = Client();
        CS_BASEITEMDATA* weapon = Loaded(10);
        Place(r, c.container, c.index, weapon);
        // The type comes first here and a zero byte stands between container and index, so Place16
        // does not fit. The first row gives {1, Gear, 0, 4, 0}.
        const std::vector<std::uint8_t> fields{c.type, c.container, 0, static_cast<std::uint8_t>(c.index), 0};
        charcmdtest::ApplyFields(r, Kind::SetActiveAmmoType, fields.data(), fields.size());
        EXPECT_EQ(weapon->FindSpecial(1)[2], c.recordAfter) << c.name;
        EXPECT_EQ(r.activeAmmoType, c.activeAfter) << c.name;
    }
}

TEST_F(Setters, TheGroupSizeMovesTheLoadOnlyForWhatTheCharacterCarries) {
    struct Case {
        const char* name;
        std::uint8_t container;
        std::int32_t stackAfter;
        // Ten rounds cut to four at 0.1 each give (4 - 10) * 0.1 = -0.6.
        float loadChange;
    } cases[] = {
        {"the inventory", Inventory, 4, -0.6f},
        {"a quick slot, as the authority splits it", Gear, 4, -0.6f},
        {"the vault keeper weighs nothing", Vault, 4, 0.0f},
        {"the trade offer takes no size", Trade, 10, 0.0f},
    };
    for (const Case& c : cases) {
        FULLCHARSYSTEM& r = Client();
        CS_BASEITEMDATA* rounds = Item(Heavy, 10);
        Place(r, c.container, 3, rounds);
        const float before = r.load;
        std::vector<std::uint8_t> fields = Place16(c.container, c.container == Trade ? 0 : 3);
        // The new size follows as two bytes, low byte first; it is the count that remains, not the
        // number taken away.
        fields.insert(fields.end(), {4, 0});
        charcmdtest::ApplyFields(r, Kind::SetItemGroupSize, fields.data(), fields.size());
        EXPECT_EQ(rounds->GetStackCount(), c.stackAfter) << c.name;
        EXPECT_NEAR(r.load - before, c.loadChange, 1e-4) << c.name;
    }
}

TEST_F(Setters, TheLoadIsSetInGearAndInventoryAndTheActiveSlotShowsItsChange) {
    struct Case {
        const char* name;
        std::uint8_t container;
        std::int32_t index;
        std::uint8_t load;
        std::int32_t loadAfter;  // -1: the item is gone
        std::size_t shown;       // messages 132
    } cases[] = {
        {"the active slot, a new load", Gear, 4, 20, 20, 1},
        {"the active slot, the same load", Gear, 4, 10, 10, 0},
        {"another slot", Gear, 5, 20, 20, 0},
        {"the active slot emptied", Gear, 4, 0, -1, 0},
        {"an inventory item", Inventory, 0, 20, 20, 0},
        {"the vault keeper", Vault, 0, 20, 10, 0},
        {"the trade offer", Trade, 0, 20, 10, 0},
    };
    for (const Case& c : cases) {
        FULLCHARSYSTEM& r = Client();
        CS_BASEITEMDATA* weapon = Loaded(10);
        Place(r, c.container, c.index, weapon);
        std::vector<std::uint8_t> fields = Place16(c.container, static_cast<std::uint16_t>(c.index));
        fields.push_back(c.load);
        charcmdtest::ApplyFields(r, Kind::SetItemLoad, fields.data(), fields.size());
        // Looked up again instead of read through weapon, because the row with load 0 expects the
        // item to be gone and the old pointer would be stale.
        const CS_BASEITEMDATA* now = r.ItemAt(c.container, c.index);
        EXPECT_EQ(now ? now->GetLoad() : -1, c.loadAfter) << c.name;
        const auto told = PlayerOf(players.size() - 1).With(132);
        ASSERT_EQ(told.size(), c.shown) << c.name;
        if (c.shown) {
            EXPECT_EQ(charvalues::Get<std::int32_t>(told[0].bytes, 0), c.load) << c.name;
        }
    }
}

// Load 0 removes a single weapon altogether, but takes just one item off a stack: five rounds
// become four, the same object stays in its place and the load falls by one round's 0.1.
TEST_F(Setters, AStackLoadedToNothingLosesOneItemAndItsWeight) {
    FULLCHARSYSTEM& r = Client();
    CS_BASEITEMDATA* rounds = Item(Heavy, 5);
    Place(r, Inventory, 0, rounds);
    const float before = r.load;
    const std::uint8_t fields[] = {Inventory, 0, 0, 0};
    ASSERT_TRUE(charcmdtest::ApplyFields(r, Kind::SetItemLoad, fields, sizeof fields));
    EXPECT_EQ(r.inventory[0].item, rounds);
    EXPECT_EQ(rounds->GetStackCount(), 4);
    EXPECT_NEAR(before - r.load, 0.1f, 1e-4);
}

TEST_F(Setters, TheQualityIsSetInGearAndInventoryAndTheActiveSlotShowsItsText) {
    struct Case {
        const char* name;
        std::uint8_t container;
        std::int32_t index;
        std::uint8_t module;
        // Modules count from 0 and the item has two, so module 2 is the first one past the end.
        // 200 is the condition the item starts with, 50 the one the command sets.
        std::int32_t conditionAfter;  // of module 1
        std::size_t texts;            // text 54 sent to the client
    } cases[] = {
        {"the active slot", Gear, 4, 1, 50, 1},
        {"another slot", Gear, 5, 1, 50, 0},
        {"the inventory", Inventory, 0, 1, 50, 0},
        {"a module past the item's", Inventory, 0, 2, 200, 0},
        {"the vault keeper", Vault, 0, 1, 200, 0},
    };
    testsupport::RecordingSender sender;
    for (const Case& c : cases) {
        context.sessionManager = &sender;
        FULLCHARSYSTEM& r = Make(Role::Server);
        r.activeSlot = 4;
        // Cleared after Make, so that anything sent while the record was made is not counted.
        sender.sent.clear();
        const std::uint8_t record[] = {172, 0, 0x02, 2, 200, 200};
        CS_BASEITEMDATA* weapon = CS_BASEITEMDATA::CreateFromRecord(&context, record, sizeof record);
        Place(r, c.container, c.index, weapon);
        r.ApplyItemQualityCommand(c.container, static_cast<std::uint16_t>(c.index), c.module, 50);
        EXPECT_EQ(weapon->GetCondition(1), c.conditionAfter) << c.name;
        // The text is recognised by its message length and by its number in bytes 6 and 7, low
        // byte first, hence 54 and 0.
        std::size_t texts = 0;
        for (const testsupport::SentMessage& m : sender.sent)
            if (m.bytes.size() == 11 && m.bytes[4] == 21 && m.bytes[6] == 54 && m.bytes[7] == 0) ++texts;
        EXPECT_EQ(texts, c.texts) << c.name;
    }
    // The sender is a local of this test while the context belongs to the fixture, so the pointer
    // must be taken back before returning. A fatal assertion added to the loop would skip this
    // line.
    context.sessionManager = nullptr;
}

// The swap exchanges the items of two places of any containers; a place without an
// item takes the other's.
TEST_F(Setters, ASwapExchangesTheItemsOfAnyTwoPlaces) {
    struct Case {
        const char* name;
        std::uint8_t source;
        std::int32_t sourceIndex;
        std::uint8_t target;
        std::int32_t targetIndex;
        bool targetHeld;
    } cases[] = {
        {"two quick slots", Gear, 2, Gear, 5, true},
        {"a quick slot onto an empty one", Gear, 2, Gear, 6, false},
        {"a quick slot with the vault keeper", Gear, 2, Vault, 7, true},
        {"the vault keeper into an empty slot", Vault, 1, Gear, 3, false},
    };
    for (const Case& c : cases) {
        FULLCHARSYSTEM& r = Client();
        CS_BASEITEMDATA* first = Item(Jacket);
        CS_BASEITEMDATA* second = Item(Scrap);
        Place(r, c.source, c.sourceIndex, first);
        // An item that is not placed still belongs to the test and is deleted; the last check of
        // the row then expects null and does not use its pointer.
        if (c.targetHeld) Place(r, c.target, c.targetIndex, second);
        else delete second;
        std::vector<std::uint8_t> fields = Place16(c.source, static_cast<std::uint16_t>(c.sourceIndex));
        const std::vector<std::uint8_t> to = Place16(c.target, static_cast<std::uint16_t>(c.targetIndex));
        // Two places and a flag byte make seven bytes; the first row gives {Gear, 2, 0, Gear, 5,
        // 0, 0}.
        fields.insert(fields.end(), to.begin(), to.end());
        fields.push_back(0);
        ASSERT_TRUE(charcmdtest::ApplyFields(r, Kind::SwapItem, fields.data(), fields.size())) << c.name;
        EXPECT_EQ(r.ItemAt(c.target, c.targetIndex), first) << c.name;
        EXPECT_EQ(r.ItemAt(c.source, c.sourceIndex), c.targetHeld ? second : nullptr) << c.name;
    }
}

// A swap with an inventory place puts each item at a new position at the end, placed
// by the other place's index; an implant leaves its slot only with the forced flag.
TEST_F(Setters, ASwapWithTheInventoryAppendsAndAnImplantNeedsTheFlag) {
    FULLCHARSYSTEM& r = Client();
    CS_BASEITEMDATA* jacket = Item(Jacket);
    CS_BASEITEMDATA* scrap = Item(Scrap);
    Place(r, Gear, 2, jacket);
    Place(r, Inventory, 0, scrap);
    const float before = r.load;
    const std::uint8_t fields[] = {Gear, 2, 0, Inventory, 0, 0, 0};
    ASSERT_TRUE(charcmdtest::ApplyFields(r, Kind::SwapItem, fields, sizeof fields));
    EXPECT_EQ(r.gear[2], scrap);
    // The old inventory place stays as an empty entry, so the count becomes 2 although the
    // inventory holds one item.
    EXPECT_EQ(r.inventory[0].item, nullptr);
    ASSERT_EQ(r.inventoryCount, 2);
    EXPECT_EQ(r.inventory[1].item, jacket);
    EXPECT_NEAR(r.load, before, 1e-4);

    // With flag 0 the item must still be in gear slot 30, with 1 it must have left. The test puts
    // nothing at inventory place 0, so the swap amounts to a move out of the slot.
    for (std::uint8_t flags : {0, 1}) {
        FULLCHARSYSTEM& c = Client();
        Place(c, Gear, 30, Item(Jacket));
        const std::uint8_t swap[] = {Gear, 30, 0, Inventory, 0, 0, flags};
        charcmdtest::ApplyFields(c, Kind::SwapItem, swap, sizeof swap);
        EXPECT_EQ(c.gear[30] == nullptr, flags == 1) << int{flags};
        EXPECT_EQ(c.moveFlag, 0) << "the flag holds for the swap only";
    }
}

}  // namespace charsetters_test
