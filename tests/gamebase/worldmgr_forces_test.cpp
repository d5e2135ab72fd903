// The world manager's forces, decals, particles, line traces and model moves on a small
// compiled world: a floor with its top at y 0 over x, z -512..1024, a wall 200 high over
// x -40..140, z 200..216, and model 1, a platform over x 200..400, z 200..400.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/World/world.h"
#include "fx/particlesys.h"
#include "fx/polyfxsys.h"
#include "gamebase/worldmgr.h"
#include "tests/support/forcesworld.h"
#include "tests/support/scoped_env.h"

namespace {

// Each brush line gives two opposite corners after its kind, so the platform is 8 high. A leading
// 1 ties that brush to the model line, whose point 300 0 300 is the middle of the platform's base.
// The actor positions in the tests below are chosen against these numbers, so moving a brush
// shifts their expected distances and hits.
const char* worldmgr_forces_test_Source() {
    return "texture w gfx/test/w.bmp 64 64\n"
           "model 1 300 0 300\n"
           "brush 0 solid -512 -16 -512 1024 0 1024 w w w w w w\n"
           "brush 0 solid -40 0 200 140 200 216 w w w w w w\n"
           "brush 1 solid 200 0 200 400 8 400 w w w w w w\n";
}

// Each test gets a freshly built world, so actors, recorded forces and console lines from one test
// can't reach the next. The false argument builds it with effects off, which leaves the manager
// without a poly effects system.
class WorldMgrForcesTest : public ::testing::Test {
protected:
    void SetUp() override { world = std::make_unique<testsupport::ForcesWorld>(worldmgr_forces_test_Source(), false); }
    WORLDMGR& manager() { return *world->world; }
    std::unique_ptr<testsupport::ForcesWorld> world;
};

// Debugger output, captured from standard error.
class worldmgr_forces_test_Debug {
public:
    // The member is initialised before the constructor body runs, so the variable is already set
    // when capture starts, and it stays set as long as this object lives.
    worldmgr_forces_test_Debug() : on("KELVARA_DEBUG_OUTPUT", "1") { ::testing::internal::CaptureStderr(); }
    // Ends the capture begun by the constructor, so call it once per object. Left uncalled,
    // standard error stays captured and the next object's capture can't start.
    std::string Take() { return ::testing::internal::GetCapturedStderr(); }

private:
    platformtest::ScopedEnv on;
};

const kvVector3 worldmgr_forces_test_Centre{0, 50, -200};

// The aim is the actor's position raised by 30: 90 + 30 is 70 above the centre at 50, giving (100
// - 70) / 100 = 0.3. The second actor's aim is at 150, exactly the radius away, so its falloff is
// 0.
TEST_F(WorldMgrForcesTest, RadiusFalloffIsMeasuredFromThirtyUnitsAboveTheActor) {
    // Aim points 70 and 100 units above the centre, radius 100.
    auto* inner = world->Add(0x400, {0, 90, -200});
    auto* edge = world->Add(0x800, {0, 120, -200});
    DAMAGEINFO source;
    EXPECT_TRUE(manager().ApplyGlobalForce(0.0f, worldmgr_forces_test_Centre, nullptr, 1, 1000, 100, &source));
    ASSERT_EQ(inner->forces.size(), 1u);
    const DAMAGEMSG& force = inner->forces[0];
    EXPECT_EQ(force.time, 0.0f);
    EXPECT_NEAR(force.factor, 0.3f, 1e-5f);
    // The sent force is strength times falloff times 0.05, here 1000 * 0.3 * 0.05 = 15. The target
    // form below uses the same scale.
    EXPECT_NEAR(force.force, 1000 * 0.015f, 1e-3f);
    EXPECT_NEAR(force.push.X, 0.0f, 1e-5f);
    // The push is the unit direction to the aim point scaled by the falloff, so its length is 0.3
    // and not the 70 units of distance.
    EXPECT_NEAR(force.push.Y, 0.3f, 1e-5f);
    EXPECT_NEAR(force.push.Z, 0.0f, 1e-5f);
    EXPECT_EQ(force.damage, &source);
    EXPECT_TRUE(edge->forces.empty()) << "falloff 0 at the radius";
}

// The two actors bracket the cut-off closely: aims 76 and 74 units from the centre give 0.24 and
// 0.26 at radius 100.
TEST_F(WorldMgrForcesTest, RadiusForceSkipsFalloffsOfAQuarterOrLess) {
    auto* quarter = world->Add(0x400, {0, 96, -200});  // falloff 0.24
    auto* more = world->Add(0x800, {0, 94, -200});     // falloff 0.26
    manager().ApplyGlobalForce(0.0f, worldmgr_forces_test_Centre, nullptr, 1, 100, 100, nullptr);
    EXPECT_TRUE(quarter->forces.empty());
    ASSERT_EQ(more->forces.size(), 1u);
    EXPECT_NEAR(more->forces[0].push.Y, 0.26f, 1e-4f);
}

// The sign of the falloff matters here: (40 - 65) / 40 is -0.625, and its absolute value would
// pass the quarter limit that ought to stop it.
TEST_F(WorldMgrForcesTest, AnActorWhoseAimLiesPastTheRadiusIsNotPushed) {
    // Found at 35 of a radius of 40, but its aim point is 65 away: pushing it with
    // |(40 - 65) / 40| would push it harder than an actor near the centre.
    auto* actor = world->Add(0x400, {0, 85, -200});
    manager().ApplyGlobalForce(0.0f, worldmgr_forces_test_Centre, nullptr, 1, 100, 40, nullptr);
    EXPECT_TRUE(actor->forces.empty());
}

// At height 90 the falloff is 0.3, so distance never excludes an actor and the mask alone decides.
// Any one of the bits 0x01, 0x10 and 0x20 is enough to be skipped, and 0x31 has all three. Both
// forms of the call have to agree.
TEST_F(WorldMgrForcesTest, ForcesSkipActorsOfTheUntouchableTypeBits) {
    struct Case {
        std::uint16_t mask;
        bool pushed;
    };
    const Case cases[] = {{0x01, false}, {0x10, false}, {0x20, false}, {0x31, false}, {0x02, true}, {0x04, true},
                          {0x40, true}};
    std::uint32_t id = 0x400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        auto* actor = world->Add(id, {0, 90, -200}, c.mask);
        id += 0x400;
        ASSERT_NE(actor, nullptr);
        manager().ApplyGlobalForce(0.0f, worldmgr_forces_test_Centre, nullptr, 1, 100, 100, nullptr);
        EXPECT_EQ(actor->forces.size(), c.pushed ? 1u : 0u) << "radius form";
        // Radius 0 switches the distance share off in the target form. The return value is the
        // actor's own answer when it is pushed and 0 when it is skipped.
        const std::int32_t answer =
            manager().ApplyGlobalForce(0.0f, worldmgr_forces_test_Centre, nullptr, 1, 100, 0, actor, nullptr);
        EXPECT_EQ(answer, c.pushed ? 1 : 0) << "target form";
        EXPECT_EQ(actor->forces.size(), c.pushed ? 2u : 0u);
        // Take the actor out of the manager before deleting it. The radius form in the next round
        // goes through the manager's actors and must not meet a freed one, or one left over from
        // an earlier case.
        manager().RemoveActor(actor);
        delete actor;
    }
}

