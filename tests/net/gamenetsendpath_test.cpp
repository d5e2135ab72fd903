// The send path of one message where it meets the rest of a session: another thread
// flushing and sending on the same station, stations that go and come back between two
// sends, plain traffic beside the guaranteed copies a resend needs, and guaranteed
// messages that waited for the window going out ahead of a new one.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/commandparser.h"
#include "host/hostcontext.h"
#include "net/gamenetmgr.h"
#include "tests/support/fake_clock.h"
#include "tests/support/gamepacket.h"
#include "tests/support/logfolder.h"
#include "tests/support/proxypeer.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/sessionmanager.h"
#include "tests/support/stubconnection.h"

namespace {

using Bytes = std::vector<BYTE>;
using Sub = testsupport::GamePacketSub;

// The message of one index: a game type, the index, then bytes that follow from both;
// sizes from 5 to 124 bytes.
Bytes PathMessage(std::uint32_t index) {
    Bytes bytes(5 + index % 120);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(index * 31 + i * 7);
    bytes[0] = static_cast<BYTE>(20 + index % 200);
    for (std::size_t i = 1; i < 5; ++i) bytes[i] = static_cast<BYTE>(index >> (8 * (i - 1)));
    return bytes;
}

// As it travels: the type raised by 10.
Bytes PathWire(std::uint32_t index) {
    Bytes bytes = PathMessage(index);
    bytes[0] = static_cast<BYTE>(bytes[0] + 10);
    return bytes;
}

// The index a message carries (either form).
std::uint32_t PathIndex(const Bytes& bytes) {
    if (bytes.size() < 5) return 0xFFFFFFFF;
    return static_cast<std::uint32_t>(bytes[1] | bytes[2] << 8 | bytes[3] << 16 | bytes[4] << 24);
}

// Ends a helper thread however the test leaves its scope.
class PathThread {
public:
    explicit PathThread(std::function<void(const std::atomic<bool>& stop)> body)
        : thread_([this, body = std::move(body)] { body(stop_); }) {}
    ~PathThread() { Stop(); }
    PathThread(const PathThread&) = delete;
    PathThread& operator=(const PathThread&) = delete;
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A connection manager without sockets that may be handed packets from several threads.
class LockedConnection : public testsupport::StubConnection {
public:
    bool SendPacket(int station, NETMESSAGE* message) override {
        std::lock_guard<std::mutex> hold(lock_);
        packets_.push_back({station, Bytes(message->data, message->data + message->length)});
        return true;
    }
    std::vector<Bytes> PacketsTo(int station) const {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<Bytes> to;
        for (const auto& packet : packets_)
            if (packet.station == station) to.push_back(packet.bytes);
        return to;
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(lock_);
        packets_.clear();
    }

private:
    mutable std::mutex lock_;
    std::vector<testsupport::SentPacket> packets_;
};

class PathManager : public testsupport::SessionManager {
public:
    LockedConnection* UseLockedConnection() {
        auto locked = std::make_unique<LockedConnection>();
        LockedConnection* raw = locked.get();
        connectionManager = std::move(locked);
        return raw;
    }
    bool Deliver(BYTE station, Bytes packet) {
        NETMESSAGE message{static_cast<std::int32_t>(packet.size()), packet.data(), station};
        return NetUpdate(station, &message);
    }
};

// Every sub-message in the datagrams, in the order they left, but the alive requests
// that ask the peer what arrived of many new numbers.
std::vector<Sub> PathSubs(const std::vector<Bytes>& packets) {
    std::vector<Sub> subs;
    for (const auto& packet : packets)
        for (auto& sub : testsupport::UnpackGamePacket(packet))
            if (!(sub.kind == 0 && sub.bytes == Bytes{NETMGRMSG_ALIVEREQ})) subs.push_back(std::move(sub));
    return subs;
}

// A receiver that only counts what the session passes on.
class CountingReceiver : public NETMESSAGEOBJECT {
public:
    bool NetUpdate(BYTE, NETMESSAGE*) override {
        ++messages;
        return true;
    }
    int Notify(BYTE, void*, int) override {
        ++events;
        return 0;
    }
    std::atomic<int> messages{0};
    std::atomic<int> events{0};
};

class GameNetSendPathTest : public testsupport::SessionTest<PathManager> {
protected:
    void Open(BYTE role, std::vector<int> stations) {
        testsupport::SessionSetup setup;
        setup.role = role;
        setup.open = true;
        setup.muid = 0;
        setup.logValue = 0;
        setup.stations = std::move(stations);
        StartSession(setup);
        connection = manager.Connection();
        ASSERT_NE(connection, nullptr);
    }
    bool Send(const Bytes& bytes, std::uint16_t flags, BYTE station) {
        Bytes copy = bytes;
        NETMESSAGE message{static_cast<std::int32_t>(copy.size()), copy.data(), 0};
        const bool sent = manager.SendToStation(station, &message, 100, flags);
        EXPECT_EQ(copy, bytes) << "the caller's bytes are left as they were";
        return sent;
    }
    std::vector<Sub> SubsTo(int station) { return PathSubs(connection->PacketsTo(station)); }

