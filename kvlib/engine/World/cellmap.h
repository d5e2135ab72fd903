// A flat grid over a world's horizontal extent that records, per cell, the actors whose
// reference point lies in it, so that drawing and collision need not test every actor.
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"

struct kvActor;
struct kvWorld;

struct CellMap_Cell {
    std::int32_t X, Z;
    std::int32_t NumActors;
    std::int32_t Capacity;
    kvActor** Actors;  // grows by doubling from 1; new places are zeroed
};

struct CellMap_ActorLink;

struct CellMap {
    std::int32_t CellsX, CellsZ;
    float CellSize;
    kvVector3 BoxMin, BoxMax;  // y is kept, not used
    CellMap_Cell* Cells;       // x runs fastest: cell (x, z) at x + CellsX * z
    kvWorld* World;            // its lock guards every change
    // Every link bound to the map, so that a map freed before its actors can unbind them
    // and no actor is left pointing into freed cells.
    CellMap_ActorLink* Links;
};

// Kept in the actor once it has been placed or attached.
struct CellMap_ActorLink {
    std::int32_t NumCells;  // 0: in no cell; 1: in one
    CellMap_Cell** Cells;   // one entry when NumCells is 1
    CellMap* Map;
    kvActor* Actor;                   // whose link it is
    CellMap_ActorLink *Next, *Prev;   // in the map's list of links
};

struct CellMap_Query {
    CellMap* Map;
    std::int32_t FirstX, FirstZ;
    std::int32_t Width, Depth;
    std::int32_t NumCells;
    std::int32_t Cell;      // current cell number
    std::int32_t Position;  // current place in that cell
};

// Worlds make theirs over model 0's box with this cell size.
constexpr float CellMap_WorldCellSize = 500.0f;
// A query over more cells than this yields nothing.
constexpr std::int32_t CellMap_MaxQueryCells = 100000;
// A world's map has at most this many cells (1.5 MB of them): below the query limit, so
// that a query over the whole map still answers.
constexpr std::int64_t CellMap_MaxWorldCells = 1 << 16;

// Null (logged) when the cell size is not a positive finite number, or the grid cannot be
// counted in int32 or allocated. A box reversed by less than a cell is one cell wide.
CellMap* CellMap_Create(kvWorld* World, const kvVector3* BoxMin, const kvVector3* BoxMax, float CellSize);
// CellSize, doubled until the grid over the box has at most MaxCells cells; CellSize as
// it is for a box no grid can count, which CellMap_Create refuses.
float CellMap_FitCellSize(const kvVector3* BoxMin, const kvVector3* BoxMax, float CellSize, std::int64_t MaxCells);
// Actors still bound to the map lose their links.
void CellMap_Destroy(CellMap** Map);
void CellMap_AttachActor(CellMap* Map, kvActor* Actor);
// Under the world lock. A cell that cannot grow leaves the actor out of every cell (logged).
void CellMap_PlaceActor(CellMap* Map, kvActor* Actor, const kvVector3* Position);
void kvActor_UpdateCellMapPosition(kvActor* Actor, const kvVector3* Position);
void CellMap_RemoveActor(kvActor* Actor);
// The caller holds the world lock.
void CellMap_ReleaseActor(kvActor* Actor);
// Takes the world lock itself; for the actor's own destruction.
void CellMap_ReleaseActorLocked(kvActor* Actor);
// The box widened by one cell on every side; a box with NaN in it covers no cell.
void CellMap_BeginQuery(CellMap_Query* Query, CellMap* Map, const kvVector3* BoxMin, const kvVector3* BoxMax);
// The next actor's index in the world's actor array, -1 at the end.
std::int32_t CellMap_NextActor(CellMap_Query* Query);
