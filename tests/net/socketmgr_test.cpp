/*
 * Drives SOCKETMGR first against a counted Winsock start-up, then with real sockets on the
 * loopback address. The second fixture makes its sockets with Bound and Connect, moves data with
 * SendText and RecvWaiting, and swaps the stream send and receive calls for stubs where a failure
 * has to be forced. Send and Recv answer with numbers: 0 is done, 1 is refused, given up or
 * nothing there yet, and 2 is a lost connection or a send that timed out. Many failures are also
 * proved by the line they leave in the error log.
 */
#include "net/socketmgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net/scramble.h"
#include "platform/testing.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/winsocktest.h"

namespace {

// Start-ups and clean-ups are counted: each test starts from none.
class SocketMgrStartTest : public testsupport::WinsockTest {
protected:
    testfiles::RecordingConsole owner_;
};

TEST_F(SocketMgrStartTest, ConstructionLeavesItStoppedAndZeroed) {
    SOCKETMGR mgr(&owner_);
    EXPECT_FALSE(mgr.IsStarted());
    EXPECT_EQ(mgr.GetOwner(), &owner_);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&mgr.GetStartupData());
    for (std::size_t i = 0; i < sizeof(WSADATA); ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
    EXPECT_EQ(platform::testing::WinsockStartupCalls(), 0);
}

TEST_F(SocketMgrStartTest, StartingTwiceStartsWinsockOnce) {
    SOCKETMGR mgr(&owner_);
    EXPECT_TRUE(mgr.Startup());
    EXPECT_TRUE(mgr.IsStarted());
    EXPECT_EQ(mgr.GetStartupData().wVersion, 0x0202);
    EXPECT_TRUE(mgr.Startup());
    EXPECT_EQ(platform::testing::WinsockStartupCalls(), 1);

    // One Cleanup undoes both Startup calls, because the second one did not reach Winsock. Callers
    // are therefore not counted: the first Cleanup stops the manager for all of them.
    mgr.Cleanup();
    EXPECT_FALSE(mgr.IsStarted());
    EXPECT_EQ(platform::testing::WinsockCleanupCalls(), 1);
    mgr.Cleanup();  // already clean
    EXPECT_EQ(platform::testing::WinsockCleanupCalls(), 1);
}

TEST_F(SocketMgrStartTest, NeverStartedCleanupCallsNoWinsock) {
    SOCKETMGR mgr(nullptr);
    mgr.Cleanup();
    EXPECT_EQ(platform::testing::WinsockCleanupCalls(), 0);
    EXPECT_FALSE(mgr.IsStarted());
}

// The start-up of another version is undone at once, and only that once.
TEST_F(SocketMgrStartTest, AnyVersionButTwoTwoStaysNotStarted) {
    const std::uint16_t versions[] = {0x0101, 0x0102, 0x0201, 0x0200};
    for (std::uint16_t version : versions) {
        testfiles::LogFolder logs;
        // The call counts have to start again for each version, or the second pass would find two
        // clean-ups. The log folder is new in each pass too, so the line found at the end belongs
        // to this version.
        platform::testing::ResetWinsock();
        platform::testing::SetWinsockVersion(version);
        SOCKETMGR mgr(&owner_);
        EXPECT_FALSE(mgr.Startup()) << std::hex << version;
        EXPECT_FALSE(mgr.IsStarted()) << std::hex << version;
        EXPECT_EQ(platform::testing::WinsockCleanupCalls(), 1) << std::hex << version;
        mgr.Cleanup();
        EXPECT_EQ(platform::testing::WinsockCleanupCalls(), 1) << std::hex << version;
        EXPECT_NE(logs.ErrorLog().find("WINSOCKMGR : Get valid Winsock version failed"), std::string::npos);
    }
}

TEST_F(SocketMgrStartTest, FailedStartIsLogged) {
    platform::testing::SetWinsockVersion(0x0002);  // nothing from 1.1 up
    SOCKETMGR mgr(&owner_);
    EXPECT_FALSE(mgr.Startup());
    EXPECT_FALSE(mgr.IsStarted());
    mgr.Cleanup();
    EXPECT_NE(logs_.ErrorLog().find("WINSOCKMGR :"), std::string::npos) << logs_.ErrorLog();
}

TEST_F(SocketMgrStartTest, CleanedUpManagerStartsAgain) {
    SOCKETMGR mgr(&owner_);
    ASSERT_TRUE(mgr.Startup());
    mgr.Cleanup();
    EXPECT_TRUE(mgr.Startup());
    EXPECT_EQ(platform::testing::WinsockStartupCalls(), 2);
    mgr.Cleanup();
    EXPECT_EQ(platform::testing::WinsockCleanupCalls(), 2);
}

// Real sockets on 127.0.0.1. Sleeps of the send loop go to the fake clock.
class SocketMgrTest : public testsupport::WinsockTest {
protected:
    void SetUp() override {
        WinsockTest::SetUp();
        ASSERT_TRUE(mgr_.Startup());
    }
    // The wait and the two stream calls are set on the class, not on one manager, so a stub left
    // in place would still be used by the next test. The sockets are locals of the test bodies and
    // are gone before Cleanup runs.
    void TearDown() override {
        SOCKETMGR::SetSendWaitMs(2000);
        SOCKETMGR::SetStreamSendCall(nullptr);
        SOCKETMGR::SetStreamRecvCall(nullptr);
        mgr_.Cleanup();
        WinsockTest::TearDown();
    }

