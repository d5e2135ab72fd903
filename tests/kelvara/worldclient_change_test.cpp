// The world client's world change on the installed sample worlds with the real engine
// (headless): the change request and the command-id handshake under the fake clock, the
// up-to-date report, the shutdown once the next world is named, the load of the next
// world and the full reconnect with its wait across frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gamebase/componentfactory.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "kelvara/worldclient.h"
#include "host/frametick.h"
#include "net/wsappmgr.h"
#include "terminal/icvsterminalsystem.h"
#include "tests/kelvara/worldclienttest.h"
#include "worldactor/player/ctrlactor.h"
#include "tests/support/hudconsole.h"

namespace {

constexpr BYTE worldclient_change_test_Connection = 3;
constexpr std::uint32_t worldclient_change_test_Character = 0x01020304;
constexpr std::uint32_t worldclient_change_test_Client = 77;

std::vector<BYTE> worldclient_change_test_U32(std::uint32_t v) {
    return {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 24)};
}

std::vector<BYTE> worldclient_change_test_Join(std::initializer_list<std::vector<BYTE>> parts) {
    std::vector<BYTE> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

int worldclient_change_test_Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The game messages [24][u16 request] of one request.
std::vector<testsupport::SentMessage> worldclient_change_test_Requests(const worldclienttest::FakeSession& session,
                                                                       std::uint16_t request) {
    std::vector<testsupport::SentMessage> out;
    for (const auto& s : session.SentOfType(24))
        if (s.bytes.size() >= 3 && (s.bytes[1] | s.bytes[2] << 8) == request) out.push_back(s);
    return out;
}

// The terminal system, writing down what it is told of the worlds.
class ChangeTestTerminal : public ICVSTERMINALSYSTEM {
public:
    using ICVSTERMINALSYSTEM::ICVSTERMINALSYSTEM;
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        if (id == 10201) {
            sizes.push_back(size);
            kvWorld* world = nullptr;
            if (size == 8 && data) std::memcpy(&world, data, sizeof world);
            worlds.push_back(world);
        }
        return ICVSTERMINALSYSTEM::Receive(id, size, data);
    }
    std::vector<std::uint32_t> sizes;
    std::vector<kvWorld*> worlds;
};

class WorldClientChangeTest : public worldclienttest::WorldClientSampleTest {
protected:
    // The world client as the main menu makes it, with whatever its construction does
    // not make (yet) made here: the empty world, the controlled actor in it. The
    // terminal system and the player interface are recording ones; the interface
    // answers the last command number of the character's command list.
    void Make() {
        Construct();
        if (HasFatalFailure()) return;
        if (client->userName.empty()) client->userName = userName;
        if (!client->GetWorld()) client->SetWorld(std::make_unique<WORLDMGR>(client->GetContext(), nullptr));
        if (!client->GetContext()->controlledActor) {
            std::vector<std::byte> zeros(40);
            COMPONENT* made =
                CreateComponent(GetComponentFactory(), client->GetContext(), 3, 22, 0, 40, zeros.data(), 0.0f);
            auto* actor = made ? static_cast<BASEWORLDACTOR*>(made->QueryInterface(WAINTERFACE_ACTOR)) : nullptr;
            ASSERT_NE(actor, nullptr);
            ASSERT_TRUE(client->GetWorld()->AddActor(actor));
            client->SetPlayer(actor);
            client->player->AddToWorld();
        }
        if (!client->appState) client->appState = std::make_unique<WSAPPMGR>();
        delete client->terminal;
        terminal = new ChangeTestTerminal(client->GetContext());
        client->terminal = terminal;
        recording.onMessage = [this](std::uint32_t id, std::int32_t size, void* data) {
            if (id != 108 || size != 8 || !data) return true;
            auto* bytes = static_cast<BYTE*>(data);
            if ((bytes[0] | bytes[1] << 8) != 176) return false;
            std::memcpy(bytes + 4, &lastCommand, 4);
            ++queries;
            return true;
        };
        UseRecordingPlayer();
        client->connectionId = worldclient_change_test_Connection;
        client->characterId = worldclient_change_test_Character;
        client->clientId = worldclient_change_test_Client;
        client->linkMaker = [this]() -> std::unique_ptr<SRVNETMGR> {
            linkRequests.push_back(GetTimeMs());
            return nullptr;  // no NetHost here
        };
    }

    // The NetHost names a world: the file, its id and its two values (kind 12).
    void NameWorld(const char* file, std::int32_t id, std::uint32_t valueA = 0, std::uint32_t valueB = 0) {
        client->worldFileName = file;
        client->change.targetWorld = id;
        client->change.worldValues[0] = valueA;
        client->change.worldValues[1] = valueB;
        client->mayChange = client->nameReceived = true;
        client->sessionState = WORLDCLIENT::SessionReconnect;
        if (client->change.pending && client->change.committed) client->change.infoReceived = true;
    }

