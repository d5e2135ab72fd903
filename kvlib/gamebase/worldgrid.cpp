/*
 * Files actors into the cells of a flat grid by position and answers range queries and
 * interest-area questions from those cells. LinkActor, the searches and the area calls turn a
 * point into a cell through CellOf, which clamps to the grid, so points outside it land in border
 * cells. Search walks a fixed table of cell offsets, nearest first, and hands matching nodes to
 * FindActors and FindActorsSorted. UpdateArea computes a new box for an area and passes it to
 * SetArea, which on a server first has flagged actors in newly covered cells send their state,
 * then stores the box.
 */
#include "gamebase/worldgrid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "gamebase/gridactor.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"

namespace {

constexpr std::int32_t WorldGridSpiralReach = 10;
// Each axis takes the 20 offsets from -10 to 9, so there are 20 * 20 = 4 * 10 * 10 = 400 steps.
constexpr std::size_t WorldGridSpiralSteps = 4 * WorldGridSpiralReach * WorldGridSpiralReach;

// Every offset from -10 to 9 on both axes by squared length, then dx, then dz. The last
// (-10, -10) keeps its dx but is pushed out of every grid, so it is never visited.
constexpr std::array<WORLDGRIDOFFSET, WorldGridSpiralSteps + 1> WorldGridBuildSpiral() {
    std::array<WORLDGRIDOFFSET, WorldGridSpiralSteps + 1> table{};
    std::size_t n = 0;
    for (std::int32_t dx = -WorldGridSpiralReach; dx < WorldGridSpiralReach; ++dx)
        for (std::int32_t dz = -WorldGridSpiralReach; dz < WorldGridSpiralReach; ++dz) table[n++] = {dx, dz};
    // Squared lengths keep the comparison in integers. The ties on dx and dz make the order total,
    // so the visiting order does not depend on how std::sort treats equal elements.
    std::sort(table.begin(), table.begin() + WorldGridSpiralSteps, [](const WORLDGRIDOFFSET& a, const WORLDGRIDOFFSET& b) {
        const std::int32_t la = a.dx * a.dx + a.dz * a.dz, lb = b.dx * b.dx + b.dz * b.dz;
        if (la != lb) return la < lb;
        if (a.dx != b.dx) return a.dx < b.dx;
        return a.dz < b.dz;
    });
    // Only (-10, -10) has the largest squared length, 200, so it is sure to be the last entry
    // after the sort.
    table[WorldGridSpiralSteps - 1].dz = WORLDGRID_SPIRALEND;
    // Search stops on dx alone, so this extra entry is what ends the walk when the range does not
    // end it sooner.
    table[WorldGridSpiralSteps] = {WORLDGRID_SPIRALEND, WORLDGRID_SPIRALEND};
    return table;
}

// Built at compile time, so the table is ready before any constructor of a static object runs.
constexpr std::array<WORLDGRIDOFFSET, WorldGridSpiralSteps + 1> WorldGridSpiral = WorldGridBuildSpiral();

// Cells along one axis: 1 + the size in cells, truncated. Zero or fewer means a size the
// grid cannot cover; more than fit an index means more cells than can be had.
std::int64_t WorldGridCellsAlong(float size, float cellSize) {
    const float cells = size / cellSize;
    if (std::isnan(cells)) return 0;
    // Tested before the cast, because converting a float too large for the integer type is
    // undefined. The huge result then fails the constructor's cell limit.
    if (cells >= 2147483647.0f) return INT64_MAX;
    // A size of 32000 with cells of 1000 gives 1 + 32 = 33 cells; the extra one takes points on
    // the far edge.
    return 1 + static_cast<std::int64_t>(cells);
}

// Truncated and clamped; NaN lands in cell 0.
std::int32_t WorldGridCellCoordinate(float offset, std::int32_t count) {
    if (!(offset >= 0.0f)) return 0;
    // Compared as floats first, so that a far-off point never reaches the cast to a 32-bit
    // integer.
    if (offset >= static_cast<float>(count - 1)) return count - 1;
    // For very large counts the float of count - 1 may have been rounded up, so the integer result
    // is limited once more.
    return std::min(static_cast<std::int32_t>(offset), count - 1);
}

bool WorldGridInBox(std::int32_t x, std::int32_t y, std::int32_t z, const WORLDGRIDAREA& box) {
    return x >= box.minX && x < box.maxX && y >= box.minY && y < box.maxY && z >= box.minZ && z < box.maxZ;
}

}  // namespace

