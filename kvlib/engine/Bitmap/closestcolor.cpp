/*
 * Finds which of 256 palette colours lies nearest to a given RGB colour. Create files each palette
 * entry twice: as an exact answer in a tree keyed on the bits of the colour, and as a candidate in
 * a table of coarse cells, 16 steps wide per channel. Find tries the tree first, then the
 * candidates of one cell, then the whole palette if that cell is empty, and stores its answer in
 * the tree. Nodes and candidates live in two shared pools, so they go together when a lookup is
 * destroyed.
 */
#include "engine/Bitmap/closestcolor.h"

#include <algorithm>
#include <cstdlib>

#include "engine/Engine/blockpool.h"
#include "engine/Engine/ram.h"

namespace {

using i32 = std::int32_t;

// 16 x 16 x 16 cells take indices 0..4095; the extra one, 4096, gathers lookups whose rounding
// carries them past the end.
constexpr i32 kCellCount = 4097;
constexpr i32 kPoolBlock = 1024;

// Seven levels of nodes hold child pointers; at the eighth a slot holds index + 1.
struct TreeNode {
    // Zero means empty, hence index + 1 at the last level: entry 0 must differ from no answer.
    // Nothing here clears a new node, so nodePool has to hand out zeroed blocks.
    std::uintptr_t Slots[8];
    TreeNode* Parent;
};

struct CellEntry {
    CellEntry* Next;
    i32 R, G, B;
    i32 Index;
};

kvBlockPool* nodePool = nullptr;
kvBlockPool* entryPool = nullptr;
i32 useCount = 0;

bool PoolsReady() {
    if (!nodePool) nodePool = kvBlockPool_Create(sizeof(TreeNode), kPoolBlock, kPoolBlock);
    if (!entryPool) entryPool = kvBlockPool_Create(sizeof(CellEntry), kPoolBlock, kPoolBlock);
    return nodePool && entryPool;
}

void PoolsDestroy() {
    kvBlockPool_Destroy(&nodePool);
    kvBlockPool_Destroy(&entryPool);
}

// A lookup made without Start (standalone use) brings its own pools; they go when it goes,
// so nothing lingers and a later Start begins from a clean state.
void PoolsRelease() {
    if (useCount > 0) {
        kvBlockPool_Reset(nodePool);
        kvBlockPool_Reset(entryPool);
    } else {
        PoolsDestroy();
    }
}

// One bit per channel picks a child 0..7. For (200, 100, 50), level 7 has bits 1, 0, 0 and gives
// 4; level 6 has 1, 1, 0 and gives 6.
i32 ChildIndex(i32 R, i32 G, i32 B, i32 level) {
    return ((R >> level) & 1) * 4 + ((G >> level) & 1) * 2 + ((B >> level) & 1);
}

i32 Distance(i32 R, i32 G, i32 B, const std::uint8_t* entry) {
    const i32 dr = R - entry[0], dg = G - entry[1], db = B - entry[2];
    return dr * dr + dg * dg + db * db;
}

}  // namespace

struct ClosestColor {
    const std::uint8_t* Entries;
    TreeNode* Root;
    CellEntry* Cells[kCellCount];
};

namespace {

// The last-level slot for a colour; null when a node could not be had (Create fails then).
std::uintptr_t* TreeSlot(ClosestColor* lookup, i32 R, i32 G, i32 B, bool create) {
    TreeNode* node = lookup->Root;
    for (i32 level = 7; level > 0; --level) {
        std::uintptr_t& slot = node->Slots[ChildIndex(R, G, B, level)];
        if (!slot) {
            // Without create, null only means that this colour has not been stored yet.
            if (!create) return nullptr;
            auto* child = static_cast<TreeNode*>(kvBlockPool_Alloc(nodePool));
            if (!child) return nullptr;
            child->Parent = node;
            slot = reinterpret_cast<std::uintptr_t>(child);
        }
        node = reinterpret_cast<TreeNode*>(slot);
    }
    return &node->Slots[ChildIndex(R, G, B, 0)];
}

bool Register(ClosestColor* lookup, i32 cell, i32 R, i32 G, i32 B, i32 index) {
    // Counts as success: Find clamps its cell to the same limit, so nothing would look there, and
    // false would make Create fail.
    if (cell > kCellCount - 1) return true;
    auto* entry = static_cast<CellEntry*>(kvBlockPool_Alloc(entryPool));
    if (!entry) return false;
    entry->R = R;
    entry->G = G;
    entry->B = B;
    entry->Index = index;
    entry->Next = lookup->Cells[cell];
    lookup->Cells[cell] = entry;
    return true;
}

}  // namespace

