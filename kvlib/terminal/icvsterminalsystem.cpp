/*
 * Creates the terminal's own mouse cursor when a context exists and its effects are on, and
 * otherwise leaves it null.
 */
#include "terminal/icvsterminalsystem.h"

#include "host/exception.h"
#include "host/hostcontext.h"
#include "iface/ifacecrosshair.h"

ICVSTERMINALSYSTEM::ICVSTERMINALSYSTEM(HOSTCONTEXT* context) : context(context) {
    if (!context || !context->effectsOn) return;
    cursor.reset(CreateIFACEMouseCursor(context));
    if (!cursor) throw EXCEPTION("ICVS : Mouse Cursor Init Failed");
}

// Defined here because destroying the unique_ptr needs the complete cursor type.
ICVSTERMINALSYSTEM::~ICVSTERMINALSYSTEM() = default;
