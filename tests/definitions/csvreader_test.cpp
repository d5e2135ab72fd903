#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "definitions/csvexception.h"
#include "definitions/csvreader.h"
#include "host/vfile_pak.h"
#include "tests/support/vfiles.h"
#include "tools/mkpak/pakwriter.h"

using Def::CSV::CSVException;
using Def::CSV::Reader;

namespace {

// Every row of text as "[cell][cell]..." of the named columns, one row a line;
// a failure ends the text with "!" and its message.
std::string Rows(const std::string& text, const std::vector<std::string>& names = {"A", "B", "C"}) {
    std::string out;
    try {
        Reader reader(Reader::InMemory{}, text);
        while (reader.ReadRow()) {
            for (const std::string& name : names) {
                const std::string_view* cell = reader.FindColumn(name);
                out += cell ? "[" + std::string(*cell) + "]" : "<none>";
            }
            out += "\n";
        }
    } catch (const CSVException& e) {
        out += std::string("!") + e.what();
    }
    return out;
}

struct FieldCase {
    const char* line;
    const char* cells;
};

class CsvFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(CsvFieldTest, SplitsOneRowOfThreeColumns) {
    const FieldCase& c = GetParam();
    EXPECT_EQ(Rows(std::string("A,B,C\n") + c.line + "\n"), c.cells) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Dialect, CsvFieldTest,
    ::testing::Values(
        FieldCase{"a,b,c", "[a][b][c]\n"},
        FieldCase{"a,\"b,c\",d", "[a][b,c][d]\n"},
        FieldCase{"a,\"\",c", "[a][][c]\n"},
        // No escapes: two quotes toggle twice and stay in the cell.
        FieldCase{"a,\"x\"\"y\",c", "[a][x\"\"y][c]\n"},
        FieldCase{",,", "[][][]\n"},
        // A trailing comma, or one surplus field, is ignored; two are not.
        FieldCase{"a,b,c,", "[a][b][c]\n"},
        FieldCase{"a,b,c,d", "[a][b][c]\n"},
        FieldCase{"a,b,c,d,e", "!Column count(4) on row[1] doesn't match the header (3)"},
        FieldCase{"a,b", "!Column count(1) on row[1] doesn't match the header (3)"},
        // A field that only contains a quoted stretch still loses its ends.
        FieldCase{"a\"b,c\"d,e,f", "[\"b,c\"][e][f]\n"},
        // An unclosed quote takes the rest of the line, commas included.
        FieldCase{"a,b,\"c,d", "[a][b][c,]\n"},
        FieldCase{"a,\"b,c", "!Column count(1) on row[1] doesn't match the header (3)"},
        FieldCase{"a,b,\"", "[a][b][]\n"},
        FieldCase{"\"a,b,c\"", "!Row[1] is empty"},
        FieldCase{"abc", "!Row[1] is empty"},
        FieldCase{" a , b , c ", "[ a ][ b ][ c ]\n"}));

TEST(CsvReaderTest, LineEnds) {
    // CRLF reads like LF, also in the header; a last line without its end is read;
    // a line end after the last line adds nothing.
    EXPECT_EQ(Rows("A,B,C\r\n1,2,3\r\n4,5,6\r\n"), "[1][2][3]\n[4][5][6]\n");
    EXPECT_EQ(Rows("A,B,C\n1,2,3\n4,5,6"), "[1][2][3]\n[4][5][6]\n");
    EXPECT_EQ(Rows("A,B,C\n1,2,3\n"), "[1][2][3]\n");
    // Only one carriage return goes with the line end.
    EXPECT_EQ(Rows("A\n\r\r\n", {"A"}), "[\r]\n");
    // A lone carriage return is an empty line.
    EXPECT_EQ(Rows("A,B\n1,2\r\n\r\n", {"A", "B"}), "[1][2]\n!Row[2] is empty");
}

TEST(CsvReaderTest, BlankLinesAndRowNumbers) {
    // Several columns: a blank line is an empty row, numbered with the rest.
    EXPECT_EQ(Rows("A,B,C\n1,2,3\n4,5,6\n\n7,8,9\n"), "[1][2][3]\n[4][5][6]\n!Row[3] is empty");
    // One column takes every line, blank ones included; a comma outside quotes
    // starts the one surplus field, a second one is too many.
    EXPECT_EQ(Rows("A\nx\n\ny,z\n\"q,r\"\nu,v,w\n", {"A"}),
              "[x]\n[]\n[y]\n[q,r]\n!Column count(2) on row[5] doesn't match the header (1)");

    Reader reader(Reader::InMemory{}, "A,B\n1,2\n3,4\n5,6,7,8\n");
    EXPECT_EQ(reader.GetRow(), 0u);
    ASSERT_TRUE(reader.ReadRow());
    EXPECT_EQ(reader.GetRow(), 1u);
    ASSERT_TRUE(reader.ReadRow());
    EXPECT_EQ(reader.GetRow(), 2u);
    try {
        reader.ReadRow();
        FAIL() << "a row of four fields was taken";
    } catch (const CSVException& e) {
        EXPECT_STREQ(e.what(), "Column count(3) on row[3] doesn't match the header (2)");
    }
}

TEST(CsvReaderTest, HeaderFailuresAndHeaderOnlyFiles) {
    EXPECT_EQ(Rows(""), "!No text");
    EXPECT_EQ(Rows("\n1,2,3\n"), "!Invalid header");
    EXPECT_EQ(Rows("\r\n"), "!Invalid header");
    EXPECT_EQ(Rows("A,B,C"), "");
    EXPECT_EQ(Rows("A,B,C\n"), "");

    Reader reader(Reader::InMemory{}, "A,B,C\n");
    EXPECT_FALSE(reader.ReadRow());
    EXPECT_FALSE(reader.ReadRow());
    EXPECT_EQ(reader.GetRow(), 0u);
    // Before the first row every cell is empty.
    ASSERT_NE(reader.FindColumn("B"), nullptr);
    EXPECT_EQ(*reader.FindColumn("B"), "");
}

TEST(CsvReaderTest, HeaderColumns) {
    struct Case {
        const char* header;
        std::size_t count;
        std::vector<std::pair<const char*, const char*>> positions;  // name, ColumnIndexText
    };
    const Case cases[] = {
        {"EntryId,Name,", 2, {{"EntryId", "0"}, {"Name", "1"}, {"", "?"}}},
        {"EntryId,,Name", 3, {{"EntryId", "0"}, {"", "1"}, {"Name", "2"}}},
        {",", 1, {{"", "0"}}},
        // Quotes mean nothing in the header, and names are not trimmed.
        {"\"EntryId\", Name", 2, {{"EntryId", "?"}, {"\"EntryId\"", "0"}, {"Name", "?"}, {" Name", "1"}}},
        // Names are one column whatever their letter case; the first occurrence names it.
        {"EntryId,Name,ENTRYID", 3, {{"entryid", "0"}, {"ENTRYID", "0"}, {"Name", "1"}}},
        // A byte-order mark stays part of the first name.
        {"\xEF\xBB\xBF" "EntryId,Name", 2, {{"EntryId", "?"}, {"\xEF\xBB\xBF" "entryid", "0"}}},
    };
    for (const Case& c : cases) {
        Reader reader(Reader::InMemory{}, std::string(c.header) + "\n");
        EXPECT_EQ(reader.GetColumnCount(), c.count) << c.header;
        for (const auto& [name, position] : c.positions) {
            EXPECT_EQ(reader.ColumnIndexText(name), position) << c.header << " / " << name;
            EXPECT_EQ(reader.FindColumn(name) != nullptr, std::string(position) != "?") << c.header << " / " << name;
        }
    }
}

TEST(CsvReaderTest, RepeatedColumnHoldsItsLastOccurrence) {
    EXPECT_EQ(Rows("EntryId,Name,entryID\n1,x,2\n3,y,4\n", {"ENTRYID", "name"}), "[2][x]\n[4][y]\n");
}

TEST(CsvReaderTest, CellsAreViewsOfTheCurrentRow) {
    Reader reader(Reader::InMemory{}, "A,B\nfirst,1\nsecond,2\n");
    ASSERT_TRUE(reader.ReadRow());
    const std::string_view* a = reader.FindColumn("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(*a, "first");
    ASSERT_TRUE(reader.ReadRow());
    EXPECT_EQ(*a, "second");
    EXPECT_EQ(reader.FindColumn("C"), nullptr);
}

TEST(CsvReaderTest, ResolvedColumnsFollowTheRowsPerList) {
    Reader reader(Reader::InMemory{}, "A,B,a\nx,1,y\nz,2,w");
    const char first = 0, second = 0;
    const std::string_view names[] = {"a", "C", "b"};
    const auto cells = reader.ResolveColumns(&first, names);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0], reader.FindColumn("A")) << "a repeated name resolves to its one cell";
    EXPECT_EQ(cells[1], nullptr) << "a name the header lacks";
    EXPECT_EQ(reader.RemainingLines(), 2u) << "the last line counts without its end";

