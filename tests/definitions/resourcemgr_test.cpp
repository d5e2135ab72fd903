#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/baseresourcemgr.h"
#include "definitions/textrscmgr.h"
#include "host/exception.h"
#include "host/rscfile.h"
#include "platform/crt/crt.h"
#include "tests/support/logfolder.h"
#include "tests/support/vfiles.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;
using testfiles::LogFolder;
using testfiles::WriteFile;

namespace {

// Each test reads from a folder of its own: the working folder (the error log
// lands in its "logs") and the base folder, with no search folders in front.
class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(folder_.path().string()));
    }

    LogFolder folder_;

private:
    testfiles::SavedFolders saved_;  // puts the folders back
};

std::string Describe(const BASERESOURCEMGR& manager, WORD index, WORD bank) {
    const BASERESOURCEMGR::Entry* entry = manager.FindEntry(index, bank);
    if (!entry) return "<none>";
    std::string out = entry->name1 + "|" + entry->name2 + "[";
    for (std::size_t i = 0; i < entry->params.size(); ++i) {
        if (i) out += " ";
        out += std::to_string(static_cast<int>(entry->params[i]));
    }
    return out + "]";
}

struct Lookup {
    WORD index;
    WORD bank;
    const char* expected;
};

struct IndexCase {
    const char* what;
    int kind;
    const char* input;
    std::size_t count;
    std::vector<Lookup> lookups;
};

TEST_F(ManagerTest, IndexFilesFillTheManagersByIndexAndBank) {
    const std::vector<IndexCase> cases = {
        {"textures: names and banks", RscKind::Textures,
         "set 1 \"a.bmp\" ;\nDECALS set 1 \"hole.bmp\" , \"hole_a.bmp\" ;\nITEM set 7 \"i.bmp\" , 3 , 4 ;\n", 3,
         {{1, 0, "a.bmp|[]"}, {1, 2, "hole.bmp|hole_a.bmp[]"}, {7, 5, "i.bmp|[3 4]"}, {7, 0, "<none>"},
          {2, 2, "<none>"}}},
        {"models: two names with parameters", RscKind::Models,
         "PLAYER set 4 \"m.act\" , \"skin\" , 100030 , -1 ;\nSTATIC set 65534 \"last.act\" ;\n", 2,
         {{4, 3, "m.act|skin[100030 -1]"}, {65534, 1, "last.act|[]"}, {4, 0, "<none>"}}},
        {"sounds: a later entry of the same index replaces the earlier", RscKind::Sounds,
         "SFX set 9 \"old.wav\" , \"old2.wav\" , 5 ;\nSFX set 9 \"new.wav\" ;\n", 1,
         {{9, 1, "new.wav|[]"}}},
    };
    for (const auto& c : cases) {
        WriteFile(folder_ / "index.ini", c.input);
        std::unique_ptr<BASERESOURCEMGR> manager;
        if (c.kind == RscKind::Textures) manager = std::make_unique<TEXTURERSCMGR>(nullptr);
        if (c.kind == RscKind::Models) manager = std::make_unique<ACTORRSCMGR>(nullptr);
        if (c.kind == RscKind::Sounds) manager = std::make_unique<SOUNDRSCMGR>(nullptr);
        ASSERT_TRUE(ReadResourceIndex(nullptr, "index.ini", c.kind, manager.get())) << c.what;
        EXPECT_EQ(manager->EntryCount(), c.count) << c.what;
        for (const Lookup& l : c.lookups) {
            EXPECT_EQ(Describe(*manager, l.index, l.bank), l.expected) << c.what << " " << l.index << "/" << l.bank;
            EXPECT_EQ(manager->HasEntry(l.index, l.bank), std::string(l.expected) != "<none>") << c.what;
        }
    }
}

TEST(ResourceManager, KeepsCopiesAndOnlyTheGivenParameters) {
    ACTORRSCMGR manager(nullptr);
    char name[] = "first.act";
    float params[BASERESOURCEMGR::ParamCount + 2] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    manager.AddTwoNamesParams(name, nullptr, 12, params, 3, 0);  // more than a block holds
    manager.AddNameParams(name, 0, params, 4, 0);
    manager.AddNameParams(name, 2, nullptr, 5, 0);
    name[0] = 'X';
    params[0] = 99;
    EXPECT_EQ(Describe(manager, 3, 0), "first.act|[1 2 3 4 5 6 7 8 9 10]");
    EXPECT_EQ(Describe(manager, 4, 0), "first.act|[]");
    EXPECT_EQ(Describe(manager, 5, 0), "first.act|[]");
}

