/*
 * Checks that temporary folders disappear when a death-test child ends without unwinding, and that
 * such a child leaves its parent's folders alone. The last test starts this same executable again
 * with an environment variable and a filter that let the TempFolderRunChild test run, which
 * otherwise skips itself. That process gets an empty folder as its TMPDIR, so whatever is found
 * there after it ends was left behind by it or by its death-test children.
 */
#include <gtest/gtest.h>


#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/kernel.h"
#include "tests/support/childprocess.h"
#include "tests/support/tempfolder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kChildVariable = "KELVARA_TEMPFOLDER_CHILD";

// The paths are relative to the folder, so a failed comparison prints just the names left behind.
// A folder that cannot be opened gives an empty list instead of an exception.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, error))
        names.push_back(fs::relative(entry.path(), folder).string());
    return names;
}

// A death-test child that ends as the program ends, through ExitProcess, with a folder
// its fixture made and one made in the statement.
class TempFolderRunChild : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so an ordinary run of the suite passes
        // over this test.
        if (!std::getenv(kChildVariable)) GTEST_SKIP() << "only in the child process of TempFolderRun";
        testfiles::WriteFile(folder / "logs" / "Error.Log", "x");
    }
    testfiles::TempFolder folder;
};

TEST_F(TempFolderRunChild, EndsThroughExitProcess) {
    EXPECT_EQ(testfiles::TempFolder::RunFolder().parent_path(), fs::temp_directory_path());
    // The two styles give the child different beginnings: "threadsafe" starts the executable anew
    // and runs the test again up to the statement, while "fast" forks and inherits copies of the
    // parent's objects.
    for (const char* style : {"threadsafe", "fast"}) {
        GTEST_FLAG_SET(death_test_style, style);
        EXPECT_EXIT(
            {
                testfiles::TempFolder made;
                testfiles::WriteFile(made / "file", "x");
                ExitProcess(3);
            },
            ::testing::ExitedWithCode(3), "")
            << style;
    }
}

// A child that ends through exit runs the static destructors: it must not take its
// parent's folders with it.
TEST(TempFolderRun, AChildThatExitsLeavesTheParentsFolders) {
    testfiles::TempFolder folder;
    for (const char* style : {"threadsafe", "fast"}) {
        GTEST_FLAG_SET(death_test_style, style);
        EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "") << style;
        EXPECT_TRUE(fs::is_directory(folder.path())) << style;
        EXPECT_TRUE(fs::is_directory(testfiles::TempFolder::RunFolder())) << style;
    }
    EXPECT_EQ(folder.path().parent_path(), testfiles::TempFolder::RunFolder());
}

TEST(TempFolderRun, DeathTestChildrenLeaveNothingInTheTemporaryFolder) {
    // On Linux this link names the running executable, so the child process is the same build as
    // this one.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    testfiles::TempFolder temporary;
    testfiles::TempFolder work;
    // A test process of its own: not handed this one's run folder.
    const std::vector<std::string> environment = testfiles::EnvironmentWith(
        {"TMPDIR=" + temporary.path().string(), std::string(kChildVariable) + "=1"}, {"KELVARA_TEST_RUN_FOLDER"});
    const testfiles::ChildResult run = testfiles::RunChild({self.string(), "--gtest_filter=TempFolderRunChild.*"},
                                                           work.path(), std::chrono::seconds(60), &environment);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // An exit code of 0 is also what a skipped test or a filter without a match gives; the count
    // of one passed test shows that the body really ran.
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
    EXPECT_EQ(Entries(temporary.path()), std::vector<std::string>{});
}

}  // namespace
