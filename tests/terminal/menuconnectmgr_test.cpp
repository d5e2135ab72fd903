// The login worker against the loopback login peer: requests as the menu starts them,
// the bytes that reach the server, the answers as the getters give them, and the
// failures (time-outs under the fake clock, refusals, lost links).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "definitions/gameplaysettings.h"
#include "iface/hudchatmsgdata.h"
#include "platform/testing.h"
#include "platform/winsock/winsock.h"
#include "net/srvnetmgr.h"
#include "terminal/menuconnectmgr.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/fake_clock.h"
#include "tests/support/linkpeer.h"
#include "tests/support/logfolder.h"
#include "tests/support/loginpeer.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"
#include "tests/support/worldpeer.h"

namespace {

using testsupport::LoginPeer;
using testsupport::LoginPeerOptions;
using testsupport::WaitUntil;

constexpr const char* kUser = "pilot";
constexpr const char* kPassword = "Orbit-42x";

testsupport::LoginCharacter Character(std::uint32_t id, const std::string& name) {
    testsupport::LoginCharacter c;
    c.id = id;
    c.name = name;
    for (int i = 0; i < 5; ++i) c.appearance[i] = static_cast<std::uint16_t>(id + i);
    c.bytes = {1, 2, 3, 4, static_cast<BYTE>(id)};
    c.modelClass = static_cast<BYTE>(id % 4);
    c.modelVariant = 1;
    c.value37 = id * 3;
    return c;
}

LoginPeerOptions PeerOptions() {
    LoginPeerOptions options;
    options.accounts = {{kUser, kPassword, 77}};
    options.sessionKey = {0x10, 0x20, 0x30, 0x40, 0x50};
    testsupport::LoginServer alpha;
    alpha.name = "Alpha";
    alpha.port = 12001;
    alpha.valueA = 40;
    alpha.valueB = 2;
    testsupport::LoginServer beta;
    beta.name = "Beta";
    beta.port = 12002;
    beta.valueAValid = 0;
    options.servers = {alpha, beta};
    options.characters = {Character(501, "Ann"), std::nullopt, Character(503, "Cyd")};
    options.takenNames = {"Taken"};
    options.gameplaySettings = {{2, 1.5f}};
    return options;
}

// Whether this thread's next clock reading waits for MenuConnectHeldClock::Release.
thread_local bool menuconnect_test_HeldHere = false;

// The real clock, except that the reading of the one thread that asked to be held waits
// (in real time, bounded) until it is let go.
class MenuConnectHeldClock : public platform::testing::Clock {
public:
    MenuConnectHeldClock() { platform::testing::SetClock(this); }
    ~MenuConnectHeldClock() override {
        Release();
        platform::testing::SetClock(nullptr);
    }
    MenuConnectHeldClock(const MenuConnectHeldClock&) = delete;
    MenuConnectHeldClock& operator=(const MenuConnectHeldClock&) = delete;

    void HoldThisThread() { menuconnect_test_HeldHere = true; }
    bool Holding() const { return holding_; }
    void Release() { released_ = true; }

    std::uint64_t MonotonicNs() override {
        if (menuconnect_test_HeldHere && !released_) {
            holding_ = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!released_ && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        }
        return platform::testing::RealClock().MonotonicNs();
    }
    std::int64_t WallClockUnixNs() override { return platform::testing::RealClock().WallClockUnixNs(); }
    void Sleep(std::uint32_t milliseconds) override { platform::testing::RealClock().Sleep(milliseconds); }

private:
    std::atomic<bool> holding_{false};
    std::atomic<bool> released_{false};
};

// The worker and the peer over an installation with the tables creation and the
// gameplay settings read.
class MenuConnectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(logs_.path().string()));
        testfiles::WriteHeaderOnlyDefinitions(logs_ / "definitions");
        testfiles::WriteFile(logs_ / "definitions" / "Skills.csv",
                             "EntryId,Enabled,Name,ShortName,SubSkillIds\n"
                             "1,1,\"Strength\",\"STR\",\"3,4\"\n"
                             "2,1,\"Reflex\",\"REF\",\"8\"\n");
        testfiles::WriteFile(logs_ / "definitions" / "GameplaySettings.csv",
                             "EntryId,Enabled,Name,Value\n2,1,\"XpGain\",1.0\n");
        Def::CreateDatabase();
    }
    void TearDown() override {
        manager_.reset();
        peer_.reset();
        Def::DestroyDatabase();
    }

    void Start(LoginPeerOptions options = PeerOptions()) {
        peer_ = std::make_unique<LoginPeer>(std::move(options));
        ASSERT_TRUE(peer_->IsListening());
        manager_ = std::make_unique<MenuConnectMgr>(nullptr, &console_);
    }

    bool LogIn(const char* user = kUser, const char* password = kPassword) {
        const std::uint64_t address = peer_->Address();
        if (!manager_->RequestLogin(&address, user, password, 0, 0)) return false;
        return WaitUntil([&] { return manager_->IsLoginDone() || manager_->HasError(); }, 5000) &&
               manager_->IsLoginDone();
    }

    // The fake clock, taking over where the real one stands.
    std::unique_ptr<testsupport::FakeClock> FakeTime() {
        return std::make_unique<testsupport::FakeClock>(0, platform::testing::RealClock().MonotonicNs());
    }

    bool Settled(const std::function<bool()>& done) { return WaitUntil(done, 5000); }

    testfiles::LogFolder logs_;
    testfiles::SavedFolders saved_;
    testfiles::LockedConsole console_;
    std::unique_ptr<LoginPeer> peer_;
    std::unique_ptr<MenuConnectMgr> manager_;
};

