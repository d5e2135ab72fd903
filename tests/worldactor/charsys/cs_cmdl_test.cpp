/*
 * Checks the command list through which a server's character record passes its changes to the
 * client's copy: the bytes of each command, the order in which the client applies them, the
 * filling of packets and the timing of sends. A server test queues commands through the Add calls
 * and takes them back with a tap, with WriteCommands or as packets from the world's player. A
 * client test feeds hand-made packet bodies to Receive and looks at the record, the sequence id
 * and the console lines. Some tests switch the shared context from server to client partway, so
 * the role in force when a record or command is built matters.
 */
#include "worldactor/charsys/cs_cmdl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/charcommands.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recordingconsole.h"
#include "tests/worldactor/charsys/rulesfixture.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/listcommands.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using charsystest::Role;
using namespace listcommands;

// The item every add carries: type 600, no sections.
const Bytes ItemRecord = {0x58, 0x02, 0x00};

// Fixture for both sides of the list. A test calls Make with a role first, because List, Receive
// and Inventory all reach through the record.
class CommandList : public rulestest::Fixture {
protected:
    void SetUp() override {
        rulestest::Fixture::SetUp();
        // The context holds only a pointer to this fixture's console, so TearDown clears it before
        // the fixture goes.
        context.console = &console;
    }
    void TearDown() override {
        // The record goes first, while the context still points to a live console and the base
        // fixture is still set up.
        record.reset();
        context.console = nullptr;
        rulestest::Fixture::TearDown();
    }
    // Looked up from the current record at each call, so it follows the record when a test makes
    // another. A reference kept across such a change would dangle.
    CS_CMDL& List() { return *record->GetCommands(); }
    // The caller gets a raw pointer and must delete it, hold it in a unique_ptr or hand it to the
    // record, as one test does with a gear slot.
    CS_BASEITEMDATA* Item(const Bytes& bytes = ItemRecord) {
        return CS_BASEITEMDATA::CreateFromRecord(&context, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }
    // A packet body of entries {id, wire form}.
    static Bytes Body(const std::vector<std::pair<std::uint16_t, Bytes>>& entries) {
        // Each entry is its id, low byte first, then the command with its type byte leading. Id 1
        // with a money command of 40 becomes 1, 0, 4, 40, 0, 0, 0: seven bytes.
        Bytes out;
        for (const auto& [id, wire] : entries) {
            out.push_back(static_cast<std::uint8_t>(id & 0xFF));
            out.push_back(static_cast<std::uint8_t>(id >> 8));
            out.insert(out.end(), wire.begin(), wire.end());
        }
        return out;
    }
    std::uint16_t Receive(const Bytes& body) {
        return List().Receive(body.data(), static_cast<std::uint16_t>(body.size()));
    }
    // The add of an item of the type as a new inventory entry, as the client gets it.
    static Bytes Add(std::uint16_t type) {
        // Nine bytes: type, container 3, position 0xFFFF, record length 3, then the item record.
        // Type 610 is 0x0262, so its record is 0x62, 0x02, 0x00.
        return {AddItem, 3, 0xFF, 0xFF, 3, 0, static_cast<std::uint8_t>(type & 0xFF), static_cast<std::uint8_t>(type >> 8), 0};
    }
    std::vector<std::uint16_t> Inventory() const {
        std::vector<std::uint16_t> out;
        // Entries without an item are skipped, so the result shows the types in stored order but
        // not their indexes. With ids and types paired, that order tells in which order the adds
        // were applied.
        for (const CS_INVENTRY& e : record->inventory)
            if (e.item) out.push_back(e.item->GetType());
        return out;
    }
    // Brings the client's sequence to the id by applying stops of a build.
    void AdvanceTo(std::uint16_t last) {
        // Sends every id from the next one up to the target, so nothing is left waiting. The ids
        // are 16-bit and wrap, which lets a target below the current sequence be reached too. The
        // loop ends only if the list applies what it gets, so this is for a client record.
        std::uint16_t id = static_cast<std::uint16_t>(List().Sequence() + 1);
        while (List().Sequence() != last) {
            Bytes body;
            // At most 200 stops of 3 bytes go in one message, 600 bytes, well within the 16-bit
            // size Receive passes on. The cast matters at the wrap: with id 0, id - 1 is the int
            // -1 and would not equal 65535.
            for (int n = 0; n < 200 && static_cast<std::uint16_t>(id - 1) != last; ++n, ++id)
                body.insert(body.end(), {static_cast<std::uint8_t>(id & 0xFF), static_cast<std::uint8_t>(id >> 8), StopBuild});
            Receive(body);
        }
        // Drops whatever was printed on the way, so a test compares only the lines of its own
        // commands.
        console.lines.clear();
    }
    // Counts lines, not occurrences: a line holding the text twice counts once.
    int LinesWith(const std::string& text) const {
        int n = 0;
        for (const std::string& line : console.lines) n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    testfiles::RecordingConsole console;
};

// ---- layouts

struct GOLDEN {
    // Shown by SCOPED_TRACE, so a failure in the loop names the command it belongs to.
    const char* name;
    std::function<void(CS_CMDL&, CS_BASEITEMDATA*)> queue;  // null: built directly
    // Builds the command by hand for the types that have no queue call in the table. The caller
    // owns the result.
    std::function<LISTCOMMAND*()> make;
    // The command alone, without the two id bytes that precede it in a packet; the first byte is
    // the type.
    Bytes wire;
};

std::vector<GOLDEN> Goldens() {
    return {
        {"add item", [](CS_CMDL& l, CS_BASEITEMDATA* i) { l.AddNewItem(3, 0x0102, i); }, nullptr,
         {1, 3, 0x02, 0x01, 3, 0, 0x58, 0x02, 0x00}},
        {"add item at", [](CS_CMDL& l, CS_BASEITEMDATA* i) { l.AddItem(3, 0x0102, i, 5); }, nullptr,
         {24, 3, 0x02, 0x01, 3, 0, 0x58, 0x02, 0x00, 5, 0}},
        {"remove", [](CS_CMDL& l, CS_BASEITEMDATA*) { l.AddRemoveItem(2, 7, 0); }, nullptr, {2, 2, 7, 0}},
        {"remove count", [](CS_CMDL& l, CS_BASEITEMDATA*) { l.AddRemoveItem(3, 0x0203, 3); }, nullptr,
         {23, 3, 0x03, 0x02, 3, 0}},
        {"move", [](CS_CMDL& l, CS_BASEITEMDATA*) { l.AddMoveItem(3, 1, 2, 12, 1); }, nullptr, {3, 3, 1, 0, 2, 12, 0, 1}},
        {"money", [](CS_CMDL& l, CS_BASEITEMDATA*) { l.AddSetMoney(-2); }, nullptr, {4, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"load", [](CS_CMDL& l, CS_BASEITEMDATA*) { l.AddSetItemLoad(2, 4, 30); }, nullptr, {5, 2, 4, 0, 30}},
        {"start build", [](CS_CMDL& l, CS_BASEITEMDATA*) { l.AddStartBuild(12, 10.0f, 7); }, nullptr,
         {6, 12, 0, 0, 0, 0x20, 0x41, 7}},
        {"stop build", [](CS_CMDL& l, CS_BASEITEMDATA*) { l.AddStopBuild(); }, nullptr, {7}},
        {"end build",
         [](CS_CMDL& l, CS_BASEITEMDATA* i) {
             // Two extra bytes make the wire 8, 7, count 2, 1, 5 and then the item part: six bytes
             // with container 2, position 24 and record length 3, followed by the record.
             const std::uint8_t extra[] = {1, 5};
             l.AddEndBuild(7, 2, extra, 2, 24, i);
         },
         nullptr, {8, 7, 2, 1, 5, 1, 2, 24, 0, 3, 0, 0x58, 0x02, 0x00}},
        {"sub-skill", [](CS_CMDL& l, CS_BASEITEMDATA*) { l.AddModifySubSkill(11, 90, 3); }, nullptr,
         {9, 11, 0, 90, 0, 3, 0}},
        {"ammunition", [](CS_CMDL& l, CS_BASEITEMDATA*) { l.AddSetActiveAmmoType(2, 5, 1); }, nullptr,
         {10, 1, 2, 0, 5, 0}},
        {"activate", [](CS_CMDL& l, CS_BASEITEMDATA*) { l.AddActivateSlot(3); }, nullptr, {11, 3, 0}},
        {"combine", nullptr,
         [] {
             auto* c = new LC_COMBINEITEM();
             c->firstContainer = 3, c->firstPosition = 1, c->secondContainer = 2, c->secondPosition = 12;
             return static_cast<LISTCOMMAND*>(c);
         },
         {12, 3, 1, 0, 2, 12, 0}},
        {"quality", [](CS_CMDL& l, CS_BASEITEMDATA*) { l.AddSetItemQuality(2, 5, 1, 200); }, nullptr,
         {13, 2, 5, 0, 1, 200}},
        {"action", [](CS_CMDL& l, CS_BASEITEMDATA*) { l.AddCommandAction(2); }, nullptr, {14, 2}},
        {"faction action", [](CS_CMDL& l, CS_BASEITEMDATA*) { l.AddFractionAction(1, 4, 300, 7); }, nullptr,
         {15, 1, 4, 0x2C, 0x01, 7, 0}},
        {"delete", [](CS_CMDL& l, CS_BASEITEMDATA*) { l.AddDeleteItem(2, 26); }, nullptr, {16, 2, 26, 0}},
        {"forced start", [](CS_CMDL& l, CS_BASEITEMDATA*) { l.AddForceStartBuild(26, 10.0f, 9); }, nullptr,
         {17, 26, 0, 0, 0, 0x20, 0x41, 9}},
        {"restore",
         [](CS_CMDL& l, CS_BASEITEMDATA*) {
             // The count travels as 16 bits ahead of the bytes: type 18, then 3, 0, then 1, 2, 3.
             const std::uint8_t bytes[] = {1, 2, 3};
             l.AddRestoreChar(bytes, 3);
         },
         nullptr, {18, 3, 0, 1, 2, 3}},
        {"faction value", [](CS_CMDL& l, CS_BASEITEMDATA*) { l.AddSetFractionValue(4, -1.5f); }, nullptr,
         {19, 4, 0, 0, 0xC0, 0xBF}},
        {"move count", [](CS_CMDL& l, CS_BASEITEMDATA*) { l.AddMoveItemCnt(3, 1, 16, 0x0204, 5, 0); }, nullptr,
         {20, 3, 1, 0, 16, 4, 2, 5, 0, 0}},
        {"group size", [](CS_CMDL& l, CS_BASEITEMDATA*) { l.AddSetItemGroupSize(3, 2, 9); }, nullptr,
         {21, 3, 2, 0, 9, 0}},
        {"mission",
         [](CS_CMDL& l, CS_BASEITEMDATA*) {
             // Nine bytes come before the payload: type, 77 in four bytes, 2 in two and the length
             // 3 in two.
             const std::uint8_t bytes[] = {9, 8, 7};
             l.AddMissionAction(77, 2, bytes, 3);
         },
         nullptr, {22, 77, 0, 0, 0, 2, 0, 3, 0, 9, 8, 7}},
        {"swap", nullptr,
         [] {
             // A swap shares the class of the move and differs by the type given to the
             // constructor. The last wire byte, 0, comes from a field left at its default here.
             auto* c = new LC_MOVEITEM(SwapItem);
             c->fromContainer = 2, c->fromPosition = 3, c->toContainer = 2, c->toPosition = 5;
             return static_cast<LISTCOMMAND*>(c);
         },
         {25, 2, 3, 0, 2, 5, 0, 0}},
        {"swap count", [](CS_CMDL& l, CS_BASEITEMDATA*) { l.AddSwapItemCnt(2, 3, 2, 5, 0xFFFF, 0); }, nullptr,
         {26, 2, 3, 0, 2, 5, 0, 0xFF, 0xFF, 0}},
    };
}

// Takes each sample through the layout table, the queue, a read, a write, a room one byte short
// and every shorter input. The sending and receiving classes differ for the three types that carry
// an item, hence the two branches.
TEST_F(CommandList, EveryWireTypeWritesItsGoldenBytesAndReadsThemBackWhole) {
    Make(Role::Server);
    CS_BASEITEMDATA* item = Item();
    ASSERT_NE(item, nullptr);
    // The samples contain this record byte for byte, so a different serialization would make all
    // item commands fail for a reason of its own.
    ASSERT_EQ(item->Serialize(), ItemRecord);
    std::set<std::uint8_t> types;
    for (const GOLDEN& g : Goldens()) {
        SCOPED_TRACE(g.name);
        const Bytes& wire = g.wire;
        types.insert(wire[0]);
        // The layout table measures the bytes as they are.
        EXPECT_EQ(charcmdtest::MeasureCommand(wire.data(), wire.size()), wire.size());
        if (g.queue) {
            g.queue(List(), item);
            // The tap also empties the list, which is why each sample finds exactly one command in
            // it.
            charcmdtest::COMMANDTAP tap(*record);
            ASSERT_EQ(tap.Taken().size(), 1u);
            EXPECT_EQ(tap.Taken()[0].Wire(), wire);
        }
        // Written whole or not at all: a room one byte short takes nothing. The
        // receiving side of each type reads the bytes back and, where it writes,
        // writes them again.
        std::unique_ptr<LISTCOMMAND> read(CreateListCommand(&context, wire[0], 1));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->Read(wire.data(), static_cast<std::uint16_t>(wire.size())), wire.size());
        std::unique_ptr<LISTCOMMAND> writer(g.make ? g.make() : nullptr);
        // A hand-built command is written itself; otherwise the one just read is written again,
        // which shows that reading kept every field.
        LISTCOMMAND* again = writer ? writer.get() : read.get();
        Bytes out(wire.size() + 4, 0xEE);
        if (wire[0] != AddItem && wire[0] != AddItemAt && wire[0] != EndBuild) {
            EXPECT_EQ(again->Write(out.data(), static_cast<std::uint16_t>(wire.size())), wire.size());
            EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(wire.size())), wire);
            // A restore too large for its room still goes, without its bytes.
            EXPECT_EQ(again->Write(out.data(), static_cast<std::uint16_t>(wire.size() - 1)), wire[0] == RestoreChar ? 3u : 0u);
        } else {
            EXPECT_EQ(read->Write(out.data(), 255), 0u) << "the receiving side never writes";
            // The extra bytes are taken from the sample, after its type, build type and count.
            // Both senders are built on every pass, but only the one chosen below is used.
            LC_ENDBUILD end(7, 2, wire.data() + 3, 2, 24, item);
            // Index -1 selects the plain add; 5 gives the form with an index.
            LC_ADDITEM add(3, 0x0102, item, wire[0] == AddItemAt ? 5 : -1);
            // One branch is cast to the base because the two derived classes have no common type
            // for the conditional otherwise.
            LISTCOMMAND& sender = wire[0] == EndBuild ? static_cast<LISTCOMMAND&>(end) : add;
            EXPECT_EQ(sender.Write(out.data(), static_cast<std::uint16_t>(wire.size())), wire.size());
            EXPECT_EQ(sender.Write(out.data(), static_cast<std::uint16_t>(wire.size() - 1)), 0u);
            EXPECT_EQ(sender.Read(wire.data(), static_cast<std::uint16_t>(wire.size())), 0u) << "nor reads";
        }
        // Every cut: nothing is made of it. An end of build cut within its item part
        // (fewer than the 6 bytes of a part left) is an end without an item.
        for (std::size_t n = 0; n < wire.size(); ++n) {
            std::unique_ptr<LISTCOMMAND> cut(CreateListCommand(&context, wire[0], 1));
            const std::uint16_t taken = cut->Read(wire.data(), static_cast<std::uint16_t>(n));
            // The sample's head is 5 bytes and its item part starts with 6 more. With 5 to 10
            // bytes the part is missing and the head alone is taken; with 11 to 13 the part
            // announces a 3-byte record that is cut, so nothing is taken.
            const bool endWithoutItem = wire[0] == EndBuild && n >= 5 && n < 11;
            EXPECT_EQ(taken, endWithoutItem ? 5u : 0u) << n;
        }
    }
    // As the set has 26 types, the table 26 layouts and each layout's type is in the set, a type
    // added to the table fails here until it has a sample.
    EXPECT_EQ(types.size(), 26u);
    EXPECT_EQ(Layouts().size(), 26u);
    for (const LAYOUT& layout : Layouts()) EXPECT_EQ(types.count(layout.type), 1u) << layout.name;
    delete item;
}

