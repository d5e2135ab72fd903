// Skill factors, pools, ranks and movement values of the character record: every number
// the character's skills decide, and the recalculation that ties them together.
#include "worldactor/charsys/fullcharsystem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "definitions/characterdefs.h"
#include "definitions/definitions.h"
#include "definitions/itemdefs.h"
#include "definitions/weapondefs.h"
#include "host/hostcontext.h"
#include "host/objectlog.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charformulas.h"
#include "worldactor/charsys/xpforlevel.h"
#include "worldactor/player/baseplayer.h"

namespace {

// Messages to the player actor.
constexpr std::uint32_t charvalues_MsgKeepRank = 224;      // 4 bytes out
constexpr std::uint32_t charvalues_MsgResistances = 187;   // 60 bytes out
constexpr std::uint32_t charvalues_MsgAppearance = 8004;   // kind byte first
// Kind 3 is followed by one byte, the spiritlight; kind 4 by two, the skill level and then the
// combat rank.
constexpr std::uint8_t charvalues_KindSpiritlight = 3;
constexpr std::uint8_t charvalues_KindLevelRank = 4;

// Action modifiers.
constexpr std::int32_t charvalues_ModHealth = 1, charvalues_ModHealthMode3 = 5;
constexpr std::int32_t charvalues_ModStamina = 2, charvalues_ModStaminaMode3 = 6;
constexpr std::int32_t charvalues_ModPsi = 3, charvalues_ModPsiMode3 = 7;

// Skill targets of a modifier part.
constexpr std::int32_t charvalues_SkillTargets = 1000;
// Part targets 1 to 999 name a sub-skill, 1000 to 1999 a skill, and 2000 to 2006 one of the item's
// condition values, index 0 to 6.
constexpr std::int32_t charvalues_ConditionTargets = 2000;
constexpr std::int32_t charvalues_LastConditionTarget = 2006;

// Copies the bytes out, so the offset needs no alignment. Nothing checks the bounds: the caller
// must keep offset plus the size of T inside the buffer.
template <typename T>
T charvalues_Get(const std::uint8_t* at, std::size_t offset) {
    T value;
    std::memcpy(&value, at + offset, sizeof value);
    return value;
}

// The truncation of a float to a type whose range it may leave (NaN: 0).
template <typename T>
T charvalues_Trunc(double value) {
    if (!(value == value)) return 0;
    constexpr double top = static_cast<double>(std::numeric_limits<T>::max());
    constexpr double bottom = static_cast<double>(std::numeric_limits<T>::min());
    // Casting a floating value outside T's range is undefined behaviour, so both ends saturate
    // first: for uint8_t, 300.7 gives 255 and -3 gives 0.
    if (value >= top) return std::numeric_limits<T>::max();
    if (value <= bottom) return std::numeric_limits<T>::min();
    return static_cast<T>(value);
}

// Holds a factor between 0.001 and 2. The health base, factor times 1200, therefore lies between
// 1.2 and 2400 when its modifier is defined.
float charvalues_Clamp(float value) {
    // NaN (from hostile table values) counts as the bottom.
    if (!(value >= 0.001f)) return 0.001f;
    return std::min(value, 2.0f);
}

// The rules' game mode 3 is the world mode the context carries.
bool charvalues_Mode3(const HOSTCONTEXT* context) { return context && context->renderMode == 3; }

}  // namespace

// ---- skill factors

float FULLCHARSYSTEM::CalcSkillFactor(std::int32_t modifierId, CS_BASEITEMDATA* item, float requirement) {
    return SkillFactor(modifierId, item, requirement, false);
}

// Sums the same parts as CalcSkillFactor but through the flatter movement curve, where meeting the
// requirement gives about 0.5 instead of 0.7.
float FULLCHARSYSTEM::CalcMovementSkillFactor(std::int32_t modifierId, CS_BASEITEMDATA* item, float requirement) {
    return SkillFactor(modifierId, item, requirement, true);
}

