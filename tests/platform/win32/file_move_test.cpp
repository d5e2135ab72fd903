// Renaming and deleting by client path: resolved in the working folder without regard to
// case; a rename never replaces what is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/win32/file.h"
#include "platform/win32/kernel.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;

namespace {

// Each test starts with Cache/Models.tmp holding "new" and models.old holding "old", so the
// contents show which file ended up under a name.
class FileMove : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder_ / "Cache");
        testfiles::WriteFile(folder_ / "Cache" / "Models.tmp", "new");
        testfiles::WriteFile(folder_ / "models.old", "old");
    }
    // Must stay declared before inside_, which is built from its path. Members are destroyed in
    // reverse order, so inside_ goes first.
    testfiles::TempFolder folder_;
    testfiles::WorkingFolder inside_{folder_.path()};
};

TEST_F(FileMove, RenamesToAFreeNameInAnyCase) {
    // Source and folder are found in spite of their case, while the new last name is kept as
    // written.
    ASSERT_TRUE(MoveFileA(".\\cache\\MODELS.TMP", ".\\cache\\models.tmp2"));
    EXPECT_FALSE(fs::exists(folder_ / "Cache" / "Models.tmp"));
    EXPECT_EQ(testfiles::ReadFile(folder_ / "Cache" / "models.tmp2"), "new");
    // Folders move too.
    ASSERT_TRUE(MoveFileA("cache", "Moved"));
    // The file renamed above travels with its folder.
    EXPECT_EQ(testfiles::ReadFile(folder_ / "Moved" / "models.tmp2"), "new");
}

TEST_F(FileMove, RefusesAnExistingTargetAndKeepsBothFiles) {
    SetLastError(0);
    // The target matches models.old only when case is ignored, so an exact comparison would miss
    // the conflict.
    EXPECT_FALSE(MoveFileA("cache\\models.tmp", ".\\MODELS.OLD"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(testfiles::ReadFile(folder_ / "Cache" / "Models.tmp"), "new");
    EXPECT_EQ(testfiles::ReadFile(folder_ / "models.old"), "old");
    // An existing folder is in the way just the same.
    EXPECT_FALSE(MoveFileA("models.old", "Cache"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(testfiles::ReadFile(folder_ / "models.old"), "old");
}

TEST_F(FileMove, FailedRenamesSayWhy) {
    struct Case {
        const char* from;
        const char* to;
        DWORD error;
    };
    // Only a missing source inside the folder gives ERROR_FILE_NOT_FOUND. A source or target that
    // leaves the working folder, a target in a missing folder and an empty target give
    // ERROR_PATH_NOT_FOUND.
    const Case cases[] = {
        {"missing.tmp", "other.tmp", ERROR_FILE_NOT_FOUND},
        {"models.old", "nowhere\\models.old", ERROR_PATH_NOT_FOUND},
        {"..\\models.old", "models.new", ERROR_PATH_NOT_FOUND},
        {"models.old", "C:\\models.new", ERROR_PATH_NOT_FOUND},
        {"models.old", "", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        SetLastError(0);
        EXPECT_FALSE(MoveFileA(c.from, c.to));
        EXPECT_EQ(GetLastError(), c.error);
    }
    // None of the refused renames may have moved the source.
    EXPECT_EQ(testfiles::ReadFile(folder_ / "models.old"), "old");
    EXPECT_FALSE(MoveFileA(nullptr, "x"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FileMove, DeletesFilesOnly) {
    ASSERT_TRUE(DeleteFileA(".\\Models.OLD"));
    EXPECT_FALSE(fs::exists(folder_ / "models.old"));
    SetLastError(0);
    // The same file again: it is gone now, so the second delete reports it as not found.
    EXPECT_FALSE(DeleteFileA("models.old"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A folder is found but refused, and the file in it must still exist afterwards.
    EXPECT_FALSE(DeleteFileA("cache"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(fs::exists(folder_ / "Cache" / "Models.tmp"));
    EXPECT_FALSE(DeleteFileA("..\\models.old"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(DeleteFileA(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
