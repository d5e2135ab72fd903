// The HUD root's layout file ".\ini\iface.ini" and the colour set its theme picks.
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "host/errorlog.h"
#include "iface/baseiface.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacecomlinkwindow.h"
#include "iface/ifacetutorialwindow.h"
#include "platform/win32/profile.h"

namespace {

constexpr const char* baseiface_layout_Header = "HEADER";

// The signed value of a key; letters, a missing file or key give the default.
std::int32_t baseiface_layout_Int(const char* key, std::int32_t fallback) {
    return static_cast<std::int32_t>(GetPrivateProfileIntA(baseiface_layout_Header, key, fallback, BASEIFACE::LayoutFile));
}

}  // namespace

void BASEIFACE::LoadColors() {
    if (!colorSet) return;
    LoadIFACEColorSet(colorSet.get(), "DEFAULT");
    if (hudTheme != 0) {
        char section[32];
        std::snprintf(section, sizeof section, "USER%u", hudTheme);
        // A theme without its section keeps the default colours.
        LoadIFACEColorSet(colorSet.get(), section);
    }
}

void BASEIFACE::ReadLayout() {
    const std::int32_t version = baseiface_layout_Int("Version", 0);
    if (version < 1) {
        WriteSettings(true);
        return;
    }
    for (IFACEWINDOW* window : windowList) window->LoadLayoutIni(LayoutFile);
    tutorial->LoadLayoutIni(LayoutFile);
    // Each version step below 3 drops the custom channel mask once.
    for (std::int32_t step = version; step < LayoutVersion; ++step) {
        comlink->ResetCustomMask();
        WriteSettings(true);
    }
}

void BASEIFACE::WriteSettings(bool) {
    try {
        char number[16];
        std::snprintf(number, sizeof number, "%d", LayoutVersion);
        if (!WritePrivateProfileStringA(baseiface_layout_Header, "Version", number, LayoutFile))
            throw std::runtime_error("the header was not written");
        std::snprintf(number, sizeof number, "%d", static_cast<std::int32_t>(hudTheme));
        if (!WritePrivateProfileStringA(baseiface_layout_Header, "HUDTheme", number, LayoutFile))
            throw std::runtime_error("the header was not written");
        for (IFACEWINDOW* window : windowList) window->SaveLayoutIni(LayoutFile, true);
        tutorial->SaveLayoutIni(LayoutFile, true);
    } catch (const std::exception&) {
        LogMessage("@BASEIFACE: Failed to save IFACE settings");
    }
}
