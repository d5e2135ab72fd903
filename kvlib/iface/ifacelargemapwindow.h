// The large map window: placed, listed and laid out by the HUD root; it opens and closes and
// draws nothing until its own work fills it.
#pragma once

#include "iface/ifacestubwindow.h"

class IFACECOMPASS;

class IFACELARGEMAPWINDOW : public IFACESTUBWINDOW {
public:
    explicit IFACELARGEMAPWINDOW(IFACECOMPASS* compass);
    IFACECOMPASS* GetCompass() const { return compass; }

private:
    IFACECOMPASS* compass = {};
};
