// Lookups of the text manager and the server data block cache, each against a plain
// hash map holding the same entries and asked the same keys in the same order. Before
// timing, each case makes one pass over that order and checks the sum of what it found
// against the sum of what was stored, so that no figure times misses or wrong entries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "definitions/textrscmgr.h"
#include "host/frametick.h"
#include "host/hostcontext.h"
#include "kelvara/globaldatabase.h"
#include "platform/crt/crt.h"

namespace {

constexpr int kEntries = 4000;  // about what a full text file holds
constexpr WORD kSection = 1;
constexpr WORD kSectionBase = 5000;  // the text manager's base of section 1
constexpr WORD kCategory = 1;
constexpr WORD kBlockLength = 64;

// Every entry once, shuffled the same way on every run, so that neither side is timed
// walking its memory in order.
const std::vector<std::uint32_t>& Order() {
    static const std::vector<std::uint32_t> order = [] {
        std::vector<std::uint32_t> keys(kEntries);
        for (int i = 0; i < kEntries; ++i) keys[i] = static_cast<std::uint32_t>(i);
        std::shuffle(keys.begin(), keys.end(), std::mt19937(20261218));
        return keys;
    }();
    return order;
}

constexpr std::uint64_t ExpectedSum() { return std::uint64_t{kEntries} * (kEntries - 1) / 2; }

// Both variants of text i carry i after "text ", so either pick adds the same.
std::uint64_t NumberInText(const char* text) {
    if (!text || std::strncmp(text, "text ", 5) != 0) return ~std::uint64_t{0} >> 1;
    return std::strtoull(text + 5, nullptr, 10);
}

std::vector<std::string> Variants(int i) { return {"text " + std::to_string(i), "text " + std::to_string(i) + " again"}; }

void BM_TextPeek(benchmark::State& state) {
    HOSTCONTEXT context{};
    TEXTRSCMGR texts(&context);
    texts.SetLastInChain();
    for (int i = 0; i < kEntries; ++i) {
        const std::vector<std::string> variants = Variants(i);
        const char* pointers[] = {variants[0].c_str(), variants[1].c_str()};
        texts.AddText(2, pointers, static_cast<WORD>(i), kSection);
    }
    const std::vector<std::uint32_t>& order = Order();
    std::uint64_t sum = 0;
    for (std::uint32_t index : order) sum += NumberInText(texts.GetText(static_cast<WORD>(index), kSection));
    if (sum != ExpectedSum()) {
        state.SkipWithError("the texts found are not the texts added");
        return;
    }
    std::size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(texts.Peek(static_cast<WORD>(order[at]), kSection));
        if (++at == order.size()) at = 0;
    }
}
BENCHMARK(BM_TextPeek);

// What the text manager does for a hit: the variants of the key, one picked with the
// runtime's rand.
void BM_TextReferenceMap(benchmark::State& state) {
    std::unordered_map<std::uint16_t, std::vector<std::string>> texts;
    for (int i = 0; i < kEntries; ++i) texts[static_cast<std::uint16_t>(kSectionBase + i)] = Variants(i);
    auto peek = [&texts](std::uint32_t index) -> const char* {
        const auto found = texts.find(static_cast<std::uint16_t>(kSectionBase + index));
        if (found == texts.end()) return nullptr;
        const std::vector<std::string>& variants = found->second;
        return variants[static_cast<std::size_t>(crt::rand()) % variants.size()].c_str();
    };
    const std::vector<std::uint32_t>& order = Order();
    std::uint64_t sum = 0;
    for (std::uint32_t index : order) sum += NumberInText(peek(index));
    if (sum != ExpectedSum()) {
        state.SkipWithError("the texts found are not the texts added");
        return;
    }
    std::size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(peek(order[at]));
        if (++at == order.size()) at = 0;
    }
}
BENCHMARK(BM_TextReferenceMap);

// A block whose first four bytes are its id, little-endian.
std::vector<std::byte> Block(std::uint32_t id) {
    std::vector<std::byte> block(kBlockLength, std::byte{'x'});
    for (int b = 0; b < 4; ++b) block[b] = static_cast<std::byte>(id >> (8 * b));
    return block;
}

