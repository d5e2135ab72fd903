#include "tests/support/linkpeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/srvnetmgr.h"
#include "tests/support/fake_clock.h"
#include "tests/support/rawconnection.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/winsocktest.h"
#include "tests/support/worldpeer.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace linkpeertest {

using testsupport::LinkPeer;
using testsupport::LinkPeerOptions;
using testsupport::RawConnection;
using Bytes = std::vector<BYTE>;

// The two opening registration frames an accepting peer sends on every connection it takes.
constexpr std::size_t kOpening = 12;

// The client's kind of station link to one peer, polled.
class Station {
public:
    explicit Station(CONSOLE* console) : link_(std::make_unique<SRVNETMGR>(console)) {}

    bool Connect(LinkPeer& peer) {
        address_ = peer.Address();
        if (!link_->Init(9000, GetLinkProtocol().c_str(), nullptr, SRVNETMGR::FlagNoListen)) return false;
        const int before = peer.Sends();
        // The link's registration wait sleeps on the clock: each sleep first waits for the opening.
        testsupport::WaitingClock clock([&peer, before] { return peer.Sends() >= before + 2; });
        return link_->Connect(address_);
    }
    bool Send(Bytes message) {
        return link_->Send(address_, SRVNETMESSAGE{static_cast<std::uint16_t>(message.size()), message.data()}, 0);
    }
    // The next whole message, waiting (real time, bounded) for its bytes.
    bool Receive(Bytes& out, int timeoutMs = 3000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < until) {
            std::uint64_t from = 0;
            SRVNETMESSAGE message;
            if (link_->Receive(from, message, 0)) {
                EXPECT_EQ(from, address_);
                out.assign(message.data, message.data + message.length);
                return true;
            }
            SRVSTATION* station = link_->FindStation(address_);
            if (station == nullptr) return false;
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(static_cast<int>(station->socket->GetHandle()), &readable);
            timeval wait{0, 20000};
            select(static_cast<int>(station->socket->GetHandle()) + 1, &readable, nullptr, nullptr, &wait);
        }
        return false;
    }
    bool Open() { return link_->FindStation(address_) != nullptr; }

private:
    std::unique_ptr<SRVNETMGR> link_;
    std::uint64_t address_ = 0;
};

class LinkPeerTest : public testsupport::WinsockTest {
protected:
    // An accepting peer that answers every message with the same bytes, on the connection
    // it came on; a message of {1} first waits until Release.
    std::unique_ptr<LinkPeer> EchoPeer(LinkPeerOptions options) {
        options.onMessage = [this](const Bytes& message) {
            if (message == Bytes{1}) {
                std::unique_lock<std::mutex> lock(mutex_);
                ++holding_;
                changed_.notify_all();
                changed_.wait_for(lock, std::chrono::seconds(5), [this] { return released_; });
                --holding_;
            }
            if (LinkPeer* peer = peer_.load()) peer->SendMessage(message);
        };
        auto peer = std::make_unique<LinkPeer>(std::move(options));
        peer_ = peer.get();
        return peer;
    }
    void TearDown() override {
        Release();
        WinsockTest::TearDown();
    }
    bool WaitHolding(int timeoutMs = 3000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return holding_ > 0; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    testfiles::RecordingConsole console_;
    std::atomic<LinkPeer*> peer_{nullptr};
    std::mutex mutex_;
    std::condition_variable changed_;
    int holding_ = 0;
    bool released_ = false;
};

TEST_F(LinkPeerTest, IdleConnectionsHoldUpNoStationOverAndOver) {
    LinkPeerOptions options;
    options.maxConnections = 8;
    options.totalConnections = 100;
    auto peer = EchoPeer(options);
    ASSERT_TRUE(peer->IsListening());
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 6; ++i) {
        idle.push_back(std::make_unique<RawConnection>(peer->Port()));
        ASSERT_TRUE(idle.back()->Connected());
        // Taken at once and opened, not left in the backlog.
        ASSERT_TRUE(idle.back()->Read(kOpening)) << i;
    }
    for (int round = 0; round < 20; ++round) {
        const auto start = std::chrono::steady_clock::now();
        Station station(&console_);
        ASSERT_TRUE(station.Connect(*peer)) << round;
        ASSERT_TRUE(station.Send({42, static_cast<BYTE>(round)}));
        Bytes answer;
        ASSERT_TRUE(station.Receive(answer, 1000)) << round;
        EXPECT_EQ(answer, (Bytes{42, static_cast<BYTE>(round)}));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << round;
        EXPECT_EQ(peer->CurrentConnection(), 7 + round);
    }
    EXPECT_EQ(peer->Connections(), 26);
    for (auto& connection : idle) EXPECT_TRUE(connection->Quiet(0)) << "the idle ones stay open";
    EXPECT_GE(peer->OpenConnections(), 6);
    EXPECT_EQ(peer->Expired(), 0);
}

