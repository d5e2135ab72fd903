// The world's sky box from the file's sky data, the sky actor, sky layers and overlay,
// and the world's fog, directional light and environment-map values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/Actor/actor.h"
#include "engine/Actor/puppet.h"
#include "engine/World/sky.h"
#include "engine/World/world.h"
#include "tests/support/testactors.h"

namespace sky_test {

// Drives the setters of a bare world, one built from no file data, and reads the results straight
// from the fields of world_. A single fixture creates and frees that world around each test;
// SkyBox, SkyActor, SkyLayers, FogSettings and DirectionalLight are aliases of it, so the suites
// differ in name but share one set-up. The box tests first write the sky fields that a world file
// would supply and then run Sky_WorldInit to derive the box from them. The other tests call a
// setter and look at what it stored, clamped or refused.
constexpr float P = 150000.0f;
constexpr float N = -150000.0f;

class EmptyWorld : public ::testing::Test {
protected:
    void SetUp() override {
        world_ = kvWorld_WorldCreate(nullptr, 0);
        ASSERT_NE(world_, nullptr);
    }
    void TearDown() override {
        // The sky actor is cleared while the world still exists, so the reference the world holds
        // is given back before kvWorld_Free. The fog limit belongs to no world, as its setter
        // takes none, so it would outlive this test; putting back 30000 keeps one test's limit
        // from clamping the fog of the next.
        kvWorld_SetSkyActor(world_, nullptr, nullptr);
        kvWorld_Free(world_);
        kvWorld_SetMaxFogDistance(30000.0f);
    }
    // Plays the part of the file loader: it fills the sky fields, raises the flag that makes them
    // count, and lets Sky_WorldInit rebuild the box. It may be called repeatedly on one world, as
    // the axis test does, since the box is derived afresh from the fields each time.
    void SetSky(kvVector3 axis, float speed, float scale) {
        KBSP_Data& data = world_->BSP->Data;
        data.HasSkyData = 1;
        data.SkyData.Axis = axis;
        data.SkyData.Dpm = speed;
        data.SkyData.DrawScale = scale;
        Sky_WorldInit(world_);
    }
    kvWorld* world_ = nullptr;
};

using SkyBox = EmptyWorld;

TEST_F(SkyBox, FacesAreTheCubeAtTheFarDistanceWithScaledCoordinates) {
    SetSky({0, 0, 1}, 2.5f, 3.0f);
    const kvWorld_SkyBox& box = world_->SkyBox;
    // One coordinate is constant on each face: Y is P on face 0 and N on face 1, X is N on face 2
    // and P on face 3, Z is N on face 4 and P on face 5. The order of the four corners matters as
    // much as their positions, because corner k is paired with the texture coordinates u[k], v[k]
    // below.
    const kvVector3 corners[6][4] = {
        {{N, P, P}, {P, P, P}, {P, P, N}, {N, P, N}},
        {{N, N, N}, {P, N, N}, {P, N, P}, {N, N, P}},
        {{N, P, P}, {N, P, N}, {N, N, N}, {N, N, P}},
        {{P, P, N}, {P, P, P}, {P, N, P}, {P, N, N}},
        {{N, P, N}, {P, P, N}, {P, N, N}, {N, N, N}},
        {{P, P, P}, {N, P, P}, {N, N, P}, {P, N, P}},
    };
    // With a draw scale of 3 the corners run (0,0), (3,0), (3,3), (0,3) on each face, so the scale
    // is used directly as the largest coordinate.
    const float u[4] = {0, 3, 3, 0};
    const float v[4] = {0, 0, 3, 3};
    for (int face = 0; face < 6; ++face) {
        // After set-up each slot of Faces names its own face, so slot 4 holds 4.
        EXPECT_EQ(box.Faces[face], face);
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(testing::Message() << "face " << face << " corner " << k);
            EXPECT_EQ(box.Corners[face][k].X, corners[face][k].X);
            EXPECT_EQ(box.Corners[face][k].Y, corners[face][k].Y);
            EXPECT_EQ(box.Corners[face][k].Z, corners[face][k].Z);
            EXPECT_EQ(box.Vertices[face][k].U, u[k]);
            EXPECT_EQ(box.Vertices[face][k].V, v[k]);
        }
    }
    EXPECT_EQ(box.Speed, 2.5f);
    EXPECT_EQ(box.DrawScale, 3.0f);
    EXPECT_EQ(box.Axis.Z, 1.0f);
}

