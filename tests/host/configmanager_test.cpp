/*
 * Puts registries of settings through value conversion, registration, YAML loading and saving, and
 * compares the values, the key order, the saved bytes and the log records. Apart from one test
 * that reads the process-wide registry, the tests build their own ConfigManagerImpl objects and so
 * share no settings. LoadText and SaveText pass documents through string streams, so settings
 * files are not needed on disk. Tests that look at log records derive from ConfigLogTest, because
 * those records go to files below the working folder and have to be closed before they are read.
 */
#include "host/configmanager.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "host/loglevels.h"
#include "host/logrecord.h"
#include "tests/support/fake_clock.h"
#include "tests/support/logfolder.h"

namespace fs = std::filesystem;

namespace {

// A float setting must refuse this value and keep the one it had, whereas text that is no number
// becomes 0 and is then clamped.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Serves both as a value to be refused or clamped and as the limits of a float setting without a
// range.
constexpr float kInf = std::numeric_limits<float>::infinity();

// The position in this list is the enum's number: "point" is 0, "anisotropic2" is 2 and
// "anisotropic16" is 5. Reordering it changes the expected numbers in the tests below.
const std::vector<std::string> kTexFil{"point", "trilinear", "anisotropic2", "anisotropic4", "anisotropic8",
                                       "anisotropic16"};

// Gives the document exactly as written, without adding a line end, so that whole files can be
// compared byte for byte.
std::string SaveText(ConfigManagerImpl& registry) {
    std::ostringstream out;
    registry.Save(out);
    return out.str();
}

// Returns the registry's own verdict: false means that the load stopped at an error, while an
// empty document or skipped keys still give true.
bool LoadText(ConfigManagerImpl& registry, const std::string& text) {
    std::istringstream in(text);
    return registry.LoadStream(in);
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the contents.
std::vector<std::string> Keys(const std::vector<Kv::IConfig*>& settings) {
    std::vector<std::string> keys;
    for (const Kv::IConfig* setting : settings) keys.push_back(setting->GetKey());
    return keys;
}

// The game log of this working folder, closed first so that everything buffered is on disk.
std::string GameLogText() {
    ResetGameLog();
    std::string text;
    // A missing folder reads like an empty log, so a test expecting no record passes in both
    // situations.
    if (!fs::is_directory("logs")) return text;
    // The iterator promises no order among files, so with several logs the text should be searched
    // for single records, not for a sequence of them.
    for (const auto& entry : fs::directory_iterator("logs"))
        if (entry.path().filename().string().rfind("game_", 0) == 0) text += testfiles::ReadFile(entry.path());
    return text;
}

// A working folder of its own with "logs", for tests that look at the records.
class ConfigLogTest : public ::testing::Test {
protected:
    // The clock comes first, so that the game log is closed while it still stands.
    testsupport::FakeClock clock_;
    testfiles::GameLogFolder dir_;
};

// --- value rules ---

enum class Kind { Int, Float, Unbounded, Enum, Bool, String };

// One change to a fresh setting and the four readings expected after it. All four are checked
// together because text, int, float and bool must describe the same stored value.
struct ValueCase {
    const char* what;
    Kind kind;
    std::function<void(Kv::IConfig&)> change;
    std::string text;
    std::int32_t asInt;
    float asFloat;
    bool asBool;
};

// The defaults are chosen to tell a refusal from a fallback. A refused float still reads 1.3,
// whereas an unparsable one reads 0.25; an unknown enum name gives index 0 and not the default 2;
// the bool starts as true, so a false must come from the change.
Kv::IConfig* RegisterFor(ConfigManagerImpl& registry, Kind kind) {
    switch (kind) {
        case Kind::Int: return registry.RegisterInt("t.int", -1, 10000, -1, "", "");
        case Kind::Float: return registry.RegisterFloat("t.float", 0.25f, 4.0f, 1.3f, "", "");
        // Infinite limits switch clamping off. Without them an infinity would be pulled to a
        // limit, and its refusal could not be seen.
        case Kind::Unbounded: return registry.RegisterFloat("t.unbounded", -kInf, kInf, 1.5f, "", "");
        case Kind::Enum: return registry.RegisterEnum("t.enum", kTexFil, 2, "", "");
        case Kind::Bool: return registry.RegisterBool("t.bool", true, "", "");
        case Kind::String: return registry.RegisterString("t.string", "", "", "");
    }
    // Reached only by a kind the switch does not name; the null then stops the calling test at its
    // ASSERT_NE.
    return nullptr;
}

// The lambda captures its own copy of the text, so the case table stays valid after the argument
// is gone.
auto Text(std::string t) { return [t](Kv::IConfig& c) { c.SetText(t); }; }
// Goes through SetInt and so skips text parsing: an enum takes 5 as an index here, while the text
// "3" is looked up as a choice name and not found.
auto Int(std::int32_t i) { return [i](Kv::IConfig& c) { c.SetInt(i); }; }
auto Float(float x) { return [x](Kv::IConfig& c) { c.SetFloat(x); }; }

TEST(ConfigValueRules, EveryKindAndEveryForm) {
    // To read a row, take "abc" on the float: it parses to 0 and is clamped to 0.25, which
    // truncates to 0 as an int but is true as a bool because it is not zero. Strings differ: their
    // bool reading looks at the text, so "-7" is false and "On" is true. Values beyond 32 bits
    // depend on the route: the text "2147483648" gives 0, but the float 1e20 ends at the maximum
    // 10000. The long digits are the float nearest to -1e30, written in full.
    const ValueCase cases[] = {
        // int -1..10000: clamped, parsed by ParseInt
        {"int default", Kind::Int, [](Kv::IConfig&) {}, "-1", -1, -1.0f, true},
        {"int above max", Kind::Int, Text("20000"), "10000", 10000, 10000.0f, true},
        {"int below min", Kind::Int, Int(-5), "-1", -1, -1.0f, true},
        {"int zero", Kind::Int, Text("0"), "0", 0, 0.0f, false},
        {"int digits then junk", Kind::Int, Text("12abc"), "12", 12, 12.0f, true},
        {"int leading blank", Kind::Int, Text(" 12"), "0", 0, 0.0f, false},
        {"int leading plus", Kind::Int, Text("+12"), "0", 0, 0.0f, false},
        {"int no digits", Kind::Int, Text("abc"), "0", 0, 0.0f, false},
        {"int lone minus", Kind::Int, Text("-"), "0", 0, 0.0f, false},
        {"int past 32 bits", Kind::Int, Text("2147483648"), "0", 0, 0.0f, false},
        {"int largest", Kind::Int, Text("2147483647"), "10000", 10000, 10000.0f, true},
        {"int smallest", Kind::Int, Text("-2147483648"), "-1", -1, -1.0f, true},
        {"int from float truncates", Kind::Int, Float(7.9f), "7", 7, 7.0f, true},
        {"int from float toward zero", Kind::Int, Float(-0.9f), "0", 0, 0.0f, false},
        {"int from huge float", Kind::Int, Float(1e20f), "10000", 10000, 10000.0f, true},
        {"int from NaN", Kind::Int, Float(kNaN), "0", 0, 0.0f, false},
        // float 0.25..4.0: clamped, "%f" text, NaN and infinities never stored
        {"float default", Kind::Float, [](Kv::IConfig&) {}, "1.300000", 1, 1.3f, true},
        {"float text", Kind::Float, Text("2.5"), "2.500000", 2, 2.5f, true},
        {"float exponent", Kind::Float, Text("3e0"), "3.000000", 3, 3.0f, true},
        {"float prefix", Kind::Float, Text("2.5x"), "2.500000", 2, 2.5f, true},
        {"float above max", Kind::Float, Text("5"), "4.000000", 4, 4.0f, true},
        {"float unparsable is 0 then clamped", Kind::Float, Text("abc"), "0.250000", 0, 0.25f, true},
        {"float leading blank", Kind::Float, Text(" 2"), "0.250000", 0, 0.25f, true},
        {"float leading plus", Kind::Float, Text("+2"), "0.250000", 0, 0.25f, true},
        {"float out of range text", Kind::Float, Text("1e999"), "0.250000", 0, 0.25f, true},
        {"float nan text refused", Kind::Float, Text("nan"), "1.300000", 1, 1.3f, true},
        {"float -nan text refused", Kind::Float, Text("-nan"), "1.300000", 1, 1.3f, true},
        {"float NaN refused", Kind::Float, Float(kNaN), "1.300000", 1, 1.3f, true},
        {"float inf clamps", Kind::Float, Text("inf"), "4.000000", 4, 4.0f, true},
        {"float -inf clamps", Kind::Float, Float(-kInf), "0.250000", 0, 0.25f, true},
        {"float from int", Kind::Float, Int(3), "3.000000", 3, 3.0f, true},
        {"unbounded float takes big values", Kind::Unbounded, Text("-1e30"), "-1000000015047466219876688855040.000000",
         std::numeric_limits<std::int32_t>::min(), -1e30f, true},
        {"unbounded float refuses inf", Kind::Unbounded, Float(kInf), "1.500000", 1, 1.5f, true},
        {"unbounded float refuses inf text", Kind::Unbounded, Text("-infinity"), "1.500000", 1, 1.5f, true},
        // enum: exact choice name, else the first; indexes checked
        {"enum default", Kind::Enum, [](Kv::IConfig&) {}, "anisotropic2", 2, 2.0f, true},
        {"enum by name", Kind::Enum, Text("anisotropic8"), "anisotropic8", 4, 4.0f, true},
        {"enum name of other case", Kind::Enum, Text("Anisotropic8"), "point", 0, 0.0f, false},
        {"enum unknown name", Kind::Enum, Text("bilinear"), "point", 0, 0.0f, false},
        {"enum digits are no name", Kind::Enum, Text("3"), "point", 0, 0.0f, false},
        {"enum last index", Kind::Enum, Int(5), "anisotropic16", 5, 5.0f, true},
        {"enum index past the end", Kind::Enum, Int(6), "point", 0, 0.0f, false},
        {"enum negative index", Kind::Enum, Int(-1), "point", 0, 0.0f, false},
        {"enum from float truncates", Kind::Enum, Float(3.7f), "anisotropic4", 3, 3.0f, true},
        // bool: "true", "1", "on" in any case
        {"bool on", Kind::Bool, Text("on"), "true", 1, 1.0f, true},
        {"bool TRUE", Kind::Bool, Text("TRUE"), "true", 1, 1.0f, true},
        {"bool 1", Kind::Bool, Text("1"), "true", 1, 1.0f, true},
        {"bool yes is false", Kind::Bool, Text("yes"), "false", 0, 0.0f, false},
        {"bool 2 is false", Kind::Bool, Text("2"), "false", 0, 0.0f, false},
        {"bool from int", Kind::Bool, Int(5), "true", 1, 1.0f, true},
        {"bool from zero", Kind::Bool, Int(0), "false", 0, 0.0f, false},
        {"bool from NaN", Kind::Bool, Float(kNaN), "true", 1, 1.0f, true},
        // string: kept as given, read as numbers
        {"string text", Kind::String, Text("12abc"), "12abc", 12, 12.0f, false},
        {"string On", Kind::String, Text("On"), "On", 0, 0.0f, true},
        {"string from int", Kind::String, Int(-7), "-7", -7, -7.0f, false},
        {"string from float", Kind::String, Float(1.3f), "1.300000", 1, 1.3f, false},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A registry per row keeps rows independent; a refused value would otherwise show what the
        // row before it left behind.
        ConfigManagerImpl registry;
        Kv::IConfig* setting = RegisterFor(registry, c.kind);
        // Must be an assertion that ends the test, since the next statement dereferences the
        // pointer.
        ASSERT_NE(setting, nullptr);
        c.change(*setting);
        EXPECT_EQ(*setting->GetValueText(), c.text);
        EXPECT_EQ(*setting->GetValueInt(), c.asInt);
        EXPECT_FLOAT_EQ(*setting->GetValueFloat(), c.asFloat);
        EXPECT_EQ(*setting->GetValueBool(), c.asBool);
    }
}

TEST(ConfigValueRules, StringKeepsNaNReading) {
    ConfigManagerImpl registry;
    Kv::IConfig* setting = registry.RegisterString("t.s", "nan", "", "");
    EXPECT_EQ(*setting->GetValueText(), "nan");
    EXPECT_TRUE(std::isnan(*setting->GetValueFloat()));  // strings have no range to guard
}

TEST(ConfigValueRules, MinWinsOverSmallerMax) {
    ConfigManagerImpl registry;
    // The maximum is applied first and the minimum last: 7 drops to 5, then rises to 10.
    // std::clamp cannot replace this, because its behaviour is undefined when the minimum exceeds
    // the maximum.
    EXPECT_EQ(*registry.RegisterInt("t.i", 10, 5, 7, "", "")->GetValueInt(), 10);
    EXPECT_FLOAT_EQ(*registry.RegisterFloat("t.f", 2.0f, 1.0f, 0.0f, "", "")->GetValueFloat(), 2.0f);
}

TEST(ConfigValueRules, EnumWithoutChoicesDoesNotCrash) {
    ConfigManagerImpl registry;
    // The index 3 and the unknown name "x" would both fall back to the first choice. There is none
    // here, so the text must read as empty and the number as 0, without touching the empty list.
    Kv::IConfig* setting = registry.RegisterEnum("t.e", {}, 3, "", "");
    setting->SetText("x");
    EXPECT_EQ(*setting->GetValueText(), "");
    EXPECT_EQ(*setting->GetValueInt(), 0);
    EXPECT_EQ(setting->GetRangeText(), "()");
}

TEST(ConfigTextReadings, ParseFunctions) {
    EXPECT_EQ(ParseInt("-42x"), -42);
    // A number too large for 32 bits gives 0 instead of the nearest limit.
    EXPECT_EQ(ParseInt("99999999999"), 0);
    EXPECT_EQ(ParseInt(""), 0);
    EXPECT_FLOAT_EQ(ParseFloat("-2.5e1z"), -25.0f);
    EXPECT_FLOAT_EQ(ParseFloat(".5"), 0.5f);
    // Parsing stops at the x, so only the leading 0 counts.
    EXPECT_FLOAT_EQ(ParseFloat("0x10"), 0.0f);  // decimal only
    EXPECT_TRUE(std::isinf(ParseFloat("inf")));
    EXPECT_TRUE(std::isnan(ParseFloat("nan")));
    EXPECT_FLOAT_EQ(ParseFloat(""), 0.0f);
    EXPECT_TRUE(ParseBool("oN"));
    // The whole text has to match; the blank at the end is not trimmed.
    EXPECT_FALSE(ParseBool("true "));
    EXPECT_FALSE(ParseBool(""));
}

// --- registration ---

TEST(ConfigRegistration, SecondRegistrationKeepsTheFirstValue) {
    ConfigManagerImpl registry;
    registry.RegisterInt("t.i", 0, 100, 5, "first", "First");
    // The key already has a value, so the default 7 is not used. The description and name, in
    // contrast, are those of the latest registration.
    Kv::IConfig* again = registry.RegisterInt("t.i", 0, 100, 7, "second", "Second");
    EXPECT_EQ(*again->GetValueInt(), 5);
    EXPECT_EQ(again->GetDescription(), "second");
    EXPECT_EQ(again->GetName(), "Second");
}

TEST(ConfigRegistration, ReRegistrationAppliesTheNewKindAndRange) {
    ConfigManagerImpl registry;
    // The same pointer is used through all the registrations below: a key keeps its object while
    // kind, range and choices change. The value travels along as 50, then 10 by clamping, then
    // choice 0, "a", because 10 is out of range, and finally the plain text "a".
    Kv::IConfig* setting = registry.RegisterInt("t.i", 0, 100, 50, "", "");
    registry.RegisterInt("t.i", 0, 10, 1, "", "");
    EXPECT_EQ(*setting->GetValueInt(), 10);  // clamped to the new range
    registry.RegisterEnum("t.i", {"a", "b", "c"}, 0, "", "");
    EXPECT_EQ(*setting->GetValueText(), "a");  // 10 is no index of three choices
    EXPECT_EQ(setting->GetRangeText(), "(a/b/c)");
    registry.RegisterString("t.i", "ignored", "", "");
    EXPECT_EQ(*setting->GetValueText(), "a");
    EXPECT_TRUE(setting->GetChoices().empty());
    // A string setting has no range, and its limits read as 0 and 1; the old maximum of 10 is
    // gone.
    EXPECT_FLOAT_EQ(setting->GetMax(), 1.0f);
}

TEST(ConfigRegistration, RegisteringAfterLoadTakesTheLoadedValue) {
    ConfigManagerImpl registry;
    // None of these keys is registered yet, so the load keeps them as strings. Each registration
    // below then converts the stored text by the rules of its own kind, and its default matters
    // only where that text is refused.
    ASSERT_TRUE(LoadText(registry,
                         "game:\n  speed: 2.5\n  slow: 0.01\n  mode: windowed\n  index: 2\n  flag: on\n"
                         "  name: Zed\n  broken: nan\n"));
    EXPECT_FLOAT_EQ(*registry.RegisterFloat("game.speed", 0.0f, 10.0f, 1.0f, "", "")->GetValueFloat(), 2.5f);
    // The loaded 0.01 lies below the minimum and is raised to 0.1; being out of range does not
    // bring back the default 1.
    EXPECT_FLOAT_EQ(*registry.RegisterFloat("game.slow", 0.1f, 10.0f, 1.0f, "", "")->GetValueFloat(), 0.1f);
    // An enum reads the loaded text as a number: a choice name gives 0.
    EXPECT_EQ(*registry.RegisterEnum("game.mode", {"a", "b", "windowed"}, 1, "", "")->GetValueInt(), 0);
    // The text "2" is taken as an index here and picks the third choice.
    EXPECT_EQ(*registry.RegisterEnum("game.index", {"a", "b", "c"}, 0, "", "")->GetValueText(), "c");
    EXPECT_TRUE(*registry.RegisterBool("game.flag", false, "", "")->GetValueBool());
    ConfigImpl* name = registry.RegisterString("game.name", "default", "the name", "Name");
    EXPECT_EQ(*name->GetValueText(), "Zed");
    EXPECT_EQ(name->GetDescription(), "the name");
    // A loaded NaN is refused: the float takes its default.
    EXPECT_FLOAT_EQ(*registry.RegisterFloat("game.broken", 0.0f, 10.0f, 3.0f, "", "")->GetValueFloat(), 3.0f);
}

TEST(ConfigRegistration, ValueAddressesFollowLaterChanges) {
    ConfigManagerImpl registry;
    // Callers may keep this address and read the current value through it without another lookup,
    // so a setting must never move in memory while its registry exists.
    const std::int32_t* width = registry.RegisterInt("engine.window.width", -1, 10000, -1, "", "")->GetValueInt();
    const std::string* text = registry.Find("engine.window.width")->GetValueText();
    // Adds enough settings to make the registry's storage grow; if it moved its elements, the two
    // addresses taken above would dangle.
    for (int i = 0; i < 200; ++i) registry.RegisterString("filler." + std::to_string(i), "x", "", "");
    ASSERT_TRUE(LoadText(registry, "engine:\n  window:\n    width: 20000\n"));
    // The loaded 20000 arrives through the old address, already clamped, and the text behind the
    // other address has changed with it.
    EXPECT_EQ(*width, 10000);
    EXPECT_EQ(*text, "10000");
}

TEST(ConfigRegistration, FindOrRegisterString) {
    ConfigManagerImpl registry;
    // Looking up a key does not create it; only FindOrRegisterString does.
    EXPECT_EQ(registry.Find("x.y"), nullptr);
    ConfigImpl* created = registry.FindOrRegisterString("x.y");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(*created->GetValueText(), "");
    EXPECT_EQ(created->GetRangeText(), "(String)");
    ConfigImpl* gamma = registry.RegisterFloat("engine.gamma", 0.25f, 4.0f, 1.3f, "", "");
    EXPECT_EQ(registry.FindOrRegisterString("engine.gamma"), gamma);
    EXPECT_TRUE(gamma->IsFloat());  // found, not turned into a string
}

TEST(ConfigRegistration, RangesAndChoices) {
    ConfigManagerImpl registry;
    struct Case {
        Kv::IConfig* setting;
        std::string range;
        float min, max;
        std::vector<std::string> choices;
    };
    // Ints print their limits as whole numbers and floats with six decimals. Enums, bools and
    // strings report 0 and 1 as limits however many choices they have, so code that needs the
    // number of choices must ask GetChoices: the six texture filters still have a maximum of 1.
    const Case cases[] = {
        {registry.RegisterInt("a", -1, 10000, -1, "", ""), "(-1-10000)", -1.0f, 10000.0f, {}},
        {registry.RegisterFloat("b", 0.25f, 4.0f, 1.0f, "", ""), "(0.250000-4.000000)", 0.25f, 4.0f, {}},
        {registry.RegisterEnum("c", kTexFil, 0, "", ""),
         "(point/trilinear/anisotropic2/anisotropic4/anisotropic8/anisotropic16)", 0.0f, 1.0f, kTexFil},
        {registry.RegisterBool("d", false, "", ""), "(false/true)", 0.0f, 1.0f, {"false", "true"}},
        {registry.RegisterString("e", "", "", ""), "(String)", 0.0f, 1.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting->GetKey());
        EXPECT_EQ(c.setting->GetRangeText(), c.range);
        EXPECT_FLOAT_EQ(c.setting->GetMin(), c.min);
        EXPECT_FLOAT_EQ(c.setting->GetMax(), c.max);
        EXPECT_EQ(c.setting->GetChoices(), c.choices);
        EXPECT_EQ(c.setting->IsFloat(), c.setting->GetKey() == "b");
    }
}

TEST(ConfigRegistration, ListByPrefixInKeyOrder) {
    ConfigManagerImpl registry;
    for (const char* key : {"engine.window.width", "engine.gamma", "engine.window.mode", "engine.windowx",
                            "engine.window.display", "engine.window.height", "engine.window"})
        registry.RegisterString(key, "", "", "");
    // The final dot matters: it leaves out both "engine.window" itself and "engine.windowx", which
    // merely begin alike.
    EXPECT_EQ(Keys(registry.ListByPrefix("engine.window.")),
              (std::vector<std::string>{"engine.window.display", "engine.window.height", "engine.window.mode",
                                        "engine.window.width"}));
    // Without the dot the match is on characters, not on parts of the key, so six of the seven
    // keys qualify and only "engine.gamma" does not.
    EXPECT_EQ(Keys(registry.ListByPrefix("engine.window")).size(), 6u);
    EXPECT_EQ(Keys(registry.ListByPrefix("")).size(), 7u);
    EXPECT_TRUE(registry.ListByPrefix("engine.window.width.").empty());
    EXPECT_TRUE(registry.ListByPrefix("zzz").empty());
}

// --- the process's registry ---

TEST(ConfigProcessRegistry, EngineAndHudSettingsAtTheirDefaults) {
    struct Row {
        const char* key;
        const char* name;
        const char* range;
        const char* value;
        const char* description;
    };
    // These are values of the live registry, which lasts as long as the process. A test in the
    // same program that changes one of them has to restore it, or this table fails depending on
    // the order of the tests.
    const Row rows[] = {
        {"engine.emi", "Emissive Textures", "(0.100000-10.000000)", "2.000000",
         "Configures the brightness of light-emitting textures"},
        {"engine.gamma", "gamma", "(0.250000-4.000000)", "1.300000", "Configures the gamma correction"},
        {"engine.hdr", "HDR tone mapping", "(0.000000-1.000000)", "1.000000", "Configures the HDR tone mapping"},
        {"engine.srgb", "sRGB gamma", "(false/true)", "true",
         "Configures gamma correction for sRGB textures. Modifies the gamma of the display to compensate."},
        {"engine.texfil", "texture filter", "(point/trilinear/anisotropic2/anisotropic4/anisotropic8/anisotropic16)",
         "anisotropic2", "Configures the texture filtering mode."},
        {"engine.vsync", "v-sync", "(false/true)", "true",
         "Enables syncronization of the rendering pipeline with the refresh interval of the display."},
        {"engine.window.display", "Driver Name", "(String)", "", "Configure the display driver"},
        {"engine.window.width", "Width", "(-1-10000)", "-1", "Configure the window width"},
        {"engine.window.height", "Height", "(-1-10000)", "-1", "Configure the window height"},
        {"engine.window.mode", "Window Mode", "(borderless-fullscreen/borderless/windowed)", "borderless-fullscreen",
         "Configure the window mode"},
        {"iface.targetinfo", "HUD Target Info", "(OFF/TEAMCLAN/ALL)", "TEAMCLAN", "Toggles HUD target display"},
        {"iface.targetinfoy", "HUD Target Y Position", "(30-4000)", "30", "Configure the height of the HUD target"},
        {"iface.slimhud", "Slim HUD", "(false/true)", "false", "Removes bloat from the main HUD"},
        {"iface.slimeffects", "Slim Effects", "(false/true)", "false", "Displays small temp effect icons"},
        {"engine.lightrays", "Light Rays", "(0.100000-10.000000)", "1.000000", "Configures the light rays per frame"},
        // Every module level exists from static initialisation on, before any file loads,
        // whether or not a code unit has logged through it yet.
        {"loglevel.config", "", "(INFO/WARNING/ERROR/NONE)", "ERROR", "minimum error level for logging"},
        {"loglevel.definitions", "", "(INFO/WARNING/ERROR/NONE)", "ERROR", "minimum error level for logging"},
        {"loglevel.engine.bitmap", "", "(INFO/WARNING/ERROR/NONE)", "ERROR", "minimum error level for logging"},
        {"loglevel.engine.gpu", "", "(INFO/WARNING/ERROR/NONE)", "ERROR", "minimum error level for logging"},
        {"loglevel.engine.main", "", "(INFO/WARNING/ERROR/NONE)", "ERROR", "minimum error level for logging"},
        {"loglevel.engine.puppet", "", "(INFO/WARNING/ERROR/NONE)", "ERROR", "minimum error level for logging"},
        {"loglevel.mainmenu", "", "(INFO/WARNING/ERROR/NONE)", "ERROR", "minimum error level for logging"},
        {"loglevel.scripts", "", "(INFO/WARNING/ERROR/NONE)", "ERROR", "minimum error level for logging"},
        {"loglevel.vfs", "", "(INFO/WARNING/ERROR/NONE)", "ERROR", "minimum error level for logging"},
    };
    ConfigManagerImpl* registry = GetConfigManager();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(GetConfigManager(), registry);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        // Find creates nothing, so a setting that is found here was registered before the test
        // began.
        const ConfigImpl* setting = registry->Find(row.key);
        ASSERT_NE(setting, nullptr);
        EXPECT_EQ(setting->GetName(), row.name);
        EXPECT_EQ(setting->GetRangeText(), row.range);
        EXPECT_EQ(*setting->GetValueText(), row.value);
        EXPECT_EQ(setting->GetDescription(), row.description);
    }
}

// --- load ---

TEST(ConfigLoad, FileValuesGoThroughTheValueRules) {
    ConfigManagerImpl registry;
    registry.RegisterInt("engine.window.width", -1, 10000, -1, "", "");
    registry.RegisterFloat("engine.gamma", 0.25f, 4.0f, 1.3f, "", "");
    registry.RegisterEnum("engine.texfil", kTexFil, 2, "", "");
    registry.RegisterBool("engine.vsync", false, "", "");
    registry.RegisterBool("engine.srgb", true, "", "");
    // The two bools start opposite to what the file should give: "on" turns false into true, and
    // "yes", which is not among the accepted words, turns true into false. The gamma "abc" becomes
    // 0 and then the minimum 0.25, not the default 1.3.
    ASSERT_TRUE(LoadText(registry,
                         "engine:\n  window:\n    width: 20000\n  gamma: abc\n  texfil: Anisotropic8\n"
                         "  vsync: on\n  srgb: yes\n"));
    EXPECT_EQ(*registry.Find("engine.window.width")->GetValueInt(), 10000);
    EXPECT_FLOAT_EQ(*registry.Find("engine.gamma")->GetValueFloat(), 0.25f);
    EXPECT_EQ(*registry.Find("engine.texfil")->GetValueText(), "point");
    EXPECT_TRUE(*registry.Find("engine.vsync")->GetValueBool());
    EXPECT_FALSE(*registry.Find("engine.srgb")->GetValueBool());
}

TEST(ConfigLoad, UnknownKeysAreKeptAndSavedAgain) {
    ConfigManagerImpl registry;
    registry.RegisterFloat("engine.gamma", 0.25f, 4.0f, 1.0f, "", "");
    // The keys stand out of order on purpose, since saving sorts them: engine comes before game,
    // and deep before foo.
    ASSERT_TRUE(LoadText(registry, "game:\n  foo: bar\n  deep:\n    x: \"quoted: text\"\nengine:\n  gamma: 1.3\n"));
    const ConfigImpl* foo = registry.Find("game.foo");
    ASSERT_NE(foo, nullptr);
    EXPECT_EQ(*foo->GetValueText(), "bar");
    EXPECT_EQ(foo->GetName(), "game.foo");
    EXPECT_EQ(foo->GetDescription(), "loaded");
    EXPECT_EQ(foo->GetRangeText(), "(String)");
    // The text with a colon and a blank has to be quoted again, because unquoted it would be read
    // as a nested map. The gamma comes out as the setting formats it, not as the file had it.
    EXPECT_EQ(SaveText(registry),
              "engine:\n  gamma: 1.300000\ngame:\n  deep:\n    x: \"quoted: text\"\n  foo: bar");

    // What was written loads into a fresh registry as the same settings.
    ConfigManagerImpl again;
    ASSERT_TRUE(LoadText(again, SaveText(registry)));
    EXPECT_EQ(*again.Find("game.deep.x")->GetValueText(), "quoted: text");
    EXPECT_EQ(*again.Find("engine.gamma")->GetValueText(), "1.300000");
}

TEST(ConfigLoad, EmptyValuesKeysAndDocuments) {
    ConfigManagerImpl registry;
    registry.RegisterInt("a.b", 0, 100, 5, "", "");
    // All documents go into one registry, so a value or key left by any of them would show in the
    // checks. A null value leaves the 5 alone instead of setting 0, and having nothing to apply
    // counts as success.
    for (const char* document : {"", "just a scalar", "a:\n  b:\n", "a:\n  b: ~\n", "a: {}\n", "a:\n"}) {
        SCOPED_TRACE(document);
        EXPECT_TRUE(LoadText(registry, document));
        EXPECT_EQ(*registry.Find("a.b")->GetValueInt(), 5);
    }
    EXPECT_EQ(Keys(registry.ListByPrefix("")), std::vector<std::string>{"a.b"});
    // An empty key reads as "null".
    ASSERT_TRUE(LoadText(registry, ": 1\nx:\n  ~: 2\n"));
    ASSERT_NE(registry.Find("null"), nullptr);
    EXPECT_EQ(*registry.Find("x.null")->GetValueText(), "2");
}

// Adds nothing to its base; it only gives the tests of refused documents a suite name of their
// own.
class ConfigLoadErrorTest : public ConfigLogTest {};

TEST_F(ConfigLoadErrorTest, NonMapContentStopsTheLoadAndAppliesNothing) {
    struct Case {
        const char* what;
        const char* document;
    };
    // Where the shape of the document allows it, a stands before the fault and z after it, so a
    // load that applied entries while reading would change a. The last alias contains itself, so
    // following it without a limit would never end.
    const Case cases[] = {
        {"sequence value", "a: 1\nengine:\n  - x\n  - y\nz: 3\n"},
        {"sequence deeper", "a: 1\nengine:\n  window: [1, 2]\nz: 3\n"},
        {"root sequence", "- a: 1\n- z: 3\n"},
        {"map as key", "a: 1\n? {k: v}\n: 2\nz: 3\n"},
        {"malformed", "a: 1\nz: 3\n b: [\n"},
        {"self-referencing alias", "a: 1\nloop: &x {b: *x, c: *x}\nz: 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigManagerImpl registry;
        // Both defaults are 0, unlike the 1 and 3 in the documents, so an applied value cannot
        // pass unnoticed.
        registry.RegisterInt("a", 0, 10, 0, "", "");
        registry.RegisterInt("z", 0, 10, 0, "", "");
        EXPECT_FALSE(LoadText(registry, c.document));
        // Neither what came before the fault nor what came after.
        EXPECT_EQ(*registry.Find("a")->GetValueInt(), 0);
        EXPECT_EQ(*registry.Find("z")->GetValueInt(), 0);
        // No key may be left over either: a refused load must not create settings for the entries
        // it had already read.
        EXPECT_EQ(Keys(registry.ListByPrefix("")), (std::vector<std::string>{"a", "z"}));
        const std::string log = GameLogText();
        EXPECT_NE(log.find(" E Exception "), std::string::npos) << log;
        EXPECT_NE(log.find("; no setting of the file was applied"), std::string::npos) << log;
        // Empties the log for the next case, which could otherwise pass on this one's record. It
        // has to follow GameLogText, which closes the log file first.
        fs::remove_all("logs");
        fs::create_directory("logs");
    }
}

// Each level names the one before twice: 2^24 entries once expanded.
TEST_F(ConfigLoadErrorTest, AliasExplosionIsCutShort) {
    std::string document = "l0: &l0 {x: 1, y: 2}\n";
    // Doubled braces are fmt's way of writing single ones; for i = 1 the line is "l1: &l1 {a: *l0,
    // b: *l0}". The document is only 25 short lines, so the limit has to count entries as aliases
    // are expanded, not the size of the text.
    for (int i = 1; i <= 24; ++i)
        document += fmt::format("l{0}: &l{0} {{a: *l{1}, b: *l{1}}}\n", i, i - 1);
    ConfigManagerImpl registry;
    EXPECT_FALSE(LoadText(registry, document));
    EXPECT_TRUE(registry.ListByPrefix("").empty());
    EXPECT_NE(GameLogText().find("Exception more than 100000 entries"), std::string::npos);
}

TEST_F(ConfigLoadErrorTest, GoodLoadWritesNoRecord) {
    ConfigManagerImpl registry;
    EXPECT_TRUE(LoadText(registry, "a: 1\n"));
    // The log must be completely empty, which also shows that the records found in the failing
    // cases come from the failure and not from loading as such.
    EXPECT_EQ(GameLogText(), "");
}

// --- save ---

TEST(ConfigSave, LayoutOfASmallRegistry) {
    ConfigManagerImpl registry;
    // Registered out of order: the file follows the key order.
    registry.RegisterEnum("iface.targetinfo", {"OFF", "TEAMCLAN", "ALL"}, 1, "", "");
    registry.RegisterInt("engine.window.width", -1, 10000, -1, "", "");
    registry.RegisterBool("iface.slimhud", false, "", "");
    registry.RegisterString("engine.window.display", "", "", "");
    registry.RegisterFloat("engine.gamma", 0.25f, 4.0f, 1.3f, "", "");
    registry.RegisterString("a.b.c.d.e.f", "deep", "", "");  // the most parts a key may have
    // Each part of a key becomes a map level indented by two blanks, and keys with the same
    // beginning share one map. An empty string is written as "" because a bare key would load as
    // null and be passed over. The last line has no line end.
    EXPECT_EQ(SaveText(registry),
              "a:\n"
              "  b:\n"
              "    c:\n"
              "      d:\n"
              "        e:\n"
              "          f: deep\n"
              "engine:\n"
              "  gamma: 1.300000\n"
              "  window:\n"
              "    display: \"\"\n"
              "    width: -1\n"
              "iface:\n"
              "  slimhud: false\n"
              "  targetinfo: TEAMCLAN");
}

TEST(ConfigSave, SavingTheLoadedGammaWritesSixDecimals) {
    ConfigManagerImpl registry;
    registry.RegisterFloat("engine.gamma", 0.25f, 4.0f, 2.0f, "", "");
    ASSERT_TRUE(LoadText(registry, "engine:\n  gamma: 1.3\n"));
    // The text is made from the stored float, so the short form in the file is not preserved.
    EXPECT_EQ(SaveText(registry), "engine:\n  gamma: 1.300000");
}

class ConfigSaveErrorTest : public ConfigLogTest {};

TEST_F(ConfigSaveErrorTest, KeyThatIsAlsoAPrefixIsLeftOutAndTheRestSaved) {
    // A file that put a map under a plain key must not stop every later save.
    ConfigManagerImpl registry;
    // In YAML the key a can hold a text or a map, but not both. Saving goes in key order, so a is
    // written first and a.b finds its place taken.
    registry.RegisterString("a", "x", "", "");
    registry.RegisterString("a.b", "y", "", "");
    registry.RegisterString("c", "z", "", "");
    std::ostringstream out;
    // Leaving out one setting still counts as a successful save; the log record is the only sign
    // of the loss.
    EXPECT_TRUE(registry.SaveStream(out));
    EXPECT_EQ(out.str(), "a: x\nc: z");
    EXPECT_NE(GameLogText().find(" E Cannot save \"a.b\""), std::string::npos);
}

// --- keys the file cannot hold ---

const char* const kUnstorableKeys[] = {"", ".", "a.", ".a", "a..b", "a.b.c.d.e.f.g", "a.b.c.d.e.f.g.h"};

TEST_F(ConfigLogTest, RegistrationRefusesKeysTheFileCannotHold) {
    ConfigManagerImpl registry;
    // Six parts is the most that is accepted; the list of refused keys goes on with seven and
    // eight.
    registry.RegisterString("a.b.c.d.e.f", "six parts", "", "");
    for (const char* key : kUnstorableKeys) {
        SCOPED_TRACE(key);
        // The caller still gets a setting that follows the value rules.
        ConfigImpl* setting = registry.RegisterInt(key, 0, 10, 4, "", "");
        // A refused key gives a usable setting and not null, so callers can read its value address
        // without checking.
        ASSERT_NE(setting, nullptr);
        setting->SetText("20");
        EXPECT_EQ(*setting->GetValueInt(), 10);
        EXPECT_EQ(registry.RegisterInt(key, 0, 10, 7, "", ""), setting) << "one setting per refused key";
        // Still the 10 from the clamped 20: the second registration's default 7 is not applied,
        // just as with an accepted key.
        EXPECT_EQ(*setting->GetValueInt(), 10);
        // The refused setting is kept apart from the others: Find does not report it, and neither
        // the list nor the saved file below contains it.
        EXPECT_EQ(registry.Find(key), nullptr);
        EXPECT_EQ(registry.FindOrRegisterString(key), setting);
        EXPECT_EQ(setting->GetRangeText(), "(0-10)") << "still the int it was registered as";
    }
    EXPECT_EQ(Keys(registry.ListByPrefix("")), std::vector<std::string>{"a.b.c.d.e.f"});
    EXPECT_EQ(SaveText(registry), "a:\n  b:\n    c:\n      d:\n        e:\n          f: six parts");

    const std::vector<std::string> log = dir_.Messages();
    for (const char* key : kUnstorableKeys) {
        const std::string line = fmt::format("setting \"{}\" refused: a key needs one to six parts, none empty", key);
        // Three calls above use each refused key, two registrations and one FindOrRegisterString,
        // yet the refusal is logged once.
        EXPECT_EQ(std::count(log.begin(), log.end(), line), 1) << line;
    }
}

TEST_F(ConfigLogTest, LoadSkipsKeysTheFileCannotHoldAndKeepsTheRest) {
    ConfigManagerImpl registry;
    registry.RegisterInt("a.b", 0, 100, 5, "", "");
    // Nested keys are joined with dots, and dots inside a key count as separators too. So ".x"
    // below a becomes "a..x" with an empty part, while "six.parts.in.one.key.x" on a single line
    // is a valid key of six parts.
    const std::string document =
        "a:\n"
        "  b: 9\n"
        "  \"\": empty\n"            // a.
        "  \".x\": 1\n"              // a..x
        "\"y.\": 2\n"                // y.
        "d1:\n  d2:\n    d3:\n      d4:\n        d5:\n          d6: 6\n"
        "          d7:\n            seven: 7\n"
        "six.parts.in.one.key.x: kept\n"
        "seven.parts.in.one.key.x.y: dropped\n";
    // Skipped keys do not make the load fail, unlike content of the wrong shape, which rejects the
    // whole file.
    ASSERT_TRUE(LoadText(registry, document));
    EXPECT_EQ(*registry.Find("a.b")->GetValueInt(), 9);
    EXPECT_EQ(Keys(registry.ListByPrefix("")),
              (std::vector<std::string>{"a.b", "d1.d2.d3.d4.d5.d6", "six.parts.in.one.key.x"}));

    const std::vector<std::string> log = dir_.Messages();
    for (const char* key : {"a.", "a..x", "y.", "d1.d2.d3.d4.d5.d7.seven", "seven.parts.in.one.key.x.y"}) {
        SCOPED_TRACE(key);
        const std::string tail = fmt::format("setting \"{}\" ignored: a key needs one to six parts, none empty", key);
        // Only the end of the message is compared, so whatever the record puts before this text
        // does not matter.
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [&](const std::string& line) { return line.ends_with(tail); }),
                  1);
    }
    // What is left saves and loads back as the same keys.
    ConfigManagerImpl again;
    ASSERT_TRUE(LoadText(again, SaveText(registry)));
    // The key with dots on one line is saved as nested maps, yet it must load back under the same
    // joined name.
    EXPECT_EQ(Keys(again.ListByPrefix("")), Keys(registry.ListByPrefix("")));
}

