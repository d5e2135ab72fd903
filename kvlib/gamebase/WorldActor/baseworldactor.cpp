/*
 * Gives world actors their default behaviour, which subclasses override piece by piece. Queued
 * network messages are taken under the actor lock, checked, decoded through a virtual hook and, on
 * a server, relayed to the other stations. Generic messages arrive by code with an untyped buffer
 * whose size is tested before it is used. Saved state is skipped rather than read, so that the
 * stream stands at the next record afterwards.
 */
#include "gamebase/WorldActor/baseworldactor.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <istream>
#include <span>
#include <vector>

#include "base/csection.h"
#include "definitions/gameplaysettings.h"
#include "engine/Actor/keybytes.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"

namespace {

// The load record of codes 24 and 99: {stream pointer, type id u32, state size u32}.
constexpr std::int32_t baseworldactor_LoadRecordSize = 16;

// The state size of a load record, or false when the record is too short to hold one.
bool baseworldactor_StateSize(const void* record, std::int32_t size, std::uint32_t* stateSize) {
    if (!record || size < baseworldactor_LoadRecordSize) return false;
    // Offset 8 steps over the stream pointer. The type id is read just to reach the size that
    // follows it.
    kvkeybytes::Reader reader(std::span<const std::byte>(static_cast<const std::byte*>(record) + 8, 8));
    std::uint32_t typeId = 0;
    return reader.U32(&typeId) && reader.U32(stateSize);
}

// The stream the record's first field points to (the caller's own object, not outside bytes).
template <class Stream>
Stream* baseworldactor_Stream(const void* record) {
    Stream* stream = nullptr;
    // Copying the bytes avoids relying on the record's alignment. The type is not checked, so the
    // message code must match the stream: 24 carries a FILE, 99 an istream.
    std::memcpy(&stream, record, sizeof stream);
    return stream;
}

}  // namespace

BASEWORLDACTOR::BASEWORLDACTOR(HOSTCONTEXT* context) : context(context) { InitCriticalSection(&lock); }

BASEWORLDACTOR::~BASEWORLDACTOR() { DeleteCriticalSection(&lock, __FILE__, __LINE__); }

bool BASEWORLDACTOR::OnTouch(float, BASEWORLDACTOR*, void*) { return true; }

void BASEWORLDACTOR::Update(float, float) {}

void BASEWORLDACTOR::SyncVisual(float) {}

// Layout of an update: byte 0 is 17, bytes 1-4 the id, byte 5 the class, the payload from byte 6.
// False means the message is not an update, and DrainMessages then leaves it in the list.
bool BASEWORLDACTOR::OnUpdateMessage(NETMESSAGE* message) {
    if (!message || !message->data || message->length < 1 || message->data[0] != 17) return false;
    // Seven bytes means at least one byte of payload; a message of 6 is logged with its id and
    // class but not decoded.
    if (message->length < 7) {
        // Only the fields the message holds are shown; the rest read as 0.
        const auto length = static_cast<std::size_t>(message->length);
        std::uint32_t messageId = 0;
        if (length >= 5) {
            kvkeybytes::Reader reader(std::span<const std::byte>(reinterpret_cast<const std::byte*>(message->data + 1), 4));
            reader.U32(&messageId);
        }
        const int classByte = length >= 6 ? message->data[5] : 0;
        LogMessage("@WWA : Update Message corrupted : Size %i, Class %i ID :%i", message->length, classByte,
                   static_cast<int>(messageId));
        // A corrupted update counts as handled, so that DrainMessages deletes it instead of
        // meeting it again on the next call.
        return true;
    }
    // The decoder's answer is not used: a server relays the update even when DecodeUpdate returns
    // false.
    DecodeUpdate(message->data + 6, message->length - 6, message->data);
    if (context && context->isServer) Broadcast(message, 180, 1, 0);
    return true;
}

void BASEWORLDACTOR::DrainMessages(LIST* messages) {
    if (!messages) return;
    // The lock is held over the whole walk, so OnUpdateMessage, DecodeUpdate and Broadcast run
    // inside it when called from here; overrides should be short and must not wait for a thread
    // that needs this lock.
    EnterCriticalSection(&lock, __FILE__, __LINE__);
    for (LIST* node = messages->next; node;) {
        // Taken before the handling, because a handled node is deleted below.
        LIST* next = node->next;
        auto* message = static_cast<NETMESSAGE*>(node->data);
        if (OnUpdateMessage(message)) {
            node->Unlink();
            if (message) delete[] message->data;
            delete message;
            delete node;
        }
        node = next;
    }
    LeaveCriticalSection(&lock, __FILE__, __LINE__);
}

bool BASEWORLDACTOR::SendUpdate(BYTE) { return true; }

