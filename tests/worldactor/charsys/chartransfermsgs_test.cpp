// The record-transfer, money, mission, build and action messages, on real records in
// the three roles: the table's sizes, the money rule, saving, loading and restoring
// through a caller's buffer, received command blocks, the mission hand-over and the
// mission markers, and the build step and rewards.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fake_clock.h"
#include "tests/support/recordingconsole.h"
#include "host/configmanager.h"
#include "platform/win32/kernel.h"
#include "tests/worldactor/charsys/rulesfixture.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charbuild.h"
#include "worldactor/charsys/charmessages.h"
#include "worldactor/charsys/chartransfermsgs.h"
#include "worldactor/charsys/csmission.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/listcommands.h"

namespace chartransfermsgs_test {

using charsystest::Role;

// Answers the model question (8004 kind 5) and the money extra (1013) as told.
class TransferPlayer : public rulestest::WorldPlayer {
public:
    using WorldPlayer::WorldPlayer;
    // Messages are told apart by code and exact size together, as 8004 comes both as an 18-byte
    // question and as a single byte. What no branch claims goes on to WorldPlayer unchanged.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        auto* bytes = static_cast<std::uint8_t*>(data);
        // The answer is written into the asker's own block: three 16-bit parts at bytes 2 to 7,
        // then three single bytes at 8 to 10.
        if (code == 8004 && size == 18 && bytes && bytes[0] == 5) {
            ++modelAsked;
            std::memcpy(bytes + 2, model, sizeof model);
            std::memcpy(bytes + 8, modelBytes, sizeof modelBytes);
            return 1;
        }
        // A one-byte 8004 is answered with 1 whatever it holds, but only the value 9 adds to the
        // count.
        if (code == 8004 && size == 1 && bytes) {
            loadedTold += bytes[0] == 9;
            return 1;
        }
        // Only the four bytes at offset 20 are changed. For reason 8 the value comes back as the
        // notice's extra field.
        if (code == 1013 && size == 48 && bytes) {
            std::memcpy(bytes + 20, &moneyExtra, 4);
            return 1;
        }
        return WorldPlayer::ProcessMessage(code, size, data);
    }
    std::uint16_t model[3] = {7, 8, 9};
    std::uint8_t modelBytes[3] = {1, 2, 3};
    int modelAsked = 0;
    int loadedTold = 0;
    std::int32_t moneyExtra = 0;
};

// Keeps a copy of each money notice, so a test can look at it after the message has returned.
// MakeRecord does not empty the list, so tests clear it before the change they measure.
struct MoneyListener : MUTEXLISTENER {
    void OnNotify(MUTEXLIST*, std::uint32_t a, std::uint32_t b, void* data) override {
        // Other notices of the observed record arrive here as well. Code, size and pointer must
        // all fit before the bytes are copied into a MONEYNOTICE.
        if (a != 2 || b != sizeof(chartransfermsgs::MONEYNOTICE) || !data) return;
        chartransfermsgs::MONEYNOTICE notice{};
        std::memcpy(&notice, data, sizeof notice);
        notices.push_back(notice);
    }
    std::vector<chartransfermsgs::MONEYNOTICE> notices;
};

// A mission that says whether it waits for confirmation and reports its targets.
struct ScriptedMission : CS_MISSION {
    // The counter behind releases belongs to the test and must outlive the mission, since Release
    // writes to it just before deleting the object.
    ScriptedMission(std::uint32_t id, bool pending, int* releases) : id(id), pending(pending), releases(releases) {}
    bool Receive(std::uint32_t, std::uint32_t, void*) override { return false; }
    std::int32_t Update() override { return 0; }
    // Type 12 asks how many targets there are, type 11 asks for the one whose index stands in byte
    // 0. The values follow from the index, so a swapped or shifted entry shows: index 2 gives 102,
    // 202, kind 12 and 302.
    void OnEvent(std::int32_t type, std::int32_t size, void* data) override {
        auto* bytes = static_cast<std::uint8_t*>(data);
        if (type == 12 && size == 1) *bytes = targets;
        if (type == 11 && size == 20) {
            const std::int32_t i = bytes[0];
            const std::int32_t first = 100 + i, second = 200 + i, third = 300 + i;
            const std::uint16_t kind = static_cast<std::uint16_t>(10 + i);
            std::memcpy(bytes + 4, &first, 4);
            std::memcpy(bytes + 8, &second, 4);
            std::memcpy(bytes + 12, &kind, 2);
            std::memcpy(bytes + 16, &third, 4);
        }
    }
    void OnWorldReply(std::int32_t, std::int32_t, const void*) override {}
    // Matches one fixed NPC, world id 2 and id 3, in the world set by matchWorld. The result is
    // filled only when one is given, and only its dialogState; the mission and its id must come
    // from the caller.
    bool FindParticipant(std::int32_t worldId, std::int32_t npcWorldId, std::int32_t npcId,
                         CS_MISSIONPARTICIPANT* out) override {
        if (worldId != matchWorld || npcWorldId != 2 || npcId != 3) return false;
        if (out) out->dialogState = 40;
        return true;
    }
    bool GetText(std::int32_t, char*, std::int32_t) override { return false; }
    std::uint32_t GetId() const override { return id; }
    std::uint8_t GetState() const override { return 1; }
    std::uint32_t GetDefinitionId() const override { return 0; }
    // A three-byte form ending in the low byte of the id is enough to be carried in a command. A
    // buffer too small for it gets nothing written and 0 returned.
    std::int32_t WriteUpdate(std::uint8_t* buffer, std::int32_t size) override {
        const std::uint8_t form[] = {0xAB, 0xCD, static_cast<std::uint8_t>(id)};
        if (size < static_cast<std::int32_t>(sizeof form)) return 0;
        std::memcpy(buffer, form, sizeof form);
        return sizeof form;
    }
    std::int32_t ReadUpdate(const std::uint8_t*, std::int32_t) override { return 0; }
    void AddRef() override { ++holds; }
    // The creator's own reference is not counted in holds. With holds at 1 a call only brings it
    // back to 0; with holds at 0 it counts the release and deletes the object, so the pointer must
    // not be used afterwards.
    void Release() override {
        if (holds-- > 0) return;
        ++*releases;
        delete this;
    }
    std::int32_t ExpandText(const char*, char*, std::int32_t) override { return 0; }
    bool IsPendingType() const override { return pending; }
    std::uint32_t id;
    bool pending;
    int* releases;
    // References beyond the creator's own, so 0 means that every AddRef has been matched by a
    // Release.
    int holds = 0;
    std::uint8_t targets = 0;
    // No match by default; a test sets the world id for which FindParticipant should answer.
    std::int32_t matchWorld = -1;
};

