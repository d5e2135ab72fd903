/*
 * Builds small route tables entity by entity and checks what searches, listings, saves and loads
 * make of them. Most tests fill a table through AddEntity, pass FindRoute a query and read the
 * answer back from that same query, since its input and output share one struct. The file tests go
 * through a temporary folder, where Saved returns the raw bytes Save wrote and Put plants bytes
 * for Load to judge. The last tests read the text form of a table and the sample installation's
 * own table. An entity's id names the destination world when its kind is an exit, and -1 stands
 * for any id.
 */
#include "gamebase/worldroutemgr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/installation.h"
#include "tests/support/logfolder.h"
#include "tests/support/vfiles.h"
#include "tools/mkroutes/routelist.h"

namespace {

// Kinds 1 and 2 both count as exits; kind 2 appears below as a bare number. For either, the id
// passed along is the world the exit leads to.
constexpr std::int32_t worldroutemgr_test_Exit = 1;
constexpr std::int32_t worldroutemgr_test_Trader = 3;

struct worldroutemgr_test_Point {
    float x, y, z;
};

// No world has to be declared first: adding an entity to an unknown world id creates that world's
// entry. Exits and other entities go in by the same call, told apart by kind alone.
void worldroutemgr_test_Add(WORLDROUTEMGR& table, std::int32_t world, std::int32_t kind, std::int32_t id,
                            worldroutemgr_test_Point at) {
    const float position[3] = {at.x, at.y, at.z};
    table.AddEntity(world, position, kind, id);
}

// Position defaults to the origin, so in queries without a point the nearest entity is the one
// with the shortest position vector.
WORLDROUTEQUERY worldroutemgr_test_Query(std::int32_t world, std::int32_t kind, std::int32_t id,
                                         worldroutemgr_test_Point at = {0, 0, 0}) {
    WORLDROUTEQUERY query;
    query.kind = kind;
    query.id = id;
    query.worldId = world;
    query.position[0] = at.x;
    query.position[1] = at.y;
    query.position[2] = at.z;
    // The three output fields start with values no test expects back, so a later 0 or -1 proves
    // that FindRoute wrote the field, even when it returned false.
    query.reserved = 99;
    query.nextWorld = 1234;
    query.targetWorld = 1234;
    return query;
}

void worldroutemgr_test_ExpectPoint(const float point[3], worldroutemgr_test_Point expected) {
    EXPECT_FLOAT_EQ(point[0], expected.x);
    EXPECT_FLOAT_EQ(point[1], expected.y);
    EXPECT_FLOAT_EQ(point[2], expected.z);
}

// Writes the low byte first whatever the byte order of the host: 0x10000000 becomes 00 00 00 10.
// The cast to char keeps just the lowest eight bits of each shifted value.
void worldroutemgr_test_PutU32(std::string& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(value >> shift));
}

void worldroutemgr_test_PutF32(std::string& bytes, float value) {
    std::uint32_t bits = 0;
    // Copies the bit pattern instead of converting the number, so 1.5f goes out as 0x3FC00000; a
    // cast to an integer would store 1.
    std::memcpy(&bits, &value, 4);
    worldroutemgr_test_PutU32(bytes, bits);
}

// The entities of every world as (world, kind, id, x) in table order.
std::vector<std::vector<float>> worldroutemgr_test_Contents(const WORLDROUTEMGRDEF& table, bool exits = false) {
    // Everything becomes float so that whole tables compare with one ==. The ids used here are
    // small enough to convert exactly. With exits set, the rows come from each world's separate
    // exit list, whose order can differ from that of its entities.
    std::vector<std::vector<float>> rows;
    for (const auto& [worldId, world] : table.Worlds()) {
        EXPECT_EQ(world.worldId, worldId);
        for (const ENTITYROUTEINFO& entity : exits ? world.exits : world.entities)
            rows.push_back({static_cast<float>(worldId), static_cast<float>(entity.kind), static_cast<float>(entity.id),
                            entity.position[0], entity.position[1], entity.position[2]});
    }
    return rows;
}