std::span<const WORLDGRIDOFFSET> WorldGrid_SpiralTable() { return WorldGridSpiral; }

WORLDGRID::WORLDGRID(HOSTCONTEXT* context, const kvVector3& centre, float sizeX, float sizeY, float sizeZ)
    : context(context) {
    (void)sizeY;  // one layer of cells, whatever the height
    // For the 32000 unit world centred on zero, the origin is -16000 and there are 33 cells along
    // X and Z; a point at X = 0 falls in cell 16.
    const std::int64_t alongX = WorldGridCellsAlong(sizeX, cellSize);
    const std::int64_t alongZ = WorldGridCellsAlong(sizeZ, cellSize);
    if (alongX < 1 || alongZ < 1)
        throw EXCEPTION("WORLDGRID : Bad grid size %f x %f", static_cast<double>(sizeX), static_cast<double>(sizeZ));
    // Cell indices are 32-bit, so a grid of more cells than that is out of reach too.
    if (alongX > INT32_MAX || alongZ > INT32_MAX || alongX * alongZ > INT32_MAX)
        throw EXCEPTION("WORLDGRID : Not enough memory for grid");
    countX = static_cast<std::int32_t>(alongX);
    countY = 1;
    countZ = static_cast<std::int32_t>(alongZ);
    origin = {centre.X - sizeX / 2.0f, centre.Y - sizeY / 2.0f, centre.Z - sizeZ / 2.0f};
    try {
        cells.resize(static_cast<std::size_t>(countX) * static_cast<std::size_t>(countY) *
                     static_cast<std::size_t>(countZ));
        // The array form of make_unique zeroes the elements, so the areas start inactive with
        // empty boxes.
        areas = std::make_unique<WORLDGRIDAREA[]>(AreaCount);
    } catch (const std::bad_alloc&) {
        throw EXCEPTION("WORLDGRID : Not enough memory for grid");
    }
    if (!IsServer()) {
        // Equal minimum and maximum hold no cell, so the first UpdateArea finds the point outside
        // and centres a fresh box on it.
        areas[0] = {-1024, -1024, -1024, -1024, -1024, -1024, 1};
    }
}

WORLDGRID::~WORLDGRID() {
    // Actors may outlive the grid; they keep no links into the lists freed here.
    for (const std::unique_ptr<LIST>& head : cells)
        if (head)
            while (head->next) head->next->Unlink();
}

bool WORLDGRID::IsServer() const { return context && context->isServer; }

WORLDGRID::Cell WORLDGRID::CellOf(const kvVector3& point) const {
    return {WorldGridCellCoordinate((point.X - origin.X) / cellSize, countX),
            WorldGridCellCoordinate((point.Y - origin.Y) / cellSize, countY),
            WorldGridCellCoordinate((point.Z - origin.Z) / cellSize, countZ)};
}

bool WORLDGRID::LinkActor(WORLDGRIDWA* node, float range, const kvVector3& position) {
    if (!node) return false;
    // A node sits in one list at a time, so it leaves its old cell first; calling this again is
    // how an actor moves.
    node->Unlink();
    const Cell cell = CellOf(position);
    // Cells are stored x first, then y, then z: with 33 by 1 by 33 cells, cell (16, 0, 16) is
    // entry 16 + 33 * 16 = 544.
    std::unique_ptr<LIST>& head = cells[static_cast<std::size_t>(cell.x + countX * (cell.y + countY * cell.z))];
    if (!head) head = std::make_unique<LIST>();
    head->InsertAfter(node);
    node->range = range;
    // The position is kept unclamped, so distances stay true even for an actor filed in a border
    // cell.
    node->position = position;
    return true;
}

