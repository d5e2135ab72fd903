// Firearms in a compiled world: the action modifiers turned into aiming values and the
// record the owner gets, the shots each fire family spawns through the world manager and
// when, the fusion shot's damage by distance, and the custom kinds the factory makes.
#include "worldactor/weapon/pointweapon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rngmultiplywithcarry.h"
#include "gamebase/weaponfactory.h"
#include "gamebase/objectfactories.h"
#include "tests/support/shotworld.h"
#include "tests/support/weaponowner.h"
#include "worldactor/shot/bulletshot.h"

namespace {

// Wraps any of the fire families so that a test can set the trigger and ammunition state itself
// and then drive only Update or Fire. The row number becomes the weapon id by adding 32000, so row
// 3 is weapon 32003, the id from which the factory test below expects row 3 again.
template <class FAMILY>
class pointweapon_test_Weapon : public FAMILY {
public:
    pointweapon_test_Weapon(HOSTCONTEXT* context, PLAYER* owner, int row)
        : FAMILY(static_cast<std::uint16_t>(32000 + row), context, owner) {
        this->SetView(true);
    }
    // Notes the slot and then lets the family do its work. The list therefore counts the modifier
    // messages that got as far as being applied, which is how a refused message shows: its length
    // stays the same.
    std::int32_t ApplyActionMods(BYTE slot) override {
        slots.push_back(slot);
        return FAMILY::ApplyActionMods(slot);
    }
    // A trigger pull accepted at the time, aimed at the target, as Shoot leaves it.
    void Pull(std::uint32_t target = SINGLEOBJECTWEAPON::NoTarget, std::int32_t quality = 100) {
        // Writes the pending shot straight into the weapon's state, with no input, ammunition or
        // timing check in between. The next Update finds it there. NoTarget goes through the
        // signed cast because the stored target is signed.
        this->shotPending = 1;
        this->shotTarget = static_cast<std::int32_t>(target);
        this->aimQuality = quality;
        this->shotOrigin = {0, 50, -100};
        this->shotDirection = {0, 0, 0};
    }
    // Sets the shot type and id directly. Handling SetActionMods loads these values again from the
    // slot, so a type that is to be fired has to be set after the modifiers.
    void Load(std::int32_t type, std::uint16_t id = 0) {
        this->shotType = type;
        this->shotId = id;
    }
    std::vector<BYTE> slots;
};

using pointweapon_test_OneShot = pointweapon_test_Weapon<ONESHOTPOINTWEAPON>;
using pointweapon_test_Multiple = pointweapon_test_Weapon<MULTIPLESHOTPOINTWEAPON>;
using pointweapon_test_Burst = pointweapon_test_Weapon<BURSTPOINTWEAPON>;
using pointweapon_test_Stream = pointweapon_test_Weapon<STREAMPOINTWEAPON>;

testfiles::DefinitionRow pointweapon_test_Row(int id, testfiles::DefinitionRow cells) {
    // The cells come by value, so the caller's row stays untouched. An EntryId or FireEffect among
    // them is overwritten.
    cells["EntryId"] = std::to_string(id);
    cells["FireEffect"] = "";
    return cells;
}

// 1: a pistol; 2: six pellets; 3: a burst of 3 in 0.3 s with a 0.6 s gap; 4: a stream of
// 4 ticks in 0.2 s; 5: no shots and no shot time.
std::vector<testfiles::DefinitionRow> pointweapon_test_Weapons() {
    // The expected numbers below come from these cells. Row 3 spaces its shots 0.3 / 3 = 0.1 s
    // apart, row 4 its ticks 0.2 / 4 = 0.05 s. A range of 10 becomes 10 x 12 = 120 world units
    // under a range modifier of 1. Changing a cell means working out the expectations again.
    return {pointweapon_test_Row(1, {{"DamageModifier", "2"}, {"ShotCount", "1"}, {"ShotTime", "0.5"},
                                     {"ShotGap", "0.5"}, {"Range", "10"}, {"AimingSpeed", "2"}, {"MinTarget", "4"},
                                     {"MaxTarget", "10"}, {"Recoil", "3"}}),
            pointweapon_test_Row(2, {{"ShotCount", "6"}, {"ShotTime", "0.6"}, {"Range", "10"}}),
            pointweapon_test_Row(3, {{"ShotCount", "3"}, {"ShotTime", "0.3"}, {"ShotGap", "0.6"}, {"Range", "10"}}),
            pointweapon_test_Row(4, {{"ShotCount", "4"}, {"ShotTime", "0.2"}, {"Range", "10"}}),
            pointweapon_test_Row(5, {{"ShotCount", "0"}, {"ShotTime", "0"}, {"Range", "10"}})};
}

std::vector<testfiles::DefinitionRow> pointweapon_test_Shots() {
    // Load's default shot id is 0, so row 0 has to be among these.
    std::vector<testfiles::DefinitionRow> rows;
    for (int id : {0, 2, 30})
        rows.push_back(testsupport::ShotDefinitions::Row(id, {{"DamageId", "1"}, {"Speed", "1000"}}));
    return rows;
}

class PointWeapons : public testsupport::ShotWorld {
protected:
    PointWeapons() : ShotWorld(false, pointweapon_test_Shots(), {{"Weapons.csv", pointweapon_test_Weapons()}}) {
        world.world->Frame(1000);
        // The owner's id ends up in the low bits of each local shot's id, where the burst test
        // looks for it.
        owner.id = 5;
    }

