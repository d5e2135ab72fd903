// Bullets spawned through the world manager from their records and flown by its frames:
// the sub-steps and the range, homing, the damage records they deliver through the world
// manager's forces, their removal, and what they show with effects on and do not show
// with effects off (tests/support/shotworld.h holds the world).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/ram.h"
#include "engine/World/light.h"
#include "engine/World/userpoly.h"
#include "engine/World/world.h"
#include "fx/polyfxsys.h"
#include "fx/particlesys.h"
#include "fx/recordedworldgfx.h"
#include "gamebase/worldmgr.h"
#include "platform/crt/crt.h"
#include "tests/support/camerashakes.h"
#include "tests/support/queuedpolys.h"
#include "tests/support/shotworld.h"
#include "worldactor/shot/bulletshot.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/shotrecords.h"

namespace {

using testsupport::ShotDefinitions;
using testsupport::shotworld_Damage;
using testsupport::shotworld_Shooter;
using testsupport::shotworld_Target;
using testsupport::shotworld_Weapon;

// Row that the custom line and direct shots name through record.shotId. It must be one of the rows
// built in Rows(), and it carries a hit sound but no Mass.
constexpr std::uint16_t bulletshot_test_CustomRow = 50;

// Fixture for a bullet's whole life: Fire spawns it at a time in seconds, Frame and RunUntil move
// the world on in milliseconds, and the helpers below read what is left. A frame can remove a
// shot, so tests take its id before the frame and ask Alive instead of using the pointer
// afterwards.
class BulletWorld : public testsupport::ShotWorld {
protected:
    // The frame at 1000 ms makes Fire's default time of 1.0 s the current moment. A later
    // Frame(1200) therefore flies a new shot for exactly 0.2 s, which the expected positions count
    // on.
    explicit BulletWorld(bool effects = false) : ShotWorld(effects, Rows()) { world.world->Frame(1000); }

    // 0 the pistol bullet, 1 the shotgun pellet (fast, blast radius 50), 2 the assault
    // rifle's (no speed), the arrow, the bolts, an area bullet and a custom one. No row
    // has trace damage: what the actors get comes from the bullet's own rules.
    static std::vector<testfiles::DefinitionRow> Rows() {
        std::vector<testfiles::DefinitionRow> rows = {
            ShotDefinitions::Row(0, {{"DamageId", "1"}, {"Mass", "10"}, {"Speed", "1000"}}),
            ShotDefinitions::Row(1, {{"DamageId", "1"}, {"Mass", "10"}, {"Speed", "60000"}, {"Radius", "50"}}),
            ShotDefinitions::Row(2, {{"DamageId", "1"}, {"Speed", "0"}}),
            ShotDefinitions::Row(bulletshot_test_CustomRow,
                                 {{"DamageId", "1"}, {"Speed", "1000"}, {"HitSoundId", "3"}})};
        // These rows give only a speed, so 0.1 s of flight is 100 units for each of them.
        for (const int id : {4, 6, 27, 30, 31}) rows.push_back(ShotDefinitions::Row(id, {{"Speed", "1000"}}));
        // The area row: a blast radius of 200 together with a hit flag, chosen through shotId 40
        // by a custom shot.
        rows.push_back(ShotDefinitions::Row(40, {{"Speed", "1000"}, {"Radius", "200"}, {"HitFlags", "1"}}));
        return rows;
    }

