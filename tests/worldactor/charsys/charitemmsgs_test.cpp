// The character's item, slot, storage, move and trade messages on real records over the
// installed sample in the three roles: the table's sizes, a shot's costs and wear with a
// scripted random source, slot selection, combines and trade states as they leave for
// the peer, the storage's slot choice, and the refusals that keep items and buffers safe.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "tests/support/charcommands.h"
#include "tests/support/recordingsender.h"
#include "tests/worldactor/charsys/charcontainersfixture.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/charmessages.h"
#include "worldactor/charsys/csrandom.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/listcommands.h"

namespace charitemmsgs_test {

using charconttest::Containers;
using charmessages::Rule;
using charsystest::Role;

// Item type ids looked up in the installed sample. The tests compare them with GetType(), and the
// developer grant test sends Ammo negated, so a changed sample needs matching values here.
constexpr std::uint16_t Ammo = 103, Jacket = 104, Scrap = 105, LaserPistol = 120, Cell = 122;

// Copies the value's bytes in with memcpy, so any offset works whatever the type's alignment. T
// sets the number of bytes written: a plain literal would write four, which is why 16-bit fields
// name their type, as in Put<std::uint16_t>. There is no bounds check, so at + sizeof(T) must fit
// in the block.
template <class T>
void Put(std::vector<std::uint8_t>& block, std::size_t at, T value) {
    std::memcpy(block.data() + at, &value, sizeof value);
}
// The reading twin of Put. Handlers write their answers into the block they were given, so the
// tests use this after Send to fetch counts, floats and item pointers; T must match the width of
// the field.
template <class T>
T Get(const std::vector<std::uint8_t>& block, std::size_t at) {
    T value{};
    std::memcpy(&value, block.data() + at, sizeof value);
    return value;
}

// Everything but the id in the first two bytes is zero, so a test sets just the fields it cares
// about. A block shorter than two bytes stays without an id.
std::vector<std::uint8_t> Block(std::uint16_t id, std::size_t size) {
    std::vector<std::uint8_t> block(size, 0);
    if (size >= 2) Put(block, 0, id);
    return block;
}

// Takes the id from the block's first two bytes, so the block needs at least two. The handler gets
// the block itself, not a copy, and its answers are there once this returns.
bool Send(FULLCHARSYSTEM& r, std::vector<std::uint8_t>& block) {
    std::uint16_t id = 0;
    std::memcpy(&id, block.data(), sizeof id);
    return r.ReceiveLocalMessage(id, static_cast<std::int32_t>(block.size()), block.data());
}

class ItemMessages : public Containers {
protected:
    // A record that sends through the recording sender (the roles' network side).
    FULLCHARSYSTEM& Networked(Role role) {
        FULLCHARSYSTEM& r = Make(role);
        // The context is shared by the records and the sender belongs to the fixture, so TearDown
        // has to take this pointer out again.
        context.sessionManager = &sender;
        return r;
    }
    // The character-system messages sent, as {type, body}.
    std::vector<std::vector<std::uint8_t>> CharMessages() const {
        // Keeps messages with 21 in byte 0 and 37 in byte 3 and strips their first four bytes, so
        // each entry starts with its type. The size test comes first because byte 3 is read and at
        // least the type byte must remain. The 9-byte status message has 62 in byte 3 and is
        // therefore left out.
        std::vector<std::vector<std::uint8_t>> out;
        for (const testsupport::SentMessage& m : sender.sent)
            if (m.bytes.size() >= 5 && m.bytes[0] == 21 && m.bytes[3] == 37)
                out.emplace_back(m.bytes.begin() + 4, m.bytes.end());
        return out;
    }
    // A record without a player actor: the weapon change is then the record's alone.
    FULLCHARSYSTEM& Bare(Role role) {
        // The vectors hold pointers, so the returned reference stays valid when a second record is
        // added. The tap is attached after the clearing, and taps[n] belongs to the n-th record
        // made here.
        bare.push_back(charsystest::SampleRecord::Make(role));
        FULLCHARSYSTEM& r = *bare.back();
        r.ClearGearAndInventory();
        taps.push_back(std::make_unique<charcmdtest::COMMANDTAP>(r));
        return r;
    }
    void TearDown() override {
        // The taps were built on references to the bare records, so they go first. The shared
        // context then loses its pointer to the sender and its cheat setting before the base
        // fixture takes its own parts down.
        taps.clear();
        bare.clear();
        context.sessionManager = nullptr;
        context.charCheats = 0;
        Containers::TearDown();
    }
    // A weapon in the active quick slot 0, with its rounds.
    CS_BASEITEMDATA* Armed(FULLCHARSYSTEM& r, float rounds) {
        // Writes the slot and the active index directly instead of sending a message. The old
        // pointer in slot 0 is simply overwritten, so call this on an empty slot. The rounds come
        // back from GetLoad(): 3.0f reads as 3.
        CS_BASEITEMDATA* pistol = CS_BASEITEMDATA::CreateNewItem(&context, LaserPistol, rounds, 100.0f, 0);
        r.gear[0] = pistol;
        r.activeSlot = 0;
        return pistol;
    }
    // Message 26 has the rounds at 4, the psi cost at 8, the stamina cost at 12 and the answer at
    // 16. The answer starts as 0xEE because the handler writes 0 or 1, so a byte it left untouched
    // fails both comparisons.
    std::vector<std::uint8_t> Shot(std::int32_t rounds, float psi, float stamina) {
        auto block = Block(26, 20);
        Put(block, 4, rounds);
        Put(block, 8, psi);
        Put(block, 12, stamina);
        block[16] = 0xEE;
        return block;
    }

