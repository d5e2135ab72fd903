// Network records through the client screen's net buffer: NetUpdate appends under the
// world lock, the process step drains them; against a plain ring of the same records
// copied in and out with memcpy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "host/hostcontext.h"
#include "tests/kelvara/testclient.h"
#include "tests/support/fake_clock.h"

namespace {

// Records per process step: up to 64, as many as the ring holds at once.
int client_bench_Batch(std::int64_t size) { return static_cast<int>(std::min<std::int64_t>(64, 60000 / (size + 5))); }

std::vector<BYTE> client_bench_Message(std::int64_t size) {
    std::vector<BYTE> message(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<BYTE>(i * 7 + 11);
    message[0] = 187;  // an actor update's type on the wire
    return message;
}

void BM_ClientNetBufferThroughProcessStep(benchmark::State& state) {
    testsupport::FakeClock clock;
    HOSTCONTEXT host{};
    testclient::TESTCLIENT client(&host);
    client.Ready();
    std::vector<BYTE> message = client_bench_Message(state.range(0));
    NETMESSAGE record;
    record.length = static_cast<std::int32_t>(message.size());
    record.data = message.data();
    record.station = 1;
    std::uint32_t now = 1000;
    const int batch = client_bench_Batch(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) client.NetUpdate(1, &record);
        client.ProcessFrame(now += 16);
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.SetBytesProcessed(state.iterations() * batch * state.range(0));
}
BENCHMARK(BM_ClientNetBufferThroughProcessStep)->Arg(16)->Arg(120)->Arg(1000);

// The reference: the same record layout in a 64,000-byte ring, written and read back.
void BM_PlainMemcpyRing(benchmark::State& state) {
    constexpr std::int32_t size = 64000;
    std::unique_ptr<BYTE[]> ring(new BYTE[size]());
    std::vector<BYTE> message = client_bench_Message(state.range(0));
    std::vector<BYTE> out(message.size());
    const std::int32_t length = static_cast<std::int32_t>(message.size());
    std::int32_t write = 0, read = 0;
    const int batch = client_bench_Batch(state.range(0));
    std::uint64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            if (write + length + 9 > size) write = 0;
            ring[write + 4] = 1;
            std::memcpy(&ring[write + 5], message.data(), message.size());
            std::memcpy(&ring[write], &length, 4);
            write += length + 5;
        }
        for (int i = 0; i < batch; ++i) {
            if (read + length + 9 > size) read = 0;
            std::int32_t n = 0;
            std::memcpy(&n, &ring[read], 4);
            std::memcpy(out.data(), &ring[read + 5], static_cast<std::size_t>(n));
            sum += out[0];
            read += n + 5;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.SetBytesProcessed(state.iterations() * batch * state.range(0));
}
BENCHMARK(BM_PlainMemcpyRing)->Arg(16)->Arg(120)->Arg(1000);

}  // namespace
