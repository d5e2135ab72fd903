/*
 * Exercises the send path of the session manager: a message is copied into a ring, its type byte
 * raised by ten, and the copy is queued in the open packet of each station it goes to. That packet
 * leaves as one datagram when the next message would not fit, when a flag asks for it, or on a
 * flush. Most tests open a session on a recording connection and decode the bytes it captured,
 * while the last one joins a proxy peer through the real connection manager. A test has to open
 * its session before it looks at the captured packets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "net/gamenetmgr.h"
#include "tests/support/gamepacket.h"
#include "tests/support/proxypeer.h"
#include "tests/support/sessionmanager.h"

namespace {

// A client joining through the real connection manager.
class SendingManager : public testsupport::SessionManager {
public:
    // Returns a borrowed pointer: the manager takes ownership of the connection before the join,
    // so the pointer is good only while the manager keeps it. The session is marked open and given
    // its ring first, because JoinSession is handed this manager. Null means that Init or the join
    // failed.
    CLIENTCONMGR* JoinForTest(WINSOCKSESSION* description) {
        role = RoleClient;
        auto real = std::make_unique<CLIENTCONMGR>();
        CLIENTCONMGR* raw = real.get();
        if (!real->Init()) return nullptr;
        connectionManager = std::move(real);
        MarkOpen();
        GrowRing(ClientRingSize);
        if (!raw->JoinSession(this, description, 0, 0)) return nullptr;
        return raw;
    }
};

using SubMessage = testsupport::GamePacketSub;

std::vector<SubMessage> Unpack(const std::vector<BYTE>& packet) {
    return testsupport::UnpackGamePacket(packet);
}

// Reads a little-endian 16-bit field, so bytes 0x34 0x12 give 0x1234. There is no range check: at
// + 1 must lie inside the packet.
std::uint16_t U16At(const std::vector<BYTE>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

class GameNetSendTest : public testsupport::SessionTest<SendingManager> {
protected:
    void SetUp() override {
        parser.SetVariable("net_logvalue", 0);
        ASSERT_TRUE(manager.Init(&context));
    }

    // A session in the state a join or an open leaves, without sockets.
    void Open(BYTE role, std::int32_t ring, std::vector<int> stations) {
        testsupport::SessionSetup setup;
        setup.role = role;
        setup.open = true;
        setup.ring = ring;
        setup.stations = std::move(stations);
        // The recording connection exists only after Prepare, so its pointer is fetched
        // afterwards.
        ASSERT_TRUE(manager.Prepare(setup, &receiver));
        connection = manager.Connection();
    }
    // A client joined to the server as station 1.
    void JoinAsClient(std::int32_t ring = 0) {
        Open(GAMENETMGR::RoleClient, GAMENETMGR::ClientRingSize, {1});
        // A ring smaller than the one a station asks for.
        if (ring > 0) manager.MakeRing(ring);
    }

    // The bytes live only until this call returns, while many tests flush later, so these tests
    // also depend on the manager queueing its own copy. In the flags, 1 sends plain, 4 numbers the
    // message, 8 marks a resent copy, and adding 2 sends the packet at once. A true result does
    // not prove that anything was queued: a message dropped over the allowance or skipped for an
    // inactive station also gives true.
    bool Send(std::vector<BYTE> bytes, std::uint16_t flags, BYTE station = 1) {
        NETMESSAGE message;
        message.length = static_cast<std::int32_t>(bytes.size());
        message.data = bytes.data();
        return manager.SendToStation(station, &message, 100, flags);
    }

    // Fills the message with counting bytes that start at the type and wrap after 255, so a
    // shifted or truncated copy shows up in a comparison. Size 5 with type 2 gives 2, 3, 4, 5, 6.
    // The size must be at least 1, since the first byte is written.
    static std::vector<BYTE> Message(std::size_t size, BYTE type = 20) {
        std::vector<BYTE> bytes(size);
        std::iota(bytes.begin(), bytes.end(), static_cast<BYTE>(type));
        bytes[0] = type;
        return bytes;
    }

    std::vector<testsupport::SentPacket>& sent() { return connection->packets; }

    // Stays null until Open runs. The proxy peer test never calls Open, so it must read the peer's
    // data and not sent().
    testsupport::RecordingConnection* connection = nullptr;
};

TEST_F(GameNetSendTest, TwoLargeMessagesSendTheFirstPacketBeforeTheSecondIsPlaced) {
    JoinAsClient();
    ASSERT_TRUE(Send(Message(600, 30), 1));
    EXPECT_TRUE(sent().empty());
    // 5 bytes of packet header, 2 bytes of size and the 600 message bytes.
    EXPECT_EQ(manager.Record(1)->packetLength, 607);
    ASSERT_TRUE(Send(Message(600, 31), 1));
    ASSERT_EQ(sent().size(), 1u);  // 607 + 600 + 6 > 1100
    EXPECT_EQ(sent()[0].bytes.size(), 607u);
    EXPECT_EQ(sent()[0].bytes[0], 4);
    auto first = Unpack(sent()[0].bytes);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].bytes[0], 40);
    ASSERT_TRUE(manager.FlushSend());
    ASSERT_EQ(sent().size(), 2u);
    auto second = Unpack(sent()[1].bytes);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].bytes[0], 41);
    EXPECT_EQ(manager.Record(1)->messagesSent, 2u);
    // Each datagram is charged 42 bytes on top of its own length.
    EXPECT_EQ(manager.Traffic(), 607u + 42 + 607 + 42);
}

TEST_F(GameNetSendTest, NoDatagramPassesTheLimitAndEveryMessageArrivesInOrder) {
    JoinAsClient();
    // Sizes that land close to the limit, numbered and plain mixed.
    const std::vector<int> sizes = {999, 1, 90, 999, 500, 493, 494, 998, 3, 600, 487, 999, 999, 12, 250, 850};
    std::vector<std::vector<BYTE>> expected;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        auto bytes = Message(static_cast<std::size_t>(sizes[i]), static_cast<BYTE>(i));
        // Odd positions are numbered, which makes 8 of the 16 messages. Both kinds share the
        // packets, so the order check below also covers their mixing.
        const std::uint16_t flags = i % 2 ? 4 : 1;
        ASSERT_TRUE(Send(bytes, flags)) << i;
        // The type byte arrives ten higher, so the expected copy is raised too, after the send has
        // used the original.
        bytes[0] = static_cast<BYTE>(bytes[0] + 10);
        expected.push_back(bytes);
    }
    ASSERT_TRUE(manager.FlushSend());
    std::vector<std::vector<BYTE>> received;
    int numbered = 0;
    for (const auto& datagram : sent()) {
        EXPECT_LE(datagram.bytes.size(), 1099u);
        for (auto& sub : Unpack(datagram.bytes)) {
            if (sub.kind == 3) {
                EXPECT_EQ(sub.number, ++numbered);
            }
            received.push_back(sub.bytes);
        }
    }
    EXPECT_EQ(received, expected);
    EXPECT_EQ(numbered, 8);
}

TEST_F(GameNetSendTest, TypeBytesMoveTenUpInTheRingCopyOnly) {
    JoinAsClient();
    // 245 is the highest type that still fits in a byte after the shift, giving 255.
    for (int type : {0, 1, 245}) {
        auto bytes = Message(4, static_cast<BYTE>(type));
        NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), 0};
        ASSERT_TRUE(manager.SendToStation(1, &message, 20, 2));
        EXPECT_EQ(bytes[0], type) << "the caller's bytes are not changed";
        ASSERT_FALSE(sent().empty());
        auto subs = Unpack(sent().back().bytes);
        ASSERT_EQ(subs.size(), 1u);
        EXPECT_EQ(subs[0].kind, 0);
        EXPECT_EQ(subs[0].bytes[0], type + 10);
    }
}

TEST_F(GameNetSendTest, MessagesBelowAThousandBytesArePackedAndLargerOnesNever) {
    JoinAsClient();
    ASSERT_TRUE(Send(Message(999), 2));
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].bytes.size(), 5u + 2 + 999);
    sent().clear();
    ASSERT_TRUE(Send(Message(1000), 2));
    manager.FlushSend();
    // A thousand bytes travel as one stream part: its 12-byte header and the bytes.
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_LE(sent()[0].bytes.size(), 1099u);
    const auto subs = Unpack(sent()[0].bytes);
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0].bytes.size(), 1000u + 12);
    EXPECT_EQ(subs[0].bytes[0], NETMGRMSG_STREAMMSG);
}

TEST_F(GameNetSendTest, GuaranteedNumbersStartAtOneWrapAndFillTheHeader) {
    JoinAsClient();
    manager.Record(1)->muid = 0x1234;
    ASSERT_TRUE(Send(Message(10), 6));
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(U16At(sent()[0].bytes, 1), 1);
    // The second header field is the last number minus the station's muid, modulo 65536: 1 -
    // 0x1234 gives 0xEDCD.
    EXPECT_EQ(U16At(sent()[0].bytes, 3), static_cast<std::uint16_t>(1 - 0x1234));
    auto subs = Unpack(sent()[0].bytes);
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0].kind, 3);
    EXPECT_EQ(subs[0].number, 1);
    EXPECT_EQ(U16At(sent()[0].bytes, 5), 13);  // size counts the 3-byte header

    // Starting just below the top shows the 16-bit wrap: the next two numbers are 65535 and 0, and
    // 0 is used like any other number.
    manager.Record(1)->lastNumberSent = 65534;
    ASSERT_TRUE(Send(Message(10), 6));
    ASSERT_TRUE(Send(Message(10), 6));
    ASSERT_EQ(sent().size(), 3u);
    EXPECT_EQ(Unpack(sent()[1].bytes)[0].number, 65535);
    EXPECT_EQ(Unpack(sent()[2].bytes)[0].number, 0);
    EXPECT_EQ(U16At(sent()[2].bytes, 1), 0);
    EXPECT_EQ(U16At(sent()[2].bytes, 3), static_cast<std::uint16_t>(0 - 0x1234));
}

TEST_F(GameNetSendTest, HistoryEntriesKeepTheirNumberOffsetAndCycle) {
    // Two 20-byte copies take offsets 0 and 20. The third would end at 60, past the 50-byte ring,
    // so it starts again at offset 0 in cycle 1. Entries 1 and 3 then share an offset, and only
    // the cycle tells that the bytes of number 1 have been overwritten.
    JoinAsClient(50);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Send(Message(20, static_cast<BYTE>(i)), 4));
    const auto& history = manager.Record(1)->history;
    // The third copy did not fit behind the second: the ring cycled.
    EXPECT_EQ(manager.Cycles(), 1u);
    EXPECT_EQ(history[1].number, 1);
    EXPECT_EQ(history[1].offset, 0u);
    EXPECT_EQ(history[1].cycle, 0u);
    EXPECT_EQ(history[2].offset, 20u);
    EXPECT_EQ(history[3].number, 3);
    EXPECT_EQ(history[3].offset, 0u);
    EXPECT_EQ(history[3].cycle, 1u);
    EXPECT_EQ(history[3].length, 20);
    EXPECT_EQ(manager.Ring()[history[3].offset], 12);
    EXPECT_EQ(LinesWith("Cycling ring transmit buffer"), 0) << "level 1 stays quiet at threshold 0";

    // Number 2049 takes slot 1 with its own number, once number 1 has gone unasked
    // for long enough.
    manager.Record(1)->lastNumberSent = 2048;
    clock.AdvanceMs(GAMENETMGR::WindowSettleMs);
    // The slot is the number modulo the history size of 2048, so 2049 falls on slot 1.
    ASSERT_TRUE(Send(Message(20), 4));
    EXPECT_EQ(history[1].number, 2049);
}

TEST_F(GameNetSendTest, AResentCopyKeepsItsNumberAndLeavesTheHistoryAlone) {
    JoinAsClient();
    ASSERT_TRUE(Send(Message(10), 4));
    const GAMENETHISTORYENTRY before = manager.Record(1)->history[1];
    BYTE copy[4] = {30, 1, 2, 3};
    NETMESSAGE message{4, copy, 0};
    // Flag 2 pushes out the whole open packet, so the numbered message still waiting there leaves
    // in the same datagram, ahead of the resent copy.
    ASSERT_TRUE(manager.SendToStation(1, &message, 100, 8 | 2));
    EXPECT_EQ(manager.Record(1)->lastNumberSent, 1);
    EXPECT_EQ(manager.Record(1)->history[1].offset, before.offset);
    ASSERT_EQ(sent().size(), 1u);
    auto subs = Unpack(sent()[0].bytes);
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(subs[1].kind, 2);
}

TEST_F(GameNetSendTest, PlainMessagesOverTheAllowanceAreDroppedAndCounted) {
    JoinAsClient();
    GAMENETSTATION& record = *manager.Record(1);
    record.bytesThisPeriod = 100;
    record.allowance = 100 + 50 + 1100;  // exactly enough for 50 bytes
    EXPECT_TRUE(Send(Message(50), 1));
    EXPECT_EQ(record.packetMessages, 1);
    EXPECT_EQ(manager.GetDroppedMessageCount(255), 0);
    // One byte less makes the same message fail: 100 + 50 + 1100 is 1250 against an allowance of
    // 1249. The first message is still queued and not yet charged, so the excess is exactly 1.
    record.allowance -= 1;
    manager.SetLogThreshold(2);
    EXPECT_TRUE(Send(Message(50), 1));  // the copy was made; this station dropped it
    EXPECT_EQ(record.packetMessages, 1);
    EXPECT_EQ(manager.GetDroppedMessageCount(255), 1);
    EXPECT_EQ(LinesWith("Packet dropped from send queue to client 127.0.0.1 (num 1). "
                        "Bandwidth allocation exceeded by 1 bytes"),
              1);
    record.allowance = 0;
    // Every one of these flags gets past an allowance of zero, and 4 does so even when combined
    // with the plain flag 1. The five messages join the one already queued, which makes 6, and the
    // drop count stays at 1.
    for (std::uint16_t flags : {4, 8, 16, 32, 4 | 1}) {
        EXPECT_TRUE(Send(Message(50), flags)) << flags;
    }
    EXPECT_EQ(record.packetMessages, 6);
    EXPECT_EQ(manager.GetDroppedMessageCount(255), 1);
}

// The station still loses the message, but with isServer set the drop counter does not move.
TEST_F(GameNetSendTest, AServerDropsWithoutCounting) {
    context.isServer = 1;
    JoinAsClient();
    manager.Record(1)->allowance = 0;
    Send(Message(50), 3);
    EXPECT_EQ(manager.Record(1)->packetMessages, 0);
    EXPECT_EQ(manager.GetDroppedMessageCount(255), 0);
}

TEST_F(GameNetSendTest, TheRingHoldsEveryMessageTheHistoryCanName) {
    JoinAsClient();
    EXPECT_GE(manager.GetRingSize(), GAMENETMGR::HistorySize * (GAMENETMGR::StreamPartSize + 12));
    // A whole history of the largest packed messages goes round without cycling.
    for (int i = 0; i < GAMENETMGR::HistorySize; ++i) ASSERT_TRUE(Send(Message(999), 4)) << i;
    EXPECT_EQ(manager.Cycles(), 0u);
    const auto& history = manager.Record(1)->history;
    // Number 2048 lands on slot 0, the last slot to be filled, and its copy starts behind 2047
    // others of 999 bytes.
    EXPECT_EQ(history[0].number, 2048);
    EXPECT_EQ(history[0].offset, 2047u * 999);
}

TEST_F(GameNetSendTest, AMessageLargerThanTheRingIsRefused) {
    JoinAsClient(512);
    EXPECT_FALSE(Send(Message(600), 6));
    EXPECT_TRUE(sent().empty());
    // The refusal comes before a number is taken, so the sequence has no gap. The log shows type
    // 20, the value before the shift by ten.
    EXPECT_EQ(manager.Record(1)->lastNumberSent, 0);
    EXPECT_EQ(LinesWith("Message does not fit into MessageBuffer. Type: 20, Size 600, Buffer Size 512"), 1);
}

TEST_F(GameNetSendTest, RoutingOnAClient) {
    JoinAsClient();
    EXPECT_FALSE(Send(Message(10), 2, 7));
    EXPECT_TRUE(sent().empty());
    // 255 addresses every active station, which on a client is just the server at station 1. An
    // unknown station such as 7 is an error here.
    EXPECT_TRUE(Send(Message(10), 2, 255));
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].station, 1);
}

TEST_F(GameNetSendTest, RoutingOnAHostSharesOneCopyNumberedPerStation) {
    Open(GAMENETMGR::RoleHost, 1 << 20, {});
    EXPECT_TRUE(Send(Message(10), 6, 255)) << "no station: an empty list";
    EXPECT_TRUE(sent().empty());
    ASSERT_TRUE(manager.AddClient(2));
    ASSERT_TRUE(manager.AddClient(5));
    ASSERT_TRUE(manager.AddClient(3));
    // Station 3 is added and removed again so that both the broadcast and the direct send below
    // meet an inactive station.
    manager.RemoveClient(3);
    manager.Record(5)->lastNumberSent = 40;
    const std::int32_t before = manager.WritePosition();
    ASSERT_TRUE(Send(Message(10), 6, 255));
    // The ring moves on by one 10-byte copy although two stations receive it. Numbers belong to
    // the station, 1 for station 2 and 41 for station 5, and both history entries point at the
    // same offset.
    EXPECT_EQ(manager.WritePosition(), before + 10);
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[0].station, 2);
    EXPECT_EQ(Unpack(sent()[0].bytes)[0].number, 1);
    EXPECT_EQ(sent()[1].station, 5);
    EXPECT_EQ(Unpack(sent()[1].bytes)[0].number, 41);
    EXPECT_EQ(manager.Record(2)->history[1].offset, manager.Record(5)->history[41].offset);
    EXPECT_TRUE(Send(Message(10), 6, 3)) << "an inactive station is skipped";
    EXPECT_EQ(sent().size(), 2u);
}

TEST_F(GameNetSendTest, NotInitialisedOrNoSessionSendsNothing) {
    SendingManager bare;
    BYTE bytes[2] = {1, 2};
    NETMESSAGE message{2, bytes, 0};
    BYTE one = 1;
    ASSERT_TRUE(bare.Init(&context));
    EXPECT_FALSE(bare.SendMessage(&one, 1, &message, 100, 2)) << "no session";
    EXPECT_FALSE(bare.FlushSend());
    bare.Shutdown();
    // Clears earlier output so that the count below covers only the call made after Shutdown.
    console.lines.clear();
    EXPECT_FALSE(bare.SendMessage(&one, 1, &message, 100, 2));
    EXPECT_EQ(LinesWith("GAMENETMGR [SendMessageA] : SendMessage not initialized"), 1);
}

TEST_F(GameNetSendTest, EmptyOrMissingMessagesAreRefused) {
    JoinAsClient();
    BYTE one = 1;
    NETMESSAGE empty{0, nullptr, 0};
    EXPECT_FALSE(manager.SendMessage(&one, 1, &empty, 100, 2));
    EXPECT_FALSE(manager.SendMessage(&one, 1, nullptr, 100, 2));
    EXPECT_TRUE(sent().empty());
}

TEST_F(GameNetSendTest, APacketWaitsForTheFlushUnlessAskedToGo) {
    JoinAsClient();
    ASSERT_TRUE(Send(Message(200), 1));
    EXPECT_TRUE(sent().empty());
    // An unforced send attempt takes a packet of 150 bytes or more.
    EXPECT_TRUE(manager.Flush(1, false));
    ASSERT_EQ(sent().size(), 1u);
    ASSERT_TRUE(Send(Message(100), 1));
    EXPECT_TRUE(manager.Flush(1, false));
    EXPECT_EQ(sent().size(), 1u) << "below 150 bytes it waits";
    ASSERT_TRUE(manager.FlushSend());
    ASSERT_EQ(sent().size(), 2u);
    ASSERT_TRUE(manager.FlushSend());
    EXPECT_EQ(sent().size(), 2u) << "an empty packet never leaves";
    EXPECT_EQ(manager.Record(1)->bytesThisPeriod, static_cast<std::int32_t>(207 + 42 + 107 + 42));
}

TEST_F(GameNetSendTest, AFailedDatagramIsReportedAndTheQueueEmptied) {
    JoinAsClient();
    connection->sendResult = false;
    ASSERT_TRUE(Send(Message(20), 1));
    EXPECT_FALSE(manager.Flush(1, true));
    // A failed send still empties the packet, so the plain message is not kept for another try.
    // The recording connection notes the attempt even when it reports failure, hence one entry.
    EXPECT_EQ(manager.Record(1)->packetLength, 0);
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(GameNetSendTest, AnInactiveStationRefusesMessages) {
    JoinAsClient();
    manager.RemoveClient(1);
    EXPECT_TRUE(Send(Message(20), 2)) << "skipped, as every inactive station is";
    EXPECT_TRUE(sent().empty());
    // Flushing an inactive station directly is an error, unlike sending to it, which is skipped
    // and reported as success.
    EXPECT_FALSE(manager.Flush(1, true));
}

TEST_F(GameNetSendTest, PacketsReachTheProxyPeerThroughTheRealConnection) {
    testsupport::ProxyPeer peer;
    ASSERT_TRUE(peer.IsOpen());
    auto description = peer.Session();
    CLIENTCONMGR* real = manager.JoinForTest(description.get());
    ASSERT_NE(real, nullptr);
    // Sending has to wait until the join has made station 1 active, because messages to an
    // inactive station are silently skipped.
    ASSERT_TRUE(testsupport::PollUntil(*real, [&] { return manager.IsStationActive(1); }));
    ASSERT_TRUE(peer.WaitFor([&] { return peer.GoodAnswers() >= 1; }));
    EXPECT_EQ(manager.GetStation(1)->muid, 0x2345);

    ASSERT_TRUE(Send(Message(600, 0), 4));
    ASSERT_TRUE(Send(Message(600, 1), 4));
    ASSERT_TRUE(Send(Message(5, 2), 1));
    ASSERT_TRUE(manager.FlushSend());
    ASSERT_TRUE(peer.WaitFor([&] { return peer.GameData().size() >= 2; }));
    const auto data = peer.GameData();
    ASSERT_EQ(data.size(), 2u);
    // A numbered message costs 3 bytes more than a plain one: 5 + 2 + 3 + 600.
    EXPECT_EQ(data[0].size(), 610u);
    EXPECT_EQ(data[0][0], 4);
    // The second message did not fit and pushed the first packet out before taking its own number,
    // so this header still says 1.
    EXPECT_EQ(U16At(data[0], 1), 1) << "the last number when the first packet left";
    EXPECT_EQ(U16At(data[1], 1), 2);
    EXPECT_EQ(U16At(data[1], 3), static_cast<std::uint16_t>(2 - 0x2345));
    auto first = Unpack(data[0]);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].number, 1);
    EXPECT_EQ(first[0].bytes[0], 10);
    auto second = Unpack(data[1]);
    // The 5-byte plain message fits behind the second large one and shares its datagram, which
    // leaves on the flush.
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].number, 2);
    EXPECT_EQ(second[1].kind, 0);
    EXPECT_EQ(second[1].bytes, std::vector<BYTE>({12, 3, 4, 5, 6}));
}

}  // namespace
