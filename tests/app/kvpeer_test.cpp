// kvpeer as the start menu meets it: the hand-run servers started as a child process on
// free ports, the client's own login worker logging in at the login server, reading the
// server list, logging in again at the listed world server's address and reading its
// characters and gameplay settings there, and then the installed client entering the
// world through the NetHost on that same address, up to its first answered sync, where
// kvpeer's second player starts walking and the client's world asks for its information.
// Every wait is bounded in real time; the password never shows in kvpeer's output.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "host/winmain.h"
#include "net/addresses.h"
#include "platform/winsock/winsock.h"
#include "terminal/menuconnectmgr.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/installation.h"
#include "tests/support/kvpeerprocess.h"
#include "tests/support/logfolder.h"
#include "tests/support/rawconnection.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/scoped_env.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"
#include "tools/kvpeer/kvpeerhit.h"
#include "tools/kvpeer/kvpeerteam.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kvpeer_test_User = "captain";
constexpr const char* kvpeer_test_Password = "s3cret-word";

class KvPeerMenuTest : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        if (HasFatalFailure()) return;
        // The worker's gameplay settings land in a definitions database of their own.
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(logs_.path().string()));
        testfiles::WriteHeaderOnlyDefinitions(logs_ / "definitions");
        testfiles::WriteFile(logs_ / "definitions" / "GameplaySettings.csv",
                             "EntryId,Enabled,Name,Value\n2,1,\"XpGain\",1.0\n29,1,\"ZoneFlags\",1\n");
        Def::CreateDatabase();
    }
    void TearDown() override {
        manager_.reset();
        Def::DestroyDatabase();
    }

    bool Settled(const std::function<bool()>& done, int timeoutMs = 10000) {
        return testsupport::WaitUntil(done, timeoutMs);
    }
    bool LogIn(std::uint64_t address) {
        if (!Settled([&] { return manager_->RequestLogin(&address, kvpeer_test_User, kvpeer_test_Password, 0, 0); }))
            return false;
        return Settled([&] { return manager_->IsLoginDone() || manager_->HasError(); }) && manager_->IsLoginDone();
    }
    bool LogOut() {
        return manager_->RequestDisconnect() && Settled([&] { return !manager_->IsConnected(); });
    }

    testfiles::LogFolder logs_;
    testfiles::SavedFolders saved_;
    testfiles::LockedConsole console_;
    std::unique_ptr<MenuConnectMgr> manager_;
};

