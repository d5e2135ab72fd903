// The world, vehicle and gameplay-setting tables: their column lists read a
// file whose header is made from those lists, every listed column is required,
// the typed columns parse as their fields, and child groups reach their parents.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "definitions/columns.h"
#include "definitions/csvexception.h"
#include "definitions/database.h"
#include "definitions/definitions.h"
#include "definitions/defload.h"
#include "definitions/rows.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace {

using Def::Detail::ColumnType;

// Holds the name and type without the field pointer, so that lists of different rows, which are
// tuples of different types, can be walked by one ordinary loop.
struct ColumnInfo {
    std::string name;
    ColumnType type;
};

// Every column a file of Row holds: a group's own ones, then its records'.
template <class Row>
constexpr auto AllColumns() {
    // Only groups name a RecordType, so the choice is made at compile time and a plain row never
    // has to supply one. Group columns come first; the field checks below number the cells in that
    // same order.
    if constexpr (Def::Detail::IsGroup<Row>) return std::tuple_cat(Row::Columns(), Row::RecordType::Columns());
    else return Row::Columns();
}

// The place of a column in this vector, counted from 1, is the number that Cell turns into its
// value. The order therefore has to be that of AllColumns.
template <class Row>
std::vector<ColumnInfo> ColumnsOf() {
    std::vector<ColumnInfo> columns;
    // A fold over the comma runs from left to right, which keeps the order of the tuple.
    std::apply([&](const auto&... column) { (columns.push_back({column.name, column.type}), ...); }, AllColumns<Row>());
    return columns;
}

// A cell of the type whose value tells the column's position n (1 for the first).
std::string Cell(ColumnType type, int n) {
    // Neighbouring columns get different values, so a field that reads the wrong cell shows up.
    // Column 3 is "3" as an integer, "3.5" as a float and "3,4,5" in quotes as a vector.
    switch (type) {
        case ColumnType::Int:
        case ColumnType::Enum: return std::to_string(n);
        case ColumnType::Float: return std::to_string(n) + ".5";
        // Even positions are true: column 2 gives "1" and column 3 gives "0".
        case ColumnType::Bool: return n % 2 == 0 ? "1" : "0";
        case ColumnType::String: return "text " + std::to_string(n);
        // The quotes keep the commas inside one cell; without them the numbers would spread over
        // the following columns.
        case ColumnType::IntList: return "\"" + std::to_string(n) + "," + std::to_string(n + 1) + "\"";
        case ColumnType::Vec3:
            return "\"" + std::to_string(n) + "," + std::to_string(n + 1) + "," + std::to_string(n + 2) + "\"";
    }
    return "";
}

// The counterpart of Cell: it works out from n what the cell held and compares the parsed field
// with it. The branch follows the C++ type of the field, and is taken at compile time because a
// comparison for one type would not compile for another. The two functions have to change
// together.
template <class Field>
void ExpectField(const Field& field, int n, const std::string& name) {
    constexpr ColumnType type = Def::CSV::ColumnTypeOf<Field>();
    // The cast lets a scoped enumeration, which does not convert to a number by itself, be
    // compared with n.
    if constexpr (type == ColumnType::Enum) EXPECT_EQ(static_cast<std::int32_t>(field), n) << name;
    else if constexpr (type == ColumnType::Int) EXPECT_EQ(field, n) << name;
    else if constexpr (type == ColumnType::Float) EXPECT_FLOAT_EQ(field, n + 0.5f) << name;
    else if constexpr (type == ColumnType::Bool) EXPECT_EQ(field, n % 2 == 0) << name;
    else if constexpr (type == ColumnType::String) EXPECT_EQ(field, "text " + std::to_string(n)) << name;
    else if constexpr (type == ColumnType::IntList) EXPECT_EQ(field, (std::vector<std::int32_t>{n, n + 1})) << name;
    else {
        EXPECT_FLOAT_EQ(field.X, static_cast<float>(n)) << name;
        EXPECT_FLOAT_EQ(field.Y, static_cast<float>(n + 1)) << name;
        EXPECT_FLOAT_EQ(field.Z, static_cast<float>(n + 2)) << name;
    }
}

// Each field of the columns against the cell that Cell made for its position,
// counting from first.
template <class Object, class Columns>
void ExpectFields(const Object& object, const Columns& columns, int first) {
    int n = first;
    // Each column carries a pointer to its member, applied here to the object. The fold goes from
    // left to right, so n++ gives the columns their positions in list order.
    std::apply([&](const auto&... column) { (ExpectField(object.*column.field, n++, column.name), ...); }, columns);
}

