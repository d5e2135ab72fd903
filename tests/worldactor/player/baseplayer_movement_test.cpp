// The player's movement in the client's world manager on the water-and-ladder world: the
// sub-steps of a frame, the acceleration of every kind of movement, water depth and
// swimming, ladders and climbing volumes, the body's height, the push of static actors,
// mirrored players without the collision move, seats, the footsteps' sounds and a
// scripted walk through the whole world.
#include "worldactor/player/baseplayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "fx/particlesys.h"
#include "fx/recordedworldgfx.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldgfxfactory.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "platform/crt/crt.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/testseat.h"
#include "tests/support/waterworld.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/player/playerappmgr.h"

namespace {

using waterworld::World;

// This mask stands for a player controlled on this machine and is the default for players made
// here. The mirror tests pass WATYPE_PLAYER without WATYPE_LOCAL, because the local bit alone is
// enough to keep the collision move switched on.
constexpr std::uint16_t baseplayer_movement_test_Local = WATYPE_PLAYER | WATYPE_LOCAL;
// Yaw that looks along +x (yaw 0 looks along -z).
constexpr float baseplayer_movement_test_East = -90.0f;

// A player of the world's table (which deletes it) at the position, at full speed.
BASEPLAYER* baseplayer_movement_test_Add(World& world, const kvVector3& at, std::uint32_t id,
                                         std::uint16_t mask = baseplayer_movement_test_Local) {
    // The player is fully set up before it enters the world's table. Speed is given as a
    // percentage, so 100 makes every expected speed in these tests the unscaled one.
    auto* player = new BASEPLAYER(&world.context);
    player->SetId(id);
    player->SetPosition(at);
    player->SetLastValidPosition(at);
    player->SetAppState(std::make_unique<PLAYERAPPMGR>());
    player->Init(0, 0, PLAYERAPPEARANCE{});
    player->SetTypeMask(mask);
    player->GetAppState()->SetValue(PlayerApp::ValueMoveSpeed, 100.0f);
    player->ApplyAppearance();
    player->GetAppState()->CommitChanges();
    // Ownership passes to the world only when AddActor succeeds. A refused player still belongs to
    // this function, so it is deleted here and callers get a null pointer, which they must check
    // before use.
    if (!world.world->AddActor(player)) {
        delete player;
        return nullptr;
    }
    return player;
}

// Wraps the out-parameter getter so a velocity component can be read inside an expectation.
kvVector3 baseplayer_movement_test_Velocity(const BASEPLAYER& player) {
    kvVector3 v{0, 0, 0};
    player.GetVelocity(&v);
    return v;
}

// Puts the player at a place with a speed and the flags, then lets the world's contents
// there set what they set.
void baseplayer_movement_test_Place(BASEPLAYER* player, const kvVector3& at, std::uint16_t flags,
                                    bool contents = true) {
    // Position and last valid position move together, so a player reused at a second place carries
    // no fallback point from the first one.
    player->SetPosition(at);
    player->SetLastValidPosition(at);
    player->SetVelocity(kvVector3{0, 0, 0});
    // All sixteen flag bits are dropped before the new ones go in. Otherwise a ladder or swimming
    // flag from an earlier place could survive into the next case.
    player->ClearFlags(0xFFFF);
    player->SetMoveFlags(flags);
    // A zero time step lets the water, ladder and volume checks set their flags and the depth
    // without moving the player. The flags handed in are therefore a starting point: a player
    // placed airborne at 60 deep comes out of this call swimming.
    if (contents) player->UpdateWater(0.0f);
}

// --- sub-steps

struct StepCase {
    // The frame's length in milliseconds, followed by the number of equal steps it must be split
    // into: the smallest count that keeps each step at 0.05 s or less. So 50 gives 1, 51 gives 2
    // and 230 gives 5 steps of 0.046 s.
    std::uint32_t ms;
    int steps;
};

// The vertical speed and drop of a fall from rest in the air over n equal steps: the
// gravity of each step, then its share of the drop, then the air's damping.
void baseplayer_movement_test_Fall(int n, float dt, float* speed, float* drop) {
    float v = 0.0f, y = 0.0f;
    const float step = dt / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        // The order matters for the expected numbers. Speed gains gravity first, the drop uses
        // that new speed, and damping comes last, so it affects only the following step. With
        // steps of 0.04 s the first one gives -60, a drop of 2.4 and then -58.2.
        v -= 1500.0f * step;
        y += v * step;
        // Damping reaches its full 3 percent once a step lasts a sixtieth of a second or more, and
        // shrinks in proportion below that. A step of 0.01 s damps by 0.6 * 0.03 = 0.018.
        v *= 1.0f - std::min(1.0f, step * 60.0f) * 0.03f;
    }
    *speed = v;
    *drop = y;
}

TEST(PlayerMovementSteps, AFrameIsIntegratedInStepsOfAtMostAFiftiethOfASecond) {
    // 0.12 s: three steps of 0.04, which end at -169.414 and 14.114 down.
    float speed = 0.0f, drop = 0.0f;
    // This checks the helper itself against numbers worked out by hand, so that a mistake in the
    // helper cannot quietly agree with the same mistake in the player.
    baseplayer_movement_test_Fall(3, 0.12f, &speed, &drop);
    EXPECT_NEAR(speed, -169.414f, 0.01f);
    EXPECT_NEAR(drop, -14.114f, 0.01f);

    // The frame's time is the difference of two clock readings, which is a little off
    // the milliseconds: 100 ms may be just over two steps' worth.
    const StepCase cases[] = {{120, 3}, {50, 1}, {51, 2}, {90, 2}, {20, 1}, {230, 5}};
    for (const StepCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.ms) + " ms");
        World world;
        BASEPLAYER* player = baseplayer_movement_test_Add(world, kvVector3{-300, 300, 0}, 5);
        ASSERT_NE(player, nullptr);
        // The start is 300 up, far above the floor. Even the longest frame, 230 ms, falls only
        // some tens of units, so no landing disturbs the speed or the drop.
        baseplayer_movement_test_Place(player, kvVector3{-300, 300, 0}, MOVEFLAG_AIRBORNE);
        // Frame works from the difference to the previous clock value, so the clock is set first
        // and the one Frame call then covers exactly the case's milliseconds.
        world.world->SetTime(1000);
        world.world->Frame(1000 + c.ms);
        const float dt = static_cast<float>(c.ms) / 1000.0f;
        baseplayer_movement_test_Fall(c.steps, dt, &speed, &drop);
        float wrongSpeed = 0.0f, wrongDrop = 0.0f;
        baseplayer_movement_test_Fall(c.steps + 1, dt, &wrongSpeed, &wrongDrop);
        // A guard on the test's own sharpness: the result for one step more must differ by more
        // than the tolerance used below. The tightest case is 20 ms, where one step ends at -29.1
        // and two steps at about -29.195.
        ASSERT_GT(std::fabs(wrongSpeed - speed), 0.05f) << "one step more must show";
        EXPECT_NEAR(baseplayer_movement_test_Velocity(*player).Y, speed, 0.01f);
        EXPECT_NEAR(player->GetPosition().Y, 300.0f + drop, 0.01f);
        EXPECT_NEAR(player->GetPosition().X, -300.0f, 1e-4f);
    }
}

// --- the acceleration table

