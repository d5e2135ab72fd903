// The start-menu shell as its controls see it: the cursor, the buttons and the action a
// click sends. The menu's shell is built on it.
#pragma once

#include <cstdint>

class CUIShell {
public:
    virtual ~CUIShell() = default;
    // The cursor in screen pixels; buttons: bit 0 primary, bit 1 secondary down. Always
    // 0 buttons while the shell waits for a key to bind.
    virtual void GetMouseState(float* x, float* y, std::int32_t* buttons) = 0;
    // A control's name, as the action word its click sends.
    virtual void DoAction(const char* action) = 0;
};
