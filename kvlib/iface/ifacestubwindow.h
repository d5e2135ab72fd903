// The common ground of the HUD windows that are still empty: a popup with the window's
// layout section, closed at first, that opens and closes and draws nothing.
#pragma once

#include "iface/ifacewindow.h"

class IFACESTUBWINDOW : public IFACEPOPUPWINDOW {
public:
    // Null: the window keeps no layout section.
    explicit IFACESTUBWINDOW(const char* section);
    ~IFACESTUBWINDOW() override;
};
