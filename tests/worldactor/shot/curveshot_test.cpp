// Curve shots spawned through the world manager from their bullet records and flown by
// its frames: the arc each class sets up, the point it reaches each frame, the area
// damage where it lands (to everyone in the radius, through the world manager's forces),
// its removal, and the looks it shows with effects on and not with effects off
// (tests/support/shotworld.h holds the world); the boulder's model from the sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

#include "fx/fxscriptmgr.h"
#include "tests/support/fxprobe.h"
#include "fx/particlesys.h"
#include "fx/recordedworldgfx.h"
#include "gamebase/worldmgr.h"
#include "definitions/definitions.h"
#include "gamebase/actorobject.h"
#include "tests/support/actorobjectsample.h"
#include "tests/support/camerashakes.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/shotworld.h"
#include "worldactor/shot/curveshot.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/shotrandom.h"
#include "worldactor/shot/shotrecords.h"

namespace {

using testsupport::ShotDefinitions;
using testsupport::shotworld_Damage;
using testsupport::shotworld_Shooter;
using testsupport::shotworld_Target;
using testsupport::shotworld_Weapon;

constexpr float curveshot_test_Pi = std::numbers::pi_v<float>;
constexpr std::uint16_t curveshot_test_Custom = 60;    // speed 1000, sound 4, both scripts
constexpr std::uint16_t curveshot_test_Still = 61;     // speed 0
constexpr std::uint16_t curveshot_test_Backward = 62;  // speed -100
// One frame is 0.05 s, so a shot that turns at 2 pi radians a second moves 18 degrees along its
// arc per frame. The frame numbers in the flight test rest on this value.
constexpr std::uint32_t curveshot_test_FrameMs = 50;

// The effect scripts outlive the world: shots still flying free their handles when it goes.
struct curveshot_test_Scripts {
    // These two names are the ones the custom rows give as FrameFx and HitFx, so both sides have
    // to change together or the custom shots find no script to take a handle on.
    curveshot_test_Scripts() {
        probe.Add("curveframe");
        probe.Add("curvehit");
    }
    // Declared ahead of the probe, because members are built in this order and the probe is
    // constructed from it.
    FXSCRIPTMGR scripts{nullptr};
    testsupport::FxProbe probe{scripts};
};

// Bases are built in the order written and destroyed in reverse, which is what keeps the script
// manager alive until the world and its shots are gone. Swapping the two bases would break that.
class CurveWorld : protected curveshot_test_Scripts, public testsupport::ShotWorld {
protected:
    // Rows() runs before the ShotWorld base exists. That is allowed because it is static and
    // touches no member.
    explicit CurveWorld(bool effects = false) : ShotWorld(effects, Rows()) {
        // The context needs the manager before the first shot is thrown, since a custom shot
        // already holds its handles when Throw returns.
        world.context.effectScripts = &scripts;
        // The clock starts at 1000 ms, which matches the default spawn time of 1.0 s in Throw;
        // NextFrame counts on from here.
        world.world->Frame(1000);
    }

    static std::vector<testfiles::DefinitionRow> Rows() {
        // Speed 1000 gives the round rates the arc tests use: a chord of 500 turns at pi x 1000 /
        // 500 = 2 pi radians a second. Radius 200 decides who is hit: the impact test puts one
        // actor 100 from the target and one 500 from it.
        const testfiles::DefinitionRow lobbed{{"DamageId", "2"}, {"Mass", "100"}, {"Radius", "200"}, {"Speed", "1000"}};
        testfiles::DefinitionRow custom = lobbed;
        custom.insert({{"Type", "3"}, {"HitSoundId", "4"}, {"FrameFx", "curveframe"}, {"HitFx", "curvehit"}});
        // Both are copies of the finished custom row, so they differ from it in speed alone and a
        // removal in their first step can be put down to the rate.
        testfiles::DefinitionRow still = custom, backward = custom;
        still["Speed"] = "0";
        backward["Speed"] = "-100";
        // The first two rows stand under the fixed ids of their classes; the other three are
        // chosen through the shot id in the bullet record.
        return {ShotDefinitions::Row(BOULDERSHOT::FixedShotId, lobbed),
                ShotDefinitions::Row(SPIDERNETSHOT::FixedShotId, lobbed),
                ShotDefinitions::Row(curveshot_test_Custom, custom),
                ShotDefinitions::Row(curveshot_test_Still, still),
                ShotDefinitions::Row(curveshot_test_Backward, backward)};
    }

