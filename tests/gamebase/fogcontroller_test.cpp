/*
 * Drives the fog controller with numbered control messages and made-up times, and checks both its
 * current fog and the values it writes into the world. Messages supply zone settings, zone
 * changes, positions, colours, spheres and the weather switch; Update then moves the blend to the
 * given time and passes the result on to the world. All tests but the last first settle in zone 0,
 * so that later blends start from a known fog.
 */
#include "gamebase/fogcontroller.h"

#include <gtest/gtest.h>

#include "engine/World/world.h"
#include "host/hostcontext.h"

namespace {

// A world without BSP data: no contents anywhere, so only spheres give a zone.
class FogController : public ::testing::Test {
protected:
    // With the switch off, Update turns the world fog off and holds the blend, so the tests need
    // it on from the start.
    FogController() { context.showFog = 1; }

    // The zone number sits in the contents value from bit 18 up: zone 3 is 3 << 18, or 0xC0000. A
    // failed ASSERT in this and the other helpers leaves only the helper, and the test goes on.
    void SetZone(int zone, const FOGSETTING& setting) {
        FOGCONTROLLER::ZoneBlock block{static_cast<std::uint32_t>(zone) << 18, &setting};
        ASSERT_TRUE(fog.Control(3, sizeof block, &block));
    }
    void Enter(float time, std::uint32_t contents) {
        FOGCONTROLLER::ChangeBlock block{time, contents};
        ASSERT_TRUE(fog.Control(4, sizeof block, &block));
    }
    // Carries no contents, unlike Enter, so the controller has to find the zone from the position
    // itself.
    void At(float time, kvVector3 position) {
        FOGCONTROLLER::PositionBlock block{time, position};
        ASSERT_TRUE(fog.Control(5, sizeof block, &block));
    }
    // Settles in zone 0 at time 1.
    void SettleInZone0() {
        // A fresh controller reports zone 7, so entering zone 0 is a real change. The update at
        // 1.0 lies well beyond zone 0's blend time of 0.3 s, so the blend is over.
        Enter(0.0f, 0);
        fog.Update(0.0f);
        fog.Update(1.0f);
        ASSERT_EQ(fog.GetCurrent().zone, 0u);
        ASSERT_FALSE(fog.IsBlending());
    }

