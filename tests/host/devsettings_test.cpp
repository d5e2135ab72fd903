/*
 * Loads small YAML texts into a fresh settings object, runs ReadDeveloperSettings or
 * ReadNetHostAccount on it and compares what arrives in the host context or the account. An empty
 * text stands for a missing settings file, so those cases show the defaults. The readers also
 * register their keys in the settings object, which the tests check with Find.
 */
#include "host/devsettings.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>

#include "host/configmanager.h"
#include "host/hostcontext.h"

namespace devsettings_test {

// The last four members default to 0, so a row names them only as far as it needs: {0, 0, 0, 25,
// 0, 1, 0} leaves charCheats at 0.
struct Options {
    int cameraEdit, showPosition, movieMode, movieFps;
    int demoRecording = 0, demoPlaying = 0, rank = 0, charCheats = 0;
    bool operator==(const Options& o) const {
        return cameraEdit == o.cameraEdit && showPosition == o.showPosition && movieMode == o.movieMode &&
               movieFps == o.movieFps && demoRecording == o.demoRecording && demoPlaying == o.demoPlaying &&
               rank == o.rank && charCheats == o.charCheats;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Options;
// without it a failed comparison would print raw bytes.
void PrintTo(const Options& o, std::ostream* os) {
    *os << "{" << o.cameraEdit << ", " << o.showPosition << ", " << o.movieMode << ", " << o.movieFps << ", "
        << o.demoRecording << ", " << o.demoPlaying << ", " << o.rank << ", " << o.charCheats << "}";
}

// The context after reading a settings file of that text (none when empty).
Options Read(const std::string& yaml) {
    ConfigManagerImpl settings;
    if (!yaml.empty()) {
        std::istringstream in(yaml);
        EXPECT_TRUE(settings.LoadStream(in));
    }
    HOSTCONTEXT context{};
    // 9 is not an expected value in any case, so an option that the reader leaves unwritten makes
    // the comparison fail.
    context.cameraEdit = context.showPosition = context.movieMode = 9;
    context.demoRecording = context.demoPlaying = context.offlineGamemasterRank = context.charCheats = 9;
    ReadDeveloperSettings(settings, context);
    EXPECT_NE(settings.Find("dev.moviefps"), nullptr) << "registered, so the settings file lists it";
    return {context.cameraEdit,    context.showPosition, context.movieMode,
            context.movieFps,      context.demoRecording, context.demoPlaying,
            context.offlineGamemasterRank, context.charCheats};
}

TEST(DeveloperSettingsTest, TheContextTakesTheOptionsFromTheSettings) {
    // Numbers outside their range go to the nearest limit, not to the default: a frame rate of 0
    // becomes 1, not 25, and a rank of 300 becomes 255. The switches accept true, on and 1 alike.
    // With both demo switches set, only playing stays on.
    struct Case {
        const char* what;
        const char* yaml;
        Options expected;
    } cases[] = {
        {"no file", "", {0, 0, 0, 25}},
        {"camera edit", "dev:\n  cameraedit: true\n", {1, 0, 0, 25}},
        {"all on", "dev:\n  cameraedit: on\n  viewpos: true\n  movie: 1\n  moviefps: 60\n", {1, 1, 1, 60}},
        {"frame rate out of range", "dev:\n  movie: true\n  moviefps: 0\n", {0, 0, 1, 1}},
        {"other keys only", "engine:\n  gamma: 1.5\n", {0, 0, 0, 25}},
        {"record", "dev:\n  demorecord: true\n", {0, 0, 0, 25, 1, 0, 0}},
        {"play", "dev:\n  demoplay: true\n", {0, 0, 0, 25, 0, 1, 0}},
        {"both: playing wins", "dev:\n  demorecord: true\n  demoplay: true\n", {0, 0, 0, 25, 0, 1, 0}},
        {"rank", "dev:\n  gamemasterrank: 50\n", {0, 0, 0, 25, 0, 0, 50}},
        {"rank out of range", "dev:\n  gamemasterrank: 300\n", {0, 0, 0, 25, 0, 0, 255}},
        {"character cheats", "dev:\n  charcheats: true\n", {0, 0, 0, 25, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.yaml), c.expected) << c.what;
}

TEST(DeveloperSettingsTest, TheCharacterCheatsAreOffUnlessTheSettingsTurnThemOn) {
    for (auto [yaml, expected] : {std::pair{"", 0}, std::pair{"dev:\n  charcheats: true\n", 1},
                                  std::pair{"dev:\n  charcheats: false\n", 0}}) {
        ConfigManagerImpl settings;
        // Nothing is loaded for an empty text, so the expected 0 is the default of a key that no
        // file mentions; the last row covers an explicit false.
        if (*yaml) {
            std::istringstream in(yaml);
            ASSERT_TRUE(settings.LoadStream(in)) << yaml;
        }
        HOSTCONTEXT context{};
        // Set beforehand, so that an expected 0 must have been written by the reader and can't be
        // left from the context's initial state.
        context.charCheats = 9;
        ReadDeveloperSettings(settings, context);
        EXPECT_EQ(context.charCheats, expected) << yaml;
        EXPECT_NE(settings.Find("dev.charcheats"), nullptr);
    }
}

TEST(DeveloperSettingsTest, TheNetHostAccountIsPilotUnlessTheSettingsSayOtherwise) {
    // The two keys fall back separately: naming only the user keeps the default password.
    struct Case {
        const char* what;
        const char* yaml;
        const char* user;
        const char* password;
    } cases[] = {
        {"no file", "", "pilot", "pilot"},
        {"both", "dev:\n  nethostuser: tester\n  nethostpassword: s3cret\n", "tester", "s3cret"},
        {"the user only", "dev:\n  nethostuser: tester\n", "tester", "pilot"},
    };
    for (const Case& c : cases) {
        ConfigManagerImpl settings;
        if (*c.yaml) {
            std::istringstream in(c.yaml);
            ASSERT_TRUE(settings.LoadStream(in)) << c.what;
        }
        NETHOSTACCOUNT account;
        ReadNetHostAccount(settings, account);
        EXPECT_EQ(account.user, c.user) << c.what;
        EXPECT_EQ(account.password, c.password) << c.what;
    }
    // The host's start registers them, so that the settings file lists them.
    ConfigManagerImpl settings;
    // Only ReadDeveloperSettings runs on this new settings object, so the account keys found below
    // can't have been registered by ReadNetHostAccount.
    HOSTCONTEXT context{};
    ReadDeveloperSettings(settings, context);
    EXPECT_NE(settings.Find("dev.nethostuser"), nullptr);
    EXPECT_NE(settings.Find("dev.nethostpassword"), nullptr);
}

}  // namespace devsettings_test
