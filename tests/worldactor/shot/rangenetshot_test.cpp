// Range net shots spawned through the world manager from their launch and state records
// and flown by its frames: rockets at the wall with area damage to the actors there,
// grenades bouncing, burning their fuse and exploding, and copies that follow the state
// updates the world manager hands them from the network (tests/support/shotworld.h
// holds the world).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fx/particlesys.h"
#include "fx/polyfxsys.h"
#include "gamebase/worldmgr.h"
#include "net/connectionmgr.h"
#include "fx/recordedworldgfx.h"
#include "tests/support/camerashakes.h"
#include "tests/support/queuedpolys.h"
#include "tests/support/recordingsender.h"
#include "tests/support/shotworld.h"
#include "worldactor/shot/rangenetshot.h"
#include "worldactor/shot/shotrecords.h"

namespace {

using testsupport::ShotDefinitions;
using testsupport::shotworld_Damage;
using testsupport::shotworld_Shooter;
using testsupport::shotworld_Target;
using testsupport::shotworld_Weapon;

// Starts the world at 1000 ms, so shots are launched at 1.0 second and the times in the tests
// count from there.
class RangeWorld : public testsupport::ShotWorld {
protected:
    explicit RangeWorld(bool effects = false) : ShotWorld(effects, Rows()) { world.world->Frame(1000); }

    // The first number is the shot id of the row. Row 3's speed of 1000 is the thrust the first
    // rocket test expects, row 5 holds the light colour of the dummy shot's glow, and row 50 is
    // the one the custom shots name in their records.
    static std::vector<testfiles::DefinitionRow> Rows() {
        return {ShotDefinitions::Row(3, {{"DamageId", "2"}, {"Mass", "100"}, {"Radius", "200"}, {"Speed", "1000"},
                                         {"HitFlags", "17"}}),
                ShotDefinitions::Row(7, {{"DamageId", "2"}, {"Mass", "100"}, {"Radius", "200"}, {"Speed", "800"}}),
                ShotDefinitions::Row(5, {{"DamageId", "2"}, {"Mass", "100"}, {"Radius", "200"}, {"Speed", "600"},
                                         {"DynamicLightRed", "255"}, {"DynamicLightGreen", "60"},
                                         {"DynamicLightBlue", "40"}}),
                ShotDefinitions::Row(12, {{"DamageId", "2"}, {"Mass", "100"}, {"Radius", "200"}, {"Speed", "600"}}),
                ShotDefinitions::Row(32, {{"DamageId", "2"}, {"Mass", "100"}, {"Radius", "200"}, {"Speed", "600"}}),
                ShotDefinitions::Row(50, {{"DamageId", "2"}, {"Mass", "100"}, {"Radius", "200"}, {"Speed", "600"}})};
    }

    // Towards +Z at yaw 180.
    static SHOTRANGELAUNCHRECORD Launch(const kvVector3& at, const kvVector3& velocity, float factor = 1.5f) {
        // shotId is not set here. The tests with custom shots fill it in afterwards and write the
        // record with the flag that includes it.
        SHOTRANGELAUNCHRECORD record;
        record.position = at;
        record.velocity = velocity;
        record.pitch = 0.0f;
        record.yaw = 180.0f;
        record.factor = factor;
        record.damageId = shotworld_Damage;
        record.weaponId = shotworld_Weapon;
        return record;
    }
    // Writes the record without a shot id, so it suits the classes that do not expect one. The
    // cast gives null both when nothing was spawned and when the actor is of another kind, so the
    // tests check it before use.
    RANGENETSHOT* Fire(std::uint32_t typeId, const SHOTRANGELAUNCHRECORD& record) {
        return dynamic_cast<RANGENETSHOT*>(Spawn(typeId, WriteShotRecord(record, false)));
    }
    static kvVector3 V(const BASEWORLDACTOR* actor) {
        kvVector3 v{0, 0, 0};
        actor->GetVelocity(&v);
        return v;
    }
    // Asks by id because a shot's pointer is dead once the world has removed it. For this reason
    // the tests store GetId() before they run the frames.
    bool Alive(std::uint32_t id) const { return world.world->GetActor(id) != nullptr; }
    // Counts on from the world's last frame in whole steps and does not add a shorter one at the
    // end. From 2960 to 3100 in steps of 40 it runs 3000, 3040 and 3080 and then stops.
    void RunUntil(std::uint32_t untilMs, std::uint32_t stepMs = 20) {
        for (std::uint32_t at = world.world->GetLastFrameTime() + stepMs; at <= untilMs; at += stepMs)
            world.world->Frame(at);
    }
    // A type-17 update as it arrives: [17][u32 id][class][payload].
    std::int32_t Deliver(std::uint32_t id, BYTE networkClass, const std::vector<std::byte>& payload,
                         BYTE station = 3) {
        // Six bytes come before the payload: the type, four for the id and one for the class. A
        // state record of 41 bytes therefore travels as 47.
        std::vector<BYTE> bytes(6 + payload.size());
        bytes[0] = 17;
        std::memcpy(bytes.data() + 1, &id, 4);
        bytes[5] = networkClass;
        // An empty vector may give a null data pointer, which memcpy must not be handed even for
        // zero bytes.
        if (!payload.empty()) std::memcpy(bytes.data() + 6, payload.data(), payload.size());
        NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), station};
        return world.world->ProcessNetMessage(&message);
    }
    static std::vector<std::byte> State(const kvVector3& at, const kvVector3& velocity) {
        SHOTRANGESTATERECORD state;
        state.position = at;
        state.velocity = velocity;
        state.yaw = 180.0f;
        state.factor = 2.0f;
        state.damageId = shotworld_Damage;
        state.weaponId = shotworld_Weapon;
        return WriteShotRecord(state, false);
    }
    // A world without a polygon system counts as having no decals, so the same check also works
    // with effects off.
    std::size_t Decals() const {
        return world.world->GetPolyFxSystem() ? world.world->GetPolyFxSystem()->GetAdded().size() : 0;
    }
};

