// Small lookups over the weapon and item tables: weapon damage and requirements, the
// condition colours and texts, an item type's tier.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

struct HOSTCONTEXT;

namespace itemlookups {
constexpr std::int32_t MaxRequirements = 6;
constexpr WORD ItemTexts = 6;  // text group of the item and character texts
}  // namespace itemlookups

// What the weapon needs to be used, by its weapon Type: count entries of (target, value)
// where targets from 1000 are skills, smaller ones sub-skills and 2001 and 2030 flags.
// A missing weapon counts as type 0 of level 0. False (count 0) for types 12, 13 and
// above 18. The arrays hold itemlookups::MaxRequirements entries.
bool GetWeaponRequirements(HOSTCONTEXT* context, std::int32_t weapon, BYTE* count, std::uint32_t* targets,
                           std::uint16_t* values);
// DamageModifier x (1 + 0.1 x Grade of the weapon's item); 0 without a weapon row.
float GetWeaponDamage(std::int32_t weapon);
// Alpha 255; with a context and a type of non-zero Grade the graded colour (240, 30, 40),
// else the colour of index value / 25, at most 10. Writes four floats and returns color.
float* GetItemConditionColor(float* color, std::int32_t value, std::int32_t type, HOSTCONTEXT* context);
// As above by twice the value, without the grade.
float* GetItemConditionColorF(float* color, std::int32_t value);
// Value 0 or less: (1019, 6); above 255: (3249 + Grade of the type, 6); else
// (1020 + value x 10 / 255, 6). Null without the context's text manager.
const char* GetItemConditionText(std::int32_t value, std::int32_t type, HOSTCONTEXT* context);
// The type's Grade, 0 without a row.
std::int32_t GetItemDefTier(std::int32_t type);
