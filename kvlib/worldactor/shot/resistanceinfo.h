// A character's resistances to the damage kinds 0-9: one set for every hit zone (kind 0,
// the other players'), or one per zone for head, torso and legs (kind 1, the local
// player's). A resistance is the share of an amount it takes away, 0 to 1.
//
// A three-zone record also keeps the 16-bit values the server sends for each kind and
// zone (the player's messages 184 and 187) exactly as they came. How they turn into
// shares is the shots code's to say; until it does, they do not change the shares.
#pragma once

#include <array>
#include <cstdint>

#include "platform/win32/types.h"

struct HOSTCONTEXT;

class RESISTANCEINFO {
public:
    static constexpr int DamageKinds = 10;
    static constexpr int Zones = 3;  // 0 head, 1 torso, 2 legs; zone 3 is all of them
    static constexpr BYTE SingleSet = 0;
    static constexpr BYTE ThreeZones = 1;

    RESISTANCEINFO(HOSTCONTEXT* context, BYTE kind);

    BYTE GetKind() const { return kind; }
    HOSTCONTEXT* GetContext() const { return context; }
    // Out-of-range kinds or zones change nothing; a single set keeps one value per kind
    // whatever zone is named.
    void SetResistance(BYTE damageKind, BYTE zone, float value);
    // 0 for a kind out of range. Zone 3 (or one out of range) of a three-zone record is the
    // mean of its zones.
    float GetResistance(BYTE damageKind, BYTE zone) const;
    // The amount left after the resistance of the kind in the zone.
    float AbsorbDamage(BYTE damageKind, float amount, BYTE zone) const;

    // The sent value of kind 0-9 in zone 0-2 of a three-zone record; false (nothing kept
    // or written) for a single set or a kind or zone out of range.
    bool SetResistance(BYTE damageKind, BYTE zone, std::uint16_t value);
    bool GetResistance(BYTE damageKind, BYTE zone, std::uint16_t* value) const;

private:
    HOSTCONTEXT* context;
    BYTE kind;
    std::array<std::array<float, Zones>, DamageKinds> values{};
    std::array<std::array<std::uint16_t, Zones>, DamageKinds> sent{};
};
