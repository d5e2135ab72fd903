// The screen that runs a world: it owns the client's copy of the shared context, the
// world manager of the current world, the client net buffer between the session layer
// and the world, the one world lock, the game clock kept in step with the server, the
// order of the process and render steps, the developer keys, the client's answers to
// local messages and the overlays drawn while no world can be shown. The world client
// and the offline client derive from it; each makes its world manager and runs its own
// frames.
//
// Split by seam: baseclient.cpp (construction, net buffer hand-over, time messages,
// update, keys), baseclient_frame.cpp (process and render steps, net graph),
// baseclient_messages.cpp (local messages and the world change request),
// baseclient_placement.cpp (player placement, zone text, loading overlays) and
// baseclient_worldfiles.cpp (the world list and the world-route test).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/gamecalendar.h"
#include "host/basehost.h"
#include "host/gameclass.h"
#include "host/hostcontext.h"
#include "kelvara/clientnetbuffer.h"
#include "net/connectionmgr.h"
#include "platform/win32/kernel.h"
#include "worldactor/player/ctrlactor.h"

class WORLDMGR;
class WORLDROUTEMGRDEF;
class WorldWeatherManager;
class GlobalDatabase;
class ICVSTERMINALSYSTEM;
class CTRLACTOR;
struct CAMERAPATHEDIT;
class WORLDGFX;
struct kvTransform;
struct kvBitmap;
struct kvFont;

// Local message ids the client screens answer or send.
namespace ClientMessage {
constexpr std::uint32_t RenderOff = 1024;
constexpr std::uint32_t RenderOn = 1025;
constexpr std::uint32_t CacheLookup = 5100;
constexpr std::uint32_t CacheRequest = 5101;
constexpr std::uint32_t CacheRemove = 5104;
constexpr std::uint32_t ConsoleVarChanged = 10001;
constexpr std::uint32_t WorldChangeRequest = 10002;  // 36 bytes
constexpr std::uint32_t WorldMessage = 10004;
constexpr std::uint32_t ChangeArmed = 10015;
constexpr std::uint32_t ChangeUncommitted = 10016;
constexpr std::uint32_t Context = 10100;  // 8 bytes: receives a pointer to the client's context
constexpr std::uint32_t TerminalForward = 10102;
constexpr std::uint32_t TerminalFrameEnded = 10103;
constexpr std::uint32_t WorldId = 10105;     // 4 bytes
constexpr std::uint32_t Statistics = 10106;  // 48 bytes
constexpr std::uint32_t RouteQuery = 10108;
constexpr std::uint32_t RouteNextEntity = 10109;
constexpr std::uint32_t TerminalForward2 = 10203;
constexpr std::uint32_t TerminalShown = 10205;  // 1 byte, answered
}  // namespace ClientMessage

// The world-change record that local messages 10002 and 10107 fill.
struct CLIENTWORLDCHANGE {
    bool pending = false;
    bool committed = true;  // from construction until the first world is loaded
    bool commandIdMatched = false;
    bool infoReceived = false;
    BYTE kind = 0;  // 0 entity, 1-4 other kinds
    std::uint32_t value = 0;  // of kinds 1-4
    std::int32_t targetWorld = -1;
    std::uint32_t worldValues[2] = {0, 0};
    std::int32_t targetEntity = -1;
    std::int32_t changeEntity = -1;  // the change point used; -1 none
    bool sendRequest = false;
    bool resetPosition = false;
    float position[3] = {0, 0, 0};  // requested
    float angles[3] = {0, 0, 0};    // requested, degrees
    std::uint32_t requestTime = 0;
    std::int32_t overlayKind = 0;  // 0 the still loading picture, 1 loading bars
};

// The 36-byte record of local message 10002.
struct WORLDCHANGEREQUEST {
    float position[3];
    float angles[3];  // degrees
    std::int32_t changeEntity;  // -1 none
    std::int32_t targetWorld;
    std::int32_t targetEntity;  // -1 none
};
static_assert(sizeof(WORLDCHANGEREQUEST) == 36);

