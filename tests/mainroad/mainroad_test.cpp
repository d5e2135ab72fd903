// The main road a new user takes, played end to end by one script: a fresh installation
// without settings, kvpeer started as `make run` starts it (on free ports of 127.0.0.1),
// and the installed client as a child with its own input seams: the graphics dialog's
// mouse, then the message loop's keys and mouse. Every step has its screenshot (copied out
// as "stepNN-<name>.png"), its region checks against the clear colour and the step before,
// and its frames and wall time printed. The same table runs headless (the device's
// read-back) and in a real window on the virtual display. Every wait is bounded.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/splash.h"
#include "host/winmain.h"
#include "tests/support/buildpaths.h"
#include "tests/support/installation.h"
#include "tests/support/installedclient.h"
#include "tests/support/installedclientrun.h"
#include "tests/support/kvpeerprocess.h"
#include "tests/support/quitanswer.h"
#include "tests/support/realdisplay.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ShotPicture;

// The README's account: kvpeer's own.
constexpr const char* mainroad_test_User = "pilot";
constexpr const char* mainroad_test_Password = "pilot";
constexpr const char* mainroad_test_LauncherWord = "quillmarbleorchard";
constexpr auto mainroad_test_RunLimit = std::chrono::seconds(150);

// A rectangle of the screenshot, in thousandths of its size, where an element stands, and
// what it must show: pixels away from the clear colour, pixels changed since the step
// before, and pixels within tolerance of one of the element's colours.
struct mainroad_test_Region {
    std::string name;
    int left, top, right, bottom;  // thousandths
    std::vector<std::uint32_t> colours;
    int tolerance = 24;
    int minColoured = 1;  // thousandths of the region's pixels near one of the colours
    int minChanged = 1;   // thousandths changed since the step before (0: not asked)
};

// What a step waits for before its screenshot: a line of kvpeer's, or a text of the
// client's log ("Init.Log", "error_", ...).
struct mainroad_test_Wait {
    std::string peerLine;
    std::string logPrefix, logText;
    bool Any() const { return !peerLine.empty() || !logText.empty(); }
};

struct mainroad_test_Step {
    int number;
    std::string name;
    std::string keys;  // the message loop's script, frames counted from the step's start
    int frames;        // its length; the screenshot is taken at its last frame
    mainroad_test_Wait wait;
    int settleMs;  // the client's own clock after the wait, before the screenshot
    std::vector<mainroad_test_Region> regions;
    std::string holds;  // further holds of the hooks, frames counted from the step's start ("11?+1000")
    // Further checks on what kvpeer wrote while the step ran.
    std::function<void(const std::string& peerLines)> check;
    bool music = false;  // the sound output takes music while the step runs
};

// After the last step: a key to page past the closing picture, which ends the client. The
// picture fades in for two seconds by the client's clock and a key during a fade only lets
// it run on, so the key comes once the fade is over (the hold, by the client's clock).
const std::string mainroad_test_Exit = "10+SPACE,16-SPACE";
const std::string mainroad_test_ExitHold = "4?+1000";

// Step 6's mouse move, 300 pixels to the right, turns the view's yaw down (to the right) by
// 0.12 degrees a pixel at half the sample's mouse factor of 1: 18 degrees.
constexpr float mainroad_test_MouseTurn = -18.0f;
constexpr float mainroad_test_MouseTurnTolerance = 4.0f;

// The view-mode button (the middle mouse button in the sample's keys) pressed and let go
// from frame 10 on: it turns the view from the eyes to behind the player, or back.
std::string mainroad_test_ViewMode() { return "10+MMB,14-MMB"; }
// The player's own body as the sample model draws it from behind: its head's skin over
// its red body.
constexpr std::uint32_t mainroad_test_Skin = 0xD9B794;
constexpr std::uint32_t mainroad_test_Body = 0xF21A1B;

// The clear colour the device starts each frame with.
constexpr std::uint32_t mainroad_test_Clear = 0x000000;

// The frames of the key script: each entry's frame moved by the step's start.
std::string mainroad_test_Shifted(const std::string& keys, long start) {
    std::string out;
    std::size_t at = 0;
    while (at < keys.size()) {
        std::size_t end = keys.find(',', at);
        if (end == std::string::npos) end = keys.size();
        const std::string entry = keys.substr(at, end - at);
        std::size_t digits = 0;
        while (digits < entry.size() && std::isdigit(static_cast<unsigned char>(entry[digits]))) ++digits;
        out += (out.empty() ? "" : ",") + std::to_string(start + std::stol(entry.substr(0, digits))) +
               entry.substr(digits);
        at = end + 1;
    }
    return out;
}

// Tab typed count times, every ten frames from the frame on.
std::string mainroad_test_Tabs(long frame, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += (i ? "," : "") + std::to_string(frame + 10 * i) + "=TAB";
    return out;
}