// Copies the bytes, so the offset need not be aligned for T. The width written is that of T, which
// is why callers name it for 16-bit fields: a plain literal would write four bytes and overrun the
// next field. The block must already be large enough.
template <class T>
void PutAt(std::vector<std::uint8_t>& block, std::size_t at, T value) {
    std::memcpy(block.data() + at, &value, sizeof value);
}
template <class T>
T GetAt(const std::vector<std::uint8_t>& block, std::size_t at) {
    T value{};
    std::memcpy(&value, block.data() + at, sizeof value);
    return value;
}

class TransferMessages : public rulestest::Fixture {
protected:
    // The two texts are the ones the money test expects to be shown, number 4 for a gain and
    // number 6 for a loss, with %i replaced by the amount applied.
    void SetUp() override {
        rulestest::Fixture::SetUp();
        testfiles::WriteFile(logs / "Language" / "en" / "Text.ini",
                             "MISC\nset 4 \"Gained %i.\" ;\nset 6 \"Lost %i.\" ;\n");
    }
    void TearDown() override {
        // The record goes first, as it was built on the player and context that the base class
        // takes down. The console is a member of this class while the context is inherited, so the
        // pointer to it is cleared before the console is destroyed.
        record.reset();
        context.console = nullptr;
        rulestest::Fixture::TearDown();
    }
    // Replaces the base fixture's player and record with a TransferPlayer and a record on top of
    // it. It may be called several times in a test; pointers kept from the call before, such as
    // actor or a gear item, are then no longer valid.
    void MakeRecord(Role role) {
        Make(role);
        // The record made by Make still points at the player that is replaced below, so it is
        // destroyed before that player.
        record.reset();
        auto made = std::make_unique<TransferPlayer>(&context);
        // The plain pointers are taken while made still owns the object; after the move below it
        // is empty and player is the owner.
        actor = made.get();
        world = made.get();
        effectPlayer = made.get();
        player = std::move(made);
        record = std::make_unique<FULLCHARSYSTEM>(&context, player.get());
        record->ClearGearAndInventory();
        list = std::make_unique<charcmdtest::COMMANDTAP>(*record);
        // Observers are added per record, so the one listener has to be added again for each new
        // record.
        ASSERT_TRUE(record->AddObserver(&money));
        // Drops what was logged while the record was being set up, so that tests count only what
        // their own messages cause.
        player->messages.clear();
        sender.sent.clear();
    }
    // Writes the id into the first two bytes, so one block can be sent again under another id. The
    // record answers inside the same block, and callers read the results from there after the
    // call. Without a size the whole block is given.
    bool Send(std::int32_t id, std::vector<std::uint8_t>& block, std::int32_t size = -1) {
        PutAt<std::uint16_t>(block, 0, static_cast<std::uint16_t>(id));
        return record->ReceiveLocalMessage(id, size < 0 ? static_cast<std::int32_t>(block.size()) : size, block.data());
    }
    // A 24-byte buffer block (109, 110, 179).
    static std::vector<std::uint8_t> BufferBlock(std::uint8_t* buffer, std::uint16_t length) {
        // Pointer at 8 and length at 16; the 16-bit field at 18 stays 0 and receives the number of
        // bytes the handler wrote or used.
        std::vector<std::uint8_t> block(24, 0);
        PutAt(block, 8, buffer);
        PutAt(block, 16, length);
        return block;
    }
    std::vector<std::uint8_t> Saved(FULLCHARSYSTEM& from) {
        std::vector<std::uint8_t> bytes(20000);
        const std::int32_t n = from.WriteCharacterRecord(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        EXPECT_GT(n, 0);
        // A failed save is reported above and then gives an empty vector. Without the lower bound
        // a negative count would turn into a huge size here.
        bytes.resize(static_cast<std::size_t>(std::max(n, 0)));
        return bytes;
    }

    // The same object that player owns, kept under its own type to reach the counters and the
    // canned answers.
    TransferPlayer* actor = nullptr;
    MoneyListener money;
    testfiles::RecordingConsole console;
};

TEST_F(TransferMessages, EveryIdTakesItsBlockAndRefusesOneByteLess) {
    const struct {
        std::int32_t id;
        std::int32_t size;  // 0: any size, no block needed
        bool answer;
    } rows[] = {{109, 24, true}, {110, 24, true},  {179, 24, true},  {180, 16, true},  {126, 8, true},
                {130, 16, true}, {131, 24, false}, {134, 24, false}, {139, 4, true},   {140, 16, true},  {178, 8, true},
                {120, 0, false}, {124, 16, true},  {173, 0, true},   {123, 4, false},  {175, 24, false}};
    // Both sides are gathered as sets, so an id added to the table without a row here fails just
    // as a row whose id is not in the table.
    std::set<std::int32_t> listed;
    for (const charmessages::ENTRY& entry : charmessages::TransferMessages()) listed.insert(entry.id);
    std::set<std::int32_t> expected;
    for (const auto& row : rows) expected.insert(row.id);
    EXPECT_EQ(listed, expected) << "the table holds exactly these ids";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // A new record for each row, as some messages leave a state behind that could change the
        // answer of the next.
        MakeRecord(Role::Server);
        const charmessages::ENTRY* entry = charmessages::Find(row.id);
        ASSERT_NE(entry, nullptr);
        // For these ids no size is too short, so the checks for a short or absent block do not
        // apply.
        if (row.size == 0) {
            EXPECT_EQ(entry->rule, charmessages::Rule::AnySize);
            EXPECT_EQ(record->ReceiveLocalMessage(row.id, 0, nullptr), row.answer);
            continue;
        }
        EXPECT_EQ(entry->size, row.size);
        std::vector<std::uint8_t> block(static_cast<std::size_t>(row.size), 0);
        // The answer is the one an all-zero block gets. False does not mean that the block was
        // refused: 134 returns false even when it has queued its action, while 131 fails here
        // because its result pointer is null.
        EXPECT_EQ(Send(row.id, block), row.answer);
        // One byte short: refused before anything is read or written.
        std::vector<std::uint8_t> shorter(static_cast<std::size_t>(row.size), 0xEE);
        // With a valid id in place only the size can be the reason for the refusal. The vector
        // keeps its full size although one byte less is stated, so a stray write would land in it
        // and show in the comparison.
        PutAt<std::uint16_t>(shorter, 0, static_cast<std::uint16_t>(row.id));
        const std::vector<std::uint8_t> before = shorter;
        list->Clear();
        EXPECT_FALSE(record->ReceiveLocalMessage(row.id, row.size - 1, shorter.data()));
        EXPECT_EQ(shorter, before);
        EXPECT_TRUE(list->Taken().empty()) << "nothing queued";
        EXPECT_FALSE(record->ReceiveLocalMessage(row.id, row.size, nullptr)) << "no block";
    }
}

