#include "worldactor/shot/damageinfo.h"

#include "host/hostcontext.h"

DAMAGEINFO::DAMAGEINFO(HOSTCONTEXT* context, BASEWORLDACTOR* applier, std::uint16_t weaponId, std::uint16_t damageId,
                       float factor, BYTE height, BYTE sourceKind, BYTE extra)
    : applier(applier),
      time(context ? context->time : 0.0f),
      sourceKind(sourceKind),
      hitHeight(height),
      WeaponID(weaponId),
      damageId(damageId),
      factor(factor),
      extra(extra) {}

DAMAGEINFO::DAMAGEINFO(float time, BASEWORLDACTOR* applier, float factor, BYTE sourceKind)
    : applier(applier), time(time), sourceKind(sourceKind), factor(factor) {}

bool DAMAGEINFO::AddEnergy(BYTE kind, float amount, BYTE entryExtra) {
    if (energyCount >= MaxEntries) return false;
    energy[energyCount++] = DAMAGEENERGY{kind, amount, entryExtra};
    return true;
}

bool DAMAGEINFO::AddEffect(BYTE kind, std::uint16_t effectId, float strength, float duration) {
    if (effectCount >= MaxEntries) return false;
    effects[effectCount++] = DAMAGEEFFECT{kind, effectId, strength, duration};
    return true;
}

const DAMAGEENERGY* DAMAGEINFO::GetEnergy(int index) const {
    return index >= 0 && index < energyCount && index < MaxEntries ? &energy[static_cast<std::size_t>(index)]
                                                                    : nullptr;
}

const DAMAGEEFFECT* DAMAGEINFO::GetEffect(int index) const {
    return index >= 0 && index < effectCount && index < MaxEntries ? &effects[static_cast<std::size_t>(index)]
                                                                    : nullptr;
}

OBJECTLOG& DAMAGEINFO::Log() {
    static OBJECTLOG log;
    return log;
}

void DAMAGEINFO::CloseLog() { Log().Close(); }
