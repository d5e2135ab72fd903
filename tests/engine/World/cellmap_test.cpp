/*
 * Exercises a grid of cells laid over a world's x/z plane, through which actors are found by box.
 * Placing an actor gives it a link that names its map and the cell holding it; a query turns a box
 * into a range of cells and walks them, answering world indexes until -1. Links point into the map
 * and cells point back at actors, so the tests keep both sides in step through moving, attaching,
 * removal, release and destruction of the map. The fixture shares one world, one map and a list of
 * owned actors, and the remaining tests cover refused grids, bad input and the world's lock.
 */
#include "engine/World/cellmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/Actor/actor.h"
#include "engine/World/world.h"
#include "platform/win32/kernel.h"
#include "tests/support/engineerrors.h"
#include "tests/support/scoped_env.h"
#include "tests/support/testactors.h"
#include "tests/support/threadrun.h"

namespace {

constexpr float CellMapInf = std::numeric_limits<float>::infinity();
const float CellMapNaN = std::nanf("");

TestActorDef g_cellMapDef;

// A 3 x 3 map of 500-unit cells over (0, 0) .. (1000, 1000) in the empty world, whose
// lock is made.
class CellMapTest : public ::testing::Test {
protected:
    // A fatal assertion here makes gtest skip the test body but still run TearDown. LockMade is
    // checked because the lock test enters world->Lock directly.
    void SetUp() override {
        world = kvWorld_WorldCreate(nullptr, 0);
        ASSERT_NE(world, nullptr);
        ASSERT_TRUE(world->LockMade);
        map = MakeMap({0, 0, 0}, {1000, 0, 1000});
        ASSERT_NE(map, nullptr);
    }
    void TearDown() override {
        // Actors first: an attached actor's link still names the map.
        for (kvActor* actor : actors) kvActor_Destroy(&actor);
        // The world goes last because the map keeps a pointer to it. A test that has already
        // destroyed the map leaves null in this pointer, which the call accepts.
        CellMap_Destroy(&map);
        kvWorld_Free(world);
    }

    // The cell count per axis is the span divided by the size, truncated, plus one: 1000 / 500 + 1
    // = 3, hence the fixture's 3 x 3 map.
    CellMap* MakeMap(kvVector3 low, kvVector3 high, float size = 500.0f) {
        return CellMap_Create(world, &low, &high, size);
    }
    // WorldIndex is the actor's position in creation order, so a test can write expected query
    // answers as 0, 1, 2 and so on. The list owns the actor: a test that destroys one itself must
    // also take it out of the list, or TearDown would destroy it again.
    kvActor* NewActor() {
        kvActor* actor = TestActor_Create(g_cellMapDef.Def());
        EXPECT_NE(actor, nullptr);
        actor->WorldIndex = static_cast<std::int32_t>(actors.size());
        actors.push_back(actor);
        return actor;
    }
    // The height of 123 lies outside the fixture map's flat y range of 0 to 0, so each placement
    // also shows that y has no say in the choice of cell.
    void Place(kvActor* actor, float x, float z, CellMap* into = nullptr) {
        const kvVector3 at{x, 123.0f, z};
        CellMap_PlaceActor(into ? into : map, actor, &at);
    }
    // Cells are stored row by row with x running fastest: in the 3-wide map, cell (1, 1) is entry
    // 1 + 3 * 1 = 4. The coordinates must lie inside the grid. Cells holds pointers, so the
    // reference names the very cell that links point to.
    CellMap_Cell& Cell(std::int32_t x, std::int32_t z, CellMap* of = nullptr) {
        CellMap* m = of ? of : map;
        return m->Cells[x + m->CellsX * z];
    }
    // The world indexes a query answers, in order.
    std::vector<std::int32_t> Query(kvVector3 low, kvVector3 high, CellMap* of = nullptr) {
        CellMap_Query query;
        CellMap_BeginQuery(&query, of ? of : map, &low, &high);
        std::vector<std::int32_t> found;
        for (std::int32_t index = CellMap_NextActor(&query); index >= 0; index = CellMap_NextActor(&query)) {
            found.push_back(index);
            if (found.size() > 10000) break;  // a runaway walk is a failure, not a hang
        }
        return found;
    }
    // Removal reorders a cell's array, so tests that care only about which actors are found
    // compare sorted copies.
    std::vector<std::int32_t> Sorted(std::vector<std::int32_t> v) {
        std::sort(v.begin(), v.end());
        return v;
    }

