// The creatures' projectiles spawned through the world manager from the bullet record and
// flown by its frames: that they fly, home and damage as bullets whether effects are on
// or off, and what each shows in flight and where it strikes with effects on: the
// particles it hands the world's particle system, the engine lights it holds and the
// effects it adds (tests/support/shotworld.h holds the world).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <variant>
#include <vector>

#include "definitions/actorrscmgr.h"
#include "engine/Actor/actor.h"
#include "engine/Actor/pose.h"
#include "engine/Engine/angles.h"
#include "engine/Engine/genmgr.h"
#include "engine/World/light.h"
#include "engine/World/world.h"
#include "fx/particlesys.h"
#include "fx/polyfxsys.h"
#include "fx/recordedworldgfx.h"
#include "gamebase/actorobject.h"
#include "gamebase/worldmgr.h"
#include "tests/support/actorfiles.h"
#include "tests/support/shotworld.h"
#include "worldactor/shot/creatureshots.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/shotrandom.h"
#include "worldactor/shot/shotrecords.h"

namespace {

using testsupport::ShotDefinitions;
using testsupport::shotworld_Made;
using testsupport::shotworld_Shooter;
using testsupport::shotworld_Target;

// Run gives this id both to the standing target and to the bullet record, which is how the shot
// finds what to home onto.
constexpr std::uint32_t creatureshot_test_Target = 0x407;

// typeId is what the world manager spawns by, and shotId is the number of the definition row that
// Rows writes for it. They are separate number ranges, so a new kind needs both.
struct creatureshot_test_Kind {
    const char* name;
    std::uint32_t typeId;
    std::uint16_t shotId;
    // Decides the expected counts in the effects-on run: one light and one launch sound when true,
    // none when false.
    bool lit;          // a light and the launch sound
};
// Rows builds the definitions from this table, so a kind added here gets its row by itself. The
// last test's totals are literals, though: six shots plus the shooter make 7 actors, and four lit
// kinds make 4 lights.
constexpr creatureshot_test_Kind creatureshot_test_Kinds[] = {
    {"slime", 520, 22, false},       {"rocket", 521, 23, true},     {"spike", 523, 24, false},
    {"fire rocket", 528, 28, true},  {"fire ball", 530, 38, true},  {"crab spit", 531, 39, true},
};

// Holds a world with one definition row for each kind, and the helpers that read back what a shot
// showed. The particle helpers count from the last Mark, while the sound and effect helpers see
// all that is recorded until the effect list is cleared.
class CreatureShots : public testsupport::ShotWorld {
protected:
    // Rows has to be static, since it is called before the base class, and so the fixture itself,
    // is constructed.
    explicit CreatureShots(bool effects = true) : ShotWorld(effects, Rows()) {
        // A fixed seed makes the scattered positions, velocities and lifetimes the same in each
        // run, so a failure can be repeated.
        SHOTVISUALRANDOM::Get().Seed(7);
        // Puts the world clock at 1000 ms, which matches Fire's default time of 1.0 second. A
        // shot's age is then zero when it is spawned.
        world.world->Frame(1000);
    }

    // Each creature shot's row: 1000 units a second, no light of its own, no trace damage.
    static std::vector<testfiles::DefinitionRow> Rows() {
        std::vector<testfiles::DefinitionRow> rows;
        for (const creatureshot_test_Kind& kind : creatureshot_test_Kinds)
            rows.push_back(ShotDefinitions::Row(kind.shotId, {{"DamageId", "1"}, {"Mass", "10"}, {"Speed", "1000"}}));
        return rows;
    }

    // Returns null both when nothing was spawned and when the spawned actor is no BULLETSHOT, so
    // callers check the result first. The time is in seconds while the world's frames are in
    // milliseconds: a test that has already run frames has to pass its last frame time divided by
    // 1000.
    BULLETSHOT* Fire(std::uint32_t typeId, const kvVector3& start, const kvVector3& direction,
                     std::uint32_t target = SHOTBULLETRECORD::NoTarget, float time = 1.0f) {
        return dynamic_cast<BULLETSHOT*>(Spawn(
            typeId, Bullet(start, direction, 1.5f, testsupport::shotworld_Damage, static_cast<std::int32_t>(target)),
            shotworld_Shooter, time));
    }
    // The particles added since the last Mark, of one kind or all.
    std::vector<PARTICLESYS::Added> Particles(std::uint16_t kind) const {
        std::vector<PARTICLESYS::Added> out;
        const std::vector<PARTICLESYS::Added>& all = Added();
        // Starts at mark, an index into the system's list and not a time, so particles noted
        // before the last Mark are passed over.
        for (std::size_t i = mark; i < all.size(); ++i)
            if (all[i].kind == kind) out.push_back(all[i]);
        return out;
    }
    // The subtraction is unsigned and relies on the list not having shrunk since Mark. Without a
    // particle system both sides are 0, so the result is 0.
    std::size_t AllParticles() const { return Added().size() - mark; }
    void Mark() { mark = Added().size(); }
    const std::vector<PARTICLESYS::Added>& Added() const {
        // Static, because a reference to it is returned and has to outlive the call. It stands for
        // the empty list when the world has no particle system.
        static const std::vector<PARTICLESYS::Added> none;
        const PARTICLESYS* system = world.world->GetParticleSystem();
        return system ? system->GetAdded() : none;
    }
    // The sounds made with the id, as (kind, radius).
    static std::vector<std::pair<std::uint16_t, float>> Sounds(std::uint16_t id) {
        std::vector<std::pair<std::uint16_t, float>> out;
        for (const RECORDEDWORLDGFX* sound : shotworld_Made("SOUNDFX")) {
            const std::vector<GFXARGUMENT>& args = sound->GetArguments();
            // The arguments are read by place: 0 is the id, 1 the kind and 4 the radius. std::get
            // throws if an argument was recorded with another type, so a changed type fails the
            // test instead of being converted.
            if (std::get<std::uint16_t>(args[0]) == id)
                out.push_back({std::get<std::uint16_t>(args[1]), std::get<float>(args[4])});
        }
        return out;
    }
    std::vector<const DynamicLight*> Lights() const {
        std::vector<const DynamicLight*> out;
        // The engine's list also holds slots not in use, so only active ones count. The pointers
        // returned lead into that list and are not copies.
        for (const DynamicLight& l : world.engineWorld()->Lights->Lights)
            if (l.Active) out.push_back(&l);
        return out;
    }
    // Asks by id and not by pointer, since a shot that has struck may already be deleted.
    bool Alive(std::uint32_t id) const { return world.world->GetActor(id) != nullptr; }

