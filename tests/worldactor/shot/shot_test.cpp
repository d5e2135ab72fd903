// The shot base on a compiled world loaded by a world manager (tests/support/shotworld.h):
// shots spawned through the world from their bullet records, their Shots rows and
// lights, the segment trace with its hit flags, and the damage records it hands to the
// actors hit through the world manager's forces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Actor/actor.h"
#include "engine/World/cellmap.h"
#include "engine/World/light.h"
#include "engine/World/userpoly.h"
#include "engine/World/world.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "host/configmanager.h"
#include "host/exception.h"
#include "platform/crt/crt.h"
#include "tests/support/forcesworld.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/shotworld.h"
#include "tests/support/shotdefinitions.h"
#include "tests/support/testactors.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/shot.h"
#include "worldactor/shot/shotrecords.h"
#include "worldactor/shot/shotrandom.h"
#include "worldactor/shot/streamshot.h"

namespace {

using testsupport::ShotDefinitions;
using testsupport::ShotWorld;
using shotworld_Target = testsupport::shotworld_Target;

// ---- spawned through the world, a bullet delivers its damage record ----

TEST_F(ShotWorld, ABulletSpawnedFromItsRecordHitsAnActorAndHandsItTheDamageRecord) {
    // Stands behind the bullet's start at z -200, so the traced segment does not cross it.
    shotworld_Target* shooter = Add(testsupport::shotworld_Shooter, {0, 0, -300});
    shotworld_Target* target = Standing(0x407, 0, 10);
    ASSERT_TRUE(shooter && target);
    SHOT* shot = Spawn(10, Bullet({0, 50, -200}, {0, 0, 1}));
    ASSERT_NE(shot, nullptr);
    // The low ten bits name the player and the bits above them count that player's actors, here
    // from 100. The shot finds its shooter through these low bits.
    EXPECT_EQ(shot->GetId(), 0xC0000000u | (100u << 10) | testsupport::shotworld_Shooter) << "local id of spawn flag 2";
    EXPECT_EQ(shot->GetTypeMask(), 32);
    EXPECT_EQ(shot->GetShotId(), 0);
    EXPECT_EQ(shot->GetWeaponId(), testsupport::shotworld_Weapon);
    EXPECT_EQ(shot->GetDamageId(), testsupport::shotworld_Damage);
    EXPECT_FLOAT_EQ(shot->GetDamageFactor(), 1.5f);
    EXPECT_FLOAT_EQ(shot->GetShotInfo().speed, 6000.0f);
    EXPECT_EQ(shot->GetHitFlags(), SHOT::HitDirect);

    BASEWORLDACTOR* hit = nullptr;
    kvCollisionInfo collision{};
    // The trace is called directly, without a world frame, so the segment is exactly the one
    // given. It runs on past the wall at z 200, but the target at z 10 comes first.
    const std::uint16_t result = shot->TraceImpact({0, 50, -200}, {0, 50, 200}, &hit, &collision, shot->GetHitFlags());
    EXPECT_EQ(result, SHOT::TraceSurface | SHOT::TraceActor | SHOT::TraceDamaged);
    EXPECT_EQ(hit, target);
    // The target's origin is at z 10 and its body reaches 15 towards the shot, so the face is at
    // -5 and the reported impact at -7.
    EXPECT_NEAR(collision.Impact.Z, -5.0f - 1.0f - 1.0f, 1e-3f) << "the body's face, the ray's unit and 1 out";
    ASSERT_EQ(target->damages.size(), 1u);
    const DAMAGEINFO& damage = target->damages[0];
    EXPECT_EQ(damage.Applier, shooter);
    EXPECT_EQ(damage.WeaponID, testsupport::shotworld_Weapon - 32000) << "the factory id becomes its Weapons row";
    EXPECT_EQ(damage.DmgID, testsupport::shotworld_Damage);
    // Heights are stored in steps of three units, rounded down: 50 / 3 gives 16.
    EXPECT_EQ(damage.Height, 16) << "50 units above the origin";
    EXPECT_EQ(damage.DamageType, 2);
    ASSERT_EQ(target->forces.size(), 1u);
    EXPECT_FLOAT_EQ(target->forces[0].force, 10 * 0.05f) << "the mass as force";
    EXPECT_FLOAT_EQ(target->forces[0].factor, 1.0f);
    EXPECT_TRUE(target->touches.empty()) << "a pure client does not tell the actor hit";
    EXPECT_TRUE(shooter->forces.empty());
}

TEST_F(ShotWorld, TheAuthorityTellsTheActorHitWithTheTrueImpact) {
    // Telling the actor hit is the authority's task, so this switch is all that separates this
    // setup from the one before.
    world.context.isServer = 1;
    Add(testsupport::shotworld_Shooter, {0, 0, -300});
    shotworld_Target* target = Standing(0x407, 0, 10);
    SHOT* shot = Spawn(10, Bullet({0, 50, -200}, {0, 0, 1}));
    ASSERT_NE(shot, nullptr);
    // An odd time that the shot would not reach by itself, so that finding it in the touch proves
    // the shot's own clock is passed on.
    shot->SetClock(7.25f);
    BASEWORLDACTOR* hit = nullptr;
    kvCollisionInfo collision{};
    shot->TraceImpact({0, 50, -200}, {0, 50, 200}, &hit, &collision, SHOT::HitDirect | SHOT::HitFromStart);
    ASSERT_EQ(target->touches.size(), 1u);
    EXPECT_EQ(target->touches[0].shot, shot);
    EXPECT_FLOAT_EQ(target->touches[0].time, 7.25f);
    EXPECT_NEAR(target->touches[0].collision.Impact.Z, -7.0f, 1e-3f);
    // Routed from the start: the push runs from there to the target's origin.
    ASSERT_EQ(target->forces.size(), 1u);
    // From the start (0, 50, -200) to the target's origin (0, 0, 10) the push is (0, -50, 210).
    // From the impact it would be only 17 long in z.
    EXPECT_NEAR(target->forces[0].push.Z, 10.0f + 200.0f, 1e-3f);
    EXPECT_NEAR(target->forces[0].push.Y, -50.0f, 1e-3f);
    // The start stands in for the impact while the push is worked out, so it has to be put back
    // before the caller or the touched actor reads the record.
    EXPECT_NEAR(collision.Impact.Z, -7.0f, 1e-3f) << "the record holds the true impact again";
    EXPECT_EQ(target->damages.at(0).Height, 16) << "the start is as high as the impact";
}

// The constructor throws when the definition row is missing. Spawned through the world, that ends
// in a null result and an unchanged actor count; constructed directly, the exception reaches the
// caller.
TEST_F(ShotWorld, AShotWithoutItsShotsRowIsNotSpawned) {
    Add(testsupport::shotworld_Shooter, {0, 0, -300});
    const std::size_t count = world.world->GetActorCount();
    EXPECT_EQ(Spawn(17, Bullet({0, 50, -200}, {0, 0, 1})), nullptr) << "the shotgun's row 1 is missing";
    EXPECT_EQ(world.world->GetActorCount(), count);
    EXPECT_THROW(SHOT(&world.context, 1, 1.0f, 0, 0), EXCEPTION);
    try {
        SHOT shot(&world.context, 77, 1.0f, 0, 0);
    } catch (const EXCEPTION& e) {
        EXPECT_STREQ(e.GetText(), "SHOT : ShotInfo not found (ShotID=77)");
    }
}

// The fourth argument is the damage id. Zero means take it from the shot's row, which holds 1 in
// row 0 and 2 in row 40; a nonzero id is not checked against the Damage rows.
TEST_F(ShotWorld, ADamageIdOfZeroTakesTheRowsAndAnyOtherIsKept) {
    EXPECT_EQ(SHOT(&world.context, 0, 1.0f, 0, 3).GetDamageId(), 1);
    EXPECT_EQ(SHOT(&world.context, 0, 1.0f, 4444, 3).GetDamageId(), 4444) << "kept though no Damage row has it";
    EXPECT_EQ(SHOT(&world.context, 40, 1.0f, 0, 3).GetDamageId(), 2);
}

// ---- what the trace hits ----

TEST_F(ShotWorld, AFreeSegmentChangesNothing) {
    Add(testsupport::shotworld_Shooter, {0, 0, -300});
    shotworld_Target* target = Standing(0x407, 0, 10);
    SHOT* shot = Spawn(10, Bullet({0, 50, -200}, {0, 0, 1}));
    ASSERT_NE(shot, nullptr);
    // Something other than null, so that a trace which clears the result on a miss would be
    // noticed as well as one which sets it.
    auto* sentinel = reinterpret_cast<BASEWORLDACTOR*>(target);
    BASEWORLDACTOR* hit = sentinel;
    kvCollisionInfo collision{};
    collision.Impact = {1, 2, 3};
    collision.Ratio = 0.5f;
    // At x 100 the segment passes beside the target and ends at z 100, short of the wall. Even the
    // area bit does nothing, since a blast needs an impact to start from.
    EXPECT_EQ(shot->TraceImpact({100, 50, -200}, {100, 50, 100}, &hit, &collision, SHOT::HitDirect | SHOT::HitArea),
              0);
    EXPECT_EQ(hit, sentinel);
    EXPECT_FLOAT_EQ(collision.Impact.X, 1.0f);
    EXPECT_FLOAT_EQ(collision.Ratio, 0.5f);
    EXPECT_TRUE(target->forces.empty());
}

// Each case gives the flags by hand: 0x10 is the direct bit, 0x01 the area bit and 0x02 the inert
// bit. In the result 0x01 is a surface, 0x02 an actor, 0x04 direct damage done and 0x08 absorbed
// by water. Area damage does not set 0x04, so it has to be read from the forces the actors
// received.
TEST_F(ShotWorld, TheHitFlagsDecideWhatTheImpactDoes) {
    shotworld_Target* shooter = Add(testsupport::shotworld_Shooter, {0, 0, -300});
    // A target in front of the wall, one beside the floor impact, the platform's owner.
    shotworld_Target* target = Standing(0x407, 0, 10);
    shotworld_Target* near = Add(0x809, {600, 0, 600});
    shotworld_Target* owner = Add(0xC0A, {300, 0, 300});
    // Ties the platform's model to a world actor, so that hitting the model reports its owner as
    // the actor hit.
    kvWorld_ModelSetUserData(world.Model(1), owner);
    // Row 40: mass 100 and a blast radius of 200 for the area bit; the flags are the case's.
    SHOT* shot = Spawn(10, Bullet({0, 50, -200}, {0, 0, 1}));
    ASSERT_NE(shot, nullptr);
    SHOT area(&world.context, 40, 1.0f, 0, 0);
    // The next actor number of the same player: the low ten bits stay the shooter's, so damage
    // from this shot is applied in the shooter's name.
    area.SetId(shot->GetId() + (1u << 10));
    struct Case {
        const char* what;
        kvVector3 start, end;
        std::uint32_t flags;
        std::uint16_t result;
        BASEWORLDACTOR* hit;
        // How many pushes each actor receives. With the direct and area bits together the target
        // gets one, not two, because the area bit replaces the direct hit.
        std::size_t targetForces, nearForces;
    };
    const Case cases[] = {
        {"direct on an actor", {0, 50, -200}, {0, 50, 200}, 0x10, 0x07, target, 1, 0},
        {"direct and area: area only", {0, 50, -200}, {0, 50, 200}, 0x11, 0x03, target, 1, 0},
        {"inert: the actor is hit but not hurt", {0, 50, -200}, {0, 50, 200}, 0x12, 0x03, target, 0, 0},
        {"no damage bits", {0, 50, -200}, {0, 50, 200}, 0x00, 0x03, target, 0, 0},
        {"the wall", {50, 50, 100}, {50, 50, 300}, 0x10, 0x01, nullptr, 0, 0},
        {"area on the floor", {600, 50, 550}, {600, -5, 550}, 0x01, 0x01, nullptr, 0, 1},
        {"inert area on the floor: live", {600, 50, 550}, {600, -5, 550}, 0x03, 0x01, nullptr, 0, 1},
        {"inert area on a wall: no damage", {60, 50, 100}, {60, 50, 300}, 0x03, 0x01, nullptr, 0, 0},
        {"the platform's top gives its owner", {300, 50, 300}, {300, -5, 300}, 0x10, 0x03, owner, 0, 0},
        {"an inert shot on its side does not", {150, 4, 300}, {250, 4, 300}, 0x12, 0x01, nullptr, 0, 0},
        {"but a live one does", {150, 4, 300}, {250, 4, 300}, 0x10, 0x03, owner, 0, 0},
        {"water absorbs", {400, 100, -100}, {400, -5, -100}, 0x10, 0x08, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The actors live through all the cases, so their lists are emptied to make the counts
        // below belong to one case.
        for (shotworld_Target* actor : {shooter, target, near, owner}) {
            actor->forces.clear();
            actor->damages.clear();
        }
        BASEWORLDACTOR* hit = nullptr;
        kvCollisionInfo collision{};
        EXPECT_EQ(area.TraceImpact(c.start, c.end, &hit, &collision, c.flags), c.result);
        // The pointer starts as null, so for a bare wall or water this shows that no actor was
        // reported.
        EXPECT_EQ(hit, c.hit);
        EXPECT_EQ(target->forces.size(), c.targetForces);
        EXPECT_EQ(near->forces.size(), c.nearForces);
        for (const DAMAGEINFO& damage : target->damages)
            EXPECT_EQ(damage.DamageType, (c.flags & SHOT::HitArea) ? 3 : 2) << "area or direct";
        // The platform cases report the owner as hit, yet the damage bit stays clear: a model is
        // not its owner's body.
        EXPECT_TRUE(owner->forces.empty()) << "the owner of a model takes no direct damage";
        EXPECT_TRUE(shooter->forces.empty());
    }
}

TEST_F(ShotWorld, AnImpactInWaterStaysOnTheSurfaceAndElsewhereMovesOneUnitOut) {
    Add(testsupport::shotworld_Shooter, {0, 0, -300});
    SHOT* shot = Spawn(10, Bullet({0, 50, -200}, {0, 0, 1}));
    ASSERT_NE(shot, nullptr);
    kvCollisionInfo collision{};
    // Flags of 0 make this a pure trace. Water stops the shot even so, and the result is the
    // absorbed bit alone, without the surface bit. Null is accepted for the actor when the caller
    // does not need it.
    ASSERT_EQ(shot->TraceImpact({400, 100, -100}, {400, -5, -100}, nullptr, &collision, 0), SHOT::TraceAbsorbed);
    EXPECT_NEAR(collision.Impact.Y, 40.0f, 1e-3f);
    ASSERT_EQ(shot->TraceImpact({600, 100, -100}, {600, -5, -100}, nullptr, &collision, 0), SHOT::TraceSurface);
    // The floor is at y 0 and its normal points up, so moving one unit out along it gives y 1.
    // That keeps the point clear of the surface for whatever starts there, such as a blast.
    EXPECT_NEAR(collision.Impact.Y, 1.0f, 1e-3f);
    EXPECT_NEAR(collision.PlaneNormal.Y, 1.0f, 1e-5f);
}

// The segment starts inside the shot's own body and then meets the shooter, a sibling and the
// target, in that order. Which of them it stops at shows how far the filter reaches.
TEST_F(ShotWorld, WithoutTheFilterFlagTheShootersOwnBodiesArePassedThrough) {
    shotworld_Target* shooter = Add(testsupport::shotworld_Shooter, {0, 0, -100});
    Body(shooter, {-15, 0, -115}, {15, 75, -85});
    // Another actor of the same player (a second shot of it) stands behind the shooter.
    shotworld_Target* sibling = Add(0x405, {0, 0, -40});
    Body(sibling, {-15, 0, -55}, {15, 75, -25});
    shotworld_Target* target = Standing(0x407, 0, 10);
    SHOT* shot = Spawn(10, Bullet({0, 50, -200}, {0, 0, 1}));
    ASSERT_NE(shot, nullptr);
    // Encloses the start of the segment, so a trace that did not pass the shot itself would end at
    // once.
    Body(shot, {-5, 45, -205}, {5, 55, -195});
    BASEWORLDACTOR* hit = nullptr;
    kvCollisionInfo collision{};
    shot->TraceImpact({0, 50, -200}, {0, 50, 200}, &hit, &collision, SHOT::HitDirect);
    EXPECT_EQ(hit, target) << "the shooter's bodies and the shot's own are passed";
    // Without the direct bit there would be no damage, so the flag is added to it here, not put in
    // its place.
    shot->TraceImpact({0, 50, -200}, {0, 50, 200}, &hit, &collision, SHOT::HitDirect | SHOT::HitFilterSelf);
    EXPECT_EQ(hit, shooter) << "filter mode passes only the shot itself";
    EXPECT_TRUE(shooter->forces.empty() == false) << "and the shooter may hurt itself then";
}

// Three of the ids share the low ten bits 5: the shot, the shooter and the sibling 0x805. The
// plain filter passes through all three and stops at 6; with the filter flag only the very same
// actor is passed.
TEST_F(ShotWorld, TheFilterAsksTheWorldActorOfEachEngineActor) {
    testsupport::ForcesActor shotActor(&world.context, 0xC0001405u, 32, {0, 0, 0});
    testsupport::ForcesActor shooter(&world.context, 5, 4, {0, 0, 0});
    testsupport::ForcesActor sibling(&world.context, 0x805, 32, {0, 0, 0});
    testsupport::ForcesActor other(&world.context, 6, 4, {0, 0, 0});
    struct Case {
        const BASEWORLDACTOR* owner;
        bool hitPlain, hitFiltered;
    };
    const Case cases[] = {
        {nullptr, true, true},
        {&shotActor, false, false},
        {&shooter, false, true},
        {&sibling, false, true},
        {&other, true, true},
    };
    // Both filters are built for the same shot and differ only in their flags.
    const SHOTHITFILTER plain(&shotActor, SHOT::HitDirect), filtered(&shotActor, SHOT::HitFilterSelf);
    for (const Case& c : cases) {
        EXPECT_EQ(plain.Hits(c.owner), c.hitPlain) << (c.owner ? c.owner->GetId() : 0);
        EXPECT_EQ(filtered.Hits(c.owner), c.hitFiltered) << (c.owner ? c.owner->GetId() : 0);
    }
    // Models are always hit; an engine actor is judged by its world actor.
    EXPECT_EQ(SHOTHITFILTER::Test(world.Model(0), nullptr, const_cast<SHOTHITFILTER*>(&plain)), 1);
    kvActor* body = Body(&shooter, {0, 0, 0}, {1, 1, 1});
    EXPECT_EQ(SHOTHITFILTER::Test(nullptr, body, const_cast<SHOTHITFILTER*>(&plain)), 0);
    EXPECT_EQ(SHOTHITFILTER::Test(nullptr, body, const_cast<SHOTHITFILTER*>(&filtered)), 1);
    // The shooter is a local variable while the world belongs to the fixture, so its body has to
    // leave the world before the shooter goes out of scope.
    world.world->RemoveEngineActor(body);
}

// ---- the hit height ----

TEST_F(ShotWorld, TheHitHeightCountsThreesAboveTheOriginAndStopsAtTheLargestByte) {
    Add(testsupport::shotworld_Shooter, {0, 0, -300});
    // The fourth argument lifts the origin to y 100 and the fifth makes the body 1000 tall, so
    // heights far past the byte's range can be hit.
    shotworld_Target* target = Standing(0x407, 0, 10, 100.0f, 1000.0f);
    target->SetBox({-15, 0, -15}, {15, 1000, 15});
    SHOT* shot = Spawn(10, Bullet({0, 50, -200}, {0, 0, 1}));
    ASSERT_NE(shot, nullptr);
    struct Case {
        float y;
        int height;
    };
    // 900 above would wrap to 44 in a byte.
    const Case cases[] = {{150, 16}, {101.5, 0}, {500, 133}, {865, 255}, {1000, 255}};
    // Counted from the origin at 100: 1.5 / 3 rounds down to 0, 400 / 3 to 133, 765 / 3 is 255
    // exactly, and 900 / 3 = 300 is held at 255.
    for (const Case& c : cases) {
        target->damages.clear();
        kvCollisionInfo collision{};
        shot->TraceImpact({0, c.y, -200}, {0, c.y, 200}, nullptr, &collision, SHOT::HitDirect);
        ASSERT_EQ(target->damages.size(), 1u) << c.y;
        EXPECT_EQ(target->damages[0].Height, c.height) << c.y;
    }
    // Below the origin: 0. The body reaches down there.
    Standing(0x80B, 100, 10, 100.0f, 50.0f);
    auto* low = dynamic_cast<shotworld_Target*>(world.world->GetActor(0x80B));
    // Covers y 40 to 100, all below the origin. The ray at 60 is 40 under it; -13 stored in a byte
    // would read 243, a hit high above the head.
    Body(low, {85, 40, -5}, {115, 100, 25});
    kvCollisionInfo collision{};
    shot->TraceImpact({100, 60, -200}, {100, 60, 200}, nullptr, &collision, SHOT::HitDirect);
    ASSERT_EQ(low->damages.size(), 1u);
    EXPECT_EQ(low->damages[0].Height, 0);
}

// ---- the applier ----

TEST_F(ShotWorld, TheApplierIsTheShooterOrWhoActsForIt) {
    // The shooter is asked whether another actor acts for it. No answer and an answer of 0 both
    // keep the shooter, while an actor's id puts that actor in its place.
    shotworld_Target* shooter = Add(testsupport::shotworld_Shooter, {0, 0, -300});
    shotworld_Target* drone = Add(0x1009, {500, 0, 500});
    shotworld_Target* target = Standing(0x407, 0, 10);
    SHOT* shot = Spawn(10, Bullet({0, 50, -200}, {0, 0, 1}));
    ASSERT_NE(shot, nullptr);
    struct Case {
        std::optional<std::int32_t> answer;
        BASEWORLDACTOR* applier;
    };
    const Case cases[] = {
        {std::nullopt, shooter},  // not handled
        {0, shooter},
        {0x1009, drone},
        {0x7777, nullptr},  // an id of no actor: none, and the damage is still made
    };
    for (const Case& c : cases) {
        shooter->actsFor = c.answer;
        target->damages.clear();
        kvCollisionInfo collision{};
        // Only the damage bit is compared: it must be set even when the applier's id leads to no
        // actor.
        EXPECT_EQ(shot->TraceImpact({0, 50, -200}, {0, 50, 200}, nullptr, &collision, SHOT::HitDirect) &
                      SHOT::TraceDamaged,
                  SHOT::TraceDamaged);
        ASSERT_EQ(target->damages.size(), 1u);
        // The last case expects null, so code that receives a damage record has to cope with one
        // that has no applier.
        EXPECT_EQ(target->damages[0].Applier, c.applier);
    }
}

TEST_F(ShotWorld, AShotOfAPlayerWhoLeftHitsAndReportsButMakesNoDamage) {
    shotworld_Target* shooter = Add(testsupport::shotworld_Shooter, {0, 0, -300});
    shotworld_Target* target = Standing(0x407, 0, 10);
    shotworld_Target* near = Add(0x809, {600, 0, 600});
    SHOT* shot = Spawn(10, Bullet({0, 50, -200}, {0, 0, 1}));
    ASSERT_NE(shot, nullptr);
    // Removed and deleted while its shot lives on. From here the shot's id still names the player,
    // but the world has no actor for it, so the shooter must be looked up at each hit and may not
    // be found.
    world.world->RemoveActor(shooter);
    delete shooter;
    BASEWORLDACTOR* hit = nullptr;
    kvCollisionInfo collision{};
    // The actor is still reported, so the shot can end there; just the damage bit is missing.
    EXPECT_EQ(shot->TraceImpact({0, 50, -200}, {0, 50, 200}, &hit, &collision, SHOT::HitDirect),
              SHOT::TraceSurface | SHOT::TraceActor);
    EXPECT_EQ(hit, target);
    EXPECT_TRUE(target->forces.empty());
    // The same for a blast next to an actor: the floor is hit, and no push follows.
    EXPECT_EQ(shot->TraceImpact({600, 50, 550}, {600, -5, 550}, &hit, &collision, SHOT::HitArea), SHOT::TraceSurface);
    EXPECT_TRUE(near->forces.empty());
}

// ---- area damage ----

TEST_F(ShotWorld, AreaDamageReachesEveryActorInTheBlastRadiusWithItsShare) {
    shotworld_Target* shooter = Add(testsupport::shotworld_Shooter, {0, 0, -300});
    shotworld_Target* near = Add(0x809, {600, 0, 600});
    // At z 790 it is 240 from the impact at z 550, past the radius of 200.
    shotworld_Target* far = Add(0xC0B, {600, 0, 790});
    shotworld_Target* hidden = Add(0x100C, {50, 0, 260});  // behind the wall
    SHOT* shot = Spawn(10, Bullet({0, 50, -200}, {0, 0, 1}));
    ASSERT_NE(shot, nullptr);
    // The shot of row 40: mass 100, radius 200.
    SHOT area(&world.context, 40, 2.0f, 0, 12);
    area.SetId(shot->GetId() + (1u << 10));  // the shooter's too
    kvCollisionInfo collision{};
    EXPECT_EQ(area.TraceImpact({600, 50, 550}, {600, -5, 550}, nullptr, &collision, area.GetHitFlags()),
              SHOT::TraceSurface);
    ASSERT_EQ(near->damages.size(), 1u);
    EXPECT_EQ(near->damages[0].DamageType, 3);
    // A blast strikes no particular height, so its record carries 0.
    EXPECT_EQ(near->damages[0].Height, 0);
    EXPECT_EQ(near->damages[0].DmgID, 2);
    EXPECT_EQ(near->damages[0].WeaponID, 12);
    EXPECT_EQ(near->damages[0].Applier, shooter);
    ASSERT_EQ(near->forces.size(), 1u);
    // The aim point 30 above the actor is about 58 from the impact at y 1.
    const float distance = std::sqrt(50.0f * 50.0f + 29.0f * 29.0f);
    // The share falls evenly from 1 at the impact to 0 at the radius: (200 - 57.8) / 200 is about
    // 0.71.
    EXPECT_NEAR(near->forces[0].factor, (200.0f - distance) / 200.0f, 1e-3f);
    EXPECT_TRUE(far->forces.empty()) << "past the radius";
    EXPECT_TRUE(hidden->forces.empty());
    EXPECT_TRUE(shooter->forces.empty());
    // Area damage also from the wall, where nothing is hit.
    near->forces.clear();
    SHOT wallArea(&world.context, 40, 2.0f, 0, 12);
    // A further number of the same player, so the applier is again the shooter.
    wallArea.SetId(shot->GetId() + (2u << 10));
    // In front of the wall at z 200, while the hidden actor at z 260 stands behind it. Both are
    // well within 200 of this impact, so only the wall can explain that just one is hurt.
    shotworld_Target* byWall = Add(0x140D, {50, 0, 150});
    EXPECT_EQ(wallArea.TraceImpact({50, 50, 100}, {50, 50, 300}, nullptr, &collision, wallArea.GetHitFlags()),
              SHOT::TraceSurface);
    EXPECT_EQ(byWall->forces.size(), 1u);
    EXPECT_TRUE(hidden->forces.empty()) << "the wall shields it";
}

// ---- removal ----

TEST_F(ShotWorld, AShotQueuedForRemovalTwiceIsDeletedOnceAtTheFlush) {
    Add(testsupport::shotworld_Shooter, {0, 0, -300});
    SHOT* shot = Spawn(10, Bullet({0, 50, -200}, {0, 0, 1}));
    ASSERT_NE(shot, nullptr);
    // Kept because the shot is gone after the flush and the pointer may not be read then.
    const std::uint32_t id = shot->GetId();
    const std::size_t count = world.world->GetActorCount();
    EXPECT_FALSE(shot->IsFinished());
    // The second call must not queue the shot again, or the flush would delete it twice.
    shot->QueueRemoval();
    shot->QueueRemoval();
    EXPECT_TRUE(shot->IsFinished());
    EXPECT_EQ(world.world->GetActor(id), shot) << "deferred";
    world.world->FlushRemovals();
    EXPECT_EQ(world.world->GetActor(id), nullptr);
    // Exactly one less: the shooter stays, and the double request counted once.
    EXPECT_EQ(world.world->GetActorCount(), count - 1);
}

// ---- the light ----

class ShotLights : public ShotWorld {
protected:
    // Effects are on here, as lights need them. The settings belong to the shared config manager
    // and outlast the fixture, so their values are saved now and put back at the end.
    ShotLights() : ShotWorld(true, Rows()) {
        setting = GetConfigManager()->RegisterBool("game.misc.bigshotlights", true, "Big shot lights",
                                                   "Big shot lights");
        saved = *setting->GetValueBool();
        shadows = GetConfigManager()->RegisterBool("game.misc.shot-lights-cast-shadows", true,
                                                   "Shot lights cast shadows", "Shot lights cast shadows");
        savedShadows = *shadows->GetValueBool();
    }
    ~ShotLights() override {
        setting->SetInt(saved ? 1 : 0);
        shadows->SetInt(savedShadows ? 1 : 0);
    }
    static std::vector<testfiles::DefinitionRow> Rows() {
        std::vector<testfiles::DefinitionRow> rows = DefaultRows();
        // Row 100 + size has a light of that size, so a test picks its light through the shot id,
        // as in 104 for size 4.
        for (const int size : {1, 3, 4, 0})
            rows.push_back(ShotDefinitions::Row(100 + size, {{"DynamicLightRed", "200"},
                                                             {"DynamicLightGreen", "100"},
                                                             {"DynamicLightBlue", "50"},
                                                             {"DynamicLightSize", std::to_string(size)}}));
        return rows;
    }
    int ActiveLights() const { return world.engineWorld()->Lights->NumActive; }
    // The first slot in use, which is the shot's own as long as the test has no other light
    // burning.
    const DynamicLight* FirstLight() const {
        for (const DynamicLight& light : world.engineWorld()->Lights->Lights)
            if (light.Active) return &light;
        return nullptr;
    }

    ConfigImpl* setting = nullptr;
    ConfigImpl* shadows = nullptr;
    bool saved = true;
    bool savedShadows = true;
};

// Halving is done in whole numbers: 4 gives 2, 3 gives 1, and 1 gives 0, which means no light at
// all. A size of 0 gives none even with the setting on.
TEST_F(ShotLights, TheRowsLightSizeGivesTheRadiusHalvedWithoutBigShotLights) {
    struct Case {
        int size;
        bool big;
        float radius;  // 0: no light
    };
    const Case cases[] = {{1, false, 0}, {1, true, 1}, {3, false, 1}, {3, true, 3},
                          {4, false, 2}, {4, true, 4}, {0, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.big ? " big" : ""));
        setting->SetInt(c.big ? 1 : 0);
        const int before = ActiveLights();
        {
            // Lives only within this block, so the count after it shows that the destructor gives
            // the light's slot back.
            SHOT shot(&world.context, static_cast<std::uint16_t>(100 + c.size), 1.0f, 0, 0);
            EXPECT_EQ(shot.HasLight(), c.radius > 0);
            EXPECT_EQ(ActiveLights(), before + (c.radius > 0 ? 1 : 0));
            if (c.radius > 0) {
                const DynamicLight* light = FirstLight();
                ASSERT_NE(light, nullptr);
                EXPECT_FLOAT_EQ(light->Radius, c.radius);
                EXPECT_FLOAT_EQ(light->Colour[0], 200.0f);
                EXPECT_FLOAT_EQ(light->Colour[1], 100.0f);
                EXPECT_FLOAT_EQ(light->Colour[2], 50.0f);
                EXPECT_FLOAT_EQ(light->Colour[3], 255.0f);
                EXPECT_FLOAT_EQ(light->Pos.X, 0.0f) << "made before the family places the shot";
            }
        }
        EXPECT_EQ(ActiveLights(), before) << "the light goes with the shot";
    }
}

TEST_F(ShotLights, TheLightFollowsTheShotAndGoesWhenTheWorldDeletesIt) {
    Add(testsupport::shotworld_Shooter, {0, 0, -300});
    // Set before the light exists, so the first check sees the value taken at creation.
    shadows->SetInt(0);
    SHOT* shot = Spawn(10, [] {
        SHOTBULLETRECORD record;
        return WriteShotRecord(record, false);
    }());
    ASSERT_NE(shot, nullptr);
    EXPECT_FALSE(shot->HasLight()) << "row 0 has no light";
    // Updating does not create: without a light the call fails and leaves things alone.
    EXPECT_FALSE(shot->UpdateLight({1, 2, 3}));
    EXPECT_TRUE(shot->CreateLight(10, 20, 30, 40));
    ASSERT_EQ(ActiveLights(), 1);
    EXPECT_EQ(FirstLight()->CastShadow, 0) << "the setting read when the light is set";
    shadows->SetInt(1);
    // Moves the light and reads the shadow setting again, so a change in the options shows on a
    // shot already in flight. The radius stays as it was.
    EXPECT_TRUE(shot->UpdateLight({100, 20, -30}));
    EXPECT_FLOAT_EQ(FirstLight()->Pos.X, 100.0f);
    EXPECT_FLOAT_EQ(FirstLight()->Pos.Z, -30.0f);
    EXPECT_FLOAT_EQ(FirstLight()->Radius, 40.0f);
    EXPECT_EQ(FirstLight()->CastShadow, 1);
    EXPECT_TRUE(shot->CreateLight(1, 2, 3, 8)) << "a second call keeps the same slot";
    // Were a new slot taken, the old one would stay lit with nobody left to free it.
    EXPECT_EQ(ActiveLights(), 1);
    shot->QueueRemoval();
    world.world->FlushRemovals();
    EXPECT_EQ(ActiveLights(), 0);
}

// The colour and radius are stored before the light is asked for, so they can be read even when
// none is made.
TEST_F(ShotLights, WithEffectsOffThereIsNoLightButItsValuesAreKept) {
    world.context.effectsOn = 0;
    SHOT shot(&world.context, 104, 1.0f, 0, 0);
    EXPECT_FALSE(shot.HasLight());
    EXPECT_EQ(ActiveLights(), 0);
    EXPECT_FLOAT_EQ(shot.GetLightRadius(), 4.0f);
    EXPECT_FLOAT_EQ(shot.GetLightColour()[0], 200.0f);
    EXPECT_FLOAT_EQ(shot.GetLightColour()[3], 255.0f);
    EXPECT_FALSE(shot.CreateLight(1, 2, 3, 4));
    EXPECT_FALSE(shot.UpdateLight({0, 0, 0}));
    EXPECT_FALSE(shot.RemoveLight());
}

TEST_F(ShotLights, WhenEveryLightIsTakenTheShotHasNone) {
    // Takes slots until the world has none left to give, and keeps the pointers so that they can
    // be returned below.
    std::vector<DynamicLight*> taken;
    while (DynamicLight* light = kvWorld_AddLight(world.engineWorld())) taken.push_back(light);
    SHOT shot(&world.context, 104, 1.0f, 0, 0);
    // Running out of lights is not an error: the shot is built as usual and goes dark.
    EXPECT_FALSE(shot.HasLight());
    EXPECT_FALSE(shot.RemoveLight());
    for (DynamicLight* light : taken) kvWorld_RemoveLight(world.engineWorld(), light);
}

}  // namespace

