/*
 * Passes the section to the stub window and keeps the rest.
 */
#include "iface/ifacecontainerwindow.h"

IFACECONTAINERWINDOW::IFACECONTAINERWINDOW(IFACEINFOTEXTWINDOW* infoText, std::int32_t kind, const char* section) : IFACESTUBWINDOW(section), infoText(infoText), kind(kind) {}
