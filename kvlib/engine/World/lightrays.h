// Rays through a world for lighting actors: the ground under an actor and the sky above it.
// Faces marked see-through for a query (flag 0x80: texture-info flag 0x4; flag 0x40:
// texture-info flag 0x10) let the ray pass.
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"

struct kvWorld;
struct kvWorld_Model;

// Query flags: 0x2 tests the BSP models, 0x8 only model 0, 0x80 and 0x40 see-through faces.
struct kvWorld_RayTestQuery {
    kvWorld* World;
    kvVector3 Start;
    kvVector3 End;
    std::uint32_t Flags;
};

// Point holds the ray's end on entry and the hit point after a hit.
struct kvWorld_RayTestResult {
    kvVector3 Point;
    kvWorld* World;         // the world hit
    kvVector3 ModelPoint;   // the hit point in the hit model's space
    kvWorld_Model* Model;   // null for BSP data without model records
    std::int32_t Node;      // the node of the crossing into solid, -1 until one is found
    float Fraction;         // 1.0 at the start
    std::int32_t Hit;
};

// A result ready for a ray ending at End.
kvWorld_RayTestResult kvWorld_RayTestResultFor(const kvVector3& End);

// True when the ray hits: the world's models, then the terrain's height field and its
// attached worlds, always all three; a terrain hit wins over the models' answer.
bool RayTest_World(const kvWorld_RayTestQuery* Query, kvWorld_RayTestResult* Result);
