// Item records as the command list and the containers handle them: a million records
// of the sample shapes read, edited (stack count, condition, a special entry) and
// written back, against copying the same bytes in the same run. The run checks that
// every record was edited and written, and reports records per second and how many
// times the copy the record work takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "worldactor/charsys/baseitemdata.h"

namespace {

constexpr std::size_t kRecords = 1000000;

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(Bytes& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

Bytes Guid(std::uint32_t n) {
    Bytes entry{14, 14};
    for (int i = 0; i < 3; ++i) Put32(entry, n * 2654435761u + static_cast<std::uint32_t>(i));
    return entry;
}

// The shapes the sample items take once made: a weapon with slots and its weapon
// entry, a stack of ammunition, armour with its two values, a marked material stack.
std::vector<Bytes> SampleShapes() {
    std::vector<Bytes> shapes;
    Bytes weapon{0x65, 0x00, 0x73, 30, 6, 255, 120, 130, 140, 150, 255, 0, 1, 2};
    Put16(weapon, 0);
    Put16(weapon, 0);
    Put16(weapon, 18);
    const Bytes id = Guid(1);
    weapon.insert(weapon.end(), id.begin(), id.end());
    weapon.insert(weapon.end(), {1, 4, 255, 2});
    shapes.push_back(weapon);

    Bytes ammo{0x67, 0x00, 0x25, 30};
    Put16(ammo, 14);
    const Bytes id2 = Guid(2);
    ammo.insert(ammo.end(), id2.begin(), id2.end());
    Put32(ammo, 120);
    shapes.push_back(ammo);

    Bytes jacket{0x68, 0x00, 0x22, 2, 200, 255};
    Put16(jacket, 14);
    const Bytes id3 = Guid(3);
    jacket.insert(jacket.end(), id3.begin(), id3.end());
    shapes.push_back(jacket);

    Bytes scrap{0x69, 0x00, 0x24};
    Put16(scrap, 14 + 6);
    const Bytes id4 = Guid(4);
    scrap.insert(scrap.end(), id4.begin(), id4.end());
    scrap.insert(scrap.end(), {5, 6, 1, 2, 3, 4});
    Put32(scrap, 40);
    shapes.push_back(scrap);
    return shapes;
}

// The million records one after another, with where each starts.
struct Input {
    Bytes bytes;
    std::vector<std::uint32_t> starts;
};

const Input& Records() {
    static const Input input = [] {
        const std::vector<Bytes> shapes = SampleShapes();
        Input in;
        for (std::size_t i = 0; i < kRecords; ++i) {
            const Bytes& shape = shapes[i % shapes.size()];
            in.starts.push_back(static_cast<std::uint32_t>(in.bytes.size()));
            in.bytes.insert(in.bytes.end(), shape.begin(), shape.end());
        }
        in.starts.push_back(static_cast<std::uint32_t>(in.bytes.size()));
        return in;
    }();
    return input;
}

void BM_ItemRecordReadEditWrite(benchmark::State& state) {
    const Input& in = Records();
    Bytes out(in.bytes.size() + kRecords * 16);
    Bytes copied(in.bytes.size());
    const std::uint8_t mark[6] = {5, 6, 9, 9, 9, 9};
    double recordSeconds = 0.0, copySeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t at = 0, edited = 0, writes = 0;
        for (std::size_t i = 0; i < kRecords; ++i) {
            const std::uint8_t* record = in.bytes.data() + in.starts[i];
            const auto size = static_cast<std::int32_t>(in.starts[i + 1] - in.starts[i]);
            CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateFromRecord(nullptr, record, size);
            if (!item) break;
            if (item->HasStackCount()) item->SetStackCount(item->GetStackCount() - 1);
            item->SetCondition(0, static_cast<std::uint8_t>(i));
            item->SetSpecial(5, mark);
            if (item->FindSpecial(5)) ++edited;
            const std::int32_t written =
                item->WriteRecord(out.data() + at, static_cast<std::int32_t>(out.size() - at));
            at += static_cast<std::size_t>(written);
            if (written >= size) ++writes;  // every record gains or keeps its special entry
            DeleteItemData(item);
        }
        const auto middle = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < kRecords; ++i)
            std::memcpy(copied.data() + in.starts[i], in.bytes.data() + in.starts[i], in.starts[i + 1] - in.starts[i]);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(copied.data());
        benchmark::ClobberMemory();
        if (edited != kRecords || writes != kRecords || copied != in.bytes) {
            state.SkipWithError("not every record was read, edited and written");
            break;
        }
        recordSeconds += std::chrono::duration<double>(middle - start).count();
        copySeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kRecords));
    if (recordSeconds > 0.0 && copySeconds > 0.0) {
        state.counters["records_per_s"] =
            static_cast<double>(state.iterations()) * static_cast<double>(kRecords) / recordSeconds;
        state.counters["times_the_copy"] = recordSeconds / copySeconds;
    }
}
BENCHMARK(BM_ItemRecordReadEditWrite)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