TEST_F(SkyBox, AnAxisNearZeroBecomesTheXAxis) {
    // The smallness test looks at each component and not at the length. The second case is about
    // 0.07 long yet is replaced, while (0.06, 0, 0) is shorter and is kept. One large enough
    // component saves the whole axis, with its small parts untouched, as (0.01, 0.01, 0.5) shows.
    const struct {
        kvVector3 axis, want;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}},
        {{0.049f, -0.049f, 0.01f}, {1, 0, 0}},
        {{0.06f, 0, 0}, {0.06f, 0, 0}},
        {{0, -0.2f, 0}, {0, -0.2f, 0}},
        {{0.01f, 0.01f, 0.5f}, {0.01f, 0.01f, 0.5f}},
        {{0, 0, 2}, {0, 0, 2}},  // kept as the file has it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.axis.X << ", " << c.axis.Y << ", " << c.axis.Z);
        SetSky(c.axis, 1, 1);
        EXPECT_FLOAT_EQ(world_->SkyBox.Axis.X, c.want.X);
        EXPECT_FLOAT_EQ(world_->SkyBox.Axis.Y, c.want.Y);
        EXPECT_FLOAT_EQ(world_->SkyBox.Axis.Z, c.want.Z);
    }
}

TEST_F(SkyBox, AWorldWithoutSkyDataGetsAnUnscaledBox) {
    world_->BSP->Data.HasSkyData = 0;
    world_->BSP->Data.SkyData.DrawScale = 7;  // not sky data without the flag
    Sky_WorldInit(world_);
    EXPECT_EQ(world_->SkyBox.Axis.X, 1.0f);
    EXPECT_EQ(world_->SkyBox.DrawScale, 0.0f);
    // Corner 2 is one that carries the scale, so it would read 7 if the leftover DrawScale had
    // been used. The corner positions do not depend on the scale, and the box still stands at its
    // full distance.
    EXPECT_EQ(world_->SkyBox.Vertices[0][2].U, 0.0f);
    EXPECT_EQ(world_->SkyBox.Corners[5][0].X, P);
}

TestActorDef g_definition({}, 1, true);

using SkyActor = EmptyWorld;

TEST_F(SkyActor, TheAxisIsTakenInDegreesAndNormalised) {
    kvActor* actor = TestActor_Create(g_definition.Def());
    ASSERT_NE(actor, nullptr);
    // The length of (30, 40, 0) is 50, which gives 0.6 and 0.8. Turning degrees into radians
    // scales the three components alike, so it cancels out in the normalising.
    const kvVector3 axis{30, 40, 0};
    kvWorld_SetSkyActor(world_, actor, &axis);
    EXPECT_TRUE(kvWorld_HasSkyActor(world_));
    ASSERT_NE(actor->Puppet, nullptr) << "prepared for this world";
    EXPECT_EQ(actor->Puppet->World, world_);
    EXPECT_NEAR(world_->SkyActorAxis.X, 0.6f, 1e-6f);
    EXPECT_NEAR(world_->SkyActorAxis.Y, 0.8f, 1e-6f);
    EXPECT_NEAR(world_->SkyActorAxis.Z, 0.0f, 1e-6f);
    // A negative angle keeps its sign: -90 on Z alone becomes -1.
    const kvVector3 tilt{0, 0, -90};
    kvWorld_SetSkyActor(world_, actor, &tilt);
    EXPECT_NEAR(world_->SkyActorAxis.Z, -1.0f, 1e-6f);
    // Without an axis the stored one is zeroed rather than left at the tilt, and the actor stays
    // in place.
    kvWorld_SetSkyActor(world_, actor, nullptr);
    EXPECT_EQ(world_->SkyActorAxis.X, 0.0f);
    EXPECT_EQ(world_->SkyActorAxis.Y, 0.0f);
    EXPECT_EQ(world_->SkyActorAxis.Z, 0.0f);
    // The world held the reference all along: giving the same actor again kept it.
    EXPECT_EQ(actor->RefCount, 0);
    EXPECT_EQ(world_->SkyActor, actor);
    EXPECT_FALSE(kvWorld_HasSkyActor(nullptr));
}

