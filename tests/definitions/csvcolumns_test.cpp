/*
 * Checks how typed column getters turn the text of one CSV cell into numbers, booleans, enums,
 * strings, lists and vectors, and what message each failure carries. Most tests go through a table
 * of cells: OnCell builds an in-memory reader standing on that cell, and Outcome runs one getter
 * on it and returns either the value or the exception's text. Because OnCell always puts the cell
 * on row 2, column 1, Failed can append a fixed suffix to the expected message. The last tests
 * call the parsers without a reader, where no suffix appears, and fill plain variables through
 * ReadColumn.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "definitions/csvcolumns.h"
#include "definitions/csvexception.h"
#include "definitions/csvreader.h"

using Def::CSV::CSVException;
using Def::CSV::Reader;

namespace {

// A reader on the second row of a file whose column "Value" (position 1) holds
// cell; the text is written between quotes when it holds a comma.
std::unique_ptr<Reader> OnCell(const std::string& cell) {
    // Without the quotes a cell such as 1,2,3 would be split into several fields and the row would
    // no longer fit the three-column header.
    const std::string written = cell.find(',') == std::string::npos ? cell : "\"" + cell + "\"";
    // The filler row and the Pad column give the cell a row number and a column position that
    // differ from each other and from 0, so a message that mixes them up is noticed.
    auto reader = std::make_unique<Reader>(Reader::InMemory{}, "Pad,Value,Tail\np,0,t\np," + written + ",t\n");
    EXPECT_TRUE(reader->ReadRow());
    EXPECT_TRUE(reader->ReadRow());
    // Confirms that the reader hands over the cell as given, so a later mismatch comes from the
    // getter and not from the splitting of the row.
    EXPECT_EQ(*reader->FindColumn("Value"), cell);
    return reader;
}

// The getter's value, or its message.
template <typename Get>
auto Outcome(const std::string& cell, Get get) -> std::pair<std::optional<decltype(get(std::declval<Reader&>()))>, std::string> {
    std::unique_ptr<Reader> reader = OnCell(cell);
    try {
        // The empty message marks success; the tables rely on exactly one of value and message
        // being filled, except that a failure leaves the value as nullopt.
        return {get(*reader), ""};
    } catch (const CSVException& e) {
        return {std::nullopt, e.what()};
    }
}

// The message of a failed value, with the suffix of the cell's row and column.
std::string Failed(const std::string& pattern, const std::string& text) {
    return pattern + "[" + text + "] | row[2] | column[1] |";
}
std::string Unparsable(const std::string& text) { return Failed("Unable to parse value", text); }

struct IntCase {
    const char* cell;
    // Empty when the getter must throw; the expected message is then built from the cell itself.
    std::optional<std::int32_t> value;
};

TEST(CsvColumnsTest, Int) {
    // Parsing starts at the first character and stops at the first one that doesn't fit, so 12abc
    // gives 12 and 3.9 gives 3 without rounding. A leading space or plus sign fails. Overflow
    // fails even when other text follows, as in 99999999999x.
    const IntCase cases[] = {
        {"12abc", 12},  {"1.9", 1},  {"3.9", 3},  {"007", 7},   {"-0", 0},       {"-12", -12},
        {"2147483647", 2147483647}, {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"", {}},       {"-", {}},   {" 5", {}},  {"+5", {}},   {"abc", {}},     {"--1", {}},
        {"2147483648", {}},  {"-2147483649", {}},  {"99999999999", {}},  {"99999999999x", {}},
    };
    for (const IntCase& c : cases) {
        const auto [value, message] = Outcome(c.cell, [](Reader& r) { return r.GetInt("Value"); });
        EXPECT_EQ(value, c.value) << c.cell;
        EXPECT_EQ(message, c.value ? "" : Unparsable(c.cell)) << c.cell;
    }
}

enum class ColumnKind : std::int32_t { None = 0, Rocket = 3 };
// The value has only the top bit set, which lies above the largest std::int32_t, so it can be
// reached only through a negative number in the cell.
enum Flags : std::uint32_t { FlagHigh = 0x80000000u };

TEST(CsvColumnsTest, EnumIsParsedAsInt) {
    EXPECT_EQ(OnCell("3")->GetEnum<ColumnKind>("Value"), ColumnKind::Rocket);
    // Out-of-list values are kept as they stand: there is no range check.
    EXPECT_EQ(static_cast<std::int32_t>(OnCell("77")->GetEnum<ColumnKind>("Value")), 77);
    // Converting -2147483648 to the unsigned underlying type adds 2^32: 4294967296 - 2147483648 =
    // 2147483648, which is 0x80000000.
    EXPECT_EQ(OnCell("-2147483648")->GetEnum<Flags>("Value"), FlagHigh);
    EXPECT_EQ(Outcome("x3", [](Reader& r) { return r.GetEnum<ColumnKind>("Value"); }).second, Unparsable("x3"));
    // The number would fit the enum's unsigned type, but it is parsed as a signed 32-bit integer
    // first and overflows there.
    EXPECT_EQ(Outcome("4294967295", [](Reader& r) { return r.GetEnum<Flags>("Value"); }).second,
              Unparsable("4294967295"));
}

struct FloatCase {
    const char* cell;
    std::optional<float> value;
};

TEST(CsvColumnsTest, Float) {
    const float inf = std::numeric_limits<float>::infinity();
    // The longest valid beginning counts: 2e gives 2 because the exponent has no digits, and 0x10
    // gives 0 because hexadecimal isn't read. 1e39 fails since the largest float is about 3.4e38,
    // while a written inf is accepted.
    const FloatCase cases[] = {
        {"1.5e3", 1500.0f}, {"1.5", 1.5f},     {"-2.25", -2.25f},  {"7", 7.0f},      {".5", 0.5f},
        {"5.", 5.0f},       {"1.5x", 1.5f},    {"2e", 2.0f},       {"0x10", 0.0f},   {"-0", -0.0f},
        {"INF", inf},       {"inf", inf},      {"Infinity", inf},  {"-inf", -inf},   {"1e38", 1e38f},
        {"", {}},           {"-", {}},         {"+1", {}},         {" 1", {}},       {"abc", {}},
        {"e5", {}},         {"1e999", {}},     {"-1e999", {}},     {"1e39", {}},
        // A NaN would compare false with everything on its column.
        {"nan", {}},        {"NaN", {}},       {"-nan", {}},       {"nan(1)", {}},   {"NAN5", {}},
    };
    for (const FloatCase& c : cases) {
        const auto [value, message] = Outcome(c.cell, [](Reader& r) { return r.GetFloat("Value"); });
        EXPECT_EQ(value, c.value) << c.cell;
        if (value && c.value) {
            // -0.0f == 0.0f holds, so the comparison above can't tell whether the cell -0 kept its
            // sign.
            EXPECT_EQ(std::signbit(*value), std::signbit(*c.value)) << c.cell;
        }
        EXPECT_EQ(message, c.value ? "" : Unparsable(c.cell)) << c.cell;
    }
}

TEST(CsvColumnsTest, Bool) {
    // Only the exact one-character texts 1 and 0 are accepted; unlike the integers, nothing may
    // follow them, so 01 and 1 with a space both fail.
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {"1", true}, {"0", false}, {"", {}}, {"true", {}}, {"01", {}}, {"1 ", {}}, {" 1", {}}, {"2", {}}, {"-0", {}},
    };
    for (const auto& [cell, expected] : cases) {
        const auto [value, message] = Outcome(cell, [](Reader& r) { return r.GetBool("Value"); });
        EXPECT_EQ(value, expected) << cell;
        EXPECT_EQ(message, expected ? "" : Failed("Unable to parse boolean value", cell)) << cell;
    }
}

TEST(CsvColumnsTest, StringIsTheCellUnchanged) {
    for (const char* cell : {"", " padded ", "a,b", "{1, 2}", "\xC3\xA9t\xC3\xA9"})
        EXPECT_EQ(OnCell(cell)->GetString("Value"), cell) << cell;
}

struct IntListCase {
    const char* cell;
    std::vector<std::int32_t> values;
    const char* failure;  // the trimmed piece in the message, or null
};

TEST(CsvColumnsTest, IntList) {
    // One trailing comma is forgiven, so 1,2, gives two values, but 1,2,, still holds an empty
    // piece and fails. Empty text, or braces around nothing but spaces, is an empty list and no
    // error. A failure names the single piece, not the whole cell.
    const IntListCase cases[] = {
        {"", {}, nullptr},
        {"{}", {}, nullptr},
        {"{ }", {}, nullptr},
        {"5", {5}, nullptr},
        {"{1, 2, 3}", {1, 2, 3}, nullptr},
        {" 1 ,2 , 3 ", {1, 2, 3}, nullptr},
        {"1,2,", {1, 2}, nullptr},
        {"{-1,2147483647,-2147483648}", {-1, 2147483647, std::numeric_limits<std::int32_t>::min()}, nullptr},
        {"12abc,3", {12, 3}, nullptr},
        {"{,}", {}, ""},
        {"1,,3", {}, ""},
        {",1", {}, ""},
        {"1,x,3", {}, "x"},
        {"1, +2", {}, "+2"},
        {"{1, 2147483648}", {}, "2147483648"},
        {"1,2,,", {}, ""},
    };
    for (const IntListCase& c : cases) {
        const auto [value, message] = Outcome(c.cell, [](Reader& r) { return r.GetIntList("Value"); });
        if (c.failure) {
            EXPECT_FALSE(value) << c.cell;
            EXPECT_EQ(message, Unparsable(c.failure)) << c.cell;
        } else {
            // Fatal on purpose: the lines below dereference the optional.
            ASSERT_TRUE(value) << c.cell << ": " << message;
            EXPECT_EQ(*value, c.values) << c.cell;
            // The list must carry no spare memory beyond its elements.
            EXPECT_EQ(value->capacity(), value->size()) << c.cell;
        }
    }
}

struct Vec3Case {
    const char* cell;
    std::optional<std::array<float, 3>> value;
    const char* failure;  // the whole message before the suffix, or null
};

TEST(CsvColumnsTest, Vec3) {
    // A wrong count reports the whole cell with its braces, as in Invalid vec3[{}], whereas a bad
    // piece reports just that piece. A trailing comma adds no fourth component.
    const Vec3Case cases[] = {
        {"1,2,3", {{1, 2, 3}}, nullptr},
        {"{1, 2, 3}", {{1, 2, 3}}, nullptr},
        {"{ 1.5 , -2 , 3e2 }", {{1.5f, -2, 300}}, nullptr},
        {"1,2,3,", {{1, 2, 3}}, nullptr},
        {"inf,-inf,0", {{INFINITY, -INFINITY, 0}}, nullptr},
        {"", {}, "Invalid vec3[]"},
        {"{}", {}, "Invalid vec3[{}]"},
        {"1,2", {}, "Invalid vec3[1,2]"},
        {"1,2,3,4", {}, "Invalid vec3[1,2,3,4]"},
        {"1,,3", {}, "Unable to parse value[]"},
        {"1,nan,3", {}, "Unable to parse value[nan]"},
        {"1,2,1e999", {}, "Unable to parse value[1e999]"},
        // Every piece is parsed before the count is known.
        {"1,2,3,x", {}, "Unable to parse value[x]"},
    };
    for (const Vec3Case& c : cases) {
        const auto [value, message] = Outcome(c.cell, [](Reader& r) {
            const kvVector3 v = r.GetVec3("Value");
            // std::array brings element-wise equality, which the comparison of the two optionals
            // needs.
            return std::array<float, 3>{v.X, v.Y, v.Z};
        });
        EXPECT_EQ(value, c.value) << c.cell;
        EXPECT_EQ(message, c.failure ? std::string(c.failure) + " | row[2] | column[1] |" : "") << c.cell;
    }
}

TEST(CsvColumnsTest, ColumnLookup) {
    std::unique_ptr<Reader> reader = OnCell("42");
    EXPECT_EQ(reader->GetInt("value"), 42);
    EXPECT_EQ(reader->GetInt("VALUE"), 42);
    // Every getter reports a missing column with the name as asked and "?".
    const std::string missing = "There is no column with the name [Base] | row[2] | column[?] |";
    // Returns a marker when nothing is thrown, so a getter that wrongly finds the column can't
    // match an expected message.
    const auto message = [&reader](auto get) {
        try {
            get(*reader);
        } catch (const CSVException& e) {
            return std::string(e.what());
        }
        return std::string("<found>");
    };
    EXPECT_EQ(message([](Reader& r) { r.GetInt("Base"); }), missing);
    EXPECT_EQ(message([](Reader& r) { r.GetEnum<ColumnKind>("Base"); }), missing);
    EXPECT_EQ(message([](Reader& r) { r.GetFloat("Base"); }), missing);
    EXPECT_EQ(message([](Reader& r) { r.GetBool("Base"); }), missing);
    EXPECT_EQ(message([](Reader& r) { r.GetString("Base"); }), missing);
    EXPECT_EQ(message([](Reader& r) { r.GetIntList("Base"); }), missing);
    EXPECT_EQ(message([](Reader& r) { r.GetVec3("Base"); }), missing);
    // A cell failing in the first column of the fifth row.
    Reader first(Reader::InMemory{}, "Base,Other\n0,0\n0,0\n0,0\n0,0\nx1,0\n");
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(first.ReadRow());
    // The lambda ignores the reader passed to it and uses the captured one, whose current row is
    // the fifth; the name matches the header's Base despite its letter case.
    EXPECT_EQ(message([&first](Reader&) { first.GetInt("base"); }), "Unable to parse value[x1] | row[5] | column[0] |");
}

TEST(CsvColumnsTest, ParsersWithoutContext) {
    // The second argument is a set of characters, stripped from both ends in any order, not a
    // prefix or suffix; characters inside the text stay.
    EXPECT_EQ(Def::CSV::Trim("{ \"1\" }", "{ }\""), "1");
    EXPECT_EQ(Def::CSV::Trim("{}{ ", "{ }\""), "");
    EXPECT_EQ(Def::CSV::Trim("a b", " "), "a b");
    // The extra parentheses keep the comma inside the braces from being taken as a separator of
    // macro arguments.
    EXPECT_EQ(Def::CSV::ParseFloatList("{1.5, -2}"), (std::vector<float>{1.5f, -2.0f}));
    try {
        Def::CSV::ParseInt("q");
        FAIL();
    } catch (const CSVException& e) {
        // With no reader involved, the message ends after the text, without row or column.
        EXPECT_STREQ(e.what(), "Unable to parse value[q]");
    }
}

// A row class reads its fields from (name, field) pairs; each field's type picks its getter.
TEST(CsvColumnsTest, ReadColumnByFieldType) {
    Reader reader(Reader::InMemory{}, "Id,Kind,Scale,On,Name,Ids,Pos\n7,3,0.5,1,seven,\"{1,2}\",\"1,2,3\"\n");
    ASSERT_TRUE(reader.ReadRow());
    // Each start value differs from what its cell holds, so a ReadColumn call that left its target
    // untouched would be noticed below.
    std::int32_t id = 0;
    ColumnKind kind = ColumnKind::None;
    float scale = 0;
    bool on = false;
    std::string name;
    std::vector<std::int32_t> ids;
    kvVector3 pos{};
    Def::CSV::ReadColumn(reader, "Id", id);
    Def::CSV::ReadColumn(reader, "Kind", kind);
    Def::CSV::ReadColumn(reader, "Scale", scale);
    Def::CSV::ReadColumn(reader, "On", on);
    Def::CSV::ReadColumn(reader, "Name", name);
    Def::CSV::ReadColumn(reader, "Ids", ids);
    Def::CSV::ReadColumn(reader, "Pos", pos);
    EXPECT_EQ(id, 7);
    EXPECT_EQ(kind, ColumnKind::Rocket);
    EXPECT_EQ(scale, 0.5f);
    EXPECT_TRUE(on);
    EXPECT_EQ(name, "seven");
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ((std::array<float, 3>{pos.X, pos.Y, pos.Z}), (std::array<float, 3>{1, 2, 3}));
    // Checked at compile time: an enum gets its own column type although its cell is parsed as an
    // integer.
    static_assert(Def::CSV::ColumnTypeOf<ColumnKind>() == Def::CSV::ColumnType::Enum);
    static_assert(Def::CSV::ColumnTypeOf<std::vector<std::int32_t>>() == Def::CSV::ColumnType::IntList);
    // Wrong cells fail with the context of the column read.
    try {
        // The bool target selects the boolean getter, which can't accept the text seven; Name is
        // the fifth column, hence column[4].
        Def::CSV::ReadColumn(reader, "Name", on);
        FAIL();
    } catch (const CSVException& e) {
        EXPECT_STREQ(e.what(), "Unable to parse boolean value[seven] | row[1] | column[4] |");
    }
}

}  // namespace