// A table file in a folder of its own that the client's file system reads and writes.
class WorldRouteFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.ok()); }

    // Saves under the client's backslash path but reads back through the host's path, so the bytes
    // are seen without the table's own reader. The check is an EXPECT because an ASSERT cannot be
    // used in a function that returns a value.
    std::string Saved(WORLDROUTEMGR& table) {
        EXPECT_TRUE(table.Save(".\\worlds\\worldroute.dat"));
        return testfiles::ReadFile(log_ / "worlds/worldroute.dat");
    }
    // Bypasses Save, so a test can give Load a file that Save would not write.
    void Put(const std::string& bytes) { testfiles::WriteFile(log_ / "worlds/worldroute.dat", bytes); }

    testfiles::LogFolder log_;
    // Must stay below log_: members are constructed in order of declaration, and this one needs
    // the path of a folder that already exists.
    testfiles::ClientFolder folder_{log_.path()};
};

// Worlds 1 to 5: 1 leads to 4 first and to 2 (by two exits), 4 to 5, 5 and 2 to 3,
// and 3 back to 1. World 3 holds the trader 7 twice, world 1 a trader 8.
void worldroutemgr_test_Chain(WORLDROUTEMGR& table) {
    // The longer way is added first on purpose. A search that took the first exit leading to the
    // target would answer 4 instead of 2.
    worldroutemgr_test_Add(table, 1, worldroutemgr_test_Exit, 4, {-50, 0, 0});
    worldroutemgr_test_Add(table, 1, worldroutemgr_test_Exit, 2, {100, 0, 0});
    worldroutemgr_test_Add(table, 1, 2, 2, {10, 0, 10});
    worldroutemgr_test_Add(table, 1, worldroutemgr_test_Trader, 8, {5, 5, 5});
    worldroutemgr_test_Add(table, 4, worldroutemgr_test_Exit, 5, {0, 0, 0});
    worldroutemgr_test_Add(table, 5, worldroutemgr_test_Exit, 3, {0, 0, 0});
    worldroutemgr_test_Add(table, 2, worldroutemgr_test_Exit, 3, {0, 0, 0});
    worldroutemgr_test_Add(table, 3, worldroutemgr_test_Exit, 1, {0, 0, 0});
    worldroutemgr_test_Add(table, 3, worldroutemgr_test_Trader, 7, {300, 0, 0});
    worldroutemgr_test_Add(table, 3, worldroutemgr_test_Trader, 7, {1, 0, 0});
}

TEST(WorldRouteMgr, ATargetInTheCurrentWorldIsTheNearestMatchingEntity) {
    WORLDROUTEMGRDEF table;
    ASSERT_TRUE(table.Initialize());
    worldroutemgr_test_Add(table, 1, worldroutemgr_test_Trader, 7, {100, 0, 0});
    worldroutemgr_test_Add(table, 1, worldroutemgr_test_Trader, 7, {12, 0, 0});
    worldroutemgr_test_Add(table, 1, worldroutemgr_test_Trader, 7, {-12, 0, 0});  // as near: the earlier wins
    worldroutemgr_test_Add(table, 1, worldroutemgr_test_Trader, 8, {1, 0, 0});    // nearer, but another id
    worldroutemgr_test_Add(table, 1, worldroutemgr_test_Exit, 2, {0, 0, 1});
    // This trader stands exactly at the asker's position, at distance 0, but in world 2. A match
    // in the query's own world has to win over it.
    worldroutemgr_test_Add(table, 2, worldroutemgr_test_Trader, 7, {0, 0, 0});

    WORLDROUTEQUERY query = worldroutemgr_test_Query(1, worldroutemgr_test_Trader, 7);
    ASSERT_TRUE(table.FindRoute(&query));
    // Success with nextWorld at -1 means there is no exit to take, and the point is the target
    // itself. A failed search also gives -1 here, so the return value or targetWorld has to tell
    // the two apart.
    EXPECT_EQ(query.nextWorld, -1);
    EXPECT_EQ(query.targetWorld, 1);
    EXPECT_EQ(query.reserved, 0);
    worldroutemgr_test_ExpectPoint(query.point, {12, 0, 0});
}

