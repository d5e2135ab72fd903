// The character, skill, profession and faction tables: every listed column is
// required and read into its field, child lists link in order, and the lookups
// find their rows. Headers and rows are built from the row classes' own column lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/paths.h"
#include "definitions/charactercolumns.h"
#include "definitions/csvexception.h"
#include "definitions/database.h"
#include "definitions/definitions.h"
#include "definitions/defload.h"
#include "definitions/masterlist.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace {

using Def::Detail::ColumnType;

// The entry's columns, then (for a grouped table) its row record's.
template <class Row>
constexpr auto AllColumns() {
    if constexpr (Def::Detail::IsGroup<Row>) return std::tuple_cat(Row::Columns(), Row::RecordType::Columns());
    else return Row::Columns();
}

template <class Row>
std::vector<std::string> ColumnNames() {
    std::vector<std::string> names;
    std::apply([&](const auto&... column) { (names.emplace_back(column.name), ...); }, AllColumns<Row>());
    return names;
}

template <class Row>
std::string FileOf() {
    std::string file;
    std::apply(
        [&](const auto&... slot) {
            ((std::is_same_v<typename std::decay_t<decltype(slot)>::RowType, Row> ? void(file = slot.file) : void()),
             ...);
        },
        Def::kMasterList);
    return file;
}

// A valid cell of the column at position i, different for every position.
std::string Cell(ColumnType type, int i) {
    const std::string n = std::to_string(i);
    switch (type) {
        case ColumnType::Int:
        case ColumnType::Enum: return std::to_string(100 + i);
        case ColumnType::Float: return n + ".5";
        case ColumnType::Bool: return i % 2 ? "1" : "0";
        case ColumnType::String: return "text" + n;
        case ColumnType::IntList: return "\"" + n + ", " + std::to_string(i + 1) + "\"";
        case ColumnType::Vec3: return "\"" + n + "," + n + "," + n + "\"";
    }
    return "";
}

template <class Row>
std::vector<ColumnType> ColumnTypes() {
    std::vector<ColumnType> types;
    std::apply([&](const auto&... column) { (types.push_back(column.type), ...); }, AllColumns<Row>());
    return types;
}

// A header of every listed column but the one skipped, "Enabled" last, and one
// enabled row of the cells above; cells named in overrides replace those.
template <class Row>
std::string File(const std::string& skip = "", const std::vector<std::map<std::string, std::string>>& rows = {{}},
                 const std::string& extraHeader = "", const std::string& extraCell = "") {
    const std::vector<std::string> names = ColumnNames<Row>();
    const std::vector<ColumnType> types = ColumnTypes<Row>();
    for (const auto& row : rows)
        for (const auto& [name, cell] : row)
            if (std::find(names.begin(), names.end(), name) == names.end() && name != "Enabled")
                ADD_FAILURE() << name << " is not a column of " << FileOf<Row>();
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] != skip) text += names[i] + ",";
    text += extraHeader.empty() ? "Enabled\n" : "Enabled," + extraHeader + "\n";
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == skip) continue;
            const auto over = row.find(names[i]);
            text += (over != row.end() ? over->second : Cell(types[i], static_cast<int>(i))) + ",";
        }
        const auto enabled = row.find("Enabled");
        text += enabled != row.end() ? enabled->second : "1";
        text += extraCell.empty() ? "\n" : "," + extraCell + "\n";
    }
    return text;
}

template <class Row>
void Load(Def::Table<Row>& table) {
    if constexpr (Def::Detail::IsGroup<Row>) Def::Database::LoadGroupedTable(FileOf<Row>(), table);
    else Def::Database::LoadTable(FileOf<Row>(), table);
}

// Each field of the row holds the cell File() wrote at its column's position.
template <class Row, class Columns>
void ExpectCells(const Row& row, const Columns& columns, int first) {
    int i = first;
    std::apply(
        [&](const auto&... column) {
            (
                [&] {
                    const auto& field = row.*column.field;
                    using Field = std::decay_t<decltype(field)>;
                    const std::string name = column.name;
                    if constexpr (std::is_enum_v<Field>) EXPECT_EQ(static_cast<std::int32_t>(field), 100 + i) << name;
                    else if constexpr (std::is_same_v<Field, bool>) EXPECT_EQ(field, i % 2 == 1) << name;
                    else if constexpr (std::is_same_v<Field, std::int32_t>) EXPECT_EQ(field, 100 + i) << name;
                    else if constexpr (std::is_same_v<Field, float>) EXPECT_FLOAT_EQ(field, i + 0.5f) << name;
                    else if constexpr (std::is_same_v<Field, std::string>) EXPECT_EQ(field, "text" + std::to_string(i)) << name;
                    else if constexpr (std::is_same_v<Field, std::vector<std::int32_t>>)
                        EXPECT_EQ(field, (std::vector<std::int32_t>{i, i + 1})) << name;
                    else {
                        EXPECT_FLOAT_EQ(field.x, static_cast<float>(i)) << name;
                        EXPECT_FLOAT_EQ(field.z, static_cast<float>(i)) << name;
                    }
                    ++i;
                }(),
                ...);
        },
        columns);
}