TEST_F(LinkPeerTest, AConnectionStuckInItsAnswerHoldsUpNoOther) {
    LinkPeerOptions options;
    options.maxConnections = 4;
    auto peer = EchoPeer(options);
    Station slow(&console_);
    ASSERT_TRUE(slow.Connect(*peer));
    Station other(&console_);
    ASSERT_TRUE(other.Connect(*peer));
    ASSERT_TRUE(slow.Send({1}));
    ASSERT_TRUE(WaitHolding());
    ASSERT_TRUE(other.Send({2, 3}));
    Bytes answer;
    ASSERT_TRUE(other.Receive(answer, 1000));
    EXPECT_EQ(answer, (Bytes{2, 3})) << "answered on its own connection";
    Release();
    ASSERT_TRUE(slow.Receive(answer));
    EXPECT_EQ(answer, (Bytes{1})) << "the held answer goes on the connection it answers, not the newest";
    EXPECT_FALSE(other.Receive(answer, 200));
}

// Each connection has its own stream and registration: bytes cut anywhere on one never
// join the bytes of another.
TEST_F(LinkPeerTest, StreamsOfConnectionsStayApart) {
    LinkPeerOptions options;
    options.maxConnections = 3;
    auto peer = EchoPeer(options);
    Station a(&console_);
    ASSERT_TRUE(a.Connect(*peer));
    RawConnection half(peer->Port());
    ASSERT_TRUE(half.Read(kOpening));
    // Half a frame on the raw connection, then a whole message on the station's.
    ASSERT_TRUE(half.Send({0xFE, 4, 0, 9, 9}));
    ASSERT_TRUE(a.Send({5, 6, 7}));
    Bytes answer;
    ASSERT_TRUE(a.Receive(answer));
    EXPECT_EQ(answer, (Bytes{5, 6, 7}));
    ASSERT_TRUE(half.Send({9, 9}));
    ASSERT_TRUE(peer->WaitMessages(2));
    EXPECT_EQ(peer->Messages()[1], (Bytes{9, 9, 9, 9}));
    EXPECT_EQ(peer->WrongMarkers(), 0);
    EXPECT_TRUE(half.Read(kOpening + 7)) << "its echo came back on it";
}

// Four stations talking at once, their messages interleaved: every echo comes back on
// its own station, whole and in order.
TEST_F(LinkPeerTest, BusyConnectionsSideBySideKeepTheirOwnTraffic) {
    LinkPeerOptions options;
    options.maxConnections = 4;
    auto peer = EchoPeer(options);
    constexpr int kStations = 4;
    constexpr int kMessages = 300;
    std::vector<std::unique_ptr<Station>> stations;
    for (int i = 0; i < kStations; ++i) {
        stations.push_back(std::make_unique<Station>(&console_));
        ASSERT_TRUE(stations.back()->Connect(*peer)) << i;
    }
    const auto message = [](int station, int n) {
        // Lengths vary, so frames cut across reads at every offset.
        Bytes bytes(static_cast<std::size_t>(2 + n % 37), static_cast<BYTE>(n));
        bytes[0] = static_cast<BYTE>(0x40 + station);
        return bytes;
    };
    for (int n = 0; n < kMessages; ++n)
        for (int i = 0; i < kStations; ++i) ASSERT_TRUE(stations[static_cast<std::size_t>(i)]->Send(message(i, n)));
    for (int i = 0; i < kStations; ++i)
        for (int n = 0; n < kMessages; ++n) {
            Bytes answer;
            ASSERT_TRUE(stations[static_cast<std::size_t>(i)]->Receive(answer)) << i << " " << n;
            ASSERT_EQ(answer, message(i, n)) << i << " " << n;
        }
    EXPECT_EQ(peer->Messages().size(), static_cast<std::size_t>(kStations * kMessages));
    EXPECT_EQ(peer->WrongMarkers(), 0);
}

