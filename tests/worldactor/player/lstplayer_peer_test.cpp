// The loopback world server plays a second player to a client on 127.0.0.1: the client's
// session hands what it receives to its world manager, which makes the other player from
// its first update; the player asks the server for its information and takes the answer,
// walks round its square, chats, and fades out when the server removes it. Cut forms of
// every message the server sends about a player change nothing and never fault.
#include "worldactor/player/lstplayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "iface/hudchatmsgdata.h"
#include "net/connectionmgr.h"
#include "tests/kelvara/testclient.h"
#include "tests/support/forcesworld.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/secondplayer.h"
#include "tests/support/turnedsession.h"
#include "tests/support/winsocktest.h"
#include "worldactor/player/playerappmgr.h"
#include "tests/support/worldpeer.h"

namespace {

namespace sp = testsupport::secondplayer;
using Bytes = std::vector<BYTE>;

// The client screen: what the session hands up goes to the world at once, on the
// thread that polls the session.
class lstplayer_peer_test_Screen : public NETMESSAGEOBJECT {
public:
    bool NetUpdate(BYTE, NETMESSAGE* message) override {
        ++received;
        if (world && message) world->ProcessNetMessage(message);
        return true;
    }
    int Notify(BYTE event, void*, int) override {
        if (event == NETMESSAGEOBJECTNOTIFY_CONNECTED) ++connected;
        return 0;
    }
    WORLDMGR* world = nullptr;
    int received = 0;
    int connected = 0;
};

// The client that owns the world: the chat lines it is given.
class lstplayer_peer_test_Client : public testclient::TESTCLIENT {
public:
    using TESTCLIENT::TESTCLIENT;
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        if (id == 4008 && size == sizeof(HUDCHATMSGDATA) && data) {
            const auto* l = static_cast<const HUDCHATMSGDATA*>(data);
            lines.push_back({l->Name ? l->Name : "", l->Text ? l->Text : ""});
            return true;
        }
        return TESTCLIENT::Receive(id, size, data);
    }
    std::vector<std::pair<std::string, std::string>> lines;
};

float lstplayer_peer_test_Distance(const kvVector3& a, const kvVector3& b) {
    const float x = a.X - b.X, z = a.Z - b.Z;
    return std::sqrt(x * x + z * z);
}

class LstPlayerPeer : public testsupport::WinsockTest {
protected:
    void SetUp() override {
        WinsockTest::SetUp();
        options_.secondPlayer = true;
        options_.lifetimeMs = 30000;
        peerOwned = std::make_unique<testsupport::WorldServerPeer>(options_);
        ASSERT_TRUE(peer().IsOpen());
        world_ = std::make_unique<testsupport::ForcesWorld>(
            "texture w gfx/test/w.bmp 64 64\nbrush 0 solid -512 -16 -512 1024 0 1024 w w w w w w\n", true);
        HOSTCONTEXT& c = world_->context;
        c.sessionManager = &session;
        host.console = c.console;
        owner_ = std::make_unique<lstplayer_peer_test_Client>(&host);
        c.owner = static_cast<BASECLIENT*>(owner_.get());
        screen.world = world_->world.get();
        ASSERT_TRUE(session.Init(nullptr));
        ASSERT_TRUE(session.JoinProxySession(&screen, peer().Address(), peer().Port(), 0, peer().Token().data(), 8, 0));
        ASSERT_TRUE(Pump([&] { return screen.connected > 0; }));
        ASSERT_TRUE(peer().WaitFor([&] { return peer().ClientPresent(); }));
        world_->world->SetTime(ms_);
    }
    void TearDown() override {
        if (world_) world_->context.owner = nullptr;
        session.CloseSession();
        session.Shutdown();
        world_.reset();
        owner_.reset();
        peerOwned.reset();
        WinsockTest::TearDown();
    }
    bool Pump(const std::function<bool()>& done, int timeoutMs = 3000) {
        return testsupport::PollUntil(
            [&] {
                session.Poll(0);
                session.FlushSend();
            },
            done, timeoutMs);
    }
    // Frames of the client's world at 60 a second.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            frame_ += 1;
            world_->world->Frame(10000u + static_cast<std::uint32_t>(std::lround(frame_ * 1000.0 / 60.0)));
        }
    }
    LSTPLAYER* Player() { return dynamic_cast<LSTPLAYER*>(world_->world->GetActor(sp::kNumber)); }
    // Sends the message and waits until the client's world has taken it.
    bool SendAndTake(const Bytes& message) {
        const int before = screen.received;
        return peer().Send(message) && Pump([&] { return screen.received > before; });
    }

    testsupport::WorldServerPeer& peer() { return *peerOwned; }

    static constexpr CREATORMAKER makers_[] = {MakeWorldActorCreator};
    testsupport::ScopedRegistry registry_{makers_};
    testsupport::WorldServerPeerOptions options_;
    std::unique_ptr<testsupport::WorldServerPeer> peerOwned;  // made once the socket layer is fresh
    testsupport::JoiningClient session;
    lstplayer_peer_test_Screen screen;
    HOSTCONTEXT host{};
    std::unique_ptr<lstplayer_peer_test_Client> owner_;
    std::unique_ptr<testsupport::ForcesWorld> world_;
    std::uint32_t ms_ = 10000;
    long frame_ = 0;
};

