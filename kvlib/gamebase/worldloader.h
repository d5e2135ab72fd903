// The world loader holds system resources while it runs, so it stands in the
// exit-object list for its whole life. The world subsystem's own work replaces
// the insides.
#pragma once

#include "base/object.h"

struct HOSTCONTEXT;

class WORLDLOADER : public ERRORCLASS {
public:
    explicit WORLDLOADER(HOSTCONTEXT* context);
    ~WORLDLOADER() override;
    WORLDLOADER(const WORLDLOADER&) = delete;
    WORLDLOADER& operator=(const WORLDLOADER&) = delete;

private:
    HOSTCONTEXT* context;
};
