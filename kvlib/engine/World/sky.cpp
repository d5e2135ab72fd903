// Stand-in insides: the sky work replaces them.
#include "engine/World/sky.h"

namespace {
std::int32_t g_releases = 0;
}  // namespace

void World_RenderSkyBox(kvEngine*, kvWorld*, kvCamera*) {}
void World_RenderSkyActor(kvEngine*, kvWorld*, kvCamera*) {}
void Sky_ReleaseVertexBuffer(kvEngine*) { ++g_releases; }
std::int32_t Sky_ReleaseCount() { return g_releases; }
