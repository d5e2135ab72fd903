// The start menu's road as a player takes it: the installed client, started headless
// with the launcher's word and kvpeer's login server on a free port, a config folder of
// its own, and keys through the window: the user id, Tab, the password, Tab to "enter",
// Enter; on the server list Tab to "enter", Enter; on the character page Enter on the
// selected character. The world client reaches the world server's sync (state 4), kvpeer
// ends the session a moment later, and the menu is back on the login page with the
// reason. A second start with the login saved goes the same road with no input at all.
// kvpeer and the client run in real time as children; every wait is bounded.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host/winmain.h"
#include "platform/win32/registry.h"
#include "tests/support/installation.h"
#include "tests/support/kvpeerprocess.h"
#include "tests/support/scoped_env.h"
#include "tests/support/tempfolder.h"

namespace {

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

constexpr const char* mainmenu_road_test_User = "pilot";
constexpr const char* mainmenu_road_test_Password = "wren-7-keel";
constexpr const char* mainmenu_road_test_LauncherWord = "quillmarbleorchard";  // the default launcher token
// A bound for a run that hangs, well above a slow machine's time: the key scripts count frames, and a
// frame of the menu takes a quarter of a second on two loaded cores.
constexpr auto mainmenu_road_test_RunLimit = std::chrono::seconds(420);

// The frames of the keys and screenshots. The hooks hold after each key that asks kvpeer
// something until kvpeer has answered (a file the test makes on its line), and the next
// stage's keys come a few hundred frames later, so the client has taken the answer in
// whether the machine draws 20 frames a second or 200.
constexpr int mainmenu_road_test_LoginShot = 50;
constexpr int mainmenu_road_test_CharacterShot = 990;

std::string mainmenu_road_test_Keys() {
    return std::string("60:") + mainmenu_road_test_User + ",70=TAB,80:" + mainmenu_road_test_Password +
           ",90=TAB,100=TAB,110=RETURN"  // password -> "quickenter" -> "enter"
           ",500=TAB,510=RETURN"         // the server list -> "enter"
           ",1000=RETURN";               // the selected character
}

// A hold of the key script: after the frame, the hooks wait for kvpeer's line.
struct mainmenu_road_test_Stage {
    long frame;
    std::string line;
};

// The stages of the road to the character page: the login answered with the server list,
// the server entered with the character list.
const std::vector<mainmenu_road_test_Stage> mainmenu_road_test_ToCharacters = {{120, "server list"},
                                                                               {520, "character list"}};

// The pages of the game log's "MAINMENU : page N" lines, in order.
std::vector<int> mainmenu_road_test_Pages(const std::string& log) {
    std::vector<int> pages;
    static const std::regex line("MAINMENU : page (\\d+)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        pages.push_back(std::stoi((*it)[1]));
    return pages;
}

std::string mainmenu_road_test_Text(const std::vector<int>& pages) {
    std::string text;
    for (int page : pages) text += std::to_string(page) + " ";
    return text;
}

std::size_t mainmenu_road_test_Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

// The road the menu takes from the login page to the world and back.
const std::vector<int> mainmenu_road_test_Road = {0, 7, 8, 1, 9, 10, 11, 14, 0};

class MainMenuRoadTest : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        if (HasFatalFailure()) return;
        fs::create_directories(config_);
        // The menu's page changes are written at the information level.
        WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\nloglevel:\n  mainmenu: INFO\n");
    }

    // Everything in the logs folder whose name starts so.
    std::string LogText(const std::string& prefix) const {
        std::string text;
        if (!fs::exists(Logs())) return text;
        for (const auto& entry : fs::directory_iterator(Logs()))
            if (entry.path().filename().string().rfind(prefix, 0) == 0) text += ReadFile(entry.path());
        return text;
    }
    std::string Story(const testsupport::KvPeerProcess& peer) const {
        std::string game = LogText("game_");
        if (game.size() > 6000) game = game.substr(game.size() - 6000);
        return "--- kvpeer\n" + peer.Output() + "--- game log\n" + game + "--- error log\n" + LogText("error_") +
               "--- Init.Log tail\n" + Tail(LogText("Init.Log"));
    }
    static std::string Tail(const std::string& text) { return text.size() > 3000 ? text.substr(text.size() - 3000) : text; }

