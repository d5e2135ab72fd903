// The ends of a run of the installed client: the window closed while start-up still
// pumps its own messages, and the screen stack running empty through the extro.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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

std::size_t Count(const std::string& log, const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
    return count;
}

// Each text after the one before it; the index of the first missing (texts.size() when all are there).
std::size_t FirstMissing(const std::string& log, const std::vector<std::string>& texts) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::size_t found = log.find(texts[i], at);
        if (found == std::string::npos) return i;
        at = found + texts[i].size();
    }
    return texts.size();
}

class EndOfRunTest : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        fs::remove(Install() / "ini/keys.ini");
    }

    // A run that does not end by itself is stopped well before the test's own limit.
    testfiles::ChildResult Run(const std::vector<std::string>& arguments = {}) {
        return testfiles::StartInstalledClient(Install(), dir_ / "elsewhere", arguments, std::chrono::seconds(20));
    }
    std::string InitLog() const { return ReadFile(Logs() / "Init.Log"); }

    // The host's end ran once and completely, and the input manager saved the bindings.
    void ExpectOrderlyEnd(const testfiles::ChildResult& run) {
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut) << "the process went on after its window was gone";
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::string log = InitLog();
        EXPECT_EQ(Count(log, "Host: Starting shutdown procedure . . .\n"), 1u) << log;
        EXPECT_EQ(Count(log, "Host: Shutting down complete!\r\n"), 1u) << log;
        EXPECT_EQ(log.find("Window creation failed"), std::string::npos) << log;
        EXPECT_TRUE(fs::exists(Install() / "ini/keys.ini")) << "the input manager was never shut down";
    }
};

// The close comes before the first frame: the splash's hold, or the pre-cache with the
// splash off, is the first to take the window's messages.
TEST_F(EndOfRunTest, WindowClosedDuringTheSplashEndsTheRunInOrder) {
    platformtest::ScopedEnv closeAtOnce(kCloseAfterFramesVariable, "0");
    const auto run = Run();
    ExpectOrderlyEnd(run);
    const std::string log = InitLog();
    EXPECT_LT(log.find("Host: Creating controller . . .\n"), log.find("Host: Starting shutdown procedure")) << log;
}

TEST_F(EndOfRunTest, WindowClosedDuringTheModelPrecacheEndsTheRunInOrder) {
    WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\n");
    platformtest::ScopedEnv closeAtOnce(kCloseAfterFramesVariable, "0");
    const auto run = Run({"-precache"});
    ExpectOrderlyEnd(run);
    EXPECT_NE(InitLog().find("Host: Creating netmanager . . .\n"), std::string::npos) << "start-up did not finish";
}

// The main menu leaves; the extro comes, finds no slide, and the empty stack ends the run.
TEST_F(EndOfRunTest, EmptyStackShowsTheExtroAndEndsTheRunInOrder) {
    WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\n");
    for (const char* width : {"640", "800", "1024", "1280", "1600"})
        fs::remove(Install() / "gfx" / (std::string("extro_qox_") + width + ".bmp"));
    platformtest::ScopedEnv leaveMenu(kLeaveMenuAfterFramesVariable, "3");
    platformtest::ScopedEnv noClose(kCloseAfterFramesVariable, "");  // only the run's own end

    const auto run = Run();
    ExpectOrderlyEnd(run);
    const std::vector<std::string> expected = {
        "Host: Creating netmanager . . .\n",
        "Extro: Initialization of SlideExtro . . .\n",
        "Extro: Initialization completed!",
        "Extro: SlideExtro shutdown starts . . .\n",
        "Extro: SlideExtro exits!\n",
        "Host: Starting shutdown procedure . . .\n",
        " -> Exit InputManager\n",
        "Host: Shutting down complete!\r\n",
    };
    const std::string log = InitLog();
    const std::size_t missing = FirstMissing(log, expected);
    EXPECT_EQ(missing, expected.size()) << "missing or out of place: " << expected[std::min(missing, expected.size() - 1)]
                                        << "\n" << log;
}

// With its slide installed the extro stays on screen, taking the input, until the window closes.
TEST_F(EndOfRunTest, ExtroShownUntilTheWindowClosesEndsTheRunInOrder) {
    WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\n");
    platformtest::ScopedEnv leaveMenu(kLeaveMenuAfterFramesVariable, "3");
    platformtest::ScopedEnv closeLater(kCloseAfterFramesVariable, "20");

    const auto run = Run();
    ExpectOrderlyEnd(run);
    const std::string log = InitLog();
    const std::size_t shown = log.find("Extro: Initialization completed!");
    ASSERT_NE(shown, std::string::npos) << log;
    EXPECT_EQ(log.find("Extro: no slide picture"), std::string::npos) << log;
    EXPECT_LT(shown, log.find("Host: Starting shutdown procedure")) << log;
}

}  // namespace
