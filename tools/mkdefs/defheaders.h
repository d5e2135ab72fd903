// Writes the header line of every definition file from the row classes' column
// lists, so the sample files always carry exactly the columns the loader reads.
// The rows already in a file are kept: their cells move to the new header by
// column name (letter case ignored, as the loader does), a new column gets its
// type's neutral value. A row that cannot be kept leaves the file as it was.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "definitions/columnlist.h"

namespace defheaders {

struct HeaderColumn {
    std::string name;
    Def::CSV::ColumnType type;
};

// One definition file and the header its row class reads.
struct TableHeader {
    std::string file;
    std::vector<HeaderColumn> columns;
};

inline std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Adds columns after those already there; a name the header has is read once.
inline void AppendColumns(std::vector<HeaderColumn>& header, const std::vector<Def::ListedColumn>& columns) {
    for (const Def::ListedColumn& column : columns) {
        const std::string name = Lower(column.name);
        const bool known = std::any_of(header.begin(), header.end(),
                                       [&](const HeaderColumn& c) { return Lower(c.name) == name; });
        if (!known) header.push_back({std::string(column.name), column.type});
    }
}

// "EntryId", "Enabled", then the table's columns: for a group, its entry's, then
// its row record's.
inline std::vector<HeaderColumn> HeaderOf(const Def::ListedTable& table) {
    std::vector<HeaderColumn> header{{"EntryId", Def::CSV::ColumnType::Int}, {"Enabled", Def::CSV::ColumnType::Bool}};
    AppendColumns(header, table.columns);
    return header;
}

// Every file the client reads, in master list order. The column lists come
// compiled from the library (columnlist.h).
inline std::vector<TableHeader> Headers() {
    std::vector<TableHeader> headers;
    for (const Def::ListedTable& table : Def::ListTables())
        if (table.read) headers.push_back({std::string(table.file), HeaderOf(table)});
    return headers;
}

inline std::string HeaderLine(const TableHeader& table) {
    std::string line;
    for (const HeaderColumn& column : table.columns) {
        if (!line.empty()) line += ',';
        line += column.name;
    }
    return line;
}

// The cell a row gets for a column new to its file: a value the loader reads.
inline std::string DefaultCell(std::string_view name, Def::CSV::ColumnType type) {
    using Def::CSV::ColumnType;
    if (Lower(name) == "enabled") return "1";
    switch (type) {
    case ColumnType::Int:
    case ColumnType::Enum:
    case ColumnType::Float:
    case ColumnType::Bool: return "0";
    case ColumnType::Vec3: return "\"0,0,0\"";
    case ColumnType::String:
    case ColumnType::IntList: break;
    }
    return "";
}

// The loader's dialect: fields split at commas outside double quotes. Cells keep
// their quotes, so a moved cell reads as it did.
inline std::vector<std::string> SplitCells(std::string_view line) {
    std::vector<std::string> cells;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] == '"') quoted = !quoted;
        if (i == line.size() || (line[i] == ',' && !quoted)) {
            cells.emplace_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    return cells;
}

inline std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

// The file's text under the new header, or throws std::runtime_error naming the
// file and the line of the first row that cannot be kept.
inline std::string Rewrite(const TableHeader& table, std::string_view oldText) {
    const std::vector<std::string> lines = SplitLines(oldText);
    const auto fail = [&](std::size_t line, const std::string& why) {
        throw std::runtime_error(table.file + ":" + std::to_string(line) + ": " + why);
    };
    // Where each new column's cell sits in an old row, if the old header has it.
    std::vector<std::optional<std::size_t>> from(table.columns.size());
    std::vector<std::string> oldHeader;
    if (!lines.empty()) {
        oldHeader = SplitCells(lines[0]);
        for (std::size_t i = 0; i < oldHeader.size(); ++i) {
            const std::string name = Lower(oldHeader[i]);
            if (name.empty()) fail(1, "column " + std::to_string(i) + " has no name");
            for (std::size_t j = 0; j < i; ++j)
                if (Lower(oldHeader[j]) == name) fail(1, "column [" + oldHeader[i] + "] appears twice");
            for (std::size_t n = 0; n < table.columns.size(); ++n)
                if (Lower(table.columns[n].name) == name) from[n] = i;
        }
    }
    std::vector<bool> kept(oldHeader.size(), false);
    for (const auto& position : from)
        if (position) kept[*position] = true;

    std::string text = HeaderLine(table) + "\n";
    for (std::size_t l = 1; l < lines.size(); ++l) {
        const std::size_t lineNumber = l + 1;
        if (lines[l].empty()) fail(lineNumber, "empty row");
        // Only one carriage return ends a line; another one inside it would not survive
        // the rewrite as it stands.
        if (lines[l].find('\r') != std::string::npos) fail(lineNumber, "a carriage return inside the row");
        const std::vector<std::string> cells = SplitCells(lines[l]);
        if (cells.size() != oldHeader.size())
            fail(lineNumber, std::to_string(cells.size()) + " cells where the header has " +
                                 std::to_string(oldHeader.size()));
        // A cell ending inside quotes would swallow the cells after it once moved.
        for (const std::string& cell : cells)
            if (std::count(cell.begin(), cell.end(), '"') % 2 != 0) fail(lineNumber, "a quote is not closed");
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (!kept[i] && !cells[i].empty())
                fail(lineNumber, "column [" + oldHeader[i] + "] is no longer read, its value [" + cells[i] +
                                     "] would be lost");
        for (std::size_t n = 0; n < table.columns.size(); ++n) {
            if (n > 0) text += ',';
            text += from[n] ? cells[*from[n]] : DefaultCell(table.columns[n].name, table.columns[n].type);
        }
        text += '\n';
    }
    return text;
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Rewrites every file of the folder, or none: all new texts are made before the
// first file is replaced, and each is replaced by renaming a finished copy.
// A file missing from the folder is written with its header alone. Returns the
// files whose text changed.
inline std::vector<std::string> WriteHeaders(const std::filesystem::path& folder,
                                             const std::vector<TableHeader>& tables = Headers()) {
    std::vector<std::pair<std::filesystem::path, std::string>> texts;
    std::vector<std::string> changed;
    for (const TableHeader& table : tables) {
        const std::filesystem::path path = folder / table.file;
        const bool exists = std::filesystem::exists(path);
        const std::string old = exists ? ReadText(path) : std::string();
        std::string text = Rewrite(table, old);
        if (exists && text == old) continue;
        changed.push_back(table.file);
        texts.emplace_back(path, std::move(text));
    }
    for (const auto& [path, text] : texts) {
        std::filesystem::path temporary = path;
        temporary += ".new";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << text;
            out.close();
            if (!out) {
                std::error_code ignored;
                std::filesystem::remove(temporary, ignored);
                throw std::runtime_error("cannot write " + temporary.string());
            }
        }
        std::filesystem::rename(temporary, path);
    }
    return changed;
}

// The files whose header line is not the one their row class reads.
inline std::vector<std::string> StaleHeaders(const std::filesystem::path& folder,
                                             const std::vector<TableHeader>& tables = Headers()) {
    std::vector<std::string> stale;
    for (const TableHeader& table : tables) {
        const std::filesystem::path path = folder / table.file;
        std::string first;
        if (std::filesystem::exists(path)) {
            const std::vector<std::string> lines = SplitLines(ReadText(path));
            if (!lines.empty()) first = lines[0];
        }
        if (first != HeaderLine(table)) stale.push_back(table.file);
    }
    return stale;
}

}  // namespace defheaders
