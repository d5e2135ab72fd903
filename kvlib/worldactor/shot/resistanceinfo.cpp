/*
 * Turns raw resistance values into damage multipliers for one actor and wears them down as hits
 * arrive. SetResistance passes a value through Checked and then Store, which writes the raw value
 * and its effective value together, so the two arrays stay in step. AbsorbDamage wears first and
 * multiplies by GetDamageFactor afterwards, so a hit already meets the resistance it has lowered.
 * The record kind picks the limits, the scale and whether zones count.
 */
#include "worldactor/shot/resistanceinfo.h"

#include <algorithm>
#include <cmath>

#include "definitions/gameplaysettings.h"

namespace {

// The accepted raw range and the scale of the effective value, by record kind.
struct resistanceinfo_Limits {
    float upper;
    float scale;
};
// Indexed by the record kind, so the rows must stay in the order of ResistanceRecordKind. Where
// the limit lies above the scale, the effective value saturates: a remote player's 255 and 512
// both give 1.
constexpr resistanceinfo_Limits resistanceinfo_ByKind[] = {
    {512.0f, 255.0f},    // remote player
    {255.0f, 255.0f},    // local player, per zone
    {1024.0f, 1024.0f},  // non-player character
    {512.0f, 512.0f},    // vehicle
};

constexpr float resistanceinfo_ImmuneTolerance = 0.00001f;

// The login server sends these; a share outside 0..1 would make damage heal or grow.
float resistanceinfo_Absorption(const GPSEntry& entry) {
    const float value = entry.Get(RESISTANCEINFO::DefaultAbsorption);
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : RESISTANCEINFO::DefaultAbsorption;
}
// A negative wear would raise the value with every hit until it left its range.
float resistanceinfo_Wear(const GPSEntry& entry) {
    const float value = entry.Get(RESISTANCEINFO::DefaultWearFactor);
    return std::isfinite(value) ? std::max(value, 0.0f) : RESISTANCEINFO::DefaultWearFactor;
}

}  // namespace

// An unknown kind is replaced before anything else because kind indexes the limits table
// unchecked. The settings are read once here; a later change does not reach an existing record.
RESISTANCEINFO::RESISTANCEINFO(HOSTCONTEXT* context, WORD recordKind)
    : context(context), kind(recordKind <= Vehicle ? recordKind : WORD{RemotePlayer}) {
    switch (kind) {
    case LocalPlayer:
        Absorption = resistanceinfo_Absorption(GPS::Entry45);
        break;
    case NonPlayerCharacter:
        Absorption = resistanceinfo_Absorption(GPS::Entry46);
        WearFactor = resistanceinfo_Wear(GPS::Entry48);
        break;
    case Vehicle:
        Absorption = resistanceinfo_Absorption(GPS::Entry47);
        WearFactor = resistanceinfo_Wear(GPS::Entry49);
        break;
    default:
        break;
    }
}

float RESISTANCEINFO::Checked(float value) const {
    // Snaps a near -1 to exactly -1, since later tests for immunity compare with ==.
    if (kind == NonPlayerCharacter && std::fabs(value - Immune) <= resistanceinfo_ImmuneTolerance) return Immune;
    // Written so that a value that is not a number is out of range too.
    if (value >= 0.0f && value <= resistanceinfo_ByKind[kind].upper) return value;
    return 0.0f;
}

float RESISTANCEINFO::Normalised(float value) const {
    // Without this case the square root in Store would be taken of a negative number.
    if (value == Immune) return 1.0f;
    return value / resistanceinfo_ByKind[kind].scale;
}

void RESISTANCEINFO::Store(int index, float value) {
    raw[static_cast<std::size_t>(index)] = value;
    effective[static_cast<std::size_t>(index)] = std::clamp(std::sqrt(Normalised(value)), 0.0f, 1.0f);
}

bool RESISTANCEINFO::SetResistance(BYTE damageKind, float value, BYTE zone) {
    if (damageKind >= DamageKinds) return false;
    const float checked = Checked(value);
    if (kind != LocalPlayer) {
        Store(damageKind, checked);
        return true;
    }
    if (zone > ZoneAll) return false;
    // Zone 2 with damage kind 4 lands at index 2 x 10 + 4 = 24.
    for (int z = 0; z < Zones; ++z)
        if (zone == ZoneAll || zone == z) Store(z * DamageKinds + damageKind, checked);
    return true;
}