    // Made, in the sample's first world, connected and synced: session state 4.
    void InFirstWorld() {
        Make();
        if (HasFatalFailure()) return;
        session.Open();
        client->sessionConnected = true;
        NameWorld(".\\worlds\\test.bsp", 1);
        ASSERT_NO_THROW(client->ChangeWorld());
        ASSERT_EQ(client->GetCurrentWorldId(), 1);
        client->sessionState = WORLDCLIENT::SessionNormal;
        client->readySynced = client->readyCharacterSystem = true;
        client->worldNotReady = false;
        session.sent.clear();
        recording.messages.clear();
        testsupport::ClearPrinted(console);
    }

    // Local message 10002 from a change point with the given ids.
    void ChangePoint(std::int32_t changeEntity, std::int32_t targetWorld, std::int32_t targetEntity) {
        WORLDCHANGEREQUEST request{{0, 0, 0}, {0, 0, 0}, changeEntity, targetWorld, targetEntity};
        ASSERT_TRUE(client->Receive(ClientMessage::WorldChangeRequest, sizeof request, &request));
        ASSERT_TRUE(client->GetWorldChange().pending);
    }

    // A change of kinds 1-4 armed as local message 10107 arms it.
    void OtherKind(BYTE kind, std::int32_t targetWorld, std::uint32_t value) {
        CLIENTWORLDCHANGE& change = client->change;
        change.pending = true;
        change.infoReceived = false;
        change.targetWorld = targetWorld;
        change.kind = kind;
        change.value = value;
        change.requestTime = GetTimeMs();
        change.commandIdMatched = false;
        change.sendRequest = true;
        client->worldNotReady = true;
    }

    int EngineWorlds() {
        int count = 0;
        for (const kvEngine_WorldSlot& slot : manager_->GetEngine()->Worlds) count += slot.RefCount > 0;
        return count;
    }
    // The failure's text of one step of the change.
    std::string StepFails() {
        return Throws([this] { client->ChangeWorld(); });
    }
    // Puts [17][u32 id] into the net buffer as from station 1: in the world it becomes
    // the information request [29][u32 id] back to that station.
    void BufferUnknownActor(std::uint32_t id) {
        const std::vector<BYTE> update = worldclient_change_test_Join({{17}, worldclient_change_test_U32(id)});
        ASSERT_EQ(client->netBuffer.Put(1, update.data(), static_cast<std::int32_t>(update.size())),
                  ClientNetBuffer::Append::Stored);
    }
    std::vector<testsupport::SentMessage> InformationRequests() const {
        std::vector<testsupport::SentMessage> out;
        for (const auto& s : session.SentOfType(29))
            if (s.toStation && s.stations == std::vector<BYTE>{1}) out.push_back(s);
        return out;
    }
    // Whether the controlled actor is in the current world's table (the world then
    // deletes it with itself) rather than only the client's.
    bool PlayerListed() const {
        BASEWORLDACTOR* actor = client->GetContext()->controlledActor;
        return actor && client->GetWorld() && client->GetWorld()->GetActor(actor->GetId()) == actor;
    }
    const worldclienttest::RecordingCtrl::Sent* Last(std::uint32_t id) const {
        for (auto it = recording.messages.rbegin(); it != recording.messages.rend(); ++it)
            if (it->id == id) return &*it;
        return nullptr;
    }

    std::uint32_t lastCommand = 0;
    int queries = 0;
    std::vector<std::uint32_t> linkRequests;
    ChangeTestTerminal* terminal = nullptr;  // the client's
};

// --- the change request

