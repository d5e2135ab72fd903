// The send window: a guaranteed message never takes the history slot of a number the
// peer may still ask for; it waits, in order, until the slot is free. First the rule
// under the fake clock, then the real client with its real send thread through the
// lossy relay to the proxy peer's session layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/commandparser.h"
#include "host/frametick.h"
#include "host/hostcontext.h"
#include "net/gamenetmgr.h"
#include "tests/support/gamepacket.h"
#include "tests/support/logfolder.h"
#include "tests/support/loopbacksocket.h"
#include "tests/support/lossyrelay.h"
#include "tests/support/proxypeer.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/sessionmanager.h"

namespace {

using Bytes = std::vector<BYTE>;
constexpr int kSlots = GAMENETMGR::HistorySize;

class WindowManager : public testsupport::SessionManager {
public:
    void Turn() { SendTurn(GetTimeMs()); }
    bool Deliver(Bytes packet) {
        NETMESSAGE message{static_cast<std::int32_t>(packet.size()), packet.data(), 1};
        return NetUpdate(1, &message);
    }
};

bool WindowIsAliveRequest(const testsupport::GamePacketSub& sub) {
    return sub.kind == 0 && sub.bytes == Bytes{NETMGRMSG_ALIVEREQ};
}

// Every sub-message that left, in order, but the alive requests that ask the peer what
// arrived (this peer never answers them; the acknowledgement tests count them).
std::vector<testsupport::GamePacketSub> WindowSubs(const testsupport::RecordingConnection& connection) {
    std::vector<testsupport::GamePacketSub> out;
    for (const auto& packet : connection.packets)
        for (auto& sub : testsupport::UnpackGamePacket(packet.bytes))
            if (!WindowIsAliveRequest(sub)) out.push_back(std::move(sub));
    return out;
}

// The numbers of the guaranteed sub-messages that left.
std::vector<int> WindowNumbers(const testsupport::RecordingConnection& connection) {
    std::vector<int> numbers;
    for (const auto& sub : WindowSubs(connection))
        if (sub.kind == NETMGRMSG_GUARANTEEDMSG) numbers.push_back(sub.number);
    return numbers;
}

// A packet from the peer, check field matching the fixture's MUID 0, holding these
// resend requests.
Bytes WindowRequests(const std::vector<std::uint16_t>& numbers) {
    Bytes packet{4, 0, 0, 0, 0};
    for (std::uint16_t number : numbers) {
        packet.insert(packet.end(), {3, 0, NETMGRMSG_REQUESTMSG, static_cast<BYTE>(number & 0xFF),
                                     static_cast<BYTE>(number >> 8)});
    }
    return packet;
}

// The peer's answer to an alive request (below).
Bytes WindowAnswer(const std::vector<std::uint16_t>& gaps, std::uint16_t newest);

class GameNetWindowTest : public testsupport::SessionTest<WindowManager> {
protected:
    void SetUp() override {
        testsupport::SessionSetup setup;
        setup.open = true;
        setup.muid = 0;
        setup.logValue = 3;
        StartSession(setup);
        connection = manager.Connection();
        ASSERT_NE(connection, nullptr);
    }

    bool Send(Bytes bytes, std::uint16_t flags = NETMSGFLAG_GUARANTEED) {
        NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), 1};
        return manager.SendToStation(1, &message, 100, flags);
    }
    // A full window: numbers 1 to 2048 sent now and flushed.
    void FillWindow() {
        for (int i = 1; i <= kSlots; ++i) ASSERT_TRUE(Send({30, static_cast<BYTE>(i), static_cast<BYTE>(i >> 8)}));
        ASSERT_TRUE(manager.FlushSend());
        ASSERT_EQ(manager.Record(1)->lastNumberSent, kSlots);
        connection->packets.clear();
    }
    std::size_t Waiting() { return manager.Record(1)->waiting.size(); }

    testsupport::RecordingConnection* connection = nullptr;
};

TEST_F(GameNetWindowTest, AFullWindowQueuesInOrderAndReleasesOnceTheOldestSlotIsFree) {
    FillWindow();
    for (BYTE i = 0; i < 3; ++i) ASSERT_TRUE(Send({40, i, i, i})) << "a waiting message is taken, not refused";
    EXPECT_EQ(Waiting(), 3u);
    EXPECT_EQ(manager.Record(1)->lastNumberSent, kSlots) << "no number is given out past the window";
    EXPECT_EQ(LinesWith("Send window to client 127.0.0.1 (num 1) is full at msg num 2049"), 1);

    clock.AdvanceMs(GAMENETMGR::WindowSettleMs - 1);
    ASSERT_TRUE(manager.FlushSend());
    EXPECT_EQ(Waiting(), 3u);
    EXPECT_TRUE(WindowSubs(*connection).empty());

    clock.AdvanceMs(1);
    ASSERT_TRUE(manager.FlushSend());
    EXPECT_EQ(Waiting(), 0u);
    const auto subs = WindowSubs(*connection);
    ASSERT_EQ(subs.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(subs[i].kind, NETMGRMSG_GUARANTEEDMSG);
        EXPECT_EQ(subs[i].number, kSlots + 1 + i);
        EXPECT_EQ(subs[i].bytes, (Bytes{50, BYTE(i), BYTE(i), BYTE(i)})) << "shifted once, not twice";
    }
    // The released copies are the ones a resend finds.
    const GAMENETHISTORYENTRY& entry = manager.Record(1)->history[1];
    EXPECT_EQ(entry.number, kSlots + 1);
    EXPECT_EQ(Bytes(manager.Ring() + entry.offset, manager.Ring() + entry.offset + entry.length),
              (Bytes{50, 0, 0, 0}));
}