class CharactersDefsBase : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(work_.path().string()));
    }
    void TearDown() override { Def::DestroyDatabase(); }

public:
    void Write(const std::string& file, const std::string& text) {
        testfiles::WriteFile(work_ / "definitions" / file, text);
    }
    template <class Row>
    void WriteTable(const std::vector<std::map<std::string, std::string>>& rows) {
        Write(FileOf<Row>(), File<Row>("", rows));
    }
    // Every file of the master list, header only, for a whole-database load.
    void WriteAllEmpty() {
        std::apply(
            [&](const auto&... slot) {
                ((std::decay_t<decltype(slot)>::kind != Def::TableKind::NeverRead
                      ? Write(std::string(slot.file), "EntryId,Enabled\n")
                      : void()),
                 ...);
            },
            Def::kMasterList);
    }

protected:
    testfiles::GameLogFolder work_;

private:
    testfiles::SavedFolders saved_;
};

template <class Row>
class CharacterTableTest : public CharactersDefsBase {};

using CharacterTables =
    ::testing::Types<Def::Character, Def::CharAction, Def::CustomAnimString, Def::Faction, Def::FactionStanding,
                     Def::ModelTexture, Def::Profession, Def::ProfessionMainSkillStats, Def::ProfessionSubSkillStats,
                     Def::ProfessionStartItem, Def::Skill, Def::SubSkill>;
TYPED_TEST_SUITE(CharacterTableTest, CharacterTables);

TYPED_TEST(CharacterTableTest, EveryListedColumnIsRequired) {
    using Row = TypeParam;
    const std::string file = FileOf<Row>();
    ASSERT_FALSE(file.empty());
    for (const std::string& name : ColumnNames<Row>()) {
        this->Write(file, File<Row>(name));
        Def::Table<Row> table;
        try {
            Load(table);
            ADD_FAILURE() << file << " loaded without " << name;
        } catch (const Def::CSV::CSVException& error) {
            EXPECT_EQ(std::string(error.what()),
                      "There is no column with the name [" + name + "] | row[1] | column[?] |")
                << file;
        }
        EXPECT_TRUE(table.Empty());
    }
}

TYPED_TEST(CharacterTableTest, ARowReadsEveryColumnIntoItsFieldAndIgnoresAnUnlistedOne) {
    using Row = TypeParam;
    Def::Table<Row> table;
    this->Write(FileOf<Row>(), File<Row>("", {{}}, "Unlisted", "not a number"));
    Load(table);
    ASSERT_EQ(table.Size(), 1u);
    const Row* row = table.Find(100);
    ASSERT_NE(row, nullptr);
    ExpectCells(*row, Row::Columns(), 0);
    if constexpr (Def::Detail::IsGroup<Row>) {
        ASSERT_EQ(row->Rows.size(), 1u);
        ExpectCells(row->Rows[0], Row::RecordType::Columns(), static_cast<int>(std::tuple_size_v<decltype(Row::Columns())>));
    }
}

// A bad cell of one column and the text it fails with.
struct BadCell {
    const char* table;
    std::string (*load)(CharactersDefsBase&, const std::string&, const std::string&);
    const char* column;
    const char* cell;
    const char* message;  // empty: the row loads
};

class CharactersBadCellTest : public CharactersDefsBase, public ::testing::WithParamInterface<BadCell> {};

template <class Row>
std::string LoadWithCell(CharactersDefsBase& test, const std::string& column, const std::string& cell) {
    test.Write(FileOf<Row>(), File<Row>("", {{{column, cell}}}));
    Def::Table<Row> table;
    try {
        Load(table);
    } catch (const Def::CSV::CSVException& error) {
        return error.what();
    }
    return "";
}

