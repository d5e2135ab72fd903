/*
 * Changes a character's numbers and state through target ids, in two ways. Modifiers are put on
 * and later taken off again as a temporary effect is switched, while hits change a value once and
 * have no inverse. Both look the target up in a range table and share one piece of arithmetic that
 * refuses results that are not finite. Switching an effect runs its entries through ApplyModifier,
 * which can itself end or cure effects or revive the character, and a revive rewrites the effect
 * list. The flags switchingListed and recalculatingEffects keep those nested calls from disturbing
 * a walk or a recalculation in progress.
 */
#include "worldactor/charsys/charmodifiers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/gameplaysettings.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "host/objectlog.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/chardamage.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/cs_tempeffect.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/xpforlevel.h"
#include "worldactor/player/baseplayer.h"

namespace {

// Both ends of a range belong to it. A target in a gap, such as 2150, is treated as Ignored, so a
// new target does nothing until it has a row here.
constexpr charmodifiers::TARGETROW<charmodifiers::MOD> charmodifiers_ModifierTable[] = {
    {1, 99, charmodifiers::MOD::SubSkill},           {1001, 1099, charmodifiers::MOD::MainSkill},
    {2100, 2103, charmodifiers::MOD::PoolMaximum},   {2200, 2299, charmodifiers::MOD::Resistance},
    {3000, 3499, charmodifiers::MOD::Ignored},       {3500, 3500, charmodifiers::MOD::PvpSwitch},
    {3501, 3501, charmodifiers::MOD::CharByte},      {3502, 3502, charmodifiers::MOD::Revive},
    {3503, 3503, charmodifiers::MOD::Appearance},    {3504, 3504, charmodifiers::MOD::CharByte},
    {3505, 3506, charmodifiers::MOD::Ignored},       {3507, 3507, charmodifiers::MOD::Drug},
    {3508, 3999, charmodifiers::MOD::Ignored},       {4000, 4099, charmodifiers::MOD::EffectDisplay},
    {4100, 4199, charmodifiers::MOD::EndEffects},    {4200, 4299, charmodifiers::MOD::CureEffects},
    {10000, 19999, charmodifiers::MOD::ActorAction},
};

// Gaps here mean Unknown and are logged, unlike the modifier table's. That is why ranges without
// effect have Ignored rows: 2250 passes silently, while 2300 is in no row and is reported.
constexpr charmodifiers::TARGETROW<charmodifiers::HIT> charmodifiers_HitTable[] = {
    {1, 99, charmodifiers::HIT::SubSkillLevel},    {1001, 1099, charmodifiers::HIT::MainSkillLevel},
    {2000, 2000, charmodifiers::HIT::Health},      {2001, 2001, charmodifiers::HIT::SecondPool},
    {2002, 2003, charmodifiers::HIT::SetPool},     {2004, 2099, charmodifiers::HIT::Ignored},
    {2100, 2103, charmodifiers::HIT::BasePool},    {2104, 2299, charmodifiers::HIT::Ignored},
    {2301, 2399, charmodifiers::HIT::SkillEffect}, {3000, 3499, charmodifiers::HIT::Ignored},
};

// Cap shortens an effect to the given seconds and Remove deletes it, so the seconds of a Remove
// row are not used. A target without a row cannot be cured.
constexpr charmodifiers::CURERULE charmodifiers_CureTable[] = {
    {3507, charmodifiers::CURE::Cap, 15.0f},   {4001, charmodifiers::CURE::Cap, 5.0f},
    {4002, charmodifiers::CURE::Cap, 15.0f},   {4003, charmodifiers::CURE::Cap, 15.0f},
    {4004, charmodifiers::CURE::Cap, 15.0f},   {4010, charmodifiers::CURE::Cap, 15.0f},
    {4012, charmodifiers::CURE::Cap, 15.0f},   {4020, charmodifiers::CURE::Cap, 15.0f},
    {4006, charmodifiers::CURE::Cap, 5.0f},    {4007, charmodifiers::CURE::Cap, 5.0f},
    {4018, charmodifiers::CURE::Cap, 5.0f},    {4019, charmodifiers::CURE::Cap, 5.0f},
    {4030, charmodifiers::CURE::Remove, 0.0f},
};

// The player actor's messages.
constexpr std::uint32_t charmodifiers_MsgEffectShown = 47;
constexpr std::uint32_t charmodifiers_MsgRevived = 104;
constexpr std::uint32_t charmodifiers_MsgState = 8004;
constexpr std::uint32_t charmodifiers_MsgAction = 8019;
constexpr std::uint8_t charmodifiers_StatePvp = 2;
constexpr std::uint8_t charmodifiers_StateModel = 6;
constexpr std::uint8_t charmodifiers_ActionKind = 7;
constexpr std::int32_t charmodifiers_DrugDisplay = 14;
constexpr std::uint8_t charmodifiers_PoolFourth = 3;
// Character messages.
constexpr std::uint8_t charmodifiers_NetSkillLevel = 11;
constexpr std::uint8_t charmodifiers_NetExperience = 25;
constexpr std::uint8_t charmodifiers_CommandRevive = 1;
constexpr std::uint8_t charmodifiers_CommandCompact = 2;
constexpr std::int32_t charmodifiers_GameModeNoPvp = 2;
constexpr std::uint32_t charmodifiers_WorldFlagPvp = 0x800;

// Actor message 47: what an effect shows.
struct charmodifiers_EffectShown {
    std::int32_t sourceValue;
    std::uint16_t sourceId;
    std::uint16_t zero;
    std::int32_t display;
    float value;
    float first;
    float second;
};
// The block is handed over as raw bytes with its size, so its layout is part of the message. A
// reordered or resized field stops the build here.
static_assert(sizeof(charmodifiers_EffectShown) == 24 && offsetof(charmodifiers_EffectShown, display) == 8 &&
              offsetof(charmodifiers_EffectShown, second) == 20);

// Actor message 8004 kind 6: the model.
struct charmodifiers_ModelState {
    std::uint8_t kind;
    std::uint8_t zero;
    std::uint16_t parts[3];
    std::uint8_t bytes[3];
    std::uint8_t rest[7];
};
static_assert(sizeof(charmodifiers_ModelState) == 18 && offsetof(charmodifiers_ModelState, parts) == 2 &&
              offsetof(charmodifiers_ModelState, bytes) == 8);

// Actor message 8019: an action the player actor carries out.
struct charmodifiers_ActorAction {
    std::uint8_t kind;
    std::int32_t action;
    float value;
    std::uint16_t sourceId;
};
// Three padding bytes follow kind and two follow sourceId, which is how fields of 11 bytes make a
// block of 16.
static_assert(sizeof(charmodifiers_ActorAction) == 16 && offsetof(charmodifiers_ActorAction, action) == 4 &&
              offsetof(charmodifiers_ActorAction, sourceId) == 12);

template <class T>
void charmodifiers_Put(std::uint8_t* at, std::size_t offset, T value) {
    // Copied bytewise because offsets need not be aligned: the skill level message has a 32-bit
    // value at offset 3.
    std::memcpy(at + offset, &value, sizeof value);
}

template <class KIND>
KIND charmodifiers_Find(std::span<const charmodifiers::TARGETROW<KIND>> rows, std::int32_t target, KIND none) {
    for (const charmodifiers::TARGETROW<KIND>& row : rows)
        if (target >= row.first && target <= row.last) return row.kind;
    return none;
}

// A modifier put on (apply) or taken off; false for an operation that changes nothing
// and for a result out of the float range (the value stays as it was).
bool charmodifiers_Combine(std::uint8_t operation, bool apply, float old, float value, float* out) {
    // Taking off is the inverse of putting on: 40 with 10 added is 50 and returns to 40, and 40
    // times 1.5 is 60 and returns to 40. The division relies on ApplyModifier having refused
    // factors near 0.
    float next = old;
    switch (operation) {
    case charmodifiers::OpAdd: next = apply ? old + value : old - value; break;
    case charmodifiers::OpSubtract: next = apply ? old - value : old + value; break;
    case charmodifiers::OpMultiply: next = apply ? old * value : old / value; break;
    default: return false;
    }
    if (!std::isfinite(next)) {
        LogMessage("@WCharacter System: modifier refused, result not finite");
        return false;
    }
    *out = next;
    return true;
}

// A hit changes once: add, subtract or multiply.
bool charmodifiers_Hit(std::uint8_t operation, float old, float value, float* out) {
    return charmodifiers_Combine(operation, true, old, value, out);
}

// A count or row id from a float, held in range before it is made whole.
std::int32_t charmodifiers_Whole(float value) { return static_cast<std::int32_t>(std::clamp(value, -1.0e9f, 1.0e9f)); }

// Clamped before the cast, since converting a float outside the byte's range is undefined. 300
// gives 255, -3 gives 0, and 7.9 is cut to 7.
std::uint8_t charmodifiers_Byte(float value) { return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f)); }

