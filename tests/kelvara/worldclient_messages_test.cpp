// The world client's messages: the pre-handler of the session's messages (time, sync reply,
// send-info, terminal, character information, weather, score list and the world updates),
// the ready flags, the application state with its queries, and the local messages; under
// the fake clock, with a recording player interface, terminal, session and world actor.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "fx/worldweathermgr.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/commandparser.h"
#include "host/errorlog_local.h"
#include "host/exception.h"
#include "host/frametick.h"
#include "host/gameclass.h"
#include "kelvara/client.h"
#include "kelvara/globaldatabase.h"
#include "definitions/factiontable.h"
#include "kelvara/worldclient.h"
#include "net/scorelist.h"
#include "net/wsappmgr.h"
#include "terminal/icvsterminalsystem.h"
#include "tests/kelvara/worldclienttest.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/fake_clock.h"
#include "tests/support/hudconsole.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/recordingsender.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testgenmgr.h"
#include "worldactor/player/ctrlactor.h"

namespace {

// A message put together field by field, little-endian.
class WcmBytes {
public:
    // The first byte of a message is its type, so the constructor takes it and the chained calls
    // append the fields behind it. The calls pack without padding:
    // WcmBytes(3).U32(x).U32(y).U16(a).U16(b) is 1 + 4 + 4 + 2 + 2 = 13 bytes, the length a sync
    // reply must have.
    explicit WcmBytes(BYTE type) : bytes{type} {}
    WcmBytes& U8(BYTE v) {
        bytes.push_back(v);
        return *this;
    }
    // Low byte first, whatever the machine: U16(2761), which is 0x0AC9, appends C9 and then 0A.
    // U32 is built from two of these, low half first, so the order of the calls here decides the
    // byte order of all the wider fields, F32 included.
    WcmBytes& U16(std::uint16_t v) { return U8(static_cast<BYTE>(v)).U8(static_cast<BYTE>(v >> 8)); }
    WcmBytes& U32(std::uint32_t v) {
        return U16(static_cast<std::uint16_t>(v)).U16(static_cast<std::uint16_t>(v >> 16));
    }
    // The float's bit pattern is sent, not its value converted to an integer, so fractions and
    // negative values such as 1.5 and -2.0 arrive unchanged.
    WcmBytes& F32(float v) { return U32(std::bit_cast<std::uint32_t>(v)); }
    WcmBytes& Zeros(std::size_t count) {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }
    // Implicit, so that a finished chain can be given straight to Pre or put in a table of cases.
    // The chain hands back a reference to a temporary; the copy made here is what outlives the
    // expression.
    operator std::vector<BYTE>() const { return bytes; }  // NOLINT: built to be handed on
    std::vector<BYTE> bytes;
};

// Reads byte by byte, so the pointer needs no alignment and may point into the middle of a block,
// as with the id at offset 1 of a sent message. Each byte is widened before its shift, which keeps
// a top byte of 0x80 or more out of the sign bit of an int.
std::uint32_t worldclient_messages_test_U32(const BYTE* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The search goes on one character after the last hit, not after its end, so overlapping hits
// count too: "aa" is found twice in "aaa". The log lines counted with it do not overlap
// themselves.
int worldclient_messages_test_Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Copies instead of casting, as a byte vector's data may not be read through a float pointer. The
// division drops a remainder: 12 bytes give three floats, 14 bytes give three as well, so a test
// that cares about the exact length must look at the bytes.
std::vector<float> worldclient_messages_test_Floats(const std::vector<BYTE>& bytes) {
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// The terminal system, writing down what it is sent.
class WcmTerminal : public ICVSTERMINALSYSTEM {
public:
    using ICVSTERMINALSYSTEM::ICVSTERMINALSYSTEM;
    // Written down first and then passed on to the real terminal system, whose answer is returned,
    // so the recording does not change what the client sees. The block is kept as a bare address:
    // it may be compared with a known one, but not read after the call.
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        ids.push_back(id);
        sizes.push_back(size);
        blocks.push_back(data);
        return ICVSTERMINALSYSTEM::Receive(id, size, data);
    }
    std::vector<std::uint32_t> ids;
    std::vector<std::uint32_t> sizes;
    std::vector<void*> blocks;
};

// A world actor that writes down the world messages it is handed, with the blob of a 5105
// record copied while it is valid.
class WcmActor : public BASEWORLDACTOR {
public:
    struct Got {
        std::uint32_t code;
        std::vector<BYTE> bytes;
        std::vector<BYTE> blob;
    };
    // The records go to a vector the test owns, because the actor itself is handed to the world.
    // That vector has to last as long as the world may still send messages to the actor.
    WcmActor(HOSTCONTEXT* context, std::vector<Got>* got) : BASEWORLDACTOR(context), got(got) { SetId(0x7005); }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        Got one{code, {}, {}};
        if (data && size > 0) one.bytes.assign(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + size);
        // The message's own bytes hold only a pointer to the blob, and that pointer is good for
        // the length of the call. The blob is therefore followed and copied here; a test that
        // followed the pointer in the saved bytes later could read storage that has since changed.
        if (code == WORLDCLIENT::AppStateChangedMessage && size == sizeof(WORLDCLIENT::APPSTATEBLOBCHANGE)) {
            WORLDCLIENT::APPSTATEBLOBCHANGE blob;
            std::memcpy(&blob, data, sizeof blob);
            if (blob.data) one.blob.assign(blob.data, blob.data + blob.length);
        }
        // The record is stored for every code, since the world may send the actor messages of its
        // own as well. Tests pick theirs out by code.
        got->push_back(std::move(one));
        return 0;
    }
    std::vector<Got>* got;
};

// The command parser's owner: the names of the variables assigned, in order.
class WcmParserOwner : public COMMANDPARSER::Owner {
public:
    // The data of this message is the variable's name as a C string. A variable assigned twice is
    // listed twice, even with the same value, which is how the world flags case sees a variable
    // being set and set back.
    bool Receive(int id, int, const void* data) override {
        if (id == MSG_CONSOLEVARCHANGED && data) assigned.emplace_back(static_cast<const char*>(data));
        return true;
    }
    CONSOLE* GetConsole() override { return nullptr; }
    std::vector<std::string> assigned;
};

// The recording host, keeping the screens pushed on it. A host's destructor ends the
// process, so there is one of these for the process.
class WcmHost : public worldclienttest::RecordingHost {
public:
    // Takes ownership of the screen: clearing the vector destroys the pushed clients. Whoever
    // pushes one must clear it while the engine parts that client uses are still there.
    void PushScreen(GAMECLASS* screen, void*) override { screens.emplace_back(screen); }
    std::vector<std::unique_ptr<GAMECLASS>> screens;
};

// Made on the first call and held through a plain pointer, so that no destructor runs when the
// process exits. As it is shared by tests of two fixtures, its list of screens carries over from
// one to the next and has to be emptied by each test that looks at it.
WcmHost& worldclient_messages_test_Host() {
    static WcmHost* host = [] {
        auto* made = new WcmHost;
        g_ConstructingHost = nullptr;  // the bare constructor announces itself
        return made;
    }();
    return *host;
}

class WcmClient : public worldclienttest::TESTWORLDCLIENT {
public:
    using BASECLIENT::lastZoneKind;
    using TESTWORLDCLIENT::TESTWORLDCLIENT;

    // What construction makes and these messages need, where it is not there.
    void Prepare() {
        // Each part is filled in only where construction has left it null, so a part the client
        // made for itself is kept. Construct calls this right after the constructor and before the
        // first message, because the handlers tested here reach for the world, the state, the
        // scores and the terminal.
        if (!GetWorld()) SetWorld(std::make_unique<WORLDMGR>(&context, nullptr));
        if (!appState) appState = std::make_unique<WSAPPMGR>();
        if (!scoreList) scoreList = std::make_unique<SCORELIST>();
        if (!terminal) terminal = new WcmTerminal(&context);
    }
};

// --- the terminal system the factory makes (the controlled player is the shared one)

COMPONENT* worldclient_messages_test_MakeTerminal(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId,
                                                  std::uint32_t, std::int32_t, const std::byte*, float) {
    // Null for any other category or kind, so this creator supplies the terminal and nothing else.
    // Giving out the recording type here is what lets Terminal() find it by dynamic_cast when the
    // client makes its terminal through the registry.
    if (category != 9 || typeId != ICVSTERMINALSYSTEM::InterfaceKind) return nullptr;
    return new WcmTerminal(context);
}

// Has to name the same kind that the create function accepts. An id listed here but refused there
// would be advertised and then come back as null.
bool worldclient_messages_test_ListTerminal(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    ids = std::make_unique<std::int32_t[]>(1);
    ids[0] = static_cast<std::int32_t>(ICVSTERMINALSYSTEM::InterfaceKind);
    count = 1;
    return true;
}

CREATORRECORD* worldclient_messages_test_TerminalCreator() {
    auto* record = new CREATORRECORD;
    record->create = worldclient_messages_test_MakeTerminal;
    record->listTypeIds = worldclient_messages_test_ListTerminal;
    return record;
}

// Handed to the scoped registry of the fixture, which is declared before the client, so both
// creators are registered by the time a client is constructed.
constexpr CREATORMAKER kWcmMakers[] = {worldclient_messages_test_TerminalCreator, MakeWorldActorCreator};

// ---------------------------------------------------------------------------------------

class WorldClientMessagesTest : public ::testing::Test {
protected:
    // The world time Construct gives each new client. Cases state the server's time as an offset
    // from it: with an offset of -1200 the server is at 3,998,800. It lies far enough from zero
    // that these offsets never go negative.
    static constexpr std::int32_t StartTime = 4000000;

    WorldClientMessagesTest() {
        // The client is built from this context, so its pointers must be in place before SetUp
        // constructs the first one. The members pointed to belong to the fixture and are kept
        // across the clients that Construct makes one after another.
        host.engineManager = &engineManager;
        host.console = &console;
        host.sessionManager = &session;
        host.commandParser = &parser;
        host.isClient = 1;
        // The player answers where it stands, and the server block of 5103 is copied
        // while it is valid.
        player.onMessage = [this](std::uint32_t id, std::int32_t size, void* data) {
            // The question is answered in place: the 12 bytes are the asker's buffer for three
            // floats. A null or a buffer of another size is left alone, yet the message still
            // counts as handled.
            if (id == CtrlMessage::GetPosition && data && size == 12) std::memcpy(data, position, sizeof position);
            // The 16 bytes describe the block: its address in the first eight, its length as a
            // WORD at offset 8. The copy has to be made now, because the address points into the
            // message being handled and that is gone when the call returns.
            if (id == CtrlMessage::ServerBlock && data && size == 16) {
                const BYTE* block = nullptr;
                WORD length = 0;
                std::memcpy(&block, data, sizeof block);
                std::memcpy(&length, static_cast<BYTE*>(data) + 8, sizeof length);
                serverBlocks.emplace_back(block, block + length);
            }
            return true;
        };
    }
    void SetUp() override { Construct(); }
    // The client goes here and not with the members, so that a derived TearDown can afterwards
    // take away what the client was built on. The influence test relies on it: it calls this first
    // and destroys its definition database next.
    void TearDown() override { client.reset(); }