// Calls visit(node, distance) for each match, nearest cells first, until visit answers
// false or the spiral has passed the range. The point's cell is taken whole, so each
// cell is visited once and the border cells are reached from any point beside them.
template <class Visit>
void WORLDGRID::Search(const kvVector3& point, std::uint32_t typeMask, float range, Visit&& visit) const {
    const Cell centre = CellOf(point);
    const float reach = range / cellSize;
    // The table ends 10 cells out (9 on the positive side), so nodes beyond that are not visited
    // however large the range is.
    for (const WORLDGRIDOFFSET* step = WorldGridSpiral.data(); step->dx != WORLDGRID_SPIRALEND; ++step) {
        const std::int32_t x = centre.x + step->dx, z = centre.z + step->dz;
        if (x >= 0 && x < countX && z >= 0 && z < countZ) {
            if (const LIST* head = ListAt(x, centre.y, z)) {
                for (LIST* walk = head->next; walk; walk = walk->next) {
                    auto* node = static_cast<WORLDGRIDWA*>(walk);
                    // Every requested bit must be present; a typeMask of 0 therefore accepts all
                    // nodes.
                    if ((node->typeMask & typeMask) != typeMask) continue;
                    const float distance = std::fabs(point.Y - node->position.Y) +
                                           std::fabs(point.X - node->position.X) +
                                           std::fabs(point.Z - node->position.Z);
                    // The comparison is strict: a node exactly at the range is left out, and a
                    // range of 0 finds nothing.
                    if (distance < range && !visit(node, distance)) return;
                }
            }
        }
        const float steps = std::sqrt(static_cast<float>(step->dx * step->dx + step->dz * step->dz));
        // Points in two cells can be nearer than the cell offset by up to the square root of 2,
        // about 1.42 cells, so 1.5 is allowed before stopping. With a range of 2000 the reach is
        // 2: offsets up to squared length 10 are visited, and the first of squared length 13 ends
        // the walk, since 3.61 - 1.5 is above 2.
        if (steps - 1.5f > reach) return;
    }
}

int WORLDGRID::FindActors(const kvVector3& point, std::uint32_t typeMask, float range, WORLDGRIDWA** out,
                          int maximum) const {
    // A null array counts as one with no room, so the result is 0.
    if (!out || maximum < 0) maximum = 0;
    int count = 0;
    Search(point, typeMask, range, [&](WORLDGRIDWA* node, float) {
        // Nearest first holds for cells, not for nodes within them, so a full array may leave out
        // a node slightly closer than one it holds.
        if (count >= maximum) return false;
        out[count++] = node;
        return true;
    });
    return count;
}

int WORLDGRID::FindActorsSorted(const kvVector3& point, std::uint32_t typeMask, float range, WORLDGRIDWA** out,
                                int maximum) const {
    if (!out || maximum <= 0) return 0;
    // Most callers ask for a few dozen; only larger requests allocate.
    constexpr int InPlace = 64;
    float inPlace[InPlace];
    std::unique_ptr<float[]> allocated;
    float* distances = inPlace;
    if (maximum > InPlace) {
        // Failure to allocate is answered with no results instead of an exception.
        allocated.reset(new (std::nothrow) float[static_cast<std::size_t>(maximum)]);
        if (!allocated) return 0;
        distances = allocated.get();
    }
    int count = 0;
    Search(point, typeMask, range, [&](WORLDGRIDWA* node, float distance) {
        // The first maximum matches in cell order are the ones sorted; later matches do not
        // displace them, even when closer.
        if (count >= maximum) return false;
        int at = count;
        // Insertion sort, moving both arrays in step. With 300 and 500 held, a new 300 shifts both
        // and takes slot 0, because >= also moves equals.
        for (; at > 0 && distances[at - 1] >= distance; --at) {
            distances[at] = distances[at - 1];
            out[at] = out[at - 1];
        }
        distances[at] = distance;
        out[at] = node;
        ++count;
        return true;
    });
    return count;
}

int WORLDGRID::GetAreasAt(BYTE* out, int maximum, const kvVector3& point) const {
    if (!out || maximum <= 0) return 0;
    const Cell cell = CellOf(point);
    int count = 0;
    for (int index = 0; index < AreaCount && count < maximum; ++index) {
        const WORLDGRIDAREA& area = areas[index];
        // The index fits a BYTE because AreaCount is 255, so the highest index is 254.
        if (area.active && WorldGridInBox(cell.x, cell.y, cell.z, area)) out[count++] = static_cast<BYTE>(index);
    }
    return count;
}

