// Build commands from a server and build requests from the interface with hostile
// slots, types, times, keep lists and result places. Byte 0 picks the role (bit 0
// server, bit 1 offline, else a client); then steps {u8 op, u8 length, length bytes}:
// op % 6 is 0 a start request on the slot of the first byte, 1-3 the start, end or stop
// command with the step's bytes, 4 an update by the first byte in tenths of a second, 5
// an item (type by the first byte, conditions from the rest) into the work slot of the
// second byte. Every step leaves each item in one place only, the build type known and
// no work slot blocked without a build; the server's commands apply to a client's record.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "definitions/database.h"
#include "definitions/definitions.h"
#include "fuzz/fuzzsupport.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/cscmdl.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace {

class charbuild_fuzz_List : public CS_CMDL {
public:
    bool Queue(LISTCOMMANDKIND kind, std::vector<std::uint8_t> bytes) override {
        if (asked.size() < 4096) asked.push_back(LISTCOMMAND{0, kind, bytes});
        return CS_CMDL::Queue(kind, std::move(bytes));
    }
    std::vector<LISTCOMMAND> asked;
};

void charbuild_fuzz_Install() {
    static const bool installed = [] {
        fuzz::Folder();
        fuzz::WriteEmptyDefinitionTables();
        fuzz::WriteFile("definitions/Items.csv",
                        "EntryId,Enabled,Name,TechLevel,Value1,Value2,Value3,Stackable,Tracked,Weight,BasePrice,DescriptionId,TraderGroupId,LootGroupId,SpecialItemPartId,ItemQualifier,DropModelId,BitmapId,BitmapSubId,BitmapSizeX,BitmapSizeY,ShortName,Grade,IsPublic,Type,GfxMods,Flags\n"
                        "101,1,Pistol,20,1,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,,0,0,1,0,0\n"
                        "102,1,Worn,255,1,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,,0,0,1,0,16\n"
                        "130,1,Vest,0,1,0,0,0,0,3,0,0,0,0,0,0,0,0,0,0,0,,0,0,9,0,0\n"
                        "150,1,Kit,20,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,,0,0,12,0,0\n"
                        "151,1,Supplies,0,-1,0,0,0,0,0.1,0,0,0,0,0,0,0,0,0,0,0,,0,0,2,0,0\n"
                        "152,1,Recycler,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,,0,0,26,0,0\n"
                        "153,1,Gadget,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,,0,0,0,0,1\n"
                        "2300,1,Implant,0,1,0,0,0,0,0.1,0,0,0,0,0,0,0,0,0,0,0,,0,0,4,0,0\n");
        fuzz::WriteFile("definitions/GameplaySettings.csv", "EntryId,Enabled,Name,Value\n20,1,Xp,1\n340,1,Wear,-3\n");
        Def::CreateDatabase();
        return true;
    }();
    (void)installed;
}

constexpr std::uint16_t charbuild_fuzz_Types[] = {101, 102, 130, 150, 151, 2300, 999, 152, 153};

void charbuild_fuzz_Check(const FULLCHARSYSTEM& r) {
    std::set<const CS_BASEITEMDATA*> seen;
    for (const CS_INVENTRY& e : r.inventory)
        if (e.item) FUZZ_CHECK(seen.insert(e.item).second);
    for (const CS_BASEITEMDATA* item : r.gear)
        if (item) FUZZ_CHECK(seen.insert(item).second);
    FUZZ_CHECK(r.buildType <= 13);
    if (r.buildType == 0)
        for (std::int32_t s = charsys::WorkSlotFirst; s <= charsys::WorkSlotLast; ++s)
            FUZZ_CHECK(!r.gearBlocked[static_cast<std::size_t>(s)]);
    FUZZ_CHECK(!std::isnan(r.load) && std::isfinite(r.buildTimeLeft));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    charbuild_fuzz_Install();
    if (size < 1) return 0;
    size = std::min<std::size_t>(size, 4096);
    HOSTCONTEXT context{};
    context.isServer = (data[0] & 1) ? 1 : 0;
    context.isClient = (data[0] & 3) == 0 ? 1 : 0;
    if (data[0] & 2) context.isServer = context.isClient = 0;
    auto record = std::make_unique<FULLCHARSYSTEM>(&context, nullptr);
    record->ClearGearAndInventory();
    if (record->subSkills.size() < 40) record->subSkills.resize(40);
    record->subSkillCount = std::max(record->subSkillCount, 40);
    record->subSkills[15].value = static_cast<float>(data[0]);
    auto owned = std::make_unique<charbuild_fuzz_List>();
    owned->Init(&context, record.get());
    charbuild_fuzz_List* list = owned.get();
    record->commands = std::move(owned);
    std::size_t at = 1;
    while (at + 2 <= size) {
        const std::uint8_t op = data[at] % 6;
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        const std::uint8_t* bytes = data + at + 2;
        at += 2 + length;
        FULLCHARSYSTEM& r = *record;
        const std::uint8_t first = length > 0 ? bytes[0] : 0;
        switch (op) {
        case 0: r.StartBuild(static_cast<std::int8_t>(first)); break;
        case 1: r.ApplyItemCommand(LISTCOMMANDKIND::StartBuild, bytes, static_cast<std::int32_t>(length)); break;
        case 2: r.ApplyItemCommand(LISTCOMMANDKIND::EndBuild, bytes, static_cast<std::int32_t>(length)); break;
        case 3: r.ApplyItemCommand(LISTCOMMANDKIND::StopBuild, bytes, static_cast<std::int32_t>(length)); break;
        case 4: r.Update(static_cast<float>(first) * 0.1f); break;
        default: {
            std::vector<std::uint8_t> item{0, 0, 0};
            const std::uint16_t type = charbuild_fuzz_Types[first % std::size(charbuild_fuzz_Types)];
            item[0] = static_cast<std::uint8_t>(type & 0xFF);
            item[1] = static_cast<std::uint8_t>(type >> 8);
            if (length > 2) {
                item[2] = 0x02;
                const std::size_t n = std::min<std::size_t>(length - 2, 8);
                item.push_back(static_cast<std::uint8_t>(n));
                item.insert(item.end(), bytes + 2, bytes + 2 + n);
            }
            const std::int32_t slot = charsys::WorkSlotFirst + (length > 1 ? bytes[1] % 13 : 0);
            CS_BASEITEMDATA* made = CS_BASEITEMDATA::CreateFromRecord(&context, item.data(), static_cast<std::int32_t>(item.size()));
            if (!made) break;
            if (r.gear[static_cast<std::size_t>(slot)] || r.buildType) {
                delete made;
            } else {
                r.gear[static_cast<std::size_t>(slot)] = made;
            }
            break;
        }
        }
        charbuild_fuzz_Check(r);
    }
    if (context.isServer) {
        HOSTCONTEXT clientContext{};
        clientContext.isClient = 1;
        FULLCHARSYSTEM client(&clientContext, nullptr);
        for (const LISTCOMMAND& command : list->asked)
            client.ApplyItemCommand(command.kind, command.bytes.data(), static_cast<std::int32_t>(command.bytes.size()));
        charbuild_fuzz_Check(client);
    }
    return 0;
}
