/*
 * Tests a grid that files actor nodes in cells 1000 units wide, finds them by range and type mask,
 * and keeps numbered boxes of cells as areas. Most tests build a WorldGridTestWorld, which owns
 * the grid and the actors linked into it, and compare whole lists of tags or area indices. The
 * order in those lists is part of what is checked: searches visit cells in the order of the spiral
 * table, and within a cell the node linked last comes first. So the order of the Add calls in a
 * test decides its expected values. Area tests differ between server and client, since only a
 * server's box change makes flagged actors send their update.
 */
#include "gamebase/worldgrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "gamebase/gridactor.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "tests/support/logfolder.h"

namespace {

// A world actor that records the stations it was asked to send its update to.
class WorldGridTestActor : public GRIDACTOR {
public:
    explicit WorldGridTestActor(int tag = 0) : tag(tag) {}
    // Called by the grid when an area's box newly covers this actor's cell on a server; the
    // station it receives is the index of that area. Recording each call in order lets a test tell
    // one send from two, and see that a send did not happen.
    bool SendUpdate(BYTE station) override {
        sentTo.push_back(station);
        return true;
    }
    int tag;
    std::vector<BYTE> sentTo;
};

// The world manager's grid: 33 x 1 x 33 cells from -16000 to +17000.
struct WorldGridTestWorld {
    // The flags are set before the grid is built because the constructor's result depends on them:
    // area 0 starts active on a client and inactive on a server. That is why the grid is created
    // in the body through a pointer and not as a plain member.
    explicit WorldGridTestWorld(bool server = false) {
        context.isServer = server ? 1 : 0;
        context.isClient = server ? 0 : 1;
        // A size of 32000 gives 32000 / 1000 + 1 = 33 cells on X and Z, starting at 0 - 32000 / 2
        // = -16000. Position 0 is therefore the low edge of cell 16, and -10 already lies in cell
        // 15, which several expected orders below rely on.
        grid = std::make_unique<WORLDGRID>(&context, kvVector3{0, 0, 0}, 32000.0f, 32000.0f, 32000.0f);
    }
    // A new actor linked at the position.
    WorldGridTestActor* Add(float x, float y, float z, std::uint16_t mask = 1, int tag = 0) {
        // Each actor has its own allocation, so growth of the vector never moves a node that the
        // grid's cell lists point at. The returned pointer stays owned by the vector.
        actors.push_back(std::make_unique<WorldGridTestActor>(tag));
        WorldGridTestActor* actor = actors.back().get();
        actor->SetTypeMask(mask);
        actor->SetPosition({x, y, z});
        EXPECT_TRUE(grid->LinkActor(actor->GetGridNode(), 0.0f, actor->GetPosition()));
        return actor;
    }
    std::vector<int> Tags(WORLDGRIDWA** found, int count) const {
        std::vector<int> tags;
        // The cast needs every found node to belong to a WorldGridTestActor. A test that links a
        // node without an owner must not read its results through this helper.
        for (int i = 0; i < count; ++i) tags.push_back(static_cast<WorldGridTestActor*>(found[i]->owner)->tag);
        return tags;
    }
    // Returns tags in the order of discovery, not by distance, so comparisons also pin down the
    // cell order and the list order.
    std::vector<int> Find(kvVector3 point, std::uint32_t mask, float range, int maximum = 64) const {
        // One slot more than the maximum, and never fewer than one, keeps the output pointer
        // non-null. With a maximum of 0 or -2 the grid is then tested on the maximum itself; the
        // null output has its own direct calls.
        std::vector<WORLDGRIDWA*> found(static_cast<std::size_t>(std::max(maximum, 0)) + 1);
        const int count = grid->FindActors(point, mask, range, found.data(), maximum);
        return Tags(found.data(), count);
    }
    std::vector<int> FindSorted(kvVector3 point, std::uint32_t mask, float range, int maximum = 64) const {
        std::vector<WORLDGRIDWA*> found(static_cast<std::size_t>(std::max(maximum, 0)) + 1);
        const int count = grid->FindActorsSorted(point, mask, range, found.data(), maximum);
        return Tags(found.data(), count);
    }
    std::vector<int> Areas(kvVector3 point, int maximum = 255) const {
        // The buffer holds one byte for each of the 255 areas, so a maximum above 255 must not be
        // passed.
        std::vector<BYTE> out(255);
        const int count = grid->GetAreasAt(out.data(), maximum, point);
        return {out.begin(), out.begin() + count};
    }

    // Members are destroyed in reverse order: first the actors, which take themselves out of their
    // cells, then the grid, then the context that the grid was given a pointer to. Keep this order
    // when adding members.
    HOSTCONTEXT context{};
    std::unique_ptr<WORLDGRID> grid;
    std::vector<std::unique_ptr<WorldGridTestActor>> actors;
};

// The centre of cell (x, z) of the world manager's grid.
kvVector3 WorldGridTestCellCentre(int x, int z) {
    return {-16000.0f + 1000.0f * static_cast<float>(x) + 500.0f, 0.0f, -16000.0f + 1000.0f * static_cast<float>(z) + 500.0f};
}

// Bounds come out as min, max for X, then Y, then Z, the same order in which SetArea takes them.
// Minima are inclusive and maxima exclusive.
std::tuple<int, int, int, int, int, int> WorldGridTestBox(const WORLDGRIDAREA* area) {
    return {area->minX, area->maxX, area->minY, area->maxY, area->minZ, area->maxZ};
}

}  // namespace

