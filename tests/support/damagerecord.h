// Entries put into a damage record by hand, for tests that need kinds and amounts no
// Damage row of theirs holds. Header only.
#pragma once

#include <cstdint>

#include "worldactor/shot/damageinfo.h"

namespace testsupport {

// False when the record is full.
inline bool AddDamageEnergy(DAMAGEINFO& damage, BYTE kind, float amount, std::uint32_t reserved = 0) {
    if (damage.EnergyCount >= DAMAGEINFO::MaxEntries) return false;
    damage.Energies[damage.EnergyCount++] = DamageEnergy{kind, amount, reserved};
    return true;
}

inline bool AddDamageEffect(DAMAGEINFO& damage, BYTE kind, std::uint16_t dotId, float strength, float duration) {
    if (damage.EffectCount >= DAMAGEINFO::MaxEntries) return false;
    damage.Effects[damage.EffectCount++] = DamageEffect{kind, dotId, strength, duration};
    return true;
}

}  // namespace testsupport
