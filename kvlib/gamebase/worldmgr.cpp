// Stand-in insides: no world file is loaded; the world subsystem's own work replaces them.
// Without a file the manager holds an empty engine world attached to the engine, which
// is what the extro draws its slides over.
#include "gamebase/worldmgr.h"

#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "engine/World/world.h"
#include "host/hostcontext.h"

namespace {

kvEngine* EngineOf(HOSTCONTEXT* context) {
    return context && context->engineManager ? context->engineManager->GetEngine() : nullptr;
}

}  // namespace

WORLDMGR::WORLDMGR(HOSTCONTEXT* context, const char* worldFile, void*) : context(context) {
    if (worldFile) return;
    engineWorld = kvWorld_WorldCreate(nullptr, 0);
    kvEngine* engine = EngineOf(context);
    if (engineWorld && engine) kvEngine_AddWorld(engine, engineWorld);
}

WORLDMGR::~WORLDMGR() {
    if (!engineWorld) return;
    kvEngine* engine = EngineOf(context);
    // The engine's slot holds a reference of its own; ours goes last.
    if (engine) kvEngine_RemoveWorld(engine, engineWorld);
    kvWorld_Free(engineWorld);
    engineWorld = nullptr;
}
