// Damage records built from Damage rows the input writes. The first line holds the
// construction's values "damageId weaponId factor height type flags amount" (missing ones
// stay 0; flags bit 0 switches the damage log on, bit 1 the weapon-damage mode); the rest
// is cut at "\n--\n" into the rows of Damage.csv, DamageInstants.csv and DamageDots.csv
// under their headers. Every row's record, the given one and a plain amount must hold at
// most four entries of finite values, keep the floors, and take nothing from a factor of 0.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "definitions/definitions.h"
#include "definitions/weapondefs.h"
#include "fuzz/fuzzsupport.h"
#include "host/hostcontext.h"
#include "worldactor/shot/damageinfo.h"

namespace {

void damageinfo_fuzz_Install() {
    static const bool installed = [] {
        fuzz::Folder();
        fuzz::WriteEmptyDefinitionTables();
        // A weapon of each type and one of each aggression, with a damage that the
        // weapon-damage mode uses.
        std::string weapons = "EntryId,Enabled,Type,IsAggressive,DamageModifier,ItemId\n";
        for (int id = 1; id <= 34; ++id)
            weapons += std::to_string(id) + ",1," + std::to_string(id - 1) + "," + std::to_string(id % 2) + ",2.5,0\n";
        fuzz::WriteFile("definitions/Weapons.csv", weapons);
        return true;
    }();
    (void)installed;
}

bool damageinfo_fuzz_Floored(float amount, float least) {
    return !(amount > 0.0f && amount < least) && !(amount < 0.0f && amount > -0.05f);
}

void damageinfo_fuzz_Check(const DAMAGEINFO& damage, bool noDamage) {
    FUZZ_CHECK(damage.EnergyCount <= DAMAGEINFO::MaxEntries && damage.EffectCount <= DAMAGEINFO::MaxEntries);
    FUZZ_CHECK(std::isfinite(damage.DmgFac) && damage.DmgFac >= 0.0f);
    FUZZ_CHECK(damage.WeaponID <= DAMAGEINFO::WeaponFactoryBase);
    for (int i = 0; i < damage.EnergyCount; ++i) {
        const float amount = damage.GetEnergy(i)->amount;
        FUZZ_CHECK(std::isfinite(amount) && damageinfo_fuzz_Floored(amount, 1.0f));
        FUZZ_CHECK(!noDamage || amount == 0.0f);
        FUZZ_CHECK(damage.GetEnergy(i)->reserved == 0);
    }
    for (int i = 0; i < damage.EffectCount; ++i) {
        const DamageEffect* effect = damage.GetEffect(i);
        FUZZ_CHECK(std::isfinite(effect->strength) && std::isfinite(effect->duration));
        FUZZ_CHECK(damageinfo_fuzz_Floored(effect->strength, 0.05f));
        FUZZ_CHECK(!noDamage || effect->strength == 0.0f);
    }
    FUZZ_CHECK(damage.GetEnergy(DAMAGEINFO::MaxEntries) == nullptr);
    DAMAGEINFO scaled = damage;
    FUZZ_CHECK(!scaled.ScaleEnergy(damage.EnergyCount, 2.0f) && !scaled.ScaleEffect(damage.EffectCount, 2.0f));
    FUZZ_CHECK(damage.EnergyCount == 0 || !scaled.ScaleEnergy(0, std::nanf("")));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    damageinfo_fuzz_Install();
    std::string_view input = fuzz::Bytes(data, std::min<std::size_t>(size, 16384));
    const std::size_t eol = input.find('\n');
    const std::string first(input.substr(0, std::min<std::size_t>(eol, 96)));
    input.remove_prefix(eol == std::string_view::npos ? input.size() : eol + 1);
    unsigned damageId = 0, weaponId = 0, height = 0, type = 0, flags = 0;
    int amount = 0;
    float factor = 0.0f;
    std::sscanf(first.c_str(), "%u %u %f %u %u %u %d", &damageId, &weaponId, &factor, &height, &type, &flags, &amount);

    const auto parts = fuzz::Split(input, "\n--\n", 3);
    const char* headers[3] = {"EntryId,Enabled,SoundId,Type\n", "EntryId,Enabled,Value,Type\n",
                              "EntryId,Enabled,DotType,Value,Length,Type\n"};
    const char* files[3] = {"definitions/Damage.csv", "definitions/DamageInstants.csv", "definitions/DamageDots.csv"};
    for (std::size_t i = 0; i < 3; ++i)
        fuzz::WriteFile(files[i], std::string(headers[i]) + (i < parts.size() ? std::string(parts[i]) : ""));
    fuzz::WriteFile("definitions/GameplaySettings.csv",
                    (flags & 2) ? "EntryId,Enabled,Name,Value\n255,1,\"WeaponDamage\",1\n" : "EntryId,Enabled,Name,Value\n");
    Def::DestroyDatabase();
    try {
        Def::CreateDatabase();
    } catch (const std::exception&) {
        return 0;  // rows the loader refuses never reach a record
    }

    HOSTCONTEXT context{};
    context.damageLog = (flags & 1) ? 1 : 0;
    context.time = 1.5f;
    const bool noDamage = !(factor > 0.0f) || !std::isfinite(factor);
    const auto byte = [](unsigned v) { return static_cast<BYTE>(v & 0xFF); };
    const auto word = [](unsigned v) { return static_cast<std::uint16_t>(v & 0xFFFF); };
    damageinfo_fuzz_Check(
        DAMAGEINFO(&context, nullptr, word(weaponId), word(damageId), factor, byte(height), byte(type), 0), noDamage);
    damageinfo_fuzz_Check(DAMAGEINFO(&context, word(damageId), word(weaponId), nullptr, factor, byte(height)), noDamage);
    int rows = 0;
    for (const Def::Damage& row : Def::GetDamage()) {
        if (++rows > 64) break;
        damageinfo_fuzz_Check(DAMAGEINFO(&context, nullptr, word(weaponId), word(static_cast<unsigned>(row.EntryId)),
                                         factor, byte(height), byte(type), 1),
                              noDamage);
    }
    const DAMAGEINFO plain(2.0f, nullptr, amount, std::isfinite(factor) ? factor : 1.0f, byte(height), byte(type), 0, 0);
    FUZZ_CHECK(plain.EnergyCount == 1 && std::isfinite(plain.Energies[0].amount));
    FUZZ_CHECK(plain.Energies[0].amount == 0.0f || std::fabs(plain.Energies[0].amount) >= 1.0f);
    DAMAGEINFO::CloseLog();
    return 0;
}
