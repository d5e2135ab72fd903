// Mines and the poison bullet in the shot world (tests/support/shotworld.h), spawned
// through the world manager from their records and stepped by its frames at fixed times:
// the records' bytes, the arming countdowns, each kind's trip rule, the explosion's damage
// record, the state the authority sends and the copies clients build from it (also over a
// loopback session pair), and the poison bullet's trail and hit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fx/particlesys.h"
#include "fx/polyfxsys.h"
#include "gamebase/worldgrid.h"
#include "gamebase/worldmgr.h"
#include "net/connectionmgr.h"
#include "tests/support/camerashakes.h"
#include "tests/support/loopbacksessions.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/recordingsender.h"
#include "tests/support/shotworld.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/mineshots.h"
#include "worldactor/shot/shotrecords.h"

namespace {

using testsupport::ShotDefinitions;
using testsupport::shotworld_Made;
using testsupport::shotworld_Shooter;
using testsupport::shotworld_Target;
using testsupport::shotworld_Weapon;

// Rows() spells this id as the text "450", so the two have to change together. The poison bullet's
// record uses the row after it, 451, which the tests write as this value plus one.
constexpr std::uint16_t mineshot_test_Damage = 450;
// One frame is a tenth of a second, the same unit as the countdown byte, so a byte of 12 arms
// after 12 frames. The frame counts in the tests all depend on this value.
constexpr std::uint32_t mineshot_test_FrameMs = 100;

// A world whose frames run every 100 ms from 1 s on; Shots row 10 the mine (Damage row
// 450, mass 100, radius 200) and row 11 the poison bullet (speed 5000).
class MineWorld : public testsupport::ShotWorld {
protected:
    // The first frame puts the world's clock at 1000 ms before anything is placed, so Now() starts
    // at 1.0 and shots get a start time other than zero.
    explicit MineWorld(bool effects = false) : ShotWorld(effects, Rows()) { world.world->Frame(1000); }

    // Static because its result is an argument to the base class constructor, which runs before
    // there is a MineWorld object to call a member on.
    static std::vector<testfiles::DefinitionRow> Rows() {
        return {ShotDefinitions::Row(10, {{"DamageId", "450"}, {"Mass", "100"}, {"Radius", "200"}}),
                ShotDefinitions::Row(11, {{"DamageId", "451"}, {"Mass", "10"}, {"Speed", "5000"}})};
    }

    // Pitch 90 faces the mine straight up, while pitch 0 with yaw 0 faces it along -Z. Roll stays
    // 0. The default factor of 1.5 differs from the 1.0 that a copy gets, so the arming test can
    // tell whether the factor came from the record.
    static std::vector<std::byte> Placed(const kvVector3& at, float pitch, float yaw, float factor = 1.5f) {
        MINESPAWNRECORD record;
        record.position = at;
        record.orientation = {pitch, yaw, 0.0f};
        record.factor = factor;
        record.weaponId = shotworld_Weapon;
        return WriteMineRecord(record);
    }
    // The mine the world made from the record, placed by the shooter with a networked id.
    MINESHOT* Place(std::uint32_t typeId, const std::vector<std::byte>& record) {
        // The spawn call is used only for success or failure, so the actor it made is found by
        // comparing the world's actors with this earlier list. Without the list, actors a test
        // added before the mine could not be told from it.
        const std::vector<BASEWORLDACTOR*> before = world.Actors();
        if (!world.world->SpawnWorldActor(typeId, shotworld_Shooter, WORLDMGR::NewId, Now(),
                                          static_cast<std::int32_t>(record.size()),
                                          reinterpret_cast<const BYTE*>(record.data()), 1))
            return nullptr;
        // Gives null if the new actor is not a mine, so callers check the pointer before they use
        // it.
        return dynamic_cast<MINESHOT*>(world.NewSince(before));
    }
    // A type-17 update as it arrives: [17][u32 id][class][payload].
    std::int32_t Deliver(std::uint32_t id, BYTE networkClass, const std::vector<BYTE>& payload, BYTE station = 0) {
        // The header takes 6 bytes: the message type at 0, the id at 1 to 4 and the class at 5.
        // The id is copied with memcpy because offset 1 is not aligned for a 32-bit write.
        std::vector<BYTE> bytes(6 + payload.size());
        bytes[0] = 17;
        std::memcpy(bytes.data() + 1, &id, 4);
        bytes[5] = networkClass;
        // An empty vector may give a null data pointer, and memcpy must not be handed one even for
        // zero bytes.
        if (!payload.empty()) std::memcpy(bytes.data() + 6, payload.data(), payload.size());
        NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), station};
        return world.world->ProcessNetMessage(&message);
    }
    float Now() const { return static_cast<float>(world.world->GetLastFrameTime()) / 1000.0f; }
    void Frames(int count) {
        // Each frame's time is reckoned from the world's own last frame, so Frames(39) followed by
        // Frames(1) ends at the same moment as Frames(40).
        for (int i = 0; i < count; ++i) world.world->Frame(world.world->GetLastFrameTime() + mineshot_test_FrameMs);
    }
    // Looks the actor up by id, since a pointer to a mine that went off can no longer be used.
    // Tests therefore save the id before they run frames.
    bool Alive(std::uint32_t id) const { return world.world->GetActor(id) != nullptr; }
    // Frames until the actor is gone, at most limit; answers the frames run.
    int FramesUntilGone(std::uint32_t id, int limit = 100) {
        int n = 0;
        // The limit ends the loop for an actor that stays. The answer is then the limit itself,
        // 100 by default, which fails a comparison with 40 or 12 instead of hanging the test.
        while (Alive(id) && n < limit) {
            Frames(1);
            ++n;
        }
        return n;
    }
    const std::vector<PARTICLESYS::Added>& Particles() const {
        // The function answers a reference, so the empty list for a world without a particle
        // system has to outlive the call. Tests with effects off can then compare sizes in the
        // same way as the others.
        static const std::vector<PARTICLESYS::Added> none;
        const PARTICLESYS* system = world.world->GetParticleSystem();
        return system ? system->GetAdded() : none;
    }
    static std::size_t SoundsOf(std::uint16_t id, std::uint16_t kind) {
        std::size_t n = 0;
        for (const RECORDEDWORLDGFX* sound : shotworld_Made("SOUNDFX")) {
            const std::vector<GFXARGUMENT>& args = sound->GetArguments();
            // The first two arguments of a recorded sound are its id and its kind, both held as
            // 16-bit values. std::get by type relies on that.
            if (std::get<std::uint16_t>(args[0]) == id && std::get<std::uint16_t>(args[1]) == kind) ++n;
        }
        return n;
    }
    static DAMAGEMSG Hit() { return DAMAGEMSG{}; }
};

