// The main road into a local world: the installed client started headless with
// "-offline", the keys pressed through the platform's keyboard, screenshots taken
// before and after the walk, Escape back to the main menu, and the window closed.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/winmain.h"
#include "tests/support/installation.h"
#include "tests/support/scoped_env.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

struct offline_test_Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

offline_test_Picture offline_test_Load(const fs::path& file) {
    offline_test_Picture picture;
    int channels = 0;
    unsigned char* pixels = stbi_load(file.string().c_str(), &picture.width, &picture.height, &channels, 3);
    if (!pixels) return picture;
    picture.rgb.assign(pixels, pixels + static_cast<std::size_t>(picture.width) * picture.height * 3);
    stbi_image_free(pixels);
    return picture;
}

class OfflineRoadTest : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\n");
    }
    std::string InitLog() const { return ReadFile(Logs() / "Init.Log"); }

    // Forward held for 60 frames (over a second at the headless pace), a shot before
    // and after, Escape, then the window closes from the main menu.
    platformtest::ScopedEnv closeAfterFrames_{kCloseAfterFramesVariable, "420"};
    platformtest::ScopedEnv keys_{kKeysAtFramesVariable, "200+W,300-W,360=ESC"};
    platformtest::ScopedEnv shots_{kShotsAtFramesVariable, "190,320"};
};

TEST_F(OfflineRoadTest, TheSampleWorldIsWalkedAndEscapeReturnsToTheMainMenu) {
    const auto run = testfiles::StartInstalledClient(Install(), dir_ / "elsewhere", {"-offline"},
                                                     std::chrono::seconds(120));
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;

    const std::string log = InitLog();
    const std::size_t created = log.find("Client: Worldactor created!");
    const std::size_t escaped = log.find("wantescape (!modal)\n");
    const std::size_t worldGone = log.find("WorldManager: Shutting down", escaped);
    const std::size_t hostGone = log.find("Host: Starting shutdown procedure");
    ASSERT_NE(log.find("Client: Initialization . . ."), std::string::npos) << log;
    ASSERT_NE(created, std::string::npos) << log;
    ASSERT_NE(escaped, std::string::npos) << log;
    ASSERT_NE(worldGone, std::string::npos) << log;
    ASSERT_NE(hostGone, std::string::npos) << log;
    EXPECT_LT(created, escaped);
    EXPECT_LT(worldGone, hostGone) << "the client went before the host: back on the main menu first";
    EXPECT_EQ(log.find("did not start"), std::string::npos) << log;

    // Nothing the sample holds draws a warning: no "@W" or "@E" line in the error log,
    // no warning record in the game log ("date time thread W text"), nothing on the
    // standard streams.
    for (const auto& entry : fs::directory_iterator(Logs())) {
        std::istringstream lines(ReadFile(entry.path()));
        for (std::string line; std::getline(lines, line);) {
            SCOPED_TRACE(entry.path().filename().string() + ": " + line);
            EXPECT_EQ(line.find("@W"), std::string::npos);
            EXPECT_EQ(line.find("@E"), std::string::npos);
            std::istringstream fields(line);
            std::string date, time, thread, level;
            fields >> date >> time >> thread >> level;
            if (entry.path().filename().string().starts_with("game_")) {
                EXPECT_NE(level, "W");
            }
        }
    }
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");

    // The world was drawn, and the view moved with the walk.
    const offline_test_Picture before = offline_test_Load(Install() / "shots" / "shot0000.jpg");
    const offline_test_Picture after = offline_test_Load(Install() / "shots" / "shot0001.jpg");
    ASSERT_FALSE(before.rgb.empty());
    ASSERT_EQ(before.rgb.size(), after.rgb.size());
    long lit = 0, changed = 0;
    for (std::size_t i = 0; i < before.rgb.size(); i += 3) {
        lit += before.rgb[i] + before.rgb[i + 1] + before.rgb[i + 2] > 60;
        int difference = 0;
        for (int c = 0; c < 3; ++c) difference += std::abs(before.rgb[i + c] - after.rgb[i + c]);
        changed += difference > 60;
    }
    const long pixels = static_cast<long>(before.rgb.size() / 3);
    EXPECT_GT(lit, pixels / 2) << "the room fills the view";
    EXPECT_GT(changed, pixels / 20) << "the view moved";
}

}  // namespace
