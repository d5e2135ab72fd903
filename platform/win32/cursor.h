// The Windows cursor's position and the system's mouse-button swap setting.
#pragma once

#include "platform/win32/types.h"

// Screen coordinates. FALSE for a null point.
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
// Sets whether the primary and secondary buttons are swapped; answers the previous setting.
BOOL SwapMouseButton(BOOL swap);
