// The base client's own logic without an engine: the net buffer hand-over, the clock
// kept in step with the server, the drift correction of the process step, the frame
// limits, the answers to local messages, the screen's update and its destruction.
#include "kelvara/baseclient.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gamebase/WorldActor/baseworldactor.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Engine/genmgr.h"
#include "gamebase/worldmgr.h"
#include "host/commandparser.h"
#include "host/frametick.h"
#include "kelvara/globaldatabase.h"
#include "terminal/icvsterminalsystem.h"
#include "tests/kelvara/testclient.h"
#include "tests/support/fake_clock.h"
#include "tests/support/hudconsole.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/driverscene.h"
#include "tests/support/recordingsender.h"
#include "tests/support/standinplayer.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testgenmgr.h"
#include "worldactor/player/ctrlactor.h"

namespace {

// A world actor that is the controlled player: it writes down every message and step,
// answers the position query with its own position and answers the rest as told.
class RecordingPlayer : public testsupport::QuietCtrlPlayer {
public:
    // Keeps the raw pointer as well as a copy of the bytes: the pointer shows whether a payload
    // was handed on in place, and the copy stays readable after the sender's buffer has gone.
    struct Sent {
        std::uint32_t id;
        std::int32_t size;
        void* data;
        std::vector<BYTE> bytes;
    };

    // The flag belongs to the caller and has to outlive the actor, since the destructor writes
    // through it. Null means nobody is watching.
    explicit RecordingPlayer(HOSTCONTEXT* context = nullptr, bool* destroyed = nullptr)
        : QuietCtrlPlayer(context), destroyed(destroyed) {}
    ~RecordingPlayer() override {
        if (destroyed) *destroyed = true;
    }

    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        // The position is filled in before the message is recorded, so the recorded bytes of a
        // GetPosition query hold the answer and not what the asker passed in. It is filled in
        // whatever `answer` says.
        if (id == CtrlMessage::GetPosition && size == 12 && data) std::memcpy(data, position, sizeof position);
        Sent sent{id, size, data, {}};
        // With null data or a size of zero or less the bytes stay empty, while id, size and
        // pointer are still recorded.
        if (data && size > 0) sent.bytes.assign(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + size);
        messages.push_back(std::move(sent));
        return answer;
    }
    // Notes the pair as given, so a test can check both the world time in seconds and the length
    // of the step.
    bool PreFrame(float time, float dt) override {
        steps.push_back({time, dt});
        return true;
    }

    std::vector<std::uint32_t> Ids() const {
        std::vector<std::uint32_t> ids;
        for (const Sent& sent : messages) ids.push_back(sent.id);
        return ids;
    }
    // The three floats of message n.
    std::array<float, 3> Floats(std::size_t n) const {
        // A missing or short message gives three zeros instead of a read past the end. Zeros alone
        // therefore do not prove that a message came, so callers check Ids() first.
        std::array<float, 3> out{};
        if (n < messages.size() && messages[n].bytes.size() >= sizeof out)
            std::memcpy(out.data(), messages[n].bytes.data(), sizeof out);
        return out;
    }

    bool answer = true;
    float position[3] = {0, 0, 0};
    std::vector<Sent> messages;
    std::vector<std::array<float, 2>> steps;

private:
    bool* destroyed;
};

// Keeps what is sent, counts flushes and carries the counters of the statistics record.
class Sender : public testsupport::RecordingSender {
public:
    // Counts the call and sends nothing, which lets a test find the flush interval from the number
    // of calls alone.
    bool FlushSend() override {
        ++flushes;
        return true;
    }
    // The statistics record lists these in another order: bytes per second comes first there, then
    // dropped, resent and corrupt.
    void SetCounters(std::int32_t dropped, std::int32_t resent, std::int32_t corrupt, std::uint32_t perSecond) {
        droppedMessages = dropped;
        resends = resent;
        corruptPackets = corrupt;
        bytesPerSecond = perSecond;
    }
    // Marks a session as open. Without this call the client counts as offline and Update sends no
    // time request.
    void Open() { sessionOpen = true; }
    int flushes = 0;
};

// A console whose prompt may be modal.
class PromptConsole : public testfiles::RecordingConsole {
public:
    // Zero lets a due escape end the screen; the modal test sets 1, which makes the client drop
    // the escape instead.
    int GetSubState() override { return subState; }
    int subState = 0;
};

// The using declarations make members of the base client public here, so tests can set up or read
// its state directly without going through messages.
class Client : public testclient::TESTCLIENT {
public:
    using TESTCLIENT::TESTCLIENT;
    using BASECLIENT::changeArmed;
    using BASECLIENT::endFrameDuration;
    using BASECLIENT::framesPerSecond;
    using BASECLIENT::frameRateCap;
    using BASECLIENT::lastProcessFrames;
    using BASECLIENT::lastRenderFrames;
    using BASECLIENT::netGraphIndex;
    using BASECLIENT::processDuration;
    using BASECLIENT::renderHistory;
    using BASECLIENT::showStatistics;
    using BASECLIENT::wantEscape;
    using BASECLIENT::wantEscapeTime;

    // The empty world of the engine manager's world list.
    WORLDMGR* MakeEmptyWorld() {
        // The world is built on the client's own context, not the host's. Ownership passes to the
        // client through the unique_ptr, and the caller gets a borrowed pointer that ends with the
        // client.
        SetWorld(std::make_unique<WORLDMGR>(&context, nullptr));
        return GetWorld();
    }
    void GiveTerminal() { terminal = new ICVSTERMINALSYSTEM(&context); }
};

// Fills a buffer with a pattern that steps by 7 and wraps at 256, for example 3, 10, 17 for seed
// 3. As 7 and 256 share no factor, a value returns only after 256 bytes, so a copy shifted by a
// few bytes does not compare equal. Different seeds differ at every index.
std::vector<BYTE> baseclient_test_Bytes(std::size_t size, BYTE seed) {
    std::vector<BYTE> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(seed + i * 7);
    return bytes;
}

// Writes the lowest byte first whatever the byte order of the machine: 0x01020304 becomes 4, 3, 2,
// 1.
void baseclient_test_PutU32(BYTE* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// Each byte is widened to 32 unsigned bits before its shift. Without the cast it would be promoted
// to a signed int, and a top byte of 0x80 or more would be shifted into the sign bit.
std::uint32_t baseclient_test_U32(const BYTE* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Moves on by one character after a hit, so overlapping hits count too: "aa" occurs twice in
// "aaa". Tests use the count rather than a plain find to notice a line that was logged twice.
int baseclient_test_Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class BaseClientTest : public ::testing::Test {
protected:
    BaseClientTest() {
        // The host context has to be filled in before the client is made, because the client takes
        // its own copy of it in the constructor. A pointer set in `host` later would not reach
        // that copy.
        host.console = &console;
        host.sessionManager = &sender;
        host.commandParser = &parser;
        client = std::make_unique<Client>(&host);
        // The fake clock stands still during construction, so this is also the time at which the
        // client's process and render clocks begin. Tests pass absolute times such as start + 100,
        // not durations.
        start = GetTimeMs();
    }
    // Runs before any member is destroyed, so the console, sender, parser and player that the
    // client points to are still alive while it shuts down.
    ~BaseClientTest() override { client.reset(); }

    // The time answer of the server: [1][u32 server time][u32 echo].
    bool TimeMessage(std::uint32_t serverTime, std::uint32_t echo) {
        // The initialiser sets the type byte to 1 and the other eight to zero; the two numbers
        // then fill bytes 1 to 4 and 5 to 8.
        std::array<BYTE, 9> bytes{1};
        baseclient_test_PutU32(&bytes[1], serverTime);
        baseclient_test_PutU32(&bytes[5], echo);
        NETMESSAGE message{9, bytes.data(), 255};
        // Goes straight to the preprocessing step and past the net buffer, so the result says
        // whether the client took the message as a time answer.
        return client->PreprocessNetMessage(255, &message);
    }
    // A time answer that measured this round trip.
    bool TimeMessageAfter(std::uint32_t serverTime, std::uint32_t roundTrip) {
        // The echo is the moment the request would have left. The fake clock does not move between
        // here and the client's own reading, so the measured round trip is exact. The subtraction
        // is unsigned, so it still gives the right distance if it wraps below zero.
        return TimeMessage(serverTime, GetTimeMs() - roundTrip);
    }
    // Takes two stations because the call and the descriptor each carry one, and the stored record
    // has to show the descriptor's. The result is true for a time message and false for anything
    // else, whether stored or dropped, so a test must read the buffer to learn what became of a
    // message.
    bool Put(std::vector<BYTE>& bytes, BYTE station, BYTE descriptorStation) {
        NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), descriptorStation};
        return client->NetUpdate(station, &message);
    }
    // Adding zero reads the calendar's time of day without moving it.
    std::uint32_t CalendarTime() { return client->GetCalendar().AddTime(0); }
    // Reads the file anew on each call, so lines written since the last call are included.
    std::string InitLog() const { return testfiles::ReadFile(logs / "logs" / "Init.Log"); }

    // Members are built in this order and destroyed in reverse. The log folder and the fake clock
    // come first so that both are in place before the client is constructed.
    testfiles::LogFolder logs;
    testsupport::FakeClock clock;
    PromptConsole console;
    Sender sender;
    COMMANDPARSER parser{nullptr};
    HOSTCONTEXT host{};
    RecordingPlayer player;  // outlives the client
    std::unique_ptr<Client> client;
    std::uint32_t start = 0;
};

