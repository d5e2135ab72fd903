// The seven column types of the definition tables and the parsing of their cell
// texts. The parsers throw CSVException without row or column context; the
// reader's getters add it.
#pragma once

#include <concepts>
#include <exception>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "definitions/csvexception.h"
#include "definitions/csvreader.h"
#include "engine/Engine/vecmath.h"

namespace Def::CSV {

enum class ColumnType { Int, Enum, Float, Bool, String, IntList, Vec3 };

// Decimal, optional "-", no "+" or blanks; text after the digits is ignored
// ("12abc" is 12, "1.9" is 1). "Unable to parse value[{}]" without a digit or
// outside the 32-bit range.
std::int32_t ParseInt(std::string_view text);
// Fixed or scientific, optional "-", "inf"/"infinity" in any case; text after
// the number is ignored. "Unable to parse value[{}]" without a number, out of
// the float range, or for a NaN (it would poison every comparison).
float ParseFloat(std::string_view text);
// Exactly "1" or "0", else "Unable to parse boolean value[{}]".
bool ParseBool(std::string_view text);
// Pieces cut at ",", each trimmed of "{", " ", "}" and '"'; an empty last piece
// adds nothing, any other empty or bad piece throws with the trimmed piece.
std::vector<std::int32_t> ParseIntList(std::string_view text);
std::vector<float> ParseFloatList(std::string_view text);
// Exactly three floats, cut as a float list, else "Invalid vec3[{}]".
kvVector3 ParseVec3(std::string_view text);
// Removes every leading and trailing character that is in set.
std::string_view Trim(std::string_view text, std::string_view set);

// The type a row field of each C++ type is read as.
template <typename Field>
constexpr ColumnType ColumnTypeOf() {
    if constexpr (std::is_enum_v<Field>) return ColumnType::Enum;
    else if constexpr (std::is_same_v<Field, bool>) return ColumnType::Bool;
    else if constexpr (std::is_same_v<Field, std::int32_t>) return ColumnType::Int;
    else if constexpr (std::is_same_v<Field, float>) return ColumnType::Float;
    else if constexpr (std::is_same_v<Field, std::string>) return ColumnType::String;
    else if constexpr (std::is_same_v<Field, std::vector<std::int32_t>>) return ColumnType::IntList;
    else {
        static_assert(std::is_same_v<Field, kvVector3>, "no column type reads this field");
        return ColumnType::Vec3;
    }
}

// Reads the column into a row field by the field's type, so a row class can
// declare its columns as (name, field) pairs.
template <typename Field>
void ReadColumn(const Reader& reader, std::string_view column, Field& field) {
    constexpr ColumnType type = ColumnTypeOf<Field>();
    if constexpr (type == ColumnType::Enum) field = reader.GetEnum<Field>(column);
    else if constexpr (type == ColumnType::Bool) field = reader.GetBool(column);
    else if constexpr (type == ColumnType::Int) field = reader.GetInt(column);
    else if constexpr (type == ColumnType::Float) field = reader.GetFloat(column);
    else if constexpr (type == ColumnType::String) field = reader.GetString(column);
    else if constexpr (type == ColumnType::IntList) field = reader.GetIntList(column);
    else field = reader.GetVec3(column);
}

// The same from a cell already looked up (ResolveColumns): parsed in place, with
// the getter's row and column context on failure. A missing cell goes through
// the named getter, so its message is the getter's own.
template <typename Field>
void ReadCell(const Reader& reader, const std::string_view* cell, std::string_view column, Field& field) {
    if (cell == nullptr) {
        ReadColumn(reader, column, field);
        return;
    }
    constexpr ColumnType type = ColumnTypeOf<Field>();
    try {
        if constexpr (type == ColumnType::Enum) {
            static_assert(sizeof(Field) == sizeof(std::int32_t), "enumeration columns hold 32-bit values");
            field = static_cast<Field>(ParseInt(*cell));
        } else if constexpr (type == ColumnType::Bool) field = ParseBool(*cell);
        else if constexpr (type == ColumnType::Int) field = ParseInt(*cell);
        else if constexpr (type == ColumnType::Float) field = ParseFloat(*cell);
        else if constexpr (type == ColumnType::String) field.assign(cell->data(), cell->size());
        else if constexpr (type == ColumnType::IntList) field = ParseIntList(*cell);
        else field = ParseVec3(*cell);
    } catch (const std::exception& e) {
        reader.RethrowWithContext(e, column);
    }
}

}  // namespace Def::CSV
