// What a weapon draws after a shot and while held, in a compiled world with effects on:
// the muzzle flash particles by base class and view, a fire-effect script instead of
// them, the shot light and its end, the ejected shells by munition id, and the
// first-person bob's fade from standing to walking.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/World/light.h"
#include "fx/fxscriptmgr.h"
#include "tests/support/fxprobe.h"
#include "fx/particlesys.h"
#include "tests/support/shotworld.h"
#include "tests/support/weaponowner.h"
#include "worldactor/weapon/weapon.h"

namespace {

// Runs single-object weapons in a compiled world and checks what they leave in it: particles,
// script emissions, lights, effect objects and view angles. A table of weapon rows is loaded by
// the fixture, and each test makes a weapon for one row, then either calls the drawing method
// directly or prepares a shot and steps the weapon's graphics through chosen times. Particles and
// effects pile up in lists that outlive a single weapon, so the tests either count on from the
// earlier entries or clear the list first. The timed tests place their steps just before and just
// after the moment the row sets.
class weaponview_test_Weapon : public SINGLEOBJECTWEAPON {
public:
    weaponview_test_Weapon(HOSTCONTEXT* context, PLAYER* owner, int row)
        : SINGLEOBJECTWEAPON(static_cast<std::uint16_t>(32000 + row), context, owner) {}
    using SINGLEOBJECTWEAPON::lastShotTime;
    using SINGLEOBJECTWEAPON::SetView;
};

// Writes the id last, so it wins over an EntryId already among the cells. The cells come by value,
// and the caller's row stays as it was.
testfiles::DefinitionRow weaponview_test_Row(int id, testfiles::DefinitionRow cells) {
    cells["EntryId"] = std::to_string(id);
    return cells;
}

// Row 1: base class 32001, colour (10, 20, 30); 2: the same with a fire effect; 3: shot
// lights for 0.2 s; 4-6: shells of munition ids -1, 0 and 7 after 0.1 s.
std::vector<testfiles::DefinitionRow> weaponview_test_Rows() {
    const testfiles::DefinitionRow base{{"BaseComponent", "1"}, {"FxColorRed", "10"}, {"FxColorGreen", "20"},
                                        {"FxColorBlue", "30"}, {"MunitionActorId", "-1"}, {"FireEffect", ""}};
    // Each row starts from a fresh copy of the base, and the extra cells replace those of the same
    // name. Row 4 therefore keeps munition id -1 from the base and changes only the drop time.
    auto with = [&](int id, testfiles::DefinitionRow more) {
        testfiles::DefinitionRow row = base;
        for (auto& [k, v] : more) row[k] = v;
        return weaponview_test_Row(id, row);
    };
    return {with(1, {}),
            with(2, {{"FireEffect", "muzzle.fx"}}),
            with(3, {{"UseDynamicLights", "1"}, {"DynamicLightingTime", "0.2"}}),
            with(4, {{"MunitionDropTime", "0.1"}}),
            with(5, {{"MunitionActorId", "0"}, {"MunitionDropTime", "0.1"}}),
            with(6, {{"MunitionActorId", "7"}, {"MunitionDropTime", "0.1"}})};
}

class WeaponView : public testsupport::ShotWorld {
protected:
    // The weapon table has to go to the base constructor, since the world is built there, before
    // this body runs.
    WeaponView() : ShotWorld(true, DefaultRows(), {{"Weapons.csv", weaponview_test_Rows()}}) {
        world.world->Frame(1000);
        world.context.showWeapon = 1;
        owner.placement.Translation = {0, 50, -200};
    }

    std::unique_ptr<weaponview_test_Weapon> Make(int row, bool thirdPerson = false) {
        auto weapon = std::make_unique<weaponview_test_Weapon>(&world.context, &owner, row);
        weapon->SetView(thirdPerson);
        return weapon;
    }
    // Returns a copy taken at the time of the call, in the order the particles were added.
    // Particles of earlier weapons in the same test are still in it.
    std::vector<PARTICLESYS::Added> Particles(std::uint16_t kind) const {
        std::vector<PARTICLESYS::Added> out;
        if (const PARTICLESYS* system = world.world->GetParticleSystem())
            for (const PARTICLESYS::Added& p : system->GetAdded())
                if (p.kind == kind) out.push_back(p);
        return out;
    }
    // Comparing with a std::string compares the text; two plain char pointers would be compared by
    // address.
    static std::size_t Made(const char* name) {
        std::size_t n = 0;
        for (const RECORDEDWORLDGFX* e : testsupport::shotworld_Effects()) n += e->GetClassName() == std::string(name);
        return n;
    }
    // A shot prepared at the time, as the trigger does.
    static void Shoot(weaponview_test_Weapon& weapon, float time) {
        kvTransform shot;
        kvVector3 angles{0, 0, 0};
        weapon.lastShotTime = time;
        // A failed ASSERT leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(weapon.PrepareShot(&shot, {0, 50, -200}, &angles, false));
    }

