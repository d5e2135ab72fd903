// The session layer on the real path: a client session manager over CLIENTCONMGR,
// the loopback proxy peer with its own session layer, and between them, where a test
// needs it, the lossy relay. Streams arrive collected, lost messages are asked for
// and sent again, a silent tail is found by the alive request, and the final message
// is answered.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/commandparser.h"
#include "host/hostcontext.h"
#include "net/gamenetmgr.h"
#include "tests/support/fake_clock.h"
#include "tests/support/gamepacket.h"
#include "tests/support/logfolder.h"
#include "tests/support/lossyrelay.h"
#include "tests/support/proxypeer.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/turnedsession.h"

namespace {

using testsupport::JoiningClient;
using testsupport::ProxyPeer;
using testsupport::ProxyPeerOptions;
using testsupport::RecordingReceiver;

using GameNetPeerSub = testsupport::GamePacketSub;

// The sub-messages of one game packet the peer received; none for anything else.
std::vector<GameNetPeerSub> GameNetPeerUnpack(const std::vector<BYTE>& packet) {
    if (packet.size() < 5 || packet[0] != 4) return {};
    return testsupport::UnpackGamePacket(packet);
}

// Every sub-message of every packet the peer received, in arrival order.
std::vector<GameNetPeerSub> GameNetPeerSubs(const ProxyPeer& peer) {
    std::vector<GameNetPeerSub> all;
    for (const auto& packet : peer.GameData())
        for (auto& sub : GameNetPeerUnpack(packet)) all.push_back(std::move(sub));
    return all;
}

std::uint16_t GameNetPeerU16(const std::vector<BYTE>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t GameNetPeerU32(const std::vector<BYTE>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
}

std::vector<BYTE> GameNetPeerPattern(int size, int seed) {
    std::vector<BYTE> bytes(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<BYTE>(i * 7 + seed * 13 + i / 251);
    bytes[0] = static_cast<BYTE>(60 + seed % 100);  // a game type
    return bytes;
}

class GameNetPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        parser.SetVariable("net_logvalue", 4);
        context.commandParser = &parser;
        ASSERT_TRUE(client.Init(&context));
    }
    void TearDown() override { client.CloseSession(); }

    // The peer with its session layer, reached directly or through a relay that
    // loses only what the test tells it to.
    void Join(bool throughRelay) {
        ProxyPeerOptions options;
        options.sessionLayer = true;
        peer = std::make_unique<ProxyPeer>(options);
        ASSERT_TRUE(peer->IsOpen());
        ASSERT_NE(peer->SessionLayer(), nullptr);
        auto session = peer->Session(8);
        if (throughRelay) {
            testsupport::LossyRelayOptions lossless;
            lossless.loss = 0;
            lossless.duplicate = 0;
            lossless.reorder = 0;
            relay = std::make_unique<testsupport::LossyRelay>(peer->Address(), peer->Port(), lossless);
            ASSERT_TRUE(relay->IsOpen());
            session->address = relay->Address();
            session->port = relay->Port();
        }
        // Flags 1: the validate request is repeated until the reply comes.
        int length = 0;
        const BYTE* token = session->GetData(&length);
        ASSERT_TRUE(client.JoinProxySession(&screen, session->address, session->port, 0, token,
                                            static_cast<BYTE>(length), 1));
        ASSERT_TRUE(Pump([&] { return client.IsStationActive(1) && peer->SessionLayer()->IsStationActive(3); }));
        ASSERT_TRUE(peer->WaitFor([&] { return peer->GoodAnswers() >= 1; }));
        ASSERT_EQ(client.GetStation(1)->muid, 0x2345);
        ASSERT_EQ(peer->SessionLayer()->GetStation(3)->muid, 0x2345);
    }

    // Polls the client until done() holds, at most timeoutMs of real time.
    bool Pump(const std::function<bool()>& done, int timeoutMs = 2000) {
        return testsupport::PollUntil([&] { client.Poll(0); }, done, timeoutMs);
    }

    bool Send(std::vector<BYTE> message, std::uint16_t flags = NETMSGFLAG_GUARANTEED) {
        NETMESSAGE descriptor{static_cast<std::int32_t>(message.size()), message.data(), 1};
        return client.SendToStation(255, &descriptor, 100, flags);
    }

    std::vector<std::vector<BYTE>> PeerMessages() const {
        std::vector<std::vector<BYTE>> out;
        for (const auto& m : peer->SessionMessages().Messages()) {
            EXPECT_EQ(m.station, 3);
            out.push_back(m.bytes);
        }
        return out;
    }

    // The relay and the peer have handled everything on its way to the peer.
    void Settle() {
        peer->WaitFor([&] { return (!relay || relay->Drained()) && peer->Drained(); });
    }

    // Whether the client has taken every message the peer's session sent (the tests
    // that call it lose nothing on the way down).
    bool ClientHasAllFromPeer() const {
        return client.GetStation(1)->messagesReceived >= peer->SessionLayer()->GetStation(3)->messagesSent;
    }

    // Fake time in send-thread turns on both sides, the client answering what the
    // peer asked for and flushing every turn, until done() holds; the fake
    // milliseconds that took, or -1.
    int TurnUntil(const std::function<bool()>& done, int maxMs) {
        for (int ms = 125; ms <= maxMs; ms += 125) {
            clock.AdvanceMs(125);
            client.Turn();
            peer->SessionTurn();
            // Each side answers what the other asked for, as its main loop's flush sends it.
            Settle();
            Pump([&] { return ClientHasAllFromPeer(); }, 20);
            client.FlushSend();
            Settle();
            peer->SessionFlush();
            if (Pump(done, 20)) return ms;
        }
        return -1;
    }

    testfiles::LogFolder logs;
    testsupport::FakeClock clock;
    COMMANDPARSER parser{nullptr};
    HOSTCONTEXT context{};
    RecordingReceiver screen;
    JoiningClient client;
    std::unique_ptr<ProxyPeer> peer;
    std::unique_ptr<testsupport::LossyRelay> relay;
};

TEST_F(GameNetPeerTest, SmallAndLargeMessagesArriveWhole) {
    Join(false);
    const auto small = GameNetPeerPattern(40, 1);
    const auto large = GameNetPeerPattern(2500, 2);
    ASSERT_TRUE(Send(small));
    ASSERT_TRUE(Send(large));
    ASSERT_TRUE(client.FlushSend());
    ASSERT_TRUE(peer->WaitFor([&] { return peer->SessionMessages().MessageCount() >= 2; }));
    EXPECT_EQ(PeerMessages(), (std::vector<std::vector<BYTE>>{small, large}));

    // On the wire: the small message numbered 1, then three parts numbered 2 to 4
    // of 1000, 1000 and 500 bytes behind their 12-byte headers.
    const auto subs = GameNetPeerSubs(*peer);
    ASSERT_EQ(subs.size(), 4u);
    EXPECT_EQ(subs[0].kind, 3);
    EXPECT_EQ(subs[0].number, 1);
    EXPECT_EQ(subs[0].bytes[0], small[0] + 10) << "game types travel 10 higher";
    const std::size_t partSizes[] = {1000, 1000, 500};
    for (std::size_t part = 0; part < 3; ++part) {
        const auto& sub = subs[part + 1];
        SCOPED_TRACE(part);
        EXPECT_EQ(sub.kind, 3);
        EXPECT_EQ(sub.number, static_cast<int>(part) + 2);
        ASSERT_EQ(sub.bytes.size(), 12 + partSizes[part]);
        EXPECT_EQ(sub.bytes[0], NETMGRMSG_STREAMMSG);
        EXPECT_EQ(GameNetPeerU16(sub.bytes, 1), part);
        EXPECT_EQ(GameNetPeerU32(sub.bytes, 3), 3u);
        EXPECT_EQ(GameNetPeerU32(sub.bytes, 8), 2500u);
        EXPECT_TRUE(std::equal(sub.bytes.begin() + 12, sub.bytes.end(),
                               large.begin() + static_cast<std::ptrdiff_t>(part * 1000)))
            << "a part carries the message's own bytes, type unshifted";
    }
    EXPECT_EQ(peer->GameData().size(), 3u) << "each part fills a datagram of its own";
    const GAMENETSTATION* station = peer->SessionLayer()->GetStation(3);
    EXPECT_EQ(station->lastNumberReceived, 4);
    EXPECT_EQ(station->oooCount, 0);
    EXPECT_TRUE(station->streams.empty()) << "a delivered stream leaves no state behind";
    EXPECT_EQ(peer->SessionLayer()->GetCorruptPacketCount(255), 0);
}

TEST_F(GameNetPeerTest, MessageLostByTheRelayIsAskedForAndSentAgain) {
    Join(true);
    const auto lost = GameNetPeerPattern(30, 3);
    const auto next = GameNetPeerPattern(20, 4);
    relay->DropNextToPeer();
    ASSERT_TRUE(Send(lost));
    ASSERT_TRUE(client.FlushSend());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return relay->Dropped() == 1; }));
    ASSERT_TRUE(Send(next));
    ASSERT_TRUE(client.FlushSend());
    ASSERT_TRUE(peer->WaitFor([&] { return peer->SessionMessages().MessageCount() == 1; }));
    EXPECT_EQ(PeerMessages().at(0), next) << "a message after a gap is not held back";
    EXPECT_EQ(peer->SessionLayer()->GetStation(3)->oooCount, 1);

    // Asked for on the first turn once the gap is 20 ms old, not before.
    clock.AdvanceMs(10);
    peer->SessionTurn();
    EXPECT_EQ(peer->SessionLayer()->GetResendCount(255), 0);
    clock.AdvanceMs(115);
    peer->SessionTurn();
    EXPECT_EQ(peer->SessionLayer()->GetResendCount(255), 1);
    ASSERT_TRUE(Pump([&] { return ClientHasAllFromPeer(); }));
    EXPECT_EQ(client.GetStation(1)->resent, 1u);
    ASSERT_TRUE(client.FlushSend());
    ASSERT_TRUE(peer->WaitFor([&] { return peer->SessionMessages().MessageCount() == 2; }));
    EXPECT_EQ(PeerMessages(), (std::vector<std::vector<BYTE>>{next, lost}));
    EXPECT_EQ(peer->SessionLayer()->GetStation(3)->oooCount, 0);

    // The request was [1][1] in the peer's packet; the answer travels as resent number 1.
    const auto subs = GameNetPeerSubs(*peer);
    ASSERT_FALSE(subs.empty());
    EXPECT_EQ(subs.back().kind, 2);
    EXPECT_EQ(subs.back().number, 1);
    EXPECT_EQ(subs.back().bytes[0], lost[0] + 10);

    // A second request for the same number, once the gap is closed, brings no second copy.
    clock.AdvanceMs(1000);
    peer->SessionTurn();
    EXPECT_EQ(peer->SessionLayer()->GetResendCount(255), 1);
    Pump([] { return false; }, 20);
    client.FlushSend();
    EXPECT_FALSE(peer->WaitFor([&] { return peer->SessionMessages().MessageCount() > 2; }, 50));
}

