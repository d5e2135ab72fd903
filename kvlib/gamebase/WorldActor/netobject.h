// A world actor whose replicated state is eight typed network variables, sent as its
// update message and decoded in the same slot order on the other side.
#pragma once

#include <cstdint>

#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/netvartable.h"

class NETOBJECT : public BASEWORLDACTOR {
public:
    // networkClass: the actor-factory type id a receiver creates this actor with.
    NETOBJECT(HOSTCONTEXT* context, std::uint16_t networkClass);
    ~NETOBJECT() override = default;

    // All eight variables after the mask 255, at most 47 bytes of them, through the
    // world manager's SendActorUpdate with flags 1; nothing when no variable wrote a byte.
    bool SendUpdate(BYTE station) override;
    // The payload's first byte is the mask; the rest are the variables.
    bool DecodeUpdate(const BYTE* payload, std::int32_t length, const BYTE* message) override;

    std::uint16_t GetNetworkClass() const { return networkClass; }
    NETVARTABLE& Variables() { return variables; }
    const NETVARTABLE& Variables() const { return variables; }

protected:
    std::uint16_t networkClass;
    NETVARTABLE variables;
};
