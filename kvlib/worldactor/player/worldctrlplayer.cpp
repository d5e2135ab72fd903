#include "worldactor/player/worldctrlplayer.h"

#include <cmath>
#include <cstring>

#include "gamebase/worldmgr.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"

namespace {

constexpr std::int32_t worldctrlplayer_PointerSize = 8;
constexpr std::uint16_t worldctrlplayer_Unguaranteed = 0;
constexpr std::uint16_t worldctrlplayer_Plain = NETMSGFLAG_NONE;
constexpr std::uint16_t worldctrlplayer_Guaranteed = NETMSGFLAG_GUARANTEED;
constexpr BYTE worldctrlplayer_Server = GAMENETMGR::AllStations;  // the server's station on a client

// Where the character record keeps what the player takes from it.
constexpr std::size_t worldctrlplayer_RecordPosition = 4;
constexpr std::size_t worldctrlplayer_RecordPitch = 16;
constexpr std::size_t worldctrlplayer_RecordYaw = 20;
constexpr std::size_t worldctrlplayer_RecordFaction = 48;

void worldctrlplayer_PutU16(std::vector<BYTE>& out, std::uint16_t value) {
    out.push_back(static_cast<BYTE>(value & 0xFF));
    out.push_back(static_cast<BYTE>(value >> 8));
}

void worldctrlplayer_PutF32(std::vector<BYTE>& out, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<BYTE>(bits >> shift));
}

// The caller has checked that four bytes are there.
float worldctrlplayer_F32(const BYTE* at) {
    const std::uint32_t bits = std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
                               std::uint32_t{at[3]} << 24;
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The turn between two yaws, the short way round.
float worldctrlplayer_YawTurn(float from, float to) {
    float turn = std::fmod(std::fabs(to - from), 360.0f);
    if (turn > 180.0f) turn = 360.0f - turn;
    return turn;
}

// The threshold is on whole units.
bool worldctrlplayer_Beyond(float a, float b) {
    return std::fabs(std::trunc(a - b)) > static_cast<float>(WORLDCTRLPLAYER::PositionThreshold);
}

}  // namespace

WORLDCTRLPLAYER::WORLDCTRLPLAYER(HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record, float time,
                                 std::int32_t flag)
    : DMCTRLPLAYER("WORLDCTRLPLAYER", context, objectId, record, time, flag) {}

void WORLDCTRLPLAYER::Update(float previousFrameTime, float dt) {
    DMCTRLPLAYER::Update(previousFrameTime, dt);
    SendState(previousFrameTime + dt);
}

bool WORLDCTRLPLAYER::SendUpdate(BYTE station) {
    SendMovement(station, MaskFull, worldctrlplayer_Plain);
    return true;
}

std::int32_t WORLDCTRLPLAYER::ProcessMessage(std::uint32_t code, std::int32_t size, void* data) {
    if (Query(code, size, data)) return 1;
    return DMCTRLPLAYER::ProcessMessage(code, size, data);
}

bool WORLDCTRLPLAYER::Query(std::uint32_t id, std::int32_t size, void* data) {
    if (!data) return false;
    if (id == WAMSG_QUERY && size == static_cast<std::int32_t>(sizeof(CTRLQUERYRECORD))) {
        CTRLQUERYRECORD record;
        std::memcpy(&record, data, sizeof record);
        switch (record.query) {
        case CtrlQuery::LastCommand: record.answer = lastCommand; break;
        case CtrlQuery::Faction: record.answer = faction; break;
        default: return false;
        }
        std::memcpy(data, &record, sizeof record);
        return true;
    }
    // Nothing to sit in yet: the asker goes on without a seat.
    return false;
}