TEST(WorldRouteMgr, ATargetTwoWorldsAwayGoesToTheNearestExitOfTheShortestWay) {
    WORLDROUTEMGRDEF table;
    worldroutemgr_test_Chain(table);

    // The way through 4 and 5 is tried first but is one world longer; of the exits to
    // world 2 (kinds 1 and 2) the one at (10, 0, 10) is nearer.
    WORLDROUTEQUERY query = worldroutemgr_test_Query(1, worldroutemgr_test_Trader, 7, {0, 0, 0});
    ASSERT_TRUE(table.FindRoute(&query));
    // The way 1-4-5-3 crosses three exits and 1-2-3 only two. Once world 2 is chosen, its exits at
    // distances of about 14.1 and 100 compete, and the exit to world 4 at distance 50 plays no
    // part.
    EXPECT_EQ(query.nextWorld, 2);
    EXPECT_EQ(query.targetWorld, 3);
    EXPECT_EQ(query.reserved, 0);
    worldroutemgr_test_ExpectPoint(query.point, {10, 0, 10});

    // The same route from another spot: from (90, 0, 0) the exit at x 100 is 10 away and the one
    // at (10, 0, 10) about 80.6, so the choice of exit follows the asker's position.
    query = worldroutemgr_test_Query(1, worldroutemgr_test_Trader, 7, {90, 0, 0});
    ASSERT_TRUE(table.FindRoute(&query));
    worldroutemgr_test_ExpectPoint(query.point, {100, 0, 0});

    // From world 2 the target is one world away; from 3 it is here.
    query = worldroutemgr_test_Query(2, worldroutemgr_test_Trader, 7);
    ASSERT_TRUE(table.FindRoute(&query));
    EXPECT_EQ(query.nextWorld, 3);
    EXPECT_EQ(query.targetWorld, 3);
    // Trader 8 stands in world 1 only, so the route from world 3 is its exit back to 1, and the
    // next world and the target world are the same.
    query = worldroutemgr_test_Query(3, worldroutemgr_test_Trader, 8, {0, 0, 0});
    ASSERT_TRUE(table.FindRoute(&query));
    EXPECT_EQ(query.nextWorld, 1);
    EXPECT_EQ(query.targetWorld, 1);
}

TEST(WorldRouteMgr, WhatNoWorldHoldsIsNotFoundAndTheSearchLeavesNoMarks) {
    WORLDROUTEMGRDEF table;
    worldroutemgr_test_Chain(table);
    worldroutemgr_test_Add(table, 2, worldroutemgr_test_Exit, 99, {0, 0, 0});  // a world the table has no entry for

    // Three different reasons to fail: a kind that no world holds, a known kind with an id nobody
    // has, and a starting world without an entry, although trader 7 does exist in world 3.
    for (const WORLDROUTEQUERY& asked : {worldroutemgr_test_Query(1, 42, -1), worldroutemgr_test_Query(1, 3, 9),
                                         worldroutemgr_test_Query(77, worldroutemgr_test_Trader, 7)}) {
        WORLDROUTEQUERY query = asked;
        EXPECT_FALSE(table.FindRoute(&query));
        EXPECT_EQ(query.nextWorld, -1);
        EXPECT_EQ(query.targetWorld, -1);
        EXPECT_EQ(query.reserved, 0);
    }
    // The chain contains cycles such as 1-2-3-1, so a search has to mark the worlds it has seen.
    // The marks live in the table itself and must be back at 0 even after a failure.
    for (const auto& [worldId, world] : table.Worlds()) EXPECT_EQ(world.visited, 0) << "world " << worldId;
    EXPECT_EQ(table.Worlds().count(99), 0u) << "a search adds no worlds";
    EXPECT_EQ(table.Worlds().count(77), 0u);

    // The next search walks the cycle again from a clean table.
    worldroutemgr_test_Add(table, 5, 42, 1, {0, 0, 0});
    // Only world 5 holds kind 42, and it is reached by 1-4-5. This works only if the failed
    // searches above left worlds 4 and 5 unmarked.
    WORLDROUTEQUERY query = worldroutemgr_test_Query(1, 42, -1);
    ASSERT_TRUE(table.FindRoute(&query));
    EXPECT_EQ(query.nextWorld, 4);
    EXPECT_EQ(query.targetWorld, 5);
}

// One pairing of a stored and a wanted id; found is the answer expected both inside the target's
// world and from the world next to it.
struct worldroutemgr_test_IdCase {
    const char* what;
    std::int32_t stored;
    std::int32_t wanted;
    bool found;
};

