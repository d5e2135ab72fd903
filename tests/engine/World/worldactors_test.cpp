// The world's actor array: growth, removal that moves the last entry, the world's
// references, the cell map entries and the world lock on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Actor/actor.h"
#include "engine/Actor/puppet.h"
#include "engine/World/cellmap.h"
#include "engine/World/world.h"
#include "platform/win32/kernel.h"
#include "tests/support/engineerrors.h"
#include "tests/support/scoped_env.h"
#include "tests/support/testactors.h"
#include "tests/support/threadrun.h"

namespace worldactors_test {

// Read with materials, so that preparing an actor gives it a puppet for the world.
TestActorDef g_definition({}, 1, true);

// The empty world with a cell map over its box, as world creation makes one.
class WorldActors : public ::testing::Test {
protected:
    void SetUp() override {
        world_ = kvWorld_WorldCreate(nullptr, 0);
        ASSERT_NE(world_, nullptr);
        const kvVector3 low{-1000, -1000, -1000}, high{1000, 1000, 1000};
        // A map is made here just when creation left none, over the same box of -1000 to 1000 that
        // the empty world has.
        if (!world_->ActorCells) world_->ActorCells = CellMap_Create(world_, &low, &high, CellMap_WorldCellSize);
        ASSERT_NE(world_->ActorCells, nullptr);
    }
    void TearDown() override {
        // TearDown also runs when an ASSERT in SetUp failed, and then there may be no world. The
        // loop below removes from the end, so no entry has to be moved, and it runs while the cell
        // map still exists.
        if (!world_) return;
        while (world_->NumActors > 0) kvWorld_RemoveActor(world_, world_->Actors[world_->NumActors - 1].Actor);
        CellMap_Destroy(&world_->ActorCells);
        kvWorld_Free(world_);
        // Comes last: the world's references are gone by now, so this drops the remaining one on
        // each actor and frees it.
        for (kvActor* actor : mine_) kvActor_Destroy(&actor);
    }
    // An actor the test holds one reference on until the end.
    kvActor* NewActor() {
        // A new actor has RefCount 0 while it has one holder: the count is the holders beyond the
        // first. The checks on RefCount below all read that way.
        kvActor* actor = TestActor_Create(g_definition.Def());
        EXPECT_NE(actor, nullptr);
        mine_.push_back(actor);
        return actor;
    }
    // Gives the index each actor believes it has, in array order. As long as the array and the
    // actors agree, the result is 0, 1, 2 and so on.
    std::vector<std::int32_t> Indexes() const {
        std::vector<std::int32_t> out;
        for (std::int32_t i = 0; i < world_->NumActors; ++i) out.push_back(world_->Actors[i].Actor->WorldIndex);
        return out;
    }
    // The world indexes a query over the whole map gives, in order.
    std::vector<std::int32_t> Queried() const {
        CellMap_Query query;
        const kvVector3 low{-1000, 0, -1000}, high{1000, 0, 1000};
        CellMap_BeginQuery(&query, world_->ActorCells, &low, &high);
        std::vector<std::int32_t> out;
        for (std::int32_t i = CellMap_NextActor(&query); i >= 0; i = CellMap_NextActor(&query)) out.push_back(i);
        // The map hands actors out by cell and not by index, so the result is sorted to compare it
        // with a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }

    kvWorld* world_ = nullptr;
    std::vector<kvActor*> mine_;
};

TEST_F(WorldActors, TheArrayGrowsFromNothingToOneThreeAndSeven) {
    // Entry i is the capacity after actor i was added. A full array grows to twice its size plus
    // one: 0, 1, 3, 7, 15. Actor 3 meets a full array of 3 and makes it 7; actor 7 meets a full 7
    // and makes it 15.
    const std::int32_t capacities[] = {1, 3, 3, 7, 7, 7, 7, 15};
    for (std::int32_t i = 0; i < 8; ++i) {
        kvActor* actor = NewActor();
        // Each actor gets flags that hold its own index, so an entry copied to the wrong place or
        // with mixed fields would show in the loop at the end.
        ASSERT_EQ(kvWorld_AddActor(world_, actor, 0x10u + i, 0x100u + i), 1);
        EXPECT_EQ(world_->ActorCapacity, capacities[i]) << "after actor " << i;
        EXPECT_EQ(world_->NumActors, i + 1);
        EXPECT_EQ(actor->WorldIndex, i);
        EXPECT_EQ(actor->RefCount, 1) << "the test's and the world's";
        ASSERT_NE(actor->Puppet, nullptr) << "prepared";
        EXPECT_EQ(actor->Puppet->World, world_);
        ASSERT_NE(actor->CellLink, nullptr);
        EXPECT_EQ(actor->CellLink->Map, world_->ActorCells);
    }
    // Growing kept every entry with its flags.
    for (std::int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(world_->Actors[i].Actor, mine_[static_cast<std::size_t>(i)]);
        EXPECT_EQ(world_->Actors[i].Flags, 0x10u + i);
        EXPECT_EQ(world_->Actors[i].UserFlags, 0x100u + i);
    }
}

TEST_F(WorldActors, RemovalMovesTheLastEntryIntoThePlaceAndRenumbersIt) {
    kvActor* actors[4];
    for (int i = 0; i < 4; ++i) {
        actors[i] = NewActor();
        ASSERT_EQ(kvWorld_AddActor(world_, actors[i], 0x10u + i, 0x100u + i), 1);
        // The actors stand on a diagonal at x and z of -900, -400, 100 and 600, all inside the
        // map's box.
        const kvVector3 at{-900.0f + 500.0f * i, 0, -900.0f + 500.0f * i};
        CellMap_PlaceActor(world_->ActorCells, actors[i], &at);
    }
    ASSERT_EQ(Queried(), (std::vector<std::int32_t>{0, 1, 2, 3}));

    // Removes index 0 of four. The entry of actor 3, with flags 0x13 and 0x103, moves into place
    // 0, the count drops to 3 and place 3 is cleared. The array is now actors 3, 1, 2.
    ASSERT_EQ(kvWorld_RemoveActor(world_, actors[0]), 1);
    EXPECT_EQ(world_->NumActors, 3);
    EXPECT_EQ(world_->Actors[0].Actor, actors[3]);
    EXPECT_EQ(world_->Actors[0].Flags, 0x13u);
    EXPECT_EQ(world_->Actors[0].UserFlags, 0x103u);
    // The index kept in the actor must follow the move. If it stayed 3, later lookups and cell
    // queries would point past the end.
    EXPECT_EQ(actors[3]->WorldIndex, 0);
    EXPECT_EQ(world_->Actors[3].Actor, nullptr) << "the last place is cleared";
    EXPECT_EQ(world_->Actors[3].Flags, 0u);
    EXPECT_EQ(actors[0]->RefCount, 0) << "the world let its reference go";
    EXPECT_EQ(actors[0]->CellLink, nullptr) << "out of the cell map";
    // The cell map hands out the moved actor under its new index.
    EXPECT_EQ(Queried(), (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(world_->ActorCapacity, 7) << "the array does not shrink";

    // Removing the last entry leaves the others where they are.
    ASSERT_EQ(kvWorld_RemoveActor(world_, actors[2]), 1);
    EXPECT_EQ(Indexes(), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(world_->Actors[0].Actor, actors[3]);
    EXPECT_EQ(world_->Actors[1].Actor, actors[1]);
    EXPECT_EQ(world_->Actors[2].Actor, nullptr);
    EXPECT_EQ(Queried(), (std::vector<std::int32_t>{0, 1}));

    // Actor 3 is at index 0, so actor 1 moves down from index 1 and is then removed as the last
    // entry.
    ASSERT_EQ(kvWorld_RemoveActor(world_, actors[3]), 1);
    ASSERT_EQ(kvWorld_RemoveActor(world_, actors[1]), 1);
    EXPECT_EQ(world_->NumActors, 0);
    EXPECT_TRUE(Queried().empty());
    // A removed actor can come back, at the end.
    ASSERT_EQ(kvWorld_AddActor(world_, actors[2], 0, 0), 1);
    EXPECT_EQ(actors[2]->WorldIndex, 0);
    // The test kept its own reference through the removal, so the actor was still alive and adding
    // it again brings the count back to 1.
    EXPECT_EQ(actors[2]->RefCount, 1);
}

TEST_F(WorldActors, ReferencesStayBalancedOverAddAndRemove) {
    // Not made with NewActor: this test gives up its own reference, and the fixture would
    // otherwise release the same actor a second time at the end.
    kvActor* actor = TestActor_Create(g_definition.Def());
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->RefCount, 0);
    ASSERT_EQ(kvWorld_AddActor(world_, actor, 0, 0), 1);
    EXPECT_EQ(actor->RefCount, 1);
    // The caller may let go first: the world's reference keeps the actor.
    kvActor* callers = actor;
    // With another holder left, destroy just lowers the count from 1 to 0 and leaves the caller's
    // pointer alone. It clears the pointer when it drops the last reference, as the test without a
    // cell map shows.
    EXPECT_EQ(kvActor_Destroy(&callers), 0);
    EXPECT_EQ(callers, actor) << "not freed";
    EXPECT_EQ(actor->RefCount, 0);
    EXPECT_EQ(world_->Actors[0].Actor, actor);
    EXPECT_EQ(actor->CellLink, nullptr) << "a destroy always takes the actor out of the cell map";
    // The world's reference was the last one; nothing is left behind in the map.
    ASSERT_EQ(kvWorld_RemoveActor(world_, actor), 1);
    // This releases the last reference, so the actor must not be read after it; the checks that
    // follow look at the world alone.
    EXPECT_EQ(world_->NumActors, 0);
    EXPECT_TRUE(Queried().empty());
}

TEST_F(WorldActors, AnActorIsInTheArrayOnce) {
    kvActor* actor = NewActor();
    ASSERT_EQ(kvWorld_AddActor(world_, actor, 1, 2), 1);
    testsupport::EngineErrors errors;
    // The second add must change nothing: no new entry, no further reference, and the flags of the
    // first call stay.
    EXPECT_EQ(kvWorld_AddActor(world_, actor, 3, 4), 0);
    EXPECT_EQ(errors.Count(), 1);
    EXPECT_EQ(world_->NumActors, 1);
    EXPECT_EQ(actor->RefCount, 1);
    EXPECT_EQ(world_->Actors[0].Flags, 1u);
    EXPECT_EQ(kvWorld_AddActor(world_, nullptr, 0, 0), 0);
    EXPECT_EQ(kvWorld_AddActor(nullptr, actor, 0, 0), 0);
    EXPECT_EQ(world_->NumActors, 1);
}

TEST_F(WorldActors, SetActorFlagsReplacesOnlyTheRenderFlags) {
    kvActor* first = NewActor();
    kvActor* second = NewActor();
    ASSERT_EQ(kvWorld_AddActor(world_, first, 0x1, 0xA), 1);
    ASSERT_EQ(kvWorld_AddActor(world_, second, 0x2, 0xB), 1);
    // Uses the top bit to show that the whole 32-bit value is stored. The user flags of the same
    // entry and the flags of its neighbour must keep their values.
    EXPECT_EQ(kvWorld_SetActorFlags(world_, second, 0x80000000u), 1);
    EXPECT_EQ(world_->Actors[1].Flags, 0x80000000u);
    EXPECT_EQ(world_->Actors[1].UserFlags, 0xBu);
    EXPECT_EQ(world_->Actors[0].Flags, 0x1u);
}

TEST_F(WorldActors, AnActorNotInTheWorldIsLoggedAndRefused) {
    kvActor* member = NewActor();
    kvActor* stranger = NewActor();
    ASSERT_EQ(kvWorld_AddActor(world_, member, 5, 6), 1);
    // With this set, debugger output can be read from stderr, which the two captures below
    // compare.
    platformtest::ScopedEnv debugOutput("KELVARA_DEBUG_OUTPUT", "1");

    testsupport::EngineErrors errors;
    testing::internal::CaptureStderr();
    EXPECT_EQ(kvWorld_RemoveActor(world_, stranger), 0);
    const std::string removed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(errors.Has("Failed to find actor in actor list"));
    EXPECT_EQ(errors.Count(), 1);
    EXPECT_NE(removed.find("Failed to find actor in actor list"), std::string::npos) << "to the debugger too";

    // Moves the starting point of the log, so the line from the removal above cannot satisfy the
    // next check.
    errors.Mark();
    testing::internal::CaptureStderr();
    // The same message goes to the error log here, but unlike the removal this path writes nothing
    // to the debugger.
    EXPECT_EQ(kvWorld_SetActorFlags(world_, stranger, 9), 0);
    const std::string flagged = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(errors.Has("Failed to find actor in actor list"));
    EXPECT_EQ(flagged.find("Failed to find actor"), std::string::npos) << "the log line alone";

    errors.Mark();
    EXPECT_EQ(kvWorld_RemoveActor(world_, nullptr), 0);
    EXPECT_TRUE(errors.Has("Failed to find actor in actor list"));
    // Nothing of the member changed.
    EXPECT_EQ(world_->NumActors, 1);
    EXPECT_EQ(world_->Actors[0].Flags, 5u);
    EXPECT_EQ(stranger->RefCount, 0);
    EXPECT_EQ(member->RefCount, 1);
}

// Has to run on a second thread. A critical section lets its owner enter again, so a try from the
// test's own thread would succeed even if a call had left the lock held.
DWORD TryTheLock(void* parameter) {
    auto* world = static_cast<kvWorld*>(parameter);
    // Trying instead of entering turns a held lock into a result of 0; a plain enter would block
    // the test.
    if (!TryEnterCriticalSection(&world->Lock)) return 0;
    LeaveCriticalSection(&world->Lock);
    return 1;
}

bool LockIsFree(kvWorld* world) {
    return testsupport::FinishThread(testsupport::StartThread(TryTheLock, world)) == 1;
}

// Each call that takes a different way out is followed by a check, refusals included, since an
// early return is where leaving the lock is easily forgotten.
TEST_F(WorldActors, TheWorldLockIsLeftOnEveryPath) {
    kvActor* actor = NewActor();
    kvActor* stranger = NewActor();
    ASSERT_EQ(kvWorld_AddActor(world_, actor, 0, 0), 1);
    EXPECT_TRUE(LockIsFree(world_)) << "after adding";
    EXPECT_EQ(kvWorld_AddActor(world_, actor, 0, 0), 0);
    EXPECT_TRUE(LockIsFree(world_)) << "after refusing a second entry";
    EXPECT_EQ(kvWorld_SetActorFlags(world_, stranger, 1), 0);
    EXPECT_TRUE(LockIsFree(world_)) << "after flags for an unknown actor";
    EXPECT_EQ(kvWorld_SetActorFlags(world_, actor, 1), 1);
    EXPECT_TRUE(LockIsFree(world_)) << "after flags";
    EXPECT_EQ(kvWorld_RemoveActor(world_, stranger), 0);
    EXPECT_TRUE(LockIsFree(world_)) << "after removing an unknown actor";
    EXPECT_EQ(kvWorld_RemoveActor(world_, actor), 1);
    EXPECT_TRUE(LockIsFree(world_)) << "after removing";
}

// Stands outside the fixture, whose SetUp insists on a cell map.
TEST(WorldActorsWithoutMap, AWorldWithoutACellMapStillKeepsItsActors) {
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    // Without the map, adding must still store the actor and take a reference, and removing must
    // cope with an actor that has no cell link.
    CellMap_Destroy(&world->ActorCells);
    kvActor* actor = TestActor_Create(g_definition.Def());
    ASSERT_EQ(kvWorld_AddActor(world, actor, 0, 0), 1);
    EXPECT_EQ(actor->CellLink, nullptr);
    EXPECT_EQ(kvWorld_RemoveActor(world, actor), 1);
    EXPECT_EQ(actor->RefCount, 0);
    // The world has let go, so this is the last reference: the actor is freed and the pointer
    // comes back null.
    EXPECT_EQ(kvActor_Destroy(&actor), 0);
    EXPECT_EQ(actor, nullptr);
    kvWorld_Free(world);
}

}  // namespace worldactors_test
