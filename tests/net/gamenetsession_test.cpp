#include <gtest/gtest.h>

#include <future>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/commandparser.h"
#include "host/console.h"
#include "host/frametick.h"
#include "host/hostcontext.h"
#include "net/gamenetmgr.h"
#include "tests/support/fake_clock.h"
#include "tests/support/logfolder.h"
#include "tests/support/proxypeer.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/stubconnection.h"

namespace {

using testsupport::RecordingReceiver;
using testsupport::WaitUntil;

using Bytes = std::vector<BYTE>;

using testfiles::LockedConsole;

// A connection manager without sockets that records what the session layer asks of
// it; each answer can be set, and hooks run inside its calls.
class FakeConnection : public testsupport::StubConnection {
public:
    struct Join {
        DWORD address = 0;
        DWORD port = 0;
        Bytes data;
        int localPort = 0;
        int flags = 0;
    };
    struct Check {
        DWORD now;
        int station;
    };

    bool Init() override { return initResult; }
    bool OpenSession(NETMESSAGEOBJECT* to, const BYTE* description, int length, int port) override {
        receiver = to;
        openDescription.assign(description, description + length);
        openPort = port;
        return connectResult;
    }
    bool JoinSession(NETMESSAGEOBJECT* to, NETSESSION* session, int localPort, int flags) override {
        WSASetLastError(joinError);
        receiver = to;
        auto* description = dynamic_cast<WINSOCKSESSION*>(session);
        if (description != nullptr) {
            int length = 0;
            const BYTE* data = description->GetData(&length);
            join.address = description->address;
            join.port = description->port;
            join.data.assign(data, data + length);
        }
        join.localPort = localPort;
        join.flags = flags;
        ++joins;
        return connectResult;
    }
    bool Close() override {
        ++closes;
        return true;
    }
    bool Poll(BYTE) override {
        ++polls;
        if (onPoll) onPoll(polls);
        return true;
    }
    bool SendPacket(int station, NETMESSAGE* message) override {
        std::lock_guard<std::mutex> hold(lock);
        packets.push_back({static_cast<BYTE>(station), Bytes(message->data, message->data + message->length)});
        return true;
    }
    bool CheckStations(DWORD now, int station) override {
        {
            std::lock_guard<std::mutex> hold(lock);
            checks.push_back({now, station});
        }
        if (onCheck) onCheck(now, station);
        return true;
    }
    std::unique_ptr<WINSOCKSESSION> CreateSessionDesc(DWORD address, DWORD port) override {
        if (!describes) return nullptr;
        return std::make_unique<WINSOCKSESSION>(address, port);
    }

    std::vector<RecordingReceiver::Message> Packets() const {
        std::lock_guard<std::mutex> hold(lock);
        return packets;
    }
    std::vector<Check> Checks() const {
        std::lock_guard<std::mutex> hold(lock);
        return checks;
    }

    bool initResult = true;
    bool connectResult = true;
    bool describes = true;
    int joinError = 0;  // the socket error a join leaves behind
    NETMESSAGEOBJECT* receiver = nullptr;
    Bytes openDescription;
    int openPort = 0;
    Join join;
    int joins = 0;
    int closes = 0;
    int polls = 0;
    std::function<void(int)> onPoll;
    std::function<void(DWORD, int)> onCheck;

private:
    mutable std::mutex lock;
    std::vector<RecordingReceiver::Message> packets;
    std::vector<Check> checks;
};

// A session manager whose connection manager and send thread the test chooses: by
// default a fake connection and no thread, so that the test runs the turns itself.
class TestManager : public GAMENETMGR {
public:
    using Kind = ConnectionKind;
    ~TestManager() override { Shutdown(); }

    std::unique_ptr<CONNECTIONMGR> CreateConnectionManager(ConnectionKind kind) override {
        ++creations;
        lastKind = kind;
        if (realConnection) return GAMENETMGR::CreateConnectionManager(kind);
        if (!makesConnection) return nullptr;
        auto made = std::make_unique<FakeConnection>();
        made->initResult = fakeInit;
        made->connectResult = fakeConnect;
        made->describes = fakeDescribes;
        made->joinError = fakeJoinError;
        fake = made.get();
        return made;
    }
    bool StartSendThread() override {
        ++threadStarts;
        if (!threadStartsOk) return false;
        return realThread ? GAMENETMGR::StartSendThread() : true;
    }

    void Turn(std::uint32_t now) { SendTurn(now); }
    GAMENETSTATION* Record(int station) { return Station(station); }
    CONNECTIONMGR* Connection() const { return connectionManager.get(); }
    NETMESSAGEOBJECT* Receiver() const { return receiver; }
    std::uint16_t SessionFlags() const { return sessionFlags; }
    bool StopRequested() const { return stopRequest.load() != 0; }
    bool ThreadRunning() const { return sendThread.handle != nullptr; }
    void SetBudget(std::uint32_t budget) { settings->budget = budget; }
    void ShortenStopWaits(std::uint32_t stopMs, std::uint32_t graceMs) {
        sendThreadStopMs = stopMs;
        sendThreadGraceMs = graceMs;
    }
    void SetTrafficBytes(std::uint32_t bytes) { trafficBytes = bytes; }
    bool AddGap(int station, std::uint16_t number, std::uint32_t time) {
        GAMENETSTATION* record = Station(station);
        EnterCriticalSection(record->lock, __FILE__, __LINE__);
        const bool added = AddMsgToOOOList(station, number, time);
        LeaveCriticalSection(record->lock, __FILE__, __LINE__);
        return added;
    }
    bool Deliver(int station, Bytes bytes) {
        NETMESSAGE packet{static_cast<std::int32_t>(bytes.size()), bytes.data(), static_cast<BYTE>(station)};
        return NetUpdate(static_cast<BYTE>(station), &packet);
    }

    bool realConnection = false;
    bool realThread = false;
    bool makesConnection = true;
    bool fakeInit = true;
    bool fakeConnect = true;
    bool fakeDescribes = true;
    int fakeJoinError = 0;
    bool threadStartsOk = true;
    int creations = 0;
    int threadStarts = 0;
    ConnectionKind lastKind = ConnectionKind::Direct;
    FakeConnection* fake = nullptr;
};

// A game packet [4][last][check][sub-messages] as a peer with this MUID sends it.
Bytes Packet(std::uint16_t last, std::uint16_t muid, const std::vector<Bytes>& subs) {
    const auto check = static_cast<std::uint16_t>(last - muid);
    Bytes bytes{4, static_cast<BYTE>(last), static_cast<BYTE>(last >> 8), static_cast<BYTE>(check),
                static_cast<BYTE>(check >> 8)};
    for (const Bytes& sub : subs) {
        bytes.push_back(static_cast<BYTE>(sub.size()));
        bytes.push_back(static_cast<BYTE>(sub.size() >> 8));
        bytes.insert(bytes.end(), sub.begin(), sub.end());
    }
    return bytes;
}

// A numbered sub-message body: [kind][number][message].
Bytes Numbered(BYTE kind, std::uint16_t number, const Bytes& message) {
    Bytes bytes{kind, static_cast<BYTE>(number), static_cast<BYTE>(number >> 8)};
    bytes.insert(bytes.end(), message.begin(), message.end());
    return bytes;
}

constexpr std::uint16_t NoMuid = 0xFFFF;
const BYTE Token[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

class GameNetSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        context.commandParser = &parser;
        context.console = &console;
        parser.SetVariable("net_logvalue", 5);
        ASSERT_TRUE(manager.Init(&context));
        console.Clear();
    }