    // Zero until the first Mark, so a test that never calls it counts the particles of the whole
    // run.
    std::size_t mark = 0;
};

// ---- flight and damage, effects on or off ----

// One creature shot fired aside of its target, homing onto it, in a world with effects on
// or off: where it is after a frame, the damage the target took, and what showed.
class creatureshot_test_Scenario : public CreatureShots {
public:
    explicit creatureshot_test_Scenario(bool effects) : CreatureShots(effects) {}
    // TestBody is pure virtual in testing::Test. This empty one lets a test construct the fixture
    // by hand and call Run itself. Google Test does not call SetUp or TearDown on such an object,
    // so the constructor has to do all the preparation.
    void TestBody() override {}

    // Holds values only, no pointers into the world, so that it can be compared after the scenario
    // and its world are gone.
    struct Outcome {
        kvVector3 inFlight{0, 0, 0};
        kvVector3 direction{0, 0, 0};
        std::vector<DAMAGEINFO> damages;
        bool removed = false;
        bool model = false;
        std::size_t lights = 0;
        std::size_t launchSounds = 0;
        std::size_t shown = 0;
    };
    // Fires along +z from x -300 at a target standing at x 300, so only homing can bring the shot
    // there. The path is about 601 units, or some 600 ms at 1000 units a second, and the frames
    // run for 1000 ms.
    Outcome Run(std::uint32_t typeId) {
        Outcome out;
        Add(shotworld_Shooter, {0, 0, -300});
        shotworld_Target* target = Standing(creatureshot_test_Target, 300, -400);
        BULLETSHOT* shot = Fire(typeId, {-300, 30, -400}, {0, 0, 1}, creatureshot_test_Target);
        if (!shot || !target) {
            // ADD_FAILURE with a return is used because the ASSERT macros only work in functions
            // returning void.
            ADD_FAILURE() << "not spawned";
            return out;
        }
        // Taken while the shot surely exists: after the later frames the pointer may no longer be
        // used, but the id can still be looked up.
        const std::uint32_t id = shot->GetId();
        // Lights and launch sounds are read before any frame, so they are those of the spawning
        // alone.
        out.lights = Lights().size();
        out.launchSounds = Sounds(LITCREATURESHOT::LaunchSound).size();
        // The crab spit and the rocket are asked for a model one after the other, each through its
        // own type. For the other kinds both casts give null and model stays false.
        if (auto* crab = dynamic_cast<ECRABSHOT*>(shot)) out.model = crab->GetModel() != nullptr;
        if (auto* rocket = dynamic_cast<EROCKETSHOT*>(shot)) out.model = rocket->GetModel() != nullptr;
        world.world->Frame(1100);
        shot->PreRender(1.05f, 0.0f);
        // This is the point the frame reached, not the draw point of 1.05 s: the test expects the
        // full 100 units of the 100 ms frame.
        out.inFlight = shot->GetPosition();
        out.direction = shot->GetDirection();
        for (std::uint32_t at = 1200; at <= 2000; at += 100) {
            world.world->Frame(at);
            // The shot is deleted when it strikes, somewhere in this loop, so each step looks it
            // up again before using the pointer.
            if (Alive(id)) shot->PreRender(static_cast<float>(at) / 1000.0f, 0.0f);
        }
        out.removed = !Alive(id);
        out.damages = target->damages;
        // Mark is never called here, so this adds up the particles and effects of the whole run
        // and any light still active at its end.
        out.shown = AllParticles() + testsupport::shotworld_Effects().size() + Lights().size();
        return out;
    }
};

TEST(CreatureShotEffectsOff, FlightHomingAndDamageAreThoseWithEffectsOnWithoutModelLightOrLaunchSound) {
    for (const creatureshot_test_Kind& kind : creatureshot_test_Kinds) {
        // Each scenario lives in its own block, so the first world is torn down before the second
        // is built. Both seed the random source with the same number.
        creatureshot_test_Scenario::Outcome off, on;
        {
            creatureshot_test_Scenario scenario(false);
            off = scenario.Run(kind.typeId);
        }
        {
            creatureshot_test_Scenario scenario(true);
            on = scenario.Run(kind.typeId);
        }
        SCOPED_TRACE(kind.name);
        // The way to the target is 600 across and 30 down, a length of about 600.75. Of the 100
        // units flown, 100 * 600 / 600.75 = 99.88 go along X, so the shot is near -200.12.
        EXPECT_NEAR(off.inFlight.X, -300.0f + 100.0f * 600.0f / std::hypot(600.0f, 30.0f), 0.01f)
            << "turned toward the target's foot, 600 aside and 30 below";
        // Compared exactly, without tolerance: switching effects on may not change the flight by
        // even a rounding step.
        EXPECT_EQ(off.inFlight.X, on.inFlight.X);
        EXPECT_EQ(off.inFlight.Z, on.inFlight.Z);
        EXPECT_EQ(off.direction.X, on.direction.X);
        // ASSERT, because the lines below index the first damage. A size of 1 also shows that the
        // shot did not strike twice.
        ASSERT_EQ(off.damages.size(), 1u);
        ASSERT_EQ(on.damages.size(), 1u);
        // 1.5 is the factor that Fire writes into the bullet record, arriving unchanged at the
        // target.
        EXPECT_FLOAT_EQ(off.damages[0].DmgFac, 1.5f);
        EXPECT_EQ(off.damages[0].DmgID, on.damages[0].DmgID);
        EXPECT_EQ(off.damages[0].DamageType, DAMAGEINFO::TypeCollision);
        EXPECT_TRUE(off.removed);
        EXPECT_TRUE(on.removed);

        EXPECT_FALSE(off.model);
        EXPECT_EQ(off.lights, 0u);
        EXPECT_EQ(off.launchSounds, 0u);
        EXPECT_EQ(off.shown, 0u) << "no particles, effects or lights at all";
        EXPECT_EQ(on.lights, kind.lit ? 1u : 0u);
        EXPECT_EQ(on.launchSounds, kind.lit ? 1u : 0u);
        EXPECT_GT(on.shown, 0u);
    }
}

TEST_F(CreatureShots, TheLaunchSoundIsTwelveOfKindFiveWithRadiusFourHundred) {
    Add(shotworld_Shooter, {0, 0, -300});
    ASSERT_NE(Fire(531, {0, 50, -400}, {1, 0, 0}), nullptr);
    const auto sounds = Sounds(LITCREATURESHOT::LaunchSound);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].first, 5);
    EXPECT_EQ(sounds[0].second, 400.0f);
}

