// Another player's pistol shot as a server and its client both see it, over 127.0.0.1:
// the shooter's control message reaches the server's world, the server relays its bytes
// to the client through the loopback session, and each world's copy of the shooter
// fires a bullet of its own, spawned locally, whose hit roll comes from the seed the
// message carries: both bullets are aimed or both free, and the target takes the same
// record in both worlds. The worlds are tests/support/shotworld.h's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/rngmultiplywithcarry.h"
#include "engine/Engine/angles.h"
#include "gamebase/objectfactories.h"
#include "gamebase/weaponfactory.h"
#include "gamebase/worldmgr.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "tests/support/loopbacksessions.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/shotworld.h"
#include "worldactor/player/lstplayer.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/shot/bulletshot.h"
#include "worldactor/weapon/bulletfirearms.h"
#include "worldactor/weapon/weapon.h"

namespace {

using mirroredshot_test_Bytes = std::vector<BYTE>;
using testsupport::ForcesWorld;
using testsupport::shotworld_Target;

constexpr std::uint16_t mirroredshot_test_Player = 5;
constexpr std::uint16_t mirroredshot_test_Pistol = 1;
constexpr std::uint32_t mirroredshot_test_TargetId = 40;
constexpr BYTE mirroredshot_test_Chance = 50;  // per cent: the roll decides
constexpr BYTE mirroredshot_test_Height = 4;   // 12 above the target's feet
constexpr BYTE mirroredshot_test_ShooterStation = 7;
constexpr std::uint32_t mirroredshot_test_AmmoCheck = 260;

template <typename T>
void mirroredshot_test_Append(mirroredshot_test_Bytes& out, T value) {
    BYTE raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    out.insert(out.end(), raw, raw + sizeof value);
}

// The pistol as the sample's: one bullet a pull through its ammunition's shot type 1,
// without spread, so every bullet reaches the target whether aimed or not.
std::vector<testfiles::DefinitionRow> mirroredshot_test_Weapons() {
    return {{{"EntryId", std::to_string(mirroredshot_test_Pistol)},
             {"BaseComponent", "1"},
             {"Type", "1"},
             {"HoldType", "1"},
             {"ShotCount", "1"},
             {"ShotTime", "0.5"},
             {"ClipSize", "10"},
             {"AmmoUse", "1"},
             {"Range", "100"},
             {"Accuracy", "0.5"},
             {"OnTargetAccuracy", "0.5"},
             {"FireEffect", ""},
             {"AmmoIds", "\"1\""}}};
}

std::vector<testfiles::DefinitionRow> mirroredshot_test_Ammo() {
    return {{{"EntryId", "1"},
             {"DamageId", std::to_string(testsupport::shotworld_Damage)},
             {"ShotId", "0"},
             {"ShotType", "1"}}};
}

// The pistol's bullet, as the sample's: the damage goes by the bullet's target rule.
std::vector<testfiles::DefinitionRow> mirroredshot_test_Shots() {
    return {testsupport::ShotDefinitions::Row(0, {{"DamageId", "1"}, {"Mass", "10"}, {"Speed", "6000"}})};
}

// [22][u16 player][mask: position and angles][position][angles]
mirroredshot_test_Bytes mirroredshot_test_Appear(const kvVector3& at, const kvVector3& angles) {
    mirroredshot_test_Bytes m{22};
    mirroredshot_test_Append(m, mirroredshot_test_Player);
    m.push_back(0x1F);
    for (float f : {at.X, at.Y, at.Z, angles.X, angles.Y, angles.Z}) mirroredshot_test_Append(m, f);
    return m;
}

// [27][u16 player][u32 key][the player's state]: the pistol in hand from ammunition slot
// 0, damage and range modifiers 1.
mirroredshot_test_Bytes mirroredshot_test_Info() {
    PLAYERAPPMGR state;
    state.SetValue(PlayerApp::ValueWeapon, static_cast<float>(mirroredshot_test_Pistol));
    state.SetValue(3, 64.0f);
    state.SetValue(4, 64.0f);
    mirroredshot_test_Bytes m{27};
    mirroredshot_test_Append(m, mirroredshot_test_Player);
    mirroredshot_test_Append<std::uint32_t>(m, 1);
    std::vector<std::byte> all;
    state.WriteAll(all);
    for (std::byte b : all) m.push_back(static_cast<BYTE>(b));
    return m;
}

// [21][u16 player][sub-type 1: a shot][u16 weapon][u32 target][hit chance][target height]
// [u32 seed][f32 time]
mirroredshot_test_Bytes mirroredshot_test_Shot(std::uint32_t seed, float time) {
    mirroredshot_test_Bytes m{21};
    mirroredshot_test_Append(m, mirroredshot_test_Player);
    m.push_back(1);
    mirroredshot_test_Append(m, mirroredshot_test_Pistol);
    mirroredshot_test_Append(m, mirroredshot_test_TargetId);
    m.push_back(mirroredshot_test_Chance);
    m.push_back(mirroredshot_test_Height);
    mirroredshot_test_Append(m, seed);
    mirroredshot_test_Append(m, time);
    return m;
}

// What the weapon's generator, reseeded with the shot's seed, decides for the chance.
bool mirroredshot_test_Hits(std::uint32_t seed) {
    RNGMultiplyWithCarry generator;
    generator.Seed(seed);
    const auto n = static_cast<std::int32_t>(generator.Next());
    return mirroredshot_test_Chance > std::abs(n % 100) + 1;
}

// The server's copy of the shooter. A shot another station reports is judged again on
// the authority, with the ammunition check the shooter's character record answers there:
// it has rounds and permits each shot.
class mirroredshot_test_ServerCopy : public LSTPLAYER {
public:
    mirroredshot_test_ServerCopy(HOSTCONTEXT* context, std::uint32_t id)
        : BASEPLAYER(context, LSTPLAYER::NetworkClass), LSTPLAYER(context, id, STANDINRECORD{}, 0.0f, 0) {}
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == mirroredshot_test_AmmoCheck && size == 20 && data) {
            const std::int32_t left = 9;
            std::memcpy(static_cast<BYTE*>(data) + 12, &left, sizeof left);
            static_cast<BYTE*>(data)[16] = 1;
            ++checks;
            return 1;
        }
        return LSTPLAYER::ProcessMessage(code, size, data);
    }
    int checks = 0;
};