struct AccelerationCase {
    const char* name;
    // The place picks the kind of movement, since the world's contents there decide whether the
    // player wades, swims or climbs.
    kvVector3 at;
    std::uint16_t flags;  // before the world's contents add theirs
    // Control bits as the rows use them: 0x40 forward, 0x80 back, 0x08 left, 0x10 right, 0x20 walk
    // instead of run, 0x02 crouch and 0x01 the free-flight bit. They combine, so 0x62 is a
    // crouched walk forward.
    std::uint16_t input;
    float pitch;
    // What the context says.
    BYTE fastMovement, isClient;
    // This value goes into the context's renderMode. Kind 3 has its own acceleration and a weaker
    // damping than ordinary ground.
    std::int32_t worldKind;
    // The speed after one step of 0.05 s (a gain of 1): the acceleration less the damping.
    kvVector3 velocity;
};

// Each expected speed is the row's acceleration times what damping leaves: 0.75 standing or on a
// ladder, 0.85 swimming or in world kind 3, 0.97 in the air. Running forward is 1200 * 0.1 = 120,
// and 120 * 0.75 = 90. Running back is 64 * 0.75 = 48, and walking back gives the same.
TEST(PlayerMovementAcceleration, EachKindOfMovementAcceleratesAsItsRowSays) {
    const kvVector3 floor{-300, 0, 0}, air{-300, 300, 0};
    // The shallow row is at 20 deep, where the forward factor falls from 0.1 to 0.0375: 1200 *
    // 0.0375 * 0.75 = 33.75 instead of 90. The deep place is past the swimming limit, so a
    // different acceleration of 48 applies there.
    const kvVector3 shallow{200, -20, 0}, deep{420, -60, 0};
    // On the ladder the factor is 0.18, so forward gives 1200 * 0.18 = 216 before damping. At a
    // pitch of 70 the climb is 216 * sin(70) and the horizontal part is expected to be zero, not
    // the cosine share that free flight keeps.
    const kvVector3 ladder{780, 50, 0};
    // Diagonal rows use 0.0707, which is 0.1 divided by the square root of two, on each axis. This
    // keeps forward plus sideways from being faster than one direction alone, while each axis
    // still has its own base value, 1200 forward and 1100 aside when running.
    constexpr std::uint16_t standing = MOVEFLAG_STANDING, airborne = MOVEFLAG_AIRBORNE;
    // Yaw 0: forward is -z, left is -x. Standing damps by a quarter.
    const AccelerationCase cases[] = {
        {"run forward", floor, standing, 0x40, 0, 0, 1, 0, {0, 0, -90}},
        {"walk forward", floor, standing, 0x60, 0, 0, 1, 0, {0, 0, -52.5f}},
        {"run back", floor, standing, 0x80, 0, 0, 1, 0, {0, 0, 48}},
        {"walk back", floor, standing, 0xA0, 0, 0, 1, 0, {0, 0, 48}},
        {"run left", floor, standing, 0x08, 0, 0, 1, 0, {-82.5f, 0, 0}},
        {"walk right", floor, standing, 0x30, 0, 0, 1, 0, {45, 0, 0}},
        {"both sidesteps cancel", floor, standing, 0x18, 0, 0, 1, 0, {0, 0, 0}},
        {"run forward and left", floor, standing, 0x48, 0, 0, 1, 0, {-1100 * 0.0707f * 0.75f, 0, -1200 * 0.0707f * 0.75f}},
        {"walk back and right", floor, standing, 0xB0, 0, 0, 1, 0, {600 * 0.0707f * 0.75f, 0, 640 * 0.0707f * 0.75f}},
        {"crouched walk", floor, standing, 0x62, 0, 0, 1, 0, {0, 0, -26.25f}},
        {"crouched run", floor, standing, 0x42, 0, 0, 1, 0, {0, 0, -90}},
        {"run mode offline", floor, standing, 0x40, 0, 1, 0, 0, {0, 0, -270}},
        {"run mode on a client", floor, standing, 0x40, 0, 1, 1, 0, {0, 0, -90}},
        {"world kind 3", floor, standing, 0x40, 0, 0, 1, 3, {0, 0, -84 * 0.85f}},
        {"in the air", air, airborne, 0x40, 0, 0, 1, 0, {0, 0, -18 * 0.97f}},
        {"free flight follows the view", air, airborne, 0x41, 30, 0, 1, 0,
         {0, 18 * 0.5f * 0.97f, -18 * 0.8660254f * 0.97f}},
        {"in shallow water, 20 deep", shallow, standing, 0x40, 0, 0, 1, 0, {0, 0, -1200 * 0.0375f * 0.75f}},
        {"swimming", deep, airborne, 0x40, 0, 0, 1, 0, {0, 0, -48 * 0.85f}},
        {"swimming follows the view", deep, airborne, 0x40, -30, 0, 1, 0, {0, -24 * 0.85f, -41.569f * 0.85f}},
        // The bob at clock 0 is 1.2: d = 0.18.
        {"on the ladder", ladder, airborne, 0x40, 0, 0, 1, 0, {0, 0, -216 * 0.75f}},
        {"on the ladder looking up climbs straight", ladder, airborne, 0x40, 70, 0, 1, 0,
         {0, 216 * 0.9396926f * 0.75f, 0}},
    };
    for (const AccelerationCase& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        // These settings must be in the context before the frame runs. The rows show that
        // fastMovement triples the run to 270 when isClient is 0 and changes nothing when it is 1.
        world.context.fastMovement = c.fastMovement;
        world.context.isClient = c.isClient;
        world.context.renderMode = c.worldKind;
        BASEPLAYER* player = baseplayer_movement_test_Add(world, c.at, 5);
        ASSERT_NE(player, nullptr);
        baseplayer_movement_test_Place(player, c.at, c.flags);
        player->SetControlBits(c.input);
        player->SetView(c.pitch, 0.0f);
        world.world->SetTime(0);  // the ladder's bob: sin(0) + 1.2
        // Starting from rest, a single 50 ms frame is one integration step, so the speed read
        // afterwards is one acceleration and one damping with nothing accumulated.
        world.world->Frame(50);
        const kvVector3 v = baseplayer_movement_test_Velocity(*player);
        EXPECT_NEAR(v.X, c.velocity.X, 0.01f);
        EXPECT_NEAR(v.Z, c.velocity.Z, 0.01f);
        // Vertically only where nothing but the input moves it.
        if ((c.flags == airborne && (c.input & 0x01)) || c.at.X == ladder.X) {
            EXPECT_NEAR(v.Y, c.velocity.Y, 0.01f) << "in free flight and on ladders only the input moves up";
        }
    }
}

TEST(PlayerMovementAcceleration, TheSpeedFromTheAppStateScalesIt) {
    World world;
    BASEPLAYER* player = baseplayer_movement_test_Add(world, kvVector3{-300, 0, 0}, 5);
    ASSERT_NE(player, nullptr);
    // The new value is left uncommitted here, unlike in the helper that added the player. The
    // frame has to pick it up before it accelerates: 50 becomes a factor of 0.5, and the run's 90
    // becomes 45.
    player->GetAppState()->SetValue(PlayerApp::ValueMoveSpeed, 50.0f);  // the frame applies it
    baseplayer_movement_test_Place(player, kvVector3{-300, 0, 0}, MOVEFLAG_STANDING);
    player->SetControlBits(0x40);
    world.world->SetTime(0);
    world.world->Frame(50);
    EXPECT_FLOAT_EQ(player->GetMovementSpeed(), 0.5f);
    EXPECT_NEAR(baseplayer_movement_test_Velocity(*player).Z, -45.0f, 0.01f);
}

// --- water, ladders, climbing

struct WaterCase {
    const char* name;
    // The position is the feet. The water's surface is at height 0, so a Y of -46 means 46 deep.
    kvVector3 at;
    float depth;
    // Bits that must all be present, then bits that must all be absent. Bits named in neither mask
    // are left unchecked.
    std::uint16_t set, clear;
    // The ground material expected at the same place. In the pools it follows the depth and not
    // the spot: at X 420 it is 4 at 45 deep and 5 at 46.
    int material;
};