namespace {

// ---- stream shots: the beams ----

class StreamShots : public ShotWorld {
protected:
    explicit StreamShots(bool effects = false) : ShotWorld(effects, Rows()) {}
    // The laser's row 29 and the lightning's 21: direct damage of mass 10.
    static std::vector<testfiles::DefinitionRow> Rows() {
        std::vector<testfiles::DefinitionRow> rows = DefaultRows();
        rows.push_back(ShotDefinitions::Row(21, {{"DamageId", "3"}, {"Mass", "10"}}));
        rows.push_back(ShotDefinitions::Row(29, {{"DamageId", "3"}, {"Mass", "10"}}));
        // Sorted by number, not by text, where 100 would come before 21. The two new rows were
        // added at the end and have to move to their places by id.
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            return std::stoi(a.at("EntryId")) < std::stoi(b.at("EntryId"));
        });
        return rows;
    }
    // Starts 100 in front of the shooter and points straight along z. The direction and the range
    // count only if the target is not found.
    static std::vector<std::byte> Beam(std::int32_t target, BYTE height = 20) {
        SHOTBULLETRECORD record;
        record.start = {0, 50, -200};
        record.direction = {0, 0, 1};
        record.targetId = target;
        record.targetHeight = height;
        record.factor = 2.0f;
        record.range = 2000.0f;
        record.damageId = testsupport::shotworld_Damage;
        record.weaponId = testsupport::shotworld_Weapon;
        return WriteShotRecord(record, false);
    }
    // Reports a spawn that failed but still returns null, so the callers check the pointer before
    // using it.
    STREAMSHOT* Fire(std::uint32_t typeId, std::int32_t target) {
        auto* beam = dynamic_cast<STREAMSHOT*>(Spawn(typeId, Beam(target)));
        EXPECT_NE(beam, nullptr);
        return beam;
    }
    // Advances in steps of 125 ms. The clock is the fixture's own and keeps running across calls,
    // so the world's time does not go backwards.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            ms += 125;
            world.world->Frame(ms);
        }
    }
    std::uint32_t ms = 50000;
};