// A file of the columns, with "Enabled" first and then Cell's values; the
// column named skip is left out and a column of its own is added when asked.
std::string FileOf(const std::vector<ColumnInfo>& columns, const std::string& skip = "", bool unlisted = false) {
    // "Enabled" is not part of the column lists, so it is written by hand and takes no position:
    // the first listed column is still number 1. The value 1 is needed because a disabled row
    // would not reach the table.
    std::string header = "Enabled";
    std::string row = "1";
    int n = 1;
    for (const ColumnInfo& column : columns) {
        // The position is counted before the skip, so leaving out one column does not change the
        // values of the others. Without the second of three columns the row still holds the values
        // for 1 and 3.
        const int position = n++;
        if (column.name == skip) continue;
        header += "," + column.name;
        row += "," + Cell(column.type, position);
    }
    if (unlisted) {
        // The extra cell holds text and a quoted comma: it would fail if it were parsed as a
        // number, and would make two cells if the quotes were not respected.
        header += ",NotAColumn";
        row += ",\"not, a number\"";
    }
    return header + "\n" + row + "\n";
}

// Sends the text to the loader that fits the row: groups gather several records under one row,
// plain rows stand alone. The reader is given a view of the text, which belongs to the caller and
// outlives the reader.
template <class Row>
void Load(const std::string& text, Def::Table<Row>& table) {
    Def::CSV::Reader reader(Def::CSV::Reader::InMemory{}, std::string_view(text));
    if constexpr (Def::Detail::IsGroup<Row>) Def::Database::LoadGroupedTable(reader, "Memory.csv", table);
    else Def::Database::LoadTable(reader, "Memory.csv", table);
}

// The failure text of loading text into a table of Row, empty when it loads.
template <class Row>
std::string LoadFailure(const std::string& text) {
    // Declared outside the try block so that the handler can still look at it. Only CSVException
    // is caught; another exception goes on to the test and fails it.
    Def::Table<Row> table;
    try {
        Load(text, table);
    } catch (const Def::CSV::CSVException& error) {
        // A non-fatal check, because the fatal ones return without a value and this function has
        // to return a string.
        EXPECT_TRUE(table.Empty()) << "a failed load keeps no row";
        return error.what();
    }
    return "";
}

// The game log goes to a folder of the test's own.
class WorldDefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no test works with folders
        // that were not set.
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(work_.path().string()));
    }

    testfiles::GameLogFolder work_;

private:
    // Declared after work_, so it is constructed later and destroyed earlier than that folder. The
    // order of the two declarations matters.
    testfiles::SavedFolders saved_;
};

// Row only gives each table its own fixture; the tests reach it as TypeParam. A row type added to
// the list below gets all the typed tests with no further code.
template <class Row>
class WorldTableTest : public WorldDefsTest {};

using WorldTables =
    ::testing::Types<Def::Apartment, Def::AppPlaces, Def::GameplaySetting, Def::Map, Def::MapLegend, Def::Outpost,
                     Def::OutpostInfluence, Def::Respawn, Def::RouteMenu, Def::RouteSubMenu, Def::Warzone,
                     Def::WeatherBase, Def::WeatherPart, Def::WorldInfo, Def::WorldModel, Def::Vehicle,
                     Def::VehicleArmor, Def::VehicleFx, Def::VehicleSeat>;
TYPED_TEST_SUITE(WorldTableTest, WorldTables);

// The header and the row come from the same column list that the loader uses, so this checks that
// each column is parsed with its type into its own field. In a group the record's numbers go on
// after the group's: with one group column, the record's first cell is number 2.
TYPED_TEST(WorldTableTest, AFileOfItsColumnsReadsEveryField) {
    Def::Table<TypeParam> table;
    ASSERT_NO_THROW(Load(FileOf(ColumnsOf<TypeParam>()), table));
    ASSERT_EQ(table.Size(), 1u);
    const TypeParam& row = table.Rows()[0];
    if constexpr (Def::Detail::IsGroup<TypeParam>) {
        ExpectFields(row, TypeParam::Columns(), 1);
        ASSERT_EQ(row.Rows.size(), 1u);
        ExpectFields(row.Rows[0], TypeParam::RecordType::Columns(),
                     1 + static_cast<int>(std::tuple_size_v<decltype(TypeParam::Columns())>));
    } else {
        ExpectFields(row, TypeParam::Columns(), 1);
    }
}

