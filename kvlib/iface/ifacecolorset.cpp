/*
 * Fills a colour set from one section of the colour file and packs colours into 32-bit values. Two
 * tables pair key names with members, and the loader walks the first, reads the animation flags,
 * then walks the second. Each value passes through a number parser that clamps it and, when the
 * sRGB setting is on, through a conversion to linear. Derived colours come last because they are
 * computed from a colour just read. One global pointer hands the current set to the rest of the
 * interface.
 */
#include "iface/ifacecolorset.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/configmanager.h"
#include "platform/win32/profile.h"

namespace {

// A plain pointer with no ownership here: replacing it frees nothing, so whoever sets it must
// clear it before destroying the set.
IFACECOLORSET* g_ifacecolorset_Current = nullptr;

// Values are read into 64 characters, as the file's own writer expects.
constexpr DWORD ifacecolorset_ValueSize = 64;

// Ties a key in the file to a member of the set. The macro below builds both from one word, so
// renaming a member also renames the key looked up in the file.
struct ifacecolorset_Key {
    const char* name;
    IFACECOLOR IFACECOLORSET::*colour;
};

// The colours in the order the file is read; "DamageAnimationFlags" sits after "Missed".
#define IFACECOLORSET_KEY(name) {#name, &IFACECOLORSET::name}
constexpr ifacecolorset_Key ifacecolorset_BeforeFlags[] = {
    IFACECOLORSET_KEY(Default),           IFACECOLORSET_KEY(DefaultText),
    IFACECOLORSET_KEY(DefaultButton),     IFACECOLORSET_KEY(DarkText),
    IFACECOLORSET_KEY(DefaultTextEffect), IFACECOLORSET_KEY(SysMessages),
    IFACECOLORSET_KEY(GameMessages),      IFACECOLORSET_KEY(ZoneChat),
    IFACECOLORSET_KEY(LocalChat),         IFACECOLORSET_KEY(ClanChat),
    IFACECOLORSET_KEY(TeamChat),          IFACECOLORSET_KEY(DirectChat),
    IFACECOLORSET_KEY(CustomChat),        IFACECOLORSET_KEY(Player),
    IFACECOLORSET_KEY(PlayerNoPK),        IFACECOLORSET_KEY(CharSysWarning),
    IFACECOLORSET_KEY(CharSysBonus),      IFACECOLORSET_KEY(CharSysCritical),
    IFACECOLORSET_KEY(ContextActive),     IFACECOLORSET_KEY(ContextNoActive),
    IFACECOLORSET_KEY(ContextDisabled),   IFACECOLORSET_KEY(HighlightText),
    IFACECOLORSET_KEY(HighlightBackground), IFACECOLORSET_KEY(Item),
    IFACECOLORSET_KEY(ItemDisabled),      IFACECOLORSET_KEY(ItemNotUsable),
    IFACECOLORSET_KEY(GoodSpiritlight),   IFACECOLORSET_KEY(NeutralSpiritlight),
    IFACECOLORSET_KEY(BadSpiritlight),    IFACECOLORSET_KEY(Missed),
};
// A colour member listed in neither table is not read from the file, so a new colour needs an
// entry here or above.
constexpr ifacecolorset_Key ifacecolorset_AfterFlags[] = {
    IFACECOLORSET_KEY(Damage),
    IFACECOLORSET_KEY(DamageForce),
    IFACECOLORSET_KEY(DamagePiercing),
    IFACECOLORSET_KEY(DamageFire),
    IFACECOLORSET_KEY(DamageEnergy),
    IFACECOLORSET_KEY(DamageXray),
    IFACECOLORSET_KEY(DamagePoison),
    IFACECOLORSET_KEY(DamagePsi),
    IFACECOLORSET_KEY(DamageUnused),
    IFACECOLORSET_KEY(DamageVehicle),
    IFACECOLORSET_KEY(Heal),
    IFACECOLORSET_KEY(GoodHealth),
    IFACECOLORSET_KEY(MediumHealth),
    IFACECOLORSET_KEY(BadHealth),
    IFACECOLORSET_KEY(FWBadSympathy),
    IFACECOLORSET_KEY(FWNeutralSympathy),
    IFACECOLORSET_KEY(FWGoodSympathy),
    IFACECOLORSET_KEY(BBGoodSL),
    IFACECOLORSET_KEY(BBNeutralSL),
    IFACECOLORSET_KEY(BBBadSL),
    IFACECOLORSET_KEY(BBGoodFS),
    IFACECOLORSET_KEY(BBNeutralFS),
    IFACECOLORSET_KEY(BBBadFS),
    IFACECOLORSET_KEY(BBCombatLevelVeryLow),
    IFACECOLORSET_KEY(BBCombatLevelEqual),
    IFACECOLORSET_KEY(BBCombatLevelHigher),
    IFACECOLORSET_KEY(BBCombatLevelVeryHigh),
    IFACECOLORSET_KEY(BBClanMate),
    IFACECOLORSET_KEY(CityAdmin),
    IFACECOLORSET_KEY(OpalEstates),
    IFACECOLORSET_KEY(Next),
    IFACECOLORSET_KEY(VertexTechnologies),
    IFACECOLORSET_KEY(BioTech),
    IFACECOLORSET_KEY(NovaPharma),
    IFACECOLORSET_KEY(HiredBlades),
    IFACECOLORSET_KEY(RiptideSyndicate),
    IFACECOLORSET_KEY(JadeSerpent),
    IFACECOLORSET_KEY(VessanSect),
    IFACECOLORSET_KEY(AshenWings),
    IFACECOLORSET_KEY(DuskGuardian),
    IFACECOLORSET_KEY(Kelvara),
    IFACECOLORSET_KEY(DoV),
    IFACECOLORSET_KEY(Crosshair),
    IFACECOLORSET_KEY(AimingArrow),
    IFACECOLORSET_KEY(DroneBase),
    IFACECOLORSET_KEY(FullEnergy),
    IFACECOLORSET_KEY(MediumEnergy),
    IFACECOLORSET_KEY(LowEnergy),
    IFACECOLORSET_KEY(DroneCrosshairCore),
    IFACECOLORSET_KEY(DroneCrosshair),
    IFACECOLORSET_KEY(DroneHudChatBG),
};
#undef IFACECOLORSET_KEY

// The negated test is what catches NaN, for which each comparison is false. It has to go, since
// converting NaN to an integer is undefined.
float ifacecolorset_Clamp(float v) {
    if (!(v >= 0.0f)) return 0.0f;  // NaN too
    return v > 255.0f ? 255.0f : v;
}

// Up to four decimal numbers separated by blanks, as "%d %d %d %d" reads them; each
// clamped to 0..255, since the file is outside input and the colours are packed into
// bytes later. Answers how many were read.
int ifacecolorset_ParseNumbers(const char* text, long (&out)[4]) {
    int count = 0;
    const char* at = text;
    // Parsing stops at the first thing that is not a number, so "255,128,0,255" yields one number
    // because of the comma. "300 -5 128 255" yields four: 255, 0, 128, 255.
    while (count < 4) {
        char* end = nullptr;
        const long v = std::strtol(at, &end, 10);
        if (end == at) break;
        out[count++] = v < 0 ? 0 : (v > 255 ? 255 : v);
        at = end;
    }
    return count;
}

// C notation (decimal, 0x hexadecimal, 0 octal), what strtol makes of it; garbage reads 0
// and values past 32 bits stop at the 32-bit bounds.
std::int32_t ifacecolorset_ParseFlags(const char* text) {
    // The wide type leaves room to see an overflow before narrowing: "0xFFFFFFFF" reads as
    // 4294967295 and becomes 2147483647, not -1.
    const long long v = std::strtoll(text, nullptr, 0);
    if (v < INT32_MIN) return INT32_MIN;
    if (v > INT32_MAX) return INT32_MAX;
    return static_cast<std::int32_t>(v);
}

// A missing configuration manager or setting counts as off.
bool ifacecolorset_SrgbOn() {
    ConfigManagerImpl* config = GetConfigManager();
    Kv::IConfig* setting = config ? config->Find("engine.srgb") : nullptr;
    return setting && *setting->GetValueBool();
}

// Applies a 2.2 power curve on the 0..255 scale. 0 and 255 stay put, while 128 drops to about 56.
float ifacecolorset_Linear(long v) { return 255.0f * std::pow(static_cast<float>(v) / 255.0f, 2.2f); }

// The fallback "0" parses as a single number, so an absent key takes the same early return as a
// short value and the colour is left untouched. Alpha is copied without the linear conversion,
// since it is not a light intensity.
void ifacecolorset_ReadColour(const char* section, const char* key, bool srgb, IFACECOLOR& colour) {
    char value[ifacecolorset_ValueSize] = {};
    GetPrivateProfileStringA(section, key, "0", value, sizeof value, IFACECOLORSET::ColorFile);
    long n[4] = {};
    if (ifacecolorset_ParseNumbers(value, n) < 4) return;
    for (int i = 0; i < 3; ++i) colour.c[i] = srgb ? ifacecolorset_Linear(n[i]) : static_cast<float>(n[i]);
    colour.c[3] = static_cast<float>(n[3]);
}

// The factor is on the 0..255 scale too: a channel of 200 with factor 55 becomes about 43. The
// result is opaque whatever alpha the source has.
void ifacecolorset_Scaled(const IFACECOLOR& from, float factor, IFACECOLOR& to) {
    for (int i = 0; i < 3; ++i) to.c[i] = from.c[i] * factor / 255.0f;
    to.c[3] = 255.0f;
}

}  // namespace