    bool Logged(const std::string& text) const { return logs_.ErrorLog().find(text) != std::string::npos; }

    std::unique_ptr<NETSOCKET> Bound(std::uint16_t kind) {
        std::unique_ptr<NETSOCKET> socket = mgr_.CreateSocket(kind);
        EXPECT_TRUE(socket);
        if (socket) {
            // Port 0 lets the system choose a free port, which the tests read back with GetPort.
            // The checks are EXPECTs because a fatal one cannot leave a function that returns a
            // value.
            EXPECT_TRUE(mgr_.Bind(socket.get(), {kLoopback, 0}, kind));
        }
        return socket;
    }

    // A listening socket, a client connected to it and the accepted side.
    struct Connection {
        std::unique_ptr<NETSOCKET> listener, client, server;
        NETADDRESS peer;
    };
    Connection Connect() {
        Connection c;
        c.listener = Bound(NETSOCKET::KindStream);
        // The test calls listen itself, between Bind and Connect. With a backlog the system
        // completes the connection before anyone accepts it, so one thread can call Connect and
        // then Accept.
        EXPECT_EQ(listen(c.listener->GetHandle(), 4), 0);
        c.client = mgr_.CreateSocket(NETSOCKET::KindStream);
        EXPECT_TRUE(mgr_.Connect(c.client.get(), AddressOf(*c.listener)));
        EXPECT_TRUE(mgr_.Accept(c.listener.get(), c.server, c.peer));
        EXPECT_TRUE(c.server);
        return c;
    }

    // Waits for something to read, then reads it.
    int RecvWaiting(NETSOCKET* socket, NETADDRESS& sender, std::string& data) {
        // The sockets do not block, so reading without this wait could come before the data. The
        // result of the wait is ignored: after a timeout Recv itself reports that nothing is
        // there. The bytes are copied into a string, and a null pointer becomes an empty one.
        WaitReadable(*socket, 2000);
        BYTE* bytes = nullptr;
        std::uint16_t length = 0;
        const int result = mgr_.Recv(socket, sender, bytes, length);
        data.assign(bytes != nullptr ? reinterpret_cast<const char*>(bytes) : "", length);
        return result;
    }

    // The length goes out as 16 bits, so a text may have at most 65535 bytes; a longer one would
    // be cut to its length modulo 65536.
    int SendText(NETSOCKET* socket, std::uint64_t address, const std::string& text) {
        return mgr_.Send(socket, address, reinterpret_cast<const BYTE*>(text.data()),
                         static_cast<std::uint16_t>(text.size()));
    }

