// The screen through which the player is in the online world. It keeps two links: the
// NetHost link (a station link to the proxy that logs the account in, accepts the
// client, names the next world and carries chat and gameplay-setting updates) and the
// game session joined through that proxy, which carries all world traffic. On top of
// the base client it runs the session state machine, the messages that must be seen
// before the world, the world-change handshake and the full reconnect.
//
// Split by seam: worldclient.cpp (construction, frame, keys, connection failure, the
// session state machine and the sync, connection events), worldclient_nethost.cpp (the
// NetHost link), worldclient_messages.cpp (the pre-handler, character information, ready
// flags, application state, local messages) and worldclient_change.cpp (the world
// change, the world load and the full reconnect).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "kelvara/baseclient.h"
#include "kelvara/mainthreadqueue.h"

class SRVNETMGR;
class GPSReceiver;
class WSAPPMGR;
class SCORELIST;
struct HUDCHATMSGDATA;

// The 40-byte record of local message 1014, as the main menu hands it over.
struct WORLDENTRYINFO {
    std::uint64_t netHostAddress;  // IPv4 in the low half, port in the high half
    const char* userName;          // NUL-terminated; copied
    const char* password;          // NUL-terminated; copied, the caller wipes its own
    std::uint32_t localPort;       // the constructor uses 0
    std::uint32_t characterSlot;
    LOCALRECEIVER* owner;          // gets local message 1012 when the connection fails
};
static_assert(sizeof(WORLDENTRYINFO) == 40);

// The 12-byte record of local message 10107.
struct WORLDCLIENTCHANGE {
    std::int32_t targetWorld;
    BYTE kind;  // 1-4
    BYTE pad[3];
    std::uint32_t value;
};
static_assert(sizeof(WORLDCLIENTCHANGE) == 12);

class WORLDCLIENT : public BASECLIENT {
public:
    // NetHost states.
    static constexpr std::uint16_t NetHostConnecting = 1;
    static constexpr std::uint16_t NetHostAccepted = 2;
    static constexpr std::uint16_t NetHostWait = 6;
    // Session states.
    static constexpr std::uint16_t SessionJoin = 1;
    static constexpr std::uint16_t SessionConnecting = 2;
    static constexpr std::uint16_t SessionSync = 3;
    static constexpr std::uint16_t SessionNormal = 4;
    static constexpr std::uint16_t SessionReconnect = 5;
    static constexpr std::uint16_t SessionSyncAfterLoad = 6;
    static constexpr std::uint16_t SessionWaitWorldName = 7;
    // Sync flags.
    static constexpr BYTE SyncCharacterInfo = 1;
    static constexpr BYTE SyncCharacterSystem = 2;
    static constexpr BYTE SyncAppState = 4;
    static constexpr BYTE SyncChangePosition = 8;
    static constexpr BYTE SyncStart = SyncAppState | SyncChangePosition;
    static constexpr BYTE SyncAll = 15;
    // Time-outs (ms).
    static constexpr std::uint32_t NetHostConnectMs = 20000;
    static constexpr std::uint32_t NetHostWaitMs = 320000;
    static constexpr std::uint32_t SessionConnectMs = 15000;
    static constexpr std::uint32_t ReconnectPeriodMs = 15000;
    static constexpr std::uint32_t WorldNameWaitMs = 15000;
    static constexpr std::uint32_t SyncResendMs = 8000;
    static constexpr std::uint32_t CharacterInfoRequestMs = 1000;
    static constexpr std::uint32_t CommandIdRequestMs = 2000;
    static constexpr std::uint32_t LastCommandWaitMs = 12000;
    static constexpr std::uint32_t FullReconnectWaitMs = 2000;
    static constexpr std::int32_t MaxRoundTrip = 8000;
    static constexpr std::int32_t DriftWindow = 1200;
    static constexpr std::int32_t DriftSlack = 120;
    static constexpr int MaxReconnectAttempts = 3;
    static constexpr int MaxSyncAttempts = 4;
    static constexpr int MaxCommandIdRequests = 6;
    static constexpr std::size_t MaxWorldName = 127;
    // Local messages.
    static constexpr std::uint32_t ServerRecordMessage = 1014;
    static constexpr std::uint32_t FailedMessage = 1012;  // to the owner: 8 bytes, the text pointer
    static constexpr std::uint32_t EndedMessage = 1016;   // to the host: 1 byte, 1
    static constexpr std::uint32_t ChatMessage = 4008;    // 40 bytes: HUDCHATMSGDATA
    static constexpr std::uint32_t AppStateQuery = 6024;
    static constexpr std::uint32_t NewInterfaceMessage = 10101;
    static constexpr std::uint32_t CharacterIdMessage = 10104;
    static constexpr std::uint32_t ChangeMessage = 10107;
    static constexpr std::uint32_t TestWorldsMessage = 10113;
    // The text of a join that failed because the local port is taken.
    static constexpr const char* PortInUseText =
        "Another Kelvara client is already running. Please restart your game client and specify a new local "
        "port in the Kelvara Launcher configuration.";