TEST_F(ConfigLogTest, ManyUnstorableKeysAreNamedOnlyAFewTimes) {
    std::string document;
    for (int i = 0; i < 5000; ++i) document += fmt::format("\"bad..{}\": 1\n", i);
    // Placed after all the refused keys, so it is found only if the load carries on past them.
    document += "good: 1\n";
    ConfigManagerImpl registry;
    ASSERT_TRUE(LoadText(registry, document));
    EXPECT_EQ(Keys(registry.ListByPrefix("")), std::vector<std::string>{"good"});
    const std::vector<std::string> log = dir_.Messages();
    // The first 20 refused keys, numbers 0 to 19, get a record each; one more record counts the
    // other 5000 - 20 = 4980. This keeps a bad file from flooding the log.
    ASSERT_EQ(log.size(), 21u);
    EXPECT_TRUE(log[0].ends_with("setting \"bad..0\" ignored: a key needs one to six parts, none empty")) << log[0];
    EXPECT_TRUE(log[19].ends_with("setting \"bad..19\" ignored: a key needs one to six parts, none empty")) << log[19];
    EXPECT_EQ(log[20], "4980 more settings ignored: a key needs one to six parts, none empty");
}

// --- save and load again ---

TEST(ConfigRoundTrip, SavedFileLoadsBackToTheSameSettings) {
    // Both registries need identical registrations. A setting present before the load reads the
    // file by its own rules, for instance an enum by choice name, whereas one registered later
    // would take the text as a number.
    const auto registerAll = [](ConfigManagerImpl& registry) {
        registry.RegisterFloat("engine.gamma", 0.25f, 4.0f, 1.3f, "", "");
        registry.RegisterInt("engine.window.width", -1, 10000, -1, "", "");
        registry.RegisterEnum("engine.texfil", kTexFil, 2, "", "");
        registry.RegisterBool("engine.vsync", true, "", "");
        registry.RegisterString("engine.window.display", "", "", "");
        RegisterLogLevelIn(registry, "loglevel.engine.gpu");
        RegisterLogLevelIn(registry, "loglevel.config");
    };
    ConfigManagerImpl first;
    registerAll(first);
    first.Find("engine.gamma")->SetFloat(2.5f);
    first.Find("engine.window.width")->SetInt(1280);
    first.Find("engine.texfil")->SetText("anisotropic16");
    first.Find("engine.vsync")->SetText("false");
    // Quotes and a blank followed by # are both special in YAML; written without quoting, the text
    // would be cut off at the #.
    first.Find("engine.window.display")->SetText("(D3D9/0) llvmpipe: \"quoted\" # not a comment");
    first.Find("loglevel.engine.gpu")->SetText("NONE");
    first.Find("loglevel.config")->SetText("WARNING");
    // Texts that look like other YAML must come back as the same text.
    for (const char* text : {"", " lead and trail ", "true", "~", "null", "- dash", "[1, 2]", "{a: b}", "&anchor",
                             "*alias", "multi\nline", "tab\there", "caf\xc3\xa9", "'single'", "%percent", "@at",
                             // Not UTF-8, or ending in a character a plain scalar cannot hold.
                             "caf\xe9 ", "\xff\xfe lead", "overlong \xc0\x80", "surrogate \xed\xa0\x80", "typed\r",
                             "bell\x07", "del\x7f", "nul\0inside"})
        first.RegisterString(fmt::format("text.k{}", first.ListByPrefix("text.").size()), text, "", "");
    // Keys need the same care as values: this one is not valid UTF-8, and the next ends in a
    // control character.
    first.RegisterString("text.caf\xe9", "latin-1 key", "", "");
    first.RegisterString("text.cr\r", "key ending in a carriage return", "", "");
    const std::string saved = SaveText(first);

    ConfigManagerImpl second;
    registerAll(second);  // as at the next start: registered first, then loaded
    ASSERT_TRUE(LoadText(second, saved));
    const std::vector<Kv::IConfig*> before = first.ListByPrefix("");
    const std::vector<Kv::IConfig*> after = second.ListByPrefix("");
    // Ends the test on a difference, because the loop below pairs the two lists by index and would
    // compare unrelated settings or run past the shorter list.
    ASSERT_EQ(Keys(after), Keys(before));
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i]->GetKey());
        EXPECT_EQ(*after[i]->GetValueText(), *before[i]->GetValueText());
        EXPECT_EQ(*after[i]->GetValueInt(), *before[i]->GetValueInt());
    }
    EXPECT_EQ(*second.Find("loglevel.engine.gpu")->GetValueInt(), 3);
    // Saving must be stable: if a second pass changed the text, the file would drift a little with
    // every start.
    EXPECT_EQ(SaveText(second), saved) << "a second save writes the same bytes";
}

