/*
 * Checks the session manager's bookkeeping with no session open: its settings and log threshold,
 * the table of station records, its answers to connection events and local messages, and its
 * counters. A typical test sets the console variable and calls Init through the fixture, drives
 * the manager with AddClient, RemoveClient, Notify or Receive, then reads the outcome from the
 * getters, the recorded console lines, the error log or the receiver's list of events. Record,
 * SetRole, SetBudget and SetCounters plant state directly, so that a reset or an overwrite becomes
 * visible. The order matters: Init takes the threshold from the variable, and a later change to
 * the variable has no effect until a Receive call or another Init reads it again.
 */
#include "net/gamenetmgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/basehost.h"
#include "tests/support/sessionmanager.h"
#include "tests/support/textmatch.h"

namespace {

using testsupport::SessionManager;

// The parser, context, console, log folder, receiver and manager used below come from the base
// fixture, so each test starts with fresh ones.
class GameNetMgrTest : public testsupport::SessionTest<> {
protected:
    // The variable has to be set before Init, which turns it into the log threshold. The console
    // is emptied afterwards so that line counts cover only what the test itself causes. A failed
    // ASSERT in here returns from this helper only, not from the test that called it.
    void InitWithLogValue(double value) {
        parser.SetVariable("net_logvalue", value);
        ASSERT_TRUE(manager.Init(&context));
        console.lines.clear();
    }