class MineEffects : public MineWorld {
protected:
    MineEffects() : MineWorld(true) {}
};

// ---- the records

TEST(MineRecords, TheSpawnRecordHasItsBytesAtTheirOffsetsAndRefusesOtherSizesAndValuesNotFinite) {
    // The values are exact in binary, so the bytes and the values read back can be compared with
    // plain equality. For example 1.0 is 0x3F800000, stored low byte first as 00 00 80 3F.
    MINESPAWNRECORD record;
    record.position = {1.0f, -2.0f, 0.5f};
    record.orientation = {90.0f, 180.0f, -1.0f};
    record.factor = 2.0f;
    record.weaponId = 0x7D32;
    const std::vector<std::byte> bytes = WriteMineRecord(record);
    ASSERT_EQ(bytes.size(), 40u);
    // The fields add up to 40 bytes: 4 reserved, 12 of position, 12 of angles, 4 of factor, 4
    // reserved, 2 of weapon id and 2 at the end. That puts the factor at offset 28 and the weapon
    // id at 36.
    const std::vector<std::uint8_t> golden = {
        0,    0,    0,    0,                       // reserved
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F,  // position
        0x00, 0x00, 0xB4, 0x42, 0x00, 0x00, 0x34, 0x43, 0x00, 0x00, 0x80, 0xBF,  // pitch, yaw, roll
        0x00, 0x00, 0x00, 0x40,                    // factor
        0,    0,    0,    0,                       // reserved
        0x32, 0x7D,                                // weapon id
        0,    0};
    for (std::size_t i = 0; i < golden.size(); ++i) EXPECT_EQ(static_cast<std::uint8_t>(bytes[i]), golden[i]) << i;

    MINESPAWNRECORD back;
    ASSERT_TRUE(ReadMineRecord(bytes, &back));
    EXPECT_EQ(back.position.Y, -2.0f);
    EXPECT_EQ(back.orientation.Z, -1.0f);
    EXPECT_EQ(back.factor, 2.0f);
    EXPECT_EQ(back.weaponId, 0x7D32);
    // The reserved bytes are not read.
    std::vector<std::byte> noisy = bytes;
    // These are the first and last bytes of each reserved stretch: 0 to 3, 32 to 35 and 38 to 39.
    // A field that strayed into one of them would change the result.
    for (const std::size_t at : {0u, 3u, 32u, 35u, 38u, 39u}) noisy[at] = std::byte{0xEE};
    EXPECT_TRUE(ReadMineRecord(noisy, &back));

    // The size has to match exactly: 39 and 41 miss it by one byte either way, and 12 is the size
    // of a full state record, which must not pass for a spawn record.
    for (const std::size_t size : {0u, 12u, 39u, 41u}) {
        std::vector<std::byte> other(size);
        EXPECT_FALSE(ReadMineRecord(other, &back)) << size;
    }
    // Offsets 4 to 28 in steps of 4 cover the seven floats: three of position, three of angles and
    // the factor. Each is spoiled on its own while the others stay good.
    for (std::size_t at = 4; at < 32; at += 4) {
        for (const float bad : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()}) {
            std::vector<std::byte> broken = bytes;
            std::memcpy(broken.data() + at, &bad, 4);
            MINESPAWNRECORD kept;
            // A marker that is not in the record. Its survival shows that the reader checks every
            // float before it writes to the caller's record, even when only the last float is bad.
            kept.factor = 9.0f;
            EXPECT_FALSE(ReadMineRecord(broken, &kept)) << at;
            EXPECT_EQ(kept.factor, 9.0f) << "untouched";
        }
    }
}

TEST(MineRecords, TheStateRecordPacksItsFieldsAndIsReadAndWrittenOnlyAsFarAsItGoes) {
    MINESTATERECORD state;
    state.position = {100.0f, -20.5f, 3.0f};
    state.pitch = -30.0f;
    // The packed yaw holds the angle within a turn: 450 less 360 is 90, and 90 is what the reader
    // gives back below.
    state.yaw = 450.0f;  // 90
    state.armByte = MineArmByte(1.2f);
    state.weaponId = 0x7D32;
    BYTE out[16] = {};
    // The fill value marks bytes the writer did not touch, so a write past offset 11 would show at
    // out[12].
    std::memset(out, 0xAA, sizeof out);
    ASSERT_EQ(WriteMineState(state, out, 12), 12);
    // Coordinates are 16-bit whole numbers counted from 0x8000, low byte first. X 100 becomes
    // 0x8064, and Y -20.5 goes down to -21 and becomes 0x7FEB. The countdown of 1.2 s is the 12 at
    // offset 9, and the weapon id takes the last two bytes.
    const std::vector<BYTE> golden = {0x64, 0x80, 0xEB, 0x7F, 0x03, 0x80, 0x80, 0x96, 113, 12, 0x32, 0x7D};
    EXPECT_EQ(std::vector<BYTE>(out, out + 12), golden);
    EXPECT_EQ(out[12], 0xAA) << "nothing past the record";

    // Room and size by the same steps.
    const struct {
        std::int32_t size;
        std::int32_t answer;
    } steps[] = {{0, 0}, {5, 0}, {6, 6}, {8, 6}, {9, 9}, {10, 10}, {11, 10}, {12, 12}, {61, 12}};
    for (const auto& step : steps) {
        BYTE room[64];
        std::memset(room, 0xAA, sizeof room);
        EXPECT_EQ(WriteMineState(state, room, step.size), step.answer) << step.size;
        EXPECT_EQ(room[step.answer], 0xAA) << step.size;
        MINESTATERECORD read;
        // Markers unlike the packed values. A field beyond the size given must keep its marker,
        // which lets a short update leave the rest of a mine's state as it was.
        read.pitch = 7.0f;
        read.armByte = 77;
        read.weaponId = 5;
        // The size is held to 12 because golden has only 12 bytes, and the step of 61 would tell
        // the reader to go past its end.
        EXPECT_EQ(ReadMineState(golden.data(), step.size > 12 ? 12 : step.size, &read),
                  step.answer > 12 ? 12 : step.answer)
            << step.size;
        if (step.answer >= 6) {
            EXPECT_EQ(read.position.X, 100.0f);
            // Rounding goes down and not towards zero: cutting off the fraction of -20.5 would
            // have given -20.
            EXPECT_EQ(read.position.Y, -21.0f) << "the integer below";
        }
        EXPECT_EQ(read.pitch, step.answer >= 9 ? -30.0f : 7.0f) << step.size;
        if (step.answer >= 9) {
            EXPECT_EQ(read.yaw, 90.0f);
        }
        EXPECT_EQ(read.armByte, step.answer >= 10 ? 12 : 77) << step.size;
        EXPECT_EQ(read.weaponId, step.answer >= 12 ? 0x7D32 : 5) << step.size;
    }
    MINESTATERECORD nowhere;
    nowhere.position.X = std::numeric_limits<float>::infinity();
    // One bad coordinate refuses the whole record, even though there is room for all of it.
    EXPECT_EQ(WriteMineState(nowhere, out, 12), 0) << "a position not finite is not sent";
}

