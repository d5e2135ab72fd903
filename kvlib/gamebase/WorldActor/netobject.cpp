/*
 * Packs an actor's network variables behind a mask byte and hands them to the world manager, and
 * unpacks the same layout on arrival.
 */
#include "gamebase/WorldActor/netobject.h"

#include <array>
#include <span>

#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"

NETOBJECT::NETOBJECT(HOSTCONTEXT* context, std::uint16_t networkClass)
    : BASEWORLDACTOR(context), networkClass(networkClass) {}

bool NETOBJECT::SendUpdate(BYTE station) {
    std::array<std::byte, 1 + NETVARTABLE::UpdateRoom> buffer{};
    buffer[0] = std::byte{255};
    // Byte 0 already holds the mask, so encoding starts at byte 1 and 10 encoded bytes make a
    // message of 11.
    const std::size_t written =
        variables.Encode(255, std::span<std::byte>(buffer).subspan(1, NETVARTABLE::UpdateRoom));
    if (written == 0) return true;
    WORLDMGR* world = context ? context->worldManager : nullptr;
    if (world)
        world->SendActorUpdate(station, networkClass, id, static_cast<std::int32_t>(1 + written),
                               reinterpret_cast<const BYTE*>(buffer.data()), 1);
    return true;
}

bool NETOBJECT::DecodeUpdate(const BYTE* payload, std::int32_t length, const BYTE*) {
    // An empty payload is ignored yet answered with true; a lone mask byte passes and decodes an
    // empty span.
    if (!payload || length < 1) return true;
    variables.Decode(static_cast<std::uint8_t>(payload[0]),
                     std::span<const std::byte>(reinterpret_cast<const std::byte*>(payload + 1),
                                                static_cast<std::size_t>(length - 1)));
    return true;
}
