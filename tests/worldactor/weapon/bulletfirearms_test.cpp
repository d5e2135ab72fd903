// The bullet firearms in a compiled world: each class's family, hold offset and drawn
// state; the shotgun's pellets and the fusion pistol's twin shots as the world manager
// takes them (each its own id, its own hit roll); the gatling pistol's barrel phases.
#include "worldactor/weapon/bulletfirearms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/rngmultiplywithcarry.h"
#include "tests/support/shotworld.h"
#include "tests/support/weaponowner.h"
#include "worldactor/shot/bulletshot.h"

namespace {

// The fixed cells are set after the caller's, so an EntryId, FireEffect or Range passed in is
// overwritten; other cells pass through as given.
testfiles::DefinitionRow bulletfirearms_test_Row(int id, testfiles::DefinitionRow cells) {
    cells["EntryId"] = std::to_string(id);
    cells["FireEffect"] = "";
    cells["Range"] = "10";
    return cells;
}

// 2: six pellets, a hit chance of one half whatever the aim; 3: a shotgun without
// pellets; 25: a burst of 3; 33: the fusion pistol.
std::vector<testfiles::DefinitionRow> bulletfirearms_test_Weapons() {
    return {bulletfirearms_test_Row(2, {{"ShotCount", "6"}, {"ShotTime", "0.6"}, {"MinimalHitChance", "50"},
                                        {"MaximalHitChance", "50"}}),
            bulletfirearms_test_Row(3, {{"ShotCount", "0"}, {"ShotTime", "0.6"}}),
            bulletfirearms_test_Row(25, {{"ShotCount", "3"}, {"ShotTime", "0.3"}}),
            bulletfirearms_test_Row(33, {{"ShotCount", "1"}, {"ShotTime", "0.5"}})};
}

std::vector<testfiles::DefinitionRow> bulletfirearms_test_Shots() {
    std::vector<testfiles::DefinitionRow> rows;
    // The rows differ in nothing but their id, so damage and speed are the same whichever of them
    // a weapon picks.
    for (int id : {0, 1, 31})
        rows.push_back(testsupport::ShotDefinitions::Row(id, {{"DamageId", "1"}, {"Speed", "1000"}}));
    return rows;
}

class BulletFirearms : public testsupport::ShotWorld {
protected:
    BulletFirearms()
        : ShotWorld(false, bulletfirearms_test_Shots(), {{"Weapons.csv", bulletfirearms_test_Weapons()}}) {
        world.world->Frame(1000);
        // LocalId puts this same 5 in the low bits; change one without the other and the lookups
        // by id find no shot.
        owner.id = 5;
    }

    template <class W>
    std::unique_ptr<W> Make(int row) {
        // Row 2 becomes weapon id 32002, from which GetWeaponRowId gives 2 back. The weapon holds
        // a pointer to the fixture's owner, so it must not outlive the test.
        return std::make_unique<W>(&world.context, &owner, 0.0f, static_cast<std::uint16_t>(32000 + row));
    }
    static std::int32_t Mods(POINTWEAPON& weapon) {
        // The message takes its size in bytes, 24 for the six floats. The tests that fire send it
        // before the first shot.
        float values[6] = {1, 1, 0, 1, 1, 1};
        return weapon.HandleMessage(WeaponMessage::SetActionMods, sizeof values, values);
    }
    std::vector<BULLETSHOT*> Bullets() const {
        std::vector<BULLETSHOT*> shots;
        // The cast also lets through classes derived from BULLETSHOT, so pellets and fusion shots
        // are counted. The pointers are borrowed from the world's table.
        world.world->ForEachActor([&](BASEWORLDACTOR* a) {
            if (auto* shot = dynamic_cast<BULLETSHOT*>(a)) shots.push_back(shot);
        });
        return shots;
    }
    static kvTransform Muzzle() {
        kvTransform muzzle;
        kvTransform_SetIdentity(&muzzle);
        // With no rotation the muzzle looks down -Z, towards the shotgun test's target.
        muzzle.Translation = {0, 50, -100};
        return muzzle;
    }
    // A local shot's id from its owner and spawn time in hundredths of a second.
    static std::uint32_t LocalId(float time) {
        // Time 3.0 gives 300, shifted to 0x4B000, so the id is 0xC004B005. Two shots of one owner
        // within the same hundredth would get the same id, and floor makes the result depend on
        // how the float time was summed.
        return 0xC0000000u | (static_cast<std::uint32_t>(std::floor(time * 100.0f)) << 10) | 5u;
    }

