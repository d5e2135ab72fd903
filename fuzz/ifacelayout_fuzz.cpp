// Window layout sections: every section of the input is loaded by a plain window and
// by a popup of that name. Nothing throws, a popup that fits stays inside the screen,
// bit 31 of the state is the window's own, and what a window saves it reads back.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Bitmap/gfxutil.h"
#include "fuzz/fuzzsupport.h"
#include "iface/ifacewindow.h"
#include "platform/win32/profile.h"

namespace {

constexpr const char* kFile = ".\\ini\\iface.ini";
constexpr std::size_t kMostSections = 16;

std::vector<std::string> Sections() {
    std::vector<char> buffer(4096, '\0');
    const DWORD length = GetPrivateProfileStringA(nullptr, nullptr, "", buffer.data(), buffer.size(), kFile);
    std::vector<std::string> out;
    for (std::size_t at = 0; at < length && out.size() < kMostSections;) {
        const std::string name(buffer.data() + at);
        if (!name.empty()) out.push_back(name);
        at += name.size() + 1;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    fuzz::WriteFile("ini/iface.ini", fuzz::Bytes(data, size));
    ScreenWidth = 1024;
    ScreenHeight = 768;

    for (const std::string& section : Sections()) {
        const RECT place{40, 50, 140, 110};
        IFACEWINDOW plain(nullptr, &place, section.c_str());
        plain.SetState(IFACEWINDOW::StateKeepClosed);
        FUZZ_CHECK(plain.LoadLayoutIni(kFile));
        FUZZ_CHECK((plain.GetState() & IFACEWINDOW::StateKeepClosed) != 0);

        IFACEPOPUPWINDOW popup(nullptr, &place, section.c_str());
        FUZZ_CHECK(popup.LoadLayoutIni(kFile));
        FUZZ_CHECK((popup.GetState() & IFACEWINDOW::StateKeepClosed) == 0);
        FUZZ_CHECK(popup.GetX() >= 0 && popup.GetX() + popup.GetWidth() <= 1024);
        FUZZ_CHECK(popup.GetY() >= 0 && popup.GetY() + popup.GetHeight() <= 768);

        // A popup far wider than the screen, once placed by the file, ends on its right edge.
        const RECT wide{0, 0, 3000, 10};
        IFACEPOPUPWINDOW huge(nullptr, &wide, section.c_str());
        FUZZ_CHECK(huge.LoadLayoutIni(kFile));
        const auto fileX = static_cast<std::int32_t>(GetPrivateProfileIntA(section.c_str(), "X", 9999, kFile));
        const auto fileY = static_cast<std::int32_t>(GetPrivateProfileIntA(section.c_str(), "Y", 9999, kFile));
        if (fileX != 9999 && fileY != 9999) FUZZ_CHECK(huge.GetX() + huge.GetWidth() == 1024);

        // What it saves, a new window of the name reads back (plain names: the profile
        // layer's own rules for odd section names are its fuzz target's matter).
        if (!std::all_of(section.begin(), section.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            continue;
        popup.SaveLayoutIni(kFile, true);
        IFACEPOPUPWINDOW again(nullptr, &place, section.c_str());
        FUZZ_CHECK(again.LoadLayoutIni(kFile));
        FUZZ_CHECK(again.GetX() == popup.GetX() && again.GetY() == popup.GetY());
        FUZZ_CHECK(again.GetState() == popup.GetState());
    }
    return 0;
}