TEST_F(GameNetWindowTest, PlainMessagesPassWhileGuaranteedOnesWait) {
    FillWindow();
    ASSERT_TRUE(Send({40, 1}));
    ASSERT_TRUE(Send({41, 2}, NETMSGFLAG_NONE));
    ASSERT_TRUE(manager.FlushSend());
    const auto subs = WindowSubs(*connection);
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0].kind, 0);
    EXPECT_EQ(subs[0].bytes, (Bytes{51, 2}));
    EXPECT_EQ(Waiting(), 1u);
}

TEST_F(GameNetWindowTest, ANewMessageGoesBehindThoseWaitingEvenWhenItsOwnSlotWouldBeFree) {
    // Slot 1 is answered again late, so its number holds on longer than the rest.
    FillWindow();
    clock.AdvanceMs(1000);
    ASSERT_TRUE(manager.Deliver(WindowRequests({1})));
    connection->packets.clear();
    ASSERT_TRUE(Send({40, 0}));
    ASSERT_TRUE(Send({40, 1}));
    clock.AdvanceMs(GAMENETMGR::WindowSettleMs - 1000);
    // Slot 2 is free by now, but 2050 may not overtake 2049.
    ASSERT_TRUE(Send({40, 2}));
    ASSERT_TRUE(manager.FlushSend());
    EXPECT_TRUE(WindowNumbers(*connection).empty());
    EXPECT_EQ(Waiting(), 3u);

    clock.AdvanceMs(1000);
    ASSERT_TRUE(manager.FlushSend());
    EXPECT_EQ(WindowNumbers(*connection), (std::vector<int>{2049, 2050, 2051}));
    const auto subs = WindowSubs(*connection);
    EXPECT_EQ(subs.back().bytes, (Bytes{50, 2}));
}

// A packet that holds exactly an older peer's full check of 50 requests says that the
// peer may have gaps it could not ask for yet: nothing counts as received for a while.
TEST_F(GameNetWindowTest, AFullCheckHoldsTheWindow) {
    struct Case {
        int requests;
        bool holds;
    };
    for (const Case& c : {Case{49, false}, Case{50, true}, Case{51, false}, Case{200, false}}) {
        SCOPED_TRACE(c.requests);
        manager.RemoveClient(1);
        ASSERT_TRUE(manager.AddClient(1));
        manager.Record(1)->muid = 0;
        connection->packets.clear();
        FillWindow();
        clock.AdvanceMs(1000);
        // Requests for the newest numbers, never for number 1 whose slot is next.
        std::vector<std::uint16_t> numbers;
        for (int i = 0; i < c.requests; ++i) numbers.push_back(static_cast<std::uint16_t>(kSlots - i));
        ASSERT_TRUE(manager.Deliver(WindowRequests(numbers)));
        ASSERT_TRUE(Send({40, 7}));
        clock.AdvanceMs(GAMENETMGR::WindowSettleMs - 1000);
        ASSERT_TRUE(manager.FlushSend());
        EXPECT_EQ(Waiting(), c.holds ? 1u : 0u);
        clock.AdvanceMs(1000);
        ASSERT_TRUE(manager.FlushSend());
        EXPECT_EQ(Waiting(), 0u);
        EXPECT_EQ(manager.Record(1)->lastNumberSent, kSlots + 1);
    }
}

TEST_F(GameNetWindowTest, TheSendTurnTellsThePeerTheLastNumberWhileItMayBeMissing) {
    ASSERT_TRUE(Send({40, 1}));
    ASSERT_TRUE(manager.FlushSend());
    ASSERT_EQ(connection->packets.size(), 1u);
    // Nothing else leaves: the turn sends an alive request, whose packet carries the
    // last number in case the one message was lost.
    clock.AdvanceMs(GAMENETMGR::SendTurnMs);
    manager.Turn();
    ASSERT_EQ(connection->packets.size(), 2u);
    const Bytes& probe = connection->packets[1].bytes;
    EXPECT_EQ(probe, (Bytes{4, 1, 0, 1, 0, 1, 0, NETMGRMSG_ALIVEREQ}));
    // Not again within a turn of a packet, nor once the number is taken as received.
    manager.Turn();
    EXPECT_EQ(connection->packets.size(), 2u);
    clock.AdvanceMs(GAMENETMGR::WindowSettleMs);
    manager.Turn();
    EXPECT_EQ(connection->packets.size(), 2u);
}

TEST_F(GameNetWindowTest, AFullWindowDrainsFromTheSendTurnAlone) {
    FillWindow();
    ASSERT_TRUE(Send({40, 2}));
    clock.AdvanceMs(GAMENETMGR::WindowSettleMs);
    manager.Turn();
    EXPECT_EQ(Waiting(), 0u);
    manager.FlushSend();
    EXPECT_EQ(WindowNumbers(*connection), (std::vector<int>{kSlots + 1}));
}