TEST_F(KvPeerMenuTest, TheMenuLogsInPicksTheWorldServerReadsItsCharactersAndTheWorldClientEntersThere) {
    testsupport::KvPeerProcess child({"--port", "0", "--nethost-port", "0", "--user", kvpeer_test_User, "--password",
                                      kvpeer_test_Password});
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitOutput("enter the sample world with")) << child.Output();
    ASSERT_TRUE(child.WaitOutput("\"\n")) << child.Output();
    const WORD loginPort = testsupport::ListenedPort(child.Output());
    const WORD stationPort = testsupport::ListenedPort(child.Output(), "nethost listening on 127.0.0.1:");
    ASSERT_NE(loginPort, 0) << child.Output();
    ASSERT_NE(stationPort, 0) << child.Output();
    ASSERT_NE(loginPort, stationPort);

    // The login server, as page 7 and 8 use it.
    manager_ = std::make_unique<MenuConnectMgr>(nullptr, &console_);
    ASSERT_TRUE(LogIn(MakeAddressValue(htonl(INADDR_LOOPBACK), loginPort))) << manager_->GetLastError();
    ASSERT_TRUE(manager_->RequestServerList());
    ASSERT_TRUE(Settled([&] { return manager_->IsServerListReady(); }));
    ASSERT_EQ(manager_->GetServerCount(), 2);
    std::string name;
    std::int32_t players = 0;
    std::int32_t kind = 0;
    ASSERT_TRUE(manager_->GetServerInfo(0, name, players, kind));
    EXPECT_EQ(name, "Sample world");
    EXPECT_EQ(players, 1);
    const std::uint64_t worldServer = manager_->GetServerAddress(0);
    EXPECT_EQ(worldServer, MakeAddressValue(htonl(INADDR_LOOPBACK), stationPort)) << "the world server is the NetHost";
    ASSERT_TRUE(manager_->GetServerInfo(1, name, players, kind));
    EXPECT_EQ(name, "Closed world");
    EXPECT_EQ(players, -1) << "shown as OFFLINE";

    // Page 9 on: the chosen server's address, logged in at again.
    ASSERT_TRUE(LogOut());
    ASSERT_TRUE(LogIn(worldServer)) << manager_->GetLastError();
    manager_->PollGameplaySettings();
    ASSERT_TRUE(Settled([&] { return manager_->RequestGameplaySettings(); }));
    ASSERT_TRUE(Settled([&] { return manager_->IsGameplaySettingsReady() || manager_->HasError(); }));
    EXPECT_TRUE(manager_->IsGameplaySettingsReady()) << manager_->GetLastError();
    ASSERT_TRUE(Settled([&] { return manager_->RequestCharacterList(); }));
    ASSERT_TRUE(Settled([&] { return manager_->IsCharacterListReady() || manager_->HasError(); }));
    ASSERT_TRUE(manager_->IsCharacterListReady()) << manager_->GetLastError();
    EXPECT_EQ(manager_->GetCharacterName(0), std::optional<std::string>("Rask"));
    MenuCharacterSlot slot;
    ASSERT_TRUE(manager_->GetCharacterInfo(0, slot));
    EXPECT_EQ(slot.characterId, 101u);
    for (int empty = 1; empty < MenuConnectLink::Slots; ++empty)
        EXPECT_FALSE(manager_->GetCharacterName(empty).has_value()) << empty;
    // Entering the world drops the menu's link first.
    ASSERT_TRUE(LogOut());
    ASSERT_TRUE(child.WaitOutput("nethost connection 1 closed")) << child.Output();

    // The world client at that same address, as the menu's world entry starts it: the
    // client logs in at the NetHost, joins the world server it names and syncs (state 4).
    testfiles::WriteFile(Install() / "kelvara.yaml", std::string("game:\n  no-splash: true\ndev:\n  nethostuser: ") +
                                                         kvpeer_test_User + "\n  nethostpassword: " +
                                                         kvpeer_test_Password + "\n");
    const fs::path hooksOpen = dir_ / "hooks-open";
    platformtest::ScopedEnv headless("KELVARA_HEADLESS", "1");
    platformtest::ScopedEnv closeAfter(kCloseAfterFramesVariable, "20");
    platformtest::ScopedEnv hooks(kHooksAfterFileVariable, hooksOpen.string().c_str());
    testfiles::ChildResult run;
    std::atomic<bool> ended{false};
    std::thread client([&] {
        run = testfiles::StartInstalledClient(Install(), dir_ / "elsewhere",
                                              {"-nethost", "127.0.0.1:" + std::to_string(stationPort)},
                                              std::chrono::seconds(240));
        ended = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(200);
    bool synced = false;
    while (!synced && !ended && std::chrono::steady_clock::now() < until)
        synced = child.WaitOutput("world server: sync reply in world 1", 200);
    // The client asks about the second player once it sees it walk; a loaded machine can
    // take longer than the closing frames to get there, so the count waits for it too.
    bool asked = false;
    while (synced && !asked && !ended && std::chrono::steady_clock::now() < until)
        asked = child.WaitOutput("information request for player 7, answered", 200);
    // The client's frames to its close count from here, synced or not.
    testfiles::WriteFile(hooksOpen, "");
    client.join();
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(synced) << child.Output();

    EXPECT_EQ(child.Stop(SIGTERM), 0) << child.Output();
    const std::string& out = child.Output();
    for (const char* line :
         {"character server: login of \"captain\" on connection 1: account 1", "character server: gameplay settings",
          "character server: account request 6 of account 1: character list",
          "nethost login of \"captain\", character slot 0 on connection 2: accept", "the client proved its token",
          "world name \"test\"", "second player 7 walks its square",
          "information request for player 7, answered", "stopped"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(out.find("s3cret"), std::string::npos) << out;
}


// Six plain TCP connections held open on each of kvpeer's ports, never speaking, hold
// up no login: the menu logs in twenty times at the login server and at the world
// server's address, each at once, while they stay; kvpeer's end with them still open is
// clean and ends them.
TEST_F(KvPeerMenuTest, IdleConnectionsOnItsPortsHoldUpNoLogin) {
    testsupport::KvPeerProcess child({"--port", "0", "--nethost-port", "0", "--user", kvpeer_test_User, "--password",
                                      kvpeer_test_Password});
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitOutput("enter the sample world with")) << child.Output();
    const WORD loginPort = testsupport::ListenedPort(child.Output());
    const WORD stationPort = testsupport::ListenedPort(child.Output(), "nethost listening on 127.0.0.1:");
    ASSERT_NE(loginPort, 0) << child.Output();
    ASSERT_NE(stationPort, 0) << child.Output();
    std::vector<std::unique_ptr<testsupport::RawConnection>> idle;
    for (WORD port : {loginPort, stationPort})
        for (int i = 0; i < 6; ++i) {
            idle.push_back(std::make_unique<testsupport::RawConnection>(port));
            // Each is taken and opened at once: the opening registration frames arrive.
            ASSERT_TRUE(idle.back()->Read(12)) << port << " " << i << "\n" << child.Output();
        }

    manager_ = std::make_unique<MenuConnectMgr>(nullptr, &console_);
    for (int round = 0; round < 20; ++round) {
        for (WORD port : {loginPort, stationPort}) {
            const auto start = std::chrono::steady_clock::now();
            ASSERT_TRUE(LogIn(MakeAddressValue(htonl(INADDR_LOOPBACK), port)))
                << round << " at " << port << ": " << manager_->GetLastError() << "\n" << child.Output();
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << round << " at " << port;
            ASSERT_TRUE(LogOut()) << round;
        }
    }
    for (auto& connection : idle) EXPECT_TRUE(connection->Quiet(0)) << "the idle ones are still open";

    EXPECT_EQ(child.Stop(SIGTERM), 0) << child.Output();
    for (auto& connection : idle) EXPECT_TRUE(connection->EndSeen());
    const std::string& out = child.Output();
    for (const char* line : {"login of \"captain\" on connection 26: account 1",
                             "character server: login of \"captain\" on connection 26: account 1", "stopped"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(out.find("listening again"), std::string::npos) << out;
    EXPECT_EQ(out.find("s3cret"), std::string::npos) << out;
}

// make run's character creation against kvpeer: at the world server's address (where
// the menu reads its characters) the name check refuses Rask, the listed character, and
// takes a new name; the created character then stands in the next list, and in the list
// of a later login, with the models, textures, profession, class and gender it was
// created with, and its name is taken from then on.
TEST_F(KvPeerMenuTest, ACharacterCreatedAtTheWorldServerStandsInItsNextCharacterList) {
    testsupport::KvPeerProcess child({"--port", "0", "--nethost-port", "0", "--user", kvpeer_test_User, "--password",
                                      kvpeer_test_Password});
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitOutput("enter the sample world with")) << child.Output();
    const WORD stationPort = testsupport::ListenedPort(child.Output(), "nethost listening on 127.0.0.1:");
    ASSERT_NE(stationPort, 0) << child.Output();
    const std::uint64_t worldServer = MakeAddressValue(htonl(INADDR_LOOPBACK), stationPort);

    manager_ = std::make_unique<MenuConnectMgr>(nullptr, &console_);
    ASSERT_TRUE(LogIn(worldServer)) << manager_->GetLastError();
    ASSERT_TRUE(Settled([&] { return manager_->RequestCharacterList(); }));
    ASSERT_TRUE(Settled([&] { return manager_->IsCharacterListReady() || manager_->HasError(); }));
    ASSERT_TRUE(manager_->IsCharacterListReady()) << manager_->GetLastError();
    MenuCharacterSlot rask;
    ASSERT_TRUE(manager_->GetCharacterInfo(0, rask));
    EXPECT_EQ(rask.name, "Rask");
    EXPECT_EQ(rask.appearance, (std::array<std::uint16_t, 5>{100, 110, 120, 130, 140})) << "the sample's parts";
    EXPECT_EQ(rask.values, (std::array<std::uint16_t, 3>{200, 210, 220}));
    EXPECT_FALSE(manager_->GetCharacterName(1).has_value());

    const auto check = [&](const char* name) {
        EXPECT_TRUE(Settled([&] { return manager_->RequestNameCheck(name); })) << name;
        EXPECT_TRUE(Settled([&] { return manager_->GetNameCheckResult() || manager_->HasError(); })) << name;
        return manager_->GetNameCheckResult();
    };
    EXPECT_FALSE(check("Rask"));
    EXPECT_EQ(manager_->GetLastError(), "Char name already in use!");
    ASSERT_TRUE(check("Nova"));

    // An Enforcer (profession 3) tank, female, in the armour of the sample, long hair, no
    // facial hair (sent as 0), of the Tech Union (faction 3).
    const std::uint32_t values[8] = {100, 112, 121, 131, 0, 202, 213, 222};
    const std::int32_t points[50] = {};
    ASSERT_TRUE(Settled([&] { return manager_->CreateCharacter(1, "Nova", 2, 1, 3, 3, values, points); }));
    ASSERT_TRUE(Settled([&] { return manager_->IsCreateDone() || manager_->HasError(); }));
    ASSERT_TRUE(manager_->IsCreateDone()) << manager_->GetLastError();

    const auto expectNova = [&] {
        ASSERT_TRUE(Settled([&] { return manager_->RequestCharacterList(); }));
        ASSERT_TRUE(Settled([&] { return manager_->IsCharacterListReady() || manager_->HasError(); }));
        ASSERT_TRUE(manager_->IsCharacterListReady()) << manager_->GetLastError();
        EXPECT_EQ(manager_->GetCharacterName(0), std::optional<std::string>("Rask"));
        MenuCharacterSlot nova;
        ASSERT_TRUE(manager_->GetCharacterInfo(1, nova));
        EXPECT_EQ(nova.name, "Nova");
        EXPECT_EQ(nova.appearance, (std::array<std::uint16_t, 5>{100, 112, 121, 131, 0}));
        EXPECT_EQ(nova.values, (std::array<std::uint16_t, 3>{202, 213, 222}));
        EXPECT_EQ(nova.value20, 3u) << "the profession";
        EXPECT_EQ(nova.value30, 3) << "the faction";
        EXPECT_EQ(nova.value31, 1u) << "the sample world";
        EXPECT_EQ(nova.modelClass, 2);
        EXPECT_EQ(nova.modelVariant, 1);
    };
    expectNova();
    EXPECT_FALSE(check("nova")) << "a created name is taken";
    EXPECT_EQ(manager_->GetLastError(), "Char name already in use!");

    // The next visit to the menu logs in again on a connection of its own.
    ASSERT_TRUE(LogOut());
    ASSERT_TRUE(LogIn(worldServer)) << manager_->GetLastError();
    expectNova();
    ASSERT_TRUE(LogOut());

    EXPECT_EQ(child.Stop(SIGTERM), 0) << child.Output();
    const std::string& out = child.Output();
    for (const char* line : {"name \"Rask\" taken", "name \"Nova\" free", "created \"Nova\" in slot 1"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(out.find("s3cret"), std::string::npos) << out;
}

// The team invitations the world server reads from the client's player: only a whole
// invitation (sub-type 64, a name of 1 to 127 characters terminated within the message)
// that names the second player is answered, with that player on list 0 for the player
// that sent it.
TEST(KvPeerTeam, OnlyAWholeInvitationOfTheSecondPlayerPutsItOnTheInvitersTeam) {
    constexpr std::uint32_t kId = 0x5EC0D001u;
    const auto invitation = [](std::uint8_t subType, const std::string& name, bool terminated = true) {
        std::vector<std::uint8_t> m{21, 3, 0, subType};
        m.insert(m.end(), name.begin(), name.end());
        if (terminated) m.push_back(0);
        return m;
    };
    const std::vector<std::uint8_t> accepted{21, 3, 0, 50, 0, 0x01, 0xD0, 0xC0, 0x5E};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> message;
        bool answered;
    };
    std::vector<std::uint8_t> trailing = invitation(64, "Wanderer");
    trailing.push_back('x');
    std::vector<std::uint8_t> otherType = invitation(64, "Wanderer");
    otherType[0] = 22;
    const Case cases[] = {
        {"the second player", invitation(64, "Wanderer"), true},
        {"bytes after the terminator", trailing, true},
        {"another name", invitation(64, "Bravo"), false},
        {"a longer name it begins", invitation(64, "Wanderers"), false},
        {"not terminated", invitation(64, "Wanderer", false), false},
        {"an empty name", invitation(64, ""), false},
        {"the head only", {21, 3, 0, 64}, false},
        {"the removal's sub-type", invitation(70, "Wanderer"), false},
        {"another message type", otherType, false},
    };
    for (const Case& c : cases) {
        const auto answer = kvpeer::AnswerInvitation(c.message, "Wanderer", kId);
        EXPECT_EQ(answer.has_value(), c.answered) << c.what;
        if (answer) {
            EXPECT_EQ(*answer, accepted) << c.what;
        }
    }
    // The answer goes to the player that invited, by the id its message carried.
    const auto other = kvpeer::AnswerInvitation(std::vector<std::uint8_t>{21, 0x05, 0x02, 64, 'W', 0}, "W", 7);
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(*other, (std::vector<std::uint8_t>{21, 0x05, 0x02, 50, 0, 7, 0, 0, 0}));

    // Names as long as a client sends them are read whole; one longer is not taken.
    const std::string longest(kvpeer::kMaxInvitedName, 'n');
    EXPECT_EQ(kvpeer::ReadTeamInvitation(invitation(64, longest)), std::optional<std::string>(longest));
    EXPECT_FALSE(kvpeer::ReadTeamInvitation(invitation(64, longest + "n")).has_value());
}

// The removals from the team: with the second player on it, any whole removal (sub-type
// 70, an id, a name terminated within the message) takes it off the list of the player
// that sent it, whether it names that player's own id (the leave) or the second player;
// without it on the team, or for a broken removal, nothing is answered.
TEST(KvPeerTeam, AWholeRemovalEndsTheTeamOfTwoAndNothingElseDoes) {
    constexpr std::uint32_t kId = 0x5EC0D001u;
    const auto removal = [](std::uint32_t id, const std::string& name, bool terminated = true) {
        std::vector<std::uint8_t> m{21, 3, 0, 70, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
                                    static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(id >> 24)};
        m.insert(m.end(), name.begin(), name.end());
        if (terminated) m.push_back(0);
        return m;
    };
    const std::vector<std::uint8_t> removed{21, 3, 0, 57, 0, 0x01, 0xD0, 0xC0, 0x5E};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> message;
        bool onTeam;
        bool answered;
    };
    const Case cases[] = {
        {"the leave, by the player's own id", removal(101, ""), true, true},
        {"the second player by name", removal(0xFFFFFFFFu, "Wanderer"), true, true},
        {"no one on the team", removal(101, ""), false, false},
        {"the name not terminated", removal(101, "Wanderer", false), true, false},
        {"the id cut short", {21, 3, 0, 70, 101, 0, 0}, true, false},
        {"an invitation", {21, 3, 0, 64, 'W', 0, 0, 0, 0}, true, false},
    };
    for (const Case& c : cases) {
        const auto answer = kvpeer::AnswerRemoval(c.message, c.onTeam, kId);
        EXPECT_EQ(answer.has_value(), c.answered) << c.what;
        if (answer) {
            EXPECT_EQ(*answer, removed) << c.what;
        }
    }
    const auto read = kvpeer::ReadTeamRemoval(removal(0x01020304u, "Bravo"));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->id, 0x01020304u);
    EXPECT_EQ(read->name, "Bravo");
}

// The client's shots at the second player (7) as the world server works them out: a whole
// plain shot of the sample pistol at it does the round's 20 scaled by the hit chance; a
// chance of 0 misses; a shot at another target, of a weapon the server does not know, cut
// short, positioned (no chance) or of a control sub-type that is no shot does nothing.
TEST(KvPeerHit, APlainPistolShotAtTheSecondPlayerDoesTheRoundsDamageByItsHitChance) {
    const auto shot = [](std::uint8_t subType, std::uint16_t weapon, std::uint32_t target, std::uint8_t chance) {
        namespace wpm = testsupport::worldpeermessages;
        return wpm::Control(3, subType,
                            wpm::Payload().U16(weapon).U32(target).U8(chance).U8(0).U32(12345).F32(2.5f).bytes());
    };
    std::vector<std::uint8_t> cut = shot(1, 1, 7, 50);
    cut.pop_back();
    std::vector<std::uint8_t> positioned = shot(1, 1, 7, 50);
    positioned[3] = 32;
    positioned.resize(43);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> message;
        std::optional<int> damage;
    };
    const Case cases[] = {
        {"full chance", shot(1, 1, 7, 100), 20},
        {"half chance", shot(1, 1, 7, 50), 10},
        {"a chance that rounds up", shot(3, 1, 7, 33), 7},
        {"the least chance still hits for 1", shot(1, 1, 7, 1), 1},
        {"a chance above 100 is 100", shot(1, 1, 7, 255), 20},
        {"no chance: a miss", shot(1, 1, 7, 0), 0},
        {"another target", shot(1, 1, 8, 100), std::nullopt},
        {"no target", shot(1, 1, 0, 100), std::nullopt},
        {"a weapon the server does not know", shot(1, 2, 7, 100), std::nullopt},
        {"cut short", cut, std::nullopt},
        {"positioned", positioned, std::nullopt},
        {"an even sub-type", shot(2, 1, 7, 100), std::nullopt},
        {"above the plain shots", shot(17, 1, 7, 100), std::nullopt},
        {"the head only", {21, 3, 0, 1}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto outcome = kvpeer::WorkOutShot(c.message, 7);
        ASSERT_EQ(outcome.has_value(), c.damage.has_value()) << c.what;
        if (!outcome) continue;
        EXPECT_EQ(outcome->damage, *c.damage) << c.what;
        EXPECT_EQ(outcome->weapon, 1) << c.what;
        EXPECT_EQ(outcome->target, 7u) << c.what;
    }
}

// The answer the client's mirror of the target shows as its floating number: control
// sub-type 80 of that player, the damage as a negative change, the bullet's kind and the
// health left, 16 bytes as the mirror reads them.
TEST(KvPeerHit, TheDamageAnswerIsTheTargetsSubType80WithTheDamageNegativeAndTheHealthLeft) {
    const std::vector<std::uint8_t> answer = kvpeer::DamageAnswer(7, 10, 50);
    const std::vector<std::uint8_t> expected{21, 7, 0, 80, 0x00, 0x00, 0x20, 0xC1,  // -10.0f
                                             0, 0, 0, 2, 50, 0, 0, 0};
    EXPECT_EQ(answer, expected);
}

}  // namespace