    // Declared before the manager, so it is in place when the manager is built and is destroyed
    // after it.
    testsupport::FakeClock clock_;
    SOCKETMGR mgr_{nullptr};
};

TEST_F(SocketMgrTest, CreatedSocketsKeepTheirKindWithoutTheBoundBit) {
    // The bound bit tells of a state that Bind sets, so asking for it at creation has no effect,
    // while the other bits are kept. A kind with neither the stream nor the datagram bit, like
    // 0x08, makes no socket.
    auto stream = mgr_.CreateSocket(NETSOCKET::KindStream | NETSOCKET::KindBound | 0x04);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->GetKind(), NETSOCKET::KindStream | 0x04);
    EXPECT_EQ(stream->GetReceiveBuffer(), nullptr);
    auto datagram = mgr_.CreateSocket(NETSOCKET::KindDatagram);
    ASSERT_TRUE(datagram);
    EXPECT_TRUE(datagram->IsDatagram());
    EXPECT_FALSE(mgr_.CreateSocket(0x08));
    EXPECT_TRUE(Logged("SOCKETMGR : Init socket failed. Address: 2 Type: 0 Protocol: 0"));
}

TEST_F(SocketMgrTest, BindRecordsTheAddressAndThePortPicked) {
    auto socket = Bound(NETSOCKET::KindDatagram);
    EXPECT_TRUE(socket->IsBound());
    EXPECT_EQ(socket->GetAddress(), kLoopback);
    EXPECT_NE(socket->GetPort(), 0u);
    EXPECT_NE(socket->GetReceiveBuffer(), nullptr);
    EXPECT_TRUE(Logged("SOCKETMGR : bind netsocket to 127.0.0.1"));

    // The same address again is refused and logged with the port asked for.
    auto second = mgr_.CreateSocket(NETSOCKET::KindDatagram);
    EXPECT_FALSE(mgr_.Bind(second.get(), {kLoopback, socket->GetPort()}, NETSOCKET::KindDatagram));
    EXPECT_FALSE(second->IsBound());
    EXPECT_TRUE(Logged("SOCKMGR :   A process on the machine is already bound"));
    EXPECT_TRUE(Logged("SOCKETMGR : Bind socket failed, Address: 0 Port " + std::to_string(socket->GetPort())));
}