    kvWorld* world = nullptr;
    CellMap* map = nullptr;
    std::vector<kvActor*> actors;
};

// The expected counts matter only where a grid is made; the rows of refused grids leave them at 0.
struct CellMapGridCase {
    kvVector3 low, high;
    float size;
    std::int32_t cellsX, cellsZ;
};

// Each count follows from truncating and adding one: 999.9 / 500 gives 1 + 1 = 2, and 1500 / 500
// gives 3 + 1 = 4. A span of -50 over 500 is -0.1, which truncates to 0 and still yields one cell.
TEST_F(CellMapTest, CountsCellsFromTheBoxAndNumbersThem) {
    const CellMapGridCase cases[] = {
        {{0, 0, 0}, {1000, 0, 1000}, 500, 3, 3},          // an exact multiple gets one more
        {{0, 0, 0}, {999.9f, 0, 1500}, 500, 2, 4},
        {{-250, -9, -250}, {250, 9, 250}, 500, 2, 2},
        {{7, 0, 7}, {7, 0, 7}, 500, 1, 1},                // a flat box is one cell
        {{0, 0, 0}, {10, 0, 3}, 1, 11, 4},
        {{100, 0, 100}, {50, 0, 100}, 500, 1, 1},         // reversed by less than a cell truncates to 0
    };
    for (const CellMapGridCase& c : cases) {
        CellMap* grid = CellMap_Create(world, &c.low, &c.high, c.size);
        ASSERT_NE(grid, nullptr) << c.high.X;
        EXPECT_EQ(grid->CellsX, c.cellsX) << c.high.X;
        EXPECT_EQ(grid->CellsZ, c.cellsZ) << c.high.Z;
        EXPECT_EQ(grid->CellSize, c.size);
        EXPECT_EQ(grid->World, world);
        // Height is kept as given even though it takes no part in the counting.
        EXPECT_EQ(grid->BoxMin.Y, c.low.Y);
        EXPECT_EQ(grid->BoxMax.Y, c.high.Y);
        for (std::int32_t z = 0; z < grid->CellsZ; ++z) {
            for (std::int32_t x = 0; x < grid->CellsX; ++x) {
                const CellMap_Cell& cell = Cell(x, z, grid);
                EXPECT_EQ(cell.X, x);
                EXPECT_EQ(cell.Z, z);
                EXPECT_EQ(cell.NumActors, 0);
                EXPECT_EQ(cell.Capacity, 0);
                EXPECT_EQ(cell.Actors, nullptr);
            }
        }
        CellMap_Destroy(&grid);
        EXPECT_EQ(grid, nullptr);
    }
}

// Both the count on each axis and the product of the two must fit in int32. For 25e6 / 500 + 1 =
// 50001 cells a side, the product is 2,500,100,001, above 2,147,483,647. A span of -5000 would
// count to -10 + 1 = -9 cells, so it is refused too.
TEST_F(CellMapTest, RefusesAGridThatCannotBeCounted) {
    const CellMapGridCase cases[] = {
        {{-1e30f, 0, 0}, {1e30f, 0, 1000}, 500, 0, 0},    // more cells along x than int32 holds
        {{0, 0, -1e30f}, {1000, 0, 1e30f}, 500, 0, 0},    // the same along z
        {{0, 0, 0}, {25e6f, 0, 25e6f}, 500, 0, 0},        // 50001 x 50001: each fits, the product does not
        {{0, 0, 0}, {46340, 0, 46341}, 1, 0, 0},          // 46341 x 46342, just past 2^31 - 1
        {{0, 0, 0}, {1000, 0, 1000}, 1e-30f, 0, 0},       // a size too small
        {{0, 0, 0}, {1000, 0, 1000}, 0, 0, 0},
        {{0, 0, 0}, {1000, 0, 1000}, -500, 0, 0},
        {{0, 0, 0}, {1000, 0, 1000}, CellMapNaN, 0, 0},
        {{0, 0, 0}, {1000, 0, 1000}, CellMapInf, 0, 0},
        {{0, 0, 0}, {CellMapNaN, 0, 1000}, 500, 0, 0},
        {{0, 0, -CellMapInf}, {1000, 0, 1000}, 500, 0, 0},
        {{-CellMapInf, 0, 0}, {CellMapInf, 0, 1000}, 500, 0, 0},
        {{5000, 0, 0}, {0, 0, 1000}, 500, 0, 0},          // reversed by more than a cell
        {{1e30f, 0, 0}, {-1e30f, 0, 1000}, 500, 0, 0},    // reversed too far to convert to a count
        {{-3.4e38f, 0, 0}, {3.4e38f, 0, 1000}, 500, 0, 0}, // the span itself overflows
    };
    for (const CellMapGridCase& c : cases) {
        // Made anew for each case, so the count below shows exactly one logged error per refused
        // grid.
        testsupport::EngineErrors errors;
        CellMap* grid = CellMap_Create(world, &c.low, &c.high, c.size);
        EXPECT_EQ(grid, nullptr) << c.low.X << " " << c.high.X << " " << c.low.Z << " " << c.high.Z << " " << c.size;
        EXPECT_EQ(errors.Count(), 1);
        CellMap_Destroy(&grid);
    }
    const kvVector3 low{0, 0, 0};
    EXPECT_EQ(CellMap_Create(world, &low, nullptr, 500), nullptr);
    EXPECT_EQ(CellMap_Create(world, nullptr, &low, 500), nullptr);
}

// The size doubles until the cell count fits the bound. With a bound of 1, size 500 gives 9 cells,
// 1000 gives 4 and 2000 gives 1. For the 1e9 span, 500 * 2^18 still needs 8 columns, while 500 *
// 2^19 = 262,144,000 needs 4. Input for which no doubling helps comes back with its size
// unchanged.
TEST_F(CellMapTest, FittingTheCellSizeDoublesItOnlyForABoxTooWideForTheBound) {
    const struct {
        kvVector3 low, high;
        std::int64_t maxCells;
        float size;
    } cases[] = {
        {{0, 0, 0}, {1000, 0, 1000}, 9, 500},       // 3 x 3 fits
        {{0, 0, 0}, {1000, 0, 1000}, 8, 1000},      // 2 x 2 at 1000
        {{0, 0, 0}, {1000, 0, 1000}, 1, 2000},
        {{0, 9, 0}, {1e9f, -9, 10}, 4, 500.0f * (1 << 19)},  // 4 x 1; y plays no part
        {{5000, 0, 0}, {0, 0, 1000}, 1, 500},       // reversed by cells: left to be refused
        {{0, 0, 0}, {CellMapNaN, 0, 1000}, 1, 500},
        {{-3e38f, 0, 0}, {3e38f, 0, 1000}, 1, 500}, // a span no float holds
        {{0, 0, 0}, {1000, 0, 1000}, 0, 500},       // no grid is small enough
    };
    for (const auto& c : cases) {
        // Exact comparison is right for these floats: doubling changes only the exponent, so no
        // rounding creeps in.
        EXPECT_EQ(CellMap_FitCellSize(&c.low, &c.high, 500, c.maxCells), c.size) << c.high.X << " " << c.maxCells;
    }
    const kvVector3 low{0, 0, 0};
    EXPECT_EQ(CellMap_FitCellSize(&low, nullptr, 500, 1), 500);
    // Zero stays zero however often it is doubled, so it must be returned at once instead of
    // looped on.
    EXPECT_EQ(CellMap_FitCellSize(&low, &low, 0, 1), 0);
}

struct CellMapPointCase {
    float x, z;
    std::int32_t cellX, cellZ;
};

// A cell includes its low edge and not its high one: 499.9 falls in column 0 and 500 in column 1.
// The extra cell from the count takes the box's maximum, 1000 / 500 = 2. Beyond that the index is
// clamped, so 5000 / 500 = 10 becomes 2.
TEST_F(CellMapTest, PlacesEachPointInItsCellAndOutsidersInTheNearestBorderCell) {
    const CellMapPointCase cases[] = {
        {0, 0, 0, 0},
        {499.9f, 500, 0, 1},
        {500, 499.9f, 1, 0},
        {1000, 1000, 2, 2},       // the box's maximum
        {-100, -100, 0, 0},
        {5000, 20, 2, 0},
        {250, 5000, 0, 2},
        {-1e30f, 1e30f, 0, 2},
        {3.4e38f, -3.4e38f, 2, 0},
        {CellMapInf, -CellMapInf, 2, 0},
        {CellMapNaN, 750, 0, 1},         // no place along x: the first column
    };
    for (const CellMapPointCase& c : cases) {
        kvActor* actor = NewActor();
        Place(actor, c.x, c.z);
        ASSERT_NE(actor->CellLink, nullptr);
        EXPECT_EQ(actor->CellLink->Map, map);
        ASSERT_EQ(actor->CellLink->NumCells, 1);
        CellMap_Cell& expected = Cell(c.cellX, c.cellZ);
        EXPECT_EQ(actor->CellLink->Cells[0], &expected) << c.x << ", " << c.z;
        ASSERT_EQ(expected.NumActors, 1) << c.x << ", " << c.z;
        EXPECT_EQ(expected.Actors[0], actor);
        // Several cases share a border cell, and each expects to find exactly one actor there, so
        // the cell has to be emptied before the next case.
        CellMap_RemoveActor(actor);
        EXPECT_EQ(expected.NumActors, 0);
    }
}

TEST_F(CellMapTest, PlacingTwiceInOneCellKeepsOneEntryAndMovingLeavesTheOldCell) {
    kvActor* actor = NewActor();
    Place(actor, 100, 100);
    CellMap_Cell** array = actor->CellLink->Cells;
    Place(actor, 400, 300);
    EXPECT_EQ(Cell(0, 0).NumActors, 1);
    EXPECT_EQ(Cell(0, 0).Capacity, 1);
    EXPECT_EQ(actor->CellLink->Cells, array);  // the link's array is reused
    Place(actor, 900, 600);
    EXPECT_EQ(Cell(0, 0).NumActors, 0);
    // The vacated place is cleared, not just left beyond the count.
    EXPECT_EQ(Cell(0, 0).Actors[0], nullptr);
    ASSERT_EQ(Cell(1, 1).NumActors, 1);
    EXPECT_EQ(Cell(1, 1).Actors[0], actor);
    EXPECT_EQ(actor->CellLink->Cells[0], &Cell(1, 1));
    EXPECT_EQ(Query({0, 0, 0}, {1000, 0, 1000}), std::vector<std::int32_t>{0});
}

// Capacity goes from 0 to 1 and then doubles whenever the array is full: the third actor takes it
// from 2 to 4, the fifth to 8 and the ninth to 16. Earlier entries keep their order across each
// growth.
TEST_F(CellMapTest, CellArraysGrowByDoublingWithZeroedPlaces) {
    const std::int32_t capacities[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (std::int32_t n = 0; n < 9; ++n) {
        Place(NewActor(), 10, 10);
        CellMap_Cell& cell = Cell(0, 0);
        EXPECT_EQ(cell.NumActors, n + 1);
        EXPECT_EQ(cell.Capacity, capacities[n]);
        for (std::int32_t i = 0; i <= n; ++i) EXPECT_EQ(cell.Actors[i], actors[i]);
        for (std::int32_t i = n + 1; i < cell.Capacity; ++i) EXPECT_EQ(cell.Actors[i], nullptr);
    }
}

TEST_F(CellMapTest, ACellThatCannotGrowLeavesTheActorOutAndLogs) {
    kvActor* first = NewActor();
    Place(first, 10, 10);
    // Pretend the cell holds as many actors as its count can double to.
    CellMap_Cell& cell = Cell(0, 0);
    // The copy keeps the real array pointer and counts. It must be put back before anything walks
    // the cell, since the real array has room for one actor only.
    const CellMap_Cell kept = cell;
    // With count equal to capacity the cell looks full, so placing must grow it. Doubling
    // 0x40000001 gives 0x80000002, past the int32 maximum of 0x7fffffff.
    cell.Capacity = cell.NumActors = 0x40000001;
    kvActor* late = NewActor();
    testsupport::EngineErrors errors;
    Place(late, 20, 20);
    EXPECT_EQ(errors.Count(), 1);
    ASSERT_NE(late->CellLink, nullptr);
    // The link exists, but its place is empty: the actor belongs to the map without being in a
    // cell, and queries do not find it.
    EXPECT_EQ(late->CellLink->Cells[0], nullptr);
    EXPECT_EQ(cell.NumActors, 0x40000001);
    cell = kept;
    EXPECT_EQ(Query({0, 0, 0}, {1000, 0, 1000}), std::vector<std::int32_t>{0});
    // Placed anew once there is room: the link's place is used again.
    Place(late, 600, 20);
    EXPECT_EQ(late->CellLink->Cells[0], &Cell(1, 0));
    EXPECT_EQ(Sorted(Query({0, 0, 0}, {1000, 0, 1000})), (std::vector<std::int32_t>{0, 1}));
}

// Filling the hole with the last entry avoids shifting the rest: [a, b, c] without a becomes [c,
// b, null]. The order of actors in a cell is therefore not stable across removals.
TEST_F(CellMapTest, RemovalMovesTheCellsLastActorIntoThePlace) {
    kvActor* a = NewActor();
    kvActor* b = NewActor();
    kvActor* c = NewActor();
    for (kvActor* actor : {a, b, c}) Place(actor, 600, 600);
    CellMap_Cell& cell = Cell(1, 1);
    CellMap_RemoveActor(a);
    ASSERT_EQ(cell.NumActors, 2);
    EXPECT_EQ(cell.Actors[0], c);
    EXPECT_EQ(cell.Actors[1], b);
    EXPECT_EQ(cell.Actors[2], nullptr);
    EXPECT_EQ(cell.Capacity, 4);  // arrays only grow
    // The link keeps its one place, cleared, for the next placement.
    ASSERT_NE(a->CellLink, nullptr);
    CellMap_Cell** array = a->CellLink->Cells;
    EXPECT_EQ(a->CellLink->NumCells, 1);
    EXPECT_EQ(array[0], nullptr);
    CellMap_RemoveActor(a);  // a second removal changes nothing
    EXPECT_EQ(cell.NumActors, 2);
    // c now sits at index 0, where the first removal moved it, so this removal has to work from
    // its present place. b then moves down from index 1.
    CellMap_RemoveActor(c);
    ASSERT_EQ(cell.NumActors, 1);
    EXPECT_EQ(cell.Actors[0], b);
    Place(a, 100, 900);
    EXPECT_EQ(a->CellLink->Cells, array);
    EXPECT_EQ(Sorted(Query({0, 0, 0}, {1000, 0, 1000})), (std::vector<std::int32_t>{0, 1}));
}

TEST_F(CellMapTest, WholeMapQueryReturnsEveryPlacedActorOnce) {
    // Several actors share cells, some sit outside the box; a few are moved.
    const float points[][2] = {{0, 0},     {10, 10},  {999, 999}, {500, 500}, {-50, 2000}, {2000, -50},
                               {400, 700}, {750, 250}, {750, 260}, {1000, 0},  {0, 1000},  {300, 300}};
    for (const auto& p : points) Place(NewActor(), p[0], p[1]);
    Place(actors[1], 900, 900);
    Place(actors[4], 10, 10);
    // Repeating the same placement must not add a second entry, or the index would appear twice in
    // the answers.
    Place(actors[4], 10, 10);
    std::vector<std::int32_t> expected;
    for (const kvActor* actor : actors) expected.push_back(actor->WorldIndex);
    EXPECT_EQ(Sorted(Query({0, 0, 0}, {1000, 0, 1000})), expected);
    EXPECT_EQ(Sorted(Query({-1e9f, 0, -1e9f}, {1e9f, 0, 1e9f})), expected);  // a box past every side
    // The answer is each actor's place in the world's actor array.
    actors[3]->WorldIndex = 77;
    expected[3] = 77;
    EXPECT_EQ(Sorted(Query({0, 0, 0}, {1000, 0, 1000})), Sorted(expected));
}

// Worked on the first window: 1100 and 1400 both fall in cell 2, which widens to 1 .. 3. From 1900
// to 100, the first cell is 3 - 1 = 2 and the last 0 + 1 = 1, so the range is empty. The two outer
// sides differ: a box before the map still reaches columns 0 and 1, while one far past it finds
// nothing.
TEST_F(CellMapTest, QueryWidensTheBoxByOneCellOnEverySide) {
    // 5 x 5 cells over (0, 0) .. (2000, 2000), one actor at the middle of each.
    CellMap* grid = MakeMap({0, 0, 0}, {2000, 0, 2000});
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->CellsX, 5);
    std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> cellOf;
    for (std::int32_t z = 0; z < 5; ++z) {
        for (std::int32_t x = 0; x < 5; ++x) {
            kvActor* actor = NewActor();
            Place(actor, x * 500 + 250.0f, z * 500 + 250.0f, grid);
            cellOf[actor->WorldIndex] = {x, z};
        }
    }
    struct QueryWindow {
        kvVector3 low, high;
        std::int32_t firstX, lastX, firstZ, lastZ;  // cells expected, -1: none
    } windows[] = {
        {{1100, 0, 1100}, {1400, 0, 1400}, 1, 3, 1, 3},   // one cell widens to nine
        {{100, 0, 100}, {200, 0, 200}, 0, 1, 0, 1},       // clipped at the low sides
        {{1900, 0, 1900}, {1950, 0, 1950}, 2, 4, 2, 4},   // and at the high sides
        {{600, 0, 1600}, {1400, 0, 1700}, 0, 3, 2, 4},
        {{-5000, 0, 600}, {-4000, 0, 700}, 0, 1, 0, 2},   // wholly before the map: its first columns
        {{9000, 0, 600}, {9500, 0, 700}, -1, -1, -1, -1}, // wholly past it: nothing
        {{1400, 0, 1400}, {1100, 0, 1100}, 1, 3, 1, 3},   // reversed by less than a cell
        {{1900, 0, 100}, {100, 0, 100}, -1, -1, -1, -1},  // reversed by more
        {{CellMapNaN, 0, 100}, {100, 0, 100}, -1, -1, -1, -1},
    };
    for (const QueryWindow& w : windows) {
        std::vector<std::int32_t> expected;
        for (std::int32_t z = 0; z < 5; ++z) {
            for (std::int32_t x = 0; x < 5; ++x) {
                if (w.firstX < 0 || x < w.firstX || x > w.lastX || z < w.firstZ || z > w.lastZ) continue;
                // Actors were created in the same order, so this number equals the WorldIndex of
                // the cell's actor. The result is compared unsorted, which pins the walking order
                // as well.
                expected.push_back(x + 5 * z);  // walked x fastest, row by row
            }
        }
        EXPECT_EQ(Query(w.low, w.high, grid), expected) << w.low.X << " " << w.low.Z;
    }
    // The loop destroys through a copy of each pointer, so the list still holds the old values and
    // must be cleared before TearDown goes through it.
    for (kvActor* actor : actors) kvActor_Destroy(&actor);
    actors.clear();
    CellMap_Destroy(&grid);
}

// The limit counts the cells in the clipped range, not the actors found. The whole grid is 160,000
// cells, too many. Rows 0 .. 249 are 250 * 400 = 100,000, still allowed, and one more row makes
// 100,400.
TEST_F(CellMapTest, QueryOverMoreThanAHundredThousandCellsYieldsNothing) {
    // 400 x 400 cells; one actor in a corner and one in the middle.
    CellMap* grid = MakeMap({0, 0, 0}, {399 * 500.0f, 0, 399 * 500.0f});
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->CellsX, 400);
    Place(NewActor(), 10, 10, grid);
    Place(NewActor(), 100000, 190000, grid);
    EXPECT_TRUE(Query({0, 0, 0}, {200000, 0, 200000}, grid).empty());
    // Rows 0 .. 249 (248 widened by one) are 100,000 cells exactly: walked.
    EXPECT_EQ(Query({0, 0, 0}, {200000, 0, 248 * 500.0f + 10}, grid), std::vector<std::int32_t>{0});
    // One row more and the query gives up, though the actor is near.
    EXPECT_TRUE(Query({0, 0, 0}, {200000, 0, 249 * 500.0f + 10}, grid).empty());
    // Columns 0 .. 201 and rows 0 .. 381 make 202 * 382 = 77,164 cells, under the limit, and the
    // far corner reaches cell (200, 380), where the second actor is.
    EXPECT_EQ(Sorted(Query({0, 0, 0}, {100000, 0, 190000}, grid)), (std::vector<std::int32_t>{0, 1}));
    for (kvActor* actor : actors) kvActor_Destroy(&actor);
    actors.clear();
    CellMap_Destroy(&grid);
}

