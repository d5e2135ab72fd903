// The item, equipment and crafting tables: every listed column is required and
// read into its field, the cell types these tables single out, the child lists
// and the item lookups.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/paths.h"
#include "definitions/csvexception.h"
#include "definitions/database.h"
#include "definitions/definitions.h"
#include "definitions/defload.h"
#include "definitions/itemcolumns.h"
#include "definitions/rows.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace {

using Def::CSV::CSVException;
using Def::CSV::Reader;
using Def::Detail::ColumnType;

// The names of a table's columns as its file carries them: the entry's own, then,
// for a grouped table, its row record's.
template <class Row>
std::vector<std::string> ColumnNames() {
    // The fold expression visits the column tuple from left to right, so the names come out in
    // declared order. ColumnTypes walks the same tuples the same way, and callers pair the two
    // results by index.
    std::vector<std::string> names;
    std::apply([&](const auto&... column) { (names.emplace_back(column.name), ...); }, Row::Columns());
    // A grouped table holds one entry per id with several records below it. Its line in the file
    // carries the columns of both, so the record's columns are appended after the entry's.
    if constexpr (Def::Detail::IsGroup<Row>)
        std::apply([&](const auto&... column) { (names.emplace_back(column.name), ...); },
                   Row::RecordType::Columns());
    return names;
}

// Must stay in step with ColumnNames: the type at index i belongs to the name at index i. Changing
// the order or the IsGroup branch in one of them would put cells of the wrong type under the
// headers that OneRowFile and ItemsFile write.
template <class Row>
std::vector<ColumnType> ColumnTypes() {
    std::vector<ColumnType> types;
    std::apply([&](const auto&... column) { (types.push_back(column.type), ...); }, Row::Columns());
    if constexpr (Def::Detail::IsGroup<Row>)
        std::apply([&](const auto&... column) { (types.push_back(column.type), ...); }, Row::RecordType::Columns());
    return types;
}

// A cell every column of the type accepts.
std::string GoodCell(ColumnType type) {
    // There is no default case, so a new ColumnType falls through to the empty cell at the end.
    // Give it a case here when a table starts to use it.
    switch (type) {
        case ColumnType::Int:
        case ColumnType::Enum: return "3";
        case ColumnType::Float: return "1.5";
        // A bool cell must be exactly 0 or 1, so the "3" used for numbers would fail to parse
        // here.
        case ColumnType::Bool: return "1";
        case ColumnType::String: return "text";
        // The list is quoted because its commas would otherwise split it into two cells and shift
        // the count of the row against the header.
        case ColumnType::IntList: return "\"1,2\"";
        case ColumnType::Vec3: return "\"1,2,3\"";
    }
    return "";
}

// A file of the table's columns (all but skipped) with one enabled row, and an
// unlisted column in the middle.
template <class Row>
std::string OneRowFile(const std::string& skipped) {
    const std::vector<std::string> names = ColumnNames<Row>();
    const std::vector<ColumnType> types = ColumnTypes<Row>();
    // "Enabled" is written by hand because the column lists do not contain it. The unlisted cell
    // has a comma inside its quotes, so a reader that split on it would give the row one cell more
    // than the header.
    std::string header = "Enabled,Unlisted";
    std::string row = "1,\"not, read\"";
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The column is left out of the header and of the row together. Both keep the same number
        // of cells, so the load fails for the missing name and not for a column count that doesn't
        // match.
        if (names[i] == skipped) continue;
        header += "," + names[i];
        row += "," + GoodCell(types[i]);
    }
    return header + "\n" + row + "\n";
}

// The loader is chosen at compile time from the row type: a group type goes through
// LoadGroupedTable, which gathers lines of one id into one entry, and a plain one through
// LoadTable. Tests can therefore pass either kind without saying which.
template <class Row>
void LoadFromText(const std::string& text, Def::Table<Row>& table) {
    Reader reader(Reader::InMemory{}, text);
    if constexpr (Def::Detail::IsGroup<Row>) Def::Database::LoadGroupedTable(reader, "Test.csv", table);
    else Def::Database::LoadTable(reader, "Test.csv", table);
}

