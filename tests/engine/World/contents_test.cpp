// What a placed box overlaps, doors pushing boxes, and boxes in leaves the frame saw.
#include <gtest/gtest.h>

#include <vector>

#include "engine/Actor/actor.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/collision.h"
#include "engine/World/world.h"
#include "tests/engine/World/collisionworld.h"
#include "tests/support/testactors.h"

namespace contents_test {

using collisionworld::Contents;

// A box placed at p covers p - 1 to p + 1 on each axis.
const kvVector3 kUnitMin{-1, -1, -1}, kUnitMax{1, 1, 1};

class ContentsQuery : public ::testing::Test {
protected:
    explicit ContentsQuery(const Contents& c = {}) : world_(c) {}
    // Runs before the members are destroyed, so the actors leave the world and are destroyed while
    // world_ and definition_ still exist.
    void TearDown() override {
        while (world_.get() && world_.get()->NumActors > 0)
            kvWorld_RemoveActor(world_.get(), world_.get()->Actors[world_.get()->NumActors - 1].Actor);
        for (kvActor* actor : actors_) kvActor_Destroy(&actor);
    }
    kvActor* AddActor(kvVector3 lo, kvVector3 hi) {
        kvActor* actor = TestActor_Create(definition_.Def());
        EXPECT_NE(actor, nullptr);
        if (!actor) return nullptr;
        actors_.push_back(actor);
        actor->ExtBox = {lo, hi};
        actor->ExtBoxBone = -1;
        EXPECT_EQ(kvWorld_AddActor(world_.get(), actor, 8, 1), 1);
        return actor;
    }
    // Fills the record with junk first, so a field the call leaves alone shows up in the checks.
    // Flags 6 is 2 for models plus 4 for actors.
    bool Query(kvVector3 p, std::int32_t flags = 6) {
        out_ = {&out_, world_.Model(3), actors_.empty() ? nullptr : actors_[0], 0xDEAD};
        return kvWorld_GetContents(world_.get(), &p, &kUnitMin, &kUnitMax, flags, ~0u, nullptr, nullptr, &out_);
    }

    collisionworld::World world_;
    kvContentsInfo out_{};
    TestActorDef definition_;
    std::vector<kvActor*> actors_;
};

// The level's nodes end at 1000, so x = 5000 is outside, and that answer wins over the actor
// placed round the point.
TEST_F(ContentsQuery, ABoxOutsideTheLevelIsSolidModel0EvenWithAnActorThere) {
    AddActor({4990, -10, -10}, {5010, 10, 10});
    ASSERT_TRUE(Query({5000, 0, 0}));
    EXPECT_EQ(out_.Contents, 0x43u);
    EXPECT_EQ(out_.Model, world_.Model(0));
    EXPECT_EQ(out_.Actor, nullptr);
    EXPECT_EQ(out_.Reserved, nullptr);
}

// The actor starts at x = 300 and the door ends at z = 100, so the box meets neither; the junk
// from Query must still be cleared.
TEST_F(ContentsQuery, NothingFoundGivesFalseAndAClearedRecord) {
    AddActor({300, -10, -10}, {310, 10, 10});
    EXPECT_FALSE(Query({0, 0, 500}));
    EXPECT_EQ(out_.Reserved, nullptr);
    EXPECT_EQ(out_.Model, nullptr);
    EXPECT_EQ(out_.Actor, nullptr);
    EXPECT_EQ(out_.Contents, 0u);
}

TEST_F(ContentsQuery, TheBoxCountsTheLeavesItOverlapsThroughTheirSides) {
    struct Case {
        kvVector3 p;
        bool found;
        std::uint32_t contents;
        int model;  // -1: none
    } cases[] = {
        {{99.5f, 0, 500}, true, 1, 0},    // reaches into the wall by half a unit
        {{98.5f, 0, 500}, false, 0, -1},  // touches nothing
        {{120.5f, 0, 500}, true, 1, 0},   // the far side
        {{121.5f, 0, 500}, false, 0, -1},
        {{55, 0, 0}, true, 1, 1},          // in the door
        {{55, 0, 500}, false, 0, -1},      // beside the door's box
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Query(c.p), c.found) << c.p.X << " " << c.p.Z;
        EXPECT_EQ(out_.Contents, c.contents) << c.p.X;
        EXPECT_EQ(out_.Model, c.model < 0 ? nullptr : world_.Model(c.model)) << c.p.X;
    }
}