TEST_F(CommandList, AnAddWithoutIndexAndANewItemAreTheSameBytes) {
    Make(Role::Server);
    std::unique_ptr<CS_BASEITEMDATA> item(Item());
    List().AddItem(3, 0x0102, item.get(), -1);
    List().AddNewItem(3, 0x0102, item.get());
    charcmdtest::COMMANDTAP tap(*record);
    ASSERT_EQ(tap.Taken().size(), 2u);
    EXPECT_EQ(tap.Taken()[0].type, AddItem);
    EXPECT_EQ(tap.Taken()[0].Wire(), tap.Taken()[1].Wire());
}

// Twenty bytes is the longest payload kept inside the command and 21 the first that is not. The
// written size is 9 + 20 = 29.
TEST_F(CommandList, AMissionPayloadOfTwentyBytesIsInlineAndWrittenWhole) {
    Bytes payload(20);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i + 1);
    LC_MISSIONACTION mission;
    mission.SetPayload(payload.data(), 20);
    EXPECT_TRUE(mission.Inline());
    Bytes out(64);
    ASSERT_EQ(mission.Write(out.data(), 64), 29u);
    EXPECT_EQ(Bytes(out.begin() + 9, out.begin() + 29), payload);
    const Bytes longer(21, 3);
    mission.SetPayload(longer.data(), 21);  // a block of its own
    EXPECT_FALSE(mission.Inline());
    LC_MISSIONACTION back;
    // The buffer still holds the first payload, since the command was given its longer one after
    // writing.
    ASSERT_EQ(back.Read(out.data(), 29), 29u);
    EXPECT_EQ(Bytes(back.Payload(), back.Payload() + back.length), payload);
}

