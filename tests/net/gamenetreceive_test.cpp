#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "net/gamenetmgr.h"
#include "tests/support/sessionmanager.h"

namespace {

using testsupport::RecordingReceiver;

// What the receive path hands to SendToStation: the answers it sends.
struct SentMessage {
    BYTE station;
    std::vector<BYTE> bytes;
    BYTE ignored;
    std::uint16_t flags;
};

class ReceivingManager : public testsupport::SessionManager {
public:
    bool SendToStation(BYTE station, NETMESSAGE* message, BYTE ignored, std::uint16_t flags) override {
        sent.push_back({station, std::vector<BYTE>(message->data, message->data + message->length), ignored, flags});
        return true;
    }
    std::vector<SentMessage> sent;
};

// Builds a game packet [4][last][check][sub-messages] for a connection's MUID.
class PacketBuilder {
public:
    PacketBuilder(std::uint16_t last, std::uint16_t muid) {
        const auto check = static_cast<std::uint16_t>(last - muid);
        bytes = {4, static_cast<BYTE>(last), static_cast<BYTE>(last >> 8), static_cast<BYTE>(check),
                 static_cast<BYTE>(check >> 8)};
    }
    PacketBuilder& Plain(std::vector<BYTE> message) { return Sub(message, -1, 0); }
    PacketBuilder& Numbered(BYTE kind, std::uint16_t number, std::vector<BYTE> message) {
        return Sub(message, kind, number);
    }
    PacketBuilder& Raw(std::vector<BYTE> raw) {
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        return *this;
    }
    std::vector<BYTE> bytes;

private:
    PacketBuilder& Sub(const std::vector<BYTE>& message, int kind, std::uint16_t number) {
        const std::size_t size = message.size() + (kind >= 0 ? 3 : 0);
        bytes.push_back(static_cast<BYTE>(size));
        bytes.push_back(static_cast<BYTE>(size >> 8));
        if (kind >= 0) {
            bytes.push_back(static_cast<BYTE>(kind));
            bytes.push_back(static_cast<BYTE>(number));
            bytes.push_back(static_cast<BYTE>(number >> 8));
        }
        bytes.insert(bytes.end(), message.begin(), message.end());
        return *this;
    }
};

constexpr std::uint16_t Muid = 0x1234;

class GameNetReceiveTest : public testsupport::SessionTest<ReceivingManager> {
protected:
    void SetUp() override {
        testsupport::SessionSetup setup;
        setup.muid = Muid;
        StartSession(setup);
    }

    GAMENETSTATION* record() { return manager.Record(1); }

    bool Deliver(std::vector<BYTE> bytes) {
        NETMESSAGE packet{static_cast<std::int32_t>(bytes.size()), bytes.data(), 1};
        return manager.NetUpdate(1, &packet);
    }
    // A packet with one guaranteed message of game type `type` (before the shift).
    bool DeliverNumbered(std::uint16_t number, BYTE type, BYTE kind = NETMGRMSG_GUARANTEEDMSG) {
        return Deliver(PacketBuilder(number, Muid).Numbered(kind, number, {static_cast<BYTE>(type + 10), 0xAB}).bytes);
    }
    std::vector<BYTE> DeliveredTypes() const {
        std::vector<BYTE> types;
        for (const auto& message : receiver.Messages()) types.push_back(message.bytes.at(0));
        return types;
    }
    bool InOOOList(std::uint16_t number) {
        const auto& entry = record()->oooList[number % GAMENETMGR::HistorySize];
        return entry.inUse && entry.number == number;
    }
};

TEST_F(GameNetReceiveTest, GameMessagesArriveWithTheirTypeRestored) {
    ASSERT_TRUE(Deliver(PacketBuilder(0, Muid).Plain({10, 1, 2}).Plain({255, 7}).bytes));
    const auto messages = receiver.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].bytes, (std::vector<BYTE>{0, 1, 2}));  // wire 10 is game type 0
    EXPECT_EQ(messages[1].bytes, (std::vector<BYTE>{245, 7}));
    EXPECT_EQ(messages[0].station, 1);
    EXPECT_EQ(record()->messagesReceived, 2u);
    EXPECT_EQ(manager.GetCorruptPacketCount(255), 0);
}