    // A client session through the fake with the server (station 1) validated.
    void JoinClient(std::uint16_t flags = 0) {
        ASSERT_TRUE(manager.JoinProxySession(&receiver, 0x0100007F, 4000, 0, Token, 8, flags));
        manager.Notify(NETMESSAGEOBJECTNOTIFY_VALIDATED, nullptr, 0);
        ASSERT_TRUE(manager.IsStationActive(1));
        receiver.Clear();
    }
    // A host session through the fake with one joined station.
    void OpenHost(BYTE station) {
        const BYTE description[] = {'h', 'o', 's', 't'};
        ASSERT_TRUE(manager.OpenSession(&receiver, description, 4, 7000));
        manager.Notify(NETMESSAGEOBJECTNOTIFY_STATIONCONNECTED, &station, 1);
        ASSERT_TRUE(manager.IsStationActive(station));
        receiver.Clear();
    }
    bool Send(const Bytes& message, std::uint16_t flags, BYTE station = 1) {
        Bytes copy = message;
        NETMESSAGE descriptor{static_cast<std::int32_t>(copy.size()), copy.data(), station};
        return manager.SendToStation(station, &descriptor, 100, flags);
    }
    std::uint32_t Now() const { return GetTimeMs(); }

    testfiles::LogFolder logs;
    testsupport::FakeClock clock;
    COMMANDPARSER parser{nullptr};
    LockedConsole console;
    HOSTCONTEXT context{};
    RecordingReceiver receiver;
    TestManager manager;
};

// --- opening, joining and closing ---

TEST_F(GameNetSessionTest, UninitialisedManagerRefusesEverySessionWithoutMakingAConnection) {
    ASSERT_TRUE(manager.Shutdown());  // keeps the context, so the lines reach the console
    const BYTE description[] = {1, 2};
    WINSOCKSESSION session(0x0100007F, 4000);
    EXPECT_FALSE(manager.JoinProxySession(&receiver, 0x0100007F, 4000, 0, Token, 8, 0));
    EXPECT_FALSE(manager.JoinSession(&receiver, &session, 0, 1));
    EXPECT_FALSE(manager.OpenSession(&receiver, description, 2, 7000));
    EXPECT_EQ(manager.creations, 0);
    EXPECT_EQ(manager.threadStarts, 0);
    EXPECT_EQ(console.LinesWith("GAMENETMGR [JoinProxySession] : JoinProxySession not initialized"), 1);
    EXPECT_EQ(console.LinesWith("GAMENETMGR [JoinSession] : JoinSession not initialized"), 1);
    EXPECT_EQ(console.LinesWith("GAMENETMGR [OpenSession] : OpenSession not initialized"), 1);
    // Only OpenSession takes the receiver before it checks.
    EXPECT_EQ(manager.Receiver(), &receiver);
    EXPECT_FALSE(manager.IsSessionOpen());
    EXPECT_FALSE(manager.ShutdownConnection(255));
    EXPECT_FALSE(manager.CloseSession());
    EXPECT_EQ(console.LinesWith("CloseSession not initialized"), 1);
}

TEST_F(GameNetSessionTest, CloseSessionWithoutASessionChangesNothing) {
    EXPECT_TRUE(manager.CloseSession());
    EXPECT_FALSE(manager.IsSessionOpen());
    EXPECT_EQ(manager.GetRole(), GAMENETMGR::RoleNone);
    EXPECT_TRUE(manager.IsInitialised());
}

TEST_F(GameNetSessionTest, JoinProxySessionHandsTheDescriptionAndTheConnectionFlagsDown) {
    ASSERT_TRUE(manager.JoinProxySession(&receiver, 0x0100007F, 4000, 5001, Token, 8, 0xFFFF));
    EXPECT_EQ(manager.lastKind, TestManager::Kind::Proxy);
    ASSERT_NE(manager.fake, nullptr);
    EXPECT_EQ(manager.fake->receiver, &manager);
    EXPECT_EQ(manager.fake->join.address, 0x0100007Fu);
    EXPECT_EQ(manager.fake->join.port, 4000u);
    EXPECT_EQ(manager.fake->join.data, Bytes(Token, Token + 8));
    EXPECT_EQ(manager.fake->join.localPort, 5001);
    EXPECT_EQ(manager.fake->join.flags, 3);
    EXPECT_EQ(manager.SessionFlags(), 0xFFFF);
    EXPECT_TRUE(manager.IsSessionOpen());
    EXPECT_EQ(manager.GetRole(), GAMENETMGR::RoleClient);
    EXPECT_EQ(manager.GetRingSize(), GAMENETMGR::ClientRingSize);
    EXPECT_EQ(manager.Receiver(), &receiver);
    EXPECT_EQ(manager.threadStarts, 1);
    EXPECT_EQ(console.LinesWith("GAMENETMGR [JoinProxySession] : Session joined"), 1);
    // Poll with the byte 2 leaves the connection alone.
    EXPECT_FALSE(manager.Poll(2));
    EXPECT_EQ(manager.fake->polls, 0);
    EXPECT_TRUE(manager.Poll(0));
    EXPECT_EQ(manager.fake->polls, 1);
    EXPECT_EQ(manager.GetConnectionId(), 1);
}

TEST_F(GameNetSessionTest, OpenAndJoinSessionTakeTheirRolesRingsAndFlags) {
    const BYTE description[] = {'h', 'o', 's', 't'};
    ASSERT_TRUE(manager.OpenSession(&receiver, description, 4, 7000));
    EXPECT_EQ(manager.lastKind, TestManager::Kind::Direct);
    EXPECT_EQ(manager.fake->openDescription, Bytes(description, description + 4));
    EXPECT_EQ(manager.fake->openPort, 7000);
    EXPECT_EQ(manager.GetRole(), GAMENETMGR::RoleHost);
    EXPECT_EQ(manager.GetRingSize(), GAMENETMGR::HostRingSize);
    EXPECT_EQ(manager.SessionFlags(), 0);
    EXPECT_EQ(console.LinesWith("GAMENETMGR [OpenSession] : Session opened"), 1);

    // A join on a manager with an open session closes that session first.
    WINSOCKSESSION session(0x0100007F, 7000);
    session.SetData(4, description);
    ASSERT_TRUE(manager.JoinSession(&receiver, &session, 7100, 6));
    EXPECT_EQ(manager.creations, 2);
    EXPECT_EQ(manager.fake->join.address, 0x0100007Fu);
    EXPECT_EQ(manager.fake->join.port, 7000u);
    EXPECT_EQ(manager.fake->join.data, Bytes(description, description + 4));
    EXPECT_EQ(manager.fake->join.localPort, 7100);
    EXPECT_EQ(manager.fake->join.flags, 2);
    EXPECT_EQ(manager.SessionFlags(), 6);
    EXPECT_EQ(manager.GetRole(), GAMENETMGR::RoleClient);
    EXPECT_EQ(manager.GetRingSize(), GAMENETMGR::ClientRingSize);
    EXPECT_EQ(console.LinesWith("GAMENETMGR [JoinSession] : Session joined"), 1);
}