    // Fills what the tests share. The target, its height, the row number and the free-shot byte
    // stay at the record's defaults until a test sets them, so a shot homes on an actor only when
    // the test names one.
    static SHOTBULLETRECORD Record(const kvVector3& start, const kvVector3& direction) {
        SHOTBULLETRECORD record;
        record.start = start;
        record.direction = direction;
        record.factor = 1.5f;
        record.range = 2000.0f;
        record.damageId = shotworld_Damage;
        record.weaponId = shotworld_Weapon;
        return record;
    }
    // Returns null when the spawned actor is not a BULLETSHOT, hence the checks after each use
    // that goes on with the pointer. The time is in seconds, unlike the milliseconds of Frame.
    BULLETSHOT* Fire(std::uint32_t typeId, const SHOTBULLETRECORD& record, float time = 1.0f,
                     std::uint32_t owner = shotworld_Shooter) {
        // These four types take the custom form of the record, so the writer has to be told which
        // form to produce. A custom type added to the tests must be added here too.
        const bool custom = typeId == 532 || typeId == 533 || typeId == 534 || typeId == 537;
        return dynamic_cast<BULLETSHOT*>(Spawn(typeId, WriteShotRecord(record, custom), owner, time));
    }
    // Looks the actor up by id because the pointer from Fire may no longer be valid once a frame
    // has flushed its removals.
    bool Alive(std::uint32_t id) const { return world.world->GetActor(id) != nullptr; }
    // Frames of stepMs from the last one up to and including untilMs.
    void RunUntil(std::uint32_t untilMs, std::uint32_t stepMs = 100) {
        // Starts from the world's last frame, so calls can follow each other: after 1000,
        // RunUntil(1500) runs 1100, 1200, 1300, 1400 and 1500. A remainder shorter than a step is
        // not run.
        for (std::uint32_t at = world.world->GetLastFrameTime() + stepMs; at <= untilMs; at += stepMs)
            world.world->Frame(at);
    }
    // Hands out a reference to the particle system's own list, so later additions show through it.
    // The static empty list gives the reference something lasting to bind to when the world has no
    // particle system.
    const std::vector<PARTICLESYS::Added>& Particles() const {
        static const std::vector<PARTICLESYS::Added> none;
        return world.world->GetParticleSystem() ? world.world->GetParticleSystem()->GetAdded() : none;
    }
    // Counts everything handed to the poly effect system, whatever its kind. A world without that
    // system counts as zero.
    std::size_t Decals() const {
        return world.world->GetPolyFxSystem() ? world.world->GetPolyFxSystem()->GetAdded().size() : 0;
    }
    static std::size_t ParticlesOfKind(const std::vector<PARTICLESYS::Added>& all, std::uint16_t kind) {
        std::size_t n = 0;
        for (const PARTICLESYS::Added& p : all) n += p.kind == kind ? 1 : 0;
        return n;
    }
    // Keeps the order of the recorded effects, so index 0 is the earliest of that class. The tests
    // that compare two bolts rely on this.
    static std::vector<const RECORDEDWORLDGFX*> Made(const char* name) {
        std::vector<const RECORDEDWORLDGFX*> out;
        for (const RECORDEDWORLDGFX* e : testsupport::shotworld_Effects())
            if (std::string(e->GetClassName()) == name) out.push_back(e);
        return out;
    }
};

// The same world with effects on; the tests for particles, sounds, lights and glows use it.
class BulletEffects : public BulletWorld {
protected:
    BulletEffects() : BulletWorld(true) {}
};

// ---- flight ----

TEST_F(BulletWorld, HalfASecondIsFlownInStepsOfAFifthAndTheRangeShrinksByTheDistanceFlown) {
    Add(shotworld_Shooter, {0, 0, -300});
    SHOTBULLETRECORD record = Record({-300, 50, -400}, {1, 0, 0});
    // Half a second at 1000 units a second is 500 units, flown as 200, 200 and 100. A range of 550
    // outlasts that by 50.
    record.range = 550.0f;
    BULLETSHOT* shot = Fire(10, record);
    ASSERT_NE(shot, nullptr);
    EXPECT_FLOAT_EQ(shot->GetStartTime(), 1.0f);
    EXPECT_FLOAT_EQ(shot->GetDrawLimit(), 10001.0f);
    world.world->Frame(1500);
    EXPECT_NEAR(shot->GetPosition().X, 200.0f, 1e-2f);
    EXPECT_NEAR(shot->GetRange(), 50.0f, 1e-2f);
    EXPECT_NEAR(shot->GetClock(), 1.5f, 1e-5f);
    // Previous time and position belong to the start of the whole update, not to its last
    // sub-step, which would be 1.4 s and X 100. Drawing between two frames depends on this pair.
    EXPECT_NEAR(shot->GetPreviousTime(), 1.0f, 1e-5f);
    EXPECT_NEAR(shot->GetPreviousPosition().X, -300.0f, 1e-3f);

    // 450 units of range run out in the third step: the shot stays where the second ended.
    record.range = 450.0f;
    BULLETSHOT* shorter = Fire(10, record, 1.6f);
    ASSERT_NE(shorter, nullptr);
    const std::uint32_t id = shorter->GetId();
    // Update is called directly so that the finished shot can still be read. A full frame would
    // also flush the removals and take the actor away before the checks.
    shorter->Update(1.5f, 0.5f);
    EXPECT_TRUE(shorter->IsFinished());
    EXPECT_NEAR(shorter->GetPosition().X, 100.0f, 1e-2f) << "two steps of 200";
    // The third step is charged to the range although it is not flown: 450 - 200 - 200 - 100 =
    // -50, while X stays at -300 + 400 = 100.
    EXPECT_NEAR(shorter->GetRange(), -50.0f, 1e-2f);
    world.world->Frame(1600);
    EXPECT_FALSE(Alive(id)) << "removed at the frame's flush";
}

TEST_F(BulletWorld, AShotWithoutSpeedOrPastItsDrawLimitEnds) {
    Add(shotworld_Shooter, {0, 0, -300});
    // The assault-rifle row has speed 0: it would never use up its range.
    BULLETSHOT* still = Fire(18, Record({0, 50, -400}, {1, 0, 0}));
    ASSERT_NE(still, nullptr);
    const std::uint32_t stillId = still->GetId();
    world.world->Frame(1100);
    EXPECT_FALSE(Alive(stillId));

    // Straight up into the open with a range that never runs out.
    SHOTBULLETRECORD record = Record({0, 50, -400}, {0, 1, 0});
    // Close to the largest float. Taking a step of 200 from it changes nothing at that magnitude,
    // so only the time limit can end this shot.
    record.range = 3.0e38f;
    BULLETSHOT* up = Fire(10, record, 1.1f);
    ASSERT_NE(up, nullptr);
    const std::uint32_t upId = up->GetId();
    // With 5 s frames counted from 1100 ms, the last frame of this run falls at 8996.1 s and that
    // of the next run at 10001.1 s, one on either side of the limit.
    RunUntil(9000 * 1000, 5000);
    EXPECT_TRUE(Alive(upId));
    RunUntil(10002 * 1000, 5000);
    EXPECT_FALSE(Alive(upId)) << "nothing lives past the draw limit";
}

TEST_F(BulletWorld, AFastBulletNeverPassesThroughAThinWall) {
    Add(shotworld_Shooter, {0, 0, -300});
    shotworld_Target* behind = Standing(0x407, 0, 300);
    ASSERT_NE(behind, nullptr);
    SHOTBULLETRECORD record = Record({0, 50, -200}, {0, 0, 1});
    // Naming the actor behind the wall as the target makes this the strictest case: the shot is
    // aimed straight at it, and still nothing may reach it.
    record.targetId = 0x407;
    BULLETSHOT* shot = Fire(17, record);  // 60000 units a second: 12000 in one step
    ASSERT_NE(shot, nullptr);
    const std::uint32_t id = shot->GetId();
    // One frame of 0.2 s is a single sub-step, so the trace over the whole 12000 units has to find
    // the wall. Checking only the end point would miss it.
    world.world->Frame(1200);
    EXPECT_FALSE(Alive(id));
    EXPECT_TRUE(behind->damages.empty()) << "the 16-unit wall stops it";
    EXPECT_TRUE(behind->forces.empty());
}

// ---- homing ----

TEST_F(BulletWorld, HomingTurnsInTheFirstStepEvenBackwardsAndStopsWhenTheTargetIsBehindLater) {
    Add(shotworld_Shooter, {0, 0, -300});
    // Add places an actor without a body, while Standing gives one that can be hit. Without a body
    // the shot can home on the actor for several frames without ending on it.
    shotworld_Target* target = Add(0x407, {0, 50, -700});  // no body: never hit
    ASSERT_NE(target, nullptr);
    SHOTBULLETRECORD record = Record({0, 50, -400}, {0, 0, 1});
    record.targetId = 0x407;
    BULLETSHOT* shot = Fire(10, record);
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(shot->IsHoming());
    world.world->Frame(1100);
    EXPECT_NEAR(shot->GetDirection().Z, -1.0f, 1e-5f) << "turned toward the target behind it";
    EXPECT_TRUE(shot->IsHoming());
    // The turn comes before the move: from -400 the first 100 units already lead toward -700,
    // ending at -500. Moving first would give -300.
    EXPECT_NEAR(shot->GetPosition().Z, -500.0f, 1e-2f);

    target->SetPosition({0, 50, 0});  // now behind the shot flying toward -z
    world.world->Frame(1200);
    EXPECT_FALSE(shot->IsHoming());
    EXPECT_NEAR(shot->GetDirection().Z, -1.0f, 1e-5f) << "the direction is kept";
    // The target is ahead of the shot again, which would allow homing if the decision were made
    // afresh in each step. Once dropped, it must stay off.
    target->SetPosition({0, 50, -1500});
    world.world->Frame(1300);
    EXPECT_FALSE(shot->IsHoming()) << "for good";
}

TEST_F(BulletWorld, ATargetThatIsGoneOrOutOfRangeEndsTheHoming) {
    Add(shotworld_Shooter, {0, 0, -300});
    shotworld_Target* target = Add(0x407, {300, 50, -400});
    ASSERT_NE(target, nullptr);
    SHOTBULLETRECORD record = Record({0, 50, -400}, {0, 0, -1});
    record.targetId = 0x407;
    // The range test comes after the turn. The shot swings from -Z to +X toward the target, finds
    // 300 units to be more than its 250, and drops the homing while keeping the new direction.
    record.range = 250.0f;  // the target is 300 away
    BULLETSHOT* far = Fire(10, record);
    ASSERT_NE(far, nullptr);
    far->Update(1.0f, 0.01f);
    EXPECT_FALSE(far->IsHoming());
    EXPECT_NEAR(far->GetDirection().X, 1.0f, 1e-5f) << "the turn toward it is kept";

    record.range = 2000.0f;
    BULLETSHOT* shot = Fire(10, record, 1.01f);
    ASSERT_NE(shot, nullptr);
    // The removal has to be flushed here, because queuing alone leaves the actor in the world
    // until a flush. The shot then looks for an id that no longer resolves and flies on along its
    // own direction.
    world.world->QueueRemoveActor(target);
    world.world->FlushRemovals();
    shot->Update(1.0f, 0.01f);
    EXPECT_FALSE(shot->IsHoming());
    EXPECT_NEAR(shot->GetDirection().Z, -1.0f, 1e-5f) << "straight on";
}

// ---- damage ----

TEST_F(BulletWorld, TheTargetGetsTheDamageRecordWithTheNoImpactFlagOfTheRecordsFirstByte) {
    shotworld_Target* shooter = Add(shotworld_Shooter, {0, 0, -300});
    shotworld_Target* target = Standing(0x407, 0, 10);
    ASSERT_TRUE(shooter && target);
    // Both values of the byte go through the same hit, so NoImpact is shown to copy it and not to
    // be a constant. The target's lists are cleared for each pass to keep the counts at one.
    for (const BYTE freeShot : {BYTE{0}, BYTE{1}}) {
        target->damages.clear();
        target->forces.clear();
        SHOTBULLETRECORD record = Record({-100, 50, -200}, {1, 0, 0});  // homing corrects the aim
        record.targetId = 0x407;
        record.targetHeight = 10;
        record.freeShot = freeShot;
        BULLETSHOT* shot = Fire(10, record, 1.0f + 0.01f * freeShot);
        ASSERT_NE(shot, nullptr);
        const std::uint32_t id = shot->GetId();
        // The target stands about 233 units from the muzzle, so five frames of 100 units are more
        // than enough to reach it.
        RunUntil(world.world->GetLastFrameTime() + 500);
        EXPECT_FALSE(Alive(id));
        ASSERT_EQ(target->damages.size(), 1u) << int(freeShot);
        const DAMAGEINFO& damage = target->damages[0];
        EXPECT_EQ(damage.Applier, shooter);
        EXPECT_EQ(damage.WeaponID, shotworld_Weapon - 32000) << "the factory id becomes its Weapons row";
        EXPECT_EQ(damage.DmgID, shotworld_Damage);
        EXPECT_FLOAT_EQ(damage.DmgFac, 1.5f);
        EXPECT_EQ(damage.Height, 10);
        EXPECT_EQ(damage.DamageType, DAMAGEINFO::TypeCollision);
        EXPECT_EQ(damage.NoImpact, freeShot);
        // The hit also delivers one force, apart from the damage record.
        EXPECT_EQ(target->forces.size(), 1u);
    }
}

TEST_F(BulletWorld, ABystanderOnTheWayGetsAZeroRecordAndTheBulletEndsThere) {
    shotworld_Target* shooter = Add(shotworld_Shooter, {0, 0, -300});
    // The bystander stands at X -100 on the straight line from -300 to the target at 100, so the
    // bullet meets it first.
    shotworld_Target* bystander = Standing(0x408, -100, -400);
    shotworld_Target* target = Standing(0x407, 100, -400);
    ASSERT_TRUE(shooter && bystander && target);
    SHOTBULLETRECORD record = Record({-300, 30, -400}, {1, 0, 0});
    record.targetId = 0x407;
    BULLETSHOT* shot = Fire(10, record);
    ASSERT_NE(shot, nullptr);
    RunUntil(2000);
    EXPECT_TRUE(target->damages.empty());
    ASSERT_EQ(bystander->damages.size(), 1u);
    const DAMAGEINFO& damage = bystander->damages[0];
    EXPECT_EQ(damage.Applier, shooter) << "the shooter itself, without asking who acts for it";
    // Being struck still produces a record, but with factor 0, every energy at 0 and the no-impact
    // mark set, so the bystander learns of the hit without losing anything.
    EXPECT_EQ(damage.DmgFac, 0.0f);
    EXPECT_EQ(damage.NoImpact, 1);
    for (int i = 0; i < damage.EnergyCount; ++i) EXPECT_EQ(damage.GetEnergy(i)->amount, 0.0f) << i;

    // Without the shooter there is no record at all.
    Fire(10, record, 1.5f, 6);
    RunUntil(3000);
    EXPECT_EQ(bystander->damages.size(), 1u);
}

TEST_F(BulletWorld, ABlastRadiusAboveTenScalesTheDamageByTheDistanceToTheActorsOrigin) {
    shotworld_Target* shooter = Add(shotworld_Shooter, {0, 0, -300});
    shotworld_Target* bystander = Standing(0x408, -100, -400);
    ASSERT_TRUE(shooter && bystander);
    // No target is named, yet the bystander gets real damage. With this row's radius of 50 the
    // blast rule applies in place of the zero record.
    BULLETSHOT* shot = Fire(17, Record({-300, 20, -400}, {1, 0, 0}));
    ASSERT_NE(shot, nullptr);
    world.world->Frame(1100);
    ASSERT_EQ(bystander->damages.size(), 1u);
    // The impact lies 2 units out of the body's face at x -115, 20 up: 26.25 from its origin.
    const float d = std::sqrt(17.0f * 17.0f + 20.0f * 20.0f);
    // About 1.5 * (1 - 26.25 / 50) = 0.71. The falloff is linear, from the full factor at the
    // actor's origin down to nothing at the radius.
    EXPECT_NEAR(bystander->damages[0].DmgFac, 1.5f * (1.0f - d / 50.0f), 0.01f);
    EXPECT_EQ(bystander->damages[0].Applier, shooter);
    EXPECT_EQ(bystander->damages[0].NoImpact, 0);

    // One that hits the wall next to the actor gives it nothing here.
    bystander->damages.clear();
    shotworld_Target* byTheWall = Standing(0x409, 0, 180);
    ASSERT_NE(byTheWall, nullptr);
    // The shot meets the wall at X 100, so the impact lies more than 100 units from the actor at X
    // 0, twice the radius.
    Fire(17, Record({100, 50, -100}, {0, 0, 1}), 1.2f);
    world.world->Frame(1200);
    EXPECT_TRUE(byTheWall->damages.empty());

    // Without the shooter the record names no applier.
    Fire(17, Record({-300, 20, -400}, {1, 0, 0}), 1.3f, 6);
    world.world->Frame(1300);
    ASSERT_EQ(bystander->damages.size(), 1u);
    // Unlike the zero record for a bystander, which is dropped when the shooter is missing, the
    // blast record is still delivered, with a null applier. Code that receives it must accept
    // that.
    EXPECT_EQ(bystander->damages[0].Applier, nullptr);
}

TEST_F(BulletWorld, AnAreaBulletLeavesTheDamageToItsTrace) {
    Add(shotworld_Shooter, {0, 0, -300});
    shotworld_Target* target = Standing(0x407, 0, -400);
    ASSERT_NE(target, nullptr);
    SHOTBULLETRECORD record = Record({-300, 30, -400}, {1, 0, 0});
    record.targetId = 0x407;
    // The custom type takes its row from the record, so this one line turns the shot into an area
    // bullet.
    record.shotId = 40;
    ASSERT_NE(Fire(532, record), nullptr);
    world.world->Frame(1500);
    // A direct hit on the named target would normally add a collision record. Exactly one record
    // shows that the bullet's own rule held back and the damage was not given twice.
    ASSERT_EQ(target->damages.size(), 1u) << "only the trace's area record";
    EXPECT_EQ(target->damages[0].DamageType, DAMAGEINFO::TypeArea);
}

TEST_F(BulletWorld, TheTargetNumberNoneIsNoActorsId) {
    shotworld_Target* shooter = Add(shotworld_Shooter, {0, 0, -300});
    // An actor is given the very id that stands for no target. Comparing ids alone would take it
    // for the target and deliver factor 1.5 instead of 0.
    shotworld_Target* placed = Standing(SHOTBULLETRECORD::NoTarget, -100, -400);
    ASSERT_TRUE(shooter && placed);
    ASSERT_NE(Fire(10, Record({-300, 30, -400}, {1, 0, 0})), nullptr);
    RunUntil(1500);
    ASSERT_EQ(placed->damages.size(), 1u);
    EXPECT_EQ(placed->damages[0].DmgFac, 0.0f) << "a bystander, not the target";
}

// ---- the custom kinds ----

TEST_F(BulletWorld, ACustomDirectShotStrikesItsTargetInItsFirstStepAndIsGoneEitherWay) {
    shotworld_Target* shooter = Add(shotworld_Shooter, {0, 0, -300});
    // The target is far off the line of fire and about 1030 units away, while a frame of 0.1 s
    // flies only 100. Only a strike that ignores flight and direction can reach it.
    shotworld_Target* target = Standing(0x407, 500, 500);
    ASSERT_TRUE(shooter && target);
    SHOTBULLETRECORD record = Record({0, 50, -400}, {0, 0, 1});
    record.shotId = bulletshot_test_CustomRow;
    record.targetId = 0x407;
    BULLETSHOT* shot = Fire(537, record);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->GetShotId(), bulletshot_test_CustomRow);
    const std::uint32_t id = shot->GetId();
    world.world->Frame(1100);
    EXPECT_FALSE(Alive(id));
    ASSERT_EQ(target->damages.size(), 1u);
    EXPECT_FLOAT_EQ(target->damages[0].DmgFac, 1.5f);
    EXPECT_EQ(target->damages[0].Applier, shooter);