TEST_F(GameNetReceiveTest, ABadMuidDropsThePacketWhole) {
    auto packet = PacketBuilder(3, Muid + 1).Numbered(3, 1, {20}).Plain({30}).bytes;
    EXPECT_FALSE(Deliver(packet));
    EXPECT_TRUE(receiver.Messages().empty());
    EXPECT_EQ(record()->lastNumberReceived, 0);
    EXPECT_EQ(LinesWith("Dropped packet. Bad MUID from client 127.0.0.1 (num 1), RecvRaw: "), 1);
}

TEST_F(GameNetReceiveTest, MalformedPacketsAreCountedAndCutShort) {
    struct Case {
        const char* name;
        std::vector<BYTE> tail;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"size past the end", {9, 0, 20, 21}, false},
        {"lone size byte", {1}, false},
        {"numbered without its number", {2, 0, 3, 1}, false},
        {"request without its number", {1, 0, 1}, false},
        {"numbered with a one-byte number", {2, 0, 2, 9}, false},
    };
    for (const auto& c : cases) {
        receiver.Clear();
        const std::int32_t before = manager.GetCorruptPacketCount(255);
        // A good message first, then the fault, then a message that must not arrive;
        // the last number 40 would open a gap if the packet were walked to its end.
        auto packet = PacketBuilder(40, Muid).Plain({15}).Raw(c.tail).bytes;
        EXPECT_EQ(Deliver(packet), c.taken) << c.name;
        EXPECT_EQ(manager.GetCorruptPacketCount(255), before + 1) << c.name;
        EXPECT_EQ(DeliveredTypes(), std::vector<BYTE>{5}) << c.name;
        EXPECT_EQ(record()->oooCount, 0) << c.name;
        EXPECT_EQ(record()->lastNumberReceived, 0) << c.name;
    }
    // A short numbered message followed by more bytes: its number would have been
    // read from the next sub-message.
    receiver.Clear();
    EXPECT_FALSE(Deliver(PacketBuilder(0, Muid).Raw({1, 0, 3}).Plain({16, 1}).bytes));
    EXPECT_TRUE(receiver.Messages().empty());
    EXPECT_EQ(record()->oooCount, 0);
}

TEST_F(GameNetReceiveTest, UnknownKindIsCountedButTaken) {
    std::vector<BYTE> packet = {7, 0, 0, 0, 0, 1, 0, 20};
    EXPECT_TRUE(Deliver(packet));
    EXPECT_TRUE(receiver.Messages().empty());
    EXPECT_EQ(manager.GetCorruptPacketCount(255), 1);
    // A server does not count.
    context.isServer = 1;
    EXPECT_TRUE(Deliver(packet));
    EXPECT_EQ(manager.GetCorruptPacketCount(255), 1);
}

TEST_F(GameNetReceiveTest, GapsAreListedAndFilledOnce) {
    ASSERT_TRUE(DeliverNumbered(1, 1));
    ASSERT_TRUE(DeliverNumbered(2, 2));
    ASSERT_TRUE(DeliverNumbered(4, 4));
    EXPECT_EQ(DeliveredTypes(), (std::vector<BYTE>{1, 2, 4}));  // 4 is not held back
    EXPECT_EQ(record()->lastNumberReceived, 4);
    EXPECT_EQ(record()->oooCount, 1);
    EXPECT_TRUE(InOOOList(3));

    ASSERT_TRUE(DeliverNumbered(3, 3, NETMGRMSG_RESENDMSG));
    EXPECT_EQ(LinesWith("OOO message num 3 recovered via request. Removed from OOO list"), 1);
    EXPECT_EQ(record()->oooCount, 0);
    // The copy of 3, a duplicate of 4 and an old first transmission are dropped.
    ASSERT_TRUE(DeliverNumbered(3, 3, NETMGRMSG_RESENDMSG));
    ASSERT_TRUE(DeliverNumbered(4, 4));
    EXPECT_EQ(LinesWith("OOO message num 3 is recovered and not in OOO list. Ignoring."), 1);
    EXPECT_EQ(LinesWith("OOO message num 4 is old and not in OOO list. Ignoring."), 1);
    EXPECT_EQ(DeliveredTypes(), (std::vector<BYTE>{1, 2, 4, 3}));
    EXPECT_EQ(record()->lastNumberReceived, 4);
}