    // A connection manager that only answers station addresses.
    void AttachConnectionManager() {
        testsupport::RecordingConnection* connection = manager.AttachConnection();
        // The lowest byte is the first number of the dotted address: 0x0403020A is read as 0A, 02,
        // 03, 04 and gives 10.2.3.4.
        connection->addresses = {{1, 0x0100007F}, {4, 0x0403020A}};  // 127.0.0.1, 10.2.3.4
        // Stations that are not in the map get address 0, which the manager shows as 0.0.0.0.
        connection->otherAddress = 0;
        connection->sendResult = false;
        connection->connectionId = 9;
    }
};

// Records are made by AddClient and not up front, so each slot is null here. Shutdown without an
// earlier Init reports false, which tells a caller that there was nothing to close.
TEST_F(GameNetMgrTest, ConstructionLeavesAnEmptyUninitialisedManager) {
    EXPECT_FALSE(manager.IsInitialised());
    EXPECT_FALSE(manager.IsSessionOpen());
    EXPECT_EQ(manager.GetRole(), GAMENETMGR::RoleNone);
    EXPECT_EQ(manager.GetStationCount(), 0);
    EXPECT_EQ(manager.GetSettings().budget, 100000u);
    EXPECT_EQ(manager.GetSettings().suspended.load(), 0);
    EXPECT_EQ(manager.GetSettings().logThreshold.load(), 0);
    for (int station = 0; station < GAMENETMGR::StationSlots; ++station)
        ASSERT_EQ(manager.GetStation(station), nullptr) << station;
    EXPECT_FALSE(manager.Shutdown());
}

// The variable is a double and the threshold an integer; the fraction is cut off and not rounded,
// so 3.9 becomes 3.
TEST_F(GameNetMgrTest, InitReadsTheLogValueAndCreatesTheSendEvent) {
    parser.SetVariable("net_logvalue", 3.9);
    ASSERT_TRUE(manager.Init(&context));
    EXPECT_TRUE(manager.IsInitialised());
    EXPECT_EQ(manager.GetContext(), &context);
    EXPECT_EQ(manager.GetSettings().logThreshold.load(), 3);
    EXPECT_NE(manager.GetSendEvent(), nullptr);
    EXPECT_EQ(manager.GetBytesPerSecond(255), 0u);
    EXPECT_EQ(manager.GetDroppedMessageCount(255), 0);

    // A second Init shuts the first down and starts again from the variable.
    manager.AddClient(3);
    parser.SetVariable("net_logvalue", 1);
    ASSERT_TRUE(manager.Init(&context));
    EXPECT_EQ(manager.GetSettings().logThreshold.load(), 1);
    // Init empties the slot itself. RemoveClient does not: it leaves an inactive record behind, so
    // a record pointer may outlive RemoveClient but must not be kept across Init.
    EXPECT_EQ(manager.GetStation(3), nullptr);
    EXPECT_EQ(manager.GetStationCount(), 0);
}

// A missing variable and a missing context both end in threshold 0 and still count as a successful
// Init.
TEST_F(GameNetMgrTest, InitWithoutContextOrVariableLogsOnlyLevelZero) {
    ASSERT_TRUE(manager.Init(&context));  // the variable does not exist
    EXPECT_EQ(manager.GetSettings().logThreshold.load(), 0);
    SessionManager bare;
    ASSERT_TRUE(bare.Init(nullptr));
    EXPECT_EQ(bare.GetSettings().logThreshold.load(), 0);
    EXPECT_TRUE(bare.AddClient(2));  // no console: the lines go to the error log only
}

// The first Shutdown returns true and clears the event pointer, so a second call finds nothing to
// close and returns false.
TEST_F(GameNetMgrTest, ShutdownClosesTheEventOnce) {
    ASSERT_TRUE(manager.Init(&context));
    EXPECT_TRUE(manager.Shutdown());
    EXPECT_FALSE(manager.IsInitialised());
    EXPECT_EQ(manager.GetSendEvent(), nullptr);
    EXPECT_FALSE(manager.Shutdown());
}

// A level is shown when it is below the threshold, and level 0 is shown even when the threshold is
// 0. Threshold 3 therefore lets levels 0, 1 and 2 through, while 0 and 1 give the same result.
TEST_F(GameNetMgrTest, LogLevelsPassTheThreshold) {
    struct Case {
        double logValue;
        std::vector<bool> shown;  // levels 0 to 4
    };
    const Case cases[] = {
        {0, {true, false, false, false, false}},
        {1, {true, false, false, false, false}},
        {3, {true, true, true, false, false}},
        {5, {true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        // Running Init again for each case is allowed, because it shuts the previous run down
        // first. The helper also clears the console, without which the lines of earlier cases
        // would be counted again.
        InitWithLogValue(c.logValue);
        for (int level = 0; level <= 4; ++level) manager.Log("Test", static_cast<BYTE>(level), "level {}", level);
        for (int level = 0; level <= 4; ++level)
            EXPECT_EQ(LinesWith(fmt::format("level {}", level)), c.shown[static_cast<std::size_t>(level)] ? 1 : 0)
                << "net_logvalue " << c.logValue << " level " << level;
    }
}

TEST_F(GameNetMgrTest, LogLineHasTheMethodTextAndTime) {
    InitWithLogValue(0);
    // The 8-bit argument must come out as the number -5 and not as a character, and 65535 must not
    // turn negative.
    manager.Log("AddClient", 0, "{} and {} and {}", "text", std::uint16_t{65535}, std::int8_t{-5});
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_TRUE(testsupport::FullMatch(console.lines[0],
                                       R"(GAMENETMGR \[AddClient\] : text and 65535 and -5\. t: \d+)"))
        << console.lines[0];
}

// The finished line must not be used as a printf format, or the %s, %n and %d inside a logged name
// would be taken as conversions. Console and error log are both checked, since each gets the line
// separately.
TEST_F(GameNetMgrTest, PercentSignsInLoggedTextStayLiteral) {
    InitWithLogValue(0);
    manager.Log("Test", 0, "name {}", "%s%n%d");
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_NE(console.lines[0].find("name %s%n%d."), std::string::npos);
    EXPECT_NE(logs.ErrorLog().find("GAMENETMGR [Test] : name %s%n%d."), std::string::npos) << logs.ErrorLog();
}

// The station count is the highest active station plus one, not the number of active stations:
// adding only station 4 gives 5, and adding station 2 afterwards changes nothing.
TEST_F(GameNetMgrTest, AddClientResetsTheRecordAndGrowsTheTable) {
    InitWithLogValue(4);
    AttachConnectionManager();
    ASSERT_TRUE(manager.AddClient(4));
    const GAMENETSTATION* record = manager.GetStation(4);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->active.load(), 1);
    // 0xFFFF marks a station whose MUID has not arrived yet; the MUID event replaces it.
    EXPECT_EQ(record->muid, 0xFFFF);
    EXPECT_EQ(record->lastNumberSent, 0);
    EXPECT_EQ(record->lastNumberReceived, 0);
    EXPECT_EQ(record->allowance, 100000);
    EXPECT_EQ(record->history.size(), 2048u);
    EXPECT_EQ(record->oooList.size(), 2048u);
    EXPECT_EQ(record->packetLength, 0);
    EXPECT_EQ(record->address, "10.2.3.4");
    EXPECT_EQ(manager.GetStationCount(), 5);
    // Room for the stations and for every message the history can name.
    EXPECT_GE(manager.GetRingSize(), 5 * GAMENETMGR::RingPerStation);
    // One station already needs the full history's worth of bytes, 2048 * 1012 = 2,072,576, so the
    // ring cannot be sized by the station count alone.
    EXPECT_GE(manager.GetRingSize(), 2048 * 1012);
    EXPECT_EQ(LinesWith("Add Client number 4 IP 10.2.3.4"), 1);

    // A lower station leaves the count alone.
    ASSERT_TRUE(manager.AddClient(2));
    EXPECT_EQ(manager.GetStationCount(), 5);
}

// The planted 77 and 1234 differ from the 0 and 0xFFFF that AddClient writes, so a second call
// that reset the live record before failing would be caught.
TEST_F(GameNetMgrTest, SecondAddClientFailsAndLeavesTheRecord) {
    InitWithLogValue(3);
    ASSERT_TRUE(manager.AddClient(1));
    GAMENETSTATION* record = manager.Record(1);
    record->lastNumberSent = 77;
    record->muid = 1234;
    EXPECT_FALSE(manager.AddClient(1));
    EXPECT_EQ(record->lastNumberSent, 77);
    EXPECT_EQ(record->muid, 1234);
    EXPECT_EQ(LinesWith("Failed to add client. Client already active as 0.0.0.0 num 1"), 1);
}

// Valid stations run from 0 to 254. The value 255 means all stations in the statistics calls, and
// 256 would turn into station 0 if it were narrowed to a byte before the range check.
TEST_F(GameNetMgrTest, StationNumbersOutsideTheTableAreRefused) {
    InitWithLogValue(0);
    for (int station : {-1, 255, 256, 100000}) {
        EXPECT_FALSE(manager.AddClient(station)) << station;
        EXPECT_FALSE(manager.RemoveClient(station)) << station;
        EXPECT_FALSE(manager.IsStationActive(station)) << station;
        EXPECT_EQ(manager.GetStation(station), nullptr) << station;
    }
    EXPECT_EQ(manager.GetStationCount(), 0);
}

// With 1, 3 and 6 active the count is 7. Removing 3 leaves it, since 6 is still the top; removing
// 6 makes it fall past the inactive 5, 4, 3 and 2 to station 1, giving 2; removing 1 gives 0.
TEST_F(GameNetMgrTest, RemoveClientLowersTheCountOnlyForTheTopStation) {
    InitWithLogValue(0);
    for (int station : {1, 3, 6}) ASSERT_TRUE(manager.AddClient(station));
    EXPECT_EQ(manager.GetStationCount(), 7);

    ASSERT_TRUE(manager.RemoveClient(3));  // in the middle
    EXPECT_EQ(manager.GetStationCount(), 7);
    EXPECT_FALSE(manager.IsStationActive(3));
    EXPECT_FALSE(manager.RemoveClient(3));  // already inactive
    const GAMENETSTATION* removed = manager.GetStation(3);
    ASSERT_NE(removed, nullptr);  // the record stays in its slot
    // The record outlives the removal but its buffers do not, so code that holds a record must not
    // index the history or the out-of-order list of an inactive station.
    EXPECT_TRUE(removed->history.empty());
    EXPECT_TRUE(removed->oooList.empty());

    ASSERT_TRUE(manager.RemoveClient(6));  // the top: down past the inactive 3
    EXPECT_EQ(manager.GetStationCount(), 2);
    ASSERT_TRUE(manager.RemoveClient(1));
    EXPECT_EQ(manager.GetStationCount(), 0);
    EXPECT_FALSE(manager.RemoveClient(0));  // never added
}

// Each planted value differs from a new record's, so whatever AddClient failed to reset on the
// reused record would show up. The pointer taken before the removal stays good because the slot
// keeps the same object.
TEST_F(GameNetMgrTest, ReAddedStationStartsAgain) {
    InitWithLogValue(0);
    ASSERT_TRUE(manager.AddClient(1));
    GAMENETSTATION* record = manager.Record(1);
    record->lastNumberSent = 500;
    record->lastNumberReceived = 400;
    record->muid = 42;
    record->messagesSent = 9;
    // emplace returns a pair whose first part is the iterator to the new entry; through it the
    // test gives the stream under key 3 a total. Such an entry must not survive into the station's
    // next connection.
    record->streams.emplace(3, GAMENETSTREAMSTATE{})->second.total = 10;
    record->outOfSync = 1;
    ASSERT_TRUE(manager.RemoveClient(1));
    ASSERT_TRUE(manager.AddClient(1));
    EXPECT_EQ(manager.Record(1), record);  // the same record, reused
    EXPECT_EQ(record->lastNumberSent, 0);
    EXPECT_EQ(record->lastNumberReceived, 0);
    EXPECT_EQ(record->muid, 0xFFFF);
    EXPECT_EQ(record->messagesSent, 0u);
    EXPECT_TRUE(record->streams.empty());
    EXPECT_EQ(record->outOfSync.load(), 0);
    EXPECT_EQ(record->history.size(), 2048u);
}

// A record's own address wins over the connection manager's. AddClient fills the record from the
// connection manager, so the test overwrites it with a different address to prove which of the two
// is read.
TEST_F(GameNetMgrTest, ClientAddressComesFromTheRecordOrTheConnectionManager) {
    InitWithLogValue(0);
    EXPECT_EQ(manager.GetClientAddress(1), "0.0.0.0");  // neither record nor connection manager
    AttachConnectionManager();
    EXPECT_EQ(manager.GetClientAddress(1), "127.0.0.1");
    EXPECT_EQ(manager.GetClientAddress(254), "0.0.0.0");
    ASSERT_TRUE(manager.AddClient(1));
    manager.Record(1)->address = "192.168.0.9";
    EXPECT_EQ(manager.GetClientAddress(1), "192.168.0.9");
}

// The index is the message number modulo the 2048 history slots: 2058 - 2048 = 10, and 65535 = 31
// * 2048 + 2047. As 65536 is a multiple of 2048, the index runs on from 2047 to 0 when the 16-bit
// number wraps, with no slot skipped.
TEST_F(GameNetMgrTest, GetIndexMapsNumbersOntoTheHistory) {
    InitWithLogValue(5);
    const std::pair<std::uint16_t, std::uint16_t> cases[] = {
        {0, 0}, {1, 1}, {2047, 2047}, {2048, 0}, {2058, 10}, {65535, 2047}};
    for (const auto& [number, index] : cases) EXPECT_EQ(manager.GetIndex(number), index) << number;
    EXPECT_EQ(LinesWith("Message index 2058 translated to 10"), 1);

    InitWithLogValue(4);  // level 4 is not below 4
    manager.GetIndex(7);
    EXPECT_EQ(console.lines.size(), 0u);
}

// One row of the event table: what goes into Notify under a given role, and what must come of it.
// The events received can differ from the event sent both in number and in kind.
struct NotifyCase {
    const char* name;
    BYTE role;
    BYTE event;
    std::vector<BYTE> data;
    bool station1ActiveAfter;
    std::vector<BYTE> eventsReceived;  // in order
};

class GameNetMgrNotifyTest : public GameNetMgrTest, public ::testing::WithParamInterface<NotifyCase> {};

// Two results are checked for each row: whether station 1 is active afterwards, and which events
// the receiver got. An event that the role ignores, or whose data has the wrong size, is still
// passed on to the receiver.
TEST_P(GameNetMgrNotifyTest, EventsChangeStationsAndReachTheReceiver) {
    const NotifyCase& c = GetParam();
    InitWithLogValue(0);
    manager.SetRole(c.role);
    manager.SetReceiver(&receiver);
    // Station 1 starts active for the events that remove it.
    const bool startsActive = c.event == NETMESSAGEOBJECTNOTIFY_STATIONDISCONNECTED ||
                              c.event == NETMESSAGEOBJECTNOTIFY_DISCONNECTED ||
                              c.event == NETMESSAGEOBJECTNOTIFY_VALIDATED;
    // Without this a removal would have nothing to remove, and a role that ignores the event could
    // not be told from one that acts on it.
    if (startsActive) {
        ASSERT_TRUE(manager.AddClient(1));
    }
    manager.SetCounters(5, 6, 7, 8);

    std::vector<BYTE> data = c.data;
    manager.Notify(c.event, data.empty() ? nullptr : data.data(), static_cast<int>(data.size()));

    EXPECT_EQ(manager.IsStationActive(1), c.station1ActiveAfter);
    const auto events = receiver.Events();
    ASSERT_EQ(events.size(), c.eventsReceived.size());
    for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].event, c.eventsReceived[i]) << i;
    // The last delivery is always the data as received.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().data, c.data);
}