float RESISTANCEINFO::GetResistance(BYTE damageKind, BYTE zone) const {
    if (damageKind >= DamageKinds) return 0.0f;
    if (kind != LocalPlayer) return raw[damageKind];
    if (zone < Zones) return raw[static_cast<std::size_t>(zone * DamageKinds + damageKind)];
    if (zone != ZoneAll) return 0.0f;
    return (raw[damageKind] + raw[DamageKinds + damageKind] + raw[2 * DamageKinds + damageKind]) / 3.0f;
}

float RESISTANCEINFO::GetEffective(BYTE damageKind, BYTE zone) const {
    if (damageKind >= DamageKinds) return 0.0f;
    if (kind != LocalPlayer) return effective[damageKind];
    if (zone < Zones) return effective[static_cast<std::size_t>(zone * DamageKinds + damageKind)];
    // The mean of the three roots, not the root of the mean: raw 255, 0, 0 gives 0.33 here, while
    // the raw mean of 85 would give 0.58.
    return (effective[damageKind] + effective[DamageKinds + damageKind] + effective[2 * DamageKinds + damageKind]) /
           3.0f;
}

float RESISTANCEINFO::GetDamageFactor(BYTE damageKind, BYTE zone) const {
    if (damageKind >= DamageKinds) return 1.0f;
    // Immunity needs its own answer, as its effective value of 1 would still let 1 - Absorption
    // through.
    if (kind != LocalPlayer && raw[damageKind] == Immune) return 0.0f;
    const float c = GetEffective(damageKind, zone);
    // With absorption 0.75, an effective 0.5 gives 1 - 0.375 = 0.625, and an effective 1 gives the
    // floor of 0.25.
    return std::max(1.0f - Absorption * c, 1.0f - Absorption);
}

float RESISTANCEINFO::AbsorbDamage(BYTE damageKind, float amount, BYTE zone) {
    if (damageKind >= DamageKinds) return amount;
    // Only what hurts wears; a heal would otherwise raise the value out of its range and so
    // wipe it. Worn through, the value stops at 0 rather than landing on immunity.
    if (kind != LocalPlayer && raw[damageKind] > 0.0f && amount > 0.0f)
        SetResistance(damageKind, std::max(raw[damageKind] - amount * WearFactor, 0.0f), ZoneAll);
    return amount * GetDamageFactor(damageKind, zone);
}

bool RESISTANCEINFO::SetNpcDefaults(std::int32_t a, std::int32_t b) {
    // Stats of 128 and 32000 give x = 1024, so kind 1 gets 614.4. A product above 1024 is stored
    // as 0. Kinds 0 and 7 to 9 keep their values.
    const float x = (static_cast<float>(a) / 128.0f + static_cast<float>(b) / 32000.0f) * 0.5f * 1024.0f;
    SetResistance(1, 0.6f * x, ZoneAll);
    SetResistance(2, 0.55f * x, ZoneAll);
    SetResistance(3, 0.35f * x, ZoneAll);
    SetResistance(4, 0.45f * x, ZoneAll);
    SetResistance(5, 0.45f * x, ZoneAll);
    SetResistance(6, 0.25f * x, ZoneAll);
    return true;
}

bool RESISTANCEINFO::SetVehicleDefaults(std::int32_t a, std::int32_t b) {
    // Stats of 8000 and 16000 give c = 512, the highest value kind 1 accepts; anything above is
    // stored as 0 there, while the smaller shares may still fit.
    const float c = (static_cast<float>(a) / 8000.0f + static_cast<float>(b) / 16000.0f) * 0.5f * 512.0f;
    SetResistance(1, c, ZoneAll);
    SetResistance(2, 0.6f * c, ZoneAll);
    SetResistance(6, 0.6f * c, ZoneAll);
    SetResistance(3, 0.45f * c, ZoneAll);
    SetResistance(4, 0.35f * c, ZoneAll);
    SetResistance(5, 0.35f * c, ZoneAll);
    SetResistance(9, 0.2f * c, ZoneAll);
    return true;
}
