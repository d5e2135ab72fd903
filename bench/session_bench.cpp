// Guaranteed messages between two session managers on loopback (one hosting, one
// joined) against ENet's reliable channel between two ENet hosts, in one run:
// throughput one way, each message counted when the far side's receiver has it, and
// the round trip of one message and its answer. Real sockets, threads and time.
//
// Flags as a world client sends: guaranteed (4) for the stream of messages, with one
// FlushSend per batch as the client's periodic flush does; guaranteed and sent at once
// (4 + 2) for the round trip, also for the answer. ENet gets the same: one flush per
// batch, and one flush per message on the round trip.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "bench/session_bench_enet.h"
#include "net/gamenetmgr.h"
#include "tests/support/logfolder.h"

namespace {

constexpr std::uint16_t kStreamFlags = NETMSGFLAG_GUARANTEED;
constexpr std::uint16_t kAtOnceFlags = NETMSGFLAG_GUARANTEED | NETMSGFLAG_SENDNOW;
constexpr BYTE kIgnored = 100;
// A batch or an answer that takes longer fails the run instead of hanging it.
constexpr auto kDeadline = std::chrono::seconds(10);

using SessionBenchClock = std::chrono::steady_clock;

std::vector<BYTE> SessionBenchPayload(int size) {
    std::vector<BYTE> bytes(static_cast<std::size_t>(size));
    std::uint32_t x = 0x2545F491u;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<BYTE>(x >> 24);
    }
    bytes[0] = 60;  // a game type below the session layer's own
    return bytes;
}

// Counts what a manager hands up; the host's one answers each message when asked.
class SessionBenchReceiver : public NETMESSAGEOBJECT {
public:
    bool NetUpdate(BYTE station, NETMESSAGE* message) override {
        if (echo.load(std::memory_order_relaxed) && answerer != nullptr) {
            NETMESSAGE answer{message->length, message->data, station};
            answerer->SendToStation(station, &answer, kIgnored, kAtOnceFlags);
        }
        bytes.fetch_add(message->length, std::memory_order_relaxed);
        messages.fetch_add(1, std::memory_order_release);
        return true;
    }
    int Notify(BYTE event, void* data, int size) override {
        if (event == NETMESSAGEOBJECTNOTIFY_STATIONCONNECTED && size == 1 && data != nullptr)
            station = *static_cast<BYTE*>(data);
        return 0;
    }
    std::int64_t Messages() const { return messages.load(std::memory_order_acquire); }

    std::atomic<std::int64_t> messages{0};
    std::atomic<std::int64_t> bytes{0};
    std::atomic<BYTE> station{0};
    std::atomic<bool> echo{false};
    GAMENETMGR* answerer = nullptr;
};

class SessionBenchManager : public GAMENETMGR {
public:
    // The port the host's connection manager received on; 0 without one.
    DWORD BoundPort() const {
        const auto* connection = dynamic_cast<const WINSOCKMGR*>(connectionManager.get());
        return connection != nullptr ? connection->GetReceivePort() : 0;
    }
};

// A host and a client joined to it on 127.0.0.1; the client is polled by the caller,
// as the world client polls its session, and the host receives on its own thread.
class SessionBenchPair {
public:
    SessionBenchPair() {
        host.Init(nullptr);
        client.Init(nullptr);
        hostReceiver.answerer = &host;
        const BYTE description[] = "session bench";
        if (!host.OpenSession(&hostReceiver, description, sizeof description, 0)) {
            error = "OpenSession failed";
            return;
        }
        WINSOCKSESSION session(htonl(INADDR_LOOPBACK), host.BoundPort());
        // Flag 1: the join waits for the host's answer; no receive thread of its own.
        if (!client.JoinSession(&clientReceiver, &session, 0, 1)) {
            error = "JoinSession failed";
            return;
        }
        const auto deadline = SessionBenchClock::now() + std::chrono::seconds(2);
        while (!Joined() && SessionBenchClock::now() < deadline) {
            client.Poll(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!Joined()) error = "the session managers did not see each other within 2 s";
    }
    ~SessionBenchPair() {
        client.CloseSession();
        host.CloseSession();
        client.Shutdown();
        host.Shutdown();
    }

    bool Joined() const {
        const BYTE station = hostReceiver.station.load();
        return client.IsStationActive(GAMENETMGR::ServerStation) && station != 0 && host.IsStationActive(station);
    }

    testfiles::LogFolder logs;
    SessionBenchReceiver hostReceiver;
    SessionBenchReceiver clientReceiver;
    SessionBenchManager host;
    SessionBenchManager client;
    std::string error;
};

// Polls until done() or the deadline; false when the deadline came first.
template <typename Done, typename Turn>
bool SessionBenchWait(Done done, Turn turn) {
    const auto deadline = SessionBenchClock::now() + kDeadline;
    while (!done()) {
        if (SessionBenchClock::now() > deadline) return false;
        turn();
    }
    return true;
}

void SessionBenchShort(benchmark::State& state, std::int64_t delivered, int batch) {
    const std::string error =
        "a batch was not delivered in time: " + std::to_string(delivered) + " of " + std::to_string(batch);
    state.SkipWithError(error.c_str());
}

void SessionBenchCount(benchmark::State& state, int size, int perIteration) {
    const auto messages = static_cast<std::int64_t>(state.iterations()) * perIteration;
    state.SetItemsProcessed(messages);
    state.SetBytesProcessed(messages * size);
}

// --- throughput, client to host ---

// Message size and messages per timed batch (one flush each): a burst such as one
// frame of a busy client makes, and a long one (200 messages of 1000 bytes fill about
// what the host's socket buffer holds, so datagrams may be lost and asked for again).
void SessionBenchBatches(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"size", "batch"});
    for (int size : {100, 1000})
        for (int batch : {20, 200}) bench->Args({size, batch});
    // Messages larger than a datagram, which travel in parts.
    bench->Args({16384, 4});
}

