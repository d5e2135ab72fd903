// Skill experience with its level-up loop, sub-skill points, the recovery of the
// skill-factor scale, the WoC kinds a profession may choose and the gameplay-setting
// factors looked up by profession class.
#include "worldactor/charsys/charexperience.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "definitions/definitions.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/charequip.h"
#include "worldactor/charsys/charformulas.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/xpforlevel.h"

namespace {

// Experience as a whole number added to the stored value, which stays in 0 to the cap.
std::uint32_t charexperience_Add(std::uint32_t xp, double gain) {
    // The gain is cut toward zero, so 2.9 adds 2 and -0.5 adds nothing. Adding in double keeps the
    // sum from wrapping before it is clamped.
    const double next = std::clamp(static_cast<double>(xp) + std::trunc(gain), 0.0, static_cast<double>(MaxStoredXp));
    return static_cast<std::uint32_t>(next);
}

// The tier is also the price in skill points of the next sub-skill point: 1 at 49 points, 2 at 50,
// 3 at 75 and 5 from 100.
std::uint8_t charexperience_Tier(std::uint32_t points) {
    return points < 50 ? 1 : points < 75 ? 2 : points < 100 ? 3 : 5;
}

}  // namespace

namespace charexperience {

std::uint32_t WocTableSum(std::int32_t levels) {
    std::uint32_t sum = 0;
    // Zero or a negative count gives 0, and a count beyond the table gives the sum of the whole
    // table.
    for (std::int32_t i = 0; i < std::min(levels, static_cast<std::int32_t>(WocTableEntries)); ++i) sum += WocTable[i];
    return sum;
}

}  // namespace charexperience

// Adds experience for an action after rate, malus and factor. Skill 0 is refused along with
// indices outside the record, and a pure client adds nothing.
void FULLCHARSYSTEM::IncAction(std::int32_t skill, float amount) {
    if (skill <= 0 || skill >= skillCount || static_cast<std::size_t>(skill) >= skills.size()) return;
    if ((context && context->renderMode == charexperience::GameModeNoExperience) || IsPureClient()) return;
    // NaN would pass through the clamp, and converting it to an integer is undefined.
    if (!std::isfinite(amount)) {
        LogMessage("@WCharacter System: experience for skill %d refused (not a number)", static_cast<int>(skill));
        return;
    }
    CS_SKILL& record = skills[static_cast<std::size_t>(skill)];
    const double rate = GetCharSetting(2, 1.0f);
    const double malus = CalcXpMalus(static_cast<float>(skillLevel), malusEnabled != 0);
    // One action is capped at the skill's xpSpan before malus and xpFactor apply. Amount 10 with
    // gain factor 3 and rate 1 makes 30; a span of 25 cuts it to 25, and a malus of 0.2 with
    // xpFactor 1 leaves 20.
    const double gain = (1.0 - malus) * std::min(static_cast<double>(record.xpSpan),
                                                 static_cast<double>(amount) * record.gainFactor * rate) *
                        xpFactor;
    record.xp = charexperience_Add(record.xp, gain);
    charexperience::LevelUp(*this, skill);
}

void FULLCHARSYSTEM::IncActionDirect(std::int32_t skill, float amount) {
    if (skill <= 0 || skill >= skillCount || static_cast<std::size_t>(skill) >= skills.size()) return;
    if ((context && context->renderMode == charexperience::GameModeNoExperience) || IsPureClient()) return;
    if (!std::isfinite(amount)) {
        LogMessage("@WCharacter System: experience for skill %d refused (not a number)", static_cast<int>(skill));
        return;
    }
    CS_SKILL& record = skills[static_cast<std::size_t>(skill)];
    // The amount goes in unscaled and uncapped by xpSpan. A negative one lowers the experience, to
    // 0 at the least, but LevelUp takes no level back.
    record.xp = charexperience_Add(record.xp, amount);
    charexperience::LevelUp(*this, skill);
}