// A missing row counts as not one, so features behind such a setting stay off without it.
bool charmodifiers_SettingIsOne(std::int32_t index) {
    const Def::GameplaySetting* row = FindGameplaySettingDef(index);
    return row && std::fabs(Def::GetGameplaySettingValue(*row) - 1.0f) < 0.001f;
}

// The target of the effect's first modifier, which names what it is.
bool charmodifiers_FirstTarget(const CS_TEMPEFFECT* effect, std::uint16_t* target) {
    if (!effect || effect->Entries().empty()) return false;
    *target = effect->Entries().front().target;
    return true;
}

}  // namespace

namespace charmodifiers {

std::span<const charmodifiers::TARGETROW<charmodifiers::MOD>> ModifierTargets() { return charmodifiers_ModifierTable; }
std::span<const charmodifiers::TARGETROW<charmodifiers::HIT>> HitTargets() { return charmodifiers_HitTable; }

charmodifiers::MOD FindModifierTarget(std::int32_t target) {
    return charmodifiers_Find<charmodifiers::MOD>(charmodifiers_ModifierTable, target, charmodifiers::MOD::Ignored);
}

charmodifiers::HIT FindHitTarget(std::int32_t target) {
    return charmodifiers_Find<charmodifiers::HIT>(charmodifiers_HitTable, target, charmodifiers::HIT::Unknown);
}

std::span<const charmodifiers::CURERULE> CureRules() { return charmodifiers_CureTable; }

const charmodifiers::CURERULE* FindCureRule(std::int32_t target) {
    for (const charmodifiers::CURERULE& rule : charmodifiers_CureTable)
        if (rule.target == target) return &rule;
    return nullptr;
}

}  // namespace charmodifiers

