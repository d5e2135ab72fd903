// Cursor position on SDL2's global mouse. Where SDL can neither report nor warp
// the cursor (no video, offscreen driver) the last position set stands.
#include "platform/win32/cursor.h"

#include <SDL.h>

#include <cstring>

#include "platform/testing_mouse.h"

namespace {
bool g_fake = false;
POINT g_position{0, 0};
int g_setCalls = 0;
bool g_swapped = false;

// The offscreen and dummy drivers have no real pointer to ask or move.
bool HaveVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}
}  // namespace

BOOL GetCursorPos(POINT* point) {
    if (point == nullptr) return FALSE;
    if (!g_fake && HaveVideo()) {
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        g_position = {x, y};
    }
    *point = g_position;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    ++g_setCalls;
    g_position = {x, y};
    if (!g_fake && HaveVideo()) SDL_WarpMouseGlobal(x, y);
    return TRUE;
}

BOOL SwapMouseButton(BOOL swap) {
    const BOOL previous = g_swapped ? TRUE : FALSE;
    g_swapped = swap != FALSE;
    return previous;
}

namespace platform::testing {
void UseFakeCursor(bool on) {
    g_fake = on;
    g_setCalls = 0;
    g_position = {0, 0};
}
void MoveFakeCursor(LONG x, LONG y) { g_position = {x, y}; }
int SetCursorPosCalls() { return g_setCalls; }
void SetSystemButtonSwap(bool swapped) { g_swapped = swapped; }
bool SystemButtonSwap() { return g_swapped; }
}  // namespace platform::testing