TEST_F(SkyActor, ANewSkyActorDropsTheReferenceOfThePreviousOne) {
    kvActor* first = TestActor_Create(g_definition.Def());
    kvActor* second = TestActor_Create(g_definition.Def());
    ASSERT_TRUE(first && second);
    // A count of 0 stands for a single holder here, so this call is what lets the test go on using
    // the actor after the world has let go of it. No such reference is taken for the second actor,
    // so the test must not touch that one after the world releases it.
    kvActor_CreateRef(first);  // the test's own, beside the one the world takes over
    kvWorld_SetSkyActor(world_, first, nullptr);
    EXPECT_EQ(world_->SkyActor, first);
    kvWorld_SetSkyActor(world_, second, nullptr);
    EXPECT_EQ(world_->SkyActor, second);
    // The world's share has been dropped and the test's own is what remains.
    EXPECT_EQ(first->RefCount, 0);
    kvWorld_SetSkyActor(world_, nullptr, nullptr);
    EXPECT_FALSE(kvWorld_HasSkyActor(world_));
    // This gives up the last reference, which is answered with 0, and the call also nulls the
    // pointer passed to it.
    EXPECT_EQ(kvActor_Destroy(&first), 0);
    EXPECT_EQ(first, nullptr);
}

// Distinct bitmap pointers; the layers only keep and compare them.
kvBitmap* Bitmap(int i) {
    // The storage is static so that the same index yields the same address on each call, which the
    // comparisons rely on. The pointers lead to single chars and must never be read as bitmaps.
    // Indexes 0 to 15 are valid.
    static char storage[16];
    return reinterpret_cast<kvBitmap*>(&storage[i]);
}

// Fills the six faces with consecutive pointers, so Layer(6, 1) holds Bitmap(6) to Bitmap(11).
// With 16 of them to give out, first must not exceed 10. Red alone varies between layers, which
// makes Tint[0] the value to check.
kvWorld_SkyLayer Layer(int first, float red) {
    kvWorld_SkyLayer layer{{red, 2, 3, 4}, {}};
    for (int i = 0; i < 6; ++i) layer.Faces[i] = Bitmap(first + i);
    return layer;
}

using SkyLayers = EmptyWorld;

TEST_F(SkyLayers, LayerZeroIsMarkedChangedOnlyWhenAFaceDiffers) {
    const kvWorld_SkyLayer clouds = Layer(0, 10);
    kvWorld_SetSkyLayer(world_, 0, &clouds);
    EXPECT_EQ(world_->SkyLayer0Changed, 1);
    EXPECT_EQ(world_->SkyLayers[0].Faces[5], Bitmap(5));
    EXPECT_EQ(world_->SkyLayers[0].Tint[0], 10.0f);

    world_->SkyLayer0Changed = 0;  // the renderer took them
    // The same six faces as clouds, with another red: the tint has to be stored although the flag
    // stays down.
    const kvWorld_SkyLayer tinted = Layer(0, 99);
    kvWorld_SetSkyLayer(world_, 0, &tinted);
    EXPECT_EQ(world_->SkyLayer0Changed, 0) << "a new tint alone attaches nothing";
    EXPECT_EQ(world_->SkyLayers[0].Tint[0], 99.0f);

    // One differing face out of six is enough to raise the flag. Bitmap(9) is not among the
    // pointers 0 to 5 already there, so face 3 really changes.
    kvWorld_SkyLayer oneFace = tinted;
    oneFace.Faces[3] = Bitmap(9);
    kvWorld_SetSkyLayer(world_, 0, &oneFace);
    EXPECT_EQ(world_->SkyLayer0Changed, 1);
    EXPECT_EQ(world_->SkyLayers[0].Faces[3], Bitmap(9));

    // The flag is lowered first, so that if setting layer 1 raised it, that would show.
    world_->SkyLayer0Changed = 0;
    const kvWorld_SkyLayer stars = Layer(6, 1);
    kvWorld_SetSkyLayer(world_, 1, &stars);
    EXPECT_EQ(world_->SkyLayer0Changed, 0) << "layer 1 has no flag";
    EXPECT_EQ(world_->SkyLayers[1].Faces[0], Bitmap(6));
    EXPECT_EQ(world_->SkyLayers[1].Tint[0], 1.0f);
}