// Money that would fall below zero is refused outright, but money above 20000000 is cut to that
// limit. The notice reports the change that took place, not the one asked for: 10000000 + 15000000
// ends at 20000000 with 10000000 applied. A balance already above the limit even turns a gain into
// a loss: 2147483000 + 2000 ends at 20000000, so gain is 0 and the amount 2127483000. That sum
// also passes the 32-bit range.
TEST_F(TransferMessages, MoneyChangesByTheRule) {
    const struct {
        Role role;
        std::int32_t money, amount;
        bool answer;
        std::int32_t after;
        bool notified;
        std::uint32_t gain, applied;
        const char* text;  // shown to the player, "" for none
    } cases[] = {
        {Role::Client, 50, -100, false, 50, false, 0, 0, ""},
        {Role::Server, 10000000, 15000000, true, 20000000, true, 1, 10000000, ""},
        {Role::Client, 300, 0, true, 300, true, 1, 0, ""},
        {Role::Client, 300, 25, true, 325, true, 1, 25, "Gained 25."},
        {Role::Client, 300, -10, true, 290, true, 0, 10, "Lost 10."},
        {Role::Server, 2147483000, 2000, true, 20000000, true, 0, 2127483000, ""},
        {Role::Client, 19999990, 2147483647, true, 20000000, true, 1, 10, "Gained 10."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.money) + " + " + std::to_string(c.amount));
        MakeRecord(c.role);
        // The listener outlives the records, so the notices of the case before are dropped here.
        money.notices.clear();
        record->money = c.money;
        player->texts.clear();
        std::vector<std::uint8_t> block(8, 0);
        PutAt(block, 4, c.amount);
        EXPECT_EQ(Send(126, block), c.answer);
        EXPECT_EQ(record->money, c.after);
        ASSERT_EQ(money.notices.size(), c.notified ? 1u : 0u);
        // A change of 0 is still notified, as a gain of 0, although no text is shown for it.
        if (c.notified) {
            EXPECT_EQ(money.notices[0].gain, c.gain);
            EXPECT_EQ(money.notices[0].amount, c.applied) << "the amount applied";
        }
        const auto sets = list->OfType({listcommands::SetMoney});
        // Only the server queues the new balance for its client. A client that changes its own
        // money sends nothing back, and a refused change queues nothing in either role.
        if (c.role == Role::Server && c.answer) {
            ASSERT_EQ(sets.size(), 1u);
            EXPECT_EQ(sets[0].I32(0), c.after);
        } else {
            EXPECT_TRUE(sets.empty());
        }
        // The texts belong to the client cases; the server cases expect none, however large the
        // change.
        if (*c.text) {
            ASSERT_EQ(player->texts.size(), 1u);
            EXPECT_EQ(player->texts[0], c.text);
        } else {
            EXPECT_TRUE(player->texts.empty());
        }
    }
}

TEST_F(TransferMessages, TheLongMoneyBlockFillsTheNotice) {
    MakeRecord(Role::Server);
    record->charId = 4711;
    record->factionId = 3;
    // The player actor's answer to 1013. It must appear in the notice for reason 8 only.
    actor->moneyExtra = 99;
    for (std::uint32_t reason : {7u, 8u, 9u}) {
        money.notices.clear();
        std::vector<std::uint8_t> block(40, 0);
        PutAt<std::int32_t>(block, 4, 5);
        // This value must not reach the notice: charId comes out as 4711, the record's own.
        PutAt<std::uint32_t>(block, 8, 0xFFFFFFFF);  // the record's own fields win
        PutAt<std::uint32_t>(block, 16, reason);
        PutAt<std::uint32_t>(block, 24, 1234);
        PutAt<std::uint32_t>(block, 28, 55);
        PutAt<std::uint64_t>(block, 32, 0x0102030405060708ull);
        ASSERT_TRUE(Send(126, block));
        ASSERT_EQ(money.notices.size(), 1u);
        const chartransfermsgs::MONEYNOTICE& n = money.notices[0];
        EXPECT_EQ(n.gain, 1u);
        EXPECT_EQ(n.amount, 5u);
        EXPECT_EQ(n.reason, reason);
        EXPECT_EQ(n.charId, 4711u);
        EXPECT_EQ(n.sender, 1234u);
        // The reason picks the source of the extra field: 8 asks the player actor and gets 99, 9
        // takes the record's faction, 3, and 7 keeps the 55 that stood in the block.
        EXPECT_EQ(n.extra, reason == 8 ? 99u : reason == 9 ? 3u : 55u);
        std::uint64_t tail = 0;
        std::memcpy(&tail, n.tail, 8);
        EXPECT_EQ(tail, 0x0102030405060708ull);
    }
    // A 24-byte block carries no extras.
    money.notices.clear();
    std::vector<std::uint8_t> block(24, 0);
    PutAt<std::int32_t>(block, 4, 1);
    // The reason lies inside the 24 bytes, and the notice still reports 0: this size is handled
    // like the short form, with the amount alone.
    PutAt<std::uint32_t>(block, 16, 8);
    ASSERT_TRUE(Send(126, block));
    ASSERT_EQ(money.notices.size(), 1u);
    EXPECT_EQ(money.notices[0].reason, 0u);
}

