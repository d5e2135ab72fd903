// The player of a local world as the installed client runs it headless with
// "-offline": Forward held through the platform's keyboard walks it, and the place it
// started from and the place it left the world at, both in its Init.Log, lie apart
// ahead of the way it looks; Escape then ends the world.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>

#include "host/winmain.h"
#include "tests/support/installation.h"
#include "tests/support/quitanswer.h"
#include "tests/support/scoped_env.h"
#include "tests/support/tempfolder.h"

namespace {

struct offlinewalk_test_Place {
    float x = 0, y = 0, z = 0, pitch = 0, yaw = 0;
};

// The line "CTRL Player <what> x y z, pitch p, yaw w" of the log, the first one after from.
std::optional<offlinewalk_test_Place> offlinewalk_test_Find(const std::string& log, const std::string& what,
                                                            std::size_t from = 0) {
    const std::string head = "CTRL Player " + what + " ";
    const std::size_t at = log.find(head, from);
    if (at == std::string::npos) return std::nullopt;
    offlinewalk_test_Place place;
    if (std::sscanf(log.c_str() + at + head.size(), "%f %f %f, pitch %f, yaw %f", &place.x, &place.y, &place.z,
                    &place.pitch, &place.yaw) != 5)
        return std::nullopt;
    return place;
}

class OfflineWalkTest : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        testfiles::WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\n");
    }
    // The installed client with "-offline": where the player started and where it left.
    void Run(std::optional<offlinewalk_test_Place>* start, std::optional<offlinewalk_test_Place>* end) {
        const auto run = testfiles::StartInstalledClient(Install(), dir_ / "elsewhere", {"-offline"},
                                                         std::chrono::seconds(120));
        ASSERT_TRUE(run.started);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::string log = testfiles::ReadFile(Logs() / "Init.Log");
        *start = offlinewalk_test_Find(log, "starts at");
        ASSERT_TRUE(*start) << log;
        *end = offlinewalk_test_Find(log, "left at", log.find("CTRL Player starts at"));
        ASSERT_TRUE(*end) << log;
        EXPECT_NE(log.find("wantescape (!modal)\n"), std::string::npos) << "Escape ended the world";
    }
    // Forward held for 100 frames, then Escape and the quit question's yes; the window
    // closes from the main menu.
    platformtest::ScopedEnv closeAfterFrames_{kCloseAfterFramesVariable, "440"};
    platformtest::ScopedEnv keys_{kKeysAtFramesVariable, ("200+W,300-W," + testsupport::QuitThroughYes(360)).c_str()};
};

TEST_F(OfflineWalkTest, ForwardHeldWalksThePlayerTheWayItLooks) {
    std::optional<offlinewalk_test_Place> start, end;
    ASSERT_NO_FATAL_FAILURE(Run(&start, &end));

    // The client puts the player on the world's first start position after making it, so
    // the way from the first line may also go sideways; ahead it went by the walk.
    const float dx = end->x - start->x, dz = end->z - start->z;
    EXPECT_GT(std::hypot(dx, dz), 50.0f) << "it walked";
    // At the end it looks the way the controller turned it at its first frame (the view
    // starts half a turn round); no mouse moved it further.
    EXPECT_FLOAT_EQ(end->yaw, 180.0f);
    const float yaw = end->yaw * std::numbers::pi_v<float> / 180.0f;
    const float ahead = dx * -std::sin(yaw) + dz * -std::cos(yaw);
    EXPECT_GT(ahead, 50.0f) << "forward is the way it looks";
    EXPECT_NEAR(end->pitch, 0.0f, 0.5f);
}

// The mouse moved through the platform's seam while Forward is held turns the player
// and tilts its view; it still walks.
class OfflineTurnTest : public OfflineWalkTest {
protected:
    platformtest::ScopedEnv turnKeys_{kKeysAtFramesVariable,
                                      ("200+W,210~60/0,220~60/0,230~60/0,240~0/60,250~0/60,300-W," +
                                       testsupport::QuitThroughYes(360)).c_str()};
};

TEST_F(OfflineTurnTest, TheMouseTurnsAndTiltsThePlayerAsItWalks) {
    std::optional<offlinewalk_test_Place> start, end;
    ASSERT_NO_FATAL_FAILURE(Run(&start, &end));
    EXPECT_GT(std::hypot(end->x - start->x, end->z - start->z), 50.0f) << "it walked";
    float turned = std::fabs(end->yaw - 180.0f);
    turned = std::min(turned, 360.0f - turned);
    EXPECT_GT(turned, 10.0f) << "the mouse turned it from the 180 it starts with";
    EXPECT_GT(std::fabs(end->pitch), 3.0f) << "and tilted the view";
    EXPECT_LE(std::fabs(end->pitch), 86.0f);
}

}  // namespace
