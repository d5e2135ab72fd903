#include "net/netsocket.h"

#include <gtest/gtest.h>

#include <string>

#include "net/socketmgr.h"
#include "platform/testing.h"
#include "tests/support/logfolder.h"

namespace {

constexpr std::uint32_t kNetSocketLoopback = 0x0100007fu;  // 127.0.0.1 in network order

class NetSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testing::ResetWinsock();
        ASSERT_TRUE(mgr_.Startup());
    }
    void TearDown() override {
        mgr_.Cleanup();
        platform::testing::ResetWinsock();
    }

    testfiles::LogFolder logs_;
    SOCKETMGR mgr_{nullptr};
};

// The destructor ends the connection by itself: the peer reads its end.
TEST_F(NetSocketTest, DestroyingAConnectedSocketClosesTheConnection) {
    auto listener = mgr_.CreateSocket(NETSOCKET::KindStream);
    ASSERT_TRUE(mgr_.Bind(listener.get(), {kNetSocketLoopback, 0}, NETSOCKET::KindStream));
    ASSERT_EQ(listen(listener->GetHandle(), 4), 0);
    auto client = mgr_.CreateSocket(NETSOCKET::KindStream);
    ASSERT_TRUE(mgr_.Connect(client.get(), MakeAddressValue(listener->GetAddress(), listener->GetPort())));
    std::unique_ptr<NETSOCKET> server;
    NETADDRESS peer;
    ASSERT_TRUE(mgr_.Accept(listener.get(), server, peer));

    const SOCKET handle = client->GetHandle();
    client.reset();
    EXPECT_EQ(send(handle, "x", 1, 0), SOCKET_ERROR);  // the handle is gone
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(static_cast<int>(server->GetHandle()), &readable);
    timeval wait{2, 0};
    ASSERT_GT(select(static_cast<int>(server->GetHandle()) + 1, &readable, nullptr, nullptr, &wait), 0);
    char byte = 0;
    EXPECT_EQ(recv(server->GetHandle(), &byte, 1, 0), 0);
    EXPECT_EQ(logs_.ErrorLog().find("Close Socket failed"), std::string::npos);
}

// A datagram socket has no connection to shut down: the failure is logged and the
// handle is closed all the same.
TEST_F(NetSocketTest, DestroyingADatagramSocketClosesItsHandle) {
    auto socket = mgr_.CreateSocket(NETSOCKET::KindDatagram);
    ASSERT_TRUE(mgr_.Bind(socket.get(), {kNetSocketLoopback, 0}, NETSOCKET::KindDatagram));
    const std::uint32_t port = socket->GetPort();
    socket.reset();
    EXPECT_NE(logs_.ErrorLog().find("WINSOCKMGR : shutdown failed"), std::string::npos);
    EXPECT_EQ(logs_.ErrorLog().find("Close Socket failed"), std::string::npos);
    // Its port is free again.
    auto again = mgr_.CreateSocket(NETSOCKET::KindDatagram);
    EXPECT_TRUE(mgr_.Bind(again.get(), {kNetSocketLoopback, port}, NETSOCKET::KindDatagram));
}

}  // namespace