    void Construct() {
        // The old client is destroyed before the next one is made, so two never share the context,
        // the session and the player at once. Tests call Construct inside their loops to start
        // each case from fresh state; the clock, the session, the parser and the log are not reset
        // by it.
        client.reset();
        const WORLDENTRYINFO record{0x1F90'0100007Full, "tester", "secret", 0, 2, nullptr};
        try {
            // A failed construction is reported with the engine's own text, in place of the bare
            // note of an unknown exception the test framework would otherwise give.
            client = std::make_unique<WcmClient>(&host, record);
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
        client->Prepare();
        // The recording player interface stands in for the controlled actor's.
        std::vector<BYTE> bytes(8);
        // The address is converted to the base pointer before its bytes are copied. The client
        // reads them back as a CTRLACTOR*, and copying the bytes of a pointer to the derived type
        // would only work as long as both happen to have the same address.
        CTRLACTOR* given = &player;
        std::memcpy(bytes.data(), &given, sizeof given);
        ASSERT_TRUE(Local(WORLDCLIENT::NewInterfaceMessage, bytes));
        // Being given to the client sends the player a message of its own, and construction may
        // print lines. Both are dropped here, so that tests can compare complete lists of messages
        // and lines with what they expect and need not look for a part of them.
        ClearPlayer();
        testsupport::ClearPrinted(console);
        client->worldTime = StartTime;
    }

    // Takes the bytes by value, because the message record needs a writable pointer and points
    // into this copy only for the length of the call. True means the client has dealt with the
    // message, even if only by dropping it; false leaves it to go on to the network buffer.
    bool Pre(std::vector<BYTE> bytes, BYTE station = 255) {
        NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), station};
        return client->PreprocessNetMessage(station, &message);
    }
    // The block is taken by non-const reference since several local messages write their answer
    // into it, as the character id and the world id do. The size passed is the vector's, so a test
    // sends a wrong size just by making the vector longer or shorter.
    bool Local(std::uint32_t id, std::vector<BYTE>& bytes) {
        return client->Receive(id, static_cast<std::uint32_t>(bytes.size()), bytes.data());
    }
    // A 6024 query of the given kind over the block: whether it was answered.
    bool Query(std::int32_t kind, void* block, std::uint32_t size) {
        // Goes to QueryAppState directly. The same query sent through Receive reports false even
        // when it has been answered, so its result would say nothing here.
        WORLDCLIENT::APPSTATEQUERY query{kind, 0, block, size, 0};
        return client->QueryAppState(&query, sizeof query);
    }
    // The character information message: [34][kind][pad][record from 3], length bytes.
    static std::vector<BYTE> CharInfo(BYTE kind, std::size_t length) {
        std::vector<BYTE> bytes(length);
        // Byte i is 3i + 1, so byte 3 is 10 and byte 4 is 13, and no value comes twice within 256
        // bytes. A record cut one byte off its proper offset therefore compares unequal. The type
        // and kind are then written over the first two, so the length must be at least 2.
        for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<BYTE>(i * 3 + 1);
        bytes[0] = 34;
        bytes[1] = kind;
        return bytes;
    }
    bool Printed(const std::string& line) const {
        return testsupport::WasPrinted(console, line);
    }
    std::string ErrorLog() {
        ResetErrorLog();
        return logs.ErrorLog();
    }
    // Null when the client's terminal is not the recording one, so a test checks the result before
    // it uses it.
    WcmTerminal* Terminal() const { return dynamic_cast<WcmTerminal*>(client->terminal); }
    // The data of the player's messages with this id, in order.
    std::vector<std::vector<BYTE>> SentTo(std::uint32_t id) const {
        // Copies the data, so the result stays as it is when ClearPlayer empties the recording or
        // further messages come in.
        std::vector<std::vector<BYTE>> out;
        for (const auto& sent : player.Of(id)) out.push_back(sent.bytes);
        return out;
    }
    // Each entry is two bytes: the character system's readiness first, then whether the player may
    // count as synced. The list holds one entry for every time the client told the player, so
    // comparing it with a single pair also proves it was told just once.
    std::vector<std::vector<BYTE>> Ready() const { return SentTo(CtrlMessage::CharacterReady); }
    // Both recordings are emptied together, so that messages and copied server blocks count from
    // the same moment.
    void ClearPlayer() {
        player.messages.clear();
        serverBlocks.clear();
    }

