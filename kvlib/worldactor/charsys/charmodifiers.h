// What a modifier (operation, value, target) does to the character: the targets of
// effect and item modifiers, which can be taken off again, and those of the one-off
// effect hits the server sends (character message type 7). The operations are
// FULLCHARSYSTEM's (fullcharsystem.h, the modifiers block).
#pragma once

#include <cstdint>
#include <span>

namespace charmodifiers {

constexpr std::uint8_t OpAdd = 1;
constexpr std::uint8_t OpSubtract = 2;
constexpr std::uint8_t OpMultiply = 3;
// A factor this close to 0 could not be divided out again.
constexpr float SmallestFactor = 1e-6f;
constexpr std::int32_t HitEntryBytes = 7;  // {u8 operation, f32 value, u16 target}
constexpr std::int32_t HitListOffset = 2;  // type 7: u8 count, then the entries from here

// Targets of effect and item modifiers.
enum class MOD : std::uint8_t {
    Ignored,
    SubSkill,       // 1-99: the sub-skill's effective value
    MainSkill,      // 1001-1099: the main skill's effective value
    PoolMaximum,    // 2100-2103: health, psi, stamina, fourth pool
    Resistance,     // 2200-2299: zone (t - 2200) / 10 in 1-3, kind (t - 2200) % 10
    PvpSwitch,      // 3500
    CharByte,       // 3501, 3504
    Revive,         // 3502
    Appearance,     // 3503
    Drug,           // 3507
    EffectDisplay,  // 4000-4099
    EndEffects,     // 4100-4199
    CureEffects,    // 4200-4299
    ActorAction,    // 10000-19999
};

// Targets of effect hits.
enum class HIT : std::uint8_t {
    Unknown,  // logged
    Ignored,
    SubSkillLevel,   // 1-99
    MainSkillLevel,  // 1001-1099
    Health,          // 2000
    SecondPool,      // 2001
    SetPool,         // 2002 stamina, 2003 fourth pool
    BasePool,        // 2100-2103: base and maximum move together
    SkillEffect,     // 2301-2399, the authority's
};

template <class KIND>
struct TARGETROW {
    std::int32_t first;
    std::int32_t last;
    KIND kind;
};

std::span<const TARGETROW<MOD>> ModifierTargets();
std::span<const TARGETROW<HIT>> HitTargets();
// Ignored (modifiers) or Unknown (hits) for a target no row names.
MOD FindModifierTarget(std::int32_t target);
HIT FindHitTarget(std::int32_t target);

// What curing does to an effect whose first target is the cured one.
enum class CURE : std::uint8_t { Cap, Remove };
struct CURERULE {
    std::int32_t target;
    CURE action;
    float seconds;  // the cap
};
std::span<const CURERULE> CureRules();
// Null for a target that curing leaves alone.
const CURERULE* FindCureRule(std::int32_t target);

}  // namespace charmodifiers
