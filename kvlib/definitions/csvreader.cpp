/*
 * Loads a whole definition file into one string and serves its rows as views into that string.
 * Each constructor fills the text and then reads the header, which creates one map entry per
 * distinct column name and a slot list pointing at those entries. ReadRow cuts the next line and
 * writes its fields through the slots, so looked-up cell pointers show the new row without another
 * lookup. Nothing is copied per row, which is why the text must stay unchanged after construction.
 */
#include "definitions/csvreader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "definitions/csvexception.h"
#include "host/vfile.h"
#include "host/vfile_pak.h"

namespace {

char CsvReaderLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The whole file in steps, so a size the file claims costs nothing; false when the
// stream went bad before its end.
bool CsvReaderReadWhole(Kv::VFile& file, std::string& out) {
    constexpr std::size_t step = 1u << 16;
    out.clear();
    for (;;) {
        const std::size_t done = out.size();
        out.resize(done + step);
        file.read(out.data() + done, static_cast<std::streamsize>(step));
        const auto got = static_cast<std::size_t>(file.gcount());
        out.resize(done + got);
        // A short read means the end or a failure, and the stream flags tell which. A file of
        // 70000 bytes takes one full step of 65536 and a short one of 4464; a file of exactly
        // 65536 needs a second pass that reads 0.
        if (got < step) return file.eof() && !file.bad();
    }
}

// A field that met a quote loses its first and last character, whatever they are.
std::string_view CsvReaderCut(const char* begin, const char* end, bool quoted) {
    const auto size = static_cast<std::size_t>(end - begin);
    if (!quoted) return {begin, size};
    // With two characters or fewer nothing remains after the cut, so a bare pair of quotes gives
    // an empty cell and the subtraction below cannot wrap.
    if (size <= 2) return {};
    return {begin + 1, size - 2};
}

}  // namespace

namespace Def::CSV {

std::size_t ColumnNameHash::operator()(std::string_view name) const noexcept {
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : name) {
        // The cast to unsigned char keeps bytes above 127 from being sign-extended into the upper
        // bits of the hash.
        hash ^= static_cast<unsigned char>(CsvReaderLower(c));
        hash *= 1099511628211ull;
    }
    return static_cast<std::size_t>(hash);
}

bool ColumnNameEqual::operator()(std::string_view a, std::string_view b) const noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (CsvReaderLower(a[i]) != CsvReaderLower(b[i])) return false;
    return true;
}

Reader::Reader(std::string_view path) {
    if (std::unique_ptr<Kv::VFile> file = OpenFileOrPak(path)) {
        // A file that fails half-way reads as not there: no row of it is trusted.
        opened = CsvReaderReadWhole(*file, text);
        if (!opened) text.clear();
    }
    ReadHeader();
}

// opened must be set before ReadHeader runs, since ReadLine throws while it is false.
Reader::Reader(InMemory, std::string_view source) : text(source), opened(true) { ReadHeader(); }

Reader::Reader(InMemory, std::span<const std::byte> bytes)
    : text(reinterpret_cast<const char*>(bytes.data()), bytes.size()), opened(true) {
    ReadHeader();
}

Reader::~Reader() = default;

void Reader::ReadHeader() {
    // When the file did not open, ReadLine itself throws "Unable to read file"; "No text" is left
    // for a file that opened but is empty.
    if (!ReadLine()) throw CSVException("No text");

    std::vector<std::string_view> names;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string_view::npos; start = comma + 1)
        names.push_back(line.substr(start, comma - start));
    // A trailing comma adds no column.
    if (start < line.size()) names.push_back(line.substr(start));
    if (names.empty()) throw CSVException("Invalid header");

    slots.reserve(names.size());
    for (std::string_view name : names) {
        auto found = columns.find(name);
        // A repeated header name finds the existing entry, so both slots write to the same cell
        // and the later column's value wins. The entries of an unordered_map do not move when it
        // grows, so the slot pointers stay valid.
        if (found == columns.end()) found = columns.emplace(std::string(name), std::string_view{}).first;
        slots.push_back(&found->second);
    }
}

