#include "iface/ifacedronehud.h"

IFACEDRONEHUD::IFACEDRONEHUD() : IFACESTUBWINDOW(nullptr) {}
