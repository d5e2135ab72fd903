#include "engine/Actor/actor.h"

#include <gtest/gtest.h>

#include "engine/World/cellmap.h"
#include "engine/World/world.h"

namespace {

kvActor_Def g_actorStandInDef;

TEST(ActorStandIn, CreateStartsWithOneReferenceOutsideAnyWorld) {
    EXPECT_EQ(kvActor_Create(nullptr), nullptr);
    kvActor* actor = kvActor_Create(&g_actorStandInDef);
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->Def, &g_actorStandInDef);
    EXPECT_EQ(actor->RefCount, 1);
    EXPECT_EQ(actor->WorldIndex, -1);
    EXPECT_EQ(actor->CellLink, nullptr);
    EXPECT_EQ(actor->RenderWorld, nullptr);
    kvActor_Destroy(actor);
}

// The actor sits in a cell map, so the moment it is really released shows as the cell
// emptying; the sanitizer runs also see a leak or a double free.
TEST(ActorStandIn, OnlyTheLastReferenceReleasesTheActorAndItsCell) {
    const kvVector3 low{0, 0, 0}, high{1000, 0, 1000}, at{100, 0, 100};
    CellMap* map = CellMap_Create(nullptr, &low, &high, 500.0f);
    ASSERT_NE(map, nullptr);
    kvActor* actor = kvActor_Create(&g_actorStandInDef);
    ASSERT_NE(actor, nullptr);
    CellMap_PlaceActor(map, actor, &at);
    EXPECT_TRUE(kvActor_CreateRef(actor));
    EXPECT_TRUE(kvActor_CreateRef(actor));
    EXPECT_EQ(actor->RefCount, 3);
    kvActor_Destroy(actor);
    kvActor_Destroy(actor);
    EXPECT_EQ(actor->RefCount, 1);
    ASSERT_EQ(map->Cells[0].NumActors, 1);
    EXPECT_EQ(map->Cells[0].Actors[0], actor);
    kvActor_Destroy(actor);
    EXPECT_EQ(map->Cells[0].NumActors, 0);
    EXPECT_EQ(map->Cells[0].Actors[0], nullptr);

    EXPECT_FALSE(kvActor_CreateRef(nullptr));
    kvActor_Destroy(nullptr);
    CellMap_Destroy(&map);
}

TEST(ActorStandIn, AnAttachedActorIsReleasedWithoutACell) {
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    const kvVector3 low{0, 0, 0}, high{1000, 0, 1000};
    CellMap* map = CellMap_Create(world, &low, &high, 500.0f);
    ASSERT_NE(map, nullptr);
    kvActor* actor = kvActor_Create(&g_actorStandInDef);
    ASSERT_NE(actor, nullptr);
    CellMap_AttachActor(map, actor);
    ASSERT_NE(actor->CellLink, nullptr);
    kvActor_Destroy(actor);  // frees the link too: a leak would show in the sanitizer runs
    CellMap_Destroy(&map);
    kvWorld_Free(world);
}

TEST(ActorStandIn, RenderPrepRecordsTheWorld) {
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    kvActor* actor = kvActor_Create(&g_actorStandInDef);
    ASSERT_NE(actor, nullptr);
    EXPECT_FALSE(kvActor_RenderPrep(nullptr, world));
    EXPECT_FALSE(kvActor_RenderPrep(actor, nullptr));
    EXPECT_EQ(actor->RenderWorld, nullptr);
    EXPECT_TRUE(kvActor_RenderPrep(actor, world));
    EXPECT_EQ(actor->RenderWorld, world);
    kvActor_Destroy(actor);
    kvWorld_Free(world);
}

}  // namespace