    // With nobody to strike, the shot still ends in its first step, and the earlier target must
    // not receive a second record.
    record.targetId = SHOTBULLETRECORD::NoTarget;
    BULLETSHOT* alone = Fire(537, record, 1.2f);
    ASSERT_NE(alone, nullptr);
    const std::uint32_t aloneId = alone->GetId();
    world.world->Frame(1200);
    EXPECT_FALSE(Alive(aloneId));
    EXPECT_EQ(target->damages.size(), 1u);
}

TEST_F(BulletWorld, ACustomLineShotFliesWithEffectsOffThoughItsLineIsNeverDrawn) {
    Add(shotworld_Shooter, {0, 0, -300});
    SHOTBULLETRECORD record = Record({-300, 50, -400}, {1, 0, 0});
    record.shotId = bulletshot_test_CustomRow;
    auto* shot = dynamic_cast<CUSTOMLINESHOT*>(Fire(534, record));
    ASSERT_NE(shot, nullptr);
    world.world->Frame(1200);
    // The wait for the line must not apply when effects are off, since the line would never be
    // drawn and the shot would hang at its start.
    EXPECT_NEAR(shot->GetPosition().X, -100.0f, 1e-2f);
    shot->PreRender(1.2f, 0.01f);
    EXPECT_EQ(shot->GetLinesDrawn(), 0);
}

