// The mission giver's main road in the installed client, headless with "-offline": the
// mission log opened from the menu bar shows that there is no mission; the scripted
// dialogue started through the controller hook opens the NPC dialogue window in HUD
// mode 4 (read back from the screenshots), the accept answer is clicked with the mouse,
// the mission is taken ("New mission received." and its start text on the console) and
// its texts are kept in "logs/mission.log"; later clicks close the dialogue, and the
// mission log opened again from the menu bar shows the mission's two description texts.
// A second run on the same installation reads the log back: the window shows the texts
// and the dialogue line of the earlier run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "definitions/textrscmgr.h"
#include "host/rscfile.h"
#include "host/winmain.h"
#include "iface/baseiface.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacemenubar.h"
#include "iface/ifacemissioninfowindow.h"
#include "tests/support/installedclient.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedlayout.h"
#include "tests/support/installation.h"

namespace missiondialogueroad {

namespace fs = std::filesystem;
using testfiles::ReadFile;
using ClientShot = installedclient::Picture;

// The shots (1024 x 768): the dialogue window's body, and its two answer lines under the
// NPC's text. The cursor starts at the centre; the scripted mouse moves it by 0.71 of the
// pixels asked (the screen is larger than the shot), so 219 up puts it on the first answer
// at y 228.
constexpr int kBodyLeft = 80, kBodyTop = 280, kBodyRight = 690, kBodyBottom = 620;
constexpr int kLineLeft = 86, kLineRight = 260;
constexpr int kAcceptTop = 222, kDeclineTop = 239, kLineHeight = 13;

// Each run's bounds: the waits end as soon as the state is there or the child has ended;
// on two loaded cores a run takes far longer than alone.
constexpr std::chrono::seconds kRunLimit{300}, kWaitLimit{240};

// The mission log's text box on the screen the HUD lays out: the window at (32, 160), the
// box at (41, 48)-(415, 418) in it.
constexpr int kLogTextLeft = 32 + 41, kLogTextTop = 160 + 48, kLogTextRight = 32 + 415, kLogTextBottom = 160 + 418;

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

// The screen the client laid its HUD out on, from its display log line
// ("... 1440x1080 without saving it"); else the shot's own size.
void ClientScreen(const std::string& logs, int* width, int* height) {
    const std::size_t at = logs.find(" without saving it");
    if (at == std::string::npos) return;
    const std::size_t from = logs.rfind(' ', at - 1);
    int w = 0, h = 0;
    if (from != std::string::npos && std::sscanf(logs.c_str() + from + 1, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
        *width = w;
        *height = h;
    }
}

// A line of the mission's dialogue as the scripts send it: "<frame>@116:" with the
// 64-byte text record (the text at 0, the mission-text flag at 56).
constexpr const char* kSaid = "Orek Marsh waits at the depot gate with the cart";
std::string MissionLine(long frame, const std::string& text) {
    return std::to_string(frame) + "@116:'" + text + "'" + std::string(96, '0') + "01" + std::string(14, '0');
}

std::string Move(int dx, int dy) { return "~" + std::to_string(dx) + "/" + std::to_string(dy); }
// The cursor from the top-left corner onto the bar's "Missions" and a click there.
std::string ClickMissions(long frame, int x, int y) {
    return std::to_string(frame) + Move(-5000, -5000) + "," + std::to_string(frame + 5) + Move(x, y) + "," +
           std::to_string(frame + 20) + "+LMB," + std::to_string(frame + 24) + "-LMB";
}

// The mission log's text box in a shot: which of its pixel rows hold text, the text's
// near-white glyphs over the dark skin.
struct LogText {
    int left = 0, top = 0, right = 0, bottom = 0;
    std::vector<long> rows;  // glyph pixels per row, from top

    LogText(const ClientShot& shot, int screenWidth, int screenHeight)
        : left(kLogTextLeft * shot.width / screenWidth), top(kLogTextTop * shot.height / screenHeight),
          right(kLogTextRight * shot.width / screenWidth), bottom(kLogTextBottom * shot.height / screenHeight) {
        for (int y = top; y < bottom; ++y)
            rows.push_back(shot.Count(left, y, right, y + 1, [](const std::array<int, 3>& p) {
                return std::min({p[0], p[1], p[2]}) > 120 && std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) < 70;
            }));
    }
    // Bands of rows with text, each as [first row, end row).
    std::vector<std::pair<int, int>> Bands() const {
        std::vector<std::pair<int, int>> bands;
        for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
            if (rows[static_cast<std::size_t>(y)] < 2) continue;
            if (!bands.empty() && y - bands.back().second <= 2) bands.back().second = y + 1;
            else bands.emplace_back(y, y + 1);
        }
        return bands;
    }
    long Glyphs(int from, int to) const {
        long n = 0;
        for (int y = std::max(from, 0); y < std::min<int>(to, static_cast<int>(rows.size())); ++y) n += rows[static_cast<std::size_t>(y)];
        return n;
    }
    // Rows across most of the box: the separators' underscores.
    int Rules() const {
        return static_cast<int>(std::count_if(rows.begin(), rows.end(), [&](long n) { return n > (right - left) * 85 / 100; }));
    }
};