TEST(PlayerMovementWater, WaterDeeperThan45IsSwumAndLaddersAndVolumesSetTheirFlags) {
    // Wading and swimming exclude each other: the wading rows forbid the swim flag, and the
    // swimming rows forbid the in-water flag. The limit is strict, so exactly 45 still wades.
    // Depth is capped by the standing height, so 90 under the surface reports 70.
    constexpr std::uint16_t water = MOVEFLAG_INWATER, swim = MOVEFLAG_SWIMMING, ladder = MOVEFLAG_LADDER;
    constexpr std::uint16_t up = MOVEFLAG_CLIMBUP, down = MOVEFLAG_CLIMBDOWN;
    const WaterCase cases[] = {
        {"dry floor", {-300, 0, 0}, 0, 0, water | swim | ladder | up | down, 0},
        {"46 deep swims", {420, -46, 0}, 46, swim, water | ladder, 5},
        {"45 deep does not", {420, -45, 0}, 45, water, swim | ladder, 4},
        {"the shallow pool", {200, -20, 0}, 20, water, swim, 4},
        {"under water the depth is the body's height", {420, -90, 0}, 70, swim, water, 5},
        {"on the ladder", {780, 40, 0}, 0, ladder, water | swim | up | down, 6},
        {"in the lifting volume", {632, 20, 288}, 0, up, ladder | down, 0},
        {"in the lowering volume", {632, 20, -288}, 0, down, ladder | up, 0},
    };
    for (const WaterCase& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        BASEPLAYER* player = baseplayer_movement_test_Add(world, c.at, 5);
        ASSERT_NE(player, nullptr);
        baseplayer_movement_test_Place(player, c.at, MOVEFLAG_AIRBORNE);
        EXPECT_FLOAT_EQ(player->GetWaterDepth(), c.depth);
        // Comparing with the whole mask demands every bit. A plain non-zero test would pass with
        // only one of them, and would fail the dry row, whose mask is empty.
        EXPECT_EQ(player->GetMoveFlags() & c.set, c.set);
        EXPECT_EQ(player->GetMoveFlags() & c.clear, 0);
        EXPECT_EQ(player->GetGroundMaterial(player->GetPosition()), c.material);
    }
}

TEST(PlayerMovementWater, TheGroundsMaterialIsTheWorldsEntryForItsContents) {
    World world;
    BASEPLAYER* player = baseplayer_movement_test_Add(world, kvVector3{-300, 0, 0}, 5);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetGroundMaterial(kvVector3{-300, 0, 0}), 0);
    // The override belongs to the world and not to the player, so a lookup at the same place
    // changes at once, with no frame in between. Setting 0 brings back the value seen at the
    // start.
    world.world->SetContentSoundOverride(1, 7);  // solid ground: contents 1, entry 0
    EXPECT_EQ(player->GetGroundMaterial(kvVector3{-300, 0, 0}), 7);
    world.world->SetContentSoundOverride(1, 0);
    EXPECT_EQ(player->GetGroundMaterial(kvVector3{-300, 0, 0}), 0);
}

// Wading splashes at the surface one frame in two and leaves a wake while it moves; the
// dead make no splash.
TEST(PlayerMovementWater, WadingSplashesAndLeavesAWakeAtTheSurface) {
    // The world is built with its graphics side here, because the particle system that the
    // splashes are read from has to exist.
    World world(true);
    ASSERT_NE(world.world->GetParticleSystem(), nullptr);
    BASEPLAYER* player = baseplayer_movement_test_Add(world, kvVector3{160, -19.9f, 0}, 5);
    ASSERT_NE(player, nullptr);
    baseplayer_movement_test_Place(player, kvVector3{160, -19.9f, 0}, MOVEFLAG_STANDING);
    player->SetControlBits(0x60);
    player->SetView(0, baseplayer_movement_test_East);
    // Whether a frame splashes and how the particles vary is random, so the seed is fixed to make
    // the counts repeatable.
    crt::srand(5);
    std::uint32_t ms = 1000;
    world.world->SetTime(ms);
    constexpr int frames = 60;
    for (int frame = 0; frame < frames; ++frame) world.world->Frame(ms += 20);
    // The counts below mean something only if the player was still wading at the end. Had it swum
    // or left the pool, a low splash count could pass for a fault in the splashing.
    ASSERT_EQ(player->GetMoveFlags() & (MOVEFLAG_INWATER | MOVEFLAG_STANDING), MOVEFLAG_INWATER | MOVEFLAG_STANDING)
        << "still wading";
    ASSERT_GT(player->GetPosition().X, 200.0f) << "and moving";
    int splashes = 0, wake = 0;
    // The list keeps everything added since the world began, so one pass after the walk sees all
    // sixty frames. Any kind other than the splash (6) or the wake (27) fails the test.
    for (const PARTICLESYS::Added& p : world.world->GetParticleSystem()->GetAdded()) {
        EXPECT_TRUE(p.ofKind);
        EXPECT_NEAR(p.position.Y, waterworld::Surface, 1e-3f) << "at the surface";
        if (p.kind == 6) {
            ++splashes;
            EXPECT_GE(p.velocity.Y, 12.0f);
            EXPECT_LE(p.velocity.Y, 23.0f);
            EXPECT_EQ(p.velocity.X, 0.0f);
            EXPECT_GE(p.size, 5.0f);
            EXPECT_LE(p.size, 9.0f);
            EXPECT_EQ(p.lifetime, 900u);
            EXPECT_EQ(p.colour[0], 220.0f);
            EXPECT_EQ(p.colour[3], 100.0f);
        } else if (p.kind == 27) {
            ++wake;
            EXPECT_GE(p.velocity.Y, 120.0f);
            EXPECT_LE(p.velocity.Y, 169.0f);
            EXPECT_GE(p.velocity.X, -16.0f);
            EXPECT_LE(p.velocity.X, 15.0f);
            EXPECT_EQ(p.size, 1.0f);
            EXPECT_EQ(p.lifetime, 500u);
            EXPECT_EQ(p.colour[1], 128.0f);
        } else {
            ADD_FAILURE() << "particle kind " << p.kind;
        }
    }
    // With an even chance per frame about 30 of the 60 splash. The bounds of 15 and 45 are wide
    // enough for chance, but rule out a splash in every frame or hardly any.
    EXPECT_GT(splashes, frames / 4);
    EXPECT_LT(splashes, frames * 3 / 4);
    EXPECT_GT(wake, 0);

    // The walking input stays set after death, so an unchanged count shows that death itself stops
    // the splash and the wake, and not a lack of input.
    const std::size_t before = world.world->GetParticleSystem()->GetAdded().size();
    player->Die(nullptr);
    for (int frame = 0; frame < 20; ++frame) world.world->Frame(ms += 20);
    EXPECT_EQ(world.world->GetParticleSystem()->GetAdded().size(), before);
}

struct VolumeCase {
    const char* name;
    // The lowering case starts at 120, not 20, to leave room for its 15 downward. The floor would
    // otherwise hide the result.
    kvVector3 at;
    float rise;  // after 0.2 s
};