// --- the net buffer through NetUpdate

struct NetBufferCase {
    const char* name;
    std::int32_t length;
    // False passes a null pointer together with a positive length.
    bool withData;
    // Whether the message can be read back. In the cases where it is false, exactly one of the two
    // log counts below is 1.
    bool stored;
    int doesNotFit;  // "Message does not fit into Clientbuffer" lines
    int refused;     // refusal lines
};

// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const NetBufferCase& c, std::ostream* out) { *out << c.name; }

class BaseClientNetBuffer : public BaseClientTest, public ::testing::WithParamInterface<NetBufferCase> {};

TEST_P(BaseClientNetBuffer, AMessageIsStoredDroppedOrRefusedAndEachOutcomeIsLogged) {
    const NetBufferCase& c = GetParam();
    // At least one byte is allocated, because the next line writes to bytes[0] even in the case of
    // length 0.
    std::vector<BYTE> bytes = baseclient_test_Bytes(static_cast<std::size_t>(std::max(c.length, 1)), 3);
    bytes[0] = 40;  // not a time message
    NETMESSAGE message{c.length, c.withData ? bytes.data() : nullptr, 6};
    // The call names station 9 and the descriptor station 6, so the check for 6 below shows which
    // of them is kept. The result is false for stored and for turned away messages alike.
    EXPECT_FALSE(client->NetUpdate(9, &message));

    CLIENTNETRECORD record;
    if (c.stored) {
        ASSERT_TRUE(client->ReadNetBuffer(&record));
        EXPECT_EQ(record.length, c.length);
        EXPECT_EQ(record.station, 6);
        EXPECT_EQ(std::memcmp(record.data, bytes.data(), bytes.size()), 0);
    }
    // Holds in both branches: a stored record has just been consumed, and one that was turned away
    // must not have left anything readable.
    EXPECT_FALSE(client->ReadNetBuffer(&record));
    if (!c.stored) {
        // A message that is turned away must leave the ring untouched. A write position that moved
        // without a complete record would make the reader take garbage for a header.
        EXPECT_EQ(client->netBuffer.ReadPosition(), 0);
        EXPECT_EQ(client->netBuffer.WritePosition(), 0);
    }
    const std::string log = logs.ErrorLog();
    EXPECT_EQ(baseclient_test_Count(log, "Message does not fit into Clientbuffer"), c.doesNotFit) << log;
    EXPECT_EQ(baseclient_test_Count(log, "refused by Clientbuffer"), c.refused) << log;
    if (c.refused) {
        // The refusal has to name the length, for instance 64001, so the log tells what was too
        // long.
        EXPECT_NE(log.find(std::to_string(c.length)), std::string::npos) << log;
    }
}

