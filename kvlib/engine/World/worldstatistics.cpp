// The world's render counters as the engine's statistics lines show them; the query
// counters stay at 0 until the collision queries count.
#include <algorithm>

#include "engine/World/world.h"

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
    if (Counters) std::fill(Counters, Counters + 3, 0);
}

void kvWorld_ResetQueryCounters() {}
