// The sample world with effects on: room 2 is fog zone 7. The camera actor walks from
// room 1 into room 2 and back, and the engine world's fog blends both ways.
#include <gtest/gtest.h>

#include "engine/World/world.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/fogcontroller.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "tests/support/sampleresourcestest.h"

namespace {

// A camera the tests move by assigning position. Its rotation is always the identity, so only the
// place decides which fog zone applies.
class worldservices_fog_test_Camera : public BASEWORLDACTOR {
public:
    explicit worldservices_fog_test_Camera(HOSTCONTEXT* context) : BASEWORLDACTOR(context) {}
    bool GetPlacement(kvTransform* out) override {
        *out = kvTransform{1, 0, 0, 0, 1, 0, 0, 0, 1, position};
        return true;
    }
    kvVector3 position{128, 64, 128};  // room 1
};

class WorldServicesFog : public testsupport::SampleResourcesTest {
protected:
    WorldServicesFog() : SampleResourcesTest("Kelvara World Fog Test") {}
    void StartManager() override {
        SampleResourcesTest::StartManager();
        context_.showFog = 1;
    }
    void TearDown() override {
        // The camera is a local of the test body and is gone by now, so the context must drop the
        // pointer before the base class shuts down.
        context_.cameraActor = nullptr;
        SampleResourcesTest::TearDown();
    }
    // One frame: PreRender comes first, then the effects at the same time. The blend test calls
    // the two separately where it needs different times for them.
    void Step(WORLDMGR& world, std::uint32_t ms) {
        world.PreRender(nullptr, ms);
        world.UpdateEffects(ms);
    }
};

TEST_F(WorldServicesFog, TheFogBlendsIntoTheFogZoneAndBack) {
    context_.effectsOn = 1;
    WORLDMGR world(&context_, "worlds\\test.bsp");
    ASSERT_NE(world.GetFogController(), nullptr);
    kvWorld* engineWorld = world.GetEngineWorld();
    worldservices_fog_test_Camera camera(&context_);
    context_.cameraActor = &camera;

    world.SetTime(1000);
    Step(world, 1000);
    // A second frame 100 ms later lets any blend from the first one finish, so the checks see
    // settled values.
    Step(world, 1100);
    EXPECT_EQ(world.GetFogController()->GetCurrent().zone, 0u);
    EXPECT_EQ(engineWorld->FogEnabled, 1);
    EXPECT_EQ(engineWorld->FogColour, 0xC8C8FFu);
    EXPECT_FLOAT_EQ(engineWorld->FogEnd, 5000.0f);

    // Into room 2: zone 7's blend time (0.01 s) is the smaller one.
    camera.position = kvVector3{128, 64, 400};
    world.PreRender(nullptr, 1105);
    world.UpdateEffects(1100);  // the base time stays at the zone change
    EXPECT_TRUE(world.GetFogController()->IsBlending());
    EXPECT_EQ(engineWorld->FogColour, 0xC8C8FFu);
    world.UpdateEffects(1105);  // half-way
    EXPECT_EQ(world.GetFogController()->GetCurrent().zone, 7u);
    // Five of the ten milliseconds have passed, yet the values have covered a third of their way:
    // red goes from 200 towards 40, 200 - 160/3 = 146.67, and the end from 5000 towards 800, 5000
    // - 4200/3 = 3600. The blend runs towards the zone's own 800; the raised 1600 shows only once
    // it is over.
    EXPECT_NEAR(world.GetFogController()->GetCurrent().colour[0], 146.67f, 0.5f);
    EXPECT_NEAR(engineWorld->FogEnd, 3600.0f, 5.0f);
    Step(world, 1200);
    EXPECT_FALSE(world.GetFogController()->IsBlending());
    EXPECT_EQ(engineWorld->FogColour, 0x283C55u);
    EXPECT_FLOAT_EQ(engineWorld->FogStart, 100.0f);
    EXPECT_FLOAT_EQ(engineWorld->FogEnd, 1600.0f);  // 800, at least what the renderer draws

    // Back into room 1.
    camera.position = kvVector3{128, 64, 128};
    world.PreRender(nullptr, 1205);
    world.UpdateEffects(1205);
    EXPECT_EQ(world.GetFogController()->GetCurrent().zone, 0u);
    EXPECT_TRUE(world.GetFogController()->IsBlending());
    // Red must lie strictly between zone 7's 40 and the open fog's 200, which shows that the way
    // back is blended too and does not jump.
    EXPECT_GT(world.GetFogController()->GetCurrent().colour[0], 40.0f);
    EXPECT_LT(world.GetFogController()->GetCurrent().colour[0], 200.0f);
    Step(world, 1300);
    EXPECT_FALSE(world.GetFogController()->IsBlending());
    EXPECT_EQ(engineWorld->FogColour, 0xC8C8FFu);
    EXPECT_FLOAT_EQ(engineWorld->FogEnd, 5000.0f);
}

TEST_F(WorldServicesFog, ZoneBitsWinOverASphereWhichServesOpenSpace) {
    context_.effectsOn = 1;
    WORLDMGR world(&context_, "worlds\\test.bsp");
    kvWorld* engineWorld = world.GetEngineWorld();
    worldservices_fog_test_Camera camera(&context_);
    context_.cameraActor = &camera;
    // A zone-5 sphere over both rooms.
    const FOGSETTING zone5{{5, 5, 5, 255}, 200, 1800, 0.01f, {128, 64, 264}};
    // The zone number sits above bit 18 of the first field, so 5u << 18 selects zone 5. Both
    // camera positions lie 136 units from the centre, well inside the radius of 400.
    FOGCONTROLLER::SphereBlock sphere{5u << 18, &zone5, 400.0f};
    ASSERT_TRUE(world.ControlFog(9, sizeof sphere, &sphere));

    world.SetTime(1000);
    Step(world, 1000);
    Step(world, 1100);
    EXPECT_EQ(world.GetFogController()->GetCurrent().zone, 5u);  // room 1 has no zone bits
    EXPECT_EQ(engineWorld->FogColour, 0x050505u);
    camera.position = kvVector3{128, 64, 400};
    Step(world, 1200);
    Step(world, 1300);
    // The camera is still inside the sphere, so zone 7 can only come from the room's own zone bits
    // taking precedence.
    EXPECT_EQ(world.GetFogController()->GetCurrent().zone, 7u);
    EXPECT_EQ(engineWorld->FogColour, 0x283C55u);
}

}  // namespace