    testsupport::WeaponOwner owner{&world.context};
};

// Gives all the classes one function signature, returning the common base, so that the case table
// can hold them as plain function pointers.
template <class W>
std::unique_ptr<POINTWEAPON> bulletfirearms_test_MakeAs(HOSTCONTEXT* context, PLAYER* owner) {
    return std::make_unique<W>(context, owner, 7.0f, std::uint16_t{32002});
}

TEST_F(BulletFirearms, EachClassHasItsFamilyHoldOffsetAndDrawnState) {
    enum Family { One, Multiple, Burst };
    struct Case {
        const char* name;
        std::unique_ptr<POINTWEAPON> (*make)(HOSTCONTEXT*, PLAYER*);
        Family family;
        kvVector3 hold;
        bool drawn;
    };
    const Case cases[] = {
        {"PISTOL", bulletfirearms_test_MakeAs<PISTOL>, One, {1.9f, -2.8f, 0}, false},
        {"RIFLE", bulletfirearms_test_MakeAs<RIFLE>, Multiple, {9.9f, -7, 0}, true},
        {"ASSRIFLE", bulletfirearms_test_MakeAs<ASSRIFLE>, Burst, {7.9f, -5.8f, 0}, false},
        {"PLASMA", bulletfirearms_test_MakeAs<PLASMA>, Burst, {11, -8, 5}, false},
        {"ANCIENTRIFLE", bulletfirearms_test_MakeAs<ANCIENTRIFLE>, One, {10.9f, -2.8f, 0}, false},
        {"GATLINPISTOL", bulletfirearms_test_MakeAs<GATLINPISTOL>, Burst, {7.9f, -5.8f, 0}, false},
        {"NAILGUN", bulletfirearms_test_MakeAs<NAILGUN>, One, {1.9f, -2.8f, 0}, false},
        {"UZI", bulletfirearms_test_MakeAs<UZI>, Burst, {7.9f, -5.8f, 0}, false},
        {"FUSIONRIFLE", bulletfirearms_test_MakeAs<FUSIONRIFLE>, One, {9.9f, -7, 0}, true},
        {"FUSIONPISTOL", bulletfirearms_test_MakeAs<FUSIONPISTOL>, One, {9.9f, -7, 0}, true},
        {"PLASMAPISTOL", bulletfirearms_test_MakeAs<PLASMAPISTOL>, Burst, {11, -8, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<POINTWEAPON> weapon = c.make(&world.context, &owner);
        // The three casts are checked in both directions: a class must belong to its own family
        // and to neither of the others.
        EXPECT_EQ(dynamic_cast<ONESHOTPOINTWEAPON*>(weapon.get()) != nullptr, c.family == One);
        EXPECT_EQ(dynamic_cast<MULTIPLESHOTPOINTWEAPON*>(weapon.get()) != nullptr, c.family == Multiple);
        EXPECT_EQ(dynamic_cast<BURSTPOINTWEAPON*>(weapon.get()) != nullptr, c.family == Burst);
        // Compared exactly, without a tolerance, so the table must hold the same float literals as
        // the classes.
        EXPECT_EQ(weapon->GetHoldOffset().X, c.hold.X);
        EXPECT_EQ(weapon->GetHoldOffset().Y, c.hold.Y);
        EXPECT_EQ(weapon->GetHoldOffset().Z, c.hold.Z);
        EXPECT_EQ(weapon->IsDrawn(), c.drawn);
        EXPECT_TRUE(weapon->IsThirdPerson()) << "the view entered at the end";
        EXPECT_EQ(weapon->GetOwnerPlayer(), &owner);
        EXPECT_EQ(weapon->GetWeaponRowId(), 2) << "the row of the id given";
        // The drawn state lasts until the owner's first draw or holster.
        weapon->Deactivate(8.0f);
        // Times go on from the 7.0 the weapon was made at. Classes that started undrawn must
        // simply stay so.
        weapon->Update(9.0f, 0.02f, {}, {});
        EXPECT_FALSE(weapon->IsDrawn());
    }
}

// ---- the shotgun

TEST_F(BulletFirearms, AShotgunSpraysItsPelletsEachWithItsOwnIdAndHitRoll) {
    // The target is at the muzzle's height, 300 units straight ahead of it.
    testsupport::shotworld_Target* target = Add(40, {0, 50, -400});
    ASSERT_NE(target, nullptr);
    const auto shotgun = Make<RIFLE>(2);
    Mods(*shotgun);
    // Seeded last before firing: a number drawn in between would shift the sequence against the
    // one replayed below.
    shotgun->GetGenerator()->Seed(1234);
    const float time = 3.0f;
    shotgun->Fire(time, 0.02f, Muzzle(), 40, 9, 0, 1);

    const std::vector<BULLETSHOT*> bullets = Bullets();
    ASSERT_EQ(bullets.size(), 6u) << "six pellets and nothing else";
    // The rolls are the weapon generator's, one a pellet, at the row's chance of 50.
    const std::unique_ptr<IRandomNumberGenerator> rolls(RNGMultiplyWithCarry::Create());
    rolls->Seed(1234);
    int hits = 0;
    std::set<std::uint32_t> ids;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Pellets run from 3.00 to 3.05, one to a hundredth, which is what keeps their ids apart.
        const float at = time + 0.01f * static_cast<float>(i);
        auto* pellet = dynamic_cast<SHOTGUNSHOT*>(world.world->GetActor(LocalId(at)));
        ASSERT_NE(pellet, nullptr) << "type 17 at t + i/100";
        ids.insert(pellet->GetId());
        // The remainder plus one lies in 1 to 100 and must be below 50, so a remainder of 48 hits
        // and 49 misses. One Next per pass keeps this generator in step with the weapon's.
        const bool hit = 50 > std::abs(static_cast<std::int32_t>(rolls->Next()) % 100) + 1;
        hits += hit;
        // A hit carries the target passed to Fire; a miss is turned into a free shot at 1022,
        // although Fire was called with 0 for that flag.
        EXPECT_EQ(pellet->GetTargetId(), hit ? 40 : 1022);
        EXPECT_EQ(pellet->GetFreeShotFlag(), hit ? 0 : 1);
        EXPECT_EQ(pellet->GetSecondFlag(), 1);
        // Scattered from the muzzle's way by at most 5/40 on each axis.
        const kvVector3& d = pellet->GetDirection();
        EXPECT_LE(std::fabs(d.X), 0.125f);
        EXPECT_LE(std::fabs(d.Y), 0.125f);
        // A Z of -1 moved by 0.125 comes to -0.875 at worst, so -0.85 leaves a small margin.
        EXPECT_LT(d.Z, -0.85f);
    }
    EXPECT_EQ(ids.size(), 6u);
    // Both branches above must have been taken, or the test would prove only one of them. A new
    // seed has to give a mixture too.
    EXPECT_GT(hits, 0) << "this seed hits with some pellets";
    EXPECT_LT(hits, 6) << "and misses with others";
}

TEST_F(BulletFirearms, AShotgunWithoutPelletsSpawnsNothing) {
    const auto shotgun = Make<RIFLE>(3);
    // Loaded just as the firing shotgun is, so that the missing pellets come from the row's
    // ShotCount of 0.
    Mods(*shotgun);
    shotgun->Fire(3.0f, 0.02f, Muzzle(), 1022, 0, 1, 0);
    EXPECT_TRUE(Bullets().empty());
}

// ---- the fusion pistol

TEST_F(BulletFirearms, TheFusionPistolFiresTwoShotsWhateverItIsLoadedWith) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto pistol = Make<FUSIONPISTOL>(33);
        Mods(*pistol);
        // The rounds fire at 4.0 and 5.0, so their ids cannot clash even if the first pair is
        // still in the world; the count is taken relative to before for the same reason.
        const float time = 4.0f + static_cast<float>(round);
        const std::size_t before = Bullets().size();
        pistol->Fire(time, 0.02f, Muzzle(), 1022, 0, 1, 0);
        ASSERT_EQ(Bullets().size(), before + 2) << "both kept";
        // The second shot is dated a hundredth later, 401 against 400 in the first round, which
        // gives it an id of its own.
        for (float at : {time, time + 0.01f}) {
            auto* shot = dynamic_cast<FUSIONPISTOLSHOT*>(world.world->GetActor(LocalId(at)));
            ASSERT_NE(shot, nullptr) << at;
            EXPECT_FLOAT_EQ(shot->GetDamageFactor(), pistol->GetDamageFactor()) << "not scaled by distance";
        }
    }
}