TEST(ResourceManager, LoadsNothingYetAndTakesTheUnloadMessage) {
    TEXTURERSCMGR manager(nullptr);
    manager.AddName("a.bmp", 1, 0);
    EXPECT_EQ(manager.GetRef(1, 0), nullptr);
    EXPECT_EQ(manager.GetRef(2, 0), nullptr);
    manager.ReleaseRef(1, 0);  // no reference was taken: nothing to drop
    EXPECT_TRUE(manager.HasEntry(1, 0));
    EXPECT_TRUE(manager.OnLocalMessage(BASERESOURCEMGR::MsgUnloadIdle, 0, nullptr));
    EXPECT_FALSE(manager.OnLocalMessage(1026, 0, nullptr));
    EXPECT_TRUE(manager.HasEntry(1, 0));  // unloading keeps the index
}

TEST_F(ManagerTest, TextsReadFromTheIndexFileAnswerByIndexAndSet) {
    WriteFile(folder_ / "Text.ini",
              "set 1 \"zero one\" ;\nMENU set 3001 \"Forward\" ;\nGUI set 3001 \"Inventory\" ;\n");
    TEXTRSCMGR texts(nullptr);
    ASSERT_TRUE(ReadTextIndex(nullptr, "Text.ini", nullptr, RscKind::Texts, &texts));
    EXPECT_STREQ(texts.GetText(3001, 5), "Forward");
    EXPECT_STREQ(texts.GetText(3001, 3), "Inventory");
    EXPECT_STREQ(texts.GetText(1, 0), "zero one");
}

TEST(TextManager, PicksEveryVariantThroughTheRuntimeSequence) {
    TEXTRSCMGR texts(nullptr);
    const char* variants[] = {"Hello.", "Good day.", "Greetings."};
    texts.AddTexts(3, variants, 7, 1);

    auto run = [&] {
        crt::srand(12345);
        std::vector<std::string> seen;
        for (int i = 0; i < 60; ++i) seen.emplace_back(texts.GetText(7, 1));
        return seen;
    };
    const std::vector<std::string> first = run();
    const std::set<std::string> distinct(first.begin(), first.end());
    EXPECT_EQ(distinct, (std::set<std::string>{"Hello.", "Good day.", "Greetings."}));
    EXPECT_EQ(run(), first);  // same seed, same picks
}

TEST(TextManager, KeepsCopiesAndALaterEntryReplaces) {
    TEXTRSCMGR texts(nullptr);
    char buffer[] = "mutable";
    const char* one[] = {buffer};
    texts.AddTexts(1, one, 2, 0);
    buffer[0] = 'X';
    EXPECT_STREQ(texts.GetText(2, 0), "mutable");
    const char* other[] = {"replaced"};
    texts.AddTexts(1, other, 2, 0);
    EXPECT_STREQ(texts.GetText(2, 0), "replaced");
}

enum class Next { None, HasIt, LacksIt };

struct MissingCase {
    const char* what;
    Next next;
    bool withSetZero;
    const char* expected;
    bool warns;
};

TEST_F(ManagerTest, AMissingEntryAsksTheNextManagerThenFallsBack) {
    const std::vector<MissingCase> cases = {
        {"the next manager has it", Next::HasIt, true, "from next", false},
        {"no next: the entry of set 0", Next::None, true, "set zero", true},
        {"no next, no set 0", Next::None, false, "no text", true},
        {"the next manager lacks it too: set 0 here", Next::LacksIt, true, "set zero", true},
        {"an entry without variants counts as missing", Next::LacksIt, false, "no text", true},
    };
    for (const auto& c : cases) {
        LogFolder logs;
        TEXTRSCMGR texts(nullptr);
        TEXTRSCMGR english(nullptr);
        const char* zero[] = {"set zero"};
        const char* next[] = {"from next"};
        if (c.withSetZero) texts.AddTexts(1, zero, 3005, 0);
        if (c.next != Next::None) {
            english.AddTexts(c.next == Next::HasIt ? 1 : 0, next, 3005, 5);
            texts.SetNext(&english);
        }
        const char* text = texts.GetText(3005, 5);
        ASSERT_NE(text, nullptr) << c.what;
        EXPECT_STREQ(text, c.expected) << c.what;
        const bool warned =
            logs.ErrorLog().find("TEXTRSCMGR: Get Ref Failed : Index not found I:3005 S:5") != std::string::npos;
        EXPECT_EQ(warned, c.warns) << c.what;
    }
}

TEST(TextManager, AChainThatComesBackRoundEnds) {
    LogFolder logs;
    TEXTRSCMGR a(nullptr), b(nullptr);
    a.SetNext(&b);
    b.SetNext(&a);
    EXPECT_STREQ(a.GetText(1, 1), "no text");
    a.SetNext(&a);
    EXPECT_STREQ(a.GetText(1, 1), "no text");
}

TEST(TextManager, TheFlagIsOffUntilSet) {
    TEXTRSCMGR english(nullptr);
    EXPECT_FALSE(english.GetFlag());
    english.SetFlag();
    EXPECT_TRUE(english.GetFlag());
}

}  // namespace