    // The fraction of a screenshot's pixels that differ clearly from its first pixel, and
    // whether it could be read.
    static std::optional<double> DifferentFromCorner(const fs::path& shot) {
        int width = 0, height = 0, channels = 0;
        unsigned char* pixels = stbi_load(shot.string().c_str(), &width, &height, &channels, 3);
        if (!pixels) return std::nullopt;
        const long count = static_cast<long>(width) * height;
        long different = 0;
        for (long i = 0; i < count; ++i) {
            int distance = 0;
            for (int c = 0; c < 3; ++c) distance += std::abs(pixels[3 * i + c] - pixels[c]);
            different += distance > 24;
        }
        stbi_image_free(pixels);
        return count ? static_cast<double>(different) / static_cast<double>(count) : 0.0;
    }

    // One start of the client against kvpeer at the login port, with the keys (none:
    // empty). The client is closed once kvpeer has ended the session and the menu has
    // logged why (worldEnded), or ends by itself; the peer's output paces the looks.
    // The holds as the hook reads them, each on a file of its own that OpenStages makes
    // once kvpeer's output from the given offset holds its line (in order).
    std::string Holds(const std::vector<mainmenu_road_test_Stage>& stages) const {
        std::string holds;
        for (std::size_t i = 0; i < stages.size(); ++i) {
            const fs::path file = dir_ / ("stage-" + std::to_string(i));
            fs::remove(file);
            holds += (i ? "," : "") + std::to_string(stages[i].frame) + "?" + file.string();
        }
        return holds;
    }
    void OpenStages(const testsupport::KvPeerProcess& peer, std::size_t from,
                    const std::vector<mainmenu_road_test_Stage>& stages) const {
        std::size_t at = from;
        for (std::size_t i = 0; i < stages.size(); ++i) {
            const std::size_t found = peer.Output().find(stages[i].line, at);
            if (found == std::string::npos) return;
            at = found + stages[i].line.size();
            const fs::path file = dir_ / ("stage-" + std::to_string(i));
            if (!fs::exists(file)) WriteFile(file, "");
        }
    }

    testfiles::ChildResult Run(testsupport::KvPeerProcess& peer, WORD loginPort, const std::string& keys,
                               const std::string& shots, bool& worldEnded,
                               const std::vector<mainmenu_road_test_Stage>& stages = {}) {
        const fs::path close = dir_ / "close-now";
        fs::remove(close);
        platformtest::ScopedEnv holds(kHooksWaitAtFramesVariable, Holds(stages).c_str());
        platformtest::ScopedEnv config("XDG_CONFIG_HOME", config_.string().c_str());
        platformtest::ScopedEnv headless("KELVARA_HEADLESS", "1");
        platformtest::ScopedEnv closeAfter(kCloseAfterFramesVariable, "");
        platformtest::ScopedEnv closeOnFile(kCloseOnFileVariable, close.string().c_str());
        platformtest::ScopedEnv keyScript(kKeysAtFramesVariable, keys.c_str());
        platformtest::ScopedEnv shotFrames(kShotsAtFramesVariable, shots.c_str());
        const std::size_t from = peer.Output().size();
        testfiles::ChildResult run;
        std::atomic<bool> ended{false};
        std::thread client([&] {
            run = testfiles::StartInstalledClient(
                Install(), dir_ / "elsewhere",
                {mainmenu_road_test_LauncherWord, "127.0.0.1:" + std::to_string(loginPort)}, mainmenu_road_test_RunLimit);
            ended = true;
        });
        const auto until = std::chrono::steady_clock::now() + mainmenu_road_test_RunLimit - std::chrono::seconds(20);
        worldEnded = false;
        // The world's end is in the error log at once (the game log's information lines
        // reach the disk later); the client closes some frames after it.
        while (!worldEnded && !ended && std::chrono::steady_clock::now() < until) {
            peer.WaitOutput("\x01never", 100);
            OpenStages(peer, from, stages);
            worldEnded = peer.Output().find("kvpeer: ending the session", from) != std::string::npos &&
                         LogText("error_").find(kWorldFailed) != std::string::npos;
        }
        WriteFile(close, "");
        client.join();
        return run;
    }

