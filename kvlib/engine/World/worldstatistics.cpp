// Stand-ins for the counters the engine's statistics lines show: nothing counts yet.
#include <algorithm>

#include "engine/World/world.h"

void kvWorld_GetRenderStatistics(const kvWorld*, std::int32_t Counters[6]) {
    if (Counters) std::fill(Counters, Counters + 6, 0);
}

void kvWorld_ResetRenderStatistics(kvWorld*) {}

void kvWorld_GetQueryCounters(std::int32_t Counters[3]) {
    if (Counters) std::fill(Counters, Counters + 3, 0);
}

void kvWorld_ResetQueryCounters() {}
