// The weapon, shot, damage, effect and drug tables: their column lists, the
// reading of a row into its fields, the cells these tables single out, the
// child lists and the weapon lookup over a whole database.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/paths.h"
#include "definitions/csvexception.h"
#include "definitions/database.h"
#include "definitions/definitions.h"
#include "definitions/defload.h"
#include "definitions/masterlist.h"
#include "definitions/weaponcolumns.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace {

using Def::CSV::ColumnType;

// A column's name and type without its field pointer, so that columns of different C++ types fit
// in one vector.
struct WeaponsColumnInfo {
    std::string name;
    ColumnType type;
};

// Columns is a tuple whose elements differ in type, so it is walked with std::apply. The comma
// fold runs from left to right, which keeps the vector in the tuple's order; the type comes from a
// static member of each column's class.
template <class Columns>
std::vector<WeaponsColumnInfo> WeaponsInfoOf(const Columns& columns) {
    std::vector<WeaponsColumnInfo> out;
    std::apply([&](const auto&... column) { (out.push_back({column.name, std::decay_t<decltype(column)>::type}), ...); },
               columns);
    return out;
}

// Every column a file of the row class must carry, in reading order: a group's
// own columns, then its record's.
template <class Row>
std::vector<WeaponsColumnInfo> WeaponsFileColumns() {
    std::vector<WeaponsColumnInfo> out = WeaponsInfoOf(Row::Columns());
    // Only grouped rows have a RecordType, so this has to be decided at compile time: a plain if
    // would not build for the other tables.
    if constexpr (Def::Detail::IsGroup<Row>) {
        for (WeaponsColumnInfo& info : WeaponsInfoOf(Row::RecordType::Columns())) out.push_back(std::move(info));
    }
    return out;
}

// A valid cell of each type, distinct per column position so that a column
// read into the wrong field shows.
std::string WeaponsCellFor(ColumnType type, std::size_t i) {
    // For position 3 the cells are 103 for an int, 203 for an enum, 3.5, 1 for a bool, text3,
    // "3,4" and "3,0.25,5". WeaponsExpectFields works out the same values again, so the two must
    // be changed together.
    const std::string n = std::to_string(i);
    switch (type) {
        case ColumnType::Int: return std::to_string(100 + i);
        case ColumnType::Enum: return std::to_string(200 + i);
        case ColumnType::Float: return n + ".5";
        case ColumnType::Bool: return i % 2 ? "1" : "0";
        case ColumnType::String: return "text" + n;
        // The quotes are part of the cell: without them its commas would split it into several
        // columns.
        case ColumnType::IntList: return "\"" + n + "," + std::to_string(i + 1) + "\"";
        case ColumnType::Vec3: return "\"" + n + ",0.25," + std::to_string(i + 2) + "\"";
    }
    return "";
}

// A header and one enabled row of every listed column but `dropped`, plus
// a column no table lists.
template <class Row>
std::string WeaponsFileText(std::string_view dropped = {}) {
    // Enabled is in none of the column lists, so it is put in front by hand, with 1 to make the
    // row count.
    std::string header = "Enabled";
    std::string row = "1";
    const auto columns = WeaponsFileColumns<Row>();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // Leaves out the name and the cell together, so the rest of the row still lines up with
        // the header. The index moves on all the same, and the other cells keep the values of
        // their positions.
        if (columns[i].name == dropped) continue;
        header += "," + columns[i].name;
        // The id is fixed at 5 instead of following its position, so that tests can look the row
        // up.
        row += "," + (columns[i].name == "EntryId" ? std::string("5") : WeaponsCellFor(columns[i].type, i));
    }
    return header + ",Unlisted\n" + row + ",junk\n";
}