TEST_F(GameNetPeerTest, LostStreamPartIsSentAgainAndTheMessageCompletesOnce) {
    Join(true);
    const auto large = GameNetPeerPattern(2500, 5);
    relay->DropNextToPeer();  // the first part
    ASSERT_TRUE(Send(large));
    ASSERT_TRUE(client.FlushSend());
    ASSERT_TRUE(peer->WaitFor([&] { return peer->GameData().size() == 2; }));
    EXPECT_EQ(peer->SessionMessages().MessageCount(), 0u);
    EXPECT_EQ(peer->SessionLayer()->GetStation(3)->oooCount, 1);

    EXPECT_EQ(TurnUntil([&] { return peer->SessionMessages().MessageCount() == 1; }, 2000), 125);
    ASSERT_EQ(peer->SessionMessages().MessageCount(), 1u);
    EXPECT_EQ(PeerMessages().at(0), large);
    EXPECT_EQ(client.GetStation(1)->resent, 1u);
    EXPECT_TRUE(peer->SessionLayer()->GetStation(3)->streams.empty());

    // Later turns ask for nothing more and nothing is handed over twice.
    TurnUntil([] { return false; }, 1000);
    EXPECT_EQ(peer->SessionMessages().MessageCount(), 1u);
    EXPECT_EQ(peer->SessionLayer()->GetResendCount(255), 1);
}

