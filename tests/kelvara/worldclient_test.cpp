// The world client's construction and release, its frame with the pacing, the keys,
// the connection failure, the session state machine with the sync, and the connection
// events, on the installed sample world with the real engine (headless) and a session
// manager that records what it is asked.
#include "kelvara/worldclient.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gamebase/worldmgr.h"
#include "host/frametick.h"
#include "host/hostcontext.h"
#include "host/objectlog.h"
#include "net/scorelist.h"
#include "net/wsappmgr.h"
#include "terminal/icvsterminalsystem.h"
#include "tests/kelvara/worldclienttest.h"
#include "worldactor/shot/damageinfo.h"
#include "tests/support/hudconsole.h"

namespace {

using namespace worldclienttest;
using testsupport::SentMessage;

// The first octet sits in the lowest byte: read from the low end, the bytes are 7F, 00, 00, 01.
// The join test expects this number unchanged as the join's address, so no step in between may
// swap its bytes.
constexpr std::uint32_t worldclient_test_ServerIp = 0x0100007F;  // 127.0.0.1
constexpr std::uint32_t worldclient_test_ServerPort = 4000;

// Type 2 in byte 0 and the clock time in bytes 1 to 4. The sync test expects one of these directly
// behind each sync request, carrying the time of the step that sent it.
std::vector<BYTE> worldclient_test_TimeRequest(std::uint32_t now) {
    std::vector<BYTE> bytes(5, 0);
    bytes[0] = 2;
    PutU32(bytes, 1, now);
    return bytes;
}

// What was sent but the player's own movement updates (type 22), which its frames send
// on a client whatever the session does.
std::vector<SentMessage> worldclient_test_WithoutMovement(const std::vector<SentMessage>& sent) {
    std::vector<SentMessage> kept;
    // The order of the conditions matters: an empty message is kept before bytes[0] is looked at,
    // and the size is checked before bytes[3]. A message of type 21 is dropped only if its fourth
    // byte is 76; other messages of that type stay in the comparison.
    for (const SentMessage& message : sent)
        // Movement, and the custom channel mask the HUD's chat channel window sends every 10 s.
        if (message.bytes.empty() ||
            (message.bytes[0] != 22 && !(message.bytes.size() >= 4 && message.bytes[0] == 21 && message.bytes[3] == 76)))
            kept.push_back(message);
    return kept;
}

// Builds the whole record that FakeSession is expected to hold for a message to the server. Tests
// compare complete records, so the fixed fields are checked along with the bytes. The flags differ
// by message: 3 for the sync and time requests, 6 for the requests of type 24.
SentMessage worldclient_test_ToServer(std::vector<BYTE> bytes, std::uint16_t flags) {
    return SentMessage{{255}, true, std::move(bytes), 0, flags};
}

// The search goes on one character behind the last match, not behind its end, so overlapping
// matches would each count. The logs keep growing during a test, which is why callers compare
// counts instead of only looking for a line.
int worldclient_test_Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Type 22 without a player interface; its end is noted.
bool g_worldclient_test_PlainGone = false;

// An actor that can be made and put in a world but offers no player interface, so the client gets
// past the making and fails at the query. The flag is set by the destructor and never cleared
// here; a test must clear it before each construction it wants to judge.
class PlainActor : public BASEWORLDACTOR {
public:
    explicit PlainActor(HOSTCONTEXT* context) : BASEWORLDACTOR(context) {}
    ~PlainActor() override { g_worldclient_test_PlainGone = true; }
};

// The id, record and time are ignored, because the test that uses this only cares that an actor of
// type 22 came into being and was deleted again.
COMPONENT* worldclient_test_MakePlain(HOSTCONTEXT* context, std::uint32_t, std::int32_t, const std::byte*, float) {
    return new PlainActor(context);
}

constexpr auto worldclient_test_PlainCreator = testsupport::PlayerCreator<22, worldclient_test_MakePlain>;

// Type 22 as the moving stand-in that also writes down the messages it is sent.
std::vector<std::uint32_t>* g_worldclient_test_PlayerMessages = nullptr;
// Both pointers are null unless a test is recording. They point at that test's local vectors, so
// they must be null again before those vectors go out of scope; the player can live on longer than
// they do.
std::vector<std::vector<BYTE>>* g_worldclient_test_PlayerData = nullptr;

// Behaves as the ordinary player of these tests, but notes each message before handing it on, so
// recording does not change what the client sees.
class TellingPlayer : public WORLDCTRLPLAYER {
public:
    using WORLDCTRLPLAYER::WORLDCTRLPLAYER;
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        if (g_worldclient_test_PlayerMessages) g_worldclient_test_PlayerMessages->push_back(id);
        // The bytes are copied now because the sender's buffer need not outlive the call. Null
        // data or a size of zero or less is noted as an empty entry, so with both vectors set,
        // entry i of the data always belongs to entry i of the ids.
        if (g_worldclient_test_PlayerData) {
            const auto* bytes = static_cast<const BYTE*>(data);
            g_worldclient_test_PlayerData->push_back(bytes && size > 0 ? std::vector<BYTE>(bytes, bytes + size)
                                                                       : std::vector<BYTE>{});
        }
        return WORLDCTRLPLAYER::Receive(id, size, data);
    }
};

COMPONENT* worldclient_test_MakeTelling(HOSTCONTEXT* context, std::uint32_t id, std::int32_t size,
                                        const std::byte* data, float time) {
    return new TellingPlayer(context, id, STANDINRECORD(data, static_cast<std::size_t>(size)), time, 1);
}

constexpr auto worldclient_test_TellingCreator = testsupport::PlayerCreator<22, worldclient_test_MakeTelling>;

// The player's world actor, whose id the sync sets.
class NetworkPart : public BASEWORLDACTOR {
public:
    explicit NetworkPart(HOSTCONTEXT* context) : BASEWORLDACTOR(context) {}
};

// A session whose failing join leaves the given cause, as the session layer's does.
class CausingSession : public FakeSession {
public:
    bool JoinProxySession(NETMESSAGEOBJECT* receiver, DWORD address, DWORD port, int localPort, const BYTE* data,
                          BYTE length, std::uint16_t flags) override {
        // The base runs first, so the join is recorded and its result decided as usual. Only then
        // is the cause left behind; a join that succeeds resets it to None, whatever the test has
        // set.
        const bool joined = FakeSession::JoinProxySession(receiver, address, port, localPort, data, length, flags);
        lastJoinFailure = joined ? JoinFailure::None : cause;
        return joined;
    }
    JoinFailure cause = JoinFailure::None;
};

