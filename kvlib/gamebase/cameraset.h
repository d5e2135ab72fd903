// The camera set of the current world, written back to the world's camera file
// on request. The world subsystem's own work replaces the insides.
#pragma once

#include "base/object.h"

class CAMERASET : public ERRORCLASS {
public:
    // True when the set was written back.
    virtual bool Save();
    int SaveCount() const { return saves; }

private:
    int saves = 0;
};
