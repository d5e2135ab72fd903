// The rain emitter the world adds to every world's effect list when effects are on.
// A stand-in: the effects subsystem's own work replaces the insides; this one draws
// nothing and stays for the world's whole life.
#pragma once

#include "fx/worldgfx.h"

struct HOSTCONTEXT;

class RAIN : public BASEWORLDGFX {
public:
    explicit RAIN(HOSTCONTEXT* context);
    ~RAIN() override = default;
    RAIN(const RAIN&) = delete;
    RAIN& operator=(const RAIN&) = delete;
};