TEST_F(LstPlayerPeer, TheSecondPlayerAppearsTakesItsLookWalksChatsAndFadesOut) {
    const sp::WalkPoint first = sp::Walk(sp::kSquareStart, 0.0);
    ASSERT_TRUE(SendAndTake(sp::Movement(0x3F, first.at, {0, first.yaw, 0}, 0x40)));
    LSTPLAYER* player = Player();
    ASSERT_NE(player, nullptr) << "the first update made the player";

    // It asks for its information; the server answers with the name and the look.
    ASSERT_TRUE(Pump([&] { return peer().InfoRequests() >= 1; }));
    ASSERT_TRUE(Pump([&] { return player->GetPlayerKey() == sp::kKey; })) << "the information never came";
    const char* name = nullptr;
    ASSERT_EQ(player->ProcessMessage(1001, 8, &name), 1);
    EXPECT_STREQ(name, "Wanderer");

    // Two seconds of the walk, an update every 0.2 s, a full update each second.
    for (int step = 1; step <= 10; ++step) {
        const sp::WalkPoint p = sp::Walk(sp::kSquareStart, step * 0.2);
        const std::uint32_t before = player->GetMovementMessages();
        ASSERT_TRUE(peer().Send(sp::Movement(0x3F, p.at, {0, p.yaw, 0}, step == 10 ? 0 : 0x40)));
        if (step % 5 == 0) {
            ASSERT_TRUE(peer().Send(sp::MovementUpdate(p.at, p.yaw, step == 10 ? 0 : 0x40)));
        }
        ASSERT_TRUE(Pump([&] { return player->GetMovementMessages() > before; })) << step;
        Frames(12);
    }
    for (int i = 0; i < 5; ++i) {  // standing: the server goes on saying where
        const sp::WalkPoint p = sp::Walk(sp::kSquareStart, 2.0);
        const std::uint32_t before = player->GetMovementMessages();
        ASSERT_TRUE(peer().Send(sp::Movement(0x3F, p.at, {0, p.yaw, 0}, 0)));
        ASSERT_TRUE(Pump([&] { return player->GetMovementMessages() > before; }));
        Frames(12);
    }
    const sp::WalkPoint last = sp::Walk(sp::kSquareStart, 2.0);
    EXPECT_LT(lstplayer_peer_test_Distance(player->GetPosition(), kvVector3{last.at.x, last.at.y, last.at.z}), 1.0f)
        << "it stands where the walk ended: " << player->GetPosition().X << ", " << player->GetPosition().Z;

    // A chat line, with the name from the information.
    ASSERT_TRUE(SendAndTake(sp::Chat("hello there")));
    ASSERT_EQ(owner_->lines.size(), 1u);
    EXPECT_EQ(owner_->lines[0].first, "Wanderer");
    EXPECT_EQ(owner_->lines[0].second, "hello there");

    // Removed: it fades out over 1.5 s and then stands hidden out of the world.
    ASSERT_TRUE(SendAndTake(sp::Remove()));
    EXPECT_EQ(player->GetFadeState() & PlayerFade::Out, PlayerFade::Out);
    Frames(30);
    EXPECT_FALSE(player->IsHiddenUntilPosition()) << "still fading";
    Frames(90);
    ASSERT_EQ(Player(), player);
    EXPECT_EQ(player->GetFadeState(), 0);
    EXPECT_TRUE(player->IsHiddenUntilPosition());
}