    // Copies the record (local port zeroed). Throws EXCEPTION through ConnectionFailed
    // when the controlled actor cannot be made.
    WORLDCLIENT(HOSTCONTEXT* hostContext, const WORLDENTRYINFO& record);
    ~WORLDCLIENT() override;

    // --- the frame, keys, failure, state machine, connection events (worldclient.cpp)
    bool Update(void* args) override;
    void HandleKeys() override;
    // Console "Connection failed %s", local message 1012 to the owner, then throws
    // EXCEPTION "WORLDCLIENT : Connection failed : %s".
    [[noreturn]] void ConnectionFailed(const char* text);
    void ProcessNetHostUDPProxyConnect();
    // A connection event from the session layer. On the main thread it runs at once
    // (after any that wait); from another thread it waits for the next frame.
    int Notify(BYTE event, void* data, int size) override;

    // --- the NetHost link (worldclient_nethost.cpp)
    void DoNetHostProxyConnect();
    bool ProcessNetHost();  // false when there is no link
    // The login message (type 131, kind 1) with the given salt.
    std::vector<BYTE> BuildNetHostLogin(std::uint64_t localAddress, const BYTE salt[8]) const;

    // --- messages (worldclient_messages.cpp)
    bool PreprocessNetMessage(BYTE station, NETMESSAGE* message) override;
    void OnCharInfo(const BYTE* data, std::int32_t length);
    void UpdateReadyFlags(bool synced, bool characterSystemReady);
    void ApplyAppState();
    bool QueryAppState(void* query, std::uint32_t size);
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override;

    // --- the world change (worldclient_change.cpp)
    void ChangeWorld();
    bool LoadWorld(const char* worldFile);
    void FullReconnect();

    // Whether a world name from the NetHost can be used as a file under the worlds folder.
    static bool IsSafeWorldName(const char* name);

    // --- state as the tests read it
    std::uint16_t GetNetHostState() const { return netHostState; }
    std::uint16_t GetSessionState() const { return sessionState; }
    std::uint16_t GetAttempts() const { return attempts; }
    BYTE GetSyncFlags() const { return syncFlags; }
    std::uint32_t GetClientId() const { return clientId; }
    std::uint32_t GetCharacterId() const { return characterId; }
    const std::string& GetWorldFileName() const { return worldFileName; }
    std::int32_t GetCommandIdAwaited() const { return commandIdAwaited; }
    bool IsWorldCreated() const { return worldCreated; }
    bool IsSessionConnected() const { return sessionConnected; }
    bool IsSynced() const { return readySynced; }
    bool IsCharacterSystemReady() const { return readyCharacterSystem; }
    bool IsGlobalChatShown() const { return globalChatShown; }
    bool IsReconnectWaiting() const { return reconnectWaiting; }
    SCORELIST* GetScoreList() const { return scoreList.get(); }
    WSAPPMGR* GetAppState() const { return appState.get(); }
    const std::array<BYTE, 8>& GetProxyToken() const { return proxyToken; }
    std::uint64_t GetWorldServerAddress() const { return worldServerAddress; }
    std::uint32_t GetFramePace() const { return static_cast<std::uint32_t>(frameRateCap); }
    // Connection events raised off the main thread that no frame has taken yet.
    std::size_t GetWaitingEvents() const { return connectionEvents.Size(); }

protected:
    // The NetHost link; tests hand in a link of their own.
    virtual std::unique_ptr<SRVNETMGR> MakeNetHostLink();
    // Fills 8 random bytes of the login's scramble salt.
    virtual void MakeSalt(BYTE salt[8]);

