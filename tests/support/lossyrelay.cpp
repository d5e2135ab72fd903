/*
 * A worker thread waits on two loopback sockets, one facing the client and one facing the peer,
 * and moves what it reads on one out through the other. For each datagram it notes the sender,
 * tries a drop the test asked for, and only then lets the direction's generator decide between
 * losing, holding, doubling and plain sending. Addresses, held datagrams and generators belong to
 * that thread once it runs. The test's thread steers and watches it through atomics, besides
 * asking the sockets whether anything waits.
 */
#include "tests/support/lossyrelay.h"

#include <algorithm>
#include <chrono>

#include "tests/support/loopbacksocket.h"

namespace testsupport {

namespace {

// A long lossy run through the session layer takes a few hundred thousand datagrams.
constexpr int kLossyRelayMaxDatagrams = 1000000;
constexpr auto kLossyRelayMaxLife = std::chrono::seconds(300);
// The relay loses only what its generator draws: its queues hold a sender's burst (the
// system caps the size asked for), and each wake-up empties a socket, a bounded number
// at a time so that one direction cannot starve the other.
constexpr int kLossyRelayQueueBytes = 4 << 20;
constexpr int kLossyRelayReadsPerTurn = 64;

void LossyRelayQueues(SOCKET s) {
    if (s == INVALID_SOCKET) return;
    const int bytes = kLossyRelayQueueBytes;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
    setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

}  // namespace

LossyRelay::LossyRelay(DWORD peerAddress, WORD peerPort, LossyRelayOptions options) : options_(options) {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
    up_.random.seed(options.seed);
    // Each direction draws from a sequence of its own, so how the two interleave in time doesn't
    // change what either one draws. The product wraps modulo 2^32; seed 1 gives 2654435762 here.
    down_.random.seed(options.seed * 2654435761u + 1);
    peer_.sin_family = AF_INET;
    peer_.sin_addr.s_addr = peerAddress;
    peer_.sin_port = htons(peerPort);
    front_ = LoopbackDatagramSocket(&frontPort_);
    back_ = LoopbackDatagramSocket(nullptr);
    LossyRelayQueues(front_);
    LossyRelayQueues(back_);
    // Started last, because Run uses the sockets and the peer address without a lock. When a
    // socket is missing no thread exists, which is why the destructor asks joinable().
    if (IsOpen()) thread_ = std::thread([this] { Run(); });
}

LossyRelay::~LossyRelay() {
    // The flag must be set before the join, and the join must come before the sockets close, since
    // Run may still be using them.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (front_ != INVALID_SOCKET) closesocket(front_);
    if (back_ != INVALID_SOCKET) closesocket(back_);
    WSACleanup();
}

void LossyRelay::Send(SOCKET out, const sockaddr_in& to, const std::vector<BYTE>& datagram) {
    sendto(out, reinterpret_cast<const char*>(datagram.data()), static_cast<int>(datagram.size()), 0,
           reinterpret_cast<const sockaddr*>(&to), sizeof to);
    ++forwarded_;
    if (out == back_) ++forwardedToPeer_;
}

void LossyRelay::Pass(Direction& direction, SOCKET out, const sockaddr_in& to, std::vector<BYTE> datagram) {
    std::uniform_real_distribution<double> draw(0.0, 1.0);
    // One draw settles the fate, the shares being stacked on one scale. With the default options
    // and nothing held, 0.05 is lost, 0.15 is held, 0.25 goes out twice and 0.7 goes out once.
    const double r = draw(direction.random);
    if (r < options_.loss) {
        ++dropped_;
        return;
    }
    if (r < options_.loss + options_.reorder && !direction.held) {
        direction.held = std::move(datagram);
        ++reordered_;
        return;
    }
    Send(out, to, datagram);
    if (r < options_.loss + options_.reorder + options_.duplicate) {
        Send(out, to, datagram);
        ++duplicated_;
    }
    // The older datagram leaves after the newer one, which is the reordering. A lost datagram
    // returns earlier and so leaves the held one waiting.
    if (direction.held) {
        Send(out, to, *direction.held);
        direction.held.reset();
    }
}

bool LossyRelay::TakeDrop(std::atomic<int>& drops) {
    int drop = drops.load();
    // The exchange succeeds only if the counter still has the value read above, so drops the test
    // adds in between are not overwritten.
    if (drop <= 0 || !drops.compare_exchange_strong(drop, drop - 1)) return false;
    ++dropped_;
    return true;
}

// The flag is read on both sides of the sockets, as the peer's is.
bool LossyRelay::Drained() const { return !handling_ && SocketEmpty(front_) && SocketEmpty(back_) && !handling_; }

void LossyRelay::Run() {
    const auto end = std::chrono::steady_clock::now() + kLossyRelayMaxLife;
    std::vector<BYTE> buffer(65536);
    for (int count = 0; !stop_ && count < kLossyRelayMaxDatagrams && std::chrono::steady_clock::now() < end;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(static_cast<int>(front_), &readable);
        FD_SET(static_cast<int>(back_), &readable);
        // 10 ms at most per wait, so that a stop request is noticed and a held datagram released
        // even when no traffic arrives.
        timeval timeout{0, 10000};
        const int ready = select(static_cast<int>(std::max(front_, back_)) + 1, &readable, nullptr, nullptr, &timeout);
        if (ready <= 0) {
            // Quiet for a while: a held datagram goes out late rather than never.
            if (up_.held) {
                Send(back_, peer_, *up_.held);
                up_.held.reset();
            }
            if (down_.held && haveClient_) {
                Send(front_, client_, *down_.held);
                down_.held.reset();
            }
            continue;
        }
        // Raised before the first read of this turn: a datagram that has left its socket but is
        // not yet sent on still keeps Drained false.
        HandlingMark mark(handling_);
        for (SOCKET s : {front_, back_}) {
            if (!FD_ISSET(static_cast<int>(s), &readable)) continue;
            // The first read needs no check, as select reported the socket readable. Later ones
            // ask first, because recvfrom on an empty socket would block the thread.
            for (int reads = 0; reads < kLossyRelayReadsPerTurn && (reads == 0 || !SocketEmpty(s)); ++reads)
                count += Take(s, buffer);
        }
    }
}

int LossyRelay::Take(SOCKET s, std::vector<BYTE>& buffer) {
    sockaddr_in from{};
    int fromLength = sizeof from;
    const int received = recvfrom(s, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0,
                                  reinterpret_cast<sockaddr*>(&from), &fromLength);
    // A failed read and an empty datagram are treated alike: nothing is passed on or counted.
    if (received <= 0) return 0;
    std::vector<BYTE> datagram(buffer.begin(), buffer.begin() + received);
    if (s == front_) {
        // The latest sender becomes the client, so replies follow it if it changes port.
        client_ = from;
        haveClient_ = true;
        // The size is tested first, so a datagram that is too small does not use up a requested
        // drop.
        if (datagram.size() >= dropToPeerAtLeast_ && TakeDrop(dropToPeer_)) return 1;
        Pass(up_, back_, peer_, std::move(datagram));
    } else if (haveClient_ && from.sin_addr.s_addr == peer_.sin_addr.s_addr && from.sin_port == peer_.sin_port) {
        if (!TakeDrop(dropToClient_)) Pass(down_, front_, client_, std::move(datagram));
    }
    return 1;
}

}  // namespace testsupport
