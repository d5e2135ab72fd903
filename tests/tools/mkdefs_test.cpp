// The header writer of the definition files on folders the tests write, and the
// sample's files against the loader's column lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/buildpaths.h"
#include "tests/support/tempfolder.h"
#include "tools/mkdefs/defheaders.h"

namespace {

using Def::CSV::ColumnType;
using defheaders::TableHeader;
using testfiles::ReadFile;
using testfiles::WriteFile;

// A table of every column type, as a row class would list it.
TableHeader Fixture() {
    // The order here is the order of the written header. Enabled and Stackable share the Bool
    // type, so the expected rows can show a missing Enabled filled with 1 and a missing Stackable
    // with 0.
    return {"Things.csv",
            {{"EntryId", ColumnType::Int},
             {"Enabled", ColumnType::Bool},
             {"Name", ColumnType::String},
             {"Count", ColumnType::Int},
             {"Kind", ColumnType::Enum},
             {"Weight", ColumnType::Float},
             {"Stackable", ColumnType::Bool},
             {"ItemIds", ColumnType::IntList},
             {"Position", ColumnType::Vec3}}};
}

// Must match the names and order in Fixture, joined by commas with one LF at the end, as the
// expected outputs start with it.
constexpr const char* kHeader = "EntryId,Enabled,Name,Count,Kind,Weight,Stackable,ItemIds,Position\n";

TEST(MkDefsTest, AFileWithoutRowsGetsTheHeaderAlone) {
    EXPECT_EQ(defheaders::Rewrite(Fixture(), "EntryId,Enabled\n"), kHeader);
    // Text with no header line at all counts as a file without rows and is not refused.
    EXPECT_EQ(defheaders::Rewrite(Fixture(), ""), kHeader);
}

TEST(MkDefsTest, RowsMoveToTheNewHeaderByNameAndNewColumnsGetReadableValues) {
    // Old order, other letter case, a quoted list with commas, a CRLF line end.
    const std::string old = "name,ENTRYID,Enabled,ItemIds\r\nFirst,7,1,\"{1, 2}\"\r\n\"a, b\",9,0,\n";
    // Cells are found by header name: ENTRYID gives 7, then come 1 and First. Count, Kind, Weight
    // and Stackable are new and get 0; Position gets 0,0,0, quoted because of its commas. The
    // second row's empty ItemIds stays empty, and the CRLF comes out as LF.
    EXPECT_EQ(defheaders::Rewrite(Fixture(), old),
              std::string(kHeader) + "7,1,First,0,0,0,0,\"{1, 2}\",\"0,0,0\"\n" + "9,0,\"a, b\",0,0,0,0,,\"0,0,0\"\n");
}

TEST(MkDefsTest, AMissingEnabledColumnKeepsTheRowsEnabled) {
    EXPECT_EQ(defheaders::Rewrite(Fixture(), "EntryId\n3\n"), std::string(kHeader) + "3,1,,0,0,0,0,,\"0,0,0\"\n");
}

TEST(MkDefsTest, RewritingTwiceChangesNothing) {
    const std::string once = defheaders::Rewrite(Fixture(), "Name,EntryId,Enabled\nx,1,1\n");
    // The output must be readable as input. If the quoted 0,0,0 were split at its commas, the row
    // would have 11 cells under 9 columns.
    EXPECT_EQ(defheaders::Rewrite(Fixture(), once), once);
}

TEST(MkDefsTest, RowsThatCannotBeKeptAreRefusedNamingFileAndLine) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"too few cells", "EntryId,Enabled,Name\n1,1,a\n2,1\n", "Things.csv:3: 2 cells where the header has 3"},
        {"an unquoted list", "EntryId,Enabled,ItemIds\n1,1,1,2\n", "Things.csv:2: 4 cells where the header has 3"},
        {"an empty line", "EntryId,Enabled\n1,1\n\n2,1\n", "Things.csv:3: empty row"},
        {"a value the new header drops", "EntryId,Enabled,Gone\n1,1,\n2,1,5\n",
         "Things.csv:3: column [Gone] is no longer read, its value [5] would be lost"},
        {"a quote not closed", "EntryId,Enabled,Name\n1,1,x\"y\n", "Things.csv:2: a quote is not closed"},
        {"a column twice", "EntryId,Enabled,name,Name\n", "Things.csv:1: column [Name] appears twice"},
        // One CR ends a line; a second would be cut by the next rewrite.
        {"a carriage return inside a row", "EntryId,Enabled,Name\r\n1,1,a\r\r\n",
         "Things.csv:2: a carriage return inside the row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            defheaders::Rewrite(Fixture(), c.text);
            // Reached when nothing was thrown. It records the failure without leaving the test, so
            // the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(MkDefsTest, AnUnreadColumnWithoutValuesIsDropped) {
    // Gone is empty in its row, so dropping it loses nothing; with a value such as 5 it would be
    // refused.
    EXPECT_EQ(defheaders::Rewrite(Fixture(), "EntryId,Enabled,Gone\n1,1,\n"),
              std::string(kHeader) + "1,1,,0,0,0,0,,\"0,0,0\"\n");
}