TEST_F(WorldMgrForcesTest, AShieldedActorIsSkippedWithItsDebuggerLine) {
    // The wall stands between the centre and the actor.
    auto* hidden = world->Add(0x400, {50, 20, 260});
    auto* open = world->Add(0x800, {50, 20, 60});
    worldmgr_forces_test_Debug debug;
    manager().ApplyGlobalForce(0.0f, {50, 50, 150}, nullptr, 1, 100, 200, nullptr);
    const std::string lines = debug.Take();
    EXPECT_TRUE(hidden->forces.empty());
    EXPECT_EQ(open->forces.size(), 1u);
    // The whole text is compared, so this also shows that the open actor writes no line. The
    // target printed is the raised aim, y 20 + 30 = 50, not the actor's position.
    EXPECT_EQ(lines,
              "WORLDMGR::ApplyGlobalForce() - Radius - Collision failed! Position (50.000, 50.000, 150.000) Target "
              "(50.000, 50.000, 260.000)\n");
}

// Closeness overrides both the wall and the falloff. At 22 units a radius of 100 would give a
// share of 0.78, yet the factor is 1, the force is 10 * 1 * 0.05 = 0.5 and the push is the raw
// offset.
TEST_F(WorldMgrForcesTest, ANearTargetTakesTheFullVectorWithoutALineOfSight) {
    // Through the 16-unit wall, 22 units away.
    auto* target = world->Add(0x400, {50, 50, 218});
    EXPECT_EQ(manager().ApplyGlobalForce(0.0f, {50, 50, 196}, nullptr, 1, 10, 100, target, nullptr), 1);
    ASSERT_EQ(target->forces.size(), 1u);
    EXPECT_FLOAT_EQ(target->forces[0].factor, 1.0f);
    EXPECT_FLOAT_EQ(target->forces[0].force, 0.5f);
    EXPECT_FLOAT_EQ(target->forces[0].push.Z, 22.0f);
    EXPECT_FLOAT_EQ(target->forces[0].push.X, 0.0f);
}