    // The range of 2000 goes with the end point the arc test expects for a shot without a target,
    // 500 along the direction. The factor of 1.5 differs from 1 so that a lost factor shows in the
    // damage records.
    static SHOTBULLETRECORD Record(const kvVector3& start, const kvVector3& direction,
                                   std::int32_t targetId = SHOTBULLETRECORD::NoTarget,
                                   std::uint16_t shotId = curveshot_test_Custom) {
        SHOTBULLETRECORD record;
        record.start = start;
        record.direction = direction;
        record.targetId = targetId;
        record.factor = 1.5f;
        record.range = 2000.0f;
        record.damageId = shotworld_Damage;
        record.weaponId = shotworld_Weapon;
        record.shotId = shotId;
        return record;
    }
    // Local shot ids are made of the spawn time: each shot of a test needs a moment of its own.
    CURVESHOT* Throw(std::uint32_t typeId, const SHOTBULLETRECORD& record, float time = 1.0f) {
        // The cast gives null when nothing was spawned or when the actor is no curve shot, so
        // callers assert on the result before using it. The flag passed to WriteShotRecord is true
        // for the custom class and false for the two classes with a fixed shot id.
        return dynamic_cast<CURVESHOT*>(Spawn(typeId, WriteShotRecord(record, typeId == CUSTOMCURVESHOT::TypeId),
                                              shotworld_Shooter, time));
    }
    void NextFrame() { world.world->Frame(world.world->GetLastFrameTime() + curveshot_test_FrameMs); }
    // Frames until the actor of the id has gone (at most the limit); the frames run.
    int FramesUntilGone(std::uint32_t id, int limit = 100) {
        // The frame runs before the check, so the smallest result is 1, and a limit of 1 asks
        // whether the actor goes in the very next frame. An actor still there after the limit
        // gives -1. Callers pass the id because the pointer is no longer valid once the actor has
        // gone.
        for (int frames = 1; frames <= limit; ++frames) {
            NextFrame();
            if (!world.world->GetActor(id)) return frames;
        }
        return -1;
    }
    // Takes a count read earlier with ParticleCount and returns what was appended since. The size
    // check also covers a count equal to the size, where nothing new was added.
    std::vector<PARTICLESYS::Added> ParticlesSince(std::size_t first) const {
        const PARTICLESYS* system = world.world->GetParticleSystem();
        if (!system || first >= system->GetAdded().size()) return {};
        return {system->GetAdded().begin() + static_cast<std::ptrdiff_t>(first), system->GetAdded().end()};
    }
    // A world without a particle system counts as 0, so the tests with effects off can use the
    // same helper.
    std::size_t ParticleCount() const {
        const PARTICLESYS* system = world.world->GetParticleSystem();
        return system ? system->GetAdded().size() : 0;
    }
    // Counts the recorded effects of one class and hands back the latest match through the
    // pointer. Without a match the pointer keeps its value, so callers start it at null and can
    // test it afterwards.
    static std::size_t EffectsNamed(const char* className, const RECORDEDWORLDGFX** last = nullptr) {
        std::size_t n = 0;
        for (const RECORDEDWORLDGFX* made : testsupport::shotworld_Effects()) {
            if (std::string(made->GetClassName()) != className) continue;
            ++n;
            if (last) *last = made;
        }
        return n;
    }
    // The landing used by the impact tests: from 100 up, 400 short of the target, the arc
    // comes down into the target's body.
    static constexpr kvVector3 launch{0, 100, -300};
    // The arc aims at the middle of the target, but the trace meets the body's face first, at Z 84
    // and so 16 short of this point. The effect tests compare with 84 for that reason.
    static constexpr kvVector3 landing{0, 0, 100};
};

class CurveEffects : public CurveWorld {
protected:
    // Effects are the only difference from the plain world: same rows, same scripts, same clock.
    CurveEffects() : CurveWorld(true) {}
};

// ---- the arc ----

TEST_F(CurveWorld, EachClassSetsUpItsArcFromTheRecordAndItsTarget) {
    // The target for the net. Its chord from the start is (0, -100, 400), of length sqrt(10000 +
    // 160000), about 412.3.
    Add(0x407, {0, 0, 100});
    Add(0x408, {0, 100, -298.5f});  // 1.5 from the start
    Add(0x409, {0, 100, -297.5f});  // 2.5 from the start
    // A decoy whose id equals the no-target value. If a shot looked that id up as an actor, its
    // arc would end at (1, 2, 3).
    Add(SHOTBULLETRECORD::NoTarget, {1, 2, 3});
    const kvVector3 start{0, 100, -300};
    // Of length 1 (0.36 + 0.64), so 500 along it is exactly (300, 0, 400).
    const kvVector3 direction{0.6f, 0, 0.8f};
    const kvVector3 along{300, 100, 100};  // start + direction x 500
    // The rate is pi x speed / chord, which carries the shot over its chord at the row's speed
    // while the angle runs from 0 to pi. The height is half the chord times a factor of the class:
    // 1 for the boulder, 0.3 for the net, 0.45 for the custom shot. A chord of 500 thus gives 250
    // for the boulder and 112.5 for the custom shot. Id 0x40A was not added, so that shot falls
    // back to its direction.
    const struct {
        const char* name;
        std::uint32_t typeId;
        std::int32_t targetId;
        kvVector3 end;
        float rate;
        float height;
    } cases[] = {
        {"boulder without a target", BOULDERSHOT::TypeId, SHOTBULLETRECORD::NoTarget, along,
         curveshot_test_Pi * 1000 / 500, 250},
        {"spider net at its target", SPIDERNETSHOT::TypeId, 0x407, {0, 0, 100},
         curveshot_test_Pi * 1000 / std::sqrt(170000.0f), std::sqrt(170000.0f) * 0.5f * 0.3f},
        {"custom shot, its target gone", CUSTOMCURVESHOT::TypeId, 0x40A, along, curveshot_test_Pi * 1000 / 500,
         500 * 0.5f * 0.45f},
        {"1022 names no target, not the actor of that id", BOULDERSHOT::TypeId, SHOTBULLETRECORD::NoTarget, along,
         curveshot_test_Pi * 1000 / 500, 250},
        {"a chord under 2 takes a radian a second", BOULDERSHOT::TypeId, 0x408, {0, 100, -298.5f}, 1.0f, 0.75f},
        {"a chord of 2.5 counts as 2: its own rate", BOULDERSHOT::TypeId, 0x409, {0, 100, -297.5f},
         curveshot_test_Pi * 1000 / 2.5f, 1.25f},
    };
    float time = 1.0f;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        time += 0.01f;
        CURVESHOT* shot = Throw(k.typeId, Record(start, direction, k.targetId), time);
        ASSERT_NE(shot, nullptr);
        EXPECT_NEAR(shot->GetEnd().X, k.end.X, 1e-3f);
        EXPECT_NEAR(shot->GetEnd().Y, k.end.Y, 1e-3f);
        EXPECT_NEAR(shot->GetEnd().Z, k.end.Z, 1e-3f);
        EXPECT_NEAR(shot->GetChord().Z, k.end.Z - start.Z, 1e-3f);
        // The tolerance is relative because the rates run from 1 to about 1257 (pi x 1000 / 2.5);
        // a fixed one would be too strict for the large or too loose for the small.
        EXPECT_NEAR(shot->GetArcRate(), k.rate, k.rate * 1e-5f);
        EXPECT_NEAR(shot->GetArcHeight(), k.height, 1e-3f);
        // Spawning sets the arc up without flying any of it: position and last point both stand at
        // the start and no time has passed.
        EXPECT_EQ(shot->GetPosition().Z, start.Z);
        EXPECT_EQ(shot->GetLastPoint().Z, start.Z);
        EXPECT_EQ(shot->GetElapsed(), 0.0f);
        EXPECT_EQ(shot->GetDamageFactor(), 1.5f);
        EXPECT_EQ(shot->GetDamageId(), shotworld_Damage);
        EXPECT_EQ(shot->GetWeaponId(), shotworld_Weapon);
    }
}