TEST(PlayerMovementWater, VolumesLiftAndLowerAtSeventyFiveASecondAndLaddersHoldStill) {
    const VolumeCase cases[] = {
        {"lifting", {632, 20, 288}, 15.0f},
        {"lowering", {632, 120, -288}, -15.0f},
        {"a ladder without input", {780, 40, 0}, 0.0f},
    };
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        BASEPLAYER* player = baseplayer_movement_test_Add(world, c.at, 5);
        ASSERT_NE(player, nullptr);
        baseplayer_movement_test_Place(player, c.at, MOVEFLAG_AIRBORNE);
        world.world->SetTime(1000);
        // Ten frames of 20 ms add up to 0.2 s, and 75 * 0.2 is the 15 expected. Neither a volume
        // nor a ladder lets gravity through, so the ladder's row stays at 0 without input.
        for (std::uint32_t ms = 1020; ms <= 1200; ms += 20) world.world->Frame(ms);
        EXPECT_NEAR(player->GetPosition().Y - c.at.Y, c.rise, 0.05f);
    }
}

// --- the body's height

TEST(PlayerMovementBody, CrouchingLowersTheBodyAndALowCeilingKeepsItDown) {
    World world;
    const kvVector3 under{(waterworld::ShelfX0 + waterworld::ShelfX1) / 2, 0.5f,
                          (waterworld::ShelfZ0 + waterworld::ShelfZ1) / 2};
    const kvVector3 open{-300, 0.5f, 0};
    for (const kvVector3& at : {open, under}) {
        // Both passes share one world, and the first player stays in it, so the second needs an
        // identifier of its own.
        BASEPLAYER* player = baseplayer_movement_test_Add(world, at, at.X == open.X ? 5 : 6);
        ASSERT_NE(player, nullptr);
        player->SetControlBits(MOVECTRL_CROUCH);
        // The clock is wound back for the second pass, so both players go through the same frame
        // times.
        world.world->SetTime(1000);
        std::uint32_t ms = 1000;
        float previous = player->GetEyeHeight();
        for (int frame = 0; frame < 40; ++frame) {
            world.world->Frame(ms += 20);
            // Crouching has to lower the eyes steadily. A single frame that rises, even if the end
            // value is right, fails here.
            EXPECT_LE(player->GetEyeHeight(), previous);
            previous = player->GetEyeHeight();
        }
        EXPECT_NEAR(player->GetEyeHeight(), BASEPLAYER::CrouchHeight, 0.01f);
        kvVector3 *low = nullptr, *high = nullptr;
        player->GetBounds(&low, &high);
        // The top of the bounds follows the eyes at 10 above them. That top, and not the eye
        // height, decides whether the body fits below a ceiling.
        EXPECT_NEAR(high->Y, player->GetEyeHeight() + 10.0f, 1e-4f);

        player->SetControlBits(0);
        world.world->Frame(ms += 20);
        // A fifth of the way up each frame: 39.6 first.
        EXPECT_NEAR(player->GetEyeHeight(), 32.0f + (70.0f - 32.0f) / 5.0f, 0.01f);
        // In the open each frame closes a fifth of the remaining gap, so after 61 frames the
        // difference from 70 is far below the tolerance. Under the shelf the second rise would
        // take the eyes from 39.6 to 45.68 and the top to 55.68, so the body stays where it is.
        for (int frame = 0; frame < 60; ++frame) world.world->Frame(ms += 20);
        player->GetBounds(&low, &high);
        if (at.X == open.X) {
            EXPECT_NEAR(player->GetEyeHeight(), BASEPLAYER::StandingHeight, 0.01f);
        } else {
            EXPECT_NEAR(player->GetEyeHeight(), 39.6f, 0.01f) << "the next fifth would reach into the shelf";
            EXPECT_LT(player->GetPosition().Y + high->Y, waterworld::ShelfBottom);
        }
    }
}

TEST(PlayerMovementBody, ADeadBodySinksAHundredASecondDownToTen) {
    World world;
    BASEPLAYER* player = baseplayer_movement_test_Add(world, kvVector3{-300, 0.5f, 0}, 5);
    ASSERT_NE(player, nullptr);
    player->Die(nullptr);
    player->SetControlBits(0x40);
    world.world->SetTime(1000);
    // 0.2 s at 100 a second takes 20 off the standing 70. The next 0.4 s takes off exactly 40 more
    // and ends at 10, with the top of the bounds at 20.
    world.world->Frame(1200);
    EXPECT_NEAR(player->GetEyeHeight(), 50.0f, 0.01f);
    EXPECT_NEAR(baseplayer_movement_test_Velocity(*player).Z, 0.0f, 1e-4f) << "the dead do not walk";
    world.world->Frame(1600);
    EXPECT_NEAR(player->GetEyeHeight(), 10.0f, 0.01f);
    kvVector3 *low = nullptr, *high = nullptr;
    player->GetBounds(&low, &high);
    EXPECT_NEAR(high->Y, 20.0f, 1e-4f);
}

// --- static actors

struct PushCase {
    const char* name;
    // Added to the actor's position to place the player. The push points along this offset, away
    // from the actor.
    kvVector3 offset;  // the player from the actor
    std::uint16_t mask;
    bool pushes;
    kvVector3 push;
};

// The expected pushes fit offset * (50 - d) * 0.06, where d is the Manhattan distance with height
// included. At 40 away that is 40 * 10 * 0.06 = 24, and at 49 it has faded to 49 * 0.06. At 50
// there is none, so the push starts smoothly at the edge.
TEST(PlayerMovementPush, StaticActorsNearByPushThePlayerAway) {
    // A 30 x 30 footprint (a = 15) and the player's radius 35: within 50 Manhattan.
    const PushCase cases[] = {
        {"40 away", {40, 0, 0}, WATYPE_STATIC, true, {24, 0, 0}},
        {"40 away across and up: no vertical push", {20, 10, -10}, WATYPE_STATIC, true, {12, 0, -6}},
        {"49 away", {0, 0, -49}, WATYPE_STATIC, true, {0, 0, -49 * 0.06f}},
        {"50 away", {50, 0, 0}, WATYPE_STATIC, false, {0, 0, 0}},
        {"not static", {40, 0, 0}, 0x02, false, {0, 0, 0}},
        {"static but never pushing", {40, 0, 0}, WATYPE_STATIC | 0x10, false, {0, 0, 0}},
    };
    const kvVector3 actorAt{-300, 0, 0};
    for (const PushCase& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        testsupport::ForcesActor* actor = world.Add(40, actorAt, c.mask);
        ASSERT_NE(actor, nullptr);
        // The box fixes the reach of the push: half its width, 15, plus the radius of 35 passed
        // below makes the 50 that the cases are built around.
        actor->SetBox(kvVector3{-15, 0, -15}, kvVector3{15, 60, 15});
        const kvVector3 at{actorAt.X + c.offset.X, actorAt.Y + c.offset.Y, actorAt.Z + c.offset.Z};
        BASEPLAYER* player = baseplayer_movement_test_Add(world, at, 5);
        ASSERT_NE(player, nullptr);
        // The vector starts with values that no case expects. The zeros in the cases without a
        // push therefore show that the function clears its output even when it returns false.
        kvVector3 push{9, 9, 9};
        EXPECT_EQ(player->FindNearbyStaticActor(at, 35.0f, &push), c.pushes);
        EXPECT_NEAR(push.X, c.push.X, 1e-4f);
        EXPECT_EQ(push.Y, 0.0f);
        EXPECT_NEAR(push.Z, c.push.Z, 1e-4f);
    }
}

// What the controlled player says it rides in (message 8026).
class baseplayer_movement_test_Rider : public BASEWORLDACTOR {
public:
    using BASEWORLDACTOR::BASEWORLDACTOR;
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        // The answer is a pointer written through data, so the message is accepted only with a
        // buffer of exactly 8 bytes, the size of a pointer on a 64-bit build. Everything else goes
        // on to the base class.
        if (code == WAMSG_SEATOBJECT && size == 8 && data) {
            *static_cast<void**>(data) = ridden;
            return 1;
        }
        return BASEWORLDACTOR::ProcessMessage(code, size, data);
    }
    // Not owned. It is only handed out as an address to compare with.
    void* ridden = nullptr;
};

