/*
 * Builds the options window as a stub window with section "config".
 */
#include "iface/ifaceconfigwindow.h"

IFACECONFIGWINDOW::IFACECONFIGWINDOW() : IFACESTUBWINDOW("config") {}
