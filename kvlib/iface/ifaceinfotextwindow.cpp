#include "iface/ifaceinfotextwindow.h"

IFACEINFOTEXTWINDOW::IFACEINFOTEXTWINDOW() : IFACESTUBWINDOW("info") {}