// Loads one file per column, each lacking just that column. "Enabled" is not in the list and so is
// not tried here.
TYPED_TEST(WorldTableTest, EveryListedColumnIsRequired) {
    const std::vector<ColumnInfo> columns = ColumnsOf<TypeParam>();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_GT(columns.size(), 1u) << "the table lists its columns";
    for (const ColumnInfo& column : columns) {
        const std::string failure = LoadFailure<TypeParam>(FileOf(columns, column.name));
        // rfind with start position 0 can match only at the very beginning, so a result of 0 means
        // that the message starts with this text.
        EXPECT_EQ(failure.rfind("There is no column with the name [" + column.name + "]", 0), 0u)
            << column.name << ": " << failure;
    }
}

TYPED_TEST(WorldTableTest, AnUnlistedColumnIsIgnored) {
    Def::Table<TypeParam> table;
    ASSERT_NO_THROW(Load(FileOf(ColumnsOf<TypeParam>(), "", true), table));
    EXPECT_EQ(table.Size(), 1u);
}

// The header with every column of Row and one row of the given cells by name;
// columns not given take Cell's value.
template <class Row>
std::string FileWith(const std::vector<std::pair<std::string, std::string>>& cells) {
    // Builds the same file as FileOf, but lets a test choose single cells. Given cells go in as
    // they are, so a value with commas needs its own quotes.
    std::string header = "Enabled";
    std::string row = "1";
    int n = 1;
    for (const ColumnInfo& column : ColumnsOf<Row>()) {
        // The count also moves on for columns whose cell is replaced, so the rest keep their usual
        // values.
        std::string cell = Cell(column.type, n++);
        // The search does not stop at a match: when a name is given twice, the last one wins. A
        // name that Row does not list has no effect and raises no error.
        for (const auto& [name, given] : cells)
            if (name == column.name) cell = given;
        header += "," + column.name;
        row += "," + cell;
    }
    return header + "\n" + row + "\n";
}

// Takes the names from the column list, so a vector column added to a table is tried without
// naming it in the test.
template <class Row>
std::vector<std::string> Vec3Columns() {
    std::vector<std::string> names;
    for (const ColumnInfo& column : ColumnsOf<Row>())
        if (column.type == ColumnType::Vec3) names.push_back(column.name);
    return names;
}

TEST_F(WorldDefsTest, Vec3ColumnsRefuseTwoNumbersAndAnEmptyCell) {
    // These two checks also make sure that the loops below have columns to go through.
    EXPECT_EQ(Vec3Columns<Def::WorldInfo>(), (std::vector<std::string>{"SkyStartRotation"}));
    EXPECT_EQ(Vec3Columns<Def::VehicleSeat>().size(), 5u);
    // Too few numbers, none at all and too many: a vector cell has to hold exactly three.
    for (const std::string bad : {"\"1,2\"", "", "\"1,2,3,4\""}) {
        for (const std::string& column : Vec3Columns<Def::WorldInfo>()) {
            const std::string failure = LoadFailure<Def::WorldInfo>(FileWith<Def::WorldInfo>({{column, bad}}));
            EXPECT_EQ(failure.rfind("Invalid vec3[", 0), 0u) << column << " " << bad << ": " << failure;
            // The message also says where the bad cell is; the only data row counts as row 1.
            EXPECT_NE(failure.find("| row[1] | column["), std::string::npos) << failure;
        }
        for (const std::string& column : Vec3Columns<Def::VehicleSeat>()) {
            const std::string failure = LoadFailure<Def::VehicleSeat>(FileWith<Def::VehicleSeat>({{column, bad}}));
            EXPECT_EQ(failure.rfind("Invalid vec3[", 0), 0u) << column << " " << bad << ": " << failure;
        }
    }
}