TEST_F(GameNetReceiveTest, ALateFirstTransmissionFillsItsGap) {
    ASSERT_TRUE(DeliverNumbered(2, 2));
    ASSERT_TRUE(DeliverNumbered(1, 1));
    EXPECT_EQ(LinesWith("OOO message num 1 received late. Removed from OOO list"), 1);
    EXPECT_EQ(DeliveredTypes(), (std::vector<BYTE>{2, 1}));
    EXPECT_EQ(record()->oooCount, 0);
}

TEST_F(GameNetReceiveTest, APacketsLastNumberOpensTheGapItNames) {
    record()->lastNumberReceived = 3;
    ASSERT_TRUE(Deliver(PacketBuilder(5, Muid).Plain({10}).bytes));
    EXPECT_TRUE(InOOOList(4));
    EXPECT_TRUE(InOOOList(5));
    EXPECT_EQ(record()->oooCount, 2);
    EXPECT_EQ(record()->lastNumberReceived, 5);
    // A last number behind or equal to ours changes nothing.
    ASSERT_TRUE(Deliver(PacketBuilder(5, Muid).bytes));
    ASSERT_TRUE(Deliver(PacketBuilder(2, Muid).bytes));
    EXPECT_EQ(record()->oooCount, 2);
    EXPECT_EQ(record()->lastNumberReceived, 5);
}

TEST_F(GameNetReceiveTest, NumbersGoRoundTheCircle) {
    record()->lastNumberReceived = 65535;
    EXPECT_TRUE(manager.Guaranteed(1, 0, false));  // 0 follows 65535
    EXPECT_EQ(record()->lastNumberReceived, 0);
    EXPECT_EQ(record()->oooCount, 0);

    // 32769 numbers on is behind: an old message, ignored.
    record()->lastNumberReceived = 65535;
    EXPECT_FALSE(manager.Guaranteed(1, 32769, false));
    EXPECT_EQ(record()->lastNumberReceived, 65535);
    EXPECT_EQ(record()->outOfSync.load(), 0);
    // Exactly 32768 on is ahead: a gap far larger than the list can hold.
    EXPECT_TRUE(manager.Guaranteed(1, 32768, false));
    EXPECT_EQ(record()->lastNumberReceived, 32768);
    EXPECT_EQ(record()->outOfSync.load(), 1);
}

TEST_F(GameNetReceiveTest, TwoMissingNumbersInOneSlotPutTheStationOutOfSync) {
    record()->lastNumberReceived = 9;
    ASSERT_TRUE(DeliverNumbered(11, 11));  // 10 missing
    EXPECT_EQ(record()->outOfSync.load(), 0);
    record()->lastNumberReceived = 2057;
    ASSERT_TRUE(manager.Guaranteed(1, 2059, false));  // 2058 missing: it shares 10's slot
    EXPECT_EQ(record()->outOfSync.load(), 1);
    EXPECT_EQ(LinesWith("OOO message index 10 already taken. Cannot add OOO message"), 1);
    EXPECT_EQ(LinesWith("Could not add OOO message 2058 to list. Disconnecting client 127.0.0.1 (num 1)"), 1);
    // An out-of-sync station receives nothing more.
    receiver.Clear();
    EXPECT_FALSE(Deliver(PacketBuilder(2059, Muid).Plain({10}).bytes));
    EXPECT_TRUE(receiver.Messages().empty());
}

TEST_F(GameNetReceiveTest, AGapNotedAfterTheTurnTookItsTimeIsNewNotLost) {
    // The send thread's turn takes its time first; the receive thread may note a gap
    // after that. The gap is younger than the turn's time, not 4 billion ms old.
    ASSERT_TRUE(DeliverNumbered(2, 2));  // 1 missing since now
    const std::uint32_t noted = record()->oooList[1].time;
    manager.Check(1, noted - 5);
    EXPECT_EQ(record()->outOfSync.load(), 0);
    EXPECT_TRUE(manager.sent.empty()) << "not yet old enough to ask for";
    EXPECT_EQ(LinesWith("out-of-sync"), 0);
}