    const std::string_view other[] = {"B"};
    const auto second_cells = reader.ResolveColumns(&second, other);
    ASSERT_EQ(second_cells.size(), 1u);
    EXPECT_EQ(reader.ResolveColumns(&first, names).data(), cells.data()) << "a list is resolved once";

    ASSERT_TRUE(reader.ReadRow());
    EXPECT_EQ(*cells[0], "y");
    EXPECT_EQ(*second_cells[0], "1");
    EXPECT_EQ(reader.RemainingLines(), 1u);
    ASSERT_TRUE(reader.ReadRow());
    EXPECT_EQ(*cells[2], "2");
    EXPECT_EQ(reader.RemainingLines(), 0u);
}

TEST(CsvReaderTest, ByteInputAndZeroBytes) {
    const std::string text("A,B\nx\0y,z\n", 10);
    Reader reader(Reader::InMemory{}, std::as_bytes(std::span(text.data(), text.size())));
    ASSERT_TRUE(reader.ReadRow());
    EXPECT_EQ(*reader.FindColumn("A"), std::string_view("x\0y", 3));
    EXPECT_FALSE(reader.ReadRow());
}

TEST(CsvReaderTest, RethrowAddsRowAndColumn) {
    Reader reader(Reader::InMemory{}, "Id,Base,Base\n1,2,3\n4,5,6\n");
    ASSERT_TRUE(reader.ReadRow());
    ASSERT_TRUE(reader.ReadRow());
    const auto text = [&reader](std::string_view column) {
        try {
            reader.RethrowWithContext(std::runtime_error("bad"), column);
        } catch (const CSVException& e) {
            return std::string(e.what());
        }
        return std::string("<returned>");
    };
    EXPECT_EQ(text("id"), "bad | row[2] | column[0] |");
    EXPECT_EQ(text("BASE"), "bad | row[2] | column[1] |");
    EXPECT_EQ(text("Other"), "bad | row[2] | column[?] |");
}