// Each failing step of an open or join: its line, false, and what state it leaves.
TEST_F(GameNetSessionTest, FailuresLogTheirLineAndLeaveAHalfOpenSessionThatCloseSessionClears) {
    enum class Op { Open, Join, Proxy };
    enum class Fail { NoManager, Init, Describe, Connect, Thread };
    struct Case {
        Op op;
        Fail fail;
        const char* line;
        bool halfOpen;
    };
    const Case cases[] = {
        {Op::Open, Fail::NoManager, "[OpenSession] : Create ConnectionMgr failed", false},
        {Op::Open, Fail::Init, "[OpenSession] : InitConnectionMgr failed", false},
        {Op::Open, Fail::Connect, "[OpenSession] : OpenSession failed", true},
        {Op::Open, Fail::Thread, "[OpenSession] : Thread creation failed : ErrorCode", true},
        {Op::Join, Fail::NoManager, "[JoinSession] : Create ConnectionMgr failed", false},
        {Op::Join, Fail::Init, "[JoinSession] : InitConnectionMgr failed", false},
        {Op::Join, Fail::Connect, "[JoinSession] : ConnectionMgr join session failed", true},
        {Op::Join, Fail::Thread, "[JoinSession] : Thread creation failed : ErrorCode", true},
        {Op::Proxy, Fail::NoManager, "[JoinProxySession] : Create srv ConnectionMgr failed", false},
        {Op::Proxy, Fail::Init, "[JoinProxySession] : Init srv ConnectionMgr failed", false},
        {Op::Proxy, Fail::Describe, "[JoinProxySession] : ConnectionMgr create sessiondesc failed", true},
        {Op::Proxy, Fail::Connect, "[JoinProxySession] : ConnectionMgr join session failed", true},
        {Op::Proxy, Fail::Thread, "[JoinProxySession] : Thread creation failed : ErrorCode", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TestManager subject;
        ASSERT_TRUE(subject.Init(&context));
        console.Clear();
        subject.makesConnection = c.fail != Fail::NoManager;
        subject.fakeInit = c.fail != Fail::Init;
        subject.fakeDescribes = c.fail != Fail::Describe;
        subject.fakeConnect = c.fail != Fail::Connect;
        subject.threadStartsOk = c.fail != Fail::Thread;
        const BYTE description[] = {1, 2, 3};
        WINSOCKSESSION session(0x0100007F, 7000);
        bool result = true;
        switch (c.op) {
            case Op::Open: result = subject.OpenSession(&receiver, description, 3, 7000); break;
            case Op::Join: result = subject.JoinSession(&receiver, &session, 0, 1); break;
            case Op::Proxy: result = subject.JoinProxySession(&receiver, 0x0100007F, 4000, 0, Token, 8, 0); break;
        }
        EXPECT_FALSE(result);
        EXPECT_EQ(console.LinesWith(c.line), 1);
        EXPECT_EQ(console.LinesWith("Session joined") + console.LinesWith("Session opened"), 0);
        EXPECT_EQ(subject.IsSessionOpen(), c.halfOpen);
        EXPECT_EQ(subject.threadStarts, c.fail == Fail::Thread ? 1 : 0);
        if (c.op != Op::Open) {
            using Cause = GAMENETMGR::JoinFailure;
            const Cause expected = c.fail == Fail::NoManager || c.fail == Fail::Init ? Cause::ConnectionManager
                                   : c.fail == Fail::Describe                        ? Cause::SessionDescription
                                   : c.fail == Fail::Connect                         ? Cause::Refused
                                                                                     : Cause::Thread;
            EXPECT_EQ(subject.GetLastJoinFailure(), expected);
        }
        // A join takes the receiver only once its connection manager is initialised.
        if (c.op != Op::Open && !c.halfOpen) {
            EXPECT_EQ(subject.Receiver(), nullptr);
        }
        if (c.halfOpen) {
            EXPECT_NE(subject.GetRingSize(), 0);
            EXPECT_NE(subject.GetRole(), GAMENETMGR::RoleNone);
        }
        EXPECT_TRUE(subject.CloseSession());
        EXPECT_FALSE(subject.IsSessionOpen());
        EXPECT_EQ(subject.GetRole(), GAMENETMGR::RoleNone);
        EXPECT_EQ(subject.GetRingSize(), 0);
        EXPECT_EQ(subject.Connection(), nullptr);
    }
}

TEST_F(GameNetSessionTest, AFailedJoinOnATakenPortSaysSoAndASuccessfulJoinClearsTheCause) {
    using Cause = GAMENETMGR::JoinFailure;
    EXPECT_EQ(manager.GetLastJoinFailure(), Cause::None);
    struct Case {
        int socketError;  // what the connection manager's failing join leaves
        Cause cause;
    };
    const Case cases[] = {{WSAEADDRINUSE, Cause::PortInUse}, {WSAEACCES, Cause::Refused}, {0, Cause::Refused}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.socketError);
        WSASetLastError(WSAEADDRINUSE);  // a stale error from before the join counts for nothing
        manager.fakeConnect = false;
        manager.fakeJoinError = c.socketError;
        EXPECT_FALSE(manager.JoinProxySession(&receiver, 0x0100007F, 4000, 5001, Token, 8, 0));
        EXPECT_EQ(manager.GetLastJoinFailure(), c.cause);
        WINSOCKSESSION session(0x0100007F, 7000);
        EXPECT_FALSE(manager.JoinSession(&receiver, &session, 5001, 0));
        EXPECT_EQ(manager.GetLastJoinFailure(), c.cause);
        manager.fakeConnect = true;
        ASSERT_TRUE(manager.JoinProxySession(&receiver, 0x0100007F, 4000, 5001, Token, 8, 0));
        EXPECT_EQ(manager.GetLastJoinFailure(), Cause::None);
    }
    ASSERT_TRUE(manager.CloseSession());
    ASSERT_TRUE(manager.Shutdown());
    EXPECT_FALSE(manager.JoinProxySession(&receiver, 0x0100007F, 4000, 0, Token, 8, 0));
    EXPECT_EQ(manager.GetLastJoinFailure(), Cause::NotInitialised);
}

TEST_F(GameNetSessionTest, AProxyJoinOnALocalPortThatAnotherSocketHoldsFailsAsPortInUse) {
    using Cause = GAMENETMGR::JoinFailure;
    TestManager real;
    real.realConnection = true;
    ASSERT_TRUE(real.Init(&context));
    WSADATA started{};
    ASSERT_EQ(WSAStartup(0x0202, &started), 0);
    // A port that this socket holds on every address of the machine.
    const SOCKET holder = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(holder, INVALID_SOCKET);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = INADDR_ANY;
    any.sin_port = 0;
    ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    sockaddr_in bound{};
    int length = sizeof bound;
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    const int taken = ntohs(bound.sin_port);

    EXPECT_FALSE(real.JoinProxySession(&receiver, 0x0100007F, 4000, taken, Token, 8, 0));
    EXPECT_EQ(real.GetLastJoinFailure(), Cause::PortInUse);
    // A short token is refused before any socket is made.
    EXPECT_FALSE(real.JoinProxySession(&receiver, 0x0100007F, 4000, 0, Token, 4, 0));
    EXPECT_EQ(real.GetLastJoinFailure(), Cause::Refused);
    closesocket(holder);
    ASSERT_TRUE(real.JoinProxySession(&receiver, 0x0100007F, 4000, taken, Token, 8, 0));
    EXPECT_EQ(real.GetLastJoinFailure(), Cause::None);
    EXPECT_TRUE(real.CloseSession());
    WSACleanup();
}

TEST_F(GameNetSessionTest, CloseSessionFreesStationsRingAndCounters) {
    JoinClient();
    ASSERT_TRUE(Send({20, 1, 2}, NETMSGFLAG_GUARANTEED | NETMSGFLAG_SENDNOW));
    manager.Turn(Now());
    ASSERT_TRUE(manager.CloseSession());
    manager.fake = nullptr;  // gone with the session
    EXPECT_EQ(manager.Connection(), nullptr);
    EXPECT_EQ(manager.GetStation(1), nullptr);
    EXPECT_EQ(manager.GetStationCount(), 0);
    EXPECT_EQ(manager.GetRingSize(), 0);
    EXPECT_EQ(manager.GetRole(), GAMENETMGR::RoleNone);
    EXPECT_EQ(manager.Receiver(), nullptr);
    EXPECT_EQ(manager.GetBytesPerSecond(255), 0u);
    EXPECT_FALSE(Send({20}, NETMSGFLAG_GUARANTEED));
}

