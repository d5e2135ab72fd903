// The quick tip window: placed, listed and laid out by the HUD root; it opens and closes and
// draws nothing until its own work fills it.
#pragma once

#include "iface/ifacestubwindow.h"

class IFACEQUICKTIPWINDOW : public IFACESTUBWINDOW {
public:
    IFACEQUICKTIPWINDOW();
    void Show(std::int32_t topic) { Take("Show", nullptr, 0, topic); }
};
