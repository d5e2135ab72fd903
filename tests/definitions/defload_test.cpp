// Loading one definition file into a table, single and grouped, and linking
// child groups into parent rows, with small row classes of the tests' own.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "base/paths.h"
#include "definitions/csvexception.h"
#include "definitions/defload.h"
#include "definitions/rowcolumns.h"
#include "definitions/rows.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace {

using Def::Detail::Col;
using Def::Detail::ColumnType;

// A single table: the id and one more int.
struct Plain : Def::Detail::Entry {
    explicit Plain(const Def::CSV::Reader& reader) { Def::Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Int>("EntryId", &Plain::EntryId), Col<ColumnType::Int>("Value", &Plain::Value)};
    }
    std::int32_t Value = 0;
};

struct PartRow {
    explicit PartRow(const Def::CSV::Reader& reader) { Def::Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{Col<ColumnType::Int>("Value", &PartRow::Value)}; }
    std::int32_t Value = 0;
};

struct Part : Def::Detail::MultiEntry<PartRow> {
    explicit Part(const Def::CSV::Reader& reader) { Def::Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{Col<ColumnType::Int>("EntryId", &Part::EntryId)}; }
};

struct Parent : Def::Detail::Entry {
    explicit Parent(const Def::CSV::Reader& reader) { Def::Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{Col<ColumnType::Int>("EntryId", &Parent::EntryId)}; }
    std::vector<const PartRow*> Parts;
};

// Files under "definitions" of a folder that is the base folder and the working
// folder, whose "logs" receives the game log.
class DefLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(work_.path().string()));
    }

    void Write(const std::string& file, const std::string& text) {
        testfiles::WriteFile(work_ / "definitions" / file, text);
    }

    // The one record of the game log that the failed load wrote, at the level
    // that is always written: the exception's own text and the file it came from.
    template <class Load>
    std::string Failure(Load load) {
        try {
            load();
        } catch (const Def::CSV::CSVException& error) {
            const std::vector<std::string> messages = work_.LevelMessages();
            EXPECT_EQ(messages.size(), 1u);
            if (messages.empty()) return "";
            EXPECT_EQ(messages.front().rfind(std::string("P ") + error.what() + " in definition[", 0), 0u)
                << messages.front();
            return messages.front().substr(2);
        }
        ADD_FAILURE() << "the load did not fail";
        return "";
    }

    std::vector<std::int32_t> Ids(const Def::Table<Plain>& table) {
        std::vector<std::int32_t> ids;
        for (const Plain& row : table) ids.push_back(row.EntryId);
        return ids;
    }

    testfiles::GameLogFolder work_;

private:
    testfiles::SavedFolders saved_;
};

TEST_F(DefLoadTest, SingleTableSortsItsRowsByIdNegativesFirst) {
    Write("Plain.csv", "EntryId,Enabled,Value\n5,1,50\n-3,1,-30\n1,1,10\n0,1,0\n-7,1,-70\n");
    Def::Table<Plain> table;
    Def::Database::LoadTable("Plain.csv", table);

    EXPECT_EQ(Ids(table), (std::vector<std::int32_t>{-7, -3, 0, 1, 5}));
    for (const Plain& row : table) {
        EXPECT_EQ(row.Value, row.EntryId * 10);
        EXPECT_EQ(table.Find(row.EntryId), &row) << "the index points at the row in the array";
    }
    EXPECT_EQ(table.Find(2), nullptr);
    EXPECT_LE(table.LoadFactor(), 1.0f);
    EXPECT_FLOAT_EQ(table.MaxLoadFactor(), 1.0f);
    EXPECT_TRUE(work_.LevelMessages().empty());
}

TEST_F(DefLoadTest, ColumnsAreFoundByNameInAnyOrderAndCase) {
    Write("Plain.csv", "value,ENABLED,Extra,entryid\n7,1,ignored,2\n");
    Def::Table<Plain> table;
    Def::Database::LoadTable("Plain.csv", table);
    ASSERT_EQ(table.Size(), 1u);
    EXPECT_EQ(table.Find(2)->Value, 7);
}

TEST_F(DefLoadTest, EachFileFindsTheColumnsOfItsOwnHeader) {
    // One row class over files whose columns stand in other places; a table
    // filled again gives up its old rows and index.
    Def::Table<Plain> table;
    Write("Plain.csv", "EntryId,Enabled,Value\n1,1,10\n4,1,40\n");
    Def::Database::LoadTable("Plain.csv", table);
    Write("Plain.csv", "Value,Enabled,EntryId\n30,1,3\n20,1,2\n50,0,5\n");
    Def::Database::LoadTable("Plain.csv", table);
    EXPECT_EQ(Ids(table), (std::vector<std::int32_t>{2, 3}));
    EXPECT_EQ(table.Find(3)->Value, 30);
    EXPECT_EQ(table.Find(1), nullptr);
    EXPECT_EQ(table.Find(2), &table.Rows()[0]);
}

