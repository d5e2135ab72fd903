/*
 * Sets up the window named "inventory" and stores its information window pointer.
 */
#include "iface/ifaceinventorywindow.h"

IFACEINVENTORYWINDOW::IFACEINVENTORYWINDOW(IFACEINFOTEXTWINDOW* infoText) : IFACESTUBWINDOW("inventory"), infoText(infoText) {}
