/*
 * Builds the route window as a stub window that keeps the two map pointers it is given.
 */
#include "iface/ifaceroutewindow.h"

IFACEROUTEWINDOW::IFACEROUTEWINDOW(IFACELARGEMAPWINDOW* largeMap, IFACEMAPWINDOW* map) : IFACESTUBWINDOW("route"), largeMap(largeMap), map(map) {}
