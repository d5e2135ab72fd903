#include "host/configfile.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/textconv.h"
#include "host/configmanager.h"
#include "host/errorlog_local.h"
#include "host/logrecord.h"
#include "tests/support/fake_clock.h"
#include "tests/support/installation.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

// Every log file of a folder whose name starts with prefix, in one text.
std::string LogsStartingWith(const fs::path& logs, const std::string& prefix) {
    std::string text;
    if (!fs::is_directory(logs)) return text;
    for (const auto& entry : fs::directory_iterator(logs))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) text += ReadFile(entry.path());
    return text;
}

// The process's registry works on a fresh folder that is both the search folder
// and the base folder, as after start-up. Each test uses keys of its own, since
// the registry lives as long as the process.
class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        fs::create_directory(dir_ / "logs");
        for (const fs::path& folder : GetSearchFolders()) savedSearch_.push_back(folder.string());
        savedBase_ = GetBaseFolder().string();
        ASSERT_TRUE(SetSearchFolders({dir_.path().string()}));
        ASSERT_TRUE(SetBaseFolder(dir_.path().string()));
        ResetErrorLog();
        ResetGameLog();
        ResetConfigFile();
    }
    void TearDown() override {
        ResetErrorLog();
        ResetGameLog();
        ResetConfigFile();
        SetSearchFolders(savedSearch_);
        if (!savedBase_.empty()) SetBaseFolder(savedBase_);
    }

    fs::path Yaml() const { return dir_ / "kelvara.yaml"; }
    fs::path Bad() const { return dir_ / "kelvara.yaml.bad"; }
    std::string ErrorLog() {
        ResetErrorLog();
        return LogsStartingWith(dir_ / "logs", "error_");
    }
    std::string GameLog() {
        ResetGameLog();
        return LogsStartingWith(dir_ / "logs", "game_");
    }

    testfiles::TempFolder dir_;
    testfiles::WorkingFolder work_{dir_.path()};
    testsupport::FakeClock clock_;
    std::vector<std::string> savedSearch_;
    std::string savedBase_;
};

TEST_F(ConfigFileTest, MissingFileKeepsDefaultsAndSaveCreatesIt) {
    ConfigImpl* speed = GetConfigManager()->RegisterInt("test.missing.speed", 0, 100, 12, "", "");
    LoadConfigFile();
    EXPECT_EQ(*speed->GetValueInt(), 12);
    SaveConfigFile();
    const std::string saved = ReadFile(Yaml());
    EXPECT_NE(saved.find("engine:\n  emi: 2.000000\n  gamma: 1.300000\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\n  missing:\n    speed: 12"), std::string::npos) << saved;
    EXPECT_FALSE(fs::exists(dir_ / "kelvara.yaml.tmp"));
    EXPECT_FALSE(fs::exists(Bad()));
    EXPECT_EQ(ErrorLog(), "");
}

TEST_F(ConfigFileTest, LoadedValuesAndUnknownKeysSurviveASave) {
    WriteFile(Yaml(), "test:\n  roundtrip:\n    width: 20000\n    unknown: kept value\n");
    ConfigImpl* width = GetConfigManager()->RegisterInt("test.roundtrip.width", 0, 640, 100, "", "");
    LoadConfigFile();
    EXPECT_EQ(*width->GetValueInt(), 640);
    SaveConfigFile();
    const std::string saved = ReadFile(Yaml());
    EXPECT_NE(saved.find("  roundtrip:\n    unknown: kept value\n    width: 640"), std::string::npos) << saved;
    EXPECT_FALSE(fs::exists(Bad())) << "a load that did not fail keeps no copy";
}

