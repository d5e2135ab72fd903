// The game formulas the interface and the character rules share: a weapon's rate of
// fire and the two malus factors that shrink money and experience rewards. They read
// the weapon definitions and the gameplay settings and keep no state.
#pragma once

#include <cstdint>

// Shots per minute of the weapon for the aim skill factor; 1200 without a Weapons row,
// 0 when the row's values make the shot cycle 0 or less.
float CalcShotsPerMinute(std::int32_t weaponId, float skillFactor);
// The share taken off a money reward for a value (a byte the reward code passes);
// 0 when not enabled. The caller multiplies by (1 - factor).
float CalcMoneyMalus(float value, bool enabled);
// The share taken off an experience gain at a skill level; 0 when not enabled.
float CalcXpMalus(float value, bool enabled);

// True when the setting exists and is within 0.001 of 1 (the switch settings).
bool CharSettingIsOn(std::int32_t index);