TEST_F(CommandList, AnEndOfBuildWithoutItemIsReceivedAndFinishedWithNone) {
    Make(Role::Server);
    const std::uint8_t extra[3] = {4, 5, 6};
    LC_ENDBUILD end(7, 3, extra, 2, 24, nullptr);
    Bytes out(32);
    // Three head bytes, three extra bytes and six of item part, whose last two are a record length
    // of 0.
    ASSERT_EQ(end.Write(out.data(), 32), 3u + 9u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 12), (Bytes{8, 7, 3, 4, 5, 6, 1, 2, 24, 0, 0, 0}));
    // More than the 8 bytes it holds is cut to 8 when queued.
    const std::uint8_t many[12] = {};
    EXPECT_EQ(LC_ENDBUILD(7, 12, many, 2, 24, nullptr).extraCount, 8u);

    // The role changes before the receiving command is built, and the server's record then stands
    // in as the client's.
    charsystest::SetRole(context, Role::Client);
    LC_ENDBUILD_CL received(&context, 1);
    ASSERT_EQ(received.Read(out.data(), 12), 12u);
    EXPECT_EQ(received.item, nullptr);
    // Sets up a running build of the same type as the command, with an item in work slot 12, so
    // that finishing it has something to clear.
    record->buildType = 7;
    record->gear[12] = Item();
    received.Apply(*record);
    EXPECT_EQ(record->buildType, 0) << "the build finished";
    EXPECT_EQ(record->gear[12], nullptr) << "its offsets 4-6 do not keep work slot 12";

    // A count above 8 is no command: the entry is dropped.
    Bytes nine = {8, 7, 9};
    // The entry is given its full length, 3 + 9 + 6 bytes, so the refusal comes from the count of
    // 9 and not from missing bytes.
    nine.resize(3 + 9 + 6, 0);
    LC_ENDBUILD_CL tooMany(&context, 1);
    EXPECT_EQ(tooMany.Read(nine.data(), static_cast<std::uint16_t>(nine.size())), 0u);
}