TEST_F(ContentsQuery, AnActorWithinAUnitOfTheBoxIsFound) {
    // The box ends at x = 1 and the actor begins at 1.5, a gap of 0.5. From -0.6 the box ends at
    // 0.4 and the gap is 1.1.
    kvActor* actor = AddActor({1.5f, -1, 499}, {3, 1, 501});
    ASSERT_TRUE(Query({0, 0, 500}, 4));
    EXPECT_EQ(out_.Actor, actor);
    EXPECT_EQ(out_.Contents, 0u);
    EXPECT_EQ(out_.Model, nullptr);
    EXPECT_FALSE(Query({-0.6f, 0, 500}, 4)) << "more than a unit away";
    EXPECT_FALSE(Query({0, 0, 500}, 2)) << "actors not asked";
    // Accepts models and turns down actors, so the one candidate here is dropped.
    auto refuse = [](kvWorld_Model*, kvActor* a, void*) -> std::int32_t { return a == nullptr; };
    const kvVector3 p{0, 0, 500};
    EXPECT_FALSE(kvWorld_GetContents(world_.get(), &p, &kUnitMin, &kUnitMax, 6, ~0u, refuse, nullptr, &out_));
    // 0x2 shares no bit with the 8 or the 1 that AddActor passes.
    EXPECT_FALSE(kvWorld_GetContents(world_.get(), &p, &kUnitMin, &kUnitMax, 6, 0x2, nullptr, nullptr, &out_))
        << "user flags shared with none";
}

class WaterContents : public ContentsQuery {
protected:
    WaterContents() : ContentsQuery(Contents{0x20, 1, 1}) {}
};

// Model 0 gives 0x20 from the open leaf and the door gives 1, so Contents is their OR, 0x21, while
// Model names the solid door.
TEST_F(WaterContents, ASolidModelIsPreferredOverTheFirstWithContents) {
    ASSERT_TRUE(Query({55, 0, 0}));
    EXPECT_EQ(out_.Contents, 0x21u);
    EXPECT_EQ(out_.Model, world_.Model(1));
    ASSERT_TRUE(Query({55, 0, 0}, 10)) << "flag 8: model 0 alone";
    EXPECT_EQ(out_.Contents, 0x20u);
    EXPECT_EQ(out_.Model, world_.Model(0));
}

class WaterDoor : public ContentsQuery {
protected:
    WaterDoor() : ContentsQuery(Contents{0x20, 1, 0x20}) {}
};

// Both models give 0x20, whose OR is still 0x20, and neither has the solid bit 1.
TEST_F(WaterDoor, WithoutASolidModelTheFirstWithContentsStays) {
    ASSERT_TRUE(Query({55, 0, 0}));
    EXPECT_EQ(out_.Contents, 0x20u);
    EXPECT_EQ(out_.Model, world_.Model(0));
}

// Doors moving.

class ModelMove : public ContentsQuery {
protected:
    bool Move(kvVector3 by, kvVector3 p) {
        kvTransform moved;
        kvTransform_SetIdentity(&moved);
        moved.Translation = by;
        // -7 marks an output the call didn't write; the terrain test relies on it.
        out_ = {-7, -7, -7};
        return kvWorld_CheckModelMove(world_.get(), world_.Model(1), &moved, &kUnitMin, &kUnitMax, &p, &out_);
    }
    // Hides the base fixture's contents record of the same name; Query still fills that one.
    kvVector3 out_{};
};

// The first box is at z = 500, past the door's 100. The second covers x 74..76, and the door stops
// at 70.
TEST_F(ModelMove, ABoxOutOfTheDoorsReachStaysWhereItIs) {
    ASSERT_TRUE(Move({10, 0, 0}, {0, 0, 500}));
    EXPECT_FLOAT_EQ(out_.X, 0);
    EXPECT_FLOAT_EQ(out_.Z, 500);
    ASSERT_TRUE(Move({10, 0, 0}, {75, 0, 0})) << "ahead of where the door stops";
    EXPECT_FLOAT_EQ(out_.X, 75);
}

// The box covers x 64..66, clear of the door at 50..60 but inside it at 60..70. It ends at 70 + 1
// + 0.1 + 0.1 = 71.2.
TEST_F(ModelMove, TheDoorPushesTheBoxATenthBeyondItsFace) {
    // The door's face goes from 60 to 70; the box's side lies a unit from its origin.
    ASSERT_TRUE(Move({10, 0, 0}, {65, 0, 0}));
    EXPECT_NEAR(out_.X, 71.2f, 1e-3f) << "stopped 0.1 short of the face, then pushed 0.1 along its normal";
    EXPECT_NEAR(out_.Y, 0, 1e-5f);
    EXPECT_NEAR(out_.Z, 0, 1e-5f);
}