// A host acts on the station events 1 and 2, a client on 3 and 4. Event 6 reaches the receiver as
// 3 in both roles, but only a client ends with station 1 active; a host just loses it. The role
// that acts on a disconnection delivers it twice, the other role once. A station event must carry
// exactly one byte, so {1, 0} adds no station.
INSTANTIATE_TEST_SUITE_P(
    Events, GameNetMgrNotifyTest,
    ::testing::Values(NotifyCase{"HostStationConnected", GAMENETMGR::RoleHost, 1, {1}, true, {1}},
                      NotifyCase{"ClientIgnoresStationConnected", GAMENETMGR::RoleClient, 1, {1}, false, {1}},
                      NotifyCase{"HostStationConnectedWrongSize", GAMENETMGR::RoleHost, 1, {1, 0}, false, {1}},
                      NotifyCase{"HostStationDisconnectedTwice", GAMENETMGR::RoleHost, 2, {1}, false, {2, 2}},
                      NotifyCase{"ClientIgnoresStationDisconnected", GAMENETMGR::RoleClient, 2, {1}, true, {2}},
                      NotifyCase{"ClientConnected", GAMENETMGR::RoleClient, 3, {}, true, {3}},
                      NotifyCase{"HostIgnoresConnected", GAMENETMGR::RoleHost, 3, {}, false, {3}},
                      NotifyCase{"ClientDisconnectedTwice", GAMENETMGR::RoleClient, 4, {}, false, {4, 4}},
                      NotifyCase{"HostIgnoresDisconnected", GAMENETMGR::RoleHost, 4, {}, true, {4}},
                      NotifyCase{"ClientValidatedBecomesConnected", GAMENETMGR::RoleClient, 6, {}, true, {3}},
                      NotifyCase{"HostValidatedRemovesStation1", GAMENETMGR::RoleHost, 6, {}, false, {3}},
                      NotifyCase{"UnknownEventPassedOn", GAMENETMGR::RoleClient, 9, {1, 2}, false, {9}}),
    [](const ::testing::TestParamInfo<NotifyCase>& info) { return std::string(info.param.name); });

