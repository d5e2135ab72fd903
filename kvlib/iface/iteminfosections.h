// The part of the item information window that depends on the item's kind: weapon
// statistics, ammunition and damage, stat modifiers of implants, armour and drugs, the
// qualifiers of a modification, a plan's product and parts, a vehicle's seats. Each
// section lays its lines out as draw records below the requirement line and returns the
// height it used, from which the window places its footer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One thing the information window draws in a frame, at screen coordinates.
struct ITEMINFODRAWOP {
    enum Kind : std::uint8_t { Text, Line, Frame };
    Kind kind = Text;
    std::string text;
    std::int32_t x = 0, y = 0;
    std::int32_t x1 = 0, y1 = 0;  // a line's end, a frame's width and height
    std::uint32_t argb = 0xFFFFFFFFu;
};

// What the window copied out of the item record that the sections read.
struct ITEMINFOFIELDS {
    std::uint16_t itemType = 0;
    std::uint8_t modBits = 0;
    std::array<float, 8> qualityFactors{};  // 0 damage, 2 aiming, 3 rate, 4 recoil, 5 range
    std::uint8_t activeAmmo = 255;
    std::int16_t damageOverride = 0;
    std::int32_t planTarget = 0;
    std::array<std::uint16_t, 8> ammoItems{};
    std::int32_t extraCount = 0;
};

namespace iteminfosections {
constexpr std::int32_t NoSection = 180;
constexpr std::int32_t NoDifference = -9999;
}  // namespace iteminfosections

// The section of the item's kind at the content origin (x0, y0); the height used below y0.
std::int32_t DrawItemInfoSection(std::vector<ITEMINFODRAWOP>& ops, const ITEMINFOFIELDS& item, std::int32_t x0,
                                 std::int32_t y0);

// Label at (x, y), value at x + 75, the difference (unless NoDifference) centred on x + 153.
void DrawLabelValueLine(std::vector<ITEMINFODRAWOP>& ops, std::uint16_t labelId, const std::string& value,
                        std::int32_t difference, std::int32_t x, std::int32_t y, std::uint32_t argb);
// One weapon statistic of the kind (1-7, 10-12) on a label-value line.
void DrawWeaponStatLine(std::vector<ITEMINFODRAWOP>& ops, const ITEMINFOFIELDS& item, std::uint16_t labelId,
                        std::int32_t kind, std::int32_t x, std::int32_t y);
// The damage row's instant and over-time lines from row *row on (283 + 12 row below y0).
void DrawDamageLines(std::vector<ITEMINFODRAWOP>& ops, std::int32_t x0, std::int32_t y0, std::int32_t* row,
                     float factor, float quality, std::int32_t damageId);
// The drug's modifier lines from (x, y); the number of lines drawn.
std::int32_t DrawModifierLines(std::vector<ITEMINFODRAWOP>& ops, std::int32_t drugId, std::int32_t x, std::int32_t y);

// The level a vehicle seat's tech level asks of sub-skill 13.
std::int32_t VehicleSeatLevel(std::int32_t techLevel);
// The damage factor of a weapon Type from the gameplay settings (1 without one).
float WeaponTypeDamageFactor(std::int32_t weaponType);
