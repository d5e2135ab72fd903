/*
 * Names the stub window "implants" and stores the given info window.
 */
#include "iface/ifaceimplantswindow.h"

IFACEIMPLANTSWINDOW::IFACEIMPLANTSWINDOW(IFACEINFOTEXTWINDOW* infoText) : IFACESTUBWINDOW("implants"), infoText(infoText) {}
