/*
 * Checks which stations NETRECIPIENTLIST reports as due for an actor's update, and when it drops a
 * station. AddRecipient enters or refreshes a station, and CollectDueRecipients then does two jobs
 * in one pass: it writes the due stations into the caller's buffer and removes those whose last
 * refresh is more than 5000 ms old. A removal sends the station a disable message through the
 * context's session manager, which is a recorder in the fixture tests and a real loopback session
 * in the last one. Time moves only when a test advances the fake clock, so the expiry limits are
 * tested to the millisecond.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gamebase/netrecipientlist.h"
#include "host/hostcontext.h"
#include "tests/support/fake_clock.h"
#include "tests/support/loopbacksessions.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/recordingsender.h"

namespace {

using testsupport::SentMessage;

constexpr BYTE netrecipientlist_test_Own = 1;
// Four different bytes, so a wrong byte order in the message would show.
constexpr std::uint32_t netrecipientlist_test_Actor = 0x12345678;

// The disable message [35][u32 actor id][6] to one station, guaranteed.
SentMessage netrecipientlist_test_Disable(BYTE station) {
    SentMessage sent;
    sent.stations = {station};
    sent.toStation = true;
    // The id goes out lowest byte first: 0x12345678 becomes 78 56 34 12.
    sent.bytes = {35, 0x78, 0x56, 0x34, 0x12, 6};
    sent.byte = 30;
    sent.flags = 4;
    return sent;
}

// The list keeps a pointer to the context and is built before the constructor body runs, so it has
// to look up the session manager later, when it sends. Context must stay declared before list,
// because members are built in order.
class netrecipientlist_test : public ::testing::Test {
protected:
    netrecipientlist_test() { context.sessionManager = &sender; }

    // Returns just the stations written, in the order the list wrote them. The buffer is one byte
    // longer than the room the list is told about, and that byte must still be 0xEE afterwards.
    std::vector<BYTE> Collect(std::uint32_t rate, std::uint32_t mode, std::uint32_t room = 16) {
        std::vector<BYTE> out(room + 1, 0xEE);  // one spare byte shows an overrun
        const std::uint32_t n = list.CollectDueRecipients(out.data(), room, rate, mode);
        EXPECT_EQ(out[room], 0xEE) << "wrote past the room";
        out.resize(n);
        return out;
    }
    // Stations in array order, which changes when a removal moves the last entry into the gap.
    std::vector<BYTE> Stations() const {
        std::vector<BYTE> stations;
        for (std::uint32_t i = 0; i < list.GetCount(); ++i) stations.push_back(list.GetEntry(i)->station);
        return stations;
    }

    testsupport::FakeClock clock;
    testsupport::RecordingSender sender;
    HOSTCONTEXT context{};
    NETRECIPIENTLIST list{&context, netrecipientlist_test_Own, netrecipientlist_test_Actor};
};

TEST_F(netrecipientlist_test, TheOwnStationIsRefused) {
    EXPECT_FALSE(list.AddRecipient(netrecipientlist_test_Own, 200));
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetPriority(netrecipientlist_test_Own), 0);
    EXPECT_TRUE(Collect(255, NETRECIPIENT_ALL).empty());
    EXPECT_TRUE(sender.sent.empty());
}

// AddRecipient returns true as long as the station has never been sent to, not only when the entry
// is new. A lastSent of 0 marks that state, and a collection that reports the station as due ends
// it.
TEST_F(netrecipientlist_test, AddingAgainRefreshesAndTellsWhetherItWasEverSent) {
    EXPECT_TRUE(list.AddRecipient(5, 100));
    ASSERT_EQ(list.GetCount(), 1u);
    // A new entry starts at half its priority: 100 >> 1 = 50. The refresh below with priority 90
    // would give 45 if it started over.
    EXPECT_EQ(list.GetEntry(0)->accumulator, 50);
    EXPECT_EQ(list.GetEntry(0)->lastSent, 0u);

    clock.AdvanceMs(3000);
    EXPECT_TRUE(list.AddRecipient(5, 90));  // still never sent to
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetPriority(5), 90);
    EXPECT_EQ(list.GetEntry(0)->accumulator, 50) << "a refresh keeps the accumulator";

    EXPECT_EQ(Collect(255, NETRECIPIENT_ALL), (std::vector<BYTE>{5}));
    EXPECT_FALSE(list.AddRecipient(5, 80));
    EXPECT_EQ(list.GetPriority(5), 80);

    // The refresh of 3000 ms ago would have run out by now without the last one.
    clock.AdvanceMs(3000);
    EXPECT_EQ(Collect(255, NETRECIPIENT_ALL), (std::vector<BYTE>{5}));
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_TRUE(sender.sent.empty());
}

TEST_F(netrecipientlist_test, TouchCountsAsASend) {
    list.AddRecipient(5, 100);
    list.Touch(5);
    list.Touch(9);  // not listed: nothing happens
    EXPECT_NE(list.GetEntry(0)->lastSent, 0u);
    EXPECT_FALSE(list.AddRecipient(5, 100));
    EXPECT_EQ(list.GetCount(), 1u);
}

// Ten entries take the capacity from 4 through 8 to 16. Stations start at 2 because 1 is the
// list's own and would be refused.
TEST_F(netrecipientlist_test, TheArrayDoublesAndKeepsItsEntries) {
    EXPECT_EQ(list.GetCapacity(), 4u);
    for (BYTE s = 2; s < 12; ++s) EXPECT_TRUE(list.AddRecipient(s, s * 10));
    EXPECT_EQ(list.GetCount(), 10u);
    EXPECT_EQ(list.GetCapacity(), 16u);
    for (BYTE s = 2; s < 12; ++s) EXPECT_EQ(list.GetPriority(s), s * 10) << int{s};
    EXPECT_EQ(list.GetEntry(9)->accumulator, (110 >> 1) & 0x7F);
}

// Each call adds c = priority * rate >> 8, so priority 128 at rate 255 gives 32640 >> 8 = 127.
// Station 5 goes from 64 to 191, which is not due, then reaches 318 and is due. It then returns to
// its starting 64 and does not keep the remainder 318 - 256 = 62.
TEST_F(netrecipientlist_test, AccumulatingRecipientsAreDueAtTheirPriority) {
    list.AddRecipient(5, 128);  // c = 127, starts at 64
    list.AddRecipient(6, 255);  // c = 254, starts at 127
    list.AddRecipient(7, 2);    // c = 1, starts at 1: due after 256 calls
    EXPECT_EQ(Collect(255, NETRECIPIENT_ACCUMULATE), (std::vector<BYTE>{6}));
    EXPECT_EQ(list.GetEntry(0)->accumulator, 191);
    EXPECT_EQ(Collect(255, NETRECIPIENT_ACCUMULATE), (std::vector<BYTE>{5, 6}));
    EXPECT_EQ(list.GetEntry(0)->accumulator, 64);
    EXPECT_EQ(list.GetEntry(1)->accumulator, 127);
    EXPECT_EQ(Collect(255, NETRECIPIENT_ACCUMULATE), (std::vector<BYTE>{6}));
    EXPECT_EQ(Collect(255, NETRECIPIENT_ACCUMULATE), (std::vector<BYTE>{5, 6}));

    // Four calls are already made, so the count goes on from 5. With c = 1 station 7 comes due
    // once, on call 256, and is back at its starting 1.
    int lowDue = 0;
    for (int call = 5; call <= 256; ++call)
        for (BYTE s : Collect(255, NETRECIPIENT_ACCUMULATE))
            if (s == 7) {
                EXPECT_EQ(call, 256);
                ++lowDue;
            }
    EXPECT_EQ(lowDue, 1);
    EXPECT_EQ(list.GetEntry(2)->accumulator, 1);
}

// In mode 0 nothing is carried from call to call: c alone decides, and it must exceed 64. Priority
// 255 at rate 65 gives 16575 >> 8 = 64 and is not due; rate 66 gives 16830 >> 8 = 65 and is.
TEST_F(netrecipientlist_test, WithoutAccumulationARecipientIsDueAboveSixtyFour) {
    struct Case {
        BYTE priority;
        std::uint32_t rate;
        bool due;
    } cases[] = {
        {255, 65, false},  // c = 64
        {255, 66, true},   // c = 65
        {128, 129, false}, // c = 64
        {128, 130, true},  // c = 65
        {0, 255, false},   {255, 0, false}, {255, 255, true},
    };
    for (const auto& c : cases) {
        // A fresh list for each case, so lastSent starts at 0 and shows whether this one call
        // counted as a send.
        NETRECIPIENTLIST one(&context, netrecipientlist_test_Own, netrecipientlist_test_Actor);
        one.AddRecipient(5, c.priority);
        BYTE out[2] = {};
        EXPECT_EQ(one.CollectDueRecipients(out, 2, c.rate, 0), c.due ? 1u : 0u)
            << "priority " << int{c.priority} << " rate " << c.rate;
        // The accumulator is only for the accumulating mode.
        EXPECT_EQ(one.GetEntry(0)->accumulator, c.priority >> 1);
        EXPECT_EQ(one.GetEntry(0)->lastSent != 0, c.due);
    }
}

// At rate 0 c is 0, so only the mode bits can make a station due here. The own station is reported
// without being in the list and uses up one place of the room.
TEST_F(netrecipientlist_test, TheOwnStationComesFirstAndEveryModeKeepsToTheRoom) {
    for (BYTE s : {4, 5, 6}) list.AddRecipient(s, 10);
    EXPECT_EQ(Collect(0, NETRECIPIENT_ALL | NETRECIPIENT_OWNSTATION), (std::vector<BYTE>{1, 4, 5, 6}));
    EXPECT_EQ(Collect(0, NETRECIPIENT_OWNSTATION), (std::vector<BYTE>{1}));
    EXPECT_EQ(Collect(0, NETRECIPIENT_ALL, 2), (std::vector<BYTE>{4, 5}));
    EXPECT_EQ(Collect(0, NETRECIPIENT_ALL | NETRECIPIENT_OWNSTATION, 2), (std::vector<BYTE>{1, 4}));
    EXPECT_EQ(Collect(0, NETRECIPIENT_ALL | NETRECIPIENT_OWNSTATION, 1), (std::vector<BYTE>{1}));
    EXPECT_TRUE(Collect(0, NETRECIPIENT_ALL | NETRECIPIENT_OWNSTATION, 0).empty());
    // A null buffer yields 0 even though both modes would have stations to report.
    EXPECT_EQ(list.CollectDueRecipients(nullptr, 8, 255, NETRECIPIENT_ALL | NETRECIPIENT_OWNSTATION), 0u);
}

TEST_F(netrecipientlist_test, AStationNotRefreshedForOverFiveSecondsIsDroppedAndTold) {
    list.AddRecipient(4, 10);
    // The 1 ms gap puts the stations on either side of the limit: an age of 5000 ms is kept, 5001
    // ms is dropped.
    clock.AdvanceMs(1);
    list.AddRecipient(5, 10);
    list.AddRecipient(6, 10);
    clock.AdvanceMs(5000);  // 4 was refreshed 5001 ms ago, 5 and 6 5000 ms ago

    // Station 4 is due, so it still gets this update before it goes; 6 moves into its
    // place and is looked at in the same pass.
    EXPECT_EQ(Collect(0, NETRECIPIENT_ALL), (std::vector<BYTE>{4, 6, 5}));
    EXPECT_EQ(Stations(), (std::vector<BYTE>{6, 5}));
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0], netrecipientlist_test_Disable(4));

    clock.AdvanceMs(1);
    EXPECT_TRUE(Collect(0, 0).empty());  // nothing due, both run out
    EXPECT_EQ(list.GetCount(), 0u);
    ASSERT_EQ(sender.sent.size(), 3u);
    EXPECT_EQ(sender.sent[1], netrecipientlist_test_Disable(6));
    EXPECT_EQ(sender.sent[2], netrecipientlist_test_Disable(5));
}

// The pass ends once the room is full, so expiry of the remaining entries is put off too, however
// old they are.
TEST_F(netrecipientlist_test, OnlyTheExaminedEntriesRunOutWhenTheRoomIsFull) {
    list.AddRecipient(4, 10);
    list.AddRecipient(5, 10);
    clock.AdvanceMs(6000);
    EXPECT_EQ(Collect(0, NETRECIPIENT_ALL, 1), (std::vector<BYTE>{4}));
    // 4 went; 5 took its place, but the room was full, so it waits for the next pass.
    EXPECT_EQ(Stations(), (std::vector<BYTE>{5}));
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0], netrecipientlist_test_Disable(4));
}

TEST_F(netrecipientlist_test, RunningOutAcrossTheClockWrap) {
    // The clock is a wrapping 32-bit count: readings on either side of the wrap are
    // only the milliseconds between them apart.
    list.AddRecipient(4, 10);
    const std::uint32_t start = list.GetEntry(0)->lastRefresh;
    // The unsigned difference is the distance from start to 0xFFFFFFF0. The second AddRecipient
    // must follow at once, before a collection could find the first refresh stale.
    clock.AdvanceMs(0xFFFFFFF0u - start);
    list.AddRecipient(4, 10);
    ASSERT_EQ(list.GetEntry(0)->lastRefresh, 0xFFFFFFF0u);
    clock.AdvanceMs(0x20);  // the clock reads 0x10
    EXPECT_EQ(Collect(0, NETRECIPIENT_ALL), (std::vector<BYTE>{4}));
    EXPECT_EQ(list.GetEntry(0)->lastSent, 0x10u);
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_TRUE(sender.sent.empty());

    // 0x20 + 4969 = 5001. The collection at 0x10 was a send, not a refresh, so it did not extend
    // the station's time.
    clock.AdvanceMs(4969);  // 5001 ms after the refresh
    EXPECT_EQ(Collect(0, NETRECIPIENT_ALL), (std::vector<BYTE>{4}));
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(sender.sent, (std::vector<SentMessage>{netrecipientlist_test_Disable(4)}));
}

// Removing 5 from {4, 5, 6, 7} puts 7 in its place; removing index 2 afterwards takes the last
// entry, so nothing moves. An unlisted station, the own station and an index equal to the count
// are refused without a message.
TEST_F(netrecipientlist_test, RemovingAStationTellsItAndMovesTheLastIntoItsPlace) {
    for (BYTE s : {4, 5, 6, 7}) list.AddRecipient(s, s);
    EXPECT_FALSE(list.RemoveRecipient(9));
    EXPECT_FALSE(list.RemoveRecipient(netrecipientlist_test_Own));
    EXPECT_FALSE(list.RemoveAt(4));
    EXPECT_TRUE(sender.sent.empty());

    EXPECT_TRUE(list.RemoveRecipient(5));
    EXPECT_EQ(Stations(), (std::vector<BYTE>{4, 7, 6}));
    EXPECT_EQ(list.GetPriority(7), 7);
    EXPECT_EQ(list.GetPriority(5), 0);
    EXPECT_TRUE(list.RemoveAt(2));
    EXPECT_EQ(Stations(), (std::vector<BYTE>{4, 7}));
    EXPECT_EQ(sender.sent,
              (std::vector<SentMessage>{netrecipientlist_test_Disable(5), netrecipientlist_test_Disable(6)}));

    // A removed station comes back as a new one.
    EXPECT_TRUE(list.AddRecipient(5, 128));
    // 128 >> 1 = 64. The old entry with priority 5 had started at 2, and a mere refresh would have
    // kept that.
    EXPECT_EQ(list.GetEntry(2)->accumulator, 64);
}

// Without a session manager, or without a context at all, no message can go out, but the entry
// must still be removed. The separate suite name is needed because googletest does not allow TEST
// and TEST_F in one suite.
TEST(netrecipientlist_test_NoSender, RemovalWithoutASessionStillRemoves) {
    testsupport::FakeClock clock;
    HOSTCONTEXT context{};
    NETRECIPIENTLIST list(&context, 0, 7);
    list.AddRecipient(3, 10);
    EXPECT_TRUE(list.RemoveRecipient(3));
    EXPECT_EQ(list.GetCount(), 0u);
    NETRECIPIENTLIST noContext(nullptr, 0, 7);
    noContext.AddRecipient(3, 10);
    EXPECT_TRUE(noContext.RemoveRecipient(3));
}

// The host's session on 127.0.0.1 with a client joined: the removal a recipient list sends
// arrives at the client as the bytes the list put on the wire, from the server's station.
TEST(netrecipientlist_test_Session, TheRemovalReachesTheDroppedStation) {
    testsupport::FakeClock clock;
    testsupport::LoopbackSessions sessions;
    testsupport::RecordingReceiver serverScreen;
    testsupport::RecordingReceiver clientScreen;
    ASSERT_NO_FATAL_FAILURE(sessions.Init());
    ASSERT_NO_FATAL_FAILURE(sessions.Connect(&serverScreen, &clientScreen));
    const BYTE station = sessions.ClientStation();
    // Discards whatever arrived while joining, so the count of exactly one below covers only the
    // removal.
    clientScreen.Clear();

    NETRECIPIENTLIST list(&sessions.serverContext, sessions.server.GetConnectionId(), netrecipientlist_test_Actor);
    EXPECT_FALSE(list.AddRecipient(sessions.server.GetConnectionId(), 100));
    ASSERT_TRUE(list.AddRecipient(station, 100));
    BYTE due[4] = {};
    EXPECT_EQ(list.CollectDueRecipients(due, 4, 255, NETRECIPIENT_ALL), 1u);
    clock.AdvanceMs(5001);
    // Mode 0 now, with c = 100 * 255 >> 8 = 99, above 64. The station is 5001 ms old, so the same
    // call reports it as due and drops it.
    EXPECT_EQ(list.CollectDueRecipients(due, 4, 255, 0), 1u);
    EXPECT_EQ(due[0], station);
    EXPECT_EQ(list.GetCount(), 0u);
    ASSERT_TRUE(sessions.server.FlushSend());

    ASSERT_TRUE(sessions.Pump([&] { return clientScreen.MessageCount() >= 1; })) << "the removal never came";
    const auto messages = clientScreen.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].station, GAMENETMGR::ServerStation);
    // 23 is hexadecimal for 35, the first byte of the disable message.
    EXPECT_EQ(testsupport::HexBytes(messages[0].bytes), "23 78 56 34 12 06");
    sessions.Close();
}

}  // namespace
