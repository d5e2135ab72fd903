#include "iface/ifacecompass.h"

IFACECOMPASS::IFACECOMPASS() : IFACESTUBWINDOW("compass") {}