TEST_F(StreamShots, ABeamIsTracedOnceDamagesItsTargetAndLeavesAfterItsDisplayTime) {
    // Brings the world to the clock's start, so the first frame lasts 125 ms and not the whole 50
    // seconds.
    world.world->SetTime(ms);
    shotworld_Target* shooter = Add(testsupport::shotworld_Shooter, {0, 0, -300});
    shotworld_Target* target = Standing(0x407, 0, 100);
    ASSERT_TRUE(shooter && target);
    for (const std::uint32_t typeId : {LASERSHOT::TypeId, LIGHTNINGSHOT::TypeId}) {
        SCOPED_TRACE(typeId);
        // Both beams are fired at the same target one after the other, so what the first left must
        // go.
        target->damages.clear();
        target->forces.clear();
        STREAMSHOT* beam = Fire(typeId, 0x407);
        ASSERT_NE(beam, nullptr);
        const std::uint32_t id = beam->GetId();
        EXPECT_FLOAT_EQ(beam->GetDisplayTime(), 0.3f);
        // Aimed at 60 above the target's origin; the box trace stops at walls only.
        EXPECT_NEAR(beam->GetBeamEnd().Z, 100.0f, 1e-3f);
        // The record's height of 20 is in steps of three units, which gives the 60.
        EXPECT_NEAR(beam->GetBeamEnd().Y, 60.0f, 1e-3f);
        // From the start at y 50 and z -200 to the aim at y 60 and z 100 it climbs 10 over 300, so
        // the record's level direction is not used.
        EXPECT_NEAR(beam->GetDirection().Y, 10.0f / std::sqrt(100.0f + 300.0f * 300.0f), 1e-5f);
        // Aim and end are settled at the spawn, but the damage waits for the first frame.
        EXPECT_TRUE(beam->IsPending());
        Frames(1);
        EXPECT_FALSE(beam->IsPending());
        ASSERT_EQ(target->damages.size(), 1u);
        EXPECT_EQ(target->damages[0].Applier, shooter);
        // The beam meets the body a little below 60, and a height taken from there would round
        // down to 19.
        EXPECT_EQ(target->damages[0].Height, 20) << "the record's, not the impact's";
        EXPECT_EQ(target->damages[0].DamageType, 2);
        ASSERT_EQ(target->forces.size(), 1u);
        EXPECT_FLOAT_EQ(target->forces[0].force, 10 * 0.05f);
        // Each frame takes 0.125 from the 0.3 s, the tracing frame included: 0.175, then 0.05,
        // then below 0, when the beam leaves.
        Frames(1);
        EXPECT_EQ(world.world->GetActor(id), beam) << "0.05 s still to show";
        Frames(1);
        EXPECT_EQ(world.world->GetActor(id), nullptr);
        EXPECT_EQ(target->damages.size(), 1u) << "traced once";
    }
}