// The box is symmetric about the actor, so its middle lies 60 units straight along z from the
// centre and the share is (100 - 60) / 100 = 0.4.
TEST_F(WorldMgrForcesTest, AFarTargetWithARadiusGetsTheNormalisedShare) {
    auto* target = world->Add(0x400, {0, 50, -140});
    target->SetBox({-10, -10, -10}, {10, 10, 10});
    // A value other than 0 or 1 shows that the manager hands the actor's answer back instead of a
    // plain success flag.
    target->forceAnswer = 7;
    EXPECT_EQ(manager().ApplyGlobalForce(0.0f, worldmgr_forces_test_Centre, nullptr, 1, 100, 100, target, nullptr), 7)
        << "the target's own answer";
    ASSERT_EQ(target->forces.size(), 1u);
    EXPECT_NEAR(target->forces[0].factor, 0.4f, 1e-5f);
    EXPECT_NEAR(target->forces[0].force, 100 * 0.4f * 0.05f, 1e-4f);
    EXPECT_NEAR(target->forces[0].push.Z, 0.4f, 1e-5f);
    // Radius 0: the offset keeps its length and the share is 1.
    manager().ApplyGlobalForce(0.0f, worldmgr_forces_test_Centre, nullptr, 1, 100, 0, target, nullptr);
    // With no radius nothing is normalised, so the push is the 60-unit offset itself, 150 times
    // the 0.4 sent by the first call.
    ASSERT_EQ(target->forces.size(), 2u);
    EXPECT_FLOAT_EQ(target->forces[1].push.Z, 60.0f);
    EXPECT_FLOAT_EQ(target->forces[1].factor, 1.0f);
    // Past three quarters of the radius nothing is sent.
    EXPECT_EQ(manager().ApplyGlobalForce(0.0f, worldmgr_forces_test_Centre, nullptr, 1, 100, 70, target, nullptr), 0);
    // At radius 70 the distance of 60 is past 52.5, so the share of about 0.14 falls under the
    // same quarter limit as in the radius form.
    EXPECT_EQ(target->forces.size(), 2u);
}

// The wall is 200 high, so raising the aim doesn't help. The printed aim at y 38 is above the
// middle of the box, y 20, and just under its top at 40.
TEST_F(WorldMgrForcesTest, AFarTargetBehindTheWallGetsNothingAndTheDebuggerLine) {
    auto* target = world->Add(0x400, {50, 0, 300});
    target->SetBox({-10, 0, -10}, {10, 40, 10});
    worldmgr_forces_test_Debug debug;
    EXPECT_EQ(manager().ApplyGlobalForce(0.0f, {50, 20, 100}, nullptr, 1, 100, 0, target, nullptr), 0);
    const std::string lines = debug.Take();
    EXPECT_TRUE(target->forces.empty());
    EXPECT_EQ(lines,
              "WORLDMGR::ApplyGlobalForce() - Target - Collision failed! Position (50.000, 20.000, 100.000) Target "
              "(50.000, 38.000, 300.000)\n");
}

// The wall is 25 high here. A line from y 20 to the box's middle, also y 20, runs into it, while
// one to y 38, the aim printed in the test above, is already at about 29 when it reaches z 200.
TEST_F(WorldMgrForcesTest, TheSecondLineOfSightRaisesTheAimFurther) {
    // A low wall hides the middle of the target's box, not its top.
    testsupport::ForcesWorld low(
        "texture w gfx/test/w.bmp 64 64\n"
        "brush 0 solid -512 -16 -512 1024 0 1024 w w w w w w\n"
        "brush 0 solid -40 0 200 140 25 216 w w w w w w\n",
        false);
    auto* target = low.Add(0x400, {50, 0, 300});
    target->SetBox({-10, 0, -10}, {10, 40, 10});
    EXPECT_EQ(low.world->ApplyGlobalForce(0.0f, {50, 20, 100}, nullptr, 1, 100, 0, target, nullptr), 1);
    EXPECT_EQ(target->forces.size(), 1u);
}