// The record of local message 5100: the block's name in, the cached block out.
struct CLIENTCACHELOOKUP {
    WORD category;
    std::uint32_t id;
    const void* data;
    WORD length;
};
static_assert(sizeof(CLIENTCACHELOOKUP) == 24);

// The 40-byte record of local message 10108: where the player should go next to reach a
// destination (its type and id), and whether it is there.
struct CLIENTROUTEREQUEST {
    std::int32_t destinationType;
    std::int32_t destinationId;
    float horizontalTolerance;
    float verticalTolerance;
    BYTE arrived;           // out
    float point[3];         // out: the target, or the exit towards it
    std::int32_t resultA;   // out: the next world; -1 when the target lies in this one
    std::int32_t resultB;   // out: the world of the target; -1 when there is no route
};
static_assert(sizeof(CLIENTROUTEREQUEST) == 40);

// One net-graph sample, in drawing order.
struct NETGRAPHSAMPLE {
    std::uint16_t sent = 0;      // capped at 30
    std::uint16_t received = 0;  // capped at 30
    std::uint16_t outOfOrder = 0;
    std::uint16_t resent = 0;
    std::uint16_t bytesPerSecond = 0;
};

class BASECLIENT : public GAMECLASS, public NETMESSAGEOBJECT, public INPUTOBJECT, public LOCALRECEIVER {
public:
    static constexpr std::uint32_t DayUnits = 8640000;
    static constexpr std::int32_t TimeTolerance = 300;  // a server time this near leaves the clock
    static constexpr std::uint32_t TimeRequestMs = 3000;
    static constexpr std::uint32_t FlushMs = 50;
    static constexpr std::uint32_t NetGraphMs = 500;
    static constexpr int NetGraphSize = 256;
    static constexpr int NetGraphShown = 16;
    static constexpr int RoundTrips = 32;
    static constexpr int LoadingBarColumns = 160;
    static constexpr BYTE ServerStation = 255;
    // Textures (group 3).
    static constexpr WORD TextureGroup = 3;
    static constexpr WORD LoadingBarTexture = 600;
    static constexpr WORD LoadingPictureTexture = 601;
    static constexpr WORD LoadingAnimationTexture = 610;  // plus the kind, 0-7
    // Texts (group 6).
    static constexpr WORD TextGroup = 6;
    static constexpr WORD ZoneText = 3200;  // plus the kind, 0-6
    static constexpr WORD ZoneTextSpecial = 3205;
    static constexpr WORD ZoneTextOther = 3216;

    // Builds everything but the world manager; throws EXCEPTION when a part cannot be
    // made. The derived constructor makes the world and sets initialised last.
    explicit BASECLIENT(HOSTCONTEXT* hostContext);
    ~BASECLIENT() override;
    BASECLIENT(const BASECLIENT&) = delete;
    BASECLIENT& operator=(const BASECLIENT&) = delete;

    // --- the screen (baseclient.cpp)
    bool Update(void* args) override;
    bool OnMessage(std::uint32_t id, std::uint32_t size, void* data) override;
    virtual void HandleKeys();
    // A message handled at once, before the net buffer: the server's time answer.
    virtual bool PreprocessNetMessage(BYTE station, NETMESSAGE* message);
    BYTE OnInput() override;  // the developer keys

    // --- the session layer's receiver (baseclient.cpp); never handles the message
    bool NetUpdate(BYTE station, NETMESSAGE* message) override;
    // The next record of the net buffer, under the world lock; the data stays valid
    // until the next message arrives.
    bool ReadNetBuffer(CLIENTNETRECORD* out);

    // --- steps (baseclient_frame.cpp)
    void ProcessFrame(std::uint32_t now);
    void RenderFrame(std::uint32_t now);

    // --- local messages (baseclient_messages.cpp)
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override;

    // --- placement and overlays (baseclient_placement.cpp)
    bool PlacePlayerInNewWorld();
    void ShowZoneText(bool force);
    void DrawLoadingBars();
    void DrawLoadingPicture(std::uint32_t now);