// ---- modifiers

void FULLCHARSYSTEM::ApplyModifier(std::uint8_t operation, float value, std::uint16_t target, bool apply,
                                   std::int32_t sourceValue, std::int16_t sourceId, float remaining) {
    // Values come from the server's effects and from definition rows.
    if (!std::isfinite(value)) {
        // NaN must stop here: it would pass through later clamps and stay in the record's values.
        LogMessage("@WCharacter System: modifier on target %i refused, value not finite", static_cast<int>(target));
        return;
    }
    // Taking a factor off divides by it: one near 0 goes neither on nor off.
    if (operation == charmodifiers::OpMultiply && std::fabs(value) < charmodifiers::SmallestFactor) {
        // The test does not depend on apply, so a factor refused when the effect goes on is
        // refused again when it comes off and the two stay paired.
        LogMessage("@WCharacter System: multiplying modifier on target %i refused, factor %g", static_cast<int>(target),
                   static_cast<double>(value));
        return;
    }
    const std::int32_t t = target;
    // Writes the field only when the result is accepted, and tells the caller whether to follow up
    // with a clamp or a recalculation.
    auto changed = [&](float& field) { return charmodifiers_Combine(operation, apply, field, value, &field); };
    auto shown = [&](std::int32_t display, float signedValue, float first, float second) {
        if (!owner) return;
        charmodifiers_EffectShown block{
            sourceValue, static_cast<std::uint16_t>(sourceId), 0, display, signedValue, first, second};
        owner->ProcessMessage(charmodifiers_MsgEffectShown, sizeof block, &block);
    };
    const float signedValue = apply ? value : -value;
    switch (charmodifiers::FindModifierTarget(t)) {
    case charmodifiers::MOD::Ignored: return;
    case charmodifiers::MOD::SubSkill:
        // Both the stated count and the vector's real size are checked, because the two are kept
        // separately and the index comes from outside.
        if (t >= subSkillCount || static_cast<std::size_t>(t) >= subSkills.size()) return;
        if (changed(subSkills[static_cast<std::size_t>(t)].value)) recalcNow = 1;
        return;
    case charmodifiers::MOD::MainSkill: {
        const std::int32_t skill = t - 1000;
        if (skill >= skillCount || static_cast<std::size_t>(skill) >= skills.size()) return;
        if (changed(skills[static_cast<std::size_t>(skill)].value)) recalcNow = 1;
        return;
    }
    case charmodifiers::MOD::PoolMaximum: {
        // Same order as targets 2100 to 2103. The table lets no other target reach this case, so
        // the index stays within 0 to 3.
        float* const maxima[4] = {&maxHealth, &maxPsi, &maxStamina, &maxFourthPool};
        float& maximum = *maxima[t - 2100];
        if (changed(maximum)) maximum = std::max(maximum, 0.0f);
        return;
    }
    case charmodifiers::MOD::Resistance: {
        // The tens digit is the zone and the ones digit the column: 2213 is zone 1, column 3.
        // Zones run from 1 to 3, so 2205 (zone 0) and 2240 (zone 4) change nothing.
        const std::int32_t zone = (t - 2200) / 10;
        if (zone < 1 || zone > 3) return;
        float& entry = armour[zone - 1][(t - 2200) % 10];
        if (!changed(entry)) return;
        entry = std::max(entry, 0.0f);
        recalcPending = 1;
        return;
    }
    case charmodifiers::MOD::PvpSwitch: {
        // The effect only proposes the state. Mode 2 forces it off, and so does setting 1 when its
        // row exists with a value other than 1. The world flag is tested last and forces it on
        // outside mode 2, so with the flag set even taking the effect off leaves it on.
        const std::int32_t mode = context ? context->renderMode : 0;
        const Def::GameplaySetting* setting = FindGameplaySettingDef(1);
        bool on = apply;
        if (mode == charmodifiers_GameModeNoPvp ||
            (setting && std::fabs(Def::GetGameplaySettingValue(*setting) - 1.0f) >= 0.001f))
            on = false;
        if (mode != charmodifiers_GameModeNoPvp && context && (context->worldFlags & charmodifiers_WorldFlagPvp))
            on = true;
        malusEnabled = on ? 1 : 0;
        std::uint8_t state[2] = {charmodifiers_StatePvp, malusEnabled};
        if (owner) owner->ProcessMessage(charmodifiers_MsgState, sizeof state, state);
        return;
    }
    case charmodifiers::MOD::CharByte: {
        std::uint8_t& field = t == 3501 ? stat3501Value : stat3504Value;
        // Worked out in float and clamped back, so the byte stops at 0 or 255 instead of wrapping
        // round.
        float next = field;
        if (changed(next)) field = charmodifiers_Byte(next);
        return;
    }
    case charmodifiers::MOD::Revive: {
        // Only a new effect revives: one on the list switched on again (a recalculation,
        // a loaded record) would clear the list it is being walked on.
        if (!apply || !dead || switchingListed) return;
        // Queued before Revive runs, because Revive queues its own compact command and the revive
        // has to stand ahead of it.
        if (!IsPureClient() && commands) commands->AddCommandAction(charmodifiers_CommandRevive);
        // The percentage from before the revive is put back afterwards, whatever Revive does to
        // it, and the factor is derived from it again: 62.5 gives 0.625.
        const float percent = skillScalePercent;
        Revive();
        skillScalePercent = percent;
        skillFactorScale = percent / 100.0f;
        lastReportedScale = -10.0f;  // so that the kept value goes out again
        RecoverSkillScale(0.0f);
        if (owner) owner->ProcessMessage(charmodifiers_MsgRevived, 0, nullptr);
        return;
    }
    case charmodifiers::MOD::Appearance: {
        // The value is a row id, used only when an adding modifier goes on. Taking it off, another
        // operation or an unknown id shows the record's own look again.
        const Def::ModelTexture* row =
            apply && operation == charmodifiers::OpAdd ? FindModelTextureDef(charmodifiers_Whole(value)) : nullptr;
        if (!row) return SendAppearance();
        charmodifiers_ModelState block{};
        block.kind = charmodifiers_StateModel;
        const std::vector<std::int32_t>* lists[3] = {&row->HeadTexturesOrModels, &row->TorsoTexturesOrModels,
                                                     &row->LegTexturesOrModels};
        // Only the first entry of each list is used, and an empty list sends 0 for that part.
        for (int i = 0; i < 3; ++i)
            block.parts[i] = lists[i]->empty() ? 0 : static_cast<std::uint16_t>(lists[i]->front());
        if (owner) owner->ProcessMessage(charmodifiers_MsgState, sizeof block, &block);
        return;
    }
    case charmodifiers::MOD::Drug:
        // A count rather than a flag, so that one drug wearing off does not release a lock another
        // still holds. It stays within 0 to 255.
        if (apply)
            weaponLockCount = static_cast<std::uint8_t>(std::min(weaponLockCount + 1, 255));
        else if (weaponLockCount > 0)
            --weaponLockCount;
        if (!recalculatingEffects) UpdateDrugEnergy();
        shown(charmodifiers_DrugDisplay, signedValue, -0.1f, -0.1f);
        return;
    case charmodifiers::MOD::EffectDisplay: shown(t - 4000, signedValue, -remaining, remaining); return;
    case charmodifiers::MOD::EndEffects:
        // The modifier's value is the number of effects to end. Targets map down by 100, so 4102
        // ends effects led by 4002. 4114 is the exception and stands for 3507, which lies outside
        // that range.
        if (apply) EndEffects(t == 4114 ? 3507 : t - 100, charmodifiers_Whole(value));
        return;
    case charmodifiers::MOD::CureEffects:
        // The same mapping with a distance of 200: 4203 cures 4003, and 4214 stands for 3507.
        if (apply) CureEffects(t == 4214 ? 3507 : t - 200, charmodifiers_Whole(value));
        return;
    case charmodifiers::MOD::ActorAction: {
        if (!apply || !owner) return;
        charmodifiers_ActorAction block{};
        block.kind = charmodifiers_ActionKind;
        block.action = t - 10000;
        block.value = value;
        block.sourceId = static_cast<std::uint16_t>(sourceId);
        owner->ProcessMessage(charmodifiers_MsgAction, sizeof block, &block);
        return;
    }
    }
}