TEST_F(TransferMessages, ALoadWithoutTheModelChunkAsksThePlayerActor) {
    MakeRecord(Role::Server);
    record->modelParts = {3, 4, 5};
    record->money = 777;
    std::vector<std::uint8_t> whole = Saved(*record);
    // The same record without chunk 8 ([u8 id][u16 length][body] each).
    std::vector<std::uint8_t> without;
    // Walks the saved bytes chunk by chunk. The length is little-endian and leaves out the three
    // header bytes, so a header of 8, 6, 0 covers 9 bytes in all. The loop condition makes sure
    // that a whole header is there before it is read.
    for (std::size_t at = 0; at + 3 <= whole.size();) {
        const std::size_t length = 3 + (whole[at + 1] | (whole[at + 2] << 8));
        if (whole[at] != 8) without.insert(without.end(), whole.begin() + static_cast<std::ptrdiff_t>(at),
                                           whole.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    // Proves that a chunk 8 was there to remove; otherwise the second half of the test would load
    // the same bytes as the first.
    ASSERT_LT(without.size(), whole.size());

    // A new record, so the model parts and the 777 below can only have come from the saved bytes.
    MakeRecord(Role::Server);
    std::vector<std::uint8_t> block = BufferBlock(whole.data(), static_cast<std::uint16_t>(whole.size()));
    ASSERT_TRUE(Send(110, block));
    EXPECT_EQ(GetAt<std::uint16_t>(block, 18), whole.size());
    EXPECT_EQ(actor->modelAsked, 0);
    EXPECT_EQ(record->modelParts, (std::array<std::uint16_t, 3>{3, 4, 5}));
    EXPECT_EQ(record->money, 777);
    EXPECT_EQ(actor->loadedTold, 1);
    // The server's load also queues one action command for its client.
    EXPECT_EQ(list->OfType({listcommands::CommandAction}).size(), 1u);

    MakeRecord(Role::Client);
    block = BufferBlock(without.data(), static_cast<std::uint16_t>(without.size()));
    ASSERT_TRUE(Send(110, block));
    EXPECT_EQ(GetAt<std::uint16_t>(block, 18), without.size());
    EXPECT_EQ(actor->modelAsked, 1);
    // These are the TransferPlayer's answers, not the 3, 4, 5 of the saved record, whose chunk was
    // cut out.
    EXPECT_EQ(record->modelParts, (std::array<std::uint16_t, 3>{7, 8, 9}));
    EXPECT_EQ(record->modelBytes, (std::array<std::uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(actor->loadedTold, 0) << "a client-only world does not tell";
}

TEST_F(TransferMessages, ASaveOnTheServerEmptiesTheOwnOfferAndSendsAtMostTwentyPackets) {
    MakeRecord(Role::Server);
    // Lets packets be taken and kept, so that those leaving during a single save can be counted.
    world->takesPackets = true;
    // Two offer positions that are easy to recognize; neither may turn up again in the inventory
    // commands below.
    ASSERT_TRUE(record->PutTradeItem(0x0102, Item(rulestest::Weapon)));
    ASSERT_TRUE(record->PutTradeItem(0x0304, Item(rulestest::Drug)));
    ASSERT_EQ(record->tradeCount, 2);
    // Far more than twenty packets' worth waits.
    for (int i = 0; i < 3000; ++i) record->GetCommands()->AddSetMoney(i);
    std::vector<std::uint8_t> buffer(20000);
    std::vector<std::uint8_t> block = BufferBlock(buffer.data(), static_cast<std::uint16_t>(buffer.size()));
    ASSERT_TRUE(Send(109, block));
    EXPECT_EQ(record->tradeCount, 0);
    // The save moves the offer into the inventory before it writes, so both items are part of the
    // saved bytes and are not lost with the trade.
    EXPECT_EQ(InventoryItems(), 2);
    EXPECT_EQ(world->packets.size(), 20u);
    EXPECT_TRUE(record->GetCommands()->IsPending()) << "the rest waits for the next frame";
    // The offer's items went into the inventory unplaced, with their commands.
    const auto adds = list->OfType({listcommands::AddItem, listcommands::AddItemAt});
    ASSERT_EQ(adds.size(), 2u);
    for (const auto& add : adds) {
        EXPECT_EQ(add.U8(0), 3);
        EXPECT_EQ(add.U16(1), 0xFFFF);
    }
    EXPECT_EQ(list->OfType({listcommands::CommandAction}).size(), 1u);
    const auto written = GetAt<std::uint16_t>(block, 18);
    ASSERT_GT(written, 0);
    // The bytes lie in the test's own buffer and so survive the change of record. The offline
    // record starts empty, and the two items counted below can only come from them.
    MakeRecord(Role::Offline);
    EXPECT_EQ(record->ReadCharacterRecord(buffer.data(), written), written);
    EXPECT_EQ(InventoryItems(), 2) << "the saved record holds the offer's items";
}

TEST_F(TransferMessages, ARestoreTheCommandCannotCarryIsRefusedOnBothSides) {
    MakeRecord(Role::Server);
    context.console = &console;
    record->money = 500;
    // Money and one item give the refused restore something to destroy; both are checked
    // afterwards.
    ASSERT_TRUE(record->PutInventoryItem(0, 255, 255, Item(rulestest::Weapon), true));
    std::vector<std::uint8_t> large(2000, 0);
    std::vector<std::uint8_t> block = BufferBlock(large.data(), static_cast<std::uint16_t>(large.size()));
    // A value that cannot be mistaken for an answer, so the 0 below shows that the handler wrote
    // the field itself.
    PutAt<std::uint16_t>(block, 18, 0xBEEF);
    // The message counts as handled even when the restore is refused. A sender learns of the
    // refusal from the 0 at offset 18, not from the return value.
    ASSERT_TRUE(Send(179, block));
    EXPECT_EQ(GetAt<std::uint16_t>(block, 18), 0) << "nothing used";
    EXPECT_EQ(record->money, 500);
    EXPECT_EQ(InventoryItems(), 1);
    EXPECT_TRUE(list->OfType({listcommands::RestoreChar}).empty()) << "the client is not told either";
    EXPECT_EQ(std::count(console.lines.begin(), console.lines.end(),
                         std::string("CHARSYS : restore of 2000 bytes cannot be sent, refused")),
              1);
    context.console = nullptr;

    // One that fits travels and is loaded here.
    MakeRecord(Role::Server);
    // Saved with 321 and then set to 5, so that the 321 seen later must have been loaded from the
    // bytes.
    record->money = 321;
    std::vector<std::uint8_t> small = Saved(*record);
    // A precondition of this half: a saved record above the limit would take the refusing path
    // tested above.
    ASSERT_LE(small.size(), static_cast<std::size_t>(chartransfermsgs::LargestRestore));
    record->money = 5;
    block = BufferBlock(small.data(), static_cast<std::uint16_t>(small.size()));
    ASSERT_TRUE(Send(179, block));
    EXPECT_EQ(GetAt<std::uint16_t>(block, 18), small.size());
    EXPECT_EQ(record->money, 321);
    const auto restores = list->OfType({listcommands::RestoreChar});
    ASSERT_EQ(restores.size(), 1u);
    // The command begins with the length of the record it carries.
    EXPECT_EQ(restores[0].U16(0), small.size());

    // Other roles do nothing.
    MakeRecord(Role::Client);
    record->money = 5;
    block = BufferBlock(small.data(), static_cast<std::uint16_t>(small.size()));
    ASSERT_TRUE(Send(179, block));
    EXPECT_EQ(record->money, 5);
    // Still the 0 set by BufferBlock, so the caller reads that nothing was used, although the
    // message returned true.
    EXPECT_EQ(GetAt<std::uint16_t>(block, 18), 0);
}

TEST_F(TransferMessages, CommandBlocksAreHandedOnOnlyWhenTheyLieInsideTheTotal) {
    // One block holding a money command: [u16 n][n bytes], n = 7 + 2.
    const struct {
        std::int32_t extraTotal;  // the total given, against the bytes there
        bool applied;
    } cases[] = {{0, true}, {-1, false}, {-2, false}, {-9, false}, {5, true}};
    // With a total too small by even one byte the block no longer lies wholly inside it and
    // nothing of it is applied. With 5 too many the walk goes on into zero bytes, and the money
    // command before them still takes effect.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extraTotal);
        MakeRecord(Role::Client);
        record->money = 10;
        std::vector<std::uint8_t> wire{listcommands::SetMoney, 0, 0, 0, 0};
        const std::int32_t value = 4242;
        std::memcpy(wire.data() + 1, &value, 4);
        const std::vector<std::uint8_t> entry = charcmdtest::EntryFor(*record, wire);
        std::vector<std::uint8_t> bytes(2);
        const auto n = static_cast<std::uint16_t>(entry.size());
        std::memcpy(bytes.data(), &n, 2);
        bytes.insert(bytes.end(), entry.begin(), entry.end());
        // Taken before the padding is added, so the total counts the real bytes plus the case's
        // offset only.
        const std::int32_t total = static_cast<std::int32_t>(bytes.size()) + c.extraTotal;
        bytes.resize(bytes.size() + 16, 0);  // what a total past the block may reach
        std::vector<std::uint8_t> block(16, 0);
        PutAt(block, 4, total);
        // The address is taken after the last resize, since growing a vector may move its bytes.
        PutAt<const std::uint8_t*>(block, 8, bytes.data());
        // True in every case, also when the block is dropped; only the money tells whether the
        // command was handed on.
        EXPECT_TRUE(Send(180, block));
        EXPECT_EQ(record->money, c.applied ? 4242 : 10);
    }
    // A block one byte longer than what follows its length is refused; the one before it
    // is still handed on.
    MakeRecord(Role::Client);
    record->money = 10;
    std::vector<std::uint8_t> wire{listcommands::SetMoney, 0x11, 0, 0, 0};
    std::vector<std::uint8_t> entry = charcmdtest::EntryFor(*record, wire);
    std::vector<std::uint8_t> bytes(2);
    auto n = static_cast<std::uint16_t>(entry.size());
    std::memcpy(bytes.data(), &n, 2);
    bytes.insert(bytes.end(), entry.begin(), entry.end());
    const std::uint16_t over = 4;  // three bytes follow
    bytes.push_back(static_cast<std::uint8_t>(over));
    bytes.push_back(0);
    bytes.insert(bytes.end(), {1, 2, 3});
    std::vector<std::uint8_t> block(16, 0);
    // The total is correct here, so the wrong length inside the second block is the only reason to
    // refuse it.
    PutAt(block, 4, static_cast<std::int32_t>(bytes.size()));
    PutAt<const std::uint8_t*>(block, 8, bytes.data());
    EXPECT_TRUE(Send(180, block));
    EXPECT_EQ(record->money, 0x11);
}

TEST_F(TransferMessages, AHandedMissionWaitsOrIsListedAndASecondStaysWithTheSender) {
    testsupport::FakeClock clock;
    int releases = 0;
    MakeRecord(Role::Server);
    auto* waiting = new ScriptedMission(1, true, &releases);
    std::vector<std::uint8_t> block(16, 0);
    PutAt<CS_MISSION*>(block, 8, waiting);
    // Moved on before the hand-over, so the time stored with the mission has to be that of the
    // message.
    clock.AdvanceMs(5000);
    ASSERT_TRUE(Send(130, block));
    // The pointer field doubles as the answer: null means that the record owns the mission now, an
    // unchanged pointer that the sender still does.
    EXPECT_EQ(GetAt<CS_MISSION*>(block, 8), nullptr) << "taken over";
    EXPECT_EQ(record->pendingMission, waiting);
    EXPECT_EQ(record->pendingMissionTime, timeGetTime());
    // A waiting mission is kept apart from the list, so CountMissions gives 0 while message 139
    // below reports 1.
    EXPECT_EQ(record->CountMissions(), 0);
    std::vector<std::uint8_t> count(4, 0);
    ASSERT_TRUE(Send(139, count));
    EXPECT_EQ(GetAt<std::uint16_t>(count, 2), 1) << "the waiting one counts";

    // While one mission waits, both kinds are turned down, also the ordinary one that would
    // otherwise be listed at once.
    for (bool pendingType : {true, false}) {
        auto* second = new ScriptedMission(2, pendingType, &releases);
        PutAt<CS_MISSION*>(block, 8, second);
        ASSERT_TRUE(Send(130, block));
        EXPECT_EQ(GetAt<CS_MISSION*>(block, 8), second) << "left with the sender";
        EXPECT_EQ(record->pendingMission, waiting);
        EXPECT_EQ(record->CountMissions(), 0);
        // Ownership stayed with the test, so it deletes the mission itself. That bypasses Release
        // and leaves the counter untouched, and the 1 checked below stands for the waiting mission
        // alone.
        delete second;
    }
    // The pointer is cleared before the release, which deletes the mission; the record would
    // otherwise keep an address that is no longer valid.
    record->pendingMission = nullptr;
    waiting->Release();
    EXPECT_EQ(releases, 1);

    // With none waiting an ordinary mission is listed and told to the client.
    auto* listed = new ScriptedMission(3, false, &releases);
    PutAt<CS_MISSION*>(block, 8, listed);
    list->Clear();
    ASSERT_TRUE(Send(130, block));
    EXPECT_EQ(GetAt<CS_MISSION*>(block, 8), nullptr);
    EXPECT_EQ(record->CountMissions(), 1);
    const auto actions = list->OfType({listcommands::MissionAction});
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].I32(0), -1);

    // A client leaves it all to the server.
    MakeRecord(Role::Client);
    auto* ignored = new ScriptedMission(4, true, &releases);
    PutAt<CS_MISSION*>(block, 8, ignored);
    ASSERT_TRUE(Send(130, block));
    EXPECT_EQ(GetAt<CS_MISSION*>(block, 8), ignored);
    EXPECT_EQ(record->pendingMission, nullptr);
    delete ignored;
}

// The answer has a 16-byte head and 16 bytes for each target, so 96 bytes hold (96 - 16) / 16 = 5
// of the 8 targets. The size given with the message sets the limit, not what the mission reports.
TEST_F(TransferMessages, MissionMarkersCopyOnlyTheTargetsTheBlockHolds) {
    int releases = 0;
    MakeRecord(Role::Client);
    auto* mission = new ScriptedMission(7001, false, &releases);
    mission->targets = 8;
    record->missions.push_back(mission);
    // 96 bytes given inside a larger buffer: what lies past them stays.
    std::vector<std::uint8_t> buffer(96 + 64, 0xCC);
    std::fill(buffer.begin(), buffer.begin() + 96, 0);
    PutAt<std::uint16_t>(buffer, 0, 178);
    // Sub-operation 2 asks for one mission, by its index in the list at offset 4.
    buffer[2] = 2;
    PutAt<std::uint16_t>(buffer, 4, 0);
    ASSERT_TRUE(record->ReceiveLocalMessage(178, 96, buffer.data()));
    EXPECT_EQ(GetAt<std::int32_t>(buffer, 8), 7001);
    EXPECT_EQ(GetAt<std::int32_t>(buffer, 12), 5) << "five of the eight fit";
    // The fifth entry starts at 16 + 16 x 4 = 80 and ends exactly at 96, the end of the stated
    // block.
    for (std::size_t i = 0; i < 5; ++i) {
        const std::size_t at = 16 + 16 * i;
        EXPECT_EQ(GetAt<std::uint16_t>(buffer, at), 10 + i);
        EXPECT_EQ(GetAt<std::int32_t>(buffer, at + 4), static_cast<std::int32_t>(100 + i));
        EXPECT_EQ(GetAt<std::int32_t>(buffer, at + 8), static_cast<std::int32_t>(200 + i));
        EXPECT_EQ(GetAt<std::int32_t>(buffer, at + 12), static_cast<std::int32_t>(300 + i));
    }
    for (std::size_t at = 96; at < buffer.size(); ++at) ASSERT_EQ(buffer[at], 0xCC) << at;
    // The handler may hold the mission while it asks for the targets, but must have let go by the
    // time it returns.
    EXPECT_EQ(mission->holds, 0) << "unlocked again";
    // Sub-operation 1 counts; an index past the list leaves the block.
    std::vector<std::uint8_t> total(8, 0);
    total[2] = 1;
    ASSERT_TRUE(Send(178, total));
    EXPECT_EQ(GetAt<std::int32_t>(total, 4), 1);
    std::vector<std::uint8_t> past(32, 0);
    past[2] = 2;
    // One mission is listed, so index 1 is the first one past the end. The message still returns
    // true, and the id field keeps its 0.
    PutAt<std::uint16_t>(past, 4, 1);
    ASSERT_TRUE(Send(178, past));
    EXPECT_EQ(GetAt<std::int32_t>(past, 8), 0);
}

TEST_F(TransferMessages, TheFirstMatchingMissionIsNamedAndHeldForTheCaller) {
    int releases = 0;
    MakeRecord(Role::Client);
    auto* first = new ScriptedMission(11, false, &releases);
    auto* second = new ScriptedMission(12, false, &releases);
    first->matchWorld = 8;
    second->matchWorld = 9;
    // An empty entry may stand in the list and has to be skipped. The mission that does not match
    // comes before the one that does, so the search has to go on past it.
    record->missions = {nullptr, first, second};
    CS_MISSIONPARTICIPANT result;
    std::vector<std::uint8_t> block(24, 0);
    PutAt<std::int32_t>(block, 4, 9);
    PutAt<std::int32_t>(block, 8, 2);
    PutAt<std::int32_t>(block, 12, 3);
    PutAt<CS_MISSIONPARTICIPANT*>(block, 16, &result);
    ASSERT_TRUE(Send(131, block));
    EXPECT_EQ(result.mission, second);
    EXPECT_EQ(result.missionId, 12u);
    EXPECT_EQ(result.dialogState, 40) << "filled by the mission's match";
    // The result hands out a pointer, so the mission is held once on the caller's behalf; whoever
    // asks must call Release when done. The Release below only takes the count back to 0 and does
    // not delete the mission.
    EXPECT_EQ(second->holds, 1) << "held until the caller lets it go";
    EXPECT_EQ(first->holds, 0);
    second->Release();
    PutAt<std::int32_t>(block, 4, 10);
    EXPECT_FALSE(Send(131, block)) << "no mission matches";
    PutAt<CS_MISSIONPARTICIPANT*>(block, 16, nullptr);
    // World 8 would match the first mission, so the null result pointer is the only reason for the
    // refusal.
    PutAt<std::int32_t>(block, 4, 8);
    EXPECT_FALSE(Send(131, block)) << "no result record";
}

TEST_F(TransferMessages, MissionActionsQueueOnTheServerAndTravelFromTheClient) {
    std::uint8_t payload[3] = {9, 8, 7};
    std::vector<std::uint8_t> block(24, 0);
    // The block carries the mission id at 4, the action at 8, the payload's length at 10 and its
    // address at 16.
    PutAt<std::int32_t>(block, 4, 77);
    block[8] = 4;
    PutAt<std::uint16_t>(block, 10, 3);
    PutAt<const std::uint8_t*>(block, 16, payload);
    MakeRecord(Role::Server);
    // False is the normal return here, also when the action was queued; the command list shows
    // that it was.
    EXPECT_FALSE(Send(134, block));
    const auto actions = list->OfType({listcommands::MissionAction});
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].I32(0), 77);
    MakeRecord(Role::Client);
    EXPECT_FALSE(Send(134, block));
    ASSERT_EQ(Net(10).size(), 1u);
    // The id as four little-endian bytes, the action, then the payload. Its length is not sent as
    // a field of its own.
    EXPECT_EQ(Net(10)[0], (std::vector<std::uint8_t>{77, 0, 0, 0, 4, 9, 8, 7}));
}

