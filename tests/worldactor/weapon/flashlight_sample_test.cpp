// The sample's flashlight on the sample installation, its real engine and device
// (headless): the lamp is driven from bone "BONE03" of the view model, where the world has it.
#include <gtest/gtest.h>

#include <cmath>

#include "definitions/definitions.h"
#include "engine/World/light.h"
#include "gamebase/actorfullmotionobject.h"
#include "tests/support/actorobjectsample.h"
#include "tests/support/weaponowner.h"
#include "worldactor/weapon/miningtools.h"
#include "worldactor/weapon/weapongfxmods.h"

namespace flashlight_sample_test {

// The sample pistol's row (its view model with bones "BONE01" to "BONE03") carrying the
// modifications.
class flashlight_sample_test_Pistol : public WEAPONGFXMODS {
public:
    flashlight_sample_test_Pistol(HOSTCONTEXT* context, PLAYER* owner) : WEAPONGFXMODS(32001, context, owner) {
        SetView(true);
    }
};

class FlashlightSample : public actorobjectsample::ActorObjectSample {
protected:
    FlashlightSample() : ActorObjectSample("Kelvara Flashlight Test") {}

    void StartManager() override {
        ActorObjectSample::StartManager();
        Def::CreateDatabase();
        context_.worldManager = world.get();
        context_.showWeapon = 1;
        // The hand stands in room 1 facing its far wall (z 256).
        owner.placement = actorobjectsample::Identity();
        kvTransform_SetRotationY(&owner.placement, 3.14159265f);
        owner.placement.Translation = {60, 40, 128};
    }
    void TearDown() override {
        context_.worldManager = nullptr;
        Def::DestroyDatabase();
        ActorObjectSample::TearDown();
    }
    void Ready(FLASHLIGHT& lamp) {
        lamp.EnterFirstPerson();
        lamp.Activate(time);
        lamp.Update(time += 0.7f, 0.7f, {}, {});
        ASSERT_TRUE(lamp.IsReady());
    }

    testsupport::WeaponOwner owner{&context_};
    float time = 1.0f;
};

TEST_F(FlashlightSample, TheLampIsDrivenFromTheViewModelsThirdBone) {
    ASSERT_NE(FindWeaponDef(60), nullptr) << "the sample's flashlight";
    FLASHLIGHT lamp(&context_, &owner, 0.0f);
    ASSERT_NO_FATAL_FAILURE(Ready(lamp));
    ACTORFULLMOTIONOBJECT* view = lamp.GetFirstPersonModel();
    ASSERT_NE(view, nullptr);
    lamp.UpdateGfx(time, 0.016f, {}, {});
    ASSERT_NE(lamp.GetLamp()->GetLight(), nullptr);
    // Lamps of their own, driven by hand from where the same pose puts the bones in the world.
    const auto driven = [&](const char* bone) {
        kvTransform at;
        EXPECT_TRUE(view->FindBone(bone, at)) << bone;
        FLASHLIGHTMOD other(&context_, nullptr);
        other.SetRangeFactor(FLASHLIGHT::RangeFactor);
        other.SetEnabled(true);
        other.Update(time, 0.016f, {}, {}, at);
        return other.GetLight() ? other.GetLight()->Pos : kvVector3{-1, -1, -1};
    };
    const kvVector3 own = lamp.GetLamp()->GetLight()->Pos;
    const kvVector3 third = driven("BONE03");
    EXPECT_NEAR(own.X, third.X, 1e-3f);
    EXPECT_NEAR(own.Y, third.Y, 1e-3f);
    EXPECT_NEAR(own.Z, third.Z, 1e-3f);
    const kvVector3 muzzle = driven("BONE02");
    EXPECT_GT(std::abs(own.X - muzzle.X) + std::abs(own.Y - muzzle.Y) + std::abs(own.Z - muzzle.Z), 0.1f)
        << "another bone lights another place";
}

// A weapon's own lamp modification lights from where its muzzle bone is in the world.
TEST_F(FlashlightSample, AWeaponsLampModificationFollowsTheMuzzleWhereTheWorldHasIt) {
    flashlight_sample_test_Pistol pistol(&context_, &owner);
    BYTE mask = 1 << WEAPONGFXMODS::Flashlight;
    ASSERT_EQ(pistol.HandleMessage(WeaponMessage::Modifications, 1, &mask), 1);
    pistol.EnterFirstPerson();
    pistol.Activate(time);
    pistol.Update(time += 0.7f, 0.7f, {}, {});
    pistol.UpdateGfx(time, 0.016f, {}, {});
    auto* lamp = dynamic_cast<FLASHLIGHTMOD*>(pistol.GetModification(WEAPONGFXMODS::Flashlight));
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(lamp->GetLight(), nullptr);
    kvTransform muzzle;
    ASSERT_TRUE(pistol.GetFirstPersonModel()->FindBone("BONE02", muzzle));
    FLASHLIGHTMOD other(&context_, nullptr);
    other.SetEnabled(true);
    other.Update(time, 0.016f, {}, {}, muzzle);
    ASSERT_NE(other.GetLight(), nullptr);
    EXPECT_NEAR(lamp->GetLight()->Pos.X, other.GetLight()->Pos.X, 1e-3f);
    EXPECT_NEAR(lamp->GetLight()->Pos.Y, other.GetLight()->Pos.Y, 1e-3f);
    EXPECT_NEAR(lamp->GetLight()->Pos.Z, other.GetLight()->Pos.Z, 1e-3f);
    // In room 1 with the hand (x and z 0..256), not a thousand units off the world's origin.
    for (const float along : {lamp->GetLight()->Pos.X, lamp->GetLight()->Pos.Z}) {
        EXPECT_GT(along, 0.0f);
        EXPECT_LT(along, 256.0f);
    }
}

}  // namespace flashlight_sample_test
