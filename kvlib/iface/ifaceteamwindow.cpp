#include "iface/ifaceteamwindow.h"

IFACETEAMWINDOW::IFACETEAMWINDOW() : IFACESTUBWINDOW("team") {}