    testsupport::RecordingConnection* connection = nullptr;
};

TEST_F(GameNetSendPathTest, AStationRemovedBetweenTwoSendsGetsNothingMoreAndStartsOverWhenBack) {
    struct Case {
        std::uint16_t flags;
        const char* name;
    };
    for (const Case& c : {Case{NETMSGFLAG_NONE, "plain"}, Case{NETMSGFLAG_NONE | NETMSGFLAG_SENDNOW, "plain, now"},
                          Case{NETMSGFLAG_GUARANTEED, "guaranteed"},
                          Case{NETMSGFLAG_GUARANTEED | NETMSGFLAG_SENDNOW, "guaranteed, now"}}) {
        SCOPED_TRACE(c.name);
        const bool guaranteed = (c.flags & NETMSGFLAG_GUARANTEED) != 0;
        const bool now = (c.flags & NETMSGFLAG_SENDNOW) != 0;
        manager.CloseSession();
        Open(GAMENETMGR::RoleHost, {2, 3});
        const std::int32_t ringBefore = manager.WritePosition();

        ASSERT_TRUE(Send(PathMessage(1), c.flags, 255));
        ASSERT_TRUE(manager.RemoveClient(3));
        ASSERT_TRUE(Send(PathMessage(2), c.flags, 255));
        EXPECT_TRUE(Send(PathMessage(3), c.flags, 3)) << "a station that is gone is skipped";
        ASSERT_TRUE(manager.FlushSend());
        // A plain message is packed from the caller's bytes; a guaranteed one has one
        // ring copy for all its stations.
        EXPECT_EQ(manager.WritePosition() - ringBefore,
                  guaranteed ? static_cast<std::int32_t>(PathMessage(1).size() + PathMessage(2).size()) : 0);

        auto toTwo = SubsTo(2);
        ASSERT_EQ(toTwo.size(), 2u);
        EXPECT_EQ(toTwo[0].bytes, PathWire(1));
        EXPECT_EQ(toTwo[1].bytes, PathWire(2));
        EXPECT_EQ(toTwo[1].number, guaranteed ? 2 : -1);
        // What station 3 had before it went left only if it was to go at once.
        auto toThree = SubsTo(3);
        ASSERT_EQ(toThree.size(), now ? 1u : 0u);
        if (now) {
            EXPECT_EQ(toThree[0].bytes, PathWire(1));
        }

        connection->packets.clear();
        ASSERT_TRUE(manager.AddClient(3));
        ASSERT_TRUE(Send(PathMessage(4), c.flags, 255));
        ASSERT_TRUE(manager.FlushSend());
        toThree = SubsTo(3);
        ASSERT_EQ(toThree.size(), 1u) << "nothing of its earlier packet comes back with it";
        EXPECT_EQ(toThree[0].bytes, PathWire(4));
        EXPECT_EQ(toThree[0].number, guaranteed ? 1 : -1);
        toTwo = SubsTo(2);
        ASSERT_EQ(toTwo.size(), 1u);
        EXPECT_EQ(toTwo[0].number, guaranteed ? 3 : -1);
    }
}

TEST_F(GameNetSendPathTest, PlainTrafficLeavesTheRingSoAGuaranteedCopyIsStillThereToResend) {
    Open(GAMENETMGR::RoleClient, {1});
    manager.MakeRing(4096);
    const Bytes kept = PathMessage(7);
    ASSERT_TRUE(Send(kept, NETMSGFLAG_GUARANTEED, 1));
    // Three times the ring's size of plain messages, flushed as a client's frames do.
    for (std::uint32_t i = 0; i < 300; ++i) {
        Bytes plain(40, static_cast<BYTE>(i));
        plain[0] = 30;
        ASSERT_TRUE(Send(plain, i % 2 ? NETMSGFLAG_NONE : NETMSGFLAG_NONE | NETMSGFLAG_SENDNOW, 1));
        if (i % 25 == 0) {
            ASSERT_TRUE(manager.FlushSend());
        }
    }
    ASSERT_TRUE(manager.FlushSend());
    EXPECT_EQ(manager.Cycles(), 0u);
    EXPECT_EQ(manager.WritePosition(), static_cast<std::int32_t>(kept.size()));
    int plainSeen = 0;
    for (const auto& sub : SubsTo(1)) plainSeen += sub.kind == 0 && sub.bytes.size() == 40 && sub.bytes[0] == 40;
    EXPECT_EQ(plainSeen, 300);

    // The peer asks for number 1 long after: the answer is its own bytes.
    connection->packets.clear();
    ASSERT_TRUE(manager.Deliver(1, {4, 0, 0, 0, 0, 3, 0, NETMGRMSG_REQUESTMSG, 1, 0}));
    ASSERT_TRUE(manager.FlushSend());
    const auto answer = SubsTo(1);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].kind, NETMGRMSG_RESENDMSG);
    EXPECT_EQ(answer[0].number, 1);
    EXPECT_EQ(answer[0].bytes, PathWire(7));
    EXPECT_EQ(manager.Record(1)->outOfSync, 0);
    EXPECT_EQ(manager.Record(1)->resent, 1u);
}