    HOSTCONTEXT context{};
    kvWorld world{};
    // Declared after the context and the world because it is given their addresses: members are
    // built in this order and destroyed in reverse.
    FOGCONTROLLER fog{&context, &world};
    const FOGSETTING zone3{{10, 20, 30, 255}, 400, 2000, 2.0f, {0, 0, 0}};
};

TEST_F(FogController, EnteringAZoneBlendsOverTheSmallerBlendTimeToItsValues) {
    SetZone(3, zone3);
    SettleInZone0();
    Enter(1.0f, 3u << 18);
    // 0.15 s of 0.3 s is half way, so each value is the mean of both zones: red (200 + 10) / 2 =
    // 105, start (1000 + 400) / 2 = 700.
    fog.Update(1.15f);
    const FOGCONTROLLER::Fog& half = fog.GetCurrent();
    EXPECT_EQ(half.zone, 3u);
    EXPECT_NEAR(half.colour[0], 105.0f, 0.01f);
    EXPECT_NEAR(half.colour[1], 110.0f, 0.01f);
    EXPECT_NEAR(half.colour[2], 142.5f, 0.01f);
    EXPECT_NEAR(half.start, 700.0f, 0.1f);
    EXPECT_NEAR(half.end, 3500.0f, 0.1f);
    EXPECT_TRUE(fog.IsBlending());
    EXPECT_EQ(world.FogEnabled, 1);
    // Red is in the high byte: 105, 110 and 142.5 become 0x69, 0x6E and 0x8E, the last with its
    // fraction dropped.
    EXPECT_EQ(world.FogColour, 0x696E8Eu);

    fog.Update(1.3f);  // 0.3 s: zone 0's blend time, not zone 3's 2 s
    EXPECT_FALSE(fog.IsBlending());
    EXPECT_FLOAT_EQ(fog.GetCurrent().colour[0], 10.0f);
    EXPECT_FLOAT_EQ(fog.GetCurrent().start, 400.0f);
    EXPECT_FLOAT_EQ(fog.GetCurrent().end, 2000.0f);
    EXPECT_EQ(world.FogColour, 0x0A141Eu);
    EXPECT_FLOAT_EQ(world.FogStart, 400.0f);
    EXPECT_FLOAT_EQ(world.FogEnd, 2000.0f);
}

TEST_F(FogController, AnUpdateBeforeTheBlendStartsKeepsTheSourceFog) {
    SetZone(3, zone3);
    SettleInZone0();
    Enter(1.0f, 3u << 18);
    // Half a second before the blend's start. Unclamped, the fraction would be about -1.67 and
    // push red far above 200.
    fog.Update(0.5f);
    EXPECT_EQ(fog.GetCurrent().zone, 3u);
    EXPECT_FLOAT_EQ(fog.GetCurrent().colour[0], 200.0f);
    EXPECT_TRUE(fog.IsBlending());
}

TEST_F(FogController, TheSameZoneAgainStartsNoBlend) {
    SettleInZone0();
    Enter(2.0f, 0);
    EXPECT_FALSE(fog.IsBlending());
}

// The weather's fog must survive an update in zone 0, while zones 1 to 7 must each replace it.
TEST_F(FogController, WeatherManagedLeavesZone0ToTheWeatherButSetsEveryOtherZone) {
    const BYTE managed = 1;
    ASSERT_TRUE(fog.Control(8, 1, const_cast<BYTE*>(&managed)));
    SettleInZone0();
    const kvVector3 weather{1, 2, 3};
    kvWorld_SetFog(&world, 1, &weather, 150.0f, 1700.0f);
    fog.Update(2.0f);
    EXPECT_EQ(world.FogColour, 0x010203u);
    EXPECT_FLOAT_EQ(world.FogStart, 150.0f);

    float time = 2.0f;
    for (std::uint32_t zone = 1; zone < 8; ++zone) {
        SCOPED_TRACE(zone);
        // Puts the weather's fog back every round, so a changed colour proves that this zone wrote
        // it and not the one before.
        kvWorld_SetFog(&world, 1, &weather, 150.0f, 1700.0f);
        Enter(time, zone << 18);
        time += 5.0f;
        fog.Update(time);
        EXPECT_EQ(fog.GetCurrent().zone, zone);
        EXPECT_NE(world.FogColour, 0x010203u);
    }
}

TEST_F(FogController, WithoutWeatherZone0SetsTheFogToo) {
    SettleInZone0();
    EXPECT_EQ(world.FogColour, 0xC8C8FFu);
    EXPECT_FLOAT_EQ(world.FogStart, 1000.0f);
}

TEST_F(FogController, ASphereGivesItsZoneInOpenSpace) {
    FOGSETTING zone5{{5, 5, 5, 255}, 300, 1800, 0.2f, {100, 0, 0}};
    // The centre is the last field of the setting, (100, 0, 0), and the radius is 50. The message
    // also stores the setting for zone 5.
    FOGCONTROLLER::SphereBlock block{5u << 18, &zone5, 50.0f};
    ASSERT_TRUE(fog.Control(9, sizeof block, &block));
    ASSERT_EQ(fog.GetSpheres().size(), 1u);
    EXPECT_FLOAT_EQ(fog.GetSetting(5).start, 300.0f);
    SettleInZone0();

    // About 22.4 from the centre, so inside. The later position at 151 is 51 away, just outside.
    At(1.0f, kvVector3{120, 10, 0});
    fog.Update(2.0f);
    EXPECT_EQ(fog.GetCurrent().zone, 5u);
    EXPECT_EQ(world.FogColour, 0x050505u);

    At(2.0f, kvVector3{151, 0, 0});  // outside the radius
    fog.Update(3.0f);
    EXPECT_EQ(fog.GetCurrent().zone, 0u);
}

TEST_F(FogController, ANewColourForTheCurrentZoneIsTakenOnTheNextUpdate) {
    SetZone(3, zone3);
    SettleInZone0();
    Enter(1.0f, 3u << 18);
    fog.Update(2.0f);
    FOGCONTROLLER::ColourBlock colour{0, {50, 60, 70, 255}};
    ASSERT_TRUE(fog.Control(6, sizeof colour, &colour));
    // Only 0.01 s later the full new colour is there, so it is taken over without a blend, and the
    // zone's distances stay as they were.
    fog.Update(2.01f);
    EXPECT_FLOAT_EQ(fog.GetCurrent().colour[0], 50.0f);
    EXPECT_FLOAT_EQ(fog.GetSetting(3).colour[2], 70.0f);
    EXPECT_FLOAT_EQ(fog.GetCurrent().start, 400.0f);
    EXPECT_EQ(world.FogColour, 0x323C46u);
    EXPECT_FALSE(fog.IsBlending());
}

TEST_F(FogController, TheFogSwitchOffTurnsTheWorldFogOffAndFreezesTheBlend) {
    SetZone(3, zone3);
    SettleInZone0();
    Enter(1.0f, 3u << 18);
    context.showFog = 0;
    // With the switch on, red would be at 105 by now; it stays at 200.
    fog.Update(1.15f);
    EXPECT_EQ(world.FogEnabled, 0);
    EXPECT_FLOAT_EQ(fog.GetCurrent().colour[0], 200.0f);
    context.showFog = 1;
    // Only the result was held, not the clock: 0.3 s have passed since the start at 1.0, so the
    // blend is complete at once.
    fog.Update(1.3f);
    EXPECT_EQ(world.FogEnabled, 1);
    EXPECT_EQ(world.FogColour, 0x0A141Eu);
}

TEST_F(FogController, MessagesOfWrongSizeOrUnknownAreRefused) {
    // 32 bytes cover every size passed with it, so a refusal comes from the size and not from a
    // short buffer.
    std::uint32_t wide[8]{};
    EXPECT_TRUE(fog.Control(1, 0, nullptr));
    EXPECT_TRUE(fog.Control(2, 99, nullptr));
    EXPECT_FALSE(fog.Control(3, 12, wide));
    // The size is right here, so it is the missing setting that gets the message refused.
    FOGCONTROLLER::ZoneBlock empty{0, nullptr};
    EXPECT_FALSE(fog.Control(3, sizeof empty, &empty));
    EXPECT_FALSE(fog.Control(4, 4, wide));
    EXPECT_FALSE(fog.Control(4, 8, nullptr));
    EXPECT_FALSE(fog.Control(5, 8, wide));
    EXPECT_FALSE(fog.Control(6, 16, wide));
    EXPECT_FALSE(fog.Control(8, 4, wide));
    EXPECT_FALSE(fog.Control(9, 16, wide));
    EXPECT_FALSE(fog.Control(7, 0, nullptr));
    // Still the zone of a fresh controller: none of the refused messages has changed the state.
    EXPECT_EQ(fog.GetCurrent().zone, 7u);
    EXPECT_FALSE(fog.IsWeatherManaged());
}

}  // namespace
