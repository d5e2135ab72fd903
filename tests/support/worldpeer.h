// The two servers behind the world client, on 127.0.0.1: the NetHost, a station link
// that takes the client's login and hands out the client id, the world server's
// address and the proxy token, names the worlds and carries chat; and the world
// server, a host-role session manager behind a proxy socket that validates the token
// and answers the client's time, sync, character-information, position and world-change
// messages, and hands the client on to the next world's server after a change.
// WorldPeers wires the two as a real pair works: the NetHost names the world as the
// client joins the world server, and the next one once the client reports itself up to
// date in a change.
// Each peer runs threads of its own (the NetHost one per connection), bounded in count
// and in real time; callbacks run on them outside the peer's locks; every getter returns
// a copy.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/winsock/winsock.h"
#include "tests/support/linkpeer.h"
#include "tests/support/loginpeer.h"
#include "tests/support/lossyrelay.h"
#include "tests/support/serverrecord.h"
#include "tests/support/worldpeermessages.h"

namespace testsupport {

// --- the NetHost

// A world as the NetHost names it: the client makes ".\worlds\<name>.bsp" of the name
// (".\<name>.bsp" for a name under "terrain/").
struct NetHostWorld {
    std::uint32_t id = 1;
    std::string name = "test";
    std::uint32_t valueA = 0;
    std::uint32_t valueB = 0;
};

// What the NetHost answers a login with; Silent sends nothing.
enum class NetHostAnswer { Accept, Reject, Wait, Silent };

struct NetHostPeerOptions {
    WORD port = 0;  // 0: a free port
    std::vector<LoginAccount> accounts{{"pilot", "pilot", 1}};
    // The answer to each login in turn; the last one stands for the rest. A login with an
    // unknown user or a wrong password is rejected whatever the list says.
    std::vector<NetHostAnswer> answers{NetHostAnswer::Accept};
    BYTE rejectReason = 2;
    std::string rejectText = "Account suspended";
    std::uint32_t clientId = 4711;
    std::uint32_t characterId = 101;
    std::uint32_t worldServerAddress = 0x0100007fu;  // IPv4 as the socket layer holds it (127.0.0.1)
    std::uint32_t worldServerPort = 0;
    std::array<BYTE, 8> token{0x3c, 0x91, 0x5e, 0x07, 0xd2, 0x48, 0xa6, 0x1f};
    std::vector<NetHostWorld> worlds{{1, "test", 0, 0}, {2, "hall", 0, 0}};
    // The answer to the link's gameplay-settings request (160, 3): (160, 1, pairs).
    std::vector<std::pair<std::uint32_t, float>> gameplaySettings{{29, 1.0f}};
    int maxConnections = 4;    // links served at once, and in all unless totalConnections is given
    int totalConnections = 0;  // 0: maxConnections
    int registerMs = 10000;    // a link that has not registered by then is closed
    int idleMs = 120000;       // and so is one that sends nothing this long
    int lifetimeMs = 120000;
    // Given, the same link is also a character server: a connection that logs in with the
    // login server's protocol (as the main menu does at the server it chose from the list)
    // is answered as the login peer answers, with these options (their port, connection
    // count, lifetime and log are the NetHost's); the NetHost's own login still comes next
    // on the next connection, as the world client makes it.
    std::optional<LoginPeerOptions> characterServer;
    // One line per connection, login and message sent; never a password.
    std::function<void(const std::string& line)> log;
    // After each login is answered (or left unanswered).
    std::function<void(int connection, bool accepted)> onLogin;
    std::function<void(int connection, bool opened)> onConnection;
};

// What a NetHost login held.
struct NetHostLogin {
    int connection = 0;
    std::uint32_t localAddress = 0;
    std::uint32_t localPort = 0;
    std::array<BYTE, 8> salt{};
    std::uint32_t characterSlot = 0;
    std::uint16_t scrambledLength = 0;
    std::string user;
    std::string password;  // decoded as the salt's scramble mode says
    bool credentialsGood = false;
    NetHostAnswer answer = NetHostAnswer::Silent;  // what was sent
};

class NetHostPeer {
public:
    static constexpr BYTE kType = 131;
    static constexpr BYTE kLoginKind = 1;
    static constexpr BYTE kRejectedKind = 3;
    static constexpr BYTE kAcceptedKind = 5;
    static constexpr BYTE kWorldNameKind = 12;
    static constexpr BYTE kWaitKind = 13;
    static constexpr BYTE kChatKind = 23;
    static constexpr std::size_t kLoginHeader = 26;
    static constexpr std::size_t kMaxScrambled = 100;

