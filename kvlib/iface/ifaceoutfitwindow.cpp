/*
 * Builds a stub window named "outfit" that remembers its info text window.
 */
#include "iface/ifaceoutfitwindow.h"

IFACEOUTFITWINDOW::IFACEOUTFITWINDOW(IFACEINFOTEXTWINDOW* infoText) : IFACESTUBWINDOW("outfit"), infoText(infoText) {}
