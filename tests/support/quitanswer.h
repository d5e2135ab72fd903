// The mouse's way to the quit question's yes button, as entries of the scripted keys:
// the question box stands at the screen centre, where cursor mode puts the cursor, and
// the button's middle lies 36 pixels left and 27 down of it.
#pragma once

#include <string>

namespace testsupport {

// Escape typed at the frame, then the cursor moved onto yes and the left button clicked;
// the world is left some 30 frames later.
inline std::string QuitThroughYes(long escapeFrame) {
    return std::to_string(escapeFrame) + "=ESC," + std::to_string(escapeFrame + 10) + "~-36/27," +
           std::to_string(escapeFrame + 30) + "+LMB," + std::to_string(escapeFrame + 34) + "-LMB";
}

}  // namespace testsupport