TEST_F(GameNetPeerTest, LostLastPacketIsFoundByTheAliveRequest) {
    // Nothing follows the lost packet, so only an alive request carries the last
    // number to the peer: the client's first turn sends one while that number may
    // still be missing, and the peer's answer to it asks for the number at once.
    Join(true);
    const auto lost = GameNetPeerPattern(50, 6);
    relay->DropNextToPeer();
    ASSERT_TRUE(Send(lost));
    ASSERT_TRUE(client.FlushSend());
    const int ms = TurnUntil([&] { return peer->SessionMessages().MessageCount() == 1; }, 10000);
    EXPECT_EQ(ms, 125);
    ASSERT_EQ(peer->SessionMessages().MessageCount(), 1u);
    EXPECT_EQ(PeerMessages().at(0), lost);

    bool aliveRequest = false;
    for (const auto& sub : GameNetPeerSubs(*peer))
        aliveRequest = aliveRequest || (sub.kind == 0 && sub.bytes == std::vector<BYTE>{NETMGRMSG_ALIVEREQ});
    EXPECT_TRUE(aliveRequest);
    // The peer's alive reply (and its request) count as heard.
    ASSERT_TRUE(Pump([&] { return client.Client()->GetMissedAlives(1) == 0; }));
    EXPECT_TRUE(client.IsStationActive(1));
}