// Logs in, lists servers and characters, checks a name, creates a character, takes a
// gameplay-setting override with its announcement, and disconnects.
TEST_F(MenuConnectTest, AWholeVisitToTheLoginServer) {
    Start();
    std::vector<std::string> chat;
    std::mutex chatLock;
    manager_->SetChatCallback([&](const HUDCHATMSGDATA& line) {
        std::lock_guard<std::mutex> hold(chatLock);
        chat.emplace_back(line.Text);
        EXPECT_EQ(line.Channel, 255);
        EXPECT_STREQ(line.Name, "SPECIAL");
    });
    ASSERT_TRUE(LogIn());
    EXPECT_TRUE(manager_->IsConnected());
    ASSERT_EQ(peer_->Logins().size(), 1u);
    EXPECT_EQ(peer_->Logins()[0].user, kUser);
    EXPECT_EQ(peer_->Logins()[0].password, kPassword);
    EXPECT_EQ(peer_->Logins()[0].clientVersion, 2989);
    EXPECT_EQ(peer_->Logins()[0].versionByte, 1);  // no "kelvara.ver" here

    ASSERT_TRUE(manager_->RequestServerList());
    ASSERT_TRUE(Settled([&] { return manager_->IsServerListReady(); }));
    ASSERT_EQ(manager_->GetServerCount(), 2);
    std::string name;
    std::int32_t a = 0;
    std::int32_t b = 0;
    ASSERT_TRUE(manager_->GetServerInfo(0, name, a, b));
    EXPECT_EQ(name, "Alpha");
    EXPECT_EQ(a, 40);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(manager_->GetServerAddress(0), MakeAddressValue(htonl(INADDR_LOOPBACK), 12001));
    ASSERT_TRUE(manager_->GetServerInfo(1, name, a, b));
    EXPECT_EQ(name, "Beta");
    EXPECT_EQ(a, -1);
    EXPECT_FALSE(manager_->GetServerInfo(2, name, a, b));

    ASSERT_TRUE(manager_->RequestCharacterList());
    ASSERT_TRUE(Settled([&] { return manager_->IsCharacterListReady(); }));
    EXPECT_EQ(manager_->GetCharacterName(0), "Ann");
    EXPECT_FALSE(manager_->GetCharacterName(1).has_value());
    EXPECT_EQ(manager_->GetCharacterName(2), "Cyd");
    MenuCharacterSlot info;
    BYTE five[5] = {};
    ASSERT_TRUE(manager_->GetCharacterInfo(2, info, five));
    EXPECT_EQ(info.characterId, 503u);
    EXPECT_EQ(info.modelClass, 3);
    EXPECT_EQ(info.modelVariant, 1);
    EXPECT_EQ(info.appearance[4], 507);
    EXPECT_EQ(info.value37, 1509u);
    EXPECT_EQ(five[4], static_cast<BYTE>(503));

    ASSERT_TRUE(manager_->RequestNameCheck("Nova Prime"));
    ASSERT_TRUE(Settled([&] { return manager_->GetNameCheckResult() || manager_->HasError(); }));
    EXPECT_TRUE(manager_->GetNameCheckResult());

    std::int32_t points[50] = {};
    points[0] = 7;   // sub-skill 3
    points[1] = 2;   // sub-skill 4
    points[10] = 5;  // sub-skill 8
    const std::uint32_t values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(Settled([&] { return manager_->CreateCharacter(9, "Nova Prime", 1, 0, 4, 11, values, points); }));
    ASSERT_TRUE(Settled([&] { return manager_->IsCreateDone() || manager_->HasError(); }));
    EXPECT_TRUE(manager_->IsCreateDone()) << manager_->GetLastError();
    ASSERT_EQ(peer_->Creations().size(), 1u);
    EXPECT_EQ(peer_->Creations()[0].name, "Nova Prime");
    EXPECT_EQ(peer_->Creations()[0].value1, 9u);
    EXPECT_EQ(peer_->Creations()[0].values3to10[7], 8u);
    EXPECT_EQ(peer_->Creations()[0].points, (std::vector<std::pair<BYTE, BYTE>>{{3, 7}, {4, 2}, {8, 5}}));

    ASSERT_TRUE(Settled([&] { return manager_->RequestCharacterList(); }));
    ASSERT_TRUE(Settled([&] { return manager_->IsCharacterListReady(); }));
    EXPECT_EQ(manager_->GetCharacterName(1), "Nova Prime");

    // A refused name first: its failure must not end the wait for the settings.
    ASSERT_TRUE(Settled([&] { return manager_->RequestNameCheck("Taken"); }));
    ASSERT_TRUE(Settled([&] { return manager_->HasError(); }));
    EXPECT_EQ(manager_->GetLastError(), "Char name already in use!");
    manager_->PollGameplaySettings();
    ASSERT_TRUE(Settled([&] { return manager_->RequestGameplaySettings(); }));
    ASSERT_TRUE(Settled([&] { return manager_->IsGameplaySettingsReady() || manager_->HasError(); }));
    EXPECT_TRUE(manager_->IsGameplaySettingsReady()) << manager_->GetLastError();
    EXPECT_FLOAT_EQ(GPS::Entry2.Get(0.0f), 1.5f);
    {
        std::lock_guard<std::mutex> hold(chatLock);
        EXPECT_EQ(chat, (std::vector<std::string>{"Experience gain increased to 150%"}));
    }
    manager_->ClearGameplaySettingsReady();
    EXPECT_FALSE(manager_->IsGameplaySettingsReady());

    ASSERT_TRUE(manager_->RequestDisconnect());
    ASSERT_TRUE(peer_->Link().WaitRemoteClosed());
    EXPECT_FALSE(manager_->IsConnected());
    EXPECT_FALSE(manager_->IsLoginDone());
    EXPECT_FALSE(manager_->HasError());
    // Nothing may go on without a login now.
    EXPECT_FALSE(manager_->RequestServerList());

    // The password never reaches a log.
    manager_.reset();
    EXPECT_EQ(console_.LinesWith(kPassword), 0);
    EXPECT_EQ(logs_.ErrorLog().find(kPassword), std::string::npos);
}