// Indexes the skills without a check, so callers must have tested the range, as both experience
// methods do.
void charexperience::LevelUp(FULLCHARSYSTEM& record, std::int32_t skill) {
    CS_SKILL& s = record.skills[static_cast<std::size_t>(skill)];
    const float capFactor = GetCharSetting(3, 1.0f);
    // A skill with cap 100 and a factor of 0.5 stops at level 50. The negated comparison also
    // treats a NaN limit as reached.
    const auto capped = [&s, capFactor] { return !(static_cast<float>(s.level) < static_cast<float>(s.levelCap) * capFactor); };
    // The stored threshold gives a quick way out. Beyond it the thresholds are renewed and the
    // sound plays, even if the loop then grants no level.
    if (static_cast<std::int64_t>(s.xp) <= s.nextLevelXp || capped()) return;
    std::int32_t gained = 0;
    // Every threshold through the clamped form: from level 129 the plain formula leaves
    // the 32-bit range.
    for (int round = 0; round < MaxLevelsPerGain; ++round) {
        // Experience must exceed the threshold; equalling it is not enough. Level 255 is the most
        // the single level byte in the message can hold.
        if (s.level >= 255 || capped() || !(XpForLevel(s.level + 1) < s.xp)) break;
        // The skill points stop at 65535 instead of wrapping to a small number.
        const auto points = static_cast<std::uint16_t>(std::min<std::int32_t>(s.points + PointsPerLevel, 0xFFFF));
        record.SetSkillLevel(skill, s.level + 1, points);
        ++record.skillIncreaseSum;
        ++gained;
    }
    // Done once after the loop, so that the stored thresholds belong to the final level.
    FULLCHARSYSTEM::SetSkillThresholds(s, GetCharSetting(2, 1.0f));
    charequip::PlayCharSound(record.GetContext(), SoundExperience);
    if (gained > 0 && record.IsServer()) {
        if (record.logLevel > 2) LogMessage("Send Inc Action");
        // The layout is the skill index in bytes 0 and 1, the level in byte 2 and the points as 32
        // bits from byte 3. Copying with memcpy avoids an unaligned write at offset 3.
        std::uint8_t payload[7] = {};
        const auto index = static_cast<std::uint16_t>(skill);
        const std::uint32_t points = s.points;
        std::memcpy(payload, &index, 2);
        payload[2] = s.level;
        std::memcpy(payload + 3, &points, 4);
        record.SendCharNetMessage(NetSkillLevel, payload, sizeof payload);
    }
}

bool FULLCHARSYSTEM::RaiseSubSkill(std::int32_t index) {
    // Indices come from the interface and the server: one outside the record's
    // sub-skills would be written past them (an unknown id maps to skill 0).
    if (index < 1 || index >= subSkillCount || static_cast<std::size_t>(index) >= subSkills.size()) {
        LogMessage("@WCharacter System: sub-skill %d refused", static_cast<int>(index));
        return false;
    }
    const std::int32_t skill = GetSkillOfSubSkill(index);
    if (skill < 1 || skill >= skillCount || static_cast<std::size_t>(skill) >= skills.size()) return false;
    CS_SUBSKILL& sub = subSkills[static_cast<std::size_t>(index)];
    // The price is worked out afresh from the points, so an outdated stored tier cannot set it.
    // Going from 49 to 50 points costs 1, and the tier is then 2.
    sub.tier = charexperience_Tier(sub.points);
    CS_SKILL& main = skills[static_cast<std::size_t>(skill)];
    if (main.points < sub.tier) return false;
    main.points = static_cast<std::uint16_t>(main.points - sub.tier);
    // Read before SetSubSkill, so that the new value builds on the old one and keeps any bonus: 50
    // points with value 57 become 51 and 58.
    const float value = sub.value;
    SetSubSkill(index, sub.points + 1);
    sub.value = value + 1.0f;
    sub.tier = charexperience_Tier(sub.points);
    return true;
}

// Takes both point totals as given, without charging a price as RaiseSubSkill does, and
// recalculates the character afterwards.
bool FULLCHARSYSTEM::ApplySubSkillCommand(std::int32_t index, std::uint32_t points, std::uint16_t skillPoints) {
    if (index < 1 || index >= subSkillCount || static_cast<std::size_t>(index) >= subSkills.size()) {
        LogMessage("@WCharacter System: sub-skill command for %d refused", static_cast<int>(index));
        return false;
    }
    const std::int32_t skill = GetSkillOfSubSkill(index);
    if (skill < 1 || skill >= skillCount || static_cast<std::size_t>(skill) >= skills.size()) return false;
    CS_SUBSKILL& sub = subSkills[static_cast<std::size_t>(index)];
    // What the value holds beyond the points (effects and implants) stays.
    const float bonus = sub.value - static_cast<float>(sub.points);
    SetSubSkill(index, points);
    sub.value = static_cast<float>(points) + bonus;
    sub.tier = charexperience_Tier(sub.points);
    skills[static_cast<std::size_t>(skill)].points = skillPoints;
    RecalcCharacter();
    return true;
}