TEST_F(BulletEffects, ACustomLineShotDrawsItsLineOnceAndOnlyThenFlies) {
    Add(shotworld_Shooter, {0, 0, -300});
    SHOTBULLETRECORD record = Record({-300, 50, -400}, {1, 0, 0});
    record.shotId = bulletshot_test_CustomRow;
    auto* shot = dynamic_cast<CUSTOMLINESHOT*>(Fire(534, record));
    ASSERT_NE(shot, nullptr);
    world.world->Frame(1200);
    EXPECT_NEAR(shot->GetPosition().X, -300.0f, 1e-3f) << "waits for its line";
    // Several draws between two frames must not repeat the line. After the first one the shot is
    // released to fly.
    for (int i = 0; i < 3; ++i) shot->PreRender(1.2f + 0.01f * static_cast<float>(i), 0.01f);
    EXPECT_EQ(shot->GetLinesDrawn(), 1);
    world.world->Frame(1400);
    // Flight begins with the frame after the line: 0.2 s from 1.2 to 1.4 covers 200 units, from
    // -300 to -100. The time spent waiting is not made up.
    EXPECT_NEAR(shot->GetPosition().X, -100.0f, 1e-2f);
    shot->PreRender(1.4f, 0.01f);
    EXPECT_EQ(shot->GetLinesDrawn(), 1);
}