// The world server's address in kvpeer's server list is a NetHost that is also a
// character server: the menu's login there, its character list and gameplay settings are
// the character server's; the next connection's NetHost login and gameplay request are
// the NetHost's own.
TEST_F(MenuConnectTest, ANetHostThatIsAlsoTheCharacterServer) {
    testsupport::NetHostPeerOptions options;
    options.accounts = {{kUser, kPassword, 77}};
    options.gameplaySettings = {{29, 1.0f}};
    LoginPeerOptions character = PeerOptions();
    character.characters = {Character(501, "Ann"), std::nullopt};
    options.characterServer = character;
    testsupport::NetHostPeer station(options);
    ASSERT_TRUE(station.IsListening());
    ASSERT_NE(station.CharacterServer(), nullptr);
    manager_ = std::make_unique<MenuConnectMgr>(nullptr, &console_);

    const std::uint64_t address = station.Address();
    ASSERT_TRUE(manager_->RequestLogin(&address, kUser, kPassword, 0, 0));
    ASSERT_TRUE(Settled([&] { return manager_->IsLoginDone() || manager_->HasError(); }));
    ASSERT_TRUE(manager_->IsLoginDone()) << manager_->GetLastError();
    manager_->PollGameplaySettings();
    ASSERT_TRUE(Settled([&] { return manager_->RequestGameplaySettings(); }));
    ASSERT_TRUE(Settled([&] { return manager_->IsGameplaySettingsReady() || manager_->HasError(); }));
    EXPECT_FLOAT_EQ(GPS::Entry2.Get(0.0f), 1.5f) << "the character server's settings";
    ASSERT_TRUE(Settled([&] { return manager_->RequestCharacterList(); }));
    ASSERT_TRUE(Settled([&] { return manager_->IsCharacterListReady() || manager_->HasError(); }));
    EXPECT_EQ(manager_->GetCharacterName(0), "Ann");
    EXPECT_FALSE(manager_->GetCharacterName(1).has_value());
    ASSERT_TRUE(manager_->RequestDisconnect());
    ASSERT_TRUE(Settled([&] { return !manager_->IsConnected(); }));

    EXPECT_EQ(station.CharacterServer()->Logins().size(), 1u);
    EXPECT_EQ(station.CharacterServer()->GameplayRequests(), 1);
    EXPECT_EQ(station.GameplayRequests(), 0);
    EXPECT_TRUE(station.Logins().empty());
    EXPECT_TRUE(station.Others().empty()) << "nothing of the menu's reached the NetHost";

    // The world client's login on the next connection.
    SRVNETMGR link(&console_);
    ASSERT_TRUE(link.Init(9000, GetLinkProtocol().c_str(), nullptr, SRVNETMGR::FlagNoListen));
    {
        const int before = station.Link().Sends();
        testsupport::WaitingClock clock([&] { return station.Link().Sends() >= before + 2; });
        ASSERT_TRUE(link.Connect(address));
    }
    const std::array<BYTE, 8> salt{0x10, 2, 3, 4, 5, 6, 7, 8};
    for (std::vector<BYTE> message : {testsupport::NetHostPeer::LoginMessage(0x0100007F, 0, salt, 0, kUser, kPassword),
                                      std::vector<BYTE>{160, 3}})
        ASSERT_TRUE(link.Send(address, SRVNETMESSAGE{static_cast<std::uint16_t>(message.size()), message.data()}, 0));
    ASSERT_TRUE(station.WaitFor([&] { return station.Logins().size() == 1 && station.GameplayRequests() == 1; }));
    EXPECT_TRUE(station.Logins()[0].credentialsGood);
    EXPECT_EQ(station.Logins()[0].answer, testsupport::NetHostAnswer::Accept);
    EXPECT_EQ(station.CharacterServer()->GameplayRequests(), 1);
}