TEST_P(CharactersBadCellTest, FailsWithItsMessage) {
    const BadCell& c = GetParam();
    const std::string what = c.load(*this, c.column, c.cell);
    if (*c.message == '\0') EXPECT_EQ(what, "") << c.table << " " << c.column;
    else EXPECT_EQ(what.rfind(c.message, 0), 0u) << c.table << " " << c.column << ": " << what;
}

INSTANTIATE_TEST_SUITE_P(
    Cells, CharactersBadCellTest,
    ::testing::Values(
        BadCell{"Factions", &LoadWithCell<Def::Faction>, "Affected", "2", "Unable to parse boolean value[2]"},
        BadCell{"Factions", &LoadWithCell<Def::Faction>, "Affected", "true", "Unable to parse boolean value[true]"},
        BadCell{"Factions", &LoadWithCell<Def::Faction>, "Affected", "", "Unable to parse boolean value[]"},
        BadCell{"Professions", &LoadWithCell<Def::Profession>, "CharacterClass", "x", "Unable to parse value[x]"},
        BadCell{"Professions", &LoadWithCell<Def::Profession>, "CharacterClass", "3", ""},
        // The last column: one surplus cell passes as a trailing comma, so three ids.
        BadCell{"Characters", &LoadWithCell<Def::Character>, "AttachedClothIds", "1,2,3",
                "Column count"},
        BadCell{"Characters", &LoadWithCell<Def::Character>, "AttachedClothIds", "", ""},
        BadCell{"Characters", &LoadWithCell<Def::Character>, "AttachedClothIds", "\"1,x\"", "Unable to parse value[x]"},
        BadCell{"CharActions", &LoadWithCell<Def::CharAction>, "Scale", "fast", "Unable to parse value[fast]"},
        BadCell{"ProfessionStartItems", &LoadWithCell<Def::ProfessionStartItem>, "ItemQuality", "", "Unable to parse value[]"},
        BadCell{"Skills", &LoadWithCell<Def::Skill>, "SubSkillIds", "\"{1, 2, 3}\"", ""}));

using CharactersDefsTest = CharactersDefsBase;

TEST_F(CharactersDefsTest, ProfessionsLinkTheirThreeChildListsInOrder) {
    WriteAllEmpty();
    WriteTable<Def::Profession>({{{"EntryId", "1"}}, {{"EntryId", "2"}}, {{"EntryId", "3"}}});
    WriteTable<Def::ProfessionMainSkillStats>({{{"EntryId", "2"}, {"Id", "1"}}, {{"EntryId", "2"}, {"Id", "2"}}});
    WriteTable<Def::ProfessionSubSkillStats>({{{"EntryId", "2"}, {"Id", "7"}}});
    WriteTable<Def::ProfessionStartItem>(
        {{{"EntryId", "1"}, {"ItemId", "10"}}, {{"EntryId", "1"}, {"ItemId", "11"}}, {{"EntryId", "2"}, {"ItemId", "12"}}});
    Def::CreateDatabase();
    ASSERT_TRUE(Def::HasDatabase());

    const Def::Profession* onlyItems = FindProfessionDef(1);
    ASSERT_NE(onlyItems, nullptr);
    EXPECT_TRUE(onlyItems->MainSkillStats.empty());
    EXPECT_TRUE(onlyItems->SubSkillStats.empty());
    ASSERT_EQ(onlyItems->StartItems.size(), 2u);
    EXPECT_EQ(onlyItems->StartItems[0]->ItemId, 10);
    EXPECT_EQ(onlyItems->StartItems[1]->ItemId, 11);

    const Def::Profession* all = FindProfessionDef(2);
    ASSERT_NE(all, nullptr);
    const auto& mains = Def::GetDatabase().Get<Def::ProfessionMainSkillStats>();
    ASSERT_EQ(all->MainSkillStats.size(), 2u);
    EXPECT_EQ(all->MainSkillStats[0], &mains.Find(2)->Rows[0]);
    EXPECT_EQ(all->MainSkillStats[1]->Id, 2);
    ASSERT_EQ(all->SubSkillStats.size(), 1u);
    EXPECT_EQ(all->SubSkillStats[0], &Def::GetProfessionSubSkillStats().Find(2)->Rows[0]);
    ASSERT_EQ(all->StartItems.size(), 1u);
    EXPECT_EQ(all->StartItems[0]->ItemId, 12);

    const Def::Profession* none = FindProfessionDef(3);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->MainSkillStats.empty() && none->SubSkillStats.empty() && none->StartItems.empty());
    EXPECT_EQ(FindProfessionDef(4), nullptr);
}

