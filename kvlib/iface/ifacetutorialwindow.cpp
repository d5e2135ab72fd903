#include "iface/ifacetutorialwindow.h"

IFACETUTORIALWINDOW::IFACETUTORIALWINDOW() : IFACESTUBWINDOW("tutorial") {}
