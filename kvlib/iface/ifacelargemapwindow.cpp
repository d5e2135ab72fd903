#include "iface/ifacelargemapwindow.h"

IFACELARGEMAPWINDOW::IFACELARGEMAPWINDOW(IFACECOMPASS* compass) : IFACESTUBWINDOW("bigmap"), compass(compass) {}