TEST_F(CharactersDefsTest, FactionsLinkTheirStandingsInFileOrder) {
    WriteAllEmpty();
    WriteTable<Def::Faction>({{{"EntryId", "3"}, {"Name", "Guards"}}, {{"EntryId", "4"}}});
    WriteTable<Def::FactionStanding>({{{"EntryId", "3"}, {"OtherFactionId", "9"}, {"Standing", "-50"}},
                                      {{"EntryId", "3"}, {"OtherFactionId", "4"}, {"Standing", "20"}}});
    Def::CreateDatabase();
    const Def::Faction* faction = Def::GetFactions().Find(3);
    ASSERT_NE(faction, nullptr);
    EXPECT_EQ(faction->Name, "Guards");
    ASSERT_EQ(faction->Standings.size(), 2u);
    EXPECT_EQ(faction->Standings[0]->OtherFactionId, 9);
    EXPECT_EQ(faction->Standings[0]->Standing, -50);
    EXPECT_EQ(faction->Standings[1]->OtherFactionId, 4);
    EXPECT_EQ(faction->Standings[1], &Def::GetFactionStandings().Find(3)->Rows[1]);
    EXPECT_TRUE(Def::GetFactions().Find(4)->Standings.empty());
}

TEST_F(CharactersDefsTest, SkillsComeSortedAndADisabledRowIsNotFound) {
    WriteAllEmpty();
    Def::CreateDatabase();
    EXPECT_TRUE(GetAllSkillDefs().empty()) << "an empty table gives no skills";

    WriteTable<Def::Skill>({{{"EntryId", "5"}, {"Name", "dexterity"}},
                            {{"EntryId", "-2"}},
                            {{"EntryId", "3"}, {"SubSkillIds", "\"{4, 6}\""}},
                            {{"EntryId", "4"}, {"Enabled", "0"}}});
    Def::CreateDatabase();
    const std::vector<const Def::Skill*> skills = GetAllSkillDefs();
    std::vector<std::int32_t> ids;
    for (const Def::Skill* skill : skills) ids.push_back(skill->EntryId);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{-2, 3, 5}));
    EXPECT_EQ(skills.capacity(), skills.size());
    EXPECT_EQ(FindSkillDef(4), nullptr);
    ASSERT_NE(FindSkillDef(5), nullptr);
    EXPECT_EQ(FindSkillDef(5)->Name, "dexterity");
    EXPECT_EQ(FindSkillDef(3)->SubSkillIds, (std::vector<std::int32_t>{4, 6}));
}

TEST_F(CharactersDefsTest, LookupsAndAccessorsReachTheirRows) {
    WriteAllEmpty();
    WriteTable<Def::ModelTexture>({{{"EntryId", "8"},
                                    {"HeadTexturesOrModels", ""},
                                    {"TorsoTexturesOrModels", ""},
                                    {"LegTexturesOrModels", ""}},
                                   {{"EntryId", "9"}, {"TorsoTexturesOrModels", "\"1,2,3\""}}});
    WriteTable<Def::Character>({{{"EntryId", "12"}, {"Name", "Ada Rowe"}}});
    WriteTable<Def::CharAction>({{{"EntryId", "1"}, {"Target", "5"}}, {{"EntryId", "1"}, {"Target", "6"}}});
    Def::CreateDatabase();

    const Def::ModelTexture* empty = FindModelTextureDef(8);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->HeadTexturesOrModels.empty());
    EXPECT_TRUE(empty->TorsoTexturesOrModels.empty());
    EXPECT_TRUE(empty->LegTexturesOrModels.empty());
    EXPECT_EQ(FindModelTextureDef(9)->TorsoTexturesOrModels, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(FindModelTextureDef(10), nullptr);

    ASSERT_NE(Def::GetCharacters().Find(12), nullptr);
    EXPECT_EQ(Def::GetCharacters().Find(12)->Name, "Ada Rowe");

    const Def::CharAction* action = Def::GetCharActions().Find(1);
    ASSERT_NE(action, nullptr);
    ASSERT_EQ(action->Rows.size(), 2u);
    EXPECT_EQ(action->Rows[0].Target, 5);
    EXPECT_EQ(action->Rows[1].Target, 6);
}

}  // namespace
