#include "iface/ifaceauxwindow.h"

IFACEAUXWINDOW::IFACEAUXWINDOW(IFACECOMPASS* compass) : IFACESTUBWINDOW("aux"), compass(compass) {}