    // --- world files (baseclient_worldfiles.cpp)
    // A world list such as ".\Worlds\worlds.ini" ("set <index> <file> ;" entries). By
    // index: the file of the first entry with that index is copied into name (at most
    // nameSize - 1 characters). By name: index becomes that of the first entry whose file
    // name from its last backslash on occurs in name. False when no entry matches. An
    // entry malformed before the match throws EXCEPTION "RSCFILE : Bad token, ...", a
    // missing list "PARSER : File not found ...".
    static bool FindWorldFile(const char* file, std::int32_t* index, char* name, std::size_t nameSize, bool byIndex);
    // Loads every world of ".\Worlds\worlds.ini" (indexes 0-9999) into a temporary world
    // manager on a copy of the context with effects off, records its exits and route
    // entities in a new route table and saves that to ".\worlds\worldroute.dat", logging
    // to "world_routes.log" (a world that fails to load is logged and passed over); then
    // says so in a message box and, when asked, throws EXCEPTION "worlds.ini checked". A
    // missing or malformed list throws as FindWorldFile does, before any world is loaded.
    static void TestWorldFiles(HOSTCONTEXT* context, bool throwAtEnd);

    // The camera-path dialog's callback, on the newest base client: 0 read the
    // placement, 1 set it, 2 select a camera, 3 set the camera time. Answers 1.
    static int OnCameraPathEvent(int type, float time, kvTransform* a, kvTransform* b);
    static BASECLIENT* Current();

    // --- state as the derived clients and the tests read it
    HOSTCONTEXT* GetContext() { return &context; }
    WORLDMGR* GetWorld() const { return context.worldManager; }
    GAMECALENDAR& GetCalendar() { return calendar; }
    std::int32_t GetWorldTime() const { return worldTime; }
    std::int32_t GetDrift() const { return drift; }
    std::int32_t GetFramesPerSecond() const { return framesPerSecond; }
    std::int32_t GetRoundTripEstimate() const;
    const NETGRAPHSAMPLE& GetNetGraphSample(int newest) const;  // 0 the newest
    std::int32_t GetLastZoneKind() const { return lastZoneKind; }
    const CLIENTWORLDCHANGE& GetWorldChange() const { return change; }
    bool IsRenderEnabled() const { return renderEnabled; }
    bool IsWorldNotReady() const { return worldNotReady; }
    bool WantsEscape() const { return wantEscape; }
    bool IsCameraEditorOpen() const { return cameraEditor != nullptr; }
    std::int32_t GetCurrentWorldId() const { return currentWorldId; }
    CRITICAL_SECTION* GetWorldLock() { return worldLock; }
    CTRLACTOR* GetPlayerInterface() const { return player; }
    GlobalDatabase* GetServerCache() const { return serverCache.get(); }
    WorldWeatherManager* GetWeatherManager() const { return weather.get(); }
    bool InSession() const;

    // The zone kind of ShowZoneText, without showing it.
    std::int32_t ZoneKind() const;
    // The outpost id a world id stands for in the zone text (itself when none).
    static std::int32_t OutpostIdOfWorld(std::int32_t worldId);

protected:
    // The world the client runs from now on (owned); the host's record follows. Null
    // deletes the current one.
    void SetWorld(std::unique_ptr<WORLDMGR> world);
    // The world this client made and owns (a world manager being made already stands in
    // the context).
    WORLDMGR* OwnedWorld() const { return world.get(); }
    // The controlled actor and its player interface (kind 5); null clears both.
    void SetPlayer(BASEWORLDACTOR* actor);
    // Local message 10101 with a controller: it becomes the current one (its MakeCurrent),
    // the player interface is it and the view follows its world actor. Writes the hand-over
    // to "Init.Log" under the screen's name. A null one only drops the player interface.
    bool TakeController(CTRLACTOR* given, const char* screen);
    // Sends a game message to the server station (255).
    bool SendToServer(const BYTE* data, std::int32_t length, std::uint16_t flags);
    void UpdateStatistics(std::uint32_t now);
    // Rotation of v by angles (degrees) about X, then Y, then Z.
    static void RotateXYZ(const float angles[3], const float v[3], float out[3]);

