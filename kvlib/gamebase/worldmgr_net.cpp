// Network messages of the world: routing by type byte and the actor updates.
#include <cstring>
#include <vector>

#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"

namespace {

// [17][u32 actor id][byte network class][payload]
std::vector<BYTE> worldmgr_net_Update(std::uint16_t networkClass, std::uint32_t actorId, std::int32_t length,
                                      const BYTE* payload) {
    const std::size_t n = (payload && length > 0) ? static_cast<std::size_t>(length) : 0;
    std::vector<BYTE> message(6 + n);
    message[0] = 17;
    std::memcpy(message.data() + 1, &actorId, 4);
    message[5] = static_cast<BYTE>(networkClass);
    if (n) std::memcpy(message.data() + 6, payload, n);
    return message;
}

}  // namespace

bool WORLDMGR::SendActorUpdate(BYTE station, std::uint16_t networkClass, std::uint32_t actorId, std::int32_t length,
                               const BYTE* payload, std::uint16_t flags) {
    GAMENETMGR* sender = context ? context->sessionManager : nullptr;
    if (!sender) return true;
    std::vector<BYTE> bytes = worldmgr_net_Update(networkClass, actorId, length, payload);
    NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), 0};
    sender->SendToStation(station, &message, 160, flags);
    return true;
}

bool WORLDMGR::SendActorUpdateTo(const BYTE* stations, int count, std::uint16_t networkClass, std::uint32_t actorId,
                                 std::int32_t length, const BYTE* payload, std::uint16_t flags) {
    GAMENETMGR* sender = context ? context->sessionManager : nullptr;
    if (!sender || !stations || count <= 0) return true;
    std::vector<BYTE> bytes = worldmgr_net_Update(networkClass, actorId, length, payload);
    NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), 0};
    if (count == 1)
        sender->SendToStation(stations[0], &message, 160, flags);
    else
        sender->SendMessage(stations, static_cast<std::uint16_t>(count), &message, 160, flags);
    return true;
}
