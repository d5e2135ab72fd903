// The terminal window: placed, listed and laid out by the HUD root; it opens and closes and
// draws nothing until its own work fills it.
#pragma once

#include "iface/ifacestubwindow.h"

class IFACETERMINALWINDOW : public IFACESTUBWINDOW {
public:
    IFACETERMINALWINDOW();
    // Whether a terminal is up in it; the stub holds none.
    bool HoldsTerminal() const { return false; }
};
