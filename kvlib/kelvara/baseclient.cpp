/*
 * Builds and tears down the client's screen and drives it through Update, which runs movie frames,
 * the escape check and the periodic time request. The server's answer arrives in NetUpdate and
 * PreprocessNetMessage uses it to correct the clock, while other messages wait in the net buffer
 * until ReadNetBuffer takes them. worldLock guards that buffer and the exchange of the world.
 * Developer keys come in through OnInput, and the camera-path dialog calls back by way of
 * g_currentClient.
 */
#include "kelvara/baseclient.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/csection.h"
#include "definitions/texturerscmgr.h"
#include "engine/Engine/angles.h"
#include "engine/Engine/genmgr.h"
#include "engine/World/world.h"
#include "fx/worldgfx.h"
#include "fx/worldweathermgr.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/camerapathedit.h"
#include "gamebase/cameraset.h"
#include "gamebase/worldmgr.h"
#include "gamebase/worldroutemgr.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/frametick.h"
#include "host/logfile.h"
#include "kelvara/globaldatabase.h"
#include "net/gamenetmgr.h"
#include "platform/win32/user.h"
#include "terminal/icvsterminalsystem.h"
#include "worldactor/player/ctrlactor.h"

namespace {

BASECLIENT* g_currentClient = nullptr;

std::uint32_t baseclient_Distance(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; }

// Assembles the value lowest byte first, whatever the alignment of p: the bytes 10 27 00 00 (hex)
// give 10000.
std::uint32_t baseclient_ReadU32(const BYTE* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The inverse of baseclient_ReadU32; p must have room for four bytes.
void baseclient_PutU32(BYTE* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

}  // namespace

BASECLIENT::BASECLIENT(HOSTCONTEXT* hostContext) : hostContext(hostContext), context(*hostContext) {
    // The context is this client's own copy, so these fields can be reset without touching the
    // host's; the world pointer is the exception and is cleared in both.
    context.owner = this;
    context.worldManager = nullptr;
    context.renderMode = 0;
    context.demoRecorder = nullptr;
    context.calendar = &calendar;
    context.controlledActor = nullptr;
    hostContext->worldManager = nullptr;

    // The lock lives in this memory, so the block has to outlast it. Both must exist before
    // SetWorld, NetUpdate or ReadNetBuffer can run.
    worldLockMemory = std::make_unique<BYTE[]>(sizeof(CRITICAL_SECTION));
    worldLock = InitCriticalSection(worldLockMemory.get());

    // The conversion selects the INPUTOBJECT base, whose address can differ from that of the whole
    // object. The message carries a pointer to that pointer, and the destructor converts the same
    // way to name the same receiver.
    INPUTOBJECT* input = this;
    if (context.host) context.host->Receive(HostMessage::AddInputReceiver, sizeof input, &input);

    routes = std::make_unique<WORLDROUTEMGRDEF>();
    routes->Initialize();
    // A failed load is only logged; construction goes on with the route object in place.
    if (!routes->Load(".\\worlds\\worldroute.dat")) LogMessage("@WCLIENT : worldroute load failed");

    weather = std::make_unique<WorldWeatherManager>(&context);
    serverCache = std::make_unique<GlobalDatabase>(this);
    // Gives the estimate a starting value before real samples arrive: a mean of 100 less 10 is 90.
    roundTrips.fill(100);

    const std::uint32_t now = GetTimeMs();
    lastTimeRequest = statisticsStart = lastProcess = lastRender = lastRateAdaption = lastFlush = lastNetGraph = now;
    g_currentClient = this;
}

BASECLIENT::~BASECLIENT() {
    // A newer client may have taken the pointer over, and it must stay reachable after this one
    // goes.
    if (g_currentClient == this) g_currentClient = nullptr;
    INPUTOBJECT* input = this;
    if (context.host) context.host->Receive(HostMessage::RemoveInputReceiver, sizeof input, &input);
    if (GENMGR* manager = context.engineManager; manager && manager->CanBeginFrame()) {
        // A black screen rather than the last world frame while the next screen starts.
        try {
            manager->BeginFrame(nullptr, GetTimeMs());
            // BeginFrame may return without an open frame, so the fill and EndFrame depend on the
            // state it left.
            if (manager->GetFrameState() == GENMGR_FrameOpen) {
                manager->FillViewRect(0x000000FFu);  // RGBA: opaque black
                manager->EndFrame();
            }
        } catch (...) {
            LogMessage("@WCLIENT : clearing the screen failed");
        }
    }
    // The order matters from here: the editor, the player and the terminal go while the world
    // still exists, then the world itself. SetWorld enters worldLock, so the lock is deleted last.
    CloseCameraEditor();
    SetPlayer(nullptr);
    delete terminal;
    terminal = nullptr;
    rainSound = nullptr;
    SetWorld(nullptr);
    if (context.engineManager && hintFont) context.engineManager->DestroyFont(".\\Fonts\\ARIBLK.ttf", &hintFont);
    static constexpr WORD kIndices[] = {600, 601, 610, 611, 612, 613, 614, 615, 616, 617};
    // Slot i holds the texture of kIndices[i], so slot 3 is released as 611. The array has more
    // slots than the table has entries, hence the second bound.
    for (std::size_t i = 0; i < textures.size(); ++i) {
        if (!textures[i]) continue;
        if (context.textureManager && i < std::size(kIndices)) context.textureManager->ReleaseRef(kIndices[i], TextureGroup);
        textures[i] = nullptr;
    }
    routes.reset();
    weather.reset();
    serverCache.reset();
    DeleteCriticalSection(worldLock, __FILE__, __LINE__);
    worldLock = nullptr;
}

BASECLIENT* BASECLIENT::Current() { return g_currentClient; }

bool BASECLIENT::InSession() const { return context.sessionManager && context.sessionManager->IsSessionOpen(); }

// The old world is destroyed before the new one is stored, and both context pointers are then
// replaced. Code that reads them under worldLock, such as PreprocessNetMessage, does not see the
// state in between.
void BASECLIENT::SetWorld(std::unique_ptr<WORLDMGR> next) {
    EnterCriticalSection(worldLock, __FILE__, __LINE__);
    if (world) {
        CloseCameraEditor();  // it edits the going world's camera set
        if (context.controlledActor) SetPlayer(nullptr);
        rainSound = nullptr;  // went with the world's effects
        world.reset();
    }
    world = std::move(next);
    context.worldManager = world.get();
    hostContext->worldManager = world.get();
    LeaveCriticalSection(worldLock, __FILE__, __LINE__);
}

void BASECLIENT::SetPlayer(BASEWORLDACTOR* actor) {
    context.controlledActor = actor;
    context.cameraActor = actor;
    // Stays null for an actor that does not offer the controller interface, although that actor is
    // still the controlled one and the camera's.
    player = actor ? static_cast<CTRLACTOR*>(actor->QueryInterface(WAINTERFACE_CTRLACTOR)) : nullptr;
    handedTo.Set(player);
}

namespace {

// "<screen>: actor <id> at <x y z> <what>" to Init.Log.
void baseclient_LogControl(const char* screen, const BASEWORLDACTOR* actor, const char* what) {
    char line[160];
    // The actor is null when a controller answers no world-actor interface, and the hand-over is
    // logged all the same.
    if (actor) {
        const kvVector3& at = actor->GetPosition();
        FormatString(line, sizeof line, "%s: actor %u at %.1f %.1f %.1f %s\n", screen, actor->GetId(),
                     static_cast<double>(at.X), static_cast<double>(at.Y), static_cast<double>(at.Z), what);
    } else {
        FormatString(line, sizeof line, "%s: a controller without a world actor %s\n", screen, what);
    }
    WriteLogFile("Init.Log", line);
}

}  // namespace

bool BASECLIENT::TakeController(CTRLACTOR* given, const char* screen) {
    // handedTo and the camera actor keep their values here, so a later hand-over can still log the
    // previous controller.
    if (!given) {
        player = nullptr;  // the screen goes on without a player interface
        return true;
    }
    // A spectator hands back from its destructor, while it is still whole.
    if (CTRLACTOR* old = handedTo.Get(); old && old != given)
        baseclient_LogControl(screen, static_cast<BASEWORLDACTOR*>(old->QueryInterface(WAINTERFACE_ACTOR)),
                              "gives up control");
    auto* actor = static_cast<BASEWORLDACTOR*>(given->QueryInterface(WAINTERFACE_ACTOR));
    handedTo.Set(given);
    player = given;
    given->MakeCurrent();
    context.cameraActor = actor;
    baseclient_LogControl(screen, actor, "takes control");
    return true;
}

bool BASECLIENT::SendToServer(const BYTE* data, std::int32_t length, std::uint16_t flags) {
    if (!context.sessionManager) return false;
    NETMESSAGE message;
    message.length = length;
    message.data = const_cast<BYTE*>(data);  // the send path copies it
    message.station = ServerStation;
    return context.sessionManager->SendToStation(ServerStation, &message, 0, flags);
}

// --- the session layer's side

bool BASECLIENT::NetUpdate(BYTE station, NETMESSAGE* message) {
    // Exceptions end here instead of passing into the session layer. The result is true when
    // PreprocessNetMessage took the message and false otherwise, even when the message was stored.
    try {
        if (!message) return false;
        // Runs before the buffer so that a time answer is measured on arrival, without the wait
        // for a later read.
        if (PreprocessNetMessage(station, message)) return true;
        if (!message->data || message->length < 1 || message->length > ClientNetBuffer::MaxMessage) {
            // The stream layer delivers up to 100,000 bytes; anything this ring cannot hold is said.
            LogMessage("@WCLIENT : Message of %i bytes refused by Clientbuffer", static_cast<int>(message->length));
            return false;
        }
        EnterCriticalSection(worldLock, __FILE__, __LINE__);
        const ClientNetBuffer::Append result = netBuffer.Put(message->station, message->data, message->length);
        LeaveCriticalSection(worldLock, __FILE__, __LINE__);
        if (result != ClientNetBuffer::Append::Stored) LogMessage("@WCLIENT : Message does not fit into Clientbuffer");
    } catch (...) {
        LogMessage("@WCLIENT : NetUpdate failed");
    }
    return false;
}

bool BASECLIENT::ReadNetBuffer(CLIENTNETRECORD* out) {
    EnterCriticalSection(worldLock, __FILE__, __LINE__);
    const bool taken = netBuffer.Take(out);
    LeaveCriticalSection(worldLock, __FILE__, __LINE__);
    return taken;
}

std::int32_t BASECLIENT::GetRoundTripEstimate() const {
    std::int64_t sum = 0;
    // Averages the eight newest samples. Adding RoundTrips keeps the index from going negative:
    // with roundTripIndex 2 and i 5 the slot is (2 - 5 + 32) % 32 = 29.
    for (int i = 1; i <= 8; ++i) sum += roundTrips[(roundTripIndex - i + RoundTrips) % RoundTrips];
    const std::int32_t mean = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) / 8u);
    // Eight samples of 120 give 110. The absolute value keeps the result positive for small means:
    // 4 gives 6.
    return std::abs(mean - 10);
}

