// GUI actions from the peer, as the authority's record takes them from character
// message 24: the input is a run of bodies, each {u16 length}{body}, handed to a
// server-role record that holds an item of every use kind. After each one every item
// is in one place, money stays within its range, the faction values within theirs and
// every level a byte's worth.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "definitions/definitions.h"
#include "fuzz/fuzzsupport.h"
#include "host/hostcontext.h"
#include "tests/support/recordinghost.h"
#include "tests/support/recordingsender.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace {

// The database is created once and shared by all inputs, so no input may alter it. The skill
// tables follow the database in the same one-time step, before any record exists.
void charguiaction_fuzz_Install() {
    static const bool installed = [] {
        fuzz::Folder();
        fuzz::WriteEmptyDefinitionTables();
        fuzz::WriteFile("definitions/Items.csv",
                        "EntryId,Enabled,Name,TechLevel,Value1,Value2,Value3,Stackable,Tracked,Weight,BasePrice,DescriptionId,TraderGroupId,LootGroupId,SpecialItemPartId,ItemQualifier,DropModelId,BitmapId,BitmapSubId,BitmapSizeX,BitmapSizeY,ShortName,Grade,IsPublic,Type,GfxMods,Flags\n"
                        "101,1,Pistol,0,1,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,,0,0,1,0,0\n"
                        "700,1,Stim,0,12,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,,0,0,5,0,0\n"
                        "710,1,Key,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,,0,0,18,0,0\n"
                        "720,1,ClanKey,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,,0,0,19,0,0\n"
                        "730,1,Card,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,,0,0,20,0,0\n"
                        "740,1,Token,0,3,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,,0,0,21,0,0\n"
                        "750,1,CarKey,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,,0,0,22,0,0\n"
                        "760,1,Plaque,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,,0,0,28,0,0\n"
                        "761,1,Plaque2,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,,0,0,28,0,0\n");
        fuzz::WriteFile("definitions/Apartments.csv",
                        "EntryId,Enabled,Name,WorldName,FactionId,AppPlaceIds\n1,1,Hall,w,1,\"\"\n500,1,Flat,w,0,\"4,5\"\n");
        fuzz::WriteFile("definitions/Factions.csv", "EntryId,Enabled,Name,StartValue,Affected\n1,1,A,0,1\n2,1,B,0,1\n");
        Def::CreateDatabase();
        InitSkillTables(nullptr);
        return true;
    }();
    (void)installed;
}

// Builds an item record of seven leading bytes followed by the special data. The type is stored
// low byte first, so 700 becomes 0xBC, 0x02. The size of the special data has a single byte, so a
// list of more than 255 bytes would be announced too short. The result can be null, which the
// inventory loop tests for.
CS_BASEITEMDATA* charguiaction_fuzz_Item(HOSTCONTEXT* context, std::uint16_t type, std::vector<std::uint8_t> special) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(type & 0xFF), static_cast<std::uint8_t>(type >> 8), 0x22, 1,
                                    200, static_cast<std::uint8_t>(special.size()), 0};
    bytes.insert(bytes.end(), special.begin(), special.end());
    return CS_BASEITEMDATA::CreateFromRecord(context, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

// One set covers inventory and gear together, so an item left in both places after a move fails
// just like one listed twice in the inventory. Null pointers are skipped, because several empty
// gear slots would otherwise count as repeats.
void charguiaction_fuzz_Check(const FULLCHARSYSTEM& r) {
    FUZZ_CHECK(r.money >= 0 && r.money <= charsys::MaxMoney);
    // The finite test is needed beside the range because the values are floats that peer actions
    // may change.
    for (float v : r.factionValues) FUZZ_CHECK(std::isfinite(v) && std::fabs(v) <= 1000000.0f);
    for (const CS_SUBSKILL& s : r.subSkills) FUZZ_CHECK(s.points <= 255u);
    for (const CS_SKILL& s : r.skills) FUZZ_CHECK(s.xp <= 1999999999u);
    std::set<const CS_BASEITEMDATA*> seen;
    const auto once = [&seen](const CS_BASEITEMDATA* item) {
        if (item) FUZZ_CHECK(seen.insert(item).second);
    };
    for (const CS_INVENTRY& e : r.inventory) once(e.item);
    for (const CS_BASEITEMDATA* item : r.gear) once(item);
    FUZZ_CHECK(r.inventory.size() <= static_cast<std::size_t>(charsys::MaxInventoryEntries));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    charguiaction_fuzz_Install();
    size = std::min<std::size_t>(size, 16 * 1024);
    // Declared before the record, so it is destroyed after it; the context keeps a plain pointer
    // to it.
    testsupport::RecordingSender sender;
    HOSTCONTEXT context{};
    context.isServer = 1;
    context.sessionManager = &sender;
    context.host = &testsupport::TheRecordingHost();
    // The recording host is shared by all inputs, so calls left from an earlier one are dropped
    // first.
    testsupport::TheRecordingHost().calls.clear();
    auto record = std::make_unique<FULLCHARSYSTEM>(&context, nullptr);
    record->ClearGearAndInventory();
    record->EnsureFactionValues();
    record->factionId = 1;
    // Type 710 appears twice, once plain and once with special data, so both forms of the same
    // item type are present.
    const std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> items = {
        {101, {}},
        {700, {}},
        {710, {}},
        {710, {2, 6, 1, 0, 0, 0}},
        {720, {4, 10, 1, 0, 0, 0, 2, 0, 0, 0}},
        {730, {6, 10, 0x10, 0x27, 0, 0, 0, 0, 0, 0}},
        {740, {}},
        {750, {8, 10, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {760, {13, 6, 1, 0, 0, 0}},
    };
    for (const auto& [type, special] : items)
        if (CS_BASEITEMDATA* item = charguiaction_fuzz_Item(&context, type, special))
            if (!record->PutInventoryItem(record->inventoryCount, 255, 255, item, true)) delete item;
    // A second, separate item of type 101: reusing the one from the inventory would break the
    // one-place rule at the first check.
    record->PutGearItem(0, charguiaction_fuzz_Item(&context, 101, {}));
    std::size_t at = 0;
    while (at + 2 <= size) {
        // The length is low byte first and cut to what remains: bytes 5, 0 with three bytes left
        // give a body of 3. A length of 0 is valid and sends the message type alone. Each round
        // advances by at least 2, so the loop ends, and a single trailing byte is ignored.
        const std::size_t length = std::min<std::size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
        std::vector<std::uint8_t> message{24};
        message.insert(message.end(), data + at + 2, data + at + 2 + length);
        at += 2 + length;
        record->ReceiveNetData(message.data(), static_cast<std::int32_t>(message.size()));
        charguiaction_fuzz_Check(*record);
    }
    // The record is destroyed while sender and context still exist, and before the clear below, so
    // host calls made during its destruction are dropped too.
    record.reset();
    testsupport::TheRecordingHost().calls.clear();
    return 0;
}
