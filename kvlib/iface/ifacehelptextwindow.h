// The help window: placed, listed and laid out by the HUD root; it opens and closes and
// draws nothing until its own work fills it.
#pragma once

#include "iface/ifacestubwindow.h"

class IFACEHELPTEXTWINDOW : public IFACESTUBWINDOW {
public:
    IFACEHELPTEXTWINDOW();
    void ShowTopic(std::uint16_t topic) { Take("ShowTopic", nullptr, 0, topic); }
};