void BM_SessionThroughput(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int batch = static_cast<int>(state.range(1));
    SessionBenchPair pair;
    if (!pair.error.empty()) {
        state.SkipWithError(pair.error.c_str());
        return;
    }
    std::vector<BYTE> bytes = SessionBenchPayload(size);
    SessionBenchClock::duration worst{};
    std::int64_t over50 = 0;
    for (auto _ : state) {
        const auto batchStart = SessionBenchClock::now();
        const std::int64_t target = pair.hostReceiver.Messages() + batch;
        for (int i = 0; i < batch; ++i) {
            NETMESSAGE message{size, bytes.data(), GAMENETMGR::ServerStation};
            if (!pair.client.SendToStation(GAMENETMGR::ServerStation, &message, kIgnored, kStreamFlags)) {
                state.SkipWithError("SendToStation failed");
                return;
            }
        }
        pair.client.FlushSend();
        if (!SessionBenchWait([&] { return pair.hostReceiver.Messages() >= target; }, [&] { pair.client.Poll(0); })) {
            SessionBenchShort(state, pair.hostReceiver.Messages() - (target - batch), batch);
            return;
        }
        const auto took = SessionBenchClock::now() - batchStart;
        worst = std::max(worst, took);
        over50 += took > std::chrono::milliseconds(50);
    }
    if (pair.hostReceiver.bytes.load() != pair.hostReceiver.Messages() * size)
        state.SkipWithError("delivered messages have the wrong size");
    SessionBenchCount(state, size, batch);
    // Requests for lost datagrams and the copies sent again: whether the run lost any.
    state.counters["resends"] = pair.host.GetResendCount(GAMENETMGR::AllStations) +
                                pair.client.GetResendCount(GAMENETMGR::AllStations);
    // The slowest batch, and how many took longer than 50 ms.
    state.counters["worst_ms"] = std::chrono::duration<double, std::milli>(worst).count();
    state.counters["over_50ms"] = static_cast<double>(over50);
}
BENCHMARK(BM_SessionThroughput)->Apply(SessionBenchBatches)->UseRealTime();

// Reference: ENet's reliable channel, client to server.
void BM_EnetThroughput(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int batch = static_cast<int>(state.range(1));
    sessionbench::EnetPair pair;
    if (!pair.Error().empty()) {
        state.SkipWithError(pair.Error().c_str());
        return;
    }
    std::vector<BYTE> bytes = SessionBenchPayload(size);
    for (auto _ : state) {
        const std::int64_t target = pair.ServerMessages() + batch;
        for (int i = 0; i < batch; ++i) {
            if (!pair.Send(bytes.data(), bytes.size())) {
                state.SkipWithError("enet_peer_send failed");
                return;
            }
        }
        pair.Flush();
        if (!SessionBenchWait([&] { return pair.ServerMessages() >= target; }, [&] { pair.Service(); })) {
            SessionBenchShort(state, pair.ServerMessages() - (target - batch), batch);
            return;
        }
    }
    if (pair.ServerBytes() != pair.ServerMessages() * size) state.SkipWithError("delivered messages have the wrong size");
    SessionBenchCount(state, size, batch);
}
BENCHMARK(BM_EnetThroughput)->Apply(SessionBenchBatches)->UseRealTime();

// --- round trip: one message to the host and its answer back ---

void BM_SessionRoundTrip(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    SessionBenchPair pair;
    if (!pair.error.empty()) {
        state.SkipWithError(pair.error.c_str());
        return;
    }
    pair.hostReceiver.echo = true;
    std::vector<BYTE> bytes = SessionBenchPayload(size);
    for (auto _ : state) {
        const std::int64_t target = pair.clientReceiver.Messages() + 1;
        NETMESSAGE message{size, bytes.data(), GAMENETMGR::ServerStation};
        if (!pair.client.SendToStation(GAMENETMGR::ServerStation, &message, kIgnored, kAtOnceFlags)) {
            state.SkipWithError("SendToStation failed");
            return;
        }
        if (!SessionBenchWait([&] { return pair.clientReceiver.Messages() >= target; }, [&] { pair.client.Poll(0); })) {
            state.SkipWithError("no answer in time");
            return;
        }
    }
    pair.hostReceiver.echo = false;
    if (pair.clientReceiver.bytes.load() != pair.clientReceiver.Messages() * size)
        state.SkipWithError("answers have the wrong size");
    SessionBenchCount(state, size, 1);
}
BENCHMARK(BM_SessionRoundTrip)->Arg(100)->Arg(1000)->Arg(16384)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Reference: the same exchange on ENet's reliable channel.
void BM_EnetRoundTrip(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    sessionbench::EnetPair pair;
    if (!pair.Error().empty()) {
        state.SkipWithError(pair.Error().c_str());
        return;
    }
    pair.SetEcho(true);
    std::vector<BYTE> bytes = SessionBenchPayload(size);
    for (auto _ : state) {
        const std::int64_t target = pair.ClientMessages() + 1;
        if (!pair.Send(bytes.data(), bytes.size())) {
            state.SkipWithError("enet_peer_send failed");
            return;
        }
        pair.Flush();
        if (!SessionBenchWait([&] { return pair.ClientMessages() >= target; }, [&] { pair.Service(); })) {
            state.SkipWithError("no answer in time");
            return;
        }
    }
    pair.SetEcho(false);
    SessionBenchCount(state, size, 1);
}
BENCHMARK(BM_EnetRoundTrip)->Arg(100)->Arg(1000)->Arg(16384)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
