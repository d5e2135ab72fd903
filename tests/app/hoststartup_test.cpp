// The host's real start-up, in this process, over an installation made by the
// installer: what it hands the mouse controller and the input manager. Each run
// happens in a child of the test, since a started host is never taken down again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "definitions/definitions.h"
#include "engine/Bitmap/gfxutil.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/InputMgr/inputobject.h"
#include "host/basehost.h"
#include "host/gameclass.h"
#include "host/hostmessages_local.h"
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

// The main window at (x, y) and the host on it, made as the entry makes them; the
// host is never taken down again.
BASEHOST* StartHostAsTheEntryDoes(int x, int y, HWND& window) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = MainWndProc;
    windowClass.lpszClassName = kMainWindowClass;
    RegisterClassA(&windowClass);
    window = CreateWindowExA(0, kMainWindowClass, kMainWindowTitle, WS_CAPTION, x, y, 600, 350, nullptr, nullptr,
                             nullptr, nullptr);
    static bool settingsDialog = false;
    return new BASEHOST(nullptr, window, &settingsDialog, true, false);
}

// Builds the host as the entry does, then reports on standard error what the mouse
// and the input manager do, and ends without the host's own end.
[[noreturn]] void StartHostAndReport(const fs::path& install) {
    testfiles::ClientFolder folder(install);
    testfiles::WorkingFolder in(install);
    pt::UseFakeCursor(true);
    pt::SetSystemButtonSwap(true);

    HWND window = nullptr;
    BASEHOST* host = StartHostAsTheEntryDoes(37, 53, window);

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

// The world client's part in a companion's query: it names the world it is in.
class hoststartup_WorldScreen : public GAMECLASS {
public:
    explicit hoststartup_WorldScreen(std::int32_t world) : world(world) {}
    bool Update(void*) override { return true; }
    bool OnMessage(std::uint32_t id, std::uint32_t size, void* data) override {
        if (id != HostMessage::ClientWorldId || size != sizeof world) return false;
        std::memcpy(data, &world, sizeof world);
        return true;
    }
    std::int32_t world;
};

std::string* hoststartup_reply = nullptr;

LRESULT CALLBACK_hoststartup_Companion(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA && hoststartup_reply != nullptr) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (copy->dwData == HostCopyData::QueryReply && copy->cbData >= 3)
            hoststartup_reply->assign(static_cast<const char*>(copy->lpData) + 2, copy->cbData - 3);
        return 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Starts the host as the entry does, reads the sample world's row from the database
// start-up built, and asks the host the companion's query 3 while a screen names
// that world; reports both on standard error.
[[noreturn]] void StartHostAndAskForTheWorld(const fs::path& install) {
    testfiles::ClientFolder folder(install);
    testfiles::WorkingFolder in(install);
    HWND window = nullptr;
    BASEHOST* host = StartHostAsTheEntryDoes(0, 0, window);

    const Def::WorldInfo* row = Def::HasDatabase() ? Def::GetWorldInfo().Find(1) : nullptr;
    std::fprintf(stderr, "world 1 is %s\n", row != nullptr ? std::string(row->Name).c_str() : "missing");

    host->stack->InsertAfter(new WINUPDATELIST(new hoststartup_WorldScreen(1), nullptr));
    WNDCLASSA companionClass{};
    companionClass.lpfnWndProc = CALLBACK_hoststartup_Companion;
    companionClass.lpszClassName = "Host Companion";
    RegisterClassA(&companionClass);
    HWND companion =
        CreateWindowExA(0, "Host Companion", "companion", 0, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
    std::string reply = "<no reply>";
    hoststartup_reply = &reply;
    unsigned char block[HostCopyData::QueryBlockBytes]{};
    const auto handle = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(companion));
    for (int i = 0; i < 8; ++i) block[i] = static_cast<unsigned char>(handle >> (8 * i));
    block[8] = 3;
    COPYDATASTRUCT copy{HostCopyData::Query, sizeof block, block};
    SendMessageA(window, WM_COPYDATA, reinterpret_cast<WPARAM>(companion), reinterpret_cast<LPARAM>(&copy));
    std::fprintf(stderr, "query 3 answers %s\n", reply.c_str());
    std::fflush(stderr);
    std::_Exit(0);
}

class HostStartupTest : public testfiles::InstallationTest {};

TEST_F(HostStartupTest, TheSampleWorldsRowAnswersTheCompanionsWorldQuery) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testfiles::WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\n");
    EXPECT_EXIT(StartHostAndAskForTheWorld(Install()), ::testing::ExitedWithCode(0),
                "world 1 is test\nquery 3 answers test\n");
}

TEST_F(HostStartupTest, ControllerMeasuresFromTheWindowAndPollHonoursTheButtonSwap) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testfiles::WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\n");
    EXPECT_EXIT(StartHostAndReport(Install()), ::testing::ExitedWithCode(0),
                "cursor at the window centre\nbutton 0 fires MBUTTON 2\nsystem swap kept\n");
}

}  // namespace