// The tests put the client into a state by writing its members directly and then run a single step
// or frame. That keeps each test to one transition, but it also means a test must set every member
// its transition reads.
class WorldClientCoreTest : public WorldClientSampleTest {
protected:
    // The NetHost has accepted the client and named the world server and the token.
    void Accepted(std::uint16_t sessionState) {
        // Attempts, the state clock, the sync flags and syncRequestSent are left as they are.
        // Tests that depend on them set them after this call.
        client->netHostState = WORLDCLIENT::NetHostAccepted;
        client->sessionState = sessionState;
        // The port goes in the upper 32 bits and the address in the lower: 4000 is 0xFA0, which
        // gives 0x00000FA00100007F. The port is widened to 64 bits first, since shifting a 32-bit
        // value by 32 is undefined.
        client->joinAddress = std::uint64_t{worldclient_test_ServerPort} << 32 | worldclient_test_ServerIp;
        client->worldServerAddress = client->joinAddress;
        client->proxyToken = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
        // Four different bytes, so a message shows their order: the sync request is expected to
        // carry 04 03 02 01, the lowest byte first.
        client->clientId = 0x01020304;
        session.localStation = 7;
    }
    // A frame whose NetHost link is open and quiet.
    void OpenNetHost() {
        client->netHost = ConnectedNetHostLink();
        // A failing ASSERT leaves only this helper, not the test that called it. The test would
        // then go on without a link, so this failure is the one to read first.
        ASSERT_NE(client->netHost, nullptr);
        client->netHostAddress = netHostPeer->Address();
    }
    // Runs one step that is expected to throw and returns the text thrown, ready to be compared
    // with Failed().
    std::string StepFails() {
        return Throws([this] { client->ProcessNetHostUDPProxyConnect(); });
    }
    // The reason may bring the same prefix with it, and then it appears twice: "WORLDCLIENT :
    // Connection failed : WORLDCLIENT : CTRLPlayer Init Failed". A reason such as "Connection
    // aborted" has none of its own.
    static std::string Failed(const std::string& text) { return "WORLDCLIENT : Connection failed : " + text; }
    // The texts the owner was handed with local message 1012.
    std::vector<std::string> OwnerTexts() const {
        std::vector<std::string> texts;
        for (const auto& r : owner.received) {
            // The payload is the address of the text, not its characters, so a message of another
            // size cannot be read as one. The text itself must still exist when this is called,
            // which is after the client has thrown.
            if (r.id != WORLDCLIENT::FailedMessage || r.bytes.size() != sizeof(const char*)) continue;
            const char* text = nullptr;
            std::memcpy(&text, r.bytes.data(), sizeof text);
            texts.emplace_back(text ? text : "");
        }
        return texts;
    }
};

// --- construction and release

TEST_F(WorldClientCoreTest, TheConstructorCopiesTheRecordAndStartsEveryState) {
    // The host's record is neither server nor client here, so the 1 in isClient found further down
    // must have been set by the client in a record of its own.
    context_.isServer = 0;
    context_.isClient = 0;
    // Read before the construction and compared for equality afterwards, so the test also requires
    // that constructing the client lets no clock time pass.
    const std::uint32_t now = GetTimeMs();
    Construct();
    ASSERT_NE(client, nullptr);
    EXPECT_NE(InitLog().find("WorldClient: Initialization . . .\n"), std::string::npos);

    EXPECT_EQ(client->netHostAddress, netHostAddress);
    EXPECT_EQ(client->userName, userName);
    EXPECT_EQ(client->password, password);
    // The addresses are compared, not the characters. The client overwrites its password when it
    // is released, and with a buffer of its own that cannot reach the caller's string.
    EXPECT_NE(client->password.data(), password.data()) << "a copy of its own";
    EXPECT_EQ(client->localPort, 0u) << "the record's 5555 is not used";
    EXPECT_EQ(client->characterSlot, CharacterSlot);
    EXPECT_EQ(client->owner, &owner);

    EXPECT_EQ(client->GetNetHostState(), WORLDCLIENT::NetHostConnecting);
    EXPECT_EQ(client->GetSessionState(), WORLDCLIENT::SessionJoin);
    EXPECT_EQ(client->stateClock, now);
    EXPECT_EQ(client->commandIdClock, now);
    EXPECT_EQ(client->GetSyncFlags(), WORLDCLIENT::SyncStart);
    EXPECT_EQ(client->GetCommandIdAwaited(), -1);
    EXPECT_EQ(client->GetCurrentWorldId(), -1);
    EXPECT_EQ(client->GetContext()->isServer, 0);
    EXPECT_EQ(client->GetContext()->isClient, 1);
    EXPECT_NE(client->GetAppState(), nullptr);
    EXPECT_NE(client->GetScoreList(), nullptr);
    EXPECT_TRUE(client->initialised);
    EXPECT_FALSE(client->characterInfoReceived) << "hidden until the first character information";
    EXPECT_TRUE(client->GetWorldChange().committed) << "until the first world is loaded";

    // An empty world, and the host's record points at it.
    ASSERT_NE(client->GetWorld(), nullptr);
    EXPECT_EQ(context_.worldManager, client->GetWorld());
    EXPECT_FALSE(client->GetWorld()->IsLoadedFromFile());

    // The controlled player: type 22 from a 40-byte zeroed record, in the world.
    auto* player = dynamic_cast<WORLDCTRLPLAYER*>(client->GetContext()->controlledActor);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(client->GetPlayerInterface(), static_cast<CTRLACTOR*>(player));
    ASSERT_TRUE(player->GetArgs().record.has_value());
    EXPECT_EQ(*player->GetArgs().record, std::vector<std::byte>(40));
    EXPECT_TRUE(player->IsInWorld());
    // Entered, it is in the world's table, which moves it each frame; the client owns it.
    EXPECT_EQ(client->GetWorld()->GetActor(player->GetId()), player);
    ASSERT_NE(client->terminal, nullptr);
    EXPECT_EQ(client->terminal->GetContext(), client->GetContext());

    EXPECT_TRUE(TheHost().Of(WORLDCLIENT::EndedMessage).empty());
    // An orderly end clears the host's pointer to the world, so it is not left pointing at a
    // deleted one. The owner gets no message, unlike after a connection failure.
    client.reset();
    EXPECT_EQ(context_.worldManager, nullptr);
    EXPECT_TRUE(owner.received.empty());
}

TEST_F(WorldClientCoreTest, ThePlayerIsToldOfTheTerminalSystem) {
    static constexpr CREATORMAKER kMakers[] = {worldclient_test_TellingCreator, MakeInterfaceCreator};
    testsupport::ScopedRegistry telling{kMakers};
    std::vector<std::uint32_t> ids;
    std::vector<std::vector<BYTE>> data;
    // Recording covers the construction alone. The pointers are cleared right after it, so nothing
    // the player receives later, its end included, is written to the local vectors.
    g_worldclient_test_PlayerMessages = &ids;
    g_worldclient_test_PlayerData = &data;
    Construct();
    g_worldclient_test_PlayerMessages = nullptr;
    g_worldclient_test_PlayerData = nullptr;
    ASSERT_NE(client, nullptr);
    // The whole list is compared: the terminal system must be the only message the player gets
    // while the client is constructed. Its 8 bytes are the pointer to the client's own terminal.
    ASSERT_EQ(ids, std::vector<std::uint32_t>{CtrlMessage::TerminalSystem});
    ASSERT_EQ(data[0].size(), 8u);
    ICVSTERMINALSYSTEM* told = nullptr;
    std::memcpy(&told, data[0].data(), sizeof told);
    EXPECT_EQ(told, client->terminal);
}

TEST_F(WorldClientCoreTest, GlobalChatFollowsTheConsoleVariable) {
    // The negative value and the 2 settle the rule: the chat is shown for values greater than 0,
    // not for every value other than 0. The variable is set before the construction because no
    // frame runs between that and the check.
    for (const double value : {0.0, 1.0, -1.0, 2.0}) {
        SCOPED_TRACE(value);
        parser.SetVariable("ctrl_globalchat", value);
        Construct();
        EXPECT_EQ(client->IsGlobalChatShown(), value > 0);
        client.reset();
    }
}

