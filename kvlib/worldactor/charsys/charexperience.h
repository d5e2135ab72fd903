// Skill experience and sub-skill points: the constants of the level-up loop, the WoC
// experience table and the profession-factor settings. The operations are
// FULLCHARSYSTEM's (fullcharsystem.h, the experience block).
#pragma once

#include <cstddef>
#include <cstdint>

class FULLCHARSYSTEM;

namespace charexperience {
constexpr std::int32_t GameModeNoExperience = 2;
constexpr int MaxLevelsPerGain = 10;
constexpr std::int32_t PointsPerLevel = 5;
constexpr std::uint16_t SoundExperience = 22;
constexpr std::int32_t TextLevelUp = 1;
constexpr std::uint8_t NetSkillLevel = 11;       // u16 skill, u8 level, u32 points
constexpr std::uint8_t NetScalePercent = 31;     // float percent
constexpr std::uint8_t NetScaleRecovered = 41;   // byte 1
constexpr std::int32_t ProfessionFactorFirst = 271;
constexpr std::uint32_t ProfessionFactorCount = 40;  // settings 271-310, class x 10 + index
// Millions of experience, one entry per WoC level.
constexpr std::uint32_t WocTable[] = {100, 150, 200, 250, 300, 350, 400, 450, 500, 550};
constexpr std::size_t WocTableEntries = sizeof WocTable / sizeof WocTable[0];

// The sum of the first entries of the WoC table (at most all ten).
std::uint32_t WocTableSum(std::int32_t levels);
// After experience was added to the skill: the levels it reaches (at most ten), the
// thresholds, the sound and the server's report.
void LevelUp(FULLCHARSYSTEM& record, std::int32_t skill);
}  // namespace charexperience