    template <class W>
    std::unique_ptr<W> Make(int row) {
        // Each weapon keeps working with the fixture's one owner, so the messages of several
        // weapons in a test collect in the same list.
        return std::make_unique<W>(&world.context, &owner, row);
    }
    // Message 1005 with the six modifiers (and the slot when given).
    template <class W>
    std::int32_t Mods(W& weapon, std::vector<float> values) {
        // The byte count tells the weapon what it got: six floats make 24 bytes, seven make 28 and
        // carry the slot as well.
        return weapon.HandleMessage(WeaponMessage::SetActionMods, static_cast<std::int32_t>(values.size() * 4),
                                    values.data());
    }
    // Finds the shots of every weapon in the world, not of one. No world frame runs between the
    // pulls of a test, so earlier shots stay and the counts add up.
    std::vector<SHOT*> Shots() const {
        std::vector<SHOT*> shots;
        world.world->ForEachActor([&](BASEWORLDACTOR* a) {
            if (auto* shot = dynamic_cast<SHOT*>(a)) shots.push_back(shot);
        });
        return shots;
    }
    WEAPONAIMINGRECORD LastAiming() const {
        WEAPONAIMINGRECORD record;
        // Runs through all messages without stopping, so the latest aiming record wins. The size
        // is compared before the copy, so a message of another length is never read as a record.
        for (const testsupport::OwnerMessage& m : owner.messages)
            if (m.code == WeaponOwnerMessage::Aiming && m.data.size() == sizeof record)
                std::memcpy(&record, m.data.data(), sizeof record);
        return record;
    }

