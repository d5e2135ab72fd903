/*
 * Passes the base its name and stores the input pointer.
 */
#include "iface/ifaceentercodewindow.h"

IFACEENTERCODEWINDOW::IFACEENTERCODEWINDOW(INPUTOBJECT* input) : IFACESTUBWINDOW("entercode"), input(input) {}