    testsupport::RecordingSender sender;
    // Declared before the taps, so that even without TearDown the members are destroyed in the
    // right order: taps first, then the records they refer to.
    std::vector<std::unique_ptr<FULLCHARSYSTEM>> bare;
    std::vector<std::unique_ptr<charcmdtest::COMMANDTAP>> taps;
};

// One expected table entry. The size has no meaning under Rule::AnySize and is not compared there.
struct Row {
    std::int32_t id;
    Rule rule;
    std::int32_t size;
};

// The ids with the sizes their blocks must have (exactly) or reach (at least).
const std::vector<Row>& Expected() {
    static const std::vector<Row> rows = {
        {20, Rule::Exactly, 24},  {21, Rule::Exactly, 24},  {24, Rule::Exactly, 8},   {25, Rule::Exactly, 8},
        {26, Rule::Exactly, 20},  {27, Rule::AnySize, 0},   {28, Rule::AnySize, 0},   {196, Rule::AtLeast, 16},
        {141, Rule::AtLeast, 44}, {205, Rule::AtLeast, 8},  {50, Rule::Exactly, 24},  {51, Rule::Exactly, 24},
        {52, Rule::Exactly, 24},  {148, Rule::AtLeast, 16}, {53, Rule::Exactly, 8},   {54, Rule::Exactly, 24},
        {58, Rule::Exactly, 24},  {57, Rule::Exactly, 8},   {61, Rule::Exactly, 8},   {181, Rule::AtLeast, 14},
        {182, Rule::AnySize, 0},  {192, Rule::Exactly, 24}, {184, Rule::AtLeast, 18}, {185, Rule::AtLeast, 6},
        {186, Rule::AtLeast, 16}, {210, Rule::AtLeast, 16}, {211, Rule::AnySize, 0},  {191, Rule::AnySize, 0},
        {121, Rule::AtLeast, 11}, {163, Rule::AtLeast, 12}, {165, Rule::AtLeast, 24}, {166, Rule::AtLeast, 24},
        {128, Rule::AtLeast, 16}, {129, Rule::AtLeast, 16}, {135, Rule::AtLeast, 24}, {136, Rule::AtLeast, 24},
        {146, Rule::AtLeast, 22}, {108, Rule::AtLeast, 16}, {162, Rule::AtLeast, 10}, {187, Rule::AtLeast, 10},
        {213, Rule::AtLeast, 20}, {112, Rule::AtLeast, 4},  {113, Rule::AnySize, 0},  {155, Rule::AtLeast, 8},
        {156, Rule::AtLeast, 8},  {157, Rule::AtLeast, 8},  {158, Rule::AtLeast, 8},
    };
    return rows;
}

TEST(ItemMessageTable, HoldsEveryIdOnceWithItsSize) {
    std::set<std::int32_t> seen;
    const auto table = charmessages::ItemMessages();
    // Equal counts matter together with the loop below: if each expected id is found in the table
    // and none is listed twice, the table has no room for an id missing from this list.
    ASSERT_EQ(table.size(), Expected().size());
    for (const Row& row : Expected()) {
        SCOPED_TRACE(row.id);
        const charmessages::ENTRY* entry = charmessages::Find(row.id);
        ASSERT_NE(entry, nullptr);
        // Find takes just an id, so the pointer is checked to lie inside the item table's own
        // range and not in some other one.
        EXPECT_GE(entry, table.data());
        EXPECT_LT(entry, table.data() + table.size()) << "found in the item table";
        EXPECT_EQ(entry->rule, row.rule);
        if (row.rule != Rule::AnySize) {
            EXPECT_EQ(entry->size, row.size);
        }
        EXPECT_TRUE(seen.insert(row.id).second);
    }
}

TEST_F(ItemMessages, ABlockOneOffItsSizeIsRefusedBeforeAnythingChanges) {
    for (Role role : {Role::Server, Role::Client, Role::Offline}) {
        FULLCHARSYSTEM& r = Networked(role);
        // Networked has just appended a record, so the last index is the current role's. Clearing
        // drops what its creation queued, and the check for an empty list at the end then speaks
        // for the refused blocks alone.
        ListOf(records.size() - 1).Clear();
        r.money = 500;
        r.gear[0] = Item(LaserPistol);
        r.activeSlot = 0;
        ASSERT_TRUE(r.PutInventoryItem(0, 1, 1, Item(Scrap), false));
        r.vault[3] = Item(Jacket);
        auto first = Block(25, 8);
        ASSERT_TRUE(Send(r, first));  // the derived values settle first
        // Read after the first message, because settling may change it; comparing with an earlier
        // value could blame the refusals for that.
        const float stamina = r.stamina;
        sender.sent.clear();
        for (const Row& row : Expected()) {
            if (row.rule == Rule::AnySize) continue;
            // One byte short is wrong under both rules, one byte over only under Exactly. Id 20
            // (exactly 24) is tried with 23 and 25, id 196 (at least 16) only with 15.
            std::vector<std::int32_t> sizes{row.size - 1};
            if (row.rule == Rule::Exactly) sizes.push_back(row.size + 1);
            for (std::int32_t size : sizes) {
                SCOPED_TRACE(testing::Message() << "role " << int(role) << " id " << row.id << " size " << size);
                // Fields that would act: a slot, a count, costs, a seed, a partner.
                std::vector<std::uint8_t> block(static_cast<std::size_t>(size), 0x01);
                // The id goes over the 0x01 filler, so the size is the one thing wrong with the
                // block.
                if (size >= 2) Put(block, 0, static_cast<std::uint16_t>(row.id));
                EXPECT_FALSE(r.ReceiveLocalMessage(row.id, size, block.data()));
            }
        }
        EXPECT_EQ(r.money, 500);
        EXPECT_EQ(r.stamina, stamina);
        EXPECT_EQ(r.activeSlot, 0);
        EXPECT_EQ(InventoryItems(r), 1);
        EXPECT_NE(r.vault[3], nullptr);
        EXPECT_TRUE(ListOf(records.size() - 1).Taken().empty()) << "no command queued";
        EXPECT_TRUE(sender.sent.empty()) << "nothing sent: " << testing::PrintToString(sender.sent);
        // A record no trade has touched holds partner id 1023; a start of trade acting on the
        // filler bytes would have replaced it.
        EXPECT_EQ(r.tradePartnerId, 1023u);
    }
}

TEST_F(ItemMessages, AZeroedBlockOfTheRightSizeIsSafeInEveryRole) {
    for (Role role : {Role::Server, Role::Client, Role::Offline}) {
        FULLCHARSYSTEM& r = Networked(role);
        r.gear[0] = Item(LaserPistol);
        r.vault[0] = Item(Jacket);
        ASSERT_TRUE(r.PutInventoryItem(0, 1, 1, Item(Scrap), false));
        for (const Row& row : Expected()) {
            SCOPED_TRACE(testing::Message() << "role " << int(role) << " id " << row.id);
            // The buffer has at least 24 bytes even when the announced size is smaller: id 112
            // gets a 24-byte buffer but is told 4.
            std::vector<std::uint8_t> block(static_cast<std::size_t>(std::max(row.size, 24)), 0);
            Put(block, 0, static_cast<std::uint16_t>(row.id));
            const std::int32_t size = row.rule == Rule::AnySize ? 0 : row.size;
            // The answer is ignored on purpose, since the messages differ in what they return for
            // zeros; the test is that each call comes back. Ids of any size get a null block with
            // size 0.
            r.ReceiveLocalMessage(row.id, size, size ? block.data() : nullptr);
        }
    }
}

TEST_F(ItemMessages, AShotPaysItsCostsAndItsRounds) {
    {
        // A client: stamina paid down to exactly 0 refuses the shot and stays at 0.
        FULLCHARSYSTEM& r = Make(Role::Client);
        Armed(r, 3.0f);
        // 12.5 is exact in binary, so paying 12.5 leaves exactly 0 and the comparison needs no
        // tolerance.
        r.stamina = 12.5f;
        auto block = Shot(0, 0.0f, 12.5f);
        EXPECT_TRUE(Send(r, block));
        EXPECT_EQ(block[16], 0);
        EXPECT_EQ(r.stamina, 0.0f);
    }
    {
        // The server may shoot the pool empty.
        FULLCHARSYSTEM& r = Make(Role::Server);
        Armed(r, 3.0f);
        r.stamina = 12.5f;
        auto block = Shot(0, 0.0f, 12.5f);
        EXPECT_TRUE(Send(r, block));
        EXPECT_EQ(block[16], 1);
    }
    FULLCHARSYSTEM& r = Make(Role::Server);
    CS_BASEITEMDATA* pistol = Armed(r, 3.0f);
    ASSERT_EQ(pistol->GetLoad(), 3);
    r.stamina = 100.0f;
    r.psi = 50.0f;
    // Asks for 5 rounds with 3 loaded. The shot still counts and the load stops at 0, while the
    // costs are paid in full: 100 - 20 = 80 stamina and 50 - 10 = 40 psi.
    auto five = Shot(5, 10.0f, 20.0f);
    EXPECT_TRUE(Send(r, five));
    EXPECT_EQ(five[16], 1);
    EXPECT_EQ(pistol->GetLoad(), 0) << "5 rounds on 3";
    EXPECT_EQ(r.stamina, 80.0f);
    EXPECT_EQ(r.psi, 40.0f);
    // More than a pool holds: refused, nothing paid.
    for (auto [psi, stamina] : {std::pair{41.0f, 0.0f}, std::pair{0.0f, 81.0f}, std::pair{-5.0f, 0.0f}}) {
        // The pools now hold 40 psi and 80 stamina, so 41 and 81 are each one too many. The
        // negative cost is refused as well; paying it would raise the pool. Send answers true in
        // these cases, and only byte 16 tells that the shot was refused.
        auto block = Shot(1, psi, stamina);
        EXPECT_TRUE(Send(r, block));
        EXPECT_EQ(block[16], 0) << psi << " " << stamina;
    }
    EXPECT_EQ(r.stamina, 80.0f);
    EXPECT_EQ(r.psi, 40.0f);
}

TEST_F(ItemMessages, AShotWearsTheWeaponByTheScriptedRolls) {
    FULLCHARSYSTEM& r = Bare(Role::Server);
    charcmdtest::COMMANDTAP& list = *taps[0];
    CS_BASEITEMDATA* pistol = Armed(r, 0.0f);
    ASSERT_GT(pistol->GetConditionCount(), 1);
    pistol->SetCondition(0, 100);
    list.Clear();
    {
        // 1 in 60 misses: no wear and one draw.
        CS_SEQUENCERANDOM rolls({1, 3});
        // The scripted values replace the random source while this scope lives. 1 % 60 is not 0,
        // so the roll misses and the 3 stays undrawn.
        CS_RANDOMSCOPE scope(rolls);
        auto block = Shot(0, 0.0f, 0.0f);
        EXPECT_TRUE(Send(r, block));
        EXPECT_EQ(rolls.Draws(), 1u);
        EXPECT_EQ(pistol->GetCondition(0), 100);
    }
    {
        // A hit of the 1-in-60 roll, then 2 % 4 + 4 = 6 off.
        CS_SEQUENCERANDOM rolls({120, 2});
        // 120 % 60 is 0, so the wear roll hits and the second value sets the amount: 100 - 6 = 94.
        CS_RANDOMSCOPE scope(rolls);
        auto block = Shot(0, 0.0f, 0.0f);
        EXPECT_TRUE(Send(r, block));
        EXPECT_EQ(rolls.Draws(), 2u);
        EXPECT_EQ(pistol->GetCondition(0), 94);
        const auto quality = list.OfType({listcommands::SetItemQuality});
        ASSERT_EQ(quality.size(), 1u);
        // The 2 after the type is the gear container, the same number the combine message carries
        // for it, and the last byte is the new condition.
        EXPECT_EQ(quality[0].Wire(), (std::vector<std::uint8_t>{listcommands::SetItemQuality, 2, 0, 0, 0, 94}));
        EXPECT_EQ(r.activeSlot, 0);
    }
    list.Clear();
    {
        // Worn out: put away with the command for slot 10.
        pistol->SetCondition(0, 4);
        CS_SEQUENCERANDOM rolls({0, 3});
        // The 0 hits and 3 % 4 + 4 = 7 would come off a condition of 4; the result stops at 0
        // instead of going below.
        CS_RANDOMSCOPE scope(rolls);
        auto block = Shot(0, 0.0f, 0.0f);
        EXPECT_TRUE(Send(r, block));
        EXPECT_EQ(pistol->GetCondition(0), 0);
        const auto& taken = list.Taken();
        // The order counts here: the client hears of the condition first and of the emptied hand
        // second.
        ASSERT_EQ(taken.size(), 2u);
        EXPECT_EQ(taken[0].type, listcommands::SetItemQuality);
        EXPECT_EQ(taken[1].type, listcommands::ActivateSlot);
        EXPECT_EQ(taken[1].U16(0), 10);
        EXPECT_EQ(r.activeSlot, charsys::NoActiveSlot);
    }
    {
        // No chance, no draw; a client never rolls.
        r.activeSlot = 0;
        pistol->SetCondition(0, 50);
        FULLCHARSYSTEM& client = Bare(Role::Client);
        CS_BASEITEMDATA* mirrored = Armed(client, 0.0f);
        mirrored->SetCondition(0, 50);
        auto ready = Block(25, 8);
        Send(client, ready);  // the client's derived values settle first
        // Two zeros would hit on any wear roll, so a count of 0 draws shows that neither record
        // rolled at all.
        CS_SEQUENCERANDOM rolls({0, 0});
        CS_RANDOMSCOPE scope(rolls);
        r.wearChance = 0;
        // Both records share one context and making the client record switched its role, so the
        // role is set again before each record shoots.
        charsystest::SetRole(context, Role::Server);
        auto block = Shot(0, 0.0f, 0.0f);
        EXPECT_TRUE(Send(r, block));
        // Puts back the 1-in-60 chance that the earlier blocks relied on.
        r.wearChance = 60;
        charsystest::SetRole(context, Role::Client);
        auto again = Shot(0, 0.0f, 0.0f);
        EXPECT_TRUE(Send(client, again));
        EXPECT_EQ(rolls.Draws(), 0u);
        EXPECT_EQ(pistol->GetCondition(0), 50);
        EXPECT_EQ(mirrored->GetCondition(0), 50);
    }
}

TEST_F(ItemMessages, SelectingTheActiveSlotPutsTheWeaponAway) {
    FULLCHARSYSTEM& r = Bare(Role::Server);
    charcmdtest::COMMANDTAP& list = *taps[0];
    Armed(r, 3.0f);
    list.Clear();
    auto block = Block(24, 8);
    // Slot 0 is already the active one, so choosing it means putting the weapon away. The record
    // then holds NoActiveSlot, while the queued command says slot 10.
    Put<std::int32_t>(block, 4, 0);
    Send(r, block);
    EXPECT_EQ(r.activeSlot, charsys::NoActiveSlot);
    const auto activations = list.OfType({listcommands::ActivateSlot});
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0].U16(0), 10);
    auto negative = Block(24, 8);
    Put<std::int32_t>(negative, 4, -1);
    EXPECT_FALSE(Send(r, negative));
    // A client leaves the choice to the server.
    FULLCHARSYSTEM& client = Bare(Role::Client);
    Armed(client, 3.0f);
    // The same block is sent again, still asking for slot 0. A client answers false and its active
    // slot stays as it was.
    EXPECT_FALSE(Send(client, block));
    EXPECT_EQ(client.activeSlot, 0);
}