// The receiver hears of the loss twice: first with the address of the event data as its payload,
// then with the data itself. A receiver that reads the first payload as a station number would
// take a byte of a pointer for it.
TEST_F(GameNetMgrTest, HostDisconnectFirstHandsTheDataAddress) {
    InitWithLogValue(4);
    manager.SetRole(GAMENETMGR::RoleHost);
    manager.SetReceiver(&receiver);
    ASSERT_TRUE(manager.AddClient(5));
    BYTE station = 5;
    manager.Notify(NETMESSAGEOBJECTNOTIFY_STATIONDISCONNECTED, &station, 1);
    const auto events = receiver.Events();
    ASSERT_EQ(events.size(), 2u);
    ASSERT_EQ(events[0].data.size(), sizeof(void*));
    void* address = nullptr;
    // The recorded payload is plain bytes, so it is copied into a pointer before the comparison;
    // the match shows that the caller's own buffer was named and not a copy.
    std::memcpy(&address, events[0].data.data(), sizeof address);
    EXPECT_EQ(address, &station);
    EXPECT_EQ(LinesWith("Client 0.0.0.0 (num 5) disconnected"), 1);
    EXPECT_EQ(manager.GetStationCount(), 0);
}

// SetCounters takes dropped, resent, corrupt and bytes per second, in that order. The first three
// are zeroed by these events, while the rate stays at 8.
TEST_F(GameNetMgrTest, ConnectionEventsZeroTheErrorCounters) {
    InitWithLogValue(0);
    manager.SetRole(GAMENETMGR::RoleClient);
    for (BYTE event : {NETMESSAGEOBJECTNOTIFY_CONNECTED, NETMESSAGEOBJECTNOTIFY_DISCONNECTED,
                       NETMESSAGEOBJECTNOTIFY_VALIDATED}) {
        // Filled again for each event, otherwise the zeros left by the first event would make the
        // later ones pass unchecked.
        manager.SetCounters(5, 6, 7, 8);
        manager.Notify(event, nullptr, 0);  // no receiver: nothing to pass on
        EXPECT_EQ(manager.GetDroppedMessageCount(255), 0) << int{event};
        EXPECT_EQ(manager.GetResendCount(255), 0) << int{event};
        EXPECT_EQ(manager.GetCorruptPacketCount(255), 0) << int{event};
        EXPECT_EQ(manager.GetBytesPerSecond(255), 8u) << int{event};
    }
}