TEST_F(SocketMgrTest, ConnectIsRefusedOnBoundAndDatagramSockets) {
    auto listener = Bound(NETSOCKET::KindStream);
    ASSERT_EQ(listen(listener->GetHandle(), 4), 0);
    auto bound = Bound(NETSOCKET::KindStream);
    EXPECT_FALSE(mgr_.Connect(bound.get(), AddressOf(*listener)));
    EXPECT_TRUE(bound->IsBound());
    auto datagram = mgr_.CreateSocket(NETSOCKET::KindDatagram);
    EXPECT_FALSE(mgr_.Connect(datagram.get(), AddressOf(*listener)));
    auto unaddressed = mgr_.CreateSocket(NETSOCKET::KindStream);
    // The port is a real listening one, so the zero address alone is the reason for this refusal.
    EXPECT_FALSE(mgr_.Connect(unaddressed.get(), MakeAddressValue(0, listener->GetPort())));
    EXPECT_TRUE(Logged("SOCKETMGR : connect refused, no address given"));

    // Nobody knocked: the listener (non-blocking since its bind) has nothing to accept.
    sockaddr_in from{};
    int size = sizeof from;
    EXPECT_EQ(accept(listener->GetHandle(), reinterpret_cast<sockaddr*>(&from), &size), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
}

TEST_F(SocketMgrTest, ConnectToNobodyFails) {
    std::uint32_t freePort = 0;
    {
        // Gets a port that was free a moment ago: the socket is destroyed at the end of this
        // scope, and the port is released with it.
        auto closed = Bound(NETSOCKET::KindStream);
        freePort = closed->GetPort();
    }
    auto client = mgr_.CreateSocket(NETSOCKET::KindStream);
    EXPECT_FALSE(mgr_.Connect(client.get(), MakeAddressValue(kLoopback, freePort)));
    EXPECT_TRUE(Logged("SOCKMGR :   Connection refused."));
    EXPECT_TRUE(Logged("SOCKETMGR : connect failed"));
}

TEST_F(SocketMgrTest, AcceptHandsOverTheConnectionAndThePeer) {
    Connection c = Connect();
    ASSERT_TRUE(c.server);
    EXPECT_EQ(c.peer.address, kLoopback);
    EXPECT_EQ(c.peer.port, c.client->GetPort());
    EXPECT_EQ(c.client->GetAddress(), kLoopback);
    EXPECT_EQ(c.server->GetAddress(), c.listener->GetAddress());
    EXPECT_EQ(c.server->GetPort(), c.listener->GetPort());
    EXPECT_TRUE(c.server->IsStream());
    // After Accept the listener no longer reports itself as bound, though its address and port can
    // still be read.
    EXPECT_FALSE(c.listener->IsBound());
    EXPECT_NE(c.server->GetReceiveBuffer(), nullptr);

    // The odd start values show that Recv leaves the sender alone on a stream.
    NETADDRESS sender{1, 2};
    std::string got;
    ASSERT_EQ(SendText(c.client.get(), 0, "hello"), 0);
    EXPECT_EQ(RecvWaiting(c.server.get(), sender, got), 0);
    EXPECT_EQ(got, "hello");
    EXPECT_EQ(sender.address, 1u);  // a stream names no sender
    EXPECT_EQ(sender.port, 2u);
    ASSERT_EQ(SendText(c.server.get(), 0, "welcome"), 0);
    EXPECT_EQ(RecvWaiting(c.client.get(), sender, got), 0);
    EXPECT_EQ(got, "welcome");

    // Nothing more to read on a non-blocking socket.
    BYTE* data = nullptr;
    // Starts at 7 to show that Recv resets the length even when it has nothing to give.
    std::uint16_t length = 7;
    EXPECT_EQ(mgr_.Recv(c.server.get(), sender, data, length), 1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0);
}

TEST_F(SocketMgrTest, AcceptIsRefusedOnADatagramSocket) {
    auto datagram = Bound(NETSOCKET::KindDatagram);
    std::unique_ptr<NETSOCKET> accepted;
    NETADDRESS peer;
    EXPECT_FALSE(mgr_.Accept(datagram.get(), accepted, peer));
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(Logged("SOCKETMGR : Socket not valid for listening state"));
}

TEST_F(SocketMgrTest, APeerThatClosesGivesConnectionLost) {
    Connection c = Connect();
    c.client.reset();
    NETADDRESS sender;
    std::string got;
    EXPECT_EQ(RecvWaiting(c.server.get(), sender, got), 2);
    EXPECT_TRUE(got.empty());
}

TEST_F(SocketMgrTest, CloseShutsOnlyTheSendingSideDown) {
    Connection c = Connect();
    // Close gives false here although the shutdown worked, so IsShutDown is the sign to go by. The
    // peer reads the end of the stream as 2, yet what it sends still arrives.
    EXPECT_FALSE(mgr_.Close(c.client.get()));
    EXPECT_TRUE(c.client->IsShutDown());
    NETADDRESS sender;
    std::string got;
    EXPECT_EQ(RecvWaiting(c.server.get(), sender, got), 2);
    ASSERT_EQ(SendText(c.server.get(), 0, "still here"), 0);
    EXPECT_EQ(RecvWaiting(c.client.get(), sender, got), 0);
    EXPECT_EQ(got, "still here");
    // Destroying a socket that is already shut down must not log a failed second shutdown.
    c.client.reset();
    EXPECT_FALSE(Logged("shutdown failed")) << logs_.ErrorLog();
}

TEST_F(SocketMgrTest, SlowReaderGetsAllOfABigSend) {
    Connection c = Connect();
    ASSERT_TRUE(mgr_.SetOption(c.client.get(), SOCKETMGR::OptionSendBufferSize, 16384));
    ASSERT_TRUE(mgr_.SetOption(c.server.get(), SOCKETMGR::OptionReceiveBufferSize, 16384));
    std::string sent(60000, '\0');
    // The i / 251 term shifts the pattern as it goes, so a piece that is lost, doubled or out of
    // place shows in the final comparison.
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 251);

    // Static, so that the lambda can count without a capture and still convert to a plain
    // function. It is set to 0 because a static keeps its value if the test runs again in the same
    // process.
    static std::atomic<int> calls;
    calls = 0;
    SOCKETMGR::SetStreamSendCall([](SOCKET s, const char* buffer, int length, int flags) {
        ++calls;
        return send(s, buffer, length, flags);
    });
    std::string got;
    // The reader has to run beside the send: once the buffers are full, Send makes progress only
    // while somebody reads. Result 1 means nothing was there and the loop goes on. If the data
    // stops, the thread returns and the size check below fails.
    std::thread reader([&] {
        // Bounded: every pass waits for data or ends.
        for (int pass = 0; pass < 10000 && got.size() < sent.size(); ++pass) {
            if (!WaitReadable(*c.server, 5000)) return;
            NETADDRESS sender;
            BYTE* data = nullptr;
            std::uint16_t length = 0;
            const int result = mgr_.Recv(c.server.get(), sender, data, length);
            if (result == 2) return;
            if (result == 0) got.append(reinterpret_cast<const char*>(data), length);
            std::this_thread::yield();
        }
    });
    const int result = mgr_.Send(c.client.get(), 0, reinterpret_cast<const BYTE*>(sent.data()),
                                 static_cast<std::uint16_t>(sent.size()));
    // Joined before the first check, because got must not be read while the thread may still
    // append to it, and because destroying a thread that is still joinable ends the program.
    reader.join();
    EXPECT_EQ(result, 0);
    EXPECT_GT(calls.load(), 1);  // the buffers took it in pieces
    ASSERT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent);
}