// One world's side: the world, the target standing in the shooter's line of fire, and
// its copy of the shooter.
struct mirroredshot_test_Side {
    explicit mirroredshot_test_Side(bool server) : world(testsupport::shotworld_Source(), false) {
        world.context.isServer = server ? 1 : 0;
        world.context.isClient = server ? 0 : 1;
        world.world->Frame(1000);
        target = new shotworld_Target(&world.context, mirroredshot_test_TargetId, 0, {50, 0, 100});
        target->SetBox({-15, 0, -15}, {15, 75, 15});
        EXPECT_TRUE(world.world->AddActor(target));
        world.world->GetWorldGrid()->LinkActor(target->GetGridNode(), 0.0f, target->GetPosition());
        body = testsupport::shotworld_Body(world, definition, target, {35, 0, 85}, {65, 75, 115});
    }
    ~mirroredshot_test_Side() {
        if (!body) return;
        world.world->RemoveEngineActor(body);
        kvActor_Destroy(&body);
    }
    mirroredshot_test_Side(const mirroredshot_test_Side&) = delete;
    mirroredshot_test_Side& operator=(const mirroredshot_test_Side&) = delete;

    void Take(mirroredshot_test_Bytes bytes, BYTE station) {
        NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), station};
        world.world->ProcessNetMessage(&message);
    }
    LSTPLAYER* Shooter() const { return dynamic_cast<LSTPLAYER*>(world.world->GetActor(mirroredshot_test_Player)); }
    std::vector<SMALLPISTOLSHOT*> Bullets() const {
        std::vector<SMALLPISTOLSHOT*> found;
        world.world->ForEachActor([&](BASEWORLDACTOR* a) {
            if (auto* bullet = dynamic_cast<SMALLPISTOLSHOT*>(a)) found.push_back(bullet);
        });
        return found;
    }

    ForcesWorld world;
    TestActorDef definition;
    shotworld_Target* target = nullptr;  // the world's
    kvActor* body = nullptr;
};

