// Network messages of the world: routing by type byte and the actor updates.
// Every message comes from a peer, so each field is read through a bounds-checked
// reader and a message too short for its type is dropped before anything reads it.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <vector>

#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldactorfactory.h"
#include "gamebase/worldmgr.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"

namespace {

// Little-endian fields at fixed offsets of one message; a field past the end reads as
// absent.
class worldmgr_net_Reader {
public:
    // The reader borrows the span and copies nothing, so the message buffer has to outlive it. It
    // also sees later writes into that buffer, such as the request that
    // worldmgr_net_AskForInformation builds in place.
    explicit worldmgr_net_Reader(std::span<const std::byte> in) : in_(in) {}

    std::size_t Size() const { return in_.size(); }
    // Compares count with what is left after the offset instead of adding the two, so a huge
    // offset cannot wrap around and pass. With 5 bytes, offset 1 and count 4 fit (4 <= 4), while
    // offset 2 and count 4 do not (4 > 3).
    bool Holds(std::size_t offset, std::size_t count) const {
        return offset <= in_.size() && count <= in_.size() - offset;
    }
    // An absent field gives 0, the same as a real zero, so a caller for whom the difference
    // matters checks the message length first.
    std::uint8_t U8(std::size_t offset) const { return Holds(offset, 1) ? static_cast<std::uint8_t>(in_[offset]) : 0; }
    std::uint16_t U16(std::size_t offset) const {
        if (!Holds(offset, 2)) return 0;
        return static_cast<std::uint16_t>(static_cast<unsigned>(in_[offset]) |
                                          static_cast<unsigned>(in_[offset + 1]) << 8);
    }
    std::uint32_t U32(std::size_t offset) const {
        if (!Holds(offset, 4)) return 0;
        std::uint32_t value = 0;
        // Each byte is widened to 32 unsigned bits before the shift, so a top byte of 0x80 or more
        // does not run into a sign bit. The bytes 01 02 00 80 give 0x80000201.
        for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(in_[offset + i]) << (8 * i);
        return value;
    }
    // The bytes from the offset to the end; empty past the end.
    std::span<const std::byte> From(std::size_t offset) const {
        // subspan requires an offset inside the span, hence the test; an offset equal to the size
        // also gives the empty span.
        return offset < in_.size() ? in_.subspan(offset) : std::span<const std::byte>{};
    }

private:
    std::span<const std::byte> in_;
};

// The counterpart of the reader's U32; the caller provides room for four bytes at out.
void worldmgr_net_PutU32(BYTE* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(value >> (8 * i));
}

// Turns "no bytes" into a null pointer, so CreateActor gets null together with size 0. Otherwise
// the pointer leads into the message and is valid no longer than its buffer.
const BYTE* worldmgr_net_Bytes(std::span<const std::byte> bytes) {
    return bytes.empty() ? nullptr : reinterpret_cast<const BYTE*>(bytes.data());
}

// Message types and the shortest message each may be.
constexpr BYTE worldmgr_net_Update17 = 17;
// Routed exactly like type 17: these two may create an actor that is not known yet, the other
// types of their group may not.
constexpr BYTE worldmgr_net_Update177 = 177;
// Travels both ways: received, it goes to the actor it names; sent, it asks a station about an
// actor unknown here.
constexpr BYTE worldmgr_net_InfoRequest = 29;
constexpr BYTE worldmgr_net_UpdateRequest = 23;
constexpr BYTE worldmgr_net_Remove = 28;
constexpr BYTE worldmgr_net_Info = 30;
constexpr BYTE worldmgr_net_SpawnRequest = 40;
constexpr BYTE worldmgr_net_World = 80;
constexpr std::size_t worldmgr_net_ActorMinimum = 5;   // type and actor id
constexpr std::size_t worldmgr_net_PlayerMinimum = 3;  // type and player id
constexpr std::size_t worldmgr_net_InfoMinimum = 7;    // type, type id and actor id
constexpr std::size_t worldmgr_net_WorldMinimum = 6;   // up to the sub-type
constexpr std::size_t worldmgr_net_WeatherMinimum = 8; // sub-type 1 and the weather id
constexpr std::int32_t worldmgr_net_WeatherBlock = 12;
constexpr std::uint32_t worldmgr_net_ListedPlayerType = 257;
constexpr std::int32_t worldmgr_net_ListedPlayerData = 26;
constexpr std::uint32_t worldmgr_net_MaxClientOwner = 255;  // owners below this are stations

// The classes that read this machine's own input (the camera actor's record even holds
// a pointer): the client screen makes its own, a peer's message never makes one.
bool worldmgr_net_IsLocalController(std::uint32_t typeId) {
    // Asked on both paths where a message names the class to create, the update (one-byte class)
    // and the information (16-bit type id). A further class that reads local input has to be
    // listed here to be refused on both.
    switch (typeId) {
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 44:
        return true;
    default:
        return false;
    }
}

CONSOLE* worldmgr_net_Console(const HOSTCONTEXT* context) { return context ? context->console : nullptr; }

// Null without a context or a session manager; the callers test for it and then send nothing.
GAMENETMGR* worldmgr_net_Sender(const HOSTCONTEXT* context) { return context ? context->sessionManager : nullptr; }

// [17][u32 actor id][byte network class][payload]
std::vector<BYTE> worldmgr_net_UpdateMessage(std::uint16_t networkClass, std::uint32_t actorId, std::int32_t length,
                                      const BYTE* payload) {
    // A null payload or a length of zero or less counts as no payload, which leaves the bare
    // 6-byte header.
    const std::size_t n = (payload && length > 0) ? static_cast<std::size_t>(length) : 0;
    std::vector<BYTE> message(6 + n);
    message[0] = worldmgr_net_Update17;
    worldmgr_net_PutU32(message.data() + 1, actorId);
    // The class has a single byte in this layout, so it can carry 0 to 255; the payload starts
    // right behind it at offset 6, where ProcessNetMessage looks for it.
    message[5] = static_cast<BYTE>(networkClass);
    if (n) std::memcpy(message.data() + 6, payload, n);
    return message;
}

// Asks the sending station for the actor's information: the message becomes the
// 5-byte request [29][u32 id] in place and goes back guaranteed.
void worldmgr_net_AskForInformation(const WORLDMGR& world, NETMESSAGE* message) {
    if (world.GetDebugLevel() > 2)
        if (CONSOLE* console = worldmgr_net_Console(world.GetContext())) console->Printf("Info Req");
    // Bytes 1 to 4 already hold the actor id of the update, so changing the type and cutting the
    // length is enough: 17 05 00 00 80 and its payload become 29 05 00 00 80. The buffer must hold
    // at least 5 bytes, which the caller's length check ensures. The original update is gone
    // afterwards, so callers return at once.
    message->data[0] = worldmgr_net_InfoRequest;
    message->length = 5;
    if (GAMENETMGR* sender = worldmgr_net_Sender(world.GetContext()))
        sender->SendToStation(message->station, message, 60, NETMSGFLAG_GUARANTEED);
}

}  // namespace

