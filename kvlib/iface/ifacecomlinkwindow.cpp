#include "iface/ifacecomlinkwindow.h"

IFACECOMLINKWINDOW::IFACECOMLINKWINDOW() : IFACESTUBWINDOW("comlink") {}
