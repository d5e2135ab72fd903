/*
 * Passes the window name "npctrade" to the stub base and keeps the given info text window.
 */
#include "iface/ifacetradewindow.h"

IFACETRADEWINDOW::IFACETRADEWINDOW(IFACEINFOTEXTWINDOW* infoText) : IFACESTUBWINDOW("npctrade"), infoText(infoText) {}
