// "/config": the word split checked against the "\s+" split it stands for, and the
// command's answers for a registry of each kind of setting, and for the process's own.
#include "iface/configcommand.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "iface/chatparser.h"

namespace {

using Lines = std::vector<std::string>;

// The HUD as far as the command reaches it: its system text lines.
class configcommand_test_Hud : public IFACECHATHUD {
public:
    // Checks that the size counts the terminating zero, then copies the text, so a recorded line
    // does not depend on the caller's buffer after the call. The expectations are non-fatal: a
    // request with another id or size fails the test but is still recorded.
    bool HudRequest(std::uint32_t id, std::int32_t size, void* data) override {
        EXPECT_EQ(id, 4012u);
        const auto* text = static_cast<const char*>(data);
        EXPECT_EQ(size, static_cast<std::int32_t>(std::strlen(text) + 1));
        lines.emplace_back(text);
        return true;
    }
    CTRLACTOR* GetController() override { return nullptr; }
    void SetChatMode(std::int32_t) override { ADD_FAILURE() << "no channel change"; }
    void AddPlayerToList(std::int32_t, const char*) override { ADD_FAILURE() << "no list change"; }
    void RemovePlayerFromList(std::int32_t, std::int32_t, const char*) override { ADD_FAILURE() << "no list change"; }
    const STRINGTREENODE* GetChatKeywords() override { return nullptr; }

    Lines lines;
};

// Each word brings its own leading space, so the result can be appended straight to a command: a
// count of 2 gives " word0 word1", and 0 gives an empty string.
std::string configcommand_test_Words(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += " word" + std::to_string(i);
    return text;
}

TEST(ConfigWords, TheSplitIsTheRegularExpressionsSplit) {
    const std::regex blanks("\\s+");
    // The samples cover empty and all-blank lines, blanks at either end, mixed runs of blanks,
    // many words and one very long word. The no-break space literal is written in two pieces
    // because a hex escape would otherwise take the following b as another digit.
    const Lines lines = {
        "",
        "/config",
        "/config iface.slimhud",
        "/config  iface.slimhud   1",
        " /config x",
        "   ",
        "/config x ",
        "/config\tx\ny\rz",
        "/config\vx\fy",
        "a\xa0" "b",  // a no-break space in Latin-1 is no white space
        "\t\t",
        "a  \t \n b",
        "/config" + configcommand_test_Words(50),
        "/config " + std::string(700, 'k'),
    };
    for (const std::string& line : lines) {
        Lines expected;
        // Submatch -1 yields the text between matches. A leading blank therefore gives an empty
        // first word, while a trailing one adds nothing: " /config x" becomes "", "/config", "x",
        // and "/config x " becomes "/config", "x". An empty line has no match and comes back as
        // one empty word.
        for (std::sregex_token_iterator it(line.begin(), line.end(), blanks, -1), end; it != end; ++it)
            expected.push_back(*it);
        EXPECT_EQ(SplitConfigWords(line), expected) << '"' << line << '"';
    }
}

// GoogleTest builds a new fixture for each test, so values set in one test do not reach the next,
// and the process's own registry is left alone.
class ConfigCommandTest : public ::testing::Test {
protected:
    // Registered out of key order on purpose of the listing check: engine.gamma comes last here
    // but must be shown first.
    ConfigCommandTest() {
        settings.RegisterBool("iface.slimhud", false, "A narrower HUD.", "Slim HUD");
        settings.RegisterInt("iface.targetinfoy", 30, 4000, 30, "Height of the target panel.", "Target Info Y");
        settings.RegisterEnum("iface.targetinfo", {"OFF", "TEAMCLAN", "ALL"}, 1, "Who gets the target panel.",
                              "HUD Target Info");
        settings.RegisterString("game.player.name", "Ann", "The name to log in with.", "Player");
        settings.RegisterFloat("engine.gamma", 0.25f, 4.0f, 1.0f, "Screen gamma.", "Gamma");
    }

    // Clears only the recorded lines. The settings keep whatever earlier calls set, so successive
    // runs within one test build on each other.
    Lines Run(const std::string& line) {
        hud.lines.clear();
        ExecuteConfigCommand(line.c_str(), &hud, &settings);
        return hud.lines;
    }