TEST_F(CommandList, RestoreBytesThatDoNotFitTravelAsNoneAndChangeNothing) {
    LC_RESTORECHAR restore;
    restore.bytes.assign(40, 7);
    Bytes out(64);
    // The whole restore needs 43 bytes and the room is 20, so only the type and a zero length go.
    // A room of 2 cannot hold even that.
    ASSERT_EQ(restore.Write(out.data(), 20), 3u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{18, 0, 0}));
    EXPECT_EQ(restore.Write(out.data(), 2), 0u);
}

// ---- order on the client

TEST_F(CommandList, TheFirstCommandIsAppliedAtOnce) {
    Make(Role::Client);
    console.lines.clear();
    EXPECT_EQ(Receive(Body({{1, {SetMoney, 40, 0, 0, 0}}})), 7u);
    EXPECT_EQ(record->money, 40);
    EXPECT_EQ(List().Sequence(), 1);
    EXPECT_FALSE(List().IsPending());
    EXPECT_TRUE(console.lines.empty());
}

// The four ids follow one another modulo 65536. A plain comparison would take 0 and 1 for older
// than 65533 and drop them, so the ids must be compared by their distance.
TEST_F(CommandList, IdsAcrossTheWrapAreAppliedInOrderSeparatelyOrInOneMessage) {
    const std::uint16_t ids[] = {65534, 65535, 0, 1};
    const std::uint16_t types[] = {600, 610, 620, 630};
    for (bool together : {false, true}) {
        SCOPED_TRACE(together);
        Make(Role::Client);
        // Leaves 65534 as the next id expected.
        AdvanceTo(65533);
        if (together) {
            // Out of order inside one message.
            Receive(Body({{ids[2], Add(types[2])}, {ids[3], Add(types[3])}, {ids[1], Add(types[1])},
                          {ids[0], Add(types[0])}}));
        } else {
            for (int i = 0; i < 4; ++i) Receive(Body({{ids[i], Add(types[i])}}));
        }
        EXPECT_EQ(Inventory(), (std::vector<std::uint16_t>{600, 610, 620, 630}));
        EXPECT_EQ(List().Sequence(), 1);
        EXPECT_FALSE(List().IsPending());
    }
}

