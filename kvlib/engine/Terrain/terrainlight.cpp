// Skeleton: the light tool is being built.
#include "engine/Terrain/terrain.h"

std::int32_t kvTerrain_PrecomputeLight(kvTerrain*) { return 1; }
