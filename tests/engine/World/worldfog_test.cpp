// The world's fog on the driver: applied per frame with the engine's fog end, pushed far
// for the sky and back, and the engine's fog packed from float colours.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/Engine/engine.h"
#include "engine/World/world.h"
#include "engine/World/worldrender.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/testengine.h"

namespace worldfog_test {

// Checks the fog values that reach the driver by putting a recorder in its SetFog slot. SetUp
// empties the shared list, installs the recorder and creates an empty world; the tests then fill
// the world's fog fields, call the world or engine fog functions and compare the recorded calls.
// The list is global, so a test with several steps clears it between them. The engine's current
// fog end outlives a test as well, so TearDown sets it to -1.
struct FogCall {
    std::int32_t Enable;
    std::uint32_t Colour;
    float Start, End;
};
std::vector<FogCall> g_fogCalls;

// The slot takes a plain function with no pointer to the fixture, which is why the calls are kept
// in a global.
std::int32_t RecordFog(std::int32_t enable, std::uint32_t colour, float start, float end) {
    g_fogCalls.push_back({enable, colour, start, end});
    return 1;
}

class FogOnDriver : public ::testing::Test {
protected:
    void SetUp() override {
        g_fogCalls.clear();
        driver_.SetFog = RecordFog;
        world_ = kvWorld_WorldCreate(nullptr, 0);
        // A fatal failure here keeps the test body from running, so the tests use world_ without
        // checking it.
        ASSERT_NE(world_, nullptr);
    }
    void TearDown() override {
        kvWorld_Free(world_);
        kvEngine_SetCurrentFogEnd(-1.0f);
    }
    // The range and colour are filled in even with fog off, so a test can tell whether the world's
    // own values were handed on or replaced.
    void SetWorldFog(std::uint8_t enabled) {
        world_->FogEnabled = enabled;
        world_->FogColour = 0x00A0B0C0;
        world_->FogStart = 400.0f;
        world_->FogEnd = 2100.0f;
    }
    testsupport::RecordingDriver driver_;
    kvWorld* world_ = nullptr;
};

TEST_F(FogOnDriver, ApplyHandsTheWorldFogOnAndSetsTheEngineFogEnd) {
    // Without fog the driver, which fogs by the range alone, gets one nothing reaches.
    const struct {
        std::uint8_t enabled;
        float start, end, wantEnd;
    } cases[] = {{1, 400.0f, 2100.0f, 2100.0f}, {0, 10000000.0f, 10000000.0f, -1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.enabled));
        g_fogCalls.clear();
        SetWorldFog(c.enabled);
        // Neither case expects this value, so the fog end read back must have been written by the
        // call: 2100 with fog, -1 without.
        kvEngine_SetCurrentFogEnd(12345.0f);
        EXPECT_EQ(kvWorld_ApplyFog(world_, nullptr, &driver_), 1);
        ASSERT_EQ(g_fogCalls.size(), 1u);
        EXPECT_EQ(g_fogCalls[0].Enable, c.enabled);
        EXPECT_EQ(g_fogCalls[0].Colour, 0x00A0B0C0u);
        EXPECT_EQ(g_fogCalls[0].Start, c.start);
        EXPECT_EQ(g_fogCalls[0].End, c.end);
        EXPECT_EQ(kvEngine_GetCurrentFogEnd(), c.wantEnd);
    }
}

TEST_F(FogOnDriver, ApplyWithoutADriverStillSetsTheFogEndAndANullWorldFails) {
    SetWorldFog(1);
    EXPECT_EQ(kvWorld_ApplyFog(world_, nullptr, nullptr), 1);
    EXPECT_EQ(kvEngine_GetCurrentFogEnd(), 2100.0f);
    // An empty SetFog slot is accepted just like a missing driver.
    driver_.SetFog = nullptr;
    EXPECT_EQ(kvWorld_ApplyFog(world_, nullptr, &driver_), 1);

    // The marker 777 shows that the failing call leaves the engine's fog end alone.
    kvEngine_SetCurrentFogEnd(777.0f);
    EXPECT_EQ(kvWorld_ApplyFog(nullptr, nullptr, &driver_), 0);
    EXPECT_EQ(kvEngine_GetCurrentFogEnd(), 777.0f);
    EXPECT_TRUE(g_fogCalls.empty());
}