// The reader works on a view of the text, which the caller keeps alive for the whole load. No file
// is opened: "Test.csv" is only the name handed to the loader. Grouped rows need the other loader,
// chosen at compile time.
template <class Row>
void WeaponsLoadText(const std::string& text, Def::Table<Row>& table) {
    Def::CSV::Reader reader(Def::CSV::Reader::InMemory{}, std::string_view(text));
    if constexpr (Def::Detail::IsGroup<Row>) Def::Database::LoadGroupedTable(reader, "Test.csv", table);
    else Def::Database::LoadTable(reader, "Test.csv", table);
}

// Answers the message of the failed load, or an empty string when it went through. Only
// CSVException is caught, so any other exception fails the calling test.
template <class Row>
std::string WeaponsLoadError(const std::string& text) {
    Def::Table<Row> table;
    try {
        WeaponsLoadText(text, table);
    } catch (const Def::CSV::CSVException& error) {
        return error.what();
    }
    return "";
}

// Each listed cell's field holds what WeaponsCellFor wrote for it.
template <class Owner, class Columns>
void WeaponsExpectFields(const Owner& owner, const Columns& columns, std::size_t first) {
    // The position counts over the whole file, not within this tuple, because the cells were
    // numbered that way. For a group's records it therefore starts behind the group's own columns.
    std::size_t i = first;
    std::apply(
        [&](const auto&... column) {
            auto check = [&](const auto& col) {
                // Reads the field through the column's member pointer, so a column bound to the
                // wrong field of the same type shows up as the value of another position. The
                // branches go by the type of the field itself.
                const auto& field = owner.*col.field;
                using Field = std::decay_t<decltype(field)>;
                const std::string name = col.name;
                if constexpr (std::is_enum_v<Field>) {
                    EXPECT_EQ(static_cast<std::int32_t>(field), static_cast<std::int32_t>(200 + i)) << name;
                } else if constexpr (std::is_same_v<Field, bool>) {
                    // Bool cells only alternate, so two bool columns an even distance apart hold
                    // the same value and could be swapped without this check noticing.
                    EXPECT_EQ(field, i % 2 == 1) << name;
                } else if constexpr (std::is_same_v<Field, std::int32_t>) {
                    EXPECT_EQ(field, name == "EntryId" ? 5 : static_cast<std::int32_t>(100 + i)) << name;
                } else if constexpr (std::is_same_v<Field, float>) {
                    EXPECT_FLOAT_EQ(field, static_cast<float>(i) + 0.5f) << name;
                } else if constexpr (std::is_same_v<Field, std::string>) {
                    EXPECT_EQ(field, "text" + std::to_string(i)) << name;
                } else if constexpr (std::is_same_v<Field, std::vector<std::int32_t>>) {
                    EXPECT_EQ(field, (std::vector<std::int32_t>{static_cast<std::int32_t>(i),
                                                                static_cast<std::int32_t>(i + 1)}))
                        << name;
                } else {
                    // Whatever matched no branch above is taken for a vector. A field of a new
                    // type without X, Y and Z stops the build here until it gets a branch of its
                    // own.
                    EXPECT_FLOAT_EQ(field.X, static_cast<float>(i)) << name;
                    EXPECT_FLOAT_EQ(field.Y, 0.25f) << name;
                    EXPECT_FLOAT_EQ(field.Z, static_cast<float>(i + 2)) << name;
                }
                // Must run once for every column, whichever branch was taken, or all later
                // expectations would be off by one.
                ++i;
            };
            (check(column), ...);
        },
        columns);
}

// One fixture class is made per row type. No test body names work_; as a member it exists for the
// length of each test, failing loads included.
template <class Row>
class WeaponTablesTest : public ::testing::Test {
protected:
    testfiles::GameLogFolder work_;
};

using WeaponRows = ::testing::Types<Def::Weapon, Def::WeaponFamily, Def::Ammo, Def::Shot, Def::Damage,
                                    Def::DamageInstant, Def::DamageDot, Def::ActionModifier, Def::ActionModifierPart,
                                    Def::Effect, Def::EffectIcon, Def::Drug, Def::DrugModifier>;