TEST_F(MenuConnectTest, LoginFailuresByAnswer) {
    struct Case {
        const char* user;
        const char* password;
        const char* text;
    };
    Start();
    for (const Case& c : {Case{"nobody", kPassword, "User ID not found"},
                          Case{kUser, "wrong", "Incorrect user or password!"}}) {
        ASSERT_TRUE(Settled([&] {
            const std::uint64_t address = peer_->Address();
            return manager_->RequestLogin(&address, c.user, c.password, 0, 0);
        }));
        ASSERT_TRUE(Settled([&] { return manager_->HasError(); })) << c.user;
        EXPECT_FALSE(manager_->IsLoginDone());
        EXPECT_EQ(manager_->GetLastError(), c.text);
        EXPECT_FALSE(manager_->HasError());
    }
    EXPECT_EQ(peer_->Logins().size(), 2u);
    // A later right login on a new connection works.
    ASSERT_TRUE(Settled([&] { return LogIn(); }));
    EXPECT_EQ(peer_->Logins().back().answeredId, 77);
}

// The menu leaves the login server for the chosen world server: it disconnects and asks
// for the next login as soon as the worker takes one again. That login goes ahead with
// its own name and password; the disconnect's wiping of the old ones must not reach them.
TEST_F(MenuConnectTest, ALoginAskedForAsSoonAsADisconnectIsTakenIsCarriedOut) {
    peer_ = std::make_unique<LoginPeer>(PeerOptions());
    ASSERT_TRUE(peer_->IsListening());
    MenuConnectHeldClock clock;
    // Declared after the clock, so it is gone before it.
    auto manager = std::make_unique<MenuConnectMgr>(nullptr, &console_);
    const std::uint64_t address = peer_->Address();
    ASSERT_TRUE(manager->RequestLogin(&address, kUser, kPassword, 0, 0));
    ASSERT_TRUE(Settled([&] { return manager->IsLoginDone() || manager->HasError(); }));
    ASSERT_TRUE(manager->IsLoginDone()) << manager->GetLastError();

    // The menu's poll of the gameplay settings reads the clock under the link's lock; held
    // there, it keeps the worker inside the disconnect, short of dropping the link, while
    // the next login is asked for.
    std::thread menu([&] {
        clock.HoldThisThread();
        manager->PollGameplaySettings();
    });
    const bool holding = Settled([&] { return clock.Holding(); });
    bool asked = false;
    if (holding && manager->RequestDisconnect())
        asked = Settled([&] { return manager->RequestLogin(&address, kUser, kPassword, 0, 0); });
    clock.Release();
    menu.join();
    ASSERT_TRUE(holding);
    ASSERT_TRUE(asked);

    ASSERT_TRUE(Settled([&] { return manager->IsLoginDone() || manager->HasError(); }))
        << "the login was taken but never carried out";
    EXPECT_TRUE(manager->IsLoginDone()) << manager->GetLastError();
    ASSERT_EQ(peer_->Logins().size(), 2u);
    EXPECT_EQ(peer_->Logins()[1].connection, 2);
    EXPECT_EQ(peer_->Logins()[1].password, kPassword);
    manager.reset();
}

TEST_F(MenuConnectTest, NoServerThereFailsToConnect) {
    Start();
    const std::uint64_t nowhere = MakeAddressValue(htonl(INADDR_LOOPBACK), 1);
    ASSERT_TRUE(manager_->RequestLogin(&nowhere, kUser, kPassword, 0, 0));
    ASSERT_TRUE(Settled([&] { return manager_->HasError(); }));
    EXPECT_EQ(manager_->GetLastError(), "Failed to connect to server");
    EXPECT_FALSE(manager_->IsConnected());
}

// A server that takes the connection but never registers: the menu's thread still gets
// its answers at once while the worker waits, and the wait ends after its 10 s.
TEST_F(MenuConnectTest, ASlowServerDoesNotHoldTheMenu) {
    testsupport::LinkPeerOptions options;
    options.openExchange = false;
    testsupport::LinkPeer silent(options);
    ASSERT_TRUE(silent.IsListening());
    std::atomic<bool> asked{false};
    std::atomic<bool> released{false};
    // The worker's sleeps pass at once until the login is asked for, then hold (each at
    // most 2 s) until the test lets them go.
    testsupport::WaitingClock clock([&] { return released.load() || !asked.load(); });
    // Declared after the clock and the peer, so it is gone before them.
    auto manager = std::make_unique<MenuConnectMgr>(nullptr, &console_);
    const std::uint64_t address = silent.Address();
    asked = true;
    ASSERT_TRUE(manager->RequestLogin(&address, kUser, kPassword, 0, 0));
    ASSERT_TRUE(silent.WaitConnected(5000));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(manager->IsConnected());
    EXPECT_FALSE(manager->HasError());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    released = true;
    ASSERT_TRUE(Settled([&] { return manager->HasError(); }));
    EXPECT_EQ(manager->GetLastError(), "Failed to connect to server");
    EXPECT_GE(clock.SleptMs(), 10000u);
}