// What one world made of one shot.
struct mirroredshot_test_Fired {
    std::uint32_t id = 0;
    std::int32_t target = -1;
    int freeShot = -1;
    float factor = -1.0f;  // the bullet's damage factor
};

class MirroredShot : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(sessions.Init());
        ASSERT_NO_FATAL_FAILURE(sessions.Connect(&serverScreen, &clientScreen));
        station = sessions.ClientStation();
        server.world.context.sessionManager = &sessions.server;
        client.world.context.sessionManager = &sessions.client;
        ASSERT_NE(server.body, nullptr);
        ASSERT_NE(client.body, nullptr);
    }
    void TearDown() override {
        server.world.context.sessionManager = nullptr;
        client.world.context.sessionManager = nullptr;
        sessions.Close();
    }

    // The shooter's message: the server's world takes it from the shooter's station and
    // relays it to the client, whose world takes it as the session hands it up.
    void Deliver(const mirroredshot_test_Bytes& bytes) {
        server.Take(bytes, mirroredshot_test_ShooterStation);
        mirroredshot_test_Bytes copy = bytes;
        NETMESSAGE relay{static_cast<std::int32_t>(copy.size()), copy.data(), station};
        const std::size_t before = clientScreen.MessageCount();
        ASSERT_TRUE(sessions.server.SendToStation(station, &relay, 60, NETMSGFLAG_GUARANTEED));
        ASSERT_TRUE(sessions.server.FlushSend());
        ASSERT_TRUE(sessions.Pump([&] { return clientScreen.MessageCount() > before; }, 5000)) << "no relay came";
        const auto messages = clientScreen.Messages();
        for (std::size_t i = before; i < messages.size(); ++i) {
            EXPECT_EQ(messages[i].bytes, bytes) << "relayed as sent";
            client.Take(messages[i].bytes, messages[i].station);
        }
    }
    // Both worlds a frame on, in step.
    void Frame() {
        ms += 20;
        server.world.world->Frame(ms);
        client.world.world->Frame(ms);
    }
    // What the side's bullet of the frame just run carries, from the first frame it is there.
    static void Note(const mirroredshot_test_Side& side, mirroredshot_test_Fired& fired) {
        const std::vector<SMALLPISTOLSHOT*> bullets = side.Bullets();
        if (bullets.size() != 1 || fired.id) return;
        fired.id = bullets[0]->GetId();
        fired.target = bullets[0]->GetTargetId();
        fired.freeShot = bullets[0]->GetFreeShotFlag();
        fired.factor = bullets[0]->GetDamageFactor();
    }

    testsupport::LoopbackSessions sessions;
    testsupport::RecordingReceiver serverScreen, clientScreen;
    BYTE station = 0;
    static constexpr CREATORMAKER makers[] = {MakeWorldActorCreator, MakeWeaponCreator};
    testsupport::ScopedRegistry registry{makers};
    testsupport::ShotDefinitions definitions{
        mirroredshot_test_Shots(), {{"Weapons.csv", mirroredshot_test_Weapons()}, {"Ammo.csv", mirroredshot_test_Ammo()}}};
    mirroredshot_test_Side server{true};
    mirroredshot_test_Side client{false};
    std::uint32_t ms = 1000;
};