// --- the send thread's turn, run by the test under the fake clock ---

TEST_F(GameNetSessionTest, EachTurnRenewsTheAllowanceFromTheTrafficOfTwoPeriods) {
    JoinClient();
    GAMENETSTATION* server = manager.Record(1);
    std::uint32_t now = Now();
    // Without traffic the allowance returns to (100000 / 8) * 2.
    server->allowance = 7;
    manager.Turn(now += 125);
    EXPECT_EQ(server->allowance, 25000);
    EXPECT_EQ(server->lastAllowanceTime, now);

    // 1000 bytes this period: ((0 + 1000) / 2 * 200) / 125 = 800 used.
    server->bytesThisPeriod = 1000;
    manager.Turn(now += 125);
    EXPECT_EQ(server->allowance, 24200);
    EXPECT_EQ(server->bytesPreviousPeriod, 1000);
    EXPECT_EQ(server->bytesThisPeriod, 0);
    // The same bytes count once more as the previous period, then no longer.
    manager.Turn(now += 125);
    EXPECT_EQ(server->allowance, 24200);
    manager.Turn(now += 125);
    EXPECT_EQ(server->allowance, 25000);

    // No time since the last calculation: nothing used, no division.
    server->bytesThisPeriod = 5000;
    manager.Turn(now);
    EXPECT_EQ(server->allowance, 25000);

    // Traffic beyond the base leaves no allowance, never a negative one.
    manager.SetBudget(8000);
    server->bytesThisPeriod = 100000;
    manager.Turn(now += 125);
    EXPECT_EQ(server->allowance, 0);
    manager.Turn(now += 1);
    EXPECT_EQ(server->allowance, 0);
}

TEST_F(GameNetSessionTest, TheSilenceCheckRunsOncePerSecondForEachActiveStation) {
    OpenHost(2);
    BYTE third = 4;
    manager.Notify(NETMESSAGEOBJECTNOTIFY_STATIONCONNECTED, &third, 1);
    const std::uint32_t start = Now();
    for (std::uint32_t turn = 1; turn <= 17; ++turn) manager.Turn(start + turn * 125);
    const auto checks = manager.fake->Checks();
    ASSERT_EQ(checks.size(), 4u);
    EXPECT_EQ(checks[0].station, 2);
    EXPECT_EQ(checks[0].now, start + 1000);
    EXPECT_EQ(checks[1].station, 4);
    EXPECT_EQ(checks[2].now, start + 2000);
    EXPECT_EQ(manager.Record(2)->lastSilenceCheck, start + 2000);
}

TEST_F(GameNetSessionTest, AMissingMessageIsRequestedByTheTurnAfterItsThreshold) {
    JoinClient();
    const std::uint32_t gap = Now();
    ASSERT_TRUE(manager.AddGap(1, 7, gap));
    manager.Turn(gap + GAMENETMGR::RequestFirstMs - 1);
    EXPECT_TRUE(manager.fake->Packets().empty());
    manager.Turn(gap + GAMENETMGR::RequestFirstMs);
    const auto packets = manager.fake->Packets();
    ASSERT_EQ(packets.size(), 1u);
    // A plain request [1][7] in a packet that carries no guaranteed number yet.
    const Bytes request{4, 0, 0, 1, 0, 3, 0, NETMGRMSG_REQUESTMSG, 7, 0};
    EXPECT_EQ(packets[0].bytes, request);
    EXPECT_EQ(manager.GetResendCount(255), 1);
}

TEST_F(GameNetSessionTest, WhileSuspendedTurnsOnlyRefreshAllowancesAndClearOutOfSync) {
    JoinClient();
    GAMENETSTATION* server = manager.Record(1);
    const std::uint32_t gap = Now();
    ASSERT_TRUE(manager.AddGap(1, 7, gap));
    server->outOfSync = 1;
    server->bytesThisPeriod = 3000;
    server->bytesPreviousPeriod = 3000;
    server->allowance = 1;
    manager.SetTrafficBytes(999);
    manager.Receive(GAMENETMGR::MsgSuspendChecks, 0, nullptr);
    for (std::uint32_t t = 1; t <= 20; ++t) manager.Turn(gap + t * 1000);
    EXPECT_EQ(server->outOfSync.load(), 0);
    EXPECT_EQ(server->allowance, 25000);
    EXPECT_EQ(server->bytesThisPeriod, 0);
    EXPECT_EQ(server->bytesPreviousPeriod, 0);
    EXPECT_EQ(server->lastAllowanceTime, gap + 20000);
    EXPECT_TRUE(manager.fake->Packets().empty());
    EXPECT_TRUE(manager.fake->Checks().empty());
    EXPECT_EQ(receiver.Count(NETMESSAGEOBJECTNOTIFY_DISCONNECTED), 0);
    EXPECT_TRUE(manager.IsStationActive(1));
    EXPECT_EQ(manager.GetBytesPerSecond(255), 0u);

    // Resumed: the checks run again. The gap is now older than 12 s, so the
    // station is lost.
    manager.Receive(GAMENETMGR::MsgResumeChecks, 0, nullptr);
    manager.Turn(gap + 20125);
    EXPECT_EQ(receiver.Count(NETMESSAGEOBJECTNOTIFY_DISCONNECTED), 2);
}

// Event 5 of the connection manager: a one-byte alive request that leaves at once.
TEST_F(GameNetSessionTest, CheckAliveSendsTheAliveRequestOnlyToAnActiveStationWhileChecksRun) {
    JoinClient();
    BYTE station = 1;
    manager.Notify(NETMESSAGEOBJECTNOTIFY_CHECKALIVE, &station, 1);
    auto packets = manager.fake->Packets();
    ASSERT_EQ(packets.size(), 1u);
    // [4][last 0][check 0 - 0xFFFF][size 1][5]: plain, not numbered.
    EXPECT_EQ(packets[0].bytes, (Bytes{4, 0, 0, 1, 0, 1, 0, NETMGRMSG_ALIVEREQ}));
    EXPECT_EQ(packets[0].station, 1);
    EXPECT_EQ(receiver.Count(NETMESSAGEOBJECTNOTIFY_CHECKALIVE), 1);
    // The request is exempt from the bandwidth check.
    manager.Record(1)->allowance = 0;
    manager.Notify(NETMESSAGEOBJECTNOTIFY_CHECKALIVE, &station, 1);
    EXPECT_EQ(manager.fake->Packets().size(), 2u);

    // Not while suspended, not for a station without an active record, not for a
    // block of another size; the event is passed on all the same.
    manager.Receive(GAMENETMGR::MsgSuspendChecks, 0, nullptr);
    manager.Notify(NETMESSAGEOBJECTNOTIFY_CHECKALIVE, &station, 1);
    manager.Receive(GAMENETMGR::MsgResumeChecks, 0, nullptr);
    BYTE other = 2;
    manager.Notify(NETMESSAGEOBJECTNOTIFY_CHECKALIVE, &other, 1);
    BYTE wide[2] = {1, 0};
    manager.Notify(NETMESSAGEOBJECTNOTIFY_CHECKALIVE, wide, 2);
    manager.Notify(NETMESSAGEOBJECTNOTIFY_CHECKALIVE, nullptr, 1);
    EXPECT_EQ(manager.fake->Packets().size(), 2u);
    EXPECT_EQ(receiver.Count(NETMESSAGEOBJECTNOTIFY_CHECKALIVE), 6);
}