TEST_F(GameNetReceiveTest, MissingNumbersAreRequestedOnScheduleThenGiveUp) {
    ASSERT_TRUE(DeliverNumbered(2, 2));  // 1 missing since now
    const std::uint32_t start = record()->oooList[1].time;
    std::vector<std::uint32_t> askedAt;
    for (std::uint32_t age = 0; age <= 12000; age += GAMENETMGR::SendTurnMs) {
        const std::size_t before = manager.sent.size();
        manager.Check(1, start + age);
        if (manager.sent.size() > before) askedAt.push_back(age);
    }
    // Asked for on the first turn past 20 ms, then on every turn.
    ASSERT_EQ(askedAt.size(), 96u);
    EXPECT_EQ(askedAt[0], 125u);
    EXPECT_EQ(askedAt[1], 250u);
    EXPECT_EQ(askedAt[2], 375u);
    EXPECT_EQ(askedAt.back(), 12000u);
    const SentMessage& request = manager.sent.front();
    EXPECT_EQ(request.bytes, (std::vector<BYTE>{247, 1, 0}));  // leaves as [1][1]
    EXPECT_EQ(manager.sent.size(), 96u) << "each check asks once";
    EXPECT_EQ(request.flags, NETMSGFLAG_REQUEST);
    EXPECT_EQ(request.ignored, 255);
    EXPECT_EQ(record()->oooList[1].attempts, 96);
    EXPECT_EQ(manager.GetResendCount(255), 96);
    EXPECT_EQ(record()->outOfSync.load(), 0);

    manager.Check(1, start + 12001);
    EXPECT_EQ(record()->outOfSync.load(), 1);
    EXPECT_EQ(manager.sent.size(), 96u);
    EXPECT_EQ(LinesWith("Client 127.0.0.1 (num 1) out-of-sync. Msg num 1 more than 12000ms behind. Disconnecting"), 1);
    manager.Check(1, start + 12125);  // reported once
    EXPECT_EQ(LinesWith("out-of-sync. Msg num 1"), 1);
}

TEST_F(GameNetReceiveTest, OneTurnAsksForEveryGapTheListHolds) {
    // 1 to 2047 missing: more than an older peer's 50 and more than one packet holds.
    ASSERT_TRUE(DeliverNumbered(GAMENETMGR::HistorySize, 1));
    const std::uint32_t seen = record()->oooList[1].time;
    manager.sent.clear();
    manager.Check(1, seen + GAMENETMGR::RequestFirstMs);
    const std::size_t gaps = GAMENETMGR::HistorySize - 1;
    ASSERT_EQ(manager.sent.size(), gaps);
    for (std::size_t i = 0; i < gaps; ++i) {
        const auto number = static_cast<std::uint16_t>(i + 1);
        const std::vector<BYTE> request{247, static_cast<BYTE>(number & 0xFF), static_cast<BYTE>(number >> 8)};
        ASSERT_EQ(manager.sent[i].bytes, request) << number;
    }
    EXPECT_EQ(manager.GetResendCount(255), static_cast<std::int32_t>(gaps));
}