TEST_F(SocketMgrTest, SendGivesUpWhenThePeerStopsReading) {
    Connection c = Connect();
    ASSERT_TRUE(mgr_.SetOption(c.client.get(), SOCKETMGR::OptionSendBufferSize, 4096));
    ASSERT_TRUE(mgr_.SetOption(c.server.get(), SOCKETMGR::OptionReceiveBufferSize, 4096));
    // A short wait, as this test has to sit through it. Nobody reads, so the small buffers fill up
    // and the rest of the 65535 bytes, the most one call can take, has nowhere to go.
    SOCKETMGR::SetSendWaitMs(20);
    const std::string sent(65535, 'x');
    EXPECT_EQ(SendText(c.client.get(), 0, sent), 2);
    EXPECT_TRUE(Logged("SOCKETMGR : socket would block - using select."));
    EXPECT_TRUE(Logged("SOCKETMGR : timeout reached in select - send failed."));
}

// The send call of the seam takes at most a few bytes each time and keeps them.
std::string gSocketMgrTaken;
// Shared through globals because the stub is a plain function with a fixed signature. Each case
// sets all three again before it sends.
int gSocketMgrPiece = 0;
int gSocketMgrCalls = 0;
int SocketMgrTakeSome(SOCKET, const char* buffer, int length, int) {
    ++gSocketMgrCalls;
    const int taken = std::min(length, gSocketMgrPiece);
    gSocketMgrTaken.append(buffer, static_cast<std::size_t>(taken));
    return taken;
}

TEST_F(SocketMgrTest, PartialSendsStopAfterAHundredTries) {
    Connection c = Connect();
    std::string sent(1000, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i % 253);
    // With 1000 bytes, pieces of 13 need 76 rounds for 988 bytes and a 77th call for the last 12.
    // Pieces of 10 finish on exactly the hundredth call, which still counts as success. Pieces of
    // 7 stop after 700 bytes, so a result of 1 means that part of the data has already gone out.
    struct {
        int piece;
        int result;
        int calls;
    } const cases[] = {
        {1000, 0, 1},  // all at once
        {13, 0, 77},   // 76 partial rounds, then the rest
        {10, 0, 100},  // the hundredth call sends the last piece
        {7, 1, 100},   // would need 143
        {1, 1, 100},
    };
    SOCKETMGR::SetStreamSendCall(SocketMgrTakeSome);
    for (const auto& k : cases) {
        testfiles::LogFolder logs;
        gSocketMgrTaken.clear();
        gSocketMgrPiece = k.piece;
        gSocketMgrCalls = 0;
        const std::uint64_t sleptBefore = clock_.SleptMs();
        EXPECT_EQ(SendText(c.client.get(), 0, sent), k.result) << k.piece;
        EXPECT_EQ(gSocketMgrCalls, k.calls) << k.piece;
        EXPECT_EQ(gSocketMgrTaken, sent.substr(0, gSocketMgrTaken.size())) << k.piece;
        EXPECT_EQ(gSocketMgrTaken.size() == sent.size(), k.result == 0) << k.piece;
        // Sleeps of 4 ms fall between calls, not after the last one, even when that one fails: 77
        // calls sleep 76 times, 304 ms, and 100 calls sleep 396 ms.
        EXPECT_EQ(clock_.SleptMs() - sleptBefore, 4u * static_cast<unsigned>(k.calls - 1)) << k.piece;
        EXPECT_EQ(logs.ErrorLog().find("SOCKETMGR : max resend tries reached - send failed.") != std::string::npos,
                  k.result == 1)
            << k.piece;
    }
}