bool WORLDCTRLPLAYER::Receive(std::uint32_t id, std::int32_t size, void* data) {
    switch (id) {
    case WAMSG_QUERY:
    case WAMSG_SEATOBJECT:
        return Query(id, size, data);
    case CtrlMessage::WorldChange:
        return size == worldctrlplayer_PointerSize && data;
    // The full player acts on the next three and answers false; the client reads nothing from it.
    case CtrlMessage::CharacterRecord:
        if (size == static_cast<std::int32_t>(CharacterRecordSize) && data)
            TakeCharacterRecord(static_cast<const BYTE*>(data));
        return false;
    case CtrlMessage::CharacterSystem:
        // Kept whole for the character system.
        if (size > 0 && data) {
            const auto* bytes = static_cast<const BYTE*>(data);
            characterSystemRecord.assign(bytes, bytes + size);
        }
        return false;
    case CtrlMessage::Synced:
        synced = true;
        fullUpdateDue = true;  // the server hears where the player is at once
        return false;
    case CtrlMessage::CharacterReady:
        if (size != 2 || !data) return false;
        readyShown = static_cast<const BYTE*>(data)[0];
        readyValue = static_cast<const BYTE*>(data)[1];
        return true;
    case CtrlMessage::TerminalSystem:
        if (size != worldctrlplayer_PointerSize || !data) return false;
        std::memcpy(&terminalSystem, data, sizeof terminalSystem);
        return true;
    case CtrlMessage::ServerBlock: {
        if (size != static_cast<std::int32_t>(sizeof(SERVERBLOCKRECORD)) || !data) return false;
        SERVERBLOCKRECORD block;
        std::memcpy(&block, data, sizeof block);
        if (block.data && block.length > 0) gamemasterRank = block.data[0];
        return true;
    }
    case CtrlMessage::NewInterface:
        return true;
    default:
        return DMCTRLPLAYER::Receive(id, size, data);
    }
}

void WORLDCTRLPLAYER::TakeCharacterRecord(const BYTE* record) {
    const BYTE* at = record + worldctrlplayer_RecordPosition;
    const kvVector3 where{worldctrlplayer_F32(at), worldctrlplayer_F32(at + 4), worldctrlplayer_F32(at + 8)};
    Place(where);
    SetVelocity(kvVector3{0, 0, 0});
    SetView(worldctrlplayer_F32(record + worldctrlplayer_RecordPitch),
            worldctrlplayer_F32(record + worldctrlplayer_RecordYaw));
    faction = record[worldctrlplayer_RecordFaction];
    // The server sent this place: it has heard it.
    sentPosition = where;
    sentPitch = GetPitch();
    sentYaw = GetYaw();
    initialised = true;
    std::vector<BYTE> bytes{InitialisedType};
    worldctrlplayer_PutU16(bytes, NetId());
    SendToServer(worldctrlplayer_Server, bytes, InitialisedSendByte, worldctrlplayer_Guaranteed);
}

WORLDCTRLPLAYER::~WORLDCTRLPLAYER() { Unlist(); }  // never left behind in a table that would delete it

bool WORLDCTRLPLAYER::AddToWorld() {
    DMCTRLPLAYER::AddToWorld();
    WORLDMGR* world = context ? context->worldManager : nullptr;
    if (!world || listedIn == world) return true;
    Unlist();
    if (!world->AddActor(this)) {
        LogMessage("@WWORLDCTRLPLAYER : the id %u is taken in this world", GetId());
        return true;  // the log says it; the caller has nothing to undo
    }
    listedIn = world;
    listedId = GetId();
    return true;
}

bool WORLDCTRLPLAYER::RemoveFromWorld() {
    Unlist();
    DMCTRLPLAYER::RemoveFromWorld();
    synced = false;
    return true;
}

void WORLDCTRLPLAYER::Unlist() {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    if (listedIn && listedIn == world) {
        // The table files it under the id it entered with, which a sync may have changed.
        const std::uint32_t id = GetId();
        SetId(listedId);
        if (world->GetActor(listedId) == this) world->RemoveActor(this);
        SetId(id);
    }
    listedIn = nullptr;
}

bool WORLDCTRLPLAYER::CanSend() const {
    return context && context->isClient && !context->isServer && context->sessionManager;
}

bool WORLDCTRLPLAYER::Sending() const { return CanSend() && synced && IsInWorld(); }