TEST(PlayerMovementPush, ThePushAcceleratesUnlessTheControlledPlayerRidesThePushedOne) {
    for (const bool ridden : {false, true}) {
        SCOPED_TRACE(ridden ? "ridden" : "not ridden");
        World world;
        testsupport::ForcesActor* actor = world.Add(40, kvVector3{-300, 0, 0}, WATYPE_STATIC);
        ASSERT_NE(actor, nullptr);
        actor->SetBox(kvVector3{-15, 0, -15}, kvVector3{15, 60, 15});
        BASEPLAYER* player = baseplayer_movement_test_Add(world, kvVector3{-260, 0, 0}, 5);
        ASSERT_NE(player, nullptr);
        baseplayer_movement_test_Place(player, kvVector3{-260, 0, 0}, MOVEFLAG_STANDING);
        baseplayer_movement_test_Rider rider(&world.context);
        // The pointer is converted to BASEWORLDACTOR before it becomes void, because a void
        // pointer carries no type and the comparison needs the address of that base part. In the
        // other case the rider names itself, an object that is not the pushed player.
        rider.ridden = ridden ? static_cast<void*>(static_cast<BASEWORLDACTOR*>(player)) : &rider;
        // The rider lives on the stack and is never added to the world, so the world does not
        // delete it. The context only borrows its address for the frame.
        world.context.controlledActor = &rider;
        world.world->SetTime(1000);
        world.world->Frame(1050);
        // The push of 24 (the player's box is 15 wide: radius 35) is an acceleration.
        EXPECT_NEAR(baseplayer_movement_test_Velocity(*player).X, ridden ? 0.0f : 24 * 0.75f, 0.01f);
        // The rider is destroyed before the world at the end of the pass, so the context must let
        // go of the pointer first.
        world.context.controlledActor = nullptr;
    }
}

// --- mirrored players

class PlayerMovementMirror : public ::testing::Test {
protected:
    // Runs also when an assertion leaves a test early. After a normal pass the database is already
    // destroyed, so this call comes a second time.
    void TearDown() override { Def::DestroyDatabase(); }
    // Gameplay setting 320 (the ground step) as given, read by the player's settings.
    void GroundStep(World& world, int value) {
        // The header-only files come first and the settings table is then written over its empty
        // version. Both must be in place before the database is created from them.
        testfiles::WriteHeaderOnlyDefinitions(world.logs / "definitions");
        testfiles::WriteFile(world.logs / "definitions" / "GameplaySettings.csv",
                             "EntryId,Enabled,Name,Value\n320,1,\"GroundStep\"," + std::to_string(value) + "\n");
        Def::CreateDatabase();
    }
};

struct MirrorCase {
    const char* name;
    std::uint16_t mask;
    int groundStep;
    std::uint16_t flags;
    // Whether the collision move is expected. Only the combination of mirrored, unscripted,
    // airborne and no ground step goes without it, and each later row changes one of those
    // conditions.
    bool collides;
};

TEST_F(PlayerMovementMirror, AMirroredPlayerInTheAirWithoutGroundStepsMovesWithoutTheCollisionMove) {
    const MirrorCase cases[] = {
        {"mirrored in the air", WATYPE_PLAYER, 0, MOVEFLAG_AIRBORNE, false},
        {"mirrored in the air with ground steps", WATYPE_PLAYER, 1, MOVEFLAG_AIRBORNE, true},
        {"mirrored on the ground", WATYPE_PLAYER, 0, MOVEFLAG_STANDING, true},
        {"locally controlled", baseplayer_movement_test_Local, 0, MOVEFLAG_AIRBORNE, true},
        {"scripted", WATYPE_PLAYER | WATYPE_SCRIPTED, 0, MOVEFLAG_AIRBORNE, true},
    };
    for (const MirrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        GroundStep(world, c.groundStep);
        const kvVector3 at{-300, 10, 0};
        BASEPLAYER* player = baseplayer_movement_test_Add(world, at, 5, c.mask);
        ASSERT_NE(player, nullptr);
        // The setting has to be read again after the database exists. The check that follows makes
        // sure the case really runs with its own value.
        player->ReloadStepSettings();
        EXPECT_EQ(player->GetGroundStepSetting(), c.groundStep);
        baseplayer_movement_test_Place(player, at, c.flags);
        // Set after placing, because placing zeroes the velocity. At -600 from a height of 10 one
        // step is more than enough to cross the floor: -675 * 0.05 is 33.75 down, so without
        // collision the player ends at -23.75.
        player->SetVelocity(kvVector3{0, -600, 0});
        world.world->SetTime(1000);
        world.world->Frame(1050);
        if (c.collides) {
            EXPECT_GT(player->GetPosition().Y, -0.01f) << "stopped by the floor";
        } else {
            // The whole step: 0.05 s of -600 less gravity's 75, less the air's damping.
            EXPECT_NEAR(player->GetPosition().Y, 10.0f - 675.0f * 0.05f, 0.01f) << "through the floor";
        }
        // Each case writes its own settings, so the database is taken down before the next pass
        // creates a new one.
        Def::DestroyDatabase();
    }
}

// --- seats

class PlayerMovementSeat : public ::testing::Test {
protected:
    void SetUp() override {
        // The seat actor has identifier 77 and two seats. Once added, it belongs to the world like
        // the player, so the fixture keeps plain pointers and deletes neither.
        seat = new testsupport::TestSeat(&world.context, 77, 2);
        ASSERT_TRUE(world.world->AddActor(seat));
        player = baseplayer_movement_test_Add(world, kvVector3{-300, 0.5f, 0}, 5);
        ASSERT_NE(player, nullptr);
    }
    void Sit(BYTE index) {
        // The seat's actor and index are stored before the flag is raised, so a player marked as
        // seated has a seat to ask for at the next frame.
        player->SetSeat(seat->GetId(), index);
        player->SetMoveFlags(MOVEFLAG_SEATED);
    }

    World world;
    testsupport::TestSeat* seat = nullptr;  // the world's
    BASEPLAYER* player = nullptr;           // the world's
};

TEST_F(PlayerMovementSeat, ASeatedPlayerTakesTheSeatsPlaceAndTurnsTheViewRelativeToIt) {
    testsupport::TestSeat::Seat& place = seat->seats[1];
    place.position = kvVector3{100, 250, 40};  // in the air: no gravity while seated
    place.angles = kvVector3{5, 170, 2};
    place.velocity = kvVector3{30, 0, -10};
    Sit(1);
    player->SetView(0, 170);
    world.world->SetTime(1000);
    world.world->Frame(1050);
    ASSERT_TRUE(player->GetMoveFlags() & MOVEFLAG_SEATED);
    // One frame asks the seat once. The question is a message carrying the seat's index, and the
    // answer supplies place, angles and velocity together.
    ASSERT_EQ(seat->asked.size(), 1u);
    EXPECT_EQ(seat->asked[0].code, WAMSG_SEATPLACE);
    EXPECT_EQ(seat->asked[0].seatIndex, 1);
    EXPECT_EQ(player->GetPosition().X, 100.0f);
    EXPECT_EQ(player->GetPosition().Y, 250.0f);
    EXPECT_EQ(player->GetPosition().Z, 40.0f);
    EXPECT_EQ(baseplayer_movement_test_Velocity(*player).X, 30.0f);
    EXPECT_EQ(player->GetPitch(), 5.0f);
    EXPECT_EQ(player->GetYaw(), 170.0f);
    // The eyes of a seated player are at eight tenths of the standing height: 56 instead of 70.
    EXPECT_FLOAT_EQ(player->GetEyeHeight(), 0.8f * 70.0f);
    const kvVector3 first = player->GetSeatAngles();
    EXPECT_NEAR(first.X, -5.0f, 1e-4f) << "the view was 5 below the seat's";

    // The view turned on to -175: 15 past the seat's 170 the short way round.
    player->SetView(5, -175);
    world.world->Frame(1100);
    // The turn is added to the angle from the frame before. It can accumulate this way because
    // each seated frame puts the view back at the seat's angles, which leaves only the new turn to
    // be measured next time.
    EXPECT_NEAR(player->GetSeatAngles().Y, first.Y + 15.0f, 1e-3f);
    EXPECT_NEAR(player->GetTurnAngle(0), player->GetSeatAngles().Y, 1e-4f);
    EXPECT_NEAR(player->GetTurnAngle(1), player->GetSeatAngles().Y, 1e-4f);
    EXPECT_EQ(player->GetYaw(), 170.0f) << "the view is back at the seat's";
    EXPECT_EQ(player->GetPosition().Y, 250.0f);
}