    // Members are destroyed in the reverse of this order: the client first, then the player, the
    // session and the engine parts, and the log folder last. Whatever the client or the engine
    // uses while going down must therefore be declared above it.
    testfiles::LogFolder logs;
    testsupport::FakeClock clock;
    testsupport::ScopedRegistry registry{kWcmMakers};
    testsupport::TestGenMgr engineManager;  // its world list gives the empty world
    testfiles::RecordingConsole console;
    // Has to stand before the parser, which is given its address on construction.
    WcmParserOwner parserOwner;
    COMMANDPARSER parser{&parserOwner};
    worldclienttest::FakeSession session;
    // Starts out all null, and the constructor fills in only some of it. In particular there is no
    // host here to push screens on, which the world test message depends on in one of its cases.
    HOSTCONTEXT host{};
    worldclienttest::RecordingCtrl player;  // outlives the client
    float position[3] = {0, 0, 0};          // where the player stands
    std::vector<std::vector<BYTE>> serverBlocks;
    std::unique_ptr<WcmClient> client;
};

// --- time

TEST_F(WorldClientMessagesTest, TheTimeAnswerCorrectsSmallDriftsGraduallyAndSetsTheClockOtherwise) {
    struct Case {
        const char* name;
        std::int32_t offset;      // the server's time, after half the round trip, ahead of ours
        std::uint32_t roundTrip;  // as measured
        std::size_t length;
        bool set;
        std::int32_t drift;  // when not set
    };
    // A gap of up to 1,200 either way becomes a drift, less a slack of 120: 1,200 gives 1,080, 121
    // gives 1 and 120 gives 0. From 1,201 on the clock is set instead. The pairs on both sides of
    // each limit pin down where it lies, and the negative ones that it is the same behind as
    // ahead.
    const Case cases[] = {
        {"1,200 ahead", 1200, 40, 9, false, 1080},
        {"1,200 behind", -1200, 40, 9, false, -1080},
        {"120 ahead, within the slack", 120, 40, 9, false, 0},
        {"121 ahead", 121, 40, 9, false, 1},
        {"121 behind", -121, 40, 9, false, -1},
        {"on time", 0, 0, 9, false, 0},
        {"1,201 ahead", 1201, 40, 9, true, 0},
        {"1,201 behind", -1201, 40, 9, true, 0},
        {"an hour ahead, 13 bytes", 360000, 40, 13, true, 0},
        {"1,000 ahead, 13 bytes", 1000, 40, 13, false, 880},
        {"a round trip of 8,000 is believed", 5000, 8000, 9, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Construct();
        // A drift no case expects, so that an expected 0 proves the handler has written it. Moving
        // the clock on serves the same end for the process and render times: otherwise they could
        // already equal the present time.
        client->drift = 77;
        clock.AdvanceMs(1000);
        const std::uint32_t now = GetTimeMs();
        const std::uint32_t before = client->lastProcess;
        // The time the client should arrive at. What is sent is half a round trip older, and the
        // echoed send time lies a full round trip back. With a round trip of 40 the server's time
        // goes out as t - 20, and the client measures 40 and adds 20 again.
        const std::uint32_t t = static_cast<std::uint32_t>(StartTime + c.offset);
        WcmBytes time(1);
        time.U32(t - c.roundTrip / 2).U32(now - c.roundTrip);
        // The longer form of the answer also brings the year and the day of the year.
        if (c.length == 13) time.U16(2761).U16(42);
        ASSERT_TRUE(Pre(time));
        if (c.set) {
            // Setting the clock has to move every holder of the time at once: the world time, the
            // process and render times, the context's time in seconds, the calendar and the world
            // manager. One left behind would see a jump of the whole correction in the next frame.
            EXPECT_EQ(client->GetWorldTime(), static_cast<std::int32_t>(t));
            EXPECT_EQ(client->GetDrift(), 0);
            EXPECT_EQ(client->lastProcess, now);
            EXPECT_EQ(client->lastRender, now);
            EXPECT_FLOAT_EQ(client->GetContext()->time, static_cast<float>(t) / 1000.0f);
            // Adding nothing is a way to read the calendar's time of day.
            EXPECT_EQ(client->GetCalendar().AddTime(0), t);
            EXPECT_EQ(client->GetWorld()->GetLastFrameTime(), t);
            if (c.length == 13) {
                EXPECT_EQ(client->GetCalendar().GetYear(), 2761);
                EXPECT_EQ(client->GetCalendar().GetDayOfYear(), 42);
            }
        } else {
            // A small correction touches the drift and nothing else. The date of a 13-byte answer
            // is passed over as well, which the case 1,000 ahead shows: its drift is 1,000 - 120 =
            // 880 and the year stays as it was.
            EXPECT_EQ(client->GetWorldTime(), StartTime) << "corrected by the process step";
            EXPECT_EQ(client->GetDrift(), c.drift);
            EXPECT_EQ(client->lastProcess, before);
            EXPECT_NE(client->GetCalendar().GetYear(), 2761);
        }
    }
}

TEST_F(WorldClientMessagesTest, ARoundTripAbove8000TakesTheEstimateIntoTheRing) {
    // The ring starts at 100 ms a sample: the estimate is 100 - 10.
    ASSERT_EQ(client->GetRoundTripEstimate(), 90);
    // The round trip sent below is 8,001, one more than the largest the client believes. The half
    // it adds then comes from the estimate: 90 / 2 = 45.
    const std::uint32_t now = GetTimeMs();
    const std::uint32_t serverTime = StartTime + 5000;
    ASSERT_TRUE(Pre(WcmBytes(1).U32(serverTime).U32(now - 8001)));
    EXPECT_EQ(client->GetWorldTime(), static_cast<std::int32_t>(serverTime + 45));
    // The sample kept is the estimate: (7 x 100 + 90) / 8 - 10, where 8,001 would give 1,053.
    EXPECT_EQ(client->GetRoundTripEstimate(), 88);
    // An echo from the future is no round trip either.
    ASSERT_TRUE(Pre(WcmBytes(1).U32(serverTime + 100000).U32(now + 5)));
    // An echo 5 ms ahead makes the unsigned difference wrap to about 4.29 billion, which is again
    // above 8,000 and takes the same way. The estimate is 88 by now, so 44 is added: the sample
    // kept from the first answer has already had its effect.
    EXPECT_EQ(client->GetWorldTime(), static_cast<std::int32_t>(serverTime + 100000 + 44));
}

TEST_F(WorldClientMessagesTest, TheTimeAnswerWrapsIntoTheDayAndOtherLengthsGoToTheBuffer) {
    const std::uint32_t now = GetTimeMs();
    // Half of the 40 ms is added first and the day taken off afterwards: DayUnits - 10 + 20 is 10
    // past the end of the day, hence 10.
    ASSERT_TRUE(Pre(WcmBytes(1).U32(BASECLIENT::DayUnits - 10).U32(now - 40)));
    EXPECT_EQ(client->GetWorldTime(), 10);
    // Only 9 and 13 bytes are a time answer. The lengths next to both are tried, and all of them
    // must be refused without a change to the clock.
    for (std::size_t length : {5u, 8u, 10u, 12u, 14u}) {
        SCOPED_TRACE(length);
        std::vector<BYTE> bytes(length, 0);
        bytes[0] = 1;
        EXPECT_FALSE(Pre(bytes));
    }
    EXPECT_EQ(client->GetWorldTime(), 10);
}

// --- the sync reply

TEST_F(WorldClientMessagesTest, TheSyncReplyIsTakenOnlyInTheSyncStates) {
    // Each state gets a new client, since a reply that is taken leaves the session in the normal
    // state. The flags are complete and the world is marked as not ready beforehand, so a reply
    // wrongly taken would show in both the session state and the ready flags.
    for (std::uint16_t state = 1; state <= 7; ++state) {
        SCOPED_TRACE(state);
        Construct();
        client->sessionState = state;
        client->syncFlags = WORLDCLIENT::SyncAll;
        client->worldNotReady = true;
        clock.AdvanceMs(500);
        const std::uint32_t now = GetTimeMs();
        ASSERT_TRUE(Pre(WcmBytes(3).U32(1000000).U32(now - 40).U16(2760).U16(100)));
        // In the other states the reply is still consumed, as Pre returns true, but it changes
        // nothing: a late one must not move the clock of a session that is already running.
        const bool syncing = state == WORLDCLIENT::SessionSync || state == WORLDCLIENT::SessionSyncAfterLoad;
        if (!syncing) {
            EXPECT_EQ(client->GetSessionState(), state);
            EXPECT_TRUE(player.messages.empty());
            EXPECT_EQ(client->GetWorldTime(), StartTime);
            EXPECT_FALSE(client->IsSynced());
            EXPECT_TRUE(client->IsWorldNotReady());
            continue;
        }
        // The reply sets the clock outright, with no drift and no limit: 1,000,000 plus half of 40
        // is 1,000,020. It also completes the sync, so from here on the session is in the normal
        // state.
        EXPECT_EQ(client->GetSessionState(), WORLDCLIENT::SessionNormal);
        EXPECT_EQ(client->GetWorldTime(), 1000020);
        EXPECT_EQ(client->GetDrift(), 0);
        EXPECT_EQ(client->lastProcess, now);
        EXPECT_FLOAT_EQ(client->GetContext()->time, 1000.02f);
        EXPECT_EQ(client->GetWorld()->GetLastFrameTime(), 1000020u);
        EXPECT_EQ(client->GetCalendar().AddTime(0), 1000020u);
        EXPECT_EQ(client->GetCalendar().GetYear(), 2760);
        EXPECT_EQ(client->GetCalendar().GetDayOfYear(), 100);
        EXPECT_TRUE(Printed("Synced :1000020"));
        EXPECT_TRUE(client->IsSynced());
        EXPECT_TRUE(client->IsCharacterSystemReady());
        EXPECT_FALSE(client->IsWorldNotReady());
        // The order matters to the test: the player hears of the sync first and of its readiness
        // after it, both from the one reply.
        EXPECT_EQ(player.Ids(), (std::vector<std::uint32_t>{CtrlMessage::Synced, CtrlMessage::CharacterReady}));
        EXPECT_EQ(Ready(), (std::vector<std::vector<BYTE>>{{1, 1}}));
    }
}

TEST_F(WorldClientMessagesTest, AfterASyncReplyFarPastTheDayTheTimeAnswerSetsTheClockIntoIt) {
    // The sync reply takes the server's time as it is; a clock far from the day, even past
    // the signed range, is then simply set again by the next time answer.
    for (const std::uint32_t serverTime : {BASECLIENT::DayUnits * 3u, 0x7FFFFFF0u, 0x80000010u, 0xFFFFFF00u}) {
        // With half the round trip added, the last three no longer fit a signed 32-bit time:
        // 0x7FFFFFF0 + 20 is 0x80000004, read as a large negative number, and 0xFFFFFF00 + 20
        // reads as -236.
        SCOPED_TRACE(serverTime);
        Construct();
        client->sessionState = WORLDCLIENT::SessionSync;
        client->syncFlags = WORLDCLIENT::SyncAll;
        clock.AdvanceMs(500);
        const std::uint32_t now = GetTimeMs();
        ASSERT_TRUE(Pre(WcmBytes(3).U32(serverTime).U32(now - 40).U16(2760).U16(100)));
        ASSERT_EQ(client->GetWorldTime(), static_cast<std::int32_t>(serverTime + 20));
        // The server is at 5,000 now. Against a clock at 0x80000004 the gap is 5,000 +
        // 2,147,483,644, more than a signed 32-bit number holds, so the handler must not be misled
        // by a wrapped difference into taking it for a small drift.
        ASSERT_TRUE(Pre(WcmBytes(1).U32(5000 - 20).U32(now - 40)));
        EXPECT_EQ(client->GetWorldTime(), 5000);
        EXPECT_EQ(client->GetDrift(), 0);
        EXPECT_EQ(client->GetCalendar().AddTime(0), 5000u);
    }
}

TEST_F(WorldClientMessagesTest, ASyncReplyWithIncompleteSyncFlagsLeavesTheWorldHidden) {
    client->sessionState = WORLDCLIENT::SessionSyncAfterLoad;
    // Only the starting flags are in, so the reply can end the sync of the session but cannot show
    // the world.
    client->syncFlags = WORLDCLIENT::SyncStart;
    const std::uint32_t now = GetTimeMs();
    // The time is not taken into the day.
    ASSERT_TRUE(Pre(WcmBytes(3).U32(BASECLIENT::DayUnits - 10).U32(now - 40).U16(2760).U16(100)));
    // Unlike the time answer, the sync reply does not wrap: DayUnits - 10 + 20 stays at DayUnits +
    // 10.
    EXPECT_EQ(client->GetWorldTime(), static_cast<std::int32_t>(BASECLIENT::DayUnits + 10));
    EXPECT_EQ(client->GetSessionState(), WORLDCLIENT::SessionNormal);
    EXPECT_TRUE(client->IsWorldNotReady());
    EXPECT_EQ(Ready(), (std::vector<std::vector<BYTE>>{{1, 0}}));
    // Only 13 bytes are a sync reply.
    client->sessionState = WORLDCLIENT::SessionSync;
    // The session is back in a state that takes sync replies, so it is the length alone that makes
    // these be refused. A short one that was taken would move the state on, which the check after
    // the loop would catch.
    for (std::size_t length : {1u, 12u, 14u}) {
        std::vector<BYTE> bytes(length, 0);
        bytes[0] = 3;
        EXPECT_FALSE(Pre(bytes)) << length;
    }
    EXPECT_EQ(client->GetSessionState(), WORLDCLIENT::SessionSync);
}

// --- send-info

TEST_F(WorldClientMessagesTest, SendInfoSubKinds) {
    // Before runs when the fresh client already has the state common to all cases, and may
    // overwrite it; expect runs after the message. The message itself must be taken in every case,
    // including the broken ones.
    struct Case {
        const char* name;
        std::vector<BYTE> message;
        std::function<void()> before;
        std::function<void()> expect;
    };
    const auto none = [] {};
    // [25][4][u32 address][u32 port][byte][u32 entity][u32 command id]
    const std::vector<BYTE> newWorld = WcmBytes(25).U16(4).U32(0x0A00000Bu).U32(7000).U8(0).U32(77).U32(1234);
    std::vector<BYTE> newWorldShort = newWorld;
    newWorldShort.pop_back();
    // [25][12][position][angles][u16 kind][i32 change entity][i32 target world][u32 last]
    const auto triggered = [](std::uint16_t kind, std::int32_t changeEntity, std::int32_t targetWorld,
                              std::uint32_t last) {
        return WcmBytes(25)
            .U16(12)
            .F32(1.5f)
            .F32(-2.0f)
            .F32(300.0f)
            .F32(10.0f)
            .F32(90.0f)
            .F32(0.0f)
            .U16(kind)
            .U32(static_cast<std::uint32_t>(changeEntity))
            .U32(static_cast<std::uint32_t>(targetWorld))
            .U32(last);
    };
    // The whole message is 1 + 2 + 24 + 2 + 4 + 4 + 4 = 41 bytes, this one 40. All its fields but
    // the last are complete, so nothing short of a check of the full length would turn it away.
    std::vector<BYTE> triggeredShort = triggered(3, -1, 2, 9);
    triggeredShort.pop_back();
    // The functions below capture this variable by reference, because the table is built once
    // while Construct replaces the client for each case. The loop sets it before it calls any of
    // them.
    WcmClient* c = nullptr;  // the case's client
    // Put into every case's client before the message, so that a handler which must not touch the
    // address can be told from one that writes it.
    const std::uint32_t unchangedAddress = 0x1234;
    const Case cases[] = {
        {"a message without its sub-kind", WcmBytes(25).U8(4), none,
         [&] { EXPECT_EQ(worldclient_messages_test_Count(ErrorLog(), "@WWORLDCLIENT : Send Info Msg corrupted"), 1); }},
        {"new world info during a change", newWorld,
         [&] {
             // A count left from earlier tries; the info has to start it again from 0.
             c->change.pending = true;
             c->attempts = 3;
         },
         [&] {
             // Address and port share one 64-bit value, the port in the upper half and the address
             // in the lower. The line printed shows the address as a plain number: 0x0A00000B is
             // 167772171.
             EXPECT_EQ(c->worldServerAddress, std::uint64_t{7000} << 32 | 0x0A00000Bu);
             EXPECT_EQ(c->change.targetEntity, 77);
             EXPECT_EQ(c->commandIdAwaited, 1234);
             EXPECT_EQ(c->stateClock, GetTimeMs());
             EXPECT_EQ(c->attempts, 0);
             EXPECT_TRUE(c->earlyInfoPending);
             EXPECT_EQ(testsupport::PrintedLines(console), (std::vector<std::string>{"WORLDCLIENT : SRV: 167772171:7000",
                                                                "New World entity 77", "New World info received"}));
         }},
        {"new world info ahead of the change", newWorld, none,
         [&] {
             // With no change pending the info may have overtaken the trigger. It is kept in the
             // early fields only, and the address, the command id and the target entity in use
             // stay as they were until a triggered change takes them over.
             EXPECT_EQ(c->worldServerAddress, unchangedAddress);
             EXPECT_EQ(c->commandIdAwaited, -1);
             EXPECT_EQ(c->change.targetEntity, -1);
             EXPECT_TRUE(c->earlyInfoPending);
             EXPECT_EQ(c->earlyServerAddress, 0x0A00000Bu);
             EXPECT_EQ(c->earlyServerPort, 7000u);
             EXPECT_EQ(c->earlyTargetEntity, 77u);
             EXPECT_EQ(c->earlyCommandId, 1234u);
             EXPECT_TRUE(testsupport::PrintedLines(console).empty());
         }},
        {"new world info cut short", newWorldShort, [&] { c->change.pending = true; },
         [&] {
             // Nothing may be taken from a short message, not even the fields that are complete:
             // neither the fields in use nor the early ones are written.
             EXPECT_EQ(c->worldServerAddress, unchangedAddress);
             EXPECT_EQ(c->commandIdAwaited, -1);
             EXPECT_FALSE(c->earlyInfoPending);
             EXPECT_NE(ErrorLog().find("@WWORLDCLIENT : Send Info 4 of 19 bytes ignored"), std::string::npos);
         }},
        {"denied after the handshake", WcmBytes(25).U16(5),
         [&] {
             // The change is committed but the next world is not yet named. Denying it at this
             // point has to undo the whole change and send the session through a sync again.
             c->change.pending = c->change.committed = c->change.commandIdMatched = true;
             c->commandIdAwaited = 5;
             c->sessionState = WORLDCLIENT::SessionWaitWorldName;
         },
         [&] {
             EXPECT_TRUE(Printed("WORLDCLIENT : World Change denied"));
             EXPECT_EQ(c->GetSessionState(), WORLDCLIENT::SessionSync);
             EXPECT_FALSE(c->change.pending);
             EXPECT_FALSE(c->change.committed);
             EXPECT_FALSE(c->change.commandIdMatched);
             EXPECT_FALSE(c->change.infoReceived);
             EXPECT_EQ(c->commandIdAwaited, -1);
             EXPECT_EQ(c->stateClock, GetTimeMs());
             // The world stays hidden here, because only the sync reply brings the client back
             // into its old world.
             EXPECT_TRUE(c->IsWorldNotReady()) << "until the sync";
         }},
        {"denied before the handshake", WcmBytes(25).U16(5),
         [&] {
             c->change.pending = true;
             c->change.committed = false;
         },
         [&] {
             // Nothing was committed yet, so there is nothing to sync again: the pending change is
             // dropped and the world, hidden by the loop's setup, is shown at once.
             EXPECT_FALSE(c->change.pending);
             EXPECT_FALSE(c->IsWorldNotReady());
             EXPECT_EQ(c->GetSessionState(), WORLDCLIENT::SessionNormal);
             EXPECT_FALSE(Printed("WORLDCLIENT : World Change denied"));
         }},
        {"denied once the next world was named", WcmBytes(25).U16(5),
         [&] { c->change.pending = c->change.committed = c->change.infoReceived = true; },
         [&] {
             // With the info on the next world already received, the denial drops only the pending
             // mark. The commit stays and no sync is started.
             EXPECT_FALSE(c->change.pending);
             EXPECT_TRUE(c->change.committed);
             EXPECT_FALSE(c->IsWorldNotReady());
             EXPECT_EQ(c->GetSessionState(), WORLDCLIENT::SessionNormal);
         }},
        {"denied without a change", WcmBytes(25).U16(5), none,
         [&] {
             // Construct leaves a new client committed with nothing pending. Against that state a
             // denial has no effect at all, so the world stays hidden as the setup left it.
             EXPECT_TRUE(c->IsWorldNotReady());
             EXPECT_TRUE(c->change.committed);
             EXPECT_EQ(c->GetSessionState(), WORLDCLIENT::SessionNormal);
         }},
        {"a server resource", WcmBytes(25).U16(6).U16(3).U32(99).U8(7).U8(8).U8(9), none,
         [&] {
             // The data is whatever follows the kind and the id: 12 bytes in all less 9 before it
             // leaves 3. The cache is asked with the same kind and id, 3 and 99.
             const void* data = nullptr;
             WORD length = 0;
             ASSERT_TRUE(c->GetServerCache()->Lookup(3, 99, &data, &length, -1));
             ASSERT_EQ(length, 3);
             EXPECT_EQ(std::vector<BYTE>(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + 3),
                       (std::vector<BYTE>{7, 8, 9}));
         }},
        {"a server resource without data", WcmBytes(25).U16(6).U16(3).U32(99), none,
         [&] {
             // The message ends with the id, so the length comes out as 0 and no entry is made; a
             // lookup must miss and not find an empty block.
             const void* data = nullptr;
             WORD length = 0;
             EXPECT_FALSE(c->GetServerCache()->Lookup(3, 99, &data, &length, -1));
         }},
        {"a server resource removed", WcmBytes(25).U16(18).U16(3).U32(99),
         [&] {
             // Put in first, so that the miss afterwards is due to the removal.
             const BYTE block[2] = {1, 2};
             ASSERT_TRUE(c->GetServerCache()->Add(3, 99, block, sizeof block));
         },
         [&] {
             const void* data = nullptr;
             WORD length = 0;
             EXPECT_FALSE(c->GetServerCache()->Lookup(3, 99, &data, &length, -1));
         }},
        {"the command id", WcmBytes(25).U16(7).U32(4321),
         [&] {
             // An id is taken only while a change is pending, none is awaited yet and none has
             // been matched. The three cases after this one each break one of these conditions and
             // must leave the awaited id alone.
             c->change.pending = true;
             c->attempts = 4;
         },
         [&] {
             EXPECT_EQ(c->commandIdAwaited, 4321);
             EXPECT_EQ(c->stateClock, GetTimeMs());
             EXPECT_EQ(c->attempts, 0);
         }},
        {"a command id while one is awaited", WcmBytes(25).U16(7).U32(4321),
         [&] {
             c->change.pending = true;
             c->commandIdAwaited = 8;
         },
         [&] { EXPECT_EQ(c->commandIdAwaited, 8); }},
        {"a command id once matched", WcmBytes(25).U16(7).U32(4321),
         [&] { c->change.pending = c->change.commandIdMatched = true; }, [&] { EXPECT_EQ(c->commandIdAwaited, -1); }},
        {"a command id without a change", WcmBytes(25).U16(7).U32(4321), none,
         [&] { EXPECT_EQ(c->commandIdAwaited, -1); }},
        {"the change position in the normal state", WcmBytes(25).U16(10).U16(0x8010).U16(0x8005).U16(0x7FF0),
         [&] { c->syncFlags = WORLDCLIENT::SyncAll & ~WORLDCLIENT::SyncChangePosition; },
         [&] {
             // The coordinates come as 16-bit numbers shifted up by 0x8000: 0x8010 is 16, 0x8005
             // is 5 and 0x7FF0 is -16. The player gets them as floats.
             ASSERT_EQ(SentTo(CtrlMessage::MoveTo).size(), 1u);
             EXPECT_EQ(worldclient_messages_test_Floats(SentTo(CtrlMessage::MoveTo)[0]),
                       (std::vector<float>{16, 5, -16}));
             EXPECT_TRUE(Printed("WC : Changepos set"));
             // The position was the one flag missing, so its arrival completes the set, and the
             // same message also shows the world and tells the player.
             EXPECT_EQ(c->GetSyncFlags(), WORLDCLIENT::SyncAll);
             EXPECT_TRUE(c->IsSynced());
             EXPECT_TRUE(c->IsCharacterSystemReady());
             EXPECT_FALSE(c->IsWorldNotReady());
             EXPECT_EQ(Ready(), (std::vector<std::vector<BYTE>>{{1, 1}}));
         }},
        {"the change position while syncing", WcmBytes(25).U16(10).U16(0x8000).U16(0x8000).U16(0x8000),
         [&] { c->sessionState = WORLDCLIENT::SessionSync; },
         [&] {
             // While the session is syncing, the position does not make the client synced. The
             // player hears that the character system is there and the sync is not, and the world
             // stays hidden until the sync reply.
             EXPECT_EQ(c->GetSyncFlags(), WORLDCLIENT::SyncStart);
             EXPECT_FALSE(c->IsSynced());
             EXPECT_TRUE(c->IsWorldNotReady());
             EXPECT_EQ(Ready(), (std::vector<std::vector<BYTE>>{{1, 0}}));
         }},
        {"a change of a kind triggered", triggered(3, 17, 2, 0xABCDu), [&] { c->change.committed = false; },
         [&] {
             // The case has cleared the commit that Construct leaves, without which the trigger
             // would be passed over. For a change with a kind, the last field of the message is
             // the change's value.
             EXPECT_TRUE(Printed("world change triggered"));
             EXPECT_TRUE(c->change.pending);
             EXPECT_TRUE(c->changeArmed);
             EXPECT_EQ(c->change.kind, 3);
             EXPECT_EQ(c->change.targetWorld, 2);
             EXPECT_EQ(c->change.value, 0xABCDu);
             EXPECT_FALSE(c->change.sendRequest) << "the server started it";
             EXPECT_FALSE(c->earlyInfoPending);
             EXPECT_FALSE(Printed("new world info copied"));
         }},
        {"a change to an entity triggered", triggered(0, -1, 5, static_cast<std::uint32_t>(-1)),
         [&] { c->change.committed = false; },
         [&] {
             // Kind 0 goes by entity: here the last field is the target entity, -1 in this case,
             // and the position and angles of the message are kept for the arrival.
             EXPECT_TRUE(c->change.pending);
             EXPECT_EQ(c->change.kind, 0);
             EXPECT_EQ(c->change.changeEntity, -1);
             EXPECT_EQ(c->change.targetWorld, 5);
             EXPECT_EQ(c->change.targetEntity, -1);
             EXPECT_TRUE(c->change.resetPosition);
             EXPECT_EQ(std::vector<float>(c->change.position, c->change.position + 3),
                       (std::vector<float>{1.5f, -2.0f, 300.0f}));
             EXPECT_EQ(std::vector<float>(c->change.angles, c->change.angles + 3),
                       (std::vector<float>{10.0f, 90.0f, 0.0f}));
             EXPECT_FALSE(c->change.sendRequest);
         }},
        {"a triggered change takes the early info over", triggered(2, 0, 4, 6),
         [&] {
             // The state after new world info has come ahead of its change, as the earlier case
             // leaves it. The trigger has to move all four early values into use and restart the
             // clock and the count of tries.
             c->change.committed = false;
             c->earlyInfoPending = true;
             c->earlyServerAddress = 0x0100007F;
             c->earlyServerPort = 6100;
             c->earlyTargetEntity = 12;
             c->earlyCommandId = 99;
             c->attempts = 2;
         },
         [&] {
             EXPECT_TRUE(c->change.pending);
             EXPECT_EQ(c->worldServerAddress, std::uint64_t{6100} << 32 | 0x0100007F);
             EXPECT_EQ(c->change.targetEntity, 12);
             EXPECT_EQ(c->commandIdAwaited, 99);
             EXPECT_EQ(c->stateClock, GetTimeMs());
             EXPECT_EQ(c->attempts, 0);
             // Spent once used, so that a later change does not pick up the address of this one.
             EXPECT_FALSE(c->earlyInfoPending);
             EXPECT_TRUE(Printed("new world info copied"));
         }},
        {"a triggered change while one is committed", triggered(1, 0, 4, 6), none,
         [&] {
             // A second change cannot start while one is committed. The message is still taken, it
             // just has no effect.
             EXPECT_FALSE(c->change.pending);
             EXPECT_FALSE(c->change.sendRequest);
         }},
        {"a triggered change cut short", triggeredShort, [&] { c->change.committed = false; },
         [&] {
             EXPECT_FALSE(c->change.pending);
             EXPECT_FALSE(Printed("world change triggered"));
         }},
        {"the full application state", WcmBytes(25).U16(14).U8(9).F32(1234.0f).U8(6).U8(2).U8(0x0C).U8(1), none,
         [&] {
             // The full state is a fixed run of fields: a byte for slot 0, a float for slot 1, a
             // byte for slot 2, then the blob's length and its bytes. The values read back show
             // that none was taken at the wrong offset.
             EXPECT_EQ(c->appState->GetValue(0), 9.0f);
             EXPECT_EQ(c->appState->GetValue(1), 1234.0f);
             EXPECT_EQ(c->appState->GetValue(2), 6.0f);
             const BYTE* blob = nullptr;
             WORD size = 0;
             c->appState->GetBlob(0, &blob, &size);
             ASSERT_EQ(size, 2);
             EXPECT_EQ(blob[0], 0x0C);
             EXPECT_EQ(blob[1], 1);
             EXPECT_TRUE(c->appState->HasChanges());
         }},
        {"changed application state", WcmBytes(25).U16(15).U8(2).U8(1).F32(55.0f), none,
         [&] {
             // A changed state is a list of entries that name their slot: 2 for a value, the slot,
             // then the value in that slot's own width, a float for slot 1. Slots that are not
             // named keep what they had.
             EXPECT_EQ(c->appState->GetValue(1), 55.0f);
             EXPECT_EQ(c->appState->GetValue(2), 0.0f);
         }},
        {"changed world flags in a session", WcmBytes(25).U16(32).U32(0x10),
         [&] {
             // The session and the parser belong to the fixture. The variable is set first and the
             // list cleared after it, so that only assignments made by the message are counted.
             session.Open();
             parser.SetVariable("ctrl_allowloot", 1);
             parserOwner.assigned.clear();
         },
         [&] {
             EXPECT_EQ(c->GetContext()->worldFlags, 0x10u);
             EXPECT_EQ(c->GetLastZoneKind(), 0) << "the zone text was shown";
             // The variable is assigned twice and ends at the 1 it had before, so the flags'
             // change goes through it without leaving a trace in the player's setting.
             EXPECT_EQ(parserOwner.assigned, (std::vector<std::string>{"ctrl_allowloot", "ctrl_allowloot"}));
             EXPECT_EQ(parser.GetVariable("ctrl_allowloot"), 1.0);
             // Closed again because Construct does not renew the session, and the next case needs
             // it offline.
             session.CloseSession();
         }},
        {"the same world flags offline", WcmBytes(25).U16(32).U32(0x10),
         [&] {
             // The client already has the flags that the message brings. The zone kind of 4 is a
             // mark: had the zone text been shown, it would read 0 as in the case before.
             c->context.worldFlags = 0x10;
             c->lastZoneKind = 4;
             parserOwner.assigned.clear();
         },
         [&] {
             EXPECT_EQ(c->GetLastZoneKind(), 4) << "unchanged flags show nothing";
             EXPECT_TRUE(parserOwner.assigned.empty());
         }},
        {"an unknown sub-kind", WcmBytes(25).U16(99).U32(1), none,
         [&] {
             EXPECT_TRUE(player.messages.empty());
             EXPECT_TRUE(testsupport::PrintedLines(console).empty());
         }},
    };
    for (const Case& kase : cases) {
        SCOPED_TRACE(kase.name);
        // The clock moves on after the client is made, so that a state clock equal to the present
        // time proves that the message has set it. The case's own setup comes last, as it may have
        // to undo part of the common one.
        Construct();
        c = client.get();
        c->sessionState = WORLDCLIENT::SessionNormal;
        c->worldNotReady = true;
        c->worldServerAddress = unchangedAddress;
        clock.AdvanceMs(250);
        kase.before();
        EXPECT_TRUE(Pre(kase.message)) << "every send-info is the client's";
        kase.expect();
    }
}

// --- the score list

std::vector<SCOREENTRY> worldclient_messages_test_Scores(SCORELIST* list) {
    std::vector<SCOREENTRY> entries(16);
    // The first field is the room there is, the second the count, which the list fills in. More
    // than 16 entries would be cut off; the tests here stay far below that.
    SCORETABLE table{16, 0, entries.data()};
    list->CopyOut(&table);
    entries.resize(static_cast<std::size_t>(table.count));
    return entries;
}

std::vector<std::uint32_t> worldclient_messages_test_ScoreIds(SCORELIST* list) {
    std::vector<std::uint32_t> ids;
    for (const SCOREENTRY& entry : worldclient_messages_test_Scores(list)) ids.push_back(entry.id);
    return ids;
}

TEST_F(WorldClientMessagesTest, TheScoreListInBothFormsAndACountThatLies) {
    SCORELIST* list = client->GetScoreList();
    ASSERT_NE(list, nullptr);
    // An entry that the whole list does not contain, so that its absence afterwards proves the
    // list was cleared and not merged.
    list->Set(500, 1, 1);
    // The whole list: cleared, then each entry set.
    ASSERT_TRUE(Pre(WcmBytes(41).U8(255).U8(3).U32(7).U16(2).U16(5).U32(8).U16(4).U16(9).U32(9).U16(1).U16(0xFFFF)));
    // The list keeps itself ordered by score, highest first: 9, 5 and -1. The score is a signed
    // 16-bit number, so 0xFFFF arrives as -1 and sorts last.
    std::vector<SCOREENTRY> entries = worldclient_messages_test_Scores(list);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].id, 8u);
    EXPECT_EQ(entries[0].count, 4);
    EXPECT_EQ(entries[0].score, 9);
    EXPECT_EQ(entries[1].id, 7u);
    EXPECT_EQ(entries[2].id, 9u);
    EXPECT_EQ(entries[2].score, -1);
    // One entry: kind 1 counts a point, kind 2 takes one off; a new id comes in at 0.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Pre(WcmBytes(41).U8(1).U32(7)));
    // Four points take id 7 from 5 to 9, the same as id 8. An equal score does not move an entry
    // ahead, so 8 keeps its place until the next point makes it 10 against 9.
    EXPECT_EQ(worldclient_messages_test_ScoreIds(list), (std::vector<std::uint32_t>{8, 7, 9})) << "level with 8";
    ASSERT_TRUE(Pre(WcmBytes(41).U8(1).U32(7)));
    ASSERT_TRUE(Pre(WcmBytes(41).U8(2).U32(11)));
    // Id 11 comes in at 0, above the -1 of id 9, and then loses its point. Now level with 9, it
    // stays ahead for the same reason: equal scores do not change places.
    EXPECT_EQ(worldclient_messages_test_ScoreIds(list), (std::vector<std::uint32_t>{7, 8, 11, 9}));
    entries = worldclient_messages_test_Scores(list);
    // The count rises together with the score for a point gained, 2 + 5 = 7, and stays at 0 for a
    // point lost.
    EXPECT_EQ(entries[0].count, 7);
    EXPECT_EQ(entries[0].score, 10);
    EXPECT_EQ(entries[2].count, 0);
    EXPECT_EQ(entries[2].score, -1);