// ---- what shows ----

TEST_F(BulletEffects, AWallHitLeavesAHoleSparksAFlashAndDustAtTheImpact) {
    Add(shotworld_Shooter, {0, 0, -300});
    BULLETSHOT* shot = Fire(10, Record({0, 50, -200}, {0, 0, 1}));
    ASSERT_NE(shot, nullptr);
    const std::uint32_t id = shot->GetId();
    RunUntil(1500);
    EXPECT_FALSE(Alive(id));
    EXPECT_GE(Decals(), 1u);
    const auto& particles = Particles();
    // The expected numbers per kind for one ordinary wall hit: three sparks and one particle of
    // each other kind.
    EXPECT_EQ(ParticlesOfKind(particles, 27), 3u);
    EXPECT_EQ(ParticlesOfKind(particles, 14), 1u);
    EXPECT_EQ(ParticlesOfKind(particles, 7), 1u);
    for (const PARTICLESYS::Added& p : particles) {
        // The wall's face is at Z 200 with its normal toward -Z: 200 - 1 for the impact, then -1
        // for the normal, gives 198 for every particle.
        EXPECT_NEAR(p.position.Z, 198.0f, 1e-2f) << "the impact 1 out of the face, + the normal";
        if (p.kind == 27) {
            EXPECT_LE(p.velocity.Z, 0.0f) << "in the normal's hemisphere";
            EXPECT_EQ(p.lifetime, 200u);
            EXPECT_FLOAT_EQ(p.size, 0.5f);
        }
        if (p.kind == 7) {
            EXPECT_GE(p.velocity.X, -25.0f);
            EXPECT_LE(p.velocity.X, 24.0f);
        }
    }
}

