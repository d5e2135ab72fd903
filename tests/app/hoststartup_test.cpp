// The host's real start-up, in this process, over an installation made by the
// installer: what it hands the mouse controller and the input manager. Each run
// happens in a child of the test, since a started host is never taken down again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/Bitmap/gfxutil.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/InputMgr/inputobject.h"
#include "host/basehost.h"
#include "host/winmain.h"
#include "platform/testing_mouse.h"
#include "platform/win32/cursor.h"
#include "platform/win32/window.h"
#include "tests/support/installation.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace fs = std::filesystem;
namespace pt = platform::testing;

namespace {

// Builds the host as the entry does, then reports on standard error what the mouse
// and the input manager do, and ends without the host's own end.
[[noreturn]] void StartHostAndReport(const fs::path& install) {
    testfiles::ClientFolder folder(install);
    testfiles::WorkingFolder in(install);
    pt::UseFakeCursor(true);
    pt::SetSystemButtonSwap(true);

    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = MainWndProc;
    windowClass.lpszClassName = kMainWindowClass;
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, kMainWindowClass, kMainWindowTitle, WS_CAPTION, 37, 53, 600, 350, nullptr,
                                  nullptr, nullptr, nullptr);
    bool settingsDialog = false;
    auto* host = new BASEHOST(nullptr, window, &settingsDialog, true, false);

    RECT rect{};
    GetWindowRect(window, &rect);
    POINT cursor{};
    GetCursorPos(&cursor);
    const POINT centre{rect.left + ScreenWidth / 2, rect.top + ScreenHeight / 2};
    if (cursor.x == centre.x && cursor.y == centre.y)
        std::fprintf(stderr, "cursor at the window centre\n");
    else
        std::fprintf(stderr, "cursor at %ld,%ld, the window centre is %ld,%ld\n", static_cast<long>(cursor.x),
                     static_cast<long>(cursor.y), static_cast<long>(centre.x), static_cast<long>(centre.y));

    // The left button as the device reads it; the poll names it after the system's swap.
    GetInputState() = INPUTSTATE{};
    pt::SetMouseButton(0, true);
    host->inputMgr->Poll(false);
    const INPUTSTATE& input = GetInputState();
    const int fired = input.events[KeyCode::MouseButton1 + 1] ? 2 : input.events[KeyCode::MouseButton1] ? 1 : 0;
    std::fprintf(stderr, "button 0 fires MBUTTON %d\n", fired);
    std::fprintf(stderr, "system swap %s\n", pt::SystemButtonSwap() ? "kept" : "lost");
    std::fflush(stderr);
    std::_Exit(0);
}

class HostStartupTest : public testfiles::InstallationTest {};

TEST_F(HostStartupTest, ControllerMeasuresFromTheWindowAndPollHonoursTheButtonSwap) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testfiles::WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\n");
    EXPECT_EXIT(StartHostAndReport(Install()), ::testing::ExitedWithCode(0),
                "cursor at the window centre\nbutton 0 fires MBUTTON 2\nsystem swap kept\n");
}

}  // namespace
