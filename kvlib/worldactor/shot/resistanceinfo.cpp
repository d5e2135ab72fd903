#include "worldactor/shot/resistanceinfo.h"

#include <algorithm>

RESISTANCEINFO::RESISTANCEINFO(HOSTCONTEXT* context, BYTE kind) : context(context), kind(kind ? ThreeZones : SingleSet) {}

void RESISTANCEINFO::SetResistance(BYTE damageKind, BYTE zone, float value) {
    if (damageKind >= DamageKinds || !(value == value)) return;
    value = std::clamp(value, 0.0f, 1.0f);
    if (kind == SingleSet) {
        values[damageKind].fill(value);
        return;
    }
    if (zone >= Zones) return;
    values[damageKind][zone] = value;
}

float RESISTANCEINFO::GetResistance(BYTE damageKind, BYTE zone) const {
    if (damageKind >= DamageKinds) return 0.0f;
    const auto& zones = values[damageKind];
    if (kind == SingleSet) return zones[0];
    if (zone < Zones) return zones[zone];
    return (zones[0] + zones[1] + zones[2]) / 3.0f;
}

float RESISTANCEINFO::AbsorbDamage(BYTE damageKind, float amount, BYTE zone) const {
    return amount * (1.0f - GetResistance(damageKind, zone));
}

bool RESISTANCEINFO::SetResistance(BYTE damageKind, BYTE zone, std::uint16_t value) {
    if (kind != ThreeZones || damageKind >= DamageKinds || zone >= Zones) return false;
    sent[damageKind][zone] = value;
    return true;
}

bool RESISTANCEINFO::GetResistance(BYTE damageKind, BYTE zone, std::uint16_t* value) const {
    if (!value || kind != ThreeZones || damageKind >= DamageKinds || zone >= Zones) return false;
    *value = sent[damageKind][zone];
    return true;
}