// Covers the two ways to end up without a player: nothing can make type 22, or what was made is
// not a player. The constructor throws in both, so no destructor of the client will run and it
// must clean up by itself what it has already set up.
TEST_F(WorldClientCoreTest, WithoutAControlledPlayerTheConnectionFailsAndNothingIsLeft) {
    struct Case {
        const char* name;
        std::vector<CREATORMAKER> makers;
        const char* text;
        bool plainMade;
    };
    const Case cases[] = {
        {"nothing makes type 22", {MakeInterfaceCreator}, "WORLDCLIENT : CTRLPlayer Init Failed", false},
        {"type 22 has no player interface",
         {worldclient_test_PlainCreator, MakeInterfaceCreator},
         "WORLDCLIENT : CTRLPlayer Query Interface Failed",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScopedRegistry only{c.makers};
        // The flag, the owner's messages, the printed lines and the count of closes are shared by
        // the cases. Without clearing them the second case could pass on what the first one left.
        g_worldclient_test_PlainGone = false;
        owner.received.clear();
        testsupport::ClearPrinted(console);
        session.closes = 0;
        EXPECT_EQ(Fails(), Failed(c.text));
        // In the first case no actor is made and the flag must stay false. In the second the actor
        // exists when the query fails, and its destructor must have run by the time the exception
        // arrives.
        EXPECT_EQ(g_worldclient_test_PlainGone, c.plainMade) << "the actor made is deleted";
        EXPECT_EQ(OwnerTexts(), std::vector<std::string>{c.text});
        EXPECT_TRUE(Printed(std::string("Connection failed ") + c.text));
        EXPECT_EQ(context_.worldManager, nullptr) << "the empty world is released";
        EXPECT_EQ(session.closes, 1);
        EXPECT_TRUE(TheHost().Of(WORLDCLIENT::EndedMessage).empty()) << "the client never existed";
    }
}

// The registry has no maker for type 22. If the client tried to make a player all the same, the
// construction would fail with "CTRLPlayer Init Failed", so getting a client at all is part of the
// proof.
TEST_F(WorldClientCoreTest, OnAServerNoControlledPlayerIsMade) {
    static constexpr CREATORMAKER kMakers[] = {MakeInterfaceCreator};
    testsupport::ScopedRegistry noPlayers{kMakers};
    context_.isServer = 1;
    Construct();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->GetPlayerInterface(), nullptr);
    EXPECT_EQ(client->GetContext()->controlledActor, nullptr);
    EXPECT_EQ(client->GetContext()->isServer, 0) << "its own record is a client's";
    EXPECT_NE(client->terminal, nullptr);
    client.reset();
    context_.isServer = 0;
}

TEST_F(WorldClientCoreTest, TheEndReleasesBothLinksThePlayerAndTheWorldWipesThePasswordAndTellsTheHost) {
    Construct();
    ASSERT_NE(client, nullptr);
    OpenNetHost();
    session.Open();
    // Constructing a damage record with logging on is what opens the damage log. The log is
    // reached through a static getter and not through the client, so the test opens it here to
    // give the release something to close.
    HOSTCONTEXT logging{};
    logging.damageLog = 1;
    const DAMAGEINFO opening(&logging, nullptr, 0, 0, 1.0f, 0, DAMAGEINFO::TypeDirect, 0);
    ASSERT_NE(DAMAGEINFO::GetLog(), nullptr);
    ASSERT_TRUE(DAMAGEINFO::GetLog()->open);
    auto* player = dynamic_cast<WORLDCTRLPLAYER*>(client->GetContext()->controlledActor);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->IsInWorld());
    // The address of the characters is noted before the release so the same memory can be looked
    // at afterwards. An empty string alone would not show that the characters were overwritten.
    // The check relies on the emptied string keeping its buffer.
    const char* kept = client->password.data();
    const std::size_t length = client->password.size();
    ASSERT_GT(length, 15u) << "not in the string's own buffer";

    client->Release();
    EXPECT_EQ(client->netHost, nullptr);
    EXPECT_TRUE(netHostPeer->WaitRemoteClosed()) << "the NetHost link is closed";
    EXPECT_EQ(session.closes, 1);
    EXPECT_FALSE(session.IsSessionOpen());
    EXPECT_EQ(client->GetPlayerInterface(), nullptr);
    EXPECT_EQ(client->GetContext()->controlledActor, nullptr);
    EXPECT_EQ(client->GetWorld(), nullptr);
    EXPECT_EQ(context_.worldManager, nullptr);
    EXPECT_EQ(client->terminal, nullptr);
    EXPECT_EQ(client->GetScoreList(), nullptr);
    EXPECT_EQ(client->GetAppState(), nullptr);
    EXPECT_EQ(DAMAGEINFO::GetLog(), nullptr) << "the damage log is closed";
    EXPECT_TRUE(client->password.empty());
    for (std::size_t i = 0; i < length; ++i) EXPECT_EQ(kept[i], '\0') << i;
    EXPECT_TRUE(TheHost().Of(WORLDCLIENT::EndedMessage).empty()) << "only the end says so";

    // The destructor now meets a client that is already released. It must not release again, so
    // the closes stay at 1, but it still tells the host of the end exactly once, with a single
    // byte 1.
    client.reset();
    const auto ended = TheHost().Of(WORLDCLIENT::EndedMessage);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].size, 1u);
    EXPECT_EQ(ended[0].bytes, std::vector<BYTE>{1});
    EXPECT_EQ(session.closes, 1) << "released once";
}

TEST_F(WorldClientCoreTest, ThePasswordReachesNoLogAndNoConsole) {
    Construct();
    ASSERT_NE(client, nullptr);
    // A failure is provoked because it writes to the console and to the owner. The logs are
    // searched only after the client has ended, so the lines of its construction, failure and
    // release are all covered.
    Throws([this] { client->ConnectionFailed("Connection aborted"); });
    client.reset();
    for (const std::string& line : testsupport::PrintedLines(console)) EXPECT_EQ(line.find(password), std::string::npos) << line;
    EXPECT_EQ(InitLog().find(password), std::string::npos);
    EXPECT_EQ(ErrorLog().find(password), std::string::npos);
}

// --- the connection failure

TEST_F(WorldClientCoreTest, AConnectionFailurePrintsTellsTheOwnerTheTextAndThrows) {
    Construct();
    ASSERT_NE(client, nullptr);
    const char* text = "WORLDCLIENT : connection to nethost lost";
    EXPECT_EQ(Throws([&] { client->ConnectionFailed(text); }), Failed(text));
    EXPECT_TRUE(Printed(std::string("Connection failed ") + text));
    ASSERT_EQ(owner.received.size(), 1u);
    EXPECT_EQ(owner.received[0].id, WORLDCLIENT::FailedMessage);
    EXPECT_EQ(owner.received[0].size, 8u);
    const char* handed = nullptr;
    std::memcpy(&handed, owner.received[0].bytes.data(), sizeof handed);
    // Both sides are plain character pointers, so this compares addresses. The owner therefore has
    // to read or copy the text while it exists.
    EXPECT_EQ(handed, text) << "the text itself, not a copy";

    // Without an owner or a text it still ends the client.
    client->owner = nullptr;
    // A null text becomes an empty reason, so the exception ends right behind the prefix. The
    // owner's count stays at 1 because there is no owner left to tell.
    EXPECT_EQ(Throws([&] { client->ConnectionFailed(nullptr); }), Failed(""));
    EXPECT_EQ(owner.received.size(), 1u);
}

// --- the session state machine