    // Needs the world's context, which the base class has built by then. It is also destroyed
    // before that world.
    testsupport::WeaponOwner owner{&world.context};
};

// ---- the action modifiers

TEST_F(PointWeapons, TheModifiersBecomeTheAimingValuesTheOwnerIsSent) {
    const auto pistol = Make<pointweapon_test_OneShot>(1);
    // Dmg 1.5, Aim 3 (counts as 1.5), Trg 0.5, Frq 1.5 (no gap), Hnd 0.2, Rng 2 (counts as 1.25).
    EXPECT_EQ(Mods(*pistol, {1.5f, 3.0f, 0.5f, 1.5f, 0.2f, 2.0f}), 1) << "the owner's answer";
    EXPECT_EQ(pistol->slots, (std::vector<BYTE>{0})) << "24 bytes: slot 0";
    // The row's damage modifier 2 times 1.5.
    EXPECT_FLOAT_EQ(pistol->GetDamageFactor(), 3.0f);
    EXPECT_FLOAT_EQ(pistol->GetTimePerShot(), 0.5f);
    EXPECT_FLOAT_EQ(pistol->GetShotGap(), 0.0f) << "never negative";
    EXPECT_FLOAT_EQ(pistol->GetShotInterval(), 0.5f);
    EXPECT_FLOAT_EQ(pistol->GetMaxRange(), 150.0f) << "12.5 x the default 12";
    const WEAPONAIMINGRECORD aiming = LastAiming();
    EXPECT_FLOAT_EQ(aiming.speedModifier, 0.8f);
    // The aim modifier divides the row's aiming speed after its cap: 1 - 1.3333 x 0.25 x 0.8 + 0.2
    // = 0.9333. Uncapped, 3 would give 1.0667.
    EXPECT_FLOAT_EQ(aiming.targetSpeed, 1.0f - (2.0f / 1.5f) * 0.25f * 0.8f + 0.2f);
    EXPECT_FLOAT_EQ(aiming.targetMinimum, 1.5f * 4.0f);
    EXPECT_FLOAT_EQ(aiming.targetMaximum, 1.1f * 10.0f);
    EXPECT_FLOAT_EQ(aiming.upthrow, 1.4f * 3.0f);
    EXPECT_FLOAT_EQ(aiming.maxRange, 150.0f);
    EXPECT_EQ(aiming.pointFlag, 1);
    EXPECT_EQ(aiming.rangeFlag, 0);
    EXPECT_EQ(aiming.weaponClass, 1);

    // A negative aim modifier would speed the aim up past 1: it stops there.
    Mods(*pistol, {1, -1.0f, 0, 1, 1, 1});
    EXPECT_FLOAT_EQ(LastAiming().targetSpeed, 1.0f);
    // 28 bytes: the slot is the float at 24, truncated; fewer than 24 is refused.
    Mods(*pistol, {1, 1, 0, 1, 1, 1, 2.9f});
    EXPECT_EQ(pistol->slots.back(), 2);
    float short_[5] = {1, 1, 1, 1, 1};
    EXPECT_EQ(pistol->HandleMessage(WeaponMessage::SetActionMods, sizeof short_, short_), 0);
    // Three messages were accepted before this one. The 20 bytes were turned down before any slot
    // was applied.
    EXPECT_EQ(pistol->slots.size(), 3u);
}

// ---- the shots

TEST_F(PointWeapons, UntilTheModifiersComeAShotHasNoDamageAndNoRangeThenOneShotPerPull) {
    const auto pistol = Make<pointweapon_test_OneShot>(1);
    pistol->Load(1);  // SMALLPISTOLSHOT
    pistol->Pull();
    // No modifiers have arrived yet. The shot is still spawned and the pull used up, but the
    // damage factor is 0.
    pistol->Update(1.0f, 0.02f, {}, {});
    ASSERT_EQ(Shots().size(), 1u);
    EXPECT_FLOAT_EQ(Shots()[0]->GetDamageFactor(), 0.0f);
    EXPECT_FALSE(pistol->ShotPending());

    Mods(*pistol, {1.5f, 1, 0, 1, 1, 1});
    pistol->Load(1);  // the modifiers reload the ammunition's values: none in slot 0
    pistol->Pull();
    pistol->Update(1.5f, 0.02f, {}, {});
    ASSERT_EQ(Shots().size(), 2u);
    pistol->Update(1.6f, 0.02f, {}, {});
    EXPECT_EQ(Shots().size(), 2u) << "one shot per pull";
    for (SHOT* shot : Shots()) EXPECT_EQ(shot->GetFreeShotFlag(), 1) << "no target: a free shot";
}

TEST_F(PointWeapons, TheFusionShotGrowsWithTheDistanceToItsTarget) {
    // With damage factor 2 and range 120 the four cases expect 1.0, 2.5, 2.5 and 2.0. The second
    // target stands 66 units from the muzzle, the third 120. All share the muzzle's height, so z
    // alone makes the distance. The last id is never added to the world, and the damage then keeps
    // its plain factor.
    const struct {
        const char* name;
        float z;  // the target's, the muzzle at z -100
        bool present;
        float factor;
    } cases[] = {{"at the muzzle", -100.0f, true, 0.5f},
                 {"at 55 % of the range", -100.0f - 0.55f * 120.0f, true, 1.25f},
                 {"beyond it", -100.0f - 120.0f, true, 1.25f},
                 {"a target that has left", 0.0f, false, 1.0f}};
    std::uint32_t id = 40;
    float time = 2.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        if (c.present) Add(id, {0, 50, c.z});
        const auto gun = Make<pointweapon_test_OneShot>(1);
        Mods(*gun, {1, 1, 0, 1, 1, 1});  // damage factor 2, range 120
        gun->Load(POINTWEAPON::FusionShotType);
        kvTransform muzzle;
        kvTransform_SetIdentity(&muzzle);
        muzzle.Translation = {0, 50, -100};
        const std::vector<SHOT*> before = Shots();
        // A local shot's id is made of its owner and its time in hundredths of a second. Moving
        // the time on keeps the ids of the four shots apart.
        time += 1.0f;
        gun->Fire(time, 0.02f, muzzle, id, 0, 0, 0);
        SHOT* made = nullptr;
        // The shots of earlier cases are still in the world, so the new one is found by comparing
        // with the list taken before firing. Nothing here relies on the order in which the world
        // visits its actors.
        for (SHOT* shot : Shots())
            if (std::find(before.begin(), before.end(), shot) == before.end()) made = shot;
        ASSERT_NE(made, nullptr);
        EXPECT_NE(dynamic_cast<FUSIONRIFLESHOT*>(made), nullptr) << "type 526";
        EXPECT_NEAR(made->GetDamageFactor(), 2.0f * c.factor, 1e-4f);
    }
}

