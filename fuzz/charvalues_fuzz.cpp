// The character values under gameplay settings a login server sends: the input's floats
// become, in turn, the settings the rules read, the character's skill and sub-skill
// values, its load, capacity, leg health and karma, and the arguments of the weapon
// rating. Every rule ends (the rating's damping loop included), the skill factors stay
// within [0.001, 2] (0 for a missing modifier), the speed factor within [0, 1], and a
// rating of finite arguments is a number.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "definitions/database.h"
#include "definitions/definitions.h"
#include "definitions/gameplaysettings.h"
#include "fuzz/fuzzsupport.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charformulas.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/weaponstats.h"

namespace {

// The settings the values read, each taken from the input in this order.
constexpr std::int32_t charvalues_fuzz_Settings[] = {2,   154, 190, 191, 192, 193, 194, 195, 200, 201, 202, 210,
                                                     211, 212, 240, 241, 242, 250, 251, 252, 254, 263, 328, 329,
                                                     330, 331};

void charvalues_fuzz_Install() {
    static const bool installed = [] {
        fuzz::Folder();
        fuzz::WriteEmptyDefinitionTables();
        fuzz::WriteFile("definitions/Skills.csv",
                        "EntryId,Enabled,Name,ShortName,SubSkillIds\n1,1,\"A\",\"A\",\"{1, 2}\"\n2,1,\"B\",\"B\",\"{3}\"\n");
        fuzz::WriteFile("definitions/SubSkills.csv",
                        "EntryId,Enabled,Name,ShortName\n1,1,\"a\",\"a\"\n2,1,\"b\",\"b\"\n3,1,\"c\",\"c\"\n"
                        "30,1,\"d\",\"d\"\n");
        std::string modifiers = "EntryId,Enabled,Base\n";
        std::string parts = "EntryId,Enabled,Target,Factor\n";
        for (int id : {1, 2, 3, 5, 6, 7, 11, 15, 16, 17, 18, 101, 102, 103, 104, 105, 240, 243, 250, 253, 255}) {
            modifiers += std::to_string(id) + ",1,0.5\n";
            parts += std::to_string(id) + ",1,1,0.7\n" + std::to_string(id) + ",1,1002,0.4\n" + std::to_string(id) +
                     ",1,2000,1\n";
        }
        fuzz::WriteFile("definitions/ActionModifiers.csv", modifiers);
        fuzz::WriteFile("definitions/ActionModifierParts.csv", parts);
        std::string settings = "EntryId,Enabled,Name,Value\n";
        for (std::int32_t index : charvalues_fuzz_Settings) settings += std::to_string(index) + ",1,\"S\",1\n";
        fuzz::WriteFile("definitions/GameplaySettings.csv", settings);
        Def::CreateDatabase();
        InitSkillTables(nullptr);
        return true;
    }();
    (void)installed;
}

// The input as floats, 0 once it runs out.
struct charvalues_fuzz_Floats {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    float Next() {
        float value = 0.0f;
        if (at + 4 <= size) std::memcpy(&value, data + at, 4);
        at += 4;
        return value;
    }
};

// A float as an integer of the game's range (NaN: 0).
std::int32_t charvalues_fuzz_Int(float value) {
    if (!(value == value)) return 0;
    return static_cast<std::int32_t>(std::fmax(-1e6f, std::fmin(value, 1e6f)));
}

void charvalues_fuzz_CheckFactor(float factor) {
    FUZZ_CHECK(factor == 0.0f || (factor >= 0.001f && factor <= 2.0f));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    charvalues_fuzz_Install();
    charvalues_fuzz_Floats in{data, size};
    for (std::int32_t index : charvalues_fuzz_Settings)
        Def::SetGameplaySettingValue(*FindGameplaySettingDef(index), in.Next());

    HOSTCONTEXT context{};
    context.isClient = 1;  // no offline character, no dump
    context.renderMode = (size > 0 && (data[0] & 1)) ? 3 : 0;
    FULLCHARSYSTEM record(&context, nullptr);
    for (CS_SKILL& skill : record.skills) skill.value = in.Next();
    for (CS_SUBSKILL& sub : record.subSkills) sub.value = in.Next();
    record.load = in.Next();
    record.healthLegs = in.Next();
    record.maxHealth = in.Next();
    if (!record.factionValues.empty()) record.factionValues[0] = in.Next();
    record.activeSlot = charvalues_fuzz_Int(in.Next()) == 0 ? 10 : 2;
    record.activeWeaponType = 6;

    record.RecalcCharacter();
    FUZZ_CHECK(record.speedFactor >= 0.0f && record.speedFactor <= 1.0f);
    record.UpdateSpiritlight();
    record.UpdateMovementValues();
    for (std::int32_t id : {1, 2, 3, 15, 16, 17, 18, 101, 999}) {
        charvalues_fuzz_CheckFactor(record.CalcSkillFactor(id, nullptr, in.Next()));
        charvalues_fuzz_CheckFactor(record.CalcMovementSkillFactor(id, nullptr, in.Next()));
    }
    std::unique_ptr<CS_BASEITEMDATA, void (*)(CS_ITEMDATA*)> item(
        CS_BASEITEMDATA::CreateFromRecord(&context, data, static_cast<std::int32_t>(std::min<std::size_t>(size, 64))),
        DeleteItemData);
    for (std::int32_t type = -1; type <= 19; ++type) {
        float stats[8];
        const std::int32_t count = record.GetWeaponStats(type, stats, item.get());
        FUZZ_CHECK(count == 0 || count == 6);
        charvalues_fuzz_CheckFactor(record.CalcSkillFactor(101, item.get(), static_cast<float>(type)));
    }

    const float s = in.Next(), u = in.Next(), d = in.Next(), k = in.Next(), q = in.Next();
    const std::int32_t level = charvalues_fuzz_Int(in.Next() * 100.0f);
    const float rating = CalcWeaponRating(s, u, level, d, k, q);
    bool finite = std::isfinite(s) && std::isfinite(u) && std::isfinite(d) && std::isfinite(k) && std::isfinite(q);
    for (std::int32_t index : {329, 330}) finite = finite && std::isfinite(GetCharSetting(index, 1.0f));
    if (finite) FUZZ_CHECK(!std::isnan(rating));
    const float malus = CalcMoneyMalus(in.Next(), true) + CalcXpMalus(in.Next(), true);
    (void)malus;
    (void)CalcShotsPerMinute(1, in.Next());
    return 0;
}
