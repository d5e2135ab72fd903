/*
 * Sets up the rain effect with a start time of zero.
 */
#include "fx/rain.h"

RAIN::RAIN(HOSTCONTEXT* context) : BASEWORLDGFX(context, 0.0f) {}
