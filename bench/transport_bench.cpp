// The transport's per-datagram work against plain copies of the same bytes. The cases
// check what they handled: the unscrambled payload is the one scrambled, every datagram
// sent arrives at the peer, every datagram polled reaches the receiver.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/connectionmgr.h"
#include "net/scramble.h"
#include "tests/support/loopbacksocket.h"

namespace {

// The largest datagram a station's game packet makes.
constexpr int kPayload = 1100;

std::vector<BYTE> Payload() {
    std::vector<BYTE> bytes(kPayload);
    std::uint32_t x = 0x9E3779B9u;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<BYTE>(x >> 24);
    }
    return bytes;
}

// Reference: copying the payload into a send buffer behind a 4-byte header.
void BM_CopyPayload(benchmark::State& state) {
    const std::vector<BYTE> payload = Payload();
    std::vector<BYTE> out(kPayload + 4);
    for (auto _ : state) {
        std::memcpy(out.data() + 4, payload.data(), kPayload);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPayload);
}
BENCHMARK(BM_CopyPayload);

void BM_ScrambleDatagram(benchmark::State& state) {
    const std::vector<BYTE> payload = Payload();
    std::vector<BYTE> out;
    out.reserve(1500);
    WORD seed = 1;
    for (auto _ : state) {
        ScrambleDatagramWithSeed(payload.data(), kPayload, seed++, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPayload);
}
BENCHMARK(BM_ScrambleDatagram);

// Receiving: the scrambled datagram copied into the receive buffer, then unscrambled there.
void BM_UnscrambleDatagram(benchmark::State& state) {
    const std::vector<BYTE> payload = Payload();
    std::vector<BYTE> block;
    ScrambleDatagramWithSeed(payload.data(), kPayload, 0x1234, block);
    std::vector<BYTE> buffer(4096);
    std::memcpy(buffer.data(), block.data(), block.size());
    if (UnscrambleDatagram(buffer.data(), static_cast<int>(block.size())) != kPayload ||
        !std::equal(payload.begin(), payload.end(), buffer.begin())) {
        state.SkipWithError("the unscrambled payload is not the one scrambled");
        return;
    }
    for (auto _ : state) {
        std::memcpy(buffer.data(), block.data(), block.size());
        benchmark::DoNotOptimize(UnscrambleDatagram(buffer.data(), static_cast<int>(block.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPayload);
}
BENCHMARK(BM_UnscrambleDatagram);

// --- datagrams through the connection manager to a loopback peer ---

// A plain UDP socket on 127.0.0.1 standing in for the server.
struct TransportBenchSocket {
    TransportBenchSocket() {
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
        WORD port = 0;
        s = testsupport::LoopbackDatagramSocket(&port);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
    }
    ~TransportBenchSocket() {
        if (s != INVALID_SOCKET) closesocket(s);
        WSACleanup();
    }
    SOCKET s = INVALID_SOCKET;
    sockaddr_in address{};
};

class TransportBenchReceiver : public NETMESSAGEOBJECT {
public:
    bool NetUpdate(BYTE, NETMESSAGE* message) override {
        ++messages;
        bytes += message->length;
        return true;
    }
    int Notify(BYTE, void*, int) override { return 0; }
    std::int64_t messages = 0;
    std::int64_t bytes = 0;
};

// A client joined to the peer socket (flags 0: no answer needed to send).
struct TransportBenchClient {
    explicit TransportBenchClient(const TransportBenchSocket& peer) {
        manager.Init();
        WINSOCKSESSION session(peer.address.sin_addr.s_addr, ntohs(peer.address.sin_port));
        const BYTE token[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        session.SetData(8, token);
        manager.JoinSession(&receiver, &session, 0, 0);
    }
    TransportBenchReceiver receiver;
    CLIENTCONMGR manager;
};

void DrainAll(SOCKET s) {
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
    char buffer[2048];
    while (recvfrom(s, buffer, sizeof buffer, 0, nullptr, nullptr) > 0) {
    }
    on = 0;
    ioctlsocket(s, FIONBIO, &on);
}

// Sending: SendPacket (first byte raised, scrambled under the send lock) and the
// peer's receive of it.
void BM_ClientSendPacket(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    TransportBenchSocket peer;
    TransportBenchClient client(peer);
    DrainAll(peer.s);
    std::vector<BYTE> message = Payload();
    message.resize(static_cast<std::size_t>(size));
    std::vector<char> buffer(4096);
    for (auto _ : state) {
        message[0] = 20;
        NETMESSAGE record{size, message.data(), 1};
        if (!client.manager.SendPacket(1, &record)) {
            state.SkipWithError("send failed");
            break;
        }
        // The scrambled block: the message behind its seed and length.
        if (recvfrom(peer.s, buffer.data(), static_cast<int>(buffer.size()), 0, nullptr, nullptr) < size + 4) {
            state.SkipWithError("the peer did not get the datagram whole");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_ClientSendPacket)->Arg(64)->Arg(512)->Arg(1100);

// Reference: plain sendto and recvfrom of the same size between two sockets.
void BM_PlainSendToRecvFrom(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    TransportBenchSocket peer, client;
    std::vector<BYTE> message = Payload();
    message.resize(static_cast<std::size_t>(size) + 4);
    std::vector<char> buffer(4096);
    for (auto _ : state) {
        sendto(client.s, reinterpret_cast<const char*>(message.data()), static_cast<int>(message.size()), 0,
               reinterpret_cast<const sockaddr*>(&peer.address), sizeof peer.address);
        if (recvfrom(peer.s, buffer.data(), static_cast<int>(buffer.size()), 0, nullptr, nullptr) !=
            static_cast<int>(message.size())) {
            state.SkipWithError("the peer did not get the datagram whole");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_PlainSendToRecvFrom)->Arg(64)->Arg(512)->Arg(1100);

// Receiving: the peer's datagram through Poll (unscrambled in place, station found,
// first byte lowered, handed to the receiver).
void BM_ClientPollReceive(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    TransportBenchSocket peer;
    TransportBenchClient client(peer);
    std::vector<BYTE> message = Payload();
    message.resize(static_cast<std::size_t>(size));
    message[0] = 40;
    std::vector<BYTE> scrambled;
    ScrambleDatagramWithSeed(message.data(), size, 0x4321, scrambled);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<u_short>(client.manager.GetReceivePort()));
    for (auto _ : state) {
        sendto(peer.s, reinterpret_cast<const char*>(scrambled.data()), static_cast<int>(scrambled.size()), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof to);
        client.manager.Poll();
    }
    if (client.receiver.messages != static_cast<std::int64_t>(state.iterations()))
        state.SkipWithError("datagrams went missing");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_ClientPollReceive)->Arg(64)->Arg(512)->Arg(1100);

}  // namespace