    explicit NetHostPeer(NetHostPeerOptions options = {});
    ~NetHostPeer();
    NetHostPeer(const NetHostPeer&) = delete;
    NetHostPeer& operator=(const NetHostPeer&) = delete;

    bool IsListening() const { return link_->IsListening(); }
    WORD Port() const { return link_->Port(); }
    std::uint64_t Address() const { return link_->Address(); }  // for SRVNETMGR::Connect and -nethost
    LinkPeer& Link() { return *link_; }
    // The character server on this link; null without options.characterServer.
    LoginPeer* CharacterServer() { return characterServer_.load(); }

    // Where the accept message sends the client; holds from the next accept on.
    void SetWorldServer(std::uint32_t address, std::uint32_t port, const std::array<BYTE, 8>& token);
    void SetAnswers(std::vector<NetHostAnswer> answers);

    // Pushes at any time; false without an open connection. From a callback they go on
    // its connection, else on the one of the last accepted login while it is open, else
    // on the newest.
    bool SendAccepted();
    bool SendRejected(BYTE reason, const std::string& text);
    bool SendWait();
    bool SendWorldName(const NetHostWorld& world);
    bool SendWorld(std::uint32_t id);  // one of the options' worlds; false for an unknown id
    bool SendChat(std::uint32_t sender, BYTE channel, BYTE faction, const std::string& name, const std::string& text);
    bool SendMessage(const std::vector<BYTE>& message);
    void Close() { link_->Close(Target()); }  // that connection; the others go on

    bool WaitFor(const std::function<bool()>& done, int timeoutMs = 3000) { return link_->WaitFor(done, timeoutMs); }
    bool WaitLogins(std::size_t count, int timeoutMs = 3000) {
        return WaitFor([this, count] { return Logins().size() >= count; }, timeoutMs);
    }

    std::vector<NetHostLogin> Logins() const;
    std::vector<std::vector<BYTE>> Malformed() const;  // logins whose lengths did not hold
    std::vector<std::vector<BYTE>> Others() const;     // every other message from the client
    int GameplayRequests() const;                      // (160, 3) requests answered
    std::vector<std::vector<BYTE>> Sent() const;       // messages this peer sent, unframed
    std::vector<NetHostWorld> WorldsNamed() const;      // world names sent, in order
    int Connections() const { return link_->Connections(); }
    int ClosedByClient() const;  // connections the client ended

    // Message builders, for tests that compare bytes.
    static std::vector<BYTE> AcceptedMessage(std::uint32_t clientId, std::uint32_t characterId, std::uint32_t address,
                                             std::uint32_t port, const std::array<BYTE, 8>& token);
    static std::vector<BYTE> RejectedMessage(BYTE reason, const std::string& text);
    static std::vector<BYTE> WaitMessage() { return {kType, kWaitKind}; }
    static std::vector<BYTE> WorldNameMessage(const NetHostWorld& world);
    static std::vector<BYTE> ChatMessage(std::uint32_t sender, BYTE channel, BYTE faction, const std::string& name,
                                         const std::string& text);
    // The login as the client builds it (for the peer's own tests).
    static std::vector<BYTE> LoginMessage(std::uint32_t localAddress, std::uint32_t localPort,
                                          const std::array<BYTE, 8>& salt, std::uint32_t characterSlot,
                                          const std::string& user, const std::string& password);

private:
    void OnMessage(const std::vector<BYTE>& message);
    void OnConnection(int connection, bool opened);
    void Login(const std::vector<BYTE>& message);
    bool Send(const std::vector<BYTE>& message, const std::string& what);
    int Target() const;  // the connection a push goes on
    void Log(const std::string& line) const;

