// The world-actor bases: the update entry and its relay to the other stations, the
// drained message list, the base message codes with the save streams and the zone
// flag, the interface query, and a network object's update on the wire and back.
#include "gamebase/WorldActor/baseworldactor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/list.h"
#include "base/paths.h"
#include "definitions/definitions.h"
#include "definitions/gameplaysettings.h"
#include "gamebase/WorldActor/netobject.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "host/kvstream.h"
#include "net/connectionmgr.h"
#include "platform/win32/kernel.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingsender.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/vfiles.h"

namespace {

using testsupport::RecordingSender;

// An actor that records what reached its update decoder.
class baseworldactor_test_Actor : public BASEWORLDACTOR {
public:
    using BASEWORLDACTOR::BASEWORLDACTOR;
    // The payload is copied because the test's buffer may change later, while the message is kept
    // as a bare address, enough to check that the decoder was handed the start of the whole
    // message.
    struct Decoded {
        std::vector<BYTE> payload;
        const BYTE* message;
    };
    // The payload begins at the mask, byte 6 of the message, behind the type, the four id bytes
    // and the class.
    bool DecodeUpdate(const BYTE* payload, std::int32_t length, const BYTE* message) override {
        decoded.push_back({std::vector<BYTE>(payload, payload + length), message});
        return true;
    }
    std::vector<Decoded> decoded;
};

// A network object with a position, a byte and a 4-byte value.
class baseworldactor_test_NetActor : public NETOBJECT {
public:
    explicit baseworldactor_test_NetActor(HOSTCONTEXT* context, std::uint16_t networkClass = 42)
        : NETOBJECT(context, networkClass) {
        // The second argument picks the wire form. Kind 1 packs three floats into 6 bytes, kind 4
        // takes 1 byte and kind 6 takes 4, so the three variables fill 11 bytes behind the mask.
        // Sender and receiver must define the same indices and kinds, because the payload carries
        // no layout of its own.
        variables.Define(0, 1);
        variables.Define(1, 4);
        variables.Define(2, 6);
    }
    // The indices must match those defined in the constructor. The position goes in as 12 raw
    // bytes of floats and is only packed when an update is written.
    void Put(float x, float y, float z, BYTE b, std::uint32_t word) {
        const float position[3] = {x, y, z};
        variables.Set(0, std::as_bytes(std::span(position)));
        variables.Set(1, std::as_bytes(std::span(&b, 1)));
        variables.Set(2, std::as_bytes(std::span(&word, 1)));
    }
    std::vector<float> Position() const {
        // The array starts at zero, so the result is defined even when Get fills nothing.
        float position[3]{};
        variables.Get(0, std::as_writable_bytes(std::span(position)));
        return {position[0], position[1], position[2]};
    }
    BYTE Byte() const {
        BYTE b = 0;
        variables.Get(1, std::as_writable_bytes(std::span(&b, 1)));
        return b;
    }
    std::uint32_t Word() const {
        std::uint32_t word = 0;
        variables.Get(2, std::as_writable_bytes(std::span(&word, 1)));
        return word;
    }
};

// Lowest byte first, as the wire carries it: 0x805 becomes 05 08 00 00.
std::vector<BYTE> baseworldactor_test_U32(std::uint32_t value) {
    return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
            static_cast<BYTE>(value >> 24)};
}