TEST(WorldRouteMgr, AnIdOfMinusOneOnEitherSideMatchesAnyId) {
    const worldroutemgr_test_IdCase cases[] = {
        {"stored any, wanted 9", -1, 9, true},
        {"stored 9, wanted any", 9, -1, true},
        {"both any", -1, -1, true},
        {"equal", 9, 9, true},
        {"different", 9, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WORLDROUTEMGRDEF table;
        worldroutemgr_test_Add(table, 1, worldroutemgr_test_Exit, 2, {0, 0, 0});
        worldroutemgr_test_Add(table, 2, worldroutemgr_test_Trader, c.stored, {4, 5, 6});
        // Each pairing is asked twice, once in the trader's world and once through the exit from
        // world 1, because a wildcard id has to work both for a local match and while looking
        // through other worlds.
        WORLDROUTEQUERY here = worldroutemgr_test_Query(2, worldroutemgr_test_Trader, c.wanted);
        EXPECT_EQ(table.FindRoute(&here), c.found);
        if (c.found) worldroutemgr_test_ExpectPoint(here.point, {4, 5, 6});
        WORLDROUTEQUERY away = worldroutemgr_test_Query(1, worldroutemgr_test_Trader, c.wanted);
        EXPECT_EQ(table.FindRoute(&away), c.found);
        EXPECT_EQ(away.targetWorld, c.found ? 2 : -1);
    }
}

// Entities go in out of order, and each x tells which one came out: 25 is kind 2 with id 5, 41 is
// kind 4 with id 1. The two traders with id 7 keep the order in which they were added, so 7 comes
// before 77.
TEST(WorldRouteMgr, GetNextEntityListsTheMatchesInKindAndIdOrder) {
    WORLDROUTEMGRDEF table;
    worldroutemgr_test_Add(table, 1, worldroutemgr_test_Trader, 9, {9, 0, 0});
    worldroutemgr_test_Add(table, 1, 4, 1, {41, 0, 0});
    worldroutemgr_test_Add(table, 1, worldroutemgr_test_Trader, 7, {7, 0, 0});
    worldroutemgr_test_Add(table, 1, 2, 5, {25, 0, 0});
    worldroutemgr_test_Add(table, 1, worldroutemgr_test_Trader, 7, {77, 0, 0});

    // The ordinal is both input and output. It starts at 0 and each hit moves it one further, so
    // after the n-th match it equals n and can be passed straight back in.
    const auto list = [&](std::int32_t kind, std::int32_t id) {
        std::vector<float> xs;
        WORLDROUTEQUERY query = worldroutemgr_test_Query(1, kind, id);
        std::int32_t ordinal = 0;
        while (table.GetNextEntity(&query, &ordinal)) {
            xs.push_back(query.point[0]);
            EXPECT_EQ(ordinal, static_cast<std::int32_t>(xs.size()));
            // Ends the loop if the ordinal ever stops advancing; without this the test would hang
            // instead of failing.
            if (xs.size() > 10) break;
        }
        return xs;
    };
    EXPECT_EQ(list(worldroutemgr_test_Trader, -1), (std::vector<float>{7, 77, 9}));
    EXPECT_EQ(list(worldroutemgr_test_Trader, 7), (std::vector<float>{7, 77}));
    EXPECT_EQ(list(4, -1), (std::vector<float>{41}));
    EXPECT_TRUE(list(5, -1).empty());

    // An ordinal past the matches, and a world without an entry.
    WORLDROUTEQUERY query = worldroutemgr_test_Query(1, worldroutemgr_test_Trader, -1);
    // The three traders answer to ordinals 0, 1 and 2, so 3 is the first one past the end. A
    // failed call must leave the ordinal as it was.
    std::int32_t ordinal = 3;
    EXPECT_FALSE(table.GetNextEntity(&query, &ordinal));
    EXPECT_EQ(ordinal, 3);
    query.worldId = 2;
    // Back to 0, so that the next failure can only come from the world having no entry.
    ordinal = 0;
    EXPECT_FALSE(table.GetNextEntity(&query, &ordinal));
}

TEST(WorldRouteMgr, ExitsAreKeptInTheOrderAdded) {
    WORLDROUTEMGRDEF table;
    worldroutemgr_test_Add(table, 1, 2, 9, {1, 0, 0});
    worldroutemgr_test_Add(table, 1, worldroutemgr_test_Trader, 1, {2, 0, 0});
    worldroutemgr_test_Add(table, 1, worldroutemgr_test_Exit, 8, {3, 0, 0});
    // Sorted by kind, the exit of kind 1 would come before that of kind 2, but the exit list keeps
    // them as added. Column 3 of a row is x, so 1 and then 3 prove the order, and the trader at x
    // 2 is absent.
    const auto exits = worldroutemgr_test_Contents(table, true);
    ASSERT_EQ(exits.size(), 2u);
    EXPECT_EQ(exits[0][3], 1.0f);
    EXPECT_EQ(exits[1][3], 3.0f);
    table.Clear();
    EXPECT_TRUE(table.Worlds().empty());
}

// The layout is a 32-bit world count, then for each world its id, its entity count and 20 bytes
// per entity: kind, id, x, y, z. Worlds come in ascending signed order, so -3 precedes 7 although
// it was added second.
TEST_F(WorldRouteFiles, SavingWritesTheFileLayout) {
    WORLDROUTEMGRDEF table;
    worldroutemgr_test_Add(table, 7, 1, 2, {1.5f, -2, 0.25f});
    worldroutemgr_test_Add(table, -3, 5, -1, {0, 1, 2});
    std::string expected;
    worldroutemgr_test_PutU32(expected, 2);
    for (const auto& [world, kind, id, x, y, z] :
         {std::tuple{-3, 5, -1, 0.0f, 1.0f, 2.0f}, std::tuple{7, 1, 2, 1.5f, -2.0f, 0.25f}}) {
        worldroutemgr_test_PutU32(expected, static_cast<std::uint32_t>(world));
        worldroutemgr_test_PutU32(expected, 1);
        worldroutemgr_test_PutU32(expected, static_cast<std::uint32_t>(kind));
        worldroutemgr_test_PutU32(expected, static_cast<std::uint32_t>(id));
        worldroutemgr_test_PutF32(expected, x);
        worldroutemgr_test_PutF32(expected, y);
        worldroutemgr_test_PutF32(expected, z);
    }
    EXPECT_EQ(Saved(table), expected);
    // Save writes to this neighbouring name first; a successful save must not leave it behind.
    EXPECT_FALSE(std::filesystem::exists(log_ / "worlds/worldroute.dat.tmp"));
}

TEST_F(WorldRouteFiles, SavedTablesLoadWithTheSameWorldsAndEntitiesInTheSameOrder) {
    WORLDROUTEMGRDEF table;
    worldroutemgr_test_Chain(table);
    worldroutemgr_test_Add(table, 3, worldroutemgr_test_Trader, -1, {8, 8, 8});
    worldroutemgr_test_Add(table, 3, worldroutemgr_test_Trader, 5, {9, 9, 9});  // after the -1 it does not precede
    worldroutemgr_test_Add(table, -4, 2, 1, {0, 0, 1});
    worldroutemgr_test_Add(table, 6, 0, 0, {0, 0, 0});
    const std::string bytes = Saved(table);

    WORLDROUTEMGRDEF loaded;
    worldroutemgr_test_Add(loaded, 50, 1, 1, {0, 0, 0});  // loading replaces what was there
    ASSERT_TRUE(loaded.Load(".\\worlds\\worldroute.dat"));
    EXPECT_EQ(worldroutemgr_test_Contents(loaded), worldroutemgr_test_Contents(table));
    // The file keeps the entities' order only: loaded exits come in that order.
    std::vector<std::vector<float>> exits;
    // In world 1 the exits were added as 4, 2, 2 but are stored by kind and id. After loading,
    // their x values run 100, -50, 10 instead of -50, 100, 10.
    for (const auto& row : worldroutemgr_test_Contents(table))
        if (row[1] == 1 || row[1] == 2) exits.push_back(row);
    EXPECT_EQ(worldroutemgr_test_Contents(loaded, true), exits);
    // Saving the loaded table gives identical bytes, so repeated loading and saving does not
    // shuffle the entities.
    EXPECT_EQ(Saved(loaded), bytes);

    // Loading changed the order in which world 1's exits are tried, yet the shortest way still
    // leads through world 2.
    WORLDROUTEQUERY query = worldroutemgr_test_Query(1, worldroutemgr_test_Trader, 7);
    ASSERT_TRUE(loaded.FindRoute(&query));
    EXPECT_EQ(query.nextWorld, 2);
}

TEST_F(WorldRouteFiles, AnEmptyTableSavesAndLoads) {
    WORLDROUTEMGRDEF table;
    // An empty table is still a file of four bytes, a world count of 0, and not an empty file.
    EXPECT_EQ(Saved(table), std::string(4, '\0'));
    EXPECT_TRUE(table.Load("worlds\\worldroute.dat"));
    EXPECT_TRUE(table.Worlds().empty());
}

TEST_F(WorldRouteFiles, EveryCutOfAFileIsRefusedWithAnEmptyTable) {
    WORLDROUTEMGRDEF table;
    worldroutemgr_test_Add(table, 1, worldroutemgr_test_Exit, 2, {1, 2, 3});
    worldroutemgr_test_Add(table, 2, worldroutemgr_test_Exit, 1, {4, 5, 6});
    worldroutemgr_test_Add(table, 2, worldroutemgr_test_Trader, 7, {7, 8, 9});
    worldroutemgr_test_Add(table, 3, worldroutemgr_test_Exit, 1, {0, 0, 0});
    const std::string whole = Saved(table);
    // 108 bytes: the world count, three world headers of 8 bytes and four entities of 20. If the
    // layout grows, this fails before the loop can give misleading results.
    ASSERT_EQ(whole.size(), 4u + 3 * 8 + 4 * 20);

    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        // Some cuts fall on a clean boundary. At 32 bytes the first world is complete, but the
        // count still promises three, so the load has to fail there too.
        Put(whole.substr(0, cut));
        WORLDROUTEMGRDEF loaded;
        // The table starts out filled, so finding it empty shows that a failed load drops the old
        // contents as well as any part already read.
        worldroutemgr_test_Add(loaded, 9, 1, 1, {0, 0, 0});
        EXPECT_FALSE(loaded.Load(".\\worlds\\worldroute.dat"));
        EXPECT_TRUE(loaded.Worlds().empty());
    }
    EXPECT_NE(log_.ErrorLog().find("WORLDROUTEMGR"), std::string::npos) << log_.ErrorLog();
}

