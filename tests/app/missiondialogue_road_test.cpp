// The mission giver's main road in the installed client, headless with "-offline": the
// scripted dialogue started through the controller hook opens the NPC dialogue window in
// HUD mode 4 (read back from the screenshots), the accept answer is clicked with the
// mouse, the mission is taken ("New mission received." and its start text on the
// console) and its texts are kept in "logs/mission.log"; later clicks close the dialogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "host/winmain.h"
#include "tests/support/installedclient.h"
#include "tests/support/installation.h"
#include "tests/support/scoped_env.h"

namespace missiondialogueroad {

using testfiles::ReadFile;
using testfiles::WriteFile;
using ClientShot = installedclient::Picture;

// The headless screen (1024 x 768): the dialogue window's body, and its two answer lines
// under the NPC's text. The cursor starts at the centre; the scripted mouse moves it by
// 0.71 of the pixels asked, so 219 up puts it on the first answer at y 228.
constexpr int kBodyLeft = 80, kBodyTop = 280, kBodyRight = 690, kBodyBottom = 620;
constexpr int kLineLeft = 86, kLineRight = 260;
constexpr int kAcceptTop = 222, kDeclineTop = 239, kLineHeight = 13;

// Pixels of the rectangle within the tolerance of its centre's colour.
long Uniform(const ClientShot& shot, int left, int top, int right, int bottom, int tolerance = 24) {
    const std::size_t middle = (static_cast<std::size_t>((top + bottom) / 2) * shot.width + (left + right) / 2) * 3;
    long near = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * shot.width + x) * 3;
            int difference = 0;
            for (int c = 0; c < 3; ++c) difference += std::abs(shot.rgb[at + c] - shot.rgb[middle + c]);
            near += difference <= tolerance;
        }
    return near;
}
// Text drawn over the dark body: bright pixels.
long Bright(const ClientShot& shot, int left, int top, int right, int bottom) {
    long bright = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * shot.width + x) * 3;
            bright += shot.rgb[at] > 140 && shot.rgb[at + 1] > 140 && shot.rgb[at + 2] > 140;
        }
    return bright;
}

class MissionDialogueRoad : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\n");
    }
    // The dialogue at frame 250; the scripts hold for 1.5 s of the client's clock while it
    // fades in and shows its text and answers (by the HUD clock, whatever the frame rate);
    // the cursor onto the first answer, a click on it; a shot two frames later, and another
    // 1.5 s hold while the HUD shows the chosen answer; then a click every 80 frames: the first closes the
    // ended dialogue, the others change nothing; TAB at the end shows cursor mode.
    platformtest::ScopedEnv closeAfterFrames_{kCloseAfterFramesVariable, "800"};
    platformtest::ScopedEnv holds_{kHooksWaitAtFramesVariable, "260?+1500,340?+1500"};
    platformtest::ScopedEnv messages_{kControllerMessagesAtFramesVariable,
                                      installedclient::DialogueStartEntry(250, "missiongiver").c_str()};
    platformtest::ScopedEnv keys_{kKeysAtFramesVariable,
                                  "300~0/-219,330+LMB,334-LMB,380+LMB,384-LMB,460+LMB,464-LMB,540+LMB,544-LMB,"
                                  "620+LMB,624-LMB,700=TAB"};
    platformtest::ScopedEnv shots_{kShotsAtFramesVariable, "240,290,336,740"};
};

TEST_F(MissionDialogueRoad, TheMissionGiversAcceptIsClickedAndTheMissionIsLogged) {
    const auto run = testfiles::StartInstalledClient(Install(), dir_ / "elsewhere", {"-offline"},
                                                     std::chrono::seconds(120));
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;

    const ClientShot world = installedclient::LoadPicture(Install() / "shots" / "shot0000.jpg");
    const ClientShot dialogue = installedclient::LoadPicture(Install() / "shots" / "shot0001.jpg");
    const ClientShot chosen = installedclient::LoadPicture(Install() / "shots" / "shot0002.jpg");
    const ClientShot after = installedclient::LoadPicture(Install() / "shots" / "shot0003.jpg");
    ASSERT_EQ(world.width, 1024);
    ASSERT_EQ(world.height, 768);
    for (const ClientShot* shot : {&dialogue, &chosen, &after}) ASSERT_EQ(shot->rgb.size(), world.rgb.size());

    // Mode 4: the window's body over the world, the offer's two answers on it.
    const long body = long(kBodyRight - kBodyLeft) * (kBodyBottom - kBodyTop);
    EXPECT_GT(Uniform(dialogue, kBodyLeft, kBodyTop, kBodyRight, kBodyBottom), body * 9 / 10);
    EXPECT_LT(Uniform(world, kBodyLeft, kBodyTop, kBodyRight, kBodyBottom), body * 7 / 10);
    EXPECT_GT(Bright(dialogue, kLineLeft, kAcceptTop, kLineRight, kAcceptTop + kLineHeight), 20);
    EXPECT_GT(Bright(dialogue, kLineLeft, kDeclineTop, kLineRight, kDeclineTop + kLineHeight), 20);
    // Clicked: the chosen answer stays, the other is gone.
    EXPECT_GT(Bright(chosen, kLineLeft, kAcceptTop, kLineRight, kAcceptTop + kLineHeight), 20);
    EXPECT_EQ(Bright(chosen, kLineLeft, kDeclineTop, kLineRight, kDeclineTop + kLineHeight), 0);
    // Ended and closed: the world again.
    EXPECT_LT(Uniform(after, kBodyLeft, kBodyTop, kBodyRight, kBodyBottom), body * 7 / 10);

    const std::string console = ReadFile(Install() / "logs" / "console.log");
    const std::size_t received = console.find("New mission received.");
    ASSERT_NE(received, std::string::npos) << console;
    EXPECT_NE(console.find("Deal with ", received), std::string::npos) << "the start text follows";
    const std::string log = ReadFile(Install() / "logs" / "mission.log");
    EXPECT_EQ(log.rfind("1\n", 0), 0u) << log;
    EXPECT_NE(log.find("Depot run for "), std::string::npos) << log;
    EXPECT_NE(log.find("bring a Supply Crate"), std::string::npos) << log;
}

}  // namespace missiondialogueroad
