// The colour set read from a real ".\ini\ifacecolor.ini" through the profile calls: the
// DEFAULT rule, themes over it, the sRGB conversion, bad numbers, the derived colours,
// the damage colours and the shipped sample file.
#include "iface/ifacecolorset.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <string>
#include <vector>

#include "host/configmanager.h"
#include "platform/win32/profile.h"
#include "tests/support/inifolder.h"

namespace {

using Rgba = std::array<float, 4>;

// Gives each test its own ini folder and puts engine.srgb back afterwards. That setting is reached
// through the config manager rather than owned by the fixture, so a test that switches it would
// otherwise leave its choice to the tests that run later.
class IfaceColorSetTest : public ::testing::Test {
protected:
    // Saved as text and restored as text, so TearDown brings back the setting's exact earlier
    // wording and not just an equivalent 0 or 1.
    void SetUp() override { savedSrgb_ = *Srgb()->GetValueText(); }
    void TearDown() override { Srgb()->SetText(savedSrgb_); }

    // The result is dereferenced unchecked by the other helpers, so engine.srgb has to be
    // registered before a test of this fixture starts.
    static Kv::IConfig* Srgb() { return GetConfigManager()->Find("engine.srgb"); }
    static void SetSrgb(bool on) { Srgb()->SetInt(on ? 1 : 0); }

    // Writes the file first, then applies the sections in the given order to one fresh set, so
    // later sections layer over earlier ones. Each load is expected to return true, even for a
    // section the file lacks, such as USER7 below. The engine.srgb value in force during this call
    // decides the conversion, so it has to be set beforehand.
    IFACECOLORSET Load(const std::string& ini, const std::vector<const char*>& sections) {
        folder_.WriteColorIni(ini);
        IFACECOLORSET set;
        for (const char* section : sections) EXPECT_TRUE(LoadIFACEColorSet(&set, section));
        return set;
    }

    // gtest builds a new fixture for each test, so this folder starts anew too; the test without a
    // file depends on that.
    testfiles::IniFolder folder_;
    std::string savedSrgb_;
};

void ExpectColour(const IFACECOLOR& got, const Rgba& want, const std::string& what) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got.c[i], want[i], 0.01f) << what << " channel " << i;
}

// One row of the table: the file's text, the sections applied in order, and the one colour to
// check afterwards.
struct ColourCase {
    const char* what;
    const char* ini;
    bool srgb;
    std::vector<const char*> sections;
    // A pointer to member, so a single loop can check a different colour in each row.
    IFACECOLOR IFACECOLORSET::*field;
    // Channels on the file's own 0 to 255 scale, after clamping, conversion and derivation.
    Rgba expected;
};

