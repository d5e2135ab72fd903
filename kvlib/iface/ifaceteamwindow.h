// The team window: placed, listed and laid out by the HUD root; it opens and closes and
// draws nothing until its own work fills it.
#pragma once

#include "iface/ifacestubwindow.h"

class IFACETEAMWINDOW : public IFACESTUBWINDOW {
public:
    IFACETEAMWINDOW();
    // The contact list's choice.
    void SetNameField(const char* name) { Take("SetNameField", nullptr, 0, 0, name); }
};
