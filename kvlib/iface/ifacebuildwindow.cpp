#include "iface/ifacebuildwindow.h"

IFACEBUILDWINDOW::IFACEBUILDWINDOW(IFACEINFOTEXTWINDOW* infoText) : IFACESTUBWINDOW("build"), infoText(infoText) {}
