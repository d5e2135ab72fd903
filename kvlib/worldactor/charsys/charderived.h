// Derived values of the character record: the item in hand and its weapon, the load
// and movement, the weapon handling values, the health parts, the drug energy, the
// drug and zone effects and the whole recalculation after a record was read. The
// operations are FULLCHARSYSTEM's (fullcharsystem.h, the derived-values block); here
// are the blocks the record sends the player actor, laid out once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace charderived {
// Messages to the player actor.
constexpr std::uint32_t MsgCanSwitch = 100;      // SWITCHQUERY
constexpr std::uint32_t MsgResistanceCap = 122;  // float
constexpr std::uint32_t MsgAmmo = 132;           // i32 ammunition shown
constexpr std::uint32_t MsgPool = 133;           // POOLREPORT
constexpr std::uint32_t MsgMovement = 135;       // MOVEMENTVALUES
constexpr std::uint32_t MsgHealth = 183;         // HEALTHREPORT
constexpr std::uint32_t MsgHandling = 1005;      // seven floats
constexpr std::uint32_t MsgWeaponMods = 1007;    // one byte
constexpr std::uint32_t MsgPosition = 1013;      // 48 bytes, zeroed first
constexpr std::uint32_t MsgAppearance = 8004;    // kind byte first
constexpr std::uint32_t MsgDead = 8008;          // no data
constexpr std::uint32_t MsgDrugEnergy = 8011;    // DRUGENERGY
constexpr std::uint32_t MsgState = 8025;         // STATEREPORT
// To the world client through the host: the zone influences (kind 17).
constexpr std::uint32_t MsgWorldQuery = 6024;
constexpr std::int32_t QueryInfluences = 17;
// Character net messages.
constexpr std::uint8_t NetEffect = 6;
constexpr std::uint8_t NetEffectHits = 7;
constexpr std::uint8_t NetRenewEffect = 28;
constexpr std::uint8_t NetWeaponValues = 34;
constexpr std::uint8_t NetSpeed = 35;
constexpr std::int32_t NetEffectLimit = 200;
constexpr std::int32_t NetWeaponValuesBytes = 14;

constexpr std::int32_t TextOverloaded = 140;  // group 6
constexpr std::int32_t TextNoStamina = 77;    // group 6: too little stamina for a drug
constexpr std::uint8_t KindZone = 6;
constexpr std::uint16_t ZoneRowOffset = 1000;  // Implants row of a zone influence
constexpr float ZoneEffectSeconds = 1000.0f;
constexpr std::uint16_t DrugStaminaTarget = 2002;
constexpr float DrugStaminaCost = 20.0f;
constexpr float DrugStaminaNeeded = 20.0f;
constexpr std::int32_t DrugSoundBase = 50;
constexpr std::int32_t MaxDrugModifiers = 4;
// Gameplay settings read here (the defaults stand when a row is missing).
constexpr std::int32_t SettingXpRate = 2;
constexpr std::int32_t SettingLevelCapFactor = 3;
constexpr std::int32_t SettingLegSlowDown = 154;      // default 0.15
constexpr std::int32_t SettingDrugFactor = 155;       // skills below 1000, default 1
constexpr std::int32_t SettingDrugMainFactor = 156;   // main skills 1000-1999, default 0.75
constexpr std::int32_t SettingResistanceCap = 157;    // + profession kind 0-3; 161 for kind 3 with check C
constexpr float DefaultResistanceCap = 0.65f;

// Whether a drug row id is one of the medicines that cost no stamina.
constexpr bool IsFreeDrug(std::int32_t id) { return id >= 260 && id <= 262; }

#pragma pack(push, 1)
struct SWITCHQUERY {
    std::int32_t kind;
    float time;
};
struct POOLREPORT {
    std::uint16_t pool;
    std::int16_t current;
};
struct MOVEMENTVALUES {
    float acceleration;
    float speed;
    float jump;
    std::uint8_t zero[12];
};
struct HEALTHREPORT {
    std::int16_t head, torso, legs, current, maximum;
};
struct DRUGENERGY {
    std::int32_t kind;
    float energy;
};
struct STATEREPORT {
    std::uint16_t kind;
    std::uint8_t wocSkill;
    std::uint8_t wocLevel;
};
struct RENEWEFFECT {
    std::uint8_t kind;
    std::uint16_t itemType;
    float duration;
};
struct EFFECTHIT {
    std::uint8_t kind;
    float value;
    std::uint16_t id;
};
struct WEAPONVALUES {
    std::uint16_t values[6];
    std::uint16_t ammoType;
};
#pragma pack(pop)
static_assert(sizeof(SWITCHQUERY) == 8);
static_assert(sizeof(POOLREPORT) == 4 && offsetof(POOLREPORT, current) == 2);
static_assert(sizeof(MOVEMENTVALUES) == 24 && offsetof(MOVEMENTVALUES, jump) == 8);
static_assert(sizeof(HEALTHREPORT) == 10 && offsetof(HEALTHREPORT, maximum) == 8);
static_assert(sizeof(DRUGENERGY) == 8);
static_assert(sizeof(STATEREPORT) == 4 && offsetof(STATEREPORT, wocLevel) == 3);
static_assert(sizeof(RENEWEFFECT) == 7 && offsetof(RENEWEFFECT, duration) == 3);
static_assert(sizeof(EFFECTHIT) == 7 && offsetof(EFFECTHIT, id) == 5);
static_assert(sizeof(WEAPONVALUES) == NetWeaponValuesBytes && offsetof(WEAPONVALUES, ammoType) == 12);

// Host message 6024: what is asked and the asker's block (pointer at 8).
struct WORLDQUERY {
    std::int32_t kind;
    std::uint32_t reserved;
    void* block;
    std::uint32_t size;
    std::uint32_t pad;
};
static_assert(sizeof(WORLDQUERY) == 24 && offsetof(WORLDQUERY, block) == 8 && offsetof(WORLDQUERY, size) == 16);
// The zone influences the world client appends to: (id, level) with level 128 for none.
struct ZONEINFLUENCE {
    std::uint16_t id;
    std::uint8_t level;
    std::uint8_t pad;
};
struct ZONEINFLUENCES {
    std::int32_t id;
    std::int32_t faction;
    std::int32_t count;
    ZONEINFLUENCE entries[7];
};
static_assert(sizeof(ZONEINFLUENCES) == 40 && offsetof(ZONEINFLUENCES, entries) == 12);

// The load factor: 1 up to three quarters of the capacity, then falling with the
// square to 0 (and staying there); without a capacity 0 for any load, 1 for none.
float LoadFactor(float load, float maxLoad);
}  // namespace charderived