TEST_F(GameNetReceiveTest, AnAliveRequestIsAnsweredWithTheGapsAndTheNewestNumberHeld) {
    struct Case {
        const char* what;
        std::vector<std::uint16_t> delivered;  // in this order
        std::vector<std::uint16_t> gaps;       // asked for, oldest first
        int newest;                            // the number the answer speaks for; -1 none
    };
    std::vector<std::uint16_t> oldest200;
    for (std::uint16_t n = 1; n <= GAMENETMGR::MaxListedGaps; ++n) oldest200.push_back(n);
    const std::vector<Case> cases = {
        {"nothing missing", {1, 2, 3}, {}, 3},
        {"a gap between", {1, 3, 4}, {2}, 4},
        {"the first lost", {2}, {1}, 2},
        {"gaps behind the newest seen are walked past", {1, 5}, {2, 3, 4}, 5},
        // More gaps than an answer names, the oldest named: all of them lie in one run
        // from the first number, so nothing below them is known to have arrived.
        {"the first 300 lost", {301}, oldest200, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A station as a join leaves it.
        manager.RemoveClient(1);
        ASSERT_TRUE(manager.AddClient(1));
        record()->muid = Muid;
        for (std::uint16_t number : c.delivered) ASSERT_TRUE(DeliverNumbered(number, 1));
        manager.sent.clear();
        ASSERT_TRUE(Deliver(PacketBuilder(c.delivered.back(), Muid).Plain({NETMGRMSG_ALIVEREQ}).bytes));
        std::vector<int> asked;
        for (const auto& sent : manager.sent)
            if (sent.flags == NETMSGFLAG_REQUEST) asked.push_back(sent.bytes.at(1) | sent.bytes.at(2) << 8);
        std::vector<int> expected(c.gaps.begin(), c.gaps.end());
        if (c.newest >= 0) expected.push_back(c.newest);
        EXPECT_EQ(asked, expected);
        ASSERT_FALSE(manager.sent.empty());
        EXPECT_EQ(manager.sent.back().bytes, std::vector<BYTE>{252}) << "the reply comes last";
    }
}

TEST_F(GameNetReceiveTest, AliveAndFinalMessagesAreAnswered) {
    record()->lastNumberSent = 0x0203;
    ASSERT_TRUE(Deliver(PacketBuilder(0, Muid).Plain({NETMGRMSG_ALIVEREQ}).Plain({NETMGRMSG_ALIVEREP}).bytes));
    ASSERT_EQ(manager.sent.size(), 1u);
    EXPECT_EQ(manager.sent[0].bytes, std::vector<BYTE>{252});  // leaves as 6
    EXPECT_EQ(manager.sent[0].flags, NETMSGFLAG_SENDNOW | NETMSGFLAG_ALIVE);
    EXPECT_EQ(manager.sent[0].ignored, 100);
    EXPECT_EQ(LinesWith("Aliverep received from client 127.0.0.1 (num 1)"), 1);
    EXPECT_TRUE(receiver.Messages().empty());

    ASSERT_TRUE(Deliver(PacketBuilder(1, Muid).Numbered(3, 1, {NETMGRMSG_FINALMSG, 0x34, 0x12}).bytes));
    EXPECT_EQ(record()->remoteFinalNumber, 0x1234);
    ASSERT_EQ(manager.sent.size(), 2u);
    EXPECT_EQ(manager.sent[1].bytes, (std::vector<BYTE>{255, 0x03, 0x02}));  // leaves as [9][last sent]
    EXPECT_EQ(manager.sent[1].flags, NETMSGFLAG_SENDNOW | NETMSGFLAG_GUARANTEED);
    // The reply only records the number; a final message of the wrong size does nothing.
    ASSERT_TRUE(Deliver(PacketBuilder(2, Muid).Numbered(3, 2, {NETMGRMSG_FINALMSGREP, 5, 0}).bytes));
    ASSERT_TRUE(Deliver(PacketBuilder(3, Muid).Numbered(3, 3, {NETMGRMSG_FINALMSG, 9}).bytes));
    EXPECT_EQ(record()->remoteFinalNumber, 5);
    EXPECT_EQ(manager.sent.size(), 2u);
    EXPECT_TRUE(receiver.Messages().empty());
}

TEST_F(GameNetReceiveTest, BadStreamHeadersAreRefused) {
    auto part = [](std::uint16_t number, std::uint32_t count, std::size_t length) {
        std::vector<BYTE> bytes(length, 0);
        bytes[0] = NETMGRMSG_STREAMMSG;
        bytes[1] = static_cast<BYTE>(number);
        bytes[2] = static_cast<BYTE>(number >> 8);
        for (int i = 0; i < 4; ++i) bytes[3 + i] = static_cast<BYTE>(count >> (8 * i));
        return bytes;
    };
    ASSERT_TRUE(Deliver(PacketBuilder(0, Muid).Plain(part(0, 1, 12)).bytes));
    EXPECT_EQ(LinesWith("Stream msg corrupted. Total packet size 12 bytes cannot hold header of 12 bytes"), 1);
    EXPECT_EQ(manager.GetCorruptPacketCount(255), 1);
    ASSERT_TRUE(Deliver(PacketBuilder(0, Muid).Plain(part(100, 1, 20)).bytes));
    ASSERT_TRUE(Deliver(PacketBuilder(0, Muid).Plain(part(0, 101, 20)).bytes));
    EXPECT_EQ(LinesWith("Stream msg corrupted. Size: 8, Packet ID: 100"), 1);
    EXPECT_EQ(LinesWith("Stream msg corrupted. Size: 8, Packet ID: 0"), 1);
    EXPECT_EQ(manager.GetCorruptPacketCount(255), 3);
    ASSERT_TRUE(Deliver(PacketBuilder(0, Muid).Plain({NETMGRMSG_STREAMMSG, 0, 0}).bytes));  // too short: no word
    EXPECT_EQ(manager.GetCorruptPacketCount(255), 3);
    EXPECT_TRUE(receiver.Messages().empty());
}

// Parts taken from packets reach the collector with their header read right: a
// 2,500-byte message in parts of 1,000, 1,000 and 500 arriving as 2, 0, 1 (one of
// them resent twice) is delivered once, its bytes and type byte unchanged.
TEST_F(GameNetReceiveTest, StreamPartsFromPacketsMakeOneMessage) {
    std::vector<BYTE> whole(2500);
    for (std::size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<BYTE>(i * 7 + 3);
    whole[0] = 0;  // game type 0: not shifted inside a stream
    auto part = [&](std::uint16_t number) {
        const std::size_t from = number * 1000u;
        const std::size_t length = std::min<std::size_t>(1000, whole.size() - from);
        std::vector<BYTE> bytes = {NETMGRMSG_STREAMMSG, static_cast<BYTE>(number), 0, 3, 0, 0, 0, 42,
                                   static_cast<BYTE>(2500 & 0xFF), static_cast<BYTE>(2500 >> 8), 0, 0};
        bytes.insert(bytes.end(), whole.begin() + static_cast<std::ptrdiff_t>(from),
                     whole.begin() + static_cast<std::ptrdiff_t>(from + length));
        return bytes;
    };
    ASSERT_TRUE(Deliver(PacketBuilder(1, Muid).Numbered(3, 1, part(2)).bytes));
    ASSERT_TRUE(Deliver(PacketBuilder(2, Muid).Numbered(3, 2, part(0)).bytes));
    ASSERT_TRUE(Deliver(PacketBuilder(2, Muid).Numbered(2, 2, part(0)).bytes));  // a copy: dropped by its number
    EXPECT_TRUE(receiver.Messages().empty());
    ASSERT_TRUE(Deliver(PacketBuilder(3, Muid).Numbered(3, 3, part(1)).bytes));
    const auto messages = receiver.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].bytes, whole);
    EXPECT_EQ(manager.GetCorruptPacketCount(255), 0);
}