// One fixture instance is made per test and per row type, so no test sees the log folder object of
// another.
template <class Row>
class ItemsTableColumns : public ::testing::Test {
protected:
    testfiles::GameLogFolder logs_;
};

using ItemsTables =
    ::testing::Types<Def::Armor, Def::ArmorModifier, Def::BlueprintPiece, Def::Implant, Def::ImplantModifier,
                     Def::Item, Def::ItemRestriction, Def::ItemContainer, Def::ItemContainerChild, Def::ItemGroup,
                     Def::ItemModifier, Def::ItemModifierQualifier, Def::ItemOverlay, Def::ItemPlan,
                     Def::ItemPlanItem, Def::Recycle>;
// The typed tests below are instantiated once for each type in ItemsTables. A table added to that
// list is covered without further code, as long as GoodCell has a cell for its column types.
TYPED_TEST_SUITE(ItemsTableColumns, ItemsTables);

TYPED_TEST(ItemsTableColumns, EveryListedColumnIsRequiredAndAnUnlistedOneIgnored) {
    Def::Table<TypeParam> loaded;
    // The complete file has to load first. Otherwise a failure in the loop below could come from a
    // bad cell and would say nothing about the column that was left out.
    ASSERT_NO_THROW(LoadFromText(OneRowFile<TypeParam>(""), loaded));
    EXPECT_EQ(loaded.Size(), 1u);

    const std::vector<std::string> names = ColumnNames<TypeParam>();
    EXPECT_GT(names.size(), 1u) << "a table of these Parts has columns beside its id";
    for (const std::string& name : names) {
        // A new table for each name, so that the check for emptiness after the load speaks of this
        // load alone.
        Def::Table<TypeParam> table;
        // Caught by hand and not with a throw assertion, because the text of the error is compared
        // too. A load that wrongly succeeds is recorded without ending the loop, so one run
        // reports the columns that are not required.
        try {
            LoadFromText(OneRowFile<TypeParam>(name), table);
            ADD_FAILURE() << "the load without [" << name << "] did not fail";
        } catch (const CSVException& error) {
            // Rows are counted from the header as row 0, so row[1] is the first data row. The
            // column has no number, since a name that is not in the header has no position.
            EXPECT_EQ(std::string(error.what()), "There is no column with the name [" + name + "] | row[1] | column[?] |");
        }
        // A failed load must leave nothing behind, not even a part of the row it was reading.
        EXPECT_TRUE(table.Empty()) << name;
    }
}

// One row of every table, written with the column names as the files carry them,
// and the fields it must give.
struct RowCase {
    // The name becomes the last part of the test's name, so it must be unique in the list and made
    // of letters, digits or underscores.
    const char* name;
    const char* text;
    std::function<void(const char* text)> check;
};

// Turns a check on one row type into a function of the file text. The row type disappears from the
// signature, which is what lets cases for sixteen different tables share one vector.
template <class Row>
auto Check(std::function<void(const Row&)> check) {
    // The check is captured by value: the parameter is gone by the time the test runs the returned
    // function.
    return [check](const char* text) {
        Def::Table<Row> table;
        ASSERT_NO_THROW(LoadFromText(text, table));
        // One entry is expected even where the text has two data lines, because lines with the
        // same id merge in a grouped table. The assertion leaves the lambda on a mismatch, so
        // begin() is not dereferenced on an empty table.
        ASSERT_EQ(table.Size(), 1u);
        check(*table.begin());
    };
}

// Collects one field of the records in their stored order. Comparing the whole vector checks the
// number of records, their values and their order in one step.
template <class Record>
std::vector<std::int32_t> Ints(const std::vector<Record>& records, std::int32_t Record::*field) {
    std::vector<std::int32_t> values;
    for (const Record& record : records) values.push_back(record.*field);
    return values;
}

