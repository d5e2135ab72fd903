/*
 * Checks the host's helper functions: creating folder paths, listing folders, random numbers,
 * tolerant float comparison, cubic interpolation and powers of two. The folder tests work in
 * temporary folders and compare what the helpers report with what is really on disk. The random
 * tests share the state of crt::rand, so each one seeds it first, and two of them seed it again to
 * replay the same draws and work out the expected result by hand.
 */
#include "host/basefunc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/crt/crt.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace fs = std::filesystem;
using testfiles::WriteFile;

namespace {

// CreateDirectoryPath works below the base folder C of the fixture.
class CreateDirectoryPathTest : public testfiles::SearchFolderTest {};

TEST_F(CreateDirectoryPathTest, CreatesEveryFolderInTurn) {
    EXPECT_TRUE(CreateDirectoryPath(".\\shots\\2024\\march"));
    EXPECT_TRUE(fs::is_directory(C() / "shots/2024/march"));
}

TEST_F(CreateDirectoryPathTest, SlashesAndATrailingSeparatorAreFolders) {
    EXPECT_TRUE(CreateDirectoryPath("logs/old/"));
    EXPECT_TRUE(fs::is_directory(C() / "logs/old"));
}

TEST_F(CreateDirectoryPathTest, ALastComponentWithADotIsAFileName) {
    EXPECT_TRUE(CreateDirectoryPath("shots\\shot0000.jpg"));
    EXPECT_TRUE(fs::is_directory(C() / "shots"));
    EXPECT_FALSE(fs::exists(C() / "shots/shot0000.jpg"));

    EXPECT_TRUE(CreateDirectoryPath("readme.txt"));
    // Only the shots folder from the first call is there; a lone file name creates nothing and
    // still counts as success.
    EXPECT_EQ(std::distance(fs::directory_iterator(C()), fs::directory_iterator()), 1);
}

TEST_F(CreateDirectoryPathTest, ExistingFoldersAreNoErrorAndKeepTheirCase) {
    fs::create_directories(C() / "Shots/Old");
    // Existing folders are matched without regard to case, so new ends up inside Shots/Old. On a
    // file system that tells case apart, a second folder named shots would show that the match had
    // failed.
    EXPECT_TRUE(CreateDirectoryPath("shots\\old\\new"));
    EXPECT_TRUE(fs::is_directory(C() / "Shots/Old/new"));
    EXPECT_FALSE(fs::exists(C() / "shots"));
}

TEST_F(CreateDirectoryPathTest, RefusesBadPaths) {
    EXPECT_FALSE(CreateDirectoryPath(nullptr));
    EXPECT_FALSE(CreateDirectoryPath("..\\outside\\x"));
    EXPECT_FALSE(fs::exists(work_ / "outside"));
    // A plain file stands where the path needs a folder, so nothing can be created below it.
    WriteFile(C() / "blocked", "a file");
    EXPECT_FALSE(CreateDirectoryPath("blocked\\below"));
    EXPECT_NE(ErrorLog().find("CreateDirectoryPath"), std::string::npos);
}

TEST_F(CreateDirectoryPathTest, PathsAreLimitedTo271Characters) {
    std::string longest;
    while (longest.size() + 10 <= 271) longest += "abcdefghi\\";
    // The loop stops at 270 characters, 27 pieces of ten, and one z fills the path to exactly 271.
    // No component has a dot, so all of them are folders.
    longest += std::string(271 - longest.size(), 'z');
    ASSERT_EQ(longest.size(), 271u);
    EXPECT_TRUE(CreateDirectoryPath(longest.c_str()));
    EXPECT_FALSE(CreateDirectoryPath((longest + "z").c_str()));
}

// A folder with a fixed set of entries.
class FixedDirectory : public Kv::VDirectory {
public:
    explicit FixedDirectory(std::vector<std::string> names) : names_(std::move(names)) {}
    // The clone gets its own copy of the names and does not depend on the original staying alive.
    std::unique_ptr<Kv::VDirectory> Clone() const override { return std::make_unique<FixedDirectory>(names_); }
    std::unique_ptr<Kv::VFile> OpenFile(const std::string&, unsigned) override { return nullptr; }
    std::unique_ptr<Kv::VDirectory> OpenDirectory(const std::string&, unsigned) override { return nullptr; }
    std::unique_ptr<VFileListing> List() override {
        auto listing = std::make_unique<VFileListing>();
        for (const std::string& name : names_) {
            VFileProperties entry;
            entry.folder = "plugins";
            entry.name = name;
            listing->entries.push_back(entry);
        }
        return listing;
    }

private:
    std::vector<std::string> names_;
};

// Keeps the order of the listing, so comparing the result also checks that filtering does not
// rearrange entries.
std::vector<std::string> Names(const VFileListing& listing) {
    std::vector<std::string> names;
    for (const VFileProperties& entry : listing.entries) names.push_back(entry.name);
    return names;
}

// Near misses for the pattern *.dll: upper case, another ending after .dll, a doubled ending and a
// name without a dot. Only a.dll and f.dll are expected to pass.
const std::vector<std::string> kEntries = {"a.dll", "b.DLL", "c.dll.bak", "d.dll.dll", "e.txt", "f.dll", "dll"};

// Any pattern other than the exact text *.dll returns the full list, even *.txt, *.DLL or null.
// Callers that want another filter have to apply it themselves.
TEST(ListDirectory, OnlyTheExactDllPatternFilters) {
    kvVFile handle;
    handle.directory = std::make_unique<FixedDirectory>(kEntries);
    struct Case {
        const char* pattern;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"*.dll", {"a.dll", "f.dll"}},
        {"*.*", kEntries},
        {"*.txt", kEntries},
        {"*.DLL", kEntries},
        {nullptr, kEntries},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern ? c.pattern : "(null)");
        VFileListing* listing = kvVFile_ListDirectory(&handle, c.pattern);
        ASSERT_NE(listing, nullptr);
        EXPECT_EQ(Names(*listing), c.expected);
        // The caller owns the listing and has to hand it back through this function.
        kvVFile_DestroyListing(listing);
    }
}