TEST_F(MirroredShot, BothWorldsSpawnTheShootersBulletAndDrawTheSameRollFromTheCarriedSeed) {
    // The shooter stands 200 short of the target and faces it along +Z.
    const kvVector3 ahead{0, 0, 1};
    kvVector3 angles{0, 0, 0};
    DirectionToAngles(&ahead, &angles.X, &angles.Y);
    // The server keeps its copy of the shooter from the shooter's join on; the client's
    // world makes its own from the first message about it.
    auto* copy = new mirroredshot_test_ServerCopy(&server.world.context, mirroredshot_test_Player);
    ASSERT_TRUE(server.world.world->AddActor(copy));
    ASSERT_NO_FATAL_FAILURE(Deliver(mirroredshot_test_Appear({50, 0, -100}, angles)));
    ASSERT_NO_FATAL_FAILURE(Deliver(mirroredshot_test_Info()));
    LSTPLAYER* onServer = server.Shooter();
    LSTPLAYER* onClient = client.Shooter();
    ASSERT_NE(onServer, nullptr);
    ASSERT_NE(onClient, nullptr);
    for (int frame = 0; frame < 100; ++frame) Frame();  // the pistol drawn in both hands
    auto* serverPistol = dynamic_cast<PISTOL*>(onServer->GetWeapon());
    auto* clientPistol = dynamic_cast<PISTOL*>(onClient->GetWeapon());
    ASSERT_NE(serverPistol, nullptr);
    ASSERT_NE(clientPistol, nullptr);
    // The client's copy takes its handling values from the player's state; the server's
    // own record of the player hands its copy the same.
    BYTE aim[WeaponMessage::AimSize] = {};
    const float one = 1.0f;
    std::memcpy(aim, &one, sizeof one);
    std::memcpy(aim + 20, &one, sizeof one);
    serverPistol->HandleMessage(WeaponMessage::Aim, sizeof aim, aim);
    EXPECT_TRUE(serverPistol->IsDrawn());
    EXPECT_TRUE(clientPistol->IsDrawn());

    // Seeds of both outcomes, three of each.
    std::vector<std::uint32_t> seeds;
    int hits = 0, misses = 0;
    for (std::uint32_t seed = 1; seed < 1000 && (hits < 3 || misses < 3); ++seed) {
        if (mirroredshot_test_Hits(seed) ? hits++ < 3 : misses++ < 3) seeds.push_back(seed);
    }
    ASSERT_EQ(seeds.size(), 6u);

    for (std::size_t shot = 0; shot < seeds.size(); ++shot) {
        const std::uint32_t seed = seeds[shot];
        SCOPED_TRACE(seed);
        const bool hit = mirroredshot_test_Hits(seed);
        const std::size_t serverBefore = server.target->damages.size();
        const std::size_t clientBefore = client.target->damages.size();
        ASSERT_NO_FATAL_FAILURE(Deliver(mirroredshot_test_Shot(seed, static_cast<float>(ms) / 1000.0f)));
        mirroredshot_test_Fired onS, onC;
        for (int frame = 0; frame < 30 && (!onS.id || !onC.id || !server.Bullets().empty() ||
                                           !client.Bullets().empty());
             ++frame) {
            Frame();
            Note(server, onS);
            Note(client, onC);
        }
        ASSERT_NE(onS.id, 0u) << "the server's world fired no bullet";
        ASSERT_NE(onC.id, 0u) << "the client's world fired no bullet";
        EXPECT_TRUE(server.Bullets().empty() && client.Bullets().empty()) << "both ended";
        EXPECT_EQ(onS.id, onC.id) << "local ids of the same owner and moment";
        EXPECT_EQ(onS.id & 0x3FFu, mirroredshot_test_Player);
        EXPECT_EQ(onS.target, hit ? static_cast<std::int32_t>(mirroredshot_test_TargetId) : SHOTBULLETRECORD::NoTarget);
        EXPECT_EQ(onC.target, onS.target) << "the same roll";
        EXPECT_EQ(onS.freeShot, hit ? 0 : 1);
        EXPECT_EQ(onC.freeShot, onS.freeShot);
        // Each bullet ends in the target: aimed, it deals the row; free, the target is a
        // bystander and takes a record of factor 0.
        ASSERT_EQ(server.target->damages.size(), serverBefore + 1);
        ASSERT_EQ(client.target->damages.size(), clientBefore + 1);
        EXPECT_GT(onS.factor, 0.0f);
        EXPECT_FLOAT_EQ(onC.factor, onS.factor);
        EXPECT_FLOAT_EQ(server.target->damages.back().DmgFac, hit ? onS.factor : 0.0f);
        EXPECT_FLOAT_EQ(client.target->damages.back().DmgFac, server.target->damages.back().DmgFac);
        EXPECT_EQ(copy->checks, static_cast<int>(shot) + 1) << "the authority checked it";
        for (int frame = 0; frame < 30; ++frame) Frame();  // past the pistol's shot time
    }
}

}  // namespace
