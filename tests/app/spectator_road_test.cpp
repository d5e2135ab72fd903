// The spectator on the installed client, started headless with "-offline" and the
// developer's gamemaster rank: the gamemaster spawn key (ALT+DIVIDE) makes one above the
// player, the movement keys and the mouse fly it, Escape ends it and the player is in
// control again where it stood; a second one follows the player (Jump) until Escape;
// the player then walks. Each step is read from the client's Init.Log, the views from
// its screenshots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/winmain.h"
#include "tests/support/installation.h"
#include "tests/support/quitanswer.h"
#include "tests/support/rgbpicture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;

namespace spectator_road_test {

constexpr unsigned kPlayerId = 1021;

struct Place {
    float x = 0, y = 0, z = 0;
};

float Distance(const Place& a, const Place& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }
float Across(const Place& a, const Place& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// One "Client: actor <id> at x y z <what>" line of the log.
struct Hand {
    unsigned id = 0;
    Place at;
    bool takes = false;
};

std::vector<Hand> Hands(const std::string& log) {
    std::vector<Hand> hands;
    const std::string head = "Client: actor ";
    for (std::size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
        Hand hand;
        char what[32] = {};
        if (std::sscanf(log.c_str() + at + head.size(), "%u at %f %f %f %31[a-z ]", &hand.id, &hand.at.x, &hand.at.y,
                        &hand.at.z, what) != 5)
            continue;
        const std::string text = what;
        if (text != "takes control" && text != "gives up control") continue;
        hand.takes = text == "takes control";
        hands.push_back(hand);
    }
    return hands;
}

// The line "CTRL Player <what> x y z, ..." of the log.
std::optional<Place> PlayerLine(const std::string& log, const std::string& what) {
    const std::string head = "CTRL Player " + what + " ";
    const std::size_t at = log.find(head);
    if (at == std::string::npos) return std::nullopt;
    Place place;
    if (std::sscanf(log.c_str() + at + head.size(), "%f %f %f", &place.x, &place.y, &place.z) != 3) return std::nullopt;
    return place;
}

using Picture = testsupport::RgbPicture;

// The share of pixels that differ clearly between two pictures of one size.
double Changed(const Picture& a, const Picture& b) {
    if (a.rgb.empty() || a.rgb.size() != b.rgb.size()) return -1.0;
    long changed = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
        int difference = 0;
        for (int c = 0; c < 3; ++c) difference += std::abs(a.rgb[i + c] - b.rgb[i + c]);
        changed += difference > 60;
    }
    return static_cast<double>(changed) / static_cast<double>(a.rgb.size() / 3);
}

class SpectatorRoadTest : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        testfiles::WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\ndev:\n  gamemasterrank: 50\n");
    }

    // 200-210 the first spectator is made, 220-420 it flies ahead and turns, 430 Escape;
    // 460-470 the second, 480 Jump (follow), 500-540 the mouse swings round the player,
    // 600 Escape; 630-730 the player walks; 780 Escape and the quit question's yes leave
    // the world. Shots: the
    // player before (190) and after (620) the spectators, the first one's view at 215 and
    // at 425.
    platformtest::ScopedEnv closeAfterFrames_{kCloseAfterFramesVariable, "880"};
    platformtest::ScopedEnv keys_{kKeysAtFramesVariable,
                                  (std::string("200+ALT,205=DIVIDE,210-ALT,220+W,260~80/0,300~80/0,420-W,430+ESC,435-ESC,"
                                               "460+ALT,465=DIVIDE,470-ALT,480+SPACE,485-SPACE,500~60/0,520~60/0,540~0/30,"
                                               "600+ESC,605-ESC,630+W,730-W,") +
                                   testsupport::QuitThroughYes(780))
                                      .c_str()};
    platformtest::ScopedEnv shots_{kShotsAtFramesVariable, "190,215,425,620"};
};