TEST_F(WorldRouteFiles, CountsTheFileCannotHoldAreRefusedBeforeAnythingIsRead) {
    // A world count of 1 and the world id 4. The entity count is left off, so each case below can
    // append its own.
    std::string oneWorld;
    worldroutemgr_test_PutU32(oneWorld, 1);
    worldroutemgr_test_PutU32(oneWorld, 4);

    std::string manyWorlds;
    // Claims 4294967295 worlds in a file of 12 bytes, which has room for one world header.
    worldroutemgr_test_PutU32(manyWorlds, 0xFFFFFFFFu);
    worldroutemgr_test_PutU32(manyWorlds, 1);
    worldroutemgr_test_PutU32(manyWorlds, 0);

    std::string manyEntities = oneWorld;
    // 0x10000000 entities of 20 bytes come to 5368709120 bytes, more than 32 bits can hold, while
    // the file carries 20. The count has to be checked against the remaining size without the
    // product wrapping.
    worldroutemgr_test_PutU32(manyEntities, 0x10000000u);
    manyEntities.append(20, '\0');

    std::string trailing = oneWorld;
    // With an entity count of 0 the table is complete after 12 bytes; the single byte that follows
    // is enough to refuse the file.
    worldroutemgr_test_PutU32(trailing, 0);
    trailing.push_back('\x01');

    for (const auto& [what, bytes] : {std::pair{"world count", manyWorlds}, std::pair{"entity count", manyEntities},
                                      std::pair{"bytes after the table", trailing}}) {
        SCOPED_TRACE(what);
        Put(bytes);
        WORLDROUTEMGRDEF loaded;
        EXPECT_FALSE(loaded.Load(".\\worlds\\worldroute.dat"));
        EXPECT_TRUE(loaded.Worlds().empty());
    }
}

