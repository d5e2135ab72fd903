// The weapon base on the sample installation: the pistol's models made from the actor
// resources into the sample world, the hand model shown once its attach delay has run
// down and read back from the screen, tints on the engine actor's material, and the
// first-person model's reload length.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "definitions/definitions.h"
#include "definitions/weapondefs.h"
#include "gamebase/actorfullmotionobject.h"
#include "tests/support/actorobjectsample.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/looking.h"
#include "gamebase/objectfactories.h"
#include "gamebase/weaponfactory.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/shotworld.h"
#include "tests/support/weaponowner.h"
#include "worldactor/weapon/meleeweapons.h"
#include "worldactor/weapon/weapon.h"

namespace {

class weapon_sample_test_Weapon : public SINGLEOBJECTWEAPON {
public:
    weapon_sample_test_Weapon(HOSTCONTEXT* context, PLAYER* owner, int weaponId)
        : SINGLEOBJECTWEAPON(static_cast<std::uint16_t>(32000 + weaponId), context, owner) {
        SetView(true);
    }
};

// The sample's pistol (row 1) and three copies of it: hold type 4 and colour 4, and the
// colour ids 12 and 255, which the tint table has no entry for.
class WeaponSample : public actorobjectsample::ActorObjectSample {
protected:
    WeaponSample() : ActorObjectSample("Kelvara Weapon Test") {}

    void StartManager() override {
        ActorObjectSample::StartManager();
        const std::filesystem::path weapons = Install() / "definitions" / "Weapons.csv";
        const auto copy = [](int id, int hold, int colour) {
            return testfiles::DefinitionRow{{"EntryId", std::to_string(id)}, {"FpsModelId", "1"},
                                            {"AttachmentModelId", "2"},     {"HoldType", std::to_string(hold)},
                                            {"ColorId", std::to_string(colour)}, {"BaseComponent", "1"}};
        };
        const std::string rows =
            testfiles::DefinitionRows("Weapons.csv", {copy(90, 4, 4), copy(91, 4, 12), copy(92, 4, 255)});
        testfiles::WriteFile(weapons, testfiles::ReadFile(weapons) + rows.substr(rows.find('\n') + 1));
        Def::CreateDatabase();
        context_.worldManager = world.get();
        context_.showWeapon = 1;  // as the host starts
    }
    void TearDown() override {
        context_.worldManager = nullptr;
        Def::DestroyDatabase();
        ActorObjectSample::TearDown();
    }

    std::unique_ptr<weapon_sample_test_Weapon> Make(int id) {
        return std::make_unique<weapon_sample_test_Weapon>(&context_, &owner, id);
    }
    // The hand 50 units in front of the camera.
    void PlaceHand() {
        owner.placement = actorobjectsample::Identity();
        owner.placement.Translation = {100, 40, 128};
    }
    void Draw() { ActorObjectSample::Draw(testsupport::Looking({150, 40, 128}, {-1, 0, 0})); }
    static bool IsHolsterGreen(const testsupport::Rgb& c) { return c.g >= 120 && c.g > c.r + 60 && c.g > c.b + 60; }