TEST_F(SpectatorRoadTest, ASpectatorFliesFollowsAndEndsAndThePlayerIsInControlAgain) {
    const auto run = testfiles::StartInstalledClient(Install(), dir_ / "elsewhere", {"-offline"},
                                                     std::chrono::seconds(120));
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string log = testfiles::ReadFile(Logs() / "Init.Log");
    EXPECT_NE(log.find("wantescape (!modal)\n"), std::string::npos) << "the last Escape ended the world";

    // Each spectator: the player gives up control, the spectator takes it; then the
    // spectator gives it up and the player takes it again.
    const std::vector<Hand> hands = Hands(log);
    ASSERT_EQ(hands.size(), 8u) << log;
    for (std::size_t i : {0u, 4u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hands[i].id, kPlayerId);
        EXPECT_FALSE(hands[i].takes);
        EXPECT_NE(hands[i + 1].id, kPlayerId);
        EXPECT_TRUE(hands[i + 1].takes);
        EXPECT_EQ(hands[i + 2].id, hands[i + 1].id);
        EXPECT_FALSE(hands[i + 2].takes);
        EXPECT_EQ(hands[i + 3].id, kPlayerId);
        EXPECT_TRUE(hands[i + 3].takes);
    }
    EXPECT_NE(hands[1].id, hands[5].id) << "a new spectator each time";

    // The first one starts above the player, flies off, and leaves the player where it was.
    const Place stood = hands[0].at;
    const Place spawned = hands[1].at, flown = hands[2].at;
    EXPECT_LT(Across(spawned, stood), 1.0f);
    EXPECT_GT(spawned.y, stood.y + 50.0f) << "raised by twice the eye height";
    // Forward is its view's way, -z at yaw 0 (the pace of the frames sets how far); the
    // mouse turned it off that line.
    EXPECT_LT(flown.z - spawned.z, -40.0f) << "it flew ahead";
    EXPECT_NEAR(flown.y, spawned.y, 1.0f) << "level, as it looked";
    EXPECT_GT(std::fabs(flown.x - spawned.x), 0.05f * std::fabs(flown.z - spawned.z)) << "the mouse turned it";
    EXPECT_LT(Distance(hands[3].at, stood), 1.0f) << "the flight did not move the player";

    // The second one follows the player: it ends at the follow distance round it, not
    // where it was made.
    const Place player = hands[4].at, made = hands[5].at, followed = hands[6].at;
    EXPECT_LT(Across(made, player), 1.0f);
    EXPECT_GT(Distance(followed, made), 20.0f) << "it moved to follow";
    EXPECT_LT(Distance(followed, player), 250.0f) << "and stays near the player";
    EXPECT_LT(Distance(hands[7].at, player), 1.0f);

    // The player walks after the spectators have gone.
    const std::optional<Place> left = PlayerLine(log, "left at");
    ASSERT_TRUE(left) << log;
    EXPECT_GT(Across(*left, hands[7].at), 50.0f) << "it walked";

    // The views: the spectator's first view is not the player's, its flight changed it,
    // and the player's view after it is the one before.
    const fs::path shots = Install() / "shots";
    const Picture before = testsupport::LoadRgb<Picture>(shots / "shot0000.jpg");
    const Picture spectating = testsupport::LoadRgb<Picture>(shots / "shot0001.jpg");
    const Picture flying = testsupport::LoadRgb<Picture>(shots / "shot0002.jpg");
    const Picture after = testsupport::LoadRgb<Picture>(shots / "shot0003.jpg");
    ASSERT_FALSE(before.rgb.empty());
    EXPECT_GT(Changed(before, spectating), 0.05) << "the view went up to the spectator";
    EXPECT_GT(Changed(spectating, flying), 0.05) << "and moved with its flight";
    const double back = Changed(before, after);
    EXPECT_GE(back, 0.0);
    EXPECT_LT(back, 0.02) << "the player's own view again";
}

}  // namespace spectator_road_test