TEST_F(GameNetSessionTest, AClientOutOfSyncIsReportedOnceAsDisconnected) {
    JoinClient();
    const std::uint32_t gap = Now();
    ASSERT_TRUE(manager.AddGap(1, 7, gap));
    manager.Turn(gap + 12001);
    // Told once by the send thread; the receiver hears event 4 twice, as every
    // disconnection reaches it.
    EXPECT_EQ(console.LinesWith("GAMENETMGR [ThreadSend] : NETMESSAGEOBJECTNOTIFY_DISCONNECTED issued. "
                                "Disconnecting from server"),
              1);
    EXPECT_EQ(console.LinesWith("out-of-sync. Msg num 7 more than 12000ms behind"), 1);
    EXPECT_EQ(receiver.Count(NETMESSAGEOBJECTNOTIFY_DISCONNECTED), 2);
    EXPECT_FALSE(manager.IsStationActive(1));
    EXPECT_EQ(manager.GetStationCount(), 0);
    for (std::uint32_t t = 1; t <= 10; ++t) manager.Turn(gap + 12001 + t * 125);
    EXPECT_EQ(receiver.Count(NETMESSAGEOBJECTNOTIFY_DISCONNECTED), 2);
    EXPECT_EQ(console.LinesWith("NETMESSAGEOBJECTNOTIFY_DISCONNECTED issued"), 1);
    // No request was sent for the lost number.
    EXPECT_TRUE(manager.fake->Packets().empty());
}

TEST_F(GameNetSessionTest, AHostStationOutOfSyncIsReportedOnceAsStationDisconnected) {
    OpenHost(3);
    BYTE fourth = 4;
    manager.Notify(NETMESSAGEOBJECTNOTIFY_STATIONCONNECTED, &fourth, 1);
    receiver.Clear();
    manager.Record(3)->outOfSync = 1;
    const std::uint32_t now = Now();
    manager.Turn(now + 125);
    manager.Turn(now + 250);
    EXPECT_EQ(console.LinesWith("NETMESSAGEOBJECTNOTIFY_STATIONDISCONNECTED issued for client 127.0.0.1 (num 3), "
                                "fatal out of sync"),
              1);
    const auto events = receiver.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event, NETMESSAGEOBJECTNOTIFY_STATIONDISCONNECTED);
    EXPECT_EQ(events[0].data.size(), 8u);  // the address of the station byte
    EXPECT_EQ(events[1].event, NETMESSAGEOBJECTNOTIFY_STATIONDISCONNECTED);
    EXPECT_EQ(events[1].data, Bytes{3});
    EXPECT_FALSE(manager.IsStationActive(3));
    EXPECT_TRUE(manager.IsStationActive(4));
    EXPECT_EQ(manager.GetStationCount(), 5);
}

// The server asks for a message whose history slot a later message has taken: the
// old bytes are gone, so nothing is resent and the connection ends, once.
TEST_F(GameNetSessionTest, ARequestForAnOutrunHistorySlotEndsTheConnectionOnceAndResendsNothing) {
    JoinClient();
    for (int i = 1; i <= GAMENETMGR::HistorySize + 1; ++i) {
        // The window keeps number 1's slot until the peer has had its time to ask.
        if (i == GAMENETMGR::HistorySize + 1) clock.AdvanceMs(GAMENETMGR::WindowSettleMs);
        ASSERT_TRUE(Send({50, static_cast<BYTE>(i), static_cast<BYTE>(i >> 8)}, NETMSGFLAG_GUARANTEED));
    }
    ASSERT_TRUE(manager.FlushSend());
    ASSERT_EQ(manager.Record(1)->lastNumberSent, GAMENETMGR::HistorySize + 1);

    // A request the history still answers goes out with the same bytes, numbered 2049.
    const std::uint16_t kept = GAMENETMGR::HistorySize + 1;
    ASSERT_TRUE(manager.Deliver(1, Packet(0, NoMuid, {{NETMGRMSG_REQUESTMSG, BYTE(kept & 0xFF), BYTE(kept >> 8)}})));
    ASSERT_TRUE(manager.FlushSend());
    auto packets = manager.fake->Packets();
    ASSERT_FALSE(packets.empty());
    const Bytes resent{6, 0, NETMGRMSG_RESENDMSG, BYTE(kept & 0xFF), BYTE(kept >> 8), 60, 1, 8};
    const Bytes& last = packets.back().bytes;
    ASSERT_GE(last.size(), 5 + resent.size());
    EXPECT_EQ(Bytes(last.begin() + 5, last.end()), resent);
    const std::size_t before = packets.size();

    // Number 1 shared slot 1 with 2049.
    ASSERT_TRUE(manager.Deliver(1, Packet(0, NoMuid, {{NETMGRMSG_REQUESTMSG, 1, 0}})));
    ASSERT_TRUE(manager.FlushSend());
    EXPECT_EQ(manager.fake->Packets().size(), before);
    EXPECT_EQ(manager.Record(1)->outOfSync.load(), 1);

    const std::uint32_t now = Now();
    for (std::uint32_t t = 1; t <= 5; ++t) manager.Turn(now + t * 125);
    EXPECT_EQ(console.LinesWith("NETMESSAGEOBJECTNOTIFY_DISCONNECTED issued"), 1);
    EXPECT_EQ(receiver.Count(NETMESSAGEOBJECTNOTIFY_DISCONNECTED), 2);
    EXPECT_FALSE(manager.IsStationActive(1));
    EXPECT_EQ(manager.fake->Packets().size(), before);
}

TEST_F(GameNetSessionTest, TheTrafficFigureIsComputedEveryElevenTurns) {
    JoinClient();
    std::uint32_t now = Now();
    // Init asked for a figure on the first turn; a period of no length keeps it at 0.
    manager.SetTrafficBytes(5000);
    manager.Turn(now);
    EXPECT_EQ(manager.GetBytesPerSecond(255), 0u);

    for (int turn = 1; turn <= 10; ++turn) {
        manager.SetTrafficBytes(static_cast<std::uint32_t>(turn) * 1000);
        manager.Turn(now += 125);
        EXPECT_EQ(manager.GetBytesPerSecond(255), 0u) << turn;
    }
    // The eleventh: 11000 bytes in 1250 ms... measured from the start of the period.
    clock.AdvanceMs(1375);
    manager.SetTrafficBytes(11000);
    manager.Turn(now += 125);
    EXPECT_EQ(manager.GetBytesPerSecond(255), 11000u * 1000 / 1375);

    // A fast link does not wrap the figure.
    const std::uint32_t start = Now();
    for (int turn = 1; turn <= 10; ++turn) manager.Turn(start + turn);
    manager.SetTrafficBytes(50'000'000);
    manager.Turn(start + 1000);
    EXPECT_EQ(manager.GetBytesPerSecond(255), 50'000'000u);
}

// --- ShutdownConnection ---

TEST_F(GameNetSessionTest, ShutdownConnectionNeedsAClientWithAnActiveServer) {
    EXPECT_FALSE(manager.ShutdownConnection(255));
    OpenHost(1);
    EXPECT_FALSE(manager.ShutdownConnection(255));
    EXPECT_TRUE(manager.fake->Packets().empty());
    ASSERT_TRUE(manager.CloseSession());
    ASSERT_TRUE(manager.JoinProxySession(&receiver, 0x0100007F, 4000, 0, Token, 8, 0));
    EXPECT_FALSE(manager.ShutdownConnection(255));  // not validated yet
    EXPECT_EQ(manager.fake->polls, 0);
    EXPECT_EQ(clock.SleptMs(), 0u);
}