// Vertex 0 belongs to each poly and isn't stored: first holds the vertex that follows it, and size
// counts vertex 0 too. Five vertices give first 1, 3 and size 4, 3. Neighbours share a vertex, so
// the starts step by two. Fewer than three vertices make no poly, and four polys are the limit,
// which uses ten vertices; a count of 20 gives the same result as 10.
TEST(WorldMgrDecalFans, ClippedVertexCountsBecomeFansAroundVertexZero) {
    struct Case {
        std::int32_t count;
        std::vector<std::vector<int>> polys;
    };
    const Case cases[] = {
        {-1, {}},
        {0, {}},
        {2, {}},
        {3, {{0, 1, 2}}},
        {4, {{0, 1, 2, 3}}},
        {5, {{0, 1, 2, 3}, {0, 3, 4}}},
        {6, {{0, 1, 2, 3}, {0, 3, 4, 5}}},
        {10, {{0, 1, 2, 3}, {0, 3, 4, 5}, {0, 5, 6, 7}, {0, 7, 8, 9}}},
        {20, {{0, 1, 2, 3}, {0, 3, 4, 5}, {0, 5, 6, 7}, {0, 7, 8, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Four entries match the limit on polys, so a count of 20 must not write past them.
        std::int32_t first[4], size[4];
        const int polys = WORLDMGR::DecalFans(c.count, first, size);
        ASSERT_EQ(polys, static_cast<int>(c.polys.size()));
        for (int p = 0; p < polys; ++p) {
            // Rebuilds the full index list from the compact form. For first 3 and size 4 the loop
            // adds 3, 4 and 5 after the leading 0.
            std::vector<int> vertices{0};
            for (int v = 1; v < size[p]; ++v) vertices.push_back(first[p] + v - 1);
            EXPECT_EQ(vertices, c.polys[static_cast<std::size_t>(p)]) << "poly " << p;
        }
    }
}

// The same map as the fixture above, but with effects on, so the poly and particle systems exist
// and record what the manager adds to them.
class WorldMgrEffectsTest : public ::testing::Test {
protected:
    void SetUp() override { world = std::make_unique<testsupport::ForcesWorld>(worldmgr_forces_test_Source(), true); }
    WORLDMGR& manager() { return *world->world; }
    std::unique_ptr<testsupport::ForcesWorld> world;
};

// The sizes 8 and 4 are half extents, hence a quad of 16 by 8. The flag 3 is expected back
// unchanged as the permanent value, so it is not reduced to 0 or 1.
TEST_F(WorldMgrEffectsTest, TheSingleQuadDecalIsOneQuadOnTheSurface) {
    ASSERT_NE(manager().GetPolyFxSystem(), nullptr);
    kvBitmap* texture = reinterpret_cast<kvBitmap*>(&world);  // only passed through
    EXPECT_TRUE(manager().AddImpactDecal(texture, 8, 4, {10, 0, -100}, {0, 1, 0}, 1, 0.0f, 3, 128.0f));
    const auto& added = manager().GetPolyFxSystem()->GetAdded();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].type, 1) << "the two-sided flag is the poly type";
    EXPECT_EQ(added[0].lifetime, 10000u);
    EXPECT_EQ(added[0].permanent, 3) << "the single-quad flag keeps it";
    const POLYFXRECORD& record = *added[0].record;
    EXPECT_EQ(record.texture, texture);
    ASSERT_EQ(record.vertexCount, 4);
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    for (int i = 0; i < 4; ++i) {
        const kvUserVertex& v = record.vertices[i];
        EXPECT_NEAR(v.Y, 0.0f, 1e-4f) << "the 2-unit shifts cancel";
        EXPECT_EQ(v.U, uv[i][0]);
        EXPECT_EQ(v.V, uv[i][1]);
        EXPECT_EQ(v.Red, 255.0f);
        EXPECT_EQ(v.Alpha, 128.0f);
        minX = std::min(minX, v.X), maxX = std::max(maxX, v.X);
        minZ = std::min(minZ, v.Z), maxZ = std::max(maxZ, v.Z);
    }
    // 16 by 8 in some orientation about the centre.
    const float spanX = maxX - minX, spanZ = maxZ - minZ;
    // The test leaves open which axis gets the longer side, so it compares the larger and smaller
    // spans instead of x and z.
    EXPECT_NEAR(std::max(spanX, spanZ), 16.0f, 1e-3f);
    EXPECT_NEAR(std::min(spanX, spanZ), 8.0f, 1e-3f);
    EXPECT_NEAR((minX + maxX) / 2, 10.0f, 1e-3f);
    EXPECT_NEAR((minZ + maxZ) / 2, -100.0f, 1e-3f);
}

// With the single-quad flag at 0 the decal sits half a unit off the surface, where the single quad
// above lies in it, and it isn't kept permanently.
TEST_F(WorldMgrEffectsTest, AnOpenFloorDecalIsOneQuadRaisedByHalfAUnit) {
    EXPECT_TRUE(manager().AddImpactDecal(nullptr, 8, 8, {10, 0, -100}, {0, 1, 0}, 0, 30.0f, 0, 255.0f));
    const auto& added = manager().GetPolyFxSystem()->GetAdded();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].type, 0);
    EXPECT_EQ(added[0].permanent, 0);
    ASSERT_EQ(added[0].record->vertexCount, 4);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(added[0].record->vertices[i].Y, 0.5f, 1e-4f);
}