TEST_F(FogOnDriver, SkyFogPushesTheFogFarAndBackOnlyWhenTheWorldHasFog) {
    SetWorldFog(1);
    // With 1 the fog stays enabled in its own colour and only the range moves; with 0 the world's
    // 400 to 2100 comes back.
    kvWorld_SetSkyFog(world_, &driver_, 1);
    kvWorld_SetSkyFog(world_, &driver_, 0);
    ASSERT_EQ(g_fogCalls.size(), 2u);
    EXPECT_EQ(g_fogCalls[0].Enable, 1);
    EXPECT_EQ(g_fogCalls[0].Colour, 0x00A0B0C0u);
    EXPECT_EQ(g_fogCalls[0].Start, 10000000.0f);
    EXPECT_EQ(g_fogCalls[0].End, 10000000.0f);
    EXPECT_EQ(g_fogCalls[1].Enable, 1);
    EXPECT_EQ(g_fogCalls[1].Start, 400.0f);
    EXPECT_EQ(g_fogCalls[1].End, 2100.0f);

    g_fogCalls.clear();
    SetWorldFog(0);
    kvWorld_SetSkyFog(world_, &driver_, 1);
    kvWorld_SetSkyFog(world_, &driver_, 0);
    kvWorld_SetSkyFog(nullptr, &driver_, 1);
    // Fog is on again, so the missing driver is the only reason left for no call.
    SetWorldFog(1);
    kvWorld_SetSkyFog(world_, nullptr, 1);
    EXPECT_TRUE(g_fogCalls.empty());
}

TEST_F(FogOnDriver, EngineFogPacksTheColourTruncatedToBytes) {
    testsupport::TestEngine engine(&driver_);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first component lands in bits 16 to 23 and the third in the lowest byte: 255, 128.9 and
    // 0.5 become FF, 80 and 00. Of the held values, 300 stops at 255, while -5 and NaN give 0.
    const struct {
        float colour[3];
        std::uint32_t want;
    } cases[] = {
        {{255.0f, 128.9f, 0.5f}, 0x00FF8000u},
        {{1.0f, 2.0f, 3.99f}, 0x00010203u},
        {{300.0f, -5.0f, nan}, 0x00FF0000u},  // held in range, not wrapped
        {{0.0f, 0.0f, 0.0f}, 0u},
    };
    for (const auto& c : cases) {
        g_fogCalls.clear();
        kvEngine_SetFog(engine.get(), 1, c.colour, 1000.0f, 5000.0f);
        ASSERT_EQ(g_fogCalls.size(), 1u);
        EXPECT_EQ(g_fogCalls[0].Colour, c.want) << c.colour[0] << " " << c.colour[1] << " " << c.colour[2];
        EXPECT_EQ(g_fogCalls[0].Enable, 1);
        EXPECT_EQ(g_fogCalls[0].Start, 1000.0f);
        EXPECT_EQ(g_fogCalls[0].End, 5000.0f);
    }
    g_fogCalls.clear();
    kvEngine_SetFog(engine.get(), 0, nullptr, 1.0f, 2.0f);  // no colour: black
    ASSERT_EQ(g_fogCalls.size(), 1u);
    EXPECT_EQ(g_fogCalls[0].Enable, 0);
    EXPECT_EQ(g_fogCalls[0].Colour, 0u);
    // A null engine reaches no driver, so the count stays at the one call before it.
    kvEngine_SetFog(nullptr, 1, nullptr, 1.0f, 2.0f);
    EXPECT_EQ(g_fogCalls.size(), 1u);
}

}  // namespace worldfog_test