TEST_F(DefLoadTest, DisabledRowsAreSkippedUnreadButCounted) {
    // The disabled rows' other cells are unreadable, and one repeats an enabled id.
    Write("Plain.csv", "EntryId,Enabled,Value\n1,1,10\nxx,0,yy\n1,0,zz\n2,1,20\n");
    Def::Table<Plain> table;
    Def::Database::LoadTable("Plain.csv", table);
    EXPECT_EQ(Ids(table), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(table.Find(1)->Value, 10);

    // Row numbers count the disabled rows: the bad cell is on the fourth row.
    Write("Plain.csv", "EntryId,Enabled,Value\n1,1,10\nxx,0,yy\n1,0,zz\n2,1,bad\n");
    Def::Table<Plain> failed;
    EXPECT_EQ(Failure([&] { Def::Database::LoadTable("Plain.csv", failed); }),
              "Unable to parse value[bad] | row[4] | column[2] | in definition[Plain.csv]");
    EXPECT_TRUE(failed.Empty()) << "rows reach the table only after the whole file was read";
}

// What ends a single-table load, and the text it logs.
struct SingleFailure {
    const char* name;
    const char* text;
    const char* message;
};

class SingleFailureTest : public DefLoadTest, public ::testing::WithParamInterface<SingleFailure> {};

TEST_P(SingleFailureTest, EndsTheLoadWithItsFileInTheLog) {
    Write("Plain.csv", GetParam().text);
    Def::Table<Plain> table;
    EXPECT_EQ(Failure([&] { Def::Database::LoadTable("Plain.csv", table); }), GetParam().message);
    EXPECT_TRUE(table.Empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SingleFailureTest,
    ::testing::Values(
        SingleFailure{"RepeatedId", "EntryId,Enabled,Value\n7,1,1\n3,1,2\n7,1,3\n",
                      "EntryId [7] exists more than once, only one occurrence allowed in definition[Plain.csv]"},
        // The repeat is noticed only once its row was read: the row's bad cell comes first.
        SingleFailure{"RepeatWithABadCell", "EntryId,Enabled,Value\n7,1,1\n7,1,x\n",
                      "Unable to parse value[x] | row[2] | column[2] | in definition[Plain.csv]"},
        // A repeat of an id that rose above all before it, and of one that came below the top.
        SingleFailure{"RepeatOfTheTopAfterADrop", "EntryId,Enabled,Value\n5,1,1\n2,1,2\n5,1,3\n",
                      "EntryId [5] exists more than once, only one occurrence allowed in definition[Plain.csv]"},
        SingleFailure{"RepeatOfAnIdBelowTheTop", "EntryId,Enabled,Value\n5,1,1\n2,1,2\n9,1,3\n2,1,4\n",
                      "EntryId [2] exists more than once, only one occurrence allowed in definition[Plain.csv]"},
        SingleFailure{"NoEnabledColumn", "EntryId,Value\n1,2\n",
                      "There is no column with the name [Enabled] | row[1] | column[?] | in definition[Plain.csv]"},
        // A disabled row still needs a well-formed "Enabled" and the header's cell count.
        SingleFailure{"EnabledNeitherZeroNorOne", "EntryId,Enabled,Value\n1,2,5\n",
                      "Unable to parse boolean value[2] | row[1] | column[1] | in definition[Plain.csv]"},
        SingleFailure{"DisabledRowOfTooFewCells", "EntryId,Enabled,Value\n1,1,5\n2,0\n",
                      "Column count(1) on row[2] doesn't match the header (3) in definition[Plain.csv]"},
        SingleFailure{"MissingColumnOfARow", "EntryId,Enabled\n1,1\n",
                      "There is no column with the name [Value] | row[1] | column[?] | in definition[Plain.csv]"},
        SingleFailure{"EmptyFile", "", "No text in definition[Plain.csv]"}),
    [](const ::testing::TestParamInfo<SingleFailure>& info) { return std::string(info.param.name); });

TEST_F(DefLoadTest, AMissingFileFailsAsUnreadable) {
    Def::Table<Plain> table;
    EXPECT_EQ(Failure([&] { Def::Database::LoadTable("Missing.csv", table); }),
              "Unable to read file in definition[Missing.csv]");
}

TEST_F(DefLoadTest, HeaderOnlyAndAllDisabledFilesGiveEmptyTables) {
    for (const char* text : {"EntryId\n", "EntryId", "Value,Other\n", "EntryId,Enabled,Value\n0,0,x\n0,0,y\n"}) {
        Write("Plain.csv", text);
        Write("Part.csv", text);
        Def::Table<Plain> single;
        Def::Table<Part> grouped;
        Def::Database::LoadTable("Plain.csv", single);
        Def::Database::LoadGroupedTable("Part.csv", grouped);
        EXPECT_TRUE(single.Empty()) << text;
        EXPECT_TRUE(grouped.Empty()) << text;
    }
    EXPECT_TRUE(work_.LevelMessages().empty());
}

// The groups a grouped file gives: (id, record values) in order.
using Groups = std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>>;

Groups GroupsOf(const Def::Table<Part>& table) {
    Groups groups;
    for (const Part& part : table) {
        std::vector<std::int32_t> values;
        for (const PartRow& row : part.Rows) values.push_back(row.Value);
        groups.emplace_back(part.EntryId, values);
        EXPECT_EQ(part.Rows.capacity(), part.Rows.size()) << "each group's records are trimmed";
    }
    return groups;
}

struct GroupCase {
    const char* name;
    const char* rows;  // after the header "EntryId,Enabled,Value"
    Groups groups;
};

class GroupedLoadTest : public DefLoadTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(GroupedLoadTest, RunsOfOneIdFormOneGroupInFileOrder) {
    Write("Part.csv", std::string("EntryId,Enabled,Value\n") + GetParam().rows);
    Def::Table<Part> table;
    Def::Database::LoadGroupedTable("Part.csv", table);
    EXPECT_EQ(GroupsOf(table), GetParam().groups);
    for (const Part& part : table) EXPECT_EQ(table.Find(part.EntryId), &part);
    EXPECT_TRUE(work_.LevelMessages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, GroupedLoadTest,
    ::testing::Values(
        GroupCase{"Runs", "3,1,1\n3,1,2\n5,1,3\n5,1,4\n5,1,5\n9,1,6\n", {{3, {1, 2}}, {5, {3, 4, 5}}, {9, {6}}}},
        // Disabled rows take no part in grouping or ordering.
        GroupCase{"DisabledRowInsideARun", "3,1,1\n3,0,2\n3,1,3\n", {{3, {1, 3}}}},
        GroupCase{"DisabledSmallerIdBetweenRuns", "3,1,1\n1,0,x\n5,1,2\n", {{3, {1}}, {5, {2}}}},
        // Ids start from -1: a first enabled row of -1 or above starts a group, and a
        // first -1 is kept as a group of its own.
        GroupCase{"FirstIdMinusOne", "-1,1,1\n-1,1,2\n0,1,3\n", {{-1, {1, 2}}, {0, {3}}}},
        GroupCase{"FirstIdZero", "0,1,1\n0,1,2\n", {{0, {1, 2}}}},
        GroupCase{"FirstIdOne", "1,1,1\n2,1,2\n", {{1, {1}}, {2, {2}}}},
        GroupCase{"FirstIdOneThenTheHighestInt", "1,1,1\n2147483647,1,2\n", {{1, {1}}, {2147483647, {2}}}},
        GroupCase{"DisabledRowsBeforeTheFirst", "9,0,x\n-5,0,x\n5,1,1\n", {{5, {1}}}}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

struct GroupFailure {
    const char* name;
    const char* text;
    const char* message;
};

class GroupedFailureTest : public DefLoadTest, public ::testing::WithParamInterface<GroupFailure> {};

TEST_P(GroupedFailureTest, EndsTheLoadWithItsFileInTheLog) {
    Write("Part.csv", GetParam().text);
    Def::Table<Part> table;
    EXPECT_EQ(Failure([&] { Def::Database::LoadGroupedTable("Part.csv", table); }), GetParam().message);
    EXPECT_TRUE(table.Empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, GroupedFailureTest,
    ::testing::Values(
        // A repeated id must follow its run directly.
        GroupFailure{"BackToAnEarlierId", "EntryId,Enabled,Value\n3,1,1\n5,1,2\n3,1,3\n",
                     "Entries are out of order | row[3] in definition[Part.csv]"},
        // The row number counts the disabled row before it.
        GroupFailure{"DecreaseAfterADisabledRow", "EntryId,Enabled,Value\n0,1,1\n7,0,2\n-1,1,3\n",
                     "Entries are out of order | row[3] in definition[Part.csv]"},
        // Below the -1 that ids start from, whatever comes after it.
        GroupFailure{"FirstIdMinusTwo", "EntryId,Enabled,Value\n-2,1,1\n-1,1,2\n-1,1,3\n",
                     "Entries are out of order | row[1] in definition[Part.csv]"},
        GroupFailure{"FirstIdAtTheLowestInt", "EntryId,Enabled,Value\n-2147483648,1,1\n2147483647,1,2\n",
                     "Entries are out of order | row[1] in definition[Part.csv]"},
        // Disabled rows before it do not make it the first: it is still below -1.
        GroupFailure{"FirstIdBelowMinusOneAfterDisabledRows", "EntryId,Enabled,Value\n9,0,x\n-5,1,1\n",
                     "Entries are out of order | row[2] in definition[Part.csv]"},
        GroupFailure{"BadId", "EntryId,Enabled,Value\n1,1,1\nx1,1,2\n",
                     "Unable to parse value[x1] | row[2] | column[0] | in definition[Part.csv]"},
        GroupFailure{"BadRecordCell", "EntryId,Enabled,Value\n1,1,1\n1,1,\n",
                     "Unable to parse value[] | row[2] | column[2] | in definition[Part.csv]"},
        GroupFailure{"NoEnabledColumn", "EntryId,Value\n1,2\n",
                     "There is no column with the name [Enabled] | row[1] | column[?] | in definition[Part.csv]"}),
    [](const ::testing::TestParamInfo<GroupFailure>& info) { return std::string(info.param.name); });

TEST_F(DefLoadTest, LinksGiveParentsTheirGroupsRecordsInFileOrder) {
    // Parent 2 has no group (an empty list), parent 4 is disabled (its group is
    // linked to nothing), group 8 has no parent, and the disabled record of group 1
    // is in neither the group nor the list.
    Write("Parents.csv", "EntryId,Enabled\n3,1\n1,1\n2,1\n4,0\n");
    Write("Parts.csv", "EntryId,Enabled,Value\n1,1,10\n1,0,11\n1,1,12\n1,1,13\n3,1,30\n4,1,40\n8,1,80\n");
    Def::Table<Parent> parents;
    Def::Table<Part> parts;
    Def::Database::LoadTable("Parents.csv", parents);
    Def::Database::LoadGroupedTable("Parts.csv", parts);
    Def::Database::LinkChildTable(parents, parts, &Parent::Parts);

    auto values = [&](std::int32_t id) {
        std::vector<std::int32_t> out;
        for (const PartRow* row : parents.Find(id)->Parts) out.push_back(row->Value);
        return out;
    };
    EXPECT_EQ(values(1), (std::vector<std::int32_t>{10, 12, 13}));
    EXPECT_EQ(values(2), (std::vector<std::int32_t>{}));
    EXPECT_EQ(values(3), (std::vector<std::int32_t>{30}));
    EXPECT_EQ(parents.Find(4), nullptr);
    ASSERT_NE(parts.Find(8), nullptr) << "an orphan group stays in its own table";
    ASSERT_NE(parts.Find(4), nullptr);

    // The links point at the records the child table owns.
    const Part* group = parts.Find(1);
    ASSERT_EQ(parents.Find(1)->Parts.size(), group->Rows.size());
    for (std::size_t i = 0; i < group->Rows.size(); ++i) EXPECT_EQ(parents.Find(1)->Parts[i], &group->Rows[i]);
}

TEST_F(DefLoadTest, AnEmptyChildTableLeavesEveryListEmpty) {
    Write("Parents.csv", "EntryId,Enabled\n1,1\n2,1\n");
    Write("Parts.csv", "EntryId,Enabled,Value\n");
    Def::Table<Parent> parents;
    Def::Table<Part> parts;
    Def::Database::LoadTable("Parents.csv", parents);
    Def::Database::LoadGroupedTable("Parts.csv", parts);
    Def::Database::LinkChildTable(parents, parts, &Parent::Parts);
    for (const Parent& row : parents) EXPECT_TRUE(row.Parts.empty());
}

TEST_F(DefLoadTest, AnOpenReaderLoadsThroughTheSamePath) {
    Def::CSV::Reader reader(Def::CSV::Reader::InMemory{}, std::string_view("EntryId,Enabled,Value\n2,1,20\n2,1,21\n"));
    Def::Table<Plain> table;
    EXPECT_EQ(Failure([&] { Def::Database::LoadTable(reader, "Memory.csv", table); }),
              "EntryId [2] exists more than once, only one occurrence allowed in definition[Memory.csv]");
}

}  // namespace
