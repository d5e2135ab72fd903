#include "host/diskpath.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tempfolder.h"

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

// Folder listings are cached and checked against the folder's stamp. These tests
// set stamps by hand: an hour back stands for an installed folder, whose stamp
// can be trusted.
class ListingCache : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(folder_ / "d");
        testfiles::WriteFile(folder_ / "d" / "Alpha.txt", "a");
    }
    void SetStamp(fs::file_time_type stamp) { fs::last_write_time(folder_ / "d", stamp); }
    fs::path Resolve(const std::string& name) { return ResolveDiskPath(folder_.path(), name).value(); }

    const fs::file_time_type hourAgo_ = std::chrono::time_point_cast<fs::file_time_type::duration>(
        fs::file_time_type::clock::now() - std::chrono::hours(1));
    testfiles::TempFolder folder_;
};

TEST_F(ListingCache, SeesChangesMadeAfterTheFolderWasListed) {
    SetStamp(hourAgo_);
    EXPECT_EQ(Resolve("D\\ALPHA.TXT"), folder_ / "d" / "Alpha.txt");

    testfiles::WriteFile(folder_ / "d" / "Beta.txt", "b");
    EXPECT_EQ(Resolve("d\\BETA.TXT"), folder_ / "d" / "Beta.txt");

    SetStamp(hourAgo_);
    EXPECT_EQ(Resolve("d\\beta.txt"), folder_ / "d" / "Beta.txt");  // listed again: a new stamp
    fs::rename(folder_ / "d" / "Alpha.txt", folder_ / "d" / "Gamma.txt");
    EXPECT_EQ(Resolve("d\\ALPHA.TXT"), folder_ / "d" / "ALPHA.TXT");
    EXPECT_EQ(Resolve("d\\gamma.TXT"), folder_ / "d" / "Gamma.txt");
}

// While the stamp stays the same the folder is not read again: an entry slipped
// in under the old stamp stays unseen until the stamp moves.
TEST_F(ListingCache, KeepsTheListingWhileTheStampIsUnchanged) {
    SetStamp(hourAgo_);
    EXPECT_EQ(Resolve("d\\alpha.txt"), folder_ / "d" / "Alpha.txt");

    testfiles::WriteFile(folder_ / "d" / "Beta.txt", "b");
    SetStamp(hourAgo_);
    EXPECT_EQ(Resolve("d\\beta.txt"), folder_ / "d" / "beta.txt");
    EXPECT_EQ(Resolve("d\\Beta.txt"), folder_ / "d" / "Beta.txt");  // the exact spelling needs no listing

    SetStamp(hourAgo_ + std::chrono::seconds(1));
    EXPECT_EQ(Resolve("d\\beta.txt"), folder_ / "d" / "Beta.txt");
}

// Two changes inside one tick of the stamp's clock share a stamp, so a listing
// taken while the stamp was fresh is not trusted on its next use.
TEST_F(ListingCache, DoesNotTrustAFreshStamp) {
    const fs::file_time_type now = fs::file_time_type::clock::now();
    SetStamp(now);
    EXPECT_EQ(Resolve("d\\alpha.txt"), folder_ / "d" / "Alpha.txt");

    testfiles::WriteFile(folder_ / "d" / "Beta.txt", "b");
    SetStamp(now);
    EXPECT_EQ(Resolve("d\\BETA.txt"), folder_ / "d" / "Beta.txt");
}

// Listings are kept by absolute folder, so a relative root read from two working
// folders does not mix them up even when their stamps agree.
TEST_F(ListingCache, RelativeRootsOfDifferentWorkingFoldersStayApart) {
    testfiles::TempFolder other;
    fs::create_directory(other / "d");
    testfiles::WriteFile(other / "d" / "ALPHA.txt", "x");
    SetStamp(hourAgo_);
    fs::last_write_time(other / "d", hourAgo_);

    {
        testfiles::WorkingFolder in(folder_.path());
        EXPECT_EQ(ResolveDiskPath(".", "d\\alpha.TXT"), fs::path(".") / "d" / "Alpha.txt");
    }
    testfiles::WorkingFolder in(other.path());
    EXPECT_EQ(ResolveDiskPath(".", "d\\alpha.TXT"), fs::path(".") / "d" / "ALPHA.txt");
}

TEST_F(ListingCache, LookupsFromSeveralThreadsAgree) {
    for (int i = 0; i < 50; ++i) testfiles::WriteFile(folder_ / "d" / ("File" + std::to_string(i) + ".Dat"), "");
    SetStamp(hourAgo_);

    constexpr int kThreads = 4;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (int i = 0; i < 50; ++i) {
                    std::string n = std::to_string(i);
                    auto got = ResolveDiskPath(folder_.path(), "D\\FILE" + n + ".DAT");
                    if (!got || *got != folder_ / "d" / ("File" + n + ".Dat")) ++wrong[t];
                }
                // One thread keeps changing the folder, so listings are replaced under the others.
                if (t == 0) testfiles::WriteFile(folder_ / "d" / ("extra" + std::to_string(round)), "");
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