TEST_F(GameNetSendPathTest, MessagesThatWaitedGoOutAheadOfTheNewOneWithTheirOwnCopies) {
    // One target releases under its own lock; several release all before the shared copy.
    for (const std::vector<BYTE>& targets : {std::vector<BYTE>{1}, std::vector<BYTE>{1, 2}}) {
        SCOPED_TRACE(targets.size());
        manager.CloseSession();
        Open(GAMENETMGR::RoleHost, {1, 2});
        for (int i = 1; i <= GAMENETMGR::HistorySize; ++i)
            ASSERT_TRUE(Send({30, static_cast<BYTE>(i), static_cast<BYTE>(i >> 8)}, NETMSGFLAG_GUARANTEED, 1));
        ASSERT_TRUE(manager.FlushSend());
        connection->packets.clear();
        for (std::uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(Send(PathMessage(i), NETMSGFLAG_GUARANTEED, 1));
        ASSERT_EQ(manager.Record(1)->waiting.size(), 3u);
        EXPECT_TRUE(connection->packets.empty());

        // The oldest slots have gone unasked for long enough: the next send lets them go.
        clock.AdvanceMs(GAMENETMGR::WindowSettleMs);
        Bytes fresh = PathMessage(3);
        NETMESSAGE message{static_cast<std::int32_t>(fresh.size()), fresh.data(), 0};
        ASSERT_TRUE(manager.SendMessage(targets.data(), static_cast<std::uint16_t>(targets.size()), &message, 100,
                                        NETMSGFLAG_GUARANTEED));
        EXPECT_TRUE(manager.Record(1)->waiting.empty());
        ASSERT_TRUE(manager.FlushSend());

        const auto toOne = SubsTo(1);
        ASSERT_EQ(toOne.size(), 4u);
        for (std::uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(toOne[i].number, GAMENETMGR::HistorySize + 1 + static_cast<int>(i)) << i;
            EXPECT_EQ(toOne[i].bytes, PathWire(i)) << i;
            // A resend finds each of them whole in the ring.
            const GAMENETHISTORYENTRY& entry = manager.Record(1)->history[1 + i];
            ASSERT_EQ(entry.number, GAMENETMGR::HistorySize + 1 + static_cast<int>(i));
            EXPECT_EQ(Bytes(manager.Ring() + entry.offset, manager.Ring() + entry.offset + entry.length),
                      PathWire(i))
                << i;
        }
        if (targets.size() == 2) {
            const auto toTwo = SubsTo(2);
            ASSERT_EQ(toTwo.size(), 1u);
            EXPECT_EQ(toTwo[0].number, 1);
            EXPECT_EQ(toTwo[0].bytes, PathWire(3));
            EXPECT_EQ(manager.Record(2)->history[1].offset, manager.Record(1)->history[4].offset) << "one copy";
        }
    }
}

// The connection's receive thread drops station 3 and lets it join again, over and over,
// while the main thread sends to every station and to 3 alone.
TEST(GameNetSendPathThreadTest, AStationComingAndGoingUnderTheSendsLeavesTheOthersWholeAndItsOwnPacketsSound) {
    testfiles::LogFolder logs;
    COMMANDPARSER parser{nullptr};
    parser.SetVariable("net_logvalue", 0);
    HOSTCONTEXT context{};
    context.commandParser = &parser;
    CountingReceiver screen;
    PathManager manager;
    ASSERT_TRUE(manager.Init(&context));
    manager.SetBudget(1u << 30);  // no plain message is dropped for bandwidth
    testsupport::SessionSetup setup;
    setup.role = GAMENETMGR::RoleHost;
    setup.open = true;
    setup.connection = false;
    setup.muid = 0;
    setup.stations = {2, 3};
    ASSERT_TRUE(manager.Prepare(setup, &screen));
    LockedConnection* connection = manager.UseLockedConnection();

    // Few enough guaranteed ones for station 2 that none waits for the window.
    constexpr std::uint32_t kSends = 4000;
    const std::uint16_t kFlags[] = {NETMSGFLAG_NONE, NETMSGFLAG_GUARANTEED, NETMSGFLAG_NONE | NETMSGFLAG_SENDNOW,
                                    NETMSGFLAG_GUARANTEED | NETMSGFLAG_SENDNOW};
    std::atomic<int> toggles{0};
    {
        PathThread toggler([&](const std::atomic<bool>& stop) {
            BYTE station = 3;
            while (!stop && toggles < 1000000) {
                manager.Notify(NETMESSAGEOBJECTNOTIFY_STATIONDISCONNECTED, &station, 1);
                manager.Notify(NETMESSAGEOBJECTNOTIFY_STATIONCONNECTED, &station, 1);
                ++toggles;
            }
        });
        for (std::uint32_t i = 0; i < kSends; ++i) {
            Bytes bytes = PathMessage(i);
            NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), 0};
            ASSERT_TRUE(manager.SendToStation(i % 3 == 0 ? 3 : 255, &message, 100, kFlags[i % 4])) << i;
            if (i % 16 == 15) {
                ASSERT_TRUE(manager.FlushSend());
            }
            // The toggles and the sends overlap.
            if (i == kSends / 2) {
                for (int spin = 0; toggles == 0 && spin < 1000000; ++spin) std::this_thread::yield();
            }
        }
        toggler.Stop();
    }
    EXPECT_GT(toggles.load(), 0);
    ASSERT_TRUE(manager.IsStationActive(3));
    ASSERT_TRUE(manager.FlushSend());

    // Station 2 got everything sent to every station, in order, numbered one after the other.
    std::vector<std::uint32_t> everyStation;
    for (std::uint32_t i = 0; i < kSends; ++i)
        if (i % 3 != 0) everyStation.push_back(i);
    const auto toTwo = PathSubs(connection->PacketsTo(2));
    ASSERT_EQ(toTwo.size(), everyStation.size());
    int number = 0;
    for (std::size_t at = 0; at < toTwo.size(); ++at) {
        const std::uint32_t index = everyStation[at];
        ASSERT_EQ(toTwo[at].bytes, PathWire(index)) << "message " << at << " is index " << PathIndex(toTwo[at].bytes);
        ASSERT_EQ(toTwo[at].number, (kFlags[index % 4] & NETMSGFLAG_GUARANTEED) ? ++number : -1) << index;
    }
    EXPECT_EQ(manager.Record(2)->waiting.size(), 0u);

    // Station 3's datagrams are whole; what is in them was sent, in order, and each life
    // of the station numbers from 1.
    std::uint32_t last = 0;
    bool first = true;
    int lastNumber = 0;
    for (const auto& sub : PathSubs(connection->PacketsTo(3))) {
        const std::uint32_t index = PathIndex(sub.bytes);
        ASSERT_LT(index, kSends);
        EXPECT_EQ(sub.bytes, PathWire(index));
        EXPECT_TRUE(first || index > last) << index << " after " << last;
        if (sub.number >= 0) {
            EXPECT_TRUE(sub.number == 1 || sub.number == lastNumber + 1) << sub.number << " after " << lastNumber;
            lastNumber = sub.number;
        }
        first = false;
        last = index;
        if (::testing::Test::HasFailure()) break;
    }
    manager.CloseSession();
}