// A null pointer packs as opaque white. Otherwise {255, 128, 0, 255} gives 0xFFFF8000, alpha in
// the top byte.
std::uint32_t PackIFACEColor(const float* rgba) {
    if (!rgba) return 0xFFFFFFFFu;
    const auto byte = [](float v) { return static_cast<std::uint32_t>(ifacecolorset_Clamp(v)); };
    return byte(rgba[3]) << 24 | byte(rgba[0]) << 16 | byte(rgba[1]) << 8 | byte(rgba[2]);
}

std::uint32_t IFACECOLOR::Packed() const { return PackIFACEColor(c); }

const IFACECOLOR& IFACECOLORSET::GetDamageTypeColor(std::int32_t damageType, std::int32_t effectId) const {
    // The heal effect is tested first, so it wins over the damage type.
    if (effectId == HealEffectId) return Heal;
    static constexpr IFACECOLOR IFACECOLORSET::*byType[] = {
        &IFACECOLORSET::Damage,     &IFACECOLORSET::DamageForce,  &IFACECOLORSET::DamagePiercing,
        &IFACECOLORSET::DamageFire, &IFACECOLORSET::DamageEnergy, &IFACECOLORSET::DamageXray,
        &IFACECOLORSET::DamagePoison, &IFACECOLORSET::DamagePsi,  &IFACECOLORSET::DamageUnused,
        &IFACECOLORSET::DamageVehicle};
    // Masking first keeps the index unsigned and small: 0x103 becomes 3 and picks DamageFire,
    // while -1 becomes 255, lies past the table and falls to Heal.
    const unsigned type = static_cast<std::uint32_t>(damageType) & 0xFFu;
    return type < std::size(byType) ? this->*byType[type] : Heal;
}