// A login the server never answers waits up to half a minute; the menu that goes away
// meanwhile (the player quits) must not wait with it.
TEST_F(MenuConnectTest, ALoginWaitingForItsAnswerEndsWithTheWorker) {
    Start();
    peer_->SetSilent(129);  // the login answer
    const std::uint64_t address = peer_->Address();
    ASSERT_TRUE(manager_->RequestLogin(&address, kUser, kPassword, 0, 0));
    ASSERT_TRUE(peer_->WaitLogins(1));
    auto clock = FakeTime();  // from here the half minute never passes by itself
    const auto start = std::chrono::steady_clock::now();
    manager_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// The login request's bytes from a fixed random source and adapter list: the salt,
// the version, the version byte of "kelvara.ver", the hardware address under its
// key, the user name and the scrambled password.
TEST_F(MenuConnectTest, LoginRequestBytes) {
    platform::testing::SetRandomSource([] { return 20261216u; });
    platform::testing::SetAdapters({{"lo", MIB_IF_TYPE_LOOPBACK, {9, 9, 9, 9, 9, 9}},
                                    {"eth0", MIB_IF_TYPE_ETHERNET, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}}});
    testfiles::WriteFile(logs_ / "kelvara.ver", "7\n");
    Start();
    ASSERT_TRUE(LogIn());
    // A new worker draws from the same source again.
    manager_ = std::make_unique<MenuConnectMgr>(nullptr, &console_);
    ASSERT_TRUE(Settled([&] { return LogIn(); }));
    platform::testing::SetRandomSource(nullptr);
    platform::testing::UseHostAdapters();

    const std::vector<std::vector<BYTE>> messages = peer_->Link().Messages();
    ASSERT_GE(messages.size(), 2u);
    const std::vector<BYTE>& sent = messages[0];
    const std::vector<BYTE> golden = {
        132, 128,                                        // type, kind
        0xa4, 0x55, 0x77, 0xe5, 0xcc, 0x75, 0x8f, 0x73,  // salt
        0xad, 0x0b,                                      // version 2989
        '7',                                             // "kelvara.ver"
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                    // reserved
        0xf0, 0x0d,                                      // k = 0xdf, times 16
        0xdf, 0xc5, 0xf4, 0xe3, 0x92, 0x81, 0xdf, 0xdf,  // hardware address ^ k
        6, 0,                                            // user name and NUL
        18, 0,                                           // two bytes per password letter (salt[0] is high)
        'p', 'i', 'l', 'o', 't', 0,
        0x34, 0x4f, 0x68, 0xc1, 0x64, 0xc0, 0xd8, 0x00, 0x8c, 0x61, 0x17, 0x6d, 0x8e, 0x8d, 0x6d, 0x6d, 0xc7, 0x41,
        0};  // padding
    EXPECT_EQ(sent, golden);
    // The same source gives a new worker the same bytes again.
    EXPECT_EQ(messages[1], sent);
    EXPECT_EQ(peer_->Logins()[0].password, kPassword);
    EXPECT_EQ(peer_->Logins()[0].hardware, (std::array<BYTE, 8>{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0, 0}));
}

// A password of up to 63 characters (what the login takes) logs in whatever key the
// salt draws: a key that would scramble it past the 100 bytes the servers accept is
// moved to the narrow form. One that cannot fit at all is refused unsent, never sent
// empty.
TEST_F(MenuConnectTest, LongPasswordsLogInAndOnesThatCannotFitAreRefusedUnsent) {
    const std::string sixty(60, 'x');
    std::string longest(62, 'y');
    longest.push_back('Z');
    const std::string tooLong(101, 'q');
    LoginPeerOptions options = PeerOptions();
    options.accounts = {{"sixty", sixty, 60}, {"longest", longest, 63}, {"toolong", tooLong, 101}};
    Start(options);
    int logins = 0;
    for (const bool wideSalt : {true, false}) {
        // 20261216 draws a first salt byte above the threshold; the real source any.
        if (wideSalt) platform::testing::SetRandomSource([] { return 20261216u; });
        // A worker a login, and the peer takes eight connections in all.
        for (int round = 0; round < (wideSalt ? 2 : 1); ++round) {
            for (const auto& [user, password] : {std::pair<const char*, const std::string*>{"sixty", &sixty},
                                                 std::pair<const char*, const std::string*>{"longest", &longest}}) {
                SCOPED_TRACE(std::string(user) + (wideSalt ? " with a wide salt" : " with a random salt"));
                manager_ = std::make_unique<MenuConnectMgr>(nullptr, &console_);
                ASSERT_TRUE(Settled([&] { return LogIn(user, password->c_str()); })) << manager_->GetLastError();
                ++logins;
                EXPECT_EQ(peer_->Logins().back().password, *password);
                EXPECT_GT(peer_->Logins().back().answeredId, 0);
            }
        }
        platform::testing::SetRandomSource(nullptr);
    }
    EXPECT_EQ(static_cast<int>(peer_->Logins().size()), logins);
    EXPECT_TRUE(peer_->Malformed().empty());

    manager_ = std::make_unique<MenuConnectMgr>(nullptr, &console_);
    const std::uint64_t address = peer_->Address();
    ASSERT_TRUE(manager_->RequestLogin(&address, "toolong", tooLong.c_str(), 0, 0));
    ASSERT_TRUE(Settled([&] { return manager_->HasError(); }));
    EXPECT_FALSE(manager_->IsLoginDone());
    EXPECT_EQ(manager_->GetLastError(), "Password too long");
    EXPECT_EQ(static_cast<int>(peer_->Logins().size()), logins) << "nothing sent";
}