    testsupport::WeaponOwner owner{&context_};
};

TEST_F(WeaponSample, ThePistolsHandModelIsMadeInTheWorldAndShownAfterItsAttachDelay) {
    const Def::Weapon* row = FindWeaponDef(1);
    ASSERT_NE(row, nullptr) << "the sample's pistol";
    const auto pistol = Make(1);
    ACTORFULLMOTIONOBJECT* hand = pistol->GetThirdPersonModel();
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(pistol->GetFirstPersonModel(), nullptr) << "one view at a time";
    ASSERT_NE(hand->GetPartActor(0), nullptr);
    EXPECT_NE(EntryOf(hand->GetPartActor(0)), nullptr) << "in the sample world";
    EXPECT_EQ(hand->GetPart(0).section, 5);
    EXPECT_EQ(hand->GetPart(0).resourceIndex, 2);
    EXPECT_FLOAT_EQ(hand->GetUniformScale(), 0.04f);
    EXPECT_FLOAT_EQ(pistol->GetAttachDelay(), 0.6f) << "hold type 1";

    PlaceHand();
    pistol->Activate(1.0f);
    pistol->UpdateGfx(1.0f, 0.3f, {}, {});
    Draw();
    EXPECT_FALSE(IsHolsterGreen(PixelOf(*hand, "holster", {0, -3, 0}))) << "hidden while the delay runs";
    pistol->UpdateGfx(1.3f, 0.35f, {}, {});
    EXPECT_FALSE(pistol->AttachDelayRunning());
    // The frame the delay runs out in still hides it; the next one shows it.
    pistol->UpdateGfx(1.65f, 0.02f, {}, {});
    Draw();
    EXPECT_TRUE(IsHolsterGreen(PixelOf(*hand, "holster", {0, -3, 0}))) << "in the hand";

    // Holstered: hidden at once.
    pistol->Deactivate(2.0f);
    Draw();
    EXPECT_FALSE(IsHolsterGreen(PixelOf(*hand, "holster", {0, -3, 0})));
}

TEST_F(WeaponSample, TheFirstPersonModelComesFromTheWeaponSection) {
    const auto pistol = Make(1);
    pistol->EnterFirstPerson();
    EXPECT_EQ(pistol->GetThirdPersonModel(), nullptr);
    ACTORFULLMOTIONOBJECT* view = pistol->GetFirstPersonModel();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetPart(0).section, 2);
    EXPECT_EQ(view->GetPart(0).resourceIndex, 1);
    EXPECT_FLOAT_EQ(view->GetUniformScale(), 0.008f);
    EXPECT_NE(EntryOf(view->GetPartActor(0)), nullptr);
    // Back to third person: the hand model again, the first-person one gone.
    pistol->EnterThirdPerson(false);
    EXPECT_EQ(pistol->GetFirstPersonModel(), nullptr);
    ASSERT_NE(pistol->GetThirdPersonModel(), nullptr);
    EXPECT_FALSE(pistol->AttachDelayRunning()) << "not delayed: shown at once";
    // Message 290 drops both; the next draw makes them again.
    pistol->HandleMessage(WeaponMessage::DropModels, 0, nullptr);
    EXPECT_EQ(pistol->GetThirdPersonModel(), nullptr);
    pistol->Activate(3.0f);
    EXPECT_NE(pistol->GetThirdPersonModel(), nullptr);

    // Drawn, then turned to the first person as the controller does: the new model is
    // made hidden and the next frame shows it.
    pistol->EnterFirstPerson();
    ACTORFULLMOTIONOBJECT* drawn = pistol->GetFirstPersonModel();
    ASSERT_NE(drawn, nullptr);
    ASSERT_NE(drawn->GetPartActor(0), nullptr);
    EXPECT_EQ(drawn->GetPartActor(0)->Visible, 0);
    pistol->UpdateGfx(3.1f, 0.1f, {}, {});
    EXPECT_NE(drawn->GetPartActor(0)->Visible, 0);
    BYTE show = 0;
    pistol->HandleMessage(WeaponMessage::ShowModels, 1, &show);
    pistol->UpdateGfx(3.2f, 0.1f, {}, {});
    EXPECT_EQ(drawn->GetPartActor(0)->Visible, 0) << "message 293 hides it";
}