namespace {

// Skill effects 2301-2399: a main skill raised (2351 and up, with setting 24), or a
// sub-skill's last levels taken back into its main skill's points at an experience loss.
void charmodifiers_SkillEffect(FULLCHARSYSTEM& r, float value, std::int32_t t) {
    auto sendLevel = [&r](std::int32_t skill) {
        // Character message 11: {u16 skill, u8 level, u32 points}.
        const CS_SKILL& s = r.skills[static_cast<std::size_t>(skill)];
        std::uint8_t body[7] = {};
        charmodifiers_Put<std::uint16_t>(body, 0, static_cast<std::uint16_t>(skill));
        body[2] = s.level;
        charmodifiers_Put<std::uint32_t>(body, 3, s.points);
        r.SendCharNetMessage(charmodifiers_NetSkillLevel, body, sizeof body);
    };
    // Target 2353 raises skill 3 by one level and five points, unless it is at its cap. The level
    // message goes out in both cases.
    if (t > 2350 && charmodifiers_SettingIsOne(24)) {
        const std::int32_t skill = t - 2350;
        if (skill >= r.skillCount || static_cast<std::size_t>(skill) >= r.skills.size()) return;
        CS_SKILL& s = r.skills[static_cast<std::size_t>(skill)];
        if (s.level < s.levelCap) {
            ++s.level;
            s.points = static_cast<std::uint16_t>(std::min(s.points + 5, 0xFFFF));
        }
        sendLevel(skill);
        return;
    }
    // Targets from 2346 up name no sub-skill. This also stops 2351 and up when setting 24 is not
    // one.
    if (t > 2345) return;
    const std::int32_t sub = t - 2300;
    if (sub >= r.subSkillCount || static_cast<std::size_t>(sub) >= r.subSkills.size()) return;
    const std::int32_t skill = GetSkillOfSubSkill(sub);
    if (skill < 1 || skill >= r.skillCount || static_cast<std::size_t>(skill) >= r.skills.size()) return;
    CS_SKILL& owning = r.skills[static_cast<std::size_t>(skill)];
    const std::int32_t p = owning.level;
    if (p == 0) return;
    // The sub-skill gives back its last levels, at their cost, until 5 points are in.
    CS_SUBSKILL& s = r.subSkills[static_cast<std::size_t>(sub)];
    std::uint32_t level = s.points;
    std::int32_t collected = 0;
    while (collected < 5 && level > 0) {
        // Each level gives back 1 point up to 50, 2 up to 75, 3 up to 100 and 5 above. From 52
        // that is 2, 2 and 1, which stops at level 49 with 5 points; from 77 it is 3 and 3, which
        // stops at 75 with 6.
        collected += level <= 50 ? 1 : level <= 75 ? 2 : level <= 100 ? 3 : 5;
        --level;
    }
    // Up to here only local copies have changed, so a sub-skill too low to yield 5 points, such as
    // one at level 3, is left as it was and nothing is sent.
    if (collected < 5) return;
    // The loss grows with the main skill's level. At level 10 the weight is about 1035.5, so a
    // value of 2 costs 2071 experience.
    const float weight = std::pow(1.09f, static_cast<float>(p)) * (static_cast<float>(p) * 1.5f) + 1000.0f;
    // Held in range before it is made whole: the value is the server's.
    const auto loss = static_cast<std::int64_t>(std::clamp(weight * value, -4.0e9f, 4.0e9f));
    // The floor lies one point above the threshold for p - 1, so a large loss cannot take the
    // experience back past that threshold. It matches the single level taken off below.
    const std::int64_t floor = static_cast<std::int64_t>(XpForLevel(p - 1)) + 1;
    const std::int64_t left = std::max<std::int64_t>(static_cast<std::int64_t>(owning.xp) - loss, floor);
    owning.xp = static_cast<std::uint32_t>(std::min<std::int64_t>(left, MaxStoredXp));
    const std::uint32_t threshold = XpForLevel(p);
    // Dropping a level uses 5 of the points just collected, of which there are at least 5: with 6
    // collected, 1 is left to be added. The value falls by 1 with the level, so bonuses on it
    // survive.
    if (owning.xp < threshold) {
        --owning.level;
        owning.nextLevelXp = XpForLevelSigned(p);
        // The two constants make a tenth of the missing experience: a gap of 300 gives 30 before
        // the setting's factor.
        owning.xpSpan = static_cast<float>(threshold - owning.xp) * 0.05f * 2.0f * GetCharSetting(2, 1.0f);
        owning.value -= 1.0f;
        collected -= 5;
    }
    owning.points = static_cast<std::uint16_t>(std::min<std::int32_t>(owning.points + collected, 0xFFFF));
    // Has to run before the points are overwritten, because the difference between new and old
    // level is what moves the value. From 52 to 49 it falls by 3.
    s.value += static_cast<float>(level) - static_cast<float>(s.points);  // the bonus stays
    s.points = level;
    if (r.GetCommands())
        r.GetCommands()->AddModifySubSkill(static_cast<std::uint16_t>(sub), static_cast<std::uint16_t>(level),
                                           owning.points);
    sendLevel(skill);
    // Five 32-bit values for skills 1 to 5. A skill the record does not have stays 0, so the
    // message keeps its length.
    std::uint8_t experience[20] = {};
    for (std::size_t i = 1; i <= 5 && i < r.skills.size(); ++i)
        charmodifiers_Put<std::uint32_t>(experience, (i - 1) * 4, r.skills[i].xp);
    r.SendCharNetMessage(charmodifiers_NetExperience, experience, sizeof experience);
    if (!charmodifiers_SettingIsOne(256)) return;
    // 100 becomes 57.5, and anything up to 8 becomes 0. The values set to -10 below go in before
    // RecoverSkillScale runs.
    r.skillScalePercent = std::max(r.skillScalePercent * 0.625f - 5.0f, 0.0f);
    r.lastReportedScale = -10.0f;
    r.healAccumulator = -10.0f;
    r.RecoverSkillScale(1.0f);
}

}  // namespace