void ClosestColor_Start() {
    if (useCount++ == 0) PoolsReady();
}

void ClosestColor_Stop() {
    if (useCount <= 0) return;  // unbalanced stop
    if (--useCount == 0) PoolsDestroy();
}

ClosestColor* ClosestColor_Create(const std::uint8_t* Entries) {
    if (!Entries) return nullptr;
    if (!PoolsReady()) {
        PoolsRelease();
        return nullptr;
    }
    auto* lookup = static_cast<ClosestColor*>(Ram_AllocClear(sizeof(ClosestColor)));
    if (!lookup) {
        PoolsRelease();
        return nullptr;
    }
    lookup->Entries = Entries;
    lookup->Root = static_cast<TreeNode*>(kvBlockPool_Alloc(nodePool));
    if (!lookup->Root) {
        ClosestColor_Destroy(lookup);
        return nullptr;
    }
    static constexpr i32 kNeighbours[8] = {0, 1, 16, 17, 256, 257, 272, 273};
    for (i32 i = 0; i < 256; ++i) {
        const i32 R = Entries[i * 3], G = Entries[i * 3 + 1], B = Entries[i * 3 + 2];
        std::uintptr_t* slot = TreeSlot(lookup, R, G, B, true);
        bool ok = slot != nullptr;
        if (ok) *slot = static_cast<std::uintptr_t>(i + 1);  // a repeated colour: the last entry wins
        const i32 cell = (R >> 4) * 256 + (G >> 4) * 16 + (B >> 4);
        // An entry goes into its own cell and the next one up on each axis, because Find rounds to
        // the nearest cell corner. Entry (200, 100, 50) has cell 12 * 256 + 6 * 16 + 3 = 3171; a
        // search for (201, 100, 50) rounds red up to 13 and reads 3427, which is 3171 + 256.
        for (i32 k = 0; ok && k < 8; ++k) ok = Register(lookup, cell + kNeighbours[k], R, G, B, i);
        if (!ok) {
            ClosestColor_Destroy(lookup);
            return nullptr;
        }
    }
    return lookup;
}

std::int32_t ClosestColor_Find(std::int32_t R, std::int32_t G, std::int32_t B, ClosestColor* Lookup) {
    if (!Lookup) return 0;
    // Channels outside 0..255 would leave the cell table.
    R = std::clamp(R, 0, 255);
    G = std::clamp(G, 0, 255);
    B = std::clamp(B, 0, 255);
    if (const std::uintptr_t* cached = TreeSlot(Lookup, R, G, B, false); cached && *cached)
        return static_cast<i32>(*cached) - 1;

    const i32 cell = std::min(((R + 8) >> 4) * 256 + ((G + 8) >> 4) * 16 + ((B + 8) >> 4), kCellCount - 1);
    i32 best = 0;
    if (const CellEntry* entry = Lookup->Cells[cell]) {
        i32 bestDistance = -1;
        for (; entry; entry = entry->Next) {
            const i32 dr = R - entry->R, dg = G - entry->G, db = B - entry->B;
            const i32 d = dr * dr + dg * dg + db * db;
            // Register puts new entries at the head, so on equal distance the highest palette
            // index wins here; the full scan below keeps the lowest.
            if (bestDistance < 0 || d < bestDistance) {
                bestDistance = d;
                best = entry->Index;
            }
        }
    } else {
        i32 bestDistance = Distance(R, G, B, Lookup->Entries);
        for (i32 i = 1; i < 256; ++i) {
            const i32 d = Distance(R, G, B, Lookup->Entries + i * 3);
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
    }
    // When no node can be had the answer is still right, only not cached.
    if (std::uintptr_t* slot = TreeSlot(Lookup, R, G, B, true)) *slot = static_cast<std::uintptr_t>(best + 1);
    return best;
}

void ClosestColor_Destroy(ClosestColor* Lookup) {
    if (!Lookup) return;
    // The tree and lists need no walk, as the pools take them back; this also makes a half-built
    // lookup fit to pass in.
    std::free(Lookup);
    PoolsRelease();
}
