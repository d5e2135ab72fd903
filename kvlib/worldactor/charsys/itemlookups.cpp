/*
 * Turns rows of the weapon and item tables, and plain condition values, into damage, requirements,
 * colours and texts. The functions keep no state: each call finds its rows again and writes into
 * the caller's buffers. A requirement list takes its targets from a fixed table picked by weapon
 * type and its amounts from the weapon's level, run through a flattening curve. The two colour
 * functions share one palette, while a non-zero grade from GetItemDefTier replaces the palette
 * colour.
 */
#include "worldactor/charsys/itemlookups.h"

#include <algorithm>
#include <array>

#include "definitions/definitions.h"
#include "definitions/itemdefs.h"
#include "definitions/textrscmgr.h"
#include "definitions/weapondefs.h"
#include "host/hostcontext.h"

namespace {

// Holds target numbers only; the amounts are worked out from the weapon's level on each request.
struct itemlookups_Requirement {
    std::uint32_t first;
    std::uint32_t second;
    std::uint32_t third;   // 0: none
    std::uint32_t extra;   // 0: none; its value is 1
};

// By weapon Type 0-18; a first target of 0 means no requirements.
constexpr std::array<itemlookups_Requirement, 19> itemlookups_Requirements{{
    {1001, 1, 0, 0},   {1001, 1, 12, 0},   {1002, 10, 0, 0},  {1002, 10, 12, 0}, {1002, 11, 0, 0},
    {1002, 11, 12, 0}, {1001, 2, 0, 0},    {1001, 2, 12, 0},  {1005, 40, 42, 2001}, {1005, 41, 42, 2001},
    {1005, 42, 0, 2001}, {1002, 17, 45, 0}, {0, 0, 0, 0},     {0, 0, 0, 0},      {1004, 30, 0, 2030},
    {1004, 30, 12, 2030}, {1004, 12, 36, 0}, {1004, 42, 36, 0}, {1003, 27, 0, 0},
}};

constexpr std::array<std::array<float, 3>, 11> itemlookups_ConditionColors{{
    {96, 96, 96}, {144, 144, 144}, {170, 170, 170}, {200, 200, 200}, {255, 255, 255}, {180, 255, 165},
    {133, 255, 106}, {44, 251, 0}, {105, 115, 250}, {208, 112, 250}, {250, 175, 60},
}};

// The requirement curve: full up to 50, then ever flatter.
std::int32_t itemlookups_Scale(std::int32_t x) {
    // The parts meet at 50, 75 and 100, so a higher input never gives a lower demand: 100 gives
    // 75, 150 gives 91 and 200 gives 105.
    if (x <= 50) return x;
    if (x <= 100) return 50 + (x - 50) / 2;
    if (x <= 175) return 75 + (x - 100) / 3;
    return 100 + (x - 175) / 5;
}

float* itemlookups_SetColor(float* color, std::int32_t index) {
    // A negative condition can arrive here as a negative index (-30 / 25 is -1) and takes the
    // first colour.
    index = std::clamp(index, 0, 10);
    const auto& rgb = itemlookups_ConditionColors[static_cast<std::size_t>(index)];
    color[0] = rgb[0];
    color[1] = rgb[1];
    color[2] = rgb[2];
    color[3] = 255.0f;
    return color;
}

}  // namespace

bool GetWeaponRequirements(HOSTCONTEXT*, std::int32_t weapon, BYTE* count, std::uint32_t* targets,
                           std::uint16_t* values) {
    // Cleared before any check, so a false return leaves an empty list.
    if (count) *count = 0;
    const Def::Weapon* row = FindWeaponDef(weapon);
    const std::int32_t type = row ? static_cast<std::int32_t>(row->Type) : 0;
    const std::int32_t level = row ? row->Level : 0;
    if (type < 0 || type >= static_cast<std::int32_t>(itemlookups_Requirements.size())) return false;
    const itemlookups_Requirement& need = itemlookups_Requirements[static_cast<std::size_t>(type)];
    if (need.first == 0 || !count || !targets || !values) return false;
    BYTE n = 0;
    auto add = [&](std::uint32_t target, std::int32_t value) {
        targets[n] = target;
        values[n] = static_cast<std::uint16_t>(value);
        ++n;
    };
    add(need.first, level);
    const bool psi = type >= 8 && type <= 10;
    // Level 40 asks 5 * 40 / 2 = 100, scaled to 75; for types 8 to 10 it asks 150, scaled to 91.
    add(need.second, itemlookups_Scale(psi ? static_cast<std::int32_t>(level * 7.5 * 0.5) : 5 * level / 2));
    if (need.third) add(need.third, itemlookups_Scale(5 * level / 4));
    if (need.extra) add(need.extra, 1);
    *count = n;
    return true;
}

float GetWeaponDamage(std::int32_t weapon) {
    const Def::Weapon* row = FindWeaponDef(weapon);
    if (!row) return 0.0f;
    const Def::Item* item = FindItemDef(row->ItemId);
    const float grade = item ? static_cast<float>(item->Grade) : 0.0f;
    // A modifier of 20 and grade 2 give 24; a weapon whose item row is missing keeps its plain
    // modifier.
    return row->DamageModifier * (1.0f + 0.1f * grade);
}

float* GetItemConditionColor(float* color, std::int32_t value, std::int32_t type, HOSTCONTEXT* context) {
    if (!color) return color;
    // The context is only tested for presence, so a graded type without one gets a palette colour.
    if (context && GetItemDefTier(type) != 0) {
        color[0] = 240.0f;
        color[1] = 30.0f;
        color[2] = 40.0f;
        color[3] = 255.0f;
        return color;
    }
    return itemlookups_SetColor(color, std::min(value / 25, 10));
}

float* GetItemConditionColorF(float* color, std::int32_t value) {
    if (!color) return color;
    // Doubling comes before the division, so 13 already gives index 1 and the last colour is
    // reached at 125 instead of 250.
    return itemlookups_SetColor(color, std::min(2 * value / 25, 10));
}

const char* GetItemConditionText(std::int32_t value, std::int32_t type, HOSTCONTEXT* context) {
    TEXTRSCMGR* texts = context ? context->texts : nullptr;
    if (!texts) return nullptr;
    std::int32_t index = 0;
    // Values from 1 to 255 spread over texts 1020 to 1030: 128 gives 1025, and only 255 itself
    // reaches 1030.
    if (value <= 0) index = 1019;
    else if (value > 255) index = 3249 + GetItemDefTier(type);
    else index = 1020 + value * 10 / 255;
    if (index < 0 || index > 0xFFFF) return nullptr;
    return texts->GetText(static_cast<WORD>(index), itemlookups::ItemTexts);
}

std::int32_t GetItemDefTier(std::int32_t type) {
    const Def::Item* item = FindItemDef(type);
    return item ? item->Grade : 0;
}
