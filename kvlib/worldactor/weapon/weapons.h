// The fixed weapons and items: firearms, melee weapons, grenades, mines, drones and
// injectors, each made with (context, owner, creation time, u16 weapon id). They record
// their arguments until the real classes land.
#pragma once

#include <cstdint>

#include "worldactor/weapon/recordedweapon.h"

#define KV_WEAPON_CLASS(NAME)                                                             \
    class NAME : public RECORDEDWEAPON {                                                  \
    public:                                                                               \
        NAME(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t weaponId) \
            : RECORDEDWEAPON(#NAME, Shape::Weapon, context, owner, creationTime, weaponId) {} \
    };

KV_WEAPON_CLASS(HANDGRENADES)
KV_WEAPON_CLASS(TRASHHANDGRENADES)
KV_WEAPON_CLASS(LASERMINES)
KV_WEAPON_CLASS(SPYDRONE)
KV_WEAPON_CLASS(LASERDRONEITEM)
KV_WEAPON_CLASS(KAMIKAZEDRONE)
KV_WEAPON_CLASS(MOVEMENTMINES)
KV_WEAPON_CLASS(TIMEMINES)
KV_WEAPON_CLASS(GATLINGDRONE)
KV_WEAPON_CLASS(DOUBLELASERDRONE)
KV_WEAPON_CLASS(MINIROCKETDRONE)
KV_WEAPON_CLASS(PROTECTIONINJECTOR)
KV_WEAPON_CLASS(PURGATIONINJECTOR)
KV_WEAPON_CLASS(ENERGYINJECTOR)

#undef KV_WEAPON_CLASS