// The whole forms over the loopback: a jump, a change of the replicated state, a seat
// from a full update and the leave from sub-type 34, a kill, and a disable.
TEST_F(LstPlayerPeer, EachWholeMessageDoesWhatItSays) {
    ASSERT_TRUE(SendAndTake(sp::Movement(0x3F, {10, 0, 10}, {0, 90, 0}, 0)));
    LSTPLAYER* player = Player();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(Pump([&] { return player->GetPlayerKey() == sp::kKey; }));
    Frames(10);

    ASSERT_TRUE(SendAndTake(sp::Jump()));
    EXPECT_NE(player->GetStateFlags() & PlayerState::Jump, 0);

    ASSERT_TRUE(SendAndTake(sp::StateChange(PlayerApp::ValueMoveSpeed, 80)));
    Frames(2);
    EXPECT_FLOAT_EQ(player->GetMovementSpeed(), 0.8f);

    testsupport::ForcesActor* seat = world_->Add(500, {50, 0, 50});
    ASSERT_NE(seat, nullptr);
    ASSERT_TRUE(SendAndTake(sp::SeatedUpdate(500, 1, 0)));
    EXPECT_EQ(player->GetSeatActorId(), 500u);
    EXPECT_EQ(player->GetSeatIndex(), 1);
    EXPECT_NE(player->GetMoveFlags() & MOVEFLAG_SEATED, 0);
    Frames(5);
    ASSERT_TRUE(SendAndTake(sp::LeaveSeat({30, 0, 40}, 0, 45)));
    EXPECT_EQ(player->GetMoveFlags() & MOVEFLAG_SEATED, 0);
    EXPECT_FLOAT_EQ(player->GetPosition().X, 30.0f);
    EXPECT_FLOAT_EQ(player->GetPosition().Z, 40.0f);

    ASSERT_TRUE(SendAndTake(sp::KeyMessage(sp::kNumber, 5)));
    ASSERT_TRUE(SendAndTake(sp::Kill(0)));
    EXPECT_TRUE(player->IsDead());
    ASSERT_TRUE(SendAndTake(sp::WorldActorMessage(6)));
    EXPECT_TRUE(player->IsHiddenUntilPosition());
    ASSERT_EQ(Player(), player);
}

// Each message the server sends about a player, cut short at every length: the client's
// world takes each without a fault and the player stays where it was.
TEST_F(LstPlayerPeer, CutMessagesOfEveryKindChangeNothing) {
    ASSERT_TRUE(SendAndTake(sp::Movement(0x3F, {10, 0, 10}, {0, 90, 0}, 0)));
    LSTPLAYER* player = Player();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(Pump([&] { return player->GetPlayerKey() == sp::kKey; }));
    Frames(30);
    const kvVector3 at = player->GetPosition();
    const std::vector<Bytes> whole{
        sp::MovementUpdate({500, 0, 500}, 0, 0x40), sp::Movement(0x07, {500, 0, 500}),
        sp::Movement(0xBF, {500, 0, 500}, {}, 0, 99, 1), sp::Chat("cut"), sp::Shot(1, 2, 50, 1.0f),
        sp::LeaveSeat({500, 0, 500}, 0, 0), sp::Kill(2), sp::StateChange(0, 900), sp::KeyMessage(sp::kNumber, 5),
        sp::WorldActorMessage(1),
    };
    int sent = 0;
    for (const Bytes& message : whole) {
        for (std::size_t size = 1; size < message.size(); ++size) {
            ASSERT_TRUE(peer().Send(sp::Cut(message, size)));
            ++sent;
        }
    }
    const int before = screen.received;
    ASSERT_TRUE(Pump([&] { return screen.received >= before + sent; }, 5000))
        << screen.received - before << " of " << sent;
    Frames(30);
    ASSERT_EQ(Player(), player);
    EXPECT_LT(lstplayer_peer_test_Distance(player->GetPosition(), at), 1.0f);
    EXPECT_FALSE(player->IsDead());
    const std::string log = world_->logs.ErrorLog();
    for (const char* line : {"LSTPLAYER : Update Message corrupted Size:35", "LSTPLAYER : Move Message corrupted Size:31",
                             "LSTPLAYER : Action Message corrupted Size:7  22"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

// A server whose answer to the information request is cut before the key: the player
// logs it and goes on without the information, and asks again no sooner than it would.
class LstPlayerPeerCutInfo : public LstPlayerPeer {
protected:
    LstPlayerPeerCutInfo() { options_.infoAnswerSize = 6; }
};

TEST_F(LstPlayerPeerCutInfo, ACutInformationAnswerIsLoggedAndLeavesThePlayerAsItWas) {
    ASSERT_TRUE(SendAndTake(sp::Movement(0x3F, {10, 0, 10}, {0, 90, 0}, 0)));
    LSTPLAYER* player = Player();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(Pump([&] { return peer().InfoRequests() >= 1; }));
    ASSERT_TRUE(Pump([&] { return world_->logs.ErrorLog().find("Request Info Message corrupted") != std::string::npos; }))
        << "the cut answer never came";
    EXPECT_EQ(player->GetPlayerKey(), 0u);
    const char* name = nullptr;
    EXPECT_EQ(player->ProcessMessage(1001, 8, &name), 0) << "no name";
    ASSERT_TRUE(SendAndTake(sp::Movement(0x07, {20, 0, 10})));
    ASSERT_EQ(Player(), player);
    EXPECT_FLOAT_EQ(player->GetTargetState().position.X, 20.0f) << "the updates go on";
}

}  // namespace