// ---- lights ----

TEST_F(CreatureShots, TheOwnLightStartsAtOneFiftyFollowsTheDrawPointAtOneHundredAndGoesWithTheShot) {
    Add(shotworld_Shooter, {0, 0, -300});
    for (const std::uint32_t typeId : {528u, 530u, 531u}) {
        SCOPED_TRACE(typeId);
        // All three shots share one world whose clock moves on by 300 ms a pass, so the start time
        // is taken from the last frame. The default of 1.0 would make the second and third shots
        // old at birth.
        auto* shot = dynamic_cast<LITCREATURESHOT*>(Fire(typeId, {-300, 50, -400}, {1, 0, 0}, SHOTBULLETRECORD::NoTarget,
                                                         static_cast<float>(world.world->GetLastFrameTime()) / 1000.0f));
        ASSERT_NE(shot, nullptr);
        const DynamicLight* light = shot->GetOwnLight();
        ASSERT_NE(light, nullptr);
        // There are two kinds of light: the one these shots own, and the one HasLight reports,
        // which the rocket uses. Exactly one light in the world shows that they do not hold both.
        EXPECT_FALSE(shot->HasLight()) << "not the shot light of the row";
        EXPECT_EQ(Lights().size(), 1u);
        EXPECT_EQ(light->Radius, 150.0f);
        EXPECT_EQ(light->Colour[0], 255.0f);
        EXPECT_EQ(light->Colour[1], 200.0f);
        EXPECT_EQ(light->Colour[2], 100.0f);
        EXPECT_EQ(light->Colour[3], 255.0f);
        EXPECT_NEAR(light->Pos.X, -300.0f, 1e-3f);

        const float start = shot->GetStartTime();
        const std::uint32_t next = world.world->GetLastFrameTime() + 200;
        world.world->Frame(next);  // from -300 to -100
        // The frame flew 200 units in 200 ms, but the draw time is only 100 ms after the start.
        // The light therefore belongs half way, at -300 + 100 = -200. The same call brings the
        // radius from 150 down to 100.
        shot->PreRender(start + 0.1f, 0.0f);
        EXPECT_NEAR(light->Pos.X, -200.0f, 0.1f);
        EXPECT_EQ(light->Radius, 100.0f);

        // Into the wall at z 200: the light is gone with the shot.
        const std::uint32_t id = shot->GetId();
        // The removal is only queued here, and the next frame carries it out. The light has to be
        // gone by then, or the next pass would count two.
        world.world->QueueRemoveActor(shot);
        world.world->Frame(next + 100);
        EXPECT_FALSE(Alive(id));
        EXPECT_TRUE(Lights().empty());
    }
}

