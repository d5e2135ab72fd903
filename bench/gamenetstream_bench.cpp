// Collecting a 10,000-byte stream from its ten parts, against plain copies of the
// same parts into one buffer. The collecting case checks that every stream reached the
// receiver whole.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "net/gamenetmgr.h"
#include "tests/support/logfolder.h"

namespace {

constexpr int kStreamBytes = 10000;
// Ten parts. Part passes 1000 bytes each time, so kStreamBytes must stay a multiple of 1000 or the
// tail would never be sent.
constexpr int kStreamParts = kStreamBytes / 1000;

class StreamBenchReceiver : public NETMESSAGEOBJECT {
public:
    // Adds up lengths without comparing contents, so the check after the timed loop rests on the
    // byte total alone.
    bool NetUpdate(BYTE, NETMESSAGE* message) override {
        bytes += static_cast<std::uint64_t>(message->length);
        return true;
    }
    int Notify(BYTE, void*, int) override { return 0; }
    std::uint64_t bytes = 0;
};

class StreamBenchManager : public GAMENETMGR {
public:
    // Must run before the first Part: it sets the receiver and adds ServerStation, the station
    // every part is passed in under.
    void Open(NETMESSAGEOBJECT* to) {
        receiver = to;
        AddClient(ServerStation);
    }
    void Part(BYTE id, std::uint16_t part, const BYTE* data) {
        ProcessStreamMsg(id, part, kStreamParts, kStreamBytes, data, 1000, ServerStation);
    }
};

void BM_StreamCollect(benchmark::State& state) {
    testfiles::LogFolder logs;
    StreamBenchReceiver receiver;
    StreamBenchManager manager;
    manager.Init(nullptr);
    manager.Open(&receiver);
    std::vector<BYTE> message(kStreamBytes, 0x5A);
    BYTE id = 0;
    for (auto _ : state) {
        // Wraps from 255 to 0, so ids repeat every 256 streams; by then the earlier stream has
        // been given all its parts.
        ++id;
        // Last part first: the offsets run from 9000 down to 0, so the parts arrive in reverse
        // order.
        for (int part = kStreamParts - 1; part >= 0; --part)
            manager.Part(id, static_cast<std::uint16_t>(part), message.data() + part * 1000);
    }
    if (receiver.bytes != static_cast<std::uint64_t>(state.iterations()) * kStreamBytes)
        state.SkipWithError("streams were lost on the way to the receiver");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kStreamBytes);
}
BENCHMARK(BM_StreamCollect);

void BM_PlainAssembly(benchmark::State& state) {
    std::vector<BYTE> message(kStreamBytes, 0x5A);
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        // Allocated and zeroed on every pass, so the reference figure includes that cost besides
        // the ten copies.
        std::vector<BYTE> whole(kStreamBytes, 0);
        for (int part = kStreamParts - 1; part >= 0; --part)
            std::memcpy(whole.data() + part * 1000, message.data() + part * 1000, 1000);
        benchmark::DoNotOptimize(whole.data());
        bytes += whole.size();
    }
    benchmark::DoNotOptimize(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kStreamBytes);
}
BENCHMARK(BM_PlainAssembly);

}  // namespace
