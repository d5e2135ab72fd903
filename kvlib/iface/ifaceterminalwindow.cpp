/*
 * Sets up the terminal window as a stub with the layout section "terminal".
 */
#include "iface/ifaceterminalwindow.h"

IFACETERMINALWINDOW::IFACETERMINALWINDOW() : IFACESTUBWINDOW("terminal") {}