TEST(MineRecords, TheCountdownByteIsTenthsOfASecondCutAt25AndZeroWhenArmed) {
    // The byte is the whole number of tenths, rounded down, so 0.01 s is already 0. Up to 25 s it
    // is exact, and anything longer jumps from 250 to 255. Negative times and NaN give 0. NaN and
    // infinity need answers of their own because converting them to an integer is undefined in
    // C++.
    const struct {
        float seconds;
        BYTE byte;
    } cases[] = {{0.0f, 0},    {0.009f, 0},  {0.01f, 0},    {0.1f, 1},    {1.2f, 12},   {4.0f, 40},
                 {25.0f, 250}, {25.01f, 255}, {30.0f, 255}, {-3.0f, 0},   {std::numeric_limits<float>::quiet_NaN(), 0},
                 {std::numeric_limits<float>::infinity(), 255}};
    for (const auto& c : cases) EXPECT_EQ(MineArmByte(c.seconds), c.byte) << c.seconds;
}

// ---- arming

TEST_F(MineWorld, EachKindArmsAfterItsCountdownFromThePlacementOrTheCarriedState) {
    struct Case {
        const char* name;
        std::uint32_t typeId;
        bool state;  // built from a 12-byte state with this countdown byte
        BYTE armByte;
        int frames;  // of 100 ms until armed; 0: armed as built
    };
    // A placed laser or time mine counts down 4.0 s and a movement mine 3.5 s, hence 40, 35 and 40
    // frames. A copy ignores its kind's own countdown and takes the byte it was sent, so 12 means
    // 12 frames for a laser and a movement copy alike.
    const Case cases[] = {
        {"laser", LASERMINE::TypeId, false, 0, 40},    {"movement", MOVEMENTMINE::TypeId, false, 0, 35},
        {"time", TIMEMINE::TypeId, false, 0, 40},      {"laser copy, 1.2 s", LASERMINE::TypeId, true, 12, 12},
        {"movement copy, 1.2 s", MOVEMENTMINE::TypeId, true, 12, 12},
        {"laser copy, armed", LASERMINE::TypeId, true, 0, 0},
    };
    std::uint32_t copyId = 0x80000C00u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MINESHOT* mine = nullptr;
        // Upwards from the floor in the open: nothing to trip on.
        if (c.state) {
            MINESTATERECORD state;
            state.position = {-300, 5, -300};
            state.pitch = 90.0f;
            state.armByte = c.armByte;
            std::vector<BYTE> bytes(12);
            ASSERT_EQ(WriteMineState(state, bytes.data(), 12), 12);
            // Every copy gets an id of its own, so the message builds a new mine instead of
            // updating one from an earlier case.
            ++copyId;
            EXPECT_EQ(Deliver(copyId, static_cast<BYTE>(c.typeId), bytes), 1);
            mine = dynamic_cast<MINESHOT*>(world.world->GetActor(copyId));
            ASSERT_NE(mine, nullptr);
            EXPECT_FLOAT_EQ(mine->GetDamageFactor(), 1.0f) << "a copy's factor";
            EXPECT_EQ(mine->GetTypeMask(), SHOT::ShotTypeMask) << "not the authority's";
        } else {
            mine = Place(c.typeId, Placed({-300, 5, -300}, 90.0f, 0.0f));
            ASSERT_NE(mine, nullptr);
            EXPECT_EQ(mine->GetTypeMask(), SHOT::ShotTypeMask | 1);
            EXPECT_FLOAT_EQ(mine->GetDamageFactor(), 1.5f);
        }
        EXPECT_EQ(mine->GetClassId(), c.typeId);
        EXPECT_EQ(mine->GetShotId(), MINESHOT::FixedShotId);
        // A copy shows weapon 0 here only because the state above leaves weaponId at its default.
        // The 12-byte state does carry the weapon.
        EXPECT_EQ(mine->GetWeaponId(), c.state ? 0 : shotworld_Weapon);
        EXPECT_EQ(mine->GetClock(), Now());
        // Saved now because the mine may be gone after the frames below, and the pointer must then
        // not be touched.
        const std::uint32_t id = mine->GetId();
        if (c.frames == 0) {
            EXPECT_TRUE(mine->IsArmed());
            // The frame after the queued removal clears the mine away, since the next case places
            // its own on the same spot.
            world.world->QueueRemoveActor(mine);
            Frames(1);
            continue;
        }
        // Stops one frame short of the countdown. Together with the single frame that follows,
        // this fixes the arming to an exact frame and not just to a span.
        Frames(c.frames - 1);
        ASSERT_TRUE(Alive(id));
        EXPECT_FALSE(mine->IsArmed()) << "a frame early";
        Frames(1);
        // A time mine needs nothing to trip it: arming and exploding fall in the same step. The
        // pointer is dead from here on, so the case ends.
        if (c.typeId == TIMEMINE::TypeId) {
            EXPECT_FALSE(Alive(id)) << "it goes off as it arms";
            continue;
        }
        ASSERT_TRUE(Alive(id));
        EXPECT_TRUE(mine->IsArmed());
        Frames(3);
        EXPECT_TRUE(Alive(id)) << "nothing trips it";
        world.world->QueueRemoveActor(mine);
        Frames(1);
    }
}

