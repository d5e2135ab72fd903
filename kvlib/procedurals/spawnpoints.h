#pragma once
// A world's spawn points: numbered groups, each an ordered list of positions.
// The world manager owns at most one table and does the storing; the table
// gives it construction, growth, read-only lookup and release.
#include <cstdint>

struct SpawnPoint {
    float x, y, z;
};

struct SpawnPointGroup {
    int32_t count;        // points in use
    int32_t capacity;     // point slots allocated
    SpawnPoint* points;   // owned, `capacity` entries

    static constexpr int32_t InitialCapacity = 8;

    // Returns a new group with room for 8 points, or null when memory runs out.
    static SpawnPointGroup* Create();
    static void Destroy(SpawnPointGroup* group);

    // Grows the point array until it has a slot at `index`; false on
    // allocation failure or a negative index (the group is unchanged then).
    bool Grow(int32_t index);
};

struct SpawnPointTable {
    int32_t count;              // groups 0 .. count-1 exist
    int32_t capacity;           // group-pointer slots allocated
    SpawnPointGroup** groups;   // owned; slots at and beyond count are null

    static constexpr int32_t InitialCapacity = 4;
    static constexpr int32_t CallerDefaultGroup = 32;   // what group -1 means

    // Leaves the table empty with capacity 0 when the pointer array cannot be allocated.
    SpawnPointTable();
    ~SpawnPointTable();
    SpawnPointTable(const SpawnPointTable&) = delete;
    SpawnPointTable& operator=(const SpawnPointTable&) = delete;

    // Maps a caller's group index: -1 is group 32, below -1 gives -1 (ignored).
    static int32_t ResolveGroup(int32_t group);

    // Grows the pointer array until it has a slot at `index` (new slots null);
    // false on allocation failure or a negative index.
    bool Grow(int32_t index);

    // Null for a group that was never stored, a null slot or a bad index.
    const SpawnPointGroup* GetGroup(int32_t group) const;
    // 0 for any group that GetGroup does not find.
    int32_t GetPointCount(int32_t group) const;
    // Null when the group or the point does not exist.
    const SpawnPoint* GetPoint(int32_t group, int32_t index) const;
};
