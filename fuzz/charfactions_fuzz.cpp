// Kill records and temporary effects from the server with hostile faction indices,
// changes, flags and durations. Byte 0 picks the role (bit 0 server, bit 1 offline,
// else a client) and byte 1 the world; then steps of 32 bytes: a step whose byte 0 is
// odd is a kill record (local message 132), else an effect {kind, u16 source, u16
// stat, float length, float value} filed on the record. After every step the faction
// values stay finite and in range with their count unchanged, and the effect list
// answers whole entries within the buffer and at most fifty.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "definitions/definitions.h"
#include "fuzz/fuzzsupport.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/charfactions.h"
#include "worldactor/charsys/cs_tempeffect.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace {

void charfactions_fuzz_Install() {
    static const bool installed = [] {
        fuzz::Folder();
        fuzz::WriteEmptyDefinitionTables();
        fuzz::WriteFile("definitions/Factions.csv",
                        "EntryId,Enabled,Name,StartValue,Affected\n1,1,A,10,1\n2,1,B,10,0\n3,1,C,0,1\n");
        fuzz::WriteFile("definitions/Outposts.csv",
                        "EntryId,Enabled,Name,DefaultFaction,TurnOver,Reward,SecurityCount,Type\n"
                        "2006,1,Ridge,2,0.5,2.5,4,1\n");
        Def::CreateDatabase();
        return true;
    }();
    (void)installed;
}

constexpr std::int32_t charfactions_fuzz_Worlds[] = {1, 1819, 2006, 4006, 1846, -1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    charfactions_fuzz_Install();
    HOSTCONTEXT context{};
    context.isServer = (data[0] & 1) ? 1 : 0;
    context.isClient = (data[0] & 3) == 0 ? 1 : 0;
    if (data[0] & 2) context.isServer = context.isClient = 0;
    auto record = std::make_unique<FULLCHARSYSTEM>(&context, nullptr);
    const std::int32_t count = record->factionValueCount;
    const std::int32_t world = charfactions_fuzz_Worlds[data[1] % std::size(charfactions_fuzz_Worlds)];
    for (std::size_t at = 2; at + 32 <= size && at < 2 + 32 * 64; at += 32) {
        const std::uint8_t* s = data + at;
        if (s[0] & 1) {
            std::optional<charfactions::KILLRECORD> r =
                charfactions::ReadKillRecord(std::span(reinterpret_cast<const std::byte*>(s), 32));
            FUZZ_CHECK(r.has_value());
            record->ApplyKillInWorld(*r, world);
            FUZZ_CHECK(r->faction < count);
        } else {
            std::uint16_t source = 0, stat = 0;
            float length = 0.0f, value = 0.0f;
            std::memcpy(&source, s + 2, 2);
            std::memcpy(&stat, s + 4, 2);
            std::memcpy(&length, s + 6, 4);
            std::memcpy(&value, s + 10, 4);
            auto* effect = new CS_TEMPEFFECT(static_cast<std::uint8_t>(s[1] % 8), 1, 10.0f, 1,
                                             static_cast<std::int16_t>(source));
            effect->SetEntry(0, tempeffect::OpAdd, value, stat);
            effect->SetLength(length);
            record->tempEffects.push_back(effect);
        }
        record->DriftFactionValues(static_cast<float>(s[14]));
        FUZZ_CHECK(record->factionValueCount == count);
        FUZZ_CHECK(record->factionValues.size() == static_cast<std::size_t>(count));
        for (float v : record->factionValues) FUZZ_CHECK(std::isfinite(v) && std::fabs(v) <= 1000000.0f);
        std::vector<std::uint8_t> out(static_cast<std::size_t>(s[15] % 64) * 16 + (s[16] % 16));
        std::int32_t used = -1;
        const std::int32_t n = record->ListEffectIcons(out.data(), static_cast<std::int32_t>(out.size()), &used);
        FUZZ_CHECK(n >= 0 && n <= 50 && used == n * 16 && static_cast<std::size_t>(used) <= out.size());
    }
    return 0;
}