std::uint64_t IdInBlock(const void* data, WORD length) {
    if (!data || length != kBlockLength) return ~std::uint64_t{0} >> 1;
    const auto* bytes = static_cast<const std::byte*>(data);
    std::uint32_t id = 0;
    for (int b = 0; b < 4; ++b) id |= std::to_integer<std::uint32_t>(bytes[b]) << (8 * b);
    return id;
}

void BM_CacheLookup(benchmark::State& state) {
    GlobalDatabase cache(nullptr);
    for (std::uint32_t id = 0; id < kEntries; ++id) cache.Add(kCategory, id, Block(id).data(), kBlockLength);
    const std::vector<std::uint32_t>& order = Order();
    std::uint64_t sum = 0;
    for (std::uint32_t id : order) {
        const void* data = nullptr;
        WORD length = 0;
        if (cache.Lookup(kCategory, id, &data, &length, -1)) sum += IdInBlock(data, length);
    }
    if (sum != ExpectedSum()) {
        state.SkipWithError("the blocks found are not the blocks added");
        return;
    }
    std::size_t at = 0;
    for (auto _ : state) {
        const void* data = nullptr;
        WORD length = 0;
        benchmark::DoNotOptimize(cache.Lookup(kCategory, order[at], &data, &length, -1));
        benchmark::DoNotOptimize(data);
        if (++at == order.size()) at = 0;
    }
}
BENCHMARK(BM_CacheLookup);

// What the cache does for a hit: the category's table, the block by id, answered only
// while fresh by the program's clock.
void BM_CacheReferenceMap(benchmark::State& state) {
    struct Stored {
        std::unique_ptr<std::byte[]> block;
        WORD length = 0;
        std::uint32_t stamp = 0;
    };
    std::unordered_map<std::uint32_t, Stored> categories[GlobalDatabase::Categories];
    for (std::uint32_t id = 0; id < kEntries; ++id) {
        Stored& stored = categories[kCategory][id];
        stored.block = std::make_unique<std::byte[]>(kBlockLength);
        const std::vector<std::byte> block = Block(id);
        std::memcpy(stored.block.get(), block.data(), kBlockLength);
        stored.length = kBlockLength;
        stored.stamp = GetTimeMs();
    }
    auto lookup = [&categories](WORD category, std::uint32_t id, const void** data, WORD* length) {
        *data = nullptr;
        *length = 0;
        if (category >= GlobalDatabase::Categories) return false;
        const auto found = categories[category].find(id);
        if (found == categories[category].end()) return false;
        const Stored& stored = found->second;
        if (stored.length == 0 || GetTimeMs() - stored.stamp > GlobalDatabase::FreshMs) return false;
        *data = stored.block.get();
        *length = stored.length;
        return true;
    };
    const std::vector<std::uint32_t>& order = Order();
    std::uint64_t sum = 0;
    for (std::uint32_t id : order) {
        const void* data = nullptr;
        WORD length = 0;
        if (lookup(kCategory, id, &data, &length)) sum += IdInBlock(data, length);
    }
    if (sum != ExpectedSum()) {
        state.SkipWithError("the blocks found are not the blocks added");
        return;
    }
    std::size_t at = 0;
    for (auto _ : state) {
        const void* data = nullptr;
        WORD length = 0;
        benchmark::DoNotOptimize(lookup(kCategory, order[at], &data, &length));
        benchmark::DoNotOptimize(data);
        if (++at == order.size()) at = 0;
    }
}
BENCHMARK(BM_CacheReferenceMap);

// The map's part of the above alone, without the clock: how much of a hit is the clock.
void BM_CacheReferenceMapWithoutClock(benchmark::State& state) {
    std::unordered_map<std::uint32_t, std::vector<std::byte>> cache;
    for (std::uint32_t id = 0; id < kEntries; ++id) cache[id] = Block(id);
    const std::vector<std::uint32_t>& order = Order();
    std::uint64_t sum = 0;
    for (std::uint32_t id : order) {
        const auto found = cache.find(id);
        if (found != cache.end()) sum += IdInBlock(found->second.data(), static_cast<WORD>(found->second.size()));
    }
    if (sum != ExpectedSum()) {
        state.SkipWithError("the blocks found are not the blocks added");
        return;
    }
    std::size_t at = 0;
    for (auto _ : state) {
        const auto found = cache.find(order[at]);
        benchmark::DoNotOptimize(found->second.data());
        if (++at == order.size()) at = 0;
    }
}
BENCHMARK(BM_CacheReferenceMapWithoutClock);

}  // namespace