TEST_F(SkyLayers, OtherLayerNumbersAreIgnored) {
    // The layers are copied before the calls, so the check compares with whatever a new world
    // holds instead of assuming particular values.
    const kvWorld_SkyLayer before[2] = {world_->SkyLayers[0], world_->SkyLayers[1]};
    const kvWorld_SkyLayer other = Layer(1, 50);
    // These numbers lie just above and just below the valid 0 and 1, and far outside them. Used as
    // an index unchecked, any of them would write outside the two layers.
    for (const std::int32_t number : {2, -1, 255}) {
        kvWorld_SetSkyLayer(world_, number, &other);
        for (int l = 0; l < 2; ++l) {
            EXPECT_EQ(world_->SkyLayers[l].Faces[0], before[l].Faces[0]) << number;
            EXPECT_EQ(world_->SkyLayers[l].Tint[0], before[l].Tint[0]) << number;
        }
    }
    EXPECT_EQ(world_->SkyLayer0Changed, 0);
    // A null layer is ignored as well, even for a valid number.
    kvWorld_SetSkyLayer(world_, 0, nullptr);
    EXPECT_EQ(world_->SkyLayer0Changed, 0);
}

TEST_F(SkyLayers, TheOverlayKeepsItsBitmapAndTint) {
    EXPECT_EQ(world_->SkyOverlay.Tint[0], 255.0f) << "white after creation";
    // The components are stored as given, with no scaling towards the 255 that a new world starts
    // with.
    const kvWorld_SkyOverlay overlay{{0.5f, 0.25f, 0.125f, 1}, Bitmap(3)};
    kvWorld_SetSkyOverlay(world_, &overlay);
    EXPECT_EQ(world_->SkyOverlay.Bitmap, Bitmap(3));
    EXPECT_EQ(world_->SkyOverlay.Tint[2], 0.125f);
}

using FogSettings = EmptyWorld;

TEST_F(FogSettings, DistancesAreHeldWithinWhatTheRendererDraws) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The start is at least 100 and does not pass the end. The end is first held between 1600 and
    // 35000 and then cut to the renderer's limit, so it can fall below 1600: 5000 under a limit of
    // 1000 gives 1000. A reversed pair such as 2000 to 1000 collapses to 1600 for both, and NaN
    // lands on the lower bounds.
    const struct {
        float start, end, limit, wantStart, wantEnd;
    } cases[] = {
        {50, 40000, 30000, 100, 30000},
        {0, 2500, 30000, 100, 2500},
        {100, 1600, 30000, 100, 1600},
        {2000, 1000, 30000, 1600, 1600},
        {-1e30f, -5, 30000, 100, 1600},
        {500, 32000, 40000, 500, 32000},
        {500, 36000, 40000, 500, 35000},  // 35000 holds even when the renderer draws further
        {500, 20000, 10000, 500, 10000},
        {500, 5000, 1000, 500, 1000},     // the renderer's limit comes last
        {nan, nan, 30000, 100, 1600},
    };
    const kvVector3 grey{128, 128, 128};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end << " under " << c.limit);
        // The limit has to be in place before the fog is set, because it is applied at that moment
        // to the stored end.
        kvWorld_SetMaxFogDistance(c.limit);
        EXPECT_EQ(kvWorld_SetFog(world_, 1, &grey, c.start, c.end), 1);
        EXPECT_EQ(world_->FogEnabled, 1);
        EXPECT_EQ(world_->FogStart, c.wantStart);
        EXPECT_EQ(world_->FogEnd, c.wantEnd);
    }
}

TEST_F(FogSettings, TheColourIsPackedFromTruncatedComponents) {
    // Red goes in bits 16 to 23, green in 8 to 15, blue in 0 to 7. In the second case 12.99
    // becomes 12 (0x0C), 0.5 becomes 0 and 200.7 becomes 200 (0xC8). In the third, 256 leaves
    // 0x00, -1 leaves 0xFF and 300, which is 0x12C, leaves 0x2C. Values no 32-bit integer can
    // hold, and NaN, give 0; a plain C++ cast would leave their result undefined.
    const struct {
        kvVector3 colour;
        std::uint32_t packed;
    } cases[] = {
        {{255, 128, 1}, 0xFF8001u},
        {{12.99f, 0.5f, 200.7f}, 0x0C00C8u},
        {{256, -1, 300}, 0x00FF2Cu},  // each component keeps its low byte
        {{1e12f, -1e12f, std::numeric_limits<float>::quiet_NaN()}, 0x000000u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kvWorld_SetFog(world_, 1, &c.colour, 500, 5000), 1);
        EXPECT_EQ(world_->FogColour, c.packed) << c.colour.X << ", " << c.colour.Y << ", " << c.colour.Z;
    }
}