TEST_F(ItemMessages, TheItemInHandIsSetAsideOnceWithACopyForTheCaller) {
    FULLCHARSYSTEM& r = Bare(Role::Server);
    CS_BASEITEMDATA* pistol = Armed(r, 3.0f);
    auto block = Block(196, 16);
    EXPECT_TRUE(Send(r, block));
    // The pointer at 8 is a new item that belongs to the caller, hence the delete below. The
    // original moves from the gear slot into setAsideItem, which owns it.
    auto* copy = Get<CS_BASEITEMDATA*>(block, 8);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, pistol);
    EXPECT_EQ(copy->GetType(), LaserPistol);
    EXPECT_EQ(copy->GetLoad(), 3);
    delete copy;
    EXPECT_EQ(r.setAsideItem.get(), pistol) << "kept until the next accumulating action";
    EXPECT_EQ(r.gear[0], nullptr);
    EXPECT_EQ(r.spareValue, 0);
    EXPECT_EQ(r.activeSlot, charsys::NoActiveSlot);
    r.gear[1] = Item(LaserPistol);
    r.activeSlot = 1;
    auto again = Block(196, 16);
    EXPECT_FALSE(Send(r, again)) << "one item set aside at a time";
    EXPECT_EQ(Get<CS_BASEITEMDATA*>(again, 8), nullptr);
    // A thrown weapon (kind 13) sets itself aside on its shot.
    r.spareValue = -1;
    // With spareValue back at -1 and the holder empty, the record can set an item aside again. The
    // refused request left the pistol in gear[1], and that is the one the shot takes.
    r.setAsideItem.reset();
    r.activeWeaponType = 13;
    auto shot = Shot(1, 0.0f, 0.0f);
    EXPECT_TRUE(Send(r, shot));
    // The shot leaves 1 here where message 196 left 0, so the value tells the two ways apart.
    EXPECT_EQ(r.spareValue, 1);
    EXPECT_EQ(r.gear[1], nullptr);
    EXPECT_NE(r.setAsideItem, nullptr);
}

