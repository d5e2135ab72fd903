// The socket calls of the scrambler, apart from the byte work so that readers of the
// block format alone do not pull the sockets in.
#include <exception>
#include <new>

#include "host/errorlog.h"
#include "net/scramble.h"

int ScrambledSendTo(SOCKET s, const char* payload, int length, int flags, const sockaddr* to, int toLength,
                    std::vector<BYTE>& buffer) {
    try {
        if (!ScrambleDatagram(reinterpret_cast<const BYTE*>(payload), length, buffer)) return 0;
    } catch (const std::exception& error) {
        LogMessage("@ESCRAMBLE : Scrambling %i bytes failed: %s", length, error.what());
        return 0;
    }
    const int sent = sendto(s, reinterpret_cast<const char*>(buffer.data()), static_cast<int>(buffer.size()), flags,
                            to, toLength);
    return sent < 4 ? sent : sent - 4;
}

int ScrambledSendTo(SOCKET s, const char* payload, int length, int flags, const sockaddr* to, int toLength) {
    // One buffer per sending thread, grown to the largest datagram and then reused.
    thread_local std::vector<BYTE> buffer = [] {
        std::vector<BYTE> made;
        made.reserve(1500);
        return made;
    }();
    return ScrambledSendTo(s, payload, length, flags, to, toLength, buffer);
}

int ScrambledRecvFrom(SOCKET s, char* buffer, int capacity, int flags, sockaddr* from, int* fromLength) {
    const int received = recvfrom(s, buffer, capacity, flags, from, fromLength);
    return UnscrambleDatagram(reinterpret_cast<BYTE*>(buffer), received);
}