TEST_F(WorldClientCoreTest, StateOneJoinsTheProxySessionWithTheAddressAndTheToken) {
    Construct();
    ASSERT_NE(client, nullptr);
    Accepted(WORLDCLIENT::SessionJoin);
    // Moves the clock away from the time of construction, so that the state clock checked below
    // can only have been set by the join.
    clock.AdvanceMs(100);
    const std::uint32_t now = GetTimeMs();
    client->ProcessNetHostUDPProxyConnect();
    ASSERT_EQ(session.joins.size(), 1u);
    const FakeSession::Join& join = session.joins[0];
    EXPECT_EQ(join.receiver, static_cast<NETMESSAGEOBJECT*>(client.get()));
    // The packed address comes apart again: the lower half 0x0100007F is the address and the upper
    // half 0xFA0 is port 4000. The local port is 0 although the construction record names 5555.
    EXPECT_EQ(join.address, worldclient_test_ServerIp);
    EXPECT_EQ(join.port, worldclient_test_ServerPort);
    EXPECT_EQ(join.localPort, 0);
    EXPECT_EQ(join.token, (std::vector<BYTE>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    EXPECT_EQ(join.flags, 0);
    EXPECT_EQ(client->GetAttempts(), 1);
    EXPECT_EQ(client->GetSessionState(), WORLDCLIENT::SessionConnecting);
    EXPECT_EQ(client->stateClock, now);
    EXPECT_NE(InitLog().find("WorldClient: Joining session . . .\n"), std::string::npos);
    // State 2 waits without joining again.
    client->ProcessNetHostUDPProxyConnect();
    EXPECT_EQ(session.joins.size(), 1u);
}

TEST_F(WorldClientCoreTest, AFailedJoinSaysThePortIsTakenOnlyWhenItIs) {
    using Cause = GAMENETMGR::JoinFailure;
    struct Case {
        Cause cause;
        std::string text;
    };
    // Each cause has a text of its own, and only PortInUse speaks of the port. With None the text
    // stops at "failed", with no colon and no reason behind it.
    const Case cases[] = {
        {Cause::PortInUse, WORLDCLIENT::PortInUseText},
        {Cause::Refused, "WORLDCLIENT : Joining session failed : join refused"},
        {Cause::ConnectionManager, "WORLDCLIENT : Joining session failed : no connection manager"},
        {Cause::SessionDescription, "WORLDCLIENT : Joining session failed : no session description"},
        {Cause::NotInitialised, "WORLDCLIENT : Joining session failed : session layer not initialized"},
        {Cause::Thread, "WORLDCLIENT : Joining session failed : send thread not started"},
        {Cause::None, "WORLDCLIENT : Joining session failed"},
    };
    Construct();
    ASSERT_NE(client, nullptr);
    CausingSession failing;
    failing.joinResult = false;
    // The failing session is a local of this test, while the client belongs to the fixture and
    // lives longer. The fixture's session is therefore put back at the end, before the local one
    // is gone.
    client->context.sessionManager = &failing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Accepted(WORLDCLIENT::SessionJoin);
        client->attempts = 0;
        owner.received.clear();
        failing.cause = c.cause;
        EXPECT_EQ(StepFails(), Failed(c.text));
        EXPECT_EQ(OwnerTexts(), std::vector<std::string>{c.text});
        // A refused join counts as no attempt and leaves the state at SessionJoin; only a join
        // that was started moves on to SessionConnecting.
        EXPECT_EQ(client->GetAttempts(), 0);
        EXPECT_EQ(client->GetSessionState(), WORLDCLIENT::SessionJoin);
    }
    EXPECT_EQ(failing.joins.size(), std::size(cases));
    client->context.sessionManager = &session;
}

TEST_F(WorldClientCoreTest, AJoinWithoutAConnectionFailsAfterFifteenSeconds) {
    Construct();
    ASSERT_NE(client, nullptr);
    Accepted(WORLDCLIENT::SessionJoin);
    client->ProcessNetHostUDPProxyConnect();
    ASSERT_EQ(client->GetSessionState(), WORLDCLIENT::SessionConnecting);
    // One millisecond short of the limit still waits, and the limit itself already fails. The wait
    // runs from the state clock, which the join has just set.
    clock.AdvanceMs(WORLDCLIENT::SessionConnectMs - 1);
    client->ProcessNetHostUDPProxyConnect();
    EXPECT_EQ(client->GetSessionState(), WORLDCLIENT::SessionConnecting);
    EXPECT_EQ(session.closes, 0);
    clock.AdvanceMs(1);
    EXPECT_EQ(StepFails(), Failed("WORLDCLIENT : Connection to worldserver failed"));
    // The started session is closed and the state goes back to the join, so nothing of the failed
    // try is left open.
    EXPECT_EQ(session.closes, 1);
    EXPECT_EQ(client->GetSessionState(), WORLDCLIENT::SessionJoin);
    EXPECT_NE(InitLog().find("WorldServer: Connecting to WorldServer failed!\n"), std::string::npos);
}

// Each period that runs out counts one attempt and restarts the state clock. The link to the
// NetHost survives as long as the count is within MaxReconnectAttempts; the period that takes it
// to 4 ends both links.
TEST_F(WorldClientCoreTest, AReconnectCountsAnAttemptEachFifteenSecondsAndTheFourthEndsBothLinks) {
    Construct();
    ASSERT_NE(client, nullptr);
    OpenNetHost();
    Accepted(WORLDCLIENT::SessionReconnect);
    client->attempts = 0;
    client->stateClock = GetTimeMs();
    const std::string line = "WorldServer: Connecting to worldserver failed!\n";
    for (int attempt = 1; attempt <= WORLDCLIENT::MaxReconnectAttempts; ++attempt) {
        SCOPED_TRACE(attempt);
        // Checked just before and exactly at the end of the period. The two advances add up to one
        // full period, so the rounds stay in step with the state clock restarted in the round
        // before.
        clock.AdvanceMs(WORLDCLIENT::ReconnectPeriodMs - 1);
        client->ProcessNetHostUDPProxyConnect();
        EXPECT_EQ(client->GetAttempts(), attempt - 1);
        clock.AdvanceMs(1);
        client->ProcessNetHostUDPProxyConnect();
        EXPECT_EQ(client->GetAttempts(), attempt);
        EXPECT_EQ(client->stateClock, GetTimeMs());
        EXPECT_EQ(worldclient_test_Count(InitLog(), line), attempt);
        EXPECT_NE(client->netHost, nullptr);
    }
    clock.AdvanceMs(WORLDCLIENT::ReconnectPeriodMs);
    EXPECT_EQ(StepFails(), Failed("WORLDCLIENT : Connection to worldserver failed"));
    EXPECT_EQ(client->GetAttempts(), 4);
    EXPECT_EQ(client->netHost, nullptr) << "the NetHost link goes too";
    EXPECT_EQ(client->GetNetHostState(), WORLDCLIENT::NetHostConnecting);
    EXPECT_TRUE(netHostPeer->WaitRemoteClosed());
}

TEST_F(WorldClientCoreTest, WaitingForTheNextWorldNameFailsAfterFifteenSeconds) {
    Construct();
    ASSERT_NE(client, nullptr);
    Accepted(WORLDCLIENT::SessionWaitWorldName);
    // The wait is measured from the state clock, which Accepted() does not touch, so it is set
    // here by hand.
    client->stateClock = GetTimeMs();
    clock.AdvanceMs(WORLDCLIENT::WorldNameWaitMs - 1);
    client->ProcessNetHostUDPProxyConnect();
    EXPECT_EQ(client->GetSessionState(), WORLDCLIENT::SessionWaitWorldName);
    clock.AdvanceMs(1);
    EXPECT_EQ(StepFails(), Failed("WORLDCLIENT : Request for new world failed"));
    EXPECT_EQ(client->GetSessionState(), WORLDCLIENT::SessionJoin);
    EXPECT_NE(InitLog().find("WorldClient: Receiving new worldname!\n"), std::string::npos);
}

TEST_F(WorldClientCoreTest, ToldToWaitTheStateMachineRestsAndOtherwiseTheProcessStepRunsWhenTheClockMoved) {
    Construct();
    ASSERT_NE(client, nullptr);
    Accepted(WORLDCLIENT::SessionJoin);
    client->netHostState = WORLDCLIENT::NetHostWait;
    // Time passes first, so a process step would be due. That none runs is then the effect of the
    // wait and not of a clock standing still.
    clock.AdvanceMs(5);
    client->ProcessNetHostUDPProxyConnect();
    EXPECT_TRUE(session.joins.empty());
    EXPECT_EQ(client->processedTotal, 0u);

    client->netHostState = WORLDCLIENT::NetHostAccepted;
    // The state is normal and the sync complete, so the only thing left for a call to do is the
    // process step. It runs at most once per clock value, however often the function is called.
    client->sessionState = WORLDCLIENT::SessionNormal;
    client->syncFlags = WORLDCLIENT::SyncAll;
    client->ProcessNetHostUDPProxyConnect();
    EXPECT_EQ(client->processedTotal, 1u);
    EXPECT_EQ(client->lastProcess, GetTimeMs());
    client->ProcessNetHostUDPProxyConnect();
    EXPECT_EQ(client->processedTotal, 1u) << "the clock has not moved";
    clock.AdvanceMs(1);
    client->ProcessNetHostUDPProxyConnect();
    EXPECT_EQ(client->processedTotal, 2u);
    EXPECT_TRUE(session.sent.empty()) << "state 4 sends nothing";
}

// --- the sync

TEST_F(WorldClientCoreTest, TheSyncRequestCarriesTheDescriptionChecksumAndIsResentEveryEightSecondsUntilTheFifthFails) {
    Construct();
    ASSERT_NE(client, nullptr);
    // A world whose description file the test knows: its SHA-1 gives the checksum.
    testfiles::WriteFile(Install() / "worlds/golden.dat", "a world description for the sync request");
    // The checksum comes from the description file of the current world, so the world must be in
    // place before the first step sends the request.
    client->SetWorld(
        std::make_unique<WORLDMGR>(&client->context, "worlds\\test.bsp", nullptr, 0, "worlds\\golden.dat"));
    Accepted(WORLDCLIENT::SessionSync);
    client->attempts = 0;
    const std::uint32_t first = GetTimeMs();
    client->ProcessNetHostUDPProxyConnect();

    // The sum is 0x0AC9, or 2761, sent low byte first as C9 0A; twenty bytes add up to 5100 at
    // most, so two bytes hold it. A change to the text written to golden.dat changes both digest
    // parts and this sum.
    const std::vector<BYTE> request{32,   0x04, 0x03, 0x02, 0x01,  // client id
                                    143,  151,  197,  184,         // digest bytes 0-3
                                    27,   169,  183,  15,          // digest bytes 16-19
                                    0xC9, 0x0A,                    // the sum of the 20 digest bytes
                                    0};
    ASSERT_EQ(worldclient_test_WithoutMovement(session.sent),
              (std::vector<SentMessage>{worldclient_test_ToServer(request, 3),
                                        worldclient_test_ToServer(worldclient_test_TimeRequest(first), 3)}));
    EXPECT_TRUE(client->syncRequestSent);
    EXPECT_EQ(CountPrinted("Sync req send"), 1);

    // A resend carries only the type and the client id, 5 bytes instead of 16; the checksum goes
    // out with the first request alone.
    const std::vector<BYTE> resend{32, 0x04, 0x03, 0x02, 0x01};
    for (int attempt = 1; attempt <= 5; ++attempt) {
        SCOPED_TRACE(attempt);
        session.sent.clear();
        clock.AdvanceMs(WORLDCLIENT::SyncResendMs - 1);
        client->ProcessNetHostUDPProxyConnect();
        EXPECT_TRUE(worldclient_test_WithoutMovement(session.sent).empty());
        clock.AdvanceMs(1);
        // Built after the clock has moved and before the step runs, so the time request expected
        // here holds the time at which the step will send it.
        const std::vector<SentMessage> expected{
            worldclient_test_ToServer(resend, 3),
            worldclient_test_ToServer(worldclient_test_TimeRequest(GetTimeMs()), 3)};
        if (attempt < 5) {
            client->ProcessNetHostUDPProxyConnect();
            EXPECT_EQ(worldclient_test_WithoutMovement(session.sent), expected);
            EXPECT_EQ(client->GetAttempts(), attempt);
            EXPECT_EQ(session.closes, 0);
        } else {
            EXPECT_EQ(StepFails(), Failed("WORLDCLIENT : sync to worldserver failed"));
            EXPECT_EQ(worldclient_test_WithoutMovement(session.sent), expected)
                << "the fifth resend goes out before the end";
            EXPECT_EQ(session.closes, 1);
        }
        // The first request printed the line once before the loop, so after resend n there are n +
        // 1 of them, and 6 after the last.
        EXPECT_EQ(CountPrinted("Sync req send"), attempt + 1);
    }
    EXPECT_NE(InitLog().find("WorldClient: Synchronisation to WorldServer failed!\n"), std::string::npos);
}

TEST_F(WorldClientCoreTest, TheSyncGivesThePlayerTheConnectionIdAndAsksForThePendingCharacterInformation) {
    Construct();
    ASSERT_NE(client, nullptr);
    UseRecordingPlayer();
    NetworkPart network(client->GetContext());
    recording.network = &network;
    Accepted(WORLDCLIENT::SessionSyncAfterLoad);
    client->connectionId = 9;
    client->characterInfoRequestPending = true;
    client->syncFlags = WORLDCLIENT::SyncStart;
    client->ProcessNetHostUDPProxyConnect();
    // The player leaves the world once and enters it once. Worlds are asked for actors by id, so
    // taking on a new id goes together with leaving and entering again.
    EXPECT_EQ(recording.calls, (std::vector<std::string>{"leave", "enter"}));
    EXPECT_EQ(network.GetId(), 9u);
    const auto asked = session.SentOfType(24);
    ASSERT_EQ(asked.size(), 1u);
    // Type 24 is followed by the request number in two bytes, low byte first: 17, 0.
    EXPECT_EQ(asked[0], worldclient_test_ToServer({24, 17, 0}, 6));
    // The flag is set when the request goes out, not when the answer comes. The request moves from
    // pending to awaited, so it is not sent twice and its answer is still expected.
    EXPECT_EQ(client->GetSyncFlags(), WORLDCLIENT::SyncStart | WORLDCLIENT::SyncCharacterInfo);
    EXPECT_FALSE(client->characterInfoRequestPending);
    EXPECT_TRUE(client->characterInfoAwaited) << "its answer goes to the player all the same";

    // Once sent, neither the player nor the request is touched again until the next sync.
    client->ProcessNetHostUDPProxyConnect();
    EXPECT_EQ(recording.calls.size(), 2u);
    EXPECT_EQ(session.SentOfType(24).size(), 1u);
    EXPECT_EQ(session.SentOfType(32).size(), 1u);
}

TEST_F(WorldClientCoreTest, WithoutTheChangePositionTheSyncSendsTheChangeOfItsKind) {
    struct Case {
        BYTE kind;
        std::uint16_t request;  // 0: none, the position counts as set
    };
    // Kind and request number do not run in parallel: kind 2 sends 8 and kind 1 sends 9. Kind 0
    // has no request, so the client sets the position flag itself, as no answer would ever do it.
    const Case cases[] = {{2, 8}, {1, 9}, {3, 11}, {4, 16}, {0, 0}};
    Construct();
    ASSERT_NE(client, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.kind});
        Accepted(WORLDCLIENT::SessionSync);
        session.sent.clear();
        // The cases share one client. Clearing this makes the next step send a first sync request
        // again, and the change goes out with it.
        client->syncRequestSent = false;
        client->attempts = 0;
        client->syncFlags = WORLDCLIENT::SyncAppState;
        client->change.kind = c.kind;
        client->change.value = 0xA1B2C3D4;
        client->ProcessNetHostUDPProxyConnect();
        const auto sent = session.SentOfType(24);
        if (c.request == 0) {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(client->GetSyncFlags(), WORLDCLIENT::SyncAppState | WORLDCLIENT::SyncChangePosition);
            continue;
        }
        // The request number takes two bytes and the value four, each low byte first: 0xA1B2C3D4
        // goes out as D4 C3 B2 A1. The numbers here are below 256, so the second byte is 0.
        const std::vector<BYTE> bytes{24, static_cast<BYTE>(c.request), 0, 0xD4, 0xC3, 0xB2, 0xA1};
        EXPECT_EQ(sent, std::vector<SentMessage>{worldclient_test_ToServer(bytes, 6)});
        EXPECT_EQ(client->GetSyncFlags(), WORLDCLIENT::SyncAppState) << "the server sets it";
        // Not again every frame, but with the next resend.
        client->ProcessNetHostUDPProxyConnect();
        EXPECT_EQ(session.SentOfType(24).size(), 1u);
        clock.AdvanceMs(WORLDCLIENT::SyncResendMs);
        client->ProcessNetHostUDPProxyConnect();
        EXPECT_EQ(session.SentOfType(24).size(), 2u);
    }
}