// The lengths sit on both sides of each limit. A record needs 5 bytes besides its data, as the
// wrap test shows, so 63991 bytes take up 63996 and fit, while one byte more is dropped as not
// fitting. At 64001, one past the ring size, the outcome changes to a refusal, which is also what
// an empty message and a null pointer get.
INSTANTIATE_TEST_SUITE_P(
    Lengths, BaseClientNetBuffer,
    ::testing::Values(NetBufferCase{"OneByte", 1, true, true, 0, 0},
                      NetBufferCase{"TheMostThatFits", 63991, true, true, 0, 0},
                      NetBufferCase{"OneMore", 63992, true, false, 1, 0},
                      NetBufferCase{"TheRingSize", 64000, true, false, 1, 0},
                      NetBufferCase{"PastTheRing", 64001, true, false, 0, 1},
                      NetBufferCase{"AStreamMessage", 100000, true, false, 0, 1},
                      NetBufferCase{"Empty", 0, true, false, 0, 1},
                      NetBufferCase{"NoData", 12, false, false, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Everything is stored before anything is read, so the records lie one behind the other and the
// reader has to find each start from the length before it. A length of 300 does not fit into one
// byte, and the single byte record is the shortest that can be stored.
TEST_F(BaseClientTest, RecordsComeBackInOrderWithTheStationsOfTheirDescriptors) {
    std::vector<std::vector<BYTE>> sent = {baseclient_test_Bytes(1, 10), baseclient_test_Bytes(300, 20),
                                           baseclient_test_Bytes(17, 30)};
    // None of these is the 77 passed to the call. 200 would turn negative in a signed byte, and 0
    // is a station like the others.
    const BYTE stations[] = {1, 200, 0};
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_FALSE(Put(sent[i], 77, stations[i]));
    for (std::size_t i = 0; i < sent.size(); ++i) {
        CLIENTNETRECORD record;
        ASSERT_TRUE(client->ReadNetBuffer(&record)) << i;
        EXPECT_EQ(record.station, stations[i]);
        ASSERT_EQ(record.length, static_cast<std::int32_t>(sent[i].size()));
        EXPECT_EQ(std::vector<BYTE>(record.data, record.data + record.length), sent[i]) << i;
    }
    CLIENTNETRECORD record;
    EXPECT_FALSE(client->ReadNetBuffer(&record));
}

TEST_F(BaseClientTest, AcrossTheWrapTheOrderHoldsAndAnUnreadRecordIsNeverOverwritten) {
    // With 5 extra bytes each, a fills 0 to 30005 and b 30005 to 60010. Of the 64000 bytes 3990
    // remain at the end, too few for the 10005 of c. Only once a has been read is there room at
    // the start, so the read between the writes is what makes the wrap possible.
    std::vector<BYTE> a = baseclient_test_Bytes(30000, 1), b = baseclient_test_Bytes(30000, 2),
                      c = baseclient_test_Bytes(10000, 3), d = baseclient_test_Bytes(25000, 4);
    Put(a, 0, 1);
    Put(b, 0, 2);
    CLIENTNETRECORD record;
    ASSERT_TRUE(client->ReadNetBuffer(&record));
    EXPECT_EQ(record.station, 1);
    Put(c, 0, 3);  // goes to the start, in front of the reader
    EXPECT_EQ(client->netBuffer.WritePosition(), 10005);
    // It needs 25005 bytes from 10005 on and would end at 35010, past the start of b at 30005. The
    // newcomer is dropped and the unread record stays.
    Put(d, 0, 4);  // would reach b, still unread
    EXPECT_EQ(baseclient_test_Count(logs.ErrorLog(), "Message does not fit into Clientbuffer"), 1);

    // The reader finishes b near the end of the ring and then has to follow the writer back to the
    // start to find c. The dropped message must not appear after it.
    ASSERT_TRUE(client->ReadNetBuffer(&record));
    EXPECT_EQ(record.station, 2);
    EXPECT_EQ(std::vector<BYTE>(record.data, record.data + record.length), b);
    ASSERT_TRUE(client->ReadNetBuffer(&record));
    EXPECT_EQ(record.station, 3);
    EXPECT_EQ(std::vector<BYTE>(record.data, record.data + record.length), c);
    EXPECT_FALSE(client->ReadNetBuffer(&record));
}

TEST_F(BaseClientTest, ATimeMessageIsTakenBeforeTheBufferAndOtherShortOnesAreNot) {
    std::vector<BYTE> time(9, 0);
    time[0] = 1;
    // True means the client has dealt with the message itself and nothing is left for the world to
    // read.
    EXPECT_TRUE(Put(time, 255, 255));
    CLIENTNETRECORD record;
    EXPECT_FALSE(client->ReadNetBuffer(&record));
    // A position still at 0 shows that the message never entered the ring, rather than having been
    // stored and then skipped.
    EXPECT_EQ(client->netBuffer.WritePosition(), 0);

    std::vector<BYTE> request = {1, 2, 3, 4, 5};  // type 1 of another length: the world's
    EXPECT_FALSE(Put(request, 255, 255));
    ASSERT_TRUE(client->ReadNetBuffer(&record));
    EXPECT_EQ(record.length, 5);
}

// --- the clock

struct TimeCase {
    const char* name;
    std::uint32_t serverTime;
    // Whether the clock is set. It needs a distance of more than 300 between the current time and
    // the corrected server time.
    bool sets;
    std::int32_t t;  // the world time when set
};

void PrintTo(const TimeCase& c, std::ostream* out) { *out << c.name; }

class BaseClientClock : public BaseClientTest, public ::testing::WithParamInterface<TimeCase> {};

// With the round-trip ring at its start (all 100) the estimate is 90 and t = server + 45.
TEST_P(BaseClientClock, AServerTimeMoreThan300AwaySetsTheClockAtOnce) {
    const TimeCase& c = GetParam();
    // The ring holds eight samples of 100; their average less 10 gives 90.
    EXPECT_EQ(client->GetRoundTripEstimate(), 90);
    // Puts real time 40 ms ahead of the client's process clock. If the message did not restart
    // that clock, the last step of this test would add 140 instead of 100.
    clock.AdvanceMs(40);
    EXPECT_TRUE(TimeMessageAfter(c.serverTime, 100));
    EXPECT_EQ(client->GetRoundTripEstimate(), 90);
    if (!c.sets) {
        // World time, context time and calendar are three views of one clock, so all three have to
        // stay where they were.
        EXPECT_EQ(client->GetWorldTime(), 0);
        EXPECT_EQ(client->context.time, 0.0f);
        EXPECT_EQ(CalendarTime(), 0u);
        return;
    }
    EXPECT_EQ(client->GetWorldTime(), c.t);
    EXPECT_FLOAT_EQ(client->context.time, static_cast<float>(c.t) / 1000.0f);
    EXPECT_EQ(CalendarTime(), static_cast<std::uint32_t>(c.t));
    // An hour is 360000 units and a day 8640000. 5760045 / 360000 truncates to 16, and 8639045
    // gives 23.
    EXPECT_EQ(client->GetCalendar().GetHour(), static_cast<std::uint16_t>(c.t / 360000));
    // The process clock starts from the message: the next step adds only what passed since.
    client->ProcessFrame(GetTimeMs() + 100);
    EXPECT_EQ(client->GetWorldTime(), (c.t + 100) % 8640000);
}

// Half the estimate, 45, is added before comparing with the clock at 0: 255 gives 300 and is left
// alone, 256 gives 301 and is taken. The limit itself still counts as near.
INSTANTIATE_TEST_SUITE_P(
    ServerTimes, BaseClientClock,
    ::testing::Values(TimeCase{"Within", 200, false, 0}, TimeCase{"Exactly300", 255, false, 0},
                      TimeCase{"Exactly301", 256, true, 301}, TimeCase{"AfternoonTea", 5760000, true, 5760045},
                      TimeCase{"LateEvening", 8639000, true, 8639045},
                      // t wraps past midnight to 35, within 300 of 0.
                      TimeCase{"WrapsToNearZero", 8639990, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BaseClientTest, AServerTimeNearTheClockLeavesItWhereItRan) {
    // Run the clock to 1,000 first, so "near" is not just near zero.
    client->ProcessFrame(start + 1000);
    ASSERT_EQ(client->GetWorldTime(), 1000);
    const float contextTime = client->context.time;
    // The corrected time is 700 here and 1300 in the next call, each exactly 300 from 1000, so the
    // limit holds in both directions. Samples of 100 keep the estimate at 90 and the correction at
    // 45.
    EXPECT_TRUE(TimeMessageAfter(1000 - 45 - 300, 100));
    EXPECT_TRUE(TimeMessageAfter(1000 - 45 + 300, 100));
    EXPECT_EQ(client->GetWorldTime(), 1000);
    EXPECT_EQ(client->context.time, contextTime);
    EXPECT_EQ(CalendarTime(), 1000u);
    // 654 + 45 is 699, which is 301 away. The clock is set although that moves it backwards.
    EXPECT_TRUE(TimeMessageAfter(1000 - 45 - 301, 100));
    EXPECT_EQ(client->GetWorldTime(), 699);
    EXPECT_EQ(CalendarTime(), 699u);
}

TEST_F(BaseClientTest, TheRoundTripEstimateFollowsTheEightNewestSamples) {
    // A server time of 0 plus at most half the estimate stays within 300 of the clock at 0, so
    // these messages feed the ring without setting the time. After seven of them one starting
    // value of 100 remains: 1570 / 8 truncates to 196, less 10 is 186.
    for (int i = 0; i < 7; ++i) TimeMessageAfter(0, 210);
    EXPECT_EQ(client->GetRoundTripEstimate(), (7 * 210 + 100) / 8 - 10);
    TimeMessageAfter(0, 210);
    EXPECT_EQ(client->GetRoundTripEstimate(), 200);
    // Pushes out the oldest 210: (1470 + 10) / 8 is 185, less 10 is 175.
    TimeMessageAfter(0, 10);
    EXPECT_EQ(client->GetRoundTripEstimate(), (7 * 210 + 10) / 8 - 10);
    // Below 10 ms the estimate is the distance to 10.
    for (int i = 0; i < 8; ++i) TimeMessageAfter(0, 2);
    EXPECT_EQ(client->GetRoundTripEstimate(), 8);
    // Half the estimate is added to the server's time.
    for (int i = 0; i < 8; ++i) TimeMessageAfter(0, 410);
    EXPECT_EQ(client->GetRoundTripEstimate(), 400);
    // One more sample of 410 leaves the estimate at 400, so 200 is added to the server's 500000.
    EXPECT_TRUE(TimeMessageAfter(500000, 410));
    EXPECT_EQ(client->GetWorldTime(), 500200);
}

struct NotTimeCase {
    const char* name;
    std::vector<BYTE> bytes;
};

TEST_F(BaseClientTest, OnlyType1Of9BytesIsATimeMessage) {
    // Each case is wrong in its type or its length alone. The time they carry is far more than 300
    // from the clock, so a message taken by mistake would move it and fail the check at the end.
    const NotTimeCase cases[] = {
        {"type 2", {2, 0x40, 0x42, 0x0F, 0, 0, 0, 0, 0}},
        {"8 bytes", {1, 0x40, 0x42, 0x0F, 0, 0, 0, 0}},
        {"10 bytes", {1, 0x40, 0x42, 0x0F, 0, 0, 0, 0, 0, 0}},
        {"5 bytes", {1, 0x40, 0x42, 0x0F, 0}},
    };
    for (const NotTimeCase& c : cases) {
        // NETMESSAGE wants a pointer to writable bytes and the case is const, so it gets a copy.
        std::vector<BYTE> bytes = c.bytes;
        NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), 255};
        EXPECT_FALSE(client->PreprocessNetMessage(255, &message)) << c.name;
    }
    // The length is right but there is no data. The message has to be turned down before its type
    // byte is read.
    NETMESSAGE empty{9, nullptr, 255};
    EXPECT_FALSE(client->PreprocessNetMessage(255, &empty));
    EXPECT_EQ(client->GetWorldTime(), 0);
    EXPECT_EQ(client->GetRoundTripEstimate(), 90);  // no sample was taken
}

// --- the process step

TEST_F(BaseClientTest, ADriftIsCorrectedByAtMostATenthOfEachStep) {
    // A step of 100 may correct by at most 10, so the clock gains 110 and the drift loses 10.
    // After 100 steps the drift is used up at 11000.
    client->drift = 1000;
    for (int step = 1; step <= 100; ++step) {
        client->ProcessFrame(start + 100u * static_cast<std::uint32_t>(step));
        ASSERT_EQ(client->GetWorldTime(), 110 * step) << step;
        ASSERT_EQ(client->GetDrift(), 1000 - 10 * step) << step;
    }
    // With no drift left the step adds its plain 100: 11000 + 100.
    client->ProcessFrame(start + 10100);
    EXPECT_EQ(client->GetWorldTime(), 11100);
    EXPECT_EQ(client->GetDrift(), 0);
    EXPECT_EQ(CalendarTime(), 11100u);
}

TEST_F(BaseClientTest, ANegativeDriftSlowsTheClockTheSameWay) {
    // The limit applies to the size of the drift, not its sign. Each step adds 90, so 100 steps
    // reach 9000 and the next, without drift, 9100.
    client->drift = -1000;
    for (int step = 1; step <= 100; ++step) {
        client->ProcessFrame(start + 100u * static_cast<std::uint32_t>(step));
        ASSERT_EQ(client->GetWorldTime(), 90 * step) << step;
        ASSERT_EQ(client->GetDrift(), -1000 + 10 * step) << step;
    }
    client->ProcessFrame(start + 10100);
    EXPECT_EQ(client->GetWorldTime(), 9100);
    EXPECT_EQ(client->GetDrift(), 0);
}

TEST_F(BaseClientTest, ADriftBelowTheLimitIsTakenWhole) {
    // The correction is the smaller of the drift and a tenth of the step. 7 is below 100, so it
    // goes in at once and leaves no remainder.
    client->drift = 7;
    client->ProcessFrame(start + 1000);  // a limit of 100
    EXPECT_EQ(client->GetWorldTime(), 1007);
    EXPECT_EQ(client->GetDrift(), 0);
    // Now the limit applies: 1007 + 1000 - 100 is 1907, and 150 of the drift is left for later
    // steps.
    client->drift = -250;
    client->ProcessFrame(start + 2000);
    EXPECT_EQ(client->GetWorldTime(), 1907);
    EXPECT_EQ(client->GetDrift(), -150);
}

TEST_F(BaseClientTest, TheCalendarRollsOverMidnightWithTheSteps) {
    // Only the calendar is set, yet the world time follows it after the step: 8639950 + 100 passes
    // the day's 8640000 and leaves 50. The calendar carries the day over, and the world time is
    // the time of day without it.
    client->GetCalendar().SetTimeOfDay(8639950);
    const std::int32_t day = client->GetCalendar().GetDayOfYear();
    client->ProcessFrame(start + 100);
    EXPECT_EQ(client->GetWorldTime(), 50);
    EXPECT_EQ(CalendarTime(), 50u);
    EXPECT_EQ(client->GetCalendar().GetDayOfYear(), day + 1);
    EXPECT_FLOAT_EQ(client->context.time, 0.05f);
}

TEST_F(BaseClientTest, WithRenderingOffTheProcessStepStillRunsAndThePlayerIsStepped) {
    client->SetPlayer(&player);
    // False here does not mean the message was ignored: the next line shows that it took effect.
    EXPECT_FALSE(client->Receive(ClientMessage::RenderOff, 0, nullptr));
    EXPECT_FALSE(client->IsRenderEnabled());
    client->Frame(start + 250);
    client->Frame(start + 500);
    EXPECT_EQ(client->GetWorldTime(), 500);
    EXPECT_FLOAT_EQ(client->context.time, 0.5f);
    // The player gets one step for each Frame call, with the world time and the step length both
    // in seconds.
    ASSERT_EQ(player.steps.size(), 2u);
    EXPECT_FLOAT_EQ(player.steps[1][0], 0.5f);
    EXPECT_FLOAT_EQ(player.steps[1][1], 0.25f);
    // Frames that are not drawn must not count, or the total would no longer tell how much was
    // rendered.
    EXPECT_EQ(client->renderedTotal, 0u);
}

TEST_F(BaseClientTest, TheProcessFrameLimitStopsTheClock) {
    // Set in the client's own context, which is the copy it works with. The fourth and fifth calls
    // neither count nor move the time, so the clock stays at 300.
    client->context.ctrl_maxpframe = 3;
    for (std::uint32_t i = 1; i <= 5; ++i) client->ProcessFrame(start + 100 * i);
    EXPECT_EQ(client->processedTotal, 3u);
    EXPECT_EQ(client->GetWorldTime(), 300);
}

TEST_F(BaseClientTest, RenderFrameWithoutAnEngineManagerStepsThePlayerOncePerNewTime) {
    client->SetPlayer(&player);
    client->RenderFrame(start);  // the render clock's own time: nothing
    EXPECT_TRUE(player.steps.empty());
    // The process step moves the world time but does not step the player while rendering is on.
    // That is left to RenderFrame, which is why one step is recorded below and not two.
    client->ProcessFrame(start + 40);
    client->RenderFrame(start + 40);
    // The same time again must not step the player, otherwise it would get a step of length zero
    // or move twice.
    client->RenderFrame(start + 40);
    ASSERT_EQ(player.steps.size(), 1u);
    EXPECT_FLOAT_EQ(player.steps[0][0], 0.04f);
    EXPECT_FLOAT_EQ(player.steps[0][1], 0.04f);
    EXPECT_EQ(client->renderedTotal, 0u);
    // Running without an engine manager is an ordinary case, so it must not be logged as a
    // failure.
    EXPECT_EQ(logs.ErrorLog().find("RenderFrame failed"), std::string::npos);
}

TEST_F(BaseClientTest, TheProcessStepDrainsTheBufferEvenWithoutAWorld) {
    std::vector<BYTE> a = baseclient_test_Bytes(40, 1), b = baseclient_test_Bytes(41, 2);
    Put(a, 0, 1);
    Put(b, 0, 2);
    // With no world to take them, the records are still read out of the ring. If they stayed, the
    // ring would fill up and later messages would be dropped.
    client->ProcessFrame(start + 10);
    CLIENTNETRECORD record;
    EXPECT_FALSE(client->ReadNetBuffer(&record));
    EXPECT_EQ(client->netBuffer.ReadPosition(), client->netBuffer.WritePosition());
}

TEST_F(BaseClientTest, SendsAreFlushedAtMostEvery50Ms) {
    // The gap has to be more than 50 ms: nothing at 50, a flush at 51. The count then starts from
    // that flush, so 100 is only 49 later and 102 is 51 later.
    client->ProcessFrame(start + 30);
    client->ProcessFrame(start + 50);
    EXPECT_EQ(sender.flushes, 0);
    client->ProcessFrame(start + 51);
    EXPECT_EQ(sender.flushes, 1);
    client->ProcessFrame(start + 100);
    EXPECT_EQ(sender.flushes, 1);
    client->ProcessFrame(start + 102);
    EXPECT_EQ(sender.flushes, 2);
}

// --- local messages

struct LocalCase {
    const char* name;
    std::uint32_t id;
    // What the player returns from Receive. For a forwarded message this is also the client's
    // result, as the refused case of 4030 shows.
    bool playerAnswer;
    bool handled;          // with the player installed
    bool reachesPlayer;
};

TEST_F(BaseClientTest, LocalMessagesForwardedOrOnlyNoted) {
    const LocalCase cases[] = {
        {"160", 160, true, true, true},       {"1001", 1001, true, true, true},
        {"1013", 1013, true, true, true},     {"4008", 4008, true, true, true},
        {"4022", 4022, true, true, true},     {"4030", 4030, true, true, true},
        {"4030 refused", 4030, false, false, true},
        {"1024", 1024, true, false, false},   {"10015", 10015, true, false, false},
        {"10016", 10016, true, false, false}, {"unknown", 4242, true, false, false},
    };
    BYTE payload[6] = {1, 2, 3, 4, 5, 6};
    for (const LocalCase& c : cases) {
        // A new client for each case, so that no state left by one message can change the answer
        // to the next.
        Client fresh(&host);
        RecordingPlayer forwarded;
        forwarded.answer = c.playerAnswer;
        // With no player installed, even the messages that would be forwarded come back as not
        // handled.
        EXPECT_FALSE(fresh.Receive(c.id, sizeof payload, payload)) << c.name << " without player";
        fresh.SetPlayer(&forwarded);
        EXPECT_EQ(fresh.Receive(c.id, sizeof payload, payload), c.handled) << c.name;
        if (c.reachesPlayer) {
            ASSERT_EQ(forwarded.messages.size(), 1u) << c.name;
            EXPECT_EQ(forwarded.messages[0].id, c.id);
            EXPECT_EQ(forwarded.messages[0].size, 6);
            // The pointer itself is passed on, not a copy, so a player can write an answer into
            // the sender's buffer.
            EXPECT_EQ(forwarded.messages[0].data, payload) << c.name;
        } else {
            EXPECT_TRUE(forwarded.messages.empty()) << c.name;
        }
        // `forwarded` is declared after `fresh` and so is destroyed first. The client has to let
        // go of it here, or its own destruction would begin with a pointer to a dead actor.
        fresh.SetPlayer(nullptr);
    }
}

TEST_F(BaseClientTest, RenderingIsSwitchedOffAndOnAndThePlayerHearsOfTheMenu) {
    client->SetPlayer(&player);
    client->Receive(ClientMessage::RenderOff, 0, nullptr);
    // The message carries exactly one byte. With two, neither the switch nor the notice to the
    // player may happen.
    BYTE two[2] = {1, 1};
    EXPECT_FALSE(client->Receive(ClientMessage::RenderOn, 2, two));
    EXPECT_FALSE(client->IsRenderEnabled());
    EXPECT_TRUE(player.messages.empty());

    struct {
        BYTE flag;
        std::uint32_t expected;
    } const flags[] = {{7, 1}, {0, 2}, {1, 1}};
    // Any flag other than zero reaches the player as 1, and zero as 2. 7 shows that the flag is
    // tested and not passed through.
    for (const auto& f : flags) {
        // Rendering goes off again in each round, so that the check for it being on proves the
        // message did it. Clearing the player's list next leaves just the one notice to look at.
        client->Receive(ClientMessage::RenderOff, 0, nullptr);
        player.messages.clear();
        BYTE flag = f.flag;
        EXPECT_TRUE(client->Receive(ClientMessage::RenderOn, 1, &flag));
        EXPECT_TRUE(client->IsRenderEnabled());
        ASSERT_EQ(player.messages.size(), 1u);
        EXPECT_EQ(player.messages[0].id, CtrlMessage::MenuShown);
        ASSERT_EQ(player.messages[0].size, 16);
        EXPECT_EQ(baseclient_test_U32(player.messages[0].bytes.data()), f.expected) << int{f.flag};
    }
    // Without a player the switch still works.
    client->SetPlayer(nullptr);
    client->Receive(ClientMessage::RenderOff, 0, nullptr);
    BYTE on = 1;
    EXPECT_TRUE(client->Receive(ClientMessage::RenderOn, 1, &on));
    EXPECT_TRUE(client->IsRenderEnabled());
}

TEST_F(BaseClientTest, AMissingServerBlockIsAskedOfTheServerThenServedAndRemoved) {
    // The same record carries the question and the answer: the two keys go in, and a hit fills in
    // the pointer and the length.
    CLIENTCACHELOOKUP lookup{3, 0x01020304u, nullptr, 0};
    EXPECT_FALSE(client->Receive(ClientMessage::CacheLookup, sizeof lookup, &lookup));
    ASSERT_EQ(sender.sent.size(), 1u);
    // After the first three bytes come the two keys, lowest byte first: 3 as 3, 0 and 0x01020304
    // as 4, 3, 2, 1.
    const testsupport::SentMessage expected{{255}, true, {24, 6, 0, 3, 0, 4, 3, 2, 1}, 0, 4};
    EXPECT_EQ(sender.sent[0], expected);

    const char block[] = "abcdef";
    // The length of 6 leaves out the closing zero of the literal, so the string below has to be
    // built from the returned length and cannot rely on a terminator.
    ASSERT_TRUE(client->GetServerCache()->Add(3, 0x01020304u, block, 6));
    // A hit is served from the cache without asking the server. The count of sent messages is 2
    // after the next miss, which leaves no room for a request from this call.
    EXPECT_TRUE(client->Receive(ClientMessage::CacheLookup, sizeof lookup, &lookup));
    ASSERT_NE(lookup.data, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(lookup.data), lookup.length), "abcdef");

    GLOBALDBREQUEST request{3, 0x01020304u};
    EXPECT_TRUE(client->Receive(ClientMessage::CacheRemove, sizeof request, &request));
    EXPECT_FALSE(client->Receive(ClientMessage::CacheLookup, sizeof lookup, &lookup));
    EXPECT_EQ(sender.sent.size(), 2u);  // asked again

    // A request of its own, and records of the wrong size.
    GLOBALDBREQUEST other{9, 0xAABBCCDDu};
    EXPECT_TRUE(client->Receive(ClientMessage::CacheRequest, sizeof other, &other));
    ASSERT_EQ(sender.sent.size(), 3u);
    const testsupport::SentMessage second{{255}, true, {24, 6, 0, 9, 0, 0xDD, 0xCC, 0xBB, 0xAA}, 0, 4};
    EXPECT_EQ(sender.sent[2], second);
    // Each of these messages needs a record of the exact size. A wrong one returns false and sends
    // nothing, so the count of 3 stands.
    EXPECT_FALSE(client->Receive(ClientMessage::CacheRequest, 4, &other));
    EXPECT_FALSE(client->Receive(ClientMessage::CacheRemove, 4, &other));
    EXPECT_FALSE(client->Receive(ClientMessage::CacheLookup, 8, &lookup));
    EXPECT_EQ(sender.sent.size(), 3u);
}

TEST_F(BaseClientTest, TheNetStatisticsVariableSwitchesTheGraph) {
    // An array and not a pointer, so that sizeof includes the closing zero. The client needs that
    // zero within the message to accept the name.
    char name[] = "net_showstats";
    parser.SetVariable("net_showstats", 1);
    EXPECT_TRUE(client->Receive(ClientMessage::ConsoleVarChanged, sizeof name, name));
    EXPECT_TRUE(client->showStatistics);
    // The message is handled, but a change of another variable must not touch the graph, even with
    // a value of 0.
    char other[] = "net_logvalue";
    parser.SetVariable("net_logvalue", 0);
    EXPECT_TRUE(client->Receive(ClientMessage::ConsoleVarChanged, sizeof other, other));
    EXPECT_TRUE(client->showStatistics);
    parser.SetVariable("net_showstats", 0);
    EXPECT_TRUE(client->Receive(ClientMessage::ConsoleVarChanged, sizeof name, name));
    EXPECT_FALSE(client->showStatistics);
    // A name that is not closed within the message is not read.
    parser.SetVariable("net_showstats", 2);
    EXPECT_TRUE(client->Receive(ClientMessage::ConsoleVarChanged, sizeof name - 1, name));
    EXPECT_FALSE(client->showStatistics);
}

TEST_F(BaseClientTest, TheContextAndTheWorldIdAreWrittenIntoTheData) {
    // Eight bytes hold a pointer on a 64-bit build. It is copied out with memcpy because a byte
    // array need not be aligned for a pointer.
    BYTE pointer[8] = {};
    EXPECT_TRUE(client->Receive(ClientMessage::Context, sizeof pointer, pointer));
    HOSTCONTEXT* written = nullptr;
    std::memcpy(&written, pointer, sizeof written);
    EXPECT_EQ(written, client->GetContext());
    EXPECT_NE(written, &host);
    EXPECT_FALSE(client->Receive(ClientMessage::Context, 4, pointer));

    // Starts with other values, so that an answer that was never written would not pass for -1.
    BYTE id[4] = {9, 9, 9, 9};
    EXPECT_TRUE(client->Receive(ClientMessage::WorldId, sizeof id, id));
    EXPECT_EQ(baseclient_test_U32(id), 0xFFFFFFFFu);  // -1: none
    client->currentWorldId = 4711;
    EXPECT_TRUE(client->Receive(ClientMessage::WorldId, sizeof id, id));
    EXPECT_EQ(baseclient_test_U32(id), 4711u);
    EXPECT_FALSE(client->Receive(ClientMessage::WorldId, 8, pointer));
}

TEST_F(BaseClientTest, TheStatisticsRecordHoldsTwelveFiguresInOrder) {
    // Three process frames in one second, counted when the next second starts.
    for (std::uint32_t i = 1; i <= 3; ++i) client->ProcessFrame(start + 100 * i);
    client->ProcessFrame(start + 1000);
    // Fills all eight places of the ring, so the average is 130 and the estimate 120.
    for (int i = 0; i < 8; ++i) TimeMessageAfter(0, 130);  // estimate 120
    sender.SetCounters(3, 4, 5, 2000);
    client->framesPerSecond = 57;
    client->processDuration = 11;
    client->endFrameDuration = 12;
    client->frameRateCap = 75;
    client->renderHistory = {59, 60, 60, 61, 62};  // 302 / 5, truncated

    std::array<BYTE, 48> bytes{};
    EXPECT_TRUE(client->Receive(ClientMessage::Statistics, 48, bytes.data()));
    // The order checked is frame rate, round-trip estimate, bytes per second, dropped, resent and
    // corrupt, process frames and drawn frames of the last second, process and end-frame
    // durations, the frame rate cap, and the average of the render history. The distinct values
    // mostly show up two figures that were swapped.
    std::array<std::int32_t, 12> figures{};
    for (int i = 0; i < 12; ++i) figures[i] = static_cast<std::int32_t>(baseclient_test_U32(&bytes[4 * i]));
    // No frame was drawn in the last second.
    const std::array<std::int32_t, 12> expected = {57, 120, 2000, 3, 4, 5, 3, 0, 11, 12, 75, 60};
    EXPECT_EQ(figures, expected);
    EXPECT_FALSE(client->Receive(ClientMessage::Statistics, 40, bytes.data()));
}

// --- the world change request

WORLDCHANGEREQUEST baseclient_test_Request(std::array<float, 3> position, std::array<float, 3> angles,
                                           std::int32_t changeEntity, std::int32_t targetWorld,
                                           std::int32_t targetEntity) {
    // Empty braces zero every field first, so a field that is not filled in below does not hold a
    // random value.
    WORLDCHANGEREQUEST request{};
    std::memcpy(request.position, position.data(), sizeof request.position);
    std::memcpy(request.angles, angles.data(), sizeof request.angles);
    request.changeEntity = changeEntity;
    request.targetWorld = targetWorld;
    request.targetEntity = targetEntity;
    return request;
}

// Compares with a tolerance because quarter turns computed in floating point leave tiny remainders
// where the exact result is zero.
void baseclient_test_ExpectNear(const std::array<float, 3>& actual, const std::array<float, 3>& expected,
                                const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-3f) << what << " [" << i << "]";
}

TEST_F(BaseClientTest, ChangeFlagsFollowTheirMessages) {
    EXPECT_FALSE(client->changeArmed);
    // A new client starts as committed, so change requests have no effect until ChangeUncommitted
    // arrives. The other tests of this group send it first for that reason.
    EXPECT_TRUE(client->GetWorldChange().committed);
    // The two flags are independent: arming leaves the commit state alone. Both messages return
    // false although they take effect.
    EXPECT_FALSE(client->Receive(ClientMessage::ChangeArmed, 0, nullptr));
    EXPECT_TRUE(client->changeArmed);
    EXPECT_TRUE(client->GetWorldChange().committed);
    EXPECT_FALSE(client->Receive(ClientMessage::ChangeUncommitted, 0, nullptr));
    EXPECT_FALSE(client->GetWorldChange().committed);
}

TEST_F(BaseClientTest, AChangeRequestWhileTheChangeIsCommittedIsHandledButIgnored) {
    client->SetPlayer(&player);
    // Names both entities and a target world, so if it were acted on, the player would be moved
    // and a line printed. The checks below find neither, only the result of true.
    WORLDCHANGEREQUEST request = baseclient_test_Request({1, 2, 3}, {0, 90, 0}, 5, 12, 3);
    EXPECT_TRUE(client->Receive(ClientMessage::WorldChangeRequest, sizeof request, &request));
    const CLIENTWORLDCHANGE& change = client->GetWorldChange();
    EXPECT_FALSE(change.pending);
    EXPECT_EQ(change.targetWorld, -1);
    EXPECT_FALSE(client->changeArmed);
    EXPECT_FALSE(client->IsWorldNotReady());
    EXPECT_TRUE(player.messages.empty());
    EXPECT_TRUE(testsupport::PrintedLines(console).empty());
    // A record of another size is not one.
    client->Receive(ClientMessage::ChangeUncommitted, 0, nullptr);
    EXPECT_FALSE(client->Receive(ClientMessage::WorldChangeRequest, 32, &request));
    EXPECT_FALSE(client->GetWorldChange().pending);
}

TEST_F(BaseClientTest, AChangeWithoutEntitiesResetsThePositionAsGiven) {
    client->SetPlayer(&player);
    client->Receive(ClientMessage::ChangeUncommitted, 0, nullptr);
    // Moves the clock away from the client's start, so the request time checked below cannot be a
    // leftover from construction.
    clock.AdvanceMs(1234);
    WORLDCHANGEREQUEST request = baseclient_test_Request({10, 20, 30}, {5, 45, 0}, -1, 8, -1);
    EXPECT_TRUE(client->Receive(ClientMessage::WorldChangeRequest, sizeof request, &request));

    const CLIENTWORLDCHANGE& change = client->GetWorldChange();
    EXPECT_TRUE(change.pending);
    EXPECT_TRUE(change.sendRequest);
    EXPECT_TRUE(change.resetPosition);
    EXPECT_FALSE(change.infoReceived);
    EXPECT_EQ(change.kind, 0);
    EXPECT_EQ(change.targetWorld, 8);
    EXPECT_EQ(change.targetEntity, -1);
    EXPECT_EQ(change.changeEntity, -1);
    EXPECT_EQ(change.requestTime, GetTimeMs());
    EXPECT_TRUE(client->changeArmed);
    EXPECT_TRUE(client->IsWorldNotReady());
    baseclient_test_ExpectNear({change.position[0], change.position[1], change.position[2]}, {10, 20, 30},
                               "stored position");
    // With both entities at -1 the player is turned and nothing more: its position is not asked
    // for, it is not moved, and no old position is printed.
    ASSERT_EQ(player.Ids(), std::vector<std::uint32_t>{CtrlMessage::SetAngles});
    EXPECT_EQ(player.messages[0].size, 12);
    baseclient_test_ExpectNear(player.Floats(0), {change.angles[0], change.angles[1], change.angles[2]},
                               "orientation");
    EXPECT_TRUE(testsupport::PrintedLines(console).empty());
}

struct ChangeCase {
    const char* name;
    std::array<float, 3> given;
    std::array<float, 3> angles;
    std::int32_t changeEntity;
    std::array<float, 3> playerAt;
    const char* oldLine;
    std::array<float, 3> placed;       // the old position rotated
    std::array<float, 3> orientation;  // handed over as 150
    // 0 when a change entity is given and 1 when there is none.
    std::int32_t overlayKind;
};

TEST_F(BaseClientTest, AChangeAtAnEntityPlacesThePlayerRotated) {
    // The given position is added to the player's, then turned about X, Y and Z in that order. The
    // second and third case would end elsewhere in another order: turning (0, 1, 0) about Y first
    // leaves it as it is, and X then gives (0, 0, 1) instead of (1, 0, 0).
    const ChangeCase cases[] = {
        // Old position (110, 0, 0) turned a quarter about Y.
        {"quarter about Y", {10, 0, 0}, {0, 90, 0}, 4, {100, 0, 0}, "Old Pos : 110 0 0", {0, 0, -110}, {0, 90, 0}, 0},
        // X first, then Y: (0, 1, 0) goes to (0, 0, 1), then to (1, 0, 0).
        {"X before Y", {0, 1, 0}, {90, 90, 0}, 4, {0, 0, 0}, "Old Pos : 0 1 0", {1, 0, 0}, {90, 90, 0}, 0},
        // Y before Z: (0, 0, 2) goes to (2, 0, 0), then to (0, 2, 0).
        {"Y before Z", {0, 0, 0}, {0, 90, 90}, 4, {0, 0, 2}, "Old Pos : 0 0 2", {0, 2, 0}, {0, 90, 90}, 0},
        // Without a change entity the given position and the angles' addition are left out,
        // and the loading bars are shown.
        {"no change entity", {100, 100, 100}, {0, 0, 0}, -1, {5, 6, 7}, "Old Pos : 5 6 7", {5, 6, 7}, {0, 0, 0}, 1},
    };
    for (const ChangeCase& c : cases) {
        Client fresh(&host);
        RecordingPlayer moved;
        std::memcpy(moved.position, c.playerAt.data(), sizeof moved.position);
        fresh.SetPlayer(&moved);
        // Without this the request would be answered with true and ignored.
        fresh.Receive(ClientMessage::ChangeUncommitted, 0, nullptr);
        // Removes what was printed up to here, so the comparison below sees just the lines of this
        // request.
        testsupport::ClearPrinted(console);
        // A target entity of 3 is enough to avoid the plain position reset, even in the case
        // without a change entity.
        WORLDCHANGEREQUEST request = baseclient_test_Request(c.given, c.angles, c.changeEntity, 21, 3);
        EXPECT_TRUE(fresh.Receive(ClientMessage::WorldChangeRequest, sizeof request, &request)) << c.name;

        const CLIENTWORLDCHANGE& change = fresh.GetWorldChange();
        EXPECT_FALSE(change.resetPosition) << c.name;
        EXPECT_EQ(change.overlayKind, c.overlayKind) << c.name;
        EXPECT_EQ(change.changeEntity, c.changeEntity) << c.name;
        EXPECT_EQ(change.targetEntity, 3) << c.name;
        EXPECT_EQ(change.targetWorld, 21) << c.name;
        EXPECT_TRUE(fresh.IsWorldNotReady()) << c.name;
        EXPECT_EQ(testsupport::PrintedLines(console), std::vector<std::string>{c.oldLine}) << c.name;
        // Placed, stopped (not sent off with its place as a speed), turned.
        const std::vector<std::uint32_t> order = {CtrlMessage::GetPosition, CtrlMessage::MoveTo,
                                                  CtrlMessage::SetVelocity, CtrlMessage::SetAngles};
        // The order is checked before any floats are read, because Floats(1) to Floats(3) pick the
        // messages by their place in this list.
        ASSERT_EQ(moved.Ids(), order) << c.name;
        for (const auto& sent : moved.messages) EXPECT_EQ(sent.size, 12) << c.name;
        baseclient_test_ExpectNear(moved.Floats(1), c.placed, c.name);
        baseclient_test_ExpectNear(moved.Floats(2), {0, 0, 0}, c.name);
        baseclient_test_ExpectNear(moved.Floats(3), c.orientation, c.name);
        baseclient_test_ExpectNear({change.position[0], change.position[1], change.position[2]}, c.placed, c.name);
        // The player is declared after the client and is destroyed before it, so the client must
        // not keep pointing at it.
        fresh.SetPlayer(nullptr);
    }
}

// --- the screen's update

TEST_F(BaseClientTest, UpdateRefusesUntilInitialised) {
    // Until Ready has been called, Update returns false and logs why. The count of 1 at the end
    // shows that the later, successful call adds no second line.
    EXPECT_FALSE(client->Update(nullptr));
    EXPECT_NE(InitLog().find("Baseclient: Winupdate failed - not intialized!"), std::string::npos) << InitLog();
    client->Ready();
    EXPECT_TRUE(client->Update(nullptr));
    EXPECT_EQ(baseclient_test_Count(InitLog(), "Winupdate failed"), 1);
}

TEST_F(BaseClientTest, WantEscapeEndsTheScreenOnceItsTimeHasPassed) {
    client->Ready();
    client->wantEscape = true;
    // The escape time is in seconds and the clock in milliseconds. It lies 500 ms ahead, so the
    // first update keeps the screen and the one 600 ms later ends it by returning false.
    client->wantEscapeTime = static_cast<float>(GetTimeMs()) / 1000.0f + 0.5f;
    EXPECT_TRUE(client->Update(nullptr));
    EXPECT_TRUE(client->WantsEscape());
    clock.AdvanceMs(600);
    EXPECT_FALSE(client->Update(nullptr));
    EXPECT_NE(InitLog().find("wantescape (!modal)"), std::string::npos) << InitLog();
}

TEST_F(BaseClientTest, AModalPromptKeepsTheScreenAndDropsTheEscape) {
    client->Ready();
    console.subState = 1;
    client->wantEscape = true;
    // Already a second overdue, so only the modal prompt can be what keeps the screen open.
    client->wantEscapeTime = static_cast<float>(GetTimeMs()) / 1000.0f - 1.0f;
    EXPECT_TRUE(client->Update(nullptr));
    EXPECT_FALSE(client->WantsEscape());
    // The wish was cleared, not postponed: a further update has nothing left to act on, and no
    // escape is logged.
    EXPECT_TRUE(client->Update(nullptr));
    EXPECT_EQ(InitLog().find("wantescape"), std::string::npos);
}

TEST_F(BaseClientTest, InASessionTheServerIsAskedForItsTimeEvery3000Ms) {
    client->Ready();
    sender.Open();
    // Exactly 3000 ms is not enough; the request goes out at 3001. The next one is measured from
    // there, so 3000 ms more again sends nothing.
    clock.AdvanceMs(3000);
    EXPECT_TRUE(client->Update(nullptr));
    EXPECT_TRUE(sender.sent.empty());
    clock.AdvanceMs(1);
    EXPECT_TRUE(client->Update(nullptr));
    ASSERT_EQ(sender.sent.size(), 1u);
    std::vector<BYTE> request = {1, 0, 0, 0, 0};
    // The request carries the client's own time. The server's answer has a field to echo it, from
    // which the round trip is measured.
    baseclient_test_PutU32(&request[1], start + 3001);
    const testsupport::SentMessage expected{{255}, true, request, 0, 3};
    EXPECT_EQ(sender.sent[0], expected);
    clock.AdvanceMs(3000);
    EXPECT_TRUE(client->Update(nullptr));
    EXPECT_EQ(sender.sent.size(), 1u);
}

TEST_F(BaseClientTest, OfflineNoTimeRequestIsSent) {
    client->Ready();
    // The same wait that triggers a request in a session, so the closed session is the one thing
    // that holds it back.
    clock.AdvanceMs(3001);
    EXPECT_TRUE(client->Update(nullptr));
    EXPECT_TRUE(sender.sent.empty());
}

// --- construction and destruction

TEST_F(BaseClientTest, TheClientsContextIsItsOwnCopy) {
    EXPECT_EQ(client->context.owner, client.get());
    EXPECT_EQ(client->context.worldManager, nullptr);
    EXPECT_EQ(client->context.console, &console);
    // The client enters itself as owner in its copy alone; the host's context keeps its own value.
    EXPECT_EQ(host.owner, nullptr);
    EXPECT_EQ(client->GetCurrentWorldId(), -1);
    EXPECT_TRUE(client->IsRenderEnabled());
    EXPECT_EQ(client->frameRateCap, 100);
    // A failed load of the route is logged and does not stop the construction.
    EXPECT_NE(logs.ErrorLog().find("worldroute load failed"), std::string::npos);
}

// The real driver (headless) under a test engine manager, for the steps that open a frame.
class BaseClientOnDevice : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // The order matters: the manager is built on the running driver, and the view rectangle is
        // set on the manager. A failed assertion ends the set-up before the next step could use a
        // null driver.
        driver = plain.Start(&error);
        ASSERT_NE(driver, nullptr) << error;
        manager.emplace(driver);
        ASSERT_TRUE(manager->engine().ok());
        manager->SetViewRect(0, testsupport::DriverScene::Width, 0, testsupport::DriverScene::Height);
        // These are globals shared with other tests, which is why TearDown sets them back to zero.
        ScreenWidth = testsupport::DriverScene::Width;
        ScreenHeight = testsupport::DriverScene::Height;
        host.engineManager = &*manager;
        host.console = &console;
    }
    void TearDown() override {
        // The manager was given the driver's pointer, so it goes first, while the driver is still
        // running.
        manager.reset();
        plain.Stop();
        ScreenWidth = ScreenHeight = 0;
    }

    // Pixels of the last frame whose three channels are all above 100, or all below 8.
    static int BrightPixels() { return CountPixels(true); }
    static int DarkPixels() { return CountPixels(false); }
    static int CountPixels(bool bright) {
        int count = 0;
        for (std::uint32_t pixel : testsupport::ReadFramePixels(0, 0, 800, 600)) {
            const std::uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
            // The two ranges do not meet, so a grey or coloured pixel counts for neither. A count
            // of all pixels thus means the whole picture is white or black.
            count += bright ? (r > 100 && g > 100 && b > 100) : (r < 8 && g < 8 && b < 8);
        }
        return count;
    }

    testfiles::LogFolder logs;
    testsupport::FakeClock clock;
    testsupport::PlainColourDriver plain{testsupport::DriverScene::Width, testsupport::DriverScene::Height};
    DRV_Driver* driver = nullptr;
    // Held in an optional because it can be built only once the driver runs, and has to be
    // destroyed before the driver stops.
    std::optional<testsupport::TestGenMgr> manager;
    testfiles::RecordingConsole console;
    HOSTCONTEXT host{};
};

