// The run on a virtual display that every test executable gets: real-window suites
// must find a display there, and not the offscreen driver of the ordinary run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/win32/window.h"
#include "tests/support/realdisplay.h"

namespace {

TEST(DisplayRunWindowed, OpensARealWindowOnTheDisplay) {
    if (!testsupport::HasRealDisplay()) GTEST_SKIP() << "needs a display";
    const char* video = std::getenv("SDL_VIDEODRIVER");
    EXPECT_TRUE(video == nullptr || std::strcmp(video, "offscreen") != 0) << video;

    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "kelvara display run";
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    HWND window = CreateWindowExA(0, "kelvara display run", "display run", WS_CAPTION | WS_SYSMENU, 0, 0, 320, 200,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    RECT client{};
    EXPECT_TRUE(GetClientRect(window, &client));
    EXPECT_GT(client.right - client.left, 0);
    EXPECT_GT(client.bottom - client.top, 0);
    EXPECT_TRUE(DestroyWindow(window));
}

}  // namespace
