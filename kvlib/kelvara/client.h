// The test and developer client: runs a world from a local world file without the login
// and the NetHost links, or joins a game session directly at an address; records demos,
// offers the developer tools and answers the world-route test of local message 10113.
//
// Split by seam: client.cpp (construction, update, keys, network messages, connection
// events, local messages) and client_world.cpp (the offline world change).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kelvara/baseclient.h"
#include "kelvara/mainthreadqueue.h"

class BASEDEMOREC;
class WORLDLOADER;

// What the offline client is started with; every member may be absent.
struct CLIENTOPTIONS {
    std::optional<std::string> worldFile;    // absent: the setting "WORLDFILE1"
    std::optional<std::string> description;  // absent: the WorldInfo row's
    std::optional<std::array<float, 3>> startPosition;  // dropped to the ground
    std::optional<std::array<float, 3>> startAngles;    // degrees
};

// The 12-byte record of local message 10107.
struct CLIENTOFFLINECHANGE {
    std::int32_t targetWorld;
    std::int32_t kind;  // 1-4
    std::uint32_t value;
};
static_assert(sizeof(CLIENTOFFLINECHANGE) == 12);

class CLIENT : public BASECLIENT {
public:
    static constexpr std::size_t SpawnRecordSize = 43;
    static constexpr std::size_t WorldFileSize = 100;
    static constexpr std::size_t MaxWorldName = 49;  // of the send-info message
    static constexpr int SessionPort = 6000;
    static constexpr std::uint32_t JoinWaitMs = 10000;
    static constexpr std::uint32_t WorldNameRequestMs = 2000;
    static constexpr std::uint32_t SyncRequestMs = 3000;
    static constexpr std::uint32_t OfflinePlayerId = 1021;
    static constexpr float GroundProbe = 16384.0f;  // how far a start position looks down
    static constexpr float GroundLift = 4.0f;       // along the ground's normal
    // Local messages of this client.
    static constexpr std::uint32_t NewInterfaceMessage = 10101;
    static constexpr std::uint32_t ZeroMessage = 10104;
    static constexpr std::uint32_t OfflineChangeMessage = 10107;
    static constexpr std::uint32_t TestWorldsMessage = 10113;

    // sessionAddress: the server's IPv4 address, needed with join. spawnRecord: 43 bytes
    // for the controlled actor's creation, or null for zeros. Throws EXCEPTION with the
    // failure's text after releasing what it made.
    CLIENT(HOSTCONTEXT* hostContext, const char* sessionAddress, const BYTE* spawnRecord, bool join,
           const CLIENTOPTIONS& options);
    ~CLIENT() override;

    bool Update(void* args) override;
    void HandleKeys() override;
    // The time, sync-reply and weather messages change the world: when they come on the
    // session's receive thread they wait for the next frame, in order.
    bool PreprocessNetMessage(BYTE station, NETMESSAGE* message) override;
    // The armed offline change: a move within the world, or the next world loaded.
    virtual bool ChangeOfflineWorld();
    // Connection events run on the main thread too: at once there, else in the next frame.
    int Notify(BYTE event, void* data, int size) override;
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override;

    const char* GetWorldFileName() const { return worldFileName; }
    bool IsSynced() const { return synced; }
    bool WorldNameReceived() const { return worldNameReceived.load(); }
    const std::array<BYTE, SpawnRecordSize>& GetSpawnRecord() const { return spawnRecord; }
    // Messages and connection events from the session's threads that no frame has taken yet.
    std::size_t GetWaitingSessionWork() const { return sessionWork.Size(); }
    // Whether the send-info world name can be used as a file under ".\Worlds".
    static bool IsSafeWorldName(const char* name);

    // The demo of the context's two flags runs from the first world entry until that world
    // is left: its times are the world clock's, which starts again in another world.
    enum class DemoState : BYTE { Off, Recording, Playing, Ended };
    static constexpr std::uint32_t DemoTraceFrames = 25;  // frames between two trace lines
    DemoState GetDemoState() const { return demoState; }

protected:
    // The world-loading screen of a world change; the caller owns it.
    virtual WORLDLOADER* MakeWorldLoader();
    // Applies the setting "STARTTIME" (hours) to the calendar and the world.
    void ApplyStartTime();

    std::atomic<bool> worldNameReceived{false};  // set on the session's receive thread
    std::mutex worldNameLock;  // the world file name, which that thread may write
    char worldFileName[WorldFileSize] = {};
    std::array<BYTE, SpawnRecordSize> spawnRecord{};
    bool synced = false;
    std::uint32_t lastSyncRequest = 0;

    // What the session's threads hand to the main thread: a message (kind 0) or a
    // connection event (its id, with its data).
    static constexpr BYTE WorkMessage = 0;
    static constexpr std::size_t MaxEventData = 16;
    MAINTHREADQUEUE sessionWork;
    bool runningSessionWork = false;
    // Runs what waits, in the order it came; on the main thread only.
    void RunSessionWork();
    // The messages that change the world, and the connection events, on the main thread.
    virtual bool HandleWorldMessage(const BYTE* data, std::int32_t length);
    virtual void HandleConnectionEvent(BYTE event, const BYTE* data, int size);

private:
    void JoinAndWait(const char* sessionAddress);
    void LoadFirstWorld(const CLIENTOPTIONS& options);
    void CreateControlledActor(const CLIENTOPTIONS& options);
    void Release();  // what the constructor made, in reverse
    bool SwapInNewPlayer(const void* data, std::uint32_t size);
    // The player's world, its start as the current controller in the world, and its rank.
    void ReadyPlayer();
    bool ArmOfflineChange(const void* data, std::uint32_t size);
    void StartDemo();   // the world is entered
    void EndDemo();     // the world is left; once, so a good file is never written over
    void TraceDemo();   // after each update: the player's place every DemoTraceFrames frames

    std::unique_ptr<BASEDEMOREC> demoRecorder;
    DemoState demoState = DemoState::Off;
    float demoBase = 0.0f;           // the seconds of the player's first frame
    std::uint32_t demoFrames = 0;    // frames since the start
    std::uint32_t demoProcessed = 0; // the process-step count at the last update
    bool joined = false;              // this client opened the session
    bool waitingForWorldName = false;
    std::atomic<bool> worldNameRefused{false};  // an unusable name came while waiting
    bool swappingPlayer = false;  // a new player takes the old one's place
};