TEST_F(ItemMessages, ACombineOnAClientOnlyAsksTheServer) {
    FULLCHARSYSTEM& r = Networked(Role::Client);
    ASSERT_TRUE(r.PutInventoryItem(0, 255, 255, Item(Ammo, 5), false));
    r.gear[0] = Item(LaserPistol);
    ListOf(0).Clear();
    auto block = Block(121, 12);
    // Message 121 names the source container at 2 with its slot at 4, the target container at 6
    // with its slot at 8, and has its answer at 10.
    block[2] = charsys::ContInventory;
    Put<std::uint16_t>(block, 4, 0);
    block[6] = charsys::ContGear;
    Put<std::uint16_t>(block, 8, 0);
    EXPECT_FALSE(Send(r, block));
    // The answer byte says 1 although Send returned false, so a caller has to read the block and
    // not only the return value.
    EXPECT_EQ(block[10], 1);
    const auto sent = CharMessages();
    ASSERT_EQ(sent.size(), 1u);
    // Type 23, then container 3 (inventory) with slot 0 and container 2 (gear) with slot 0, each
    // slot as two bytes.
    EXPECT_EQ(sent[0], (std::vector<std::uint8_t>{23, 3, 0, 0, 2, 0, 0}));
    EXPECT_EQ(r.inventory[0].item->GetStackCount(), 5) << "nothing changes before the server's commands";
    EXPECT_EQ(r.gear[0]->GetType(), LaserPistol);
    EXPECT_TRUE(ListOf(0).Taken().empty());
}

