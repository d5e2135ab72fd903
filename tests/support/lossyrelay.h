// A UDP relay on 127.0.0.1 between a client and one peer that loses, duplicates
// and reorders datagrams as a seeded generator decides, so a run can be repeated.
// The client sends to the relay's port; the peer sees the relay as its client.
// Datagrams pass through unchanged otherwise (they stay scrambled end to end).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "platform/winsock/winsock.h"

namespace testsupport {

struct LossyRelayOptions {
    std::uint32_t seed = 1;
    double loss = 0.1;       // share of datagrams dropped
    double duplicate = 0.1;  // share sent twice
    double reorder = 0.1;    // share held back behind the next one
};

class LossyRelay {
public:
    // peerAddress in network order.
    LossyRelay(DWORD peerAddress, WORD peerPort, LossyRelayOptions options = {});
    ~LossyRelay();
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;

    bool IsOpen() const { return front_ != INVALID_SOCKET && back_ != INVALID_SOCKET; }
    DWORD Address() const { return htonl(INADDR_LOOPBACK); }
    WORD Port() const { return frontPort_; }

    // What happened so far, both directions together.
    int Forwarded() const { return forwarded_; }
    int Dropped() const { return dropped_; }
    int Duplicated() const { return duplicated_; }
    int Reordered() const { return reordered_; }
    // Datagrams sent on to the peer so far (duplicates and late ones included).
    int ForwardedToPeer() const { return forwardedToPeer_; }

    // Nothing waits in the relay's sockets and nothing is being passed on (a datagram
    // held back may still wait for the next one).
    bool Drained() const;

    // The next datagrams from the client of at least atLeast bytes are lost, whatever the
    // generator draws (a size keeps the drop off the small acknowledgements and keep-alives).
    void DropNextToPeer(int count = 1, std::size_t atLeast = 0) {
        dropToPeerAtLeast_ = atLeast;
        dropToPeer_ += count;
    }
    // The next datagrams from the peer are lost, whatever the generator draws.
    void DropNextToClient(int count = 1) { dropToClient_ += count; }

private:
    struct Direction {
        std::mt19937 random;
        std::optional<std::vector<BYTE>> held;
    };

    void Run();
    // Reads one datagram from the socket and passes it on as the generator decides;
    // returns how many were read (0 or 1).
    int Take(SOCKET s, std::vector<BYTE>& buffer);
    void Pass(Direction& direction, SOCKET out, const sockaddr_in& to, std::vector<BYTE> datagram);
    void Send(SOCKET out, const sockaddr_in& to, const std::vector<BYTE>& datagram);
    // Takes one of the drops asked for; false when none is left.
    bool TakeDrop(std::atomic<int>& drops);

    LossyRelayOptions options_;
    SOCKET front_ = INVALID_SOCKET;  // faces the client
    SOCKET back_ = INVALID_SOCKET;   // faces the peer
    WORD frontPort_ = 0;
    sockaddr_in peer_{};
    sockaddr_in client_{};
    bool haveClient_ = false;
    Direction up_;    // client to peer
    Direction down_;  // peer to client
    std::atomic<int> forwarded_{0};
    std::atomic<int> dropped_{0};
    std::atomic<int> duplicated_{0};
    std::atomic<int> reordered_{0};
    std::atomic<int> forwardedToPeer_{0};
    std::atomic<int> dropToPeer_{0};
    std::atomic<std::size_t> dropToPeerAtLeast_{0};
    std::atomic<int> dropToClient_{0};
    std::atomic<bool> handling_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace testsupport
