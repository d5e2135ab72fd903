#include "iface/ifacecrosshair.h"

IFACECROSSHAIR::IFACECROSSHAIR() : IFACESTUBWINDOW(nullptr) {}