class RangeEffects : public RangeWorld {
protected:
    RangeEffects() : RangeWorld(true) {}
};

// ---- rockets ----

TEST_F(RangeWorld, RocketThrustsIntoTheWallAndItsBlastDamagesTheActorsBesideIt) {
    // The wall stands at Z 200, so the blast happens near (50, 60, 200). The actor at (90, 0, 160)
    // is about 82 away from it, inside the row's radius of 200; the one at X 600 is 550 away along
    // X alone.
    Add(shotworld_Shooter, {0, 0, -300});
    shotworld_Target* beside = Add(20, {90, 0, 160});
    shotworld_Target* far = Add(21, {600, 0, 150});
    RANGENETSHOT* rocket = Fire(ROCKET::ClassId, Launch({50, 60, 0}, {0, 0, 200}));
    ASSERT_NE(rocket, nullptr);
    const std::uint32_t id = rocket->GetId();
    EXPECT_TRUE(rocket->IsLaunched());
    EXPECT_NEAR(static_cast<ROCKET*>(rocket)->GetThrust().Z, 1000.0f, 1e-2f);

    world.world->Frame(1020);
    // Thrust and wobble both act on the first step.
    const float angle = 10.0f;
    // For one step of 0.02 s: 200 at launch, plus 1000 * 0.02 = 20 of thrust, minus 4 * sin(10).
    // The angle is in radians and its sine is about -0.544, so Z comes to about 222.18 and X to
    // about -2.18.
    EXPECT_NEAR(V(rocket).Z, 200.0f + 1000.0f * 0.02f - 4.0f * std::sin(angle), 1e-2f);
    EXPECT_NEAR(V(rocket).X, 4.0f * std::sin(angle), 1e-3f);
    // The previous position is where the last step began, here the launch point. The drawing code
    // places the shot between it and the current position.
    EXPECT_NEAR(rocket->GetPreviousPosition().Z, 0.0f, 1e-3f);
    EXPECT_GT(rocket->GetPosition().Z, 0.0f);

    // With thrust, the way to the wall follows 200t + 500t² = 200, which gives roughly 0.46 s, so
    // a full second of frames is ample.
    RunUntil(2000);
    EXPECT_FALSE(Alive(id));
    ASSERT_FALSE(beside->damages.empty());
    EXPECT_EQ(beside->damages.front().DmgID, shotworld_Damage);
    EXPECT_TRUE(far->damages.empty());
}

TEST_F(RangeWorld, StateRecordCarriesTheFactorByteCappedAndReadsBackWhatWasWritten) {
    RANGENETSHOT* rocket = Fire(ROCKET::ClassId, Launch({1, 2, 3}, {4, 5, 6}, 30.0f));
    ASSERT_NE(rocket, nullptr);
    BYTE out[64] = {};
    // A buffer of 40 is one byte short of the record's 41. The call reports 0 instead of writing a
    // part of it.
    EXPECT_EQ(rocket->WriteState(out, 40), 0);
    ASSERT_EQ(rocket->WriteState(out, sizeof out), 41);
    // The factor travels as tenths in a single byte: 30.0 would be 300, which does not fit, so it
    // stops at 255.
    EXPECT_EQ(out[38], 255);
    SHOTRANGESTATERECORD back;
    ASSERT_TRUE(ReadShotRecord(std::span<const std::byte>(reinterpret_cast<const std::byte*>(out), 41), &back));
    EXPECT_FLOAT_EQ(back.position.Z, 3.0f);
    EXPECT_FLOAT_EQ(back.velocity.X, 4.0f);
    EXPECT_FLOAT_EQ(back.yaw, 180.0f);
    EXPECT_EQ(back.weaponId, shotworld_Weapon);
}

// ---- grenades ----

TEST_F(RangeWorld, GrenadeThrownStraightAtTheWallBouncesBackAndItsFrameEnds) {
    // No X extent: a bounce measured along X alone would never use up its sub-step.
    RANGENETSHOT* grenade = Fire(GRENADE::ClassId, Launch({50, 100, 150}, {0, 0, 2000}));
    ASSERT_NE(grenade, nullptr);
    // At 2000 a second this step covers 200 units, yet the wall is only 50 away, so the bounce and
    // the flight back both fall within one Update. The clock moves from 1.0 to 1.1 and the fuse
    // from 2.0 to 1.9, bounce or not.
    grenade->Update(1.0f, 0.1f);
    EXPECT_LT(V(grenade).Z, 0.0f);
    EXPECT_LT(grenade->GetPosition().Z, 200.0f);
    EXPECT_TRUE(std::isfinite(grenade->GetPosition().X) && std::isfinite(grenade->GetPosition().Y));
    EXPECT_NEAR(grenade->GetClock(), 1.1f, 1e-4f);
    EXPECT_NEAR(static_cast<GRENADE*>(grenade)->GetFuse(), 1.9f, 1e-4f);
    EXPECT_FALSE(grenade->IsFinished());
}