// --- connection events

TEST_F(WorldClientCoreTest, ConnectedTakesTheConnectionIdAndStartsTheSync) {
    struct Case {
        std::uint16_t from;
        std::uint16_t to;
        const char* line;  // null: none
        bool restarts;     // clock and attempts reset
    };
    // A connection during SessionSync is ignored apart from the flags: no line is written and the
    // id stays 99. After a load or while waiting for a world name the id is taken, but the state,
    // the clock and the attempts stay.
    const Case cases[] = {
        {WORLDCLIENT::SessionConnecting, WORLDCLIENT::SessionSync, "Connected : STID 7", true},
        {WORLDCLIENT::SessionNormal, WORLDCLIENT::SessionSync, "Connected : STID 7", true},
        {WORLDCLIENT::SessionReconnect, WORLDCLIENT::SessionSyncAfterLoad, "Reconnected : STID 7", true},
        {WORLDCLIENT::SessionSync, WORLDCLIENT::SessionSync, nullptr, false},
        {WORLDCLIENT::SessionSyncAfterLoad, WORLDCLIENT::SessionSyncAfterLoad, "Connected : STID 7", false},
        {WORLDCLIENT::SessionWaitWorldName, WORLDCLIENT::SessionWaitWorldName, "Connected : STID 7", false},
    };
    Construct();
    ASSERT_NE(client, nullptr);
    session.localStation = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        const std::string before = ErrorLog();
        // The log grows over the cases, so the line is counted before and after. "Connected : STID
        // 7" is not found inside "Reconnected : STID 7", because the capital C differs, so the two
        // lines are told apart.
        const int lines = c.line ? worldclient_test_Count(before, c.line) : 0;
        const int ids = worldclient_test_Count(before, "STID");
        client->sessionState = c.from;
        // The id, the attempts and the clock start at values the event would not produce, so a
        // value left alone can be told from one set anew.
        client->connectionId = 99;
        client->attempts = 3;
        client->stateClock = GetTimeMs() - 100;
        client->syncRequestSent = true;
        client->sessionConnected = false;
        EXPECT_EQ(client->Notify(NETMESSAGEOBJECTNOTIFY_CONNECTED, nullptr, 0), 0);
        EXPECT_EQ(client->GetSessionState(), c.to);
        EXPECT_EQ(client->connectionId, c.line ? 7 : 99);
        EXPECT_EQ(client->GetAttempts(), c.restarts ? 0 : 3);
        EXPECT_EQ(client->stateClock, c.restarts ? GetTimeMs() : GetTimeMs() - 100);
        // Cleared in every case, even where the state stays, so the next sync step sends the full
        // request on the new connection.
        EXPECT_FALSE(client->syncRequestSent);
        EXPECT_TRUE(client->IsSessionConnected());
        const std::string after = ErrorLog();
        if (c.line)
            EXPECT_EQ(worldclient_test_Count(after, c.line), lines + 1);
        else
            EXPECT_EQ(worldclient_test_Count(after, "STID"), ids);
        clock.AdvanceMs(1);
    }
}