TEST_F(GameNetSessionTest, ShutdownConnectionFlushesAndSendsTheFinalNumber) {
    JoinClient();
    ASSERT_TRUE(Send({20, 1}, NETMSGFLAG_GUARANTEED));
    ASSERT_TRUE(manager.fake->Packets().empty());
    EXPECT_TRUE(manager.ShutdownConnection(255));
    const auto packets = manager.fake->Packets();
    ASSERT_EQ(packets.size(), 2u);
    const auto check1 = static_cast<std::uint16_t>(1 - NoMuid);
    EXPECT_EQ(packets[0].bytes, (Bytes{4, 1, 0, BYTE(check1), BYTE(check1 >> 8), 5, 0, 3, 1, 0, 30, 1}));
    const auto check2 = static_cast<std::uint16_t>(2 - NoMuid);
    EXPECT_EQ(packets[1].bytes,
              (Bytes{4, 2, 0, BYTE(check2), BYTE(check2 >> 8), 6, 0, 3, 2, 0, NETMGRMSG_FINALMSG, 1, 0}));
    EXPECT_EQ(manager.Record(1)->remoteFinalNumber, 0xFFFF);
    EXPECT_GE(manager.fake->polls, 2);
    EXPECT_EQ(clock.SleptMs(), 0u);
}

TEST_F(GameNetSessionTest, ShutdownConnectionDoesNotReceiveWhenTheConnectionReceivesOnItsOwn) {
    JoinClient(2);
    EXPECT_TRUE(manager.ShutdownConnection(255));
    EXPECT_EQ(manager.fake->polls, 0);
}

TEST_F(GameNetSessionTest, ShutdownConnectionWaitsOnTheFakeClockForMissingMessages) {
    JoinClient();
    // The server's packet says it sent number 2; 1 and 2 are missing.
    ASSERT_TRUE(manager.Deliver(1, Packet(2, NoMuid, {})));
    ASSERT_EQ(manager.Record(1)->oooCount, 2);
    // The third poll brings both, the first one resent.
    manager.fake->onPoll = [&](int poll) {
        if (poll != 3) return;
        manager.Deliver(1, Packet(2, NoMuid, {Numbered(NETMGRMSG_RESENDMSG, 1, {30}), Numbered(3, 2, {31})}));
    };
    const std::uint32_t start = Now();
    EXPECT_TRUE(manager.ShutdownConnection(255));
    EXPECT_EQ(manager.Record(1)->oooCount, 0);
    EXPECT_EQ(receiver.Messages().size(), 2u);
    // Two polls in the flush and the first wait, one sleep of 50 ms, then the third.
    EXPECT_EQ(clock.SleptMs(), 50u);
    EXPECT_EQ(Now() - start, 50u);
}

TEST_F(GameNetSessionTest, ShutdownConnectionGivesUpAfterThreeSecondsOfTheFakeClock) {
    JoinClient();
    ASSERT_TRUE(manager.Deliver(1, Packet(1, NoMuid, {})));
    const std::uint32_t start = Now();
    const auto real = std::chrono::steady_clock::now();
    EXPECT_FALSE(manager.ShutdownConnection(255));
    EXPECT_GE(Now() - start, GAMENETMGR::ShutdownWaitMs);
    EXPECT_LE(Now() - start, GAMENETMGR::ShutdownWaitMs + GAMENETMGR::ShutdownSleepMs);
    EXPECT_LT(std::chrono::steady_clock::now() - real, std::chrono::milliseconds(1000));
    EXPECT_EQ(console.LinesWith("GAMENETMGR [ShutdownConnection] : Shutdown failed: LastRcvMsg 1, "
                                "RemoteFinalSendMsg 65535"),
              1);
}

TEST_F(GameNetSessionTest, ShutdownConnectionFailsWhenTheServerIsLostOnTheWay) {
    JoinClient();
    ASSERT_TRUE(manager.Deliver(1, Packet(1, NoMuid, {})));
    manager.fake->onPoll = [&](int poll) {
        if (poll == 4) manager.Notify(NETMESSAGEOBJECTNOTIFY_DISCONNECTED, nullptr, 0);
    };
    EXPECT_FALSE(manager.ShutdownConnection(255));
    EXPECT_LT(clock.SleptMs(), 200u);
    EXPECT_EQ(console.LinesWith("ShutdownConnection lost the server"), 1);
}

// --- the send thread: its real thread ---

TEST_F(GameNetSessionTest, TheSendThreadRunsTurnsAndCloseSessionEndsItCooperatively) {
    manager.realThread = true;
    JoinClient();
    ASSERT_TRUE(manager.ThreadRunning());
    // Past the silence period: the next turn checks station 1.
    clock.AdvanceMs(1000);
    EXPECT_TRUE(WaitUntil([&] { return !manager.fake->Checks().empty(); }, 5000));
    const auto checks = manager.fake->Checks();
    ASSERT_FALSE(checks.empty());
    EXPECT_EQ(checks.front().station, 1);
    EXPECT_EQ(checks.front().now, Now());

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(manager.CloseSession());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_FALSE(manager.ThreadRunning());
    EXPECT_FALSE(manager.StopRequested());
    EXPECT_EQ(console.LinesWith("Send thread terminated"), 0);

    // A new session starts a new thread, and the destructor's shutdown ends it.
    JoinClient();
    EXPECT_TRUE(manager.ThreadRunning());
    EXPECT_TRUE(manager.Shutdown());
    EXPECT_FALSE(manager.ThreadRunning());
    EXPECT_EQ(console.LinesWith("Send thread terminated"), 0);
}

// A turn that needs the manager lock while the session closes (here: the silence
// check asks for an alive request, which is sent under that lock) must be able to
// finish: the thread is stopped before the lock is taken, and never given up.
TEST_F(GameNetSessionTest, ATurnWaitingForTheManagerLockDoesNotHoldUpCloseSession) {
    manager.realThread = true;
    JoinClient();
    std::atomic<bool> entered{false};
    std::atomic<bool> sawStop{false};
    std::atomic<bool> aliveSent{false};
    FakeConnection* fake = manager.fake;
    fake->onCheck = [&](DWORD, int station) {
        entered = true;
        // Holds the turn until the session is being closed (bounded in real time).
        sawStop = WaitUntil([&] { return manager.StopRequested(); }, 5000);
        BYTE number = static_cast<BYTE>(station);
        manager.Notify(NETMESSAGEOBJECTNOTIFY_CHECKALIVE, &number, 1);
        const auto packets = fake->Packets();
        aliveSent = !packets.empty() && packets.back().bytes.back() == NETMGRMSG_ALIVEREQ;
    };
    clock.AdvanceMs(1000);
    ASSERT_TRUE(WaitUntil([&] { return entered.load(); }, 5000));

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(manager.CloseSession());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_TRUE(sawStop.load());
    EXPECT_EQ(console.LinesWith("Send thread terminated"), 0);
    EXPECT_FALSE(manager.ThreadRunning());
    EXPECT_TRUE(aliveSent.load());
}