// The error that both failing stubs report. They set it through WSASetLastError because a Winsock
// call returns only SOCKET_ERROR and leaves the reason there.
int gSocketMgrError = 0;
int SocketMgrFail(SOCKET, const char*, int, int) {
    WSASetLastError(gSocketMgrError);
    return SOCKET_ERROR;
}

TEST_F(SocketMgrTest, StreamSendFailuresAllMeanConnectionLost) {
    Connection c = Connect();
    SOCKETMGR::SetStreamSendCall(SocketMgrFail);
    // The result is 2 for all four, so only the log tells them apart: the three errors of a broken
    // connection stay quiet, while WSAENOBUFS leaves a line.
    const struct {
        int error;
        bool logged;
    } cases[] = {{WSAECONNABORTED, false}, {WSAETIMEDOUT, false}, {WSAECONNRESET, false}, {WSAENOBUFS, true}};
    for (const auto& k : cases) {
        testfiles::LogFolder logs;
        gSocketMgrError = k.error;
        EXPECT_EQ(SendText(c.client.get(), 0, "data"), 2) << k.error;
        EXPECT_EQ(logs.ErrorLog().find("SOCKETMGR : Send Msg failed.") != std::string::npos, k.logged) << k.error;
    }
    EXPECT_EQ(SendText(c.client.get(), 0, ""), 0);  // nothing to send: no call
}

int SocketMgrFailRecv(SOCKET, char*, int, int) {
    WSASetLastError(gSocketMgrError);
    return SOCKET_ERROR;
}

TEST_F(SocketMgrTest, StreamReceiveFailuresTellALostConnectionFromAPassingOne) {
    Connection c = Connect();
    SOCKETMGR::SetStreamRecvCall(SocketMgrFailRecv);
    // Unlike a send, a failed receive can pass: WSAEWOULDBLOCK and WSAENETDOWN give 1, so the
    // caller may try again. A null line means that the log must stay empty. In each case the data
    // pointer is null and the length 0.
    const struct {
        int error;
        int result;
        const char* line;
    } cases[] = {
        {WSAEWOULDBLOCK, 1, nullptr},
        {WSAECONNRESET, 2, nullptr},
        {WSAECONNABORTED, 2, "SOCKETMGR : Receive failed, connection lost (err: 10053)."},
        {WSAETIMEDOUT, 2, "SOCKETMGR : Receive failed, connection lost (err: 10060)."},
        {WSAENETDOWN, 1, "WINSOCKMGR : Receive from failed."},
    };
    for (const auto& k : cases) {
        testfiles::LogFolder logs;
        gSocketMgrError = k.error;
        NETADDRESS sender;
        BYTE* data = nullptr;
        std::uint16_t length = 1;
        EXPECT_EQ(mgr_.Recv(c.server.get(), sender, data, length), k.result) << k.error;
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(length, 0);
        if (k.line != nullptr) {
            EXPECT_NE(logs.ErrorLog().find(k.line), std::string::npos) << k.error << "\n" << logs.ErrorLog();
        } else {
            EXPECT_EQ(logs.ErrorLog(), "") << k.error;
        }
    }
}

TEST_F(SocketMgrTest, SetOptionSetsModesAndBufferSizes) {
    Connection c = Connect();
    EXPECT_TRUE(mgr_.SetOption(c.server.get(), SOCKETMGR::OptionReceiveBufferSize, 8192));
    EXPECT_TRUE(mgr_.SetOption(c.server.get(), SOCKETMGR::OptionSendBufferSize, 8192));
    int value = 0;
    int size = sizeof value;
    ASSERT_EQ(getsockopt(c.server->GetHandle(), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&value), &size), 0);
    // At least, not exactly, since a system may grant a larger buffer than was asked for.
    EXPECT_GE(value, 8192);
    EXPECT_TRUE(mgr_.SetOption(c.server.get(), SOCKETMGR::OptionBlocking, 0));
    // Must come after the blocking mode, as the last one set counts; with the socket still
    // blocking, the Recv below would wait without end.
    EXPECT_TRUE(mgr_.SetOption(c.server.get(), SOCKETMGR::OptionNonBlocking, 0));
    NETADDRESS sender;
    BYTE* data = nullptr;
    std::uint16_t length = 0;
    EXPECT_EQ(mgr_.Recv(c.server.get(), sender, data, length), 1);  // would block: it does not
    EXPECT_FALSE(mgr_.SetOption(c.server.get(), 0, 1));
    EXPECT_FALSE(mgr_.SetOption(c.server.get(), 5, 1));
}

