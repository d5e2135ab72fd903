// SHA-1 throughput over a large block in memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/sha1.h"

namespace {

constexpr std::uint32_t kSize = 64u << 20;

void BM_Sha1HashMemory(benchmark::State& state) {
    std::vector<std::uint8_t> bytes(kSize);
    std::uint32_t x = 0x9E3779B9u;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    SHA1DIGEST digest{};
    for (auto _ : state) {
        HashMemory(bytes.data(), kSize, &digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_Sha1HashMemory)->Unit(benchmark::kMillisecond);

}  // namespace
