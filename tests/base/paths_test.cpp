/*
 * Runs a table of strings through the path normaliser, then drives the base and search folder
 * settings against real folders on disk. Those settings belong to free functions and outlive a
 * test, so the fixture saves the base folder first and restores it afterwards. The last two tests
 * compare the program's folder and the home folder with what the system reports.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;

namespace {

struct NormalizeCase {
    const char* path;
    bool isDirectory;
    const char* expected;
};

// The first component is never cancelled by a climb: "a\..\b" stays whole, while in "c:/a/../b"
// the drive comes first, so "a" can go and "c:\b" is left. A path with nothing left becomes ".".
TEST(NormalizePath, TableOfNames) {
    const NormalizeCase cases[] = {
        {"", false, "."},
        {"", true, "."},
        {"\\", true, "."},
        {"\\", false, "."},
        {"/a//b/./c/", false, "a\\b\\c\\"},  // a file name keeps its trailing backslash
        {"/a//b/./c/", true, "a\\b\\c"},
        {"a\\b\\..\\c", false, "a\\c"},
        {"a\\b\\c\\..\\..\\d", false, "a\\d"},
        {"a\\..\\b", false, "a\\..\\b"},
        {"..\\a", false, "..\\a"},
        {".\\a", false, "a"},
        {"a\\.\\.\\b", false, "a\\b"},
        {"a\\b\\..", true, "a"},
        {"a/b", false, "a\\b"},
        {"./a", false, "a"},
        {".\\.\\a", false, "a"},
        {".", true, "."},
        {"a\\", true, "a"},
        {"\\\\\\server\\x", false, "server\\x"},
        {".\\logs\\error.log", false, "logs\\error.log"},
        {"a\\b\\..\\c\\..\\d", false, "a\\d"},
        // A climb that reaches the first component stops the resolving there.
        {"a\\b\\..\\..\\c", false, "a\\..\\c"},
        {"x\\.\\..\\y", false, "x\\..\\y"},
        {"..\\..\\a", false, "..\\..\\a"},
        {"..\\.\\a", false, "..\\a"},
        // Drive letters are not this function's business.
        {"C:\\games\\x.ini", false, "C:\\games\\x.ini"},
        {"c:/a/../b", false, "c:\\b"},
    };
    for (const NormalizeCase& c : cases)
        EXPECT_EQ(NormalizePath(c.path, c.isDirectory), c.expected)
            << "path \"" << c.path << "\" as " << (c.isDirectory ? "folder" : "file");
}

class PathsFolders : public ::testing::Test {
protected:
    void SetUp() override { savedBase_ = GetBaseFolder(); }
    void TearDown() override {
        // SetBaseFolder creates a missing folder, so without the directory check a vanished base
        // would be made anew here. TearDown runs before dir_ is destroyed.
        if (!savedBase_.empty() && fs::is_directory(savedBase_)) SetBaseFolder(savedBase_.string());
        SetSearchFolders({});
    }
    std::string In(const char* name) const { return (dir_ / name).string(); }
    void MakeFile(const char* name) const { testfiles::WriteFile(dir_ / name, "x"); }

    testfiles::TempFolder dir_;
    fs::path savedBase_;
};

TEST_F(PathsFolders, SearchFoldersKeepOnlyExistingFoldersInOrder) {
    fs::create_directory(dir_ / "one");
    fs::create_directory(dir_ / "two");
    MakeFile("file");

    // False reports that entries were dropped, yet the usable ones still take effect, in the order
    // given and not sorted.
    EXPECT_FALSE(SetSearchFolders({In("two"), In("missing"), In("file"), In("one")}));
    EXPECT_EQ(GetSearchFolders(), (std::vector<fs::path>{In("two"), In("one")}));

    EXPECT_TRUE(SetSearchFolders({In("one")}));
    EXPECT_EQ(GetSearchFolders(), (std::vector<fs::path>{In("one")}));

    EXPECT_TRUE(SetSearchFolders({}));
    EXPECT_TRUE(GetSearchFolders().empty());
}

TEST_F(PathsFolders, SearchFolderQueryFailureThrows) {
    // The target is relative to the link's own folder, so the link points at itself. The query
    // then fails outright, unlike a missing folder, which is merely dropped.
    fs::create_symlink("loop", dir_ / "loop");  // resolving it never ends
    EXPECT_THROW(SetSearchFolders({In("loop")}), fs::filesystem_error);
}

TEST_F(PathsFolders, BaseFolderIsTakenOrCreatedOneLevelDeep) {
    fs::create_directory(dir_ / "there");
    EXPECT_TRUE(SetBaseFolder(In("there")));
    EXPECT_EQ(GetBaseFolder(), fs::path(In("there")));

    EXPECT_TRUE(SetBaseFolder(In("new")));
    EXPECT_TRUE(fs::is_directory(dir_ / "new"));
    EXPECT_EQ(GetBaseFolder(), fs::path(In("new")));

    // The parent "deep" is missing, so creating "er" fails; the parent must not appear and the
    // earlier base must survive.
    EXPECT_THROW(SetBaseFolder(In("deep/er")), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(dir_ / "deep"));
    EXPECT_EQ(GetBaseFolder(), fs::path(In("new")));
}

TEST_F(PathsFolders, BaseFolderBlockedByAFileStaysUnchanged) {
    fs::create_directory(dir_ / "there");
    ASSERT_TRUE(SetBaseFolder(In("there")));
    MakeFile("file");
    // A name taken by a file answers false, whereas a missing parent throws.
    EXPECT_FALSE(SetBaseFolder(In("file")));
    EXPECT_EQ(GetBaseFolder(), fs::path(In("there")));
    EXPECT_TRUE(fs::is_regular_file(dir_ / "file"));
}

TEST(ExecutableFolder, IsTheRunningProgramsFolderWithItsSeparator) {
    fs::path exe = fs::read_symlink("/proc/self/exe");
    // parent_path() drops the trailing separator, so it is added back for the comparison.
    EXPECT_EQ(GetExecutableFolder(), exe.parent_path().string() + "/");
}

TEST(UserProfileFolder, IsTheHomeFolder) {
    const char* home = std::getenv("HOME");
    if (!home || !*home) GTEST_SKIP() << "no HOME";
    EXPECT_EQ(GetUserProfileFolder(), home);
}

}  // namespace