// A file typed in Latin-1 is not UTF-8; its texts come back from a save byte for byte.
TEST_F(ConfigFileTest, TextsThatAreNotUtf8SurviveASave) {
    WriteFile(Yaml(), "test:\n  latin:\n    name: \"caf\xe9 \"\n    caf\xe9: plain\n    chat: \"typed\\r\"\n");
    LoadConfigFile();
    ConfigImpl* name = GetConfigManager()->Find("test.latin.name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(*name->GetValueText(), "caf\xe9 ");
    SaveConfigFile();
    const std::string saved = ReadFile(Yaml());
    EXPECT_NE(saved.find("name: !!binary"), std::string::npos) << saved;
    EXPECT_TRUE(IsUtf8(saved)) << saved;

    ConfigManagerImpl again;
    std::istringstream in(saved);
    ASSERT_TRUE(again.LoadStream(in));
    for (const auto& [key, text] : {std::pair<std::string, std::string>{"test.latin.name", "caf\xe9 "},
                                    {"test.latin.caf\xe9", "plain"},
                                    {"test.latin.chat", "typed\r"}}) {
        ConfigImpl* setting = again.Find(key);
        ASSERT_NE(setting, nullptr) << key;
        EXPECT_EQ(*setting->GetValueText(), text) << key;
    }
}

TEST_F(ConfigFileTest, OnlyTheFirstLoadReadsTheFile) {
    ConfigImpl* count = GetConfigManager()->RegisterInt("test.once.count", 0, 100, 0, "", "");
    WriteFile(Yaml(), "test:\n  once:\n    count: 1\n");
    LoadConfigFile();
    WriteFile(Yaml(), "test:\n  once:\n    count: 2\n");
    LoadConfigFile();
    EXPECT_EQ(*count->GetValueInt(), 1);
}

TEST_F(ConfigFileTest, FileThatStopsLoadingIsKeptAsBad) {
    struct Case {
        const char* what;
        std::string content;
    };
    const Case cases[] = {
        {"malformed", "test:\n  bad1:\n    first: 7\n  second: [\n"},
        {"sequence", "test:\n  bad2:\n    first: 7\n    list:\n      - one\n    second: 8\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetConfigFile();
        WriteFile(Yaml(), c.content);
        LoadConfigFile();
        EXPECT_EQ(ReadFile(Bad()), c.content);
        EXPECT_NE(ErrorLog().find("@WLoadConfigFile: kelvara.yaml stopped loading at an error; kept it as "
                                  "kelvara.yaml.bad"),
                  std::string::npos);
        EXPECT_NE(GameLog().find(" E Exception "), std::string::npos);
        // The user's file is still there; the next save replaces it, the copy stays.
        EXPECT_EQ(ReadFile(Yaml()), c.content);
        SaveConfigFile();
        EXPECT_NE(ReadFile(Yaml()), c.content);
        EXPECT_EQ(ReadFile(Bad()), c.content);
        fs::remove(Bad());
    }
    // Nothing of a file that stopped was applied, so nothing of it was saved either.
    EXPECT_EQ(GetConfigManager()->Find("test.bad2.first"), nullptr);
    EXPECT_EQ(GetConfigManager()->Find("test.bad2.second"), nullptr);
    EXPECT_EQ(ReadFile(Yaml()).find("bad2"), std::string::npos);
}

TEST_F(ConfigFileTest, FailedSaveLeavesTheOldFileUntouched) {
    const std::string old = "test:\n  keep:\n    value: old\n";
    WriteFile(Yaml(), old);
    LoadConfigFile();
    GetConfigManager()->Find("test.keep.value")->SetText("new");
    fs::create_directory(dir_ / "kelvara.yaml.tmp");  // no file can be written there
    SaveConfigFile();
    EXPECT_EQ(ReadFile(Yaml()), old);
    EXPECT_NE(ErrorLog().find("@ESaveConfigFile: cannot write kelvara.yaml.tmp; kelvara.yaml is left as it was"),
              std::string::npos);
    EXPECT_NE(GameLog().find(" E SaveConfigFile: cannot write kelvara.yaml.tmp"), std::string::npos);

    // Once the way is clear the next save goes through.
    fs::remove(dir_ / "kelvara.yaml.tmp");
    SaveConfigFile();
    EXPECT_NE(ReadFile(Yaml()).find("    value: new"), std::string::npos);
}

// Levels saved by one run are still the levels of the next: the module settings
// exist before the file loads, however late a module writes its first record.
TEST_F(ConfigFileTest, SavedModuleLevelsSurviveTheNextLoad) {
    WriteFile(Yaml(), "loglevel:\n  engine:\n    puppet: WARNING\n  scripts: NONE\n  definitions: INFO\n");
    LoadConfigFile();
    EXPECT_EQ(*RegisterLogLevel("loglevel.engine.puppet"), 1);
    EXPECT_EQ(*RegisterLogLevel("loglevel.scripts"), 3);
    EXPECT_EQ(*RegisterLogLevel("loglevel.definitions"), 0);
    SaveConfigFile();
    const std::string saved = ReadFile(Yaml());
    EXPECT_NE(saved.find("loglevel:\n  config: ERROR\n  definitions: INFO\n  engine:\n"), std::string::npos)
        << saved;
    EXPECT_NE(saved.find("    puppet: WARNING\n  mainmenu: ERROR\n  scripts: NONE"), std::string::npos) << saved;
    for (const char* key : {"loglevel.engine.puppet", "loglevel.scripts", "loglevel.definitions"})
        GetConfigManager()->Find(key)->SetText("ERROR");
}

// A file far beyond what a load accepts costs seconds at most, changes nothing and
// is not saved back, so the next start is not slowed by it either.
TEST_F(ConfigFileTest, OversizedFileIsRefusedQuicklyAndNotSavedBack) {
    ConfigImpl* kept = GetConfigManager()->RegisterInt("test.huge.kept", 0, 100, 12, "", "");
    std::string content = "test:\n  huge:\n    kept: 99\n";
    for (int i = 0; i < 200'000; ++i) content += fmt::format("    k{:06}: {}\n", i, i);
    WriteFile(Yaml(), content);

    const auto start = std::chrono::steady_clock::now();
    LoadConfigFile();
    SaveConfigFile();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    EXPECT_EQ(*kept->GetValueInt(), 12);
    EXPECT_TRUE(GetConfigManager()->ListByPrefix("test.huge.k0").empty());
    const std::string saved = ReadFile(Yaml());
    EXPECT_NE(saved.find("  huge:\n    kept: 12\n"), std::string::npos);
    EXPECT_LT(saved.size(), 10'000u);
    EXPECT_EQ(ReadFile(Bad()), content);
    EXPECT_NE(GameLog().find(" E Exception more than 100000 entries; no setting of the file was applied"),
              std::string::npos);
}

// The executable loads and saves the file in its own folder, whatever folder it starts in.
TEST(ConfigFileStartup, ClientKeepsItsSettingsBesideItself) {
    testfiles::TempFolder dir;
    fs::create_directories(dir / "elsewhere");
    // A real installation: the client refuses to start without its digest table.
    const auto install = testfiles::RunInstaller(dir / "install", dir / "elsewhere");
    ASSERT_TRUE(install.started);
    ASSERT_EQ(install.exitCode, 0) << install.err;
    // No splash pictures, which would hold the start for seconds.
    WriteFile(dir / "install/kelvara.yaml", "engine:\n  gamma: 2\ngame:\n  no-splash: true\nmods:\n  note: from the player\n");

    const auto run = testfiles::StartInstalledClient(dir / "install", dir / "elsewhere");
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;

    const std::string saved = ReadFile(dir / "install/kelvara.yaml");
    EXPECT_NE(saved.find("  gamma: 2.000000\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("mods:\n  note: from the player"), std::string::npos) << saved;
    // No display was stored: headless the settings dialog answers "Cancel & Launch", which
    // runs this start on the first display and stores no choice.
    EXPECT_NE(saved.find("  window:\n    display: \"\"\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("    mode: borderless-fullscreen\n"), std::string::npos) << saved;
    EXPECT_FALSE(fs::exists(dir / "install/kelvara.yaml.tmp"));
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

}  // namespace