TEST_F(CreatureShots, TheRocketUsesTheShotLightAndEndsItsTwoTrailsWhenItGoes) {
    Add(shotworld_Shooter, {0, 0, -300});
    auto* rocket = dynamic_cast<EROCKETSHOT*>(Fire(521, {0, 50, 100}, {0, 0, 1}));
    ASSERT_NE(rocket, nullptr);
    EXPECT_TRUE(rocket->HasLight());
    EXPECT_EQ(rocket->GetLightRadius(), 150.0f);
    EXPECT_EQ(rocket->GetLightColour()[1], 200.0f);
    EXPECT_NEAR(rocket->GetThrust().Z, 1000.0f, 1e-3f);
    const auto trails = shotworld_Made("TRAIL");
    ASSERT_EQ(trails.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const std::vector<GFXARGUMENT>& args = trails[static_cast<std::size_t>(i)]->GetArguments();
        ASSERT_EQ(args.size(), 3u);
        // Addresses are compared, not values: the trail reads the rocket's own position and thrust
        // through these pointers. That is why it must be stopped before the rocket is deleted.
        EXPECT_EQ(std::get<const void*>(args[0]), &rocket->GetPosition());
        EXPECT_EQ(std::get<const void*>(args[1]), &rocket->GetThrust());
        // The colour also arrives as a bare pointer, to at least four floats.
        const auto* colour = static_cast<const float*>(std::get<const void*>(args[2]));
        EXPECT_EQ(colour[0], 255.0f);
        EXPECT_EQ(colour[3], 255.0f);
        // The rocket keeps its trails in the order in which it made them, so index i is the same
        // on both sides.
        EXPECT_EQ(rocket->GetTrail(i), static_cast<const WORLDGFX*>(trails[static_cast<std::size_t>(i)]));
        EXPECT_FALSE(trails[static_cast<std::size_t>(i)]->IsStopped());
    }

    // 200 ms would allow 200 units, so the wall is struck within this one frame.
    world.world->Frame(1200);  // 100 units to the wall
    for (const RECORDEDWORLDGFX* trail : trails) EXPECT_TRUE(trail->IsStopped());
    EXPECT_EQ(shotworld_Made("BITMAPEXPLO").size(), 2u);
    const auto blasts = Sounds(3);
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_EQ(blasts[0].second, 700.0f);
    EXPECT_TRUE(Lights().empty());
}

// ---- looks in flight ----

TEST_F(CreatureShots, EachVisualStepShowsItsParticlesFromTheStartTimeUntilTheShotIsFinished) {
    // Each case lists the particle kinds and counts that a single PreRender call should add.
    struct Case {
        std::uint32_t typeId;
        std::vector<std::pair<std::uint16_t, std::size_t>> kinds;  // kind, count
    } const cases[] = {
        {531, {{7, 1}}},
        {530, {{25, 2}, {7, 2}, {15, 2}}},
        {528, {{25, 5}, {7, 1}, {15, 1}}},
        {521, {{15, 6}}},
        {520, {{10, 5}}},
        {523, {{7, 5}}},  // 100 units of line, one particle every 20
    };
    Add(shotworld_Shooter, {0, 0, -300});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        const float start = static_cast<float>(world.world->GetLastFrameTime()) / 1000.0f;
        BULLETSHOT* shot = Fire(c.typeId, {-300, 50, -400}, {1, 0, 0}, SHOTBULLETRECORD::NoTarget, start);
        ASSERT_NE(shot, nullptr);
        // Set after the launch, so that only what PreRender adds is counted.
        Mark();
        shot->PreRender(start - 0.5f, 0.0f);
        EXPECT_EQ(AllParticles(), 0u) << "nothing before the start time";
        world.world->Frame(world.world->GetLastFrameTime() + 100);
        // Drawn at exactly the start time: the moment itself already counts as started, unlike the
        // call half a second earlier.
        shot->PreRender(start, 0.1f);
        std::size_t expected = 0;
        for (const auto& [kind, count] : c.kinds) {
            EXPECT_EQ(Particles(kind).size(), count) << "kind " << kind;
            expected += count;
        }
        // The total has to equal the sum of the listed counts, which catches a particle of a kind
        // the case does not name.
        EXPECT_EQ(AllParticles(), expected);
        Mark();
        shot->SetFinished();
        // The draw time is well after the start, so only the finished state can be what keeps the
        // shot from showing anything.
        shot->PreRender(start + 0.1f, 0.0f);
        EXPECT_EQ(AllParticles(), 0u) << "nothing once finished";
        world.world->QueueRemoveActor(shot);
    }
}

