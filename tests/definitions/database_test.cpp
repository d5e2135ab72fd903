// The whole database over a folder of definition files the tests write: the
// master-list order, the links, the global install and the load-time record.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "base/paths.h"
#include "definitions/csvexception.h"
#include "definitions/database.h"
#include "definitions/definitions.h"
#include "definitions/itemcolumns.h"
#include "host/configmanager.h"
#include "host/logrecord.h"
#include "tests/support/fake_clock.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"
#include "tools/mkdefs/defheaders.h"

namespace {

constexpr const char* kHeader = "EntryId,Enabled\n";

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(work_.path().string()));
        // Every file of the master list but the one never read, headers only.
        std::apply([&](const auto&... slot) { (WriteHeaderOnly(slot), ...); }, Def::kMasterList);
    }
    void TearDown() override {
        Def::DestroyDatabase();
        SetLevel("ERROR");
    }

    template <class Slot>
    void WriteHeaderOnly(const Slot& slot) {
        if (Slot::kind != Def::TableKind::NeverRead) Write(std::string(slot.file), kHeader);
    }
    // The text goes under the table's full header, the columns it leaves out at their
    // defaults, so that a test names only the cells it is about; text the rewrite
    // refuses is written as it stands.
    void Write(const std::string& file, const std::string& text) {
        testfiles::WriteFile(work_ / "definitions" / file, Widened(file, text));
    }
    static std::string Widened(const std::string& file, const std::string& text) {
        for (const defheaders::TableHeader& table : defheaders::Headers()) {
            if (table.file != file) continue;
            try {
                return defheaders::Rewrite(table, text);
            } catch (const std::runtime_error&) {
                return text;
            }
        }
        return text;
    }
    static void SetLevel(const char* level) {
        RegisterLogLevel("loglevel.definitions");
        GetConfigManager()->Find("loglevel.definitions")->SetText(level);
    }

    testfiles::GameLogFolder work_;

private:
    testfiles::SavedFolders saved_;
};

TEST_F(DatabaseTest, HeaderOnlyFilesGiveAnEmptyDatabase) {
    Def::CreateDatabase();
    ASSERT_TRUE(Def::HasDatabase());
    std::size_t rows = 0;
    [&]<std::size_t... Slot>(std::index_sequence<Slot...>) {
        ((rows += Def::GetDatabase().GetTable<Slot>().Size()), ...);
    }(std::make_index_sequence<Def::kSlotCount>{});
    EXPECT_EQ(rows, 0u);
    EXPECT_EQ(Def::kSlotCount, 75u);
    EXPECT_EQ(FindItemDef(1), nullptr);
    EXPECT_TRUE(GetAllSkillDefs().empty());
    EXPECT_TRUE(work_.LevelMessages().empty()) << "the load-time record is only for INFO";
}

TEST_F(DatabaseTest, TheCommandTableIsNeverOpened) {
    // Read, this file would fail the load ("No text"); missing, it would be unreadable.
    Write("DBCommands.csv", "");
    Def::CreateDatabase();
    EXPECT_TRUE(Def::GetDatabase().GetTable<14>().Empty());
    std::filesystem::remove(work_ / "definitions/DBCommands.csv");
    Def::CreateDatabase();
    EXPECT_TRUE(Def::GetDatabase().GetTable<14>().Empty());
    EXPECT_TRUE(work_.LevelMessages().empty());
}

TEST_F(DatabaseTest, TheFirstFailingFileEndsTheLoadAndNoLaterFileIsOpened) {
    // Every file after Apartments.csv would fail too, each with a record of its own.
    bool after = false;
    std::apply(
        [&](const auto&... slot) {
            ((after ? Write(std::string(slot.file), "") : void(), after = after || slot.file == "Apartments.csv"), ...);
        },
        Def::kMasterList);
    Write("Apartments.csv", "EntryId,Enabled\n1,1\n1,1\n");
    EXPECT_THROW(Def::CreateDatabase(), Def::CSV::CSVException);
    EXPECT_FALSE(Def::HasDatabase());
    EXPECT_EQ(work_.LevelMessages(),
              std::vector<std::string>{
                  "P EntryId [1] exists more than once, only one occurrence allowed in definition[Apartments.csv]"});
}

// An Items file of every column Def::Item reads, "EntryId" first, one row per id
// with "0" in every other cell (which each of its column types accepts).
std::string ItemsText(const std::vector<std::string>& ids) {
    std::string header = "EntryId,Enabled";
    std::string cells;
    std::apply(
        [&](const auto&... column) {
            ((std::string(column.name) == "EntryId" ? void() : (header += "," + std::string(column.name), cells += ",0", void())), ...);
        },
        Def::Item::Columns());
    std::string text = header + "\n";
    for (const std::string& id : ids) text += id + ",1" + cells + "\n";
    return text;
}