TEST_F(GameNetPeerTest, ShutdownExchangesFinalNumbersWithThePeer) {
    Join(false);
    EXPECT_NE(logs.ErrorLog().find("GAMENETMGR [JoinProxySession] : Session joined."), std::string::npos);
    ASSERT_TRUE(Send(GameNetPeerPattern(10, 7)));
    ASSERT_TRUE(Send(GameNetPeerPattern(10, 8)));
    ASSERT_TRUE(peer->SessionSend(GameNetPeerPattern(12, 9), NETMSGFLAG_GUARANTEED | NETMSGFLAG_SENDNOW));
    ASSERT_TRUE(Pump([&] { return screen.Messages().size() == 1; }));
    EXPECT_EQ(screen.Messages().at(0).bytes, GameNetPeerPattern(12, 9));

    // The queued messages are flushed first, then [8][2] leaves, guaranteed as number 3.
    EXPECT_TRUE(client.ShutdownConnection(255));
    ASSERT_TRUE(peer->WaitFor([&] { return peer->SessionLayer()->GetStation(3)->remoteFinalNumber == 2; }));
    EXPECT_EQ(peer->SessionMessages().MessageCount(), 2u) << "the final message is not a game message";
    EXPECT_EQ(peer->SessionLayer()->GetStation(3)->lastNumberReceived, 3);
    // The answer [9][1] carries the peer's last number, the one message it sent.
    ASSERT_TRUE(Pump([&] { return client.GetStation(1)->remoteFinalNumber == 1; }));
    EXPECT_EQ(client.GetStation(1)->lastNumberReceived, 2);
    EXPECT_EQ(client.GetStation(1)->oooCount, 0);
    EXPECT_EQ(screen.Messages().size(), 1u);
    EXPECT_TRUE(client.CloseSession());
}