TEST_F(RangeWorld, GrenadeTouchingAnActorExplodesWhileItsFuseBurns) {
    Add(shotworld_Shooter, {0, 0, -300});
    // The grenade covers the 100 units to this actor in about 0.1 s and the run lasts 0.3 s, while
    // the fuse burns for 2 s. The explosion can therefore only come from the touch.
    shotworld_Target* target = Standing(20, 50, 100);
    RANGENETSHOT* grenade = Fire(GRENADE::ClassId, Launch({50, 40, 0}, {0, 0, 1000}));
    ASSERT_NE(grenade, nullptr);
    const std::uint32_t id = grenade->GetId();
    RunUntil(1300);
    EXPECT_FALSE(Alive(id));
    ASSERT_FALSE(target->damages.empty());
    EXPECT_EQ(target->damages.front().DmgID, shotworld_Damage);
    EXPECT_EQ(target->damages.front().DamageType, 3);
}

TEST_F(RangeWorld, FreeGrenadeBurstsInTheAirWhenItsFuseRunsOut) {
    Add(shotworld_Shooter, {0, 0, -300});
    shotworld_Target* below = Standing(20, 0, 0);
    // Dropped from rest at a height of 3500, so that the two-second fuse ends before the fall
    // does.
    RANGENETSHOT* grenade = Fire(GRENADE::ClassId, Launch({0, 3500, 0}, {0, 0, 0}));
    ASSERT_NE(grenade, nullptr);
    const std::uint32_t id = grenade->GetId();
    RunUntil(2960, 40);
    // 2960 is the last frame before the fuse, lit at 1000, runs out at 3000. The height check
    // makes sure that the grenade is still in the air and has not ended on the floor.
    ASSERT_TRUE(Alive(id));
    EXPECT_GT(grenade->GetPosition().Y, 100.0f);
    RunUntil(3100, 40);
    EXPECT_FALSE(Alive(id));
    EXPECT_TRUE(below->damages.empty());
}

TEST_F(RangeEffects, GrenadeFallingIntoWaterVanishesWithoutDamageOrEffects) {
    Add(shotworld_Shooter, {0, 0, -300});
    // Stands 40 units to the side of the falling grenade, well within a blast radius of 200, so an
    // explosion in the water could not miss it.
    shotworld_Target* beside = Add(20, {400, 40, -60});
    RANGENETSHOT* grenade = Fire(GRENADE::ClassId, Launch({400, 100, -100}, {0, -300, 0}));
    ASSERT_NE(grenade, nullptr);
    const std::uint32_t id = grenade->GetId();
    // Counted after the launch, so that effects made along with the grenade do not count against
    // its end in the water.
    const std::size_t effects = testsupport::shotworld_Effects().size();
    RunUntil(1400);
    EXPECT_FALSE(Alive(id));
    EXPECT_TRUE(beside->damages.empty());
    EXPECT_EQ(Decals(), 0u);
    EXPECT_EQ(testsupport::shotworld_Effects().size(), effects);
}

// A hard knock against the wall sounds the bounce (sound 16 of the weapons' group, range
// 250) with a puff of dust where the grenade starts again; a soft one is silent.
TEST_F(RangeEffects, AGrenadeKnockingHardAgainstTheWallSoundsItsBounceASoftOneDoesNot) {
    const struct {
        const char* name;
        float speed;
        float z;
        float dt;
        bool heard;
    } cases[] = {{"hard", 2000.0f, 150.0f, 0.1f, true}, {"soft", 300.0f, 190.0f, 0.04f, false}};
    // Both throws reach the wall at Z 200 within a single Update: the hard one would get to 150 +
    // 2000 * 0.1 = 350, the soft one to 190 + 300 * 0.04 = 202. What differs between them is the
    // force of the knock.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The effect recorder is shared and has to be emptied for each case. The particle list
        // keeps growing, so its length is noted and counting starts from there.
        testsupport::shotworld_Effects().clear();
        const std::size_t dust = world.world->GetParticleSystem()->GetAdded().size();
        RANGENETSHOT* grenade = Fire(GRENADE::ClassId, Launch({50, 100, c.z}, {0, 0, c.speed}));
        ASSERT_NE(grenade, nullptr);
        grenade->Update(1.0f, c.dt);
        ASSERT_LT(V(grenade).Z, 0.0f) << "it bounced";
        const auto sounds = testsupport::shotworld_Made("SOUNDFX");
        ASSERT_EQ(sounds.size(), c.heard ? 1u : 0u);
        const auto& added = world.world->GetParticleSystem()->GetAdded();
        std::size_t puffs = 0;
        for (std::size_t i = dust; i < added.size(); ++i) puffs += added[i].kind == 7 ? 1 : 0;
        EXPECT_EQ(puffs, c.heard ? 1u : 0u);
        // The grenade is taken out and one frame run, so that the next case does not start with
        // this one still bouncing in the world.
        grenade->QueueRemoval();
        world.world->Frame(world.world->GetLastFrameTime() + 20);
        if (!c.heard) continue;
        const std::vector<GFXARGUMENT>& made = sounds[0]->GetArguments();
        ASSERT_GE(made.size(), 5u);
        // Reading an argument by type checks the type as well: a number stored in another width
        // would make the read throw.
        EXPECT_EQ(std::get<std::uint16_t>(made[0]), 16) << "the bounce";
        EXPECT_EQ(std::get<std::uint16_t>(made[1]), 5) << "the weapons' group";
        EXPECT_EQ(std::get<std::uint8_t>(made[2]), 1) << "where it happens";
        EXPECT_EQ(std::get<float>(made[4]), 250.0f);
    }
}

