/*
 * Turns a character's skills and a held item into a record of eight floats.
 * FULLCHARSYSTEM::GetWeaponStats first settles type, level, condition and quality, from the item's
 * definitions when an item is given and from weaponType otherwise, then fills the record by the
 * kind of that type's row. The Modifiers kind goes through CalcWeaponRating, which rounds the
 * governing value, divides it by the weapon's level and damps what passes 1. Tuning numbers are
 * looked up in the character settings on each call, so nothing is cached here.
 */
#include "worldactor/charsys/weaponstats.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "definitions/definitions.h"
#include "definitions/itemdefs.h"
#include "definitions/weapondefs.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charformulas.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace {

// Steps the damping loop runs before the rest of the harmonic tail is summed in closed
// form; far more than any rating of the game's skill range needs.
constexpr std::int64_t weaponstats_MaxDampSteps = 100000;

// Settings the login server may send as 0 or less: the rating would never end damping or
// grow without bound, so they fall back to the game's defaults.
float weaponstats_Positive(std::int32_t index, float defaultValue) {
    const float value = GetCharSetting(index, defaultValue);
    // A NaN fails the comparison and an infinity fails isfinite, so both end as the default too.
    return (value > 0.0f && std::isfinite(value)) ? value : defaultValue;
}

// int() of a value that may lie outside the 32-bit range.
std::int32_t weaponstats_Int(double value) {
    // Only a NaN differs from itself. The limits are tested before the cast because converting a
    // double outside the target range is undefined behaviour.
    if (!(value == value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// The part of a rating above 1 counts less with every step above it.
double weaponstats_Damp(double rating, double step) {
    // Each step above 1 is divided by its number, counted from 2. Rating 1.5 with step 0.2 splits
    // the rest into 0.2, 0.2 and 0.1, giving 1 + 0.2/2 + 0.2/3 + 0.1/4, about 1.19.
    double rest = rating - 1.0;
    double damped = 1.0;
    double n = 1.0;
    std::int64_t steps = 0;
    while (rest > 0.0 && steps < weaponstats_MaxDampSteps) {
        n += 1.0;
        damped += std::min(step, rest) / n;
        rest = rest <= step ? 0.0 : rest - step;
        ++steps;
    }
    if (rest > 0.0) {
        // Whole steps left, then the part step: step * (H(n + k) - H(n)) + part / (n + k + 1).
        const double whole = std::floor(rest / step);
        const double part = rest - whole * step;
        const double last = n + whole;
        // H(m) is close to ln(m) plus a constant plus 0.5/m; the constant cancels in the
        // difference, which leaves this expression.
        damped += step * (std::log(last / n) + 0.5 / last - 0.5 / n);
        if (part > 0.0) damped += part / (last + 1.0);
    }
    return damped;
}

}  // namespace

double RoundToTwoDigits(double value) {
    // log10 of 0 is minus infinity, so 0 is returned before it is taken. For 1234 the place is
    // 100, and 12.34 + 0.5 floors to 12, giving 1200; a negative half also moves up, -1250 to
    // -1200.
    if (value == 0.0 || !std::isfinite(value)) return value;
    const double place = std::pow(10.0, std::floor(std::log10(std::fabs(value))) - 1.0);
    return std::floor(value / place + 0.5) * place;
}

WEAPONRATINGROW GetWeaponRatingRow(std::int32_t weaponType) {
    using K = WeaponRatingKind;
    // The last number is the first of five consecutive modifier ids, so type 2 uses 121 to 125.
    // Type 10 names skills, but kind None never reads them.
    switch (weaponType) {
    case 0: return {K::Modifiers, 1, 1, 101};
    case 1: return {K::Modifiers, 1, 1, 111};
    case 2: return {K::Modifiers, 2, 10, 121};
    case 3: return {K::Modifiers, 2, 10, 131};
    case 4: return {K::Modifiers, 2, 11, 141};
    case 5: return {K::Modifiers, 2, 11, 151};
    case 6: return {K::Modifiers, 1, 2, 161};
    case 7: return {K::Modifiers, 1, 2, 171};
    case 8: return {K::Modifiers, 5, 40, 181};
    case 9: return {K::Modifiers, 5, 41, 191};
    case 10: return {K::None, 5, 41, 0};
    case 11: return {K::Modifiers, 2, 17, 221};
    case 13: return {K::ItemValues, 0, 0, 0};
    case 14:
    case 15: return {K::Modifiers, 4, 30, 201};
    case 16: return {K::Special16, 0, 0, 0};
    case 17: return {K::Special17, 0, 0, 0};
    case 18: return {K::Special18, 0, 0, 0};
    default: return {};
    }
}

float CalcWeaponRating(float skillValue, float subSkillValue, std::int32_t weaponLevel, float damageModifier,
                       float conditionFactor, float qualityRatio) {
    // The damage modifier matters only here: a level of 0 with a modifier other than 0 is rated as
    // level 1.
    if (weaponLevel == 0 && damageModifier == 0.0f) return 0.0f;
    const double governing = RoundToTwoDigits(static_cast<double>(skillValue) * 0.2 + subSkillValue);
    const double divisor = weaponstats_Positive(331, 2.6f);
    const double level = weaponLevel == 0 ? 1.0 : static_cast<double>(weaponLevel);
    // Skill 60 and sub-skill 40 give 52; at level 10 with divisor 2.6 the rating is 2.0, which
    // step 0.2 damps to about 1.29.
    double rating = std::max(static_cast<double>(weaponstats_Int(governing)) / (level * divisor), 0.25);
    // Ratings below 1 must skip the damping, since weaponstats_Damp starts its sum at 1.0 and
    // would lift 0.25 to 1.
    if (rating >= 1.0) rating = weaponstats_Damp(rating, weaponstats_Positive(328, 0.2f));
    // Quality moves the result by a fifth at most between ratio 0 and 1: ratio 0.5 gives a factor
    // of 0.9.
    double result = (1.0 - (1.0 - static_cast<double>(qualityRatio)) / 5.0) * rating;
    if (CharSettingIsOn(329)) result *= static_cast<double>(GetCharSetting(330, 1.0f)) * conditionFactor;
    return static_cast<float>(result);
}

std::int32_t FULLCHARSYSTEM::GetWeaponStats(std::int32_t weaponType, float record[8], CS_BASEITEMDATA* item) {
    for (int i = 0; i < 8; ++i) record[i] = WeaponStatsUnset;
    std::int32_t type = weaponType;
    // Without an item the weapon is rated as level 70 in full condition and quality.
    std::int32_t level = 70;
    float damageModifier = 0.0f;
    float condition = 1.0f;
    float quality = 1.0f;
    const Def::Item* itemDef = item ? FindItemDef(item->GetType()) : nullptr;
    if (item) {
        const Def::Weapon* weapon = itemDef ? FindWeaponDef(itemDef->Value1) : nullptr;
        // An item without a weapon definition is treated as type 0 with level 0 and modifier 0, so
        // its damage rating is 0 while its factors are still computed.
        type = weapon ? static_cast<std::int32_t>(weapon->Type) : 0;
        level = weapon ? weapon->Level : 0;
        damageModifier = weapon ? weapon->DamageModifier : 0.0f;
        // The cap of 214 keeps an item's factor at about 0.84 or less; the clamp keeps it from
        // falling under 0.1.
        condition = std::clamp(static_cast<float>(std::min(item->GetCondition(0), 214)) / 255.0f, 0.1f, 1.0f);
        // A grade far enough below 0 leaves no limit to divide by: full quality then.
        const std::int32_t limit = item->GetQualityLimit();
        quality = limit > 0 ? static_cast<float>(item->GetCondition(1)) / static_cast<float>(limit) : 1.0f;
    }
    const WEAPONRATINGROW row = GetWeaponRatingRow(type);
    auto skillValue = [this](std::int32_t id) -> float {
        // Id 0 means no skill and counts as 0. The id is held against both the count and the
        // table's size before indexing, and fractions are dropped, so 37.9 counts as 37.
        if (id <= 0 || id >= skillCount || static_cast<std::size_t>(id) >= skills.size()) return 0.0f;
        return std::trunc(skills[static_cast<std::size_t>(id)].value);
    };
    auto subSkillValue = [this](std::int32_t id) -> float {
        if (id <= 0 || id >= subSkillCount || static_cast<std::size_t>(id) >= subSkills.size()) return 0.0f;
        return std::trunc(subSkills[static_cast<std::size_t>(id)].value);
    };
    const float requirement = static_cast<float>(level);
    auto factor = [&](std::int32_t modifier) { return CalcSkillFactor(modifier, item, requirement); };
    std::int32_t count = 6;
    switch (row.kind) {
    case WeaponRatingKind::None: count = 0; break;
    case WeaponRatingKind::Modifiers:
        record[0] = ::CalcWeaponRating(skillValue(row.skill), subSkillValue(row.subSkill), level, damageModifier,
                                       condition, quality);
        for (int i = 0; i < 5; ++i) record[1 + i] = factor(row.modifierBase + i);
        break;
    case WeaponRatingKind::ItemValues:
        if (!item) {
            record[0] = record[1] = record[2] = 0.0f;
        } else {
            record[0] = itemDef ? static_cast<float>(itemDef->Value2) : 0.0f;
            record[1] = itemDef ? static_cast<float>(itemDef->Value3) : 0.0f;
            record[2] = 1.0f;
        }
        break;
    case WeaponRatingKind::Special16:
        record[0] = factor(240);
        record[1] = record[2] = record[5] = 1.0f;
        record[3] = factor(243);
        break;
    case WeaponRatingKind::Special17:
        record[0] = factor(250);
        record[1] = record[2] = record[4] = 1.0f;
        record[3] = factor(253);
        record[5] = factor(255);
        break;
    case WeaponRatingKind::Special18:
        for (int i = 0; i < 6; ++i) record[i] = 1.0f;
        break;
    }
    // With the aim switch on every character aims alike, whatever the weapon.
    if (CharSettingIsOn(254)) record[3] = 0.4f;
    // Entries 6 and 7 are still 0.1 here for every kind.
    return count;
}
