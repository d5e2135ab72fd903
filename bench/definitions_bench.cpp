// Loading a large definition table of every column type through the loader,
// against splitting the same bytes plainly: std::getline, commas (with the same
// quote toggling), std::from_chars into a plain record; and the same for every
// table of the master list.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <type_traits>
#include <vector>

#include "definitions/columnlist.h"
#include "definitions/csvreader.h"
#include "definitions/defload.h"
#include "definitions/masterlist.h"
#include "definitions/rowcolumns.h"
#include "definitions/rows.h"
#include "tools/mkdefs/defheaders.h"

namespace {

using Def::Detail::Col;
using Def::Detail::ColumnType;

constexpr std::int64_t kRows = 1'000'000;

enum class BenchKind : std::int32_t {};

// A row type as the loader wants it: a constructor taking the reader, and a Columns list. The id
// member comes from the base.
struct BenchRow : Def::Detail::Entry {
    // Runs after the member defaults below are set, so the values read are not overwritten by
    // them.
    explicit BenchRow(const Def::CSV::Reader& reader) { Def::Detail::ReadColumns(reader, *this); }
    // Ties each header name to a column type and a member. Enabled is in the generated text but
    // has no member here.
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
        // Rows 1000 and 1001 get ids 1001 and 1000, and so on for each thousand. The bound keeps a
        // last row without a partner from taking an id outside the range.
        if (swapped && i % 1000 == 0 && i + 1 < kRows) id = i + 1;
        if (swapped && i % 1000 == 1) id = i - 1;
        // Ids are shifted to run from -500,000 to 499,999, so negative ones are read too.
        // Unswapped row 1234 reads -498766,1,257,2,34.25,0,item name 1234,"{34, 7,
        // 25}","1.5,-2,12e1".
        text += std::to_string(id - kRows / 2) + ",1," + std::to_string(i % 977) + "," + std::to_string(i % 7) + "," +
                std::to_string(i % 100) + ".25," + (i % 2 ? "1" : "0") + ",item name " + std::to_string(i) + ",\"{" +
                std::to_string(i % 50) + ", 7, " + std::to_string(i % 31) + "}\",\"" + std::to_string(i % 9) +
                ".5,-2," + std::to_string(i % 13) + "e1\"\n";
    }
    return text;
}

// The first call builds both texts, whichever is asked for. The benchmarks call it before their
// loops, so this is not timed.
const std::string& Bytes(bool swapped) {
    static const std::string inOrder = MakeBytes(false);
    static const std::string outOfOrder = MakeBytes(true);
    return swapped ? outOfOrder : inOrder;
}