TEST_F(IfaceColorSetTest, ColoursFollowTheFileRules) {
    // The sRGB rows use a plain power of 2.2: 255 * (128 / 255)^2.2 is 55.98, while the piecewise
    // sRGB curve would give 55.04 and fail. Dimmed text is DefaultText times 55 / 255, so 150
    // becomes 32.35; bright text is DefaultText times 247 / 255, so 150 becomes 145.29. Derived
    // alpha is 255 even when DefaultText has 10. A value with fewer than four readable numbers is
    // dropped whole, leaving the colour it would have replaced.
    const ColourCase cases[] = {
        {"DEFAULT without the key is white", "[DEFAULT]\nDefault=1 2 3 4\n", false, {"DEFAULT"},
         &IFACECOLORSET::Item, {255, 255, 255, 255}},
        {"a user set without the key keeps DEFAULT's", "[DEFAULT]\nItem=10 20 30 40\n[USER1]\nDefault=1 1 1 1\n",
         false, {"DEFAULT", "USER1"}, &IFACECOLORSET::Item, {10, 20, 30, 40}},
        {"a user set's key replaces DEFAULT's", "[DEFAULT]\nItem=10 20 30 40\n[USER1]\nItem=50 60 70 80\n", false,
         {"DEFAULT", "USER1"}, &IFACECOLORSET::Item, {50, 60, 70, 80}},
        {"DEFAULT again undoes the theme", "[DEFAULT]\nItem=10 20 30 40\n[USER1]\nItem=50 60 70 80\n", false,
         {"DEFAULT", "USER1", "DEFAULT"}, &IFACECOLORSET::Item, {10, 20, 30, 40}},
        {"a missing theme section changes nothing", "[DEFAULT]\nHeal=1 2 3 4\n", false, {"DEFAULT", "USER7"},
         &IFACECOLORSET::Heal, {1, 2, 3, 4}},
        {"sRGB off takes the numbers as they are", "[DEFAULT]\nDefault=255 128 0 200\n", false, {"DEFAULT"},
         &IFACECOLORSET::Default, {255, 128, 0, 200}},
        {"sRGB on linearises r, g and b, not a", "[DEFAULT]\nDefault=255 128 0 200\n", true, {"DEFAULT"},
         &IFACECOLORSET::Default, {255, 55.98f, 0, 200}},
        {"three numbers keep white", "[DEFAULT]\nDefault=12 34 56\n", false, {"DEFAULT"}, &IFACECOLORSET::Default,
         {255, 255, 255, 255}},
        {"three numbers in a theme keep DEFAULT's", "[DEFAULT]\nDefault=1 2 3 4\n[USER1]\nDefault=12 34 56\n",
         false, {"DEFAULT", "USER1"}, &IFACECOLORSET::Default, {1, 2, 3, 4}},
        {"letters keep the colour", "[DEFAULT]\nDefault=1 2 3 4\n[USER1]\nDefault=red\n", false,
         {"DEFAULT", "USER1"}, &IFACECOLORSET::Default, {1, 2, 3, 4}},
        {"a comma stops the numbers", "[DEFAULT]\nDefault=10,20,30,40\n", false, {"DEFAULT"},
         &IFACECOLORSET::Default, {255, 255, 255, 255}},
        {"negative and huge numbers are clamped", "[DEFAULT]\nDefault=-20 999 128 300\n", false, {"DEFAULT"},
         &IFACECOLORSET::Default, {0, 255, 128, 255}},
        {"clamped before the sRGB conversion", "[DEFAULT]\nDefault=-20 999 128 -1\n", true, {"DEFAULT"},
         &IFACECOLORSET::Default, {0, 255, 55.98f, 0}},
        {"numbers past 64 bits are clamped", "[DEFAULT]\nDefault=99999999999999999999999 -99999999999999999999 7 8\n",
         false, {"DEFAULT"}, &IFACECOLORSET::Default, {255, 0, 7, 8}},
        {"only 63 characters are read", "[DEFAULT]\nDefault=1 2 3                                                             4\n",
         false, {"DEFAULT"}, &IFACECOLORSET::Default, {255, 255, 255, 255}},
        {"the last key of the read order", "[DEFAULT]\nDroneHudChatBG=0 20 40 160\n", false, {"DEFAULT"},
         &IFACECOLORSET::DroneHudChatBG, {0, 20, 40, 160}},
        {"dimmed text from DefaultText", "[DEFAULT]\nDefaultText=100 150 200 255\n", false, {"DEFAULT"},
         &IFACECOLORSET::DimmedText, {21.57f, 32.35f, 43.14f, 255}},
        {"bright text from DefaultText", "[DEFAULT]\nDefaultText=100 150 200 255\n", false, {"DEFAULT"},
         &IFACECOLORSET::BrightText, {96.86f, 145.29f, 193.73f, 255}},
        {"the second bright text", "[DEFAULT]\nDefaultText=100 150 200 10\n", false, {"DEFAULT"},
         &IFACECOLORSET::BrightText2, {96.86f, 145.29f, 193.73f, 255}},
        {"derived text follows the theme", "[DEFAULT]\nDefaultText=100 150 200 255\n[USER1]\nDefaultText=255 0 0 255\n",
         false, {"DEFAULT", "USER1"}, &IFACECOLORSET::DimmedText, {55, 0, 0, 255}},
        {"derived grey", "[DEFAULT]\n", false, {"DEFAULT"}, &IFACECOLORSET::Grey, {96, 96, 96, 255}},
        {"derived black", "[DEFAULT]\n", false, {"DEFAULT"}, &IFACECOLORSET::Black, {0, 0, 0, 255}},
    };
    for (const ColourCase& c : cases) {
        // Has to come before Load, because the conversion is applied while the file is read and
        // not when a colour is used.
        SetSrgb(c.srgb);
        const IFACECOLORSET set = Load(c.ini, c.sections);
        ExpectColour(set.*c.field, c.expected, c.what);
    }
}