// A request for a number whose history slot or ring bytes now belong to another
// message gets nothing back: the station goes out of sync instead. A request for a
// number never sent has lost nothing: it is ignored and the session stays.
TEST_F(GameNetReceiveTest, ARequestTheHistoryCannotAnswerEndsTheConnection) {
    manager.MakeRing(GAMENETMGR::MinRingSize);
    struct Case {
        const char* name;
        GAMENETHISTORYENTRY entry;
        std::uint16_t lastSent;
        std::int32_t write;
        std::uint32_t cycles;
        std::int32_t outOfSync;
    };
    const std::vector<Case> cases = {
        {"slot reused by 2048 newer", {100, 5, 2057, 0}, 2057, 2000, 0, 1},
        {"ring went round over it", {100, 5, 9, 0}, 9, 200, 1, 1},
        {"ring went round twice", {5000, 5, 9, 0}, 9, 200, 2, 1},
        {"never sent", {0, 0, 0, 0}, 3, 200, 0, 0},
        {"ahead of the last sent", {100, 5, 9, 0}, 8, 200, 0, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(manager.RemoveClient(1));
        ASSERT_TRUE(manager.AddClient(1));
        record()->muid = Muid;
        record()->history[9] = c.entry;
        record()->lastNumberSent = c.lastSent;
        manager.SetRingState(c.write, c.cycles);
        ASSERT_TRUE(Deliver(PacketBuilder(0, Muid).Plain({NETMGRMSG_REQUESTMSG, 9, 0}).bytes)) << c.name;
        EXPECT_EQ(record()->outOfSync.load(), c.outOfSync) << c.name;
        EXPECT_EQ(record()->resent, 0u) << c.name;
        EXPECT_EQ(manager.GetResendCount(255), 0) << c.name;
    }
}

// A peer repeating requests ahead of the last number is written once a second.
TEST_F(GameNetReceiveTest, RequestsForNumbersNeverSentAreIgnoredAndLoggedOnceASecond) {
    manager.MakeRing(GAMENETMGR::MinRingSize);
    record()->lastNumberSent = 3;
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(Deliver(PacketBuilder(0, Muid).Plain({NETMGRMSG_REQUESTMSG, 200, 0}).bytes));
    EXPECT_EQ(record()->outOfSync.load(), 0);
    EXPECT_EQ(record()->resent, 0u);
    EXPECT_EQ(LinesWith("requested message 200, which was never sent (last sent 3); ignored"), 1);
}

TEST_F(GameNetReceiveTest, ARequestStillInTheHistoryIsAnswered) {
    manager.MakeRing(GAMENETMGR::MinRingSize);
    record()->lastNumberSent = 12;
    // Written in the previous cycle, but the write position has not come back to it.
    record()->history[9] = {5000, 5, 9, 0};
    manager.SetRingState(300, 1);
    ASSERT_TRUE(Deliver(PacketBuilder(0, Muid).Plain({NETMGRMSG_REQUESTMSG, 9, 0}).bytes));
    EXPECT_EQ(record()->outOfSync.load(), 0);
    EXPECT_EQ(record()->resent, 1u);
    EXPECT_EQ(manager.GetResendCount(255), 1);
    EXPECT_EQ(LinesWith("Sending client 127.0.0.1 (num 1) requested message 9"), 1);
}

// The real send path underneath: what leaves is read back from the connection
// manager's datagrams.
class GameNetReceiveWiredTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::SessionSetup setup;
        setup.open = true;
        setup.muid = Muid;
        ASSERT_TRUE(near.Init(nullptr));
        ASSERT_TRUE(near.Prepare(setup, &nearReceiver));
        ASSERT_TRUE(far.Init(nullptr));
        ASSERT_TRUE(far.Prepare(setup, &farReceiver));
        nearLink = near.Connection();
        farLink = far.Connection();
    }
    bool Send(testsupport::SessionManager& side, std::vector<BYTE> bytes, std::uint16_t flags) {
        NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), 1};
        return side.SendToStation(1, &message, 100, flags);
    }
    // Hands every datagram the one side sent to the other.
    void Carry(testsupport::RecordingConnection* from, testsupport::SessionManager& to) {
        auto packets = std::move(from->packets);
        from->packets.clear();
        for (auto& packet : packets) {
            NETMESSAGE message{static_cast<std::int32_t>(packet.bytes.size()), packet.bytes.data(), 1};
            to.NetUpdate(1, &message);
        }
    }

    testfiles::LogFolder logs;
    testsupport::FakeClock clock;
    RecordingReceiver nearReceiver;
    RecordingReceiver farReceiver;
    testsupport::SessionManager near;
    testsupport::SessionManager far;
    testsupport::RecordingConnection* nearLink = nullptr;
    testsupport::RecordingConnection* farLink = nullptr;
};