    // A count the message cannot hold leaves the list as it is, as do short messages.
    const std::vector<std::uint32_t> kept = worldclient_messages_test_ScoreIds(list);
    // An entry takes 8 bytes. The first message claims two and has 14 bytes for them, the second
    // claims 255 and has one. The rest end before the number of entries or before a full id.
    const std::vector<std::vector<BYTE>> ignored = {
        WcmBytes(41).U8(255).U8(2).U32(1).U16(1).U16(1).U32(2).U16(2),
        WcmBytes(41).U8(255).U8(255).U32(1).U16(1).U16(1),
        WcmBytes(41).U8(255),
        WcmBytes(41).U8(1).U16(7),
        WcmBytes(41),
    };
    for (const std::vector<BYTE>& message : ignored) {
        SCOPED_TRACE(testsupport::HexBytes(message));
        EXPECT_TRUE(Pre(message));
        EXPECT_EQ(worldclient_messages_test_ScoreIds(list), kept);
    }
    // Only the two whole lists with a wrong number are logged; the short ones are dropped without
    // a word.
    EXPECT_EQ(worldclient_messages_test_Count(ErrorLog(), "score list of"), 2);
    // An empty list empties it.
    ASSERT_TRUE(Pre(WcmBytes(41).U8(255).U8(0)));
    EXPECT_TRUE(worldclient_messages_test_Scores(list).empty());
}

