// Command-list packets from a server, as a client's character record takes them:
// the input is a run of packets, each {u16 body length}{body}, every body handed to the
// record's net entry as character-system message 19. After each one the list holds only
// commands that wait (none due, none older at its head), the record's items are each in
// one place, and a repeat of the same packet applies nothing twice.
#include <algorithm>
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
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace {

void charcmdlist_fuzz_Install() {
    static const bool installed = [] {
        fuzz::Folder();
        fuzz::WriteEmptyDefinitionTables();
        fuzz::WriteFile("definitions/Items.csv",
                        "EntryId,Enabled,Name,TechLevel,Value1,Value2,Value3,Stackable,Tracked,Weight,BasePrice,DescriptionId,TraderGroupId,LootGroupId,SpecialItemPartId,ItemQualifier,DropModelId,BitmapId,BitmapSubId,BitmapSizeX,BitmapSizeY,ShortName,Grade,IsPublic,Type,GfxMods,Flags\n"
                        "101,1,Pistol,0,1,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,,0,0,1,0,0\n"
                        "103,1,Clip,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,,0,0,2,0,0\n"
                        "104,1,Jacket,0,0,0,0,0,0,2,0,0,0,0,0,0,0,0,0,0,0,,0,0,0,0,0\n");
        Def::CreateDatabase();
        return true;
    }();
    (void)installed;
}

void charcmdlist_fuzz_Check(const FULLCHARSYSTEM& r) {
    const CS_CMDL* list = r.GetCommands();
    FUZZ_CHECK(list);
    if (const LISTCOMMAND* first = list->First()) {
        const auto expected = static_cast<std::uint16_t>(list->Sequence() + 1);
        const auto behind = static_cast<std::uint16_t>(expected - first->id);
        FUZZ_CHECK(first->id != expected);
        FUZZ_CHECK(!(behind >= 1 && behind < cmdl::OlderWindow));
    }
    FUZZ_CHECK(list->IsPending() == (list->First() != nullptr));
    std::set<const CS_BASEITEMDATA*> seen;
    const auto once = [&seen](const CS_BASEITEMDATA* item) {
        if (item) FUZZ_CHECK(seen.insert(item).second);
    };
    for (const CS_INVENTRY& e : r.inventory) once(e.item);
    for (const CS_INVENTRY& e : r.trade) once(e.item);
    for (const CS_INVENTRY& e : r.tradePartner) once(e.item);
    for (const CS_BASEITEMDATA* item : r.gear) once(item);
    for (const CS_BASEITEMDATA* item : r.vault) once(item);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    charcmdlist_fuzz_Install();
    size = std::min<std::size_t>(size, 16 * 1024);
    HOSTCONTEXT context{};
    context.isClient = 1;
    auto record = std::make_unique<FULLCHARSYSTEM>(&context, nullptr);
    record->ClearGearAndInventory();
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::size_t length = std::min<std::size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
        std::vector<std::uint8_t> message{cmdl::PacketType};
        message.insert(message.end(), data + at + 2, data + at + 2 + length);
        at += 2 + length;
        record->ReceiveNetData(message.data(), static_cast<std::int32_t>(message.size()));
        charcmdlist_fuzz_Check(*record);
        // The same packet again: whatever it applied is now behind, nothing twice.
        const std::uint16_t sequence = record->GetCommands()->Sequence();
        const std::size_t waiting = record->GetCommands()->Count();
        record->ReceiveNetData(message.data(), static_cast<std::int32_t>(message.size()));
        charcmdlist_fuzz_Check(*record);
        if (waiting == 0) FUZZ_CHECK(record->GetCommands()->Sequence() == sequence);
    }
    return 0;
}