TEST_F(WorldRouteFiles, AMissingFileFailsTheLoadWithAnEmptyTable) {
    WORLDROUTEMGRDEF table;
    worldroutemgr_test_Add(table, 1, 1, 2, {0, 0, 0});
    EXPECT_FALSE(table.Load(".\\worlds\\worldroute.dat"));
    EXPECT_TRUE(table.Worlds().empty());
}

TEST_F(WorldRouteFiles, ASaveThatCannotWriteFailsAndKeepsTheOldFile) {
    WORLDROUTEMGRDEF table;
    worldroutemgr_test_Add(table, 1, 1, 2, {0, 0, 0});
    // A path that climbs out of the client's folder is refused.
    EXPECT_FALSE(table.Save("..\\outside.dat"));
    const std::string old = Saved(table);
    std::filesystem::create_directories(log_ / "worlds/worldroute.dat.tmp");  // in the way of the new file
    worldroutemgr_test_Add(table, 2, 1, 1, {0, 0, 0});
    EXPECT_FALSE(table.Save(".\\worlds\\worldroute.dat"));
    // The table now holds two worlds, but the file must still be the one with a single world: a
    // failed save may not touch the previous contents.
    EXPECT_EQ(testfiles::ReadFile(log_ / "worlds/worldroute.dat"), old);
}