// Ids 5 and 6 are held while 4 is missing, with one line for the gap and not one per command. The
// arrival of 4 releases all three within the same call.
TEST_F(CommandList, LaterCommandsWaitForTheirPredecessor) {
    Make(Role::Client);
    AdvanceTo(3);
    Receive(Body({{5, Add(610)}, {6, Add(620)}}));
    EXPECT_TRUE(Inventory().empty());
    EXPECT_TRUE(List().IsPending());
    EXPECT_EQ(console.lines, (std::vector<std::string>{"CS_CMDL : wrong cmd id 5, expected 4"}));
    console.lines.clear();
    Receive(Body({{4, Add(600)}}));
    EXPECT_EQ(Inventory(), (std::vector<std::uint16_t>{600, 610, 620}));
    EXPECT_FALSE(List().IsPending());
    EXPECT_TRUE(console.lines.empty());
    // The repeat of 4: told and deleted, applied once only.
    Make(Role::Client);
    context.console = &console;
    AdvanceTo(3);
    Receive(Body({{4, Add(600)}}));
    Receive(Body({{4, Add(600)}}));
    EXPECT_EQ(Inventory(), (std::vector<std::uint16_t>{600}));
    EXPECT_EQ(console.lines, (std::vector<std::string>{"CS_CMDL : wrong cmd id 4, expected 5",
                                                        "CS_CMDL : older cmd (id 4) deleted"}));
    EXPECT_FALSE(List().IsPending());
}