TEST_F(LinkPeerTest, ConnectionsThatNeverRegisterOrGoSilentAreClosed) {
    struct Case {
        const char* name;
        int registerMs;
        int idleMs;
        bool registers;   // a station that registers and speaks once
        Bytes sends;      // a raw connection's bytes (it never registers)
    };
    const Case cases[] = {
        {"never registers, says nothing", 150, 60000, false, {}},
        {"never registers, but talks", 150, 60000, false, {0xFE, 2, 0, 7, 7}},
        {"registers, then goes silent", 60000, 300, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkPeerOptions options;
        options.maxConnections = 4;
        options.registerMs = c.registerMs;
        options.idleMs = c.idleMs;
        std::atomic<int> ended{0};
        options.onConnection = [&ended](int, bool opened) {
            if (!opened) ++ended;
        };
        auto peer = EchoPeer(options);
        const auto start = std::chrono::steady_clock::now();
        if (c.registers) {
            Station station(&console_);
            ASSERT_TRUE(station.Connect(*peer));
            ASSERT_TRUE(station.Send({4}));
            Bytes answer;
            ASSERT_TRUE(station.Receive(answer));
            ASSERT_TRUE(peer->WaitFor([&] { return !peer->Connected(); }, 3000));
            EXPECT_FALSE(station.Receive(answer, 1000));
            EXPECT_FALSE(station.Open()) << "the link saw its end";
        } else {
            RawConnection raw(peer->Port());
            ASSERT_TRUE(raw.Read(kOpening));
            if (!c.sends.empty()) {
                ASSERT_TRUE(raw.Send(c.sends));
            }
            ASSERT_TRUE(raw.EndSeen());
        }
        EXPECT_GE(std::chrono::steady_clock::now() - start,
                  std::chrono::milliseconds(c.registers ? c.idleMs : c.registerMs))
            << "not before its bound";
        EXPECT_EQ(peer->Expired(), 1);
        EXPECT_FALSE(peer->RemoteClosed()) << "the end was this side's";
        ASSERT_TRUE(peer->WaitFor([&] { return ended == 1; }));
        EXPECT_EQ(peer->OpenConnections(), 0);
    }
}

// A bound on one connection leaves the others alone.
TEST_F(LinkPeerTest, AnUnregisteredConnectionIsClosedWhileARegisteredOneStays) {
    LinkPeerOptions options;
    options.maxConnections = 4;
    options.registerMs = 200;
    auto peer = EchoPeer(options);
    Station station(&console_);
    ASSERT_TRUE(station.Connect(*peer));
    RawConnection raw(peer->Port());
    ASSERT_TRUE(raw.EndSeen());
    EXPECT_TRUE(peer->Connected(1));
    ASSERT_TRUE(station.Send({8}));
    Bytes answer;
    ASSERT_TRUE(station.Receive(answer));
    EXPECT_EQ(answer, (Bytes{8}));
    EXPECT_EQ(peer->Expired(), 1);
}

TEST_F(LinkPeerTest, AtMostMaxConnectionsAtOnceAndTotalConnectionsInAll) {
    LinkPeerOptions options;
    options.maxConnections = 3;
    options.totalConnections = 4;
    auto peer = EchoPeer(options);
    std::vector<std::unique_ptr<RawConnection>> raws;
    for (int i = 0; i < 3; ++i) {
        raws.push_back(std::make_unique<RawConnection>(peer->Port()));
        ASSERT_TRUE(raws.back()->Read(kOpening)) << i;
    }
    RawConnection fourth(peer->Port());
    ASSERT_TRUE(fourth.Connected());
    EXPECT_TRUE(fourth.Quiet(300)) << "it waits while three are open";
    EXPECT_EQ(peer->OpenConnections(), 3);
    EXPECT_EQ(peer->Connections(), 3);
    // One ends: the waiting one is taken.
    raws[0]->Close();
    ASSERT_TRUE(fourth.Read(kOpening));
    EXPECT_EQ(peer->Connections(), 4);
    EXPECT_FALSE(peer->Finished()) << "its connections are still open";
    RawConnection fifth(peer->Port());
    raws[1]->Close();
    EXPECT_TRUE(fifth.Quiet(300)) << "no more than four in all";
    raws[2]->Close();
    fourth.Close();
    ASSERT_TRUE(peer->WaitFor([&] { return peer->Finished(); }));
    EXPECT_EQ(peer->Connections(), 4);
    EXPECT_TRUE(fifth.Received().empty());
}

// The end of the peer with connections open, one of them stuck in a send to a side that
// never reads, ends every connection and returns at once.
TEST_F(LinkPeerTest, TheEndWithConnectionsOpenEndsThemAll) {
    LinkPeerOptions options;
    options.maxConnections = 6;
    std::atomic<int> opened{0};
    std::atomic<int> closed{0};
    std::atomic<bool> sending{false};
    std::atomic<bool> stuckSendFailed{false};
    options.onConnection = [&](int connection, bool open) {
        if (!open) {
            ++closed;
            return;
        }
        ++opened;
        // The first one is filled until its send blocks: nothing reads it.
        if (connection == 1) {
            const Bytes lots(64u << 20, 0x55);
            sending = true;
            stuckSendFailed = !peer_.load()->SendRaw(lots);
        }
    };
    auto peer = EchoPeer(options);
    RawConnection stuck(peer->Port());
    ASSERT_TRUE(stuck.Connected());
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 3; ++i) {
        idle.push_back(std::make_unique<RawConnection>(peer->Port()));
        ASSERT_TRUE(idle.back()->Read(kOpening)) << i;
    }
    Station station(&console_);
    ASSERT_TRUE(station.Connect(*peer));
    ASSERT_TRUE(peer->WaitFor([&] { return opened == 5 && sending; }));
    EXPECT_EQ(peer->OpenConnections(), 5);

    const auto start = std::chrono::steady_clock::now();
    peer.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(closed, 5);
    EXPECT_TRUE(stuckSendFailed);
    for (auto& connection : idle) EXPECT_TRUE(connection->EndSeen());
    Bytes answer;
    EXPECT_FALSE(station.Receive(answer, 1000));
    EXPECT_FALSE(station.Open());
}