TEST_F(PointWeapons, ABurstOfThreeInOneLongFrameFiresATenthOfASecondApart) {
    const auto gun = Make<pointweapon_test_Burst>(3);
    Mods(*gun, {1, 1, 0, 1, 1, 1});
    gun->Load(2);  // ASSRIFLESHOT
    gun->Pull();
    gun->Update(3.0f, 0.35f, {0, 50, -100}, {});
    ASSERT_EQ(Shots().size(), 3u);
    // A local shot's id carries its spawn time in hundredths of a second.
    float t = 3.0f;
    // The first stamp is 300, which makes the id 0xC004B005. The floor can turn a tiny rounding
    // difference into another stamp, so computing t in another way may miss the shot.
    for (int shot = 0; shot < 3; ++shot, t += 0.1f) {
        const auto stamp = static_cast<std::uint32_t>(std::floor(t * 100.0f));
        EXPECT_NE(world.world->GetActor(0xC0000000u | (stamp << 10) | 5u), nullptr) << t;
    }
    EXPECT_EQ(gun->GetShotsPending(), 0);
    // No shots pending does not mean the burst is over: the weapon stays busy through the row's
    // 0.6 s gap.
    EXPECT_TRUE(gun->BurstRunning()) << "the gap after the burst";
}

TEST_F(PointWeapons, ABurstWithShortFramesFiresAtMostOneShotAFrame) {
    const auto gun = Make<pointweapon_test_Burst>(3);
    Mods(*gun, {1, 1, 0, 1, 1, 1});
    gun->Load(2);
    gun->Pull();
    for (int frame = 0; frame < 3; ++frame) {
        // Frames of 0.05 s are shorter than the 0.1 s between shots, so each has room for one shot
        // at most. The single pull before the loop feeds all three.
        gun->Update(4.0f + 0.1f * static_cast<float>(frame), 0.05f, {0, 50, -100}, {});
        EXPECT_EQ(Shots().size(), static_cast<std::size_t>(frame + 1)) << frame;
    }
}