// A client on the real connection, its real send thread running, sends from the test's
// thread while a second thread flushes the same packet, asks for alive replies and
// starts send-thread turns: over loopback the peer's session layer takes every message
// once and in the order sent.
class PathClient : public GAMENETMGR {
public:
    // Plain messages are never dropped for bandwidth here.
    void OpenBudget() { settings->budget = 1u << 30; }
};

TEST(GameNetSendPathThreadTest, SendsWhileAnotherThreadFlushesArriveOnceAndInOrderOverLoopback) {
    testfiles::LogFolder logs;
    testsupport::FakeClock clock;
    COMMANDPARSER parser{nullptr};
    parser.SetVariable("net_logvalue", 0);
    HOSTCONTEXT context{};
    context.commandParser = &parser;

    testsupport::ProxyPeerOptions options;
    options.sessionLayer = true;
    testsupport::ProxyPeer peer(options);
    ASSERT_TRUE(peer.IsOpen());
    testsupport::RecordingReceiver screen;
    PathClient client;
    ASSERT_TRUE(client.Init(&context));
    client.OpenBudget();
    auto session = peer.Session(8);
    int length = 0;
    const BYTE* token = session->GetData(&length);
    ASSERT_TRUE(client.JoinProxySession(&screen, session->address, session->port, 0, token, static_cast<BYTE>(length),
                                        1));
    const auto pump = [&](const std::function<bool()>& done, int timeoutMs) {
        return testsupport::PollUntil([&] { client.Poll(0); }, done, timeoutMs);
    };
    ASSERT_TRUE(pump([&] { return client.IsStationActive(1) && peer.SessionLayer()->IsStationActive(3); }, 2000));
    const auto arrived = [&] { return static_cast<std::uint32_t>(peer.SessionMessages().MessageCount()); };

    // A quarter guaranteed, fewer than the window holds, so that none waits for it and
    // the order sent is the order on the wire.
    constexpr std::uint32_t kRounds = 300;
    constexpr std::uint32_t kPerRound = 20;
    const std::uint16_t kFlags[] = {NETMSGFLAG_NONE,
                                    NETMSGFLAG_GUARANTEED,
                                    NETMSGFLAG_NONE,
                                    NETMSGFLAG_NONE | NETMSGFLAG_SENDNOW,
                                    NETMSGFLAG_NONE,
                                    NETMSGFLAG_GUARANTEED | NETMSGFLAG_SENDNOW,
                                    NETMSGFLAG_NONE,
                                    NETMSGFLAG_NONE};
    std::atomic<std::uint32_t> sent{0};
    std::atomic<int> flushes{0};
    {
        PathThread flusher([&](const std::atomic<bool>& stop) {
            std::uint32_t seen = 0;
            BYTE server = GAMENETMGR::ServerStation;
            while (!stop) {
                const std::uint32_t now = sent.load();
                if (now == seen) {
                    std::this_thread::yield();
                    continue;
                }
                seen = now;
                SetEvent(client.GetSendEvent());  // a turn of the send thread, now
                client.FlushSend();
                if (++flushes % 8 == 0) client.Notify(NETMESSAGEOBJECTNOTIFY_CHECKALIVE, &server, 1);
            }
        });
        for (std::uint32_t round = 0; round < kRounds; ++round) {
            for (std::uint32_t k = 0; k < kPerRound; ++k) {
                const std::uint32_t index = round * kPerRound + k;
                Bytes bytes = PathMessage(index);
                NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), 1};
                ASSERT_TRUE(client.SendToStation(1, &message, 100, kFlags[index % 8])) << index;
                ++sent;
            }
            client.FlushSend();
            client.Poll(0);
            // What is on its way lands before the next round, so that the socket never
            // holds more than a round.
            const std::uint32_t total = (round + 1) * kPerRound;
            ASSERT_TRUE(peer.WaitFor([&] { return arrived() >= total; }, 5000))
                << arrived() << " of " << total << " arrived";
            clock.AdvanceMs(10);
        }
        flusher.Stop();
    }
    EXPECT_GT(flushes.load(), 0);
    const auto messages = peer.SessionMessages().Messages();
    ASSERT_EQ(messages.size(), kRounds * kPerRound);
    for (std::uint32_t i = 0; i < messages.size(); ++i) {
        ASSERT_EQ(messages[i].bytes, PathMessage(i)) << "message " << i << " is index " << PathIndex(messages[i].bytes);
    }
    EXPECT_EQ(peer.SessionLayer()->GetStation(3)->oooCount, 0);
    EXPECT_EQ(peer.SessionLayer()->GetCorruptPacketCount(255), 0);
    EXPECT_TRUE(client.IsStationActive(1));
    EXPECT_EQ(client.GetStation(1)->lastNumberSent, kRounds * kPerRound / 4);
    EXPECT_TRUE(client.CloseSession());
}

}  // namespace
