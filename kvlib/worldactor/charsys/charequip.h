// Worn implants and armour: which gear slots they take, the modifiers they give while
// worn, and the item requirements every use of an item asks. The operations are
// FULLCHARSYSTEM's (fullcharsystem.h, the equipment block).
#pragma once

#include <cstdint>

struct HOSTCONTEXT;

namespace charequip {
constexpr std::int32_t FirstImplantSlot = 26;
constexpr std::int32_t LastImplantSlot = 38;
constexpr std::int32_t FirstArmourSlot = 39;
constexpr std::int32_t LastArmourSlot = 46;
constexpr std::int32_t BodyArmourSlot = 39;  // types 7 and 8; refreshes the special slot too
constexpr std::int32_t SpecialArmourSlot = 46;
constexpr std::uint16_t FreeImplantType = 2300;   // usable without requirements
constexpr std::uint16_t UncheckedListType = 2310;  // a requirement list it never checks
constexpr std::int32_t ItemTypeWeapon = 1;
constexpr std::int32_t ItemTypeImplant = 4;
constexpr std::int32_t ItemTypeArmour = 9;
constexpr std::int32_t GameModeRestricted = 3;
constexpr std::uint16_t SpecialArmourStat = 3503;
constexpr std::int32_t TextGroup = 6;
constexpr std::int32_t TextSlotTaken = 30;
constexpr std::int32_t TextNotUsable = 31;
constexpr std::uint16_t SoundEquip = 3;
constexpr std::uint16_t SoundModOn = 1;
constexpr std::uint16_t SoundModOff = 2;
constexpr float SoundRange = 300.0f;

// The gear slot armour of the type goes to; -1 for a type outside 1-9.
std::int32_t ArmourSlotForType(std::int32_t type);
// Plays a character sound (equipping, weapon mods) into the world, effects on only.
void PlayCharSound(HOSTCONTEXT* context, std::uint16_t soundId);
// A modifier value strictly between -1 and 1 (other than 0) forced to magnitude 1.
float ForceWholeValue(float value);
}  // namespace charequip