TEST_F(WorldClientChangeTest, TheChangeRequestCarriesTheKindsFieldsAndGoesOnceWithFlagsSix) {
    struct Case {
        const char* name;
        BYTE kind;
        std::int32_t changeEntity, targetEntity;
        std::uint32_t value;
        std::vector<BYTE> entityField, lastField;
        const char* line;
    };
    const std::vector<BYTE> none{0xFF, 0xFF};
    const Case cases[] = {
        {"kind 0 through change point 5", 0, 5, 3, 0, {5, 0}, worldclient_change_test_U32(3), "Change Entity 5"},
        {"kind 0 without a change point", 0, -1, 3, 0, none, worldclient_change_test_U32(3),
         "Change Entity not available, Respawn Change"},
        {"kind 0 with an id the field cannot hold", 0, 0x12345, 3, 0, none, worldclient_change_test_U32(3),
         "Change Entity not available, Respawn Change"},
        {"kind 1", 1, -1, -1, 0x0A0B0C0D, none, worldclient_change_test_U32(0x0A0B0C0D), nullptr},
        {"kind 2", 2, -1, -1, 9, none, worldclient_change_test_U32(9), nullptr},
        {"kind 3", 3, -1, -1, 1234, none, worldclient_change_test_U32(1234), nullptr},
        {"kind 4", 4, -1, -1, 0, none, worldclient_change_test_U32(0), nullptr},
    };
    InFirstWorld();
    ASSERT_FALSE(HasFatalFailure());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.sent.clear();
        testsupport::ClearPrinted(console);
        client->change.committed = false;
        if (c.kind == 0) {
            ChangePoint(c.changeEntity, 2, c.targetEntity);
        } else {
            OtherKind(c.kind, 2, c.value);
        }
        client->commandIdAwaited = -1;
        client->ChangeWorld();
        // [24][u16 13][connection][u32 character][kind][u16 entity][u32 world][u32 entity or value]
        const std::vector<BYTE> expected = worldclient_change_test_Join(
            {{24, 13, 0, worldclient_change_test_Connection, 4, 3, 2, 1, c.kind}, c.entityField,
             worldclient_change_test_U32(2), c.lastField});
        ASSERT_EQ(expected.size(), 19u);
        const testsupport::SentMessage request{{255}, true, expected, 0, 6};
        EXPECT_EQ(session.sent, std::vector<testsupport::SentMessage>{request});
        EXPECT_FALSE(client->change.sendRequest);
        if (c.line) {
            EXPECT_TRUE(Printed(c.line));
        } else {
            EXPECT_TRUE(testsupport::PrintedLines(console).empty());
        }
        // Sent once: the next step within the 2 s asks nothing again.
        clock.AdvanceMs(WORLDCLIENT::CommandIdRequestMs - 1);
        client->ChangeWorld();
        EXPECT_EQ(session.sent.size(), 1u);
        client->change.pending = false;
    }
}

// --- the command id

TEST_F(WorldClientChangeTest, WithoutACommandIdTheRequestGoesEveryTwoSecondsAndTheSeventhIsTheLast) {
    // The counter starts from the change, whatever the join and the sync left in it.
    for (std::uint16_t left : {std::uint16_t{0}, std::uint16_t{4}}) {
        SCOPED_TRACE(left);
        InFirstWorld();
        ASSERT_FALSE(HasFatalFailure());
        // The error logs are kept across the loop: what this pass adds is counted.
        const std::string before = ErrorLog();
        client->attempts = left;
        ChangePoint(-1, 2, -1);
        const std::uint32_t start = GetTimeMs();
        const std::uint64_t slept = clock.SleptMs();
        // Frames 10 ms apart: a request asked for goes with the next step.
        std::vector<std::uint32_t> sentAt;
        for (int step = 0; step <= 1500 && !client->IsReconnectWaiting(); ++step) {
            const std::size_t requests = worldclient_change_test_Requests(session, 13).size();
            client->ChangeWorld();
            if (worldclient_change_test_Requests(session, 13).size() > requests) sentAt.push_back(GetTimeMs() - start);
            if (!client->IsReconnectWaiting()) clock.AdvanceMs(10);
        }
        ASSERT_EQ(sentAt.size(), 7u);
        EXPECT_EQ(sentAt.front(), 0u);
        for (std::size_t i = 1; i < sentAt.size(); ++i) {
            EXPECT_GE(sentAt[i] - sentAt[i - 1], WORLDCLIENT::CommandIdRequestMs) << i;
            EXPECT_LE(sentAt[i] - sentAt[i - 1], WORLDCLIENT::CommandIdRequestMs + 10) << i;
        }
        // Instead of an eighth request, the reconnect.
        ASSERT_TRUE(client->IsReconnectWaiting());
        EXPECT_GE(client->reconnectWaitStart - start, sentAt.back() + WORLDCLIENT::CommandIdRequestMs);
        EXPECT_LE(client->reconnectWaitStart - start, sentAt.back() + WORLDCLIENT::CommandIdRequestMs + 10);
        EXPECT_EQ(session.closes, 1);
        EXPECT_EQ(clock.SleptMs(), slept) << "the reconnect waits across frames, not here";
        const std::string log = ErrorLog();
        const auto added = [&](const char* line) {
            return worldclient_change_test_Count(log, line) - worldclient_change_test_Count(before, line);
        };
        EXPECT_EQ(added("Request Command ID 3 tovik"), 7);
        EXPECT_EQ(added("CommandID Request failed 3, tovik"), 1);
        EXPECT_EQ(log.find(password), std::string::npos) << "the password is never logged";
        client.reset();
        session.sent.clear();
        session.closes = 0;
    }
}

