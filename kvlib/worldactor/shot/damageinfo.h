// The damage record's side that the client screens reach: the process-wide damage log.
// Damage handling opens it as "Damage" and writes its lines there; the world client
// closes it when it ends.
#pragma once

#include "host/objectlog.h"

class DAMAGEINFO {
public:
    static OBJECTLOG& Log();
    static void CloseLog();
};