TEST_F(MineWorld, AnUpdateCarryingACountdownOfZeroArmsAnUnarmedCopyOnItsNextStep) {
    MINESTATERECORD state;
    state.position = {-300, 5, -300};
    state.pitch = 90.0f;
    // 200 tenths are 20 s, far longer than the few frames of this test, so the copy could not arm
    // by waiting.
    state.armByte = 200;
    std::vector<BYTE> bytes(12);
    ASSERT_EQ(WriteMineState(state, bytes.data(), 12), 12);
    const std::uint32_t id = 0x80000C01u;
    ASSERT_EQ(Deliver(id, LASERMINE::TypeId, bytes), 1);
    auto* copy = dynamic_cast<LASERMINE*>(world.world->GetActor(id));
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(copy->GetArmTimer(), 20.0f);
    // Offset 9 is the countdown, after 6 bytes of position and 3 of angles. The rest of the state
    // stays the same.
    bytes[9] = 0;
    Deliver(id, LASERMINE::TypeId, bytes);
    // The update puts the timer at the threshold and not below it, so the copy does not become
    // armed inside the message. The next step takes the timer under the threshold, and the mine
    // arms there like any other.
    EXPECT_FLOAT_EQ(copy->GetArmTimer(), MINESHOT::ArmedBelow);
    EXPECT_FALSE(copy->IsArmed());
    Frames(1);
    EXPECT_TRUE(copy->IsArmed());
}

// ---- tripping and going off

TEST_F(MineWorld, ALaserMineSitsOneUnitOutAlongItsBeamAndGoesOffWhenAnActorCrossesTheArmedBeam) {
    Add(shotworld_Shooter, {0, 0, -400});
    // On the wall's face at z 200, its beam along -Z at the height of a body.
    auto* mine = dynamic_cast<LASERMINE*>(Place(LASERMINE::TypeId, Placed({50, 40, 200}, 0.0f, 0.0f, 2.0f)));
    ASSERT_NE(mine, nullptr);
    const std::uint32_t id = mine->GetId();
    // With pitch and yaw 0 the beam runs along -Z. The mine's own position is moved one unit along
    // it, from 200 to 199, but the beam still starts at the placed point on the wall.
    EXPECT_NEAR(mine->GetBeamDirection().Z, -1.0f, 1e-6f);
    EXPECT_NEAR(mine->GetPosition().Z, 199.0f, 1e-4f);
    EXPECT_NEAR(mine->GetBeamStart().Z, 200.0f, 1e-4f);
    Frames(40);
    ASSERT_TRUE(mine->IsArmed());
    Frames(5);
    ASSERT_TRUE(Alive(id));
    // A trace without a hit puts the beam's end back at its start, not 2000 units away. Code that
    // draws or measures the beam has to expect a length of zero.
    EXPECT_NEAR(mine->GetBeamEnd().Z, 200.0f, 1e-4f) << "its 2000-unit trace hits nothing: the beam has no length";
    EXPECT_NEAR(mine->GetBeamEnd().X, 50.0f, 1e-4f);

    // A body walks into the beam 100 units out; one far beside it is not what trips it.
    shotworld_Target* far = Standing(21, 450, 100);
    Frames(2);
    ASSERT_TRUE(Alive(id));
    shotworld_Target* crossing = Standing(20, 50, 100);
    ASSERT_TRUE(crossing && far);
    // A single frame is enough: the armed mine finds the body in its beam, explodes and leaves the
    // world within that step.
    Frames(1);
    EXPECT_FALSE(Alive(id)) << "gone off";
    // The further frames show that the explosion deals its damage once and does not go on hurting
    // a body that stays in the radius.
    Frames(10);
    ASSERT_EQ(crossing->damages.size(), 1u) << "the explosion's record, once";
    const DAMAGEINFO& damage = crossing->damages[0];
    EXPECT_EQ(damage.DmgID, mineshot_test_Damage);
    EXPECT_EQ(damage.DamageType, DAMAGEINFO::TypeArea);
    EXPECT_EQ(damage.WeaponID, 0);
    EXPECT_FLOAT_EQ(damage.DmgFac, 2.0f);
    EXPECT_EQ(damage.Applier, static_cast<BASEWORLDACTOR*>(mine)) << "in the mine's own name";
    EXPECT_TRUE(far->damages.empty()) << "beyond the blast";
}

// A spawn record may carry angles of any size: the mine takes the turn they name, and
// huge ones leave its place and beam finite.
TEST_F(MineWorld, AnglesOfAnySizeInTheSpawnRecordTurnTheMineAsTheyName) {
    Add(shotworld_Shooter, {0, 0, -400});
    // 360 million is exact as a float, so the result should match yaw 0. In radians it is about
    // 6.28 million, where neighbouring floats lie 0.5 apart. Turning it to float radians without
    // first taking off the whole turns would lose the direction.
    auto* turned = dynamic_cast<LASERMINE*>(Place(LASERMINE::TypeId, Placed({50, 40, 200}, 0.0f, 360.0f * 1e6f)));
    ASSERT_NE(turned, nullptr);
    EXPECT_NEAR(turned->GetBeamDirection().Z, -1.0f, 1e-5f) << "a million turns are no turn";
    EXPECT_NEAR(turned->GetPosition().Z, 199.0f, 1e-3f);
    // Huge but still finite, so the record's check on its floats does not refuse them. No
    // particular direction is expected, only that no infinity or NaN reaches the position or the
    // beam.
    auto* wild = dynamic_cast<LASERMINE*>(Place(LASERMINE::TypeId, Placed({50, 40, 200}, -1.7e38f, -4.2e37f)));
    ASSERT_NE(wild, nullptr);
    for (const kvVector3& v : {wild->GetPosition(), wild->GetBeamDirection(), wild->GetBeamStart()})
        EXPECT_TRUE(std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z));
}

TEST_F(MineWorld, AnActorInTheBeamBeforeArmingSetsTheLaserMineOffInTheStepItArms) {
    Add(shotworld_Shooter, {0, 0, -400});
    shotworld_Target* waiting = Standing(20, 50, 100);
    auto* mine = dynamic_cast<LASERMINE*>(Place(LASERMINE::TypeId, Placed({50, 40, 200}, 0.0f, 0.0f)));
    ASSERT_NE(mine, nullptr);
    const std::uint32_t id = mine->GetId();
    // One frame before the 4 s are up the body has stood in the beam all along, yet nothing has
    // happened: an unarmed mine does not react to it. The 40th frame both arms the mine and sets
    // it off.
    Frames(39);
    EXPECT_TRUE(Alive(id));
    EXPECT_TRUE(waiting->damages.empty());
    Frames(1);
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(waiting->damages.size(), 1u);
}