bool BASECLIENT::PreprocessNetMessage(BYTE, NETMESSAGE* message) {
    // A time answer is exactly nine bytes: the type 1, the server's time, then the clock value
    // that Update put into its request.
    if (!message || !message->data || message->length != 9 || message->data[0] != 1) return false;
    const std::uint32_t now = GetTimeMs();
    const std::uint32_t serverTime = baseclient_ReadU32(message->data + 1);
    const std::uint32_t echo = baseclient_ReadU32(message->data + 5);
    // Unsigned subtraction survives a wrap of the millisecond clock: now 20 and echo 4294967290
    // give 26.
    roundTrips[roundTripIndex] = static_cast<std::int32_t>(now - echo);
    roundTripIndex = (roundTripIndex + 1) % RoundTrips;
    const std::uint32_t estimate = static_cast<std::uint32_t>(GetRoundTripEstimate());
    // Half the round trip stands for the answer's way back, and the remainder carries it over
    // midnight: 8639990 with an estimate of 40 becomes 8640010 and then 10.
    const std::int32_t t = static_cast<std::int32_t>((serverTime + estimate / 2) % DayUnits);
    // A small difference leaves the clock alone, so it does not jump with ordinary variation in
    // the network. The message still counts as handled.
    if (std::abs(worldTime - t) <= TimeTolerance) return true;
    // The frame stamps restart together with the corrected clock, and the calendar and the world
    // receive the same time.
    lastProcess = lastRender = now;
    worldTime = t;
    context.time = lastRenderTime = static_cast<float>(t) / 1000.0f;
    calendar.SetTimeOfDay(static_cast<std::uint32_t>(t));
    EnterCriticalSection(worldLock, __FILE__, __LINE__);
    if (context.worldManager) context.worldManager->SetTime(static_cast<std::uint32_t>(t));
    LeaveCriticalSection(worldLock, __FILE__, __LINE__);
    return true;
}