class MissionDialogueRoad : public installedclient::InstalledClientTest {};

TEST_F(MissionDialogueRoad, TheAcceptedMissionIsShownInTheLogWindowAndReadBackAfterARestart) {
    int mx = 0, my = 0;
    std::string caption;
    ASSERT_TRUE(testsupport::MenuButtonCentre(Install(), 7, &mx, &my, &caption));
    EXPECT_EQ(caption, "Missions");

    // Before the mission, frames from the world's entry: a shot of the world; TAB, the log
    // opened from the bar and held 3.5 s of the client's clock (its mission check runs
    // every 3 s), a shot.
    installedclient::Options before;
    before.limit = kRunLimit;
    before.keys = "30=TAB," + ClickMissions(40, mx, my);
    before.shots = "20,75";
    before.environment = {std::string(kHooksWaitAtFramesVariable) + "=70?+3500"};
    {
        const auto run = Start(before);
        ASSERT_TRUE(run->WaitForWorld(kWaitLimit)) << run->Finish().err;
        run->OpenHooks();
        const bool shot = run->WaitForShots(2, kWaitLimit);
        const testfiles::ChildResult& result = run->Finish();
        ASSERT_TRUE(shot) << "two screenshots; " << result.err;
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
    std::vector<fs::path> shots = Shots();
    ASSERT_EQ(shots.size(), 2u);
    const ClientShot world = installedclient::LoadPicture(shots[0]);
    const ClientShot noMission = installedclient::LoadPicture(shots[1]);
    ASSERT_EQ(world.width, 1024);
    ASSERT_EQ(world.height, 768);
    ASSERT_EQ(noMission.rgb.size(), world.rgb.size());
    int screenWidth = world.width, screenHeight = world.height;
    ClientScreen(Log("Init.Log") + Log("error_"), &screenWidth, &screenHeight);
    for (const fs::path& shot : shots) fs::remove(shot);
    // Closed as a window, the run kept neither the character nor the HUD's layout (the
    // log's open state): the next run starts as this one did.
    ASSERT_FALSE(fs::exists(Install() / "Chartest.dat"));

    // The mission: the dialogue at 20, held 1.5 s while it fades in and shows its text and
    // answers (by the HUD clock, whatever the frame rate); a shot; the cursor (at the
    // centre in mode 4) onto the first answer, a click on it, a shot two frames later and
    // another 1.5 s hold while the HUD shows the chosen answer; then a click every 80
    // frames: the first closes the ended dialogue, the others change nothing. A 3.5 s hold:
    // the log's check has taken the mission in and written its file; a mission line of the
    // dialogue at 420, as the scripts send one (the log appends it). TAB: cursor
    // mode, a shot; the log opened from the bar, held 3.5 s, a shot, and closed there again
    // (the layout file keeps a window open across runs). TAB, Escape, and from
    // "Missions" onto the quit question's yes (36 left and 27 down of the screen's centre):
    // leaving the world keeps the character with its mission in its dump.
    installedclient::Options taking;
    taking.limit = kRunLimit;
    taking.keys = "70~0/-219,100+LMB,104-LMB,150+LMB,154-LMB,230+LMB,234-LMB,310+LMB,314-LMB,390+LMB,394-LMB,"
                  "470=TAB," + ClickMissions(520, mx, my) + ",580+LMB,584-LMB,590=TAB,600=ESC,610" +
                  Move(screenWidth / 2 - 36 - mx, screenHeight / 2 + 27 - my) + ",630+LMB,634-LMB";
    taking.messages = installedclient::DialogueStartEntry(20, "missiongiver") + "," + MissionLine(420, kSaid);
    taking.shots = "60,106,510,570";
    taking.environment = {std::string(kHooksWaitAtFramesVariable) + "=30?+1500,110?+1500,400?+3500,550?+3500"};
    {
        const auto run = Start(taking);
        ASSERT_TRUE(run->WaitForWorld(kWaitLimit)) << run->Finish().err;
        run->OpenHooks();
        const bool shot = run->WaitForShots(4, kWaitLimit);
        const bool left = shot && run->WaitForLeave(kWaitLimit);
        const testfiles::ChildResult& result = run->Finish();
        ASSERT_TRUE(shot) << "four screenshots; " << result.err;
        EXPECT_TRUE(left) << "the world left";
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
    shots = Shots();
    ASSERT_EQ(shots.size(), 4u);
    const ClientShot dialogue = installedclient::LoadPicture(shots[0]);
    const ClientShot chosen = installedclient::LoadPicture(shots[1]);
    const ClientShot after = installedclient::LoadPicture(shots[2]);
    const ClientShot logged = installedclient::LoadPicture(shots[3]);
    for (const ClientShot* shot : {&dialogue, &chosen, &after, &logged}) ASSERT_EQ(shot->rgb.size(), world.rgb.size());
    for (const fs::path& shot : shots) fs::remove(shot);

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

    const std::string console = Log("console.log");
    const std::size_t received = console.find("New mission received.");
    ASSERT_NE(received, std::string::npos) << console;
    EXPECT_NE(console.find("Deal with ", received), std::string::npos) << "the start text follows";
    const fs::path missionLog = Install() / "logs" / "mission.log";
    const std::string log = ReadFile(missionLog);
    EXPECT_EQ(log.rfind("1\n", 0), 0u) << log;
    EXPECT_NE(log.find("Depot run for "), std::string::npos) << log;
    EXPECT_NE(log.find("bring a Supply Crate"), std::string::npos) << log;
    EXPECT_GT(log.size(), std::strlen(kSaid));
    EXPECT_EQ(log.rfind(std::string("\n") + kSaid), log.size() - std::strlen(kSaid) - 1) << log;

    // The log before the mission: one line, "You have no mission at the moment.", and
    // nothing under it. With the mission: its name line, a separator's underscores, the
    // wrapped second text, the second separator and, under them, the dialogue's line.
    const LogText none(noMission, screenWidth, screenHeight), taken(logged, screenWidth, screenHeight);
    const std::vector<std::pair<int, int>> noneBands = none.Bands(), takenBands = taken.Bands();
    ASSERT_EQ(noneBands.size(), 1u) << "one line of text before the mission";
    EXPECT_GT(none.Glyphs(noneBands[0].first, noneBands[0].second), 40);
    EXPECT_EQ(none.Rules(), 0);
    EXPECT_LT(noneBands[0].first, 20) << "at the top of the box";
    ASSERT_GE(takenBands.size(), 5u) << "the description's lines and separators, the dialogue line";
    EXPECT_GE(taken.Rules(), 2) << "both separators";
    EXPECT_GT(taken.Glyphs(noneBands[0].second + 2, static_cast<int>(taken.rows.size())), 400)
        << "text below where the no-mission line was";
    EXPECT_GT(logged.Differing(noMission, taken.left, taken.top + noneBands[0].first, taken.right,
                               taken.top + noneBands[0].second),
              40)
        << "another first line";
    const std::pair<int, int> line = takenBands.back();
    const long lineGlyphs = taken.Glyphs(line.first, line.second);
    EXPECT_GT(lineGlyphs, 40) << "the dialogue line";
    EXPECT_LT(*std::max_element(taken.rows.begin() + line.first, taken.rows.begin() + line.second),
              (taken.right - taken.left) * 85 / 100)
        << "written text, no separator";
    // The world shows through nowhere in the box: the window's own dark body behind the text.
    EXPECT_GT(logged.Count(taken.left, taken.top, taken.right, taken.bottom,
                           [](const std::array<int, 3>& p) { return std::max({p[0], p[1], p[2]}) < 90; }),
              long(taken.right - taken.left) * (taken.bottom - taken.top) * 7 / 10);

    // A restart with the same mission (the character's dump keeps it) reads the log: the
    // dialogue's line, which no rebuild of the texts would make, comes back with them.
    ASSERT_TRUE(fs::exists(Install() / "Chartest.dat")) << "the character outlives the run";
    installedclient::Options second;
    second.limit = kRunLimit;
    second.keys = "30=TAB," + ClickMissions(40, mx, my);
    second.shots = "75";
    second.environment = {std::string(kHooksWaitAtFramesVariable) + "=70?+3500"};
    {
        const auto run = Start(second);
        ASSERT_TRUE(run->WaitForWorld(kWaitLimit)) << run->Finish().err;
        run->OpenHooks();
        const bool shot = run->WaitForShots(1, kWaitLimit);
        const testfiles::ChildResult& result = run->Finish();
        ASSERT_TRUE(shot) << result.err;
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
    const std::vector<fs::path> restartShots = Shots();
    ASSERT_EQ(restartShots.size(), 1u);
    const ClientShot restarted = installedclient::LoadPicture(restartShots[0]);
    ASSERT_EQ(restarted.rgb.size(), world.rgb.size());
    // The first text's line as before the restart; the dialogue's line last, as before.
    // (The file keeps the first text's separator and the second text on one line: the
    // blank row between them goes, and what follows moves up a row.)
    const LogText back(restarted, screenWidth, screenHeight);
    const std::vector<std::pair<int, int>> backBands = back.Bands();
    const int name = takenBands[0].second;
    EXPECT_LT(restarted.Differing(logged, back.left, back.top, back.right, back.top + name), 30)
        << "the same first text as before the restart";
    EXPECT_GT(back.Glyphs(0, name), 40);
    ASSERT_GE(backBands.size(), 3u) << "the first text, what follows it, the dialogue line";
    const std::pair<int, int> again = backBands.back();
    const long againGlyphs = back.Glyphs(again.first, again.second);
    EXPECT_GT(againGlyphs, lineGlyphs * 3 / 4) << "the dialogue line again";
    EXPECT_LT(againGlyphs, lineGlyphs * 5 / 4);
    EXPECT_LT(*std::max_element(back.rows.begin() + again.first, back.rows.begin() + again.second),
              (back.right - back.left) * 85 / 100)
        << "written text, no separator";
    EXPECT_EQ(ReadFile(missionLog), log) << "the log is kept as it was";
}

}  // namespace missiondialogueroad