TEST_F(RangeWorld, CustomGrenadeLandingWhileItsFuseBurnsDealsItsBlastOnce) {
    Add(shotworld_Shooter, {0, 0, -300});
    // The grenade lands near (50, 0, 100), about 50 away from this actor. The run ends after 0.5
    // s, long before the fuse would, so the landing alone sets it off.
    shotworld_Target* beside = Add(20, {90, 0, 130});
    SHOTRANGELAUNCHRECORD record = Launch({50, 100, 100}, {0, -100, 0});
    // A custom shot takes its definition from this id, so the record is written with the id
    // included and Fire cannot be used.
    record.shotId = 50;
    auto* grenade = dynamic_cast<CUSTOMGRENADESHOT*>(Spawn(CUSTOMGRENADESHOT::ClassId, WriteShotRecord(record, true)));
    ASSERT_NE(grenade, nullptr);
    const std::uint32_t id = grenade->GetId();
    RunUntil(1500);
    EXPECT_FALSE(Alive(id));
    // The floor makes the trace live: it deals the blast, the explosion does not again.
    ASSERT_EQ(beside->damages.size(), 1u);
    EXPECT_EQ(beside->damages[0].DamageType, 3);
}

TEST_F(RangeEffects, TankGrenadeKeepsItsModelHiddenForItsFirstTenthOfASecond) {
    auto* grenade = dynamic_cast<TANKGRENADE*>(Fire(TANKGRENADE::ClassId, Launch({-300, 500, -400}, {0, 0, 0})));
    ASSERT_NE(grenade, nullptr);
    EXPECT_FALSE(grenade->ModelShownAt(1.0f));
    EXPECT_FALSE(grenade->ModelShownAt(1.09f));
    // The end of the hidden time is inclusive: launched at 1.0, the model is still hidden at 1.09
    // and shown at exactly 1.1.
    EXPECT_TRUE(grenade->ModelShownAt(1.1f));
    grenade->PreRender(1.0f, 0.05f);  // with or without a model to place
}

// ---- updates from the network ----

TEST_F(RangeWorld, MirroredRocketIsBuiltFromItsFirstUpdateAndFollowsTheNext) {
    const std::uint32_t id = 0x80000405u;
    // No actor has this id yet, so the world builds the rocket from the class byte and the state
    // record in the message.
    EXPECT_EQ(Deliver(id, ROCKET::ClassId, State({0, 60, 0}, {0, 0, 100})), 1);
    auto* copy = dynamic_cast<ROCKET*>(world.world->GetActor(id));
    ASSERT_NE(copy, nullptr);
    // A rocket made from a state record counts as not launched, unlike one that Fire makes from a
    // launch record, and it starts with the fixed reserve.
    EXPECT_FALSE(copy->IsLaunched());
    EXPECT_FLOAT_EQ(copy->GetReserve(), RANGENETSHOT::StateReserve);

    // The same id now exists, so the record moves the rocket that is there. The pointer taken
    // above stays valid.
    EXPECT_EQ(Deliver(id, ROCKET::ClassId, State({-100, 70, 20}, {0, 0, 300})), 1);
    EXPECT_FLOAT_EQ(copy->GetPosition().X, -100.0f);
    EXPECT_FLOAT_EQ(V(copy).Z, 300.0f);

    // Too short, and not finite: nothing changes.
    EXPECT_EQ(Deliver(id, ROCKET::ClassId, {}), 1);
    std::vector<std::byte> bad = State({5, 5, 5}, {0, 0, 0});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The record keeps its full length, so only a test for finite values can turn it away. The
    // length check would let it through.
    std::memcpy(bad.data() + 16, &nan, 4);
    EXPECT_EQ(Deliver(id, ROCKET::ClassId, bad), 1);
    std::vector<std::byte> shortRecord(State({5, 5, 5}, {0, 0, 0}));
    // One byte short of the 41 that a rocket's state needs, the closest length that must be
    // refused.
    shortRecord.resize(40);
    EXPECT_EQ(Deliver(id, ROCKET::ClassId, shortRecord), 1);
    // One check after the three bad updates covers them together: each would have moved the rocket
    // to X 5 or changed its velocity had it been read even in part.
    EXPECT_FLOAT_EQ(copy->GetPosition().X, -100.0f);
    EXPECT_FLOAT_EQ(V(copy).Y, 0.0f);

    // It flies on from there.
    world.world->Frame(1020);
    // From Z 20 at 300 a second, one frame of 20 ms brings it to about 26.
    EXPECT_GT(copy->GetPosition().Z, 20.0f);
}

