// The record-transfer and money messages with outside bytes: a record loaded (110) or
// restored (179) from the input, received command blocks (180) over any total, money
// changes of any amount and block size (126) and saves into a buffer of any capacity
// (109). Byte 0 picks the role (bit 0 server, bit 1 offline, else a client) and byte 1
// how the rest is split; the money stays in its range, no block is read past its end
// and the saved record loads back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "definitions/database.h"
#include "definitions/definitions.h"
#include "fuzz/fuzzsupport.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace {

void chartransfermsgs_fuzz_Install() {
    static const bool installed = [] {
        fuzz::Folder();
        fuzz::WriteEmptyDefinitionTables();
        fuzz::WriteFile("definitions/Skills.csv",
                        "EntryId,Enabled,Name,ShortName,SubSkillIds\n1,1,Strength,STR,\"{1, 2}\"\n");
        fuzz::WriteFile("definitions/SubSkills.csv", "EntryId,Enabled,Name,ShortName\n1,1,a,a\n2,1,b,b\n");
        Def::CreateDatabase();
        InitSkillTables(nullptr);
        return true;
    }();
    (void)installed;
}

bool chartransfermsgs_fuzz_Send(FULLCHARSYSTEM& r, std::uint16_t id, std::vector<std::uint8_t>& block) {
    std::memcpy(block.data(), &id, 2);
    return r.ReceiveLocalMessage(id, static_cast<std::int32_t>(block.size()), block.data());
}

void chartransfermsgs_fuzz_Check(const FULLCHARSYSTEM& r) {
    if (r.money < 0 || r.money > charsys::MaxMoney) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    chartransfermsgs_fuzz_Install();
    if (size < 2) return 0;
    size = std::min<std::size_t>(size, 0xFFFF);
    HOSTCONTEXT context{};
    context.isServer = (data[0] & 1) ? 1 : 0;
    context.isClient = (data[0] & 3) == 0 ? 1 : 0;
    if (data[0] & 2) context.isServer = context.isClient = 0;
    auto record = std::make_unique<FULLCHARSYSTEM>(&context, nullptr);
    FULLCHARSYSTEM& r = *record;
    // The input's own copy, exactly as long as it is: a read past it is a fault.
    std::vector<std::uint8_t> bytes(data + 2, data + size);

    std::vector<std::uint8_t> buffer(24, 0);
    auto* at = bytes.data();
    const auto length = static_cast<std::uint16_t>(bytes.size());
    std::memcpy(buffer.data() + 8, &at, sizeof at);
    std::memcpy(buffer.data() + 16, &length, 2);
    chartransfermsgs_fuzz_Send(r, (data[1] & 1) ? 179 : 110, buffer);
    std::uint16_t used = 0;
    std::memcpy(&used, buffer.data() + 18, 2);
    if (used > length) std::abort();
    chartransfermsgs_fuzz_Check(r);

    // The same bytes as command blocks, the total as given or one of its neighbours.
    std::vector<std::uint8_t> blocks(16, 0);
    const std::int32_t total = static_cast<std::int32_t>(bytes.size()) - (data[1] >> 6);
    std::memcpy(blocks.data() + 4, &total, 4);
    std::memcpy(blocks.data() + 8, &at, sizeof at);
    chartransfermsgs_fuzz_Send(r, 180, blocks);
    chartransfermsgs_fuzz_Check(r);

    // Money steps of 5 bytes: an amount and a block-size pick.
    for (std::size_t i = 0; i + 5 <= bytes.size() && i < 5 * 64; i += 5) {
        std::int32_t amount = 0;
        std::memcpy(&amount, bytes.data() + i, 4);
        const std::size_t sizes[] = {8, 24, 40, 39};
        std::vector<std::uint8_t> change(sizes[bytes[i + 4] % 4], 0);
        std::memcpy(change.data() + 4, &amount, 4);
        if (change.size() >= 20) change[16] = bytes[i + 4];
        chartransfermsgs_fuzz_Send(r, 126, change);
        chartransfermsgs_fuzz_Check(r);
    }

    // A save into a capacity the input picks loads back whole.
    std::vector<std::uint8_t> saved(static_cast<std::size_t>((data[1] & 0x3E) << 8) + 64);
    std::vector<std::uint8_t> save(24, 0);
    auto* out = saved.data();
    const auto capacity = static_cast<std::uint16_t>(saved.size());
    std::memcpy(save.data() + 8, &out, sizeof out);
    std::memcpy(save.data() + 16, &capacity, 2);
    chartransfermsgs_fuzz_Send(r, 109, save);
    std::uint16_t written = 0;
    std::memcpy(&written, save.data() + 18, 2);
    if (written > capacity) std::abort();
    if (written > 0) {
        HOSTCONTEXT offline{};
        auto copy = std::make_unique<FULLCHARSYSTEM>(&offline, nullptr);
        if (copy->ReadCharacterRecord(saved.data(), written) != written) std::abort();
    }
    return 0;
}
