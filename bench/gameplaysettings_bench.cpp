// Gameplay settings: reading all 224 settings by handle (lookup and atomic load)
// against the same lookups reading the plain field; and the receiver taking a list
// that overrides every setting against parsing the same pairs into a plain map
// and writing the plain fields. Before timing, the reads are checked to find every row's
// value; the receiving case checks the list it took is in force.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "base/paths.h"
#include "definitions/database.h"
#include "definitions/definitions.h"
#include "definitions/gameplaysettings.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace {

#define KV_GPS_BENCH_POINTER(index) &GPS::Entry##index,
const GPSEntry* const kBenchHandles[] = {KV_GPS_INDICES(KV_GPS_BENCH_POINTER)};
#undef KV_GPS_BENCH_POINTER

// One database with a row for every handle, for the whole run.
void BenchInstall() {
    static const bool installed = [] {
        static testfiles::TempFolder folder;
        static testfiles::SavedFolders saved;
        SetSearchFolders({});
        SetBaseFolder(folder.path().string());
        std::apply(
            [](const auto&... slot) {
                ((slot.kind == Def::TableKind::NeverRead
                      ? void()
                      : testfiles::WriteFile(folder / "definitions" / std::string(slot.file), "EntryId,Enabled\n")),
                 ...);
            },
            Def::kMasterList);
        std::string text = "EntryId,Enabled,Name,Value\n";
        for (const GPSEntry* handle : kBenchHandles)
            text += std::to_string(handle->Index()) + ",1,\"S\"," + std::to_string(handle->Index()) + ".5\n";
        testfiles::WriteFile(folder / "definitions" / "GameplaySettings.csv", text);
        Def::CreateDatabase();
        return true;
    }();
    (void)installed;
}

std::vector<std::byte> BenchList(float delta) {
    std::vector<std::byte> bytes{std::byte{160}, std::byte{2}};
    for (const GPSEntry* handle : kBenchHandles) {
        const float value = static_cast<float>(handle->Index()) + delta;
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        for (const std::uint32_t word : {static_cast<std::uint32_t>(handle->Index()), bits})
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::byte>((word >> (8 * i)) & 0xFF));
    }
    return bytes;
}

// Every handle reads its row's value from the file (index + 0.5), not the default: a
// figure over the default path times a missing database.
bool EveryRowRead() {
    for (const GPSEntry* handle : kBenchHandles)
        if (handle->Get(-1.0f) != static_cast<float>(handle->Index()) + 0.5f) return false;
    return true;
}

void BM_ReadByHandle(benchmark::State& state) {
    BenchInstall();
    if (!EveryRowRead()) {
        state.SkipWithError("a handle does not read its row");
        return;
    }
    for (auto _ : state) {
        float sum = 0.0f;
        for (const GPSEntry* handle : kBenchHandles) sum += handle->Get(1.0f);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(kBenchHandles)));
}
BENCHMARK(BM_ReadByHandle);

void BM_ReadPlainField(benchmark::State& state) {
    BenchInstall();
    if (!EveryRowRead()) {
        state.SkipWithError("a handle does not read its row");
        return;
    }
    for (auto _ : state) {
        float sum = 0.0f;
        for (const GPSEntry* handle : kBenchHandles) {
            const Def::GameplaySetting* row = FindGameplaySettingDef(handle->Index());
            sum += row ? row->Value : 1.0f;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(kBenchHandles)));
}
BENCHMARK(BM_ReadPlainField);

// Every setting overridden, then the next list overrides them all again.
void BM_ReceiveFullList(benchmark::State& state) {
    BenchInstall();
    const std::vector<std::byte> lists[] = {BenchList(0.25f), BenchList(0.75f)};
    SRVNETMGR* link = nullptr;
    GPSReceiver receiver(link, 0, false, {});
    std::size_t turn = 0;
    for (auto _ : state) receiver.OnNetMessage(lists[turn++ & 1]);
    // The last list taken is in force on every setting.
    const float delta = (turn - 1) & 1 ? 0.75f : 0.25f;
    bool inForce = turn > 0;
    for (const GPSEntry* handle : kBenchHandles)
        inForce = inForce && handle->Get(-1.0f) == static_cast<float>(handle->Index()) + delta;
    receiver.OnNetMessage(std::vector<std::byte>{std::byte{160}, std::byte{1}});
    if (!inForce) state.SkipWithError("the list taken is not in force");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(kBenchHandles)));
}
BENCHMARK(BM_ReceiveFullList);

void BM_ReceivePlain(benchmark::State& state) {
    BenchInstall();
    const std::vector<std::byte> lists[] = {BenchList(0.25f), BenchList(0.75f)};
    std::map<std::uint32_t, float> bases;
    std::size_t turn = 0;
    for (auto _ : state) {
        const std::vector<std::byte>& list = lists[turn++ & 1];
        std::map<std::uint32_t, float> changes;
        for (std::size_t at = 2; at + 8 <= list.size(); at += 8) {
            std::uint32_t id = 0;
            float value = 0.0f;
            std::memcpy(&id, list.data() + at, 4);
            std::memcpy(&value, list.data() + at + 4, 4);
            changes[id] = value;
        }
        for (const auto& [id, value] : changes) {
            auto* row = const_cast<Def::GameplaySetting*>(FindGameplaySettingDef(static_cast<std::int32_t>(id)));
            if (row == nullptr) continue;
            bases.try_emplace(id, row->Value);
            row->Value = value;
        }
        benchmark::DoNotOptimize(bases);
    }
    for (const auto& [id, value] : bases)
        const_cast<Def::GameplaySetting*>(FindGameplaySettingDef(static_cast<std::int32_t>(id)))->Value = value;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(kBenchHandles)));
}
BENCHMARK(BM_ReceivePlain);

}  // namespace