// An empty list is a valid value, unlike an empty vector or flag. It may be written as a bare
// empty cell, as here, or as an empty pair of quotes, as for the vehicle.
TEST_F(WorldDefsTest, EmptyIntListsLoadEmpty) {
    Def::Table<Def::Apartment> apartments;
    Load(FileWith<Def::Apartment>({{"AppPlaceIds", ""}}), apartments);
    ASSERT_EQ(apartments.Size(), 1u);
    EXPECT_TRUE(apartments.Rows()[0].AppPlaceIds.empty());

    Def::Table<Def::Vehicle> vehicles;
    Load(FileWith<Def::Vehicle>({{"SeatIds", "\"\""}}), vehicles);
    ASSERT_EQ(vehicles.Size(), 1u);
    EXPECT_TRUE(vehicles.Rows()[0].SeatIds.empty());
}

TEST_F(WorldDefsTest, SeatFlagsTakeOnlyOneAndZero) {
    for (const std::string column : {"ForceExternalCam", "ShowPlayer"}) {
        for (const auto& [cell, value] : {std::pair{"1", true}, std::pair{"0", false}}) {
            Def::Table<Def::VehicleSeat> seats;
            // Both flags are first given as 0, then the tested one is given again. FileWith lets
            // the last value win, so the other flag stays 0.
            Load(FileWith<Def::VehicleSeat>({{"ForceExternalCam", "0"}, {"ShowPlayer", "0"}, {column, cell}}), seats);
            ASSERT_EQ(seats.Size(), 1u);
            EXPECT_EQ(column == "ForceExternalCam" ? seats.Rows()[0].ForceExternalCam : seats.Rows()[0].ShowPlayer,
                      value);
        }
        // Numbers other than 0 and 1, words, an empty cell and a leading space are all refused;
        // nothing is trimmed or taken as true for being non-zero.
        for (const std::string bad : {"2", "true", "yes", "", " 1", "-1"}) {
            const std::string failure = LoadFailure<Def::VehicleSeat>(FileWith<Def::VehicleSeat>({{column, bad}}));
            EXPECT_EQ(failure.rfind("Unable to parse boolean value[", 0), 0u) << column << " [" << bad << "]: " << failure;
        }
    }
}

TEST_F(WorldDefsTest, WarzoneTypeIsAnIntWhereWorldTypesAreEnumerations) {
    // Checked when the test is compiled, so a change of one of these field types stops the build.
    static_assert(std::is_same_v<decltype(Def::Warzone::Type), std::int32_t>);
    static_assert(std::is_enum_v<decltype(Def::WorldInfo::Type)>);
    static_assert(std::is_enum_v<decltype(Def::Outpost::Type)>);
    static_assert(std::is_enum_v<decltype(Def::VehicleSeat::Type)>);
    Def::Table<Def::Warzone> warzones;
    // A negative number shows that the sign is read and that the value need not belong to a set of
    // names.
    Load(FileWith<Def::Warzone>({{"Type", "-7"}}), warzones);
    ASSERT_EQ(warzones.Size(), 1u);
    EXPECT_EQ(warzones.Rows()[0].Type, -7);
    EXPECT_EQ(LoadFailure<Def::Warzone>(FileWith<Def::Warzone>({{"Type", "x"}})).rfind("Unable to parse value[", 0),
              0u);
}

// A whole installation made from the column lists: every file of the master list
// has its header, the given ones their rows too.
class WorldDatabaseTest : public WorldDefsTest {
protected:
    // Has to run before CreateDatabase, which reads the files. Rows of one file keep the order in
    // which the test gives them.
    void WriteAll(const std::vector<std::pair<std::string, std::string>>& rows) {
        WriteSlots(rows, std::make_index_sequence<Def::kSlotCount>{});
    }
    // Runs after a failed fatal check too, and before the work folder is removed with the
    // fixture's members.
    void TearDown() override { Def::DestroyDatabase(); }

private:
    // The entries of the master list have different types, so they are visited by an index known
    // at compile time instead of by a loop.
    template <std::size_t... Slot>
    void WriteSlots(const std::vector<std::pair<std::string, std::string>>& rows, std::index_sequence<Slot...>) {
        (WriteSlot<Slot>(rows), ...);
    }
    template <std::size_t Slot>
    void WriteSlot(const std::vector<std::pair<std::string, std::string>>& rows) {
        using Entry = std::tuple_element_t<Slot, std::remove_cv_t<decltype(Def::kMasterList)>>;
        // Entries that are never read get no file, and their row type is not asked for.
        if constexpr (Entry::kind != Def::TableKind::NeverRead) {
            const std::string file(std::get<Slot>(Def::kMasterList).file);
            // A table without given rows still gets a file with its header, and loads as an empty
            // table.
            std::string text = "Enabled";
            for (const ColumnInfo& column : ColumnsOf<typename Entry::RowType>()) text += "," + column.name;
            text += "\n";
            // A file name that matches no entry of the master list is passed over silently, so a
            // misspelt name shows only as missing rows.
            for (const auto& [name, row] : rows)
                if (name == file) text += row + "\n";
            testfiles::WriteFile(work_ / "definitions" / file, text);
        }
    }
};

