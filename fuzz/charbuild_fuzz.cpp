// Build commands from a server and build requests from the interface with hostile
// slots, types, times, keep lists and result places. Byte 0 picks the role (bit 0
// server, bit 1 offline, else a client; the whole byte is the build sub-skills); then steps {u8 op, u8 length, length bytes}:
// op % 6 is 0 a start request on the slot of the first byte, 1-3 the start, end or stop
// command with the step's bytes, 4 an update by the first byte in tenths of a second, 5
// an item (type by the first byte, conditions from the rest) into the work slot of the
// second byte), 6 a forced start command with the step's bytes, 7 implanting asked for by
// another character (skill by the first byte), 8 a start on an implant slot (26 + the
// first byte % 13), 9 an item as 5 with a kind-5 or kind-9 entry from the rest. Every
// step leaves each item in one place only, the build type known and no work slot
// blocked without a build; the server's commands apply to a client's record.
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
#include "tests/support/charcommands.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace {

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
                        "2300,1,Implant,0,2300,0,0,0,0,0.1,0,0,0,0,0,0,0,0,0,0,0,,0,0,4,0,0\n"
                        "160,1,Tool15,50,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,,0,0,15,0,0\n"
                        "161,1,Plan,0,163,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,,0,0,8,0,0\n"
                        "162,1,PlanByTarget,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,,0,0,8,0,0\n"
                        "163,1,Made,30,0,0,0,0,0,1,0,0,0,0,0,63,0,0,0,0,0,,0,0,0,0,1\n"
                        "164,1,ModTool,0,3,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,,0,0,7,0,0\n"
                        "165,1,WeaponModTool,0,900,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,,0,0,6,0,0\n"
                        "166,1,ImplantTool,50,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,,0,0,17,0,0\n"
                        "167,1,Booster,20,811,0,0,0,0,0.1,0,0,0,0,0,0,0,0,0,0,0,,0,0,4,0,0\n"
                        "168,1,RecipeTool,50,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,,0,0,13,0,0\n"
                        "169,1,ResearchTool,50,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,,0,0,16,0,0\n"
                        "170,1,Medium,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,,0,0,14,0,0\n"
                        "171,1,DataMedium,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,,0,0,24,0,0\n"
                        "172,1,Material,0,0,0,0,0,0,1,10,0,0,0,0,0,0,0,0,0,0,,0,0,2,0,1\n"
                        "173,1,Raw,0,0,0,0,0,0,1,70,0,0,0,0,0,0,0,0,0,0,,0,0,0,0,0\n"
                        "174,1,Grouped,80,0,0,0,0,0,1,0,0,1019,0,0,0,0,0,0,0,0,,0,0,0,0,0\n"
                        "1400,1,Data,20,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,,0,0,0,0,0\n"
                        "1410,1,Part0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,,0,0,0,0,0\n"
                        "1411,1,Part1,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,,0,0,0,0,0\n"
                        "1501,1,Leftover,0,0,0,0,0,0,1,0,0,0,0,0,7,0,0,0,0,0,,0,0,0,0,0\n"
                        "1507,1,Researched,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,,0,0,8,0,0\n"
                        "180,1,Supplies1,0,-1,0,0,0,0,0.1,0,0,0,0,0,0,0,0,0,0,0,,0,0,2,0,0\n"
                        "181,1,Supplies2,0,-2,0,0,0,0,0.1,0,0,0,0,0,0,0,0,0,0,0,,0,0,2,0,0\n"
                        "182,1,Supplies3,0,-3,0,0,0,0,0.1,0,0,0,0,0,0,0,0,0,0,0,,0,0,2,0,0\n"
                        "183,1,Supplies4,0,-4,0,0,0,0,0.1,0,0,0,0,0,0,0,0,0,0,0,,0,0,2,0,0\n"
                        "184,1,Supplies5,0,-5,0,0,0,0,0.1,0,0,0,0,0,0,0,0,0,0,0,,0,0,2,0,0\n");
        fuzz::WriteFile("definitions/ItemPlans.csv", "EntryId,Enabled,TargetItemId,BuildTime\n163,1,163,-5\n");
        fuzz::WriteFile("definitions/ItemPlanItems.csv", "EntryId,Enabled,ItemId,QualifierId\n163,1,153,1\n163,1,173,40\n");
        fuzz::WriteFile("definitions/Recycle.csv", "EntryId,Enabled,ResultItemId,BuildTime,ItemIds\n163,1,163,-1,\"{153, 173}\"\n");
        fuzz::WriteFile("definitions/Implants.csv", "EntryId,Enabled,Duration,Type\n811,1,-100,1\n2300,1,100,6\n");
        fuzz::WriteFile("definitions/ItemModifiers.csv", "EntryId,Enabled,ItemType,BaseBuildTime,NamePrefix,ModIconId\n900,1,0,1,x,0\n");
        fuzz::WriteFile("definitions/ItemModifierQualifiers.csv",
                        "EntryId,Enabled,QualifierId,QualifierAdd,QualifierScale\n900,1,0,10,1\n900,1,103,1,1\n900,1,7,-400,1e30\n");
        fuzz::WriteFile("definitions/GameplaySettings.csv", "EntryId,Enabled,Name,Value\n20,1,Xp,1\n340,1,Wear,-3\n");
        Def::CreateDatabase();
        return true;
    }();
    (void)installed;
}