// The MUID sits in bytes 2 and 3, low byte first: 0x34, 0x12 is 0x1234, or 4660. One that arrives
// before station 1 exists is dropped and not kept for later, which is why the record still shows
// 0xFFFF after validation.
TEST_F(GameNetMgrTest, ValidatedThenMuidOnAClient) {
    InitWithLogValue(4);
    manager.SetRole(GAMENETMGR::RoleClient);
    manager.SetReceiver(&receiver);
    // Before station 1 exists the MUID has nowhere to go.
    BYTE early[4] = {1, 0, 0x35, 0x12};
    manager.Notify(NETMESSAGEOBJECTNOTIFY_MUID, early, 4);
    EXPECT_EQ(manager.GetStation(1), nullptr);

    manager.Notify(NETMESSAGEOBJECTNOTIFY_VALIDATED, nullptr, 0);
    ASSERT_TRUE(manager.IsStationActive(1));
    EXPECT_EQ(manager.GetStation(1)->muid, 0xFFFF);
    BYTE muid[4] = {7, 0, 0x34, 0x12};  // the id byte does not matter on a client
    manager.Notify(NETMESSAGEOBJECTNOTIFY_MUID, muid, 4);
    EXPECT_EQ(manager.GetStation(1)->muid, 0x1234);
    EXPECT_EQ(LinesWith("MUID set to 4660 for client 0.0.0.0 (num 1)"), 1);

    // A re-validation starts station 1 again without its MUID.
    manager.Notify(NETMESSAGEOBJECTNOTIFY_VALIDATED, nullptr, 0);
    EXPECT_EQ(manager.GetStation(1)->muid, 0xFFFF);
    EXPECT_EQ(receiver.Count(NETMESSAGEOBJECTNOTIFY_CONNECTED), 2);
    // The early MUID is counted too: the receiver is told even when no station could take the
    // value.
    EXPECT_EQ(receiver.Count(NETMESSAGEOBJECTNOTIFY_MUID), 2);
}

