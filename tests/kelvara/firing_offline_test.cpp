// Firing in the offline client on the installed sample world (the real engine, headless,
// under the fake clock): the sample firearms in the player's hand, the fire key through
// the keyboard seam; the pistol's bullet flying from the player's eye along the view and
// ending on the level's wall with a bullet hole or in a test target with its damage
// records, which the damage log keeps; the shotgun's pellets and the assault rifle's
// burst; the tracer read back from the device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/texturerscmgr.h"
#include "engine/World/world.h"
#include "fx/polyfxsys.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/worldmgr.h"
#include "tests/support/driverscene.h"
#include "tests/support/offlineclient.h"
#include "tests/support/standingtarget.h"
#include "tests/support/testcharsystem.h"
#include "tests/support/tempfolder.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/dmctrlplayer.h"
#include "worldactor/shot/bulletshot.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/weapon/bulletfirearms.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace firing_offline_test {

class FiringOffline : public testsupport::OfflineClientTest {
protected:
    FiringOffline() : OfflineClientTest("Kelvara Firing Test", 320, 240) {}
    void TearDown() override {
        DAMAGEINFO::CloseLog();
        OfflineClientTest::TearDown();
    }

    std::vector<SMALLPISTOLSHOT*> Bullets() const {
        std::vector<SMALLPISTOLSHOT*> found;
        client->GetWorld()->ForEachActor([&](BASEWORLDACTOR* a) {
            if (auto* bullet = dynamic_cast<SMALLPISTOLSHOT*>(a)) found.push_back(bullet);
        });
        return found;
    }
    std::size_t Decals() const {
        const POLYFXSYS* decals = client->GetWorld()->GetPolyFxSystem();
        return decals ? decals->GetAdded().size() : 0;
    }
    // What the character system answers once the pistol is drawn: its handling values
    // (all 1, ammunition slot 0), ten rounds, and a permit for every shot.
    void AnswerAsTheCharacter() {
        TESTCHARSYSTEM* character = TestCharSystem(player->GetCharSystem());
        ASSERT_NE(character, nullptr);
        const float values[7] = {1, 1, 1, 1, 1, 1, 0};
        ASSERT_EQ(player->ProcessMessage(WeaponMessage::SetActionMods, sizeof values, const_cast<float*>(values)), 1);
        std::uint16_t rounds = 10;
        ASSERT_TRUE(player->Receive(132, sizeof rounds, &rounds));
        character->SetAnswer(26, [](std::int32_t size, void* data) {
            if (size != 20 || !data) return false;
            static_cast<BYTE*>(data)[16] = 1;
            return true;
        });
    }

    // The pistol drawn from the sample's row; then one frame with the fire key down, and
    // the bullet followed until it has ended.
    void DrawAndFire() {
        ASSERT_NO_FATAL_FAILURE(StartClient());
        ASSERT_TRUE(player->ChangeWeapon(1, 0.0f));
        for (int frame = 0; frame < 40; ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
        auto* pistol = dynamic_cast<PISTOL*>(player->GetWeapon());
        ASSERT_NE(pistol, nullptr) << "the sample pistol's class";
        ASSERT_TRUE(pistol->IsReady());
        ASSERT_NO_FATAL_FAILURE(AnswerAsTheCharacter());
        ASSERT_NO_FATAL_FAILURE(FireAndFollow(pistol));
    }
    void FireAndFollow(PISTOL* pistol) {
        ASSERT_TRUE(Bullets().empty());
        const std::size_t decalsBefore = Decals();

        ASSERT_NO_FATAL_FAILURE(Frame({InputAction::Shoot}));
        const std::vector<SMALLPISTOLSHOT*> flying = Bullets();
        ASSERT_EQ(flying.size(), 1u) << "one bullet for one pull";
        SMALLPISTOLSHOT* bullet = flying[0];
        const std::uint32_t id = bullet->GetId();
        EXPECT_EQ(id & 0xC0000000u, 0xC0000000u) << "a local shot";
        EXPECT_EQ(bullet->GetWeaponId(), 1) << "the sample pistol's row";
        EXPECT_EQ(bullet->GetDamageId(), 1) << "the sample ammunition's damage";
        EXPECT_GT(bullet->GetRange(), 0.0f);
        // Along the view the camera is given, give or take the spread, from the eye.
        kvTransform eye;
        ASSERT_TRUE(player->GetEyeTransform(&eye));
        kvVector3 view;
        kvTransform_GetForward(&eye, &view);
        const kvVector3& way = bullet->GetDirection();
        EXPECT_GT(way.X * view.X + way.Y * view.Y + way.Z * view.Z, 0.95f);
        const kvVector3& from = bullet->GetPreviousPosition();
        const float dx = from.X - eye.Translation.X, dy = from.Y - eye.Translation.Y, dz = from.Z - eye.Translation.Z;
        EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), 150.0f) << "not far from the eye after a frame";

