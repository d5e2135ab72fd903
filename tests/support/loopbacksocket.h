// A UDP socket of the tests' peers, bound to 127.0.0.1 on a port the system picks.
#pragma once

#include <atomic>

#include "platform/winsock/winsock.h"

namespace testsupport {

// INVALID_SOCKET when it cannot be made; port gets the bound port (host order).
inline SOCKET LoopbackDatagramSocket(WORD* port) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return s;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof at;
    if (bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    if (port) *port = ntohs(at.sin_port);
    return s;
}

// Marks the time a peer's loop spends on datagrams it has taken from its sockets, so
// that a test can wait until nothing is in flight.
class HandlingMark {
public:
    explicit HandlingMark(std::atomic<bool>& flag) : flag_(flag) { flag_ = true; }
    ~HandlingMark() { flag_ = false; }
    HandlingMark(const HandlingMark&) = delete;
    HandlingMark& operator=(const HandlingMark&) = delete;

private:
    std::atomic<bool>& flag_;
};

// Whether nothing waits in the socket.
inline bool SocketEmpty(SOCKET s) {
    u_long waiting = 0;
    return s == INVALID_SOCKET || (ioctlsocket(s, FIONREAD, &waiting) == 0 && waiting == 0);
}

}  // namespace testsupport
