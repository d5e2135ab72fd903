// The mouse's way to the quit question's yes button, as entries of the scripted keys:
// the question box stands at the screen centre, where cursor mode puts the cursor, and
// the button's middle lies 36 pixels left and 27 down of it.
#pragma once

#include <string>

#include "iface/baseiface.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacerequestwindow.h"

namespace testsupport {

// Escape typed at the frame, then the cursor moved onto yes and the left button clicked;
// the world is left some 30 frames later.
inline std::string QuitThroughYes(long escapeFrame) {
    return std::to_string(escapeFrame) + "=ESC," + std::to_string(escapeFrame + 10) + "~-36/27," +
           std::to_string(escapeFrame + 30) + "+LMB," + std::to_string(escapeFrame + 34) + "-LMB";
}

// Clicks yes or no on the quit question the HUD shows at the top of its list; false when
// no quit question is shown there.
inline bool AnswerQuitQuestion(BASEIFACE* hud, bool yes) {
    if (!hud || hud->Windows().empty()) return false;
    auto* quit = dynamic_cast<IFACEREQUESTWINDOW*>(hud->Windows().front());
    if (!quit || quit->GetKind() != IFACEREQUESTWINDOW::QuitKind || !quit->IsOpen()) return false;
    quit->OnButtonClick(yes ? quit->GetYesButton() : quit->GetNoButton());
    return true;
}

}  // namespace testsupport