// Gives GoogleTest a readable suffix, as in WeaponTablesTest/Shots, in place of a number; the int
// it passes is the type's position and is not needed. The last branch takes every type not named
// before it, so a row type added to WeaponRows needs its own branch here or it would be shown as
// DrugModifiers.
class WeaponsRowNames {
public:
    template <class Row>
    static std::string GetName(int) {
        if constexpr (std::is_same_v<Row, Def::Weapon>) return "Weapons";
        else if constexpr (std::is_same_v<Row, Def::WeaponFamily>) return "WeaponFamilies";
        else if constexpr (std::is_same_v<Row, Def::Ammo>) return "Ammo";
        else if constexpr (std::is_same_v<Row, Def::Shot>) return "Shots";
        else if constexpr (std::is_same_v<Row, Def::Damage>) return "Damage";
        else if constexpr (std::is_same_v<Row, Def::DamageInstant>) return "DamageInstants";
        else if constexpr (std::is_same_v<Row, Def::DamageDot>) return "DamageDots";
        else if constexpr (std::is_same_v<Row, Def::ActionModifier>) return "ActionModifiers";
        else if constexpr (std::is_same_v<Row, Def::ActionModifierPart>) return "ActionModifierParts";
        else if constexpr (std::is_same_v<Row, Def::Effect>) return "Effects";
        else if constexpr (std::is_same_v<Row, Def::EffectIcon>) return "EffectIcons";
        else if constexpr (std::is_same_v<Row, Def::Drug>) return "Drugs";
        else return "DrugModifiers";
    }
};

TYPED_TEST_SUITE(WeaponTablesTest, WeaponRows, WeaponsRowNames);

TYPED_TEST(WeaponTablesTest, DroppingAnyListedColumnFailsTheLoadNamingIt) {
    // Builds and loads a new file for each column in turn, with just that one missing, so a column
    // the loader did not insist on would give an empty error and fail.
    for (const WeaponsColumnInfo& column : WeaponsFileColumns<TypeParam>()) {
        const std::string error = WeaponsLoadError<TypeParam>(WeaponsFileText<TypeParam>(column.name));
        // rfind with position 0 can match only at the start, which makes this a prefix test: what
        // follows the row number in the message is left open.
        EXPECT_EQ(error.rfind("There is no column with the name [" + column.name + "] | row[1]", 0), 0u)
            << column.name << ": " << error;
    }
}

TYPED_TEST(WeaponTablesTest, ARowReadsEveryCellIntoItsFieldAndIgnoresUnlistedColumns) {
    Def::Table<TypeParam> table;
    WeaponsLoadText(WeaponsFileText<TypeParam>(), table);
    // For a grouped table this counts groups, so the single line gives one group, whose one record
    // is checked below.
    ASSERT_EQ(table.Size(), 1u);
    const TypeParam& row = table.Rows()[0];
    WeaponsExpectFields(row, TypeParam::Columns(), 0);
    if constexpr (Def::Detail::IsGroup<TypeParam>) {
        ASSERT_EQ(row.Rows.size(), 1u);
        // The number of the group's columns is taken from the tuple's type, without calling
        // Columns(), and is the position where the record's cells begin.
        WeaponsExpectFields(row.Rows[0], TypeParam::RecordType::Columns(), std::tuple_size_v<decltype(TypeParam::Columns())>);
    }
}

// The column lists as the tables are specified: names, order and types.
std::string WeaponsDescribe(const std::vector<WeaponsColumnInfo>& columns) {
    // Indexed by the numeric value of ColumnType, so the words must stand in the order of the
    // enumeration, and a type added there needs a word here.
    static constexpr const char* kTypes[] = {"int", "enum", "float", "bool", "string", "intlist", "vec3"};
    std::string out;
    for (const WeaponsColumnInfo& column : columns) {
        if (!out.empty()) out += " ";
        out += column.name + ":" + kTypes[static_cast<int>(column.type)];
    }
    return out;
}