TEST_F(MineWorld, AMovementMineGoesOffForAnythingItCanSeeWithinItsRangeItsPlacerToo) {
    struct Case {
        const char* name;
        std::uint32_t id;
        kvVector3 at;
        std::uint16_t mask;
        bool goesOff;
    };
    // The mine at (50, 5, 100) before the wall at z 200..216.
    const Case cases[] = {
        {"its own placer in the open", shotworld_Shooter, {50, 5, -200}, WATYPE_PLAYER, true},
        {"any other actor", 30, {300, 5, 100}, 0, true},
        {"behind the wall", 30, {50, 5, 300}, WATYPE_PLAYER, false},
        {"beyond 400", 30, {50, 5, -350}, WATYPE_PLAYER, false},
        {"a shot", 30, {50, 5, 0}, SHOT::ShotTypeMask, false},
        {"of type 0x10", 30, {50, 5, 0}, 0x10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shotworld_Target* actor = new shotworld_Target(&world.context, c.id, c.mask, c.at);
        ASSERT_TRUE(world.world->AddActor(actor));
        world.world->GetWorldGrid()->LinkActor(actor->GetGridNode(), 0.0f, c.at);
        MINESHOT* mine = Place(MOVEMENTMINE::TypeId, Placed({50, 5, 100}, 90.0f, 0.0f));
        ASSERT_NE(mine, nullptr);
        const std::uint32_t id = mine->GetId();
        // Movement mines arm after 3.5 s, so 34 frames leave the mine one short, and the next
        // frame shows both the arming and the first look round.
        Frames(34);
        ASSERT_TRUE(Alive(id)) << "not armed yet";
        Frames(1);
        // A mine that went off is gone with its frame; only one still there can be asked.
        const bool wentOff = !Alive(id);
        EXPECT_EQ(wentOff, c.goesOff);
        if (!wentOff) {
            EXPECT_TRUE(mine->IsArmed());
            world.world->QueueRemoveActor(mine);
        }
        // The actor goes too, because later cases reuse id 30 and a leftover actor in range would
        // trip the next mine.
        world.world->QueueRemoveActor(actor);
        Frames(1);
    }
}

TEST_F(MineWorld, DamageBeforeArmingSetsEveryKindOffAtItsNextStep) {
    for (const std::uint32_t typeId : {LASERMINE::TypeId, MOVEMENTMINE::TypeId, TIMEMINE::TypeId}) {
        SCOPED_TRACE(typeId);
        MINESHOT* mine = Place(typeId, Placed({-300, 5, -300}, 90.0f, 0.0f));
        ASSERT_NE(mine, nullptr);
        const std::uint32_t id = mine->GetId();
        Frames(2);
        DAMAGEMSG hit = Hit();
        // The handler checks the size as well as the code. A wrong size answers 0 and changes
        // nothing, as the frame that follows shows.
        EXPECT_EQ(mine->ProcessMessage(DAMAGEMSG::Code, 31, &hit), 0) << "not a damage message";
        Frames(1);
        ASSERT_TRUE(Alive(id));
        EXPECT_EQ(mine->ProcessMessage(DAMAGEMSG::Code, sizeof hit, &hit), 1);
        // The message only marks the mine, and the explosion waits for the next step. The mine
        // therefore outlives the call, and the sender may still hold its pointer when
        // ProcessMessage returns.
        EXPECT_TRUE(Alive(id)) << "at its next step, not at once";
        Frames(1);
        EXPECT_FALSE(Alive(id));
    }
}

TEST_F(MineWorld, AShotStrikingAnArmedMineTripsItAndOneStrikingItBeforeArmingDoesNot) {
    // About 502 units from the mine, past its range of 400. Nearer, the shooter would set it off
    // as soon as it armed, before the touch could be tested.
    shotworld_Target* shooter = Add(shotworld_Shooter, {0, 0, -400});  // out of the mine's sight
    MINESHOT* mine = Place(MOVEMENTMINE::TypeId, Placed({50, 5, 100}, 90.0f, 0.0f));
    ASSERT_TRUE(mine && shooter);
    Frames(1);
    SHOT* bullet = Spawn(POISONSHOT::TypeId, Bullet({0, 40, -100}, {0, 0, 1}));
    ASSERT_NE(bullet, nullptr);
    kvCollisionInfo collision{};
    // The touch is called directly, so that its moment relative to the arming is exact and does
    // not depend on the bullet's flight.
    mine->OnTouch(1.0f, bullet, &collision);
    EXPECT_FALSE(mine->IsTripped()) << "not armed";
    // With the frame already run this makes 36, one past the 35 that a movement mine needs.
    Frames(35);
    ASSERT_TRUE(mine->IsArmed());
    const std::uint32_t id = mine->GetId();
    mine->OnTouch(1.0f, shooter, &collision);
    EXPECT_FALSE(mine->IsTripped()) << "not a shot";
    // A new bullet is needed: at 5000 units a second the first has had 35 frames of 500 units
    // each, so its pointer is not used again.
    bullet = Spawn(POISONSHOT::TypeId, Bullet({0, 40, -100}, {0, 0, 1}));
    ASSERT_NE(bullet, nullptr);
    mine->OnTouch(1.0f, bullet, &collision);
    EXPECT_TRUE(mine->IsTripped());
    Frames(1);
    EXPECT_FALSE(Alive(id));
}

TEST_F(MineWorld, ATimeMinePlacedGoesOffFourSecondsLaterAndACopyOfCountdown12AfterOnePointTwo) {
    // 50 units from the mine and so inside the blast radius of 200. Its growing damage list shows
    // that the placed mine and the copy each explode once.
    shotworld_Target* near = Add(20, {-300, 0, -250});
    MINESHOT* placed = Place(TIMEMINE::TypeId, Placed({-300, 5, -300}, 90.0f, 0.0f));
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(FramesUntilGone(placed->GetId()), 40);
    EXPECT_EQ(near->damages.size(), 1u);

    MINESTATERECORD state;
    state.position = {-300, 5, -300};
    state.armByte = 12;
    std::vector<BYTE> bytes(12);
    ASSERT_EQ(WriteMineState(state, bytes.data(), 12), 12);
    ASSERT_EQ(Deliver(0x80000C01u, TIMEMINE::TypeId, bytes), 1);
    ASSERT_NE(world.world->GetActor(0x80000C01u), nullptr);
    EXPECT_EQ(FramesUntilGone(0x80000C01u), 12);
    EXPECT_EQ(near->damages.size(), 2u);

    // A copy of a time mine that had already armed is gone at its first step.
    bytes[9] = 0;
    ASSERT_EQ(Deliver(0x80000C02u, TIMEMINE::TypeId, bytes), 1);
    EXPECT_EQ(FramesUntilGone(0x80000C02u), 1);
}

// ---- state and copies

TEST_F(MineWorld, TheServerSendsTheTwelveByteStateAndAClientBuildsTheCopyThatReadsItsUpdates) {
    testsupport::RecordingSender sender;
    sender.AddClient(3);
    world.context.sessionManager = &sender;
    world.context.isServer = 1;
    WORLDGRID* grid = world.world->GetWorldGrid();
    grid->SetAreaActive(3, true);
    // The area of station 3 is active before the mine is placed, because placing it sends the
    // first update at once and that update goes to this station.
    grid->UpdateArea(3, {0, 0, 0});
    MINESHOT* mine = Place(MOVEMENTMINE::TypeId, Placed({100, 5, -100}, 90.0f, 450.0f));
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(sender.sent.size(), 1u) << "placed with its first update";
    const std::vector<BYTE> update = sender.sent[0].bytes;
    EXPECT_EQ(sender.sent[0].stations, std::vector<BYTE>{3});
    EXPECT_EQ(sender.sent[0].flags, MINESHOT::UpdateFlags);
    ASSERT_EQ(update.size(), 6u + 12u);
    EXPECT_EQ(update[0], 17);
    EXPECT_EQ(update[5], MOVEMENTMINE::TypeId);
    const std::vector<BYTE> state(update.begin() + 6, update.end());
    const std::uint16_t weapon = shotworld_Weapon;
    // X 100 is 0x8064, Y 5 is 0x8005 and Z -100 is 0x7F9C, low byte first. The countdown byte is
    // 35 for 3.5 s, and the yaw of 450 has the same two bytes as in the record test, where it also
    // stood for 90.
    EXPECT_EQ(state, (std::vector<BYTE>{0x64, 0x80, 0x05, 0x80, 0x9C, 0x7F, 0x80, 0x96, 173, 35,
                                        static_cast<BYTE>(weapon), static_cast<BYTE>(weapon >> 8)}));

    // The authority's mine takes no state from another station.
    std::vector<BYTE> moved = state;
    // Clearing the low byte turns X from 0x8064 into 0x8000, which is 0. Had the update been
    // taken, the mine would have moved from 100 to 0.
    moved[0] = 0x00;
    Deliver(mine->GetId(), MOVEMENTMINE::TypeId, moved, 4);
    EXPECT_FLOAT_EQ(mine->GetPosition().X, 100.0f);
    // The sender is local to this test while the world belongs to the fixture and outlives it, so
    // the pointer is taken back before the test ends.
    world.context.sessionManager = nullptr;

    testsupport::ForcesWorld client(testsupport::shotworld_Source(), false);
    client.context.isClient = 1;
    // The client's clock starts at the same 1000 ms as the server's world.
    client.world->Frame(1000);
    std::vector<BYTE> bytes = update;
    NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), 0};
    EXPECT_EQ(client.world->ProcessNetMessage(&message), 1);
    auto* copy = dynamic_cast<MOVEMENTMINE*>(client.world->GetActor(mine->GetId()));
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(copy->GetPosition().X, 100.0f);
    EXPECT_FLOAT_EQ(copy->GetOrientation().Y, 90.0f);
    EXPECT_FLOAT_EQ(copy->GetArmTimer(), 3.5f);
    EXPECT_EQ(copy->GetWeaponId(), shotworld_Weapon);
    EXPECT_NEAR(copy->GetFacing().Y, 1.0f, 1e-5f);

    // Its updates: short ones change nothing, a longer one is read no further than 10.
    std::vector<BYTE> later = state;
    // Only the countdown changes, to 0.7 s. The filler up to 61 bytes shows that an update stops
    // after the countdown at offset 9: unlike the record read when a copy is built, it does not go
    // on to the weapon id.
    later[9] = 7;
    later.resize(61, 0xEE);
    std::vector<BYTE> tooShort(update.begin(), update.begin() + 6);
    message = NETMESSAGE{static_cast<std::int32_t>(tooShort.size()), tooShort.data(), 0};
    client.world->ProcessNetMessage(&message);
    EXPECT_FLOAT_EQ(copy->GetArmTimer(), 3.5f);
    EXPECT_EQ(copy->ReadState(later.data(), static_cast<std::int32_t>(later.size())), 10);
    EXPECT_FLOAT_EQ(copy->GetArmTimer(), 0.7f);
    EXPECT_EQ(copy->ReadState(later.data(), 5), 0);
    // Too few bytes for a position, or no buffer at all, read as 0 bytes.
    EXPECT_EQ(copy->ReadState(nullptr, 12), 0);

    // What it writes back, as far as the room goes; 30 s left is carried as 25.5 s.
    BYTE out[61];
    EXPECT_EQ(copy->WriteState(out, 5), 0);
    EXPECT_EQ(copy->WriteState(out, 11), 10);
    EXPECT_EQ(copy->WriteState(out, sizeof out), 12);
    EXPECT_EQ(out[9], 7);
    // 30 s is past what the byte can hold and becomes 255, which reads back as 25.5 s. A longer
    // countdown is thus shortened on the client until a later update corrects it.
    later[9] = MineArmByte(30.0f);
    copy->ReadState(later.data(), 12);
    EXPECT_FLOAT_EQ(copy->GetArmTimer(), 25.5f);
}

