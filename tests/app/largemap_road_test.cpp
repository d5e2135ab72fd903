// The large map's main road: the installed client headless with "-offline", its layout
// file keeping the large map open. TAB enters cursor mode, the menu bar comes up and the
// windows kept open come back: the large map shows the sample world's plan with the
// player's arrow blinking at the place the player stands. Shots are taken with
// holds of the client's own clock between them, so the blink is seen on and off whatever
// the frame rate.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/winmain.h"
#include "tests/support/installedclient.h"
#include "tests/support/installation.h"

namespace largemaproad {

namespace fs = std::filesystem;
using installedclient::Picture;

// Where the layout puts the window (HUD pixels), and the sample's Maps row of world 1:
// origin (128, 264) at map pixel (128, 128), 0.4 map pixels a unit, north 0.
constexpr int kWindowX = 450, kWindowY = 200;
constexpr double kOriginX = 128.0, kOriginZ = 264.0, kScale = 0.4;
constexpr int kOriginPixel = 128;

constexpr int kShots = 10;
constexpr int kFirstShot = 60;

// Where the player stood when he left the world ("CTRL Player left at x y z, ..."): he
// stands still from his start, so it is where he was while the shots were taken.
std::optional<std::pair<float, float>> PlaceOf(const std::string& log) {
    const std::string head = "CTRL Player left at ";
    const std::size_t at = log.find(head);
    if (at == std::string::npos) return std::nullopt;
    float x = 0, y = 0, z = 0;
    if (std::sscanf(log.c_str() + at + head.size(), "%f %f %f", &x, &y, &z) != 3) return std::nullopt;
    return std::pair{x, z};
}

// The HUD's screen as the display line says ("... 1920x1080 without saving it").
void ScreenOf(const std::string& log, int* width, int* height) {
    const std::size_t at = log.find(" without saving it");
    if (at == std::string::npos) return;
    const std::size_t from = log.rfind(' ', at - 1);
    int w = 0, h = 0;
    if (from != std::string::npos && std::sscanf(log.c_str() + from + 1, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
        *width = w;
        *height = h;
    }
}

// The marker's orange: far more red than green and blue, unlike the map's door and lamp.
bool Orange(const std::array<int, 3>& p) { return p[0] > 200 && p[0] - p[1] > 90 && p[0] - p[2] > 140; }

double Brightness(const Picture& shot, int left, int top, int right, int bottom) {
    double sum = 0;
    long n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const auto p = shot.At(x, y);
            sum += p[0] + p[1] + p[2];
            ++n;
        }
    return n ? sum / n : 0.0;
}

class LargeMapRoad : public installedclient::InstalledClientTest {
protected:
    void SetUp() override {
        InstalledClientTest::SetUp();
        // The layout as a player who left the large map open would have it.
        const fs::path layout = Install() / "ini" / "iface.ini";
        testfiles::WriteFile(layout, testfiles::ReadFile(layout) + "\n[HEADER]\nVersion=3\nHUDTheme=0\n[bigmap]\nX=" +
                                         std::to_string(kWindowX) + "\nY=" + std::to_string(kWindowY) +
                                         "\nState=1\n");
    }
};

TEST_F(LargeMapRoad, CursorModeBringsBackTheLargeMapWithTheSampleMapAndTheBlinkingArrow) {
    installedclient::Options options;
    const int lastShot = kFirstShot + 2 * (kShots - 1);
    options.keys = "30=TAB," + std::to_string(lastShot + 4) + "=TAB";
    options.leaveAtFrame = lastShot + 20;
    std::string shots = "20", holds;
    for (int k = 0; k < kShots; ++k) {
        shots += "," + std::to_string(kFirstShot + 2 * k);
        if (k + 1 < kShots) holds += (holds.empty() ? "" : ",") + std::to_string(kFirstShot + 2 * k + 1) + "?+120";
    }
    options.shots = shots;
    options.environment.push_back(std::string(kHooksWaitAtFramesVariable) + "=" + holds);
    const auto run = Start(options);
    const bool inWorld = run->WaitForWorld();
    if (inWorld) run->OpenHooks();
    const bool shot = inWorld && run->WaitForShots(kShots + 1);
    const bool left = shot && run->WaitForLeave();
    const testfiles::ChildResult& result = run->Finish();
    ASSERT_TRUE(inWorld) << result.err;
    ASSERT_TRUE(shot) << "the shots";
    ASSERT_TRUE(left) << "the world left";
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;

    const std::string log = Log("Init.Log");
    const auto place = PlaceOf(log);
    ASSERT_TRUE(place) << log;
    const std::vector<fs::path> files = Shots();
    ASSERT_GE(files.size(), std::size_t{kShots + 1});
    const Picture play = installedclient::LoadPicture(files[0]);
    ASSERT_GT(play.width, 0);
    int width = play.width, height = play.height;
    ScreenOf(Log(""), &width, &height);
    // The shots are the back buffer, which may be smaller than the screen the HUD lays out.
    const auto SX = [&](double x) { return int(x * play.width / width); };
    const auto SY = [&](double y) { return int(y * play.height / height); };
    const int mapLeft = kWindowX + 32, mapTop = kWindowY + 64;

    // The player's map pixel; the arrow's disc lies 12 and 17 into its 32-pixel picture,
    // whose corner is half of it up and left of that pixel.
    const double h = std::trunc((place->second - kOriginZ) * kScale) + kOriginPixel;
    const double v = std::trunc(-(place->first - kOriginX) * kScale) + kOriginPixel;
    ASSERT_GT(h, 8);
    ASSERT_LT(h, 248);
    ASSERT_GT(v, 8);
    ASSERT_LT(v, 248);
    const double discX = mapLeft + h - 16 + 12, discY = mapTop + v - 16 + 17;
    const auto nearDisc = [&](const Picture& p) {
        return p.Count(SX(discX - 8), SY(discY - 8), SX(discX + 8) + 1, SY(discY + 8) + 1, Orange);
    };
    const auto onMap = [&](const Picture& p) {
        return p.Count(SX(mapLeft), SY(mapTop), SX(mapLeft + 256), SY(mapTop + 256), Orange);
    };

    int withArrow = 0, without = 0;
    for (int k = 1; k <= kShots; ++k) {
        SCOPED_TRACE(files[k].filename().string());
        const Picture map = installedclient::LoadPicture(files[k]);
        ASSERT_EQ(map.width, play.width);
        // The window over the world: its map square is not what play showed there.
        const long square = long(SX(mapLeft + 256) - SX(mapLeft)) * (SY(mapTop + 256) - SY(mapTop));
        EXPECT_GT(map.Differing(play, SX(mapLeft), SY(mapTop), SX(mapLeft + 256), SY(mapTop + 256)), square / 3);
        // The plan: room 1's floor (map pixels 30..100 across, 90..170 down) is lighter
        // than the dark ground above the rooms (0..256, 10..60).
        const double floor = Brightness(map, SX(mapLeft + 30), SY(mapTop + 90), SX(mapLeft + 60), SY(mapTop + 110));
        const double ground = Brightness(map, SX(mapLeft + 30), SY(mapTop + 10), SX(mapLeft + 220), SY(mapTop + 60));
        EXPECT_GT(floor, ground + 60) << floor << " " << ground;
        // The arrow, when it is on, only at the player's place.
        const long disc = nearDisc(map), all = onMap(map);
        EXPECT_LE(all - disc, 3) << "orange away from the player's place";
        if (disc >= 4)
            ++withArrow;
        else if (disc == 0)
            ++without;
    }
    EXPECT_GT(withArrow, 0) << "the arrow on, " << without << " shots without it";
    EXPECT_GT(without, 0) << "and off, " << withArrow << " shots with it";
    EXPECT_EQ(nearDisc(play), 0) << "no large map in play";
}

}  // namespace largemaproad