TEST_F(BulletEffects, OneHitInFourRicochetsWithSoundOne) {
    Add(shotworld_Shooter, {0, 0, -300});
    // The draws of a wall hit: the decal's rotation, then the ricochet's chance and pitch.
    const auto rings = [](unsigned seed, int* pitch) {
        crt::srand(seed);
        crt::rand();
        // Two low bits of zero are one chance in four.
        const bool ring = (crt::rand() & 3) == 0;
        *pitch = crt::rand() % 256;
        return ring;
    };
    unsigned ringing = 0, quiet = 0;
    int pitch = 0, unused = 0;
    // Searches for one seed of each outcome instead of fixing numbers, so the test depends on the
    // order of the draws and not on particular random values.
    for (unsigned seed = 1; (!ringing || !quiet) && seed < 1000; ++seed) {
        if (rings(seed, &unused)) {
            if (!ringing) ringing = seed;
        } else if (!quiet) {
            quiet = seed;
        }
    }
    ASSERT_TRUE(ringing && quiet);
    // The search threw its pitches away, so the chosen seed is replayed to learn which pitch the
    // sound must have.
    rings(ringing, &pitch);

    // Starting at Z 150 puts the wall within the 100 units of a single frame, so the hit happens
    // in the very frame that follows the seeding.
    BULLETSHOT* shot = Fire(10, Record({0, 50, 150}, {0, 0, 1}));
    ASSERT_NE(shot, nullptr);
    // Seeded after the spawn and right before the frame, so nothing drawn while spawning shifts
    // the sequence.
    crt::srand(quiet);
    world.world->Frame(1100);
    EXPECT_TRUE(Made("SOUNDFX").empty());
    ASSERT_NE(Fire(10, Record({0, 50, 150}, {0, 0, 1}), 1.1f), nullptr);
    crt::srand(ringing);
    world.world->Frame(1200);
    const auto sounds = Made("SOUNDFX");
    ASSERT_EQ(sounds.size(), 1u);
    const std::vector<GFXARGUMENT>& args = sounds[0]->GetArguments();
    ASSERT_EQ(args.size(), 8u);
    EXPECT_EQ(std::get<std::uint16_t>(args[0]), 1);
    EXPECT_EQ(std::get<std::uint16_t>(args[1]), 6);
    EXPECT_EQ(std::get<std::uint8_t>(args[2]), 1);
    EXPECT_EQ(std::get<float>(args[4]), 300.0f);
    EXPECT_EQ(std::get<float>(args[6]), 0.9f);
    // The pitch runs from 0.75 to just under 1.25; a draw of 128 gives exactly 1.0.
    EXPECT_FLOAT_EQ(std::get<float>(args[7]), 0.75f + static_cast<float>(pitch) / 512.0f);
}

TEST_F(BulletEffects, AbsorbingContentsEndTheBulletWithoutAHitOrItsEffects) {
    Add(shotworld_Shooter, {0, 0, -300});
    // Fired straight down into a volume that absorbs shots. The bullet must end there as if it had
    // simply vanished, with no decal and no particle.
    BULLETSHOT* shot = Fire(10, Record({400, 100, -100}, {0, -1, 0}));
    ASSERT_NE(shot, nullptr);
    const std::uint32_t id = shot->GetId();
    world.world->Frame(1200);
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(Decals(), 0u);
    EXPECT_TRUE(Particles().empty());
}

TEST_F(BulletEffects, TheTargetHitShowsNoBulletImpactEffects) {
    Add(shotworld_Shooter, {0, 0, -300});
    shotworld_Target* target = Standing(0x407, 0, -400);
    ASSERT_NE(target, nullptr);
    SHOTBULLETRECORD record = Record({-300, 30, -400}, {1, 0, 0});
    record.targetId = 0x407;
    ASSERT_NE(Fire(10, record), nullptr);
    RunUntil(1500);
    // Confirms that the hit took place. Without it, the empty lists below would also pass for a
    // shot that missed.
    EXPECT_EQ(target->damages.size(), 1u);
    EXPECT_TRUE(Particles().empty());
    EXPECT_EQ(Decals(), 0u);
}

TEST_F(BulletEffects, TheTracerLightFollowsTheDrawPointBetweenTheLastTwoSteps) {
    Add(shotworld_Shooter, {0, 0, -300});
    BULLETSHOT* shot = Fire(10, Record({-300, 50, -400}, {1, 0, 0}));
    ASSERT_NE(shot, nullptr);
    ASSERT_TRUE(shot->CreateLight(255, 200, 128, 50));
    // The light is found by its active flag, as CreateLight does not hand it back. This relies on
    // the tracer being the one active light in the world.
    const DynamicLight* light = nullptr;
    for (const DynamicLight& l : world.engineWorld()->Lights->Lights)
        if (l.Active) light = &l;
    ASSERT_NE(light, nullptr);
    world.world->Frame(1200);  // from -300 to -100 between 1.0 and 1.2
    // Half way between 1.0 and 1.2 s gives X -200, and 1.15 s, three quarters of the way, gives
    // -150.
    shot->PreRender(1.1f, 0.0f);
    EXPECT_NEAR(light->Pos.X, -200.0f, 0.1f);
    shot->PreRender(1.15f, 0.0f);
    EXPECT_NEAR(light->Pos.X, -150.0f, 0.1f);
    shot->PreRender(1.5f, 0.0f);
    EXPECT_NEAR(light->Pos.X, -100.0f, 0.1f) << "never drawn ahead of the shot";
    // A draw time before the start leaves the light where the last draw put it, instead of moving
    // it back behind the muzzle.
    shot->PreRender(0.5f, 0.0f);
    EXPECT_NEAR(light->Pos.X, -100.0f, 0.1f) << "nothing before the start time";
}

TEST_F(BulletEffects, TheMachineGunBulletMakesItsShotSoundAndMuzzleFlash) {
    Add(shotworld_Shooter, {0, 0, -300});
    // No frame is run after this: the sound and the flash come from the spawn itself.
    ASSERT_NE(Fire(522, Record({0, 50, -400}, {1, 0, 0})), nullptr);
    const auto& particles = Particles();
    EXPECT_EQ(ParticlesOfKind(particles, 17), 13u);
    EXPECT_EQ(ParticlesOfKind(particles, 7), 1u);
    ASSERT_FALSE(particles.empty());
    EXPECT_NEAR(particles[0].position.X, 4.48f, 1e-3f);
    EXPECT_FLOAT_EQ(particles[0].colour[3], 255.0f);
    // The flash particles lie one step of 4.48 apart along the direction, starting one step out,
    // so the seventh is at 31.36.
    EXPECT_NEAR(particles[6].position.X, 7 * 4.48f, 1e-3f);
    // The fourth colour value falls by 31.875, an eighth of 255, per particle, which leaves 63.75
    // for the seventh.
    EXPECT_NEAR(particles[6].colour[3], 255.0f - 6 * 31.875f, 1e-3f);
    const auto sounds = Made("SOUNDFX");
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(std::get<std::uint16_t>(sounds[0]->GetArguments()[1]), 5);
    EXPECT_EQ(std::get<float>(sounds[0]->GetArguments()[4]), 400.0f);
}