TEST_F(WorldClientChangeTest, ACommandIdThatNeverMatchesResetsTheConnectionAfterTwelveSeconds) {
    InFirstWorld();
    ASSERT_FALSE(HasFatalFailure());
    ChangePoint(4, 2, 3);
    client->ChangeWorld();  // the request
    // The server's command id arrives (send-info 7): the state clock starts.
    client->commandIdAwaited = 42;
    client->stateClock = GetTimeMs();
    client->attempts = 0;
    lastCommand = 41;
    const int flushes = session.flushes;
    for (int second = 0; second < 12; ++second) {
        BufferUnknownActor(1000 + second);
        client->ChangeWorld();
        clock.AdvanceMs(1000);
    }
    EXPECT_EQ(queries, 12);
    EXPECT_EQ(session.flushes - flushes, 12);
    // Each step hands the buffer to the world: it asks station 1 about the unknown actors.
    ASSERT_EQ(InformationRequests().size(), 12u);
    EXPECT_EQ(InformationRequests().back().bytes,
              worldclient_change_test_Join({{29}, worldclient_change_test_U32(1011)}));
    CLIENTNETRECORD left;
    EXPECT_FALSE(client->netBuffer.Take(&left)) << "drained";

    // At 12,000 ms it still waits; one more and the connection is reset.
    client->ChangeWorld();
    EXPECT_FALSE(client->IsReconnectWaiting());
    EXPECT_EQ(session.closes, 0);
    clock.AdvanceMs(1);
    client->ChangeWorld();
    EXPECT_TRUE(client->IsReconnectWaiting());
    EXPECT_EQ(session.closes, 1);
    EXPECT_EQ(worldclient_change_test_Requests(session, 13).size(), 1u) << "no request while an id is awaited";
    const std::string log = ErrorLog();
    EXPECT_EQ(worldclient_change_test_Count(log, "wrong commandID from change 41 42"), 14);
    EXPECT_EQ(worldclient_change_test_Count(log, "Wait for last command failed - connection reset"), 1);
}

TEST_F(WorldClientChangeTest, AMatchingCommandIdReportsUpToDateAndWaitsForTheNextWorldName) {
    InFirstWorld();
    ASSERT_FALSE(HasFatalFailure());
    ChangePoint(4, 2, 3);
    client->ChangeWorld();
    client->commandIdAwaited = 42;
    client->stateClock = GetTimeMs();
    lastCommand = 42;
    clock.AdvanceMs(5000);
    client->attempts = 2;
    client->ChangeWorld();
    const CLIENTWORLDCHANGE& change = client->GetWorldChange();
    EXPECT_TRUE(change.commandIdMatched);
    EXPECT_EQ(client->commandIdAwaited, -1);
    EXPECT_EQ(client->stateClock, GetTimeMs());
    EXPECT_EQ(client->attempts, 0);
    EXPECT_FALSE(change.committed) << "reported with the next step";
    EXPECT_TRUE(worldclient_change_test_Requests(session, 3).empty());

    session.sent.clear();
    recording.messages.clear();
    clock.AdvanceMs(16);
    client->ChangeWorld();
    // [24][u16 3][connection][u32 character], zeros to 19 bytes.
    std::vector<BYTE> report{24, 3, 0, worldclient_change_test_Connection, 4, 3, 2, 1};
    report.resize(19);
    EXPECT_EQ(session.sent, (std::vector<testsupport::SentMessage>{{{255}, true, report, 0, 6}}));
    EXPECT_TRUE(Printed("WORLDCLIENT : Client up to date 77"));
    EXPECT_TRUE(change.committed);
    EXPECT_TRUE(change.pending) << "until the next world is named";
    EXPECT_EQ(client->GetSessionState(), WORLDCLIENT::SessionWaitWorldName);
    // The world is hidden.
    EXPECT_FALSE(client->IsSynced());
    EXPECT_TRUE(client->IsWorldNotReady());
    ASSERT_NE(Last(201), nullptr);
    EXPECT_EQ(Last(201)->bytes, (std::vector<BYTE>{0, 0}));
    EXPECT_EQ(client->GetCurrentWorldId(), 1) << "the old world stays until the name comes";

    // Further steps while waiting send nothing.
    session.sent.clear();
    clock.AdvanceMs(20000);
    client->ChangeWorld();
    EXPECT_TRUE(session.sent.empty());
    EXPECT_FALSE(client->IsReconnectWaiting());
}

// --- the next world