TEST_F(GameNetWindowTest, StreamPartsWaitWholeAndInOrder) {
    FillWindow();
    Bytes large(2500);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<BYTE>(i * 7);
    ASSERT_TRUE(Send(large));
    EXPECT_EQ(Waiting(), 3u);
    clock.AdvanceMs(GAMENETMGR::WindowSettleMs);
    ASSERT_TRUE(manager.FlushSend());
    const auto subs = WindowSubs(*connection);
    ASSERT_EQ(subs.size(), 3u);
    Bytes joined;
    for (int part = 0; part < 3; ++part) {
        EXPECT_EQ(subs[part].number, kSlots + 1 + part);
        ASSERT_GT(subs[part].bytes.size(), 12u);
        EXPECT_EQ(subs[part].bytes[0], NETMGRMSG_STREAMMSG);
        EXPECT_EQ(subs[part].bytes[1], part);
        joined.insert(joined.end(), subs[part].bytes.begin() + 12, subs[part].bytes.end());
    }
    EXPECT_EQ(joined, large);
}

TEST_F(GameNetWindowTest, ShutdownSendsWhatWaitedBeforeTheFinalNumber) {
    FillWindow();
    ASSERT_TRUE(Send({40, 1}));
    ASSERT_TRUE(Send({40, 2}));
    // The shutdown's own waits pass on the fake clock.
    EXPECT_TRUE(manager.ShutdownConnection(255));
    EXPECT_EQ(Waiting(), 0u);
    const auto subs = WindowSubs(*connection);
    ASSERT_GE(subs.size(), 3u);
    EXPECT_EQ(subs[subs.size() - 3].number, kSlots + 1);
    EXPECT_EQ(subs[subs.size() - 2].number, kSlots + 2);
    // [8][2050] as number 2051.
    EXPECT_EQ(subs.back().number, kSlots + 3);
    EXPECT_EQ(subs.back().bytes, (Bytes{NETMGRMSG_FINALMSG, BYTE((kSlots + 2) & 0xFF), BYTE((kSlots + 2) >> 8)}));
}

TEST_F(GameNetWindowTest, ANumberAskedForAgainKeepsItsSlotUntilTheAskingStops) {
    FillWindow();
    ASSERT_TRUE(Send({40, 1}));
    // The peer asks for number 1 every second: each resend starts its time again.
    for (int i = 0; i < 5; ++i) {
        clock.AdvanceMs(1000);
        ASSERT_TRUE(manager.Deliver(WindowRequests({1})));
        ASSERT_TRUE(manager.FlushSend());
        EXPECT_EQ(Waiting(), 1u) << i;
    }
    EXPECT_EQ(manager.Record(1)->resent, 5u);
    EXPECT_EQ(manager.Record(1)->outOfSync.load(), 0);
    clock.AdvanceMs(GAMENETMGR::WindowSettleMs);
    ASSERT_TRUE(manager.FlushSend());
    EXPECT_EQ(Waiting(), 0u);
}

// An older peer asks for a number at the earliest 250 ms after it was first sent; a
// request sooner than that shows a peer that asks on every turn, twice, and its slots
// are taken as free after the shorter time.
// A peer that asks sooner than an older peer can is one that answers alive requests:
// its slots wait for its answers, never for time alone; an older peer's settle in time.
TEST_F(GameNetWindowTest, APeerThatAsksSoonerThanAnOlderOneCanIsWaitedForNotTimedOut) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> askedAt;  // ms after the window was filled, for number 2048
        bool fast;
    };
    const Case cases[] = {
        {"first sending asked for at once", {0}, true},
        {"just inside an older peer's delay", {GAMENETMGR::PeerFirstRequestMs - 1}, true},
        {"at an older peer's delay", {GAMENETMGR::PeerFirstRequestMs}, false},
        {"a resend asked for again soon", {GAMENETMGR::PeerFirstRequestMs, GAMENETMGR::PeerFirstRequestMs + 100}, false},
        {"never asked", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager.RemoveClient(1);
        ASSERT_TRUE(manager.AddClient(1));
        manager.Record(1)->muid = 0;
        FillWindow();
        std::uint32_t elapsed = 0;
        for (std::uint32_t at : c.askedAt) {
            clock.AdvanceMs(at - elapsed);
            elapsed = at;
            ASSERT_TRUE(manager.Deliver(WindowRequests({kSlots})));
        }
        ASSERT_TRUE(Send({40, 9}));
        EXPECT_EQ(manager.Record(1)->fastAsker, c.fast ? 1 : 0);
        // Number 1, never asked for, holds slot 1 for the settling time.
        clock.AdvanceMs(GAMENETMGR::WindowSettleMs - 1 - elapsed);
        ASSERT_TRUE(manager.FlushSend());
        EXPECT_EQ(Waiting(), 1u);
        clock.AdvanceMs(1);
        ASSERT_TRUE(manager.FlushSend());
        EXPECT_EQ(Waiting(), c.fast ? 1u : 0u);
        if (!c.fast) continue;
        clock.AdvanceMs(10 * GAMENETMGR::WindowSettleMs);
        ASSERT_TRUE(manager.FlushSend());
        EXPECT_EQ(Waiting(), 1u) << "time alone never frees the slot";
        // Its answer, however late, does.
        ASSERT_TRUE(manager.Deliver(WindowAnswer({}, kSlots)));
        EXPECT_EQ(Waiting(), 0u);
    }
}