TEST_F(RangeWorld, CustomShotRefusesAStateRecordWithoutItsShotId) {
    SHOTRANGELAUNCHRECORD record = Launch({50, 60, 0}, {0, 0, 0});
    record.shotId = 50;
    auto* shot = dynamic_cast<RANGENETSHOT*>(Spawn(CUSTOMNETSHOT::ClassId, WriteShotRecord(record, true)));
    ASSERT_NE(shot, nullptr);
    // A custom shot's state is the usual 41 bytes followed by the two of its shot id, 43 in all.
    std::vector<BYTE> state(43);
    const std::vector<std::byte> written = WriteShotRecord(SHOTRANGESTATERECORD{{7, 8, 9}}, true);
    std::memcpy(state.data(), written.data(), written.size());
    // 41 bytes would be a complete record for a rocket, and 42 holds half of the id. Both are
    // refused before anything is read, so the position stays at the launch point.
    EXPECT_EQ(shot->ReadState(state.data(), 41), 0);
    EXPECT_EQ(shot->ReadState(state.data(), 42), 0);
    EXPECT_FLOAT_EQ(shot->GetPosition().X, 50.0f);
    // The call needs all 43 bytes but returns 41, so a caller must not take the result for the
    // length of the record.
    EXPECT_EQ(shot->ReadState(state.data(), 43), 41);
    EXPECT_FLOAT_EQ(shot->GetPosition().X, 7.0f);
    BYTE out[64];
    EXPECT_EQ(shot->WriteState(out, 42), 0);
    EXPECT_EQ(shot->WriteState(out, sizeof out), 43);
    std::uint16_t shotId = 0;
    std::memcpy(&shotId, out + 41, 2);
    // The state read above was given no shot id, yet 50 is written: the shot sends the id it was
    // launched with.
    EXPECT_EQ(shotId, 50);
}

TEST_F(RangeWorld, AuthorityKeepsItsOwnRocketAgainstAnotherStationsUpdate) {
    // Set before the shot is fired, so that the rocket is the server's own from the start.
    world.context.isServer = 1;
    RANGENETSHOT* rocket = Fire(ROCKET::ClassId, Launch({50, 60, 0}, {0, 0, 200}));
    ASSERT_NE(rocket, nullptr);
    // The message is accepted with 1 but the record is ignored, so a remote station cannot move a
    // rocket that this world has authority over.
    EXPECT_EQ(Deliver(rocket->GetId(), ROCKET::ClassId, State({-900, 900, -900}, {0, 0, 0})), 1);
    EXPECT_FLOAT_EQ(rocket->GetPosition().X, 50.0f);
    EXPECT_FLOAT_EQ(V(rocket).Z, 200.0f);
}

TEST_F(RangeWorld, ServersRocketUpdateBuildsAFlyingCopyInTheClientsWorldAndBothEndAtTheWall) {
    testsupport::RecordingSender sender;
    world.context.sessionManager = &sender;
    world.context.isServer = 1;
    RANGENETSHOT* rocket = Fire(ROCKET::ClassId, Launch({50, 60, 0}, {0, 0, 200}, 2.5f));
    ASSERT_NE(rocket, nullptr);
    const std::uint32_t id = rocket->GetId();
    ASSERT_TRUE(rocket->SendUpdate(3));
    // Taken off once the packet has been recorded. The sender is a local of this test and would be
    // gone while the fixture's context still pointed to it, and the frames below need not send
    // anything.
    world.context.sessionManager = nullptr;
    ASSERT_EQ(sender.sent.size(), 1u);
    const std::vector<BYTE>& update = sender.sent[0].bytes;
    ASSERT_EQ(update.size(), 6u + 41u);
    EXPECT_EQ(sender.sent[0].stations, std::vector<BYTE>{3});
    std::uint32_t sentId = 0;
    std::memcpy(&sentId, update.data() + 1, 4);
    EXPECT_EQ(update[0], 17);
    EXPECT_EQ(sentId, id);
    EXPECT_EQ(update[5], ROCKET::ClassId);
    // Byte 44 of the message is byte 38 of the record, after six of header. 2.5 goes out as 25 and
    // comes back as 2.5 in the client's copy.
    EXPECT_EQ(update[6 + 38], 25) << "factor x 10";

    // The client's world makes the rocket from those bytes through its net path.
    testsupport::ForcesWorld client(testsupport::shotworld_Source(), false);
    // The client's clock has to start at the same 1000 ms, or the two flights would not line up
    // frame by frame.
    client.world->Frame(1000);
    // A copy is needed because the update is const here and the message takes a pointer to bytes
    // that may be changed.
    std::vector<BYTE> bytes = update;
    NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), 1};
    EXPECT_EQ(client.world->ProcessNetMessage(&message), 1);
    auto* copy = dynamic_cast<ROCKET*>(client.world->GetActor(id));
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(copy->GetPosition().X, 50.0f);
    EXPECT_FLOAT_EQ(copy->GetDamageFactor(), 2.5f);
    // Both worlds are stepped with the same times, so the paths agree without another update:
    // thrust and wobble follow from the state and the clock.
    for (std::uint32_t at = 1020; at <= 2000; at += 20) {
        world.world->Frame(at);
        client.world->Frame(at);
        // The copy is freed with its actor, so both pointers are read only while the client still
        // has the id.
        if (client.world->GetActor(id)) {
            EXPECT_NEAR(copy->GetPosition().Z, rocket->GetPosition().Z, 1e-2f) << at;
        }
    }
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(client.world->GetActor(id), nullptr);
}