// Each step places the shot by the time elapsed before that step and then adds the frame. Frame n
// therefore shows the angle of n - 1 frames, (n - 1) x 18 degrees here, and the arc's end at 180
// degrees is shown in frame 11.
TEST_F(CurveWorld, TheShotReachesEachArcPointAFrameLateDipsPastItsEndAndIsGoneWithoutDamage) {
    Add(shotworld_Shooter, {0, 0, -600});
    // Stands right under the arc's end, 600 below it, so a blast set off on reaching the end could
    // show up in its lists.
    shotworld_Target* below = Standing(0x407, 200, -300);
    ASSERT_NE(below, nullptr);
    // 500 along x at 1000 a second: 2 pi radians a second, the end reached after 0.5 s.
    CURVESHOT* shot = Throw(BOULDERSHOT::TypeId, Record({-300, 600, -300}, {1, 0, 0}));
    ASSERT_NE(shot, nullptr);
    const std::uint32_t id = shot->GetId();

    NextFrame();
    EXPECT_EQ(shot->GetPosition().X, -300.0f) << "the first step goes from the start to the start";
    EXPECT_EQ(shot->GetPosition().Y, 600.0f);
    EXPECT_FLOAT_EQ(shot->GetElapsed(), 0.05f);
    float lowest = 600.0f;
    for (int frame = 2; frame <= 12; ++frame) {
        NextFrame();
        // Checked before the pointer is used again, since a removed shot must not be read.
        ASSERT_NE(world.world->GetActor(id), nullptr) << "frame " << frame;
        const float theta = 2.0f * curveshot_test_Pi * 0.05f * static_cast<float>(frame - 1);
        // X grows evenly with the angle and does not stop at the end: in frame 12 it is -300 + 500
        // x 198 / 180 = 250, which is 50 past the end at 200.
        EXPECT_NEAR(shot->GetPosition().X, -300.0f + 500.0f * theta / curveshot_test_Pi, 1e-2f) << frame;
        EXPECT_NEAR(shot->GetPosition().Y, 600.0f + 250.0f * std::sin(theta), 1e-2f) << frame;
        EXPECT_EQ(shot->GetPosition().Z, -300.0f);
        lowest = std::min(lowest, shot->GetPosition().Y);
    }
    // The lowest point is that of frame 12: 600 + 250 x sin(198 degrees), about 522.7.
    EXPECT_LT(lowest, 530.0f) << "past its end the shot flies below the line of its arc";
    // The limit is 225 degrees. After frame 12 the elapsed time stands at 216 degrees and the shot
    // lives on; frame 13 brings it to 234 and the shot goes.
    EXPECT_EQ(FramesUntilGone(id, 1), 1) << "13 x 0.05 s x 2 pi passes 5 pi / 4";
    // Running out of arc is no landing, so there is neither a push nor a damage record.
    EXPECT_TRUE(below->forces.empty());
    EXPECT_TRUE(below->damages.empty());
}

