/*
 * Constructs a stub window under the name "genelink" and adds nothing else.
 */
#include "iface/ifacereplicatorwindow.h"

IFACEREPLICATORWINDOW::IFACEREPLICATORWINDOW() : IFACESTUBWINDOW("genelink") {}
