// The sample's field projector in the offline client's own player's hands on the installed
// sample world (the real engine, headless, under the fake clock): loaded by the action
// modifiers with its charges, whose custom shot is the sample's field row, a pull lays a
// custom field at the muzzle that the offline world, the authority, makes with a
// networked id, bound to the player and sized by the row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "definitions/definitions.h"
#include "fx/fxscriptmgr.h"
#include "fx/particlesys.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/worldmgr.h"
#include "tests/support/offlineclient.h"
#include "worldactor/shot/fieldshot.h"
#include "worldactor/weapon/bulletfirearms.h"
#include "worldactor/weapon/pointweapon.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace fieldprojector_offline_test {

constexpr std::uint16_t fieldprojector_offline_test_Projector = 550;
constexpr std::uint16_t fieldprojector_offline_test_Charges = 572;  // the item that carries its charges
constexpr std::uint32_t fieldprojector_offline_test_Slot = 1;

class FieldProjectorOffline : public testsupport::OfflineClientTest {
protected:
    FieldProjectorOffline() : OfflineClientTest("Kelvara Field Projector Test", 320, 240) {}

    WORLDMGR* World() const { return client->GetContext()->worldManager; }
    std::vector<CUSTOMFIELDSHOT*> Fields() const {
        std::vector<CUSTOMFIELDSHOT*> fields;
        World()->ForEachActor([&](BASEWORLDACTOR* a) {
            if (auto* field = dynamic_cast<CUSTOMFIELDSHOT*>(a)) fields.push_back(field);
        });
        return fields;
    }
    // The projector drawn, loaded by the action modifiers and pulled once at the muzzle, 60
    // above the player.
    void Pull(kvTransform& muzzle) {
        ASSERT_TRUE(player->ChangeWeapon(fieldprojector_offline_test_Projector, 0.0f));
        ASSERT_NO_FATAL_FAILURE(Frame());
        auto* projector = dynamic_cast<PISTOL*>(player->GetWeapon());
        ASSERT_NE(projector, nullptr) << "base component 1";
        EXPECT_EQ(projector->GetWeaponRowId(), fieldprojector_offline_test_Projector);

        // The modifiers load the first ammunition slot: the charges of a custom shot.
        float mods[7] = {1, 1, 1, 1, 1, 1, 0};
        ASSERT_EQ(projector->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods), 1);
        ASSERT_EQ(projector->GetShotType(), POINTWEAPON::CustomShotType);

        const kvVector3 at = player->GetPosition();
        kvTransform_SetIdentity(&muzzle);
        muzzle.Translation = {at.X, at.Y + 60.0f, at.Z};
        ASSERT_TRUE(Fields().empty());
        projector->Fire(Now(), 0.016f, muzzle, SINGLEOBJECTWEAPON::NoTarget, 0, 1, 0);
        ASSERT_EQ(Fields().size(), 1u) << "an offline world is the authority";
    }
};