TEST_F(GameNetReceiveWiredTest, TypeZeroLeavesAsTenAndArrivesAsZero) {
    ASSERT_TRUE(Send(near, {0, 1, 2, 3}, NETMSGFLAG_SENDNOW | NETMSGFLAG_GUARANTEED));
    ASSERT_EQ(nearLink->packets.size(), 1u);
    // Header 5, size 2, kind 1, number 2: the type byte is at 10.
    EXPECT_EQ(nearLink->packets[0].bytes.at(10), 10);
    Carry(nearLink, far);
    const auto messages = farReceiver.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].bytes, (std::vector<BYTE>{0, 1, 2, 3}));
    EXPECT_EQ(far.Record(1)->lastNumberReceived, 1);
}

TEST_F(GameNetReceiveWiredTest, AnAliveRequestIsAnsweredAtOnce) {
    std::vector<BYTE> packet = PacketBuilder(0, Muid).Plain({NETMGRMSG_ALIVEREQ}).bytes;
    NETMESSAGE message{static_cast<std::int32_t>(packet.size()), packet.data(), 1};
    ASSERT_TRUE(far.NetUpdate(1, &message));
    ASSERT_EQ(farLink->packets.size(), 1u);
    EXPECT_EQ(farLink->packets[0].bytes, PacketBuilder(0, Muid).Plain({NETMGRMSG_ALIVEREP}).bytes);
}