// --- the screen

bool BASECLIENT::OnMessage(std::uint32_t id, std::uint32_t size, void* data) { return Receive(id, size, data); }

BYTE BASECLIENT::OnInput() {
    HandleKeys();
    return 0;
}

bool BASECLIENT::Update(void*) {
    if (!initialised) {
        WriteLogFile("Init.Log", "Baseclient: Winupdate failed - not intialized!\n");
        return false;
    }
    // Movie mode steps a clock of its own: the next frame lies a fixed distance after the last
    // process step however long drawing takes. At 25 frames per second that is 40 ms; at 30 the
    // division gives 33.
    if (context.movieMode && context.movieFps > 0) {
        const std::uint32_t at = lastProcess + 1000u / static_cast<std::uint32_t>(context.movieFps);
        ProcessFrame(at);
        RenderFrame(at);
        char path[64];
        // Numbers are padded to four digits, so shot 7 becomes Shot0007.jpg.
        FormatString(path, sizeof path, ".\\Movie\\Shot%04i.jpg", static_cast<int>(movieShot));
        if (context.engineManager) context.engineManager->TakeScreenshot(path);
        ++movieShot;
    }
    CaptureKeyboardState();
    // The escape time is taken from the clock the frames ran on, in seconds: in movie
    // mode that is the movie clock, which runs ahead of the real one when frames come
    // faster than its rate.
    const std::uint32_t escapeClock = context.movieMode && context.movieFps > 0 ? lastRender : GetTimeMs();
    if (wantEscape && static_cast<float>(escapeClock) / 1000.0f > wantEscapeTime) {
        // A console prompt that waits for an answer keeps the screen.
        if (!context.console || context.console->GetSubState() == 0) {
            WriteLogFile("Init.Log", "wantescape (!modal)\n");
            return false;
        }
        // An open prompt cancels the request instead of delaying it; the screen ends only if
        // wantEscape is set again.
        wantEscape = false;
    }
    const std::uint32_t now = GetTimeMs();
    if (baseclient_Distance(now, lastTimeRequest) > TimeRequestMs) {
        // The stamp moves even outside a session, where nothing is sent, so the interval keeps
        // running.
        lastTimeRequest = now;
        // Byte 0 is the type and bytes 1 to 4 the current clock, which PreprocessNetMessage
        // expects back to measure the round trip.
        BYTE request[5] = {1};
        baseclient_PutU32(request + 1, now);
        if (InSession()) SendToServer(request, sizeof request, 3);
    }
    return true;
}

