// The main window's procedure: what it does itself, and how it shares the rest
// between the host and the defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/basehost.h"
#include "host/winmain.h"
#include "platform/win32/window.h"

namespace {

// A host without a start-up that records what reaches its window handler.
class RecordingHost : public BASEHOST {
public:
    RecordingHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    LRESULT WindowProc(HWND, UINT message, WPARAM, LPARAM) override {
        seen.push_back(message);
        return answer;
    }
    std::vector<UINT> seen;
    LRESULT answer = 0;
};

// The destructor of a host ends the process, so the hosts live as long as it does.
RecordingHost& NewHost() {
    auto* host = new RecordingHost();
    g_ConstructingHost = nullptr;  // the bare constructor announces itself; each test chooses
    return *host;
}

// What was posted to the thread or the window, in order; WM_QUIT's code as its wParam.
std::vector<MSG> DrainQueue() {
    std::vector<MSG> posted;
    MSG message{};
    for (int i = 0; i < 100 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++i) posted.push_back(message);
    return posted;
}

class MainWndProcTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = MainWndProc;
        windowClass.lpszClassName = "MainWndProcTest";
        RegisterClassA(&windowClass);
        window_ = CreateWindowExA(0, "MainWndProcTest", "test", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        DrainQueue();
    }
    void TearDown() override {
        g_RunningHost = nullptr;
        g_ConstructingHost = nullptr;
        if (IsWindow(window_)) DestroyWindow(window_);
        DrainQueue();
        UnregisterClassA("MainWndProcTest", nullptr);
    }
    HWND window_ = nullptr;
};

TEST_F(MainWndProcTest, DestroyQuitsWithZeroWithoutAskingTheHost) {
    RecordingHost& host = NewHost();
    host.answer = 5;
    g_RunningHost = &host;

    EXPECT_EQ(MainWndProc(window_, WM_DESTROY, 0, 0), 0);

    EXPECT_TRUE(host.seen.empty());
    const auto posted = DrainQueue();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, WM_QUIT);
    EXPECT_EQ(posted[0].wParam, 0u);
}

TEST_F(MainWndProcTest, CloseDestroysTheWindowWhichThenQuits) {
    RecordingHost& host = NewHost();
    host.answer = 5;  // a host that claims everything still cannot keep the window open
    g_RunningHost = &host;

    EXPECT_EQ(MainWndProc(window_, WM_CLOSE, 0, 0), 0);

    EXPECT_FALSE(IsWindow(window_));
    for (UINT message : host.seen) EXPECT_NE(message, WM_CLOSE);
    const auto posted = DrainQueue();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, WM_QUIT);
    EXPECT_EQ(posted[0].wParam, 0u);
}

// Which host is asked and when the defaults still run. WM_NCCREATE's default answers
// TRUE; WM_SYSCOMMAND SC_CLOSE's default posts WM_CLOSE, so both show DefWindowProcA.
struct Routing {
    const char* name;
    bool running;        // a running host exists
    bool constructing;   // a host under construction exists
    LRESULT answer;      // what the hosts answer
    UINT message;
    WPARAM wParam;
    LRESULT expected;
    bool runningAsked;
    bool constructingAsked;
    bool closePosted;    // the defaults turned SC_CLOSE into WM_CLOSE
};

class MainWndProcRoutingTest : public MainWndProcTest, public ::testing::WithParamInterface<Routing> {};

TEST_P(MainWndProcRoutingTest, SharesMessagesBetweenHostAndDefaults) {
    const Routing& c = GetParam();
    RecordingHost& running = NewHost();
    RecordingHost& constructing = NewHost();
    running.answer = c.answer;
    constructing.answer = c.answer;
    g_RunningHost = c.running ? &running : nullptr;
    g_ConstructingHost = c.constructing ? &constructing : nullptr;

    EXPECT_EQ(MainWndProc(window_, c.message, c.wParam, 0), c.expected);

    const std::vector<UINT> once{c.message};
    EXPECT_EQ(running.seen, c.runningAsked ? once : std::vector<UINT>{});
    EXPECT_EQ(constructing.seen, c.constructingAsked ? once : std::vector<UINT>{});
    const auto posted = DrainQueue();
    const bool closePosted = posted.size() == 1 && posted[0].message == WM_CLOSE && posted[0].hwnd == window_;
    EXPECT_EQ(closePosted, c.closePosted);
    if (!c.closePosted) {
        EXPECT_TRUE(posted.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MainWndProcRoutingTest,
    ::testing::Values(
        Routing{"NoHostGoesToDefaults", false, false, 0, WM_NCCREATE, 0, TRUE, false, false, false},
        Routing{"NoHostSysClose", false, false, 0, WM_SYSCOMMAND, SC_CLOSE, 0, false, false, true},
        Routing{"HostAnswerIsReturned", true, false, 7, WM_NCCREATE, 0, 7, true, false, false},
        Routing{"HostAnswerStopsDefaults", true, false, 1, WM_SYSCOMMAND, SC_CLOSE, 1, true, false, false},
        Routing{"NegativeHostAnswerIsReturned", true, false, -1, WM_SYSCOMMAND, SC_CLOSE, -1, true, false, false},
        Routing{"HostZeroFallsToDefaults", true, false, 0, WM_NCCREATE, 0, TRUE, true, false, false},
        Routing{"HostZeroSysClose", true, false, 0, WM_SYSCOMMAND, SC_CLOSE, 0, true, false, true},
        Routing{"ConstructingHostWhileStarting", false, true, 9, WM_NCCREATE, 0, 9, false, true, false},
        Routing{"ConstructingHostZero", false, true, 0, WM_SYSCOMMAND, SC_CLOSE, 0, false, true, true},
        Routing{"RunningHostBeforeConstructing", true, true, 3, WM_NCCREATE, 0, 3, true, false, false}),
    [](const ::testing::TestParamInfo<Routing>& info) { return std::string(info.param.name); });

}  // namespace
