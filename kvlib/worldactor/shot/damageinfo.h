// A damage record as the players receive it, and the process-wide damage log that the
// client screens reach. Damage handling opens the log as "Damage" and writes its lines
// there; the world client closes it when it ends.
#pragma once

#include <cstdint>

#include "host/objectlog.h"
#include "platform/win32/types.h"

struct HOSTCONTEXT;
class BASEWORLDACTOR;

class DAMAGEINFO {
public:
    // Source kinds.
    static constexpr BYTE SourceCollision = 1;
    static constexpr BYTE SourceDirect = 2;
    static constexpr BYTE SourceArea = 3;      // hits every zone
    static constexpr BYTE SourceUnchecked = 4;  // no line check

    DAMAGEINFO() = default;
    // Damage of the damage definition damageId, scaled by factor, applied at the
    // context's time. height is the hit height in units of 3.
    DAMAGEINFO(HOSTCONTEXT* context, BASEWORLDACTOR* applier, std::uint16_t weaponId, std::uint16_t damageId,
               float factor, BYTE height, BYTE sourceKind, BYTE extra);

    BASEWORLDACTOR* applier = nullptr;  // may be null
    float time = 0.0f;
    BYTE sourceKind = 0;
    BYTE hitHeight = 0;
    std::uint16_t WeaponID = 0;
    std::uint16_t damageId = 0;
    float factor = 1.0f;
    BYTE extra = 0;
    BYTE applierCheck = 1;

    static OBJECTLOG& Log();
    static void CloseLog();
};
