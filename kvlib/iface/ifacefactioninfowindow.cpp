#include "iface/ifacefactioninfowindow.h"

IFACEFACTIONINFOWINDOW::IFACEFACTIONINFOWINDOW() : IFACESTUBWINDOW("faction") {}