// The NetHost's pushes go to the world client's connection, not to one that opened later.
TEST_F(LinkPeerTest, TheNetHostPushesOnTheConnectionOfItsLogin) {
    testsupport::NetHostPeerOptions options;
    options.maxConnections = 4;
    testsupport::NetHostPeer netHost(options);
    Station client(&console_);
    ASSERT_TRUE(client.Connect(netHost.Link()));
    const std::array<BYTE, 8> salt{1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(client.Send(testsupport::NetHostPeer::LoginMessage(0x0100007fu, 9000, salt, 0, "pilot", "pilot")));
    Bytes answer;
    ASSERT_TRUE(client.Receive(answer));
    ASSERT_GE(answer.size(), 2u);
    ASSERT_EQ(answer[1], testsupport::NetHostPeer::kAcceptedKind);

    RawConnection later(netHost.Port());
    ASSERT_TRUE(later.Read(kOpening));
    ASSERT_EQ(netHost.Link().CurrentConnection(), 2);
    ASSERT_TRUE(netHost.SendWorld(2));
    ASSERT_TRUE(client.Receive(answer));
    EXPECT_EQ(answer, testsupport::NetHostPeer::WorldNameMessage({2, "hall", 0, 0}));
    EXPECT_TRUE(later.Quiet(200));
    // Its close ends that connection too, and leaves the other.
    netHost.Close();
    ASSERT_TRUE(netHost.WaitFor([&] { return !netHost.Link().Connected(1); }));
    EXPECT_TRUE(netHost.Link().Connected(2));
    EXPECT_TRUE(later.Quiet(0));
    EXPECT_EQ(netHost.ClosedByClient(), 0);
    // With the world client gone, a push goes to the newest one.
    ASSERT_TRUE(netHost.SendWait());
    EXPECT_TRUE(later.Read(kOpening + 5));
}

// A connection that logged in as at a character server gets the character server's
// gameplay settings; one beside it at the same time that did not gets the NetHost's own.
TEST_F(LinkPeerTest, TheNetHostTellsItsCharacterServerConnectionsApart) {
    testsupport::NetHostPeerOptions options;
    options.maxConnections = 4;
    options.gameplaySettings = {{29, 1.0f}};
    testsupport::LoginPeerOptions character;
    character.gameplaySettings = {{2, 1.5f}, {29, 1.0f}};
    options.characterServer = character;
    testsupport::NetHostPeer netHost(options);
    Station menu(&console_);
    ASSERT_TRUE(menu.Connect(netHost.Link()));
    Station world(&console_);
    ASSERT_TRUE(world.Connect(netHost.Link()));
    // Any character-server request marks its connection (an account not logged in is
    // refused): a character list request with the key's length of zeros.
    Bytes request{132, 130, 9, 0, 0, 0, 6, 0, 0, 20, 0};
    request.resize(request.size() + character.sessionKey.size() + 1, 0);
    ASSERT_TRUE(menu.Send(request));
    Bytes answer;
    ASSERT_TRUE(menu.Receive(answer));
    EXPECT_EQ(answer[1], 134);
    ASSERT_TRUE(world.Send({160, 3}));
    ASSERT_TRUE(menu.Send({160, 3}));
    ASSERT_TRUE(menu.Receive(answer));
    EXPECT_EQ(answer, testsupport::LoginPeer::GameplayMessage(1, character.gameplaySettings));
    ASSERT_TRUE(world.Receive(answer));
    EXPECT_EQ(answer, testsupport::LoginPeer::GameplayMessage(1, options.gameplaySettings));
    EXPECT_EQ(netHost.GameplayRequests(), 1);
    EXPECT_EQ(netHost.CharacterServer()->GameplayRequests(), 1);
}

}  // namespace linkpeertest