    // One start of the client with the keys, closed once done() holds for kvpeer's output
    // (checked as it comes) and the frames after it have passed, or when it ends by itself.
    testfiles::ChildResult RunUntil(testsupport::KvPeerProcess& peer, WORD loginPort, const std::string& keys,
                                    const std::string& shots, const std::function<bool(const std::string&)>& done,
                                    int closeFrames, bool& reached, const std::vector<mainmenu_road_test_Stage>& stages) {
        const fs::path close = dir_ / "close-now";
        fs::remove(close);
        platformtest::ScopedEnv holds(kHooksWaitAtFramesVariable, Holds(stages).c_str());
        const std::size_t from = peer.Output().size();
        platformtest::ScopedEnv config("XDG_CONFIG_HOME", config_.string().c_str());
        platformtest::ScopedEnv headless("KELVARA_HEADLESS", "1");
        platformtest::ScopedEnv closeAfter(kCloseAfterFramesVariable, std::to_string(closeFrames).c_str());
        platformtest::ScopedEnv closeOnFile(kCloseOnFileVariable, close.string().c_str());
        platformtest::ScopedEnv keyScript(kKeysAtFramesVariable, keys.c_str());
        platformtest::ScopedEnv shotFrames(kShotsAtFramesVariable, shots.c_str());
        testfiles::ChildResult run;
        std::atomic<bool> ended{false};
        std::thread client([&] {
            run = testfiles::StartInstalledClient(
                Install(), dir_ / "elsewhere",
                {mainmenu_road_test_LauncherWord, "127.0.0.1:" + std::to_string(loginPort)}, mainmenu_road_test_RunLimit);
            ended = true;
        });
        const auto until = std::chrono::steady_clock::now() + mainmenu_road_test_RunLimit - std::chrono::seconds(20);
        reached = false;
        while (!reached && !ended && std::chrono::steady_clock::now() < until) {
            peer.WaitOutput("\x01never", 100);
            OpenStages(peer, from, stages);
            reached = done(peer.Output());
        }
        WriteFile(close, "");
        client.join();
        return run;
    }

    // What every road to the world shows: the pages in order, kvpeer's account of the
    // logins, the world client's sync and the session's end, and the reason on the
    // login page.
    void ExpectTheRoad(const testfiles::ChildResult& run, bool worldEnded, const testsupport::KvPeerProcess& peer,
                       std::size_t from) {
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut) << Story(peer);
        EXPECT_EQ(run.exitCode, 0) << run.err << Story(peer);
        EXPECT_TRUE(worldEnded) << Story(peer);
        EXPECT_EQ(mainmenu_road_test_Text(mainmenu_road_test_Pages(LogText("game_"))),
                  mainmenu_road_test_Text(mainmenu_road_test_Road))
            << Story(peer);

        const std::string& out = peer.Output();
        const std::string user = std::string("\"") + mainmenu_road_test_User + "\"";
        // In order: the login server and its list, the listed server's characters, the
        // world client's login at the NetHost there, the join, the sync, the end.
        std::size_t at = from;
        for (const std::string& line :
             {"kvpeer: login of " + user, std::string("server list"), "character server: login of " + user,
              std::string("character server: gameplay settings"), std::string("character list"),
              "nethost login of " + user + ", character slot 0", std::string("the client proved its token"),
              std::string("world server: sync reply in world 1"), std::string("kvpeer: ending the session"),
              std::string("world server disconnects the client")}) {
            const std::size_t found = out.find(line, at);
            EXPECT_NE(found, std::string::npos) << "after offset " << at << ": " << line << "\n" << Story(peer);
            if (found != std::string::npos) at = found;
        }