TEST_F(WorldClientCoreTest, DisconnectedHidesTheWorldAndStartsOver) {
    Construct();
    ASSERT_NE(client, nullptr);
    UseRecordingPlayer();
    client->sessionState = WORLDCLIENT::SessionNormal;
    client->syncRequestSent = true;
    client->sessionConnected = true;
    client->attempts = 2;
    // Every member the event resets is first given the opposite value; otherwise the checks below
    // could pass without the event doing anything.
    client->stateClock = GetTimeMs() - 500;
    client->syncFlags = WORLDCLIENT::SyncAll;
    client->readySynced = client->readyCharacterSystem = true;
    client->worldNotReady = false;
    EXPECT_EQ(client->Notify(NETMESSAGEOBJECTNOTIFY_DISCONNECTED, nullptr, 0), 0);
    EXPECT_FALSE(client->syncRequestSent);
    EXPECT_FALSE(client->IsSessionConnected());
    EXPECT_EQ(client->GetAttempts(), 0);
    EXPECT_EQ(client->stateClock, GetTimeMs());
    EXPECT_EQ(client->GetSyncFlags(), WORLDCLIENT::SyncStart);
    EXPECT_FALSE(client->IsSynced());
    EXPECT_FALSE(client->IsCharacterSystemReady());
    EXPECT_TRUE(client->IsWorldNotReady());
    ASSERT_EQ(recording.Ids(), std::vector<std::uint32_t>{CtrlMessage::CharacterReady});
    // The player is told with two zero bytes that its character is not ready; this is how the
    // world gets hidden.
    EXPECT_EQ(recording.messages[0].bytes, (std::vector<BYTE>{0, 0}));
    ASSERT_FALSE(testsupport::PrintedLines(console).empty());
    EXPECT_EQ(testsupport::PrintedLines(console).back(), "Server disconnected");
    EXPECT_EQ(client->GetSessionState(), WORLDCLIENT::SessionNormal) << "the state machine's states stay";

    // The other events change nothing.
    recording.messages.clear();
    testsupport::ClearPrinted(console);
    client->sessionConnected = true;
    // The session counts as connected before these events, so one that was wrongly taken for a
    // disconnect would show at once.
    for (BYTE event : {1, 2, 5, 6, 7}) EXPECT_EQ(client->Notify(event, nullptr, 0), 0);
    EXPECT_TRUE(client->IsSessionConnected());
    EXPECT_TRUE(recording.messages.empty());
    EXPECT_TRUE(testsupport::PrintedLines(console).empty());
}

// --- keys