    // The rest is protected so that the tests can open it up.
    // worldclient.cpp
    void RunSync();
    void SendSyncRequest();
    void SendTimeRequest();
    void PaceFrame(std::uint32_t frameStart);
    void Release();
    // What a connection event does to the client; on the main thread only.
    virtual void HandleConnectionEvent(BYTE event);
    // Runs the waiting connection events in the order they came.
    void RunConnectionEvents();
    // worldclient_nethost.cpp
    void HandleNetHostMessage(const BYTE* data, std::int32_t length);
    void HandleChatLine(const BYTE* data, std::int32_t length);
    void HandleNameQuery(const BYTE* data, std::int32_t length);
    void HandleControlMessage(const BYTE* data, std::int32_t length);
    std::int32_t PlayerFaction();
    void PostChatLine(const HUDCHATMSGDATA& line);
    // worldclient_messages.cpp
    void HandleSendInfo(const BYTE* data, std::int32_t length);
    void HandleScoreList(const BYTE* data, std::int32_t length);
    void HandleHeldCharInfo();  // what came before the world existed
    void HideWorld();           // not synced, world not ready, the player told 201 [0, 0]
    // worldclient_change.cpp
    void SendChangeRequest();
    void SendUpToDate();
    void FinishFullReconnect();

    std::unique_ptr<GPSReceiver> settingsReceiver;
    std::uint64_t netHostAddress = 0;
    std::string userName;
    std::string password;  // only this copy; wiped by the destructor, never logged
    std::uint32_t localPort = 0;
    std::uint32_t characterSlot = 0;
    LOCALRECEIVER* owner = nullptr;
    bool earlyInfoPending = false;
    std::uint32_t earlyServerAddress = 0, earlyServerPort = 0, earlyTargetEntity = 0, earlyCommandId = 0;
    std::unique_ptr<SRVNETMGR> netHost;
    std::uint32_t stateClock = 0;
    std::uint32_t commandIdClock = 0;
    std::uint16_t netHostState = NetHostConnecting;
    std::uint16_t attempts = 0;
    std::uint16_t sessionState = SessionJoin;
    BYTE syncFlags = SyncStart;
    std::uint32_t clientId = 0;
    std::uint32_t characterId = 0;
    std::string worldFileName;
    bool mayChange = false;
    bool nameReceived = false;
    bool worldCreated = false;
    std::uint64_t worldServerAddress = 0;  // IPv4 low, port high
    std::uint64_t joinAddress = 0;         // the copy used to join
    BYTE connectionId = 0;
    bool syncRequestSent = false;
    bool sessionConnected = false;
    bool readySynced = false;
    bool readyCharacterSystem = false;
    bool characterInfoRequestPending = false;
    bool characterInfoAwaited = false;  // asked for after a reconnect: its answer is taken
    std::int32_t commandIdAwaited = -1;
    std::array<BYTE, 8> proxyToken{};
    bool globalChatShown = false;
    std::unique_ptr<WSAPPMGR> appState;
    std::unique_ptr<SCORELIST> scoreList;
    // Frame pacing.
    std::uint32_t lastCharacterInfoRequest = 0;
    std::uint32_t lastPaceAdjust = 0;
    // Character information that came before the next world existed, handled once it does.
    std::deque<std::vector<BYTE>> heldCharInfo;
    // The full reconnect's wait, across frames instead of a sleep.
    bool reconnectWaiting = false;
    std::uint32_t reconnectWaitStart = 0;
    // Connection events for the main thread, and whether they are being run now.
    MAINTHREADQUEUE connectionEvents;
    bool runningEvents = false;

    // change
    // Hands every record of the net buffer to the world manager, under the world lock.
    void DrainNetBuffer();
    // The change whose handshake runs, by its request time: the command-id requests
    // are counted from its first step.
    bool handshakeOpen = false;
    std::uint32_t handshakeRequestTime = 0;