TEST_F(CurveWorld, AShotWhoseRowGivesNoRateIsRemovedInItsFirstStep) {
    Add(shotworld_Shooter, {0, 0, -600});
    // Made the target of both shots below, so that they have a real arc in front of them and
    // something a blast could push.
    shotworld_Target* there = Standing(0x407, launch.X, launch.Z);
    ASSERT_NE(there, nullptr);
    // From 50 above and 200 short of it: a chord of sqrt(50^2 + 200^2).
    const float chord = std::sqrt(50.0f * 50.0f + 200.0f * 200.0f);
    const struct {
        const char* name;
        std::uint16_t row;
        float speed;
    } cases[] = {{"speed 0", curveshot_test_Still, 0.0f}, {"speed below 0", curveshot_test_Backward, -100.0f}};
    float time = 1.0f;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        time += 0.01f;
        CURVESHOT* shot = Throw(CUSTOMCURVESHOT::TypeId, Record({0, 50, -500}, {0, 0, 1}, 0x407, k.row), time);
        ASSERT_NE(shot, nullptr);
        // The sign of the speed survives in the rate: 0 for the first case and pi x -100 / 206.2,
        // about -1.52, for the second. With neither could the angle ever reach the limit that ends
        // a flight, so the first step has to remove the shot.
        EXPECT_NEAR(shot->GetArcRate(), curveshot_test_Pi * k.speed / chord, 1e-5f);
        EXPECT_EQ(FramesUntilGone(shot->GetId(), 1), 1);
    }
    EXPECT_TRUE(there->forces.empty());
}

// ---- the impact ----

TEST_F(CurveWorld, WhereItLandsEveryClassDamagesEveryActorInItsRadiusNotTheOneItTouched) {
    // Far outside the blast: about 784 from the point of impact, against a radius of 200.
    shotworld_Target* shooter = Add(shotworld_Shooter, {0, 0, -700});
    ASSERT_NE(shooter, nullptr);
    shotworld_Target* touched = Standing(0x407, landing.X, landing.Z);
    shotworld_Target* beside = Add(0x408, {100, 0, 100});  // no body: the trace cannot touch it
    shotworld_Target* far = Add(0x409, {500, 0, 100});
    ASSERT_TRUE(touched && beside && far);
    // The damage names the shooter itself, whoever it says acts for it.
    shooter->actsFor = 0x409;
    const std::uint32_t kinds[] = {BOULDERSHOT::TypeId, SPIDERNETSHOT::TypeId, CUSTOMCURVESHOT::TypeId};
    float time = 1.0f;
    for (const std::uint32_t typeId : kinds) {
        SCOPED_TRACE(typeId);
        // The same actors serve all three classes, so their lists are emptied to let the counts
        // below speak for one shot.
        for (shotworld_Target* actor : {touched, beside, far}) {
            actor->damages.clear();
            actor->forces.clear();
        }
        time += 0.01f;
        SHOTBULLETRECORD record = Record(launch, {0, 0, 1}, 0x407);
        // Set so that the NoImpact check below means something: a shot that passed this byte on
        // would give 1 there.
        record.freeShot = 1;
        CURVESHOT* shot = Throw(typeId, record, time);
        ASSERT_NE(shot, nullptr);
        const std::uint32_t id = shot->GetId();
        // The flight takes about 0.41 s (chord 412.3 at speed 1000), so 40 frames leave ample
        // room, and the limit keeps a shot that misses from looping for ever.
        for (int frame = 0; frame < 40 && !shot->IsFinished(); ++frame) NextFrame();
        ASSERT_TRUE(shot->IsFinished()) << "the arc comes down into the target";
        // The step that lands marks the shot as finished and leaves it in the world. That is what
        // makes it valid to read the shot after the loop; the frame after that removes it.
        ASSERT_NE(world.world->GetActor(id), nullptr) << "a finished shot goes in its next step";
        EXPECT_EQ(FramesUntilGone(id, 1), 1);

        ASSERT_EQ(touched->damages.size(), 1u) << "one record, from the blast";
        ASSERT_EQ(beside->damages.size(), 1u);
        EXPECT_TRUE(far->damages.empty());
        // The shooter is spared here by distance.
        EXPECT_TRUE(shooter->damages.empty());
        // Nearer the blast, the larger the share of the push.
        ASSERT_EQ(touched->forces.size(), 1u);
        ASSERT_EQ(beside->forces.size(), 1u);
        EXPECT_GT(touched->forces[0].factor, beside->forces[0].factor);
        for (const DAMAGEINFO& d : {touched->damages[0], beside->damages[0]}) {
            // Compared with the shooter object, although its actsFor names 0x409.
            EXPECT_EQ(d.Applier, shooter);
            EXPECT_EQ(d.DamageType, CURVESHOT::DamageKind);
            EXPECT_EQ(d.Height, 0);
            EXPECT_EQ(d.NoImpact, 0) << "the record's free-shot byte is not read";
            EXPECT_EQ(d.DmgFac, 1.5f);
            EXPECT_EQ(d.DmgID, shotworld_Damage);
            // The record carries the factory id and the damage carries the id less the factory
            // base, as 32005 becomes 5.
            EXPECT_EQ(d.WeaponID, shotworld_Weapon - DAMAGEINFO::WeaponFactoryBase);
        }
    }
}

