// The world grid: square cells of 1000 units over a world's horizontal extent, each
// listing the world actors that stand in it, and the interest areas (one box of cells
// per station) that decide which stations hear of an actor.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/list.h"
#include "engine/Engine/vecmath.h"
#include "platform/win32/types.h"

struct HOSTCONTEXT;
class GRIDACTOR;

// The grid node every world actor carries. It sits in at most one cell list at a time;
// deleting it unlinks it.
class WORLDGRIDWA : public LIST {
public:
    explicit WORLDGRIDWA(GRIDACTOR* owner = nullptr) : owner(owner) {}
    WORLDGRIDWA(const WORLDGRIDWA&) = delete;
    WORLDGRIDWA& operator=(const WORLDGRIDWA&) = delete;

    GRIDACTOR* owner;
    std::uint32_t typeMask = 0;  // a copy of the owner's type mask
    // Bit 0: the owner sends its state to a station whose area newly covers it.
    std::uint32_t flags = 0;
    float range = 0.0f;             // stored by LinkActor, not read by the searches
    kvVector3 position{0, 0, 0};    // stored by LinkActor
};

// Node flag: SetArea on a server makes the owner send its update to the station.
constexpr std::uint32_t WORLDGRIDWA_SENDONAREA = 1;

// One step of the spiral search, in cells.
struct WORLDGRIDOFFSET {
    std::int32_t dx, dz;
};
// dx of the entry that ends the spiral table.
constexpr std::int32_t WORLDGRID_SPIRALEND = -9999;
// The 400 offsets nearest first, then the end marker.
std::span<const WORLDGRIDOFFSET> WorldGrid_SpiralTable();

// Bounds in cells: minimums inclusive, maximums exclusive.
struct WORLDGRIDAREA {
    std::int32_t minX, minY, minZ;
    std::int32_t maxX, maxY, maxZ;
    BYTE active;
};

class WORLDGRID {
public:
    static constexpr int AreaCount = 255;  // one per station index 0 to 254
    static constexpr float CellSize = 1000.0f;

    // Throws EXCEPTION when the cells cannot be had. On a client area 0 starts active
    // with an empty box. The context may be null (read as a client).
    WORLDGRID(HOSTCONTEXT* context, const kvVector3& centre, float sizeX, float sizeY, float sizeZ);
    ~WORLDGRID();
    WORLDGRID(const WORLDGRID&) = delete;
    WORLDGRID& operator=(const WORLDGRID&) = delete;

    // Files the node first in the cell of the position (clamped into the grid). False only for a null node.
    bool LinkActor(WORLDGRIDWA* node, float range, const kvVector3& position);
    // Nodes whose type mask holds every bit of typeMask within a Manhattan range of the
    // point, nearest cells first, at most maximum of them.
    int FindActors(const kvVector3& point, std::uint32_t typeMask, float range, WORLDGRIDWA** out, int maximum) const;
    // The same search, the output ordered by distance; equal distances latest found first.
    int FindActorsSorted(const kvVector3& point, std::uint32_t typeMask, float range, WORLDGRIDWA** out,
                         int maximum) const;
    // The indices of the active areas whose box holds the point's cell, in increasing order.
    int GetAreasAt(BYTE* out, int maximum, const kvVector3& point) const;
    // Moves the area so that the point's cell stays well inside it.
    void UpdateArea(int index, const kvVector3& point);
    // On a server, actors newly covered by the box and flagged for it send their update
    // to the area's station first. The active flag is left as it is.
    void SetArea(int index, std::int32_t minX, std::int32_t maxX, std::int32_t minY, std::int32_t maxY,
                 std::int32_t minZ, std::int32_t maxZ);
    // Which areas a server keeps active is its own business; a client has only area 0.
    void SetAreaActive(int index, bool active);

    const WORLDGRIDAREA* GetArea(int index) const;  // null outside 0 to 254
    std::int32_t GetCountX() const { return countX; }
    std::int32_t GetCountY() const { return countY; }
    std::int32_t GetCountZ() const { return countZ; }
    const kvVector3& GetOrigin() const { return origin; }

private:
    struct Cell {
        std::int32_t x, y, z;
    };
    bool IsServer() const;
    Cell CellOf(const kvVector3& point) const;
    LIST* ListAt(std::int32_t x, std::int32_t y, std::int32_t z) const {
        return cells[static_cast<std::size_t>(x + countX * (y + countY * z))].get();
    }
    template <class Visit>
    void Search(const kvVector3& point, std::uint32_t typeMask, float range, Visit&& visit) const;

    HOSTCONTEXT* context;
    std::int32_t countX = 0, countY = 0, countZ = 0;
    float cellSize = CellSize;
    kvVector3 origin{0, 0, 0};
    std::vector<std::unique_ptr<LIST>> cells;  // list heads, made when a cell is first used
    std::unique_ptr<WORLDGRIDAREA[]> areas;
};
