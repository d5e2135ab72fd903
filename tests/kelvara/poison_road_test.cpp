// The poison road in the offline client on the installed sample, with the real engine
// (headless) and the player the client makes: another player's bullet of the sample's
// poison ammunition, spawned through the client's world manager, hits the player's body;
// the poison effect the hit starts (offline no server answers it) ticks every 2 s through
// the poison tick's row, lowering the health values the HUD reads until it runs out, with
// green particles at the bones of the player's body.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "fx/particlesys.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/worldmgr.h"
#include "platform/win32/kernel.h"
#include "host/hostcontext.h"
#include "tests/support/forcesworld.h"
#include "tests/support/offlineclient.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/player/dmctrlplayer.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/doteffects.h"
#include "worldactor/shot/shot.h"
#include "worldactor/shot/shotrecords.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace poison_road_test {

constexpr std::uint32_t kShooter = 7;  // another player's client id
constexpr std::uint32_t kPistolShot = 10;
constexpr std::uint16_t kPoisonAmmo = 2;

// The three health values as the HUD reads them (local message 186).
int poison_road_test_Health(DMCTRLPLAYER* player) {
    std::int16_t values[5] = {};
    if (!player->Receive(186, sizeof values, values)) return -1;
    return values[0] + values[1] + values[2];
}

// The other player as the world knows it: a human player's actor that answers its name.
class poison_road_test_Shooter : public testsupport::ForcesActor {
public:
    using ForcesActor::ForcesActor;
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == 1001 && size == 8 && data) {
            const char* name = "Wanderer";
            std::memcpy(data, &name, sizeof name);
            return 1;
        }
        return ForcesActor::ProcessMessage(code, size, data);
    }
};

// The eleven biped bones the effects pick from, then the generic ones.
const char* const poison_road_test_Bones[23] = {
    "BIP01 SPINE", "BIP01 HEAD", "BIP01 L UPPERARM", "BIP01 R UPPERARM", "BIP01 L HAND", "BIP01 R HAND",
    "BIP01 R CALF", "BIP01 L CALF", "BIP01 SPINE1", "BIP01 SPINE2", "BIP01 SPINE3", "BONE01", "BONE02",
    "BONE03", "BONE04", "BONE05", "BONE06", "BONE07", "BONE08", "BONE09", "BONE10", "BONE11", "BONE12"};

class PoisonRoad : public testsupport::OfflineClientTest {
protected:
    PoisonRoad() : OfflineClientTest("Kelvara Poison Road Test", 320, 240) {}
    void TearDown() override {
        DAMAGEINFO::CloseLog();
        OfflineClientTest::TearDown();
    }
};

