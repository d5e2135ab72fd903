// Damage and death. For now a record is only checked for being there, and dying sets
// the dead state; hit zones, factors, resistances and effects are still to come.
#include "worldactor/player/baseplayer.h"
#include "worldactor/shot/damageinfo.h"

bool BASEPLAYER::VerifyDamageInfo(DAMAGEINFO* damage) { return damage != nullptr; }

bool BASEPLAYER::ApplyDamage(float, DAMAGEINFO* damage, float, const kvVector3*, float) {
    return VerifyDamageInfo(damage);
}

void BASEPLAYER::ApplyDamageEffects(DAMAGEINFO*, BASEWORLDACTOR*, float) {}

bool BASEPLAYER::GetDamageModifiers(float, DAMAGEINFO*, float[8]) { return false; }

void BASEPLAYER::Die(DAMAGEINFO*) {
    dead = true;
    weaponId = 0;
    stateFlags |= PlayerState::Dead;
}
