// A damage record as the players receive it, and the process-wide damage log that the
// client screens reach. Damage handling opens the log as "Damage" and writes its lines
// there; the world client closes it when it ends.
#pragma once

#include <array>
#include <cstdint>

#include "host/objectlog.h"
#include "platform/win32/types.h"

struct HOSTCONTEXT;
class BASEWORLDACTOR;

// One amount of damage of one kind (kinds 0-6 count; higher ones are skipped).
struct DAMAGEENERGY {
    BYTE kind = 0;
    float amount = 0.0f;
    BYTE extra = 0;
};

// A temporary effect the damage starts (effect ids above 4000) or hands to the character side.
struct DAMAGEEFFECT {
    BYTE kind = 0;
    std::uint16_t effectId = 0;
    float strength = 0.0f;
    float duration = 0.0f;
};

class DAMAGEINFO {
public:
    // Source kinds.
    static constexpr BYTE SourceCollision = 1;
    static constexpr BYTE SourceDirect = 2;
    static constexpr BYTE SourceArea = 3;      // hits every zone
    static constexpr BYTE SourceUnchecked = 4;  // no line check
    static constexpr int MaxEntries = 8;

    DAMAGEINFO() = default;
    // Damage of the damage definition damageId, scaled by factor, applied at the
    // context's time. height is the hit height in units of 3.
    DAMAGEINFO(HOSTCONTEXT* context, BASEWORLDACTOR* applier, std::uint16_t weaponId, std::uint16_t damageId,
               float factor, BYTE height, BYTE sourceKind, BYTE extra);
    // The short form: a record at a time, scaled by factor, of a source kind.
    DAMAGEINFO(float time, BASEWORLDACTOR* applier, float factor = 1.0f, BYTE sourceKind = SourceCollision);

    // False when the record is full.
    bool AddEnergy(BYTE kind, float amount, BYTE extra = 0);
    bool AddEffect(BYTE kind, std::uint16_t effectId, float strength, float duration);
    // Null past the count.
    const DAMAGEENERGY* GetEnergy(int index) const;
    const DAMAGEEFFECT* GetEffect(int index) const;

    BASEWORLDACTOR* applier = nullptr;  // may be null
    float time = 0.0f;
    BYTE energyCount = 0;
    BYTE effectCount = 0;
    BYTE sourceKind = 0;
    BYTE causeKind = 0;  // 5 and 6 are exempt from the line check
    BYTE hitHeight = 0;
    BYTE hitEffectKind = 0;  // 1-12, 0 none
    std::uint16_t WeaponID = 0;
    std::uint16_t damageId = 0;
    std::uint16_t soundId = 0;  // 0: none
    std::uint16_t sourceValue = 0;
    float factor = 1.0f;
    BYTE extra = 0;
    BYTE applierCheck = 1;
    BYTE notifyFirst = 0;
    BYTE notifySecond = 0;
    std::array<DAMAGEENERGY, MaxEntries> energy{};
    std::array<DAMAGEEFFECT, MaxEntries> effects{};

    static OBJECTLOG& Log();
    static void CloseLog();
};