// --- where the other types go

TEST_F(WorldClientMessagesTest, WorldUpdatesGoStraightToTheWorldManager) {
    // An update for an actor the world has not seen and cannot make without its class: the world
    // asks the station it came from about it.
    ASSERT_TRUE(Pre(WcmBytes(177).U32(0x0000'0405u), 9));
    // The question is a type byte and the 32-bit actor id, 5 bytes, and goes to station 9 alone,
    // the one the update came from. The station passed to Pre has therefore reached the world
    // manager.
    ASSERT_EQ(session.sent.size(), 1u);
    EXPECT_EQ(session.sent[0].stations, std::vector<BYTE>{9});
    ASSERT_EQ(session.sent[0].bytes.size(), 5u);
    EXPECT_EQ(worldclient_messages_test_U32(session.sent[0].bytes.data() + 1), 0x405u);
    EXPECT_TRUE(Pre(WcmBytes(177)));
    EXPECT_NE(ErrorLog().find("@WWORLDMGR : Short Message Type:177"), std::string::npos);
    CLIENTNETRECORD record;
    // Pre returning true is one half of the proof; the empty buffer is the other, as the update
    // must not be handled a second time from there.
    EXPECT_FALSE(client->ReadNetBuffer(&record)) << "not through the buffer";
    // Without a world there is nowhere to go, and the update is still taken.
    client->SetWorld(nullptr);
    session.sent.clear();
    EXPECT_TRUE(Pre(WcmBytes(177).U32(0x0000'0405u), 9));
    EXPECT_TRUE(session.sent.empty());
    EXPECT_FALSE(client->ReadNetBuffer(&record));
}

TEST_F(WorldClientMessagesTest, TerminalWeatherAndTheRestFindTheirWay) {
    // 33: the message record to the terminal system as 10202.
    std::vector<BYTE> terminalMessage = WcmBytes(33).U8(1).U8(2);
    // Put together by hand and not through Pre, because the test needs the record's own address to
    // compare with what the terminal was given.
    NETMESSAGE message{static_cast<std::int32_t>(terminalMessage.size()), terminalMessage.data(), 255};
    ASSERT_TRUE(client->PreprocessNetMessage(255, &message));
    WcmTerminal* terminal = Terminal();
    ASSERT_NE(terminal, nullptr);
    ASSERT_EQ(terminal->ids.back(), 10202u);
    EXPECT_EQ(terminal->sizes.back(), 24u);
    // The terminal gets the record itself and no copy of it, hence the size of 24, that of the
    // record and not of the 3 bytes it points to.
    EXPECT_EQ(terminal->blocks.back(), &message);
    // 36: weather, the kind at 1 and the rest.
    WorldWeatherManager* weather = client->GetWeatherManager();
    ASSERT_NE(weather, nullptr);
    EXPECT_TRUE(Pre(WcmBytes(36).U8(4).U8(9).U8(8)));
    EXPECT_EQ(weather->GetMessageCount(), 1u);
    EXPECT_EQ(weather->GetLastKind(), 4);
    // The payload begins after the kind, at offset 2, so the kind is not repeated in it.
    EXPECT_EQ(weather->GetLastPayload(), (std::vector<std::uint8_t>{9, 8}));
    EXPECT_TRUE(Pre(WcmBytes(36))) << "no kind: taken and dropped";
    EXPECT_EQ(weather->GetMessageCount(), 1u);
    // Anything else goes on to the buffer.
    for (BYTE type : {BYTE{2}, BYTE{10}, BYTE{17}, BYTE{24}, BYTE{40}, BYTE{200}}) {
        SCOPED_TRACE(int{type});
        EXPECT_FALSE(Pre(WcmBytes(type).U32(5)));
    }
    EXPECT_TRUE(player.messages.empty());
}

// --- character information

TEST_F(WorldClientMessagesTest, CharacterInformationWaitsForTheNextWorldWithoutSleeping) {
    // No world exists to hand the information to. The client must keep it and return at once;
    // waiting inside the handler would stop the frame that makes the world.
    client->worldCreated = false;
    client->characterInfoReceived = false;
    const std::uint32_t start = GetTimeMs();
    const std::vector<BYTE> info = CharInfo(1, 80);
    const std::vector<BYTE> system = CharInfo(2, 10);
    ASSERT_TRUE(Pre(info));
    ASSERT_TRUE(Pre(system));
    EXPECT_EQ(clock.SleptMs(), 0u);
    EXPECT_EQ(GetTimeMs(), start);
    EXPECT_TRUE(player.messages.empty());
    // Both kinds are held in one queue, which keeps their order between each other.
    EXPECT_EQ(client->heldCharInfo.size(), 2u);
    EXPECT_EQ(client->GetSyncFlags(), WORLDCLIENT::SyncStart);
    // Calling it too early does no harm: the queue is left as it is while there is no world.
    client->HandleHeldCharInfo();
    EXPECT_TRUE(player.messages.empty()) << "still no world";

    // The world is there: what was kept is handled, in order.
    client->worldCreated = true;
    client->HandleHeldCharInfo();
    EXPECT_TRUE(client->heldCharInfo.empty());
    // Kind 1 gives the record, then the rest of the message as the server block, then the ready
    // flags; kind 2 follows with its own message and the ready flags again.
    EXPECT_EQ(player.Ids(), (std::vector<std::uint32_t>{CtrlMessage::CharacterRecord, CtrlMessage::ServerBlock,
                                                        CtrlMessage::CharacterReady, CtrlMessage::CharacterSystem,
                                                        CtrlMessage::CharacterReady}));
    // The record is bytes 3 to 71, 69 in all, and the server block is everything from 72 on, here
    // 8 bytes. Kind 2 is passed on whole, with its type and kind in front.
    EXPECT_EQ(SentTo(CtrlMessage::CharacterRecord)[0], std::vector<BYTE>(info.begin() + 3, info.begin() + 72));
    EXPECT_EQ(serverBlocks, (std::vector<std::vector<BYTE>>{{info.begin() + 72, info.end()}}));
    EXPECT_EQ(SentTo(CtrlMessage::CharacterSystem)[0], system);
    EXPECT_TRUE(Printed("WORLDCLIENT : Char sys info rcv 10"));
    EXPECT_TRUE(client->characterInfoReceived);
    EXPECT_EQ(client->GetSyncFlags(), WORLDCLIENT::SyncAll);
    client->HandleHeldCharInfo();
    EXPECT_EQ(player.messages.size(), 5u) << "handled once";

    // Once the world exists it is handled at once.
    ClearPlayer();
    // The record is sent only while the flag for it is missing, and the first half of the test has
    // set it. Without going back to the starting flags, no record would come here.
    client->syncFlags = WORLDCLIENT::SyncStart;
    ASSERT_TRUE(Pre(CharInfo(1, 72)));
    EXPECT_EQ(player.Ids(), (std::vector<std::uint32_t>{CtrlMessage::CharacterRecord, CtrlMessage::CharacterReady}))
        << "72 bytes have nothing after the record";
    EXPECT_TRUE(client->heldCharInfo.empty());
    EXPECT_EQ(clock.SleptMs(), 0u);
}

// After a full reconnect the sync asks for the character information and marks it as
// asked; the answer must still reach the player, which waits for it to move. Once.
TEST_F(WorldClientMessagesTest, TheCharacterInformationAskedForAfterAReconnectReachesThePlayer) {
    client->worldCreated = true;
    // The flag for the character information is already set by the request, which would normally
    // keep the record from the player. The awaited mark overrides it, and the first answer uses
    // the mark up.
    client->syncFlags = WORLDCLIENT::SyncStart | WORLDCLIENT::SyncCharacterInfo;
    client->characterInfoAwaited = true;  // as the sync's request leaves it
    const std::vector<BYTE> info = CharInfo(1, 72);
    ASSERT_TRUE(Pre(info));
    ASSERT_EQ(SentTo(CtrlMessage::CharacterRecord).size(), 1u);
    EXPECT_EQ(SentTo(CtrlMessage::CharacterRecord)[0], std::vector<BYTE>(info.begin() + 3, info.begin() + 72));
    ASSERT_TRUE(Pre(info));
    EXPECT_EQ(SentTo(CtrlMessage::CharacterRecord).size(), 1u) << "a second one is not the awaited answer";
}

TEST_F(WorldClientMessagesTest, CharacterInformationArrivingBeforeTheFrameHandsOnTheHeldComesAfterIt) {
    client->worldCreated = false;
    std::vector<BYTE> first = CharInfo(1, 75);
    // The first byte of the server block marks which message it came from, as the two are the same
    // otherwise.
    first[72] = 1;
    ASSERT_TRUE(Pre(first));
    // The world is made, and the next message comes in the same frame's poll.
    client->worldCreated = true;
    std::vector<BYTE> second = CharInfo(1, 75);
    second[72] = 2;
    // Handling a new message has to empty the queue first. If it went ahead of the held one, the
    // player would get the older state last and keep it.
    ASSERT_TRUE(Pre(second));
    EXPECT_TRUE(client->heldCharInfo.empty());
    // Handling the first message sets the flag, so of the second only the server block gets
    // through.
    EXPECT_EQ(SentTo(CtrlMessage::CharacterRecord).size(), 1u) << "the first one's record";
    ASSERT_EQ(serverBlocks.size(), 2u);
    EXPECT_EQ(serverBlocks[0][0], 1);
    EXPECT_EQ(serverBlocks[1][0], 2);
}

TEST_F(WorldClientMessagesTest, CharacterInformationCases) {
    struct Case {
        const char* name;
        std::vector<BYTE> message;
        BYTE changeKind;
        BYTE syncFlags;
        bool withPlayer;
        std::vector<std::uint32_t> ids;
        BYTE flagsAfter;
    };
    // Kind 1 needs its 72 bytes, so 71 must change nothing. Once the record is in, a further
    // message still delivers its server block, 90 - 72 = 18 bytes, but no record.
    const Case cases[] = {
        {"kind 1 of 71 bytes", CharInfo(1, 71), 0, WORLDCLIENT::SyncStart, true, {}, WORLDCLIENT::SyncStart},
        {"kind 1 of 2 bytes", CharInfo(1, 2), 0, WORLDCLIENT::SyncStart, true, {}, WORLDCLIENT::SyncStart},
        {"kind 1 once the record is in",
         CharInfo(1, 90),
         0,
         WORLDCLIENT::SyncAll,
         true,
         {CtrlMessage::ServerBlock, CtrlMessage::CharacterReady},
         WORLDCLIENT::SyncAll},
        {"kind 2 without a player", CharInfo(2, 3), 0, WORLDCLIENT::SyncStart, false, {}, WORLDCLIENT::SyncStart},
        {"an unknown kind", CharInfo(3, 80), 0, WORLDCLIENT::SyncStart, true, {}, WORLDCLIENT::SyncStart},
        {"kind 1 on a change of kind 2",
         CharInfo(1, 72),
         2,
         WORLDCLIENT::SyncStart,
         true,
         {CtrlMessage::CharacterRecord, CtrlMessage::CharacterReady},
         WORLDCLIENT::SyncStart | 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Construct();
        client->worldCreated = true;
        client->change.kind = c.changeKind;
        client->syncFlags = c.syncFlags;
        if (!c.withPlayer) {
            // Eight zero bytes are a null pointer, which takes the player away from the client.
            std::vector<BYTE> none(8, 0);
            ASSERT_TRUE(Local(WORLDCLIENT::NewInterfaceMessage, none));
        }
        ASSERT_TRUE(Pre(c.message));
        EXPECT_EQ(player.Ids(), c.ids);
        EXPECT_EQ(client->GetSyncFlags(), c.flagsAfter);
        EXPECT_TRUE(client->heldCharInfo.empty());
        // A log line is expected for kind 1 of 3 to 71 bytes; the case of 2 bytes is left out of
        // the check and must just have no effect.
        if (c.message[1] == 1 && c.message.size() >= 3 && c.message.size() < 72) {
            EXPECT_NE(ErrorLog().find("character info of " + std::to_string(c.message.size()) + " bytes ignored"),
                      std::string::npos);
        }
        // The record is the message's from offset 3.
        if (!SentTo(CtrlMessage::CharacterRecord).empty()) {
            EXPECT_EQ(SentTo(CtrlMessage::CharacterRecord)[0],
                      std::vector<BYTE>(c.message.begin() + 3, c.message.begin() + 72));
        }
    }
    // Kinds 1 and 3 put the player where it stands into the record at 7 of the message.
    for (BYTE kind : {BYTE{1}, BYTE{3}}) {
        SCOPED_TRACE(int{kind});
        Construct();
        client->worldCreated = true;
        client->change.kind = kind;
        // Values unlike any bytes of the pattern, with a negative and a fraction among them, so
        // that the twelve bytes written over the record can be recognised.
        position[0] = 10, position[1] = -20, position[2] = 30.5f;
        const std::vector<BYTE> info = CharInfo(1, 72);
        ASSERT_TRUE(Pre(info));
        ASSERT_EQ(SentTo(CtrlMessage::CharacterRecord).size(), 1u);
        std::vector<BYTE> expected(info.begin() + 3, info.begin() + 72);
        // Offset 7 of the message is offset 4 of the record, as the record starts at 3. The rest
        // of the record has to stay as it was sent.
        std::memcpy(expected.data() + 4, position, sizeof position);
        EXPECT_EQ(SentTo(CtrlMessage::CharacterRecord)[0], expected);
        // The player is asked before the record goes out, since the record sent must already carry
        // the answer.
        EXPECT_EQ(player.Ids().front(), CtrlMessage::GetPosition);
    }
}

TEST_F(WorldClientMessagesTest, HeldCharacterInformationIsBounded) {
    client->worldCreated = false;
    for (int i = 0; i < static_cast<int>(WORLDCLIENT::MaxHeldCharInfo) + 3; ++i) {
        std::vector<BYTE> info = CharInfo(2, 4);
        // The last byte numbers the messages, so the test can tell which of them were kept.
        info[3] = static_cast<BYTE>(i);
        ASSERT_TRUE(Pre(info));
    }
    // Three more than the limit went in, so the first three were dropped, each with a line in the
    // log, and number 3 is now in front. Dropping the newest would lose the state that counts.
    ASSERT_EQ(client->heldCharInfo.size(), WORLDCLIENT::MaxHeldCharInfo);
    EXPECT_EQ(client->heldCharInfo.front()[3], 3) << "the oldest went";
    EXPECT_EQ(worldclient_messages_test_Count(ErrorLog(), "character info held too long"), 3);
}

// --- ready flags

TEST_F(WorldClientMessagesTest, TheReadyFlagsShowTheWorldOnlyWhenEverythingIsIn) {
    struct Case {
        bool synced, characterSystem;
        BYTE syncFlags;
        bool notReady;
        std::vector<BYTE> told;
    };
    // The first byte told to the player is the character system's readiness. The second is 1 only
    // if the client is synced and the flag for the character system is in, so the third case tells
    // {1, 0}. The world is shown only when both arguments are true and every flag is set.
    const Case cases[] = {
        {true, true, WORLDCLIENT::SyncAll, false, {1, 1}},
        {true, true, WORLDCLIENT::SyncAll & ~WORLDCLIENT::SyncAppState, true, {1, 1}},
        {true, true, WORLDCLIENT::SyncAll & ~WORLDCLIENT::SyncCharacterSystem, true, {1, 0}},
        {false, true, WORLDCLIENT::SyncAll, true, {1, 0}},
        {true, false, WORLDCLIENT::SyncAll, true, {0, 1}},
        {false, false, WORLDCLIENT::SyncStart, true, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.synced << c.characterSystem << int{c.syncFlags});
        ClearPlayer();
        client->syncFlags = c.syncFlags;
        // Starts as the opposite of what is expected, so each case proves that the mark is written
        // and not merely left.
        client->worldNotReady = !c.notReady;
        client->UpdateReadyFlags(c.synced, c.characterSystem);
        EXPECT_EQ(client->IsSynced(), c.synced);
        EXPECT_EQ(client->IsCharacterSystemReady(), c.characterSystem);
        EXPECT_EQ(client->IsWorldNotReady(), c.notReady);
        EXPECT_EQ(Ready(), std::vector<std::vector<BYTE>>{c.told});
    }
    // Hiding the world: not synced, not ready, the player told so.
    client->syncFlags = WORLDCLIENT::SyncAll;
    client->UpdateReadyFlags(true, true);
    ClearPlayer();
    // Both bytes told are 0 although the character system's own mark stays true, so the player can
    // be told less than the client itself holds.
    client->HideWorld();
    EXPECT_FALSE(client->IsSynced());
    EXPECT_TRUE(client->IsCharacterSystemReady()) << "left as it was";
    EXPECT_TRUE(client->IsWorldNotReady());
    EXPECT_EQ(Ready(), (std::vector<std::vector<BYTE>>{{0, 0}}));
}

// --- application state

TEST_F(WorldClientMessagesTest, ChangedApplicationStateGoesToTheWorld) {
    std::vector<WcmActor::Got> got;
    ASSERT_TRUE(client->GetWorld()->AddActor(new WcmActor(client->GetContext(), &got)));
    // Filters by code, as the world may send the actor other messages too. It is a copy taken at
    // the call, so it has to be taken again after each ApplyAppState.
    const auto changes = [&got] {
        std::vector<WcmActor::Got> out;
        for (const WcmActor::Got& g : got)
            if (g.code == WORLDCLIENT::AppStateChangedMessage) out.push_back(g);
        return out;
    };
    client->ApplyAppState();
    EXPECT_TRUE(changes().empty()) << "nothing changed";

    ASSERT_TRUE(Pre(WcmBytes(25).U16(14).U8(0).F32(321.0f).U8(7).U8(3).U8(4).U8(5).U8(6)));
    client->ApplyAppState();
    std::vector<WcmActor::Got> sent = changes();
    // One message for the values and one for the blob, in this order. They share a code and are
    // told apart by the number in front, 1 or 2, and by their size, 12 or 24 bytes.
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_EQ(sent[0].bytes.size(), 12u);
    WORLDCLIENT::APPSTATEVALUES values;
    std::memcpy(&values, sent[0].bytes.data(), sizeof values);
    EXPECT_EQ(values.kind, 1);
    EXPECT_EQ(values.group, 321.0f);
    EXPECT_EQ(values.faction, 7);
    ASSERT_EQ(sent[1].bytes.size(), 24u);
    EXPECT_EQ(worldclient_messages_test_U32(sent[1].bytes.data()), 2u);
    EXPECT_EQ(sent[1].blob, (std::vector<BYTE>{4, 5, 6}));
    EXPECT_FALSE(client->GetAppState()->HasChanges()) << "committed";
    // Applying commits the state, so a second call finds nothing new and sends nothing.
    client->ApplyAppState();
    EXPECT_EQ(changes().size(), 2u);

    // A move inside the tolerance, or of slot 0 alone, tells the world nothing.
    ASSERT_TRUE(Pre(WcmBytes(25).U16(15).U8(2).U8(1).F32(321.4f).U8(2).U8(0).U8(200)));
    // Slot 1 moves from 321 to 321.4 and slot 0 to 200. Neither is passed on, but both are
    // committed, which the check for changes below shows.
    client->ApplyAppState();
    EXPECT_EQ(changes().size(), 2u);
    EXPECT_FALSE(client->GetAppState()->HasChanges());
    // Only the blob.
    ASSERT_TRUE(Pre(WcmBytes(25).U16(15).U8(3).U8(0).U8(1).U8(9)));
    // A blob entry is 3, the blob's index, its length and its bytes. The values have not changed,
    // so this time the blob's message comes alone.
    client->ApplyAppState();
    sent = changes();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].blob, std::vector<BYTE>{9});
}

TEST_F(WorldClientMessagesTest, ApplicationStateQueries) {
    ASSERT_TRUE(Pre(WcmBytes(25).U16(14).U8(0).F32(4711.0f).U8(9).U8(2).U8(0xAB).U8(0xCD)));
    client->GetScoreList()->Set(3, 1, 5);
    client->GetScoreList()->Set(4, 2, 8);
    struct Case {
        const char* name;
        std::int32_t kind;
        std::uint32_t size;
        bool answered;
        std::function<void(std::vector<BYTE>&)> fill;
        std::function<void(const std::vector<BYTE>&)> expect;
    };
    // Lies outside the block, because the score table holds only a pointer to its entries. It must
    // outlast the query that writes through it.
    std::vector<SCOREENTRY> entries(4);
    const auto none = [](std::vector<BYTE>&) {};
    // The filler that the loop puts into each block. A refused query must not have written even
    // one byte.
    const auto untouched = [](const std::vector<BYTE>& block) {
        EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](BYTE b) { return b == 0xEE; }));
    };
    const Case cases[] = {
        {"the group and the faction", WORLDCLIENT::QueryGroup, 12, true, none,
         [](const std::vector<BYTE>& block) {
             EXPECT_EQ(block[0], 0xEE) << "not written";
             // The group is written as a whole number at 4, although the state keeps it as a
             // float. The faction takes the single byte at 8, and the bytes around both keep their
             // filler.
             EXPECT_EQ(worldclient_messages_test_U32(block.data() + 4), 4711u);
             EXPECT_EQ(block[8], 9);
             EXPECT_EQ(block[9], 0xEE);
         }},
        {"the group into 11 bytes", WORLDCLIENT::QueryGroup, 11, false, none, untouched},
        {"the faction", WORLDCLIENT::QueryFaction, 1, true, none,
         [](const std::vector<BYTE>& block) {
             EXPECT_EQ(block[0], 9);
             EXPECT_EQ(block[1], 0xEE);
         }},
        {"the blob", WORLDCLIENT::QueryBlob, sizeof(WORLDCLIENT::APPSTATEBLOB), true, none,
         [this](const std::vector<BYTE>& block) {
             WORLDCLIENT::APPSTATEBLOB blob;
             std::memcpy(&blob, block.data(), sizeof blob);
             ASSERT_EQ(blob.length, 2u);
             EXPECT_EQ(blob.data[0], 0xAB);
             EXPECT_EQ(blob.data[1], 0xCD);
             const BYTE* own = nullptr;
             WORD size = 0;
             client->GetAppState()->GetBlob(0, &own, &size);
             // The answer points into the client's own state and is no copy, so it is good only
             // until the state changes.
             EXPECT_EQ(blob.data, own);
         }},
        {"the score list", WORLDCLIENT::QueryScores, sizeof(SCORETABLE), true,
         [&entries](std::vector<BYTE>& block) {
             // Room for one entry where the list has two: the higher score, id 4 with 8, is the
             // one that is given.
             SCORETABLE table{1, 0, entries.data()};
             std::memcpy(block.data(), &table, sizeof table);
         },
         [&entries](const std::vector<BYTE>& block) {
             SCORETABLE table;
             std::memcpy(&table, block.data(), sizeof table);
             EXPECT_EQ(table.count, 1) << "as much as there is room for";
             EXPECT_EQ(entries[0].id, 4u);
             EXPECT_EQ(entries[0].score, 8);
         }},
        {"the score list without room", WORLDCLIENT::QueryScores, sizeof(SCORETABLE), true,
         [](std::vector<BYTE>& block) {
             // A count of 3 left over from before, with nowhere to write to. The answer has to put
             // it to 0, or the asker would go on to read entries through the null pointer.
             SCORETABLE table{5, 3, nullptr};
             std::memcpy(block.data(), &table, sizeof table);
         },
         [](const std::vector<BYTE>& block) {
             SCORETABLE table;
             std::memcpy(&table, block.data(), sizeof table);
             EXPECT_EQ(table.count, 0);
         }},
        {"a score set", WORLDCLIENT::QuerySetScore, sizeof(SCOREENTRY), true,
         [](std::vector<BYTE>& block) {
             const SCOREENTRY entry{9, 2, 20};
             std::memcpy(block.data(), &entry, sizeof entry);
         },
         [this](const std::vector<BYTE>&) {
             EXPECT_EQ(worldclient_messages_test_ScoreIds(client->GetScoreList()),
                       (std::vector<std::uint32_t>{9, 4, 3}));
         }},
        {"a score updated", WORLDCLIENT::QueryUpdateScore, sizeof(WORLDCLIENT::APPSTATESCOREUPDATE), true,
         [](std::vector<BYTE>& block) {
             // One point for id 3, which the loop has set to a count of 1 and a score of 5; it
             // ends with 2 and 6 and stays behind the 8 of id 4.
             const WORLDCLIENT::APPSTATESCOREUPDATE update{3, 1};
             std::memcpy(block.data(), &update, sizeof update);
         },
         [this](const std::vector<BYTE>&) {
             const std::vector<SCOREENTRY> scores = worldclient_messages_test_Scores(client->GetScoreList());
             ASSERT_EQ(scores.size(), 2u);
             EXPECT_EQ(scores[1].id, 3u);
             EXPECT_EQ(scores[1].count, 2);
             EXPECT_EQ(scores[1].score, 6);
         }},
        {"a score update too short", WORLDCLIENT::QueryUpdateScore, 7, false, none, untouched},
        {"the state is in", WORLDCLIENT::QueryAppStateReady, 0, true, none,
         [this](const std::vector<BYTE>&) {
             // The query itself adds the flag for the application state. The loop also leaves out
             // the change position, so the world must remain hidden.
             EXPECT_EQ(client->GetSyncFlags(), WORLDCLIENT::SyncAll & ~WORLDCLIENT::SyncChangePosition);
             EXPECT_EQ(Ready(), (std::vector<std::vector<BYTE>>{{1, 1}}));
             EXPECT_TRUE(client->IsWorldNotReady()) << "the change position is missing";
         }},
        {"a kind no client answers", 21, 16, false, none, untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases change the scores and flags, and the client is the same for all, so both
        // are set again each time. The player is cleared after the flags are updated, as that
        // update sends it a message.
        client->GetScoreList()->Clear();
        client->GetScoreList()->Set(3, 1, 5);
        client->GetScoreList()->Set(4, 2, 8);
        client->syncFlags = WORLDCLIENT::SyncAll & ~WORLDCLIENT::SyncChangePosition & ~WORLDCLIENT::SyncAppState;
        client->UpdateReadyFlags(true, true);
        ClearPlayer();
        // Eight bytes more than the size given to the query, so that a write past the end shows up
        // as changed filler. With a size of 0 there is still a block to fill, but the query gets
        // null.
        std::vector<BYTE> block(std::max<std::uint32_t>(c.size, 1) + 8, 0xEE);
        c.fill(block);
        EXPECT_EQ(Query(c.kind, c.size ? block.data() : nullptr, c.size), c.answered);
        c.expect(block);
    }
    // Through the local message the query is answered, yet never counts as handled.
    std::array<BYTE, 12> group{};
    WORLDCLIENT::APPSTATEQUERY asked{WORLDCLIENT::QueryGroup, 0, group.data(), 12, 0};
    // False although the group has been filled in: a caller of the local message has to look at
    // its block, not at the result.
    EXPECT_FALSE(client->Receive(WORLDCLIENT::AppStateQuery, sizeof asked, &asked));
    EXPECT_EQ(worldclient_messages_test_U32(group.data() + 4), 4711u);
    // A record that is not 24 bytes, or a block that is missing, is no query.
    std::vector<BYTE> shortRecord(23, 0);
    EXPECT_FALSE(client->QueryAppState(shortRecord.data(), 23));
    WORLDCLIENT::APPSTATEQUERY query{WORLDCLIENT::QueryGroup, 0, nullptr, 12, 0};
    EXPECT_FALSE(client->QueryAppState(&query, sizeof query));
}

// The influence of the current world's outpost, over definitions of the test's own.
class WorldClientInfluenceTest : public WorldClientMessagesTest {
protected:
    void SetUp() override {
        // The order is fixed: the base folder first, as the definitions are looked for below it,
        // then the files, then the database made from them, and the client last. TearDown goes the
        // other way and puts the old folder back, since it holds for the whole process.
        oldBase = GetBaseFolder();
        ASSERT_TRUE(SetBaseFolder(logs.path().string()));
        testfiles::WriteHeaderOnlyDefinitions(logs / "definitions");
        // Outposts 2000, 2006 (world 27's), 2100 and 3999, of types 4, 5, 6 and 7.
        testfiles::WriteFile(logs / "definitions" / "Outposts.csv",
                             "EntryId,Enabled,Name,DefaultFaction,TurnOver,Reward,"
                             "SecurityCount,Type\n"
                             "2000,1,First,0,0,0,0,4\n2006,1,Plaza,0,0,0,0,5\n2100,"
                             "1,Mine,0,0,0,0,6\n"
                             "3999,1,Last,0,0,0,0,7\n");
        // Faction 3's standings towards 0, 1 and 2.
        testfiles::WriteFile(logs / "definitions" / "FactionStandings.csv",
                             "EntryId,Enabled,OtherFactionId,Standing\n3,1,0,0\n3,"
                             "1,1,-32\n3,1,2,-33\n");
        ASSERT_NO_THROW(Def::CreateDatabase());
        WorldClientMessagesTest::SetUp();
    }
    void TearDown() override {
        WorldClientMessagesTest::TearDown();
        Def::DestroyDatabase();
        SetBaseFolder(oldBase.string());
    }
    // The owner (slot 1), its faction (slot 2) and the mode byte of blob 0.
    void State(std::uint32_t owner, BYTE faction, BYTE mode) {
        ASSERT_TRUE(Pre(WcmBytes(25).U16(14).U8(0).F32(static_cast<float>(owner)).U8(faction).U8(1).U8(mode)));
    }
    // The count passed in is the number of entries the table already has, and a new one is put
    // behind them. The table starts out zeroed, so an entry that was not written reads as 0.
    WORLDCLIENT::APPSTATEINFLUENCES Ask(std::int32_t id, std::int32_t faction, std::int32_t count = 0) {
        WORLDCLIENT::APPSTATEINFLUENCES influences{};
        influences.id = id;
        influences.faction = faction;
        influences.count = count;
        EXPECT_TRUE(Query(WORLDCLIENT::QueryInfluence, &influences, sizeof influences));
        return influences;
    }

    std::filesystem::path oldBase;
    FACTIONTABLE factions{nullptr};  // the standings are read through the table that stands
};

TEST_F(WorldClientInfluenceTest, TheWeightFollowsTheOwnerTheFactionAndTheMode) {
    struct Case {
        const char* name;
        std::uint32_t owner;
        BYTE ownerFaction, mode;
        std::int32_t id, faction;
        int level;  // 0: no entry
    };
    // The owner gets 138, its faction 135, a faction standing at -32 or better 133 and anyone else
    // 131. Bits 4 and 8 of the mode shut out the lower ranks in turn, and both together leave only
    // the owner. No faction counts as a stranger, even though the standing towards 0 is 0.
    const Case cases[] = {
        {"no owner", 0, 3, 0, 5, 3, 0},
        {"open, a stranger without a faction", 40, 3, 0, 5, 0, 131},
        {"open, a faction standing -32", 40, 3, 0, 5, 1, 133},
        {"open, a faction standing -33", 40, 3, 0, 5, 2, 131},
        {"open, the owner's faction", 40, 3, 0, 5, 3, 135},
        {"open, the owner", 40, 3, 0, 40, 2, 138},
        {"mode 4, a stranger without a faction", 40, 3, 4, 5, 0, 0},
        {"mode 4, a faction standing -32", 40, 3, 4, 5, 1, 133},
        {"mode 8, a faction standing -32", 40, 3, 8, 5, 1, 0},
        {"mode 8, the owner's faction", 40, 3, 8, 5, 3, 135},
        {"mode 12, the owner's faction", 40, 3, 12, 5, 3, 0},
        {"mode 12, the owner", 40, 3, 12, 40, 3, 138},
        {"other bits of the mode byte count for nothing", 40, 3, 0xF3, 5, 0, 131},
    };
    // The outpost of type 6, which therefore shows as id 7 in every entry.
    client->currentWorldId = 2100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State(c.owner, c.ownerFaction, c.mode);
        const WORLDCLIENT::APPSTATEINFLUENCES influences = Ask(c.id, c.faction);
        if (c.level == 0) {
            EXPECT_EQ(influences.count, 0);
            continue;
        }
        ASSERT_EQ(influences.count, 1);
        EXPECT_EQ(influences.entries[0].id, 7) << "the outpost's type + 1";
        EXPECT_EQ(influences.entries[0].level, c.level);
    }
}

TEST_F(WorldClientInfluenceTest, TheWorldMapsToItsOutpostFromTheFirstIdOfEachRange) {
    struct Case {
        std::int32_t world;
        int id;  // 0: no outpost
    };
    // World ids from 4000 to 5999 are the outposts from 2000 to 3999 raised by 2000, so 4006 is
    // 2006 and 5999 is 3999; 27 is 2006 as well. The ids just outside, 1999 and 6000, have none,
    // nor does 2001, which lies in the range but is not defined. The id expected is the type plus
    // 1.
    const Case cases[] = {
        {2000, 5}, {4000, 5}, {4006, 6}, {27, 6}, {2100, 7}, {4100, 7}, {3999, 8},
        {5999, 8}, {1999, 0}, {6000, 0}, {-1, 0}, {2001, 0}, {100, 0},
    };
    State(40, 3, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world);
        client->currentWorldId = c.world;
        // Two entries are claimed to be there already, so the new one must land at index 2, and a
        // world without an outpost must leave the count at 2.
        const WORLDCLIENT::APPSTATEINFLUENCES influences = Ask(40, 0, 2);
        if (c.id == 0) {
            EXPECT_EQ(influences.count, 2);
            continue;
        }
        ASSERT_EQ(influences.count, 3) << "appended";
        EXPECT_EQ(influences.entries[2].id, c.id);
        EXPECT_EQ(influences.entries[2].level, 138);
    }
    // A table that is full, or a count that cannot be, takes nothing.
    client->currentWorldId = 2000;
    // Seven entries fill the table. The larger counts and the negative one would put the new entry
    // outside it, so each is handed back as it came, with a line in the log.
    for (std::int32_t count : {7, 8, -1, 1000}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(Ask(40, 0, count).count, count);
    }
    EXPECT_EQ(worldclient_messages_test_Count(ErrorLog(), "no room for the outpost influence"), 4);
}

// --- local messages

TEST_F(WorldClientMessagesTest, AChangeRequestIsIgnoredWhileAChangeIsCommitted) {
    const auto request = [this](std::int32_t target, BYTE kind, std::uint32_t value) {
        WORLDCLIENTCHANGE change{target, kind, {}, value};
        return client->Receive(WORLDCLIENT::ChangeMessage, sizeof change, &change);
    };
    ASSERT_TRUE(client->GetWorldChange().committed) << "until the first world is in";
    // Handled, yet without effect: the request is recognised by its size and kind and then dropped
    // because of the commit.
    EXPECT_TRUE(request(2, 1, 5));
    EXPECT_FALSE(client->GetWorldChange().pending);
    EXPECT_FALSE(client->changeArmed);
    EXPECT_TRUE(player.messages.empty());

    struct Case {
        BYTE kind;
        bool reset;
        BYTE syncFlags;
    };
    const Case cases[] = {
        {1, false, WORLDCLIENT::SyncAll & ~WORLDCLIENT::SyncChangePosition},
        {2, false, WORLDCLIENT::SyncAll & ~WORLDCLIENT::SyncChangePosition},
        {3, false, WORLDCLIENT::SyncAll & ~WORLDCLIENT::SyncChangePosition},
        {4, true, WORLDCLIENT::SyncAll & ~WORLDCLIENT::SyncAppState},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.kind});
        Construct();
        client->change.committed = false;
        client->change.infoReceived = true;
        // The opposite of the expected value, as is the mark for the info received set above, so
        // that both are seen to be written.
        client->change.resetPosition = !c.reset;
        client->syncFlags = WORLDCLIENT::SyncCharacterInfo | WORLDCLIENT::SyncCharacterSystem;
        // The angles kept in the change are what the player is sent, and the player gets them at
        // the moment of the request.
        client->change.angles[0] = 1, client->change.angles[1] = 2, client->change.angles[2] = 3;
        clock.AdvanceMs(300);
        EXPECT_TRUE(request(7, c.kind, 0xC0FFEEu));
        const CLIENTWORLDCHANGE& change = client->GetWorldChange();
        EXPECT_TRUE(client->changeArmed);
        EXPECT_TRUE(change.pending);
        EXPECT_FALSE(change.infoReceived);
        EXPECT_EQ(change.resetPosition, c.reset);
        EXPECT_EQ(change.targetWorld, 7);
        EXPECT_EQ(change.kind, c.kind);
        EXPECT_EQ(change.value, 0xC0FFEEu);
        // Kinds 1 to 3 still wait for the change position, kind 4 for the application state. The
        // flag left out is the one whose arrival will show the next world.
        EXPECT_EQ(client->GetSyncFlags(), c.syncFlags);
        EXPECT_EQ(change.overlayKind, 1);
        EXPECT_EQ(change.requestTime, GetTimeMs());
        EXPECT_FALSE(change.commandIdMatched);
        // Here the client itself asks for the change and has to send the request. In a change
        // triggered by the server the same mark stays false.
        EXPECT_TRUE(change.sendRequest);
        EXPECT_TRUE(client->IsWorldNotReady());
        ASSERT_EQ(player.Ids(), std::vector<std::uint32_t>{CtrlMessage::SetAngles});
        EXPECT_EQ(worldclient_messages_test_Floats(player.messages[0].bytes), (std::vector<float>{1, 2, 3}));
    }
    // Other kinds and sizes are not this message's.
    Construct();
    // The commit is out of the way, so that it is the kind or the size that makes these be
    // refused.
    client->change.committed = false;
    EXPECT_FALSE(request(7, 0, 1));
    EXPECT_FALSE(request(7, 5, 1));
    std::vector<BYTE> shorter(11, 1);
    EXPECT_FALSE(Local(WORLDCLIENT::ChangeMessage, shorter));
    EXPECT_FALSE(client->GetWorldChange().pending);
}

