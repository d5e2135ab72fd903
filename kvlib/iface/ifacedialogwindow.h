// The NPC dialogue window: placed, listed and laid out by the HUD root; it opens and closes and
// draws nothing until its own work fills it.
#pragma once

#include <cstdint>

#include "iface/ifacestubwindow.h"

class IFACEDIALOGWINDOW : public IFACESTUBWINDOW {
public:
    IFACEDIALOGWINDOW();
    // The dialogue steps of the HUD root ask these; the stub holds no dialogue.
    void UpdateHover(std::int32_t cursorHeight) { (void)cursorHeight; }
    std::int32_t SelectAt(std::int32_t cursorHeight) { (void)cursorHeight; return -1; }
    bool IsBusy(float time) { (void)time; return false; }
    void StopVoice() {}
    void BeginClose() { closing = true; }
    bool IsClosed() const { return closing; }
    void ResetClose() { closing = false; }

private:
    bool closing = false;
};
