// The sample's fist and crossbow in the offline client's own player's hands on the
// installed sample world (the real engine, headless, under the fake clock), both taken
// from the character's start items and worked by the fire key: the fist strikes the actor
// the player looks at within its reach and hands it the fist's own damage record; the
// held trigger zooms the crossbow, which narrows the camera's view to the sample's
// setting on the frames read back from the device, and letting go widens it again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/worldmgr.h"
#include "tests/support/driverscene.h"
#include "tests/support/offlineclient.h"
#include "tests/support/shotworld.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/weapon/meleeweapons.h"
#include "worldactor/weapon/sniperweapons.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace fistcrossbow_offline_test {

constexpr std::uint16_t fistcrossbow_offline_test_FistItem = 320, fistcrossbow_offline_test_Fist = 5;
constexpr std::uint16_t fistcrossbow_offline_test_CrossbowItem = 340, fistcrossbow_offline_test_Crossbow = 6;
constexpr int fistcrossbow_offline_test_Width = 320, fistcrossbow_offline_test_Height = 240;

// A figure the player's aim can settle on: it tells its size when asked (message 31), as
// the world's characters do.
class fistcrossbow_offline_test_Figure : public testsupport::shotworld_Target {
public:
    using shotworld_Target::shotworld_Target;
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == 31 && size >= 4 && data) {
            const float sizeFactor = 100.0f;
            std::memcpy(data, &sizeFactor, sizeof sizeFactor);
            return 1;
        }
        return shotworld_Target::ProcessMessage(code, size, data);
    }
};

class FistCrossbowOffline : public testsupport::OfflineClientTest {
protected:
    FistCrossbowOffline()
        : OfflineClientTest("Kelvara Hand Weapons Test", fistcrossbow_offline_test_Width,
                            fistcrossbow_offline_test_Height) {}

    // The character's item from its start items in quick slot 3, drawn and ready.
    template <class Weapon>
    Weapon* Draw(std::uint16_t item) {
        InitSkillTables(&context_);
        EXPECT_NO_FATAL_FAILURE(DrawFromInventory(item, 3));
        for (int frame = 0; frame < 40; ++frame) EXPECT_NO_FATAL_FAILURE(Frame());
        auto* weapon = dynamic_cast<Weapon*>(player->GetWeapon());
        EXPECT_NE(weapon, nullptr) << "the row's class";
        if (weapon) {
            EXPECT_TRUE(weapon->IsReady());
        }
        return weapon;
    }
    float CameraFov() const { return client->GetContext()->engineManager->GetFov(); }
    std::vector<std::uint32_t> ReadFrame() const {
        return testsupport::ReadFramePixels(0, 0, fistcrossbow_offline_test_Width, fistcrossbow_offline_test_Height);
    }
    static int Changed(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
        int count = 0;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) count += (a[i] & 0xFFFFFFu) != (b[i] & 0xFFFFFFu);
        return count;
    }
};