TEST_F(GameNetWindowTest, TheCopyOfARequestRightBehindItKeepsTheSlotButSendsNothingTwice) {
    FillWindow();
    clock.AdvanceMs(300);
    ASSERT_TRUE(manager.Deliver(WindowRequests({5})));
    ASSERT_TRUE(manager.Deliver(WindowRequests({5})));
    EXPECT_EQ(manager.Record(1)->resent, 1u);
    clock.AdvanceMs(GAMENETMGR::RequestEchoMs - 1);
    ASSERT_TRUE(manager.Deliver(WindowRequests({5})));
    EXPECT_EQ(manager.Record(1)->resent, 1u);
    // The last copy renewed the time the slot is kept from, not the time of the resend.
    EXPECT_EQ(manager.Record(1)->history[5].askedTime, GetTimeMs());
    EXPECT_EQ(manager.Record(1)->history[5].sentTime, GetTimeMs() - (GAMENETMGR::RequestEchoMs - 1));
    // A request one echo later is the peer asking again: the message goes again.
    clock.AdvanceMs(GAMENETMGR::RequestEchoMs);
    ASSERT_TRUE(manager.Deliver(WindowRequests({5})));
    EXPECT_EQ(manager.Record(1)->resent, 2u);
    std::vector<int> resent;
    for (const auto& sub : WindowSubs(*connection))
        if (sub.kind == NETMGRMSG_RESENDMSG) resent.push_back(sub.number);
    EXPECT_EQ(resent, (std::vector<int>{5, 5}));
}

TEST_F(GameNetWindowTest, RequestsComingFasterThanAnEchoApartStillGetTheMessageAgain) {
    // A peer asking on every answer of its own asks more often than an echo apart: the
    // copies must not keep putting the next resend off.
    FillWindow();
    clock.AdvanceMs(300);
    ASSERT_TRUE(manager.Deliver(WindowRequests({7})));
    EXPECT_EQ(manager.Record(1)->resent, 1u);
    const std::uint32_t step = GAMENETMGR::RequestEchoMs * 4 / 5;
    for (int i = 1; i <= 5; ++i) {
        clock.AdvanceMs(step);
        ASSERT_TRUE(manager.Deliver(WindowRequests({7})));
    }
    // 5 steps of 4/5 of an echo: the 2nd and the 4th came an echo or more after a resend.
    EXPECT_EQ(manager.Record(1)->resent, 3u);
}

// The peer's answer to an alive request: requests for its gaps, one for the newest
// number it holds, and the alive reply, in one datagram.
Bytes WindowAnswer(const std::vector<std::uint16_t>& gaps, std::uint16_t newest) {
    std::vector<std::uint16_t> numbers = gaps;
    numbers.push_back(newest);
    Bytes packet = WindowRequests(numbers);
    packet.insert(packet.end(), {1, 0, NETMGRMSG_ALIVEREP});
    return packet;
}

std::vector<int> WindowResent(const testsupport::RecordingConnection& connection) {
    std::vector<int> resent;
    for (const auto& sub : WindowSubs(connection))
        if (sub.kind == NETMGRMSG_RESENDMSG) resent.push_back(sub.number);
    return resent;
}

TEST_F(GameNetWindowTest, PacketsOfManyNewNumbersAskThePeerWhatArrived) {
    // Under a few dozen unacknowledged numbers nothing extra goes out; past that a packet
    // ends with an alive request, and the next only once it is answered or a retry is due.
    for (int i = 1; i < GAMENETMGR::ProbeAfter - 1; ++i) ASSERT_TRUE(Send({30, static_cast<BYTE>(i)}));
    ASSERT_TRUE(manager.FlushSend());
    const auto alive = [&] {
        int count = 0;
        for (const auto& packet : connection->packets)
            for (const auto& sub : testsupport::UnpackGamePacket(packet.bytes)) count += WindowIsAliveRequest(sub);
        return count;
    };
    EXPECT_EQ(alive(), 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Send({31}));
        ASSERT_TRUE(manager.FlushSend());
    }
    EXPECT_EQ(alive(), 1);
    const auto last = testsupport::UnpackGamePacket(connection->packets.back().bytes);
    clock.AdvanceMs(GAMENETMGR::ProbeRetryMs);
    ASSERT_TRUE(Send({32}));
    ASSERT_TRUE(manager.FlushSend());
    EXPECT_EQ(alive(), 2) << "unanswered: asked again once a retry is due";
    const auto withAlive = testsupport::UnpackGamePacket(connection->packets.back().bytes);
    ASSERT_FALSE(withAlive.empty());
    EXPECT_TRUE(WindowIsAliveRequest(withAlive.back())) << "the alive request comes last";
}