TEST_F(WorldClientChangeTest, OnceTheNextWorldIsNamedTheConnectionIsShutAndTheWorldLoads) {
    InFirstWorld();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(client->GetWorld()->GetWorldName(), ".\\worlds\\test");
    BASEWORLDACTOR* actor = client->GetContext()->controlledActor;
    const bool listed = PlayerListed();
    ChangePoint(4, 2, 3);
    client->change.commandIdMatched = true;
    client->syncRequestSent = true;  // this world's sync was answered
    client->ChangeWorld();
    ASSERT_EQ(client->GetSessionState(), WORLDCLIENT::SessionWaitWorldName);

    // The NetHost names hall (kind 12); what came in meanwhile is still the old world's.
    NameWorld(".\\worlds\\hall.bsp", 2, 0, 0x10);
    ASSERT_TRUE(client->change.infoReceived);
    BufferUnknownActor(2000);  // came in while it waited for the name
    session.sent.clear();
    testsupport::ClearPrinted(console);
    recording.messages.clear();
    client->ChangeWorld();

    EXPECT_EQ(session.shutdowns, std::vector<BYTE>{255});
    ASSERT_EQ(InformationRequests().size(), 1u) << "drained into the old world before it went";
    EXPECT_TRUE(Printed("WORLDCLIENT : info rcv 2"));
    EXPECT_TRUE(Printed("WORLDCLIENT : session closed 1"));
    EXPECT_FALSE(Printed("WORLDCLIENT : shutdownconnection failed"));
    EXPECT_TRUE(Printed("WORLDCLIENT : Load World .\\worlds\\hall.bsp"));
    const CLIENTWORLDCHANGE& change = client->GetWorldChange();
    EXPECT_FALSE(change.pending);
    EXPECT_FALSE(change.infoReceived);
    EXPECT_FALSE(change.committed);
    EXPECT_FALSE(change.commandIdMatched);
    EXPECT_EQ(client->commandIdAwaited, -1);
    EXPECT_EQ(client->attempts, 0);
    EXPECT_FALSE(client->mayChange) << "loaded";
    // Hall replaces test, with the same player in it, placed at change point 3.
    ASSERT_NE(client->GetWorld(), nullptr);
    EXPECT_EQ(client->GetWorld()->GetWorldName(), ".\\worlds\\hall");
    EXPECT_EQ(context_.worldManager, client->GetWorld());
    EXPECT_EQ(EngineWorlds(), 1);
    EXPECT_EQ(client->GetContext()->controlledActor, actor);
    EXPECT_EQ(PlayerListed(), listed) << "in the new world's table as it was in the old one's";
    EXPECT_EQ(client->GetCurrentWorldId(), 2);
    EXPECT_TRUE(Printed("new entity found"));
    EXPECT_EQ(client->GetContext()->worldFlags, 0x10u);
    EXPECT_EQ(client->GetWorldTime(), 0);
    EXPECT_EQ(client->GetWorld()->GetLastFrameTime(), 0u);
    EXPECT_EQ(client->lastRender, GetTimeMs());
    // Connected: the sync after the load comes next; without the session, the reconnect.
    EXPECT_EQ(client->GetSessionState(), WORLDCLIENT::SessionSyncAfterLoad);
    EXPECT_TRUE(worldclient_change_test_Requests(session, 13).empty());
    // The session went to hall's server: its sync waits until that one connects.
    client->RunSync();
    for (const auto& s : session.SentOfType(32)) EXPECT_NE(s.bytes.size(), 16u) << "a sync before the hand-over";
}

// After a full reconnect the new session can be joined and synced before the NetHost
// names the world; the load then takes the player out of the old world and into the
// new one, which needs a sync of its own, or the player never sends its movement.
TEST_F(WorldClientChangeTest, AWorldLoadedAfterTheSessionsSyncIsSyncedAgain) {
    InFirstWorld();
    ASSERT_FALSE(HasFatalFailure());
    client->FullReconnect();
    client->FinishFullReconnect();
    client->sessionConnected = true;
    client->sessionState = WORLDCLIENT::SessionSync;
    client->RunSync();
    ASSERT_TRUE(client->syncRequestSent);
    session.sent.clear();

    NameWorld(".\\worlds\\test.bsp", 1);
    client->ChangeWorld();
    ASSERT_EQ(client->GetCurrentWorldId(), 1);
    ASSERT_EQ(client->GetSessionState(), WORLDCLIENT::SessionSyncAfterLoad);
    client->RunSync();
    std::size_t fullRequests = 0;
    for (const auto& s : session.SentOfType(32)) fullRequests += s.bytes.size() == 16;
    EXPECT_EQ(fullRequests, 1u) << "the sync request of the loaded world, without waiting for the resend";
}