TEST(MkDefsTest, OneBadFileLeavesEveryFileAsItWas) {
    testfiles::TempFolder folder;
    TableHeader second = Fixture();
    second.file = "Others.csv";
    WriteFile(folder / "Things.csv", "EntryId,Enabled\n1,1\n");
    // The second row has 1 cell under 2 columns. Things.csv is good and comes first in the list,
    // so replacing files one by one would have changed it before this row was met.
    WriteFile(folder / "Others.csv", "EntryId,Enabled\n1,1\n2\n");
    EXPECT_THROW(defheaders::WriteHeaders(folder.path(), {Fixture(), second}), std::runtime_error);
    EXPECT_EQ(ReadFile(folder / "Things.csv"), "EntryId,Enabled\n1,1\n");
    EXPECT_EQ(ReadFile(folder / "Others.csv"), "EntryId,Enabled\n1,1\n2\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "Things.csv.new"));
}

TEST(MkDefsTest, TheFolderIsWrittenAndAMissingFileMade) {
    testfiles::TempFolder folder;
    TableHeader second = Fixture();
    second.file = "Others.csv";
    WriteFile(folder / "Things.csv", "Name,EntryId,Enabled\nx,4,1\n");
    // StaleHeaders leaves the folder alone, so WriteHeaders still finds both files to do.
    // Others.csv does not exist yet, which counts as stale.
    EXPECT_EQ(defheaders::StaleHeaders(folder.path(), {Fixture(), second}),
              (std::vector<std::string>{"Things.csv", "Others.csv"}));
    EXPECT_EQ(defheaders::WriteHeaders(folder.path(), {Fixture(), second}),
              (std::vector<std::string>{"Things.csv", "Others.csv"}));
    EXPECT_EQ(ReadFile(folder / "Things.csv"), std::string(kHeader) + "4,1,x,0,0,0,0,,\"0,0,0\"\n");
    EXPECT_EQ(ReadFile(folder / "Others.csv"), kHeader);
    EXPECT_TRUE(defheaders::StaleHeaders(folder.path(), {Fixture(), second}).empty());
    EXPECT_TRUE(defheaders::WriteHeaders(folder.path(), {Fixture(), second}).empty()) << "nothing left to change";
}

TEST(MkDefsTest, EveryTableTheClientReadsHasAHeaderOfItsColumns) {
    const auto headers = defheaders::Headers();
    // A fixed count: adding or removing a table means changing it here too.
    ASSERT_EQ(headers.size(), 74u);
    for (const TableHeader& table : headers) {
        SCOPED_TRACE(table.file);
        ASSERT_GE(table.columns.size(), 2u);
        EXPECT_EQ(table.columns[0].name, "EntryId");
        EXPECT_EQ(table.columns[1].name, "Enabled");
    }
}

// Run "mkdefs data/definitions" after changing a column list.
TEST(MkDefsTest, TheSampleFilesCarryTheHeadersTheLoaderReads) {
    const std::filesystem::path folder = std::filesystem::path(testfiles::SourceDir()) / "data/definitions";
    // Compared with an empty list instead of calling empty(), so that a failure prints the names
    // of the stale files.
    EXPECT_EQ(defheaders::StaleHeaders(folder), std::vector<std::string>{});
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.path().extension() == ".csv";
    // A missing file would already be stale above, so a higher count here points to a .csv file
    // without a table.
    EXPECT_EQ(files, defheaders::Headers().size()) << "a sample file no table reads";
}

}  // namespace
