/*
 * Builds the vehicle seat window as a stub named vehicleseat.
 */
#include "iface/ifacevehicleseatwindow.h"

IFACEVEHICLESEATWINDOW::IFACEVEHICLESEATWINDOW() : IFACESTUBWINDOW("vehicleseat") {}