TEST_F(WorldClientChangeTest, AFailedShutdownIsOnlyReportedAndWithoutTheSessionTheReconnectStateFollows) {
    InFirstWorld();
    ASSERT_FALSE(HasFatalFailure());
    ChangePoint(-1, 2, -1);
    client->change.commandIdMatched = true;
    client->ChangeWorld();
    NameWorld(".\\worlds\\hall.bsp", 2);
    session.shutdownResult = false;
    client->sessionConnected = false;
    testsupport::ClearPrinted(console);
    client->ChangeWorld();
    EXPECT_TRUE(Printed("WORLDCLIENT : shutdownconnection failed"));
    EXPECT_TRUE(Printed("WORLDCLIENT : session closed 0"));
    EXPECT_NE(ErrorLog().find("WORLDCLIENT : shutdownconnection failed"), std::string::npos);
    EXPECT_EQ(client->GetCurrentWorldId(), 2) << "the world loads all the same";
    EXPECT_EQ(client->GetSessionState(), WORLDCLIENT::SessionReconnect);
}

TEST_F(WorldClientChangeTest, LoadWorldReplacesTheWorldManagerInItsOrder) {
    InFirstWorld();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(client->GetWorld()->GetWorldName(), ".\\worlds\\test");
    BASEWORLDACTOR* actor = client->GetContext()->controlledActor;
    const bool listed = PlayerListed();
    client->change.targetWorld = 2;
    client->change.worldValues[0] = 1;
    client->change.worldValues[1] = 0x410;
    client->appState->SetValue(1, 5.0f);
    client->appState->SetValue(2, 6.0f);
    client->readySynced = true;
    client->readyCharacterSystem = false;
    client->worldNotReady = false;
    terminal->sizes.clear();
    terminal->worlds.clear();
    const std::size_t logBefore = InitLog().size();
    testsupport::ClearPrinted(console);
    const int left = recording.left, entered = recording.entered;

    ASSERT_TRUE(client->LoadWorld(".\\worlds\\hall.bsp"));

    WORLDMGR* hall = client->GetWorld();
    ASSERT_NE(hall, nullptr);
    EXPECT_EQ(hall->GetWorldName(), ".\\worlds\\hall");
    EXPECT_EQ(context_.worldManager, hall);
    EXPECT_EQ(client->GetContext()->worldManager, hall);
    EXPECT_EQ(EngineWorlds(), 1) << "the old world is gone";
    EXPECT_TRUE(client->IsWorldCreated());
    // The player goes on, in the new world's table.
    EXPECT_EQ(client->GetContext()->controlledActor, actor);
    EXPECT_EQ(PlayerListed(), listed) << "in the new world's table as it was in the old one's";
    EXPECT_EQ(client->GetPlayerInterface(), &recording) << "the interface in use stays";
    // Its interface: the world goes (156), the change record (159), the new engine world
    // (157), then ready [1, 0].
    EXPECT_EQ(recording.Ids(), (std::vector<std::uint32_t>{156, 159, 157, 201}));
    EXPECT_EQ(recording.left, left + 1);
    EXPECT_EQ(recording.entered, entered + 1);
    const CLIENTWORLDCHANGE* record = nullptr;
    ASSERT_EQ(recording.messages[1].bytes.size(), sizeof record);
    std::memcpy(&record, recording.messages[1].bytes.data(), sizeof record);
    EXPECT_EQ(record, &client->GetWorldChange());
    kvWorld* told = nullptr;
    ASSERT_EQ(recording.messages[2].bytes.size(), sizeof told);
    std::memcpy(&told, recording.messages[2].bytes.data(), sizeof told);
    EXPECT_EQ(told, hall->GetEngineWorld());
    EXPECT_NE(told, nullptr);
    EXPECT_EQ(recording.messages[3].bytes, (std::vector<BYTE>{1, 0}));
    // The terminal: the world goes, then the new engine world.
    EXPECT_EQ(terminal->sizes, (std::vector<std::uint32_t>{0, 8}));
    EXPECT_EQ(terminal->worlds, (std::vector<kvWorld*>{nullptr, hall->GetEngineWorld()}));
    // The target's values, the application values, the flags and the id.
    EXPECT_EQ(client->GetContext()->renderMode, 1);
    EXPECT_EQ(client->GetContext()->worldFlags, 0x410u);
    EXPECT_EQ(client->appState->GetValue(1), 0.0f);
    EXPECT_EQ(client->appState->GetValue(2), 0.0f);
    EXPECT_FALSE(client->IsSynced());
    EXPECT_TRUE(client->IsCharacterSystemReady());
    EXPECT_TRUE(client->IsWorldNotReady());
    EXPECT_EQ(client->GetCurrentWorldId(), 2);
    EXPECT_EQ(client->GetWorldTime(), 0);
    EXPECT_TRUE(Printed("Create world .\\worlds\\hall.bsp"));
    const std::string log = InitLog().substr(logBefore);
    // The world manager's own lines come between the first two.
    const char* steps[] = {"WorldClient: Delete world for world change . . . ", "Shutdown complete!\n", "complete\n",
                           "WorldClient: Create new world to change to . . .\n", " -> setting time . . .\n",
                           "WorldClient: World changes successfull!\n"};
    std::size_t at = 0;
    for (const char* step : steps) {
        const std::size_t found = log.find(step, at);
        EXPECT_NE(found, std::string::npos) << step << "\nin:\n" << log;
        if (found != std::string::npos) at = found + std::strlen(step);
    }

    // The world runs on; the client ends with everything released.
    clock.AdvanceMs(16);
    client->ProcessFrame(GetTimeMs());
    client.reset();
    EXPECT_EQ(EngineWorlds(), 0);
    EXPECT_EQ(context_.worldManager, nullptr);
}

