// The online player: what it is before the server names the character, the character
// information that places it and lets it move, its own messages, and its movement
// updates reaching a server's session over loopback while it walks.
#include "worldactor/player/worldctrlplayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine/genmgr.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/InputMgr/inputobject.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "tests/support/logfolder.h"
#include "tests/support/loopbacksessions.h"
#include "tests/support/movingtestworld.h"
#include "tests/support/movingworldtest.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/recordingsender.h"
#include "worldactor/player/baseappmgr.h"

namespace {

constexpr std::uint32_t worldctrlplayer_test_Id = 0x00001405u;  // sends as player 5
constexpr float worldctrlplayer_test_Step = 0.0625f;  // exact in binary

std::unique_ptr<WORLDCTRLPLAYER> worldctrlplayer_test_Make(HOSTCONTEXT* context) {
    const std::vector<std::byte> record(WORLDCTRLPLAYER::SpawnRecordSize);
    return std::make_unique<WORLDCTRLPLAYER>(context, worldctrlplayer_test_Id, record, 0.0f, 1);
}

CTRLACTOR& worldctrlplayer_test_Ctrl(WORLDCTRLPLAYER& player) {
    return *static_cast<CTRLACTOR*>(player.QueryInterface(WAINTERFACE_CTRLACTOR));
}

template <typename T>
void worldctrlplayer_test_Put(std::vector<BYTE>& out, std::size_t at, T value) {
    std::memcpy(out.data() + at, &value, sizeof value);
}

// The 69-byte character information as the world client hands it on.
struct worldctrlplayer_test_Info {
    float position[3] = {0, 0.5f, -300};
    float pitch = 0, yaw = 0;
    std::uint16_t model = 3;
    std::uint32_t value = 0xA1B2C3D4u;
    std::int32_t group = 0;
    BYTE rank = 0;
    BYTE faction = 2;
    std::int32_t factionValue = 40;
    std::vector<BYTE> Bytes() const {
        std::vector<BYTE> out(WORLDCTRLPLAYER::CharacterRecordSize);
        for (int i = 0; i < 3; ++i) worldctrlplayer_test_Put(out, 4 + 4 * i, position[i]);
        worldctrlplayer_test_Put(out, 16, pitch);
        worldctrlplayer_test_Put(out, 20, yaw);
        worldctrlplayer_test_Put(out, 28, model);
        worldctrlplayer_test_Put(out, 39, value);
        worldctrlplayer_test_Put(out, 43, group);
        out[47] = rank;
        out[48] = faction;
        worldctrlplayer_test_Put(out, 50, factionValue);
        return out;
    }
};

// A host that records what it is sent and answers true.
class worldctrlplayer_test_Host : public BASEHOST {
public:
    worldctrlplayer_test_Host() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    bool Receive(std::uint32_t id, std::uint32_t, void*) override {
        ids.push_back(id);
        return true;
    }
    std::vector<std::uint32_t> ids;
};

worldctrlplayer_test_Host& worldctrlplayer_test_TheHost() {
    static worldctrlplayer_test_Host* host = [] {
        auto* made = new worldctrlplayer_test_Host();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

// The movement world's floor; the player's session is recorded.
class WorldCtrlPlayerTest : public testsupport::MovingWorldTest {
protected:
    void SetUp() override {
        MovingWorldTest::SetUp();
        GetInputState() = INPUTSTATE{};
        world->context.sessionManager = &sender;
        world->context.worldManager = world->world.get();
        world->context.effectsOn = 1;
        player = worldctrlplayer_test_Make(&world->context);
    }
    void TearDown() override {
        player.reset();
        GetInputState() = INPUTSTATE{};
    }
    CTRLACTOR& Ctrl() { return worldctrlplayer_test_Ctrl(*player); }
    bool Info(const worldctrlplayer_test_Info& info) {
        std::vector<BYTE> bytes = info.Bytes();
        return Ctrl().Receive(CtrlMessage::CharacterRecord, static_cast<std::int32_t>(bytes.size()), bytes.data());
    }
    void Frame(bool forward = false) {
        if (forward) INPUTOBJECT::SetKeyDown(InputAction::Forward);
        player->OnInput();
        player->Update(now, worldctrlplayer_test_Step);
        now += worldctrlplayer_test_Step;
    }
    std::vector<BYTE> Blob(BYTE index) {
        const BYTE* data = nullptr;
        WORD size = 0;
        player->GetAppState()->GetBlob(index, &data, &size);
        return data ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>();
    }

    testsupport::RecordingSender sender;
    std::unique_ptr<WORLDCTRLPLAYER> player;
    float now = 10.0f;
};

TEST_F(WorldCtrlPlayerTest, BeforeTheCharacterInformationItStaysPutAtTheOrigin) {
    EXPECT_FALSE(player->IsInitialised());
    EXPECT_FALSE(player->IsMovementAllowed());
    EXPECT_TRUE(player->IsNetworked()) << "the context has a session manager";
    EXPECT_EQ(player->GetTypeMask() & 0x40C4, 0x40C4);
    EXPECT_FLOAT_EQ(player->GetPosition().X, 0.0f);
    EXPECT_FLOAT_EQ(player->GetPosition().Y, 0.0f);
    EXPECT_FLOAT_EQ(player->GetPosition().Z, 0.0f);
    EXPECT_NE(player->GetHud(), nullptr) << "the context shows effects";
    for (int i = 0; i < 20; ++i) Frame(true);
    EXPECT_EQ(player->GetControlBits() & BASECTRLPLAYER::InputMoving, 0) << "the movement keys are dropped";
    EXPECT_NEAR(player->GetPosition().X, 0.0f, 0.01f);
    EXPECT_NEAR(player->GetPosition().Z, 0.0f, 0.01f);

    HOSTCONTEXT bare{};
    const auto plain = worldctrlplayer_test_Make(&bare);
    EXPECT_EQ(plain->GetHud(), nullptr) << "no effects, no HUD";
    EXPECT_FALSE(plain->IsNetworked());
}

TEST_F(WorldCtrlPlayerTest, TheCharacterInformationPlacesTurnsAndFreesThePlayerAndTellsTheServer) {
    worldctrlplayer_test_Info info;
    info.position[0] = 64;
    info.pitch = 12;
    info.yaw = 200;
    info.group = 9;
    info.rank = 0x13;
    EXPECT_FALSE(Info(info)) << "it answers false";
    EXPECT_TRUE(player->IsInitialised());
    EXPECT_TRUE(player->IsMovementAllowed());
    EXPECT_FLOAT_EQ(player->GetPosition().X, 64.0f);
    EXPECT_FLOAT_EQ(player->GetPosition().Z, -300.0f);
    EXPECT_FLOAT_EQ(player->GetLastValidPosition().X, 64.0f);
    EXPECT_FLOAT_EQ(player->GetShadowPosition().X, 64.0f) << "the server sent this place";
    EXPECT_FLOAT_EQ(player->GetPitch(), 12.0f);
    EXPECT_FLOAT_EQ(player->GetYaw(), 200.0f);
    EXPECT_FLOAT_EQ(player->GetViewYaw(), 200.0f);
    EXPECT_EQ(player->GetCharacterValue(), 0xA1B2C3D4u);
    // The group word: (group << 4) | (rank & 15).
    EXPECT_EQ(Blob(3), (std::vector<BYTE>{0x93, 0, 0, 0}));
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].bytes, (std::vector<BYTE>{26, 5, 0}));
    EXPECT_EQ(sender.sent[0].stations, std::vector<BYTE>{255});
    EXPECT_EQ(sender.sent[0].byte, 255);

    // Without a group the word is empty; a wrong size or a broken place changes nothing.
    info.group = 0;
    Info(info);
    EXPECT_TRUE(Blob(3).empty());
    std::vector<BYTE> shortRecord = info.Bytes();
    shortRecord.pop_back();
    sender.sent.clear();
    EXPECT_FALSE(Ctrl().Receive(CtrlMessage::CharacterRecord, static_cast<std::int32_t>(shortRecord.size()),
                                shortRecord.data()));
    info.position[1] = std::nanf("");
    EXPECT_FALSE(Info(info));
    EXPECT_FLOAT_EQ(player->GetPosition().Y, 0.5f);
    EXPECT_TRUE(sender.sent.empty());

    // Now the held key walks it along the floor.
    for (int i = 0; i < 20; ++i) Frame();
    const kvVector3 start = player->GetPosition();
    for (int i = 0; i < 20; ++i) Frame(true);
    const float walked = std::hypot(player->GetPosition().X - start.X, player->GetPosition().Z - start.Z);
    EXPECT_GT(walked, 20.0f);
}

TEST_F(WorldCtrlPlayerTest, ItsOwnMessagesAnswerAtTheirSizes) {
    worldctrlplayer_test_TheHost().ids.clear();
    world->context.host = &worldctrlplayer_test_TheHost();

    std::uint32_t number = 0;
    EXPECT_TRUE(Ctrl().Receive(CtrlMessage::PlayerNumber, sizeof number, &number));
    EXPECT_EQ(number, 5u);
    EXPECT_EQ(worldctrlplayer_test_TheHost().ids.back(), 10104u);

    // 153 places and then makes sure the place is free: one unit up in the open.
    float at[3] = {0, 40, -300};
    EXPECT_TRUE(Ctrl().Receive(CtrlMessage::MoveTo, sizeof at, at));
    EXPECT_FLOAT_EQ(player->GetPosition().Y, 41.0f);
    EXPECT_FALSE(Ctrl().Receive(CtrlMessage::MoveTo, 8, at));

    float zoom[2] = {0.75f, 0};
    EXPECT_FALSE(Ctrl().Receive(CtrlMessage::Zoom, sizeof zoom, zoom));
    EXPECT_FLOAT_EQ(world->engineManager.GetFov(), 0.75f);

    EXPECT_FALSE(Ctrl().Receive(CtrlMessage::Synced, 0, nullptr));

    BYTE ready[2] = {0, 7};
    EXPECT_TRUE(Ctrl().Receive(CtrlMessage::CharacterReady, sizeof ready, ready));
    EXPECT_EQ(player->GetReadyValue(), 7);
    ASSERT_EQ(player->GetHud()->MessagesOf(CtrlMessage::CharacterReady).size(), 1u);
    EXPECT_EQ(player->GetHud()->MessagesOf(CtrlMessage::CharacterReady)[0].block, (std::vector<BYTE>{0, 7}));
    EXPECT_FALSE(Ctrl().Receive(CtrlMessage::CharacterReady, 1, ready));

    // The character-system record empties the published effects.
    const BYTE effect[6] = {1, 2, 3, 4, 5, 6};
    player->GetAppState()->SetBlob(2, effect, sizeof effect);
    std::vector<BYTE> system{34, 2, 0, 9, 9};
    EXPECT_FALSE(Ctrl().Receive(CtrlMessage::CharacterSystem, static_cast<std::int32_t>(system.size()), system.data()));
    EXPECT_TRUE(Blob(2).empty());

    BYTE change[8] = {};
    EXPECT_FALSE(Ctrl().Receive(CtrlMessage::ChangeWeapon, 4, change));

    EXPECT_FALSE(player->IsDead());
    EXPECT_TRUE(Ctrl().Receive(CtrlMessage::CharacterDied, 0, nullptr));
    EXPECT_TRUE(player->IsDead());
    world->context.host = nullptr;
}

TEST_F(WorldCtrlPlayerTest, EscapeTypedInTheWorldMakesTheHudAskToLeave) {
    GetInputState().events[BASEIFACE::EscapeKey] = 1;
    player->OnInput();
    GetInputState().events.fill(0);
    EXPECT_FALSE(Ctrl().PostFrame(0.0f, 1.0f));
    EXPECT_TRUE(Ctrl().PostFrame(0.0f, 1.1f));
}

// The player on the movement world's floor, its session joined to a server's on
// 127.0.0.1: what the server's screen hears while the player stands and walks.
TEST(WorldCtrlPlayerSession, AFullUpdateComesAfterASecondAndPartialOnesWhileItWalks) {
    testfiles::LogFolder logs;
    testsupport::LoopbackSessions sessions;
    ASSERT_NO_FATAL_FAILURE(sessions.Init());
    testsupport::RecordingReceiver serverScreen, clientScreen;
    ASSERT_NO_FATAL_FAILURE(sessions.Connect(&serverScreen, &clientScreen));

    testsupport::MovingWorld world(testsupport::MovingWorld::Compile(movingtestworld::Source()));
    world.context.worldManager = world.world.get();
    world.context.sessionManager = &sessions.client;
    world.context.isClient = 1;
    GetInputState() = INPUTSTATE{};
    const auto player = worldctrlplayer_test_Make(&world.context);
    // The world client gives the player the session's number.
    player->SetId(sessions.client.GetConnectionId());
    CTRLACTOR& ctrl = worldctrlplayer_test_Ctrl(*player);
    ctrl.AddToWorld();
    worldctrlplayer_test_Info info;
    std::vector<BYTE> record = info.Bytes();
    ctrl.Receive(CtrlMessage::CharacterRecord, static_cast<std::int32_t>(record.size()), record.data());

    // Standing from time 0: the first full update once a second has gone.
    float now = 0.0f;
    const auto frame = [&](bool forward) {
        if (forward) INPUTOBJECT::SetKeyDown(InputAction::Forward);
        player->OnInput();
        player->Update(now, worldctrlplayer_test_Step);
        now += worldctrlplayer_test_Step;
        sessions.client.FlushSend();
    };
    const auto movements = [&] {
        std::vector<std::vector<BYTE>> found;
        for (const auto& m : serverScreen.Messages())
            if (!m.bytes.empty() && m.bytes[0] == 22) found.push_back(m.bytes);
        return found;
    };
    const auto settle = [&](std::size_t count) {
        return testsupport::PollUntil([&] { sessions.server.Poll(0); }, [&] { return movements().size() >= count; },
                                      3000);
    };
    // Standing, only the full update carries the place: it goes in the first frame past
    // the second (the flags alone may go once before it).
    float fullAt = -1.0f;
    while (now < 1.5f && fullAt < 0.0f) {
        frame(false);
        if (player->GetMovementUpdatesSent() > 0) fullAt = now;
    }
    EXPECT_GT(fullAt, 1.0f);
    EXPECT_LE(fullAt, 1.0f + 2 * worldctrlplayer_test_Step);
    const auto fullOne = [&] {
        for (const auto& m : movements())
            if (m.size() >= 4 && m[3] == 0x7F) return m;
        return std::vector<BYTE>();
    };
    ASSERT_TRUE(testsupport::PollUntil([&] { sessions.server.Poll(0); }, [&] { return !fullOne().empty(); }, 3000))
        << "the full update never came";
    const std::vector<BYTE> full = fullOne();
    ASSERT_EQ(full.size(), 29u);
    const std::uint16_t number = static_cast<std::uint16_t>(player->GetId() & 0x3FF);
    EXPECT_EQ(full[1] | full[2] << 8, number);
    float sentZ = 0;
    std::memcpy(&sentZ, full.data() + 12, sizeof sentZ);
    EXPECT_FLOAT_EQ(sentZ, player->GetPosition().Z);

    // Walking: position-bearing partial updates between the full ones.
    const std::size_t before = movements().size();
    for (int i = 0; i < 12; ++i) frame(true);
    ASSERT_TRUE(settle(before + 3));
    int partial = 0;
    float firstZ = 0, lastZ = 0;
    bool seen = false;
    const std::vector<std::vector<BYTE>> walk = movements();
    for (std::size_t i = before; i < walk.size(); ++i) {
        const std::vector<BYTE>& m = walk[i];
        ASSERT_GE(m.size(), 4u);
        if (m[3] == 0x7F) continue;
        ++partial;
        EXPECT_LT(m.size(), 29u);
        EXPECT_EQ(m[3] & 0x20, 0x20) << "the move-input word goes with it";
        if (m[3] & 0x07) {
            float z = 0;
            std::memcpy(&z, m.data() + 12, sizeof z);
            if (!seen) firstZ = z;
            lastZ = z;
            seen = true;
        }
    }
    EXPECT_GE(partial, 2);
    ASSERT_TRUE(seen) << "a partial update carried the position";
    EXPECT_GT(std::fabs(lastZ - firstZ), 5.0f) << "the place it sent moved";
    ctrl.RemoveFromWorld();
    sessions.Close();
    GetInputState() = INPUTSTATE{};
}

}  // namespace