TEST_F(BulletEffects, AFusionBoltGlowsAtItsScaleAndTheGlowEndsWithTheBolt) {
    Add(shotworld_Shooter, {0, 0, -300});
    testsupport::ShakenPlayer player(&world.context, 900, 0, {0, 0, 0});
    world.context.controlledActor = &player;
    BULLETSHOT* rifle = Fire(526, Record({-300, 50, -400}, {1, 0, 0}));
    BULLETSHOT* pistol = Fire(527, Record({0, 50, 100}, {0, 0, 1}), 1.01f);
    ASSERT_TRUE(rifle && pistol);
    const auto glows = Made("RAYSTAR");
    ASSERT_EQ(glows.size(), 2u);
    // The glow holds the address of the bolt's position, not a copy, and so follows it without
    // updates. It has to be stopped when the bolt goes, or it would read a position that no longer
    // exists.
    EXPECT_EQ(std::get<const void*>(glows[0]->GetArguments()[0]), &rifle->GetPosition());
    EXPECT_EQ(std::get<std::int32_t>(glows[0]->GetArguments()[2]), 8);
    // The size is ten times the scale: 8 gives 80 for the rifle and 4 gives 40 for the pistol.
    EXPECT_EQ(std::get<float>(glows[0]->GetArguments()[3]), 80.0f);
    EXPECT_EQ(std::get<std::int32_t>(glows[1]->GetArguments()[2]), 4);
    EXPECT_EQ(std::get<float>(glows[1]->GetArguments()[3]), 40.0f);
    EXPECT_FALSE(glows[1]->IsStopped());

    world.world->Frame(1300);  // the pistol's bolt strikes the wall
    EXPECT_TRUE(glows[1]->IsStopped());
    // Only the bolt that struck loses its glow; the rifle's bolt is still flying and keeps its
    // own.
    EXPECT_FALSE(glows[0]->IsStopped());
    ASSERT_EQ(player.shakes.size(), 1u);
    EXPECT_EQ(player.shakes[0][3], 200.0f);
    EXPECT_EQ(player.shakes[0][4], 2.0f);
    EXPECT_EQ(ParticlesOfKind(Particles(), 20), 10u);
    EXPECT_EQ(Made("PLASMAEXPLO").size(), 1u);
    world.context.controlledActor = nullptr;
}

TEST_F(BulletEffects, PlasmaBoltsBurstAndShakeByTheirKind) {
    Add(shotworld_Shooter, {0, 0, -300});
    testsupport::ShakenPlayer player(&world.context, 900, 0, {0, 0, 0});
    world.context.controlledActor = &player;
    ASSERT_NE(Fire(30, Record({0, 50, 100}, {0, 0, 1})), nullptr);
    // Fired second so that its shake and burst come second in the lists. The indexes below tell
    // the two kinds apart by that order.
    ASSERT_NE(Fire(220, Record({50, 50, 100}, {0, 0, 1}), 1.01f), nullptr);
    world.world->Frame(1300);
    ASSERT_EQ(player.shakes.size(), 2u);
    EXPECT_EQ(player.shakes[0][3], 200.0f);
    EXPECT_EQ(player.shakes[1][3], 160.0f);
    // The weaker kind scales both shake values together, 160 with 1.6, in the same proportion as
    // the 200 with 2.0 of the fusion bolt.
    EXPECT_FLOAT_EQ(player.shakes[1][4], 1.6f);
    // The sum for both bursts, not the number for each.
    EXPECT_EQ(ParticlesOfKind(Particles(), 20), 16u);
    const auto bursts = Made("PLASMAEXPLO");
    ASSERT_EQ(bursts.size(), 2u);
    EXPECT_EQ(bursts[0]->GetRecord().size(), 12u);
    world.context.controlledActor = nullptr;
}

TEST_F(BulletEffects, AnArrowInTheWallStaysThereAsAMunitionActor) {
    Add(shotworld_Shooter, {0, 0, -300});
    ASSERT_NE(Fire(16, Record({0, 50, 100}, {0, 0, 1})), nullptr);
    world.world->Frame(1300);
    const auto stuck = Made("MUNACTOR");
    ASSERT_EQ(stuck.size(), 1u);
    EXPECT_EQ(std::get<std::int32_t>(stuck[0]->GetArguments()[4]), 2);
    // The arrow leaves the same three sparks as a bullet in the wall, in addition to the actor
    // that stays behind.
    EXPECT_EQ(ParticlesOfKind(Particles(), 27), 3u);
}

// ---- effects off ----

// One scenario in a world with effects on or off: a homing bullet into its target, one
// into the wall and a fusion bolt still in flight.
class bulletshot_test_Scenario : public BulletWorld {
public:
    explicit bulletshot_test_Scenario(bool effects) : BulletWorld(effects) {}
    // The test framework's base class leaves TestBody pure. This empty override lets the fixture
    // be created as a plain object, twice within one test.
    void TestBody() override {}

    struct Outcome {
        kvVector3 inFlight{0, 0, 0};
        // Starts at a value no hit delivers, so a target that was never struck is not mistaken for
        // one that got factor 0.
        float factor = -1.0f;
        std::size_t shown = 0;
    };
    Outcome Run() {
        Outcome out;
        Add(shotworld_Shooter, {0, 0, -300});
        shotworld_Target* target = Standing(0x407, 100, -400);
        SHOTBULLETRECORD record = Record({-300, 30, -400}, {1, 0, 0});
        record.targetId = 0x407;
        EXPECT_NE(Fire(10, record), nullptr);
        EXPECT_NE(Fire(10, Record({0, 50, -200}, {0, 0, 1}), 1.01f), nullptr);
        // Flies away from both the target and the wall, so it is still on its way when its
        // position is read.
        BULLETSHOT* free = Fire(526, Record({-300, 50, -600}, {-1, 0, 0}), 1.02f);
        if (!free || !target) {
            // The ASSERT macros return without a value and cannot be used in a function that
            // returns an Outcome, so the failure is recorded by hand.
            ADD_FAILURE() << "not spawned";
            return out;
        }
        world.world->Frame(1200);
        // Read by value in the middle of the run, before the later frames that could end the bolt.
        out.inFlight = free->GetPosition();
        RunUntil(1600);
        if (!target->damages.empty()) out.factor = target->damages[0].DmgFac;
        // One sum over particles, decals, recorded effects and active lights, so a single leftover
        // of any of them makes the count nonzero.
        out.shown = Particles().size() + Decals() + testsupport::shotworld_Effects().size() +
                    static_cast<std::size_t>(world.engineWorld()->Lights->NumActive);
        return out;
    }
};

