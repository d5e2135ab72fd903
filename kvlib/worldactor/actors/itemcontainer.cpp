#include "worldactor/actors/itemcontainer.h"

#include <new>

ITEMCON_PLAYER::ITEMCON_PLAYER(HOSTCONTEXT* context, BASEWORLDACTOR* owner) : context(context), owner(owner) {}

ITEMCON_PLAYER::~ITEMCON_PLAYER() = default;

ITEMCON_PLAYER* CreatePlayerItemContainer(HOSTCONTEXT* context, BASEWORLDACTOR* owner, std::uint8_t kind,
                                          const void*, std::int32_t) {
    if (kind == 0) return new (std::nothrow) ITEMCON_PLAYER(context, owner);
    if (kind == 1) return new (std::nothrow) ITEMTRADE_PLAYER(context, owner);
    return nullptr;
}