TEST_F(SocketMgrTest, DatagramsTravelScrambledAndNameTheirSender) {
    auto a = Bound(NETSOCKET::KindDatagram);
    auto b = Bound(NETSOCKET::KindDatagram);
    EXPECT_EQ(SendText(a.get(), AddressOf(*b), "datagram payload"), 0);
    NETADDRESS sender;
    std::string got;
    EXPECT_EQ(RecvWaiting(b.get(), sender, got), 0);
    EXPECT_EQ(got, "datagram payload");
    EXPECT_EQ(sender.address, kLoopback);
    EXPECT_EQ(sender.port, a->GetPort());

    // On the wire: four header bytes and no clear text.
    EXPECT_EQ(SendText(a.get(), AddressOf(*b), "datagram payload"), 0);
    ASSERT_TRUE(WaitReadable(*b, 2000));
    char wire[64];
    // Read with the plain recv to see the bytes before the manager unscrambles them: 16 of text
    // and 4 of header.
    const int count = recv(b->GetHandle(), wire, sizeof wire, 0);
    ASSERT_EQ(count, 16 + 4);
    EXPECT_EQ(std::string(wire).find("payload"), std::string::npos);
    std::vector<BYTE> bytes(wire, wire + count);
    ASSERT_EQ(UnscrambleDatagram(bytes.data(), count), 16);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), "datagram payload");
}

TEST_F(SocketMgrTest, DatagramFromTheSocketsOwnAddressIsRefused) {
    auto a = Bound(NETSOCKET::KindDatagram);
    // Sending to oneself succeeds; it is the receiving side that refuses the datagram, with result
    // 1 and the sender left at zero.
    EXPECT_EQ(SendText(a.get(), AddressOf(*a), "echo"), 0);
    NETADDRESS sender{};
    std::string got;
    EXPECT_EQ(RecvWaiting(a.get(), sender, got), 1);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(sender.address, 0u);
    EXPECT_TRUE(Logged(
        "SOCKETMGR : received wrong addres format. Address:" + std::to_string(static_cast<int>(kLoopback)) +
        " Port: " + std::to_string(a->GetPort())));
}

TEST_F(SocketMgrTest, DatagramToNoAddressIsRefused) {
    auto a = Bound(NETSOCKET::KindDatagram);
    EXPECT_EQ(SendText(a.get(), MakeAddressValue(0, a->GetPort()), "lost"), 1);
    EXPECT_TRUE(Logged("SOCKETMGR : Send Msg failed, no address."));
    EXPECT_FALSE(WaitReadable(*a, 20));
}