bool BASEWORLDACTOR::Broadcast(NETMESSAGE* message, BYTE byte, std::uint16_t flags, std::uint32_t options) {
    GAMENETMGR* sender = context ? context->sessionManager : nullptr;
    if (!sender || !message) return false;
    // An owner of -1 matches no station, so the owner is then served too. Otherwise an id of
    // 0x1205 leaves out station 5.
    const int owner = (options & 2) ? -1 : static_cast<int>(id & 0xFF);
    const int local = sender->GetConnectionId();
    std::vector<BYTE> targets;
    for (int station = 1; station <= 254; ++station) {
        if (station == owner || station == local) continue;
        if (sender->IsStationActive(station)) targets.push_back(static_cast<BYTE>(station));
    }
    if (!targets.empty())
        sender->SendMessage(targets.data(), static_cast<std::uint16_t>(targets.size()), message, byte, flags);
    return false;
}

// Answers 1 for the codes 23, 24, 98 and 99, even when a record is too short or a skip fails, and
// 0 for the rest. The zone flag query also answers 0; its result is in the caller's buffer, which
// stays unchanged when it is smaller than 4 bytes.
std::int32_t BASEWORLDACTOR::ProcessMessage(std::uint32_t code, std::int32_t size, void* data) {
    switch (code) {
    case 23:
    case 98:
        return 1;
    case 24: {
        // The base keeps no saved state: the stream moves past what the record says is there.
        std::uint32_t skip = 0;
        if (!baseworldactor_StateSize(data, size, &skip) || skip == 0) return 1;
        if (std::FILE* file = baseworldactor_Stream<std::FILE>(data))
            if (std::fseek(file, static_cast<long>(skip), SEEK_CUR) != 0)
                LogMessage("@WWA : Skipping %u state bytes of actor %u failed", skip, id);
        return 1;
    }
    case 99: {
        std::uint32_t skip = 0;
        if (!baseworldactor_StateSize(data, size, &skip) || skip == 0) return 1;
        if (std::istream* stream = baseworldactor_Stream<std::istream>(data)) {
            stream->ignore(static_cast<std::streamsize>(skip));
            // ignore stops at the end of the stream, so a smaller count shows that less state was
            // there than the record announced.
            if (static_cast<std::uint64_t>(stream->gcount()) != skip)
                LogMessage("@WWA : Skipping %u state bytes of actor %u failed", skip, id);
        }
        return 1;
    }
    case WAMSG_ZONEFLAG:
        if (size >= 4 && data) {
            std::int32_t flag = GetZoneFlag();
            std::memcpy(data, &flag, 4);
        }
        return 0;
    case WAMSG_DEBUGLEVEL:
        if (size >= 1 && data) debugLevel = *static_cast<const BYTE*>(data);
        return 0;
    default:
        return 0;
    }
}

void BASEWORLDACTOR::PreRender(float time, float step) { renderTime = time + step; }

void BASEWORLDACTOR::FillVector(float, kvVector3* vector) {
    if (vector) *vector = kvVector3{0, 0, 0};
}

// Writes the position alone; the matrix that GetTransform hands out does not follow it.
void BASEWORLDACTOR::SetPosition(const kvVector3& newPosition) { position = newPosition; }

void BASEWORLDACTOR::PlaceAt(float, const kvVector3& newPosition) { position = newPosition; }

bool BASEWORLDACTOR::SetTime(float seconds) {
    timeA = seconds;
    timeB = seconds;
    return true;
}

kvTransform* BASEWORLDACTOR::GetTransform() { return &transform; }

// Builds an unrotated placement from the current position and does not consult the stored
// transform.
bool BASEWORLDACTOR::GetPlacement(kvTransform* out) {
    if (!out) return false;
    *out = kvTransform{1, 0, 0, 0, 1, 0, 0, 0, 1, position};
    return true;
}

const kvVector3& BASEWORLDACTOR::GetPosition() const { return position; }

void BASEWORLDACTOR::GetVelocity(kvVector3* out) const {
    if (out) *out = velocity;
}

void BASEWORLDACTOR::SetVelocity(const kvVector3& newVelocity) { velocity = newVelocity; }

// Hands out pointers into the actor: writing through them changes its collision box, and they end
// with the actor.
void BASEWORLDACTOR::GetBounds(kvVector3** minimum, kvVector3** maximum) {
    if (minimum) *minimum = &boxMin;
    if (maximum) *maximum = &boxMax;
}

// The casts matter because the base classes can lie at different addresses within the object. The
// caller must cast the result back to exactly the type it asked for.
void* BASEWORLDACTOR::QueryInterface(std::uint32_t kind) {
    switch (kind) {
    case WAINTERFACE_COMPONENT:
        return static_cast<COMPONENT*>(this);
    case WAINTERFACE_OBJECT:
        return static_cast<OBJECT*>(this);
    case WAINTERFACE_ACTOR:
        return this;
    default:
        return nullptr;
    }
}

bool BASEWORLDACTOR::DecodeUpdate(const BYTE*, std::int32_t, const BYTE*) { return true; }

std::int32_t BASEWORLDACTOR::WriteExtra(BYTE*) { return 0; }

std::int32_t BASEWORLDACTOR::GetZoneFlag() const {
    if (!context) return 0;
    // A missing setting reads as 1.0 and so lets the world flag through.
    const float setting = GPS::Entry29.Get(1.0f);
    if (std::fabs(setting - 1.0f) > 0.001f) return 0;
    // World flags of 0x30 give 1, of 0x20 give 0.
    return static_cast<std::int32_t>((context->worldFlags >> 4) & 1);
}
