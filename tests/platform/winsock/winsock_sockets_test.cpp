// The socket calls on real sockets over 127.0.0.1.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing.h"
#include "platform/winsock/winsock.h"

namespace {

// Takes the port in host order and swaps it here, so a value from PortOf can be passed straight
// in. Port 0 asks bind to choose a free port.
sockaddr_in Loopback(u_short port) {
    sockaddr_in name{};
    name.sin_family = AF_INET;
    name.sin_port = htons(port);
    name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return name;
}

// The socket calls take the generic sockaddr type. The reference keeps the caller's own struct
// behind the pointer, so recvfrom, accept and getsockname can fill it in.
sockaddr* AsName(sockaddr_in& name) { return reinterpret_cast<sockaddr*>(&name); }

// Waits (a real socket round trip, bounded) until s is readable.
bool Readable(SOCKET s, int milliseconds = 2000) {
    // select overwrites the set with its answer, so the set is built afresh on every call.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(static_cast<int>(s), &set);
    // Splits milliseconds into whole seconds and microseconds: 2000 becomes {2, 0} and 5 becomes
    // {0, 5000}.
    timeval wait{milliseconds / 1000, (milliseconds % 1000) * 1000};
    // A timeout (0) and a failed select (-1) both give false. True does not promise data: a
    // pending error or the end of the stream also makes a socket readable, and several tests below
    // wait for just that.
    return select(static_cast<int>(s) + 1, &set, nullptr, nullptr, &wait) == 1;
}

// For a non-blocking connect, writable means the attempt is over, whether it succeeded or failed,
// so callers read SO_ERROR next. A wait of 0 only polls.
bool Writable(SOCKET s, int milliseconds = 2000) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(static_cast<int>(s), &set);
    timeval wait{milliseconds / 1000, (milliseconds % 1000) * 1000};
    return select(static_cast<int>(s) + 1, nullptr, &set, nullptr, &wait) == 1;
}

// Gives each test a started library and closes the sockets listed in open afterwards, even when an
// ASSERT leaves the test early.
class WinsockSockets : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testing::ResetWinsock();
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override {
        // A socket that a test closes itself has to be passed to Forget, or this loop would close
        // the same handle a second time.
        for (SOCKET s : open) closesocket(s);
        platform::testing::ResetWinsock();
    }

    // Uses EXPECT because the ASSERT macros need a function returning void. After a failure the
    // test therefore runs on with INVALID_SOCKET, which is not put on the list.
    SOCKET Open(int type) {
        SOCKET s = socket(AF_INET, type, 0);
        EXPECT_NE(s, INVALID_SOCKET) << WSAGetLastError();
        if (s != INVALID_SOCKET) open.push_back(s);
        return s;
    }
    // Forgets s without closing it (the test closes it itself).
    void Forget(SOCKET s) { std::erase(open, s); }

    // The socket must be bound already, since getsockname fails on an unbound one and the result
    // would then be 0. The port comes back in host order.
    u_short PortOf(SOCKET s) {
        sockaddr_in name{};
        int length = sizeof name;
        EXPECT_EQ(getsockname(s, AsName(name), &length), 0) << WSAGetLastError();
        EXPECT_EQ(length, 16);
        return ntohs(name.sin_port);
    }

    // Binding to port 0 lets the system pick a free port, so tests running at the same time do not
    // compete for a fixed number.
    SOCKET BoundUdp() {
        SOCKET s = Open(SOCK_DGRAM);
        sockaddr_in name = Loopback(0);
        EXPECT_EQ(bind(s, AsName(name), sizeof name), 0) << WSAGetLastError();
        return s;
    }

    // A port on 127.0.0.1 that nothing listens on.
    u_short ClosedUdpPort() {
        // The port has to be read before the close, while the socket can still be asked for its
        // name.
        SOCKET s = BoundUdp();
        u_short port = PortOf(s);
        Forget(s);
        EXPECT_EQ(closesocket(s), 0);
        return port;
    }

    struct Pair {
        SOCKET client = INVALID_SOCKET;
        SOCKET server = INVALID_SOCKET;
        sockaddr_in peer{};  // the client as accept names it
    };
    // Builds both ends on one thread. This works because the system completes the handshake from
    // the listen queue, so the blocking connect returns before accept is called. The listener
    // stays open until TearDown.
    Pair Connected() {
        Pair pair;
        SOCKET listener = Open(SOCK_STREAM);
        sockaddr_in name = Loopback(0);
        EXPECT_EQ(bind(listener, AsName(name), sizeof name), 0);
        EXPECT_EQ(listen(listener, SOMAXCONN), 0);
        sockaddr_in target = Loopback(PortOf(listener));
        pair.client = Open(SOCK_STREAM);
        EXPECT_EQ(connect(pair.client, AsName(target), sizeof target), 0) << WSAGetLastError();
        // The length goes in as the room available and comes back as the size written, 16 for an
        // IPv4 name.
        int length = sizeof pair.peer;
        pair.server = accept(listener, AsName(pair.peer), &length);
        EXPECT_NE(pair.server, INVALID_SOCKET) << WSAGetLastError();
        EXPECT_EQ(length, 16);
        // accept made this socket, not Open, so it is put on the closing list by hand.
        open.push_back(pair.server);
        return pair;
    }

    // Sockets still to be closed by TearDown; Open adds to it and Forget takes out.
    std::vector<SOCKET> open;
};