// A host picks the station by the first byte of the data, whereas a client uses station 1 whatever
// that byte says. Here {3, 0, 0x02, 0x01} gives station 3 the MUID 0x0102.
TEST_F(GameNetMgrTest, MuidOnAHostGoesToTheNamedStation) {
    InitWithLogValue(0);
    manager.SetRole(GAMENETMGR::RoleHost);
    ASSERT_TRUE(manager.AddClient(3));
    BYTE muid[4] = {3, 0, 0x02, 0x01};
    manager.Notify(NETMESSAGEOBJECTNOTIFY_MUID, muid, 4);
    EXPECT_EQ(manager.GetStation(3)->muid, 0x0102);
    // A station with no record, and one outside the table, change nothing.
    BYTE stranger[4] = {9, 0, 1, 1};
    manager.Notify(NETMESSAGEOBJECTNOTIFY_MUID, stranger, 4);
    EXPECT_EQ(manager.GetStation(9), nullptr);
    BYTE outside[4] = {255, 0, 1, 1};
    manager.Notify(NETMESSAGEOBJECTNOTIFY_MUID, outside, 4);
    // Too little data is ignored rather than read past.
    BYTE shortData[2] = {3, 0};
    manager.Notify(NETMESSAGEOBJECTNOTIFY_MUID, shortData, 2);
    // A stated length of 4 does not make the pointer usable; null has to be checked separately.
    manager.Notify(NETMESSAGEOBJECTNOTIFY_MUID, nullptr, 4);
    EXPECT_EQ(manager.GetStation(3)->muid, 0x0102);
}