TEST_F(GameNetWindowTest, AnAnswerFreesEverySlotUpToItsNumberButTheGapsItNames) {
    FillWindow();
    clock.AdvanceMs(40);
    ASSERT_TRUE(manager.Deliver(WindowAnswer({5}, kSlots)));
    GAMENETSTATION* record = manager.Record(1);
    EXPECT_EQ(record->acksSeen, 1);
    EXPECT_EQ(record->windowHead, 5);
    EXPECT_EQ(WindowResent(*connection), (std::vector<int>{5})) << "the gap is sent again, the newest is not";
    connection->packets.clear();

    // Numbers 2049 to 2052 take the free slots 1 to 4; 2053 would take the gap's.
    for (BYTE i = 0; i < 10; ++i) ASSERT_TRUE(Send({40, i}));
    EXPECT_EQ(record->lastNumberSent, kSlots + 4);
    EXPECT_EQ(Waiting(), 6u);
    // Time alone never frees a slot once the peer answers.
    clock.AdvanceMs(10 * GAMENETMGR::WindowSettleMs);
    ASSERT_TRUE(manager.FlushSend());
    manager.Turn();
    EXPECT_EQ(Waiting(), 6u);

    // The next answer no longer names 5: the rest goes.
    ASSERT_TRUE(manager.Deliver(WindowAnswer({}, kSlots + 4)));
    EXPECT_EQ(Waiting(), 0u);
    EXPECT_EQ(record->lastNumberSent, kSlots + 10);
    const std::vector<int> numbers = WindowNumbers(*connection);
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.back(), kSlots + 10) << "released messages leave without waiting for a flush";

    // A late copy of the first answer names 5 again: it neither holds the slot (a newer
    // number has it) nor asks for anything to be sent again.
    const std::uint32_t resentBefore = record->resent;
    ASSERT_TRUE(manager.Deliver(WindowAnswer({5}, kSlots)));
    EXPECT_EQ(record->resent, resentBefore);
    EXPECT_EQ(record->history[5].number, kSlots + 5);
    EXPECT_EQ(record->history[5].inUse, 1) << "2053 itself has not been answered for";
    EXPECT_EQ(record->outOfSync.load(), 0);
}

TEST_F(GameNetWindowTest, AGapLeftBehindTheNewestIsStillAskedAfter) {
    // Every number but 5 is acknowledged, the newest too: the messages waiting for 5's
    // slot must not wait for the peer's silence check to ask again.
    FillWindow();
    clock.AdvanceMs(40);
    ASSERT_TRUE(manager.Deliver(WindowAnswer({5}, kSlots)));
    for (BYTE i = 0; i < 10; ++i) ASSERT_TRUE(Send({40, i}));
    ASSERT_EQ(Waiting(), 6u);
    ASSERT_TRUE(manager.Deliver(WindowAnswer({5}, kSlots + 4)));
    ASSERT_EQ(manager.Record(1)->history[4].inUse, 0) << "the newest, 2052, is answered";
    connection->packets.clear();
    clock.AdvanceMs(GAMENETMGR::ProbeRetryMs);
    ASSERT_TRUE(manager.FlushSend());
    int alive = 0;
    for (const auto& packet : connection->packets)
        for (const auto& sub : testsupport::UnpackGamePacket(packet.bytes)) alive += WindowIsAliveRequest(sub);
    EXPECT_EQ(alive, 1);
    // Its answer, 5 no longer among the gaps, lets the rest go.
    ASSERT_TRUE(manager.Deliver(WindowAnswer({}, kSlots + 4)));
    EXPECT_EQ(Waiting(), 0u);
}

TEST_F(GameNetWindowTest, AnAnswerTooLateToBeNewIsAnOrdinaryRequest) {
    // An older peer only asks for what it misses, never this soon after the first
    // sending; a request in front of an alive reply that comes later may be one of its.
    FillWindow();
    clock.AdvanceMs(GAMENETMGR::PeerFirstRequestMs);
    ASSERT_TRUE(manager.Deliver(WindowAnswer({}, kSlots)));
    GAMENETSTATION* record = manager.Record(1);
    EXPECT_EQ(record->acksSeen, 0);
    EXPECT_EQ(WindowResent(*connection), (std::vector<int>{kSlots}));
    EXPECT_EQ(record->history[1].inUse, 1);
    ASSERT_TRUE(Send({40}));
    EXPECT_EQ(Waiting(), 1u);
}