TEST_F(PointWeapons, AStreamWorksOffItsTicksAndARowWithoutShotsFiresNothingAndReturns) {
    const auto stream = Make<pointweapon_test_Stream>(4);
    Mods(*stream, {1, 1, 0, 1, 1, 1});
    stream->Load(2);
    stream->Pull();
    stream->Update(5.0f, 0.2f, {0, 50, -100}, {});
    EXPECT_EQ(Shots().size(), 4u) << "four ticks of 0.05 s in a frame of 0.2 s";
    EXPECT_EQ(stream->GetTicksPending(), 0);
    // By 5.3 the stream's 0.2 s have passed, and this update is where the test expects the running
    // state to be gone.
    stream->Update(5.3f, 0.02f, {0, 50, -100}, {});
    EXPECT_FALSE(stream->StreamRunning());

    // No shots and no shot time: the timing stays finite and every loop ends.
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        const std::size_t before = Shots().size();
        std::unique_ptr<POINTWEAPON> empty;
        if (kind == 0) {
            // Load and Pull belong to the test's wrapper and cannot be reached through the
            // POINTWEAPON pointer, so both are called before the move.
            auto burst = Make<pointweapon_test_Burst>(5);
            burst->Load(2);
            burst->Pull();
            empty = std::move(burst);
        } else {
            auto ticks = Make<pointweapon_test_Stream>(5);
            ticks->Load(2);
            ticks->Pull();
            empty = std::move(ticks);
        }
        Mods(*empty, {1, 1, 0, 1, 1, 1});
        // Dividing the row's shot time by its shot count would be 0 / 0, which is not a number and
        // would spoil every later time comparison.
        EXPECT_TRUE(std::isfinite(empty->GetTimePerShot()));
        EXPECT_TRUE(std::isfinite(empty->GetShotInterval()));
        empty->Update(6.0f, 0.1f, {0, 50, -100}, {});
        EXPECT_EQ(Shots().size(), before);
    }
}

TEST_F(PointWeapons, AShotgunWithoutATargetStillRollsAndFiresFree) {
    const auto shotgun = Make<pointweapon_test_Multiple>(2);
    Mods(*shotgun, {1, 1, 0, 1, 1, 1});
    shotgun->Load(1);
    shotgun->GetGenerator()->Seed(77);
    shotgun->Pull();
    shotgun->Update(7.0f, 0.02f, {}, {});
    // The row counts six pellets, yet one pull puts a single shot actor into the world.
    ASSERT_EQ(Shots().size(), 1u);
    EXPECT_EQ(Shots()[0]->GetFreeShotFlag(), 1);
    // The generator moved on: its next number is not the first of seed 77.
    const std::unique_ptr<IRandomNumberGenerator> fresh(RNGMultiplyWithCarry::Create());
    fresh->Seed(77);
    // Had the shotgun drawn nothing, both generators would stand at the same place and give the
    // same number. This shows that something was drawn, not how much.
    EXPECT_NE(shotgun->GetGenerator()->Next(), fresh->Next());
}

// ---- the factory's custom kinds

TEST_F(PointWeapons, CustomKindsTwoToFourAreTheFamiliesOfTheRecordsWeapon) {
    static constexpr CREATORMAKER makers[] = {MakeWeaponCreator};
    testsupport::ScopedRegistry weapons{makers};
    for (std::int32_t kind : {2, 3, 4}) {
        SCOPED_TRACE(kind);
        // The record brings the owner, the weapon id and the kind. The row comes from its 32003,
        // not from the 33000 handed to CreateWeapon. All three kinds use row 3, so the kind alone
        // decides the family.
        const auto bytes = CustomWeaponRecord{&owner, 32003, kind}.Bytes();
        std::unique_ptr<COMPONENT> made(CreateWeapon(&world.context, 6, 33000, 0, 16, bytes.data(), 1.0f));
        auto* weapon = dynamic_cast<POINTWEAPON*>(made.get());
        ASSERT_NE(weapon, nullptr);
        EXPECT_EQ(weapon->GetOwnerPlayer(), &owner);
        EXPECT_EQ(weapon->GetWeaponRowId(), 3);
        EXPECT_TRUE(weapon->IsThirdPerson());
        // Each cast is compared in both directions, so a weapon that also passed for one of the
        // other two kinds would fail.
        EXPECT_EQ(dynamic_cast<CUSTOMSINGLEPOINTWEAPON*>(weapon) != nullptr, kind == 2);
        EXPECT_EQ(dynamic_cast<CUSTOMBURSTPOINTWEAPON*>(weapon) != nullptr, kind == 3);
        EXPECT_EQ(dynamic_cast<CUSTOMSTREAMPOINTWEAPON*>(weapon) != nullptr, kind == 4);
    }
}

}  // namespace
