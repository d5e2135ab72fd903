#include "iface/ifacehealthinfo.h"

IFACEHEALTHINFO::IFACEHEALTHINFO() : IFACESTUBWINDOW("health") {}