    NetHostPeerOptions options_;
    mutable std::mutex mutex_;  // everything below; never held while sending or calling back
    int loginConnection_ = 0;   // of the last accepted login, while it is open
    std::size_t answered_ = 0;
    int closedByClient_ = 0;
    int gameplayRequests_ = 0;
    std::vector<NetHostLogin> logins_;
    std::vector<std::vector<BYTE>> malformed_;
    std::vector<std::vector<BYTE>> others_;
    std::vector<std::vector<BYTE>> sent_;
    std::vector<NetHostWorld> named_;
    std::set<int> characterConnections_;  // open ones that logged in as at a character server
    std::unique_ptr<LoginPeer> characterServerOwned_;
    std::atomic<LoginPeer*> characterServer_{nullptr};  // set once it is made, after the link
    std::unique_ptr<LinkPeer> link_;  // last: its thread calls into the members above
};

// --- the world server

// How the world server answers one world change: the command id the client must reach,
// a denial, or nothing at all (the client asks again every two seconds).
struct ChangeAnswer {
    enum Kind { CommandId, Deny, Withhold };
    Kind kind = CommandId;
    std::uint32_t commandId = 0;
};

// A world change as the server starts it (send-info 12): kind 0 moves to an entity of
// the target world, kinds 1-4 carry a value instead.
struct WorldChangeTrigger {
    std::int32_t targetWorld = 2;
    std::int32_t targetEntity = 0;
    std::int32_t changeEntity = -1;
    std::uint16_t kind = 0;
    std::uint32_t value = 0;
    std::array<float, 3> position{0, 0, 0};
    std::array<float, 3> angles{0, 0, 0};
};

struct WorldServerPeerOptions {
    WORD port = 0;  // 0: a free port
    std::array<BYTE, 8> token{0x3c, 0x91, 0x5e, 0x07, 0xd2, 0x48, 0xa6, 0x1f};
    BYTE stationId = 3;  // the client's station, its connection id
    WORD muid = 0x2345;
    std::array<BYTE, 2> tail{0x5A, 0xC3};
    // The server's clock: the time of day (10-ms units of the 8,640,000 of a day) at the
    // peer's start, running on in real time, and the date.
    std::uint32_t timeOfDay = 4320000;
    std::uint16_t year = 2760;
    std::uint16_t day = 100;
    int timeAnswerLength = 13;  // 9 or 13
    // Character information: the 69-byte record of kind 1 (at 3), what follows it (from
    // 72) and the character-system record of kind 2 (its chunks, after [34][2][0]).
    std::vector<BYTE> characterRecord;  // empty: a record with the position at 7 below
    std::vector<BYTE> characterExtra;
    std::vector<BYTE> characterSystem = ServerCharacterRecord(ServerRecordValues{});
    std::array<float, 3> characterPosition{0, 0, 0};
    bool sendWorldFlags = true;  // send-info 32 after each sync reply
    std::uint32_t worldFlags = 1;
    std::array<std::uint16_t, 3> changePosition{0x8000, 0x8000, 0x8000};  // the answer to a position request
    // One answer per world change in turn; the last one stands for the rest.
    std::vector<ChangeAnswer> changeAnswers{ChangeAnswer{}};
    // After a change the client reported itself up to date in, its session shutdown hands
    // it on to the next world's server: a fresh station and a new validate reply, which
    // the client's session takes as a new connection (and syncs anew). Off: the session
    // goes on as it was.
    bool handOverAfterChange = true;
    int handOverDelayMs = 100;
    int lifetimeMs = 120000;
    int maxDatagrams = 200000;
    // A second player (tests/support/secondplayer.h) is in the world: the client's
    // request for its information (type 39 for its number) is answered with its type 27
    // under this name, or with the first infoAnswerSize bytes of it (a cut answer).
    bool secondPlayer = false;
    std::string secondPlayerName = "Wanderer";
    std::size_t infoAnswerSize = SIZE_MAX;
    // One line per join, leave and request, and per control message and movement update
    // (its kind, sub-type or mask and size, an update's position and heading; never a
    // text); runs on the peer's thread.
    std::function<void(const std::string& line)> log;
    // A join with the right token asks to be validated (join counts from 1); runs on the
    // peer's thread before the validate reply goes, so what it sends goes first.
    std::function<void(int join)> onJoining;
    // The client proved its token.
    std::function<void(int join)> onJoined;
    // The client left: its goodbye, a new join from elsewhere, or Disconnect.
    std::function<void(int join)> onLeft;
    // The client reported itself up to date in a change to that world.
    std::function<void(std::int32_t targetWorld)> onUpToDate;
    // A sync reply went out: the join, and the how manyth of that join it was (from 1).
    std::function<void(int join, int reply)> onSynced;
};

// A validate request and what came of it.
struct WorldJoin {
    DWORD address = 0;  // network order
    WORD port = 0;
    bool tokenGood = false;
    bool answered = false;  // the validate reply went out
    bool validated = false;  // the client's answer proved the token
    bool left = false;
    int requests = 0;  // validate requests from this address and port
};

// One game message from the client, as the session layer gave it.
struct WorldMessage {
    std::uint32_t world = 0;  // the world the server had the client in (0 until one is named in the join)
    int join = 0;
    std::vector<BYTE> bytes;
};

struct WorldSyncRequest {
    std::uint32_t world = 0;
    int join = 0;
    std::uint32_t clientId = 0;
    bool full = false;  // 16 bytes with the checksum; the resend carries the client id only
    std::array<BYTE, 8> checksum{};
    std::uint16_t checksumSum = 0;
    bool answered = false;  // the sync reply went out for it
};

struct WorldChangeRequest {
    int change = 0;  // counts from 1
    BYTE connectionId = 0;
    std::uint32_t characterId = 0;
    BYTE kind = 0;
    std::uint16_t changeEntity = 0;
    std::int32_t targetWorld = 0;
    std::uint32_t value = 0;  // target entity (kind 0) or change value
};

class WorldServerPeerSession;

class WorldServerPeer {
public:
    // Send flags: packet now, and numbered and resent on request.
    static constexpr std::uint16_t kGuaranteed = 2 | 4;
    static constexpr std::uint16_t kPlain = 1 | 2;

