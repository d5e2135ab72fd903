// The sample's rocket launcher in the offline client's own player's hands on the installed
// sample world (the real engine, headless, under the fake clock): made from its Weapons
// row through the base-component indirection, taken from the character's start items and
// loaded by the character with the sample's rockets, it launches a rocket that the
// client's own frames fly into the wall, where it leaves a scorch decal and debris and
// shakes the player's camera.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "definitions/definitions.h"
#include "fx/polyfxsys.h"
#include "gamebase/worldgfxfactory.h"
#include "gamebase/worldmgr.h"
#include "tests/support/offlineclient.h"
#include "worldactor/shot/rangenetshot.h"
#include "worldactor/weapon/rangeweapons.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace launcher_offline_test {

constexpr std::uint32_t launcher_offline_test_Debris = 65577;
constexpr std::uint16_t launcher_offline_test_Launcher = 360;      // its Weapons row
constexpr std::uint16_t launcher_offline_test_LauncherItem = 360;  // and its Items row

std::atomic<int>& launcher_offline_test_DebrisMade() {
    static std::atomic<int> made{0};
    return made;
}

// The world effects as the host makes them, counting the debris bursts' explosions.
COMPONENT* launcher_offline_test_CreateEffect(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId,
                                              std::uint32_t id, std::int32_t size, const std::byte* data,
                                              float creationTime) {
    COMPONENT* made = CreateWorldGfx(context, category, typeId, id, size, data, creationTime);
    if (made && typeId == launcher_offline_test_Debris) ++launcher_offline_test_DebrisMade();
    return made;
}

CREATORRECORD* launcher_offline_test_MakeEffectCreator() {
    return new CREATORRECORD{launcher_offline_test_CreateEffect, ListWorldGfxTypeIds};
}

class LauncherOffline : public testsupport::OfflineClientTest {
protected:
    static constexpr CREATORMAKER CountingMakers[] = {MakeContentCreator, MakeWorldActorCreator, MakeWeaponCreator,
                                                      MakeInterfaceCreator, launcher_offline_test_MakeEffectCreator};

    LauncherOffline() : OfflineClientTest("Kelvara Launcher Test", 320, 240) {
        launcher_offline_test_DebrisMade() = 0;
    }

    WORLDMGR* World() const { return client->GetContext()->worldManager; }
    std::vector<ROCKET*> Rockets() const {
        std::vector<ROCKET*> rockets;
        World()->ForEachActor([&](BASEWORLDACTOR* a) {
            if (auto* rocket = dynamic_cast<ROCKET*>(a)) rockets.push_back(rocket);
        });
        return rockets;
    }

    // After the base's: the client is made while this one is in place.
    testsupport::ScopedRegistry counting{CountingMakers};
};

TEST_F(LauncherOffline, TheSampleRocketHitsTheWallWithAScorchDebrisAndACameraShake) {
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_TRUE(client->GetContext()->effectsOn) << "the offline client draws its effects";
    // The character's own launcher from its start items, drawn from quick slot 2.
    InitSkillTables(&context_);
    ASSERT_NO_FATAL_FAILURE(DrawFromInventory(launcher_offline_test_LauncherItem, 2));
    for (int frame = 0; frame < 40; ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
    auto* launcher = dynamic_cast<LAUNCHER*>(player->GetWeapon());
    ASSERT_NE(launcher, nullptr) << "base component 4";
    EXPECT_EQ(launcher->GetWeaponRowId(), launcher_offline_test_Launcher);
    EXPECT_NE(launcher->GetShotType(), ONESHOTRANGEWEAPON::RocketShotType) << "nothing loaded yet";

    // The character's reload: a rocket from its stack, and the ammunition kind told to
    // the launcher with its handling values.
    FULLCHARSYSTEM* record = player->GetCharSystem();
    ASSERT_TRUE(record->ReceiveLocalMessage(28, 0, nullptr));
    EXPECT_EQ(record->gear[2]->GetLoad(), 1) << "the row's clip of one";
    ASSERT_EQ(launcher->GetShotType(), ONESHOTRANGEWEAPON::RocketShotType);
    EXPECT_GT(launcher->GetRangeMaxRange(), 0.0f);
    EXPECT_LE(launcher->GetRangeMaxRange(), 100.0f * 12.0f * 1.25f);

    // From the player's place, at chest height, towards the nearer side wall of room 1
    // (x 0..256).
    const kvVector3 at = player->GetPosition();
    const bool west = at.X < 128.0f;
    kvTransform forwardX;
    kvTransform_SetIdentity(&forwardX);
    kvVector3 best{0, 0, 0};
    for (int quarter = 0; quarter < 4; ++quarter) {
        kvTransform turned;
        kvTransform_SetIdentity(&turned);
        kvTransform_RotateY(&turned, static_cast<float>(quarter) * 3.14159265f / 2.0f);
        kvVector3 forward;
        kvTransform_GetForward(&turned, &forward);
        if ((west ? -forward.X : forward.X) > (west ? -best.X : best.X)) {
            best = forward;
            forwardX = turned;
        }
    }
    kvTransform muzzle = forwardX;
    muzzle.Translation = {at.X, at.Y + 60.0f, at.Z};
    const std::size_t decals = World()->GetPolyFxSystem()->GetAdded().size();
    ASSERT_TRUE(Rockets().empty());
    const float now = static_cast<float>(World()->GetLastFrameTime()) / 1000.0f;
    launcher->Fire(now, 0.016f, muzzle, SINGLEOBJECTWEAPON::NoTarget, 0, 1, 0);
    ASSERT_EQ(Rockets().size(), 1u) << "an offline world is the authority";
    const std::uint32_t id = Rockets()[0]->GetId();
    EXPECT_NE(id & 0x80000000u, 0u);
    EXPECT_NE(Rockets()[0]->GetModel(), nullptr) << "the sample's rocket model";

    int frames = 0;
    while (frames < 200 && World()->GetActor(id)) {
        ASSERT_NO_FATAL_FAILURE(Frame());
        ++frames;
    }
    ASSERT_EQ(World()->GetActor(id), nullptr) << "it reached the wall";
    EXPECT_GT(World()->GetPolyFxSystem()->GetAdded().size(), decals) << "the scorch";
    EXPECT_GT(launcher_offline_test_DebrisMade().load(), 0) << "the debris";
    EXPECT_GT(player->GetShakeAmount(), 0.0f) << "the camera shake reached the player";
    EXPECT_TRUE(launcher->HasBackBlast());
}

}  // namespace launcher_offline_test