void BASECLIENT::HandleKeys() {
    // Asking consumes the key press, so a key is tested once per call. In a session the branches
    // below still swallow their key and then return without acting.
    const auto typed = [](char key) { return ConsumeKeyTyped(KeyCode::AltOffset + key) != 0; };
    if (typed('T')) {
        ResetKeyTables();
        if (InSession()) return;
        const std::uint32_t hour = calendar.GetHour();
        // An hour is 360000 units, a minute 6000 and a second 100. From 14:30:05 the new time is
        // 15 * 360000 + 30 * 6000 + 500 = 5580500, which is 15:30:05.
        calendar.SetTimeOfDay((hour + 1) * 360000u + static_cast<std::uint32_t>(calendar.GetMinute()) * 6000u +
                              calendar.GetSecond() * 100u);
    }
    if (typed('A')) {
        ResetKeyTables();
        if (InSession()) return;
        WORLDMGR* current = context.worldManager;
        // The setting flips even without a world; the fog and the sound need one.
        context.showRain = context.showRain ? 0 : 1;
        if (context.showRain) {
            if (context.console) context.console->Printf("\rShow Rain : TRUE");
            if (current) {
                BYTE on = 1;
                current->ControlFog(8, sizeof on, &on);
                rainSound = CreateSoundFx(&context, 5, 2, 0, nullptr, 0.0f, 1, 1.0f, 1.0f);
                // Once added, the effect belongs to the world's list. If the world refuses it, it
                // is still owned here and must be deleted.
                if (rainSound && !current->AddWorldGfx(rainSound, false)) {
                    delete rainSound;
                    rainSound = nullptr;
                }
            }
        } else {
            if (context.console) context.console->Printf("\rShow Rain : FALSE");
            if (current) {
                const kvVector3 colour{150, 150, 170};
                kvWorld_SetFog(current->GetEngineWorld(), 1, &colour, 100.0f, 4500.0f);
                if (rainSound) rainSound->Stop();
                // Only the pointer is dropped, because the world's list owns the effect; deleting
                // it here would free it twice.
                rainSound = nullptr;
                BYTE off = 0;
                current->ControlFog(8, sizeof off, &off);
            }
        }
    }
    if (typed('G')) {
        ResetKeyTables();
        if (InSession()) return;
        if (context.console) context.console->InputText("/set be_megahero 2\r");
    }
    if (typed('B')) {
        ResetKeyTables();
        if (InSession()) return;
        if (context.console) {
            context.console->InputText("/set be_hero 1\r");
            context.console->InputText("/set be_hero 1\r");
        }
    }
    // cameraEdit is tested first, so Alt+C is not consumed while the editor is disabled.
    if (context.cameraEdit && typed('C')) {
        ResetKeyTables();
        if (InSession()) return;
        ToggleCameraEditor();
    }
}