std::int32_t WORLDMGR::ProcessNetMessage(NETMESSAGE* message) {
    if (!message) return 0;
    // Null data or a length that is not positive becomes 0 here; the reader then covers nothing,
    // and the conversion to an unsigned size never sees a negative number.
    const std::size_t length =
        (message->data && message->length > 0) ? static_cast<std::size_t>(message->length) : 0;
    const worldmgr_net_Reader in(std::span<const std::byte>(reinterpret_cast<const std::byte*>(message->data), length));
    const BYTE type = in.U8(0);  // an empty message has none and reads as corrupted
    CONSOLE* console = worldmgr_net_Console(context);
    const std::int32_t debug = GetDebugLevel();
    const auto tooShort = [&](std::size_t minimum) {
        // Logs and returns true when the message must be dropped, so each case can leave with 0 in
        // one line.
        if (length >= minimum) return false;
        LogMessage("@WWORLDMGR : Short Message Type:%i, Size:%i", type, message->length);
        return true;
    };

    switch (type) {
    case worldmgr_net_Update17:
    case worldmgr_net_Update177:
    case worldmgr_net_InfoRequest:
    case 31:
    case 35:
    case 38:
    case 60: {
        // Besides making the id readable, this guarantees the five bytes that are rewritten if the
        // update turns into a request.
        if (tooShort(worldmgr_net_ActorMinimum)) return 0;
        const std::uint32_t id = in.U32(1);
        // An actor that exists handles the message itself, and its answer becomes the return
        // value. Everything below in this case deals with an unknown id.
        if (BASEWORLDACTOR* actor = GetActor(id)) {
            if (type == worldmgr_net_InfoRequest && debug > 2 && console) console->Printf("Info Reqest");
            return actor->OnUpdateMessage(message) ? 1 : 0;
        }
        if (type != worldmgr_net_Update17 && type != worldmgr_net_Update177) {
            if (debug > 1 && console) console->Printf("WA for request/stats not found %i", static_cast<int>(id));
            return 1;
        }
        // Either the top bit is set or the low ten bits are below 255. 0x80000005 passes by its
        // top bit and 0x4FE by its low bits (0x0FE, 254), while 0x1FF (511) fails both tests and
        // leads to a request.
        const bool creatable = (id & 0x80000000u) != 0 || (id & 0x3FF) < worldmgr_net_MaxClientOwner;
        // Without the class byte there is nothing to create from: ask, as for an id
        // this world may not create.
        if (!creatable || length < 6) {
            worldmgr_net_AskForInformation(*this, message);
            return 1;
        }
        const BYTE networkClass = in.U8(5);
        // Has to come before CreateActor, since the class byte is the sender's choice. The update
        // is not used; the sender is asked for the actor's information instead.
        if (worldmgr_net_IsLocalController(networkClass)) {
            LogMessage("@WWORLDMGR : Update for %u names local controller class %i, asking for its information", id,
                       networkClass);
            worldmgr_net_AskForInformation(*this, message);
            return 1;
        }
        // What follows the 6-byte header is the creation data. A message of exactly 6 bytes is
        // valid and creates the actor with size 0 and a null pointer.
        const std::span<const std::byte> creation = in.From(6);
        // A pointer written on another machine means nothing in this process, so such a record
        // must not reach CreateActor.
        if (HoldsLocalPointers(networkClass, static_cast<std::int32_t>(creation.size()))) {
            LogMessage("@WWORLDMGR : Update for %u holds a local-only record of class %i, asking for its information",
                       id, networkClass);
            worldmgr_net_AskForInformation(*this, message);
            return 1;
        }
        CreateActor(networkClass, id, static_cast<std::int32_t>(creation.size()), worldmgr_net_Bytes(creation));
        return 1;
    }

    case 19:
    case 21:
    case 22:
    case 26:
    case 27:
    case 37:
    case 39:
    case 50:
    case worldmgr_net_SpawnRequest: {
        if (tooShort(worldmgr_net_PlayerMinimum)) return 0;
        const std::uint16_t playerId = in.U16(1);
        // Players are addressed by 16 bits, but the actor is looked up by the low ten: player id
        // 1029 (0x405) finds actor 5.
        const std::uint32_t actorId = playerId & 0x3FFu;
        if (BASEWORLDACTOR* actor = GetActor(actorId)) {
            actor->OnUpdateMessage(message);
            return 0;
        }
        // For an unknown player this type creates nothing; it asks the sender for information, and
        // the type 30 message handled further down can then create the actor.
        if (type == worldmgr_net_SpawnRequest) {
            BYTE request[5] = {worldmgr_net_InfoRequest, 0, 0, 0, 0};
            worldmgr_net_PutU32(request + 1, playerId);
            if (debug >= 3 && console) console->Printf("request spawn info %i", playerId);
            NETMESSAGE ask{5, request, 0};
            if (GAMENETMGR* sender = worldmgr_net_Sender(context))
                sender->SendToStation(message->station, &ask, 220, NETMSGFLAG_NONE);
            return 0;
        }
        if (!context->isServer && playerId <= 254) {
            if (type == 27 && debug > 2 && console) console->Printf("Playerinfo for unknown player %i", playerId);
            const BYTE zeros[worldmgr_net_ListedPlayerData] = {};
            CreateActor(worldmgr_net_ListedPlayerType, actorId, worldmgr_net_ListedPlayerData, zeros);
            // Looks the actor up again because creation may have failed; on success the new actor
            // receives the very message that caused it.
            if (BASEWORLDACTOR* actor = GetActor(actorId)) {
                actor->OnUpdateMessage(message);
            } else if (debug != 0 && console) {
                console->Printf("WORLDMGR : LSTPLAYER spawn failed %i", playerId);
            }
            return 0;
        }
        if (playerId >= 256 && debug >= 2 && console)
            console->Printf("WORLDMGR : NetMessage for unknown player: %i", playerId);
        return 0;
    }

    case worldmgr_net_UpdateRequest: {
        if (tooShort(worldmgr_net_ActorMinimum)) return 0;
        const std::uint32_t id = in.U32(1);
        // A known actor answers the asking station directly. A client that lacks the actor does
        // nothing, and the result is 1 in each case.
        if (BASEWORLDACTOR* actor = GetActor(id)) {
            actor->SendUpdate(message->station);
        } else if (context->isServer) {
            // The owner station (the id's low byte) holds the actor: it answers.
            if (GAMENETMGR* sender = worldmgr_net_Sender(context))
                sender->SendToStation(in.U8(1), message, 60, NETMSGFLAG_NONE);
        }
        return 1;
    }

    case worldmgr_net_Remove: {
        // The length must match exactly here, unlike the minimum lengths of the other types: a
        // longer message is refused as well.
        if (length != 5) {
            LogMessage("@WWORLDMGR : Del Player Message corrupted");
            return 0;
        }
        const std::uint32_t id = in.U32(1);
        // An unknown id ends quietly, so a removal that arrives again after the actor is gone has
        // no effect.
        BASEWORLDACTOR* actor = GetActor(id);
        if (!actor) return 0;
        // Ids that fit in ten bits, 0 to 1023, count as players: 0x3FF takes the player path,
        // 0x400 is queued.
        if (debug > 2 && console) console->Printf("Del Player Msg");
        // A player leaves through its own removal; everything else is queued.
        if (id == (id & 0x3FFu))
            actor->ProcessMessage(WAMSG_PLAYERREMOVED, 0, nullptr);
        else
            QueueRemoveActor(actor);
        return 0;
    }

    case worldmgr_net_Info: {
        if (tooShort(worldmgr_net_InfoMinimum)) return 0;
        // The type id has 16 bits here, so classes above 255 can be created, which the single
        // class byte of an update cannot name. It also moves the actor id to offset 3 and the
        // creation data to offset 7.
        const std::uint16_t typeId = in.U16(1);
        const std::uint32_t id = in.U32(3);
        // An existing actor stays untouched, so information that arrives twice neither replaces
        // nor doubles it.
        if (GetActor(id)) {
            if (debug >= 2 && console) console->Printf("Player %i already spawned", static_cast<int>(id));
            return 0;
        }
        // This message is itself what a request asks for, so a refusal ends here and does not ask
        // again as the update path does.
        if (worldmgr_net_IsLocalController(typeId)) {
            LogMessage("@WWORLDMGR : Information for %u names local controller class %i, not created", id, typeId);
            return 0;
        }
        if (debug > 2 && id == 225 && console) console->Printf("Info Send %i, %i", typeId, static_cast<int>(id));
        const std::span<const std::byte> creation = in.From(7);
        if (HoldsLocalPointers(typeId, static_cast<std::int32_t>(creation.size()))) {
            LogMessage("@WWORLDMGR : Information for %u holds a local-only record of class %i, not created", id,
                       typeId);
            return 0;
        }
        CreateActor(typeId, id, static_cast<std::int32_t>(creation.size()), worldmgr_net_Bytes(creation));
        return 0;
    }

    case worldmgr_net_World: {
        if (tooShort(worldmgr_net_WorldMinimum)) return 0;
        const BYTE subType = in.U8(5);
        // The second minimum applies to sub-type 1 alone; other sub-types need just the 6 bytes
        // and are then ignored with result 1.
        if (subType == 1 && tooShort(worldmgr_net_WeatherMinimum)) return 0;
        if (context->isClient && subType == 1) {
            // The weather update reads a 12-byte block; the message may carry less.
            BYTE block[worldmgr_net_WeatherBlock] = {};
            const std::span<const std::byte> body = in.From(6);
            // The length check leaves at least 2 body bytes, so the source is not empty. A 10-byte
            // message fills 4 bytes and the other 8 stay zero; a body over 12 bytes is cut to the
            // block.
            std::memcpy(block, body.data(), std::min(body.size(), sizeof block));
            ProcessMessage(1503, worldmgr_net_WeatherBlock, block);
        }
        return 1;
    }

    default:
        LogMessage("@WWORLDMGR : Corrupted Message Type:%i, Size:%i", type, message->length);
        return 0;
    }
}