TEST_F(WorldClientCoreTest, ThePositionKeyPrintsTheWorldFileAndThePlayerThenTheBaseKeysRun) {
    Construct();
    ASSERT_NE(client, nullptr);
    client->worldFileName = ".\\worlds\\test.bsp";
    // The fractions show how the numbers are cut: 10.7 prints as 10 and not 11, and -20.2 as -20
    // and not -21, so they are truncated towards zero.
    client->GetContext()->controlledActor->SetPosition(kvVector3{10.7f, -20.2f, 30.0f});
    INPUTSTATE& input = GetInputState();
    input.events['P'] = 1;
    // A second key in the same input state. It must still act after the position key has been
    // handled, which shows that OnInput goes on to the base keys.
    input.events[KeyCode::AltOffset + 'T'] = 1;
    const std::uint16_t hour = client->GetCalendar().GetHour();
    client->OnInput();
    EXPECT_TRUE(Printed("Level .\\worlds\\test.bsp / Pos: X:10, Y:-20, Z:30"));
    EXPECT_EQ(client->GetCalendar().GetHour(), hour + 1) << "not in a session: the base key acts";
}

TEST_F(WorldClientCoreTest, EscapeAbortsTheConnectionOnlyBeforeTheSync) {
    Construct();
    ASSERT_NE(client, nullptr);
    INPUTSTATE& input = GetInputState();
    client->readySynced = true;
    input.events[27] = 1;
    EXPECT_NO_THROW(client->OnInput());
    // The event is not used up. The second half of the test relies on it: the same key press is
    // still waiting when readySynced is taken back, and then it aborts the connection.
    EXPECT_EQ(input.events[27], 1) << "left to the player";
    EXPECT_TRUE(owner.received.empty());

    client->readySynced = false;
    EXPECT_EQ(Throws([this] { client->OnInput(); }), Failed("Connection aborted"));
    EXPECT_EQ(OwnerTexts(), std::vector<std::string>{"Connection aborted"});
    EXPECT_TRUE(Printed("Connection failed Connection aborted"));
}

// --- the frame

TEST_F(WorldClientCoreTest, TheFramePollsTheSessionBeforeAndAfterTheStateMachine) {
    Construct();
    ASSERT_NE(client, nullptr);
    OpenNetHost();
    Accepted(WORLDCLIENT::SessionJoin);
    std::vector<std::size_t> joinsAtPoll;
    // Notes at each poll how many joins have been made. The result 0, 1 puts the state machine
    // between the two polls of the frame.
    session.onPoll = [&](int) { joinsAtPoll.push_back(session.joins.size()); };
    // A frame runs its steps only when the clock has moved since the last one; how far
    // the link's set-up moved it depends on how fast its peer answered.
    clock.AdvanceMs(1);
    ASSERT_TRUE(client->Update(nullptr));
    EXPECT_EQ(session.polls, 2);
    EXPECT_EQ(joinsAtPoll, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(session.pollFlags, (std::vector<BYTE>{0, 0}));
    EXPECT_EQ(client->GetSessionState(), WORLDCLIENT::SessionConnecting);
    EXPECT_EQ(client->processedTotal, 1u) << "after the switch";
    EXPECT_EQ(client->renderedTotal, 1u) << "effects are on";

    // A message that waits in the session reaches the client in the frame's poll.
    session.Queue({1, 0, 0, 0, 0, 0, 0, 0, 0});  // time, handled at once
    ASSERT_TRUE(client->Update(nullptr));
    EXPECT_TRUE(session.incoming.empty());
    // The count runs on from the first frame: two frames with two polls each.
    EXPECT_EQ(session.polls, 4);
}

TEST_F(WorldClientCoreTest, TheFrameFlushesTheSendsOnceMoreThanFiftyMillisecondsHavePassed) {
    Construct();
    ASSERT_NE(client, nullptr);
    OpenNetHost();
    client->lastFlush = GetTimeMs();  // the link's registration took its time
    // The times from here are 4, 50 and 55 ms after this start. The flush is stamped 55, that is
    // 51 plus the frame's 4 ms, so the frame checks for it after its pacing sleep.
    const std::uint32_t start = client->lastFlush;
    // Without a target frame rate the cap is 250: each frame lasts 4 ms.
    ASSERT_TRUE(client->Update(nullptr));
    EXPECT_EQ(GetTimeMs(), start + 4);
    EXPECT_EQ(session.flushes, 0);
    clock.AdvanceMs(42);
    ASSERT_TRUE(client->Update(nullptr));
    EXPECT_EQ(GetTimeMs(), start + 50);
    EXPECT_EQ(session.flushes, 0) << "50 ms are not more than 50";
    clock.AdvanceMs(1);
    ASSERT_TRUE(client->Update(nullptr));
    EXPECT_EQ(session.flushes, 1);
    EXPECT_EQ(client->lastFlush, start + 55);
    ASSERT_TRUE(client->Update(nullptr));
    EXPECT_EQ(session.flushes, 1);
    // Four frames with two polls each. The flush adds no poll and replaces none.
    EXPECT_EQ(session.polls, 8);
}

TEST_F(WorldClientCoreTest, InStateFourTheMissingCharacterInformationIsAskedForOncePerSecond) {
    Construct();
    ASSERT_NE(client, nullptr);
    OpenNetHost();
    client->sessionState = WORLDCLIENT::SessionNormal;
    client->syncFlags = WORLDCLIENT::SyncStart;
    client->lastCharacterInfoRequest = GetTimeMs();
    const std::uint32_t start = GetTimeMs();
    // With 4 ms a frame, the frames start at 995, 999 and 1003 ms. At 999 the second is not yet
    // full, so the request leaves at 1003, and the next one is counted from there.
    clock.AdvanceMs(995);
    ASSERT_TRUE(client->Update(nullptr));  // 995 to 999
    EXPECT_TRUE(session.SentOfType(24).empty());
    ASSERT_TRUE(client->Update(nullptr));  // from 999
    EXPECT_TRUE(session.SentOfType(24).empty());
    ASSERT_TRUE(client->Update(nullptr));  // from 1003
    EXPECT_EQ(session.SentOfType(24), std::vector<SentMessage>{worldclient_test_ToServer({24, 17, 0}, 6)});
    EXPECT_EQ(client->lastCharacterInfoRequest, start + 1003);
    ASSERT_TRUE(client->Update(nullptr));
    EXPECT_EQ(session.SentOfType(24).size(), 1u);

    // Not with the sync flags complete, and not while a change is pending.
    clock.AdvanceMs(1000);
    // The second has passed again, so a request would be due in both frames that follow. First the
    // complete flags hold it back, then the pending change does.
    client->syncFlags = WORLDCLIENT::SyncAll;
    ASSERT_TRUE(client->Update(nullptr));
    client->syncFlags = WORLDCLIENT::SyncStart;
    client->change.pending = true;
    ASSERT_TRUE(client->Update(nullptr));
    EXPECT_EQ(session.SentOfType(24).size(), 1u);
}

// Three conditions together hand the frame to the change: it is pending, the session is connected
// and the state is normal. The test then drops the connection and later the state, and the state
// machine runs each time.
TEST_F(WorldClientCoreTest, APendingChangeOnAConnectedSessionInStateFourTakesTheFrameFromTheStateMachine) {
    Construct();
    ASSERT_NE(client, nullptr);
    OpenNetHost();
    Accepted(WORLDCLIENT::SessionNormal);
    client->syncFlags = WORLDCLIENT::SyncAll;
    client->change.pending = true;
    client->change.committed = false;
    client->sessionConnected = true;
    clock.AdvanceMs(5);
    ASSERT_TRUE(client->Update(nullptr));
    EXPECT_EQ(client->processedTotal, 0u) << "the change runs instead";
    // Not connected: the state machine runs.
    client->sessionConnected = false;
    ASSERT_TRUE(client->Update(nullptr));
    EXPECT_EQ(client->processedTotal, 1u);
    // Connected in another state: the state machine runs too.
    client->sessionConnected = true;
    client->sessionState = WORLDCLIENT::SessionSync;
    ASSERT_TRUE(client->Update(nullptr));
    EXPECT_EQ(session.SentOfType(32).size(), 1u) << "the sync request";
}

TEST_F(WorldClientCoreTest, WhileAFullReconnectWaitsNeitherLinkNorStateMachineRunsUntilTwoSecondsHavePassed) {
    Construct();
    ASSERT_NE(client, nullptr);
    Accepted(WORLDCLIENT::SessionJoin);
    client->reconnectWaiting = true;
    client->reconnectWaitStart = GetTimeMs();
    // The frame starts at 1,995 ms and its pacing takes the clock to 1,999, still inside the wait.
    clock.AdvanceMs(WORLDCLIENT::FullReconnectWaitMs - 5);
    ASSERT_TRUE(client->Update(nullptr));
    EXPECT_TRUE(session.joins.empty());
    EXPECT_EQ(client->processedTotal, 0u);
    EXPECT_EQ(session.polls, 2) << "the session is still polled";
    EXPECT_EQ(client->renderedTotal, 1u) << "and the frame drawn";
    EXPECT_TRUE(client->IsReconnectWaiting());
    clock.AdvanceMs(1);  // 1,996 + the frame's 4 ms
    ASSERT_TRUE(client->Update(nullptr));
    EXPECT_TRUE(session.joins.empty()) << "the frame that ends the wait opens nothing yet";
    EXPECT_FALSE(client->IsReconnectWaiting()) << "the rest of the full reconnect ran";
}

TEST_F(WorldClientCoreTest, AFailingBaseUpdateEndsTheScreenWithItsLine) {
    Construct();
    ASSERT_NE(client, nullptr);
    // Makes the base class refuse the update. The two log lines are searched as one text, so the
    // client's own line must directly follow the base's.
    client->initialised = false;
    EXPECT_FALSE(client->Update(nullptr));
    EXPECT_NE(InitLog().find("Baseclient: Winupdate failed - not intialized!\n"
                             "WorldClient: WinUpdate for baseclient failed\n"),
              std::string::npos);
    EXPECT_EQ(session.polls, 0) << "an uninitialised client runs no frame";
}

// --- frame pacing

TEST_F(WorldClientCoreTest, EveryHalfSecondTheCapMovesByOneTowardsTheTargetWithinItsBounds) {
    struct Case {
        const char* name;
        std::uint32_t target;
        std::array<std::int32_t, 5> history;
        std::int32_t before;
        std::uint32_t sinceAdjust;
        std::int32_t after;
    };
    // A mean above the target lowers the cap and one below raises it. The mean is a whole number:
    // 61, 61, 61, 61 and 60 add up to 304, a fifth of that is 60, which equals the target, so the
    // cap stays. Bounds are 20 and 250; without a target the cap goes straight to 250, with no
    // half second to wait for.
    const Case cases[] = {
        {"above the target", 60, {80, 80, 80, 80, 80}, 100, 500, 99},
        {"below the target", 60, {40, 40, 40, 40, 40}, 100, 500, 101},
        {"at the target", 60, {60, 60, 60, 60, 60}, 100, 500, 100},
        {"a mean truncated to the target", 60, {61, 61, 61, 61, 60}, 100, 500, 100},
        {"not yet half a second", 60, {80, 80, 80, 80, 80}, 100, 499, 100},
        {"at the floor", 10, {80, 80, 80, 80, 80}, 20, 500, 20},
        {"at the ceiling", 300, {40, 40, 40, 40, 40}, 250, 500, 250},
        {"without a target", 0, {40, 40, 40, 40, 40}, 100, 0, 250},
    };
    Construct();
    ASSERT_NE(client, nullptr);
    // With effects off nothing is drawn, so the render history stays as each case sets it.
    client->context.effectsOn = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client->context.ctrl_maxfps = c.target;
        client->renderHistory = c.history;
        client->frameRateCap = c.before;
        client->lastPaceAdjust = GetTimeMs() - c.sinceAdjust;
        // The frame starts at the current time, so no work is charged to it and the whole period
        // is slept: 10 ms at a cap of 99, 9 at 101, 50 at 20 and 4 at 250, each truncated.
        const std::uint32_t start = GetTimeMs();
        const std::uint64_t slept = clock.SleptMs();
        client->PaceFrame(start);
        EXPECT_EQ(client->GetFramePace(), static_cast<std::uint32_t>(c.after));
        EXPECT_EQ(GetTimeMs() - start, 1000u / static_cast<std::uint32_t>(c.after)) << "slept out the frame";
        EXPECT_EQ(clock.SleptMs() - slept, 1000u / static_cast<std::uint32_t>(c.after));
        // The time of adjusting is only checked where the cap has moved towards a target; the case
        // without a target changes the cap by another way.
        if (c.after != c.before && c.target != 0) {
            EXPECT_EQ(client->lastPaceAdjust, start);
        }
    }
    EXPECT_EQ(client->renderedTotal, 0u) << "effects are off";
}

