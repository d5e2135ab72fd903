// One send-thread turn over a full host session against a plain loop that does the
// same allowance arithmetic over an array of stations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/frametick.h"
#include "net/gamenetmgr.h"
#include "tests/support/logfolder.h"
#include "tests/support/stubconnection.h"

namespace {

// Stations are numbered 1 to kStations and Notify takes the number as a BYTE, so this must not
// exceed 255.
constexpr int kStations = 254;

class BenchManager : public GAMENETMGR {
public:
    std::unique_ptr<CONNECTIONMGR> CreateConnectionManager(ConnectionKind) override {
        return std::make_unique<testsupport::StubConnection>();
    }
    bool StartSendThread() override { return true; }  // the bench runs the turns
    void Turn(std::uint32_t now) { SendTurn(now); }
    void Traffic(std::int32_t bytes) {
        // Station(i) is used without a null check, so every station must be connected before the
        // first call.
        for (int i = 1; i <= kStations; ++i) Station(i)->bytesThisPeriod = bytes;
    }
};

struct PlainStation {
    std::int32_t bytesThisPeriod = 0;
    std::int32_t bytesPreviousPeriod = 0;
    std::int32_t allowance = 0;
    std::uint32_t lastAllowanceTime = 0;
};

// Reference: the allowance step alone, no locks, no checks.
void BM_PlainAllowance(benchmark::State& state) {
    std::vector<PlainStation> stations(kStations);
    std::uint32_t now = 1000;
    for (auto _ : state) {
        now += 125;
        for (PlainStation& s : stations) {
            s.bytesThisPeriod = 600;
            const std::uint32_t elapsed = now - s.lastAllowanceTime;
            // Widened to 64 bits before the addition, so two large counts cannot overflow the sum.
            const std::int64_t half = (std::int64_t{s.bytesPreviousPeriod} + s.bytesThisPeriod) / 2;
            // The elapsed test avoids a division by zero. From the second pass on, half is 600 and
            // elapsed 125, so used is 120000 / 125 = 960 and the allowance 24040.
            const std::uint32_t used = elapsed ? static_cast<std::uint32_t>(half * 200) / elapsed : 0;
            // The signed subtraction lets use above 25000 go negative and clamp to 0; unsigned, it
            // would wrap to a huge value.
            s.allowance = static_cast<std::int32_t>(std::max<std::int64_t>(25000 - std::int64_t{used}, 0));
            s.lastAllowanceTime = now;
            // The count is kept as the previous period's before it is cleared; the other order
            // would lose it.
            s.bytesPreviousPeriod = s.bytesThisPeriod;
            s.bytesThisPeriod = 0;
        }
        benchmark::DoNotOptimize(stations.data());
    }
    state.SetItemsProcessed(state.iterations() * kStations);
}
BENCHMARK(BM_PlainAllowance);

void BM_SendTurn(benchmark::State& state) {
    testfiles::LogFolder logs;
    BenchManager manager;
    manager.Init(nullptr);
    const BYTE description[] = {'b'};
    manager.OpenSession(nullptr, description, 1, 0);
    for (int i = 1; i <= kStations; ++i) {
        BYTE station = static_cast<BYTE>(i);
        manager.Notify(NETMESSAGEOBJECTNOTIFY_STATIONCONNECTED, &station, 1);
    }
    std::uint32_t now = GetTimeMs();
    for (auto _ : state) {
        // Refilled inside the timed loop, as the plain loop sets its own 600, so both figures
        // include that cost.
        manager.Traffic(600);
        // Every eighth turn also runs each station's silence check.
        manager.Turn(now += 125);
    }
    state.SetItemsProcessed(state.iterations() * kStations);
    manager.CloseSession();
}
BENCHMARK(BM_SendTurn);

}  // namespace