TEST_F(StreamShots, AWallOrAnotherActorInTheWayLeavesEveryoneUnharmed) {
    world.world->SetTime(ms);
    Add(testsupport::shotworld_Shooter, {0, 0, -300});
    shotworld_Target* behind = Standing(0x408, 0, 300);  // beyond the wall at z 200
    STREAMSHOT* walled = Fire(LASERSHOT::TypeId, 0x408);
    ASSERT_NE(walled, nullptr);
    // The end is cut at the wall, so the damage trace along the beam cannot reach a target behind
    // it.
    EXPECT_LT(walled->GetBeamEnd().Z, 200.0f);
    Frames(3);  // shown, then gone
    EXPECT_TRUE(behind->damages.empty());

    shotworld_Target* target = Standing(0x407, 0, 100);
    shotworld_Target* between = Standing(0x409, 0, 0);
    ASSERT_NE(Fire(LIGHTNINGSHOT::TypeId, 0x407), nullptr);
    Frames(3);
    // A beam hurts only the actor it was aimed at. Whoever stands in between stops it and takes no
    // damage.
    EXPECT_TRUE(between->damages.empty()) << "not the target";
    EXPECT_TRUE(target->damages.empty()) << "the one in the way took the beam";

    // A target that does not exist: the record's direction for its range, to the wall.
    STREAMSHOT* free = Fire(LASERSHOT::TypeId, 0x555);
    ASSERT_NE(free, nullptr);
    // The lookup failed, so the id is replaced by the no-target value and no later step searches
    // for 0x555.
    EXPECT_EQ(free->GetTargetId(), SHOTBULLETRECORD::NoTarget);
    EXPECT_FLOAT_EQ(free->GetBeamEnd().X, 0.0f);
    // The range of 2000 would reach z 1800. Two actors still stand on this line at z 0 and 100,
    // and the box trace goes past both of them.
    EXPECT_NEAR(free->GetBeamEnd().Z, 198.0f, 0.2f) << "the box stops 2 before the wall";
    Frames(1);
    EXPECT_TRUE(between->damages.empty());
}