// No actor with the shooter's id is added, so looking it up at the impact finds nobody. The damage
// is dealt all the same, with a null applier that receivers have to expect.
TEST_F(CurveWorld, AShotWhoseShooterLeftStillDamagesInNoOnesName) {
    shotworld_Target* target = Standing(0x407, landing.X, landing.Z);
    ASSERT_NE(target, nullptr);
    CURVESHOT* shot = Throw(BOULDERSHOT::TypeId, Record(launch, {0, 0, 1}, 0x407));
    ASSERT_NE(shot, nullptr);
    // Greater than 0 rules out the -1 of a shot that never went.
    EXPECT_GT(FramesUntilGone(shot->GetId(), 40), 0);
    ASSERT_EQ(target->damages.size(), 1u);
    EXPECT_EQ(target->damages[0].Applier, nullptr);
}

// ---- effects ----

TEST_F(CurveEffects, EachClassShowsItsOwnImpact) {
    Add(shotworld_Shooter, {0, 0, -700});
    ASSERT_NE(Standing(0x407, landing.X, landing.Z), nullptr);
    // A player the context controls, who records each shake it is given. It stands about 284 from
    // the impact.
    testsupport::ShakenPlayer player(&world.context, 900, 0, {0, 0, -200});
    world.context.controlledActor = &player;
    // A ring kind of 0 stands for no ring at all. The custom shot's sound 4 comes from HitSoundId
    // in its row, and its look is left to its scripts, so its other columns are empty.
    const struct {
        std::uint32_t typeId;
        std::uint16_t ringKind;
        float ringSpeed;
        float colour[4];
        float size;
        std::uint32_t life;
        bool shakes;
        std::size_t explosions;
        std::uint16_t soundId;  // 0: none
        float soundRadius;
    } cases[] = {
        {BOULDERSHOT::TypeId, 7, 500, {0, 0, 0, 128}, 0.6f, 1000, true, 4, 3, 700},
        {SPIDERNETSHOT::TypeId, 23, 100, {255, 255, 255, 255}, 1.0f, 500, false, 0, 0, 0},
        {CUSTOMCURVESHOT::TypeId, 0, 0, {}, 0, 0, false, 0, 4, 300},
    };
    float time = 1.0f;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.typeId);
        player.shakes.clear();
        // The effect list is shared by the shots of this test, so it is emptied for each case
        // before anything is thrown.
        testsupport::shotworld_Effects().clear();
        time += 0.01f;
        CURVESHOT* shot = Throw(k.typeId, Record(launch, {0, 0, 1}, 0x407), time);
        ASSERT_NE(shot, nullptr);
        // Trail particles come from PreRender, which is not called here, so all growth from this
        // count on belongs to the impact.
        const std::size_t before = ParticleCount();
        for (int frame = 0; frame < 40 && !shot->IsFinished(); ++frame) NextFrame();
        ASSERT_TRUE(shot->IsFinished());
        const std::vector<PARTICLESYS::Added> ring = ParticlesSince(before);

        // 48 particles at steps of 7.5 degrees close the full circle.
        ASSERT_EQ(ring.size(), k.ringKind ? 48u : 0u);
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const PARTICLESYS::Added& p = ring[i];
            EXPECT_EQ(p.kind, k.ringKind);
            EXPECT_EQ(p.size, k.size);
            EXPECT_EQ(p.lifetime, k.life);
            EXPECT_TRUE(std::equal(p.colour, p.colour + 4, k.colour));
            // The ring's speed is measured in the horizontal plane; the vertical part is random
            // and checked separately below.
            EXPECT_NEAR(std::hypot(p.velocity.X, p.velocity.Z), k.ringSpeed, 1e-2f);
            EXPECT_TRUE(p.velocity.Y >= -32.0f && p.velocity.Y <= 31.0f) << p.velocity.Y;
            // Every particle is thrown out 0.05 of its velocity from the one impact point,
            // each a little past its own 7.5 degree step.
            const float angle = std::atan2(p.velocity.Z, p.velocity.X);
            const float step = 7.5f * curveshot_test_Pi / 180.0f * static_cast<float>(i);
            // atan2 answers between -pi and pi while the steps run up to 352.5 degrees. The
            // remainder folds the difference back, so the last particle, seen at -7.5 degrees,
            // compares as 0 and not as a full turn. The small negative bound allows for rounding.
            const float off = std::remainder(angle - step, 2.0f * curveshot_test_Pi);
            EXPECT_TRUE(off >= -1e-4f && off < 0.5f) << i << ": " << off;
            // Taking 0.05 of the velocity off again gives the centre each particle was thrown
            // from, which has to be the same for all. At speed 500 a boulder particle starts 25
            // out, at speed 100 a net particle 5.
            EXPECT_NEAR(p.position.X - 0.05f * p.velocity.X, ring[0].position.X - 0.05f * ring[0].velocity.X, 1e-3f);
            EXPECT_NEAR(p.position.Z - 0.05f * p.velocity.Z, ring[0].position.Z - 0.05f * ring[0].velocity.Z, 1e-3f);
        }
        if (!ring.empty()) {
            EXPECT_NEAR(ring[0].position.X - 0.05f * ring[0].velocity.X, landing.X, 1.0f);
            EXPECT_NEAR(ring[0].position.Z - 0.05f * ring[0].velocity.Z, 84.0f, 1.0f) << "at the body's face";
        }
        ASSERT_EQ(player.shakes.size(), k.shakes ? 1u : 0u);
        if (k.shakes) {
            EXPECT_EQ(player.shakes[0][3], 600.0f);
            EXPECT_EQ(player.shakes[0][4], 11.0f);
            // The value at index 2 is the Z of the impact, so the shake is centred where the shot
            // landed and not on the player.
            EXPECT_NEAR(player.shakes[0][2], 84.0f, 1.0f);
        }
        EXPECT_EQ(EffectsNamed("BITMAPEXPLO"), k.explosions);
        const RECORDEDWORLDGFX* sound = nullptr;
        ASSERT_EQ(EffectsNamed("SOUNDFX", &sound), k.soundId ? 1u : 0u);
        if (sound) {
            const std::vector<GFXARGUMENT>& args = sound->GetArguments();
            // The size is asserted before indexing. std::get throws when the variant holds another
            // type, so these lines fix the types of the arguments as well as their values.
            ASSERT_EQ(args.size(), 8u);
            EXPECT_EQ(std::get<std::uint16_t>(args[0]), k.soundId);
            EXPECT_EQ(std::get<std::uint16_t>(args[1]), 6);
            EXPECT_EQ(std::get<float>(args[4]), k.soundRadius);
        }
        // Lets the finished shot leave the world before the next case throws its own.
        NextFrame();
    }
    // The player is a local and is destroyed before the fixture, so the context must not keep
    // pointing at it while the world is torn down.
    world.context.controlledActor = nullptr;
}