TEST(BulletEffectsOff, NothingShowsAndTheFlightTimingAndDamageAreThoseWithEffectsOn) {
    bulletshot_test_Scenario::Outcome off, on;
    {
        // Each scenario has its own block, so the first world is gone before the second is built.
        bulletshot_test_Scenario scenario(false);
        off = scenario.Run();
    }
    {
        bulletshot_test_Scenario scenario(true);
        on = scenario.Run();
    }
    EXPECT_EQ(off.shown, 0u);
    // Shows that the scenario does produce effects when they are on; otherwise the zero above
    // would prove nothing.
    EXPECT_GT(on.shown, 0u);
    EXPECT_FLOAT_EQ(off.factor, 1.5f);
    // Compared exactly, not within a tolerance: switching effects off must leave the flight and
    // damage arithmetic the same to the last bit.
    EXPECT_EQ(off.factor, on.factor);
    EXPECT_EQ(off.inFlight.X, on.inFlight.X);
    EXPECT_EQ(off.inFlight.Z, on.inFlight.Z);
}

// ---- the end of a run ----

TEST_F(BulletEffects, BulletsInFlightGoWithTheWorld) {
    Add(shotworld_Shooter, {0, 0, -300});
    // Fusion and plasma bolts alternate, ten units apart and all flying away along -X, so all
    // eight are still alive after the frame.
    for (int i = 0; i < 8; ++i)
        ASSERT_NE(Fire(i % 2 ? 526 : 30, Record({-300, 50, -400.0f - 10.0f * i}, {-1, 0, 0}), 1.0f,
                       shotworld_Shooter + 1 + i),
                  nullptr);
    world.world->Frame(1100);
    // Eight bolts and the shooter.
    EXPECT_EQ(world.world->GetActorCount(), 9u);
    // The fixture ends the world with the bolts, their glows and lights in it.
}

// ---- the tracer through the frame's sort queue ----

using bulletshot_test_Poly = testsupport::QueuedPoly;

// The world's engine drawing the frame's queued polygons.
class BulletTracerQueue : public BulletWorld {
protected:
    explicit BulletTracerQueue(bool effects = true) : BulletWorld(effects) {}
    std::vector<bulletshot_test_Poly> Draw() { return polys.Draw(); }

    // Built from the world of the base class, which exists before this member and is destroyed
    // after it, so the engine stays valid for as long as the queue helper needs it.
    testsupport::QueuedPolys polys{world.engineManager.GetEngine()};
};

TEST_F(BulletTracerQueue, TheTracerIsABandOfAHundredUnitsAheadOfTheDrawPointTintedOnce) {
    Add(shotworld_Shooter, {0, 0, -300});
    BULLETSHOT* shot = Fire(10, Record({-300, 50, -400}, {1, 0, 0}));
    ASSERT_NE(shot, nullptr);
    world.world->Frame(1200);  // from -300 to -100
    shot->PreRender(1.1f, 0.0f);
    const std::vector<bulletshot_test_Poly> drawn = Draw();
    ASSERT_EQ(drawn.size(), 1u);
    // Four corners of three coordinates each.
    ASSERT_EQ(drawn[0].xyz.size(), 12u);
    // Full alpha with 255, 200 and 128. Applying the tint a second time would darken the last two.
    EXPECT_EQ(drawn[0].colour, 0xFFFFC880u) << std::hex << drawn[0].colour;
    float low = drawn[0].xyz[0], high = low;
    // Corner order is left open: only the extent along X and the distance from the line of flight
    // are checked.
    for (std::size_t i = 0; i < 4; ++i) {
        low = std::min(low, drawn[0].xyz[3 * i]);
        high = std::max(high, drawn[0].xyz[3 * i]);
        EXPECT_NEAR(drawn[0].xyz[3 * i + 2], -400.0f, 1.01f) << "width 1.0 either side";
    }
    EXPECT_NEAR(low, -200.0f, 0.1f) << "the draw point half way between the steps";
    // The band begins at the draw point and reaches 100 units along the direction, from -200 to
    // -100.
    EXPECT_NEAR(high, -100.0f, 0.1f);
    // Drawing empties the queue, so the tracer has to be queued again by each PreRender.
    EXPECT_TRUE(Draw().empty()) << "one frame only";
    shot->PreRender(0.5f, 0.0f);
    EXPECT_TRUE(Draw().empty()) << "nothing before the start time";
}

// The same queue in a world without effects, to show that PreRender then leaves it empty.
class BulletTracerQueueOff : public BulletTracerQueue {
protected:
    BulletTracerQueueOff() : BulletTracerQueue(false) {}
};

TEST_F(BulletTracerQueueOff, WithEffectsOffNothingIsQueued) {
    Add(shotworld_Shooter, {0, 0, -300});
    BULLETSHOT* shot = Fire(10, Record({-300, 50, -400}, {1, 0, 0}));
    ASSERT_NE(shot, nullptr);
    world.world->Frame(1200);
    // The same moment that queues one polygon with effects on, so the empty result comes from the
    // setting and not from the time chosen.
    shot->PreRender(1.1f, 0.0f);
    EXPECT_TRUE(Draw().empty());
}

}  // namespace