TEST_F(GameNetPeerTest, StreamFromThePeerLosesAPartThatTheClientAsksFor) {
    // The client's receive path through CLIENTCONMGR: parts collected, a gap asked
    // for on the client's own turn, the part sent again by the peer.
    Join(true);
    const auto large = GameNetPeerPattern(2500, 10);
    relay->DropNextToClient();  // the first part
    ASSERT_TRUE(peer->SessionSend(large, NETMSGFLAG_GUARANTEED));
    ASSERT_TRUE(peer->SessionFlush());
    ASSERT_TRUE(Pump([&] { return client.GetStation(1)->lastNumberReceived == 3; }));
    EXPECT_TRUE(screen.Messages().empty());
    EXPECT_EQ(client.GetStation(1)->oooCount, 1);

    EXPECT_EQ(TurnUntil([&] { return screen.Messages().size() == 1; }, 2000), 125);
    ASSERT_EQ(screen.Messages().size(), 1u);
    EXPECT_EQ(screen.Messages()[0].bytes, large);
    EXPECT_EQ(screen.Messages()[0].station, 1);
    EXPECT_EQ(client.GetResendCount(255), 1) << "one request from the client";
    EXPECT_EQ(peer->SessionLayer()->GetStation(3)->resent, 1u);
    EXPECT_EQ(client.GetStation(1)->oooCount, 0);
    EXPECT_TRUE(client.GetStation(1)->streams.empty());
    EXPECT_TRUE(client.ShutdownConnection(255));
}

// A guaranteed stream waits for its resent part however far the stream ids move on
// meanwhile; when its id comes round again, the next message with it is collected
// apart (the parts' numbers tell the two messages apart), never merged with the old.
TEST_F(GameNetPeerTest, LatePartCompletesItsOwnStreamAndNeverTheNextWithItsId) {
    Join(true);
    std::vector<std::vector<BYTE>> sent;
    const auto sendStream = [&](int size, int seed) {
        sent.push_back(GameNetPeerPattern(size, seed));
        ASSERT_TRUE(Send(sent.back()));
        ASSERT_TRUE(client.FlushSend());
        ASSERT_TRUE(peer->WaitFor([&] { return relay->Drained() && peer->Drained(); }));
    };
    // Stream id 1: its second part is lost. Acknowledgements and keep-alives may pass the
    // relay meanwhile, so only a datagram of a part's size is dropped.
    const int before = relay->ForwardedToPeer();
    sent.push_back(GameNetPeerPattern(1500, 0));
    ASSERT_TRUE(Send(sent.back()));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return relay->ForwardedToPeer() >= before + 1; }));
    relay->DropNextToPeer(1, 200);
    ASSERT_TRUE(client.FlushSend());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return relay->Dropped() == 1; }));
    // Ids 2 to 192 arrive whole while stream 1 waits.
    for (int i = 2; i <= 192; ++i) sendStream(1500, i);
    ASSERT_EQ(peer->SessionMessages().MessageCount(), 191u);
    // The lost part is asked for and comes: stream 1 completes with its own bytes.
    ASSERT_GT(TurnUntil([&] { return client.GetStation(1)->resent == 1; }, 2000), 0);
    ASSERT_TRUE(peer->WaitFor([&] { return peer->SessionMessages().MessageCount() == 192u; }));
    EXPECT_TRUE(PeerMessages().back() == sent.front());
    // Ids 193 to 255 and 0, then id 1 again with a message of another size.
    for (int i = 193; i <= 256; ++i) sendStream(1500, i);
    sendStream(1800, 257);
    ASSERT_TRUE(peer->WaitFor([&] { return peer->SessionMessages().MessageCount() >= sent.size(); }));
    EXPECT_EQ(peer->SessionMessages().MessageCount(), sent.size());
    for (const auto& message : PeerMessages())
        EXPECT_TRUE(std::find(sent.begin(), sent.end(), message) != sent.end())
            << "a message of " << message.size() << " bytes that was never sent";
    EXPECT_TRUE(PeerMessages().back() == sent.back());
}

}  // namespace