TEST_F(ItemMessages, AnOwnMoneyOfferIsKeptAsGivenAndSentClamped) {
    FULLCHARSYSTEM& r = Networked(Role::Client);
    r.money = 100;
    r.tradeAccepted = 1;
    auto block = Block(157, 8);
    // Kind 3 is the record's own money offer. The record keeps the full 500, but the block is
    // rewritten to the 100 the character has, and that amount goes out.
    block[2] = 3;
    Put<std::int32_t>(block, 4, 500);
    EXPECT_TRUE(Send(r, block));
    EXPECT_EQ(r.tradeMoney, 500);
    EXPECT_EQ(Get<std::int32_t>(block, 4), 100);
    EXPECT_EQ(r.tradeAccepted, 0) << "an offer clears the acceptances";
    const auto sent = CharMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<std::uint8_t>{17, 100, 0, 0, 0}));

    // The completion is the server's: a client's kind 254 does nothing.
    ASSERT_TRUE(r.PutTradeItem(0, Item(Jacket)));
    ASSERT_TRUE(r.PutTradePartnerItem(0, Item(Cell)));
    // Both sides have accepted and both have an item down, so a completion that ran here would
    // show in the counts, the flags and the inventory checked below.
    r.tradeAccepted = r.tradePartnerAccepted = 1;
    sender.sent.clear();
    auto complete = Block(157, 8);
    complete[2] = 254;
    EXPECT_TRUE(Send(r, complete));
    EXPECT_EQ(r.tradeCount, 1);
    EXPECT_EQ(r.tradePartnerCount, 1);
    EXPECT_EQ(r.tradeAccepted, 1);
    EXPECT_EQ(r.tradePartnerAccepted, 1);
    EXPECT_EQ(InventoryItems(r), 0);
    EXPECT_TRUE(sender.sent.empty());

    // The status flag goes to the server as the 9-byte message of its chunk.
    auto status = Block(157, 8);
    status[2] = 255;
    Put<std::int32_t>(status, 4, 7);
    EXPECT_TRUE(Send(r, status));
    // The flag is stored as 1 although 7 was sent.
    EXPECT_EQ(r.statusFlag, 1);
    ASSERT_EQ(sender.sent.size(), 1u);
    // Read from the sender directly, because CharMessages would filter this message out.
    EXPECT_EQ(sender.sent[0].bytes.size(), 9u);
    EXPECT_EQ(sender.sent[0].bytes[3], 62);
    auto query = Block(158, 8);
    // Message 158 reads what 157 sets, chosen by the same kind byte: 255 gives the status flag, 3
    // the own money as stored, which is 500 and not the clamped 100.
    query[2] = 255;
    EXPECT_TRUE(Send(r, query));
    EXPECT_EQ(Get<std::int32_t>(query, 4), 1);
    query[2] = 3;
    EXPECT_TRUE(Send(r, query));
    EXPECT_EQ(Get<std::int32_t>(query, 4), 500);
}

