// The HUD root's layout file: whatever ".\ini\iface.ini" holds, the root builds its
// windows, keeps every listed window on the screen and leaves a file of version 3
// with the theme it read.
#include <cstdint>
#include <string>

#include "engine/Bitmap/gfxutil.h"
#include "fuzz/fuzzsupport.h"
#include "iface/baseiface.h"
#include "platform/win32/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    fuzz::WriteFile("ini/iface.ini", fuzz::Bytes(data, size));
    ScreenWidth = 1024;
    ScreenHeight = 768;
    std::uint32_t theme = 0;
    {
        BASEIFACE hud(nullptr, nullptr);
        theme = hud.GetHudTheme();
        FUZZ_CHECK(!hud.Windows().empty());
        for (IFACEWINDOW* window : hud.Windows()) {
            FUZZ_CHECK(window->GetX() >= 0 && window->GetX() + window->GetWidth() <= 1024);
            FUZZ_CHECK(window->GetY() >= 0 && window->GetY() + window->GetHeight() <= 768);
        }
        hud.Draw(0.1f, 1);
        hud.UpdateWindows(0.016f);
    }
    FUZZ_CHECK(GetPrivateProfileIntA("HEADER", "Version", 0, BASEIFACE::LayoutFile) == 3);
    FUZZ_CHECK(GetPrivateProfileIntA("HEADER", "HUDTheme", -1, BASEIFACE::LayoutFile) == theme);
    return 0;
}