TEST_F(PlayerMovementSeat, AbsoluteAnglesAreTakenAsTheyAre) {
    testsupport::TestSeat::Seat& place = seat->seats[0];
    place.angles = kvVector3{-20, 45, 0};
    // With this flag the seat's angles become the player's seat angles directly. The view of 10
    // and 100 set below must leave no trace in them.
    place.flags = SEATPLACE_ABSOLUTEANGLES;
    Sit(0);
    player->SetView(10, 100);
    world.world->SetTime(1000);
    world.world->Frame(1050);
    EXPECT_EQ(player->GetSeatAngles().X, -20.0f);
    EXPECT_EQ(player->GetSeatAngles().Y, 45.0f);
}

TEST_F(PlayerMovementSeat, WithoutAnAnswerThePlayerStandsUpAndTheLogSaysSo) {
    // Counts how often the message occurs in the whole log. The log keeps growing over both
    // passes, so callers compare a count from before the frame with one from after it.
    auto logged = [&] {
        const std::string log = world.logs.ErrorLog();
        int n = 0;
        for (std::size_t at = log.find("PLAYER : GetSitPos failed"); at != std::string::npos;
             at = log.find("PLAYER : GetSitPos failed", at + 1))
            ++n;
        return n;
    };
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "no such actor" : "a silent seat");
        seat->answers = false;
        Sit(0);
        // Replaces the seat chosen just above with an identifier that no actor has. A missing
        // actor and a silent one must end the same way: the seated flag is cleared and one line is
        // logged.
        if (gone) player->SetSeat(999, 0);
        const int before = logged();
        world.world->SetTime(1000);
        world.world->Frame(1050);
        EXPECT_FALSE(player->GetMoveFlags() & MOVEFLAG_SEATED);
        EXPECT_EQ(logged(), before + 1);
        // Standing again, the next frame moves it as any other.
        const float y = player->GetPosition().Y;
        world.world->Frame(1100);
        // Gravity acts on the player again, so it may fall or rest on the floor, but it must not
        // rise.
        EXPECT_LE(player->GetPosition().Y, y);
    }
}

TEST_F(PlayerMovementSeat, TheTestSeatAnswersOnlyItsOwnSizes) {
    seat->seats[1].occupant = 5;
    seat->seats[1].pose = 1;
    seat->seats[1].riderVisible = 0;
    SEATCOUNTRECORD count;
    EXPECT_EQ(seat->ProcessMessage(WAMSG_SEATCOUNT, sizeof count, &count), 1);
    EXPECT_EQ(count.count, 2);
    SEATENTRYRECORD entry;
    entry.seatIndex = 1;
    EXPECT_EQ(seat->ProcessMessage(WAMSG_SEATENTRY, sizeof entry, &entry), 1);
    EXPECT_EQ(entry.occupant, 5u);
    EXPECT_EQ(entry.pose, 1);
    EXPECT_EQ(entry.riderVisible, 0);
    entry.seatIndex = 2;
    EXPECT_EQ(seat->ProcessMessage(WAMSG_SEATENTRY, sizeof entry, &entry), 0) << "no third seat";
    SEATPLACERECORD place;
    // A size that is not the record's gets 0, the same answer as a seat that does not exist.
    EXPECT_EQ(seat->ProcessMessage(WAMSG_SEATPLACE, 63, &place), 0);
    SEATDRAWRECORD draw;
    draw.time = 4.5f;
    seat->seats[0].motion = "bikesit";
    EXPECT_EQ(seat->ProcessMessage(WAMSG_SEATDRAWPLACE, sizeof draw, &draw), 1);
    EXPECT_STREQ(draw.motion, "bikesit");
    // The seat records what each request carried, so the time put into the draw record can be read
    // back.
    EXPECT_EQ(seat->asked.back().time, 4.5f);
}

// --- footsteps

struct baseplayer_movement_test_Sound {
    std::uint16_t id, group;
    std::uint8_t positional, loop;
    float range, volume, pitch;
};

std::vector<baseplayer_movement_test_Sound>& baseplayer_movement_test_Sounds() {
    // The creator below is a plain function and cannot hold state of its own, so the recorded
    // sounds live in this one list shared by all tests. Each test has to clear it or remember its
    // size before it starts.
    static std::vector<baseplayer_movement_test_Sound> sounds;
    return sounds;
}

// The world's effect creator, keeping what each sound effect is made with.
COMPONENT* baseplayer_movement_test_Create(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId,
                                           std::uint32_t id, std::int32_t size, const std::byte* data,
                                           float creationTime) {
    // The real creator still makes the component and its result is returned unchanged. The
    // recording only looks on, so the world behaves as usual.
    COMPONENT* made = CreateWorldGfx(context, category, typeId, id, size, data, creationTime);
    auto* recorded = dynamic_cast<RECORDEDWORLDGFX*>(made);
    if (recorded && std::string(recorded->GetClassName()) == "SOUNDFX") {
        const std::vector<GFXARGUMENT>& a = recorded->GetArguments();
        // Only sounds made with eight arguments are read. Arguments 5 and 4 are taken in that
        // order because the struct holds the loop flag before the range. Reading an argument as
        // the wrong type would throw, so these types must match what the player passes.
        if (a.size() == 8)
            baseplayer_movement_test_Sounds().push_back(
                {std::get<std::uint16_t>(a[0]), std::get<std::uint16_t>(a[1]), std::get<std::uint8_t>(a[2]),
                 std::get<std::uint8_t>(a[5]), std::get<float>(a[4]), std::get<float>(a[6]), std::get<float>(a[7])});
    }
    return made;
}

CREATORRECORD* baseplayer_movement_test_MakeCreator() {
    // The record pairs the recording creator with the ordinary list of type identifiers, so the
    // same kinds of effects stay available.
    return new CREATORRECORD{baseplayer_movement_test_Create, ListWorldGfxTypeIds};
}

struct StepSound {
    float time;
    std::uint16_t id;
    float volume;
};

