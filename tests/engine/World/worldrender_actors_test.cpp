// The render pass's actor step and the render-hint box: an actor whose hint box is enabled
// is drawn only when the leaf of the box's centre is in the visible set, unless its world
// entry says to draw it anyway.
#include <gtest/gtest.h>

#include <vector>

#include "engine/Actor/actor.h"
#include "engine/Actor/puppet.h"
#include "engine/Engine/camera.h"
#include "engine/World/cellmap.h"
#include "engine/World/entity.h"
#include "engine/World/world.h"
#include "tests/engine/World/renderworld.h"
#include "tests/support/testactors.h"

namespace worldrender_actors_test {

using WorldRenderActors = renderworld::SampleWorldFixture;

// Room 1's start point, whichever way the sample world stands.
kvVector3 StartPoint(kvWorld* world) {
    kvEntitySet* starts = kvWorld_GetEntitySet(world, "DeathMatchStart");
    kvEntity* start = starts ? kvEntitySet_GetNextEntity(starts, nullptr) : nullptr;
    const auto* origin = start ? static_cast<const float*>(kvEntity_GetUserData(start)) : nullptr;
    EXPECT_NE(origin, nullptr);
    return origin ? kvVector3{origin[0], origin[1], origin[2]} : kvVector3{};
}

TEST_F(WorldRenderActors, AnEnabledHintBoxInALeafOutOfSightHidesTheActorUnlessFlag4) {
    const kvVector3 eye = StartPoint(world);
    kvTransform at;
    kvTransform_SetIdentity(&at);
    at.Translation = eye;
    kvCamera_SetTransform(camera, &at);
    // The actors' roots stay at the origin: the hint boxes are where they are given.
    const float far = 100000.0f;
    const struct {
        kvVector3 Centre;
        bool Enabled;
        std::uint32_t Flags;
        bool Drawn;
    } cases[] = {
        {eye, true, 1, true},               // in the camera's own leaf
        {{far, far, far}, true, 1, false},  // far outside the world
        {{far, far, far}, true, 4, true},   // drawn without the test
        {{far, far, far}, false, 1, true},  // no hint box: no test
    };
    TestActorDef def({}, 1, true);
    std::vector<kvActor*> actors;
    for (const auto& c : cases) {
        kvActor* actor = TestActor_Create(def.Def());
        ASSERT_NE(actor, nullptr);
        actors.push_back(actor);
        ASSERT_EQ(kvWorld_AddActor(world, actor, c.Flags, 0), 1);
        ASSERT_NE(actor->Puppet, nullptr);
        CellMap_PlaceActor(world->ActorCells, actor, &eye);
        const kvExtBox hint{{c.Centre.X - 1, c.Centre.Y - 1, c.Centre.Z - 1},
                            {c.Centre.X + 1, c.Centre.Y + 1, c.Centre.Z + 1}};
        if (c.Enabled) {
            ASSERT_TRUE(kvActor_SetRenderHintExtBox(actor, &hint, nullptr));
        }
        kvActor_SetRenderFlags(actor, 99);  // the pass sets 0 right before it draws
    }
    ASSERT_TRUE(Render());
    for (std::size_t i = 0; i < actors.size(); ++i)
        EXPECT_EQ(actors[i]->Puppet->RenderFlags, cases[i].Drawn ? 0 : 99) << i;
    for (kvActor* actor : actors) {
        kvWorld_RemoveActor(world, actor);
        kvActor_Destroy(&actor);
    }
}

}  // namespace worldrender_actors_test