class MainRoadBase : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        if (HasFatalFailure()) return;
        // A fresh installation has no settings: the start opens the graphics dialog.
        ASSERT_FALSE(fs::exists(Install() / "kelvara.yaml"));
    }

    std::string Log(const std::string& prefix) const { return installedclient::ClientRun::Logs(Logs(), prefix); }
    std::string Story(const testsupport::KvPeerProcess& peer) const {
        std::string init = Log("Init.Log");
        if (init.size() > 4000) init = init.substr(init.size() - 4000);
        return "--- kvpeer\n" + peer.Output() + "--- error log\n" + Log("error_") + "--- Init.Log tail\n" + init;
    }

    // The steps' screenshots, copied out under their names for whoever looks at a run.
    fs::path ShotsOut(const std::string& variant) const {
        const fs::path out = fs::path(testfiles::BinaryDir()) / "tests" / "mainroad" / variant;
        fs::create_directories(out);
        return out;
    }

    // The region's checks on the picture; failures name the region.
    static void CheckRegion(const mainroad_test_Step& step, const mainroad_test_Region& region,
                            const ShotPicture& shot, const ShotPicture* before) {
        const int left = shot.width * region.left / 1000, right = shot.width * region.right / 1000;
        const int top = shot.height * region.top / 1000, bottom = shot.height * region.bottom / 1000;
        const long area = static_cast<long>(right - left) * (bottom - top);
        long cleared = 0, coloured = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                cleared += shot.Near(x, y, mainroad_test_Clear, 12) ? 1 : 0;
                for (std::uint32_t colour : region.colours)
                    if (shot.Near(x, y, colour, region.tolerance)) {
                        ++coloured;
                        break;
                    }
            }
        const std::string where = "step " + std::to_string(step.number) + " (" + step.name + "), region \"" +
                                  region.name + "\"";
        std::printf("main road: %s: %ld of %ld pixels cleared, %ld coloured", where.c_str(), cleared, area, coloured);
        EXPECT_LT(cleared, area * 9 / 10) << where << ": no more than the clear colour";
        EXPECT_GE(coloured * 1000, area * region.minColoured) << where << ": the element's colours";
        if (before && region.minChanged > 0) {
            // A picture of another size (the dialog's window) differs everywhere.
            const bool resized = before->width != shot.width || before->height != shot.height;
            const long changed = resized ? area : shot.Changed(*before, left, top, right, bottom);
            std::printf(", %ld changed", changed);
            EXPECT_GE(changed * 1000, area * region.minChanged) << where << ": as it was the step before";
        }
        std::printf("\n");
    }

    static void SavePng(const ShotPicture& shot, const fs::path& file) {
        stbi_write_png(file.string().c_str(), shot.width, shot.height, 3, shot.rgb.data(), shot.width * 3);
    }

    // The whole road in one run of the client.
    void PlayTheRoad(bool headless, const std::string& variant, bool offline = false) {
        testsupport::KvPeerProcess peer({"--port", "0", "--nethost-port", "0"});
        ASSERT_TRUE(peer.Started());
        ASSERT_TRUE(peer.WaitOutput("enter the sample world with")) << peer.Output();
        ASSERT_TRUE(peer.WaitOutput("\"\n")) << peer.Output();
        const WORD loginPort = testsupport::ListenedPort(peer.Output());
        ASSERT_NE(loginPort, 0) << peer.Output();

        static const std::vector<mainroad_test_Step> none;
        const std::vector<mainroad_test_Step>& chosen = stopStep_ == 5  ? none
                                                        : !custom_.empty() ? custom_
                                                        : offline          ? OfflineSteps()
                                                                           : Steps();
        // The whole road begins with the start-up pictures, which come before the frames.
        const std::vector<mainroad_test_Step> withPictures = WithStartPictures(chosen);
        const std::vector<mainroad_test_Step>& steps = &chosen == &Steps() ? withPictures : chosen;
        // The script: each step from its start, a hold on the test's file for its wait, a
        // hold by the client's clock, the screenshot.
        std::string keys, holds, shots;
        std::vector<long> starts;
        long start = 0;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const mainroad_test_Step& step = steps[i];
            starts.push_back(start);
            if (step.frames == 0) continue;  // a start-up picture: its screenshot is the splash's own
            if (!step.keys.empty()) keys += (keys.empty() ? "" : ",") + mainroad_test_Shifted(step.keys, start);
            if (!step.holds.empty()) holds += (holds.empty() ? "" : ",") + mainroad_test_Shifted(step.holds, start);
            const long end = start + step.frames;
            if (step.wait.Any()) holds += (holds.empty() ? "" : ",") + std::to_string(end - 3) + "?" + Stage(i).string();
            if (step.settleMs > 0)
                holds += (holds.empty() ? "" : ",") + std::to_string(end - 2) + "?+" + std::to_string(step.settleMs);
            shots += (shots.empty() ? "" : ",") + std::to_string(end);
            start = end;
        }
        keys += "," + mainroad_test_Shifted(mainroad_test_Exit, start);
        holds += (holds.empty() ? "" : ",") + mainroad_test_Shifted(mainroad_test_ExitHold, start);

        installedclient::Options options;
        options.arguments = {mainroad_test_LauncherWord, "127.0.0.1:" + std::to_string(loginPort)};
        if (offline) options.arguments.push_back("-offline");
        options.keys = keys;
        options.shots = shots;
        options.headless = headless;
        options.limit = mainroad_test_RunLimit;
        const fs::path audio = dir_ / "audio.raw";
        options.environment = {
            std::string(kHooksWaitAtFramesVariable) + "=" + holds,
            // The graphics dialog: the first display, its 1024x768, a screenshot, "Save & Launch".
            std::string(kDialogAtFramesVariable) +
                "=3*##driver-combo,8*##driver-combo/,12*##res-combo,18*##res-combo/1024x768,24!,26*Save & Launch",
            // The samples the client plays go to a file, as the sound card would take them.
            "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio.string(),
        };
        if (&steps == &withPictures) options.environment.push_back(std::string(kSplashShotsVariable) + "=1");
        const auto began = std::chrono::steady_clock::now();
        installed_ = fs::file_time_type::clock::now();
        auto run = std::make_unique<installedclient::ClientRun>(Install(), dir_ / "elsewhere", options);

        // Step 1 is the dialog's own: its screenshot and the saved choice.
        const fs::path out = ShotsOut(variant);
        std::vector<ShotPicture> pictures;
        auto last = began;
        const auto report = [&](const mainroad_test_Step& step, long frames) {
            const auto now = std::chrono::steady_clock::now();
            std::printf("main road: step %d %s: %ld frames, %lld ms\n", step.number, step.name.c_str(), frames,
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count()));
            last = now;
        };
        ASSERT_TRUE(run->WaitForShots(1)) << Story(peer);
        ASSERT_TRUE(run->WaitFor([&] { return fs::exists(Install() / "kelvara.yaml"); })) << Story(peer);
        report(DialogStep(), 26);
        SavePng(ShotPicture::Load(installedclient::ClientRun::WholeShots(Install())[0]), out / "step01-gfxdialog.png");
        if (steps.empty()) {
            // The road ends before its next step: the client is closed where it is.
            std::printf("main road: stopped at step %d: %s\n", stopStep_, stopReason_.c_str());
            const auto& stopped = run->Finish();
            EXPECT_FALSE(stopped.timedOut);
            EXPECT_EQ(stopped.exitCode, 0) << stopped.err << Story(peer);
            CheckSavedChoice();
            EXPECT_EQ(peer.Stop(SIGTERM), 0) << peer.Output();
            return;
        }
        run->OpenHooks();
        std::vector<std::size_t> peerAt{peer.Output().size()};
        std::vector<std::size_t> audioAt{testfiles::ReadFile(audio).size()};
        // The stages open as their waits are met, in order; the screenshots come as they do.
        std::size_t open = 0, seen = 1;
        bool ok = true, closed = false, peerKilled = false;
        while (ok && seen < steps.size() + 1) {
            ok = run->WaitFor([&] {
                // kvpeer's lines are read as they come (bounded: a short look at its pipe).
                peer.WaitOutput("\x01never", 20);
                while (open < steps.size() && (!steps[open].wait.Any() || Met(steps[open].wait, peer))) {
                    if (steps[open].wait.Any()) testfiles::WriteFile(Stage(open), "");
                    ++open;
                }
                if (closeInWorldEntry_ && peer.Output().find("nethost login of", peerFrom_) != std::string::npos) {
                    closed = true;
                    return true;
                }
                return installedclient::ClientRun::WholeShots(Install()).size() > seen;
            });
            if (closed) break;
            if (!ok) break;
            ++seen;
            peerAt.push_back(peer.Output().size());
            audioAt.push_back(testfiles::ReadFile(audio).size());
            // Copied out as it comes, so a road that stops leaves what it saw.
            {
                const std::vector<fs::path> whole = installedclient::ClientRun::WholeShots(Install());
                char name[64];
                std::snprintf(name, sizeof name, "step%02d-%s.png", steps[seen - 2].number, steps[seen - 2].name.c_str());
                SavePng(ShotPicture::Load(whole[seen - 1]), out / name);
            }
            report(steps[seen - 2], steps[seen - 2].frames);
            if (steps[seen - 2].name == killPeerAfter_) {
                std::printf("main road: kvpeer killed\n");
                peer.Stop(SIGKILL);
                peerKilled = true;
            }
        }
        if (closed) {
            // The user closes the window while the world client logs in and loads the world:
            // the run ends in order, by itself.
            std::printf("main road: the window closed during the world entry\n");
            run->Close();
            const bool ended = run->WaitFor([&] { return run->Ended(); }, std::chrono::seconds(30));
            const auto& result = run->Finish(false);
            EXPECT_TRUE(ended) << Story(peer);
            EXPECT_FALSE(result.timedOut);
            EXPECT_EQ(result.exitCode, 0) << result.err << Story(peer);
            std::istringstream lines(Log("error_"));
            for (std::string line; std::getline(lines, line);)
                if (line.find("@E") != std::string::npos) ADD_FAILURE() << "the error log: " << line;
            peer.WaitOutput("nethost connection 2 closed", 3000);
            EXPECT_NE(peer.Output().find("nethost connection 2 closed"), std::string::npos) << peer.Output();
            EXPECT_EQ(peer.Stop(SIGTERM), 0) << peer.Output();
            return;
        }
        if (!ok) {
            std::printf("main road: stopped at step %d: its screenshot never came\n", steps[seen - 1].number);
        }
        // The key pages past the closing picture, which fades to black and ends the client.
        // Where it stays the window is closed on it, so the run still ends in order.
        const bool ended = ok && run->WaitFor([&] { return run->Ended(); }, std::chrono::seconds(10));
        if (ok && !ended) std::printf("main road: the closing picture stayed after its key; the window is closed on it\n");
        // (A road of its own stops before the closing picture.)
        EXPECT_TRUE(!ok || ended || !custom_.empty()) << "the key did not page the closing picture away\n" << Story(peer);
        const auto& result = run->Finish(!ended);
        const long long total =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
        std::printf("main road: the whole road took %lld ms\n", total);
        ASSERT_TRUE(ok) << Story(peer);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 0) << result.err << Story(peer);

        // The pictures by step; any after them are kept for whoever looks into a failure.
        const std::vector<fs::path> files = installedclient::ClientRun::WholeShots(Install());
        for (std::size_t i = steps.size() + 1; i < files.size(); ++i)
            SavePng(ShotPicture::Load(files[i]), out / ("after-" + std::to_string(i) + ".png"));
        ASSERT_EQ(files.size(), steps.size() + 1);
        std::vector<const mainroad_test_Step*> all{&DialogStep()};
        for (const mainroad_test_Step& step : steps) all.push_back(&step);
        for (std::size_t i = 0; i < files.size(); ++i) {
            pictures.push_back(ShotPicture::Load(files[i]));
            ASSERT_FALSE(pictures.back().Empty()) << files[i];
            char name[64];
            std::snprintf(name, sizeof name, "step%02d-%s.png", all[i]->number, all[i]->name.c_str());
            SavePng(pictures.back(), out / name);
            for (const mainroad_test_Region& region : all[i]->regions)
                CheckRegion(*all[i], region, pictures.back(), i ? &pictures[i - 1] : nullptr);
            if (all[i]->music && i > 0) {
                SCOPED_TRACE("step " + std::to_string(all[i]->number) + " (" + all[i]->name + ")");
                CheckMusic(testfiles::ReadFile(audio).substr(audioAt[i - 1], audioAt[i] - audioAt[i - 1]));
            }
            if (all[i]->check && i > 0) {
                SCOPED_TRACE("step " + std::to_string(all[i]->number) + " (" + all[i]->name + ")");
                all[i]->check(peer.Output().substr(peerAt[i - 1], peerAt[i] - peerAt[i - 1]));
            }
        }
        CheckSavedChoice();
        if (custom_.empty()) CheckSavedFiles(began);
        if (!peerKilled) {
            EXPECT_EQ(peer.Stop(SIGTERM), 0) << peer.Output();
        }
    }

    bool Met(const mainroad_test_Wait& wait, const testsupport::KvPeerProcess& peer) {
        if (!wait.peerLine.empty()) return peer.Output().find(wait.peerLine, peerFrom_) != std::string::npos;
        return Log(wait.logPrefix).find(wait.logText) != std::string::npos;
    }

    fs::path Stage(std::size_t i) const { return dir_ / ("stage-" + std::to_string(i)); }

    // The dialog saved the display and size it was given.
    void CheckSavedChoice() {
        const std::string yaml = testfiles::ReadFile(Install() / "kelvara.yaml");
        EXPECT_NE(yaml.find("display: (D3D9/0)"), std::string::npos) << yaml;
        EXPECT_NE(yaml.find("width: 1024"), std::string::npos) << yaml;
        EXPECT_NE(yaml.find("height: 768"), std::string::npos) << yaml;
    }

    // The menu's music reached the sound output: the samples it wrote are not all silence.
    static void CheckMusic(const std::string& bytes) {
        long loud = 0;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const int sample = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                         (static_cast<unsigned char>(bytes[i + 1]) << 8));
            loud += std::abs(sample) > 256 ? 1 : 0;
        }
        std::printf("main road: the sound output took %zu bytes, %ld loud samples\n", bytes.size(), loud);
        EXPECT_GT(loud, 4410) << "the menu's music in the samples the sound output took";
    }

    // The files the client keeps its settings in are written by this run.
    void CheckSavedFiles(std::chrono::steady_clock::time_point) {
        for (const char* name : {"kelvara.yaml", "KELVARA.INI", "ini/iface.ini", "ini/keys.ini"}) {
            const fs::path file = Install() / name;
            std::error_code error;
            const auto written = fs::last_write_time(file, error);
            EXPECT_FALSE(error) << name << " is missing";
            if (!error) {
                EXPECT_GE(written, installed_) << name << " was not saved by the run";
            }
        }
        // The run leaves no error of its own: every line of the error log is one the road
        // expects.
        std::istringstream lines(Log("error_"));
        for (std::string line; std::getline(lines, line);)
            if (line.find("@E") != std::string::npos) ADD_FAILURE() << "the error log: " << line;
    }

    static const mainroad_test_Step& DialogStep() {
        static const mainroad_test_Step step{
            1, "gfxdialog", "", 26, {}, 0,
            {// The buttons along the bottom: ImGui's blue over the dark window.
             {"dialog buttons", 0, 900, 750, 1000, {0x26466C}, 24, 150, 0}},
            {},
            {}};
        return step;
    }

    // The start-up pictures, each centred at its own size on the 1024x768 screen, as the
    // splash saves them once faded in (their frames 0: no frame of the loop takes them).
    static std::vector<mainroad_test_Step> WithStartPictures(const std::vector<mainroad_test_Step>& road) {
        // (The screen shows the pictures' colours a little brighter than their files hold.)
        std::vector<mainroad_test_Step> out = {
            {2, "publisher", "", 0, {}, 0,
             {// 400x300: the orange bar across the ring, the white name under it.
              {"publisher bar", 430, 457, 570, 465, {0xFFC243}, 30, 800, 100},
              {"publisher name", 395, 586, 604, 622, {0xF0F0F0}, 40, 200, 100}},
             {},
             {}},
            {2, "splash", "", 0, {}, 0,
             {// 640x480 over dark brown: the light name between its two bars.
              {"splash bar", 252, 374, 748, 380, {0xF0B876}, 30, 500, 100},
              {"splash name", 270, 435, 730, 530, {0xF8E3AE}, 30, 200, 100}},
             {},
             {}},
            {2, "splash2", "", 0, {}, 0,
             {// 640x480: the lilac ring at the left and the name beside it.
              {"splash2 ring", 257, 425, 370, 575, {0xB29EFD}, 30, 300, 100},
              {"splash2 name", 400, 440, 720, 510, {0xE2DAFF}, 30, 150, 100}},
             {},
             {}},
        };
        out.insert(out.end(), road.begin(), road.end());
        return out;
    }

    static const std::vector<mainroad_test_Step>& Steps() {
        static const std::vector<mainroad_test_Step> steps = {
            {2, "startmenu", "", 20, {}, 2500,
             {// The login page's user and password fields, and the menu's buttons at the bottom.
              {"login fields", 596, 632, 773, 680, {0x666A73}, 24, 150, 100},
              {"menu buttons", 760, 980, 1000, 1000, {0x567A9A, 0xC1ECFF}, 30, 100, 100}},
             {},
             {},
             true},
            {3, "serverlist",
             std::string("20:") + mainroad_test_User + ",30=TAB,40:" + mainroad_test_Password + ",50=TAB,60=TAB,70=RETURN",
             80, {"server list", "", ""}, 1000,
             {// The list's lines: kvpeer's world server and the OFFLINE entry, in green.
              {"server list", 561, 605, 757, 645, {0x79CC9E}, 40, 20, 20}},
             {},
             {}},
            {4, "characterpage", "10=TAB,20=RETURN", 30, {"character list", "", ""}, 1500,
             {// The first slot's preview of its character.
              {"character preview", 232, 390, 326, 501, {0x86A8C4, 0x43392F}, 30, 20, 100}},
             {},
             {}},
            // The empty slot beside it selected: its frame and its details without a character.
            {4, "emptyslot", "10=TAB,20=RETURN", 30, {}, 1000,
             {// The selected slot's green mark over its frame.
              {"empty slot's mark", 337, 393, 375, 400, {0x88DBA7}, 30, 300, 100}},
             {},
             {}},
            // "create" on it: the profession page.
            {4, "profession", "10=RETURN", 30, {}, 1200,
             {// The list's first line chosen: its grey bar and the green names.
              {"profession list", 349, 439, 542, 457, {0x676A71, 0x75BA9E}, 30, 300, 100}},
             {},
             {}},
            // The profession's "next"; a name the server's name check refuses, the scout class
            // (chosen, then taken), "next": the name page is back with the server's note.
            {4, "namerefused", "10=TAB,20=TAB,30=TAB,40=RETURN,60:Rask,70=TAB,80=TAB,90=RETURN,110=RETURN", 120,
             {"name \"Rask\" taken", "", ""}, 1500,
             {// The name page's note under the name: grey over black.
              {"name note", 280, 360, 674, 395, {0x8C8C8C, 0x969696}, 30, 300, 100}},
             "50?+800",
             {}},
            // The refused name rubbed out and one kvpeer takes; the class stays chosen, so
            // one Enter on it goes on: the name check passes and the appearance page shows
            // the new figure.
            {4, "nameaccepted", "10=BACKSPACE,15=BACKSPACE,20=BACKSPACE,25=BACKSPACE,40:Vexa,50=TAB,60=TAB,70=RETURN", 80,
             {"name \"Vexa\" free", "", ""}, 1500,
             {// The figure's dark blue jacket and trousers in the black preview frame.
              {"appearance figure", 469, 195, 596, 508, {0x031424, 0x100F14}, 10, 150, 100}},
             {},
             {}},
            // The appearance, skills and faction pages' "next" (Tab from "back"; from nothing
            // past the five skill tabs; from the faction list past its five tabs and its
            // text): kvpeer creates the character, the menu asks for the list again and the
            // new character stands in its slot, selected, with its preview.
            {4, "created", "10=TAB,20=RETURN," + mainroad_test_Tabs(30, 7) + ",100=RETURN," + mainroad_test_Tabs(110, 8) + ",190=RETURN",
             200,
             {"created \"Vexa\"", "", ""}, 2500,
             {{"new character preview", 337, 390, 433, 501, {0x86A8C4, 0x43392F}, 30, 20, 100}},
             {},
             [](const std::string& lines) { CheckCreated(lines); }},
            {5, "worldentry", "10=RETURN", 20, {"", "Init.Log", "WorldClient: World changes successfull!"}, 3000,
             {// The HUD over the world: the health bar's green (kvpeer's character comes
              // unhurt), the crosshair's white middle,
              // the chat window's lines and the zone's text at the middle of the view.
              {"health bar", 796, 820, 830, 835, {0x09E70A}, 30, 300, 100},
              {"crosshair", 494, 493, 506, 507, {0xE6F3FB}, 30, 50, 20},
              {"chat window", 171, 846, 390, 925, {0xF7CD5F, 0x71C1E6}, 40, 20, 20},
              {"zone text", 420, 520, 600, 540, {0xEAEAEA}, 30, 50, 20}},
             {},
             {}},
            // The view from behind the player by the view-mode button: the player's own body
            // stands in the middle of the view below the crosshair.
            {5, "thirdperson", mainroad_test_ViewMode(), 60, {}, 1000,
             {{"own head", 470, 690, 520, 770, {mainroad_test_Skin}, 30, 500, 300},
              {"own body", 480, 780, 570, 990, {mainroad_test_Body}, 30, 500, 300}},
             {},
             {}},
            // The button again: back to the view from the eyes before the walk.
            {6, "walkandlook", mainroad_test_ViewMode() + ",70+W,72~300/0,74-W", 80, {}, 1000,
             {{"the view", 100, 250, 900, 750, {}, 24, 0, 200},
              {"crosshair", 494, 493, 506, 507, {0xE6F3FB}, 30, 50, 0}},
             "71?+1250", [](const std::string& lines) { CheckWalked(lines); }},
            // "Talk" opens the chat line (Enter is bound to the chat channel), a line typed,
            // Enter sends it.
            // The world server's second player answers with a direct line, in the direct chat's
            // pink, under the typed one. The second player's own line on its walk may come
            // between or after them, so the typed line is looked for among the newest three
            // lines and the answer among the newest two.
            {7, "chat", "10=T,20:hello from the road,40=RETURN", 50, {"answers the chat line of actor 3", "", ""}, 1000,
             {{"chat line", 176, 878, 290, 925, {0xFFFFFF, 0xE8E8E8}, 40, 20, 20},
              {"answer", 176, 893, 400, 925, {0xFF8CDC}, 40, 20, 20}},
             {},
             [](const std::string& lines) {
                 // The local channel's chat control message, the line's bytes in it, and the answer.
                 EXPECT_NE(lines.find("control message: sub-type 27, 24 bytes, of actor 3"), std::string::npos)
                     << lines;
                 EXPECT_NE(lines.find("second player 7 answers the chat line of actor 3"), std::string::npos) << lines;
                 EXPECT_NE(lines.find("nethost sent chat line on channel 4"), std::string::npos) << lines;
             }},
            // The pistol starts in the inventory: "Inventory" (F2) opens it in cursor mode, the
            // menu bar's blue along the top and the mouse's arrow where the crosshair was.
            {8, "inventory", "10=F2", 30, {}, 1000,
             {{"menu bar", 137, 7, 957, 39, {0x426894}, 30, 200, 100},
              {"mouse cursor", 498, 497, 530, 535, {0xF0F0F0}, 20, 30, 50}},
             {},
             [](const std::string&) { mainroad_test_StepEightStops(); }},
            // Escape leaves cursor mode: the bar and the belt are gone, the crosshair is back.
            {8, "backtoplay", "10=ESC", 30, {}, 800,
             {{"menu bar", 137, 7, 957, 39, {}, 24, 0, 100},
              {"crosshair", 494, 493, 506, 507, {0xE6F3FB}, 30, 50, 0}},
             {},
             {}},
            // Escape, the quit question's "yes": the world is left, the menu and its music are back.
            {9, "leftworld", testsupport::QuitThroughYes(10), 50, {"the client left", "", ""}, 3000,
             {{"menu buttons", 760, 980, 1000, 1000, {0x567A9A, 0xC1ECFF}, 30, 100, 100}},
             {},
             {},
             true},
            // The menu's "exit" with the mouse: the quit box over the menu.
            {9, "quitbox", "10~473/365,30+LMB,34-LMB", 40, {}, 1500,
             {{"quit box", 402, 491, 574, 596, {0x42576A, 0xA0A0A0}, 24, 20, 100}},
             {},
             {}},
            // The box's "yes" with the mouse (from "exit" at the bottom right to the box's left
            // button): the closing picture.
            {9, "extro", "10~-520/-310,30+LMB,34-LMB", 40, {"", "Init.Log", "Extro: Initialization completed!"}, 1500,
             {{"closing picture", 0, 345, 1000, 450, {0xE6E6F0}, 30, 50, 200}},
             {},
             {}},
        };
        return steps;
    }

    // The offline road from the world entry on: "-offline" goes from the dialog straight
    // into the sample world, and leaving it brings the start menu; the world server's
    // records are not there to look at.
    static const std::vector<mainroad_test_Step>& OfflineSteps() {
        static const std::vector<mainroad_test_Step> steps = [] {
            std::vector<mainroad_test_Step> online = Steps();
            std::vector<mainroad_test_Step> out;
            for (mainroad_test_Step step : online) {
                if (step.number < 5) continue;
                // Step 8's check reads no record: it says where the road stops.
                if (step.name != "inventory") step.check = {};
                if (step.name == "worldentry") {
                    step.keys.clear();
                    step.wait = {"", "Init.Log", "Client: Worldactor created!"};
                    // The chat window's lines and the zone's text are the world server's.
                    std::erase_if(step.regions, [](const mainroad_test_Region& region) {
                        return region.name == "chat window" || region.name == "zone text";
                    });
                    // The offline character starts hurt (300 of its 1080): the bar is orange.
                    for (mainroad_test_Region& region : step.regions)
                        if (region.name == "health bar") region.colours = {0xFFC003};
                }
                if (step.name == "chat") {
                    // Nobody answers: the typed line is the newest.
                    step.wait = {};
                    std::erase_if(step.regions, [](const mainroad_test_Region& region) { return region.name == "answer"; });
                    for (mainroad_test_Region& region : step.regions)
                        if (region.name == "chat line") region.top = 908, region.bottom = 925;
                }
                if (step.name == "leftworld") step.wait = {"", "Init.Log", "WorldManager: Shutting down"};
                out.push_back(step);
            }
            return out;
        }();
        return steps;
    }

    // kvpeer created the character in the empty slot and the menu asked for the list after.
    static void CheckCreated(const std::string& lines) {
        const std::size_t created = lines.find("created \"Vexa\" in slot 1");
        ASSERT_NE(created, std::string::npos) << lines;
        EXPECT_NE(lines.find("character list", created), std::string::npos) << lines;
    }

    // The positions of the world server's movement updates of the player in kvpeer's lines.
    static std::vector<std::array<float, 3>> Positions(const std::string& lines) {
        std::vector<std::array<float, 3>> out;
        static const std::regex update("movement update: mask 0x[0-9A-F]+, \\d+ bytes, of actor 3 at (-?[0-9.]+),(-?[0-9.]+),(-?[0-9.]+)");
        for (auto it = std::sregex_iterator(lines.begin(), lines.end(), update); it != std::sregex_iterator(); ++it)
            out.push_back({std::stof((*it)[1]), std::stof((*it)[2]), std::stof((*it)[3])});
        return out;
    }
    // The headings (yaw, degrees) the player's movement updates carry, in order, from the
    // last one sent before the walk took the player from where the step found it (the view
    // it had then; the first full updates of a world entry may still carry none).
    static std::vector<float> Headings(const std::string& lines) {
        std::vector<float> out;
        std::optional<std::array<float, 2>> from;
        static const std::regex update("movement update: mask 0x[0-9A-F]+, \\d+ bytes, of actor 3"
                                       "( at (-?[0-9.]+),-?[0-9.]+,(-?[0-9.]+))?[^\n]*?( heading (-?[0-9.]+) pitch -?[0-9.]+)?\n");
        bool walking = false;
        for (auto it = std::sregex_iterator(lines.begin(), lines.end(), update); it != std::sregex_iterator(); ++it) {
            const std::smatch& m = *it;
            if (m[1].matched) {
                const std::array<float, 2> at{std::stof(m[2]), std::stof(m[3])};
                if (!from) from = at;
                if (!walking && std::hypot(at[0] - (*from)[0], at[1] - (*from)[1]) > 1.0f) {
                    walking = true;
                    if (out.size() > 1) out.erase(out.begin(), out.end() - 1);
                }
            }
            if (m[4].matched) out.push_back(std::stof(m[5]));
        }
        return out;
    }
    // The way the view turned from the first heading to the last, each step taken the short
    // way round (the yaw wraps at 360); positive to the left, as the yaw grows.
    static float Turned(const std::vector<float>& headings) {
        float turned = 0.0f;
        for (std::size_t i = 1; i < headings.size(); ++i) {
            float step = std::fmod(headings[i] - headings[i - 1] + 540.0f, 360.0f) - 180.0f;
            turned += step;
        }
        return turned;
    }
    static void CheckWalked(const std::string& lines) {
        const auto positions = Positions(lines);
        ASSERT_GE(positions.size(), 2u) << lines;
        const auto& first = positions.front();
        const auto& last = positions.back();
        const float way = std::hypot(last[0] - first[0], last[2] - first[2]);
        std::printf("main road: walked %.1f from %.1f,%.1f to %.1f,%.1f in %zu updates\n", way, first[0], first[2],
                    last[0], last[2], positions.size());
        EXPECT_GT(way, 1.0f) << lines;
        // The mouse's move to the right turned the view to the right by what it should.
        const std::vector<float> headings = Headings(lines);
        ASSERT_GE(headings.size(), 2u) << "no updates with the view\n" << lines;
        const float turned = Turned(headings);
        std::printf("main road: turned %.1f degrees from %.1f to %.1f in %zu updates\n", turned, headings.front(),
                    headings.back(), headings.size());
        EXPECT_NEAR(turned, mainroad_test_MouseTurn, mainroad_test_MouseTurnTolerance) << lines;
    }

    // Where step 8 ends today: the inventory window (and the split and move window a drag
    // goes through) are still empty windows, so the pistol cannot be dragged onto the belt,
    // and online the move would wait for a world server answer kvpeer does not give; without
    // the pistol in a quick slot nothing is drawn, fired, hit or numbered. The road goes on
    // with step 9 from the play mode.
    static void mainroad_test_StepEightStops() {
        std::printf("main road: stopped at step 8: the inventory window draws no item grid (an empty window "
                    "still), so the pistol is not dragged onto the belt, drawn, fired or numbered (online "
                    "kvpeer answers no item move either); step 9 goes on\n");
    }

    std::size_t peerFrom_ = 0;
    fs::file_time_type installed_;
    // Where the road ends before a step it cannot pass yet (0: it goes to the end).
    int stopStep_ = 0;
    bool closeInWorldEntry_ = false;
    std::string killPeerAfter_;  // the step after whose screenshot kvpeer is killed
    std::vector<mainroad_test_Step> custom_;  // a road of its own instead of the main one
    std::string stopReason_;
};