TEST_F(WorldClientChangeTest, AWorldThatCannotBeMadeFailsTheConnectionWithItsName) {
    InFirstWorld();
    ASSERT_FALSE(HasFatalFailure());
    BASEWORLDACTOR* actor = client->GetContext()->controlledActor;
    ChangePoint(-1, 2, -1);
    client->change.commandIdMatched = true;
    client->ChangeWorld();
    NameWorld(".\\worlds\\missing.bsp", 2);
    const std::string text = StepFails();
    EXPECT_NE(text.find("WORLDCLIENT : World load failed : .\\worlds\\missing.bsp"), std::string::npos) << text;
    EXPECT_NE(ErrorLog().find("WorldMgr create failed"), std::string::npos);
    EXPECT_TRUE(client->mayChange) << "not loaded";
    EXPECT_EQ(client->GetWorld(), nullptr);
    EXPECT_EQ(context_.worldManager, nullptr);
    // The player has no world to go to; it stays the client's to release.
    EXPECT_EQ(client->GetContext()->controlledActor, actor);
    EXPECT_FALSE(client->IsWorldCreated());
    EXPECT_EQ(EngineWorlds(), 0);
    client.reset();  // the host drops the screen
}

// --- the full reconnect

TEST_F(WorldClientChangeTest, AFullReconnectDuringAChangeKeepsItCommittedAndTheNextNameLoadsAtOnce) {
    InFirstWorld();
    ASSERT_FALSE(HasFatalFailure());
    ChangePoint(4, 2, 3);
    const CLIENTWORLDCHANGE& change = client->GetWorldChange();
    const std::vector<float> requested(change.position, change.position + 3);
    client->ChangeWorld();
    client->commandIdAwaited = 42;
    client->stateClock = GetTimeMs();
    lastCommand = 1;
    clock.AdvanceMs(WORLDCLIENT::LastCommandWaitMs + 1);
    recording.messages.clear();
    const std::uint64_t slept = clock.SleptMs();
    client->ChangeWorld();

    // Up to the wait: both links dropped, the world hidden; nothing slept.
    EXPECT_EQ(clock.SleptMs(), slept);
    EXPECT_TRUE(client->IsReconnectWaiting());
    EXPECT_EQ(client->reconnectWaitStart, GetTimeMs());
    EXPECT_EQ(session.closes, 1);
    EXPECT_EQ(client->netHost, nullptr);
    EXPECT_EQ(client->GetNetHostState(), WORLDCLIENT::NetHostConnecting);
    EXPECT_FALSE(client->IsSynced());
    EXPECT_FALSE(client->IsCharacterSystemReady());
    EXPECT_TRUE(client->IsWorldNotReady());
    EXPECT_EQ(recording.Ids(), (std::vector<std::uint32_t>{108, 201}));
    EXPECT_EQ(recording.messages.back().bytes, (std::vector<BYTE>{0, 0}));
    EXPECT_FALSE(Printed("WORLDCLIENT : Full reconnect"));

    // While it waits, the change takes no step.
    session.sent.clear();
    client->ChangeWorld();
    clock.AdvanceMs(WORLDCLIENT::FullReconnectWaitMs);
    client->ChangeWorld();
    EXPECT_TRUE(session.sent.empty());
    EXPECT_EQ(session.closes, 1);

    // After it.
    client->syncFlags = WORLDCLIENT::SyncAll;
    client->syncRequestSent = true;
    client->characterInfoRequestPending = false;
    client->FinishFullReconnect();
    EXPECT_TRUE(Printed("WORLDCLIENT : Full reconnect"));
    EXPECT_FALSE(client->IsReconnectWaiting());
    EXPECT_TRUE(change.committed);
    EXPECT_FALSE(change.pending);
    EXPECT_FALSE(change.infoReceived);
    EXPECT_EQ(std::vector<float>(change.position, change.position + 3), requested) << "a change was under way";
    EXPECT_EQ(change.targetEntity, 3);
    EXPECT_TRUE(client->mayChange);
    EXPECT_FALSE(client->nameReceived);
    EXPECT_EQ(client->GetCurrentWorldId(), -1);
    EXPECT_EQ(client->commandIdAwaited, -1);
    EXPECT_EQ(client->attempts, 0);
    EXPECT_FALSE(client->IsSessionConnected());
    EXPECT_FALSE(client->IsWorldCreated());
    EXPECT_FALSE(client->characterInfoReceived);
    EXPECT_FALSE(client->syncRequestSent);
    EXPECT_EQ(client->GetSyncFlags(), WORLDCLIENT::SyncStart);
    EXPECT_TRUE(client->characterInfoRequestPending);
    EXPECT_EQ(client->stateClock, GetTimeMs());
    EXPECT_EQ(client->GetNetHostState(), WORLDCLIENT::NetHostConnecting);
    EXPECT_EQ(client->GetSessionState(), WORLDCLIENT::SessionJoin);

    // The NetHost names the world again: it loads at once, without a handshake.
    session.sent.clear();
    session.shutdowns.clear();
    NameWorld(".\\worlds\\hall.bsp", 2);
    EXPECT_FALSE(client->change.infoReceived);
    client->ChangeWorld();
    EXPECT_TRUE(session.sent.empty()) << "no change request, no report";
    EXPECT_TRUE(session.shutdowns.empty());
    EXPECT_EQ(client->GetCurrentWorldId(), 2);
    ASSERT_NE(client->GetWorld(), nullptr);
    EXPECT_EQ(client->GetWorld()->GetWorldName(), ".\\worlds\\hall");
    EXPECT_FALSE(client->GetWorldChange().committed);
    EXPECT_EQ(client->GetSessionState(), WORLDCLIENT::SessionReconnect) << "not connected yet";
}