TEST_F(WorldClientMessagesTest, LocalMessagesOfTheWorldClient) {
    // 10104: the character id.
    client->characterId = 0x01020304u;
    std::vector<BYTE> id(4, 0);
    EXPECT_TRUE(Local(WORLDCLIENT::CharacterIdMessage, id));
    EXPECT_EQ(id, (std::vector<BYTE>{4, 3, 2, 1}));
    std::vector<BYTE> tooShort(3, 0);
    EXPECT_FALSE(Local(WORLDCLIENT::CharacterIdMessage, tooShort));
    // 10101: the given interface, told with its own pointer.
    worldclienttest::RecordingCtrl other;
    std::vector<BYTE> pointer(8);
    CTRLACTOR* given = &other;
    std::memcpy(pointer.data(), &given, sizeof given);
    // The new interface is told by a message to itself, which carries the same 8 bytes that the
    // client was given.
    EXPECT_TRUE(Local(WORLDCLIENT::NewInterfaceMessage, pointer));
    EXPECT_EQ(client->GetPlayerInterface(), &other);
    ASSERT_EQ(other.Ids(), std::vector<std::uint32_t>{CtrlMessage::NewInterface});
    EXPECT_EQ(other.messages[0].bytes, pointer);
    // The fixture's player has to go back in: the other one is a local of this test and is gone
    // before TearDown destroys the client.
    given = &player;
    std::memcpy(pointer.data(), &given, sizeof given);
    EXPECT_TRUE(Local(WORLDCLIENT::NewInterfaceMessage, pointer));
    // A missing block is refused and does not clear the interface, unlike a block that holds a
    // null pointer.
    EXPECT_FALSE(client->Receive(WORLDCLIENT::NewInterfaceMessage, 0, nullptr));
    EXPECT_EQ(client->GetPlayerInterface(), &player);
    // 10001: the global chat switch is read again, whatever changed.
    parser.SetVariable("ctrl_globalchat", 1);
    std::string name = "net_showstats";
    // The message's data is the name with its terminating zero. It names a different variable on
    // purpose of the check: the switch must follow its own variable all the same.
    std::vector<BYTE> changed(name.begin(), name.end());
    changed.push_back(0);
    EXPECT_TRUE(Local(ClientMessage::ConsoleVarChanged, changed));
    EXPECT_TRUE(client->IsGlobalChatShown());
    parser.SetVariable("ctrl_globalchat", 0);
    EXPECT_TRUE(Local(ClientMessage::ConsoleVarChanged, changed));
    EXPECT_FALSE(client->IsGlobalChatShown());
    // The rest goes to the base: 10105 the world id.
    client->currentWorldId = 12;
    std::vector<BYTE> world(4, 0xFF);
    // The base writes all four bytes, so nothing of the 0xFF filler may be left.
    EXPECT_TRUE(Local(ClientMessage::WorldId, world));
    EXPECT_EQ(world, (std::vector<BYTE>{12, 0, 0, 0}));
}

