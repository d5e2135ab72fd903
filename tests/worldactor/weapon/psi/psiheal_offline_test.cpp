// The sample's heal psi power in the offline client's own player's hands on the installed
// sample world (the real engine, headless, under the fake clock): made from its Weapons
// row through its base component, cast at no target, it charges with its visuals at the
// hand, releases and heals its caster through the character system by its Damage row.
#include <gtest/gtest.h>

#include <cstdint>

#include "gamebase/worldmgr.h"
#include "tests/support/offlineclient.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/weapon/pointweapon.h"
#include "worldactor/weapon/psi/psipowers.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace psiheal_offline_test {

constexpr std::uint16_t psiheal_offline_test_Heal = 32101;

class PsiHealOffline : public testsupport::OfflineClientTest {
protected:
    PsiHealOffline() : OfflineClientTest("Kelvara Psi Heal Test", 320, 240) {}
    WORLDMGR* World() const { return client->GetContext()->worldManager; }
    float Now() const { return static_cast<float>(World()->GetLastFrameTime()) / 1000.0f; }
};

TEST_F(PsiHealOffline, TheSampleHealChargesReleasesAndHealsItsCaster) {
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_TRUE(player->ChangeWeapon(psiheal_offline_test_Heal, Now()));
    ASSERT_NO_FATAL_FAILURE(Frame());
    auto* heal = dynamic_cast<PSIHEAL*>(player->GetWeapon());
    ASSERT_NE(heal, nullptr) << "base component 101";
    EXPECT_EQ(heal->GetWeaponRowId(), psiheal_offline_test_Heal);
    EXPECT_EQ(heal->GetPowerDamageId(), 60) << "the row's built-in damage";
    float mods[6] = {1, 1, 0, 1, 1, 1};
    ASSERT_EQ(heal->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods), 1);
    for (int i = 0; i < 200 && !heal->IsReady(); ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_TRUE(heal->IsReady()) << "drawn";

    FULLCHARSYSTEM* record = player->GetCharSystem();
    ASSERT_NE(record, nullptr);
    record->healthHead = record->healthTorso = record->healthLegs = 20.0f;
    record->UpdateHealth();
    const float before = record->health;

    // The trigger waits out one shot interval from the start of the clock.
    for (int i = 0; i < 400 && Now() < 2.0f; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    const kvVector3 eye{player->GetPosition().X, player->GetPosition().Y + 60.0f, player->GetPosition().Z};
    ASSERT_TRUE(heal->Shoot(Now(), eye, {0, 0, 0}, SINGLEOBJECTWEAPON::NoTarget, 0, 1.0f, 0.0f, 1, 9))
        << "at " << Now() << " s, psi " << record->psi;
    bool charged = false, shown = false;
    for (int i = 0; i < 400 && !(charged && heal->GetPhase() == PsiPhase::Ready); ++i) {
        ASSERT_NO_FATAL_FAILURE(Frame());
        if (heal->GetPhase() == PsiPhase::Charging) {
            charged = true;
            shown = shown || heal->GfxCount() >= 2;
        }
    }
    EXPECT_TRUE(charged);
    EXPECT_TRUE(shown) << "the sphere and the source at the hand";
    EXPECT_EQ(heal->GetPhase(), PsiPhase::Ready);
    EXPECT_EQ(heal->GetTargetId(), player->GetId()) << "no target: the caster";
    EXPECT_GT(record->health, before) << "healed";
}

}  // namespace psiheal_offline_test
