#include "iface/ifaceworldmapwindow.h"

IFACEWORLDMAPWINDOW::IFACEWORLDMAPWINDOW() : IFACESTUBWINDOW("worldmap") {}