    explicit WorldServerPeer(WorldServerPeerOptions options = {});
    ~WorldServerPeer();
    WorldServerPeer(const WorldServerPeer&) = delete;
    WorldServerPeer& operator=(const WorldServerPeer&) = delete;

    bool IsOpen() const { return socket_ != INVALID_SOCKET; }
    DWORD Address() const { return htonl(INADDR_LOOPBACK); }  // network order
    WORD Port() const { return port_; }
    const std::array<BYTE, 8>& Token() const { return options_.token; }
    BYTE Station() const { return options_.stationId; }

    // The world the records name from now on (the pair sets it as it names worlds).
    void SetWorld(std::uint32_t world);
    std::uint32_t World() const;
    void SetChangeAnswers(std::vector<ChangeAnswer> answers);
    // Types of the client's messages the server leaves unanswered (2, 32, 24).
    void SetSilent(BYTE type, bool silent = true);

    // Starts a world change in the client (send-info 12); false without a client.
    bool TriggerChange(const WorldChangeTrigger& change);
    // Any game message to the client through the session layer.
    bool Send(const std::vector<BYTE>& message, std::uint16_t flags = kGuaranteed);
    // A test's script for the client's player: messages queued in order and sent, each as
    // its own datagram, by SendQueued; the number sent (it stops at the first that fails).
    void Queue(std::vector<BYTE> message);
    void Queue(const std::vector<std::vector<BYTE>>& messages);
    std::size_t SendQueued(std::uint16_t flags = kGuaranteed);
    std::size_t QueuedCount() const;
    // Ends the client's session: the proxy's disconnect, and the station goes.
    bool Disconnect();