TEST_F(CreatureShots, TheCrabSpitRaisesGreyDustAroundTheDrawPoint) {
    Add(shotworld_Shooter, {0, 0, -300});
    BULLETSHOT* shot = Fire(531, {-300, 50, -400}, {1, 0, 0});
    ASSERT_NE(shot, nullptr);
    world.world->Frame(1200);
    // The draw time stands still, so the 40 calls give 40 samples of the scatter around one point,
    // one particle each.
    for (int i = 0; i < 40; ++i) shot->PreRender(1.1f, 0.0f);
    const auto dust = Particles(7);
    ASSERT_EQ(dust.size(), 40u);
    for (const PARTICLESYS::Added& p : dust) {
        // The draw point is x -200, y 50, and the scatter runs from -12 to +11 on both axes: -212
        // to -189 here and 38 to 61 for Y.
        EXPECT_GE(p.position.X, -212.0f);
        EXPECT_LE(p.position.X, -189.0f);
        EXPECT_GE(p.position.Y, 38.0f);
        EXPECT_LE(p.position.Y, 61.0f);
        EXPECT_NEAR(p.velocity.Y, 20.0f, 2.0f);
        EXPECT_EQ(p.colour[0], 128.0f);
        EXPECT_EQ(p.colour[3], 255.0f);
        EXPECT_FLOAT_EQ(p.size, 0.2f);
        EXPECT_GE(p.lifetime, 400u);
        EXPECT_LE(p.lifetime, 699u);
    }
}

TEST_F(CreatureShots, SlimeDripsAroundTheDrawPointAndDriftsOnWithTheShot) {
    Add(shotworld_Shooter, {0, 0, -300});
    BULLETSHOT* shot = Fire(520, {-300, 50, -400}, {1, 0, 0});
    ASSERT_NE(shot, nullptr);
    world.world->Frame(1200);
    for (int i = 0; i < 20; ++i) shot->PreRender(1.1f, 0.0f);
    const auto slime = Particles(10);
    ASSERT_EQ(slime.size(), 100u);
    bool drifted = false;
    for (const PARTICLESYS::Added& p : slime) {
        EXPECT_NEAR(p.position.X, -200.0f, 1e-2f);
        // The scatter alone gives -32 to 32. The shot flies toward +X, so its drift can only raise
        // the upper bound, by up to 190.
        EXPECT_GE(p.velocity.X, -32.0f);
        EXPECT_LE(p.velocity.X, 32.0f + 190.0f);
        EXPECT_LE(std::fabs(p.velocity.Y), 32.0f);
        // A speed above 32 cannot come from the scatter, so one such drop proves the drift. Not
        // each drop has to show it.
        drifted = drifted || p.velocity.X > 32.0f;
        // Lifetimes come in three steps of 200 on a base of 20, with nothing in between.
        EXPECT_TRUE(p.lifetime == 20u || p.lifetime == 220u || p.lifetime == 420u) << p.lifetime;
        EXPECT_EQ(p.colour[1], 128.0f);
        EXPECT_EQ(p.colour[3], 64.0f);
    }
    EXPECT_TRUE(drifted);
}

// ---- the spike's line ----

TEST_F(CreatureShots, ASpikeLineLongerThanFourHundredShowsTwentyParticlesOverItsFirstFourHundred) {
    Add(shotworld_Shooter, {0, 0, -300});
    auto* spike = dynamic_cast<SPIKESHOT*>(Fire(523, {-300, 50, -400}, {1, 0, 0}));
    ASSERT_NE(spike, nullptr);
    // The trail point is where the next line begins. Before the first draw it is the launch point.
    EXPECT_NEAR(spike->GetTrailPoint().X, -300.0f, 1e-3f);
    world.world->Frame(1500);  // 500 units
    spike->PreRender(1.5f, 0.0f);
    const auto line = Particles(7);
    // One particle every 20 units over at most 400 gives 20, though 500 units were flown.
    ASSERT_EQ(line.size(), 20u);
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Particle i sits at 20 * i from the launch point, so the last is near x 80, with a
        // scatter of -3 to +2.
        const float x = -300.0f + 20.0f * static_cast<float>(i);
        EXPECT_GE(line[i].position.X, x - 3.0f) << i;
        EXPECT_LE(line[i].position.X, x + 2.0f) << i;
        EXPECT_GE(line[i].position.Z, -403.0f);
        EXPECT_LE(line[i].position.Z, -398.0f);
        EXPECT_EQ(line[i].colour[0], 0.0f);
        EXPECT_EQ(line[i].colour[3], 128.0f);
        EXPECT_FLOAT_EQ(line[i].size, 0.05f);
        EXPECT_GE(line[i].lifetime, 400u);
        EXPECT_LE(line[i].lifetime, 699u);
    }
    // The trail point moves the whole way to x 200 although the line stopped at 400 units, so the
    // part left out is not drawn later.
    EXPECT_NEAR(spike->GetTrailPoint().X, 200.0f, 1e-2f) << "the next line starts at the draw point";

    // A step without motion draws nothing.
    Mark();
    spike->PreRender(1.5f, 0.0f);
    EXPECT_EQ(AllParticles(), 0u);
}

