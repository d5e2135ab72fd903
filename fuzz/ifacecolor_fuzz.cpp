// The interface's colour file "ini\ifacecolor.ini" as the HUD loads it: "DEFAULT", then the
// theme section named on the input's second part (first byte '1' turns engine.srgb on,
// the rest is the section, "USER1" when absent). Every colour channel ends in 0..255 (no
// NaN), the derived colours follow DefaultText, and the packed forms agree with them.
#include <cmath>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "host/configmanager.h"
#include "iface/ifacecolorset.h"

namespace {

// Forms a pointer to member, not an address, so the table below needs no set to exist and can be
// applied to whichever set is being checked.
#define IFACECOLOR_FUZZ_KEY(name) &IFACECOLORSET::name
// This list is kept by hand: a colour field added to the set is covered by the channel and packing
// checks only once it is named here too.
constexpr IFACECOLOR IFACECOLORSET::*ifacecolor_fuzz_All[] = {
    IFACECOLOR_FUZZ_KEY(Default), IFACECOLOR_FUZZ_KEY(DefaultText), IFACECOLOR_FUZZ_KEY(DefaultButton),
    IFACECOLOR_FUZZ_KEY(DarkText), IFACECOLOR_FUZZ_KEY(DefaultTextEffect), IFACECOLOR_FUZZ_KEY(SysMessages),
    IFACECOLOR_FUZZ_KEY(GameMessages), IFACECOLOR_FUZZ_KEY(ZoneChat), IFACECOLOR_FUZZ_KEY(LocalChat),
    IFACECOLOR_FUZZ_KEY(ClanChat), IFACECOLOR_FUZZ_KEY(TeamChat), IFACECOLOR_FUZZ_KEY(DirectChat),
    IFACECOLOR_FUZZ_KEY(CustomChat), IFACECOLOR_FUZZ_KEY(Player), IFACECOLOR_FUZZ_KEY(PlayerNoPK),
    IFACECOLOR_FUZZ_KEY(CharSysWarning), IFACECOLOR_FUZZ_KEY(CharSysBonus), IFACECOLOR_FUZZ_KEY(CharSysCritical),
    IFACECOLOR_FUZZ_KEY(ContextActive), IFACECOLOR_FUZZ_KEY(ContextNoActive), IFACECOLOR_FUZZ_KEY(ContextDisabled),
    IFACECOLOR_FUZZ_KEY(HighlightText), IFACECOLOR_FUZZ_KEY(HighlightBackground), IFACECOLOR_FUZZ_KEY(Item),
    IFACECOLOR_FUZZ_KEY(ItemDisabled), IFACECOLOR_FUZZ_KEY(ItemNotUsable), IFACECOLOR_FUZZ_KEY(GoodSpiritlight),
    IFACECOLOR_FUZZ_KEY(NeutralSpiritlight), IFACECOLOR_FUZZ_KEY(BadSpiritlight), IFACECOLOR_FUZZ_KEY(FWGoodSympathy),
    IFACECOLOR_FUZZ_KEY(FWNeutralSympathy), IFACECOLOR_FUZZ_KEY(FWBadSympathy), IFACECOLOR_FUZZ_KEY(BBGoodSL),
    IFACECOLOR_FUZZ_KEY(BBNeutralSL), IFACECOLOR_FUZZ_KEY(BBBadSL), IFACECOLOR_FUZZ_KEY(BBGoodFS),
    IFACECOLOR_FUZZ_KEY(BBNeutralFS), IFACECOLOR_FUZZ_KEY(BBBadFS), IFACECOLOR_FUZZ_KEY(BBCombatLevelVeryLow),
    IFACECOLOR_FUZZ_KEY(BBCombatLevelEqual), IFACECOLOR_FUZZ_KEY(BBCombatLevelHigher),
    IFACECOLOR_FUZZ_KEY(BBCombatLevelVeryHigh), IFACECOLOR_FUZZ_KEY(BBClanMate), IFACECOLOR_FUZZ_KEY(Damage),
    IFACECOLOR_FUZZ_KEY(DamageForce), IFACECOLOR_FUZZ_KEY(DamagePiercing), IFACECOLOR_FUZZ_KEY(DamageFire),
    IFACECOLOR_FUZZ_KEY(DamageEnergy), IFACECOLOR_FUZZ_KEY(DamageXray), IFACECOLOR_FUZZ_KEY(DamagePoison),
    IFACECOLOR_FUZZ_KEY(DamagePsi), IFACECOLOR_FUZZ_KEY(DamageUnused), IFACECOLOR_FUZZ_KEY(DamageVehicle),
    IFACECOLOR_FUZZ_KEY(Heal), IFACECOLOR_FUZZ_KEY(Missed), IFACECOLOR_FUZZ_KEY(GoodHealth),
    IFACECOLOR_FUZZ_KEY(MediumHealth), IFACECOLOR_FUZZ_KEY(BadHealth), IFACECOLOR_FUZZ_KEY(CityAdmin),
    IFACECOLOR_FUZZ_KEY(OpalEstates), IFACECOLOR_FUZZ_KEY(Next), IFACECOLOR_FUZZ_KEY(VertexTechnologies),
    IFACECOLOR_FUZZ_KEY(BioTech), IFACECOLOR_FUZZ_KEY(NovaPharma), IFACECOLOR_FUZZ_KEY(HiredBlades),
    IFACECOLOR_FUZZ_KEY(RiptideSyndicate), IFACECOLOR_FUZZ_KEY(JadeSerpent), IFACECOLOR_FUZZ_KEY(VessanSect),
    IFACECOLOR_FUZZ_KEY(AshenWings), IFACECOLOR_FUZZ_KEY(DuskGuardian), IFACECOLOR_FUZZ_KEY(Kelvara),
    IFACECOLOR_FUZZ_KEY(DoV), IFACECOLOR_FUZZ_KEY(Crosshair), IFACECOLOR_FUZZ_KEY(AimingArrow),
    IFACECOLOR_FUZZ_KEY(DroneBase), IFACECOLOR_FUZZ_KEY(FullEnergy), IFACECOLOR_FUZZ_KEY(MediumEnergy),
    IFACECOLOR_FUZZ_KEY(LowEnergy), IFACECOLOR_FUZZ_KEY(DroneCrosshairCore), IFACECOLOR_FUZZ_KEY(DroneCrosshair),
    IFACECOLOR_FUZZ_KEY(DroneHudChatBG), IFACECOLOR_FUZZ_KEY(Black), IFACECOLOR_FUZZ_KEY(White),
    IFACECOLOR_FUZZ_KEY(Grey), IFACECOLOR_FUZZ_KEY(Red), IFACECOLOR_FUZZ_KEY(DimmedText),
    IFACECOLOR_FUZZ_KEY(BrightText), IFACECOLOR_FUZZ_KEY(BrightText2)};
#undef IFACECOLOR_FUZZ_KEY

// The absolute tolerance absorbs float rounding when a scaled channel is computed in a different
// order. A NaN on either side makes the comparison false, so it never counts as near.
bool Near(float a, float b) { return std::fabs(a - b) < 0.01f; }

// Runs once after the defaults and again after the theme, so every rule here has to hold for both
// states of the set.
void CheckSet(const IFACECOLORSET& set) {
    for (auto member : ifacecolor_fuzz_All) {
        const IFACECOLOR& colour = set.*member;
        // A NaN fails both comparisons, so no separate test is needed. The range is checked ahead
        // of the casts below because converting a float that does not fit the integer type is
        // undefined.
        for (float channel : colour.c) FUZZ_CHECK(channel >= 0.0f && channel <= 255.0f);
        const std::uint32_t packed = colour.Packed();
        // Alpha sits in the top byte and red in the next. The casts drop the fraction, so packing
        // must truncate, not round: alpha 128 with red 64.5 has to start 0x8040.
        FUZZ_CHECK((packed >> 24) == static_cast<std::uint32_t>(colour.A()));
        FUZZ_CHECK(((packed >> 16) & 0xFF) == static_cast<std::uint32_t>(colour.R()));
    }
    for (int i = 0; i < 3; ++i) {
        // A DefaultText channel of 100 gives about 21.57 here and 96.86 for BrightText. Only the
        // first three channels are tied to DefaultText.
        FUZZ_CHECK(Near(set.DimmedText.c[i], set.DefaultText.c[i] * 55.0f / 255.0f));
        FUZZ_CHECK(Near(set.BrightText.c[i], set.DefaultText.c[i] * 247.0f / 255.0f));
    }
    FUZZ_CHECK(set.BrightText2.Packed() == set.BrightText.Packed());
    // Both are opaque constants. As this also runs after the theme load, nothing in the file may
    // change them.
    FUZZ_CHECK(set.Black.Packed() == 0xFF000000u && set.White.Packed() == 0xFFFFFFFFu);
    // The range starts below zero on purpose: the lookup must hand back a readable colour for a
    // negative type as well.
    for (int type = -2; type < 12; ++type) {
        const IFACECOLOR& c = set.GetDamageTypeColor(type, 0);
        FUZZ_CHECK(c.R() >= 0.0f && c.R() <= 255.0f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    const auto parts = fuzz::Split(fuzz::Bytes(data, size), "\n%%\n", 2);
    fuzz::WriteFile("ini/ifacecolor.ini", parts[0]);
    // The 40 bytes include the switch byte, which leaves at most 39 for the section name.
    std::string theme = parts.size() > 1 ? fuzz::Text(parts[1].substr(0, 40)) : std::string();
    const bool srgb = !theme.empty() && theme[0] == '1';
    // The first byte goes whatever it is, after the switch was read from it: "1USER2" gives sRGB
    // on with "USER2", "0USER2" gives it off, and a lone "1" gives it on with the fallback
    // section.
    if (!theme.empty()) theme.erase(0, 1);
    if (theme.empty()) theme = "USER1";
    // Written on every run, 0 as well as 1, because libFuzzer calls this function repeatedly in
    // one process and a leftover setting would make results depend on earlier inputs.
    GetConfigManager()->Find("engine.srgb")->SetInt(srgb ? 1 : 0);

    IFACECOLORSET set;
    FUZZ_CHECK(LoadDefaultIFACEColorSet(&set));
    CheckSet(set);
    // Loads into the set that already holds the defaults. The name comes from the input and may
    // match no section in the file, yet the load must still report success.
    FUZZ_CHECK(LoadIFACEColorSet(&set, theme.c_str()));
    CheckSet(set);
    return 0;
}
