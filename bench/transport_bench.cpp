// The transport's per-datagram work against plain copies of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "net/scramble.h"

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
    for (auto _ : state) {
        std::memcpy(buffer.data(), block.data(), block.size());
        benchmark::DoNotOptimize(UnscrambleDatagram(buffer.data(), static_cast<int>(block.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPayload);
}
BENCHMARK(BM_UnscrambleDatagram);

}  // namespace
