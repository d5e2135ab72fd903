// The column lists of the definition row classes. Each reads its columns from the one
// list its Columns() declares: (name, type, field), in reading order, so the
// first unreadable cell in that order is the one reported. Parent rows carry,
// after their column fields, one list per child table of references to that
// child's row records; the linking step fills them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "definitions/csvcolumns.h"
#include "definitions/csvreader.h"
#include "definitions/deftable.h"

namespace Def {

namespace Detail {

// One column of a row class: its header name, its type and the field it fills.
template <CSV::ColumnType Type, class Owner, class Field>
struct Column {
    static constexpr CSV::ColumnType type = Type;
    const char* name;
    Field Owner::*field;
};

// The declared type must be the one the field is read as.
template <CSV::ColumnType Type, class Owner, class Field>
constexpr Column<Type, Owner, Field> Col(const char* name, Field Owner::*field) {
    static_assert(CSV::ColumnTypeOf<Field>() == Type, "the column's type does not read its field");
    return {name, field};
}

// Tells the column lists of row classes apart in the reader's lookup cache.
template <class Row>
inline constexpr char kColumnsKey = 0;

// Reads every column of Row::Columns() into the row, in list order. The names
// are looked up in the header once per file, not on every row.
template <class Row>
void ReadColumns(const CSV::Reader& reader, Row& row) {
    static constexpr auto columns = Row::Columns();
    static constexpr auto names = std::apply(
        [](const auto&... column) {
            return std::array<std::string_view, sizeof...(column)>{std::string_view(column.name)...};
        },
        columns);
    const auto cells = reader.ResolveColumns(&kColumnsKey<Row>, names);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (CSV::ReadCell(reader, cells[I], names[I], row.*std::get<I>(columns).field), ...);
    }(std::make_index_sequence<names.size()>{});
}

using CSV::ColumnType;

}  // namespace Detail

}  // namespace Def