// Loads the same set twice from an unchanged file. The second load must give the raw 128 again,
// which shows that channels are taken anew from the file and that the setting is not remembered
// from the first load.
TEST_F(IfaceColorSetTest, SrgbIsReadAtEachLoad) {
    folder_.WriteColorIni("[DEFAULT]\nDefault=255 128 0 200\n");
    IFACECOLORSET set;
    SetSrgb(true);
    LoadDefaultIFACEColorSet(&set);
    ExpectColour(set.Default, {255, 55.98f, 0, 200}, "on");
    SetSrgb(false);
    LoadDefaultIFACEColorSet(&set);
    ExpectColour(set.Default, {255, 128, 0, 200}, "off again");
}

TEST_F(IfaceColorSetTest, WithoutTheFileEveryKeyedColourIsWhite) {
    IFACECOLORSET set;
    // Values that differ from the expected ones, so the test passes only if the load really
    // overwrites them rather than leaving a new set's contents alone.
    set.Heal = IFACECOLOR{{1, 2, 3, 4}};
    set.DamageAnimationFlags = 9;
    EXPECT_TRUE(LoadDefaultIFACEColorSet(&set));
    ExpectColour(set.Heal, {255, 255, 255, 255}, "Heal");
    // Derived colours are still computed when there is no file: white DefaultText gives 255 * 55 /
    // 255 = 55, with alpha 255.
    ExpectColour(set.DimmedText, {55, 55, 55, 255}, "dimmed from white");
    EXPECT_EQ(set.DamageAnimationFlags, 0);
    // A null set is accepted and still reported as success.
    EXPECT_TRUE(LoadIFACEColorSet(nullptr, "DEFAULT"));
}

// The number's prefix picks the base, so 0x1F is 31 and 010 is octal 8. Reading stops at the first
// character that does not fit, text without digits gives 0, and values out of range stop at the
// 32-bit limits. Unlike a colour, a missing key does not keep the earlier section's value.
TEST_F(IfaceColorSetTest, DamageAnimationFlagsReadAsCNumbers) {
    struct FlagCase {
        const char* ini;
        std::vector<const char*> sections;
        std::int32_t expected;
    } cases[] = {
        {"[DEFAULT]\nDamageAnimationFlags=12\n", {"DEFAULT"}, 12},
        {"[DEFAULT]\nDamageAnimationFlags=0x1F\n", {"DEFAULT"}, 31},
        {"[DEFAULT]\nDamageAnimationFlags=010\n", {"DEFAULT"}, 8},
        {"[DEFAULT]\nDamageAnimationFlags=-5\n", {"DEFAULT"}, -5},
        {"[DEFAULT]\nDamageAnimationFlags=12abc\n", {"DEFAULT"}, 12},
        {"[DEFAULT]\nDamageAnimationFlags=garbage\n", {"DEFAULT"}, 0},
        {"[DEFAULT]\nDamageAnimationFlags=99999999999999\n", {"DEFAULT"}, INT32_MAX},
        {"[DEFAULT]\nDamageAnimationFlags=-99999999999999\n", {"DEFAULT"}, INT32_MIN},
        // A theme without the key resets what DEFAULT set.
        {"[DEFAULT]\nDamageAnimationFlags=7\n[USER1]\nHeal=1 2 3 4\n", {"DEFAULT", "USER1"}, 0},
        {"[DEFAULT]\nDamageAnimationFlags=7\n[USER1]\nDamageAnimationFlags=3\n", {"DEFAULT", "USER1"}, 3},
    };
    for (const FlagCase& c : cases) EXPECT_EQ(Load(c.ini, c.sections).DamageAnimationFlags, c.expected) << c.ini;
}

