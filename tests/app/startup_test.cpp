// Runs the installed client as a player would: from another folder, on an
// installation assembled by the real installer.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/installation.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

class StartupTest : public testfiles::InstallationTest {};

TEST_F(StartupTest, PreparesLogsInItsOwnFolder) {
    WriteFile(Logs() / "Callstack.log", "newest");
    WriteFile(Logs() / "Callstack1.log", "one");
    WriteFile(Logs() / "Callstack2.log", "two");
    WriteFile(Logs() / "Callstack3.log", "three");
    WriteFile(Logs() / "Callstack4.log", "oldest");
    WriteFile(Logs() / "D3D9Drv.log", "driver");

    const auto run = StartClient();
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;

    EXPECT_FALSE(fs::exists(Logs() / "Callstack.log"));
    EXPECT_EQ(ReadFile(Logs() / "Callstack1.log"), "newest");
    EXPECT_EQ(ReadFile(Logs() / "Callstack2.log"), "one");
    EXPECT_EQ(ReadFile(Logs() / "Callstack3.log"), "two");
    EXPECT_EQ(ReadFile(Logs() / "Callstack4.log"), "three");
    EXPECT_FALSE(fs::exists(Logs() / "D3D9Drv.log"));

    const std::string rule(65, '=');
    const std::regex initLog(rule + "\n Kelvara Intitialization Logfile\n" + rule +
                             "\n\n Current Time: \\d\\d:\\d\\d:\\d\\d\n Current Date: \\d\\d-\\d\\d-\\d{4}\n\n"
                             "WinMain: Creating window \\. \\. \\.\n\n");
    EXPECT_TRUE(std::regex_match(ReadFile(Logs() / "Init.Log"), initLog)) << ReadFile(Logs() / "Init.Log");

    // Nothing lands in the folder it was started from.
    EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
}

TEST_F(StartupTest, FirstRunCreatesTheLogFolder) {
    ASSERT_FALSE(fs::exists(Logs()));
    const auto run = StartClient();
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;

    ASSERT_TRUE(fs::is_directory(Logs()));
    EXPECT_NE(ReadFile(Logs() / "Init.Log").find("WinMain: Creating window . . .\n\n"), std::string::npos);
    for (const char* name : {"Callstack.log", "Callstack1.log", "Callstack2.log", "Callstack3.log", "Callstack4.log"})
        EXPECT_FALSE(fs::exists(Logs() / name)) << name;
}

// Missing copies leave gaps; nothing moves into a slot its predecessor did not fill.
TEST_F(StartupTest, RotationSkipsMissingCrashLogs) {
    WriteFile(Logs() / "Callstack.log", "newest");
    WriteFile(Logs() / "Callstack2.log", "two");

    const auto run = StartClient();
    EXPECT_EQ(run.exitCode, 0) << run.err;

    EXPECT_FALSE(fs::exists(Logs() / "Callstack.log"));
    EXPECT_EQ(ReadFile(Logs() / "Callstack1.log"), "newest");
    EXPECT_FALSE(fs::exists(Logs() / "Callstack2.log"));
    EXPECT_EQ(ReadFile(Logs() / "Callstack3.log"), "two");
    EXPECT_FALSE(fs::exists(Logs() / "Callstack4.log"));
}

// The folder is found however the data spells it, and a second start reuses it.
TEST_F(StartupTest, ReusesAnExistingLogFolderOfOtherCase) {
    WriteFile(Install() / "LOGS/Callstack.log", "newest");
    WriteFile(Install() / "LOGS/Init.Log", "a previous run's log that is much longer than the new header");

    const auto run = StartClient();
    EXPECT_EQ(run.exitCode, 0) << run.err;

    EXPECT_FALSE(fs::exists(Logs())) << "a second log folder was made";
    EXPECT_EQ(ReadFile(Install() / "LOGS/Callstack1.log"), "newest");
    const std::string log = ReadFile(Install() / "LOGS/Init.Log");
    EXPECT_EQ(log.find("a previous run"), std::string::npos) << "Init.Log was not emptied";
    EXPECT_EQ(log.rfind(std::string(65, '='), 0), 0u);
}

}  // namespace