TEST_F(CurveEffects, TheCustomShotPlaysItsHitSoundAndEffectAndFreesItsHandles) {
    Add(shotworld_Shooter, {0, 0, -700});
    ASSERT_NE(Standing(0x407, landing.X, landing.Z), nullptr);
    // The baseline for both checks: two more handles while the shot lives, and the same number
    // again once it has gone.
    const std::size_t handles = scripts.GetHandleCount();
    auto* shot = dynamic_cast<CUSTOMCURVESHOT*>(Throw(CUSTOMCURVESHOT::TypeId, Record(launch, {0, 0, 1}, 0x407)));
    ASSERT_NE(shot, nullptr);
    ASSERT_TRUE(shot->GetFrameEffect() && shot->GetHitEffect());
    EXPECT_EQ(shot->GetFrameEffect()->scriptId, probe.IdOf("curveframe"));
    EXPECT_EQ(shot->GetHitEffect()->scriptId, probe.IdOf("curvehit"));
    EXPECT_EQ(scripts.GetHandleCount(), handles + 2);
    for (int frame = 0; frame < 40 && !shot->IsFinished(); ++frame) NextFrame();
    ASSERT_TRUE(shot->IsFinished());

    // Read while the finished shot still exists, because the handle is obtained from it.
    const std::vector<testsupport::FxEmission> hits = probe.Of(shot->GetHitEffect());
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].time, 0.0f);
    EXPECT_EQ(hits[0].step, 1.0f);
    EXPECT_NEAR(hits[0].position.Z, 84.0f, 1.0f);
    // Start and end of the emission coincide: the hit effect is played at a point, unlike the
    // frame effect, which spans a piece of the flight.
    EXPECT_EQ(hits[0].next.Z, hits[0].position.Z);
    // The shot flies towards positive Z, so the face it meets looks back along negative Z.
    EXPECT_EQ(hits[0].direction.Z, -1.0f) << "along the face's normal";
    const RECORDEDWORLDGFX* sound = nullptr;
    ASSERT_EQ(EffectsNamed("SOUNDFX", &sound), 1u);
    const float pitch = std::get<float>(sound->GetArguments()[7]);
    EXPECT_EQ(std::get<float>(sound->GetArguments()[6]), 0.9f);
    EXPECT_TRUE(pitch >= 0.75f && pitch < 1.25f) << pitch;
    // With r from 0 to 255 the pitch runs from 0.75 to about 1.248, and 512 times the pitch is the
    // whole number 384 + r. A pitch drawn from a continuous range would fail this.
    EXPECT_EQ(pitch * 512.0f, std::floor(pitch * 512.0f)) << "0.75 + r / 512";

    // Removal has to come first: a finished shot stays for one more frame and keeps its handles
    // until it is destroyed.
    EXPECT_GT(FramesUntilGone(shot->GetId(), 1), 0);
    EXPECT_EQ(scripts.GetHandleCount(), handles);
}

