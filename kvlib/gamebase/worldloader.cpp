// Stand-in insides: only the exit-object registration; the world subsystem's own
// work adds the loading.
#include "gamebase/worldloader.h"

#include "host/exception.h"

WORLDLOADER::WORLDLOADER(HOSTCONTEXT* context) : context(context) { RegisterExitObject(this); }

WORLDLOADER::~WORLDLOADER() { UnregisterExitObject(this); }
