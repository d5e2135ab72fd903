// The spectator on the real offline client screen over the installed sample world: the
// gamemaster spawn makes it the current controller and the view its eye; its end hands
// control and the view back to the player, or, when the player was deleted meanwhile, the
// screen makes a new one. The offline gamemaster rank reaches every player it makes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine/genmgr.h"
#include "engine/World/kbsp.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/errorlog_local.h"
#include "host/exception.h"
#include "kelvara/client.h"
#include "tests/kelvara/testclient.h"
#include "tests/support/clientcontent.h"
#include "tests/support/fake_clock.h"
#include "tests/support/hudconsole.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/samplemanager.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/tempfolder.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/player/dmctrlplayer.h"
#include "worldactor/player/spectator.h"

namespace client_spectator_test {

// The host's road for what the spectator and the players send: 10101 to the screen on
// top, as the host hands it on; the rest is kept.
class ScreenHost : public BASEHOST {
public:
    ScreenHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        ids.push_back(id);
        if (id == CtrlMessage::NewInterface) {
            if (size == 0) ++endRequests;
            return screen && screen->OnMessage(id, size, data);
        }
        return true;
    }
    GAMECLASS* screen = nullptr;
    std::vector<std::uint32_t> ids;
    int endRequests = 0;
};

// Its destructor would end the process: one for the whole run.
ScreenHost& TheHost() {
    static ScreenHost* host = [] {
        auto* made = new ScreenHost();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

class TestClient : public CLIENT {
public:
    using CLIENT::CLIENT;
};

float Distance(const kvVector3& a, const kvVector3& b) { return std::hypot(a.X - b.X, a.Y - b.Y, a.Z - b.Z); }

class ClientSpectatorTest : public testsupport::SampleManagerTest {
protected:
    static constexpr int Width = 160, Height = 120;

    ClientSpectatorTest() : SampleManagerTest("Kelvara Client Spectator Test", Width, Height, Display::Plain, true) {}

    void StartManager() override {
        std::filesystem::create_directories(Install() / "logs");
        testfiles::WriteFile(Install() / "worlds/worlds.ini",
                             "// worlds\n[worlds]\nset 1 \"worlds\\test.bsp\" ;\nset 2 \"worlds\\test.bsp\" ;\n");
        SampleManagerTest::StartManager();
        context_.engineManager = &*manager_;
        context_.console = &console;
        context_.host = &TheHost();
        ASSERT_NO_FATAL_FAILURE(content.Load(context_));
        GetInputState() = INPUTSTATE{};
        GetSpectatorTuning() = SPECTATORTUNING{};
        TheHost().ids.clear();
        TheHost().endRequests = 0;
    }
    void TearDown() override {
        client.reset();
        TheHost().screen = nullptr;
        GetInputState() = INPUTSTATE{};
        kvWorld_SetLoadProgressCallback(nullptr);
        content.Unload(context_);
        context_.console = nullptr;
        context_.host = nullptr;
        context_.offlineGamemasterRank = 0;
        SampleManagerTest::TearDown();
    }

    void Offline() {
        CLIENTOPTIONS options;
        options.worldFile = "worlds\\test.bsp";
        const std::vector<BYTE> record(CLIENT::SpawnRecordSize);
        try {
            client = std::make_unique<TestClient>(&context_, nullptr, record.data(), false, options);
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
        TheHost().screen = client.get();
    }
    HOSTCONTEXT& Context() const { return *client->GetContext(); }
    DMCTRLPLAYER* Player() const { return dynamic_cast<DMCTRLPLAYER*>(Context().controlledActor); }
    std::string InitLog() const { return testfiles::ReadFile(Install() / "logs/Init.Log"); }

    // The gamemaster spawn as the player's key makes it: above the player, angles zero.
    CTRLSPECTATOR* Spawn() {
        const kvVector3 at = Context().controlledActor->GetPosition();
        const float record[6] = {at.X, at.Y + 100.0f, at.Z, 0, 0, 0};
        EXPECT_TRUE(client->GetWorld()->SpawnWorldActor(46, CLIENT::OfflinePlayerId, WORLDMGR::NewId, 0.0f,
                                                        sizeof record, reinterpret_cast<const BYTE*>(record), 1));
        return dynamic_cast<CTRLSPECTATOR*>(Context().controlledActor);
    }
    // Frames of the screen; the spectator reads Forward held in each first, as the input
    // chain has it read before the world's frame.
    void Frames(int count, CTRLSPECTATOR* flying = nullptr) {
        for (int i = 0; i < count; ++i) {
            if (flying) {
                GetInputState().queryFlags = 0;
                INPUTOBJECT::SetKeyDown(InputAction::Forward);
                flying->OnInput();
            }
            clock.AdvanceMs(20);
            ASSERT_TRUE(client->Update(nullptr));
        }
    }
    kvVector3 View() const {
        kvTransform view{};
        manager_->GetCameraTransform(&view);
        return view.Translation;
    }
    BYTE Rank() const {
        DMCTRLPLAYER* player = Player();
        return player ? player->GetGamemasterRank() : 0;
    }

    testsupport::ScopedRegistry registry{testclient::AllMakers};
    testsupport::FakeClock clock;
    testfiles::RecordingConsole console;
    testsupport::InstalledClientContent content;
    std::unique_ptr<TestClient> client;
};

TEST_F(ClientSpectatorTest, TheSpectatorTakesControlAndTheViewAndHandsBothBackToThePlayer) {
    Offline();
    DMCTRLPLAYER* player = Player();
    ASSERT_NE(player, nullptr);
    ASSERT_NO_FATAL_FAILURE(Frames(30));  // it comes down to the floor
    const kvVector3 stood = player->GetPosition();

    CTRLSPECTATOR* spectator = Spawn();
    ASSERT_NE(spectator, nullptr) << "the spectator is the current controller";
    EXPECT_TRUE(spectator->IsCurrent());
    EXPECT_FALSE(player->IsCurrent());
    EXPECT_EQ(client->GetPlayerInterface(), static_cast<CTRLACTOR*>(spectator));
    EXPECT_EQ(Context().cameraActor, static_cast<BASEWORLDACTOR*>(spectator));
    EXPECT_EQ(spectator->GetPreviousController(), static_cast<CTRLACTOR*>(player));
    const kvVector3 spawned = spectator->GetPosition();
    const std::uint32_t spectatorId = spectator->GetId();  // it is gone once removed

    // It flies ahead; the view is its eye, the player stays where it stood.
    ASSERT_NO_FATAL_FAILURE(Frames(60, spectator));
    EXPECT_GT(Distance(spectator->GetPosition(), spawned), 150.0f) << "it flew";
    EXPECT_LT(Distance(View(), spectator->GetSmoothedPosition()), 0.01f) << "the view is the spectator's eye";
    EXPECT_GT(Distance(View(), stood), 150.0f);
    EXPECT_LT(Distance(player->GetPosition(), stood), 1.0f) << "the flight did not move the player";

    // Its end: the world removes it and control and view are the player's again.
    client->GetWorld()->QueueRemoveActor(spectator);
    ASSERT_NO_FATAL_FAILURE(Frames(2));
    EXPECT_EQ(Player(), player);
    EXPECT_TRUE(player->IsCurrent());
    EXPECT_EQ(client->GetPlayerInterface(), static_cast<CTRLACTOR*>(player));
    EXPECT_EQ(Context().cameraActor, static_cast<BASEWORLDACTOR*>(player));
    EXPECT_EQ(TheHost().endRequests, 0) << "no new player was asked for";
    EXPECT_LT(Distance(View(), stood), 80.0f) << "the view is back at the player " << Distance(View(), stood);

    const std::string log = InitLog();
    const std::size_t taken = log.find("Client: actor " + std::to_string(spectatorId));
    ASSERT_NE(taken, std::string::npos) << log;
    EXPECT_NE(log.find("takes control", taken), std::string::npos);
    EXPECT_NE(log.find("Client: actor 1021 at", log.find("gives up control", taken)), std::string::npos) << log;
}

TEST_F(ClientSpectatorTest, APlayerDeletedWhileTheSpectatorFliesIsReplacedByANewOneOnItsEnd) {
    Offline();
    DMCTRLPLAYER* first = Player();
    ASSERT_NE(first, nullptr);
    CTRLSPECTATOR* spectator = Spawn();
    ASSERT_NE(spectator, nullptr);

    // A world change carries the current controller, the spectator, on; the player goes
    // with the old world.
    std::vector<BYTE> request(sizeof(CLIENTOFFLINECHANGE));
    const CLIENTOFFLINECHANGE change{2, 1, 0};
    std::memcpy(request.data(), &change, sizeof change);
    ASSERT_TRUE(client->Receive(CLIENT::OfflineChangeMessage, static_cast<std::uint32_t>(request.size()),
                                request.data()));
    ASSERT_NO_FATAL_FAILURE(Frames(1));
    ASSERT_EQ(client->GetCurrentWorldId(), 2);
    ASSERT_EQ(Context().controlledActor, static_cast<BASEWORLDACTOR*>(spectator));
    EXPECT_EQ(spectator->GetPreviousController(), nullptr) << "the deleted player is forgotten";

    client->GetWorld()->QueueRemoveActor(spectator);
    ASSERT_NO_FATAL_FAILURE(Frames(2));
    EXPECT_EQ(TheHost().endRequests, 1) << "it asked for a new player";
    DMCTRLPLAYER* next = Player();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->IsCurrent());
    EXPECT_TRUE(next->IsInWorld());
    EXPECT_EQ(next->GetId(), CLIENT::OfflinePlayerId);
    EXPECT_EQ(client->GetWorld()->GetActor(CLIENT::OfflinePlayerId), next);
    EXPECT_EQ(client->GetPlayerInterface(), static_cast<CTRLACTOR*>(next));
    EXPECT_EQ(Context().cameraActor, static_cast<BASEWORLDACTOR*>(next));
    // The new player plays on.
    ASSERT_NO_FATAL_FAILURE(Frames(3));
    EXPECT_EQ(Player(), next);
}

TEST_F(ClientSpectatorTest, TheScreenGoingWhileTheSpectatorFliesHandsControlToNothing) {
    Offline();
    ASSERT_NE(Spawn(), nullptr);
    ASSERT_NO_FATAL_FAILURE(Frames(2));
    const std::size_t before = InitLog().size();
    client.reset();
    EXPECT_EQ(context_.worldManager, nullptr);
    EXPECT_EQ(InitLog().find("takes control", before), std::string::npos)
        << "nothing took control while the world went";
}

TEST_F(ClientSpectatorTest, TheOfflineRankIsGivenToEveryPlayerTheScreenMakes) {
    struct Case {
        BYTE rank;
    };
    for (const Case c : {Case{0}, Case{50}, Case{255}}) {
        SCOPED_TRACE(static_cast<int>(c.rank));
        context_.offlineGamemasterRank = c.rank;
        testsupport::ClearPrinted(console);
        Offline();
        ASSERT_NE(Player(), nullptr);
        EXPECT_EQ(Rank(), c.rank);
        // A player that asks to end is replaced by a new one of the same rank.
        ASSERT_TRUE(client->Receive(CLIENT::NewInterfaceMessage, 0, nullptr));
        ASSERT_NE(Player(), nullptr);
        EXPECT_EQ(Rank(), c.rank);
        client.reset();
        TheHost().screen = nullptr;
    }
}

}  // namespace client_spectator_test
