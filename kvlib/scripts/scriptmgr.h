// The script manager the host creates with its context. The script subsystem's
// own work replaces the insides; this one runs no scripts.
#pragma once

#include "base/object.h"

struct HOSTCONTEXT;

class SCRIPTMGR : public ERRORCLASS {
public:
    explicit SCRIPTMGR(HOSTCONTEXT* context) : context(context) {}
    SCRIPTMGR(const SCRIPTMGR&) = delete;
    SCRIPTMGR& operator=(const SCRIPTMGR&) = delete;

    HOSTCONTEXT* GetContext() const { return context; }

private:
    HOSTCONTEXT* context;
};