// The order compared is that of Columns(), groups first and then their records. It does not bind
// the files: columns are found by their header names, and WeaponWith below moves one to the end of
// the line without harm.
TEST(WeaponColumnsTest, EveryTableListsItsColumnsInOrderWithTheirTypes) {
    EXPECT_EQ(WeaponsDescribe(WeaponsFileColumns<Def::Weapon>()),
              "EntryId:int Name:string ItemId:int Level:int DamageModifier:float ShotCount:int ShotTime:float "
              "ShotGap:float ClipSize:int AmmoUse:int StaminaUse:float PsiUse:float AimingSpeed:float "
              "MinTarget:float MaxTarget:float Range:float Recoil:float IsAggressive:bool IsDiscardable:bool "
              "AmmoIndex:int MunitionActorId:int MunitionDropTime:float FpsModelId:int FpsPos:vec3 "
              "AttachmentModelId:int AttachmentPosition:vec3 AttachmentAngle:vec3 AttachmentDelta:vec3 "
              "AttachmentAdjustment:float ColorId:int FxColorRed:int FxColorGreen:int FxColorBlue:int "
              "FireEffect:string UseDynamicLights:bool DynamicLightingTime:float SoundId:int ReloadSoundId:int "
              "ItemModId:int ItemModFlag:int RareFxId:int FamilyId:int Accuracy:float OnTargetAccuracy:float "
              "MinimalHitChance:float MaximalHitChance:float Type:enum BaseComponent:enum CustomComponent:enum "
              "HoldType:enum AttachmentFlags:enum DroneType:enum AmmoIds:intlist");
    EXPECT_EQ(WeaponsDescribe(WeaponsFileColumns<Def::WeaponFamily>()), "EntryId:int Name:string");
    EXPECT_EQ(WeaponsDescribe(WeaponsFileColumns<Def::Ammo>()),
              "EntryId:int DamageId:int ShotId:int MagazineSize:int ShotType:enum");
    EXPECT_EQ(WeaponsDescribe(WeaponsFileColumns<Def::Shot>()),
              "EntryId:int DamageId:int Mass:float Radius:int Speed:float HitSoundId:int FrameFx:string "
              "HitFx:string DynamicLightRed:int DynamicLightGreen:int DynamicLightBlue:int DynamicLightSize:int "
              "Type:enum CustomType:enum HitFlags:enum");
    EXPECT_EQ(WeaponsDescribe(WeaponsFileColumns<Def::Damage>()), "EntryId:int SoundId:int Type:enum");
    EXPECT_EQ(WeaponsDescribe(WeaponsFileColumns<Def::DamageInstant>()), "EntryId:int Value:float Type:enum");
    EXPECT_EQ(WeaponsDescribe(WeaponsFileColumns<Def::DamageDot>()), "EntryId:int DotType:int Value:float Length:float Type:enum");
    EXPECT_EQ(WeaponsDescribe(WeaponsFileColumns<Def::ActionModifier>()), "EntryId:int Base:float");
    EXPECT_EQ(WeaponsDescribe(WeaponsFileColumns<Def::ActionModifierPart>()), "EntryId:int Target:int Factor:float");
    EXPECT_EQ(WeaponsDescribe(WeaponsFileColumns<Def::Effect>()), "EntryId:int Name:string Code:string");
    EXPECT_EQ(WeaponsDescribe(WeaponsFileColumns<Def::EffectIcon>()),
              "EntryId:int Name:string IconType:string Aggressive:bool SelfStartX:int SelfStartY:int "
              "SelfSizeX:int SelfSizeY:int TargetStartX:int TargetStartY:int TargetSizeX:int TargetSizeY:int "
              "Type:enum");
    EXPECT_EQ(WeaponsDescribe(WeaponsFileColumns<Def::Drug>()), "EntryId:int Type:int SoundId:int Duration:float");
    EXPECT_EQ(WeaponsDescribe(WeaponsFileColumns<Def::DrugModifier>()), "EntryId:int Target:int Value:float");
}

