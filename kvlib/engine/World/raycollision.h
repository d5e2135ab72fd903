// A ray against the solid parts of a world (contents 0x43): where it first enters them and
// on which plane. For now only the static level (model 0) is traced; movable models,
// actors and terrain are not asked yet.
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"

struct kvActor;
struct kvWorld;
struct kvWorld_Model;

// Type 0, 1, 2: axial as in the file's planes; 6: a plane the query worked out itself.
struct kvWorld_CollisionPlane {
    kvVector3 Normal;  // facing the start
    float Dist;        // Normal . point of the plane
    std::int32_t Type;
};

// Exactly one of Model and Actor is given; 0 leaves that one out of the query.
using kvWorld_CollisionFilter = std::int32_t (*)(kvWorld_Model* Model, kvActor* Actor, void* Context);

// Collide flags: 2 tests the BSP models. True on a hit; each out may be null, and outs are
// written only on a hit: Model is the model hit (null for BSP data without model records),
// Mesh and Actor are null.
bool kvWorld_RayCollision(kvWorld* World, const kvVector3* Start, const kvVector3* End, std::int32_t CollideFlags,
                          kvVector3* Impact, kvWorld_CollisionPlane* Plane, kvWorld_Model** Model, void** Mesh,
                          kvActor** Actor, std::uint32_t UserFlags, kvWorld_CollisionFilter Filter, void* Context);