// Adds up the weighted contribution of each skill or sub-skill part, scales the sum by item
// condition and skillFactorScale, then adds the modifier's base. An undefined modifier returns a
// plain 0, below the clamp's lower limit.
float FULLCHARSYSTEM::SkillFactor(std::int32_t modifierId, const CS_BASEITEMDATA* item, float requirement,
                                  bool movement) const {
    const Def::ActionModifier* modifier = FindActionModifierDef(modifierId);
    if (!modifier) return 0.0f;
    // The requirement divides the skill value below, so zero or a negative one becomes 1.
    const float x = requirement <= 0.0f ? 1.0f : requirement;
    float sum = 0.0f;
    float itemFactor = 1.0f;
    for (const Def::Detail::ActionModifierPartRow* part : modifier->Parts) {
        if (!part) continue;
        const std::int32_t target = part->Target;
        // A target below 1 ends the list and later parts are ignored, while a null part is merely
        // skipped.
        if (target < 1) break;
        if (target >= charvalues_ConditionTargets) {
            // Condition 191 gives a factor of 1, 255 gives 1.25 and 0 gives 0.25. Without an item
            // the factor stays 1, and with several condition parts the last one replaces the
            // others.
            if (item && target <= charvalues_LastConditionTarget)
                itemFactor = (static_cast<float>(item->GetCondition(target - charvalues_ConditionTargets)) + 64.0f) / 255.0f;
            continue;
        }
        float v = 0.0f;
        bool known = false;
        if (target >= charvalues_SkillTargets) {
            const std::int32_t skill = target - charvalues_SkillTargets;
            if (skill < skillCount && static_cast<std::size_t>(skill) < skills.size()) {
                v = skills[static_cast<std::size_t>(skill)].value;
                known = true;
            }
        } else if (target < subSkillCount && static_cast<std::size_t>(target) < subSkills.size()) {
            v = subSkills[static_cast<std::size_t>(target)].value;
            known = true;
        }
        // A part whose skill or sub-skill lies beyond the loaded tables adds nothing, not even a
        // negative share from its factor.
        if (!known) continue;
        float contribution;
        if (movement) {
            // A negative value counts as none; so does the part of a ratio below -1.
            const float r = std::max(v, 0.0f) / x;
            // The ratio r is value over requirement: r = 1 gives about 0.5 and r = 2 about 0.69,
            // so gains flatten out quickly above the requirement.
            contribution = r > 1.0f ? std::max(std::pow(r - 0.75f, 0.1f), 0.0f) * 1.3f - 0.635f
                                    : std::max(std::pow(r + 1.0f, 0.333f) - 1.0f, 0.0f) * 1.923f;
        } else {
            const float value = std::max(v, 0.0f);
            // Linear up to 0.7 at the requirement, then a slower power curve. With a requirement
            // of 75, a value of 37.5 gives 0.35, 75 gives 0.7 and 107 gives 1.0.
            contribution = v > x ? 0.3f * std::pow((value - x) / 32.0f, 0.666f) + 0.7f : value / x * 0.7f;
        }
        sum += part->Factor * contribution;
    }
    // The base is added last, so neither a worn item nor skillFactorScale reduces it.
    return charvalues_Clamp(itemFactor * sum * skillFactorScale + modifier->Base);
}

// ---- pools

void FULLCHARSYSTEM::RecalcHealthPool() {
    const bool mode3 = charvalues_Mode3(context);
    const float base = CalcSkillFactor(mode3 ? charvalues_ModHealthMode3 : charvalues_ModHealth, nullptr, 75.0f) * 1200.0f;
    // What maxHealth holds above the old base is a bonus from elsewhere and is carried over, so
    // this must run before baseHealth is overwritten. With base 600 and maximum 650, a new base of
    // 720 gives 770. A maximum below the base counts as no bonus.
    maxHealth = base + std::max(0.0f, maxHealth - baseHealth);
    baseHealth = base;
    // The zone shares add up to the whole pool. Current health is only cut down to the new limits;
    // a larger pool heals nothing.
    healthHead = std::min(healthHead, 0.35f * maxHealth);
    healthTorso = std::min(healthTorso, 0.45f * maxHealth);
    healthLegs = std::min(healthLegs, 0.2f * maxHealth);
    for (float* zone : {&healthHead, &healthTorso, &healthLegs})
        if (*zone < 0.0f) *zone = 1.0f;
}

void FULLCHARSYSTEM::RecalcPsiPool() {
    const bool mode3 = charvalues_Mode3(context);
    const float base = mode3 ? CalcSkillFactor(charvalues_ModPsiMode3, nullptr, 75.0f) * 400.0f
                             : CalcSkillFactor(charvalues_ModPsi, nullptr, 80.0f) * 400.0f;
    // Swaps the old base for the new one and keeps the difference. Unlike the health pool, a
    // negative difference is carried over too.
    maxPsi = maxPsi - basePsi + base;
    basePsi = base;
    psi = std::min(psi, maxPsi);
    if (objectLog) objectLog->Write(false, "Character System: PsiPool %0.3f", static_cast<double>(maxPsi));
}

void FULLCHARSYSTEM::RecalcStaminaPool() {
    const bool mode3 = charvalues_Mode3(context);
    const float base =
        CalcSkillFactor(mode3 ? charvalues_ModStaminaMode3 : charvalues_ModStamina, nullptr, 75.0f) * 300.0f;
    maxStamina = maxStamina - baseStamina + base;
    baseStamina = base;
    stamina = std::min(stamina, maxStamina);
    if (objectLog) objectLog->Write(false, "Character System: StaminaPool %0.3f", static_cast<double>(maxStamina));
}