TEST_F(WorldClientCoreTest, PacingRendersAtTheFrameStartAndSleepsOnlyWhatIsLeftOfTheFrame) {
    Construct();
    ASSERT_NE(client, nullptr);
    client->context.ctrl_maxfps = 100;
    client->frameRateCap = 100;
    clock.AdvanceMs(20);
    // Set to now, so the half second has not passed and the cap stays at 100, which gives a period
    // of 10 ms.
    client->lastPaceAdjust = GetTimeMs();
    const std::uint32_t start = GetTimeMs();
    clock.AdvanceMs(3);  // the frame's work so far
    client->PaceFrame(start);
    EXPECT_EQ(client->renderedTotal, 1u);
    EXPECT_EQ(client->lastRender, start);
    // Of the 10 ms period 3 have gone into work, so 7 are slept. The render is stamped with the
    // start of the frame and not with the time after that work.
    EXPECT_EQ(GetTimeMs(), start + 10);
    // A frame already longer than its period does not sleep.
    const std::uint64_t slept = clock.SleptMs();
    const std::uint32_t late = GetTimeMs();
    // 12 ms of work exceed the period of 10, so nothing is left to sleep and the overrun is not
    // taken from a later frame here.
    clock.AdvanceMs(12);
    client->PaceFrame(late);
    EXPECT_EQ(clock.SleptMs(), slept);
    EXPECT_EQ(GetTimeMs(), late + 12);
}

TEST_F(WorldClientCoreTest, OverFramesTheCapApproachesTheTarget) {
    Construct();
    ASSERT_NE(client, nullptr);
    OpenNetHost();
    client->context.effectsOn = 0;  // the render counts stay as set
    client->context.ctrl_maxfps = 97;
    client->renderHistory = {40, 40, 40, 40, 40};
    client->frameRateCap = 100;
    client->lastPaceAdjust = GetTimeMs();
    std::vector<std::uint32_t> caps;
    for (int frame = 0; frame < 4; ++frame) {
        // Half a second before each frame, so every frame may move the cap once. The first still
        // sees a mean of 40, below 97, and goes up to 101; the later ones see 200 and come down by
        // one each.
        clock.AdvanceMs(500);
        ASSERT_TRUE(client->Update(nullptr));
        caps.push_back(client->GetFramePace());
        client->renderHistory = {200, 200, 200, 200, 200};
    }
    EXPECT_EQ(caps, (std::vector<std::uint32_t>{101, 100, 99, 98}));
}

}  // namespace
