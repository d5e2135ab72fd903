// The world session's replicated state: three values and one blob, no flag bytes.
#pragma once

#include "worldactor/player/baseappmgr.h"

class WSAPPMGR : public BASEAPPMGR {
public:
    WSAPPMGR();
    ~WSAPPMGR() override;
    WSAPPMGR(const WSAPPMGR&) = delete;
    WSAPPMGR& operator=(const WSAPPMGR&) = delete;

private:
    APPVALUESLOT valueSlots[3];
    APPBLOBSLOT blobSlots[1];
};
