#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/paths.h"
#include "host/basehost.h"
#include "host/frametick.h"
#include "tests/support/fake_clock.h"
#include "tests/support/tempfolder.h"

namespace {

// A host with only its record and an empty stack. Never deleted: the destructor ends the process.
class BareHost : public BASEHOST {
public:
    BareHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
};

struct Journal {
    std::vector<std::string> events;
};

class RecordingScreen : public GAMECLASS {
public:
    RecordingScreen(Journal& journal, std::string name, std::vector<bool> answers)
        : journal(journal), name(std::move(name)), answers(std::move(answers)) {}
    ~RecordingScreen() override { journal.events.push_back(name + " deleted"); }
    bool Update(void*) override {
        journal.events.push_back(name + " update");
        const bool answer = calls < answers.size() ? answers[calls] : true;
        ++calls;
        return answer;
    }
    Journal& journal;
    std::string name;
    std::vector<bool> answers;
    std::size_t calls = 0;
};

class FrameTickTest : public ::testing::Test {
protected:
    FrameTickTest() : work(folder.path()) {
        SetBaseFolder(folder.path().string());
        GetTimeMs();  // calibrates against the fake clock
    }
    testsupport::FakeClock clock;
    testfiles::TempFolder folder;
    testfiles::WorkingFolder work;
    BareHost* host = new BareHost;
    Journal journal;
};

TEST_F(FrameTickTest, ScreenAnsweringFalseIsDeletedInSameTickAndBelowRunsNextFrame) {
    host->PushScreen(new RecordingScreen(journal, "menu", {}), nullptr);
    host->PushScreen(new RecordingScreen(journal, "client", {false}), nullptr);
    host->Tick();
    EXPECT_EQ(journal.events, (std::vector<std::string>{"client update", "client deleted"}));
    clock.AdvanceMs(10);
    host->Tick();
    EXPECT_EQ(journal.events.back(), "menu update");
}

TEST_F(FrameTickTest, SecondScreenFirstRunsSecondThenTopAndDropsTopWhenSecondEnds) {
    host->PushScreen(new RecordingScreen(journal, "below", {false}), nullptr);
    host->PushScreen(new RecordingScreen(journal, "top", {}), nullptr);
    host->runSecondScreenFirst = 1;
    host->Tick();
    // The second's false deletes the top entry; the former second is then the top.
    EXPECT_EQ(journal.events,
              (std::vector<std::string>{"below update", "top deleted", "below update"}));
}

TEST_F(FrameTickTest, FrameLimiterWaitsSixMillisecondsAndSurvivesTheClockWrap) {
    auto* screen = new RecordingScreen(journal, "s", {});
    host->PushScreen(screen, nullptr);
    struct Case {
        std::uint32_t last;
        std::uint32_t now;
        bool frame;
    };
    const std::uint32_t base = GetTimeMs();
    const Case cases[] = {
        {base - 5, base, false},
        {base - 6, base, true},
        {base + 50, base, false},                 // clock went backwards
        {base - 3, base + 0xFFFFFFFFu, false},    // 4 ms before
        {base + 0xFFFFFFF0u, base, true},         // across the wrap, 16 ms later
    };
    for (const Case& c : cases) {
        host->lastFrameTime = c.last;
        // now is reached by moving the fake clock relative to base.
        clock.AdvanceMs(static_cast<std::uint32_t>(c.now - GetTimeMs()));
        const std::size_t before = screen->calls;
        host->Tick();
        EXPECT_EQ(screen->calls - before, c.frame ? 1u : 0u) << c.last << " -> " << c.now;
    }
}

TEST_F(FrameTickTest, TimersExpireOnFirstTickThenSumFrameTime) {
    host->PushScreen(new RecordingScreen(journal, "s", {}), nullptr);
    // Both timers start at 10000 and the last frame time at 0, so the first tick adds the
    // whole time since system start: any uptime past 20 s fires both at once.
    clock.AdvanceMs(60000);
    host->Tick();
    EXPECT_EQ(host->settingsSaveTimer, 0u);
    EXPECT_EQ(host->affinityTimer, 0u);
    EXPECT_TRUE(std::filesystem::exists(folder / "kelvara.yaml"));
    for (int i = 0; i < 10; ++i) {
        clock.AdvanceMs(1000);
        host->Tick();
    }
    EXPECT_EQ(host->settingsSaveTimer, 10000u);
    clock.AdvanceMs(1);
    host->Tick();
    EXPECT_EQ(host->affinityTimer, 0u) << "fires once the sum exceeds 10000";
    // That tick slept 1 ms without a frame; the next still adds all 2 ms since the last frame.
    host->Tick();
    EXPECT_EQ(host->settingsSaveTimer, 10003u);
    // A tick right after a frame finds the clock not advanced and adds 100.
    clock.AdvanceMs(10);
    host->Tick();
    const std::uint32_t saved = host->settingsSaveTimer;
    host->Tick();
    EXPECT_EQ(host->settingsSaveTimer, saved + 100);
}

TEST(AffinityMask, CoreSelectsOneBitAndNegativeAllowsAll) {
    struct Case {
        std::int32_t core;
        std::uint32_t mask;
    };
    const Case cases[] = {{0, 1u}, {2, 4u}, {31, 0x80000000u}, {33, 2u}, {-1, 0xFFu}};
    for (const Case& c : cases) EXPECT_EQ(WantedAffinityMask(c.core, 0xFFu), c.mask) << c.core;
}

}  // namespace
