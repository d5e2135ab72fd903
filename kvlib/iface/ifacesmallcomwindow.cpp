/*
 * Passes the name "comwindow" to its stub base and stores the buffer pointer.
 */
#include "iface/ifacesmallcomwindow.h"

IFACESMALLCOMWINDOW::IFACESMALLCOMWINDOW(IFACETEXTBUFFER* textBuffer) : IFACESTUBWINDOW("comwindow"), textBuffer(textBuffer) {}
