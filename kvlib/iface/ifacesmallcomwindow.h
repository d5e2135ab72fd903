// The small communication window over the console's text buffer: placed, listed and laid out by the HUD root; it opens and closes and
// draws nothing until its own work fills it.
#pragma once

#include "iface/ifacestubwindow.h"

class IFACETEXTBUFFER;

class IFACESMALLCOMWINDOW : public IFACESTUBWINDOW {
public:
    explicit IFACESMALLCOMWINDOW(IFACETEXTBUFFER* textBuffer);
    IFACETEXTBUFFER* GetTextBuffer() const { return textBuffer; }
    void SetDroneLayout(bool on, const void* data, std::int32_t size) { Take("SetDroneLayout", data, size, on ? 1 : 0); }

private:
    IFACETEXTBUFFER* textBuffer = {};
};
