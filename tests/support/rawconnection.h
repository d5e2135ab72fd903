// A plain TCP connection to a port on 127.0.0.1 that speaks no protocol of its own: it
// holds a server's connection open, reads what the server sends and tells when the
// server ends it. Every wait is bounded in real time.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "platform/winsock/winsock.h"

namespace testsupport {

class RawConnection {
public:
    explicit RawConnection(WORD port) {
        WSADATA data{};
        started_ = WSAStartup(0x0202, &data) == 0;
        socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (socket_ == INVALID_SOCKET) return;
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = htons(port);
        connected_ = connect(socket_, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
    }
    ~RawConnection() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
        if (started_) WSACleanup();
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Connected() const { return connected_; }

    bool Send(const std::vector<BYTE>& bytes) {
        return connected_ && send(socket_, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                                  0) == static_cast<int>(bytes.size());
    }

    // Reads until count bytes in all have come or the time is up; whether they came.
    bool Read(std::size_t count, int timeoutMs = 3000) {
        const auto until = Until(timeoutMs);
        while (received_.size() < count && Pull(until)) {
        }
        return received_.size() >= count;
    }
    // Whether the server ended the connection within the time (whatever it sent first is kept).
    bool EndSeen(int timeoutMs = 3000) {
        const auto until = Until(timeoutMs);
        while (!ended_ && Pull(until)) {
        }
        return ended_;
    }
    // Nothing came and the connection stood for the whole time.
    bool Quiet(int timeoutMs) {
        const std::size_t before = received_.size();
        const auto until = Until(timeoutMs);
        while (Pull(until)) {
        }
        return received_.size() == before && !ended_;
    }
    const std::vector<BYTE>& Received() const { return received_; }
    void Close() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
        socket_ = INVALID_SOCKET;
        connected_ = false;
    }

private:
    using Time = std::chrono::steady_clock::time_point;
    static Time Until(int timeoutMs) { return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs); }

    // One read when the socket turns readable before the time; false once the time is up
    // or the connection has ended.
    bool Pull(Time until) {
        if (socket_ == INVALID_SOCKET || ended_) return false;
        using std::chrono::milliseconds;
        const auto left = std::chrono::duration_cast<milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() < 0) return false;
        const long ms = static_cast<long>(left.count());
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(static_cast<int>(socket_), &readable);
        timeval wait{ms / 1000, (ms % 1000) * 1000};
        if (select(static_cast<int>(socket_) + 1, &readable, nullptr, nullptr, &wait) <= 0)
            return std::chrono::steady_clock::now() < until;
        BYTE buffer[65536];
        const int count = recv(socket_, reinterpret_cast<char*>(buffer), static_cast<int>(sizeof buffer), 0);
        if (count <= 0) {
            ended_ = true;
            return false;
        }
        received_.insert(received_.end(), buffer, buffer + count);
        return true;
    }

    bool started_ = false;
    bool connected_ = false;
    bool ended_ = false;
    SOCKET socket_ = INVALID_SOCKET;
    std::vector<BYTE> received_;
};

}  // namespace testsupport