// A module level registered before the load keeps a saved level; registered only after
// it, it would read the saved text as a number and fall back to INFO.
TEST(ConfigRoundTrip, ModuleLevelsRegisteredBeforeTheLoadKeepTheirSavedLevels) {
    ConfigManagerImpl registry;
    RegisterModuleLogLevels(registry);
    ASSERT_TRUE(LoadText(registry,
                         "loglevel:\n  config: WARNING\n  engine:\n    gpu: ERROR\n    main: NONE\n"
                         "    bitmap: INFO\n"));
    // The key exists already, so this returns the address of the loaded value instead of resetting
    // it. The levels are numbered in the order of their choices: INFO 0, WARNING 1, ERROR 2, NONE
    // 3.
    const std::int32_t* gpu = RegisterLogLevelIn(registry, "loglevel.engine.gpu");  // a module's first record
    EXPECT_EQ(*gpu, 2);
    EXPECT_EQ(*RegisterLogLevelIn(registry, "loglevel.engine.main"), 3);
    EXPECT_EQ(*RegisterLogLevelIn(registry, "loglevel.config"), 1);
    EXPECT_EQ(*RegisterLogLevelIn(registry, "loglevel.engine.bitmap"), 0);
    // Levels the document did not mention are saved as well, at their default ERROR.
    EXPECT_EQ(SaveText(registry),
              "loglevel:\n"
              "  config: WARNING\n"
              "  definitions: ERROR\n"
              "  engine:\n"
              "    bitmap: INFO\n"
              "    gpu: ERROR\n"
              "    main: NONE\n"
              "    puppet: ERROR\n"
              "  mainmenu: ERROR\n"
              "  scripts: ERROR\n"
              "  vfs: ERROR");
}