    ConfigManagerImpl settings;
    configcommand_test_Hud hud;
};

TEST_F(ConfigCommandTest, AnswersForEachFormOfTheCommand) {
    // A value line is the key, the current value, then the choices, the range or the type in
    // brackets. Floats appear with six decimals.
    const std::string slim = "iface.slimhud false (false/true)";
    const std::string slimOn = "iface.slimhud true (false/true)";
    const std::string info = "iface.targetinfo TEAMCLAN (OFF/TEAMCLAN/ALL)";
    const std::string infoY = "iface.targetinfoy 30 (30-4000)";
    const std::string gamma = "engine.gamma 1.000000 (0.250000-4.000000)";
    const std::string name = "game.player.name Ann (String)";
    struct Case {
        const char* what;
        std::string line;
        Lines shown;
    } cases[] = {
        {"alone: every setting in key order", "/config", {gamma, name, slim, info, infoY}},
        {"a boolean key: its value line and its description", "/config iface.slimhud", {slim, "A narrower HUD."}},
        {"keys are read in lower case", "/config IFACE.SlimHud", {slim, "A narrower HUD."}},
        {"a prefix lists its group", "/config iface.", {slim, info, infoY}},
        {"a prefix of a key", "/config iface.target", {info, infoY}},
        {"neither a key nor a prefix", "/config nothing.here", {}},
        {"any white space separates", "/config\tiface.slimhud\r", {slim, "A narrower HUD."}},
        {"a 700-character key", "/config " + std::string(692, 'k'), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.line), c.shown) << c.what;
}

TEST_F(ConfigCommandTest, AValueIsSetAndTheResultShown) {
    // The order of the cases matters, as they share one registry. The target panel's height goes
    // 500, 600, 4000, 30, so the last step shows a real change although 30 is also the default.
    struct Case {
        const char* what;
        std::string line;
        Lines shown;
    } cases[] = {
        {"an upper-case value sets the lower-case one", "/config iface.slimhud TRUE",
         {"iface.slimhud true (false/true)"}},
        {"a choice by its own letters, whatever the case typed", "/config iface.targetinfo all",
         {"iface.targetinfo ALL (OFF/TEAMCLAN/ALL)"}},
        {"a choice the setting does not know is choice 0", "/config iface.targetinfo everyone",
         {"iface.targetinfo OFF (OFF/TEAMCLAN/ALL)"}},
        {"extra words are ignored", "/config iface.targetinfoy 500 and more words",
         {"iface.targetinfoy 500 (30-4000)"}},
        {"fifty words", "/config iface.targetinfoy 600" + configcommand_test_Words(47),
         {"iface.targetinfoy 600 (30-4000)"}},
        {"a number out of range is clamped", "/config iface.targetinfoy 99999", {"iface.targetinfoy 4000 (30-4000)"}},
        {"no number reads as 0, clamped", "/config iface.targetinfoy lots", {"iface.targetinfoy 30 (30-4000)"}},
        {"a refused float keeps its value", "/config engine.gamma nan", {"engine.gamma 1.000000 (0.250000-4.000000)"}},
        {"text is lower-cased", "/config game.player.name BOB", {"game.player.name bob (String)"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.line), c.shown) << c.what;
    // These read the state left by the last case for each key. For the enum, GetValueInt gives the
    // index of the choice, here 0 for OFF.
    EXPECT_TRUE(*settings.Find("iface.slimhud")->GetValueBool());
    EXPECT_EQ(*settings.Find("iface.targetinfo")->GetValueInt(), 0);
    EXPECT_EQ(*settings.Find("iface.targetinfoy")->GetValueInt(), 30);
}

TEST_F(ConfigCommandTest, WithoutAHudTheValueIsStillSet) {
    // A null HUD suppresses only the output. A null line or a null registry, tried next, must
    // leave the HUD without any text.
    ExecuteConfigCommand("/config iface.targetinfoy 77", nullptr, &settings);
    EXPECT_EQ(*settings.Find("iface.targetinfoy")->GetValueInt(), 77);
    ExecuteConfigCommand(nullptr, &hud, &settings);
    ExecuteConfigCommand("/config", &hud, nullptr);
    EXPECT_TRUE(hud.lines.empty());
}

// The process's own registry, as the chat line reaches it.
TEST(ConfigCommandOfTheGame, TheInterfaceGroupAndEverySetting) {
    configcommand_test_Hud hud;
    ExecuteConfigCommand("/config iface.", &hud, GetConfigManager());
    // A fatal check on a lower bound only; the exact count is then compared with the registry's
    // own listing, so added settings do not break the test.
    ASSERT_GE(hud.lines.size(), 4u);
    EXPECT_EQ(hud.lines.size(), GetConfigManager()->ListByPrefix("iface.").size());
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    for (const std::string& line : hud.lines) EXPECT_EQ(line.rfind("iface.", 0), 0u) << line;
    bool targetInfo = false;
    // The space after the key matters: without it, a line for iface.targetinfoy would match too.
    for (const std::string& line : hud.lines) targetInfo = targetInfo || line.rfind("iface.targetinfo ", 0) == 0;
    EXPECT_TRUE(targetInfo);

    // The HUD object accumulates lines, so the group's lines must go before the next count.
    hud.lines.clear();
    // With the registry argument left out, the command must list as many settings as
    // GetConfigManager() holds; the empty prefix matches every key.
    ExecuteConfigCommand("/config", &hud);
    EXPECT_EQ(hud.lines.size(), GetConfigManager()->ListByPrefix("").size());
}

}  // namespace