TEST_F(WorldClientMessagesTest, TheWorldTestNeedsAHostAndAWorldToLoad) {
    const std::filesystem::path oldBase = GetBaseFolder();
    ASSERT_TRUE(SetBaseFolder(logs.path().string()));
    EXPECT_FALSE(client->Receive(WORLDCLIENT::TestWorldsMessage, 0, nullptr)) << "no host to push it on";
    WcmHost& screens = worldclient_messages_test_Host();
    // The host is shared by the whole process, and a screen left by another test would be counted
    // here.
    screens.screens.clear();
    // The client works with a context of its own, so the host is put into that one and into the
    // fixture's.
    client->context.host = &screens;
    host.host = &screens;
    WORLDMGR* world = client->GetWorld();
    // Here is no world list: the test client is not made, and the host keeps its state.
    EXPECT_TRUE(client->Receive(WORLDCLIENT::TestWorldsMessage, 0, nullptr));
    EXPECT_TRUE(screens.screens.empty());
    EXPECT_NE(ErrorLog().find("@WWORLDCLIENT : the world test client failed"), std::string::npos);
    // The attempt may change the shared context while the new client is being made. When it fails,
    // the running client's world and the client mark have to be there again, or the old client
    // would go on without its world.
    EXPECT_EQ(host.worldManager, world);
    EXPECT_EQ(host.isClient, 1);
    // Taken out again, so that TearDown destroys the client in the same surroundings as in the
    // other tests.
    client->context.host = nullptr;
    host.host = nullptr;
    SetBaseFolder(oldBase.string());
}

