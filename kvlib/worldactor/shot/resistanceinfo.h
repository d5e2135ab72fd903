// How well one actor resists each of the ten damage kinds, and what of an incoming amount
// gets through. The local player keeps a set per hit zone (head, torso, legs); everyone
// else keeps one set. The resistances of characters and vehicles wear as they absorb.
//
// A raw value is what the owner's armour says; its accepted range depends on the record
// kind, and a value outside it is stored as 0 (never clamped to the limit). The effective
// value, in 0..1, is the square root of the raw value over the kind's scale. A character's
// raw value of -1 makes it immune to that damage kind.
#pragma once

#include <array>
#include <cstdint>

#include "platform/win32/types.h"

struct HOSTCONTEXT;

class RESISTANCEINFO {
public:
    static constexpr int DamageKinds = 10;
    static constexpr int Zones = 3;

    enum ResistanceRecordKind : WORD {
        RemotePlayer = 0,
        LocalPlayer = 1,  // three zones
        NonPlayerCharacter = 2,
        Vehicle = 3,
    };
    // The names the player code knows the two player records by.
    static constexpr WORD SingleSet = RemotePlayer;
    static constexpr WORD ThreeZones = LocalPlayer;

    enum HitZone : BYTE { ZoneHead = 0, ZoneTorso = 1, ZoneLegs = 2, ZoneAll = 3 };

    static constexpr float DefaultAbsorption = 0.75f;
    static constexpr float DefaultWearFactor = 0.05f;
    static constexpr float Immune = -1.0f;

    // All values 0; the absorption and wear of the record kind from the gameplay settings
    // (45-47, 48-49), each kept at its default when the row is missing. An unknown record
    // kind counts as a remote player's.
    RESISTANCEINFO(HOSTCONTEXT* context, WORD recordKind);

    WORD GetKind() const { return kind; }
    HOSTCONTEXT* GetContext() const { return context; }
    float GetAbsorption() const { return Absorption; }
    float GetWearFactor() const { return WearFactor; }

    // False for a damage kind above 9, and for a zone above 3 of a three-zone record
    // (nothing is stored then). The zone counts only for the local player's record; zone 3
    // writes all three zones.
    bool SetResistance(BYTE damageKind, float value, BYTE zone);
    // The raw value: of the zone for the local player's record (zone 3: the mean of the
    // three), of the one set for the others. 0 for a kind above 9 or a zone above 3.
    float GetResistance(BYTE damageKind, BYTE zone) const;
    // The effective value, 0..1 (zone 3 of the three-zone record: the mean).
    float GetEffective(BYTE damageKind, BYTE zone) const;
    // The multiplier on incoming damage: in [1 - Absorption, 1], 0 for an immune kind, 1 for
    // a kind above 9.
    float GetDamageFactor(BYTE damageKind, BYTE zone) const;
    // The amount that gets through. Hurting amounts first wear the resistance of a
    // character or vehicle by amount x WearFactor (never below 0); healing amounts wear
    // nothing.
    float AbsorbDamage(BYTE damageKind, float amount, BYTE zone);

    // A character's or vehicle's resistances from two stats of the owner, when no armour
    // data exists.
    bool SetNpcDefaults(std::int32_t a, std::int32_t b);
    bool SetVehicleDefaults(std::int32_t a, std::int32_t b);

private:
    // The value as stored: inside the kind's accepted range, else 0 (or -1 for immunity).
    float Checked(float value) const;
    float Normalised(float raw) const;
    void Store(int index, float value);

    HOSTCONTEXT* context;
    WORD kind;
    std::array<float, Zones * DamageKinds> raw{};        // zone x 10 + kind
    std::array<float, Zones * DamageKinds> effective{};  // the same places
    float Absorption = DefaultAbsorption;
    float WearFactor = DefaultWearFactor;
};
