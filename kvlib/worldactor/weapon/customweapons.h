// The custom weapons, whose behaviour a weapon definition picks by kind, each made with
// (context, 16-byte custom weapon record, creation time). They keep a copy of the record
// until the real classes land.
#pragma once

#include <cstddef>
#include <span>

#include "worldactor/weapon/recordedweapon.h"

#define KV_CUSTOMWEAPON_CLASS(NAME)                                                          \
    class NAME : public RECORDEDWEAPON {                                                     \
    public:                                                                                  \
        NAME(HOSTCONTEXT* context, std::span<const std::byte> record, float creationTime)    \
            : RECORDEDWEAPON(#NAME, context, record, creationTime) {}                        \
    };

KV_CUSTOMWEAPON_CLASS(CUSTOMDRONEWEAPON)
KV_CUSTOMWEAPON_CLASS(CUSTOMUSEITEMWEAPON)

#undef KV_CUSTOMWEAPON_CLASS