    // messages
public:
    // The 24-byte record of local message 6024: what is asked, and the asker's block.
    struct APPSTATEQUERY {
        std::int32_t kind;
        std::uint32_t reserved;
        void* block;
        std::uint32_t size;  // of the block
        std::uint32_t pad;
    };
    static_assert(sizeof(APPSTATEQUERY) == 24);
    // The kinds of local message 6024 the client answers, and their blocks.
    static constexpr std::int32_t QueryGroup = 10;          // 12 bytes: i32 slot 1 at 4, byte slot 2 at 8
    static constexpr std::int32_t QueryBlob = 11;           // APPSTATEBLOB
    static constexpr std::int32_t QueryInfluence = 17;      // APPSTATEINFLUENCES
    static constexpr std::int32_t QueryScores = 18;         // SCORETABLE
    static constexpr std::int32_t QuerySetScore = 19;       // SCOREENTRY
    static constexpr std::int32_t QueryUpdateScore = 20;    // APPSTATESCOREUPDATE
    static constexpr std::int32_t QueryAppStateReady = 22;  // no block
    static constexpr std::int32_t QueryFaction = 30;        // 1 byte: slot 2
    struct APPSTATEBLOB {
        const BYTE* data;  // the client's, valid until the next state message
        std::uint32_t length;
    };
    static_assert(sizeof(APPSTATEBLOB) == 16);
    // One zone influence: the id its effects are found by and the level, 128 for none.
    struct APPSTATEINFLUENCE {
        WORD id;
        BYTE level;
        BYTE pad;
    };
    struct APPSTATEINFLUENCES {
        std::int32_t id;       // the asking player's
        std::int32_t faction;  // the asking player's
        std::int32_t count;    // entries in use; an entry is appended
        APPSTATEINFLUENCE entries[7];
    };
    static_assert(sizeof(APPSTATEINFLUENCES) == 40);
    struct APPSTATESCOREUPDATE {
        std::int32_t id;
        std::int32_t kind;  // of SCORELIST::Update
    };
    // Local message 5105 to the world: the values (kind 1) or the blob (kind 2) changed.
    static constexpr std::uint32_t AppStateChangedMessage = 5105;
    struct APPSTATEVALUES {
        std::int32_t kind;  // 1
        float group;        // slot 1
        std::int32_t faction;  // slot 2
    };
    static_assert(sizeof(APPSTATEVALUES) == 12);
    struct APPSTATEBLOBCHANGE {
        std::int32_t kind;  // 2
        const BYTE* data;
        std::uint32_t length;
    };
    static_assert(sizeof(APPSTATEBLOBCHANGE) == 24);
    // Character information held before the next world exists, at most this many.
    static constexpr std::size_t MaxHeldCharInfo = 32;
    static constexpr std::int32_t CharInfoRecordLength = 72;  // kind 1: the 69-byte record from 3

protected:
    bool HandleTimeMessage(const BYTE* data, std::int32_t length);
    bool HandleSyncReply(const BYTE* data, std::int32_t length);
    // The round trip a time answer measured; the estimate when the echo is not believable.
    std::uint32_t MeasuredRoundTrip(std::uint32_t now, std::uint32_t echo) const;
    // Both step clocks now, the world time t everywhere it is kept.
    void SetClockNow(std::uint32_t now, std::uint32_t t);
    void HandleCharInfoNow(const BYTE* data, std::int32_t length);
    void HandleNewWorldInfo(const BYTE* data);
    void HandleChangeDenied();
    void HandleChangeTriggered(const BYTE* data);
    void HandleWorldFlags(std::uint32_t flags);
    void AddInfluence(APPSTATEINFLUENCES* influences);
    bool TakeChangeRequest(const void* data, std::uint32_t size);
    bool RunWorldTest();

    // core
    // The controlled actor as the factory made it; the client owns it, not the world.
    class COMPONENT* controlledComponent = nullptr;
    // Its world actor and controller, whoever is current now; null without one.
    BASEWORLDACTOR* OwnActor() const;
    CTRLACTOR* OwnController() const;
    bool released = false;  // Release has run

    // nethost
    // The link as the settings receiver reads it at its sends: netHost's pointer, kept in step.
    SRVNETMGR* netHostLink = nullptr;
    void HandleRejection(const BYTE* data, std::int32_t length);
    void HandleAccepted(const BYTE* data, std::int32_t length);
    void HandleWorldName(const BYTE* data, std::int32_t length);
    void HandleWait();
};