TEST_F(CurveEffects, EachFrameTheClassesDrawTheirFlightFromTheLastPoint) {
    // A fixed seed makes the random spread of the trail the same in every run.
    SHOTVISUALRANDOM::Get().Seed(5);
    CURVESHOT* boulder = Throw(BOULDERSHOT::TypeId, Record({-300, 600, -300}, {1, 0, 0}));
    CURVESHOT* net = Throw(SPIDERNETSHOT::TypeId, Record({-300, 600, -200}, {1, 0, 0}), 1.01f);
    auto* custom =
        dynamic_cast<CUSTOMCURVESHOT*>(Throw(CUSTOMCURVESHOT::TypeId, Record({-300, 600, -100}, {1, 0, 0}), 1.02f));
    ASSERT_TRUE(boulder && net && custom);
    auto* rock = dynamic_cast<BOULDERSHOT*>(boulder);
    ASSERT_NE(rock, nullptr);
    // Two frames are needed. The first step goes from the start to the start, so position and last
    // point would still coincide after one.
    NextFrame();
    NextFrame();

    const struct {
        CURVESHOT* shot;
        std::uint16_t kind;
        std::size_t count;
        float colour[4];
        float size;
        float lift;
    } cases[] = {
        {boulder, 7, 2, {64, 64, 64, 255}, 0.4f, 0.05f},
        {net, 23, 3, {255, 255, 255, 255}, 0.6f, 0.0f},
        {custom, 0, 0, {}, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.kind);
        // Copied before drawing, because PreRender starts the trail at the last point and then
        // moves that point up to the position.
        const kvVector3 last = k.shot->GetLastPoint();
        ASSERT_NE(last.X, k.shot->GetPosition().X) << "the shot has moved since it was drawn";
        const kvVector3 spin = rock->GetSpin();
        const std::size_t before = ParticleCount();
        // Time 1.1 lies past a whole second, so the effect's time modulo 1 (0.1) can be told apart
        // from the time itself.
        k.shot->PreRender(1.1f, 0.05f);
        const std::vector<PARTICLESYS::Added> trail = ParticlesSince(before);
        ASSERT_EQ(trail.size(), k.count);
        for (const PARTICLESYS::Added& p : trail) {
            EXPECT_EQ(p.kind, k.kind);
            EXPECT_EQ(p.size, k.size);
            EXPECT_EQ(p.lifetime, 500u);
            EXPECT_TRUE(std::equal(p.colour, p.colour + 4, k.colour));
            EXPECT_LE(std::max({std::fabs(p.velocity.X), std::fabs(p.velocity.Y), std::fabs(p.velocity.Z)}), 32.0f);
            // The boulder's particles start 0.05 of their velocity away from the last point; the
            // net's lift of 0 puts them exactly on it.
            EXPECT_NEAR(p.position.X, last.X + k.lift * p.velocity.X, 1e-3f);
            EXPECT_NEAR(p.position.Y, last.Y + k.lift * p.velocity.Y, 1e-3f);
        }
        EXPECT_EQ(k.shot->GetLastPoint().X, k.shot->GetPosition().X);
        if (k.shot == boulder) {
            // One drawing step turns the boulder by 5 on X and by -5 on Y, measured from the spin
            // read just before it.
            EXPECT_NEAR(rock->GetSpin().X, spin.X + 5.0f, 1e-3f);
            EXPECT_NEAR(rock->GetSpin().Y, spin.Y - 5.0f, 1e-3f);
        }
        // The custom shot adds no particles of its own. Its frame script is run once instead, over
        // the stretch from the last point to the position, with the chord as direction.
        if (k.shot == custom) {
            const std::vector<testsupport::FxEmission> frames = probe.Of(custom->GetFrameEffect());
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_NEAR(frames[0].time, 0.1f, 1e-5f) << "the time modulo 1";
            EXPECT_EQ(frames[0].step, 0.05f);
            EXPECT_EQ(frames[0].position.X, last.X);
            EXPECT_EQ(frames[0].next.X, custom->GetPosition().X);
            EXPECT_EQ(frames[0].direction.X, custom->GetChord().X);
        }
    }
}

