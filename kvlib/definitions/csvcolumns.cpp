/*
 * Converts the text cells of a definition table into numbers, flags, strings, lists and vectors.
 * The free parsers look only at the text and throw on bad input. The Reader getters fetch a cell
 * by column name, hand it to the matching parser and rethrow a failure with its row and column.
 * Both list parsers and ParseVec3 share one comma splitter, so they agree on braces, blanks and
 * trailing commas.
 */
#include "definitions/csvcolumns.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace {

// The characters around list pieces: braces, blanks and stray quotes.
constexpr std::string_view kCsvColumnsListTrim = "{ }\"";

// Calls take(piece) for each trimmed piece of a list cell; the last piece only
// when something is left of it.
template <typename Take>
void CsvColumnsEachPiece(std::string_view text, Take&& take) {
    // An empty cell gives no pieces, so it becomes an empty list; for ParseVec3 it means a count
    // of 0 and a throw.
    if (text.empty()) return;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view piece = Def::CSV::Trim(
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start),
            kCsvColumnsListTrim);
        if (comma == std::string_view::npos) {
            if (!piece.empty()) take(piece);
            return;
        }
        // Pieces before a comma are passed on even when empty, so "1,,2" reaches the parser with
        // an empty piece and throws, while "{1, 2,}" yields just 1 and 2.
        take(piece);
        start = comma + 1;
    }
}

// One allocation for the pieces there can be; only an empty last piece leaves room
// to give back.
template <typename Value, typename Parse>
std::vector<Value> CsvColumnsList(std::string_view text, Parse parse) {
    std::vector<Value> values;
    if (text.empty()) return values;
    // One more than the commas is the upper bound: "1,2," has two commas, reserves 3 and fills 2,
    // so the spare place is given back below.
    values.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1);
    CsvColumnsEachPiece(text, [&values, &parse](std::string_view piece) { values.push_back(parse(piece)); });
    if (values.size() != values.capacity()) values.shrink_to_fit();
    return values;
}

}  // namespace

namespace Def::CSV {

std::int32_t ParseInt(std::string_view text) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    (void)end;
    // Only the error code decides. The end pointer is dropped, which is what lets trailing text
    // after the digits pass.
    if (error != std::errc{}) throw CSVException("Unable to parse value[{}]", text);
    return value;
}

float ParseFloat(std::string_view text) {
    float value = 0.0f;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    (void)end;
    // from_chars accepts "nan" as a number, so it needs its own test; infinities pass.
    if (error != std::errc{} || std::isnan(value)) throw CSVException("Unable to parse value[{}]", text);
    return value;
}

bool ParseBool(std::string_view text) {
    if (text == "1") return true;
    if (text == "0") return false;
    throw CSVException("Unable to parse boolean value[{}]", text);
}

std::vector<std::int32_t> ParseIntList(std::string_view text) {
    return CsvColumnsList<std::int32_t>(text, ParseInt);
}

std::vector<float> ParseFloatList(std::string_view text) { return CsvColumnsList<float>(text, ParseFloat); }

kvVector3 ParseVec3(std::string_view text) {
    // Counted in place: a vector needs no list.
    float values[3] = {};
    std::size_t count = 0;
    CsvColumnsEachPiece(text, [&](std::string_view piece) {
        const float value = ParseFloat(piece);
        // Pieces after the third are still parsed and counted but not stored. "1,2,3,4" therefore
        // ends with a count of 4 and throws, and a malformed fourth piece throws its own parse
        // error first.
        if (count < 3) values[count] = value;
        ++count;
    });
    if (count != 3) throw CSVException("Invalid vec3[{}]", text);
    return {values[0], values[1], values[2]};
}

std::string_view Trim(std::string_view text, std::string_view set) {
    const std::size_t last = text.find_last_not_of(set);
    // When every character is in the set, nothing is left. Past this test some character is
    // outside the set, so the search for the first one below cannot fail.
    if (last == std::string_view::npos) return {};
    text = text.substr(0, last + 1);
    return text.substr(text.find_first_not_of(set));
}

// The getters: every failure, the lookup's included, leaves with the row and column.

std::int32_t Reader::GetInt(std::string_view column) const {
    // The lookup sits inside the try so that a missing column gets context too. RethrowWithContext
    // does not return, which is why no value follows the catch.
    try {
        return ParseInt(Cell(column));
    } catch (const std::exception& e) {
        RethrowWithContext(e, column);
    }
}

float Reader::GetFloat(std::string_view column) const {
    try {
        return ParseFloat(Cell(column));
    } catch (const std::exception& e) {
        RethrowWithContext(e, column);
    }
}

bool Reader::GetBool(std::string_view column) const {
    try {
        return ParseBool(Cell(column));
    } catch (const std::exception& e) {
        RethrowWithContext(e, column);
    }
}

std::string Reader::GetString(std::string_view column) const {
    try {
        // The copy is needed because the cell is only a view that the next ReadRow replaces.
        return std::string(Cell(column));
    } catch (const std::exception& e) {
        RethrowWithContext(e, column);
    }
}

std::vector<std::int32_t> Reader::GetIntList(std::string_view column) const {
    try {
        return ParseIntList(Cell(column));
    } catch (const std::exception& e) {
        RethrowWithContext(e, column);
    }
}

kvVector3 Reader::GetVec3(std::string_view column) const {
    try {
        return ParseVec3(Cell(column));
    } catch (const std::exception& e) {
        RethrowWithContext(e, column);
    }
}

}  // namespace Def::CSV
