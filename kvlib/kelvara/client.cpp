/*
 * Runs the game for one player. The constructor gets the first world's name from the server, or
 * from the options or the ini file, then loads that world, creates the controlled actor and starts
 * the clock and the demo. Update first handles queued session work, then processes and renders,
 * and last carries out a pending offline world change. Messages and connection events that touch
 * the world wait in sessionWork for the main thread, while the world's name is guarded by its own
 * lock. Release takes things down in a fixed order, also when construction fails.
 */
#include "kelvara/client.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "definitions/definitions.h"
#include "definitions/worlddefs.h"
#include "engine/World/collision.h"
#include "fx/worldweathermgr.h"
#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/cameraset.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldmgr.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/frametick.h"
#include "host/inifile.h"
#include "host/logfile.h"
#include "net/gamenetmgr.h"
#include "platform/win32/kernel.h"
#include "platform/winsock/winsock.h"
#include "terminal/icvsterminalsystem.h"
#include "worldactor/player/basedemorec.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/weapon/actorplacement.h"

namespace {

constexpr const char* client_NotInitialised = "Baseclient: Winupdate failed - not intialized!\n";
constexpr const char* client_WorldList = ".\\Worlds\\worlds.ini";
constexpr std::uint32_t client_JoinPollMs = 10;

// Low byte first: the bytes 1, 2 give 513. Reading byte by byte also works at unaligned offsets,
// such as 9 and 11 in the sync reply.
std::uint16_t client_ReadU16(const BYTE* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Each byte is widened to unsigned before the shift; as an int, a top byte of 128 or more would be
// shifted into the sign bit.
std::uint32_t client_ReadU32(const BYTE* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void client_PutU32(BYTE* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// The text of a message from an offset: up to its end or its first NUL.
std::string client_Text(const BYTE* data, std::int32_t length, std::int32_t from, std::size_t limit) {
    std::string text;
    for (std::int32_t i = from; i < length && text.size() < limit && data[i] != 0; ++i)
        text += static_cast<char>(data[i]);
    return text;
}

// Receive takes a pointer it may write through, so the actor gets a copy and the caller's vector
// stays const. Without a player the result is false.
bool client_SendToActor(CTRLACTOR* player, std::uint32_t id, const float v[3]) {
    float copy[3] = {v[0], v[1], v[2]};
    return player && player->Receive(id, sizeof copy, copy);
}

}  // namespace

// Works in order of need: the world's name, the world, the actor, the terminal, then clock and
// demo. If a step throws, the catch block calls Release itself, because the destructor does not
// run for an object whose constructor failed.
CLIENT::CLIENT(HOSTCONTEXT* hostContext, const char* sessionAddress, const BYTE* record, bool join,
               const CLIENTOPTIONS& options)
    : BASECLIENT(hostContext) {
    context.isServer = 0;
    context.effectsOn = 1;
    if (record) std::memcpy(spawnRecord.data(), record, SpawnRecordSize);
    try {
        demoRecorder = std::make_unique<BASEDEMOREC>(&context, "Demo1.dem");
        context.demoRecorder = demoRecorder.get();
        WriteLogFile("Init.Log", "Client: Initialization . . .\n");
        if (join) {
            context.isClient = hostContext->isClient = 1;
            if (!sessionAddress || !*sessionAddress) throw EXCEPTION("Connection Failed");
            JoinAndWait(sessionAddress);
        } else {
            // Offline there is no server clock to fetch, so the screen counts as synced and Update
            // sends no sync request.
            synced = true;
            context.isClient = hostContext->isClient = 0;
            const std::string file = options.worldFile ? *options.worldFile : GetIniValue("WORLDFILE1");
            FormatString(worldFileName, sizeof worldFileName, "%s", file.c_str());
        }
        LoadFirstWorld(options);
        CreateControlledActor(options);

        COMPONENT* made = CreateComponent(GetComponentFactory(), &context, 9, ICVSTERMINALSYSTEM::InterfaceKind, 0, 0,
                                          nullptr, 0.0f);
        terminal = made ? static_cast<ICVSTERMINALSYSTEM*>(made->QueryInterface(ICVSTERMINALSYSTEM::InterfaceKind))
                        : nullptr;
        if (!terminal) {
            delete made;
        } else if (player) {
            ICVSTERMINALSYSTEM* handed = terminal;
            player->Receive(CtrlMessage::TerminalSystem, sizeof handed, &handed);
        }
        // Comes after LoadFirstWorld, whose time it overrides, and before StartDemo, which takes
        // its base time from the world.
        ApplyStartTime();
        change.committed = false;  // the first world is in place
        initialised = true;
        WriteLogFile("Init.Log", "Client: Worldactor created!\r\n");
        const std::uint32_t now = GetTimeMs();
        lastProcess = lastRender = now;
        lastSyncRequest = now - SyncRequestMs;  // the first request goes at once
        StartDemo();
    } catch (...) {
        Release();
        throw;
    }
}

CLIENT::~CLIENT() { Release(); }

// Runs from the destructor and from a constructor that failed halfway, so each step has to cope
// with parts not created yet. The demo ends first, while its recorder and world still exist. The
// session closes before the player and the world go, and the context drops its recorder pointer
// before the recorder is freed.
void CLIENT::Release() {
    EndDemo();
    context.cameraSet = nullptr;  // the world's
    if (joined) {
        if (context.sessionManager) context.sessionManager->CloseSession();
        joined = false;
    }
    SetPlayer(nullptr);
    delete terminal;
    terminal = nullptr;
    SetWorld(nullptr);
    context.demoRecorder = nullptr;
    demoRecorder.reset();
}

// Judges the name a server sends before it is put behind ".\Worlds\". "cave\a.bsp" passes, while
// "\a.bsp", "c:a.bsp" and "..\a.bsp" are refused, as are null and the empty name.
bool CLIENT::IsSafeWorldName(const char* name) {
    if (!name || !*name) return false;
    if (name[0] == '\\' || name[0] == '/') return false;
    // A colon names a drive or a stream; ".." climbs out of the world folder.
    return !std::strchr(name, ':') && !std::strstr(name, "..");
}

// Repeats the request until PreprocessNetMessage has stored a name it accepts. A failed join, a
// refused name or a timeout throws, and the constructor then cleans up through Release.
void CLIENT::JoinAndWait(const char* sessionAddress) {
    GAMENETMGR* net = context.sessionManager;
    const unsigned long address = inet_addr(sessionAddress);
    if (address == INADDR_NONE) {
        LogMessage("@WCLIENT : session address %s is not an address", sessionAddress);
        throw EXCEPTION("Connection Failed");
    }
    WINSOCKSESSION session(static_cast<DWORD>(address), SessionPort);
    // The connection manager receives on its own thread; polling while waiting does no harm.
    if (!net || !net->JoinSession(this, &session, 0, 2)) throw EXCEPTION("CLIENT : Join Session Failed");
    // Set as soon as the join has succeeded, because from here on a throw must make Release close
    // the session.
    joined = true;

    // Raised before the first request goes out: a refused name ends the wait early only while this
    // flag is set.
    waitingForWorldName = true;
    const std::uint32_t start = GetTimeMs();
    std::uint32_t lastRequest = start;
    bool requested = false;
    while (!worldNameReceived) {
        const std::uint32_t now = GetTimeMs();
        // Unsigned differences stay right when the millisecond counter wraps: from 0xFFFFFFF0 to
        // 0x10 is 32 ms.
        if (worldNameRefused || now - start >= JoinWaitMs) {
            waitingForWorldName = false;
            throw EXCEPTION("Connection Failed");
        }
        if (!requested || now - lastRequest >= WorldNameRequestMs) {
            requested = true;
            lastRequest = now;
            const BYTE request[3] = {24, 1, 0};  // [24][u16 1]: which world?
            SendToServer(request, sizeof request, 3);
            net->FlushSend();
        }
        net->Poll(0);
        // No frame runs during the wait, so what the session has queued is handled here instead of
        // in Update.
        RunSessionWork();
        Sleep(client_JoinPollMs);
    }
    waitingForWorldName = false;
}

void CLIENT::LoadFirstWorld(const CLIENTOPTIONS& options) {
    WriteLogFile("Init.Log", "Client: Loading worlds . . .\n");
    // A send-info message on the session's receive thread may still rewrite the name.
    char file[WorldFileSize];
    {
        // The name is copied under the lock, so it cannot be half old and half new. The load then
        // works on the copy and does not hold the lock.
        std::lock_guard<std::mutex> hold(worldNameLock);
        std::memcpy(file, worldFileName, sizeof file);
    }
    std::int32_t index = -1;
    // The final false makes file the input and index the output. If the list lacks the file,
    // currentWorldId keeps its value, and the table row below is looked up by that.
    if (FindWorldFile(client_WorldList, &index, file, sizeof file, false)) currentWorldId = index;
    const Def::WorldInfo* row = FindWorldInfoDef(currentWorldId);
    const char* description =
        options.description ? options.description->c_str() : row ? row->DatPathOverride.c_str() : nullptr;
    std::unique_ptr<WORLDMGR> loaded;
    // An EXCEPTION passes on with its own text; anything else is turned into one, so a caller has
    // a single type to catch.
    try {
        loaded = std::make_unique<WORLDMGR>(&context, file, nullptr, 0, description, row);
    } catch (const EXCEPTION&) {
        throw;
    } catch (...) {
        throw EXCEPTION("CLIENT : World load exception. World possibly corrupt!");
    }
    SetWorld(std::move(loaded));
    // World and calendar get the same value so that they start together. In a session the sync
    // reply later replaces both.
    GetWorld()->SetTime(static_cast<std::uint32_t>(worldTime));
    calendar.SetTimeOfDay(static_cast<std::uint32_t>(worldTime));
}

// Creates the camera or the player, adds it to the world and, offline, moves it to its start. It
// needs the world that LoadFirstWorld has set. The component belongs to this method until AddActor
// accepts it, which is why the failure paths delete it.
void CLIENT::CreateControlledActor(const CLIENTOPTIONS& options) {
    WriteLogFile("Init.Log", "Client: Creating worldactor (CTRLACTOR). . .\n");
    WORLDMGR* current = GetWorld();
    COMPONENT* made = nullptr;
    if (context.cameraEdit) {
        CAMERASET* set = current->GetCameraSet();
        if (!set) {
            // A world without a camera set switches the edit mode off, and the second test of
            // cameraEdit below then creates an ordinary player.
            context.cameraEdit = 0;
        } else {
            context.cameraSet = set;
            // {start position, camera set}: the camera starts at the origin.
            static const kvVector3 origin{0, 0, 0};
            const kvVector3* start = &origin;
            BYTE cameraRecord[16] = {};
            // The record holds two pointers, not the values behind them; 16 bytes fit both even
            // when a pointer takes 8. origin is static so that its stored address stays valid
            // after this block.
            std::memcpy(cameraRecord, &start, sizeof start);
            std::memcpy(cameraRecord + sizeof start, &set, sizeof set);
            made = CreateComponent(GetComponentFactory(), &context, 3, 23, 0, sizeof cameraRecord,
                                   reinterpret_cast<const std::byte*>(cameraRecord), 0.0f);
        }
    }
    std::uint32_t id = OfflinePlayerId;
    if (!context.cameraEdit) {
        const auto* bytes = reinterpret_cast<const std::byte*>(spawnRecord.data());
        try {
            if (InSession()) {
                id = context.sessionManager->GetConnectionId();
                made = CreateComponent(GetComponentFactory(), &context, 3, 24, id, SpawnRecordSize, bytes, 0.0f);
            } else {
                made = CreateComponent(GetComponentFactory(), &context, 3, 20, id, SpawnRecordSize, bytes, 0.0f);
            }
        } catch (const EXCEPTION& e) {
            // The player's own reason goes to the log; the menu shows the client's.
            LogMessage("@ECLIENT : %s", e.GetText());
            throw EXCEPTION("CTRLPlayer Init Failed\n");
        }
    }
    auto* actor = made ? static_cast<BASEWORLDACTOR*>(made->QueryInterface(WAINTERFACE_ACTOR)) : nullptr;
    auto* ctrl = actor ? static_cast<CTRLACTOR*>(actor->QueryInterface(WAINTERFACE_CTRLACTOR)) : nullptr;
    if (!ctrl) {
        delete made;
        throw EXCEPTION("CTRLPlayer Init Failed\n");
    }
    // The id is set before AddActor, so the world receives the actor under its final id. A camera
    // keeps the id it was created with.
    if (!context.cameraEdit) actor->SetId(id);  // in a session also its owner
    if (!current->AddActor(actor)) {
        delete made;
        throw EXCEPTION("CTRLPlayer Init Failed\n");
    }
    SetPlayer(actor);

    if (!InSession()) {
        float start[3] = {0, 0, 0};
        if (options.startPosition) {
            const std::array<float, 3>& given = *options.startPosition;
            start[0] = given[0], start[1] = given[1], start[2] = given[2];
            const kvVector3 from{start[0], start[1], start[2]};
            // Probes straight down for ground. On a hit the player starts GroundLift away from the
            // surface along its normal; on a flat floor that is (0, 1, 0), so just Y rises above
            // the point of impact. Without a hit the given position is used unchanged.
            const kvVector3 to{start[0], start[1] - GroundProbe, start[2]};
            kvCollisionInfo hit{};
            if (kvWorld* engineWorld = current->GetEngineWorld();
                engineWorld && kvWorld_Collision(engineWorld, nullptr, nullptr, &from, &to, 67, Collision_TestModels,
                                                 0, nullptr, nullptr, &hit)) {
                start[0] = hit.Impact.X + GroundLift * hit.PlaneNormal.X;
                start[1] = hit.Impact.Y + GroundLift * hit.PlaneNormal.Y;
                start[2] = hit.Impact.Z + GroundLift * hit.PlaneNormal.Z;
            }
        } else if (const kvVector3* first = current->GetStartPos(0)) {
            start[0] = first->X, start[1] = first->Y, start[2] = first->Z;
        }
        client_SendToActor(player, CtrlMessage::MoveTo, start);
        if (options.startAngles) client_SendToActor(player, CtrlMessage::SetAngles, options.startAngles->data());
    }
    ReadyPlayer();
}

// Used for the first player and again after a swap, and needs player to be set. The message
// carries the address of currentWorldId, so the player is given a pointer to the screen's own
// field rather than the number.
void CLIENT::ReadyPlayer() {
    std::int32_t* worldId = &currentWorldId;
    player->Receive(CtrlMessage::WorldChange, sizeof worldId, &worldId);
    player->MakeCurrent();
    player->AddToWorld();
    // Offline no server gives the rank: the developer setting stands in for it, in the
    // record a server's block comes in. Without one the player is an ordinary one.
    if (!InSession() && context.offlineGamemasterRank) {
        const BYTE rank = context.offlineGamemasterRank;
        // The block points at the local rank, so its contents hold good just for the duration of
        // this call.
        SERVERBLOCKRECORD block{&rank, 1};
        player->Receive(CtrlMessage::ServerBlock, sizeof block, &block);
    }
}

void CLIENT::ApplyStartTime() {
    const std::string text = GetIniValue("STARTTIME");
    char* end = nullptr;
    const long hours = std::strtol(text.c_str(), &end, 10);
    // Text that does not start with a number, and negative hours, leave the clock alone. "0" is
    // valid, and "6:30" counts as 6.
    if (text.empty() || end == text.c_str() || hours < 0) return;
    // One hour is 360000 units, so "6" sets 2160000.
    const auto time = static_cast<std::uint32_t>(hours) * 360000u;
    calendar.SetTimeOfDay(time);
    if (WORLDMGR* current = GetWorld()) current->SetTime(time);
}

// --- the screen

bool CLIENT::Update(void* args) {
    if (initialised) {
        // The frame's thread is the main thread; what the session's threads handed over runs now.
        sessionWork.Bind();
        RunSessionWork();
    }
    if (initialised && !context.movieMode) {
        const std::uint32_t now = GetTimeMs();
        if (!synced && InSession() && now - lastSyncRequest >= SyncRequestMs) {
            lastSyncRequest = now;
            if (context.console) context.console->Printf("Sync Req send");
            // The first byte, 2, is the message type. The other four carry this machine's clock,
            // which comes back as the echo in the sync reply and gives the round trip.
            BYTE request[5] = {2};
            client_PutU32(request + 1, now);
            SendToServer(request, sizeof request, 1);
        }
        // A second call within the same millisecond processes nothing, and rendering waits until
        // at least 2 ms have passed since lastRender.
        if (now != lastProcess) ProcessFrame(now);
        if (now - lastRender >= 2) RenderFrame(now);
    }
    if (!BASECLIENT::Update(args)) {
        WriteLogFile("Init.Log", client_NotInitialised);
        return false;
    }
    TraceDemo();
    // The change waits until the frame is done, so the world is not replaced while it is being
    // processed or drawn. In a session this path is not taken.
    if (!InSession() && change.pending && !change.committed) {
        const std::int32_t before = currentWorldId;
        ChangeOfflineWorld();
        if (currentWorldId != before) EndDemo();  // another world was loaded
    }
    return true;
}

// --- the demo

void CLIENT::StartDemo() {
    // A session's player is the server's to move, and its frames are not recorded.
    if (demoState != DemoState::Off || !demoRecorder || InSession() || !GetWorld()) return;
    if (!context.demoPlaying && !context.demoRecording) return;
    // The controller's frames run at the world's last frame time and on from there.
    demoBase = static_cast<float>(GetWorld()->GetLastFrameTime() / 1000.0);
    demoFrames = 0;
    demoProcessed = processedTotal;
    // Playing wins when both flags are set, so a demo that is being played is not recorded at the
    // same time.
    if (context.demoPlaying) {
        demoRecorder->StartPlaying(demoBase);
        demoState = DemoState::Playing;
        char line[64];
        FormatString(line, sizeof line, "Client: Demo playing, %u events\n", demoRecorder->GetEventCount());
        WriteLogFile("Init.Log", line);
    } else {
        demoRecorder->StartRecording(demoBase);
        demoState = DemoState::Recording;
        WriteLogFile("Init.Log", "Client: Demo recording\n");
    }
}

// Called by Release and by Update after an offline world change. When no demo is running it does
// nothing, so a repeated call has no effect.
void CLIENT::EndDemo() {
    if (!demoRecorder) return;
    if (demoState == DemoState::Recording) {
        const std::uint32_t events = demoRecorder->GetEventCount();
        demoRecorder->StopRecording();
        char line[64];
        FormatString(line, sizeof line, "Client: Demo recorded, %u events\n", events);
        WriteLogFile("Init.Log", line);
    } else if (demoState == DemoState::Playing) {
        demoRecorder->StopPlaying();
        WriteLogFile("Init.Log", "Client: Demo played\n");
    } else {
        return;
    }
    // Once only: a second stop would write an empty demo over this one. Without the
    // flags the controller drives the player from its own input again and adds nothing
    // more to the recorder.
    demoState = DemoState::Ended;
    context.demoRecording = context.demoPlaying = 0;
}

void CLIENT::TraceDemo() {
    if (demoState != DemoState::Recording && demoState != DemoState::Playing) return;
    const std::uint32_t before = demoFrames;
    // The count grows by the difference in processedTotal rather than by one, because the number
    // of frames processed between two calls can vary.
    demoFrames += processedTotal - demoProcessed;
    demoProcessed = processedTotal;
    // Integer division shows when a multiple of DemoTraceFrames is crossed. If that were 50, going
    // from 49 to 51 changes the quotient from 0 to 1 and writes a line; going from 51 to 60 leaves
    // it at 1 and writes none.
    if (demoFrames / DemoTraceFrames == before / DemoTraceFrames || !context.controlledActor || !GetWorld()) return;
    // Where the player stands after the frame, so that a recording and its playback can
    // be laid side by side.
    const kvVector3& at = context.controlledActor->GetPosition();
    const float since = static_cast<float>(GetWorld()->GetLastFrameTime() / 1000.0) - demoBase;
    char line[128];
    FormatString(line, sizeof line, "CTRL Player demo frame %u, %.2f s: %.2f %.2f %.2f\n", demoFrames,
                 static_cast<double>(since), static_cast<double>(at.X), static_cast<double>(at.Y),
                 static_cast<double>(at.Z));
    WriteLogFile("Init.Log", line);
}

void CLIENT::HandleKeys() {
    if (INPUTOBJECT::ConsumeCharTyped('P') && context.console) {
        kvVector3 at{0, 0, 0};
        if (context.controlledActor) at = context.controlledActor->GetPosition();
        context.console->Printf("Level %s / Pos: X:%i, Y:%i, Z:%i", worldFileName, static_cast<int>(at.X),
                                static_cast<int>(at.Y), static_cast<int>(at.Z));
    }
    BASECLIENT::HandleKeys();
}

// --- the session layer's side

bool CLIENT::PreprocessNetMessage(BYTE, NETMESSAGE* message) {
    // True means the message is dealt with here; false leaves it to the normal buffer. This can
    // run on a session thread, so messages that change the world are queued and not handled on the
    // spot.
    if (!message || !message->data || message->length < 1) return false;
    const BYTE* data = message->data;
    const std::int32_t length = message->length;
    switch (data[0]) {
        case 1:
        case 3:
        case 36: {
            // Only the forms these handlers take; any other goes to the buffer as before.
            const bool taken = (data[0] == 1 && length == 9) || (data[0] == 3 && length == 13) ||
                               (data[0] == 36 && length >= 2);
            if (!taken) return false;
            // When the queue takes no more, the message is dropped and logged. True is still
            // returned, so the buffer does not handle it on another path.
            if (!sessionWork.Push(WorkMessage, data, static_cast<std::size_t>(length))) {
                LogMessage("@WCLIENT : Message type %i dropped, %u wait for the frame", static_cast<int>(data[0]),
                           static_cast<unsigned>(sessionWork.Size()));
                return true;
            }
            if (sessionWork.OnMainThread()) RunSessionWork();
            return true;
        }
        case 10:
            if (length > 2 && context.console)
                context.console->Printf("%s", client_Text(data, length, 2, static_cast<std::size_t>(length)).c_str());
            return false;  // the world reads it too
        case 25: {
            if (length < 2) {
                LogMessage("@WCLIENT : SendInfo Msg corrupted");
                return true;
            }
            if (data[1] != 1) return false;
            // The name starts at byte 3; byte 2 is not read here. A message of two or three bytes
            // gives an empty name, which is refused below.
            const std::string name = client_Text(data, length, 3, MaxWorldName);
            if (!IsSafeWorldName(name.c_str())) {
                LogMessage("@WCLIENT : SendInfo world name \"%s\" refused", name.c_str());
                // JoinAndWait sees this and gives up at once. After the wait a refused name is
                // merely logged, and the stored one stays.
                if (waitingForWorldName) worldNameRefused = true;
                return true;
            }
            {
                std::lock_guard<std::mutex> hold(worldNameLock);
                FormatString(worldFileName, sizeof worldFileName, ".\\Worlds\\%s", name.c_str());
            }
            // Set after the name is written, because the wait ends on this flag and LoadFirstWorld
            // then copies worldFileName.
            worldNameReceived = true;
            return true;
        }
        default: return false;
    }
}

// Runs entries until the queue is empty, including those that handlers add meanwhile. Callers are
// the join wait, Update, and the two receiving methods when they are already on the main thread.
void CLIENT::RunSessionWork() {
    // Work that a handler causes joins the loop that runs.
    if (runningSessionWork) return;
    // The destructor clears the flag on each way out, so an exception that leaves the loop cannot
    // block later calls for good.
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(runningSessionWork);
    while (auto entry = sessionWork.Take()) {
        const BYTE* bytes = entry->bytes.empty() ? nullptr : entry->bytes.data();
        const auto size = static_cast<std::int32_t>(entry->bytes.size());
        // As on the receive path: a message that fails is logged, the rest still run.
        try {
            if (entry->kind == WorkMessage)
                HandleWorldMessage(bytes, size);
            else
                HandleConnectionEvent(entry->kind, bytes, size);
        } catch (...) {
            LogMessage("@WCLIENT : NetUpdate failed");
        }
    }
}

bool CLIENT::HandleWorldMessage(const BYTE* data, std::int32_t length) {
    if (!data || length < 1) return false;
    switch (data[0]) {
        case 1: {
            NETMESSAGE message{length, const_cast<BYTE*>(data), ServerStation};
            // The base class is named explicitly: a plain call would reach this class's override,
            // which would queue the message again.
            return BASECLIENT::PreprocessNetMessage(ServerStation, &message);
        }
        case 3: {
            // Sync reply: [3][u32 server time][u32 echo][u16 year][u16 day].
            if (length != 13) return false;
            const std::uint32_t now = GetTimeMs();
            const std::uint32_t serverTime = client_ReadU32(data + 1);
            const std::uint32_t echo = client_ReadU32(data + 5);
            // Adds the time since the request went out to the server's time. Sent at 1000 and
            // answered at 1080 with server time 500000, the sum is 500080, which is then wrapped
            // at DayUnits. now and echo both come from this machine's clock, so the two machines'
            // counters need not agree.
            const std::uint32_t t = (serverTime + (now - echo)) % DayUnits;
            // Frame time is counted from this moment, so what passed before the reply is not added
            // on top of the new time.
            lastProcess = lastRender = now;
            worldTime = static_cast<std::int32_t>(t);
            context.time = lastRenderTime = static_cast<float>(t) / 1000.0f;
            EnterCriticalSection(worldLock, __FILE__, __LINE__);
            if (context.worldManager) context.worldManager->SetTime(t);
            LeaveCriticalSection(worldLock, __FILE__, __LINE__);
            calendar.SetTimeOfDay(t);
            calendar.SetDate(client_ReadU16(data + 9), client_ReadU16(data + 11));
            synced = true;
            if (player) {
                // The server learns of the player once the clocks agree.
                if (auto* net = static_cast<BASEWORLDACTOR*>(player->QueryInterface(WAINTERFACE_ACTOR)))
                    net->SendUpdate(255);
                player->Receive(CtrlMessage::Synced, 0, nullptr);
            }
            return true;
        }
        case 36:
            // Weather, on the main thread, where the world it changes runs.
            if (length < 2) return false;
            if (weather) weather->OnWeatherMessage(data[1], length - 2, data + 2);
            return true;
        default: return false;
    }
}

// Queues connects and disconnects with at most MaxEventData bytes and ignores other events. Null
// data or a size of 0 or less is stored as no bytes. The event number becomes the entry's kind,
// which RunSessionWork uses to tell it from a world message.
int CLIENT::Notify(BYTE event, void* data, int size) {
    if (event != NETMESSAGEOBJECTNOTIFY_CONNECTED && event != NETMESSAGEOBJECTNOTIFY_DISCONNECTED) return 0;
    const std::size_t kept = data && size > 0 ? std::min(static_cast<std::size_t>(size), MaxEventData) : 0;
    if (!sessionWork.Push(event, data, kept))
        LogMessage("@WCLIENT : connection event %i dropped, %u wait for the frame", static_cast<int>(event),
                   static_cast<unsigned>(sessionWork.Size()));
    if (sessionWork.OnMainThread()) RunSessionWork();
    return 0;
}

void CLIENT::HandleConnectionEvent(BYTE event, const BYTE* data, int size) {
    if (event == NETMESSAGEOBJECTNOTIFY_CONNECTED) {
        if (context.console) context.console->Printf("\nConnected to Server\n");
    } else if (event == NETMESSAGEOBJECTNOTIFY_DISCONNECTED) {
        if (context.console) context.console->Printf("\nServer disonnected \n");
        // The removal depends on the payload: a disconnect without data, or whose first byte is
        // not 1, leaves the world's actors alone. It is queued in the world rather than done here.
        if (data && size >= 1 && data[0] == 1 && context.worldManager) context.worldManager->QueueRemoveActorById(0);
    }
}

// --- local messages

bool CLIENT::Receive(std::uint32_t id, std::uint32_t size, void* data) {
    // A world of its own is the player's: the furnishing tools may change it.
    if (!context.isClient && AnswerOwnWorldQuery(OwnedWorld(), id, size, data)) return true;
    switch (id) {
        case NewInterfaceMessage: return SwapInNewPlayer(data, size);
        case ZeroMessage:
            if (!data || size == 0) return false;
            // Clears at most four bytes and never more than the caller's buffer holds: size 2
            // clears two, size 16 clears four.
            std::memset(data, 0, std::min<std::uint32_t>(size, 4));
            return true;
        case OfflineChangeMessage: return ArmOfflineChange(data, size);
        case TestWorldsMessage: TestWorldFiles(&context, false); return true;
        default: return BASECLIENT::Receive(id, size, data);
    }
}

// An 8-byte message hands over an existing controller, or null; any other form builds a fresh
// player from spawnRecord. The new actor is created and checked before the old one is touched, so
// a failure up to that point leaves the old player in control.
bool CLIENT::SwapInNewPlayer(const void* data, std::uint32_t size) {
    // A controller that goes while the world is torn down (the world's own delete, or a
    // player being swapped out) hands over to nothing: the screen sets its player itself.
    WORLDMGR* current = OwnedWorld();  // null while the world is being deleted
    if (!current || current != GetWorld() || swappingPlayer) return false;
    if (size == 8 && data) {
        CTRLACTOR* given = nullptr;
        std::memcpy(&given, data, sizeof given);
        TakeController(given, "Client");
        if (given) {
            CTRLACTOR* self = given;
            given->Receive(NewInterfaceMessage, sizeof self, &self);
        }
        return true;
    }
    const std::uint32_t id = InSession() ? context.sessionManager->GetConnectionId() : OfflinePlayerId;
    COMPONENT* made = nullptr;
    try {
        made = CreateComponent(GetComponentFactory(), &context, 3, 20, id, SpawnRecordSize,
                               reinterpret_cast<const std::byte*>(spawnRecord.data()), 0.0f);
    } catch (const EXCEPTION& e) {
        LogMessage("@ECLIENT : %s", e.GetText());  // the old player goes on
        return false;
    }
    auto* actor = made ? static_cast<BASEWORLDACTOR*>(made->QueryInterface(WAINTERFACE_ACTOR)) : nullptr;
    if (!actor || !actor->QueryInterface(WAINTERFACE_CTRLACTOR)) {
        delete made;
        return false;
    }
    actor->SetId(id);
    // While this is set, a message sent by the old controller on its way out is turned away at the
    // top of this method, so the swap cannot start again inside itself.
    swappingPlayer = true;
    // Saved before SetPlayer(nullptr) lets go of the player, since the pointer is still needed to
    // remove the actor from the world and delete it.
    BASEWORLDACTOR* old = context.controlledActor;
    if (player) player->RemoveFromWorld();
    SetPlayer(nullptr);
    if (old) {
        current->RemoveActor(old);  // first: the new one may carry the same id
        // Its controller's destructor clears a spectator's hold on it.
        delete old;
    }
    swappingPlayer = false;
    if (!current->AddActor(actor)) {
        delete made;
        return false;
    }
    SetPlayer(actor);
    ReadyPlayer();
    // The constructor handed the terminal to the first player, so the new one has to be given it
    // again.
    if (terminal) {
        ICVSTERMINALSYSTEM* handed = terminal;
        player->Receive(CtrlMessage::TerminalSystem, sizeof handed, &handed);
    }
    return TakeController(player, "Client");
}

// Just records the request; Update carries it out after the frame through ChangeOfflineWorld. Size
// and kind are checked before a field is written, so a rejected message leaves an earlier pending
// change as it was.
bool CLIENT::ArmOfflineChange(const void* data, std::uint32_t size) {
    if (size != sizeof(CLIENTOFFLINECHANGE) || !data) return false;
    const auto* bytes = static_cast<const BYTE*>(data);
    // Three 32-bit words, low byte first. The words 7, 4, 0 ask for world 7 with kind 4 and value
    // 0, and kind 4 is the one that sets resetPosition.
    const auto target = static_cast<std::int32_t>(client_ReadU32(bytes));
    const auto kind = static_cast<std::int32_t>(client_ReadU32(bytes + 4));
    const std::uint32_t value = client_ReadU32(bytes + 8);
    if (kind < 1 || kind > 4) return false;
    // A committed change is not overwritten, yet the message still counts as handled.
    if (change.committed) return true;  // a change is under way
    changeArmed = true;
    change.pending = true;
    change.infoReceived = false;
    change.resetPosition = kind == 4;
    change.targetWorld = target;
    change.kind = static_cast<BYTE>(kind);
    change.value = value;
    change.overlayKind = 1;
    client_SendToActor(player, CtrlMessage::SetAngles, change.angles);
    change.requestTime = GetTimeMs();
    change.commandIdMatched = false;
    change.sendRequest = true;
    worldNotReady = true;
    return true;
}
