// The test client joining a real direct session: a host opened with the session manager
// on 127.0.0.1 port 6000 in the same process answers the world-name request, the client
// loads the named world from the sample installation and goes with its session.
// Real sockets need real time: every wait here is bounded, and the host answers at once.
#include "kelvara/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "definitions/actorrscmgr.h"
#include "definitions/definitions.h"
#include "definitions/soundrscmgr.h"
#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Engine/engine.h"
#include "gamebase/componentfactory.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "net/gamenetmgr.h"
#include "tests/support/clientcontent.h"
#include "tests/support/joinhost.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/samplemanager.h"
#include "tests/support/scopedregistry.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/player/dmctrlplayer.h"

namespace {

// Type 24, the session player: a player that keeps the record it is given (the factory's
// own type 24, the camera controller, reads none; tests/kelvara/speccam_road_test.cpp
// joins with it).
COMPONENT* client_join_test_MakeSessionPlayer(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId,
                                              std::uint32_t id, std::int32_t size, const std::byte* data, float time) {
    if (category != 3 || typeId != 24) return nullptr;
    const STANDINRECORD record = data && size > 0 ? STANDINRECORD(data, static_cast<std::size_t>(size)) : STANDINRECORD();
    return new DMCTRLPLAYER(context, id, record, time, 1);
}

bool client_join_test_ListSessionPlayer(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    ids = std::make_unique<std::int32_t[]>(1);
    ids[0] = 24;
    count = 1;
    return true;
}

CREATORRECORD* client_join_test_SessionPlayerCreator() {
    auto* record = new CREATORRECORD;
    record->create = client_join_test_MakeSessionPlayer;
    record->listTypeIds = client_join_test_ListSessionPlayer;
    return record;
}

constexpr CREATORMAKER client_join_test_Makers[] = {client_join_test_SessionPlayerCreator, MakeInterfaceCreator};

class ClientJoinSessionTest : public testsupport::SampleManagerTest {
protected:
    ClientJoinSessionTest() : SampleManagerTest("Kelvara Client Join Test", 320, 240, Display::Plain, true) {}

    void SetUp() override {
        SampleManagerTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        hostContext.isServer = 1;
        ASSERT_TRUE(hostNet.Init(&hostContext));
        ASSERT_TRUE(clientNet.Init(&context_));
        screen.net = &hostNet;
        if (!hostNet.OpenSession(&screen, nullptr, 0, CLIENT::SessionPort))
            GTEST_SKIP() << "port " << CLIENT::SessionPort << " cannot be bound for the host (taken?)";
        context_.sessionManager = &clientNet;
    }
    void StartManager() override {
        std::filesystem::create_directories(Install() / "logs");
        testfiles::WriteFile(Install() / "worlds/worlds.ini", "// worlds\n[worlds]\nset 1 \"worlds\\test.bsp\" ;\n");
        SampleManagerTest::StartManager();
        context_.engineManager = &*manager_;
        context_.console = &console;
        ASSERT_NO_FATAL_FAILURE(content.Load(context_));
    }
    void TearDown() override {
        client.reset();
        clientNet.Shutdown();
        hostNet.Shutdown();
        content.Unload(context_);
        context_.console = nullptr;
        context_.sessionManager = nullptr;
        SampleManagerTest::TearDown();
    }

    std::vector<BYTE> Record() const {
        std::vector<BYTE> record(CLIENT::SpawnRecordSize);
        for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<BYTE>(0x40 + i);
        return record;
    }
    int EngineWorlds() {
        int count = 0;
        for (const kvEngine_WorldSlot& slot : manager_->GetEngine()->Worlds) count += slot.RefCount > 0;
        return count;
    }
    static std::uint32_t MsSince(std::chrono::steady_clock::time_point start) {
        return static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    }

