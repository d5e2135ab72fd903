#include "host/diskpath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(IsContainedPath, TableOfNames) {
    struct Case {
        std::string path;
        bool contained;
    };
    const Case cases[] = {
        {"", true},
        {".", true},
        {"ini\\keys.ini", true},
        {".\\logs\\error.log", true},
        {"a\\..\\b", true},
        {"a\\b\\..\\..\\c", true},
        {"a/b/../c", true},
        {"a\\.\\.\\b\\", true},
        {"a\\\\b", true},
        {"..", false},
        {"..\\a", false},
        {".\\..\\a", false},
        {"a\\..\\..\\b", false},
        {"a\\b\\..\\..\\..\\c", false},
        {"a\\..\\..\\a\\b", false},  // climbs out even though it comes back
        {"C:\\games\\x", false},
        {"C:x", false},
        {"a\\c:d", false},
        {"\\a", false},
        {"/a", false},
        {"\\\\server\\share", false},
        {std::string("a\0b", 3), false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsContainedPath(c.path), c.contained) << "path \"" << c.path << "\"";
}

class DiskPath : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        for (;;) {
            root_ = fs::temp_directory_path() / ("diskpath_test_" + std::to_string(random()));
            if (fs::create_directory(root_)) break;
        }
        fs::create_directories(root_ / "Logs");
        std::ofstream(root_ / "Logs" / "Error.Log") << "x";
        fs::create_directories(root_ / "INI");
        std::ofstream(root_ / "INI" / "Keys.ini") << "x";
        fs::create_directories(root_ / "data" / "x");
        fs::create_directories(root_ / "Data" / "x");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path root_;
};

TEST_F(DiskPath, ResolvesAgainstWhatExists) {
    struct Case {
        std::string path;
        std::optional<fs::path> expected;  // relative to the root
    };
    const Case cases[] = {
        {".\\logs\\error.log", fs::path("Logs") / "Error.Log"},
        {"LOGS/ERROR.LOG", fs::path("Logs") / "Error.Log"},
        {"ini\\keys.ini", fs::path("INI") / "Keys.ini"},
        {"ini\\new.ini", fs::path("INI") / "new.ini"},         // a new file keeps its case
        {"NewFolder\\Sub\\x.txt", fs::path("NewFolder") / "Sub" / "x.txt"},
        {"data\\X", fs::path("data") / "x"},                   // an exact match comes first
        {"Data\\x", fs::path("Data") / "x"},
        {"DATA\\x", fs::path("Data") / "x"},                   // several spellings: the lowest wins
        {"a\\..\\logs\\.\\error.log", fs::path("Logs") / "Error.Log"},
        {"nothere\\..\\ini\\\\keys.ini", fs::path("INI") / "Keys.ini"},
        {"ini\\keys.ini\\below", fs::path("INI") / "Keys.ini" / "below"},
        {"logs\\", fs::path("Logs")},
        {"", fs::path()},
        {"..\\x", std::nullopt},
        {"logs\\..\\..\\x", std::nullopt},
        {"C:\\x", std::nullopt},
        {"\\logs", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<fs::path> got = ResolveDiskPath(root_, c.path);
        if (!c.expected) {
            EXPECT_FALSE(got.has_value()) << "path \"" << c.path << "\"";
            continue;
        }
        ASSERT_TRUE(got.has_value()) << "path \"" << c.path << "\"";
        fs::path want = c.expected->empty() ? root_ : root_ / *c.expected;
        EXPECT_EQ(*got, want) << "path \"" << c.path << "\"";
    }
}

TEST_F(DiskPath, RelativeRootStaysRelative) {
    fs::path saved = fs::current_path();
    fs::current_path(root_);
    std::optional<fs::path> got = ResolveDiskPath(".", ".\\logs\\error.log");
    fs::current_path(saved);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, fs::path(".") / "Logs" / "Error.Log");
}

}  // namespace