// [17][id][class][payload]
std::vector<BYTE> baseworldactor_test_Update(std::uint32_t id, BYTE networkClass, std::vector<BYTE> payload) {
    // The header is 6 bytes long, so a payload holding just the mask gives a 7-byte message.
    std::vector<BYTE> bytes{17};
    for (BYTE b : baseworldactor_test_U32(id)) bytes.push_back(b);
    bytes.push_back(networkClass);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// gtest builds a new fixture for each test, so neither sent messages nor context flags carry over.
// The recording sender stands in as the session manager, which lets a test read what an actor
// would have put on the network.
class BaseWorldActorTest : public ::testing::Test {
protected:
    BaseWorldActorTest() { context.sessionManager = &sender; }

    testfiles::LogFolder logs;
    RecordingSender sender;
    // Value-initialised, so the context is neither server nor client until a test sets a flag.
    HOSTCONTEXT context{};
};

// ---- the update entry ----

TEST_F(BaseWorldActorTest, OnlyTypeSeventeenIsAnUpdate) {
    baseworldactor_test_Actor actor(&context);
    // False means "not handled", the answer that makes DrainMessages leave a message in its list.
    EXPECT_FALSE(actor.OnUpdateMessage(nullptr));
    std::vector<BYTE> other = baseworldactor_test_Update(5, 42, {255, 1, 2});
    // Apart from its type byte the message is a complete update, so the type alone causes the
    // refusal.
    other[0] = 18;
    NETMESSAGE notAnUpdate{static_cast<std::int32_t>(other.size()), other.data(), 1};
    EXPECT_FALSE(actor.OnUpdateMessage(&notAnUpdate));
    NETMESSAGE empty{0, other.data(), 1};
    EXPECT_FALSE(actor.OnUpdateMessage(&empty));
    NETMESSAGE noData{7, nullptr, 1};
    EXPECT_FALSE(actor.OnUpdateMessage(&noData));
    EXPECT_TRUE(actor.decoded.empty());
}

TEST_F(BaseWorldActorTest, ATruncatedUpdateIsLoggedAndHandledWithNothingDecoded) {
    // The id 0x805 is 2053 in decimal. Cut to 4 bytes the message lacks the last id byte, so the
    // log shows 0; at 5 bytes the id is whole, and at 6 the class 42 can be read as well. Only the
    // mask byte is still missing then, which is enough to make the update corrupted.
    const std::vector<BYTE> full = baseworldactor_test_Update(0x805, 42, {255});
    struct Case {
        std::int32_t length;
        const char* line;
    };
    // Fields the message does not hold show as 0; nothing past its end is read.
    const Case cases[] = {
        {1, "Update Message corrupted : Size 1, Class 0 ID :0"},
        {4, "Update Message corrupted : Size 4, Class 0 ID :0"},
        {5, "Update Message corrupted : Size 5, Class 0 ID :2053"},
        {6, "Update Message corrupted : Size 6, Class 42 ID :2053"},
    };
    // Server mode and an active client give a relay somewhere to go, so the empty send list at the
    // end shows that the length check comes before the relay.
    context.isServer = 1;
    sender.AddClient(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // Each case gets its own log folder, so the line found cannot come from an earlier case.
        testfiles::LogFolder caseLogs;
        std::vector<BYTE> bytes(full.begin(), full.begin() + c.length);  // exactly as long as the message
        baseworldactor_test_NetActor actor(&context);
        actor.Put(10, 20, 30, 7, 99);
        NETMESSAGE message{c.length, bytes.data(), 4};
        // A corrupted update still counts as handled, so a drain deletes it instead of meeting it
        // again on each pass.
        EXPECT_TRUE(actor.OnUpdateMessage(&message));
        EXPECT_NE(caseLogs.ErrorLog().find(c.line), std::string::npos) << caseLogs.ErrorLog();
        EXPECT_EQ(actor.Position(), (std::vector<float>{10, 20, 30}));
        EXPECT_EQ(actor.Byte(), 7);
        EXPECT_EQ(actor.Word(), 99u);
    }
    EXPECT_TRUE(sender.sent.empty()) << "a truncated update is not relayed";
}

TEST_F(BaseWorldActorTest, ASevenByteUpdateDecodesTheMaskAloneAndAFullOneTheRest) {
    baseworldactor_test_Actor actor(&context);
    // Seven bytes is the shortest update that passes the length check: 6 of header and 1 of mask.
    std::vector<BYTE> seven = baseworldactor_test_Update(0x805, 42, {255});
    NETMESSAGE message{7, seven.data(), 1};
    EXPECT_TRUE(actor.OnUpdateMessage(&message));
    ASSERT_EQ(actor.decoded.size(), 1u);
    EXPECT_EQ(actor.decoded[0].payload, std::vector<BYTE>{255});
    // The decoder receives the caller's own buffer, not a copy, so the pointer is valid only as
    // long as that buffer is.
    EXPECT_EQ(actor.decoded[0].message, seven.data());
    EXPECT_EQ(logs.ErrorLog().find("corrupted"), std::string::npos);

    // A network object keeps every variable when the payload is only the mask.
    baseworldactor_test_NetActor object(&context);
    object.Put(1, 2, 3, 4, 5);
    EXPECT_TRUE(object.OnUpdateMessage(&message));
    EXPECT_EQ(object.Position(), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(object.Word(), 5u);
}

TEST_F(BaseWorldActorTest, AServerRelaysAnUpdateToEveryActiveStationButTheOwnerAndItself) {
    context.isServer = 1;
    sender.localStation = 2;
    // Of the six active stations, 2 is the local one and 3 owns the actor, which leaves 1, 4, 9
    // and 254.
    for (int station : {1, 2, 3, 4, 9, 254}) sender.AddClient(station);
    baseworldactor_test_Actor actor(&context);
    actor.SetId(0x80000C03);  // owned by station 3 (the low byte)
    std::vector<BYTE> bytes = baseworldactor_test_Update(0x80000C03, 42, {255, 1});
    NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), 3};
    EXPECT_TRUE(actor.OnUpdateMessage(&message));
    ASSERT_EQ(actor.decoded.size(), 1u);
    // One send carries the whole list of targets; there is no separate send for each station.
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_FALSE(sender.sent[0].toStation);
    EXPECT_EQ(sender.sent[0].stations, (std::vector<BYTE>{1, 4, 9, 254}));
    // The relay passes the message on byte for byte, header included, so the other stations can
    // decode it just as this one did.
    EXPECT_EQ(sender.sent[0].bytes, bytes);
    EXPECT_EQ(sender.sent[0].byte, 180);
    EXPECT_EQ(sender.sent[0].flags, 1);

    // A client decodes the same update and sends nothing on.
    context.isServer = 0;
    context.isClient = 1;
    sender.sent.clear();
    EXPECT_TRUE(actor.OnUpdateMessage(&message));
    EXPECT_EQ(actor.decoded.size(), 2u);
    EXPECT_TRUE(sender.sent.empty());
}