// Every account request carries the account id and the key; the two list requests put
// the whole length K + 12 in the key field, the others K.
TEST_F(MenuConnectTest, AccountRequestKeyFields) {
    Start();
    ASSERT_TRUE(LogIn());
    ASSERT_TRUE(manager_->RequestServerList());
    ASSERT_TRUE(Settled([&] { return manager_->IsServerListReady(); }));
    ASSERT_TRUE(manager_->RequestCharacterList());
    ASSERT_TRUE(Settled([&] { return manager_->IsCharacterListReady(); }));
    ASSERT_TRUE(manager_->RequestNameCheck("Free"));
    ASSERT_TRUE(Settled([&] { return manager_->GetNameCheckResult(); }));
    ASSERT_TRUE(Settled([&] { return manager_->RequestDeleteCharacter(2); }));
    ASSERT_TRUE(Settled([&] { return manager_->IsDeleteDone(); }));
    ASSERT_TRUE(Settled([&] { return manager_->CreateCharacter(1, "Neo", 0, 0, 0, 0, nullptr, nullptr); }));
    ASSERT_TRUE(Settled([&] { return manager_->IsCreateDone(); }));

    const std::vector<BYTE> key = {0x10, 0x20, 0x30, 0x40, 0x50};
    const std::size_t k = key.size();
    struct Expected {
        BYTE code;
        std::size_t keyField;
        std::size_t total;
    };
    const Expected expected[] = {{1, k + 12, k + 12}, {6, k + 12, k + 12}, {5, k, k + 4 + 13},
                                 {3, k, k + 12},      {7, k, 59 + k + 4}};
    const std::vector<testsupport::AccountRecord> requests = peer_->AccountRequests();
    ASSERT_EQ(requests.size(), std::size(expected));
    const std::vector<std::vector<BYTE>> messages = peer_->Link().Messages();
    ASSERT_EQ(messages.size(), 1 + std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(requests[i].code, expected[i].code);
        EXPECT_EQ(requests[i].accountId, 77);
        EXPECT_EQ(requests[i].keyField, expected[i].keyField) << int(expected[i].code);
        EXPECT_EQ(requests[i].key, key);
        EXPECT_EQ(messages[1 + i].size(), expected[i].total) << int(expected[i].code);
    }
    EXPECT_EQ(requests[3].body, (std::vector<BYTE>{2}));
    EXPECT_FALSE(peer_->Characters()[2].has_value());
}

TEST_F(MenuConnectTest, BadlyBlankedNamesAreRefusedUnsent) {
    Start();
    ASSERT_TRUE(LogIn());
    for (const char* name : {" Ann", "Ann ", "An  n", " "}) {
        ASSERT_TRUE(Settled([&] { return manager_->RequestNameCheck(name); })) << name;
        ASSERT_TRUE(Settled([&] { return manager_->HasError(); })) << name;
        EXPECT_FALSE(manager_->GetNameCheckResult());
        EXPECT_EQ(manager_->GetLastError(), "Invalid char name, please choose another");
    }
    EXPECT_TRUE(peer_->AccountRequests().empty());
    // One blank inside is fine; a name in use comes back as such.
    ASSERT_TRUE(Settled([&] { return manager_->RequestNameCheck("An n"); }));
    ASSERT_TRUE(Settled([&] { return manager_->GetNameCheckResult(); }));
    ASSERT_TRUE(Settled([&] { return manager_->RequestNameCheck("Taken"); }));
    ASSERT_TRUE(Settled([&] { return manager_->HasError(); }));
    EXPECT_FALSE(manager_->GetNameCheckResult());
    EXPECT_EQ(manager_->GetLastError(), "Char name already in use!");
    EXPECT_EQ(peer_->AccountRequests().size(), 2u);
}

TEST_F(MenuConnectTest, FiveCharactersInFourSlots) {
    LoginPeerOptions options = PeerOptions();
    options.characters = {Character(1, "A"), Character(2, "B"), Character(3, "C"), Character(4, "D"),
                          Character(5, "E")};
    Start(options);
    ASSERT_TRUE(LogIn());
    ASSERT_TRUE(manager_->RequestCharacterList());
    ASSERT_TRUE(Settled([&] { return manager_->IsCharacterListReady(); }));
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(manager_->GetCharacterName(slot), std::string(1, static_cast<char>('A' + slot)));
    EXPECT_FALSE(manager_->GetCharacterName(4).has_value());
    MenuCharacterSlot info;
    EXPECT_FALSE(manager_->GetCharacterInfo(4, info));
}

