// The sample's hand grenades and energy injector in the offline client's own player's
// hands on the installed sample world (the real engine, headless, under the fake clock):
// made from their Weapons rows, a pull throws a real grenade a fifth of a second later
// from where the player then stands, which the client's own frames fly until it goes off
// with its scorch; the injector's Damage row starts its effect on the player.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "fx/polyfxsys.h"
#include "gamebase/worldmgr.h"
#include "tests/support/offlineclient.h"
#include "worldactor/shot/rangenetshot.h"
#include "worldactor/weapon/droneitems.h"
#include "worldactor/weapon/mineitems.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace useitem_offline_test {

constexpr std::uint16_t useitem_offline_test_Grenades = 22;
constexpr std::uint16_t useitem_offline_test_Injector = 202;

class UseItemOffline : public testsupport::OfflineClientTest {
protected:
    UseItemOffline() : OfflineClientTest("Kelvara Use Item Test", 320, 240) {}

    WORLDMGR* World() const { return client->GetContext()->worldManager; }
    std::vector<GRENADE*> Grenades() const {
        std::vector<GRENADE*> grenades;
        World()->ForEachActor([&](BASEWORLDACTOR* a) {
            if (auto* grenade = dynamic_cast<GRENADE*>(a)) grenades.push_back(grenade);
        });
        return grenades;
    }
    // Drawn: the frames of the draw and past the draw's trigger interval.
    void Draw(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds / 0.016f) + 1; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    }
};

TEST_F(UseItemOffline, TheSampleGrenadeIsThrownFromThePlayerAndGoesOffWithItsScorch) {
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_TRUE(player->ChangeWeapon(useitem_offline_test_Grenades, 0.0f));
    ASSERT_NO_FATAL_FAILURE(Frame());
    auto* grenades = dynamic_cast<HANDGRENADES*>(player->GetWeapon());
    ASSERT_NE(grenades, nullptr) << "its own class by its base component";
    float mods[6] = {1, 1, 1, 1, 1, 1};
    ASSERT_EQ(grenades->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods), 1);
    ASSERT_NO_FATAL_FAILURE(Draw(grenades->GetShotInterval() + 0.6f));

    const std::size_t decals = World()->GetPolyFxSystem()->GetAdded().size();
    ASSERT_TRUE(Grenades().empty());
    const kvVector3 at = player->GetPosition();
    grenades->Shoot(Now(), {at.X, at.Y + 60.0f, at.Z}, {0, 0, 0}, SINGLEOBJECTWEAPON::NoTarget, 0, 1.0f, 0.0f, 1, 7);
    ASSERT_TRUE(grenades->IsArmed());
    int frames = 0;
    while (Grenades().empty() && frames < 30) {
        ASSERT_NO_FATAL_FAILURE(Frame());
        ++frames;
    }
    ASSERT_EQ(Grenades().size(), 1u) << "an offline world is the authority";
    EXPECT_GE(frames, 12) << "0.2 s of 16-ms frames";
    EXPECT_LE(frames, 14);
    GRENADE* grenade = Grenades()[0];
    const std::uint32_t id = grenade->GetId();
    EXPECT_NE(id & 0x80000000u, 0u) << "networked";
    EXPECT_FLOAT_EQ(grenade->GetReserve(), 50.0f);
    const kvVector3 from = grenade->GetPosition();
    const kvVector3 now = player->GetPosition();
    EXPECT_LT(std::hypot(from.X - now.X, from.Z - now.Z), 40.0f) << "in the player's hand";

    frames = 0;
    while (frames < 600 && World()->GetActor(id)) {
        ASSERT_NO_FATAL_FAILURE(Frame());
        ++frames;
    }
    ASSERT_EQ(World()->GetActor(id), nullptr) << "it went off";
    EXPECT_GT(World()->GetPolyFxSystem()->GetAdded().size(), decals) << "the scorch";
}

TEST_F(UseItemOffline, TheSampleInjectorStartsItsEffectOnThePlayer) {
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_TRUE(player->ChangeWeapon(useitem_offline_test_Injector, 0.0f));
    ASSERT_NO_FATAL_FAILURE(Frame());
    auto* injector = dynamic_cast<ENERGYINJECTOR*>(player->GetWeapon());
    ASSERT_NE(injector, nullptr);
    float mods[7] = {1, 1, 1, 1, 1, 1, 0};
    ASSERT_EQ(injector->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods), 1);
    EXPECT_EQ(injector->GetDamageId(), 401) << "the dose's Damage row";
    ASSERT_NO_FATAL_FAILURE(Draw(injector->GetShotInterval() + 0.6f));
    const std::size_t effects = player->GetTempEffectCount();
    const kvVector3 at = player->GetPosition();
    ASSERT_TRUE(injector->Shoot(Now(), at, {0, 0, 0}, SINGLEOBJECTWEAPON::NoTarget, 0, 1.0f, 0.0f, 1, 3));
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_TRUE(injector->IsOnSelf());
    EXPECT_EQ(player->GetTempEffectCount(), effects + 1) << "the 4030 effect of the sample's Damage row 401";
}

}  // namespace useitem_offline_test
