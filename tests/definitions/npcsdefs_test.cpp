// The NPC, mission, trader, hack and terminal tables: every listed column is
// needed and lands in its own field, and grouped rows reach their parents and
// lookups in file order. Column names come from the row classes' own lists.
#include <gtest/gtest.h>

#include <cctype>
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
#include "tests/support/vfiles.h"

namespace {

using Def::Detail::ColumnType;

struct ColumnInfo {
    std::string name;
    ColumnType type;
};

template <class Row>
void npcsdefs_Append(std::vector<ColumnInfo>& out) {
    std::apply([&](const auto&... column) { (out.push_back({column.name, column.type}), ...); }, Row::Columns());
}

// The columns of a table's file in list order: a grouped file's id, then its records' columns.
template <class Row>
std::vector<ColumnInfo> FileColumns() {
    std::vector<ColumnInfo> columns;
    npcsdefs_Append<Row>(columns);
    if constexpr (Def::Detail::IsGroup<Row>) npcsdefs_Append<typename Row::RecordType>(columns);
    return columns;
}

// A readable cell of the type, different for each column position.
std::string Cell(ColumnType type, std::size_t index) {
    const std::string n = std::to_string(index);
    switch (type) {
    case ColumnType::Int: return std::to_string(100 + index);
    case ColumnType::Enum: return std::to_string(200 + index);
    case ColumnType::Float: return n + ".5";
    case ColumnType::Bool: return "1";
    case ColumnType::String: return "text" + n;
    case ColumnType::IntList: return "\"" + n + "," + std::to_string(index + 1) + "\"";
    case ColumnType::Vec3: return "\"1," + n + ",3\"";
    }
    return "";
}

// A header of "Enabled" and the columns (less the one at skip), and one enabled row.
std::string OneRowFile(const std::vector<ColumnInfo>& columns, std::size_t skip = SIZE_MAX,
                       const std::string& extraHeader = "", const std::string& extraCell = "") {
    std::string header = "Enabled";
    std::string row = "1";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i == skip) continue;
        header += "," + columns[i].name;
        row += "," + Cell(columns[i].type, i);
    }
    if (!extraHeader.empty()) {
        header += "," + extraHeader;
        row += "," + extraCell;
    }
    return header + "\n" + row + "\n";
}

template <class Row>
std::string_view FileOf() {
    return std::get<Def::Detail::SlotOf<Row>()>(Def::kMasterList).file;
}

template <class Row>
void LoadText(const std::string& text, Def::Table<Row>& table) {
    Def::CSV::Reader reader(Def::CSV::Reader::InMemory{}, std::string_view(text));
    if constexpr (Def::Detail::IsGroup<Row>) Def::Database::LoadGroupedTable(reader, FileOf<Row>(), table);
    else Def::Database::LoadTable(reader, FileOf<Row>(), table);
}

// The exception text of a failed load, or "" when it loaded.
template <class Row>
std::string LoadFailure(const std::string& text) {
    Def::Table<Row> table;
    try {
        LoadText(text, table);
    } catch (const Def::CSV::CSVException& error) {
        EXPECT_TRUE(table.Empty());
        return error.what();
    }
    return "";
}

template <class Row>
class NpcTableTest : public ::testing::Test {
protected:
    testfiles::GameLogFolder work_;
};

using NpcTables = ::testing::Types<Def::Hack, Def::HackTarget, Def::MissionBase, Def::MissionNpc, Def::MissionTarget,
                                   Def::Npc, Def::NpcArmor, Def::NpcFamily, Def::NpcGroupSpawn,
                                   Def::NpcGroupSpawnChild, Def::Script, Def::Terminal, Def::Trader,
                                   Def::TraderItem>;
TYPED_TEST_SUITE(NpcTableTest, NpcTables);

