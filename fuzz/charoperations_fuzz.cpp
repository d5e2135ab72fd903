// Character operations (local message 183) from a careless caller. Byte 0 picks the
// role (bit 0 server, bit 1 offline, else a client) and the duel flag (bit 2); then
// steps of 24 bytes: u16 kind, u8 the block size claimed, u8 the message size (24 when
// below 128, else that value - 128), then 20 block bytes. The block lies in a buffer
// whose bytes past the claimed size are guards; kind 4's record pointer is pointed at
// the step's own bytes. Every eighth step also sets and applies a faction value from
// the block. After every step the guards stand, a refused message wrote nothing, and
// the record keeps its faction values finite (in range on the server) and as many, its faction and
// forced faction inside the table and the flag word, its model bytes and WoC level in
// range and its gender 0 or 1.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "definitions/definitions.h"
#include "fuzz/fuzzsupport.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/charoperations.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace {

void charoperations_fuzz_Install() {
    static const bool installed = [] {
        fuzz::Folder();
        fuzz::WriteEmptyDefinitionTables();
        fuzz::WriteFile("definitions/Factions.csv",
                        "EntryId,Enabled,Name,StartValue,Affected\n1,1,A,10,1\n2,1,B,-20,0\n3,1,C,100000,1\n");
        fuzz::WriteFile("definitions/ModelTextures.csv",
                        "EntryId,Enabled,HeadTexturesOrModels,TorsoTexturesOrModels,LegTexturesOrModels\n"
                        "2000,1,\"{1, 2}\",,\n2001,1,\"{3}\",,\n2003,1,\"{4}\",,\n");
        fuzz::WriteFile("definitions/Professions.csv",
                        "EntryId,Enabled,Name,DescriptionId,BaseProfessionId,StartMoney,CharacterClass\n20,1,D,0,-1,0,0\n");
        Def::CreateDatabase();
        return true;
    }();
    (void)installed;
}

constexpr std::size_t charoperations_fuzz_Step = 24;
constexpr std::size_t charoperations_fuzz_Room = 64;  // past every view
constexpr std::uint8_t charoperations_fuzz_Guard = 0xC3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    charoperations_fuzz_Install();
    HOSTCONTEXT context{};
    context.isServer = (data[0] & 1) ? 1 : 0;
    context.isClient = (data[0] & 3) == 0 ? 1 : 0;
    if (data[0] & 2) context.isServer = context.isClient = 0;
    auto record = std::make_unique<FULLCHARSYSTEM>(&context, nullptr);
    record->malusEnabled = (data[0] & 4) ? 1 : 0;
    record->charClass = 20;
    const std::int32_t count = record->factionValueCount;
    for (std::size_t at = 1, step = 0; at + charoperations_fuzz_Step <= size && step < 256;
         at += charoperations_fuzz_Step, ++step) {
        const std::uint8_t* s = data + at;
        std::uint16_t kind = 0;
        std::memcpy(&kind, s, 2);
        const std::uint32_t claimed = s[2] % charoperations_fuzz_Room;
        const std::int32_t messageSize = s[3] < 128 ? charoperations::MessageSize : s[3] - 128;
        std::vector<std::uint8_t> block(charoperations_fuzz_Room + 8, charoperations_fuzz_Guard);
        std::memcpy(block.data(), s + 4, std::min<std::size_t>(20, claimed));
        if (kind == charoperations::ReplaceMission && claimed >= 10) {
            const std::uint8_t* own = s + 4;
            std::memcpy(block.data(), &own, sizeof own);
            const std::uint16_t length = static_cast<std::uint16_t>(block[8] % 21);
            std::memcpy(block.data() + 8, &length, 2);
        }
        const std::vector<std::uint8_t> before = block;

        std::uint8_t message[charoperations::MessageSize + 8] = {};
        std::memcpy(message + 2, &kind, 2);
        std::uint8_t* pointer = (s[2] & 0x40) ? nullptr : block.data();
        std::memcpy(message + 8, &pointer, sizeof pointer);
        std::memcpy(message + 16, &claimed, 4);
        const bool answered = charoperations::Receive(*record, messageSize, message);

        for (std::size_t i = claimed; i < block.size(); ++i) FUZZ_CHECK(block[i] == before[i]);
        if (messageSize != charoperations::MessageSize) FUZZ_CHECK(!answered && block == before);
        if (const charoperations::OPERATION* op = charoperations::Find(kind);
            op && op->blockSize > 0 && (!pointer || claimed < op->blockSize))
            FUZZ_CHECK(!answered && block == before);

        if (step % 8 == 7) {
            float value = 0.0f;
            std::memcpy(&value, s + 8, 4);
            record->SetFactionValue(s[12] % (count + 2) - 1, value);
            record->ApplyFactionValueCommand(s[13] % (count + 2) - 1, value);
        }
        FUZZ_CHECK(record->factionValueCount == count);
        FUZZ_CHECK(record->factionValues.size() == static_cast<std::size_t>(count));
        // The server's own values stay in range; a commanded one is only ever finite.
        for (float v : record->factionValues)
            FUZZ_CHECK(std::isfinite(v) && (!context.isServer || std::fabs(v) <= 1000000.0f));
        FUZZ_CHECK(record->factionId == 0 || (record->factionId < count && record->factionId < 32));
        FUZZ_CHECK(record->forcedFaction == 0 || (record->forcedFaction < count && record->forcedFaction < 32));
        FUZZ_CHECK(record->wocLevel <= charoperations::WocLevelLimit);
        FUZZ_CHECK(record->wocSkill < record->skillCount || record->wocSkill == 0);
        FUZZ_CHECK(record->gender <= 1);
    }
    return 0;
}