// What the beams draw, caught at the seam: the polygons of one visual step.
struct StreamPoly {
    std::vector<kvUserVertex> vertices;
    std::int32_t kind, flags;
    float scale;
};

class StreamLooks : public StreamShots {
protected:
    // Hands the sink this fixture's list as its user pointer, so the static function can reach it.
    StreamLooks() : StreamShots(true) { STREAMSHOT::SetPolySink(&StreamLooks::Sink, &polys); }
    // The sink is set for the class, not for one beam, so it must be cleared before the list it
    // points to is destroyed.
    ~StreamLooks() override { STREAMSHOT::SetPolySink(nullptr, nullptr); }
    static std::int32_t Sink(void* user, const kvUserVertex* vertices, std::int32_t count, kvBitmap*,
                             std::int32_t kind, std::int32_t flags, float scale) {
        // The vertices are copied, so they can be checked after the drawing step is over.
        static_cast<std::vector<StreamPoly>*>(user)->push_back(
            {std::vector<kvUserVertex>(vertices, vertices + count), kind, flags, scale});
        return 1;
    }
    // Runs the visual step alone. No frame passes, so the beam has not been traced yet and its
    // display time is untouched.
    void Draw() {
        kvTransform camera{};
        kvTransform_SetIdentity(&camera);
        world.world->PreRender(&camera, ms);
    }
    static void ExpectAt(const kvUserVertex& v, const kvVector3& at) {
        EXPECT_NEAR(v.X, at.X, 1e-3f);
        EXPECT_NEAR(v.Y, at.Y, 1e-3f);
        EXPECT_NEAR(v.Z, at.Z, 1e-3f);
    }
    std::vector<StreamPoly> polys;
};