TEST_F(WorldMgrEffectsTest, AQuadDecalRecordCarriesItsColourAndTextureRange) {
    const kvVector3 position{0, 1, -50}, normal{0, 1, 0}, colour{10, 20, 30};
    // The record holds pointers to the three vectors, so they must outlive the call. The last four
    // values are a texture start and extent: u runs from 0.25 to 0.25 + 0.5 = 0.75, v from 0.5 to
    // 0.5 + 0.25 = 0.75.
    const WORLDMGR::DecalRecord record{&position, &normal, &colour, 4, 2, 0, nullptr, 0, 200, 0.25f, 0.5f, 0.5f, 0.25f};
    EXPECT_FALSE(manager().AddDecal(WORLDMGR::DecalQuad, &record, sizeof record)) << "false after adding";
    const auto& added = manager().GetPolyFxSystem()->GetAdded();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].type, 0) << "one-sided";
    EXPECT_EQ(added[0].permanent, 1) << "record decals stay";
    const float uv[4][2] = {{0.25f, 0.5f}, {0.25f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.5f}};
    for (int i = 0; i < 4; ++i) {
        const kvUserVertex& v = added[0].record->vertices[i];
        EXPECT_FLOAT_EQ(v.U, uv[i][0]);
        EXPECT_FLOAT_EQ(v.V, uv[i][1]);
        EXPECT_EQ(v.Green, 20.0f);
        EXPECT_EQ(v.Alpha, 200.0f);
        EXPECT_NEAR(v.Y, 1.0f, 1e-4f) << "no shift";
    }
}

// Builds the packed particle record byte by byte: position at 0, velocity at 12, kind at 24,
// texture at 26, colour at 28, size at 44, lifetime at 48 and flag at 50. Bytes not set stay 0.
// These offsets must match what AddDecal reads.
std::vector<BYTE> worldmgr_forces_test_ParticleRecord(BYTE flag) {
    std::vector<BYTE> bytes(WORLDMGR::DecalParticleSize, 0);
    // Copying the bytes avoids writing through a float pointer into a byte buffer.
    auto f32 = [&](int at, float value) { std::memcpy(&bytes[static_cast<std::size_t>(at)], &value, 4); };
    f32(0, 1), f32(4, 2), f32(8, 3), f32(12, 4), f32(16, 5), f32(20, 6);
    bytes[24] = 0x05, bytes[25] = 0x01;  // kind 261
    bytes[26] = 0x07;
    f32(28, 10), f32(32, 20), f32(36, 30), f32(40, 40), f32(44, 2.5f);
    // Low byte first: 0xE8 + 0x03 * 256 = 232 + 768 = 1000. The kind above is stored the same way,
    // 5 + 256 = 261.
    bytes[48] = 0xE8, bytes[49] = 0x03;  // 1000 ms
    bytes[50] = flag;
    return bytes;
}

