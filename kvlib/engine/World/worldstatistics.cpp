// The world's render counters and the collision query counters, as the engine's
// statistics lines show them.
#include <algorithm>

#include "engine/World/collision_local.h"
#include "engine/World/world.h"

namespace {
std::int32_t g_worldQueryCounters[3] = {0, 0, 0};  // rays, boxes, contents
}  // namespace

void World_CountQuery(CollisionQueryKind Kind) { ++g_worldQueryCounters[static_cast<int>(Kind)]; }

void kvWorld_GetRenderStatistics(const kvWorld* World, std::int32_t Counters[6]) {
    if (!Counters) return;
    if (World)
        std::copy(World->RenderStatistics, World->RenderStatistics + 6, Counters);
    else
        std::fill(Counters, Counters + 6, 0);
}

void kvWorld_ResetRenderStatistics(kvWorld* World) {
    if (World) std::fill(World->RenderStatistics, World->RenderStatistics + 6, 0);
}

void kvWorld_GetQueryCounters(std::int32_t Counters[3]) {
    if (Counters) std::copy(g_worldQueryCounters, g_worldQueryCounters + 3, Counters);
}

void kvWorld_ResetQueryCounters() { std::fill(g_worldQueryCounters, g_worldQueryCounters + 3, 0); }
