// Stand-in insides: the user-polygon work replaces them; nothing is queued yet.
#include "engine/World/userpoly.h"

std::int32_t User_EngineInit(kvEngine*) { return 1; }
void User_EngineShutdown(kvEngine*) {}
std::int32_t User_RenderSortedPolys(kvEngine*, DRV_Driver*, kvCamera*) { return 1; }