TEST_F(MineWorld, AServersLaserMineAppearsOnTheClientOverLoopbackArmsOnBothAndGoesOffOnBothForTheSameCrossing) {
    testsupport::LoopbackSessions sessions;
    ASSERT_NO_FATAL_FAILURE(sessions.Init());
    testsupport::RecordingReceiver serverScreen, clientScreen;
    ASSERT_NO_FATAL_FAILURE(sessions.Connect(&serverScreen, &clientScreen));
    const BYTE station = sessions.ClientStation();

    // The role and the session are set before the mine is placed, since placing it is what sends
    // the state.
    world.context.isServer = 1;
    world.context.sessionManager = &sessions.server;
    WORLDGRID* grid = world.world->GetWorldGrid();
    grid->SetAreaActive(station, true);
    grid->UpdateArea(station, {0, 0, 0});
    Add(shotworld_Shooter, {0, 0, -400});

    testsupport::ForcesWorld client(testsupport::shotworld_Source(), false);
    client.context.isClient = 1;
    client.world->Frame(1000);

    MINESHOT* mine = Place(LASERMINE::TypeId, Placed({50, 40, 200}, 0.0f, 0.0f));
    ASSERT_NE(mine, nullptr);
    const std::uint32_t id = mine->GetId();
    // The state waits in the session until it is flushed. The pump then runs until the client has
    // received it.
    ASSERT_TRUE(sessions.server.FlushSend());
    ASSERT_TRUE(sessions.Pump([&] { return clientScreen.MessageCount() >= 1; })) << "no update came";
    const auto messages = clientScreen.Messages();
    ASSERT_EQ(messages.size(), 1u);
    ASSERT_EQ(messages[0].bytes.size(), 6u + 12u) << "the 12-byte state after its header";
    std::vector<BYTE> bytes = messages[0].bytes;
    NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), messages[0].station};
    client.world->ProcessNetMessage(&message);
    auto* copy = dynamic_cast<LASERMINE*>(client.world->GetActor(id));
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(copy->GetArmTimer(), 4.0f);
    EXPECT_NEAR(copy->GetBeamDirection().Z, -1.0f, 1e-6f);

    // The server's world steps first and the client's then runs a frame at the very same time, so
    // both countdowns pass through the same moments and can be compared frame by frame.
    const auto both = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            Frames(1);
            client.world->Frame(world.world->GetLastFrameTime());
        }
    };
    both(39);
    EXPECT_FALSE(mine->IsArmed());
    EXPECT_FALSE(copy->IsArmed());
    both(1);
    EXPECT_TRUE(mine->IsArmed());
    EXPECT_TRUE(copy->IsArmed());
    both(5);
    ASSERT_TRUE(Alive(id));
    ASSERT_NE(client.world->GetActor(id), nullptr);

    // The test actor steps into the beam in both worlds.
    shotworld_Target* there = Standing(20, 50, 100);
    // The two worlds share no actors, so the client gets its own actor with the same id, its link
    // in the grid and a body. The box spans 35 to 65 in x and 0 to 75 in height, so the beam at x
    // 50 and height 40 passes through it.
    auto* here = new shotworld_Target(&client.context, 20, 0, {50, 0, 100});
    ASSERT_TRUE(client.world->AddActor(here));
    client.world->GetWorldGrid()->LinkActor(here->GetGridNode(), 0.0f, here->GetPosition());
    kvActor* body = testsupport::shotworld_Body(client, definition, here, {35, 0, 85}, {65, 75, 115});
    ASSERT_NE(body, nullptr);
    ASSERT_NE(there, nullptr);
    both(1);
    EXPECT_FALSE(Alive(id));
    // The client was given no message but the first, so its copy found the crossing by itself.
    // Both worlds have to apply the same trip rule to stay alike.
    EXPECT_EQ(client.world->GetActor(id), nullptr);
    EXPECT_EQ(there->damages.size(), 1u);
    EXPECT_EQ(here->damages.size(), 1u);

    // The body was made by hand for the client's world, so it is taken out of that world and
    // destroyed before the world goes at the end of the test. The session pointer is cleared
    // before the sessions close for the same reason.
    client.world->RemoveEngineActor(body);
    kvActor_Destroy(&body);
    world.context.sessionManager = nullptr;
    sessions.Close();
}