TEST_F(FistCrossbowOffline, TheFistStrikesTheActorInFrontWithinItsReachWithItsOwnDamage) {
    ASSERT_NO_FATAL_FAILURE(StartClient());
    FIST* fist = Draw<FIST>(fistcrossbow_offline_test_FistItem);
    ASSERT_NE(fist, nullptr);
    EXPECT_EQ(fist->GetWeaponRowId(), fistcrossbow_offline_test_Fist);
    ASSERT_GT(fist->GetReach(), 60.0f) << "the record's handling values reached it";

    // An actor 50 ahead of the eye along the view, its box about the line of sight: the
    // player's pointer picks it, and the strike goes to it.
    kvTransform eye;
    ASSERT_TRUE(player->GetEyeTransform(&eye));
    kvVector3 view;
    kvTransform_GetForward(&eye, &view);
    const kvVector3 feet{eye.Translation.X + 50 * view.X, eye.Translation.Y - 40.0f,
                         eye.Translation.Z + 50 * view.Z};
    auto* target = new fistcrossbow_offline_test_Figure(&context_, 0x400u * 3 + 9, WATYPE_PLAYER, feet);
    target->SetBox({-15, 0, -15}, {15, 75, 15});
    ASSERT_TRUE(client->GetWorld()->AddActor(target));  // the world's from here on
    for (int frame = 0; frame < 2; ++frame) ASSERT_NO_FATAL_FAILURE(Frame());

    ASSERT_NO_FATAL_FAILURE(Frame({InputAction::Shoot}));
    ASSERT_EQ(target->damages.size(), 1u) << "one strike, one record";
    const DAMAGEINFO& damage = target->damages[0];
    EXPECT_EQ(damage.WeaponID, fistcrossbow_offline_test_Fist);
    EXPECT_EQ(damage.DmgID, 320) << "the fist's built-in damage";
    EXPECT_EQ(damage.DamageCause, DAMAGEINFO::CauseMelee);
    ASSERT_GE(damage.EnergyCount, 1);
    EXPECT_GT(damage.Energies[0].amount, 0.0f);

    // Out of reach the next strike hands it nothing.
    for (int frame = 0; frame < 60; ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
    const float far = fist->GetReach() + 100.0f;
    target->SetPosition({eye.Translation.X + far * view.X, feet.Y, eye.Translation.Z + far * view.Z});
    ASSERT_NO_FATAL_FAILURE(Frame({InputAction::Shoot}));
    for (int frame = 0; frame < 5; ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_EQ(target->damages.size(), 1u);
}

TEST_F(FistCrossbowOffline, TheHeldTriggerZoomsTheCrossbowAndTheCameraWithItUntilItIsLetGo) {
    ASSERT_NO_FATAL_FAILURE(StartClient());
    const float normal = CameraFov();
    ASSERT_GT(normal, 0.8f);
    SNIPERPOINTWEAPON* crossbow = Draw<CROSSBOW>(fistcrossbow_offline_test_CrossbowItem);
    ASSERT_NE(crossbow, nullptr);
    EXPECT_EQ(crossbow->GetWeaponRowId(), fistcrossbow_offline_test_Crossbow);
    ASSERT_NO_FATAL_FAILURE(Frame());
    const std::vector<std::uint32_t> unzoomed = ReadFrame();

    // Held frame after frame past the click's time, the view narrows down to the
    // sample's setting 322 and stays there.
    bool zoomed = false;
    for (int frame = 0; frame < 150 && !zoomed; ++frame) {
        ASSERT_NO_FATAL_FAILURE(Frame({InputAction::Shoot}));
        zoomed = crossbow->ZoomedIn();
    }
    ASSERT_TRUE(zoomed);
    EXPECT_FLOAT_EQ(crossbow->GetFieldOfView(), 0.8f);
    EXPECT_FLOAT_EQ(CameraFov(), 0.8f) << "the camera's view";
    ASSERT_NO_FATAL_FAILURE(Frame({InputAction::Shoot}));
    const std::vector<std::uint32_t> close = ReadFrame();
    EXPECT_GT(Changed(unzoomed, close), fistcrossbow_offline_test_Width * fistcrossbow_offline_test_Height / 4)
        << "the frame shows the world magnified";

    // Let go: no shot from a zoom, and the next hold widens it back to the normal view.
    ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_TRUE(crossbow->ZoomedIn());
    for (int frame = 0; frame < 150 && crossbow->ZoomedIn(); ++frame)
        ASSERT_NO_FATAL_FAILURE(Frame({InputAction::Shoot}));
    ASSERT_FALSE(crossbow->ZoomedIn());
    EXPECT_FLOAT_EQ(CameraFov(), normal);
    ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_LT(Changed(unzoomed, ReadFrame()), fistcrossbow_offline_test_Width * fistcrossbow_offline_test_Height / 50)
        << "the frame as it was";
}

}  // namespace fistcrossbow_offline_test
