// The interface's colour set: every named RGBA colour the HUD draws with, read from the
// colour file ".\ini\ifacecolor.ini" (section "DEFAULT" first, a theme "USER%d" over it).
// Colours are four floats r, g, b, a on the scale 0..255, as GFXUTIL takes them.
#pragma once

#include <cstdint>

// One colour; converts to the float pointer the 2D layer and the font bitmaps take.
struct IFACECOLOR {
    float c[4] = {255.0f, 255.0f, 255.0f, 255.0f};

    operator const float*() const { return c; }
    operator float*() { return c; }
    float R() const { return c[0]; }
    float G() const { return c[1]; }
    float B() const { return c[2]; }
    float A() const { return c[3]; }
    // 0xAARRGGBB, each channel clamped to 0..255 and truncated.
    std::uint32_t Packed() const;
};

// 0xAARRGGBB of four floats, each clamped to 0..255 (NaN reads 0) and truncated.
std::uint32_t PackIFACEColor(const float* rgba);

struct IFACECOLORSET {
    static constexpr const char* ColorFile = ".\\ini\\ifacecolor.ini";
    static constexpr std::int32_t HealEffectId = 4004;

    IFACECOLOR Default;
    IFACECOLOR DefaultText;
    IFACECOLOR DefaultButton, DarkText, DefaultTextEffect;
    IFACECOLOR SysMessages, GameMessages;
    IFACECOLOR ZoneChat, LocalChat, ClanChat, TeamChat, DirectChat, CustomChat;
    IFACECOLOR Player, PlayerNoPK;
    IFACECOLOR CharSysWarning, CharSysBonus, CharSysCritical;
    IFACECOLOR ContextActive, ContextNoActive, ContextDisabled;
    IFACECOLOR HighlightText, HighlightBackground;
    IFACECOLOR Item, ItemDisabled, ItemNotUsable;
    IFACECOLOR GoodSpiritlight, NeutralSpiritlight, BadSpiritlight;
    IFACECOLOR FWGoodSympathy, FWNeutralSympathy, FWBadSympathy;
    IFACECOLOR BBGoodSL, BBNeutralSL, BBBadSL, BBGoodFS, BBNeutralFS, BBBadFS;
    IFACECOLOR BBCombatLevelVeryLow, BBCombatLevelEqual, BBCombatLevelHigher, BBCombatLevelVeryHigh, BBClanMate;
    std::int32_t DamageAnimationFlags = 0;
    // Damage numbers by damage type 0..9.
    IFACECOLOR Damage, DamageForce, DamagePiercing, DamageFire, DamageEnergy, DamageXray, DamagePoison, DamagePsi,
        DamageUnused, DamageVehicle;
    IFACECOLOR Heal, Missed;
    IFACECOLOR GoodHealth, MediumHealth, BadHealth;
    // One per faction.
    IFACECOLOR CityAdmin, OpalEstates, Next, VertexTechnologies, BioTech, NovaPharma, HiredBlades, RiptideSyndicate,
        JadeSerpent, VessanSect, AshenWings, DuskGuardian, Kelvara, DoV;
    IFACECOLOR Crosshair, AimingArrow;
    // The drone HUD.
    IFACECOLOR DroneBase, FullEnergy, MediumEnergy, LowEnergy, DroneCrosshairCore, DroneCrosshair, DroneHudChatBG;

    // Derived on every load; no key sets them.
    IFACECOLOR Black{{0.0f, 0.0f, 0.0f, 255.0f}};
    IFACECOLOR White{{255.0f, 255.0f, 255.0f, 255.0f}};
    IFACECOLOR Grey{{96.0f, 96.0f, 96.0f, 255.0f}};
    IFACECOLOR Red{{255.0f, 0.0f, 0.0f, 255.0f}};
    IFACECOLOR DimmedText;   // DefaultText x 55 / 255
    IFACECOLOR BrightText;   // DefaultText x 247 / 255
    IFACECOLOR BrightText2;  // the same again

    // The colour of a damage or effect number: "Heal" for the heal effect and for a
    // type past 9; only the type's low byte counts.
    const IFACECOLOR& GetDamageTypeColor(std::int32_t damageType, std::int32_t effectId) const;
};

// Loads a section of the colour file into the set; "DEFAULT" first makes every keyed
// colour white. A missing file, section or key, or a value of fewer than four numbers,
// keeps what the colour had. Numbers are clamped to 0..255; "engine.srgb" on converts
// r, g and b to linear. Always true.
bool LoadIFACEColorSet(IFACECOLORSET* set, const char* section);
bool LoadDefaultIFACEColorSet(IFACECOLORSET* set);

// The one colour set of the interface, owned by the HUD root (tests set their own); null
// while there is none.
IFACECOLORSET* GetIFACEColorSet();
void SetIFACEColorSet(IFACECOLORSET* set);