TEST(WorldGridSpiral, StartsAtTheCentreAndEndsWithTheMarker) {
    const std::span<const WORLDGRIDOFFSET> table = WorldGrid_SpiralTable();
    // Offsets run from -10 to 9 on both axes, which makes 20 x 20 = 400 entries, and one end
    // marker follows them.
    ASSERT_EQ(table.size(), 401u);
    const std::vector<std::pair<int, int>> start = {{0, 0},   {-1, 0}, {0, -1}, {0, 1}, {1, 0},
                                                    {-1, -1}, {-1, 1}, {1, -1}, {1, 1}, {-2, 0}};
    for (std::size_t i = 0; i < start.size(); ++i) {
        EXPECT_EQ(table[i].dx, start[i].first) << i;
        EXPECT_EQ(table[i].dz, start[i].second) << i;
    }
    // Entry 399 would be (-10, -10), the farthest offset with 100 + 100 = 200. Its dz holds the
    // marker value instead, so that offset can never be matched as a real cell.
    EXPECT_EQ(table[399].dx, -10);
    EXPECT_EQ(table[399].dz, WORLDGRID_SPIRALEND);
    EXPECT_EQ(table[400].dx, WORLDGRID_SPIRALEND);
    EXPECT_EQ(table[400].dz, WORLDGRID_SPIRALEND);
}

TEST(WorldGridSpiral, HoldsEveryOffsetOnceInOrder) {
    const std::span<const WORLDGRIDOFFSET> table = WorldGrid_SpiralTable();
    std::set<std::pair<int, int>> seen;
    // Stops at 399 because the two entries after that carry marker values and would fail both the
    // range check and the ordering.
    for (std::size_t i = 0; i < 399; ++i) {
        EXPECT_TRUE(table[i].dx >= -10 && table[i].dx <= 9 && table[i].dz >= -10 && table[i].dz <= 9) << i;
        EXPECT_TRUE(seen.insert({table[i].dx, table[i].dz}).second) << i;
        if (i == 0) continue;
        // The key sorts by squared distance, then dx, then dz. Offsets at distance 1 thus run (-1,
        // 0), (0, -1), (0, 1), (1, 0). A strict less-than also rules out two equal neighbours.
        const auto key = [](const WORLDGRIDOFFSET& o) { return std::tuple(o.dx * o.dx + o.dz * o.dz, o.dx, o.dz); };
        EXPECT_LT(key(table[i - 1]), key(table[i])) << i;
    }
    EXPECT_EQ(seen.count({-10, -10}), 0u);  // the last entry, stored pushed out
    EXPECT_EQ(seen.size(), 399u);
}

TEST(WorldGridConstruction, WorldManagerGridHas33By1By33Cells) {
    WorldGridTestWorld world;
    EXPECT_EQ(world.grid->GetCountX(), 33);
    EXPECT_EQ(world.grid->GetCountY(), 1);
    EXPECT_EQ(world.grid->GetCountZ(), 33);
    EXPECT_FLOAT_EQ(world.grid->GetOrigin().X, -16000.0f);
    EXPECT_FLOAT_EQ(world.grid->GetOrigin().Y, -16000.0f);
    EXPECT_FLOAT_EQ(world.grid->GetOrigin().Z, -16000.0f);
    // The last cell reaches +17000: a point just inside it is in cell 32, not clamped from beyond.
    world.grid->SetArea(0, 32, 33, 0, 1, 32, 33);
    EXPECT_EQ(world.Areas({16999.0f, 0.0f, 16999.0f}), std::vector<int>{0});
    EXPECT_EQ(world.Areas({15999.0f, 0.0f, 16999.0f}), std::vector<int>{});
}

TEST(WorldGridConstruction, CellCountsFollowTheSizes) {
    struct Case {
        float x, y, z;
        int cellsX, cellsZ;
    };
    // The count is size / 1000 cut to a whole number, plus 1: 999 gives 1, 1000 gives 2, 7999.9
    // gives 8. A size of -500 is cut to 0 and still gives one cell. The Y size never adds layers,
    // even at 1e6.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 1, 1},     {999.0f, 5.0f, 1000.0f, 1, 2}, {2500.0f, 1e6f, 7999.9f, 3, 8},
        {-500.0f, -9.0f, 0.0f, 1, 1}, {1000.0f, 0.0f, 1999.0f, 2, 2},
    };
    for (const Case& c : cases) {
        HOSTCONTEXT context{};
        WORLDGRID grid(&context, {100.0f, 200.0f, 300.0f}, c.x, c.y, c.z);
        EXPECT_EQ(grid.GetCountX(), c.cellsX) << c.x;
        EXPECT_EQ(grid.GetCountY(), 1) << c.y;
        EXPECT_EQ(grid.GetCountZ(), c.cellsZ) << c.z;
        EXPECT_FLOAT_EQ(grid.GetOrigin().X, 100.0f - c.x / 2.0f);
        EXPECT_FLOAT_EQ(grid.GetOrigin().Z, 300.0f - c.z / 2.0f);
    }
}