TEST_F(ItemMessages, StartingATradeTakesTheOfferBackAndForgetsThePartnersOne) {
    FULLCHARSYSTEM& r = Make(Role::Server);
    ASSERT_TRUE(r.PutTradeItem(0, Item(Jacket)));
    ASSERT_TRUE(r.PutTradeItem(1, Item(Scrap)));
    ASSERT_TRUE(r.PutTradePartnerItem(0, Item(Cell)));
    r.tradeMoney = 40;
    r.tradeAccepted = r.tradePartnerAccepted = 1;
    auto block = Block(155, 8);
    Put<std::int32_t>(block, 4, 7);
    EXPECT_TRUE(Send(r, block));
    EXPECT_EQ(r.tradeCount, 0);
    // The two own items return to the inventory. The partner's item does not join them, or there
    // would be three.
    EXPECT_EQ(InventoryItems(r), 2);
    EXPECT_EQ(r.tradePartnerCount, 0);
    EXPECT_EQ(r.tradePartnerId, 7u);
    EXPECT_EQ(r.tradeMoney, 0);
    EXPECT_EQ(r.tradeAccepted, 0);
    EXPECT_EQ(r.tradePartnerAccepted, 0);
    auto partner = Block(156, 8);
    EXPECT_TRUE(Send(r, partner));
    EXPECT_EQ(Get<std::int32_t>(partner, 4), 7);
}

TEST_F(ItemMessages, StorageTakesTheFirstFreeSlotThenTheInventory) {
    FULLCHARSYSTEM& r = Make(Role::Server);
    charcmdtest::COMMANDTAP& list = ListOf(0);
    r.vault[0] = Item(Jacket);
    r.vault[5] = Item(Jacket);
    list.Clear();
    auto put = [&](std::uint16_t slot, CS_BASEITEMDATA* item) {
        // Message 184 works both ways: with an item at 8 it stores, with null there it takes out.
        // The slot is at 2 and the count for taking at 16.
        auto block = Block(184, 24);
        Put(block, 2, slot);
        Put(block, 8, item);
        EXPECT_TRUE(Send(r, block));
    };
    CS_BASEITEMDATA* third = Item(Jacket);
    put(5, third);
    // Slot 0 is filled too, so the search ends at slot 1, and the queued command must name that
    // slot and not the requested 5.
    EXPECT_EQ(r.vault[1], third) << "slot 5 is taken: the first free";
    const auto added = list.OfType({listcommands::AddItem, listcommands::AddItemAt});
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].U8(0), charsys::ContVaultKeeper);
    EXPECT_EQ(added[0].U16(1), 1);
    // Fills the free slots directly, leaving no room for the next put, which then falls back to
    // the inventory.
    for (std::size_t s = 0; s < r.vault.size(); ++s)
        if (!r.vault[s]) r.vault[s] = Item(Jacket);
    put(5, Item(Scrap));
    ASSERT_EQ(InventoryItems(r), 1) << "all 40 taken";
    EXPECT_EQ(Last(r).item->GetType(), Scrap);
    EXPECT_EQ(Last(r).column, 255);

    // Taking part of a stack, then the rest, with the client told each time.
    delete r.vault[7];
    r.vault[7] = Item(Ammo, 5);
    list.Clear();
    auto take = [&](std::uint16_t slot, std::uint16_t count) {
        auto block = Block(184, 24);
        // A count of 0 takes whatever is left: of 5, the first call takes 2 and the second the
        // remaining 3. The returned item belongs to the caller, who deletes it.
        Put(block, 2, slot);
        Put(block, 16, count);
        EXPECT_TRUE(Send(r, block));
        return Get<CS_BASEITEMDATA*>(block, 8);
    };
    CS_BASEITEMDATA* two = take(7, 2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->GetStackCount(), 2);
    delete two;
    CS_BASEITEMDATA* rest = take(7, 0);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->GetStackCount(), 3);
    delete rest;
    EXPECT_EQ(r.vault[7], nullptr);
    const auto& taken = list.Taken();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].type, listcommands::SetItemGroupSize);
    EXPECT_EQ(taken[1].kind, listcommands::RemoveItem) << "the whole stack leaves the client's slot too";
    // The slots run from 0 to 39, so 40 is the first one outside and yields no item.
    EXPECT_EQ(take(40, 1), nullptr);

    auto size = Block(185, 8);
    size[2] = charsys::ContVaultKeeper;
    EXPECT_TRUE(Send(r, size));
    EXPECT_EQ(Get<std::uint16_t>(size, 4), 40);
    auto query = Block(186, 16);
    query[2] = charsys::ContVaultKeeper;
    Put<std::uint16_t>(query, 4, 5);
    EXPECT_TRUE(Send(r, query));
    // This is the stored item itself, not a copy, so the caller must not delete it.
    EXPECT_EQ(Get<CS_BASEITEMDATA*>(query, 8), r.vault[5]);
    Put<std::uint16_t>(query, 4, 40);
    EXPECT_FALSE(Send(r, query));

    // The window rearranges by references: a slot cleared and set again keeps its item.
    CS_BASEITEMDATA* moved = r.vault[5];
    // Message 210 answers false even when it has set the slot. It replaces the pointer without
    // deleting the old item, so whoever clears a slot has to hold on to the item.
    auto set = [&](std::uint16_t slot, CS_BASEITEMDATA* item) {
        auto block = Block(210, 16);
        Put(block, 2, slot);
        Put(block, 8, item);
        EXPECT_FALSE(Send(r, block));
    };
    set(5, nullptr);
    EXPECT_EQ(r.vault[5], nullptr);
    set(6, nullptr);
    set(6, moved);
    EXPECT_EQ(r.vault[6], moved);
    EXPECT_EQ(moved->GetType(), Jacket) << "not deleted by the clearing";
    set(40, moved);
    // The pointers are collected before message 211, which empties the slots without deleting the
    // items; afterwards nothing else would lead to them.
    std::vector<CS_BASEITEMDATA*> held;
    for (CS_BASEITEMDATA* item : r.vault)
        if (item) held.push_back(item);
    EXPECT_FALSE(r.ReceiveLocalMessage(211, 0, nullptr));
    for (CS_BASEITEMDATA* item : r.vault) EXPECT_EQ(item, nullptr);
    for (CS_BASEITEMDATA* item : held) delete item;  // the window's to keep or let go
    held.clear();
}