bool WORLDMGR::SendActorUpdate(BYTE station, std::uint16_t networkClass, std::uint32_t actorId, std::int32_t length,
                               const BYTE* payload, std::uint16_t flags) {
    GAMENETMGR* sender = worldmgr_net_Sender(context);
    // Having no session manager counts as success, so a world without a network can call this
    // without special handling.
    if (!sender) return true;
    std::vector<BYTE> bytes = worldmgr_net_UpdateMessage(networkClass, actorId, length, payload);
    // The message points into the local vector, which therefore has to live until the send call
    // has returned.
    NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), 0};
    sender->SendToStation(station, &message, 160, flags);
    return true;
}

bool WORLDMGR::SendActorUpdateTo(const BYTE* stations, int count, std::uint16_t networkClass, std::uint32_t actorId,
                                 std::int32_t length, const BYTE* payload, std::uint16_t flags) {
    GAMENETMGR* sender = worldmgr_net_Sender(context);
    // An empty or missing station list is also a success: there is nobody to send to.
    if (!sender || !stations || count <= 0) return true;
    std::vector<BYTE> bytes = worldmgr_net_UpdateMessage(networkClass, actorId, length, payload);
    NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), 0};
    // A single receiver goes through SendToStation; two or more share one SendMessage call with
    // the same bytes.
    if (count == 1)
        sender->SendToStation(stations[0], &message, 160, flags);
    else
        sender->SendMessage(stations, static_cast<std::uint16_t>(count), &message, 160, flags);
    return true;
}