// "Type" is each damage table's own enumeration but a plain int in Drugs.
static_assert(std::is_enum_v<decltype(Def::Damage::Type)>);
// In the grouped tables Type belongs to the single record, not to the group, so the record's row
// type is asked.
static_assert(std::is_enum_v<decltype(Def::Detail::DamageInstantRow::Type)>);
static_assert(std::is_enum_v<decltype(Def::Detail::DamageDotRow::Type)>);
static_assert(std::is_enum_v<decltype(Def::EffectIcon::Type)>);
static_assert(std::is_same_v<decltype(Def::Drug::Type), std::int32_t>);
// A fixed 32-bit signed base lets the enum hold any number an int cell can, negative ones
// included.
static_assert(std::is_same_v<std::underlying_type_t<decltype(Def::Weapon::HoldType)>, std::int32_t>);

// Loads of small hand-written files, with a log folder for the failure record.
class WeaponCellsTest : public ::testing::Test {
protected:
    template <class Row>
    std::string Error(const std::string& text) {
        return WeaponsLoadError<Row>(text);
    }

    testfiles::GameLogFolder work_;
};

TEST_F(WeaponCellsTest, TypeCellsReadTheSameTextAsEnumAndAsInt) {
    Def::Table<Def::Damage> damage;
    WeaponsLoadText("EntryId,Enabled,SoundId,Type\n1,1,0,-7\n", damage);
    // The number is taken as it stands, sign included, and has to be cast back for the comparison
    // because the field is an enum.
    EXPECT_EQ(static_cast<std::int32_t>(damage.Find(1)->Type), -7);
    Def::Table<Def::Drug> drugs;
    WeaponsLoadText("EntryId,Enabled,Type,SoundId,Duration\n1,1,-7,0,2\n", drugs);
    EXPECT_EQ(drugs.Find(1)->Type, -7);
    // Columns in the message count from 0 in the order of the file's header: Type is the fourth
    // one here, so 3, and the third one in the Drugs text, so 2.
    EXPECT_EQ(Error<Def::Damage>("EntryId,Enabled,SoundId,Type\n1,1,0,x\n"),
              "Unable to parse value[x] | row[1] | column[3] |");
    EXPECT_EQ(Error<Def::Drug>("EntryId,Enabled,Type,SoundId,Duration\n1,1,x,0,2\n"),
              "Unable to parse value[x] | row[1] | column[2] |");
}

// A Weapons file whose every cell is from WeaponsFileText but for one.
std::string WeaponWith(std::string_view column, std::string_view cell) {
    // Drops the column from its usual place and adds it again as the last one, so the header ends
    // in ",Unlisted,FpsPos" and the row in ",junk," and the cell. The cell goes in as given: a
    // caller whose cell has commas must bring the quotes.
    std::string text = WeaponsFileText<Def::Weapon>(column);
    const std::size_t eol = text.find('\n');
    // Goes in before the final line break. This lies behind the header, so the position in eol
    // still holds for the next insert.
    text.insert(text.size() - 1, "," + std::string(cell));
    text.insert(eol, "," + std::string(column));
    return text;
}

