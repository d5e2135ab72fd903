// Pool elements against the heap, and the weapons' generator.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "base/rngmultiplywithcarry.h"
#include "engine/Engine/blockpool.h"

namespace {

// Elements held live at once: both allocation cases take 256 before giving any back, so one
// iteration is 256 take-and-return pairs.
constexpr int kBatch = 256;

void BM_PoolAllocFree(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    // Made once outside the timed loop, so the figures leave out creating and destroying the pool,
    // and every iteration reuses the same one.
    kvBlockPool* pool = kvBlockPool_Create(size, kBatch, kBatch);
    std::vector<void*> elements(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) elements[i] = kvBlockPool_Alloc(pool);
        for (int i = 0; i < kBatch; ++i) kvBlockPool_Free(pool, elements[i]);
        benchmark::DoNotOptimize(elements.data());
    }
    // An item is one pair: 10 iterations count as 2560 items.
    state.SetItemsProcessed(state.iterations() * kBatch);
    kvBlockPool_Destroy(&pool);
}
BENCHMARK(BM_PoolAllocFree)->Arg(16)->Arg(64)->Arg(256);

void BM_MallocFree(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    std::vector<void*> elements(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) elements[i] = std::calloc(1, size);  // pool elements are zeroed too
        // Returned oldest first, as in the pool case, so both allocators meet the same pattern.
        for (int i = 0; i < kBatch; ++i) std::free(elements[i]);
        benchmark::DoNotOptimize(elements.data());
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(64)->Arg(256);

void BM_RngNext(benchmark::State& state) {
    RNGMultiplyWithCarry rng;
    // Seeded once before timing; the sequence runs on across iterations, and here an item is a
    // single number.
    rng.Seed(12345);
    for (auto _ : state) benchmark::DoNotOptimize(rng.Next());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RngNext);

}  // namespace