bool LoadIFACEColorSet(IFACECOLORSET* set, const char* section) {
    if (!set || !section) return true;
    // The name must match exactly, in upper case, for the reset to white. Other sections are laid
    // over whatever the set already holds, so the default section has to be loaded first.
    const bool isDefault = std::strcmp(section, "DEFAULT") == 0;
    const bool srgb = ifacecolorset_SrgbOn();
    auto read = [&](const ifacecolorset_Key& key) {
        IFACECOLOR& colour = set->*key.colour;
        if (isDefault) colour = IFACECOLOR{};
        ifacecolorset_ReadColour(section, key.name, srgb, colour);
    };
    for (const ifacecolorset_Key& key : ifacecolorset_BeforeFlags) read(key);
    char flags[ifacecolorset_ValueSize] = {};
    GetPrivateProfileStringA(section, "DamageAnimationFlags", "0", flags, sizeof flags, IFACECOLORSET::ColorFile);
    // The flags do not keep an earlier value as colours do: a section without this key sets them
    // to 0.
    set->DamageAnimationFlags = ifacecolorset_ParseFlags(flags);
    for (const ifacecolorset_Key& key : ifacecolorset_AfterFlags) read(key);

    set->Black = IFACECOLOR{{0.0f, 0.0f, 0.0f, 255.0f}};
    set->White = IFACECOLOR{{255.0f, 255.0f, 255.0f, 255.0f}};
    set->Grey = IFACECOLOR{{96.0f, 96.0f, 96.0f, 255.0f}};
    set->Red = IFACECOLOR{{255.0f, 0.0f, 0.0f, 255.0f}};
    // Must follow the tables, since it scales the DefaultText just loaded. That colour is already
    // linear when sRGB is on.
    ifacecolorset_Scaled(set->DefaultText, 55.0f, set->DimmedText);
    ifacecolorset_Scaled(set->DefaultText, 247.0f, set->BrightText);
    set->BrightText2 = set->BrightText;
    return true;
}

bool LoadDefaultIFACEColorSet(IFACECOLORSET* set) { return LoadIFACEColorSet(set, "DEFAULT"); }

IFACECOLORSET* GetIFACEColorSet() { return g_ifacecolorset_Current; }
void SetIFACEColorSet(IFACECOLORSET* set) { g_ifacecolorset_Current = set; }