TEST_F(CreatureShots, ASpikeDrawsItsLastLineToTheImpact) {
    Add(shotworld_Shooter, {0, 0, -300});
    auto* spike = dynamic_cast<SPIKESHOT*>(Fire(523, {0, 50, 100}, {0, 0, 1}));
    ASSERT_NE(spike, nullptr);
    world.world->Frame(1050);
    spike->PreRender(1.05f, 0.0f);  // to z 150
    // The 50 units from z 100 to 150 take particles at 0, 20 and 40, which makes 3.
    ASSERT_EQ(Particles(7).size(), 3u);
    Mark();
    const std::uint32_t id = spike->GetId();
    // There is no PreRender between Mark and the check, so the line found below was drawn by the
    // impact itself.
    world.world->Frame(1100);  // strikes the wall's face at z 200
    EXPECT_FALSE(Alive(id));
    const auto line = Particles(7);
    ASSERT_EQ(line.size(), 3u) << "48 units from z 150 to the impact";
    EXPECT_NEAR(line[0].position.Z, 150.0f, 3.0f);
    EXPECT_NEAR(line[2].position.Z, 190.0f, 3.0f);
    EXPECT_EQ(Sounds(1).size() + Particles(27).size() + Particles(14).size(), 0u)
        << "not the bullet's sparks and ricochet";
}

// ---- impacts ----

TEST_F(CreatureShots, CrabSpitBreaksIntoSevenFragmentsEachWithADustCloud) {
    Add(shotworld_Shooter, {0, 0, -300});
    ASSERT_NE(Fire(531, {0, 50, 100}, {0, 0, 1}), nullptr);
    // Kind 7 is also the crab spit's dust in flight. No PreRender is called in this test, so the
    // particles of that kind counted below come from the impact alone.
    Mark();
    world.world->Frame(1200);
    const auto fragments = shotworld_Made("WRECKACTOR");
    ASSERT_EQ(fragments.size(), 7u);
    for (const RECORDEDWORLDGFX* fragment : fragments) {
        const std::vector<GFXARGUMENT>& args = fragment->GetArguments();
        ASSERT_EQ(args.size(), 6u);
        EXPECT_EQ(std::get<std::uint16_t>(args[0]), 0);
        EXPECT_EQ(std::get<float>(args[3]), 90.0f);
        EXPECT_EQ(std::get<float>(args[4]), 0.0f);
        EXPECT_EQ(std::get<float>(args[5]), 0.3f);
    }
    const auto clouds = Particles(7);
    ASSERT_EQ(clouds.size(), 7u);
    for (const PARTICLESYS::Added& p : clouds) {
        // The impact lies at z 199 and the wall's normal points back along -z, so one unit out is
        // 198.
        EXPECT_NEAR(p.position.Z, 198.0f, 1e-2f) << "one out of the impact";
        EXPECT_EQ(p.colour[0], 50.0f);
        EXPECT_EQ(p.colour[3], 128.0f);
        EXPECT_FLOAT_EQ(p.size, 1.4f);
        EXPECT_GE(p.lifetime, 1500u);
        EXPECT_LE(p.lifetime, 1799u);
    }
    const auto blasts = Sounds(3);
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_EQ(blasts[0].first, 6);
    EXPECT_EQ(blasts[0].second, 700.0f);
}

TEST_F(CreatureShots, FireRocketsAndFireBallsBurstWithDebrisAndARingOfDust) {
    Add(shotworld_Shooter, {0, 0, -300});
    for (const std::uint32_t typeId : {528u, 530u}) {
        SCOPED_TRACE(typeId);
        // Effects stay recorded from one pass to the next. Without clearing them, the second burst
        // would be counted on top of the first.
        testsupport::shotworld_Effects().clear();
        const std::uint32_t now = world.world->GetLastFrameTime();
        ASSERT_NE(Fire(typeId, {0, 50, 100}, {0, 0, 1}, SHOTBULLETRECORD::NoTarget, static_cast<float>(now) / 1000.0f),
                  nullptr);
        Mark();
        world.world->Frame(now + 200);
        EXPECT_EQ(shotworld_Made("BITMAPEXPLO").size(), 2u);
        ASSERT_EQ(Sounds(3).size(), 1u);
        EXPECT_EQ(Sounds(3)[0].second, 700.0f);
        const auto ring = Particles(7);
        // 48 particles at 7.5 degrees each close the full circle of 360.
        ASSERT_EQ(ring.size(), 48u);
        // The ring starts at a random angle of up to half a radian, so the others are measured
        // from its first particle.
        const float first = std::atan2(ring[0].velocity.Z, ring[0].velocity.X);
        EXPECT_GE(first, 0.0f);
        EXPECT_LE(first, 0.5001f);
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const PARTICLESYS::Added& p = ring[i];
            EXPECT_NEAR(std::hypot(p.velocity.X, p.velocity.Z), 300.0f, 1e-2f) << i;
            EXPECT_GE(p.velocity.Y, -32.0f);
            EXPECT_LE(p.velocity.Y, 31.0f);
            // atan2 gives -pi to pi, so angles past the half turn come out negative and are raised
            // by a full turn. With a first angle of 0.2, particle 24 reads 0.2 - pi: less the
            // first that is -pi, and plus 2 pi it is pi, the 180 degrees of 24 * 7.5.
            float angle = std::atan2(p.velocity.Z, p.velocity.X) - first;
            while (angle < -1e-3f) angle += 2.0f * 3.14159265f;
            EXPECT_NEAR(angle, static_cast<float>(i) * 7.5f * 3.14159265f / 180.0f, 1e-3f) << i;
            // The shot flew at x 0, so the offset is the whole coordinate. At a speed of 300 the
            // ring begins 15 units from the impact.
            EXPECT_NEAR(p.position.X, 0.05f * p.velocity.X, 1e-2f) << "0.05 of the velocity out of the impact";
            EXPECT_NEAR(p.position.Z, 199.0f + 0.05f * p.velocity.Z, 1e-2f);
            EXPECT_EQ(p.colour[3], 128.0f);
            EXPECT_FLOAT_EQ(p.size, 0.6f);
            EXPECT_EQ(p.lifetime, 1000u);
        }
    }
}