// ---- looks

TEST_F(MineEffects, ArmingPlaysItsSoundOnceAndGoingOffShakesScorchesAndSoundsTheBlast) {
    auto* player = new testsupport::ShakenPlayer(&world.context, 30, 0, kvVector3{0, 0, -200});
    ASSERT_TRUE(world.world->AddActor(player));
    // The blast shakes the controlled actor, so this has to be set before the mine goes off. The
    // player stands at x 0, outside the beam at x 50.
    world.context.controlledActor = player;
    auto* mine = dynamic_cast<LASERMINE*>(Place(LASERMINE::TypeId, Placed({50, 40, 200}, 0.0f, 0.0f)));
    ASSERT_NE(mine, nullptr);
    const std::uint32_t id = mine->GetId();
    Frames(40);
    EXPECT_EQ(SoundsOf(MINESHOT::ArmSound, MINESHOT::ArmSoundKind), 1u);
    Frames(2);
    EXPECT_EQ(SoundsOf(MINESHOT::ArmSound, MINESHOT::ArmSoundKind), 1u) << "once";
    // The blast's sound must be missing until the explosion, or the count after it would prove
    // nothing.
    EXPECT_EQ(SoundsOf(3, 6), 0u);
    DAMAGEMSG hit = Hit();
    // Damage sets the mine off, so the looks can be tested without putting a body in the beam.
    mine->ProcessMessage(DAMAGEMSG::Code, sizeof hit, &hit);
    Frames(1);
    world.context.controlledActor = nullptr;
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(SoundsOf(3, 6), 1u);
    EXPECT_GE(world.world->GetPolyFxSystem()->GetAdded().size(), 1u) << "the scorch";
    ASSERT_EQ(player->shakes.size(), 1u);
    EXPECT_FLOAT_EQ(player->shakes[0][3], 600.0f);
    EXPECT_FLOAT_EQ(player->shakes[0][4], 11.0f);
}

TEST_F(MineEffects, MovementAndTimeMinesBlinkEveryTwoSecondsTheMovementMineOnlyOnceArmed) {
    // Counts from a given mark, so particles added before the mine under test are left out. The
    // kind and the colour pick the blinks out from whatever else is drawn.
    const auto blinks = [&](std::size_t from) {
        std::size_t n = 0;
        for (std::size_t i = from; i < Particles().size(); ++i)
            if (Particles()[i].kind == 15 && Particles()[i].colour[0] == 255 && Particles()[i].colour[1] == 0) ++n;
        return n;
    };
    for (const std::uint32_t typeId : {MOVEMENTMINE::TypeId, TIMEMINE::TypeId}) {
        SCOPED_TRACE(typeId);
        MINESHOT* mine = Place(typeId, Placed({-300, 5, -300}, 90.0f, 0.0f));
        ASSERT_NE(mine, nullptr);
        const std::size_t mark = Particles().size();
        float t = Now();
        // These calls move only the visual time. The world runs no frame, so the mine stays
        // unarmed, and a movement mine must not blink. The 2.9 s from the first call to the last
        // leave room for one blink of the time mine.
        for (int i = 0; i < 30; ++i, t += 0.1f) mine->PreRender(t, 0.1f);  // 3 s
        EXPECT_EQ(blinks(mark), typeId == TIMEMINE::TypeId ? 1u : 0u);
        Frames(35);
        // The time mine has half a second left and is the last kind in the list, so it can stay in
        // the world.
        if (typeId == TIMEMINE::TypeId) continue;
        ASSERT_TRUE(mine->IsArmed());
        // The visual time goes on from where the first loop left it and does not jump back, as the
        // blink interval is measured on it.
        for (int i = 0; i < 40; ++i, t += 0.1f) mine->PreRender(t, 0.1f);  // 4 s on
        EXPECT_EQ(blinks(mark), 2u) << "at once armed, then 2 s later";
        world.world->QueueRemoveActor(mine);
        Frames(1);
    }
}

