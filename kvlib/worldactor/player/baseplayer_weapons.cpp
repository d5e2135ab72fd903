// The weapon in hand and its hand-over under the weapon lock. Creating weapons from
// their definitions, holster models and the weapon's own effects are still to come:
// ChangeWeapon only empties the hand and keeps the id.
#include "base/csection.h"
#include "gamebase/actorobject.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/weapon/weapon.h"

namespace {

constexpr std::uint16_t baseplayer_weapons_Aggressive = 0x8;

}  // namespace

bool BASEPLAYER::ChangeWeapon(std::uint16_t newWeaponId, float time) {
    SetTypeMask(static_cast<std::uint16_t>(GetTypeMask() & ~baseplayer_weapons_Aggressive));
    HolsterWeapon(time);
    weaponKind = 0;
    weaponId = newWeaponId;
    return true;
}

void BASEPLAYER::HolsterWeapon(float) {
    hasWeapon = false;
    EnterCriticalSection(&weaponLock, __FILE__, __LINE__);
    weaponPutAway.reset();
    if (weaponInHand) {
        weaponId = 0;
        weaponPutAway = std::move(weaponInHand);
    }
    LeaveCriticalSection(&weaponLock, __FILE__, __LINE__);
}

void BASEPLAYER::SetWeapon(std::unique_ptr<WEAPON> weapon) {
    EnterCriticalSection(&weaponLock, __FILE__, __LINE__);
    hasWeapon = true;
    weaponInHand = std::move(weapon);
    LeaveCriticalSection(&weaponLock, __FILE__, __LINE__);
}

WEAPON* BASEPLAYER::GetWeapon() {
    if (!hasWeapon) return nullptr;
    EnterCriticalSection(&weaponLock, __FILE__, __LINE__);
    WEAPON* weapon = weaponInHand.get();
    LeaveCriticalSection(&weaponLock, __FILE__, __LINE__);
    return weapon;
}

void BASEPLAYER::SetHolster(int slot, std::uint16_t holsterWeapon) {
    if (slot < 0 || slot >= HolsterSlots) return;
    if (holsterWeapon == NoId) {
        holsters[slot].reset();
        holsterIds[slot] = NoId;
    }
}

void BASEPLAYER::UpdateHolsters() {}

void BASEPLAYER::UpdateWeaponEffects(float, float, const kvVector3&, const kvVector3&) {}
