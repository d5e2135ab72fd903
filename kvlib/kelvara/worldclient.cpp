// The world client's construction, frame, keys, connection failure, session state
// machine with the sync, and connection events.
#include "kelvara/worldclient.h"

#include <string.h>  // explicit_bzero

#include <algorithm>

#include "definitions/gameplaysettings.h"
#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldmgr.h"
#include "host/commandparser.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/frametick.h"
#include "host/logfile.h"
#include "net/gamenetmgr.h"
#include "net/scorelist.h"
#include "net/srvnetmgr.h"
#include "net/wsappmgr.h"
#include "platform/win32/kernel.h"
#include "terminal/icvsterminalsystem.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/shot/damageinfo.h"

namespace {

constexpr std::uint32_t worldclient_ControlledPlayerType = 22;
// Sizes both the zeroed record and the length passed with it when the controlled player is
// created, so the two stay equal.
constexpr std::int32_t worldclient_ControlledPlayerRecord = 40;
constexpr std::uint16_t worldclient_CharacterInfoRequest = 17;
constexpr std::int32_t worldclient_MinFramePace = 20;
constexpr std::int32_t worldclient_MaxFramePace = 250;
constexpr std::uint32_t worldclient_PaceAdjustMs = 500;
constexpr BYTE worldclient_EscapeKey = 27;

// Low byte first, whatever the machine's own order: 17 is written as 17, 0.
void worldclient_PutU16(BYTE* p, std::uint16_t v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

void worldclient_PutU32(BYTE* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// The larger minus the smaller. After a clock wrap the result is huge, for example 4294967285 for
// 5 and 4294967290, so the flush test in Update passes at once instead of waiting for the clock to
// catch up.
std::uint32_t worldclient_Distance(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; }

// What a failed join tells the user: the taken port has its own advice, every other
// cause says what the session layer could not do.
const char* worldclient_JoinFailureText(GAMENETMGR::JoinFailure cause) {
    using Cause = GAMENETMGR::JoinFailure;
    switch (cause) {
        case Cause::PortInUse: return WORLDCLIENT::PortInUseText;
        case Cause::NotInitialised: return "WORLDCLIENT : Joining session failed : session layer not initialized";
        case Cause::ConnectionManager: return "WORLDCLIENT : Joining session failed : no connection manager";
        case Cause::SessionDescription: return "WORLDCLIENT : Joining session failed : no session description";
        case Cause::Refused: return "WORLDCLIENT : Joining session failed : join refused";
        case Cause::Thread: return "WORLDCLIENT : Joining session failed : send thread not started";
        case Cause::None: break;
    }
    return "WORLDCLIENT : Joining session failed";
}

}  // namespace

// Sets up the world, the controlled player and the terminal, and leaves the connection itself to
// Update. The player component and the terminal are held by raw pointers, so a throw on the way
// has to pass through the catch at the end.
WORLDCLIENT::WORLDCLIENT(HOSTCONTEXT* hostContext, const WORLDENTRYINFO& record) : BASECLIENT(hostContext) {
    try {
        netHostAddress = record.netHostAddress;
        userName = record.userName ? record.userName : "";
        if (record.password) password.assign(record.password);
        localPort = 0;  // the session's default
        characterSlot = record.characterSlot;
        owner = record.owner;

        const std::uint32_t now = GetTimeMs();
        netHostState = NetHostConnecting;
        sessionState = SessionJoin;
        stateClock = commandIdClock = now;
        context.isServer = 0;
        context.isClient = 1;
        appState = std::make_unique<WSAPPMGR>();
        scoreList = std::make_unique<SCORELIST>();
        syncFlags = SyncStart;
        commandIdAwaited = -1;
        globalChatShown = context.commandParser && context.commandParser->GetVariable("ctrl_globalchat") > 0.0;
        currentWorldId = -1;
        characterInfoReceived = false;  // the world stays hidden until the first character information
        SetWorld(std::make_unique<WORLDMGR>(&context, nullptr));
        WriteLogFile("Init.Log", "WorldClient: Initialization . . .\n");

        // The host's own record decides here, since context.isServer was set to 0 above. When the
        // host is a server no controlled player is made.
        if (!hostContext->isServer) {
            const std::byte zeros[worldclient_ControlledPlayerRecord] = {};
            controlledComponent = CreateComponent(GetComponentFactory(), &context, 3, worldclient_ControlledPlayerType,
                                                  0, worldclient_ControlledPlayerRecord, zeros, 0.0f);
            auto* actor = controlledComponent
                              ? static_cast<BASEWORLDACTOR*>(controlledComponent->QueryInterface(WAINTERFACE_ACTOR))
                              : nullptr;
            // ConnectionFailed throws and does not return, so actor is not null on the next line.
            if (!actor) ConnectionFailed("WORLDCLIENT : CTRLPlayer Init Failed");
            if (!actor->QueryInterface(WAINTERFACE_CTRLACTOR))
                ConnectionFailed("WORLDCLIENT : CTRLPlayer Query Interface Failed");
            SetPlayer(actor);
            player->AddToWorld();
        }

        COMPONENT* made =
            CreateComponent(GetComponentFactory(), &context, 9, ICVSTERMINALSYSTEM::InterfaceKind, 0, 0, nullptr, 0.0f);
        terminal =
            made ? static_cast<ICVSTERMINALSYSTEM*>(made->QueryInterface(ICVSTERMINALSYSTEM::InterfaceKind)) : nullptr;
        // A component without the terminal interface is deleted at once, because Release can reach
        // it only through terminal. Deleting null does nothing when none was made.
        if (!terminal) {
            delete made;
        } else if (player) {
            ICVSTERMINALSYSTEM* handed = terminal;
            player->Receive(CtrlMessage::TerminalSystem, sizeof handed, &handed);
        }

        lastProcess = lastRender = lastPaceAdjust = lastCharacterInfoRequest = now;
        initialised = true;
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the cleanup is
        // called here before the exception goes on to the caller.
        Release();
        throw;
    }
}

// Looks at controlledComponent and not at player, which may be a spectator's controller. Null when
// there is no component or it lacks the interface.
CTRLACTOR* WORLDCLIENT::OwnController() const {
    auto* actor = OwnActor();
    return actor ? static_cast<CTRLACTOR*>(actor->QueryInterface(WAINTERFACE_CTRLACTOR)) : nullptr;
}

BASEWORLDACTOR* WORLDCLIENT::OwnActor() const {
    return controlledComponent ? static_cast<BASEWORLDACTOR*>(controlledComponent->QueryInterface(WAINTERFACE_ACTOR))
                               : nullptr;
}

WORLDCLIENT::~WORLDCLIENT() {
    Release();
    // Sent after Release, so the host hears of the end when the world is gone and the session
    // closed. A constructor that failed does not send it.
    BYTE ended = 1;
    if (context.host) context.host->Receive(EndedMessage, sizeof ended, &ended);
}

void WORLDCLIENT::Release() {
    if (released) return;
    released = true;
    settingsReceiver.reset();
    context.cameraSet = nullptr;  // the world's
    netHost.reset();
    if (context.sessionManager) context.sessionManager->CloseSession();
    // The own player leaves the world before it is deleted; a controller standing in for
    // it (a spectator) belongs to the world and goes with it.
    if (CTRLACTOR* own = OwnController())
        own->RemoveFromWorld();
    else if (player)
        player->RemoveFromWorld();
    // player is cleared before the component behind it is deleted, so it does not dangle, and both
    // are gone before the world is dropped.
    SetPlayer(nullptr);
    delete controlledComponent;
    controlledComponent = nullptr;
    SetWorld(nullptr);
    delete terminal;
    terminal = nullptr;
    scoreList.reset();
    appState.reset();
    DAMAGEINFO::CloseLog();
    // The account password lives only here; nothing of it stays in memory.
    if (!password.empty()) explicit_bzero(password.data(), password.size());
    // Clear comes after the wipe because it sets the size to 0, and the wipe would then cover no
    // bytes. explicit_bzero is used since a compiler may drop a plain memset on memory that is not
    // read again.
    password.clear();
}

// --- the frame

bool WORLDCLIENT::Update(void* args) {
    if (initialised) {
        const std::uint32_t frameStart = GetTimeMs();
        // The frame's thread is the main thread; what the session's threads raised runs now.
        connectionEvents.Bind();
        RunConnectionEvents();
        GAMENETMGR* net = context.sessionManager;
        if (net) net->Poll(0);
        if (worldCreated) HandleHeldCharInfo();

        // While a full reconnect waits, neither link is opened nor the state machine run.
        const bool waiting = reconnectWaiting;
        // waiting keeps the value read before this call, so the frame that finishes the wait still
        // skips the link steps and the next one takes them up.
        if (waiting && TimeReached(GetTimeMs(), reconnectWaitStart, FullReconnectWaitMs)) FinishFullReconnect();
        if (!waiting) {
            bool netHostStep = true;
            if (change.pending && sessionConnected) {
                // A change asked for in another state stays pending while the link steps go on, so
                // the session can still reach SessionNormal. The frame that does change the world
                // leaves those steps out.
                if (sessionState == SessionNormal) {
                    ChangeWorld();
                    netHostStep = false;
                }
            } else if (sessionState == SessionNormal && syncFlags != SyncAll && !change.pending &&
                       TimeReached(GetTimeMs(), lastCharacterInfoRequest, CharacterInfoRequestMs)) {
                // The character information is still missing: ask again.
                lastCharacterInfoRequest = GetTimeMs();
                BYTE request[3] = {24};
                worldclient_PutU16(request + 1, worldclient_CharacterInfoRequest);
                SendToServer(request, sizeof request, NETMSGFLAG_SENDNOW | NETMSGFLAG_GUARANTEED);
            }
            if (netHostStep) {
                if (!ProcessNetHost()) DoNetHostProxyConnect();
                if (netHostState >= NetHostAccepted && netHostState <= 4) ProcessNetHostUDPProxyConnect();
            }
        }

        if (net) net->Poll(0);
        PaceFrame(frameStart);
    }
    if (!BASECLIENT::Update(args)) {
        WriteLogFile("Init.Log", "WorldClient: WinUpdate for baseclient failed\n");
        return false;
    }
    const std::uint32_t now = GetTimeMs();
    if (worldclient_Distance(now, lastFlush) > FlushMs) {
        lastFlush = now;
        if (context.sessionManager) context.sessionManager->FlushSend();
    }
    return true;
}

void WORLDCLIENT::PaceFrame(std::uint32_t frameStart) {
    const std::uint32_t now = GetTimeMs();
    const auto target = static_cast<std::int32_t>(context.ctrl_maxfps);
    if (target == 0) {
        frameRateCap = worldclient_MaxFramePace;
    } else if (TimeReached(now, lastPaceAdjust, worldclient_PaceAdjustMs)) {
        lastPaceAdjust = now;
        std::int32_t sum = 0;
        for (std::int32_t count : renderHistory) sum += count;
        const std::int32_t mean = sum / static_cast<std::int32_t>(renderHistory.size());
        // The cap moves, not the target: with a target of 60 and a mean of 57 it rises by 1 per
        // adjustment, past 60 if need be, and comes down again once the mean is over the target.
        if (mean < target)
            ++frameRateCap;
        else if (mean > target)
            --frameRateCap;
    }
    // The lower bound also keeps the division below from meeting zero; periods run from 4 ms at a
    // cap of 250 to 50 ms at 20.
    frameRateCap = std::clamp(frameRateCap, worldclient_MinFramePace, worldclient_MaxFramePace);

    if (context.effectsOn) RenderFrame(frameStart);
    // Integer division: a cap of 60 gives 16 ms, so a frame that took 10 ms, rendering included,
    // sleeps for 6.
    const std::uint32_t period = 1000u / static_cast<std::uint32_t>(frameRateCap);
    const std::uint32_t spent = GetTimeMs() - frameStart;
    if (spent < period) Sleep(period - spent);
}

void WORLDCLIENT::HandleKeys() {
    if (INPUTOBJECT::ConsumeCharTyped('P') && context.console) {
        kvVector3 at{0, 0, 0};
        if (context.controlledActor) at = context.controlledActor->GetPosition();
        context.console->Printf("Level %s / Pos: X:%i, Y:%i, Z:%i", worldFileName.c_str(), static_cast<int>(at.X),
                                static_cast<int>(at.Y), static_cast<int>(at.Z));
    }
    // Escape belongs to the player once the client is synced.
    if (!readySynced && INPUTOBJECT::ConsumeKeyTyped(worldclient_EscapeKey)) ConnectionFailed("Connection aborted");
    // Not reached when Escape aborts the connection, since ConnectionFailed throws. readySynced is
    // tested first above, so after the sync Escape is not consumed there.
    BASECLIENT::HandleKeys();
}

// Prints the text, tells the owner and then throws, so nothing after a call to it runs. Callers
// set the state they want to leave behind beforehand, as the SessionConnecting timeout does with
// SessionJoin.
void WORLDCLIENT::ConnectionFailed(const char* text) {
    if (!text) text = "";
    if (context.console) context.console->Printf("Connection failed %s", text);
    if (owner) {
        const char* handed = text;
        owner->Receive(FailedMessage, sizeof handed, &handed);
    }
    throw EXCEPTION("WORLDCLIENT : Connection failed : %s", text);
}

// --- the session state machine

void WORLDCLIENT::ProcessNetHostUDPProxyConnect() {
    if (netHostState == NetHostWait) return;
    if (mayChange && nameReceived) {
        ChangeWorld();
        mayChange = nameReceived = false;
    }
    GAMENETMGR* net = context.sessionManager;
    const std::uint32_t now = GetTimeMs();
    switch (sessionState) {
        case SessionJoin: {
            WriteLogFile("Init.Log", "WorldClient: Joining session . . .\n");
            stateClock = now;
            const auto address = static_cast<DWORD>(joinAddress & 0xFFFFFFFFu);
            // joinAddress holds the address in its low 32 bits and the port in the high 32:
            // 0x0000177000000001 gives address 1 and port 6000.
            const auto port = static_cast<DWORD>(joinAddress >> 32);
            if (!net || !net->JoinProxySession(this, address, port, static_cast<int>(localPort), proxyToken.data(),
                                               static_cast<BYTE>(proxyToken.size()), 0)) {
                ConnectionFailed(worldclient_JoinFailureText(net ? net->GetLastJoinFailure()
                                                                 : GAMENETMGR::JoinFailure::NotInitialised));
            }
            ++attempts;
            sessionState = SessionConnecting;
            break;
        }
        case SessionConnecting:
            if (TimeReached(now, stateClock, SessionConnectMs)) {
                if (net) net->CloseSession();
                sessionState = SessionJoin;
                WriteLogFile("Init.Log", "WorldServer: Connecting to WorldServer failed!\n");
                ConnectionFailed("WORLDCLIENT : Connection to worldserver failed");
            }
            break;
        case SessionSync:
        case SessionSyncAfterLoad: RunSync(); break;
        case SessionNormal:
            if (syncFlags == (SyncAll & ~SyncCharacterInfo))
                LogMessage("@PWORLDCLIENT : Synced, the character information is still missing");
            break;
        case SessionReconnect:
            // Nothing is sent here: each elapsed period counts as one attempt and restarts the
            // clock. Starting from 0 with a limit of 3, the fourth period would fail. A CONNECTED
            // event ends the state earlier.
            if (TimeReached(now, stateClock, ReconnectPeriodMs)) {
                WriteLogFile("Init.Log", "WorldServer: Connecting to worldserver failed!\n");
                ++attempts;
                stateClock = now;
                if (attempts > MaxReconnectAttempts) {
                    netHost.reset();
                    netHostState = NetHostConnecting;
                    ConnectionFailed("WORLDCLIENT : Connection to worldserver failed");
                }
            }
            break;
        case SessionWaitWorldName:
            if (TimeReached(now, stateClock, WorldNameWaitMs)) {
                sessionState = SessionJoin;
                WriteLogFile("Init.Log", "WorldClient: Receiving new worldname!\n");
                ConnectionFailed("WORLDCLIENT : Request for new world failed");
            }
            break;
        default: break;
    }

    // The time is read anew because the state step above may have taken a while. ProcessFrame is
    // skipped while the clock still stands at lastProcess.
    const std::uint32_t stepTime = GetTimeMs();
    if (stepTime != lastProcess) {
        if (appState && appState->HasChanges()) ApplyAppState();
        ProcessFrame(stepTime);
    }
    if (appState && appState->HasChanges()) ApplyAppState();
}

// --- the sync

void WORLDCLIENT::RunSync() {
    const std::uint32_t now = GetTimeMs();
    bool requested = false;
    // Runs on the first pass after a connection event, which clears syncRequestSent. Setting
    // requested keeps the resend below from firing in the same pass and lets the position request
    // go along.
    if (!syncRequestSent) {
        if (player) {
            // The server knows the player by the connection id from now on.
            player->RemoveFromWorld();
            if (auto* network = static_cast<BASEWORLDACTOR*>(player->QueryInterface(WAINTERFACE_ACTOR)))
                network->SetId(connectionId);
            // SetId falls between leaving and entering, so the world takes the player in under the
            // new id.
            player->AddToWorld();
        }
        SendSyncRequest();
        SendTimeRequest();
        if (context.console) context.console->Printf("Sync req send");
        syncRequestSent = true;
        stateClock = now;
        requested = true;
    }
    if (characterInfoRequestPending) {
        BYTE request[3] = {24};
        worldclient_PutU16(request + 1, worldclient_CharacterInfoRequest);
        SendToServer(request, sizeof request, NETMSGFLAG_SENDNOW | NETMSGFLAG_GUARANTEED);
        // Set when the request is sent, not when it is answered; characterInfoAwaited carries the
        // wait for the answer.
        syncFlags |= SyncCharacterInfo;
        characterInfoRequestPending = false;
        characterInfoAwaited = true;  // the answer still goes to the player
    }
    if (!requested && TimeReached(now, stateClock, SyncResendMs)) {
        stateClock = now;
        BYTE resend[5] = {32};
        worldclient_PutU32(resend + 1, clientId);
        SendToServer(resend, sizeof resend, NETMSGFLAG_NONE | NETMSGFLAG_SENDNOW);
        SendTimeRequest();
        if (context.console) context.console->Printf("Sync req send");
        requested = true;
        // Counted after the send, so the resend that passes the limit still goes out before the
        // session is closed. HandleConnectionEvent zeroes attempts when it starts a sync.
        if (++attempts > MaxSyncAttempts) {
            if (context.sessionManager) context.sessionManager->CloseSession();
            WriteLogFile("Init.Log", "WorldClient: Synchronisation to WorldServer failed!\n");
            ConnectionFailed("WORLDCLIENT : sync to worldserver failed");
        }
    }
    // The position the change asks for goes along with each request until the server
    // has set it, not every frame.
    if (requested && !(syncFlags & SyncChangePosition)) {
        std::uint16_t kind = 0;
        // A change.kind of 2 with a value of 300 is sent as 24, 8, 0, 44, 1, 0, 0. A kind outside
        // 1 to 4 has no position to ask for, so its flag is set at once and this block is not
        // entered again until the flags are reset.
        switch (change.kind) {
            case 1: kind = 9; break;
            case 2: kind = 8; break;
            case 3: kind = 11; break;
            case 4: kind = 16; break;
            default: syncFlags |= SyncChangePosition; break;
        }
        if (kind != 0) {
            BYTE position[7] = {24};
            worldclient_PutU16(position + 1, kind);
            worldclient_PutU32(position + 3, change.value);
            SendToServer(position, sizeof position, NETMSGFLAG_SENDNOW | NETMSGFLAG_GUARANTEED);
        }
    }
}

void WORLDCLIENT::SendSyncRequest() {
    // Sixteen bytes: 32, clientId in bytes 1 to 4, room for 8 bytes from GetWorldDescChecksum in 5
    // to 12, the sum in 13 and 14, and a closing 0. Without a world, bytes 5 to 14 stay 0.
    BYTE request[16] = {32};
    worldclient_PutU32(request + 1, clientId);
    std::uint16_t sum = 0;
    if (WORLDMGR* world = GetWorld()) world->GetWorldDescChecksum(request + 5, &sum);
    worldclient_PutU16(request + 13, sum);
    request[15] = 0;
    SendToServer(request, sizeof request, NETMSGFLAG_NONE | NETMSGFLAG_SENDNOW);
}

void WORLDCLIENT::SendTimeRequest() {
    BYTE request[5] = {2};
    worldclient_PutU32(request + 1, GetTimeMs());
    SendToServer(request, sizeof request, NETMSGFLAG_NONE | NETMSGFLAG_SENDNOW);
}

// --- connection events

int WORLDCLIENT::Notify(BYTE event, void*, int) {
    // The session's send thread finds a silent or lost server; what that does to the
    // client waits for the main thread, behind whatever came before it.
    if (event != NETMESSAGEOBJECTNOTIFY_CONNECTED && event != NETMESSAGEOBJECTNOTIFY_DISCONNECTED) return 0;
    // The event is queued even on the main thread, so it cannot overtake earlier ones that still
    // wait.
    if (!connectionEvents.Push(event, nullptr, 0))
        LogMessage("@WWORLDCLIENT : connection event %i dropped, %u are waiting", static_cast<int>(event),
                   static_cast<unsigned>(connectionEvents.Size()));
    // On the main thread the queue is emptied right away; an event from another thread waits for
    // Update. Called from inside a running handler this returns at once, and the outer loop takes
    // the event.
    if (connectionEvents.OnMainThread()) RunConnectionEvents();
    return 0;
}

void WORLDCLIENT::RunConnectionEvents() {
    // An event that a handler raises joins the loop that runs.
    if (runningEvents) return;
    // The destructor clears the flag even when a handler throws. Left set, it would make each
    // later call return at once, and events would pile up unhandled.
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(runningEvents);
    while (auto entry = connectionEvents.Take()) HandleConnectionEvent(entry->kind);
}

// What CONNECTED does depends on the state: SessionReconnect goes on to SessionSyncAfterLoad,
// SessionConnecting and SessionNormal go to SessionSync. In SessionSync the state, clock and
// attempts stay as they are, and in other states the new connection id is taken but the state is
// kept.
void WORLDCLIENT::HandleConnectionEvent(BYTE event) {
    GAMENETMGR* net = context.sessionManager;
    const std::uint32_t now = GetTimeMs();
    if (event == NETMESSAGEOBJECTNOTIFY_CONNECTED) {
        if (sessionState == SessionReconnect) {
            sessionState = SessionSyncAfterLoad;
            stateClock = now;
            attempts = 0;
            connectionId = net ? net->GetConnectionId() : 0;
            LogMessage("Reconnected : STID %i", static_cast<int>(connectionId));
        } else if (sessionState != SessionSync) {
            connectionId = net ? net->GetConnectionId() : 0;
            LogMessage("Connected : STID %i", static_cast<int>(connectionId));
            // A join that connected, or a connection that came back, is synchronised anew.
            if (sessionState == SessionConnecting || sessionState == SessionNormal) {
                sessionState = SessionSync;
                stateClock = now;
                attempts = 0;
            }
        }
        // Makes RunSync begin again with the full sync request, also when the session was already
        // in SessionSync.
        syncRequestSent = false;
        sessionConnected = true;
    } else if (event == NETMESSAGEOBJECTNOTIFY_DISCONNECTED) {
        // sessionState is left as it was: a CONNECTED that comes later in SessionNormal then
        // starts a new sync. That sync has to earn its flags again, since syncFlags goes back to
        // SyncStart here.
        syncRequestSent = false;
        sessionConnected = false;
        stateClock = now;
        attempts = 0;
        syncFlags = SyncStart;
        readySynced = readyCharacterSystem = false;
        worldNotReady = true;
        BYTE flags[2] = {0, 0};
        if (player) player->Receive(CtrlMessage::CharacterReady, sizeof flags, flags);
        if (context.console) context.console->Printf("Server disconnected");
    }
}