TEST_F(BaseClientOnDevice, AClientWithAWorldAPlayerAndATerminalGoesCleanlyAndLeavesTheScreenBlack) {
    // Declared outside the inner block, since the actor writes to it while the client is being
    // destroyed at the end of that block.
    bool playerGone = false;
    {
        Client client(&host);
        WORLDMGR* world = client.MakeEmptyWorld();
        ASSERT_NE(world, nullptr);
        // Giving the client a world also enters it in the host's context. The destructor has to
        // take it out again, or the host would keep a pointer to a deleted world.
        EXPECT_EQ(host.worldManager, world);
        // Nothing here deletes the actor. It joins the world and has to go when the client and its
        // world are destroyed, which the flag reports.
        auto* actor = new RecordingPlayer(client.GetContext(), &playerGone);
        actor->SetId(1);
        ASSERT_TRUE(world->AddActor(actor));
        client.SetPlayer(actor);
        client.GiveTerminal();
        ASSERT_EQ(client.GetPlayerInterface(), static_cast<CTRLACTOR*>(actor));
        client.Ready();
        client.ProcessFrame(GetTimeMs() + 20);
        EXPECT_TRUE(client.Update(nullptr));

        // A frame of white, so the black of the destructor shows.
        manager->BeginFrame(nullptr, 0);
        ASSERT_EQ(manager->GetFrameState(), GENMGR_FrameOpen);
        manager->FillViewRect(0xFFFFFFFFu);  // RGBA
        manager->EndFrame();
        // Proves that the screen really was white before the client goes. Otherwise the black
        // found at the end could have been there all along.
        ASSERT_EQ(BrightPixels(), 800 * 600);
    }
    EXPECT_TRUE(playerGone);
    EXPECT_EQ(host.worldManager, nullptr);
    EXPECT_EQ(BASECLIENT::Current(), nullptr);
    EXPECT_EQ(DarkPixels(), 800 * 600);
    const std::string log = logs.ErrorLog();
    // Failures in these steps are written to the log, so a clean shutdown also means that none of
    // these lines is there.
    for (const char* line : {"clearing the screen failed", "ProcessFrame failed", "RenderFrame failed"})
        EXPECT_EQ(log.find(line), std::string::npos) << log;
}

