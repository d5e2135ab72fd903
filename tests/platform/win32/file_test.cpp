// File attributes by client path: resolved in the working folder without regard to case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/win32/file.h"
#include "platform/win32/kernel.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;

namespace {

// Builds a small tree with a folder, an ordinary file and a write-protected file for the lookups
// below.
class FileAttributes : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder_ / "Music" / "Menu");
        std::ofstream(folder_ / "Music" / "Theme.mp3") << "ID3";
        std::ofstream(folder_ / "locked.txt") << "x";
        // Replaces all permission bits, so nobody keeps write access and the file counts as
        // read-only.
        fs::permissions(folder_ / "locked.txt", fs::perms::owner_read | fs::perms::group_read);
    }
    // Declared before inside_, which needs its path during construction.
    testfiles::TempFolder folder_;
    testfiles::WorkingFolder inside_{folder_.path()};
};

TEST_F(FileAttributes, ExistingNamesAnswerWhatTheyAre) {
    struct Case {
        const char* name;
        DWORD attributes;
    };
    // Values are compared whole, so a read-only file answers READONLY without NORMAL. A ".." is
    // accepted as long as the path stays inside the working folder.
    const Case cases[] = {
        {"music\\theme.MP3", FILE_ATTRIBUTE_NORMAL},
        {".\\Music\\Theme.mp3", FILE_ATTRIBUTE_NORMAL},
        {"MUSIC/THEME.MP3", FILE_ATTRIBUTE_NORMAL},
        {"music\\menu", FILE_ATTRIBUTE_DIRECTORY},
        {"Music\\Menu\\..\\Theme.mp3", FILE_ATTRIBUTE_NORMAL},
        {"locked.txt", FILE_ATTRIBUTE_READONLY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetFileAttributesA(c.name), c.attributes);
    }
}

TEST_F(FileAttributes, MissingAndOutsideNamesAreInvalid) {
    struct Case {
        const char* name;
        DWORD error;
    };
    // A missing folder on the way still counts as a file not found. ERROR_PATH_NOT_FOUND is for a
    // file used as a folder, for names that leave the working folder and for the empty name.
    const Case cases[] = {
        {"music\\missing.mp3", ERROR_FILE_NOT_FOUND},
        {"nowhere\\theme.mp3", ERROR_FILE_NOT_FOUND},
        {"music\\theme.mp3\\inside", ERROR_PATH_NOT_FOUND},
        {"..\\theme.mp3", ERROR_PATH_NOT_FOUND},
        {"C:\\music\\theme.mp3", ERROR_PATH_NOT_FOUND},
        {"\\music\\theme.mp3", ERROR_PATH_NOT_FOUND},
        {"", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so that the code left by the row before can't satisfy the check.
        SetLastError(0);
        EXPECT_EQ(GetFileAttributesA(c.name), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(GetFileAttributesA(nullptr), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
