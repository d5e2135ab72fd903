// The world manager of a running world. The world subsystem's own work replaces
// the insides; this one loads no world file: without one it holds an empty engine world.
#pragma once

#include "base/object.h"

struct HOSTCONTEXT;
struct kvWorld;

class WORLDMGR : public ERRORCLASS {
public:
    // worldFile and extras may be null (an empty manager, as the extro makes).
    WORLDMGR(HOSTCONTEXT* context, const char* worldFile, void* extras);
    ~WORLDMGR() override;
    WORLDMGR(const WORLDMGR&) = delete;
    WORLDMGR& operator=(const WORLDMGR&) = delete;

    // Null while no engine world is loaded.
    kvWorld* GetEngineWorld() const { return engineWorld; }
    HOSTCONTEXT* GetContext() const { return context; }

private:
    HOSTCONTEXT* context;
    kvWorld* engineWorld = nullptr;
};