// 4 - 40000 wraps to 25540. Going back that is 40000 ids, more than half of the 65536, so it
// counts as 25536 ahead of the expected 4 and is held instead of being deleted as old.
TEST_F(CommandList, ACommandFortyThousandBehindWaits) {
    Make(Role::Client);
    AdvanceTo(3);
    Receive(Body({{static_cast<std::uint16_t>(4 - 40000), Add(600)}}));
    EXPECT_TRUE(Inventory().empty());
    EXPECT_EQ(List().Count(), 1u);
    EXPECT_EQ(LinesWith("older"), 0);
}

TEST_F(CommandList, ACutEntryStopsTheParseButWhatIsDueIsApplied) {
    Make(Role::Client);
    // 1 and 2 whole, then a faction value of 5 bytes (6 needed).
    const Bytes body = Body({{1, Add(600)}, {2, Add(610)}, {3, {SetFractionValue, 0, 0, 0, 0x80}}});
    // The body is 11 + 11 + 7 bytes; the 7 are the third entry's id and its five command bytes.
    EXPECT_EQ(Receive(body), 7u) << "the bytes left unparsed";
    EXPECT_EQ(Inventory(), (std::vector<std::uint16_t>{600, 610}));
    EXPECT_EQ(List().Sequence(), 2);
    EXPECT_FALSE(List().IsPending()) << "nothing of the cut entry stays";
}

// The unknown entry has id 0xBBAA and type 27. Only the id is skipped, so the bytes 27, 0 are read
// next as an id, and after AdvanceTo(26) that is just the one expected.
TEST_F(CommandList, AnUnknownTypeTakesTwoBytes) {
    Make(Role::Client);
    AdvanceTo(26);
    // Type 27 is unknown: the parse goes on at it, as the id 27 of a stop.
    Receive(Bytes{0xAA, 0xBB, 27, 0, StopBuild});
    EXPECT_EQ(List().Sequence(), 27);
    EXPECT_FALSE(List().IsPending());
    // Header bytes too short for an entry are taken and ignored.
    EXPECT_EQ(Receive(Bytes{1, 0}), 2u);
    EXPECT_EQ(List().Sequence(), 27);
}

// The first float is 0x7FC00000, not a number, and the second 0x7F800000, infinity. The refused
// commands still use up ids 1 and 2; otherwise the add with id 3 would wait for them.
TEST_F(CommandList, NonFiniteValuesAreRefusedAndTheStreamGoesOn) {
    Make(Role::Client);
    console.lines.clear();
    Receive(Body({{1, {SetFractionValue, 0, 0, 0, 0xC0, 0x7F}},
                  {2, {StartBuild, 12, 0, 0, 0, 0x80, 0x7F, 7}},
                  {3, Add(600)}}));
    EXPECT_EQ(LinesWith("not finite"), 2);
    EXPECT_EQ(record->buildType, 0);
    EXPECT_EQ(Inventory(), (std::vector<std::uint16_t>{600}));
}

// ---- the writer

TEST_F(CommandList, SeventyThreeEightByteCommandsFillAPacketAndTheRestWait) {
    Make(Role::Server);
    for (int i = 0; i < 100; ++i) List().AddMoveItem(3, static_cast<std::uint16_t>(i), 2, 12, 0);
    Bytes out(cmdl::EntriesLimit);
    std::uint16_t last = 0;
    // Each entry is 2 id bytes and 8 of command, so 73 of them take 730 bytes and one more would
    // pass the limit. The last id written comes back through the pointer.
    EXPECT_EQ(List().WriteCommands(out.data(), cmdl::EntriesLimit, &last), 730);
    EXPECT_EQ(last, 73);
    EXPECT_TRUE(List().IsPending());
    EXPECT_EQ(List().Count(), 27u);
    EXPECT_EQ(List().WriteCommands(out.data(), cmdl::EntriesLimit, &last), 27 * 10);
    EXPECT_EQ(last, 100);
    EXPECT_FALSE(List().IsPending());
}