class PlayerMovementFootsteps : public ::testing::Test {
protected:
    void SetUp() override {
        baseplayer_movement_test_Sounds().clear();
        player = baseplayer_movement_test_Add(world, kvVector3{-300, 0, 0}, 5);
        ASSERT_NE(player, nullptr);
    }
    // The steps of the seconds given, one call per 50 ms, as the controller's frames make them.
    std::vector<StepSound> Walk(std::uint16_t input, float from, float seconds) {
        std::vector<StepSound> steps;
        // The time is computed from the counter rather than summed up, which keeps rounding errors
        // from building up over a walk. The small allowance keeps the last call when the product
        // comes out slightly above the given seconds.
        for (int i = 1; static_cast<float>(i) * 0.05f <= seconds + 1e-4f; ++i) {
            const float time = from + static_cast<float>(i) * 0.05f;
            // The shared list only grows during a walk, so everything past this size was caused by
            // the call that follows and gets its time.
            const std::size_t before = baseplayer_movement_test_Sounds().size();
            // Footsteps are called directly and no world frame runs in between. The player
            // therefore stays where it was put, and its flags and ground stay constant for the
            // whole walk.
            player->PlayFootsteps(time, input);
            const auto& sounds = baseplayer_movement_test_Sounds();
            for (std::size_t n = before; n < sounds.size(); ++n) steps.push_back({time, sounds[n].id, sounds[n].volume});
        }
        return steps;
    }

    static constexpr CREATORMAKER makers[] = {baseplayer_movement_test_MakeCreator};
    // Members are built in order and destroyed in reverse, so the recording creator is registered
    // before the world exists and outlives it. Swapping these two lines would let the world start
    // without it.
    testsupport::ScopedRegistry registry{makers};
    World world{true};
    BASEPLAYER* player = nullptr;  // the world's
};

struct GaitCase {
    const char* name;
    kvVector3 at;
    std::uint16_t flags;
    std::uint16_t input;
    // Built as 1000 + 9 * material, plus 4 for the running and backward sounds. Wading on material
    // 4 starts at 1036 and swimming on material 5 at 1049.
    std::uint16_t firstId;  // variant 0
    float interval;
};

TEST_F(PlayerMovementFootsteps, EachGaitStepsAtItsIntervalWithTheGroundsSounds) {
    const GaitCase cases[] = {
        {"walking on the floor", {-300, 0, 0}, MOVEFLAG_STANDING, 0x60, 1000, 0.5f},
        {"walking aside", {-300, 0, 0}, MOVEFLAG_STANDING, 0x28, 1000, 0.5f},
        {"running", {-300, 0, 0}, MOVEFLAG_STANDING, 0x40, 1004, 0.35f},
        {"running aside", {-300, 0, 0}, MOVEFLAG_STANDING, 0x10, 1004, 0.35f},
        {"backwards", {-300, 0, 0}, MOVEFLAG_STANDING, 0xA0, 1004, 0.3f},
        {"wading", {200, -20, 0}, MOVEFLAG_STANDING, 0x60, 1000 + 9 * 4, 0.5f},
        {"swimming, twice as slow", {420, -60, 0}, MOVEFLAG_AIRBORNE, 0x40, 1004 + 9 * 5, 0.7f},
        {"climbing", {780, 40, 0}, MOVEFLAG_AIRBORNE, 0x60, 1000 + 9 * 6, 0.5f},
    };
    // Identifiers start at 10 to stay clear of the fixture's own player, which has 5. The players
    // of earlier cases remain in the world.
    std::uint32_t id = 10;
    for (const GaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        crt::srand(1234);
        baseplayer_movement_test_Sounds().clear();
        player = baseplayer_movement_test_Add(world, c.at, id++);  // a walk from the start
        ASSERT_NE(player, nullptr);
        baseplayer_movement_test_Place(player, c.at, c.flags);
        const std::uint16_t flags = player->GetMoveFlags();
        const float start = 100.0f;
        const std::vector<StepSound> steps = Walk(c.input, start, 10.0f);
        // A lower limit on the steps in ten seconds. A step can be late by one call, 0.05 s, so an
        // interval of 0.5 gives 10 / 0.55 = 18, less one for a late start: at least 17.
        ASSERT_GE(steps.size(), static_cast<std::size_t>(10.0f / (c.interval + 0.05f)) - 1);
        bool seen[4] = {};
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            ASSERT_GE(steps[i].id, c.firstId);
            ASSERT_LT(steps[i].id, c.firstId + 4);
            const int variant = steps[i].id - c.firstId;
            seen[variant] = true;
            if (i > 0) {
                // A step sounds only once more than the interval has passed, and calls come every
                // 0.05 s, so the gap lies above the interval and at most one call beyond it.
                EXPECT_GT(steps[i].time - steps[i - 1].time, c.interval);
                EXPECT_LE(steps[i].time - steps[i - 1].time, c.interval + 0.05f + 1e-3f);
                const int previous = steps[i - 1].id - c.firstId;
                // After 0 or 1 the other of the two or 2 or 3; after 2 or 3 always 0.
                if (previous >= 2) EXPECT_EQ(variant, 0);
                else EXPECT_NE(variant, previous);
                EXPECT_FLOAT_EQ(steps[i].volume, 0.95f);
            }
        }
        EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]) << "every variant in ten seconds";
        EXPECT_FLOAT_EQ(steps.front().volume, steps.front().time - start < 0.051f ? 0.87f : 0.95f)
            << "the first step is soft when it comes at once";
        // Playing footsteps reads the movement flags and must leave them as they were.
        EXPECT_EQ(player->GetMoveFlags(), flags);
        // And all of them where the player is, as the world's sound effects.
        for (const auto& sound : baseplayer_movement_test_Sounds()) {
            EXPECT_EQ(sound.group, 1);
            EXPECT_EQ(sound.positional, 1);
            EXPECT_EQ(sound.loop, 0);
            EXPECT_EQ(sound.range, 500.0f);
            EXPECT_EQ(sound.pitch, 1.0f);
        }
    }
}

TEST_F(PlayerMovementFootsteps, TheSameSeedMakesTheSameStepsAndAnotherOtherSteps) {
    std::uint32_t id = 10;
    // A new player each time: the variant and the step flag carry on from walk to walk.
    auto run = [&](unsigned seed) {
        player = baseplayer_movement_test_Add(world, kvVector3{-300, 0, 0}, id++);
        // This is not an assertion that returns, because those work only in functions without a
        // result and this lambda returns the list.
        EXPECT_NE(player, nullptr);
        baseplayer_movement_test_Place(player, kvVector3{-300, 0, 0}, MOVEFLAG_STANDING);
        // Seeded last, after the player is made and placed, so random numbers drawn during that
        // setup cannot shift the sequence of the walk.
        crt::srand(seed);
        std::vector<std::uint16_t> ids;
        for (const StepSound& step : Walk(0x60, 100.0f, 8.0f)) ids.push_back(step.id);
        return ids;
    };
    const std::vector<std::uint16_t> first = run(99);
    // The sequences must be long enough that two different seeds are unlikely to agree by chance.
    // Eight seconds of walking give at least 14 steps.
    ASSERT_GT(first.size(), 10u);
    EXPECT_EQ(run(99), first);
    EXPECT_NE(run(4242), first);
}

TEST_F(PlayerMovementFootsteps, StoppingEndsTheWalkWithOneLastStepAtMost) {
    baseplayer_movement_test_Place(player, kvVector3{-300, 0, 0}, MOVEFLAG_STANDING);
    int last = 0, none = 0;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        crt::srand(seed);
        // Each seed gets its own stretch of 100 s, of which 9 are used. Time therefore runs
        // forward for the one player that all twenty rounds share.
        const float start = static_cast<float>(seed) * 100.0f;
        ASSERT_FALSE(Walk(0x60, start, 2.0f).empty());
        // Walking leaves the step flag set. It is this flag that still allows one closing step
        // after the input stops.
        EXPECT_TRUE(player->GetStepFlag());
        const std::vector<StepSound> after = Walk(0, start + 2.0f, 5.0f);
        ASSERT_LE(after.size(), 1u);
        if (after.empty()) {
            ++none;
        } else {
            ++last;
            EXPECT_FLOAT_EQ(after[0].volume, 0.87f);
            // The closing step uses the walking sounds of material 0, 1000 to 1003, with the same
            // soft volume as a first step.
            EXPECT_LT(after[0].id, 1004);
        }
        // The stop sounds at most once, and only one time in two; the flag is then clear
        // or the next stop frame clears it.
        EXPECT_TRUE(Walk(0, start + 7.0f, 2.0f).size() <= 1u);
        EXPECT_FALSE(player->GetStepFlag());
    }
    // Over the twenty fixed seeds both outcomes have to occur, which shows that the closing step
    // is left to chance.
    EXPECT_GT(last, 0);
    EXPECT_GT(none, 0);
}

