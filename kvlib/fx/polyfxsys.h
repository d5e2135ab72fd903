// The world's poly effects (decals and flat effect polygons). The effects subsystem's
// own work fills it; this one keeps none.
#pragma once

#include "fx/worldgfx.h"

class POLYFXSYS : public BASEWORLDGFX {
public:
    explicit POLYFXSYS(HOSTCONTEXT* context) : BASEWORLDGFX(context, 0.0f) {}
};
