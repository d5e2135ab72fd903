// The sample's heal psi power in the offline client's own player's hands on the installed
// sample world (the real engine, headless, under the fake clock): made from its Weapons
// row through its base component, cast at no target, it charges with its visuals at the
// hand, releases and heals its caster through the character system by its Damage row;
// and taken from a quick slot and cast with the keys as a user does, with its charge read
// back from the device.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/worldmgr.h"
#include "iface/baseiface.h"
#include "tests/support/driverscene.h"
#include "tests/support/offlineclient.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/weapon/pointweapon.h"
#include "worldactor/weapon/psi/psipowers.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace psiheal_offline_test {

constexpr std::uint16_t psiheal_offline_test_Heal = 32101;
// The same power under a row the quick slots take: weapon ids from 32001 on are the
// record's codes of use items, never activated as weapons.
constexpr std::uint16_t psiheal_offline_test_SlotHeal = 590;
constexpr std::uint32_t psiheal_offline_test_MoveRequest = 134;
constexpr int psiheal_offline_test_SlotOne = 65;  // "Slot 1": quick slot 0
constexpr std::uint32_t psiheal_offline_test_StatusValues = 186;

class PsiHealOffline : public testsupport::OfflineClientTest {
protected:
    static constexpr int Width = 320, Height = 240;
    PsiHealOffline() : OfflineClientTest("Kelvara Psi Heal Test", Width, Height) {}
    // A frame with a key the HUD takes: the host's input chain hands the keys to the HUD
    // ahead of the controller.
    void HudKeyFrame(int action) {
        INPUTOBJECT::SetKeyDown(action);
        player->GetHud()->OnInput();
        Frame();
    }
    // The health the status block draws: the controller's status values (message 186,
    // the health at 6), as the HUD's shared state asks them.
    int StatusBlockHealth() {
        std::uint8_t values[10] = {};
        if (!player->Receive(psiheal_offline_test_StatusValues, sizeof values, values)) return -1;
        std::uint16_t health = 0;
        std::memcpy(&health, values + 6, sizeof health);
        return health;
    }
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
    // The row's 25 points, and a little of the character's own recovery.
    EXPECT_GE(record->health - before, 24.5f) << "healed";
    EXPECT_LE(record->health - before, 27.5f);
}

