// The column lists of every table of the master list as plain data, compiled once
// in the library: for tools that write or check definition files without
// compiling every row class's column list themselves.
#pragma once

#include <string_view>
#include <vector>

#include "definitions/csvcolumns.h"

namespace Def {

struct ListedColumn {
    std::string_view name;
    CSV::ColumnType type;
};

struct ListedTable {
    std::string_view file;
    bool read = false;     // false for a slot whose file is never opened
    bool grouped = false;  // a grouped table: its entry's columns, then its row record's
    std::vector<ListedColumn> columns;  // in reading order, as the row class lists them
};

// One per slot, slot 0 first.
const std::vector<ListedTable>& ListTables();

}  // namespace Def