TEST_F(PoisonRoad, AnotherPlayersPoisonHitTicksTheHealthDownAndDrawsOnlyAtTheBones) {
    ASSERT_NO_FATAL_FAILURE(StartClient());
    for (int i = 0; i < 20; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_EQ(poison_road_test_Health(player), 300);
    WORLDMGR* world = client->GetWorld();
    HOSTCONTEXT* context = client->GetContext();
    ASSERT_NE(world->GetParticleSystem(), nullptr);
    ASSERT_NE(player->GetBody(), nullptr);
    context->damageLog = 1;

    // The other player stands 80 in front, in the open.
    const kvVector3 at = player->GetPosition();
    auto* shooter = new poison_road_test_Shooter(context, kShooter, BASEPLAYER::WATYPE_HUMAN,
                                                 kvVector3{at.X, at.Y, at.Z + 80.0f});
    ASSERT_TRUE(world->AddActor(shooter));

    // Its pistol bullet of the poison ammunition, spawned as its weapon's record arrives,
    // aimed at the player's chest.
    const Def::Ammo* ammo = FindAmmoDef(kPoisonAmmo);
    ASSERT_NE(ammo, nullptr);
    SHOTBULLETRECORD record;
    record.start = kvVector3{at.X, at.Y + 36.0f, at.Z + 60.0f};
    record.direction = kvVector3{0, 0, -1};
    record.targetId = static_cast<std::int32_t>(player->GetId());
    record.targetHeight = 12;
    record.factor = 1.0f;
    record.range = 1000.0f;
    record.damageId = static_cast<std::uint16_t>(ammo->DamageId);
    const auto bytes = WriteShotRecord(record, false);
    ASSERT_TRUE(world->SpawnWorldActor(kPistolShot, kShooter, WORLDMGR::NewId, context->time,
                                       static_cast<std::int32_t>(bytes.size()),
                                       reinterpret_cast<const BYTE*>(bytes.data()), 0));
    auto shots = [&] {
        int n = 0;
        world->ForEachActor([&](BASEWORLDACTOR* a) {
            if ((a->GetTypeMask() & SHOT::ShotTypeMask) && (a->GetId() & 0x3FF) == kShooter) ++n;
        });
        return n;
    };
    ASSERT_EQ(shots(), 1) << "the bullet is the shooter's";

    // It hits the player's body within a few frames, and the hit starts the poison of the
    // ammunition's row. The row deals nothing at once. The bullet's row leaves the damage
    // to the bullet's own target rule, so the row reaches the player once: a second
    // delivery would renew the poison with the same length and double its strength.
    int frames = 0;
    for (; frames < 10 && !player->FindTempEffect(1); ++frames) {
        ASSERT_NO_FATAL_FAILURE(Frame());
        ASSERT_EQ(poison_road_test_Health(player), 300);
    }
    ASSERT_LT(frames, 10) << "the bullet never reached the player";
    EXPECT_EQ(shots(), 0) << "the bullet ends at the body";
    auto* poison = dynamic_cast<POISONTEMPEFFECT*>(player->FindTempEffect(1));
    ASSERT_NE(poison, nullptr);
    EXPECT_EQ(poison->Strength, 5.0f) << "the row's one entry, once";
    EXPECT_NEAR(poison->Duration, 6.0f, 0.05f);
    EXPECT_EQ(poison->ApplierID, kShooter);

    // Every bone the effects pick is on the sample's body.
    for (const char* name : poison_road_test_Bones) {
        if (std::strncmp(name, "BIP01", 5) != 0) continue;
        kvTransform bone{};
        EXPECT_TRUE(player->GetBody()->FindBone(name, bone)) << name;
    }

    // Seven seconds of frames: a tick at 2 s and one at 4 s; the effect runs out before
    // the third (below 0.1 s left it is deleted), so no third fall comes.
    const std::uint32_t began = timeGetTime();
    std::vector<std::uint32_t> fallsAt;
    std::vector<int> fallen;
    int health = poison_road_test_Health(player);
    const std::vector<PARTICLESYS::Added>& added = world->GetParticleSystem()->GetAdded();
    std::size_t seen = added.size();
    int green = 0, atBones = 0;
    while (timeGetTime() - began < 7000) {
        ASSERT_NO_FATAL_FAILURE(Frame());
        const int now = poison_road_test_Health(player);
        // The character regenerates between the ticks, so only a fall is a tick.
        if (now < health) {
            fallsAt.push_back(timeGetTime() - began);
            fallen.push_back(health - now);
        }
        health = now;
        // The bones where they are in the frame the particles were made in.
        std::vector<kvVector3> bones;
        for (const char* name : poison_road_test_Bones) {
            kvTransform bone{};
            if (player->GetBody()->FindBone(name, bone)) bones.push_back(bone.Translation);
        }
        for (; seen < added.size(); ++seen) {
            const PARTICLESYS::Added& p = added[seen];
            if (p.colour[0] != 20.0f || p.colour[1] != 255.0f || p.colour[2] != 100.0f) continue;
            ++green;
            EXPECT_TRUE(p.kind == 27 || p.kind == 26 || p.kind == 7) << p.kind;
            for (const kvVector3& b : bones)
                if (std::fabs(b.X - p.position.X) < 0.5f && std::fabs(b.Y - p.position.Y) < 0.5f &&
                    std::fabs(b.Z - p.position.Z) < 0.5f) {
                    ++atBones;
                    break;
                }
        }
    }
    ASSERT_EQ(fallsAt.size(), 2u) << "health " << health;
    for (std::size_t i = 0; i < fallsAt.size(); ++i) {
        const std::uint32_t due = 2000 * static_cast<std::uint32_t>(i + 1);
        EXPECT_GE(fallsAt[i], due) << i;
        EXPECT_LE(fallsAt[i], due + 40) << i << ": within two frames";
        // Five of poison per tick, spread over the three zones; each zone's value is
        // shown cut to a whole number, and a frame's regeneration is below one.
        EXPECT_GE(fallen[i], 3) << i;
        EXPECT_LE(fallen[i], 7) << i;
    }
    EXPECT_EQ(player->FindTempEffect(1), nullptr) << "run out";
    EXPECT_FALSE(player->IsDead());
    // Two particles at a bone every 0.25 s while the effect lasts (almost 6 s), all of
    // them at the body's bones: no pick of the sample's body misses.
    EXPECT_GE(green, 2 * 22);
    EXPECT_EQ(atBones, green);

    // The damage log: the hit's row in the shooter's name once (the bullet hits as a
    // collision), then the two ticks of the poison tick's row with the effect's strength,
    // each poison.
    DAMAGEINFO::CloseLog();
    const std::string log = testfiles::ReadFile(Install() / "logs" / "Damage_00.log");
    auto count = [&log](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t from = log.find(text); from != std::string::npos; from = log.find(text, from + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Damage (Wanderer): WeaponID 0, DmgID 2, DmgFac 1.000, Energy 0.000, Effect 5.000, "
                    "Height 36.000\nDamageCause: No weapon!\nDamageType: Collision!\n"
                    "DOT - POR: 5.000, DoT: 4001, Duration: 6.000\n"),
              1u)
        << log;
    const std::size_t ticks = count("Damage (Wanderer): WeaponID 0, DmgID 1700, DmgFac 5.000, Energy 5.000, Effect "
                                    "0.000, Height 0.000\nDamageCause: No weapon!\nDamageType: Over Time!\n"
                                    "INS - POR: 5.000\n");
    EXPECT_EQ(ticks, 2u) << log;
}

}  // namespace poison_road_test