// A request the peer made before a number reached it can arrive after the answer that
// acknowledged the number (held back or doubled on the way), when the slot already
// holds a newer number. The peer holds what it asked for: nothing is sent, the session
// stays. Read as a live request, the slot's newer number ended the session.
TEST_F(GameNetWindowTest, ARequestArrivingAfterTheAnswerThatAcknowledgedItIsIgnored) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> secondGaps;  // gaps the second answer still names
        Bytes late;
    };
    const Case cases[] = {
        {"the first answer, held back behind the second", {}, WindowAnswer({5, 9}, kSlots)},
        {"a check's request, held back", {}, WindowRequests({9})},
        {"requests for numbers whose slots went to newer ones", {}, WindowRequests({5, 9, kSlots})},
        {"a doubled request inside the window", {kSlots + 1}, WindowRequests({kSlots + 2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager.RemoveClient(1);
        ASSERT_TRUE(manager.AddClient(1));
        manager.Record(1)->muid = 0;
        FillWindow();
        clock.AdvanceMs(40);
        ASSERT_TRUE(manager.Deliver(WindowAnswer({5, 9}, kSlots)));
        for (BYTE i = 0; i < 10; ++i) ASSERT_TRUE(Send({40, i}));
        ASSERT_EQ(Waiting(), 6u);
        clock.AdvanceMs(40);
        // 5 and 9 arrived: the waiting messages take their slots at once.
        ASSERT_TRUE(manager.Deliver(WindowAnswer(c.secondGaps, kSlots + 4)));
        GAMENETSTATION* record = manager.Record(1);
        ASSERT_EQ(record->history[9].number, kSlots + 9);
        const std::uint32_t resentBefore = record->resent;
        connection->packets.clear();

        clock.AdvanceMs(5);
        ASSERT_TRUE(manager.Deliver(c.late));
        EXPECT_EQ(record->outOfSync.load(), 0);
        EXPECT_TRUE(manager.IsStationActive(1));
        EXPECT_EQ(record->resent, resentBefore);
        EXPECT_EQ(WindowResent(*connection), std::vector<int>{});
        EXPECT_EQ(record->history[5].number, kSlots + 5);
        EXPECT_EQ(record->history[5].inUse, 1);
        EXPECT_EQ(record->history[9].inUse, 1);

        // The session goes on: the next answer frees the rest.
        ASSERT_TRUE(manager.Deliver(WindowAnswer({}, kSlots + 10)));
        EXPECT_EQ(record->windowHead, kSlots + 11);
        EXPECT_EQ(record->outOfSync.load(), 0);
    }
}

// A peer that never answered so was let go of its numbers by time alone: a request for
// one whose slot a newer number took is a loss that cannot be mended.
TEST_F(GameNetWindowTest, AnOlderPeersRequestForANumberTimeLetGoStillEndsTheSession) {
    FillWindow();
    clock.AdvanceMs(GAMENETMGR::WindowSettleMs);
    ASSERT_TRUE(Send({40, 1}));
    GAMENETSTATION* record = manager.Record(1);
    ASSERT_EQ(record->history[1].number, kSlots + 1);
    ASSERT_TRUE(manager.Deliver(WindowRequests({1})));
    EXPECT_EQ(record->acksSeen, 0);
    EXPECT_EQ(record->outOfSync.load(), 1);
}

// --- the real path: datagrams over 127.0.0.1, the client's own send thread ---

// A client session manager whose send thread runs: the waiting count is read under the
// station's lock, as the thread changes it.
class ThreadedClient : public GAMENETMGR {
public:
    std::size_t WaitingNow() {
        GAMENETSTATION* record = Station(ServerStation);
        if (record == nullptr || record->lock == nullptr) return 0;
        EnterCriticalSection(record->lock, __FILE__, __LINE__);
        const std::size_t count = record->waiting.size();
        LeaveCriticalSection(record->lock, __FILE__, __LINE__);
        return count;
    }
    int AcksSeen() {
        GAMENETSTATION* record = Station(ServerStation);
        return record != nullptr ? record->acksSeen : -1;
    }
};

// What the peer's session layer hands over, by index; each message carries its index.
class WindowTally {
public:
    explicit WindowTally(int count) : seen_(static_cast<std::size_t>(count), 0), at_(seen_.size()) {}
    void Arrived(const Bytes& bytes, const std::vector<Bytes>& sent, std::chrono::steady_clock::time_point now) {
        std::lock_guard<std::mutex> hold(lock_);
        if (bytes.size() < 5) {
            ++unknown_;
            return;
        }
        const std::uint32_t index = bytes[1] | bytes[2] << 8 | bytes[3] << 16 | static_cast<std::uint32_t>(bytes[4]) << 24;
        if (index >= seen_.size() || bytes != sent[index]) {
            ++unknown_;
            return;
        }
        if (seen_[index]++ == 0) {
            ++arrived_;
            at_[index] = now;
        }
    }
    int Arrived() const {
        std::lock_guard<std::mutex> hold(lock_);
        return arrived_;
    }
    int Unknown() const {
        std::lock_guard<std::mutex> hold(lock_);
        return unknown_;
    }
    int Twice() const {
        std::lock_guard<std::mutex> hold(lock_);
        int twice = 0;
        for (int count : seen_) twice += count > 1;
        return twice;
    }
    std::chrono::steady_clock::time_point At(std::size_t index) const {
        std::lock_guard<std::mutex> hold(lock_);
        return at_[index];
    }

private:
    mutable std::mutex lock_;
    std::vector<int> seen_;
    std::vector<std::chrono::steady_clock::time_point> at_;
    int arrived_ = 0;
    int unknown_ = 0;
};

// A lost station says why in the session's level-0 lines.
void WindowShowWhyLost(const std::string& log) {
    std::size_t at = 0;
    for (int shown = 0; at < log.size() && shown < 20;) {
        const std::size_t end = std::min(log.find('\n', at), log.size());
        const std::string line = log.substr(at, end - at);
        if (line.find("GAMENETMGR") != std::string::npos || line.find("CONNMGR") != std::string::npos) {
            std::printf("%s\n", line.c_str());
            ++shown;
        }
        at = end + 1;
    }
}

struct WindowRun {
    int messages = 0;
    int perSecond = 0;  // handed over at this pace, in real time
    int minSize = 6;
    int maxSize = 999;
    double loss = 0.2;
    int deadlineMs = 60000;
    bool mustWait = false;  // the run hands over more than the window holds
};

// The client sends run.messages guaranteed messages to the peer through the relay; the
// peer's turns run every 125 ms of real time from this thread, the client's on its own
// send thread. Returns through gtest assertions.
void WindowSoak(const WindowRun& run) {
    testfiles::LogFolder logs;
    COMMANDPARSER parser{nullptr};
    parser.SetVariable("net_logvalue", 1);
    HOSTCONTEXT context{};
    context.commandParser = &parser;

    std::mt19937 sizes(7);
    std::vector<Bytes> sent;
    sent.reserve(static_cast<std::size_t>(run.messages));
    for (int i = 0; i < run.messages; ++i) {
        Bytes bytes(static_cast<std::size_t>(std::uniform_int_distribution<int>(run.minSize, run.maxSize)(sizes)));
        for (std::size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<BYTE>(at * 31 + i);
        bytes[0] = static_cast<BYTE>(20 + i % 200);
        for (int b = 0; b < 4; ++b) bytes[1 + b] = static_cast<BYTE>(i >> (8 * b));
        sent.push_back(std::move(bytes));
    }
    WindowTally tally(run.messages);

    testsupport::ProxyPeerOptions peerOptions;
    peerOptions.sessionLayer = true;
    testsupport::ProxyPeer peer(peerOptions);
    ASSERT_TRUE(peer.IsOpen());
    peer.SessionMessages().onMessage = [&](BYTE, const Bytes& bytes) {
        tally.Arrived(bytes, sent, std::chrono::steady_clock::now());
    };
    testsupport::LossyRelayOptions lossy;
    lossy.seed = 5;
    lossy.loss = run.loss;
    lossy.duplicate = 0.1;
    lossy.reorder = 0.1;
    testsupport::LossyRelay relay(peer.Address(), peer.Port(), lossy);
    ASSERT_TRUE(relay.IsOpen());

    testsupport::RecordingReceiver screen;
    ThreadedClient client;
    ASSERT_TRUE(client.Init(&context));
    auto description = peer.Session();
    int tokenLength = 0;
    const BYTE* token = description->GetData(&tokenLength);
    ASSERT_TRUE(client.JoinProxySession(&screen, relay.Address(), relay.Port(), 0, token,
                                        static_cast<BYTE>(tokenLength), 1));
    using Clock = std::chrono::steady_clock;
    auto lastPeerTurn = Clock::now();
    const auto serve = [&] {
        client.Poll(0);
        if (Clock::now() - lastPeerTurn >= std::chrono::milliseconds(GAMENETMGR::SendTurnMs)) {
            lastPeerTurn = Clock::now();
            peer.SessionTurn();
            peer.SessionFlush();
        }
    };
    ASSERT_TRUE(testsupport::PollUntil(serve, [&] {
        return client.IsStationActive(1) && peer.SessionLayer()->IsStationActive(3);
    }, 5000));
    testsupport::PollUntil(serve, [] { return false; }, 50);

    const auto start = Clock::now();
    std::vector<Clock::time_point> handed(static_cast<std::size_t>(run.messages));
    const auto deadline = start + std::chrono::milliseconds(run.deadlineMs);
    auto lastFlush = start;
    int next = 0;
    std::size_t mostWaiting = 0;
    bool drainedAfterWaiting = false;
    auto lastReport = start;
    while (tally.Arrived() < run.messages && Clock::now() < deadline) {
        const auto now = Clock::now();
        if (run.messages > 10000 && now - lastReport >= std::chrono::seconds(10)) {
            // A long run says how far it got.
            lastReport = now;
            std::printf("window soak: %lld ms, %d handed over, %d arrived, %zu waiting, acks %d\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count()),
                        next, tally.Arrived(), client.WaitingNow(), client.AcksSeen());
            std::fflush(stdout);
        }
        const auto due = run.perSecond <= 0
                             ? run.messages
                             : static_cast<int>(std::min<long long>(
                                   run.messages,
                                   std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count() *
                                           run.perSecond / 1000 + 1));
        for (; next < due; ++next) {
            Bytes& bytes = sent[static_cast<std::size_t>(next)];
            NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), 1};
            handed[static_cast<std::size_t>(next)] = Clock::now();
            ASSERT_TRUE(client.SendToStation(255, &message, 100, NETMSGFLAG_GUARANTEED)) << next;
        }
        // The world client's flush, every 50 ms.
        if (now - lastFlush >= std::chrono::milliseconds(50)) {
            lastFlush = now;
            client.FlushSend();
        }
        const std::size_t waiting = client.WaitingNow();
        mostWaiting = std::max(mostWaiting, waiting);
        if (mostWaiting > 0 && waiting == 0) drainedAfterWaiting = true;
        serve();
        if (!client.IsStationActive(1) || !peer.SessionLayer()->IsStationActive(3)) WindowShowWhyLost(logs.ErrorLog());
        ASSERT_TRUE(client.IsStationActive(1)) << "the client lost the server after " << tally.Arrived();
        ASSERT_TRUE(peer.SessionLayer()->IsStationActive(3)) << "the peer lost the client after " << tally.Arrived();
        std::this_thread::yield();
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_EQ(tally.Arrived(), run.messages);
    EXPECT_EQ(tally.Twice(), 0);
    EXPECT_EQ(tally.Unknown(), 0);
    EXPECT_EQ(screen.Count(NETMESSAGEOBJECTNOTIFY_DISCONNECTED), 0);
    if (run.mustWait) {
        EXPECT_GT(mostWaiting, 0u) << "the run never filled the window";
        EXPECT_TRUE(drainedAfterWaiting);
    }
    EXPECT_EQ(client.WaitingNow(), 0u);
    EXPECT_GT(relay.Dropped(), 0);
    const std::string log = logs.ErrorLog();
    EXPECT_EQ(log.find("Could not add OOO message"), std::string::npos);
    EXPECT_EQ(log.find("history no longer holds"), std::string::npos);

    {
        std::vector<long long> delays;
        for (std::size_t i = 0; i < handed.size(); ++i)
            if (tally.At(i) != Clock::time_point{})
                delays.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(tally.At(i) - handed[i]).count());
        std::sort(delays.begin(), delays.end());
        GAMENETSTATIONSTATS stats;
        stats.station = 1;
        client.GetStationStats(&stats);
        const auto pick = [&](double share) {
            return delays.empty() ? 0 : delays[std::min(delays.size() - 1, static_cast<std::size_t>(share * delays.size()))];
        };
        std::printf("window soak: %d messages of %d to %d bytes, %d a second asked, %lld ms (%.0f a second); "
                    "most waiting %zu; delay ms p50 %lld p99 %lld max %lld; relay dropped %d doubled %d held %d of %d; "
                    "client resent %u\n",
                    run.messages, run.minSize, run.maxSize, run.perSecond, static_cast<long long>(took),
                    took > 0 ? run.messages * 1000.0 / static_cast<double>(took) : 0.0, mostWaiting, pick(0.5),
                    pick(0.99), delays.empty() ? 0 : delays.back(), relay.Dropped(), relay.Duplicated(),
                    relay.Reordered(), relay.Forwarded(), stats.resent);
    }
    EXPECT_TRUE(client.ShutdownConnection(255));
    EXPECT_TRUE(client.CloseSession());
}

// A soak's figure holds only if the relay loses what its generator draws and nothing
// more: a sender's burst (a window's worth let through at once) overran the relay's
// default queues, and over half of a full soak's losses were the relay's own.
TEST(GameNetWindowRelayTest, ABurstOfAWindowsWorthPassesTheRelayWhole) {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
    WORD peerPort = 0;
    SOCKET peer = testsupport::LoopbackDatagramSocket(&peerPort);
    SOCKET client = testsupport::LoopbackDatagramSocket(nullptr);
    ASSERT_NE(peer, INVALID_SOCKET);
    ASSERT_NE(client, INVALID_SOCKET);
    const int queue = 8 << 20;
    setsockopt(peer, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&queue), sizeof queue);
    {
        testsupport::LossyRelayOptions options;
        options.loss = 0;
        options.duplicate = 0;
        options.reorder = 0;
        testsupport::LossyRelay relay(htonl(INADDR_LOOPBACK), peerPort, options);
        ASSERT_TRUE(relay.IsOpen());
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = relay.Address();
        to.sin_port = htons(relay.Port());
        constexpr int kBurst = 1500;
        Bytes datagram(1050, 7);
        for (int i = 0; i < kBurst; ++i) {
            datagram[0] = static_cast<BYTE>(i);
            ASSERT_EQ(sendto(client, reinterpret_cast<const char*>(datagram.data()), static_cast<int>(datagram.size()),
                             0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
                      static_cast<int>(datagram.size()));
        }
        int arrived = 0;
        Bytes buffer(2048);
        // Bounded: the relay passes a burst on in well under a second.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (arrived < kBurst && std::chrono::steady_clock::now() < deadline) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(static_cast<int>(peer), &readable);
            timeval wait{0, 100000};
            if (select(static_cast<int>(peer) + 1, &readable, nullptr, nullptr, &wait) <= 0) continue;
            if (recvfrom(peer, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0, nullptr,
                         nullptr) == static_cast<int>(datagram.size()))
                ++arrived;
        }
        // The old relay passed 92 of these; a loaded machine may still cost the kernel a
        // datagram or two, which is not the relay's doing.
        EXPECT_GE(arrived, kBurst * 99 / 100);
        EXPECT_EQ(relay.Dropped(), 0);
        EXPECT_GE(relay.ForwardedToPeer(), kBurst * 99 / 100);
    }
    closesocket(peer);
    closesocket(client);
    WSACleanup();
}

// 1,000 messages a second through a fifth lost ended the session after 3.7 s when
// nothing held the sender back; here 6,000 are handed over at 4,000 a second.
TEST(GameNetWindowSoakTest, FourTimesTheRateThatEndedTheSessionArrivesOnceAndTheSessionStays) {
    WindowRun run;
    run.messages = 6000;
    run.perSecond = 4000;
    WindowSoak(run);
}

// All at once: more than the window holds, so that most must wait and drain as the
// peer's answers free the slots.
TEST(GameNetWindowSoakTest, MoreThanTheWindowHoldsAtOnceWaitsAndArrivesOnce) {
    WindowRun run;
    run.messages = 5000;
    run.perSecond = 0;
    run.mustWait = true;
    WindowSoak(run);
}

// The full-size run, outside the suite: 100,000 mixed messages handed over at 5,000 a
// second.
TEST(GameNetWindowSoakTest, DISABLED_HundredThousandMixedMessagesAtFiveThousandASecond) {
    WindowRun run;
    run.messages = 100000;
    run.perSecond = 5000;
    run.maxSize = 4000;
    run.deadlineMs = 280000;
    WindowSoak(run);
}

}  // namespace
