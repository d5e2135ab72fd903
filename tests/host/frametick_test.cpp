#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/paths.h"
#include "engine/Bitmap/gfxutil.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "host/basehost.h"
#include "host/frametick.h"
#include "host/splash.h"
#include "platform/testing.h"
#include "platform/win32/keyboard.h"
#include "tests/support/bmpfile.h"
#include "tests/support/fake_clock.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/vfiles.h"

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

// ---- the end of the stack and failing screens, on a host as start-up leaves it ----

bool BeginScene(std::int32_t, std::int32_t, std::int32_t) { return true; }

struct ExitCalled {
    unsigned code;
};
std::int32_t EndScene() { return 1; }

class Receiver : public INPUTOBJECT {
public:
    explicit Receiver(std::vector<std::string>& log) : log(log) {}
    BYTE OnInput() override {
        log.push_back("below");
        return 0;
    }
    std::vector<std::string>& log;
};

// A screen that loads a picture through the engine manager on every update.
class PictureScreen : public GAMECLASS {
public:
    PictureScreen(Journal& journal, GENMGR& manager, const char* file) : journal(journal), manager(manager), file(file) {}
    ~PictureScreen() override { journal.events.push_back("picture deleted"); }
    bool Update(void*) override {
        journal.events.push_back("picture update");
        kvBitmap* bitmap = manager.LoadBitmap(file);
        if (bitmap) {
            manager.RemoveBitmap(bitmap);
            manager.DestroyBitmap(bitmap);
        }
        return true;
    }
    Journal& journal;
    GENMGR& manager;
    const char* file;
};

// The real input manager and an engine manager over a recorded display, in a folder of
// the test's own that holds the key bindings and the pictures.
class StackEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An exit that is not expected must fail the test, not end the test program.
        platform::testing::SetExitHandler([](unsigned code) { throw ExitCalled{code}; });
        ASSERT_TRUE(client.ok());
        testfiles::WriteFile(logs / "ini/keys.def", "bind \"SPACE\" \"Jump\"\n");
        driver.BeginScene = BeginScene;
        driver.EndScene = EndScene;
        ASSERT_TRUE(manager.OpenFileSystem());
        savedWidth = ScreenWidth;
        savedHeight = ScreenHeight;
        ScreenWidth = 640;
        ScreenHeight = 480;
        GFXUTIL_ResetClipRect();
        GetInputState() = INPUTSTATE{};
        GetTimeMs();
        host->context.engineManager = &manager;
        host->context.effectsOn = 1;  // as start-up sets it
        host->inputMgr = std::make_unique<INPUTMGR>(&owner);
        INPUTOBJECT* receiver = &below;
        ASSERT_TRUE(host->Receive(HostMessage::AddInputReceiver, sizeof receiver, &receiver));
    }
    void TearDown() override {
        while (host->stack->Next() != nullptr) delete host->stack->Next();
        host->inputMgr.reset();
        host->context = HOSTCONTEXT{};
        ScreenWidth = savedWidth;
        ScreenHeight = savedHeight;
        GFXUTIL_ResetClipRect();
        GetInputState() = INPUTSTATE{};
        platform::testing::SetExitHandler(nullptr);
    }
    // One frame's worth of time, then a tick.
    void Frame(std::uint32_t ms = 100) {
        clock.AdvanceMs(ms);
        host->Tick();
    }
    GAMECLASS* Top() const { return host->stack->Next() ? host->stack->Next()->screen : nullptr; }
    std::string InitLog() const { return testfiles::ReadFile(logs / "logs/Init.Log"); }
    // A tick that is to end the process, with nothing of the test's left for the host to delete.
    void EndingTick() {
        platform::testing::SetExitHandler(nullptr);
        host->context.engineManager = nullptr;
        Frame();
    }

    testsupport::FakeClock clock;
    testfiles::LogFolder logs;
    testfiles::ClientFolder client{logs.path()};
    testsupport::RecordingDriver driver;
    testsupport::TestGenMgr manager{&driver};
    INPUTOWNER owner;
    std::vector<std::string> received;
    Receiver below{received};
    BareHost* host = new BareHost;
    Journal journal;
    std::int32_t savedWidth = 0, savedHeight = 0;
};