void FULLCHARSYSTEM::RecoverSkillScale(float time) {
    if (IsPureClient() || !std::isfinite(time) || time < 0.0f) return;
    bool completed = false;
    // With gpsFactor31 at 1, a time of 10 adds 0.15 percent. The completed flag is set only by the
    // call that reaches 100, so a scale already full is not announced again.
    if (skillScalePercent != 100.0f) {
        skillScalePercent += time * gpsFactor31 * 0.015f;
        completed = skillScalePercent >= 100.0f;
    }
    skillScalePercent = std::min(skillScalePercent, 100.0f);
    skillFactorScale = skillScalePercent / 100.0f;
    // Small steps are not sent: after a report at 90 percent, 92 stays silent and 92.1 goes out.
    // Losses count like gains, and reaching 100 is reported however small the last step was.
    if (!(std::fabs(skillFactorScale - lastReportedScale) > 0.09f ||
          std::fabs(skillScalePercent - lastReportedPercent) > 2.0f || completed))
        return;
    lastReportedScale = skillFactorScale;
    const float percent = skillScalePercent;
    SendCharNetMessage(charexperience::NetScalePercent, &percent, sizeof percent);
    lastReportedPercent = skillScalePercent;
    RecalcCharacter();
    if (completed) {
        const std::uint8_t done = 1;
        SendCharNetMessage(charexperience::NetScaleRecovered, &done, 1);
    }
}

std::int32_t FULLCHARSYSTEM::GetProfessionClass() const {
    const Def::Profession* profession = FindProfessionDef(static_cast<std::int32_t>(charClass));
    return profession ? static_cast<std::int32_t>(profession->CharacterClass) : -1;
}

// Without a profession the class is -1, which allows no kind at all.
bool FULLCHARSYSTEM::ProfessionAllowsWocKind(std::int32_t kind) const {
    switch (GetProfessionClass()) {
    case 0: return kind == 1 || kind == 2 || kind == 4;
    case 1: return kind == 2 || kind == 4;
    case 2: return kind == 1 || kind == 3;
    case 3: return kind == 4 || kind == 5;
    default: return false;
    }
}

std::uint32_t FULLCHARSYSTEM::WocXpThreshold(std::int32_t level) const {
    // A negative level asks for the level after the current one. Level 0 needs the base amount
    // alone, as the table sum is then 0.
    if (level < 0) level = wocLevel + 1;
    // int(1.18^50 x 40000 + 400) is the level-100 threshold of a skill.
    return XpForLevel(100) + 1000000u * charexperience::WocTableSum(level);
}

std::array<FULLCHARSYSTEM::WOCKIND, 5> FULLCHARSYSTEM::ListWocKinds() const {
    std::array<WOCKIND, 5> out{};
    for (std::int32_t kind = 1; kind <= 5; ++kind) {
        WOCKIND& entry = out[static_cast<std::size_t>(kind - 1)];
        entry.kind = kind;
        entry.allowed = ProfessionAllowsWocKind(kind) ? 1 : 0;
        // All five entries get the same threshold, since it depends on wocLevel and not on the
        // kind. Only the chosen kind shows a level.
        entry.threshold = WocXpThreshold(-1);
        entry.level = wocSkill == kind ? wocLevel : 0;
    }
    return out;
}

float FULLCHARSYSTEM::GetProfessionFactor(std::int32_t index) {
    // Without a profession the class is -1, which wraps past the table.
    const std::uint32_t at =
        static_cast<std::uint32_t>(GetProfessionClass()) * 10u + static_cast<std::uint32_t>(index);
    // Each class has a row of ten factors: class 2 with index 3 is entry 23. For class -1 the same
    // index wraps to 4294967289 and gives 1. An index above 9 would run into the next class's row.
    if (at >= charexperience::ProfessionFactorCount) return 1.0f;
    return GetCharSetting(charexperience::ProfessionFactorFirst + static_cast<std::int32_t>(at), 1.0f);
}
