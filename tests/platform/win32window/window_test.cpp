/*
 * Checks the window layer's Win32 calls by making windows, putting input in through the
 * platform::testing hooks, and looking at what the window procedure receives and what PeekMessageA
 * and GetMessageA hand back. Sent messages reach the recording procedure directly, while posted
 * ones wait for a pump, so a test that reads the log after posting must drain the queue first. The
 * log is reached through a thread-local pointer that the fixture sets and clears around each test.
 * The copy-data tests put their window on a second thread that pumps by itself, and talk to it
 * over a Unix socket, partly with hand-built frames.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing_window.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/window.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_env.h"
#include "tests/support/tempfolder.h"
#include "tests/support/threadrun.h"

namespace {

// One call of the window procedure. A pointer in lParam is kept as a bare number and may be stale
// once the call has returned, so compare it but do not follow it.
struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Null means "do not record". The procedure runs on the thread that owns the window, so the
// pumping thread of CopyDataTest, which does not set its own copy, logs nothing and cannot race
// with the test thread.
thread_local std::vector<Seen>* t_log = nullptr;
thread_local std::string t_copyData;

// Records first and handles afterwards. DefWindowProcA can send further messages from inside its
// call, and this order keeps the outer message ahead of them in the log.
LRESULT CALLBACK_Recording(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (t_log != nullptr) t_log->push_back({window, message, wParam, lParam});
    if (message == WM_COPYDATA) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // Taken by count, not by terminator, because the sender's block need not end in a zero.
        // The copy is needed since the block is good only during the call.
        t_copyData.assign(static_cast<const char*>(copy->lpData), copy->cbData);
        // An answer worked out from the record shows that the procedure really saw it: dwData 105
        // comes back as 210.
        return static_cast<LRESULT>(copy->dwData * 2);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Leaves out handles and parameters, so one comparison covers the order, the count and the absence
// of extra messages.
std::vector<UINT> Messages(const std::vector<Seen>& log) {
    std::vector<UINT> out;
    for (const Seen& s : log) out.push_back(s.message);
    return out;
}

// Gives each test one captioned, still hidden window and an empty log. Tests that show, restyle or
// destroy the window need not put it back.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        t_log = &log;
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = CALLBACK_Recording;
        windowClass.lpszClassName = "Kelvara Test";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        // The class was registered as "Kelvara Test"; the lower-case name here relies on class
        // lookup ignoring case. The title carries a byte above 0x7F, so creation also has to cope
        // with text that is not valid UTF-8.
        window = CreateWindowExA(0, "kelvara test", "Titl\xE9", WS_CAPTION | WS_SYSMENU, 10, 20, 600, 350, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        // Creation messages are handled and then forgotten, so index 0 of the log is the first
        // message a test causes itself.
        Drain();
        log.clear();
    }
    void TearDown() override {
        // A test may have closed the window already, as the close request test does.
        if (IsWindow(window)) DestroyWindow(window);
        // Takes out what the test left in this thread's queue, so that the next test starts with
        // an empty one. The log pointer is still set here because the procedure may run.
        Drain();
        // Also catches a leaked window: the class cannot be removed while a window of it exists.
        EXPECT_TRUE(UnregisterClassA("Kelvara Test", nullptr));
        // Key state is not tied to the window, and some tests end with keys held down, such as the
        // left Alt key of the Alt+F4 test.
        platform::keyboard::ReleaseAllKeys();
        t_log = nullptr;
    }
    // Takes and dispatches everything waiting, as the splash and pre-cache loops do.
    void Drain() {
        MSG message;
        // The limit of 100 ends the loop even if a message keeps coming back, as WM_PAINT does
        // until the window is validated.
        for (int i = 0; i < 100 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
            // Characters for key presses come from this step in Win32, so it has to precede the
            // dispatch. Tests that call PeekMessageA themselves skip it and see the bare key
            // messages.
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    std::vector<Seen> log;
    HWND window = nullptr;
};

TEST_F(WindowTest, CreationAndDestructionSendTheirMessagesInOrder) {
    log.clear();
    HWND second = CreateWindowExA(0, "Kelvara Test", "two", WS_POPUP | WS_VISIBLE, 0, 0, 64, 32, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, window);
    // No pump runs between creation and this check, so the five messages must have been sent from
    // inside CreateWindowExA, not posted.
    EXPECT_EQ(Messages(log), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
    // Entry 2 is WM_SIZE. A popup has no frame, so its client size equals the requested 64 x 32,
    // with the width in the low word and the height in the high word.
    EXPECT_EQ(log[2].lParam, MAKELPARAM(64, 32));
    // The class cannot go while it has windows.
    EXPECT_FALSE(UnregisterClassA("Kelvara Test", nullptr));
    log.clear();
    ASSERT_TRUE(DestroyWindow(second));
    EXPECT_EQ(Messages(log), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(second));
    // A handle that has gone stale is refused with FALSE and sends nothing more.
    EXPECT_FALSE(DestroyWindow(second));
}

// Returning -1 from WM_CREATE tells CreateWindowExA to give the window up and return null.
// WM_NCCREATE still goes to DefWindowProcA, so creation gets as far as WM_CREATE.
LRESULT RefusingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) return -1;
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST(WindowCreation, RefusedByCreateOrUnknownClassGivesNull) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = RefusingProc;
    windowClass.lpszClassName = "Refusing";
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    EXPECT_EQ(RegisterClassA(&windowClass), 0);  // already there
    EXPECT_EQ(CreateWindowExA(0, "Refusing", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateWindowExA(0, "Nobody", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    // Works only if the refused window is completely gone, since a remaining window would hold the
    // class. The upper-case name checks that removal ignores case too.
    EXPECT_TRUE(UnregisterClassA("REFUSING", nullptr));
}

TEST_F(WindowTest, PostedMessagesComeInOrderAndNoRemoveLeavesThem) {
    PostMessageA(window, WM_USER, 1, 0);
    PostMessageA(window, WM_USER + 1, 2, 0);
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_USER);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_USER);  // still first
    // A filter picks the later one out of order.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_USER + 1, WM_USER + 1, PM_REMOVE));
    EXPECT_EQ(message.wParam, 2u);
    // GetMessageA waits on an empty queue, so this returns at once only because the filtered peek
    // left WM_USER behind.
    ASSERT_EQ(GetMessageA(&message, nullptr, 0, 0), TRUE);
    EXPECT_EQ(message.message, WM_USER);
    EXPECT_EQ(message.hwnd, window);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, QuitComesAfterPostedMessagesAndEndsGetMessage) {
    // Posted before WM_USER but delivered after it: quit is held back until the posted messages
    // are gone.
    PostQuitMessage(7);
    PostMessageA(window, WM_USER, 0, 0);
    MSG message{};
    ASSERT_EQ(GetMessageA(&message, nullptr, 0, 0), TRUE);
    EXPECT_EQ(message.message, WM_USER);
    // Looking without removing must leave the quit pending, otherwise the GetMessageA below would
    // wait for a message that does not come.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), FALSE);
    // The exit code given to PostQuitMessage travels in wParam, and message is filled in although
    // GetMessageA returned FALSE.
    EXPECT_EQ(message.wParam, 7u);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    // The error value -1 is not zero, so a loop that merely tests for non-zero would carry on
    // after it.
    EXPECT_EQ(GetMessageA(nullptr, nullptr, 0, 0), -1);
}

TEST_F(WindowTest, SendCallsTheProcedureAtOnceAndDispatchCallsIt) {
    // The 0 is DefWindowProcA's answer to a message it has no handling for.
    EXPECT_EQ(SendMessageA(window, WM_USER + 5, 3, 4), 0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, WM_USER + 5);
    EXPECT_EQ(log[0].wParam, 3u);
    MSG message{};
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));  // nothing was queued
    // A message built by hand dispatches like a queued one: the window handle inside it is what
    // selects the procedure.
    MSG made{window, WM_USER + 6, 0, 0, 0, {}};
    DispatchMessageA(&made);
    EXPECT_EQ(log.back().message, WM_USER + 6);
}

// Runs on a thread that owns no window. The post goes to the queue of the thread that made the
// window, whose handle comes in as the parameter.
DWORD WINAPI_PostFromThread(void* parameter) {
    PostMessageA(static_cast<HWND>(parameter), WM_USER + 9, 42, 0);
    return 0;
}

TEST_F(WindowTest, MessagePostedFromAnotherThreadArrives) {
    HANDLE thread = testsupport::StartThread(WINAPI_PostFromThread, window);
    testsupport::FinishThread(thread);
    MSG message{};
    ASSERT_EQ(GetMessageA(&message, nullptr, 0, 0), TRUE);
    EXPECT_EQ(message.message, WM_USER + 9);
    EXPECT_EQ(message.wParam, 42u);
}

TEST_F(WindowTest, SendFromAnotherThreadIsAnsweredByTheOwnersPump) {
    // Starts at -1 so that the expected answer 0 cannot be confused with an answer that was not
    // stored.
    std::atomic<LRESULT> answer{-1};
    std::thread other([&] { answer = SendMessageA(window, WM_USER + 2, 0, 0); });
    // The peek finds nothing to return, yet it runs sends waiting from other threads. The
    // procedure therefore runs on this thread, and the log needs no lock.
    MSG message;
    while (log.empty()) PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    // Join only after pumping. The sender is blocked until this thread answers, so joining first
    // would leave both waiting for each other.
    other.join();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_EQ(log[0].message, WM_USER + 2);  // ran here, on the owner's thread
}

// A send that timed out is taken back from the owner's queue: the owner's next pump does
// not run the procedure with the sender's finished call's pointers.
TEST_F(WindowTest, SendFromAnotherThreadThatTimedOutIsNeverAnswered) {
    std::atomic<int> state{0};  // 1: the send returned
    std::atomic<LRESULT> delivered{-1};
    int pointee = 5;
    std::thread other([&] {
        DWORD_PTR result = 0;
        // A timeout of 1 ms is enough, because the owner sits in join() and cannot answer.
        delivered = SendMessageTimeoutA(window, WM_USER + 3, 0, reinterpret_cast<LPARAM>(&pointee), SMTO_NORMAL, 1,
                                        &result);
        state = 1;
    });
    other.join();  // the owner does not pump meanwhile, so the send times out
    EXPECT_EQ(delivered.load(), 0);
    EXPECT_EQ(state.load(), 1);
    // Gives a send left in the queue its chance to run, which is what the loop below would then
    // notice.
    Drain();
    for (const Seen& seen : log) EXPECT_NE(seen.message, WM_USER + 3u);
}

TEST_F(WindowTest, BroadcastReachesEveryWindow) {
    HWND second = CreateWindowExA(0, "Kelvara Test", "two", 0, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
    Drain();
    log.clear();
    // Both windows are top-level, having no parent, and that is what a broadcast addresses. Being
    // posted, it needs the drain below before the log shows it.
    ASSERT_TRUE(PostMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0));
    Drain();
    int first = 0, other = 0;
    for (const Seen& s : log) {
        if (s.message != WM_FONTCHANGE) continue;
        // Adds 1 per match, so a message delivered twice would show as 2 and not pass as
        // "arrived".
        first += s.window == window;
        other += s.window == second;
    }
    EXPECT_EQ(first, 1);
    EXPECT_EQ(other, 1);
    // Must go before TearDown, which expects the class to have no windows left when it unregisters
    // it.
    DestroyWindow(second);
}

TEST_F(WindowTest, InjectedKeySetsTheKeyStateAndPostsKeyDown) {
    platform::testing::InjectKey(window, VK_LSHIFT, true);
    platform::testing::InjectKey(window, 'A', true);
    EXPECT_NE(GetAsyncKeyState('A') & 0x8000, 0);
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_KEYDOWN);
    // The side is lost only in the message: VK_LSHIFT went in and VK_SHIFT comes out.
    EXPECT_EQ(message.wParam, static_cast<WPARAM>(VK_SHIFT));  // the generic key, as Win32 reports
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.wParam, static_cast<WPARAM>('A'));
    EXPECT_EQ(message.lParam & (1 << 30), 0);  // it was up before
    platform::testing::InjectKey(window, 'A', true, true);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_NE(message.lParam & (1 << 30), 0);  // a repeat
    platform::testing::InjectKey(window, 'A', false);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_KEYUP);
    // The whole value is compared, so the low bit must be clear as well as the 0x8000 bit that
    // means "down".
    EXPECT_EQ(GetAsyncKeyState('A'), 0);
}

TEST_F(WindowTest, AltF4IsASystemKeyWithTheAltBit) {
    platform::testing::InjectKey(window, VK_LMENU, true);
    platform::testing::InjectKey(window, VK_F4, true);
    MSG message{};
    // Discards the message of the Alt key itself, so that the next one is F4.
    PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_SYSKEYDOWN);
    EXPECT_EQ(message.wParam, static_cast<WPARAM>(VK_F4));
    // Bit 29 is the context bit, set while Alt is held. Alt stays down here until TearDown
    // releases the keys.
    EXPECT_NE(message.lParam & (1 << 29), 0);
}

TEST_F(WindowTest, TextBecomesWindows1252CharactersAndControlKeysGetCharacters) {
    platform::testing::InjectText(window, "a\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD");  // a, e-acute, euro, one it cannot hold
    platform::testing::InjectKey(window, VK_LCONTROL, true);
    platform::testing::InjectKey(window, 'V', true);
    Drain();
    std::vector<WPARAM> chars;
    for (const Seen& s : log)
        if (s.message == WM_CHAR) chars.push_back(s.wParam);
    // The euro sign, U+20AC, is byte 0x80 in Windows-1252 and e-acute is 0xE9. The last character
    // has no place there and gives no message at all, not a question mark. Ctrl+V gives 22, as V
    // is the 22nd letter: 0x56 & 0x1F = 0x16.
    EXPECT_EQ(chars, (std::vector<WPARAM>{'a', 0xE9, 0x80, 22}));
}

TEST_F(WindowTest, CloseRequestClosesThroughDefWindowProc) {
    platform::testing::InjectCloseRequest(window);
    Drain();
    // The window is destroyed from inside DefWindowProcA's handling of WM_CLOSE, so one request
    // leads to all three messages without the test calling DestroyWindow.
    EXPECT_EQ(Messages(log), (std::vector<UINT>{WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowTest, MinimiseAndRestoreGiveSizeMessages) {
    platform::testing::InjectMinimise(window, true);
    Drain();
    // Fatal on purpose: reading log[0] of an empty log would be undefined.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].message, WM_SIZE);
    EXPECT_EQ(log[0].wParam, static_cast<WPARAM>(SIZE_MINIMIZED));
    log.clear();
    platform::testing::InjectMinimise(window, false);
    Drain();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].wParam, static_cast<WPARAM>(SIZE_RESTORED));
}

TEST_F(WindowTest, FocusGivesActivationMessagesInOrderAndLosingItReleasesKeys) {
    platform::testing::InjectFocus(window, true);
    platform::testing::InjectKey(window, 'W', true);
    // W is still held at this point, so the loss of focus has to let it go.
    platform::testing::InjectFocus(window, false);
    Drain();
    // Losing focus is not the mirror image of gaining it: gaining goes application, window, focus,
    // and losing goes window, application, focus. No WM_KEYUP for W appears, because its state is
    // cleared without a message. Entries 1 and 4 are the two WM_ACTIVATE messages checked below.
    EXPECT_EQ(Messages(log), (std::vector<UINT>{WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS, WM_KEYDOWN, WM_ACTIVATE,
                                                WM_ACTIVATEAPP, WM_KILLFOCUS}));
    EXPECT_EQ(log[1].wParam, static_cast<WPARAM>(WA_ACTIVE));
    EXPECT_EQ(log[4].wParam, static_cast<WPARAM>(WA_INACTIVE));
    EXPECT_EQ(GetAsyncKeyState('W'), 0);
}

TEST_F(WindowTest, MouseMessagesCarryPositionButtonsAndWheel) {
    platform::testing::InjectMouseButton(window, 0, true, 5, 6);
    platform::testing::InjectMouseMove(window, 7, 8);
    platform::testing::InjectWheel(window, -2);
    platform::testing::InjectMouseButton(window, 0, false, 7, 8);
    Drain();
    ASSERT_EQ(Messages(log), (std::vector<UINT>{WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_MOUSEWHEEL, WM_LBUTTONUP}));
    EXPECT_EQ(log[0].lParam, MAKELPARAM(5, 6));
    // The move happens between press and release, so it must report the left button as held.
    EXPECT_NE(log[1].wParam & MK_LBUTTON, 0u);
    // The wheel travel is a signed value in the high word of wParam, with WHEEL_DELTA (120) per
    // notch: -2 notches arrive as -240 and divide back to -2.
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(log[2].wParam) / WHEEL_DELTA, -2);
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
}

TEST_F(WindowTest, PaintWaitsUntilValidatedAndComesAfterPostedMessages) {
    // The fixture's window starts hidden; showing it is what makes a paint due.
    ShowWindow(window, SW_SHOWNORMAL);
    PostMessageA(window, WM_USER, 0, 0);
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_PAINT);
    // PM_REMOVE does not take a paint away. It is produced for as long as part of the window is
    // invalid, so a loop that neither dispatches nor validates would get it without end.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_PAINT);  // not validated yet
    DispatchMessageA(&message);            // DefWindowProcA validates
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    InvalidateRect(window, nullptr, TRUE);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_PAINT);
    PAINTSTRUCT paint;
    // BeginPaint validates the window, so the paint stops here without being dispatched.
    EXPECT_NE(BeginPaint(window, &paint), nullptr);
    EndPaint(window, &paint);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, WindowModesMoveSizeAndRestyleTheWindow) {
    // The wanted client area in screen coordinates: 740 - 100 = 640 wide and 580 - 100 = 480 high.
    RECT client{100, 100, 740, 580};
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    // Grows the rectangle outwards by the frame, so the client area keeps its place and size. The
    // style has to be the window's own, or the size set below would not come out as 640 x 480.
    ASSERT_TRUE(AdjustWindowRectEx(&client, style, FALSE, 0));
    EXPECT_LT(client.left, 100);
    // Both edges began at 100. The left one moves by the border alone and the top one by border
    // and caption, so top ends up the smaller.
    EXPECT_LT(client.top, client.left);  // a caption above
    SetWindowPos(window, nullptr, client.left, client.top, client.right - client.left, client.bottom - client.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    RECT inner{}, outer{};
    GetClientRect(window, &inner);
    GetWindowRect(window, &outer);
    EXPECT_EQ(inner.right, 640);
    EXPECT_EQ(inner.bottom, 480);
    EXPECT_EQ(outer.left, client.left);
    // Borderless: the outer rectangle is the client.
    EXPECT_EQ(static_cast<DWORD>(SetWindowLongPtrA(window, GWL_STYLE, WS_POPUP)), style);
    // In Win32 a changed style takes effect on the frame only with SWP_FRAMECHANGED. Without a
    // frame, 800 x 600 outside is also 800 x 600 inside.
    SetWindowPos(window, nullptr, 0, 0, 800, 600, SWP_NOZORDER | SWP_FRAMECHANGED);
    GetClientRect(window, &inner);
    EXPECT_EQ(inner.right, 800);
    EXPECT_EQ(inner.bottom, 600);
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    EXPECT_GT(GetSystemMetrics(SM_CYSCREEN), 0);
}

TEST_F(WindowTest, TimerFiresOnTheLayerClockAndStopsWhenKilled) {
    // Time moves only through AdvanceMs, which lets the test stand exactly on both sides of the
    // 100 ms limit: nothing at 99, the timer at 100.
    testsupport::FakeClock clock;
    ASSERT_EQ(SetTimer(window, 5, 100, nullptr), 5u);
    MSG message{};
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    clock.AdvanceMs(99);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    clock.AdvanceMs(1);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_TIMER);
    EXPECT_EQ(message.wParam, 5u);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));  // once per period
    clock.AdvanceMs(100);
    EXPECT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(KillTimer(window, 5));
    EXPECT_FALSE(KillTimer(window, 5));
    // Ten periods' worth of time, so a timer that was still running would certainly show.
    clock.AdvanceMs(1000);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

// A timer callback is a plain function pointer and cannot capture anything, so its count lives in
// a global that the test sets to zero first.
int g_callbackTicks = 0;
void TimerCallback(HWND, UINT, UINT_PTR, DWORD) { ++g_callbackTicks; }

TEST_F(WindowTest, ThreadTimerCallsItsCallbackOnDispatch) {
    testsupport::FakeClock clock;
    g_callbackTicks = 0;
    // Without a window the layer picks the id, so the returned value, not the 0 passed in, is the
    // one to kill the timer with.
    const UINT_PTR id = SetTimer(nullptr, 0, 50, TimerCallback);
    ASSERT_NE(id, 0u);
    clock.AdvanceMs(50);
    // The callback runs from DispatchMessageA on this thread; advancing the clock alone does not
    // call it.
    Drain();
    EXPECT_EQ(g_callbackTicks, 1);
    KillTimer(nullptr, id);
}

TEST(Clipboard, TextRoundTripsAndOnlyOneOpenerAtATime) {
    // Headless runs use the process's own clipboard; a display's SDL clipboard otherwise.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    const char text[] = "line one\r\nzwei \xE4";
    // sizeof text counts the terminator, which CF_TEXT data needs at its end.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
    std::memcpy(GlobalLock(block), text, sizeof text);
    GlobalUnlock(block);
    // After success the block belongs to the clipboard, so the test must not free it or go on
    // using it.
    ASSERT_NE(SetClipboardData(CF_TEXT, block), nullptr);
    EXPECT_TRUE(CloseClipboard());

    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE got = GetClipboardData(CF_TEXT);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(got)), text);
    EXPECT_EQ(GetClipboardData(2u), nullptr);  // only text
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(GlobalLock(got), nullptr);  // gone with the close
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);  // not open
}

// Two endpoints in one process: one window pumps on its own thread and is reached
// over its socket.
class CopyDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = CALLBACK_Recording;
        windowClass.lpszClassName = "Companion";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        // Both ends are in this process; the switch makes records take the socket path that a
        // window of another process would need. It is set before the peer thread creates its
        // window.
        platform::testing::RouteLocalCopyDataThroughSocket(true);
        peer = std::thread([this] {
            t_copyData.clear();
            // Created on the peer thread itself, since messages go to the thread that made the
            // window and that is the one pumping.
            HWND made = CreateWindowExA(0, "Companion", "peer", 0, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
            target = made;
            MSG message;
            // Polls instead of waiting in GetMessageA, so that stop is noticed even when no
            // message comes.
            while (!stop) {
                if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
                std::this_thread::yield();
            }
            // Destroyed by its owning thread before that thread ends, which also frees the class
            // for TearDown to unregister.
            DestroyWindow(made);
        });
        while (target.load() == nullptr) std::this_thread::yield();
    }
    void TearDown() override {
        // The order matters: stop ends the loop, join waits until the window is gone, and only
        // then can the hooks be reset and the class removed.
        stop = true;
        peer.join();
        platform::testing::RouteLocalCopyDataThroughSocket(false);
        platform::testing::FakeCopyDataPeerUid(-1);
        UnregisterClassA("Companion", nullptr);
    }
    // Declaration order counts: the folder must exist before the variable is pointed at it, and it
    // is destroyed after that variable's guard.
    testfiles::TempFolder folder;
    platformtest::ScopedEnv runtime{"XDG_RUNTIME_DIR", folder.path().c_str()};
    std::thread peer;
    std::atomic<HWND> target{nullptr};
    std::atomic<bool> stop{false};
};

TEST_F(CopyDataTest, RecordCrossesTheSocketAndTheAnswerComesBack) {
    ASSERT_FALSE(platform::testing::CopyDataSocketPath(target).empty());
    const char text[] = "hello";
    // Five bytes without the terminator; the receiver has to go by the count.
    COPYDATASTRUCT copy{105, 5, const_cast<char*>(text)};
    DWORD_PTR result = 0;
    // The return value says that the record was delivered; the window's own answer comes
    // separately in result.
    ASSERT_EQ(SendMessageTimeoutA(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL, 1000, &result),
              1);
    EXPECT_EQ(result, 210u);
}

TEST_F(CopyDataTest, PeerOfAnotherUserIsRefused) {
    platform::testing::FakeCopyDataPeerUid(static_cast<long>(geteuid()) + 1);
    COPYDATASTRUCT copy{101, 2, const_cast<char*>("hi")};
    // Starts at a value that is neither 0 nor the procedure's answer, so the check shows that a
    // refusal clears the result instead of leaving it alone.
    DWORD_PTR result = 77;
    EXPECT_EQ(SendMessageTimeoutA(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL, 1000, &result),
              0);
    EXPECT_EQ(result, 0u);
}

// Builds one record as it goes over the socket. declaredCount and lengthAdjust let a test state a
// byte count or a frame length that does not match the bytes that follow.
std::vector<unsigned char> Frame(std::uint64_t target, std::uint32_t declaredCount, const std::string& bytes,
                                 std::uint32_t lengthAdjust = 0) {
    std::vector<unsigned char> out;
    // Writes the lowest byte first whatever the host's byte order; a width of 8 shifts by 56 at
    // most.
    auto put = [&](std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    put(0x4443564Bu, 4);
    // The length counts what comes after itself: 8 + 8 + 8 + 4 = 28 fixed bytes plus the data, so
    // "abcd" gives 32.
    put(28 + bytes.size() + lengthAdjust, 4);
    put(target, 8);
    put(0, 8);
    put(101, 8);
    put(declaredCount, 4);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// Sends raw bytes and answers whether the window replied.
bool SendRaw(const std::string& path, const std::vector<unsigned char>& bytes) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return false;
    }
    (void)!write(fd, bytes.data(), bytes.size());
    // Ends the sending side only. A receiver still waiting for promised bytes then sees the end of
    // the stream, and the answer can still be read.
    shutdown(fd, SHUT_WR);
    char answer[12];
    // A refusal shows as the connection ending with no answer, so anything but the full 12 bytes
    // counts as no reply.
    const ssize_t got = read(fd, answer, sizeof answer);
    close(fd);
    return got == 12;
}

TEST_F(CopyDataTest, RecordsWhoseLengthsDisagreeAreRefused) {
    const std::string path = platform::testing::CopyDataSocketPath(target);
    const auto handle = reinterpret_cast<std::uint64_t>(target.load());
    struct Case {
        const char* what;
        std::vector<unsigned char> frame;
        bool answered;
    };
    // The well-formed case shows that Frame builds an acceptable record, so the refusals come from
    // the one altered value. An adjustment of 10 announces 42 bytes where 32 follow; the huge one
    // gives 0x7FFFFFF0 + 32 = 0x80000010, past the range of a signed 32-bit length.
    const Case cases[] = {
        {"well formed", Frame(handle, 4, "abcd"), true},
        {"byte count above the bytes", Frame(handle, 100, "abcd"), false},
        {"byte count below the bytes", Frame(handle, 2, "abcd"), false},
        {"frame shorter than its length", Frame(handle, 4, "abcd", 10), false},
        {"another window's record", Frame(handle + 16, 4, "abcd"), false},
        {"huge length", Frame(handle, 4, "abcd", 0x7FFFFFF0u), false},
    };
    for (const Case& c : cases) EXPECT_EQ(SendRaw(path, c.frame), c.answered) << c.what;
}

}  // namespace
