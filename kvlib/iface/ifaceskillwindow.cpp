/*
 * Builds the skill window as a stub window named "skill".
 */
#include "iface/ifaceskillwindow.h"

IFACESKILLWINDOW::IFACESKILLWINDOW() : IFACESTUBWINDOW("skill") {}
