#include "iface/ifacemapwindow.h"

IFACEMAPWINDOW::IFACEMAPWINDOW(IFACECOMPASS* compass) : IFACESTUBWINDOW("map"), compass(compass) {}