// ---- skill level, combat rank, spiritlight

void FULLCHARSYSTEM::UpdateSkillLevel() {
    const std::uint8_t before = skillLevel;
    if (skillCount > 1) {
        float sum = 0.0f;
        for (std::int32_t i = 1; i < skillCount && static_cast<std::size_t>(i) < skills.size(); ++i)
            sum += skills[static_cast<std::size_t>(i)].value;
        // Skill 0 is left out of the sum. Skills adding up to 254 give 50.8, stored as 50; the
        // level stops at 127.
        skillLevel = charvalues_Trunc<std::uint8_t>(std::min(127.0, static_cast<double>(sum) / 5.0));
    } else {
        skillLevel = 0;
    }
    // Runs even when the level is unchanged, because the rank also depends on gear, health and
    // resistances. It must follow the assignment above, since its notices carry skillLevel.
    UpdateCombatRank();
    if (skillLevel != before) {
        std::uint8_t notice[3] = {charvalues_KindLevelRank, skillLevel, combatRank};
        if (owner) owner->ProcessMessage(charvalues_MsgAppearance, sizeof notice, notice);
        if (objectLog)
            objectLog->Write(false, "Character System: SkillLevel updated - CombatRank %i / SkillLevel %i",
                             static_cast<int>(combatRank), static_cast<int>(skillLevel));
    }
}

void FULLCHARSYSTEM::UpdateCombatRank() {
    if (owner) {
        std::uint8_t keep[4] = {};
        // When the owner answers with a non-zero value, the current rank stays and nothing is
        // recalculated.
        if (owner->ProcessMessage(charvalues_MsgKeepRank, sizeof keep, keep) &&
            charvalues_Get<std::int32_t>(keep, 0) != 0)
            return;
    }
    if (forcedCombatRank != 0 && forcedCombatRank != combatRank) {
        std::uint8_t notice[3] = {charvalues_KindLevelRank, skillLevel, forcedCombatRank};
        if (owner) owner->ProcessMessage(charvalues_MsgAppearance, sizeof notice, notice);
        if (objectLog)
            objectLog->Write(false, "Character System: Combatrank will be used - CombatRank %i / SkillLevel %i",
                             static_cast<int>(forcedCombatRank), static_cast<int>(skillLevel));
        combatRank = forcedCombatRank;
        return;
    }
    // The best weapon of the quick slots the character can use; the tools and
    // non-combat kinds do not count.
    std::int32_t weaponLevel = 0;
    for (std::int32_t slot = 0; slot < 10; ++slot) {
        CS_BASEITEMDATA* item = gear[static_cast<std::size_t>(slot)];
        if (!item || !CanUseItem(item->GetType(), item)) continue;
        const Def::Item* itemDef = FindItemDef(item->GetType());
        // Value1 is used as a weapon id only for items of definition type 1.
        if (!itemDef || static_cast<std::int32_t>(itemDef->Type) != 1) continue;
        const Def::Weapon* weapon = FindWeaponDef(itemDef->Value1);
        if (!weapon) continue;
        const auto type = static_cast<std::int32_t>(weapon->Type);
        if (type == 12 || type == 13 || (type >= 16 && type <= 18)) continue;
        weaponLevel = std::max(weaponLevel, weapon->Level);
    }
    float a = 1.0f, b = 1.0f, c = 1.0f;
    if (const Def::Profession* profession = FindProfessionDef(static_cast<std::int32_t>(charClass))) {
        // Columns follow a, b, c, the weights for weapon, health, and armour plus skill, hence the
        // order 200, 202, 201. With no profession found, or a class outside 0 to 3, all three stay
        // 1.
        static constexpr std::int32_t weights[4][3] = {{200, 202, 201}, {210, 212, 211}, {220, 222, 221}, {230, 232, 231}};
        const auto kind = static_cast<std::int32_t>(profession->CharacterClass);
        if (kind >= 0 && kind <= 3) {
            a = GetCharSetting(weights[kind][0], 0.0f);
            b = GetCharSetting(weights[kind][1], 0.0f);
            c = GetCharSetting(weights[kind][2], 0.0f);
        }
    }
    auto subValue = [this](std::int32_t id) {
        return id < subSkillCount && static_cast<std::size_t>(id) < subSkills.size()
                   ? subSkills[static_cast<std::size_t>(id)].value
                   : 0.0f;
    };
    std::int32_t skillTerm = 0;
    std::int32_t armourTerm = 0;
    float w1, w2, wh;
    if (charvalues_Mode3(context)) {
        skillTerm = charvalues_Trunc<std::int32_t>((subValue(25) + subValue(24)) * 0.5);
        // In mode 3 the mean of two sub-skills stands in for armour as well, so it counts twice in
        // the rank and the owner's resistances are not asked for.
        armourTerm = skillTerm;
        w1 = GetCharSetting(250, 0.0f);
        w2 = GetCharSetting(251, 0.0f);
        wh = GetCharSetting(252, 0.0f);
    } else {
        const float sum = subValue(22) + subValue(6) + subValue(23) + subValue(24) + subValue(25) + subValue(26);
        skillTerm = charvalues_Trunc<std::int32_t>(sum / 6.0);
        std::uint8_t resist[60] = {};
        if (owner && owner->ProcessMessage(charvalues_MsgResistances, sizeof resist, resist)) {
            // Per zone the mean of its six damage kinds at bytes 2-12 of its 20-byte block.
            std::int32_t zones = 0;
            for (int zone = 0; zone < 3; ++zone) {
                std::int32_t kinds = 0;
                for (int kind = 0; kind < 6; ++kind)
                    kinds += charvalues_Get<std::int16_t>(resist, static_cast<std::size_t>(zone * 20 + 2 + 2 * kind));
                // Both divisions drop the remainder: zone sums of 100, 80 and 61 give 16, 13 and
                // 10, and 39 / 3 makes 13. If the owner does not answer, the armour term stays 0.
                zones += kinds / 6;
            }
            armourTerm = zones / 3;
        }
        w1 = GetCharSetting(240, 0.0f);
        w2 = GetCharSetting(241, 0.0f);
        wh = GetCharSetting(242, 0.0f);
    }
    // With every weight at 1, weapon level 60, maximum health 600, armour 20 and skill 30 give 60
    // + 0.5 + 50 = 110.5, so rank 110.
    const double rankValue = static_cast<double>(std::max(weaponLevel, 0)) * w1 * a +
                             static_cast<double>(wh) * maxHealth * b / 1200.0 +
                             (static_cast<double>(std::max(armourTerm, 0)) + static_cast<double>(std::max(skillTerm, 0))) * w2 * c;
    const std::uint8_t rank = std::max<std::uint8_t>(1, charvalues_Trunc<std::uint8_t>(rankValue));
    // The notice goes out only on a change and before combatRank is assigned, so code reading the
    // member during the message still sees the old rank.
    if (rank != combatRank) {
        std::uint8_t notice[3] = {charvalues_KindLevelRank, skillLevel, rank};
        if (owner) owner->ProcessMessage(charvalues_MsgAppearance, sizeof notice, notice);
        if (objectLog)
            objectLog->Write(false, "Character System: Combatrank updated - CombatRank %i / SkillLevel %i",
                             static_cast<int>(rank), static_cast<int>(skillLevel));
    }
    combatRank = rank;
}

