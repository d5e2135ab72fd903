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

OBJECTLOG& DAMAGEINFO::Log() {
    static OBJECTLOG log;
    return log;
}

void DAMAGEINFO::CloseLog() { Log().Close(); }