// ---- the poison bullet

TEST_F(MineEffects, APoisonBulletFlying500UnitsInOneVisualStepDrawsTwentyParticlesTenUnitsApart) {
    Add(shotworld_Shooter, {0, 0, -450});
    auto* shot = dynamic_cast<POISONSHOT*>(
        Spawn(POISONSHOT::TypeId, Bullet({-400, 40, -400}, {1, 0, 0}), shotworld_Shooter, Now()));
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->GetShotId(), POISONSHOT::FixedShotId);
    // Its first step starts at its start time, which draws nothing: the second.
    Frames(2);
    // Read from the shot and not worked out from its start. At 5000 units a second, a frame of 0.1
    // s covers the 500 units checked next.
    const float from = shot->GetPreviousPosition().X;
    ASSERT_NEAR(shot->GetPosition().X - from, 500.0f, 1e-2f);
    const std::size_t mark = Particles().size();
    shot->PreRender(shot->GetPreviousTime(), 0.1f);
    std::vector<PARTICLESYS::Added> trail(Particles().begin() + static_cast<std::ptrdiff_t>(mark), Particles().end());
    // Fifty particles would fit into 500 units at ten apart, but one visual step stops at twenty,
    // which reach 190 units along the path.
    ASSERT_EQ(trail.size(), 20u);
    for (std::size_t i = 0; i < trail.size(); ++i) {
        EXPECT_EQ(trail[i].kind, POISONSHOT::ParticleKind);
        // The tolerance of 3 units leaves room for scatter around each point, yet is small enough
        // to keep neighbours ten units apart distinct.
        EXPECT_NEAR(trail[i].position.X, from + 10.0f * static_cast<float>(i), 3.0f) << i;
        EXPECT_NEAR(trail[i].position.Y, 40.0f, 3.0f);
        EXPECT_FLOAT_EQ(trail[i].colour[1], 220.0f);
        EXPECT_FLOAT_EQ(trail[i].colour[3], 128.0f);
        EXPECT_FLOAT_EQ(trail[i].size, 0.2f);
        EXPECT_GE(trail[i].lifetime, 600u);
        EXPECT_LT(trail[i].lifetime, 900u);
    }
    // The trail's end moves the whole 500 units although only the first 190 were drawn. The next
    // step therefore starts at the shot and does not fill the gap.
    EXPECT_NEAR(shot->GetLastTrailPoint().X, shot->GetPosition().X, 1e-2f);
    // Not before the start.
    const std::size_t before = Particles().size();
    shot->PreRender(shot->GetStartTime() - 1.0f, 0.1f);
    EXPECT_EQ(Particles().size(), before);
}

TEST_F(MineEffects, APoisonBulletHitsItsTargetWithItsRecordAndPuffsWhereItStrikes) {
    Add(shotworld_Shooter, {0, 0, -450});
    shotworld_Target* target = Standing(0x407, 0, 100);
    ASSERT_NE(target, nullptr);
    // The record names the target's id and the bullet's own damage row, 451, so the hit below can
    // be traced back to this record and not to the mine's row 450.
    auto* shot = dynamic_cast<POISONSHOT*>(Spawn(POISONSHOT::TypeId,
                                                Bullet({0, 40, -100}, {0, 0, 1}, 1.5f, mineshot_test_Damage + 1, 0x407),
                                                shotworld_Shooter, Now()));
    ASSERT_NE(shot, nullptr);
    const std::uint32_t id = shot->GetId();
    const kvVector3 start = shot->GetLastTrailPoint();
    EXPECT_FLOAT_EQ(start.Z, -100.0f) << "the trail starts at the record's start";
    const std::size_t mark = Particles().size();
    // As in the trail test, the first step starts at the shot's start time and covers no ground.
    // The second would cover 500 units and meets the body on the way.
    Frames(1);
    Frames(1);
    EXPECT_FALSE(Alive(id));
    ASSERT_EQ(target->damages.size(), 1u);
    EXPECT_EQ(target->damages[0].DmgID, mineshot_test_Damage + 1);
    std::size_t puff = 0, trail = 0;
    for (std::size_t i = mark; i < Particles().size(); ++i) {
        const PARTICLESYS::Added& p = Particles()[i];
        if (p.kind != POISONSHOT::ParticleKind) continue;
        // Trail and puff use the same particle kind, so size tells them apart: 0.6 for the puff
        // and 0.2 for the trail. The bullet flies along +Z, so a puff thrown back has no forward
        // speed.
        if (p.size == 0.6f && p.colour[3] == 160.0f && p.lifetime == 1000u) {
            ++puff;
            EXPECT_LE(p.velocity.Z, 0.0f) << "back out of the body's face";
        }
        if (p.size == 0.2f) ++trail;
    }
    EXPECT_EQ(puff, 6u);
    // PreRender is not called in this test, so the hit itself has to draw the trail up to the
    // body. Points at 0, 10 and so on to 180 make 19, just under the limit of twenty.
    EXPECT_EQ(trail, 19u) << "from the start to 1 unit out of the body's face, 183 units: one every 10";
}

TEST_F(MineWorld, EffectsOffMinesHaveNoModelAndThePoisonBulletDrawsNothing) {
    MINESHOT* mine = Place(LASERMINE::TypeId, Placed({50, 40, 200}, 0.0f, 0.0f));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->GetModel(), nullptr);
    auto* shot = dynamic_cast<POISONSHOT*>(Spawn(POISONSHOT::TypeId, Bullet({-400, 40, -400}, {1, 0, 0})));
    ASSERT_NE(shot, nullptr);
    Frames(2);
    const std::size_t before = Particles().size();
    shot->PreRender(shot->GetPreviousTime(), 0.1f);
    // The two frames have moved the bullet, so the call has a stretch it could draw. The same call
    // with effects on gives twenty particles.
    EXPECT_EQ(Particles().size(), before);
}

}  // namespace
