/*
 * The constructor only hands the name "moveitems" to its stub base.
 */
#include "iface/ifacesplitmovewindow.h"

IFACESPLITMOVEWINDOW::IFACESPLITMOVEWINDOW() : IFACESTUBWINDOW("moveitems") {}