// The heal as a user casts it: moved from the inventory into quick slot 0 as the HUD's
// drag asks the controller, taken in hand with the "Slot 1" key, cast with the fire key
// held. The record tells the power its handling values; the charge and the release run
// on the client's own clock and the record and the HUD's status block show the health
// the row's instant gave back. Seen from behind (the view-mode key's camera), the charge
// visuals stand at the caster in the power's colour on the real device, and are gone
// once the power is ready again.
TEST_F(PsiHealOffline, TheHealFromTheQuickSlotChargesOnTheHeldFireKeyAndTheHudShowsTheHealth) {
    ASSERT_NO_FATAL_FAILURE(StartClient());
    FULLCHARSYSTEM* record = player->GetCharSystem();
    ASSERT_NE(record, nullptr);
    std::int32_t at = -1;
    for (std::size_t i = 0; i < record->inventory.size() && at < 0; ++i)
        if (record->inventory[i].item && record->inventory[i].item->GetType() == psiheal_offline_test_SlotHeal)
            at = static_cast<std::int32_t>(i);
    ASSERT_GE(at, 0) << "the sample character carries the heal";
    // {u8 from, u8 0, u16 index, u8 to, u8 0, u16 position, u16 0}: inventory (3) to quick slot 0.
    std::uint8_t move[10] = {3, 0, static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(at >> 8), 2, 0, 0, 0, 0, 0};
    ASSERT_TRUE(player->Receive(psiheal_offline_test_MoveRequest, sizeof move, move));
    // The HUD takes a slot key 0.6 s after the last at the earliest (the clock's start counts).
    for (int i = 0; i < 60; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_NO_FATAL_FAILURE(HudKeyFrame(psiheal_offline_test_SlotOne));
    PSIHEAL* heal = nullptr;
    for (int i = 0; i < 200 && !(heal && heal->IsReady()); ++i) {
        ASSERT_NO_FATAL_FAILURE(Frame());
        heal = dynamic_cast<PSIHEAL*>(player->GetWeapon());
    }
    ASSERT_NE(heal, nullptr) << "the slot key took the heal in hand";
    ASSERT_TRUE(heal->IsReady());
    EXPECT_EQ(heal->GetWeaponRowId(), psiheal_offline_test_SlotHeal);

    record->healthHead = record->healthTorso = record->healthLegs = 20.0f;
    record->UpdateHealth();
    for (int i = 0; i < 10; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    const float before = record->health;
    const int shownBefore = StatusBlockHealth();
    EXPECT_NEAR(shownBefore, before, 1.0f) << "the status block reads the record";

    // Seen from behind the caster, as the view-mode key's console line sets the camera.
    ASSERT_TRUE(player->SetCameraMode(true, 100.0f, 0.0f));
    for (int i = 0; i < 30; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_TRUE(player->IsExternalView());
    const std::vector<std::uint32_t> idle = testsupport::ReadFramePixels(0, 0, Width, Height);
    ASSERT_EQ(idle.size(), static_cast<std::size_t>(Width * Height));

    // The trigger waits out one shot interval from the start of the clock.
    for (int i = 0; i < 400 && Now() < 2.0f; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    std::vector<std::uint32_t> charging;
    kvVector3 hand{0, 0, 0};
    float chargeStarted = -1.0f, released = -1.0f;
    for (int i = 0; i < 400 && released < 0.0f; ++i) {
        ASSERT_NO_FATAL_FAILURE(Frame({InputAction::Shoot}));
        if (heal->GetPhase() == PsiPhase::Charging && chargeStarted < 0.0f) chargeStarted = Now();
        if (heal->GetPhase() == PsiPhase::Charging && charging.empty() &&
            Now() - chargeStarted > heal->GetPhaseDuration() * 0.5f) {
            charging = testsupport::ReadFramePixels(0, 0, Width, Height);
            hand = heal->GetHandAnchor().position;
        }
        if (heal->GetPhase() == PsiPhase::Discharging) released = Now();
    }
    ASSERT_GE(chargeStarted, 0.0f) << "the held fire key started the charge";
    ASSERT_GE(released, 0.0f) << "and the charge was released";
    // Offline the client is the authority: its phases run a quarter shorter.
    EXPECT_NEAR(released - chargeStarted, heal->GetShotInterval() * 0.8f * 0.75f, 0.05f);
    for (int i = 0; i < 400 && heal->GetPhase() != PsiPhase::Ready; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_EQ(heal->GetPhase(), PsiPhase::Ready);
    // The row's instant gives back 25 points; the character's own recovery adds a little
    // over the cast's second and a half.
    for (int i = 0; i < 15; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    const float healed = record->health - before;
    EXPECT_GE(healed, 24.5f) << before << " before";
    EXPECT_LE(healed, 27.5f) << before << " before";
    EXPECT_NEAR(StatusBlockHealth() - shownBefore, healed, 1.5f) << "the status block's health";

    // The release's visuals fade out after the cast.
    for (int i = 0; i < 200; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_EQ(heal->GfxCount(), 0u);
    const std::vector<std::uint32_t> after = testsupport::ReadFramePixels(0, 0, Width, Height);

    // Pixels turned the power's green (90, 255, 120 drawn additively) since the idle frame,
    // all of them and those near where the charge stands on the screen.
    kvVector3 spot{0, 0, 0};
    ASSERT_TRUE(client->GetContext()->engineManager->ProjectPoint(&hand, &spot));
    const auto greened = [&](const std::vector<std::uint32_t>& frame, int reach) {
        int count = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                if (std::abs(x - static_cast<int>(spot.X)) > reach || std::abs(y - static_cast<int>(spot.Y)) > reach)
                    continue;
                const std::uint32_t now = frame[static_cast<std::size_t>(y * Width + x)];
                const std::uint32_t was = idle[static_cast<std::size_t>(y * Width + x)];
                const int r = (now >> 16) & 255, g = (now >> 8) & 255, b = now & 255;
                if (g > r + 40 && g > b + 20 && g - static_cast<int>((was >> 8) & 255) > 40) ++count;
            }
        return count;
    };
    ASSERT_EQ(charging.size(), idle.size());
    const int all = greened(charging, Width);
    EXPECT_GT(all, 50) << "the charge visuals in the power's colour";
    EXPECT_GT(greened(charging, 30), all * 9 / 10) << "at the caster, around " << spot.X << ", " << spot.Y;
    EXPECT_LT(greened(after, Width), 5) << "gone with the cast";
}

}  // namespace psiheal_offline_test
