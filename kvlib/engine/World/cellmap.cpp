// The actor cell map: each actor sits in the one cell under its reference point.
#include "engine/World/cellmap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#include "engine/Actor/actor.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/World/world.h"
#include "platform/win32/kernel.h"

namespace {

constexpr const char* CellMapSource = "kvlib/engine/World/cellmap";

void CellMapFail(int line, const char* message) {
    kvErrorLog_Record(-1, CellMapSource, "RELEASE", line, message, nullptr);
}

// Truncation towards zero that stays defined for any float: NaN gives 0, and values
// beyond the int32 range stop just outside it so that clamping still sees them as out.
std::int64_t CellMapTruncate(double value) {
    // NaN has to be caught first: it compares false against both limits below, and converting it
    // to an integer is undefined.
    if (std::isnan(value)) return 0;
    constexpr double limit = 4294967296.0;  // 2^32
    // 1e20 becomes 4294967296, which CellMapClamp then turns into the last cell.
    if (value > limit) return static_cast<std::int64_t>(limit);
    if (value < -limit) return -static_cast<std::int64_t>(limit);
    return static_cast<std::int64_t>(value);
}

// Needs cells to be at least 1, which CellMap_Create ensures; with 0 it could return -1 as an
// index.
std::int32_t CellMapClamp(std::int64_t value, std::int32_t cells) {
    if (value < 0) return 0;
    if (value > cells - 1) return cells - 1;
    return static_cast<std::int32_t>(value);
}

// The cell count along one axis, 0 when it cannot be counted (NaN, infinite, reversed
// beyond a cell, or more than int32 holds).
std::int32_t CellMapAxisCells(float low, float high, float size) {
    const double span = static_cast<double>((high - low) / size);
    if (!std::isfinite(span)) return 0;
    // Strictly below the maximum leaves room for the + 1: the largest span that passes truncates
    // to 2147483646 and gives 2147483647 cells.
    if (span >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return 0;
    // Reversed by a cell or more; far enough it would not even convert.
    if (span <= -1.0) return 0;
    // The extra cell holds the remainder and the far edge itself. A box 10 wide with cells of 4
    // has span 2.5 and gets 3 cells; a box 8 wide has span 2 and also gets 3, so a point exactly
    // at 8 has a cell of its own. A span of -0.5 truncates to 0 and gives 1.
    const std::int64_t cells = static_cast<std::int64_t>(span) + 1;
    if (cells < 1) return 0;
    return static_cast<std::int32_t>(cells);
}

// The map's world lock is taken only once the world has made it.
void CellMapLock(CellMap* map) {
    if (map && map->World && map->World->LockMade) EnterCriticalSection(&map->World->Lock);
}
// Tests the same conditions as CellMapLock, so the map's World and LockMade must not change
// between the two calls, or enter and leave no longer pair up.
void CellMapUnlock(CellMap* map) {
    if (map && map->World && map->World->LockMade) LeaveCriticalSection(&map->World->Lock);
}

// Cells lie row by row along X, and height plays no part. With BoxMin at 0, CellSize 10 and CellsX
// 4, the position X 25, Z 12 gives cell (2, 1) and index 2 + 4 * 1 = 6. A position outside the box
// lands in the nearest edge cell, so the result is always a valid cell.
CellMap_Cell* CellMapCellOf(CellMap* map, const kvVector3* position) {
    const float size = map->CellSize;
    const std::int64_t x = CellMapTruncate((position->X - map->BoxMin.X) / size);
    const std::int64_t z = CellMapTruncate((position->Z - map->BoxMin.Z) / size);
    const std::int32_t cx = CellMapClamp(x, map->CellsX);
    const std::int32_t cz = CellMapClamp(z, map->CellsZ);
    return &map->Cells[static_cast<std::int64_t>(cx) + static_cast<std::int64_t>(map->CellsX) * cz];
}

// Appends the actor; false (logged) when the cell cannot grow.
bool CellMapAppend(CellMap_Cell* cell, kvActor* actor) {
    if (cell->NumActors >= cell->Capacity) {
        // Checked before doubling, so that Capacity * 2 cannot overflow int32.
        if (cell->Capacity > std::numeric_limits<std::int32_t>::max() / 2) {
            CellMapFail(__LINE__, "CellMap_PlaceActor : the cell is full");
            return false;
        }
        // Capacity runs 0, 1, 2, 4, 8, so an empty cell costs no array.
        const std::int32_t capacity = cell->Capacity == 0 ? 1 : cell->Capacity * 2;
        kvActor** grown = new (std::nothrow) kvActor*[capacity]();
        if (!grown) {
            CellMapFail(__LINE__, "CellMap_PlaceActor : out of memory");
            return false;
        }
        // The old array is released only after the copy, and a failed allocation has already
        // returned, leaving the cell as it was.
        for (std::int32_t i = 0; i < cell->NumActors; ++i) grown[i] = cell->Actors[i];
        delete[] cell->Actors;
        cell->Actors = grown;
        cell->Capacity = capacity;
    }
    cell->Actors[cell->NumActors++] = actor;
    return true;
}

void CellMapTakeOut(CellMap_Cell* cell, const kvActor* actor) {
    for (std::int32_t i = 0; i < cell->NumActors; ++i) {
        if (cell->Actors[i] != actor) continue;
        // The last actor fills the gap, which avoids shifting the rest but does not keep their
        // order. A slot number is therefore no lasting handle to an actor. When the actor is
        // itself the last one, it is copied onto itself and then cleared.
        cell->Actors[i] = cell->Actors[cell->NumActors - 1];
        cell->Actors[--cell->NumActors] = nullptr;
        return;
    }
}

// Takes the link out of its map's list. It leaves link->Cells alone, so the actor must already be
// out of its cells if the link is about to go.
void CellMapUnbind(CellMap_ActorLink* link) {
    CellMap* map = link->Map;
    if (!map) return;
    if (link->Prev) {
        link->Prev->Next = link->Next;
    } else {
        // No Prev means the link is the head of the list, so the map's own pointer has to move on.
        map->Links = link->Next;
    }
    if (link->Next) link->Next->Prev = link->Prev;
    link->Next = link->Prev = nullptr;
    link->Map = nullptr;
}

// A link is in at most one map's list: it leaves the old one before it becomes the head of the new
// one.
void CellMapBind(CellMap_ActorLink* link, CellMap* map) {
    if (link->Map == map) return;
    CellMapUnbind(link);
    link->Map = map;
    link->Next = map->Links;
    if (map->Links) map->Links->Prev = link;
    map->Links = link;
}

// The new link is bound to the map but the actor does not know it yet; the caller stores it in
// CellLink.
CellMap_ActorLink* CellMapNewLink(CellMap* map, kvActor* actor) {
    CellMap_ActorLink* link = new (std::nothrow) CellMap_ActorLink{};
    if (!link) {
        CellMapFail(__LINE__, "CellMap : out of memory for an actor link");
        return nullptr;
    }
    link->Actor = actor;
    CellMapBind(link, map);
    return link;
}

void CellMapFreeLink(kvActor* actor) {
    CellMap_ActorLink* link = actor->CellLink;
    if (!link) return;
    // Removal must come first, since it finds the cells through CellLink and link->Cells, both of
    // which are gone afterwards.
    CellMap_RemoveActor(actor);
    CellMapUnbind(link);
    delete[] link->Cells;
    delete link;
    actor->CellLink = nullptr;
}

}  // namespace

CellMap* CellMap_Create(kvWorld* World, const kvVector3* BoxMin, const kvVector3* BoxMax, float CellSize) {
    if (!BoxMin || !BoxMax) {
        CellMapFail(__LINE__, "CellMap_Create : no box");
        return nullptr;
    }
    // A zero, negative or non-finite size has no grid.
    if (!(CellSize > 0.0f) || !std::isfinite(CellSize)) {
        CellMapFail(__LINE__, "CellMap_Create : bad cell size");
        return nullptr;
    }
    const std::int32_t cellsX = CellMapAxisCells(BoxMin->X, BoxMax->X, CellSize);
    const std::int32_t cellsZ = CellMapAxisCells(BoxMin->Z, BoxMax->Z, CellSize);
    if (cellsX == 0 || cellsZ == 0) {
        CellMapFail(__LINE__, "CellMap_Create : the box cannot be divided into cells");
        return nullptr;
    }
    // Multiplied in 64 bits: 50000 by 50000 cells is 2500000000, which would overflow int32 before
    // it could be refused.
    const std::int64_t count = static_cast<std::int64_t>(cellsX) * cellsZ;
    if (count > std::numeric_limits<std::int32_t>::max() ||
        static_cast<std::uint64_t>(count) > std::numeric_limits<std::size_t>::max() / sizeof(CellMap_Cell)) {
        CellMapFail(__LINE__, "CellMap_Create : too many cells");
        return nullptr;
    }
    CellMap* map = new (std::nothrow) CellMap{};
    if (!map) {
        CellMapFail(__LINE__, "CellMap_Create : out of memory");
        return nullptr;
    }
    // The trailing () clears the cells, so each starts with no array and the first append
    // allocates it.
    map->Cells = new (std::nothrow) CellMap_Cell[static_cast<std::size_t>(count)]();
    if (!map->Cells) {
        delete map;
        CellMapFail(__LINE__, "CellMap_Create : out of memory for the cells");
        return nullptr;
    }
    map->CellsX = cellsX;
    map->CellsZ = cellsZ;
    map->CellSize = CellSize;
    map->BoxMin = *BoxMin;
    map->BoxMax = *BoxMax;
    // The world is used only to reach its lock and is not owned; with a null World the map works
    // without locking.
    map->World = World;
    for (std::int32_t z = 0; z < cellsZ; ++z) {
        for (std::int32_t x = 0; x < cellsX; ++x) {
            CellMap_Cell& cell = map->Cells[static_cast<std::int64_t>(x) + static_cast<std::int64_t>(cellsX) * z];
            cell.X = x;
            cell.Z = z;
        }
    }
    return map;
}

// Doubles the cell size until the grid has at most MaxCells cells. A 1000 by 1000 box with size 10
// needs 101 * 101 = 10201 cells; with MaxCells 3000, size 20 gives 51 * 51 = 2601 and is returned.
// When no size fits, CellSize comes back unchanged.
float CellMap_FitCellSize(const kvVector3* BoxMin, const kvVector3* BoxMax, float CellSize, std::int64_t MaxCells) {
    if (!BoxMin || !BoxMax || !(CellSize > 0.0f) || !std::isfinite(CellSize)) return CellSize;
    // Only a box too wide for the cells grows them: one that cannot be counted at all
    // stays refused, and one reversed by a cell or more must not pass as a smaller reversal.
    const double spanX = static_cast<double>((BoxMax->X - BoxMin->X) / CellSize);
    const double spanZ = static_cast<double>((BoxMax->Z - BoxMin->Z) / CellSize);
    if (!std::isfinite(spanX) || !std::isfinite(spanZ) || spanX <= -1.0 || spanZ <= -1.0) return CellSize;
    // The loop ends even if MaxCells can never be met, because repeated doubling reaches infinity.
    for (float size = CellSize; std::isfinite(size); size *= 2.0f) {
        const std::int64_t x = CellMapAxisCells(BoxMin->X, BoxMax->X, size);
        const std::int64_t z = CellMapAxisCells(BoxMin->Z, BoxMax->Z, size);
        if (x > 0 && z > 0 && x * z <= MaxCells) return size;
    }
    return CellSize;
}

void CellMap_Destroy(CellMap** Map) {
    if (!Map || !*Map) return;
    CellMap* map = *Map;
    const std::int64_t count = static_cast<std::int64_t>(map->CellsX) * map->CellsZ;
    // Actors still bound to the map lose their links, so that their own destruction later
    // does not reach into freed cells.
    while (CellMap_ActorLink* link = map->Links) {
        // The head moves on before the link is deleted, as link->Next cannot be read afterwards.
        map->Links = link->Next;
        if (link->Actor && link->Actor->CellLink == link) link->Actor->CellLink = nullptr;
        delete[] link->Cells;
        delete link;
    }
    for (std::int64_t i = 0; i < count; ++i) delete[] map->Cells[i].Actors;
    delete[] map->Cells;
    delete map;
    *Map = nullptr;
}

// Binds the actor to the map without putting it in a cell. The link is what lets
// kvActor_UpdateCellMapPosition place it later.
void CellMap_AttachActor(CellMap* Map, kvActor* Actor) {
    if (!Map || !Actor) return;
    // Must run before the cell array is deleted, because that array is the only record of which
    // cells hold the actor.
    CellMap_RemoveActor(Actor);
    if (!Actor->CellLink) {
        Actor->CellLink = CellMapNewLink(Map, Actor);
        if (!Actor->CellLink) return;
    }
    CellMap_ActorLink* link = Actor->CellLink;
    delete[] link->Cells;
    link->Cells = nullptr;
    link->NumCells = 0;
    CellMapBind(link, Map);
}

void CellMap_PlaceActor(CellMap* Map, kvActor* Actor, const kvVector3* Position) {
    if (!Map || !Actor || !Position) return;
    CellMapLock(Map);
    // A move is a removal followed by an append, even when the cell stays the same, so the actor
    // is never listed twice.
    CellMap_RemoveActor(Actor);
    if (!Actor->CellLink) Actor->CellLink = CellMapNewLink(Map, Actor);
    CellMap_ActorLink* link = Actor->CellLink;
    if (link) {
        // The one-slot array is kept between moves, so only the first placement after a new link
        // or an attach allocates it.
        if (link->NumCells != 1) {
            delete[] link->Cells;
            link->NumCells = 0;
            link->Cells = new (std::nothrow) CellMap_Cell*[1]();
            if (link->Cells) {
                link->NumCells = 1;
            } else {
                CellMapFail(__LINE__, "CellMap_PlaceActor : out of memory for the link");
            }
        }
        // Bound to this map even when it came from another one with its array.
        CellMapBind(link, Map);
        if (link->NumCells == 1) {
            CellMap_Cell* cell = CellMapCellOf(Map, Position);
            // A failed append stores null: the actor stays bound but is in no cell, removal skips
            // the slot, and the next placement tries again.
            link->Cells[0] = CellMapAppend(cell, Actor) ? cell : nullptr;
        }
    }
    CellMapUnlock(Map);
}

// An actor without a link is ignored, so it must have been attached or placed once before its
// moves are followed.
void kvActor_UpdateCellMapPosition(kvActor* Actor, const kvVector3* Position) {
    if (Actor && Actor->CellLink) CellMap_PlaceActor(Actor->CellLink->Map, Actor, Position);
}

// Empties the slots but keeps the link and its array, so calling it twice is harmless and the
// actor can be placed again. It takes no lock itself.
void CellMap_RemoveActor(kvActor* Actor) {
    if (!Actor || !Actor->CellLink) return;
    CellMap_ActorLink* link = Actor->CellLink;
    if (!link->Cells) return;
    for (std::int32_t i = 0; i < link->NumCells; ++i) {
        if (link->Cells[i]) CellMapTakeOut(link->Cells[i], Actor);
        link->Cells[i] = nullptr;
    }
}

void CellMap_ReleaseActor(kvActor* Actor) {
    if (Actor) CellMapFreeLink(Actor);
}

// Takes the lock itself, unlike CellMap_ReleaseActor, which frees the link without locking.
void CellMap_ReleaseActorLocked(kvActor* Actor) {
    if (!Actor || !Actor->CellLink) return;
    // Read before the link is freed, as the unlock still needs the map.
    CellMap* map = Actor->CellLink->Map;
    if (Actor->CellLink->Cells) {
        OutputDebugStringA("Released Actor from Cellmap in Actordestroy");
        OutputDebugStringA("\n");
    }
    CellMapLock(map);
    CellMapFreeLink(Actor);
    CellMapUnlock(map);
}

void CellMap_BeginQuery(CellMap_Query* Query, CellMap* Map, const kvVector3* BoxMin, const kvVector3* BoxMax) {
    if (!Query) return;
    *Query = CellMap_Query{};
    Query->Map = Map;
    if (!Map || !BoxMin || !BoxMax) return;
    // A box with NaN in it covers nothing.
    if (std::isnan(BoxMin->X) || std::isnan(BoxMin->Z) || std::isnan(BoxMax->X) || std::isnan(BoxMax->Z)) return;
    const float size = Map->CellSize;
    // The same arithmetic as CellMapCellOf, so a query and a placement agree on the cell of a
    // point.
    const std::int64_t lowX = CellMapTruncate((BoxMin->X - Map->BoxMin.X) / size);
    const std::int64_t lowZ = CellMapTruncate((BoxMin->Z - Map->BoxMin.Z) / size);
    const std::int64_t highX = CellMapTruncate((BoxMax->X - Map->BoxMin.X) / size);
    const std::int64_t highZ = CellMapTruncate((BoxMax->Z - Map->BoxMin.Z) / size);
    // One cell more on every side: actors sit by one point but their bodies reach further.
    const std::int64_t firstX = lowX - 1 > 0 ? lowX - 1 : 0;
    const std::int64_t firstZ = lowZ - 1 > 0 ? lowZ - 1 : 0;
    // With 10 cells of size 10 from 0, a box from 25 to 42 covers cells 2 to 4 and is widened to 1
    // to 5, a width of 5. A box wholly below the grid still covers cells 0 and 1, where actors
    // from outside that edge are kept.
    const std::int64_t lastX = std::min<std::int64_t>((highX > 0 ? highX : 0) + 1, Map->CellsX - 1);
    const std::int64_t lastZ = std::min<std::int64_t>((highZ > 0 ? highZ : 0) + 1, Map->CellsZ - 1);
    const std::int64_t width = lastX - firstX + 1;
    const std::int64_t depth = lastZ - firstZ + 1;
    // A box far past the other edge ends here: low 18 and high 20 on 10 cells give first 17, last
    // 9 and width -7, so the query stays empty.
    if (width <= 0 || depth <= 0) return;
    const std::int64_t cells = width * depth;
    Query->FirstX = static_cast<std::int32_t>(firstX);
    Query->FirstZ = static_cast<std::int32_t>(firstZ);
    Query->Width = static_cast<std::int32_t>(width);
    Query->Depth = static_cast<std::int32_t>(depth);
    Query->NumCells = cells > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                                        : static_cast<std::int32_t>(cells);
}

// Returns the WorldIndex of one actor per call and -1 at the end. Whole cells are walked without
// testing the box, so actors outside it can be returned too.
std::int32_t CellMap_NextActor(CellMap_Query* Query) {
    if (!Query || !Query->Map || !Query->Map->Cells) return -1;
    // A query over too many cells also gives -1 at once, just like an empty one; only NumCells
    // tells the two apart.
    if (Query->NumCells > CellMap_MaxQueryCells) return -1;
    CellMap* map = Query->Map;
    while (Query->Cell < Query->NumCells) {
        // Cell counts row by row within the query's rectangle. With FirstX 1, FirstZ 0 and Width
        // 5, Cell 7 is x = 1 + 2 = 3 and z = 0 + 1 = 1.
        const std::int32_t x = CellMapClamp(static_cast<std::int64_t>(Query->FirstX) + Query->Cell % Query->Width, map->CellsX);
        const std::int32_t z = CellMapClamp(static_cast<std::int64_t>(Query->FirstZ) + Query->Cell / Query->Width, map->CellsZ);
        CellMap_Cell& cell = map->Cells[static_cast<std::int64_t>(x) + static_cast<std::int64_t>(map->CellsX) * z];
        while (Query->Position < cell.NumActors) {
            // Position advances before the return, so the next call resumes with the following
            // actor.
            kvActor* actor = cell.Actors[Query->Position++];
            if (actor) return actor->WorldIndex;
        }
        ++Query->Cell;
        Query->Position = 0;
    }
    return -1;
}