    // Weapons keep company with this owner by pointer; as locals of a test body they are gone
    // before the fixture destroys it.
    testsupport::WeaponOwner owner{&world.context};
};

TEST_F(WeaponView, TheFirstPersonFlashOfBaseClass32001IsSixParticlesAlongTheMuzzleAndSmoke) {
    const auto pistol = Make(1);
    kvTransform muzzle;
    kvTransform_SetIdentity(&muzzle);  // forward -z
    muzzle.Translation = {0, 50, -200};
    pistol->PlayMuzzleEffect(1.0f, muzzle);
    const auto flash = Particles(17);
    ASSERT_EQ(flash.size(), 6u) << "g = 1..6 of N = 7";
    for (std::size_t i = 0; i < flash.size(); ++i) {
        const float g = static_cast<float>(i + 1);
        SCOPED_TRACE(i);
        EXPECT_NEAR(flash[i].position.Z, -200.0f - g * 1.28f, 1e-3f) << "64 x 0.05 x 0.4 apart";
        // The size shrinks along the barrel: g = 1 gives (0.2 + 0.05) x 0.4 = 0.1.
        EXPECT_NEAR(flash[i].size, (0.4f / (g + 1.0f) + 0.05f) * 0.4f, 1e-5f);
        EXPECT_FLOAT_EQ(flash[i].colour[0], 10.0f);
        // The division is in whole numbers and drops the remainder: i = 1 gives 255 - 36 = 219, i
        // = 5 gives 255 - 182 = 73.
        EXPECT_FLOAT_EQ(flash[i].colour[3], 255.0f - static_cast<float>(i * 255 / 7));
        EXPECT_EQ(flash[i].lifetime, 10u);
    }
    const auto smoke = Particles(7);
    ASSERT_EQ(smoke.size(), 1u);
    EXPECT_EQ(smoke[0].lifetime, 1000u);
    EXPECT_FLOAT_EQ(smoke[0].colour[3], 150.0f);

    // In third person the view factor is 1.
    const auto held = Make(1, true);
    held->PlayMuzzleEffect(1.0f, muzzle);
    const auto wide = Particles(17);
    // Six particles of the first weapon and six of this one, so index 6 is the first of the
    // third-person flash. Its step is 64 x 0.05 x 1 = 3.2.
    ASSERT_EQ(wide.size(), 12u);
    EXPECT_NEAR(wide[6].position.Z, -200.0f - 3.2f, 1e-3f);
}

TEST_F(WeaponView, AFireEffectNameReplacesTheBuiltInFlash) {
    FXSCRIPTMGR scripts(&world.context);
    testsupport::FxProbe probe(scripts);
    const std::int32_t id = probe.Add("muzzle.fx");
    world.context.effectScripts = &scripts;
    const auto weapon = Make(2);
    kvTransform muzzle;
    kvTransform_SetIdentity(&muzzle);
    muzzle.Translation = {5, 6, 7};
    weapon->PlayMuzzleEffect(1.0f, muzzle);
    // The manager is a local of this test, so the context must let go of it before the test ends.
    // Doing it ahead of the ASSERT covers the early return too.
    world.context.effectScripts = nullptr;
    const std::vector<testsupport::FxEmission> played = probe.OfScript(id);
    ASSERT_EQ(played.size(), 1u) << "played once";
    EXPECT_EQ(played[0].position.Y, 6.0f);
    EXPECT_EQ(played[0].next.Z, 7.0f) << "at the muzzle";
    EXPECT_EQ(scripts.GetHandleCount(), 0u) << "and freed";
    EXPECT_TRUE(Particles(17).empty());
    EXPECT_TRUE(Particles(7).empty());
}

TEST_F(WeaponView, TheShotLightShinesUntilTheLightingTimeHasPassed) {
    const auto weapon = Make(3);
    weapon->Activate(1.0f);
    ASSERT_NO_FATAL_FAILURE(Shoot(*weapon, 1.0f));
    EXPECT_TRUE(weapon->LightPending());
    EXPECT_TRUE(weapon->MuzzlePending());
    // The first graphics update after the shot uses up the pending flash, while the light stays on
    // until 1.0 + 0.2 = 1.2 s.
    weapon->UpdateGfx(1.05f, 0.02f, {}, {});
    EXPECT_FALSE(weapon->MuzzlePending());
    kvWorld* engine = world.engineWorld();
    auto lit = [&] {
        int n = 0;
        // Matching the radius as well as the active flag keeps other lights of the world out of
        // the count.
        for (const DynamicLight& l : engine->Lights->Lights) n += l.Active && l.Radius == SINGLEOBJECTWEAPON::ShotLightRadius;
        return n;
    };
    EXPECT_EQ(lit(), 1);
    weapon->UpdateGfx(1.15f, 0.02f, {}, {});
    EXPECT_EQ(lit(), 1) << "0.15 s after the shot";
    weapon->UpdateGfx(1.25f, 0.02f, {}, {});
    EXPECT_EQ(lit(), 0) << "0.25 s: freed";
    EXPECT_FALSE(weapon->LightPending());
}

TEST_F(WeaponView, MunitionMinusOneEjectsNoShellZeroOneAndAnyOtherTwo) {
    const struct {
        int row;
        std::size_t shells;
    } cases[] = {{4, 0}, {5, 1}, {6, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // The recorded effects are shared by all cases; without clearing, the two-shell case would
        // also count the shell of the case before it.
        testsupport::shotworld_Effects().clear();
        const auto weapon = Make(c.row);
        weapon->Activate(1.0f);
        ASSERT_NO_FATAL_FAILURE(Shoot(*weapon, 1.0f));
        weapon->UpdateGfx(1.05f, 0.02f, {}, {});
        EXPECT_EQ(Made("MUNACTOR"), 0u) << "before the drop time";
        EXPECT_TRUE(weapon->ShellPending());
        // The drop is due at 1.0 + 0.1 = 1.1 s, so the updates at 1.05 and 1.15 lie on either side
        // of it.
        weapon->UpdateGfx(1.15f, 0.02f, {}, {});
        EXPECT_EQ(Made("MUNACTOR"), c.shells);
        EXPECT_FALSE(weapon->ShellPending()) << "cleared also without shells";
    }
}

TEST_F(WeaponView, FromStandingToWalkingTheBobFadesInOverAQuarterSecond) {
    const auto weapon = Make(1);
    kvVector3 pos, ang;
    // Standing long enough for the idle sway to be whole.
    for (float t = 0.0f; t < 1.0f; t += 0.02f) weapon->GetViewBob(0, &pos, &ang, t);
    EXPECT_EQ(ang.Z, 0.0f) << "no walk roll while standing";
    // Walking: the roll (-3 sin 5t) grows in while the sway goes.
    float early = 0.0f, late = 0.0f;
    for (float t = 1.0f; t < 1.6f; t += 0.02f) {
        weapon->GetViewBob(1, &pos, &ang, t);
        // Dividing the roll by its full swing leaves the share faded in, about 0 to 1, whatever
        // the phase. The floor of 0.001 prevents a division by zero where the sine crosses zero,
        // as it does near t = 1.257, inside the late window.
        const float rollPerUnit = std::fabs(ang.Z) / std::max(1e-3f, std::fabs(3.0f * std::sin(5.0f * t)));
        if (t < 1.05f) early = std::max(early, rollPerUnit);
        // Taking the largest share means that one sample close to the zero crossing cannot pull
        // the result down.
        if (t > 1.25f && t < 1.3f) late = std::max(late, rollPerUnit);
    }
    EXPECT_LT(early, 0.5f) << "hardly any roll just after the first step";
    EXPECT_GT(late, 0.5f) << "most of it a quarter of a second on";
    EXPECT_TRUE(std::isfinite(pos.X) && std::isfinite(pos.Y) && std::isfinite(pos.Z));
}

}  // namespace