TEST_F(ItemMessages, APutIntoASlotOrAListClearsTheItemItTook) {
    FULLCHARSYSTEM& r = Make(Role::Server);
    CS_BASEITEMDATA* jacket = Item(Jacket);
    auto equip = Block(128, 24);
    Put<std::uint16_t>(equip, 2, 39);
    Put(equip, 8, jacket);
    Send(r, equip);
    // A null at 8 tells the sender that the record now has the item. If it stayed set, the sender
    // could delete an item that is in use.
    EXPECT_EQ(Get<CS_BASEITEMDATA*>(equip, 8), nullptr);
    EXPECT_TRUE(r.gear[39] == jacket || InventoryItems(r) == 1) << "in the slot, or handed back";
    CS_BASEITEMDATA* scrap = Item(Scrap);
    auto place = Block(165, 24);
    place[2] = 3;
    Put<std::uint16_t>(place, 4, charsys::Unplaced);
    Put(place, 8, scrap);
    // The answer is false although the item was taken. Ownership shows in the pointer at 8, not in
    // the return value.
    EXPECT_FALSE(Send(r, place));
    EXPECT_EQ(Get<CS_BASEITEMDATA*>(place, 8), nullptr);
    EXPECT_EQ(Last(r).item, scrap);
    // A kind the message does not know leaves the item with the sender.
    CS_BASEITEMDATA* kept = Item(Scrap);
    auto unknown = Block(165, 24);
    unknown[2] = 9;
    Put(unknown, 8, kept);
    EXPECT_FALSE(Send(r, unknown));
    EXPECT_EQ(Get<CS_BASEITEMDATA*>(unknown, 8), kept);
    delete kept;
}

TEST_F(ItemMessages, TheInventoryRefusesAnItemAtTheLastFreePositionAndTheSenderKeepsIt) {
    FULLCHARSYSTEM& r = Make(Role::Server);
    // Grows the list to 1,022 entries without items and sets the count to match, so the limit is
    // reached without creating that many items.
    r.inventory.resize(charsys::MaxInventoryEntries - 2);
    r.inventoryCount = charsys::MaxInventoryEntries - 2;
    auto add = [&](CS_BASEITEMDATA* item) {
        auto block = Block(52, 24);
        block[8] = block[9] = 255;
        Put(block, 16, item);
        return Send(r, block);
    };
    EXPECT_TRUE(add(Item(Scrap))) << "1,022 used: taken";
    EXPECT_EQ(r.inventoryCount, 1023);
    CS_BASEITEMDATA* kept = Item(Jacket);
    // MaxInventoryEntries is 1,024, yet the record stops at 1,023. The refused item is neither
    // deleted nor dropped into the world, so the sender still has to delete it.
    EXPECT_FALSE(add(kept)) << "1,023 used: refused";
    EXPECT_EQ(r.inventoryCount, 1023);
    EXPECT_EQ(kept->GetType(), Jacket) << "still the sender's";
    EXPECT_TRUE(PlayerOf(0).dropped.empty());
    delete kept;
    EXPECT_FALSE(add(nullptr));
    auto count = Block(53, 8);
    EXPECT_TRUE(Send(r, count));
    EXPECT_EQ(Get<std::int32_t>(count, 4), 1023);
}

TEST_F(ItemMessages, SummariesCountEveryItemAndCopyOnlyWhatFits) {
    FULLCHARSYSTEM& r = Make(Role::Offline);
    r.gear[2] = Item(LaserPistol);
    r.vault[0] = Item(Jacket);
    ASSERT_TRUE(r.PutInventoryItem(0, 1, 1, Item(Scrap), false));
    std::vector<std::uint8_t> expected;
    // This is the order the summary must follow: gear, storage, inventory. Each item adds the 12
    // bytes of its guid, 36 in all, and NewGuid makes sure there is one to read.
    for (CS_BASEITEMDATA* item : {r.gear[2], r.vault[0], r.inventory[0].item}) {
        item->NewGuid();
        std::uint32_t words[3] = {};
        ASSERT_TRUE(item->GetGuid(words));
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(words);
        expected.insert(expected.end(), bytes, bytes + 12);
    }
    auto ask = [&](std::int32_t offset, std::int32_t capacity, std::vector<std::uint8_t>* out) {
        // The number at 4 is both input and answer: the start offset goes in, and the offset plus
        // the bytes counted comes out. The room is at 8 and the output pointer at 16.
        auto block = Block(192, 24);
        Put(block, 4, offset);
        Put(block, 8, capacity);
        Put(block, 16, out ? out->data() : nullptr);
        const bool answered = Send(r, block);
        return std::make_pair(answered, Get<std::int32_t>(block, 4));
    };
    std::vector<std::uint8_t> out(36, 0xAA);
    EXPECT_EQ(ask(0, 36, &out), std::make_pair(true, 36));
    EXPECT_EQ(out, expected);
    std::vector<std::uint8_t> small(36, 0xAA);
    // Room for 24 bytes takes two guids of 12; the third is counted but not copied, so byte 24
    // keeps its filler.
    EXPECT_EQ(ask(0, 24, &small), std::make_pair(true, 36)) << "counted past the room";
    EXPECT_TRUE(std::equal(small.begin(), small.begin() + 24, expected.begin()));
    EXPECT_EQ(small[24], 0xAA);
    // Starting at 12, the three items bring the count to 12 + 36 = 48, with no buffer needed.
    EXPECT_EQ(ask(12, 0, nullptr), std::make_pair(true, 48)) << "a count without output";
    // The buffer is the caller's from its start: a negative offset copies nothing.
    std::vector<std::uint8_t> guarded(48, 0xAA);
    EXPECT_EQ(ask(-12, 36, &guarded), std::make_pair(false, -12));
    EXPECT_EQ(guarded, std::vector<std::uint8_t>(48, 0xAA));
}

