// The vehicle status window: placed, listed and laid out by the HUD root; it opens and closes and
// draws nothing until its own work fills it.
#pragma once

#include "iface/ifacestubwindow.h"

class IFACEMAPWINDOW;

class IFACEVEHICLESTATUSWINDOW : public IFACESTUBWINDOW {
public:
    explicit IFACEVEHICLESTATUSWINDOW(IFACEMAPWINDOW* map);
    IFACEMAPWINDOW* GetMap() const { return map; }
    // Whether the status window answers value requests itself; the stub does not.
    bool AcceptsRequests() const { return false; }

private:
    IFACEMAPWINDOW* map = {};
};
