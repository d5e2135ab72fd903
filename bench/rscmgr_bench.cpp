// Lookups of the resource managers and the server data block cache, each against a
// plain hash map holding the same entries. Before timing, the managers' cases check that
// every entry they look up is found, so that no figure times misses.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "definitions/textrscmgr.h"
#include "host/hostcontext.h"
#include "kelvara/globaldatabase.h"

namespace {

constexpr int kEntries = 4000;  // about what a full text file holds

void FillTexts(TEXTRSCMGR& texts) {
    for (int i = 0; i < kEntries; ++i) {
        const std::string a = "text " + std::to_string(i), b = a + " again";
        const char* variants[] = {a.c_str(), b.c_str()};
        texts.AddText(2, variants, static_cast<WORD>(i), 1);
    }
}

void BM_TextPeek(benchmark::State& state) {
    HOSTCONTEXT context{};
    TEXTRSCMGR texts(&context);
    texts.SetLastInChain();
    FillTexts(texts);
    for (int k = 0; k < kEntries; ++k) {
        if (texts.Peek(static_cast<WORD>(k), 1) == nullptr) {
            state.SkipWithError("a text added is not found");
            return;
        }
    }
    unsigned i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(texts.Peek(static_cast<WORD>(i++ % kEntries), 1));
    }
}
BENCHMARK(BM_TextPeek);

void BM_TextReferenceMap(benchmark::State& state) {
    std::unordered_map<std::uint16_t, std::vector<std::string>> texts;
    for (int i = 0; i < kEntries; ++i)
        texts[static_cast<std::uint16_t>(5000 + i)] = {"text " + std::to_string(i), "text again"};
    unsigned i = 0, pick = 0;
    for (auto _ : state) {
        const auto& variants = texts.find(static_cast<std::uint16_t>(5000 + i++ % kEntries))->second;
        benchmark::DoNotOptimize(variants[pick++ % variants.size()].c_str());
    }
}
BENCHMARK(BM_TextReferenceMap);

void BM_CacheLookup(benchmark::State& state) {
    GlobalDatabase cache(nullptr);
    const std::string block(64, 'x');
    for (std::uint32_t id = 0; id < kEntries; ++id) cache.Add(1, id, block.data(), 64);
    for (std::uint32_t id = 0; id < kEntries; ++id) {
        const void* data = nullptr;
        WORD length = 0;
        if (!cache.Lookup(1, id, &data, &length, -1) || data == nullptr || length != 64) {
            state.SkipWithError("a block added is not found");
            return;
        }
    }
    std::uint32_t id = 0;
    for (auto _ : state) {
        const void* data = nullptr;
        WORD length = 0;
        benchmark::DoNotOptimize(cache.Lookup(1, id++ % kEntries, &data, &length, -1));
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(BM_CacheLookup);

void BM_CacheReferenceMap(benchmark::State& state) {
    std::unordered_map<std::uint32_t, std::string> cache;
    for (std::uint32_t id = 0; id < kEntries; ++id) cache[id] = std::string(64, 'x');
    std::uint32_t id = 0;
    for (auto _ : state) {
        const auto found = cache.find(id++ % kEntries);
        benchmark::DoNotOptimize(found->second.data());
    }
}
BENCHMARK(BM_CacheReferenceMap);

}  // namespace