void BM_LoadTable(benchmark::State& state) {
    // Argument 0 picks the ascending ids and 1 the swapped ones.
    const std::string& bytes = Bytes(state.range(0) != 0);
    for (auto _ : state) {
        // Reader and table are new in each iteration, so every load starts from nothing. The view
        // is into static text that outlives them.
        Def::CSV::Reader reader(Def::CSV::Reader::InMemory{}, std::string_view(bytes));
        Def::Table<BenchRow> table;
        Def::Database::LoadTable(reader, "Bench.csv", table);
        if (table.Size() != static_cast<std::size_t>(kRows)) {
            state.SkipWithError("rows lost");
            break;
        }
        // Id 0 is present in both texts, in the middle of the id range, so the lookup has a row to
        // find.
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

// Takes braces, spaces and quotes off both ends, so "{34 becomes 34 and 25}" becomes 25.
std::string_view PlainTrim(std::string_view text) {
    const auto drop = [](char c) { return c == '{' || c == '}' || c == ' ' || c == '"'; };
    while (!text.empty() && drop(text.back())) text.remove_suffix(1);
    while (!text.empty() && drop(text.front())) text.remove_prefix(1);
    return text;
}

// Reads the numbers of a comma-separated cell. With a list they are all appended to it and out is
// not touched; without one, at most most values go into out and further ones are dropped. Empty
// pieces are skipped and do not move the position.
template <class T>
void PlainNumbers(std::string_view cell, T* out, std::size_t most, std::vector<T>* list) {
    std::size_t count = 0;
    // The last piece sets start to one past the size, which ends the loop. An empty cell is looked
    // at once and gives no values.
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

// The plain reference's cell split: commas outside quotes.
void SplitCells(const std::string& line, std::vector<std::string_view>& cells) {
    cells.clear();
    bool quoted = false;
    std::size_t start = 0;
    // Runs one step past the last character, so the final cell, which has no comma after it, is
    // closed as well.
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] == '"') quoted = !quoted;
        if (i == line.size() || (line[i] == ',' && !quoted)) {
            cells.emplace_back(line.data() + start, i - start);
            start = i + 1;
        }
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
            SplitCells(line, cells);
            // A row with another number of cells is dropped, which then shows in the row count
            // after the loop.
            if (cells.size() != 9) continue;
            PlainRow row;
            // These cells are bare numbers, with neither quotes nor spaces, so they go to
            // std::from_chars untrimmed. A leading minus is accepted.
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
            // The ids may be of any number and go to the vector; the position below has room for
            // three and takes the bounded array path.
            PlainNumbers<std::int32_t>(cells[7], nullptr, 0, &row.itemIds);
            PlainNumbers<float>(cells[8], row.position, 3, nullptr);
            // Moving hands over the name and the id list instead of copying their storage.
            rows.push_back(std::move(row));
        }
        if (rows.size() != static_cast<std::size_t>(kRows)) {
            state.SkipWithError("rows lost");
            break;
        }
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PlainSplit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- The whole master list ------------------------------------------------------
// Every table the client reads, generated at 1,000 rows from its own header
// (a grouped table in runs of four rows per id), loaded through the loader,
// against the same plain splitting parsing each cell by its column's type.

constexpr std::size_t kTableRows = 1000;

// Gives the text of one cell from its type and row number. Lists and vectors hold commas, so they
// are quoted to stay one cell for SplitCells.
std::string MasterCell(Def::CSV::ColumnType type, std::size_t i) {
    using Def::CSV::ColumnType;
    switch (type) {
    case ColumnType::Int: return std::to_string(i % 977);
    case ColumnType::Enum: return std::to_string(i % 7);
    case ColumnType::Float: return std::to_string(i % 100) + ".25";
    case ColumnType::Bool: return i % 2 ? "1" : "0";
    case ColumnType::String: return "name " + std::to_string(i);
    case ColumnType::IntList: return "\"{" + std::to_string(i % 50) + ", 7, 3}\"";
    case ColumnType::Vec3: return "\"" + std::to_string(i % 9) + ".5,-2,3e1\"";
    }
    return "";
}

struct MasterTable {
    defheaders::TableHeader header;
    bool grouped = false;
    std::string text;
};

const std::vector<MasterTable>& MasterTables() {
    static const std::vector<MasterTable> tables = [] {
        std::vector<MasterTable> made;
        for (const Def::ListedTable& listed : Def::ListTables()) {
            // Tables the client does not read are left out, as BM_LoadMasterList leaves them out
            // when it steps through this vector. The two must skip the same tables and keep the
            // same order, or a table would be loaded as another's row type.
            if (!listed.read) continue;
            MasterTable table;
            table.header = {std::string(listed.file), defheaders::HeaderOf(listed)};
            table.grouped = listed.grouped;
            table.text = defheaders::HeaderLine(table.header) + "\n";
            for (std::size_t i = 0; i < kTableRows; ++i) {
                // The first two columns are written here as the id and an Enabled of 1, so the
                // loop over the others starts at 2. In a grouped table rows 0 to 3 share id 0,
                // rows 4 to 7 id 1, up to id 249.
                table.text += std::to_string(table.grouped ? i / 4 : i) + ",1";
                for (std::size_t c = 2; c < table.header.columns.size(); ++c)
                    table.text += "," + MasterCell(table.header.columns[c].type, i);
                table.text += "\n";
            }
            made.push_back(std::move(table));
        }
        return made;
    }();
    return tables;
}

void BM_LoadMasterList(benchmark::State& state) {
    const auto& tables = MasterTables();
    // Every row of a single table, one group for each four rows of a grouped one.
    std::size_t expected = 0;
    // A grouped table counts its groups, so its 1,000 rows add 250.
    for (const MasterTable& table : tables) expected += table.grouped ? kTableRows / 4 : kTableRows;
    for (auto _ : state) {
        std::size_t loaded = 0;
        std::size_t index = 0;
        // The entries of the master list have different types, so they are unpacked and handed to
        // a generic lambda. The comma fold calls it from left to right, which keeps index in step
        // with the tables.
        std::apply(
            [&](const auto&... slot) {
                const auto load = [&](const auto& entry) {
                    using Entry = std::remove_cvref_t<decltype(entry)>;
                    // For a table that is never read, the body is not instantiated and index does
                    // not move, matching the tables left out of MasterTables.
                    if constexpr (Entry::kind != Def::TableKind::NeverRead) {
                        const MasterTable& table = tables[index++];
                        Def::CSV::Reader reader(Def::CSV::Reader::InMemory{}, std::string_view(table.text));
                        Def::Table<typename Entry::RowType> rows;
                        if constexpr (Entry::kind == Def::TableKind::Grouped)
                            Def::Database::LoadGroupedTable(reader, entry.file, rows);
                        else
                            Def::Database::LoadTable(reader, entry.file, rows);
                        loaded += rows.Size();
                        // Id 1 is present in either kind of table: row 1 of a single one, rows 4
                        // to 7 of a grouped one.
                        benchmark::DoNotOptimize(rows.Find(1));
                    }
                };
                (load(slot), ...);
            },
            Def::kMasterList);
        if (loaded != expected) {
            state.SkipWithError("rows lost");
            break;
        }
    }
    // Counts rows, not groups, so the figure is on the same scale as the plain split's.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(tables.size() * kTableRows));
}
BENCHMARK(BM_LoadMasterList)->Unit(benchmark::kMillisecond);

// A plain row: the cells parsed by type into flat arrays.
struct PlainMasterRow {
    std::vector<std::int32_t> ints;
    std::vector<float> floats;
    std::vector<std::string> strings;
    std::vector<std::vector<std::int32_t>> lists;
};

void BM_PlainSplitMasterList(benchmark::State& state) {
    using Def::CSV::ColumnType;
    const auto& tables = MasterTables();
    for (auto _ : state) {
        std::size_t loaded = 0;
        for (const MasterTable& table : tables) {
            const auto& columns = table.header.columns;
            std::istringstream in(table.text);
            std::string line;
            std::getline(in, line);
            std::vector<PlainMasterRow> rows;
            std::vector<std::string_view> cells;
            while (std::getline(in, line)) {
                SplitCells(line, cells);
                // Also keeps columns[c] below in range, as the loop runs over the cells.
                if (cells.size() != columns.size()) continue;
                PlainMasterRow row;
                // Starts at 0, so the id and the Enabled flag are parsed and stored like any other
                // cell.
                for (std::size_t c = 0; c < cells.size(); ++c) {
                    const std::string_view cell = cells[c];
                    switch (columns[c].type) {
                    case ColumnType::Int:
                    case ColumnType::Enum:
                    case ColumnType::Bool: {
                        std::int32_t value = 0;
                        std::from_chars(cell.data(), cell.data() + cell.size(), value);
                        row.ints.push_back(value);
                        break;
                    }
                    case ColumnType::Float: {
                        float value = 0;
                        std::from_chars(cell.data(), cell.data() + cell.size(), value);
                        row.floats.push_back(value);
                        break;
                    }
                    case ColumnType::String: row.strings.emplace_back(cell); break;
                    case ColumnType::IntList:
                        // An entry is added before the cell is parsed, so a list without numbers
                        // still takes its place in the row.
                        row.lists.emplace_back();
                        PlainNumbers<std::int32_t>(cell, nullptr, 0, &row.lists.back());
                        break;
                    case ColumnType::Vec3: {
                        float position[3]{};
                        PlainNumbers<float>(cell, position, 3, nullptr);
                        row.floats.insert(row.floats.end(), position, position + 3);
                        break;
                    }
                    }
                }
                rows.push_back(std::move(row));
            }
            loaded += rows.size();
            benchmark::DoNotOptimize(rows.data());
        }
        // No grouping happens on this side, so each table counts its full 1,000 rows, grouped or
        // not.
        if (loaded != tables.size() * kTableRows) {
            state.SkipWithError("rows lost");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(tables.size() * kTableRows));
}
BENCHMARK(BM_PlainSplitMasterList)->Unit(benchmark::kMillisecond);

}  // namespace