TEST_F(CellMapTest, QueryEndsAndStaysEnded) {
    Place(NewActor(), 10, 10);
    CellMap_Query query;
    const kvVector3 low{0, 0, 0}, high{1000, 0, 1000};
    CellMap_BeginQuery(&query, map, &low, &high);
    // Widening is clipped to the map, so a box over all of it counts just its 3 x 3 cells.
    EXPECT_EQ(query.NumCells, 9);
    EXPECT_EQ(CellMap_NextActor(&query), 0);
    EXPECT_EQ(CellMap_NextActor(&query), -1);
    EXPECT_EQ(CellMap_NextActor(&query), -1);
    // Beginning with no map still leaves the query usable: it is simply at its end.
    CellMap_BeginQuery(&query, nullptr, &low, &high);
    EXPECT_EQ(CellMap_NextActor(&query), -1);
    EXPECT_EQ(CellMap_NextActor(nullptr), -1);
}

// Attaching binds an actor to a map without choosing a cell. The link then has no cell array, and
// the actor stays out of query answers until its first placement.
TEST_F(CellMapTest, AttachedButNeverPlacedIsNotReturned) {
    kvActor* attached = NewActor();
    CellMap_AttachActor(map, attached);
    ASSERT_NE(attached->CellLink, nullptr);
    EXPECT_EQ(attached->CellLink->NumCells, 0);
    EXPECT_EQ(attached->CellLink->Cells, nullptr);
    EXPECT_EQ(attached->CellLink->Map, map);
    EXPECT_TRUE(Query({0, 0, 0}, {1000, 0, 1000}).empty());

    // Attaching a placed actor takes it out of its cell and drops its array.
    kvActor* placed = NewActor();
    Place(placed, 600, 600);
    CellMap_AttachActor(map, placed);
    EXPECT_EQ(Cell(1, 1).NumActors, 0);
    EXPECT_EQ(placed->CellLink->NumCells, 0);
    EXPECT_EQ(placed->CellLink->Cells, nullptr);
    EXPECT_TRUE(Query({0, 0, 0}, {1000, 0, 1000}).empty());

    // Moving with the pose places an attached actor in its link's map; without a link nothing happens.
    const kvVector3 at{900, 0, 100};
    // No map is passed here: the one named by the actor's link is used, which is why attaching has
    // to come first.
    kvActor_UpdateCellMapPosition(attached, &at);
    EXPECT_EQ(attached->CellLink->NumCells, 1);
    EXPECT_EQ(attached->CellLink->Cells[0], &Cell(1, 0));
    kvActor* loose = NewActor();
    kvActor_UpdateCellMapPosition(loose, &at);
    EXPECT_EQ(loose->CellLink, nullptr);
    EXPECT_EQ(Query({0, 0, 0}, {1000, 0, 1000}), std::vector<std::int32_t>{0});
}