TEST(CsvExceptionTest, FormatsOnceAndCopies) {
    const CSVException none("No text");
    EXPECT_STREQ(none.what(), "No text");
    const CSVException mixed("{} | row[{}] | column[{}] |", std::string_view("a{}b"), std::uint64_t{18446744073709551615u},
                             std::string("?"));
    EXPECT_STREQ(mixed.what(), "a{}b | row[18446744073709551615] | column[?] |");
    const CSVException id("EntryId [{}] exists more than once, only one occurrence allowed", std::int32_t{-7});
    CSVException copy = id;
    EXPECT_STREQ(copy.what(), "EntryId [-7] exists more than once, only one occurrence allowed");
    const std::exception& base = copy;
    EXPECT_STREQ(base.what(), id.what());
}

// Files come through the virtual file system: loose, else packed into an archive.
class CsvReaderFileTest : public testfiles::SearchFolderTest {};

TEST_F(CsvReaderFileTest, ReadsLooseAndArchivedFiles) {
    testfiles::WriteFile(C() / "definitions" / "Loose.csv", "EntryId,Name\r\n1,loose\r\n");
    testfiles::WriteFile(C() / "definitions.pak",
                         pakwriter::EncodeArchive({pakwriter::PackMember("Packed.csv", "EntryId,Name\n2,packed\n" +
                                                                                           std::string(200, 'x') + ",y\n")}));
    {
        Reader reader("definitions\\Loose.csv");
        ASSERT_TRUE(reader.ReadRow());
        EXPECT_EQ(*reader.FindColumn("Name"), "loose");
        EXPECT_FALSE(reader.ReadRow());
    }
    {
        Reader reader("definitions\\Packed.csv");
        ASSERT_TRUE(reader.ReadRow());
        EXPECT_EQ(*reader.FindColumn("Name"), "packed");
        ASSERT_TRUE(reader.ReadRow());
        EXPECT_EQ(reader.FindColumn("EntryId")->size(), 200u);
        EXPECT_FALSE(reader.ReadRow());
    }
}

TEST_F(CsvReaderFileTest, MissingAndEmptyFiles) {
    testfiles::WriteFile(C() / "definitions" / "Empty.csv", "");
    const auto failure = [](const char* path) {
        try {
            Reader reader(path);
        } catch (const CSVException& e) {
            return std::string(e.what());
        }
        return std::string("<opened>");
    };
    EXPECT_EQ(failure("definitions\\Missing.csv"), "Unable to read file");
    EXPECT_EQ(failure("definitions\\Empty.csv"), "No text");

    // A packed member that breaks off half-way is not read as a shorter table.
    std::string rows = "EntryId,Name\n";
    for (int i = 0; i < 2000; ++i) rows += std::to_string(i) + ",row\n";
    pakwriter::PakRecord record = pakwriter::PackMember("Broken.csv", rows);
    ASSERT_LT(record.data.size(), rows.size());
    for (std::size_t i = record.data.size() / 2; i < record.data.size(); ++i) record.data[i] = '\x5a';
    testfiles::WriteFile(C() / "definitions.pak", pakwriter::EncodeArchive({record}));
    EXPECT_EQ(failure("definitions\\Broken.csv"), "Unable to read file");
}

}  // namespace