    // Waits in real time, at most timeoutMs, until done() holds.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs = 3000);

    std::vector<WorldJoin> Joins() const;
    int Validated() const;  // joins whose token was proved
    bool ClientPresent() const;
    std::vector<WorldMessage> Messages() const;  // every game message from the client
    std::vector<WorldSyncRequest> SyncRequests() const;
    int SyncReplies() const;
    int TimeRequests() const;
    int CharacterInfoRequests() const;
    std::vector<WorldChangeRequest> ChangeRequests() const;
    std::vector<int> UpToDate() const;  // the change each up-to-date report closed
    // The client's control messages (type 21) and movement updates (type 22), in order;
    // short or malformed ones are only counted.
    std::vector<WorldControl> Controls() const;
    std::vector<WorldMovement> Movements() const;
    int JunkControls() const;
    int JunkMovements() const;
    int InfoRequests() const;  // the client's type-39 requests for the second player
    // The client's spectator reports (type 35), in order; short or malformed ones are
    // only counted.
    std::vector<SpectatorReport> SpectatorReports() const;
    int JunkSpectatorReports() const;
    // A class-46 update of a spectator at that place (the three 16-bit words) to the client.
    bool SendSpectatorUpdate(std::uint32_t actor, const std::array<std::uint16_t, 3>& position,
                             std::uint16_t flags = kGuaranteed);
    // A class-44 update of the wandering player of that name to the client.
    bool SendDummyUpdate(std::uint32_t actor, const std::string& name, std::uint16_t flags = kGuaranteed);
    std::vector<std::vector<BYTE>> Sent() const;  // game messages this peer sent
    int Goodbyes() const;  // the client's own disconnects
    int FinalMessages() const;  // session shutdowns of the client
    int HandOvers() const;      // validate replies of a hand-over sent

    // Message builders.
    static std::vector<BYTE> ChangeTriggerMessage(const WorldChangeTrigger& change);
    static std::vector<BYTE> SendInfo(std::uint16_t subKind, const std::vector<BYTE>& payload);

private:
    friend class WorldServerPeerSession;

    void Run();
    void Handle(const sockaddr_in& from, std::vector<BYTE> datagram);
    void OnGameMessage(BYTE station, const std::vector<BYTE>& message);
    void OnRequest(const std::vector<BYTE>& message);
    void OnChangeRequest(const std::vector<BYTE>& message);
    void AnswerTime(std::uint32_t echo);
    void AnswerSync(std::uint32_t echo);
    void AnswerCharacterInfo();
    void DropClient(bool tellClient);
    void HandOver();
    std::vector<BYTE> ValidateReply(BYTE station) const;
    bool SendDatagram(const std::vector<BYTE>& datagram);
    bool SessionSend(std::vector<BYTE> message, std::uint16_t flags);
    std::uint32_t TimeOfDay() const;
    void Log(const std::string& line) const;
    void Fire(std::function<void()> event);  // after the handling, outside the locks

    WorldServerPeerOptions options_;
    SOCKET socket_ = INVALID_SOCKET;
    WORD port_ = 0;
    bool started_ = false;
    std::chrono::steady_clock::time_point start_;

    // The session layer: only under sessionMutex_, which a send from a callback takes again.
    std::recursive_mutex sessionMutex_;
    std::unique_ptr<WorldServerPeerSession> session_;