TYPED_TEST(NpcTableTest, EveryListedColumnIsNeeded) {
    const std::vector<ColumnInfo> columns = FileColumns<TypeParam>();
    ASSERT_GE(columns.size(), 2u) << FileOf<TypeParam>() << " lists only its id";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(LoadFailure<TypeParam>(OneRowFile(columns, i)),
                  "There is no column with the name [" + columns[i].name + "] | row[1] | column[?] |")
            << FileOf<TypeParam>();
    }
    // Each failure wrote its one record, naming the file.
    const std::vector<std::string> messages = this->work_.LevelMessages();
    ASSERT_EQ(messages.size(), columns.size());
    for (const std::string& message : messages)
        EXPECT_NE(message.find("in definition[" + std::string(FileOf<TypeParam>()) + "]"), std::string::npos)
            << message;
}

TYPED_TEST(NpcTableTest, UnlistedColumnsAreIgnoredAndNamesAreCaseBlind) {
    const std::vector<ColumnInfo> columns = FileColumns<TypeParam>();
    EXPECT_EQ(LoadFailure<TypeParam>(OneRowFile(columns, SIZE_MAX, "NotAColumn", "not a number")), "");

    std::vector<ColumnInfo> upper = columns;
    for (ColumnInfo& column : upper)
        for (char& c : column.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Def::Table<TypeParam> table;
    LoadText(OneRowFile(upper), table);
    ASSERT_EQ(table.Size(), 1u);
    EXPECT_EQ(table.Rows()[0].EntryId, 100);
}

// One row of the table whose cells are Cell(type, position) in list order.
template <class Row>
class OneRow {
public:
    OneRow() { LoadText(OneRowFile(FileColumns<Row>()), table_); }
    const Row& row() const { return table_.Rows()[0]; }
    // The first record of a grouped table's entry.
    const auto& record() const { return table_.Rows()[0].Rows.at(0); }

private:
    Def::Table<Row> table_;
};

template <class E>
std::int32_t Int(E value) {
    static_assert(std::is_enum_v<E> && std::is_same_v<std::underlying_type_t<E>, std::int32_t>);
    return static_cast<std::int32_t>(value);
}

class NpcRowsTest : public ::testing::Test {
protected:
    testfiles::GameLogFolder work_;
};

TEST_F(NpcRowsTest, ARowOfEveryTableFillsItsFieldsInListOrder) {
    {
        const OneRow<Def::Npc> t;
        const Def::Npc& r = t.row();
        EXPECT_EQ(r.EntryId, 100);
        EXPECT_EQ(r.FactionId, 101);
        EXPECT_EQ(r.Skill, 102);
        EXPECT_EQ(r.Health, 103);
        EXPECT_FLOAT_EQ(r.Weight, 4.5f);
        EXPECT_EQ(r.WeaponId, 105);
        EXPECT_FLOAT_EQ(r.DamageModifier, 6.5f);
        EXPECT_FLOAT_EQ(r.DamageFrequency, 7.5f);
        EXPECT_EQ(r.ArmorId, 108);
        EXPECT_EQ(r.ItemContainerId, 109);
        EXPECT_EQ(r.StandardParameters, "text10");
        EXPECT_EQ(r.ModelTargetValue, 111);
        EXPECT_FLOAT_EQ(r.Scaling, 12.5f);
        EXPECT_EQ(r.StartHour, 113);
        EXPECT_EQ(r.EndHour, 114);
        EXPECT_EQ(r.DialogScript, "text15");
        EXPECT_EQ(r.AIScript, "text16");
        EXPECT_EQ(r.TempScript, "text17");
        EXPECT_EQ(r.FamilyId, 118);
        EXPECT_EQ(Int(r.Gender), 219);
        EXPECT_EQ(Int(r.NameGenerationFlags), 220);
        EXPECT_EQ(Int(r.NpcFunctionType), 221);
        EXPECT_EQ(Int(r.ModelTargetType), 222);
        EXPECT_EQ(Int(r.MovementType), 223);
        EXPECT_EQ(Int(r.Flags), 224);
    }
    {
        const OneRow<Def::NpcArmor> t;
        EXPECT_EQ(t.row().EntryId, 100);
        EXPECT_FLOAT_EQ(t.record().ArmorValue, 1.5f);
        EXPECT_EQ(Int(t.record().DamageType), 202);
    }
    {
        const OneRow<Def::NpcFamily> t;
        EXPECT_EQ(t.row().Name, "text1");
        EXPECT_EQ(t.row().NpcIds, (std::vector<std::int32_t>{2, 3}));
    }
    {
        const OneRow<Def::NpcGroupSpawn> t;
        EXPECT_EQ(Int(t.row().TriggerType), 201);
        EXPECT_TRUE(t.row().Children.empty()) << "lists are filled by linking only";
    }
    {
        const OneRow<Def::NpcGroupSpawnChild> t;
        const Def::Detail::NpcGroupSpawnChildRow& r = t.record();
        EXPECT_EQ(r.NpcId, 101);
        EXPECT_EQ(r.ScriptName, "text2");
        EXPECT_EQ(r.ScriptParameter, "text3");
        EXPECT_EQ(r.ScriptFunctionValue, 104);
        EXPECT_EQ(r.SpawnChance, 105);
    }
    {
        const OneRow<Def::MissionBase> t;
        const Def::MissionBase& r = t.row();
        EXPECT_EQ(r.SourceValue, 101);
        EXPECT_EQ(r.StartScript, "text2");
        EXPECT_EQ(r.MissionDescriptionId, 103);
        EXPECT_EQ(r.MoneyReward, 104);
        EXPECT_EQ(r.SkillExpReward, 105);
        EXPECT_EQ(r.ExpReward, 106);
        EXPECT_EQ(r.HoursToComplete, 107);
        EXPECT_EQ(r.Difficulty, 108);
        EXPECT_EQ(r.RequiredSympathy, 109);
        EXPECT_EQ(r.SympathyReward, 110);
        EXPECT_EQ(Int(r.SourceType), 211);
        EXPECT_EQ(Int(r.Flags), 212);
    }
    {
        const OneRow<Def::MissionNpc> t;
        EXPECT_EQ(t.record().NpcId, 101);
        EXPECT_EQ(t.record().DialogScript, "text2");
        EXPECT_EQ(t.record().DialogStartState, 103);
    }
    {
        const OneRow<Def::MissionTarget> t;
        EXPECT_EQ(t.record().TargetValue1, 101);
        EXPECT_EQ(t.record().TargetValue2, 102);
        EXPECT_EQ(t.record().TargetValue3, 103);
        EXPECT_EQ(Int(t.record().MissionTargetType), 204);
    }
    {
        const OneRow<Def::Trader> t;
        const Def::Trader& r = t.row();
        EXPECT_EQ(r.Type, 101);
        EXPECT_EQ(r.MaxWealth, 102);
        EXPECT_FLOAT_EQ(r.WealthRespawn, 3.5f);
        EXPECT_FLOAT_EQ(r.OverallQuality, 4.5f);
        EXPECT_EQ(r.CurrencyItemId, 105);
    }
    {
        const OneRow<Def::TraderItem> t;
        EXPECT_EQ(t.record().Id, 101);
        EXPECT_FLOAT_EQ(t.record().Price, 2.5f);
    }
    {
        const OneRow<Def::Script> t;
        EXPECT_EQ(t.row().Name, "text1");
        EXPECT_EQ(t.row().FilePath, "text2");
        EXPECT_EQ(t.row().Header, "text3");
    }
    {
        const OneRow<Def::Hack> t;
        EXPECT_EQ(t.row().Difficulty, 101);
    }
    {
        const OneRow<Def::HackTarget> t;
        EXPECT_EQ(t.record().TargetId, 101);
    }
    {
        const OneRow<Def::Terminal> t;
        EXPECT_EQ(t.row().Id, 101);
        EXPECT_EQ(t.row().Path, "text2");
        EXPECT_EQ(t.row().GfxPath, "text3");
    }
}

// Traders' "Type" is a number of its own, unlike the enumerations elsewhere.
static_assert(std::is_same_v<decltype(Def::Trader::Type), std::int32_t>);
static_assert(std::is_enum_v<decltype(Def::Npc::Gender)>);

TEST_F(NpcRowsTest, NpcEnumerationsTakeNumbersOnly) {
    const std::vector<ColumnInfo> columns = FileColumns<Def::Npc>();
    std::size_t enums = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].type != ColumnType::Enum) continue;
        ++enums;
        // The cell of column i becomes a name: rebuild the row by hand.
        std::string text = OneRowFile(columns);
        const std::string good = Cell(ColumnType::Enum, i);
        const std::size_t at = text.find("," + good, text.find('\n'));
        ASSERT_NE(at, std::string::npos);
        text.replace(at + 1, good.size(), "Female");
        EXPECT_EQ(LoadFailure<Def::Npc>(text),
                  "Unable to parse value[Female] | row[1] | column[" + std::to_string(i + 1) + "] |")
            << columns[i].name;
    }
    EXPECT_EQ(enums, 6u);
}