TEST_F(CurveWorld, WithEffectsOffThereIsNoModelParticleOrEffectButTheSameFlightAndDamage) {
    Add(shotworld_Shooter, {0, 0, -700});
    shotworld_Target* target = Standing(0x407, landing.X, landing.Z);
    ASSERT_NE(target, nullptr);
    // The boulder is aimed at the target to test the damage; the custom shot flies free to test
    // the path.
    auto* boulder = dynamic_cast<BOULDERSHOT*>(Throw(BOULDERSHOT::TypeId, Record(launch, {0, 0, 1}, 0x407)));
    auto* custom = dynamic_cast<CUSTOMCURVESHOT*>(
        Throw(CUSTOMCURVESHOT::TypeId, Record({-300, 600, -300}, {1, 0, 0}), 1.01f));
    ASSERT_TRUE(boulder && custom);
    EXPECT_EQ(boulder->GetModel(), nullptr);
    EXPECT_EQ(custom->GetFrameEffect(), nullptr);
    EXPECT_EQ(custom->GetHitEffect(), nullptr);
    NextFrame();
    NextFrame();
    // Drawing is called on purpose: with effects off it has to leave the particle and effect lists
    // empty.
    boulder->PreRender(1.1f, 0.05f);
    custom->PreRender(1.1f, 0.05f);
    // The second frame shows 18 degrees of an arc 112.5 high (500 x 0.5 x 0.45): 600 + 112.5 x
    // 0.309, about 634.8, as with effects on.
    EXPECT_NEAR(custom->GetPosition().Y, 600.0f + 112.5f * std::sin(0.05f * 2.0f * curveshot_test_Pi), 1e-2f);
    EXPECT_GT(FramesUntilGone(boulder->GetId(), 40), 0);
    EXPECT_EQ(target->damages.size(), 1u);
    EXPECT_EQ(ParticleCount(), 0u);
    EXPECT_TRUE(testsupport::shotworld_Effects().empty());
    EXPECT_EQ(scripts.GetHandleCount(), 0u);
}

}  // namespace

// ---- on the sample installation ----

namespace {

// The sample's actor resources and world with effects on; the Shots table of the
// installation gains the boulder's fixed row, which the sample's creatures would bring.
class BoulderSample : public actorobjectsample::ActorObjectSample {
protected:
    BoulderSample() : ActorObjectSample("Kelvara Boulder Test") {}
    void StartManager() override {
        ActorObjectSample::StartManager();
        // A fatal assertion in the base method returns from that method alone, so the failure has
        // to be asked for here before the installation is used.
        if (HasFatalFailure()) return;
        const std::filesystem::path shots = Install() / "definitions" / "Shots.csv";
        const std::string rows = testfiles::DefinitionRows(
            "Shots.csv", {testsupport::ShotDefinitions::Row(BOULDERSHOT::FixedShotId, {{"Speed", "500"}})});
        // Rows stand in id order: the boulder's goes before the first row of a larger id.
        std::string table = testfiles::ReadFile(shots);
        // Starts behind the header line. std::stoi reads the leading id and stops at the comma, so
        // the loop walks from row to row until an id is no longer below the boulder's.
        std::size_t at = table.find('\n') + 1;
        while (at < table.size() && std::stoi(table.substr(at)) < BOULDERSHOT::FixedShotId)
            at = table.find('\n', at) + 1;
        // The generated text brings its own header line, which is cut off so that just the row
        // goes in.
        table.insert(at, rows.substr(rows.find('\n') + 1));
        testfiles::WriteFile(shots, table);
        // Created after the table is written, since the database is loaded from these files.
        Def::CreateDatabase();
        // The boulder below is built straight from this context and not spawned by the world, so
        // the context has to lead to the world itself.
        context_.worldManager = world.get();
    }
    // Undoes StartManager in reverse: the pointer is cleared and the database dropped before the
    // base takes the world down.
    void TearDown() override {
        context_.worldManager = nullptr;
        Def::DestroyDatabase();
        ActorObjectSample::TearDown();
    }
};

TEST_F(BoulderSample, TheBoulderFliesTheSamplesModelFromTheWeaponSection) {
    // Shows that the inserted row was really read; without it a missing model below could have the
    // wrong cause.
    ASSERT_NE(FindShotDef(BOULDERSHOT::FixedShotId), nullptr);
    SHOTBULLETRECORD record;
    record.start = {100, 60, 128};
    record.direction = {1, 0, 0};
    record.range = 400.0f;
    record.factor = 1.0f;
    // The bytes are kept in a local that outlives the boulder, which is handed a pointer to them
    // and their size.
    const auto bytes = WriteShotRecord(record, false);
    BOULDERSHOT boulder(&context_, SHOTRECORDBYTES(bytes.data(), bytes.size()), 0.0f);
    ACTOROBJECT* model = boulder.GetModel();
    ASSERT_NE(model, nullptr) << "the sample has no model " << BOULDERSHOT::Model << " in section "
                              << BOULDERSHOT::ModelSection;
    EXPECT_TRUE(model->IsCreated());
    EXPECT_NE(model->GetPartActor(0), nullptr);
    EXPECT_NE(Loaded(BOULDERSHOT::Model, BOULDERSHOT::ModelSection), nullptr);
    // The boulder still exists at this point, so at least one reference on the model's resource
    // must be held.
    EXPECT_GE(Refs(*actors, BOULDERSHOT::Model, BOULDERSHOT::ModelSection), 1) << "held while it flies";
    // Its drawing step places it in the engine world.
    boulder.PreRender(0.0f, 0.1f);
    EXPECT_NE(EntryOf(model->GetPartActor(0)), nullptr) << "in the engine world";
}

}  // namespace