// Changes a value once, with nothing kept to undo it. Skill levels are moved together with their
// working value, so that modifiers already on them can still be taken off correctly.
void FULLCHARSYSTEM::ApplyEffectHit(std::uint8_t operation, float value, std::uint16_t target) {
    // Tested ahead of the lookup because the skill effect case never looks at the operation, so an
    // invalid one would otherwise get through there.
    if (operation < charmodifiers::OpAdd || operation > charmodifiers::OpMultiply) return;
    if (!std::isfinite(value)) {
        LogMessage("@WCharacter System: effect hit on target %i refused, value not finite", static_cast<int>(target));
        return;
    }
    const std::int32_t t = target;
    float next = 0.0f;
    switch (charmodifiers::FindHitTarget(t)) {
    case charmodifiers::HIT::Unknown:
        if (objectLog) objectLog->Write(false, "Character System: Unknown effect target (%i)", t);
        return;
    case charmodifiers::HIT::Ignored: return;
    case charmodifiers::HIT::SubSkillLevel: {
        // The server names the sub-skill: none past the record's.
        if (t >= subSkillCount || static_cast<std::size_t>(t) >= subSkills.size()) return;
        CS_SUBSKILL& sub = subSkills[static_cast<std::size_t>(t)];
        if (!charmodifiers_Hit(operation, static_cast<float>(sub.points), value, &next)) return;
        const std::uint32_t level = charmodifiers_Byte(next);
        // The value holds the level plus what modifiers added. With level 40 and value 46, adding
        // 10 gives level 50 and value 56. The subtraction needs the old level, so it comes before
        // the assignment.
        sub.value += static_cast<float>(level) - static_cast<float>(sub.points);  // the bonus stays
        sub.points = level;
        recalcNow = 1;
        return;
    }
    case charmodifiers::HIT::MainSkillLevel: {
        const std::int32_t index = t - 1000;
        if (index >= skillCount || static_cast<std::size_t>(index) >= skills.size()) return;
        CS_SKILL& skill = skills[static_cast<std::size_t>(index)];
        if (!charmodifiers_Hit(operation, static_cast<float>(skill.level), value, &next)) return;
        const std::uint8_t level = charmodifiers_Byte(next);
        skill.value += static_cast<float>(level) - static_cast<float>(skill.level);
        skill.level = level;
        recalcNow = 1;
        return;
    }
    case charmodifiers::HIT::Health: {
        if (!charmodifiers_Hit(operation, health, value, &next)) return;
        // The hit is turned into a difference after clamping: health 80 of 100 with 50 added is a
        // change of 20. A loss is passed on at once, while a gain is only collected in
        // healAccumulator.
        const float change = std::clamp(next, 0.0f, std::max(maxHealth, 0.0f)) - health;
        if (change < 0.0f)
            HealZones(change);
        else if (change > 0.0f)
            healAccumulator += change;
        return;
    }
    case charmodifiers::HIT::SecondPool: {
        if (!charmodifiers_Hit(operation, psi, value, &next)) return;
        const float change = std::clamp(next, 0.0f, std::max(maxPsi, 0.0f)) - psi;
        if (change < 0.0f)
            ChangePsi(change);
        else if (change > 0.0f)
            psiAuxValue = std::min(psiAuxValue + change, std::max(maxPsi - psi, 0.0f));
        return;
    }
    case charmodifiers::HIT::SetPool: {
        const bool isStamina = t == 2002;
        float& pool = isStamina ? stamina : fourthPool;
        if (!charmodifiers_Hit(operation, pool, value, &next)) return;
        // Unlike the two pools above, these are set directly and the new value is reported to the
        // owner straight away.
        pool = std::clamp(next, 0.0f, std::max(isStamina ? maxStamina : maxFourthPool, 0.0f));
        if (!owner) return;
        // As the player actor reads it: {u8 kind, u8 0, i16 value}.
        std::uint8_t block[4] = {isStamina ? chardamage::PoolStamina : charmodifiers_PoolFourth, 0, 0, 0};
        // The message has 16 bits for the value, so it is limited before the cast. The pool itself
        // keeps its full value and its fraction.
        const auto whole = static_cast<std::int16_t>(std::min(pool, 32767.0f));
        std::memcpy(block + 2, &whole, sizeof whole);
        owner->ProcessMessage(chardamage::MsgPoolValue, sizeof block, block);
        return;
    }
    case charmodifiers::HIT::BasePool: {
        float* const bases[4] = {&baseHealth, &basePsi, &baseStamina, &baseFourthPool};
        float* const maxima[4] = {&maxHealth, &maxPsi, &maxStamina, &maxFourthPool};
        float& base = *bases[t - 2100];
        if (!charmodifiers_Hit(operation, base, value, &next)) return;
        next = std::max(next, 0.0f);
        *maxima[t - 2100] += next - base;
        // The maximum moves by the same difference before the base is replaced, so modifiers on it
        // are kept: base 100 and maximum 130 with 20 added become 120 and 150.
        base = next;
        return;
    }
    case charmodifiers::HIT::SkillEffect:
        if (!IsPureClient()) charmodifiers_SkillEffect(*this, value, t);
        return;
    }
}

