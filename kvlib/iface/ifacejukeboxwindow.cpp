/*
 * Passes the name "jukebox" to the stub window it builds on.
 */
#include "iface/ifacejukeboxwindow.h"

IFACEJUKEBOXWINDOW::IFACEJUKEBOXWINDOW() : IFACESTUBWINDOW("jukebox") {}