TEST_F(RangeWorld, EveryRangeClassFliesToTheWallAndEndsThereWithItsBlast) {
    Add(shotworld_Shooter, {0, 0, -300});
    const struct {
        std::uint32_t typeId;
        kvVector3 velocity;
    } cases[] = {{ROCKET::ClassId, {0, 0, 200}},  {MINIROCKET::ClassId, {0, 0, 200}},
                 {DUMMYSHOT::ClassId, {0, 0, 0}}, {RAYGUNCANNONSHOT::ClassId, {0, 0, 0}},
                 {TANKGRENADE::ClassId, {0, 0, 800}}, {CUSTOMNETSHOT::ClassId, {0, 0, 0}},
                 {GRENADE::ClassId, {0, 0, 800}}, {CUSTOMGRENADESHOT::ClassId, {0, 100, 800}}};
    // Each case gets a fresh target under a new id, so damage seen there can only come from that
    // case's shot.
    std::uint32_t targetId = 20;
    for (const auto& c : cases) {
        shotworld_Target* beside = Add(targetId++, {90, 0, 160});
        SHOTRANGELAUNCHRECORD record = Launch({50, 60, 100}, c.velocity);
        record.shotId = 50;
        // Only these two classes expect a shot id at the end of the record; the others get the
        // shorter form, although shotId is filled in for each case.
        const bool custom = c.typeId == CUSTOMNETSHOT::ClassId || c.typeId == CUSTOMGRENADESHOT::ClassId;
        auto* shot = dynamic_cast<RANGENETSHOT*>(Spawn(c.typeId, WriteShotRecord(record, custom)));
        ASSERT_NE(shot, nullptr) << c.typeId;
        EXPECT_EQ(shot->GetClassId(), c.typeId);
        const std::uint32_t id = shot->GetId();
        // 2.5 s is longer than the two-second fuse, so even a grenade that keeps bouncing has
        // ended by then.
        RunUntil(world.world->GetLastFrameTime() + 2500);
        EXPECT_FALSE(Alive(id)) << c.typeId;
        EXPECT_FALSE(beside->damages.empty()) << c.typeId;
        world.world->QueueRemoveActor(beside);
        // Removal is only queued by the line before. This frame carries it out, so the old target
        // is gone when the next one is added.
        RunUntil(world.world->GetLastFrameTime() + 20);
    }
}

TEST_F(RangeWorld, ServerSendsToTheAreasHoldingTheShotAndRelaysAMirroredShotsUpdateToTheOthers) {
    testsupport::RecordingSender sender;
    world.context.sessionManager = &sender;
    world.context.isServer = 1;
    WORLDGRID* grid = world.world->GetWorldGrid();
    // Both areas cover the whole space the test uses, so each shot is in both, and stations 3 and
    // 4 both have to hear of it.
    grid->SetArea(3, -10000, 10000, -10000, 10000, -10000, 10000);
    grid->SetArea(4, -10000, 10000, -10000, 10000, -10000, 10000);
    grid->SetAreaActive(3, true);
    grid->SetAreaActive(4, true);
    sender.sent.clear();

    RANGENETSHOT* rocket = Fire(ROCKET::ClassId, Launch({50, 60, 0}, {0, 0, 200}));
    ASSERT_NE(rocket, nullptr);
    // Throws away what the launch itself sent, so that the packet checked next is the update
    // alone.
    sender.sent.clear();
    // 255 stands for no single station: the packet goes once, addressed to the stations of the
    // areas that hold the shot.
    ASSERT_TRUE(rocket->SendUpdate(255));
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].stations, (std::vector<BYTE>{3, 4}));
    EXPECT_EQ(sender.sent[0].flags, 4);
    EXPECT_EQ(sender.sent[0].bytes.size(), 47u);

    // A client's shot, mirrored here: its update goes on to the other area's station.
    const std::uint32_t id = 0x80000403u;
    // The first update builds the mirrored shot. The list is cleared after it, so that the relay
    // is checked on an update to a shot that already exists.
    EXPECT_EQ(Deliver(id, ROCKET::ClassId, State({0, 60, 0}, {0, 0, 100}), 3), 1);
    ASSERT_NE(world.world->GetActor(id), nullptr);
    sender.sent.clear();
    EXPECT_EQ(Deliver(id, ROCKET::ClassId, State({10, 60, 0}, {0, 0, 100}), 3), 1);
    ASSERT_EQ(sender.sent.size(), 1u);
    // Station 3 sent the update and is left out, as it already knows where its own shot is.
    EXPECT_EQ(sender.sent[0].stations, std::vector<BYTE>{4});
    // The server's own rocket: a forged update is neither read nor relayed.
    sender.sent.clear();
    EXPECT_EQ(Deliver(rocket->GetId(), ROCKET::ClassId, State({-900, 60, 0}, {0, 0, 0}), 3), 1);
    EXPECT_TRUE(sender.sent.empty());
    // The sender is a local and dies before the fixture's world does, so the context must not keep
    // its address.
    world.context.sessionManager = nullptr;
}

