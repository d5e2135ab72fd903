#include "iface/ifacehelptextwindow.h"

IFACEHELPTEXTWINDOW::IFACEHELPTEXTWINDOW() : IFACESTUBWINDOW("help") {}