void WORLDCTRLPLAYER::SendState(float time) {
    if (!Sending()) return;
    // A clock that went back (a new world's) would hold every update off.
    if (time < lastFullUpdate || time < lastMovementUpdate) {
        lastMovementUpdate = lastAngleCheck = time;
        fullUpdateDue = true;
    }
    if (fullUpdateDue || time - lastFullUpdate > FullUpdateInterval) {
        SendMovement(worldctrlplayer_Server, MaskFull, worldctrlplayer_Plain);
        lastFullUpdate = lastMovementUpdate = time;
        return;
    }
    if (time - lastMovementUpdate < MovementInterval) return;

    const BYTE input = static_cast<BYTE>(GetControlBits() & 0xFF);
    BYTE mask = 0;
    std::uint16_t delivery = worldctrlplayer_Plain;
    bool mayBeFull = true;
    if (input != sentInput || (sentInput & MovementBits)) {
        // Moving: the position with the flags; starting or stopping: the flags first.
        mask = (sentInput & MovementBits) ? static_cast<BYTE>(MaskInput | MaskPosition) : MaskInput;
        unchangedChecks = 1;
    } else {
        // Standing still: the flags once more a few checks after the change, in case
        // that update was lost, then once per wrap of the counter.
        if (unchangedChecks == FlagsResendCheck) {
            mask = MaskInput;
        } else {
            delivery = worldctrlplayer_Unguaranteed;
            mayBeFull = false;
        }
        ++unchangedChecks;
    }
    if (worldctrlplayer_Beyond(position.X, sentPosition.X) || worldctrlplayer_Beyond(position.Y, sentPosition.Y) ||
        worldctrlplayer_Beyond(position.Z, sentPosition.Z))
        mask |= MaskPosition;
    if (time - lastAngleCheck >= AngleCheckInterval) {
        const bool yawBeyond = worldctrlplayer_YawTurn(sentYaw, GetYaw()) - 2.0f > AngleThreshold;
        const bool pitchBeyond = std::fabs(GetPitch() - sentPitch) - 1.0f > AngleThreshold;
        if (yawBeyond) mask |= MaskYaw;
        if (pitchBeyond) mask |= MaskPitch;
        lastAngleCheck = time;
        if (yawBeyond && pitchBeyond && mayBeFull) {
            SendMovement(worldctrlplayer_Server, MaskFull, worldctrlplayer_Plain);
            lastFullUpdate = lastMovementUpdate = time;
            return;
        }
    }
    if (mask == 0) return;
    SendMovement(worldctrlplayer_Server, static_cast<BYTE>(mask | MaskInput), delivery);
    lastMovementUpdate = time;
}

void WORLDCTRLPLAYER::SendMovement(BYTE station, BYTE mask, std::uint16_t delivery) {
    if (!CanSend()) return;
    std::vector<BYTE> bytes{MovementType};
    worldctrlplayer_PutU16(bytes, NetId());
    bytes.push_back(mask);
    if (mask & MaskPosition) {
        worldctrlplayer_PutF32(bytes, position.X);
        worldctrlplayer_PutF32(bytes, position.Y);
        worldctrlplayer_PutF32(bytes, position.Z);
        sentPosition = position;
        ++movementUpdates;
    }
    if (mask & MaskAngles) {
        worldctrlplayer_PutF32(bytes, GetPitch());
        worldctrlplayer_PutF32(bytes, GetYaw());
        worldctrlplayer_PutF32(bytes, 0.0f);  // no roll
        sentPitch = GetPitch();
        sentYaw = GetYaw();
    }
    if (mask & MaskInput) {
        sentInput = static_cast<BYTE>(GetControlBits() & 0xFF);
        bytes.push_back(sentInput);
    }
    if (mask == MaskFull) fullUpdateDue = false;
    SendToServer(station, bytes, MovementSendByte, delivery);
}

void WORLDCTRLPLAYER::SendToServer(BYTE station, std::vector<BYTE>& bytes, BYTE sendByte, std::uint16_t delivery) {
    if (!CanSend()) return;
    NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), station};
    context->sessionManager->SendToStation(station, &message, sendByte, delivery);
}