TEST_F(BaseWorldActorTest, BroadcastTargets) {
    struct Case {
        const char* what;
        std::vector<int> active;
        BYTE local;
        std::uint32_t id;
        std::uint32_t options;
        std::vector<BYTE> expected;  // empty: nothing sent
    };
    // The owner is the id's low byte: 0x405 gives 5. For 0x304 the low byte is 4, so station 4
    // drops out and 3 remains, whereas the low 10 bits would give 772 and leave both in. For 0x3FE
    // the owner is 254 and the local station is 9, neither of them active, so only the rule about
    // station 0 can remove a station there.
    const Case cases[] = {
        {"owner and local left out", {1, 2, 5, 6}, 1, 0x405, 0, {2, 6}},
        {"options 2 includes the owner", {1, 2, 5, 6}, 1, 0x405, 2, {2, 5, 6}},
        {"other option bits keep the owner out", {1, 2, 5, 6}, 1, 0x405, 1 | 4, {2, 6}},
        {"the owner is the low byte, not the low 10 bits", {3, 4}, 0, 0x304, 0, {3}},
        {"no station active", {}, 0, 0x405, 0, {}},
        {"only the owner and the local station active", {1, 5}, 1, 0x405, 0, {}},
        {"station 0 is never a target", {0, 7}, 9, 0x3FE, 0, {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new sender for each case keeps the active stations of one case out of the next.
        RecordingSender own;
        own.localStation = c.local;
        for (int station : c.active) own.AddClient(station);
        HOSTCONTEXT ownContext{};
        ownContext.sessionManager = &own;
        BASEWORLDACTOR actor(&ownContext);
        actor.SetId(c.id);
        // The type is 60 rather than 17, since Broadcast sends any message it is given and does
        // not look for an update.
        BYTE bytes[] = {60, 1, 2, 3, 4};
        NETMESSAGE message{5, bytes, 0};
        // The result is false whether or not something was sent, so a caller cannot use it to tell
        // if there were targets.
        EXPECT_FALSE(actor.Broadcast(&message, 77, 4, c.options));
        if (c.expected.empty()) {
            EXPECT_TRUE(own.sent.empty());
            continue;
        }
        ASSERT_EQ(own.sent.size(), 1u);
        EXPECT_EQ(own.sent[0].stations, c.expected);
        EXPECT_EQ(own.sent[0].bytes, (std::vector<BYTE>{60, 1, 2, 3, 4}));
        EXPECT_EQ(own.sent[0].byte, 77);
        EXPECT_EQ(own.sent[0].flags, 4);
    }
    // Without a sender there is nothing to broadcast through.
    BASEWORLDACTOR alone(nullptr);
    BYTE bytes[] = {60};
    NETMESSAGE message{1, bytes, 0};
    EXPECT_FALSE(alone.Broadcast(&message, 0, 0, 0));
}

// ---- the drained list ----

// Handles updates and leaves everything else; checks the lock is held while it runs.
class baseworldactor_test_Drainer : public BASEWORLDACTOR {
public:
    using BASEWORLDACTOR::BASEWORLDACTOR;
    // A critical section lets its owning thread enter again, so a try from this thread would
    // succeed even with the lock held. Only a try from a second thread shows whether DrainMessages
    // holds it.
    bool OnUpdateMessage(NETMESSAGE* message) override {
        bool free = true;
        std::thread other([&] {
            free = TryEnterCriticalSection(GetLock()) != 0;
            // A successful try must be undone by the same thread, or the lock would stay taken
            // after that thread ends.
            if (free) LeaveCriticalSection(GetLock());
        });
        // The join must come before the flag is read, because the other thread writes it through a
        // reference with no other synchronisation.
        other.join();
        // One message handled without the lock turns this false for the rest of the walk, and
        // later messages cannot set it back.
        lockedDuringWalk = lockedDuringWalk && !free;
        seen.push_back(message->data[0]);
        return BASEWORLDACTOR::OnUpdateMessage(message);
    }
    bool lockedDuringWalk = true;
    std::vector<BYTE> seen;
};

// The message and its bytes are two separate heap blocks, because DrainMessages deletes handled
// messages and so takes ownership of them. A message on the stack must not be queued.
NETMESSAGE* baseworldactor_test_Queued(std::vector<BYTE> bytes) {
    auto* message = new NETMESSAGE;
    message->length = static_cast<std::int32_t>(bytes.size());
    message->data = new BYTE[bytes.size()];
    std::memcpy(message->data, bytes.data(), bytes.size());
    return message;
}

TEST_F(BaseWorldActorTest, DrainMessagesDeletesHandledMessagesAndKeepsTheOthersInOrder) {
    baseworldactor_test_Drainer actor(&context);
    // The head is only an anchor: it carries no message, and the walk starts at its next node.
    LIST head;
    std::vector<BYTE> unhandledA{31, 1, 0, 0, 0, 9};
    std::vector<BYTE> unhandledB{35, 1, 0, 0, 0, 6};
    head.Append(new LIST(baseworldactor_test_Queued(baseworldactor_test_Update(1, 42, {255}))));
    head.Append(new LIST(baseworldactor_test_Queued(unhandledA)));
    head.Append(new LIST(baseworldactor_test_Queued({17, 1})));  // truncated: logged and handled
    head.Append(new LIST(baseworldactor_test_Queued(unhandledB)));
    head.Append(new LIST(baseworldactor_test_Queued(baseworldactor_test_Update(1, 42, {255, 0}))));

    actor.DrainMessages(&head);
    // Each of the five messages is offered once, in queue order, and removing a handled node does
    // not make the walk skip its neighbour.
    EXPECT_EQ(actor.seen, (std::vector<BYTE>{17, 31, 17, 35, 17}));
    EXPECT_TRUE(actor.lockedDuringWalk);
    // Tried from another thread for the same reason as in the drainer: this thread could re-enter
    // a lock it still held.
    bool freeAfter = false;
    std::thread other([&] {
        freeAfter = TryEnterCriticalSection(actor.GetLock()) != 0;
        if (freeAfter) LeaveCriticalSection(actor.GetLock());
    });
    other.join();
    EXPECT_TRUE(freeAfter) << "the lock is released at the end";

    std::vector<std::vector<BYTE>> left;
    for (LIST* node = head.next; node; node = node->next) {
        auto* message = static_cast<NETMESSAGE*>(node->data);
        left.emplace_back(message->data, message->data + message->length);
    }
    EXPECT_EQ(left, (std::vector<std::vector<BYTE>>{unhandledA, unhandledB}));

    // A second drain walks only what is left and keeps it.
    actor.seen.clear();
    actor.DrainMessages(&head);
    EXPECT_EQ(actor.seen, (std::vector<BYTE>{31, 35}));
    // Messages left in the list still belong to the caller, so the bytes, the message and the node
    // are freed here. The loop ends only because deleting a node unlinks it and moves head.next
    // on.
    while (LIST* node = head.next) {
        auto* message = static_cast<NETMESSAGE*>(node->data);
        delete[] message->data;
        delete message;
        delete node;
    }
    actor.DrainMessages(&head);  // an empty list
    actor.DrainMessages(nullptr);
}

// ---- base message codes ----

TEST_F(BaseWorldActorTest, BaseCodesAnswerAsTheirTableSays) {
    BASEWORLDACTOR actor(&context);
    EXPECT_EQ(actor.ProcessMessage(WAMSG_PREPARE, 0, nullptr), 0);
    EXPECT_EQ(actor.ProcessMessage(1001, 0, nullptr), 0);
    EXPECT_EQ(actor.ProcessMessage(160, 0, nullptr), 0);
    // The debug level is 2 until a message changes it.
    EXPECT_EQ(actor.GetDebugLevel(), 2);
    BYTE level = 7;
    // The length argument says how many bytes the pointer holds. The new level is taken only when
    // there is at least one byte and a pointer, as the two refused calls below show.
    EXPECT_EQ(actor.ProcessMessage(WAMSG_DEBUGLEVEL, 1, &level), 0);
    EXPECT_EQ(actor.GetDebugLevel(), 7);
    level = 0;
    EXPECT_EQ(actor.ProcessMessage(WAMSG_DEBUGLEVEL, 0, &level), 0) << "no byte: the level stays";
    EXPECT_EQ(actor.GetDebugLevel(), 7);
    EXPECT_EQ(actor.ProcessMessage(WAMSG_DEBUGLEVEL, 1, nullptr), 0);
    EXPECT_EQ(actor.GetDebugLevel(), 7);
}

// A 16-byte load or save record {stream, type id, state size}.
std::vector<BYTE> baseworldactor_test_Record(const void* stream, std::uint32_t typeId, std::uint32_t stateSize) {
    // On a 64-bit build the stream pointer fills bytes 0 to 7, the type id bytes 8 to 11 and the
    // state size bytes 12 to 15. The copies go byte by byte, so the vector needs no particular
    // alignment.
    std::vector<BYTE> record(16);
    std::memcpy(record.data(), &stream, sizeof stream);
    const auto type = baseworldactor_test_U32(typeId);
    const auto size = baseworldactor_test_U32(stateSize);
    std::memcpy(record.data() + 8, type.data(), 4);
    std::memcpy(record.data() + 12, size.data(), 4);
    return record;
}

TEST_F(BaseWorldActorTest, LoadingFromAFileSkipsTheStateAndSavingWritesNothing) {
    BASEWORLDACTOR actor(&context);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // Each byte's value equals its offset, so a single read tells where the file position is.
    for (int i = 0; i < 40; ++i) std::fputc(i, file);
    std::rewind(file);

    auto save = baseworldactor_test_Record(file, 3, 0);
    // Code 23 saves to and 24 loads from a C file; 98 and 99 do the same for a C++ stream. The
    // pointer in the record must therefore match the code.
    EXPECT_EQ(actor.ProcessMessage(23, 16, save.data()), 1);
    EXPECT_EQ(std::ftell(file), 0) << "the base writes no state";

    // The skip keeps a file readable when an actor ignores its state: from offset 0, a size of 12
    // leaves the file at the start of whatever follows.
    auto load = baseworldactor_test_Record(file, 3, 12);
    EXPECT_EQ(actor.ProcessMessage(24, 16, load.data()), 1);
    EXPECT_EQ(std::ftell(file), 12);
    EXPECT_EQ(std::fgetc(file), 12) << "the next record's first byte";

    // A record too short to hold the state size, and a record without a stream, move nothing.
    EXPECT_EQ(actor.ProcessMessage(24, 12, load.data()), 1);
    EXPECT_EQ(actor.ProcessMessage(24, 16, nullptr), 1);
    auto noStream = baseworldactor_test_Record(nullptr, 3, 12);
    EXPECT_EQ(actor.ProcessMessage(24, 16, noStream.data()), 1);
    EXPECT_EQ(std::ftell(file), 13);
    std::fclose(file);
}

TEST_F(BaseWorldActorTest, LoadingFromAByteStreamSkipsTheStateAndSavingWritesNothing) {
    BASEWORLDACTOR actor(&context);
    std::vector<char> bytes(30);
    // Byte i holds 100 + i, so reading 120 after a 20-byte skip proves the stream stands at offset
    // 20.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(100 + i);
    Kv::VectorStreamBuf buffer(bytes.data(), bytes.size());
    Kv::Iostream stream(&buffer);
    // The record stores an untyped pointer, so it must be converted to std::istream first. The
    // base part of a stream object can lie at another address than the object itself.
    std::istream* reading = &stream;

    auto save = baseworldactor_test_Record(reading, 1, 0);
    EXPECT_EQ(actor.ProcessMessage(98, 16, save.data()), 1);
    EXPECT_EQ(buffer.PutPosition(), 0u);

    auto load = baseworldactor_test_Record(reading, 1, 20);
    EXPECT_EQ(actor.ProcessMessage(99, 16, load.data()), 1);
    EXPECT_EQ(stream.get(), 120);

    // A state size past the stream's end stops at the end, logged; the next read fails.
    auto tooLong = baseworldactor_test_Record(reading, 1, 50);
    EXPECT_EQ(actor.ProcessMessage(99, 16, tooLong.data()), 1);
    EXPECT_NE(logs.ErrorLog().find("Skipping 50 state bytes"), std::string::npos) << logs.ErrorLog();
    EXPECT_EQ(stream.get(), std::char_traits<char>::eof());

    auto none = baseworldactor_test_Record(reading, 1, 0);
    // A size of 0 is still answered with 1, even though the stream has already run past its end.
    EXPECT_EQ(actor.ProcessMessage(99, 16, none.data()), 1);
}

// The zone flag is bit 4 of the world flags unless gameplay setting 29 says otherwise.
class BaseWorldActorZoneTest : public ::testing::Test {
protected:
    // The folders and files must be in place before CreateDatabase, which reads them. The rows
    // replace the header-only settings table. A failed ASSERT here leaves only this function, not
    // the calling test.
    void Install(const char* rows) {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(work_.path().string()));
        testfiles::WriteHeaderOnlyDefinitions(work_ / "definitions");
        testfiles::WriteFile(work_ / "definitions" / "GameplaySettings.csv",
                             std::string("EntryId,Enabled,Name,Value\n") + rows);
        Def::CreateDatabase();
    }
    // This also runs after tests that never installed a database. It comes before the members are
    // destroyed, so the database is gone before its folder is.
    void TearDown() override { Def::DestroyDatabase(); }

    // The flag through message 500 and through GetZoneFlag, which must agree.
    std::int32_t Flag(std::uint32_t worldFlags) {
        HOSTCONTEXT context{};
        context.worldFlags = worldFlags;
        BASEWORLDACTOR actor(&context);
        // The value -1 is no possible flag, so a query that writes nothing cannot pass for an
        // answer.
        std::int32_t written = -1;
        EXPECT_EQ(actor.ProcessMessage(WAMSG_ZONEFLAG, 4, &written), 0);
        EXPECT_EQ(written, actor.GetZoneFlag());
        return written;
    }

    testfiles::GameLogFolder work_;
    testfiles::SavedFolders saved_;
};

TEST_F(BaseWorldActorZoneTest, WithoutTheSettingTheFlagIsBitFour) {
    // No database exists yet at this point, and the flag still follows bit 4. The value 0x3EF
    // below has all of the low ten bits set except that one.
    EXPECT_EQ(Flag(0x10), 1);
    EXPECT_EQ(Flag(0x10 | 0x400 | 1), 1);
    EXPECT_EQ(Flag(0x3EF), 0);
    Install("2,1,\"XpGain\",1.0\n");  // a database without row 29
    EXPECT_EQ(Flag(0x10), 1);
    EXPECT_EQ(Flag(0), 0);
}

TEST_F(BaseWorldActorZoneTest, SettingTwentyNineOtherThanOneTurnsTheFlagOff) {
    Install("29,1,\"ZoneFlags\",1\n");
    const Def::GameplaySetting* row = FindGameplaySettingDef(29);
    ASSERT_NE(row, nullptr);
    struct Case {
        float value;
        std::int32_t flag;
    };
    // The setting counts as 1 within a small tolerance: 1.0009 and 0.9991 still pass, while 1.002
    // does not. Anything further off, larger or smaller, turns the flag off.
    const Case cases[] = {{1.0f, 1}, {1.0009f, 1}, {0.9991f, 1}, {1.002f, 0}, {0.0f, 0}, {2.0f, 0}, {-1.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The loaded row is changed in place, and the next query sees the new value without the
        // database being rebuilt.
        Def::SetGameplaySettingValue(*row, c.value);
        EXPECT_EQ(Flag(0x10), c.flag);
        // The setting can only switch the flag off; with bit 4 clear, even a value of 1 gives 0.
        EXPECT_EQ(Flag(0), 0);
    }
}

TEST_F(BaseWorldActorZoneTest, TheQueryNeedsRoomForItsAnswer) {
    HOSTCONTEXT context{};
    context.worldFlags = 0x10;
    BASEWORLDACTOR actor(&context);
    std::int32_t written = -1;
    // The answer is a 4-byte integer, so with room for 3 nothing is written. The return value is 0
    // in either case, and only the buffer tells the caller whether there was an answer.
    EXPECT_EQ(actor.ProcessMessage(WAMSG_ZONEFLAG, 3, &written), 0);
    EXPECT_EQ(written, -1);
    EXPECT_EQ(actor.ProcessMessage(WAMSG_ZONEFLAG, 4, nullptr), 0);
    BASEWORLDACTOR alone(nullptr);
    EXPECT_EQ(alone.GetZoneFlag(), 0);
}

// ---- interfaces ----

TEST_F(BaseWorldActorTest, QueryInterfaceAnswersTheComponentTheObjectAndTheActor) {
    baseworldactor_test_NetActor actor(&context);
    BASEWORLDACTOR* base = &actor;
    // The base parts of one object can have different addresses, so the untyped result must be
    // cast to exactly the type that was asked for.
    EXPECT_EQ(base->QueryInterface(WAINTERFACE_COMPONENT), static_cast<COMPONENT*>(base));
    EXPECT_EQ(base->QueryInterface(WAINTERFACE_OBJECT), static_cast<OBJECT*>(base));
    EXPECT_EQ(static_cast<BASEWORLDACTOR*>(base->QueryInterface(WAINTERFACE_ACTOR)), base);
    // Through the component part, as the factory's callers ask.
    COMPONENT* component = base;
    EXPECT_EQ(static_cast<BASEWORLDACTOR*>(component->QueryInterface(WAINTERFACE_ACTOR)), base);
    for (std::uint32_t other : {0u, WAINTERFACE_CHARACTER, 7u, 0xFFFFFFFFu})
        EXPECT_EQ(base->QueryInterface(other), nullptr) << other;
}

TEST_F(BaseWorldActorTest, PlacementAndTimes) {
    BASEWORLDACTOR actor(&context);
    // The first argument, 99, shows up nowhere in the placement: the rotation is the identity and
    // only the vector is kept, as the translation.
    actor.PlaceAt(99.0f, kvVector3{1, 2, 3});
    kvTransform placement{};
    ASSERT_TRUE(actor.GetPlacement(&placement));
    EXPECT_EQ(placement.AX, 1);
    EXPECT_EQ(placement.BY, 1);
    EXPECT_EQ(placement.CZ, 1);
    EXPECT_EQ(placement.AY, 0);
    EXPECT_EQ(placement.Translation.X, 1);
    EXPECT_EQ(placement.Translation.Z, 3);
    EXPECT_FALSE(actor.GetPlacement(nullptr));
    // The render time is the sum of both arguments, 2.5 + 0.25, which a float holds exactly.
    actor.PreRender(2.5f, 0.25f);
    EXPECT_EQ(actor.GetRenderTime(), 2.75f);
    EXPECT_TRUE(actor.SetTime(4.0f));
    actor.SetTypeMask(WATYPE_PLAYER | WATYPE_STATIC);
    EXPECT_EQ(actor.GetTypeMask(), WATYPE_PLAYER | WATYPE_STATIC);
    kvVector3 v{5, 5, 5};
    actor.FillVector(1.0f, &v);
    EXPECT_EQ(v.X, 0);
    // True does not mean that something went out; the base answers so without sending.
    EXPECT_TRUE(actor.SendUpdate(3));
    EXPECT_TRUE(sender.sent.empty()) << "the base sends nothing";
}

// ---- a network object's update ----

class NetObjectUpdateTest : public BaseWorldActorTest {
protected:
    // The engine manager has to be in the context before the world manager is built on it.
    void SetUp() override {
        context.engineManager = &engines;
        world = std::make_unique<WORLDMGR>(&context, nullptr);
    }
    // The world manager goes first, while the engines and the context it was built on still exist.
    void TearDown() override { world.reset(); }

    testsupport::TestGenMgr engines;
    std::unique_ptr<WORLDMGR> world;
};

TEST_F(NetObjectUpdateTest, SendUpdatePutsTheVariablesBehindTheMaskOnTheWire) {
    baseworldactor_test_NetActor actor(&context, 300);  // the class travels as its low byte
    actor.SetId(0x80001BFE);
    // On the wire the middle value is -13 + 32768 = 32755, or 0x7FF3, sent as F3 7F, and the last
    // is 5 + 32768 = 0x8005, sent as 05 80. An x of 40000 lies outside the 16-bit range and wraps,
    // so a receiver would not get 40000 back.
    actor.Put(40000.0f, -12.7f, 5.0f, 0xAB, 0x01020304);
    EXPECT_TRUE(actor.SendUpdate(7));
    ASSERT_EQ(sender.sent.size(), 1u);
    const auto& sent = sender.sent[0];
    EXPECT_TRUE(sent.toStation);
    EXPECT_EQ(sent.stations, std::vector<BYTE>{7});
    EXPECT_EQ(sent.byte, 160);
    EXPECT_EQ(sent.flags, 1);
    // 40000 + 32768 keeps its low 16 bits (7232); -12.7 rounds down to -13.
    const std::vector<BYTE> expected{17,   0xFE, 0x1B, 0x00, 0x80, 300 & 0xFF, 255,  0x40, 0x1C, 0xF3,
                                     0x7F, 0x05, 0x80, 0xAB, 0x04, 0x03,       0x02, 0x01};
    EXPECT_EQ(sent.bytes, expected);
}

TEST_F(NetObjectUpdateTest, NothingIsSentWhenNoVariableWritesAByte) {
    NETOBJECT empty(&context, 42);
    // True is returned although nothing goes out: with no variable bytes, a message of header and
    // mask alone is not worth a send.
    EXPECT_TRUE(empty.SendUpdate(1));
    NETOBJECT blockOnly(&context, 42);
    blockOnly.Variables().Define(3, 7);  // a block never set has no bytes
    EXPECT_TRUE(blockOnly.SendUpdate(1));
    EXPECT_TRUE(sender.sent.empty());

    // Without a world manager there is nothing to send through either.
    HOSTCONTEXT noWorld{};
    noWorld.sessionManager = &sender;
    baseworldactor_test_NetActor alone(&noWorld);
    alone.Put(1, 2, 3, 4, 5);
    EXPECT_TRUE(alone.SendUpdate(1));
    EXPECT_TRUE(sender.sent.empty());
}

TEST_F(NetObjectUpdateTest, AnUpdateHoldsAtMostFortySevenVariableBytes) {
    NETOBJECT actor(&context, 42);
    std::vector<std::byte> forty(40, std::byte{0x11}), six(6, std::byte{0x22}), two(2, std::byte{0x33});
    // The first block takes 40 of the 47 bytes and the second would need 80, so it is left out.
    // The walk goes on: the 6-byte block still fits and makes 46, then 2 more would make 48.
    actor.Variables().Define(0, 7);
    actor.Variables().Set(0, forty);
    actor.Variables().Define(1, 7);
    actor.Variables().Set(1, forty);  // does not fit behind the first
    actor.Variables().Define(2, 7);
    actor.Variables().Set(2, six);
    actor.Variables().Define(3, 7);
    actor.Variables().Set(3, two);  // 40 + 6 + 2 is one too many
    EXPECT_TRUE(actor.SendUpdate(2));
    ASSERT_EQ(sender.sent.size(), 1u);
    const auto& bytes = sender.sent[0].bytes;
    // Six header bytes, the mask and 46 variable bytes make 53. The first block fills bytes 7 to
    // 46 and the third bytes 47 to 52. The mask stays 255, so nothing on the wire marks the blocks
    // left out.
    ASSERT_EQ(bytes.size(), 6u + 1 + 46);
    EXPECT_EQ(bytes[6], 255);
    EXPECT_EQ(bytes[7], 0x11);
    EXPECT_EQ(bytes[46], 0x11);
    EXPECT_EQ(bytes[47], 0x22);
    EXPECT_EQ(bytes.back(), 0x22);
}

TEST_F(NetObjectUpdateTest, AReceiverWithTheSameLayoutDecodesWhatWasSent) {
    baseworldactor_test_NetActor sent(&context);
    sent.SetId(0x805);
    // The first two values are the ends of the range and travel as 0 and 65535. The fraction of
    // 12.7 is lost, so the receiver holds 12.
    sent.Put(-32768.0f, 32767.0f, 12.7f, 9, 0xDEADBEEF);
    ASSERT_TRUE(sent.SendUpdate(1));
    ASSERT_EQ(sender.sent.size(), 1u);
    std::vector<BYTE> wire = sender.sent[0].bytes;
    sender.sent.clear();

    // The receiver has a context of its own without a session manager or a world: decoding on a
    // client needs neither.
    HOSTCONTEXT clientContext{};
    clientContext.isClient = 1;
    baseworldactor_test_NetActor received(&clientContext);
    received.SetId(0x805);
    NETMESSAGE message{static_cast<std::int32_t>(wire.size()), wire.data(), 1};
    EXPECT_TRUE(received.OnUpdateMessage(&message));
    EXPECT_EQ(received.Position(), (std::vector<float>{-32768.0f, 32767.0f, 12.0f}));
    EXPECT_EQ(received.Byte(), 9);
    EXPECT_EQ(received.Word(), 0xDEADBEEFu);

    // A mask with bit 0 clear decodes nothing; a cut payload keeps what it cannot fill.
    std::vector<BYTE> payload(wire.begin() + 6, wire.end());
    payload[0] = 0xFE;
    // Zeroing the variables first makes any value that is decoded after all show up.
    received.Put(0, 0, 0, 0, 0);
    EXPECT_TRUE(received.DecodeUpdate(payload.data(), static_cast<std::int32_t>(payload.size()), wire.data()));
    EXPECT_EQ(received.Position(), (std::vector<float>{0, 0, 0}));
    payload[0] = 255;
    // Ten bytes hold the mask, the 6-byte position, the single byte and only 2 of the 4 bytes of
    // the last value. That value is kept whole as it was, not half overwritten.
    EXPECT_TRUE(received.DecodeUpdate(payload.data(), 1 + 6 + 1 + 2, wire.data()));
    EXPECT_EQ(received.Position(), (std::vector<float>{-32768.0f, 32767.0f, 12.0f}));
    EXPECT_EQ(received.Byte(), 9);
    EXPECT_EQ(received.Word(), 0u) << "the 4-byte value did not fit the rest";
    // An empty payload and a null one are both answered with true, so a caller cannot tell them
    // from a decoded update.
    EXPECT_TRUE(received.DecodeUpdate(payload.data(), 0, wire.data()));
    EXPECT_TRUE(received.DecodeUpdate(nullptr, 5, wire.data()));
    EXPECT_TRUE(sender.sent.empty());
}

}  // namespace