TEST_F(TransferMessages, TheBuildStateAndTheClientsRequests) {
    MakeRecord(Role::Server);
    // Filled with a marker value, so that a field left alone can be told from one written as 0.
    std::vector<std::uint8_t> state(16, 0xEE);
    ASSERT_TRUE(Send(124, state));
    EXPECT_EQ(state[2], 0);
    EXPECT_EQ(state[4], 0xEE) << "no build reports only its kind";
    record->buildType = 7;
    record->buildDuration = 30.0f;
    record->buildTimeLeft = 12.0f;
    record->buildTarget = 14;
    ASSERT_TRUE(Send(124, state));
    EXPECT_EQ(state[2], 7);
    EXPECT_FLOAT_EQ(GetAt<float>(state, 4), 30.0f);
    EXPECT_FLOAT_EQ(GetAt<float>(state, 8), 12.0f);
    EXPECT_EQ(GetAt<std::uint16_t>(state, 12), 14);
    // On the server the build ends within the call and its client is told by a command.
    EXPECT_TRUE(record->ReceiveLocalMessage(173, 0, nullptr));
    EXPECT_EQ(record->buildType, 0);
    EXPECT_EQ(list->OfType({listcommands::StopBuild}).size(), 1u);

    MakeRecord(Role::Client);
    // A client changes nothing by itself: the two messages leave as requests, one of net kind 1
    // and one of net kind 3.
    EXPECT_TRUE(record->ReceiveLocalMessage(120, 0, nullptr));
    EXPECT_TRUE(record->ReceiveLocalMessage(173, 0, nullptr));
    ASSERT_EQ(Net(1).size(), 1u);
    EXPECT_EQ(Net(1)[0], (std::vector<std::uint8_t>{0, 0}));
    EXPECT_EQ(Net(3).size(), 1u);
}