struct worldroutemgr_test_ListCase {
    const char* text;
    const char* error;  // null: the list reads
};

TEST(WorldRouteList, BadLinesAreNamedWithTheirNumber) {
    const worldroutemgr_test_ListCase cases[] = {
        {"# only a comment\n\nworld 1\n1 2 0 0 0 # an exit\n", nullptr},
        {"world 1\r\n1 2 0.5 -1e3 7\r\n", nullptr},
        {"1 2 0 0 0\n", "list:1: an entity before the first 'world' line"},
        {"world 1\n\n1 2 0 0\n", "list:3: expected '<kind> <id> <x> <y> <z>', got 4 words"},
        {"world one\n", "list:1: expected 'world <id>' with a whole number"},
        {"world 1\n1 x 0 0 0\n", "list:2: id 'x' is no whole number"},
        {"world 1\n1.5 2 0 0 0\n", "list:2: kind '1.5' is no whole number"},
        {"world 1\n1 2 0 nan 0\n", "list:2: coordinate 'nan' is no finite number"},
        {"world 1\n1 99999999999 0 0 0\n", "list:2: id '99999999999' is no whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.error == nullptr) {
            // Each readable text holds one world with one entity, hence the size of 1.
            EXPECT_EQ(routelist::ParseList(c.text, "list").size(), 1u);
            continue;
        }
        try {
            routelist::ParseList(c.text, "list");
            // Reached only when ParseList returns normally; without it a bad line that was
            // accepted would pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const routelist::ListError& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
    }
}

// The sample installation as the installer lays it out.
class WorldRouteSample : public testfiles::InstallationTest {};

TEST_F(WorldRouteSample, TheInstalledTableAnswersARouteFromWorldOneToWorldTwo) {
    EXPECT_FALSE(std::filesystem::exists(Install() / "worlds/worldroute.txt")) << "the list is not installed";
    testfiles::ClientFolder folder(Install());
    ASSERT_TRUE(folder.ok());
    WORLDROUTEMGRDEF table;
    ASSERT_TRUE(table.Initialize());
    ASSERT_TRUE(table.Load(".\\worlds\\worldroute.dat"));

    // The answer must come from world 2, so the point checked below is the exit in world 1 and not
    // the trader's own position.
    WORLDROUTEQUERY query = worldroutemgr_test_Query(1, worldroutemgr_test_Trader, 7, {128, 0, 100});
    ASSERT_TRUE(table.FindRoute(&query));
    EXPECT_EQ(query.nextWorld, 2);
    EXPECT_EQ(query.targetWorld, 2);
    worldroutemgr_test_ExpectPoint(query.point, {128, 0, 512});

    // And the way back: the exit of world 2 to world 1.
    query = worldroutemgr_test_Query(2, worldroutemgr_test_Exit, 1, {64, 0, 96});
    ASSERT_TRUE(table.FindRoute(&query));
    // Here the exit itself is the thing looked for. It stands in the asker's world, so no world
    // change is reported and the point is the exit's position.
    EXPECT_EQ(query.nextWorld, -1);
    worldroutemgr_test_ExpectPoint(query.point, {0, 0, 0});
}

}  // namespace