// ---------------------------------------------------------------------------------------
// The world test on the installed sample world, with the real engine (headless).

class WorldClientWorldsTest : public worldclienttest::WorldClientSampleTest {
protected:
    void StartManager() override {
        // The base comes first, as the install folder it provides is written to next. The sample
        // world serves twice, under its own name as world 1 and copied as world 4, so that both
        // entries of the list can really be loaded.
        WorldClientSampleTest::StartManager();
        std::filesystem::copy_file(Install() / "worlds/test.bsp", Install() / "worlds/theroom.bsp",
                                   std::filesystem::copy_options::overwrite_existing);
        testfiles::WriteFile(Install() / "worlds/worlds.ini",
                             "[worlds]\nset 1 \"worlds\\test.bsp\" ;\nset 4 \"worlds\\theroom.bsp\" ;\n");
        context_.host = &screens;
        screens.screens.clear();
    }
    void TearDown() override {
        screens.screens.clear();  // before what the pushed client uses goes
        WorldClientSampleTest::TearDown();
    }

    // The same host as in the other fixture, held by reference; StartManager empties it before
    // use.
    WcmHost& screens = worldclient_messages_test_Host();
};

TEST_F(WorldClientWorldsTest, TheRoomIsPushedAsAnOfflineClientForTovikAndTheWorldsAreTested) {
    Construct();
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(client->Receive(WORLDCLIENT::TestWorldsMessage, 0, nullptr));
    ASSERT_EQ(screens.screens.size(), 1u);
    // The host keeps its screens as the general type. The cast both checks that a client was
    // pushed and gives access to what the checks below read.
    auto* pushed = dynamic_cast<CLIENT*>(screens.screens[0].get());
    ASSERT_NE(pushed, nullptr);
    EXPECT_STREQ(pushed->GetWorldFileName(), ".\\worlds\\theroom.bsp");
    EXPECT_EQ(pushed->GetCurrentWorldId(), 4);
    // All zero except for the five letters of the name from offset 2. The whole record is
    // compared, so nothing else may be filled in.
    std::array<BYTE, CLIENT::SpawnRecordSize> spawn{};
    std::memcpy(spawn.data() + 2, "Tovik", 5);
    EXPECT_EQ(pushed->GetSpawnRecord(), spawn);
    EXPECT_EQ(context_.worldManager, pushed->GetWorld()) << "the pushed client runs its world";
    // Every world of the list was loaded and logged.
    const std::string log = testfiles::ReadFile(Install() / "logs/world_routes.log");
    // The number in front is the world's id in the list and not a running count, which is why 1 is
    // followed by 4.
    EXPECT_NE(log.find("[1 / 10000] - Testing World File.... worlds\\test.bsp"), std::string::npos) << log;
    EXPECT_NE(log.find("[4 / 10000] - Testing World File.... worlds\\theroom.bsp"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(Install() / "worlds/worldroute.dat"));
    // Destroys the pushed client while the client that made it and the engine are still up;
    // TearDown then finds the list empty.
    screens.screens.clear();
}

}  // namespace