TEST_F(TransferMessages, AGuiActionIsPrivilegedOnlyWithTheDeveloperSetting) {
    // The client sends the action bytes; the authority runs them.
    MakeRecord(Role::Client);
    std::uint8_t action[2] = {5, 0};
    std::vector<std::uint8_t> block(24, 0);
    PutAt<const std::uint8_t*>(block, 8, action);
    PutAt<std::uint16_t>(block, 16, 2);
    // The return value is false although the two action bytes were sent; the message log is what
    // proves it.
    EXPECT_FALSE(Send(175, block));
    ASSERT_EQ(Net(24).size(), 1u);
    EXPECT_EQ(Net(24)[0], (std::vector<std::uint8_t>{5, 0}));
    EXPECT_FALSE(chartransfermsgs::CheatsOn(*record)) << "off unless the developer settings turn it on";
    HOSTCONTEXT* context = record->GetContext();
    ASSERT_NE(context, nullptr);
    // The setting is read from the context at each call, so switching it takes effect at once on a
    // record that already exists, in both directions.
    context->charCheats = 1;
    EXPECT_TRUE(chartransfermsgs::CheatsOn(*record));
    context->charCheats = 0;
    EXPECT_FALSE(chartransfermsgs::CheatsOn(*record));
}

// ---- builds