TEST_F(WeaponCellsTest, Vec3CellsTakeExactlyThreeNumbers) {
    struct Case {
        const char* cell;
        const char* error;
    };
    for (const Case& c : {Case{"\"1,2\"", "Invalid vec3[1,2]"}, Case{"", "Invalid vec3[]"},
                          Case{"\"1,2,3,4\"", "Invalid vec3[1,2,3,4]"}}) {
        // The quotes are gone from the text in the message. The column number is left out of the
        // comparison, as it depends on how many columns Weapons has.
        const std::string error = Error<Def::Weapon>(WeaponWith("FpsPos", c.cell));
        EXPECT_EQ(error.rfind(std::string(c.error) + " | row[1] | column[", 0), 0u) << c.cell << ": " << error;
    }
    Def::Table<Def::Weapon> table;
    // A sign, a fraction and three different numbers, so swapped or cut components would show.
    WeaponsLoadText(WeaponWith("FpsPos", "\"-1,2.5,3\""), table);
    EXPECT_FLOAT_EQ(table.Find(5)->FpsPos.X, -1.0f);
    EXPECT_FLOAT_EQ(table.Find(5)->FpsPos.Y, 2.5f);
    EXPECT_FLOAT_EQ(table.Find(5)->FpsPos.Z, 3.0f);
}

TEST_F(WeaponCellsTest, AnEmptyAmmoIdsCellIsAnEmptyList) {
    Def::Table<Def::Weapon> table;
    WeaponsLoadText(WeaponWith("AmmoIds", ""), table);
    EXPECT_TRUE(table.Find(5)->AmmoIds.empty());
    // The second load goes into the same table, and the lookup then answers with the new row.
    // Braces around the list and blanks after the commas are accepted.
    WeaponsLoadText(WeaponWith("AmmoIds", "\"{3, -4, 5}\""), table);
    EXPECT_EQ(table.Find(5)->AmmoIds, (std::vector<std::int32_t>{3, -4, 5}));
}

TEST_F(WeaponCellsTest, AnUnquotedAmmoIdsCellBreaksTheRowsColumnCount) {
    // Two surplus cells: the reader forgives one, as a trailing comma makes.
    const std::string error = Error<Def::Weapon>(WeaponWith("AmmoIds", "3,4,5"));
    EXPECT_NE(error.find("Column count("), std::string::npos) << error;
}

TEST_F(WeaponCellsTest, BoolCellsTakeOnlyOneAndZero) {
    // An empty cell is an error here, unlike in AmmoIds, where it stands for an empty list.
    for (const char* cell : {"2", "true", "", "yes"}) {
        const std::string error = Error<Def::Weapon>(WeaponWith("IsAggressive", cell));
        EXPECT_EQ(error.rfind("Unable to parse boolean value[" + std::string(cell) + "]", 0), 0u) << error;
    }
}

// The whole database over header-only files, with the weapon tables' own rows.
class WeaponDatabaseTest : public ::testing::Test {
protected:
    // The folders have to point into the work folder before anything is loaded. Every definitions
    // file is first written with its header alone, so a test needs to supply only the tables it is
    // about.
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(work_.path().string()));
        testfiles::WriteHeaderOnlyDefinitions(work_ / "definitions");
    }
    // The database is shared by the whole process, so rows left behind would be seen by the next
    // test. One test has already destroyed it by this point, so a second call must do no harm.
    void TearDown() override { Def::DestroyDatabase(); }

    // Replaces the header-only file of that name. Tests call it before CreateDatabase, which is
    // when the rows are read.
    void Write(const std::string& file, const std::string& text) {
        testfiles::WriteFile(work_ / "definitions" / file, text);
    }

    testfiles::GameLogFolder work_;

private:
    testfiles::SavedFolders saved_;
};