        // The bullet ends on the wall within half a second and leaves its hole there.
        bool gone = false;
        for (int frame = 0; frame < 30 && !gone; ++frame) {
            ASSERT_NO_FATAL_FAILURE(Frame());
            gone = client->GetWorld()->GetActor(id) == nullptr;
        }
        EXPECT_TRUE(gone) << "the bullet has ended";
        EXPECT_GT(Decals(), decalsBefore) << "a bullet hole on the wall";
        EXPECT_FALSE(pistol->ShotPending());
    }

    // The player's own count of rounds in hand, as the weapon's checks see it.
    std::uint16_t RoundsInHand() {
        std::uint16_t rounds = 0xFFFF;
        EXPECT_EQ(player->ProcessMessage(259, sizeof rounds, &rounds), 1);
        return rounds;
    }
};

// The character system's answers to the ammunition check and its handling values come
// from this test here; everything else is the client's own.
TEST_F(FiringOffline, TheFireKeyShootsTheSamplePistolAndItsBulletEndsOnTheWallWithAHole) {
    ASSERT_NO_FATAL_FAILURE(DrawAndFire());
}

// The sample's shotgun and assault rifle from the same key: a spray of six pellets at
// once, a burst of three bullets over the next frames.
TEST_F(FiringOffline, TheSampleShotgunSpraysSixPelletsAndTheAssaultRifleFiresABurstOfThree) {
    ASSERT_NO_FATAL_FAILURE(StartClient());
    struct Case {
        const char* name;
        std::uint16_t row;
        bool (*isClass)(WEAPON*);
        void (*collect)(WORLDMGR*, std::set<std::uint32_t>&);
        std::size_t shots;
    };
    const auto collectOf = [](auto* none) {
        using Bullet = std::remove_pointer_t<decltype(none)>;
        return +[](WORLDMGR* world, std::set<std::uint32_t>& ids) {
            world->ForEachActor([&](BASEWORLDACTOR* a) {
                if (dynamic_cast<Bullet*>(a)) ids.insert(a->GetId());
            });
        };
    };
    const Case cases[] = {
        {"shotgun", 300, [](WEAPON* w) { return dynamic_cast<RIFLE*>(w) != nullptr; },
         collectOf(static_cast<SHOTGUNSHOT*>(nullptr)), 6},
        {"assault rifle", 301, [](WEAPON* w) { return dynamic_cast<ASSRIFLE*>(w) != nullptr; },
         collectOf(static_cast<ASSRIFLESHOT*>(nullptr)), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(player->ChangeWeapon(c.row, 0.0f));
        // Past the draw and past the shotgun's 0.8 s between pulls, counted from 0.
        for (int frame = 0; frame < 60; ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
        ASSERT_TRUE(c.isClass(player->GetWeapon())) << "the row's class";
        ASSERT_NO_FATAL_FAILURE(AnswerAsTheCharacter());
        // Collected every frame: a bullet may end on the wall before the last one goes.
        std::set<std::uint32_t> ids;
        ASSERT_NO_FATAL_FAILURE(Frame({InputAction::Shoot}));
        c.collect(client->GetWorld(), ids);
        for (int frame = 0; frame < 30; ++frame) {
            ASSERT_NO_FATAL_FAILURE(Frame());
            c.collect(client->GetWorld(), ids);
        }
        EXPECT_EQ(ids.size(), c.shots);
        std::set<std::uint32_t> left;
        c.collect(client->GetWorld(), left);
        EXPECT_TRUE(left.empty()) << "all ended";
    }
}

TEST_F(FiringOffline, AFreeBulletIntoABystanderHandsItOneEmptyRecordAndTheDamageLogHasIt) {
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_TRUE(player->ChangeWeapon(1, 0.0f));
    for (int frame = 0; frame < 40; ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_NO_FATAL_FAILURE(AnswerAsTheCharacter());
    HOSTCONTEXT* context = client->GetContext();
    context->damageLog = 1;
    kvTransform eye;
    ASSERT_TRUE(player->GetEyeTransform(&eye));
    kvVector3 view;
    kvTransform_GetForward(&eye, &view);
    // 100 ahead, the eye at two thirds of its height.
    const kvVector3 feet{eye.Translation.X + 100 * view.X, eye.Translation.Y - 50.0f, eye.Translation.Z + 100 * view.Z};
    testsupport::StandingTarget target(context, client->GetWorld(), 0x400u * 3 + 9, feet);
    ASSERT_NE(target.actor, nullptr);
    ASSERT_NE(target.body, nullptr);

    ASSERT_NO_FATAL_FAILURE(Frame({InputAction::Shoot}));
    ASSERT_EQ(Bullets().size(), 1u);
    for (int frame = 0; frame < 10 && target.actor->hits.empty(); ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_TRUE(Bullets().empty()) << "it ended in the target";
    // The pistol's bullet is a free shot aimed at no one: its row leaves the damage to
    // the bullet's target rule, so the actor it ends in is a bystander and is handed one
    // record of factor 0, carrying no energy.
    const std::vector<testsupport::StandingTargetHit>& hits = target.actor->hits;
    ASSERT_EQ(hits.size(), 1u) << "one record, never a second from the trace";
    EXPECT_EQ(hits[0].weaponId, 1) << "the sample pistol's row";
    EXPECT_EQ(hits[0].damageId, 1) << "its ammunition's damage";
    EXPECT_FLOAT_EQ(hits[0].factor, 1.0f) << "the whole of the record reaches the target";
    EXPECT_FLOAT_EQ(hits[0].damageFactor, 0.0f);
    EXPECT_EQ(hits[0].energies, 0);

    DAMAGEINFO::CloseLog();
    context->damageLog = 0;
    const std::string log = testfiles::ReadFile(Install() / "logs" / "Damage_00.log");
    EXPECT_EQ(log.find("WeaponID 1, DmgID 1, DmgFac 1.000"), std::string::npos) << log;
    EXPECT_NE(log.find("WeaponID 1, DmgID 1, DmgFac 0.000"), std::string::npos) << log;
}

// Nothing answered by the test: the sample character's pistol goes from its start items
// into quick slot 0 and is drawn from there. Its first pull finds it empty and asks for a
// reload, which the record carries out from the clips in the inventory; after the reload
// the pull fires, and the record books the round.
TEST_F(FiringOffline, WithTheCharactersOwnAnswersTheFireKeyReloadsAndShootsTheSamplePistol) {
    constexpr std::uint16_t PistolItem = 101, ClipItem = 103;
    InitSkillTables(&context_);
    ASSERT_NO_FATAL_FAILURE(StartClient());
    FULLCHARSYSTEM* record = player->GetCharSystem();
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->IsOffline());
    ASSERT_NO_FATAL_FAILURE(DrawFromInventory(PistolItem, 0));
    for (int frame = 0; frame < 40; ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
    auto* pistol = dynamic_cast<PISTOL*>(player->GetWeapon());
    ASSERT_NE(pistol, nullptr) << "the sample pistol's class";
    ASSERT_TRUE(pistol->IsReady());
    // The record's handling values reached the weapon.
    const float* mods = pistol->GetActionMods();
    for (int i = 0; i < 6; ++i) EXPECT_GT(mods[i], 0.0f) << "handling value " << i;

    ASSERT_EQ(record->gear[0]->GetLoad(), 0) << "the start pistol is empty";
    EXPECT_EQ(RoundsInHand(), 0);
    const std::int32_t clips = InventoryRounds(*record, ClipItem);
    ASSERT_GE(clips, 10) << "the start items hold a clip";

    // The first pull: nothing to fire, a reload that loads the magazine at once.
    ASSERT_NO_FATAL_FAILURE(Frame({InputAction::Shoot}));
    EXPECT_TRUE(Bullets().empty());
    EXPECT_TRUE(pistol->IsReloading());
    EXPECT_EQ(record->gear[0]->GetLoad(), 10) << "the row's clip size";
    EXPECT_EQ(InventoryRounds(*record, ClipItem), clips - 10);
    EXPECT_EQ(RoundsInHand(), 10) << "the record told the player";
    BYTE reloading = 0;
    ASSERT_EQ(pistol->HandleMessage(289, 1, &reloading), 1);
    EXPECT_EQ(reloading, 1);

    // The reload's 2 s and its finishing 0.75 s.
    for (int frame = 0; frame < 180; ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_FALSE(pistol->IsReloading());
    TESTCHARSYSTEM* character = TestCharSystem(record);
    ASSERT_NE(character, nullptr);
    character->ClearReceived();
    ASSERT_NO_FATAL_FAILURE(FireAndFollow(pistol));
    // The ammunition check reached the record, which permitted the round.
    EXPECT_FALSE(character->ReceivedWithId(26).empty());
    // After the shot the record tops the magazine up from the clips again.
    EXPECT_EQ(record->gear[0]->GetLoad(), 10);
    EXPECT_EQ(InventoryRounds(*record, ClipItem), clips - 11);
    EXPECT_EQ(RoundsInHand(), 10);
}

// The bullet's tracer on the real device: the frame after the pull shows a bright warm
// streak in the middle of the view, where the band from the eye along the shot runs off
// into the distance, drawn with the sample's tracer texture; once the bullet has ended
// the middle of the view is as it was.
TEST_F(FiringOffline, TheTracerStreaksAlongTheViewWhileTheBulletFlies) {
    constexpr int Width = 320, Height = 240;
    ASSERT_NO_FATAL_FAILURE(StartClient());
    TEXTURERSCMGR* textures = client->GetContext()->textureManager;
    ASSERT_NE(textures, nullptr);
    EXPECT_NE(textures->Peek(7, 4), nullptr) << "the tracer texture is installed";
    ASSERT_TRUE(player->ChangeWeapon(1, 0.0f));
    for (int frame = 0; frame < 40; ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_NO_FATAL_FAILURE(AnswerAsTheCharacter());
    ASSERT_NO_FATAL_FAILURE(Frame());
    const std::vector<std::uint32_t> before = testsupport::ReadFramePixels(0, 0, Width, Height);
    ASSERT_EQ(before.size(), static_cast<std::size_t>(Width * Height));

    // Pixels of the view's middle third that have turned a bright warm colour.
    const auto streak = [&](const std::vector<std::uint32_t>& frame) {
        int count = 0;
        for (int y = Height / 3; y < 2 * Height / 3; ++y)
            for (int x = Width / 3; x < 2 * Width / 3; ++x) {
                const std::uint32_t was = before[static_cast<std::size_t>(y * Width + x)];
                const std::uint32_t now = frame[static_cast<std::size_t>(y * Width + x)];
                const int r = (now >> 16) & 255, g = (now >> 8) & 255, b = now & 255;
                const int brighter = r + g + b - (((was >> 16) & 255) + ((was >> 8) & 255) + (was & 255));
                if (r >= 0xe0 && r >= g && g >= b && brighter > 150) ++count;
            }
        return count;
    };
    ASSERT_NO_FATAL_FAILURE(Frame({InputAction::Shoot}));
    ASSERT_EQ(Bullets().size(), 1u);
    const std::vector<std::uint32_t> flying = testsupport::ReadFramePixels(0, 0, Width, Height);
    ASSERT_EQ(flying.size(), before.size());
    EXPECT_GT(streak(flying), 50) << "the tracer in the middle of the view";

    for (int frame = 0; frame < 30 && !Bullets().empty(); ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_TRUE(Bullets().empty());
    for (int frame = 0; frame < 10; ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_LT(streak(testsupport::ReadFramePixels(0, 0, Width, Height)), 5) << "gone with the bullet";
}

}  // namespace firing_offline_test