TEST(WorldGridConstruction, SizesThatGiveNoCellsOrTooManyThrow) {
    testfiles::LogFolder logs;
    struct Case {
        float x, z;
        const char* text;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A size of -1000 gives -1 + 1 = 0 cells, which is rejected as a bad size, as is NaN. Sizes of
    // 1e8 each would need about 100001 x 100001 cells, so they fail on memory, as does an infinite
    // size.
    const Case cases[] = {
        {-1000.0f, 5000.0f, "WORLDGRID : Bad grid size"},
        {5000.0f, nan, "WORLDGRID : Bad grid size"},
        {1e13f, 1000.0f, "WORLDGRID : Not enough memory for grid"},
        {1e8f, 1e8f, "WORLDGRID : Not enough memory for grid"},
        {std::numeric_limits<float>::infinity(), 0.0f, "WORLDGRID : Not enough memory for grid"},
    };
    for (const Case& c : cases) {
        HOSTCONTEXT context{};
        try {
            WORLDGRID grid(&context, {0, 0, 0}, c.x, 0.0f, c.z);
            // Reached only when the constructor returned, so a bad size that is silently accepted
            // fails the test.
            ADD_FAILURE() << "no exception for " << c.x << " x " << c.z;
        } catch (const EXCEPTION& e) {
            // A result of 0 from rfind with start 0 means the text begins with the expected words;
            // whatever follows them in the message is left open.
            EXPECT_EQ(std::string(e.GetText()).rfind(c.text, 0), 0u) << e.GetText();
        }
    }
}

TEST(WorldGridConstruction, ClientStartsWithAreaZeroActiveAndEmpty) {
    WorldGridTestWorld client(false);
    const WORLDGRIDAREA* area = client.grid->GetArea(0);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->active, 1);
    // Minimum and maximum are equal, and since maxima are exclusive the box holds no cell. Area 0
    // can thus be active from the start and still list no point until it is given a real box.
    EXPECT_EQ(WorldGridTestBox(area), std::make_tuple(-1024, -1024, -1024, -1024, -1024, -1024));
    EXPECT_EQ(client.grid->GetArea(1)->active, 0);
    EXPECT_EQ(client.Areas({0, 0, 0}), std::vector<int>{});

    WorldGridTestWorld server(true);
    EXPECT_EQ(server.grid->GetArea(0)->active, 0);
    EXPECT_EQ(WorldGridTestBox(server.grid->GetArea(0)), std::make_tuple(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(server.grid->GetArea(254)->active, 0);
    EXPECT_EQ(server.grid->GetArea(255), nullptr);
    EXPECT_EQ(server.grid->GetArea(-1), nullptr);

    // Without a context the grid behaves as a client's.
    WORLDGRID bare(nullptr, {0, 0, 0}, 4000.0f, 0.0f, 4000.0f);
    EXPECT_EQ(bare.GetArea(0)->active, 1);
}

TEST(WorldGridFind, RangeIsStrictSoZeroFindsNothing) {
    WorldGridTestWorld world;
    world.Add(100.0f, 0.0f, 100.0f, 1, 1);
    world.Add(110.0f, 0.0f, 100.0f, 1, 2);
    EXPECT_EQ(world.Find({100.0f, 0.0f, 100.0f}, 0, 0.0f), std::vector<int>{});
    EXPECT_EQ(world.FindSorted({100.0f, 0.0f, 100.0f}, 0, 0.0f), std::vector<int>{});
    EXPECT_EQ(world.Find({100.0f, 0.0f, 100.0f}, 0, 10.0f), std::vector<int>{1});  // 10 away is not within 10
    // Tag 2 comes first although it is farther away, because both actors share a cell and it was
    // linked last.
    EXPECT_EQ(world.Find({100.0f, 0.0f, 100.0f}, 0, 10.5f), (std::vector<int>{2, 1}));
    EXPECT_EQ(world.Find({100.0f, 0.0f, 100.0f}, 0, -5.0f), std::vector<int>{});
    // The distance is Manhattan and counts the height too.
    EXPECT_EQ(world.Find({103.0f, 3.0f, 103.0f}, 0, 9.0f), std::vector<int>{});
    // The distance is 3 + 3 + 3 = 9, so a range of exactly 9 misses and 9.01 finds it. A
    // straight-line distance would be about 5.2 and would pass both.
    EXPECT_EQ(world.Find({103.0f, 3.0f, 103.0f}, 0, 9.01f), std::vector<int>{1});
}

TEST(WorldGridFind, TypeMaskNeedsEveryBitAndZeroMatchesAll) {
    WorldGridTestWorld world;
    world.Add(0.0f, 0.0f, 0.0f, 0x0000, 1);
    world.Add(1.0f, 0.0f, 0.0f, 0x0004, 2);
    world.Add(2.0f, 0.0f, 0.0f, 0x0084, 3);
    world.Add(3.0f, 0.0f, 0.0f, 0x8080, 4);
    struct Case {
        std::uint32_t mask;
        std::vector<int> tags;  // last linked first
    };
    // A node matches when (typeMask & mask) == mask. Mask 0x0084 takes only tag 3, since 0x8080
    // lacks 0x0004. No actor holds both bits of 0x8004, and 0x10000 lies above the 16 bits an
    // actor's mask can have.
    const Case cases[] = {
        {0x0000, {4, 3, 2, 1}}, {0x0004, {3, 2}}, {0x0080, {4, 3}},
        {0x0084, {3}},          {0x8004, {}},     {0x10000, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(world.Find({0, 0, 0}, c.mask, 100.0f), c.tags) << c.mask;
}

TEST(WorldGridFind, ListOrderIsLastLinkedFirstAndRelinkingMoves) {
    WorldGridTestWorld world;
    WorldGridTestActor* first = world.Add(10.0f, 0.0f, 10.0f, 1, 1);
    world.Add(20.0f, 0.0f, 10.0f, 1, 2);
    world.Add(30.0f, 0.0f, 10.0f, 1, 3);
    EXPECT_EQ(world.Find({10.0f, 0.0f, 10.0f}, 0, 500.0f), (std::vector<int>{3, 2, 1}));

    // Linking again files the node at the head of its cell's list, and only there.
    EXPECT_TRUE(world.grid->LinkActor(first->GetGridNode(), 7.0f, {15.0f, 0.0f, 10.0f}));
    EXPECT_EQ(world.Find({10.0f, 0.0f, 10.0f}, 0, 500.0f), (std::vector<int>{1, 3, 2}));
    EXPECT_FLOAT_EQ(first->GetGridNode()->range, 7.0f);
    EXPECT_FLOAT_EQ(first->GetGridNode()->position.X, 15.0f);

    // Into another cell: the old cell no longer lists it.
    EXPECT_TRUE(world.grid->LinkActor(first->GetGridNode(), 0.0f, {5010.0f, 0.0f, 10.0f}));
    EXPECT_EQ(world.Find({10.0f, 0.0f, 10.0f}, 0, 500.0f), (std::vector<int>{3, 2}));
    EXPECT_EQ(world.Find({5010.0f, 0.0f, 10.0f}, 0, 500.0f), (std::vector<int>{1}));
    // Nearer cells come first whatever the list order.
    EXPECT_EQ(world.Find({4800.0f, 0.0f, 10.0f}, 0, 1e6f), (std::vector<int>{1, 3, 2}));

    EXPECT_FALSE(world.grid->LinkActor(nullptr, 0.0f, {0, 0, 0}));
}

TEST(WorldGridFind, MaximumEndsTheSearch) {
    WorldGridTestWorld world;
    for (int i = 1; i <= 5; ++i) world.Add(static_cast<float>(i), 0.0f, 0.0f, 1, i);
    EXPECT_EQ(world.Find({0, 0, 0}, 0, 100.0f, 3), (std::vector<int>{5, 4, 3}));
    EXPECT_EQ(world.Find({0, 0, 0}, 0, 100.0f, 0), std::vector<int>{});
    EXPECT_EQ(world.Find({0, 0, 0}, 0, 100.0f, -2), std::vector<int>{});
    EXPECT_EQ(world.grid->FindActors({0, 0, 0}, 0, 100.0f, nullptr, 8), 0);
    // The sorted search orders what it found before the output filled: the first three found.
    EXPECT_EQ(world.FindSorted({0, 0, 0}, 0, 100.0f, 3), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(world.FindSorted({0, 0, 0}, 0, 100.0f, 0), std::vector<int>{});
    EXPECT_EQ(world.grid->FindActorsSorted({0, 0, 0}, 0, 100.0f, nullptr, 8), 0);
}

TEST(WorldGridFindSorted, NearestFirstAndEqualDistancesInReverseOfDiscovery) {
    WorldGridTestWorld world;
    // Discovery order: cell (16, 16) holds 3, 2, 1 in list order; cell 15 is visited next.
    world.Add(100.0f, 0.0f, 0.0f, 1, 1);   // 100
    world.Add(0.0f, 0.0f, 50.0f, 1, 2);    // 50
    world.Add(50.0f, 0.0f, 0.0f, 1, 3);    // 50
    world.Add(-50.0f, 0.0f, 0.0f, 1, 4);   // 50, in the cell visited second
    world.Add(-10.0f, 0.0f, -10.0f, 1, 5); // 20
    EXPECT_EQ(world.Find({0, 0, 0}, 0, 500.0f), (std::vector<int>{3, 2, 1, 4, 5}));
    // Distances are 20 for tag 5, 50 for tags 4, 2 and 3, and 100 for tag 1. The three equal ones
    // were found as 3, 2, 4 and come out reversed. Replacing the sort with one that keeps the
    // order of discovery would break this.
    EXPECT_EQ(world.FindSorted({0, 0, 0}, 0, 500.0f), (std::vector<int>{5, 4, 2, 3, 1}));

    // Larger requests than fit in place work the same way.
    WorldGridTestWorld many;
    // Tag i stands at X = i % 10, Z = i / 10, so many actors share a distance and one cell holds
    // all 100.
    for (int i = 0; i < 100; ++i) many.Add(static_cast<float>(i % 10), 0.0f, static_cast<float>(i / 10), 1, i);
    std::vector<WORLDGRIDWA*> found(100);
    const int count = many.grid->FindActorsSorted({0, 0, 0}, 0, 100.0f, found.data(), 100);
    ASSERT_EQ(count, 100);
    for (int i = 1; i < count; ++i) {
        // The query point is the origin and no coordinate is negative, so X + Z already equals the
        // Manhattan distance.
        const auto distance = [](const WORLDGRIDWA* n) { return n->position.X + n->position.Z; };
        EXPECT_LE(distance(found[i - 1]), distance(found[i]));
    }
    EXPECT_EQ(static_cast<WorldGridTestActor*>(found[0]->owner)->tag, 0);
    // Distance 1: (1, 0) is tag 1, (0, 1) tag 10; 10 was linked later, so found first, so output last.
    EXPECT_EQ(static_cast<WorldGridTestActor*>(found[1]->owner)->tag, 1);
    EXPECT_EQ(static_cast<WorldGridTestActor*>(found[2]->owner)->tag, 10);
}

TEST(WorldGridFind, OutsidePointsAreClampedIntoBorderCells) {
    WorldGridTestWorld world;
    world.Add(-15900.0f, 0.0f, -15900.0f, 1, 1);  // cell (0, 0)
    world.Add(16900.0f, 0.0f, 0.0f, 1, 2);        // cell (32, 16)
    WorldGridTestActor* far = world.Add(90000.0f, 0.0f, -90000.0f, 1, 3);  // filed in cell (32, 0)
    // The distance is still measured from the real point.
    EXPECT_EQ(world.Find({-19000.0f, 0.0f, -16000.0f}, 0, 3000.0f), std::vector<int>{});
    // The point is clamped to cell (0, 0), but the distance to tag 1 is 3100 + 100 = 3200, which
    // lies between the two ranges tried. Measured from the clamped position it would pass with
    // 3000 as well.
    EXPECT_EQ(world.Find({-19000.0f, 0.0f, -16000.0f}, 0, 3300.0f), std::vector<int>{1});
    EXPECT_EQ(world.Find({-1e9f, 0.0f, -1e9f}, 0, 1e10f), std::vector<int>{1});
    EXPECT_EQ(world.Find({20000.0f, 0.0f, 0.0f}, 0, 3200.0f), std::vector<int>{2});
    EXPECT_EQ(world.Find({90000.0f, 0.0f, -90000.0f}, 0, 1.0f), std::vector<int>{3});
    EXPECT_FLOAT_EQ(far->GetGridNode()->position.X, 90000.0f);
    // A point with no number in it lands in cell (0, 0) rather than anywhere undefined.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The cell does hold tag 1, but a distance computed from NaN is NaN, and NaN is never less
    // than the range.
    EXPECT_EQ(world.Find({nan, nan, nan}, 0, 1e10f), std::vector<int>{});
    world.grid->SetArea(0, 0, 1, 0, 1, 0, 1);
    EXPECT_EQ(world.Areas({nan, 0.0f, nan}), std::vector<int>{0});
    EXPECT_EQ(world.Areas({-1e30f, 1e30f, -1e30f}), std::vector<int>{0});
    EXPECT_TRUE(world.grid->LinkActor(far->GetGridNode(), 0.0f, {nan, nan, nan}));
    // The actor at NaN is now filed in this same cell, yet it stays out of the result because its
    // distance compares false. Tag 1 is 400 + 400 = 800 away and is still found, so the list
    // around that node is intact.
    EXPECT_EQ(world.Find({-15500.0f, 0.0f, -15500.0f}, 0, 1000.0f), std::vector<int>{1});
}

TEST(WorldGridFind, SpiralReachesNineCellsUpAndTenDown) {
    // From cell (16, 16): +9 and -10 are searched, +10 and -11 never, however large the range.
    struct Case {
        int dx, dz;
        bool found;
    };
    const Case cases[] = {
        {9, 0, true},    {10, 0, false}, {-10, 0, true},  {-11, 0, false}, {0, 9, true},     {0, 10, false},
        {0, -10, true},  {0, -11, false}, {9, 9, true},   {-10, 9, true},  {9, -10, true},   {-10, -10, false},
        {-10, -9, true}, {10, 10, false},
    };
    // A new world for each case leaves one actor in the grid, so the size of the result says
    // whether its cell was visited. The range of 1e9 leaves the spiral as the only limit. The
    // (-10, -10) case fails because that table entry holds a marker.
    for (const Case& c : cases) {
        WorldGridTestWorld world;
        const kvVector3 at = WorldGridTestCellCentre(16 + c.dx, 16 + c.dz);
        world.Add(at.X, 0.0f, at.Z, 1, 1);
        const kvVector3 from = WorldGridTestCellCentre(16, 16);
        EXPECT_EQ(world.Find(from, 0, 1e9f).size(), c.found ? 1u : 0u) << c.dx << ", " << c.dz;
        EXPECT_EQ(world.FindSorted(from, 0, 1e9f).size(), c.found ? 1u : 0u) << c.dx << ", " << c.dz;
    }
}

TEST(WorldGridFind, BorderCellsAreSearchedOnceFromAnyPartOfTheirNeighbours) {
    // From just inside the second-last cell the last is in reach, and from the first cell
    // its own list is never taken twice.
    WorldGridTestWorld world;
    world.Add(16001.0f, 0.0f, 0.0f, 1, 1);   // cell 32
    world.Add(-15999.0f, 0.0f, 0.0f, 1, 2);  // cell 0
    // The point is in cell 31 and the actor in cell 32, only 2 units apart, so a small range must
    // still cross the cell edge.
    EXPECT_EQ(world.Find({15999.0f, 0.0f, 0.0f}, 0, 100.0f), std::vector<int>{1});
    EXPECT_EQ(world.Find({15500.0f, 0.0f, 0.0f}, 0, 1000.0f), std::vector<int>{1});
    EXPECT_EQ(world.Find({-15500.0f, 0.0f, 0.0f}, 0, 1000.0f), std::vector<int>{2});
    // X = -14100 is in cell 1 and the actor is 1899 away in cell 0. With range 5000 the walk also
    // meets offsets below cell 0; if those were clamped instead of skipped, tag 2 would be listed
    // several times.
    EXPECT_EQ(world.Find({-14100.0f, 0.0f, 0.0f}, 0, 5000.0f), std::vector<int>{2});
}

TEST(WorldGridFind, MatchesABruteForceScan) {
    WorldGridTestWorld world;
    // The fixed seed repeats the same sequence on each run, so a failing query number can be
    // looked at again.
    std::mt19937 random(811);
    // Positions go 1000 past the grid on either side, which brings clamped actors and clamped
    // query points into the comparison.
    std::uniform_real_distribution<float> across(-17000.0f, 18000.0f);
    std::uniform_real_distribution<float> height(-300.0f, 300.0f);
    std::uniform_int_distribution<int> kind(0, 7);
    for (int i = 0; i < 1500; ++i) world.Add(across(random), height(random), across(random), static_cast<std::uint16_t>(kind(random)), i);
    // Ranges stay at or below 5000, well inside the nine cells that the spiral reaches. Much
    // larger ranges would make the plain scan find actors that the grid does not visit, and the
    // comparison would no longer hold.
    std::uniform_real_distribution<float> range(0.0f, 5000.0f);
    for (int q = 0; q < 200; ++q) {
        const kvVector3 point{across(random), height(random), across(random)};
        const float r = range(random);
        const std::uint32_t mask = static_cast<std::uint32_t>(kind(random) & 3);
        std::vector<int> expected;
        for (const auto& actor : world.actors) {
            const WORLDGRIDWA* n = actor->GetGridNode();
            const float d = std::fabs(point.Y - n->position.Y) + std::fabs(point.X - n->position.X) +
                            std::fabs(point.Z - n->position.Z);
            if ((n->typeMask & mask) == mask && d < r) expected.push_back(actor->tag);
        }
        // The maximum of 2000 is above the 1500 actors, so no search ends early for lack of room.
        std::vector<int> found = world.Find(point, mask, r, 2000);
        std::vector<int> sorted = world.FindSorted(point, mask, r, 2000);
        std::vector<int> foundSet = found, sortedSet = sorted;
        std::sort(foundSet.begin(), foundSet.end());
        std::sort(sortedSet.begin(), sortedSet.end());
        std::sort(expected.begin(), expected.end());
        // Both sides are sorted by tag because the plain scan knows nothing of the cell order.
        // Sorting the full lists also exposes an actor reported twice.
        ASSERT_EQ(foundSet, expected) << q;
        ASSERT_EQ(sortedSet, expected) << q;
        for (std::size_t i = 1; i < sorted.size(); ++i) {
            const auto distance = [&](int tag) {
                // Tags were given out as 0, 1, 2 and so on in the order of adding, so a tag is
                // also the actor's index in the vector.
                const WORLDGRIDWA* n = world.actors[static_cast<std::size_t>(tag)]->GetGridNode();
                return std::fabs(point.Y - n->position.Y) + std::fabs(point.X - n->position.X) +
                       std::fabs(point.Z - n->position.Z);
            };
            ASSERT_LE(distance(sorted[i - 1]), distance(sorted[i])) << q;
        }
    }
}

TEST(WorldGridNodes, DeletedActorsLeaveTheirCellAndOutliveTheGrid) {
    auto world = std::make_unique<WorldGridTestWorld>();
    world->Add(0.0f, 0.0f, 0.0f, 1, 1);
    world->Add(1.0f, 0.0f, 0.0f, 1, 2);
    world->Add(2.0f, 0.0f, 0.0f, 1, 3);
    // Tag 2 is the middle node of the list 3, 2, 1, so both of its neighbours must be joined. The
    // reset below removes the head, where the cell's own start has to change.
    world->actors[1].reset();
    EXPECT_EQ(world->Find({0, 0, 0}, 0, 10.0f), (std::vector<int>{3, 1}));
    world->actors[2].reset();
    EXPECT_EQ(world->Find({0, 0, 0}, 0, 10.0f), (std::vector<int>{1}));

    // The grid goes first; the actor's node is left in no list.
    std::vector<std::unique_ptr<WorldGridTestActor>> kept = std::move(world->actors);
    world->grid.reset();
    EXPECT_EQ(kept[0]->GetGridNode()->prev, nullptr);
    EXPECT_EQ(kept[0]->GetGridNode()->next, nullptr);
}

TEST(WorldGridAreas, GetAreasAtListsActiveAreasHoldingThePointsCell) {
    WorldGridTestWorld world(true);
    // On a server no area starts active, and SetArea does not change that, so activation is a step
    // of its own. Area 9 below gets a box without it and must never be listed.
    for (int index : {0, 3, 7, 254}) world.grid->SetAreaActive(index, true);
    world.grid->SetArea(0, 10, 20, 0, 1, 10, 20);
    world.grid->SetArea(3, 15, 16, 0, 1, 15, 16);
    world.grid->SetArea(7, 0, 33, 0, 1, 0, 33);
    world.grid->SetArea(254, 14, 18, 0, 1, 14, 18);
    world.grid->SetArea(9, 0, 33, 0, 1, 0, 33);  // not active
    EXPECT_EQ(world.Areas(WorldGridTestCellCentre(15, 15)), (std::vector<int>{0, 3, 7, 254}));
    EXPECT_EQ(world.Areas(WorldGridTestCellCentre(15, 15), 2), (std::vector<int>{0, 3}));
    EXPECT_EQ(world.Areas(WorldGridTestCellCentre(20, 15)), (std::vector<int>{7}));   // maxima exclusive
    EXPECT_EQ(world.Areas(WorldGridTestCellCentre(10, 10)), (std::vector<int>{0, 7}));  // minima inclusive
    // Y counts as well: an area with no layer holds nothing.
    world.grid->SetArea(7, 0, 33, 1, 2, 0, 33);
    EXPECT_EQ(world.Areas(WorldGridTestCellCentre(20, 15)), std::vector<int>{});
    world.grid->SetAreaActive(0, false);
    EXPECT_EQ(world.Areas(WorldGridTestCellCentre(15, 15)), (std::vector<int>{3, 254}));
    BYTE out[4] = {};
    EXPECT_EQ(world.grid->GetAreasAt(out, 0, WorldGridTestCellCentre(15, 15)), 0);
    EXPECT_EQ(world.grid->GetAreasAt(nullptr, 4, WorldGridTestCellCentre(15, 15)), 0);
}

TEST(WorldGridAreas, UpdateAreaKeepsAnEightCellWindowAroundThePoint) {
    WorldGridTestWorld world;
    using Box = std::tuple<int, int, int, int, int, int>;
    // Steps build on each other, since each starts from the box the previous one left; reordering
    // them changes the expected values. A fresh window runs from c - 4 to c + 4: cell 16 gives 12
    // to 20. Shifts depend on the side: cell 14 in 12 to 20 gives 11 to 19, and cell 18 gives 13
    // to 21. Clamping may leave fewer than eight cells.
    struct Step {
        int x, z;
        Box box;
    };
    // Each step moves the point to the centre of cell (x, z).
    const Step steps[] = {
        {16, 16, {12, 20, 0, 1, 12, 20}},  // from the empty box: centred
        {15, 16, {12, 20, 0, 1, 12, 20}},  // 3 or more cells from every edge: kept
        {17, 15, {12, 20, 0, 1, 12, 20}},  // at max - 3 the window is put where it already is
        {14, 16, {11, 19, 0, 1, 12, 20}},  // within 3 of the low X edge: c - 3 to c + 5
        {16, 17, {11, 19, 0, 1, 12, 20}},
        {16, 18, {11, 19, 0, 1, 13, 21}},  // within 3 of the high Z edge: c - 5 to c + 3
        {17, 18, {12, 20, 0, 1, 13, 21}},
        {13, 14, {10, 18, 0, 1, 11, 19}},  // both axes at once
        {30, 30, {26, 33, 0, 1, 26, 33}},  // outside: a new window, clamped to the grid
        {32, 32, {27, 33, 0, 1, 27, 33}},
        {1, 0, {0, 5, 0, 1, 0, 4}},        // and at the low corner
        {0, 0, {0, 5, 0, 1, 0, 5}},
    };
    for (const Step& step : steps) {
        world.grid->UpdateArea(0, WorldGridTestCellCentre(step.x, step.z));
        EXPECT_EQ(WorldGridTestBox(world.grid->GetArea(0)), step.box) << step.x << ", " << step.z;
        EXPECT_EQ(world.Areas(WorldGridTestCellCentre(step.x, step.z)), std::vector<int>{0});
    }
    // A point beyond the grid follows its border cell.
    world.grid->UpdateArea(0, {-90000.0f, 500.0f, 90000.0f});
    // The point maps to cell (0, 32). X = 0 was inside the old 0 to 5, but Z = 32 was not, and
    // leaving on one axis centres both again. X becomes -4 to 4, clamped to 0 to 4, and Z becomes
    // 28 to 36, clamped to 28 to 33.
    EXPECT_EQ(WorldGridTestBox(world.grid->GetArea(0)), Box(0, 4, 0, 1, 28, 33));
    EXPECT_EQ(world.grid->GetArea(0)->active, 1);
}

TEST(WorldGridAreas, OutOfRangeIndicesChangeNothing) {
    testfiles::LogFolder logs;
    // A server is used because there all areas, area 0 included, start with a zero box and
    // inactive, so one loop can check them alike.
    WorldGridTestWorld world(true);
    world.grid->SetArea(255, 0, 1, 0, 1, 0, 1);
    world.grid->SetArea(-1, 0, 1, 0, 1, 0, 1);
    world.grid->UpdateArea(300, {0, 0, 0});
    world.grid->SetAreaActive(255, true);
    for (int index = 0; index < WORLDGRID::AreaCount; ++index) {
        EXPECT_EQ(WorldGridTestBox(world.grid->GetArea(index)), std::make_tuple(0, 0, 0, 0, 0, 0));
        EXPECT_EQ(world.grid->GetArea(index)->active, 0);
    }
    const std::string log = logs.ErrorLog();
    EXPECT_NE(log.find("WORLDGRID : SetArea on area 255 outside 0 to 254"), std::string::npos) << log;
    EXPECT_NE(log.find("WORLDGRID : UpdateArea on area 300 outside 0 to 254"), std::string::npos) << log;
}

TEST(WorldGridAreas, ServerSetAreaMakesNewlyCoveredFlaggedActorsSendTheirUpdate) {
    WorldGridTestWorld world(true);
    const kvVector3 inOld = WorldGridTestCellCentre(5, 5), inNew = WorldGridTestCellCentre(8, 5);
    const kvVector3 outside = WorldGridTestCellCentre(20, 20);
    WorldGridTestActor* oldFlagged = world.Add(inOld.X, 0.0f, inOld.Z, 1, 1);
    WorldGridTestActor* newFlagged = world.Add(inNew.X, 0.0f, inNew.Z, 1, 2);
    WorldGridTestActor* newPlain = world.Add(inNew.X + 1.0f, 0.0f, inNew.Z, 1, 3);
    WorldGridTestActor* farFlagged = world.Add(outside.X, 0.0f, outside.Z, 1, 4);
    WorldGridTestActor* otherBits = world.Add(inNew.X + 2.0f, 0.0f, inNew.Z, 1, 5);
    for (WorldGridTestActor* actor : {oldFlagged, newFlagged, farFlagged}) actor->GetGridNode()->flags = WORLDGRIDWA_SENDONAREA;
    // These bits do not include the one for sending on area changes, so this actor must stay
    // silent although its flags are not zero.
    otherBits->GetGridNode()->flags = 0x6;
    // A node with no owner is passed over.
    WORLDGRIDWA ownerless;
    ownerless.flags = WORLDGRIDWA_SENDONAREA;
    ASSERT_TRUE(world.grid->LinkActor(&ownerless, 0.0f, inNew));

    world.grid->SetArea(42, 0, 7, 0, 1, 0, 7);
    EXPECT_EQ(oldFlagged->sentTo, std::vector<BYTE>{42});
    EXPECT_TRUE(newFlagged->sentTo.empty());

    // Moving the box on: only the cells it newly covers are visited.
    world.grid->SetArea(42, 3, 10, 0, 1, 0, 7);
    EXPECT_EQ(oldFlagged->sentTo, std::vector<BYTE>{42});
    EXPECT_EQ(newFlagged->sentTo, std::vector<BYTE>{42});
    EXPECT_TRUE(newPlain->sentTo.empty());
    EXPECT_TRUE(otherBits->sentTo.empty());
    EXPECT_TRUE(farFlagged->sentTo.empty());
    EXPECT_EQ(WorldGridTestBox(world.grid->GetArea(42)), std::make_tuple(3, 10, 0, 1, 0, 7));
    EXPECT_EQ(world.grid->GetArea(42)->active, 0);  // left as it was

    // Bounds beyond the grid are stored, but only the grid's cells are visited.
    world.grid->SetArea(7, -1024, 1024, -5, 5, -1024, 1024);
    EXPECT_EQ(farFlagged->sentTo, std::vector<BYTE>{7});
    EXPECT_EQ(oldFlagged->sentTo, (std::vector<BYTE>{42, 7}));
    EXPECT_EQ(WorldGridTestBox(world.grid->GetArea(7)), std::make_tuple(-1024, 1024, -5, 5, -1024, 1024));

    // UpdateArea goes through the same path.
    world.grid->UpdateArea(200, inNew);
    EXPECT_EQ(newFlagged->sentTo, (std::vector<BYTE>{42, 7, 200}));
    EXPECT_EQ(oldFlagged->sentTo, (std::vector<BYTE>{42, 7, 200}));
    EXPECT_EQ(farFlagged->sentTo, std::vector<BYTE>{7});
}

TEST(WorldGridAreas, ClientSetAreaSendsNothing) {
    WorldGridTestWorld world(false);
    WorldGridTestActor* actor = world.Add(0.0f, 0.0f, 0.0f, 1, 1);
    actor->GetGridNode()->flags = WORLDGRIDWA_SENDONAREA;
    world.grid->SetArea(0, 0, 33, 0, 1, 0, 33);
    EXPECT_TRUE(actor->sentTo.empty());
    // Puts back the empty box that a client starts with, so the update below has to build a new
    // window: 9000 is in cell 25, which gives 21 to 29.
    world.grid->SetArea(0, -1024, -1024, -1024, -1024, -1024, -1024);
    world.grid->UpdateArea(0, {9000.0f, 0.0f, 9000.0f});
    EXPECT_TRUE(actor->sentTo.empty());
    EXPECT_EQ(WorldGridTestBox(world.grid->GetArea(0)), std::make_tuple(21, 29, 0, 1, 21, 29));
    EXPECT_EQ(world.Areas({0, 0, 0}), std::vector<int>{});
    EXPECT_EQ(world.Areas({9000.0f, 0.0f, 9000.0f}), std::vector<int>{0});
}

TEST(WorldGridActor, TypeMaskReachesTheNode) {
    WorldGridTestActor actor;
    EXPECT_EQ(actor.GetGridNode()->owner, &actor);
    actor.SetTypeMask(0x8084);
    EXPECT_EQ(actor.GetTypeMask(), 0x8084);
    EXPECT_EQ(actor.GetGridNode()->typeMask, 0x8084u);
    // An actor that does not override SendUpdate still reports success.
    GRIDACTOR plain;
    EXPECT_TRUE(plain.SendUpdate(3));
}
