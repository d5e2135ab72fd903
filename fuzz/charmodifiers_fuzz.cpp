// Modifiers and effect hits from a hostile server: the first byte picks the role
// (server, client, offline) and the gameplay settings 24 and 256, then a stream of
// operations: a hit list received as character message 7, an effect buffer (as type 6
// carries it) switched on and kept, ageing, ending, curing, clearing, recalculation and
// the command action. After each one every value a modifier reaches stays a number, the
// stamina and the base pools are not below 0, the skill arrays keep their sizes and the
// effect list holds every effect once.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/database.h"
#include "definitions/definitions.h"
#include "fuzz/fuzzsupport.h"
#include "host/hostcontext.h"
#include "tests/support/recordingsender.h"
#include "worldactor/charsys/cs_tempeffect.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace {

void charmodifiers_fuzz_Install(std::uint8_t settings) {
    static const bool folder = [] {
        fuzz::Folder();
        fuzz::WriteEmptyDefinitionTables();
        fuzz::WriteFile(
            "definitions/Skills.csv",
            "EntryId,Enabled,Name,ShortName,SubSkillIds\n1,1,\"A\",\"A\",\"{1, 2}\"\n2,1,\"B\",\"B\",\"{3}\"\n");
        fuzz::WriteFile("definitions/SubSkills.csv",
                        "EntryId,Enabled,Name,ShortName\n1,1,\"a\",\"a\"\n2,1,\"b\",\"b\"\n3,1,\"c\",\"c\"\n");
        fuzz::WriteFile("definitions/ModelTextures.csv",
                        "EntryId,Enabled,HeadTexturesOrModels,TorsoTexturesOrModels,LegTexturesOrModels\n"
                        "7,1,\"{11, 12}\",,\"{31}\"\n");
        return true;
    }();
    (void)folder;
    std::string rows = "EntryId,Enabled,Name,Value\n";
    rows += std::string("24,1,\"A\",") + (settings & 1 ? "1" : "0") + "\n";
    rows += std::string("256,1,\"B\",") + (settings & 2 ? "1" : "0") + "\n";
    fuzz::WriteFile("definitions/GameplaySettings.csv", rows);
    Def::CreateDatabase();
    InitSkillTables(nullptr);
}

struct charmodifiers_fuzz_Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 1;
    bool More() const { return at < size; }
    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    template <class T>
    T Next() {
        T value{};
        if (at + sizeof value <= size) std::memcpy(&value, data + at, sizeof value);
        at += sizeof value;
        return value;
    }
    // Up to n bytes (fewer at the end).
    std::vector<std::uint8_t> Take(std::size_t n) {
        const std::size_t from = std::min(at, size);
        const std::size_t to = std::min(from + n, size);
        at = to;
        return std::vector<std::uint8_t>(data + from, data + to);
    }
};

void charmodifiers_fuzz_Check(const FULLCHARSYSTEM& r, std::size_t skills, std::size_t subSkills) {
    FUZZ_CHECK(r.skills.size() == skills && r.subSkills.size() == subSkills);
    for (const CS_SKILL& s : r.skills)
        FUZZ_CHECK(std::isfinite(s.value) && std::isfinite(s.xpSpan) && s.xp <= 1999999999u);
    for (const CS_SUBSKILL& s : r.subSkills) FUZZ_CHECK(std::isfinite(s.value));
    for (float v : {r.health, r.psi, r.stamina, r.fourthPool, r.healAccumulator, r.psiAuxValue, r.drugEnergy,
                    r.skillScalePercent})
        FUZZ_CHECK(std::isfinite(v));
    for (float v : {r.maxHealth, r.maxPsi, r.maxStamina, r.maxFourthPool, r.baseHealth, r.basePsi, r.baseStamina,
                    r.baseFourthPool})
        FUZZ_CHECK(std::isfinite(v));
    for (float v : {r.stamina, r.fourthPool, r.baseHealth, r.basePsi, r.baseStamina, r.baseFourthPool})
        FUZZ_CHECK(v >= 0.0f);
    for (const auto& zone : r.armour)
        for (float v : zone) FUZZ_CHECK(std::isfinite(v));
    std::set<const CS_TEMPEFFECT*> seen;
    for (const CS_TEMPEFFECT* effect : r.tempEffects) FUZZ_CHECK(effect && seen.insert(effect).second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    size = std::min<std::size_t>(size, 8 * 1024);
    charmodifiers_fuzz_Install(static_cast<std::uint8_t>(data[0] >> 2));
    testsupport::RecordingSender sender;
    HOSTCONTEXT context{};
    const std::uint8_t role = data[0] % 3;
    context.isServer = role == 0 ? 1 : 0;
    context.isClient = role == 1 ? 1 : 0;
    context.sessionManager = &sender;
    fuzz::RemoveFile(charsys::DumpFileName);
    auto record = std::make_unique<FULLCHARSYSTEM>(&context, nullptr);
    const std::size_t skills = record->skills.size();
    const std::size_t subSkills = record->subSkills.size();
    charmodifiers_fuzz_Input in{data, size};
    while (in.More()) {
        switch (in.Byte() % 9) {
        case 0: {  // a hit list, as the server sends it
            std::vector<std::uint8_t> message{7};
            const std::vector<std::uint8_t> body = in.Take(in.Byte());
            message.insert(message.end(), body.begin(), body.end());
            record->ReceiveNetData(message.data(), static_cast<std::int32_t>(message.size()));
            break;
        }
        case 1: {  // an effect record, switched on and kept
            const std::vector<std::uint8_t> bytes = in.Take(in.Byte());
            if (CS_TEMPEFFECT* effect =
                    CS_TEMPEFFECT::CreateFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size())))
                record->InsertTempEffect(effect);
            break;
        }
        case 2: record->AgeEffects(in.Next<float>()); break;
        case 3: {
            const auto target = in.Next<std::uint16_t>();
            record->EndEffects(target, in.Byte());
            break;
        }
        case 4: {
            const auto target = in.Next<std::uint16_t>();
            record->CureEffects(target, in.Byte());
            break;
        }
        case 5: record->ClearTemporaryEffects(); break;
        case 6: record->dead = in.Byte() & 1; break;
        case 7: record->RecalculateEffects(); break;
        default: record->CommandAction(in.Byte()); break;
        }
        charmodifiers_fuzz_Check(*record, skills, subSkills);
    }
    record.reset();
    fuzz::RemoveFile(charsys::DumpFileName);
    Def::DestroyDatabase();
    return 0;
}