TEST_F(WorldDatabaseTest, ChildGroupsReachTheirParentsInFileOrder) {
    // The first cell of each row is "Enabled" and the next one the id or group key. The row with
    // part 9 is disabled and must not appear among the parts of base 4.
    WriteAll({
        {"WeatherBases.csv", "1,4,40,2"},
        {"WeatherBases.csv", "1,5,50,3"},
        {"WeatherParts.csv", "1,4,7,70"},
        {"WeatherParts.csv", "1,4,6,60"},
        {"WeatherParts.csv", "0,4,9,90"},
        {"WeatherParts.csv", "1,4,8,80"},
        {"Maps.csv", "1,2,3,4,5,6,1.0,2.0,3.0,4.0,5.0"},
        {"MapLegends.csv", "1,2,11,\"first\""},
        {"MapLegends.csv", "1,2,12,\"second\""},
        {"Outposts.csv", "1,3,\"Outpost\",1,0.5,2.5,4,1"},
        {"Outposts.csv", "0,8,\"Disabled\",1,0.5,2.5,4,1"},
        {"OutpostInfluences.csv", "1,3,10,20"},
        {"WorldInfo.csv", "1,101,\"Plaza One\",\"\",1,2,3,\"0,90,0\",0,1"},
        {"GameplaySettings.csv", "1,29,\"Setting\",1"},
    });
    // Everything below looks at the links made by this call, so the files have to be complete
    // before it.
    Def::CreateDatabase();

    // The parts by their own table and through their base's list, in file order.
    const Def::WeatherPart* part = Def::GetWeatherParts().Find(4);
    ASSERT_NE(part, nullptr);
    // Four parts were written for key 4 and one of them is disabled, which leaves three.
    ASSERT_EQ(part->Rows.size(), 3u);
    const Def::WeatherBase* base = Def::GetWeatherBases().Find(4);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(static_cast<std::int32_t>(base->TargetType), 2);
    ASSERT_EQ(base->Parts.size(), 3u);
    // The ids are deliberately out of order, so a list sorted by id would fail here.
    const std::int32_t ids[] = {7, 6, 8};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(base->Parts[i], &part->Rows[i]) << "the list points into the parts' own table";
        EXPECT_EQ(base->Parts[i]->Id, ids[i]);
        EXPECT_EQ(base->Parts[i]->Length, ids[i] * 10);
    }
    // Base 5 has no parts: it is still found, and its list is empty.
    ASSERT_NE(Def::GetWeatherBases().Find(5), nullptr);
    EXPECT_TRUE(Def::GetWeatherBases().Find(5)->Parts.empty());

    const Def::Map* map = Def::GetMaps().Find(2);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->Legends.size(), 2u);
    EXPECT_EQ(map->Legends[0]->Description, "first");
    EXPECT_EQ(map->Legends[1]->IconId, 12);
    // By world: the row's WorldId, not its own id.
    EXPECT_EQ(FindMapDef(3), map);
    EXPECT_EQ(FindMapDef(2), nullptr);

    const Def::Outpost* outpost = Def::GetOutposts().Find(3);
    ASSERT_NE(outpost, nullptr);
    ASSERT_EQ(outpost->Influences.size(), 1u);
    EXPECT_EQ(outpost->Influences[0]->MapSquareY, 20);
    EXPECT_EQ(Def::GetOutposts().Find(8), nullptr) << "a disabled row's id answers null";

    const Def::WorldInfo* world = Def::GetWorldInfo().Find(101);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->Name, "Plaza One");
    EXPECT_FLOAT_EQ(world->SkyStartRotation.Y, 90.0f);
    EXPECT_EQ(static_cast<std::int32_t>(world->Type), 1);
    ASSERT_NE(Def::GetGameplaySettings().Find(29), nullptr);
    EXPECT_FLOAT_EQ(Def::GetGameplaySettings().Find(29)->Value, 1.0f);
}

}  // namespace