// A function-local static is built on the first call, so the list does not depend on the order in
// which globals are initialised.
const std::vector<RowCase>& RowCases() {
    static const std::vector<RowCase> cases{
        {"Armors", "EntryId,Enabled,Type\n4,1,-2\n", Check<Def::Armor>([](const Def::Armor& row) {
             EXPECT_EQ(row.EntryId, 4);
             // The cast is needed to compare the enum with a number. The negative value also shows
             // that the sign survives the reading.
             EXPECT_EQ(static_cast<std::int32_t>(row.Type), -2);
             // Loading a single table links nothing. The child lists are filled when
             // CreateDatabase has the parent and the child table together.
             EXPECT_TRUE(row.Modifiers.empty());
         })},
        {"ArmorModifiers", "EntryId,Enabled,Target,Value\n4,1,9,0.25\n4,1,10,-1.5\n",
         Check<Def::ArmorModifier>([](const Def::ArmorModifier& entry) {
             EXPECT_EQ(entry.EntryId, 4);
             // Both lines carry id 4, so they become one entry with two records: 9 with 0.25 and
             // 10 with -1.5.
             ASSERT_EQ(entry.Rows.size(), 2u);
             EXPECT_EQ(Ints(entry.Rows, &Def::Detail::ArmorModifierRow::Target), (std::vector<std::int32_t>{9, 10}));
             EXPECT_FLOAT_EQ(entry.Rows[0].Value, 0.25f);
             EXPECT_FLOAT_EQ(entry.Rows[1].Value, -1.5f);
         })},
        {"BlueprintPieces", "EntryId,Enabled,ItemIds\n8,1,\"{11, 12, 13}\"\n",
         Check<Def::BlueprintPiece>([](const Def::BlueprintPiece& row) {
             EXPECT_EQ(row.EntryId, 8);
             // The cell has braces and spaces around its numbers, and neither reaches the values.
             // The Recycle case below gives its list without them.
             EXPECT_EQ(row.ItemIds, (std::vector<std::int32_t>{11, 12, 13}));
         })},
        {"Implants", "EntryId,Enabled,Duration,Type\n6,1,30.5,7\n", Check<Def::Implant>([](const Def::Implant& row) {
             EXPECT_FLOAT_EQ(row.Duration, 30.5f);
             EXPECT_EQ(static_cast<std::int32_t>(row.Type), 7);
         })},
        {"ImplantModifiers", "EntryId,Enabled,Target,Value\n6,1,3,2.5\n",
         Check<Def::ImplantModifier>([](const Def::ImplantModifier& entry) {
             ASSERT_EQ(entry.Rows.size(), 1u);
             EXPECT_EQ(entry.Rows[0].Target, 3);
             EXPECT_FLOAT_EQ(entry.Rows[0].Value, 2.5f);
         })},
        {"Items",
         "EntryId,Enabled,Name,TechLevel,Value1,Value2,Value3,Stackable,Tracked,Weight,BasePrice,DescriptionId,"
         "TraderGroupId,LootGroupId,SpecialItemPartId,ItemQualifier,DropModelId,BitmapId,BitmapSubId,BitmapSizeX,"
         "BitmapSizeY,ShortName,Grade,IsPublic,Type,GfxMods,Flags\n"
         "12,1,Plasma cutter,3,1,2,3,1,0,2.75,400,5,6,7,8,9,10,11,12,13,14,PCut,15,1,16,17,18\n",
         Check<Def::Item>([](const Def::Item& row) {
             EXPECT_EQ(row.EntryId, 12);
             EXPECT_EQ(row.Name, "Plasma cutter");
             EXPECT_EQ(row.TechLevel, 3);
             EXPECT_EQ((std::vector<std::int32_t>{row.Value1, row.Value2, row.Value3}),
                       (std::vector<std::int32_t>{1, 2, 3}));
             // The two neighbouring flags get different values, 1 and 0, so reading one into the
             // other's field would show.
             EXPECT_TRUE(row.Stackable);
             EXPECT_FALSE(row.Tracked);
             EXPECT_FLOAT_EQ(row.Weight, 2.75f);
             // The numbers from DescriptionId to BitmapSizeY run from 5 to 14 without a repeat,
             // and Grade, Type, GfxMods and Flags go on with 15 to 18. A column read into its
             // neighbour's field therefore gives a wrong number.
             EXPECT_EQ((std::vector<std::int32_t>{row.BasePrice, row.DescriptionId, row.TraderGroupId,
                                                  row.LootGroupId, row.SpecialItemPartId, row.ItemQualifier,
                                                  row.DropModelId, row.BitmapId, row.BitmapSubId, row.BitmapSizeX,
                                                  row.BitmapSizeY}),
                       (std::vector<std::int32_t>{400, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
             EXPECT_EQ(row.ShortName, "PCut");
             EXPECT_EQ(row.Grade, 15);
             EXPECT_TRUE(row.IsPublic);
             EXPECT_EQ(static_cast<std::int32_t>(row.Type), 16);
             EXPECT_EQ(static_cast<std::int32_t>(row.GfxMods), 17);
             EXPECT_EQ(static_cast<std::int32_t>(row.Flags), 18);
         })},
        {"ItemRestrictions", "EntryId,Enabled,Target,Value\n12,1,1,20\n12,1,2,30\n",
         Check<Def::ItemRestriction>([](const Def::ItemRestriction& entry) {
             // Target and Value are compared as separate lists, but equal positions belong to one
             // record: 1 goes with 20 and 2 with 30.
             EXPECT_EQ(Ints(entry.Rows, &Def::Detail::ItemRestrictionRow::Target), (std::vector<std::int32_t>{1, 2}));
             EXPECT_EQ(Ints(entry.Rows, &Def::Detail::ItemRestrictionRow::Value), (std::vector<std::int32_t>{20, 30}));
         })},
        {"ItemContainers", "EntryId,Enabled,ItemsAtOnce,RespawnTime\n3,1,4,600\n",
         Check<Def::ItemContainer>([](const Def::ItemContainer& row) {
             EXPECT_EQ(row.ItemsAtOnce, 4);
             EXPECT_EQ(row.RespawnTime, 600);
         })},
        {"ItemContainerChildren", "EntryId,Enabled,Id,Quality,Chance\n3,1,12,0.5,25\n",
         Check<Def::ItemContainerChild>([](const Def::ItemContainerChild& entry) {
             ASSERT_EQ(entry.Rows.size(), 1u);
             EXPECT_EQ(entry.Rows[0].Id, 12);
             EXPECT_FLOAT_EQ(entry.Rows[0].Quality, 0.5f);
             EXPECT_EQ(entry.Rows[0].Chance, 25);
         })},
        {"ItemGroups", "EntryId,Enabled,Name\n2,1,Tools\n",
         Check<Def::ItemGroup>([](const Def::ItemGroup& row) { EXPECT_EQ(row.Name, "Tools"); })},
        {"ItemModifiers", "EntryId,Enabled,ItemType,BaseBuildTime,NamePrefix,ModIconId\n5,1,16,12.5,Heavy,44\n",
         Check<Def::ItemModifier>([](const Def::ItemModifier& row) {
             EXPECT_EQ(row.ItemType, 16);
             EXPECT_FLOAT_EQ(row.BaseBuildTime, 12.5f);
             EXPECT_EQ(row.NamePrefix, "Heavy");
             EXPECT_EQ(row.ModIconId, 44);
         })},
        {"ItemModifierQualifiers", "EntryId,Enabled,QualifierId,QualifierAdd,QualifierScale\n5,1,2,-3,1.25\n",
         Check<Def::ItemModifierQualifier>([](const Def::ItemModifierQualifier& entry) {
             ASSERT_EQ(entry.Rows.size(), 1u);
             EXPECT_EQ(entry.Rows[0].QualifierId, 2);
             // A negative addend and a fractional scale in one row: swapping the two columns would
             // fail to match either field.
             EXPECT_EQ(entry.Rows[0].QualifierAdd, -3);
             EXPECT_FLOAT_EQ(entry.Rows[0].QualifierScale, 1.25f);
         })},
        {"ItemOverlays", "EntryId,Enabled,BitmapId,Size,Frames,Fps,BlendMode\n1,1,20,32,8,12,2\n",
         Check<Def::ItemOverlay>([](const Def::ItemOverlay& row) {
             EXPECT_EQ((std::vector<std::int32_t>{row.BitmapId, row.Size, row.Frames, row.Fps}),
                       (std::vector<std::int32_t>{20, 32, 8, 12}));
             EXPECT_EQ(static_cast<std::int32_t>(row.BlendMode), 2);
         })},
        {"ItemPlans", "EntryId,Enabled,TargetItemId,BuildTime\n9,1,12,4.5\n",
         Check<Def::ItemPlan>([](const Def::ItemPlan& row) {
             EXPECT_EQ(row.TargetItemId, 12);
             EXPECT_FLOAT_EQ(row.BuildTime, 4.5f);
         })},
        {"ItemPlanItems", "EntryId,Enabled,ItemId,QualifierId\n9,1,13,1\n9,1,14,2\n",
         Check<Def::ItemPlanItem>([](const Def::ItemPlanItem& entry) {
             EXPECT_EQ(Ints(entry.Rows, &Def::Detail::ItemPlanItemRow::ItemId), (std::vector<std::int32_t>{13, 14}));
             EXPECT_EQ(Ints(entry.Rows, &Def::Detail::ItemPlanItemRow::QualifierId),
                       (std::vector<std::int32_t>{1, 2}));
         })},
        {"Recycle", "EntryId,Enabled,ResultItemId,BuildTime,ItemIds\n2,1,12,90,\"13,14\"\n",
         Check<Def::Recycle>([](const Def::Recycle& row) {
             EXPECT_EQ(row.ResultItemId, 12);
             EXPECT_EQ(row.BuildTime, 90);
             EXPECT_EQ(row.ItemIds, (std::vector<std::int32_t>{13, 14}));
         })},
    };
    return cases;
}

class ItemsRowTest : public ::testing::TestWithParam<RowCase> {
protected:
    testfiles::GameLogFolder logs_;
};

// Each case runs as a test of its own, so a table that fails does not keep the others from being
// checked.
TEST_P(ItemsRowTest, ReadsEveryColumnIntoItsField) { GetParam().check(GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Tables, ItemsRowTest, ::testing::ValuesIn(RowCases()),
                         [](const ::testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

// Loads the text and returns what the failure says, or "" when it loaded.
template <class Row>
std::string LoadError(const std::string& text) {
    // The table is local, so a caller learns only whether and how the load failed. Tests that look
    // at the rows call LoadFromText themselves.
    Def::Table<Row> table;
    try {
        LoadFromText(text, table);
    } catch (const CSVException& error) {
        // Checked here so that every failing text given to this helper also proves that a failed
        // load adds no row.
        EXPECT_TRUE(table.Empty());
        return error.what();
    }
    return "";
}

// An Items file of every listed column, after "Enabled" and an unlisted column,
// with one enabled row whose cell of the named column is the one given.
std::string ItemsFile(const std::string& column, const std::string& cell) {
    const std::vector<std::string> names = ColumnNames<Def::Item>();
    const std::vector<ColumnType> types = ColumnTypes<Def::Item>();
    std::string header = "Enabled,Unlisted";
    std::string row = "1,0";
    for (std::size_t i = 0; i < names.size(); ++i) {
        header += "," + names[i];
        // The given cell goes in as it stands, without quoting, so a cell with a comma must bring
        // its own quotes. The column name must be spelled as listed: a name that matches none
        // leaves a row of good cells.
        row += "," + (names[i] == column ? cell : GoodCell(types[i]));
    }
    return header + "\n" + row + "\n";
}

// Rows of an Items file as ItemsFile writes them: the row alone.
std::string ItemsRow(const std::string& id) {
    const std::string file = ItemsFile("EntryId", id);
    // Cuts after the first newline, which ends the header, and keeps the newline at the end of the
    // row. The result can be appended directly to an ItemsFile text.
    return file.substr(file.find('\n') + 1);
}

class ItemsCellTest : public ::testing::Test {
protected:
    testfiles::GameLogFolder logs_;
};

TEST_F(ItemsCellTest, StackableTakesOnlyOneAndZero) {
    // "Stackable" is the 7th listed column and the 9th of the file.
    EXPECT_EQ(LoadError<Def::Item>(ItemsFile("Stackable", "0")), "");
    EXPECT_EQ(LoadError<Def::Item>(ItemsFile("Stackable", "1")), "");
    // Columns are numbered from 0 in the error, so the ninth column of the file is column[8]. The
    // comparison is exact: no spaces are trimmed, and "01" is not taken as 1.
    for (const char* cell : {"2", "true", "yes", "", "01", " 1", "-1"})
        EXPECT_EQ(LoadError<Def::Item>(ItemsFile("Stackable", cell)),
                  "Unable to parse boolean value[" + std::string(cell) + "] | row[1] | column[8] |")
            << cell;
}

TEST_F(ItemsCellTest, ItemTypeIsAnEnumStoredUnchecked) {
    // Zero, a negative number and the largest 32-bit value come back as written, so the loader
    // sets no range. Code that switches on Type has to expect values without an enumerator.
    for (const std::int32_t value : {0, -7, 2147483647}) {
        Def::Table<Def::Item> table;
        LoadFromText(ItemsFile("Type", std::to_string(value)), table);
        ASSERT_EQ(table.Size(), 1u);
        // The cast on the next line would also compile if the field were a plain int, so only this
        // assertion holds the field to an enum.
        static_assert(std::is_enum_v<decltype(Def::Item::Type)>);
        EXPECT_EQ(static_cast<std::int32_t>(table.begin()->Type), value);
    }
    // Type is the 24th listed column. With the two columns in front it is the 26th of the file,
    // which is column[25] counted from 0.
    EXPECT_EQ(LoadError<Def::Item>(ItemsFile("Type", "pistol")), "Unable to parse value[pistol] | row[1] | column[25] |");
    // Item modifiers name an item type as a plain int.
    static_assert(std::is_same_v<decltype(Def::ItemModifier::ItemType), std::int32_t>);
}

TEST_F(ItemsCellTest, ItemIdsNeedsQuotesForMoreThanOneId) {
    // The reader counts the cells up to the first surplus one, which a trailing comma may give.
    EXPECT_EQ(LoadError<Def::BlueprintPiece>("EntryId,Enabled,ItemIds\n1,1,11,12,13\n"),
              "Column count(4) on row[1] doesn't match the header (3)");
    // The row has seven cells against a header of five, yet the message says 6: counting stops at
    // the first cell too many. The pieces row above has five cells against three and reports 4 in
    // the same way.
    EXPECT_EQ(LoadError<Def::Recycle>("EntryId,Enabled,ResultItemId,BuildTime,ItemIds\n1,1,5,6,11,12,13\n"),
              "Column count(6) on row[1] doesn't match the header (5)");
    // One id needs no quotes, none gives an empty list.
    Def::Table<Def::BlueprintPiece> pieces;
    // Three forms of the cell: one bare id, nothing after the last comma, and a pair of quotes
    // with nothing between them.
    LoadFromText("EntryId,Enabled,ItemIds\n1,1,11\n2,1,\n3,1,\"\"\n", pieces);
    EXPECT_EQ(pieces.Find(1)->ItemIds, (std::vector<std::int32_t>{11}));
    EXPECT_TRUE(pieces.Find(2)->ItemIds.empty());
    EXPECT_TRUE(pieces.Find(3)->ItemIds.empty());
    Def::Table<Def::Recycle> recycle;
    // The comma after 6 matters: it makes the fifth, empty cell that the header asks for.
    LoadFromText("EntryId,Enabled,ResultItemId,BuildTime,ItemIds\n1,1,5,6,\n", recycle);
    EXPECT_TRUE(recycle.Find(1)->ItemIds.empty());
}

// The whole database over a folder of definition files: every file header only
// but the ones a test writes.
class ItemsDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing the search folders and then setting the base folder leaves the work folder as
        // the place where definitions are looked up. Both must happen before CreateDatabase.
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(work_.path().string()));
        // Runs before the test body, so a file the test writes afterwards replaces the header-only
        // one.
        std::apply([&](const auto&... slot) { (WriteHeaderOnly(slot), ...); }, Def::kMasterList);
    }
    // Also runs after a test that has already destroyed the database itself, so destroying it
    // twice must stay harmless.
    void TearDown() override { Def::DestroyDatabase(); }

    template <class Slot>
    void WriteHeaderOnly(const Slot& slot) {
        // Two columns are enough here although the tables require more: a missing column is
        // reported with the first data row, and these files have none. Slots marked NeverRead get
        // no file.
        if (Slot::kind != Def::TableKind::NeverRead) Write(std::string(slot.file), "EntryId,Enabled\n");
    }
    void Write(const std::string& file, const std::string& text) {
        testfiles::WriteFile(work_ / "definitions" / file, text);
    }

    testfiles::GameLogFolder work_;

private:
    // Declared after work_, so it is destroyed before it.
    testfiles::SavedFolders saved_;
};

// The counterpart of Ints for a parent's child list, which holds pointers to records and not the
// records. The pointers must not be null.
template <class Record>
std::vector<std::int32_t> Linked(const std::vector<const Record*>& list, std::int32_t Record::*field) {
    std::vector<std::int32_t> values;
    for (const Record* record : list) values.push_back(record->*field);
    return values;
}

TEST_F(ItemsDatabaseTest, ChildListsHoldTheirGroupsRecordsInFileOrder) {
    // Items 1 and 2, only 1 restricted; restriction group 7 has no item.
    Write("Items.csv", ItemsFile("EntryId", "1") + ItemsRow("2"));
    // The targets of group 1 are out of numeric order on purpose of the check: 3, 1, 9, 2, with 9
    // disabled. The list must read 3, 1, 2, which neither sorting nor keeping the disabled line
    // would give.
    Write("ItemRestrictions.csv", "EntryId,Enabled,Target,Value\n1,1,3,30\n1,1,1,10\n1,0,9,90\n1,1,2,20\n7,1,5,50\n");
    Write("ItemContainers.csv", "EntryId,Enabled,ItemsAtOnce,RespawnTime\n4,1,1,60\n");
    // The ids again descend, 12 before 11, so a sorted list could not pass for file order. The
    // modifier, plan and armour children below do the same.
    Write("ItemContainerChildren.csv", "EntryId,Enabled,Id,Quality,Chance\n4,1,12,1,50\n4,1,11,0.5,25\n");
    Write("ItemModifiers.csv", "EntryId,Enabled,ItemType,BaseBuildTime,NamePrefix,ModIconId\n5,1,1,1,Heavy,0\n");
    Write("ItemModifierQualifiers.csv",
          "EntryId,Enabled,QualifierId,QualifierAdd,QualifierScale\n5,1,2,0,1\n5,1,1,0,1\n");
    Write("ItemPlans.csv", "EntryId,Enabled,TargetItemId,BuildTime\n9,1,1,1\n");
    Write("ItemPlanItems.csv", "EntryId,Enabled,ItemId,QualifierId\n9,1,2,0\n9,1,1,0\n");
    Write("Armors.csv", "EntryId,Enabled,Type\n3,1,0\n");
    Write("ArmorModifiers.csv", "EntryId,Enabled,Target,Value\n3,1,8,1\n3,1,6,1\n");
    Write("Implants.csv", "EntryId,Enabled,Duration,Type\n2,1,1,0\n");
    Write("ImplantModifiers.csv", "EntryId,Enabled,Target,Value\n2,1,4,1\n2,1,5,1\n");
    // Comes after the last Write, because this call reads the files and then links parents to
    // their children.
    Def::CreateDatabase();

    const Def::Item* item = FindItemDef(1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Linked(item->Restrictions, &Def::Detail::ItemRestrictionRow::Target),
              (std::vector<std::int32_t>{3, 1, 2}));
    ASSERT_NE(FindItemDef(2), nullptr);
    // A parent without a group in the child table gets an empty list, and the load does not fail.
    EXPECT_TRUE(FindItemDef(2)->Restrictions.empty());
    // The group without an item is loaded, linked to nothing.
    ASSERT_NE(Def::GetItemRestrictions().Find(7), nullptr);
    // The addresses are compared, not the values. The list borrows the child table's records, so
    // its pointers are good only while that table stays as it is.
    EXPECT_EQ(Def::GetItemRestrictions().Find(1)->Rows.data(), item->Restrictions.front())
        << "the list points into the child table";

    const Def::ItemContainer* container = FindItemContainerDef(4);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(Linked(container->Children, &Def::Detail::ItemContainerChildRow::Id),
              (std::vector<std::int32_t>{12, 11}));
    EXPECT_EQ(Linked(Def::GetItemModifiers().Find(5)->Qualifiers, &Def::Detail::ItemModifierQualifierRow::QualifierId),
              (std::vector<std::int32_t>{2, 1}));
    EXPECT_EQ(Linked(Def::GetItemPlans().Find(9)->Items, &Def::Detail::ItemPlanItemRow::ItemId),
              (std::vector<std::int32_t>{2, 1}));
    EXPECT_EQ(Linked(Def::GetArmors().Find(3)->Modifiers, &Def::Detail::ArmorModifierRow::Target),
              (std::vector<std::int32_t>{8, 6}));
    EXPECT_EQ(Linked(Def::GetImplants().Find(2)->Modifiers, &Def::Detail::ImplantModifierRow::Target),
              (std::vector<std::int32_t>{4, 5}));
}

TEST_F(ItemsDatabaseTest, LookupsAnswerEnabledRowsOnly) {
    // Row 2's cells are unreadable: a disabled row is skipped unread.
    std::string items = ItemsFile("EntryId", "1") + "0";
    // The row starts with the 0 for "Enabled". One cell for the unlisted column and one for each
    // listed column follow, which makes the row as wide as the header. No cell could be read as a
    // number, so the load succeeds only if the row is skipped before parsing.
    for (std::size_t i = 0; i < ColumnNames<Def::Item>().size() + 1; ++i) items += ",x";
    Write("Items.csv", items + "\n");
    Write("ItemContainers.csv", "EntryId,Enabled,ItemsAtOnce,RespawnTime\n4,1,1,60\n5,0,x,y\n");
    Def::CreateDatabase();

    ASSERT_NE(FindItemDef(1), nullptr);
    // The finder gives the address of the row inside the table, not a copy.
    EXPECT_EQ(FindItemDef(1), Def::GetItems().Find(1));
    EXPECT_EQ(FindItemDef(2), nullptr);
    EXPECT_EQ(FindItemDef(3), nullptr);
    ASSERT_NE(FindItemContainerDef(4), nullptr);
    EXPECT_EQ(FindItemContainerDef(4)->RespawnTime, 60);
    EXPECT_EQ(FindItemContainerDef(5), nullptr);

    // Row pointers taken before this call must not be used after it. The finders themselves may
    // still be called and answer null.
    Def::DestroyDatabase();
    EXPECT_EQ(FindItemDef(1), nullptr) << "no database, no rows";
    EXPECT_EQ(FindItemContainerDef(4), nullptr);
}

}  // namespace
