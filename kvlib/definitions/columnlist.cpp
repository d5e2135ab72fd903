/*
 * Turns the compile-time master list into plain table descriptions that can be walked at run time.
 * ListTables builds the vector on its first call by visiting the slots in order; columnlist_Table
 * describes one slot, and columnlist_Append adds a row class's columns from a constexpr array.
 */
#include "definitions/columnlist.h"

#include <array>
#include <tuple>
#include <type_traits>

#include "definitions/columns.h"
#include "definitions/masterlist.h"

namespace {

// The list is made at compile time, so each row class adds only its data and one insertion.
template <class Row>
void columnlist_Append(std::vector<Def::ListedColumn>& out) {
    static constexpr auto list = std::apply(
        [](const auto&... column) {
            return std::array<Def::ListedColumn, sizeof...(column)>{
                {{column.name, std::remove_cvref_t<decltype(column)>::type}...}};
        },
        Row::Columns());
    out.insert(out.end(), list.begin(), list.end());
}

template <class Slot>
Def::ListedTable columnlist_Table(const Slot& slot) {
    using Row = typename Slot::RowType;
    Def::ListedTable table;
    table.file = slot.file;
    table.read = Slot::kind != Def::TableKind::NeverRead;
    table.grouped = Slot::kind == Def::TableKind::Grouped;
    // A slot that is never read keeps an empty column list. Because the test is if constexpr, the
    // row class of such a slot needs no Columns() at all.
    if constexpr (Slot::kind != Def::TableKind::NeverRead) {
        columnlist_Append<Row>(table.columns);
        if constexpr (Slot::kind == Def::TableKind::Grouped) columnlist_Append<typename Row::RecordType>(table.columns);
    }
    return table;
}

}  // namespace

namespace Def {

const std::vector<ListedTable>& ListTables() {
    // A function-local static is initialised once, even with concurrent first calls, so the
    // returned reference stays the same for every caller.
    static const std::vector<ListedTable> tables = [] {
        std::vector<ListedTable> list;
        std::apply([&](const auto&... slot) { (list.push_back(columnlist_Table(slot)), ...); }, kMasterList);
        return list;
    }();
    return tables;
}

}  // namespace Def