bool Reader::ReadLine() {
    if (!opened) throw CSVException("Unable to read file");
    if (position >= text.size()) return false;
    const char* begin = text.data() + position;
    const std::size_t left = text.size() - position;
    const void* newline = std::memchr(begin, '\n', left);
    std::size_t length = newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - begin) : left;
    position += newline ? length + 1 : length;
    // Only one carriage return is dropped, and position has already moved past the full line end.
    if (length > 0 && begin[length - 1] == '\r') --length;
    line = std::string_view(begin, length);
    return true;
}

bool Reader::ReadRow() {
    if (!ReadLine()) return false;
    // Counted before the checks, so the exceptions below name the row that failed.
    ++row;

    const std::size_t count = slots.size();
    const char* p = line.data();
    const char* const end = p + line.size();
    const char* fieldStart = p;
    // Counts the separators met so far, which is also the index of the current field.
    std::size_t n = 0;
    bool inQuotes = false;
    bool quoted = false;
    for (; p != end; ++p) {
        const char c = *p;
        if (c == '"') {
            // The state is local to this call and the line is already cut at its newline, so a
            // quote left open swallows the later commas of its own line but never reaches the next
            // row.
            inQuotes = !inQuotes;
            quoted = quoted || inQuotes;
        } else if (c == ',' && !inQuotes) {
            if (n < count) *slots[n] = CsvReaderCut(fieldStart, p, quoted);
            ++n;
            quoted = false;
            fieldStart = p + 1;
        }
    }
    // With a header of three columns, "1,2,3" ends with two separators, and the last field is
    // stored here because no comma closed it. In a table of one column, a line without a comma is
    // a valid row.
    if (n + 1 == count) {
        *slots[n] = CsvReaderCut(fieldStart, end, quoted);
        return true;
    }
    if (n == 0) throw CSVException("Row[{}] is empty", row);
    // One surplus field, as a trailing comma makes, is ignored.
    if (n == count) return true;
    throw CSVException("Column count({}) on row[{}] doesn't match the header ({})", n, row, count);
}

const std::string_view* Reader::FindColumn(std::string_view name) const {
    const auto found = columns.find(name);
    return found == columns.end() ? nullptr : &found->second;
}

std::span<const std::string_view* const> Reader::ResolveColumnsFirst(const void* key,
                                                                     std::span<const std::string_view> names) const {
    std::vector<const std::string_view*> cells;
    cells.reserve(names.size());
    for (std::string_view name : names) cells.push_back(FindColumn(name));
    resolved.push_back({key, std::move(cells)});
    // The span refers to the inner vector's heap buffer, which keeps its address when resolved
    // grows and moves its elements.
    return resolved.back().cells;
}

std::size_t Reader::RemainingLines() const {
    if (position >= text.size()) return 0;
    const auto* begin = text.data() + position;
    const auto* end = text.data() + text.size();
    // A last line without its end counts too.
    return static_cast<std::size_t>(std::count(begin, end, '\n')) + (end[-1] != '\n' ? 1 : 0);
}

std::string Reader::ColumnIndexText(std::string_view name) const {
    const std::string_view* cell = FindColumn(name);
    if (cell) {
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (slots[i] == cell) return std::to_string(i);
    }
    return "?";
}

void Reader::RethrowWithContext(const std::exception& e, std::string_view column) const {
    throw CSVException("{} | row[{}] | column[{}] |", e.what(), row, ColumnIndexText(column));
}

std::string_view Reader::Cell(std::string_view column) const {
    const std::string_view* cell = FindColumn(column);
    if (!cell) throw CSVException("There is no column with the name [{}]", column);
    return *cell;
}

}  // namespace Def::CSV