// The payload of 900 and its 9 leading bytes make 909. The replacement keeps id 2: a gap in the
// ids would leave the client waiting and hold back the money of 7.
TEST_F(CommandList, ACommandTooLargeForAPacketGoesAsTheNoOpAndTheNextOnesArrive) {
    Make(Role::Server);
    console.lines.clear();
    List().AddSetMoney(5);
    const Bytes payload(900, 1);
    List().AddMissionAction(1, 2, payload.data(), static_cast<std::uint16_t>(payload.size()));
    List().AddSetMoney(7);
    EXPECT_EQ(console.lines,
              (std::vector<std::string>{"CS_CMDL : command 2 (type 22, 909 bytes) too large for a packet, not sent"}));
    charcmdtest::COMMANDTAP tap(*record);
    const auto& sent = tap.Taken();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].id, 2);
    EXPECT_EQ(sent[1].Wire(), (Bytes{CommandAction, 0}));
    EXPECT_EQ(tap.packets.size(), 1u);

    // Declared before the client's record, so it is destroyed after it; the record gets only a raw
    // pointer.
    auto clientPlayer = std::make_unique<rulestest::WorldPlayer>(&context);
    charsystest::SetRole(context, Role::Client);
    FULLCHARSYSTEM client(&context, clientPlayer.get());
    tap.ApplyTo(client);
    EXPECT_EQ(client.money, 7);
    EXPECT_EQ(client.GetCommands()->Sequence(), 3);
}

TEST_F(CommandList, AnItemRecordTooLargeForAPacketGoesAsTheNoOp) {
    Make(Role::Server);
    std::unique_ptr<CS_BASEITEMDATA> belt(Container());
    ASSERT_NE(belt, nullptr);
    const Bytes worn = {0x58, 0x02, itemrecord::SectionCondition, 8, 1, 2, 3, 4, 5, 6, 7, 8};
    std::unique_ptr<CS_BASEITEMDATA> part(Item(worn));
    // Fills the container until its record alone reaches 900 bytes. The 200 only bounds the loop,
    // and the check below fails if the size was not reached.
    for (int n = 0; n < 200 && belt->Serialize().size() < 900; ++n) ASSERT_TRUE(belt->AddContent(part.get()));
    const std::size_t size = belt->Serialize().size();
    ASSERT_GE(size, 900u);
    console.lines.clear();
    List().AddNewItem(3, charsys::Unplaced, belt.get());
    List().AddSetMoney(7);
    // The 6 added are the type, the container, the position and the record length in front of the
    // item record.
    EXPECT_EQ(console.lines, (std::vector<std::string>{"CS_CMDL : command 1 (type 1, " + std::to_string(size + 6) +
                                                        " bytes) too large for a packet, not sent"}));
    charcmdtest::COMMANDTAP tap(*record);
    ASSERT_EQ(tap.Taken().size(), 2u);
    EXPECT_EQ(tap.Taken()[0].Wire(), (Bytes{CommandAction, 0}));
    EXPECT_EQ(tap.Taken()[1].type, SetMoney);
}

// In both roles the Add calls return without leaving an entry, so nothing piles up that would not
// be sent.
TEST_F(CommandList, TheMirroredRoleQueuesNothing) {
    for (Role role : {Role::Client, Role::Offline}) {
        Make(role);
        List().AddSetMoney(5);
        List().AddStopBuild();
        EXPECT_EQ(List().Count(), 0u);
        EXPECT_FALSE(List().IsPending());
    }
}

// ---- the record's frame update and net entry

class Countdown : public CommandList {
protected:
    // Adds an actor that accepts packets from the start; a test can turn that off afterwards.
    void Make(Role role) {
        CommandList::Make(role);
        world->takesPackets = true;
    }
    // Moves the clock and the record by the same step, so timers kept by either agree. The default
    // is 20 ms a frame, making 50 frames one second.
    void Frames(int count, float step = 0.02f) {
        for (int i = 0; i < count; ++i) {
            clock.AdvanceMs(static_cast<std::uint32_t>(step * 1000.0f));
            record->Update(step);
        }
    }
    std::size_t Entries(std::size_t packet) const {
        // Steps over the packet header, as the splitter expects entries only. A packet number out
        // of range throws.
        const Bytes& p = world->packets.at(packet);
        return charcmdtest::SplitEntries({p.data() + cmdl::HeaderSize, p.size() - cmdl::HeaderSize}).size();
    }
    testsupport::FakeClock clock;
};