TEST_F(PlayerMovementFootsteps, WithStepsEnabledOnlyAStepTheFeetStartedSoundsAfterHalfTheInterval) {
    baseplayer_movement_test_Place(player, kvVector3{-300, 0, 0}, MOVEFLAG_STANDING);
    // From here on elapsed time alone makes no step on the ground. A step must also be pending, as
    // it would be when an animation brings a foot down.
    player->EnableFootsteps(true);
    crt::srand(7);
    EXPECT_TRUE(Walk(0x60, 100.0f, 2.0f).empty()) << "no foot came down";
    player->SetStepPending();
    player->PlayFootsteps(102.0f, 0x60);
    ASSERT_EQ(baseplayer_movement_test_Sounds().size(), 1u);
    EXPECT_FLOAT_EQ(baseplayer_movement_test_Sounds()[0].volume, 0.95f);
    EXPECT_FALSE(player->IsStepPending());
    player->SetStepPending();
    // Exactly 0.25 s after the last step is not enough, because the comparison is strict. Both
    // times are exact in binary, so rounding does not decide this. The pending step is kept, and
    // it sounds at the next call, 0.26 s after.
    player->PlayFootsteps(102.25f, 0x60);  // half of 0.5 s: not yet
    EXPECT_EQ(baseplayer_movement_test_Sounds().size(), 1u);
    EXPECT_TRUE(player->IsStepPending());
    player->PlayFootsteps(102.26f, 0x60);
    EXPECT_EQ(baseplayer_movement_test_Sounds().size(), 2u);

    // Swimming and climbing still keep time.
    baseplayer_movement_test_Place(player, kvVector3{780, 40, 0}, MOVEFLAG_AIRBORNE);
    // Nothing is pending now and stepping by feet is still enabled, so any sound here comes from
    // the timer alone.
    EXPECT_FALSE(Walk(0x60, 200.0f, 2.0f).empty());
}

TEST_F(PlayerMovementFootsteps, NoStepsInWorldKind3OrOffTheGround) {
    baseplayer_movement_test_Place(player, kvVector3{-300, 300, 0}, MOVEFLAG_AIRBORNE);
    EXPECT_TRUE(Walk(0x40, 100.0f, 3.0f).empty()) << "in the air";
    baseplayer_movement_test_Place(player, kvVector3{-300, 0, 0}, MOVEFLAG_STANDING);
    world.context.renderMode = 3;
    EXPECT_TRUE(Walk(0x40, 200.0f, 3.0f).empty()) << "world kind 3";
    world.context.renderMode = 0;
    // The override gives the solid floor material 2, so running sounds start at 1004 + 18 = 1022.
    // The whole-number division below drops the variant: 1022 to 1025 all give 2.
    world.world->SetContentSoundOverride(1, 2);
    const std::vector<StepSound> steps = Walk(0x40, 300.0f, 3.0f);
    ASSERT_FALSE(steps.empty());
    for (const StepSound& step : steps) EXPECT_EQ((step.id - 1004) / 9, 2) << "material 2: " << step.id;
}

// --- a scripted walk

struct ScriptLine {
    const char* what;
    // Converted to frames of 20 ms, so 1.1 s is 55 frames.
    float seconds;
    std::uint16_t input;
    float pitch, yaw;
    // Where it ends: a box around the position and the flags it must have and not have.
    kvVector3 low, high;
    // The flags must hold at the last frame of the line. What happens on the way there is not
    // checked.
    std::uint16_t set, clear;
};

TEST(PlayerMovementWalk, AScriptedWalkWadesSwimsClimbsAndStandsOnTheTower) {
    constexpr std::uint16_t standing = MOVEFLAG_STANDING, water = MOVEFLAG_INWATER, swim = MOVEFLAG_SWIMMING;
    constexpr std::uint16_t ladder = MOVEFLAG_LADDER;
    constexpr float east = baseplayer_movement_test_East;
    // The lines form one continuous walk. Each starts at the place, speed and clock where the last
    // one ended, so changing one line's time or input moves the start of every line after it. The
    // boxes are wide along X to leave some room for that.
    const ScriptLine script[] = {
        {"stand", 0.3f, 0x20, 0, east, {-310, -0.1f, -1}, {-290, 0.5f, 1}, standing, water | swim | ladder},
        {"run to the shallow pool", 1.1f, 0x40, 0, east, {128, -20.5f, -5}, {320, -19.5f, 5}, standing | water,
         swim | ladder},
        {"wade into the deep pool", 2.2f, 0x60, 0, east, {335, -100, -5}, {512, 0, 5}, swim, standing | ladder},
        {"swim out on the far side", 0.5f, 0x40, 0, east, {512, -0.1f, -5}, {744, 0.5f, 5}, standing,
         water | swim | ladder},
        {"run to the ladder", 1.0f, 0x40, 0, east, {745, -0.1f, -5}, {786, 0.5f, 5}, ladder, water | swim},
        // Looking up, but not so far that it stops pressing against the wall: at the
        // top the wall ends and the player steps onto the tower.
        {"look up and climb", 1.0f, 0x40, 45, east, {770, 60, -5}, {786, 200, 5}, ladder, water | swim | standing},
        {"onto the tower", 1.0f, 0x60, 45, east, {786, 199.9f, -5}, {1085, 200.5f, 5}, standing,
         water | swim | ladder},
        {"stop on the tower", 1.0f, 0x20, 0, east, {786, 199.9f, -5}, {1085, 200.5f, 5}, standing,
         water | swim | ladder},
    };
    World world;
    BASEPLAYER* player = baseplayer_movement_test_Add(world, kvVector3{-300, 1, 0}, 5);
    ASSERT_NE(player, nullptr);
    std::uint32_t ms = 1000;
    world.world->SetTime(ms);
    for (const ScriptLine& line : script) {
        SCOPED_TRACE(line.what);
        player->SetControlBits(line.input);
        player->SetView(line.pitch, line.yaw);
        // Adding a half before the cut to a whole number rounds to the nearest frame count.
        // Without it, a product that comes out just under a whole number would lose a frame.
        for (int frame = 0; frame < static_cast<int>(line.seconds * 50.0f + 0.5f); ++frame) world.world->Frame(ms += 20);
        const kvVector3& p = player->GetPosition();
        EXPECT_GE(p.X, line.low.X);
        EXPECT_LE(p.X, line.high.X);
        EXPECT_GE(p.Y, line.low.Y);
        EXPECT_LE(p.Y, line.high.Y);
        EXPECT_GE(p.Z, line.low.Z);
        EXPECT_LE(p.Z, line.high.Z);
        EXPECT_EQ(player->GetMoveFlags() & line.set, line.set) << std::hex << player->GetMoveFlags();
        EXPECT_EQ(player->GetMoveFlags() & line.clear, 0) << std::hex << player->GetMoveFlags();
        // Checked after every line, so a death is reported at the stage of the walk where it
        // happened.
        EXPECT_FALSE(player->IsDead());
    }
}

}  // namespace
