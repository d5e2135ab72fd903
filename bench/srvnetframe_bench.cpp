// The station link's frame reader over reads of 16000 bytes, against a plain walk of
// the same frames that only checks each marker and skips each length. Messages of
// 16 and 200 bytes mostly lie whole in one read; 4000-byte ones often cross reads and
// are copied into the reassembly buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "net/srvnetmgr.h"

namespace {

constexpr std::size_t kStreamBytes = 4u << 20;
constexpr std::size_t kReadBytes = 16000;

std::vector<BYTE> SrvNetBenchStream(std::size_t messageLength) {
    std::vector<BYTE> stream;
    stream.reserve(kStreamBytes + messageLength + 3);
    BYTE value = 1;
    while (stream.size() < kStreamBytes) {
        stream.push_back(0xFE);
        stream.push_back(static_cast<BYTE>(messageLength & 0xFF));
        stream.push_back(static_cast<BYTE>(messageLength >> 8));
        for (std::size_t i = 0; i < messageLength; ++i) stream.push_back(value++ & 0x7F);
    }
    return stream;
}

void BM_SrvNetFrameReader(benchmark::State& state) {
    const auto length = static_cast<std::size_t>(state.range(0));
    std::vector<BYTE> stream = SrvNetBenchStream(length);
    SRVNETMGR link(nullptr);
    link.Init(0, GetLinkProtocol().c_str(), nullptr, SRVNETMGR::FlagNoListen);
    std::uint64_t messages = 0;
    for (auto _ : state) {
        SRVSTATION station(1, nullptr, -1);
        station.registered = true;
        for (std::size_t at = 0; at < stream.size(); at += kReadBytes) {
            const std::size_t n = std::min(kReadBytes, stream.size() - at);
            SRVNETMGR::TakeBytes(&station, stream.data() + at, static_cast<std::uint16_t>(n));
            SRVNETMESSAGE message;
            while (link.NextMessage(&station, message)) {
                benchmark::DoNotOptimize(message.data[message.length - 1]);
                ++messages;
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    state.counters["messages"] = benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SrvNetFrameReader)->Arg(16)->Arg(200)->Arg(4000);

// The plain reference: the same frames walked in one buffer, with no reads to cross.
void BM_SrvNetFramePlainWalk(benchmark::State& state) {
    const auto length = static_cast<std::size_t>(state.range(0));
    std::vector<BYTE> stream = SrvNetBenchStream(length);
    std::uint64_t messages = 0;
    for (auto _ : state) {
        std::size_t at = 0;
        while (stream.size() - at >= 3 && stream[at] == 0xFE) {
            const std::size_t n = stream[at + 1] | static_cast<std::size_t>(stream[at + 2]) << 8;
            if (stream.size() - at - 3 < n) break;
            benchmark::DoNotOptimize(stream[at + 2 + n]);
            at += 3 + n;
            ++messages;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    state.counters["messages"] = benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SrvNetFramePlainWalk)->Arg(16)->Arg(200)->Arg(4000);

}  // namespace