void FULLCHARSYSTEM::ApplyEffectList(std::int32_t count, const std::uint8_t* entries, std::int32_t length) {
    if (!entries) return;
    // The length is checked before each entry, so a count larger than the data stops at the last
    // whole entry and a trailing part is ignored.
    for (std::int32_t i = 0; i < count && length >= charmodifiers::HitEntryBytes; ++i) {
        const std::uint8_t* at = entries + static_cast<std::ptrdiff_t>(i) * charmodifiers::HitEntryBytes;
        float value = 0.0f;
        std::uint16_t target = 0;
        // Operation at 0, value at 1 and target at 5. The value is not aligned in the buffer, so
        // it is copied out instead of being read through a pointer.
        std::memcpy(&value, at + 1, sizeof value);
        std::memcpy(&target, at + 5, sizeof target);
        ApplyEffectHit(at[0], value, target);
        length -= charmodifiers::HitEntryBytes;
    }
}

// ---- the effect list

void FULLCHARSYSTEM::SetTempEffectActive(CS_TEMPEFFECT* effect, bool on) {
    if (!effect) return;
    effect->SetActive(on);
    // Switching off takes twice what switching on gave. One full round leaves drugEnergy 20 lower
    // for an overdose and 5 lower for kind 2.
    if (effect->GetKind() == tempeffect::KindOverdose)
        drugEnergy += on ? 20.0f : -40.0f;
    else if (effect->GetKind() == 2)
        drugEnergy += on ? 5.0f : -10.0f;
    if (!recalculatingEffects) UpdateDrugEnergy();
    // A copy: a revive among them clears the list.
    const std::vector<CS_TEMPEFFECTENTRY> entries = effect->Entries();
    const std::uint8_t wasListed = switchingListed;
    // Tells the revive case whether this effect is already on the list. An effect meant to revive
    // must therefore be switched on before it is added.
    switchingListed = std::find(tempEffects.begin(), tempEffects.end(), effect) != tempEffects.end() ? 1 : 0;
    const std::int32_t caster = effect->GetCasterId();
    const std::int16_t source = effect->GetSourceId();
    const float remaining = effect->GetLength();
    // Taken off last first, so that adds and factors on one target undo each other.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // With +10 and then times 2, a value of 5 goes to 15 and 30. Backwards it returns through
        // 15 to 5; in the forward order it would end at 10.
        const CS_TEMPEFFECTENTRY& entry = entries[on ? i : entries.size() - 1 - i];
        ApplyModifier(entry.operation, entry.value, entry.target, on, caster, source, remaining);
    }
    // Restored rather than cleared because calls nest: a revive inside the loop switches other
    // effects off through this same method.
    switchingListed = wasListed;
}

