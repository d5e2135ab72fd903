/*
 * Passes the name "holoarena" to the stub window base.
 */
#include "iface/ifaceholoarenawindow.h"

IFACEHOLOARENAWINDOW::IFACEHOLOARENAWINDOW() : IFACESTUBWINDOW("holoarena") {}
