// The mission log window: placed, listed and laid out by the HUD root; it opens and closes and
// draws nothing until its own work fills it.
#pragma once

#include "iface/ifacestubwindow.h"

class IFACEMISSIONINFOWINDOW : public IFACESTUBWINDOW {
public:
    IFACEMISSIONINFOWINDOW();
    void AppendLog(const char* text) { Take("AppendLog", nullptr, 0, 0, text); }
};