void FULLCHARSYSTEM::AgeEffects(float seconds) {
    if (!std::isfinite(seconds)) {
        LogMessage("@WCharacter System: effect ageing refused, time not finite");
        return;
    }
    // Ended effects are gathered first, so the walk over tempEffects is finished before
    // DeleteTempEffect runs.
    std::vector<CS_TEMPEFFECT*> ended;
    for (CS_TEMPEFFECT* effect : tempEffects)
        if (!effect->Tick(seconds)) ended.push_back(effect);
    for (CS_TEMPEFFECT* effect : ended) DeleteTempEffect(effect);
    if (IsPureClient() || activeSlot < 0 || activeSlot > 9) return;
    const CS_BASEITEMDATA* item = gear[static_cast<std::size_t>(activeSlot)];
    // Tested after the deletions, so the check sees the record without the effects that have just
    // ended.
    if (!item || CanUseItem(item->GetType(), item)) return;
    // The weapon in hand can no longer be used: it is put away.
    if (commands) commands->AddActivateSlot(charsys::NoActiveSlot);
    ActivateSlot(charsys::NoActiveSlot);
}

// Only sets lengths to 0, in list order, and removes nothing itself, so it can run while effects
// are being applied. AgeEffects deletes an effect once its Tick returns false.
void FULLCHARSYSTEM::EndEffects(std::int32_t target, std::int32_t count) {
    std::uint16_t first = 0;
    for (CS_TEMPEFFECT* effect : tempEffects) {
        if (count < 1) return;
        if (!charmodifiers_FirstTarget(effect, &first) || first != target) continue;
        effect->SetLength(0.0f);
        --count;
    }
}