TEST_F(TransferMessages, ABuildRunningOutOnAClientWaitsForTheEndCommand) {
    MakeRecord(Role::Client);
    record->buildType = 7;
    record->buildDuration = record->buildTimeLeft = 1.0f;
    // Two seconds pass with one second left. A client holds the rest at 0.1 and keeps the build,
    // as the server alone decides when it is done; the next update must not bring the rest down
    // any further.
    record->UpdateBuild(2.0f);
    EXPECT_EQ(record->buildType, 7) << "the authority completes it";
    EXPECT_FLOAT_EQ(record->buildTimeLeft, 0.1f);
    record->UpdateBuild(0.5f);
    EXPECT_FLOAT_EQ(record->buildTimeLeft, 0.1f);
    EXPECT_TRUE(list->Taken().empty());
    // The end arrives as a wire command, and applying it is what clears the build type on the
    // client.
    const std::uint8_t wire[] = {listcommands::EndBuild, 7, 0};
    ASSERT_TRUE(charcmdtest::ApplyWire(*record, wire));
    EXPECT_EQ(record->buildType, 0);
}

TEST_F(TransferMessages, BuildRewardsWeighByTypeAndFactorByResult) {
    // Each constant is the next float above a round value, 7.5 here and 3.75 below. The two checks
    // that follow make sure that the difference survives, as it would be lost if the weights were
    // written as 7.5 and 3.75.
    const float construction = std::bit_cast<float>(0x40F00001u);
    const float weaponMod = std::bit_cast<float>(0x40700001u);
    EXPECT_NE(construction, 7.5f);
    EXPECT_NE(weaponMod, 3.75f);
    const struct {
        std::uint8_t type;
        std::int32_t action;
        float weight;
    } rows[] = {{1, 20, construction}, {2, 20, 4.5f}, {3, 20, weaponMod}, {4, 23, construction},
                {5, 0, 0.0f},          {6, 24, 6.0f}, {7, 21, 3.0f},      {8, 22, 6.0f},
                {9, 0, 0.0f},          {10, 22, 6.0f}, {11, 20, construction}, {12, 24, 6.0f},
                {13, 24, 6.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(int{row.type});
        const charbuild::REWARD reward = charbuild::RewardOf(row.type);
        // Types 5 and 9 have weight 0 and give no reward, so their action is not compared.
        if (row.weight > 0.0f) {
            EXPECT_EQ(reward.action, row.action);
        }
        // Compared bit by bit, because EXPECT_FLOAT_EQ accepts values a few steps apart and would
        // take 7.5 for its neighbour.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(reward.weight), std::bit_cast<std::uint32_t>(row.weight));
    }
    EXPECT_FLOAT_EQ(charbuild::RewardFactor(false, 0, 90, 20.0f, 2.0f), 0.1f) << "no result";
    EXPECT_FLOAT_EQ(charbuild::RewardFactor(true, charbuild::Leftover, 90, 20.0f, 2.0f), 0.1f);
    EXPECT_FLOAT_EQ(charbuild::RewardFactor(true, charbuild::FreeImplant, 90, 20.0f, 2.0f), 0.0f);
    // d = 59 / 10 = 5: (25 / 60 + 0.2) x 20 x 2.
    EXPECT_FLOAT_EQ(charbuild::RewardFactor(true, 600, 59, 20.0f, 2.0f), (25.0f / 60.0f + 0.2f) * 40.0f);
}

TEST_F(TransferMessages, AProductionFromASourceIndexPastTheSlotsFails) {
    // Index 60 lies past the gear slots and has to be caught before it is used to read one; index
    // 5 holds the weapon and is the working counterpart.
    for (std::uint16_t source : {std::uint16_t{60}, std::uint16_t{5}}) {
        SCOPED_TRACE(source);
        MakeRecord(Role::Server);
        record->gear[5] = Item(rulestest::Weapon);
        record->buildType = charbuild::TypeProduction;
        record->buildExtra = source;
        record->buildQuality = 3;
        record->buildDuration = record->buildTimeLeft = 1.0f;
        // On the server a build whose time has run out is completed within this update, unlike on
        // a client.
        record->UpdateBuild(2.0f);
        EXPECT_EQ(record->buildType, 0);
        const bool failed = source >= charsys::GearSlotCount;
        // A failed production tells the client to stop the build, a successful one to end it. Only
        // one of the two commands may be queued, and the build type is cleared in both cases.
        EXPECT_EQ(list->OfType({listcommands::StopBuild}).size(), failed ? 1u : 0u);
        const auto ends = list->OfType({listcommands::EndBuild});
        ASSERT_EQ(ends.size(), failed ? 0u : 1u);
        if (!failed) {
            ASSERT_NE(record->gear[charbuild::ResultSlot], nullptr);
            EXPECT_EQ(record->gear[charbuild::ResultSlot]->GetType(), rulestest::Weapon);
        }
    }
}

}  // namespace chartransfermsgs_test
