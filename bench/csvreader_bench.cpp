// Definition-table reading: 1,000,000 generated rows holding every column type, read
// through the reader and its typed getters, against a plain split of the same bytes
// (std::getline, commas, std::from_chars) that knows the layout in advance. Before
// timing, each side's rows are checked against the generated values.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/csvcolumns.h"
#include "definitions/csvreader.h"

namespace {

constexpr int kRows = 1000000;

// Built on the first call and kept, so the benchmarks that take it before their loops do not time
// the generation. Row 1000 reads 1,1000,6,0.25,Name1000,"{12, 14, 1000}","{1.5, 0.5, -3e2}".
const std::string& Table() {
    static const std::string text = [] {
        std::string out = "Enabled,EntryId,Kind,Scale,Name,Ids,Pos\n";
        out.reserve(std::size_t{kRows} * 64);
        for (int i = 0; i < kRows; ++i) {
            out += "1," + std::to_string(i) + ',' + std::to_string(i % 7) + ',' + std::to_string(i % 1000) + ".25,Name" +
                   std::to_string(i) + ",\"{" + std::to_string(i % 13) + ", " + std::to_string(i % 17) + ", " +
                   std::to_string(i) + "}\",\"{1.5, " + std::to_string(i % 100) + ".5, -3e2}\"\n";
        }
        return out;
    }();
    return text;
}

// An enum with a fixed underlying type and no enumerators can hold any 32-bit value, so the
// remainders 0 to 6 need no names.
enum class Kind : std::int32_t {};

struct Row {
    std::int32_t id = 0;
    Kind kind{};
    float scale = 0;
    std::string name;
    std::vector<std::int32_t> ids;
    kvVector3 pos{};
};

// Every row as the table was generated, or the figure times a reader that read less.
bool RowsAsGenerated(const std::vector<Row>& rows) {
    // The size is tested first, so the indexing below stays in range.
    if (rows.size() != std::size_t{kRows}) return false;
    // Checks 1,004 rows spread over the table. The step 997 shares no factor with the moduli used
    // to build the columns, so the sample runs through all their remainders. Fractions of .25 and
    // .5 are exact in a float, which is why plain comparison works.
    for (int i = 0; i < kRows; i += 997) {
        const Row& r = rows[std::size_t(i)];
        if (r.id != i || r.kind != Kind(i % 7) || r.scale != float(i % 1000) + 0.25f || r.name != "Name" + std::to_string(i) ||
            r.ids != std::vector<std::int32_t>{i % 13, i % 17, i} || r.pos.X != 1.5f ||
            r.pos.Y != float(i % 100) + 0.5f || r.pos.Z != -300.0f)
            return false;
    }
    return true;
}

std::vector<Row> ReaderRows(const std::string& text) {
    Def::CSV::Reader reader(Def::CSV::Reader::InMemory{}, text);
    std::vector<Row> rows;
    rows.reserve(kRows);
    while (reader.ReadRow()) {
        // Skips disabled rows, as PlainRows does with its first piece. Every generated row is
        // enabled, so row i of the result has id i, which RowsAsGenerated relies on.
        if (!reader.GetBool("Enabled")) continue;
        // The row is filled in place inside the vector. The reference holds until the next
        // emplace_back.
        Row& row = rows.emplace_back();
        // Columns are asked for by header name, and the type of the member passed in decides how
        // the cell is read. This work per cell is part of the figure.
        Def::CSV::ReadColumn(reader, "EntryId", row.id);
        Def::CSV::ReadColumn(reader, "Kind", row.kind);
        Def::CSV::ReadColumn(reader, "Scale", row.scale);
        Def::CSV::ReadColumn(reader, "Name", row.name);
        Def::CSV::ReadColumn(reader, "Ids", row.ids);
        Def::CSV::ReadColumn(reader, "Pos", row.pos);
    }
    return rows;
}

void BM_CsvReaderTypedRows(benchmark::State& state) {
    const std::string& text = Table();
    if (!RowsAsGenerated(ReaderRows(text))) {
        state.SkipWithError("the reader's rows are not the table's");
        return;
    }
    for (auto _ : state) {
        // The rows are built and destroyed inside the loop, so allocating and freeing them is
        // timed, here and for the plain split alike.
        std::vector<Row> rows = ReaderRows(text);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_CsvReaderTypedRows)->Unit(benchmark::kMillisecond);

// Takes spaces, quotes and an opening brace off the front, and spaces, quotes and a closing brace
// off the back. The piece "{12 becomes 12, and 1000}" becomes 1000.
std::string_view PlainTrim(std::string_view piece) {
    while (!piece.empty() && (piece.front() == ' ' || piece.front() == '{' || piece.front() == '"'))
        piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '}' || piece.back() == '"')) piece.remove_suffix(1);
    return piece;
}

template <typename T>
T PlainNumber(std::string_view piece) {
    // std::from_chars does not skip leading spaces, so the piece is trimmed first. If no number
    // can be read, the value stays zero.
    piece = PlainTrim(piece);
    T value{};
    std::from_chars(piece.data(), piece.data() + piece.size(), value);
    return value;
}

// The reference: no quotes, no names, no checks; the fields of a row are known to
// be 11 comma-separated pieces.
std::vector<Row> PlainRows(const std::string& text) {
    // The stream copies the whole text, and that copy is timed with the rest.
    std::istringstream in(text);
    std::string line;
    // Reads the header line and drops it.
    std::getline(in, line);
    std::vector<Row> rows;
    rows.reserve(kRows);
    // Five single cells, then three ids and three coordinates, since commas inside the quotes
    // split too. The views point into line and are good only until the next getline, so the name
    // is copied into a string below.
    std::string_view pieces[11];
    while (std::getline(in, line)) {
        std::string_view rest = line;
        for (std::string_view& piece : pieces) {
            const std::size_t comma = rest.find(',');
            piece = rest.substr(0, comma);
            // After the last comma the rest becomes empty, so a short row leaves empty pieces
            // instead of stale ones from the row before.
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        }
        if (pieces[0] != "1") continue;
        Row& row = rows.emplace_back();
        row.id = PlainNumber<std::int32_t>(pieces[1]);
        row.kind = static_cast<Kind>(PlainNumber<std::int32_t>(pieces[2]));
        row.scale = PlainNumber<float>(pieces[3]);
        row.name = std::string(pieces[4]);
        row.ids = {PlainNumber<std::int32_t>(pieces[5]), PlainNumber<std::int32_t>(pieces[6]),
                   PlainNumber<std::int32_t>(pieces[7])};
        row.pos = {PlainNumber<float>(pieces[8]), PlainNumber<float>(pieces[9]), PlainNumber<float>(pieces[10])};
    }
    return rows;
}

void BM_CsvPlainSplit(benchmark::State& state) {
    const std::string& text = Table();
    if (!RowsAsGenerated(PlainRows(text))) {
        state.SkipWithError("the plain split's rows are not the table's");
        return;
    }
    for (auto _ : state) {
        std::vector<Row> rows = PlainRows(text);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_CsvPlainSplit)->Unit(benchmark::kMillisecond);

}  // namespace
