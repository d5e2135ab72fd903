// Runs the installed client as a player would: from another folder, on an
// installation assembled by the real installer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/winmain.h"
#include "tests/support/installation.h"
#include "tests/support/scoped_env.h"
#include "tests/support/tempfolder.h"
#include "tests/support/textmatch.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

// The window closes itself after a few frames, as a player closing it would; the
// splash pictures are skipped so that a start takes no more than the loading.
class StartupTest : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\n");
    }

    std::string InitLog() const { return ReadFile(Logs() / "Init.Log"); }

    platformtest::ScopedEnv closeAfterFrames_{kCloseAfterFramesVariable, "3"};
};

// The sample's "ini\updater.ini" names the login server between the two.
const char kWindowLines[] =
    "WinMain: Creating window . . .\n\nWinMain: Current server connection: 127.0.0.1:7000\n\nWinMain: Window created!\r\n";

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

    // The header, then the entry's lines; the host's own lines follow.
    const std::string log = InitLog();
    const std::size_t windowLines = log.find(kWindowLines);
    ASSERT_NE(windowLines, std::string::npos) << log;
    const std::string rule(65, '=');
    const std::string header(rule + "\n Kelvara Intitialization Logfile\n" + rule +
                             "\n\n Current Time: \\d\\d:\\d\\d:\\d\\d\n Current Date: \\d\\d-\\d\\d-\\d{4}\n\n");
    EXPECT_TRUE(testsupport::FullMatch(log.substr(0, windowLines), header)) << log;

    // Nothing lands in the folder it was started from.
    EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
}

TEST_F(StartupTest, FirstRunCreatesTheLogFolder) {
    ASSERT_FALSE(fs::exists(Logs()));
    const auto run = StartClient();
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;

    ASSERT_TRUE(fs::is_directory(Logs()));
    EXPECT_NE(InitLog().find(kWindowLines), std::string::npos) << InitLog();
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

// The window's close ends the loop with 0, and the host's end still runs: the
// managers save their files on the way out.
TEST_F(StartupTest, ClosingTheWindowEndsTheProgramInOrder) {
    fs::remove(Install() / "ini/keys.ini");

    const auto run = StartClient();
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;

    const std::string log = InitLog();
    const std::size_t created = log.find(kWindowLines);
    ASSERT_NE(created, std::string::npos) << log;
    const std::size_t shutdown = log.find("Host: Shutting down complete!\r\n");
    ASSERT_NE(shutdown, std::string::npos) << log;
    EXPECT_LT(created, shutdown);
    EXPECT_EQ(log.find("Window creation failed"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(Install() / "ini/keys.ini")) << "the input manager was never shut down";
}

// A start-up that cannot go on says why and ends with a code a launcher or a
// script can see; the window is never made.
struct DamagedInstallation {
    const char* name;
    void (*damage)(const fs::path& install);
    const char* reason;       // in Init.Log after the failure line, and on standard error
    const char* boxText;      // what the installed-file check itself showed
};

class DamagedInstallationTest : public StartupTest, public ::testing::WithParamInterface<DamagedInstallation> {};

TEST_P(DamagedInstallationTest, EndsWithAMessageAndAFailureCode) {
    const DamagedInstallation& c = GetParam();
    c.damage(Install());

    const auto run = StartClient();
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.err;

    const std::string log = InitLog();
    EXPECT_NE(log.find(std::string("WinMain: Creating window . . .\n\nWinMain: Current server connection: 127.0.0.1:7000\n\nWinMain: Window creation failed!\r\n") +
                       c.reason),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("WinMain: Window created!"), std::string::npos) << log;
    EXPECT_NE(run.err.find(c.boxText), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(std::string("Kelvara could not start:\n") + c.reason), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedInstallationTest,
    ::testing::Values(
        DamagedInstallation{"ChangedFile",
                            [](const fs::path& install) {
                                WriteFile(install / "gfx/gfx.ini", ReadFile(install / "gfx/gfx.ini") + "; edited\n");
                            },
                            "File System Check failed.",
                            "File System Check failed: 1 file(s) corrupt or missing:\n\ngfx\\gfx.ini\n\n"},
        DamagedInstallation{"MissingTable", [](const fs::path& install) { fs::remove(install / "ini/hash.ini"); },
                            "File System Check failed.", "File System Check failed: could not load file table"}),
    [](const ::testing::TestParamInfo<DamagedInstallation>& info) { return std::string(info.param.name); });

// The settings-dialog run ends after start-up: no installed-file check, no loop
// (without the close after a few frames a loop would never end).
TEST_F(StartupTest, SettingsDialogRunEndsAfterStartUp) {
    WriteFile(Install() / "gfx/gfx.ini", ReadFile(Install() / "gfx/gfx.ini") + "; edited\n");
    platformtest::ScopedEnv noClose(kCloseAfterFramesVariable, "");  // empty: the hook is off

    const auto run = StartClient({"-sysconfig"});
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut) << "the message loop ran";
    EXPECT_EQ(run.exitCode, 0) << run.err;

    const std::string log = InitLog();
    EXPECT_NE(log.find(kWindowLines), std::string::npos) << log;
    EXPECT_EQ(log.find("File System Check failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("Window creation failed"), std::string::npos) << log;
}

}  // namespace