TEST_F(NpcRowsTest, FamilyIdListsMayBeEmptyButNotBroken) {
    const std::vector<ColumnInfo> columns = FileColumns<Def::NpcFamily>();
    ASSERT_EQ(columns.back().type, ColumnType::IntList);
    const std::string header = "Enabled," + columns[0].name + "," + columns[1].name + "," + columns[2].name + "\n";

    Def::Table<Def::NpcFamily> table;
    LoadText(header + "1,4,Walkers,\n1,5,Others,\"7,8,\"\n", table);
    ASSERT_EQ(table.Size(), 2u);
    EXPECT_TRUE(table.Find(4)->NpcIds.empty());
    EXPECT_EQ(table.Find(5)->NpcIds, (std::vector<std::int32_t>{7, 8}));

    // Unquoted, the list's commas split the row into more cells than the header has.
    EXPECT_NE(LoadFailure<Def::NpcFamily>(header + "1,4,Walkers,7,8,9\n").find("doesn't match the header"),
              std::string::npos);
    EXPECT_EQ(LoadFailure<Def::NpcFamily>(header + "1,4,Walkers,\"7,x\"\n"),
              "Unable to parse value[x] | row[1] | column[3] |");
}

// Every file of the master list under "definitions", each with its header from
// the row classes' lists and the rows these tests give.
class NpcDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(work_.path().string()));
        WriteHeaders(std::make_index_sequence<Def::kSlotCount>{});
    }
    void TearDown() override { Def::DestroyDatabase(); }

    template <class Row>
    void Rows(const std::string& rows) {
        files_[Def::Detail::SlotOf<Row>()] = Header<Row>() + rows;
    }
    void Create() {
        for (std::size_t slot = 0; slot < files_.size(); ++slot)
            testfiles::WriteFile(work_ / "definitions" / std::string(names_[slot]), files_[slot]);
        Def::CreateDatabase();
    }

    template <class Row>
    static std::string Header() {
        std::string header = "EntryId,Enabled";
        for (const ColumnInfo& column : FileColumns<Row>())
            if (column.name != "EntryId") header += "," + column.name;
        return header + "\n";
    }

    testfiles::GameLogFolder work_;

