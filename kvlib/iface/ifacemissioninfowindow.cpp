#include "iface/ifacemissioninfowindow.h"

IFACEMISSIONINFOWINDOW::IFACEMISSIONINFOWINDOW() : IFACESTUBWINDOW("mission") {}
