// The world client's world change: the handshake with the server, the load of the next
// world and the full reconnect.
#include <cstring>
#include <memory>
#include <string>

#include "base/csection.h"
#include "definitions/gameplaysettings.h"
#include "definitions/definitions.h"
#include "definitions/worlddefs.h"
#include "fx/worldweathermgr.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldmgr.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/frametick.h"
#include "host/exception.h"
#include "host/logfile.h"
#include "kelvara/worldclient.h"
#include "net/srvnetmgr.h"
#include "net/gamenetmgr.h"
#include "net/wsappmgr.h"
#include "terminal/icvsterminalsystem.h"
#include "worldactor/player/ctrlactor.h"

namespace {

constexpr std::uint32_t worldclient_change_TerminalWorld = 10201;
constexpr std::uint32_t worldclient_change_PlayerQuery = 108;
constexpr std::uint16_t worldclient_change_LastCommandQuery = 176;
constexpr std::int32_t worldclient_change_RequestSize = 19;
constexpr std::uint16_t worldclient_change_ChangeRequest = 13;
constexpr std::uint16_t worldclient_change_UpToDate = 3;
constexpr std::uint16_t worldclient_change_SendFlags = 6;
constexpr std::uint16_t worldclient_change_NoEntity = 0xFFFF;

// The player interface's query record of message 108.
struct worldclient_change_Query {
    std::uint16_t query;
    std::uint16_t pad;
    std::uint32_t answer;
};
static_assert(sizeof(worldclient_change_Query) == 8);

void worldclient_change_PutU16(BYTE* p, std::uint16_t v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

void worldclient_change_PutU32(BYTE* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// The world lock for a scope, also when a step throws.
class worldclient_change_Lock {
public:
    explicit worldclient_change_Lock(CRITICAL_SECTION* section) : section(section) {
        EnterCriticalSection(section, __FILE__, __LINE__);
    }
    ~worldclient_change_Lock() { LeaveCriticalSection(section, __FILE__, __LINE__); }
    worldclient_change_Lock(const worldclient_change_Lock&) = delete;
    worldclient_change_Lock& operator=(const worldclient_change_Lock&) = delete;

private:
    CRITICAL_SECTION* section;
};

}  // namespace

void WORLDCLIENT::ChangeWorld() {
    // The session is gone until the reconnect's wait is over.
    if (reconnectWaiting) return;
    const std::uint32_t now = GetTimeMs();

    if (!change.committed) {
        // The command-id requests are counted from the first step of each change, not
        // from what the join or the sync left in the counter.
        if (!handshakeOpen || change.requestTime != handshakeRequestTime) {
            handshakeOpen = true;
            handshakeRequestTime = change.requestTime;
            attempts = 0;
        }
        if (change.sendRequest) {
            SendChangeRequest();
            change.sendRequest = false;
            commandIdClock = now;
        }
        if (change.commandIdMatched) {
            SendUpToDate();
            if (context.console)
                context.console->Printf("WORLDCLIENT : Client up to date %i", static_cast<int>(clientId));
            change.committed = true;
            handshakeOpen = false;
            sessionState = SessionWaitWorldName;
            HideWorld();
        } else if (commandIdAwaited == -1) {
            if (now - commandIdClock >= CommandIdRequestMs) {
                LogMessage("Request Command ID %i %s", static_cast<int>(connectionId), userName.c_str());
                change.sendRequest = true;
                commandIdClock = now;
                ++attempts;
                if (attempts > MaxCommandIdRequests) {
                    LogMessage("CommandID Request failed %i, %s", static_cast<int>(connectionId), userName.c_str());
                    FullReconnect();
                    return;
                }
            }
        } else {
            worldclient_change_Query query{worldclient_change_LastCommandQuery, 0, 0};
            if (player) player->Receive(worldclient_change_PlayerQuery, sizeof query, &query);
            if (static_cast<std::int32_t>(query.answer) == commandIdAwaited) {
                change.commandIdMatched = true;
                commandIdAwaited = -1;
                stateClock = now;
                attempts = 0;
            } else {
                LogMessage("wrong commandID from change %i %i", static_cast<int>(query.answer),
                           static_cast<int>(commandIdAwaited));
            }
            // The command list catches up only as the world takes the server's messages.
            DrainNetBuffer();
            if (context.sessionManager) context.sessionManager->FlushSend();
            if (now - stateClock > LastCommandWaitMs) {
                LogMessage("Wait for last command failed - connection reset");
                FullReconnect();
                return;
            }
        }
    }

    bool handedOver = false;
    if (change.infoReceived) {
        handedOver = true;
        if (context.console) context.console->Printf("WORLDCLIENT : info rcv %i", static_cast<int>(change.targetWorld));
        const bool closed = context.sessionManager && context.sessionManager->ShutdownConnection(ServerStation);
        if (!closed) {
            if (context.console) context.console->Printf("WORLDCLIENT : shutdownconnection failed");
            LogMessage("WORLDCLIENT : shutdownconnection failed");
        }
        // What came in while the connection went down still belongs to this world.
        DrainNetBuffer();
        HideWorld();
        change.pending = false;
        change.infoReceived = false;
        if (context.console) context.console->Printf("WORLDCLIENT : session closed %i", closed ? 1 : 0);
    }

    if (change.committed && !change.pending) {
        const std::string file = worldFileName;
        if (context.console) context.console->Printf("WORLDCLIENT : Load World %s", file.c_str());
        const bool loaded = LoadWorld(file.c_str());
        mayChange = !loaded;
        if (!context.worldManager) {
            char text[400];
            FormatString(text, sizeof text, "WORLDCLIENT : World load failed : %s", file.c_str());
            ConnectionFailed(text);
        }
        PlacePlayerInNewWorld();
        const std::uint32_t placed = GetTimeMs();
        lastProcess = placed;
        if (context.effectsOn) RenderFrame(placed);
        lastRender = placed;
        worldTime = 0;
        context.time = 0.0f;
        context.worldManager->SetTime(0);
        change.committed = false;
        change.commandIdMatched = false;
        commandIdAwaited = -1;
        attempts = 0;
        // The player left the old world for this one and is synchronised here. A session
        // handed to the next server does that once it connects; one that goes on (a full
        // reconnect's, joined and synced before the world was named) does it now.
        if (!handedOver) syncRequestSent = false;
        sessionState = sessionConnected ? SessionSyncAfterLoad : SessionReconnect;
    }
}

bool WORLDCLIENT::LoadWorld(const char* worldFile) {
    const std::string file = worldFile ? worldFile : "";
    CTRLACTOR* kept = player;
    // The client's own player even while a spectator is current: the world it leaves
    // must not delete it.
    BASEWORLDACTOR* actor = OwnActor() ? OwnActor() : context.controlledActor;
    CTRLACTOR* own = actor ? static_cast<CTRLACTOR*>(actor->QueryInterface(WAINTERFACE_CTRLACTOR)) : nullptr;
    auto* keptActor = kept && kept != own ? static_cast<BASEWORLDACTOR*>(kept->QueryInterface(WAINTERFACE_ACTOR)) : nullptr;
    kvWorld* engineWorld = nullptr;
    {
        worldclient_change_Lock hold(worldLock);
        if (terminal) terminal->Receive(worldclient_change_TerminalWorld, 0, nullptr);
        if (kept) {
            kept->Receive(CtrlMessage::WorldGone, 0, nullptr);
            kept->RemoveFromWorld();
        }
        if (weather) weather->SaveWeatherState();
        WriteLogFile("Init.Log", "WorldClient: Delete world for world change . . . ");
        // The player goes on into the next world: out of this one's table before it goes.
        // When another interface stands in for the player's own, the actor leaves through
        // its own; one that is still listed after that is taken out here.
        const bool separate = own && own != kept;
        if (separate) own->RemoveFromWorld();
        bool listed = false;
        if (actor && GetWorld() && GetWorld()->GetActor(actor->GetId()) == actor) {
            GetWorld()->RemoveActor(actor);
            listed = true;
        }
        context.cameraSet = nullptr;  // the old world's
        worldCreated = false;
        SetWorld(nullptr);
        if (appState) {
            appState->SetValue(1, 0.0f);
            appState->SetValue(2, 0.0f);
        }
        WriteLogFile("Init.Log", "complete\n");
        if (kept) {
            CLIENTWORLDCHANGE* record = &change;
            kept->Receive(CtrlMessage::WorldChange, sizeof record, &record);
        }
        if (context.console) context.console->Printf("Create world %s", file.c_str());
        context.renderMode = static_cast<std::int32_t>(change.worldValues[0]);
        context.worldFlags = change.worldValues[1];
        const Def::WorldInfo* row = FindWorldInfoDef(change.targetWorld);
        std::unique_ptr<WORLDMGR> next;
        try {
            next = std::make_unique<WORLDMGR>(&context, file.c_str(), nullptr, 0,
                                              row ? row->DatPathOverride.c_str() : nullptr, row);
        } catch (const EXCEPTION& e) {
            LogMessage("WorldMgr create failed: %s", e.GetText());
        } catch (...) {
            LogMessage("WorldMgr create failed");
        }
        if (!next) {
            // Nothing is left to put the player in; the caller ends the connection. The
            // actor stays the client's to release.
            if (actor) SetPlayer(actor);
            if (kept && kept != own) player = kept;
            return false;
        }
        SetWorld(std::move(next));
        WriteLogFile("Init.Log", "WorldClient: Create new world to change to . . .\n");
        WORLDMGR* current = GetWorld();
        engineWorld = current->GetEngineWorld();
        if (actor) {
            if (listed && !current->AddActor(actor))
                LogMessage("@WWORLDCLIENT : the player %u does not fit into the new world", actor->GetId());
            SetPlayer(actor);
            if (separate) own->AddToWorld();
        }
        if (kept) {
            player = kept;  // the interface in use stays
            kept->AddToWorld();
            kept->Receive(CtrlMessage::NewEngineWorld, sizeof engineWorld, &engineWorld);
            // A spectator stays the current one and the view stays with it.
            if (keptActor) {
                kept->MakeCurrent();
                context.cameraActor = keptActor;
            }
        }
        if (weather) weather->RestoreWeatherState();
        WriteLogFile("Init.Log", " -> setting time . . .\n");
        worldTime = 0;
        current->SetTime(0);
        worldCreated = true;
    }
    if (terminal) terminal->Receive(worldclient_change_TerminalWorld, sizeof engineWorld, &engineWorld);
    readySynced = false;
    readyCharacterSystem = true;
    worldNotReady = true;
    if (player) {
        BYTE ready[2] = {1, 0};
        player->Receive(CtrlMessage::CharacterReady, sizeof ready, ready);
    }
    currentWorldId = change.targetWorld;
    WriteLogFile("Init.Log", "WorldClient: World changes successfull!\n");
    return true;
}

void WORLDCLIENT::FullReconnect() {
    readySynced = false;
    readyCharacterSystem = false;
    worldNotReady = true;
    if (player) {
        BYTE ready[2] = {0, 0};
        player->Receive(CtrlMessage::CharacterReady, sizeof ready, ready);
    }
    if (context.sessionManager) context.sessionManager->CloseSession();
    // Closed now: the frame must not take the session for connected while it waits.
    sessionConnected = false;
    // The settings receiver asks the link it was made for: both go.
    settingsReceiver.reset();
    netHost.reset();
    netHostState = NetHostConnecting;
    handshakeOpen = false;
    // The frame waits out the pause and then finishes; nothing sleeps here.
    reconnectWaiting = true;
    reconnectWaitStart = GetTimeMs();
}

void WORLDCLIENT::FinishFullReconnect() {
    if (context.console) context.console->Printf("WORLDCLIENT : Full reconnect");
    characterInfoReceived = false;
    syncRequestSent = false;
    mayChange = true;
    nameReceived = false;
    currentWorldId = -1;
    const bool underWay = change.pending || change.committed;
    // Committed, so that the next world name loads the world at once.
    change.committed = true;
    change.pending = false;
    change.infoReceived = false;
    if (!underWay) {
        std::memset(change.position, 0, sizeof change.position);
        std::memset(change.angles, 0, sizeof change.angles);
        change.targetEntity = 0;
    }
    commandIdAwaited = -1;
    attempts = 0;
    sessionConnected = false;
    worldCreated = false;
    syncFlags = SyncStart;
    characterInfoRequestPending = true;
    stateClock = GetTimeMs();
    netHostState = NetHostConnecting;
    sessionState = SessionJoin;
    reconnectWaiting = false;
}

void WORLDCLIENT::SendChangeRequest() {
    BYTE request[worldclient_change_RequestSize] = {24};
    worldclient_change_PutU16(request + 1, worldclient_change_ChangeRequest);
    request[3] = connectionId;
    worldclient_change_PutU32(request + 4, characterId);
    request[8] = change.kind;
    std::uint16_t entity = worldclient_change_NoEntity;
    if (change.kind == 0) {
        // An id that does not fit the field cannot name a change point either.
        if (change.changeEntity < 0 || change.changeEntity >= worldclient_change_NoEntity) {
            if (context.console) context.console->Printf("Change Entity not available, Respawn Change");
        } else {
            entity = static_cast<std::uint16_t>(change.changeEntity);
            if (context.console) context.console->Printf("Change Entity %i", static_cast<int>(change.changeEntity));
        }
    }
    worldclient_change_PutU16(request + 9, entity);
    worldclient_change_PutU32(request + 11, static_cast<std::uint32_t>(change.targetWorld));
    worldclient_change_PutU32(request + 15,
                              change.kind == 0 ? static_cast<std::uint32_t>(change.targetEntity) : change.value);
    SendToServer(request, sizeof request, worldclient_change_SendFlags);
}

void WORLDCLIENT::SendUpToDate() {
    BYTE report[worldclient_change_RequestSize] = {24};
    worldclient_change_PutU16(report + 1, worldclient_change_UpToDate);
    report[3] = connectionId;
    worldclient_change_PutU32(report + 4, characterId);
    SendToServer(report, sizeof report, worldclient_change_SendFlags);
}

void WORLDCLIENT::DrainNetBuffer() {
    worldclient_change_Lock hold(worldLock);
    CLIENTNETRECORD record;
    while (netBuffer.Take(&record)) {
        if (!context.worldManager) continue;
        NETMESSAGE message;
        message.length = record.length;
        message.data = record.data;
        message.station = record.station;
        try {
            context.worldManager->ProcessNetMessage(&message);
        } catch (...) {
            LogMessage("@WWORLDCLIENT : a message of type %i failed in the world", static_cast<int>(record.data[0]));
        }
    }
}
