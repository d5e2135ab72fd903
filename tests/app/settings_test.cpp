// The settings file across starts of the installed client: what one start saved is
// what the next one runs with and saves again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/winmain.h"
#include "tests/support/installation.h"
#include "tests/support/scoped_env.h"
#include "tests/support/textmatch.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

class SettingsAcrossStartsTest : public testfiles::InstallationTest {
protected:
    fs::path Yaml() const { return Install() / "kelvara.yaml"; }

    // Starts the client once and answers the game log of that start alone.
    std::string Start() {
        if (fs::is_directory(Logs()))
            for (const auto& entry : fs::directory_iterator(Logs()))
                if (entry.path().filename().string().rfind("game_", 0) == 0) fs::remove(entry.path());
        const auto run = StartClient();
        EXPECT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::string log;
        for (const auto& entry : fs::directory_iterator(Logs()))
            if (entry.path().filename().string().rfind("game_", 0) == 0) log += ReadFile(entry.path());
        return log;
    }

    // A start saves the file when it has to choose a display; without the stored one
    // the next start chooses, and saves, again.
    void ForgetDisplay() {
        const std::string saved = ReadFile(Yaml());
        WriteFile(Yaml(), testsupport::ReplaceAll(saved, "\n    display: [^\n]*", ""));
    }

    platformtest::ScopedEnv closeAfterFrames_{kCloseAfterFramesVariable, "3"};
};

const char kSavedLevels[] =
    "loglevel:\n"
    "  config: WARNING\n"
    "  definitions: ERROR\n"
    "  engine:\n"
    "    bitmap: ERROR\n"
    "    gpu: NONE\n"
    "    main: ERROR\n"
    "    puppet: ERROR\n"
    "  mainmenu: ERROR\n"
    "  scripts: INFO";

TEST_F(SettingsAcrossStartsTest, SavedLogLevelsHoldForTheNextStart) {
    WriteFile(Yaml(),
              "game:\n  no-splash: true\n"
              "loglevel:\n  config: WARNING\n  engine:\n    gpu: NONE\n  scripts: INFO\n");

    // The driver logs from its first moments; at NONE none of its information or
    // error records are written, in either start.
    std::string log = Start();
    EXPECT_EQ(log.find("Processing driver hook"), std::string::npos) << log;
    EXPECT_EQ(log.find("Init D3D object"), std::string::npos) << log;
    std::string saved = ReadFile(Yaml());
    EXPECT_NE(saved.find("    display: "), std::string::npos) << "the first start chose and saved a display";
    EXPECT_NE(saved.find(kSavedLevels), std::string::npos) << saved;

    ForgetDisplay();
    log = Start();
    EXPECT_EQ(log.find("Processing driver hook"), std::string::npos) << log;
    EXPECT_EQ(log.find("Init D3D object"), std::string::npos) << log;
    saved = ReadFile(Yaml());
    EXPECT_NE(saved.find("    display: "), std::string::npos) << "the second start saved too";
    EXPECT_NE(saved.find(kSavedLevels), std::string::npos) << saved;

    // The same start with the driver at INFO does write those records.
    WriteFile(Yaml(), testsupport::ReplaceAll(saved, "gpu: NONE", "gpu: INFO"));
    log = Start();
    EXPECT_NE(log.find(" I Processing driver hook"), std::string::npos) << log;
    EXPECT_NE(ReadFile(Yaml()).find("    gpu: INFO\n"), std::string::npos);
}

// A settings file far beyond what a load accepts neither stalls the start nor is
// written back: the next start finds an ordinary file.
TEST_F(SettingsAcrossStartsTest, OversizedSettingsFileDoesNotStallTheStart) {
    std::string content = "game:\n  no-splash: true\nmods:\n";
    for (int i = 0; i < 200'000; ++i) content += "  key" + std::to_string(i) + ": " + std::to_string(i) + "\n";
    WriteFile(Yaml(), content);

    // Refused whole, the file's own no-splash does not count: the splash pictures take
    // their seconds, well inside the bound that a stalled load overran by minutes.
    const auto run = StartClient();
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;

    EXPECT_EQ(ReadFile(Install() / "kelvara.yaml.bad"), content) << "the player's file is kept aside";
    const std::string saved = ReadFile(Yaml());
    EXPECT_EQ(saved.find("mods"), std::string::npos) << saved.substr(0, 400);
    EXPECT_LT(saved.size(), 10'000u);
    EXPECT_NE(saved.find("    display: "), std::string::npos) << saved;
}

}  // namespace