TEST_F(SocketMgrTest, MalformedDatagramGivesNothingAndIsLogged) {
    auto a = Bound(NETSOCKET::KindDatagram);
    auto b = Bound(NETSOCKET::KindDatagram);
    // A block announcing ten bytes that carries only four.
    const BYTE payload[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::vector<BYTE> block;
    ASSERT_TRUE(ScrambleDatagramWithSeed(payload, 10, 0x1234, block));
    sockaddr_in target{};
    target.sin_family = AF_INET;
    // The port is kept in host order and needs htons, while kLoopback is already in network order
    // and goes in as it is.
    target.sin_port = htons(static_cast<u_short>(b->GetPort()));
    target.sin_addr.s_addr = kLoopback;
    ASSERT_EQ(sendto(a->GetHandle(), reinterpret_cast<const char*>(block.data()), 8, 0,
                     reinterpret_cast<const sockaddr*>(&target), sizeof target),
              8);
    NETADDRESS sender;
    std::string got;
    // The block has 14 bytes and only 8 were sent. The result is still 0, so a caller must look at
    // the length as well before it uses the data.
    EXPECT_EQ(RecvWaiting(b.get(), sender, got), 0);
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(Logged("SOCKETMGR : empty datagram dropped."));
}

TEST_F(SocketMgrTest, ResetOnADatagramSocketGivesNothing) {
    auto a = Bound(NETSOCKET::KindDatagram);
    std::uint64_t nobody = 0;
    {
        auto closed = Bound(NETSOCKET::KindDatagram);
        nobody = AddressOf(*closed);
    }
    // Sending to a closed port works, but on Windows the refusal can come back as a connection
    // reset at the next receive. A datagram socket has no connection to lose, so this must give 0
    // with no data and not 2.
    EXPECT_EQ(SendText(a.get(), nobody, "anyone?"), 0);
    NETADDRESS sender{};
    std::string got;
    EXPECT_EQ(RecvWaiting(a.get(), sender, got), 0);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(sender.address, 0u);
}

TEST_F(SocketMgrTest, UnboundDatagramSocketIsNotRead) {
    auto a = mgr_.CreateSocket(NETSOCKET::KindDatagram);
    NETADDRESS sender;
    BYTE* data = nullptr;
    std::uint16_t length = 0;
    EXPECT_EQ(mgr_.Recv(a.get(), sender, data, length), 1);
    EXPECT_TRUE(Logged("wrong socket type from rcv. Address:0 Port: 0"));
    // A stream socket that never connected has no buffer to read into.
    auto stream = mgr_.CreateSocket(NETSOCKET::KindStream);
    EXPECT_EQ(mgr_.Recv(stream.get(), sender, data, length), 1);
}

TEST_F(SocketMgrTest, HostAddressTextNeedsTwentyBytes) {
    // The size is checked before anything else matters: 19 bytes are refused, although the longest
    // dotted address takes only 16 with its end.
    char small[19];
    EXPECT_FALSE(mgr_.GetHostAddressText(small, sizeof small));
    char text[20];
    ASSERT_TRUE(mgr_.GetHostAddressText(text, sizeof text)) << logs_.ErrorLog();
    EXPECT_NE(inet_addr(text), INADDR_NONE) << text;
}

TEST_F(SocketMgrTest, AdapterAddressIsTheFirstThatIsNoLoopback) {
    using platform::testing::TestAdapter;
    std::vector<TestAdapter> adapters = {
        {"lo", MIB_IF_TYPE_LOOPBACK, {0, 0, 0, 0, 0, 0}},
        {"eth0", MIB_IF_TYPE_ETHERNET, {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}},
        {"eth1", MIB_IF_TYPE_ETHERNET, {0x02, 0x66, 0x77, 0x88, 0x99, 0xaa}},
    };
    // More adapters than the first block holds.
    for (int i = 0; i < 10; ++i) adapters.insert(adapters.begin(), TestAdapter{"lo", MIB_IF_TYPE_LOOPBACK, {}});
    platform::testing::SetAdapters(adapters);
    std::uint64_t address = 0;
    EXPECT_TRUE(mgr_.GetAdapterAddress(address));
    // The first byte in memory, 0x02, becomes the lowest byte of the number and 0x55 the highest
    // of the six; the upper 16 bits stay zero.
    EXPECT_EQ(address, 0x554433221102u);  // the bytes in memory order

    platform::testing::SetAdapters({{"ppp0", MIB_IF_TYPE_OTHER, {1, 2, 3, 4, 5, 6}}});
    EXPECT_TRUE(mgr_.GetAdapterAddress(address));
    EXPECT_EQ(address, 0x060504030201u);

    // The type decides, not the address: this loopback adapter has a full address and is still
    // passed over. On failure the caller's value has to stay as it was.
    address = 7;
    platform::testing::SetAdapters({{"lo", MIB_IF_TYPE_LOOPBACK, {1, 2, 3, 4, 5, 6}}});
    EXPECT_FALSE(mgr_.GetAdapterAddress(address));
    platform::testing::SetAdapters({});
    EXPECT_FALSE(mgr_.GetAdapterAddress(address));
    EXPECT_EQ(address, 7u);
    // The adapter list outlives the test, so the host's own is put back. The checks above are all
    // EXPECTs, so a failed one does not skip this line.
    platform::testing::UseHostAdapters();
}

}  // namespace
