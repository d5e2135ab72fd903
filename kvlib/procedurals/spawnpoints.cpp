/*
 * Two levels of growable array: a table of pointers to groups, and in each group an array of
 * points. Both Grow methods change only the array and its capacity, so whoever stores must call
 * Grow first, then write the slot and raise count. Lookups go through GetGroup and treat whatever
 * lies at or beyond count as absent.
 */
#include "procedurals/spawnpoints.h"

#include <cstddef>
#include <new>

namespace {

// Capacity doubles from `start` (or `floor` when 0) until it exceeds `index`.
// Returns 0 when that would pass what an int32 holds.
int32_t GrownCapacity(int32_t start, int32_t floor, int32_t index) {
    // 64 bits let the doubling pass INT32_MAX without overflow: from 2^30 the next value is 2^31,
    // which is reported as 0.
    int64_t cap = start > 0 ? start : floor;
    while (cap <= index) cap *= 2;
    return cap > INT32_MAX ? 0 : static_cast<int32_t>(cap);
}

} // namespace

SpawnPointGroup* SpawnPointGroup::Create() {
    auto* group = new (std::nothrow) SpawnPointGroup{0, 0, nullptr};
    if (!group) return nullptr;
    group->points = new (std::nothrow) SpawnPoint[InitialCapacity];
    if (!group->points) {
        delete group;
        return nullptr;
    }
    group->capacity = InitialCapacity;
    return group;
}

void SpawnPointGroup::Destroy(SpawnPointGroup* group) {
    if (!group) return;
    delete[] group->points;
    delete group;
}

bool SpawnPointGroup::Grow(int32_t index) {
    if (index < 0) return false;
    if (index < capacity) return true;
    int32_t newCap = GrownCapacity(capacity, InitialCapacity, index);
    if (newCap == 0) return false;
    auto* grown = new (std::nothrow) SpawnPoint[static_cast<std::size_t>(newCap)];
    if (!grown) return false;
    // Only the points in use are copied; the slots after them stay uninitialized until written.
    for (int32_t i = 0; i < count; ++i) grown[i] = points[i];
    delete[] points;
    points = grown;
    capacity = newCap;
    return true;
}

SpawnPointTable::SpawnPointTable() : count(0), capacity(0), groups(nullptr) {
    // Failure is not reported: the first store grows the table from 4.
    auto* slots = new (std::nothrow) SpawnPointGroup*[InitialCapacity];
    if (!slots) return;
    for (int32_t i = 0; i < InitialCapacity; ++i) slots[i] = nullptr;
    groups = slots;
    capacity = InitialCapacity;
}

SpawnPointTable::~SpawnPointTable() {
    if (groups) {
        for (int32_t i = 0; i < count && i < capacity; ++i) SpawnPointGroup::Destroy(groups[i]);
    }
    delete[] groups;
}

int32_t SpawnPointTable::ResolveGroup(int32_t group) {
    // Unless the table holds at least 33 groups, a lookup of -1 finds nothing.
    if (group == -1) return CallerDefaultGroup;
    return group < -1 ? -1 : group;
}

bool SpawnPointTable::Grow(int32_t index) {
    if (index < 0) return false;
    if (index < capacity && groups) return true;
    // With 4 slots, index 32 takes the capacity through 8, 16 and 32 to 64.
    int32_t newCap = GrownCapacity(groups ? capacity : 0, InitialCapacity, index);
    if (newCap == 0) return false;
    auto* grown = new (std::nothrow) SpawnPointGroup*[static_cast<std::size_t>(newCap)];
    if (!grown) return false;
    int32_t kept = groups ? capacity : 0;
    // Nulling the new slots lets groups be stored with gaps, since lookup and the destructor both
    // accept a null slot.
    for (int32_t i = 0; i < newCap; ++i) grown[i] = i < kept ? groups[i] : nullptr;
    delete[] groups;
    groups = grown;
    capacity = newCap;
    return true;
}

const SpawnPointGroup* SpawnPointTable::GetGroup(int32_t group) const {
    int32_t g = ResolveGroup(group);
    if (g < 0 || g >= count || g >= capacity || !groups) return nullptr;
    return groups[g];
}

int32_t SpawnPointTable::GetPointCount(int32_t group) const {
    const SpawnPointGroup* g = GetGroup(group);
    return g ? g->count : 0;
}

const SpawnPoint* SpawnPointTable::GetPoint(int32_t group, int32_t index) const {
    const SpawnPointGroup* g = GetGroup(group);
    if (!g || !g->points || index < 0 || index >= g->count || index >= g->capacity) return nullptr;
    // Points into the group's own array, so a later reallocation in Grow leaves it dangling.
    return &g->points[index];
}