class MainRoad : public MainRoadBase {};
class MainRoadWindowed : public MainRoadBase {};

TEST_F(MainRoad, TheNewUsersRoadHeadless) { PlayTheRoad(true, "headless"); }

TEST_F(MainRoad, TheOfflineRoadFromTheWorldEntryHeadless) { PlayTheRoad(true, "offline", true); }

TEST_F(MainRoad, AWindowClosedDuringTheWorldEntryEndsTheRunInOrder) {
    closeInWorldEntry_ = true;
    PlayTheRoad(true, "closed");
}

// A wrong password: kvpeer refuses the login and the login page is back with the
// server's text in red.
TEST_F(MainRoad, AWrongPasswordReturnsToTheLoginPageWithTheServersTextInRed) {
    custom_ = {Steps()[0],
               {3, "wrongpassword",
                std::string("20:") + mainroad_test_User + ",30=TAB,40:not-the-password,50=TAB,60=TAB,70=RETURN", 80,
                {"wrong password", "", ""}, 8000,
                {// The login page is back: its fields, and above them the refusal in red.
                 {"login fields", 596, 632, 773, 680, {0x666A73}, 24, 100, 0},
                 {"refusal in red", 454, 583, 591, 602, {0xC02020}, 60, 20, 20}},
                {},
                {}}};
    PlayTheRoad(true, "wrongpassword");
}

// kvpeer killed while the player walks: the session's end brings the login page back
// with the reason in its status line.
TEST_F(MainRoad, KvpeerKilledWhileWalkingReturnsToTheLoginPageWithTheReason) {
    const std::vector<mainroad_test_Step>& road = Steps();
    const auto walk = std::find_if(road.begin(), road.end(),
                                   [](const mainroad_test_Step& step) { return step.name == "walkandlook"; });
    ASSERT_NE(walk, road.end());
    custom_.assign(road.begin(), walk + 1);  // to the walk
    killPeerAfter_ = "walkandlook";
    custom_.push_back({6, "serverlost", "", 20, {"", "error_", "MAINMENU : the online world failed"}, 3000,
                       {{"login fields", 596, 632, 773, 680, {0x666A73}, 24, 100, 100},
                        {"reason in red", 454, 583, 591, 602, {0xC02020}, 60, 20, 20}},
                       {},
                       {}});
    PlayTheRoad(true, "serverlost");
}

TEST_F(MainRoadWindowed, TheNewUsersRoadInARealWindow) {
    if (!testsupport::HasRealDisplay()) GTEST_SKIP() << "no display: the virtual-display run plays this one";
    PlayTheRoad(false, "windowed");
}

}  // namespace
