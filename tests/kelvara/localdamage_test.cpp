// The local player's damage, death and respawn in the offline client on the installed
// sample world, with the real engine (headless) and the player the client makes: a damage
// record handed to the player as local message 3 reaches the character system as the
// damage report, the character system takes the health, the player dies, and the use
// key brings it back at a start position; a hit through the world manager loses the share
// the player's armour takes off. A record built from a Damage row of the installation goes
// through the client's world manager to the same player, lowers its health and lands in the
// damage log the setting asks for.
#include "kelvara/client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/Bitmap/gfxutil.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/componentfactory.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "tests/support/clientcontent.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/offlineclient.h"
#include "tests/support/samplemanager.h"
#include "tests/support/scopedregistry.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testcharsystem.h"
#include "worldactor/player/basectrlplayer.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/player/dmctrlplayer.h"
#include "tests/support/damagerecord.h"
#include "worldactor/shot/damageinfo.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace localdamage_test {

// The three health values as the share reports them (local message 186).
int localdamage_test_Health(DMCTRLPLAYER* player) {
    std::int16_t values[5] = {};
    if (!player->Receive(186, sizeof values, values)) return -1;
    return values[0] + values[1] + values[2];
}

class LocalDamageOffline : public testsupport::OfflineClientTest {
protected:
    LocalDamageOffline() : OfflineClientTest("Kelvara Local Damage Test", 320, 240) {}

    void Offline() { ASSERT_NO_FATAL_FAILURE(Construct()); }
};

