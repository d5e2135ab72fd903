// The player's item containers: what an opened world container or a trader shows the
// player. The item subsystem's own work replaces the insides.
#pragma once

#include <cstdint>

class BASEWORLDACTOR;
struct HOSTCONTEXT;

class ITEMCON_PLAYER {
public:
    ITEMCON_PLAYER(HOSTCONTEXT* context, BASEWORLDACTOR* owner);
    virtual ~ITEMCON_PLAYER();
    ITEMCON_PLAYER(const ITEMCON_PLAYER&) = delete;
    ITEMCON_PLAYER& operator=(const ITEMCON_PLAYER&) = delete;

    virtual std::uint8_t GetKind() const { return 0; }
    BASEWORLDACTOR* GetOwnerObject() const { return owner; }

protected:
    HOSTCONTEXT* context;
    BASEWORLDACTOR* owner;
};

class ITEMTRADE_PLAYER : public ITEMCON_PLAYER {
public:
    using ITEMCON_PLAYER::ITEMCON_PLAYER;
    std::uint8_t GetKind() const override { return 1; }
};

// Kind 0: an ITEMCON_PLAYER filled from the item record; kind 1: an ITEMTRADE_PLAYER;
// null for other kinds.
ITEMCON_PLAYER* CreatePlayerItemContainer(HOSTCONTEXT* context, BASEWORLDACTOR* owner, std::uint8_t kind,
                                          const void* record, std::int32_t size);
