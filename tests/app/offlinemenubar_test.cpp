// The main road of the menu bar and the belt: the installed client started headless with
// "-offline". TAB enters cursor mode and shows the bar and the belt; the mouse clicks the
// bar's "Missions" caption and the mission log opens; the pistol is moved into quick
// slot 0 through the controller-message hook, shows on the belt, and a click on it opens
// its information window. Where the caption lies is what the bar lays out in process on
// the same installation at the client's screen size.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "definitions/textrscmgr.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacemenubar.h"
#include "iface/ifacequickaccess.h"
#include "tests/support/installation.h"
#include "tests/support/installedclientrun.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedlayout.h"
#include "tests/support/scoped_env.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;

namespace {

std::string offlinemenubar_test_Move(int dx, int dy) { return "~" + std::to_string(dx) + "/" + std::to_string(dy); }

class OfflineMenuBarTest : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        testfiles::WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\n");
    }
    fs::path Shot(int n) const {
        char name[32];
        std::snprintf(name, sizeof name, "shot%04d.jpg", n);
        return Install() / "shots" / name;
    }
};

// The client's screen as its display log line says ("... 1920x1080 without saving it"),
// else the picture's own size.
void offlinemenubar_test_Screen(const fs::path& logs, int* width, int* height) {
    for (const auto& entry : fs::directory_iterator(logs)) {
        const std::string text = testfiles::ReadFile(entry.path());
        const std::size_t at = text.find(" without saving it");
        if (at == std::string::npos) continue;
        const std::size_t from = text.rfind(' ', at - 1);
        int w = 0, h = 0;
        if (from != std::string::npos && std::sscanf(text.c_str() + from + 1, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
            *width = w;
            *height = h;
        }
    }
}

TEST_F(OfflineMenuBarTest, TheBarOpensTheMissionLogAndABeltSlotShowsItsItem) {
    // From 1024 pixels on the bar is laid out alike whatever the screen: the caption's
    // place is taken from the top-left corner; the belt's slot 0 from the bottom-right.
    int mx = 0, my = 0;
    std::string caption;
    ASSERT_TRUE(testsupport::MenuButtonCentre(Install(), 7, &mx, &my, &caption));
    EXPECT_EQ(caption, "Missions");
    const int slotFromRight = IFACEQUICKACCESS::Width - 38, slotFromBottom = 599 - 57;

    // Frames from the moment the world is there: a shot of the empty belt, the pistol (the
    // profession's first start item, inventory entry 0) into quick slot 0, TAB, a shot, the
    // cursor to the top-left corner and onto "Missions", a click, a shot, to the bottom-right
    // corner and onto slot 0, a click, a shot.
    const std::string keys = "20=TAB,40" + offlinemenubar_test_Move(-5000, -5000) + ",45" +
                             offlinemenubar_test_Move(mx, my) + ",60+LMB,64-LMB,90" +
                             offlinemenubar_test_Move(5000, 5000) + ",95" +
                             offlinemenubar_test_Move(1 - slotFromRight, 1 - slotFromBottom) + ",100+LMB,104-LMB";
    platformtest::ScopedEnv keysAt(kKeysAtFramesVariable, keys.c_str());
    // The HUD takes two releases within 0.25 s of its clock for a double click: the first
    // click's release is held apart from the second by more than that, whatever the frame
    // rate, and the tooltip over "Missions" (0.1 s of rest) is up by the shot either way.
    platformtest::ScopedEnv clickApart(kHooksWaitAtFramesVariable, "64?+400");
    platformtest::ScopedEnv shots(kShotsAtFramesVariable, "2,35,80,130");
    const std::string move = "5@134:" + testsupport::MoveRequestHex(3, 0, 2, 0);
    platformtest::ScopedEnv messages(kControllerMessagesAtFramesVariable, move.c_str());

    testsupport::InstalledClientRun run(Install(), dir_ / "elsewhere", {"-offline"}, std::chrono::seconds(150));
    const bool inWorld = run.WaitForText(Logs() / "Init.Log", "Client: Worldactor created!");
    if (inWorld) run.OpenHooks();
    const bool shot = inWorld && run.WaitForFile(Shot(3));
    const testfiles::ChildResult result = run.Finish();
    ASSERT_TRUE(inWorld) << result.err;
    ASSERT_TRUE(shot) << "the fourth screenshot";
    ASSERT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;

    const testsupport::ShotPicture play = testsupport::ShotPicture::Load(Shot(0));
    const testsupport::ShotPicture cursor = testsupport::ShotPicture::Load(Shot(1));
    const testsupport::ShotPicture log = testsupport::ShotPicture::Load(Shot(2));
    const testsupport::ShotPicture info = testsupport::ShotPicture::Load(Shot(3));
    ASSERT_FALSE(play.Empty());
    ASSERT_EQ(info.width, play.width);
    int width = play.width, height = play.height;
    offlinemenubar_test_Screen(Logs(), &width, &height);
    ASSERT_GE(width, 1024);
    // The pictures are the back buffer, which may be smaller than the screen the HUD lays out.
    const auto X = [&](int x) { return x * play.width / width; };
    const auto Y = [&](int y) { return y * play.height / height; };

    // Cursor mode: the bar along the top, and the belt's body.
    EXPECT_GT(cursor.Changed(play, X(140), Y(5), X(980), Y(30)), (X(980) - X(140)) * (Y(30) - Y(5)) / 4) << "the bar";
    // The client's output curve brightens the skins: colours are compared among themselves.
    // The belt's body is one blue from its top to its bottom, whatever the world behind it.
    const int beltX = width - 30;
    const std::uint32_t body = cursor.At(X(beltX), Y(height - 599 + 20));
    EXPECT_TRUE(cursor.Near(X(beltX), Y(height - 599 + 400), body, 8)) << std::hex << body;
    EXPECT_GT(int(body & 0xFF), int((body >> 16) & 0xFF) + 20) << std::hex << body << " is the skin's blue";

    // The click on "Missions": the mission log at (32, 160) with its header band.
    const std::uint32_t header = log.At(X(200), Y(175));
    EXPECT_TRUE(log.Near(X(400), Y(175), header, 8)) << "one header band: " << std::hex << header;
    EXPECT_FALSE(cursor.Near(X(200), Y(175), header, 8));
    EXPECT_GT(log.Changed(cursor, X(40), Y(200), X(480), Y(600)), (X(480) - X(40)) * (Y(600) - Y(200)) / 2)
        << "the mission log's body";

    // The click on slot 0: the information window (at 100, 120, raised over the log) with
    // the pistol's name in its header band, above where the log begins.
    // Both header bands are of one skin colour.
    EXPECT_FALSE(log.Near(X(480), Y(135), header, 8));
    EXPECT_TRUE(info.Near(X(480), Y(135), header, 12)) << std::hex << info.At(X(480), Y(135)) << " " << header;
    long written = 0;
    for (int y = Y(122); y < Y(182); ++y)
        for (int x = X(110); x < X(500); ++x) written += !info.Near(x, y, header, 60);
    EXPECT_GT(written, 30) << "the item's name written in the header band";
    // The pistol on the belt: slot 0 is no longer the empty well it was.
    const int sx = width - slotFromRight, sy = height - slotFromBottom;
    EXPECT_GT(info.Changed(play, X(sx - 20), Y(sy - 14), X(sx + 20), Y(sy + 14)), 20);
}

}  // namespace