TEST_F(FogSettings, SwitchingFogOffChangesNothingElse) {
    const kvVector3 red{255, 0, 0};
    ASSERT_EQ(kvWorld_SetFog(world_, 1, &red, 400, 9000), 1);
    // The colour and distances passed while switching off differ from the stored ones, so if they
    // were taken over the checks below would fail.
    const kvVector3 blue{0, 0, 255};
    EXPECT_EQ(kvWorld_SetFog(world_, 0, &blue, 5, 99999), 1);
    EXPECT_EQ(world_->FogEnabled, 0);
    EXPECT_EQ(world_->FogColour, 0xFF0000u);
    EXPECT_EQ(world_->FogStart, 400.0f);
    EXPECT_EQ(world_->FogEnd, 9000.0f);
    // A colour is required just for switching on. When it is missing there, the call answers 0 and
    // the fog stays off.
    EXPECT_EQ(kvWorld_SetFog(world_, 0, nullptr, 0, 0), 1);
    EXPECT_EQ(kvWorld_SetFog(world_, 1, nullptr, 0, 0), 0) << "no colour to fog with";
    EXPECT_EQ(world_->FogEnabled, 0);
    EXPECT_EQ(kvWorld_SetFog(nullptr, 1, &red, 400, 9000), 0);
}

using DirectionalLight = EmptyWorld;

TEST_F(DirectionalLight, AShortDirectionSwitchesTheLightOff) {
    EXPECT_EQ(world_->LightEnabled, 1) << "on after creation";
    const float colour[4] = {0.5f, 0.25f, 1.0f, 0.75f};
    // The direction is normalised, so (3, 0, -4) with length 5 is stored as (0.6, 0, -0.8). One
    // that is too short is not divided by its tiny length; (0, 1, 0) is stored in its place, so
    // the field holds a unit vector in either case.
    const struct {
        kvVector3 direction;
        std::int32_t enabled;
        kvVector3 stored;
    } cases[] = {
        {{3, 0, -4}, 1, {0.6f, 0, -0.8f}},
        {{0, 0, 0}, 0, {0, 1, 0}},
        {{0, 0, 0.005f}, 0, {0, 1, 0}},
        {{0.01f, 0, 0}, 0, {0, 1, 0}},  // exactly the limit is still too short
        {{0, -0.02f, 0}, 1, {0, -1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction.X << ", " << c.direction.Y << ", " << c.direction.Z);
        // No case expects 9s or a zero colour, so a value the setter failed to write cannot pass
        // as a result of this or the previous round.
        world_->LightDirection = {9, 9, 9};
        std::fill(std::begin(world_->LightColour), std::end(world_->LightColour), 0.0f);
        kvWorld_SetDirectionalLight(world_, &c.direction, colour);
        EXPECT_EQ(world_->LightEnabled, c.enabled);
        EXPECT_NEAR(world_->LightDirection.X, c.stored.X, 1e-6f);
        EXPECT_NEAR(world_->LightDirection.Y, c.stored.Y, 1e-6f);
        EXPECT_NEAR(world_->LightDirection.Z, c.stored.Z, 1e-6f);
        EXPECT_EQ(world_->LightColour[1], 0.25f) << "the colour is kept either way";
        EXPECT_EQ(world_->LightColour[3], 0.75f);
    }
}

TEST_F(DirectionalLight, TheEnvironmentMapValuesAreKept) {
    // The two numbers differ so that swapping them on the way to their fields would be noticed.
    EXPECT_EQ(kvWorld_SetEnvironmentMapMode(world_, 1, 3), 1);
    EXPECT_EQ(world_->EnvMapValue, 1);
    EXPECT_EQ(world_->EnvMapMode, 3);
    EXPECT_EQ(kvWorld_SetEnvironmentMapMode(nullptr, 1, 3), 0);
}

}  // namespace sky_test
