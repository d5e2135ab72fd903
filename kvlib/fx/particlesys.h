// The world's particle pool. The effects subsystem's own work fills it; this one keeps
// no particles, so every frame has nothing to draw.
#pragma once

#include "fx/worldgfx.h"

class PARTICLESYS : public BASEWORLDGFX {
public:
    explicit PARTICLESYS(HOSTCONTEXT* context) : BASEWORLDGFX(context, 0.0f) {}
};