TEST_F(IfaceColorSetTest, DamageTypeColours) {
    IFACECOLORSET set;
    // The position in this array is the damage type number the lookup is expected to use, so the
    // order matters: index 3 is DamageFire and index 9 is DamageVehicle.
    IFACECOLOR IFACECOLORSET::*byType[] = {
        &IFACECOLORSET::Damage,     &IFACECOLORSET::DamageForce,  &IFACECOLORSET::DamagePiercing,
        &IFACECOLORSET::DamageFire, &IFACECOLORSET::DamageEnergy, &IFACECOLORSET::DamageXray,
        &IFACECOLORSET::DamagePoison, &IFACECOLORSET::DamagePsi,  &IFACECOLORSET::DamageUnused,
        &IFACECOLORSET::DamageVehicle};
    // Each colour's red channel holds its own type number and Heal's holds 100, so the red value
    // returned tells which colour was chosen.
    for (int i = 0; i < 10; ++i) (set.*byType[i]).c[0] = static_cast<float>(i);
    set.Heal.c[0] = 100.0f;
    // Effect 4004 selects Heal whatever colour type 3 has, while effect 7 changes nothing. Types
    // above 9 also fall back to Heal. The type is cut to its low byte first: 0x103 becomes 3, and
    // -1 becomes 255, which is past the table.
    const struct {
        std::int32_t type, effect;
        float red;
    } cases[] = {
        {3, 0, 3}, {3, 4004, 100}, {12, 0, 100}, {0, 0, 0}, {9, 7, 9}, {10, 0, 100},
        {0x103, 0, 3},  // only the low byte counts
        {-1, 0, 100},   // 255
    };
    for (const auto& c : cases)
        EXPECT_EQ(set.GetDamageTypeColor(c.type, c.effect).c[0], c.red) << c.type << ", " << c.effect;
}

// Alpha goes in the top byte, then red, green and blue: 200, 255, 128 and 0 give C8, FF, 80 and
// 00. Fractions are cut off, so 254.99 gives FE.
TEST(IfaceColorPack, PackedIsAarrggbbOfClampedChannels) {
    EXPECT_EQ(IFACECOLOR({{255, 128, 0, 200}}).Packed(), 0xC8FF8000u);
    EXPECT_EQ(IFACECOLOR({{12.9f, 0.99f, 254.99f, 255}}).Packed(), 0xFF0C00FEu);  // truncated
    // Out-of-range channels are limited before they become bytes: -5 and NaN give 00, 300 and 1e30
    // give FF. A null pointer packs as opaque white.
    const float wild[4] = {-5.0f, std::nanf(""), 300.0f, 1e30f};
    EXPECT_EQ(PackIFACEColor(wild), 0xFF0000FFu);
    EXPECT_EQ(PackIFACEColor(nullptr), 0xFFFFFFFFu);
}

TEST(IfaceColorCurrent, TheSharedPointerIsWhatWasSet) {
    IFACECOLORSET set;
    // The earlier pointer is put back at the end because set is a local; otherwise the shared
    // pointer would outlive the object it refers to.
    IFACECOLORSET* before = GetIFACEColorSet();
    SetIFACEColorSet(&set);
    EXPECT_EQ(GetIFACEColorSet(), &set);
    SetIFACEColorSet(before);
}

