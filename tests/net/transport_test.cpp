// The client's transport end to end: CLIENTCONMGR joins the loopback proxy peer,
// directly and through a lossy relay, exchanges game data both ways, and drops the
// connection once the peer falls silent (the silence runs on the fake clock).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "net/connectionmgr.h"
#include "platform/win32/kernel.h"
#include "tests/support/fake_clock.h"
#include "tests/support/logfolder.h"
#include "tests/support/lossyrelay.h"
#include "tests/support/proxypeer.h"
#include "tests/support/recordingreceiver.h"

namespace {

using testsupport::PollUntil;
using testsupport::RecordingReceiver;

// Stands in for the session manager above the connection: answers an alive
// request with a small game message, as the session layer does.
class SessionStandIn : public RecordingReceiver {
public:
    CONNECTIONMGR* manager = nullptr;
    int Notify(BYTE event, void* data, int size) override {
        RecordingReceiver::Notify(event, data, size);
        if (event == NETMESSAGEOBJECTNOTIFY_CHECKALIVE && manager) {
            BYTE alive[] = {2, 0};
            NETMESSAGE message{2, alive, 1};
            manager->SendPacket(255, &message);
        }
        return 0;
    }
};

std::vector<BYTE> Numbered(int i) { return {static_cast<BYTE>(40 + i % 150), static_cast<BYTE>(i), 0xA5, 0x5A}; }

// Polls and checks once a second of fake time until the connection is lost;
// the fake seconds that took.
int SecondsUntilDropped(testsupport::FakeClock& clock, CLIENTCONMGR& manager, SessionStandIn& session) {
    for (int second = 1; second <= 90; ++second) {
        clock.AdvanceMs(1000);
        manager.Poll();
        manager.CheckStations(timeGetTime(), 255);
        if (session.Count(NETMESSAGEOBJECTNOTIFY_DISCONNECTED) > 0) return second;
    }
    return -1;
}

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(manager.Init());
        session.manager = &manager;
    }

    testfiles::LogFolder logs;
    testsupport::FakeClock clock;
    SessionStandIn session;
    CLIENTCONMGR manager;
};

TEST_F(TransportTest, DirectJoinExchangeAndSilence) {
    testsupport::ProxyPeer peer;
    ASSERT_TRUE(peer.IsOpen());
    auto description = peer.Session();
    ASSERT_TRUE(manager.JoinSession(&session, description.get(), 0, 0));
    ASSERT_TRUE(PollUntil(manager, [&] { return manager.IsConnected(); }));
    EXPECT_EQ(manager.GetConnectionId(), 3);
    ASSERT_TRUE(peer.WaitFor([&] { return peer.GoodAnswers() >= 1; }));

    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(peer.SendGameData(Numbered(i)));
        std::vector<BYTE> up = Numbered(100 + i);
        NETMESSAGE message{static_cast<std::int32_t>(up.size()), up.data(), 1};
        ASSERT_TRUE(manager.SendPacket(255, &message));
    }
    ASSERT_TRUE(PollUntil(manager, [&] { return session.Messages().size() == 20; }));
    ASSERT_TRUE(peer.WaitFor([&] { return peer.GameData().size() == 20; }));
    const auto down = session.Messages();
    const auto up = peer.GameData();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(down[static_cast<std::size_t>(i)].bytes, Numbered(i));
        EXPECT_EQ(down[static_cast<std::size_t>(i)].station, 1);
        EXPECT_EQ(up[static_cast<std::size_t>(i)], Numbered(100 + i));
    }

    const DWORD lastDatagram = timeGetTime();
    peer.FallSilent();
    const int seconds = SecondsUntilDropped(clock, manager, session);
    EXPECT_GE(seconds, 42);
    EXPECT_LE(seconds, 49);
    EXPECT_GE(timeGetTime() - lastDatagram, 42000u);
    EXPECT_EQ(session.Count(NETMESSAGEOBJECTNOTIFY_CHECKALIVE), 6);
    // Each alive request went out to the silent peer as game data.
    ASSERT_TRUE(peer.WaitFor([&] { return peer.GameData().size() == 26; }));
    EXPECT_FALSE(manager.IsConnected());
    EXPECT_EQ(manager.GetStationAddress(1), 0u);
    EXPECT_TRUE(manager.Close());
    EXPECT_TRUE(manager.Shutdown());
}

TEST_F(TransportTest, JoinThroughALossyRelay) {
    testsupport::ProxyPeer peer;
    testsupport::LossyRelayOptions options;
    options.seed = 7;
    options.loss = 0.15;
    options.duplicate = 0.1;
    options.reorder = 0.1;
    testsupport::LossyRelay relay(peer.Address(), peer.Port(), options);
    ASSERT_TRUE(relay.IsOpen());
    auto description = peer.Session();
    description->address = relay.Address();
    description->port = relay.Port();
    // Flags 1: the request is repeated until the reply comes through.
    ASSERT_TRUE(manager.JoinSession(&session, description.get(), 0, 1));
    EXPECT_TRUE(manager.IsConnected());

    constexpr int kCount = 60;
    std::set<std::vector<BYTE>> sentDown, sentUp;
    for (int i = 0; i < kCount; ++i) {
        sentDown.insert(Numbered(i));
        ASSERT_TRUE(peer.SendGameData(Numbered(i)));
        std::vector<BYTE> up = Numbered(100 + i);
        sentUp.insert(up);
        NETMESSAGE message{static_cast<std::int32_t>(up.size()), up.data(), 1};
        ASSERT_TRUE(manager.SendPacket(255, &message));
    }
    // Whatever arrives arrives whole: each is one of those sent.
    const auto downEnough = [&] { return session.Messages().size() >= kCount / 2; };
    ASSERT_TRUE(PollUntil(manager, downEnough));
    ASSERT_TRUE(peer.WaitFor([&] { return peer.GameData().size() >= kCount / 2; }));
    PollUntil(manager, [] { return false; }, 50);  // the late and held ones
    for (const auto& m : session.Messages()) EXPECT_TRUE(sentDown.count(m.bytes)) << int(m.bytes[1]);
    for (const auto& m : peer.GameData()) EXPECT_TRUE(sentUp.count(m)) << int(m[1]);
    EXPECT_GT(relay.Dropped(), 0);
    EXPECT_GT(relay.Duplicated(), 0);
    EXPECT_GT(relay.Reordered(), 0);

    peer.FallSilent();
    const int seconds = SecondsUntilDropped(clock, manager, session);
    EXPECT_GE(seconds, 42);
    EXPECT_LE(seconds, 49);
    EXPECT_FALSE(manager.IsConnected());
}

TEST_F(TransportTest, ReceiveThreadModeJoinsAndIsStoppedCooperatively) {
    testsupport::ProxyPeer peer;
    auto description = peer.Session();
    ASSERT_TRUE(manager.JoinSession(&session, description.get(), 0, 2));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return manager.IsConnected(); }));
    ASSERT_TRUE(peer.SendGameData({90, 1}));
    BYTE up[] = {91, 2};
    NETMESSAGE message{2, up, 1};
    ASSERT_TRUE(manager.SendPacket(255, &message));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return session.Messages().size() == 1; }));
    ASSERT_TRUE(peer.WaitFor([&] { return peer.GameData().size() == 1; }));
    EXPECT_EQ(peer.GameData().at(0), (std::vector<BYTE>{91, 2}));

    ASSERT_TRUE(manager.Shutdown());
    EXPECT_FALSE(manager.IsReceiveThreadRunning());
    EXPECT_EQ(logs.ErrorLog().find("rcv thread terminated"), std::string::npos);
}

}  // namespace