TEST_F(WeaponDatabaseTest, ChildListsHoldTheirGroupsRecordsInFileOrder) {
    // Damage 1 has both kinds, 2 only dots, 3 neither; a disabled record joins no list.
    Write("Damage.csv", "EntryId,Enabled,SoundId,Type\n1,1,10,1\n2,1,20,2\n3,1,30,3\n");
    // The second line is disabled, so the values expected for damage 1 are 5, 7 and 8, without the
    // 6.
    Write("DamageInstants.csv", "EntryId,Enabled,Value,Type\n1,1,5,1\n1,0,6,1\n1,1,7,2\n1,1,8,3\n");
    Write("DamageDots.csv", "EntryId,Enabled,DotType,Value,Length,Type\n1,1,1,0.5,2,1\n2,1,2,1.5,3,1\n2,1,3,2.5,4,1\n");
    Write("ActionModifiers.csv", "EntryId,Enabled,Base\n4,1,1.5\n");
    Write("ActionModifierParts.csv", "EntryId,Enabled,Target,Factor\n4,1,9,0.5\n4,1,8,0.25\n");
    Write("Drugs.csv", "EntryId,Enabled,Type,SoundId,Duration\n6,1,2,3,4\n");
    Write("DrugModifiers.csv", "EntryId,Enabled,Target,Value\n6,1,12,1\n6,1,11,2\n");
    Def::CreateDatabase();

    const auto& damage = Def::GetDamage();
    // The list holds pointers to the records. The result of Find is used unchecked, so only ids
    // present in Damage.csv may be asked for; the same goes for the dots below.
    auto instants = [&](std::int32_t id) {
        std::vector<float> out;
        for (const auto* record : damage.Find(id)->Instants) out.push_back(record->Value);
        return out;
    };
    auto dots = [&](std::int32_t id) {
        std::vector<std::int32_t> out;
        for (const auto* record : damage.Find(id)->Dots) out.push_back(record->DotType);
        return out;
    };
    EXPECT_EQ(instants(1), (std::vector<float>{5, 7, 8}));
    EXPECT_EQ(dots(1), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(instants(2), (std::vector<float>{}));
    EXPECT_EQ(dots(2), (std::vector<std::int32_t>{2, 3}));
    EXPECT_TRUE(damage.Find(3)->Instants.empty());
    EXPECT_TRUE(damage.Find(3)->Dots.empty());
    // The second dot of damage 2 is the last line of the file, whose length is 4. This shows that
    // the pointers lead to whole records and not just to matching types.
    EXPECT_FLOAT_EQ(damage.Find(2)->Dots[1]->Length, 4.0f);

    const auto& parts = Def::GetActionModifiers().Find(4)->Parts;
    ASSERT_EQ(parts.size(), 2u);
    // The targets fall from 9 to 8, and below from 12 to 11, so a list sorted by target would
    // fail.
    EXPECT_EQ(parts[0]->Target, 9);
    EXPECT_EQ(parts[1]->Target, 8);
    const auto& modifiers = Def::GetDrugs().Find(6)->Modifiers;
    ASSERT_EQ(modifiers.size(), 2u);
    EXPECT_EQ(modifiers[0]->Target, 12);
    EXPECT_EQ(modifiers[1]->Target, 11);
}

TEST_F(WeaponDatabaseTest, FindWeaponDefAnswersEnabledRowsOnly) {
    std::string text = WeaponsFileText<Def::Weapon>();
    // The line after the header, with its line break. It begins "1,5,text1": enabled, id 5, name.
    const std::string row = text.substr(text.find('\n') + 1);
    // The same row again as id 6, disabled.
    text += "0,6" + row.substr(row.find(",5") + 2);
    Write("Weapons.csv", text);
    Def::CreateDatabase();
    const Def::Weapon* weapon = FindWeaponDef(5);
    ASSERT_NE(weapon, nullptr);
    // Name is at position 1 of the column list, hence text1.
    EXPECT_EQ(weapon->Name, "text1");
    // A disabled row and an id that is nowhere in the file give the same null, so callers cannot
    // tell the two apart.
    EXPECT_EQ(FindWeaponDef(6), nullptr);
    EXPECT_EQ(FindWeaponDef(7), nullptr);
    // The lookup hands out the table's own row, not a copy, so the pointer must not be used after
    // DestroyDatabase.
    EXPECT_EQ(&Def::GetWeapons().Rows()[0], weapon);
    Def::DestroyDatabase();
    // Asking without a database is allowed and finds nothing.
    EXPECT_EQ(FindWeaponDef(5), nullptr);
}

}  // namespace
