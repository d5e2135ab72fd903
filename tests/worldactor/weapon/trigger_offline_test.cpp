// The trigger and the reload through the offline client's own player on the installed
// sample world (the real engine, headless, under the fake clock): the pistol of the
// sample's Weapons row in the player's hand (its real class, watched), the shoot key held frame after frame, the
// player's character side answering the ammunition check, and a reload run out by the
// player's own frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gamebase/InputMgr/inputmgr.h"
#include "tests/support/offlineclient.h"
#include "tests/support/watchedweapon.h"
#include "worldactor/player/dmctrlplayer.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace trigger_offline_test {

using Op = testsupport::WatchedCall::Op;
using Pistol = testsupport::Watched<PISTOL>;

class TriggerOffline : public testsupport::OfflineClientTest {
protected:
    // The host's factories with the sample pistol's class watched.
    static constexpr CREATORMAKER WatchedMakers[] = {testsupport::WatchedWeaponMaker, MakeContentCreator,
                                                     MakeWorldActorCreator,           MakeWeaponCreator,
                                                     MakeInterfaceCreator,            MakeWorldGfxCreator};

    TriggerOffline() : OfflineClientTest("Kelvara Trigger Test", 320, 240) {}

    Pistol* Held() const { return dynamic_cast<Pistol*>(player->GetWeapon()); }
    // The player's clock as its weapon last had it: a frame behind the fixture's WeaponTime().
    float WeaponTime() const {
        const testsupport::WatchedCall* step = Held() ? Held()->Last(Op::Update) : nullptr;
        return step ? step->time : 0.0f;
    }
    // The pistol taken in hand at the player's own time (a first one reads the clock).
    void DrawPistol() {
        ASSERT_TRUE(player->ChangeWeapon(1, 0.0f));
        ASSERT_NO_FATAL_FAILURE(Frame());
        ASSERT_NE(Held(), nullptr);
        drawnAt = WeaponTime();
        ASSERT_TRUE(player->ChangeWeapon(1, drawnAt));
        ASSERT_NE(Held(), nullptr);
    }
    float drawnAt = 0.0f;
    testsupport::ScopedRegistry watched{WatchedMakers};
};

TEST_F(TriggerOffline, TheHeldTriggerIsRefusedUntilThePistolIsDrawnAndThenByTheEmptyClip) {
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_NO_FATAL_FAILURE(DrawPistol());
    Pistol* pistol = Held();
    const WEAPONSTATS& stats = pistol->GetStats();
    EXPECT_FLOAT_EQ(stats.shotTime, 0.5f) << "the sample row's shot values";
    EXPECT_EQ(stats.clipSize, 10u);
    EXPECT_EQ(stats.ammoUse, 1);
    EXPECT_EQ(stats.reloadSoundId, 2);

    bool sawReady = false;
    for (int frame = 0; frame < 50; ++frame) {
        const bool readyBefore = pistol->IsReady();
        ASSERT_NO_FATAL_FAILURE(Frame({InputAction::Shoot}));
        ASSERT_EQ(pistol->Count(Op::Shoot), static_cast<std::size_t>(frame + 1)) << "one pull a frame";
        const testsupport::WatchedCall* pull = pistol->Last(Op::Shoot);
        EXPECT_EQ(pull->shot.mode, 1) << "the player's own trigger";
        EXPECT_FALSE(pull->accepted);
        EXPECT_GE(pull->time, drawnAt);
        sawReady = sawReady || readyBefore;
        // The pull comes before the frame's weapon step: at most a frame after the draw's end.
        if (!readyBefore) {
            EXPECT_LT(pull->time - drawnAt, 0.5f + 0.017f) << "drawn half a second on";
        }
    }
    EXPECT_TRUE(sawReady);
    // The character has no rounds: the check refused each pull, and the reload it asked
    // for was refused in this world, so the pistol is not left reloading.
    EXPECT_FALSE(pistol->IsReloading());
    EXPECT_FALSE(pistol->AutoReloadPending());
    EXPECT_FALSE(pistol->ShotPending());
}

TEST_F(TriggerOffline, AReloadStartedElsewhereRunsOutOnThePlayersFrames) {
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_NO_FATAL_FAILURE(DrawPistol());
    Pistol* pistol = Held();
    for (int frame = 0; frame < 40; ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_TRUE(pistol->IsReady());
    float start = WeaponTime();
    ASSERT_EQ(pistol->HandleMessage(WeaponMessage::Message1009, 4, &start), 1);
    ASSERT_TRUE(pistol->IsReloading());
    float finishing = -1.0f, idle = -1.0f;
    for (int frame = 0; frame < 250 && idle < 0.0f; ++frame) {
        ASSERT_NO_FATAL_FAILURE(Frame({InputAction::Shoot}));
        if (finishing < 0.0f && pistol->ReloadFinishing()) finishing = WeaponTime();
        if (!pistol->IsReloading()) idle = WeaponTime();
        if (pistol->IsReloading()) {
            EXPECT_FALSE(pistol->Last(Op::Shoot)->accepted);
        }
    }
    ASSERT_GE(finishing, 0.0f) << "the player's frames finish the reload";
    EXPECT_NEAR(finishing - start, 2.0f, 0.017f);
    ASSERT_GE(idle, 0.0f);
    EXPECT_NEAR(idle - finishing, 0.75f, 0.017f) << "an offline world is not a server";
}

}  // namespace trigger_offline_test