TEST_F(LocalDamageOffline, ADamageRecordKillsThePlayerWhoRespawnsAtAStartPosition) {
    ASSERT_NO_FATAL_FAILURE(Offline());
    DMCTRLPLAYER* player = Player();
    ASSERT_NE(player, nullptr) << "the offline client's own player";
    WORLDMGR* world = client->GetWorld();
    ASSERT_EQ(world->GetStartPosCount(), 2);
    for (int i = 0; i < 20; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_FALSE(player->IsDead());
    ASSERT_EQ(localdamage_test_Health(player), 300);

    // The character system takes the reported damage from the health it keeps, as the
    // character record does, and tells the share the health left.
    std::int16_t health[3] = {100, 100, 100};
    TestCharSystem(player->GetCharSystem())->SetAnswer(147, [&](std::int32_t size, void* data) {
        if (size != 20 || !data) return false;
        for (int zone = 0; zone < 3; ++zone) {
            float amount;
            std::memcpy(&amount, static_cast<const BYTE*>(data) + 4 + 4 * zone, sizeof amount);
            health[zone] = static_cast<std::int16_t>(std::max(0.0f, health[zone] - amount));
        }
        std::int16_t values[5] = {health[0], health[1], health[2], 0, 0};
        return player->Receive(183, sizeof values, values);
    });

    // Local message 3: {time, push strength, push, factor, the record}.
    DAMAGEINFO damage(1.0f, nullptr, 1.0f, DAMAGEINFO::TypeArea);
    testsupport::AddDamageEnergy(damage, 1, 500.0f);
    BYTE message[32] = {};
    const float time = 1.0f, strength = 0.0f, factor = 1.0f;
    DAMAGEINFO* pointer = &damage;
    std::memcpy(message, &time, 4);
    std::memcpy(message + 4, &strength, 4);
    std::memcpy(message + 20, &factor, 4);
    std::memcpy(message + 24, &pointer, sizeof pointer);
    ASSERT_TRUE(client->GetPlayerInterface()->Receive(3, sizeof message, message));
    EXPECT_FALSE(player->IsDead()) << "the health goes with the report";

    for (int i = 0; i < 30 && !player->IsDead(); ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_TRUE(player->IsDead()) << "health " << localdamage_test_Health(player);
    EXPECT_EQ(localdamage_test_Health(player), 0);
    EXPECT_EQ(TestCharSystem(player->GetCharSystem())->ReceivedWithId(147).size(), 1u);
    for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_TRUE(player->IsDead()) << "dead until use is pressed";

    ASSERT_NO_FATAL_FAILURE(Frame({InputAction::Use}));
    EXPECT_FALSE(player->IsDead()) << "the one use respawned it";
    // The revived character comes back with 60 % of its maximum, in its three shares.
    const float maximum = player->GetCharSystem()->maxHealth;
    const int revived = static_cast<int>(std::max(maximum * 0.6f * 0.35f, 5.0f)) +
                        static_cast<int>(std::max(maximum * 0.6f * 0.45f, 5.0f)) +
                        static_cast<int>(std::max(maximum * 0.6f * 0.2f, 5.0f));
    EXPECT_EQ(localdamage_test_Health(player), revived);
    const kvVector3 at = player->GetPosition();
    bool atStart = false;
    for (int i = 0; i < 2; ++i) {
        const kvVector3* start = world->GetStartPos(i);
        atStart = atStart || (std::fabs(at.X - start->X) < 0.01f && std::fabs(at.Z - start->Z) < 0.01f &&
                              at.Y <= start->Y + 0.01f && at.Y > start->Y - 30.0f);
    }
    EXPECT_TRUE(atStart) << at.X << " " << at.Y << " " << at.Z;
    for (int i = 0; i < 30; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_FALSE(player->IsDead()) << "the respawned player lives on";
    EXPECT_GE(localdamage_test_Health(player), revived);
}

// The armour the character system sends (message 184) takes its share off a hit that
// reaches the player through the world manager, and the character system takes the rest
// from the health.
TEST_F(LocalDamageOffline, TheArmourTakesItsShareOffAHitDeliveredThroughTheWorld) {
    ASSERT_NO_FATAL_FAILURE(Offline());
    DMCTRLPLAYER* player = Player();
    ASSERT_NE(player, nullptr);
    WORLDMGR* world = client->GetWorld();
    for (int i = 0; i < 20; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_EQ(localdamage_test_Health(player), 300);

    // 100 of piercing over the whole body, as a blast's centre hands it on.
    auto hit = [&] {
        DAMAGEINFO damage(1.0f, nullptr, 1.0f, DAMAGEINFO::TypeArea);
        testsupport::AddDamageEnergy(damage, 2, 100.0f);
        EXPECT_EQ(world->ApplyGlobalForce(0.0f, player->GetPosition(), nullptr, 1, 0, 0, player, &damage), 1);
        for (int i = 0; i < 10; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    };
    ASSERT_NO_FATAL_FAILURE(hit());
    const int bare = localdamage_test_Health(player);
    EXPECT_EQ(bare, 200) << "no armour yet";

    // Piercing armour: the head's the most there is, the torso's a quarter of that, the
    // legs none; the whole body takes the mean of their effective values.
    std::int16_t armour[30] = {};
    armour[0 * 10 + 2] = 255;
    armour[1 * 10 + 2] = 64;
    armour[1 * 10 + 3] = 255;  // fire: not this hit's kind
    ASSERT_EQ(player->ProcessMessage(184, sizeof armour, armour), 1);
    ASSERT_NO_FATAL_FAILURE(hit());
    const float factor = 1.0f - 0.75f * (1.0f + std::sqrt(64.0f / 255.0f)) / 3.0f;  // 0.625, within the cap
    EXPECT_NEAR(bare - localdamage_test_Health(player), 100.0f * factor, 2.0f) << "health lost to the armoured hit";

    std::int16_t back[30] = {};
    ASSERT_EQ(player->ProcessMessage(187, sizeof back, back), 1);
    EXPECT_EQ(std::memcmp(back, armour, sizeof back), 0) << "the armour stays as sent";
}

// The installation with Damage row 1800 {10 force} and the damage log on.
class LocalDamageRow : public LocalDamageOffline {
protected:
    static constexpr std::uint16_t RowId = 1800;  // after the sample's rows: the tables keep their ids in order
    void StartManager() override {
        const std::filesystem::path definitions = Install() / "definitions";
        testfiles::WriteFile(definitions / "Damage.csv",
                             testfiles::ReadFile(definitions / "Damage.csv") + std::to_string(RowId) + ",1,0,1\n");
        testfiles::WriteFile(definitions / "DamageInstants.csv", testfiles::ReadFile(definitions / "DamageInstants.csv") +
                                                                     std::to_string(RowId) + ",1,10,1\n");
        LocalDamageOffline::StartManager();
    }
    void TearDown() override {
        DAMAGEINFO::CloseLog();
        LocalDamageOffline::TearDown();
    }
};

TEST_F(LocalDamageRow, ARecordOfARowThroughTheWorldManagerLowersTheHealthAndIsLogged) {
    ASSERT_NO_FATAL_FAILURE(Offline());
    DMCTRLPLAYER* player = Player();
    ASSERT_NE(player, nullptr);
    for (int i = 0; i < 20; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_EQ(localdamage_test_Health(player), 300);

    HOSTCONTEXT* context = client->GetContext();
    context->damageLog = 1;
    // Height byte 5 (15 units up): the legs.
    DAMAGEINFO damage(context, nullptr, 0, RowId, 1.0f, 5, DAMAGEINFO::TypeDirect, 0);
    ASSERT_EQ(damage.EnergyCount, 1);
    // Near enough that no line of sight is asked: the whole of it, no push.
    const kvVector3 at = player->GetPosition();
    const kvVector3 point{at.X, at.Y + 10.0f, at.Z};
    EXPECT_EQ(client->GetWorld()->ApplyGlobalForce(0.0f, point, nullptr, 1, 0, 0, player, &damage), 1);
    for (int i = 0; i < 30; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    std::int16_t values[5] = {};
    ASSERT_TRUE(player->Receive(186, sizeof values, values));
    EXPECT_EQ(values[0] + values[1] + values[2], 290) << "the ten of the row";
    EXPECT_EQ(values[2], 90) << "in the legs";
    EXPECT_FALSE(player->IsDead());

    DAMAGEINFO::CloseLog();
    const std::string log = testfiles::ReadFile(Install() / "logs" / "Damage_00.log");
    EXPECT_NE(log.find("DAMAGEINFO - Log object successfully created!\n\nDAMAGEINFO - Time "), std::string::npos)
        << log;
    EXPECT_NE(log.find("Damage (No Applier): WeaponID 0, DmgID 1800, DmgFac 1.000, Energy 10.000, Effect 0.000, "
                       "Height 15.000\nDamageCause: No weapon!\nDamageType: Direct!\nINS - FCR: 10.000\n"
                       "DAMAGEINFO - Log object successfully destroyed!\n"),
              std::string::npos)
        << log;
}

}  // namespace localdamage_test
