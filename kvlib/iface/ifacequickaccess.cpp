#include "iface/ifacequickaccess.h"

IFACEQUICKACCESS::IFACEQUICKACCESS(IFACEINFOTEXTWINDOW* infoText) : IFACESTUBWINDOW("quickaccess"), infoText(infoText) {}
