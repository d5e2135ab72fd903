// A resistance record as armour rows, the owner's stats and hits fill it: the first byte
// picks the record kind, then each 6-byte step is {op, damage kind, zone, 3 bytes} with a
// 32-bit float after it: op 0 sets a raw value, 1 absorbs an amount, 2 and 3 the defaults
// from two stats. Whatever comes, the raw values stay in their accepted range, the factor
// in [1 - absorption, 1] or 0 for immunity, a heal never changes a value, and a number
// gets through as a number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzzsupport.h"
#include "host/hostcontext.h"
#include "worldactor/shot/resistanceinfo.h"

namespace {

float resistanceinfo_fuzz_Upper(WORD kind) {
    switch (kind) {
    case RESISTANCEINFO::LocalPlayer: return 255.0f;
    case RESISTANCEINFO::NonPlayerCharacter: return 1024.0f;
    default: return 512.0f;
    }
}

void resistanceinfo_fuzz_Check(const RESISTANCEINFO& record) {
    const float upper = resistanceinfo_fuzz_Upper(record.GetKind());
    const float least = 1.0f - record.GetAbsorption();
    for (BYTE kind = 0; kind < RESISTANCEINFO::DamageKinds; ++kind)
        for (BYTE zone = 0; zone <= RESISTANCEINFO::ZoneAll; ++zone) {
            const float raw = record.GetResistance(kind, zone);
            const bool immune = record.GetKind() == RESISTANCEINFO::NonPlayerCharacter && raw == RESISTANCEINFO::Immune;
            FUZZ_CHECK(immune || (raw >= 0.0f && raw <= upper));
            const float effective = record.GetEffective(kind, zone);
            FUZZ_CHECK(effective >= 0.0f && effective <= 1.0f);
            const float factor = record.GetDamageFactor(kind, zone);
            FUZZ_CHECK(immune ? factor == 0.0f : (factor >= least && factor <= 1.0f));
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    HOSTCONTEXT context{};
    RESISTANCEINFO record(&context, static_cast<WORD>(data[0] & 3));
    for (std::size_t at = 1; at + 10 <= size; at += 10) {
        const BYTE op = data[at] & 3;
        const BYTE kind = data[at + 1] % 12;  // a few beyond the ten kinds
        const BYTE zone = data[at + 2] % 5;
        float value;
        std::memcpy(&value, data + at + 6, sizeof value);
        std::int32_t stat;
        std::memcpy(&stat, data + at + 6, sizeof stat);
        const std::int32_t other = static_cast<std::int32_t>(data[at + 3] | (data[at + 4] << 8) | (data[at + 5] << 16));
        switch (op) {
        case 0: {
            const bool stored = record.SetResistance(kind, value, zone);
            FUZZ_CHECK(stored == (kind < RESISTANCEINFO::DamageKinds &&
                                  (record.GetKind() != RESISTANCEINFO::LocalPlayer || zone <= RESISTANCEINFO::ZoneAll)));
            break;
        }
        case 1: {
            const float before = record.GetResistance(kind, zone);
            const float through = record.AbsorbDamage(kind, value, zone);
            if (!(value > 0.0f)) FUZZ_CHECK(record.GetResistance(kind, zone) == before || std::isnan(before));
            if (std::isfinite(value) && kind < RESISTANCEINFO::DamageKinds)
                FUZZ_CHECK(std::isfinite(through) && std::fabs(through) <= std::fabs(value));
            break;
        }
        case 2: FUZZ_CHECK(record.SetNpcDefaults(stat, other)); break;
        default: FUZZ_CHECK(record.SetVehicleDefaults(stat, other)); break;
        }
        resistanceinfo_fuzz_Check(record);
    }
    return 0;
}