TEST_F(RangeWorld, ShotsStillInFlightGoWithTheWorld) {
    // Ids are stamped with the spawn time: one shot per hundredth of a second.
    ASSERT_NE(Spawn(ROCKET::ClassId, WriteShotRecord(Launch({-300, 60, -400}, {0, 0, 10}), false)), nullptr);
    ASSERT_NE(Spawn(GRENADE::ClassId, WriteShotRecord(Launch({0, 500, -400}, {0, 0, 0}), false), shotworld_Shooter,
                    1.01f),
              nullptr);
    ASSERT_NE(Spawn(DUMMYSHOT::ClassId, WriteShotRecord(Launch({0, 60, -400}, {0, 0, 0}), false), shotworld_Shooter,
                    1.02f),
              nullptr);
    world.world->Frame(1020);
    std::size_t flying = 0;
    world.world->ForEachActor([&](BASEWORLDACTOR* a) { flying += dynamic_cast<RANGENETSHOT*>(a) ? 1 : 0; });
    // The test ends here on purpose with three shots still in the air: the fixture's teardown has
    // to free them together with the world.
    EXPECT_EQ(flying, 3u);
}

// ---- effects ----

TEST_F(RangeEffects, RocketAtTheWallLeavesAScorchAndShakesThePlayersCamera) {
    Add(shotworld_Shooter, {0, 0, -300});
    auto* player = new testsupport::ShakenPlayer(&world.context, 30, 0, kvVector3{0, 0, -200});
    ASSERT_TRUE(world.world->AddActor(player));
    // The shake goes to the actor the local user controls, so the player has to be set here as
    // well as added to the world.
    world.context.controlledActor = player;
    RANGENETSHOT* rocket = Fire(ROCKET::ClassId, Launch({50, 60, 0}, {0, 0, 200}));
    ASSERT_NE(rocket, nullptr);
    const std::uint32_t id = rocket->GetId();
    RunUntil(2000);
    // The world owns the player, so the borrowed pointer is taken out of the context before the
    // two come down.
    world.context.controlledActor = nullptr;
    EXPECT_FALSE(Alive(id));
    EXPECT_GE(Decals(), 1u);
    // One blast gives one shake. The third value recorded with it lies within 2 of 200, the Z of
    // the wall.
    ASSERT_EQ(player->shakes.size(), 1u);
    EXPECT_FLOAT_EQ(player->shakes[0][3], 600.0f);
    EXPECT_FLOAT_EQ(player->shakes[0][4], 11.0f);
    EXPECT_NEAR(player->shakes[0][2], 200.0f, 2.0f);
}

TEST_F(RangeEffects, RocketDrawsItsLightFlashAndSmokeTrailAtTheInterpolatedPoint) {
    RANGENETSHOT* rocket = Fire(ROCKET::ClassId, Launch({-300, 60, -400}, {0, 0, 500}));
    ASSERT_NE(rocket, nullptr);
    EXPECT_TRUE(rocket->HasLight());
    EXPECT_FLOAT_EQ(rocket->GetLightRadius(), 150.0f);
    world.world->Frame(1100);
    // The list also holds particles from before, so the counts start at this index and cover the
    // single PreRender below.
    const std::size_t before = world.world->GetParticleSystem()->GetAdded().size();
    // The frame to 1100 was one step of 0.1 s, so an offset of 0.05 s asks for the point halfway
    // through it.
    rocket->PreRender(1.0f, 0.05f);
    // Halfway between the last two steps.
    EXPECT_NEAR(rocket->GetDrawPosition().Z,
                (rocket->GetPreviousPosition().Z + rocket->GetPosition().Z) / 2.0f, 1e-2f);
    const auto& added = world.world->GetParticleSystem()->GetAdded();
    std::size_t flash = 0, smoke = 0;
    for (std::size_t i = before; i < added.size(); ++i) {
        flash += added[i].kind == 10 ? 1 : 0;
        smoke += added[i].kind == 15 ? 1 : 0;
    }
    EXPECT_EQ(flash, 1u);
    EXPECT_EQ(smoke, 6u);
}

// The world's engine drawing the frame's queued polygons.
class RangeQueue : public RangeEffects {
protected:
    // Built after the base fixture and destroyed before it, so the engine it is given exists for
    // the whole of its life.
    testsupport::QueuedPolys polys{world.engineManager.GetEngine()};
};