// A lost guaranteed message is asked for and comes back under its old number with its
// own bytes; once 2,048 newer ones have taken its slot, nothing wrong goes out.
TEST_F(GameNetReceiveWiredTest, ResendsCarryTheMessageAskedForOrNothing) {
    for (BYTE type = 1; type <= 3; ++type)
        ASSERT_TRUE(Send(near, {type, type, type}, NETMSGFLAG_SENDNOW | NETMSGFLAG_GUARANTEED));
    ASSERT_EQ(nearLink->packets.size(), 3u);
    nearLink->packets.erase(nearLink->packets.begin() + 1);  // message 2 is lost
    Carry(nearLink, far);
    ASSERT_EQ(far.Record(1)->oooCount, 1);

    // The send thread's check, once the gap is 250 ms old: its request leaves once.
    far.Check(1, far.Record(1)->oooList[2].time + 250);
    ASSERT_EQ(farLink->packets.size(), 1u);
    Carry(farLink, near);
    EXPECT_EQ(near.Record(1)->resent, 1u);
    // The answer leaves with the request's packet, before any flush.
    ASSERT_EQ(nearLink->packets.size(), 1u);
    EXPECT_EQ(nearLink->packets[0].bytes, PacketBuilder(3, Muid).Numbered(NETMGRMSG_RESENDMSG, 2, {12, 2, 2}).bytes);
    Carry(nearLink, far);
    EXPECT_EQ(far.Record(1)->oooCount, 0);
    std::vector<BYTE> types;
    for (const auto& message : farReceiver.Messages()) types.push_back(message.bytes.at(0));
    EXPECT_EQ(types, (std::vector<BYTE>{1, 3, 2}));

    // 2,048 more guaranteed messages, once the peer's answer says the first three
    // arrived: number 2's slot now holds 2050.
    clock.AdvanceMs(GAMENETMGR::WindowSettleMs);
    std::vector<BYTE> answer =
        PacketBuilder(0, Muid).Plain({NETMGRMSG_REQUESTMSG, 3, 0}).Plain({NETMGRMSG_ALIVEREP}).bytes;
    NETMESSAGE answered{static_cast<std::int32_t>(answer.size()), answer.data(), 1};
    ASSERT_TRUE(near.NetUpdate(1, &answered));
    for (int i = 0; i < GAMENETMGR::HistorySize; ++i) ASSERT_TRUE(Send(near, {40, 0}, NETMSGFLAG_GUARANTEED));
    ASSERT_TRUE(near.FlushSend());
    nearLink->packets.clear();
    std::vector<BYTE> request = PacketBuilder(0, Muid).Plain({NETMGRMSG_REQUESTMSG, 2, 0}).bytes;
    NETMESSAGE message{static_cast<std::int32_t>(request.size()), request.data(), 1};
    ASSERT_TRUE(near.NetUpdate(1, &message));
    near.FlushSend();
    EXPECT_TRUE(nearLink->packets.empty());
    // The peer's answer said 2 arrived: the request is a late copy and the session stays
    // (a number let go by time alone ends it: the window tests).
    EXPECT_EQ(near.Record(1)->acksSeen, 1);
    EXPECT_EQ(near.Record(1)->outOfSync.load(), 0);
    EXPECT_EQ(near.Record(1)->resent, 1u);
}

}  // namespace