    bool initialised = false;
    HOSTCONTEXT* hostContext;
    HOSTCONTEXT context;
    std::unique_ptr<WORLDROUTEMGRDEF> routes;
    std::int32_t worldTime = 0;
    std::uint32_t lastTimeRequest = 0;
    std::uint32_t statisticsStart = 0;
    std::uint32_t lastProcess = 0;
    std::uint32_t lastRender = 0;
    std::uint32_t lastRateAdaption = 0;
    std::int32_t drift = 0;
    float lastRenderTime = 0.0f;
    std::int32_t renderCount = 0;
    std::uint32_t renderMsSum = 0;
    std::int32_t framesPerSecond = 0;
    bool showStatistics = false;
    std::uint32_t movieShot = 0;
    std::int32_t lastZoneKind = -1;
    std::unique_ptr<BYTE[]> worldLockMemory;
    CRITICAL_SECTION* worldLock = nullptr;
    std::uint32_t lastFlush = 0;
    CTRLACTOR* player = nullptr;
    // The controller TakeController last made current, cleared when it is deleted.
    CTRLACTORHANDLE handedTo;
    std::unique_ptr<WorldWeatherManager> weather;
    std::unique_ptr<GlobalDatabase> serverCache;
    std::array<NETGRAPHSAMPLE, NetGraphSize> netGraph{};
    int netGraphIndex = 0;  // the next sample's slot
    std::uint32_t lastNetGraph = 0;
    bool wantEscape = false;
    float wantEscapeTime = 0.0f;
    ICVSTERMINALSYSTEM* terminal = nullptr;  // owned; made by the derived client
    WORLDGFX* rainSound = nullptr;           // owned by the world's effect list
    CAMERAPATHEDIT* cameraEditor = nullptr;  // the camera-path editor while it is open
    CLIENTWORLDCHANGE change;
    std::int32_t currentWorldId = -1;
    bool worldNotReady = false;
    bool characterInfoReceived = true;
    bool renderEnabled = true;
    bool changeArmed = false;
    // Statistics.
    std::uint32_t renderedTotal = 0;  // against the render-frame limit
    std::uint32_t processedTotal = 0;  // against the process-frame limit
    std::int32_t renderFrames = 0;
    std::int32_t processFrames = 0;
    std::int32_t lastRenderFrames = 0;
    std::int32_t lastProcessFrames = 0;
    std::array<std::int32_t, 5> renderHistory{};
    int renderHistoryIndex = 0;
    std::uint32_t processDuration = 0;
    std::uint32_t endFrameDuration = 0;
    std::int32_t frameRateCap = 100;
    ClientNetBuffer netBuffer;
    std::array<std::int32_t, RoundTrips> roundTrips{};
    int roundTripIndex = 0;
    GAMECALENDAR calendar;

private:
    std::unique_ptr<WORLDMGR> world;
    // Drawing state, made on first use.
    kvFont* hintFont = nullptr;
    bool blackDrawn = false;  // this frame's hidden-world overlay
    bool texturesTaken = false;
    // Held texture references, released by the destructor.
    kvBitmap* TextureRef(WORD index);
    std::array<kvBitmap*, 18> textures{};  // 600, 601 and 610-617

    // Alt+C: the camera-path editor over the world's camera set, or closed again.
    void ToggleCameraEditor();
    void CloseCameraEditor();
    // baseclient_frame.cpp
    void DrawLoadingAnimation(std::uint32_t now);
    void SampleNetGraph(std::uint32_t now);
    void DrawNetGraph();
    // baseclient_messages.cpp
    bool RequestWorldChange(const WORLDCHANGEREQUEST& request);
    bool FillStatistics(std::int32_t out[12]);
    bool AnswerRouteRequest(CLIENTROUTEREQUEST* request);
    // baseclient_placement.cpp
    bool DropToGround(const float from[3], float out[3]) const;
};