TEST_F(DatabaseTest, AFailedSecondCreateKeepsTheFirstDatabase) {
    Write("Items.csv", ItemsText({"42"}));
    Def::CreateDatabase();
    const Def::Item* first = FindItemDef(42);
    ASSERT_NE(first, nullptr);

    Write("Items.csv", ItemsText({"42", "forty-three"}));
    EXPECT_THROW(Def::CreateDatabase(), Def::CSV::CSVException);
    ASSERT_TRUE(Def::HasDatabase());
    EXPECT_EQ(FindItemDef(42), first) << "the first database stays installed and readable";
    EXPECT_EQ(FindItemDef(42)->EntryId, 42);
    EXPECT_EQ(work_.LevelMessages(),
              std::vector<std::string>{
                  "P Unable to parse value[forty-three] | row[2] | column[0] | in definition[Items.csv]"});

    // A successful one replaces it.
    Write("Items.csv", ItemsText({"43"}));
    Def::CreateDatabase();
    EXPECT_EQ(FindItemDef(42), nullptr);
    ASSERT_NE(FindItemDef(43), nullptr);
}

TEST_F(DatabaseTest, DestroyWithNoneInstalledDoesNothing) {
    Def::DestroyDatabase();
    EXPECT_FALSE(Def::HasDatabase());
    Def::CreateDatabase();
    Def::DestroyDatabase();
    EXPECT_FALSE(Def::HasDatabase());
    Def::DestroyDatabase();
    EXPECT_EQ(FindSkillDef(0), nullptr);
}

TEST_F(DatabaseTest, ChildTablesAreLinkedIntoTheirParents) {
    Write("Damage.csv", "EntryId,Enabled,SoundId,Type\n1,1,0,0\n2,1,0,0\n3,0,0,0\n");
    Write("DamageInstants.csv", "EntryId,Enabled,Value,Type\n1,1,0,0\n1,1,0,0\n3,1,0,0\n");
    Write("DamageDots.csv",
          "EntryId,Enabled,DotType,Value,Length,Type\n1,1,0,0,0,0\n2,1,0,0,0,0\n2,0,0,0,0,0\n2,1,0,0,0,0\n"
          "2,1,0,0,0,0\n9,1,0,0,0,0\n");
    // A grouped table's ids start from -1, which is kept and linked like any other.
    Write("WeatherBases.csv", "EntryId,Enabled\n-1,1\n");
    Write("WeatherParts.csv", "EntryId,Enabled\n-1,1\n");
    Write("NpcGroupSpawnChildren.csv", "EntryId,Enabled\n6,1\n6,1\n6,1\n");
    Def::CreateDatabase();

    const Def::Damage* damage = Def::GetDamage().Find(1);
    ASSERT_NE(damage, nullptr);
    const auto& instants = Def::GetDatabase().Get<Def::DamageInstant>();
    const auto& dots = Def::GetDatabase().Get<Def::DamageDot>();
    ASSERT_EQ(damage->Instants.size(), 2u);
    EXPECT_EQ(damage->Instants[0], &instants.Find(1)->Rows[0]);
    EXPECT_EQ(damage->Instants[1], &instants.Find(1)->Rows[1]);
    ASSERT_EQ(damage->Dots.size(), 1u);
    EXPECT_EQ(damage->Dots[0], &dots.Find(1)->Rows[0]);

    const Def::Damage* second = Def::GetDamage().Find(2);
    EXPECT_TRUE(second->Instants.empty());
    EXPECT_EQ(second->Dots.size(), 3u);
    EXPECT_EQ(Def::GetDamage().Find(3), nullptr);
    EXPECT_NE(instants.Find(3), nullptr);
    EXPECT_NE(dots.Find(9), nullptr);
    EXPECT_EQ(Def::GetWeatherBases().Find(-1)->Parts.size(), 1u);

    const Def::NpcGroupSpawnChild* children = FindNpcGroupSpawnChildren(6);
    ASSERT_NE(children, nullptr);
    EXPECT_EQ(children->Rows.size(), 3u);
    EXPECT_EQ(FindNpcGroupSpawnChildren(7), nullptr);
}

TEST_F(DatabaseTest, AllSkillsComeInIdOrder) {
    Write("Skills.csv", "EntryId,Enabled\n5,1\n-2,1\n3,1\n4,0\n");
    Def::CreateDatabase();
    const std::vector<const Def::Skill*> skills = GetAllSkillDefs();
    std::vector<std::int32_t> ids;
    for (const Def::Skill* skill : skills) ids.push_back(skill->EntryId);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{-2, 3, 5}));
    EXPECT_EQ(skills.capacity(), skills.size());
    EXPECT_EQ(FindSkillDef(4), nullptr) << "a disabled row is not in its table";
}

TEST_F(DatabaseTest, TheLoadTimeRecordIsWrittenOnlyAtInfo) {
    testsupport::FakeClock clock;
    for (const char* level : {"ERROR", "WARNING", "NONE"}) {
        SetLevel(level);
        Def::CreateDatabase();
        EXPECT_TRUE(work_.LevelMessages().empty()) << level;
    }
    SetLevel("INFO");
    Def::CreateDatabase();
    // The clock stands still: the load took no time at all.
    EXPECT_EQ(work_.LevelMessages(), std::vector<std::string>{"I Definition data initialization done in: 0ms"});
}

}  // namespace
