// Reads one definition table: a header of column names, then rows of text cells
// found by column name (letter case ignored). The dialect: fields split at commas
// outside double quotes; a quote only toggles the in-quotes state (there is no
// escape), and a field that met a quote loses its first and last character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Engine/vecmath.h"

namespace Def::CSV {

// Column names compare after ASCII lower-casing; the hash is the 64-bit FNV-1a
// of the lower-cased bytes, so equal names hash equally.
struct ColumnNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept;
};
struct ColumnNameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
};

class Reader {
public:
    // Opens path through the virtual file system (loose, packed or archived) and
    // reads the header. Throws CSVException: "Unable to read file" when nothing
    // opens or reading fails, "No text" for an empty file, "Invalid header".
    explicit Reader(std::string_view path);
    // The same over a file already in memory (the text is copied).
    struct InMemory {};
    Reader(InMemory, std::string_view text);
    Reader(InMemory, std::span<const std::byte> bytes);
    ~Reader();

    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Next row into the cells; false at the end. Throws on a row without a
    // separator ("Row[{}] is empty") or with a field count unlike the header's.
    bool ReadRow();
    // Next line without its line end (and one "\r" before it); false at the end.
    bool ReadLine();
    // Lines read by ReadRow so far: 1 for the first line after the header.
    std::uint64_t GetRow() const { return row; }
    std::size_t GetColumnCount() const { return slots.size(); }

    // The column's cell in the current row, valid until the next ReadRow; null
    // when the header has no such column. Empty before the first row.
    const std::string_view* FindColumn(std::string_view name) const;
    // The cells of a fixed list of column names, looked up once per reader and
    // list rather than on every row; key tells the lists apart (one per row
    // class). An entry is null where the header has no such column. The cells
    // follow ReadRow like FindColumn's; the span lives as long as the reader.
    std::span<const std::string_view* const> ResolveColumns(const void* key,
                                                            std::span<const std::string_view> names) const {
        for (const ResolvedColumns& list : resolved)
            if (list.key == key) return list.cells;
        return ResolveColumnsFirst(key, names);
    }
    // Rows left to read at most: the line ends after the current position.
    std::size_t RemainingLines() const;
    // 0-based header position of the column's first occurrence, or "?".
    std::string ColumnIndexText(std::string_view name) const;
    // Throws CSVException "{} | row[{}] | column[{}] |" over e's text.
    [[noreturn]] void RethrowWithContext(const std::exception& e, std::string_view column) const;

    // Typed getters: the column's value in the current row. No defaults: a
    // missing column or an unparsable cell throws CSVException with the row and
    // column context. Parsing is in csvcolumns.h.
    std::int32_t GetInt(std::string_view column) const;
    // Enumerations and flag sets are written as decimal numbers, parsed as int.
    template <typename Enum>
    Enum GetEnum(std::string_view column) const {
        static_assert(sizeof(Enum) == sizeof(std::int32_t), "enumeration columns hold 32-bit values");
        return static_cast<Enum>(GetInt(column));
    }
    float GetFloat(std::string_view column) const;
    bool GetBool(std::string_view column) const;
    std::string GetString(std::string_view column) const;
    std::vector<std::int32_t> GetIntList(std::string_view column) const;
    kvVector3 GetVec3(std::string_view column) const;

private:
    void ReadHeader();
    // The cell, or throws "There is no column with the name [{}]" (no context).
    std::string_view Cell(std::string_view column) const;

    std::span<const std::string_view* const> ResolveColumnsFirst(const void* key,
                                                                 std::span<const std::string_view> names) const;

    struct ResolvedColumns {
        const void* key;
        std::vector<const std::string_view*> cells;
    };

    std::unordered_map<std::string, std::string_view, ColumnNameHash, ColumnNameEqual> columns;
    mutable std::vector<ResolvedColumns> resolved;
    std::vector<std::string_view*> slots;  // one per header column, into columns
    std::uint64_t row = 0;
    std::string text;       // the whole file; cells and the line are views into it
    std::size_t position = 0;  // start of the next line in text
    std::string_view line;
    bool opened = false;
};

}  // namespace Def::CSV