TEST_F(FieldProjectorOffline, APullLaysTheSamplesCustomFieldBoundToThePlayer) {
    ASSERT_NO_FATAL_FAILURE(StartClient());
    kvTransform muzzle;
    ASSERT_NO_FATAL_FAILURE(Pull(muzzle));
    CUSTOMFIELDSHOT* field = Fields()[0];
    EXPECT_NE(field->GetId() & 0x80000000u, 0u) << "a networked id";
    EXPECT_EQ(field->GetShotId(), 550);
    EXPECT_EQ(field->GetDamageId(), 550) << "the row's own damage";
    EXPECT_EQ(field->GetBoundActorId() & 0x3FFu, player->GetId() & 0x3FFu);
    EXPECT_FLOAT_EQ(field->GetPosition().X, muzzle.Translation.X);
    EXPECT_FLOAT_EQ(field->GetPosition().Z, muzzle.Translation.Z);
    const Def::Shot* row = FindShotDef(550);
    ASSERT_NE(row, nullptr);
    EXPECT_GT(field->GetFieldScale(), 0.0f) << "the projector's range";
    EXPECT_FLOAT_EQ(field->GetSpread(), CUSTOMFIELDSHOT::SpreadFactor * field->GetFieldScale() * row->Radius);
    EXPECT_GT(field->GetLifetime(), 0.0f);

    // It lies where it was laid while the player stays.
    for (int frame = 0; frame < 50; ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_EQ(Fields().size(), 1u);
    EXPECT_FLOAT_EQ(Fields()[0]->GetPosition().X, muzzle.Translation.X);
}

TEST_F(FieldProjectorOffline, TheFieldPlaysTheInstalledScriptOfItsRowAsParticlesAtItsPoints) {
    // The registry as the host makes it: scripts come from the installation.
    FXSCRIPTMGR scripts(&context_);
    FXSCRIPTMGR::CreateEffectChain(&scripts);
    context_.effectScripts = &scripts;
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_EQ(client->GetContext()->effectScripts, &scripts);
    kvTransform muzzle;
    ASSERT_NO_FATAL_FAILURE(Pull(muzzle));
    CUSTOMFIELDSHOT* field = Fields()[0];
    ASSERT_NE(field->GetInstance(0), nullptr) << "the row's FrameFx was found";
    ASSERT_EQ(scripts.GetNames().size(), 1u);
    EXPECT_EQ(scripts.GetNames()[0].first, "fieldprojector");
    EXPECT_EQ(scripts.GetEffectChain()->GetScriptCount(), 1) << "read once for all ten points";

    const PARTICLESYS* particles = World()->GetParticleSystem();
    ASSERT_NE(particles, nullptr);
    const std::size_t before = particles->GetAdded().size();
    for (int frame = 0; frame < 40; ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
    std::size_t wisps = 0, glows = 0;
    const float reach = field->GetSpread() / 2.0f + 10.0f;
    for (std::size_t i = before; i < particles->GetAdded().size(); ++i) {
        const PARTICLESYS::Added& p = particles->GetAdded()[i];
        if (p.kind != 7 || !p.ofKind) continue;
        const bool wisp = p.colour[0] == 90.0f && p.colour[1] == 255.0f && p.colour[3] == 160.0f;
        const bool glow = p.colour[0] == 40.0f && p.colour[1] == 200.0f && p.colour[3] == 60.0f;
        if (!wisp && !glow) continue;
        wisps += wisp;
        glows += glow;
        EXPECT_LE(std::fabs(p.position.X - muzzle.Translation.X), reach);
        EXPECT_LE(std::fabs(p.position.Z - muzzle.Translation.Z), reach);
        EXPECT_EQ(p.velocity.Y, wisp ? 15.0f : 2.0f);
        EXPECT_EQ(p.lifetime, wisp ? 900u : 120u);
        EXPECT_EQ(p.lightRadius, 55.0f);
    }
    EXPECT_GE(glows, 10u * 30u) << "every point glows in (nearly) every frame";
    EXPECT_GT(wisps, 10u) << "and sends up a wisp four times a second";
    EXPECT_LT(wisps, glows);

    client.reset();  // the field gives its handles back before the registry goes
    context_.effectScripts = nullptr;
    EXPECT_EQ(scripts.GetHandleCount(), 0u);
}

// As a user has it: the projector from the character's start items in a quick slot,
// loaded by the character from the charges it carries; the fire key lays the field and
// books one charge.
TEST_F(FieldProjectorOffline, TheCharactersOwnProjectorLoadedFromItsChargesLaysTheFieldOnTheFireKey) {
    ASSERT_NO_FATAL_FAILURE(DrawAndLoad(fieldprojector_offline_test_Projector, fieldprojector_offline_test_Projector,
                                        fieldprojector_offline_test_Charges, fieldprojector_offline_test_Slot));
    ASSERT_EQ(dynamic_cast<POINTWEAPON*>(loaded)->GetShotType(), POINTWEAPON::CustomShotType);
    const FULLCHARSYSTEM* record = player->GetCharSystem();
    const auto held = [&] {
        return record->gear[fieldprojector_offline_test_Slot]->GetLoad() +
               InventoryRounds(*record, fieldprojector_offline_test_Charges);
    };
    const std::int32_t before = held();
    ASSERT_TRUE(Fields().empty());
    ASSERT_NO_FATAL_FAILURE(Frame({InputAction::Shoot}));
    for (int frame = 0; frame < 30 && Fields().empty(); ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_EQ(Fields().size(), 1u) << "the fire key lays one field";
    EXPECT_EQ(Fields()[0]->GetShotId(), 550);
    EXPECT_EQ(held(), before - 1) << "one charge a pull";
}

}  // namespace fieldprojector_offline_test