// A turn stuck past every stop budget: the session's locks, stations and ring are what
// the thread goes on using, so the close waits for it instead of giving it up.
TEST_F(GameNetSessionTest, CloseSessionWaitsForASendThreadStuckPastItsBudget) {
    manager.realThread = true;
    manager.ShortenStopWaits(20, 20);
    JoinClient();
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> usedAfter{false};
    FakeConnection* fake = manager.fake;
    fake->onCheck = [&](DWORD, int station) {
        entered = true;
        WaitUntil([&] { return release.load(); }, 20000);
        // The turn goes on with the session's records once it is let go.
        usedAfter = manager.Record(station) != nullptr && manager.Record(station)->lock != nullptr;
    };
    clock.AdvanceMs(1000);
    ASSERT_TRUE(WaitUntil([&] { return entered.load(); }, 5000));

    auto closing = std::async(std::launch::async, [&] { return manager.CloseSession(); });
    // Past the first budget and a reminder, the close still waits.
    ASSERT_TRUE(WaitUntil([&] { return console.LinesWith("waiting for it to end") >= 2; }, 5000));
    EXPECT_EQ(console.LinesWith("Send thread terminated"), 1);
    EXPECT_EQ(closing.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    release = true;
    ASSERT_EQ(closing.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(closing.get());
    EXPECT_TRUE(usedAfter.load()) << "the records outlived the thread's turn";
    EXPECT_FALSE(manager.ThreadRunning());
    EXPECT_FALSE(manager.StopRequested());
}

// A receiver that closes the session when it hears of the lost server does so on the
// send thread itself: the thread must neither wait for itself nor run on.
TEST_F(GameNetSessionTest, AReceiverMayCloseTheSessionFromTheSendThreadsNotification) {
    manager.realThread = true;
    JoinClient();
    std::atomic<bool> closed{false};
    receiver.onEvent = [&](const RecordingReceiver::Event& event) {
        if (event.event == NETMESSAGEOBJECTNOTIFY_DISCONNECTED && !closed) closed = manager.CloseSession();
    };
    manager.Record(1)->outOfSync = 1;
    ASSERT_TRUE(WaitUntil([&] { return closed.load(); }, 5000));
    EXPECT_EQ(receiver.Count(NETMESSAGEOBJECTNOTIFY_DISCONNECTED), 1);
    receiver.onEvent = nullptr;

    // The next session collects the ended thread and starts its own.
    JoinClient();
    EXPECT_TRUE(manager.ThreadRunning());
    ASSERT_TRUE(manager.CloseSession());
    EXPECT_FALSE(manager.ThreadRunning());
    EXPECT_EQ(console.LinesWith("Send thread terminated"), 0);
    EXPECT_EQ(console.LinesWith("did not stop"), 0);
}

// --- the real path: sockets on 127.0.0.1 ---

class GameNetSessionLoopbackTest : public GameNetSessionTest {
protected:
    void SetUp() override {
        GameNetSessionTest::SetUp();
        manager.realConnection = true;
        manager.realThread = true;
    }
    // Polls the manager until done() holds, bounded in real time.
    static bool PollUntil(GAMENETMGR& subject, const std::function<bool()>& done, int timeoutMs = 3000) {
        return testsupport::PollUntil([&] { subject.Poll(0); }, done, timeoutMs);
    }
};

TEST_F(GameNetSessionLoopbackTest, JoinProxySessionIsValidatedAndCarriesAGuaranteedMessageToThePeer) {
    testsupport::ProxyPeer peer;
    ASSERT_TRUE(peer.IsOpen());
    ASSERT_TRUE(manager.JoinProxySession(&receiver, peer.Address(), peer.Port(), 0, Token, 8, 0));
    ASSERT_TRUE(PollUntil(manager, [&] { return receiver.Count(NETMESSAGEOBJECTNOTIFY_CONNECTED) > 0; }));
    EXPECT_TRUE(manager.IsStationActive(1));
    EXPECT_EQ(manager.GetConnectionId(), 3);
    // The validate reply's MUID came as event 7, after the station was added.
    ASSERT_TRUE(PollUntil(manager, [&] { return manager.GetStation(1)->muid == 0x2345; }));
    // Not waiting, the join sends its request three times and the peer answers each;
    // every reply validates again and starts station 1 over at number 0. The message
    // waits for the client's answer to all three, so that no late reply renumbers what
    // follows it.
    ASSERT_TRUE(peer.WaitFor([&] { return peer.Requests() >= 3; }));
    ASSERT_TRUE(PollUntil(manager, [&] { return peer.GoodAnswers() >= 3; }));
    EXPECT_EQ(receiver.Count(NETMESSAGEOBJECTNOTIFY_CONNECTED), 3);

    ASSERT_TRUE(Send({20, 0xAA, 0xBB, 0xCC}, NETMSGFLAG_GUARANTEED | NETMSGFLAG_SENDNOW));
    ASSERT_TRUE(peer.WaitFor([&] { return !peer.GameData().empty(); }));
    const auto check = static_cast<std::uint16_t>(1 - 0x2345);
    const Bytes expected{4, 1, 0, static_cast<BYTE>(check), static_cast<BYTE>(check >> 8), 7, 0, 3, 1, 0,
                         30, 0xAA, 0xBB, 0xCC};
    EXPECT_EQ(peer.GameData().front(), expected);

    // The orderly end: nothing is missing, so the final number goes out and the
    // shutdown is done.
    EXPECT_TRUE(manager.ShutdownConnection(255));
    const auto finalCheck = static_cast<std::uint16_t>(2 - 0x2345);
    const Bytes finalPacket{4, 2, 0, static_cast<BYTE>(finalCheck), static_cast<BYTE>(finalCheck >> 8), 6, 0, 3, 2,
                            0, NETMGRMSG_FINALMSG, 1, 0};
    // The send thread's turns add nothing numbered: at most, after seconds of the peer's
    // silence, an alive request, which takes no number and leaves in a packet of its own.
    EXPECT_TRUE(peer.WaitFor([&] {
        const auto data = peer.GameData();
        return std::find(data.begin() + 1, data.end(), finalPacket) != data.end();
    }, 5000)) << [&] {
        std::string seen;
        for (const auto& packet : peer.GameData()) {
            seen += "\n ";
            for (BYTE b : packet) seen += " " + std::to_string(b);
        }
        return "packets the peer got:" + seen;
    }();

    ASSERT_TRUE(manager.CloseSession());
    EXPECT_FALSE(manager.IsSessionOpen());
    EXPECT_EQ(console.LinesWith("Send thread terminated"), 0);
    // The peer hears the goodbye datagram.
    EXPECT_TRUE(peer.WaitFor([&] {
        for (const auto& other : peer.Others())
            if (other == Bytes{8}) return true;
        return false;
    }));
}

// A validate reply after a guaranteed message validates the connection again, and
// station 1 starts over: the final message is numbered 1 again and claims 0. These are
// the bytes a peer gets when a client sends before every reply to its join is in.
TEST_F(GameNetSessionLoopbackTest, ALateValidateReplyStartsTheNumberingToThePeerOver) {
    testsupport::ProxyPeer peer;
    ASSERT_TRUE(peer.IsOpen());
    ASSERT_TRUE(manager.JoinProxySession(&receiver, peer.Address(), peer.Port(), 0, Token, 8, 0));
    ASSERT_TRUE(peer.WaitFor([&] { return peer.Requests() >= 3; }));
    ASSERT_TRUE(PollUntil(manager, [&] { return peer.GoodAnswers() >= 3; }));
    ASSERT_TRUE(Send({20, 0xAA, 0xBB, 0xCC}, NETMSGFLAG_GUARANTEED | NETMSGFLAG_SENDNOW));
    ASSERT_TRUE(peer.WaitFor([&] { return !peer.GameData().empty(); }));
    EXPECT_EQ(manager.GetStation(1)->lastNumberSent, 1);

    ASSERT_TRUE(peer.SendValidateReply(3));
    ASSERT_TRUE(PollUntil(manager, [&] { return peer.GoodAnswers() >= 4; }));
    EXPECT_EQ(receiver.Count(NETMESSAGEOBJECTNOTIFY_CONNECTED), 4);
    EXPECT_EQ(manager.GetStation(1)->lastNumberSent, 0);
    EXPECT_EQ(manager.GetStation(1)->muid, 0x2345);  // the reply carried it again

    EXPECT_TRUE(manager.ShutdownConnection(255));
    const auto check = static_cast<std::uint16_t>(1 - 0x2345);
    const Bytes again{4, 1, 0, static_cast<BYTE>(check), static_cast<BYTE>(check >> 8), 6, 0, 3, 1, 0,
                      NETMGRMSG_FINALMSG, 0, 0};
    ASSERT_TRUE(peer.WaitFor([&] { return peer.GameData().size() >= 2; }));
    EXPECT_EQ(peer.GameData()[1], again);
    ASSERT_TRUE(manager.CloseSession());
}

// Flags 2: the connection manager receives on a thread of its own, so nothing polls,
// not even the shutdown.
TEST_F(GameNetSessionLoopbackTest, AProxySessionWithItsOwnReceiveThreadNeedsNoPolling) {
    testsupport::ProxyPeer peer;
    ASSERT_TRUE(peer.IsOpen());
    ASSERT_TRUE(manager.JoinProxySession(&receiver, peer.Address(), peer.Port(), 0, Token, 8, 2));
    EXPECT_FALSE(manager.Poll(0));  // the receive thread does it
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(NETMESSAGEOBJECTNOTIFY_CONNECTED) > 0; }, 3000));
    ASSERT_TRUE(WaitUntil([&] { return manager.GetStation(1)->muid == 0x2345; }, 3000));
    // All three validate replies handled: a late one would start station 1 over while
    // the shutdown runs.
    ASSERT_TRUE(peer.WaitFor([&] { return peer.Requests() >= 3 && peer.GoodAnswers() >= 3; }));

    // Game data from the server reaches the receiver on that thread, type restored.
    const auto check = static_cast<std::uint16_t>(1 - 0x2345);
    ASSERT_TRUE(peer.SendGameData(
        {4, 1, 0, static_cast<BYTE>(check), static_cast<BYTE>(check >> 8), 6, 0, 3, 1, 0, 35, 0x10, 0x20}));
    ASSERT_TRUE(WaitUntil([&] { return !receiver.Messages().empty(); }, 3000));
    EXPECT_EQ(receiver.Messages().front().bytes, (Bytes{25, 0x10, 0x20}));

    EXPECT_TRUE(manager.ShutdownConnection(255));
    ASSERT_TRUE(peer.WaitFor([&] { return !peer.GameData().empty(); }));
    const Bytes final = peer.GameData().back();
    ASSERT_EQ(final.size(), 13u);
    EXPECT_EQ(Bytes(final.begin() + 7, final.end()), (Bytes{3, 1, 0, NETMGRMSG_FINALMSG, 0, 0}));
    ASSERT_TRUE(manager.CloseSession());
    EXPECT_EQ(console.LinesWith("Send thread terminated"), 0);
}

