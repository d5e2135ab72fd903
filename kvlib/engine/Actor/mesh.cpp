// Stand-in insides: the triangle is dropped; the actor subsystem's own work poses
// and queues it.
#include "engine/Actor/mesh.h"

void kvMesh_TriangleHook(std::int32_t, const void*, DRV_THandle*) {}
