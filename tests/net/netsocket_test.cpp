#include "net/netsocket.h"

#include <gtest/gtest.h>

#include <string>

#include "net/socketmgr.h"
#include "tests/support/winsocktest.h"

namespace {

class NetSocketTest : public testsupport::WinsockTest {
protected:
    void SetUp() override {
        WinsockTest::SetUp();
        ASSERT_TRUE(mgr_.Startup());
    }
    void TearDown() override {
        mgr_.Cleanup();
        WinsockTest::TearDown();
    }

    SOCKETMGR mgr_{nullptr};
};

// The destructor ends the connection by itself: the peer reads its end.
TEST_F(NetSocketTest, DestroyingAConnectedSocketClosesTheConnection) {
    auto listener = mgr_.CreateSocket(NETSOCKET::KindStream);
    ASSERT_TRUE(mgr_.Bind(listener.get(), {kLoopback, 0}, NETSOCKET::KindStream));
    ASSERT_EQ(listen(listener->GetHandle(), 4), 0);
    auto client = mgr_.CreateSocket(NETSOCKET::KindStream);
    ASSERT_TRUE(mgr_.Connect(client.get(), MakeAddressValue(listener->GetAddress(), listener->GetPort())));
    std::unique_ptr<NETSOCKET> server;
    NETADDRESS peer;
    ASSERT_TRUE(mgr_.Accept(listener.get(), server, peer));

    const SOCKET handle = client->GetHandle();
    client.reset();
    EXPECT_EQ(send(handle, "x", 1, 0), SOCKET_ERROR);  // the handle is gone
    ASSERT_TRUE(WaitReadable(*server, 2000));
    char byte = 0;
    EXPECT_EQ(recv(server->GetHandle(), &byte, 1, 0), 0);
    EXPECT_EQ(logs_.ErrorLog().find("Close Socket failed"), std::string::npos);
}

// A datagram socket has no connection to shut down: the failure is logged and the
// handle is closed all the same.
TEST_F(NetSocketTest, DestroyingADatagramSocketClosesItsHandle) {
    auto socket = mgr_.CreateSocket(NETSOCKET::KindDatagram);
    ASSERT_TRUE(mgr_.Bind(socket.get(), {kLoopback, 0}, NETSOCKET::KindDatagram));
    const std::uint32_t port = socket->GetPort();
    socket.reset();
    EXPECT_NE(logs_.ErrorLog().find("WINSOCKMGR : shutdown failed"), std::string::npos);
    EXPECT_EQ(logs_.ErrorLog().find("Close Socket failed"), std::string::npos);
    // Its port is free again.
    auto again = mgr_.CreateSocket(NETSOCKET::KindDatagram);
    EXPECT_TRUE(mgr_.Bind(again.get(), {kLoopback, port}, NETSOCKET::KindDatagram));
}

}  // namespace