// The door's face would end at 100, so the box would have to go to 101.2, inside the wall. The
// call fails and out_ holds the old position.
TEST_F(ModelMove, APushIntoTheWallIsBlocked) {
    EXPECT_FALSE(Move({40, 0, 0}, {95, 0, 0}));
    EXPECT_FLOAT_EQ(out_.X, 95);
    EXPECT_FLOAT_EQ(out_.Y, 0);
}

TEST_F(ModelMove, InATerrainWorldTheDoorsOwnWorldIsAskedForAndNoneMeansNoPush) {
    // A local that the world points at until the reset at the end. The checks between are EXPECTs,
    // so a failed one doesn't return early and leave the pointer dangling.
    kvTerrain terrain{};
    terrain.World = world_.get();
    world_.get()->Terrain = &terrain;
    world_.get()->UsesTerrain = 1;
    EXPECT_TRUE(Move({10, 0, 0}, {65, 0, 0}));
    EXPECT_FLOAT_EQ(out_.X, -7) << "nothing written";
    // The terrain's own stages find nothing: the world's own answers stand.
    kvCollisionInfo info{};
    const kvVector3 a{0, 0, 500}, b{200, 0, 500};
    EXPECT_TRUE(kvWorld_Collision(world_.get(), &kUnitMin, &kUnitMax, &a, &b, 0x43, 2, ~0u, nullptr, nullptr, &info));
    // Wall face 100, less the box's half size 1 and a gap of 0.1. The trace below has no box and
    // stops at 100 itself.
    EXPECT_NEAR(info.Impact.X, 98.9f, 1e-3f);
    EXPECT_TRUE(kvWorld_Collision(world_.get(), nullptr, nullptr, &a, &b, 0x43, 3, ~0u, nullptr, nullptr, &info));
    EXPECT_FLOAT_EQ(info.Impact.X, 100.0f);
    kvContentsInfo contents{&contents, nullptr, nullptr, 0xDEAD};
    const kvVector3 open{0, 0, 500}, wall{110, 0, 500};
    EXPECT_FALSE(kvWorld_GetContents(world_.get(), &open, &kUnitMin, &kUnitMax, 6, ~0u, nullptr, nullptr, &contents));
    EXPECT_EQ(contents.Contents, 0u);
    EXPECT_EQ(contents.Reserved, nullptr);
    EXPECT_TRUE(kvWorld_GetContents(world_.get(), &wall, &kUnitMin, &kUnitMax, 6, ~0u, nullptr, nullptr, &contents));
    EXPECT_EQ(contents.Contents, 1u);
    EXPECT_EQ(contents.Model, world_.Model(0));
    RayTest_Query query{world_.get(), a, b, 0x02};
    RayTest_Result result;
    RayTest_InitResult(&result, &b);
    EXPECT_TRUE(RayTest_World(&query, &result));
    EXPECT_NEAR(result.Point.X, 100.0f, 1e-4f);
    world_.get()->Terrain = nullptr;
    world_.get()->UsesTerrain = 0;
}

// Visible leaves.

TEST_F(ContentsQuery, ABoxIsInAVisibleLeafWhenOneItTouchesWasSeen) {
    kvWorld* world = world_.get();
    world->VisFrame = 5;
    for (WorldLeafRecord& leaf : world->BSP->Leafs) leaf.VisFrame = 4;
    world->BSP->Leafs[1].VisFrame = 5;  // the wall
    const kvVector3 inWall[2] = {{101, 0, 0}, {102, 1, 1}};
    const kvVector3 open[2] = {{0, 0, 0}, {1, 1, 1}};
    // Crosses x = 100, touching unseen leaf 0 and the seen wall; one seen leaf is enough.
    const kvVector3 across[2] = {{99, 0, 0}, {100.5f, 1, 1}};
    // Lies past x = 120 in leaf 2, which keeps the old mark 4.
    const kvVector3 beyond[2] = {{121, 0, 0}, {130, 1, 1}};
    EXPECT_TRUE(kvWorld_BoxInVisibleLeaf(world, &inWall[0], &inWall[1]));
    EXPECT_FALSE(kvWorld_BoxInVisibleLeaf(world, &open[0], &open[1]));
    EXPECT_TRUE(kvWorld_BoxInVisibleLeaf(world, &across[0], &across[1]));
    EXPECT_FALSE(kvWorld_BoxInVisibleLeaf(world, &beyond[0], &beyond[1]));
    // Raising the world's counter makes the wall's mark of 5 stale without touching the leaf.
    world->VisFrame = 6;
    EXPECT_FALSE(kvWorld_BoxInVisibleLeaf(world, &inWall[0], &inWall[1])) << "seen in an earlier frame";
}

}  // namespace contents_test