TEST_F(GameNetSessionLoopbackTest, AHostAndAClientOnLoopbackExchangeGuaranteedMessagesBothWays) {
    const BYTE description[] = {'a', 'r', 'e', 'n', 'a'};
    RecordingReceiver hostReceiver;
    ASSERT_TRUE(manager.OpenSession(&hostReceiver, description, 5, 0));
    auto* hostConnection = dynamic_cast<WINSOCKMGR*>(manager.Connection());
    ASSERT_NE(hostConnection, nullptr);
    const DWORD port = hostConnection->GetReceivePort();
    ASSERT_NE(port, 0u);

    TestManager client;
    client.realConnection = true;
    client.realThread = true;
    ASSERT_TRUE(client.Init(&context));
    WINSOCKSESSION session(htonl(INADDR_LOOPBACK), port);
    // Flag 1: the join waits for the host to accept.
    ASSERT_TRUE(client.JoinSession(&receiver, &session, 0, 1));
    EXPECT_EQ(receiver.Count(NETMESSAGEOBJECTNOTIFY_CONNECTED), 1);
    EXPECT_TRUE(client.IsStationActive(1));
    // The station is added before the receiver hears of it.
    ASSERT_TRUE(WaitUntil([&] { return hostReceiver.Count(NETMESSAGEOBJECTNOTIFY_STATIONCONNECTED) == 1; }, 3000));
    EXPECT_TRUE(manager.IsStationActive(1));

    // Client to host: the host's receive thread hands it over.
    Bytes up{40, 1, 2, 3, 4};
    NETMESSAGE upMessage{static_cast<std::int32_t>(up.size()), up.data(), 1};
    ASSERT_TRUE(client.SendToStation(1, &upMessage, 100, NETMSGFLAG_GUARANTEED | NETMSGFLAG_SENDNOW));
    ASSERT_TRUE(WaitUntil([&] { return !hostReceiver.Messages().empty(); }, 3000));
    EXPECT_EQ(hostReceiver.Messages().front().station, 1);
    EXPECT_EQ(hostReceiver.Messages().front().bytes, (Bytes{40, 1, 2, 3, 4}));

    // Host to client: the client polls.
    ASSERT_TRUE(Send({41, 9, 8, 7}, NETMSGFLAG_GUARANTEED | NETMSGFLAG_SENDNOW));
    ASSERT_TRUE(PollUntil(client, [&] { return !receiver.Messages().empty(); }));
    EXPECT_EQ(receiver.Messages().front().bytes, (Bytes{41, 9, 8, 7}));
    EXPECT_EQ(client.GetStation(1)->lastNumberReceived, 1);
    EXPECT_EQ(manager.GetStation(1)->lastNumberReceived, 1);

    // The client leaves: the host loses the station.
    ASSERT_TRUE(client.CloseSession());
    ASSERT_TRUE(WaitUntil([&] { return hostReceiver.Count(NETMESSAGEOBJECTNOTIFY_STATIONDISCONNECTED) == 2; }, 3000));
    EXPECT_FALSE(manager.IsStationActive(1));
    ASSERT_TRUE(manager.CloseSession());
    EXPECT_EQ(console.LinesWith("Send thread terminated"), 0);
}

// The host's receive thread hands a message to a receiver that answers it from its
// handler while the session is being closed: the close stops that thread before it
// takes the manager lock, so the answer goes out and the thread ends in time.
TEST_F(GameNetSessionLoopbackTest, AnAnswerFromTheReceiveThreadDoesNotHoldUpCloseSession) {
    const BYTE description[] = {'h'};
    RecordingReceiver hostReceiver;
    ASSERT_TRUE(manager.OpenSession(&hostReceiver, description, 1, 0));
    const DWORD port = dynamic_cast<WINSOCKMGR*>(manager.Connection())->GetReceivePort();
    TestManager client;
    client.realConnection = true;
    client.realThread = true;
    ASSERT_TRUE(client.Init(&context));
    WINSOCKSESSION session(htonl(INADDR_LOOPBACK), port);
    ASSERT_TRUE(client.JoinSession(&receiver, &session, 0, 1));
    ASSERT_TRUE(WaitUntil([&] { return manager.IsStationActive(1); }, 3000));

    std::atomic<bool> entered{false};
    std::atomic<bool> answered{true};
    hostReceiver.onMessage = [&](BYTE station, const Bytes&) {
        entered = true;
        // Long enough for the close to begin.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Bytes answer{42, 1};
        NETMESSAGE message{2, answer.data(), station};
        answered = manager.SendToStation(station, &message, 100, NETMSGFLAG_GUARANTEED | NETMSGFLAG_SENDNOW);
    };
    Bytes up{40, 1};
    NETMESSAGE upMessage{2, up.data(), 1};
    ASSERT_TRUE(client.SendToStation(1, &upMessage, 100, NETMSGFLAG_GUARANTEED | NETMSGFLAG_SENDNOW));
    ASSERT_TRUE(WaitUntil([&] { return entered.load(); }, 3000));

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(manager.CloseSession());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_TRUE(answered.load());
    EXPECT_FALSE(manager.IsSessionOpen());
    EXPECT_EQ(logs.ErrorLog().find("rcv thread terminated"), std::string::npos);
    ASSERT_TRUE(client.CloseSession());
}

}  // namespace