void FULLCHARSYSTEM::CureEffects(std::int32_t target, std::int32_t count) {
    const charmodifiers::CURERULE* rule = charmodifiers::FindCureRule(target);
    std::uint16_t first = 0;
    std::vector<CS_TEMPEFFECT*> removed;
    for (CS_TEMPEFFECT* effect : tempEffects) {
        if (count < 1) break;
        if (!charmodifiers_FirstTarget(effect, &first)) continue;
        // Target 4030 also zeroes the related effects led by 4031 to 4035 and 4037. These do not
        // use up the count.
        if (target == 4030 && ((first >= 4031 && first <= 4035) || first == 4037)) effect->SetLength(0.0f);
        if (first != target || !rule) continue;
        if (rule->action == charmodifiers::CURE::Remove) {
            // Removal does not lower the count either, so a count of 1 is enough to take every
            // effect led by the target.
            removed.push_back(effect);
        } else if (effect->GetLength() > rule->seconds) {
            // Only an effect that is really shortened counts. For target 4001, capped at 5
            // seconds, lengths 12, 3 and 30 with a count of 2 become 5, 3 and 5.
            effect->SetLength(rule->seconds);
            --count;
        }
    }
    for (CS_TEMPEFFECT* effect : removed) DeleteTempEffect(effect);
}

void FULLCHARSYSTEM::ClearTemporaryEffects() {
    // Taken off the list first: switching one off must not meet a list in change.
    std::vector<CS_TEMPEFFECT*> ended;
    std::vector<CS_TEMPEFFECT*> kept;
    for (CS_TEMPEFFECT* effect : tempEffects) {
        if (!effect) continue;
        (tempeffect::IsPermanent(effect->GetKind()) ? kept : ended).push_back(effect);
    }
    // Effects of a permanent kind stay listed and are not switched off. The others are owned by
    // this method from here on and deleted once their modifiers are off.
    tempEffects = std::move(kept);
    for (CS_TEMPEFFECT* effect : ended) {
        SetTempEffectActive(effect, false);
        delete effect;
    }
}

// ---- appearance and revival

void FULLCHARSYSTEM::SendAppearance() {
    if (!owner) return;
    charmodifiers_ModelState block{};
    block.kind = charmodifiers_StateModel;
    for (int i = 0; i < 3; ++i) {
        block.parts[i] = modelParts[static_cast<std::size_t>(i)];
        block.bytes[i] = modelBytes[static_cast<std::size_t>(i)];
    }
    owner->ProcessMessage(charmodifiers_MsgState, sizeof block, &block);
}

void FULLCHARSYSTEM::Revive() {
    if (!dead) return;
    SendAppearance();
    // Cleared before any effect is touched, so a revive reached again from within returns at once.
    dead = 0;
    revived = 1;
    ClearTemporaryEffects();
    activeSlot = charsys::NoActiveSlot;
    previousActiveSlot = charsys::NoActiveSlot;
    drugEnergy = 0.0f;
    // Runs after the list has been cut and drugEnergy reset, so it starts from the state the
    // character revives with. The revived flag is set only until it returns.
    RecalculateEffects();
    revived = 0;
    // A pure client stops here and does not compact on its own. Its inventory is compacted when
    // the queued command reaches CommandAction.
    if (IsPureClient()) return;
    if (commands) commands->AddCommandAction(charmodifiers_CommandCompact);
    CompactInventory();
}

// Carries out the commands queued by the revive modifier and by Revive. Other action numbers are
// ignored.
void FULLCHARSYSTEM::CommandAction(std::int32_t action) {
    if (action == charmodifiers_CommandRevive) {
        Revive();
        if (owner) owner->ProcessMessage(charmodifiers_MsgRevived, 0, nullptr);
    } else if (action == charmodifiers_CommandCompact) {
        CompactInventory();
        if (context && context->console) context->console->Printf(" CS : OPTIMIZE INVENTORY Triggered");
    }
}
