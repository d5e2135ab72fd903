/*
 * Drives a socket table over loopback sockets, from start-up through opening, accepting and
 * receiving to closing. An id returned by OpenSocket is the key for every later call, so each test
 * runs Init before it opens the sockets it uses. The table's own socket manager supplies the peers
 * that connect or send to it. Sockets are opened on port 0, and the port the system picked is read
 * back from the socket.
 */
#include "net/netmgr.h"

#include <gtest/gtest.h>

#include <string>

#include "net/scramble.h"
#include "platform/testing.h"
#include "tests/support/winsocktest.h"

namespace {

class NetMgrTest : public testsupport::WinsockTest {
protected:
    // Returns a borrowed pointer, null for an unknown id; the table entry keeps ownership, so it
    // must not be used once the entry is closed.
    static NETSOCKET* SocketOf(const NETMGR& table, int id) {
        NETMGRSOCKET* entry = table.Find(id);
        return entry != nullptr ? entry->socket.get() : nullptr;
    }
};

TEST_F(NetMgrTest, InitStartsWinsockOnceAndShutdownCleansUp) {
    {
        NETMGR table(nullptr);
        EXPECT_FALSE(table.IsInitialised());
        EXPECT_EQ(table.GetSocketMgr(), nullptr);
        EXPECT_TRUE(table.Init());
        // A repeated Init succeeds without starting Winsock again: the start-up count below is
        // still 1.
        EXPECT_TRUE(table.Init());
        ASSERT_NE(table.GetSocketMgr(), nullptr);
        EXPECT_TRUE(table.GetSocketMgr()->IsStarted());
        EXPECT_EQ(platform::testing::WinsockStartupCalls(), 1);
        table.Shutdown();
        EXPECT_FALSE(table.IsInitialised());
        EXPECT_EQ(platform::testing::WinsockCleanupCalls(), 1);
    }
    EXPECT_EQ(platform::testing::WinsockCleanupCalls(), 1);  // the destructor has nothing left to do
    { NETMGR never(nullptr); }
    // A table that never ran Init adds no clean-up, so the count stays at 1.
    EXPECT_EQ(platform::testing::WinsockCleanupCalls(), 1);
}

// A failed start is not checked by Init; the clean-up then calls no Winsock.
TEST_F(NetMgrTest, FailedStartStillInitialises) {
    platform::testing::SetWinsockVersion(0x0101);
    NETMGR table(nullptr);
    EXPECT_TRUE(table.Init());
    EXPECT_FALSE(table.GetSocketMgr()->IsStarted());
    // Counted before Shutdown, so that the comparison covers Shutdown alone, whatever the failed
    // start did.
    const int cleanups = platform::testing::WinsockCleanupCalls();
    table.Shutdown();
    EXPECT_EQ(platform::testing::WinsockCleanupCalls(), cleanups);
}

TEST_F(NetMgrTest, OpenSocketNumbersFromOneAndPicksTheLayerKind) {
    NETMGR table(nullptr);
    EXPECT_EQ(table.OpenSocket({kLoopback, 0}, 0, NETMGR::FlagDatagram), -1);  // before Init
    table.Init();
    const int datagram = table.OpenSocket({kLoopback, 0}, 77, NETMGR::FlagDatagram);
    const int stream = table.OpenSocket({kLoopback, 0}, 0, NETMGR::FlagStream);
    const int blocking = table.OpenSocket({kLoopback, 0}, 0, NETMGR::FlagStream | NETMGR::FlagBlocking);
    // The open refused before Init used up no number.
    EXPECT_EQ(datagram, 1);
    EXPECT_EQ(stream, 2);
    EXPECT_EQ(blocking, 3);
    // The blocking flag turns the 8 into 36; the stream and bound parts stay the same.
    EXPECT_EQ(SocketOf(table, datagram)->GetKind(), 8 | NETSOCKET::KindDatagram | NETSOCKET::KindBound);
    EXPECT_EQ(SocketOf(table, stream)->GetKind(), 8 | NETSOCKET::KindStream | NETSOCKET::KindBound);
    EXPECT_EQ(SocketOf(table, blocking)->GetKind(), 36 | NETSOCKET::KindStream | NETSOCKET::KindBound);
    // The cast is unchecked, so the role tested next has to confirm the entry's type.
    auto* entry = static_cast<NETMGRRECEIVESOCKET*>(table.Find(datagram));
    EXPECT_EQ(entry->role, NETMGRSOCKET::RoleReceive);
    EXPECT_EQ(entry->kind, NETMGR::FlagDatagram);
    EXPECT_EQ(entry->remote, 77u);
    EXPECT_EQ(entry->flag, 0);

    // A port taken already: nothing joins the table.
    const int taken = table.OpenSocket({kLoopback, SocketOf(table, datagram)->GetPort()}, 0,
                                       NETMGR::FlagDatagram);
    EXPECT_EQ(taken, -1);
    // 4 would have been the next id.
    EXPECT_EQ(table.Find(4), nullptr);
    EXPECT_TRUE(table.CloseSocket(stream));
    // The first close removed the entry, so the id is now unknown; the other sockets keep their
    // ids.
    EXPECT_FALSE(table.CloseSocket(stream));
    EXPECT_EQ(table.Find(stream), nullptr);
    EXPECT_NE(table.Find(blocking), nullptr);
}

TEST_F(NetMgrTest, AcceptOnAListeningSocketOfTheTable) {
    NETMGR table(nullptr);
    table.Init();
    const int id = table.OpenSocket({kLoopback, 0}, 0, NETMGR::FlagStream);
    NETSOCKET* listening = SocketOf(table, id);
    // OpenSocket only binds. Without this call the connection below would be refused.
    ASSERT_EQ(listen(listening->GetHandle(), 4), 0);
    SOCKETMGR* layer = table.GetSocketMgr();
    auto client = layer->CreateSocket(NETSOCKET::KindStream);
    // The system completes the connection from the listen queue, so one thread can connect first
    // and accept afterwards.
    ASSERT_TRUE(layer->Connect(client.get(), AddressOf(*listening)));
    std::unique_ptr<NETSOCKET> accepted;
    NETADDRESS peer;
    // An unknown id fails and leaves the waiting connection for the next call.
    EXPECT_FALSE(table.Accept(id + 10, accepted, peer));
    ASSERT_TRUE(table.Accept(id, accepted, peer));
    EXPECT_EQ(peer.port, client->GetPort());
    EXPECT_EQ(peer.address, kLoopback);
}

TEST_F(NetMgrTest, ReceiveHandsOutWhatArrived) {
    NETMGR table(nullptr);
    table.Init();
    const int id = table.OpenSocket({kLoopback, 0}, 0, NETMGR::FlagDatagram);
    NETSOCKET* receiving = SocketOf(table, id);
    SOCKETMGR* layer = table.GetSocketMgr();
    auto sender = layer->CreateSocket(NETSOCKET::KindDatagram);
    ASSERT_TRUE(layer->Bind(sender.get(), {kLoopback, 0}, NETSOCKET::KindDatagram));

    NETADDRESS from;
    // Starts at 5 to show that Receive resets the length when nothing has arrived. That case still
    // returns true; false is for an unknown id.
    NETMGRMESSAGE message{5, nullptr};
    EXPECT_TRUE(table.Receive(id, from, message, 0));  // nothing yet
    EXPECT_EQ(message.length, 0);
    EXPECT_EQ(message.data, nullptr);

    const std::string text = "to the table";
    ASSERT_EQ(layer->Send(sender.get(), AddressOf(*receiving), reinterpret_cast<const BYTE*>(text.data()),
                          static_cast<std::uint16_t>(text.size())),
              0);
    // Receive does not wait for data, so reading too early would give true with length 0.
    ASSERT_TRUE(WaitReadable(*receiving, 2000));
    EXPECT_TRUE(table.Receive(id, from, message, 0));
    ASSERT_EQ(message.length, text.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(message.data), message.length), text);
    EXPECT_EQ(from.port, sender->GetPort());

    EXPECT_FALSE(table.Receive(id + 1, from, message, 0));
}

TEST_F(NetMgrTest, BlockingSocketsAreNotReadAndReceiveSocketsDoNotSend) {
    NETMGR table(nullptr);
    table.Init();
    const int blocking = table.OpenSocket({kLoopback, 0}, 0, NETMGR::FlagDatagram | NETMGR::FlagBlocking);
    NETADDRESS from;
    NETMGRMESSAGE message{3, nullptr};
    // Nothing was sent to this socket, so an actual blocking read would hang the test here.
    EXPECT_TRUE(table.Receive(blocking, from, message, 0));  // returns at once
    EXPECT_EQ(message.length, 0);

    BYTE bytes[4] = {1, 2, 3, 4};
    const NETMGRMESSAGE out{4, bytes};
    // Addressed to the socket itself, so a datagram that did go out would show up in the wait
    // below. The result 0 can't tell, as an unknown id gives it too.
    EXPECT_EQ(table.Send(blocking, AddressOf(*SocketOf(table, blocking)), out), 0);
    EXPECT_FALSE(WaitReadable(*SocketOf(table, blocking), 20));
    EXPECT_EQ(table.Send(99, 0, out), 0);
}

}  // namespace
