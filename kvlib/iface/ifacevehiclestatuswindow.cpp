/*
 * Builds the status stub by name and keeps its map pointer.
 */
#include "iface/ifacevehiclestatuswindow.h"

IFACEVEHICLESTATUSWINDOW::IFACEVEHICLESTATUSWINDOW(IFACEMAPWINDOW* map) : IFACESTUBWINDOW("vehiclestatus"), map(map) {}