TEST_F(WinsockSockets, DatagramTravelsWithItsSenderAddressAndPort) {
    SOCKET a = BoundUdp();
    SOCKET b = BoundUdp();
    sockaddr_in to = Loopback(PortOf(b));
    ASSERT_EQ(sendto(a, "hello", 5, 0, AsName(to), sizeof to), 5);
    // The bounded wait turns a lost datagram into a test failure. Without it the blocking recvfrom
    // below could hang.
    ASSERT_TRUE(Readable(b));

    char buffer[64] = {};
    sockaddr_in from{};
    int fromLength = sizeof from;
    ASSERT_EQ(recvfrom(b, buffer, sizeof buffer, 0, AsName(from), &fromLength), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(fromLength, 16);
    EXPECT_EQ(from.sin_family, AF_INET);
    EXPECT_EQ(ntohl(from.sin_addr.s_addr), INADDR_LOOPBACK);
    // The sender was bound to port 0, so the expected number is whatever the system gave it.
    EXPECT_EQ(ntohs(from.sin_port), PortOf(a));

    // And back, through the address recvfrom gave.
    ASSERT_EQ(sendto(b, "ok", 2, 0, AsName(from), fromLength), 2);
    ASSERT_TRUE(Readable(a));
    EXPECT_EQ(recv(a, buffer, sizeof buffer, 0), 2);
}

TEST_F(WinsockSockets, NonBlockingReceiveWithNothingWaitingWouldBlock) {
    SOCKET s = BoundUdp();
    u_long on = 1;
    ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
    char buffer[8];
    // Clearing the code first shows that the one read below was set by recv and not left by an
    // earlier call.
    WSASetLastError(0);
    EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    sockaddr_in from{};
    int fromLength = sizeof from;
    EXPECT_EQ(recvfrom(s, buffer, sizeof buffer, 0, AsName(from), &fromLength), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    // Starts at a value that cannot be right, so the 0 below must have been written by the call.
    u_long waiting = 99;
    ASSERT_EQ(ioctlsocket(s, FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0u);
}

TEST_F(WinsockSockets, FionreadCountsAWaitingDatagram) {
    SOCKET a = BoundUdp();
    SOCKET b = BoundUdp();
    sockaddr_in to = Loopback(PortOf(b));
    ASSERT_EQ(sendto(a, "abcdefg", 7, 0, AsName(to), sizeof to), 7);
    ASSERT_TRUE(Readable(b));
    // With a single datagram queued, 7 is both its own size and the total waiting; the test does
    // not tell the two apart.
    u_long waiting = 0;
    ASSERT_EQ(ioctlsocket(b, FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 7u);
}

// An ICMP port-unreachable reads as a reset on the next receive, whether the
// socket is connected or sent with sendto; the socket goes on working afterwards.
class WinsockRefusedDatagram : public WinsockSockets, public ::testing::WithParamInterface<bool> {};

// Runs twice: with true the socket is connected to the closed port and uses send, with false it
// stays unconnected and uses sendto.
TEST_P(WinsockRefusedDatagram, ReadsAsResetAndTheSocketGoesOn) {
    const bool connected = GetParam();
    SOCKET s = BoundUdp();
    sockaddr_in closed = Loopback(ClosedUdpPort());
    if (connected) {
        ASSERT_EQ(connect(s, AsName(closed), sizeof closed), 0) << WSAGetLastError();
        ASSERT_EQ(send(s, "x", 1, 0), 1);
    } else {
        ASSERT_EQ(sendto(s, "x", 1, 0, AsName(closed), sizeof closed), 1);
    }
    // No data will ever come from the closed port; it is the pending refusal that makes the socket
    // readable.
    ASSERT_TRUE(Readable(s));
    char buffer[16];
    sockaddr_in from{};
    int fromLength = sizeof from;
    EXPECT_EQ(recvfrom(s, buffer, sizeof buffer, 0, AsName(from), &fromLength), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);

    // Many refusals must neither pile up in the socket nor stop a later datagram.
    u_long on = 1;
    // From here a receive that finds nothing fails at once instead of hanging the test.
    ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
    // A small receive buffer means that refusals left lying in the socket would soon take the room
    // the later datagram needs.
    int small = 4096;
    ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small), sizeof small), 0);
    // Every send must still report its one byte. The refusal of an earlier datagram may not turn
    // up as the failure of a later send.
    for (int i = 0; i < 200; ++i) {
        int sent = connected ? send(s, "y", 1, 0) : sendto(s, "y", 1, 0, AsName(closed), sizeof closed);
        ASSERT_EQ(sent, 1) << WSAGetLastError();
    }
    // The connected run ends here, because a connected datagram socket takes datagrams only from
    // its peer, and that is the closed port. The new sender used below could not reach it.
    if (connected) {
        EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
        return;
    }
    SOCKET peer = BoundUdp();
    sockaddr_in to = Loopback(PortOf(s));
    ASSERT_EQ(sendto(peer, "live", 4, 0, AsName(to), sizeof to), 4);
    int got = SOCKET_ERROR;
    // Resets may still be read before the datagram, so up to nine are put up with; the tenth
    // receive at the latest has to return "live". Any other error ends the test.
    for (int i = 0; i < 10 && got == SOCKET_ERROR; ++i) {
        ASSERT_TRUE(Readable(s));
        got = recv(s, buffer, sizeof buffer, 0);
        if (got == SOCKET_ERROR) {
            ASSERT_EQ(WSAGetLastError(), WSAECONNRESET);
        }
    }
    EXPECT_EQ(got, 4);
}

INSTANTIATE_TEST_SUITE_P(ConnectedOrNot, WinsockRefusedDatagram, ::testing::Bool());

TEST_F(WinsockSockets, LongDatagramIsTruncatedWithMessageSize) {
    SOCKET a = BoundUdp();
    SOCKET b = BoundUdp();
    char payload[100];
    // The bytes run from 0 to 99, all different, so the comparison below can tell the head of the
    // datagram from any other part of it.
    for (int i = 0; i < 100; ++i) payload[i] = static_cast<char>(i);
    sockaddr_in to = Loopback(PortOf(b));
    ASSERT_EQ(sendto(a, payload, sizeof payload, 0, AsName(to), sizeof to), 100);
    ASSERT_TRUE(Readable(b));

    char buffer[10] = {};
    sockaddr_in from{};
    int fromLength = sizeof from;
    // The call fails and still delivers: the first 10 of the 100 bytes are in the buffer, and the
    // sender's address is filled in as for a full receive.
    EXPECT_EQ(recvfrom(b, buffer, sizeof buffer, 0, AsName(from), &fromLength), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
    EXPECT_EQ(std::memcmp(buffer, payload, sizeof buffer), 0);
    EXPECT_EQ(ntohs(from.sin_port), PortOf(a));

    // The rest of that datagram is gone; the next one arrives whole.
    ASSERT_EQ(sendto(a, "next", 4, 0, AsName(to), sizeof to), 4);
    ASSERT_TRUE(Readable(b));
    EXPECT_EQ(recv(b, buffer, sizeof buffer, 0), 4);
    EXPECT_EQ(std::string(buffer, 4), "next");
}

TEST_F(WinsockSockets, AddressLengthsOtherThanSixteenAreRefused) {
    SOCKET udp = Open(SOCK_DGRAM);
    sockaddr_in name = Loopback(0);
    // Includes 15 and 17, the nearest neighbours of 16, so neither a too-short nor a too-long name
    // passes.
    for (int length : {0, 8, 15, 17, 32}) {
        SCOPED_TRACE(length);
        WSASetLastError(0);
        EXPECT_EQ(bind(udp, AsName(name), length), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
        EXPECT_EQ(connect(udp, AsName(name), length), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
        EXPECT_EQ(sendto(udp, "x", 1, 0, AsName(name), length), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    }
    // A correct length does not help when there is no address to read.
    EXPECT_EQ(bind(udp, nullptr, 16), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);

    // This bind would fail on a socket that already has a name, so it also shows that none of the
    // refused calls above bound it.
    ASSERT_EQ(bind(udp, AsName(name), sizeof name), 0);
    char buffer[4];
    sockaddr_in from{};
    // Nothing is queued and the socket is blocking, so the name length must be checked before
    // waiting for data, or this call would never return.
    int small = 15;
    EXPECT_EQ(recvfrom(udp, buffer, sizeof buffer, 0, AsName(from), &small), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    EXPECT_EQ(recvfrom(udp, buffer, sizeof buffer, 0, AsName(from), nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    EXPECT_EQ(getsockname(udp, AsName(from), &small), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);

    // Length and pointer are right and just the family differs, which gets a code of its own
    // instead of WSAEFAULT.
    sockaddr_in other = name;
    other.sin_family = 23;
    EXPECT_EQ(sendto(udp, "x", 1, 0, AsName(other), sizeof other), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
}

TEST_F(WinsockSockets, StreamConnectionCarriesBytesBothWays) {
    Pair pair = Connected();
    EXPECT_EQ(ntohl(pair.peer.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(pair.peer.sin_port), PortOf(pair.client));

    ASSERT_EQ(send(pair.client, "request", 7, 0), 7);
    char buffer[32] = {};
    ASSERT_TRUE(Readable(pair.server));
    // Peeking leaves the bytes in the stream, so the plain receive that follows gets the same 7
    // again.
    ASSERT_EQ(recv(pair.server, buffer, sizeof buffer, MSG_PEEK), 7);
    ASSERT_EQ(recv(pair.server, buffer, sizeof buffer, 0), 7);
    EXPECT_EQ(std::string(buffer, 7), "request");

    ASSERT_EQ(send(pair.server, "answer", 6, 0), 6);
    ASSERT_TRUE(Readable(pair.client));
    ASSERT_EQ(recv(pair.client, buffer, sizeof buffer, 0), 6);
    EXPECT_EQ(std::string(buffer, 6), "answer");
}

TEST_F(WinsockSockets, PeerCloseReadsAsZeroBytes) {
    Pair pair = Connected();
    Forget(pair.server);
    ASSERT_EQ(closesocket(pair.server), 0);
    // The end of the stream counts as readable. The 0 from recv then tells an orderly close apart
    // from SOCKET_ERROR.
    ASSERT_TRUE(Readable(pair.client));
    char buffer[8];
    EXPECT_EQ(recv(pair.client, buffer, sizeof buffer, 0), 0);
}

TEST_F(WinsockSockets, SendAfterPeerCloseFailsWithResetNotASignal) {
    Pair pair = Connected();
    Forget(pair.server);
    ASSERT_EQ(closesocket(pair.server), 0);
    // The first send may still be taken; the peer's reset fails a later one.
    int result = 0;
    // A host that answers such a send with SIGPIPE would by default end the whole process here, so
    // getting past the loop is part of the check. The wait of up to 5 ms gives the reset time to
    // arrive, and 200 tries bound the loop.
    for (int i = 0; i < 200 && result != SOCKET_ERROR; ++i) {
        result = send(pair.client, "data", 4, 0);
        if (result != SOCKET_ERROR) Readable(pair.client, 5);
    }
    ASSERT_EQ(result, SOCKET_ERROR);
    int error = WSAGetLastError();
    EXPECT_TRUE(error == WSAECONNRESET || error == WSAECONNABORTED) << error;
}

TEST_F(WinsockSockets, SendAfterOwnShutdownReadsAsShutdown) {
    Pair pair = Connected();
    // Ends the sending half only; the socket itself stays open and still belongs to the closing
    // list.
    ASSERT_EQ(shutdown(pair.client, SD_SEND), 0);
    EXPECT_EQ(send(pair.client, "late", 4, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAESHUTDOWN);
    // The peer sees the end of the stream.
    ASSERT_TRUE(Readable(pair.server));
    char buffer[4];
    EXPECT_EQ(recv(pair.server, buffer, sizeof buffer, 0), 0);
    // 7 is none of the accepted directions, so the argument is refused.
    EXPECT_EQ(shutdown(pair.client, 7), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

TEST_F(WinsockSockets, ConnectToAClosedPortIsRefused) {
    SOCKET listener = Open(SOCK_STREAM);
    sockaddr_in name = Loopback(0);
    ASSERT_EQ(bind(listener, AsName(name), sizeof name), 0);
    // Keeping the socket bound holds the port for the whole test, so no other program can start
    // listening there meanwhile.
    sockaddr_in closed = Loopback(PortOf(listener));  // bound but not listening
    SOCKET s = Open(SOCK_STREAM);
    EXPECT_EQ(connect(s, AsName(closed), sizeof closed), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
}

TEST_F(WinsockSockets, NonBlockingConnectWouldBlockThenCompletes) {
    SOCKET listener = Open(SOCK_STREAM);
    sockaddr_in name = Loopback(0);
    ASSERT_EQ(bind(listener, AsName(name), sizeof name), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    u_long on = 1;
    ASSERT_EQ(ioctlsocket(listener, FIONBIO, &on), 0);

    // A non-blocking listener has nothing to accept yet.
    EXPECT_EQ(accept(listener, nullptr, nullptr), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    SOCKET s = Open(SOCK_STREAM);
    ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
    sockaddr_in target = Loopback(PortOf(listener));
    int result = connect(s, AsName(target), sizeof target);
    // Over loopback the connect may finish at once, so success is accepted too and the code is
    // checked only after a failure.
    if (result == SOCKET_ERROR) {
        EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    }
    ASSERT_TRUE(Writable(s));
    // Starting from -1 proves that the 0 checked below was written by getsockopt.
    int error = -1;
    int length = sizeof error;
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length), 0);
    EXPECT_EQ(error, 0);

    // The accepted socket keeps the listener's non-blocking mode.
    ASSERT_TRUE(Readable(listener));
    SOCKET accepted = accept(listener, nullptr, nullptr);
    ASSERT_NE(accepted, INVALID_SOCKET) << WSAGetLastError();
    open.push_back(accepted);
    char buffer[4];
    // The client sends nothing, so if the mode had not carried over, this receive would block for
    // good.
    EXPECT_EQ(recv(accepted, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
}

TEST_F(WinsockSockets, RefusedConnectShowsAsResetErrorOption) {
    SOCKET listener = Open(SOCK_STREAM);
    sockaddr_in name = Loopback(0);
    ASSERT_EQ(bind(listener, AsName(name), sizeof name), 0);
    sockaddr_in closed = Loopback(PortOf(listener));
    SOCKET s = Open(SOCK_STREAM);
    u_long on = 1;
    ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
    // An immediate success leaves no refusal to look at, so the test is skipped and not failed.
    if (connect(s, AsName(closed), sizeof closed) == 0) GTEST_SKIP() << "connected at once";
    // The failed attempt also makes the socket writable; the reason for the failure has to be
    // fetched through SO_ERROR.
    ASSERT_TRUE(Writable(s));
    int error = 0;
    int length = sizeof error;
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length), 0);
    EXPECT_EQ(error, WSAECONNREFUSED);  // a Winsock code, not the host's
}

TEST_F(WinsockSockets, BindToPortZeroNamesTheChosenPort) {
    SOCKET s = Open(SOCK_DGRAM);
    sockaddr_in name{};
    int length = sizeof name;
    EXPECT_EQ(getsockname(s, AsName(name), &length), SOCKET_ERROR);  // not bound yet
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);

    sockaddr_in any = Loopback(0);
    // Binding to the wildcard address fills in the port alone: getsockname goes on naming
    // INADDR_ANY and not a particular interface.
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(s, AsName(any), sizeof any), 0);
    length = 64;  // more room is fine; the length comes back as 16
    ASSERT_EQ(getsockname(s, AsName(name), &length), 0);
    EXPECT_EQ(length, 16);
    EXPECT_EQ(name.sin_family, AF_INET);
    EXPECT_NE(name.sin_port, 0);
    EXPECT_EQ(name.sin_addr.s_addr, htonl(INADDR_ANY));

    // The port is taken now.
    SOCKET other = Open(SOCK_DGRAM);
    sockaddr_in same = Loopback(ntohs(name.sin_port));
    EXPECT_EQ(bind(other, AsName(same), sizeof same), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
}

TEST_F(WinsockSockets, OptionsReadBackWhatWasSet) {
    SOCKET udp = Open(SOCK_DGRAM);
    SOCKET tcp = Open(SOCK_STREAM);
    struct Case {
        SOCKET s;
        int name;
        int value;
    };
    // The buffer sizes must read back exactly as set, although Linux itself reports twice the size
    // asked for. SO_KEEPALIVE comes twice, 1 and later 0, to show that it can be switched off
    // again.
    for (const Case& c : {Case{udp, SO_SNDBUF, 65536}, Case{udp, SO_RCVBUF, 32768}, Case{tcp, SO_SNDBUF, 16384},
                          Case{tcp, SO_RCVBUF, 131072}, Case{tcp, SO_KEEPALIVE, 1}, Case{udp, SO_BROADCAST, 1},
                          Case{tcp, SO_REUSEADDR, 1}, Case{tcp, SO_KEEPALIVE, 0}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(setsockopt(c.s, SOL_SOCKET, c.name, reinterpret_cast<const char*>(&c.value), sizeof c.value), 0)
            << WSAGetLastError();
        int read = -1;
        int length = sizeof read;
        ASSERT_EQ(getsockopt(c.s, SOL_SOCKET, c.name, reinterpret_cast<char*>(&read), &length), 0);
        EXPECT_EQ(length, 4);
        EXPECT_EQ(read, c.value);
    }
    int error = -1;
    int length = sizeof error;
    ASSERT_EQ(getsockopt(udp, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length), 0);
    EXPECT_EQ(error, 0);
}

TEST_F(WinsockSockets, BadOptionRequestsAreRefused) {
    SOCKET s = Open(SOCK_STREAM);
    int value = 1;
    const char* raw = reinterpret_cast<const char*>(&value);
    // The option value is a 4-byte int, so a length of 2 is refused before the value counts for
    // anything.
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, raw, 2), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, nullptr, 4), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, 0x7777, raw, 4), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
    // SO_ERROR can be read but not set, and the attempt is answered like an unknown option.
    EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_ERROR, raw, 4), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
    EXPECT_EQ(setsockopt(s, 1, SO_KEEPALIVE, raw, 4), SOCKET_ERROR);  // the host's level number
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    // One byte short of the int that the call would have to write.
    int length = 3;
    EXPECT_EQ(getsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&value), &length), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    u_long argument = 0;
    EXPECT_EQ(ioctlsocket(s, 0x1234, &argument), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    EXPECT_EQ(ioctlsocket(s, FIONBIO, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

TEST_F(WinsockSockets, CallsOnWhatIsNoSocketGiveNotASocket) {
    SOCKET s = Open(SOCK_DGRAM);
    Forget(s);
    ASSERT_EQ(closesocket(s), 0);
    char buffer[4];
    // A handle that was valid until just now, a number too large for an int descriptor, and the
    // invalid marker. No socket may be opened between the close above and this loop, since the
    // system could hand out the first number again.
    for (SOCKET bad : {s, static_cast<SOCKET>(0x7fffffffffffull), INVALID_SOCKET}) {
        EXPECT_EQ(closesocket(bad), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
        EXPECT_EQ(recv(bad, buffer, sizeof buffer, 0), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    }
    // Standard input is a descriptor but no socket; it must not be closed.
    EXPECT_EQ(closesocket(0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST_F(WinsockSockets, UnknownSocketKindsAreRefused) {
    // One argument is wrong at a time, first the family, then the type, then a protocol that does
    // not fit the type, so each code can be tied to its cause.
    EXPECT_EQ(socket(23, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
    EXPECT_EQ(socket(AF_INET, 3, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAESOCKTNOSUPPORT);
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, IPPROTO_UDP), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEPROTONOSUPPORT);
    // Naming the protocol that fits the type is allowed. This socket bypasses Open, so the test
    // closes it itself.
    SOCKET udp = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(udp, INVALID_SOCKET);
    closesocket(udp);
}

TEST_F(WinsockSockets, SocketBeforeStartUpIsNotInitialised) {
    // Undoes the start-up made by SetUp.
    platform::testing::ResetWinsock();
    EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(gethostbyname("127.0.0.1"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    SOCKET s = Open(SOCK_DGRAM);
    // A clean-up leaves existing sockets working.
    ASSERT_EQ(WSACleanup(), 0);
    u_long on = 1;
    EXPECT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
}

TEST_F(WinsockSockets, UnconnectedDatagramSocketNeedsAnAddress) {
    SOCKET s = BoundUdp();
    EXPECT_EQ(send(s, "x", 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
    EXPECT_EQ(sendto(s, "x", 1, 0, nullptr, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEDESTADDRREQ);
    // The socket is still unconnected, but a null buffer and a negative length get their own
    // codes. The arguments are therefore checked before the connection is.
    EXPECT_EQ(send(s, nullptr, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    EXPECT_EQ(send(s, "x", -1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

TEST_F(WinsockSockets, FullNonBlockingStreamWouldBlockUntilThePeerReads) {
    Pair pair = Connected();
    u_long on = 1;
    ASSERT_EQ(ioctlsocket(pair.client, FIONBIO, &on), 0);
    // Small buffers on both sides make the stream fill up quickly while the server is not reading.
    int small = 8192;
    ASSERT_EQ(setsockopt(pair.client, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&small), sizeof small), 0);
    ASSERT_EQ(setsockopt(pair.server, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small), sizeof small), 0);
    std::vector<char> chunk(16384, 'k');
    long total = 0;
    int result = 0;
    for (int i = 0; i < 10000 && result != SOCKET_ERROR; ++i) {
        result = send(pair.client, chunk.data(), static_cast<int>(chunk.size()), 0);
        // A send may take just part of the chunk, so the bytes reported are added up, not the
        // bytes offered.
        if (result > 0) total += result;
    }
    ASSERT_EQ(result, SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_GT(total, 0);
    // A zero wait asks for the state right now; the buffers are full and nobody is reading.
    EXPECT_FALSE(Writable(pair.client, 0));

    // Reading everything frees the way again.
    long read = 0;
    std::vector<char> buffer(65536);
    // The server socket is blocking, so the loop stops at the known total instead of waiting for
    // an end of stream that does not come.
    for (int i = 0; i < 10000 && read < total; ++i) {
        ASSERT_TRUE(Readable(pair.server));
        int got = recv(pair.server, buffer.data(), static_cast<int>(buffer.size()), 0);
        ASSERT_GT(got, 0) << WSAGetLastError();
        read += got;
    }
    EXPECT_EQ(read, total);
    EXPECT_TRUE(Writable(pair.client));
    EXPECT_GT(send(pair.client, chunk.data(), 10, 0), 0);
}

TEST_F(WinsockSockets, LastErrorBelongsToTheThread) {
    SOCKET s = BoundUdp();
    u_long on = 1;
    ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
    WSASetLastError(0);
    int seen = -1;
    // The join comes before seen is read, so the two threads never touch it at the same time.
    std::thread([&] {
        char buffer[4];
        EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
        seen = WSAGetLastError();
    }).join();
    EXPECT_EQ(seen, WSAEWOULDBLOCK);
    // The worker's failure must leave this thread's code at the 0 set above.
    EXPECT_EQ(WSAGetLastError(), 0);
}

TEST(WinsockByteOrder, SwapsToNetworkOrder) {
    u_short port = htons(0x1234);
    unsigned char bytes[4];
    // Looking at the bytes in memory makes the check independent of the host's own order: 0x1234
    // has to lie there as 0x12, 0x34.
    std::memcpy(bytes, &port, 2);
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[1], 0x34);
    ULONG address = htonl(0x0A000005u);
    std::memcpy(bytes, &address, 4);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[3], 5);
    EXPECT_EQ(ntohs(htons(0xBEEF)), 0xBEEF);
    EXPECT_EQ(ntohl(htonl(0xDEADBEEFu)), 0xDEADBEEFu);
}

}  // namespace