private:
    template <std::size_t... Slots>
    void WriteHeaders(std::index_sequence<Slots...>) {
        (WriteHeader<Slots>(), ...);
    }
    template <std::size_t Slot>
    void WriteHeader() {
        using Entry = std::tuple_element_t<Slot, std::remove_cv_t<decltype(Def::kMasterList)>>;
        names_.push_back(std::get<Slot>(Def::kMasterList).file);
        if constexpr (Entry::kind == Def::TableKind::NeverRead) files_.push_back("EntryId,Enabled\n");
        else files_.push_back(Header<typename Entry::RowType>());
    }

    std::vector<std::string_view> names_;
    std::vector<std::string> files_;
    testfiles::SavedFolders saved_;
};

// Header order: EntryId, Enabled, then the remaining columns in list order.
TEST_F(NpcDatabaseTest, GroupsReachTheirParentsAndLookupsInFileOrder) {
    Rows<Def::MissionBase>("7,1,0,start,0,0,0,0,0,0,0,0,0,0\n8,1,0,none,0,0,0,0,0,0,0,0,0,0\n");
    Rows<Def::MissionNpc>("7,1,31,first,0\n7,0,32,disabled,0\n7,1,33,second,0\n");
    Rows<Def::MissionTarget>("7,1,41,0,0,1\n7,1,42,0,0,2\n9,1,43,0,0,3\n");
    Rows<Def::NpcGroupSpawn>("5,1,2\n");
    Rows<Def::NpcGroupSpawnChild>("2,1,20,a,,0,10\n5,1,51,a,,0,10\n5,1,52,b,,0,20\n5,0,53,c,,0,30\n5,1,54,d,,0,40\n");
    Rows<Def::NpcFamily>("6,1,Guards,\"3,4\"\n");
    Rows<Def::Trader>("1,1,2,100,0.5,1,9\n");
    Rows<Def::TraderItem>("1,1,11,1.5\n1,1,12,2.5\n");
    Rows<Def::Hack>("2,1,3\n");
    Rows<Def::HackTarget>("2,1,21\n2,1,22\n");
    Rows<Def::Npc>("3,1,1,1,1,1,1,1,1,1,1,p,1,1,1,1,d,a,t,6,0,0,0,0,0,0\n"
                   "4,0,1,1,1,1,1,1,1,1,1,p,1,1,1,1,d,a,t,6,0,0,0,0,0,0\n");
    ASSERT_NO_THROW(Create());

    const Def::MissionBase* mission = ::FindMissionDef(7);
    ASSERT_NE(mission, nullptr);
    EXPECT_EQ(mission->StartScript, "start");
    ASSERT_EQ(mission->Npcs.size(), 2u);
    EXPECT_EQ(mission->Npcs[0]->DialogScript, "first");
    EXPECT_EQ(mission->Npcs[1]->DialogScript, "second");
    ASSERT_EQ(mission->Targets.size(), 2u);
    EXPECT_EQ(mission->Targets[0]->TargetValue1, 41);
    EXPECT_EQ(mission->Targets[1]->TargetValue1, 42);
    EXPECT_TRUE(::FindMissionDef(8)->Npcs.empty());
    EXPECT_TRUE(::FindMissionDef(8)->Targets.empty());

    const Def::NpcGroupSpawnChild* children = ::FindNpcGroupSpawnChildren(5);
    ASSERT_NE(children, nullptr);
    std::vector<std::int32_t> npcs;
    for (const auto& record : children->Rows) npcs.push_back(record.NpcId);
    EXPECT_EQ(npcs, (std::vector<std::int32_t>{51, 52, 54}));
    const Def::NpcGroupSpawn* spawn = ::FindNpcGroupSpawnDef(5);
    ASSERT_NE(spawn, nullptr);
    ASSERT_EQ(spawn->Children.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(spawn->Children[i], &children->Rows[i]);
    EXPECT_EQ(::FindNpcGroupSpawnChildren(3), nullptr);

    ASSERT_NE(::FindNpcDef(3), nullptr);
    EXPECT_EQ(::FindNpcDef(3)->FamilyId, 6);
    EXPECT_EQ(::FindNpcDef(4), nullptr) << "a disabled row answers nothing";
    EXPECT_EQ(::FindNpcFamilyDef(6)->NpcIds, (std::vector<std::int32_t>{3, 4}));

    const Def::Trader& trader = Def::GetTraders().Rows()[0];
    ASSERT_EQ(trader.Items.size(), 2u);
    EXPECT_FLOAT_EQ(trader.Items[1]->Price, 2.5f);
    EXPECT_EQ(trader.Type, 2);
    ASSERT_EQ(Def::GetHacks().Find(2)->Targets.size(), 2u);
    EXPECT_EQ(Def::GetHacks().Find(2)->Targets[1]->TargetId, 22);
}

TEST_F(NpcDatabaseTest, AnEmptyCellOfAListedNumberStopsTheWholeLoad) {
    Rows<Def::Trader>("1,1,,100,0.5,1,9\n");
    EXPECT_THROW(Create(), Def::CSV::CSVException);
    EXPECT_FALSE(Def::HasDatabase());
}

}  // namespace