void FULLCHARSYSTEM::UpdateSpiritlight() {
    const float karma = factionValues.empty() ? 0.0f : factionValues[0];
    const double sign = karma > 0.0f ? 1.0 : karma < 0.0f ? -1.0 : 0.0;
    // No karma gives 128, 10000 gives 138 and -10000 gives 118. The square root means about 1.6
    // million either way is needed to reach the ends.
    const double light = std::clamp(128.0 + 0.1 * sign * std::sqrt(std::fabs(static_cast<double>(karma))), 0.0, 255.0);
    const std::uint8_t value = charvalues_Trunc<std::uint8_t>(light);
    // Small karma changes often truncate to the same byte, and then no notice is sent.
    if (value == spiritlight) return;
    spiritlight = value;
    std::uint8_t notice[2] = {charvalues_KindSpiritlight, value};
    if (owner) owner->ProcessMessage(charvalues_MsgAppearance, sizeof notice, notice);
    if (objectLog)
        objectLog->Write(false, "Character System: Spiritlight updated - Spiritlight %i", static_cast<int>(value));
}

void FULLCHARSYSTEM::MaxAllSkills() {
    // Skill 0 is skipped here, whereas the sub-skill loop below starts at index 0.
    for (std::size_t i = 1; i < skills.size(); ++i) {
        CS_SKILL& skill = skills[i];
        skill.level = 100;
        skill.value = 100.0f;
        skill.xp = std::min(XpForLevel(100), MaxStoredXp);
        // Points are added to what is there, unlike the other fields, so each call grants another
        // 100.
        skill.points = static_cast<std::uint16_t>(skill.points + 100);
    }
    for (CS_SUBSKILL& sub : subSkills) {
        sub.points = 100;
        sub.value = 100.0f;
        sub.tier = 5;
    }
    // The pools, skill level and combat rank have their own Recalc and Update methods, which this
    // method does not call itself.
    UpdateSpeedFactor();
}