// An actor has a single link, so placing it in a second map must first take it out of the first
// map's cell; otherwise both maps would answer it.
TEST_F(CellMapTest, PlacingInAnotherMapBindsTheLinkToIt) {
    CellMap* other = MakeMap({0, 0, 0}, {1000, 0, 1000});
    ASSERT_NE(other, nullptr);
    kvActor* actor = NewActor();
    Place(actor, 100, 100);
    Place(actor, 100, 100, other);
    EXPECT_EQ(actor->CellLink->Map, other);
    EXPECT_EQ(Cell(0, 0).NumActors, 0);
    EXPECT_EQ(Cell(0, 0, other).NumActors, 1);
    CellMap_ReleaseActor(actor);
    CellMap_Destroy(&other);
}

// Release differs from removal: removal keeps the link and its array for reuse, while release
// frees the link and leaves CellLink null. The locked form ends in the same state, for placed and
// merely attached actors alike.
TEST_F(CellMapTest, ReleaseTakesTheActorOutAndFreesItsLink) {
    kvActor* a = NewActor();
    kvActor* b = NewActor();
    Place(a, 100, 100);
    Place(b, 100, 100);
    CellMap_ReleaseActor(a);
    EXPECT_EQ(a->CellLink, nullptr);
    ASSERT_EQ(Cell(0, 0).NumActors, 1);
    EXPECT_EQ(Cell(0, 0).Actors[0], b);
    CellMap_ReleaseActor(a);  // no link: nothing to do

    // Released and placed again: a new link.
    Place(a, 1000, 1000);
    ASSERT_NE(a->CellLink, nullptr);
    EXPECT_EQ(Cell(2, 2).NumActors, 1);

    kvActor* attached = NewActor();
    CellMap_AttachActor(map, attached);
    CellMap_ReleaseActorLocked(attached);
    EXPECT_EQ(attached->CellLink, nullptr);
    CellMap_ReleaseActorLocked(b);
    EXPECT_EQ(b->CellLink, nullptr);
    EXPECT_EQ(Cell(0, 0).NumActors, 0);
    EXPECT_EQ(Sorted(Query({0, 0, 0}, {1000, 0, 1000})), std::vector<std::int32_t>{0});
}