TEST_F(StreamLooks, TheLaserDrawsItsLineFromTheEndAndTwoGlowsThere) {
    Add(testsupport::shotworld_Shooter, {0, 0, -300});
    Standing(0x407, 0, 100);
    STREAMSHOT* beam = Fire(LASERSHOT::TypeId, 0x407);
    ASSERT_NE(beam, nullptr);
    Draw();
    // One line and two glows, in that order, so the checks below can go by index.
    ASSERT_EQ(polys.size(), 3u);
    EXPECT_EQ(polys[0].kind, 4);
    EXPECT_EQ(polys[0].flags, 33);
    EXPECT_FLOAT_EQ(polys[0].scale, 9.0f);
    ASSERT_EQ(polys[0].vertices.size(), 2u);
    // The line runs from the far end back to the muzzle. Its alpha drops from 255 to 120 on the
    // way, which makes the beam brightest where it strikes.
    ExpectAt(polys[0].vertices[0], beam->GetBeamEnd());
    ExpectAt(polys[0].vertices[1], beam->GetPosition());
    EXPECT_EQ(polys[0].vertices[0].Red, 255.0f);
    EXPECT_EQ(polys[0].vertices[0].Green, 100.0f);
    EXPECT_EQ(polys[0].vertices[0].Alpha, 255.0f);
    EXPECT_EQ(polys[0].vertices[1].Alpha, 120.0f);
    for (std::size_t i : {std::size_t{1}, std::size_t{2}}) {
        EXPECT_EQ(polys[i].kind, 2);
        ASSERT_EQ(polys[i].vertices.size(), 1u);
        ExpectAt(polys[i].vertices[0], beam->GetBeamEnd());
    }
    EXPECT_FLOAT_EQ(polys[1].scale, 2.2f);
    EXPECT_FLOAT_EQ(polys[2].scale, 1.15f);
}