TEST_F(StackEndTest, ExtroTakesTheKeysWhileShownAndGivesThemBackWhenDone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testfiles::WriteFile(logs / "gfx/extro_qox_640.bmp", testfiles::GreyBmp(64, 64, 200));

    Frame();  // the stack is empty: the extro comes
    auto* extro = dynamic_cast<SLIDEEXTRO*>(Top());
    ASSERT_NE(extro, nullptr);
    EXPECT_EQ(host->quit, 1);
    ASSERT_TRUE(extro->slidesLoaded);
    received.clear();  // that tick's input went out before the extro came

    // First in the chain, it handles the frame's input: nothing reaches the object below.
    for (int i = 0; i < 25 && extro->fading; ++i) {
        Frame();
        ASSERT_EQ(Top(), extro) << InitLog();
    }
    EXPECT_FALSE(extro->fading);
    EXPECT_TRUE(received.empty());

    // A key through the window's path pages past the only slide; the fade to black follows.
    host->inputMgr->KeyEvent(VK_SPACE);
    Frame();
    EXPECT_EQ(extro->current, 1);
    for (int i = 0; i < 30 && Top() != nullptr; ++i) Frame();
    ASSERT_EQ(Top(), nullptr) << "the extro never left the stack";
    const std::string log = InitLog();
    EXPECT_NE(log.find("Extro: SlideExtro shutdown starts . . .\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Extro: SlideExtro exits!\n"), std::string::npos) << log;

    // It left the chain on its way out: the input goes to the object below again.
    host->inputMgr->KeyEvent(VK_SPACE);
    host->inputMgr->Poll(false);
    host->inputMgr->Dispatch();
    EXPECT_EQ(received, (std::vector<std::string>{"below"}));

    // The next tick finds the stack empty with the quit flag set: the host's end.
    EXPECT_EXIT(EndingTick(), ::testing::ExitedWithCode(0), "");
}

struct EndCase {
    const char* name;
    bool effectsOn;
    bool extro;          // the extro flag
    bool slide;          // its picture is installed
    int ticksBeforeEnd;  // ticks after the last screen left, before the one that ends
};

class StackEndTable : public StackEndTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(StackEndTable, EndsInOrderOnceTheStackStaysEmpty) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const EndCase& c = GetParam();
    host->context.effectsOn = c.effectsOn ? 1 : 0;
    host->extro = c.extro ? 1 : 0;
    if (c.slide) testfiles::WriteFile(logs / "gfx/extro_qox_640.bmp", testfiles::GreyBmp(64, 64, 200));
    for (int i = 0; i < c.ticksBeforeEnd; ++i) {
        Frame();
        EXPECT_EQ(host->quit, 1);
    }
    EXPECT_EQ(Top(), nullptr);
    EXPECT_EQ(InitLog().find("Extro: Initialization") != std::string::npos, c.effectsOn && c.extro) << InitLog();
    EXPECT_EXIT(EndingTick(), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StackEndTable,
    ::testing::Values(
        // Without its picture the extro registers, ends at its first update and unregisters.
        EndCase{"ExtroWithoutPicture", true, true, false, 2},
        EndCase{"NoExtro", true, false, false, 1},
        // Effects off: the first tick on the empty stack already ends, extro or not.
        EndCase{"EffectsOff", false, true, true, 0}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// A picture that fails ends its screen; the program stays.
TEST_F(StackEndTest, ScreenWhosePictureFailsIsDroppedAndTheOneBelowGoesOn) {
    testfiles::WriteFile(logs / "gfx/broken.bmp", "BM not a picture");
    host->PushScreen(new RecordingScreen(journal, "menu", {}), nullptr);
    host->PushScreen(new PictureScreen(journal, manager, "gfx\\broken.bmp"), nullptr);
    Frame();
    EXPECT_EQ(journal.events, (std::vector<std::string>{"picture update", "picture deleted"}));
    EXPECT_NE(InitLog().find("GENMGR : Load Bitmap Failed:gfx\\broken.bmp"), std::string::npos) << InitLog();
    Frame();
    EXPECT_EQ(journal.events.back(), "menu update");
    EXPECT_EQ(InitLog().find("Exc.Desc"), std::string::npos);
}

TEST_F(StackEndTest, LastScreenWhosePictureFailsEndsTheProgramWithItsText) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testfiles::WriteFile(logs / "gfx/broken.bmp", "BM not a picture");
    host->PushScreen(new PictureScreen(journal, manager, "gfx\\broken.bmp"), nullptr);
    EXPECT_EXIT(EndingTick(), ::testing::ExitedWithCode(1), "GENMGR : Load Bitmap Failed:gfx.broken\\.bmp");
}

}  // namespace