// ---- the gatling pistol's barrel

TEST_F(BulletFirearms, TheGatlingBarrelSpinsUpRunsAndSpinsDownInThirdPerson) {
    const auto gatling = Make<GATLINPISTOL>(25);
    Mods(*gatling);
    gatling->Activate(1.0f);
    gatling->Update(1.6f, 0.02f, {}, {});
    ASSERT_TRUE(gatling->IsReady());
    EXPECT_EQ(gatling->GetPhase(), GATLINPISTOL::Idle);

    float time = 2.0f;
    // Advances the shared time along with the barrel, so a later Fire happens at the moment the
    // frames have reached.
    auto frames = [&](float seconds) {
        // The 1e-4 absorbs rounding: 0.15 s takes three frames, not a fourth for a leftover of
        // almost nothing.
        for (float left = seconds; left > 1e-4f; left -= 0.05f, time += 0.05f)
            gatling->UpdateGfx(time, 0.05f, {}, {});
    };
    gatling->Fire(time, 0.05f, Muzzle(), 1022, 0, 1, 0);
    EXPECT_EQ(gatling->GetPhase(), GATLINPISTOL::SpinningUp);
    EXPECT_FLOAT_EQ(gatling->GetPhaseTimer(), 0.3f);
    frames(0.15f);
    // The rate grows evenly over the 0.3 s, so 0.15 s gives half of 415, or 207.5.
    EXPECT_NEAR(gatling->GetSpinRate(), 415.0f / 2.0f, 0.5f) << "half way up";
    frames(0.2f);
    EXPECT_EQ(gatling->GetPhase(), GATLINPISTOL::FullSpeed);
    // A shot at full speed starts the 2.8 s again.
    frames(1.0f);
    // One second of the run has been used up by now, so a timer of 2.8 shows that the shot reset
    // it.
    gatling->Fire(time, 0.05f, Muzzle(), 1022, 0, 1, 0);
    EXPECT_FLOAT_EQ(gatling->GetPhaseTimer(), 2.8f);
    frames(2.85f);
    EXPECT_EQ(gatling->GetPhase(), GATLINPISTOL::SpinningDown);
    // Spinning down with 0.7 s left: up again from half speed.
    while (gatling->GetPhaseTimer() > 0.7f + 1e-3f) frames(0.05f);
    EXPECT_NEAR(gatling->GetPhaseTimer(), 0.7f, 1e-3f);
    EXPECT_NEAR(gatling->GetSpinRate(), 415.0f / 2.0f, 0.5f);
    gatling->Fire(time, 0.05f, Muzzle(), 1022, 0, 1, 0);
    EXPECT_EQ(gatling->GetPhase(), GATLINPISTOL::SpinningUp);
    // The barrel keeps its speed when it turns round: at half speed, half of the 0.3 s spin-up is
    // still to go.
    EXPECT_NEAR(gatling->GetPhaseTimer(), 0.15f, 1e-3f);
    // Left alone it runs down to idle.
    frames(0.2f + 2.85f + 1.45f);
    // The three spans each outlast one phase by a frame: 0.2 for the 0.15 left of spinning up,
    // 2.85 for the 2.8 at full speed, 1.45 for the 1.4 down.
    EXPECT_EQ(gatling->GetPhase(), GATLINPISTOL::Idle);
    EXPECT_EQ(gatling->GetSpinRate(), 0.0f);
}

}  // namespace