void WORLDGRID::UpdateArea(int index, const kvVector3& point) {
    const WORLDGRIDAREA* area = GetArea(index);
    if (!area) {
        LogMessage("@WWORLDGRID : UpdateArea on area %i outside 0 to %i", index, AreaCount - 1);
        return;
    }
    const Cell cell = CellOf(point);
    WORLDGRIDAREA box = *area;
    // Outside its box the area jumps: cell 16 gives 12 up to but not including 20, eight cells
    // wide.
    if (!WorldGridInBox(cell.x, cell.y, cell.z, box)) {
        box.minX = cell.x - 4;
        box.maxX = cell.x + 4;
        box.minY = cell.y;
        box.maxY = cell.y + 1;
        box.minZ = cell.z - 4;
        box.maxZ = cell.z + 4;
    } else {
        // The window follows only once the cell comes within three of an edge.
        auto follow = [](std::int32_t c, std::int32_t& min, std::int32_t& max) {
            // With a box from 12 to 20, cells 15 to 17 leave it alone; cell 14 moves it to 11 to
            // 19 and cell 18 to 13 to 21. The slack keeps an actor pacing over one cell border
            // from shifting the box each time.
            if (c < min + 3) {
                min = c - 3;
                max = c + 5;
            } else if (c >= max - 3) {
                min = c - 5;
                max = c + 3;
            }
        };
        follow(cell.x, box.minX, box.maxX);
        follow(cell.z, box.minZ, box.maxZ);
    }
    // The box is cut to the grid, so near a border it is narrower than eight cells. SetArea runs
    // even for an unchanged box, which covers no new cell and so sends nothing.
    SetArea(index, std::max(box.minX, 0), std::min(box.maxX, countX), std::max(box.minY, 0),
            std::min(box.maxY, countY), std::max(box.minZ, 0), std::min(box.maxZ, countZ));
}

void WORLDGRID::SetArea(int index, std::int32_t minX, std::int32_t maxX, std::int32_t minY, std::int32_t maxY,
                        std::int32_t minZ, std::int32_t maxZ) {
    if (index < 0 || index >= AreaCount) {
        LogMessage("@WWORLDGRID : SetArea on area %i outside 0 to %i", index, AreaCount - 1);
        return;
    }
    WORLDGRIDAREA& area = areas[index];
    if (IsServer()) {
        // Only the cells of the grid are visited, whatever bounds the caller gives.
        const std::int32_t x0 = std::max(minX, 0), x1 = std::min(maxX, countX);
        const std::int32_t y0 = std::max(minY, 0), y1 = std::min(maxY, countY);
        const std::int32_t z0 = std::max(minZ, 0), z1 = std::min(maxZ, countZ);
        for (std::int32_t z = z0; z < z1; ++z)
            for (std::int32_t y = y0; y < y1; ++y)
                for (std::int32_t x = x0; x < x1; ++x) {
                    // Cells in the old box are skipped: the station was already covered there.
                    // This needs area to hold the old bounds until the loops end, which is why the
                    // new ones are stored last.
                    if (WorldGridInBox(x, y, z, area)) continue;
                    const LIST* head = ListAt(x, y, z);
                    if (!head) continue;
                    for (LIST* walk = head->next; walk;) {
                        auto* node = static_cast<WORLDGRIDWA*>(walk);
                        walk = walk->next;  // taken first: the update may move the actor
                        // The active flag is not consulted here, so updates go out for an inactive
                        // area as well.
                        if ((node->flags & WORLDGRIDWA_SENDONAREA) && node->owner)
                            node->owner->SendUpdate(static_cast<BYTE>(index));
                    }
                }
    }
    // Stored as given, not cut to the grid; the cut above serves only the walk.
    area.minX = minX;
    area.maxX = maxX;
    area.minY = minY;
    area.maxY = maxY;
    area.minZ = minZ;
    area.maxZ = maxZ;
}

void WORLDGRID::SetAreaActive(int index, bool active) {
    if (index < 0 || index >= AreaCount) {
        LogMessage("@WWORLDGRID : SetAreaActive on area %i outside 0 to %i", index, AreaCount - 1);
        return;
    }
    // The box stays as it was, so an area switched on again covers its former cells until it is
    // moved.
    areas[index].active = active ? 1 : 0;
}

const WORLDGRIDAREA* WORLDGRID::GetArea(int index) const {
    if (index < 0 || index >= AreaCount) return nullptr;
    return &areas[index];
}