TEST_F(WorldMgrEffectsTest, AParticleDecalRecordBecomesOneParticle) {
    const std::vector<BYTE> record = worldmgr_forces_test_ParticleRecord(1);
    EXPECT_FALSE(manager().AddDecal(WORLDMGR::DecalParticle, record.data(), static_cast<std::int32_t>(record.size())));
    const auto& added = manager().GetParticleSystem()->GetAdded();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_FALSE(added[0].ofKind);
    EXPECT_EQ(added[0].kind, 261);
    EXPECT_EQ(added[0].texture, 7);
    EXPECT_EQ(added[0].position.Z, 3.0f);
    EXPECT_EQ(added[0].velocity.X, 4.0f);
    EXPECT_EQ(added[0].colour[3], 40.0f);
    EXPECT_EQ(added[0].size, 2.5f);
    EXPECT_EQ(added[0].lifetime, 1000u);
    // The record's flag byte of 1 arrives as particle flag 32, so it is translated, not copied.
    EXPECT_EQ(added[0].flags, 32u);
    EXPECT_EQ(added[0].lightRadius, 0.0f);
    // A short record is refused, not read past its end.
    EXPECT_FALSE(manager().AddDecal(WORLDMGR::DecalParticle, record.data(), WORLDMGR::DecalParticleSize - 1));
    // AddDecal returns false for the accepted record and for the short one, so the count is what
    // tells them apart. The list is held by reference and shows the state after the second call.
    EXPECT_EQ(added.size(), 1u);
}

TEST_F(WorldMgrEffectsTest, ParticlesPassTheirArgumentsUnchanged) {
    const float colour[4] = {1, 2, 3, 4};
    EXPECT_TRUE(manager().AddParticle(40, 9, {1, 2, 3}, {4, 5, 6}, colour, 1.5f, 300, 0x20, 12.0f));
    EXPECT_TRUE(manager().AddParticles(5, {7, 8, 9}, {0, 1, 0}, colour, 2.0f, 0, 3.0f));
    const auto& added = manager().GetParticleSystem()->GetAdded();
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].kind, 40);
    EXPECT_EQ(added[0].texture, 9);
    EXPECT_EQ(added[0].flags, 0x20u);
    EXPECT_EQ(added[0].lightRadius, 12.0f);
    EXPECT_TRUE(added[1].ofKind);
    EXPECT_EQ(added[1].kind, 5);
    EXPECT_EQ(added[1].position.Y, 8.0f);
    // A lifetime of 0 is handed on as it is, with no default put in its place.
    EXPECT_EQ(added[1].lifetime, 0u);
}

// With effects off the calls report true although nothing is added. For AddDecal that is the
// reverse of its answer when the systems exist, so its result can't be read as "decal added".
TEST_F(WorldMgrForcesTest, DecalsAndParticlesOnAWorldWithEffectsOffAreIgnored) {
    EXPECT_EQ(manager().GetPolyFxSystem(), nullptr);
    EXPECT_TRUE(manager().AddImpactDecal(nullptr, 8, 8, {0, 0, 0}, {0, 1, 0}, 0, 0, 0, 255));
    const std::vector<BYTE> record = worldmgr_forces_test_ParticleRecord(0);
    EXPECT_TRUE(manager().AddDecal(WORLDMGR::DecalParticle, record.data(), static_cast<std::int32_t>(record.size())));
    const float colour[4] = {};
    EXPECT_TRUE(manager().AddParticles(1, {0, 0, 0}, {0, 0, 0}, colour, 1, 1, 0));
}

// Both traces return true, so the result doesn't say whether something was hit; the end point
// does. The first stops at 149.5, halfway between 100 and 199, and the second runs the full 300
// units from z 100 to -200.
TEST_F(WorldMgrForcesTest, ATraceEndsHalfwayToWhatItHits) {
    kvVector3 end{};
    EXPECT_TRUE(manager().TraceLine({50, 50, 100}, {0, 0, 1}, 300, &end));
    // The box's front meets the wall at z 200: its centre stops at 199.
    EXPECT_NEAR(end.Z, (100.0f + 199.0f) / 2, 0.1f);
    EXPECT_FLOAT_EQ(end.X, 50.0f);
    EXPECT_TRUE(manager().TraceLine({50, 50, 100}, {0, 0, -1}, 300, &end));
    EXPECT_FLOAT_EQ(end.Z, -200.0f) << "nothing hit: the full length";
}