TEST_F(BaseClientOnDevice, OfflineTheNetGraphTakesATestSampleEvery500Ms) {
    // The host of this fixture has no session manager, so the client is offline and the graph gets
    // test samples instead of real figures.
    Client client(&host);
    const std::uint32_t start = GetTimeMs();
    // The pairs sit around the limit: 499 gives nothing and 500 gives the first sample, so the
    // limit itself counts. The jump from 1000 to 1600 adds a single sample.
    struct {
        std::uint32_t at;
        int samples;
    } const steps[] = {{100, 0}, {499, 0}, {500, 1}, {999, 1}, {1000, 2}, {1600, 3}};
    for (const auto& step : steps) {
        client.RenderFrame(start + step.at);
        EXPECT_EQ(client.netGraphIndex, step.samples) << step.at;
    }
    // All six calls drew a frame, though only three of them took a sample: the sampling does not
    // hold back the drawing.
    EXPECT_EQ(client.renderedTotal, 6u);
    for (int i = 0; i < 3; ++i) {
        const NETGRAPHSAMPLE& sample = client.GetNetGraphSample(i);
        // The figures are checked against upper limits and not exact values. Sent stays below 20,
        // received may reach 30 itself, and the other three stay below 10.
        EXPECT_LT(sample.sent, 20) << i;
        EXPECT_LE(sample.received, 30) << i;
        EXPECT_LT(sample.outOfOrder, 10) << i;
        EXPECT_LT(sample.resent, 10) << i;
        EXPECT_LT(sample.bytesPerSecond, 10) << i;
    }
    EXPECT_EQ(logs.ErrorLog().find("RenderFrame failed"), std::string::npos) << logs.ErrorLog();
}

}  // namespace
