// The record that carries one hit from what caused it to the actor it hit, the block of
// actor message 3 that delivers it, and the process-wide damage log. A record is built on
// the stack right before its delivery and never kept.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/Engine/vecmath.h"
#include "platform/win32/types.h"

struct HOSTCONTEXT;
class BASEWORLDACTOR;
class OBJECTLOG;

// Instant damage of one kind; a negative amount heals.
struct DamageEnergy {
    BYTE kind = 0;
    float amount = 0.0f;
    std::uint32_t reserved = 0;
};

// Damage over time.
struct DamageEffect {
    BYTE kind = 0;
    std::uint16_t dotId = 0;  // the DamageDots row's "DotType"
    float strength = 0.0f;
    float duration = 0.0f;  // seconds
};

class DAMAGEINFO {
public:
    // Damage types.
    static constexpr BYTE TypeDirect = 1;
    static constexpr BYTE TypeCollision = 2;
    static constexpr BYTE TypeArea = 3;      // hits every zone
    static constexpr BYTE TypeOverTime = 4;  // no line-of-sight test
    // Causes: the weapon category of the causer.
    static constexpr BYTE CauseUnknown = 0;
    static constexpr BYTE CauseMelee = 1;
    static constexpr BYTE CausePistol = 2;
    static constexpr BYTE CauseRifle = 3;
    static constexpr BYTE CauseHeavy = 4;
    static constexpr BYTE CausePsi = 5;
    static constexpr BYTE CauseHacknet = 6;
    static constexpr BYTE CauseDrone = 7;
    static constexpr BYTE CauseInjector = 8;
    static constexpr BYTE CauseNoWeapon = 16;
    static constexpr BYTE CauseType32 = 32;
    // Damage kinds, shared with the resistances and the temporary effects; players
    // apply kinds 0-6 only.
    static constexpr BYTE KindFull = 0;
    static constexpr BYTE KindForce = 1;
    static constexpr BYTE KindPiercing = 2;
    static constexpr BYTE KindFire = 3;
    static constexpr BYTE KindEnergy = 4;
    static constexpr BYTE KindXRay = 5;
    static constexpr BYTE KindPoison = 6;
    static constexpr BYTE KindVehicle = 9;
    static constexpr int KindCount = 10;
    static constexpr int MaxEntries = 4;
    // Weapon ids may come as weapon factory ids (32000 + the Weapons row).
    static constexpr std::uint16_t WeaponFactoryBase = 32000;

    // Cleared: no entries, no weapon, aggressive.
    DAMAGEINFO() = default;
    // Damage of Damage row damageId scaled by factor, from the weapon of Weapons row
    // weaponId (0: none) at the context's time; height in units of 3 above the target's
    // base. Opens the damage log when the context asks for it and logs the record.
    DAMAGEINFO(HOSTCONTEXT* context, BASEWORLDACTOR* applier, std::uint16_t weaponId, std::uint16_t damageId,
               float factor, BYTE height, BYTE damageType, BYTE noImpact);
    // The terminals' collision damage: the one above with type collision and impact.
    DAMAGEINFO(HOSTCONTEXT* context, std::uint16_t damageId, std::uint16_t weaponId, BASEWORLDACTOR* applier,
               float factor, BYTE height);
    // One force energy of amount x factor without a Damage row, at the given time.
    DAMAGEINFO(float time, BASEWORLDACTOR* applier, std::int32_t amount, float factor, BYTE height, BYTE damageType,
               std::uint16_t soundId, BYTE noImpact);
    // No entries, only who and when: what a kill names its killer with.
    DAMAGEINFO(float time, BASEWORLDACTOR* applier, float factor = 1.0f, BYTE damageType = TypeDirect);

    // Entry i below MaxEntries, used or not; null past the array.
    DamageEnergy* GetEnergy(int i);
    const DamageEnergy* GetEnergy(int i) const;
    DamageEffect* GetEffect(int i);
    const DamageEffect* GetEffect(int i) const;
    // Multiply the amount (strength) of entry i; false and no change unless i is below
    // the count and the factor is positive.
    bool ScaleEnergy(int i, float factor);
    bool ScaleEffect(int i, float factor);

    // The damage log, null while closed.
    static OBJECTLOG* GetLog();
    // Says so in the log, closes and deletes it; the world client calls it when it ends.
    static void CloseLog();

    BASEWORLDACTOR* Applier = nullptr;  // may be null
    float Time = 0.0f;
    BYTE EnergyCount = 0;
    BYTE EffectCount = 0;
    BYTE DamageType = 0;
    BYTE DamageCause = CauseNoWeapon;
    BYTE Height = 0;     // units of 3
    BYTE HitVisual = 0;  // the hit effect the target shows
    float DmgFac = 0.0f;
    std::uint16_t DmgID = 0;
    std::uint16_t WeaponID = 0;
    std::uint16_t SoundID = 0;  // 0: none
    std::array<DamageEnergy, MaxEntries> Energies{};
    std::array<DamageEffect, MaxEntries> Effects{};
    BYTE IsAggressive = 1;
    BYTE NoImpact = 0;  // no knock-back, hit effects or damage sound

private:
    static void OpenLog(HOSTCONTEXT* context);
    void FillFromDamageDef(HOSTCONTEXT* context, bool noDamage);
    void LogDamage() const;
};

// Actor message 3: the damage and the push an actor takes. In this process only.
struct DAMAGEMSG {
    static constexpr std::uint32_t Code = 3;

    float time = 0.0f;   // the world manager's forces write 0
    float force = 0.0f;  // of the push
    kvVector3 push{};    // from the source to the target, scaled by the share
    float factor = 0.0f;  // the share of the damage the target takes: 1 in full
    DAMAGEINFO* damage = nullptr;
};
static_assert(sizeof(DAMAGEMSG) == 32 && offsetof(DAMAGEMSG, time) == 0 && offsetof(DAMAGEMSG, force) == 4 &&
              offsetof(DAMAGEMSG, push) == 8 && offsetof(DAMAGEMSG, factor) == 20 &&
              offsetof(DAMAGEMSG, damage) == 24);
