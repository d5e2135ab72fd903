// What only the terrain's own files share.
#pragma once

#include <cstdint>

#include "engine/Terrain/terrain.h"

// The terrain's module logger ("loglevel.engine.terrain").
const std::int32_t* kvTerrain_Log();
// Empties a tile or detail slot: the bitmap leaves the engine's bitmap list and the slot's
// own reference is dropped. An empty slot stays empty.
void kvTerrain_ReleaseTexture(kvTerrain* Terrain, kvBitmap** Slot);
// Empties all 256 tile slots as above.
void kvTerrain_ReleaseTiles(kvTerrain* Terrain);
