// The cursor's display counter.
#include <SDL.h>

#include <atomic>

#include "platform/testing.h"
#include "platform/win32/user.h"

namespace {
std::atomic<int> g_cursorCounter{0};
}

int ShowCursor(BOOL show) {
    const int counter = show != FALSE ? ++g_cursorCounter : --g_cursorCounter;
    // Before any window exists there is nothing to show or hide; the count still holds.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_ShowCursor(counter >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return counter;
}

namespace platform::testing {
int CursorCounter() { return g_cursorCounter.load(); }
}  // namespace platform::testing