TEST_F(StreamLooks, TheLightningDrawsThreeJaggedBoltsOfEightPiecesEndingAtTheEnd) {
    Add(testsupport::shotworld_Shooter, {0, 0, -300});
    Standing(0x407, 0, 100);
    STREAMSHOT* beam = Fire(LIGHTNINGSHOT::TypeId, 0x407);
    ASSERT_NE(beam, nullptr);
    // Fixes the jitter, so each run draws the same bolts.
    SHOTVISUALRANDOM::Get().Seed(11);
    crt::srand(99);
    // The value the shared generator gives first after this seed. Seeded again and asked after the
    // drawing, it gives the same one only if the beam drew nothing from it.
    const int next = crt::rand();
    crt::srand(99);
    Draw();
    EXPECT_EQ(crt::rand(), next) << "the jitter is the shots' own";
    // One straight line, three bolts of eight pieces and two glows make 27 polygons.
    ASSERT_EQ(polys.size(), 1u + 3u * 8u + 2u);
    EXPECT_EQ(polys[0].vertices.at(0).Blue, 255.0f);
    EXPECT_EQ(polys[0].vertices.at(0).Red, 200.0f);
    const kvVector3 start = beam->GetPosition(), end = beam->GetBeamEnd();
    for (int bolt = 0; bolt < 3; ++bolt) {
        SCOPED_TRACE(bolt);
        for (int piece = 0; piece < 8; ++piece) {
            const StreamPoly& poly = polys.at(static_cast<std::size_t>(1 + bolt * 8 + piece));
            EXPECT_EQ(poly.kind, 4);
            EXPECT_FLOAT_EQ(poly.scale, 3.5f);
            ASSERT_EQ(poly.vertices.size(), 2u);
            // The first and the last point carry no jitter, so all three bolts meet at both ends
            // of the beam.
            if (piece == 0) ExpectAt(poly.vertices[0], start);
            if (piece == 7) ExpectAt(poly.vertices[1], end);
            if (piece > 0) {
                // The polygon just before this one: with the straight line at index 0, piece p of
                // a bolt is at 1 + bolt x 8 + p. Its second vertex must be this piece's first, or
                // the bolt would show gaps.
                const kvUserVertex& joint = polys.at(static_cast<std::size_t>(bolt * 8 + piece)).vertices.at(1);
                ExpectAt(poly.vertices[0], {joint.X, joint.Y, joint.Z});
            }
            if (piece < 7) {
                // Inner joints sit at even eighths of the beam and are moved by at most 10 on each
                // axis. For a beam from z -200 to 100 the first joint is within 10 of -162.5; the
                // extra 0.01 allows for rounding.
                const float share = static_cast<float>(piece + 1) / 8.0f;
                const kvUserVertex& joint = poly.vertices[1];
                EXPECT_LE(std::fabs(joint.X - (start.X + (end.X - start.X) * share)), 10.01f);
                EXPECT_LE(std::fabs(joint.Y - (start.Y + (end.Y - start.Y) * share)), 10.01f);
                EXPECT_LE(std::fabs(joint.Z - (start.Z + (end.Z - start.Z) * share)), 10.01f);
            }
        }
    }
    EXPECT_EQ(polys.back().kind, 2);
}

// The fixture is built with effects off by default. The sink notes whatever polygon arrives, so an
// empty list means that the beam was skipped before it drew.
TEST_F(StreamShots, WithEffectsOffTheBeamsDrawNothing) {
    std::vector<StreamPoly> polys;
    STREAMSHOT::SetPolySink(
        [](void* user, const kvUserVertex*, std::int32_t, kvBitmap*, std::int32_t kind, std::int32_t, float) {
            static_cast<std::vector<StreamPoly>*>(user)->push_back({{}, kind, 0, 0.0f});
            return 1;
        },
        &polys);
    Add(testsupport::shotworld_Shooter, {0, 0, -300});
    // The target's id belongs to no actor here, which does not matter: the beam is spawned all the
    // same and gets its end from the record's direction.
    ASSERT_NE(Fire(LASERSHOT::TypeId, 1022), nullptr);
    kvTransform camera{};
    kvTransform_SetIdentity(&camera);
    world.world->PreRender(&camera, ms);
    STREAMSHOT::SetPolySink(nullptr, nullptr);
    EXPECT_TRUE(polys.empty());
}

}  // namespace
