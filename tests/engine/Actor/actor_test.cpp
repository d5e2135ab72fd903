#include "engine/Actor/actor.h"

#include <gtest/gtest.h>

#include "engine/World/cellmap.h"
#include "engine/World/world.h"
#include "tests/support/testactors.h"

namespace {

TestActorDef g_actorPlainDef;

TEST(ActorReferences, CreateStartsWithOneOwnerOutsideAnyWorld) {
    EXPECT_EQ(kvActor_Create(nullptr), nullptr);
    kvActor* actor = TestActor_Create(g_actorPlainDef.Def());
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->Def, g_actorPlainDef.Def());
    EXPECT_EQ(actor->RefCount, 0);
    EXPECT_EQ(g_actorPlainDef.Def()->RefCount, 1) << "the actor holds its definition";
    EXPECT_EQ(actor->WorldIndex, -1);
    EXPECT_EQ(actor->CellLink, nullptr);
    EXPECT_EQ(actor->Puppet, nullptr);
    EXPECT_EQ(actor->Visible, 1);
    EXPECT_EQ(actor->BlendingType, 1);
    EXPECT_EQ(actor->ExtBoxBone, -1);
    EXPECT_EQ(actor->HintBone, -1);
    EXPECT_EQ(actor->HintEnabled, 0);
    EXPECT_EQ(kvActor_Destroy(&actor), 0);
    EXPECT_EQ(actor, nullptr);
    EXPECT_EQ(g_actorPlainDef.Def()->RefCount, 0);
}

// Every destroy takes the actor out of its cells, also one that leaves references; the
// sanitizer runs also see a leak or a double free.
TEST(ActorReferences, DestroyWithReferencesLeftLeavesTheCellMapAndKeepsTheActor) {
    const kvVector3 low{0, 0, 0}, high{1000, 0, 1000}, at{100, 0, 100};
    CellMap* map = CellMap_Create(nullptr, &low, &high, 500.0f);
    ASSERT_NE(map, nullptr);
    kvActor* actor = TestActor_Create(g_actorPlainDef.Def());
    ASSERT_NE(actor, nullptr);
    CellMap_PlaceActor(map, actor, &at);
    ASSERT_EQ(map->Cells[0].NumActors, 1);
    kvActor_CreateRef(actor);
    kvActor_CreateRef(actor);
    EXPECT_EQ(actor->RefCount, 2);
    kvActor* held = actor;
    EXPECT_EQ(kvActor_Destroy(&held), 1);
    EXPECT_EQ(held, actor) << "still alive";
    EXPECT_EQ(actor->CellLink, nullptr);
    EXPECT_EQ(map->Cells[0].NumActors, 0);
    EXPECT_EQ(kvActor_Destroy(&held), 0);
    EXPECT_EQ(held, actor) << "the owner's reference remains";
    EXPECT_EQ(kvActor_Destroy(&held), 0);
    EXPECT_EQ(held, nullptr);

    kvActor_CreateRef(nullptr);
    kvActor* none = nullptr;
    EXPECT_EQ(kvActor_Destroy(&none), 0);
    EXPECT_EQ(kvActor_Destroy(nullptr), 0);
    CellMap_Destroy(&map);
}

TEST(ActorReferences, AnAttachedActorIsReleasedWithoutACell) {
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    const kvVector3 low{0, 0, 0}, high{1000, 0, 1000};
    CellMap* map = CellMap_Create(world, &low, &high, 500.0f);
    ASSERT_NE(map, nullptr);
    kvActor* actor = TestActor_Create(g_actorPlainDef.Def());
    ASSERT_NE(actor, nullptr);
    CellMap_AttachActor(map, actor);
    ASSERT_NE(actor->CellLink, nullptr);
    kvActor_Destroy(&actor);  // frees the link too: a leak would show in the sanitizer runs
    EXPECT_EQ(actor, nullptr);
    EXPECT_EQ(map->Links, nullptr);
    CellMap_Destroy(&map);
    kvWorld_Free(world);
}

TEST(ActorPrep, AnActorOfABodyWithoutMaterialsIsPreparedWithoutAPuppet) {
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    kvActor* actor = TestActor_Create(g_actorPlainDef.Def());
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->RenderPrepared, 0);
    EXPECT_FALSE(kvActor_RenderPrep(nullptr, world));
    EXPECT_FALSE(kvActor_RenderPrep(actor, nullptr));
    EXPECT_TRUE(kvActor_RenderPrep(actor, world));
    EXPECT_EQ(actor->Puppet, nullptr);
    kvActor_Destroy(&actor);
    kvWorld_Free(world);
}

}  // namespace