TEST_F(MenuConnectTest, DeleteByResultCode) {
    Start();
    ASSERT_TRUE(LogIn());
    // Code 0 without text.
    peer_->ReplaceNextAnswer(0, "");
    ASSERT_TRUE(manager_->RequestDeleteCharacter(0));
    ASSERT_TRUE(Settled([&] { return manager_->HasError(); }));
    EXPECT_FALSE(manager_->IsDeleteDone());
    EXPECT_EQ(manager_->GetLastError(), "Unkown error");
    // Code 4 with its text.
    peer_->ReplaceNextAnswer(4, "Character is busy");
    ASSERT_TRUE(Settled([&] { return manager_->RequestDeleteCharacter(0); }));
    ASSERT_TRUE(Settled([&] { return manager_->HasError(); }));
    EXPECT_EQ(manager_->GetLastError(), "Character is busy");
    // Code 1 (the peer carried out the two deletes it answered otherwise).
    ASSERT_TRUE(Settled([&] { return manager_->RequestDeleteCharacter(2); }));
    ASSERT_TRUE(Settled([&] { return manager_->IsDeleteDone(); }));
    EXPECT_FALSE(manager_->HasError());
    EXPECT_FALSE(peer_->Characters()[2].has_value());
}

// Code 7 is no answer at all: the wait runs on until its 30 s are up.
TEST_F(MenuConnectTest, AResultOfCodeSevenIsIgnored) {
    Start();
    ASSERT_TRUE(LogIn());
    auto clock = FakeTime();
    peer_->ReplaceNextAnswer(7, "later");
    ASSERT_TRUE(manager_->RequestDeleteCharacter(0));
    ASSERT_TRUE(Settled([&] { return peer_->Answers().size() >= 2; }));
    clock->AdvanceMs(29000);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // lets the worker read the answer
    EXPECT_FALSE(manager_->HasError());
    EXPECT_FALSE(manager_->IsDeleteDone());
    clock->AdvanceMs(1500);
    ASSERT_TRUE(Settled([&] { return manager_->HasError(); }));
    EXPECT_EQ(manager_->GetLastError(), "Delete char request failed, timed out");
}

// Each request against a server that never answers it: its own text after 30 s.
TEST_F(MenuConnectTest, RequestsTimeOut) {
    struct Case {
        BYTE silentKind;
        int request;  // 0 servers, 1 characters, 2 delete, 3 name, 4 create, 5 gameplay settings
        const char* text;
    };
    const Case cases[] = {{131, 0, "Server list request failed, timed out"},
                          {133, 1, "Char list request failed, timed out"},
                          {134, 2, "Delete char request failed, timed out"},
                          {134, 3, "Char name check request failed, timed out"},
                          {134, 4, "Create char request failed, timed out"},
                          {160, 5, "Server list request failed, timed out"}};
    for (const Case& c : cases) {
        Start();
        ASSERT_TRUE(LogIn());
        peer_->SetSilent(c.silentKind);
        auto clock = FakeTime();
        const std::size_t before = peer_->Link().Messages().size();
        bool started = false;
        switch (c.request) {
        case 0: started = manager_->RequestServerList(); break;
        case 1: started = manager_->RequestCharacterList(); break;
        case 2: started = manager_->RequestDeleteCharacter(1); break;
        case 3: started = manager_->RequestNameCheck("Quiet"); break;
        case 4: started = manager_->CreateCharacter(1, "Quiet", 0, 0, 0, 0, nullptr, nullptr); break;
        default:
            manager_->PollGameplaySettings();
            started = manager_->RequestGameplaySettings();
            break;
        }
        ASSERT_TRUE(started) << c.text;
        if (c.request == 5) {
            // The worker sends nothing that marks the start of this wait: time moves on until it ends.
            ASSERT_TRUE(Settled([&] {
                clock->AdvanceMs(1000);
                return manager_->HasError();
            }));
        } else {
            // The wait starts before the request goes out.
            ASSERT_TRUE(Settled([&] { return peer_->Link().Messages().size() > before; }));
            clock->AdvanceMs(29000);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_FALSE(manager_->HasError()) << c.text;
            clock->AdvanceMs(1500);
            ASSERT_TRUE(Settled([&] { return manager_->HasError(); })) << c.text;
        }
        EXPECT_EQ(manager_->GetLastError(), c.text);
        clock.reset();
        manager_.reset();
        peer_.reset();
    }
}

TEST_F(MenuConnectTest, LoginTimesOutWithoutAnAnswer) {
    LoginPeerOptions options = PeerOptions();
    Start(options);
    peer_->SetSilent(129);
    const std::uint64_t address = peer_->Address();
    ASSERT_TRUE(manager_->RequestLogin(&address, kUser, kPassword, 0, 0));
    ASSERT_TRUE(Settled([&] { return !peer_->Logins().empty(); }));
    auto clock = FakeTime();
    clock->AdvanceMs(29000);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(manager_->HasError());
    clock->AdvanceMs(1500);
    ASSERT_TRUE(Settled([&] { return manager_->HasError(); }));
    EXPECT_FALSE(manager_->IsLoginDone());
    EXPECT_EQ(manager_->GetLastError(), "Connection failed, connected but auth timed out");
}