    mutable std::mutex mutex_;  // the records and the client below
    std::condition_variable changed_;
    bool haveClient_ = false;
    sockaddr_in client_{};
    std::uint32_t world_ = 0;
    std::set<BYTE> silent_;
    std::vector<WorldJoin> joins_;
    std::vector<WorldMessage> messages_;
    std::vector<WorldSyncRequest> syncs_;
    int syncReplies_ = 0;
    int joinSyncReplies_ = 0;  // of the current join
    int timeRequests_ = 0;
    int characterRequests_ = 0;
    bool syncPending_ = false;  // a sync request waits for the time request that follows it
    std::chrono::steady_clock::time_point syncPendingSince_;
    std::uint32_t lastEcho_ = 0;  // the client clock of the last time request
    std::vector<WorldChangeRequest> changes_;
    int changeCount_ = 0;
    bool changeOpen_ = false;
    std::vector<int> upToDate_;
    std::vector<WorldControl> controls_;
    std::vector<WorldMovement> movements_;
    int junkControls_ = 0;
    int junkMovements_ = 0;
    int infoRequests_ = 0;
    std::vector<SpectatorReport> spectatorReports_;
    int junkSpectatorReports_ = 0;
    std::vector<std::vector<BYTE>> sent_;
    std::vector<std::vector<BYTE>> queued_;
    int goodbyes_ = 0;
    int finals_ = 0;
    int handOvers_ = 0;
    // From a hand-over until the client proves itself to the next world's server: what
    // it still sends belongs to the last world's session, which a real next server would
    // never receive.
    bool awaitingProof_ = false;
    int staleDatagrams_ = 0;
    bool handOverArmed_ = false;  // an up-to-date report came in this join
    bool handOverDue_ = false;
    std::chrono::steady_clock::time_point handOverAt_;
    std::vector<std::function<void()>> events_;

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// --- the pair

struct WorldPeersOptions {
    NetHostPeerOptions netHost;
    WorldServerPeerOptions worldServer;
    std::uint32_t startWorld = 1;  // the world named on the first join
    // When the current world is named in each join: as its validate request comes (the
    // name reaches the client with the reply, so it loads the world before it syncs), once
    // the client has proved its token, or once its first sync is answered (then every
    // later sync of the join is one in the named world); never.
    enum class NameOn { Request, Join, FirstSync, Never };
    NameOn nameOn = NameOn::Request;
    bool nameOnUpToDate = true;  // name the change's target once the client is up to date
    // With it, the NetHost names a relay in front of the world server that loses,
    // duplicates and reorders datagrams both ways as its seed decides.
    std::optional<LossyRelayOptions> relay;
};

class WorldPeers {
public:
    explicit WorldPeers(WorldPeersOptions options = {});
    ~WorldPeers();
    WorldPeers(const WorldPeers&) = delete;
    WorldPeers& operator=(const WorldPeers&) = delete;

    bool IsOpen() const { return netHost_ && netHost_->IsListening() && world_->IsOpen(); }
    NetHostPeer& NetHost() { return *netHost_; }
    WorldServerPeer& WorldServer() { return *world_; }
    LossyRelay* Relay() { return relay_.get(); }
    std::uint32_t CurrentWorld() const;
    // "127.0.0.1:port" of the NetHost, as -nethost takes it.
    std::string NetHostArgument() const;
    // Both links dropped at once: the world server disconnects the client and the NetHost
    // closes its link.
    void DropClient();

private:
    void NameWorld(std::uint32_t id);

    WorldPeersOptions options_;
    mutable std::mutex mutex_;
    std::uint32_t current_ = 0;
    // The NetHost needs the world server's port; the world server's callbacks use the
    // NetHost, so the destructor stops the world server first.
    std::unique_ptr<WorldServerPeer> world_;
    std::unique_ptr<LossyRelay> relay_;  // stops after the NetHost, before the world server
    std::unique_ptr<NetHostPeer> netHost_;
};

}  // namespace testsupport