void BASECLIENT::ToggleCameraEditor() {
    if (cameraEditor) {
        CloseCameraEditor();
        return;
    }
    CAMERASET* set = context.worldManager ? context.worldManager->GetCameraSet() : nullptr;
    HWND window = context.host ? context.host->GetWindow() : nullptr;
    cameraEditor = CameraPathEdit_Open(window, set, &BASECLIENT::OnCameraPathEvent, "Camera Path");
    // Leaves before the flag and the cursor change, so a failed opening has nothing to undo.
    if (!cameraEditor) {
        LogMessage("@WCLIENT : the camera-path editor did not open");
        return;
    }
    context.cameraDialogOpen = 1;
    if (context.console) context.console->Printf("\rCameraEdit : ON");
    // Windows keeps a display count for the cursor, so this call needs exactly one matching
    // ShowCursor(FALSE), made in CloseCameraEditor.
    ShowCursor(TRUE);
}

void BASECLIENT::CloseCameraEditor() {
    // Several callers close without knowing whether the editor is open; returning here keeps the
    // cursor count balanced.
    if (!cameraEditor) return;
    CameraPathEdit_Close(cameraEditor);
    cameraEditor = nullptr;
    context.cameraDialogOpen = 0;
    if (context.console) context.console->Printf("\rCameraEdit : OFF");
    ShowCursor(FALSE);
}

int BASECLIENT::OnCameraPathEvent(int type, float time, kvTransform* a, kvTransform* b) {
    // A static callback has no object of its own, so it works on the client constructed last and
    // does nothing once that one is gone.
    BASECLIENT* client = g_currentClient;
    if (!client) return 1;
    BASEWORLDACTOR* actor = client->context.controlledActor;
    CAMERASET* set = client->context.worldManager ? client->context.worldManager->GetCameraSet() : nullptr;
    switch (type) {
        case 0:
            if (a && actor) actor->GetPlacement(a);
            // The second transform does not depend on an actor: it is the identity moved 2 along
            // X.
            if (b) {
                kvTransform_SetIdentity(b);
                b->Translation = {2, 0, 0};
            }
            break;
        case 1:
            if (a && actor) {
                actor->SetPosition(a->Translation);
                // The dialog hands over a transform while the actor takes angles, so the rotation
                // is converted before it is passed on.
                kvVector3 angles{0, 0, 0};
                GetTransformAngles(a, &angles.X, &angles.Y, &angles.Z);
                actor->FillVector(0.0f, &angles);
            }
            break;
        case 2:
            // The time argument carries the camera number here, cut to an integer: 3.0 selects 3.
            if (set) CAMERASET::SelectCamera(set, static_cast<std::int32_t>(time));
            break;
        case 3:
            if (set) CAMERASET::SetTime(set, time);
            break;
        default: break;
    }
    return 1;
}