TEST_F(RangeQueue, DummyShotGlowsWithItsLightsColourAndDrawsItsSpriteWhereItIsDrawnUntilItEnds) {
    Add(shotworld_Shooter, {0, 0, -300});
    RANGENETSHOT* dummy = Fire(DUMMYSHOT::ClassId, Launch({50, 60, -100}, {0, 0, 0}));
    ASSERT_NE(dummy, nullptr);
    const std::uint32_t id = dummy->GetId();
    std::vector<RECORDEDWORLDGFX*> glows;
    for (RECORDEDWORLDGFX* effect : testsupport::shotworld_Effects())
        if (std::string(effect->GetClassName()) == "RAYSTAR") glows.push_back(effect);
    ASSERT_EQ(glows.size(), 1u) << "its glow, made with it";
    const std::vector<GFXARGUMENT>& made = glows[0]->GetArguments();
    ASSERT_EQ(made.size(), 5u);
    // The glow is handed the address of the shot's position, not a copy. It must therefore be
    // stopped no later than the shot is freed, which the last check of this test covers.
    EXPECT_EQ(std::get<const void*>(made[0]), &dummy->GetPosition());
    const auto* colour = static_cast<const float*>(std::get<const void*>(made[1]));
    ASSERT_NE(colour, nullptr);
    // Three colour values from row 5 and a fourth of 64. They are compared as floats from 0 to
    // 255, not scaled to 1.
    EXPECT_EQ((std::vector<float>{colour[0], colour[1], colour[2], colour[3]}), (std::vector<float>{255, 60, 40, 64}))
        << "the row's light colour, faint";
    EXPECT_EQ(std::get<std::int32_t>(made[2]), 8);
    EXPECT_EQ(std::get<float>(made[3]), 80.0f);
    EXPECT_EQ(std::get<float>(made[4]), 0.0f);

    world.world->Frame(1100);
    dummy->PreRender(1.0f, 0.05f);
    const kvVector3& drawn = dummy->GetDrawPosition();
    const kvVector3* glowAt = glows[0]->GetPosition();
    // After PreRender the glow stands at the drawn point, halfway through the step, and not at the
    // shot's newest position, so that it does not run ahead of the sprite.
    EXPECT_NEAR(glowAt->Z, drawn.Z, 1e-3f) << "the glow follows the drawn shot";
    EXPECT_NEAR(glowAt->X, drawn.X, 1e-3f);
    const std::vector<testsupport::QueuedPoly> sprites = polys.Draw();
    ASSERT_EQ(sprites.size(), 1u) << "one sprite a frame";
    EXPECT_EQ(sprites[0].colour, 0xFFFFC864u) << std::hex << sprites[0].colour;
    ASSERT_FALSE(sprites[0].xyz.empty());
    float z = 0.0f;
    // The coordinates come in threes, so Z sits at index 2, 5, 8 and so on. Their mean is the
    // sprite's centre, whichever way it is turned.
    for (std::size_t i = 2; i < sprites[0].xyz.size(); i += 3) z += sprites[0].xyz[i];
    EXPECT_NEAR(z / static_cast<float>(sprites[0].xyz.size() / 3), drawn.Z, 1.5f) << "at the draw point";
    EXPECT_TRUE(polys.Draw().empty()) << "queued for one frame";
    EXPECT_FALSE(glows[0]->IsStopped());

    RunUntil(3000);
    EXPECT_FALSE(Alive(id));
    // The recorder keeps the effect object, so it may still be asked after the shot that made it
    // has gone.
    EXPECT_TRUE(glows[0]->IsStopped()) << "its glow ends with it";
}

TEST_F(RangeWorld, WithEffectsOffTheDummyShotMakesNoGlowAndFliesTheSame) {
    Add(shotworld_Shooter, {0, 0, -300});
    RANGENETSHOT* dummy = Fire(DUMMYSHOT::ClassId, Launch({50, 60, -100}, {0, 0, 0}));
    ASSERT_NE(dummy, nullptr);
    EXPECT_TRUE(testsupport::shotworld_Made("RAYSTAR").empty());
    world.world->Frame(1100);
    dummy->PreRender(1.0f, 0.05f);
    // The flight must not depend on what is drawn: -100 plus 600 * 0.1 gives -40.
    EXPECT_NEAR(dummy->GetPosition().Z, -100.0f + 600.0f * 0.1f, 0.5f);
}

TEST_F(RangeWorld, EffectsOffTheRocketStillDamagesAndIsRemoved) {
    Add(shotworld_Shooter, {0, 0, -300});
    shotworld_Target* beside = Add(20, {90, 0, 160});
    RANGENETSHOT* rocket = Fire(ROCKET::ClassId, Launch({50, 60, 0}, {0, 0, 200}));
    ASSERT_NE(rocket, nullptr);
    const std::uint32_t id = rocket->GetId();
    // After 0.2 s the rocket has covered about 200 * 0.2 + 500 * 0.04 = 60 of the 200 units to the
    // wall, so the pointer is still good for the PreRender that follows.
    RunUntil(1200);
    rocket->PreRender(1.1f, 0.05f);
    // The light belongs to the effects, so it is missing here, while the blast and the removal
    // below must work without it.
    EXPECT_FALSE(rocket->HasLight());
    RunUntil(2000);
    EXPECT_FALSE(Alive(id));
    EXPECT_FALSE(beside->damages.empty());
    EXPECT_EQ(Decals(), 0u);
}

}  // namespace
