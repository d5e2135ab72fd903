#include "engine/World/cellmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/Actor/actor.h"
#include "engine/World/world.h"

namespace {

kvActor_Def g_cellMapDef;

TEST(CellMapFirst, PlacedActorIsFoundAndReleasedOnDestroy) {
    const kvVector3 low{0, 0, 0}, high{1000, 0, 1000};
    CellMap* map = CellMap_Create(nullptr, &low, &high, 500.0f);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->CellsX, 3);
    EXPECT_EQ(map->CellsZ, 3);
    kvActor* actor = kvActor_Create(&g_cellMapDef);
    ASSERT_NE(actor, nullptr);
    actor->WorldIndex = 4;
    const kvVector3 at{600, 0, 100};
    CellMap_PlaceActor(map, actor, &at);
    CellMap_Query query;
    CellMap_BeginQuery(&query, map, &low, &high);
    EXPECT_EQ(CellMap_NextActor(&query), 4);
    EXPECT_EQ(CellMap_NextActor(&query), -1);
    kvActor_Destroy(actor);
    EXPECT_EQ(map->Cells[1].NumActors, 0);
    CellMap_Destroy(&map);
    EXPECT_EQ(map, nullptr);
}

}  // namespace
