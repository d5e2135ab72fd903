// What the record keeps of a mission until its own rules come: the record holds it and
// lets it go when it ends. Temporary effects are cs_tempeffect.h.
#pragma once

#include <cstdint>

#include "worldactor/charsys/cs_tempeffect.h"

class CS_MISSION {
public:
    virtual ~CS_MISSION() = default;
    // The record's hold on it ends; the mission decides whether it goes.
    virtual void Release() = 0;
};