TEST_F(CreatureShots, SlimeSplashesThirtyDropsUpwardAndLeavesNoBulletHole) {
    Add(shotworld_Shooter, {0, 0, -300});
    ASSERT_NE(Fire(520, {0, 50, 100}, {0, 0, 1}), nullptr);
    Mark();
    world.world->Frame(1200);
    const auto drops = Particles(5);
    ASSERT_EQ(drops.size(), 30u);
    for (const PARTICLESYS::Added& p : drops) {
        EXPECT_NEAR(p.position.Z, 198.0f, 1e-2f) << "impact + normal";
        EXPECT_GE(p.velocity.Y, 0.0f);
        EXPECT_LE(p.velocity.Y, 127.0f);
        EXPECT_FLOAT_EQ(p.size, 0.2f);
        EXPECT_EQ(p.lifetime, 1000u);
    }
    // The total equals the drops alone, so particles of any other kind would fail here.
    EXPECT_EQ(AllParticles(), 30u) << "no sparks or dust of a bullet";
    // Checked first, because an empty list of holes only means something when there is a system
    // that could have taken one.
    ASSERT_NE(world.world->GetPolyFxSystem(), nullptr);
    EXPECT_TRUE(world.world->GetPolyFxSystem()->GetAdded().empty()) << "no hole";
}

// ---- models ----

// One model file read by the world's actor manager for the crab's and the rocket's
// resource indexes.
class CreatureShotModels : public CreatureShots {
protected:
    // The model file has to be on disk before SetUp opens the file system, so it is written while
    // the fixture is constructed.
    explicit CreatureShotModels(bool effects = true) : CreatureShots(effects) {
        std::filesystem::create_directories(world.logs.path() / "models");
        testfiles::WriteFile(world.logs / "models" / "shot.act",
                             actorwriter::ActorFileBytes(actorfiles::ActorWith(actorfiles::TwoBoneBody())));
        // Both resource indexes lead to the same file, so one body serves the crab spit and the
        // rocket. The tests can tell them apart only by index, scale and rotation.
        for (const WORD index : {ECRABSHOT::Model, EROCKETSHOT::Model})
            actors.AddFile(".\\models\\shot.act", index, ECRABSHOT::ModelSection);
        world.context.actorManager = &actors;
    }
    // ASSERT macros cannot be used in a constructor, and Google Test calls SetUp only after the
    // constructor has written the file.
    void SetUp() override { ASSERT_TRUE(world.engineManager.OpenFileSystem()); }
    // The manager is a member of this class and is destroyed before the base's world. A shot left
    // for the world's own end would give its model back to a manager already gone.
    ~CreatureShotModels() override {
        // The shots give their models back while the manager is still there.
        world.world->ForEachActor([&](BASEWORLDACTOR* a) {
            // Only queued inside the loop and flushed after it, so the world's actors are not
            // removed while they are being walked.
            if (dynamic_cast<SHOT*>(a)) world.world->QueueRemoveActor(a);
        });
        world.world->FlushRemovals();
        // The context outlives the manager, so its pointer is cleared before the member is
        // destroyed.
        world.context.actorManager = nullptr;
    }
    // Null has two meanings here: a crab spit or rocket without a model, or a kind that is
    // neither.
    static ACTOROBJECT* ModelOf(BULLETSHOT* shot) {
        if (auto* crab = dynamic_cast<ECRABSHOT*>(shot)) return crab->GetModel();
        if (auto* rocket = dynamic_cast<EROCKETSHOT*>(shot)) return rocket->GetModel();
        return nullptr;
    }
    bool InWorld(const kvActor* actor) const {
        const kvWorld* engine = world.engineWorld();
        // Only the first NumActors entries of the engine's table are in use.
        for (std::int32_t i = 0; i < engine->NumActors; ++i)
            if (engine->Actors[i].Actor == actor) return true;
        return false;
    }

    ACTORRSCMGR actors{&world.context};
};