// The station arrives as one byte, and 255 is the single byte value that has no slot in the table.
TEST_F(GameNetMgrTest, StationEventsForStation255DoNotReachTheTable) {
    InitWithLogValue(0);
    manager.SetRole(GAMENETMGR::RoleHost);
    BYTE station = 255;
    manager.Notify(NETMESSAGEOBJECTNOTIFY_STATIONCONNECTED, &station, 1);
    manager.Notify(NETMESSAGEOBJECTNOTIFY_STATIONDISCONNECTED, &station, 1);
    EXPECT_EQ(manager.GetStationCount(), 0);
}

// Message 1010 sets the suspended flag and 1011 clears it, yet both return false; 10001 returns
// true even for a variable the manager does not use. The return value therefore does not say
// whether anything changed.
TEST_F(GameNetMgrTest, LocalMessagesSuspendResumeAndReread) {
    InitWithLogValue(2);
    EXPECT_FALSE(manager.Receive(1010, 0, nullptr));
    EXPECT_EQ(manager.GetSettings().suspended.load(), 1);
    EXPECT_FALSE(manager.Receive(1011, 0, nullptr));
    EXPECT_EQ(manager.GetSettings().suspended.load(), 0);

    // Another variable: the budget is reset, the threshold stays.
    parser.SetVariable("net_logvalue", 4);
    manager.SetBudget(5);
    // The budget goes from 5 back to 100000 whatever variable is named, but the threshold is read
    // again only for net_logvalue or when no name is given. It stays at 2 here although the
    // variable already holds 4.
    EXPECT_TRUE(manager.Receive(10001, 0, "be_hero"));
    EXPECT_EQ(manager.GetSettings().budget, 100000u);
    EXPECT_EQ(manager.GetSettings().logThreshold.load(), 2);

    EXPECT_TRUE(manager.Receive(10001, 0, "net_logvalue"));
    EXPECT_EQ(manager.GetSettings().logThreshold.load(), 4);
    parser.SetVariable("net_logvalue", 1);
    EXPECT_TRUE(manager.Receive(10001, 0, nullptr));  // no name: read again
    EXPECT_EQ(manager.GetSettings().logThreshold.load(), 1);

    // The numbers next to the handled ones are refused, even with a matching variable name.
    EXPECT_FALSE(manager.Receive(1012, 0, nullptr));
    EXPECT_FALSE(manager.Receive(10002, 0, "net_logvalue"));
}

// A host without start-up; its destructor would end the process, so it is never deleted.
class BareHost : public BASEHOST {
public:
    BareHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
};

// Follows a variable change along its whole path: the host receives the message, finds the manager
// through its context and hands the message on, and the manager reads the new value from the
// parser in the same context.
TEST_F(GameNetMgrTest, HostHandsConsoleVariableChangesToTheManager) {
    auto* host = new BareHost();
    HOSTCONTEXT* hostContext = host->GetContext();
    hostContext->commandParser = &parser;
    parser.SetVariable("net_logvalue", 2);
    ASSERT_TRUE(manager.Init(hostContext));
    hostContext->sessionManager = &manager;
    parser.SetVariable("net_logvalue", 4);
    char name[] = "net_logvalue";
    host->Receive(GAMENETMGR::MsgConsoleVarsChanged, 0, name);
    EXPECT_EQ(manager.GetSettings().logThreshold.load(), 4);
    // The host and its context live on after the test, while the parser and the manager go away
    // with the fixture, so both pointers are cleared to leave none dangling.
    hostContext->sessionManager = nullptr;
    hostContext->commandParser = nullptr;
    manager.Shutdown();
}

// With no context there is no parser to read, so the threshold keeps its 0. The message is still
// accepted, and even without Init.
TEST_F(GameNetMgrTest, ConsoleVariableWithoutContextOnlyResetsTheBudget) {
    SessionManager bare;
    bare.SetBudget(7);
    EXPECT_TRUE(bare.Receive(10001, 0, nullptr));
    EXPECT_EQ(bare.GetSettings().budget, 100000u);
    EXPECT_EQ(bare.GetSettings().logThreshold.load(), 0);
}