        // The reason the world ended reaches the log and the login page's status line.
        const std::string errors = LogText("error_");
        EXPECT_NE(errors.find(kWorldFailed), std::string::npos) << Story(peer);
        const std::string init = LogText("Init.Log");
        EXPECT_NE(init.find("WorldClient: Lost connection to NetHost!"), std::string::npos) << Tail(init);
        std::string all = LogText("");
        EXPECT_EQ(all.find(mainmenu_road_test_Password), std::string::npos) << "the password is never logged";
        EXPECT_EQ(out.find(mainmenu_road_test_Password), std::string::npos) << "nor sent in the clear to kvpeer's log";
    }

    // Moves this run's logs aside, so the next run's are its own.
    void SetLogsAside(const std::string& name) {
        if (fs::exists(Logs())) fs::rename(Logs(), dir_ / name);
    }

    static constexpr const char* kWorldFailed =
        "MAINMENU : the online world failed: WORLDCLIENT : connection to nethost lost";
    const fs::path config_ = dir_ / "config";
};

TEST_F(MainMenuRoadTest, KeysLogInPickTheServerAndCharacterEnterTheWorldAndASavedLoginGoesStraightThrough) {
    testsupport::KvPeerProcess peer({"--port", "0", "--nethost-port", "0", "--user", mainmenu_road_test_User,
                                     "--password", mainmenu_road_test_Password, "--end-session-after-ms", "1500"});
    ASSERT_TRUE(peer.Started());
    ASSERT_TRUE(peer.WaitOutput("enter the sample world with")) << peer.Output();
    ASSERT_TRUE(peer.WaitOutput("\"\n")) << peer.Output();
    const WORD loginPort = testsupport::ListenedPort(peer.Output());
    ASSERT_NE(loginPort, 0) << peer.Output();

    // The player ticked "save login" in an earlier run; nothing else is saved yet.
    {
        platformtest::ScopedEnv config("XDG_CONFIG_HOME", config_.string().c_str());
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Brindlow\\Kelvara", &key), ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueA(key, "SaveLogin", REG_SZ, "ON", 2), ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // The first run: everything typed.
    bool worldEnded = false;
    const auto typed = Run(peer, loginPort, mainmenu_road_test_Keys(),
                           std::to_string(mainmenu_road_test_LoginShot) + "," +
                               std::to_string(mainmenu_road_test_CharacterShot),
                           worldEnded, mainmenu_road_test_ToCharacters);
    {
        SCOPED_TRACE("the run with keys");
        ExpectTheRoad(typed, worldEnded, peer, 0);
        // The login page and the character page were drawn, not just cleared.
        for (const char* name : {"shot0000.jpg", "shot0001.jpg"}) {
            const auto drawn = DifferentFromCorner(Install() / "shots" / name);
            ASSERT_TRUE(drawn.has_value()) << name;
            EXPECT_GT(*drawn, 0.2) << name << ": the menu's pictures fill the view";
        }
    }
    ASSERT_TRUE(worldEnded) << "the quick-enter run needs the login the first one saved";
    // The saved login: the user id as typed, the password not in the clear.
    const std::string registry = ReadFile(config_ / "kelvara" / "registry.txt");
    EXPECT_NE(registry.find(std::string("Kelvara\\\\UserName\"=\"") + mainmenu_road_test_User + "\""),
              std::string::npos)
        << registry;
    EXPECT_EQ(registry.find(mainmenu_road_test_Password), std::string::npos) << registry;
    ASSERT_EQ(mainmenu_road_test_Count(peer.Output(), "kvpeer: ending the session"), 1u) << peer.Output();
    SetLogsAside("logs-typed");

    // The second run: the host's enter-at-once start with the saved login, no input.
    const std::size_t before = peer.Output().size();
    const auto quick = Run(peer, loginPort, "", "", worldEnded);
    {
        SCOPED_TRACE("the quick-enter run");
        ExpectTheRoad(quick, worldEnded, peer, before);
    }

    EXPECT_EQ(peer.Stop(SIGTERM), 0) << peer.Output();
}


// A new character on the road: on the character page Tab to the empty slot and Enter
// twice (select, create); the profession page's "next"; the name typed, the scout
// class, "next" to the name check; the appearance, skills and faction pages' "next".
// kvpeer creates it and the next character list, which the menu asks for at once,
// shows it in that slot.
TEST_F(MainMenuRoadTest, KeysCreateACharacterThatStandsInTheNextCharacterList) {
    testsupport::KvPeerProcess peer({"--port", "0", "--nethost-port", "0", "--user", mainmenu_road_test_User,
                                     "--password", mainmenu_road_test_Password});
    ASSERT_TRUE(peer.Started());
    ASSERT_TRUE(peer.WaitOutput("enter the sample world with")) << peer.Output();
    ASSERT_TRUE(peer.WaitOutput("\"\n")) << peer.Output();
    const WORD loginPort = testsupport::ListenedPort(peer.Output());
    ASSERT_NE(loginPort, 0) << peer.Output();

    std::string keys = std::string("60:") + mainmenu_road_test_User + ",70=TAB,80:" + mainmenu_road_test_Password +
                       ",90=TAB,100=TAB,110=RETURN,500=TAB,510=RETURN";
    keys += ",1000=TAB,1010=RETURN,1100=RETURN";             // page 14: slot 1, then create
    keys += ",1300=TAB,1310=TAB,1320=TAB,1330=RETURN";        // page 15: "next"
    keys += ",1500:Nova,1510=TAB,1520=TAB,1530=RETURN,1600=RETURN";  // page 16: the name, "scout" twice: "next"
    keys += ",2000=TAB,2010=RETURN";                          // page 17: "next"
    for (int i = 0; i < 7; ++i) keys += "," + std::to_string(2200 + 10 * i) + "=TAB";
    keys += ",2300=RETURN";                                   // page 18: "next"
    for (int i = 0; i < 8; ++i) keys += "," + std::to_string(2500 + 10 * i) + "=TAB";
    keys += ",2600=RETURN";                                   // page 19: "next", the creation
    // The name check is the last question before the creation's own.
    std::vector<mainmenu_road_test_Stage> stages = mainmenu_road_test_ToCharacters;
    stages.push_back({1610, "name \"Nova\" free"});
    bool created = false;
    const auto run = RunUntil(peer, loginPort, keys, "1050,1400,1580,1700",
                              [](const std::string& out) {
                                  const std::size_t at = out.find("created \"Nova\"");
                                  return at != std::string::npos && out.find("character list", at) != std::string::npos;
                              },
                              3600, created, stages);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut) << Story(peer);
    EXPECT_EQ(run.exitCode, 0) << run.err << Story(peer);
    EXPECT_TRUE(created) << Story(peer);
    // Profession, name and class, the name check, appearance, skills, faction; then the
    // list asked for again and the character page.
    EXPECT_EQ(mainmenu_road_test_Text(mainmenu_road_test_Pages(LogText("game_"))),
              mainmenu_road_test_Text({0, 7, 8, 1, 9, 10, 11, 14, 15, 16, 21, 17, 18, 19, 11, 14}))
        << Story(peer);
    const std::string& out = peer.Output();
    std::size_t at = 0;
    for (const char* line : {"name \"Nova\" free", "created \"Nova\" in slot 1", "character list"}) {
        const std::size_t found = out.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << Story(peer);
        if (found != std::string::npos) at = found;
    }
    // The appearance page drew the figure inside its black preview frame (at 1024 x 768
    // the frame is (417, 149)-(732, 619); the view controls lie along its bottom).
    int width = 0, height = 0, channels = 0;
    unsigned char* shot = stbi_load((Install() / "shots" / "shot0003.jpg").string().c_str(), &width, &height, &channels, 3);
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(width, 1024);
    long lit = 0;
    for (int y = 170; y < 550; ++y)
        for (int x = 430; x < 720; ++x) {
            const unsigned char* p = shot + 3 * (static_cast<long>(y) * width + x);
            lit += p[0] + p[1] + p[2] > 90;
        }
    stbi_image_free(shot);
    EXPECT_GT(lit, 1500) << "pixels of the figure in the preview frame";
    EXPECT_EQ(peer.Stop(SIGTERM), 0) << peer.Output();
}

}  // namespace