// --- size ---

// Every key in one map: the shape that made each saved key cost a search of
// everything saved before it.
std::string BulkDocument(int keys) {
    std::string document = "bulk:\n";
    // The zero padding makes the sorted order of the keys equal to their numeric order, as long as
    // the numbers have at most six digits. The value repeats the number without padding.
    for (int i = 0; i < keys; ++i) document += fmt::format("  k{:06}: {}\n", i, i);
    return document;
}

// Two loads and a save of the document; the saved text and the second registry stay
// with the caller.
std::chrono::steady_clock::duration TimeRoundTrip(int keys, std::string& saved, ConfigManagerImpl& again) {
    // Local to the call, so its destruction is not part of the time measured. The caller's second
    // registry must be empty, or its old contents would affect both the time and the later key
    // count.
    ConfigManagerImpl registry;
    const std::string document = BulkDocument(keys);
    // The clock starts after the document has been built, so only the registry's own work is
    // measured.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(LoadText(registry, document));
    saved = SaveText(registry);
    EXPECT_TRUE(LoadText(again, saved));
    return std::chrono::steady_clock::now() - start;
}

// Measured against an eighth of the keys rather than a wall-clock limit, so that a
// busy machine slows both alike: linear work grows about 8 times, quadratic 64.
TEST(ConfigSize, LargeRegistrySavesAndLoadsInLinearTime) {
    constexpr int kKeys = 99'000;  // just below what a load accepts
    std::string saved;
    auto small = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < 2; ++i) {
        ConfigManagerImpl scratch;
        // The faster of two runs on 99000 / 8 = 12375 keys is the yardstick, which removes a
        // chance delay that would make the limit too generous.
        small = std::min(small, TimeRoundTrip(kKeys / 8, saved, scratch));
    }
    ConfigManagerImpl again;
    auto took = TimeRoundTrip(kKeys, saved, again);
    // The factor 24 lies between the two kinds of growth. If the small run takes 10 ms, linear
    // work takes about 80 ms, the limit is 240 ms and quadratic work needs about 640 ms.
    if (took >= small * 24) {
        // A busy machine can slow one run; a quadratic registry is slow every time.
        ConfigManagerImpl retry;
        took = std::min(took, TimeRoundTrip(kKeys, saved, retry));
    }
    EXPECT_LT(took, small * 24) << "two loads and a save of " << kKeys << " keys against " << kKeys / 8;
    // rfind limited to position 0 asks whether the text starts this way, without searching the
    // rest of it.
    EXPECT_EQ(saved.rfind("bulk:\n  k000000: 0\n  k000001: 1\n", 0), 0u);
    EXPECT_EQ(again.ListByPrefix("bulk.").size(), static_cast<std::size_t>(kKeys));
    EXPECT_EQ(*again.Find("bulk.k098765")->GetValueText(), "98765");
}

TEST_F(ConfigLoadErrorTest, FileBeyondTheEntryLimitAppliesNothing) {
    ConfigManagerImpl registry;
    // The document holds this same key with the value 0, so a remaining 42 proves that not even
    // the first entry was applied.
    registry.RegisterInt("bulk.k000000", 0, 1000, 42, "", "");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(LoadText(registry, BulkDocument(200'000)));
    // Saving straight after the refusal must write the registered key alone; none of the 200000
    // refused entries may have stayed in the registry.
    EXPECT_EQ(SaveText(registry), "bulk:\n  k000000: 42");
    // A generous limit that only catches a refusal whose cost grows far faster than the file; it
    // is not a measure of normal speed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_NE(GameLogText().find(" E Exception more than 100000 entries; no setting of the file was applied"),
              std::string::npos);
}

}  // namespace