// The result is null and not an empty listing, both for a null handle and for one that has no
// directory set.
TEST(ListDirectory, AHandleWithoutAFolderListsNothing) {
    EXPECT_EQ(kvVFile_ListDirectory(nullptr, "*.*"), nullptr);
    kvVFile handle;
    EXPECT_EQ(kvVFile_ListDirectory(&handle, "*.*"), nullptr);
}

TEST(ListDirectory, ListsADiskFolder) {
    testfiles::LogFolder work;
    testfiles::SavedFolders saved;
    // With no search folders left, the relative name mods can only be found below the base folder
    // set next.
    ASSERT_TRUE(SetSearchFolders({}));
    ASSERT_TRUE(SetBaseFolder(work.path().string()));
    WriteFile(work / "mods/net.dll", "x");
    WriteFile(work / "mods/readme.txt", "x");
    testfiles::VFileHandle folder(kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "mods", nullptr,
                                                        VFileOpen::ReadOnly | VFileOpen::Directory));
    ASSERT_NE(folder, nullptr);
    VFileListing* listing = kvVFile_ListDirectory(folder.get(), "*.dll");
    ASSERT_NE(listing, nullptr);
    EXPECT_EQ(Names(*listing), std::vector<std::string>{"net.dll"});
    kvVFile_DestroyListing(listing);
}

TEST(Random, RangeZeroToOneNeverGivesZeroAndReachesOne) {
    crt::srand(12345);
    bool sawOne = false;
    // The range has 1000 steps, so 20000 draws hit the top one about 20 times on average. The
    // fixed seed makes the outcome repeatable.
    for (int i = 0; i < 20000; ++i) {
        const float r = RandomRange(0.0f, 1.0f);
        ASSERT_GT(r, 0.0f);
        ASSERT_LE(r, 1.0f);
        sawOne = sawOne || r == 1.0f;
    }
    EXPECT_TRUE(sawOne);
}

TEST(Random, RangeFollowsTheRandSequence) {
    crt::srand(7);
    std::vector<int> draws;
    for (int i = 0; i < 5; ++i) draws.push_back(crt::rand());
    crt::srand(7);
    for (int draw : draws) {
        // Each call uses one draw. A draw of 0 gives k = 1 and 10.01, a draw of 1999 gives k =
        // 1000 and exactly 20, so the lower bound is never returned and the upper one can be.
        const float k = static_cast<float>(draw % 1000 + 1);
        EXPECT_FLOAT_EQ(RandomRange(10.0f, 20.0f), 10.0f + 10.0f * k / 1000.0f);
    }
    crt::srand(7);
    EXPECT_EQ(RandomInt(), draws[0]);
}

TEST(Random, NormalIsSixDifferencesOverTheirRange) {
    crt::srand(99);
    int sum = 0;
    for (int i = 0; i < 6; ++i) {
        // The first draw is stored separately because the order of two rand calls within one
        // expression is not fixed, and swapping them would flip the sign.
        const int first = crt::rand();
        sum += crt::rand() - first;
    }
    crt::srand(99);
    // 196602 is 6 * 32767, the largest sum six differences can reach, which keeps the result
    // within -1 and 1.
    EXPECT_FLOAT_EQ(RandomNormal(), static_cast<float>(sum) / 196602.0f);

    double total = 0;
    for (int i = 0; i < 10000; ++i) {
        const float r = RandomNormal();
        ASSERT_GE(r, -1.0f);
        ASSERT_LE(r, 1.0f);
        total += r;
    }
    EXPECT_NEAR(total / 10000, 0.0, 0.01);
}

