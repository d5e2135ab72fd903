// A datagram out and back in over 127.0.0.1 through the Winsock calls, against the
// host calls beneath them on the same sockets: what the Winsock side adds per call. Each
// case checks that every datagram came back whole.
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/testing.h"
#include "platform/winsock/hostsockets.h"
#include "platform/winsock/winsock.h"

namespace {

// Both sockets live as long as the object, so each benchmark makes one before its loop and the
// setup stays out of the timing.
struct Pair {
    SOCKET a = INVALID_SOCKET;
    SOCKET b = INVALID_SOCKET;
    sockaddr_in toB{};

    Pair() {
        // Startup has to come before the first socket call.
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        a = socket(AF_INET, SOCK_DGRAM, 0);
        b = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in name{};
        name.sin_family = AF_INET;
        name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in name is still 0, so the system picks a free one for each socket and the same
        // name serves both binds.
        bind(a, reinterpret_cast<sockaddr*>(&name), sizeof name);
        bind(b, reinterpret_cast<sockaddr*>(&name), sizeof name);
        // Only after the bind does b have a real port; getsockname puts it in toB, the address
        // every send uses.
        int length = sizeof toB;
        getsockname(b, reinterpret_cast<sockaddr*>(&toB), &length);
    }
    ~Pair() {
        closesocket(a);
        closesocket(b);
        // Cleanup comes last, since closesocket still needs the library started.
        WSACleanup();
    }
};

void BM_WinsockDatagram(benchmark::State& state) {
    Pair pair;
    char payload[1099] = {};
    char buffer[16000];
    for (auto _ : state) {
        sendto(pair.a, payload, sizeof payload, 0, reinterpret_cast<sockaddr*>(&pair.toB), sizeof pair.toB);
        sockaddr_in from;
        // recvfrom overwrites the length with the size it wrote, so it is set afresh each time
        // round.
        int fromLength = sizeof from;
        const int got = recvfrom(pair.b, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        // The buffer is larger than the payload, so a longer datagram would show as a wrong count
        // too, as does the -1 of a failed receive.
        if (got != int(sizeof payload)) {
            state.SkipWithError("a datagram did not come back whole");
            break;
        }
    }
}
BENCHMARK(BM_WinsockDatagram);

void BM_HostDatagram(benchmark::State& state) {
    namespace host = platform::hostsockets;
    Pair pair;
    // Address and port are already in network byte order and are copied unchanged.
    host::Endpoint to{pair.toB.sin_addr.s_addr, pair.toB.sin_port};
    char payload[1099] = {};
    char buffer[16000];
    for (auto _ : state) {
        host::SendTo(static_cast<int>(pair.a), payload, sizeof payload, 0, &to);
        host::Endpoint from;
        bool named = false;
        const long got = host::Receive(static_cast<int>(pair.b), buffer, sizeof buffer, 0, &from, &named);
        if (got != long(sizeof payload)) {
            state.SkipWithError("a datagram did not come back whole");
            break;
        }
    }
}
BENCHMARK(BM_HostDatagram);

}  // namespace