// A server list that announces more than 1000 servers empties the list; it never
// counts as received, so the request ends by its time limit.
TEST_F(MenuConnectTest, AServerListOverAThousandIsEmptied) {
    Start();
    ASSERT_TRUE(LogIn());
    ASSERT_TRUE(manager_->RequestServerList());
    ASSERT_TRUE(Settled([&] { return manager_->IsServerListReady(); }));
    ASSERT_EQ(manager_->GetServerCount(), 2);
    peer_->SetSilent(131);
    auto clock = FakeTime();
    const std::size_t before = peer_->Link().Messages().size();
    ASSERT_TRUE(manager_->RequestServerList());
    ASSERT_TRUE(Settled([&] { return peer_->Link().Messages().size() > before; }));
    std::vector<BYTE> many = {131, 131, 0xE9, 0x03, 14, 0};  // 1001 entries of 14 bytes
    for (int i = 0; i < 1001; ++i) many.insert(many.end(), {127, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(peer_->SendMessage(many));
    clock->AdvanceMs(30500);
    ASSERT_TRUE(Settled([&] { return manager_->HasError(); }));
    EXPECT_EQ(manager_->GetLastError(), "Server list request failed, timed out");
    EXPECT_FALSE(manager_->IsServerListReady());
    EXPECT_EQ(manager_->GetServerCount(), 0);
}

TEST_F(MenuConnectTest, RequestsAreRefusedWhileOneRunsOrWithoutALogin) {
    Start();
    EXPECT_FALSE(manager_->RequestServerList());  // no login address
    EXPECT_FALSE(manager_->RequestNameCheck("A"));
    ASSERT_TRUE(LogIn());
    auto clock = FakeTime();
    peer_->SetSilent(160);
    ASSERT_TRUE(manager_->RequestGameplaySettings());  // stays the request while it waits
    EXPECT_FALSE(manager_->RequestServerList());
    EXPECT_FALSE(manager_->RequestCharacterList());
    EXPECT_FALSE(manager_->RequestDeleteCharacter(0));
    EXPECT_FALSE(manager_->CreateCharacter(1, "X", 0, 0, 0, 0, nullptr, nullptr));
    // Nothing marks the start of this wait, so time moves on until it ends.
    ASSERT_TRUE(Settled([&] {
        clock->AdvanceMs(1000);
        return manager_->HasError();
    }));
    EXPECT_EQ(manager_->GetLastError(), "Server list request failed, timed out");
    EXPECT_TRUE(Settled([&] { return manager_->RequestServerList(); }));
}

// A peer that goes away: the next request finds the link lost, and every request
// after it fails at once with the worker's own text.
TEST_F(MenuConnectTest, ALostLinkFailsLaterRequests) {
    Start();
    ASSERT_TRUE(LogIn());
    peer_->Close();
    ASSERT_TRUE(Settled([&] { return manager_->RequestServerList(); }));
    ASSERT_TRUE(Settled([&] { return manager_->HasError(); }));
    // Found lost while waiting for the answer, or already when the request began.
    const std::string first = manager_->GetLastError();
    EXPECT_TRUE(first == "Not connected, please reconnect" || first == "CONNMGR : request server info, but not connected")
        << first;
    EXPECT_FALSE(manager_->IsConnected());
    struct Case {
        int request;
        const char* text;
    };
    for (const Case& c : {Case{0, "CONNMGR : request char info, but not connected"},
                          Case{1, "CONNMGR : request delete char, but not connected"},
                          Case{2, "CONNMGR : check char name, but not connected"},
                          Case{3, "CONNMGR : request server info, but not connected"}}) {
        ASSERT_TRUE(Settled([&] {
            return c.request == 0   ? manager_->RequestCharacterList()
                   : c.request == 1 ? manager_->RequestDeleteCharacter(1)
                   : c.request == 2 ? manager_->RequestNameCheck("Ann")
                                    : manager_->RequestServerList();
        }));
        ASSERT_TRUE(Settled([&] { return manager_->HasError(); })) << c.text;
        EXPECT_EQ(manager_->GetLastError(), c.text);
    }
    EXPECT_FALSE(manager_->IsServerListReady());
    EXPECT_FALSE(manager_->IsCharacterListReady());
}

// Answers cut inside and after their frame header and held back still arrive whole.
TEST_F(MenuConnectTest, SplitAndDelayedAnswers) {
    Start();
    peer_->SetAnswerCuts({1, 3, 9}, 5);
    peer_->SetAnswerDelayMs(30);
    ASSERT_TRUE(LogIn());
    ASSERT_TRUE(manager_->RequestCharacterList());
    ASSERT_TRUE(Settled([&] { return manager_->IsCharacterListReady(); }));
    EXPECT_EQ(manager_->GetCharacterName(0), "Ann");
}

}  // namespace
