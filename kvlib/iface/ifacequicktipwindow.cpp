#include "iface/ifacequicktipwindow.h"

IFACEQUICKTIPWINDOW::IFACEQUICKTIPWINDOW() : IFACESTUBWINDOW("qtip") {}
