// The options window: placed, listed and laid out by the HUD root; it opens and closes and
// draws nothing until its own work fills it.
#pragma once

#include "iface/ifacestubwindow.h"

class IFACECONFIGWINDOW : public IFACESTUBWINDOW {
public:
    IFACECONFIGWINDOW();
};
