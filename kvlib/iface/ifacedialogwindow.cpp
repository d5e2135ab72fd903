#include "iface/ifacedialogwindow.h"

IFACEDIALOGWINDOW::IFACEDIALOGWINDOW() : IFACESTUBWINDOW(nullptr) {}
