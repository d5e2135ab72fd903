// What the player's kelvara.yaml says reaches the start of the real client: the
// launcher's token and the keys of the installed-file table, which the installer
// writes the table with.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/commandline.h"
#include "host/configmanager.h"
#include "host/filetable.h"
#include "tests/support/installation.h"
#include "tests/support/vfiles.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

class StartupSettingsTest : public testfiles::InstallationTest {
protected:
    std::string InitLog() const { return ReadFile(Logs() / "Init.Log"); }
    std::string ProductIni() const { return fs::exists(Install() / "KELVARA.INI") ? ReadFile(Install() / "KELVARA.INI") : ""; }
};

TEST_F(StartupSettingsTest, TheLauncherTokenOfTheSettingsFileCounts) {
    ASSERT_NE(GetLauncherToken(), "otherlauncherwords");
    WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\n  launcher:\n    token: otherlauncherwords\n");

    const auto taken = StartClient({"otherlauncherwords", "10.9.8.7:7100"});
    ASSERT_FALSE(taken.timedOut);
    EXPECT_EQ(taken.exitCode, 0) << taken.err;
    EXPECT_NE(ProductIni().find("\"10.9.8.7:7100\""), std::string::npos) << ProductIni();

    // The built-in word is no token any more: the word after it is no address.
    const auto ignored = StartClient({GetLauncherToken(), "10.1.1.1:7100"});
    ASSERT_FALSE(ignored.timedOut);
    EXPECT_EQ(ignored.exitCode, 0) << ignored.err;
    EXPECT_EQ(ProductIni().find("10.1.1.1"), std::string::npos) << ProductIni();
    // What the sample's updater settings give every start.
    EXPECT_NE(ProductIni().find("NETBASEIP = \"127.0.0.1:7000\""), std::string::npos) << ProductIni();
}

TEST_F(StartupSettingsTest, AnInstallationWrittenWithTheSettingsKeysChecksWithThemOnly) {
    const std::string keys = "game:\n  no-splash: true\n  hash:\n    key1: 17\n    key2: 201\n    key3: 99\n";
    WriteFile(Install() / "kelvara.yaml", keys);
    const auto rerun = testfiles::RunInstaller(Install(), dir_.path());
    ASSERT_EQ(rerun.exitCode, 0) << rerun.err;

    const auto passes = StartClient();
    ASSERT_FALSE(passes.timedOut);
    EXPECT_EQ(passes.exitCode, 0) << passes.err;
    EXPECT_EQ(InitLog().find("File System Check failed"), std::string::npos) << InitLog();

    // The same table read with other keys (here the built-in ones) is no table.
    ConfigManagerImpl untouched;
    const FILETABLEKEYS builtIn = GetFileTableKeys(untouched);
    ASSERT_NE(builtIn.name, 201);
    WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\n  hash:\n    key1: " + std::to_string(builtIn.length) +
                                              "\n    key2: " + std::to_string(builtIn.name) +
                                              "\n    key3: " + std::to_string(builtIn.digest) + "\n");
    const auto fails = StartClient();
    ASSERT_FALSE(fails.timedOut);
    EXPECT_NE(fails.exitCode, 0);
    EXPECT_NE(fails.err.find("File System Check failed: could not load file table"), std::string::npos) << fails.err;
    EXPECT_NE(InitLog().find("File System Check failed."), std::string::npos) << InitLog();
}

}  // namespace
