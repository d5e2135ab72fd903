// The test client joining a real direct session: a host opened with the session manager
// on 127.0.0.1 port 6000 in the same process answers the world-name request, the client
// loads the named world from the sample installation and goes with its session.
// Real sockets need real time: every wait here is bounded, and the host answers at once.
#include "kelvara/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "definitions/actorrscmgr.h"
#include "definitions/definitions.h"
#include "definitions/soundrscmgr.h"
#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Engine/engine.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "net/gamenetmgr.h"
#include "tests/support/joinedclient.h"
#include "tests/support/recordingreceiver.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/player/dmctrlplayer.h"

namespace {

// Joins a real host over local sockets and checks both ends of the session, the loaded world and
// the release. The constructor of CLIENT does the entire join, so a test sets the host's answer in
// screen.worldName first, builds the client, then looks at clientNet, hostNet and the counters in
// screen. Those counters are read with load() because the host side fills them while the client
// waits. One test follows a join from the request to the goodbye; the other gives a name the
// client refuses and checks what the thrown constructor left.
class ClientJoinSessionTest : public testsupport::JoinedClientTest<CLIENT> {
protected:
    ClientJoinSessionTest() : JoinedClientTest("Kelvara Client Join Test") {}

    // Counts up from 0x40 (0x40, 0x41, 0x42 and so on), so neighbouring bytes differ and a record
    // that arrives shifted, cut or zeroed fails the memcmp in the join test.
    std::vector<BYTE> Record() const {
        std::vector<BYTE> record(CLIENT::SpawnRecordSize);
        for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<BYTE>(0x40 + i);
        return record;
    }
    // A slot counts as a loaded world while its RefCount is above zero; the comparison adds 1 or 0
    // to the sum.
    int EngineWorlds() {
        int count = 0;
        for (const kvEngine_WorldSlot& slot : manager_->GetEngine()->Worlds) count += slot.RefCount > 0;
        return count;
    }
    // Measured on the steady clock, so setting the system time during a test cannot bend the
    // result.
    static std::uint32_t MsSince(std::chrono::steady_clock::time_point start) {
        return static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    }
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
    // At least one, not exactly one: the client asks again while it waits, so a slow machine may
    // send a second request before the first answer is read.
    EXPECT_GE(screen.requests.load(), 1);
    EXPECT_GE(screen.answers.load(), 1);

    // Joined: both ends hold the station.
    EXPECT_TRUE(clientNet.IsSessionOpen());
    EXPECT_EQ(clientNet.GetRole(), GAMENETMGR::RoleClient);
    EXPECT_TRUE(clientNet.IsStationActive(GAMENETMGR::ServerStation));
    // Read while the session is open and kept, because the host's side is still compared with it
    // after the client is gone.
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
    // The goodbye travels through real sockets, so the host may learn of it a little later. The
    // station check below relies on this wait having ended first.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return screen.leftStation.load() == station; }, 3000));
    EXPECT_FALSE(hostNet.IsStationActive(station));
}

TEST_F(ClientJoinSessionTest, AnUnsafeWorldNameFromTheHostFailsTheJoinAndClosesTheSession) {
    screen.worldName = "..\\x.bsp";
    const std::vector<BYTE> record = Record();
    const auto start = std::chrono::steady_clock::now();
    std::string failure;
    try {
        // When the constructor throws, the destructor of CLIENT does not run. The session, the
        // world manager and the engine's worlds must therefore be given back on the failure path
        // itself, which the checks after the catch look at.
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
    // No client object is left to ask for its connection id, so the test counts on the first
    // station to join this host being 1.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return screen.leftStation.load() == 1; }, 3000)) << "the host lost it";
}

}  // namespace
