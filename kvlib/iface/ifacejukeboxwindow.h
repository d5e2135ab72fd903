// The jukebox window: placed, listed and laid out by the HUD root; it opens and closes and
// draws nothing until its own work fills it.
#pragma once

#include "iface/ifacestubwindow.h"

class IFACEJUKEBOXWINDOW : public IFACESTUBWINDOW {
public:
    IFACEJUKEBOXWINDOW();
    void SetEnabled(BYTE on) { enabled = on; }
    BYTE IsEnabled() const { return enabled; }

private:
    BYTE enabled = 1;
};
