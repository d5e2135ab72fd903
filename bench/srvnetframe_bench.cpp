// The station link's frame reader over reads of 16000 bytes, against a plain walk of
// the same frames in the same reads that checks each marker, skips each length and
// gathers a frame that crosses reads into a buffer of its own. Messages of 16 and 200
// bytes mostly lie whole in one read; 4000-byte ones often cross reads and are copied
// into the reassembly buffer. Each case checks that it handed out every frame of the
// stream.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "net/srvnetmgr.h"

namespace {

constexpr std::size_t kStreamBytes = 4u << 20;
constexpr std::size_t kReadBytes = 16000;

// Whole frames of messageLength bytes, each a marker, a 16-bit length and the message.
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

std::uint64_t SrvNetBenchFrames(std::size_t messageLength) {
    return (kStreamBytes + messageLength + 2) / (messageLength + 3);
}

// A figure over fewer messages than the stream holds times a reader that lost some.
void SrvNetBenchCheck(benchmark::State& state, std::uint64_t messages, std::size_t messageLength) {
    const std::uint64_t expected = static_cast<std::uint64_t>(state.iterations()) * SrvNetBenchFrames(messageLength);
    if (messages != expected) state.SkipWithError("the messages handed out are not the stream's frames");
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
    SrvNetBenchCheck(state, messages, length);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    state.counters["messages"] = benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SrvNetFrameReader)->Arg(16)->Arg(200)->Arg(4000);

// The plain reference: the same reads; a frame that lies whole in its read is handed out
// where it lies, one that crosses into the next read is gathered first.
void BM_SrvNetFramePlainWalk(benchmark::State& state) {
    const auto length = static_cast<std::size_t>(state.range(0));
    std::vector<BYTE> stream = SrvNetBenchStream(length);
    std::vector<BYTE> pending;
    pending.reserve(3 + 0xFFFF);
    std::uint64_t messages = 0;
    for (auto _ : state) {
        pending.clear();
        for (std::size_t at = 0; at < stream.size(); at += kReadBytes) {
            const BYTE* read = stream.data() + at;
            const std::size_t n = std::min(kReadBytes, stream.size() - at);
            std::size_t i = 0;
            if (!pending.empty()) {
                while (pending.size() < 3 && i < n) pending.push_back(read[i++]);
                if (pending.size() < 3) continue;
                const std::size_t whole = 3 + (pending[1] | static_cast<std::size_t>(pending[2]) << 8);
                const std::size_t take = std::min(whole - pending.size(), n - i);
                pending.insert(pending.end(), read + i, read + i + take);
                i += take;
                if (pending.size() < whole) continue;
                benchmark::DoNotOptimize(pending[whole - 1]);
                ++messages;
                pending.clear();
            }
            while (n - i >= 3 && read[i] == 0xFE) {
                const std::size_t m = read[i + 1] | static_cast<std::size_t>(read[i + 2]) << 8;
                if (n - i - 3 < m) break;
                benchmark::DoNotOptimize(read[i + 2 + m]);
                i += 3 + m;
                ++messages;
            }
            pending.assign(read + i, read + n);
        }
    }
    SrvNetBenchCheck(state, messages, length);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    state.counters["messages"] = benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SrvNetFramePlainWalk)->Arg(16)->Arg(200)->Arg(4000);

}  // namespace
