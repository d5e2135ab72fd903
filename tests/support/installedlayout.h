// How the HUD lays itself out on an installation, for the road tests that click its
// buttons in the installed client: a HUD root on the installation's textures, fonts and
// English texts at 1024 x 768 (from 1024 pixels wide the menu bar is the same whatever
// the screen), handed to the caller's look and then taken down.
#pragma once

#include <filesystem>
#include <memory>

#include "definitions/textrscmgr.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacemenubar.h"
#include "tests/support/installedhud.h"

namespace testsupport {

// The look's answer; false when the HUD could not be set up.
template <class Look>
bool LookAtInstalledHud(const std::filesystem::path& install, Look&& look) {
    InstalledHud hud;
    if (!hud.Start(install, 1024, 768).empty()) return false;
    auto texts = std::make_unique<TEXTRSCMGR>(&hud.context);
    texts->SetLastInChain();
    if (!texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts)) return false;
    hud.context.texts = texts.get();
    bool found = false;
    {
        BASEIFACE root(&hud.context, nullptr);
        found = look(root);
    }
    IFACEFontManager::Get()->ClearFontResources();
    hud.context.texts = nullptr;
    texts.reset();
    hud.Stop();
    return found;
}

// The centre and caption of the menu bar's window button (7: the mission log).
inline bool MenuButtonCentre(const std::filesystem::path& install, int index, int* x, int* y, std::string* caption) {
    return LookAtInstalledHud(install, [&](BASEIFACE& root) {
        IFACETEXTBUTTON* button = root.menuBar ? root.menuBar->GetWindowButton(index) : nullptr;
        if (!button) return false;
        *x = button->GetX() + button->GetWidth() / 2;
        *y = button->GetY() + button->GetHeight() / 2;
        *caption = button->GetText() ? button->GetText() : "";
        return true;
    });
}

}  // namespace testsupport
