// Stand-in insides: no world is loaded; the world subsystem's own work replaces them.
#include "gamebase/worldmgr.h"

WORLDMGR::WORLDMGR(HOSTCONTEXT* context, const char*, void*) : context(context) {}
