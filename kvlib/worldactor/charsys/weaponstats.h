// Weapon ratings: how well the character handles a weapon. The rating record holds a
// damage rating and the skill factors of the action modifiers that belong to the
// weapon's type; FULLCHARSYSTEM::GetWeaponStats fills it, CalcWeaponRating is its
// damage part.
#pragma once

#include <cstdint>

// A rating record holds eight floats, each 0.1 until filled.
constexpr float WeaponStatsUnset = 0.1f;

// What a weapon type is rated by.
enum class WeaponRatingKind : std::uint8_t {
    None,        // no rating (count 0)
    Modifiers,   // damage rating from skill and sub-skill, factors from the modifier base on
    ItemValues,  // values taken from the item definition
    Special16,   // fixed values and factors of their own
    Special17,
    Special18,
};
struct WEAPONRATINGROW {
    WeaponRatingKind kind = WeaponRatingKind::None;
    std::int32_t skill = 0;     // governing skill of the damage rating, 0 for none
    std::int32_t subSkill = 0;  // governing sub-skill, 0 for none
    std::int32_t modifierBase = 0;
};
// The row of a weapon definition Type; kind None for types without a rating.
WEAPONRATINGROW GetWeaponRatingRow(std::int32_t weaponType);

// Two significant digits, halves rounded up (1234 -> 1200, 0.0456 -> 0.046).
double RoundToTwoDigits(double value);

// The damage rating of skill value s and sub-skill value u for a weapon of level L and
// damage modifier D, with the item's condition factor k and quality ratio q.
float CalcWeaponRating(float skillValue, float subSkillValue, std::int32_t weaponLevel, float damageModifier,
                       float conditionFactor, float qualityRatio);