TEST_F(ItemMessages, TheDeveloperGrantsWaitForTheSetting) {
    FULLCHARSYSTEM& r = Make(Role::Server);
    r.money = 100;
    std::int32_t grant = -Ammo;  // the seed fills the block from its start
    context.charCheats = 0;
    // Called directly because this block has no id at its start: its four bytes are the grant
    // value, and Send would read an id out of them. A negative value asks for one item type, so
    // -103 gives Ammo.
    EXPECT_FALSE(r.ReceiveLocalMessage(112, sizeof grant, &grant));
    EXPECT_FALSE(r.ReceiveLocalMessage(113, 0, nullptr));
    EXPECT_EQ(InventoryItems(r), 0);
    EXPECT_EQ(r.money, 100);
    for (const CS_BASEITEMDATA* item : r.gear) EXPECT_EQ(item, nullptr);

    context.charCheats = 1;
    EXPECT_FALSE(r.ReceiveLocalMessage(112, sizeof grant, &grant)) << "a grant answers false";
    ASSERT_EQ(InventoryItems(r), 1);
    EXPECT_EQ(r.inventory[0].item->GetType(), Ammo);
    EXPECT_FALSE(r.ReceiveLocalMessage(113, 0, nullptr));
    // Message 113 adds 2,000 to the 100 already there, and the grant through 112 adds none.
    EXPECT_EQ(r.money, 2100);
    for (std::size_t slot = 0; slot < 10; ++slot) EXPECT_NE(r.gear[slot], nullptr) << slot;
    EXPECT_EQ(r.gear[0]->GetType(), Def::GetItems().Rows()[0].EntryId);
    EXPECT_GT(InventoryItems(r), 1);
}

TEST_F(ItemMessages, TheSeededGrantLeavesTheLibrarysSequenceAlone) {
    FULLCHARSYSTEM& r = Make(Role::Offline);
    context.charCheats = 1;
    std::srand(4242);
    const int first[3] = {std::rand(), std::rand(), std::rand()};
    // Reseeding makes the library repeat the three numbers above. If the grant called rand() or
    // srand() itself, the numbers drawn after it would differ.
    std::srand(4242);
    std::int32_t grant = 77;
    EXPECT_FALSE(r.ReceiveLocalMessage(112, sizeof grant, &grant));
    const int after[3] = {std::rand(), std::rand(), std::rand()};
    EXPECT_TRUE(std::equal(first, first + 3, after));
    // A scripted source is asked for the two seeds after the first.
    CS_SEQUENCERANDOM rolls({5, 9});
    CS_RANDOMSCOPE scope(rolls);
    EXPECT_FALSE(r.ReceiveLocalMessage(112, sizeof grant, &grant));
    EXPECT_EQ(rolls.Draws(), 3u);
}

TEST_F(ItemMessages, HandlingAndProfessionRecordsAnswerByTheirLayouts) {
    FULLCHARSYSTEM& r = Make(Role::Offline);
    CS_BASEITEMDATA* pistol = Item(LaserPistol);
    r.gear[0] = pistol;
    auto handling = Block(141, 44);
    Put(handling, 8, pistol);
    EXPECT_TRUE(Send(r, handling));
    float expected[8];
    const Def::Weapon* weapon = FindWeaponDef(FindItemDef(LaserPistol)->Value1);
    // The reference values come from the record's own calculation. Seven of them are compared, as
    // the message has floats from 16 to 44 and 7 * 4 = 28 bytes fill that.
    r.GetWeaponStats(weapon ? static_cast<std::int32_t>(weapon->Type) : 0, expected, pistol);
    for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(Get<float>(handling, 16 + 4 * i), expected[i]) << i;
    // Another item: the record is left alone.
    auto other = Block(141, 44);
    Put(other, 8, Item(Scrap));
    // 3.5 is a marker: the handler answers true for an item that is not the one in the slot but
    // must not write over the field.
    Put(other, 16, 3.5f);
    EXPECT_TRUE(Send(r, other));
    EXPECT_EQ(Get<float>(other, 16), 3.5f);
    delete Get<CS_BASEITEMDATA*>(other, 8);

    const auto kinds = r.ListWocKinds();
    auto record = Block(213, 20);
    Put<std::int32_t>(record, 4, kinds[0].kind);
    // Kind 0 is refused, as the last check shows, so the layout is compared only if the first
    // listed kind is another one.
    if (kinds[0].kind != 0) {
        EXPECT_TRUE(Send(r, record));
        EXPECT_EQ(record[8], kinds[0].allowed);
        EXPECT_EQ(Get<std::uint32_t>(record, 12), kinds[0].threshold);
        EXPECT_EQ(Get<std::int32_t>(record, 16), kinds[0].level);
    }
    auto zero = Block(213, 20);
    EXPECT_FALSE(Send(r, zero));
}

}  // namespace charitemmsgs_test