// The shipped file: DEFAULT names every key the reader reads, themes change a few.
TEST_F(IfaceColorSetTest, TheInstalledFileSetsEveryKeyAndItsThemeDiffers) {
    folder_.CopyInstalled("ini/ifacecolor.ini");
    const std::vector<std::string> readOrder = {
        "Default", "DefaultText", "DefaultButton", "DarkText", "DefaultTextEffect", "SysMessages", "GameMessages",
        "ZoneChat", "LocalChat", "ClanChat", "TeamChat", "DirectChat", "CustomChat", "Player", "PlayerNoPK",
        "CharSysWarning", "CharSysBonus", "CharSysCritical", "ContextActive", "ContextNoActive", "ContextDisabled",
        "HighlightText", "HighlightBackground", "Item", "ItemDisabled", "ItemNotUsable", "GoodSpiritlight",
        "NeutralSpiritlight", "BadSpiritlight", "Missed", "DamageAnimationFlags", "Damage", "DamageForce",
        "DamagePiercing", "DamageFire", "DamageEnergy", "DamageXray", "DamagePoison", "DamagePsi", "DamageUnused",
        "DamageVehicle", "Heal", "GoodHealth", "MediumHealth", "BadHealth", "FWBadSympathy", "FWNeutralSympathy",
        "FWGoodSympathy", "BBGoodSL", "BBNeutralSL", "BBBadSL", "BBGoodFS", "BBNeutralFS", "BBBadFS",
        "BBCombatLevelVeryLow", "BBCombatLevelEqual", "BBCombatLevelHigher", "BBCombatLevelVeryHigh", "BBClanMate",
        "CityAdmin", "OpalEstates", "Next", "VertexTechnologies", "BioTech", "NovaPharma", "HiredBlades",
        "RiptideSyndicate", "JadeSerpent", "VessanSect", "AshenWings", "DuskGuardian", "Kelvara", "DoV", "Crosshair",
        "AimingArrow", "DroneBase", "FullEnergy", "MediumEnergy", "LowEnergy", "DroneCrosshairCore", "DroneCrosshair",
        "DroneHudChatBG"};
    char keys[8192] = {};
    // With a null key name the profile call returns the section's key names, each ended by a zero
    // byte, with an empty name closing the list.
    const DWORD n = GetPrivateProfileStringA("DEFAULT", nullptr, "", keys, sizeof keys, IFACECOLORSET::ColorFile);
    std::vector<std::string> listed;
    // Steps over each name and its zero byte. The test against n keeps the walk inside what was
    // returned, also when nothing was.
    for (const char* k = keys; k < keys + n && *k; k += std::strlen(k) + 1) listed.emplace_back(k);
    // Compares order as well as names, so a key that is added, dropped or moved in the shipped
    // file needs the same change in readOrder.
    EXPECT_EQ(listed, readOrder);
    for (const std::string& key : readOrder) {
        // The one key that holds a single number and would fail the four-number check below.
        if (key == "DamageAnimationFlags") continue;
        char value[64] = {};
        GetPrivateProfileStringA("DEFAULT", key.c_str(), "", value, sizeof value, IFACECOLORSET::ColorFile);
        int r, g, b, a;
        // Exactly four integers must be read; a short or comma-separated value would be ignored by
        // the reader and leave the colour white.
        EXPECT_EQ(std::sscanf(value, "%d %d %d %d", &r, &g, &b, &a), 4) << key << "=" << value;
    }

    // Conversion off, so the contrast check below works on the numbers as the file has them.
    SetSrgb(false);
    IFACECOLORSET plain;
    LoadDefaultIFACEColorSet(&plain);
    // Text light on dark: DefaultText well above DarkText in every channel.
    for (int i = 0; i < 3; ++i) EXPECT_GT(plain.DefaultText.c[i], plain.DarkText.c[i] + 100.0f) << i;
    // The chat channels are told apart.
    const IFACECOLOR* chats[] = {&plain.ZoneChat, &plain.LocalChat, &plain.ClanChat,
                                 &plain.TeamChat, &plain.DirectChat, &plain.CustomChat};
    // Compares each pair once, 15 pairs for six channels, in packed form, so colours that differ
    // only by a fraction count as equal.
    for (std::size_t i = 0; i < std::size(chats); ++i)
        for (std::size_t j = i + 1; j < std::size(chats); ++j) EXPECT_NE(chats[i]->Packed(), chats[j]->Packed());

    // Built like plain, with USER1 on top: DefaultText has to change, while Heal has to come
    // through from DEFAULT untouched.
    IFACECOLORSET themed;
    LoadDefaultIFACEColorSet(&themed);
    LoadIFACEColorSet(&themed, "USER1");
    EXPECT_NE(themed.DefaultText.Packed(), plain.DefaultText.Packed());
    EXPECT_EQ(themed.Heal.Packed(), plain.Heal.Packed());
}

}  // namespace
