#include "worldactor/shot/damageinfo.h"

OBJECTLOG& DAMAGEINFO::Log() {
    static OBJECTLOG log;
    return log;
}

void DAMAGEINFO::CloseLog() { Log().Close(); }