TEST_F(CreatureShotModels, TheCrabSpitsAndTheRocketsModelIsInTheWorldAndFollowsTheDrawPoint) {
    struct Case {
        std::uint32_t typeId;
        WORD index;
        float scale;
        float pitchAdded;
        float roll;  // after 0.1 s
    } const cases[] = {{531, 202, 0.04f, 90.0f, 220.0f}, {521, 200, 0.03f, 0.0f, 0.0f}};
    Add(shotworld_Shooter, {0, 0, -300});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        const std::int32_t before = world.engineWorld()->NumActors;
        const float start = static_cast<float>(world.world->GetLastFrameTime()) / 1000.0f;
        // A direction of length 1 (0.36 + 0.64), so 100 units of flight are 60 along X and 80
        // along Z.
        const kvVector3 direction{0.6f, 0.0f, 0.8f};
        BULLETSHOT* shot = Fire(c.typeId, {-300, 50, -400}, direction, SHOTBULLETRECORD::NoTarget, start);
        ASSERT_NE(shot, nullptr);
        ACTOROBJECT* model = ModelOf(shot);
        ASSERT_NE(model, nullptr);
        // Checked against plain numbers and not the classes' constants, so changing a constant
        // fails here.
        EXPECT_EQ(model->GetPart(0).resourceIndex, c.index);
        EXPECT_EQ(model->GetPart(0).section, 2);
        EXPECT_FLOAT_EQ(model->GetUniformScale(), c.scale);
        kvActor* body = model->GetPartActor(0);
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(InWorld(body));

        world.world->Frame(world.world->GetLastFrameTime() + 200);  // 200 units on
        shot->PreRender(start + 0.1f, 0.0f);
        kvTransform placed{};
        // The placement is read back from the pose of the engine's actor, so it tests what would
        // be drawn and not what the shot believes.
        kvPose_GetJointLocalTransform(body->Pose, body->ExtBoxBone, &placed);
        EXPECT_NEAR(placed.Translation.X, -300.0f + 60.0f, 0.05f) << "the draw point half way";
        EXPECT_NEAR(placed.Translation.Z, -400.0f + 80.0f, 0.05f);
        float pitch = 0.0f, yaw = 0.0f;
        DirectionToAngles(&direction, &pitch, &yaw);
        // The crab spit's model is pitched 90 degrees more than its direction and has rolled to
        // 220 by this draw time. The rocket's simply points along its flight.
        const kvVector3 angles{pitch + c.pitchAdded, yaw, c.roll};
        const kvVector3 origin{0, 0, 0};
        kvTransform expected{};
        GENMGR::BuildTransform(&expected, &origin, &angles);
        const float got[9] = {placed.AX, placed.AY, placed.AZ, placed.BX, placed.BY,
                              placed.BZ, placed.CX, placed.CY, placed.CZ};
        const float want[9] = {expected.AX, expected.AY, expected.AZ, expected.BX, expected.BY,
                               expected.BZ, expected.CX, expected.CY, expected.CZ};
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(got[i], want[i], 1e-3f) << "rotation element " << i;

        world.world->QueueRemoveActor(shot);
        // Flushes at once instead of waiting for a frame, so the actor count can be compared right
        // after.
        world.world->FlushRemovals();
        EXPECT_EQ(world.engineWorld()->NumActors, before) << "the model left the world with the shot";
    }
}

// TEST_F constructs its fixture without arguments, so the world with effects off needs a class of
// its own.
class CreatureShotModelsOff : public CreatureShotModels {
protected:
    CreatureShotModelsOff() : CreatureShotModels(false) {}
};

// The model file is registered just as in the test above, so a missing model can only come from
// effects being off.
TEST_F(CreatureShotModelsOff, WithEffectsOffNoModelIsMadeThoughOneIsThere) {
    Add(shotworld_Shooter, {0, 0, -300});
    const std::int32_t before = world.engineWorld()->NumActors;
    for (const std::uint32_t typeId : {531u, 521u}) {
        BULLETSHOT* shot = Fire(typeId, {-300, 50, -400}, {1, 0, 0});
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(ModelOf(shot), nullptr) << typeId;
    }
    EXPECT_EQ(world.engineWorld()->NumActors, before);
}

// ---- the end of a run ----

TEST_F(CreatureShots, ShotsInFlightGoWithTheWorld) {
    Add(shotworld_Shooter, {0, 0, -300});
    // The shots start 10 units apart and fly away along -x, so that all are still in the air after
    // the one 100 ms frame.
    for (std::size_t i = 0; i < std::size(creatureshot_test_Kinds); ++i)
        ASSERT_NE(Fire(creatureshot_test_Kinds[i].typeId, {-300, 50, -400.0f - 10.0f * static_cast<float>(i)},
                       {-1, 0, 0}),
                  nullptr);
    world.world->Frame(1100);
    // Six shots and the shooter.
    EXPECT_EQ(world.world->GetActorCount(), 7u);
    // The rocket, the fire rocket, the fire ball and the crab spit hold one light each.
    EXPECT_EQ(Lights().size(), 4u);
    // The fixture ends the world with the shots, their lights and trails in it.
}

}  // namespace