TEST_F(CellMapTest, LockedReleaseTellsTheDebuggerOnlyForAPlacedLink) {
    // The variable is set only for this test's scope, and the message is then read from stderr.
    platformtest::ScopedEnv debugOutput("KELVARA_DEBUG_OUTPUT", "1");
    kvActor* placed = NewActor();
    kvActor* attached = NewActor();
    Place(placed, 100, 100);
    CellMap_AttachActor(map, attached);

    testing::internal::CaptureStderr();
    CellMap_ReleaseActorLocked(placed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Released Actor from Cellmap in Actordestroy\n");
    testing::internal::CaptureStderr();
    // The first call finds a link without cells, the second no link at all; neither may write
    // anything.
    CellMap_ReleaseActorLocked(attached);
    CellMap_ReleaseActorLocked(attached);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Has to run on another thread: a critical section lets its owner enter again, so a try from the
// owning thread would succeed even while the lock is held. Returns 1 if the lock was free and 0 if
// it was taken, and leaves at once so that the probe does not keep it.
DWORD CellMapTryWorldLock(LPVOID parameter) {
    auto* section = static_cast<CRITICAL_SECTION*>(parameter);
    if (!TryEnterCriticalSection(section)) return 0;
    LeaveCriticalSection(section);
    return 1;
}

TEST_F(CellMapTest, PlacementAndLockedReleaseLeaveTheWorldLockFree) {
    kvActor* actor = NewActor();
    Place(actor, 100, 100);
    EXPECT_EQ(testsupport::FinishThread(testsupport::StartThread(CellMapTryWorldLock, &world->Lock)), 1u);
    // The caller may already hold it: the lock is re-entrant for its owner.
    EnterCriticalSection(&world->Lock);
    Place(actor, 900, 900);
    CellMap_ReleaseActorLocked(actor);
    // Still 0, because the calls above entered and left the lock in matching pairs. One leave too
    // many would have given up the caller's own hold, and the probe would answer 1.
    EXPECT_EQ(testsupport::FinishThread(testsupport::StartThread(CellMapTryWorldLock, &world->Lock)), 0u);
    LeaveCriticalSection(&world->Lock);
    EXPECT_EQ(testsupport::FinishThread(testsupport::StartThread(CellMapTryWorldLock, &world->Lock)), 1u);
    EXPECT_EQ(actor->CellLink, nullptr);
    EXPECT_EQ(Cell(1, 1).NumActors, 0);
}

// Without a world there is no lock to take, and placing, querying and the locked release must all
// manage without one.
TEST_F(CellMapTest, MapWithoutAWorldOrLockStillWorks) {
    const kvVector3 low{0, 0, 0}, high{1000, 0, 1000};
    CellMap* loose = CellMap_Create(nullptr, &low, &high, 500);
    ASSERT_NE(loose, nullptr);
    kvActor* actor = NewActor();
    Place(actor, 100, 100, loose);
    EXPECT_EQ(Query(low, high, loose), std::vector<std::int32_t>{0});
    CellMap_ReleaseActorLocked(actor);
    EXPECT_EQ(Cell(0, 0, loose).NumActors, 0);
    CellMap_Destroy(&loose);
}

// Destroying a map has to clear the link of each actor bound to it, placed or only attached, and
// leave actors bound to another map alone. The moved actor is the delicate case: it was once in
// this map, but its link now names the other one.
TEST_F(CellMapTest, DestroyingTheMapUnbindsActorsStillBoundToIt) {
    kvActor* placed = NewActor();
    kvActor* attached = NewActor();
    kvActor* elsewhere = NewActor();
    kvActor* moved = NewActor();
    kvActor* released = NewActor();
    CellMap* other = MakeMap({0, 0, 0}, {1000, 0, 1000});
    ASSERT_NE(other, nullptr);
    Place(placed, 100, 100);
    CellMap_AttachActor(map, attached);
    CellMap_AttachActor(other, elsewhere);
    Place(moved, 100, 100);
    Place(moved, 600, 600, other);
    CellMap_AttachActor(map, released);
    CellMap_ReleaseActor(released);
    CellMap_Destroy(&map);
    EXPECT_EQ(map, nullptr);
    EXPECT_EQ(placed->CellLink, nullptr);
    EXPECT_EQ(attached->CellLink, nullptr);
    ASSERT_NE(elsewhere->CellLink, nullptr);
    EXPECT_EQ(elsewhere->CellLink->Map, other);
    ASSERT_NE(moved->CellLink, nullptr);
    EXPECT_EQ(moved->CellLink->Cells[0], &Cell(1, 1, other));
    // The actors go after their map without reaching freed memory (the sanitizer runs
    // would see it), and may be placed anew.
    kvActor_Destroy(&placed);
    kvActor_Destroy(&attached);
    // These two were destroyed just above, so they leave the list before TearDown. The others keep
    // their WorldIndex, which is why the query below answers 3 and 4. Index 2 is attached to the
    // other map but never placed, so it is not found.
    actors.erase(actors.begin(), actors.begin() + 2);
    Place(released, 900, 100, other);
    EXPECT_EQ(Sorted(Query({0, 0, 0}, {1000, 0, 1000}, other)), (std::vector<std::int32_t>{3, 4}));
    CellMap_Destroy(&other);
    EXPECT_EQ(moved->CellLink, nullptr);
    EXPECT_EQ(released->CellLink, nullptr);
    // A null argument is accepted too, besides a pointer to a map that is already null.
    CellMap_Destroy(nullptr);
}

TEST_F(CellMapTest, NullArgumentsAreIgnored) {
    const kvVector3 at{1, 2, 3};
    kvActor* actor = NewActor();
    CellMap_AttachActor(nullptr, actor);
    CellMap_AttachActor(map, nullptr);
    CellMap_PlaceActor(nullptr, actor, &at);
    CellMap_PlaceActor(map, nullptr, &at);
    CellMap_PlaceActor(map, actor, nullptr);
    // Checked after all the calls above, so none of them may have made a link: a missing map,
    // actor or position must stop the work before anything is created.
    EXPECT_EQ(actor->CellLink, nullptr);
    kvActor_UpdateCellMapPosition(nullptr, &at);
    CellMap_RemoveActor(nullptr);
    CellMap_ReleaseActor(nullptr);
    CellMap_ReleaseActorLocked(nullptr);
    CellMap_BeginQuery(nullptr, map, &at, &at);
    EXPECT_TRUE(Query({0, 0, 0}, {1000, 0, 1000}).empty());
}

}  // namespace
