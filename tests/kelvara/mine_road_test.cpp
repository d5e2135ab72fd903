// A laser mine in the offline client on the installed sample, with the real engine
// (headless) and the player the client makes: placed through the client's world manager
// from its spawn record, it takes the sample's Shots row 10 and model 16, arms after 4 s
// with its beam on the player's body, and its blast (the sample's Damage row 450) lowers
// the health values the HUD reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "tests/support/offlineclient.h"
#include "worldactor/player/dmctrlplayer.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/mineshots.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace mine_road_test {

constexpr std::uint32_t kPlacer = 7;

// The three health values as the HUD reads them (local message 186).
int mine_road_test_Health(DMCTRLPLAYER* player) {
    std::int16_t values[5] = {};
    if (!player->Receive(186, sizeof values, values)) return -1;
    return values[0] + values[1] + values[2];
}

class MineRoad : public testsupport::OfflineClientTest {
protected:
    MineRoad() : OfflineClientTest("Kelvara Mine Road Test", 320, 240) {}
    void TearDown() override {
        DAMAGEINFO::CloseLog();
        OfflineClientTest::TearDown();
    }
};

TEST_F(MineRoad, ALaserMineBeamingOnThePlayerArmsAfterFourSecondsAndItsBlastHurtsThePlayer) {
    ASSERT_NO_FATAL_FAILURE(StartClient());
    for (int i = 0; i < 20; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    const int health = mine_road_test_Health(player);
    ASSERT_GT(health, 0);
    WORLDMGR* world = client->GetWorld();
    HOSTCONTEXT* context = client->GetContext();

    // 60 in front of the player at its chest, its beam back along -Z onto the body.
    const kvVector3 at = player->GetPosition();
    MINESPAWNRECORD record;
    record.position = {at.X, at.Y + 36.0f, at.Z + 60.0f};
    record.factor = 1.0f;
    const std::vector<std::byte> bytes = WriteMineRecord(record);
    std::vector<BASEWORLDACTOR*> before;
    world->ForEachActor([&](BASEWORLDACTOR* a) { before.push_back(a); });
    ASSERT_TRUE(world->SpawnWorldActor(LASERMINE::TypeId, kPlacer, WORLDMGR::NewId, context->time,
                                       static_cast<std::int32_t>(bytes.size()),
                                       reinterpret_cast<const BYTE*>(bytes.data()), 1));
    LASERMINE* mine = nullptr;
    world->ForEachActor([&](BASEWORLDACTOR* a) {
        if (std::find(before.begin(), before.end(), a) == before.end()) mine = dynamic_cast<LASERMINE*>(a);
    });
    ASSERT_NE(mine, nullptr);
    const std::uint32_t id = mine->GetId();
    EXPECT_EQ(mine->GetShotId(), 10);
    EXPECT_EQ(mine->GetDamageId(), 450) << "the sample's Shots row";
    ASSERT_TRUE(context->effectsOn);
    EXPECT_NE(mine->GetModel(), nullptr) << "the mine's model";

    // 4 s of 16-ms frames: armed and gone off on the frame that arms it, not before.
    int frames = 0;
    for (; frames < 400 && world->GetActor(id); ++frames) {
        ASSERT_NO_FATAL_FAILURE(Frame());
        if (world->GetActor(id)) {
            EXPECT_EQ(mine_road_test_Health(player), health) << frames;
        }
    }
    ASSERT_LT(frames, 400) << "the mine never went off";
    EXPECT_NEAR(static_cast<float>(frames) * 0.016f, 4.0f, 0.05f);
    for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_LT(mine_road_test_Health(player), health) << "the blast of Damage row 450";
}

}  // namespace mine_road_test
