// The controlled player of the online world until the full players land. It walks as
// DMCTRLPLAYER does, keeps what the world client tells it (the character record, the
// ready flags, the server block, the terminal system), answers the client's queries,
// and in a session tells the server how it moves: movement updates (type 22) against
// a copy of what the server last heard, a full one at least once a second.
//
// Its world actor (QueryInterface kind 3) is the actor itself: the client
// sets its id to the session's connection id, and the updates go under that id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "worldactor/player/dmctrlplayer.h"

class WORLDMGR;

class WORLDCTRLPLAYER : public DMCTRLPLAYER {
public:
    // Movement updates: [22][u16 id & 0x3FF][mask][position][angles][input byte].
    static constexpr BYTE MovementType = 22;
    static constexpr BYTE MaskPosition = 0x07;
    static constexpr BYTE MaskPitch = 0x08;
    static constexpr BYTE MaskYaw = 0x10;
    static constexpr BYTE MaskAngles = MaskPitch | MaskYaw;
    static constexpr BYTE MaskInput = 0x20;
    static constexpr BYTE MaskFull = 0x7F;
    static constexpr BYTE MovementSendByte = 200;
    static constexpr std::size_t FullUpdateSize = 29;
    static constexpr std::uint16_t MovementBits = 0xD8;  // forward, back, strafe
    static constexpr float FullUpdateInterval = 1.0f;    // seconds
    static constexpr float MovementInterval = 0.05f;
    static constexpr float AngleCheckInterval = 0.05f;
    static constexpr int PositionThreshold = 40;      // units per axis
    static constexpr float AngleThreshold = 10.0f;    // degrees, beyond 2 of yaw and 1 of pitch
    static constexpr BYTE FlagsResendCheck = 5;        // the unchanged check that sends the flags again
    // [26][u16 id & 0x3FF]: the character record has arrived.
    static constexpr BYTE InitialisedType = 26;
    static constexpr BYTE InitialisedSendByte = 255;
    static constexpr std::size_t CharacterRecordSize = 69;

    // (context, actor id, creation record, creation time, 1); the record is not read.
    WORLDCTRLPLAYER(HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record, float time,
                    std::int32_t flag);

    // BASEWORLDACTOR
    // The movement step, then the movement update it calls for.
    void Update(float previousFrameTime, float dt) override;
    // A full movement update to that station (255: the server).
    bool SendUpdate(BYTE station) override;
    // The client's queries (WAMSG_QUERY with 8 bytes, WAMSG_SEATOBJECT), then as DMCTRLPLAYER.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override;

    // CTRLACTOR
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override;
    // Into the actor table of the context's world, which moves it each frame; the client
    // keeps owning it.
    bool AddToWorld() override;
    // Out of the world's table (not deleted) until the next sync says otherwise.
    bool RemoveFromWorld() override;
    ~WORLDCTRLPLAYER() override;

    // What query 176 answers until the character system keeps its command list.
    void SetLastCommand(std::uint32_t number) { lastCommand = number; }
    std::uint32_t GetLastCommand() const { return lastCommand; }
    BYTE GetFaction() const { return faction; }
    bool IsSynced() const { return synced; }
    bool IsInitialised() const { return initialised; }
    BYTE GetReadyShown() const { return readyShown; }
    BYTE GetReadyValue() const { return readyValue; }
    BYTE GetGamemasterRank() const { return gamemasterRank; }
    void* GetTerminalSystem() const { return terminalSystem; }
    const std::vector<BYTE>& GetCharacterSystemRecord() const { return characterSystemRecord; }
    std::int32_t GetMovementUpdates() const { return movementUpdates; }

private:
    // The client's queries; false (the block untouched) for what is not answered.
    bool Query(std::uint32_t id, std::int32_t size, void* data);
    void TakeCharacterRecord(const BYTE* record);
    // A client with a session manager.
    bool CanSend() const;
    // That, synced and in the world.
    bool Sending() const;
    // The per-frame sender; time in seconds.
    void SendState(float time);
    // Builds the update of that mask, sends it and takes what it carries as heard.
    void SendMovement(BYTE station, BYTE mask, std::uint16_t delivery);
    void SendToServer(BYTE station, std::vector<BYTE>& bytes, BYTE sendByte, std::uint16_t delivery);
    std::uint16_t NetId() const { return static_cast<std::uint16_t>(GetId() & 0x3FF); }

    std::uint32_t lastCommand = 0;
    BYTE faction = 0;
    bool synced = false;
    bool initialised = false;
    BYTE readyShown = 0;
    BYTE readyValue = 0;
    BYTE gamemasterRank = 0;
    void* terminalSystem = nullptr;
    std::vector<BYTE> characterSystemRecord;

    // What the server last heard.
    kvVector3 sentPosition{0, 0, 0};
    float sentPitch = 0.0f;
    float sentYaw = 0.0f;
    BYTE sentInput = 0;
    float lastFullUpdate = 0.0f;
    float lastMovementUpdate = 0.0f;
    float lastAngleCheck = 0.0f;
    BYTE unchangedChecks = 0;  // wraps
    bool fullUpdateDue = false;
    std::int32_t movementUpdates = 0;  // updates that carried the position

    // The world whose table it entered, under which id; a world that went is never touched.
    void Unlist();
    WORLDMGR* listedIn = nullptr;
    std::uint32_t listedId = 0;
};