TEST_F(WeaponSample, AColourIdTintsTheModelAndIdsPastTheTableLeaveItAsItIs) {
    const struct {
        int id;
        float r, g, b;
    } cases[] = {{90, 243, 194, 0}, {91, 255, 255, 255}, {92, 255, 255, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto weapon = Make(c.id);
        ACTORFULLMOTIONOBJECT* hand = weapon->GetThirdPersonModel();
        ASSERT_NE(hand, nullptr);
        kvBitmap* bitmap = nullptr;
        float r = -1, g = -1, b = -1;
        ASSERT_TRUE(hand->GetMaterial(0, &bitmap, &r, &g, &b));
        EXPECT_NE(bitmap, nullptr) << "the same bitmap";
        EXPECT_FLOAT_EQ(r, c.r);
        EXPECT_FLOAT_EQ(g, c.g);
        EXPECT_FLOAT_EQ(b, c.b);
        // Hold type 4 shows the hand model a quarter of a second on.
        weapon->Activate(1.0f);
        weapon->UpdateGfx(1.2f, 0.2f, {}, {});
        EXPECT_TRUE(weapon->AttachDelayRunning());
        weapon->UpdateGfx(1.25f, 0.05f, {}, {});
        EXPECT_FALSE(weapon->AttachDelayRunning());
    }
    // Each id without a tint is reported once, however many of its weapons are made.
    for (int again = 0; again < 2; ++again) Make(91)->EnterFirstPerson();
    const std::string log = ErrorLog();
    const auto count = [&](const std::string& line) {
        std::size_t n = 0;
        for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("colour id 12 of weapon 91 has no tint"), 1u) << log;
    EXPECT_EQ(count("colour id 255 of weapon 92 has no tint"), 1u) << log;
}

TEST_F(WeaponSample, ThePistolsViewModelHasItsBonesAndPlaysItsReloadAndShotMotions) {
    const auto pistol = Make(1);
    EXPECT_FLOAT_EQ(pistol->GetReloadLength(), 1.8f) << "the length of the model's RELOAD";
    pistol->EnterFirstPerson();
    ACTORFULLMOTIONOBJECT* view = pistol->GetFirstPersonModel();
    ASSERT_NE(view, nullptr);
    for (const char* bone : {"BONE01", "BONE02", "BONE03"}) {
        kvTransform at;
        EXPECT_TRUE(view->FindBone(bone, at)) << bone;
    }
    PlaceHand();
    pistol->Activate(1.0f);
    pistol->Update(1.6f, 0.6f, {}, {});
    ASSERT_TRUE(pistol->IsReady());
    pistol->UpdateGfx(1.6f, 0.1f, {}, {});
    ASSERT_TRUE(pistol->Reload(2.0f));
    pistol->UpdateGfx(2.1f, 0.1f, {}, {});
    EXPECT_EQ(view->GetBodyMotion(0), 0) << "RELOAD, the model's first motion";
    kvTransform shot;
    kvVector3 angles{0, 0, 0};
    pistol->PrepareShot(&shot, {0, 0, 0}, &angles, false);
    pistol->UpdateGfx(2.2f, 0.1f, {}, {});
    EXPECT_EQ(view->GetBodyMotion(0), 1) << "SHOOT1";
}

TEST_F(WeaponSample, TheSampleFistIsMadeFromItsRowAndStrikesWithItsOwnDamage) {
    static constexpr CREATORMAKER makers[] = {MakeWeaponCreator, MakeWorldGfxCreator};
    testsupport::ScopedRegistry registry{makers};
    const Def::Weapon* row = FindWeaponDef(5);
    ASSERT_NE(row, nullptr);
    const std::unique_ptr<WEAPON> made(RequestWeapon(&context_, &owner, *row, 1.0f));
    auto* fist = dynamic_cast<FIST*>(made.get());
    ASSERT_NE(fist, nullptr) << "base component 5";
    EXPECT_EQ(fist->GetDamageId(), 320) << "its own damage: no ammunition";
    EXPECT_TRUE(fist->IsThirdPerson());
    EXPECT_EQ(fist->GetThirdPersonModel(), nullptr) << "a bare hand";
    float mods[6] = {1, 1, 1, 1, 1, 1};
    ASSERT_EQ(fist->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods), 1);
    EXPECT_FLOAT_EQ(fist->GetReach(), (2.0f + 30.0f) * 12.0f);

    // A recording target 50 ahead of the fist in the sample world; the world owns it.
    auto* target = new testsupport::shotworld_Target(&context_, 300, 0, {150, 40, 128});
    target->SetBox({-15, 0, -15}, {15, 20, 15});
    ASSERT_TRUE(world->AddActor(target));
    fist->Activate(1.0f);
    fist->Update(1.6f, 0.6f, {}, {});
    ASSERT_TRUE(fist->Shoot(2.0f, {100, 40, 128}, {1, 0, 0}, 300, 0, 1.0f, 0.0f, 1, 5));
    fist->Update(2.02f, 0.02f, {100, 40, 128}, {0, 90, 0});
    ASSERT_EQ(target->damages.size(), 1u);
    const DAMAGEINFO& damage = target->damages[0];
    EXPECT_EQ(damage.DmgID, 320);
    EXPECT_EQ(damage.WeaponID, 5);
    EXPECT_EQ(damage.DamageCause, DAMAGEINFO::CauseMelee);
    ASSERT_EQ(damage.EnergyCount, 1);
    EXPECT_GT(damage.Energies[0].amount, 0.0f);
}

}  // namespace