TEST_F(WorldClientChangeTest, AFullReconnectWithoutAChangeForgetsTheRequestedPlace) {
    InFirstWorld();
    ASSERT_FALSE(HasFatalFailure());
    CLIENTWORLDCHANGE& change = client->change;
    ASSERT_FALSE(change.pending);
    ASSERT_FALSE(change.committed);
    change.position[0] = 10, change.position[1] = 20, change.position[2] = 30;
    change.angles[0] = 1, change.angles[1] = 2, change.angles[2] = 3;
    change.targetEntity = 9;
    client->FullReconnect();
    client->FinishFullReconnect();
    EXPECT_TRUE(change.committed);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(change.position[i], 0.0f) << i;
        EXPECT_EQ(change.angles[i], 0.0f) << i;
    }
    EXPECT_EQ(change.targetEntity, 0);
}

TEST_F(WorldClientChangeTest, TheFullReconnectsWaitPassesAcrossFramesWithoutASleep) {
    InFirstWorld();
    ASSERT_FALSE(HasFatalFailure());
    client->initialised = true;
    ChangePoint(4, 2, 3);
    client->ChangeWorld();
    clock.AdvanceMs(WORLDCLIENT::CommandIdRequestMs);
    client->attempts = WORLDCLIENT::MaxCommandIdRequests;
    client->ChangeWorld();
    ASSERT_TRUE(client->IsReconnectWaiting());
    const std::uint32_t start = client->reconnectWaitStart;

    // Frames of 100 ms: none sleeps out the wait, none asks for the link before it is
    // over, and the link is asked for again once it is.
    std::optional<std::uint32_t> finished;
    std::string failure;
    for (int frame = 0; frame < 40 && failure.empty(); ++frame) {
        clock.AdvanceMs(100);
        const std::uint64_t slept = clock.SleptMs();
        try {
            client->Update(nullptr);
        } catch (const EXCEPTION& e) {
            failure = e.GetText();  // no link to be had here
        }
        EXPECT_LT(clock.SleptMs() - slept, 100u) << "frame " << frame;
        if (!finished && !client->IsReconnectWaiting()) finished = GetTimeMs() - start;
        if (client->IsReconnectWaiting()) {
            EXPECT_TRUE(linkRequests.empty()) << "frame " << frame;
        }
    }
    ASSERT_TRUE(finished.has_value());
    EXPECT_GE(*finished, WORLDCLIENT::FullReconnectWaitMs);
    EXPECT_LT(*finished, WORLDCLIENT::FullReconnectWaitMs + 200);
    EXPECT_TRUE(Printed("WORLDCLIENT : Full reconnect"));
    ASSERT_FALSE(linkRequests.empty()) << "the next frame opens the link again";
    EXPECT_GE(linkRequests.front() - start, WORLDCLIENT::FullReconnectWaitMs);
    EXPECT_NE(failure.find("WORLDCLIENT : netmgr creation failed"), std::string::npos) << failure;
}

}  // namespace