constexpr std::uint16_t charbuild_fuzz_Types[] = {101, 102, 130, 150, 151, 2300, 999, 152, 153, 160, 161, 162, 163,
                                                   164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 1400, 1410,
                                                   1411, 1507};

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
    for (std::size_t sub : {15, 16, 34, 35, 36}) record->subSkills[sub].value = static_cast<float>(data[0]);
    // Supplies of every kind in the inventory, so the dearer builds can start.
    for (std::uint16_t type = 180; type <= 184; ++type)
        if (CS_BASEITEMDATA* supplies = CS_BASEITEMDATA::CreateNewItem(&context, type, 40.0f, 100.0f, 0))
            if (!record->PutInventoryItem(record->inventoryCount, 255, 255, supplies, true)) delete supplies;
    charcmdtest::COMMANDTAP tap(*record);
    std::size_t at = 1;
    while (at + 2 <= size) {
        const std::uint8_t op = data[at] % 10;
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        const std::uint8_t* bytes = data + at + 2;
        at += 2 + length;
        FULLCHARSYSTEM& r = *record;
        const std::uint8_t first = length > 0 ? bytes[0] : 0;
        switch (op) {
        case 0: r.StartBuild(static_cast<std::int8_t>(first)); break;
        case 1: charcmdtest::ApplyFields(r, listcommands::StartBuild, bytes, length); break;
        case 2: charcmdtest::ApplyFields(r, listcommands::EndBuild, bytes, length); break;
        case 3: charcmdtest::ApplyFields(r, listcommands::StopBuild, bytes, length); break;
        case 4: r.Update(static_cast<float>(first) * 0.1f); break;
        case 6: charcmdtest::ApplyFields(r, listcommands::ForceStartBuild, bytes, length); break;
        case 7: {
            std::int32_t tech = 0;
            r.StartRemoteImplanting(static_cast<float>(first), 0.5f, tech);
            break;
        }
        case 8: r.StartBuild(charsys::ImplantFirst + first % 13); break;
        default: {
            std::vector<std::uint8_t> item{0, 0, 0};
            const std::uint16_t type = charbuild_fuzz_Types[first % std::size(charbuild_fuzz_Types)];
            item[0] = static_cast<std::uint8_t>(type & 0xFF);
            item[1] = static_cast<std::uint8_t>(type >> 8);
            if (op == 9 && length > 2) {
                // A special-data entry: kind 5 (an item id) or 9 (a target and a part index).
                const std::uint8_t kind = (bytes[2] & 1) ? 9 : 5;
                const std::uint8_t entryLength = kind == 9 ? 7 : 6;
                item[2] = 0x20;
                item.push_back(entryLength);
                item.push_back(0);
                item.push_back(kind);
                item.push_back(entryLength);
                for (std::uint8_t n = 0; n + 2 < entryLength; ++n)
                    item.push_back(n + 3u < length ? bytes[3 + n] : static_cast<std::uint8_t>(n == 0 ? 163 : 0));
            } else if (length > 2) {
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
        tap.ApplyTo(client);
        charbuild_fuzz_Check(client);
    }
    return 0;
}