// Only 255 gives the totals; a valid slot such as 0 or 254 gets 0, just like a number outside the
// table. The four different values would reveal two getters that had been swapped.
TEST_F(GameNetMgrTest, StatisticsOnlyForAllStations) {
    InitWithLogValue(0);
    manager.SetCounters(11, 12, 13, 14);
    for (int station : {0, 1, 254, 256, -1}) {
        EXPECT_EQ(manager.GetDroppedMessageCount(station), 0) << station;
        EXPECT_EQ(manager.GetResendCount(station), 0) << station;
        EXPECT_EQ(manager.GetCorruptPacketCount(station), 0) << station;
        EXPECT_EQ(manager.GetBytesPerSecond(station), 0u) << station;
    }
    EXPECT_EQ(manager.GetDroppedMessageCount(255), 11);
    EXPECT_EQ(manager.GetResendCount(255), 12);
    EXPECT_EQ(manager.GetCorruptPacketCount(255), 13);
    EXPECT_EQ(manager.GetBytesPerSecond(255), 14u);
}

TEST_F(GameNetMgrTest, StationStatsCopyOnlyAnActiveStation) {
    InitWithLogValue(0);
    ASSERT_TRUE(manager.AddClient(2));
    GAMENETSTATION* record = manager.Record(2);
    record->messagesSent = 10;
    record->messagesReceived = 20;
    record->oooCount = 3;
    record->resent = 4;

    // The first field is the input that names the station. The 99s are there to be overwritten, so
    // a field the call left alone would be noticed.
    GAMENETSTATIONSTATS stats{2, 99, 99, 99, 99};
    manager.GetStationStats(&stats);
    EXPECT_EQ(stats.station, 2);
    EXPECT_EQ(stats.messagesSent, 10u);
    EXPECT_EQ(stats.messagesReceived, 20u);
    EXPECT_EQ(stats.oooCount, 3u);
    EXPECT_EQ(stats.resent, 4u);

    ASSERT_TRUE(manager.RemoveClient(2));
    // A removed station and one that was never added both give zeros, so the caller does not keep
    // old figures from an earlier call.
    stats = {2, 99, 99, 99, 99};
    manager.GetStationStats(&stats);
    EXPECT_EQ(stats.messagesSent, 0u);
    EXPECT_EQ(stats.messagesReceived, 0u);
    EXPECT_EQ(stats.oooCount, 0u);
    EXPECT_EQ(stats.resent, 0u);
    stats = {200, 99, 99, 99, 99};  // never added
    manager.GetStationStats(&stats);
    EXPECT_EQ(stats.messagesSent, 0u);
    manager.GetStationStats(nullptr);
}

// Closing fails only on a manager without Init, and that message reaches the error log even with
// no context. After Init, closing with no session open counts as success and leaves the stations
// active.
TEST_F(GameNetMgrTest, CloseSessionWithoutASession) {
    SessionManager uninitialised;
    EXPECT_FALSE(uninitialised.CloseSession());
    EXPECT_NE(logs.ErrorLog().find("GAMENETMGR [CloseSession] : CloseSession not initialized."), std::string::npos);

    InitWithLogValue(0);
    ASSERT_TRUE(manager.AddClient(1));
    EXPECT_TRUE(manager.CloseSession());
    EXPECT_TRUE(manager.IsStationActive(1));  // nothing changed
}

// The connection id needs only a connection manager and is 0 without one. Poll also needs an open
// session, so attaching the connection does not change its answer.
TEST_F(GameNetMgrTest, ConnectionIdAndPollWithoutASession) {
    InitWithLogValue(0);
    EXPECT_EQ(manager.GetConnectionId(), 0);
    EXPECT_FALSE(manager.Poll(0));
    AttachConnectionManager();
    EXPECT_EQ(manager.GetConnectionId(), 9);
    EXPECT_FALSE(manager.Poll(0));  // still no session
}

}  // namespace

namespace {

TEST_F(GameNetMgrTest, ProxySessionsAreNotOpenedByAClient) {
    InitWithLogValue(0);
    EXPECT_FALSE(manager.OpenProxySession());
    // This text has no colon after the bracket, unlike the lines written through Log, so the
    // search string must keep this exact form.
    EXPECT_NE(logs.ErrorLog().find("[OpenProxySession] Called from the client"), std::string::npos);
    EXPECT_FALSE(manager.IsSessionOpen());
}

// The caller gets an empty list instead of an error, so an empty result does not prove that the
// address was asked.
TEST_F(GameNetMgrTest, UninitialisedManagerFindsNoSessions) {
    SessionManager uninitialised;
    EXPECT_TRUE(uninitialised.GetSessions({"127.0.0.1"}).empty());
}

}  // namespace
