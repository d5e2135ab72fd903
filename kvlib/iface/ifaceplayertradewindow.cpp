/*
 * Constructs a stub window under the name "playertrade" and keeps the info-text pointer given.
 */
#include "iface/ifaceplayertradewindow.h"

IFACEPLAYERTRADEWINDOW::IFACEPLAYERTRADEWINDOW(IFACEINFOTEXTWINDOW* infoText) : IFACESTUBWINDOW("playertrade"), infoText(infoText) {}