    testsupport::ScopedRegistry registry{client_join_test_Makers};
    testfiles::RecordingConsole console;
    testsupport::InstalledClientContent content;
    HOSTCONTEXT hostContext{};
    testsupport::JoinHostScreen screen;
    GAMENETMGR hostNet;    // goes after the client's session
    GAMENETMGR clientNet;
    std::unique_ptr<CLIENT> client;
};

TEST_F(ClientJoinSessionTest, TheClientJoinsLoadsTheNamedWorldAndLeavesWithItsSession) {
    screen.worldName = "test.bsp";
    const std::vector<BYTE> record = Record();
    const auto start = std::chrono::steady_clock::now();
    try {
        client = std::make_unique<CLIENT>(&context_, "127.0.0.1", record.data(), true, CLIENTOPTIONS{});
    } catch (const EXCEPTION& e) {
        FAIL() << e.GetText();
    }
    EXPECT_LT(MsSince(start), CLIENT::JoinWaitMs) << "the name came before the wait ran out";
    EXPECT_GE(screen.requests.load(), 1);
    EXPECT_GE(screen.answers.load(), 1);

    // Joined: both ends hold the station.
    EXPECT_TRUE(clientNet.IsSessionOpen());
    EXPECT_EQ(clientNet.GetRole(), GAMENETMGR::RoleClient);
    EXPECT_TRUE(clientNet.IsStationActive(GAMENETMGR::ServerStation));
    const BYTE station = clientNet.GetConnectionId();
    ASSERT_NE(station, 0);
    EXPECT_EQ(screen.requestStation.load(), station);
    EXPECT_TRUE(hostNet.IsStationActive(station));
    EXPECT_EQ(screen.connected.load(), 1);

    // The named world, from the world folder.
    EXPECT_TRUE(client->WorldNameReceived());
    EXPECT_STREQ(client->GetWorldFileName(), ".\\Worlds\\test.bsp");
    EXPECT_EQ(client->GetCurrentWorldId(), 1);
    ASSERT_NE(client->GetWorld(), nullptr);
    EXPECT_EQ(context_.worldManager, client->GetWorld());
    EXPECT_NE(client->GetWorld()->GetEngineWorld(), nullptr);
    EXPECT_EQ(EngineWorlds(), 1);
    EXPECT_EQ(client->GetContext()->isClient, 1);
    EXPECT_FALSE(client->IsSynced()) << "the host sent no sync reply";

    // The session player, under the connection id the host gave.
    auto* player = dynamic_cast<DMCTRLPLAYER*>(client->GetContext()->controlledActor);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetId(), station);
    EXPECT_EQ(client->GetWorld()->GetActor(station), player);
    EXPECT_EQ(client->GetPlayerInterface(), static_cast<CTRLACTOR*>(player));
    EXPECT_TRUE(player->IsInWorld());
    ASSERT_TRUE(player->GetArgs().record.has_value());
    ASSERT_EQ(player->GetArgs().record->size(), record.size());
    EXPECT_EQ(std::memcmp(player->GetArgs().record->data(), record.data(), record.size()), 0);

    // Its going closes the session, and the host hears the goodbye.
    client.reset();
    EXPECT_FALSE(clientNet.IsSessionOpen());
    EXPECT_EQ(context_.worldManager, nullptr);
    EXPECT_EQ(EngineWorlds(), 0);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return screen.leftStation.load() == station; }, 3000));
    EXPECT_FALSE(hostNet.IsStationActive(station));
}

TEST_F(ClientJoinSessionTest, AnUnsafeWorldNameFromTheHostFailsTheJoinAndClosesTheSession) {
    screen.worldName = "..\\x.bsp";
    const std::vector<BYTE> record = Record();
    const auto start = std::chrono::steady_clock::now();
    std::string failure;
    try {
        CLIENT made(&context_, "127.0.0.1", record.data(), true, CLIENTOPTIONS{});
        ADD_FAILURE() << "constructed";
    } catch (const EXCEPTION& e) {
        failure = e.GetText();
    }
    EXPECT_EQ(failure, "Connection Failed");
    EXPECT_LT(MsSince(start), CLIENT::JoinWaitMs) << "at the refusal, not after the full wait";
    EXPECT_GE(screen.answers.load(), 1);
    EXPECT_FALSE(clientNet.IsSessionOpen());
    EXPECT_EQ(context_.worldManager, nullptr);
    EXPECT_EQ(EngineWorlds(), 0) << "no world was loaded";
    EXPECT_TRUE(testsupport::WaitUntil([&] { return screen.leftStation.load() == 1; }, 3000)) << "the host lost it";
}

}  // namespace