TEST_F(Countdown, TheFirstCommandLeavesAtOnceAndLaterOnesAreGathered) {
    Make(Role::Server);
    Frames(100);  // a quiet spell
    // With an empty list the player is not even asked whether it takes a packet.
    EXPECT_EQ(world->probes, 0);
    List().AddSetMoney(1);
    Frames(1);
    ASSERT_EQ(world->packets.size(), 1u);
    const Bytes& first = world->packets[0];
    // The header is 21, the low byte of the actor id, its next two bits, then 37 and 19. The
    // entries start at the sixth byte.
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 5),
              (Bytes{21, static_cast<std::uint8_t>(record->GetOwner()->GetActorId() & 0xFF),
                     static_cast<std::uint8_t>((record->GetOwner()->GetActorId() >> 8) & 0x3), 37, 19}));
    EXPECT_EQ(Bytes(first.begin() + 5, first.end()), (Bytes{1, 0, SetMoney, 1, 0, 0, 0}));
    EXPECT_EQ(world->lastIds[0], 1);
    // Ten more over the next 0.2 s: they go together when the 0.6 s run out.
    for (int i = 0; i < 10; ++i) {
        List().AddSetMoney(10 + i);
        Frames(1);
    }
    // The ten frames of the loop and these 19 make 29 x 0.02 = 0.58 s; two more reach 0.62 s and
    // pass the wait. The commands have ids 2 to 11, and the last sets the money to 19.
    Frames(19);  // 0.58 s after the first packet
    EXPECT_EQ(world->packets.size(), 1u);
    Frames(2);
    ASSERT_EQ(world->packets.size(), 2u);
    EXPECT_EQ(Entries(1), 10u);
    EXPECT_EQ(world->lastIds[1], 11);

    // The packet as the client's record takes it through its net entry.
    auto clientPlayer = std::make_unique<rulestest::WorldPlayer>(&context);
    charsystest::SetRole(context, Role::Client);
    FULLCHARSYSTEM client(&context, clientPlayer.get());
    client.logLevel = 3;
    // The net entry starts at the packet type, so the four bytes before it are left off.
    for (const Bytes& p : world->packets) client.ReceiveNetData(p.data() + 4, static_cast<std::int32_t>(p.size() - 4));
    EXPECT_EQ(client.money, 19);
    EXPECT_EQ(LinesWith("CHARSYS : commandlist rcv"), 2);
    charsystest::SetRole(context, Role::Server);
}

TEST_F(Countdown, AnActorThatDeclinesKeepsTheCommandsAndIsAskedAgainEveryThirdOfASecond) {
    Make(Role::Server);
    world->takesPackets = false;
    List().AddSetMoney(1);
    Frames(1);
    EXPECT_EQ(world->probes, 1);
    // The next question comes after 0.28 s but within 0.32 s of the first. The 16 frames further
    // down are 0.32 s again, enough for another question, which is now accepted.
    Frames(14);  // 0.28 s
    EXPECT_EQ(world->probes, 1);
    Frames(2);
    EXPECT_EQ(world->probes, 2);
    EXPECT_TRUE(world->packets.empty());
    EXPECT_TRUE(List().IsPending());
    world->takesPackets = true;
    Frames(16);
    EXPECT_EQ(world->packets.size(), 1u);
    EXPECT_FALSE(List().IsPending());
}

TEST_F(Countdown, TheExperienceIsReportedOnlyOnAChangeAndNotWithinThreeSeconds) {
    Make(Role::Server);
    // The period has run out by now but all values are still zero, so nothing is sent. The first
    // gain then goes out in the very next frame.
    Frames(1, 3.5f);
    EXPECT_TRUE(Net(25).empty()) << "nothing gained yet";
    record->skills[1].xp = 500;
    record->skills[5].xp = 0x01020304;
    Frames(1);
    ASSERT_EQ(Net(25).size(), 1u);
    // Five 32-bit values for skills 1 to 5, low byte first: 500 is F4 01 00 00, and 0x01020304
    // comes last as 4, 3, 2, 1.
    EXPECT_EQ(Net(25)[0], (Bytes{0xF4, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 3, 2, 1}));
    record->skills[2].xp = 7;
    Frames(100);  // 2 s
    EXPECT_EQ(Net(25).size(), 1u);
    // 100 + 51 frames are 3.02 s since the last report, so the change held back at 2 s goes out
    // now.
    Frames(51);
    EXPECT_EQ(Net(25).size(), 2u);
    Frames(1, 10.0f);
    EXPECT_EQ(Net(25).size(), 2u) << "no change, no report";
}

TEST_F(Countdown, NothingIsQueuedOrSentOfflineOrAsClient) {
    for (Role role : {Role::Offline, Role::Client}) {
        Make(role);
        record->skills[1].xp = 500;
        List().AddSetMoney(1);
        // Ten steps of a whole second outlast both the packet wait and the report period, so the
        // silence comes from the role and not from the timing.
        Frames(10, 1.0f);
        EXPECT_EQ(world->probes, 0);
        EXPECT_TRUE(world->packets.empty());
        EXPECT_TRUE(Net(25).empty());
    }
}

TEST_F(Countdown, AServerTakesNoCommandList) {
    Make(Role::Server);
    // A well-formed list with a single entry, id 1 setting the money to 9, so it is the role that
    // keeps it from being applied.
    const Bytes message = {cmdl::PacketType, 1, 0, SetMoney, 9, 0, 0, 0};
    record->ReceiveNetData(message.data(), static_cast<std::int32_t>(message.size()));
    EXPECT_NE(record->money, 9);
}

}  // namespace
