// Loading a large definition table of every column type through the loader,
// against splitting the same bytes plainly: std::getline, commas (with the same
// quote toggling), std::from_chars into a plain record.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "definitions/csvreader.h"
#include "definitions/defload.h"
#include "definitions/rows.h"

namespace {

using Def::Detail::Col;
using Def::Detail::ColumnType;

constexpr std::int64_t kRows = 1'000'000;

enum class BenchKind : std::int32_t {};

struct BenchRow : Def::Detail::Entry {
    explicit BenchRow(const Def::CSV::Reader& reader) { Def::Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Int>("EntryId", &BenchRow::EntryId),
                          Col<ColumnType::Int>("Count", &BenchRow::Count),
                          Col<ColumnType::Enum>("Kind", &BenchRow::Kind),
                          Col<ColumnType::Float>("Weight", &BenchRow::Weight),
                          Col<ColumnType::Bool>("Stackable", &BenchRow::Stackable),
                          Col<ColumnType::String>("Name", &BenchRow::Name),
                          Col<ColumnType::IntList>("ItemIds", &BenchRow::ItemIds),
                          Col<ColumnType::Vec3>("Position", &BenchRow::Position)};
    }
    std::int32_t Count = 0;
    BenchKind Kind{};
    float Weight = 0;
    bool Stackable = false;
    std::string Name;
    std::vector<std::int32_t> ItemIds;
    kvVector3 Position{};
};

// Ids in ascending order as definition files are written, or (swapped) with
// every thousandth pair of rows exchanged, so the loader sorts and checks ids
// for repeats against a set.
std::string MakeBytes(bool swapped) {
    std::string text = "EntryId,Enabled,Count,Kind,Weight,Stackable,Name,ItemIds,Position\n";
    text.reserve(static_cast<std::size_t>(kRows) * 70);
    for (std::int64_t i = 0; i < kRows; ++i) {
        std::int64_t id = i;
        if (swapped && i % 1000 == 0 && i + 1 < kRows) id = i + 1;
        if (swapped && i % 1000 == 1) id = i - 1;
        text += std::to_string(id - kRows / 2) + ",1," + std::to_string(i % 977) + "," + std::to_string(i % 7) + "," +
                std::to_string(i % 100) + ".25," + (i % 2 ? "1" : "0") + ",item name " + std::to_string(i) + ",\"{" +
                std::to_string(i % 50) + ", 7, " + std::to_string(i % 31) + "}\",\"" + std::to_string(i % 9) +
                ".5,-2," + std::to_string(i % 13) + "e1\"\n";
    }
    return text;
}

const std::string& Bytes(bool swapped) {
    static const std::string inOrder = MakeBytes(false);
    static const std::string outOfOrder = MakeBytes(true);
    return swapped ? outOfOrder : inOrder;
}

void BM_LoadTable(benchmark::State& state) {
    const std::string& bytes = Bytes(state.range(0) != 0);
    for (auto _ : state) {
        Def::CSV::Reader reader(Def::CSV::Reader::InMemory{}, std::string_view(bytes));
        Def::Table<BenchRow> table;
        Def::Database::LoadTable(reader, "Bench.csv", table);
        if (table.Size() != static_cast<std::size_t>(kRows)) state.SkipWithError("rows lost");
        benchmark::DoNotOptimize(table.Find(0));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_LoadTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The plain reference.
struct PlainRow {
    std::int32_t id = 0, enabled = 0, count = 0, kind = 0;
    float weight = 0;
    bool stackable = false;
    std::string name;
    std::vector<std::int32_t> itemIds;
    float position[3]{};
};

std::string_view PlainTrim(std::string_view text) {
    const auto drop = [](char c) { return c == '{' || c == '}' || c == ' ' || c == '"'; };
    while (!text.empty() && drop(text.back())) text.remove_suffix(1);
    while (!text.empty() && drop(text.front())) text.remove_prefix(1);
    return text;
}

template <class T>
void PlainNumbers(std::string_view cell, T* out, std::size_t most, std::vector<T>* list) {
    std::size_t count = 0;
    for (std::size_t start = 0; start <= cell.size();) {
        std::size_t comma = cell.find(',', start);
        if (comma == std::string_view::npos) comma = cell.size();
        const std::string_view piece = PlainTrim(cell.substr(start, comma - start));
        T value{};
        if (!piece.empty()) {
            std::from_chars(piece.data(), piece.data() + piece.size(), value);
            if (list) list->push_back(value);
            else if (count < most) out[count] = value;
            ++count;
        }
        start = comma + 1;
    }
}

void BM_PlainSplit(benchmark::State& state) {
    const std::string& bytes = Bytes(state.range(0) != 0);
    for (auto _ : state) {
        std::istringstream in(bytes);
        std::string line;
        std::getline(in, line);
        std::vector<PlainRow> rows;
        std::vector<std::string_view> cells;
        while (std::getline(in, line)) {
            cells.clear();
            bool quoted = false;
            std::size_t start = 0;
            for (std::size_t i = 0; i <= line.size(); ++i) {
                if (i < line.size() && line[i] == '"') quoted = !quoted;
                if (i == line.size() || (line[i] == ',' && !quoted)) {
                    cells.emplace_back(line.data() + start, i - start);
                    start = i + 1;
                }
            }
            if (cells.size() != 9) continue;
            PlainRow row;
            auto number = [](std::string_view cell, auto& value) {
                std::from_chars(cell.data(), cell.data() + cell.size(), value);
            };
            number(cells[0], row.id);
            number(cells[1], row.enabled);
            number(cells[2], row.count);
            number(cells[3], row.kind);
            number(cells[4], row.weight);
            row.stackable = cells[5] == "1";
            row.name = cells[6];
            PlainNumbers<std::int32_t>(cells[7], nullptr, 0, &row.itemIds);
            PlainNumbers<float>(cells[8], row.position, 3, nullptr);
            rows.push_back(std::move(row));
        }
        if (rows.size() != static_cast<std::size_t>(kRows)) state.SkipWithError("rows lost");
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PlainSplit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