TEST_F(WorldMgrForcesTest, AModelMoveIsRefusedByANearActorThatAnswersBlocked) {
    kvWorld_Model* model = world->Model(1);
    ASSERT_NE(model, nullptr);
    kvTransform moved{};
    kvWorld_GetModelTransform(manager().GetEngineWorld(), model, &moved);
    const kvVector3 start = moved.Translation;
    moved.Translation.Y += 20;
    auto* near = world->Add(0x400, {300, 20, 300});
    // This actor is set to answer both the position query and the blocking query. It stands where
    // the raised platform's origin would be, well inside the range in which actors are asked.
    near->answersPosition = near->answersBlocking = true;
    near->blocks = true;
    auto* far = world->Add(0x800, {300, 20, 700});  // 400 away: not asked
    far->answersPosition = far->answersBlocking = true;
    EXPECT_FALSE(manager().TryMoveModel(moved, model, nullptr, nullptr));
    ASSERT_EQ(near->queries.size(), 1u);
    EXPECT_EQ(near->queries[0].model, model);
    // The query carries the address of the caller's transform, not a copy, so an actor that keeps
    // the pointer must not use it after the caller's transform is gone.
    EXPECT_EQ(near->queries[0].transform, &moved);
    EXPECT_TRUE(far->queries.empty());
    kvTransform now{};
    kvWorld_GetModelTransform(manager().GetEngineWorld(), model, &now);
    EXPECT_FLOAT_EQ(now.Translation.Y, start.Y) << "the model stays";

    // The same move is tried again with just the answer changed, which shows that the actor's
    // reply caused the refusal and that a refused move leaves nothing behind to hinder the next.
    near->blocks = false;
    EXPECT_TRUE(manager().TryMoveModel(moved, model, nullptr, nullptr));
    kvWorld_GetModelTransform(manager().GetEngineWorld(), model, &now);
    EXPECT_FLOAT_EQ(now.Translation.Y, start.Y + 20);
}

// Passing a decider replaces the search for near actors. The actor on the platform would block,
// yet it is never asked, and the decider is asked although it stands over 400 units away and gives
// no position.
TEST_F(WorldMgrForcesTest, ADecidingActorAloneDecidesTheModelMove) {
    kvWorld_Model* model = world->Model(1);
    ASSERT_NE(model, nullptr);
    kvTransform moved{};
    kvWorld_GetModelTransform(manager().GetEngineWorld(), model, &moved);
    auto* near = world->Add(0x400, {300, 20, 300});
    near->answersPosition = near->answersBlocking = true;
    near->blocks = true;
    auto* decider = world->Add(0x800, {0, 0, 0});
    auto* mover = world->Add(0xC00, {0, 0, 0});
    decider->answersBlocking = true;
    EXPECT_TRUE(manager().TryMoveModel(moved, model, mover, decider));
    ASSERT_EQ(decider->queries.size(), 1u);
    EXPECT_EQ(decider->queries[0].mover, mover);
    EXPECT_TRUE(near->queries.empty());
    decider->blocks = true;
    EXPECT_FALSE(manager().TryMoveModel(moved, model, mover, decider));
    // The blocks flag is still true here; without an answer it doesn't count, so silence means the
    // move is allowed.
    decider->answersBlocking = false;  // no answer: allowed
    EXPECT_TRUE(manager().TryMoveModel(moved, model, mover, decider));
    EXPECT_FALSE(manager().TryMoveModel(moved, nullptr, mover, decider)) << "no model";
}

// The false result doesn't mean that nothing ran, as the trigger's line still reaches the console.
// The line says Dummy where the call said DUMMY, so it isn't an echo of the argument, and its
// trailing space is part of the comparison.
TEST_F(WorldMgrForcesTest, FireTriggerRunsTheWorldsTriggerList) {
    EXPECT_FALSE(manager().FireTrigger(1.0f, nullptr, "DUMMY"));
    ASSERT_EQ(world->console.lines.size(), 1u);
    EXPECT_EQ(world->console.lines[0], "Trigger: Dummy #1 ");
}

}  // namespace
