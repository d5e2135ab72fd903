// A definition file through the loader the start-up runs, as a single or a
// grouped table (the first byte picks) of a row class with every column type.
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "definitions/csvexception.h"
#include "definitions/defload.h"
#include "definitions/rowcolumns.h"
#include "definitions/rows.h"
#include "fuzz/fuzzsupport.h"

namespace {

using Def::Detail::Col;
using Def::Detail::ColumnType;

// With a fixed underlying type and no enumerators, every int32 value is a valid FuzzKind, so no
// number in the Enum column can give an undefined value.
enum class FuzzKind : std::int32_t {};

struct FuzzRecord {
    // The member initialisers run before this body, so each field already holds zero or is empty
    // when ReadColumns starts on it.
    explicit FuzzRecord(const Def::CSV::Reader& reader) { Def::Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Int>("Int", &FuzzRecord::Int), Col<ColumnType::Enum>("Enum", &FuzzRecord::Enum),
                          Col<ColumnType::Float>("Float", &FuzzRecord::Float),
                          Col<ColumnType::Bool>("Bool", &FuzzRecord::Bool),
                          Col<ColumnType::String>("String", &FuzzRecord::String),
                          Col<ColumnType::IntList>("List", &FuzzRecord::List),
                          Col<ColumnType::Vec3>("Vec3", &FuzzRecord::Vec3)};
    }
    std::int32_t Int = 0;
    FuzzKind Enum{};
    float Float = 0;
    bool Bool = false;
    std::string String;
    std::vector<std::int32_t> List;
    kvVector3 Vec3{};
};

struct FuzzRow : Def::Detail::Entry {
    // The same reader serves twice: first the record takes its seven columns, then the body takes
    // EntryId through the row's own Columns.
    explicit FuzzRow(const Def::CSV::Reader& reader) : record(reader) { Def::Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{Col<ColumnType::Int>("EntryId", &FuzzRow::EntryId)}; }
    FuzzRecord record;
};

// Only EntryId belongs to the group itself; the other columns land in the FuzzRecord elements of
// Rows.
struct FuzzGroup : Def::Detail::MultiEntry<FuzzRecord> {
    explicit FuzzGroup(const Def::CSV::Reader& reader) { Def::Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{Col<ColumnType::Int>("EntryId", &FuzzGroup::EntryId)}; }
};

// Only NaN is ruled out here; an infinite value passes.
void CheckRecord(const FuzzRecord& record) {
    FUZZ_CHECK(!std::isnan(record.Float) && !std::isnan(record.Vec3.X) && !std::isnan(record.Vec3.Y) &&
               !std::isnan(record.Vec3.Z));
}

// Rows in strictly ascending id order, each found at its place through the index.
template <class Row>
void CheckTable(const Def::Table<Row>& table) {
    const Row* previous = nullptr;
    for (const Row& row : table) {
        // Strictly less also rules out duplicates: ids 3 and 3 fail just as 4 and 3 do.
        FUZZ_CHECK(previous == nullptr || previous->EntryId < row.EntryId);
        // Addresses are compared, so Find must lead to the very element the loop stands on, not to
        // an equal one.
        FUZZ_CHECK(table.Find(row.EntryId) == &row);
        previous = &row;
    }
    FUZZ_CHECK(table.LoadFactor() <= 1.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    std::string_view input = fuzz::Bytes(data, size);
    if (input.empty()) return 0;
    // Only the lowest bit counts: the character '1' (0x31) picks the grouped table, '0' (0x30) the
    // single one.
    const bool grouped = (static_cast<std::uint8_t>(input[0]) & 1) != 0;
    // The picking byte must go before the file is written, or it would become part of the header
    // line.
    input.remove_prefix(1);
    fuzz::WriteFile("definitions/Fuzz.csv", input);
    // Only CSVException counts as a refusal; an exception of another type leaves the function and
    // ends the run as a failure.
    try {
        if (grouped) {
            Def::Table<FuzzGroup> table;
            Def::Database::LoadGroupedTable("Fuzz.csv", table);
            CheckTable(table);
            // Ids start from -1: a lower first id is refused.
            FUZZ_CHECK(table.Empty() || table.begin()->EntryId >= -1);
            for (const FuzzGroup& group : table) {
                // A group comes into being through a row, so one without rows is an error.
                FUZZ_CHECK(!group.Rows.empty());
                for (const FuzzRecord& record : group.Rows) CheckRecord(record);
            }
        } else {
            Def::Table<FuzzRow> table;
            Def::Database::LoadTable("Fuzz.csv", table);
            CheckTable(table);
            for (const FuzzRow& row : table) CheckRecord(row.record);
        }
    } catch (const Def::CSV::CSVException& error) {
        // the loader's documented refusal, with a text
        FUZZ_CHECK(error.what() != nullptr && *error.what() != '\0');
    }
    return 0;
}