TEST(FloatCompare, UsesATolerance) {
    struct Case {
        float a, b;
        bool equals, greater, less;
    };
    // The tolerance lies between 0.0005 and 0.002. Values within it are equal and therefore
    // neither greater nor less, so exactly one of the three answers is true in each row.
    const Case cases[] = {
        {1.0f, 1.0f, true, false, false},   {1.0f, 1.0005f, true, false, false},
        {1.0f, 1.002f, false, false, true}, {1.002f, 1.0f, false, true, false},
        {-5.0f, 5.0f, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(FloatEquals(c.a, c.b), c.equals);
        EXPECT_EQ(FloatGreater(c.a, c.b), c.greater);
        EXPECT_EQ(FloatLess(c.a, c.b), c.less);
    }
    EXPECT_TRUE(FloatDistanceExceeds(0.0f, 2.0f, 2.0f));  // within the tolerance of the limit
    EXPECT_TRUE(FloatDistanceExceeds(3.0f, 0.0f, 2.0f));
    EXPECT_FALSE(FloatDistanceExceeds(0.0f, 1.9f, 2.0f));
}

TEST(CubicInterpolate, ZeroTangentsGiveTheMidpointHalfWay) {
    const float p0[3] = {0.0f, 2.0f, -4.0f};
    const float p1[3] = {10.0f, 4.0f, 4.0f};
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    float out[3] = {};
    EXPECT_TRUE(CubicInterpolate(0.5f, p0, zero, p1, zero, out));
    EXPECT_FLOAT_EQ(out[0], 5.0f);
    EXPECT_FLOAT_EQ(out[1], 3.0f);
    EXPECT_FLOAT_EQ(out[2], 0.0f);
}

TEST(CubicInterpolate, FollowsTheHermiteCurveAndSnapsAtTheEnds) {
    const float p0[3] = {1.0f, 0.0f, 0.0f};
    const float t0[3] = {2.0f, 1.0f, 0.0f};
    const float p1[3] = {3.0f, 0.0f, 1.0f};
    const float t1[3] = {-1.0f, 0.0f, 4.0f};
    float out[3] = {};
    const float t = 0.25f;
    EXPECT_TRUE(CubicInterpolate(t, p0, t0, p1, t1, out));
    for (int i = 0; i < 3; ++i) {
        // The Hermite curve written as powers of t. For x at t = 0.25 the factors are 3 and -3: 1
        // + 0.5 + 0.1875 - 0.046875 = 1.640625, where a straight line would give 1.5.
        const float h = p0[i] + t0[i] * t + (3 * p1[i] - 3 * p0[i] - 2 * t0[i] - t1[i]) * t * t +
                        (2 * p0[i] - 2 * p1[i] + t0[i] + t1[i]) * t * t * t;
        EXPECT_FLOAT_EQ(out[i], h) << i;
    }
    // The tangents pull the curve away from the straight line.
    EXPECT_NE(out[0], 1.5f);

    // Close to an end the result is that end point exactly: without the snap, x would be about
    // 1.002 here. Values of t outside 0 to 1 give the nearer end as well, and the call still
    // returns true.
    EXPECT_TRUE(CubicInterpolate(0.001f, p0, t0, p1, t1, out));
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_TRUE(CubicInterpolate(0.999f, p0, t0, p1, t1, out));
    EXPECT_EQ(out[2], 1.0f);
    EXPECT_TRUE(CubicInterpolate(-3.0f, p0, t0, p1, t1, out));
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_TRUE(CubicInterpolate(7.0f, p0, t0, p1, t1, out));
    EXPECT_EQ(out[0], 3.0f);
}

TEST(PowerOfTwo, Table) {
    struct Case {
        unsigned int n;
        bool power;
        int log2;
    };
    // Zero counts as a power of two, and its logarithm is given as 0. Numbers that are no power
    // also give 0, so a result of 0 means 1 only after IsPowerOfTwo has been asked and zero ruled
    // out. 0x80000000 checks that the top bit is not taken for a sign.
    const Case cases[] = {
        {0, true, 0},  {1, true, 0},     {2, true, 1},          {3, false, 0},           {6, false, 0},
        {8, true, 3},  {1024, true, 10}, {1023, false, 0},      {0x80000000u, true, 31}, {0xFFFFFFFFu, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(IsPowerOfTwo(c.n), c.power);
        EXPECT_EQ(Log2OfPowerOfTwo(c.n), c.log2);
    }
}

}  // namespace
