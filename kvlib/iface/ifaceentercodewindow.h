// The code entry window: placed, listed and laid out by the HUD root; it opens and closes and
// draws nothing until its own work fills it.
#pragma once

#include "iface/ifacestubwindow.h"

class INPUTOBJECT;

class IFACEENTERCODEWINDOW : public IFACESTUBWINDOW {
public:
    explicit IFACEENTERCODEWINDOW(INPUTOBJECT* input);
    INPUTOBJECT* GetInput() const { return input; }

private:
    INPUTOBJECT* input = {};
};
